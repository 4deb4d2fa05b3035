#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ClickOptions.h"
#include "desktop/Platform.h"

namespace tapmint {

// The commands of the window's context menu.
enum OptionsCommand : std::uint32_t {
  kCommandButtonLeft = 100,
  kCommandButtonRight,
  kCommandButtonMiddle,
  kCommandVariationNone = 200,  // kCommandVariationNone + N: N per cent
  kCommandVariationLast = kCommandVariationNone + kMaxVariation,
  kCommandStartKey = 300,
  kCommandStopKey,
  kCommandPressKey,
  kCommandAtPointer = 400,
  kCommandAtPoint,
  // kCommandOption + N: the N-th entry of OptionEntries(), for the options that it offers itself.
  kCommandOption = 500,
};

// The menu for the options as they stand, in the window's language. The fixed points' entries and
// the stop on a move of the pointer are left out where the platform cannot click at a point and
// cannot see the pointer.
std::vector<MenuEntry> OptionsMenu(const ClickOptions& options, bool canClickAtPoint);

// The legend above the slider: the keys in use and how they act, and the interval where one
// stands in for the slider's rate.
std::string KeysLegend(const ClickOptions& options);

// The texts of the menu's questions.
inline constexpr char kStartKeyTitle[] = "设置起动热键";
inline constexpr char kStopKeyTitle[] = "设置中止热键";
inline constexpr char kKeyPrompt[] = "请按下新的组合键或鼠标侧键（Esc 取消）";
inline constexpr char kPressKeyTitle[] = "设置键盘按键";
inline constexpr char kPressKeyPrompt[] = "请按下每次要按的键（Esc 取消）";
inline constexpr char kPointPrompt[] =
    "请依次单击要点击的位置，按回车结束（退格撤销上一个，Esc 取消）";

}  // namespace tapmint
