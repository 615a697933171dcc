/*
 * Builds the main window, loads and saves its settings, and keeps the state that decides which
 * commands work. The constructor makes controls and menus first, then loads pictures, settings and
 * language, since the later steps write to what the earlier ones made. Long work shares busy_,
 * cancel_ and operation_: SetBusy updates them, PostToGui uses operation_ to drop calls left over
 * from an earlier operation, and closeEvent asks running work to stop instead of closing under it.
 * The destructor waits for background work before it detaches the frame list and writes the
 * settings.
 */
#include "app/frm_vantrel.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFutureWatcher>
#include <QPainter>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include "app/app_env.h"
#include "app/chrome/window_chrome.h"
#include "app/form_shadow.h"
#include "app/frm_pro.h"
#include "app/ini.h"
#include "app/localisation.h"
#include "app/skin.h"
#include "app/thumb_loader.h"

namespace vantrel::app {

namespace {

// The tick box drawn when the skin's mark pictures are missing, so that the list stays usable.
QImage DrawnMark(bool checked) {
  QImage img(16, 16, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it has to be filled before anything is painted on it.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x4A, 0x79, 0xA1));
  p.setBrush(Qt::white);
  // The half pixels put the thin outline on pixel centres, columns and rows 1 and 13, where
  // antialiasing does not blur it.
  p.drawRect(QRectF(1.5, 1.5, 12, 12));
  if (checked) {
    p.setPen(QPen(QColor(0x02, 0x7F, 0xBA), 2.2));
    p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(7, 11), QPointF(12, 4.5)}));
  }
  return img;
}

}  // namespace

// The fields of env used here may all be left empty; the folder, the options path, the language
// lookup and the prompts then get the program's own defaults.
TFrmVantrel::TFrmVantrel(TWindowEnv env)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      appDir_(env.AppDir.isEmpty() ? AppDir() : env.AppDir),
      systemLanguageName_(env.SystemLanguageName ? env.SystemLanguageName : &SystemLanguageName),
      prompts_(env.Prompts) {
  // Comes before DefaultOptionsPath, so that it gets the folder with its closing slash.
  if (!appDir_.endsWith(QLatin1Char('/'))) appDir_ += QLatin1Char('/');
  optionsPath_ = env.OptionsPath.isEmpty() ? DefaultOptionsPath(appDir_) : env.OptionsPath;
  // Prompts given by the caller are only borrowed and must outlive the window; ownPrompts_ owns
  // the ones made here.
  if (!prompts_) {
    ownPrompts_ = std::make_unique<TDialogPrompts>(appDir_);
    prompts_ = ownPrompts_.get();
  }
  setObjectName(QStringLiteral("FrmVantrel"));
  setWindowTitle(QStringLiteral("Vantrel"));
  resize(kDesignWidth, kDesignHeight);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  // Painted entirely by us, in one pass (double-buffered by the backing store).
  setAttribute(Qt::WA_OpaquePaintEvent);

  BuildControls();
  BuildMenus();
  BuildShortcuts();

  LabelVersion->SetCaption(QString::fromLatin1(kVersion));
  ShowProductLink();

  // Uses the size set by resize above, so it has to come after it.
  background_ = chrome::DrawMainBackground(appDir_, width(), height());
  ImageBk->SetPicture(background_);
  chrome::ApplyWindowRegion(this);
  LoadSkinPictures();
  TFormShadow::AttachTo(this);
  ShowProperties = [this](const QString& file, int sourceIndex) {
    TFrmPro::ShowProperties(file, sourceIndex, appDir_, this);
  };

  PreviewView->ClearPicture();
  workView_ = std::make_unique<TWorkView>(1);
  workView_->SetBackground(kWhitePlatformColor);

  LoadOptions();
  int lang = lang::LangIndex();
  // 0 means that the settings name no usable language. The system's language is tried next, and if
  // that is not among the known ones either, language 1 is used.
  if (lang == 0) {
    lang = LanguageIndexFromName(systemLanguageName_());
    if (lang == 0) lang = 1;
  }
  ApplyLanguage(lang);
  UpdateCommandStates();
  SetUpResizing();
  PlaceOnScreen();
}

TFrmVantrel::~TFrmVantrel() {
  sizeEstimate_.reset();  // its thread posts to this window
  // Asks running work to stop; the two waits that follow make sure that no worker still uses
  // members of the window while they are destroyed.
  cancel_ = true;
  asyncWork_.waitForFinished();
  FrameStrip->Loader()->WaitForDone();
  FrameStrip->SetModel(nullptr);  // the list goes before the strip does
  // The controls are children of the window and still exist in the destructor's body, so their
  // values can be read here.
  SaveOptions();
}

// ---- controls ----

// Created back to front: a later control lies over an earlier one.
void TFrmVantrel::BuildControls() {
  BuildTitleBand();
  BuildListButtons();
  BuildFramePanel();
  BuildPreviewPanel();
  BuildOptionsPanel();
  BuildSaveControls();
  // Connected once the controls have their start values, so that setting those runs no handler. It
  // also needs FrameStrip from BuildFramePanel.
  ConnectOptionHandlers();
  BuildProgressPanel();
  // Every output control starts disabled until a frame is ticked.
  SetOutputControlsEnabled(false);
}

QFont TFrmVantrel::BoldFont() const {
  // Copies the window's own font, which the constructor therefore sets before BuildControls.
  QFont bold = font();
  bold.setBold(true);
  return bold;
}

