/*
 * Connects Qt's widget events to callbacks that the window logic sets, and tells assistive
 * technology what the widgets hold. Title changes are stored first and announced through a pacer,
 * while the announcement itself carries no text: the listener reads the stored title back through
 * the accessible object. The slider reports its value from several events through one callback.
 * The accessible classes at the end only read live widget state, and Qt finds them through the
 * factory that InstallAccessibleWidgets registers.
 */
#include "desktop/linux/Widgets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>

namespace tapmint::linux_desktop {

void MainWindow::SetCurrentTitle(const std::string& title) {
  title_ = title;
  if (!QAccessible::isActive()) return;  // no one listens: a run costs nothing more
  // No value means there is nothing to announce for this change, zero means announce now, and a
  // longer wait goes to the timer.
  const auto wait = announcePacer_.Changed(AnnouncePacer::Clock::now());
  if (!wait) return;
  if (*wait == AnnouncePacer::Clock::duration::zero()) {
    AnnounceTitle();
    return;
  }
  if (!announceTimer_) {
    announceTimer_ = new QTimer(this);
    announceTimer_->setSingleShot(true);
    connect(announceTimer_, &QTimer::timeout, this, [this] {
      // The pacer hears that the wait has ended before the announcement goes out. Titles set
      // during the wait have only replaced title_, so the listener gets the latest one.
      announcePacer_.WaitOver(AnnouncePacer::Clock::now());
      AnnounceTitle();
    });
  }
  // Rounded up to whole milliseconds: a wait of 1.2 ms becomes 2 ms, where truncating would fire
  // the timer too early.
  announceTimer_->start(std::chrono::ceil<std::chrono::milliseconds>(*wait));
}

void MainWindow::AnnounceTitle() {
  // The event says only that the name changed. AccessibleMainWindow::text supplies the name, so
  // title_ must be set before this.
  QAccessibleEvent changed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
}

QString MainWindow::CurrentTitle() const {
  return QString::fromUtf8(title_.data(), static_cast<qsizetype>(title_.size()));
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (onContextMenu) onContextMenu(event->reason() == QContextMenuEvent::Mouse);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    event->accept();
    if (onContextMenu) onContextMenu(false);
    return;
  }
  QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // An accepted close event would make Qt hide the window before the window logic has decided.
  event->ignore();
  if (onCloseRequest) onCloseRequest();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // ActivationChange also comes when the window loses activation, hence the check for the active
  // window.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && focusOnActivation) {
    // The focus is drawn from the start, not only after the first Tab: a keyboard user must
    // see where the arrow keys go. Qt clears this mark whenever the window shows.
    setAttribute(Qt::WA_KeyboardFocusChange);
    focusOnActivation->setFocus(Qt::ActiveWindowFocusReason);
    // setFocus does nothing for a widget that already has the focus, so the repaint that shows the
    // mark is requested separately.
    focusOnActivation->update();
  }
}

RateSlider::RateSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  // valueChanged is silent when the value stays the same, for example on Right at the maximum. The
  // release handlers below report those actions.
  connect(this, &QSlider::valueChanged, this, [this] { Notify(); });
}

namespace {

// SliderNoAction also serves as the sign for a key that the slider leaves to Qt.
QAbstractSlider::SliderAction ActionFor(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_Right:
    case Qt::Key_Down:
      return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_PageUp:
      return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageDown:
      return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home:
      return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End:
      return QAbstractSlider::SliderToMaximum;
    default:
      return QAbstractSlider::SliderNoAction;
  }
}

}  // namespace

void RateSlider::keyPressEvent(QKeyEvent* event) {
  const SliderAction action = ActionFor(event->key());
  if (action == SliderNoAction) {
    QSlider::keyPressEvent(event);
    return;
  }
  // triggerAction keeps the value within the range, and a changed value reaches Notify through
  // valueChanged.
  triggerAction(action);
  event->accept();
}

void RateSlider::keyReleaseEvent(QKeyEvent* event) {
  QSlider::keyReleaseEvent(event);
  if (ActionFor(event->key()) != SliderNoAction) Notify();
}

void RateSlider::mouseReleaseEvent(QMouseEvent* event) {
  // Qt finishes the drag first, so Notify reports the final value.
  QSlider::mouseReleaseEvent(event);
  Notify();
}

void RateSlider::Notify() {
  if (onNotify) onNotify(value());
}

void PushButton::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad carries KeypadModifier, which is masked out; with Shift, Ctrl or Alt
  // the key goes to Qt instead.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void CopyableMessageBox::keyPressEvent(QKeyEvent* event) {
  if (event != QKeySequence::Copy) {
    QMessageBox::keyPressEvent(event);
    return;
  }
  const QString separator = QStringLiteral("---------------------------\n");
  QString copied = separator + windowTitle() + '\n' + separator + text() + '\n' + separator;
  // Three spaces follow each button, so buttons reading OK and Cancel give "OK   Cancel   ".
  for (const QAbstractButton* button : buttons()) copied += button->text() + QStringLiteral("   ");
  copied += '\n' + separator;
  QGuiApplication::clipboard()->setText(copied);
}

namespace {

// Qt describes a plain QWidget as a "filler" pane, so without this a screen reader would not
// present the main window as a window, and it would read Qt's stale title.
class AccessibleMainWindow : public QAccessibleWidget {
 public:
  explicit AccessibleMainWindow(MainWindow* window)
      : QAccessibleWidget(window, QAccessible::Window) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<MainWindow*>(widget())->CurrentTitle();
    return QAccessibleWidget::text(kind);
  }
};

// Qt's own slider description reads the bare number. This one reads the value with its unit;
// the name and the labelled-by relation come from the label whose buddy the slider is.
class AccessibleRateSlider : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleRateSlider(RateSlider* slider)
      : QAccessibleWidget(slider, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The pointer travels as void*, so the cast to the second base class must happen here, where
    // the full type is known.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) {
      const RateSlider* rate = slider();
      return rate->valueText ? rate->valueText(rate->value()) : QString::number(rate->value());
    }
    if (kind == QAccessible::Description) return slider()->unit;
    return QAccessibleWidget::text(kind);
  }

  QVariant currentValue() const override { return slider()->value(); }
  // Set as a user would move it, so the window hears of it as of a key press.
  void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
  QVariant maximumValue() const override { return slider()->maximum(); }
  QVariant minimumValue() const override { return slider()->minimum(); }
  QVariant minimumStepSize() const override { return slider()->singleStep(); }

 private:
  RateSlider* slider() const { return static_cast<RateSlider*>(widget()); }
};

// The class name is ignored because these widgets declare no Q_OBJECT, and Qt would name them
// after their base class. Null leaves other objects to Qt's own descriptions.
QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
  if (auto* window = dynamic_cast<MainWindow*>(object)) return new AccessibleMainWindow(window);
  if (auto* slider = dynamic_cast<RateSlider*>(object)) return new AccessibleRateSlider(slider);
  return nullptr;
}

}  // namespace

void InstallAccessibleWidgets() {
  // The static's initializer runs once, so repeated calls do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&AccessibleFor);
    return true;
  }();
  (void)installed;
}

}  // namespace tapmint::linux_desktop
