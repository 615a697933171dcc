// vantrel: the desktop program.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel placeholder("Vantrel");
  placeholder.resize(782, 516);
  placeholder.show();
  return app.exec();
}
