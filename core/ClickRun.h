#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/ClickOptions.h"
#include "core/ClickSteps.h"
#include "core/Sequence.h"
#include "core/Types.h"

namespace tapmint {

using SteadyTime = std::chrono::steady_clock::time_point;

// What became of steps handed to the system. Some systems answer at once; others confirm each
// stretch later (a desktop service that replies to every call), and until then it may still be
// lost. Only a click the system has taken is counted.
enum class ClickOutcome {
  Taken,    // the system has every step
  Refused,  // the system did not take them (for instance while the secure desktop has the input)
  Pending,  // the answer comes later, through ClickRun::ClickAnswered, once per such stretch
};

// What a click run asks of the platform and the window. Calls come on the GUI thread only.
class ClickOperations {
 public:
  virtual ~ClickOperations() = default;
  // Sets the click timer's interval under CountdownTimer's rules; may throw EOutOfResources.
  virtual void SetClickInterval(std::uint32_t milliseconds) = 0;
  // One tick at `deadline` (CountdownTimer::SetDeadline); may throw EOutOfResources.
  virtual void SetClickDeadline(SteadyTime deadline) = 0;
  // The clock of the deadlines.
  virtual SteadyTime Now() = 0;
  // Reads the pointer's screen position into `point`; false where the system did not tell it,
  // with `point` holding anything then.
  virtual bool ReadCursorPos(TPoint& point) = 0;
  // The modifiers (kMod*) that the keyboard holds down now.
  virtual std::uint32_t HeldModifiers() { return 0; }
  // Sends the stretch's steps, in order and at once. Refused leaves nothing of them in effect:
  // no button of theirs down, the pointer where it was. Pending answers once, later.
  virtual ClickOutcome SendSteps(const ClickStretch& stretch) = 0;
  // Whether a countdown of the click timer is pending: armed, and not refused by the system.
  virtual bool ClickTimerCounting() = 0;
  // Takes what ticks many times a second need, such as the system's fine timer resolution (true),
  // or gives it back (false). Called only on a change, so that requests and returns stay paired.
  virtual void HoldTickingResources(bool held) noexcept = 0;
  // Replaces the main window's whole title.
  virtual void SetTitle(const std::string& title) = 0;
};

// The state of a click run and the things that change it: the start and stop commands, the
// release of a held start key, the timer tick and the window's close.
//
// A run keeps time in one of two ways. Without a schedule of its own (KeepsSchedule) it keeps the
// slider's rhythm: the first click 200 ms after the start key, each later one a period after the
// previous tick's clicks, and a stop lets a tick already pending click once more. With one, every
// time is a deadline: the first click the start delay after the start key, the n-th the period
// (n-1) times after the first whatever each tick costs, a late tick made up by no burst, each
// press released the press time after it, and a stop, a release of the held key, the end of the
// time or the close lets go at once of whatever is held down.
class ClickRun {
 public:
  explicit ClickRun(ClickOperations& operations) : operations_(operations) {}

  // Back to idle with no clicks counted; the timer is not touched.
  void Reset();
  // Start for StartHotKeyId, stop for StopHotKeyId, nothing for any other identifier. Where one
  // key both starts and stops, its press starts a run when none is on and stops it otherwise.
  void HotKeyCommand(std::uint32_t hotKeyId);
  // The start key was let go: with HoldToClick, the run stops as by the stop key.
  void HotKeyReleased(std::uint32_t hotKeyId);
  // Starts a run when none is on, and stops it otherwise.
  void Toggle();
  // Sets Clicking and arms the timer for the first click. Without a schedule of its own a pending
  // 200 ms countdown runs on undisturbed; with one, a run that is on goes on as it is.
  void Start();
  // Without a schedule of its own clears Clicking only: a tick already pending still clicks once.
  // With one, the run ends at once: what is held down is let go and no click follows.
  void Stop();
  // The tick: the clicks as Options ask, at the slider's rate or on the run's schedule; counts
  // and shows the clicks the system took. A click that the system refused is neither counted
  // nor shown, and the run goes on; one whose answer is pending is counted by ClickAnswered. The
  // click that reaches Options.stopAfter in this run is its last, as by the stop key. A rate of
  // 0 throws EDivByZero after the click, leaving the timer disarmed.
  void Tick(const std::string& rateText);
  // The system's later answer to a stretch that was sent as pending, one answer per such stretch
  // in the order sent: taken clicks are counted and shown then, whatever the run's state has
  // become meanwhile; clicks not taken change nothing.
  void ClickAnswered(bool taken);
  // Makes the drawn periods and points repeatable, for tests.
  void SeedSpread(std::uint32_t seed) {
    spread_ = PeriodSpread(seed);
    pointSpread_ = PointSpread(seed);
  }
  // Options or Sequence were changed: a run that is on goes on with them from its next click.
  void OptionsChanged();
  // The window closes: what is held down is let go, and what the ticks held goes back,
  // whatever the run's state.
  void Close() noexcept;

