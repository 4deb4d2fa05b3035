#include "desktop/linux/portal/PortalShortcuts.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "core/Types.h"
#include "desktop/linux/KeyNames.h"
#include "desktop/linux/portal/TriggerText.h"

namespace tapmint::linux_desktop {

namespace {

// One entry of the portal's shortcut lists, a(sa{sv}).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

}  // namespace
}  // namespace tapmint::linux_desktop

Q_DECLARE_METATYPE(tapmint::linux_desktop::PortalShortcut)
Q_DECLARE_METATYPE(tapmint::linux_desktop::PortalShortcutList)

namespace tapmint::linux_desktop {

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

// The portal's fixed token for Tapmint's session: the desktop keeps the user's keys under it.
constexpr char kSessionToken[] = "tapmint";
// How long the start-up waits for the desktop to bind the keys; it may be asking the user.
constexpr int kBindTimeoutMs = 30000;

const QString kStartShortcut = QStringLiteral("start");
const QString kStopShortcut = QStringLiteral("stop");

PortalShortcutList WantedShortcuts(const std::map<std::uint32_t, KeyCombo>& preferred) {
  const auto trigger = [&](std::uint32_t id, const KeyCombo& fallback) {
    const auto found = preferred.find(id);
    return QString::fromStdString(
        PortalTrigger(found == preferred.end() ? fallback : found->second));
  };
  return {
      {kStartShortcut,
       {{QStringLiteral("description"), QStringLiteral("Start clicking")},
        {QStringLiteral("preferred_trigger"), trigger(StartHotKeyId, kDefaultStartKey)}}},
      {kStopShortcut,
       {{QStringLiteral("description"), QStringLiteral("Stop clicking")},
        {QStringLiteral("preferred_trigger"), trigger(StopHotKeyId, kDefaultStopKey)}}},
  };
}

PortalShortcutList ShortcutsOf(const QVariant& value) {
  PortalShortcutList shortcuts;
  if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> shortcuts;
  return shortcuts;
}

std::uint32_t HotKeyOf(const QString& shortcut) {
  if (shortcut == kStartShortcut) return StartHotKeyId;
  if (shortcut == kStopShortcut) return StopHotKeyId;
  return 0;
}

}  // namespace

PortalShortcuts::PortalShortcuts(QDBusConnection bus, Handler onHotKey)
    : bus_(std::move(bus)),
      onHotKey_(std::move(onHotKey)),
      activated_([this](const QDBusMessage& message) { OnActivated(message); }),
      deactivated_([this](const QDBusMessage& message) { OnDeactivated(message); }),
      owner_(QString::fromLatin1(kPortalService), bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<PortalShortcutList>();
  bus_.connect(kPortalService, kPortalPath, kGlobalShortcutsInterface, QStringLiteral("Activated"),
               &activated_, SLOT(Receive(QDBusMessage)));
  bus_.connect(kPortalService, kPortalPath, kGlobalShortcutsInterface,
               QStringLiteral("Deactivated"), &deactivated_, SLOT(Receive(QDBusMessage)));
  QObject::connect(
      &owner_, &QDBusServiceWatcher::serviceOwnerChanged, &activated_,
      [this](const QString&, const QString&, const QString& newOwner) { OnPortalOwner(newOwner); });
}

