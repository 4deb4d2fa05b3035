#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sys/prctl.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/CommandLine.h"
#include "desktop/Startup.h"
#include "desktop/x11/QtPlatform.h"

namespace {

// Qt aborts when it finds no display; tell the user plainly instead.
bool DisplayReachable() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reachable;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything touches the display, so --help and --version work without one.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed = tapmint::ParseTapmintCommandLine(arguments);
  if (const auto* ending = std::get_if<tapmint::CommandLineExit>(&parsed)) {
    std::fputs(ending->standardOutput.c_str(), stdout);
    std::fputs(ending->standardError.c_str(), stderr);
    return ending->code;
  }

  // Global key grabs and synthetic clicks need X11; under Wayland they go through XWayland.
  qputenv("QT_QPA_PLATFORM", "xcb");
  if (!DisplayReachable()) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "tapmint: cannot connect to the X display%s%s\n",
                 display ? " " : " (DISPLAY is not set)", display ? display : "");
    return 1;
  }
  // Wake-ups within a microsecond of their time rather than the default 50: every click's
  // countdown ends on a wake-up, and at 100 clicks a second the slack would show in the rate.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  QApplication application(argc, argv);
  // Lets the desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tapmint.Tapmint"));
  tapmint::x11::QtPlatform platform;
  return tapmint::WinMain(platform);
}
