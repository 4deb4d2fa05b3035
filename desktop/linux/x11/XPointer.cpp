#include "desktop/linux/x11/XPointer.h"

#include <xcb/xcbext.h>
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
  // The question goes out with this tick's click, ahead of it, and the answer is taken at the
  // next tick, by when it has long come: waiting for it here would put the GUI thread to sleep
  // and wake it again at every click, for a position that the click does not use (the button
  // acts wherever the pointer stands). So `point` gets the position that the previous tick read.
  bool answered = false;
  if (pending_) {
    xcb_query_pointer_reply_t* reply = nullptr;
    if (xcb_poll_for_reply(connection_.get(), *pending_, reinterpret_cast<void**>(&reply),
                           nullptr) != 0) {
      pending_.reset();
      if (reply) {
        point.X = reply->root_x;
        point.Y = reply->root_y;
        answered = true;
        std::free(reply);
      }
    } else {
      // Not answered within a whole period: the server is stuck, and no one waits for it.
      xcb_discard_reply(connection_.get(), *pending_);
      pending_.reset();
    }
  }
  pending_ = xcb_query_pointer(connection_.get(), root_).sequence;
  // Nothing is selected here, but the server sends every client some events anyway (a changed
  // keyboard map, an error): drop them, so that none piles up over a long run.
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_.get()))
    std::free(event);
  return answered;
}

ClickOutcome XPointer::SendSteps(const ClickStretch& stretch) {
  if (!connection_) return ClickOutcome::Refused;
  for (const ClickStep& step : stretch) {
    switch (step.kind) {
      case StepKind::MoveTo: {
        // Where the pointer stood, to put it back: only a click at a point waits for the server.
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
            connection_.get(), xcb_query_pointer(connection_.get(), root_), nullptr);
        if (!reply) return ClickOutcome::Refused;  // nothing of the stretch has gone yet
        back_ = TPoint{reply->root_x, reply->root_y};
        std::free(reply);
        MoveTo(step.point);
        break;
      }
      case StepKind::Press:
      case StepKind::Release: {
        // Without a move the events act wherever the pointer stands when the server takes them.
        std::uint8_t button = 1;
        if (step.button == MouseButton::Middle) button = 2;
        if (step.button == MouseButton::Right) button = 3;
        xcb_test_fake_input(connection_.get(),
                            step.kind == StepKind::Press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
                            button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        break;
      }
      case StepKind::MoveBack:
        MoveTo(back_);
        break;
    }
  }
  return xcb_flush(connection_.get()) > 0 ? ClickOutcome::Taken : ClickOutcome::Refused;
}

void XPointer::MoveTo(TPoint point) {
  xcb_test_fake_input(connection_.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                      static_cast<std::int16_t>(point.X), static_cast<std::int16_t>(point.Y), 0);
}

}  // namespace tapmint::linux_desktop
