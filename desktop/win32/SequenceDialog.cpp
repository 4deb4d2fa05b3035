#include "desktop/win32/SequenceDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/OptionTable.h"
#include "desktop/SequenceEditor.h"
#include "desktop/win32/ModalBox.h"
#include "desktop/win32/Text.h"

namespace tapmint::win32 {
namespace {

// The sequence box's controls.
enum : int {
  kListId = 200,
  kAddId,
  kEditId,
  kRemoveId,
  kUpId,
  kDownId,
  kRepeatId,
  kRepeatSpinId,
};

// The step box's controls.
enum : int {
  kAtPointerId = 300,
  kAtPointId,
  kXId,
  kYId,
  kPickId,
  kRadiusId,
  kActionId,
  kSetKeyId,
  kKeyNoteId,
  kDoubleClickId,
  kPressTimeId,
  kClicksId,
  kByRateId,
  kWaitId,
};

// Room for the mark of a check box or a radio button, before its text.
constexpr int kMarkWidth = 20;
// Room for a push button's frame around its text.
constexpr int kButtonPadding = 16;
// A number field's width, and the width of a coordinate's.
constexpr int kNumberWidth = 80;
constexpr int kCoordinateWidth = 55;
// The list of steps: about ten rows, and its columns' room beside their texts.
constexpr int kListWidth = 400;
constexpr int kListHeight = 200;
constexpr int kCellPadding = 14;

// The text that a control shows, as the system's wide characters.
void SetText(HWND control, const std::string& text) {
  SetWindowTextW(control, Widen(text).c_str());
}

bool Checked(HWND button) {
  return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Check(HWND button, bool checked) {
  SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Rows of controls laid out one under the other: a label in a column as wide as the widest, its
// field after it.
class Rows {
 public:
  Rows(ModalBox& box, int top, std::initializer_list<const char*> labels)
      : box_(box), margin_(box.Scaled(kBoxMargin)), top_(top) {
    for (const char* label : labels)
      labelWidth_ = std::max(labelWidth_, box.TextWidth(label, true));
  }

  int Top() const { return top_; }
  // Where a field starts: after the widest label.
  int FieldLeft() const { return margin_ + labelWidth_ + box_.Scaled(kBoxGap); }
  // The height of a row: that of a push button, which the fields beside it are centred on.
  int Height() const { return box_.Scaled(kBoxButtonHeight); }
  int FieldTop() const { return top_ + (Height() - box_.Scaled(kBoxFieldHeight)) / 2; }
  void Next() { top_ += Height() + box_.Scaled(5); }

  // A static whose text names the control made right after it, and whose access key moves the
  // focus there.
  HWND Label(const std::string& text, int left, DWORD style = 0) {
    return box_.Add(WC_STATICW, text, SS_LEFT | style, 0,
                    Place(left, top_ + (Height() - box_.TextHeight()) / 2,
                          box_.TextWidth(text, true), box_.TextHeight()));
  }
  // A label in the labels' column and a number field after it.
  HWND Number(const std::string& label, std::uint32_t value, std::uint32_t max, int id) {
    Label(label, margin_);
    HWND field = box_.AddNumberField(
        value, max, id,
        Place(FieldLeft(), FieldTop(), box_.Scaled(kNumberWidth), box_.Scaled(kBoxFieldHeight)));
    Next();
    return field;
  }
  // A check box or a radio button with its text, at `left`.
  HWND Mark(const std::string& text, DWORD style, int id, int left) {
    return box_.Add(WC_BUTTONW, text, style, id, Place(left, top_, MarkWidth(text), Height()));
  }
  int MarkWidth(const std::string& text) const {
    return box_.Scaled(kMarkWidth) + box_.TextWidth(text, true);
  }
  // A push button as wide as its text needs, at least as wide as OK.
  HWND Button(const std::string& text, int id, int left) {
    return box_.Add(WC_BUTTONW, text, WS_TABSTOP | BS_PUSHBUTTON, id,
                    Place(left, top_, ButtonWidth(text), Height()));
  }
  int ButtonWidth(const std::string& text) const {
    return std::max(box_.Scaled(kBoxButtonWidth),
                    box_.TextWidth(text, true) + box_.Scaled(kButtonPadding));
  }

 private:
  ModalBox& box_;
  int margin_;
  int top_;
  int labelWidth_ = 0;
};

// The step box: `form` as edited on OK, which leaves it as it was on Cancel or Escape.
bool EditStep(const BoxOwner& owner, StepForm& form, const ClickOptions& run) {
  ModalBox box(owner, kStepTitle, WS_CAPTION | WS_SYSMENU);
  if (!box) return false;
  const int margin = box.Scaled(kBoxMargin);
  const int gap = box.Scaled(kBoxGap);
  Rows rows(box, margin, {kStepRadius, kStepButton, kStepPressTime, kStepClicks, kStepWait});
  int right = 0;

  // Where: the pointer, or a point given by its coordinates or picked on the screen. The radio
  // buttons are one group, which the label after them ends.
  HWND atPointer =
      rows.Mark(kStepAtPointer, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, kAtPointerId, margin);
  rows.Next();
  HWND atPoint = rows.Mark(kStepAtPoint, BS_AUTORADIOBUTTON, kAtPointId, margin);
  int left = margin + rows.MarkWidth(kStepAtPoint) + gap;
  std::array<HWND, 2> labels{};
  std::array<HWND, 2> coordinates{};
  for (std::size_t i = 0; i < 2; ++i) {
    labels[i] = rows.Label(i == 0 ? kStepX : kStepY, left, i == 0 ? WS_GROUP : 0);
    left += box.TextWidth(i == 0 ? kStepX : kStepY) + gap / 2;
    const std::int32_t value = form.point ? (i == 0 ? form.point->X : form.point->Y) : 0;
    coordinates[i] = box.Add(
        WC_EDITW, std::to_string(value), WS_TABSTOP | ES_AUTOHSCROLL, i == 0 ? kXId : kYId,
        Place(left, rows.FieldTop(), box.Scaled(kCoordinateWidth), box.Scaled(kBoxFieldHeight)),
        WS_EX_CLIENTEDGE);
    SendMessageW(coordinates[i], EM_LIMITTEXT, 7, 0);
    left += box.Scaled(kCoordinateWidth) + gap;
  }
  rows.Button(kStepPick, kPickId, left);
  right = std::max(right, left + rows.ButtonWidth(kStepPick));
  rows.Next();
  Check(form.point ? atPoint : atPointer, true);

  HWND radius = rows.Number(kStepRadius, form.radius, kMaxRadius, kRadiusId);

  // What: a button of the mouse, or a key that the key button captures and the note shows.
  rows.Label(kStepButton, margin);
  const int comboWidth = box.Scaled(kNumberWidth + 20);
  HWND action = box.Add(
      WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kActionId,
      Place(rows.FieldLeft(), rows.FieldTop(), comboWidth, rows.Height() + 6 * box.TextHeight()));
  for (const char* choice : kStepActions) {
    SendMessageW(action, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(choice).c_str()));
  }
  SendMessageW(action, CB_SETCURSEL, form.action, 0);
  left = rows.FieldLeft() + comboWidth + gap;
  rows.Button(kStepSetKey, kSetKeyId, left);
  left += rows.ButtonWidth(kStepSetKey) + gap;
  const int noteWidth = box.TextWidth("Ctrl+Shift+Alt+Win+PrintScreen");
  HWND keyNote = box.Add(WC_STATICW, form.key ? KeyComboText(*form.key) : "", SS_LEFT | SS_NOPREFIX,
                         kKeyNoteId,
                         Place(left, rows.Top() + (rows.Height() - box.TextHeight()) / 2, noteWidth,
                               box.TextHeight()));
  right = std::max(right, left + noteWidth);
  rows.Next();

  HWND doubleClick =
      rows.Mark(kStepDoubleClick, WS_TABSTOP | BS_AUTOCHECKBOX, kDoubleClickId, margin);
  Check(doubleClick, form.doubleClick);
  rows.Next();
  HWND pressTime = rows.Number(kStepPressTime, form.pressTime, kMaxPressTime, kPressTimeId);
  HWND clicks = rows.Number(kStepClicks, form.clicks, kMaxStepClicks, kClicksId);

  // When: the run's period, or a wait of the step's own.
  HWND byRate = rows.Mark(kStepWaitByRate, WS_TABSTOP | BS_AUTOCHECKBOX, kByRateId, margin);
  Check(byRate, !form.waitMs);
  rows.Next();
  HWND waitLabel = rows.Label(kStepWait, margin);
  HWND wait = box.AddNumberField(form.waitMs.value_or(run.interval), kMaxStepWait, kWaitId,
                                 Place(rows.FieldLeft(), rows.FieldTop(), box.Scaled(kNumberWidth),
                                       box.Scaled(kBoxFieldHeight)));
  rows.Next();

  const int buttonsTop = rows.Top() + gap;
  right = std::max(right, margin + 2 * box.Scaled(kBoxButtonWidth) + gap);
  box.AddOkCancel(right, buttonsTop);

  // A field that does not count is greyed, its label with it, so that neither Tab nor the access
  // key stops there.
  const auto sync = [&] {
    const bool fixed = Checked(atPoint);
    for (std::size_t i = 0; i < 2; ++i) {
      EnableWindow(labels[i], fixed);
      EnableWindow(coordinates[i], fixed);
    }
    // Tab reaches the group at the button that is on.
    for (HWND radio : {atPointer, atPoint}) {
      const LONG_PTR style = GetWindowLongPtrW(radio, GWL_STYLE);
      SetWindowLongPtrW(radio, GWL_STYLE,
                        Checked(radio) ? style | WS_TABSTOP : style & ~LONG_PTR{WS_TABSTOP});
    }
    EnableWindow(waitLabel, !Checked(byRate));
    EnableWindow(wait, !Checked(byRate));
  };
  sync();

  const BoxOwner inner = box.AsOwner();
  box.onControl = [&](int id, int code) {
    if (code != BN_CLICKED) return;
    if (id == kPickId) {
      const auto points = PickPointsBox(inner, kStepPickPrompt, 1);
      if (!points) return;
      SetText(coordinates[0], std::to_string(points->front().X));
      SetText(coordinates[1], std::to_string(points->front().Y));
      Check(atPointer, false);
      Check(atPoint, true);
    } else if (id == kSetKeyId) {
      const OptionEntry* entry = FindOption("Key");
      const auto key =
          CaptureKeyBox(inner, entry ? std::string(entry->QuestionTitle()) : kStepTitle,
                        entry ? std::string(entry->prompt) : std::string(), KeyUse::Press);
      if (!key) return;
      form.key = key;
      SetText(keyNote, KeyComboText(*key));
      SendMessageW(action, CB_SETCURSEL, StepForm::Key, 0);
    }
    sync();
  };
  box.onCommand = [&](int command) {
    if (command == IDCANCEL) {
      box.Finish(false);
      return;
    }
    StepForm edited = form;
    edited.point.reset();
    if (Checked(atPoint)) {
      std::optional<TPoint> x;
      std::optional<TPoint> point;
      const std::string xText = ControlText(coordinates[0]);
      if (!ParsePoint(xText + ",0", x) || !x ||
          !ParsePoint(xText + "," + ControlText(coordinates[1]), point) || !point) {
        MessageBeep(MB_ICONWARNING);
        HWND wrong = x ? coordinates[1] : coordinates[0];
        SetFocus(wrong);
        SendMessageW(wrong, EM_SETSEL, 0, -1);
        return;
      }
      edited.point = point;
    }
    const auto radiusValue = box.TakeNumber(radius, 0, kMaxRadius);
    if (!radiusValue) return;
    edited.radius = *radiusValue;
    const LRESULT chosen = SendMessageW(action, CB_GETCURSEL, 0, 0);
    edited.action = static_cast<StepForm::Action>(std::clamp<LRESULT>(chosen, 0, StepForm::Key));
    edited.doubleClick = Checked(doubleClick);
    const auto pressTimeValue = box.TakeNumber(pressTime, 0, kMaxPressTime);
    if (!pressTimeValue) return;
    edited.pressTime = *pressTimeValue;
    const auto clicksValue = box.TakeNumber(clicks, 1, kMaxStepClicks);
    if (!clicksValue) return;
    edited.clicks = *clicksValue;
    edited.waitMs.reset();
    if (!Checked(byRate)) {
      edited.waitMs = box.TakeNumber(wait, 0, kMaxStepWait);
      if (!edited.waitMs) return;
    }
    if (!FormFits(edited)) {
      MessageBeep(MB_ICONWARNING);
      return;
    }
    form = std::move(edited);
    box.Finish(true);
  };
  return box.Run(SIZE{right + margin, buttonsTop + box.Scaled(kBoxButtonHeight) + margin},
                 Checked(atPoint) ? atPoint : atPointer);
}

// The list of steps, one row each, its columns as wide as their texts.
class StepList {
 public:
  StepList(ModalBox& box, HWND list, const ClickOptions& run) : box_(box), list_(list), run_(run) {
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (std::size_t column = 0; column < kHeaders.size(); ++column) {
      std::wstring header = Widen(kHeaders[column]);
      LVCOLUMNW entry{};
      entry.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      entry.cx = Width(kHeaders[column]);
      entry.pszText = header.data();
      entry.iSubItem = static_cast<int>(column);
      SendMessageW(list_, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&entry));
    }
  }

  // Shows `steps` with the row `selected` selected, when there is one.
  void Show(const std::vector<SequenceStep>& steps, int selected) {
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    std::array<int, kHeaders.size()> widths{};
    for (std::size_t column = 0; column < kHeaders.size(); ++column) {
      widths[column] = Width(kHeaders[column]);
    }
    for (std::size_t index = 0; index < steps.size(); ++index) {
      const SequenceRow row = RowOf(steps[index], run_);
      const std::array<const std::string*, kHeaders.size()> cells = {&row.where, &row.what,
                                                                     &row.clicks, &row.wait};
      for (std::size_t column = 0; column < cells.size(); ++column) {
        std::wstring text = Widen(*cells[column]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(index);
        item.iSubItem = static_cast<int>(column);
        item.pszText = text.data();
        SendMessageW(list_, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, index,
                     reinterpret_cast<LPARAM>(&item));
        widths[column] = std::max(widths[column], Width(*cells[column]));
      }
    }
    for (std::size_t column = 0; column < widths.size(); ++column) {
      SendMessageW(list_, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(widths[column], 0));
    }
    if (selected >= 0 && selected < static_cast<int>(steps.size())) {
      LVITEMW state{};
      state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      state.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(list_, LVM_SETITEMSTATE, selected, reinterpret_cast<LPARAM>(&state));
      SendMessageW(list_, LVM_ENSUREVISIBLE, selected, FALSE);
    }
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
  }

  // The selected row, or -1.
  int Selected() const {
    return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                         MAKELPARAM(LVNI_SELECTED, 0)));
  }

