#include "desktop/linux/QtPlatform.h"

// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QtGui/qguiapplication_platform.h>

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "desktop/Accessibility.h"
#include "desktop/TitlePacer.h"
#include "desktop/linux/EndSignals.h"
#include "desktop/linux/OptionsDialogs.h"
#include "desktop/linux/WaylandChoice.h"
#include "desktop/linux/Widgets.h"
#include "desktop/linux/control/CommandLineControl.h"
#include "desktop/linux/portal/PortalShortcuts.h"
#include "desktop/linux/x11/QuietRun.h"
#include "desktop/linux/x11/X11HotKeys.h"
#include "desktop/linux/x11/X11Title.h"
#include "desktop/linux/x11/XPointer.h"
#include "desktop/vcl/Application.h"
#include "settings/UserSettings.h"

// From Xlib, whose header's macros (None, Bool, ...) clash with Qt's names.
extern "C" int XSync(Display* display, int discard);

namespace tapmint::linux_desktop {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The family of the font that the program carries (desktop/linux/font), registered at its first
// use; empty where it could not be loaded, and the system's fonts are left to draw the texts.
QString CarriedFontFamily() {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(":/tapmint/TapmintSans-Regular.otf");
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
  }();
  return family;
}

xcb_connection_t* QtConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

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

}  // namespace

QtPlatform::QtPlatform(SessionKind session, std::optional<ClickWay> forcedClickWay)
    : timer_([this] { Deliver(kMsgTimer, static_cast<std::uint32_t>(ControlId::Timer1)); }) {
  // The boxes of the start-up come while no window is shown; closing them must not end the
  // program. Only the main window's close does.
  QApplication::setQuitOnLastWindowClosed(false);
  const HotKeySource::Handler onHotKey = [this](std::uint32_t id) { DeliverHotKey(id); };
  if (session == SessionKind::X11) {
    connection_ = QtConnection();
    auto pointer = std::make_unique<XPointer>();
    if (connection_) {
      IgnorePointerButtonState(connection_);
      title_ = std::make_unique<X11Title>(connection_, pointer->Connection());
      quietRun_ = std::make_unique<QuietRun>(connection_);
      auto grabs = std::make_unique<X11HotKeys>(connection_, pointer->Root(), onHotKey);
      x11HotKeys_ = grabs.get();
      qApp->installNativeEventFilter(x11HotKeys_);
      hotKeys_ = std::move(grabs);
    }
    UsePointer(std::move(pointer));
  } else {
    wayland_ = std::make_unique<WaylandChoice>(
        [this](std::unique_ptr<PointerDevice> pointer) { UsePointer(std::move(pointer)); },
        [this](const std::string& reason) { ClickingFailed(reason); });
    wayland_->Choose(onHotKey, forcedClickWay);
    hotKeys_ = wayland_->TakeHotKeys();
    portalShortcuts_ = wayland_->Shortcuts();
  }
  commandLine_ = std::make_unique<CommandLineControl>(onHotKey);
  endSignals_ = std::make_unique<EndSignals>([this] { Deliver(kMsgEndSession, 0); });
  // A held key's release, where the desktop tells it.
  if (hotKeys_) {
    hotKeys_->SetReleaseHandler([this](std::uint32_t id) { Deliver(kMsgHotKeyUp, id); });
  }
}

void QtPlatform::DeliverHotKey(std::uint32_t id) {
  if (id == kToggleCommandId) {
    Deliver(kMsgToggleRun, 0);
    return;
  }
  // A session lost with the portal's backend took the desktop's side of the keys with it.
  if (id == StartHotKeyId && pointer_ && pointer_->RunStarting() && portalShortcuts_) {
    portalShortcuts_->Rebind();
  }
  Deliver(kMsgHotKey, id);
}

void QtPlatform::UsePointer(std::unique_ptr<PointerDevice> pointer) {
  pointer_ = std::move(pointer);
  // A backend that confirms its clicks later has them counted when the answer comes.
  pointer_->SetAnswerHandler([this](bool taken) { Deliver(kMsgClickAnswered, taken ? 1u : 0u); });
}

