#pragma once

#include "desktop/Platform.h"

namespace tapmint {

// The program: creates the main window, runs until it is closed, and returns 0. An error during
// start-up is shown in the error box and ends the program without its window ever being shown.
int WinMain(DesktopPlatform& platform);

}  // namespace tapmint
