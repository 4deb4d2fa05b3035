#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/linux/KeyNames.h"

// Last, since Xlib's macros take names that GoogleTest uses.
#include <X11/Xlib.h>
#undef Bool
#undef None

namespace tapmint::linux_desktop {
namespace {

// Every key of the vocabulary, save the mouse's side buttons, which are buttons to X and to the
// kernel, has a keysym, a kernel code and a trigger, none shared with another key. The trigger's
// key is an xkb keysym name, which X's own list of names turns into the keysym of the other column.
TEST(LinuxKeyTables, NameEveryKeyOfTheVocabularyOnce) {
  std::set<std::uint32_t> keySyms;
  std::set<std::uint32_t> evdevCodes;
  std::set<std::string> triggers;
  std::size_t keys = 0;
  for (const VocabularyKey& key : VocabularyKeys()) {
    if (IsMouseKey(key.virtualKey)) {
      EXPECT_EQ(KeySymOf(key.virtualKey), std::nullopt) << key.name;
      EXPECT_EQ(EvdevKeyOf(key.virtualKey), std::nullopt) << key.name;
      continue;
    }
    ++keys;
    const auto keySym = KeySymOf(key.virtualKey);
    const auto evdev = EvdevKeyOf(key.virtualKey);
    const std::string trigger = PortalTrigger(KeyCombo{0, key.virtualKey});
    ASSERT_TRUE(keySym.has_value()) << key.name;
    ASSERT_TRUE(evdev.has_value()) << key.name;
    EXPECT_EQ(XStringToKeysym(trigger.c_str()), *keySym) << key.name << " as " << trigger;
    keySyms.insert(*keySym);
    evdevCodes.insert(*evdev);
    triggers.insert(trigger);
  }
  EXPECT_EQ(keySyms.size(), keys);
  EXPECT_EQ(evdevCodes.size(), keys);
  EXPECT_EQ(triggers.size(), keys);
}

TEST(LinuxKeyTables, GiveTheKernelsCodesOfKeysThatFollowNoPattern) {
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"E", KEY_E},
      {"0", KEY_0},
      {"9", KEY_9},
      {"F10", KEY_F10},
      {"F11", KEY_F11},
      {"F12", KEY_F12},
      {"F13", KEY_F13},
      {"F24", KEY_F24},
      {"PageUp", KEY_PAGEUP},
      {"PageDown", KEY_PAGEDOWN},
      {"PrintScreen", KEY_SYSRQ},
      {"Enter", KEY_ENTER},
  };
  for (const auto& [name, code] : cases) {
    const auto key = VirtualKeyOf(name);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(EvdevKeyOf(*key), code) << name;
  }
}

// Each modifier's keys are those that X names after it, left and right; its mask and kernel code
// are the ones that the headers give its left key.
TEST(LinuxKeyTables, NameEveryModifierByXsAndTheKernelsNumbers) {
  const struct {
    std::uint32_t bit;
    std::uint16_t xMask;
    std::uint32_t evdev;
  } cases[] = {
      {kModCtrl, ControlMask, KEY_LEFTCTRL},
      {kModAlt, Mod1Mask, KEY_LEFTALT},
      {kModShift, ShiftMask, KEY_LEFTSHIFT},
      {kModWin, Mod4Mask, KEY_LEFTMETA},
  };
  ASSERT_EQ(std::size(cases), std::size(kModifiers));
  for (const ModifierName& named : kModifiers) {
    const LinuxModifier* modifier = FindLinuxModifier(named.bit);
    ASSERT_NE(modifier, nullptr) << named.name;
    const std::string left = XKeysymToString(modifier->leftKeySym);
    const std::string right = XKeysymToString(modifier->rightKeySym);
    ASSERT_TRUE(left.ends_with("_L")) << left;
    ASSERT_TRUE(right.ends_with("_R")) << right;
    EXPECT_EQ(ModifierOf(left.substr(0, left.size() - 2)), named.bit) << left;
    EXPECT_EQ(ModifierOf(right.substr(0, right.size() - 2)), named.bit) << right;
    for (const auto& expected : cases) {
      if (expected.bit != named.bit) continue;
      EXPECT_EQ(modifier->xMask, expected.xMask) << named.name;
      EXPECT_EQ(XModifierMask(named.bit), expected.xMask) << named.name;
      EXPECT_EQ(modifier->evdev, expected.evdev) << named.name;
    }
  }
  EXPECT_EQ(FindLinuxModifier(kModCtrl | kModAlt), nullptr);
  EXPECT_EQ(XModifierMask(kModCtrl | kModWin), ControlMask | Mod4Mask);
}

