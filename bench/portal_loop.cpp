// The smallest portal clicker, the floor of the cost benchmark on KDE and GNOME: it opens a
// RemoteDesktop session for the pointer as Tapmint does, then clicks on a one-shot timerfd
// re-armed after each click, with no window. The clicks go through libei on the portal's EIS
// connection where the portal and the machine have it (portal version 2), else as two
// NotifyPointerButton calls whose replies are not waited for.
// Usage: portal_loop RATE [--no-eis]; prints "ready eis" or "ready dbus" once it clicks.
#include <linux/input-event-codes.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "desktop/linux/portal/EisPointer.h"
#include "desktop/linux/portal/PortalCalls.h"

using namespace tapmint::linux_desktop;

namespace {

QDBusConnection bus = QDBusConnection::sessionBus();
QString session;
std::unique_ptr<EisPointer> eis;
int timer = -1;
itimerspec next{};

void Click() {
  if (eis) {
    static const tapmint::ClickStretch kLeftClick =
        tapmint::PlanClicks(tapmint::ClickRequest{}, 0)->stretches[0];
    eis->SendButtons(kLeftClick);
    return;
  }
  const QVariant handle = QVariant::fromValue(QDBusObjectPath(session));
  for (const unsigned state : {1u, 0u}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kRemoteDesktopInterface,
                                       QStringLiteral("NotifyPointerButton"));
    call << handle << QVariantMap() << static_cast<int>(BTN_LEFT) << state;
    bus.send(call);
  }
}

void StartClicking() {
  std::printf("ready %s\n", eis ? "eis" : "dbus");
  std::fflush(stdout);
  prctl(PR_SET_TIMERSLACK, 1UL);
  timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  auto* notifier = new QSocketNotifier(timer, QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    std::uint64_t expirations = 0;
    if (read(timer, &expirations, sizeof expirations) != sizeof expirations) return;
    Click();
    timerfd_settime(timer, 0, &next, nullptr);
  });
  timerfd_settime(timer, 0, &next, nullptr);
}

void WaitForEisDevice(int triesLeft) {
  // The compositor adds and resumes the device a moment after the connection.
  if (eis->Ready() || triesLeft == 0) {
    StartClicking();
    return;
  }
  QTimer::singleShot(50, [triesLeft] { WaitForEisDevice(triesLeft - 1); });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  // The period in whole milliseconds, as Tapmint's click timer takes it.
  const long periodNs = 1000 / std::atol(argv[1]) * 1000000L;
  const bool useEis = !(argc > 2 && QByteArray(argv[2]) == "--no-eis");
  next.it_value = {periodNs / 1000000000L, periodNs % 1000000000L};
  const unsigned version = PortalVersion(bus, kRemoteDesktopInterface);
  if (version == 0) return 1;
  RegisterApplicationId(bus, QStringLiteral("org.tapmint.Tapmint"));
  const QVariantMap sessionOptions{{QStringLiteral("session_handle_token"), UniqueToken()}};
  PortalRequest::Send(
      bus, kRemoteDesktopInterface, QStringLiteral("CreateSession"), {}, sessionOptions,
      [version, useEis](unsigned response, const QVariantMap& results) {
        session = results.value(QStringLiteral("session_handle")).toString();
        if (response != 0) QCoreApplication::exit(1);
        const QVariant handle = QVariant::fromValue(QDBusObjectPath(session));
        PortalRequest::Send(
            bus, kRemoteDesktopInterface, QStringLiteral("SelectDevices"), {handle},
            {{QStringLiteral("types"), 2u}},
            [handle, version, useEis](unsigned response, const QVariantMap&) {
              if (response != 0) QCoreApplication::exit(1);
              PortalRequest::Send(
                  bus, kRemoteDesktopInterface, QStringLiteral("Start"), {handle, QString()}, {},
                  [handle, version, useEis](unsigned response, const QVariantMap&) {
                    if (response != 0) QCoreApplication::exit(1);
                    if (version < 2 || !useEis || !EisPointer::Available()) {
                      StartClicking();
                      return;
                    }
                    QDBusMessage call = QDBusMessage::createMethodCall(
                        kPortalService, kPortalPath, kRemoteDesktopInterface,
                        QStringLiteral("ConnectToEIS"));
                    call << handle << QVariantMap();
                    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call);
                    if (reply.isValid() && reply.value().isValid()) {
                      eis = EisPointer::Connect(::dup(reply.value().fileDescriptor()));
                    }
                    if (eis) {
                      WaitForEisDevice(100);
                    } else {
                      StartClicking();
                    }
                  });
            });
      });
  return QCoreApplication::exec();
}
