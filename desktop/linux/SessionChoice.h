#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tapmint::linux_desktop {

enum class SessionKind { X11, Wayland };

// The environment variable that forces a session kind, as --platform does; the option wins.
inline constexpr char kPlatformVariable[] = "TAPMINT_PLATFORM";

// "x11" or "wayland" as a session kind; nothing for any other text.
std::optional<SessionKind> ParseSessionKind(std::string_view name);

// Which session the program runs in. A forced kind (the --platform option, else TAPMINT_PLATFORM)
// wins. Otherwise it is Wayland when WAYLAND_DISPLAY is set and either XDG_SESSION_TYPE says
// "wayland" or there is no DISPLAY, and X11 in every other case: an X11 session that also runs a
// nested compositor, or has a stale WAYLAND_DISPLAY, stays on X11. `environment` returns a
// variable's value, or nothing when it is not set.
SessionKind ChooseSession(
    std::optional<SessionKind> forced,
    const std::function<std::optional<std::string>(const char*)>& environment);

}  // namespace tapmint::linux_desktop
