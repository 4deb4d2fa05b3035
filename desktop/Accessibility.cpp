#include "desktop/Accessibility.h"

#include <algorithm>

namespace tapmint {

const ControlDesign* FindControl(const FormDesign& design, ControlId id) {
  const auto found = std::find_if(design.controls.begin(), design.controls.end(),
                                  [id](const ControlDesign& control) { return control.id == id; });
  return found == design.controls.end() ? nullptr : &*found;
}

std::string AccessibleName(const FormDesign& design, ControlId id) {
  const ControlDesign* control = FindControl(design, id);
  if (!control) return {};
  if (control->labelledBy) {
    if (const ControlDesign* label = FindControl(design, *control->labelledBy)) return label->text;
  }
  return control->text;
}

std::string SliderUnit(const FormDesign& design) {
  if (!design.trackBar.unitLabel) return {};
  const ControlDesign* unit = FindControl(design, *design.trackBar.unitLabel);
  return unit ? unit->text : std::string();
}

std::string SliderValueText(const FormDesign& design, int position) {
  std::string text = std::to_string(position);
  const std::string unit = SliderUnit(design);
  if (!unit.empty()) text += ' ' + unit;
  return text;
}

std::vector<const ControlDesign*> TabOrder(const FormDesign& design) {
  std::vector<const ControlDesign*> focusable;
  for (const ControlDesign& control : design.controls) {
    if (control.tabOrder >= 0) focusable.push_back(&control);
  }
  std::stable_sort(focusable.begin(), focusable.end(),
                   [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
  return focusable;
}

std::vector<const ControlDesign*> CreationOrder(const FormDesign& design) {
  const std::vector<const ControlDesign*> focusable = TabOrder(design);
  std::vector<const ControlDesign*> order;
  const auto placed = [&order](const ControlDesign* control) {
    return std::find(order.begin(), order.end(), control) != order.end();
  };
  for (const ControlDesign* control : focusable) {
    if (control->labelledBy) {
      const ControlDesign* label = FindControl(design, *control->labelledBy);
      if (label && !placed(label)) order.push_back(label);
    }
    order.push_back(control);
  }
  for (const ControlDesign& control : design.controls) {
    if (!placed(&control)) order.push_back(&control);
  }
  return order;
}

}  // namespace tapmint
