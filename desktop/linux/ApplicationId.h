#pragma once

namespace tapmint::linux_desktop {

// The application id: the name of the desktop entry, the Wayland app id, and the bus name of the
// command line.
inline constexpr char kApplicationId[] = "org.tapmint.Tapmint";

}  // namespace tapmint::linux_desktop
