#include "desktop/linux/QtKeys.h"

#include <array>
#include <utility>

#include "core/KeyVocabulary.h"

namespace tapmint::linux_desktop {

namespace {

// The named keys of the vocabulary. Qt numbers letters and digits by their ASCII codes, as
// Windows does, and its function keys in a row.
constexpr std::array<std::pair<int, std::uint32_t>, 19> kNamedQtKeys{{
    {Qt::Key_Space, 0x20},      {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D},
    {Qt::Key_Tab, 0x09},        {Qt::Key_Escape, 0x1B}, {Qt::Key_Backspace, 0x08},
    {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E}, {Qt::Key_Home, 0x24},
    {Qt::Key_End, 0x23},        {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
    {Qt::Key_Left, 0x25},       {Qt::Key_Up, 0x26},     {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},       {Qt::Key_Pause, 0x13},  {Qt::Key_Print, 0x2C},
    {Qt::Key_ScrollLock, 0x91},
}};

// In the order of kModifiers.
constexpr std::array<std::pair<Qt::KeyboardModifier, std::uint32_t>, 4> kQtModifiers{{
    {Qt::ControlModifier, kModCtrl},
    {Qt::AltModifier, kModAlt},
    {Qt::ShiftModifier, kModShift},
    {Qt::MetaModifier, kModWin},
}};

}  // namespace

std::uint32_t VirtualKeyOfQtKey(int key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    return kVkF1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint32_t>(key);
  for (const auto& [qtKey, virtualKey] : kNamedQtKeys) {
    if (qtKey == key) return virtualKey;
  }
  return 0;
}

std::uint32_t ModifiersOf(Qt::KeyboardModifiers held) {
  std::uint32_t modifiers = 0;
  for (const auto& [qtModifier, bit] : kQtModifiers) {
    if (held & qtModifier) modifiers |= bit;
  }
  return modifiers;
}

}  // namespace tapmint::linux_desktop
