// A stand-in for the XDG desktop portal's GlobalShortcuts and RemoteDesktop interfaces on a
// session bus of the tests' own, for the answers that a real desktop cannot be made to give on
// demand: a refusal (of the clicks, or another desktop's of the shortcuts), a session that the
// desktop closes during a run, a shortcut granted without a key, an old portal version. It records
// what it is asked, one line each on standard output:
//   "call <Method> <options as text>"   for every portal call
//   "press 1 <seconds>" / "release 1 <seconds>"   for each NotifyPointerButton, so that it is
//                                                 also the tests' click target
// and takes commands on standard input: "activate start", "activate stop", "close" (closes the
// remote desktop session).
// Usage: portal_standin [--remote-desktop-version=N] [--refuse-clicks] [--close-after=CLICKS]
//                       [--grant=start,stop] [--refuse-shortcuts]
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

// One entry of the list that BindShortcuts answers with. On the bus it is a structure of a string
// and a string-to-variant map, signature (sa{sv}).
struct Shortcut {
  QString id;
  QVariantMap properties;
};
Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(QList<Shortcut>)

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
  // The fields go out in the order in which operator>> takes them in; a change to one must be made
  // to both.
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

// Registering the type with QtDBus takes both operators, even though the program itself only sends
// shortcuts.
const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

namespace {

constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kRemoteDesktop[] = "org.freedesktop.portal.RemoteDesktop";

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

QString Text(const QVariant& value) {
  // QtDBus hands over nested types still marshalled, and these have no text form, hence the
  // placeholder.
  if (value.canConvert<QDBusArgument>()) return QStringLiteral("<structure>");
  return value.toString();
}

// Sorted "key=value" parts without handle_token: a map of types 2 and multiple false becomes
// "multiple=false,types=2".
QString Text(const QVariantMap& options) {
  QStringList parts;
  for (auto it = options.begin(); it != options.end(); ++it) {
    if (it.key() == QLatin1String("handle_token")) continue;
    parts << it.key() + '=' + Text(it.value());
  }
  parts.sort();
  return parts.join(',');
}

// Answers for the portal's path and the paths below it. The public fields are settings that main
// fills in before the object goes on the bus; the private ones carry what handleMessage learned
// over to Activate and CloseSession.
class Portal : public QDBusVirtualObject {
 public:
  // Also decides whether Start hands out a restore token, which it does from version 2 on.
  unsigned remoteDesktopVersion = 2;
  bool refuseClicks = false;
  bool refuseShortcuts = false;
  // Counted in button releases; a negative number means that clicks never close the session.
  int closeAfter = -1;
  QStringList granted{QStringLiteral("start"), QStringLiteral("stop")};

  QString introspect(const QString&) const override { return {}; }

