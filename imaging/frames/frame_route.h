// Whether LoadFrame reads a file as a GIF animation or as a video, for callers that plan their
// loads or word their messages by it. Both ask RouteOf (imaging/core/format_route.h).
#pragma once

#include <filesystem>

namespace vantrel {

// True when the file's frames are composed by the GIF reader. `code` is
// DetectFileFormat(file, false).
bool LoadsAsGif(const std::filesystem::path& file, int code);

// True when the file's frames are video frames (the expansion and LoadFrame read them through
// the video calls); `avi` (optional) tells whether the AVI route is tried first.
bool LoadsAsVideo(const std::filesystem::path& file, int code, bool* avi = nullptr);

}  // namespace vantrel
