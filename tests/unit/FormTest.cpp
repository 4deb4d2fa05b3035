#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "desktop/OptionsMenu.h"
#include "desktop/Startup.h"
#include "desktop/Unit1.h"
#include "desktop/test/TestPlatform.h"
#include "desktop/vcl/Application.h"
#include "settings/FileStore.h"

namespace tapmint {
namespace {
namespace fs = std::filesystem;
using testing::Call;
using testing::Request;

const std::string kTitle = "Tapmint";
const std::string kDesignTitle = "Pallimor--《Oskeru……编制》";
const std::string kTSLabel = std::to_string(static_cast<unsigned>(ControlId::TSLabel));

// The program on the test platform, with its executable in a folder of its own.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device entropy;
    folder = fs::temp_directory_path() / ("tapmint-form-" + std::to_string(entropy()));
    fs::create_directories(folder);
    platform.executable = folder / "Tapmint.exe";
  }
  void TearDown() override {
    fs::remove_all(folder);
    // A choice that the menu did not offer chose nothing: what the test checked after it was
    // not what the test was about.
    EXPECT_EQ(platform.missedCommands, std::vector<std::uint32_t>{})
        << "commands chosen that the menu did not have";
  }

  void Store(const std::string& rate) {
    std::ofstream(folder / "Tapmint.INI", std::ios::binary)
        << "[UserXX]\r\nTapmintJG=" << rate << "\r\n";
  }
  std::optional<std::string> StoredFile() { return ReadFileBytes(folder / "Tapmint.INI"); }

  // Runs the whole program; `whileRunning` acts as the user while the window is shown, and the
  // window is closed afterwards unless it already was.
  int RunProgram(std::function<void()> whileRunning = {}) {
    return RunProgramOn(platform, std::move(whileRunning));
  }
  // The same on a platform of the test's own, for tables of cases.
  // A test that gives `whileRunning` is about the running window: when the program never gets
  // there, the test fails rather than skip what it checks.
  int RunProgramOn(testing::TestPlatform& on, std::function<void()> whileRunning) {
    on.executable = folder / "Tapmint.exe";
    bool ran = false;
    on.onRun = [&] {
      ran = true;
      if (whileRunning) whileRunning();
      if (!on.quitPosted) on.CloseWindow();
    };
    const int exitCode = WinMain(on);
    if (whileRunning && !ran) ADD_FAILURE() << "the window never ran, so the test's checks did not";
    return exitCode;
  }

  fs::path folder;
  testing::TestPlatform platform;
};

TEST_F(FormTest, FirstStartBuildsRegistersAndCreatesNoFile) {
  std::vector<Call> seen;
  EXPECT_EQ(RunProgram([&] {
              seen = platform.Of({Request::Create, Request::Destroy, Request::Grab, Request::Ungrab,
                                  Request::Box, Request::Show});
              EXPECT_EQ(Form1->Settings.Rate, "10");
              EXPECT_EQ(Form1->TrackBar1.Position(), 10);
              EXPECT_EQ(Form1->TSLabel.Caption(), "");
              EXPECT_EQ(Form1->IniFileName, "Tapmint.INI");
              EXPECT_FALSE(Form1->Run.Clicking);
              EXPECT_EQ(Form1->Run.ClickCount, 0);
              EXPECT_EQ(Form1->Timer1.Interval(), 0u);
            }),
            0);
  const std::vector<Call> expected = {{Request::Create, kDesignTitle},
                                      {Request::Grab, "2001 2 122"},
                                      {Request::Grab, "2002 2 123"},
                                      {Request::Show}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(StoredFile());
  EXPECT_EQ(Form1, nullptr);
}

struct StoredRate {
  std::string stored;
  int position;
  std::string rate;
  std::string label;  // empty: never written
};

TEST_F(FormTest, StoredRateIsAppliedToTheSlider) {
  const StoredRate cases[] = {
      {"55", 55, "55", "55"},   {"250", 100, "100", "100"},
      {"5", 10, "5", ""},       {"$20", 32, "32", "32"},
      {"+050", 50, "50", "50"}, {" \t70 ", 70, "70", "70"},
      {"0", 10, "0", ""},       {"-2147483648", 10, "-2147483648", ""},
      {"10", 10, "10", ""},     {"11", 11, "11", "11"},
  };
  for (const auto& c : cases) {
    Store(c.stored);
    platform.calls.clear();
    RunProgram([&] {
      EXPECT_EQ(Form1->TrackBar1.Position(), c.position) << c.stored;
      EXPECT_EQ(Form1->Settings.Rate, c.rate) << c.stored;
      EXPECT_EQ(Form1->TSLabel.Caption(), c.label) << c.stored;
    });
    const auto labelWrites = std::ranges::count_if(
        platform.Of({Request::Text}),
        [](const Call& call) { return call.detail.starts_with(kTSLabel + " "); });
    EXPECT_EQ(labelWrites, c.label.empty() ? 0 : 1) << c.stored;
  }
}

TEST_F(FormTest, StoredRateThatIsNoIntegerEndsStartUpWithOneErrorBox) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "'abc' is not a valid integer value."},
      {"", "'' is not a valid integer value."},
      {"12abc", "'12abc' is not a valid integer value."},
  };
  for (const auto& [stored, text] : cases) {
    Store(stored);
    platform.calls.clear();
    // The window never shows: it is gone before the error box, and no key stays registered.
    EXPECT_EQ(RunProgram(), 0);
    const std::vector<Call> expected = {{Request::Create, kDesignTitle},
                                        {Request::Destroy},
                                        {Request::Box, "error [" + kTitle + "] " + text}};
    EXPECT_EQ(platform.Of({Request::Create, Request::Destroy, Request::Box, Request::Show}),
              expected);
    EXPECT_TRUE(platform.registeredHotKeys.empty());
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(StoredFile(), "[UserXX]\r\nTapmintJG=" + stored + "\r\n");
  }
}

