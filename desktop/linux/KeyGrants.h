#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapmint::linux_desktop {

// How a desktop with a shortcut service answered one of the program's global keys.
enum class DesktopKeyAnswer {
  Granted,
  Refused,  // the user declined, or the desktop would not bind that combination
  // The service could bind no key at all: the keys are left to the command line, which the
  // desktop's own keyboard settings reach.
  NoService,
  // No answer from the service, in a compositor that binds its keys to the program's commands in
  // its own configuration: the service there is another desktop's, which cannot serve this one.
  ForeignService,
};

// The refusal that a service's state makes of a key it did not grant.
DesktopKeyAnswer RefusalKind(bool serviceUnavailable, bool keysFromCommands, bool serviceAnswered);

// Whether a key counts as bound where keys come from the command line and, beside it, from the
// desktop's service. Only the instance that holds the command line binds keys with the desktop:
// a desktop's shortcuts belong to the application, and a second instance would click along with
// the first, so it is refused as the X server refuses a second grab. Only a desktop's refusal is
// worth a box; `desktop` is empty where the desktop has no service.
bool KeyCountsAsBound(bool holdsCommandLine, std::optional<DesktopKeyAnswer> desktop);

}  // namespace tapmint::linux_desktop
