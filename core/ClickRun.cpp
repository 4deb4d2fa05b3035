#include "core/ClickRun.h"

#include "core/Conversions.h"
#include "core/Exceptions.h"

namespace tapmint {

namespace {
constexpr std::uint32_t kFirstClickDelayMs = 200;
}

// The fine timer resolution makes the whole system wake more often and costs power, so it is
// held exactly while a countdown of the run is pending. Deciding at the end of each command,
// whether it ends normally or with an error, covers every way a run ends: the stopping tick that
// leaves the timer disarmed, a rate that halts the run, and an arming that the system refused.
// Deciding only at the end also keeps the tick's own disarm and re-arm from giving the
// resolution back and asking for it again at every click.
class TimerResolutionSync {
 public:
  explicit TimerResolutionSync(ClickRun& run) : run_(run) {}
  ~TimerResolutionSync() {
    bool counting = false;
    try {
      counting = run_.operations_.ClickTimerCounting();
    } catch (...) {
      // Nothing known to be pending: give the resolution back rather than keep it.
    }
    run_.HoldFineResolution(counting);
  }
  TimerResolutionSync(const TimerResolutionSync&) = delete;
  TimerResolutionSync& operator=(const TimerResolutionSync&) = delete;

 private:
  ClickRun& run_;
};

void ClickRun::Reset() {
  Clicking = false;
  ClickCount = 0;
}

void ClickRun::HotKeyCommand(std::uint32_t hotKeyId) {
  if (hotKeyId == StartHotKeyId) {
    Start();
  } else if (hotKeyId == StopHotKeyId) {
    Stop();
  }
}

void ClickRun::Start() {
  Clicking = true;
  // Asked for before arming, so that the first countdown already runs on the fine ticks.
  HoldFineResolution(true);
  TimerResolutionSync sync(*this);
  operations_.SetClickInterval(kFirstClickDelayMs);
}

void ClickRun::Stop() {
  Clicking = false;
}

void ClickRun::Tick(const std::string& rateText) {
  TimerResolutionSync sync(*this);
  operations_.SetClickInterval(0);
  operations_.ReadCursorPos(ClickPoint);
  const ClickOutcome outcome = operations_.SendLeftClick(ClickPoint);
  if (Clicking) {
    const std::int32_t rate = StrToInt(rateText);
    if (rate == 0) throw EDivByZero();
    // A negative period reaches the timer as its unsigned 32-bit value, as the timer takes it.
    operations_.SetClickInterval(static_cast<std::uint32_t>(RatePeriod(rate)));
  } else {
    operations_.SetClickInterval(0);
  }
  // A refused click did not happen: the title must not claim it. The run goes on re-arming, so
  // clicking resumes by itself once the system takes input again. A pending one is counted when
  // the system's answer comes.
  if (outcome == ClickOutcome::Taken) CountClick();
}

void ClickRun::ClickAnswered(bool taken) {
  if (taken) CountClick();
}

void ClickRun::CountClick() {
  ClickCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClickCount) + 1u);
  operations_.SetTitle(IntToStr(ClickCount));
}

void ClickRun::ReleaseTimerResolution() noexcept {
  HoldFineResolution(false);
}

void ClickRun::HoldFineResolution(bool fine) noexcept {
  if (fine == fineResolution_) return;
  fineResolution_ = fine;
  operations_.HoldFineTimerResolution(fine);
}

}  // namespace tapmint
