// Settings and language files: sections in brackets and key=value lines, read and written with
// private-profile rules.
//
// - Section and key names compare case-insensitively; the first section of a name and the first
//   key of a name inside it win.
// - A value is the text after the first "=" of its line, trimmed of blanks and control
//   characters (so a value may itself contain "=").
// - Lines starting with ";" are comments; lines without "=" are ignored when reading.
// - Text is UTF-8 (a leading byte-order mark is skipped); lines end with LF or CR LF.
// - Every write goes to the file at once and keeps every other line byte for byte.
// - Files larger than kMaxFileSize are not read (and never overwritten).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel::app {

// Trims leading and trailing characters up to and including the blank (control characters too).
QString TrimBlanks(const QString& s);

// An integer as the files write it: optional sign, then decimal digits or hexadecimal digits
// after "$" or "0x", within the int range; surrounding blanks allowed. False for anything else.
bool ParseInteger(const QString& text, int* out);

class TIniFile {
 public:
  static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

  // Reads the file at once; a missing file reads as empty.
  explicit TIniFile(const QString& fileName);

  const QString& FileName() const { return fileName_; }
  // False when the file exists but could not be read (too large, no permission).
  bool Readable() const { return readable_; }
  // The reason of the last failed read or write.
  const QString& LastError() const { return lastError_; }

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // Section names in file order (each name once).
  QStringList ReadSections() const;
  // Key names of a section in file order (each name once).
  QStringList ReadSection(const QString& section) const;
  // "key=value" for every key of a section, in file order.
  QStringList ReadSectionValues(const QString& section) const;

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal with "$" or "0x"; anything else gives the default.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // An integer other than 0 is true.
  bool ReadBool(const QString& section, const QString& key, bool def) const;

  // Each write re-reads the file, changes or adds the one line and saves atomically. A missing
  // section is appended at the end, a missing key after the section's last key line. False
  // (with LastError) when the names are unusable (empty key, "=" in a key, line breaks, "]" in a
  // section name) or the file cannot be written. Line breaks in a value become blanks.
  bool WriteString(const QString& section, const QString& key, const QString& value);
  bool WriteInteger(const QString& section, const QString& key, int value);
  bool WriteBool(const QString& section, const QString& key, bool value);
  // Removes every line of the key in the section's first occurrence.
  bool DeleteKey(const QString& section, const QString& key);

  // Reads the file again.
  void Reload();

 private:
  struct TLine {
    QByteArray raw;      // the line as stored, without its line end
    int kind = 0;        // 0 other, 1 section header, 2 key=value
    QString name;        // section or key name (trimmed)
    QString value;       // value (trimmed), key lines only
  };
  void Parse(const QByteArray& bytes);
  int FindSection(const QString& section) const;           // index of its header line or -1
  int SectionEnd(int header) const;                        // index of the next header or size
  int FindKey(int header, const QString& key) const;       // index of the key line or -1
  QList<int> FirstKeyLines(const QString& section) const;
  bool Save();

  QString fileName_;
  QList<TLine> lines_;
  QByteArray eol_ = "\n";
  bool readable_ = true;
  bool exists_ = false;
  QString lastError_;
};

}  // namespace vantrel::app
