#include "app/size_estimate.h"

#include "imaging/frames/export_estimate.h"

namespace vantrel::app {

void TSizeEstimate::Start(std::vector<TExportFrame> frames, const TOutputOptions& output, TDone done) {
  Stop();
  cancel_ = false;
  worker_ = std::thread([this, frames = std::move(frames), output, done = std::move(done)] {
    TExportOptions options;
    options.Output = output;
    options.Cancel = &cancel_;
    std::optional<int64_t> bytes;
    try {
      bytes = EstimateGifBytes(frames, options);
    } catch (const std::exception&) {
      bytes.reset();
    }
    if (!cancel_.load()) done(bytes);
  });
}

void TSizeEstimate::Stop() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

}  // namespace vantrel::app
