// An 8-bit RGBA picture, the common ground of our decodes and the references'.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test::reference {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top-down
};

// The frames of a file, or nullopt when the decoder refused it.
using Frames = std::optional<std::vector<Picture>>;

// Every PAM image of `bytes`, one after another; nullopt on anything malformed.
Frames ParsePamSequence(const std::vector<uint8_t>& bytes);

// Runs a reference command and reads its PAM output; nullopt when it exits
// non-zero or its output is not PAM. Results are kept in `cacheDir` (when not
// empty) under a key of the file's bytes and the command.
Frames RunReference(const std::vector<std::string>& args, const std::filesystem::path& file,
                    const std::filesystem::path& cacheDir);

// Our frames of the file through the frame loader, as the program adds and
// loads them.
Frames DecodeOurs(const std::filesystem::path& file, int maxFrames);

}  // namespace vantrel::test::reference
