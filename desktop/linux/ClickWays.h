#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapmint::linux_desktop {

// The ways a Wayland desktop may let a program click.
enum class ClickWay {
  WlrootsPointer,      // the compositor's own virtual pointer protocol: no permission to ask for
  RemoteDesktopPortal  // the desktop portal, which may ask the user first
};

// The environment variable that forces a way, as --clicks does; the option wins.
inline constexpr char kClickWayVariable[] = "TAPMINT_CLICKS";

// "wlroots" or "portal" as a way to click; nothing for any other text.
std::optional<ClickWay> ParseClickWay(std::string_view name);

// The ways to try, in order: a forced way alone (the --clicks option, else TAPMINT_CLICKS), or
// else every way the desktop offers, the compositor's own protocol first. A portal frontend
// serves an interface from any backend that is installed, even one of a desktop that is not
// running, so the portal on the bus is no sign that this desktop can click through it; the
// compositor's protocol is, and it asks nobody. `environment` returns a variable's value, or
// nothing when it is not set.
std::vector<ClickWay> ClickWaysToTry(
    std::optional<ClickWay> forced, bool wlrootsOffered, bool portalOffered,
    const std::function<std::optional<std::string>(const char*)>& environment);

}  // namespace tapmint::linux_desktop
