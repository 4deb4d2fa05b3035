#include "desktop/OptionsMenu.h"

namespace tapmint {

namespace {

MenuEntry Choice(std::uint32_t command, std::string text, bool checked) {
  return MenuEntry{command, std::move(text), checked, true, {}};
}

std::string VariationText(int variation) {
  return variation == 0 ? "不浮动" : "±" + std::to_string(variation) + "%";
}

}  // namespace

std::vector<MenuEntry> OptionsMenu(const ClickOptions& options, bool canClickAtPoint) {
  std::vector<MenuEntry> menu;
  menu.push_back({0,
                  "鼠标按键",
                  false,
                  false,
                  {Choice(kCommandButtonLeft, "左键", options.button == MouseButton::Left),
                   Choice(kCommandButtonRight, "右键", options.button == MouseButton::Right),
                   Choice(kCommandButtonMiddle, "中键", options.button == MouseButton::Middle)}});
  menu.push_back({kCommandDoubleClick, "双击", options.doubleClick, false, {}});
  std::string stopAfter = "点击指定次数后停止";
  if (options.stopAfter != 0) stopAfter += "（" + std::to_string(options.stopAfter) + " 次）";
  menu.push_back({kCommandStopAfter, stopAfter + "…", options.stopAfter != 0, false, {}});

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
    std::string fixed = "固定位置";
    if (options.point) fixed += "（" + PointText(options.point) + "）";
    menu.push_back({0,
                    "点击位置",
                    false,
                    false,
                    {Choice(kCommandAtPointer, "鼠标指针处", !options.point),
                     Choice(kCommandAtPoint, fixed + "…", options.point.has_value())}});
  }
  return menu;
}

std::string KeysLegend(const KeyCombo& startKey, const KeyCombo& stopKey) {
  return "起动热键：" + KeyComboText(startKey) + "   中止热键：" + KeyComboText(stopKey);
}

}  // namespace tapmint
