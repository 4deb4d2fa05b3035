#include "desktop/linux/control/CommandLineControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <cstdio>

#include "core/Types.h"

namespace tapmint::linux_desktop {

namespace {

constexpr char kStartMethod[] = "Start";
constexpr char kStopMethod[] = "Stop";
constexpr char kToggleMethod[] = "Toggle";

}  // namespace

CommandLineControl::CommandLineControl(Handler onHotKey) : onHotKey_(std::move(onHotKey)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // The object first, so that a command that comes the moment the name is ours finds it.
  if (!bus.registerVirtualObject(kControlPath, this, QDBusConnection::SingleNode)) return;
  ownsName_ = bus.registerService(kApplicationId);
  if (!ownsName_) bus.unregisterObject(kControlPath);
}

CommandLineControl::~CommandLineControl() {
  if (!ownsName_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kControlPath);
  bus.unregisterService(kApplicationId);
}

bool CommandLineControl::Register(std::uint32_t id, std::uint32_t, std::uint32_t) {
  if (!ownsName_ || (id != StartHotKeyId && id != StopHotKeyId)) return false;
  gate_.Register(id);
  return true;
}

void CommandLineControl::Unregister(std::uint32_t id) {
  gate_.Unregister(id);
}

QString CommandLineControl::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.tapmint.Tapmint\">"
      "<method name=\"Start\"/>"
      "<method name=\"Stop\"/>"
      "<method name=\"Toggle\"/>"
      "</interface>");
}

bool CommandLineControl::handleMessage(const QDBusMessage& message,
                                       const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString member = message.member();
  std::uint32_t id = 0;
  if (member == QLatin1String(kStartMethod)) {
    id = StartHotKeyId;
  } else if (member == QLatin1String(kStopMethod)) {
    id = StopHotKeyId;
  } else if (member == QLatin1String(kToggleMethod)) {
    id = kToggleCommandId;
  } else {
    return false;  // QtDBus answers with the standard error for an unknown method
  }
  // A toggle is taken whenever a start is.
  const std::uint32_t gateId = id == kToggleCommandId ? StartHotKeyId : id;
  switch (gate_.Answer(gateId)) {
    case CommandAnswer::Take:
      break;
    case CommandAnswer::NotYet:
      connection.send(message.createErrorReply(
          QStringLiteral("org.tapmint.Tapmint.Error.Starting"),
          QStringLiteral("Tapmint is starting and takes no commands yet")));
      return true;
    case CommandAnswer::NoLonger:
      connection.send(message.createErrorReply(QStringLiteral("org.tapmint.Tapmint.Error.Closed"),
                                               QStringLiteral("Tapmint no longer takes commands")));
      return true;
  }
  // Answer first: the command may open a modal box (an error shown from the start command), and
  // the caller is not to wait until the user closes it.
  connection.send(message.createReply());
  // Delivered from the event loop, as a key press is, never from inside the bus's own dispatch.
  QTimer::singleShot(0, this, [this, id, gateId] {
    if (gate_.Answer(gateId) == CommandAnswer::Take) onHotKey_(id);
  });
  return true;
}

namespace {

int Send(QDBusConnection& bus, ControlCommand command) {
  static constexpr const char* kVerbs[] = {"start", "stop", "toggle"};
  static constexpr const char* kMethods[] = {kStartMethod, kStopMethod, kToggleMethod};
  const char* verb = kVerbs[static_cast<int>(command)];
  if (!bus.isConnected()) {
    std::fprintf(stderr, "tapmint: cannot %s: the session bus is not reachable\n", verb);
    return 1;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kApplicationId, kControlPath, kApplicationId,
                                                     kMethods[static_cast<int>(command)]);
  call.setAutoStartService(false);  // a command never starts a new instance
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  if (reply.type() == QDBusMessage::ReplyMessage) return 0;
  if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    std::fprintf(stderr, "tapmint: cannot %s: no Tapmint is running\n", verb);
  } else {
    std::fprintf(stderr, "tapmint: cannot %s: %s\n", verb, qPrintable(reply.errorMessage()));
  }
  return 1;
}

}  // namespace

int SendToRunningInstance(ControlCommand command) {
  // A connection of its own, closed before the application object goes: the shared session
  // connection would be torn down after it and print warnings on its way out.
  const QString name = QStringLiteral("tapmint-command");
  int exitCode = 1;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    exitCode = Send(bus, command);
  }
  QDBusConnection::disconnectFromBus(name);
  return exitCode;
}

}  // namespace tapmint::linux_desktop
