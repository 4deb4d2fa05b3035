#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ClickOptions.h"

namespace tapmint {

inline constexpr std::uint32_t kMaxRepeat = 1000000;
inline constexpr std::uint32_t kMaxStepClicks = 1000000;
inline constexpr std::uint32_t kMaxStepWait = 86400000;  // a day, in ms
inline constexpr std::uint32_t kLastStepNumber = 100;

// One step of a click sequence: a set of options applied while it lasts, the clicks it makes and
// the wait from its last click to the next step's first.
struct SequenceStep {
  // The options it sets for itself, each as its key and its text in the settings file; those it
  // does not set are the run's, save the point, which is the pointer's where the step names none.
  std::vector<std::pair<std::string, std::string>> fields;
  std::uint32_t clicks = 1;
  std::optional<std::uint32_t> waitMs;  // none: the run's period
  friend bool operator==(const SequenceStep&, const SequenceStep&) = default;
};

// Steps run in order, the whole sequence `repeat` times (0: until stopped).
struct ClickSequence {
  std::uint32_t repeat = 0;
  std::vector<SequenceStep> steps;
  friend bool operator==(const ClickSequence&, const ClickSequence&) = default;
};

// "Point=700,400;Clicks=3": `;`-separated `Name=Value` fields, each an option that a step may set
// (OptionEntry::inSteps) or `Clicks` or `Wait`, in any letter case. Nothing for a step with a
// field it cannot read, whose text goes into `bad`.
std::optional<SequenceStep> ParseStep(std::string_view text, std::string& bad);
std::string StepText(const SequenceStep& step);

// Whether the step names a point or a radius, which only a platform that places the pointer can
// carry out.
bool StepPlacesPointer(const SequenceStep& step);
// The step without its point and radius.
SequenceStep AtThePointer(SequenceStep step);

// The options in force during a step: the run's, with the step's own in their place.
ClickOptions StepOptions(const ClickOptions& run, const SequenceStep& step);

// Draws points uniformly over a disc, in whole pixels.
class PointSpread {
 public:
  PointSpread();  // seeded from the system's entropy
  explicit PointSpread(std::uint32_t seed) : engine_(seed) {}
  // A point at most `radius` pixels from `center`; `center` itself for a radius of 0.
  TPoint Draw(TPoint center, std::uint32_t radius);

 private:
  std::mt19937 engine_;
};

}  // namespace tapmint
