// The toolkit's floor for start-up: an empty window of the program's size, built with the same
// compiler and flags. The program's start-up is measured against it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Ovantis floor");
  window.resize(790, 548);
  window.show();
  return app.exec();
}
