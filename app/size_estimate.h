// The size estimate shown under Save as, worked out off the GUI thread: a few frames are
// exported for real, which takes as long as loading them. One estimate runs at a time; a new
// request cancels the one running.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "imaging/frames/export.h"

namespace vantrel::app {

class TSizeEstimate {
 public:
  // Called on the worker thread with the estimate (empty: none could be made); not called for
  // an estimate that was cancelled.
  using TDone = std::function<void(std::optional<int64_t> bytes)>;

  TSizeEstimate() = default;
  TSizeEstimate(const TSizeEstimate&) = delete;
  TSizeEstimate& operator=(const TSizeEstimate&) = delete;
  ~TSizeEstimate() { Stop(); }

  void Start(std::vector<TExportFrame> frames, const TOutputOptions& output, TDone done);
  // Cancels the running estimate and waits for its thread.
  void Stop();

 private:
  std::thread worker_;
  std::atomic<bool> cancel_{false};
};

}  // namespace vantrel::app
