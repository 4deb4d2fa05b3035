// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <memory>

#include "desktop/linux/InputSession.h"
#include "desktop/linux/KeyGrants.h"
#include "desktop/linux/x11/QuietRun.h"
#include "desktop/linux/x11/X11HotKeys.h"
#include "desktop/linux/x11/X11Title.h"
#include "desktop/linux/x11/XPointer.h"

// From Xlib, whose header's macros (None, Bool, ...) clash with Qt's names.
extern "C" int XSync(Display* display, int discard);

namespace tapmint::linux_desktop {

namespace {

// Qt asks XKB for every change of the keyboard state, the pointer buttons included, so each
// synthetic press and release would wake Qt's event thread and the GUI thread for nothing: at 100
// clicks a second that was most of the program's CPU time. Qt needs the modifiers and the group
// only, so the pointer buttons are taken out of its selection.
void IgnorePointerButtonState(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
  if (!xkb || !xkb->present) return;
  xcb_xkb_select_events_details_t details{};
  details.affectState = XCB_XKB_STATE_PART_POINTER_BUTTONS;
  details.stateDetails = 0;
  xcb_xkb_select_events_aux(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
                            0, 0, 0, &details);
  xcb_flush(connection);
}

// Key grabs on Qt's connection, clicks by XTest on a connection of their own, and the title and
// event selections that keep a run cheap. Without Qt's connection (a platform plugin other than
// xcb) only the clicks and the command line work.
class X11Session : public InputSession {
 public:
  explicit X11Session(InputEvents events) : events_(std::move(events)) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    connection_ = x11 ? x11->connection() : nullptr;
    display_ = x11 ? x11->display() : nullptr;
    pointer_.SetAnswerHandler(events_.clickAnswered);
    if (!connection_) return;
    IgnorePointerButtonState(connection_);
    title_ = std::make_unique<X11Title>(connection_, pointer_.Connection());
    quietRun_ = std::make_unique<QuietRun>(connection_);
    hotKeys_ = std::make_unique<X11HotKeys>(connection_, pointer_.Root(), events_.hotKeyPressed);
    hotKeys_->SetReleaseHandler(events_.hotKeyReleased);
    qApp->installNativeEventFilter(hotKeys_.get());
  }

  ~X11Session() override {
    if (hotKeys_) qApp->removeNativeEventFilter(hotKeys_.get());
  }

  KeyGrant RegisterHotKey(std::uint32_t id, const KeyCombo& combo, bool holdsCommandLine) override {
    // The X server refuses a second instance's grab itself.
    if (!hotKeys_) return {KeyCountsAsBound(holdsCommandLine, std::nullopt), {}};
    return {hotKeys_->Register(id, combo.modifiers, combo.virtualKey), {}};
  }

  void UnregisterHotKey(std::uint32_t id) override {
    if (hotKeys_) hotKeys_->Unregister(id);
  }

  PointerDevice& Pointer() override { return pointer_; }

  ClickOutcome SendSteps(const ClickStretch& stretch) override {
    // A side button held to click holds the pointer grabbed for Tapmint, which would take the
    // clicks itself: the grab goes first.
    if (hotKeys_) hotKeys_->LetGoOfThePointer();
    return pointer_.SendSteps(stretch);
  }
  std::uint32_t HeldModifiers() override { return pointer_.HeldModifiers(); }
  void RunStarting() override { pointer_.RunStarting(); }

  bool WriteTitle(NativeWindow window, const std::string& text, bool withNextClick) override {
    if (!title_ || !window) return false;
    if (title_->SetPlain(static_cast<xcb_window_t>(window), text, withNextClick)) return true;
    title_->SendWaiting();  // so that it cannot come after the toolkit's
    return false;
  }

  // Qt also sets the title through Xlib, and Xlib keeps a record of every request it sends until
  // it next reads a reply itself, which it never does while Qt reads the connection: a run that
  // writes the count 100 times a second would grow by a few kilobytes a second. One round trip
  // now and then lets Xlib drop those records.
  void ToolkitWroteTitle() override {
    if (++titlesSinceSync_ < kTitlesPerSync) return;
    titlesSinceSync_ = 0;
    if (display_) XSync(display_, 0);
  }

  void Ticking(NativeWindow window, bool ticking) override {
    if (title_ && !ticking) title_->SendWaiting();
    if (quietRun_ && window) quietRun_->SetQuiet(static_cast<xcb_window_t>(window), ticking);
  }

  void WindowShown(NativeWindow window) override {
    if (quietRun_ && window) quietRun_->Learn(static_cast<xcb_window_t>(window));
  }

 private:
  static constexpr int kTitlesPerSync = 1000;

  InputEvents events_;
  xcb_connection_t* connection_ = nullptr;  // Qt's
  Display* display_ = nullptr;              // Qt's Xlib side of it
  XPointer pointer_;
  std::unique_ptr<X11Title> title_;
  std::unique_ptr<QuietRun> quietRun_;
  std::unique_ptr<X11HotKeys> hotKeys_;
  int titlesSinceSync_ = 0;
};

}  // namespace

std::unique_ptr<InputSession> MakeX11Session(InputEvents events) {
  return std::make_unique<X11Session>(std::move(events));
}

}  // namespace tapmint::linux_desktop
