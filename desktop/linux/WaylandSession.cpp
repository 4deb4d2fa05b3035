#include <memory>

#include "desktop/linux/InputSession.h"
#include "desktop/linux/KeyGrants.h"
#include "desktop/linux/WaylandChoice.h"
#include "desktop/linux/portal/PortalShortcuts.h"

namespace tapmint::linux_desktop {

namespace {

// Keys from the GlobalShortcuts portal where the desktop has one, and clicks by the way that
// WaylandChoice found. A compositor keeps the title and the pointer to itself, so the toolkit's
// ways serve for the rest.
class WaylandSession : public InputSession {
 public:
  WaylandSession(InputEvents events, std::optional<ClickWay> forcedClickWay)
      : events_(std::move(events)),
        choice_([this](std::unique_ptr<PointerDevice> pointer) { Use(std::move(pointer)); },
                events_.clickingFailed) {
    choice_.Choose(events_.hotKeyPressed, forcedClickWay);
    hotKeys_ = choice_.TakeHotKeys();
    shortcuts_ = choice_.Shortcuts();
    if (hotKeys_) hotKeys_->SetReleaseHandler(events_.hotKeyReleased);
  }

  KeyGrant RegisterHotKey(std::uint32_t id, const KeyCombo& combo, bool holdsCommandLine) override {
    if (!holdsCommandLine || !hotKeys_) {
      return {KeyCountsAsBound(holdsCommandLine, std::nullopt), {}};
    }
    if (hotKeys_->Register(id, combo.modifiers, combo.virtualKey)) {
      const std::string granted = shortcuts_ ? shortcuts_->GrantedTrigger(id).toStdString() : "";
      return {true, granted};
    }
    const DesktopKeyAnswer refusal =
        shortcuts_ ? RefusalKind(shortcuts_->Unavailable(), choice_.KeysFromCommands(),
                                 shortcuts_->Answered())
                   : DesktopKeyAnswer::Refused;
    return {KeyCountsAsBound(true, refusal), {}};
  }

  void UnregisterHotKey(std::uint32_t id) override {
    if (hotKeys_) hotKeys_->Unregister(id);
  }

  PointerDevice& Pointer() override { return *pointer_; }

  void RunStarting() override {
    // A session lost with the portal's backend took the desktop's side of the keys with it.
    if (pointer_->RunStarting() && shortcuts_) shortcuts_->Rebind();
  }

 private:
  void Use(std::unique_ptr<PointerDevice> pointer) {
    pointer_ = std::move(pointer);
    // A backend that confirms its clicks later has them counted when the answer comes.
    pointer_->SetAnswerHandler(events_.clickAnswered);
  }

  InputEvents events_;
  WaylandChoice choice_;
  // Goes before the choice, whose callbacks the portal's pointer holds.
  std::unique_ptr<PointerDevice> pointer_ = std::make_unique<NoPointer>();
  std::unique_ptr<HotKeySource> hotKeys_;
  PortalShortcuts* shortcuts_ = nullptr;  // hotKeys_, where the portal gives keys
};

}  // namespace

std::unique_ptr<InputSession> MakeWaylandSession(InputEvents events,
                                                 std::optional<ClickWay> forcedClickWay) {
  return std::make_unique<WaylandSession>(std::move(events), forcedClickWay);
}

}  // namespace tapmint::linux_desktop
