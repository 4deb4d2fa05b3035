/*
 * Carries an end signal from its handler through a socket pair to the event loop, which runs the
 * callback and raises the signal again. The pair is shared by the whole process, so only one
 * EndSignals may live at a time.
 */
#include "desktop/linux/EndSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace tapmint::linux_desktop {
namespace {

int sockets[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

void OnSignal(int signal) {
  const char byte = static_cast<char>(signal);
  // Async-signal-safe; a full socket already holds a request.
  [[maybe_unused]] const auto written = ::write(sockets[0], &byte, 1);
}

}  // namespace

EndSignals::EndSignals(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {
  // Without a socket pair no handler is installed, and the signals act as before.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(sockets[1], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char signal = 0;
    if (::read(sockets[1], &signal, 1) != 1) return;
    if (onEnd_) onEnd_();
    // Ended by the signal, as without this handler: whoever sent it learns so.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  });
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

EndSignals::~EndSignals() {
  // The default actions come back before the sockets close, so that no handler writes to a closed
  // descriptor.
  for (const int signal : kSignals) std::signal(signal, SIG_DFL);
  notifier_.reset();
  for (int& fd : sockets) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace tapmint::linux_desktop
