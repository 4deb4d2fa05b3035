#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tapmint {

// The main window's controls, by the names the window logic knows them by.
enum class ControlId : unsigned { Timer1 = 1, Label1, Label2, TrackBar1, TSLabel, Label3, Button1 };

enum class ControlKind { Label, TrackBar, Button };

// Positions and sizes are pixels on a 96 dpi screen where the window's font has a text height of
// 13 pixels; platforms scale them by the screen's dpi over 96 and then by the font's real text
// height over 13.
struct ControlDesign {
  ControlId id;
  ControlKind kind;
  int left, top, width, height;
  std::string text;
  bool autoSize = false;  // labels that size themselves to their text
  int tabOrder = -1;      // -1: takes no focus
  // The label whose text names this control for assistive technology: a screen reader says it,
  // and voice control acts on the control by it. For controls that show no text of their own.
  std::optional<ControlId> labelledBy = std::nullopt;
};

struct TrackBarDesign {
  int min, max, position, lineSize, pageSize, frequency, thumbLength;
  // The label that gives the unit of the slider's value, which assistive technology reads with
  // the value ("40 次/秒", not a bare "40").
  std::optional<ControlId> unitLabel = std::nullopt;
};

struct FormDesign {
  std::string caption;
  int clientWidth, clientHeight;
  std::string fontName;
  int fontHeight;  // negative: character height in pixels, as Windows fonts take it
  std::vector<ControlDesign> controls;
  TrackBarDesign trackBar;
};

}  // namespace tapmint
