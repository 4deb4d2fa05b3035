#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/ClickOptions.h"
#include "core/ClickSteps.h"
#include "core/OptionTable.h"
#include "settings/OptionsFile.h"

namespace tapmint {
namespace {

TEST(ClickOptions, KeyCombinationsReadAndWriteBack) {
  struct Case {
    std::string text;
    std::optional<KeyCombo> combo;
    std::string written;  // the form the file gets back
  };
  const std::vector<Case> cases = {
      {"Ctrl+F11", KeyCombo{kModCtrl, 0x7A}, "Ctrl+F11"},
      {" shift + ctrl + f9 ", KeyCombo{kModCtrl | kModShift, 0x78}, "Ctrl+Shift+F9"},
      {"Win+Alt+Z", KeyCombo{kModAlt | kModWin, 'Z'}, "Alt+Win+Z"},
      {"Control+Super+pgdn", KeyCombo{kModCtrl | kModWin, 0x22}, "Ctrl+Win+PageDown"},
      {"F24", KeyCombo{0, 0x87}, "F24"},
      {"Pause", KeyCombo{0, 0x13}, "Pause"},
      {"Shift+F1", KeyCombo{kModShift, 0x70}, "Shift+F1"},
      {"Alt+0", KeyCombo{kModAlt, '0'}, "Alt+0"},
      {"Ctrl+Space", KeyCombo{kModCtrl, 0x20}, "Ctrl+Space"},
      // Keys that type need Ctrl, Alt or Win, or they would take typing from every program.
      {"A", std::nullopt, ""},
      {"Shift+A", std::nullopt, ""},
      {"Space", std::nullopt, ""},
      {"Ctrl+Ctrl+F1", std::nullopt, ""},
      {"Ctrl+", std::nullopt, ""},
      {"Ctrl+F25", std::nullopt, ""},
      {"Ctrl+F0", std::nullopt, ""},
      {"Ctrl+F01", std::nullopt, ""},
      {"Hyper+F1", std::nullopt, ""},
      {"Ctrl+Banana", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto combo = ParseKeyCombo(c.text);
    EXPECT_EQ(combo, c.combo);
    if (combo) {
      EXPECT_EQ(KeyComboText(*combo), c.written);
      EXPECT_EQ(ParseKeyCombo(KeyComboText(*combo)), combo);
    }
  }
}

TEST(ClickOptions, ValuesReadAsTypedByHand) {
  EXPECT_EQ(ParseButton(" right "), MouseButton::Right);
  EXPECT_EQ(ParseButton("MIDDLE"), MouseButton::Middle);
  EXPECT_EQ(ParseButton("Banana"), std::nullopt);
  EXPECT_EQ(ParseFlag("1"), true);
  EXPECT_EQ(ParseFlag("yes"), std::nullopt);
  EXPECT_EQ(ParseStopAfter("1000000"), 1000000u);
  for (const char* bad : {"-3", "1000001", "+5", "0x10", "1e3", "", "99999999999999999999"}) {
    EXPECT_EQ(ParseStopAfter(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(ParseVariation("20%"), 20);
  EXPECT_EQ(ParseVariation("51"), std::nullopt);

  std::optional<TPoint> point;
  EXPECT_TRUE(ParsePoint(" -120 , 45 ", point));
  EXPECT_EQ(point, (TPoint{-120, 45}));
  EXPECT_TRUE(ParsePoint("", point));
  EXPECT_EQ(point, std::nullopt);
  point = TPoint{1, 2};
  for (const char* bad : {"12", "1,2,3", "a,b", "1,", "2147483648,0"}) {
    EXPECT_FALSE(ParsePoint(bad, point)) << bad;
    EXPECT_EQ(point, (TPoint{1, 2}));
  }
}

TEST(ClickOptions, PointListsKeysAndSideButtonsRead) {
  using Points = std::vector<TPoint>;
  EXPECT_EQ(ParsePoints(" 1, 2 ; -3,4 ;"), (Points{{1, 2}, {-3, 4}}));
  EXPECT_EQ(ParsePoints(""), Points{});
  for (const char* bad : {"1,2;oops", "1,2;;3,4", ";;", "1,2,3", "1;2"}) {
    EXPECT_EQ(ParsePoints(bad), std::nullopt) << bad;
  }
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += std::to_string(i) + "," + std::to_string(i) + ";";
  EXPECT_EQ(ParsePoints(hundred)->size(), 100u);
  EXPECT_EQ(PointsText(*ParsePoints(hundred)) + ";", hundred);
  EXPECT_EQ(ParsePoints(hundred + "100,100"), std::nullopt);

  // A key to press may be any keyboard key, bare or with modifiers; no mouse button.
  EXPECT_EQ(ParsePressedKey("Space"), (KeyCombo{0, 0x20}));
  EXPECT_EQ(ParsePressedKey("e"), (KeyCombo{0, 'E'}));
  EXPECT_EQ(ParsePressedKey("Enter"), (KeyCombo{0, 0x0D}));
  EXPECT_EQ(ParsePressedKey("Ctrl+C"), (KeyCombo{kModCtrl, 'C'}));
  for (const char* bad : {"Hyper+Q", "Mouse4", "Ctrl+", "E+E", ""}) {
    EXPECT_EQ(ParsePressedKey(bad), std::nullopt) << bad;
  }
  // The side buttons start and stop runs, alone or with modifiers, and read back as written.
  EXPECT_EQ(ParseKeyCombo("mouse4"), (KeyCombo{0, kVkMouse4}));
  EXPECT_EQ(KeyComboText(*ParseKeyCombo("Ctrl+Mouse5")), "Ctrl+Mouse5");
  EXPECT_EQ(ParseKeyCombo("Mouse6"), std::nullopt);

  EXPECT_FALSE(MovedAway({0, 0}, {29, 0}, 30));
  EXPECT_TRUE(MovedAway({0, 0}, {-30, 0}, 30));
  EXPECT_FALSE(MovedAway({10, 10}, {31, 31}, 30));  // 29.7 pixels away
  EXPECT_TRUE(MovedAway({10, 10}, {32, 32}, 30));   // 31.1
  EXPECT_FALSE(MovedAway({0, 0}, {5000, 5000}, 0));
}

TEST(PeriodSpread, DrawsWithinTheShareAndKeepsTheMeanPeriod) {
  struct Case {
    std::int32_t period;
    int variation;
    std::int32_t reach;
  };
  // Rates 10, 25, 50 and 100 a second; the spread narrows where it would go under 10 ms.
  const std::vector<Case> cases = {{100, 50, 50}, {40, 25, 10}, {20, 50, 10}, {20, 10, 2},
                                   {10, 50, 0},   {100, 0, 0},  {-200, 50, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.period) + " ms, " + std::to_string(c.variation) + " %");
    EXPECT_EQ(PeriodSpread::Reach(c.period, c.variation), c.reach);
    PeriodSpread spread(7);
    std::map<std::int32_t, int> seen;
    double sum = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
      const std::int32_t drawn = spread.Draw(c.period, c.variation);
      ++seen[drawn];
      sum += drawn;
    }
    EXPECT_EQ(seen.begin()->first, c.period - c.reach);
    EXPECT_EQ(seen.rbegin()->first, c.period + c.reach);
    if (c.period > 0) {
      EXPECT_GE(seen.begin()->first, kShortestPeriod);
    }
    // The mean of a uniform draw over the range is the period: within a few standard errors.
    const double tolerance = 0.05 + 4.0 * c.reach / std::sqrt(3.0 * draws);
    EXPECT_NEAR(sum / draws, c.period, tolerance);
  }
}

TEST(OptionsFile, EachKeyIsReadAndBadValuesKeepTheirDefaults) {
  const auto stored = OptionsFromContents(
      "[UserXX]\r\nTapmintJG=40\r\n[options]\r\nButton=Banana\r\ndoubleclick = 1\r\n"
      "StopAfter=-3\r\nVariation=\"30\"\r\nStartKey=Alt+F9\r\nStopKey=Ctrl+Nope\r\n"
      "Point=10,20\r\n");
  ClickOptions expected;
  expected.doubleClick = true;
  expected.variation = 30;
  expected.startKey = KeyCombo{kModAlt, 0x78};
  expected.points = {TPoint{10, 20}};
  EXPECT_EQ(stored.options, expected);
  const std::vector<UnreadableOption> unreadable = {
      {"Button", "Banana"}, {"StopAfter", "-3"}, {"StopKey", "Ctrl+Nope"}};
  EXPECT_EQ(stored.unreadable, unreadable);
  const std::string warning = UnreadableOptionsText(stored.unreadable);
  EXPECT_NE(warning.find("Button=Banana"), std::string::npos);
  EXPECT_NE(warning.find("StopAfter=-3"), std::string::npos);
}

TEST(OptionsFile, TimingKeysTakeTheirRangesAndBadValuesKeepTheirDefaults) {
  struct Case {
    const char* line;
    bool readable;
  };
  const Case cases[] = {
      {"Interval=0", true},
      {"Interval=1", true},
      {"Interval=86400000", true},
      {"Interval=86400001", false},
      {"Interval=soon", false},
      {"Interval=-1", false},
      {"PressTime=10000", true},
      {"PressTime=-5", false},
      {"PressTime=10001", false},
      {"StopAfterSeconds=86400", true},
      {"StopAfterSeconds=1.5", false},
      {"StartDelay=0", true},
      {"StartDelay=3600000", true},
      {"StartDelay=172800000", false},
      {"HoldToClick=1", true},
      {"HoldToClick=yes", false},
      {"Point=1,2;oops", false},
      {"Point=1,2;3,4", true},
      {"Key=Hyper+Q", false},
      {"Key=Space", true},
      {"Key=", true},
      {"StartKey=Mouse4", true},
      {"StopOnMove=-1", false},
      {"StopOnMove=1000", true},
      {"StopOnMove=1001", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto stored = OptionsFromContents(std::string("[Options]\n") + c.line + "\n");
    EXPECT_EQ(stored.unreadable.empty(), c.readable);
    if (!c.readable) {
      EXPECT_EQ(stored.options, ClickOptions());
      // The warning names the key and the value as the file holds them.
      EXPECT_NE(UnreadableOptionsText(stored.unreadable).find(c.line), std::string::npos);
    }
  }
  const auto stored = OptionsFromContents(
      "[Options]\nInterval=2000\nPressTime=50\nStopAfterSeconds=60\nStartDelay=3000\n"
      "HoldToClick=1\n");
  EXPECT_EQ(stored.options.interval, 2000u);
  EXPECT_EQ(stored.options.pressTime, 50u);
  EXPECT_EQ(stored.options.stopAfterSeconds, 60u);
  EXPECT_EQ(stored.options.startDelay, 3000u);
  EXPECT_TRUE(stored.options.holdToClick);
  EXPECT_TRUE(KeepsSchedule(stored.options));
  EXPECT_FALSE(KeepsSchedule(ClickOptions()));
}

// Every option of the table writes a text that reads back as the same option, its default and
// a value of its own alike, and the file's reader knows each key.
TEST(OptionTable, EveryOptionReadsBackWhatItWrites) {
  ClickOptions changed;
  changed.button = MouseButton::Middle;
  changed.doubleClick = true;
  changed.stopAfter = 7;
  changed.variation = 20;
  changed.startKey = KeyCombo{kModAlt | kModShift, 0x41};
  changed.stopKey = KeyCombo{kModWin, 0x7B};
  changed.points = {TPoint{-5, 1080}, TPoint{0, 0}, TPoint{3, 4}};
  changed.holdToClick = true;
  changed.interval = 86400000;
  changed.pressTime = 25;
  changed.stopAfterSeconds = 90;
  changed.startDelay = 0;
  changed.key = KeyCombo{kModShift, 0x20};
  changed.stopOnMove = 1000;
  changed.radius = 500;
  for (const ClickOptions& options : {ClickOptions(), changed}) {
    ClickOptions read;
    std::string file = "[Options]\n";
    for (const OptionEntry& entry : OptionEntries()) {
      SCOPED_TRACE(std::string(entry.key));
      const std::string text = entry.write(options);
      ClickOptions one = options == changed ? ClickOptions() : changed;
      ASSERT_TRUE(entry.read(text, one));
      EXPECT_EQ(entry.write(one), text);
      file += std::string(entry.key) + "=" + text + "\n";
      // The accessors that the entry's kind of menu uses carry the value over.
      switch (entry.menu) {
        case OptionMenu::HotKey:
        case OptionMenu::PressedKey:
          ASSERT_TRUE(entry.getKey && entry.setKey);
          entry.setKey(read, entry.getKey(options));
          EXPECT_EQ(entry.getKey(read), entry.getKey(options));
          break;
        case OptionMenu::Points:
          ASSERT_TRUE(entry.getPoints && entry.setPoints);
          entry.setPoints(read, entry.getPoints(options));
          EXPECT_EQ(entry.getPoints(read), entry.getPoints(options));
          break;
        default:
          ASSERT_TRUE(entry.get && entry.set);
          if (const auto value = entry.get(options)) {
            entry.set(read, *value);
            EXPECT_EQ(entry.get(read), value);
            if (entry.menu != OptionMenu::Choice) {
              EXPECT_LE(*value, entry.max);
            }
          }
          break;
      }
    }
    EXPECT_EQ(OptionsFromContents(file).options, options);
    EXPECT_TRUE(OptionsFromContents(file).unreadable.empty());
  }
  // Each option set alone makes a run keep a schedule of its own exactly where its entry says so.
  std::set<std::string_view> scheduling;
  for (const OptionEntry& entry : OptionEntries()) {
    ClickOptions only;
    ASSERT_TRUE(entry.read(entry.write(changed), only));
    EXPECT_FALSE(entry.AtDefault(only)) << entry.key;
    EXPECT_EQ(KeepsSchedule(only), entry.schedules) << entry.key;
    if (entry.schedules) scheduling.insert(entry.key);
    entry.Reset(only);
    EXPECT_EQ(only, ClickOptions()) << entry.key;
  }
  EXPECT_EQ(scheduling, (std::set<std::string_view>{"Interval", "PressTime", "StopAfterSeconds",
                                                    "StartDelay"}));
  EXPECT_EQ(DurationText(0), "0 毫秒");
  EXPECT_EQ(DurationText(3723004), "1 小时 2 分 3 秒 4 毫秒");
  EXPECT_EQ(DurationText(2000), "2 秒");
}

// A key to press that is the start or the stop key would start or stop Tapmint by its own press:
// it is refused as a bad value.
TEST(OptionsFile, AKeyThatIsTheStartOrStopKeyIsABadValue) {
  const std::pair<const char*, bool> cases[] = {
      {"[Options]\nKey=Ctrl+F11\n", true},
      {"[Options]\nStopKey=Alt+E\nKey=alt+e\n", true},
      {"[Options]\nKey=F11\n", false},
      {"[Options]\nStartKey=Ctrl+F9\nKey=Ctrl+F11\n", false},
  };
  for (const auto& [file, clashes] : cases) {
    const StoredOptions stored = OptionsFromContents(file);
    EXPECT_EQ(stored.options.key.has_value(), !clashes) << file;
    EXPECT_EQ(stored.unreadable.size(), clashes ? 1u : 0u) << file;
  }
  EXPECT_EQ(OptionsFromContents("[Options]\nKey=Ctrl+F11\n").unreadable,
            (std::vector<UnreadableOption>{{"Key", "Ctrl+F11"}}));
}

TEST(OptionsFile, NoSectionMeansTodaysBehaviourAndOneKeyForBothToggles) {
  EXPECT_EQ(OptionsFromContents("[UserXX]\nTapmintJG=40\n").options, ClickOptions());
  const auto empty = OptionsFromContents("[Options]\nPoint=\nVariation=0\n");
  EXPECT_EQ(empty.options, ClickOptions());
  EXPECT_TRUE(empty.unreadable.empty());
  EXPECT_TRUE(OptionsFromContents("").unreadable.empty());
  const auto same = OptionsFromContents("[Options]\nStartKey=Alt+F9\nStopKey=Alt+F9\n").options;
  EXPECT_EQ(same.startKey, (KeyCombo{kModAlt, 0x78}));
  EXPECT_EQ(same.stopKey, same.startKey);
  EXPECT_TRUE(Toggles(same));
}

// A set of options may stand in any section: each is read on its own, and the warning names the
// section its bad values came from.
TEST(OptionsFile, AnySectionHoldsASetOfOptions) {
  const std::string file =
      "[Options]\nButton=Right\n[Profile Fast]\nInterval=5\nButton=Middle\nStopAfter=x\n";
  const StoredOptions options = OptionsFromContents(file);
  EXPECT_EQ(options.options.button, MouseButton::Right);
  EXPECT_EQ(options.options.interval, 0u);
  const StoredOptions profile = OptionsFromContents(file, "Profile Fast");
  EXPECT_EQ(profile.options.button, MouseButton::Middle);
  EXPECT_EQ(profile.options.interval, 5u);
  EXPECT_EQ(profile.unreadable, (std::vector<UnreadableOption>{{"StopAfter", "x"}}));
  EXPECT_EQ(UnreadableOptionsText(profile.unreadable, "Profile Fast"),
            "Tapmint.INI, [Profile Fast]: unknown value; the default is used.\nStopAfter=x");
  EXPECT_EQ(OptionsFromContents(file, "Nowhere").options, ClickOptions());
}

// The one vocabulary of keys: each name reads back as its key, by every reader, and no two keys
// share a name.
TEST(KeyVocabulary, EveryKeyReadsBackByItsName) {
  std::set<std::string_view> names;
  for (const VocabularyKey& key : VocabularyKeys()) {
    SCOPED_TRACE(std::string(key.name));
    EXPECT_TRUE(names.insert(key.name).second);
    EXPECT_EQ(VirtualKeyOf(key.name), key.virtualKey);
    EXPECT_EQ(KeyName(key.virtualKey), std::string(key.name));
    const KeyCombo withCtrl{kModCtrl, key.virtualKey};
    EXPECT_EQ(ParseKeyCombo(KeyComboText(withCtrl)), withCtrl);
    EXPECT_EQ(ParsePressedKey(key.name).has_value(), !IsMouseKey(key.virtualKey));
    // Alone, a key that types cannot be a global key.
    EXPECT_EQ(UsableHotKey(KeyCombo{0, key.virtualKey}), !key.types);
  }
  EXPECT_EQ(names.size(), 26u + 10u + 24u + 18u + 2u);
  for (const ModifierName& modifier : kModifiers) {
    EXPECT_EQ(ModifierOf(modifier.name), modifier.bit);
  }
  EXPECT_EQ(ModifierOf("Super"), kModWin);
  EXPECT_EQ(ModifierOf("meta"), kModWin);
  EXPECT_EQ(ModifierOf(kLogoKeyName), kModWin);
}

// Each stretch of a plan carries its own wait, and a plan that does not fit is refused where it
// is made rather than cut.
TEST(ClickPlan, EachStretchHasItsWaitAndAPlanThatDoesNotFitIsRefused) {
  ClickRequest doubleClick;
  doubleClick.clicks = 2;
  const auto held = PlanClicks(doubleClick, 30);
  ASSERT_TRUE(held);
  ASSERT_EQ(held->count, 3u);
  EXPECT_EQ(held->waitAfterMs[0], 30u);
  EXPECT_EQ(held->waitAfterMs[1], 30u);
  EXPECT_EQ(held->SpanMs(), 60u);
  EXPECT_EQ(PlanClicks(doubleClick, 0)->SpanMs(), 0u);

  ClickRequest many;
  many.clicks = ClickPlan::kMaxStretches - 1;
  EXPECT_EQ(PlanClicks(many, 10)->count, ClickPlan::kMaxStretches);
  many.clicks = ClickPlan::kMaxStretches;
  EXPECT_EQ(PlanClicks(many, 10), std::nullopt);  // one stretch too many
  // Every modifier down and up around presses that no longer fit in one stretch.
  ClickRequest keys;
  keys.key = KeyCombo{kAllModifiers, 'E'};
  keys.clicks = 4;
  EXPECT_EQ(PlanClicks(keys, 0)->stretches[0].size(), 16u);
  keys.clicks = 5;
  EXPECT_EQ(PlanClicks(keys, 0), std::nullopt);
}

}  // namespace
}  // namespace tapmint
