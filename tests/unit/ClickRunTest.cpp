#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/ClickRun.h"
#include "core/ClickTimer.h"
#include "core/Exceptions.h"
#include "desktop/test/FakeTimerBackend.h"
#include "desktop/test/StretchText.h"

namespace tapmint {
namespace {

// The click run wired to a fake timer, recording every operation in the order it was asked for.
class ClickRunTest : public ::testing::Test, public ClickOperations {
 protected:
  ClickRunTest() {
    timerBackend.onExpire = [this] { TickCatching(); };
  }

  void SetClickInterval(std::uint32_t milliseconds) override {
    log.push_back("interval " + std::to_string(milliseconds));
    timer.SetInterval(milliseconds);
  }
  bool ReadCursorPos(TPoint& point) override {
    log.push_back("cursor");
    point = cursor;
    return true;
  }
  std::uint32_t HeldModifiers() override { return heldModifiers; }
  void SetClickDeadline(SteadyTime deadline) override {
    log.push_back(
        "deadline " +
        std::to_string(
            std::chrono::ceil<std::chrono::milliseconds>(deadline.time_since_epoch()).count()));
    timer.SetDeadline(deadline);
  }
  SteadyTime Now() override { return SteadyTime(std::chrono::milliseconds(timerBackend.now)); }
  // Whole clicks read as the clicks they make at the pointer; a stretch that holds a press or
  // lets one go, step by step. Every press and release is kept with its time.
  ClickOutcome SendSteps(const ClickStretch& stretch) override {
    if (refuseStretches > 0) {
      --refuseStretches;
      log.push_back("refused " + testing::StepsText(stretch));
      return ClickOutcome::Refused;
    }
    const char* kind = refuseClicks ? "refused " : answerLater ? "pending " : "click ";
    if (const auto request = testing::WholeClicks(stretch)) {
      std::string extra;
      if (request->clicks != 1) extra = " x" + std::to_string(request->clicks);
      if (request->button != MouseButton::Left) extra += " " + ButtonText(request->button);
      log.push_back(kind + std::to_string(run.ClickPoint.X) + "," +
                    std::to_string(run.ClickPoint.Y) + extra);
    } else {
      log.push_back(std::string(refuseClicks  ? "refused "
                                : answerLater ? "pending "
                                              : "") +
                    testing::StepsText(stretch));
    }
    if (refuseClicks) return ClickOutcome::Refused;
    if (stretch.Presses() > 0) pressTimes.push_back(timerBackend.now);
    for (const ClickStep& step : stretch) {
      if (step.kind == StepKind::Press) presses.push_back(timerBackend.now);
      if (step.kind == StepKind::Release) releases.push_back(timerBackend.now);
      if (step.kind == StepKind::MoveTo) movesTo.push_back(step.point);
    }
    // What sending costs on a busy machine: the clock runs on while the tick works.
    timerBackend.now += stretchCost ? stretchCost(presses.size()) : 0;
    return answerLater ? ClickOutcome::Pending : ClickOutcome::Taken;
  }
  bool ClickTimerCounting() override { return timer.Counting(); }
  void HoldTickingResources(bool held) noexcept override {
    resolution.push_back(held);
    EXPECT_NE(held, tickingHeld) << "requests and returns must alternate";
    tickingHeld = held;
  }
  void SetTitle(const std::string& text) override {
    log.push_back("title " + text);
    title = text;
  }

  // Errors of a tick end the tick and are shown; the run goes on.
  void TickCatching() {
    try {
      run.Tick(rate);
    } catch (const Exception& e) {
      errors.push_back(e.Message);
    }
  }

