/*
 * Stands in for the desktop in tests: most requests from the window logic become entries in
 * `calls`, and their answers come from fields that a test sets beforehand. In the other direction,
 * user actions, late click answers and the fake timer's expiries all go through Send to the target
 * that CreateMainWindow stored. Send drops messages before that call and after DestroyMainWindow,
 * so a test has to build the form first. The timer's virtual clock supplies the times written into
 * click details and `captionTimes`.
 */
#include "desktop/test/TestPlatform.h"

#include <algorithm>
#include <ostream>

#include "core/OptionTable.h"
#include "desktop/OptionsMenu.h"
#include "desktop/test/StretchText.h"

namespace tapmint::testing {

namespace {
// Null for a kind without a case, which CallText turns into its number, so a new kind still prints
// something distinct.
const char* RequestName(Request kind) {
  switch (kind) {
    case Request::Create:
      return "create";
    case Request::Destroy:
      return "destroy";
    case Request::Caption:
      return "caption";
    case Request::Text:
      return "text";
    case Request::Slider:
      return "slider";
    case Request::Grab:
      return "grab";
    case Request::Ungrab:
      return "ungrab";
    case Request::Box:
      return "box";
    case Request::Menu:
      return "menu";
    case Request::Ask:
      return "ask";
    case Request::Capture:
      return "capture";
    case Request::Pick:
      return "pick";
    case Request::Edit:
      return "edit";
    case Request::Click:
      return "click";
    case Request::Steps:
      return "steps";
    case Request::Taken:
      return "taken";
    case Request::Lost:
      return "lost";
    case Request::Show:
      return "show";
    case Request::Quit:
      return "quit";
  }
  return nullptr;  // a kind recorded without a name here
}
}  // namespace

// Only Refused and Pending leave a mark; a taken click reads like any other request. A Click with
// detail "640,360 @0 x2" and answer Pending gives "click 640,360 @0 x2 (pending)".
std::string CallText(const Call& call) {
  const char* name = RequestName(call.kind);
  std::string text = name ? name : "request " + std::to_string(static_cast<int>(call.kind));
  if (!call.detail.empty()) text += " " + call.detail;
  if (call.answer == ClickOutcome::Refused) text += " (refused)";
  if (call.answer == ClickOutcome::Pending) text += " (pending)";
  return text;
}

std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << CallText(call);
}

void PrintTo(const Call& call, std::ostream* out) {
  *out << CallText(call);
}

void TestPlatform::Record(Request kind, std::string detail, ClickOutcome answer) {
  calls.push_back({kind, std::move(detail), answer});
  // The text is complete before push_back runs, so the reference from back() is no longer needed
  // when the vector grows. With `alsoRecord` set to Quit, a caption "A" is followed by a Quit call
  // whose detail is "beside caption A".
  if (alsoRecord) calls.push_back({*alsoRecord, "beside " + CallText(calls.back())});
}

// Returns copies, so a result taken earlier stays as it was while further calls are recorded.
std::vector<Call> TestPlatform::Of(std::initializer_list<Request> kinds) const {
  std::vector<Call> matching;
  for (const Call& call : calls) {
    if (std::find(kinds.begin(), kinds.end(), call.kind) != kinds.end()) matching.push_back(call);
  }
  return matching;
}

TestPlatform::TestPlatform() : executable("/opt/tools/tapmint") {
  // An expiry takes the same way as a user action, with the timer's control id in WParam, by which
  // TForm::Dispatch finds the component. The lambda holds `this`, so the platform has to stay
  // where it was constructed.
  timer.onExpire = [this] { Send(kMsgTimer, static_cast<std::uint32_t>(ControlId::Timer1)); };
}

void TestPlatform::CreateMainWindow(const FormDesign& design, MessageTarget& messageTarget) {
  Record(Request::Create, design.caption);
  // Kept as a bare pointer: the target must live until DestroyMainWindow clears it.
  target = &messageTarget;
  caption = design.caption;
  trackBarPosition = design.trackBar.position;
}

void TestPlatform::DestroyMainWindow() {
  Record(Request::Destroy);
  // From here on Send does nothing, so a timer still armed cannot reach a form that is gone.
  target = nullptr;
  windowShown = false;
}

