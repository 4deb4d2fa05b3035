#pragma once

#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "desktop/AnnouncePacer.h"

namespace tapmint::linux_desktop {

// The Qt widgets of the main window and its boxes, with the behaviour of their Windows
// counterparts and what they tell assistive technology through Qt's accessibility bridge
// (AT-SPI).

// The main window: closing it only asks the window logic, which decides what follows. Assistive
// technology sees it as a frame named by its title.
class MainWindow : public QWidget {
 public:
  std::function<void()> onCloseRequest;
  // The user asks for the context menu: true for a right-click, false for Shift+F10 or the Menu
  // key. The controls leave the request to the window.
  std::function<void(bool atPointer)> onContextMenu;
  QWidget* focusOnActivation = nullptr;

  // The title as the window logic last set it, as UTF-8. On X11 the count goes to the window
  // manager past Qt, so Qt's own windowTitle() lags behind; assistive technology reads this one.
  // Tells assistive technology of the change where any listens, paced (AnnouncePacer); where none
  // does, keeping it costs a run no more than a copy of a few bytes.
  void SetCurrentTitle(const std::string& title);
  QString CurrentTitle() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Shift+F10, the context menu's other key, which Qt leaves to the program; the controls pass it
  // on to the window.
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void AnnounceTitle();

  std::string title_;
  AnnouncePacer announcePacer_;
  QTimer* announceTimer_ = nullptr;  // made when assistive technology first listens
};

// The rate slider with the keys of a Windows trackbar: Left and Up go down, Right and Down go up,
// by the line size; Page Up goes down and Page Down goes up by the page size. Every user action
// is reported, including its end, whether the position changed or not. Its value reads with its
// unit: `valueText` gives both ("40 次/秒") where a bridge passes value texts on, and `unit` is
// its description, which a screen reader speaks after the value where the bridge passes only the
// number (AT-SPI: Qt's bridge has no value text).
class RateSlider : public QSlider {
 public:
  explicit RateSlider(QWidget* parent);
  std::function<void(int position)> onNotify;
  std::function<QString(int position)> valueText;
  QString unit;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Notify();
};

// A push button that Enter presses while it has the focus, as Space does: what a keyboard user
// expects of a button, and what the dialog keys of Windows give. It is no default button: Enter
// elsewhere in the window presses nothing.
class PushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A message box whose Ctrl+C copies caption, text and buttons to the clipboard, as the boxes of
// Windows do, so that a user can paste an error into a report.
class CopyableMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Has Qt's accessibility bridge describe the widgets above as their roles say; once per program.
void InstallAccessibleWidgets();

}  // namespace tapmint::linux_desktop