// The background, the band that moves the window, the product labels, the language link and
// the minimize and close buttons.
void TFrmVantrel::BuildTitleBand() {
  ImageBk = new chrome::TImage(this);
  // The first child made, so all the other controls lie over it.
  Place(ImageBk, "ImageBk", 0, 0, 782, 516);

  LabelMove = new chrome::TMoveLabel(this);
  LabelMove->SetAutoSize(false);
  Place(LabelMove, "LabelMove", 0, 0, 782, 112);
  LabelMove->SetWindow(this);

  // Lies over the left part of LabelMove, so clicks there open the web page instead of reaching
  // the band that moves the window.
  Label13 = new chrome::TLabel(this);
  Label13->SetAutoSize(false);
  Place(Label13, "Label13", 0, 0, 209, 113);
  LabelVersion = new chrome::TLabel(this);
  LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
  LabelVersion->move(32, 90);
  LabelVersion->SetTextColor(Qt::white);
  for (chrome::TLabel* l : {Label13, LabelVersion})
    connect(l, &chrome::TLabel::clicked, this, [] {
      // Without a configured address a click does nothing.
      if (!chrome::ProductWebAddress().isEmpty()) chrome::OpenWebPage(chrome::ProductWebAddress());
    });

  LabelLanguage = new chrome::TLabel(this);
  LabelLanguage->setObjectName(QStringLiteral("LabelLanguage"));
  LabelLanguage->move(690, 30);
  LabelLanguage->SetTextColor(Qt::white);
  LabelLanguage->setFont(BoldFont());
  LabelLanguage->SetCaption(QStringLiteral(">> Language"));
  LabelLanguage->setCursor(Qt::PointingHandCursor);
  // PopupMenuView does not exist yet, as BuildMenus runs after BuildControls. The lambda reads the
  // member at the click, not now.
  connect(LabelLanguage, &chrome::TLabel::clicked, this,
          [this] { lang::PopupLanguageMenu(PopupMenuView, LabelLanguage); });

  RzURLLabel1 = new chrome::TURLLabel(this);
  RzURLLabel1->setObjectName(QStringLiteral("RzURLLabel1"));
  RzURLLabel1->move(13, 496);
  RzURLLabel1->SetTextColor(Qt::white);
  QFont small = font();
  small.setPixelSize(9);
  RzURLLabel1->setFont(small);

  BtnSysMinSize = new chrome::TBmpButton(this);
  Place(BtnSysMinSize, "BtnSysMinSize", 694, 1, 33, 20);
  BtnSysMinSize->SetHint(QStringLiteral("Minimize"));
  chrome::ConnectMinimize(BtnSysMinSize, this);
  BtnSysClose = new chrome::TBmpButton(this);
  Place(BtnSysClose, "BtnSysClose", 727, 1, 47, 20);
  BtnSysClose->SetHint(QStringLiteral("Close"));
  chrome::ConnectClose(BtnSysClose, this);
}

void TFrmVantrel::BuildListButtons() {
  BtnAddImages = new chrome::TBmpButton(this);
  Place(BtnAddImages, "BtnAddImages", 452, 48, 120, 58);
  BtnAddImages->SetCaption(QStringLiteral("Add image files"));
  connect(BtnAddImages, &QAbstractButton::clicked, this, [this] { BtnAddImagesClick(); });
  BtnDelImages = new chrome::TBmpButton(this);
  Place(BtnDelImages, "BtnDelImages", 580, 48, 120, 58);
  BtnDelImages->SetCaption(QStringLiteral("Remove images"));
  connect(BtnDelImages, &QAbstractButton::clicked, this, [this] { BtnDelImagesClick(); });
}

// The frame strip in its flat panel, the veil laid over it while playing, and the timer that
// scrolls it while a drag rests at one of its ends.
void TFrmVantrel::BuildFramePanel() {
  PanelFrames = new chrome::TPanel(this);
  Place(PanelFrames, "PanelFrames", 10, 119, 762, 153);
  PanelFrames->SetColor(Qt::white);
  // In the form 0xBBGGRR, 0xBA7F02 is red 0x02, green 0x7F and blue 0xBA, the same blue as the
  // tick in DrawnMark.
  PanelFrames->SetBorderColor(ColorFromBGR(0xBA7F02));
  FrameStrip = new TThumbStrip(PanelFrames);
  // Two pixels smaller than the panel each way, which leaves its one pixel border visible on all
  // sides.
  Place(FrameStrip, "FrameStrip", 1, 1, 760, 151);
  FrameStrip->SetThumbSize(120, 120);
  FrameStrip->SetGaps(5, 6);
  FrameStrip->SetSelection(3, ColorFromBGR(0xBA7F02));
  FrameStrip->SetMultiSelect(true);
  FrameStrip->SetShowText(false);
  FrameStrip->SetAcceptFileDrops(true);
  ConnectFrameStrip();

  ImageDis = new chrome::TImage(this);
  // A child of the window, not of the panel, so its place is the panel's corner (10, 119) plus the
  // strip's offset of 1. It covers the strip exactly, and a change to one must be made to both.
  Place(ImageDis, "ImageDis", 11, 120, 760, 151);
  QPixmap tile(10, 10);
  // Alpha 128 of 255 lets about half of the thumbnails show through. One even colour can be
  // stretched from a small tile without loss.
  tile.fill(QColor(217, 217, 217, 128));
  ImageDis->SetPicture(tile);
  ImageDis->SetStretch(true);
  ImageDis->hide();

  TimerScr = new QTimer(this);
  TimerScr->setObjectName(QStringLiteral("TimerScr"));
  // Only prepared here and not started; once it runs it ticks five times a second.
  TimerScr->setInterval(200);
  connect(TimerScr, &QTimer::timeout, this, &TFrmVantrel::TimerScrTimer);
}

