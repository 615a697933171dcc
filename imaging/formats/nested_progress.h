// A progress record for a decoder that works inside a reader's load (a JPEG strip of a TIFF
// page): the nested decoder gets its own abort flag, so that its failure can be forgiven without
// touching the caller's flag, while the caller's cancel still reaches it.
#pragma once

#include <atomic>

#include "imaging/core/progress.h"

namespace vantrel {

class TNestedProgress {
 public:
  explicit TNestedProgress(const ProgressRecord& caller) : caller_(caller), flag_(caller.Aborted()) {
    record.aborting = &flag_;
    // Nested decoders report as they go; each report passes on a cancel of the caller.
    record.handler = [this](void*, int) {
      if (caller_.Aborted()) flag_.store(true, std::memory_order_relaxed);
    };
  }
  TNestedProgress(const TNestedProgress&) = delete;
  TNestedProgress& operator=(const TNestedProgress&) = delete;

  // The caller's flag is set: the load was cancelled (or failed) outside the nested decoder.
  bool CallerStopped() const { return caller_.Aborted(); }
  // The nested decoder stopped on its own: it failed.
  bool NestedFailed() const { return record.Aborted() && !caller_.Aborted(); }

  ProgressRecord record;  // hand this to the nested decoder

 private:
  const ProgressRecord& caller_;
  std::atomic<bool> flag_;
};

}  // namespace vantrel
