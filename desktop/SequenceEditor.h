#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ClickOptions.h"
#include "core/Sequence.h"

namespace tapmint {

// What the sequence editor of every platform shows and asks, decided here once: a platform's
// dialog lays out these texts, shows each step as its row, and edits a step as a StepForm.

inline constexpr char kSequenceTitle[] = "点击序列";
// The list's columns.
inline constexpr char kSequenceWhereColumn[] = "位置";
inline constexpr char kSequenceWhatColumn[] = "操作";
inline constexpr char kSequenceClicksColumn[] = "次数";
inline constexpr char kSequenceWaitColumn[] = "之后等待";
// The list's buttons, with their access keys.
inline constexpr char kSequenceAdd[] = "添加(&A)…";
inline constexpr char kSequenceEdit[] = "编辑(&E)…";
inline constexpr char kSequenceRemove[] = "删除(&D)";
inline constexpr char kSequenceUp[] = "上移(&U)";
inline constexpr char kSequenceDown[] = "下移(&N)";
inline constexpr char kSequenceRepeat[] = "重复次数（0 为不停）(&R)：";
inline constexpr char kOk[] = "确定";
inline constexpr char kCancel[] = "取消";

// The step's box.
inline constexpr char kStepTitle[] = "序列步骤";
inline constexpr char kStepAtPointer[] = "鼠标指针处(&P)";
inline constexpr char kStepAtPoint[] = "固定位置(&F)";
inline constexpr char kStepX[] = "X：";
inline constexpr char kStepY[] = "Y：";
inline constexpr char kStepPick[] = "在屏幕上选择(&S)…";
inline constexpr char kStepPickPrompt[] = "请单击要点击的位置（Esc 取消）";
inline constexpr char kStepRadius[] = "随机偏移（像素）(&O)：";
inline constexpr char kStepButton[] = "按键(&B)：";
// The choices of kStepButton, in the order of StepForm::Action.
inline constexpr const char* kStepActions[] = {"左键", "右键", "中键", "键盘按键"};
inline constexpr char kStepSetKey[] = "设置键盘按键(&K)…";
inline constexpr char kStepDoubleClick[] = "双击(&W)";
inline constexpr char kStepPressTime[] = "按下时长（毫秒）(&H)：";
inline constexpr char kStepClicks[] = "次数(&C)：";
inline constexpr char kStepWaitByRate[] = "之后按频率等待(&T)";
inline constexpr char kStepWait[] = "之后等待（毫秒）(&I)：";

// A step as its box edits it, every value shown as it stands during the step: the step's own, or
// the run's where the step takes the run's.
struct StepForm {
  enum Action : std::uint8_t { Left, Right, Middle, Key };
  std::optional<TPoint> point;  // none: where the pointer stands
  std::uint32_t radius = 0;
  Action action = Left;
  std::optional<KeyCombo> key;  // with Action Key
  bool doubleClick = false;
  std::uint32_t pressTime = 0;
  std::uint32_t clicks = 1;
  std::optional<std::uint32_t> waitMs;  // none: the run's period
  friend bool operator==(const StepForm&, const StepForm&) = default;
};

// The form of `step` within a run of `run`'s options.
StepForm FormOf(const SequenceStep& step, const ClickOptions& run);
// The step that `form` makes within a run of `run`'s options: what equals the run's stays the
// run's, so that a later change of the run's options still reaches it. A Key action without a key
// is the left button.
SequenceStep StepFrom(const StepForm& form, const ClickOptions& run);
// Whether the box's values can be kept: whole numbers within their ranges.
bool FormFits(const StepForm& form);

// A step's row in the list.
struct SequenceRow {
  std::string where;   // "鼠标指针处" or "700,400", with "±10" for a radius
  std::string what;    // "左键", "右键 双击", "键盘按键 Ctrl+E"...
  std::string clicks;  // "3"
  std::string wait;    // "600 毫秒", or "按频率"
};
SequenceRow RowOf(const SequenceStep& step, const ClickOptions& run);

}  // namespace tapmint
