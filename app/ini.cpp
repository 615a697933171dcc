/*
 * Holds a settings file in memory as a list of lines, each with its stored bytes and, for headers
 * and keys, the parsed name and value. Lookups find a section header first and then search up to
 * the next header. Reads answer from the list as it was last loaded. Writes load the file again,
 * change the list and write all lines back from their stored bytes, which is how comments and
 * unknown lines survive.
 */
#include "app/ini.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <climits>
#include <string>
#include <vector>

#include "imaging/core/atomic_file.h"

namespace vantrel::app {

QString TrimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s.at(b).unicode() <= 0x20) ++b;
  while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
  return s.mid(b, e - b);
}

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// On failure *out is left untouched. A sign may stand before a prefix: "-$1F" gives -31.
bool ParseInteger(const QString& text, int* out) {
  const QString t = TrimBlanks(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
    negative = t.at(i) == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  if (i < t.size() && t.at(i) == QLatin1Char('$')) {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t.at(i) == QLatin1Char('0') && (t.at(i + 1) == QLatin1Char('x') || t.at(i + 1) == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  // Refuses empty text as well as a sign or prefix with no digits after it, such as "-", "$" or
  // "0x".
  if (i >= t.size()) return false;
  qint64 v = 0;
  for (; i < t.size(); ++i) {
    const char16_t c = t.at(i).unicode();
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    // Hexadecimal digits count only after a prefix: "1F" alone fails, because F is 15 and the base
    // is 10.
    if (d < 0 || d >= base) return false;
    v = v * base + d;
    // Stopping here keeps a long row of digits from overflowing v. The limit is one above INT_MAX
    // so that -2147483648 gets through; the check after the loop refuses the same number without
    // its minus sign.
    if (v > qint64(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  *out = int(v);
  return true;
}

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) { Reload(); }

// A missing file counts as readable and empty, so the first write can create it. After a failed
// read the list is empty too, but readable_ is false and the writing methods stop there.
void TIniFile::Reload() {
  lines_.clear();
  readable_ = true;
  exists_ = false;
  QFile f(fileName_);
  if (!f.exists()) return;
  exists_ = true;
  if (!f.open(QIODevice::ReadOnly)) {
    readable_ = false;
    lastError_ = QStringLiteral("cannot read %1: %2").arg(fileName_, f.errorString());
    return;
  }
  if (f.size() > kMaxFileSize) {
    readable_ = false;
    lastError_ = QStringLiteral("%1 is larger than %2 bytes").arg(fileName_).arg(kMaxFileSize);
    return;
  }
  // Read at most the limit even when the size was not known in advance (pipes, /proc).
  const QByteArray bytes = f.read(kMaxFileSize + 1);
  // The one byte asked for beyond the limit tells a file of exactly that size from a longer one.
  if (bytes.size() > kMaxFileSize) {
    readable_ = false;
    lastError_ = QStringLiteral("%1 is larger than %2 bytes").arg(fileName_).arg(kMaxFileSize);
    return;
  }
  Parse(bytes);
}

void TIniFile::Parse(const QByteArray& bytes) {
  qsizetype pos = 0;
  if (bytes.startsWith("\xEF\xBB\xBF")) pos = 3;
  bool eolKnown = false;
  while (pos < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', pos);
    const bool hasEol = end >= 0;
    if (!hasEol) end = bytes.size();
    qsizetype lineEnd = end;
    const bool crlf = hasEol && lineEnd > pos && bytes.at(lineEnd - 1) == '\r';
    if (crlf) --lineEnd;
    // The first line end found decides the style that Save puts after the lines.
    if (hasEol && !eolKnown) {
      eol_ = crlf ? QByteArray("\r\n") : QByteArray("\n");
      eolKnown = true;
    }
    TLine line;
    // The bytes are kept untrimmed for Save, while name and value come from the trimmed text.
    line.raw = bytes.mid(pos, lineEnd - pos);
    const QString text = TrimBlanks(QString::fromUtf8(line.raw));
    if (text.startsWith(QLatin1Char('['))) {
      const qsizetype close = text.indexOf(QLatin1Char(']'));
      line.kind = 1;
      // Text after the bracket is dropped and a missing bracket is tolerated: "[Main] x" and
      // "[Main" both give "Main".
      line.name = TrimBlanks(close < 0 ? text.mid(1) : text.mid(1, close - 1));
    } else if (!text.startsWith(QLatin1Char(';'))) {
      const qsizetype eq = text.indexOf(QLatin1Char('='));
      if (eq >= 0) {
        line.name = TrimBlanks(text.left(eq));
        // A line such as "=x" has no name and stays kind 0, like a comment: kept in the file but
        // not found by lookups.
        if (!line.name.isEmpty()) {
          line.kind = 2;
          line.value = TrimBlanks(text.mid(eq + 1));
        }
      }
    }
    lines_.append(std::move(line));
    // Without a final line end this moves pos past the size and ends the loop; with one, no extra
    // empty line is added.
    pos = end + 1;
  }
}

int TIniFile::FindSection(const QString& section) const {
  const QString want = TrimBlanks(section);
  for (int i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == 1 && SameName(lines_[i].name, want)) return i;
  return -1;
}

int TIniFile::SectionEnd(int header) const {
  int i = header + 1;
  while (i < lines_.size() && lines_[i].kind != 1) ++i;
  return i;
}

int TIniFile::FindKey(int header, const QString& key) const {
  // Lets callers pass the result of FindSection straight on, with -1 for a missing section.
  if (header < 0) return -1;
  const QString want = TrimBlanks(key);
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (lines_[i].kind == 2 && SameName(lines_[i].name, want)) return i;
  return -1;
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) >= 0; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return FindKey(FindSection(section), key) >= 0;
}

QStringList TIniFile::ReadSections() const {
  QStringList out;
  QSet<QString> seen;
  for (const TLine& l : lines_)
    if (l.kind == 1 && !seen.contains(l.name.toCaseFolded())) {
      seen.insert(l.name.toCaseFolded());
      out << l.name;
    }
  return out;
}

// Key lines of a section, first of each name only, in one pass (files may hold many lines).
QList<int> TIniFile::FirstKeyLines(const QString& section) const {
  QList<int> out;
  const int header = FindSection(section);
  if (header < 0) return out;
  QSet<QString> seen;
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    if (lines_[i].kind != 2) continue;
    // Case folding matches the case-insensitive lookups, so "Size" and "SIZE" are one key and the
    // first is listed.
    const QString folded = lines_[i].name.toCaseFolded();
    if (seen.contains(folded)) continue;
    seen.insert(folded);
    out << i;
  }
  return out;
}

QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList out;
  for (int i : FirstKeyLines(section)) out << lines_[i].name;
  return out;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const {
  QStringList out;
  for (int i : FirstKeyLines(section)) out << lines_[i].name + QLatin1Char('=') + lines_[i].value;
  return out;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const int k = FindKey(FindSection(section), key);
  return k < 0 ? def : lines_[k].value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  int v = 0;
  // A missing key and a malformed number both fail to parse and so both end in the default.
  return ParseInteger(ReadString(section, key, QString()), &v) ? v : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  // Words such as "yes" or "true" are not integers and give the default.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const QString sec = TrimBlanks(section);
  const QString k = TrimBlanks(key);
  auto hasBreak = [](const QString& s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); };
  // These names would not read back as written: "]" would end the header early, "=" would cut the
  // key short, and a leading "[" or ";" would turn the line into a header or a comment.
  if (sec.isEmpty() || sec.contains(QLatin1Char(']')) || hasBreak(sec) || k.isEmpty() ||
      k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';')) || hasBreak(k)) {
    lastError_ = QStringLiteral("unusable section or key name");
    return false;
  }
  // A value spread over lines would turn its second line into a key of its own.
  QString v = value;
  v.replace(QLatin1String("\r\n"), QLatin1String(" "));
  v.replace(QLatin1Char('\r'), QLatin1Char(' '));
  v.replace(QLatin1Char('\n'), QLatin1Char(' '));

  // Picks up what was saved to the file since the last load, so that it is not undone. An
  // unreadable file ends the write here, before Save could replace it with a nearly empty one.
  Reload();
  if (!readable_) return false;
  TLine line;
  line.kind = 2;
  line.name = k;
  // Trimmed as Parse would do it, so the list matches what a fresh load would give.
  line.value = TrimBlanks(v);
  line.raw = (k + QLatin1Char('=') + v).toUtf8();

  int header = FindSection(sec);
  if (header < 0) {
    // A new section goes at the end, after a blank line when the file has content.
    if (!lines_.isEmpty() && !TrimBlanks(QString::fromUtf8(lines_.last().raw)).isEmpty()) lines_.append(TLine{});
    TLine head;
    head.kind = 1;
    head.name = sec;
    head.raw = (QLatin1Char('[') + sec + QLatin1Char(']')).toUtf8();
    lines_.append(head);
    lines_.append(line);
    return Save();
  }
  const int existing = FindKey(header, k);
  if (existing >= 0) {
    // The line keeps its place, but blanks around the old "=" are not carried over.
    lines_[existing] = line;
    return Save();
  }
  // After the last key line of the section (so trailing blank lines and comments stay apart).
  const int end = SectionEnd(header);
  // With the header at 4, keys at 5 and 6 and a blank line at 7, the new key goes in at 7, before
  // the blank. In a section without keys it goes right under the header.
  int at = header + 1;
  for (int i = header + 1; i < end; ++i)
    if (lines_[i].kind == 2) at = i + 1;
  lines_.insert(at, line);
  return Save();
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::DeleteKey(const QString& section, const QString& key) {
  Reload();
  if (!readable_) return false;
  const int header = FindSection(section);
  bool removed = false;
  // Searches anew after each removal because the indexes shift. Stopping at the first hit would
  // let a later duplicate take over as the key's value. The header lies before the removed lines,
  // so its index holds.
  for (int k = FindKey(header, key); k >= 0; k = FindKey(header, key)) {
    lines_.removeAt(k);
    removed = true;
  }
  // Nothing to delete counts as success and leaves the file unwritten.
  return removed ? Save() : true;
}

bool TIniFile::Save() {
  QByteArray out;
  for (const TLine& l : lines_) {
    out += l.raw;
    out += eol_;
  }
  const std::vector<uint8_t> bytes(out.begin(), out.end());
  std::string failure;
  // Written in place when the folder is read-only but the file is not.
  if (!ReplaceFileAtomically(QFile::encodeName(fileName_).toStdString(), bytes, TInPlaceFallback::WhenFolderLocked,
                             nullptr, &failure)) {
    lastError_ = QString::fromStdString(failure);
    return false;
  }
  exists_ = true;
  return true;
}

}  // namespace vantrel::app
