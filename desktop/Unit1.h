#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/ClickRun.h"
#include "core/OptionTable.h"
#include "core/Types.h"
#include "desktop/Messages.h"
#include "desktop/OptionsMenu.h"
#include "desktop/vcl/Vcl.h"

namespace tapmint {

class TApplication;

// The main window's look: texts, places and the slider's settings.
const FormDesign& Form1Design();

// Tapmint's one window. It holds all of the program's state and handles every event: the slider
// keeps the rate text, the confirm button stores it, the hot keys start and stop a run, each tick
// clicks once and writes the count into the title.
class TForm1 : public TForm, private ClickOperations {
 public:
  // Builds the window, reads the settings and applies the stored rate to the slider, clears the
  // run state and registers the hot keys, in that order. Throws EConvertError when the stored rate
  // is no integer; the hot keys are not registered then.
  explicit TForm1(TApplication& owner);
  ~TForm1() override;

  TTimer Timer1;
  TLabel Label1;
  TLabel Label2;
  TTrackBar TrackBar1;
  TLabel TSLabel;
  TLabel Label3;
  TButton Button1;

  void Timer1Timer(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void TrackBar1Change(TObject* Sender);
  void Button1Click(TObject* Sender);
  // The window's context menu: the click options, each taking effect and stored at once.
  void FormContextPopup(bool atPointer);

  // The run state: ClickPoint, Clicking and ClickCount.
  ClickRun Run;
  UserXX Settings;
  std::string IniFileName;

  void Dispatch(TMessage& Message) override;
  void WMHotKey(TMessage& Message);

  // `contents`, where given, receives the file's bytes, so that the options beside the rate come
  // from the same single read.
  UserXX ReadUserXX(std::string FileName, std::string* contents = nullptr);
  void WriteUserXX(std::string FileName, UserXX User);

 private:
  // Registers a key, with a box where the system refuses it; returns the key in force in the
  // legend's words.
  std::string RegisterHotKeyOrWarn(std::uint32_t id, const KeyCombo& combo, const char* failure);
  // Registers the start key and, unless the same key both starts and stops, the stop key, and
  // shows in the legend the keys that the system bound.
  void RegisterRunKeys();
  void UnregisterRunKeys();
  // The legend's one writer: the keys in force and how they act.
  void ShowLegend();
  // What this platform can carry out of the options.
  PlatformAbilities Abilities();
  // Carries out a command of the context menu; a command of no option does nothing.
  void ApplyOptionsCommand(std::uint32_t command);
  // The sequence as the user edits it, in effect and stored at once.
  void EditSequence();
  // Takes a new start or stop key from the user and registers it in place of the old one.
  void ChangeHotKey(const OptionEntry& entry);
  // Makes `wanted` the options in force, as far as the platform can carry them out: the keys
  // registered anew where they changed, the legend, and each changed option stored, as is the
  // option `chosen` (a key of the table) that the user has just chosen.
  void ApplyOptions(const ClickOptions& wanted, std::string_view chosen = {});
  // Stores the option `key` as it stands in the settings file.
  void StoreOption(std::string_view key);
  std::filesystem::path SettingsPath();

  KeysInForce keysInForce_;
  bool settingsUnreadable_ = false;  // the settings file is there but could not be read

  // What a click run asks of the window and the platform.
  void SetClickInterval(std::uint32_t milliseconds) override;
  void SetClickDeadline(SteadyTime deadline) override;
  SteadyTime Now() override;
  bool ReadCursorPos(TPoint& point) override;
  std::uint32_t HeldModifiers() override;
  ClickOutcome SendSteps(const ClickStretch& stretch) override;
  bool ClickTimerCounting() override;
  void HoldTickingResources(bool held) noexcept override;
  void SetTitle(const std::string& title) override;
};

// The main window, from the moment its construction begins until the program ends.
extern TForm1* Form1;

}  // namespace tapmint
