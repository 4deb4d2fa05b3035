/*
 * Carries window messages to components and component changes to the platform. A message enters at
 * Deliver, Dispatch looks up the id from WParam among the components that registered themselves
 * with the form, and Notify calls the handler. An exception from a handler stops at Deliver.
 */
#include "desktop/vcl/Vcl.h"

#include <algorithm>

#include "desktop/vcl/Application.h"

namespace tapmint {

// The form must outlive its components, since both constructor and destructor touch its map.
TComponent::TComponent(TForm& owner, ControlId id) : owner_(owner), id_(id) {
  owner_.components_[id_] = this;
}

TComponent::~TComponent() { owner_.components_.erase(id_); }

TLabel::TLabel(TForm& owner, ControlId id, std::string caption)
    : TComponent(owner, id), caption_(std::move(caption)) {}

void TLabel::SetCaption(const std::string& text) {
  caption_ = text;
  owner_.Platform().SetControlText(id_, caption_);
}

void TButton::Notify(TMessage& message) {
  if (message.Msg == kMsgCommand && OnClick) OnClick(this);
}

// `min_` and `max_` are declared before `position_`, so they are ready when Clamp reads them.
TTrackBar::TTrackBar(TForm& owner, ControlId id, const TrackBarDesign& design)
    : TComponent(owner, id), min_(design.min), max_(design.max), position_(Clamp(design.position)) {}

int TTrackBar::Clamp(int value) const { return std::clamp(value, min_, max_); }

void TTrackBar::SetPosition(int value) {
  value = Clamp(value);
  // Compared after clamping: in a range of 1 to 10, setting 50 at position 10 does nothing.
  if (value == position_) return;
  position_ = value;
  owner_.Platform().SetTrackBarPosition(position_);
  if (OnChange) OnChange(this);
}

void TTrackBar::Notify(TMessage& message) {
  if (message.Msg != kMsgHScroll) return;
  // The native control has already moved, so the position is not sent back.
  position_ = Clamp(message.LParam);
  if (OnChange) OnChange(this);
}

TTimer::TTimer(TForm& owner, ControlId id, TimerBackend& backend)
    : TComponent(owner, id), countdown_(backend) {}

void TTimer::Notify(TMessage& message) {
  if (message.Msg == kMsgTimer && OnTimer) OnTimer(this);
}

TForm::TForm(TApplication& owner, const FormDesign& design)
    : application_(owner), platform_(owner.Platform()), caption_(design.caption) {
  platform_.CreateMainWindow(design, *this);
}

TForm::~TForm() { platform_.DestroyMainWindow(); }

void TForm::Deliver(TMessage& message) noexcept {
  try {
    Dispatch(message);
  } catch (...) {
    // Must stay inside the catch block, because HandleException rethrows the current exception to
    // learn its type.
    application_.HandleException(this);
  }
}

void TForm::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case kMsgClose:
      Close();
      break;
    case kMsgCommand:
    case kMsgTimer:
    case kMsgHScroll:
      if (auto found = components_.find(static_cast<ControlId>(message.WParam));
          found != components_.end()) {
        // An id without a component is ignored.
        found->second->Notify(message);
      }
      break;
    default:
      break;  // nothing else has a handler: the system's default leaves Result 0
  }
}

void TForm::SetCaption(const std::string& text, bool ticking) {
  caption_ = text;
  titlePacer_.Changed();
  ShowHeldCaption(ticking);
}

void TForm::ShowHeldCaption(bool ticking) {
  if (titlePacer_.Held() && titlePacer_.Due(ticking, platform_.Now())) {
    platform_.SetWindowCaption(caption_);
  }
}

void TForm::Close() {
  TCloseAction action = TCloseAction::caHide;
  // The handler may change `action`; without one, caHide stands and closing the main form ends the
  // program.
  if (OnClose) OnClose(this, action);
  if (action != TCloseAction::caNone && application_.MainForm == this) application_.Terminate();
}

}  // namespace tapmint