  testing::FakeTimerBackend timerBackend;
  CountdownTimer timer{timerBackend};
  ClickRun run{*this};
  std::string rate = "10";
  TPoint cursor{120, -40};
  std::uint32_t heldModifiers = 0;
  std::vector<std::string> log;
  std::vector<std::uint64_t> pressTimes;  // when each stretch that presses went
  std::vector<std::uint64_t> presses;     // every press and release, with their times
  std::vector<std::uint64_t> releases;
  std::vector<TPoint> movesTo;  // the point of every MoveTo sent
  std::vector<std::string> errors;
  std::string title = "design";
  bool refuseClicks = false;
  int refuseStretches = 0;   // the next this many stretches are refused
  bool answerLater = false;  // every click pending until ClickAnswered
  // Milliseconds that the stretch costs, by the number of presses sent so far.
  std::function<std::uint64_t(std::size_t)> stretchCost;
  std::vector<bool> resolution;  // every hold (true) or return (false) of the ticking resources
  bool tickingHeld = false;
};

TEST_F(ClickRunTest, TickRunsItsStepsInOrder) {
  run.Clicking = true;
  run.Tick("50");
  const std::vector<std::string> expected = {"interval 0", "cursor", "click 120,-40", "interval 20",
                                             "title 1"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(run.ClickPoint, cursor);
}

TEST_F(ClickRunTest, StartFromIdleClicksAfter200msThenEveryPeriod) {
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(450);
  EXPECT_EQ(pressTimes, (std::vector<std::uint64_t>{200, 300, 400}));
  EXPECT_EQ(title, "3");
  EXPECT_TRUE(timerBackend.armed);
}

TEST_F(ClickRunTest, StopClicksOncePendingTickThenDisarms) {
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(250);  // one click at 200, next pending at 300
  run.HotKeyCommand(StopHotKeyId);
  timerBackend.Advance(1000);
  EXPECT_EQ(pressTimes, (std::vector<std::uint64_t>{200, 300}));
  EXPECT_FALSE(timerBackend.armed);
  EXPECT_EQ(timer.Interval(), 0u);
  EXPECT_EQ(title, "2");
}

TEST_F(ClickRunTest, StartAndStopWithin200msStillClickOnce) {
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(50);
  run.HotKeyCommand(StopHotKeyId);
  timerBackend.Advance(1000);
  EXPECT_EQ(pressTimes, (std::vector<std::uint64_t>{200}));
  EXPECT_EQ(title, "1");
}

TEST_F(ClickRunTest, StopWhenIdleAndUnknownIdsChangeNothing) {
  run.HotKeyCommand(StopHotKeyId);
  run.HotKeyCommand(StopHotKeyId);
  run.HotKeyCommand(0);
  run.HotKeyCommand(2003);
  run.HotKeyCommand(StartHotKeyId + 0x10000);
  timerBackend.Advance(1000);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(run.Clicking);
}

TEST_F(ClickRunTest, SecondStartWithin200msKeepsTheFirstCountdown) {
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(120);
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(100);
  EXPECT_EQ(pressTimes, (std::vector<std::uint64_t>{200}));
  EXPECT_EQ(timerBackend.armCalls, (std::vector<std::uint32_t>{200, 100}));
}

TEST_F(ClickRunTest, StartDuringRunRestartsAt200ThenPeriodResumes) {
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(250);  // click at 200, next due at 300
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(400);
  EXPECT_EQ(pressTimes, (std::vector<std::uint64_t>{200, 450, 550, 650}));
}

TEST_F(ClickRunTest, RunWhosePeriodIs200IsNotRestartedByStart) {
  rate = "5";
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(300);  // clicks at 200, next due at 400
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(150);
  EXPECT_EQ(pressTimes, (std::vector<std::uint64_t>{200, 400}));
}

TEST_F(ClickRunTest, RateChangeTakesEffectAtTheNextRearm) {
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(210);  // click at 200, 100 ms countdown pending
  rate = "100";
  timerBackend.Advance(115);
  EXPECT_EQ(pressTimes, (std::vector<std::uint64_t>{200, 300, 310, 320}));
}

TEST_F(ClickRunTest, SecondRunCountsOn) {
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(610);  // five clicks
  run.HotKeyCommand(StopHotKeyId);
  timerBackend.Advance(1000);  // and the pending one
  ASSERT_EQ(title, "6");
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(200);
  EXPECT_EQ(title, "7");
}

TEST_F(ClickRunTest, RateZeroClicksOnceThenHaltsWithDivisionError) {
  rate = "0";
  for (int attempt = 1; attempt <= 2; ++attempt) {
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(1000);
    EXPECT_EQ(pressTimes.size(), static_cast<std::size_t>(attempt));
    EXPECT_EQ(errors.size(), static_cast<std::size_t>(attempt));
    EXPECT_EQ(errors.back(), "Division by zero");
    EXPECT_EQ(run.ClickCount, 0);
    EXPECT_EQ(title, "design");
    EXPECT_TRUE(run.Clicking);  // halted: clicking, but nothing armed
    EXPECT_FALSE(timerBackend.armed);
  }
}

TEST_F(ClickRunTest, NegativeRatesReachTheTimerUnsigned) {
  rate = "-5";
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(200);
  EXPECT_EQ(timer.Interval(), 4294967096u);  // 2^32 - 200
  EXPECT_TRUE(timerBackend.armed);

  rate = "-2147483648";  // period 0: one click, then halted without an error
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(10000);
  EXPECT_EQ(pressTimes.size(), 2u);
  EXPECT_FALSE(timerBackend.armed);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClickRunTest, CountWrapsToMostNegative) {
  run.ClickCount = INT32_MAX;
  run.Tick(rate);
  EXPECT_EQ(run.ClickCount, INT32_MIN);
  EXPECT_EQ(title, "-2147483648");
}

TEST_F(ClickRunTest, RefusedTimerEndsTheCommandAndKeepsTheInterval) {
  timerBackend.refuseArming = true;
  try {
    run.HotKeyCommand(StartHotKeyId);
    ADD_FAILURE() << "no error";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.Message, "Not enough timers available");
  }
  EXPECT_TRUE(run.Clicking);
  EXPECT_EQ(timer.Interval(), 200u);
  // The same interval again arms nothing: the run stays halted until the value changes.
  timerBackend.refuseArming = false;
  run.HotKeyCommand(StartHotKeyId);
  EXPECT_EQ(timerBackend.armCalls, (std::vector<std::uint32_t>{200}));
  EXPECT_FALSE(timerBackend.armed);
}

TEST_F(ClickRunTest, RefusedClicksAreNotCountedAndTheRunGoesOn) {
  cursor = {-7, 9};
  run.ClickPoint = {3, 4};
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(200);  // one click taken
  refuseClicks = true;        // the secure desktop has the input
  timerBackend.Advance(300);
  EXPECT_EQ(run.ClickCount, 1);
  EXPECT_EQ(title, "1");
  EXPECT_TRUE(timerBackend.armed);  // re-armed all the same
  refuseClicks = false;             // the desktop is back
  timerBackend.Advance(100);
  EXPECT_EQ(title, "2");
  EXPECT_EQ(pressTimes, (std::vector<std::uint64_t>{200, 600}));
  const std::vector<std::string> refusedTick = {"interval 0", "cursor", "refused -7,9",
                                                "interval 100"};
  EXPECT_TRUE(std::search(log.begin(), log.end(), refusedTick.begin(), refusedTick.end()) !=
              log.end());
}

TEST_F(ClickRunTest, RefusedClickStillKeepsTheOrderAndTheRateErrors) {
  refuseClicks = true;
  // The stopping tick: refused, disarmed, nothing counted.
  run.Tick("10");
  EXPECT_EQ(log,
            (std::vector<std::string>{"interval 0", "cursor", "refused 120,-40", "interval 0"}));
  EXPECT_EQ(title, "design");
  // Rate 0 still raises its error after the refused click.
  run.Clicking = true;
  EXPECT_THROW(run.Tick("0"), EDivByZero);
  EXPECT_EQ(run.ClickCount, 0);
}

TEST_F(ClickRunTest, PendingClicksCountOnlyWhenTakenWhateverTheRunsStateByThen) {
  answerLater = true;
  run.Clicking = true;
  run.Tick("50");
  // The tick keeps its steps and its order; only the count waits for the system's answer.
  EXPECT_EQ(log,
            (std::vector<std::string>{"interval 0", "cursor", "pending 120,-40", "interval 20"}));
  EXPECT_EQ(run.ClickCount, 0);
  run.Tick("50");
  run.Tick("50");
  run.ClickAnswered(true);
  EXPECT_EQ(title, "1");
  run.ClickAnswered(false);  // lost on its way: neither counted nor shown
  EXPECT_EQ(title, "1");
  // An answer that comes after the run has stopped still counts the click it confirms.
  run.HotKeyCommand(StopHotKeyId);
  timerBackend.Advance(1000);
  run.ClickAnswered(true);
  EXPECT_EQ(run.ClickCount, 2);
  EXPECT_EQ(title, "2");
  EXPECT_EQ(std::count(log.begin(), log.end(), "title 2"), 1);
  // Rate 0 raises its error after a pending click all the same, and its answer still counts.
  run.Clicking = true;
  EXPECT_THROW(run.Tick("0"), EDivByZero);
  run.ClickAnswered(true);
  EXPECT_EQ(title, "3");
}

TEST_F(ClickRunTest, TickingResourcesOnlyWhileACountdownIsPending) {
  run.HotKeyCommand(StartHotKeyId);
  EXPECT_EQ(resolution, (std::vector<bool>{true}));
  timerBackend.Advance(450);  // three ticks re-arm without giving it back
  EXPECT_EQ(resolution, (std::vector<bool>{true}));
  run.HotKeyCommand(StopHotKeyId);  // a tick is still pending
  EXPECT_EQ(resolution, (std::vector<bool>{true}));
  timerBackend.Advance(100);  // the stopping tick leaves the timer disarmed
  EXPECT_EQ(resolution, (std::vector<bool>{true, false}));
  run.HotKeyCommand(StopHotKeyId);
  EXPECT_EQ(resolution, (std::vector<bool>{true, false}));
  run.HotKeyCommand(StartHotKeyId);
  run.Close();  // the window closes during a run
  run.Close();
  EXPECT_EQ(resolution, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ClickRunTest, TickingResourcesGoBackWhenTheRunEndsOnItsOwn) {
  struct Case {
    const char* name;
    std::string rate;
    bool refuseTickArming;
  };
  const Case cases[] = {{"rate 0 halts with its error", "0", false},
                        {"period 0 halts without an error", "-2147483648", false},
                        {"the tick's arming is refused", "10", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resolution.clear();
    tickingHeld = false;
    rate = c.rate;
    timerBackend.refuseArming = false;
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.refuseArming = c.refuseTickArming;
    timerBackend.Advance(200);
    EXPECT_TRUE(run.Clicking);
    EXPECT_FALSE(timerBackend.armed);
    EXPECT_EQ(resolution, (std::vector<bool>{true, false}));
    run.Reset();
    timer.SetInterval(0);
  }
}

TEST_F(ClickRunTest, RefusedStartArmingGivesTheTickingResourcesBack) {
  timerBackend.refuseArming = true;
  EXPECT_THROW(run.HotKeyCommand(StartHotKeyId), EOutOfResources);
  EXPECT_EQ(resolution, (std::vector<bool>{true, false}));
  // The same interval again arms nothing, so nothing is held either.
  timerBackend.refuseArming = false;
  run.HotKeyCommand(StartHotKeyId);
  EXPECT_EQ(resolution, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(tickingHeld);
}

TEST(ClickTimer, IntervalRules) {
  testing::FakeTimerBackend backend;
  int ticks = 0;
  backend.onExpire = [&] { ++ticks; };
  {
    CountdownTimer timer(backend);
    timer.SetInterval(100);
    backend.Advance(60);
    timer.SetInterval(100);  // same value: the countdown runs on
    backend.Advance(40);
    EXPECT_EQ(ticks, 1);
    timer.SetInterval(50);  // a new value restarts from now
    backend.Advance(49);
    EXPECT_EQ(ticks, 1);
    backend.Advance(1);
    EXPECT_EQ(ticks, 2);
    timer.SetInterval(0);
    backend.Advance(1000);
    EXPECT_EQ(ticks, 2);
    timer.SetInterval(30);
  }
  EXPECT_FALSE(backend.armed);  // destroying the timer disarms it
}

TEST(ClickTimer, CountingFollowsTheSystemsAnswer) {
  testing::FakeTimerBackend backend;
  CountdownTimer timer(backend);
  EXPECT_FALSE(timer.Counting());
  timer.SetInterval(100);
  EXPECT_TRUE(timer.Counting());
  timer.SetInterval(100);
  EXPECT_TRUE(timer.Counting());
  backend.refuseArming = true;
  EXPECT_THROW(timer.SetInterval(50), EOutOfResources);
  EXPECT_FALSE(timer.Counting());
  EXPECT_NO_THROW(timer.SetInterval(50));  // the same value arms nothing
  EXPECT_FALSE(timer.Counting());
  backend.refuseArming = false;
  timer.SetInterval(0);
  EXPECT_FALSE(timer.Counting());
}

}  // namespace
}  // namespace tapmint

namespace tapmint {
namespace {

TEST_F(ClickRunTest, StopAfterEndsTheRunWithItsNthClickSingleOrDouble) {
  struct Case {
    bool doubleClick;
    std::uint32_t stopAfter;
    std::vector<std::string> clicks;
    std::string title;
  };
  const std::vector<Case> cases = {
      {false, 3, {"click 120,-40", "click 120,-40", "click 120,-40"}, "3"},
      {true, 4, {"click 120,-40 x2", "click 120,-40 x2"}, "4"},
      // An odd limit ends on a single click, so the run makes exactly that many.
      {true, 5, {"click 120,-40 x2", "click 120,-40 x2", "click 120,-40"}, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopAfter);
    log.clear();
    run.Reset();
    run.Options.doubleClick = c.doubleClick;
    run.Options.stopAfter = c.stopAfter;
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(5000);
    std::vector<std::string> clicks;
    for (const auto& line : log) {
      if (line.rfind("click", 0) == 0) clicks.push_back(line);
    }
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(title, c.title);
    EXPECT_FALSE(run.Clicking);
    EXPECT_FALSE(timerBackend.armed);
    EXPECT_EQ(log.back(), "title " + c.title);
  }
}

TEST_F(ClickRunTest, StopAfterCountsEachRunAfreshAndTheStopKeyStillEndsItEarlier) {
  run.Options.stopAfter = 3;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(250);  // one click
  run.HotKeyCommand(StopHotKeyId);
  timerBackend.Advance(1000);  // the pending tick's click, then nothing
  EXPECT_EQ(title, "2");
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(5000);
  EXPECT_EQ(title, "5");  // a new run of three
  // Refused clicks did not happen: they do not bring the limit nearer.
  refuseClicks = true;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(650);
  refuseClicks = false;
  timerBackend.Advance(5000);
  EXPECT_EQ(title, "8");
  EXPECT_FALSE(timerBackend.armed);
}

TEST_F(ClickRunTest, VariedPeriodsStayWithinTheShareAndAPendingDoubleClickCountsTwo) {
  run.SeedSpread(3);
  run.Options.variation = 50;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(20000);
  run.HotKeyCommand(StopHotKeyId);
  timerBackend.Advance(1000);
  std::vector<std::uint64_t> gaps;
  for (std::size_t i = 1; i < pressTimes.size(); ++i)
    gaps.push_back(pressTimes[i] - pressTimes[i - 1]);
  ASSERT_GT(gaps.size(), 100u);
  // 100 ms either way by half: from 50 to 150, and spread over the range.
  const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
  EXPECT_GE(*shortest, 50u);
  EXPECT_LE(*longest, 150u);
  EXPECT_LT(*shortest, 60u);
  EXPECT_GT(*longest, 140u);

  answerLater = true;
  run.Options = ClickOptions();
  run.Options.doubleClick = true;
  const std::int32_t before = run.ClickCount;
  run.Clicking = true;
  run.Tick("10");
  run.Tick("10");
  run.ClickAnswered(false);
  run.ClickAnswered(true);
  EXPECT_EQ(run.ClickCount, before + 2);
}

// A run on a schedule of its own.

// The lines of a log that hold steps rather than whole clicks.
std::vector<std::string> StepsOf(const std::vector<std::string>& log) {
  std::vector<std::string> steps;
  for (const std::string& line : log) {
    if (line.find("press") != std::string::npos || line.find("release") != std::string::npos) {
      steps.push_back(line);
    }
  }
  return steps;
}

TEST_F(ClickRunTest, AnIntervalKeepsAFixedScheduleWhateverEachTickCosts) {
  run.Options.interval = 5;
  stretchCost = [](std::size_t) { return 3; };  // three fifths of every period
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(200 + 9999 * 5);
  ASSERT_EQ(presses.size(), 10000u);
  // The n-th click comes (n-1) intervals after the first: no drift after 10,000 clicks.
  for (std::size_t n = 0; n < presses.size(); ++n) ASSERT_EQ(presses[n], 200 + n * 5) << n;
  EXPECT_EQ(title, "10000");
}

TEST_F(ClickRunTest, ALateTickIsNotMadeUpByABurst) {
  run.Options.interval = 10;
  // The second click's tick is held up for 35 ms: the slots that pass meanwhile are dropped.
  stretchCost = [](std::size_t sent) { return sent == 2 ? 35 : 0; };
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(270);
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{200, 210, 250, 260, 270}));
}

TEST_F(ClickRunTest, TheStopKeyEndsAScheduledRunAtOnce) {
  run.Options.interval = 2000;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(2300);  // clicks at 200 and 2200
  run.HotKeyCommand(StopHotKeyId);
  timerBackend.Advance(10000);
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{200, 2200}));
  EXPECT_FALSE(timerBackend.armed);
  EXPECT_TRUE(resolution.empty() || !resolution.back());
}

TEST_F(ClickRunTest, StartDelayTimesTheFirstClick) {
  for (const std::uint32_t delay : {0u, 1u, 3000u, kMaxStartDelay}) {
    SCOPED_TRACE(delay);
    presses.clear();
    run.Options = ClickOptions();
    run.Options.startDelay = delay;
    run.Options.interval = 1000;
    const std::uint64_t pressed = timerBackend.now;
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(delay + 1500);
    run.HotKeyCommand(StopHotKeyId);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0], pressed + delay);
    EXPECT_EQ(presses[1], pressed + delay + 1000);
  }
}

