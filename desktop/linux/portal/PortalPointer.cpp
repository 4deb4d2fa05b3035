#include "desktop/linux/portal/PortalPointer.h"

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "desktop/linux/KeyNames.h"
#include "desktop/linux/portal/EisPointer.h"
#include "desktop/linux/portal/RestoreToken.h"

namespace tapmint::linux_desktop {

namespace {

constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
constexpr unsigned kKeyboardDevice = 1;
constexpr unsigned kPointerDevice = 2;  // 4 is the touchscreen
constexpr unsigned kButtonReleased = 0;
constexpr unsigned kButtonPressed = 1;
// Version 2 lets the desktop keep the user's permission: until it is revoked, the token of one
// session starts the next without asking.
constexpr unsigned kPersistUntilRevoked = 2;

QString ReadStoredToken() {
  const QByteArray home = qgetenv("HOME");
  return QString::fromStdString(
      ReadRestoreToken(RestoreTokenFolder(std::getenv("XDG_STATE_HOME"), home.constData())));
}

// Without a place to keep it, the desktop asks again at every start; the user is told once.
void StoreToken(const QString& token) {
  const QByteArray home = qgetenv("HOME");
  std::string error;
  if (WriteRestoreToken(RestoreTokenFolder(std::getenv("XDG_STATE_HOME"), home.constData()),
                        token.toStdString(), error)) {
    return;
  }
  static bool told = false;
  if (told) return;
  told = true;
  std::fprintf(stderr, "tapmint: cannot keep the desktop's permission for the next start: %s\n",
               error.c_str());
}

// A request's answer that is not a grant: the user's cancel (1) is a refusal; anything else means
// the portal could not do it.
PortalPointer::Failure NotStartedOrRefused(unsigned response) {
  return response == 1 ? PortalPointer::Failure::Refused : PortalPointer::Failure::NotStarted;
}

}  // namespace

PortalPointer::PortalPointer(QDBusConnection bus, unsigned version, FailureHandler onFailure)
    : bus_(std::move(bus)),
      version_(version),
      onFailure_(std::move(onFailure)),
      closed_([this](const QDBusMessage&) {
        Fail(Failure::Ended, QStringLiteral("The desktop ended the remote control session"));
      }),
      owner_(QString::fromLatin1(kPortalService), bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  // A portal that dies takes the session with it, without a Closed signal and without answering
  // the calls it had; once one runs again (D-Bus starts it when it is next called), a new session
  // is asked for.
  QObject::connect(&owner_, &QDBusServiceWatcher::serviceOwnerChanged, &closed_,
                   [this](const QString&, const QString&, const QString& newOwner) {
                     if (newOwner.isEmpty()) {
                       PortalLost();
                     } else if (state_ == State::Failed && askAgain_) {
                       RegisterApplicationIdAgain(bus_);
                       Begin();
                     }
                   });
  Begin();
}

void PortalPointer::Begin(bool withToken) {
  const int attempt = ++attempt_;
  state_ = State::Starting;
  askAgain_ = false;
  RetireEis();
  ForgetSession();
  const QVariantMap sessionOptions{{QStringLiteral("session_handle_token"), UniqueToken()}};
  // Answers to an attempt that a newer one has replaced are dropped.
  const auto current = [this, attempt] { return attempt == attempt_ && state_ == State::Starting; };
  PortalRequest::Send(
      bus_, kRemoteDesktopInterface, QStringLiteral("CreateSession"), {}, sessionOptions,
      [this, current, withToken](unsigned response, const QVariantMap& results) {
        if (!current()) return;
        session_ = results.value(QStringLiteral("session_handle")).toString();
        if (response != 0 || session_.isEmpty()) {
          Fail(NotStartedOrRefused(response),
               QStringLiteral("The desktop refused a remote control session"));
          return;
        }
        bus_.connect(kPortalService, session_, kSessionInterface, QStringLiteral("Closed"),
                     &closed_, SLOT(Receive(QDBusMessage)));
        // The keyboard too, for a key pressed in place of the button.
        QVariantMap deviceOptions{{QStringLiteral("types"), kPointerDevice | kKeyboardDevice}};
        if (version_ >= 2) {
          deviceOptions.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
          if (const QString token = withToken ? ReadStoredToken() : QString(); !token.isEmpty()) {
            deviceOptions.insert(QStringLiteral("restore_token"), token);
          }
        }
        // A desktop may refuse a stored token that it does not know (Plasma 6 refuses one that
        // is no UUID): then it is asked again without one, as at the first start.
        const bool tokenSent = deviceOptions.contains(QStringLiteral("restore_token"));
        const QVariant session = QVariant::fromValue(QDBusObjectPath(session_));
        PortalRequest::Send(
            bus_, kRemoteDesktopInterface, QStringLiteral("SelectDevices"), {session},
            deviceOptions,
            [this, session, current, tokenSent](unsigned response, const QVariantMap&) {
              if (!current()) return;
              if (response == 2 && tokenSent) {
                Begin(false);
                return;
              }
              if (response != 0) {
                Fail(NotStartedOrRefused(response),
                     QStringLiteral("The desktop refused to let Tapmint click"));
                return;
              }
              PortalRequest::Send(
                  bus_, kRemoteDesktopInterface, QStringLiteral("Start"), {session, QString()}, {},
                  [this, current, tokenSent](unsigned response, const QVariantMap& results) {
                    if (!current()) return;
                    if (response == 2 && tokenSent) {
                      Begin(false);
                    } else {
                      OnStarted(response, results);
                    }
                  });
            });
      });
}

void PortalPointer::ForgetSession() {
  if (session_.isEmpty()) return;
  bus_.disconnect(kPortalService, session_, kSessionInterface, QStringLiteral("Closed"), &closed_,
                  SLOT(Receive(QDBusMessage)));
  bus_.call(QDBusMessage::createMethodCall(kPortalService, session_, kSessionInterface,
                                           QStringLiteral("Close")),
            QDBus::NoBlock);
  session_.clear();
}

PortalPointer::~PortalPointer() {
  ForgetSession();
}

bool PortalPointer::RunStarting() {
  // The session was lost with the portal or the compositor's connection: ask for a new one, as
  // at start-up; D-Bus starts a portal that is not running. Ticks until it is granted click
  // nothing and count nothing. A session that the user refused or the desktop ended stays so.
  if (state_ != State::Failed || !askAgain_) return false;
  RegisterApplicationIdAgain(bus_);  // D-Bus may start a new portal for the calls that follow
  Begin();
  return true;
}

void PortalPointer::PortalLost() {
  // Calls that the portal had not answered will never be answered: those clicks were not taken.
  SettleUnanswered();
  session_.clear();  // gone with the portal; nothing to close
  RetireEis();
  askAgain_ = true;
  Fail(Failure::Ended, QStringLiteral("The desktop portal went away"));
}

// The compositor may still hand back the answers to clicks sent through the old connection (the
// portal's death need not end it): they are waited for, for at most a second, then it is closed.
void PortalPointer::RetireEis() {
  if (!eis_) return;
  if (!eis_->Unanswered()) {
    eis_.reset();
    return;
  }
  const int key = ++retiredCount_;
  EisPointer* retired = eis_.get();
  retired_[key] = std::move(eis_);
  const auto close = [this, key] {
    const auto found = retired_.find(key);
    if (found == retired_.end()) return;
    found->second->GiveUp();
    retired_.erase(found);
  };
  retired->SetAnswerHandler([this, retired, close](bool taken) {
    Answer(taken);
    if (!retired->Unanswered()) QTimer::singleShot(0, &closed_, close);
  });
  QTimer::singleShot(1000, &closed_, close);
}

void PortalPointer::SettleUnanswered() {
  const auto unanswered = std::move(unanswered_);
  unanswered_.clear();
  for (const auto& stretch : unanswered) {
    if (stretch->settled) continue;
    stretch->settled = true;
    Answer(false);
  }
}

void PortalPointer::SendButton(const std::shared_ptr<UnansweredStretch>& stretch) {
  const UnansweredStretch::Call& next = stretch->calls[stretch->next++];
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, kRemoteDesktopInterface,
      next.key ? QStringLiteral("NotifyKeyboardKeycode") : QStringLiteral("NotifyPointerButton"));
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap()
       << static_cast<int>(next.button) << next.state;
  // The reply is read when it comes, on a later turn of the event loop.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &closed_);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &closed_,
                   [this, stretch](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     if (stretch->settled) return;  // settled when the portal went away
                     const bool error = finished->isError();
                     if (!error && stretch->next < stretch->count) {
                       SendButton(stretch);
                       return;
                     }
                     // Answered before the failure is reported: its box runs a loop of its own. A
                     // press that failed leaves no button down, so no release follows it.
                     stretch->settled = true;
                     if (!unanswered_.empty() && unanswered_.front() == stretch)
                       unanswered_.pop_front();
                     Answer(!error);
                     if (error) {
                       Fail(Failure::Ended, QStringLiteral("The desktop stopped taking clicks: ") +
                                                finished->error().message());
                       return;
                     }
                     // A release that waited behind this stretch goes now.
                     if (!unanswered_.empty()) SendButton(unanswered_.front());
                   });
}

