// Process-wide values of the program: the application folder, the settings file location,
// the language detected from the system and the texts of the current language file.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

class QWidget;

namespace vantrel::app {

// A file name as the imaging core takes it (the file system's own bytes).
std::filesystem::path ToPath(const QString& file);

// Folder of the running executable, ending with "/".
QString AppDir();

// Options.ini beside the executable when that folder is writable, else in
// $XDG_CONFIG_HOME/vantrel/ (default ~/.config/vantrel/). The folder is created when needed.
QString DefaultOptionsPath(const QString& appDir);

// Language index 0..7 from an English language name (substring tests in a fixed order).
int LanguageIndexFromName(const QString& englishName);
// The English name of the language of the user's locale.
QString SystemLanguageName();

// The language file of an index, relative to the application folder (English for any index
// without its own file).
QString LanguageFileName(int index);

// The current language index (0: not chosen yet) and the message texts read from its file.
int CurrentLanguage();
void SetCurrentLanguage(int index);
// A text of the [Messages] section of the current language file (empty until read).
QString MessageText(const char* key);
// Reads the [Messages] section of a language file.
void LoadMessageTexts(const QString& file);
// Applies the form's section of a language file: Component.Property=Value lines.
void ApplyFormSection(QWidget* form, const QString& file);
// Applies the window's section of the current language file to a dialog when it is created.
void ApplyDialogTexts(QWidget* dialog);

// ---- Options.ini and language files: key/value files with sections ----
class TKeyFile {
 public:
  explicit TKeyFile(const QString& path);
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  // Lines of a section as "key=value".
  QStringList SectionLines(const QString& section) const;
  bool Save() const;

 private:
  int FindSection(const QString& section) const;
  int FindKey(int sectionLine, const QString& key) const;

  QString path_;
  QStringList lines_;
};

}  // namespace vantrel::app