ClickStretch StretchOf(std::initializer_list<ClickStep> steps) {
  ClickStretch stretch;
  for (const ClickStep& step : steps) stretch.Add(step);
  return stretch;
}

ClickStep Key(StepKind kind, std::uint32_t key) {
  return ClickStep{kind, MouseButton::Left, {}, key};
}

ClickStep Button(StepKind kind, MouseButton button) {
  return ClickStep{kind, button, {}, 0};
}

// The codes of a stretch go by the steps' places, moves left at 0; a key that has no code, or a
// modifier that is none of the four, leaves the whole stretch without codes, however much of it
// could go.
TEST(EvdevCodesOf, GivesEachStepItsCodeOrNothingForTheWholeStretch) {
  using enum StepKind;
  const struct {
    const char* what;
    ClickStretch stretch;
    std::optional<std::vector<std::uint32_t>> codes;
  } cases[] = {
      {"a double click at a point",
       StretchOf({ClickStep{MoveTo, MouseButton::Left, {5, 7}}, Button(Press, MouseButton::Left),
                  Button(Release, MouseButton::Left), Button(Press, MouseButton::Left),
                  Button(Release, MouseButton::Left), ClickStep{MoveBack, MouseButton::Left, {}}}),
       std::vector<std::uint32_t>{0, BTN_LEFT, BTN_LEFT, BTN_LEFT, BTN_LEFT, 0}},
      {"the other buttons",
       StretchOf({Button(Press, MouseButton::Right), Button(Release, MouseButton::Middle)}),
       std::vector<std::uint32_t>{BTN_RIGHT, BTN_MIDDLE}},
      {"a key with its modifiers",
       StretchOf({Key(ModifierPress, kModCtrl), Key(ModifierPress, kModWin), Key(Press, 'K'),
                  Key(Release, 'K'), Key(ModifierRelease, kModWin),
                  Key(ModifierRelease, kModCtrl)}),
       std::vector<std::uint32_t>{KEY_LEFTCTRL, KEY_LEFTMETA, KEY_K, KEY_K, KEY_LEFTMETA,
                                  KEY_LEFTCTRL}},
      {"a key outside the vocabulary after a modifier",
       StretchOf({Key(ModifierPress, kModShift), Key(Press, 0xA0), Key(Release, 0xA0)}),
       std::nullopt},
      {"a side button as a key", StretchOf({Key(Press, kVkMouse4)}), std::nullopt},
      {"a release of an unknown key alone", StretchOf({Key(Release, 0xFF)}), std::nullopt},
      {"two modifiers as one", StretchOf({Key(ModifierPress, kModCtrl | kModAlt)}), std::nullopt},
      {"nothing", ClickStretch{}, std::vector<std::uint32_t>{}},
  };
  for (const auto& [what, stretch, codes] : cases) {
    const auto found = EvdevCodesOf(stretch);
    ASSERT_EQ(found.has_value(), codes.has_value()) << what;
    if (!found) continue;
    EXPECT_EQ(std::vector<std::uint32_t>(found->begin(), found->begin() + stretch.size()), *codes)
        << what;
  }
}

}  // namespace
}  // namespace tapmint::linux_desktop