void PortalPointer::OnStarted(unsigned response, const QVariantMap& results) {
  const unsigned devices = results.value(QStringLiteral("devices")).toUInt();
  if (response != 0 || !(devices & kPointerDevice)) {
    Fail(NotStartedOrRefused(response),
         response == 1 ? QStringLiteral("Clicking was not allowed")
                       : QStringLiteral("The desktop refused to let Tapmint click"));
    return;
  }
  keyboard_ = (devices & kKeyboardDevice) != 0;
  const QString token = results.value(QStringLiteral("restore_token")).toString();
  if (!token.isEmpty()) StoreToken(token);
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
                   [this, attempt = attempt_](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     if (attempt != attempt_) return;
                     const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                     if (!reply.isError() && reply.value().isValid()) {
                       eis_ = EisPointer::Connect(::dup(reply.value().fileDescriptor()));
                       if (eis_) eis_->SetAnswerHandler([this](bool taken) { Answer(taken); });
                     }
                     // Without EIS the portal's own calls still click.
                     if (state_ == State::Starting) state_ = State::Ready;
                   });
}

void PortalPointer::Fail(Failure failure, const QString& reason) {
  if (state_ == State::Failed) return;
  state_ = State::Failed;
  if (onFailure_) onFailure_(failure, reason);
}

