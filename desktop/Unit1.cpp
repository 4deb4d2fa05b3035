#include "desktop/Unit1.h"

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
  {
    // The file as read, once, for the rate and then the options; its bytes go before any box.
    std::string stored;
    Settings = ReadUserXX(IniFileName, &stored);
    TrackBar1.SetPosition(StrToInt(Settings.Rate));
    Run.Reset();
    options = OptionsFromContents(stored);
  }
  // The options never keep the program from starting: what cannot be read keeps its default,
  // the file is left as it is, and one box names it.
  if (!Platform().CanClickAtPoint()) options.options.points.clear();
  if (!Platform().CanSeePointer()) options.options.stopOnMove = 0;
  Run.Options = options.options;
  if (!options.unreadable.empty()) {
    Platform().ShowMessageBox(UnreadableOptionsText(options.unreadable), Application->Title,
                              BoxIcon::Warning);
  }
  const std::string legend = KeysLegend(Run.Options);
  if (legend != Label1.Caption()) Label1.SetCaption(legend);
  RegisterRunKeys();
}

TForm1::~TForm1() {
  Run.Close();  // a tick that came after the close may have pressed or asked again
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::RegisterHotKeyOrWarn(std::uint32_t id, const KeyCombo& combo, const char* failure) {
  if (!Platform().RegisterHotKey(id, combo.modifiers, combo.virtualKey)) {
    Platform().ShowMessageBox(failure, Application->Title, BoxIcon::Warning);
  }
}

void TForm1::RegisterRunKeys() {
  RegisterHotKeyOrWarn(StartHotKeyId, Run.Options.startKey, "1 failed!");
  // One key that starts and stops is registered once, as the start key.
  if (!Toggles(Run.Options)) RegisterHotKeyOrWarn(StopHotKeyId, Run.Options.stopKey, "2 failed!");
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
  Platform().UnregisterHotKey(StartHotKeyId);
  Platform().UnregisterHotKey(StopHotKeyId);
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
  const auto entries = OptionsMenu(Run.Options, Platform().CanClickAtPoint());
  ApplyOptionsCommand(Platform().ShowPopupMenu(entries, atPointer));
}

void TForm1::ApplyOptionsCommand(std::uint32_t command) {
  ClickOptions& options = Run.Options;
  std::string_view key;
  switch (command) {
    case kCommandButtonLeft:
    case kCommandButtonRight:
    case kCommandButtonMiddle: {
      static constexpr MouseButton kButtons[] = {MouseButton::Left, MouseButton::Right,
                                                 MouseButton::Middle};
      options.button = kButtons[command - kCommandButtonLeft];
      // A button chosen in place of a key: the key goes, in the file as well.
      if (options.key) {
        options.key.reset();
        StoreOption(kKeyKey);
      }
      key = kButtonKey;
      break;
    }
    case kCommandPressKey: {
      const auto pressed =
          Platform().CaptureKeyCombo(kPressKeyTitle, kPressKeyPrompt, KeyUse::Press);
      if (!pressed) return;
      options.key = *pressed;
      key = kKeyKey;
      break;
    }
    case kCommandStartKey:
      if (!ChangeHotKey(options.startKey, kStartKeyTitle)) return;
      key = kStartKeyKey;
      break;
    case kCommandStopKey:
      if (!ChangeHotKey(options.stopKey, kStopKeyTitle)) return;
      key = kStopKeyKey;
      break;
    case kCommandAtPointer:
      options.points.clear();
      key = kPointKey;
      break;
    case kCommandAtPoint: {
      auto points = Platform().PickScreenPoints(kPointPrompt);
      if (!points || points->empty()) return;
      options.points = std::move(*points);
      key = kPointKey;
      break;
    }
    default:
      if (command >= kCommandOption) {
        const auto entries = OptionEntries();
        if (command - kCommandOption >= entries.size()) return;
        const OptionEntry& entry = entries[command - kCommandOption];
        std::optional<std::uint32_t> value;
        switch (entry.menu) {
          case OptionMenu::Flag:
            value = entry.get(options) == 0 ? 1 : 0;
            break;
          case OptionMenu::Number:
            value = Platform().AskNumber(std::string(entry.label), std::string(entry.prompt),
                                         entry.get(options), 0, entry.max);
            break;
          case OptionMenu::Duration:
            value = Platform().AskDuration(std::string(entry.label), std::string(entry.prompt),
                                           entry.get(options), entry.max);
            break;
          case OptionMenu::Own:
            break;
        }
        if (!value) return;
        entry.set(options, *value);
        key = entry.key;
        // The legend says how the keys act and what interval stands.
        const std::string legend = KeysLegend(options);
        if (legend != Label1.Caption()) Label1.SetCaption(legend);
        break;
      }
      if (command < kCommandVariationNone || command > kCommandVariationLast) return;
      options.variation = static_cast<int>(command - kCommandVariationNone);
      key = kVariationKey;
      break;
  }
  // In effect from the next tick on, and stored at once.
  StoreOption(key);
}

void TForm1::StoreOption(std::string_view key) {
  const auto path = SettingsPath();
  PrepareSettingsFolder(BuiltSettingsPlace(), path);
  WriteOptionTo(path, Run.Options, key);
}

bool TForm1::ChangeHotKey(KeyCombo& key, const char* title) {
  // Both keys are let go while the user presses the new one, so that pressing either can keep it
  // rather than start or stop a run. The same key for both makes one key that starts and stops.
  Platform().UnregisterHotKey(StartHotKeyId);
  Platform().UnregisterHotKey(StopHotKeyId);
  const auto combo = Platform().CaptureKeyCombo(title, kKeyPrompt, KeyUse::HotKey);
  if (combo) key = *combo;
  Label1.SetCaption(KeysLegend(Run.Options));
  RegisterRunKeys();
  return combo.has_value();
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
  std::string bytes =
      ReadFileBytes(SettingsFolder(Platform().ExecutablePath()) / FileName).value_or(std::string());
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
