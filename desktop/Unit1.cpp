#include "desktop/Unit1.h"

#include <algorithm>

#include "core/Conversions.h"
#include "core/OptionTable.h"
#include "desktop/OptionsMenu.h"
#include "desktop/vcl/Application.h"
#include "settings/FileStore.h"
#include "settings/OptionsFile.h"
#include "settings/SettingsLocation.h"
#include "settings/UserSettings.h"

namespace tapmint {

TForm1* Form1 = nullptr;

const FormDesign& Form1Design() {
  static const FormDesign design{
      .caption = "Pallimor--《Oskeru……编制》",
      .clientWidth = 319,
      .clientHeight = 119,
      .fontName = "Tahoma",
      .fontHeight = -11,
      .controls =
          {
              {ControlId::Label1, ControlKind::Label, 32, 24, 215, 13,
               "起动热键：Ctrl+F11   中止热键：Ctrl+F12", true},
              {ControlId::Label2, ControlKind::Label, 32, 61, 84, 13, "自动点击频率：", true},
              {ControlId::TrackBar1, ControlKind::TrackBar, 106, 65, 125, 33, "", false, 0,
               ControlId::Label2},
              {ControlId::TSLabel, ControlKind::Label, 121, 49, 55, 13, "", false},
              {ControlId::Label3, ControlKind::Label, 191, 49, 28, 13, "次/秒", true},
              {ControlId::Button1, ControlKind::Button, 225, 47, 64, 46, "确 定", false, 1},
          },
      .trackBar = {.min = 10,
                   .max = 100,
                   .position = 10,
                   .lineSize = 10,
                   .pageSize = 2,
                   .frequency = 10,
                   .thumbLength = 20,
                   .unitLabel = ControlId::Label3},
  };
  return design;
}

namespace {
const std::string& DesignText(ControlId id) {
  for (const auto& control : Form1Design().controls) {
    if (control.id == id) return control.text;
  }
  static const std::string none;
  return none;
}
}  // namespace

TForm1::TForm1(TApplication& owner)
    : TForm(owner, Form1Design()),
      Timer1(*this, ControlId::Timer1, Platform().ClickTimer()),
      Label1(*this, ControlId::Label1, DesignText(ControlId::Label1)),
      Label2(*this, ControlId::Label2, DesignText(ControlId::Label2)),
      TrackBar1(*this, ControlId::TrackBar1, Form1Design().trackBar),
      TSLabel(*this, ControlId::TSLabel, DesignText(ControlId::TSLabel)),
      Label3(*this, ControlId::Label3, DesignText(ControlId::Label3)),
      Button1(*this, ControlId::Button1),
      Run(*this) {
  // The handlers are attached once the design values stand, so none of those fires an event.
  Timer1.OnTimer = [this](TObject* sender) { Timer1Timer(sender); };
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
  TrackBar1.OnChange = [this](TObject* sender) { TrackBar1Change(sender); };
  Button1.OnClick = [this](TObject* sender) { Button1Click(sender); };

  IniFileName = "Tapmint.INI";
  StoredOptions options;
  StoredSequence sequence;
  {
    // The file as read, once, for the rate and then the options; its bytes go before any box.
    std::string stored;
    Settings = ReadUserXX(IniFileName, &stored);
    TrackBar1.SetPosition(StrToInt(Settings.Rate));
    Run.Reset();
    options = OptionsFromContents(stored);
    sequence = SequenceFromContents(stored, kSequenceSection, options.options);
  }
  // The options never keep the program from starting: what cannot be read keeps its default,
  // the file is left as it is, and one box names it.
  Run.Options = OptionsFor(options.options, Abilities());
  std::vector<std::string> warnings;
  if (settingsUnreadable_) warnings.push_back(kSettingsUnreadable);
  if (!options.unreadable.empty()) warnings.push_back(UnreadableOptionsText(options.unreadable));
  if (!sequence.unreadable.empty()) warnings.push_back(UnreadableStepsText(sequence.unreadable));
  // A desktop that places the pointer nowhere: the steps click where it stands, said once.
  if (!Abilities().clickAtPoint && std::any_of(sequence.sequence.steps.begin(),
                                               sequence.sequence.steps.end(), &StepPlacesPointer)) {
    for (SequenceStep& step : sequence.sequence.steps) step = AtThePointer(std::move(step));
    warnings.push_back(kStepsAtThePointer);
  }
  Run.Sequence = std::move(sequence.sequence);
  Run.OptionsChanged();
  if (!warnings.empty()) {
    std::string text = warnings.front();
    for (std::size_t i = 1; i < warnings.size(); ++i) text += "\n\n" + warnings[i];
    Platform().ShowMessageBox(text, Application->Title, BoxIcon::Warning);
  }
  ShowLegend();
  RegisterRunKeys();
}

TForm1::~TForm1() {
  Run.Close();  // a tick that came after the close may have pressed or asked again
  if (Form1 == this) Form1 = nullptr;
}

std::string TForm1::RegisterHotKeyOrWarn(std::uint32_t id, const KeyCombo& combo,
                                         const char* failure) {
  const HotKeyGrant grant = Platform().RegisterHotKey(id, combo.modifiers, combo.virtualKey);
  if (!grant.bound) Platform().ShowMessageBox(failure, Application->Title, BoxIcon::Warning);
  return grant.grantedAs.empty() ? KeyComboText(combo) : grant.grantedAs;
}

void TForm1::RegisterRunKeys() {
  keysInForce_ = AskedKeys(Run.Options);
  keysInForce_.start = RegisterHotKeyOrWarn(StartHotKeyId, Run.Options.startKey, "1 failed!");
  // One key that starts and stops is registered once, as the start key.
  if (Toggles(Run.Options)) {
    keysInForce_.stop = keysInForce_.start;
  } else {
    keysInForce_.stop = RegisterHotKeyOrWarn(StopHotKeyId, Run.Options.stopKey, "2 failed!");
  }
  // The legend names what the desktop bound, which may differ from what was asked for.
  ShowLegend();
}

void TForm1::UnregisterRunKeys() {
  Platform().UnregisterHotKey(StartHotKeyId);
  Platform().UnregisterHotKey(StopHotKeyId);
}

void TForm1::ShowLegend() {
  const std::string legend = KeysLegend(Run.Options, keysInForce_, Run.Sequence.steps.size());
  if (legend != Label1.Caption()) Label1.SetCaption(legend);
}

PlatformAbilities TForm1::Abilities() {
  return {Platform().CanClickAtPoint(), Platform().CanSeePointer()};
}

void TForm1::Timer1Timer(TObject*) {
  // However the tick ends (a refused click, a rate of 0, a refused timer), a title held back
  // during the run is shown once no further tick will come to show it.
  try {
    Run.Tick(Settings.Rate);
  } catch (...) {
    ShowHeldCaption(Timer1.Counting());
    throw;
  }
  ShowHeldCaption(Timer1.Counting());
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  UnregisterRunKeys();
  // A run may still be on: a button it holds down, and what its ticks hold, such as the system's
  // timer resolution, must not outlive the window.
  Run.Close();
}

void TForm1::TrackBar1Change(TObject*) {
  Settings.Rate = IntToStr(TrackBar1.Position());
  TSLabel.SetCaption(Settings.Rate);
}

void TForm1::Button1Click(TObject*) {
  WriteUserXX(IniFileName, Settings);
}

void TForm1::FormContextPopup(bool atPointer) {
  const auto entries = OptionsMenu(Run.Options, Abilities(), Run.Sequence.steps.size());
  ApplyOptionsCommand(Platform().ShowPopupMenu(entries, atPointer));
}

void TForm1::ApplyOptionsCommand(std::uint32_t command) {
  if (command == kCommandSequence) {
    EditSequence();
    return;
  }
  const std::optional<OptionCommandTarget> target = OptionOfCommand(command);
  if (!target) return;
  const OptionEntry& entry = *target->entry;
  const std::uint32_t item = target->item;
  ClickOptions next = Run.Options;
  switch (entry.menu) {
    case OptionMenu::Choice: {
      // One of its choices, or a value set by hand that the menu shows in their place.
      const bool offered =
          std::any_of(entry.choices.begin(), entry.choices.end(),
                      [item](const OptionChoice& choice) { return choice.value == item; }) ||
          (entry.choiceText && item <= entry.max);
      if (!offered) return;
      entry.set(next, item);
      break;
    }
    case OptionMenu::Flag:
      entry.set(next, entry.get(next) == 0u ? 1 : 0);
      break;
    case OptionMenu::Number:
    case OptionMenu::Duration: {
      const std::string title(entry.QuestionTitle());
      const std::string prompt(entry.prompt);
      const std::uint32_t value = entry.get(next).value_or(0);
      const std::optional<std::uint32_t> asked =
          entry.menu == OptionMenu::Number
              ? Platform().AskNumber(title, prompt, value, 0, entry.max)
              : Platform().AskDuration(title, prompt, value, entry.max);
      if (!asked) return;
      entry.set(next, *asked);
      break;
    }
    case OptionMenu::HotKey:
      ChangeHotKey(entry);
      return;
    case OptionMenu::PressedKey: {
      const auto pressed = Platform().CaptureKeyCombo(std::string(entry.QuestionTitle()),
                                                      std::string(entry.prompt), KeyUse::Press);
      if (!pressed) return;
      entry.setKey(next, *pressed);
      if (KeyClashes(next)) {
        Platform().ShowMessageBox(kKeyClash, Application->Title, BoxIcon::Warning);
        return;
      }
      break;
    }
    case OptionMenu::Points:
      if (item == kPointsPick) {
        auto points = Platform().PickScreenPoints(std::string(entry.prompt));
        if (!points || points->empty()) return;
        entry.setPoints(next, std::move(*points));
      } else {
        entry.setPoints(next, {});
      }
      break;
  }
  ApplyOptions(next, entry.key);
}

void TForm1::ApplyOptions(const ClickOptions& wanted, std::string_view chosen) {
  const ClickOptions next = OptionsFor(wanted, Abilities());
  std::vector<std::string_view> changed = ChangedOptionKeys(Run.Options, next);
  // What the user chose is stored even where it was the value in force already.
  if (!chosen.empty() && std::find(changed.begin(), changed.end(), chosen) == changed.end()) {
    changed.push_back(chosen);
  }
  const bool keysChanged =
      next.startKey != Run.Options.startKey || next.stopKey != Run.Options.stopKey;
  // In effect from the next tick on.
  Run.Options = next;
  Run.OptionsChanged();
  if (keysChanged) {
    UnregisterRunKeys();
    RegisterRunKeys();
  } else {
    // The legend says how the keys act and what interval stands.
    ShowLegend();
  }
  // And stored at once, each option that changed.
  for (const std::string_view key : changed) StoreOption(key);
}

void TForm1::EditSequence() {
  std::optional<ClickSequence> edited = Platform().EditSequence(Run.Sequence, Run.Options);
  // A step that presses the start or stop key is refused, and the editor comes back as the user
  // left it, to mend it or cancel.
  const auto clashes = [this](const SequenceStep& step) {
    return KeyClashes(StepOptions(Run.Options, step));
  };
  while (edited && std::any_of(edited->steps.begin(), edited->steps.end(), clashes)) {
    Platform().ShowMessageBox(kKeyClash, Application->Title, BoxIcon::Warning);
    edited = Platform().EditSequence(*edited, Run.Options);
  }
  if (!edited) return;
  // In effect from the next click on, and stored at once.
  Run.Sequence = std::move(*edited);
  Run.OptionsChanged();
  ShowLegend();
  const auto path = SettingsPath();
  PrepareSettingsFolder(BuiltSettingsPlace(), path);
  WriteSequenceTo(path, Run.Sequence);
}

void TForm1::StoreOption(std::string_view key) {
  const auto path = SettingsPath();
  PrepareSettingsFolder(BuiltSettingsPlace(), path);
  WriteOptionTo(path, Run.Options, key);
}

void TForm1::ChangeHotKey(const OptionEntry& entry) {
  // Both keys are let go while the user presses the new one, so that pressing either can keep it
  // rather than start or stop a run. The same key for both makes one key that starts and stops.
  UnregisterRunKeys();
  const auto combo = Platform().CaptureKeyCombo(std::string(entry.QuestionTitle()),
                                                std::string(entry.prompt), KeyUse::HotKey);
  ClickOptions next = Run.Options;
  if (combo) entry.setKey(next, *combo);
  const bool clashes = combo && KeyClashes(next);
  if (combo && !clashes) {
    Run.Options = next;
    Run.OptionsChanged();
  }
  RegisterRunKeys();
  if (clashes) Platform().ShowMessageBox(kKeyClash, Application->Title, BoxIcon::Warning);
  if (combo && !clashes) StoreOption(entry.key);
}

std::filesystem::path TForm1::SettingsPath() {
  return SettingsFolder(Platform().ExecutablePath()) / IniFileName;
}

void TForm1::Dispatch(TMessage& Message) {
  if (Message.Msg == kMsgHotKey) {
    WMHotKey(Message);
  } else if (Message.Msg == kMsgContextMenu) {
    FormContextPopup(Message.LParam != 0);
  } else if (Message.Msg == kMsgClickAnswered) {
    Run.ClickAnswered(Message.WParam != 0);
  } else if (Message.Msg == kMsgEndSession) {
    // What a run holds down is let go before the program is gone.
    Run.Close();
  } else if (Message.Msg == kMsgHotKeyUp) {
    Run.HotKeyReleased(Message.WParam);
    // A run that ends at once leaves no tick to show a title held back during it.
    ShowHeldCaption(Timer1.Counting());
  } else if (Message.Msg == kMsgToggleRun) {
    Run.Toggle();
    ShowHeldCaption(Timer1.Counting());
  } else {
    TForm::Dispatch(Message);
  }
}

void TForm1::WMHotKey(TMessage& Message) {
  TForm::Dispatch(Message);
  Run.HotKeyCommand(Message.WParam);
  // A run that ends at once leaves no tick to show a title held back during it.
  ShowHeldCaption(Timer1.Counting());
}

UserXX TForm1::ReadUserXX(std::string FileName, std::string* contents) {
  ExistingFile file = ReadExistingFile(SettingsFolder(Platform().ExecutablePath()) / FileName);
  settingsUnreadable_ = file.state == ExistingFile::State::Unreadable;
  std::string bytes = std::move(file.bytes);
  UserXX user = UserXXFromContents(bytes);
  if (contents) *contents = std::move(bytes);
  return user;
}

void TForm1::WriteUserXX(std::string FileName, UserXX User) {
  const auto path = SettingsFolder(Platform().ExecutablePath()) / FileName;
  PrepareSettingsFolder(BuiltSettingsPlace(), path);
  WriteUserXXTo(path, std::move(User));
}

void TForm1::SetClickInterval(std::uint32_t milliseconds) {
  Timer1.SetInterval(milliseconds);
}

std::uint32_t TForm1::HeldModifiers() {
  return Platform().HeldModifiers();
}

bool TForm1::ReadCursorPos(TPoint& point) {
  return Platform().ReadCursorPos(point);
}

void TForm1::SetClickDeadline(SteadyTime deadline) {
  Timer1.SetDeadline(deadline);
}

SteadyTime TForm1::Now() {
  return Platform().Now();
}

ClickOutcome TForm1::SendSteps(const ClickStretch& stretch) {
  return Platform().SendSteps(stretch);
}

bool TForm1::ClickTimerCounting() {
  return Timer1.Counting();
}

void TForm1::HoldTickingResources(bool held) noexcept {
  Platform().HoldTickingResources(held);
}

void TForm1::SetTitle(const std::string& title) {
  Form1->SetCaption(title, Timer1.Counting());
}

}  // namespace tapmint
