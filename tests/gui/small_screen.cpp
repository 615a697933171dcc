// The window on a 1280 x 800 screen at a scale factor of 2 (640 x 400 to the window): it opens
// whole on the screen, its close button reachable, and its controls stay usable.
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "fixtures.h"

using namespace vantrel;
using namespace vantrel::guitest;

class SmallScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void windowFitsTheScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->geometry().size(), QSize(640, 400));
    TWindowFixture fx;
    auto& w = fx.Open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect area = screen->availableGeometry();
    QVERIFY2(area.contains(w.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
    for (QWidget* c : {static_cast<QWidget*>(w.BtnSysClose), static_cast<QWidget*>(w.BtnSave),
                       static_cast<QWidget*>(w.BtnAddImages), static_cast<QWidget*>(w.SpinEditWidth)})
      QVERIFY2(w.rect().contains(QRect(c->mapTo(&w, QPoint(0, 0)), c->size())), qPrintable(c->objectName()));
  }
};

int main(int argc, char** argv) {
  // One 1280 x 800 screen, seen through a scale factor of 2.
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screen.json"));
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly)) return 2;
  f.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 800,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  f.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  SmallScreenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "small_screen.moc"
