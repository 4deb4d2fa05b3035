#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/ClickOptions.h"
#include "core/Types.h"

namespace tapmint {

// What a click is made of. The click run decides the steps and the waits between them; a
// platform only sends the steps it is given, never waits and never adds one of its own.
enum class StepKind : std::uint8_t {
  MoveTo,    // the pointer to `point`; the platform notes where it stood, for MoveBack
  Press,     // `button` down, or the keyboard's `key` where there is one
  Release,   // `button` up, or `key`
  MoveBack,  // the pointer back where it stood before the latest MoveTo
  // A modifier of the key, `key` (kModCtrl, kModAlt, kModShift or kModWin), down or up: part of a
  // key's press, no click of its own.
  ModifierPress,
  ModifierRelease,
};

struct ClickStep {
  StepKind kind = StepKind::Press;
  MouseButton button = MouseButton::Left;
  TPoint point;           // MoveTo only
  std::uint32_t key = 0;  // Press and Release: a virtual key, 0 for the button; modifiers: the bit
  // A modifier's step, `key` being its bit.
  bool IsModifier() const {
    return kind == StepKind::ModifierPress || kind == StepKind::ModifierRelease;
  }
  // A button, key or modifier that goes down or up: every step but the pointer's moves.
  bool IsPressOrRelease() const {
    return kind == StepKind::Press || kind == StepKind::Release || IsModifier();
  }
  // A press of the button, the key or the modifier; the other presses and releases go up.
  bool GoesDown() const { return kind == StepKind::Press || kind == StepKind::ModifierPress; }
  // Whether the step is the keyboard's rather than the mouse's.
  bool OnKeyboard() const { return IsModifier() || (IsPressOrRelease() && key != 0); }
  friend bool operator==(const ClickStep&, const ClickStep&) = default;
};

// Steps that go to the system together, with no wait between them. The longest the run makes
// today: the four modifiers of a key down, the two presses and releases of a double click, the
// modifiers up. A fixed array, since a tick allocates nothing.
class ClickStretch {
 public:
  static constexpr std::size_t kMaxSteps = 16;

  // False, adding nothing, when the stretch is full: a plan that does not fit is refused where it
  // is made, never cut.
  bool Add(ClickStep step) {
    if (size_ == kMaxSteps) return false;
    steps_[size_++] = step;
    return true;
  }
  const ClickStep* begin() const { return steps_.data(); }
  const ClickStep* end() const { return steps_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ClickStep& operator[](std::size_t i) const { return steps_[i]; }
  // The clicks this stretch completes: one for each release.
  int Releases() const { return Count(StepKind::Release); }
  int Presses() const { return Count(StepKind::Press); }
  bool OnKeyboard() const {
    for (const ClickStep& step : *this) {
      if (step.OnKeyboard()) return true;
    }
    return false;
  }

  friend bool operator==(const ClickStretch& a, const ClickStretch& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (!(a.steps_[i] == b.steps_[i])) return false;
    }
    return true;
  }

 private:
  int Count(StepKind kind) const {
    int count = 0;
    for (const ClickStep& step : *this) count += step.kind == kind ? 1 : 0;
    return count;
  }
  std::array<ClickStep, kMaxSteps> steps_{};
  std::size_t size_ = 0;
};

// The stretches of one tick's clicks, each with the wait from it to the next: without a press
// time a single stretch; with one, [move, press] wait [release, press] wait [release, move back]
// for a double click. A key's modifiers go down before its first press and up after its last
// release, save those the user holds already.
struct ClickPlan {
  static constexpr std::size_t kMaxStretches = 8;
  std::array<ClickStretch, kMaxStretches> stretches{};
  std::array<std::uint32_t, kMaxStretches> waitAfterMs{};  // from stretch i to stretch i + 1
  std::size_t count = 0;

  // Ends the stretch in hand, after which the next one waits `waitMs`, and starts a new one;
  // false where the plan has no room left.
  bool Break(std::uint32_t waitMs) {
    if (count == kMaxStretches) return false;
    waitAfterMs[count - 1] = waitMs;
    ++count;
    return true;
  }
  ClickStretch& Last() { return stretches[count - 1]; }
  // The time from the first stretch to the last.
  std::uint64_t SpanMs() const {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) total += waitAfterMs[i];
    return total;
  }
};

// The plan of `request`'s clicks, each press held `pressTimeMs`; nothing where it does not fit in
// a plan, which the run then treats as a click the system refused.
std::optional<ClickPlan> PlanClicks(const ClickRequest& request, std::uint32_t pressTimeMs);

// What lets go of all that a plan broken off after `sent` stretches holds: the release of a
// button or key that is down, of the modifiers it pressed, and the move back of a pointer that was
// moved. Empty when nothing is held.
ClickStretch LettingGo(const ClickPlan& plan, std::size_t sent);

}  // namespace tapmint