TEST_F(ClickRunTest, EachPressIsHeldForThePressTimeAndNoPressOverlapsTheNext) {
  struct Case {
    std::uint32_t interval;
    bool doubleClick;
    std::vector<std::uint64_t> presses;
    std::vector<std::uint64_t> releases;
  };
  const Case cases[] = {
      // Held 30 ms of a 100 ms period.
      {100, false, {200, 300, 400}, {230, 330, 430}},
      // Each of a double click's two presses is held.
      {100, true, {200, 230, 300, 330, 400, 430}, {230, 260, 330, 360, 430, 460}},
      // Held as long as the interval or longer: the next press waits for the next slot after
      // the release.
      {30, false, {200, 260, 320, 380}, {230, 290, 350, 410}},
      {20, false, {200, 240, 280, 320, 360, 400}, {230, 270, 310, 350, 390, 430}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    presses.clear();
    releases.clear();
    run.Options = ClickOptions();
    run.Options.pressTime = 30;
    run.Options.interval = c.interval;
    run.Options.doubleClick = c.doubleClick;
    const std::uint64_t start = timerBackend.now;
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(c.releases.back());
    run.HotKeyCommand(StopHotKeyId);
    timerBackend.Advance(1000);
    for (auto& time : presses) time -= start;
    for (auto& time : releases) time -= start;
    EXPECT_EQ(presses, c.presses);
    EXPECT_EQ(releases, c.releases);
  }
}

// Every way a run ends in the middle of a held press lets the button go, there and then.
TEST_F(ClickRunTest, EveryEndOfARunDuringAHeldPressReleasesIt) {
  struct Case {
    const char* how;
    std::function<void(ClickRun&)> end;
    bool byTime = false;  // ends by itself at 3 s
  };
  const Case cases[] = {
      {"stop key", [](ClickRun& r) { r.HotKeyCommand(StopHotKeyId); }},
      {"toggle key", [](ClickRun& r) { r.HotKeyCommand(StartHotKeyId); }},
      {"held key let go", [](ClickRun& r) { r.HotKeyReleased(StartHotKeyId); }},
      {"window closed", [](ClickRun& r) { r.Close(); }},
      {"stop after a time", [](ClickRun&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    presses.clear();
    releases.clear();
    run.Options = ClickOptions();
    run.Options.pressTime = 1000;
    run.Options.interval = 2000;
    if (std::string(c.how) == "toggle key") run.Options.stopKey = run.Options.startKey;
    if (std::string(c.how) == "held key let go") run.Options.holdToClick = true;
    if (c.byTime) run.Options.stopAfterSeconds = 3;
    run.Options.points = {TPoint{5, 6}};
    const std::uint64_t start = timerBackend.now;
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(2500);
    // Pressed at 200 and 2200: the second press is held when the run ends.
    ASSERT_EQ(presses.size(), 2u);
    if (!c.byTime) c.end(run);
    const std::uint64_t ended = timerBackend.now;
    timerBackend.Advance(10000);
    EXPECT_EQ(presses.size(), 2u);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[1], c.byTime ? start + 3000 : ended);
    EXPECT_EQ(StepsOf(log).back(), "release Left, move back");
    EXPECT_FALSE(timerBackend.armed);
    EXPECT_EQ(title, std::to_string(run.ClickCount));
  }
}

// A run that ended by its limit while its last press is held, and a new run at the slider's
// rhythm started before that press's release was due: the press goes up at the start, not never.
TEST_F(ClickRunTest, AHeldPressOfARunThatEndedByItsLimitGoesUpWhenARunOfTheRateStarts) {
  run.Options.pressTime = 1000;
  run.Options.stopAfter = 1;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(500);  // pressed at 200, held until 1200; the run is over
  ASSERT_EQ(presses, (std::vector<std::uint64_t>{200}));
  ASSERT_FALSE(run.Clicking);
  run.Options = ClickOptions();
  run.HotKeyCommand(StartHotKeyId);
  EXPECT_EQ(releases, (std::vector<std::uint64_t>{500}));
  timerBackend.Advance(450);  // the new run's clicks, each released at once
  run.HotKeyCommand(StopHotKeyId);
  timerBackend.Advance(1000);
  EXPECT_EQ(presses.size(), releases.size());
  EXPECT_GE(presses.size(), 3u);
}

// The system refuses the stretch that would release a held double click's first press and make
// its second: the first press goes up at once, and the run goes on.
TEST_F(ClickRunTest, ARefusedStretchInTheMiddleOfAClickLetsGoOfWhatTheEarlierOnesPressed) {
  run.Options.pressTime = 100;
  run.Options.interval = 1000;
  run.Options.doubleClick = true;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(250);  // pressed at 200, held
  refuseStretches = 1;
  timerBackend.Advance(50);  // the release and the second press, at 300, refused
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{200}));
  EXPECT_EQ(releases, (std::vector<std::uint64_t>{300}));
  timerBackend.Advance(1000);  // the next click, at 1200, whole again
  run.HotKeyCommand(StopHotKeyId);
  EXPECT_EQ(presses.size(), releases.size());
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{200, 1200, 1300}));
}

