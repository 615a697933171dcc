/*
 * Finds the program's folder, its settings file and a language index from the process, the
 * environment and the locale. AppDir's trailing slash matters to DefaultOptionsPath, which appends
 * the file name directly.
 */
#include "app/app_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <unistd.h>

namespace vantrel::app {

std::filesystem::path ToPath(const QString& file) {
  return std::filesystem::path(QFile::encodeName(file).toStdString());
}

QString AppDir() {
  // This Linux link points at the running binary. If it cannot be resolved the path is empty and
  // the current folder is used.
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
  // The first matching word wins: "Japanese" contains "japan" and gives 7, while "Dutch" matches
  // nothing and gives 0.
  for (const auto& t : kTests)
    if (s.contains(QLatin1String(t.word))) return t.index;
  return 0;
}

QString SystemLanguageName() { return QLocale::languageToString(QLocale::system().language()); }

}  // namespace vantrel::app
