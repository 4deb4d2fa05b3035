#include <wayland-client.h>
#include <xcb/xcb.h>

#include <sys/prctl.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/Startup.h"
#include "desktop/linux/QtPlatform.h"
#include "desktop/linux/SessionChoice.h"
#include "desktop/linux/control/CommandLineControl.h"

namespace {

using tapmint::linux_desktop::SessionKind;

// Qt aborts when it finds no display; tell the user plainly instead.
bool X11DisplayReachable() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reachable;
}

bool WaylandDisplayReachable() {
  wl_display* display = wl_display_connect(nullptr);
  if (display) wl_display_disconnect(display);
  return display != nullptr;
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

struct Options {
  std::optional<SessionKind> platform;
  std::optional<tapmint::linux_desktop::ControlCommand> command;
  bool valid = true;
};

// The options of the Linux binding; every other argument is left for Qt.
Options ReadOptions(int& argc, char** argv) {
  Options options;
  constexpr std::string_view kPlatform = "--platform=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(kPlatform)) {
      options.platform = tapmint::linux_desktop::ParseSessionKind(argument.substr(kPlatform.size()));
      if (!options.platform) {
        std::fprintf(stderr, "tapmint: --platform takes x11 or wayland\n");
        options.valid = false;
      }
    } else if (argument == "--start") {
      options.command = tapmint::linux_desktop::ControlCommand::Start;
    } else if (argument == "--stop") {
      options.command = tapmint::linux_desktop::ControlCommand::Stop;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ReadOptions(argc, argv);
  if (!options.valid) return 2;
  if (options.command) {
    QCoreApplication application(argc, argv);
    return tapmint::linux_desktop::SendToRunningInstance(*options.command);
  }

  const SessionKind session = tapmint::linux_desktop::ChooseSession(options.platform, Environment);
  if (session == SessionKind::Wayland) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    if (!WaylandDisplayReachable()) {
      const char* display = std::getenv("WAYLAND_DISPLAY");
      std::fprintf(stderr, "tapmint: cannot connect to the Wayland display%s%s\n",
                   display ? " " : " (WAYLAND_DISPLAY is not set)", display ? display : "");
      return 1;
    }
  } else {
    // Global key grabs and synthetic clicks need X11; under Wayland they go through XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!X11DisplayReachable()) {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr, "tapmint: cannot connect to the X display%s%s\n",
                   display ? " " : " (DISPLAY is not set)", display ? display : "");
      return 1;
    }
  }
  // Wake-ups within a microsecond of their time rather than the default 50: every click's
  // countdown ends on a wake-up, and at 100 clicks a second the slack would show in the rate.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  QApplication application(argc, argv);
  // The Wayland app id, which desktops match against the desktop entry of the same name.
  QGuiApplication::setDesktopFileName(tapmint::linux_desktop::kApplicationId);
  tapmint::linux_desktop::QtPlatform platform(session);
  return tapmint::WinMain(platform);
}
