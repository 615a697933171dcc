/*
 * Runs each size estimate on a thread of its own and hands the result to a callback there. Start
 * flags older jobs as cancelled, joins those that have ended and adds the new one; the destructor
 * waits for the rest.
 */
#include "app/size_estimate.h"

#include <algorithm>

#include "imaging/frames/export_estimate.h"

namespace vantrel::app {

TSizeEstimate::~TSizeEstimate() {
  Cancel();
  for (Job& job : jobs_)
    if (job.thread.joinable()) job.thread.join();
}

void TSizeEstimate::Start(std::vector<TExportFrame> frames, const TOutputOptions& output, TDone done) {
  Cancel();
  ReapFinished();
  Job job;
  // The worker holds its own references to both flags, so options.Cancel stays valid when the Job
  // moves inside jobs_.
  job.thread = std::thread([frames = std::move(frames), output, done = std::move(done), cancel = job.cancel,
                            finished = job.finished] {
    TExportOptions options;
    options.Output = output;
    options.Cancel = cancel.get();
    std::optional<int64_t> bytes;
    try {
      bytes = EstimateGifBytes(frames, options);
    } catch (const std::exception&) {
      bytes.reset();
    }
    if (!cancel->load()) done(bytes);
    finished->store(true);
  });
  jobs_.push_back(std::move(job));
}

void TSizeEstimate::Cancel() {
  for (Job& job : jobs_) job.cancel->store(true);
}

void TSizeEstimate::ReapFinished() {
  // The join has to come before remove_if moves a later job into this slot: assigning over a
  // joinable std::thread terminates the program.
  const auto ended = std::remove_if(jobs_.begin(), jobs_.end(), [](Job& job) {
    if (!job.finished->load()) return false;
    job.thread.join();
    return true;
  });
  jobs_.erase(ended, jobs_.end());
}

}  // namespace vantrel::app
