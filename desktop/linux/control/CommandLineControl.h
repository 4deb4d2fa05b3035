#pragma once

#include <QDBusVirtualObject>

#include "desktop/linux/ApplicationId.h"
#include "desktop/linux/InputBackends.h"
#include "desktop/linux/control/CommandGate.h"

namespace tapmint::linux_desktop {

// The application id is also the bus name and interface of the command line.
inline constexpr char kControlPath[] = "/org/tapmint/Tapmint";

// The hot keys as commands from the command line: `tapmint --start`, `--stop` and `--toggle` call
// the methods Start, Stop and Toggle of the instance that owns the bus name org.tapmint.Tapmint on
// the session bus. Users bind these commands in their desktop's keyboard settings where the desktop
// gives programs no global keys (sway, GNOME before 48). Registering the start or stop key succeeds
// while this instance owns the bus name, so a second instance is told, as with keys that another
// program holds, and the commands keep reaching the first one. Other combinations are refused.
// Which commands are taken at each moment is CommandGate's rule.
class CommandLineControl : public HotKeySource, public QDBusVirtualObject {
 public:
  explicit CommandLineControl(Handler onHotKey);
  ~CommandLineControl() override;

  bool Register(std::uint32_t id, std::uint32_t modifiers, std::uint32_t virtualKey) override;
  void Unregister(std::uint32_t id) override;

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  Handler onHotKey_;
  bool ownsName_ = false;
  CommandGate gate_;
};

enum class ControlCommand { Start, Stop, Toggle };

// The client side, run by `tapmint --start`, `--stop` and `--toggle`: asks the running instance and
// returns the process's exit code, 0 when it took the command, 1 with one line on standard error
// when no instance runs or the session bus cannot be reached. Needs a QCoreApplication.
int SendToRunningInstance(ControlCommand command);

}  // namespace tapmint::linux_desktop
