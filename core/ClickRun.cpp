#include "core/ClickRun.h"

#include "core/Conversions.h"
#include "core/Exceptions.h"

namespace tapmint {

namespace {
constexpr std::uint32_t kFirstClickDelayMs = 200;
}

// What ticks many times a second need (the fine timer resolution, which makes the whole system
// wake more often and costs power; a window title that changes unheard) is held exactly while a
// countdown of the run is pending. Deciding at the end of each command,
// whether it ends normally or with an error, covers every way a run ends: the stopping tick that
// leaves the timer disarmed, a rate that halts the run, and an arming that the system refused.
// Deciding only at the end also keeps the tick's own disarm and re-arm from giving it back and
// asking for it again at every click.
class TickingResourcesSync {
 public:
  explicit TickingResourcesSync(ClickRun& run) : run_(run) {}
  ~TickingResourcesSync() {
    bool counting = false;
    try {
      counting = run_.operations_.ClickTimerCounting();
    } catch (...) {
      // Nothing known to be pending: give it all back rather than keep it.
    }
    run_.HoldTicking(counting);
  }
  TickingResourcesSync(const TickingResourcesSync&) = delete;
  TickingResourcesSync& operator=(const TickingResourcesSync&) = delete;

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
  HoldTicking(true);
  TickingResourcesSync sync(*this);
  operations_.SetClickInterval(kFirstClickDelayMs);
}

void ClickRun::Stop() {
  Clicking = false;
}

void ClickRun::Tick(const std::string& rateText) {
  TickingResourcesSync sync(*this);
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

void ClickRun::ReleaseTickingResources() noexcept {
  HoldTicking(false);
}

void ClickRun::HoldTicking(bool held) noexcept {
  if (held == tickingHeld_) return;
  tickingHeld_ = held;
  operations_.HoldTickingResources(held);
}

}  // namespace tapmint