TEST_F(FormTest, RefusedHotKeysWarnAndTheWindowStillWorks) {
  platform.refusedHotKeys = {StartHotKeyId, StopHotKeyId};
  RunProgram([&] {
    platform.MoveSlider(40);
    platform.ClickButton();
  });
  // Both warnings come before the window shows.
  const std::vector<Call> expected = {{Request::Box, "warning [" + kTitle + "] 1 failed!"},
                                      {Request::Box, "warning [" + kTitle + "] 2 failed!"},
                                      {Request::Show}};
  EXPECT_EQ(platform.Of({Request::Box, Request::Show}), expected);
  EXPECT_EQ(StoredFile(), "[UserXX]" + std::string(NativeLineEnd()) + "TapmintJG=40" +
                              std::string(NativeLineEnd()));
}

TEST_F(FormTest, StartKeyWorksWhileTheStopKeyWarningIsOpen) {
  platform.refusedHotKeys = {StopHotKeyId};
  platform.onMessageBox = [&](const std::string& text) {
    if (text != "2 failed!") return;
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(420);
  };
  RunProgram();
  EXPECT_EQ(platform.Of({Request::Click}).size(), 3u);
  EXPECT_EQ(platform.Of({Request::Caption}),
            (std::vector<Call>{
                {Request::Caption, "1"}, {Request::Caption, "2"}, {Request::Caption, "3"}}));
  EXPECT_FALSE(platform.windowShown);  // closed after the run; the box came before the show
}

TEST_F(FormTest, HotKeysDriveTheRunAndTheTitleCounts) {
  RunProgram([&] {
    platform.PressHotKey(2003);
    platform.timer.Advance(1000);
    EXPECT_TRUE(platform.Of({Request::Click}).empty());
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(410);  // clicks at 200, 300, 400
    platform.PressHotKey(StopHotKeyId);
    platform.timer.Advance(1000);  // and the pending one at 500
  });
  EXPECT_EQ(platform.Of({Request::Click}), (std::vector<Call>{{Request::Click, "640,360 @1200"},
                                                              {Request::Click, "640,360 @1300"},
                                                              {Request::Click, "640,360 @1400"},
                                                              {Request::Click, "640,360 @1500"}}));
  EXPECT_EQ(platform.caption, "4");
}

TEST_F(FormTest, RefusedClicksLeaveTheTitleAndTheRunGoesOn) {
  RunProgram([&] {
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(210);  // one click taken
    platform.refuseClicks = true;
    platform.timer.Advance(300);  // three refused
    EXPECT_EQ(platform.caption, "1");
    EXPECT_EQ(Form1->Run.ClickCount, 1);
    platform.refuseClicks = false;
    platform.timer.Advance(100);
  });
  EXPECT_EQ(std::ranges::count(platform.Of({Request::Click, Request::Steps}), ClickOutcome::Refused,
                               &Call::answer),
            3);
  EXPECT_EQ(platform.Of({Request::Caption}),
            (std::vector<Call>{{Request::Caption, "1"}, {Request::Caption, "2"}}));
}

TEST_F(FormTest, PendingClicksReachTheTitleOnlyOnceTheSystemTookThem) {
  RunProgram([&] {
    platform.answerLater = true;
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(500);  // four clicks sent, none answered yet
    EXPECT_EQ(platform.caption, kDesignTitle);
    platform.AnswerClicks(2, true);
    platform.AnswerClicks(1, false);  // the desktop lost this one
    EXPECT_EQ(Form1->Caption(), "2");
    platform.PressHotKey(StopHotKeyId);
    platform.timer.Advance(500);     // the stopping tick's click, then nothing
    platform.AnswerClicks(2, true);  // answers after the stop still count
    EXPECT_EQ(Form1->Run.ClickCount, 4);
    EXPECT_EQ(platform.caption, "4");  // no run goes on: the count on screen is exact
  });
  EXPECT_EQ(std::ranges::count(platform.Of({Request::Click, Request::Steps}), ClickOutcome::Pending,
                               &Call::answer),
            5);
  // No title ever shows more clicks than the system had taken by then.
  int taken = 0;
  for (const Call& call : platform.Of({Request::Taken, Request::Caption})) {
    if (call.kind == Request::Taken) ++taken;
    if (call.kind == Request::Caption) {
      EXPECT_LE(std::stoi(call.detail), taken) << call;
    }
  }
}

// A title costs the desktop a redraw of the window's frame, and no eye sees more than one per
// display frame (16 ms): the logic counts every click, the window shows a count at most once per
// frame, never more than a frame behind, and the exact count once the run is over.
TEST_F(FormTest, TheTitleIsShownAtMostOncePerFrameAndExactAfterTheRun) {
  struct Case {
    std::string rate;
    std::size_t clicks;  // in the 200 ms first countdown and 990 ms of run, and the stopping tick
    std::size_t captions;
  };
  const Case cases[] = {{"100", 101, 51}, {"70", 72, 37}, {"60", 63, 63}, {"10", 11, 11}};
  for (const Case& c : cases) {
    testing::TestPlatform p;
    Store(c.rate);
    RunProgramOn(p, [&] {
      p.PressHotKey(StartHotKeyId);
      std::uint64_t behindSince = 0;
      for (int ms = 0; ms < 1190; ++ms) {
        p.timer.Advance(1);
        if (p.caption == Form1->Caption()) behindSince = p.timer.now;
        ASSERT_LT(p.timer.now - behindSince, 16u) << c.rate << " at " << ms;
      }
      p.PressHotKey(StopHotKeyId);
      p.timer.Advance(1000);
      EXPECT_EQ(p.caption, std::to_string(c.clicks)) << c.rate;
    });
    EXPECT_EQ(p.Of({Request::Click}).size(), c.clicks) << c.rate;
    EXPECT_EQ(p.captionTimes.size(), c.captions) << c.rate;
    for (std::size_t i = 1; i + 1 < p.captionTimes.size(); ++i) {
      EXPECT_GE(p.captionTimes[i] - p.captionTimes[i - 1], 16u) << c.rate;
    }
  }
}

