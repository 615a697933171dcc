// Start-up and settings: defaults on a first start, the written Options.ini, clamping, the
// language chosen from the file or detected from the system, and where the file lives.
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include "fixtures.h"

using namespace vantrel;
using namespace vantrel::guitest;

// Opens the window on a prepared or absent Options.ini and checks what it shows, then closes it
// and checks what was written back. The file must be written and fx.systemLanguage set before
// fx.Open, because both are read at start-up, and the saved values can only be examined after
// fx.Close. The language cases cover the path from a stored index, through detection by system
// name, to the checked menu item and the saved index. The last two cases call the name lookup and
// the path choice directly, without a window.
class StartupTest : public QObject {
  Q_OBJECT

 private:
  static QString ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
  }
  // A failed open marks the test as failed but returns only from this helper, so the calling test
  // carries on.
  static void WriteFile(const QString& path, const QString& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }

 private slots:
  void firstStartShowsDefaultsAndWritesAllSevenKeys() {
    TWindowFixture fx;
    auto& w = fx.Open();
    QCOMPARE(w.SpinEditWidth->Value(), 200);
    QCOMPARE(w.SpinEditHeight->Value(), 100);
    QCOMPARE(w.SpinEditDelayTime->Value(), 200);
    QCOMPARE(w.RadioGroupSize->ItemIndex(), 0);
    QVERIFY(!w.CheckBoxRemveAC->isChecked());
    QVERIFY(w.CheckBoxOptimise->isChecked());  // frames store only what changed
    QVERIFY(w.CurrentOutput().Optimise);
    QVERIFY(!w.CheckBoxDither->isChecked());   // no error diffusion
    QVERIFY(!w.CheckBoxClassic->isChecked());  // the best palettes
    QCOMPARE(w.LangIndex(), 1);
    QCOMPARE(w.size(), QSize(782, 516));
    QCOMPARE(w.LabelVersion->Caption(), QStringLiteral("1.0.4.0"));
    // Nothing ticked yet: every output control is disabled.
    QVERIFY(!w.BtnPlay->isEnabled());
    QVERIFY(!w.BtnSave->isEnabled());
    QVERIFY(!w.SpinEditWidth->isEnabled());
    QVERIFY(!QFileInfo::exists(fx.OptionsPath()));  // written only when the window goes
    fx.Close();

    app::TIniFile ini(fx.OptionsPath());
    // The fallback "x" tells a key stored with an empty value from a missing key, which would give
    // "x". The other reads fall back to an empty string, which matches none of the expected
    // values.
    QCOMPARE(ini.ReadString("OPTION", "CurPath", "x"), QString());
    QCOMPARE(ini.ReadString("OPTION", "Width", ""), QStringLiteral("200"));
    QCOMPARE(ini.ReadString("OPTION", "Height", ""), QStringLiteral("100"));
    QCOMPARE(ini.ReadString("OPTION", "DelayTime", ""), QStringLiteral("200"));
    QCOMPARE(ini.ReadString("OPTION", "Type", ""), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("OPTION", "Alpha", ""), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("OPTION", "Optimise", ""), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("OPTION", "Dither", ""), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("OPTION", "Classic", ""), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("LANGUAGE", "Default", ""), QStringLiteral("1"));
    const QString text = ReadFile(fx.OptionsPath());
    // The reads above have shown that these keys exist, so indexOf does not give -1 here and the
    // comparison really tests their order in the file.
    QVERIFY2(text.indexOf("CurPath") < text.indexOf("Width") && text.indexOf("Alpha") < text.indexOf("[LANGUAGE]"),
             qPrintable(text));
  }

  void storedValuesComeBackAndAreClamped() {
    TWindowFixture fx;
    // Width, height and delay lie outside their ranges: 5000 comes down to 2000, 0 goes up to 1
    // and 3 goes up to 10. The check boxes are stored as the opposite of their defaults, so a
    // value that was not read would show.
    WriteFile(fx.OptionsPath(),
              "[OPTION]\nCurPath=/some/folder\nWidth=5000\nHeight=0\nDelayTime=3\nType=2\nAlpha=1\n"
              "Optimise=0\nDither=1\nClassic=1\n[LANGUAGE]\nDefault=3\n");
    // French would be detected as 5, so finding 3 proves that a valid stored index takes
    // precedence over the system.
    fx.systemLanguage = "French";
    auto& w = fx.Open();
    QCOMPARE(w.SpinEditWidth->Value(), 2000);
    QCOMPARE(w.SpinEditHeight->Value(), 1);
    QCOMPARE(w.SpinEditDelayTime->Value(), 10);
    QCOMPARE(w.RadioGroupSize->ItemIndex(), 2);
    QVERIFY(w.CheckBoxRemveAC->isChecked());
    QVERIFY(!w.CheckBoxOptimise->isChecked());
    QVERIFY(!w.CurrentOutput().Optimise);
    QVERIFY(w.CheckBoxDither->isChecked());
    QVERIFY(w.CheckBoxClassic->isChecked());
    QCOMPARE(w.CurrentOutput().Quality, TQuality::Classic);
    QCOMPARE(w.CurrentOutput().Dither, TDither::FloydSteinberg);
    QCOMPARE(w.CurPath(), QStringLiteral("/some/folder"));
    QCOMPARE(w.LangIndex(), 3);  // from the file, not detected
    fx.Close();
    app::TIniFile ini(fx.OptionsPath());
    // Closing writes the clamped value, so the 5000 is gone from the file after one run.
    QCOMPARE(ini.ReadInteger("OPTION", "Width", 0), 2000);
    QCOMPARE(ini.ReadString("OPTION", "CurPath", ""), QStringLiteral("/some/folder"));
    QCOMPARE(ini.ReadString("OPTION", "Optimise", ""), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("OPTION", "Dither", ""), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("OPTION", "Classic", ""), QStringLiteral("1"));
  }

  // Valid indexes run from 1 to 7, so 9, -1 and 0 all lead to detection, as does an absent entry.
  // Klingon and the empty name match nothing and end at 1, English.
  void outOfRangeLanguageIsDetectedAgain_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("system");
    QTest::addColumn<int>("expected");
    QTest::newRow("9 on a German system") << "9" << "German" << 3;
    QTest::newRow("-1 on a Japanese system") << "-1" << "Japanese" << 7;
    QTest::newRow("absent on Swiss German") << "" << "Swiss German" << 3;
    QTest::newRow("unknown language starts in English") << "0" << "Klingon" << 1;
    QTest::newRow("empty name starts in English") << "0" << "" << 1;
  }
  void outOfRangeLanguageIsDetectedAgain() {
    QFETCH(QString, stored);
    QFETCH(QString, system);
    QFETCH(int, expected);
    TWindowFixture fx;
    // An empty string means that no options file is created at all, as on a first start.
    if (!stored.isEmpty()) WriteFile(fx.OptionsPath(), "[LANGUAGE]\nDefault=" + stored + "\n");
    fx.systemLanguage = system;
    auto& w = fx.Open();
    QCOMPARE(w.LangIndex(), expected);
    // Language indexes start at 1 but the menu array at 0, so German, index 3, is item 2.
    QVERIFY(w.PM_Languages[expected - 1]->isChecked());
    fx.Close();
    // The fallback -5 is not a valid index, so a key that was not written cannot pass as the
    // expected one.
    QCOMPARE(app::TIniFile(fx.OptionsPath()).ReadInteger("LANGUAGE", "Default", -5), expected);
  }

  void languageNamesAreTestedInOrder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("english") << "English" << 1;
    QTest::newRow("spanish") << "Spanish" << 2;
    QTest::newRow("german") << "German" << 3;
    QTest::newRow("italian") << "Italian" << 4;
    QTest::newRow("french") << "French" << 5;
    QTest::newRow("chinese") << "Chinese" << 6;
    QTest::newRow("japanese") << "Japanese" << 7;
    // The order of the tests decides, not the position in the name: English is tried before German
    // and wins although it stands second.
    QTest::newRow("english wins over german") << "German English" << 1;
    // Zero means that no known language was found; the window then turns it into 1, as the Klingon
    // row above shows.
    QTest::newRow("none") << "Dutch" << 0;
  }
  void languageNamesAreTestedInOrder() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(app::LanguageIndexFromName(name), index);
  }

  void optionsLiveInTheConfigFolderWhenTheProgramFolderIsNotWritable() {
    QTemporaryDir base;
    // The trailing slash matters, since the expected path is the folder and file name simply
    // joined.
    const QString program = base.filePath("program/");
    QDir().mkpath(program);
    QCOMPARE(app::DefaultOptionsPath(program), program + "Options.ini");
    // Points the configuration folder into the temporary directory, so the user's own settings are
    // left alone. The variable belongs to the whole process and is removed again at the end.
    qputenv("XDG_CONFIG_HOME", base.filePath("config").toUtf8());
    // A folder we cannot write to (one that does not exist is never writable).
    QCOMPARE(app::DefaultOptionsPath(base.filePath("gone/")), base.filePath("config") + "/vantrel/Options.ini");
    // Asking for the path is enough to create the folder, so a later write finds it in place.
    QVERIFY(QFileInfo(base.filePath("config/vantrel")).isDir());
    qunsetenv("XDG_CONFIG_HOME");
  }
};

QTEST_MAIN(StartupTest)
#include "startup.moc"