void TFrmVantrel::ConnectFrameStrip() {
  // The strip gets the address of frames_, a member of this window, which is why the destructor
  // sets the model to null before the members go.
  FrameStrip->SetModel(&frames_);
  FrameStrip->OnBeforeImageDraw = [this](QPainter& p, int i, int l, int t, QRect& r) {
    FrameStripBeforeImageDrawEx(p, i, l, t, r);
  };
  FrameStrip->OnAfterImageDraw = [this](QPainter& p, int i, int l, int t) { FrameStripAfterImageDraw(p, i, l, t); };
  // Plain callbacks instead of signals: this one and OnDragOver hand a result back to the strip.
  FrameStrip->OnMouseDown = [this](QMouseEvent* e) { return FrameStripMouseDown(e); };
  FrameStrip->OnMouseMove = [this](QMouseEvent* e) { FrameStripMouseMove(e); };
  FrameStrip->OnDragOver = [this](QPoint p) { return FrameStripDragOver(p); };
  FrameStrip->OnDragDrop = [this](QPoint p) { FrameStripDragDrop(p); };
  FrameStrip->OnEndDrag = [this] { FrameStripEndDrag(); };
  FrameStrip->OnFilesDropped = [this](const QStringList& files) { FrameStripFilesDropped(files); };
  connect(FrameStrip, &TThumbStrip::PictureLoaded, this, &TFrmVantrel::StripPictureLoaded);
  connect(FrameStrip, &TThumbStrip::PicturesFailed, this, &TFrmVantrel::StripPicturesFailed);
}

// The preview, the playback over it, "Show preview" and the play button.
void TFrmVantrel::BuildPreviewPanel() {
  RzPanel2 = new chrome::TPanel(this);
  Place(RzPanel2, "RzPanel2", 10, 278, 517, 204);
  RzPanel2->SetColor(ColorFromBGR(0xEDE4DB));
  RzPanel2->SetBorderColor(ColorFromBGR(0xBA7F02));
  PanelBk = new chrome::TPanel(RzPanel2);
  // Aligned to the right inside the border: 517 - 1 - 411 puts it at 105, so it ends at 516 and
  // one pixel is left for the border.
  Place(PanelBk, "PanelBk", 517 - 1 - 411, 1, 411, 202);
  PanelBk->SetColor(Qt::white);
  PreviewView = new TPreviewView(PanelBk);
  Place(PreviewView, "PreviewView", 0, 0, 411, 202);
  PlayStrip = new TPlayView(PanelBk);
  // Takes the same rectangle as PreviewView and is made later, so showing it covers the preview
  // and hiding it uncovers the preview again.
  Place(PlayStrip, "PlayStrip", 0, 0, 411, 202);
  PlayStrip->hide();
  CheckBoxShowPrev = new chrome::TCheckBox(RzPanel2);
  Place(CheckBoxShowPrev, "CheckBoxShowPrev", 6, 10, 96, 17);
  CheckBoxShowPrev->SetCaption(QStringLiteral("Show preview"));
  // Set before the connection below, so the handler does not run while the window is being built.
  CheckBoxShowPrev->setChecked(true);
  connect(CheckBoxShowPrev, &QCheckBox::toggled, this, [this] { CheckBoxShowPrevClick(CheckBoxShowPrev); });
  BtnPlay = new chrome::TBmpButton(RzPanel2);
  Place(BtnPlay, "BtnPlay", 7, 119, 90, 82);
  BtnPlay->SetCaption(QStringLiteral("Play animation"));
  BtnPlay->setFont(BoldFont());
  BtnPlay->setEnabled(false);
  connect(BtnPlay, &QAbstractButton::clicked, this, [this] { BtnPlayClick(); });
}

chrome::TLabel* TFrmVantrel::NewOptionLabel(const char* name, const char* caption, int left, int top) {
  auto* l = new chrome::TLabel(this);
  l->setObjectName(QString::fromLatin1(name));
  l->move(left, top);
  l->SetCaption(QString::fromLatin1(caption));
  return l;
}

chrome::TSpinEdit* TFrmVantrel::NewOptionSpin(const char* name, int top, int min, int max, int step) {
  auto* s = new chrome::TSpinEdit(this);
  // The number fields share one column and size, so only the top is passed in. The range is set
  // here, before the callers give the field its value.
  Place(s, name, 614, top, 67, 21);
  s->SetRange(min, max);
  s->SetIncrement(step);
  s->SetColors(ColorFromBGR(0xDCA065), ColorFromBGR(0xF3D28D));
  return s;
}

// The output's size, delay, fitting and palette choices.
void TFrmVantrel::BuildOptionsPanel() {
  LabelOption = new chrome::TLabel(this);
  LabelOption->setObjectName(QStringLiteral("LabelOption"));
  LabelOption->setFont(BoldFont());
  LabelOption->move(536, 282);
  LabelOption->SetCaption(QStringLiteral("Options"));
  RzSeparator1 = new chrome::TSeparator(this);
  Place(RzSeparator1, "RzSeparator1", 535, 297, 237, 1);
  BuildSizeOptions();
  LabelDelayTime = NewOptionLabel("LabelDelayTime", "Delay time", 546, 354);
  SpinEditDelayTime = NewOptionSpin("SpinEditDelayTime", 350, kMinDelayMs, kMaxDelayMs, 10);
  // A start value only: LoadOptions later puts in the saved delay, or 200 if none is saved.
  SpinEditDelayTime->SetValue(150);
  LabelSec = NewOptionLabel("LabelSec", "msec", 686, 354);
  BuildPictureOptions();
}