void TestPlatform::SetWindowCaption(const std::string& text) {
  Record(Request::Caption, text);
  caption = text;
  // Gets one entry per Caption request; the design's caption, set at creation, has none.
  captionTimes.push_back(timer.now);
}

void TestPlatform::SetControlText(ControlId control, const std::string& text) {
  Record(Request::Text, std::to_string(static_cast<unsigned>(control)) + " " + text);
}

void TestPlatform::SetTrackBarPosition(int position) {
  Record(Request::Slider, std::to_string(position));
  // No message follows, so a position set by program does not come back as a user's move;
  // MoveSlider is the one that sends it.
  trackBarPosition = position;
}

HotKeyGrant TestPlatform::RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                                         std::uint32_t virtualKey) {
  Record(Request::Grab,
         std::to_string(id) + " " + std::to_string(modifiers) + " " + std::to_string(virtualKey));
  // Checked after recording, so a refused attempt still shows in `calls`. The id is not added to
  // `registeredHotKeys`.
  if (refusedHotKeys.contains(id)) return {};
  registeredHotKeys.insert(id);
  const auto granted = grantedAs.find(id);
  return {true, granted == grantedAs.end() ? std::string() : granted->second};
}

void TestPlatform::UnregisterHotKey(std::uint32_t id) {
  Record(Request::Ungrab, std::to_string(id));
  registeredHotKeys.erase(id);
}

void TestPlatform::ShowMessageBox(const std::string& text, const std::string& boxCaption,
                                  BoxIcon icon) {
  Record(Request::Box, std::string(icon == BoxIcon::Warning ? "warning" : "error") + " [" +
                           boxCaption + "] " + text);
  // Runs after the box is recorded and before the call returns, so requests made by the script
  // follow the box in `calls`.
  if (onMessageBox) onMessageBox(text);
}

bool TestPlatform::ReadCursorPos(TPoint& point) {
  point = cursor;
  return true;
}

namespace {
// Searches depth first, an entry before its own submenu, and the first match wins. Command 0 would
// match a separator or a submenu's entry, so callers must rule it out. The result points into
// `entries` and lasts no longer than they do.
const MenuEntry* FindCommand(const std::vector<MenuEntry>& entries, std::uint32_t command) {
  for (const MenuEntry& entry : entries) {
    if (entry.command == command) return &entry;
    if (const MenuEntry* found = FindCommand(entry.submenu, command)) return found;
  }
  return nullptr;
}
}  // namespace

std::uint32_t TestPlatform::ShowPopupMenu(const std::vector<MenuEntry>& entries, bool atPointer) {
  Record(Request::Menu, atPointer ? "pointer" : "focus");
  // Copied before the choice is made, so MenuEntryOf can inspect a menu that was closed without
  // one.
  menu = entries;
  if (!menuCommand) return 0;
  // Separators and submenus carry the command 0, which chooses nothing.
  const MenuEntry* chosen = *menuCommand == 0 ? nullptr : FindCommand(entries, *menuCommand);
  if (!chosen) {
    missedCommands.push_back(*menuCommand);
    return 0;
  }
  return chosen->command;
}

void TestPlatform::ChooseCommand(std::uint32_t command) {
  // Set before Send, because a handler that opens the menu calls ShowPopupMenu before Send
  // returns. It is cleared afterwards so that a menu opened later does not repeat the choice.
  menuCommand = command;
  Send(kMsgContextMenu, 0, 1);
  menuCommand.reset();
}

void TestPlatform::CloseMenu() {
  menuCommand.reset();
  Send(kMsgContextMenu, 0, 1);
}

// The pointer goes into `menu`, which the next ShowPopupMenu replaces.
const MenuEntry* TestPlatform::MenuEntryOf(std::uint32_t command) const {
  return command == 0 ? nullptr : FindCommand(menu, command);
}

std::optional<std::uint32_t> TestPlatform::AskNumber(const std::string& title, const std::string&,
                                                     std::uint32_t value, std::uint32_t min,
                                                     std::uint32_t max) {
  Record(Request::Ask, title + " " + std::to_string(value) + " " + std::to_string(min) + ".." +
                           std::to_string(max));
  // Handed back as the test set it, without clamping to the range, and kept for later questions.
  return numberAnswer;
}

