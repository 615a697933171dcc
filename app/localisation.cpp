/*
 * Puts the texts, fonts and Qt translation of a chosen language on the main window and its
 * dialogs. ApplyLanguage loads the message table and the form texts from the language's file, then
 * sets the few captions that depend on the window's state, which need the messages to be loaded.
 * The language index and the message table are shared by the whole program. Dialogs are given
 * their texts by the index that was set last, and Msg answers from the table that was loaded last.
 */
#include "app/localisation.h"

#include <QAction>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <QMenu>
#include <QMetaProperty>
#include <QWidget>

#include "app/ini.h"

namespace vantrel::app::lang {

namespace {

int g_langIndex = 0;

// A static inside the function is built on first use, so it does not depend on the order in which
// globals are set up.
QHash<QString, QString>& Messages() {
  static QHash<QString, QString> messages;
  return messages;
}

// An unknown index falls back to the first language, so callers get a usable entry for any number.
const TLanguage& LanguageOf(int index) {
  for (const TLanguage& l : kLanguages)
    if (l.Index == index) return l;
  return kLanguages[0];
}

QString WithSlash(const QString& dir) {
  // An empty folder stays empty; adding a slash would turn a relative file name into one at the
  // root.
  if (dir.isEmpty() || dir.endsWith(QLatin1Char('/'))) return dir;
  return dir + QLatin1Char('/');
}

// Writes an existing property only: QObject::setProperty would add a dynamic one.
void WriteExisting(QObject* o, const char* name, const QVariant& value) {
  if (!o) return;
  const int i = o->metaObject()->indexOfProperty(name);
  if (i >= 0) o->metaObject()->property(i).write(o, value);
}

QVariant ReadExisting(const QObject* o, const char* name) {
  if (!o) return {};
  const int i = o->metaObject()->indexOfProperty(name);
  return i >= 0 ? o->metaObject()->property(i).read(o) : QVariant();
}

// The language files' properties are the capitalised ones; Qt's own (objectName, styleSheet,
// windowTitle, ...) are not reachable from a file.
bool IsFileProperty(const char* name) { return name && name[0] >= 'A' && name[0] <= 'Z'; }

}  // namespace

QString LanguageFileName(int index) { return QString::fromLatin1(LanguageOf(index).File); }

int LangIndex() { return g_langIndex; }
void SetLangIndex(int index) { g_langIndex = index; }

TLanguageLook LanguageLook(int index) {
  if (index == kChinese)
    return {QString::fromUtf8("Vantrel \xE5\x8A\xA8\xE7\x94\xBB\xE5\x88\xB6\xE4\xBD\x9C"),
            QStringLiteral("Noto Sans CJK SC"), 9, 12};
  return {QStringLiteral("Vantrel"), QStringLiteral("Tahoma"), 8, 11};
}

// ---- messages ----

void LoadMessages(const QString& fileName) {
  const TIniFile ini(fileName);
  const QString section = QStringLiteral("Messages");
  auto& messages = Messages();
  // Keys missing from the new file are stored with empty text, so nothing of the previous language
  // shows through. Names are lower-cased here and in Msg, which makes the lookup case-insensitive.
  messages.clear();
  for (const char* key : kMessageKeys)
    messages.insert(QString::fromLatin1(key).toLower(), ini.ReadString(section, QString::fromLatin1(key), QString()));
  for (const char* key : kReportMessageKeys)
    messages.insert(QString::fromLatin1(key).toLower(), ini.ReadString(section, QString::fromLatin1(key), QString()));
  for (const char* key : kWindowMessageKeys)
    messages.insert(QString::fromLatin1(key).toLower(), ini.ReadString(section, QString::fromLatin1(key), QString()));
  for (const char* key : kLoadOutcomeKeys)
    messages.insert(QString::fromLatin1(key).toLower(), ini.ReadString(section, QString::fromLatin1(key), QString()));
}

QString LoadFailureText(TLoadOutcome outcome, const std::string& detail) {
  static_assert(int(TLoadOutcome::Failed) - int(TLoadOutcome::NotFormat) + 1 == int(kLoadOutcomeKeys.size()),
                "one text for each failed load outcome");
  const int first = int(TLoadOutcome::NotFormat);
  // The outcome's distance from NotFormat is the index into the keys, so both must keep the same
  // order; the assertion above compares only their number. Outcomes outside the range give no
  // text.
  const int at = int(outcome) - first;
  if (at < 0 || at >= int(kLoadOutcomeKeys.size())) return {};
  QString text = Msg(kLoadOutcomeKeys[size_t(at)]);
  if (!detail.empty()) text += QStringLiteral(": ") + QString::fromStdString(detail);
  return text;
}

// An unknown key gives an empty string.
QString Msg(const QString& key) { return Messages().value(key.toLower()); }
QString Msg(const char* key) { return Msg(QString::fromLatin1(key)); }

// ---- control texts ----

void SplitText(const QString& text, const QString& delimiter, QStringList& list) {
  list.clear();
  // An empty delimiter is treated as not found, which leaves the whole text as the only item.
  const qsizetype at = delimiter.isEmpty() ? -1 : text.indexOf(delimiter);
  if (at < 0) {
    list << text;
    return;
  }
  // The part after the delimiter comes first: "a=b=c" split at "=" gives "b=c" and then "a".
  // ApplyFormTexts relies on this order.
  list << text.mid(at + delimiter.size()) << text.left(at);
}

QStringList SplitText(const QString& text, const QString& delimiter) {
  QStringList list;
  SplitText(text, delimiter, list);
  return list;
}

// Empty items are kept, so "A||||C" gives three items and the positions after a gap stay right.
QStringList SplitListValue(const QString& text) { return text.split(QStringLiteral("||")); }

QObject* FindComponent(QObject* form, const QString& name) {
  if (!form) return nullptr;
  const QString want = TrimBlanks(name);
  // An empty name stands for the form itself.
  if (want.isEmpty()) return form;
  const QList<QObject*> all = form->findChildren<QObject*>();
  for (QObject* o : all)
    if (o->objectName().compare(want, Qt::CaseInsensitive) == 0) return o;
  return nullptr;
}

// Returns false only for a malformed integer, which makes ApplyFormTexts stop. Unknown, read-only
// or unsupported properties are passed over and return true.
bool SetComponentProperty(QObject* component, const QString& propertyName, const QString& value) {
  if (!component) return true;
  const QString name = TrimBlanks(propertyName);
  // Tag is left alone because the program reads it: LanguageMenuClick takes a menu item's Tag as
  // the language index.
  if (name.isEmpty() || name.compare(QLatin1String("Tag"), Qt::CaseInsensitive) == 0) return true;
  const QMetaObject* mo = component->metaObject();
  QMetaProperty prop;
  // Inherited properties have the lower indexes, so going backwards finds a class's own property
  // before one of the same name in its base.
  for (int i = mo->propertyCount() - 1; i >= 0; --i) {
    const QMetaProperty p = mo->property(i);
    if (IsFileProperty(p.name()) && name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0) {
      prop = p;
      break;
    }
  }
  if (!prop.isValid() || !prop.isWritable()) return true;
  switch (prop.metaType().id()) {
    case QMetaType::Int: {
      int v = 0;
      if (!ParseInteger(value, &v)) return false;
      prop.write(component, v);
      return true;
    }
    case QMetaType::QString:
      prop.write(component, value);
      return true;
    case QMetaType::QStringList:
      prop.write(component, SplitListValue(value));
      return true;
    default:
      return true;
  }
}

void ApplyFormTexts(QObject* form, const QString& fileName) {
  if (!form) return;
  const TIniFile ini(fileName);
  const QStringList lines = ini.ReadSectionValues(form->objectName());
  if (lines.isEmpty()) return;
  // Components by folded name, first one of a name, looked up once per line.
  QHash<QString, QObject*> components;
  // One walk over the children fills the table; calling FindComponent for each line would repeat
  // the walk every time.
  const QList<QObject*> all = form->findChildren<QObject*>();
  for (QObject* o : all) {
    const QString folded = o->objectName().toCaseFolded();
    if (!folded.isEmpty() && !components.contains(folded)) components.insert(folded, o);
  }
  QStringList parts;
  for (const QString& line : lines) {
    SplitText(line, QStringLiteral("="), parts);
    const QString key = parts.size() > 1 ? parts[1] : parts[0];
    const QString value = parts.size() > 1 ? TrimBlanks(parts[0]) : QString();
    // "BtnPlay.Caption=Go" sets Caption of BtnPlay to "Go". Without a dot, or with nothing before
    // it, the property belongs to the form.
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    const QString componentName = dot < 0 ? QString() : TrimBlanks(key.left(dot));
    const QString propertyName = TrimBlanks(dot < 0 ? key : key.mid(dot + 1));
    QObject* component = componentName.isEmpty() ? form : components.value(componentName.toCaseFolded());
    // A named component the form does not have: nothing to set.
    if (!componentName.isEmpty() && !component) continue;
    // Lines already applied keep their effect; the rest of the section is dropped.
    if (!SetComponentProperty(component, propertyName, value)) return;
  }
}

// ---- the main window's language ----

QLocale LanguageLocale(int index) { return QLocale(QString::fromLatin1(LanguageOf(index).QtLocale)); }

bool InstallQtTranslation(int index) {
  static QTranslator* installed = nullptr;
  // The previous translator is taken out before the new one is tried, so at most one is installed.
  // If loading fails, none is left and Qt's own texts appear.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  const TLanguage& language = LanguageOf(index);
  if (language.Index == 1) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_") + QString::fromLatin1(language.QtLocale),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // Ownership passes to the static pointer only after a successful load; until then the unique_ptr
  // frees the translator on return. The next call deletes it.
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
  return true;
}

void ApplyLanguage(QWidget* mainWindow, int index, const QString& appDir) {
  if (!mainWindow) return;
  SetLangIndex(index);

  const TLanguageLook look = LanguageLook(index);
  QGuiApplication::setApplicationDisplayName(look.Title);
  mainWindow->setWindowTitle(look.Title);
  QFont font = mainWindow->font();
  font.setFamilies({look.FontFamily});
  font.setPixelSize(look.PixelSize);
  mainWindow->setFont(font);

  // The language items behave as radio items whether or not they share an action group.
  const TLanguage& language = LanguageOf(index);
  for (const TLanguage& l : kLanguages)
    if (auto* item = qobject_cast<QAction*>(FindComponent(mainWindow, QString::fromLatin1(l.MenuItem)))) {
      item->setCheckable(true);
      // Compares addresses, which works because LanguageOf returns an entry of kLanguages itself.
      // For an unknown index the first language's item is ticked.
      item->setChecked(&l == &language);
    }

  // These keep their own colour and style but follow the language's face and size.
  for (const char* name : {"LabelBtnSave", "BtnPlay", "BtnAddImages", "BtnDelImages", "LabelLanguage"})
    if (auto* w = qobject_cast<QWidget*>(FindComponent(mainWindow, QString::fromLatin1(name)))) {
      // Starts from the control's own font, so that its weight and style remain.
      QFont own = w->font();
      own.setFamilies({look.FontFamily});
      own.setPixelSize(look.PixelSize);
      w->setFont(own);
    }

  InstallQtTranslation(index);
  const QString file = WithSlash(appDir) + LanguageFileName(index);
  LoadMessages(file);
  ApplyFormTexts(mainWindow, file);

  // Done after ApplyFormTexts, whose file may also set this caption; the text has to follow
  // whether the window is playing.
  const bool playing = mainWindow->property("Playing").toBool();
  WriteExisting(FindComponent(mainWindow, QStringLiteral("BtnPlay")), "Caption",
                Msg(playing ? "MS_Btn_Stop" : "MS_Btn_Play"));

  if (QObject* group = FindComponent(mainWindow, QStringLiteral("RadioGroupSize"))) {
    // Padding to three entries keeps the assignments below in range. Entries after the third are
    // left as they are.
    QStringList items = ReadExisting(group, "Items").toStringList();
    while (items.size() < 3) items << QString();
    items[0] = Msg("MS_Opt_Size_1");
    items[1] = Msg("MS_Opt_Size_2");
    items[2] = Msg("MS_Opt_Size_3");
    WriteExisting(group, "Items", items);
  }
}

void ApplyDialogTexts(QWidget* dialog, const QString& appDir) {
  // Uses the messages and the index of the last ApplyLanguage call, so that has to come first.
  ApplyFormTexts(dialog, WithSlash(appDir) + LanguageFileName(LangIndex()));
}

bool LanguageMenuClick(QWidget* mainWindow, QObject* menuItem, const QString& appDir) {
  // A missing item or one without a Tag reads as 0. Choosing the current language returns false
  // and changes nothing.
  const int tag = ReadExisting(menuItem, "Tag").toInt();
  if (tag == LangIndex()) return false;
  ApplyLanguage(mainWindow, tag, appDir);
  return true;
}

void PopupLanguageMenu(QMenu* menu, QWidget* label) {
  if (!menu || !label) return;
  menu->popup(label->mapToGlobal(QPoint(0, label->height())));
}

}  // namespace vantrel::app::lang
