// The seven language files as shipped, and switching languages in the running window: every
// file complete, every control text re-applied, the Chinese font and title and back, the
// current language left alone, the stop caption kept while playing, dialogs in the language.
#include <QFile>
#include <QStringDecoder>
#include <QTest>

#include "app/add_image_dialog.h"
#include "app/frm_pro.h"
#include "app/ini.h"
#include "app/localisation.h"
#include "fixtures.h"

using namespace vantrel;
using namespace vantrel::app;
using vantrel::guitest::TWindowFixture;

namespace {

// Compares the language files beside the program with what a running window shows after a switch.
// The tests choose a language by triggering its item in PM_Languages, as a user would, and
// ExpectSectionApplied then reads the file again and holds each line against the control it names.
// The current language belongs to the whole process, not to a window, so tests move to a known
// language instead of relying on the one a new window starts with. The _data slots make one row
// for each entry of lang::kLanguages.
const QStringList kSections = {QStringLiteral("Messages"), QStringLiteral("FrmVantrel"),
                               QStringLiteral("FrmAddImage"), QStringLiteral("FrmPro")};

// Language indexes start at 1, and 1 is English, the reference the other files are measured
// against. PM_Languages starts at 0, hence the "index - 1" in the tests.
QString LanguagePath(int index) { return AppDir() + lang::LanguageFileName(index); }

// Lower case on both sides lets contains() ignore case, as TIniFile does in its own lookups.
QStringList LowerKeys(const TIniFile& ini, const QString& section) {
  QStringList keys = ini.ReadSection(section);
  for (QString& k : keys) k = k.toLower();
  keys.sort();
  return keys;
}

// Every Component.Property line of the window's section shows in that control.
void ExpectSectionApplied(QObject* form, int language) {
  const TIniFile ini(LanguagePath(language));
  // The window's object name is also the name of its section. A line such as "BtnOk.Caption=&Ok"
  // splits at the first = and then at the first dot, into component BtnOk, property Caption and
  // value "&Ok".
  for (const QString& line : ini.ReadSectionValues(form->objectName())) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString key = line.left(eq), value = line.mid(eq + 1);
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    QObject* component = lang::FindComponent(form, key.left(dot));
    QVERIFY2(component, qPrintable(key));
    // Qt's property names depend on case, so the file must spell them as the control declares
    // them. An unknown one reads as an empty string and fails against a text. Numbers are compared
    // as decimal text.
    QCOMPARE(component->property(key.mid(dot + 1).toLatin1().constData()).toString(), value);
  }
}

}  // namespace

class TLanguagesTest : public QObject {
  Q_OBJECT

 private slots:
  void filesAreComplete_data() {
    QTest::addColumn<int>("index");
    for (const lang::TLanguage& l : lang::kLanguages) QTest::newRow(l.Caption) << l.Index;
  }
  void filesAreComplete() {
    QFETCH(int, index);
    const QString path = LanguagePath(index);
    QFile raw(path);
    QVERIFY2(raw.open(QIODevice::ReadOnly), qPrintable(path));
    // The decoder hands back an object that converts only when it is turned into a QString. The
    // next line forces that, since hasError() has nothing to report before the conversion has run.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(raw.readAll()));
    QVERIFY2(!utf8.hasError(), "the file is UTF-8");

    const TIniFile ini(path);
    const TIniFile english(LanguagePath(1));
    for (const QString& s : kSections) QVERIFY2(ini.SectionExists(s), qPrintable(s));
    // The fallback is an empty string, so a missing message and an empty one both fail here.
    for (const char* key : lang::kMessageKeys)
      QVERIFY2(!ini.ReadString(QStringLiteral("Messages"), QString::fromLatin1(key), QString()).isEmpty(), key);
    for (const char* key : lang::kReportMessageKeys)
      QVERIFY2(!ini.ReadString(QStringLiteral("Messages"), QString::fromLatin1(key), QString()).isEmpty(), key);
    for (const char* key : lang::kLoadOutcomeKeys)
      QVERIFY2(!ini.ReadString(QStringLiteral("Messages"), QString::fromLatin1(key), QString()).isEmpty(), key);
    // Every key of the English file in every section, none of them empty. A file may set more
    // (a layout property its texts need); the switching test checks that those apply.
    for (const QString& s : kSections) {
      const QStringList keys = LowerKeys(ini, s);
      for (const QString& k : LowerKeys(english, s)) QVERIFY2(keys.contains(k), qPrintable(s + QLatin1Char('/') + k));
      for (const QString& line : ini.ReadSectionValues(s)) QVERIFY2(!line.endsWith(QLatin1Char('=')), qPrintable(line));
    }
  }

