// vantrel: the desktop program. Files named on the command line are added at start, as files
// dropped on the frame strip are.
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QTimer>

#include "app/frm_vantrel.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  // The windows are laid out for a narrow face; where it is missing a condensed one comes closest.
  QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                             {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                              QStringLiteral("Arial Narrow")});
  vantrel::app::TFrmVantrel window;
  window.show();
  QStringList files;
  for (const QString& arg : QApplication::arguments().mid(1))
    if (QFileInfo(arg).isFile()) files << QFileInfo(arg).absoluteFilePath();
  if (!files.isEmpty())
    QTimer::singleShot(0, &window, [&window, files] {
      window.AddFiles(files, QFileInfo(files.first()).absolutePath(), -1);
    });
  return app.exec();
}
