#include "desktop/linux/WaylandChoice.h"

#include <QDBusConnection>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "desktop/linux/DesktopEntry.h"
#include "desktop/linux/control/CommandLineControl.h"
#include "desktop/linux/portal/PortalCalls.h"
#include "desktop/linux/portal/PortalPointer.h"
#include "desktop/linux/portal/PortalShortcuts.h"
#include "desktop/linux/wlroots/VirtualPointer.h"
#include "settings/SettingsLocation.h"
#include "settings/UserSettings.h"

namespace tapmint::linux_desktop {

WaylandChoice::WaylandChoice(UsePointer usePointer, Failed failed)
    : usePointer_(std::move(usePointer)), failed_(std::move(failed)) {}

void WaylandChoice::Choose(const HotKeySource::Handler& onHotKey,
                           std::optional<ClickWay> forcedClickWay) {
  const QDBusConnection bus = PortalConnection();
  if (bus.isConnected()) {
    // Before the portal first hears of the id, which it looks up among the desktop entries; only
    // a portal with the registry does. An entry that no one asked for costs the desktop anyway:
    // a new file among the entries makes KDE's programs rebuild their application cache, and
    // KWin 5.27 does so on the compositor's own thread, just as the user presses the first keys.
    const DesktopEntryOutcome entry = PortalHasRegistry()
                                          ? EnsureDesktopEntry(ExecutablePath(), ProcessEnvironment)
                                          : DesktopEntryOutcome::Present;
    QString refused = RegisterApplicationId(bus, QString::fromLatin1(kApplicationId));
    // A portal that watches the folder may not have read an entry written a moment ago.
    for (int retry = 0; retry < 8 && !refused.isEmpty() && entry == DesktopEntryOutcome::Written;
         ++retry) {
      QThread::msleep(250);
      refused = RegisterApplicationId(bus, QString::fromLatin1(kApplicationId));
    }
    // The keys may be refused for it, in their own boxes; this says why.
    if (!refused.isEmpty()) {
      std::fprintf(stderr, "tapmint: the desktop portal did not take the application id %s: %s\n",
                   kApplicationId, qPrintable(refused));
    }
    if (PortalVersion(bus, kGlobalShortcutsInterface) > 0) {
      auto shortcuts = std::make_unique<PortalShortcuts>(bus, onHotKey);
      shortcuts_ = shortcuts.get();
      hotKeys_ = std::move(shortcuts);
    }
  }
  auto virtualPointer = std::make_unique<VirtualPointer>();
  const bool wlrootsOffered = virtualPointer->Available();
  const auto environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  keysFromCommands_ = wlrootsOffered;
  // Asked only where the compositor's own way is missing or not wanted: the question starts the
  // portal, and it is not needed to click where the compositor's protocol is there.
  const bool portalOffered =
      bus.isConnected() && (!wlrootsOffered || forcedClickWay == ClickWay::RemoteDesktopPortal ||
                            environment(kClickWayVariable) == std::optional<std::string>("portal"))
          ? PortalVersion(bus, kRemoteDesktopInterface) > 0
          : false;
  clickWays_ = ClickWaysToTry(forcedClickWay, wlrootsOffered, portalOffered, environment);
  if (!clickWays_.empty() && clickWays_.front() == ClickWay::WlrootsPointer) {
    usePointer_(std::move(virtualPointer));
    clickWays_.erase(clickWays_.begin());
    return;
  }
  virtualPointer.reset();
  if (!TryNext()) {
    // Said once the program runs, in the box of a failed click: nothing else would tell the
    // user why a run never clicks.
    QTimer::singleShot(0, [this] {
      failed_(
          "This desktop offers no way to click: neither the RemoteDesktop portal nor "
          "the wlroots virtual pointer");
    });
  }
}

bool WaylandChoice::TryNext() {
  if (clickWays_.empty()) {
    usePointer_(std::make_unique<NoPointer>());
    return false;
  }
  const ClickWay way = clickWays_.front();
  clickWays_.erase(clickWays_.begin());
  if (way == ClickWay::WlrootsPointer) {
    auto pointer = std::make_unique<VirtualPointer>();
    if (!pointer->Available()) return TryNext();
    usePointer_(std::move(pointer));
    return true;
  }
  const QDBusConnection bus = PortalConnection();
  usePointer_(std::make_unique<PortalPointer>(
      bus, PortalVersion(bus, kRemoteDesktopInterface),
      [this](PortalPointer::Failure failure, const QString& reason) {
        // A portal that could not even start a session is no answer of this desktop's: the
        // next way clicks without a word, if there is one. The old pointer is in the middle of
        // its own call, so it goes once that has returned.
        if (failure == PortalPointer::Failure::NotStarted && !clickWays_.empty()) {
          QTimer::singleShot(0, [this, reason] {
            if (!TryNext()) failed_(reason.toStdString());
          });
          return;
        }
        failed_(reason.toStdString());
      }));
  return true;
}

}  // namespace tapmint::linux_desktop
