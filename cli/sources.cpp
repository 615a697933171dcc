/*
 * Answers questions about an input before its pixels are read: how many frames it gives, which
 * reason to print when it gave none, and which frame or delay suffix its argument carries. The
 * suffix splitters work on text alone and never look at the disk, while the frame count and the
 * video reason depend on the file's detected format or route.
 */
#include "sources.h"

#include <algorithm>
#include <exception>

#include "cli_common.h"
#include "imaging/core/detect.h"
#include "imaging/core/format_route.h"
#include "imaging/frames/frame_route.h"
#include "imaging/video/video_decoder.h"
#include "imaging/video/video_frames.h"

namespace vantrel::cli {

std::string NothingReadReason(const std::filesystem::path& file, const std::string& usual) {
  const std::string problem = VideoSupportProblem();
  // The file is examined only once a video problem is known.
  if (problem.empty() || !LoadsAsVideo(file, DetectFileFormat(file, false))) return usual;
  return "video support could not be loaded (" + problem + ")";
}

std::string LoadReasonOr(TLoadOutcome outcome, const std::string& detail, const std::string& usual) {
  // Failed is too general to print without detail, so it falls back to `usual`; other outcomes
  // except Done are described even when detail is empty.
  const bool named = outcome != TLoadOutcome::Done && (outcome != TLoadOutcome::Failed || !detail.empty());
  return named ? DescribeLoadOutcome(outcome, detail) : usual;
}

int FrameCountOf(const std::filesystem::path& file) {
  std::error_code ec;
  // The error_code overload reports failure without throwing, so a missing path or a directory
  // counts as 0.
  if (!std::filesystem::is_regular_file(file, ec)) return 0;
  const TSourceRoute route = RouteOf(file);
  // Videos: the frames their expansion numbers (AVI files by frame number).
  if (route.Route == TFrameRoute::Video) return VideoFrameCount(file, route.Avi());
  return CountFramesOf(route, file);
}

bool SplitFrameSuffix(const std::string& text, std::string& file, int& first, int& last) {
  // The last colon splits, so "a:b.gif:3-7" gives "a:b.gif", 3 and 7.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string suffix = text.substr(colon + 1);
  const size_t dash = suffix.find('-');
  constexpr int64_t kMax = 1 << 30;
  if (dash == std::string::npos) {
    if (!ParseInt(suffix, 0, kMax, first) || suffix[0] == '+') return false;
    last = first;
  } else {
    const std::string a = suffix.substr(0, dash), b = suffix.substr(dash + 1);
    // Rejects open or signed ends such as "-5", "5-" and "3--5". The order of the ends is kept as
    // written.
    if (a.empty() || b.empty() || a[0] == '+' || b[0] == '+' || b[0] == '-') return false;
    if (!ParseInt(a, 0, kMax, first) || !ParseInt(b, 0, kMax, last)) return false;
  }
  file = text.substr(0, colon);
  return true;
}

bool SplitDelaySuffix(const std::string& text, std::string& input, std::string& digits) {
  const size_t at = text.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 == text.size()) return false;
  const std::string tail = text.substr(at + 1);
  if (tail.find_first_not_of("0123456789") != std::string::npos) return false;
  input = text.substr(0, at);
  digits = tail;
  return true;
}

}  // namespace vantrel::cli