// However a run ends while a count is held back, no tick follows to show it: it is shown then.
TEST_F(FormTest, AHeldTitleIsShownWhenTheRunEndsWithoutACount) {
  struct Case {
    const char* end;
    std::function<void(testing::TestPlatform&)> make;
  };
  const Case cases[] = {
      {"refused stopping click",
       [](testing::TestPlatform& p) {
         p.refuseClicks = true;
         p.PressHotKey(StopHotKeyId);
       }},
      {"refused timer", [](testing::TestPlatform& p) { p.timer.refuseArming = true; }},
  };
  for (const Case& c : cases) {
    testing::TestPlatform p;
    Store("100");
    RunProgramOn(p, [&] {
      p.PressHotKey(StartHotKeyId);
      p.timer.Advance(215);  // counts 1 (shown) and 2 (held: 10 ms after the 1)
      EXPECT_EQ(Form1->Caption(), "2") << c.end;
      EXPECT_EQ(p.caption, "1") << c.end;
      c.make(p);
      p.timer.Advance(1000);
      EXPECT_FALSE(p.timer.armed) << c.end;
    });
    EXPECT_EQ(p.caption, "2") << c.end;
  }
}

// The Linux portals report a lost session from inside the click: the run stops and the box opens
// within that tick, and no tick comes to show a count held back before it.
TEST_F(FormTest, AnErrorBoxOpenedInsideAClickFindsTheHeldTitleShown) {
  Store("100");
  std::string onScreenAtBox;
  RunProgram([&] {
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(215);  // counts 1 (shown) and 2 (held: 10 ms after the 1)
    EXPECT_EQ(platform.caption, "1");
    platform.refuseClicks = true;
    platform.onRefusedClick = [&] {
      platform.onRefusedClick = nullptr;
      platform.PressHotKey(StopHotKeyId);
      Application->ShowException(Exception("The desktop portal went away"));
    };
    platform.onMessageBox = [&](const std::string&) { onScreenAtBox = platform.caption; };
    platform.timer.Advance(1000);
  });
  EXPECT_EQ(onScreenAtBox, "2");
  EXPECT_EQ(platform.Of({Request::Box}).size(), 1u);
}

TEST_F(FormTest, TickingResourcesAreHeldOnlyDuringARun) {
  RunProgram([&] {
    EXPECT_TRUE(platform.tickingRequests.empty());  // not while idle
    platform.PressHotKey(StartHotKeyId);
    EXPECT_TRUE(platform.tickingHeld);
    platform.timer.Advance(450);
    platform.PressHotKey(StopHotKeyId);
    platform.timer.Advance(1000);
    EXPECT_FALSE(platform.tickingHeld);  // the stopping tick gave it back
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(250);
    platform.CloseWindow();  // closing during a run
    EXPECT_FALSE(platform.tickingHeld);
  });
  EXPECT_EQ(platform.tickingRequests, (std::vector<bool>{true, false, true, false}));
}

TEST_F(FormTest, SliderNotificationsRewriteTheRateEvenUnchanged) {
  Store("5");
  RunProgram([&] {
    platform.MoveSlider(10);  // same position: still replaces the stored 5
    EXPECT_EQ(Form1->Settings.Rate, "10");
    EXPECT_EQ(Form1->TSLabel.Caption(), "10");
    platform.MoveSlider(37);
    EXPECT_EQ(Form1->Settings.Rate, "37");
    platform.MoveSlider(500);  // the control never reports beyond its range; clamped anyway
    EXPECT_EQ(Form1->Settings.Rate, "100");
    // A programmatic position fires only on a change.
    const auto before = platform.Of({Request::Text}).size();
    Form1->TrackBar1.SetPosition(100);
    Form1->TrackBar1.SetPosition(1000);
    EXPECT_EQ(platform.Of({Request::Text}).size(), before);
    Form1->TrackBar1.SetPosition(-4);
    EXPECT_EQ(Form1->TSLabel.Caption(), "10");
    EXPECT_EQ(platform.trackBarPosition, 10);
  });
}

TEST_F(FormTest, ConfirmStoresTheRateAndCloseStoresNothing) {
  Store("20");
  RunProgram([&] {
    platform.MoveSlider(70);
    platform.ClickButton();
    platform.MoveSlider(90);
  });
  EXPECT_EQ(StoredFile(), "[UserXX]\r\nTapmintJG=70\r\n");
}