void TFrmVantrel::BuildSizeOptions() {
  LabelWidth = NewOptionLabel("LabelWidth", "Width", 546, 307);
  SpinEditWidth = NewOptionSpin("SpinEditWidth", 303, kMinOutputSide, kMaxOutputSide, 1);
  LabelHeight = NewOptionLabel("LabelHeight", "Height", 546, 330);
  SpinEditHeight = NewOptionSpin("SpinEditHeight", 326, kMinOutputSide, kMaxOutputSide, 1);
  // Also start values, replaced in LoadOptions by the saved size or by 200 by 100.
  SpinEditWidth->SetValue(100);
  SpinEditHeight->SetValue(100);
  SpinEditWidth->SetHoldRange(true);
  SpinEditHeight->SetHoldRange(true);
  ImageLock = new chrome::TImage(this);
  Place(ImageLock, "ImageLock", 684, 308, 12, 36);
  CheckBoxLockS = new chrome::TCheckBox(this);
  Place(CheckBoxLockS, "CheckBoxLockS", 698, 317, 78, 17);
  CheckBoxLockS->SetCaption(QStringLiteral("Lock scale"));
}

// Fitting, alpha, optimising, and the palette choices beside the save button.
void TFrmVantrel::BuildPictureOptions() {
  RadioGroupSize = new chrome::TRadioGroup(this);
  Place(RadioGroupSize, "RadioGroupSize", 536, 376, 236, 28);
  RadioGroupSize->SetColumns(4);
  // The position of a choice is what SaveOptions stores as Type, so a new order would change the
  // meaning of saved settings. LoadOptions accepts 0 to 2 and has to follow if a choice is added.
  RadioGroupSize->SetItems({QStringLiteral("Stretch"), QStringLiteral("Fit"), QStringLiteral("Cut")});
  RadioGroupSize->SetFrameColors(ColorFromBGR(0xD08130), ColorFromBGR(0xDCA065));
  RadioGroupSize->SetItemIndex(0);
  auto check = [this](const char* name, const char* caption, int top, int width) {
    auto* c = new chrome::TCheckBox(this);
    Place(c, name, 546, top, width, 17);
    c->SetCaption(QString::fromLatin1(caption));
    return c;
  };
  CheckBoxRemveAC = check("CheckBoxRemveAC", "Remove alpha channel", 408, 200);
  CheckBoxOptimise = check("CheckBoxOptimise", "Make the file smaller", 427, 200);
  CheckBoxOptimise->setChecked(true);
  // These two boxes stand beside the save button: 546 + 74 ends at 620, just before the button at
  // 622. The wider ones above have the row to themselves.
  CheckBoxDither = check("CheckBoxDither", "Dither", 446, 74);
  CheckBoxClassic = check("CheckBoxClassic", "Classic", 465, 74);
}

// Save as, its caption, the size estimate under it and the status line of the last save.
void TFrmVantrel::BuildSaveControls() {
  BtnSave = new chrome::TBmpButton(this);
  Place(BtnSave, "BtnSave", 622, 446, 120, 36);
  connect(BtnSave, &QAbstractButton::clicked, this, [this] { BtnSaveClick(); });
  LabelBtnSave = new chrome::TLabel(this);
  LabelBtnSave->setObjectName(QStringLiteral("LabelBtnSave"));
  LabelBtnSave->setFont(BoldFont());
  // Lies over the button: its clicks belong to the button.
  LabelBtnSave->setAttribute(Qt::WA_TransparentForMouseEvents);
  LabelBtnSave->SetCaption(QStringLiteral("Save as"));
  LabelEstimate = new chrome::TLabel(this);
  LabelEstimate->setObjectName(QStringLiteral("LabelEstimate"));
  LabelEstimate->SetTextColor(Qt::white);
  LabelStatus = new chrome::TLabel(this);
  LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
  LabelStatus->move(260, 496);
  LabelStatus->SetTextColor(Qt::white);
  estimateTimer_ = new QTimer(this);
  // Each start() begins the 250 ms anew, so a quick run of changes leads to one estimate after the
  // last of them.
  estimateTimer_->setSingleShot(true);
  estimateTimer_->setInterval(250);
  connect(estimateTimer_, &QTimer::timeout, this, &TFrmVantrel::EstimateOutputSize);
  sizeEstimate_ = std::make_unique<TSizeEstimate>();
}

void TFrmVantrel::ConnectOptionHandlers() {
  connect(SpinEditWidth, &chrome::TSpinEdit::changed, this, [this] { SpinEditWidthChange(SpinEditWidth); });
  connect(SpinEditHeight, &chrome::TSpinEdit::changed, this, [this] { SpinEditHeightChange(SpinEditHeight); });
  // clicked is not emitted when code calls setChecked, so this handler answers only to clicks; the
  // toggled signal used for CheckBoxRemveAC below also comes when LoadOptions sets the box.
  connect(CheckBoxLockS, &QCheckBox::clicked, this, [this] { CheckBoxLockSClick(); });
  connect(RadioGroupSize, &chrome::TRadioGroup::clicked, this, [this] { RadioGroupSizeClick(RadioGroupSize); });
  // Shares the handler of the width field; the argument tells it which control has changed.
  connect(CheckBoxRemveAC, &QCheckBox::toggled, this, [this] { SpinEditWidthChange(CheckBoxRemveAC); });
  // The delays under the thumbnails of frames without one of their own follow the setting.
  connect(SpinEditDelayTime, &chrome::TSpinEdit::changed, FrameStrip->viewport(), qOverload<>(&QWidget::update));
}

