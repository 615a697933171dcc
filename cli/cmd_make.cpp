// vantrel-cli make: frames from the inputs, exported as the window's Save as exports ticked frames.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_common.h"
#include "imaging/core/detect.h"
#include "imaging/frames/export.h"
#include "imaging/frames/frame_list.h"
#include "imaging/frames/frame_prep.h"
#include "imaging/frames/frame_route.h"
#include "imaging/frames/frame_timing.h"
#include "imaging/video/video_decoder.h"
#include "imaging/video/video_rate.h"
#include "sources.h"

namespace vantrel::cli {

namespace {

const char kHelp[] =
    "usage: vantrel-cli make -o OUT.gif [options] INPUT...\n\n"
    "Writes the frames of the inputs, in order, into one looping animated GIF.\n"
    "An INPUT is a file (every page, image or frame it holds) or FILE:N / FILE:A-B for\n"
    "chosen frames, counted from 0. INPUT@MS gives that input's frames a delay of MS\n"
    "milliseconds (photo.jpg@500, anim.gif:0-3@80); an argument naming an existing file\n"
    "is always that file, so names such as photo@2x.png stay names.\n\n"
    "options:\n"
    "  -o, --output FILE     the GIF to write (replaced when it exists)\n"
    "  -W, --width N         output width, 1..2000\n"
    "  -H, --height N        output height, 1..2000\n"
    "                        without either: the size of the first frame's source; with one:\n"
    "                        the other follows that source's aspect ratio\n"
    "      --mode MODE       stretch (default), fit (pad with transparency) or cut (crop)\n"
    "      --delay MS        delay of every frame in milliseconds, 10..1000000 (INPUT@MS\n"
    "                        still wins for its input). Without it GIF and video frames keep\n"
    "                        their own timing, and other frames take the first source's own\n"
    "                        frame delay, else 200\n"
    "      --speed F         divide every delay by F, 0.01..100 (2: twice as fast)\n"
    "      --fps N           frames taken per second of a video, 0.1..100; the delays follow\n"
    "                        from the rate. Default: the video's own rate, at most 15 (as the\n"
    "                        window adds videos); a rate at or above the video's own takes\n"
    "                        every frame. FILE:A-B of a video takes every frame in the range\n"
    "      --reverse         play the frames backwards\n"
    "      --pingpong        play the frames forwards, then back (after --reverse)\n"
    "      --remove-alpha    blend transparency over white\n"
    "      --quality Q       best (default: the closest palette to each frame) or classic\n"
    "                        (the palettes of earlier versions, byte for byte)\n"
    "      --dither D        none (default) or floyd-steinberg (spread each pixel's colour\n"
    "                        error over its neighbours: smoother gradients, larger files)\n"
    "      --no-optimise     write every frame whole (by default a frame of the best quality\n"
    "                        stores only what changed since the frame before)\n"
    "      --threads N       worker threads (default: one per processor)\n"
    "  -v, --verbose         say what was written, and how many video frames were decoded\n"
    "  -q, --quiet           no progress bar\n"
    "  -h, --help            this text\n\n"
    "Exit status: 0 done, 1 some frames could not be used (the file holds the others),\n"
    "2 usage error, 3 nothing written.\n";

// The parsed command line. Zero can stand for "not given" in width, height, delay and fps because
// the accepted ranges all start above it.
struct Settings {
  std::string output;
  int width = 0, height = 0;  // 0: not given
  int mode = smStretch;
  int delay = 0;              // 0: not given
  double speed = 1;
  double fps = 0;             // 0: not given
  bool reverse = false, pingPong = false;
  bool removeAlpha = false;
  bool verbose = false;
  TQuality quality = TQuality::Best;
  TDither dither = TDither::None;
  bool optimise = true;
  // Zero is handed on to the export unchanged when --threads is absent.
  int threads = 0;
  bool quiet = false;
  std::vector<std::string> inputs;
};

// Fills s from the arguments and prints its own messages, so the caller only passes the status on.
// A repeated option overwrites the earlier one, while operands collect in order.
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
    // Fetches the option's value into the shared value variable. It reports a missing one itself,
    // so callers just return kExitUsage.
    auto need = [&](const char* what) {
      if (a.Value(arg, value)) return true;
      UsageError(cmd, "option " + name + " needs " + what);
      return false;
    };
    if (name == "-h" || name == "--help") {
      // Only noted here: the loop goes on, so a bad argument later in the line is still a usage
      // error.
      help = true;
    } else if (name == "-q" || name == "--quiet") {
      s.quiet = true;
    } else if (name == "--no-optimise") {
      s.optimise = false;
    } else if (name == "--remove-alpha") {
      s.removeAlpha = true;
    } else if (name == "--reverse") {
      s.reverse = true;
    } else if (name == "--pingpong") {
      s.pingPong = true;
    } else if (name == "-v" || name == "--verbose") {
      s.verbose = true;
    } else if (name == "--speed") {
      if (!need("a factor")) return kExitUsage;
      if (!ParseDecimal(value, kMinSpeed, kMaxSpeed, s.speed))
        return UsageError(cmd, "--speed must be a number from 0.01 to 100, not '" + value + "'");
    } else if (name == "--fps") {
      if (!need("frames per second")) return kExitUsage;
      if (!ParseDecimal(value, kMinVideoFps, kMaxVideoFps, s.fps))
        return UsageError(cmd, "--fps must be a number from 0.1 to 100, not '" + value + "'");
    } else if (name == "-o" || name == "--output") {
      if (!need("a file name")) return kExitUsage;
      s.output = value;
    } else if (name == "-W" || name == "--width" || name == "-H" || name == "--height") {
      if (!need("a number")) return kExitUsage;
      // Binds to the field the option names, so one range check and one message serve both sides.
      int& side = (name == "-W" || name == "--width") ? s.width : s.height;
      if (!ParseInt(value, kMinOutputSide, kMaxOutputSide, side))
        return UsageError(cmd, name + " must be a whole number from 1 to 2000, not '" + value + "'");
    } else if (name == "--mode") {
      if (!need("stretch, fit or cut")) return kExitUsage;
      if (value == "stretch") s.mode = smStretch;
      else if (value == "fit") s.mode = smFit;
      else if (value == "cut") s.mode = smCut;
      else return UsageError(cmd, "--mode must be stretch, fit or cut, not '" + value + "'");
    } else if (name == "--quality") {
      if (!need("best or classic")) return kExitUsage;
      if (value == "best") s.quality = TQuality::Best;
      else if (value == "classic") s.quality = TQuality::Classic;
      else return UsageError(cmd, "--quality must be best or classic, not '" + value + "'");
    } else if (name == "--dither") {
      if (!need("none or floyd-steinberg")) return kExitUsage;
      if (value == "none") s.dither = TDither::None;
      else if (value == "floyd-steinberg") s.dither = TDither::FloydSteinberg;
      else return UsageError(cmd, "--dither must be none or floyd-steinberg, not '" + value + "'");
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
  // Comes before the checks for output and inputs, so that --help works alone.
  if (help) return kExitOk;
  if (s.output.empty()) return UsageError(cmd, "no output file (-o OUT.gif)");
  if (s.inputs.empty()) return UsageError(cmd, "no input files");
  return kExitOk;
}

std::string Describe(const TExportFrame& f) {
  return f.SourcePath.string() + ", frame " + std::to_string(f.SourceIndex);
}

// The frames of the inputs, with what the first readable one tells about size and delay.
struct Listing {
  TFrameList list;
  bool partial = false;       // an input gave fewer frames than asked
  bool firstIsVideo = false;  // the first frame's size and delay come with its listing
};

// Lists one file without decoding GIF or video frames: the export decodes each once.
TExpandResult ListFile(const std::string& file, double fps) {
  // The listing still yields the references, and for videos the sizes and delays used later, but
  // leaves the decoding to the export.
  TExpandOptions o;
  o.MakeThumbnails = false;
  o.DecodeGifFrames = false;
  o.DecodeVideoFrames = false;
  o.VideoFps = fps;
  return ExpandFile(file, o);
}

// Frames first..last of a file: with their source's delays where the file gives them.
std::vector<TFrameRef> ChosenFrames(const std::string& file, int code, int first, int last) {
  std::vector<TFrameRef> chosen;
  std::vector<TFrameRef> listed;
  // Only GIF and video files are listed, since their frames carry delays of their own. The rate of
  // 0 asks for no thinning, so that positions in the listing can match frame numbers.
  if (LoadsAsGif(file, code) || LoadsAsVideo(file, code)) listed = ListFile(file, 0).Frames;
  for (int k = first; k <= last; ++k) {
    // Uses the listed frame only when it really is frame k. If the listing holds 6 frames and the
    // range is 5-6, frame 5 comes from it and frame 6 becomes a plain reference.
    if (size_t(k) < listed.size() && listed[size_t(k)].SourceIndex == k) {
      chosen.push_back(listed[size_t(k)]);
      continue;
    }
    TFrameRef ref;
    ref.SourcePath = file;
    ref.SourceIndex = k;
    chosen.push_back(std::move(ref));
  }
  return chosen;
}

// Adds one INPUT (FILE, FILE:N or FILE:A-B, then @MS). kExitOk, or kExitUsage after a message.
int AddInput(const std::string& cmd, const Settings& s, const std::string& input, Listing& out) {
  std::error_code ec;
  std::string text = input, digits;
  // Starts from --delay, which a valid @MS then replaces. ParseInt leaves it alone on failure.
  int ownDelay = s.delay;
  if (!std::filesystem::exists(input, ec) && SplitDelaySuffix(input, text, digits) &&
      !ParseInt(digits, kMinDelayMs, kMaxDelayMs, ownDelay))
    return UsageError(cmd, input + ": the delay after @ must be 10 to 1000000 milliseconds");
  std::string file = text;
  int first = 0, last = 0;
  const bool whole = std::filesystem::exists(text, ec) || !SplitFrameSuffix(text, file, first, last);
  // A missing input does not end the run: it marks the listing partial and returns kExitOk, so the
  // other inputs are still used and the final status becomes 1.
  if (!std::filesystem::is_regular_file(file, ec)) {
    Error(cmd, file + ": " + (std::filesystem::exists(file, ec) ? "not a file" : "no such file"));
    out.partial = true;
    return kExitOk;
  }
  const int code = DetectFileFormat(file, false);
  std::vector<TFrameRef> frames;
  if (whole) {
    const bool video = LoadsAsVideo(file, code);
    // A video is sampled at --fps, or at the default cap when that was not given. Other files get
    // 0, as the rate has no meaning for them.
    TExpandResult r = ListFile(file, video ? (s.fps > 0 ? s.fps : kDefaultVideoFpsCap) : 0);
    if (r.Frames.empty()) {
      Error(cmd, file + ": " + NothingReadReason(file, LoadReasonOr(r.Outcome, r.Detail, "no frame could be read")));
      out.partial = true;
      return kExitOk;
    }
    // A failure partway makes the result partial; stopping at the frame limit only prints a
    // message. When both are set, the failure is the one reported.
    if (r.Aborting) {
      Error(cmd, file + ": only the first " + std::to_string(r.Frames.size()) + " of " +
                     std::to_string(r.FrameCount) + " frames could be read (" +
                     LoadReasonOr(r.Outcome, r.Detail, "no reason given") + ")");
      out.partial = true;
    } else if (r.Truncated) {
      Error(cmd, file + ": " + std::to_string(r.FrameCount) + " frames; only the first " +
                     std::to_string(r.Frames.size()) + " are taken (the frame limit; FILE:A-B picks others)");
    }
    // Must be decided before the frames are moved out, and only while the list is still empty,
    // because the size and delay suggestion comes from the very first frame.
    if (out.list.Count() == 0) out.firstIsVideo = video && r.Frames[0].Width > 0 && r.Frames[0].Height > 0;
    frames = std::move(r.Frames);
  } else {
    // Unlike an unreadable file, a range that cannot be right is a usage error and stops the whole
    // command before anything is written.
    if (first > last) return UsageError(cmd, input + ": the range runs backwards");
    const int count = FrameCountOf(file);
    // With 5 frames the last valid number is 4. A count of 0 skips the check, and bad frames then
    // show up as export failures.
    if (count > 0 && last >= count)
      return UsageError(cmd, input + ": the file has " + std::to_string(count) +
                                 (count == 1 ? " frame" : " frames") + " (0 to " + std::to_string(count - 1) + ")");
    frames = ChosenFrames(file, code, first, last);
    // The range is not backwards here, so frames[0] exists. A plain reference has no size from a
    // listing, hence the test on the width.
    if (out.list.Count() == 0) out.firstIsVideo = LoadsAsVideo(file, code) && frames[0].Width > 0;
  }
  for (TFrameRef& f : frames) {
    // Reversing, ping-pong and the export all work on ticked frames, so every frame given on the
    // command line is ticked.
    f.Checked = true;
    // Without @MS or --delay the frame keeps whatever timing its listing gave it.
    if (ownDelay > 0) f.OwnDelayMs = ownDelay;
  }
  out.list.Insert(-1, std::move(frames));
  return kExitOk;
}

}  // namespace

// Runs in a fixed order: parse, list the inputs, settle size and delay, rearrange the list, take
// the export frames from it, export, report. The delay must be settled before the speed is
// applied, and the list must be final before the export frames are taken.
int RunMake(const std::vector<std::string>& args) {
  const std::string cmd = "make";
  Settings s;
  bool help = false;
  // With --help the text is printed and the status returned is Parse's own: 0 normally, or 2 if
  // another argument was wrong.
  if (int status = Parse(args, s, help); status != kExitOk || help) {
    if (help) std::fputs(kHelp, stdout);
    return status;
  }

  // The frame list, as the window's Add (whole files) or chosen frames.
  Listing listing;
  for (const std::string& input : s.inputs)
    if (int status = AddInput(cmd, s, input, listing); status != kExitOk) return status;
  TFrameList& list = listing.list;
  if (list.Count() == 0) {
    Error(cmd, "nothing written: no frames");
    return kExitNothing;
  }

  // Size and delay from the first frame's source, as Get Size and Delay time takes them; a
  // video's come with its listing, so that none of its frames is decoded twice.
  TExportOptions options;
  TOutputOptions& out = options.Output;
  out.SizeMode = s.mode;
  out.RemoveAlpha = s.removeAlpha;
  out.Quality = s.quality;
  out.Dither = s.dither;
  out.Optimise = s.optimise;
  TSizeAndDelay suggested;
  bool haveSuggestion = false;
  if (listing.firstIsVideo) {
    suggested.Width = list[0].Width;
    suggested.Height = list[0].Height;
    // A listing without a delay gives 0, which the choice of delay below treats as no suggestion.
    suggested.DelayMs = list[0].SourceDelayMs.value_or(0);
    haveSuggestion = true;
  } else if (s.width == 0 || s.height == 0 || s.delay == 0) {
    TWorkView probe;
    for (const TFrameRef& f : list.Frames())
      if ((haveSuggestion = GetSizeAndDelay(probe, f.SourcePath, f.SourceIndex, suggested) &&
                            suggested.Width > 0 && suggested.Height > 0))
        break;
  }
  // Only a missing size is fatal. If just the delay is unknown, the run goes on with the default.
  if ((s.width == 0 || s.height == 0) && !haveSuggestion) {
    Error(cmd, "nothing written: no frame could be read to take the size from (give -W and -H)");
    return kExitNothing;
  }
  // Rounds a computed side and keeps it within the output limits, so an extreme aspect ratio
  // cannot give a side of 0.
  auto side = [](double v) { return std::clamp(RoundHalfEven(v), kMinOutputSide, kMaxOutputSide); };
  // Both sides given: the source's aspect ratio plays no part in the size, and --mode decides how
  // frames are fitted to it.
  if (s.width && s.height) {
    out.Width = s.width;
    out.Height = s.height;
  } else if (s.width) {
    out.Width = s.width;
    // The ratio is worked out in double, as integer division would lose it. A 1920 x 1080 source
    // with -W 640 gives 640 / 1.778 = 360.
    out.Height = side(s.width / (double(suggested.Width) / suggested.Height));
  } else if (s.height) {
    out.Height = s.height;
    // The same ratio the other way: 1920 x 1080 with -H 360 gives 640.
    out.Width = side(s.height * (double(suggested.Width) / suggested.Height));
  } else {
    out.Width = side(suggested.Width);
    out.Height = side(suggested.Height);
  }
  // --delay wins, then the first source's own delay, then 200. The source's value is clamped to
  // the range --delay accepts, so a source delay of 5 ms becomes 10.
  out.DelayMs = s.delay ? s.delay
                        : (haveSuggestion && suggested.DelayMs > 0 ? std::clamp(suggested.DelayMs, kMinDelayMs, kMaxDelayMs)
                                                                   : 200);
  options.Threads = s.threads;

  // Needs the final out.DelayMs, which is passed in along with the factor. The default speed is
  // exactly 1, so the comparison reliably skips this step when --speed is absent.
  if (s.speed != 1) list.ScaleDelays(s.speed, out.DelayMs);
  // Reversing comes first, so the two together play backwards and then forwards.
  if (s.reverse) list.ReverseChecked();
  if (s.pingPong) list.PingPongChecked();
  // Taken once, after all rearranging. Failure positions reported by the export index into this
  // same vector, so it must not change before they are printed.
  const std::vector<TExportFrame> frames = TickedExportFrames(list);

  TProgressBar bar(!s.quiet && StderrIsTerminal(), "writing " + std::filesystem::path(s.output).filename().string());
  options.OnProgress = [&](int done, int total) { bar.Update(done, total); };
  TExportResult r = ExportGif(s.output, frames, options);
  // Clears the bar so the messages below start on an empty line.
  bar.Finish();

  for (const TFrameFailure& f : r.Failures) {
    // Position counts from 0 and the message from 1, so position 2 of 10 reads "frame 3 of 10".
    // The frame number inside the brackets is the index in the source file, which counts from 0 as
    // in FILE:N.
    const TExportFrame& frame = frames[size_t(f.Position)];
    Error(cmd, "left out frame " + std::to_string(f.Position + 1) + " of " + std::to_string(frames.size()) + " (" +
                   Describe(frame) + "): " + NothingReadReason(frame.SourcePath, f.Reason));
  }
  // Comes after the list of failures, so that when no frame was usable the user has seen the
  // reason for each one first.
  if (!r.Written) {
    Error(cmd, "nothing written: " + r.Error);
    return kExitNothing;
  }
  // Goes to stdout, apart from the errors and the progress bar on stderr.
  if (s.verbose) {
    std::printf("%s: %d frames, %d x %d; %lld video frames decoded\n", s.output.c_str(), r.FramesWritten, out.Width,
                out.Height, static_cast<long long>(VideoFramesDecodedInProcess()));
  }
  // Status 1 covers both kinds of loss: an input that gave fewer frames than asked while listing,
  // and a frame that failed during the export.
  return listing.partial || !r.Failures.empty() ? kExitPartial : kExitOk;
}

}  // namespace vantrel::cli
