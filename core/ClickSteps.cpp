#include "core/ClickSteps.h"

namespace tapmint {

ClickPlan PlanClicks(const ClickRequest& request, std::uint32_t pressTimeMs) {
  ClickPlan plan;
  ClickStretch* stretch = &plan.stretches[0];
  plan.count = 1;
  if (request.point) stretch->Add({StepKind::MoveTo, request.button, *request.point});
  for (int click = 0; click < request.clicks; ++click) {
    stretch->Add({StepKind::Press, request.button, {}});
    // A press held for a while ends one stretch; its release begins the next.
    if (pressTimeMs > 0) stretch = &plan.stretches[plan.count++];
    stretch->Add({StepKind::Release, request.button, {}});
  }
  if (request.point) stretch->Add({StepKind::MoveBack, request.button, {}});
  return plan;
}

ClickStretch LettingGo(const ClickPlan& plan, std::size_t sent) {
  ClickStretch held;
  int down = 0;
  bool moved = false;
  MouseButton button = MouseButton::Left;
  for (std::size_t i = 0; i < sent && i < plan.count; ++i) {
    for (const ClickStep& step : plan.stretches[i]) {
      if (step.kind == StepKind::Press) ++down;
      if (step.kind == StepKind::Release) --down;
      if (step.kind == StepKind::MoveTo) moved = true;
      if (step.kind == StepKind::MoveBack) moved = false;
      button = step.button;
    }
  }
  if (down > 0) held.Add({StepKind::Release, button, {}});
  if (moved) held.Add({StepKind::MoveBack, button, {}});
  return held;
}

}  // namespace tapmint
