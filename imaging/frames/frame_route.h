// Which reader LoadFrame ends up in for a file, as far as callers outside it need to know.
#pragma once

#include <filesystem>

namespace vantrel {

// True when LoadFrame reads the file with the GIF reader (content detected as GIF, or a
// ".gif" name whose content no other loader claims). `code` is DetectFileFormat(file, false).
bool LoadsAsGif(const std::filesystem::path& file, int code);

// True when the file's frames are video frames (the expansion and LoadFrame read them through
// the video calls); `avi` (optional) tells whether the AVI route is tried first.
bool LoadsAsVideo(const std::filesystem::path& file, int code, bool* avi = nullptr);

}  // namespace vantrel
