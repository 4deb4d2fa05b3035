#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace tapmint::linux_desktop {

// The XDG desktop portal's service, object and the interfaces that Tapmint uses.
inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kGlobalShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr char kRemoteDesktopInterface[] = "org.freedesktop.portal.RemoteDesktop";

// Hands every D-Bus signal that it is connected to on to a function; QtDBus delivers signals only
// to slots, and a slot that takes the whole message takes a signal of any signature.
class SignalRelay : public QObject {
  Q_OBJECT

 public:
  explicit SignalRelay(std::function<void(const QDBusMessage&)> onSignal)
      : onSignal_(std::move(onSignal)) {}

 public slots:
  void Receive(const QDBusMessage& message) { onSignal_(message); }

 private:
  std::function<void(const QDBusMessage&)> onSignal_;
};

// The version of a portal interface, or 0 when the portal does not offer it. Blocks for at most
// `timeoutMs`, so it is for the start-up only.
unsigned PortalVersion(const QDBusConnection& bus, const char* interface, int timeoutMs = 3000);

// The connection to the session bus for every portal call of Tapmint's, apart from Qt's own. The
// portal ties a connection to the first application id it learns for it, and Qt makes portal
// calls of its own on the shared connection from the moment the application starts (Qt 6.11
// reads the portal's settings): on that connection Tapmint's registration could come too late.
// Nothing but Tapmint uses this one.
QDBusConnection PortalConnection();

// Tells the portal the application id of this process, which a program that no sandbox runs
// cannot show otherwise; without it the desktop knows Tapmint by no name, cannot remember its
// permissions, and may refuse it the keys. Must come before every other portal call on `bus`.
// Returns the portal's error where it refused the id; empty where it took it, and where the
// portal is older than the registry (before 1.19) or not there, which need no id. Blocks for at
// most `timeoutMs`, so it is for the start-up only.
QString RegisterApplicationId(const QDBusConnection& bus, const QString& applicationId,
                              int timeoutMs = 3000);

// Whether the portal has the registry of application ids (xdg-desktop-portal 1.19 and later),
// the only part of it that looks programs up among the desktop entries. Asked on a connection of
// its own, so that the question cannot count as a portal call of `PortalConnection()` before the
// registration. Blocks for at most `timeoutMs`, so it is for the start-up only.
bool PortalHasRegistry(int timeoutMs = 3000);

// Tells a portal that started anew (after the last one died) the application id that
// RegisterApplicationId gave the last one, before any other call of this process reaches it.
void RegisterApplicationIdAgain(const QDBusConnection& bus);

// The key of a request's results that holds the portal's error, "name: message", where it
// answered the call itself with one.
inline constexpr char kRequestError[] = "tapmint-error";

// A portal method whose answer comes later, through the Response signal of a request object.
// The call itself is sent at once and never waited for; `onResponse` gets the response code (0
// granted, 1 cancelled by the user, 2 refused otherwise) and the results, on the GUI thread. An
// error reply gives code 2 with the error alone (kRequestError), a lost portal code 2 with no
// results. The options, the call's last argument, get the request's handle token here.
class PortalRequest : public QObject {
 public:
  using Handler = std::function<void(unsigned response, const QVariantMap& results)>;
  static void Send(QDBusConnection bus, const char* interface, const QString& method,
                   QList<QVariant> arguments, QVariantMap options, Handler onResponse);

 private:
  PortalRequest(QDBusConnection bus, QString path, Handler onResponse);
  void Finish(unsigned response, const QVariantMap& results);

  QDBusConnection bus_;
  QString path_;
  Handler onResponse_;
  SignalRelay relay_;
  bool finished_ = false;
};

// A token for a request or session handle that no other of this process's requests uses.
QString UniqueToken();

}  // namespace tapmint::linux_desktop
