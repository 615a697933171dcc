// Language files: control texts set by name (what resolves, what is skipped, what stops a
// section), list values, SplitText, the messages, the English file, and switching languages.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app/chrome/bmp_button.h"
#include "app/chrome/check_box.h"
#include "app/chrome/labels.h"
#include "app/chrome/menu_item.h"
#include "app/chrome/radio_group.h"
#include "app/chrome/spin_edit.h"
#include "app/ini.h"
#include "app/localisation.h"

using namespace vantrel::app;
using namespace vantrel::app::chrome;

// A window with a Caption of its own, as the program's windows have.
class TTestForm : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
 public:
  using QWidget::QWidget;
};

namespace {

// The controls the main window's language code touches, by their component names.
struct TMainForm {
  // Qt parent of all the controls, directly or through a panel or menu. It deletes them when the
  // struct goes, so the pointers below own nothing.
  TTestForm form;
  TBmpButton* BtnPlay;
  TBmpButton* BtnAddImages;
  TBmpButton* BtnDelImages;
  TLabel* LabelWidth;
  TLabel* LabelHeight;
  TLabel* LabelBtnSave;
  TLabel* LabelLanguage;
  TRadioGroup* RadioGroupSize;
  TCheckBox* CheckBoxLockS;
  TSpinEdit* SpinEditWidth;
  QMenu* PopupMenu1;
  TMenuItem* PM_CheckAll;
  QMenu* PopupMenuView;
  // In the order of kLanguages: [0] is English, index 1, and [5] is Chinese, index 6.
  QList<TMenuItem*> languages;

  TMainForm() {
    // The object name selects the section of the language file, here [FrmVantrel].
    form.setObjectName(QStringLiteral("FrmVantrel"));
    auto* panel = new QWidget(&form);  // components at any depth are found
    BtnPlay = Named(new TBmpButton(panel), "BtnPlay");
    BtnAddImages = Named(new TBmpButton(&form), "BtnAddImages");
    BtnDelImages = Named(new TBmpButton(&form), "BtnDelImages");
    LabelWidth = Named(new TLabel(&form), "LabelWidth");
    LabelHeight = Named(new TLabel(&form), "LabelHeight");
    LabelBtnSave = Named(new TLabel(&form), "LabelBtnSave");
    LabelLanguage = Named(new TLabel(&form), "LabelLanguage");
    RadioGroupSize = Named(new TRadioGroup(&form), "RadioGroupSize");
    RadioGroupSize->SetItems({"Stretch", "Fit", "Cut"});
    // A choice other than the first, so the tests can see whether replacing the items keeps it.
    RadioGroupSize->SetItemIndex(1);
    CheckBoxLockS = Named(new TCheckBox(&form), "CheckBoxLockS");
    SpinEditWidth = Named(new TSpinEdit(&form), "SpinEditWidth");
    PopupMenu1 = new QMenu(&form);
    PM_CheckAll = new TMenuItem("PM_CheckAll", QStringLiteral("Check all images"), PopupMenu1);
    PopupMenuView = new QMenu(&form);
    for (const lang::TLanguage& l : lang::kLanguages) {
      auto* item = new TMenuItem(l.MenuItem, QString::fromLatin1(l.Caption), PopupMenuView);
      // The tag carries the language index, which is one higher than the item's place in the list.
      item->SetTag(l.Index);
      languages << item;
    }
    // Gives one label a style of its own. A language switch must change its font family and leave
    // it bold.
    QFont bold = form.font();
    bold.setBold(true);
    LabelBtnSave->setFont(bold);
  }
  // Returns its argument, so a control can be created, named and stored in one expression.
  template <class T>
  static T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  }
};

// Every call replaces the same Test.isl. The path comes back even if the file could not be opened,
// in which case the comparisons in the test fail.
QString WriteLanguageFile(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath(QStringLiteral("Test.isl"));
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
  return path;
}

// The slash at the end is needed because relative names such as "Languages/English.isl" are
// appended directly.
QString AppDir() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

}  // namespace

