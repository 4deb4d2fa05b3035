#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/linux/ClickWays.h"
#include "desktop/linux/InputBackends.h"

namespace tapmint::linux_desktop {

class PortalShortcuts;

// Where no way to click works: every click reports that it was not sent.
class NoPointer : public PointerDevice {
 public:
  bool ReadPosition(TPoint&) override { return false; }
  ClickOutcome SendSteps(const ClickStretch&) override { return ClickOutcome::Refused; }
};

// The input backends of a Wayland session: hot keys from the desktop's GlobalShortcuts portal
// where it has one (the command line serves beside them), and clicks by the first way that works
// (ClickWaysToTry), falling back to the next way when a portal could not even start a session.
class WaylandChoice {
 public:
  // Makes a pointer the way to click.
  using UsePointer = std::function<void(std::unique_ptr<PointerDevice> pointer)>;
  // Clicking cannot go on, for this reason: the run stops and the user is told.
  using Failed = std::function<void(const std::string& reason)>;

  WaylandChoice(UsePointer usePointer, Failed failed);

  // Picks the hot keys and the first way to click, which goes to UsePointer. Where no way works,
  // the failure is reported once the program runs. `forcedClickWay`: the --clicks option.
  void Choose(const HotKeySource::Handler& onHotKey, std::optional<ClickWay> forcedClickWay);

  // The portal's hot keys that Choose made, handed over once; null where the desktop has none.
  std::unique_ptr<HotKeySource> TakeHotKeys() { return std::move(hotKeys_); }
  PortalShortcuts* Shortcuts() const { return shortcuts_; }

  // Whether the compositor binds its keys in its own configuration, to the two commands: one
  // that offers the wlroots virtual pointer (sway, labwc, wayfire, Hyprland). A portal's shortcuts
  // there come at best from Hyprland's own backend; another desktop's backend, which a machine
  // with that desktop installed also has on the bus, cannot serve this one.
  bool KeysFromCommands() const { return keysFromCommands_; }

 private:
  // Makes the next of clickWays_ the pointer; false, with a pointer that never clicks, when none
  // is left.
  bool TryNext();

  UsePointer usePointer_;
  Failed failed_;
  std::vector<ClickWay> clickWays_;  // the ways still to try should the current one not start
  std::unique_ptr<HotKeySource> hotKeys_;
  PortalShortcuts* shortcuts_ = nullptr;
  bool keysFromCommands_ = false;
};

}  // namespace tapmint::linux_desktop
