// Differential checks of our readers against reference decoders on the shared
// corpus. Each format file (e.g. bmp_reference.cpp) gives its reference command
// and its table of known differences; CheckFormat decodes every corpus file
// both ways, compares the pixels frame by frame, and fails on any difference
// the table does not list, and on table rows that no longer differ.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test::reference {

// Arguments of a reference decoder writing 8-bit PAM images (one after another
// for several frames or pages) to its standard output; the first argument is
// the program's full path.
using ReferenceCommand = std::vector<std::string> (*)(const std::filesystem::path& file);

// What came of one file.
enum class Outcome {
  Match,           // same frames, sizes and alpha; colour PSNR above the format's bound
  OursFails,       // our reader refused a file the reference decodes
  ReferenceFails,  // the reference refused a file we decode
  BothFail,        // neither decodes it
  FrameCount,      // a different number of frames or pages
  Size,            // a frame of a different width or height
  Alpha,           // transparency disagrees
  Pixels,          // colours disagree (PSNR below the bound)
  ReferenceWrong,  // differs from (or is refused by) the reference, matches the second one
};

const char* OutcomeName(Outcome outcome);

// A difference we know of, for the files whose corpus path contains `pathPart`.
struct KnownDifference {
  const char* pathPart;
  Outcome outcome;
  const char* reason;
};

struct FormatCheck {
  FormatCheck(std::string folderName, ReferenceCommand referenceCommand)
      : folder(std::move(folderName)), reference(referenceCommand) {}

  std::string folder;  // corpus folder, e.g. "bmp"
  ReferenceCommand reference;
  // Consulted for files listed as ReferenceWrong: ours must match this one.
  ReferenceCommand secondReference = nullptr;
  std::vector<KnownDifference> known;
  // Corpus files that are not of the format although they sit in its folder
  // (path parts).
  std::vector<std::string> notOfFormat;
  double minPsnr = 40.0;            // over the pixels opaque in both pictures
  int alphaTolerance = 8;           // per pixel
  double maxAlphaMismatch = 0.001;  // fraction of pixels beyond alphaTolerance
  int maxFrames = 0;                // compare at most this many frames (0: all)
};

// Decodes and compares every corpus file of the format; files under bad/ must
// only fail or load without harm. Skips when the corpus or the reference
// program is absent.
void CheckFormat(const FormatCheck& format);

// Decodes a file a test has built both ways and compares the frames (the reference's output
// is not cached, as the file's path is a temporary one); `detail` tells how they differ.
Outcome CompareBuiltFile(const FormatCheck& format, const std::filesystem::path& file, std::string* detail);

// Common reference commands.
std::vector<std::string> MagickArgs(const std::string& coder, const std::filesystem::path& file,
                                    const std::vector<std::string>& options = {});
std::vector<std::string> FfmpegArgs(const std::filesystem::path& file);

}  // namespace vantrel::test::reference
