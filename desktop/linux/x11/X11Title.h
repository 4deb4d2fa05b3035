#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace tapmint::linux_desktop {

// The main window's title on X11, set past Qt where Qt's way costs a run more than it needs.
// Works from the GUI thread, on Qt's own connection and on the click's.
class X11Title {
 public:
  // `clickConnection`: XPointer's, which can carry a title with its next click; may be null.
  X11Title(xcb_connection_t* qtConnection, xcb_connection_t* clickConnection);
  X11Title(const X11Title&) = delete;
  X11Title& operator=(const X11Title&) = delete;

  // Sets a title of printable ASCII on `window`; false for any other text, which Qt sets then.
  // `withNextClick`: the title goes out with the next click, in its write, rather than in a
  // write of its own now; for a run whose next tick comes within a frame, when no one could see
  // the title sooner anyway.
  bool SetPlain(xcb_window_t window, const std::string& text, bool withNextClick = false);
  // Sends a title that waits for a click, for when none will come.
  void SendWaiting();

  // While a run ticks, the title changes up to once a frame, and every change comes back to Qt
  // as property notices: the window selects them for the window manager's state and frame
  // properties, and has no way to select some properties only. Each notice wakes Qt's event
  // thread, which wakes the GUI thread for nothing: about a quarter of the program's CPU per click.
  // So while `unheard` is true the window does not select property changes. Giving them back
  // sends Qt a notice of each property it follows, so that it reads any change it missed.
  void SetUnheard(xcb_window_t window, bool unheard);
  // Learns Qt's selection on `window` ahead of the first run, which then starts without waiting
  // for the server.
  void Learn(xcb_window_t window);

 private:
  xcb_connection_t* connection_;
  xcb_connection_t* clickConnection_;
  bool titleWaits_ = false;
  xcb_atom_t netWmName_;
  xcb_atom_t utf8String_;
  // The window's properties whose changes Qt acts on.
  xcb_atom_t followed_[3];
  // Qt's full selection on a window, learnt once.
  xcb_window_t learntWindow_ = XCB_NONE;
  std::uint32_t fullEventMask_ = 0;
  bool unheard_ = false;
};

}  // namespace tapmint::linux_desktop
