#pragma once

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/Platform.h"
#include "desktop/test/FakeTimerBackend.h"

namespace tapmint::testing {

// The kinds of request that the test platform records; Taken and Lost are the answers that
// AnswerClicks gives for pending clicks.
enum class Request {
  Create,   // the main window, with its design's caption
  Destroy,  // the main window
  Caption,  // the window's title
  Text,     // a control's text: its id, then the text
  Slider,   // the track bar's position
  Grab,     // a hot key registered: its id, modifiers and key
  Ungrab,   // a hot key let go: its id
  Box,      // a message box: "warning" or "error", [its caption], its text
  Menu,     // the context menu: "pointer" or "focus"
  Ask,      // a number asked for: the title, the value and the range
  Capture,  // a key combination asked for: the title
  Pick,     // points on the screen asked for
  Edit,     // a sequence edited: its steps as the file writes them, joined by " | "
  Click,    // whole clicks: where the pointer stands, @ the virtual time, and what they are
  Steps,    // a stretch that is no whole clicks, step by step, @ the virtual time
  Taken,    // a pending click answered as taken
  Lost,     // a pending click answered as lost
  Show,     // the message loop run, which shows the window
  Quit,     // the message loop told to end
};

// One recorded request. Tests compare the calls of the kinds they are about, so that a request
// of another kind, one that the platform gains later too, leaves their expectations as they are.
struct Call {
  Request kind;
  std::string detail = {};  // what the request names, as the line shows it
  // What the platform answered to a Click or Steps.
  ClickOutcome answer = ClickOutcome::Taken;

  bool operator==(const Call&) const = default;
};

// "grab 2001 2 122", "click 640,360 @300 (refused)": what a failed expectation shows.
std::string CallText(const Call& call);
std::ostream& operator<<(std::ostream& out, const Call& call);
// For GoogleTest, which would print the bytes otherwise.
void PrintTo(const Call& call, std::ostream* out);

// A platform that carries out nothing and records everything it was asked to do, one Call per
// request, for the window logic's tests. Scripts stand in for the user: `onRun` acts while the
// message loop runs, `onMessageBox` while a box is open (its loop still delivers messages).
class TestPlatform : public DesktopPlatform {
 public:
  TestPlatform();

  std::filesystem::path ExecutablePath() override { return executable; }
  void CreateMainWindow(const FormDesign& design, MessageTarget& target) override;
  void DestroyMainWindow() override;
  void SetWindowCaption(const std::string& text) override;
  void SetControlText(ControlId control, const std::string& text) override;
  void SetTrackBarPosition(int position) override;
  HotKeyGrant RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                             std::uint32_t virtualKey) override;
  void UnregisterHotKey(std::uint32_t id) override;
  void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
  std::uint32_t ShowPopupMenu(const std::vector<MenuEntry>& entries, bool atPointer) override;
  std::optional<std::uint32_t> AskNumber(const std::string& title, const std::string& prompt,
                                         std::uint32_t value, std::uint32_t min,
                                         std::uint32_t max) override;
  std::optional<KeyCombo> CaptureKeyCombo(const std::string& title, const std::string& prompt,
                                          KeyUse use) override;
  bool CanClickAtPoint() override { return clicksAtPoint; }
  std::optional<std::vector<TPoint>> PickScreenPoints(const std::string& prompt) override;
  std::optional<ClickSequence> EditSequence(const ClickSequence& sequence,
                                            const ClickOptions& run) override;
  bool ReadCursorPos(TPoint& point) override;
  std::uint32_t HeldModifiers() override { return heldModifiers; }
  ClickOutcome SendSteps(const ClickStretch& stretch) override;
  void HoldTickingResources(bool held) noexcept override;
  TimerBackend& ClickTimer() override { return timer; }
  // The timer's virtual clock.
  std::chrono::steady_clock::time_point Now() override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(timer.now));
  }
  void RunMessageLoop() override;
  void PostQuit() override;

  // What the user does to the window; each arrives as the platform would deliver it.
  void Send(std::uint32_t msg, std::uint32_t wParam = 0, std::int32_t lParam = 0);
  void PressHotKey(std::uint32_t id) { Send(kMsgHotKey, id); }
  void ReleaseHotKey(std::uint32_t id) { Send(kMsgHotKeyUp, id); }
  void MoveSlider(int position);
  void ClickButton();
  void CloseWindow() { Send(kMsgClose); }
  // The context menu as a right-click opens it, with the entry of `command` chosen, searching
  // submenus too. A command that the menu lacks closes it and is kept in `missedCommands`, so
  // that a test cannot pass on a choice that never happened.
  void ChooseCommand(std::uint32_t command);
  // The same menu, closed without a choice.
  void CloseMenu();
  // The entry of `command` in the menu last shown, searching submenus too; null where none.
  const MenuEntry* MenuEntryOf(std::uint32_t command) const;

  // The calls of the given kinds, in the order made.
  std::vector<Call> Of(std::initializer_list<Request> kinds) const;

  std::filesystem::path executable;
  std::set<std::uint32_t> refusedHotKeys;
  // What the desktop binds in place of a key asked for, in the legend's words (RegisterHotKey).
  std::map<std::uint32_t, std::string> grantedAs;
  std::set<std::uint32_t> registeredHotKeys;
  TPoint cursor{640, 360};
  std::uint32_t heldModifiers = 0;
  // While true the system refuses every click, as Windows does while the secure desktop has the
  // input; refused clicks are recorded with that answer.
  bool refuseClicks = false;
  // Called inside a refused click, as a desktop that reports its failure at once would be.
  std::function<void()> onRefusedClick;
  // While true every click is sent as pending, as a desktop service that replies later does;
  // AnswerClicks then gives the oldest answers, each as the platform's message.
  bool answerLater = false;
  std::size_t unanswered = 0;
  void AnswerClicks(std::size_t count, bool taken);
  // Every request to hold (true) or give back (false) the ticking resources, in order, and
  // whether they are held now.
  // Kept apart from `calls`, since the program's visible order of requests does not include it.
  std::vector<bool> tickingRequests;
  bool tickingHeld = false;
  FakeTimerBackend timer;
  // The user's answers to the menu's questions; nothing cancels.
  std::optional<std::uint32_t> numberAnswer;
  std::optional<KeyCombo> keyAnswer;
  std::vector<KeyUse> keyUses;  // what each capture was for
  std::optional<std::vector<TPoint>> pointsAnswer;
  std::optional<ClickSequence> sequenceAnswer;
  bool clicksAtPoint = true;
  // The last menu shown.
  std::vector<MenuEntry> menu;
  std::optional<std::uint32_t> menuCommand;
  std::vector<std::uint32_t> missedCommands;
  std::function<void()> onRun;
  std::function<void(const std::string& text)> onMessageBox;

  MessageTarget* target = nullptr;
  bool windowShown = false;
  bool quitPosted = false;
  std::string caption;
  // The virtual time of every caption shown.
  std::vector<std::uint64_t> captionTimes;
  int trackBarPosition = 0;
  std::vector<Call> calls;
  // Where set, a call of this kind is recorded after each request, standing in for a request
  // that the platform gains after the tests were written.
  std::optional<Request> alsoRecord;

 private:
  void Record(Request kind, std::string detail = {}, ClickOutcome answer = ClickOutcome::Taken);
};

}  // namespace tapmint::testing
