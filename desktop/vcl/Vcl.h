#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/ClickTimer.h"
#include "desktop/FormDesign.h"
#include "desktop/Messages.h"
#include "desktop/Platform.h"
#include "desktop/TitlePacer.h"

// The few window components that Tapmint is built from, with exactly the behaviour the window
// logic relies on; the native controls behind them belong to the platform.
namespace tapmint {

class TObject {
 public:
  virtual ~TObject() = default;
};

class TForm;

// A component of a form, reached by the form's messages under its ControlId.
class TComponent : public TObject {
 public:
  TComponent(TForm& owner, ControlId id);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // A message that the form routes to this component.
  virtual void Notify(TMessage& message) = 0;

 protected:
  TForm& owner_;
  const ControlId id_;
};

class TLabel : public TComponent {
 public:
  TLabel(TForm& owner, ControlId id, std::string caption);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& text);
  void Notify(TMessage&) override {}

 private:
  std::string caption_;
};

class TButton : public TComponent {
 public:
  using TComponent::TComponent;
  std::function<void(TObject* sender)> OnClick;
  void Notify(TMessage& message) override;
};

// The slider. A position set by program is clamped into Min..Max and fires OnChange once, only
// when it differs from the current one; every notification of the user's handling fires OnChange,
// changed or not, after taking the position from the control.
class TTrackBar : public TComponent {
 public:
  TTrackBar(TForm& owner, ControlId id, const TrackBarDesign& design);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetPosition(int value);
  std::function<void(TObject* sender)> OnChange;
  void Notify(TMessage& message) override;

 private:
  int Clamp(int value) const;
  const int min_;
  const int max_;
  int position_;
};

// The click timer: CountdownTimer's interval rules over the platform's timer, and OnTimer at each
// tick.
class TTimer : public TComponent {
 public:
  TTimer(TForm& owner, ControlId id, TimerBackend& backend);
  std::uint32_t Interval() const { return countdown_.Interval(); }
  void SetInterval(std::uint32_t milliseconds) { countdown_.SetInterval(milliseconds); }
  void SetDeadline(std::chrono::steady_clock::time_point deadline) {
    countdown_.SetDeadline(deadline);
  }
  bool Counting() const { return countdown_.Counting(); }
  std::function<void(TObject* sender)> OnTimer;
  void Notify(TMessage& message) override;

 private:
  CountdownTimer countdown_;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TApplication;

// A top-level window. Every message reaches Dispatch inside an error trap that hands any error to
// the application's error display, so an error ends only the handler that raised it.
class TForm : public TObject, public MessageTarget {
 public:
  // Builds the native window from `design`, hidden.
  TForm(TApplication& owner, const FormDesign& design);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  void Deliver(TMessage& message) noexcept override;
  // Routes control notifications and ticks to their components and runs the close sequence.
  virtual void Dispatch(TMessage& message);

  // The title as the window logic last set it. On screen it may lag behind by one display frame
  // while a run goes on (see TitlePacer).
  const std::string& Caption() const { return caption_; }
  // Replaces the title. With `ticking` (the click timer will tick again) it is shown only when
  // the one on screen is a frame old, else held for ShowHeldCaption; without, it is shown at once.
  void SetCaption(const std::string& text, bool ticking = false);
  // Shows a held title once it is due under the same rule.
  void ShowHeldCaption(bool ticking);

  // Closing is always allowed: OnClose gets caHide, and any action but caNone ends the program
  // when this is the main window.
  void Close();
  std::function<void(TObject* sender, TCloseAction& action)> OnClose;

  DesktopPlatform& Platform() { return platform_; }

 private:
  friend class TComponent;
  TApplication& application_;
  DesktopPlatform& platform_;
  std::string caption_;
  TitlePacer titlePacer_;
  std::map<ControlId, TComponent*> components_;
};

}  // namespace tapmint
