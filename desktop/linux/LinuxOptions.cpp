#include "desktop/linux/LinuxOptions.h"

#include <vector>

namespace tapmint::linux_desktop {

std::span<const CommandLineOption> LinuxOptions() {
  static const std::vector<CommandLineOption> options{
      {.name = "platform",
       .valueName = "x11|wayland",
       .choices = {"x11", "wayland"},
       .help = "use that session kind's backends (or set TAPMINT_PLATFORM)"},
      {.name = "clicks",
       .valueName = "wlroots|portal",
       .choices = {"wlroots", "portal"},
       .help = "on Wayland, click only through the compositor's virtual pointer or only "
               "through the desktop portal (or set TAPMINT_CLICKS)"},
      {.name = "start", .help = "start clicking in the Tapmint that runs, as Ctrl+F11 does"},
      {.name = "stop", .help = "stop clicking in the Tapmint that runs, as Ctrl+F12 does"},
      {.name = "toggle",
       .help = "start clicking in the Tapmint that runs, or stop it where it clicks"},
  };
  return options;
}

}  // namespace tapmint::linux_desktop