void QtPlatform::ClickingFailed(const std::string& reason) {
  DeliverHotKey(StopHotKeyId);
  // The program's one error display, with its caption and full-stop rule.
  if (Application) Application->ShowException(Exception(reason));
}

QtPlatform::~QtPlatform() {
  if (x11HotKeys_) qApp->removeNativeEventFilter(x11HotKeys_);
}

std::filesystem::path QtPlatform::ExecutablePath() {
  return tapmint::ExecutablePath();
}

void QtPlatform::CreateMainWindow(const FormDesign& design, MessageTarget& target) {
  InstallAccessibleWidgets();
  window_ = std::make_unique<MainWindow>();
  window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
  window_->setWindowTitle(FromUtf8(design.caption));
  window_->SetCurrentTitle(design.caption);
  window_->onCloseRequest = [this] { Deliver(kMsgClose, 0); };
  window_->onContextMenu = [this](bool atPointer) {
    Deliver(kMsgContextMenu, 0, atPointer ? 1 : 0);
  };

  // The window's colour is the system's button face.
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  window_->setPalette(palette);
  window_->setAutoFillBackground(true);

  // The design's font, or else the carried one, which has every glyph of the window's texts; the
  // system's CJK fonts only where that one failed to load. Its height is first scaled by the
  // screen's resolution, then every place and size by its text height over the design's 13.
  QFont font;
  QStringList families{FromUtf8(design.fontName)};
  if (const QString carried = CarriedFontFamily(); !carried.isEmpty()) families << carried;
  families << "Noto Sans CJK SC"
           << "WenQuanYi Micro Hei"
           << "Droid Sans Fallback"
           << "sans-serif";
  font.setFamilies(families);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(-design.fontHeight * dpi / 96.0))));
  window_->setFont(font);
  const double scale = QFontMetrics(font).height() / 13.0;
  const auto scaled = [scale](int value) { return static_cast<int>(std::lround(value * scale)); };
  window_->setFixedSize(scaled(design.clientWidth), scaled(design.clientHeight));

  controls_.clear();
  QWidget* tabChain = nullptr;
  for (const ControlDesign& control : design.controls) {
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::Label: {
        auto* label = new QLabel(FromUtf8(control.text), window_.get());
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        widget = label;
        break;
      }
      case ControlKind::TrackBar: {
        auto* slider = new RateSlider(window_.get());
        const TrackBarDesign& settings = design.trackBar;
        slider->setRange(settings.min, settings.max);
        slider->setValue(settings.position);
        slider->setSingleStep(settings.lineSize);
        slider->setPageStep(settings.pageSize);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(settings.frequency);
        slider->valueText = [&design](int position) {
          return FromUtf8(SliderValueText(design, position));
        };
        slider->unit = FromUtf8(SliderUnit(design));
        slider->onNotify = [this, id = control.id](int position) {
          Deliver(kMsgHScroll, static_cast<std::uint32_t>(id), position);
        };
        slider_ = slider;
        widget = slider;
        break;
      }
      case ControlKind::Button: {
        auto* button = new PushButton(FromUtf8(control.text), window_.get());
        button->setAutoDefault(false);
        button->setDefault(false);
        QObject::connect(button, &QPushButton::clicked, [this, id = control.id] {
          Deliver(kMsgCommand, static_cast<std::uint32_t>(id));
        });
        widget = button;
        break;
      }
    }
    widget->setGeometry(scaled(control.left), scaled(control.top), scaled(control.width),
                        scaled(control.height));
    if (control.autoSize) {
      widget->adjustSize();
      autoSized_.insert(control.id);
    }
    if (control.tabOrder < 0) {
      widget->setFocusPolicy(Qt::NoFocus);
    } else {
      widget->setFocusPolicy(Qt::StrongFocus);
    }
    controls_[control.id] = widget;
  }
  // A label that names a control is its buddy: Qt's accessibility bridge then names the control
  // after it and relates the two (labelled-by). The texts carry no mnemonic, so no key changes.
  for (const ControlDesign& control : design.controls) {
    if (!control.labelledBy) continue;
    auto* label = qobject_cast<QLabel*>(controls_[*control.labelledBy]);
    if (label) label->setBuddy(controls_[control.id]);
  }
  // Tab order by the design's order numbers; the first takes the focus when the window is active.
  const std::vector<const ControlDesign*> focusable = TabOrder(design);
  for (const ControlDesign* control : focusable) {
    QWidget* widget = controls_[control->id];
    if (tabChain) QWidget::setTabOrder(tabChain, widget);
    tabChain = widget;
  }
  if (!focusable.empty()) window_->focusOnActivation = controls_[focusable.front()->id];
  target_ = &target;
}