std::optional<KeyCombo> TestPlatform::CaptureKeyCombo(const std::string& title, const std::string&,
                                                      KeyUse use) {
  Record(Request::Capture, title);
  keyUses.push_back(use);
  return keyAnswer;
}

std::optional<std::vector<TPoint>> TestPlatform::PickScreenPoints(const std::string&) {
  Record(Request::Pick);
  return pointsAnswer;
}

std::optional<ClickSequence> TestPlatform::EditSequence(const ClickSequence& sequence,
                                                        const ClickOptions&) {
  std::string steps;
  for (const SequenceStep& step : sequence.steps) {
    if (!steps.empty()) steps += " | ";
    steps += StepText(step);
  }
  // The detail shows the sequence handed in, not the answer.
  Record(Request::Edit, steps);
  return sequenceAnswer;
}

ClickOutcome TestPlatform::SendSteps(const ClickStretch& stretch) {
  // Settled before recording so that the call carries it. Refusal wins when both flags are set.
  const ClickOutcome answer = refuseClicks  ? ClickOutcome::Refused
                              : answerLater ? ClickOutcome::Pending
                                            : ClickOutcome::Taken;
  // With the pointer at 640,360 and the clock at 300, two left clicks at 5,6 are recorded as
  // "640,360 @300 x2 at 5,6". A single left click adds nothing after the time. The cursor itself
  // is not moved.
  if (const auto request = WholeClicks(stretch)) {
    // Whole clicks read as the clicks they make, where the pointer stands.
    std::string options;
    if (request->button != MouseButton::Left)
      options.append(" ").append(ButtonText(request->button));
    if (request->clicks != 1) options += " x" + std::to_string(request->clicks);
    if (request->point) options += " at " + PointText(request->point);
    Record(Request::Click,
           std::to_string(cursor.X) + "," + std::to_string(cursor.Y) + " @" +
               std::to_string(timer.now) + options,
           answer);
  } else {
    Record(Request::Steps, StepsText(stretch) + " @" + std::to_string(timer.now), answer);
  }
  if (refuseClicks) {
    // The window logic is still inside its SendSteps call here. The outcome stays Refused even if
    // the callback clears `refuseClicks`.
    if (onRefusedClick) onRefusedClick();
    return ClickOutcome::Refused;
  }
  if (!answerLater) return ClickOutcome::Taken;
  ++unanswered;
  return ClickOutcome::Pending;
}

void TestPlatform::AnswerClicks(std::size_t count, bool taken) {
  // Stops at whichever runs out first: a count of 3 with 2 unanswered sends two messages.
  // `unanswered` is read anew each round, so a pending click sent by a handler can be answered in
  // the same call if the count still allows it.
  for (; count > 0 && unanswered > 0; --count) {
    // Lowered before Send, so a handler already sees this click as settled.
    --unanswered;
    Record(taken ? Request::Taken : Request::Lost);
    Send(kMsgClickAnswered, taken ? 1u : 0u);
  }
}

void TestPlatform::HoldTickingResources(bool held) noexcept {
  tickingRequests.push_back(held);
  tickingHeld = held;
}

void TestPlatform::RunMessageLoop() {
  Record(Request::Show);
  // Set before the script runs, so `onRun` finds the window shown. There is no real loop: the call
  // returns when `onRun` does.
  windowShown = true;
  if (onRun) onRun();
}

void TestPlatform::PostQuit() {
  Record(Request::Quit);
  // Only noted; it does not cut `onRun` short.
  quitPosted = true;
}

// Delivers at once: the handler has finished, with its requests recorded, when this returns.
void TestPlatform::Send(std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) {
  if (!target) return;
  TMessage message{msg, wParam, lParam, 0};
  target->Deliver(message);
}

void TestPlatform::MoveSlider(int position) {
  // Set directly, without a Slider call, since the user moves the control and the program did not
  // ask for it.
  trackBarPosition = position;
  Send(kMsgHScroll, static_cast<std::uint32_t>(ControlId::TrackBar1), position);
}

void TestPlatform::ClickButton() {
  Send(kMsgCommand, static_cast<std::uint32_t>(ControlId::Button1));
}

}  // namespace tapmint::testing
