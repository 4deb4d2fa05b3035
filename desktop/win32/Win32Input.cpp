#include "desktop/win32/Win32Input.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "desktop/win32/Win32Platform.h"

namespace tapmint::win32 {
namespace {

DWORD PressFlag(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return MOUSEEVENTF_RIGHTDOWN;
    case MouseButton::Middle:
      return MOUSEEVENTF_MIDDLEDOWN;
    case MouseButton::Left:
      break;
  }
  return MOUSEEVENTF_LEFTDOWN;
}

DWORD ReleaseFlag(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return MOUSEEVENTF_RIGHTUP;
    case MouseButton::Middle:
      return MOUSEEVENTF_MIDDLEUP;
    case MouseButton::Left:
      break;
  }
  return MOUSEEVENTF_LEFTUP;
}

INPUT MouseInput(DWORD flags, LONG dx = 0, LONG dy = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.dwFlags = flags;
  return input;
}

// Absolute coordinates run from 0 to 65535 across the virtual screen, and the system takes a
// pixel as the coordinate times the screen's extent over 65536, cut down. Rounding up is what
// lands on exactly the pixel asked for.
LONG Normalised(LONG pixel, int origin, int extent) {
  if (extent <= 0) return 0;
  const std::int64_t scaled = (std::int64_t{pixel} - origin) * 65536;
  const std::int64_t rounded = scaled >= 0 ? (scaled + extent - 1) / extent : scaled / extent;
  return static_cast<LONG>(std::clamp<std::int64_t>(rounded, 0, 65535));
}

INPUT MoveTo(POINT at) {
  return MouseInput(
      MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
      Normalised(at.x, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN)),
      Normalised(at.y, GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)));
}

// The left key of each modifier bit, which a key's press uses.
WORD ModifierKey(std::uint32_t bit) {
  for (const WindowsModifier& modifier : kWindowsModifiers) {
    if (modifier.bit == bit) return modifier.pressed;
  }
  return VK_LWIN;
}

// A key's press or release with its scan code too, which programs that read the keyboard by
// position (games among them) go by.
INPUT KeyInput(WORD virtualKey, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  // The keys of the navigation block and the Windows key are extended keys: without the flag
  // their scan codes would be the number pad's.
  switch (virtualKey) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_LWIN:
    case VK_SNAPSHOT:
      input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      break;
    default:
      break;
  }
  return input;
}

}  // namespace

std::uint32_t ModifiersHeldNow() {
  return ModifiersDown([](WORD key) { return (GetAsyncKeyState(key) & 0x8000) != 0; });
}

bool Win32Platform::ReadCursorPos(TPoint& point) {
  POINT cursor;
  if (!GetCursorPos(&cursor)) return false;
  point.X = cursor.x;
  point.Y = cursor.y;
  return true;
}

std::uint32_t Win32Platform::HeldModifiers() {
  return ModifiersHeldNow();
}

ClickOutcome Win32Platform::SendSteps(const ClickStretch& stretch) {
  // The stretch in one call: no real mouse event can come between its steps, and the system
  // takes it whole or not at all. Presses and releases carry neither a move nor coordinates: the
  // button acts wherever the pointer stands. A move goes to the point and back within the click,
  // so the user's own pointer is where it was once the click is over. While the secure desktop
  // has the input (lock screen, UAC prompt, Ctrl+Alt+Del) SendInput inserts fewer events than
  // asked for. Clicks that UIPI drops on their way to an elevated window are counted as sent:
  // Windows does not report them.
  const UINT asked = static_cast<UINT>(stretch.size());
  const UINT inserted = SendStretch(stretch);
  if (inserted == asked) return ClickOutcome::Taken;
  // A press without its release would leave the button or key held down for every program, and
  // a pointer moved to the point would stay there: should the system ever take only part of the
  // stretch, what sets both right follows on its own.
  ClickPlan partial;
  partial.count = 1;
  for (UINT i = 0; i < inserted; ++i) partial.stretches[0].Add(stretch[i]);
  const ClickStretch rest = LettingGo(partial, 1);
  if (!rest.empty()) SendStretch(rest);
  return ClickOutcome::Refused;
}

UINT Win32Platform::SendStretch(const ClickStretch& stretch) {
  // On the stack, since a tick allocates nothing.
  std::array<INPUT, ClickStretch::kMaxSteps> inputs{};
  UINT asked = 0;
  for (const ClickStep& step : stretch) {
    switch (step.kind) {
      case StepKind::MoveTo: {
        POINT standing{};
        if (!GetCursorPos(&standing)) return 0;  // nothing has gone yet
        // A pointer that reads as still at the previous click's point has not moved since the
        // move back: the reading lags behind it (Wine takes the X server's late word for where
        // the pointer went, once it crossed into another window). The user's pointer is where
        // that move back put it.
        const bool echo =
            lastMoveTo_ && standing.x == lastMoveTo_->x && standing.y == lastMoveTo_->y;
        if (!echo) back_ = standing;
        lastMoveTo_ = POINT{step.point.X, step.point.Y};
        inputs[asked++] = MoveTo(*lastMoveTo_);
      } break;
      case StepKind::Press:
      case StepKind::Release: {
        const bool down = step.kind == StepKind::Press;
        if (step.key != 0) {
          inputs[asked++] = KeyInput(static_cast<WORD>(step.key), down);
        } else {
          inputs[asked++] = MouseInput(down ? PressFlag(step.button) : ReleaseFlag(step.button));
        }
        break;
      }
      case StepKind::ModifierPress:
      case StepKind::ModifierRelease:
        inputs[asked++] = KeyInput(ModifierKey(step.key), step.kind == StepKind::ModifierPress);
        break;
      case StepKind::MoveBack:
        inputs[asked++] = MoveTo(back_);
        break;
    }
  }
  return asked == 0 ? 0 : SendInput(asked, inputs.data(), sizeof(INPUT));
}

}  // namespace tapmint::win32
