#include <gtest/gtest.h>

#include <set>

#include "core/OptionTable.h"
#include "desktop/OptionsMenu.h"
#include "desktop/SequenceEditor.h"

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
            "随机偏移…\n"
            "---\n"
            "点击序列…\n");
}

// A sequence in force takes the place of the points, and the menu says so.
TEST(OptionsMenu, ASequenceInForceTakesThePlaceOfThePoints) {
  ClickOptions options;
  options.points = {TPoint{1, 2}};
  std::string text;
  Outline(OptionsMenu(options, PlatformAbilities{}, 3), 0, text);
  EXPECT_NE(text.find("  ( ) 鼠标指针处\n  ( ) 固定位置（1,2）…\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[x] 点击序列（3 步）…\n"), std::string::npos) << text;
  EXPECT_EQ(KeysLegend(options, AskedKeys(options), 3),
            "起动热键：Ctrl+F11   中止热键：Ctrl+F12   序列 3 步");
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

// The step's box shows what is in force during the step, and what the user leaves as the run has
// it stays the run's.
TEST(SequenceEditor, AStepsFormShowsWhatIsInForceAndKeepsTheRunsOwn) {
  ClickOptions run;
  run.button = MouseButton::Middle;
  run.pressTime = 30;
  run.points = {TPoint{1, 1}};
  std::string bad;
  const SequenceStep step = *ParseStep("Point=700,400;Radius=5;Clicks=3;Wait=600", bad);
  const StepForm form = FormOf(step, run);
  EXPECT_EQ(form.point, (TPoint{700, 400}));
  EXPECT_EQ(form.action, StepForm::Middle);
  EXPECT_EQ(form.pressTime, 30u);
  EXPECT_EQ(form.clicks, 3u);
  EXPECT_EQ(StepText(StepFrom(form, run)), "Point=700,400;Radius=5;Clicks=3;Wait=600");
  // Changed in the box: a key in place of the button, no point, the run's period.
  StepForm changed = form;
  changed.point.reset();
  changed.radius = 0;
  changed.action = StepForm::Key;
  changed.key = KeyCombo{kModCtrl, 'E'};
  changed.waitMs.reset();
  EXPECT_EQ(StepText(StepFrom(changed, run)), "Key=Ctrl+E;Clicks=3");
  changed.key.reset();  // a key action with no key yet is the left button
  EXPECT_EQ(StepText(StepFrom(changed, run)), "Button=Left;Clicks=3");
  StepForm noClicks;
  noClicks.clicks = 0;
  EXPECT_FALSE(FormFits(noClicks));
  StepForm wide;
  wide.radius = kMaxRadius + 1;
  EXPECT_FALSE(FormFits(wide));
  EXPECT_TRUE(FormFits(StepForm{}));

  const SequenceRow row = RowOf(step, run);
  EXPECT_EQ(row.where, "700,400 ±5");
  EXPECT_EQ(row.what, "中键");
  EXPECT_EQ(row.clicks, "3");
  EXPECT_EQ(row.wait, "600 毫秒");
  const SequenceRow key = RowOf(*ParseStep("Key=Ctrl+E", bad), run);
  EXPECT_EQ(key.where, "鼠标指针处");
  EXPECT_EQ(key.what, "键盘按键 Ctrl+E");
  EXPECT_EQ(key.wait, "按频率");
  // A step of nothing but defaults is still a step in the file.
  EXPECT_EQ(StepText(SequenceStep{}), "Clicks=1");
}

}  // namespace
}  // namespace tapmint
