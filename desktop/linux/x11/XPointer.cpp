#include "desktop/linux/x11/XPointer.h"

#include <xcb/xtest.h>

#include <cstdlib>

namespace tapmint::linux_desktop {

XPointer::XPointer() {
  int screen = 0;
  connection_.reset(xcb_connect(nullptr, &screen));
  if (xcb_connection_has_error(connection_.get())) {
    connection_.reset();
    return;
  }
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
  for (; roots.rem > 0 && screen > 0; --screen) xcb_screen_next(&roots);
  if (roots.rem > 0) root_ = roots.data->root;
}

bool XPointer::ReadPosition(TPoint& point) {
  if (!connection_) return false;
  std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
      xcb_query_pointer_reply(connection_.get(), xcb_query_pointer(connection_.get(), root_),
                              nullptr),
      &std::free);
  // Nothing is selected here, but the server sends every client some events anyway (a changed
  // keyboard map, an error): drop them, so that none piles up over a long run.
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_.get())) std::free(event);
  if (!reply) return false;
  point.X = reply->root_x;
  point.Y = reply->root_y;
  return true;
}

ClickOutcome XPointer::SendLeftClick() {
  if (!connection_) return ClickOutcome::Refused;
  // No motion: the events act wherever the pointer stands when the server takes them.
  for (const std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
    xcb_test_fake_input(connection_.get(), type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  return xcb_flush(connection_.get()) > 0 ? ClickOutcome::Taken : ClickOutcome::Refused;
}

}  // namespace tapmint::linux_desktop