// The progress panel with its cancel button, over everything, shown only while working.
void TFrmVantrel::BuildProgressPanel() {
  PanelState = new chrome::TPanel(this);
  Place(PanelState, "PanelState", 256, 239, 271, 52);
  // Places of the controls inside are counted from the panel's corner, so they move with it.
  PanelState->SetColor(ColorFromBGR(0xF8F5F7));
  ImageProcess = new chrome::TImage(PanelState);
  Place(ImageProcess, "ImageProcess", 0, 0, 271, 52);
  LabelWait = new chrome::TLabel(PanelState);
  LabelWait->setObjectName(QStringLiteral("LabelWait"));
  LabelWait->move(30, 8);
  LabelWait->SetTextColor(Qt::white);
  LabelWait->SetCaption(QStringLiteral("Processing......"));
  RzProgressBar1 = new chrome::TProgressBar(PanelState);
  Place(RzProgressBar1, "RzProgressBar1", 30, 28, 219, 11);
  RzProgressBar1->SetColors(ColorFromBGR(0xF8F5F7), ColorFromBGR(0xD2A83C));
  BtnCancelSave = new TButton(PanelState);
  Place(BtnCancelSave, "BtnCancelSave", 196, 3, 66, 21);
  BtnCancelSave->SetCaption(QStringLiteral("Cancel"));
  BtnCancelSave->hide();
  connect(BtnCancelSave, &QPushButton::clicked, this, [this] {
    // Tested because a click that arrives after the save has ended would leave cancel_ set for the
    // next operation: SetBusy clears it only on going back to None. The saving itself has to look
    // at cancel_ to stop.
    if (busy_ == TBusy::Saving) cancel_ = true;
  });
  PanelState->hide();
}

void TFrmVantrel::BuildMenus() {
  BuildFrameMenu();
  BuildRemoveMenu();
  // Needs the items of both menus above, since it connects them in pairs.
  ConnectMenuCommands();
  BuildLanguageMenu();
}

// The thumbnails' context menu: ticking, removing, size and delay, timing and properties.
void TFrmVantrel::BuildFrameMenu() {
  using chrome::TMenuItem;
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PM_CheckAll = new TMenuItem("PM_CheckAll", QStringLiteral("Check all images"), PopupMenu1);
  PM_CheckSel = new TMenuItem("PM_CheckSel", QStringLiteral("Check selected images"), PopupMenu1);
  PM_UncheckAll = new TMenuItem("PM_UncheckAll", QStringLiteral("Uncheck all images"), PopupMenu1);
  PM_UncheckSel = new TMenuItem("PM_UncheckSel", QStringLiteral("Uncheck selected images"), PopupMenu1);
  PM_RemoveChecked = new TMenuItem("PM_RemoveChecked", QStringLiteral("Remove checked images"), PopupMenu1);
  PM_RemoveUnchecked = new TMenuItem("PM_RemoveUnchecked", QStringLiteral("Remove unchecked images"), PopupMenu1);
  PM_RemoveAll = new TMenuItem("PM_RemoveAll", QStringLiteral("Remove all images"), PopupMenu1);
  PM_GetSize = new TMenuItem("PM_GetSize", QStringLiteral("Get Size and Delay time"), PopupMenu1);
  PM_Properties = new TMenuItem("PM_Properties", QStringLiteral("Properties"), PopupMenu1);
  // An item made with the menu as its parent does not appear in it yet; the order of these calls
  // is the order on screen.
  PopupMenu1->addActions({PM_CheckAll, PM_CheckSel, PM_UncheckAll, PM_UncheckSel});
  PopupMenu1->addSeparator();
  PopupMenu1->addActions({PM_RemoveChecked, PM_RemoveUnchecked, PM_RemoveAll});
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(PM_GetSize);
  PopupMenu1->addSeparator();
  PM_SetDelay = new TMenuItem("PM_SetDelay", QStringLiteral("Set delay…"), PopupMenu1);
  PM_Speed = new TMenuItem("PM_Speed", QStringLiteral("Speed…"), PopupMenu1);
  PM_Reverse = new TMenuItem("PM_Reverse", QStringLiteral("Reverse"), PopupMenu1);
  PM_PingPong = new TMenuItem("PM_PingPong", QStringLiteral("Ping-pong"), PopupMenu1);
  PopupMenu1->addActions({PM_SetDelay, PM_Speed, PM_Reverse, PM_PingPong});
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(PM_Properties);
}

// The menu under "Remove images".
void TFrmVantrel::BuildRemoveMenu() {
  using chrome::TMenuItem;
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  // Items of their own, apart from those in PopupMenu1, as each needs its own component name.
  // ConnectMenuCommands gives both of a pair the same action.
  PM_RemoveChecked2 = new TMenuItem("PM_RemoveChecked2", QStringLiteral("Remove checked images"), PopupMenu2);
  PM_RemoveUnchecked2 = new TMenuItem("PM_RemoveUnchecked2", QStringLiteral("Remove unchecked images"), PopupMenu2);
  PM_RemoveAll2 = new TMenuItem("PM_RemoveAll2", QStringLiteral("Remove all images"), PopupMenu2);
  PopupMenu2->addActions({PM_RemoveChecked2, PM_RemoveUnchecked2, PM_RemoveAll2});
  // aboutToShow comes just before the menu opens, so the handler can still bring its items up to
  // date.
  connect(PopupMenu2, &QMenu::aboutToShow, this, &TFrmVantrel::PopupMenu2Popup);
}

