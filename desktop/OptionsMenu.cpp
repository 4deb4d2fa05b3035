#include "desktop/OptionsMenu.h"

#include <initializer_list>
#include <string_view>

#include "core/OptionTable.h"

namespace tapmint {

namespace {

MenuEntry Choice(std::uint32_t command, std::string text, bool checked) {
  return MenuEntry{command, std::move(text), checked, true, {}};
}

std::string VariationText(int variation) {
  return variation == 0 ? "不浮动" : "±" + std::to_string(variation) + "%";
}

// The entries that the option table offers itself, in the order of `keys`: a flag is a tick, a
// number or time shows its value where it is not the default, and asks.
void AddTableEntries(std::vector<MenuEntry>& menu, const ClickOptions& options,
                     std::initializer_list<std::string_view> keys) {
  const auto entries = OptionEntries();
  for (const std::string_view key : keys) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const OptionEntry& entry = entries[i];
      if (entry.key != key || entry.menu == OptionMenu::Own) continue;
      const std::uint32_t value = entry.get(options);
      const bool changed = value != entry.get(ClickOptions{});
      std::string text(entry.label);
      if (entry.menu != OptionMenu::Flag) {
        if (changed) {
          text += "（";
          text += entry.menu == OptionMenu::Duration
                      ? DurationText(value)
                      : std::to_string(value) + " " + std::string(entry.unit);
          text += "）";
        }
        text += "…";
      }
      menu.push_back({static_cast<std::uint32_t>(kCommandOption + i), text, changed, false, {}});
    }
  }
}

}  // namespace

std::vector<MenuEntry> OptionsMenu(const ClickOptions& options, bool canClickAtPoint) {
  std::vector<MenuEntry> menu;
  const bool mouse = !options.key;
  std::string pressKey = "键盘按键";
  if (options.key) pressKey += "（" + KeyComboText(*options.key) + "）";
  menu.push_back(
      {0,
       "鼠标按键",
       false,
       false,
       {Choice(kCommandButtonLeft, "左键", mouse && options.button == MouseButton::Left),
        Choice(kCommandButtonRight, "右键", mouse && options.button == MouseButton::Right),
        Choice(kCommandButtonMiddle, "中键", mouse && options.button == MouseButton::Middle),
        {},
        Choice(kCommandPressKey, pressKey + "…", !mouse)}});
  AddTableEntries(menu, options, {"DoubleClick", "StopAfter"});

  MenuEntry spread{0, "间隔随机浮动", false, false, {}};
  bool shown = false;
  for (int variation = 0; variation <= kMaxVariation; variation += 10) {
    // A share set by hand that the steps miss is shown in its place among them.
    if (!shown && options.variation < variation) {
      spread.submenu.push_back(Choice(kCommandVariationNone + options.variation,
                                      VariationText(options.variation), true));
    }
    shown = shown || options.variation <= variation;
    spread.submenu.push_back(Choice(kCommandVariationNone + variation, VariationText(variation),
                                    options.variation == variation));
  }
  menu.push_back(spread);

  menu.push_back({});
  AddTableEntries(menu, options,
                  {"HoldToClick", "Interval", "PressTime", "StopAfterSeconds", "StartDelay"});
  menu.push_back({});
  menu.push_back({kCommandStartKey,
                  "设置起动热键（" + KeyComboText(options.startKey) + "）…",
                  false,
                  false,
                  {}});
  menu.push_back({kCommandStopKey,
                  "设置中止热键（" + KeyComboText(options.stopKey) + "）…",
                  false,
                  false,
                  {}});

  if (canClickAtPoint) {
    menu.push_back({});
    const std::size_t count = options.points.size();
    std::string fixed = "固定位置";
    if (count == 1) fixed += "（" + PointText(options.points.front()) + "）";
    if (count > 1) fixed += "（" + std::to_string(count) + " 个点）";
    menu.push_back({0,
                    "点击位置",
                    false,
                    false,
                    {Choice(kCommandAtPointer, "鼠标指针处", count == 0),
                     Choice(kCommandAtPoint, fixed + "…", count != 0)}});
    AddTableEntries(menu, options, {"StopOnMove"});
  }
  return menu;
}

std::string KeysLegend(const ClickOptions& options) {
  const std::string start = KeyComboText(options.startKey);
  std::string legend;
  if (options.holdToClick) {
    legend = "按住 " + start + " 点击";
    if (!Toggles(options)) legend += "   中止热键：" + KeyComboText(options.stopKey);
  } else if (Toggles(options)) {
    legend = "起动/中止热键：" + start;
  } else {
    legend = "起动热键：" + start + "   中止热键：" + KeyComboText(options.stopKey);
  }
  if (options.interval != 0) legend += "   间隔 " + DurationText(options.interval);
  return legend;
}

}  // namespace tapmint
