#include <gtest/gtest.h>

#include "desktop/linux/KeyNames.h"
#include "desktop/linux/portal/TriggerText.h"

namespace tapmint::linux_desktop {
namespace {

TEST(LegendTrigger, ReadsEachDesktopsDescriptionAsTheLegendWouldSayIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+F11", "Ctrl+F11"},            // KDE
      {"Press <Control>F11", "Ctrl+F11"},  // GNOME 48
      {"Press <Primary><Shift>F12", "Ctrl+Shift+F12"},
      {"<Alt>F11", "Alt+F11"},
      {"Press <Super>k", "Win+k"},
      {"Press <Meta>F11", "Win+F11"},
      {"Meta+Shift+F11", "Win+Shift+F11"},  // KDE
      {"Ctrl++", "Ctrl++"},
      {"Press F11", "F11"},
      {"", ""},
      {"Press <Control", "Press <Control"},  // unclosed: kept as the desktop wrote it
      {"Press <Hyper>F11", "Hyper+F11"},
  };
  for (const auto& [description, legend] : cases) {
    EXPECT_EQ(LegendTrigger(description), legend) << description;
  }
}

TEST(PortalTrigger, WritesEachCombinationAsThePortalsWriteTriggers) {
  const std::pair<KeyCombo, const char*> cases[] = {
      {kDefaultStartKey, "CTRL+F11"},
      {KeyCombo{kModCtrl | kModAlt | kModShift | kModWin, 'K'}, "CTRL+ALT+SHIFT+LOGO+k"},
      {KeyCombo{kModAlt, '7'}, "ALT+7"},
      {KeyCombo{kModShift, 0x21}, "SHIFT+Page_Up"},
      {KeyCombo{0, 0x87}, "F24"},
      {KeyCombo{kModCtrl, 0x20}, "CTRL+space"},
  };
  for (const auto& [combo, trigger] : cases) {
    EXPECT_EQ(PortalTrigger(combo), trigger) << trigger;
  }
}

TEST(KeySymOf, GivesTheKeySymsThatGrabsLookUpAndNothingForOtherKeys) {
  EXPECT_EQ(KeySymOf(0x7A), 0xffc8u);  // F11
  EXPECT_EQ(KeySymOf('Q'), 0x71u);     // q: the first keysym of its key
  EXPECT_EQ(KeySymOf('5'), 0x35u);
  EXPECT_EQ(KeySymOf(0x2C), 0xff61u);  // Print
  EXPECT_EQ(KeySymOf(0xA0), std::nullopt);
}

}  // namespace
}  // namespace tapmint::linux_desktop
