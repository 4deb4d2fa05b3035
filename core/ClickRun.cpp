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
  // A start while a run is on goes on with that run and its limit.
  if (!Clicking) runClicks_ = 0;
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
  const std::uint32_t limit = Options.stopAfter;
  const ClickRequest request = RequestFor(Options, limit > runClicks_ ? limit - runClicks_ : 0);
  const ClickOutcome outcome = operations_.SendClicks(request, ClickPoint);
  if (outcome != ClickOutcome::Refused) {
    runClicks_ += static_cast<std::uint32_t>(request.clicks);
    // The run's last click: the timer is left disarmed, as after the stop key.
    if (limit != 0 && runClicks_ >= limit) Clicking = false;
  }
  if (Clicking) {
    const std::int32_t rate = StrToInt(rateText);
    if (rate == 0) throw EDivByZero();
    // A negative period reaches the timer as its unsigned 32-bit value, as the timer takes it.
    const std::int32_t period = spread_.Draw(RatePeriod(rate), Options.variation);
    operations_.SetClickInterval(static_cast<std::uint32_t>(period));
  } else {
    operations_.SetClickInterval(0);
  }
  // A refused click did not happen: the title must not claim it. The run goes on re-arming, so
  // clicking resumes by itself once the system takes input again. A pending one is counted when
  // the system's answer comes.
  if (outcome == ClickOutcome::Taken) CountClicks(request.clicks);
  if (outcome == ClickOutcome::Pending) pendingClicks_.push_back(request.clicks);
}

void ClickRun::ClickAnswered(bool taken) {
  int clicks = 1;
  if (!pendingClicks_.empty()) {
    clicks = pendingClicks_.front();
    pendingClicks_.pop_front();
  }
  if (taken) CountClicks(clicks);
}

void ClickRun::CountClicks(int clicks) {
  // One title for a double click: it shows both.
  for (int i = 0; i < clicks; ++i) {
    ClickCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClickCount) + 1u);
  }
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