 private:
  static constexpr std::array<const char*, 4> kHeaders = {
      kSequenceWhereColumn, kSequenceWhatColumn, kSequenceClicksColumn, kSequenceWaitColumn};

  int Width(const std::string& text) const {
    return box_.TextWidth(text) + box_.Scaled(kCellPadding);
  }

  ModalBox& box_;
  HWND list_;
  const ClickOptions& run_;
};

}  // namespace

std::optional<ClickSequence> EditSequenceBox(const BoxOwner& owner, const ClickSequence& sequence,
                                             const ClickOptions& run) {
  ModalBox box(owner, kSequenceTitle, WS_CAPTION | WS_SYSMENU);
  if (!box) return std::nullopt;
  const int margin = box.Scaled(kBoxMargin);
  const int gap = box.Scaled(kBoxGap);
  const RECT listPlace = Place(margin, margin, box.Scaled(kListWidth), box.Scaled(kListHeight));
  HWND listControl =
      box.Add(WC_LISTVIEWW, "", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
              kListId, listPlace, WS_EX_CLIENTEDGE);
  if (!listControl) return std::nullopt;
  StepList list(box, listControl, run);

  // The list's buttons in a column beside it.
  Rows column(box, margin, {});
  const int buttonsLeft = listPlace.right + gap;
  int buttonsWidth = 0;
  const std::array<std::pair<const char*, int>, 5> listButtons = {{{kSequenceAdd, kAddId},
                                                                   {kSequenceEdit, kEditId},
                                                                   {kSequenceRemove, kRemoveId},
                                                                   {kSequenceUp, kUpId},
                                                                   {kSequenceDown, kDownId}}};
  for (const auto& [text, id] : listButtons)
    buttonsWidth = std::max(buttonsWidth, column.ButtonWidth(text));
  std::vector<HWND> buttons;
  for (const auto& [text, id] : listButtons) {
    buttons.push_back(box.Add(WC_BUTTONW, text, WS_TABSTOP | BS_PUSHBUTTON, id,
                              Place(buttonsLeft, column.Top(), buttonsWidth, column.Height())));
    column.Next();
  }
  const int right = buttonsLeft + buttonsWidth;

  // The repeat count under the list: a number field with arrows.
  Rows repeatRow(box, listPlace.bottom + gap, {kSequenceRepeat});
  repeatRow.Label(kSequenceRepeat, margin);
  HWND repeat =
      box.AddNumberField(sequence.repeat, kMaxRepeat, kRepeatId,
                         Place(repeatRow.FieldLeft(), repeatRow.FieldTop(),
                               box.Scaled(kNumberWidth + 20), box.Scaled(kBoxFieldHeight)));
  HWND spin =
      box.Add(UPDOWN_CLASSW, "", UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
              kRepeatSpinId, Place(0, 0, 0, 0));
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(repeat), 0);
  SendMessageW(spin, UDM_SETRANGE32, 0, kMaxRepeat);
  SendMessageW(spin, UDM_SETPOS32, 0, sequence.repeat);
  repeatRow.Next();
  const int buttonsTop = repeatRow.Top() + gap;
  box.AddOkCancel(right, buttonsTop);

  std::vector<SequenceStep> steps = sequence.steps;
  // Buttons that have nothing to act on are greyed; the focus leaves one for the list.
  const auto sync = [&] {
    const int selected = list.Selected();
    const int count = static_cast<int>(steps.size());
    HWND focus = GetFocus();
    EnableWindow(buttons[0], count < static_cast<int>(kLastStepNumber));
    EnableWindow(buttons[1], selected >= 0);
    EnableWindow(buttons[2], selected >= 0);
    EnableWindow(buttons[3], selected > 0);
    EnableWindow(buttons[4], selected >= 0 && selected + 1 < count);
    if (std::find(buttons.begin(), buttons.end(), focus) != buttons.end() &&
        !IsWindowEnabled(focus)) {
      SetFocus(listControl);
    }
  };
  const auto show = [&](int selected) {
    list.Show(steps, selected);
    sync();
  };
  const auto editStep = [&](int index) {
    if (index < 0 || index >= static_cast<int>(steps.size())) return;
    StepForm form = FormOf(steps[static_cast<std::size_t>(index)], run);
    if (!EditStep(box.AsOwner(), form, run)) return;
    steps[static_cast<std::size_t>(index)] = StepFrom(form, run);
    show(index);
  };
  const auto removeStep = [&](int index) {
    if (index < 0 || index >= static_cast<int>(steps.size())) return;
    steps.erase(steps.begin() + index);
    show(std::min(index, static_cast<int>(steps.size()) - 1));
  };
  // The moved row stays selected, so that the button can move it on.
  const auto moveStep = [&](int index, int by) {
    const int to = index + by;
    if (index < 0 || to < 0 || to >= static_cast<int>(steps.size())) return;
    std::swap(steps[static_cast<std::size_t>(index)], steps[static_cast<std::size_t>(to)]);
    show(to);
  };

  box.onControl = [&](int id, int code) {
    if (code != BN_CLICKED) return;
    const int selected = list.Selected();
    switch (id) {
      case kAddId: {
        if (steps.size() >= kLastStepNumber) return;
        StepForm form = FormOf(SequenceStep{}, run);
        if (!EditStep(box.AsOwner(), form, run)) return;
        steps.push_back(StepFrom(form, run));
        show(static_cast<int>(steps.size()) - 1);
        break;
      }
      case kEditId:
        editStep(selected);
        break;
      case kRemoveId:
        removeStep(selected);
        break;
      case kUpId:
        moveStep(selected, -1);
        break;
      case kDownId:
        moveStep(selected, 1);
        break;
      default:
        break;
    }
  };
  box.onNotify = [&](const NMHDR& header) -> LRESULT {
    if (header.idFrom != kListId) return 0;
    if (header.code == LVN_ITEMCHANGED) {
      sync();
    } else if (header.code == NM_DBLCLK &&
               reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0) {
      // The step's box opens once the list has done with the click.
      PostMessageW(box.Window(), WM_COMMAND, MAKEWPARAM(kEditId, BN_CLICKED), 0);
    }
    return 0;
  };
  // Enter edits the selected row and Delete removes it, where the list has the focus.
  box.filter = [&](const MSG& message) {
    if (message.hwnd != listControl || message.message != WM_KEYDOWN || list.Selected() < 0) {
      return false;
    }
    if (message.wParam == VK_RETURN) {
      editStep(list.Selected());
      return true;
    }
    if (message.wParam == VK_DELETE) {
      removeStep(list.Selected());
      return true;
    }
    return false;
  };

  std::optional<ClickSequence> answer;
  box.onCommand = [&](int command) {
    if (command == IDCANCEL) {
      box.Finish(false);
      return;
    }
    const auto repeatValue = box.TakeNumber(repeat, 0, kMaxRepeat);
    if (!repeatValue) return;
    answer = ClickSequence{*repeatValue, steps};
    box.Finish(true);
  };
  show(steps.empty() ? -1 : 0);
  if (!box.Run(SIZE{right + margin, buttonsTop + box.Scaled(kBoxButtonHeight) + margin},
               listControl)) {
    return std::nullopt;
  }
  return answer;
}

}  // namespace tapmint::win32
