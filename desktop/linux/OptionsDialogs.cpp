#include "desktop/linux/OptionsDialogs.h"

#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "desktop/linux/QtKeys.h"

namespace tapmint::linux_desktop {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void AddEntries(QMenu& menu, const std::vector<MenuEntry>& entries) {
  QActionGroup* group = nullptr;
  for (const MenuEntry& entry : entries) {
    if (entry.text.empty() && entry.command == 0) {
      menu.addSeparator();
      group = nullptr;
      continue;
    }
    if (!entry.submenu.empty()) {
      QMenu* submenu = menu.addMenu(FromUtf8(entry.text));
      submenu->setFont(menu.font());
      AddEntries(*submenu, entry.submenu);
      group = nullptr;
      continue;
    }
    QAction* action = menu.addAction(FromUtf8(entry.text));
    action->setData(entry.command);
    action->setCheckable(entry.radio || entry.checked);
    action->setChecked(entry.checked);
    if (entry.radio) {
      if (!group) group = new QActionGroup(&menu);
      group->addAction(action);
    } else {
      group = nullptr;
    }
  }
}

// Takes the first usable combination; Escape alone cancels.
class KeyCaptureDialog : public QDialog {
 public:
  KeyCaptureDialog(QWidget* owner, const QString& title, const QString& prompt, KeyUse use)
      : QDialog(owner), use_(use) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(prompt, this);
    prompt_->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt_);
    shown_ = new QLabel(this);
    shown_->setTextFormat(Qt::PlainText);
    layout->addWidget(shown_);
    setFocusPolicy(Qt::StrongFocus);
  }
  std::optional<KeyCombo> combo;

 protected:
  bool event(QEvent* event) override {
    // Tab and Backtab would move the focus before keyPressEvent sees them.
    if (event->type() == QEvent::KeyPress) {
      keyPressEvent(static_cast<QKeyEvent*>(event));
      return true;
    }
    return QDialog::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const std::uint32_t modifiers = ModifiersOf(event->modifiers());
    int key = event->key();
    if (key == Qt::Key_Backtab) key = Qt::Key_Tab;
    if (key == Qt::Key_Escape && modifiers == 0) {
      reject();
      return;
    }
    const KeyCombo pressed{modifiers, VirtualKeyOfQtKey(key)};
    if (pressed.virtualKey == 0) return;  // a modifier alone, or a key no hot key can use
    Take(pressed);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (use_ != KeyUse::HotKey) return;
    std::uint32_t virtualKey = 0;
    if (event->button() == Qt::BackButton) virtualKey = kVkMouse4;
    if (event->button() == Qt::ForwardButton) virtualKey = kVkMouse5;
    if (virtualKey == 0) return;
    Take(KeyCombo{ModifiersOf(event->modifiers()), virtualKey});
  }

 private:
  void Take(const KeyCombo& pressed) {
    if (use_ == KeyUse::HotKey && !UsableHotKey(pressed)) {
      // A key that types needs Ctrl, Alt or Win: say what was pressed and wait on.
      shown_->setText(FromUtf8(KeyComboText(pressed) + std::string(kRefusedKeyMark)));
      return;
    }
    combo = pressed;
    accept();
  }

  KeyUse use_;
  QLabel* prompt_;
  QLabel* shown_;
};

