// vantrel-cli frames: the frames the window's strip would get from a file.
#include <cstdio>
#include <string>
#include <vector>

#include "cli_common.h"
#include "imaging/core/imageio.h"
#include "imaging/frames/frame_list.h"
#include "imaging/frames/frame_prep.h"
#include "sources.h"

namespace vantrel::cli {

namespace {

const char kHelp[] =
    "usage: vantrel-cli frames [-q] FILE\n\n"
    "Lists the frames adding the file gives: every page, image or frame it holds (one for a\n"
    "still picture), with its index, size and display delay.\n\n"
    "options:\n"
    "  -q, --quiet   no progress bar\n"
    "  -h, --help    this text\n\n"
    "Exit status: 0 done, 1 a frame could not be read (the ones before it are listed),\n"
    "2 usage error, 3 no frame could be read.\n";

}  // namespace

// Expands the file into frame references without thumbnails, fills in sizes that the expansion
// left open, then prints the table. Nothing goes to stdout before every size is known, so a failed
// probe leaves no half table there.
int RunFrames(const std::vector<std::string>& args) {
  const std::string cmd = "frames";
  std::vector<std::string> files;
  bool quiet = false;
  TArgs a(args);
  std::string arg;
  while (a.Next(arg)) {
    if (!a.IsOption(arg)) {
      files.push_back(arg);
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else {
      return UsageError(cmd, "unknown option '" + arg + "'");
    }
  }
  if (files.size() != 1) return UsageError(cmd, files.empty() ? "no file" : "one file at a time");
  const std::string& file = files[0];

  TProgressBar bar(!quiet && StderrIsTerminal(), "reading");
  TExpandOptions options;
  options.MakeThumbnails = false;
  // Progress arrives as a percentage, hence the fixed total of 100.
  options.OnProgress = [&](int percent) { bar.Update(percent, 100); };
  TExpandResult r = ExpandFile(file, options);
  // Erases the bar before any message or table row is printed, so they do not land on its line.
  bar.Finish();
  if (r.Frames.empty()) {
    Error(cmd, file + ": " + NothingReadReason(file, LoadReasonOr(r.Outcome, r.Detail, "no frame could be read")));
    return kExitNothing;
  }
  // Taken by non-const reference because the sizes found here are written back for the table
  // below.
  for (TFrameRef& f : r.Frames) {
    if (!f.Lazy) continue;
    // A still file is not decoded when added: its size comes from its parameters, and one
    // whose parameters cannot be read is dropped as the strip drops a thumbnail that fails.
    TWorkView probe;
    TSizeAndDelay sd;
    if (!GetSizeAndDelay(probe, f.SourcePath, f.SourceIndex, sd)) {
      Error(cmd, file + ": no frame could be read");
      return kExitNothing;
    }
    f.Width = sd.Width;
    f.Height = sd.Height;
  }
  std::printf("%-7s %-13s %s\n", "index", "size", "delay");
  for (const TFrameRef& f : r.Frames) {
    const std::string size = std::to_string(f.Width) + " x " + std::to_string(f.Height);
    // Video frames list their frame duration (a media frame's display delay is in hundredths).
    const int delay = !f.Lazy && f.Params.AviFrameDelay > 0 ? f.Params.AviFrameDelay : f.DisplayDelayMs;
    std::printf("%-7d %-13s %d ms\n", f.SourceIndex, size.c_str(), delay);
  }
  // Reaching the frame limit is reported but does not change the exit status by itself.
  if (r.Truncated)
    Error(cmd, file + ": " + std::to_string(r.FrameCount) + " frames; only the first " +
                   std::to_string(r.Frames.size()) + " are listed (the frame limit)");
  // The frames before the failure are already listed. Indexes count from 0, so with 4 frames
  // listed (0 to 3) the number of listed frames, 4, is also the index of the one that failed.
  if (r.Aborting) {
    Error(cmd, file + ": frame " + std::to_string(r.Frames.size()) + " could not be read (" +
                   LoadReasonOr(r.Outcome, r.Detail, "no reason given") + "); " + std::to_string(r.Frames.size()) +
                   " of " + std::to_string(r.FrameCount) + " listed");
    return kExitPartial;
  }
  return kExitOk;
}

}  // namespace vantrel::cli
