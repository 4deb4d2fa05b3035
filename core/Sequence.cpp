#include "core/Sequence.h"

#include "core/OptionTable.h"
#include "core/TextParts.h"

namespace tapmint {

namespace {

constexpr std::string_view kClicksField = "Clicks";
constexpr std::string_view kWaitField = "Wait";

const OptionEntry* StepOption(std::string_view name) {
  for (const OptionEntry& entry : OptionEntries()) {
    if (entry.inSteps && SameLetters(name, entry.key)) return &entry;
  }
  return nullptr;
}

// Applies an option's text to `options` as the menu would choose it, so that a step's button
// takes the place of a key of the run's, and its key of the run's button.
void Apply(const OptionEntry& entry, std::string_view text, ClickOptions& options) {
  ClickOptions read;
  if (!entry.read(text, read)) return;
  switch (entry.menu) {
    case OptionMenu::HotKey:
    case OptionMenu::PressedKey:
      entry.setKey(options, entry.getKey(read));
      break;
    case OptionMenu::Points:
      entry.setPoints(options, entry.getPoints(read));
      break;
    default:
      if (const auto value = entry.get(read)) entry.set(options, *value);
      break;
  }
}

}  // namespace

std::optional<SequenceStep> ParseStep(std::string_view text, std::string& bad) {
  SequenceStep step;
  bool clicksGiven = false;
  for (;;) {
    const std::size_t semicolon = text.find(';');
    const std::string_view field = Blankless(text.substr(0, semicolon));
    if (!field.empty()) {
      const std::size_t equals = field.find('=');
      const std::string_view name = Blankless(field.substr(0, equals));
      const std::string_view value = equals == std::string_view::npos
                                         ? std::string_view()
                                         : Blankless(field.substr(equals + 1));
      bool read = equals != std::string_view::npos;
      if (read && SameLetters(name, kClicksField)) {
        const auto clicks = ParseWhole(value, kMaxStepClicks);
        read = clicks && *clicks > 0 && !clicksGiven;
        if (read) step.clicks = *clicks;
        clicksGiven = true;
      } else if (read && SameLetters(name, kWaitField)) {
        const auto wait = ParseWhole(value, kMaxStepWait);
        read = wait && !step.waitMs;
        if (read) step.waitMs = *wait;
      } else if (read) {
        const OptionEntry* entry = StepOption(name);
        ClickOptions check;
        read = entry && entry->read(value, check);
        for (const auto& [key, given] : step.fields) read = read && key != entry->key;
        if (read) step.fields.emplace_back(std::string(entry->key), std::string(value));
      }
      if (!read) {
        bad = std::string(field);
        return std::nullopt;
      }
    }
    if (semicolon == std::string_view::npos) return step;
    text.remove_prefix(semicolon + 1);
  }
}

std::string StepText(const SequenceStep& step) {
  std::string text;
  for (const auto& [key, value] : step.fields) {
    if (!text.empty()) text += ';';
    text.append(key).append("=").append(value);
  }
  // A step of nothing but defaults still says so: an empty text would be no step.
  if (step.clicks != 1 || (text.empty() && !step.waitMs)) {
    if (!text.empty()) text += ';';
    text.append(kClicksField).append("=").append(std::to_string(step.clicks));
  }
  if (step.waitMs) {
    if (!text.empty()) text += ';';
    text.append(kWaitField).append("=").append(std::to_string(*step.waitMs));
  }
  return text;
}

bool StepPlacesPointer(const SequenceStep& step) {
  for (const auto& [key, value] : step.fields) {
    const OptionEntry* entry = FindOption(key);
    if (entry && entry->needs == OptionNeeds::ClickAtPoint) return true;
  }
  return false;
}

SequenceStep AtThePointer(SequenceStep step) {
  std::erase_if(step.fields, [](const auto& field) {
    const OptionEntry* entry = FindOption(field.first);
    return entry && entry->needs == OptionNeeds::ClickAtPoint;
  });
  return step;
}

ClickOptions StepOptions(const ClickOptions& run, const SequenceStep& step) {
  ClickOptions options = run;
  options.points.clear();
  for (const auto& [key, value] : step.fields) {
    if (const OptionEntry* entry = FindOption(key)) Apply(*entry, value, options);
  }
  return options;
}

PointSpread::PointSpread() : engine_(std::random_device{}()) {}

TPoint PointSpread::Draw(TPoint center, std::uint32_t radius) {
  if (radius == 0) return center;
  // Whole pixels drawn over the square and kept inside the disc: uniform over the disc's pixels,
  // which is uniform by area, and never a pixel past the radius as rounding a polar draw could
  // give. Four in five draws are kept.
  const auto r = static_cast<std::int64_t>(radius);
  std::uniform_int_distribution<std::int64_t> offset(-r, r);
  for (;;) {
    const std::int64_t dx = offset(engine_);
    const std::int64_t dy = offset(engine_);
    if (dx * dx + dy * dy > r * r) continue;
    return TPoint{static_cast<std::int32_t>(center.X + dx),
                  static_cast<std::int32_t>(center.Y + dy)};
  }
}

}  // namespace tapmint
