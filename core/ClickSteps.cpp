/*
 * Lays out a click request as stretches of steps, and works out what undoes a plan that was only
 * partly sent. Both functions depend on their arguments alone. LettingGo replays the steps
 * PlanClicks laid down, so a new step kind that holds something needs handling in both.
 */
#include "core/ClickSteps.h"

#include <iterator>

namespace tapmint {

std::optional<ClickPlan> PlanClicks(const ClickRequest& request, std::uint32_t pressTimeMs) {
  ClickPlan plan;
  plan.count = 1;
  bool fits = true;
  // Once a step fails to fit, the short circuit adds no later ones, and the whole plan is dropped.
  const auto add = [&](ClickStep step) { fits = fits && plan.Last().Add(step); };
  const std::uint32_t key = request.key ? request.key->virtualKey : 0;
  // For Ctrl+Shift with Ctrl already held, only Shift is pressed and later released, leaving the
  // user's Ctrl down.
  const std::uint32_t pressedModifiers =
      request.key ? request.key->modifiers & ~request.heldModifiers : 0;
  const std::optional<TPoint> point = key ? std::nullopt : request.point;
  if (point) add({StepKind::MoveTo, request.button, *point});
  for (const ModifierName& modifier : kModifiers) {
    if (pressedModifiers & modifier.bit)
      add({StepKind::ModifierPress, request.button, {}, modifier.bit});
  }
  // With a press time each click opens one more stretch, so eight stretches hold at most seven
  // clicks.
  for (int click = 0; click < request.clicks; ++click) {
    add({StepKind::Press, request.button, {}, key});
    // A press held for a while ends one stretch; its release begins the next.
    if (pressTimeMs > 0) fits = fits && plan.Break(pressTimeMs);
    add({StepKind::Release, request.button, {}, key});
  }
  for (auto it = std::rbegin(kModifiers); it != std::rend(kModifiers); ++it) {
    if (pressedModifiers & it->bit) add({StepKind::ModifierRelease, request.button, {}, it->bit});
  }
  if (point) add({StepKind::MoveBack, request.button, {}});
  if (!fits) return std::nullopt;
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
  // One release is enough, since each press in a plan is released before the next.
  if (down > 0) held.Add({StepKind::Release, pressed.button, {}, pressed.key});
  for (auto it = std::rbegin(kModifiers); it != std::rend(kModifiers); ++it) {
    if (modifiersDown & it->bit) held.Add({StepKind::ModifierRelease, pressed.button, {}, it->bit});
  }
  // Comes after the release, so the pointer does not drag with the button down.
  if (moved) held.Add({StepKind::MoveBack, pressed.button, {}});
  return held;
}

}  // namespace tapmint
