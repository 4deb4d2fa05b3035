#include "desktop/win32/Boxes.h"

#include <commctrl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

#include "desktop/win32/ModalBox.h"
#include "desktop/win32/ScopedWin.h"
#include "desktop/win32/Text.h"
#include "desktop/win32/Win32Input.h"

namespace tapmint::win32 {
namespace {

constexpr int kPromptId = 100;
constexpr int kFieldId = 101;
constexpr int kNoteId = 102;

// The picker that the low-level mouse hook serves. The hook runs on the thread that set it, the
// window's, inside that thread's wait for messages.
struct PointPick {
  HWND box = nullptr;
  bool pressed = false;
  std::vector<POINT> points;
};
constexpr UINT kPointTakenMessage = WM_APP + 1;
PointPick* activePick = nullptr;

LRESULT CALLBACK PickHook(int code, WPARAM wParam, LPARAM lParam) {
  PointPick* pick = activePick;
  if (code == HC_ACTION && pick) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    // Synthetic clicks, such as a run's own, are no answer of the user's.
    if (!(event->flags & LLMHF_INJECTED)) {
      if (wParam == WM_LBUTTONDOWN && !pick->pressed) {
        pick->pressed = true;
        pick->points.push_back(event->pt);
        return 1;
      }
      if (wParam == WM_LBUTTONUP && pick->pressed) {
        // The release is kept too: a program that saw only it might act on it.
        pick->pressed = false;
        PostMessageW(pick->box, kPointTakenMessage, 0, 0);
        return 1;
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// One whole number of a box, with the unit written after it (none for a lone number).
struct NumberField {
  std::uint32_t value;
  std::uint32_t min;
  std::uint32_t max;
  std::string unit;
};

// The prompt, the fields side by side, OK and Cancel; the numbers once each is within its range
// and `accept` takes them all. A number that is not is refused with a beep and the box stays
// open at that field.
std::optional<std::vector<std::uint32_t>> AskNumbers(
    const BoxOwner& owner, const std::string& title, const std::string& prompt,
    const std::vector<NumberField>& fields,
    const std::function<bool(const std::vector<std::uint32_t>&)>& accept) {
  ModalBox box(owner, title, WS_CAPTION | WS_SYSMENU);
  if (!box) return std::nullopt;
  const int margin = box.Scaled(kBoxMargin);
  const int gap = box.Scaled(kBoxGap);
  const int buttonWidth = box.Scaled(kBoxButtonWidth);
  const int buttonHeight = box.Scaled(kBoxButtonHeight);
  const int width =
      std::max({box.TextWidth(prompt), 2 * buttonWidth + gap, box.Scaled(kBoxLeastWidth)});
  const int fieldTop = margin + box.TextHeight() + box.Scaled(4);
  const int buttonsTop = fieldTop + box.Scaled(kBoxFieldHeight) + margin;
  box.Add(WC_STATICW, prompt, SS_LEFT | SS_NOPREFIX, kPromptId,
          Place(margin, margin, width, box.TextHeight()));
  // The fields share the width, each followed by its unit.
  int units = 0;
  for (const NumberField& field : fields)
    units += field.unit.empty() ? 0 : box.TextWidth(field.unit) + gap;
  const int count = static_cast<int>(fields.size());
  const int fieldWidth = (width - units - gap * (count - 1)) / count;
  std::vector<HWND> edits;
  int left = margin;
  for (int i = 0; i < count; ++i) {
    const NumberField& field = fields[static_cast<std::size_t>(i)];
    // The first field keeps the lone number's identifier; the others follow the note's.
    const int id = i == 0 ? kFieldId : kNoteId + i;
    HWND edit = box.AddNumberField(field.value, field.max, id,
                                   Place(left, fieldTop, fieldWidth, box.Scaled(kBoxFieldHeight)));
    if (!edit) return std::nullopt;
    edits.push_back(edit);
    left += fieldWidth + gap;
    if (!field.unit.empty()) {
      const int unitWidth = box.TextWidth(field.unit);
      box.Add(WC_STATICW, field.unit, SS_LEFT | SS_NOPREFIX, 0,
              Place(left - gap / 2, fieldTop + box.Scaled(3), unitWidth, box.TextHeight()));
      left += unitWidth + gap;
    }
  }
  box.AddOkCancel(margin + width, buttonsTop);
  SendMessageW(edits.front(), EM_SETSEL, 0, -1);

  std::optional<std::vector<std::uint32_t>> answer;
  box.onCommand = [&](int command) {
    if (command == IDCANCEL) {
      box.Finish(false);
      return;
    }
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const auto number = box.TakeNumber(edits[i], fields[i].min, fields[i].max);
      if (!number) return;
      numbers.push_back(*number);
    }
    if (!accept(numbers)) {
      MessageBeep(MB_ICONWARNING);
      SetFocus(edits.front());
      return;
    }
    answer = std::move(numbers);
    box.Finish(true);
  };
  if (!box.Run(SIZE{width + 2 * margin, buttonsTop + buttonHeight + margin}, edits.front())) {
    return std::nullopt;
  }
  return answer;
}

}  // namespace

std::optional<std::uint32_t> AskNumberBox(const BoxOwner& owner, const std::string& title,
                                          const std::string& prompt, std::uint32_t value,
                                          std::uint32_t min, std::uint32_t max) {
  const auto numbers = AskNumbers(owner, title, prompt, {{value, min, max, {}}},
                                  [](const std::vector<std::uint32_t>&) { return true; });
  if (!numbers) return std::nullopt;
  return numbers->front();
}

std::optional<std::uint32_t> AskTimeBox(const BoxOwner& owner, const std::string& title,
                                        const std::string& prompt, std::uint32_t valueMs,
                                        std::uint32_t maxMs) {
  static constexpr std::uint32_t kSizes[] = {3600000, 60000, 1000, 1};
  const auto total = [](const std::vector<std::uint32_t>& parts) {
    std::uint64_t ms = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) ms += std::uint64_t{kSizes[i]} * parts[i];
    return ms;
  };
  const std::vector<NumberField> fields = {
      {valueMs / 3600000, 0, maxMs / 3600000, "小时"},
      {valueMs / 60000 % 60, 0, 59, "分"},
      {valueMs / 1000 % 60, 0, 59, "秒"},
      {valueMs % 1000, 0, 999, "毫秒"},
  };
  const auto parts = AskNumbers(
      owner, title, prompt, fields,
      [&](const std::vector<std::uint32_t>& numbers) { return total(numbers) <= maxMs; });
  if (!parts) return std::nullopt;
  return static_cast<std::uint32_t>(total(*parts));
}

std::optional<KeyCombo> CaptureKeyBox(const BoxOwner& owner, const std::string& title,
                                      const std::string& prompt, KeyUse use) {
  ModalBox box(owner, title, WS_CAPTION | WS_SYSMENU);
  if (!box) return std::nullopt;
  const int margin = box.Scaled(kBoxMargin);
  const int width = std::max(box.TextWidth(prompt), box.Scaled(kBoxLeastWidth));
  const int noteTop = margin + box.TextHeight() + box.Scaled(kBoxGap);
  box.Add(WC_STATICW, prompt, SS_LEFT | SS_NOPREFIX, kPromptId,
          Place(margin, margin, width, box.TextHeight()));
  HWND note = box.Add(WC_STATICW, "", SS_LEFT | SS_NOPREFIX, kNoteId,
                      Place(margin, noteTop, width, box.TextHeight()));

  std::optional<KeyCombo> combo;
  // Every key goes to the box before the dialog keys see it: Tab, Enter and Escape with
  // modifiers are combinations like any other, and Alt or F10 must not open the system menu.
  box.filter = [&](const MSG& message) {
    // A side button of the mouse over the box, for a hot key.
    const bool sideButton = message.message == WM_XBUTTONDOWN && use == KeyUse::HotKey;
    if (message.hwnd != box.Window() ||
        ((message.message < WM_KEYFIRST || message.message > WM_KEYLAST) && !sideButton)) {
      return false;
    }
    const bool repeated = (message.lParam & (1 << 30)) != 0;
    if (!sideButton &&
        ((message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) || repeated)) {
      return true;  // a key held since before the box opened is no answer either
    }
    KeyCombo pressed{ModifiersDown([](WORD key) { return (GetKeyState(key) & 0x8000) != 0; }),
                     static_cast<std::uint32_t>(message.wParam)};
    if (sideButton) {
      pressed.virtualKey = GET_XBUTTON_WPARAM(message.wParam) == XBUTTON2 ? kVkMouse5 : kVkMouse4;
    }
    if (pressed.virtualKey == VK_ESCAPE && pressed.modifiers == 0) {
      box.Finish(false);
    } else if (!KeyName(pressed.virtualKey)) {
      // A modifier alone, or a key that no hot key can use: the box waits on.
    } else if (use == KeyUse::Press) {
      combo = pressed;
      box.Finish(true);
    } else if (!UsableHotKey(pressed)) {
      // A key that types needs Ctrl, Alt or Win: say what was pressed and wait on.
      SetWindowTextW(note, Widen(KeyComboText(pressed) + std::string(kRefusedKeyMark)).c_str());
    } else {
      combo = pressed;
      box.Finish(true);
    }
    return true;
  };
  if (!box.Run(SIZE{width + 2 * margin, noteTop + box.TextHeight() + margin}, nullptr)) {
    return std::nullopt;
  }
  return combo;
}

std::optional<std::vector<TPoint>> PickPointsBox(const BoxOwner& owner, const std::string& prompt,
                                                 std::size_t most) {
  ModalBox box(owner, prompt, WS_BORDER);
  if (!box) return std::nullopt;
  const int margin = box.Scaled(kBoxMargin);
  const int width = box.TextWidth(prompt);
  const int noteTop = margin + box.TextHeight() + box.Scaled(kBoxGap);
  box.Add(WC_STATICW, prompt, SS_LEFT | SS_NOPREFIX, kPromptId,
          Place(margin, margin, width, box.TextHeight()));
  // The points taken so far, as a number that a screen reader reads too.
  HWND note = box.Add(WC_STATICW, "0", SS_LEFT | SS_NOPREFIX, kNoteId,
                      Place(margin, noteTop, width, box.TextHeight()));

  PointPick pick{box.Window(), false, {}};
  const auto counted = [&] {
    SetWindowTextW(note, std::to_wstring(pick.points.size()).c_str());
    if (pick.points.size() >= most) box.Finish(true);
  };
  // Enter ends (IDOK), Escape cancels (IDCANCEL), Backspace takes the last point back.
  box.onCommand = [&](int command) {
    box.Finish(command == IDOK && !pick.points.empty() && !pick.pressed);
  };
  box.filter = [&](const MSG& message) {
    if (message.hwnd == box.Window() && message.message == kPointTakenMessage) {
      counted();
      return true;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_BACK) {
      if (!pick.points.empty() && !pick.pressed) pick.points.pop_back();
      counted();
      return true;
    }
    return false;
  };
  // A low-level hook sees the click before any window does, wherever it lands, and can keep it.
  ScopedHook hook(SetWindowsHookExW(WH_MOUSE_LL, &PickHook, owner.instance, 0));
  if (!hook) return std::nullopt;
  activePick = &pick;
  const bool picked =
      box.Run(SIZE{width + 2 * margin, noteTop + box.TextHeight() + margin}, nullptr);
  activePick = nullptr;
  if (!picked || pick.points.empty()) return std::nullopt;
  std::vector<TPoint> points;
  for (const POINT& point : pick.points) points.push_back(TPoint{point.x, point.y});
  return points;
}

}  // namespace tapmint::win32
