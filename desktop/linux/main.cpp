#include <sys/prctl.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/CommandLine.h"
#include "desktop/Startup.h"
#include "desktop/linux/LinuxOptions.h"
#include "desktop/linux/QtPlatform.h"
#include "desktop/linux/SessionChoice.h"
#include "desktop/linux/control/CommandLineControl.h"

namespace {

using tapmint::linux_desktop::SessionKind;

// Qt aborts when it finds no display; a connection of Tapmint's own tells first, and the user is
// told plainly. It stays open until Qt's own connection is made: an X server whose last client
// leaves resets, and drops a connection made while it does, so a probe closed at once would take
// Qt's connection down with it wherever Tapmint is the server's only client.
class DisplayProbe {
 public:
  explicit DisplayProbe(SessionKind session) {
    if (session == SessionKind::Wayland) {
      wayland_ = wl_display_connect(nullptr);
      if (wayland_) ReadGlobals();
    } else {
      // A connection made while the server resets is dropped, and the server resets whenever its
      // last client leaves, as the Tapmint before this one may just have done: a refused
      // connection is tried again for about a second before the display counts as unreachable.
      for (int attempt = 1;; ++attempt) {
        x11_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(x11_) == 0 || attempt == 10 || !std::getenv("DISPLAY")) break;
        xcb_disconnect(std::exchange(x11_, nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
  DisplayProbe(const DisplayProbe&) = delete;
  DisplayProbe& operator=(const DisplayProbe&) = delete;
  ~DisplayProbe() { Close(); }

  // Whether the compositor draws window frames itself when asked (the xdg-decoration protocol:
  // sway, KWin, labwc, Hyprland, wayfire; not mutter or weston).
  bool CompositorDecorates() const { return serverDecorations_; }

  bool Reachable() const {
    return wayland_ != nullptr || (x11_ && xcb_connection_has_error(x11_) == 0);
  }
  void Close() {
    if (x11_) xcb_disconnect(std::exchange(x11_, nullptr));
    if (wayland_) wl_display_disconnect(std::exchange(wayland_, nullptr));
  }

 private:
  void ReadGlobals() {
    static const wl_registry_listener listener{
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
          if (std::string_view(interface) == "zxdg_decoration_manager_v1") {
            static_cast<DisplayProbe*>(data)->serverDecorations_ = true;
          }
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(wayland_);
    wl_registry_add_listener(registry, &listener, this);
    wl_display_roundtrip(wayland_);
    wl_registry_destroy(registry);
  }

  xcb_connection_t* x11_ = nullptr;
  wl_display* wayland_ = nullptr;
  bool serverDecorations_ = false;
};

// Qt's Wayland plugin notices a compositor that died on its event thread and on the GUI thread
// alike, and each says so before the process ends: the same message in a row is written once.
// Otherwise as Qt's own handler writes to standard error.
//
// Qt 6.11 also registers the application id with the portal, on the connection that its own
// first portal call may have claimed already, and says so when it loses that race. Tapmint
// registers on a connection of its own (PortalConnection) and says itself when the portal refuses
// the id, so Qt's line would only send the user looking for a fault that is not there.
void WriteEachMessageOnce(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  if (context.category && std::string_view(context.category) == "qt.qpa.services" &&
      message.startsWith(QLatin1String("Failed to register with host portal"))) {
    return;
  }
  static std::mutex lock;
  static QString last;
  const std::lock_guard<std::mutex> guard(lock);
  if (message == last) return;
  last = message;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  std::fflush(stderr);
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything touches the display, so --help, --version, --start and --stop work
  // without one.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed =
      tapmint::ParseTapmintCommandLine(arguments, tapmint::linux_desktop::LinuxOptions());
  if (const auto* ending = std::get_if<tapmint::CommandLineExit>(&parsed)) {
    std::fputs(ending->standardOutput.c_str(), stdout);
    std::fputs(ending->standardError.c_str(), stderr);
    return ending->code;
  }
  const tapmint::CommandLine& line = std::get<tapmint::CommandLine>(parsed);
  // Every argument is Tapmint's own: Qt gets none of them to read as its own options.
  int qtArgc = argc > 0 ? 1 : 0;
  if (line.Has("start") || line.Has("stop") || line.Has("toggle")) {
    using tapmint::linux_desktop::ControlCommand;
    QCoreApplication application(qtArgc, argv);
    const int exitCode =
        tapmint::linux_desktop::SendToRunningInstance(line.Has("start")  ? ControlCommand::Start
                                                      : line.Has("stop") ? ControlCommand::Stop
                                                                         : ControlCommand::Toggle);
    // Ends without the libraries' tear-down: QtDBus's own thread can still print warnings on
    // its way out, and the command's answer is one line.
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }

  std::optional<SessionKind> forced;
  if (const std::optional<std::string> platform = line.Value("platform")) {
    forced = tapmint::linux_desktop::ParseSessionKind(*platform);
  }
  const SessionKind session = tapmint::linux_desktop::ChooseSession(forced, Environment);
  DisplayProbe probe(session);
  if (session == SessionKind::Wayland) {
    // Without Qt's Wayland plugin installed, the window goes through XWayland where there is one;
    // the input backends stay those of the Wayland session either way.
    qputenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "wayland;xcb" : "wayland");
    if (!probe.Reachable()) {
      const char* display = std::getenv("WAYLAND_DISPLAY");
      std::fprintf(stderr, "tapmint: cannot connect to the Wayland display%s%s\n",
                   display ? " " : " (WAYLAND_DISPLAY is not set)", display ? display : "");
      return 1;
    }
    // Qt's Wayland plugin loads its EGL client buffer integration (Mesa with its LLVM, about 50 MB
    // resident) only to learn whether it may draw window frames itself, although a widget window
    // draws into shared memory. Where the compositor draws the frames, Qt asks it to and draws
    // none itself, so it need not ask at all.
    if (probe.CompositorDecorates() &&
        !qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION")) {
      qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    }
  } else {
    // Key grabs and XTest; in a Wayland session forced to X11 they go through XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!probe.Reachable()) {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr, "tapmint: cannot connect to the X display%s%s\n",
                   display ? " " : " (DISPLAY is not set)", display ? display : "");
      return 1;
    }
  }
  // Wake-ups within a microsecond of their time rather than the default 50: every click's
  // countdown ends on a wake-up, and at 100 clicks a second the slack would show in the rate.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  qInstallMessageHandler(WriteEachMessageOnce);
  // Qt's own event loop rather than GLib's: each wake-up of the GLib loop walks its sources
  // several times (prepare, query, check, dispatch) and costs about 100 µs of CPU per click here,
  // a third of the program's whole cost per click. Nothing in Tapmint needs GLib's loop.
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  // Tapmint's boxes are Qt's own widgets everywhere. Qt 6.11 hands a message box to the
  // platform theme's native dialog where the theme offers one, as Plasma's does, and a box
  // closed there by its title bar's close button took the program down in QDialog's destructor.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication application(qtArgc, argv);
  probe.Close();  // Qt's connection stands now
  // The Wayland app id, which desktops match against the desktop entry of the same name.
  QGuiApplication::setDesktopFileName(tapmint::linux_desktop::kApplicationId);
  std::optional<tapmint::linux_desktop::ClickWay> clickWay;
  if (const std::optional<std::string> clicks = line.Value("clicks")) {
    clickWay = tapmint::linux_desktop::ParseClickWay(*clicks);
  }
  int exitCode = 0;
  {
    tapmint::linux_desktop::QtPlatform platform(session, clickWay);
    exitCode = tapmint::WinMain(platform);
  }
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    // Qt 6.4's Wayland plugin can hang for good as the application object goes: its event thread
    // waits in wl_display_read_events for a read that the GUI thread prepared and never made,
    // while the display's destructor waits for that thread (a few exits in a hundred on a busy
    // machine). Tapmint's own objects are gone by now and nothing is left to write; the compositor
    // and the bus let go of the rest as the process ends, so it ends here.
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}
