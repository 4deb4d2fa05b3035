#include "core/ClickRun.h"

#include <algorithm>

#include "core/Conversions.h"
#include "core/Exceptions.h"
#include "core/OptionTable.h"

namespace tapmint {

namespace {
constexpr std::uint32_t kFirstClickDelayMs = 200;
// How often a release that the system refused is tried again.
constexpr std::uint32_t kOwedRetryMs = 50;
}  // namespace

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
    // A key held to click starts the run and its release stops it: a press that comes while the
    // run is on is the keyboard's auto-repeat, where a desktop passes that on.
    if (Options.holdToClick) {
      if (!Clicking || !operations_.ClickTimerCounting()) Start();
    } else if (Toggles(Options)) {
      Toggle();
    } else {
      Start();
    }
  } else if (hotKeyId == StopHotKeyId) {
    Stop();
  }
}

void ClickRun::Toggle() {
  if (Clicking) {
    Stop();
  } else {
    Start();
  }
}

void ClickRun::HotKeyReleased(std::uint32_t hotKeyId) {
  if (hotKeyId == StartHotKeyId && Options.holdToClick) Stop();
}

void ClickRun::Start() {
  // A run on its own schedule that is on goes on as it is; one halted by its rate starts anew.
  if (Clicking && scheduled_ && (InClick() || operations_.ClickTimerCounting())) return;
  // A start while a run is on goes on with that run and its limit.
  if (!Clicking) {
    runClicks_ = 0;
    turn_ = 0;
    pointerAnchor_.reset();
    startModifiersUp_ = false;
    OptionsChanged();
    stepIndex_ = 0;
    stepClicks_ = 0;
    passes_ = 0;
    // A sequence keeps its waits on the run's own schedule.
    scheduled_ = KeepsSchedule(Options) || !steps_.empty();
  }
  Clicking = true;
  // Asked for before arming, so that the first countdown already runs on the fine ticks.
  HoldTicking(true);
  TickingResourcesSync sync(*this);
  // The last click of a run that ended by its limit may still be held: it goes first, also where
  // the new run keeps the slider's rhythm, whose ticks release nothing.
  LetGo();
  if (!scheduled_) {
    operations_.SetClickInterval(kFirstClickDelayMs);
    return;
  }
  const SteadyTime now = operations_.Now();
  nextClick_ = now + std::chrono::milliseconds(Options.startDelay);
  dueClick_ = nextClick_;
  runEnd_.reset();
  rateWasZero_ = false;
  if (Options.stopAfterSeconds != 0) runEnd_ = now + std::chrono::seconds(Options.stopAfterSeconds);
  halted_ = false;
  ArmForNext();
}

void ClickRun::Stop() {
  Clicking = false;
  if (!scheduled_) return;
  TickingResourcesSync sync(*this);
  rateWasZero_ = false;
  LetGo();
  Disarm();
}

void ClickRun::Tick(const std::string& rateText) {
  if (scheduled_) {
    TickOnSchedule(rateText);
  } else {
    TickByRate(rateText);
  }
}

void ClickRun::TickByRate(const std::string& rateText) {
  TickingResourcesSync sync(*this);
  operations_.SetClickInterval(0);
  // Nothing is pressed while a release is owed: it is tried again until the system takes it.
  if (!PayOwed()) {
    operations_.SetClickInterval(kOwedRetryMs);
    return;
  }
  if (PointerMovedAway()) return;
  const std::uint32_t limit = Options.stopAfter;
  const std::optional<ClickRequest> next = NextRequest(Options);
  if (!next) {
    // The start key's modifiers are still down: this tick waits, and the next one tries again.
    if (Clicking) operations_.SetClickInterval(kShortestPeriod);
    return;
  }
  const ClickRequest& request = *next;
  const std::optional<ClickPlan> plan = PlanClicks(request, 0);
  const ClickOutcome outcome =
      plan ? operations_.SendSteps(plan->stretches[0]) : ClickOutcome::Refused;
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
  if (outcome == ClickOutcome::Pending) pendingStretches_.push_back({request.clicks, 0});
}

