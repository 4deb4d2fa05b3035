/*
 * Reads a way's name and narrows the offered ways to the forced one; a forced way that the desktop
 * does not offer leaves the list empty, with no fallback to the other.
 */
#include "desktop/linux/ClickWays.h"

namespace tapmint::linux_desktop {

std::optional<ClickWay> ParseClickWay(std::string_view name) {
  if (name == "wlroots") return ClickWay::WlrootsPointer;
  if (name == "portal") return ClickWay::RemoteDesktopPortal;
  return std::nullopt;
}

std::vector<ClickWay> ClickWaysToTry(
    std::optional<ClickWay> forced, bool wlrootsOffered, bool portalOffered,
    const std::function<std::optional<std::string>(const char*)>& environment) {
  // The variable is read only without a forced way; an unknown name in it forces nothing.
  if (!forced) {
    if (const std::optional<std::string> variable = environment(kClickWayVariable)) {
      forced = ParseClickWay(*variable);
    }
  }
  std::vector<ClickWay> ways;
  if (wlrootsOffered && (!forced || forced == ClickWay::WlrootsPointer)) {
    ways.push_back(ClickWay::WlrootsPointer);
  }
  if (portalOffered && (!forced || forced == ClickWay::RemoteDesktopPortal)) {
    ways.push_back(ClickWay::RemoteDesktopPortal);
  }
  return ways;
}

}  // namespace tapmint::linux_desktop
