#include "desktop/linux/SessionChoice.h"

namespace tapmint::linux_desktop {

std::optional<SessionKind> ParseSessionKind(std::string_view name) {
  if (name == "x11") return SessionKind::X11;
  if (name == "wayland") return SessionKind::Wayland;
  return std::nullopt;
}

SessionKind ChooseSession(
    std::optional<SessionKind> forced,
    const std::function<std::optional<std::string>(const char*)>& environment) {
  if (forced) return *forced;
  const auto set = [&](const char* name) {
    const std::optional<std::string> value = environment(name);
    return value && !value->empty();
  };
  if (const std::optional<std::string> variable = environment(kPlatformVariable)) {
    if (const std::optional<SessionKind> kind = ParseSessionKind(*variable)) return *kind;
  }
  if (!set("WAYLAND_DISPLAY")) return SessionKind::X11;
  if (environment("XDG_SESSION_TYPE") == std::optional<std::string>("wayland")) {
    return SessionKind::Wayland;
  }
  return set("DISPLAY") ? SessionKind::X11 : SessionKind::Wayland;
}

}  // namespace tapmint::linux_desktop