// A release that the system refuses (a secure desktop during a held press) is owed: tried again
// until the system takes it, and nothing is pressed meanwhile, so that nothing stays down.
TEST_F(ClickRunTest, ARefusedReleaseIsTriedAgainUntilTakenAndNothingIsPressedMeanwhile) {
  run.Options.pressTime = 300;
  run.Options.interval = 1000;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(450);  // pressed at 200, its release due at 500
  refuseClicks = true;
  timerBackend.Advance(800);  // every try refused, the click due at 1200 too
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{200}));
  EXPECT_TRUE(releases.empty());
  EXPECT_GT(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line == "refused release Left"; }),
            10);
  refuseClicks = false;
  timerBackend.Advance(100);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_LE(releases[0], 1250u + 50u);
  // The run goes on; stopped, it leaves nothing down.
  timerBackend.Advance(2000);
  run.HotKeyCommand(StopHotKeyId);
  EXPECT_EQ(presses.size(), releases.size());
  EXPECT_GT(presses.size(), 2u);
  EXPECT_TRUE(std::is_sorted(presses.begin(), presses.end()));
}

TEST_F(ClickRunTest, ATimerRefusedDuringAHeldPressLetsItGoBeforeTheError) {
  run.Options.pressTime = 100;
  run.Options.interval = 1000;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.refuseArming = true;
  timerBackend.Advance(250);  // the press at 200 cannot arm its release's deadline
  EXPECT_EQ(errors, (std::vector<std::string>{"Not enough timers available"}));
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{200}));
  EXPECT_EQ(releases, (std::vector<std::uint64_t>{200}));
}

