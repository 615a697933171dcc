#include "imaging/frames/export_estimate.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "imaging/core/stream.h"
#include "imaging/core/temp_file.h"
#include "imaging/gif/gif_reader.h"

namespace vantrel {

namespace {

// A private folder of its own in the temporary folder, removed with everything in it.
class TPrivateFolder {
 public:
  TPrivateFolder() {
    std::string pattern = (TemporaryFolder("") / "vantrel-estimate-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TPrivateFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::optional<int64_t> EstimateGifBytes(const std::vector<TExportFrame>& frames, const TExportOptions& options) {
  if (frames.empty()) return std::nullopt;
  const TPrivateFolder folder;
  if (folder.Path().empty()) return std::nullopt;
  const std::filesystem::path sample = folder.Path() / "sample.gif";
  const size_t taken = std::min(frames.size(), size_t(kEstimateSampleFrames));
  TExportOptions o;
  o.Output = options.Output;
  o.Threads = 1;  // the window's own work comes first
  o.Cancel = options.Cancel;
  const TExportResult result = ExportGif(sample, std::vector<TExportFrame>(frames.begin(), frames.begin() + taken), o);
  if (!result.Written || result.Cancelled || result.FramesWritten <= 0) return std::nullopt;

  TGifFileInfo info;
  int64_t total = 0;
  try {
    TIEFileStream stream(sample, TIEFileStream::Mode::Read);
    if (!ScanGif(stream, info, result.FramesWritten) || info.frames.empty()) return std::nullopt;
    total = stream.Size();
  } catch (const StreamError&) {
    return std::nullopt;
  }
  if (info.frames.size() == 1) {
    // Only the first frame could be sampled: every frame is taken to cost what it did.
    const int64_t frame = info.frames[0].dataEnd - info.frames[0].dataPos;
    return total + int64_t(frames.size() - 1) * frame;
  }
  // The first frame carries the file's header and tables; the later ones show what a frame
  // after another costs. Frames that could not be sampled are counted at that cost too.
  const int64_t first = info.frames[0].dataEnd;
  const int64_t later = info.frames.back().dataEnd - first;
  const int64_t laterCount = int64_t(info.frames.size()) - 1;
  const int64_t trailer = total - info.frames.back().dataEnd;
  return first + (later * int64_t(frames.size() - 1) + laterCount / 2) / laterCount + trailer;
}

}  // namespace vantrel
