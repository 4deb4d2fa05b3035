#include <gtest/gtest.h>

#include <set>

#include "core/OptionTable.h"
#include "desktop/OptionsMenu.h"

namespace tapmint {
namespace {

// The menu as one line per item, indented by its depth: "(•)" a chosen radio item, "[x]" a
// ticked one, "---" a separator.
void Outline(const std::vector<MenuEntry>& entries, int depth, std::string& text) {
  for (const MenuEntry& entry : entries) {
    text += std::string(depth * 2, ' ');
    if (entry.command == 0 && entry.text.empty()) {
      text += "---\n";
      continue;
    }
    if (entry.radio) text += entry.checked ? "(•) " : "( ) ";
    if (!entry.radio && entry.checked) text += "[x] ";
    text += entry.text + "\n";
    Outline(entry.submenu, depth + 1, text);
  }
}

void Commands(const std::vector<MenuEntry>& entries, std::set<std::string_view>& keys) {
  for (const MenuEntry& entry : entries) {
    if (const auto target = OptionOfCommand(entry.command)) keys.insert(target->entry->key);
    Commands(entry.submenu, keys);
  }
}

// The menu is made from the option table alone; this is the shape it was designed with, which a
// new entry of the table must not disturb by accident.
TEST(OptionsMenu, KeepsItsDesignedShape) {
  ClickOptions options;
  options.variation = 25;  // set by hand: shown in its place among the steps
  options.points = {TPoint{1, 2}};
  options.pressTime = 40;
  std::string text;
  Outline(OptionsMenu(options, PlatformAbilities{}), 0, text);
  EXPECT_EQ(text,
            "鼠标按键\n"
            "  (•) 左键\n"
            "  ( ) 右键\n"
            "  ( ) 中键\n"
            "  ---\n"
            "  ( ) 键盘按键…\n"
            "双击\n"
            "点击指定次数后停止…\n"
            "间隔随机浮动\n"
            "  ( ) 不浮动\n"
            "  ( ) ±10%\n"
            "  ( ) ±20%\n"
            "  (•) ±25%\n"
            "  ( ) ±30%\n"
            "  ( ) ±40%\n"
            "  ( ) ±50%\n"
            "---\n"
            "按住起动热键时点击\n"
            "点击间隔…\n"
            "[x] 按下时长（40 毫秒）…\n"
            "运行指定时间后停止…\n"
            "起动延迟…\n"
            "---\n"
            "设置起动热键（Ctrl+F11）…\n"
            "设置中止热键（Ctrl+F12）…\n"
            "---\n"
            "点击位置\n"
            "  ( ) 鼠标指针处\n"
            "  (•) 固定位置（1,2）…\n"
            "移动鼠标时停止…\n"
            "随机偏移…\n");
}

// Every option of the table reaches the menu, save where the platform cannot carry it out: no
// entry is left out without a word.
TEST(OptionsMenu, EveryOptionReachesTheMenuWhereThePlatformCanCarryItOut) {
  const PlatformAbilities cases[] = {{true, true}, {false, false}, {true, false}, {false, true}};
  for (const PlatformAbilities& abilities : cases) {
    std::set<std::string_view> reached;
    Commands(OptionsMenu(ClickOptions{}, abilities), reached);
    for (const OptionEntry& entry : OptionEntries()) {
      EXPECT_EQ(reached.contains(entry.key), abilities.Have(entry.needs))
          << entry.key << " " << abilities.clickAtPoint << abilities.seePointer;
      // Every item's command leads back to its own entry.
      EXPECT_EQ(OptionOfCommand(OptionCommand(entry.key))->entry, &entry);
    }
  }
  EXPECT_EQ(OptionOfCommand(0), std::nullopt);
  EXPECT_EQ(OptionOfCommand(kCommandOption + kCommandsPerOption * OptionEntries().size()),
            std::nullopt);
}

}  // namespace
}  // namespace tapmint