  // True tells QtDBus that the message has been answered here; false leaves the error reply to
  // QtDBus. Calls to the two portal interfaces are recorded before they are answered, property
  // reads and Close are not.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString interface = message.interface();
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member == "Get") {
      const QString asked = arguments.value(0).toString();
      if (asked != kShortcuts && asked != kRemoteDesktop) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, "no such interface"));
        return true;
      }
      // The property's name is not looked at: a Get on either interface returns its version.
      const unsigned version = asked == kShortcuts ? 1 : remoteDesktopVersion;
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(version))));
      return true;
    }
    if (interface == QLatin1String("org.freedesktop.portal.Session") && member == "Close") {
      connection.send(message.createReply());
      return true;
    }
    if (interface != kShortcuts && interface != kRemoteDesktop) return false;

    QVariantMap options;
    // The options stand at a different position in each method, so they are found by their
    // signature. The shortcut list of BindShortcuts, a(sa{sv}), does not match and is passed over.
    for (const QVariant& argument : arguments) {
      if (argument.userType() == qMetaTypeId<QDBusArgument>() &&
          argument.value<QDBusArgument>().currentSignature() == QLatin1String("a{sv}")) {
        argument.value<QDBusArgument>() >> options;
      }
    }
    std::printf("call %s %s\n", qPrintable(member), qPrintable(Text(options)));
    std::fflush(stdout);

    if (member == QLatin1String("NotifyPointerButton")) {
      // The arguments are session, options, button and state, so index 3 tells a press from a
      // release. The printed button is 1 whichever was asked for.
      const unsigned state = arguments.value(3).toUInt();
      std::printf("%s 1 %.6f\n", state ? "press" : "release", Now());
      std::fflush(stdout);
      // A click counts when its button is released. With --close-after=2 the Closed signal goes
      // out at the second release, ahead of that call's own reply.
      if (!state && closeAfter >= 0 && ++clicks_ >= closeAfter) CloseSession();
      connection.send(message.createReply());
      return true;
    }

    // The refusal is an error reply to the call itself, so no request object and no Response
    // follow. Remote desktop sessions are still created.
    if (member == QLatin1String("CreateSession") && interface == kShortcuts && refuseShortcuts) {
      // As another desktop's backend refuses a program that it knows by no application id.
      connection.send(
          message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotAllowed"),
                                   QStringLiteral("An app id is required")));
      return true;
    }
    // Every other method answers through a request object.
    QString sender = message.service().mid(1);
    // The portal's rule for request paths: sender ":1.42" with the token "t1" gives
    // ".../request/1_42/t1". The caller can work out the same path and listen there before it
    // calls.
    sender.replace('.', '_');
    const QString request = QStringLiteral("%1/request/%2/%3")
                                .arg(kPath, sender, options.value("handle_token").toString());
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    unsigned response = 0;
    QVariantMap results;
    if (member == QLatin1String("CreateSession")) {
      const QString session =
          QStringLiteral("%1/session/%2/%3")
              .arg(kPath, sender, options.value("session_handle_token").toString());
      results.insert("session_handle", session);
      // Each interface keeps its own latest session, since Activated must name the shortcuts' one
      // and Closed must come from the remote desktop's.
      if (interface == kShortcuts)
        shortcutSession_ = session;
      else
        remoteSession_ = session;
    } else if (member == QLatin1String("BindShortcuts")) {
      QList<Shortcut> shortcuts;
      // The answer lists the ids of --grant, not those asked for, so --grant=start leaves "stop"
      // without a key.
      for (const QString& id : granted) {
        shortcuts.append(
            {id,
             {{"description", id}, {"trigger_description", id == "start" ? "Alt+S" : "Alt+T"}}});
      }
      results.insert("shortcuts", QVariant::fromValue(shortcuts));
    } else if (member == QLatin1String("Start") && interface == kRemoteDesktop) {
      if (refuseClicks) {
        // Any response but 0 means no success; the results stay empty.
        response = 1;
      } else {
        results.insert("devices", 2u);
        if (remoteDesktopVersion >= 2) results.insert("restore_token", "token-from-stand-in");
      }
    }
    // The delay lets the method's reply go out before the Response. The timer fires after this
    // call has returned, so the lambda holds copies, not references.
    QTimer::singleShot(20, [connection, request, response, results] {
      QDBusMessage signal =
          QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
      signal << response << results;
      QDBusConnection(connection).send(signal);
    });
    return true;
  }

  // Sends `id` as it was typed, without checking it against `granted`. The timestamp is in
  // milliseconds, so 12.5 seconds become 12500.
  void Activate(const QString& id) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kShortcuts, "Activated");
    signal << QVariant::fromValue(QDBusObjectPath(shortcutSession_)) << id
           << static_cast<qulonglong>(Now() * 1000) << QVariantMap();
    QDBusConnection::sessionBus().send(signal);
  }

  // Runs for the "close" command as well as for the click limit, and does nothing until a remote
  // desktop session has been created.
  void CloseSession() {
    if (remoteSession_.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(remoteSession_, "org.freedesktop.portal.Session", "Closed");
    signal << QVariantMap();
    QDBusConnection::sessionBus().send(signal);
  }

 private:
  int clicks_ = 0;
  QString shortcutSession_;
  QString remoteSession_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // Both types must be known to QtDBus before the first BindShortcuts answer is marshalled.
  qDBusRegisterMetaType<Shortcut>();
  qDBusRegisterMetaType<QList<Shortcut>>();
  Portal portal;
  for (const QString& argument : application.arguments().mid(1)) {
    if (argument.startsWith("--remote-desktop-version=")) {
      portal.remoteDesktopVersion = argument.section('=', 1).toUInt();
    } else if (argument == "--refuse-shortcuts") {
      portal.refuseShortcuts = true;
    } else if (argument == "--refuse-clicks") {
      portal.refuseClicks = true;
    } else if (argument.startsWith("--close-after=")) {
      portal.closeAfter = argument.section('=', 1).toInt();
    } else if (argument.startsWith("--grant=")) {
      portal.granted = argument.section('=', 1).split(',', Qt::SkipEmptyParts);
    }
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  // SubPath brings in calls to session objects below kPath, such as Close. The object is
  // registered before the service name, so whoever sees the name finds the portal behind it.
  if (!bus.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath) ||
      !bus.registerService("org.freedesktop.portal.Desktop")) {
    std::fprintf(stderr, "portal_standin: cannot serve the portal on the session bus\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Commands are read from the same event loop that serves the bus, so the portal's fields need no
  // lock.
  QSocketNotifier commands(0, QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    std::string line;
    if (!std::getline(std::cin, line)) {
      // A closed input stays readable and would wake the notifier without end. The portal goes on
      // serving without commands.
      commands.setEnabled(false);
      return;
    }
    const QString command = QString::fromStdString(line).trimmed();
    // Takes what follows the first space: "activate stop" passes "stop".
    if (command.startsWith("activate ")) portal.Activate(command.section(' ', 1));
    if (command == QLatin1String("close")) portal.CloseSession();
  });
  return application.exec();
}