TEST_F(FormTest, HandlerErrorsAreShownAndTheProgramGoesOn) {
  Store("0");
  fs::create_directory(folder / "sub");
  RunProgram([&] {
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(1000);
    EXPECT_EQ(platform.Of({Request::Click}).size(), 1u);
    EXPECT_EQ(platform.caption, kDesignTitle);  // count and title unchanged
    // A confirm that cannot write: the settings path is taken by a folder.
    fs::remove(folder / "Tapmint.INI");
    fs::create_directory(folder / "Tapmint.INI");
    platform.MoveSlider(60);
    platform.ClickButton();
    EXPECT_EQ(Form1->TSLabel.Caption(), "60");
    EXPECT_EQ(Form1->Settings.Rate, "60");
  });
  const std::vector<Call> boxes = {{Request::Box, "error [" + kTitle + "] Division by zero."},
                                   {Request::Box, "error [" + kTitle + "] Unable to write to " +
                                                      PathToUtf8(folder / "Tapmint.INI") + "."}};
  EXPECT_EQ(platform.Of({Request::Box}), boxes);
}

TEST_F(FormTest, ClicksGoOnWhileAnErrorBoxIsOpen) {
  fs::create_directory(folder / "Tapmint.INI");
  platform.onMessageBox = [&](const std::string&) { platform.timer.Advance(300); };
  RunProgram([&] {
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(250);
    platform.ClickButton();  // its box stays open for 300 ms
  });
  EXPECT_EQ(platform.Of({Request::Click}).size(), 4u);  // 200, then 300, 400, 500 inside the box
}

TEST_F(FormTest, ClosingReleasesBothKeysAndEndsWithZero) {
  EXPECT_EQ(RunProgram([&] {
              platform.PressHotKey(StartHotKeyId);
              platform.timer.Advance(250);
              platform.CloseWindow();
            }),
            0);
  // Both keys are let go before the message loop ends and the window goes.
  const std::vector<Call> expected = {
      {Request::Ungrab, "2001"}, {Request::Ungrab, "2002"}, {Request::Quit}, {Request::Destroy}};
  EXPECT_EQ(platform.Of({Request::Ungrab, Request::Quit, Request::Destroy}), expected);
  EXPECT_FALSE(platform.timer.armed);  // destroying the window disarms the timer
  EXPECT_TRUE(platform.registeredHotKeys.empty());
}

TEST_F(FormTest, ErrorsOutsideTheExceptionFamilyShowAnEmptyText) {
  platform.refusedHotKeys = {StartHotKeyId};
  platform.onMessageBox = [](const std::string& text) {
    if (text == "1 failed!") throw 42;
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(platform.Of({Request::Box}).back(), (Call{Request::Box, "error [" + kTitle + "] "}));
  EXPECT_TRUE(platform.Of({Request::Show}).empty());
}

// The platform may gain requests that these tests never heard of. Each test compares the calls
// of the kinds that it is about, so a call of another kind between them changes nothing it sees.
TEST_F(FormTest, CallsOfAKindNoTestAsksForLeaveWhatTheTestsCompare) {
  const auto unheardOf = static_cast<Request>(1000);
  struct Case {
    const char* name;
    std::function<void(testing::TestPlatform&)> prepare;
    std::function<void(testing::TestPlatform&)> whileRunning;  // empty: the window never runs
    std::function<std::vector<Call>(const testing::TestPlatform&)> compared;
  };
  const Case cases[] = {
      {"first start", [](testing::TestPlatform&) {}, [](testing::TestPlatform&) {},
       [](const testing::TestPlatform& p) {
         return p.Of({Request::Create, Request::Destroy, Request::Grab, Request::Ungrab,
                      Request::Box, Request::Show});
       }},
      {"stored rate that is no integer",
       [this](testing::TestPlatform&) { Store("abc"); },
       {},
       [](const testing::TestPlatform& p) {
         return p.Of({Request::Create, Request::Destroy, Request::Box, Request::Show});
       }},
      {"refused stop key, closed during a run",
       [](testing::TestPlatform& p) { p.refusedHotKeys = {StopHotKeyId}; },
       [](testing::TestPlatform& p) {
         p.PressHotKey(StartHotKeyId);
         p.timer.Advance(250);
         p.CloseWindow();
       },
       [](const testing::TestPlatform& p) {
         return p.Of({Request::Box, Request::Show, Request::Click, Request::Caption,
                      Request::Ungrab, Request::Quit, Request::Destroy});
       }},
      {"new start key",
       [](testing::TestPlatform& p) {
         p.keyAnswer = KeyCombo{kModCtrl | kModShift, 0x78};
       },
       [](testing::TestPlatform& p) { p.ChooseCommand(OptionCommand("StartKey")); },
       [](const testing::TestPlatform& p) {
         return p.Of(
             {Request::Menu, Request::Grab, Request::Ungrab, Request::Capture, Request::Text});
       }},
  };
  for (const Case& c : cases) {
    testing::TestPlatform plain;
    testing::TestPlatform grown;
    grown.alsoRecord = unheardOf;
    for (testing::TestPlatform* p : {&plain, &grown}) {
      fs::remove(folder / "Tapmint.INI");
      c.prepare(*p);
      std::function<void()> whileRunning;
      if (c.whileRunning) whileRunning = [&c, p] { c.whileRunning(*p); };
      RunProgramOn(*p, whileRunning);
      EXPECT_EQ(p->missedCommands, std::vector<std::uint32_t>{}) << c.name;
    }
    // The new kind is there, one call beside each of the others: a test that compared every call
    // would have broken.
    ASSERT_FALSE(plain.calls.empty()) << c.name;
    EXPECT_EQ(std::ranges::count(grown.calls, unheardOf, &Call::kind),
              static_cast<std::ptrdiff_t>(plain.calls.size()))
        << c.name;
    EXPECT_NE(grown.calls, plain.calls) << c.name;
    const auto compared = c.compared(plain);
    EXPECT_FALSE(compared.empty()) << c.name;
    EXPECT_EQ(c.compared(grown), compared) << c.name;
  }
}

TEST(DefaultTitle, FromTheExecutableName) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Tools\\CLICKER.EXE", "Clicker"},
      {"/usr/bin/my.tool.exe", "my"},
      {"/opt/tapmint", "tapmint"},
      {"/x/.hidden", ""},
      {"/x/ÄBC.bin", "Äbc"},
      {"/x/tApMiNt", "tapmint"},
  };
  for (const auto& [path, title] : cases) {
#ifndef _WIN32
    if (std::string(path).find('\\') != std::string::npos) continue;
#endif
    EXPECT_EQ(DefaultTitle(fs::u8path(path)), title) << path;
  }
  EXPECT_EQ(DefaultTitle(fs::path("CLICKER.EXE")), "Clicker");
}

