// vantrel-cli info: what a file's parameters say about it, without reading its pixels.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli_common.h"
#include "imaging/core/detect.h"
#include "imaging/core/format_table.h"
#include "imaging/core/imageio.h"
#include "imaging/frames/frame_route.h"
#include "imaging/video/video_frames.h"
#include "sources.h"

namespace vantrel::cli {

namespace {

const char kHelp[] =
    "usage: vantrel-cli info [--json] FILE...\n\n"
    "Describes each file: format, size, frame count, frame delay, resolution, bit depth and\n"
    "descriptive tags.\n\n"
    "options:\n"
    "      --json    one JSON array on stdout\n"
    "  -h, --help    this text\n\n"
    "Exit status: 0 every file described, 1 some could not be read, 2 usage error,\n"
    "3 none could be read.\n";

// What one file gave. A non-empty error means the description failed, and the printers and the
// exit status go by that field alone. Bits per pixel is not stored: both printers compute it as
// sampleBits * channels.
struct Facts {
  std::string file;
  std::string error;
  std::string format;
  int width = 0, height = 0, frames = 0, delayMs = 0;
  int dpiX = 0, dpiY = 0;
  int sampleBits = 0, channels = 0;
  // A list of pairs and not a map, because names repeat (a file may hold several comments) and the
  // order of adding is the order of printing.
  std::vector<std::pair<std::string, std::string>> tags;
};

void AddTag(Facts& f, const char* name, const std::string& value) {
  if (!value.empty()) f.tags.emplace_back(name, value);
}

// Reads the parameters first and turns to the video description only when they leave the format
// unknown or AVI. Each failure returns early with error set, so one bad file does not stop the
// others.
Facts Describe(const std::string& name) {
  Facts f;
  f.file = name;
  const std::filesystem::path file(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    f.error = std::filesystem::exists(file, ec) ? "not a file" : "no such file";
    return f;
  }
  const int code = DetectFileFormat(file, false);
  // Declared before io, which holds a pointer to it, so that it is destroyed after io.
  TIEBitmap none;
  TImageIO io(&none);
  // Covers both opening the stream and reading the parameters; an exception from either becomes
  // this file's error.
  try {
    TIEFileStream stream(file, TIEFileStream::Mode::Read);
    io.ParamsFromStreamFormat(stream, code);
  } catch (const std::exception&) {
    f.error = "cannot be opened";
    return f;
  }
  const TIOParamsVals& p = io.Params();
  bool avi = false;
  // LoadsAsVideo also reports through avi which kind of video it found, and DescribeVideo needs
  // that answer, so the two calls must stay in this order.
  if ((p.FileFormat == fmtUnknown || p.FileFormat == fmtAVI) && LoadsAsVideo(file, code, &avi)) {
    // Videos have no parameter read: the stream's own description.
    TVideoFacts v;
    if (!DescribeVideo(file, avi, v)) {
      f.error = NothingReadReason(file, "cannot be read");
      return f;
    }
    f.format = v.Format;
    f.width = v.Width;
    f.height = v.Height;
    f.frames = v.FrameCount;
    f.delayMs = v.FrameDelayMs;
    f.dpiX = f.dpiY = kDefaultDpi;
    // Splits bits per pixel into samples and channels so that their product gives the depth back:
    // 24 becomes 8 x 3, 8 becomes 8 x 1, and 4 and 1 stay whole in a single channel.
    f.sampleBits = v.BitCount == 1 ? 1 : v.BitCount == 4 ? 4 : 8;
    f.channels = v.BitCount <= 8 ? 1 : 3;
    return f;
  }
  if (p.FileFormat == fmtUnknown) {
    // Separates a file whose format was not detected from one that was recognised but whose
    // parameters could not be read; only the second has a loader's reason to give.
    f.error = code == fmtUnknown ? "unknown format" : LoadReasonOr(io.LoadOutcome(), io.LoadDetail(), "cannot be read");
    return f;
  }
  const TIEFileFormatInfo* entry = FormatByCode(p.FileFormat);
  // A code with no entry in the format table is still described, by its number.
  f.format = entry ? entry->DisplayName : "format " + std::to_string(p.FileFormat);
  f.width = p.ImageWidth;
  f.height = p.ImageHeight;
  f.frames = FrameCountOf(file);
  // GIF stores delays in hundredths of a second, so 7 becomes 70 ms. A delay of 0 leaves delayMs
  // at 0, which the text output prints as "none".
  if (p.FileFormat == fmtGIF && p.GifDelay > 0) f.delayMs = p.GifDelay * 10;
  if (p.FileFormat == fmtAVI) f.delayMs = p.AviFrameDelay;
  f.dpiX = p.ResolutionX;
  f.dpiY = p.ResolutionY;
  f.sampleBits = p.SampleBits;
  f.channels = p.ChannelCount;
  AddTag(f, "artist", p.TagArtist);
  AddTag(f, "title", p.TagXPTitle);
  AddTag(f, "comment", p.TagXPComment);
  AddTag(f, "author", p.TagXPAuthor);
  AddTag(f, "keywords", p.TagXPKeywords);
  AddTag(f, "subject", p.TagXPSubject);
  for (const std::string& c : p.GifComments) AddTag(f, "comment", c);
  for (const std::string& c : p.PnmComments) AddTag(f, "comment", c);
  // 0xFE is the JPEG comment marker; other markers are passed over. The text is built from the
  // whole data range, since marker data is not zero-terminated.
  for (const TJpegMarker& m : p.JpegMarkers)
    if (m.Marker == 0xFE) AddTag(f, "comment", std::string(m.Data.begin(), m.Data.end()));
  // Keys and values are two parallel lists, so the loop ends with the shorter one. These go in
  // directly and not through AddTag, so a key with an empty value is kept.
  for (size_t i = 0; i < p.PngTextKeys.size() && i < p.PngTextValues.size(); ++i)
    f.tags.emplace_back(p.PngTextKeys[i], p.PngTextValues[i]);
  AddTag(f, "document name", p.TiffDocumentName);
  AddTag(f, "description", p.TiffImageDescription);
  AddTag(f, "page name", p.TiffPageName);
  // The TIFF tag wins, and the raw file's own field fills in when it is empty. If both are empty,
  // AddTag drops the entry.
  AddTag(f, "make", p.TiffMake.empty() ? p.RawMake : p.TiffMake);
  AddTag(f, "model", p.TiffModel.empty() ? p.RawModel : p.TiffModel);
  AddTag(f, "date", p.TiffDateTime);
  AddTag(f, "software", p.TiffSoftware);
  AddTag(f, "copyright", p.TiffCopyright);
  return f;
}

void PrintText(const Facts& f) {
  std::printf("%s\n", f.file.c_str());
  std::printf("  format:      %s\n", f.format.c_str());
  std::printf("  size:        %d x %d\n", f.width, f.height);
  std::printf("  frames:      %d\n", f.frames);
  if (f.delayMs > 0) std::printf("  frame delay: %d ms\n", f.delayMs);
  else std::printf("  frame delay: none\n");
  std::printf("  resolution:  %d x %d dpi\n", f.dpiX, f.dpiY);
  // For 8 bits per sample and 3 channels this prints 24 bits per pixel.
  std::printf("  bit depth:   %d bits per pixel (%d per sample, %d %s)\n", f.sampleBits * f.channels, f.sampleBits,
              f.channels, f.channels == 1 ? "channel" : "channels");
  for (const auto& [name, value] : f.tags) std::printf("  %s: %s\n", name.c_str(), value.c_str());
}

// Writes one element of the array. JSON allows no trailing comma, so the caller says which element
// is last; this must hold on the error path too, where the object has only "file" and "error".
void PrintJson(const Facts& f, bool last) {
  std::printf("  {\"file\": %s", JsonString(f.file).c_str());
  if (!f.error.empty()) {
    std::printf(", \"error\": %s}%s\n", JsonString(f.error).c_str(), last ? "" : ",");
    return;
  }
  std::printf(", \"format\": %s, \"width\": %d, \"height\": %d, \"frames\": %d, \"delay_ms\": %d", JsonString(f.format).c_str(),
              f.width, f.height, f.frames, f.delayMs);
  std::printf(", \"resolution\": [%d, %d], \"bits_per_sample\": %d, \"channels\": %d, \"bits_per_pixel\": %d", f.dpiX,
              f.dpiY, f.sampleBits, f.channels, f.sampleBits * f.channels);
  std::printf(", \"tags\": [");
  // The separator goes before each tag but the first, so an empty list prints as [].
  for (size_t i = 0; i < f.tags.size(); ++i)
    std::printf("%s{\"name\": %s, \"value\": %s}", i ? ", " : "", JsonString(f.tags[i].first).c_str(),
                JsonString(f.tags[i].second).c_str());
  std::printf("]}%s\n", last ? "" : ",");
}

}  // namespace

// Describes the files one after another and prints each result at once, in argument order. Errors
// go to stderr in both modes, and with --json the failed file also keeps its place in the array.
int RunInfo(const std::vector<std::string>& args) {
  const std::string cmd = "info";
  bool json = false;
  std::vector<std::string> files;
  TArgs a(args);
  std::string arg;
  while (a.Next(arg)) {
    if (!a.IsOption(arg)) {
      files.push_back(arg);
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else {
      return UsageError(cmd, "unknown option '" + arg + "'");
    }
  }
  if (files.empty()) return UsageError(cmd, "no files");

  int failed = 0;
  if (json) std::printf("[\n");
  for (size_t i = 0; i < files.size(); ++i) {
    const Facts f = Describe(files[i]);
    if (!f.error.empty()) {
      ++failed;
      Error(cmd, f.file + ": " + f.error);
    }
    if (json) PrintJson(f, i + 1 == files.size());
    else if (f.error.empty()) PrintText(f);
  }
  if (json) std::printf("]\n");
  // Must come before the partial case: of 3 files, 3 failures give status 3, while 1 or 2 give
  // status 1. The list is not empty here, so zero failures cannot match.
  if (failed == int(files.size())) return kExitNothing;
  return failed ? kExitPartial : kExitOk;
}

}  // namespace vantrel::cli
