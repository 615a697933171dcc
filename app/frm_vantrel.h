// app: the desktop program: the main window and its dialogs, the frame strip, the language
// files, and the window's look.
//
// The main window: the frame strip, adding frames, the output options, the preview and
// playback, and saving the animated GIF.
#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/chrome/bmp_button.h"
#include "app/chrome/check_box.h"
#include "app/chrome/labels.h"
#include "app/chrome/menu_item.h"
#include "app/chrome/panels.h"
#include "app/chrome/radio_group.h"
#include "app/chrome/spin_edit.h"
#include "app/form_util.h"
#include "app/preview_view.h"
#include "app/size_estimate.h"
#include "app/thumb_strip.h"
#include "app/user_prompts.h"
#include "imaging/frames/frame_prep.h"
#include "imaging/frames/work_view.h"

namespace vantrel::app {

// What the preview shows now.
struct TLoadImageRec {
  QString FileName;
  int SourceIndex = 0;
  int Width = 0;
  int Height = 0;
  int SizeMode = 0;
  bool RemoveAlpha = false;
};

// Where the window finds its files and how it asks the user; empty fields take the defaults.
struct TWindowEnv {
  QString AppDir;          // Languages/ and sup/ (default: the executable's folder)
  QString OptionsPath;     // Options.ini (default: beside the executable, else the config folder)
  std::function<QString()> SystemLanguageName;  // English name of the user's language
  TUserPrompts* Prompts = nullptr;              // not owned; null: the real dialogs
};

class TFrmVantrel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Playing READ Playing)

 public:
  enum class TBusy { None, Adding, Playing, Saving };

  explicit TFrmVantrel(TWindowEnv env = {});
  ~TFrmVantrel() override;

  static constexpr const char* kVersion = "1.0.4.0";
  // The size the controls are placed for, and the least the window can be made.
  static constexpr int kDesignWidth = 782;
  static constexpr int kDesignHeight = 516;
  static constexpr int kMinWidth = 600;
  static constexpr int kMinHeight = 380;

  // ---- state ----
  const QString& AppDirectory() const { return appDir_; }
  const QString& OptionsPath() const { return optionsPath_; }
  int LangIndex() const;
  const QString& CurPath() const { return curPath_; }
  double ScaleRatio() const { return scaleRatio_; }
  const TLoadImageRec& PreviewCache() const { return previewCache_; }
  TBusy Busy() const { return busy_; }
  // The animation is playing (not while its frames are still being prepared).
  bool Playing() const { return playing_; }
  // How often the preview read a frame from its source file.
  int PreviewLoadCount() const { return previewLoads_; }
  TWorkView& WorkView() { return *workView_; }

  // ---- frame list ----
  // The frames in the list, which the strip draws; after changing them, call FramesChanged().
  TFrameList& Frames() { return frames_; }
  const TFrameList& Frames() const { return frames_; }
  void FramesChanged();
  int CountChecked() const { return frames_.CountChecked(); }
  int CountCheckedSelected() const;
  int FirstCheckedIndex() const { return frames_.FirstCheckedIndex(); }
  bool IsChecked(int i) const { return frames_[i].Checked; }
  int SourceIndexOf(int i) const { return frames_[i].SourceIndex; }
  // The full path of the file frame i comes from.
  QString SourceFileOf(int i) const;

  // ---- commands ----
  void AddImageFiles(int insertIndex);
  // Adds files in the given order (the add-mode question first when the list is not empty).
  void AddFiles(const QStringList& files, const QString& folder, int insertIndex);
  void RefreshPreview(bool showPreview);
  void GetSizeAndDelay(int index);
  // Editing keys (frm_vantrel_edit.cpp).
  void DeleteSelectedFrames();
  void SelectAllFrames();
  void UndoListChange();
  int UndoDepth() const { return int(undo_.size()); }
  void PreviewFrame(int index);
  int PreviewIndex() const;
  // Timing (frm_vantrel_timing.cpp): the delay frame i is shown and written with, and its
  // caption under the thumbnail.
  int DelayOf(int index) const;
  QString DelayCaption(int index) const;
  void PM_SetDelayClick();
  void PM_SpeedClick();
  void PM_ReverseClick();
  void PM_PingPongClick();
  // Applies a language to the window (texts, fonts, messages) and makes it the current one.
  void ApplyLanguage(int index);

  // ---- controls (component names as in the language files) ----
  chrome::TImage* ImageBk;
  chrome::TMoveLabel* LabelMove;
  chrome::TLabel* Label13;
  chrome::TLabel* LabelVersion;
  chrome::TLabel* LabelLanguage;
  chrome::TURLLabel* RzURLLabel1;
  chrome::TBmpButton* BtnSysMinSize;
  chrome::TBmpButton* BtnSysClose;
  chrome::TBmpButton* BtnAddImages;
  chrome::TBmpButton* BtnDelImages;
  chrome::TPanel* PanelFrames;
  TThumbStrip* FrameStrip;
  chrome::TImage* ImageDis;
  chrome::TPanel* RzPanel2;
  chrome::TPanel* PanelBk;
  TPreviewView* PreviewView;
  TPlayView* PlayStrip;
  chrome::TCheckBox* CheckBoxShowPrev;
  chrome::TBmpButton* BtnPlay;
  chrome::TLabel* LabelOption;
  chrome::TSeparator* RzSeparator1;
  chrome::TLabel* LabelWidth;
  chrome::TSpinEdit* SpinEditWidth;
  chrome::TLabel* LabelHeight;
  chrome::TSpinEdit* SpinEditHeight;
  chrome::TImage* ImageLock;
  chrome::TCheckBox* CheckBoxLockS;
  chrome::TLabel* LabelDelayTime;
  chrome::TSpinEdit* SpinEditDelayTime;
  chrome::TLabel* LabelSec;
  chrome::TRadioGroup* RadioGroupSize;
  chrome::TCheckBox* CheckBoxRemveAC;
  chrome::TCheckBox* CheckBoxOptimise;  // frames store only what changed: smaller files
  chrome::TCheckBox* CheckBoxDither;    // Floyd-Steinberg error diffusion
  chrome::TCheckBox* CheckBoxClassic;   // the classic palettes instead of the best ones
  chrome::TBmpButton* BtnSave;
  chrome::TLabel* LabelBtnSave;
  chrome::TLabel* LabelEstimate;  // the estimated size of the file, under Save as
  chrome::TLabel* LabelStatus;    // what the last save wrote
  TButton* BtnCancelSave;
  chrome::TPanel* PanelState;
  chrome::TImage* ImageProcess;
  chrome::TLabel* LabelWait;
  chrome::TProgressBar* RzProgressBar1;
  QMenu* PopupMenu1;
  QMenu* PopupMenu2;
  QMenu* PopupMenuView;
  chrome::TMenuItem* PM_CheckAll;
  chrome::TMenuItem* PM_CheckSel;
  chrome::TMenuItem* PM_UncheckAll;
  chrome::TMenuItem* PM_UncheckSel;
  chrome::TMenuItem* PM_RemoveChecked;
  chrome::TMenuItem* PM_RemoveUnchecked;
  chrome::TMenuItem* PM_RemoveAll;
  chrome::TMenuItem* PM_GetSize;
  chrome::TMenuItem* PM_Properties;
  chrome::TMenuItem* PM_SetDelay;
  chrome::TMenuItem* PM_Speed;
  chrome::TMenuItem* PM_Reverse;
  chrome::TMenuItem* PM_PingPong;
  chrome::TMenuItem* PM_RemoveChecked2;
  chrome::TMenuItem* PM_RemoveUnchecked2;
  chrome::TMenuItem* PM_RemoveAll2;
  chrome::TMenuItem* PM_Languages[7];
  QTimer* TimerScr;

  // Opens the properties dialog for (source file, frame index); tests may replace it.
  std::function<void(const QString&, int)> ShowProperties;

  // ---- event handlers ----
  void BtnAddImagesClick() { AddImageFiles(-1); }
  void BtnDelImagesClick();
  void PopupMenu2Popup();
  void BtnPlayClick();
  void BtnSaveClick();
  void SpinEditWidthChange(QObject* sender);
  void SpinEditHeightChange(QObject* sender);
  void CheckBoxLockSClick();
  void RadioGroupSizeClick(QObject* sender);
  void CheckBoxShowPrevClick(QObject* sender);
  void PM_GetSizeClick();
  void PM_PropertiesClick();
  void TimerScrTimer();
  void LayoutPlayView();
  int ScrollDir() const { return scrollDir_; }
  bool DragStarted() const { return dragStarted_; }
  // Right press handling fills PopupMenu1 and shows it; tests may keep it from showing.
  bool ShowPopupMenus = true;

  // Output values as used for preparing frames (limited to the ranges the options allow).
  TOutputOptions CurrentOutput() const;

 signals:
  // A long operation (adding, playing, saving) started or ended.
  void BusyChanged();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildControls();
  void BuildTitleBand();
  void BuildListButtons();
  void BuildFramePanel();
  void ConnectFrameStrip();
  void BuildPreviewPanel();
  void BuildOptionsPanel();
  void BuildSizeOptions();
  void BuildPictureOptions();
  chrome::TLabel* NewOptionLabel(const char* name, const char* caption, int left, int top);
  chrome::TSpinEdit* NewOptionSpin(const char* name, int top, int min, int max, int step);
  void BuildSaveControls();
  void ConnectOptionHandlers();
  void BuildProgressPanel();
  QFont BoldFont() const;
  void BuildMenus();
  void BuildFrameMenu();
  void BuildRemoveMenu();
  void ConnectMenuCommands();
  void BuildLanguageMenu();
  void LoadSkinPictures();
  void ShowProductLink();
  // window size (frm_vantrel_layout.cpp)
  void SetUpResizing();
  void BuildShortcuts();
  // Keeps the list as it is now, for Ctrl+Z.
  void RememberList();
  std::vector<int> DelayTargets() const;
  void TimingChanged();
  void DrawDelay(QPainter& p, int index, const QRect& cell);
  void CaptureDesignGeometry();
  QRect LaidOut(QWidget* w, const QRect& designGeometry, int dw, int dh) const;
  void LayoutControls();
  void WithDesignLayout(const std::function<void()>& change);
  void PlaceOnScreen();
  void SaveWindowPlace(class TIniFile& ini) const;
  void ToggleMaximized();
  void CentreSaveCaption();
  // The estimated file size, worked out in the background from the first ticked frames.
  void BackToLoadedPreview();
  // False, the preview cleared, when the frame cannot be read.
  bool LoadPreviewFrame(const QString& file, int sourceIndex, const TOutputOptions& o);
  void EstimateOutputSize();
  void ShowEstimate(std::optional<int64_t> bytes);
  // The ticked frames as Save as writes them; `numbers` (optional) receives each one's
  // thumbnail number, from 1.
  std::vector<TExportFrame> CheckedExportFrames(std::vector<int>* numbers = nullptr) const;
  static QString FormatBytes(qint64 bytes);
  void PlaceEstimate();
  void LoadOptions();
  void SaveOptions();
  void SetOutputControlsEnabled(bool enabled);
  void UpdateCommandStates();
  void LockControls();
  void UnlockControls();
  void SetPlaybackLockedControlsEnabled(bool enabled);
  // Shows the play button's other face and caption: stop while playing, else play.
  void SwapPlayButton(bool playing);
  // Prepares the ticked frames for playing in the background, then starts playing.
  void BuildPlayFrames(int sizeMode, int width, int height, bool removeAlpha);
  void StartPlaying();
  void StopPlaying();
  void FinishSave(const TExportResult& result, const QString& output, const std::vector<int>& numbers);
  // Adding runs as a chain of steps on the GUI thread, each file expanded in the background:
  // AddFileAt for each file, then LoadAddedPictures, then EndAdding.
  void AddFileAt(int fileNo);
  void InsertExpanded(const QString& file, TExpandResult result);
  void LoadAddedPictures();
  void EndAdding();
  void FollowFirstFrameShape();
  bool FirstVideoRate(const QStringList& files, TVideoRateChoice& rate) const;
  void StripPictureLoaded(quint64 id, std::shared_ptr<TIEBitmap> picture, bool damaged, TLoadReport report);
  // Frames whose pictures could not be loaded leave the list, and their files are named.
  void StripPicturesFailed(const std::vector<std::pair<quint64, TLoadReport>>& failures);
  void StripFilesUnreadable(const QStringList& files);
  void StripFileDamaged(const QString& file);
  // Names the files collected in unreadable_, damaged_ and noVideoSupport_ in one message, and
  // forgets them.
  void ReportUnusableFiles();
  void ShowProgress(int total);
  void SetProgress(int done);
  void HideProgress();
  void SetBusy(TBusy b);
  bool CanStartLongOperation() const { return busy_ == TBusy::None; }
  // Runs work on a worker thread and returns; `done` follows on this thread once it has ended.
  // Long operations exclude each other, so at most one runs.
  void RunAsync(std::function<void()> work, std::function<void()> done);
  // Posts fn to the GUI thread, dropped when a later operation has started meanwhile.
  void PostToGui(std::function<void()> fn);
  static QString Msg(const char* key);

  // strip handlers
  void FrameStripBeforeImageDrawEx(QPainter& p, int index, int left, int top, QRect& r);
  void FrameStripAfterImageDraw(QPainter& p, int index, int left, int top);
  bool FrameStripMouseDown(QMouseEvent* e);
  void FrameStripMouseMove(QMouseEvent* e);
  bool FrameStripDragOver(QPoint pos);
  void FrameStripDragDrop(QPoint pos);
  void FrameStripEndDrag();
  void FrameStripFilesDropped(const QStringList& files);
  void SetCheckedWhere(bool selectedOnly, bool value);
  void RemoveWhere(int which);  // 1 ticked, 0 unticked, -1 all
  void FrameListChanged();

  QString appDir_;
  QString optionsPath_;
  std::function<QString()> systemLanguageName_;
  TUserPrompts* prompts_;
  std::unique_ptr<TUserPrompts> ownPrompts_;

  bool dragStarted_ = false;
  int scrollDir_ = 1;
  double scaleRatio_ = 1.0;
  TLoadImageRec previewCache_;
  QImage checkedMark_;
  QImage uncheckedMark_;
  std::unique_ptr<TWorkView> workView_;
  QPixmap playAltUp_, playAltHot_;
  QString curPath_;
  QPixmap background_;
  QHash<QWidget*, QRect> designGeometry_;  // every control's place in the design size
  class QSizeGrip* sizeGrip_ = nullptr;

  TBusy busy_ = TBusy::None;
  std::atomic<int> operation_{0};  // counts long operations, so that late progress events are dropped; workers read it
  std::atomic<bool> cancel_{false};
  bool closeRequested_ = false;
  bool playing_ = false;
  QFuture<void> asyncWork_;  // the work RunAsync started, waited for before the window goes
  bool refreshPending_ = false;
  int previewLoads_ = 0;
  TFrameList frames_;
  std::vector<std::vector<TFrameRef>> undo_;  // the list before each change, oldest first
  quint64 previewId_ = 0;
  QStringList adding_;        // the files being added, in order
  bool addingIntoEmpty_ = false;  // the list was empty (or replaced) when adding began
  int videoFps_ = 0;  // frames per second taken from the videos being added (0: every frame)
  QTimer* estimateTimer_ = nullptr;
  std::unique_ptr<TSizeEstimate> sizeEstimate_;
  quint64 estimateId_ = 0;  // the estimate whose result is still wanted
  QStringList unreadable_;  // files that gave no frame
  QStringList damaged_;     // files that broke off part way but gave pictures
  QStringList noVideoSupport_;  // videos that gave no frame because the video libraries are missing
};

}  // namespace vantrel::app