TEST(WithFullStop, AddsOneWhenTheLastByteIsAboveTheDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},       {"abc", "abc."}, {"done.", "done."}, {"wow!", "wow!"},
      {"(x)", "(x)"}, {"it'", "it'"},  {"a ", "a "},       {"a\n", "a\n"},
      {"7", "7."},    {"a/", "a/."},   {"a:", "a:."},      {"a?", "a?."},
      {"a-", "a-"},   {"a,", "a,"},    {"编制", "编制."},  {"x》", "x》."},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(WithFullStop(text), shown) << text;
}

}  // namespace
}  // namespace tapmint

namespace tapmint {
namespace {

using OptionsFormTest = FormTest;
const std::string kLabel1 = std::to_string(static_cast<unsigned>(ControlId::Label1));

TEST_F(OptionsFormTest, MenuChoicesTakeEffectAtOnceAndAreStoredBesideTheRate) {
  Store("20");
  platform.numberAnswer = 4;
  platform.pointsAnswer = std::vector<TPoint>{{300, 200}};
  RunProgram([&] {
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(200);  // one click as today
    platform.ChooseCommand(OptionCommand("Button", 1));
    platform.timer.Advance(50);  // a right click
    platform.ChooseCommand(OptionCommand("DoubleClick"));
    // Four clicks in this run: one tick more.
    platform.ChooseCommand(OptionCommand("StopAfter"));
    platform.timer.Advance(1000);
    EXPECT_FALSE(Form1->Run.Clicking);
    platform.ChooseCommand(OptionCommand("Variation", 30));
    platform.ChooseCommand(OptionCommand("Point", kPointsPick));
    platform.ClickButton();  // the confirm stores the rate alone, as ever
    platform.CloseMenu();
  });
  const std::vector<Call> expected = {{Request::Click, "640,360 @200"},
                                      {Request::Click, "640,360 @250 Right"},
                                      {Request::Click, "640,360 @300 Right x2"}};
  EXPECT_EQ(platform.Of({Request::Click}), expected);
  EXPECT_EQ(platform.caption, "4");
  EXPECT_EQ(StoredFile(),
            "[UserXX]\r\nTapmintJG=20\r\n[Options]\r\nButton=Right\r\nDoubleClick=1\r\n"
            "StopAfter=4\r\nVariation=30\r\nPoint=300,200\r\n");
  // The fixed point's entries are there where the platform can click at a point, and checked.
  const MenuEntry* fixed = platform.MenuEntryOf(OptionCommand("Point", kPointsPick));
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->text, "固定位置（300,200）…");
  EXPECT_TRUE(fixed->checked);
}

TEST_F(OptionsFormTest, CancelledQuestionsAndClosedMenusChangeNothing) {
  Store("20");
  const auto before = StoredFile();
  RunProgram([&] {
    platform.CloseMenu();  // closed without a choice
    platform.ChooseCommand(OptionCommand("StopAfter"));
    platform.ChooseCommand(OptionCommand("Point", kPointsPick));
    platform.ChooseCommand(OptionCommand("StartKey"));
    EXPECT_EQ(Form1->Run.Options, ClickOptions());
  });
  EXPECT_EQ(StoredFile(), before);
  EXPECT_EQ(platform.Of({Request::Box}).size(), 0u);
}

TEST_F(OptionsFormTest, NewKeysAreRegisteredAtOnceAndNamedInTheLegendAndOneKeyForBothToggles) {
  platform.keyAnswer = KeyCombo{kModCtrl | kModShift, 0x78};  // Ctrl+Shift+F9
  platform.refusedHotKeys = {StartHotKeyId};
  // The keys, the question for the new one and the legend, in the order made.
  const auto keyCalls = [&] {
    return platform.Of(
        {Request::Menu, Request::Grab, Request::Ungrab, Request::Capture, Request::Text});
  };
  std::vector<Call> seen;
  RunProgram([&] {
    EXPECT_EQ(platform.Of({Request::Box}).size(), 1u);  // "1 failed!" at start
    platform.calls.clear();
    platform.refusedHotKeys.clear();
    platform.ChooseCommand(OptionCommand("StartKey"));
    EXPECT_EQ(Form1->Label1.Caption(), "起动热键：Ctrl+Shift+F9   中止热键：Ctrl+F12");
    // The start key's combination for the stop key too: one key that starts and stops, which
    // is registered once.
    platform.keyAnswer = KeyCombo{kModCtrl | kModShift, 0x78};
    platform.ChooseCommand(OptionCommand("StopKey"));
    seen = keyCalls();
  });
  const std::vector<Call> expected = {
      {Request::Menu, "pointer"},
      {Request::Ungrab, "2001"},
      {Request::Ungrab, "2002"},
      {Request::Capture, "设置起动热键"},
      // The legend follows the registration, whose answer names the keys in force.
      {Request::Grab, "2001 6 120"},
      {Request::Grab, "2002 2 123"},
      {Request::Text, kLabel1 + " 起动热键：Ctrl+Shift+F9   中止热键：Ctrl+F12"},
      {Request::Menu, "pointer"},
      {Request::Ungrab, "2001"},
      {Request::Ungrab, "2002"},
      {Request::Capture, "设置中止热键"},
      {Request::Grab, "2001 6 120"},
      {Request::Text, kLabel1 + " 起动/中止热键：Ctrl+Shift+F9"}};
  EXPECT_EQ(seen, expected);
  // A file that the options start has the system's own line ends.
  const std::string end(NativeLineEnd());
  EXPECT_EQ(StoredFile(),
            "[Options]" + end + "StartKey=Ctrl+Shift+F9" + end + "StopKey=Ctrl+Shift+F9" + end);
}

TEST_F(OptionsFormTest, AKeyPointsAndAStopOnMoveAreChosenInTheMenuAndStored) {
  Store("20");
  RunProgram([&] {
    // A key in place of the button; any key, since it is pressed rather than listened for.
    platform.keyAnswer = KeyCombo{0, 'E'};
    platform.ChooseCommand(OptionCommand("Key"));
    EXPECT_EQ(platform.keyUses.back(), KeyUse::Press);
    EXPECT_EQ(Form1->Run.Options.key, (KeyCombo{0, 'E'}));
    platform.ChooseCommand(OptionCommand("Key"));  // the menu names the key, checked
    const MenuEntry* entry = platform.MenuEntryOf(OptionCommand("Key"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text, "键盘按键（E）…");
    EXPECT_TRUE(entry->checked);
    EXPECT_FALSE(platform.MenuEntryOf(OptionCommand("Button", 0))->checked);

    platform.pointsAnswer = std::vector<TPoint>{{1, 2}, {3, 4}, {5, 6}};
    platform.ChooseCommand(OptionCommand("Point", kPointsPick));
    platform.numberAnswer = 40;
    platform.ChooseCommand(OptionCommand("StopOnMove"));
    platform.ChooseCommand(OptionCommand("Point", kPointsPick));  // shows the menu as it stands now
    EXPECT_EQ(platform.MenuEntryOf(OptionCommand("Point", kPointsPick))->text,
              "固定位置（3 个点）…");
    EXPECT_EQ(Form1->Run.Options.stopOnMove, 40u);
    platform.pointsAnswer.reset();  // a pick cancelled keeps the points

    // The mouse button again: the key goes, from the file too.
    platform.ChooseCommand(OptionCommand("Button", 0));
    EXPECT_EQ(Form1->Run.Options.key, std::nullopt);
    platform.CloseMenu();
  });
  // Each in the file's own line ends, in the order chosen; an empty Key is the mouse button.
  EXPECT_EQ(StoredFile(),
            "[UserXX]\r\nTapmintJG=20\r\n[Options]\r\nKey=\r\nPoint=1,2;3,4;5,6\r\n"
            "StopOnMove=40\r\nButton=Left\r\n");
}

TEST_F(OptionsFormTest, WhereThePointerIsUnseenThereIsNoStopOnMove) {
  platform.clicksAtPoint = false;
  RunProgram([&] {
    platform.CloseMenu();
    EXPECT_EQ(platform.MenuEntryOf(OptionCommand("StopOnMove")), nullptr);
    for (const MenuEntry& entry : platform.menu)
      EXPECT_EQ(entry.text.find("移动鼠标"), std::string::npos);
  });
}

// The user finds each choice by its text, in the window's language; the other tests choose by
// command, so this one is where the texts are checked.
TEST_F(OptionsFormTest, TheMenuNamesEachChoiceInTheWindowsLanguage) {
  const std::pair<std::uint32_t, std::string> labels[] = {
      {OptionCommand("Button", 0), "左键"},
      {OptionCommand("Button", 1), "右键"},
      {OptionCommand("Button", 2), "中键"},
      {OptionCommand("Key"), "键盘按键…"},
      {OptionCommand("DoubleClick"), "双击"},
      {OptionCommand("StopAfter"), "点击指定次数后停止…"},
      {OptionCommand("Variation", 0), "不浮动"},
      {OptionCommand("Variation", 30), "±30%"},
      {OptionCommand("HoldToClick"), "按住起动热键时点击"},
      {OptionCommand("Interval"), "点击间隔…"},
      {OptionCommand("PressTime"), "按下时长…"},
      {OptionCommand("StopAfterSeconds"), "运行指定时间后停止…"},
      {OptionCommand("StartDelay"), "起动延迟…"},
      {OptionCommand("StartKey"), "设置起动热键（Ctrl+F11）…"},
      {OptionCommand("StopKey"), "设置中止热键（Ctrl+F12）…"},
      {OptionCommand("Point", kPointsAtPointer), "鼠标指针处"},
      {OptionCommand("Point", kPointsPick), "固定位置…"},
      {OptionCommand("StopOnMove"), "移动鼠标时停止…"},
  };
  RunProgram([&] { platform.CloseMenu(); });
  for (const auto& [command, label] : labels) {
    const MenuEntry* entry = platform.MenuEntryOf(command);
    ASSERT_NE(entry, nullptr) << label;
    EXPECT_EQ(entry->text, label);
  }
}

// A desktop that binds another combination than the one asked for (a portal whose user chose
// the keys): the legend names the key in force, also after any later change of the options.
TEST_F(OptionsFormTest, TheLegendNamesTheKeysTheDesktopBoundAfterEveryChange) {
  platform.grantedAs[StartHotKeyId] = "Win+F11";
  RunProgram([&] {
    EXPECT_EQ(Form1->Label1.Caption(), "起动热键：Win+F11   中止热键：Ctrl+F12");
    platform.numberAnswer = 2000;
    platform.ChooseCommand(OptionCommand("Interval"));
    EXPECT_EQ(Form1->Label1.Caption(), "起动热键：Win+F11   中止热键：Ctrl+F12   间隔 2 秒");
    platform.ChooseCommand(OptionCommand("HoldToClick"));
    EXPECT_EQ(Form1->Label1.Caption(), "按住 Win+F11 点击   中止热键：Ctrl+F12   间隔 2 秒");
    // A new stop key is registered anew; the desktop keeps the start key it bound.
    platform.keyAnswer = KeyCombo{kModAlt, 0x7B};
    platform.ChooseCommand(OptionCommand("StopKey"));
    EXPECT_EQ(Form1->Label1.Caption(), "按住 Win+F11 点击   中止热键：Alt+F12   间隔 2 秒");
  });
}

// Bad values of the options and of the sequence are named in the one box at start; a bad step is
// left out and the others run. The editor's sequence is in force at once and stored, a step that
// the file held past its end left empty.
TEST_F(OptionsFormTest, TheSequenceIsReadEditedAndStoredAndItsBadStepsNamedOnce) {
  std::ofstream(folder / "Tapmint.INI", std::ios::binary)
      << "[UserXX]\r\nTapmintJG=20\r\n[Options]\r\nStopAfter=x\r\n[Sequence]\r\n"
         "Step1=Point=oops\r\nStep2=Clicks=2\r\nStep3=Key=E;Wait=100\r\nStep4=Key=Ctrl+F12\r\n";
  RunProgram([&] {
    const auto boxes = platform.Of({Request::Box});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].detail.find("[Options]: unknown value; the default is used.\nStopAfter=x"),
              std::string::npos)
        << boxes[0].detail;
    EXPECT_NE(boxes[0].detail.find("[Sequence]: unknown value.\nStep1 is left out: Point=oops\n"
                                   "Step4 is left out: Key=Ctrl+F12"),
              std::string::npos)
        << boxes[0].detail;
    EXPECT_EQ(Form1->Run.Sequence.steps.size(), 2u);
    EXPECT_EQ(Form1->Label1.Caption(), "起动热键：Ctrl+F11   中止热键：Ctrl+F12   序列 2 步");
    std::string bad;
    platform.sequenceAnswer = ClickSequence{3, {*ParseStep("Point=5,6;Button=Right", bad)}};
    platform.ChooseCommand(kCommandSequence);
    EXPECT_EQ(platform.Of({Request::Edit}).back().detail, "Clicks=2 | Key=E;Wait=100");
    EXPECT_EQ(Form1->Run.Sequence, *platform.sequenceAnswer);
    EXPECT_EQ(Form1->Label1.Caption(), "起动热键：Ctrl+F11   中止热键：Ctrl+F12   序列 1 步");
    platform.sequenceAnswer.reset();  // cancelled: nothing changes
    platform.ChooseCommand(kCommandSequence);
    // A step that presses the stop key: a box, and the editor again, here cancelled.
    platform.sequenceAnswer = ClickSequence{0, {*ParseStep("Key=Ctrl+F12", bad)}};
    platform.onMessageBox = [&](const std::string&) { platform.sequenceAnswer.reset(); };
    platform.ChooseCommand(kCommandSequence);
    platform.onMessageBox = {};
    EXPECT_EQ(platform.Of({Request::Box}).size(), 2u);
    EXPECT_EQ(platform.Of({Request::Edit}).size(), 4u);
    EXPECT_EQ(Form1->Run.Sequence.steps.size(), 1u);
    EXPECT_EQ(platform.MenuEntryOf(kCommandSequence)->text, "点击序列（1 步）…");
  });
  EXPECT_EQ(StoredFile(),
            "[UserXX]\r\nTapmintJG=20\r\n[Options]\r\nStopAfter=x\r\n[Sequence]\r\n"
            "Step1=Point=5,6;Button=Right\r\nStep2=\r\nStep3=\r\nStep4=\r\nRepeat=3\r\n");
}