TEST_F(ClickRunTest, StopAfterATimeEndsTheRunAndWhicheverLimitComesFirst) {
  run.Options.interval = 100;
  run.Options.stopAfterSeconds = 1;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(5000);
  // Clicks from 200 ms on; the run ends 1 s after its start key, before the click due then.
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{200, 300, 400, 500, 600, 700, 800, 900}));
  EXPECT_FALSE(run.Clicking);
  EXPECT_FALSE(timerBackend.armed);
  // With a count that comes first, the count ends it.
  presses.clear();
  run.Options.stopAfter = 3;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(5000);
  EXPECT_EQ(presses.size(), 3u);
}

TEST_F(ClickRunTest, OneKeyTogglesAndAHeldKeyClicksUntilLetGo) {
  run.Options.stopKey = run.Options.startKey;
  run.Options.interval = 100;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(450);
  run.HotKeyCommand(StartHotKeyId);  // the same key again stops
  timerBackend.Advance(1000);
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{200, 300, 400}));
  run.HotKeyCommand(StartHotKeyId);  // and starts anew
  timerBackend.Advance(250);
  EXPECT_EQ(presses.size(), 4u);
  run.HotKeyCommand(StartHotKeyId);

  // Held to click, also at the slider's rhythm: the press starts, the release stops as the stop
  // key would, and a release of another key changes nothing.
  presses.clear();
  run.Options = ClickOptions();
  run.Options.holdToClick = true;
  const std::uint64_t start = timerBackend.now;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(230);
  run.HotKeyCommand(StartHotKeyId);  // the auto-repeat of a desktop that passes it on
  timerBackend.Advance(220);
  run.HotKeyReleased(StopHotKeyId);
  timerBackend.Advance(100);
  EXPECT_EQ(presses.size(), 4u);
  run.HotKeyReleased(StartHotKeyId);
  timerBackend.Advance(1000);
  // The tick already pending at the let-go still clicks, as after the stop key.
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{start + 200, start + 300, start + 400, start + 500,
                                                 start + 600}));
}