void ClickRun::TickOnSchedule(const std::string& rateText) {
  TickingResourcesSync sync(*this);
  const SteadyTime now = operations_.Now();
  if (Clicking && runEnd_ && now >= *runEnd_) {
    // The run's time is up, also in the middle of a held press.
    Clicking = false;
    LetGo();
    Disarm();
    return;
  }
  // Nothing is pressed while a release is owed: it is tried again until the system takes it,
  // and a click that falls due meanwhile waits for it.
  if (!PayOwed()) {
    SteadyTime retry = now + std::chrono::milliseconds(kOwedRetryMs);
    if (Clicking && runEnd_) retry = std::min(retry, *runEnd_);
    operations_.SetClickDeadline(retry);
    return;
  }
  if (InClick()) {
    if (now >= nextStretch_) SendNextStretch(now);
  } else if (Clicking && !halted_ && now >= nextClick_) {
    if (PointerMovedAway()) return;
    const std::uint32_t limit = Options.stopAfter;
    const ClickOptions& options = ClickingOptions();
    const std::optional<ClickRequest> next = NextRequest(options);
    if (!next) {
      // The start key's modifiers are still down: this slot passes without a press.
      nextClick_ = now + std::chrono::milliseconds(kShortestPeriod);
      dueClick_ = nextClick_;
      ArmForNext();
      return;
    }
    const ClickRequest& request = *next;
    const std::optional<ClickPlan> planned = PlanClicks(request, options.pressTime);
    plan_ = planned.value_or(ClickPlan{});
    planSent_ = 0;
    if (planned) {
      SendNextStretch(now);
    } else {
      lastOutcome_ = ClickOutcome::Refused;  // a click that cannot be planned is not made
    }
    // The slot after this click's: the n-th click comes (n-1) periods after the first, whatever
    // each tick costs. Slots that pass before this click is over are dropped rather than made up
    // in a burst, and no press comes before the last one's release.
    // The click that ends a step of a sequence is followed by the step's wait, from its own due
    // time, in place of the period.
    const bool taken = lastOutcome_ != ClickOutcome::Refused;
    const std::optional<std::uint32_t> wait = taken ? StepWaitAfterClick() : std::nullopt;
    const auto period = NextPeriodMs(rateText);
    rateWasZero_ = !period;
    halted_ = !period || *period <= 0;
    if (!halted_) {
      // From the time the click was due, not the slot it took, so that a slot dropped here
      // moves no later click.
      const auto step = std::chrono::milliseconds(wait ? *wait : *period);
      const SteadyTime clickEnd =
          operations_.Now() + std::chrono::milliseconds(static_cast<std::int64_t>(plan_.SpanMs()));
      dueClick_ += step;
      nextClick_ = dueClick_;
      if (nextClick_ <= clickEnd) {
        nextClick_ =
            step.count() > 0 ? nextClick_ + ((clickEnd - nextClick_) / step + 1) * step : clickEnd;
      }
    }
    if (taken) {
      runClicks_ += static_cast<std::uint32_t>(request.clicks);
      if (limit != 0 && runClicks_ >= limit) Clicking = false;
      if (!steps_.empty() && NextStep()) Clicking = false;  // the last pass is over
    }
  }
  try {
    ArmForNext();
  } catch (...) {
    // No tick will come to release a press held now: it goes at once, before the error's box.
    LetGo();
    throw;
  }
  // As at the slider's rhythm, a rate of 0 shows its error once its click has gone.
  if (rateWasZero_ && !InClick()) {
    rateWasZero_ = false;
    throw EDivByZero();
  }
}

bool ClickRun::PointerMovedAway() {
  const bool seen = operations_.ReadCursorPos(ClickPoint);
  pointerSeen_ = seen;
  if (!Clicking || Options.stopOnMove == 0 || !seen) return false;
  // Where the run leaves the pointer between its clicks: where the user had it at the start, as a
  // click at a point moves it back.
  if (!pointerAnchor_) pointerAnchor_ = ClickPoint;
  if (!MovedAway(*pointerAnchor_, ClickPoint, Options.stopOnMove)) return false;
  Clicking = false;
  LetGo();
  Disarm();
  return true;
}

std::optional<ClickRequest> ClickRun::NextRequest(const ClickOptions& options) {
  const std::uint32_t limit = Options.stopAfter;
  ClickRequest request = RequestFor(options, limit > runClicks_ ? limit - runClicks_ : 0, turn_);
  if (options.radius != 0 && !request.key) {
    // Around the point, or around the pointer where it is known.
    if (!request.point && pointerSeen_) request.point = ClickPoint;
    if (request.point) request.point = pointSpread_.Draw(*request.point, options.radius);
  }
  if (request.key) {
    request.heldModifiers = operations_.HeldModifiers();
    // The start key's own modifiers, still held from its press, would make the key another one
    // (Ctrl+E for E): the first press waits until they are up. Later, a modifier that the user
    // holds is the user's choice, and goes with the key.
    const std::uint32_t foreign = Options.startKey.modifiers & ~request.key->modifiers;
    if (!startModifiersUp_ && (request.heldModifiers & foreign)) return std::nullopt;
    startModifiersUp_ = true;
  }
  ++turn_;
  return request;
}

void ClickRun::OptionsChanged() {
  steps_.clear();
  for (const SequenceStep& step : Sequence.steps) {
    steps_.push_back({StepOptions(Options, step), step.clicks, step.waitMs});
  }
  if (stepIndex_ >= steps_.size()) {
    stepIndex_ = 0;
    stepClicks_ = 0;
  }
}

const ClickOptions& ClickRun::ClickingOptions() const {
  return steps_.empty() ? Options : steps_[stepIndex_].options;
}

std::optional<std::uint32_t> ClickRun::StepWaitAfterClick() const {
  if (steps_.empty()) return std::nullopt;
  const RunStep& step = steps_[stepIndex_];
  return stepClicks_ + 1 >= step.clicks ? step.waitMs : std::nullopt;
}

