// What the commands need to know about a source file before reading its pixels.
#pragma once

#include <filesystem>
#include <string>

#include "imaging/core/progress.h"

namespace vantrel::cli {

// Frames, pages or images the file holds, decided by its content (0 when unreadable).
int FrameCountOf(const std::filesystem::path& file);

// What to say of a file that gave no frame: for a video while the video libraries cannot be
// loaded, that video support is missing and why; otherwise `usual`.
std::string NothingReadReason(const std::filesystem::path& file, const std::string& usual);

// The reader's reason for a failed load ("unsupported variant: TIFF compression 34712"), or
// `usual` when the load named none.
std::string LoadReasonOr(TLoadOutcome outcome, const std::string& detail, const std::string& usual);

// Splits "FILE:N" or "FILE:A-B" into its parts. False when the text has no such suffix.
bool SplitFrameSuffix(const std::string& text, std::string& file, int& first, int& last);

// Splits "INPUT@MS" into the input and the digits after the last '@'. False when the text has
// no such suffix (an '@' followed by anything but digits belongs to the name).
bool SplitDelaySuffix(const std::string& text, std::string& input, std::string& digits);

}  // namespace vantrel::cli
