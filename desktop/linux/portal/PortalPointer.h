#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "desktop/linux/InputBackends.h"
#include "desktop/linux/portal/PortalCalls.h"

namespace tapmint::linux_desktop {

// Clicks through the XDG RemoteDesktop portal, with a pointer device only (device type 2). The
// session is asked for at start-up, without waiting: the desktop may ask the user, and until it
// has agreed a click reports that it was not sent. From portal version 2 on, the user's consent
// is kept (persist mode 2, the restore token in $XDG_STATE_HOME/tapmint/), and where libei can be
// loaded the clicks go through the compositor's EIS connection (ConnectToEIS). Otherwise each
// click is two NotifyPointerButton calls (evdev BTN_LEFT pressed, then released) that go out
// without waiting for their replies, so a tick takes no longer than on X11; such a click is
// pending until both replies have come, and taken only if neither is an error. When the user
// refuses, or the session cannot be made or started, or the desktop ends it, or a call fails,
// `onFailure` gets what happened and a sentence that says why, once, and every later click reports
// that it was not sent. A portal that dies ends the session in the same way, and the clicks it had
// not answered count as not taken; so does a compositor that closes the EIS connection. After such
// a loss (not after a refusal) the next start key, or a portal that starts again, asks for a new
// session.
class EisPointer;

class PortalPointer : public PointerDevice {
 public:
  enum class Failure {
    NotStarted,  // the portal could not make or start a session: another way may still click
    Refused,     // the user said no
    Ended        // the session ran, and the desktop ended it or stopped taking clicks
  };
  using FailureHandler = std::function<void(Failure failure, const QString& reason)>;
  PortalPointer(QDBusConnection bus, unsigned version, FailureHandler onFailure);
  ~PortalPointer() override;

  bool ReadPosition(TPoint& point) override;
  ClickOutcome SendSteps(const ClickStretch& stretch) override;
  bool RunStarting() override;

 private:
  enum class State { Starting, Ready, Failed };
  // A stretch's presses and releases sent through NotifyPointerButton, one call after another's
  // answer, until the last answer settles it.
  struct UnansweredStretch {
    struct Call {
      std::uint32_t button = 0;  // or a key's code, for a key
      unsigned state = 0;
      bool key = false;
    };
    std::array<Call, ClickStretch::kMaxSteps> calls{};
    std::size_t count = 0;
    std::size_t next = 0;  // the call that goes next
    bool settled = false;
  };
  // Asks the desktop for a session, as at start-up, with the stored restore token if `withToken`.
  void Begin(bool withToken = true);
  void ForgetSession();
  void Fail(Failure failure, const QString& reason);
  void PortalLost();
  void SettleUnanswered();
  void RetireEis();
  // The next NotifyPointerButton call of `stretch`; the answer to its last settles it.
  void SendButton(const std::shared_ptr<UnansweredStretch>& stretch);
  void OnStarted(unsigned response, const QVariantMap& results);
  void ConnectToEis();

  QDBusConnection bus_;
  unsigned version_;
  FailureHandler onFailure_;
  State state_ = State::Starting;
  int attempt_ = 0;
  bool askAgain_ = false;  // the failure was a lost portal or connection, which a new session cures
  bool keyboard_ = false;  // the desktop gave the keyboard too
  QString session_;
  SignalRelay closed_;
  QDBusServiceWatcher owner_;
  std::unique_ptr<EisPointer> eis_;
  std::map<int, std::unique_ptr<EisPointer>> retired_;  // waiting for their last answers
  int retiredCount_ = 0;
  // In the order sent; only the first has a call on its way.
  std::deque<std::shared_ptr<UnansweredStretch>> unanswered_;
};

}  // namespace tapmint::linux_desktop
