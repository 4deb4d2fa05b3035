#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "core/ClickOptions.h"
#include "core/Types.h"

namespace tapmint {

// What became of a click handed to the system. Some systems answer at once; others confirm each
// click later (a desktop service that replies to every call), and until then the click may still
// be lost. Only a click the system has taken is counted.
enum class ClickOutcome {
  Taken,    // the system has the whole press and release
  Refused,  // the system did not take it (for instance while the secure desktop has the input)
  Pending,  // the answer comes later, through ClickRun::ClickAnswered, once per such click
};

// What a click run asks of the platform and the window. Calls come on the GUI thread only.
class ClickOperations {
 public:
  virtual ~ClickOperations() = default;
  // Sets the click timer's interval under CountdownTimer's rules; may throw EOutOfResources.
  virtual void SetClickInterval(std::uint32_t milliseconds) = 0;
  // Reads the pointer's screen position into `point`. On failure `point` may hold anything; the
  // result is not looked at, since the button events act at the pointer anyway.
  virtual void ReadCursorPos(TPoint& point) = 0;
  // Sends the request's clicks (each a press and its release of its button) as one unit, at the
  // pointer or, where the request names one, at its point; `at` is the position just read and
  // moves nothing. Says whether the system took every click, refused them, or will answer later;
  // only taken clicks are counted.
  virtual ClickOutcome SendClicks(const ClickRequest& request, TPoint at) = 0;
  // Whether a countdown of the click timer is pending: armed, and not refused by the system.
  virtual bool ClickTimerCounting() = 0;
  // Takes what ticks many times a second need, such as the system's fine timer resolution (true),
  // or gives it back (false). Called only on a change, so that requests and returns stay paired.
  virtual void HoldTickingResources(bool held) noexcept = 0;
  // Replaces the main window's whole title.
  virtual void SetTitle(const std::string& title) = 0;
};

// The state of a click run and the three things that change it: the start command, the stop
// command and the timer tick.
class ClickRun {
 public:
  explicit ClickRun(ClickOperations& operations) : operations_(operations) {}

  // Back to idle with no clicks counted; the timer is not touched.
  void Reset();
  // Start for StartHotKeyId, stop for StopHotKeyId, nothing for any other identifier.
  void HotKeyCommand(std::uint32_t hotKeyId);
  // Sets Clicking and arms the timer at 200 ms; a pending 200 ms countdown runs on undisturbed.
  void Start();
  // Clears Clicking only: a tick already pending still clicks once.
  void Stop();
  // The tick's clicks as Options ask (one left click at the pointer without options), then
  // re-arms at the period of `rateText` while Clicking stands, counts and shows the count. A
  // click that the system refused is neither counted nor shown, and the run goes on; one whose
  // answer is pending is counted by ClickAnswered. The click that reaches Options.stopAfter in
  // this run is its last: Clicking is cleared, as by the stop key. A rate of 0 throws EDivByZero
  // after the click, leaving the timer disarmed and the count unchanged.
  void Tick(const std::string& rateText);
  // The system's later answer to a tick's clicks that Tick sent as pending, one answer per tick
  // in the order sent: taken clicks are counted and shown then, whatever the run's state has
  // become meanwhile; clicks not taken change nothing.
  void ClickAnswered(bool taken);
  // Makes the drawn periods repeatable, for tests.
  void SeedSpread(std::uint32_t seed) { spread_ = PeriodSpread(seed); }
  // The window closes: what the ticks held goes back, whatever the run's state.
  void ReleaseTickingResources() noexcept;

  TPoint ClickPoint;
  bool Clicking = false;
  std::int32_t ClickCount = 0;
  // The user's choices beyond the rate; read at every tick, so a change acts at the next one.
  ClickOptions Options;

 private:
  friend class TickingResourcesSync;
  void HoldTicking(bool held) noexcept;
  void CountClicks(int clicks);

  ClickOperations& operations_;
  bool tickingHeld_ = false;
  PeriodSpread spread_;
  std::uint32_t runClicks_ = 0;     // clicks sent and not refused since the run's start
  std::deque<int> pendingClicks_;  // the clicks of each tick whose answer has not come
};

}  // namespace tapmint
