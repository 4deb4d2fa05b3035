#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/Platform.h"
#include "desktop/linux/ClickWays.h"
#include "desktop/linux/InputBackends.h"

namespace tapmint::linux_desktop {

// A native window of the toolkit's (an X window); 0 where the window has none yet.
using NativeWindow = std::uintptr_t;

// What became of a global key that the session was asked to bind.
struct KeyGrant {
  bool bound = false;  // the key counts as bound: no warning box about it
  // The combination that the desktop gave instead, in the legend's words; empty where it gave
  // the one asked for, or none.
  std::string grantedAs;
};

// What an input session tells the window. Every call comes on the GUI thread.
struct InputEvents {
  HotKeySource::Handler hotKeyPressed;
  HotKeySource::Handler hotKeyReleased;        // where the desktop tells
  PointerDevice::AnswerHandler clickAnswered;  // a pending stretch's answer
  // Clicking cannot go on, for this reason: the run stops and the user is told.
  std::function<void(const std::string& reason)> clickingFailed;
};

// The input side of one display system: how the program sees global keys and sends clicks there,
// and what it does past the toolkit to keep a run cheap. The Qt window (QtPlatform) holds one,
// made at start-up for the session kind; the command line serves beside it in every session.
class InputSession {
 public:
  virtual ~InputSession() = default;

  // Binds a global key, or asks the desktop for it. `holdsCommandLine`: this instance answers
  // the command line, so the keys are this instance's to bind with the desktop where a desktop's
  // keys belong to the application rather than to a process.
  virtual KeyGrant RegisterHotKey(std::uint32_t id, const KeyCombo& combo,
                                  bool holdsCommandLine) = 0;
  // Releases a key; one that is not bound is ignored.
  virtual void UnregisterHotKey(std::uint32_t id) = 0;

  // The way to click; always there, if only as one that refuses every click.
  virtual PointerDevice& Pointer() = 0;
  // Sends a stretch of a click (PointerDevice::SendSteps) by Pointer().
  virtual ClickOutcome SendSteps(const ClickStretch& stretch) {
    return Pointer().SendSteps(stretch);
  }

  // The modifiers (kMod*) that the keyboard holds down now, where the display system tells.
  virtual std::uint32_t HeldModifiers() { return 0; }

  // A start key was pressed, by whatever way: a session that lost the desktop's permission asks
  // again here, once per run.
  virtual void RunStarting() = 0;

  // Writes the window's title itself where that is cheaper than the toolkit's way; false where
  // the toolkit is to write it, once whatever title the session holds back has gone out.
  // `withNextClick`: the title may wait for the next click, which comes within a frame.
  virtual bool WriteTitle(NativeWindow window, const std::string& text, bool withNextClick) {
    (void)window, (void)text, (void)withNextClick;
    return false;
  }
  // The toolkit wrote a title.
  virtual void ToolkitWroteTitle() {}
  // A run's countdown starts or ends pending.
  virtual void Ticking(NativeWindow window, bool ticking) { (void)window, (void)ticking; }
  // The window is shown for the first time.
  virtual void WindowShown(NativeWindow window) { (void)window; }
};

// The session of an X11 display: key grabs, XTest, and the title and event selections on the
// toolkit's own connection. Needs a QApplication on the xcb plugin.
std::unique_ptr<InputSession> MakeX11Session(InputEvents events);

// The session of a Wayland compositor: the desktop portals or the wlroots virtual pointer.
// `forcedClickWay`: the --clicks option.
std::unique_ptr<InputSession> MakeWaylandSession(InputEvents events,
                                                 std::optional<ClickWay> forcedClickWay);

}  // namespace tapmint::linux_desktop
