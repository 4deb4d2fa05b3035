#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>

#include "desktop/linux/InputBackends.h"
#include "desktop/linux/portal/PortalCalls.h"

namespace tapmint::linux_desktop {

// Clicks through the XDG RemoteDesktop portal, with a pointer device only (device type 2). The
// session is asked for at start-up, without waiting: the desktop may ask the user, and until it
// has agreed a click reports that it was not sent. Each click is two NotifyPointerButton calls
// (evdev BTN_LEFT pressed, then released) that go out without waiting for their replies, so a
// tick takes no longer than on X11. When the user refuses, or the desktop ends the session, or a
// call fails, `onFailure` gets a sentence that says why, once, and every later click reports that
// it was not sent.
class PortalPointer : public PointerDevice {
 public:
  using FailureHandler = std::function<void(const QString& reason)>;
  PortalPointer(QDBusConnection bus, unsigned version, FailureHandler onFailure);
  ~PortalPointer() override;

  bool ReadPosition(TPoint& point) override;
  bool SendLeftClick() override;

 private:
  enum class State { Starting, Ready, Failed };
  void Fail(const QString& reason);
  void OnStarted(unsigned response, const QVariantMap& results);

  QDBusConnection bus_;
  unsigned version_;
  FailureHandler onFailure_;
  State state_ = State::Starting;
  QString session_;
  SignalRelay closed_;
};

}  // namespace tapmint::linux_desktop
