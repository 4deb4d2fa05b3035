#include "desktop/linux/KeyGrants.h"

namespace tapmint::linux_desktop {

DesktopKeyAnswer RefusalKind(bool serviceUnavailable, bool keysFromCommands, bool serviceAnswered) {
  if (serviceUnavailable) return DesktopKeyAnswer::NoService;
  if (keysFromCommands && !serviceAnswered) return DesktopKeyAnswer::ForeignService;
  return DesktopKeyAnswer::Refused;
}

bool KeyCountsAsBound(bool holdsCommandLine, std::optional<DesktopKeyAnswer> desktop) {
  if (!holdsCommandLine) return false;
  return desktop != DesktopKeyAnswer::Refused;
}

std::string LegendWithGrantedKey(std::string legend, std::string_view asked,
                                 std::string_view granted) {
  if (asked.empty() || granted.empty() || granted == asked) return legend;
  for (std::size_t at = legend.find(asked); at != std::string::npos;
       at = legend.find(asked, at + granted.size())) {
    legend.replace(at, asked.size(), granted);
  }
  return legend;
}

}  // namespace tapmint::linux_desktop
