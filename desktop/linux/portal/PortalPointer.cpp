#include "desktop/linux/portal/PortalPointer.h"

#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>

#include "desktop/linux/portal/EisPointer.h"

namespace tapmint::linux_desktop {

namespace {

constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
constexpr unsigned kPointerDevice = 2;  // 1 is the keyboard, 4 the touchscreen
constexpr unsigned kButtonReleased = 0;
constexpr unsigned kButtonPressed = 1;
// Version 2 lets the desktop keep the user's permission: until it is revoked, the token of one
// session starts the next without asking.
constexpr unsigned kPersistUntilRevoked = 2;

// Where the restore token lives: $XDG_STATE_HOME/tapmint/, which defaults to ~/.local/state.
QString RestoreTokenPath() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty()) state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/tapmint/remote-desktop-token");
}

QString ReadRestoreToken() {
  QFile file(RestoreTokenPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).trimmed();
}

// The token is a permission to control the pointer: only its owner may read it.
void WriteRestoreToken(const QString& token) {
  const QString path = RestoreTokenPath();
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return;
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(token.toUtf8());
  file.commit();
}

}  // namespace

PortalPointer::PortalPointer(QDBusConnection bus, unsigned version, FailureHandler onFailure)
    : bus_(std::move(bus)),
      version_(version),
      onFailure_(std::move(onFailure)),
      closed_([this](const QDBusMessage&) {
        Fail(QStringLiteral("The desktop ended the remote control session"));
      }) {
  const QVariantMap sessionOptions{{QStringLiteral("session_handle_token"), UniqueToken()}};
  PortalRequest::Send(
      bus_, kRemoteDesktopInterface, QStringLiteral("CreateSession"), {}, sessionOptions,
      [this](unsigned response, const QVariantMap& results) {
        session_ = results.value(QStringLiteral("session_handle")).toString();
        if (response != 0 || session_.isEmpty()) {
          Fail(QStringLiteral("The desktop refused a remote control session"));
          return;
        }
        bus_.connect(kPortalService, session_, kSessionInterface, QStringLiteral("Closed"),
                     &closed_, SLOT(Receive(QDBusMessage)));
        QVariantMap deviceOptions{{QStringLiteral("types"), kPointerDevice}};
        if (version_ >= 2) {
          deviceOptions.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
          if (const QString token = ReadRestoreToken(); !token.isEmpty()) {
            deviceOptions.insert(QStringLiteral("restore_token"), token);
          }
        }
        const QVariant session = QVariant::fromValue(QDBusObjectPath(session_));
        PortalRequest::Send(
            bus_, kRemoteDesktopInterface, QStringLiteral("SelectDevices"), {session},
            deviceOptions, [this, session](unsigned response, const QVariantMap&) {
              if (response != 0) {
                Fail(QStringLiteral("The desktop refused to let Tapmint click"));
                return;
              }
              PortalRequest::Send(bus_, kRemoteDesktopInterface, QStringLiteral("Start"),
                                  {session, QString()}, {},
                                  [this](unsigned response, const QVariantMap& results) {
                                    OnStarted(response, results);
                                  });
            });
      });
}

PortalPointer::~PortalPointer() {
  if (session_.isEmpty()) return;
  bus_.disconnect(kPortalService, session_, kSessionInterface, QStringLiteral("Closed"), &closed_,
                  SLOT(Receive(QDBusMessage)));
  bus_.call(QDBusMessage::createMethodCall(kPortalService, session_, kSessionInterface,
                                           QStringLiteral("Close")),
            QDBus::NoBlock);
}

void PortalPointer::OnStarted(unsigned response, const QVariantMap& results) {
  if (state_ == State::Failed) return;
  const unsigned devices = results.value(QStringLiteral("devices")).toUInt();
  if (response != 0 || !(devices & kPointerDevice)) {
    Fail(response == 1 ? QStringLiteral("Clicking was not allowed")
                       : QStringLiteral("The desktop refused to let Tapmint click"));
    return;
  }
  const QString token = results.value(QStringLiteral("restore_token")).toString();
  if (!token.isEmpty()) WriteRestoreToken(token);
  if (version_ >= 2 && EisPointer::Available()) {
    ConnectToEis();
  } else {
    state_ = State::Ready;
  }
}

void PortalPointer::ConnectToEis() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, kRemoteDesktopInterface, QStringLiteral("ConnectToEIS"));
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap();
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &closed_);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &closed_,
                   [this](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                     if (!reply.isError() && reply.value().isValid()) {
                       eis_ = EisPointer::Connect(::dup(reply.value().fileDescriptor()));
                     }
                     // Without EIS the portal's own calls still click.
                     if (state_ == State::Starting) state_ = State::Ready;
                   });
}

void PortalPointer::Fail(const QString& reason) {
  if (state_ == State::Failed) return;
  state_ = State::Failed;
  if (onFailure_) onFailure_(reason);
}

bool PortalPointer::ReadPosition(TPoint&) {
  return false;
}

ClickOutcome PortalPointer::SendLeftClick() {
  if (state_ != State::Ready) return ClickOutcome::Refused;
  if (eis_) {
    if (eis_->Disconnected()) {
      Fail(QStringLiteral("The desktop ended the remote control session"));
      return ClickOutcome::Refused;
    }
    return eis_->Click() ? ClickOutcome::Taken : ClickOutcome::Refused;
  }
  // The calls go out without waiting, so that a tick takes no longer than on X11; the click
  // counts once the portal has answered both without an error, in whichever order.
  struct Answers {
    int waiting = 2;
    bool failed = false;
  };
  const auto answers = std::make_shared<Answers>();
  const QVariant session = QVariant::fromValue(QDBusObjectPath(session_));
  for (const unsigned state : {kButtonPressed, kButtonReleased}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kRemoteDesktopInterface,
                                       QStringLiteral("NotifyPointerButton"));
    call << session << QVariantMap() << static_cast<int>(BTN_LEFT) << state;
    // The reply is read when it comes, on a later turn of the event loop.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &closed_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &closed_,
                     [this, answers](QDBusPendingCallWatcher* finished) {
                       finished->deleteLater();
                       const bool error = finished->isError();
                       answers->failed = answers->failed || error;
                       // Answered before the failure is reported: its box runs a loop of its own.
                       if (--answers->waiting == 0) Answer(!answers->failed);
                       if (error) {
                         Fail(QStringLiteral("The desktop stopped taking clicks: ") +
                              finished->error().message());
                       }
                     });
  }
  return ClickOutcome::Pending;
}

}  // namespace tapmint::linux_desktop
