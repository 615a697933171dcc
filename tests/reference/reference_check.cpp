/*
 * Decides for each corpus file whether our decode agrees with a reference program, and turns
 * disagreements into test failures. CheckFormat walks the manifest, looks up a listed difference
 * for the file and hands both to CheckFile, which decodes the file both ways and lets Compare
 * judge the frames. The outcome is then held against the listing: an unlisted difference, a
 * changed one and a listed one that has vanished all fail. CompareBuiltFile takes the same path
 * for a single file, without listing or cache.
 */
#include "reference/reference_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "reference/picture.h"
#include "support/test_support.h"

namespace vantrel::test::reference {
namespace {

namespace fs = std::filesystem;

// The detail stays empty for a match and when a decoder refused the file.
struct Comparison {
  Outcome outcome = Outcome::Match;
  std::string detail;
};

// Both pictures must have the same size, as b is indexed by a's length. If every colour value is
// off by 2, the mean square is 4 and the result about 42.1 dB, which passes the default bound of
// 40; off by 3 gives about 38.6 dB and fails.
double Psnr(const Picture& a, const Picture& b, int alphaTolerance) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    // Colour counts only where both pictures are nearly opaque, alpha 247 or more at the default
    // tolerance, since decoders may store different colours under transparent pixels.
    if (a.rgba[i + 3] < 255 - alphaTolerance || b.rgba[i + 3] < 255 - alphaTolerance) continue;
    for (int c = 0; c < 3; ++c) {
      const double d = double(a.rgba[i + c]) - double(b.rgba[i + c]);
      sum += d * d;
    }
    count += 3;
  }
  // Identical colours, or no opaque pixel at all, pass any bound; this also avoids dividing by
  // zero.
  if (count == 0 || sum == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

// Returns a fraction, not a percentage: one bad pixel in 1000 gives 0.001, which still passes the
// default limit, while two fail.
double AlphaMismatch(const Picture& a, const Picture& b, int tolerance) {
  size_t bad = 0;
  for (size_t i = 3; i < a.rgba.size(); i += 4)
    if (std::abs(int(a.rgba[i]) - int(b.rgba[i])) > tolerance) ++bad;
  return double(bad) / double(size_t(a.width) * a.height);
}

// Stops at the first difference, in the order frame count, size, alpha, colour. A file whose alpha
// and colours both differ is thus reported as Alpha, and has to be listed that way. The size check
// must stay ahead of the pixel loops, which assume equal dimensions.
Comparison Compare(const std::vector<Picture>& ours, const std::vector<Picture>& ref, const FormatCheck& format) {
  char text[160];
  size_t frames = ref.size();
  if (format.maxFrames > 0) frames = std::min(frames, size_t(format.maxFrames));
  if (ours.size() != frames) {
    std::snprintf(text, sizeof text, "%zu frames, reference %zu", ours.size(), frames);
    return {Outcome::FrameCount, text};
  }
  for (size_t f = 0; f < frames; ++f) {
    const Picture& a = ours[f];
    const Picture& b = ref[f];
    if (a.width != b.width || a.height != b.height) {
      std::snprintf(text, sizeof text, "frame %zu: %dx%d, reference %dx%d", f, a.width, a.height, b.width, b.height);
      return {Outcome::Size, text};
    }
    const double mismatch = AlphaMismatch(a, b, format.alphaTolerance);
    if (mismatch > format.maxAlphaMismatch) {
      std::snprintf(text, sizeof text, "frame %zu: alpha differs on %.2f%% of the pixels", f, mismatch * 100);
      return {Outcome::Alpha, text};
    }
    const double psnr = Psnr(a, b, format.alphaTolerance);
    if (psnr < format.minPsnr) {
      std::snprintf(text, sizeof text, "frame %zu: PSNR %.1f dB", f, psnr);
      return {Outcome::Pixels, text};
    }
  }
  return {};
}

// The first matching row wins, so a broad path part placed early hides later, narrower ones. The
// pointer refers into format.known.
const KnownDifference* FindKnown(const FormatCheck& format, const std::string& relativePath) {
  for (const KnownDifference& k : format.known)
    if (relativePath.find(k.pathPart) != std::string::npos) return &k;
  return nullptr;
}

bool Listed(const std::vector<std::string>& parts, const std::string& relativePath) {
  for (const std::string& part : parts)
    if (relativePath.find(part) != std::string::npos) return true;
  return false;
}

bool IsBad(const std::string& relativePath) { return relativePath.find("/bad/") != std::string::npos; }

fs::path CacheDir() {
#ifdef VANTREL_REFERENCE_CACHE
  return VANTREL_REFERENCE_CACHE;
#else
  return {};
#endif
}

Comparison CheckFile(const FormatCheck& format, const fs::path& file, const KnownDifference* known,
                     const fs::path& cacheDir) {
  const Frames ours = DecodeOurs(file, format.maxFrames);
  const Frames ref = RunReference(format.reference(file), file, cacheDir);
  if (!ours && !ref) return {Outcome::BothFail, {}};
  if (!ours) return {Outcome::OursFails, {}};
  Comparison c = ref ? Compare(*ours, *ref, format) : Comparison{Outcome::ReferenceFails, {}};
  // The second reference is asked only for files listed as ReferenceWrong. If it fails or
  // disagrees with us too, the first outcome stands, and CheckFormat reports it as different from
  // the listing.
  if (c.outcome != Outcome::Match && known && known->outcome == Outcome::ReferenceWrong && format.secondReference) {
    const Frames second = RunReference(format.secondReference(file), file, cacheDir);
    if (second && Compare(*ours, *second, format).outcome == Outcome::Match) c.outcome = Outcome::ReferenceWrong;
  }
  return c;
}

}  // namespace

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Match:
      return "match";
    case Outcome::OursFails:
      return "ours fails";
    case Outcome::ReferenceFails:
      return "reference fails";
    case Outcome::BothFail:
      return "both fail";
    case Outcome::FrameCount:
      return "frame count";
    case Outcome::Size:
      return "size";
    case Outcome::Alpha:
      return "alpha";
    case Outcome::Pixels:
      return "pixels";
    case Outcome::ReferenceWrong:
      return "reference wrong";
  }
  return "?";
}

