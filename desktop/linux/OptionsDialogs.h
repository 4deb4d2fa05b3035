#pragma once

#include <QPoint>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ClickOptions.h"
#include "desktop/Platform.h"

class QWidget;

namespace tapmint::linux_desktop {

// The Qt side of the window's context menu and its questions. Each is modal and runs Qt's event
// loop meanwhile, so ticks and hot keys go on being handled, as under a message box.

// Shows `entries` as a QMenu at `at` (global, logical pixels); the chosen entry's command, or 0.
std::uint32_t ExecMenu(const std::vector<MenuEntry>& entries, QPoint at, QWidget* owner);

// A whole number from `min` to `max`; nothing when cancelled.
std::optional<std::uint32_t> AskWholeNumber(QWidget* owner, const QString& title,
                                            const QString& prompt, std::uint32_t value,
                                            std::uint32_t min, std::uint32_t max);

// A time of at most `maxMs` in hours, minutes, seconds and milliseconds, in milliseconds; nothing
// when cancelled.
std::optional<std::uint32_t> AskTime(QWidget* owner, const QString& title, const QString& prompt,
                                     std::uint32_t valueMs, std::uint32_t maxMs);

// The next key combination pressed while the box has the focus, for `use`
// (DesktopPlatform::CaptureKeyCombo); nothing on Escape or when the box is closed.
std::optional<KeyCombo> CaptureKeys(QWidget* owner, const QString& title, const QString& prompt,
                                    KeyUse use);

// The screen positions, in the screen's own pixels, of the clicks anywhere on screen until Enter
// (DesktopPlatform::PickScreenPoints): the pointer and the keyboard are grabbed meanwhile, so the
// clicks reach no program. The `most`th click ends it too, so that a single point needs no Enter.
// Nothing on Escape, or when the grab is refused. X11 only.
std::optional<std::vector<TPoint>> PickPoints(QWidget* owner, const QString& prompt,
                                              std::size_t most = kMaxPoints);

}  // namespace tapmint::linux_desktop
