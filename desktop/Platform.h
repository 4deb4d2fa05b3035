#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// One entry of a popup menu. Its text is what the menu shows and what assistive technology names
// it by.
struct MenuEntry {
  std::uint32_t command = 0;  // what choosing it returns; 0 for a separator or a submenu
  std::string text;           // UTF-8; empty with command 0: a separator
  bool checked = false;
  bool radio = false;  // shown as one choice of a group (a bullet) rather than a tick
  std::vector<MenuEntry> submenu;
};

// What the window logic asks of a windowing platform. Everything here runs on the GUI thread. The
// platform decides nothing: it creates native controls, delivers their events as TMessages, and
// carries out these operations.
// What became of a hot key that the window registered.
struct HotKeyGrant {
  bool bound = false;  // false: the system refused it, which the window tells the user
  // The combination that the desktop bound in its place (a desktop whose user chooses the keys),
  // in the legend's words; empty where it bound the one asked for.
  std::string grantedAs;
};

// What a captured key is for.
enum class KeyUse {
  HotKey,  // to start or stop a run: a usable hot key or a side button of the mouse
  Press,   // to be pressed by each tick: any keyboard key
};

class DesktopPlatform {
 public:
  virtual ~DesktopPlatform() = default;

  // The full path of the running executable.
  virtual std::filesystem::path ExecutablePath() = 0;

  // Builds the main window with its controls as `design` gives them, hidden. From then on its
  // messages go to `target`: the slider's every user notification (kMsgHScroll), the button's
  // click (kMsgCommand), the click timer's ticks (kMsgTimer), the hot keys (kMsgHotKey), the
  // user's request for the window's context menu (kMsgContextMenu: a right-click anywhere in the
  // window, Shift+F10 or the Menu key) and the user's request to close it (kMsgClose, which
  // closes nothing by itself). Throws an Exception when the window cannot be made.
  virtual void CreateMainWindow(const FormDesign& design, MessageTarget& target) = 0;
  // Hides and destroys the main window; no message reaches the target afterwards.
  virtual void DestroyMainWindow() = 0;

  virtual void SetWindowCaption(const std::string& text) = 0;
  virtual void SetControlText(ControlId control, const std::string& text) = 0;
  // Moves the slider's thumb. Produces no kMsgHScroll.
  virtual void SetTrackBarPosition(int position) = 0;

  // Registers a system-wide hot key on the main window. Says it is not bound when the system
  // refuses it (another program holds the combination); nothing of it stays registered then. A
  // key held down delivers its hot key once: the keyboard's auto-repeat is not delivered. Where
  // the system tells when the key is let go, that comes as kMsgHotKeyUp.
  virtual HotKeyGrant RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                                     std::uint32_t virtualKey) = 0;
  // Releases a hot key; one that is not registered is ignored.
  virtual void UnregisterHotKey(std::uint32_t id) = 0;

  // A modal box with one OK button; returns when the user has closed it. Its own message loop
  // keeps delivering the main window's messages meanwhile.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                              BoxIcon icon) = 0;

  // A popup menu of the main window, modal, at the pointer after a right-click (`atPointer`) or
  // at the window's focus after Shift+F10 or the Menu key. Returns the chosen entry's command,
  // or 0 when the user closed it without a choice. Keyboard and assistive technology reach it
  // as any menu of the system.
  virtual std::uint32_t ShowPopupMenu(const std::vector<MenuEntry>& entries, bool atPointer) = 0;
  // A modal question for a whole number from `min` to `max`, showing `value` first; nothing
  // when the user cancels.
  virtual std::optional<std::uint32_t> AskNumber(const std::string& title,
                                                 const std::string& prompt, std::uint32_t value,
                                                 std::uint32_t min, std::uint32_t max) = 0;
  // A modal question for a time of at most `maxMs` milliseconds, showing `valueMs` first; nothing
  // when the user cancels. Asked in hours, minutes, seconds and milliseconds where the platform
  // has such a box, else in milliseconds.
  virtual std::optional<std::uint32_t> AskDuration(const std::string& title,
                                                   const std::string& prompt, std::uint32_t valueMs,
                                                   std::uint32_t maxMs) {
    return AskNumber(title, prompt + "（毫秒）", valueMs, 0, maxMs);
  }
  // A modal box that shows `prompt` and takes the next key combination the user presses, with
  // Windows' modifier and key numbers; nothing when the user cancels (Escape alone, or the box
  // closed). For a hot key, a side button of the mouse pressed over the box counts too (Mouse4,
  // Mouse5), and combinations that UsableHotKey refuses are not taken: the box waits on. A key
  // to press may be any keyboard key.
  virtual std::optional<KeyCombo> CaptureKeyCombo(const std::string& title,
                                                  const std::string& prompt, KeyUse use) = 0;
  // Whether clicks can go to a point of the user's choosing. Not where the desktop tells no
  // program where anything is on screen (Wayland).
  virtual bool CanClickAtPoint() = 0;
  // Shows `prompt` and takes the screen positions of the user's clicks anywhere on screen, in
  // order, none of which reaches a program, until Enter (at most kMaxPoints, the last of which
  // ends it too); Backspace takes the last one back. Nothing when the user cancels with Escape
  // or ends with no point.
  virtual std::optional<std::vector<TPoint>> PickScreenPoints(const std::string& prompt) = 0;

  // A modal dialog that edits a click sequence (desktop/SequenceEditor.h): its steps as rows of a
  // list, with add, edit, remove, move up and down, and the repeat count; a step is edited in a box
  // of its own as a StepForm, `run` giving what the step takes from the run. Where the platform can
  // click at a point, a step's point may be picked on the screen. Keyboard and assistive technology
  // reach every control. Returns the sequence as edited on OK; nothing when the user cancels.
  virtual std::optional<ClickSequence> EditSequence(const ClickSequence& sequence,
                                                    const ClickOptions& run) = 0;

  // The pointer's position in screen pixels; false, with `point` left as it was, where the system
  // did not tell it.
  virtual bool ReadCursorPos(TPoint& point) = 0;
  // The modifiers (kMod*) that the keyboard holds down now; none where the system does not tell.
  virtual std::uint32_t HeldModifiers() { return 0; }
  // Whether ReadCursorPos tells where the pointer is, so that a run can stop when the user moves
  // it. Not where the desktop tells no program (Wayland).
  virtual bool CanSeePointer() { return CanClickAtPoint(); }
  // Sends the stretch's steps (ClickStep) in order, as one unit that no real input comes between,
  // and never waits: a press held for a while is one stretch and its release the next. MoveTo puts
  // the pointer at its point and notes where it stood; MoveBack puts it back there. Says whether
  // the system took every step or refused them (for instance while the secure desktop has the
  // input); a stretch refused in part is undone as far as it went, so that it leaves no button
  // down and the pointer where it was. A system that confirms input later returns Pending and
  // then delivers one kMsgClickAnswered for the stretch, on a later turn of the message loop.
  virtual ClickOutcome SendSteps(const ClickStretch& stretch) = 0;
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
