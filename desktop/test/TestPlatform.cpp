#include "desktop/test/TestPlatform.h"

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

void TestPlatform::ReadCursorPos(TPoint& point) {
  point = cursor;
}

ClickOutcome TestPlatform::SendLeftClick(TPoint at) {
  const char* kind = refuseClicks ? "refused " : answerLater ? "pending " : "click ";
  calls.push_back(kind + std::to_string(at.X) + "," + std::to_string(at.Y) + " @" +
                  std::to_string(timer.now));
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
