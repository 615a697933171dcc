// Language files: the message texts, the texts of each window's controls set by name, and the
// language menu.
//
// A language file (Languages/<Name>.isl beside the executable) has a [Messages] section with the
// message keys below and one section per window, named after the window's objectName
// (FrmVantrel, FrmAddImage, FrmPro), whose lines read Component.Property=Value:
// - Component is the objectName of a control or menu item anywhere under the window
//   (case-insensitive); an empty component part means the window itself.
// - Only the first "." of the key separates component and property, so "BtnPlay.Font.Size"
//   names a property "Font.Size", which no control has, and is skipped.
// - Property is one of the Qt properties our controls give the language files: names starting
//   with a capital letter (Caption, Hint, Left, Top, Width, Height, Items, ...), matched
//   case-insensitively. int properties take an integer, QString properties the text as it is,
//   QStringList properties the text split at every "||"; other types are skipped. "Tag" is
//   program state and is never set from a file.
// - The first bad value (text that is not an integer for an int property) ends the section;
//   the lines before it stay applied.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <string>

#include "imaging/core/progress.h"

class QMenu;
class QLocale;
class QObject;
class QWidget;

namespace vantrel::app::lang {

// ---- languages ----

struct TLanguage {
  int Index;             // LangIndex and the Tag of its menu item
  const char* MenuItem;  // objectName of the menu item (PM_English, ...)
  const char* Caption;   // the language's name in itself (UTF-8), the caption of the menu item
  const char* File;      // relative to the application folder
  const char* QtLocale;  // suffix of Qt's own translation file (qtbase_<suffix>.qm)
};
inline constexpr std::array<TLanguage, 7> kLanguages = {{
    {1, "PM_English", "English", "Languages/English.isl", "en"},
    {2, "PM_Spanish", "Español", "Languages/Spanish.isl", "es"},
    {3, "PM_German", "Deutsch", "Languages/German.isl", "de"},
    {4, "PM_Italian", "Italiano", "Languages/Italian.isl", "it"},
    {5, "PM_French", "Français", "Languages/French.isl", "fr"},
    {6, "PM_Chinese", "中文", "Languages/Chinese.isl", "zh_CN"},
    {7, "PM_Japanese", "日本語", "Languages/Japanese.isl", "ja"},
}};
inline constexpr int kChinese = 6;

// The language file of an index, relative to the application folder; English for any index
// without a file of its own.
QString LanguageFileName(int index);

// The current language, 0 until one is chosen.
int LangIndex();
void SetLangIndex(int index);

// What the window looks like in a language: application title, window font family and size.
struct TLanguageLook {
  QString Title;
  QString FontFamily;
  int PointSize;  // 8, or 9 for Chinese
  int PixelSize;  // the same at 96 dpi: 11, or 12 for Chinese (the windows are not scaled)
};
TLanguageLook LanguageLook(int index);

// ---- messages ----

// The keys of [Messages], in the order they are read.
inline constexpr std::array<const char*, 33> kMessageKeys = {
    "MS_Pro_1",      "MS_Pro_2",      "MS_Pro_3",      "MS_Pro_4",      "MS_Pro_5",
    "MS_Pro_6",      "MS_Pro_7",      "MS_Pro_8",      "MS_Pro_9",      "MS_Pro_10",
    "MS_Pro_11",     "MS_Pro_12",     "MS_Pro_13",     "MS_Pro_14",     "MS_Pro_15",
    "MS_Pro_16",     "MS_Pro_17",     "MS_Pro_18",     "MS_Pro_19",     "MS_Pro_20",
    "MS_Opt_Size_1", "MS_Opt_Size_2", "MS_Opt_Size_3", "MS_Btn_Play",   "MS_Btn_Stop",
    "MS_Caption_1",  "MS_MsgTitle_1", "MS_MsgTitle_2", "MS_Msg_1",      "MS_Msg_2",
    "MS_Msg_3",      "MS_Msg_4",      "MS_Msg_5"};
// Messages of the failure reports the main window adds (files or frames that could not be
// used, an output file that could not be written); read like the others, empty when absent.
inline constexpr std::array<const char*, 4> kReportMessageKeys = {"MS_Msg_6", "MS_Msg_7", "MS_Msg_8", "MS_Msg_17"};
// The reasons a file or frame could not be read, one per failed load outcome, in the order of
// TLoadOutcome from NotFormat on; read like the others.
inline constexpr std::array<const char*, 9> kLoadOutcomeKeys = {
    "MS_Load_NotFormat",   "MS_Load_BadHeader", "MS_Load_Truncated", "MS_Load_Unsupported", "MS_Load_OverLimits",
    "MS_Load_OutOfMemory", "MS_Load_IoError",   "MS_Load_BadData",   "MS_Load_Failed"};
// The text of a failed load's reason, with the reader's technical detail after it
// ("truncated file: JPEG: premature end of data"); empty for Done and Cancelled.
QString LoadFailureText(TLoadOutcome outcome, const std::string& detail);
// Messages of the window's editing, timing and saving commands; read like the others.
inline constexpr std::array<const char*, 8> kWindowMessageKeys = {"MS_Msg_9", "MS_Msg_10", "MS_Msg_11",
                                                                  "MS_Msg_12", "MS_Msg_13", "MS_Msg_14",
                                                                  "MS_Msg_15", "MS_Msg_16"};

// Reads [Messages] of a language file into the message texts; a missing file or key gives
// empty texts.
void LoadMessages(const QString& fileName);
// The text of a message key (case-insensitive); empty until read and for unknown keys.
QString Msg(const QString& key);
QString Msg(const char* key);

// ---- control texts ----

// Splits at the first occurrence of the delimiter: the text after it becomes the first item and
// the text before it the second. A text without the delimiter (or an empty delimiter) gives one
// item, the whole text.
void SplitText(const QString& text, const QString& delimiter, QStringList& list);
QStringList SplitText(const QString& text, const QString& delimiter);
// A list value: the text split at every "||", in order.
QStringList SplitListValue(const QString& text);

// The component of the form with that objectName (case-insensitive, at any depth), the form
// itself for an empty name, null when there is none.
QObject* FindComponent(QObject* form, const QString& name);

// Sets one property from text by its type (see the top of this file). True when the value was
// applied or skipped (no component, no such property, a type that is not set from text); false
// when the value does not fit the property, which ends the section.
bool SetComponentProperty(QObject* component, const QString& propertyName, const QString& value);

// Applies the section named after form->objectName() to the form's components.
void ApplyFormTexts(QObject* form, const QString& fileName);

// ---- the main window's language ----

// Makes index the current language and applies it to the main window: title and window font,
// the checked language menu item, the font of the five controls that keep their own style
// (LabelBtnSave, BtnPlay, BtnAddImages, BtnDelImages, LabelLanguage), the messages, the window's
// section, the caption of BtnPlay by the window's Playing property (MS_Btn_Stop while playing,
// else MS_Btn_Play) and
// items 0..2 of RadioGroupSize. Controls are found by objectName; missing ones are skipped.
void ApplyLanguage(QWidget* mainWindow, int index, const QString& appDir);

// The locale of a language (numbers, sizes); English for an index without a language.
QLocale LanguageLocale(int index);

// Qt's own dialogs and buttons speak the language where Qt ships a translation of them;
// English, or a language without one, leaves them untranslated. True when one was installed.
bool InstallQtTranslation(int index);

// A dialog applies its own section of the current language file when it is created.
void ApplyDialogTexts(QWidget* dialog, const QString& appDir);

// Click on a language menu item (its Tag is the language index): applies that language unless
// it is the current one. True when the language changed.
bool LanguageMenuClick(QWidget* mainWindow, QObject* menuItem, const QString& appDir);

// Shows the language menu at the lower-left corner of the label.
void PopupLanguageMenu(QMenu* menu, QWidget* label);

}  // namespace vantrel::app::lang
