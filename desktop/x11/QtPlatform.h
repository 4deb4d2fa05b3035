#pragma once

#include <xcb/xcb.h>

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

#include "desktop/Platform.h"
#include "desktop/x11/TimerfdBackend.h"
#include "desktop/x11/X11HotKeys.h"
#include "desktop/x11/XPointer.h"

class QLabel;
class QPushButton;

namespace tapmint::x11 {

class RateSlider;
class MainWindow;

// Tapmint's platform on Linux: Qt 6 Widgets for the window and the boxes, key grabs on the X
// server for the hot keys, XTest for the clicks and a timerfd for the click timer. Needs a running
// QApplication on the xcb platform.
class QtPlatform : public DesktopPlatform {
 public:
  QtPlatform();
  ~QtPlatform() override;

  std::filesystem::path ExecutablePath() override;
  void CreateMainWindow(const FormDesign& design, MessageTarget& target) override;
  void DestroyMainWindow() override;
  void SetWindowCaption(const std::string& text) override;
  void SetControlText(ControlId control, const std::string& text) override;
  void SetTrackBarPosition(int position) override;
  bool RegisterHotKey(std::uint32_t id, std::uint32_t modifiers, std::uint32_t virtualKey) override;
  void UnregisterHotKey(std::uint32_t id) override;
  void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
  void ReadCursorPos(TPoint& point) override;
  bool SendLeftClick(TPoint at) override;
  TimerBackend& ClickTimer() override { return timer_; }
  void RunMessageLoop() override;
  void PostQuit() override;

  // The window, for tests and screenshots of the running program.
  QWidget* Window() const;

 private:
  void Deliver(std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam = 0);

  xcb_connection_t* connection_;
  MessageTarget* target_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  std::map<ControlId, QWidget*> controls_;
  RateSlider* slider_ = nullptr;
  XPointer pointer_;
  TimerfdBackend timer_;
  std::unique_ptr<X11HotKeys> hotKeys_;
  static constexpr int kCaptionsPerSync = 1000;
  int captionsSinceSync_ = 0;
};

}  // namespace tapmint::x11