void TFrmVantrel::ConnectMenuCommands() {
  using chrome::TMenuItem;
  // The first argument limits the change to the selected thumbnails, the second is the new tick.
  connect(PM_CheckAll, &QAction::triggered, this, [this] { SetCheckedWhere(false, true); });
  connect(PM_CheckSel, &QAction::triggered, this, [this] { SetCheckedWhere(true, true); });
  connect(PM_UncheckAll, &QAction::triggered, this, [this] { SetCheckedWhere(false, false); });
  connect(PM_UncheckSel, &QAction::triggered, this, [this] { SetCheckedWhere(true, false); });
  // The argument of RemoveWhere is the Checked value of the frames to remove, 1 or 0, and -1 takes
  // them all.
  for (TMenuItem* m : {PM_RemoveChecked, PM_RemoveChecked2})
    connect(m, &QAction::triggered, this, [this] { RemoveWhere(1); });
  for (TMenuItem* m : {PM_RemoveUnchecked, PM_RemoveUnchecked2})
    connect(m, &QAction::triggered, this, [this] { RemoveWhere(0); });
  for (TMenuItem* m : {PM_RemoveAll, PM_RemoveAll2})
    connect(m, &QAction::triggered, this, [this] { RemoveWhere(-1); });
  connect(PM_GetSize, &QAction::triggered, this, &TFrmVantrel::PM_GetSizeClick);
  connect(PM_Properties, &QAction::triggered, this, &TFrmVantrel::PM_PropertiesClick);
  connect(PM_SetDelay, &QAction::triggered, this, &TFrmVantrel::PM_SetDelayClick);
  connect(PM_Speed, &QAction::triggered, this, &TFrmVantrel::PM_SpeedClick);
  connect(PM_Reverse, &QAction::triggered, this, &TFrmVantrel::PM_ReverseClick);
  connect(PM_PingPong, &QAction::triggered, this, &TFrmVantrel::PM_PingPongClick);
}

// The languages, one checkable item each.
void TFrmVantrel::BuildLanguageMenu() {
  using chrome::TMenuItem;
  PopupMenuView = new QMenu(this);
  PopupMenuView->setObjectName(QStringLiteral("PopupMenuView"));
  // A QActionGroup is exclusive unless told otherwise, so ticking one language unticks the one
  // before.
  auto* group = new QActionGroup(PopupMenuView);
  for (int i = 0; i < 7; ++i) {
    const lang::TLanguage& l = lang::kLanguages[size_t(i)];
    auto* m = new TMenuItem(l.MenuItem, QString::fromUtf8(l.Caption), PopupMenuView);
    // The tag, not the position i, is the index that ApplyLanguage and LangIndex work with.
    m->SetTag(l.Index);
    m->setCheckable(true);
    m->setActionGroup(group);
    PopupMenuView->addAction(m);
    connect(m, &QAction::triggered, this, [this, m] {
      // Choosing the language already in use does nothing.
      if (m->Tag() != lang::LangIndex()) ApplyLanguage(m->Tag());
    });
    PM_Languages[i] = m;
  }
  PM_Languages[0]->setChecked(true);
}

// Without a web page configured at build time there is no link to show or follow.
void TFrmVantrel::ShowProductLink() {
  const QString address = chrome::ProductWebAddress();
  RzURLLabel1->setVisible(!address.isEmpty());
  if (address.isEmpty()) return;
  RzURLLabel1->SetCaption(chrome::ProductLinkCaption());
  RzURLLabel1->SetAddress(address);
  Label13->SetHint(address);
  for (QWidget* w : {static_cast<QWidget*>(Label13), static_cast<QWidget*>(LabelVersion)})
    w->setCursor(Qt::PointingHandCursor);
}

void TFrmVantrel::LoadSkinPictures() {
  chrome::ApplyButtonSkin(BtnAddImages, appDir_, chrome::kAddImagesSkin);
  chrome::ApplyButtonSkin(BtnDelImages, appDir_, chrome::kDelImagesSkin);
  chrome::ApplyButtonSkin(BtnPlay, appDir_, chrome::kPlaySkin);
  // Only loaded and kept here; BtnPlay itself wears the faces of kPlaySkin for now.
  playAltUp_ = chrome::LoadSkinFace(appDir_, chrome::kStopSkin.Up);
  playAltHot_ = chrome::LoadSkinFace(appDir_, chrome::kStopSkin.Hot);
  chrome::ApplyButtonSkin(BtnSave, appDir_, chrome::kSaveSkin);
  chrome::ApplyButtonSkin(BtnSysMinSize, appDir_, chrome::kMinimizeSkin);
  chrome::ApplyButtonSkin(BtnSysClose, appDir_, chrome::kMainCloseSkin);
  // The buttons keep their places whatever size their faces have.
  BtnAddImages->move(452, 48);
  BtnDelImages->move(580, 48);
  // These calls repeat the corners given in the Build methods, so a button has to be moved in both
  // places. This one is counted from the corner of RzPanel2, its parent.
  BtnPlay->move(7, 119);
  BtnSave->move(622, 446);
  BtnSysMinSize->move(694, 1);
  BtnSysClose->move(727, 1);
  const QPixmap lock = chrome::LoadSkinFace(appDir_, "Lock.dat");
  // If the picture is missing, ImageLock keeps the size it was placed with and stays empty.
  if (!lock.isNull()) {
    ImageLock->SetAutoSize(true);
    ImageLock->SetPicture(lock);
  }
  const QImage process = chrome::LoadSkinImage(appDir_, "Process.dat");
  if (!process.isNull()) ImageProcess->SetPicture(QPixmap::fromImage(process));

  checkedMark_ = chrome::LoadSkinImage(appDir_, "SupChecked_1.dat");
  uncheckedMark_ = chrome::LoadSkinImage(appDir_, "SupChecked_2.dat");
  if (checkedMark_.isNull()) checkedMark_ = DrawnMark(true);
  if (uncheckedMark_.isNull()) uncheckedMark_ = DrawnMark(false);
}

