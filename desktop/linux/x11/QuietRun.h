#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace tapmint::linux_desktop {

// Keeps a run's own echoes from waking Qt. Qt selects property changes on the main window (for
// the window manager's state and frame properties) and on the root window (for the work area and
// the window manager's features), and X has no way to select some properties only. During a run
// both change at every tick for things Qt ignores: the window's title, set up to once a frame,
// and, under a window manager, the root's stacking list, which the manager rewrites at every
// click as it raises the clicked window. Each notice wakes Qt's event thread, which wakes the GUI
// thread for nothing: a quarter of the program's CPU per click without a window manager, a third
// with openbox. So while a run ticks neither window's selection holds property changes; giving
// them back sends Qt a notice of each property it follows there, so that it reads any change it
// missed. Works on Qt's connection, from the GUI thread.
class QuietRun {
 public:
  explicit QuietRun(xcb_connection_t* qtConnection);
  QuietRun(const QuietRun&) = delete;
  QuietRun& operator=(const QuietRun&) = delete;

  // Learns Qt's selections for `window` ahead of the first run, which then starts without
  // waiting for the server.
  void Learn(xcb_window_t window);
  // `quiet`: a run ticks. A window that Qt made anew since Learn has its own selection, left as
  // it is.
  void SetQuiet(xcb_window_t window, bool quiet);

 private:
  // One window's properties that Qt acts on, and Qt's full selection there.
  struct Watched {
    xcb_window_t window = XCB_NONE;
    std::uint32_t fullEventMask = 0;
    xcb_atom_t followed[3] = {XCB_NONE, XCB_NONE, XCB_NONE};
  };
  bool LearnSelection(Watched& watched);
  void Narrow(const Watched& watched);
  // Gives the full selection back, and tells Qt through `mainWindow`, Qt's own.
  void Restore(const Watched& watched, xcb_window_t mainWindow);

  xcb_connection_t* connection_;
  Watched main_;
  Watched root_;
  bool quiet_ = false;
};

}  // namespace tapmint::linux_desktop
