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
  kCommandDoubleClick = 110,
  kCommandStopAfter = 120,
  kCommandVariationNone = 200,  // kCommandVariationNone + N: N per cent
  kCommandVariationLast = kCommandVariationNone + kMaxVariation,
  kCommandStartKey = 300,
  kCommandStopKey,
  kCommandAtPointer = 400,
  kCommandAtPoint,
};

// The menu for the options as they stand, in the window's language. The fixed point's entries are
// left out where the platform cannot click at a point.
std::vector<MenuEntry> OptionsMenu(const ClickOptions& options, bool canClickAtPoint);

// The legend above the slider, naming the keys in use.
std::string KeysLegend(const KeyCombo& startKey, const KeyCombo& stopKey);

// The texts of the menu's questions.
inline constexpr char kStopAfterTitle[] = "点击指定次数后停止";
inline constexpr char kStopAfterPrompt[] = "点击多少次后自动停止（0 为不限）：";
inline constexpr char kStartKeyTitle[] = "设置起动热键";
inline constexpr char kStopKeyTitle[] = "设置中止热键";
inline constexpr char kKeyPrompt[] = "请按下新的组合键（Esc 取消）";
inline constexpr char kPointPrompt[] = "请在要点击的位置单击鼠标（Esc 取消）";

}  // namespace tapmint
