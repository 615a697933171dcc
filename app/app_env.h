// Process-wide values of the program: the application folder, where the settings file lives,
// and the language the system suggests.
#pragma once

#include <QString>
#include <filesystem>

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

}  // namespace vantrel::app