  // From Chinese to every language (Chinese itself from English): all texts, font and title.
  void switchingReappliesEverything_data() {
    QTest::addColumn<int>("index");
    for (const lang::TLanguage& l : lang::kLanguages) QTest::newRow(l.Caption) << l.Index;
  }
  void switchingReappliesEverything() {
    QFETCH(int, index);
    TWindowFixture f;
    TFrmVantrel& w = f.Open();
    // The starting language must differ from the one under test, because choosing the current
    // language changes nothing and the checks below would then prove little.
    const int from = index == lang::kChinese ? 1 : lang::kChinese;
    w.PM_Languages[from - 1]->trigger();
    QCOMPARE(lang::LangIndex(), from);
    w.PM_Languages[index - 1]->trigger();
    QCOMPARE(lang::LangIndex(), index);
    QVERIFY(w.PM_Languages[index - 1]->isChecked());
    QVERIFY(!w.PM_Languages[from - 1]->isChecked());

    ExpectSectionApplied(&w, index);
    const TIniFile ini(LanguagePath(index));
    // Reads straight from the file, so that the messages the program holds in memory are compared
    // with their source.
    auto message = [&](const char* key) { return ini.ReadString(QStringLiteral("Messages"), QString::fromLatin1(key), QString()); };
    QCOMPARE(lang::Msg("MS_Msg_1"), message("MS_Msg_1"));
    QCOMPARE(w.BtnPlay->Caption(), message("MS_Btn_Play"));
    // Only the first three choices are compared with messages; the group may hold more.
    QCOMPARE(w.RadioGroupSize->Items().mid(0, 3),
             QStringList({message("MS_Opt_Size_1"), message("MS_Opt_Size_2"), message("MS_Opt_Size_3")}));

    const bool chinese = index == lang::kChinese;
    const QString family = chinese ? QStringLiteral("Noto Sans CJK SC") : QStringLiteral("Tahoma");
    const QString title = chinese ? QString::fromUtf8("Vantrel \xE5\x8A\xA8\xE7\x94\xBB\xE5\x88\xB6\xE4\xBD\x9C")
                                  : QStringLiteral("Vantrel");
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(QGuiApplication::applicationDisplayName(), title);
    for (QWidget* c : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.LabelWidth), static_cast<QWidget*>(w.BtnPlay),
                       static_cast<QWidget*>(w.BtnAddImages), static_cast<QWidget*>(w.LabelLanguage)}) {
      QCOMPARE(c->font().family(), family);
      QCOMPARE(c->font().pixelSize(), chinese ? 12 : 11);
    }
    QVERIFY(w.LabelLanguage->font().bold());  // keeps its own style
  }

  void choosingTheCurrentLanguageDoesNothing() {
    TWindowFixture f;
    TFrmVantrel& w = f.Open();
    w.PM_Languages[lang::kChinese - 1]->trigger();
    // This caption is in no language file, so it survives only if the second choice applies
    // nothing.
    w.BtnAddImages->SetCaption(QStringLiteral("changed"));
    w.PM_Languages[lang::kChinese - 1]->trigger();
    QCOMPARE(w.BtnAddImages->Caption(), QStringLiteral("changed"));
    // Triggering a checkable QAction normally flips its tick, so the current language could lose
    // its mark here.
    QVERIFY(w.PM_Languages[lang::kChinese - 1]->isChecked());
  }

  void switchingWhilePlayingKeepsTheStopCaption() {
    TWindowFixture f;
    TFrmVantrel& w = f.Open();
    const QString gif = f.File(QStringLiteral("anim.gif"));
    // Two frames of 8 x 6, each shown for 5 hundredths of a second; the strip must end up with one
    // entry per frame.
    guitest::WriteGif(gif, 8, 6, 2, 5);
    f.Add({gif});
    QTRY_VERIFY(w.FrameStrip->Count() == 2);
    w.BtnPlay->click();
    // Playback is prepared in the background, so the switch has to wait until it has really
    // started.
    guitest::WaitUntilPlaying(w);
    QVERIFY(w.Playing());
    w.PM_Languages[2]->trigger();  // German
    QCOMPARE(w.BtnPlay->Caption(), lang::Msg("MS_Btn_Stop"));
    // The literal guards against Msg() itself still holding another language, which the comparison
    // above would not notice.
    QCOMPARE(w.BtnPlay->Caption(), QStringLiteral("Animation anhalten"));
    w.BtnPlay->click();
    QVERIFY(!w.Playing());
    QCOMPARE(w.BtnPlay->Caption(), QStringLiteral("Animation abspielen"));
  }

  // Every tick box and size choice of the window shows its whole caption in every language, and
  // the output options stay clear of each other and of the window's edge.
  void captionsFitTheirControls_data() {
    QTest::addColumn<int>("index");
    for (const lang::TLanguage& l : lang::kLanguages) QTest::newRow(l.Caption) << l.Index;
  }
  void captionsFitTheirControls() {
    QFETCH(int, index);
    TWindowFixture f;
    TFrmVantrel& w = f.Open();
    w.PM_Languages[index - 1]->trigger();
    // Collects every caption that is too wide, so that one failure names them all with the needed
    // and actual widths.
    QStringList cut;
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
      // The window() test leaves out buttons that belong to a dialog whose parent is this window.
      const bool mark = qobject_cast<chrome::TCheckBox*>(b) || qobject_cast<chrome::TRadioButton*>(b);
      if (mark && b->window() == &w && b->sizeHint().width() > b->width())
        cut << QStringLiteral("%1 needs %2, has %3").arg(b->text()).arg(b->sizeHint().width()).arg(b->width());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    const QList<QWidget*> options = {w.LabelWidth, w.LabelHeight, w.LabelDelayTime, w.LabelSec, w.SpinEditWidth,
                                     w.SpinEditHeight, w.SpinEditDelayTime, w.ImageLock, w.CheckBoxLockS,
                                     w.RadioGroupSize, w.CheckBoxRemveAC, w.CheckBoxOptimise, w.CheckBoxDither,
                                     w.CheckBoxClassic, w.BtnSave};
    // geometry() is relative to a widget's parent, so this comparison needs the options to share
    // one coordinate system, that of the window.
    const QRect inside(0, 0, w.width() - 4, w.LabelStatus->y());  // clear of the frame and the footer line
    for (QWidget* a : options) {
      QVERIFY2(inside.contains(a->geometry()), qPrintable(a->objectName()));
      // A widget overlaps itself, hence the a == b exception.
      for (QWidget* b : options)
        QVERIFY2(a == b || !a->geometry().intersects(b->geometry()), qPrintable(a->objectName() + " / " + b->objectName()));
    }
  }

  // Dialogs take the language that is current when they open.
  void dialogsOpenInTheCurrentLanguage() {
    TWindowFixture f;
    TFrmVantrel& w = f.Open();
    w.PM_Languages[lang::kChinese - 1]->trigger();
    TFrmPro pro(w.AppDirectory());
    ExpectSectionApplied(&pro, lang::kChinese);
    // TIniFile trims values, so the three leading blanks cannot be part of the text in the
    // language file.
    QCOMPARE(pro.LabelMove->text(), QStringLiteral("   ") + QString::fromUtf8("\xE6\x96\x87\xE4\xBB\xB6\xE5\xB1\x9E\xE6\x80\xA7"));
    TFrmAddImage add(*w.FrameStrip, w.AppDirectory());
    ExpectSectionApplied(&add, lang::kChinese);
    w.PM_Languages[0]->trigger();
    TFrmPro english(w.AppDirectory());
    ExpectSectionApplied(&english, 1);
  }
};

QTEST_MAIN(TLanguagesTest)
#include "languages_test.moc"
