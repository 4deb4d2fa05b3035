#pragma once

#include <string>
#include <vector>

#include "desktop/FormDesign.h"

namespace tapmint {

// What assistive technology (a screen reader, voice control, switch access) reads of the main
// window beyond the controls' own texts. Both platforms take it from here, so that a user meets
// the same names on either.

// The design of `id`, or null when the design has no such control.
const ControlDesign* FindControl(const FormDesign& design, ControlId id);

// The text that names `id`: its label's where the design ties one to it, else its own.
std::string AccessibleName(const FormDesign& design, ControlId id);

// The text of the label that gives the slider's unit ("次/秒"); empty where the design has none.
std::string SliderUnit(const FormDesign& design);

// The slider's value as it is read out: the position with its unit, "40 次/秒".
std::string SliderValueText(const FormDesign& design, int position);

// The controls that take the focus, in the design's tab order.
std::vector<const ControlDesign*> TabOrder(const FormDesign& design);

// The order in which to create the controls on a platform whose z-order doubles as the tab order
// and as the source of names: the focusable controls in tab order, each preceded directly by the
// label that names it (Windows names a control without text after the static just before it, and
// a static takes no tab stop, so the tab order stays as designed), then the remaining labels in
// design order.
std::vector<const ControlDesign*> CreationOrder(const FormDesign& design);

}  // namespace tapmint
