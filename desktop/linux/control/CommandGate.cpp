/*
 * Keeps the registered hot key ids in a set and answers each command from it.
 */
#include "desktop/linux/control/CommandGate.h"

#include "core/Types.h"

namespace tapmint::linux_desktop {

void CommandGate::Register(std::uint32_t id) {
  registered_.insert(id);
  everRegistered_ = true;
}

void CommandGate::Unregister(std::uint32_t id) {
  registered_.erase(id);
}

CommandAnswer CommandGate::Answer(std::uint32_t id) const {
  if (registered_.count(id)) return CommandAnswer::Take;
  if (id == StopHotKeyId && registered_.count(StartHotKeyId)) return CommandAnswer::Take;
  // The flag is never cleared, so an empty set after a registration reads as NoLonger.
  return everRegistered_ ? CommandAnswer::NoLonger : CommandAnswer::NotYet;
}

}  // namespace tapmint::linux_desktop
