#pragma once

#include <cstdint>
#include <set>

namespace tapmint::linux_desktop {

// What the running instance does with a start or stop command from the command line.
enum class CommandAnswer {
  Take,      // delivered as the hot key would be
  NotYet,    // start-up has not reached the keys yet
  NoLonger,  // the window has closed and given its keys back
};

// Follows which hot keys the command line serves and answers each command. A stop is taken
// whenever a start could be: the keys are registered one after the other, each refusal shown in a
// box whose own event loop goes on running, so a run begun by a start command while the start key
// is refused must not wait for that box before a stop can end it.
class CommandGate {
 public:
  void Register(std::uint32_t id);
  void Unregister(std::uint32_t id);
  CommandAnswer Answer(std::uint32_t id) const;

 private:
  std::set<std::uint32_t> registered_;
  bool everRegistered_ = false;
};

}  // namespace tapmint::linux_desktop
