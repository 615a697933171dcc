// vantrel: the desktop program.
#include <QApplication>

#include "app/frm_vantrel.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  vantrel::app::TFrmVantrel window;
  window.show();
  return app.exec();
}
