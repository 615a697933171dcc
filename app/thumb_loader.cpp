#include "app/thumb_loader.h"

#include "imaging/core/bitmap.h"
#include "imaging/frames/frame_list.h"

namespace vantrel::app {

TThumbLoader::TThumbLoader(int width, int height, QObject* parent)
    : QObject(parent), width_(width), height_(height) {
  pool_.setMaxThreadCount(kMaxThreads);
}

TThumbLoader::~TThumbLoader() {
  pool_.clear();
  pool_.waitForDone();
}

void TThumbLoader::Request(quint64 id, const std::filesystem::path& file) {
  const int w = width_, h = height_;
  pool_.start([this, id, file, w, h] {
    auto picture = std::make_shared<TIEBitmap>();
    bool ok = false;
    bool damaged = false;
    TLoadReport report;
    try {
      ok = vantrel::LoadThumbnail(file, *picture, w, h, nullptr, &damaged, &report);
    } catch (...) {
      ok = false;
      report = {TLoadOutcome::Failed, {}};
    }
    if (!picture->HasPixels()) ok = false;
    // Emitted from the worker: delivered as a queued event on the loader's thread. The pool
    // is drained before the loader dies, so `this` outlives every running task.
    emit Loaded(id, ok, ok && damaged, ok ? picture : nullptr, std::move(report));
  });
}

void TThumbLoader::WaitForDone() { pool_.waitForDone(); }

}  // namespace vantrel::app