  TPoint ClickPoint;
  bool Clicking = false;
  std::int32_t ClickCount = 0;
  // The user's choices beyond the rate; read at every tick, so a change acts at the next one.
  ClickOptions Options;
  // Where it has steps, a run goes through them in turn, each with its own options in place of
  // Options' and its own wait after its last click, on the run's own schedule; the whole
  // sequence `repeat` times, after which the run ends as by the stop key.
  ClickSequence Sequence;

 private:
  friend class TickingResourcesSync;
  void HoldTicking(bool held) noexcept;
  void CountClicks(int clicks);
  void TickByRate(const std::string& rateText);
  void TickOnSchedule(const std::string& rateText);
  // Sends the next stretch of the click in hand; `now` is when it goes.
  void SendNextStretch(SteadyTime now);
  // Sends what lets go of the click in hand, if anything is held, and drops the rest of it.
  void LetGo() noexcept;
  // Sends what lets go of something held; owes it where the system refuses it.
  void SendLetGo(const ClickStretch& held) noexcept;
  // Tries the owed release again; true once nothing is owed.
  bool PayOwed() noexcept;
  // No click is due: the timer stops, save for trying an owed release again.
  void Disarm();
  // Reads the pointer into ClickPoint; true where the user moved it too far and the run ended.
  bool PointerMovedAway();
  // The request for this tick's clicks, or nothing where a key is to be pressed while the start
  // key's modifiers are still down, which would make it another key.
  std::optional<ClickRequest> NextRequest(const ClickOptions& options);
  // The options of the next click: its step's, or the run's.
  const ClickOptions& ClickingOptions() const;
  // The wait after the next click where it ends its step and the step has a wait of its own.
  std::optional<std::uint32_t> StepWaitAfterClick() const;
  // Counts a click of the step in hand, going on to the next step after its last; true where
  // that ended the sequence's last pass.
  bool NextStep();
  void Send(const ClickStretch& stretch);
  bool InClick() const { return planSent_ < plan_.count; }
  // The period to the next click in ms: the interval or the rate's period, drawn within the
  // spread.
  // Nothing for a rate of 0, which has no period.
  std::optional<std::int64_t> NextPeriodMs(const std::string& rateText);
  void ArmForNext();

  ClickOperations& operations_;
  bool tickingHeld_ = false;
  PeriodSpread spread_;
  std::uint32_t runClicks_ = 0;  // clicks sent and not refused since the run's start
  // The clicks each stretch sent as pending completes, in order; a press whose answer said it was
  // not taken takes its click off the stretch that releases it.
  struct PendingStretch {
    int clicks = 0;
    int heldPresses = 0;  // presses it leaves down, for a later stretch to release
  };
  std::deque<PendingStretch> pendingStretches_;
  int lostPresses_ = 0;
  std::size_t turn_ = 0;                 // the run's ticks that clicked, for the point list
  std::optional<TPoint> pointerAnchor_;  // where the run found the pointer, for stopOnMove
  bool pointerSeen_ = false;             // ClickPoint holds this tick's pointer
  PointSpread pointSpread_;

  // The sequence's steps with their options in force, made when a run starts or the options
  // change, so that a tick makes none.
  struct RunStep {
    ClickOptions options;
    std::uint32_t clicks = 1;
    std::optional<std::uint32_t> waitMs;
  };
  std::vector<RunStep> steps_;
  std::size_t stepIndex_ = 0;
  std::uint32_t stepClicks_ = 0;   // the clicks of the step in hand made so far
  std::uint32_t passes_ = 0;       // whole passes through the sequence in this run
  bool startModifiersUp_ = false;  // the start key's modifiers were seen up in this run

  // A run on a schedule of its own.
  bool scheduled_ = false;
  SteadyTime nextClick_;                     // when the next click goes
  SteadyTime dueClick_;                      // when it was due, before any slot was dropped
  std::optional<SteadyTime> runEnd_;         // when the run ends by itself
  ClickPlan plan_;                           // the click in hand
  std::optional<ClickStretch> owedRelease_;  // a let-go that the system refused
  std::size_t planSent_ = 0;                 // its stretches sent so far
  SteadyTime nextStretch_;                   // when its next stretch is due
  bool halted_ = false;                      // no next click: the rate gave no period
  bool rateWasZero_ = false;                 // its error is shown once the click in hand is over
  ClickOutcome lastOutcome_ = ClickOutcome::Taken;  // of the latest stretch sent
};

}  // namespace tapmint