// The menu refuses a key to press that is the stop key, and a start key that is the key to press:
// one box each, and nothing changes.
TEST_F(OptionsFormTest, AKeyToPressThatIsAHotKeyIsRefusedWithABox) {
  RunProgram([&] {
    platform.keyAnswer = kDefaultStopKey;
    platform.ChooseCommand(OptionCommand("Key"));
    EXPECT_EQ(Form1->Run.Options.key, std::nullopt);
    platform.keyAnswer = KeyCombo{kModAlt, 'E'};
    platform.ChooseCommand(OptionCommand("Key"));
    ASSERT_EQ(Form1->Run.Options.key, (KeyCombo{kModAlt, 'E'}));
    platform.ChooseCommand(OptionCommand("StartKey"));
    EXPECT_EQ(Form1->Run.Options.startKey, kDefaultStartKey);
    EXPECT_TRUE(platform.registeredHotKeys.contains(StartHotKeyId));
    const auto boxes = platform.Of({Request::Box});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].detail.find(kKeyClash), std::string::npos);
  });
  EXPECT_EQ(StoredFile(), "[Options]" + std::string(NativeLineEnd()) + "Key=Alt+E" +
                              std::string(NativeLineEnd()));
}

// A settings file that is there but cannot be read (here a folder of that name) is said in the box
// at start; the defaults are used.
TEST_F(OptionsFormTest, ASettingsFileThatCannotBeReadIsSaidAtStart) {
  fs::create_directories(folder / "Tapmint.INI");
  RunProgram([&] {
    const auto boxes = platform.Of({Request::Box});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].detail.find(kSettingsUnreadable), std::string::npos) << boxes[0].detail;
    EXPECT_EQ(Form1->Settings.Rate, "10");
  });
}

