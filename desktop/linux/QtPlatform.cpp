#include "desktop/linux/QtPlatform.h"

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
#include "desktop/linux/KeyGrants.h"
#include "desktop/linux/OptionsDialogs.h"
#include "desktop/linux/SequenceDialog.h"
#include "desktop/linux/Widgets.h"
#include "desktop/linux/control/CommandLineControl.h"
#include "desktop/vcl/Application.h"
#include "settings/UserSettings.h"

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

}  // namespace

QtPlatform::QtPlatform(SessionKind session, std::optional<ClickWay> forcedClickWay)
    : timer_([this] { Deliver(kMsgTimer, static_cast<std::uint32_t>(ControlId::Timer1)); }) {
  // The boxes of the start-up come while no window is shown; closing them must not end the
  // program. Only the main window's close does.
  QApplication::setQuitOnLastWindowClosed(false);
  const HotKeySource::Handler onHotKey = [this](std::uint32_t id) { DeliverHotKey(id); };
  InputEvents events{
      onHotKey,
      [this](std::uint32_t id) { Deliver(kMsgHotKeyUp, id); },
      [this](bool taken) { Deliver(kMsgClickAnswered, taken ? 1u : 0u); },
      [this](const std::string& reason) { ClickingFailed(reason); },
  };
  input_ = session == SessionKind::X11 ? MakeX11Session(std::move(events))
                                       : MakeWaylandSession(std::move(events), forcedClickWay);
  commandLine_ = std::make_unique<CommandLineControl>(onHotKey);
  endSignals_ = std::make_unique<EndSignals>([this] { Deliver(kMsgEndSession, 0); });
}

QtPlatform::~QtPlatform() = default;

void QtPlatform::DeliverHotKey(std::uint32_t id) {
  if (id == kToggleCommandId) {
    Deliver(kMsgToggleRun, 0);
    return;
  }
  if (id == StartHotKeyId) input_->RunStarting();
  Deliver(kMsgHotKey, id);
}

void QtPlatform::ClickingFailed(const std::string& reason) {
  DeliverHotKey(StopHotKeyId);
  // The program's one error display, with its caption and full-stop rule.
  if (Application) Application->ShowException(Exception(reason));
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

NativeWindow QtPlatform::NativeMainWindow() const {
  if (!window_ || !window_->testAttribute(Qt::WA_WState_Created)) return 0;
  return static_cast<NativeWindow>(window_->winId());
}

void QtPlatform::SetWindowCaption(const std::string& text) {
  if (!window_) return;
  window_->SetCurrentTitle(text);
  // During a run, a title goes out with the next click where that comes within a frame: one
  // write to the server per tick rather than two.
  const auto period = std::chrono::milliseconds(timer_.ArmedMilliseconds());
  const bool withNextClick = ticking_ && period > period.zero() && period <= TitlePacer::kFrame;
  if (input_->WriteTitle(NativeMainWindow(), text, withNextClick)) return;
  window_->setWindowTitle(FromUtf8(text));
  input_->ToolkitWroteTitle();
}

void QtPlatform::HoldTickingResources(bool held) noexcept {
  ticking_ = held;
  input_->Ticking(NativeMainWindow(), held);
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

HotKeyGrant QtPlatform::RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                                       std::uint32_t virtualKey) {
  const bool holdsCommandLine = commandLine_->Register(id, modifiers, virtualKey);
  const KeyGrant grant = input_->RegisterHotKey(id, KeyCombo{modifiers, virtualKey}, holdsCommandLine);
  return {grant.bound, grant.grantedAs};
}

void QtPlatform::UnregisterHotKey(std::uint32_t id) {
  input_->UnregisterHotKey(id);
  commandLine_->Unregister(id);
}

void QtPlatform::ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
  QWidget* owner = window_ && window_->isVisible() ? window_.get() : nullptr;
  CopyableMessageBox box(icon == BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::Critical,
                         FromUtf8(caption), FromUtf8(text), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtPlatform::ReadCursorPos(TPoint& point) {
  return input_->Pointer().ReadPosition(point);
}

ClickOutcome QtPlatform::SendSteps(const ClickStretch& stretch) {
  // The session's backend sends the steps together and says whether it could.
  return input_->SendSteps(stretch);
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
                                                    const std::string& prompt, KeyUse use) {
  return CaptureKeys(window_.get(), FromUtf8(title), FromUtf8(prompt), use);
}

std::uint32_t QtPlatform::HeldModifiers() {
  return input_->HeldModifiers();
}

bool QtPlatform::CanClickAtPoint() {
  return input_->Pointer().CanClickAtPoint();
}

std::optional<std::vector<TPoint>> QtPlatform::PickScreenPoints(const std::string& prompt) {
  if (!CanClickAtPoint()) return std::nullopt;
  return PickPoints(window_.get(), FromUtf8(prompt));
}

std::optional<ClickSequence> QtPlatform::EditSequence(const ClickSequence& sequence,
                                                      const ClickOptions& run) {
  return ExecSequenceEditor(window_.get(), sequence, run, CanClickAtPoint());
}

void QtPlatform::RunMessageLoop() {
  if (window_) {
    window_->show();
    window_->activateWindow();
    input_->WindowShown(NativeMainWindow());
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
