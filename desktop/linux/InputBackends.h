#pragma once

#include <cstdint>
#include <functional>

#include "core/ClickOptions.h"
#include "core/ClickRun.h"
#include "core/Types.h"

namespace tapmint::linux_desktop {

// The units of an input session (InputSession.h), the ways a desktop lets a program see global
// keys and send clicks: X11 key grabs and XTest in an X11 session; the desktop portals or the
// wlroots virtual pointer under Wayland; the command line to a running instance in both. Every
// call comes on the GUI thread.

// What the command line's toggle delivers through a HotKeySource's handler: no key of the
// window's, so it never reaches the window as a hot key.
inline constexpr std::uint32_t kToggleCommandId = 0x10000 | StartHotKeyId;

// Global key combinations. A granted combination reports each press through the handler that
// the unit was built with, as the hot key's identifier; each unit's contract says what it does
// with the keyboard's auto-repeat.
class HotKeySource {
 public:
  using Handler = std::function<void(std::uint32_t id)>;
  virtual ~HotKeySource() = default;
  // `modifiers` and `virtualKey` use Windows' numbers: MOD_CONTROL and VK_F11 or VK_F12. Returns
  // false when the desktop refuses the combination; nothing of it stays registered then.
  virtual bool Register(std::uint32_t id, std::uint32_t modifiers, std::uint32_t virtualKey) = 0;
  // Releases a combination; one that is not registered is ignored.
  virtual void Unregister(std::uint32_t id) = 0;
  // Where the unit learns that a registered key was let go (not every desktop tells), the key's
  // identifier goes to `handler`, once per press that was reported.
  void SetReleaseHandler(Handler handler) { released_ = std::move(handler); }

 protected:
  void Released(std::uint32_t id) {
    if (released_) released_(id);
  }

 private:
  Handler released_;
};

// The pointer as a device that clicks.
class PointerDevice {
 public:
  using AnswerHandler = std::function<void(bool taken)>;
  virtual ~PointerDevice() = default;
  // The pointer's screen position. Returns false, leaving `point` as it was, where the desktop
  // tells no program where the pointer is (Wayland) or does not answer.
  virtual bool ReadPosition(TPoint& point) = 0;
  // The stretch's steps in order (DesktopPlatform::SendSteps), sent without waiting for the
  // desktop. A backend that can place the pointer (CanClickAtPoint) carries out MoveTo and
  // MoveBack; the others pass over them. Refused when the steps could not all be sent, so that
  // none is counted, leaving no button of theirs down; Pending when the desktop confirms them
  // later, through the answer handler, once for the whole stretch.
  virtual ClickOutcome SendSteps(const ClickStretch& stretch) = 0;
  // Whether SendSteps can click at a point of the screen.
  virtual bool CanClickAtPoint() const { return false; }
  // A start key was pressed. A backend that lost the desktop's permission asks for it again here,
  // once per run rather than at every tick; returns whether it did.
  virtual bool RunStarting() { return false; }
  // Where a pending click's answer goes, exactly once per pending click and never from inside
  // SendSteps.
  void SetAnswerHandler(AnswerHandler handler) { answered_ = std::move(handler); }

 protected:
  void Answer(bool taken) {
    if (answered_) answered_(taken);
  }

 private:
  AnswerHandler answered_;
};

}  // namespace tapmint::linux_desktop