TEST_F(OptionsFormTest, TimingChoicesAreStoredAndTheLegendSaysWhatIsInForce) {
  RunProgram([&] {
    platform.numberAnswer = 2000;
    platform.ChooseCommand(OptionCommand("Interval"));
    EXPECT_EQ(Form1->Label1.Caption(), "起动热键：Ctrl+F11   中止热键：Ctrl+F12   间隔 2 秒");
    EXPECT_TRUE(Form1->Run.Options.interval == 2000);
    platform.ChooseCommand(OptionCommand("HoldToClick"));
    EXPECT_EQ(Form1->Label1.Caption(), "按住 Ctrl+F11 点击   中止热键：Ctrl+F12   间隔 2 秒");
    platform.numberAnswer = 40;
    platform.ChooseCommand(OptionCommand("PressTime"));
    // The menu shows each value that is not the default.
    platform.CloseMenu();
    const MenuEntry* pressTime = platform.MenuEntryOf(OptionCommand("PressTime"));
    ASSERT_NE(pressTime, nullptr);
    EXPECT_EQ(pressTime->text, "按下时长（40 毫秒）…");
    EXPECT_TRUE(pressTime->checked);
    // Held to click: the key's press starts a run on the new schedule, its release ends it at
    // once, with the press it holds let go.
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(2220);
    platform.ReleaseHotKey(StartHotKeyId);
    platform.timer.Advance(5000);
  });
  const std::vector<Call> steps = {{Request::Steps, "press Left @200"},
                                   {Request::Steps, "release Left @240"},
                                   {Request::Steps, "press Left @2200"},
                                   {Request::Steps, "release Left @2220"}};
  EXPECT_EQ(platform.Of({Request::Steps}), steps);
  const std::string end(NativeLineEnd());
  EXPECT_EQ(StoredFile(), "[Options]" + end + "Interval=2000" + end + "HoldToClick=1" + end +
                              "PressTime=40" + end);
}

