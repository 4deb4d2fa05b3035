#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/win32/SequenceDialog.h"
#include "desktop/win32/Text.h"
#include "desktop/win32/Win32Platform.h"

namespace tapmint::win32 {

void Win32Platform::ShowMessageBox(const std::string& text, const std::string& caption,
                                   BoxIcon icon) {
  // A warning belongs to the main window, shown or not; an error to whichever window of ours is
  // active, or to none during start-up.
  HWND owner = icon == BoxIcon::Warning ? window_ : GetActiveWindow();
  const UINT flags = MB_OK | (icon == BoxIcon::Warning ? MB_ICONWARNING : MB_ICONERROR) |
                     (owner ? 0 : MB_TASKMODAL);
  MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), flags);
}

std::optional<std::uint32_t> Win32Platform::AskNumber(const std::string& title,
                                                      const std::string& prompt,
                                                      std::uint32_t value, std::uint32_t min,
                                                      std::uint32_t max) {
  if (!window_) return std::nullopt;
  return AskNumberBox(BoxesOwner(), title, prompt, value, min, max);
}

std::optional<std::uint32_t> Win32Platform::AskDuration(const std::string& title,
                                                        const std::string& prompt,
                                                        std::uint32_t valueMs,
                                                        std::uint32_t maxMs) {
  if (!window_) return std::nullopt;
  return AskTimeBox(BoxesOwner(), title, prompt, valueMs, maxMs);
}

std::optional<KeyCombo> Win32Platform::CaptureKeyCombo(const std::string& title,
                                                       const std::string& prompt, KeyUse use) {
  if (!window_) return std::nullopt;
  return CaptureKeyBox(BoxesOwner(), title, prompt, use);
}

std::optional<std::vector<TPoint>> Win32Platform::PickScreenPoints(const std::string& prompt) {
  if (!window_) return std::nullopt;
  return PickPointsBox(BoxesOwner(), prompt);
}

std::optional<ClickSequence> Win32Platform::EditSequence(const ClickSequence& sequence,
                                                         const ClickOptions& run) {
  if (!window_) return std::nullopt;
  return EditSequenceBox(BoxesOwner(), sequence, run);
}

}  // namespace tapmint::win32
