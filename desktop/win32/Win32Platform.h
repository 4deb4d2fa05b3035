#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>

#include "desktop/Platform.h"
#include "desktop/win32/AccessibleAnnotations.h"
#include "desktop/win32/Boxes.h"
#include "desktop/win32/ScopedWin.h"
#include "desktop/win32/TimerResolution.h"
#include "desktop/win32/WindowTimer.h"

namespace tapmint::win32 {

// Tapmint's platform on Windows: a plain Win32 window with native controls, RegisterHotKey,
// SendInput and SetTimer, all through the wide-character API. One class, its members defined by
// concern: Win32Window.cpp (the window, its layout and its procedure), Win32HotKeys.cpp,
// Win32Input.cpp, Win32Menu.cpp and Win32Dialogs.cpp (the modal boxes).
class Win32Platform : public DesktopPlatform {
 public:
  explicit Win32Platform(HINSTANCE instance);
  ~Win32Platform() override;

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
  bool CanClickAtPoint() override { return true; }
  std::optional<std::vector<TPoint>> PickScreenPoints(const std::string& prompt) override;
  std::optional<ClickSequence> EditSequence(const ClickSequence& sequence,
                                            const ClickOptions& run) override;
  bool ReadCursorPos(TPoint& point) override;
  std::uint32_t HeldModifiers() override;
  ClickOutcome SendSteps(const ClickStretch& stretch) override;
  void HoldTickingResources(bool held) noexcept override { resolution_.Hold(held); }
  TimerBackend& ClickTimer() override { return timer_; }
  void RunMessageLoop() override;
  void PostQuit() override;

 private:
  // Where the pointer stood before the latest MoveTo of a click.
  POINT back_{};
  std::optional<POINT> lastMoveTo_;  // the point of the latest MoveTo
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Deliver(std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam = 0);
  // Font, places and sizes for the window's current dpi.
  void Layout(UINT dpi, const RECT* suggested);
  // The window's font for `dpi`, and the scale of every place that its text height gives.
  ScopedFont FontFor(UINT dpi) const;
  static double ScaleFor(HDC dc, TEXTMETRICW& metrics);
  // The whole window's size at `dpi`, as Layout would make it.
  SIZE WindowSizeFor(UINT dpi, double scale) const;
  SIZE WindowSizeFor(UINT dpi) const;
  HWND Control(ControlId id) const;
  // The size of a label that sizes itself to its text, as it reads now, with the font selected
  // into `dc`.
  static SIZE LabelExtent(HWND label, HDC dc, int textHeight);
  // The modal boxes belong to the main window and draw with its font.
  BoxOwner BoxesOwner() const { return BoxOwner{instance_, window_, font_.get()}; }
  // The slider's value as assistive technology reads it, with the rate's unit.
  void AnnounceSliderValue(HWND slider, int position);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  MessageTarget* target_ = nullptr;
  const FormDesign* design_ = nullptr;
  std::map<ControlId, HWND> controls_;
  ScopedFont font_;
  WindowTimer timer_;
  // Windows tells a hot key's press only: while one is held, its key is looked at now and then
  // until it is up, which is its release.
  static constexpr UINT_PTR kKeyWatchTimerId = 2;
  static constexpr UINT kKeyWatchMs = 10;
  std::map<std::uint32_t, std::uint32_t> hotKeyKeys_;   // the virtual key of each registered id
  std::map<std::uint32_t, std::uint32_t> heldHotKeys_;  // the keys held, by id
  // Registers a key or a side button; false where Windows refuses it.
  bool BindHotKey(std::uint32_t id, std::uint32_t modifiers, std::uint32_t virtualKey);
  // A WM_HOTKEY of `id`, whose key is then watched until it is up.
  void HotKeyPressed(std::uint32_t id);
  void WatchHeldKeys();
  // Sends the stretch's steps in one SendInput; how many the system took.
  UINT SendStretch(const ClickStretch& stretch);
  // The mouse's side buttons as hot keys: RegisterHotKey takes keys only, so a low-level mouse
  // hook, set while one is registered, takes their presses and releases, which then reach no
  // program, and posts them to the window.
  static LRESULT CALLBACK SideButtonHook(int code, WPARAM wParam, LPARAM lParam);
  // What the hook posts to the window: WParam the id, LParam 1 for a press and 0 for a release.
  static constexpr UINT kSideButtonMessage = WM_APP + 2;
  void SideButton(bool down, std::uint32_t virtualKey);
  std::map<std::uint32_t, KeyCombo> sideButtonKeys_;        // by id
  std::map<std::uint32_t, std::uint32_t> heldSideButtons_;  // the button held, by id
  ScopedHook sideButtonHook_;
  FineTimerResolution resolution_;
  std::unique_ptr<AccessibleAnnotations> annotations_;
};

}  // namespace tapmint::win32
