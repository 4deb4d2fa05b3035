// The floor of any Qt 6 Widgets program: one window with one label.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QLabel label("Tapmint");
  label.show();
  return QApplication::exec();
}
