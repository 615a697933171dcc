// Settings and language files: how names, values and numbers are read, that writing changes
// only its own line, and that damaged or oversized files neither crash nor get overwritten.
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <climits>

#include "app/ini.h"

using vantrel::app::TIniFile;

namespace {

// Each test puts raw bytes into a temporary folder, opens them with TIniFile and compares what it
// reads, or the bytes on disk after a write, with literal expectations. ReadBytes and WriteBytes
// go around TIniFile, so line ends, a byte order mark and invalid UTF-8 are checked exactly. A
// slot ending in _data supplies the rows that QtTest feeds one by one to the slot of the same
// name. All tests share one folder but use different file names, so none depends on another having
// run.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file, which matters where rows or rounds reuse one name, as with rules.ini,
// numbers.ini and random.ini. A failed QVERIFY marks the test as failed but returns only from this
// helper.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace

class IniTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

 private slots:
  // A row expecting "<default>" must not be found at all. That text is nowhere in the file, so a
  // missing key is told apart from the "empty value" row, which must give "".
  void readsByPrivateProfileRules_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("names ignore case") << "messages" << "ms_msg_1" << "Remove?";
    QTest::newRow("value after the first =") << "Messages" << "Eq" << "a=b = c";
    QTest::newRow("blanks and tabs trimmed") << "Messages" << "Padded" << "in the middle  kept";
    QTest::newRow("blanks around the key") << "Messages" << "Spaced" << "x";
    QTest::newRow("first key of a name wins") << "Messages" << "Twice" << "first";
    QTest::newRow("first section of a name wins") << "Other" << "K" << "one";
    QTest::newRow("section name trimmed, text after ] ignored") << "Trailing" << "T" << "yes";
    QTest::newRow("empty value") << "Messages" << "Empty" << "";
    QTest::newRow("UTF-8 text") << "Messages" << "Utf" << QString::fromUtf8("动画 ü");
    QTest::newRow("CR LF line ends") << "Crlf" << "A" << "1";
    QTest::newRow("comment is not a key") << "Messages" << ";Hidden" << "<default>";
    QTest::newRow("line without = is not a key") << "Messages" << "NoEquals" << "<default>";
    QTest::newRow("missing section") << "Nowhere" << "K" << "<default>";
  }
  void readsByPrivateProfileRules() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // The leading byte order mark must be skipped, or [Messages] would not be seen as a section
    // line. Padded ends in a tab and a \x01, so the trimming has to take control characters as
    // well as blanks, while the two blanks inside the value stay.
    WriteBytes(Path("rules.ini"),
               "\xEF\xBB\xBF[Messages]\n"
               "MS_Msg_1=Remove?\n"
               "Eq=a=b = c\n"
               "Padded=\t  in the middle  kept \t\x01\n"
               "  Spaced  =x\n"
               "Twice=first\n"
               "TWICE=second\n"
               ";Hidden=no\n"
               "NoEquals\n"
               "Empty=\n"
               "Utf=\xE5\x8A\xA8\xE7\x94\xBB \xC3\xBC\n"
               "[Other]\nK=one\n[OTHER]\nK=two\n"
               "[ Trailing ] comment\nT=yes\n"
               "[Crlf]\r\nA=1\r\n");
    const TIniFile ini(Path("rules.ini"));
    QCOMPARE(ini.ReadString(section, key, QStringLiteral("<default>")), expected);
  }

  void listsSectionsKeysAndValuesInFileOrder() {
    // X repeats x, and [a] repeats [A]. The later section is neither listed nor merged into the
    // first, which is why z is not found in A below.
    WriteBytes(Path("lists.ini"), "[A]\nx=1\ny=2\nX=3\n[b]\n[a]\nz=9\n");
    const TIniFile ini(Path("lists.ini"));
    QCOMPARE(ini.ReadSections(), QStringList({"A", "b"}));
    QCOMPARE(ini.ReadSection("a"), QStringList({"x", "y"}));
    // A key written twice reads as its first value, as every lookup does.
    QCOMPARE(ini.ReadSectionValues("a"), QStringList({"x=1", "y=2"}));
    QVERIFY(ini.SectionExists("B"));
    QVERIFY(!ini.ValueExists("A", "z"));
  }

  // The expected -1 is the fallback passed to ReadInteger, so those rows are texts that must be
  // refused. No row may use -1 as a readable value, because the ReadBool check depends on that.
  // 2147483648 is one above INT_MAX and must be refused, not wrapped round.
  void readsIntegersAndBooleans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "200" << 200;
    QTest::newRow("signs and blanks") << " -7 " << -7;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("0x hex") << "0x10" << 16;
    QTest::newRow("int minimum") << "-2147483648" << INT_MIN;
    QTest::newRow("too large") << "2147483648" << -1;
    QTest::newRow("trailing letters") << "12abc" << -1;
    QTest::newRow("blank inside") << "- 5" << -1;
    QTest::newRow("fraction") << "1.5" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("hex prefix alone") << "$" << -1;
  }
  void readsIntegersAndBooleans() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    WriteBytes(Path("numbers.ini"), "[OPTION]\nValue=" + text.toUtf8() + "\n");
    const TIniFile ini(Path("numbers.ini"));
    QCOMPARE(ini.ReadInteger("option", "value", -1), expected);
    // Any readable number except 0 counts as true, so -7 is true; an unreadable one gives the
    // fallback, false.
    QCOMPARE(ini.ReadBool("OPTION", "Value", false), expected != -1 && expected != 0);
  }

  void writingChangesOnlyItsOwnLine() {
    // Comments, odd spacing, unknown keys, bytes that are not UTF-8 and CR LF line ends all
    // survive untouched.
    const QByteArray before =
        "; settings\r\n"
        "[OPTION]\r\n"
        "  Width = 200 \r\n"
        "Unknown=\xFF\xFE keep\r\n"
        "\r\n"
        "; trailing comment\r\n"
        "[LANGUAGE]\r\n"
        "Default=1\r\n";
    WriteBytes(Path("write.ini"), before);
    TIniFile ini(Path("write.ini"));
    // The key is found whatever its case, and its line is rebuilt in the caller's spelling: "
    // Width = 200 " becomes "WIDTH=640".
    QVERIFY(ini.WriteInteger("option", "WIDTH", 640));
    // A new key goes after the last key of its section, before the blank line and the comment that
    // follow it. Only a key may not contain "="; a value may.
    QVERIFY(ini.WriteString("OPTION", "CurPath", "/home/u/pics=new"));
    // A missing section is added at the end after a blank line, with the CR LF line ends the file
    // already uses.
    QVERIFY(ini.WriteBool("Extra", "Alpha", true));
    const QByteArray expected =
        "; settings\r\n"
        "[OPTION]\r\n"
        "WIDTH=640\r\n"
        "Unknown=\xFF\xFE keep\r\n"
        "CurPath=/home/u/pics=new\r\n"
        "\r\n"
        "; trailing comment\r\n"
        "[LANGUAGE]\r\n"
        "Default=1\r\n"
        "\r\n"
        "[Extra]\r\n"
        "Alpha=1\r\n";
    QCOMPARE(ReadBytes(Path("write.ini")), expected);
    const TIniFile again(Path("write.ini"));
    QCOMPARE(again.ReadInteger("OPTION", "Width", 0), 640);
    QCOMPARE(again.ReadString("OPTION", "CurPath", ""), QStringLiteral("/home/u/pics=new"));
  }

  void writingCreatesAMissingFile() {
    TIniFile ini(Path("new.ini"));
    QVERIFY(ini.WriteInteger("OPTION", "Width", 200));
    QVERIFY(ini.WriteInteger("LANGUAGE", "Default", 1));
    QCOMPARE(ReadBytes(Path("new.ini")), QByteArray("[OPTION]\nWidth=200\n\n[LANGUAGE]\nDefault=1\n"));
  }

  void unusableNamesAndLineBreaksCannotCorruptTheFile() {
    WriteBytes(Path("names.ini"), "[A]\nk=v\n");
    TIniFile ini(Path("names.ini"));
    // Each refused name would read back as something else: "a=b" would split at its first =, "[B]"
    // would look like a section, and a line break would start a new line.
    QVERIFY(!ini.WriteString("A", "", "x"));
    QVERIFY(!ini.WriteString("A", "a=b", "x"));
    QVERIFY(!ini.WriteString("A", "[B]", "x"));
    QVERIFY(!ini.WriteString("A]", "k", "x"));
    QVERIFY(!ini.WriteString("A", "two\nlines", "x"));
    QCOMPARE(ReadBytes(Path("names.ini")), QByteArray("[A]\nk=v\n"));
    // A value with line breaks stays on its line.
    QVERIFY(ini.WriteString("A", "k", "one\ntwo\r\n[Evil]"));
    const TIniFile again(Path("names.ini"));
    // The CR LF pair becomes one blank, not two, so "two\r\n[Evil]" reads back as "two [Evil]" on
    // the same line.
    QCOMPARE(again.ReadString("A", "k", ""), QStringLiteral("one two [Evil]"));
    QVERIFY(!again.SectionExists("Evil"));
  }

  void oversizedFileIsNeitherReadNorOverwritten() {
    QByteArray big = "[A]\nk=v\n";
    // The eight bytes already in the text push the file eight bytes over kMaxFileSize. The key k
    // stands at the very start, so getting "def" shows that no part of the file was used.
    big += QByteArray(int(TIniFile::kMaxFileSize), 'x');
    WriteBytes(Path("big.ini"), big);
    TIniFile ini(Path("big.ini"));
    QVERIFY(!ini.Readable());
    QCOMPARE(ini.ReadString("A", "k", "def"), QStringLiteral("def"));
    QVERIFY(!ini.WriteString("A", "k", "w"));
    QCOMPARE(QFileInfo(Path("big.ini")).size(), qint64(big.size()));
  }

  void aLargeSectionReadsInLinearTime() {
    // A file near the size limit with one key per line must not take quadratic time.
    QByteArray text = "[FrmVantrel]\n";
    // Leaving out repeated keys is the step that could turn quadratic: comparing each of 200000
    // keys with all earlier ones takes about 20 billion comparisons.
    for (int i = 0; i < 200000; ++i) text += "C" + QByteArray::number(i) + ".Caption=x\n";
    WriteBytes(Path("large.ini"), text);
    QElapsedTimer timer;
    timer.start();
    const TIniFile ini(Path("large.ini"));
    QCOMPARE(ini.ReadSectionValues("frmvantrel").size(), 200000);
    QCOMPARE(ini.ReadSection("FrmVantrel").size(), 200000);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
  }

  void anyBytesReadWithoutCrashing() {
    // Random bytes biased towards the characters the parser looks at.
    static const char kAlphabet[] = "[]=;.\r\n \t\x00\xC3\xBF\xEF\xBB\xBF" "abcAB|";
    // The fixed seed repeats the same 150 files in every run, so a failure can be reproduced.
    QRandomGenerator rng(1234);
    for (int round = 0; round < 150; ++round) {
      QByteArray bytes;
      const int n = int(rng.bounded(400));
      // About one byte in four is of any value, the others come from kAlphabet. Taking 1 off
      // sizeof drops the literal's closing zero but keeps the \x00 written inside it. The literal
      // is split before "abcAB" because those letters would otherwise be read as more hex digits.
      for (int i = 0; i < n; ++i)
        bytes += rng.bounded(4) == 0 ? char(rng.bounded(256)) : kAlphabet[rng.bounded(int(sizeof kAlphabet) - 1)];
      WriteBytes(Path("random.ini"), bytes);
      TIniFile ini(Path("random.ini"));
      for (const QString& s : ini.ReadSections()) {
        for (const QString& line : ini.ReadSectionValues(s)) QVERIFY(line.contains(QLatin1Char('=')));
        ini.ReadInteger(s, QStringLiteral("a"), 0);
      }
      // Whatever the bytes were, a write must succeed and be found by a fresh reader, even under
      // names in another case.
      QVERIFY(ini.WriteString("Sec", "key", "v"));
      QCOMPARE(TIniFile(Path("random.ini")).ReadString("SEC", "KEY", ""), QStringLiteral("v"));
    }
  }
};

QTEST_GUILESS_MAIN(IniTest)
#include "ini_test.moc"