bool ClickRun::NextStep() {
  if (++stepClicks_ < steps_[stepIndex_].clicks) return false;
  stepClicks_ = 0;
  if (++stepIndex_ < steps_.size()) return false;
  stepIndex_ = 0;
  ++passes_;
  return Sequence.repeat != 0 && passes_ >= Sequence.repeat;
}

void ClickRun::SendNextStretch(SteadyTime now) {
  const ClickStretch& stretch = plan_.stretches[planSent_++];
  Send(stretch);
  if (lastOutcome_ == ClickOutcome::Refused) {
    // Nothing of it happened, so the rest of the click is dropped; but what the stretches before
    // it pressed is still down (the first press of a held double click, a key's modifiers) and
    // goes up now.
    const ClickStretch held = LettingGo(plan_, planSent_ - 1);
    planSent_ = plan_.count;
    if (!held.empty()) {
      SendLetGo(held);
      lastOutcome_ = ClickOutcome::Refused;  // the click itself still did not happen
    }
  } else if (InClick()) {
    nextStretch_ = now + std::chrono::milliseconds(plan_.waitAfterMs[planSent_ - 1]);
  }
}

void ClickRun::Send(const ClickStretch& stretch) {
  lastOutcome_ = operations_.SendSteps(stretch);
  const int releases = stretch.Releases();
  if (lastOutcome_ == ClickOutcome::Taken && releases > 0) CountClicks(releases);
  if (lastOutcome_ == ClickOutcome::Pending) {
    pendingStretches_.push_back({releases, std::max(0, stretch.Presses() - releases)});
  }
}

void ClickRun::LetGo() noexcept {
  if (!InClick()) return;
  const ClickStretch held = LettingGo(plan_, planSent_);
  planSent_ = plan_.count;
  if (!held.empty()) SendLetGo(held);
}

void ClickRun::SendLetGo(const ClickStretch& held) noexcept {
  try {
    Send(held);
  } catch (...) {
    // The title could not be written; what matters, the release, has gone.
  }
  // A release the system refused (a secure desktop, a keymap without the key, a desktop service
  // that went away) is owed: kept, and tried again at every tick and at the end.
  if (lastOutcome_ == ClickOutcome::Refused) owedRelease_ = held;
}

bool ClickRun::PayOwed() noexcept {
  if (!owedRelease_) return true;
  const ClickStretch owed = *owedRelease_;
  owedRelease_.reset();
  SendLetGo(owed);
  return !owedRelease_;
}

void ClickRun::Disarm() {
  operations_.SetClickInterval(owedRelease_ ? kOwedRetryMs : 0);
}

std::optional<std::int64_t> ClickRun::NextPeriodMs(const std::string& rateText) {
  if (Options.interval != 0) {
    return spread_.Draw(static_cast<std::int32_t>(Options.interval), Options.variation);
  }
  const std::int32_t rate = StrToInt(rateText);
  if (rate == 0) return std::nullopt;
  // A negative period is read as the timer reads it: as its unsigned 32-bit value.
  return static_cast<std::uint32_t>(spread_.Draw(RatePeriod(rate), Options.variation));
}

void ClickRun::ArmForNext() {
  std::optional<SteadyTime> next;
  if (InClick()) {
    next = nextStretch_;
  } else if (Clicking && !halted_) {
    next = nextClick_;
  }
  if (next && Clicking && runEnd_) next = std::min(*next, *runEnd_);
  if (next && owedRelease_) {
    next = std::min(*next, operations_.Now() + std::chrono::milliseconds(kOwedRetryMs));
  }
  if (next) {
    operations_.SetClickDeadline(*next);
  } else {
    Disarm();
  }
}

void ClickRun::ClickAnswered(bool taken) {
  PendingStretch stretch{1, 0};
  if (!pendingStretches_.empty()) {
    stretch = pendingStretches_.front();
    pendingStretches_.pop_front();
  }
  if (!taken) {
    lostPresses_ += stretch.heldPresses;
    return;
  }
  // A release whose press was lost completes no click.
  const int lost = std::min(stretch.clicks, lostPresses_);
  lostPresses_ -= lost;
  if (stretch.clicks - lost > 0) CountClicks(stretch.clicks - lost);
}

void ClickRun::CountClicks(int clicks) {
  // One title for a double click: it shows both.
  for (int i = 0; i < clicks; ++i) {
    ClickCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClickCount) + 1u);
  }
  operations_.SetTitle(IntToStr(ClickCount));
}

void ClickRun::Close() noexcept {
  LetGo();
  PayOwed();  // the last try: nothing comes after the close
  if (scheduled_) Clicking = false;
  HoldTicking(false);
}

void ClickRun::HoldTicking(bool held) noexcept {
  if (held == tickingHeld_) return;
  tickingHeld_ = held;
  operations_.HoldTickingResources(held);
}

}  // namespace tapmint