void QtPlatform::DestroyMainWindow() {
  target_ = nullptr;
  if (window_) window_->hide();
  window_.reset();
  controls_.clear();
  slider_ = nullptr;
}

QWidget* QtPlatform::Window() const {
  return window_.get();
}

void QtPlatform::SetWindowCaption(const std::string& text) {
  if (!window_) return;
  window_->SetCurrentTitle(text);
  if (SetPlainX11Title(text)) return;
  if (title_) title_->SendWaiting();  // so that it cannot come after this one
  window_->setWindowTitle(FromUtf8(text));
  // Qt also sets the title through Xlib, and Xlib keeps a record of every request it sends until
  // it next reads a reply itself, which it never does while Qt reads the connection: a run that
  // writes the count 100 times a second would grow by a few kilobytes a second. One round trip
  // now and then lets Xlib drop those records.
  if (++captionsSinceSync_ >= kCaptionsPerSync) {
    captionsSinceSync_ = 0;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->display()) XSync(x11->display(), 0);
  }
}

bool QtPlatform::SetPlainX11Title(const std::string& text) {
  if (!title_ || !window_->testAttribute(Qt::WA_WState_Created)) return false;
  // During a run, a title goes out with the next click where that comes within a frame: one
  // write to the server per tick rather than two.
  const auto period = std::chrono::milliseconds(timer_.ArmedMilliseconds());
  const bool withNextClick = ticking_ && period > period.zero() && period <= TitlePacer::kFrame;
  return title_->SetPlain(static_cast<xcb_window_t>(window_->winId()), text, withNextClick);
}

void QtPlatform::HoldTickingResources(bool held) noexcept {
  ticking_ = held;
  if (title_ && !held) title_->SendWaiting();
  if (quietRun_ && window_ && window_->testAttribute(Qt::WA_WState_Created)) {
    quietRun_->SetQuiet(static_cast<xcb_window_t>(window_->winId()), held);
  }
}

void QtPlatform::SetControlText(ControlId control, const std::string& text) {
  const auto found = controls_.find(control);
  if (found == controls_.end()) return;
  if (auto* label = qobject_cast<QLabel*>(found->second)) {
    label->setText(FromUtf8(text));
    // A label that sizes itself to its text does so again, as the legend's keys change.
    if (autoSized_.count(control)) label->adjustSize();
  } else if (auto* button = qobject_cast<QPushButton*>(found->second)) {
    button->setText(FromUtf8(text));
  }
}

void QtPlatform::SetTrackBarPosition(int position) {
  if (!slider_) return;
  const QSignalBlocker quiet(slider_);  // a position set by program is no user notification
  slider_->setValue(position);
}

bool QtPlatform::RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                                std::uint32_t virtualKey) {
  askedKeys_[id] = KeyCombo{modifiers, virtualKey};
  const bool byCommandLine = commandLine_->Register(id, modifiers, virtualKey);
  if (x11HotKeys_) return x11HotKeys_->Register(id, modifiers, virtualKey);
  // A desktop's shortcuts belong to the application, not to one process: a second instance
  // binding them would click along with the first. So, as the X server refuses a second grab,
  // the keys go to the instance that holds the command line, which then binds them with the
  // desktop where it can.
  if (!byCommandLine) return false;
  if (!hotKeys_) return true;
  const bool granted = hotKeys_->Register(id, modifiers, virtualKey);
  if (granted) ShowGrantedKeys(id);
  // A portal that could bind no shortcut at all leaves the keys to the command line, which the
  // desktop's own keyboard settings reach; only a desktop's refusal is worth a box. Where the
  // compositor binds its keys to the commands in its configuration, a portal that bound nothing
  // is another desktop's, whatever it answered, and no reason for a box either.
  if (!granted && portalShortcuts_ &&
      (portalShortcuts_->Unavailable() ||
       (wayland_ && wayland_->KeysFromCommands() && !portalShortcuts_->Answered()))) {
    return true;
  }
  return granted;
}

