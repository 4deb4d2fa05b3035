#pragma once

#include <QtCore/qnamespace.h>

#include <cstdint>

namespace tapmint::linux_desktop {

// Qt's keys and modifiers in the vocabulary's numbers (core/KeyVocabulary.h), for the boxes that
// take a combination from the keyboard.

// Windows' virtual-key code of a Qt key, or 0 for a key that a combination cannot name.
std::uint32_t VirtualKeyOfQtKey(int key);
// The modifier bits (kModCtrl...) of the modifiers that Qt reports held.
std::uint32_t ModifiersOf(Qt::KeyboardModifiers held);

}  // namespace tapmint::linux_desktop
