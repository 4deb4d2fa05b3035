#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/ClickRun.h"
#include "core/ClickTimer.h"
#include "core/Types.h"
#include "desktop/FormDesign.h"
#include "desktop/Messages.h"

namespace tapmint {

// Receives the main window's messages. Called on the GUI thread, one message at a time, from the
// platform's message loop or from the loop of a modal box that is open. The receiver handles
// every error itself: nothing propagates back into the platform.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual void Deliver(TMessage& message) noexcept = 0;
};

enum class BoxIcon { Warning, Error };

// What the window logic asks of a windowing platform. Everything here runs on the GUI thread. The
// platform decides nothing: it creates native controls, delivers their events as TMessages, and
// carries out these operations.
class DesktopPlatform {
 public:
  virtual ~DesktopPlatform() = default;

  // The full path of the running executable.
  virtual std::filesystem::path ExecutablePath() = 0;

  // Builds the main window with its controls as `design` gives them, hidden. From then on its
  // messages go to `target`: the slider's every user notification (kMsgHScroll), the button's
  // click (kMsgCommand), the click timer's ticks (kMsgTimer), the hot keys (kMsgHotKey) and the
  // user's request to close it (kMsgClose, which closes nothing by itself). Throws an Exception
  // when the window cannot be made.
  virtual void CreateMainWindow(const FormDesign& design, MessageTarget& target) = 0;
  // Hides and destroys the main window; no message reaches the target afterwards.
  virtual void DestroyMainWindow() = 0;

  virtual void SetWindowCaption(const std::string& text) = 0;
  virtual void SetControlText(ControlId control, const std::string& text) = 0;
  // Moves the slider's thumb. Produces no kMsgHScroll.
  virtual void SetTrackBarPosition(int position) = 0;

  // Registers a system-wide hot key on the main window. Returns false when the system refuses it
  // (another program holds the combination); nothing of it stays registered then. A key held
  // down delivers its hot key once: the keyboard's auto-repeat is not delivered.
  virtual bool RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                              std::uint32_t virtualKey) = 0;
  // Releases a hot key; one that is not registered is ignored.
  virtual void UnregisterHotKey(std::uint32_t id) = 0;

  // A modal box with one OK button; returns when the user has closed it. Its own message loop
  // keeps delivering the main window's messages meanwhile.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                              BoxIcon icon) = 0;

  // The pointer's position in screen pixels; on failure `point` is left as it was.
  virtual void ReadCursorPos(TPoint& point) = 0;
  // One synthetic left-button press and its release, as one unit, wherever the pointer stands;
  // `at` moves nothing. Says whether the system took the whole pair or refused it (for instance
  // while the secure desktop has the input). A system that confirms clicks later returns Pending
  // and then delivers one kMsgClickAnswered for that click, on a later turn of the message loop.
  virtual ClickOutcome SendLeftClick(TPoint at) = 0;
  // True while a countdown of a run is pending, false once none is; called only on a change.
  // Meanwhile the platform holds what ticks many times a second need: Windows asks for the
  // system's finest timer resolution; on X11 the window stops hearing its own title's changes.
  virtual void HoldTickingResources(bool held) noexcept { (void)held; }

  // The monotonic clock that paces the title.
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

  // The click timer's backend; its expiries arrive as kMsgTimer for ControlId::Timer1.
  virtual TimerBackend& ClickTimer() = 0;

  // Shows the main window and handles messages until PostQuit's request is taken from the queue.
  virtual void RunMessageLoop() = 0;
  // Asks the message loop to end once it reaches this request.
  virtual void PostQuit() = 0;
};

}  // namespace tapmint
