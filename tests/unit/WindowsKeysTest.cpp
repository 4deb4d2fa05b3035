#include <gtest/gtest.h>

#include <set>

#include "core/KeyVocabulary.h"
#include "desktop/win32/Win32Input.h"

namespace tapmint::win32 {
namespace {

// Windows speaks the vocabulary's virtual keys itself; its one table of its own, the modifiers'
// keys, covers every modifier of the vocabulary once, with keys of its own.
TEST(WindowsKeys, EveryModifierOfTheVocabularyHasItsKeys) {
  std::set<std::uint32_t> bits;
  std::set<WORD> keys;
  for (const WindowsModifier& modifier : kWindowsModifiers) {
    EXPECT_TRUE(bits.insert(modifier.bit).second);
    EXPECT_TRUE(keys.insert(modifier.pressed).second);
    EXPECT_NE(modifier.held, 0);
  }
  for (const ModifierName& modifier : kModifiers) EXPECT_TRUE(bits.contains(modifier.bit));
  EXPECT_EQ(bits.size(), std::size(kModifiers));
  // Only the keys that are down count.
  EXPECT_EQ(ModifiersDown([](WORD key) { return key == VK_CONTROL || key == VK_RWIN; }),
            kModCtrl | kModWin);
  EXPECT_EQ(ModifiersDown([](WORD) { return false; }), 0u);
}

}  // namespace
}  // namespace tapmint::win32
