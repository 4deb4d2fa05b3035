/*
 * Sorts a key's refusal by its cause and decides which answers still leave it bound.
 */
#include "desktop/linux/KeyGrants.h"

namespace tapmint::linux_desktop {

DesktopKeyAnswer RefusalKind(bool serviceUnavailable, bool keysFromCommands, bool serviceAnswered) {
  if (serviceUnavailable) return DesktopKeyAnswer::NoService;
  if (keysFromCommands && !serviceAnswered) return DesktopKeyAnswer::ForeignService;
  return DesktopKeyAnswer::Refused;
}

bool KeyCountsAsBound(bool holdsCommandLine, std::optional<DesktopKeyAnswer> desktop) {
  if (!holdsCommandLine) return false;
  // An empty `desktop` is unequal to Refused, so it counts as bound.
  return desktop != DesktopKeyAnswer::Refused;
}

}  // namespace tapmint::linux_desktop