TEST_F(ClickRunTest, ARateOfZeroOnAScheduleClicksOnceThenErrs) {
  run.Options.pressTime = 20;
  rate = "0";
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(1000);
  EXPECT_EQ(presses, (std::vector<std::uint64_t>{200}));
  EXPECT_EQ(releases, (std::vector<std::uint64_t>{220}));
  EXPECT_EQ(errors, (std::vector<std::string>{"Division by zero"}));
  EXPECT_FALSE(timerBackend.armed);
  // Halted: a start clicks once more.
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(1000);
  EXPECT_EQ(presses.size(), 2u);
}

TEST_F(ClickRunTest, APressLostOnItsWayCountsNoClickWhenItsReleaseIsTaken) {
  answerLater = true;
  run.Options.pressTime = 10;
  run.Options.interval = 100;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(250);  // press at 200, release at 210
  run.ClickAnswered(false);   // the press was lost
  run.ClickAnswered(true);    // its release went
  EXPECT_EQ(run.ClickCount, 0);
  timerBackend.Advance(100);  // press at 300, release at 310
  run.ClickAnswered(true);
  run.ClickAnswered(true);
  EXPECT_EQ(run.ClickCount, 1);
  run.HotKeyCommand(StopHotKeyId);
}

}  // namespace
// The points in turn, a double click at one point, and every run from the first, at the slider's
// rhythm and on a schedule alike.
TEST_F(ClickRunTest, ThePointsAreClickedInTurnAndEachRunStartsAtTheFirst) {
  const TPoint a{10, 10}, b{20, 20}, c{30, 30};
  for (const std::uint32_t interval : {0u, 100u}) {
    SCOPED_TRACE(interval);
    movesTo.clear();
    log.clear();
    run.Options = ClickOptions();
    run.Options.points = {a, b, c};
    run.Options.interval = interval;
    run.Options.doubleClick = true;
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(450);  // ticks at 200, 300 and 400
    run.HotKeyCommand(StopHotKeyId);
    timerBackend.Advance(1000);
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(250);
    run.HotKeyCommand(StopHotKeyId);
    timerBackend.Advance(1000);
    // The pending tick at the slider's rhythm clicks once more after the stop.
    const std::vector<TPoint> expected =
        interval == 0 ? std::vector<TPoint>{a, b, c, a, a, b} : std::vector<TPoint>{a, b, c, a};
    EXPECT_EQ(movesTo, expected);
    // Both clicks of a double click at the tick's point, and the pointer back where it was.
    EXPECT_EQ(std::count(log.begin(), log.end(), "click 120,-40 x2"),
              static_cast<long>(expected.size()));
  }
}

TEST_F(ClickRunTest, AKeyGoesWithItsModifiersAndLeavesTheUsersOwnAlone) {
  struct Case {
    const char* key;
    std::uint32_t held;  // the user's modifiers
    bool doubleClick;
    std::uint32_t pressTime;
    std::vector<std::string> stretches;
  };
  const Case cases[] = {
      {"E", 0, false, 0, {"press E, release E"}},
      {"Shift+A", 0, false, 0, {"press Shift, press A, release A, release Shift"}},
      {"Shift+A", kModShift, false, 0, {"press A, release A"}},
      {"Ctrl+Alt+Space",
       kModAlt,
       true,
       0,
       {"press Ctrl, press Space, release Space, press Space, release Space, release Ctrl"}},
      {"Shift+Enter", 0, false, 50, {"press Shift, press Enter", "release Enter, release Shift"}},
      // The user's Shift with a key of none: held as it is, the key goes as Shift+E.
      {"E", kModShift, false, 0, {"press E, release E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    log.clear();
    run.Options = ClickOptions();
    run.Options.key = ParsePressedKey(c.key);
    run.Options.doubleClick = c.doubleClick;
    run.Options.pressTime = c.pressTime;
    run.Options.points = {TPoint{1, 1}};  // no place for a key: it goes to the focus
    heldModifiers = c.held;
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(260);  // one tick, with its press time
    run.HotKeyCommand(StopHotKeyId);
    timerBackend.Advance(1000);
    const auto steps = StepsOf(log);
    ASSERT_GE(steps.size(), c.stretches.size());
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + c.stretches.size()),
              c.stretches);
    EXPECT_EQ(title, std::to_string(run.ClickCount));
  }
  heldModifiers = 0;
}