std::vector<std::string> MagickArgs(const std::string& coder, const fs::path& file,
                                    const std::vector<std::string>& options) {
  std::vector<std::string> args{"/usr/bin/convert", coder + ":" + file.string()};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-depth", "8", "PAM:-"});
  return args;
}

std::vector<std::string> FfmpegArgs(const fs::path& file) {
  return {"/usr/bin/ffmpeg", "-v",   "error", "-i",       file.string(), "-f",
          "image2pipe",      "-c:v", "pam",   "-pix_fmt", "rgba",        "-"};
}

Outcome CompareBuiltFile(const FormatCheck& format, const fs::path& file, std::string* detail) {
  // With no listed difference the outcome can never be ReferenceWrong, and the empty path turns
  // caching off.
  const Comparison c = CheckFile(format, file, nullptr, fs::path());
  if (detail) *detail = c.detail;
  return c.outcome;
}

void CheckFormat(const FormatCheck& format) {
  VANTREL_REQUIRE_CORPUS(format.folder, dir);
  // The command is only built here, not run; the folder stands in for a file to learn the
  // program's path.
  const fs::path program = format.reference(dir).front();
  if (!fs::exists(program)) GTEST_SKIP() << program << " not installed (scripts/setup); skipping " << format.folder;
  const bool verbose = std::getenv("VANTREL_REFERENCE_VERBOSE") != nullptr;
  int matches = 0, knownCount = 0, failures = 0, bad = 0;
  std::vector<bool> rowUsed(format.known.size());
  for (const ManifestRow& row : ManifestRows(format.folder)) {
    if (Listed(format.notOfFormat, row.relativePath)) continue;
    // Files under bad/ are decoded by our reader alone and either result is accepted; only a crash
    // or a hang would show.
    if (IsBad(row.relativePath)) {
      (void)DecodeOurs(row.fullPath,
                       format.maxFrames);  // must come back, whatever the bytes
      ++bad;
      continue;
    }
    const KnownDifference* known = FindKnown(format, row.relativePath);
    // The row's index is its distance from the start of the table.
    if (known) rowUsed[size_t(known - format.known.data())] = true;
    const Comparison c = CheckFile(format, row.fullPath, known, CacheDir());
    if (verbose) std::printf("  %-16s %-70s %s\n", OutcomeName(c.outcome), row.relativePath.c_str(), c.detail.c_str());
    if (c.outcome == Outcome::Match) {
      ++matches;
      if (known) {
        // The file counts as a match and as a failure, so the printed totals can exceed the number
        // of files.
        ++failures;
        ADD_FAILURE() << row.relativePath << " now matches the reference: remove its known difference ("
                      << known->reason << ")";
      }
    } else if (!known) {
      ++failures;
      ADD_FAILURE() << row.relativePath << ": " << OutcomeName(c.outcome) << " " << c.detail
                    << " (not a known difference)";
    } else if (known->outcome != c.outcome) {
      ++failures;
      ADD_FAILURE() << row.relativePath << ": " << OutcomeName(c.outcome) << " " << c.detail << ", listed as "
                    << OutcomeName(known->outcome) << " (" << known->reason << ")";
    } else {
      ++knownCount;
    }
  }
  // Catches misspelt parts, files gone from the corpus, and rows hidden by an earlier one that
  // matches the same files.
  for (size_t i = 0; i < format.known.size(); ++i)
    EXPECT_TRUE(rowUsed[i]) << "known difference \"" << format.known[i].pathPart << "\" names no corpus file";
  std::printf(
      "[reference] %s: %d match, %d known differences, %d failures; %d "
      "bad files handled\n",
      format.folder.c_str(), matches, knownCount, failures, bad);
}

}  // namespace vantrel::test::reference
