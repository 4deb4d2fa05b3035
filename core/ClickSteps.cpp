#include "core/ClickSteps.h"

#include <iterator>

namespace tapmint {

namespace {

// The order in which a key's modifiers go down; they come up in the reverse order.
constexpr std::uint32_t kModifierOrder[] = {kModCtrl, kModAlt, kModShift, kModWin};

}  // namespace

ClickPlan PlanClicks(const ClickRequest& request, std::uint32_t pressTimeMs) {
  ClickPlan plan;
  ClickStretch* stretch = &plan.stretches[0];
  plan.count = 1;
  const std::uint32_t key = request.key ? request.key->virtualKey : 0;
  const std::uint32_t pressedModifiers =
      request.key ? request.key->modifiers & ~request.heldModifiers : 0;
  const std::optional<TPoint> point = key ? std::nullopt : request.point;
  if (point) stretch->Add({StepKind::MoveTo, request.button, *point});
  for (const std::uint32_t modifier : kModifierOrder) {
    if (pressedModifiers & modifier)
      stretch->Add({StepKind::ModifierPress, request.button, {}, modifier});
  }
  for (int click = 0; click < request.clicks; ++click) {
    stretch->Add({StepKind::Press, request.button, {}, key});
    // A press held for a while ends one stretch; its release begins the next.
    if (pressTimeMs > 0) stretch = &plan.stretches[plan.count++];
    stretch->Add({StepKind::Release, request.button, {}, key});
  }
  for (auto it = std::rbegin(kModifierOrder); it != std::rend(kModifierOrder); ++it) {
    if (pressedModifiers & *it) stretch->Add({StepKind::ModifierRelease, request.button, {}, *it});
  }
  if (point) stretch->Add({StepKind::MoveBack, request.button, {}});
  return plan;
}

ClickStretch LettingGo(const ClickPlan& plan, std::size_t sent) {
  ClickStretch held;
  int down = 0;
  std::uint32_t modifiersDown = 0;
  bool moved = false;
  ClickStep pressed;
  for (std::size_t i = 0; i < sent && i < plan.count; ++i) {
    for (const ClickStep& step : plan.stretches[i]) {
      switch (step.kind) {
        case StepKind::Press:
          ++down;
          pressed = step;
          break;
        case StepKind::Release:
          --down;
          break;
        case StepKind::ModifierPress:
          modifiersDown |= step.key;
          break;
        case StepKind::ModifierRelease:
          modifiersDown &= ~step.key;
          break;
        case StepKind::MoveTo:
          moved = true;
          break;
        case StepKind::MoveBack:
          moved = false;
          break;
      }
    }
  }
  if (down > 0) held.Add({StepKind::Release, pressed.button, {}, pressed.key});
  for (auto it = std::rbegin(kModifierOrder); it != std::rend(kModifierOrder); ++it) {
    if (modifiersDown & *it) held.Add({StepKind::ModifierRelease, pressed.button, {}, *it});
  }
  if (moved) held.Add({StepKind::MoveBack, pressed.button, {}});
  return held;
}

}  // namespace tapmint
