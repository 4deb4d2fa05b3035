/*
 * Turns a step into the form its box edits, the form back into a step, and a step into its list
 * row. Reading goes through StepOptions, which gives the run's options as they stand during the
 * step; StepFrom reverses this by comparing option texts and storing only the differences. The row
 * is built from the same form, so list and box agree. Nothing is kept between calls.
 */
#include "desktop/SequenceEditor.h"

#include "core/OptionTable.h"

namespace tapmint {

namespace {

std::string Field(std::string_view key, const ClickOptions& options) {
  const OptionEntry* entry = FindOption(key);
  return entry ? entry->write(options) : std::string();
}

}  // namespace

StepForm FormOf(const SequenceStep& step, const ClickOptions& run) {
  const ClickOptions options = StepOptions(run, step);
  StepForm form;
  if (!options.points.empty()) form.point = options.points.front();
  form.radius = options.radius;
  // A key wins over the button. The cast needs MouseButton to number left, right and middle as
  // Action does.
  form.action = options.key ? StepForm::Key : static_cast<StepForm::Action>(options.button);
  form.key = options.key;
  form.doubleClick = options.doubleClick;
  form.pressTime = options.pressTime;
  form.clicks = step.clicks;
  form.waitMs = step.waitMs;
  return form;
}

SequenceStep StepFrom(const StepForm& form, const ClickOptions& run) {
  ClickOptions options = run;
  options.points.clear();
  if (form.point) options.points = {*form.point};
  options.radius = form.radius;
  // The run's own key is dropped first, or a step set to a mouse button would still press it.
  options.key.reset();
  if (form.action == StepForm::Key && form.key) {
    options.key = form.key;
  } else {
    options.button =
        form.action == StepForm::Key ? MouseButton::Left : static_cast<MouseButton>(form.action);
  }
  options.doubleClick = form.doubleClick;
  options.pressTime = form.pressTime;
  SequenceStep step;
  step.clicks = form.clicks;
  step.waitMs = form.waitMs;
  // The point is always the step's own; the other options only where they differ from the run's.
  ClickOptions base = run;
  // With run and step both at 700,400, the emptied base still differs, so the step keeps its
  // point.
  base.points.clear();
  for (const OptionEntry& entry : OptionEntries()) {
    if (!entry.inSteps) continue;
    const std::string text = entry.write(options);
    if (text != entry.write(base)) step.fields.emplace_back(std::string(entry.key), text);
  }
  return step;
}

bool FormFits(const StepForm& form) {
  // An absent wait passes, since the run's rate then decides; 0 clicks fails.
  return form.radius <= kMaxRadius && form.pressTime <= kMaxPressTime && form.clicks >= 1 &&
         form.clicks <= kMaxStepClicks && (!form.waitMs || *form.waitMs <= kMaxStepWait);
}

SequenceRow RowOf(const SequenceStep& step, const ClickOptions& run) {
  const StepForm form = FormOf(step, run);
  const ClickOptions options = StepOptions(run, step);
  SequenceRow row;
  row.where = form.point ? Field("Point", options) : "鼠标指针处";
  // Appended piece by piece: GCC 12 warns of an overlapping copy in " " + a temporary
  // (-Wrestrict) that cannot happen.
  if (form.radius != 0) row.where.append(" ±").append(std::to_string(form.radius));
  row.what = kStepActions[form.action];
  if (form.key) row.what.append(" ").append(KeyComboText(*form.key));
  if (form.doubleClick && !form.key) row.what += " 双击";
  row.clicks = std::to_string(form.clicks);
  row.wait = form.waitMs ? DurationText(*form.waitMs) : "按频率";
  return row;
}

}  // namespace tapmint
