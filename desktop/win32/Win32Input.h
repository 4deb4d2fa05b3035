#pragma once

#include <cstdint>

namespace tapmint::win32 {

// The kMod* bits of the modifier keys held down at this moment, read from the keyboard itself
// rather than from the thread's messages, which a low-level hook runs ahead of.
std::uint32_t ModifiersHeldNow();

}  // namespace tapmint::win32
