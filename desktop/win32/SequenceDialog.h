#pragma once

#include <optional>

#include "core/ClickOptions.h"
#include "core/Sequence.h"
#include "desktop/win32/Boxes.h"

namespace tapmint::win32 {

// The sequence editor (DesktopPlatform::EditSequence): the steps as rows of a list, with buttons
// to add, edit, remove and move them and a field for the repeat count; a step is edited in a box
// of its own, `run` giving what it takes from the run. The sequence as edited on OK; nothing on
// Cancel or Escape.
std::optional<ClickSequence> EditSequenceBox(const BoxOwner& owner, const ClickSequence& sequence,
                                             const ClickOptions& run);

}  // namespace tapmint::win32
