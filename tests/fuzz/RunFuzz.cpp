// Any order of what can happen to a click run (ticks, the start and stop keys, a held key let go,
// the toggle, the close, refused stretches releases among them, late answers, option changes in
// the middle of a run) never presses what is down or lets go of what is up, and every close that
// the system takes leaves nothing down: no button, no key and no modifier of Tapmint's, however
// many releases it refused before.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "core/ClickRun.h"
#include "core/ClickTimer.h"
#include "core/Exceptions.h"
#include "desktop/test/FakeTimerBackend.h"

namespace {

using namespace tapmint;

void Check(bool holds) {
  if (!holds) std::abort();
}

// The platform as the run sees it, on a virtual clock, keeping what is down.
class Platform : public ClickOperations {
 public:
  // What the run asks.
  void SetClickInterval(std::uint32_t milliseconds) override { timer_.SetInterval(milliseconds); }
  void SetClickDeadline(SteadyTime deadline) override { timer_.SetDeadline(deadline); }
  SteadyTime Now() override { return SteadyTime(std::chrono::milliseconds(timer.now)); }
  bool ReadCursorPos(TPoint& point) override {
    point = cursor;
    return true;
  }
  std::uint32_t HeldModifiers() override { return heldModifiers; }
  ClickOutcome SendSteps(const ClickStretch& stretch) override {
    // A refused stretch is one the system took nothing of, a release among them.
    if (refuseNext) {
      refuseNext = false;
      return ClickOutcome::Refused;
    }
    for (const ClickStep& step : stretch) {
      const std::uint32_t what =
          step.key != 0 ? 0x1000 + step.key : static_cast<std::uint32_t>(step.button);
      switch (step.kind) {
        case StepKind::Press:
        case StepKind::ModifierPress:
          Check(down_[what]++ == 0);
          break;
        case StepKind::Release:
        case StepKind::ModifierRelease:
          Check(down_[what]-- == 1);
          break;
        case StepKind::MoveTo:
          Check(!moved_);
          moved_ = true;
          break;
        case StepKind::MoveBack:
          Check(moved_);
          moved_ = false;
          break;
      }
    }
    if (answerLater) {
      ++unanswered;
      return ClickOutcome::Pending;
    }
    return ClickOutcome::Taken;
  }
  bool ClickTimerCounting() override { return timer_.Counting(); }
  void HoldTickingResources(bool) noexcept override {}
  void SetTitle(const std::string&) override {}

  // Nothing of Tapmint's is down, and the pointer is where the user had it.
  bool NothingDown() const {
    for (const auto& [what, count] : down_) {
      if (count != 0) return false;
    }
    return !moved_;
  }
  TPoint cursor{100, 100};
  std::uint32_t heldModifiers = 0;
  bool refuseNext = false;
  bool answerLater = false;
  int unanswered = 0;
  testing::FakeTimerBackend timer;

 private:
  CountdownTimer timer_{timer};
  std::map<std::uint32_t, int> down_;
  bool moved_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Platform platform;
  ClickRun run(platform);
  run.SeedSpread(1);
  std::string rate = "50";
  platform.timer.onExpire = [&] {
    try {
      run.Tick(rate);
    } catch (const Exception&) {
      // An error box; the run goes on.
    }
  };
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint8_t action = data[i];
    const std::uint8_t value = data[i + 1];
    switch (action % 16) {
      case 0:
      case 1:
      case 2:
        platform.timer.Advance(value * (action % 3 + 1));
        break;
      case 3:
        run.HotKeyCommand(StartHotKeyId);
        break;
      case 4:
        run.HotKeyCommand(StopHotKeyId);
        break;
      case 5:
        run.HotKeyReleased(StartHotKeyId);
        break;
      case 6:
        run.Toggle();
        break;
      case 7:
        // A system that takes what the close sends: whatever it refused before is let go now.
        platform.refuseNext = false;
        run.Close();
        Check(platform.NothingDown());
        break;
      case 8:
        platform.refuseNext = true;
        break;
      case 9:
        platform.answerLater = value % 2 != 0;
        while (platform.unanswered > 0 && value % 3 == 0) {
          --platform.unanswered;
          run.ClickAnswered(value % 5 != 0);
        }
        break;
      case 10:
        run.Options.pressTime = value % 4 == 0 ? 0 : value * 3;
        run.OptionsChanged();
        break;
      case 11:
        run.Options.interval = value % 3 == 0 ? 0 : value % 50 + 1;
        run.Options.doubleClick = value % 2 != 0;
        run.OptionsChanged();
        break;
      case 12:
        run.Options.key =
            value % 3 == 0 ? std::nullopt : std::optional<KeyCombo>(KeyCombo{value % 16u, 'E'});
        platform.heldModifiers = value % 5 == 0 ? kModCtrl : 0;
        run.OptionsChanged();
        break;
      case 13:
        run.Options.points.clear();
        if (value % 2) run.Options.points = {TPoint{value, value}, TPoint{1, 2}};
        run.Options.radius = value % 4 == 0 ? value % 9 : 0;
        run.OptionsChanged();
        break;
      case 14: {
        run.Sequence = ClickSequence{};
        if (value % 3 != 0) {
          std::string bad;
          run.Sequence.repeat = value % 4;
          for (const char* text : {"Clicks=2", "Button=Right;PressTime=7;Wait=3", "Key=Ctrl+E"}) {
            if (auto step = ParseStep(text, bad)) run.Sequence.steps.push_back(*step);
          }
        }
        run.OptionsChanged();
        break;
      }
      case 15:
        run.Options.stopAfter = value % 7;
        run.Options.stopAfterSeconds = value % 11 == 0 ? 1 : 0;
        run.Options.holdToClick = value % 2 != 0;
        rate = value % 37 == 0 ? "0" : std::to_string(10 + value % 91);
        run.OptionsChanged();
        break;
    }
  }
  // However the input ended, closing leaves nothing down where the system takes its releases.
  platform.refuseNext = false;
  run.Close();
  Check(platform.NothingDown());
  return 0;
}
