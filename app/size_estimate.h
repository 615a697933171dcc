// The size estimate shown under Save as, worked out off the GUI thread: a few frames are
// exported for real, which takes as long as loading them. A new request cancels the estimates
// still running without waiting for them, so the window never stalls on a frame being decoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "imaging/frames/export.h"

namespace vantrel::app {

class TSizeEstimate {
 public:
  // Called on a worker thread with the estimate (empty: none could be made); not called for
  // an estimate that was cancelled.
  using TDone = std::function<void(std::optional<int64_t> bytes)>;

  TSizeEstimate() = default;
  TSizeEstimate(const TSizeEstimate&) = delete;
  TSizeEstimate& operator=(const TSizeEstimate&) = delete;
  ~TSizeEstimate();

  void Start(std::vector<TExportFrame> frames, const TOutputOptions& output, TDone done);
  // Cancels every running estimate; they end at their next step, without waiting here.
  void Cancel();

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  };
  // Joins the jobs that have ended (joining them costs nothing).
  void ReapFinished();

  std::vector<Job> jobs_;
};

}  // namespace vantrel::app
