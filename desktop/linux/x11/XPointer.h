#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/Types.h"
#include "desktop/linux/InputBackends.h"
#include "desktop/linux/x11/XcbOwners.h"

namespace tapmint::linux_desktop {

// Clicks in an X11 session: XTest on a connection of its own, and the pointer's position from
// the X server. The pointer has a connection of its own: Qt reads its connection on a thread of its
// own, so a reply there reaches the GUI thread only after a hand-over between threads; on this
// connection the GUI thread reads the reply itself, which keeps the tick short.
class XPointer : public PointerDevice {
 public:
  // Connects to the display that DISPLAY names; on failure every call does nothing.
  XPointer();
  // Asks for the pointer's position on the default screen, and gives the answer to the previous
  // call's question without waiting; false when there is none (at the first call, or when the
  // server did not answer within a period).
  bool ReadPosition(TPoint& point) override;
  // The root window of the display's default screen, the same on every connection to it.
  xcb_window_t Root() const { return root_; }
  // The pointer's connection, none when it failed. A request queued on it without a flush goes
  // out with the next click, in the same write.
  xcb_connection_t* Connection() const { return connection_.get(); }
  // The steps as synthetic presses, releases and absolute motions, sent at once in one write; a
  // key's steps as the key's presses and releases on the server's keyboard map. Refused without a
  // connection, or for a key that the keyboard map lacks.
  ClickOutcome SendSteps(const ClickStretch& stretch) override;
  bool CanClickAtPoint() const override { return true; }
  // The modifiers (kMod*) that the keyboard holds down, by the server's keyboard state; waits for
  // the server.
  std::uint32_t HeldModifiers();

 private:
  // Queues an absolute motion of the pointer to `point` on the root window.
  void MoveTo(TPoint point);
  // The first keycode of a key step's key or modifier on the server's keyboard map; 0 for none.
  xcb_keycode_t KeycodeOf(const ClickStep& step);
  // The keycodes of a keysym, as the map holds them (left and right keys, say); empty for none.
  std::vector<xcb_keycode_t> KeycodesOf(xcb_keysym_t keysym);
  KeySymbols symbols_;  // read at the first key step
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
  };
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  xcb_window_t root_ = XCB_NONE;
  // The sequence number of the question not yet answered.
  std::optional<unsigned> pending_;
  // Where the pointer stood before the latest MoveTo.
  TPoint back_;
};

}  // namespace tapmint::linux_desktop
