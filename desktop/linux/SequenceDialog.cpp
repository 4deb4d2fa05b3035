#include "desktop/linux/SequenceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/OptionTable.h"
#include "desktop/SequenceEditor.h"
#include "desktop/linux/OptionsDialogs.h"

namespace tapmint::linux_desktop {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What assistive technology reads for a text with an access key: "添加(&A)…" as "添加…". Qt's
// bridge would only drop the ampersand and read the key's letter in the midst of the words; the
// key itself reaches the reader as the control's shortcut.
QString Spoken(const QString& text) {
  static const QRegularExpression mark(QStringLiteral("\\(&[^&]\\)"));
  QString spoken = text;
  spoken.remove(mark);
  return spoken.remove(QLatin1Char('&'));
}

template <typename Control>
Control* Named(Control* control) {
  control->setAccessibleName(Spoken(control->text()));
  return control;
}

QPushButton* Button(const char* text, QWidget* parent) {
  return Named(new QPushButton(QString::fromUtf8(text), parent));
}

QSpinBox* Spin(QWidget* parent, std::int64_t min, std::int64_t max, std::int64_t value) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(static_cast<int>(min), static_cast<int>(max));
  spin->setValue(static_cast<int>(value));
  return spin;
}

// A label that names `buddy`: its access key moves the focus there, and assistive technology
// reads the buddy by the label's text.
QLabel* LabelFor(const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = Named(new QLabel(QString::fromUtf8(text), parent));
  label->setBuddy(buddy);
  buddy->setAccessibleName(label->accessibleName());
  return label;
}

