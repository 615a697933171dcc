// Shared pieces of the window tests: fixture files written in code, a scripted stand-in for
// the user's answers, a window in a private settings folder, and mouse events on widgets.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <filesystem>
#include <memory>

#include "app/app_env.h"
#include "app/frm_vantrel.h"
#include "app/ini.h"
#include "app/localisation.h"
#include "app/thumb_loader.h"
#include "app/user_prompts.h"
#include "imaging/core/bitmap.h"
#include "imaging/core/imageio.h"

namespace vantrel::guitest {

using app::TFrmVantrel;

// A 24-bit BMP of one colour (optionally with a second colour in the right half).
inline void WriteBmp(const QString& path, int w, int h, QRgb colour, QRgb right = 0x1000000) {
  const int rowBytes = (w * 3 + 3) & ~3;
  const int size = 54 + rowBytes * h;
  QByteArray b(size, '\0');
  auto put16 = [&](int at, int v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
  };
  auto put32 = [&](int at, int v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, (v >> 16) & 0xFFFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  put16(26, 1);
  put16(28, 24);
  put32(34, rowBytes * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = (right <= 0xFFFFFF && x >= w / 2) ? right : colour;
      const int at = 54 + y * rowBytes + x * 3;
      b[at] = char(qBlue(c));
      b[at + 1] = char(qGreen(c));
      b[at + 2] = char(qRed(c));
    }
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(b);
}

// An animated GIF of `frames` w x h frames in different greys, each with `delay` hundredths.
inline void WriteGif(const QString& path, int w, int h, int frames, int delay) {
  const std::filesystem::path file = app::ToPath(path);
  for (int k = 0; k < frames; ++k) {
    TIEBitmap bitmap(w, h, ie24RGB);
    const uint8_t v = uint8_t(40 + 50 * k);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bitmap.SetBGRAt(x, y, TBGR{v, uint8_t(255 - v), uint8_t(k * 30)});
    TImageIO io(&bitmap);
    io.Params().GifDelay = delay;
    io.Params().GifScreenWidth = w;
    io.Params().GifScreenHeight = h;
    if (k == 0) {
      QVERIFY(io.SaveGifFile(file));
    } else {
      io.Params().SetFrameIndex(k);
      io.InsertGifFrame(file);
    }
  }
}

// Answers the window's questions from a script and records what it was asked.
class TScriptedPrompts : public app::TUserPrompts {
 public:
  std::deque<QStringList> OpenAnswers;   // empty list: cancel
  std::deque<int> AddModeAnswers;
  std::deque<bool> YesNoAnswers;         // default Yes when empty
  std::deque<double> NumberAnswers;      // empty: cancel
  std::deque<int> FpsAnswers;            // frames per second chosen for videos
  app::TVideoRateChoice LastRate{-1, -1};  // -1: the rate was not asked
  QString LastNumberQuestion;
  double LastNumberOffered = 0;
  QString SaveAnswer;
  int OpenCalls = 0, AddModeCalls = 0, YesNoCalls = 0;
  QList<app::TFileFilter> LastFilters;
  QString LastFolder;
  QStringList Infos, Errors;
  QString LastQuestion;

  bool AskYesNo(QWidget*, const QString& text, const QString&) override {
    ++YesNoCalls;
    LastQuestion = text;
    if (YesNoAnswers.empty()) return true;
    const bool a = YesNoAnswers.front();
    YesNoAnswers.pop_front();
    return a;
  }
  void ShowInformation(QWidget*, const QString& text, const QString&) override { Infos << text; }
  void ShowError(QWidget*, const QString& text, const QString&) override { Errors << text; }
  QStringList ChooseImageFiles(QWidget*, const QString& folder, const QList<app::TFileFilter>& filters) override {
    ++OpenCalls;
    LastFolder = folder;
    LastFilters = filters;
    if (OpenAnswers.empty()) return {};
    QStringList a = OpenAnswers.front();
    OpenAnswers.pop_front();
    return a;
  }
  QString ChooseSaveFile(QWidget*) override { return SaveAnswer; }
  bool AskNumber(QWidget*, const QString& text, const QString&, double value, double, double, int,
                 double& answer) override {
    LastNumberQuestion = text;
    LastNumberOffered = value;
    if (NumberAnswers.empty()) return false;
    answer = NumberAnswers.front();
    NumberAnswers.pop_front();
    return true;
  }
  int AskAddMode(QWidget*, app::TThumbStrip&, app::TVideoRateChoice* rate) override {
    ++AddModeCalls;
    LastRate = rate ? *rate : app::TVideoRateChoice{-1, -1};
    if (rate && !FpsAnswers.empty()) {
      rate->Fps = FpsAnswers.front();
      FpsAnswers.pop_front();
    }
    if (AddModeAnswers.empty()) return app::kAddModeCancelled;
    const int a = AddModeAnswers.front();
    AddModeAnswers.pop_front();
    return a;
  }
};

// Adding, saving and preparing playback run in the background: these wait for them to end.
inline void WaitIdle(const TFrmVantrel& w) {
  QTRY_VERIFY_WITH_TIMEOUT(w.Busy() == TFrmVantrel::TBusy::None, 60000);
}
inline void WaitUntilPlaying(const TFrmVantrel& w) { QTRY_VERIFY_WITH_TIMEOUT(w.Playing(), 60000); }

// A window whose settings live in a temporary folder; the program's own Languages/ and sup/.
struct TWindowFixture {
  QTemporaryDir dir;
  TScriptedPrompts prompts;
  std::unique_ptr<TFrmVantrel> window;
  QString systemLanguage = QStringLiteral("English");

  QString OptionsPath() const { return dir.filePath(QStringLiteral("Options.ini")); }
  QString File(const QString& name) const { return dir.filePath(name); }

  TFrmVantrel& Open() {
    app::TWindowEnv env;
    env.OptionsPath = OptionsPath();
    env.Prompts = &prompts;
    const QString lang = systemLanguage;
    env.SystemLanguageName = [lang] { return lang; };
    window = std::make_unique<TFrmVantrel>(env);
    window->ShowPopupMenus = false;
    return *window;
  }
  void Close() { window.reset(); }

  // Adds files through the open dialog, in the order given.
  void Add(const QStringList& files, int addMode = app::kAddModeAppend) {
    prompts.OpenAnswers.push_back(files);
    if (window->FrameStrip->Count() > 0) prompts.AddModeAnswers.push_back(addMode);
    window->AddImageFiles(-1);
    WaitIdle(*window);
  }
  // Adds files one at a time so that they keep the given order.
  void AddInOrder(const QStringList& files) {
    for (const QString& f : files) Add({f});
  }
  // A shown, active window with one 40 x 30 frame of its own colour per name, in that order.
  TFrmVantrel& OpenWithFrames(const QStringList& names) {
    auto& w = Open();
    QStringList files;
    int k = 0;
    for (const QString& n : names) {
      files << File(n);
      WriteBmp(files.last(), 40, 30, qRgb(50 * k, 200 - 30 * k, 30));
      ++k;
    }
    Add(files);
    w.show();
    w.activateWindow();
    (void)QTest::qWaitForWindowActive(&w);
    return w;
  }
};

// The captions under the thumbnails, in list order.
inline QStringList Captions(const TFrmVantrel& w) {
  QStringList out;
  for (int i = 0; i < w.FrameStrip->Count(); ++i) out << QString::fromStdString(w.Frames()[i].Caption);
  return out;
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonPress, pos, button, button, mods);
  SendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, mods);
}

// Centre of thumbnail i's picture area, in the strip viewport's coordinates.
inline QPoint ThumbCentre(const app::TThumbStrip& s, int i) {
  return QPoint(s.CellLeft(i) - s.ScrollPos() + s.ThumbWidth() / 2, s.CellTop() + s.ThumbHeight() / 3);
}

inline void ClickThumb(TFrmVantrel& w, int i, Qt::KeyboardModifiers mods = Qt::NoModifier,
                       Qt::MouseButton button = Qt::LeftButton) {
  Click(w.FrameStrip->viewport(), ThumbCentre(*w.FrameStrip, i), mods, button);
}

}  // namespace vantrel::guitest
