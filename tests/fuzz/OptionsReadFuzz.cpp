// Any file contents give a set of options and a sequence, never a crash, a hang or undefined
// behaviour; and what was read writes out as text that reads back as the same, option by option
// and step by step, with nothing unreadable: the file never holds what Tapmint cannot read back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/OptionTable.h"
#include "core/Sequence.h"
#include "settings/OptionsFile.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const tapmint::StoredOptions options = tapmint::OptionsFromContents(contents);
  std::string written = "[Options]\n";
  for (const tapmint::OptionEntry& entry : tapmint::OptionEntries()) {
    written += std::string(entry.key) + "=" + entry.write(options.options) + "\n";
  }
  const tapmint::StoredOptions again = tapmint::OptionsFromContents(written);
  Check(again.unreadable.empty());
  Check(again.options == options.options);

  const tapmint::StoredSequence sequence = tapmint::SequenceFromContents(contents);
  Check(sequence.sequence.steps.size() <= tapmint::kLastStepNumber);
  for (const tapmint::SequenceStep& step : sequence.sequence.steps) {
    std::string bad;
    const auto read = tapmint::ParseStep(tapmint::StepText(step), bad);
    Check(read.has_value() && *read == step);
    Check(step.clicks >= 1);
  }
  return 0;
}