void TFrmVantrel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // WA_OpaquePaintEvent means that nothing clears the window first, so background_ has to cover it
  // fully.
  p.drawPixmap(0, 0, background_);
}

// ---- settings ----

int TFrmVantrel::LangIndex() const { return lang::LangIndex(); }

void TFrmVantrel::LoadOptions() {
  // In the reads below the last argument is the value used when the key is absent, so a first
  // start without a file gets a full set of defaults.
  const TIniFile ini(optionsPath_);
  int language = ini.ReadInteger(QStringLiteral("LANGUAGE"), QStringLiteral("Default"), 0);
  // A number outside 0 to 7 counts as no choice, and the constructor then goes by the system's
  // language.
  if (language < 0 || language > 7) language = 0;
  lang::SetLangIndex(language);
  curPath_ = ini.ReadString(QStringLiteral("OPTION"), QStringLiteral("CurPath"), QString());
  SpinEditWidth->SetValue(ini.ReadInteger(QStringLiteral("OPTION"), QStringLiteral("Width"), 200));
  SpinEditHeight->SetValue(ini.ReadInteger(QStringLiteral("OPTION"), QStringLiteral("Height"), 100));
  SpinEditDelayTime->SetValue(ini.ReadInteger(QStringLiteral("OPTION"), QStringLiteral("DelayTime"), 200));
  int type = ini.ReadInteger(QStringLiteral("OPTION"), QStringLiteral("Type"), 0);
  // A saved 3, for example, becomes 0, the first choice, instead of selecting an item that is not
  // there.
  if (type < 0 || type > 2) type = 0;
  RadioGroupSize->SetItemIndex(type);
  // The box starts unticked, so a saved true changes it and emits toggled: SpinEditWidthChange
  // then runs while the settings are still being loaded.
  CheckBoxRemveAC->setChecked(ini.ReadBool(QStringLiteral("OPTION"), QStringLiteral("Alpha"), false));
  CheckBoxOptimise->setChecked(ini.ReadBool(QStringLiteral("OPTION"), QStringLiteral("Optimise"), true));
  CheckBoxDither->setChecked(ini.ReadBool(QStringLiteral("OPTION"), QStringLiteral("Dither"), false));
  CheckBoxClassic->setChecked(ini.ReadBool(QStringLiteral("OPTION"), QStringLiteral("Classic"), false));
}

void TFrmVantrel::SaveOptions() {
  // The sections and keys have to match those in LoadOptions, or a setting falls back to its
  // default at the next start.
  TIniFile ini(optionsPath_);
  ini.WriteString(QStringLiteral("OPTION"), QStringLiteral("CurPath"), curPath_);
  ini.WriteInteger(QStringLiteral("OPTION"), QStringLiteral("Width"), SpinEditWidth->Value());
  ini.WriteInteger(QStringLiteral("OPTION"), QStringLiteral("Height"), SpinEditHeight->Value());
  ini.WriteInteger(QStringLiteral("OPTION"), QStringLiteral("DelayTime"), SpinEditDelayTime->Value());
  ini.WriteInteger(QStringLiteral("OPTION"), QStringLiteral("Type"), RadioGroupSize->ItemIndex());
  ini.WriteBool(QStringLiteral("OPTION"), QStringLiteral("Alpha"), CheckBoxRemveAC->isChecked());
  ini.WriteBool(QStringLiteral("OPTION"), QStringLiteral("Optimise"), CheckBoxOptimise->isChecked());
  ini.WriteBool(QStringLiteral("OPTION"), QStringLiteral("Dither"), CheckBoxDither->isChecked());
  ini.WriteBool(QStringLiteral("OPTION"), QStringLiteral("Classic"), CheckBoxClassic->isChecked());
  ini.WriteInteger(QStringLiteral("LANGUAGE"), QStringLiteral("Default"), lang::LangIndex());
  SaveWindowPlace(ini);
}

// ---- language ----

QString TFrmVantrel::Msg(const char* key) { return lang::Msg(key); }

void TFrmVantrel::ApplyLanguage(int index) {
  WithDesignLayout([this, index] { lang::ApplyLanguage(this, index, appDir_); });
  // Comes last, because the new text may be wider or narrower than the old one.
  CentreSaveCaption();
}

// The caption over the save button stays centred whatever its length.
void TFrmVantrel::CentreSaveCaption() {
  // Leaves the button's first 30 pixels out of the centring. With the button at 622, 120 wide, a
  // caption of 50 goes to 622 + 30 + (90 - 50) / 2 = 672.
  LabelBtnSave->move(BtnSave->x() + 30 + (BtnSave->width() - 30 - LabelBtnSave->width()) / 2,
                     BtnSave->y() + (BtnSave->height() - LabelBtnSave->height()) / 2);
}

// ---- enabling ----

