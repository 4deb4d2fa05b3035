#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace tapmint::linux_desktop {

// SIGTERM, SIGHUP and SIGINT (the end of the session, a closed terminal, Ctrl+C): `onEnd` runs on
// the GUI thread first, to let go of a button that a run holds down, which the X server and the
// compositors would otherwise keep down once the program is gone; then the signal ends the
// program as it would have without Tapmint's handler. The handler only writes the signal's number
// to a socket that the event loop watches (the self-pipe trick; Qt offers no portable signal
// hook).
class EndSignals {
 public:
  explicit EndSignals(std::function<void()> onEnd);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onEnd_;
};

}  // namespace tapmint::linux_desktop
