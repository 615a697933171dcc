#include "app/app_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMetaProperty>
#include <QStandardPaths>
#include <QTextStream>
#include <QWidget>
#include <unistd.h>

namespace vantrel::app {

std::filesystem::path ToPath(const QString& file) {
  return std::filesystem::path(QFile::encodeName(file).toStdString());
}

QString AppDir() {
  QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  dir = dir.isEmpty() ? QDir::currentPath() : QFileInfo(dir).absolutePath();
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

QString DefaultOptionsPath(const QString& appDir) {
  const QByteArray native = QFile::encodeName(appDir);
  if (::access(native.constData(), W_OK) == 0) return appDir + QStringLiteral("Options.ini");
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  const QString dir = config + QStringLiteral("/vantrel/");
  QDir().mkpath(dir);
  return dir + QStringLiteral("Options.ini");
}

int LanguageIndexFromName(const QString& englishName) {
  const QString s = englishName.toLower();
  static const struct {
    const char* word;
    int index;
  } kTests[] = {{"english", 1}, {"german", 3}, {"spanish", 2}, {"french", 5},
                {"italian", 4}, {"chinese", 6}, {"japan", 7}};
  for (const auto& t : kTests)
    if (s.contains(QLatin1String(t.word))) return t.index;
  return 0;
}

QString SystemLanguageName() { return QLocale::languageToString(QLocale::system().language()); }

QString LanguageFileName(int index) {
  static const char* const kFiles[] = {"English", "Spanish", "German", "Italian", "French", "Chinese", "Japanese"};
  const char* name = index >= 1 && index <= 7 ? kFiles[index - 1] : kFiles[0];
  return QStringLiteral("Languages/") + QString::fromLatin1(name) + QStringLiteral(".isl");
}

// ---- language texts ----

static int g_langIndex = 0;
static QHash<QString, QString>& Messages() {
  static QHash<QString, QString> m;
  return m;
}

int CurrentLanguage() { return g_langIndex; }
void SetCurrentLanguage(int index) { g_langIndex = index; }

QString MessageText(const char* key) { return Messages().value(QString::fromLatin1(key)); }

void LoadMessageTexts(const QString& file) {
  static const char* const kKeys[] = {
      "MS_Pro_1", "MS_Pro_2", "MS_Pro_3", "MS_Pro_4", "MS_Pro_5", "MS_Pro_6", "MS_Pro_7", "MS_Pro_8",
      "MS_Pro_9", "MS_Pro_10", "MS_Pro_11", "MS_Pro_12", "MS_Pro_13", "MS_Pro_14", "MS_Pro_15",
      "MS_Pro_16", "MS_Pro_17", "MS_Pro_18", "MS_Pro_19", "MS_Pro_20", "MS_Opt_Size_1", "MS_Opt_Size_2",
      "MS_Opt_Size_3", "MS_Btn_Play", "MS_Btn_Stop", "MS_Caption_1", "MS_MsgTitle_1", "MS_MsgTitle_2",
      "MS_Msg_1", "MS_Msg_2", "MS_Msg_3", "MS_Msg_4", "MS_Msg_5", "MS_Msg_6", "MS_Msg_7", "MS_Msg_8"};
  TKeyFile ini(file);
  Messages().clear();
  for (const char* k : kKeys) Messages().insert(QString::fromLatin1(k), ini.ReadString(QStringLiteral("Messages"), QString::fromLatin1(k), QString()));
}

static bool SetProperty(QObject* target, const QString& name, const QString& value) {
  if (!target) return true;
  const QMetaObject* mo = target->metaObject();
  const int i = mo->indexOfProperty(name.toLatin1().constData());
  if (i < 0) return true;
  const QMetaProperty p = mo->property(i);
  switch (p.metaType().id()) {
    case QMetaType::Int: {
      bool ok = false;
      const int v = value.toInt(&ok);
      if (!ok) return false;
      p.write(target, v);
      return true;
    }
    case QMetaType::QString:
      p.write(target, value);
      return true;
    case QMetaType::QStringList: {
      const int at = value.indexOf(QStringLiteral("||"));
      QStringList list;
      if (at < 0)
        list << value;
      else
        list << value.mid(at + 2) << value.left(at);
      p.write(target, list);
      return true;
    }
    default:
      return true;
  }
}

void ApplyFormSection(QWidget* form, const QString& file) {
  TKeyFile ini(file);
  for (const QString& line : ini.SectionLines(form->objectName())) {
    const int eq = line.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? line : line.left(eq);
    const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    const int dot = key.indexOf(QLatin1Char('.'));
    const QString component = (dot < 0 ? QString() : key.left(dot)).trimmed();
    const QString property = (dot < 0 ? key : key.mid(dot + 1)).trimmed();
    QObject* target = form;
    if (!component.isEmpty()) {
      target = nullptr;
      for (QObject* o : form->findChildren<QObject*>())
        if (o->objectName().compare(component, Qt::CaseInsensitive) == 0) {
          target = o;
          break;
        }
    }
    if (!SetProperty(target, property, value)) return;
  }
}

void ApplyDialogTexts(QWidget* dialog) { ApplyFormSection(dialog, AppDir() + LanguageFileName(CurrentLanguage())); }

// ---- TKeyFile ----

TKeyFile::TKeyFile(const QString& path) : path_(path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QTextStream in(&f);
  while (!in.atEnd()) lines_ << in.readLine();
}

static QString SectionName(const QString& line) {
  const QString t = line.trimmed();
  if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) return t.mid(1, t.size() - 2).trimmed();
  return QString();
}

int TKeyFile::FindSection(const QString& section) const {
  for (int i = 0; i < lines_.size(); ++i)
    if (SectionName(lines_[i]).compare(section, Qt::CaseInsensitive) == 0 && lines_[i].trimmed().startsWith(QLatin1Char('[')))
      return i;
  return -1;
}

int TKeyFile::FindKey(int sectionLine, const QString& key) const {
  for (int i = sectionLine + 1; i < lines_.size(); ++i) {
    const QString t = lines_[i].trimmed();
    if (t.startsWith(QLatin1Char('['))) break;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString TKeyFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const int s = FindSection(section);
  if (s < 0) return def;
  const int k = FindKey(s, key);
  if (k < 0) return def;
  const QString t = lines_[k];
  return t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed();
}

int TKeyFile::ReadInteger(const QString& section, const QString& key, int def) const {
  bool ok = false;
  const int v = ReadString(section, key, QString()).toInt(&ok);
  return ok ? v : def;
}

bool TKeyFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TKeyFile::WriteString(const QString& section, const QString& key, const QString& value) {
  int s = FindSection(section);
  if (s < 0) {
    lines_ << QStringLiteral("[") + section + QStringLiteral("]");
    s = int(lines_.size()) - 1;
  }
  const int k = FindKey(s, key);
  if (k >= 0) {
    lines_[k] = key + QLatin1Char('=') + value;
    return;
  }
  int at = s + 1;
  while (at < lines_.size() && !lines_[at].trimmed().startsWith(QLatin1Char('['))) ++at;
  while (at > s + 1 && lines_[at - 1].trimmed().isEmpty()) --at;
  lines_.insert(at, key + QLatin1Char('=') + value);
}

void TKeyFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TKeyFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TKeyFile::SectionLines(const QString& section) const {
  QStringList out;
  const int s = FindSection(section);
  if (s < 0) return out;
  for (int i = s + 1; i < lines_.size(); ++i) {
    const QString t = lines_[i].trimmed();
    if (t.startsWith(QLatin1Char('['))) break;
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) continue;
    out << t;
  }
  return out;
}

bool TKeyFile::Save() const {
  QFile f(path_);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  QTextStream out(&f);
  for (const QString& l : lines_) out << l << '\n';
  return true;
}

}  // namespace vantrel::app
