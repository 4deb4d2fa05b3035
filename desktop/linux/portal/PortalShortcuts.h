#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "desktop/linux/InputBackends.h"
#include "desktop/linux/portal/PortalCalls.h"

namespace tapmint::linux_desktop {

// Hot keys through the XDG GlobalShortcuts portal (KDE Plasma 5.27 and later, GNOME 48, Hyprland):
// one session per start, with the shortcuts "start" (preferred trigger CTRL+F11) and "stop"
// (CTRL+F12). The session's handle token is always the same, since KDE remembers the keys that a
// user gave per token. Both shortcuts are bound at the first registration, which waits for the
// desktop's answer (the desktop may ask the user); a shortcut that got no key is refused. An
// Activated signal of a granted shortcut is one hot key press. A key held down counts once: once
// the desktop has shown that it reports releases (Deactivated), an Activated that comes while
// the shortcut is still held is the keyboard's auto-repeat and is dropped. A desktop that never
// reports releases gets every Activated delivered, so that no press is ever lost.
// Plasma 5.27 binds the shortcuts that CreateSession names and ignores BindShortcuts' list, so
// both forms are sent. The session dies with the portal; when a portal runs again, both shortcuts
// are bound anew.
class PortalShortcuts : public HotKeySource {
 public:
  PortalShortcuts(QDBusConnection bus, Handler onHotKey);
  ~PortalShortcuts() override;

  bool Register(std::uint32_t id, std::uint32_t modifiers, std::uint32_t virtualKey) override;
  void Unregister(std::uint32_t id) override;

  // Binds both shortcuts anew, without waiting: for when the desktop's side of the session may
  // have died with the portal's backend, which leaves the portal's own name as it was.
  void Rebind();

  // The keys that the desktop gave, in the legend's words ("Ctrl+F11"), by hot key identifier;
  // empty before the first registration and for a shortcut without a key.
  QString GrantedTrigger(std::uint32_t id) const;

  // After the first registration: whether the desktop could not bind shortcuts at all (its
  // portal failed, rather than the user refusing or a shortcut getting no key), as when the
  // portal on the bus belongs to a desktop that is not running. The keys then have no way but
  // the command line.
  bool Unavailable() const { return unavailable_; }

  // After the first registration: whether the desktop bound the shortcuts, each with a key or
  // without; false when it refused or could not bind them.
  bool Answered() const { return answered_; }

 private:
  void Bind();
  // Creates the session and binds both shortcuts; `done` runs when the desktop has answered.
  void Request(const std::function<void()>& done, int retries = 0);
  void OnPortalOwner(const QString& newOwner);
  void OnActivated(const QDBusMessage& message);
  void OnDeactivated(const QDBusMessage& message);

  QDBusConnection bus_;
  Handler onHotKey_;
  bool bound_ = false;
  bool refused_ = false;      // the desktop bound no key: the user cancelled its question
  bool answered_ = false;     // the desktop answered with the shortcuts it bound
  bool unavailable_ = false;  // the desktop's portal could not bind shortcuts at all
  QString session_;
  std::map<std::uint32_t, QString> triggers_;
  std::map<std::uint32_t, KeyCombo> preferred_;  // the keys that the window asked for
  std::set<std::uint32_t> asked_;                // what the window registered, granted or not
  std::set<std::uint32_t> registered_;
  std::set<std::uint32_t> held_;
  bool reportsReleases_ = false;
  SignalRelay activated_;
  SignalRelay deactivated_;
  QDBusServiceWatcher owner_;
  int attempt_ = 0;
  bool requesting_ = false;  // a binding is on its way
};

}  // namespace tapmint::linux_desktop
