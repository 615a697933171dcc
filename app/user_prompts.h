// Everything the windows ask the user through a modal dialog, behind one interface so that a
// test can answer instead of a person.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vantrel::app {

class TThumbStrip;

// Results of AskAddMode.
inline constexpr int kAddModeCancelled = -3;
inline constexpr int kAddModeReplace = -2;
inline constexpr int kAddModeAppend = -1;

// The rate at which frames are taken from the videos being added.
struct TVideoRateChoice {
  int OwnFps = 0;  // the first video's own rate, rounded (0: unknown)
  int Fps = 0;     // offered first, and the answer
};

struct TFileFilter {
  QString Description;  // shown to the user
  QStringList Patterns;
};

class TUserPrompts {
 public:
  virtual ~TUserPrompts() = default;
  // A question with Yes and No buttons; true on Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) = 0;
  virtual void ShowInformation(QWidget* parent, const QString& text, const QString& caption) = 0;
  virtual void ShowError(QWidget* parent, const QString& text, const QString& caption) = 0;
  // The image open dialog: the chosen files in the dialog's list order, empty when cancelled.
  virtual QStringList ChooseImageFiles(QWidget* parent, const QString& folder,
                                       const QList<TFileFilter>& filters) = 0;
  // The save dialog for a GIF file; empty when cancelled.
  virtual QString ChooseSaveFile(QWidget* parent) = 0;
  // The add-mode question: kAddModeCancelled, kAddModeAppend, kAddModeReplace, or the insert
  // position chosen in the dialog's own strip (-1 when none is selected). With `rate` the dialog
  // also asks at how many frames per second videos are taken (and, for an empty list, only that).
  virtual int AskAddMode(QWidget* parent, TThumbStrip& source, TVideoRateChoice* rate) = 0;
  // A number between min and max, starting from value; false when cancelled.
  virtual bool AskNumber(QWidget* parent, const QString& text, const QString& caption, double value, double min,
                         double max, int decimals, double& answer) = 0;
};

// The real dialogs.
class TDialogPrompts : public TUserPrompts {
 public:
  // appDir: where the dialogs find their skin and language files.
  explicit TDialogPrompts(const QString& appDir) : appDir_(appDir) {}
  bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) override;
  void ShowInformation(QWidget* parent, const QString& text, const QString& caption) override;
  void ShowError(QWidget* parent, const QString& text, const QString& caption) override;
  QStringList ChooseImageFiles(QWidget* parent, const QString& folder, const QList<TFileFilter>& filters) override;
  QString ChooseSaveFile(QWidget* parent) override;
  int AskAddMode(QWidget* parent, TThumbStrip& source, TVideoRateChoice* rate) override;
  bool AskNumber(QWidget* parent, const QString& text, const QString& caption, double value, double min, double max,
                 int decimals, double& answer) override;

 private:
  QString appDir_;
};

// The 22 entries of the image open dialog, in order; the first lists every extension that the
// readers and the video route accept.
QList<TFileFilter> ImageFileFilters();

}  // namespace vantrel::app