// Calls the language functions directly, without the program's main window: TMainForm supplies
// plain controls under the names those functions look up. The tests of single rules use small
// files from WriteLanguageFile, the later ones the shipped files under AppDir(). The current
// language and the loaded messages outlive a test, so a test that depends on them sets them first.
class LocalisationTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  void sectionLinesSetControlsByName() {
    TMainForm m;
    // Valid lines stand after the faulty ones on purpose: "Keep ratio" and the width of 77 arrive
    // only if unknown controls and properties are skipped without ending the section.
    const QString file = WriteLanguageFile(dir_,
                                           "[FrmVantrel]\n"
                                           "PM_CheckAll.Caption=Tick everything\n"
                                           "BtnPlay.Font.Size=30\n"
                                           "labelwidth.caption=  Breite  \n"
                                           "LabelHeight . Hint = a=b\n"
                                           "Caption=Main title\n"
                                           "NoSuchControl.Caption=x\n"
                                           "CheckBoxLockS.NoSuchProperty=x\n"
                                           "CheckBoxLockS.Caption=Keep ratio\n"
                                           "RadioGroupSize.Items=One||Two||Three\n"
                                           "CheckBoxLockS.Width=77\n"
                                           "[Other]\nLabelHeight.Caption=wrong section\n");
    const QFont fontBefore = m.BtnPlay->font();
    lang::ApplyFormTexts(&m.form, file);
    QCOMPARE(m.PM_CheckAll->text(), QStringLiteral("Tick everything"));
    // Only the first "." separates: "Font.Size" is no property, and the next lines still run.
    QCOMPARE(m.BtnPlay->font(), fontBefore);
    // The control was named in lower case and its value padded with blanks; neither may matter.
    QCOMPARE(m.LabelWidth->Caption(), QStringLiteral("Breite"));
    // Blanks around the dot are dropped, and only the first = separates, so the value keeps its
    // own.
    QCOMPARE(m.LabelHeight->Hint(), QStringLiteral("a=b"));
    QVERIFY(m.LabelHeight->Caption().isEmpty());
    // A line without a component name sets a property of the window itself.
    QCOMPARE(m.form.windowTitle(), QStringLiteral("Main title"));
    QCOMPARE(m.CheckBoxLockS->Caption(), QStringLiteral("Keep ratio"));
    // List items are separated by "||", and replacing them must not move the selected index.
    QCOMPARE(m.RadioGroupSize->Items(), QStringList({"One", "Two", "Three"}));
    QCOMPARE(m.RadioGroupSize->ItemIndex(), 1);
    QCOMPARE(m.CheckBoxLockS->width(), 77);
  }

  void aBadNumberEndsTheSection() {
    TMainForm m;
    m.LabelWidth->move(10, 10);
    // Unlike an unknown name, which is skipped, a text that is no number for an integer property
    // stops the run. What was applied before it stays, the position keeps its old value, and later
    // lines are not reached.
    const QString file = WriteLanguageFile(dir_,
                                           "[FrmVantrel]\n"
                                           "LabelWidth.Caption=before\n"
                                           "LabelWidth.Left=twelve\n"
                                           "LabelHeight.Caption=after\n");
    lang::ApplyFormTexts(&m.form, file);
    QCOMPARE(m.LabelWidth->Caption(), QStringLiteral("before"));
    QCOMPARE(m.LabelWidth->x(), 10);
    QVERIFY(m.LabelHeight->Caption().isEmpty());
  }

  // Properties that are not texts for a language file: Qt's own, program state, other types.
  void onlyTheFilesPropertiesAreReachable_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::newRow("objectName") << "objectName" << "Renamed";
    QTest::newRow("styleSheet") << "styleSheet" << "background: red";
    QTest::newRow("toolTip") << "toolTip" << "tip";
    QTest::newRow("Tag") << "Tag" << "1";
    QTest::newRow("bool (checkable)") << "checkable" << "1";
  }
  void onlyTheFilesPropertiesAreReachable() {
    QFETCH(QString, property);
    QFETCH(QString, value);
    TMainForm m;
    // The result is true although nothing is set: such a property is passed over like an unknown
    // one. False is kept for a bad number. The Tag row uses a valid number, so it is the property
    // that is refused and not its value.
    QVERIFY(lang::SetComponentProperty(m.BtnPlay, property, value));
    QCOMPARE(m.BtnPlay->objectName(), QStringLiteral("BtnPlay"));
    QVERIFY(m.BtnPlay->styleSheet().isEmpty());
    QVERIFY(m.BtnPlay->toolTip().isEmpty());
    QCOMPARE(m.BtnPlay->Tag(), 0);
    QVERIFY(!m.BtnPlay->isCheckable());
  }

  void integerValues() {
    TMainForm m;
    // "$" marks a hex number, so $20 is 2 * 16 = 32. The property name is found in lower case too.
    QVERIFY(lang::SetComponentProperty(m.LabelWidth, "left", "$20"));
    QCOMPARE(m.LabelWidth->x(), 32);
    QVERIFY(lang::SetComponentProperty(m.LabelWidth, "Top", " -4 "));
    QCOMPARE(m.LabelWidth->y(), -4);
    // Neither a fraction nor an empty text is rounded or read as 0; both report failure.
    QVERIFY(!lang::SetComponentProperty(m.LabelWidth, "Top", "4.5"));
    QVERIFY(!lang::SetComponentProperty(m.LabelWidth, "Top", ""));
    // Without a component the call succeeds before the value matters, so "x" is not reported as a
    // bad number.
    QVERIFY(lang::SetComponentProperty(nullptr, "Top", "x"));
  }

  void splitText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("expected");
    // The part after the delimiter comes first and the part before it second, so for "key=value"
    // item 0 is the value and item 1 the key. Without a delimiter the list has one item, so
    // callers must check its size before reading the key.
    QTest::newRow("after first, before second") << "key=value" << "=" << QStringList{"value", "key"};
    QTest::newRow("only the first delimiter") << "a=b=c" << "=" << QStringList{"b=c", "a"};
    QTest::newRow("no delimiter") << "whole" << "=" << QStringList{"whole"};
    QTest::newRow("delimiter at the end") << "key=" << "=" << QStringList{"", "key"};
    QTest::newRow("delimiter at the start") << "=v" << "=" << QStringList{"v", ""};
    QTest::newRow("two-character delimiter") << "A||B||C" << "||" << QStringList{"B||C", "A"};
    // An empty delimiter counts as not found. A plain search would find it at position 0 and add
    // an empty second item.
    QTest::newRow("empty delimiter") << "a=b" << "" << QStringList{"a=b"};
    QTest::newRow("empty text") << "" << "=" << QStringList{""};
  }
  void splitText() {
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, expected);
    // The old entry shows that SplitText clears the list before filling it.
    QStringList list{"left over"};
    lang::SplitText(text, delimiter, list);
    QCOMPARE(list, expected);
  }

  void messagesComeFromTheFileOnly() {
    const QString file = WriteLanguageFile(dir_, "[messages]\nms_btn_play=Go\nMS_Msg_1 =  Sure? \n");
    lang::LoadMessages(file);
    QCOMPARE(lang::Msg("MS_Btn_Play"), QStringLiteral("Go"));
    QCOMPARE(lang::Msg("MS_Msg_1"), QStringLiteral("Sure?"));
    // A message the file lacks is empty; no text from another language takes its place.
    QVERIFY(lang::Msg("MS_Btn_Stop").isEmpty());
    // Loading a missing file must also drop the messages loaded before, or texts of two languages
    // could mix.
    lang::LoadMessages(dir_.filePath(QStringLiteral("missing.isl")));
    QVERIFY(lang::Msg("MS_Btn_Play").isEmpty());
  }

  void englishFileIsComplete() {
    const QString file = AppDir() + lang::LanguageFileName(1);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    const TIniFile ini(file);
    for (const char* key : lang::kMessageKeys)
      QVERIFY2(!ini.ReadString("Messages", key, "").isEmpty(), key);
    for (const char* key : lang::kReportMessageKeys)
      QVERIFY2(!ini.ReadString("Messages", key, "").isEmpty(), key);
    for (const char* section : {"FrmVantrel", "FrmAddImage", "FrmPro"}) {
      const QStringList lines = ini.ReadSectionValues(section);
      QVERIFY2(!lines.isEmpty(), section);
      // Every line names a component and a property, and carries a text.
      for (const QString& line : lines) {
        // SplitText puts the text in parts[0] and "Component.Property" in parts[1].
        const QStringList parts = lang::SplitText(line, "=");
        QVERIFY2(parts.size() == 2 && !parts[0].isEmpty(), qPrintable(line));
        const qsizetype dot = parts[1].indexOf(QLatin1Char('.'));
        // A dot above position 0 requires a component name, and the second search allows no
        // further dot. In "BtnOk.Caption" the dot is at 5 and no other follows.
        QVERIFY2(dot > 0 && parts[1].indexOf(QLatin1Char('.'), dot + 1) < 0, qPrintable(line));
      }
    }
    // Any other index reads the English file.
    QCOMPARE(lang::LanguageFileName(0), lang::LanguageFileName(1));
    QCOMPARE(lang::LanguageFileName(9), QStringLiteral("Languages/English.isl"));
    QCOMPARE(lang::LanguageFileName(6), QStringLiteral("Languages/Chinese.isl"));
  }

  void applyLanguageSetsLookMessagesAndTexts() {
    TMainForm m;
    lang::ApplyLanguage(&m.form, 1, AppDir());
    QCOMPARE(lang::LangIndex(), 1);
    QCOMPARE(m.form.windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(m.form.font().pixelSize(), 11);
    // The play button takes its caption from the messages. The check for a non-empty text below is
    // needed because two empty strings would compare as equal.
    QCOMPARE(m.BtnPlay->Caption(), lang::Msg("MS_Btn_Play"));
    QVERIFY(!m.BtnPlay->Caption().isEmpty());
    QCOMPARE(m.RadioGroupSize->Items(),
             QStringList({lang::Msg("MS_Opt_Size_1"), lang::Msg("MS_Opt_Size_2"), lang::Msg("MS_Opt_Size_3")}));
    // ApplyLanguage replaces the items, yet the choice made in TMainForm has to remain.
    QCOMPARE(m.RadioGroupSize->ItemIndex(), 1);
    QCOMPARE(m.LabelWidth->Caption(), QStringLiteral("Width"));
    QCOMPARE(m.PM_CheckAll->text(), QStringLiteral("Check all images"));
    QVERIFY(m.languages[0]->isChecked());

    // Chinese: its face and size, its title; the five own-style controls follow the face and
    // keep their style.
    lang::ApplyLanguage(&m.form, lang::kChinese, AppDir());
    // value(0) gives an empty string if the font has no families, so the comparison fails where an
    // index would be out of range.
    QCOMPARE(m.form.font().families().value(0), QStringLiteral("Noto Sans CJK SC"));
    QCOMPARE(m.form.font().pixelSize(), 12);
    QCOMPARE(m.form.windowTitle(), lang::LanguageLook(lang::kChinese).Title);
    QCOMPARE(QGuiApplication::applicationDisplayName(), lang::LanguageLook(lang::kChinese).Title);
    QCOMPARE(m.LabelBtnSave->font().families().value(0), QStringLiteral("Noto Sans CJK SC"));
    QVERIFY(m.LabelBtnSave->font().bold());
    QVERIFY(m.languages[5]->isChecked());
    QVERIFY(!m.languages[0]->isChecked());

    // Back to English while playing: Tahoma 8 point, "Vantrel", and the stop caption.
    m.form.setProperty("Playing", true);
    // TTestForm declares no Playing property, so the line above creates a dynamic one, and the
    // language code finds it by name. While it is true the button gets the stop caption. The
    // result is true because the language really changed.
    QVERIFY(lang::LanguageMenuClick(&m.form, m.languages[0], AppDir()));
    QCOMPARE(m.form.font().families().value(0), QStringLiteral("Tahoma"));
    // Eight points at 96 dots per inch are 8 * 96 / 72 = 10.67, rounded to 11 pixels.
    QCOMPARE(m.form.font().pixelSize(), 11);
    QCOMPARE(m.LabelBtnSave->font().families().value(0), QStringLiteral("Tahoma"));
    QCOMPARE(m.form.windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(m.BtnPlay->Caption(), lang::Msg("MS_Btn_Stop"));
    QVERIFY(m.languages[0]->isChecked() && !m.languages[5]->isChecked());

    // Choosing the current language again does nothing.
    m.LabelWidth->SetCaption(QStringLiteral("changed"));
    // False means nothing was applied, so the caption set just before has to survive.
    QVERIFY(!lang::LanguageMenuClick(&m.form, m.languages[0], AppDir()));
    QCOMPARE(m.LabelWidth->Caption(), QStringLiteral("changed"));
  }

  void dialogsApplyTheirOwnSection() {
    // Sets the index without touching any control; ApplyDialogTexts is given only a folder and
    // picks the language file by this index.
    lang::SetLangIndex(1);
    TTestForm dialog;
    // Selects the section [FrmAddImage], just as the main window's name selects its own.
    dialog.setObjectName(QStringLiteral("FrmAddImage"));
    auto* ok = new TBmpButton(&dialog);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto* radio = new TRadioButton(&dialog);
    radio->setObjectName(QStringLiteral("RzRadioButton2"));
    lang::ApplyDialogTexts(&dialog, AppDir());
    // Caption() returns the text with its "&", the mark for the keyboard shortcut, still in place.
    QCOMPARE(ok->Caption(), QStringLiteral("&Ok"));
    QCOMPARE(radio->Caption(), QStringLiteral("Insert at ..."));
  }
};

// The tests create widgets, so they need the QApplication that QTEST_MAIN sets up.
QTEST_MAIN(LocalisationTest)
#include "localisation_test.moc"