TEST_F(ClickRunTest, TheFirstKeyWaitsUntilTheStartKeysModifiersAreUp) {
  run.Options.key = KeyCombo{0, 'E'};
  heldModifiers = kModCtrl;  // still down from Ctrl+F11
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(600);
  EXPECT_TRUE(presses.empty());
  EXPECT_EQ(title, "design");
  heldModifiers = 0;
  timerBackend.Advance(20);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_LE(presses[0], 620u);
  // Once up, a Ctrl that the user holds later is the user's: the keys go on.
  heldModifiers = kModCtrl;
  timerBackend.Advance(300);
  EXPECT_EQ(presses.size(), 4u);
  EXPECT_EQ(StepsOf(log).back(), "press E, release E");
  heldModifiers = 0;

  // A key that has Ctrl itself does not wait for it, and does not press it again.
  run.HotKeyCommand(StopHotKeyId);
  timerBackend.Advance(500);
  presses.clear();
  run.Options.key = KeyCombo{kModCtrl, 'E'};
  heldModifiers = kModCtrl;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(250);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(StepsOf(log).back(), "press E, release E");
  heldModifiers = 0;
}

TEST_F(ClickRunTest, EveryEndOfARunDuringAHeldKeyReleasesItAndItsModifiers) {
  run.Options.key = KeyCombo{kModCtrl | kModShift, 'A'};
  run.Options.pressTime = 5000;
  run.Options.interval = 10000;
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(1000);
  ASSERT_EQ(presses.size(), 1u);
  run.HotKeyCommand(StopHotKeyId);
  EXPECT_EQ(StepsOf(log).back(), "release A, release Shift, release Ctrl");
  timerBackend.Advance(10000);
  EXPECT_EQ(releases.size(), 1u);
  EXPECT_EQ(title, "1");  // a press let go early is still the key's press
}

TEST_F(ClickRunTest, MovingThePointerThatFarStopsTheRun) {
  for (const std::uint32_t interval : {0u, 100u}) {
    SCOPED_TRACE(interval);
    presses.clear();
    run.Options = ClickOptions();
    run.Options.interval = interval;
    run.Options.stopOnMove = 10;
    cursor = TPoint{100, 100};
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(350);
    ASSERT_EQ(presses.size(), 2u);
    cursor = TPoint{106, 107};  // 9.2 pixels from where the run began
    timerBackend.Advance(100);
    ASSERT_EQ(presses.size(), 3u);
    cursor = TPoint{100, 90};
    timerBackend.Advance(100);
    EXPECT_EQ(presses.size(), 3u);
    EXPECT_FALSE(run.Clicking);
    EXPECT_FALSE(timerBackend.armed);
    // A new run measures from where it finds the pointer.
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(350);
    EXPECT_EQ(presses.size(), 5u);
    run.HotKeyCommand(StopHotKeyId);
    timerBackend.Advance(1000);
  }
}

}  // namespace tapmint