void QtPlatform::ShowGrantedKeys(std::uint32_t id) {
  const auto label = controls_.find(ControlId::Label1);
  if (!portalShortcuts_ || label == controls_.end()) return;
  auto* legend = qobject_cast<QLabel*>(label->second);
  const QString asked = QString::fromStdString(KeyComboText(askedKeys_[id]));
  const QString granted = portalShortcuts_->GrantedTrigger(id);
  if (!legend || granted.isEmpty() || granted == asked) return;
  legend->setText(legend->text().replace(asked, granted));
  legend->adjustSize();
}

void QtPlatform::UnregisterHotKey(std::uint32_t id) {
  if (hotKeys_) hotKeys_->Unregister(id);
  commandLine_->Unregister(id);
}

void QtPlatform::ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
  QWidget* owner = window_ && window_->isVisible() ? window_.get() : nullptr;
  CopyableMessageBox box(icon == BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::Critical,
                         FromUtf8(caption), FromUtf8(text), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtPlatform::ReadCursorPos(TPoint& point) {
  pointer_->ReadPosition(point);
}

ClickOutcome QtPlatform::SendSteps(const ClickStretch& stretch) {
  // The session's backend sends the steps together and says whether it could.
  return pointer_->SendSteps(stretch);
}

std::uint32_t QtPlatform::ShowPopupMenu(const std::vector<MenuEntry>& entries, bool atPointer) {
  if (!window_) return 0;
  // From the keyboard the menu opens at the widget that has the focus, as Qt's own menus do.
  QPoint at = QCursor::pos();
  if (!atPointer) {
    QWidget* focus = window_->focusWidget() ? window_->focusWidget() : window_.get();
    at = focus->mapToGlobal(focus->rect().center());
  }
  return ExecMenu(entries, at, window_.get());
}

std::optional<std::uint32_t> QtPlatform::AskNumber(const std::string& title,
                                                   const std::string& prompt, std::uint32_t value,
                                                   std::uint32_t min, std::uint32_t max) {
  return AskWholeNumber(window_.get(), FromUtf8(title), FromUtf8(prompt), value, min, max);
}

std::optional<std::uint32_t> QtPlatform::AskDuration(const std::string& title,
                                                     const std::string& prompt,
                                                     std::uint32_t valueMs, std::uint32_t maxMs) {
  return AskTime(window_.get(), FromUtf8(title), FromUtf8(prompt), valueMs, maxMs);
}

std::optional<KeyCombo> QtPlatform::CaptureKeyCombo(const std::string& title,
                                                    const std::string& prompt) {
  return CaptureKeys(window_.get(), FromUtf8(title), FromUtf8(prompt));
}

bool QtPlatform::CanClickAtPoint() {
  return pointer_ && pointer_->CanClickAtPoint();
}

std::optional<TPoint> QtPlatform::PickScreenPoint(const std::string& prompt) {
  if (!CanClickAtPoint()) return std::nullopt;
  return PickPoint(window_.get(), FromUtf8(prompt));
}

void QtPlatform::RunMessageLoop() {
  if (window_) {
    window_->show();
    window_->activateWindow();
    if (quietRun_) quietRun_->Learn(static_cast<xcb_window_t>(window_->winId()));
  }
  QApplication::exec();
}

void QtPlatform::PostQuit() {
  QCoreApplication::exit(0);
}

void QtPlatform::Deliver(std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) {
  if (!target_) return;
  TMessage message{msg, wParam, lParam, 0};
  target_->Deliver(message);
}

}  // namespace tapmint::linux_desktop
