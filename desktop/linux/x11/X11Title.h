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

 private:
  xcb_connection_t* connection_;
  xcb_connection_t* clickConnection_;
  bool titleWaits_ = false;
  xcb_atom_t netWmName_;
  xcb_atom_t utf8String_;
};

}  // namespace tapmint::linux_desktop
