// Progress reporting and the abort flag handed to every reader and writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// How a load ended. A reader that refuses its input says why through ProgressRecord::Fail;
// a load stopped by the caller's abort flag with no such reason was cancelled.
enum class TLoadOutcome : uint8_t {
  Done,
  Cancelled,     // the caller's abort flag stopped the load
  NotFormat,     // the bytes are not of the format the reader reads (no signature)
  BadHeader,     // a header field the reader cannot accept
  Truncated,     // the data ends before the picture does
  Unsupported,   // a valid variant this reader does not read (compression, depth, layout)
  OverLimits,    // the picture would exceed the decode limits
  OutOfMemory,
  IoError,       // the file could not be opened or read
  BadData,       // compressed or encoded data the decoder cannot go through
  Failed,        // refused without a named reason
};

// The lower-case English phrase for an outcome ("truncated file"), for messages and logs.
std::string_view LoadOutcomeText(TLoadOutcome outcome);
// The phrase with the reader's detail after a colon when there is one:
// "unsupported variant: TIFF compression 34712".
std::string DescribeLoadOutcome(TLoadOutcome outcome, std::string_view detail);

struct ProgressRecord;
// Names the failure of the exception being handled (call it only inside a catch block):
// out of memory, data that ended early (a stream read past its end), or a plain failure.
// `format` starts the detail: "PNG: unexpected end of stream".
void FailForCurrentException(ProgressRecord& progress, std::string_view format);

// handler(sender, percent 0..100)
using ProgressHandler = std::function<void(void* sender, int percent)>;

struct ProgressRecord {
  ProgressHandler handler;             // may be empty
  void* sender = nullptr;              // the calling I/O object
  double perCent = 0;                  // 100 / number of work units, set by the reader
  std::atomic<bool>* aborting = nullptr;
  int lastPercent = -1;

  // Declares how many work units (normally rows) the reader will report.
  void SetWorkUnits(int64_t units) { perCent = units > 0 ? 100.0 / double(units) : 0; }
  // Reports units done; calls the handler only when the integer percentage changes.
  void Report(int64_t unitsDone) {
    if (!handler) return;
    int p = int(double(unitsDone) * perCent);
    if (p != lastPercent) {
      lastPercent = p;
      handler(sender, p);
    }
  }
  TLoadOutcome failure = TLoadOutcome::Done;  // the first reason given to Fail
  std::string failureDetail;                   // terse and technical: "TIFF compression 34712"

  bool Aborted() const { return aborting && aborting->load(std::memory_order_relaxed); }
  // Ends the load for a named reason; the first reason given is the one kept. A load the
  // caller already stopped stays cancelled: what fails after a cancel is its consequence.
  void Fail(TLoadOutcome why, std::string detail = {}) {
    if (failure == TLoadOutcome::Done && !Aborted()) Record(why, std::move(detail));
    if (aborting) aborting->store(true, std::memory_order_relaxed);
  }
  // Ends the load without a named reason.
  void Abort() { Fail(TLoadOutcome::Failed); }
  // Takes over the reason of a nested record that worked on this one's behalf (it may share
  // this record's flag, which its failure has set).
  void FailLike(const ProgressRecord& nested) {
    if (nested.failure == TLoadOutcome::Done) return;
    if (failure == TLoadOutcome::Done) Record(nested.failure, nested.failureDetail);
    if (aborting) aborting->store(true, std::memory_order_relaxed);
  }
  // Done, the reason given to Fail, or Cancelled when the abort flag was set from outside.
  TLoadOutcome Outcome() const {
    if (failure != TLoadOutcome::Done) return failure;
    return Aborted() ? TLoadOutcome::Cancelled : TLoadOutcome::Done;
  }

 private:
  void Record(TLoadOutcome why, std::string detail) {
    failure = why;
    failureDetail = std::move(detail);
  }
};

}  // namespace vantrel
