#include <gtest/gtest.h>

#include <QMetaEnum>
#include <map>
#include <string_view>

#include "core/KeyVocabulary.h"
#include "desktop/linux/QtKeys.h"

namespace tapmint::linux_desktop {
namespace {

// Qt's names for its keys ("Key_PageUp", "Key_Return") are the vocabulary's names or other names
// that it knows: every Qt key whose name the vocabulary knows maps to that key, every other to
// nothing, and every key of the vocabulary but the mouse's side buttons has a Qt key.
TEST(VirtualKeyOfQtKey, MapsEachQtKeyToTheKeyOfItsName) {
  const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
  // Qt gives some values two names (Key_Any is Key_Space); the one that the vocabulary knows
  // counts.
  std::map<int, std::uint32_t> expected;
  for (int i = 0; i < keys.keyCount(); ++i) {
    const std::string_view name = keys.key(i);
    ASSERT_TRUE(name.starts_with("Key_")) << name;
    const auto virtualKey = VirtualKeyOf(name.substr(4));
    auto& entry = expected[keys.value(i)];
    if (virtualKey) entry = *virtualKey;
  }
  std::map<std::uint32_t, int> reached;
  for (const auto& [qtKey, virtualKey] : expected) {
    EXPECT_EQ(VirtualKeyOfQtKey(qtKey), virtualKey) << keys.valueToKey(qtKey);
    if (virtualKey != 0) reached.emplace(virtualKey, qtKey);
  }
  for (const VocabularyKey& key : VocabularyKeys()) {
    if (IsMouseKey(key.virtualKey)) continue;
    EXPECT_TRUE(reached.contains(key.virtualKey)) << key.name;
  }
}

// Qt's modifiers by their names ("ControlModifier", "MetaModifier"): the four of the vocabulary,
// each by itself, and nothing for the others (Keypad, GroupSwitch).
TEST(ModifiersOfQt, MapsEachQtModifierToTheModifierOfItsName) {
  const QMetaEnum modifiers = QMetaEnum::fromType<Qt::KeyboardModifier>();
  std::uint32_t reached = 0;
  for (int i = 0; i < modifiers.keyCount(); ++i) {
    const std::string_view name = modifiers.key(i);
    const auto flag = static_cast<unsigned>(modifiers.value(i));
    // Only the single flags; the mask and NoModifier stand for none or all of them.
    if (!name.ends_with("Modifier") || flag == 0 || (flag & (flag - 1)) != 0) continue;
    const auto bit = ModifierOf(name.substr(0, name.size() - std::string_view("Modifier").size()));
    const std::uint32_t found =
        ModifiersOf(Qt::KeyboardModifiers(static_cast<Qt::KeyboardModifier>(flag)));
    EXPECT_EQ(found, bit.value_or(0)) << name;
    reached |= found;
  }
  for (const ModifierName& named : kModifiers) EXPECT_TRUE(reached & named.bit) << named.name;
  EXPECT_EQ(ModifiersOf(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier),
            kModCtrl | kModShift);
}

}  // namespace
}  // namespace tapmint::linux_desktop
