#include "desktop/test/TestPlatform.h"

#include "desktop/test/StretchText.h"

namespace tapmint::testing {

TestPlatform::TestPlatform() : executable("/opt/tools/tapmint") {
  timer.onExpire = [this] { Send(kMsgTimer, static_cast<std::uint32_t>(ControlId::Timer1)); };
}

void TestPlatform::CreateMainWindow(const FormDesign& design, MessageTarget& messageTarget) {
  calls.push_back("create " + design.caption);
  target = &messageTarget;
  caption = design.caption;
  trackBarPosition = design.trackBar.position;
}

void TestPlatform::DestroyMainWindow() {
  calls.push_back("destroy");
  target = nullptr;
  windowShown = false;
}

void TestPlatform::SetWindowCaption(const std::string& text) {
  calls.push_back("caption " + text);
  caption = text;
  captionTimes.push_back(timer.now);
}

void TestPlatform::SetControlText(ControlId control, const std::string& text) {
  calls.push_back("text " + std::to_string(static_cast<unsigned>(control)) + " " + text);
}

void TestPlatform::SetTrackBarPosition(int position) {
  calls.push_back("slider " + std::to_string(position));
  trackBarPosition = position;
}

bool TestPlatform::RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                                  std::uint32_t virtualKey) {
  calls.push_back("grab " + std::to_string(id) + " " + std::to_string(modifiers) + " " +
                  std::to_string(virtualKey));
  if (refusedHotKeys.contains(id)) return false;
  registeredHotKeys.insert(id);
  return true;
}

void TestPlatform::UnregisterHotKey(std::uint32_t id) {
  calls.push_back("ungrab " + std::to_string(id));
  registeredHotKeys.erase(id);
}

void TestPlatform::ShowMessageBox(const std::string& text, const std::string& boxCaption,
                                  BoxIcon icon) {
  calls.push_back(std::string("box ") + (icon == BoxIcon::Warning ? "warning" : "error") + " [" +
                  boxCaption + "] " + text);
  if (onMessageBox) onMessageBox(text);
}

bool TestPlatform::ReadCursorPos(TPoint& point) {
  point = cursor;
  return true;
}

namespace {
const MenuEntry* FindEntry(const std::vector<MenuEntry>& entries, const std::string& text) {
  for (const MenuEntry& entry : entries) {
    if (entry.text == text && entry.command != 0) return &entry;
    if (const MenuEntry* found = FindEntry(entry.submenu, text)) return found;
  }
  return nullptr;
}

const MenuEntry* FindCommand(const std::vector<MenuEntry>& entries, std::uint32_t command) {
  for (const MenuEntry& entry : entries) {
    if (entry.command == command) return &entry;
    if (const MenuEntry* found = FindCommand(entry.submenu, command)) return found;
  }
  return nullptr;
}
}  // namespace

std::uint32_t TestPlatform::ShowPopupMenu(const std::vector<MenuEntry>& entries, bool atPointer) {
  calls.push_back(std::string("menu ") + (atPointer ? "pointer" : "focus"));
  menu = entries;
  const MenuEntry* chosen =
      menuCommand ? FindCommand(entries, *menuCommand) : FindEntry(entries, menuChoice);
  return chosen ? chosen->command : 0;
}

void TestPlatform::ChooseFromMenu(const std::string& text) {
  menuChoice = text;
  Send(kMsgContextMenu, 0, 1);
  menuChoice.clear();
}

void TestPlatform::ChooseCommand(std::uint32_t command) {
  menuCommand = command;
  Send(kMsgContextMenu, 0, 1);
  menuCommand.reset();
}

const MenuEntry* TestPlatform::MenuEntryOf(std::uint32_t command) const {
  return command == 0 ? nullptr : FindCommand(menu, command);
}

std::optional<std::uint32_t> TestPlatform::AskNumber(const std::string& title, const std::string&,
                                                     std::uint32_t value, std::uint32_t min,
                                                     std::uint32_t max) {
  calls.push_back("ask " + title + " " + std::to_string(value) + " " + std::to_string(min) + ".." +
                  std::to_string(max));
  return numberAnswer;
}

std::optional<KeyCombo> TestPlatform::CaptureKeyCombo(const std::string& title, const std::string&,
                                                      KeyUse use) {
  calls.push_back("capture " + title);
  keyUses.push_back(use);
  return keyAnswer;
}

std::optional<std::vector<TPoint>> TestPlatform::PickScreenPoints(const std::string&) {
  calls.push_back("pick");
  return pointsAnswer;
}

ClickOutcome TestPlatform::SendSteps(const ClickStretch& stretch) {
  const char* kind = refuseClicks ? "refused " : answerLater ? "pending " : "click ";
  if (const auto request = WholeClicks(stretch)) {
    // Whole clicks read as the clicks they make, where the pointer stands.
    std::string options;
    if (request->button != MouseButton::Left)
      options.append(" ").append(ButtonText(request->button));
    if (request->clicks != 1) options += " x" + std::to_string(request->clicks);
    if (request->point) options += " at " + PointText(request->point);
    calls.push_back(kind + std::to_string(cursor.X) + "," + std::to_string(cursor.Y) + " @" +
                    std::to_string(timer.now) + options);
  } else {
    calls.push_back(std::string(refuseClicks  ? "refused "
                                : answerLater ? "pending "
                                              : "") +
                    StepsText(stretch) + " @" + std::to_string(timer.now));
  }
  if (refuseClicks) {
    if (onRefusedClick) onRefusedClick();
    return ClickOutcome::Refused;
  }
  if (!answerLater) return ClickOutcome::Taken;
  ++unanswered;
  return ClickOutcome::Pending;
}

void TestPlatform::AnswerClicks(std::size_t count, bool taken) {
  for (; count > 0 && unanswered > 0; --count) {
    --unanswered;
    calls.push_back(taken ? "taken" : "lost");
    Send(kMsgClickAnswered, taken ? 1u : 0u);
  }
}

void TestPlatform::HoldTickingResources(bool held) noexcept {
  tickingRequests.push_back(held);
  tickingHeld = held;
}

void TestPlatform::RunMessageLoop() {
  calls.push_back("show");
  windowShown = true;
  if (onRun) onRun();
}

void TestPlatform::PostQuit() {
  calls.push_back("quit");
  quitPosted = true;
}

void TestPlatform::Send(std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) {
  if (!target) return;
  TMessage message{msg, wParam, lParam, 0};
  target->Deliver(message);
}

void TestPlatform::MoveSlider(int position) {
  trackBarPosition = position;
  Send(kMsgHScroll, static_cast<std::uint32_t>(ControlId::TrackBar1), position);
}

void TestPlatform::ClickButton() {
  Send(kMsgCommand, static_cast<std::uint32_t>(ControlId::Button1));
}

std::vector<std::string> TestPlatform::Calls(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const auto& call : calls) {
    if (call.rfind(prefix, 0) == 0) matching.push_back(call);
  }
  return matching;
}

}  // namespace tapmint::testing