namespace tapmint {
namespace {

SequenceStep Step(std::string_view text) {
  std::string bad;
  auto step = ParseStep(text, bad);
  EXPECT_TRUE(step) << text << ": " << bad;
  return step.value_or(SequenceStep{});
}

// Each step's clicks at the run's rate, its own wait after its last, the whole sequence as often
// as it is repeated, and then the end, as by the stop key.
TEST_F(ClickRunTest, ASequenceRunsItsStepsInOrderWithTheirWaitsAndRepeats) {
  run.Sequence.repeat = 2;
  run.Sequence.steps = {Step("Point=10,10;Clicks=3"),
                        Step("Point=20,20;Button=Right;Clicks=2;Wait=600"), Step("Key=E")};
  run.HotKeyCommand(StartHotKeyId);
  timerBackend.Advance(10000);
  // Rate 10: a period of 100 ms, the first click 200 ms after the start key.
  const std::vector<std::uint64_t> pass = {200, 300, 400, 500, 600, 1200};
  std::vector<std::uint64_t> expected = pass;
  for (const std::uint64_t at : pass) expected.push_back(at + 1100);
  EXPECT_EQ(pressTimes, expected);
  const TPoint a{10, 10}, b{20, 20};
  EXPECT_EQ(movesTo, (std::vector<TPoint>{a, a, a, b, b, a, a, a, b, b}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "click 120,-40 Right"), 4);
  EXPECT_EQ(std::count(log.begin(), log.end(), "press E, release E"), 2);
  EXPECT_FALSE(run.Clicking);
  EXPECT_FALSE(timerBackend.armed);
  EXPECT_EQ(title, "12");
}

// On a fixed schedule a step's first click is due exactly its wait after the previous click's
// due time, so that no pass adds to the next one's time.
TEST_F(ClickRunTest, ASequenceOnAFixedScheduleKeepsItsTimeOver10000Passes) {
  run.Options.interval = 1;
  run.Sequence.steps = {Step("Clicks=2"), Step("Button=Middle;Wait=3")};
  // A tick now and then costs a millisecond, as on a busy machine.
  stretchCost = [](std::size_t presses) { return presses % 97 == 0 ? 1 : 0; };
  run.HotKeyCommand(StartHotKeyId);
  constexpr std::uint64_t kPasses = 10000;
  timerBackend.Advance(200 + kPasses * 5 - 1);
  run.HotKeyCommand(StopHotKeyId);
  // Each pass takes 1 + 1 + 3 ms; the last pass begins at 200 + 9999 * 5.
  ASSERT_GE(pressTimes.size(), 3u);
  EXPECT_EQ(pressTimes[pressTimes.size() - 3], 200 + (kPasses - 1) * 5);
  EXPECT_EQ(pressTimes.back(), 200 + (kPasses - 1) * 5 + 2);
  // A late click's slot is dropped rather than made up: never two presses at one time.
  EXPECT_TRUE(std::adjacent_find(pressTimes.begin(), pressTimes.end()) == pressTimes.end());
}

// A sequence ends as every run does: whatever ends it during a step's held press lets it go.
TEST_F(ClickRunTest, EveryEndOfASequenceRunDuringAHeldPressReleasesIt) {
  struct Case {
    const char* how;
    std::function<void(ClickRun&)> end;
    bool byTime = false;  // ends by itself at 1 s
  };
  const Case cases[] = {
      {"stop key", [](ClickRun& r) { r.HotKeyCommand(StopHotKeyId); }},
      {"window closed", [](ClickRun& r) { r.Close(); }},
      {"stop after a time", [](ClickRun&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    presses.clear();
    releases.clear();
    run.Options = ClickOptions();
    if (c.byTime) run.Options.stopAfterSeconds = 1;
    run.Sequence.steps = {Step("Point=5,6"), Step("Point=7,8;PressTime=2000")};
    const std::uint64_t start = timerBackend.now;
    run.HotKeyCommand(StartHotKeyId);
    timerBackend.Advance(700);  // the first step at 200, the second's press at 300, still held
    ASSERT_EQ(presses.size(), 2u);
    ASSERT_EQ(releases.size(), 1u);
    if (!c.byTime) c.end(run);
    const std::uint64_t ended = timerBackend.now;
    timerBackend.Advance(10000);
    EXPECT_EQ(presses.size(), 2u);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[1], c.byTime ? start + 1000 : ended);
    EXPECT_EQ(StepsOf(log).back(), "release Left, move back");
    EXPECT_FALSE(timerBackend.armed);
  }
}

TEST(SequenceSteps, ReadAsTypedAndBadFieldsAreNamed) {
  struct Case {
    const char* text;
    const char* bad;  // empty: readable
  };
  const Case cases[] = {
      {"Point=700,400;Clicks=3", ""},
      {" point = 1,2 ; button=right ; wait=0 ", ""},
      {"Key=Ctrl+E;DoubleClick=1;PressTime=50;Radius=10", ""},
      {"Point=oops", "Point=oops"},
      {"Clicks=3;Clicks=0", "Clicks=0"},
      {"Clicks=1000001", "Clicks=1000001"},
      {"Wait=86400001", "Wait=86400001"},
      {"Colour=red", "Colour=red"},
      {"StopAfter=3", "StopAfter=3"},  // an option of the run's, not a step's
      {"Button=Left;Button=Right", "Button=Right"},
      {"Point", "Point"},
  };
  for (const Case& c : cases) {
    std::string bad;
    const auto step = ParseStep(c.text, bad);
    EXPECT_EQ(step.has_value(), *c.bad == '\0') << c.text;
    if (!step) {
      EXPECT_EQ(bad, c.bad) << c.text;
    }
  }
  const SequenceStep step = Step(" point = 1,2 ; clicks=4; button=right ; wait=0 ");
  EXPECT_EQ(StepText(step), "Point=1,2;Button=right;Clicks=4;Wait=0");
  EXPECT_EQ(Step(StepText(step)), step);
}

// A step's options are the run's with its own in their place: its button takes the place of
// the run's key and its key of the run's button, and it clicks where the pointer stands unless
// it names a point.
TEST(SequenceSteps, TakeTheRunsOptionsSaveTheirOwn) {
  ClickOptions runOptions;
  runOptions.key = KeyCombo{0, 'E'};
  runOptions.points = {TPoint{1, 1}, TPoint{2, 2}};
  runOptions.pressTime = 30;
  const ClickOptions right = StepOptions(runOptions, Step("Button=Right"));
  EXPECT_EQ(right.button, MouseButton::Right);
  EXPECT_FALSE(right.key);
  EXPECT_TRUE(right.points.empty());
  EXPECT_EQ(right.pressTime, 30u);
  const ClickOptions at = StepOptions(ClickOptions(), Step("Point=9,9;Key=Space;PressTime=0"));
  EXPECT_EQ(at.points, (std::vector<TPoint>{{9, 9}}));
  EXPECT_EQ(at.key, (KeyCombo{0, 0x20}));
  EXPECT_TRUE(StepPlacesPointer(Step("Radius=3")));
  EXPECT_FALSE(StepPlacesPointer(AtThePointer(Step("Point=9,9;Radius=3;Clicks=2"))));
  EXPECT_EQ(AtThePointer(Step("Point=9,9;Radius=3;Clicks=2")).clicks, 2u);
}

// Points within the radius, uniformly by area: as many in the inner disc of half the radius as a
// quarter of the area predicts, and as many on each side of the centre.
TEST(PointSpread, DrawsUniformlyOverTheDisc) {
  PointSpread spread(7);
  const TPoint center{100, -50};
  constexpr int kDraws = 100000;
  constexpr std::int64_t kRadius = 40;
  int inner = 0, right = 0, above = 0;
  for (int i = 0; i < kDraws; ++i) {
    const TPoint p = spread.Draw(center, kRadius);
    const std::int64_t dx = p.X - center.X, dy = p.Y - center.Y;
    ASSERT_LE(dx * dx + dy * dy, kRadius * kRadius);
    inner += dx * dx + dy * dy <= kRadius * kRadius / 4 ? 1 : 0;
    right += dx > 0 ? 1 : 0;
    above += dy < 0 ? 1 : 0;
  }
  EXPECT_NEAR(inner / double(kDraws), 0.25, 0.01);
  EXPECT_NEAR(right / double(kDraws), 0.49, 0.01);  // the centre's column counts on neither side
  EXPECT_NEAR(above / double(kDraws), 0.49, 0.01);
  EXPECT_EQ(spread.Draw(center, 0), center);
}

}  // namespace
}  // namespace tapmint
