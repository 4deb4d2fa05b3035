/*
 * Makes method calls to the desktop portal over D-Bus in two ways. The start-up questions and the
 * first registration block until a reply or a timeout and boil the reply down to a number, a flag
 * or an error text. PortalRequest sends its call without waiting and ends in Finish, reached
 * either from the Response signal through the relay or from an error reply to the call. The
 * application id is kept in a static string, so registering must come before registering again can
 * do anything.
 */
#include "desktop/linux/portal/PortalCalls.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tapmint::linux_desktop {

namespace {

constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";

// Where the portal puts the request object for a handle token of this connection.
QString RequestPath(const QDBusConnection& bus, const QString& token) {
  // The portal builds the path from the caller's unique name, so ":1.42" with token "tapmint7"
  // gives a path ending in "request/1_42/tapmint7".
  QString sender = bus.baseService().mid(1);  // without the leading ':'
  sender.replace('.', '_');
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

}  // namespace

// The counter goes up before it is used, so the first token is "tapmint1". It is a plain static
// without a lock, so calls must not overlap between threads.
QString UniqueToken() {
  static unsigned counter = 0;
  return QStringLiteral("tapmint%1").arg(++counter);
}

unsigned PortalVersion(const QDBusConnection& bus, const char* interface, int timeoutMs) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  call << QString::fromLatin1(interface) << QStringLiteral("version");
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  // Properties.Get wraps its value in a D-Bus variant, which has to be unwrapped before the number
  // can be read.
  return reply.arguments().first().value<QDBusVariant>().variant().toUInt();
}

namespace {
QString& RegisteredId() {
  static QString id;
  return id;
}
}  // namespace

QDBusConnection PortalConnection() {
  // Qt keeps connections by name, so each call with this name gets the same connection back
  // instead of opening another.
  return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                       QStringLiteral("tapmint-portal"));
}

QString RegisterApplicationId(const QDBusConnection& bus, const QString& applicationId,
                              int timeoutMs) {
  // Kept before the outcome is known, so an id that this portal refuses is still sent to the next
  // one.
  RegisteredId() = applicationId;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
      QStringLiteral("Register"));
  call << applicationId << QVariantMap();
  call.setAutoStartService(true);
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  // A timeout also arrives as an error message. Its name is not among those below, so it is
  // returned as an error text.
  if (reply.type() != QDBusMessage::ErrorMessage) return {};
  // A portal without the registry, or none at all, knows programs by no id anyway.
  const QString name = reply.errorName();
  if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
      name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
      name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
      name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
    return {};
  }
  return name + QStringLiteral(": ") + reply.errorMessage();
}

PortalRequest::PortalRequest(QDBusConnection bus, QString path, Handler onResponse)
    : bus_(std::move(bus)),
      path_(std::move(path)),
      onResponse_(std::move(onResponse)),
      relay_([this](const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        // Response carries the code and then the results. A message with fewer arguments is
        // ignored and the request goes on waiting.
        if (arguments.size() < 2) return;
        QVariantMap results;
        arguments.at(1).value<QDBusArgument>() >> results;
        Finish(arguments.at(0).toUInt(), results);
      }) {}

void PortalRequest::Send(QDBusConnection bus, const char* interface, const QString& method,
                         QList<QVariant> arguments, QVariantMap options, Handler onResponse) {
  const QString token = UniqueToken();
  // The portal names the request object after this token, which is what makes the path listened on
  // below the right one.
  options.insert(QStringLiteral("handle_token"), token);
  // Listening before the call, so that a portal that answers at once is heard.
  auto* request = new PortalRequest(bus, RequestPath(bus, token), std::move(onResponse));
  bus.connect(kPortalService, request->path_, kRequestInterface, QStringLiteral("Response"),
              &request->relay_, SLOT(Receive(QDBusMessage)));
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                     QString::fromLatin1(interface), method);
  arguments.append(options);
  call.setArguments(arguments);
  // The watcher is a child of the request and goes with it, so a late reply cannot reach a deleted
  // request.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request,
                   [request](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     // A successful reply only says that the request was accepted; the outcome
                     // follows in the Response signal.
                     if (!finished->isError()) return;
                     const QDBusError error = finished->error();
                     request->Finish(2, {{QString::fromLatin1(kRequestError),
                                          error.name() + QStringLiteral(": ") + error.message()}});
                   });
}

void PortalRequest::Finish(unsigned response, const QVariantMap& results) {
  // Both an error reply and a signal can lead here; the first one wins, so the handler runs once
  // at most.
  if (finished_) return;
  finished_ = true;
  bus_.disconnect(kPortalService, path_, kRequestInterface, QStringLiteral("Response"), &relay_,
                  SLOT(Receive(QDBusMessage)));
  // Deletion is deferred because this may be running inside the relay's own slot, and the handler
  // below is still a member.
  deleteLater();
  onResponse_(response, results);
}

bool PortalHasRegistry(int timeoutMs) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
      QStringLiteral("Introspect"));
  call.setAutoStartService(true);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // The introspection XML puts interface names in quotes; searching with them keeps a longer name
  // that merely contains this one from matching.
  return reply.arguments().first().toString().contains(
      QLatin1String("\"org.freedesktop.host.portal.Registry\""));
}

void RegisterApplicationIdAgain(const QDBusConnection& bus) {
  if (RegisteredId().isEmpty()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
      QStringLiteral("Register"));
  call << RegisteredId() << QVariantMap();
  // Not waited for: the bus delivers it to the portal before every later call of this connection,
  // and the two users of the portal may both send it, the second getting an error.
  bus.call(call, QDBus::NoBlock);
}

}  // namespace tapmint::linux_desktop
