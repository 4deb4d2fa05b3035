#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ClickOptions.h"
#include "core/Types.h"
#include "desktop/Platform.h"

namespace tapmint::win32 {

// What a modal box takes from the main window: its owner, and the font it draws with at the
// window's dpi.
struct BoxOwner {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  HFONT font = nullptr;
};

// Registers the boxes' window class; once, before the first box.
void RegisterBoxClass(HINSTANCE instance);

// Each box below is modal to its owner and runs a message loop of its own, so that the main
// window's timer ticks and hot keys go on being handled while it is open.

// The prompt, a field for a whole number that shows `value`, OK and Cancel. A number outside
// min..max is refused with a beep and the box stays open.
std::optional<std::uint32_t> AskNumberBox(const BoxOwner& owner, const std::string& title,
                                          const std::string& prompt, std::uint32_t value,
                                          std::uint32_t min, std::uint32_t max);

// The prompt, fields for hours, minutes, seconds and milliseconds that show `valueMs`, OK and
// Cancel; the time in milliseconds. A time over `maxMs` is refused with a beep.
std::optional<std::uint32_t> AskTimeBox(const BoxOwner& owner, const std::string& title,
                                        const std::string& prompt, std::uint32_t valueMs,
                                        std::uint32_t maxMs);

// The prompt; takes the next key press with the modifiers held, for `use`
// (DesktopPlatform::CaptureKeyCombo). Escape alone cancels; for a hot key, a side button of the
// mouse over the box counts too, and a combination that cannot serve as one is shown as refused
// and the box waits on.
std::optional<KeyCombo> CaptureKeyBox(const BoxOwner& owner, const std::string& title,
                                      const std::string& prompt, KeyUse use);

// The prompt and the number of points taken, in a box without a caption that carries the prompt
// as its name; takes the screen positions, in physical pixels, of the left clicks anywhere until
// Enter or the `most`th, and keeps those clicks from every program. Backspace takes the last one
// back; Escape cancels.
std::optional<std::vector<TPoint>> PickPointsBox(const BoxOwner& owner, const std::string& prompt,
                                                 std::size_t most = kMaxPoints);

}  // namespace tapmint::win32
