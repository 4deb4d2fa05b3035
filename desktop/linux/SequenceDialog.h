#pragma once

#include <optional>

#include "core/ClickOptions.h"
#include "core/Sequence.h"

class QWidget;

namespace tapmint::linux_desktop {

// The sequence editor of DesktopPlatform::EditSequence, modal over `owner`: the steps as rows
// (desktop/SequenceEditor.h), each edited in a step box of its own, and the repeat count. With
// `pointsClickable` false (DesktopPlatform::CanClickAtPoint) the step box offers no point and no
// radius, and keeps a step's own as they stand. The edited sequence on OK; nothing on Cancel or
// Escape. Qt's event loop runs meanwhile, so ticks and hot keys go on being handled.
std::optional<ClickSequence> ExecSequenceEditor(QWidget* owner, const ClickSequence& sequence,
                                                const ClickOptions& run, bool pointsClickable);

}  // namespace tapmint::linux_desktop
