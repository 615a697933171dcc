// Progress reporting and the abort flag handed to every reader and writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace vantrel {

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
  bool Aborted() const { return aborting && aborting->load(std::memory_order_relaxed); }
  void Abort() {
    if (aborting) aborting->store(true, std::memory_order_relaxed);
  }
};

}  // namespace vantrel