// A small box with the prompt that holds the pointer and keyboard grabs while it is open.
class PointPicker : public QDialog {
 public:
  PointPicker(QWidget* owner, const QString& prompt, std::size_t most)
      : QDialog(owner), most_(most) {
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(prompt, this);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    count_ = new QLabel(QStringLiteral("0"), this);
    count_->setTextFormat(Qt::PlainText);
    layout->addWidget(count_);
  }
  std::vector<TPoint> points;

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    Grab();
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Qt's global positions are in logical pixels; the clicks go out in the screen's own.
    const qreal ratio = windowHandle() ? windowHandle()->devicePixelRatio() : 1.0;
    const QPointF at = event->globalPosition() * ratio;
    points.push_back(TPoint{static_cast<std::int32_t>(std::lround(at.x())),
                            static_cast<std::int32_t>(std::lround(at.y()))});
    Counted();
    if (points.size() == most_) End(true);
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Escape:
        End(false);
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        End(!points.empty());
        break;
      case Qt::Key_Backspace:
        if (!points.empty()) points.pop_back();
        Counted();
        break;
      default:
        break;
    }
  }

 private:
  // The server grants a grab only once the window is viewable, a moment after show(): until it
  // does, a click would reach the program below. So the grab is asked for again until granted.
  void Grab() {
    QTimer::singleShot(50, this, [this] {
      grabMouse(Qt::CrossCursor);
      grabKeyboard();
      if (!windowHandle() || !windowHandle()->setMouseGrabEnabled(true)) Grab();
    });
  }
  void Release() {
    releaseMouse();
    releaseKeyboard();
  }
  void End(bool accepted) {
    Release();
    if (accepted) {
      accept();
    } else {
      reject();
    }
  }
  // The points taken so far, as a number that a screen reader reads too.
  void Counted() { count_->setText(QString::number(points.size())); }

  std::size_t most_;
  QLabel* count_;
};

}  // namespace

std::uint32_t ExecMenu(const std::vector<MenuEntry>& entries, QPoint at, QWidget* owner) {
  QMenu menu(owner);
  // A popup takes no font from its owner: the window's, which draws the texts' glyphs anywhere.
  if (owner) menu.setFont(owner->font());
  AddEntries(menu, entries);
  const QAction* chosen = menu.exec(at);
  return chosen ? chosen->data().toUInt() : 0;
}

std::optional<std::uint32_t> AskWholeNumber(QWidget* owner, const QString& title,
                                            const QString& prompt, std::uint32_t value,
                                            std::uint32_t min, std::uint32_t max) {
  QInputDialog dialog(owner);
  if (owner) dialog.setFont(owner->font());
  dialog.setInputMode(QInputDialog::IntInput);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setIntRange(static_cast<int>(min), static_cast<int>(max));
  dialog.setIntValue(static_cast<int>(value));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return static_cast<std::uint32_t>(dialog.intValue());
}

std::optional<std::uint32_t> AskTime(QWidget* owner, const QString& title, const QString& prompt,
                                     std::uint32_t valueMs, std::uint32_t maxMs) {
  QDialog dialog(owner);
  if (owner) dialog.setFont(owner->font());
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(prompt, &dialog));
  auto* fields = new QHBoxLayout;
  layout->addLayout(fields);
  struct Unit {
    std::uint32_t size;
    int most;
    const char* suffix;
  };
  static constexpr Unit kUnits[] = {
      {3600000, 24, " 小时"}, {60000, 59, " 分"}, {1000, 59, " 秒"}, {1, 999, " 毫秒"}};
  std::vector<QSpinBox*> boxes;
  std::uint32_t left = valueMs;
  for (const Unit& unit : kUnits) {
    auto* box = new QSpinBox(&dialog);
    box->setRange(0, unit.most);
    box->setSuffix(QString::fromUtf8(unit.suffix));
    box->setValue(static_cast<int>(left / unit.size));
    box->setAccessibleName(QString::fromUtf8(unit.suffix).trimmed());
    left %= unit.size;
    fields->addWidget(box);
    boxes.push_back(box);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    total += std::uint64_t{kUnits[i].size} * static_cast<std::uint64_t>(boxes[i]->value());
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, maxMs));
}

std::optional<KeyCombo> CaptureKeys(QWidget* owner, const QString& title, const QString& prompt,
                                    KeyUse use) {
  KeyCaptureDialog dialog(owner, title, prompt, use);
  if (owner) dialog.setFont(owner->font());
  dialog.exec();
  return dialog.combo;
}

std::optional<std::vector<TPoint>> PickPoints(QWidget* owner, const QString& prompt,
                                              std::size_t most) {
  PointPicker picker(owner, prompt, std::clamp<std::size_t>(most, 1, kMaxPoints));
  if (owner) picker.setFont(owner->font());
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  return picker.points;
}

}  // namespace tapmint::linux_desktop
