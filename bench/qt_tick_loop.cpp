// The floor of a clicker whose ticks run in a Qt Widgets window's event loop on its one GUI
// thread, as Tapmint's do: a timerfd under a QSocketNotifier, re-armed after each tick's clicks;
// at each tick the pointer asked for (the answer taken at the next tick), an XTest press and
// release, and the count written as the window's title, all on a connection of its own in one
// write. Neither the window's title notices nor XKB's notices of the pointer buttons wake Qt.
// Nothing else: no settings, no hot keys, no accessibility. Usage: qt_tick_loop RATE; clicks until
// killed.
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const long periodNs = 1000 / std::atol(argv[1]) * 1000000L;
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  qputenv("QT_NO_GLIB", "1");
  QApplication application(argc, argv);
  QLabel window("0");
  window.show();

  auto* const qtConnection =
      qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  const auto windowId = static_cast<xcb_window_t>(window.winId());
  const std::uint32_t unheard = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(qtConnection, windowId, XCB_CW_EVENT_MASK, &unheard);
  xcb_xkb_select_events_details_t details{};
  details.affectState = XCB_XKB_STATE_PART_POINTER_BUTTONS;
  xcb_xkb_select_events_aux(qtConnection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY,
                            0, 0, 0, 0, &details);
  xcb_flush(qtConnection);

  xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) return 1;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME");
  const xcb_atom_t utf8String = Atom(connection, "UTF8_STRING");

  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  const itimerspec next{{0, 0}, {periodNs / 1000000000L, periodNs % 1000000000L}};
  timerfd_settime(timer, 0, &next, nullptr);
  std::uint32_t count = 0;
  bool asked = false;
  unsigned int question = 0;
  QSocketNotifier notifier(timer, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    std::uint64_t expirations = 0;
    if (read(timer, &expirations, sizeof expirations) != sizeof expirations) return;
    void* answer = nullptr;
    if (asked && xcb_poll_for_reply(connection, question, &answer, nullptr) == 0) {
      xcb_discard_reply(connection, question);
    }
    std::free(answer);
    question = xcb_query_pointer(connection, root).sequence;
    asked = true;
    for (const std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
      xcb_test_fake_input(connection, type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    const std::string title = std::to_string(++count);
    const auto length = static_cast<std::uint32_t>(title.size());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, windowId, netWmName, utf8String, 8,
                        length, title.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, windowId, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, length, title.data());
    xcb_flush(connection);
    timerfd_settime(timer, 0, &next, nullptr);
  });
  return QApplication::exec();
}
