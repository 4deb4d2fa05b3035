#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "desktop/Platform.h"
#include "desktop/linux/ClickWays.h"
#include "desktop/linux/InputSession.h"
#include "desktop/linux/SessionChoice.h"
#include "desktop/linux/TimerfdBackend.h"
#include "desktop/linux/Widgets.h"

class QLabel;
class QPushButton;

namespace tapmint::linux_desktop {

class CommandLineControl;
class EndSignals;

// Tapmint's platform on Linux: Qt 6 Widgets for the window and the boxes, a timerfd for the click
// timer, the input session of the display system (InputSession.h), and the command line to a
// running instance beside it. Needs a running QApplication on the platform plugin of that session
// (xcb or wayland).
class QtPlatform : public DesktopPlatform {
 public:
  // `forcedClickWay`: the --clicks option, for a Wayland session.
  explicit QtPlatform(SessionKind session, std::optional<ClickWay> forcedClickWay = std::nullopt);
  ~QtPlatform() override;

  std::filesystem::path ExecutablePath() override;
  void CreateMainWindow(const FormDesign& design, MessageTarget& target) override;
  void DestroyMainWindow() override;
  void SetWindowCaption(const std::string& text) override;
  void SetControlText(ControlId control, const std::string& text) override;
  void SetTrackBarPosition(int position) override;
  HotKeyGrant RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                             std::uint32_t virtualKey) override;
  void UnregisterHotKey(std::uint32_t id) override;
  void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
  std::uint32_t ShowPopupMenu(const std::vector<MenuEntry>& entries, bool atPointer) override;
  std::optional<std::uint32_t> AskNumber(const std::string& title, const std::string& prompt,
                                         std::uint32_t value, std::uint32_t min,
                                         std::uint32_t max) override;
  std::optional<std::uint32_t> AskDuration(const std::string& title, const std::string& prompt,
                                           std::uint32_t valueMs, std::uint32_t maxMs) override;
  std::optional<KeyCombo> CaptureKeyCombo(const std::string& title, const std::string& prompt,
                                          KeyUse use) override;
  std::uint32_t HeldModifiers() override;
  bool CanClickAtPoint() override;
  std::optional<std::vector<TPoint>> PickScreenPoints(const std::string& prompt) override;
  std::optional<ClickSequence> EditSequence(const ClickSequence& sequence,
                                            const ClickOptions& run) override;
  bool ReadCursorPos(TPoint& point) override;
  ClickOutcome SendSteps(const ClickStretch& stretch) override;
  void HoldTickingResources(bool held) noexcept override;
  TimerBackend& ClickTimer() override { return timer_; }
  void RunMessageLoop() override;
  void PostQuit() override;

  // The window, for tests and screenshots of the running program.
  QWidget* Window() const;

 private:
  void Deliver(std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam = 0);

  void DeliverHotKey(std::uint32_t id);
  // The legend names the key that the desktop gave, where it differs from the one asked for.
  // The desktop took back the right to click: the run stops as at the stop key, and one box says
  // why.
  void ClickingFailed(const std::string& reason);
  // The main window's native window, 0 before it has one.
  NativeWindow NativeMainWindow() const;

  MessageTarget* target_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  std::map<ControlId, QWidget*> controls_;
  std::set<ControlId> autoSized_;  // labels that size themselves to their text
  RateSlider* slider_ = nullptr;
  TimerfdBackend timer_;
  std::unique_ptr<InputSession> input_;
  std::unique_ptr<CommandLineControl> commandLine_;
  std::unique_ptr<EndSignals> endSignals_;
  bool ticking_ = false;  // a run's countdown is pending
};

}  // namespace tapmint::linux_desktop