void TFrmVantrel::SetOutputControlsEnabled(bool enabled) {
  // The casts give the list one element type, as it mixes several control classes.
  for (QWidget* w : {static_cast<QWidget*>(BtnPlay), static_cast<QWidget*>(BtnSave),
                     static_cast<QWidget*>(LabelWidth), static_cast<QWidget*>(SpinEditWidth),
                     static_cast<QWidget*>(LabelHeight), static_cast<QWidget*>(SpinEditHeight),
                     static_cast<QWidget*>(LabelDelayTime), static_cast<QWidget*>(SpinEditDelayTime),
                     static_cast<QWidget*>(LabelSec), static_cast<QWidget*>(LabelOption),
                     static_cast<QWidget*>(CheckBoxLockS), static_cast<QWidget*>(RadioGroupSize),
                     static_cast<QWidget*>(CheckBoxRemveAC), static_cast<QWidget*>(CheckBoxOptimise),
                     static_cast<QWidget*>(CheckBoxDither), static_cast<QWidget*>(CheckBoxClassic),
                     static_cast<QWidget*>(LabelBtnSave)})
    w->setEnabled(enabled);
}

// While files are added or a GIF is saved, nothing may change the list or start a second
// long operation; playing locks its own set of controls.
void TFrmVantrel::UpdateCommandStates() {
  const bool listBusy = busy_ == TBusy::Adding || busy_ == TBusy::Saving;
  BtnAddImages->setEnabled(busy_ == TBusy::None);
  BtnDelImages->setEnabled(busy_ == TBusy::None);
  // Only switches these off. Switching them on again is left to SetOutputControlsEnabled, so that
  // going idle does not enable saving when no frame is ticked.
  if (listBusy) {
    BtnPlay->setEnabled(false);
    BtnSave->setEnabled(false);
    LabelBtnSave->setEnabled(false);
  }
  // Adding and Playing close the strip, while Saving leaves it enabled.
  FrameStrip->setEnabled(busy_ != TBusy::Adding && busy_ != TBusy::Playing);
}

void TFrmVantrel::SetBusy(TBusy b) {
  busy_ = b;
  // A new number for each operation started. Going idle keeps the number, so calls already posted
  // by the operation that has just ended still run.
  if (b != TBusy::None) ++operation_;
  // A request to cancel thus lasts until the operation has ended and cannot stop the next one.
  if (b == TBusy::None) cancel_ = false;
  UpdateCommandStates();
  // Sent after the states are updated, so listeners find the window in its new state.
  emit BusyChanged();
}

// ---- progress ----

void TFrmVantrel::ShowProgress(int total) {
  RzProgressBar1->SetTotalParts(total);
  RzProgressBar1->SetPartsComplete(0);
  PanelState->show();
  // Raised each time, so that no control stacked above it since then can cover it.
  PanelState->raise();
}

void TFrmVantrel::SetProgress(int done) { RzProgressBar1->SetPartsComplete(done); }

void TFrmVantrel::HideProgress() { PanelState->hide(); }

void TFrmVantrel::PostToGui(std::function<void()> fn) {
  // Taken when posting and compared when the call runs on the window's thread: a call posted by
  // operation 4 is dropped once operation 5 has begun. Calls still queued when the window is
  // destroyed are dropped by Qt, as the window is their context.
  const int op = operation_;
  QMetaObject::invokeMethod(
      this, [this, op, fn = std::move(fn)] {
        if (op == operation_) fn();
      },
      Qt::QueuedConnection);
}

// Runs work on a pool thread and then done on the window's thread. asyncWork_ holds a single
// future, the one the destructor waits for, so one call should be over before the next begins.
void TFrmVantrel::RunAsync(std::function<void()> work, std::function<void()> done) {
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, done = std::move(done)] {
    // Deleted later, not at once, because this code runs inside the watcher's own signal and done
    // lives in that connection.
    watcher->deleteLater();
    done();
  });
  asyncWork_ = QtConcurrent::run([work = std::move(work)] {
    // An exception left in the future would be thrown again by waitForFinished in the destructor.
    // As it is dropped here, done runs after a failure too, so work has to record for itself
    // whether it succeeded.
    try {
      work();
    } catch (...) {
    }
  });
  // Set after finished is connected, so that even work that ends at once is not missed.
  watcher->setFuture(asyncWork_);
}

// ---- closing ----

void TFrmVantrel::closeEvent(QCloseEvent* e) {
  // Closing now would destroy the window under the work, so the close is put off and
  // closeRequested_ remembers it.
  if (busy_ == TBusy::Adding || busy_ == TBusy::Saving) {
    // The running operation stops at its next step and closes the window then.
    cancel_ = true;
    closeRequested_ = true;
    e->ignore();
    return;
  }
  // busy_ is already Playing during the preparation, while Playing() is not yet true; once
  // playback runs, closing goes on to the question below.
  if (busy_ == TBusy::Playing && !Playing()) {
    // The frames for playing are still being prepared: stop that first.
    cancel_ = true;
    closeRequested_ = true;
    e->ignore();
    return;
  }
  // The list is not kept between sessions: closing with frames in it asks first.
  if (FrameStrip->Count() > 0 && !prompts_->AskYesNo(this, Msg("MS_Msg_11"), Msg("MS_MsgTitle_1"))) {
    // A no also withdraws a close put off by one of the branches above, which set closeRequested_.
    // An empty list is closed without the question.
    closeRequested_ = false;
    e->ignore();
    return;
  }
  // The play button also stops a running playback. This waits for the answer above, so after a no
  // the animation plays on.
  if (Playing()) BtnPlayClick();
  e->accept();
}

}  // namespace vantrel::app
