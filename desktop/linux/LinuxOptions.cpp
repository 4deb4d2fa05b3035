#include "desktop/linux/LinuxOptions.h"

#include <vector>

namespace tapmint::linux_desktop {

std::span<const CommandLineOption> LinuxOptions() {
  static const std::vector<CommandLineOption> options{
      {.name = "platform",
       .valueName = "x11|wayland",
       .choices = {"x11", "wayland"},
       .help = "use that session kind's backends (or set TAPMINT_PLATFORM)"},
      {.name = "start", .help = "start clicking in the Tapmint that runs, as Ctrl+F11 does"},
      {.name = "stop", .help = "stop clicking in the Tapmint that runs, as Ctrl+F12 does"},
  };
  return options;
}

}  // namespace tapmint::linux_desktop
