#include "desktop/linux/x11/QuietRun.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace tapmint::linux_desktop {

namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Asks for all the names first and then takes the answers: one round trip for them all.
template <std::size_t Count>
void InternAtoms(xcb_connection_t* connection, const char* const (&names)[Count],
                 xcb_atom_t (&atoms)[Count]) {
  xcb_intern_atom_cookie_t cookies[Count];
  for (std::size_t i = 0; i < Count; ++i) {
    cookies[i] =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
  }
  for (std::size_t i = 0; i < Count; ++i) {
    Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr),
                                         &std::free);
    atoms[i] = reply ? reply->atom : XCB_NONE;
  }
}

}  // namespace

QuietRun::QuietRun(xcb_connection_t* qtConnection) : connection_(qtConnection) {
  // The window's state and frame, which the window manager sets; the root's work area (the
  // screen's available geometry) and the manager's features.
  static constexpr const char* kNames[] = {"WM_STATE", "_NET_WM_STATE", "_NET_FRAME_EXTENTS",
                                           "_NET_WORKAREA", "_NET_SUPPORTED"};
  xcb_atom_t atoms[std::size(kNames)];
  InternAtoms(connection_, kNames, atoms);
  main_.followed[0] = atoms[0];
  main_.followed[1] = atoms[1];
  main_.followed[2] = atoms[2];
  root_.followed[0] = atoms[3];
  root_.followed[1] = atoms[4];
}

bool QuietRun::LearnSelection(Watched& watched) {
  // A window's event selection is each client's own, and the server tells a client its own.
  Owned<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, watched.window), nullptr),
      &std::free);
  if (!attributes) return false;
  watched.fullEventMask = attributes->your_event_mask;
  return true;
}

void QuietRun::Learn(xcb_window_t window) {
  if (window == main_.window) return;
  if (root_.window == XCB_NONE) {
    // The main window's root, which is the root that Qt watches for its screen.
    Owned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
        &std::free);
    if (geometry) {
      root_.window = geometry->root;
      if (!LearnSelection(root_)) root_.window = XCB_NONE;
    }
  }
  Watched learnt = main_;
  learnt.window = window;
  if (LearnSelection(learnt)) main_ = learnt;
}

void QuietRun::SetQuiet(xcb_window_t window, bool quiet) {
  if (quiet == quiet_) return;
  if (quiet) {
    Learn(window);
    if (window != main_.window) return;
    quiet_ = true;
    Narrow(main_);
    Narrow(root_);
    xcb_flush(connection_);
    return;
  }
  quiet_ = false;
  // A window that Qt made anew since then came with its own selection.
  if (window == main_.window) Restore(main_, window);
  Restore(root_, window);
  xcb_flush(connection_);
}

void QuietRun::Narrow(const Watched& watched) {
  if (watched.window == XCB_NONE || !(watched.fullEventMask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
    return;
  }
  const std::uint32_t narrowed =
      watched.fullEventMask & ~std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_change_window_attributes(connection_, watched.window, XCB_CW_EVENT_MASK, &narrowed);
}

void QuietRun::Restore(const Watched& watched, xcb_window_t mainWindow) {
  if (watched.window == XCB_NONE || !(watched.fullEventMask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
    return;
  }
  xcb_change_window_attributes(connection_, watched.window, XCB_CW_EVENT_MASK,
                               &watched.fullEventMask);
  for (const xcb_atom_t property : watched.followed) {
    if (property == XCB_NONE) continue;
    // Every event on the wire is 32 bytes, and SendEvent takes them all.
    union {
      xcb_property_notify_event_t notice;
      char wire[32];
    } event{};
    event.notice.response_type = XCB_PROPERTY_NOTIFY;
    event.notice.window = watched.window;
    event.notice.atom = property;
    event.notice.time = XCB_CURRENT_TIME;
    event.notice.state = XCB_PROPERTY_NEW_VALUE;
    // With no event mask, the server gives the event to the creator of the window it is sent to:
    // sent to the main window, Qt alone gets it, whichever window it names. The root has no
    // creator, and a notice sent there for its listeners would reach every other client too.
    xcb_send_event(connection_, 0, mainWindow, XCB_EVENT_MASK_NO_EVENT, event.wire);
  }
}

}  // namespace tapmint::linux_desktop
