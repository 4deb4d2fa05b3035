#include <gtest/gtest.h>

#include "desktop/linux/portal/TriggerText.h"

namespace tapmint::linux_desktop {
namespace {

TEST(LegendTrigger, ReadsEachDesktopsDescriptionAsTheLegendWouldSayIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+F11", "Ctrl+F11"},            // KDE
      {"Press <Control>F11", "Ctrl+F11"},  // GNOME 48
      {"Press <Primary><Shift>F12", "Ctrl+Shift+F12"},
      {"<Alt>F11", "Alt+F11"},
      {"Press <Super>k", "Super+k"},
      {"Press F11", "F11"},
      {"", ""},
      {"Press <Control", "Press <Control"},  // unclosed: kept as the desktop wrote it
      {"Press <Hyper>F11", "Hyper+F11"},
  };
  for (const auto& [description, legend] : cases) {
    EXPECT_EQ(LegendTrigger(description), legend) << description;
  }
}

}  // namespace
}  // namespace tapmint::linux_desktop
