#pragma once

#include <optional>
#include <string>

#include "core/ClickSteps.h"

namespace tapmint::testing {

// The clicks a stretch makes whole, as the request that would plan them without a press time:
// nothing for a stretch that holds a press or lets one go on its own.
inline std::optional<ClickRequest> WholeClicks(const ClickStretch& stretch) {
  ClickRequest request;
  request.button = stretch.empty() ? MouseButton::Left : stretch[0].button;
  request.clicks = 0;
  if (stretch.OnKeyboard()) return std::nullopt;
  std::size_t i = 0;
  if (i < stretch.size() && stretch[i].kind == StepKind::MoveTo) request.point = stretch[i++].point;
  while (i + 1 < stretch.size() && stretch[i].kind == StepKind::Press &&
         stretch[i + 1].kind == StepKind::Release) {
    ++request.clicks;
    i += 2;
  }
  if (request.point && i < stretch.size() && stretch[i].kind == StepKind::MoveBack) ++i;
  if (request.clicks == 0 || i != stretch.size() ||
      (request.point && !(PlanClicks(request, 0)->stretches[0] == stretch))) {
    return std::nullopt;
  }
  return request;
}

// Step by step: "press Left", "release Left", "move 5,6", "move back", joined by ", ".
inline std::string StepsText(const ClickStretch& stretch) {
  std::string text;
  for (const ClickStep& step : stretch) {
    if (!text.empty()) text += ", ";
    switch (step.kind) {
      case StepKind::MoveTo:
        text += "move " + PointText(step.point);
        break;
      case StepKind::Press:
        text += "press " + (step.key ? KeyName(step.key).value_or("?") : ButtonText(step.button));
        break;
      case StepKind::Release:
        text += "release " + (step.key ? KeyName(step.key).value_or("?") : ButtonText(step.button));
        break;
      case StepKind::MoveBack:
        text += "move back";
        break;
      case StepKind::ModifierPress:
      case StepKind::ModifierRelease:
        text += step.kind == StepKind::ModifierPress ? "press " : "release ";
        text += KeyComboText({step.key, 0}).substr(0, KeyComboText({step.key, 0}).find('+'));
        break;
    }
  }
  return text;
}

}  // namespace tapmint::testing