PortalShortcuts::~PortalShortcuts() {
  bus_.disconnect(kPortalService, kPortalPath, kGlobalShortcutsInterface,
                  QStringLiteral("Activated"), &activated_, SLOT(Receive(QDBusMessage)));
  bus_.disconnect(kPortalService, kPortalPath, kGlobalShortcutsInterface,
                  QStringLiteral("Deactivated"), &deactivated_, SLOT(Receive(QDBusMessage)));
  if (!session_.isEmpty()) {
    bus_.call(QDBusMessage::createMethodCall(kPortalService, session_,
                                             QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")),
              QDBus::NoBlock);
  }
}

void PortalShortcuts::Bind() {
  bound_ = true;
  QEventLoop waiting;
  QTimer::singleShot(kBindTimeoutMs, &waiting, &QEventLoop::quit);
  // An answer after the time-out finds the loop gone and is dropped.
  const QPointer<QEventLoop> loop(&waiting);
  Request([loop] {
    if (loop) loop->quit();
  });
  // The start-up waits here; nothing else of the window runs yet but what the desktop sends.
  waiting.exec(QEventLoop::ExcludeUserInputEvents);
  // No answer with shortcuts, and no refusal by the user: the portal could not bind any (it
  // failed, or did not answer in all that time).
  unavailable_ = !answered_ && !refused_;
}

void PortalShortcuts::Request(const std::function<void()>& done, int retries) {
  const int attempt = ++attempt_;
  requesting_ = true;
  const auto finished = [this, done] {
    requesting_ = false;
    done();
  };
  const auto grant = [this, finished, attempt](unsigned response, const QVariantMap& results) {
    if (attempt != attempt_) return;
    // GNOME 48's portal answers a successful binding with code 2 but the right shortcuts, so the
    // shortcuts in the results count, whatever the code. It answers the user's cancel with 2 as
    // well, without shortcuts: a desktop that made the session but bound nothing refused.
    const QVariant shortcuts = results.value(QStringLiteral("shortcuts"));
    answered_ = response != 1 && (response == 0 || shortcuts.isValid());
    refused_ = !answered_;
    if (answered_) {
      for (const PortalShortcut& shortcut : ShortcutsOf(shortcuts)) {
        const QString trigger =
            shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        if (const std::uint32_t id = HotKeyOf(shortcut.id); id && !trigger.isEmpty()) {
          triggers_[id] = QString::fromStdString(LegendTrigger(trigger.toStdString()));
        }
      }
      // An answer after the start-up stopped waiting (the user took long over the desktop's
      // question): the keys that were asked for work from now on.
      if (unavailable_) {
        unavailable_ = false;
        for (const std::uint32_t id : asked_) {
          if (triggers_.count(id)) registered_.insert(id);
        }
      }
    }
    finished();
  };
  QVariantMap options{
      {QStringLiteral("session_handle_token"), QString(kSessionToken)},
      {QStringLiteral("shortcuts"), QVariant::fromValue(WantedShortcuts(preferred_))}};
  PortalRequest::Send(
      bus_, kGlobalShortcutsInterface, QStringLiteral("CreateSession"), {}, options,
      [this, grant, done, finished, attempt, retries](unsigned response,
                                                      const QVariantMap& results) {
        if (attempt != attempt_) return;
        const QString session = results.value(QStringLiteral("session_handle")).toString();
        // A refused new session leaves the one that still works, if any.
        if (response != 0 || session.isEmpty()) {
          // The portal's own NotAllowed is the desktop's refusal as much as the user's cancel
          // is (GNOME 50's, for a program that it knows by no application id): the keys get
          // their boxes, and the reason goes to standard error.
          const QString error = results.value(QString::fromLatin1(kRequestError)).toString();
          const bool notAllowed =
              error.startsWith(QLatin1String("org.freedesktop.portal.Error.NotAllowed"));
          if (notAllowed) {
            std::fprintf(stderr, "tapmint: the desktop refused the keyboard shortcuts: %s\n",
                         qPrintable(error));
          }
          refused_ = response == 1 || notAllowed;
          if (retries > 0 && !refused_) {
            Request(done, retries - 1);
          } else {
            finished();
          }
          return;
        }
        session_ = session;
        PortalRequest::Send(bus_, kGlobalShortcutsInterface, QStringLiteral("BindShortcuts"),
                            {QVariant::fromValue(QDBusObjectPath(session_)),
                             QVariant::fromValue(WantedShortcuts(preferred_)), QString()},
                            {}, grant);
      });
}

void PortalShortcuts::Rebind() {
  // A binding on its way (to a portal that has just started again) does the same.
  if (bound_ && !requesting_) Request([] {}, 1);
}

void PortalShortcuts::OnPortalOwner(const QString& newOwner) {
  if (newOwner.isEmpty()) {
    // The session died with the portal; its keys are gone until the portal is back.
    session_.clear();
    held_.clear();
    ++attempt_;
    requesting_ = false;
    return;
  }
  // A portal that started again (D-Bus starts it when it is next called) knows no session of
  // ours: the keys are bound anew, without waiting, as the user gave them.
  // Plasma 5.27's backend still holds the dead portal's session under our handle and refuses the
  // first new one, which clears it; the second is granted.
  if (!bound_ || requesting_) return;  // a start key's binding already went to this portal
  RegisterApplicationIdAgain(bus_);
  Request([] {}, 1);
}

bool PortalShortcuts::Register(std::uint32_t id, std::uint32_t modifiers,
                               std::uint32_t virtualKey) {
  // The keys asked for are the desktop's preferred triggers. Once bound, other keys are asked for
  // by binding anew; the desktop may keep the keys that its user gave.
  const KeyCombo combo{modifiers, virtualKey};
  const auto previous = preferred_.find(id);
  const bool otherKeys = previous != preferred_.end() && !(previous->second == combo);
  const bool unknownDefault =
      previous == preferred_.end() &&
      !(combo == (id == StartHotKeyId ? kDefaultStartKey : kDefaultStopKey));
  preferred_[id] = combo;
  if (!bound_ || ((otherKeys || unknownDefault) && !requesting_)) Bind();
  asked_.insert(id);
  if (!triggers_.count(id)) return false;
  registered_.insert(id);
  return true;
}

void PortalShortcuts::Unregister(std::uint32_t id) {
  asked_.erase(id);
  registered_.erase(id);
}

QString PortalShortcuts::GrantedTrigger(std::uint32_t id) const {
  const auto found = triggers_.find(id);
  return found == triggers_.end() ? QString() : found->second;
}

void PortalShortcuts::OnActivated(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2) return;
  if (arguments.at(0).value<QDBusObjectPath>().path() != session_) return;
  const std::uint32_t id = HotKeyOf(arguments.at(1).toString());
  if (!id || !registered_.count(id)) return;
  const bool alreadyHeld = !held_.insert(id).second;
  if (alreadyHeld && reportsReleases_) return;  // the keyboard's auto-repeat
  onHotKey_(id);
}

void PortalShortcuts::OnDeactivated(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2) return;
  if (arguments.at(0).value<QDBusObjectPath>().path() != session_) return;
  reportsReleases_ = true;
  const std::uint32_t id = HotKeyOf(arguments.at(1).toString());
  if (held_.erase(id) != 0) Released(id);
}

}  // namespace tapmint::linux_desktop
