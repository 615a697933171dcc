// Loads the pictures of thumbnails that carry only a file name, on a pool of at most five
// worker threads. Each load uses its own I/O object and raster (the core's LoadThumbnail).
#pragma once

#include <QObject>
#include <QThreadPool>
#include <filesystem>
#include <memory>

#include "imaging/core/bitmap.h"
#include "imaging/frames/frame_list.h"

namespace vantrel::app {

class TThumbLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxThreads = 5;

  TThumbLoader(int width, int height, QObject* parent = nullptr);
  // Drops the loads not started yet and waits for the running ones.
  ~TThumbLoader() override;

  // Queues a load; Loaded(id, ...) follows on the loader's thread.
  void Request(quint64 id, const std::filesystem::path& file);
  // Waits until every queued load has finished (the results are still delivered as events).
  void WaitForDone();
  int MaxThreadCount() const { return pool_.maxThreadCount(); }

 signals:
  // damaged: the file broke off part way; the picture shows what could be read.
  void Loaded(quint64 id, bool ok, bool damaged, std::shared_ptr<TIEBitmap> picture, vantrel::TLoadReport report);

 private:
  int width_;
  int height_;
  QThreadPool pool_;
};

}  // namespace vantrel::app
