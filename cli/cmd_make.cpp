// vantrel-cli make: frames from the inputs, exported as the window's Save as exports ticked frames.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_common.h"
#include "imaging/frames/export.h"
#include "imaging/frames/frame_list.h"
#include "imaging/frames/frame_prep.h"
#include "sources.h"

namespace vantrel::cli {

namespace {

const char kHelp[] =
    "usage: vantrel-cli make -o OUT.gif [options] INPUT...\n\n"
    "Writes the frames of the inputs, in order, into one looping animated GIF.\n"
    "An INPUT is a file (every page, image or frame it holds) or FILE:N / FILE:A-B for\n"
    "chosen frames, counted from 0.\n\n"
    "options:\n"
    "  -o, --output FILE     the GIF to write (replaced when it exists)\n"
    "  -W, --width N         output width, 1..2000\n"
    "  -H, --height N        output height, 1..2000\n"
    "                        without either: the size of the first frame's source; with one:\n"
    "                        the other follows that source's aspect ratio\n"
    "      --mode MODE       stretch (default), fit (pad with transparency) or cut (crop)\n"
    "      --delay MS        frame delay in milliseconds, 10..1000000; default: the first\n"
    "                        source's own frame delay, else 200\n"
    "      --remove-alpha    blend transparency over white\n"
    "      --threads N       worker threads (default: one per processor)\n"
    "  -q, --quiet           no progress bar\n"
    "  -h, --help            this text\n\n"
    "Exit status: 0 done, 1 some frames could not be used (the file holds the others),\n"
    "2 usage error, 3 nothing written.\n";

struct Settings {
  std::string output;
  int width = 0, height = 0;  // 0: not given
  int mode = smStretch;
  int delay = 0;              // 0: not given
  bool removeAlpha = false;
  int threads = 0;
  bool quiet = false;
  std::vector<std::string> inputs;
};

int Parse(const std::vector<std::string>& args, Settings& s, bool& help) {
  const std::string cmd = "make";
  TArgs a(args);
  std::string arg, value;
  while (a.Next(arg)) {
    if (!a.IsOption(arg)) {
      s.inputs.push_back(arg);
      continue;
    }
    const std::string name = OptionName(arg);
    auto need = [&](const char* what) {
      if (a.Value(arg, value)) return true;
      UsageError(cmd, "option " + name + " needs " + what);
      return false;
    };
    if (name == "-h" || name == "--help") {
      help = true;
    } else if (name == "-q" || name == "--quiet") {
      s.quiet = true;
    } else if (name == "--remove-alpha") {
      s.removeAlpha = true;
    } else if (name == "-o" || name == "--output") {
      if (!need("a file name")) return kExitUsage;
      s.output = value;
    } else if (name == "-W" || name == "--width" || name == "-H" || name == "--height") {
      if (!need("a number")) return kExitUsage;
      int& side = (name == "-W" || name == "--width") ? s.width : s.height;
      if (!ParseInt(value, kMinOutputSide, kMaxOutputSide, side))
        return UsageError(cmd, name + " must be a whole number from 1 to 2000, not '" + value + "'");
    } else if (name == "--mode") {
      if (!need("stretch, fit or cut")) return kExitUsage;
      if (value == "stretch") s.mode = smStretch;
      else if (value == "fit") s.mode = smFit;
      else if (value == "cut") s.mode = smCut;
      else return UsageError(cmd, "--mode must be stretch, fit or cut, not '" + value + "'");
    } else if (name == "--delay") {
      if (!need("milliseconds")) return kExitUsage;
      if (!ParseInt(value, kMinDelayMs, kMaxDelayMs, s.delay))
        return UsageError(cmd, "--delay must be a whole number of milliseconds from 10 to 1000000, not '" + value + "'");
    } else if (name == "--threads") {
      if (!need("a number")) return kExitUsage;
      if (!ParseInt(value, 1, 1024, s.threads))
        return UsageError(cmd, "--threads must be a whole number from 1 to 1024, not '" + value + "'");
    } else {
      return UsageError(cmd, "unknown option '" + arg + "'");
    }
  }
  if (help) return kExitOk;
  if (s.output.empty()) return UsageError(cmd, "no output file (-o OUT.gif)");
  if (s.inputs.empty()) return UsageError(cmd, "no input files");
  return kExitOk;
}

std::string Describe(const TExportFrame& f) {
  return f.SourcePath.string() + ", frame " + std::to_string(f.SourceIndex);
}

}  // namespace

int RunMake(const std::vector<std::string>& args) {
  const std::string cmd = "make";
  Settings s;
  bool help = false;
  if (int status = Parse(args, s, help); status != kExitOk || help) {
    if (help) std::fputs(kHelp, stdout);
    return status;
  }

  // The frame list, as the window's Add (whole files) or chosen frames.
  std::vector<TExportFrame> frames;
  bool partial = false;
  for (const std::string& input : s.inputs) {
    std::error_code ec;
    std::string file = input;
    int first = 0, last = 0;
    const bool whole = std::filesystem::exists(input, ec) || !SplitFrameSuffix(input, file, first, last);
    if (!std::filesystem::is_regular_file(file, ec)) {
      Error(cmd, file + ": " + (std::filesystem::exists(file, ec) ? "not a file" : "no such file"));
      partial = true;
      continue;
    }
    if (whole) {
      TExpandOptions o;
      o.MakeThumbnails = false;
      o.DecodeGifFrames = false;  // the export decodes them; a frame that fails is reported there
      TExpandResult r = ExpandFile(file, o);
      if (r.Frames.empty()) {
        Error(cmd, file + ": no frame could be read");
        partial = true;
        continue;
      }
      if (r.Aborting) {
        Error(cmd, file + ": only the first " + std::to_string(r.Frames.size()) + " of " +
                       std::to_string(r.FrameCount) + " frames could be read");
        partial = true;
      } else if (r.Truncated) {
        Error(cmd, file + ": " + std::to_string(r.FrameCount) + " frames; only the first " +
                       std::to_string(r.Frames.size()) + " are taken (the frame limit; FILE:A-B picks others)");
      }
      for (const TFrameRef& f : r.Frames) frames.push_back({f.SourcePath, f.SourceIndex});
      continue;
    }
    if (first > last) return UsageError(cmd, input + ": the range runs backwards");
    const int count = FrameCountOf(file);
    if (count > 0 && last >= count)
      return UsageError(cmd, input + ": the file has " + std::to_string(count) +
                                 (count == 1 ? " frame" : " frames") + " (0 to " + std::to_string(count - 1) + ")");
    for (int k = first; k <= last; ++k) frames.push_back({file, k});
  }
  if (frames.empty()) {
    Error(cmd, "nothing written: no frames");
    return kExitNothing;
  }

  // Size and delay from the first frame's source, as Get Size and Delay time takes them.
  TExportOptions options;
  TOutputOptions& out = options.Output;
  out.SizeMode = s.mode;
  out.RemoveAlpha = s.removeAlpha;
  TSizeAndDelay suggested;
  bool haveSuggestion = false;
  if (s.width == 0 || s.height == 0 || s.delay == 0) {
    TWorkView probe;
    for (const TExportFrame& f : frames)
      if ((haveSuggestion = GetSizeAndDelay(probe, f.SourcePath, f.SourceIndex, suggested) &&
                            suggested.Width > 0 && suggested.Height > 0))
        break;
  }
  if ((s.width == 0 || s.height == 0) && !haveSuggestion) {
    Error(cmd, "nothing written: no frame could be read to take the size from (give -W and -H)");
    return kExitNothing;
  }
  auto side = [](double v) { return std::clamp(RoundHalfEven(v), kMinOutputSide, kMaxOutputSide); };
  if (s.width && s.height) {
    out.Width = s.width;
    out.Height = s.height;
  } else if (s.width) {
    out.Width = s.width;
    out.Height = side(s.width / (double(suggested.Width) / suggested.Height));
  } else if (s.height) {
    out.Height = s.height;
    out.Width = side(s.height * (double(suggested.Width) / suggested.Height));
  } else {
    out.Width = side(suggested.Width);
    out.Height = side(suggested.Height);
  }
  out.DelayMs = s.delay ? s.delay
                        : (haveSuggestion && suggested.DelayMs > 0 ? std::clamp(suggested.DelayMs, kMinDelayMs, kMaxDelayMs)
                                                                   : 200);
  options.Threads = s.threads;

  TProgressBar bar(!s.quiet && StderrIsTerminal(), "writing " + std::filesystem::path(s.output).filename().string());
  options.OnProgress = [&](int done, int total) { bar.Update(done, total); };
  TExportResult r = ExportGif(s.output, frames, options);
  bar.Finish();

  for (const TFrameFailure& f : r.Failures) {
    Error(cmd, "left out frame " + std::to_string(f.Position + 1) + " of " + std::to_string(frames.size()) + " (" +
                   Describe(frames[size_t(f.Position)]) + "): " + f.Reason);
  }
  if (!r.Written) {
    Error(cmd, "nothing written: " + r.Error);
    return kExitNothing;
  }
  return partial || !r.Failures.empty() ? kExitPartial : kExitOk;
}

}  // namespace vantrel::cli
