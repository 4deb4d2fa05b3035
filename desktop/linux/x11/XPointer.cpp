#include "desktop/linux/x11/XPointer.h"

#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include "desktop/linux/KeyNames.h"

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
    void* answer = nullptr;
    if (xcb_poll_for_reply(connection_.get(), *pending_, &answer, nullptr) != 0) {
      pending_.reset();
      const XcbReply<xcb_query_pointer_reply_t> reply(
          static_cast<xcb_query_pointer_reply_t*>(answer));
      if (reply) {
        point.X = reply->root_x;
        point.Y = reply->root_y;
        answered = true;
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
  while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_.get())}) {
    // A new keyboard map is read again at the next key.
    if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY) symbols_.reset();
  }
  return answered;
}

std::vector<xcb_keycode_t> XPointer::KeycodesOf(xcb_keysym_t keysym) {
  std::vector<xcb_keycode_t> codes;
  if (!connection_) return codes;
  if (!symbols_) symbols_.reset(xcb_key_symbols_alloc(connection_.get()));
  if (!symbols_) return codes;
  const XcbReply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(symbols_.get(), keysym));
  for (const xcb_keycode_t* code = found.get(); code && *code != 0; ++code) codes.push_back(*code);
  return codes;
}

xcb_keycode_t XPointer::KeycodeOf(const ClickStep& step) {
  xcb_keysym_t keysym = XCB_NO_SYMBOL;
  if (step.IsModifier()) {
    if (const LinuxModifier* modifier = FindLinuxModifier(step.key)) keysym = modifier->leftKeySym;
  } else {
    keysym = KeySymOf(step.key).value_or(XCB_NO_SYMBOL);
  }
  if (keysym == XCB_NO_SYMBOL) return 0;
  const auto codes = KeycodesOf(keysym);
  return codes.empty() ? 0 : codes.front();
}

std::uint32_t XPointer::HeldModifiers() {
  if (!connection_) return 0;
  const XcbReply<xcb_query_keymap_reply_t> keymap(
      xcb_query_keymap_reply(connection_.get(), xcb_query_keymap(connection_.get()), nullptr));
  if (!keymap) return 0;
  std::uint32_t held = 0;
  for (const ModifierName& named : kModifiers) {
    const LinuxModifier* modifier = FindLinuxModifier(named.bit);
    if (!modifier) continue;
    for (const xcb_keysym_t keysym : {modifier->leftKeySym, modifier->rightKeySym}) {
      for (const xcb_keycode_t code : KeycodesOf(keysym)) {
        if (keymap->keys[code / 8] & (1u << (code % 8))) held |= named.bit;
      }
    }
  }
  return held;
}

ClickOutcome XPointer::SendSteps(const ClickStretch& stretch) {
  if (!connection_) return ClickOutcome::Refused;
  // Every key of the stretch is looked up before anything goes, so that a key missing from the
  // map refuses the whole stretch and leaves nothing down.
  xcb_keycode_t keycodes[ClickStretch::kMaxSteps] = {};
  for (std::size_t i = 0; i < stretch.size(); ++i) {
    const ClickStep& step = stretch[i];
    if (!step.OnKeyboard()) continue;
    keycodes[i] = KeycodeOf(step);
    if (keycodes[i] == 0) return ClickOutcome::Refused;
  }
  for (std::size_t i = 0; i < stretch.size(); ++i) {
    const ClickStep& step = stretch[i];
    if (keycodes[i] != 0) {
      xcb_test_fake_input(connection_.get(), step.GoesDown() ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                          keycodes[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
      continue;
    }
    switch (step.kind) {
      case StepKind::MoveTo: {
        // Where the pointer stood, to put it back: only a click at a point waits for the server.
        const XcbReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
            connection_.get(), xcb_query_pointer(connection_.get(), root_), nullptr));
        if (!reply) return ClickOutcome::Refused;  // nothing of the stretch has gone yet
        back_ = TPoint{reply->root_x, reply->root_y};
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
                            step.GoesDown() ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        break;
      }
      case StepKind::MoveBack:
        MoveTo(back_);
        break;
      case StepKind::ModifierPress:
      case StepKind::ModifierRelease:
        break;  // sent above
    }
  }
  return xcb_flush(connection_.get()) > 0 ? ClickOutcome::Taken : ClickOutcome::Refused;
}

void XPointer::MoveTo(TPoint point) {
  xcb_test_fake_input(connection_.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                      static_cast<std::int16_t>(point.X), static_cast<std::int16_t>(point.Y), 0);
}

}  // namespace tapmint::linux_desktop
