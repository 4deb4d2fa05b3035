#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "desktop/win32/Boxes.h"
#include "desktop/win32/ScopedWin.h"

namespace tapmint::win32 {

// Places and sizes are those of a dialog whose font has a text height of 13 pixels, scaled by the
// real text height as the main window's are.
inline constexpr int kBoxMargin = 11;
inline constexpr int kBoxGap = 7;
inline constexpr int kBoxButtonWidth = 75;
inline constexpr int kBoxButtonHeight = 23;
inline constexpr int kBoxFieldHeight = 21;
inline constexpr int kBoxLeastWidth = 200;

// One modal box: a popup of its owner with a message loop of its own, as a message box has. Its
// controls are laid out by hand and reached by keyboard as a dialog's are.
class ModalBox {
 public:
  ModalBox(const BoxOwner& owner, const std::string& title, DWORD style);
  // The window goes while every member that its last messages reach is still there.
  ~ModalBox() { window_.reset(); }
  ModalBox(const ModalBox&) = delete;
  ModalBox& operator=(const ModalBox&) = delete;

  explicit operator bool() const { return static_cast<bool>(window_); }
  HWND Window() const { return window_.get(); }
  // What a box opened from this one takes from it.
  BoxOwner AsOwner() const { return BoxOwner{owner_.instance, window_.get(), owner_.font}; }
  int Scaled(int value) const;
  int TextHeight() const { return textHeight_; }
  // The width of `text` as a control shows it; with `accessKey`, the "&" that marks its access
  // key takes no room.
  int TextWidth(const std::string& text, bool accessKey = false) const;

  // A control, in tab order: each one is named after the static just before it.
  HWND Add(const wchar_t* className, const std::string& text, DWORD style, int id, RECT place,
           DWORD exStyle = 0);
  // A field for a whole number of at most `max`, showing `value`.
  HWND AddNumberField(std::uint32_t value, std::uint32_t max, int id, RECT place);
  // OK (the default button, also Enter) and Cancel, side by side, ending at `right`.
  void AddOkCancel(int right, int top);

  // The number in `field` when it is one within min..max; else a beep, and the field has the
  // focus with its text selected, for the user to correct it in place.
  std::optional<std::uint32_t> TakeNumber(HWND field, std::uint32_t min, std::uint32_t max) const;

  // Sizes the box to its client area, centres it on its owner, and handles messages until
  // Finish. The owner takes no input meanwhile; the main window's timer and hot keys are handled
  // as ever.
  bool Run(SIZE client, HWND focus);
  void Finish(bool accepted);

  // Sees each message the loop takes before the box's dialog keys do; true when it took it.
  std::function<bool(const MSG&)> filter;
  // OK (IDOK, also Enter) and Cancel (IDCANCEL, also Escape); by default each ends the box.
  std::function<void(int command)> onCommand;
  // Every other control's WM_COMMAND: its identifier and its notification code.
  std::function<void(int id, int code)> onControl;
  // A control's WM_NOTIFY.
  std::function<LRESULT(const NMHDR& header)> onNotify;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // Called from the first message on, while window_ may not be set yet.
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Enter on a push button that has the focus presses it, as in a dialog.
  bool PressFocusedButton(const MSG& message);

  BoxOwner owner_;
  ScopedWindow window_;
  int textHeight_ = 13;
  bool finished_ = false;
  bool accepted_ = false;
  // The control that had the focus when the box last lost the activation, to a box of its own
  // or another program: it has it again when the box is active again.
  HWND lastFocus_ = nullptr;
};

RECT Place(int left, int top, int width, int height);

// The text of a control, in UTF-8.
std::string ControlText(HWND control);

// The number in an edit field, when it is one within min..max.
std::optional<std::uint32_t> ReadNumber(HWND field, std::uint32_t min, std::uint32_t max);

}  // namespace tapmint::win32