// OK, the default button that Enter presses, and Cancel, which Escape presses too.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(QString::fromUtf8(kOk), QDialogButtonBox::AcceptRole);
  QPushButton* cancel =
      buttons->addButton(QString::fromUtf8(kCancel), QDialogButtonBox::RejectRole);
  Named(ok)->setDefault(true);
  Named(cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// Tab walks the controls as the eye reads the box, row by row; the buttons last.
void TabChain(std::initializer_list<QWidget*> controls) {
  QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

// The X11 protocol's coordinates are 16-bit.
constexpr int kLeastCoordinate = std::numeric_limits<std::int16_t>::min();
constexpr int kMostCoordinate = std::numeric_limits<std::int16_t>::max();

// Edits one step as a StepForm. What the box does not show (a point where the platform clicks at
// none) stays as the form had it.
class StepBox : public QDialog {
 public:
  StepBox(QWidget* owner, const StepForm& form, bool pointsClickable)
      : QDialog(owner), form_(form), pointsClickable_(pointsClickable) {
    if (owner) setFont(owner->font());
    setWindowTitle(QString::fromUtf8(kStepTitle));
    auto* grid = new QGridLayout(this);

    atPointer_ = Named(new QRadioButton(QString::fromUtf8(kStepAtPointer), this));
    atPoint_ = Named(new QRadioButton(QString::fromUtf8(kStepAtPoint), this));
    const TPoint point = form.point.value_or(TPoint{});
    x_ = Spin(this, kLeastCoordinate, kMostCoordinate, point.X);
    y_ = Spin(this, kLeastCoordinate, kMostCoordinate, point.Y);
    (form.point ? atPoint_ : atPointer_)->setChecked(true);
    auto* xLabel = LabelFor(kStepX, x_, this);
    auto* yLabel = LabelFor(kStepY, y_, this);
    pick_ = Button(kStepPick, this);
    auto* pointRow = new QHBoxLayout;
    for (QWidget* control :
         {static_cast<QWidget*>(xLabel), static_cast<QWidget*>(x_), static_cast<QWidget*>(yLabel),
          static_cast<QWidget*>(y_), static_cast<QWidget*>(pick_)}) {
      pointRow->addWidget(control);
    }
    pointRow->addStretch();
    radius_ = Spin(this, 0, kMaxRadius, form.radius);
    auto* radiusLabel = LabelFor(kStepRadius, radius_, this);
    int row = 0;
    grid->addWidget(atPointer_, row++, 0, 1, 2);
    grid->addWidget(atPoint_, row, 0);
    grid->addLayout(pointRow, row++, 1);
    grid->addWidget(radiusLabel, row, 0);
    grid->addWidget(radius_, row++, 1, Qt::AlignLeft);
    if (!pointsClickable) {
      for (QWidget* control :
           {static_cast<QWidget*>(atPointer_), static_cast<QWidget*>(atPoint_),
            static_cast<QWidget*>(xLabel), static_cast<QWidget*>(x_), static_cast<QWidget*>(yLabel),
            static_cast<QWidget*>(y_), static_cast<QWidget*>(pick_),
            static_cast<QWidget*>(radiusLabel), static_cast<QWidget*>(radius_)}) {
        control->hide();
      }
    }

    action_ = new QComboBox(this);
    for (const char* action : kStepActions) action_->addItem(QString::fromUtf8(action));
    action_->setCurrentIndex(form.action);
    auto* actionLabel = LabelFor(kStepButton, action_, this);
    setKey_ = Button(kStepSetKey, this);
    keyShown_ = new QLabel(this);
    keyShown_->setTextFormat(Qt::PlainText);
    auto* actionRow = new QHBoxLayout;
    actionRow->addWidget(action_);
    actionRow->addWidget(setKey_);
    actionRow->addWidget(keyShown_);
    actionRow->addStretch();
    grid->addWidget(actionLabel, row, 0);
    grid->addLayout(actionRow, row++, 1);
    doubleClick_ = Named(new QCheckBox(QString::fromUtf8(kStepDoubleClick), this));
    doubleClick_->setChecked(form.doubleClick);
    grid->addWidget(doubleClick_, row++, 0, 1, 2);
    pressTime_ = Spin(this, 0, kMaxPressTime, form.pressTime);
    grid->addWidget(LabelFor(kStepPressTime, pressTime_, this), row, 0);
    grid->addWidget(pressTime_, row++, 1, Qt::AlignLeft);
    clicks_ = Spin(this, 1, kMaxStepClicks, form.clicks);
    grid->addWidget(LabelFor(kStepClicks, clicks_, this), row, 0);
    grid->addWidget(clicks_, row++, 1, Qt::AlignLeft);
    byRate_ = Named(new QCheckBox(QString::fromUtf8(kStepWaitByRate), this));
    byRate_->setChecked(!form.waitMs);
    grid->addWidget(byRate_, row++, 0, 1, 2);
    wait_ = Spin(this, 0, kMaxStepWait, form.waitMs.value_or(0));
    waitLabel_ = LabelFor(kStepWait, wait_, this);
    grid->addWidget(waitLabel_, row, 0);
    grid->addWidget(wait_, row++, 1, Qt::AlignLeft);
    QDialogButtonBox* buttons = OkCancel(this);
    grid->addWidget(buttons, row, 0, 1, 2);
    // Room for the longest wait, a day in milliseconds, in every box of numbers.
    const int numberWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("88888888")) * 2;
    for (QSpinBox* spin : {x_, y_, radius_, pressTime_, clicks_, wait_}) {
      spin->setMinimumWidth(numberWidth);
    }

    TabChain({atPointer_, atPoint_, x_, y_, pick_, radius_, action_, setKey_, doubleClick_,
              pressTime_, clicks_, byRate_, wait_, buttons});

    // A point typed or picked is a fixed point.
    for (QSpinBox* coordinate : {x_, y_}) {
      QObject::connect(coordinate, &QSpinBox::valueChanged, this,
                       [this] { atPoint_->setChecked(true); });
    }
    QObject::connect(pick_, &QPushButton::clicked, this, [this] { Pick(); });
    QObject::connect(setKey_, &QPushButton::clicked, this, [this] { SetKey(); });
    QObject::connect(action_, &QComboBox::currentIndexChanged, this, [this] { Enable(); });
    QObject::connect(byRate_, &QCheckBox::toggled, this, [this] { Enable(); });
    ShowKey();
    Enable();
  }

  StepForm Form() const {
    StepForm form = form_;
    if (pointsClickable_) {
      form.point.reset();
      if (atPoint_->isChecked()) form.point = TPoint{x_->value(), y_->value()};
      form.radius = static_cast<std::uint32_t>(radius_->value());
    }
    form.action = static_cast<StepForm::Action>(action_->currentIndex());
    form.doubleClick = doubleClick_->isChecked();
    form.pressTime = static_cast<std::uint32_t>(pressTime_->value());
    form.clicks = static_cast<std::uint32_t>(clicks_->value());
    form.waitMs.reset();
    if (!byRate_->isChecked()) form.waitMs = static_cast<std::uint32_t>(wait_->value());
    return form;
  }

  void accept() override {
    if (FormFits(Form())) QDialog::accept();
  }

 private:
  void Pick() {
    const auto points = PickPoints(this, QString::fromUtf8(kStepPickPrompt), 1);
    if (!points || points->empty()) return;
    x_->setValue(points->front().X);
    y_->setValue(points->front().Y);
    atPoint_->setChecked(true);
  }

  void SetKey() {
    const OptionEntry* entry = FindOption("Key");
    const auto key = CaptureKeys(this, FromUtf8(std::string(entry->QuestionTitle())),
                                 FromUtf8(std::string(entry->prompt)), KeyUse::Press);
    if (!key) return;
    form_.key = key;
    action_->setCurrentIndex(StepForm::Key);
    ShowKey();
  }

  // The key beside its button, and as the button's description, which a screen reader speaks
  // after its name. No empty label where there is none yet: a reader would stop at it.
  void ShowKey() {
    const QString key = form_.key ? FromUtf8(KeyComboText(*form_.key)) : QString();
    keyShown_->setText(key);
    keyShown_->setVisible(!key.isEmpty());
    setKey_->setAccessibleDescription(key);
  }

  void Enable() {
    // A key is pressed, never double-clicked; the wait of its own only when not by the rate.
    doubleClick_->setEnabled(action_->currentIndex() != StepForm::Key);
    wait_->setEnabled(!byRate_->isChecked());
    waitLabel_->setEnabled(wait_->isEnabled());
  }

  StepForm form_;
  bool pointsClickable_;
  QRadioButton* atPointer_;
  QRadioButton* atPoint_;
  QSpinBox* x_;
  QSpinBox* y_;
  QPushButton* pick_;
  QSpinBox* radius_;
  QComboBox* action_;
  QPushButton* setKey_;
  QLabel* keyShown_;
  QCheckBox* doubleClick_;
  QSpinBox* pressTime_;
  QSpinBox* clicks_;
  QCheckBox* byRate_;
  QSpinBox* wait_;
  QLabel* waitLabel_;
};

// The steps as a list with its buttons, and the repeat count.
class SequenceEditor : public QDialog {
 public:
  SequenceEditor(QWidget* owner, const ClickSequence& sequence, const ClickOptions& run,
                 bool pointsClickable)
      : QDialog(owner), steps_(sequence.steps), run_(run), pointsClickable_(pointsClickable) {
    if (owner) setFont(owner->font());
    setWindowTitle(QString::fromUtf8(kSequenceTitle));
    auto* layout = new QVBoxLayout(this);

    list_ = new QTreeWidget(this);
    list_->setAccessibleName(QString::fromUtf8(kSequenceTitle));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels(
        {QString::fromUtf8(kSequenceWhereColumn), QString::fromUtf8(kSequenceWhatColumn),
         QString::fromUtf8(kSequenceClicksColumn), QString::fromUtf8(kSequenceWaitColumn)});
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->header()->setStretchLastSection(true);
    const int line = QFontMetrics(font()).height();
    list_->setMinimumSize(line * 28, line * 14);
    list_->installEventFilter(this);

    add_ = Button(kSequenceAdd, this);
    edit_ = Button(kSequenceEdit, this);
    remove_ = Button(kSequenceRemove, this);
    up_ = Button(kSequenceUp, this);
    down_ = Button(kSequenceDown, this);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* button : {add_, edit_, remove_, up_, down_}) {
      // Enter on a button presses it, never OK.
      button->setAutoDefault(true);
      listButtons->addWidget(button);
    }
    listButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(list_, 1);
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);

    repeat_ = Spin(this, 0, kMaxRepeat, sequence.repeat);
    repeat_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("8888888")) * 2);
    auto* repeatRow = new QHBoxLayout;
    repeatRow->addWidget(LabelFor(kSequenceRepeat, repeat_, this));
    repeatRow->addWidget(repeat_);
    repeatRow->addStretch();
    layout->addLayout(repeatRow);
    QDialogButtonBox* buttons = OkCancel(this);
    layout->addWidget(buttons);

    TabChain({list_, add_, edit_, remove_, up_, down_, repeat_, buttons});

    QObject::connect(add_, &QPushButton::clicked, this, [this] { Add(); });
    QObject::connect(edit_, &QPushButton::clicked, this, [this] { Edit(); });
    QObject::connect(remove_, &QPushButton::clicked, this, [this] { Remove(); });
    QObject::connect(up_, &QPushButton::clicked, this, [this] { Move(-1); });
    QObject::connect(down_, &QPushButton::clicked, this, [this] { Move(1); });
    QObject::connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Edit(); });
    QObject::connect(list_, &QTreeWidget::currentItemChanged, this, [this] { Enable(); });
    Fill(steps_.empty() ? -1 : 0);
  }

  ClickSequence Sequence() const {
    return ClickSequence{static_cast<std::uint32_t>(repeat_->value()), steps_};
  }

 protected:
  // Enter on a row edits it, Delete removes it. Qt's list would pass Enter on to the dialog,
  // which would take it for OK.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != list_ || event->type() != QEvent::KeyPress) {
      return QDialog::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Edit();
        return true;
      case Qt::Key_Delete:
        Remove();
        return true;
      default:
        return false;
    }
  }

 private:
  int Current() const {
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
  }

  // The rows anew, with the focus and the selection on `current` (none: -1).
  void Fill(int current) {
    list_->clear();
    for (const SequenceStep& step : steps_) {
      const SequenceRow row = RowOf(step, run_);
      list_->addTopLevelItem(new QTreeWidgetItem(QStringList{
          FromUtf8(row.where), FromUtf8(row.what), FromUtf8(row.clicks), FromUtf8(row.wait)}));
    }
    if (current >= 0 && current < list_->topLevelItemCount()) {
      list_->setCurrentItem(list_->topLevelItem(current));
    }
    Enable();
  }

  void Enable() {
    const int current = Current();
    const int count = static_cast<int>(steps_.size());
    add_->setEnabled(steps_.size() < kLastStepNumber);
    edit_->setEnabled(current >= 0);
    remove_->setEnabled(current >= 0);
    up_->setEnabled(current > 0);
    down_->setEnabled(current >= 0 && current + 1 < count);
  }

  std::optional<SequenceStep> AskStep(const StepForm& form) {
    StepBox box(this, form, pointsClickable_);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return StepFrom(box.Form(), run_);
  }

  void Add() {
    if (steps_.size() >= kLastStepNumber) return;
    auto step = AskStep(FormOf(SequenceStep{}, run_));
    if (!step) return;
    steps_.push_back(std::move(*step));
    Fill(static_cast<int>(steps_.size()) - 1);
  }

  void Edit() {
    const int current = Current();
    if (current < 0) return;
    auto step = AskStep(FormOf(steps_[current], run_));
    if (!step) return;
    steps_[current] = std::move(*step);
    Fill(current);
  }

  void Remove() {
    const int current = Current();
    if (current < 0) return;
    steps_.erase(steps_.begin() + current);
    Fill(std::min(current, static_cast<int>(steps_.size()) - 1));
  }

  void Move(int by) {
    const int current = Current();
    const int next = current + by;
    if (current < 0 || next < 0 || next >= static_cast<int>(steps_.size())) return;
    std::swap(steps_[current], steps_[next]);
    Fill(next);
  }

  std::vector<SequenceStep> steps_;
  ClickOptions run_;
  bool pointsClickable_;
  QTreeWidget* list_;
  QPushButton* add_;
  QPushButton* edit_;
  QPushButton* remove_;
  QPushButton* up_;
  QPushButton* down_;
  QSpinBox* repeat_;
};

}  // namespace

std::optional<ClickSequence> ExecSequenceEditor(QWidget* owner, const ClickSequence& sequence,
                                                const ClickOptions& run, bool pointsClickable) {
  SequenceEditor editor(owner, sequence, run, pointsClickable);
  if (editor.exec() != QDialog::Accepted) return std::nullopt;
  return editor.Sequence();
}

}  // namespace tapmint::linux_desktop