bool PortalPointer::ReadPosition(TPoint&) {
  return false;
}

ClickOutcome PortalPointer::SendSteps(const ClickStretch& stretch) {
  if (state_ != State::Ready) return ClickOutcome::Refused;
  // A desktop that gave the pointer alone takes no key.
  if (stretch.OnKeyboard() && !keyboard_) return ClickOutcome::Refused;
  if (eis_) {
    if (eis_->Disconnected()) {
      askAgain_ = true;
      Fail(Failure::Ended, QStringLiteral("The compositor closed the connection for clicks"));
      return ClickOutcome::Refused;
    }
    if (!eis_->SendButtons(stretch)) return ClickOutcome::Refused;
    return eis_->ConfirmsClicks() ? ClickOutcome::Pending : ClickOutcome::Taken;
  }
  // The calls go out without waiting, so that a tick takes no longer than on X11, but one after
  // the other: each once the portal has answered the one before. xdg-desktop-portal handles each
  // call on a thread of its own, so two calls sent together may reach the compositor in either
  // order; mutter ignores a release that comes before its press and then the next press while
  // the button is down, while the portal answers every call as done. A stretch that counts once
  // the portal has answered all of its calls.
  // A key without a code refuses the whole stretch before any of it goes.
  const auto codes = EvdevCodesOf(stretch);
  if (!codes) return ClickOutcome::Refused;
  const auto unit = std::make_shared<UnansweredStretch>();
  for (std::size_t i = 0; i < stretch.size(); ++i) {
    const ClickStep& step = stretch[i];
    if (!step.IsPressOrRelease()) continue;
    unit->calls[unit->count++] = {(*codes)[i], step.GoesDown() ? kButtonPressed : kButtonReleased,
                                  step.OnKeyboard()};
  }
  if (unit->count == 0) return ClickOutcome::Taken;
  // A tick that finds earlier calls unanswered sends no new press and counts nothing: the clicks
  // go as fast as the portal answers, never queued. A release waits its turn instead, since a
  // button must not stay down.
  const bool busy = !unanswered_.empty();
  if (busy && unit->calls[0].state == kButtonPressed) return ClickOutcome::Refused;
  unanswered_.push_back(unit);
  if (!busy) SendButton(unit);
  return ClickOutcome::Pending;
}

}  // namespace tapmint::linux_desktop
