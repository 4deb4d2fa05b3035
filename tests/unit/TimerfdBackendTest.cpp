// The Linux click timer against a real event loop: the rules that CountdownTimer relies on, and
// that a handler's disarm, held until the handler ends, keeps them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "desktop/linux/TimerfdBackend.h"

using tapmint::linux_desktop::TimerfdBackend;
using namespace std::chrono_literals;

namespace {

void RunLoopFor(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(TimerfdBackendTest, HandlerThatDisarmsAndArmsGetsTheNextTickAndOneThatOnlyDisarmsNone) {
  int ticks = 0;
  std::unique_ptr<TimerfdBackend> timer;
  timer = std::make_unique<TimerfdBackend>([&] {
    ++ticks;
    timer->Disarm();
    if (ticks < 5) timer->Arm(10);
  });
  ASSERT_TRUE(timer->Arm(10));
  RunLoopFor(1000ms);  // five ticks take 50 ms
  EXPECT_EQ(ticks, 5);
}

TEST(TimerfdBackendTest, ArmedTimerRepeatsUntilDisarmed) {
  int ticks = 0;
  TimerfdBackend timer([&] { ++ticks; });
  ASSERT_TRUE(timer.Arm(10));
  RunLoopFor(500ms);
  timer.Disarm();
  const int whileArmed = ticks;
  EXPECT_GE(whileArmed, 5);
  RunLoopFor(100ms);
  EXPECT_EQ(ticks, whileArmed);
}

TEST(TimerfdBackendTest, LoopRunInsideAHandlerThatDisarmedGetsNoTick) {
  int ticks = 0;
  std::unique_ptr<TimerfdBackend> timer;
  timer = std::make_unique<TimerfdBackend>([&] {
    ++ticks;
    timer->Disarm();
    RunLoopFor(100ms);  // as a box does; the countdown would have ended ten times meanwhile
  });
  ASSERT_TRUE(timer->Arm(10));
  RunLoopFor(600ms);
  EXPECT_EQ(ticks, 1);
}

TEST(TimerfdBackendTest, LoopRunInsideAHandlerThatArmedGetsItsTicks) {
  int ticks = 0;
  std::unique_ptr<TimerfdBackend> timer;
  timer = std::make_unique<TimerfdBackend>([&] {
    if (++ticks > 1) return;
    timer->Disarm();
    timer->Arm(10);
    RunLoopFor(300ms);
    timer->Disarm();
  });
  ASSERT_TRUE(timer->Arm(10));
  RunLoopFor(600ms);
  EXPECT_GE(ticks, 1 + 5);
  const int atTheEnd = ticks;
  RunLoopFor(100ms);
  EXPECT_EQ(ticks, atTheEnd);
}

TEST(TimerfdBackendTest, DisarmDropsAnExpiryNotYetHandled) {
  int ticks = 0;
  TimerfdBackend timer([&] { ++ticks; });
  ASSERT_TRUE(timer.Arm(10));
  std::this_thread::sleep_for(50ms);  // the countdown ends while no loop runs
  timer.Disarm();
  RunLoopFor(100ms);
  EXPECT_EQ(ticks, 0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
