// Real key presses and pointer moves through mutter's own input pipeline, for the GNOME tests:
// headless mutter has no input devices, and its org.gnome.Mutter.RemoteDesktop interface makes
// virtual ones. One session, with a keyboard and a pointer, lives as long as this program, since
// the first event of a new device is lost. Takes commands on standard input, one a line, and
// answers each with "ok" or "error <text>":
//   key CODE[+CODE...]       presses the evdev key codes in order and releases them in reverse;
//                            codes rather than keysyms, which mutter maps to keys of its own choice
//   down CODE[+CODE...]      presses them and keeps them down; up CODE[+CODE...] lets them go
//   move DX DY               moves the pointer by DX,DY pixels (the screen's edges stop it)
//   click BUTTON             presses and lets go the evdev button where the pointer stands
// Prints "ready" once the session runs.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr char kService[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kSessionInterface[] = "org.gnome.Mutter.RemoteDesktop.Session";

QString session;

QString Call(const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, session, kSessionInterface, method);
  call.setArguments(arguments);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}

QString Run(const QString& line) {
  const QStringList words = line.split(' ', Qt::SkipEmptyParts);
  if (words.size() == 2 && (words[0] == "key" || words[0] == "down" || words[0] == "up")) {
    const QString method = QStringLiteral("NotifyKeyboardKeycode");
    QList<unsigned> codes;
    for (const QString& name : words[1].split('+')) codes << name.toUInt(nullptr, 0);
    if (words[0] != "up") {
      for (const unsigned code : codes) {
        if (QString error = Call(method, {code, true}); !error.isEmpty()) return error;
      }
    }
    if (words[0] != "down") {
      for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        if (QString error = Call(method, {*it, false}); !error.isEmpty()) return error;
      }
    }
    return {};
  }
  if (words.size() == 3 && words[0] == "move") {
    return Call("NotifyPointerMotionRelative", {words[1].toDouble(), words[2].toDouble()});
  }
  if (words.size() == 2 && words[0] == "click") {
    const int button = words[1].toInt();
    if (QString error = Call("NotifyPointerButton", {button, true}); !error.isEmpty()) return error;
    return Call("NotifyPointerButton", {button, false});
  }
  return QStringLiteral("unknown command");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QDBusMessage created =
      bus.call(QDBusMessage::createMethodCall(kService, "/org/gnome/Mutter/RemoteDesktop", kService,
                                              "CreateSession"),
               QDBus::Block, 10000);
  if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
    std::fprintf(stderr, "gnome_input: %s\n", qPrintable(created.errorMessage()));
    return 1;
  }
  session = created.arguments().first().value<QDBusObjectPath>().path();
  if (const QString error = Call("Start", {}); !error.isEmpty()) {
    std::fprintf(stderr, "gnome_input: %s\n", qPrintable(error));
    return 1;
  }
  std::cout << "ready" << std::endl;
  QSocketNotifier commands(0, QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    std::string line;
    if (!std::getline(std::cin, line)) {
      Call("Stop", {});
      QCoreApplication::exit(0);
      return;
    }
    const QString error = Run(QString::fromStdString(line));
    std::cout << (error.isEmpty() ? std::string("ok") : "error " + error.toStdString())
              << std::endl;
  });
  return QCoreApplication::exec();
}
