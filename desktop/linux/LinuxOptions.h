#pragma once

#include <span>

#include "desktop/CommandLine.h"

namespace tapmint::linux_desktop {

// The command-line options of the Linux binding, beside those that every platform has:
// --platform=x11|wayland, --clicks=wlroots|portal, --start and --stop.
std::span<const CommandLineOption> LinuxOptions();

}  // namespace tapmint::linux_desktop
