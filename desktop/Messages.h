#pragma once

#include <cstdint>

namespace tapmint {

// The messages that reach the main window. The numbers are those of Windows, so that the Win32
// binding hands them on unchanged and every platform speaks the same language.
inline constexpr std::uint32_t kMsgClose = 0x0010;    // the user closes the window
// The session ends, or the program is ended from outside: no more than a moment is left.
inline constexpr std::uint32_t kMsgEndSession = 0x0016;
// The user asks for the window's context menu. LParam: 1 for a right-click (the menu comes at the
// pointer), 0 for the keyboard (at the window's focus).
inline constexpr std::uint32_t kMsgContextMenu = 0x007B;
inline constexpr std::uint32_t kMsgCommand = 0x0111;  // WParam: the button's ControlId
inline constexpr std::uint32_t kMsgTimer = 0x0113;    // WParam: the timer's ControlId
inline constexpr std::uint32_t kMsgHScroll = 0x0114;  // WParam: the slider's ControlId, LParam: its position
inline constexpr std::uint32_t kMsgHotKey = 0x0312;   // WParam: the hot key identifier
// The program's own message, in Windows' range for an application's private ones (WM_APP): the
// system's late answer to a click sent as pending. WParam: 1 when it took the click, else 0.
inline constexpr std::uint32_t kMsgClickAnswered = 0x8001;
// A hot key's key was let go, where the system tells. WParam: the hot key identifier.
inline constexpr std::uint32_t kMsgHotKeyUp = 0x8002;
// A command that starts a run when none is on and stops it otherwise (`tapmint --toggle`).
inline constexpr std::uint32_t kMsgToggleRun = 0x8003;

struct TMessage {
  std::uint32_t Msg = 0;
  std::uint32_t WParam = 0;
  std::int32_t LParam = 0;
  std::int32_t Result = 0;
};

// Hot keys, with Windows' numbers.
inline constexpr std::uint32_t kVkF11 = 0x7A;
inline constexpr std::uint32_t kVkF12 = 0x7B;

}  // namespace tapmint
