#include <gtest/gtest.h>

#include "core/Types.h"
#include "desktop/linux/control/CommandGate.h"

namespace tapmint::linux_desktop {
namespace {

TEST(CommandGate, BeforeAnyKeyEveryCommandIsToldToWait) {
  const CommandGate gate;
  EXPECT_EQ(gate.Answer(StartHotKeyId), CommandAnswer::NotYet);
  EXPECT_EQ(gate.Answer(StopHotKeyId), CommandAnswer::NotYet);
}

// The start key is registered first and a refusal of the desktop's shortcut opens a box before
// the stop key is registered: a run started meanwhile must be stoppable.
TEST(CommandGate, StopIsTakenWheneverStartIs) {
  CommandGate gate;
  gate.Register(StartHotKeyId);
  EXPECT_EQ(gate.Answer(StartHotKeyId), CommandAnswer::Take);
  EXPECT_EQ(gate.Answer(StopHotKeyId), CommandAnswer::Take);
  gate.Register(StopHotKeyId);
  EXPECT_EQ(gate.Answer(StopHotKeyId), CommandAnswer::Take);
}

TEST(CommandGate, AStopKeyAloneTakesNoStart) {
  CommandGate gate;
  gate.Register(StopHotKeyId);
  EXPECT_EQ(gate.Answer(StopHotKeyId), CommandAnswer::Take);
  EXPECT_EQ(gate.Answer(StartHotKeyId), CommandAnswer::NoLonger);
}

TEST(CommandGate, AfterTheWindowGaveItsKeysBackNothingIsTaken) {
  CommandGate gate;
  gate.Register(StartHotKeyId);
  gate.Register(StopHotKeyId);
  gate.Unregister(StartHotKeyId);
  EXPECT_EQ(gate.Answer(StartHotKeyId), CommandAnswer::NoLonger);
  EXPECT_EQ(gate.Answer(StopHotKeyId), CommandAnswer::Take);
  gate.Unregister(StopHotKeyId);
  EXPECT_EQ(gate.Answer(StopHotKeyId), CommandAnswer::NoLonger);
}

}  // namespace
}  // namespace tapmint::linux_desktop