TEST_F(OptionsFormTest, TheEndOfTheSessionLetsGoOfAHeldPress) {
  std::ofstream(folder / "Tapmint.INI", std::ios::binary)
      << "[Options]\r\nPressTime=5000\r\nInterval=10000\r\n";
  RunProgram([&] {
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(300);
    EXPECT_EQ(platform.Of({Request::Steps}),
              (std::vector<Call>{{Request::Steps, "press Left @200"}}));
    platform.Send(kMsgEndSession);
    EXPECT_EQ(platform.Of({Request::Steps}),
              (std::vector<Call>{{Request::Steps, "press Left @200"},
                                 {Request::Steps, "release Left @300"}}));
  });
  // Nothing pressed or let go of after.
  EXPECT_EQ(platform.Of({Request::Steps}).size(), 2u);
}

TEST_F(OptionsFormTest, OneKeyForBothIsRegisteredOnceAndToggles) {
  std::ofstream(folder / "Tapmint.INI", std::ios::binary)
      << "[Options]\r\nStartKey=Ctrl+F9\r\nStopKey=ctrl+f9\r\nInterval=100\r\n";
  RunProgram([&] {
    EXPECT_EQ(Form1->Label1.Caption(), "起动/中止热键：Ctrl+F9   间隔 100 毫秒");
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(450);
    platform.PressHotKey(StartHotKeyId);
    platform.timer.Advance(1000);
  });
  EXPECT_EQ(platform.Of({Request::Grab}), (std::vector<Call>{{Request::Grab, "2001 2 120"}}));
  EXPECT_EQ(platform.Of({Request::Click}).size(), 3u);
  EXPECT_EQ(platform.caption, "3");
}

TEST_F(OptionsFormTest, StoredOptionsApplyAtStartAndBadValuesWarnOnceLeavingTheFile) {
  const std::string file =
      "[UserXX]\r\nTapmintJG=50\r\n[Options]\r\nButton=Banana\r\nStopAfter=-3\r\n"
      "StartKey=Alt+F9\r\nPoint=5,6\r\n";
  std::ofstream(folder / "Tapmint.INI", std::ios::binary) << file;
  platform.clicksAtPoint = false;  // a desktop that tells no program where anything is
  RunProgram([&] {
    EXPECT_EQ(Form1->Label1.Caption(), "起动热键：Alt+F9   中止热键：Ctrl+F12");
    EXPECT_TRUE(Form1->Run.Options.points.empty());
    platform.CloseMenu();
  });
  const auto boxes = platform.Of({Request::Box});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].detail.find("Button=Banana"), std::string::npos);
  EXPECT_NE(boxes[0].detail.find("StopAfter=-3"), std::string::npos);
  EXPECT_EQ(platform.Of({Request::Grab}),
            (std::vector<Call>{{Request::Grab, "2001 1 120"}, {Request::Grab, "2002 2 123"}}));
  EXPECT_EQ(StoredFile(), file);
  EXPECT_EQ(platform.MenuEntryOf(OptionCommand("Point", kPointsAtPointer)), nullptr);
  EXPECT_EQ(platform.MenuEntryOf(OptionCommand("Point", kPointsPick)), nullptr);
  for (const MenuEntry& entry : platform.menu) EXPECT_NE(entry.text, "点击位置");
}

}  // namespace
}  // namespace tapmint
