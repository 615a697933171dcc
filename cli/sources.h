// What the commands need to know about a source file before reading its pixels.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::cli {

// Frames, pages or images the file holds, decided by its content (0 when unreadable).
int FrameCountOf(const std::filesystem::path& file);

// Splits "FILE:N" or "FILE:A-B" into its parts. False when the text has no such suffix.
bool SplitFrameSuffix(const std::string& text, std::string& file, int& first, int& last);

}  // namespace vantrel::cli
