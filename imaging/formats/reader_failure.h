// Naming the reason a load ends when a reader is stopped by an exception rather than a check.
#pragma once

#include <new>

#include "imaging/core/progress.h"
#include "imaging/core/stream.h"

namespace vantrel {

// Call inside a catch block: fails the load for the exception being handled (out of memory, a
// stream that could not be read, or a reason nobody named).
inline void FailForCurrentException(ProgressRecord& progress) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    progress.Fail(TLoadOutcome::OutOfMemory);
  } catch (const StreamError& e) {
    progress.Fail(TLoadOutcome::IoError, e.what());
  } catch (...) {
    progress.Fail(TLoadOutcome::Failed);
  }
}

}  // namespace vantrel
