// vantrel-cli decode: one frame as LoadFrame gives it, written as PAM or PPM.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_common.h"
#include "imaging/core/format_table.h"
#include "imaging/frames/frame_prep.h"
#include "sources.h"

namespace vantrel::cli {

namespace {

const char kHelp[] =
    "usage: vantrel-cli decode FILE [--frame N] -o OUT.pam\n\n"
    "Writes frame N (from 0; GIF frames composed as a viewer shows them) as it is loaded for\n"
    "export, before resizing. OUT.pam gets colour and transparency (TUPLTYPE RGB or\n"
    "RGB_ALPHA); OUT.ppm gets colour only.\n\n"
    "options:\n"
    "      --frame N     the frame to write (default 0)\n"
    "  -o, --output FILE the picture to write, .pam or .ppm\n"
    "  -h, --help        this text\n\n"
    "Exit status: 0 done, 2 usage error, 3 nothing written.\n";

// Rows of R G B (and A) bytes from the picture, whatever its pixel format.
bool WritePicture(const std::filesystem::path& out, TIEBitmap& picture, bool pam, std::string& error) {
  // Conversion happens on a copy, because the alpha plane is read from the caller's picture
  // further down and that picture must stay as it was loaded.
  TIEBitmap rgb;
  rgb.CopyFrom(picture);
  if (rgb.PixelFormat() != ie24RGB) rgb.ChangePixelFormat(ie24RGB);
  // The result of the conversion is judged by the state it leaves: there must be pixels, and they
  // must be 24-bit, since the row loop reads three bytes per pixel.
  if (!rgb.HasPixels() || rgb.PixelFormat() != ie24RGB) {
    error = "the picture cannot be converted to RGB";
    return false;
  }
  // PPM has no place for transparency, so the plane is used only for PAM. This one flag decides
  // the header's DEPTH and TUPLTYPE as well as the channel count, which must agree for the file to
  // be readable.
  const bool alpha = pam && picture.HasAlphaPlane();
  const int w = rgb.Width(), h = rgb.Height();
  std::string head;
  if (pam) {
    head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) + "\nDEPTH " + (alpha ? "4" : "3") +
           "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
  } else {
    head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  }
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  // ok carries the first failure through the rest: the row loop stops on it, and the file is still
  // closed before the error is reported.
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> row(size_t(w) * size_t(channels));
  TIEBitmap* plane = alpha ? &picture.AlphaPlane() : nullptr;
  for (int y = 0; ok && y < h; ++y) {
    const uint8_t* src = rgb.RowPointer(y);
    const uint8_t* a = plane ? plane->RowPointer(y) : nullptr;
    for (int x = 0; x < w; ++x) {
      uint8_t* d = row.data() + size_t(x) * size_t(channels);
      // The bitmap stores blue, green, red, while PAM and PPM want red, green, blue. For x = 2 the
      // source bytes are 6, 7 and 8, written in the order 8, 7, 6.
      d[0] = src[x * 3 + 2];
      d[1] = src[x * 3 + 1];
      d[2] = src[x * 3];
      if (a) d[3] = a[x];
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // Buffered data may reach the disk only here, so a full disk can show up as a failed close. The
  // close must therefore count as part of the write.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    error = std::strerror(errno);
    // A truncated picture is not left behind under the requested name.
    std::filesystem::remove(out);
  }
  return ok;
}

}  // namespace

// Checks everything that can be checked from the arguments first, then the input file, then the
// frame number, and only then loads and writes. Problems with the request give status 2; problems
// with reading or writing give 3.
int RunDecode(const std::vector<std::string>& args) {
  const std::string cmd = "decode";
  std::vector<std::string> files;
  std::string output, value;
  int frame = 0;
  TArgs a(args);
  std::string arg;
  while (a.Next(arg)) {
    if (!a.IsOption(arg)) {
      files.push_back(arg);
      continue;
    }
    const std::string name = OptionName(arg);
    if (name == "-h" || name == "--help") {
      // Help ends the command as soon as it is reached, so arguments after it are not examined,
      // while a bad option before it has already been reported.
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else if (name == "--frame") {
      if (!a.Value(arg, value) || !ParseInt(value, 0, 1 << 30, frame))
        return UsageError(cmd, "--frame needs a frame number from 0");
    } else if (name == "-o" || name == "--output") {
      if (!a.Value(arg, output)) return UsageError(cmd, "option " + name + " needs a file name");
    } else {
      return UsageError(cmd, "unknown option '" + arg + "'");
    }
  }
  if (files.size() != 1) return UsageError(cmd, files.empty() ? "no file" : "one file at a time");
  if (output.empty()) return UsageError(cmd, "no output file (-o OUT.pam)");
  const std::string ext = LowerExtension(output);
  if (ext != ".pam" && ext != ".ppm") return UsageError(cmd, "the output must end in .pam or .ppm");
  const std::string& file = files[0];
  // Passing an error_code selects the overload that does not throw, so a path that cannot be
  // examined ends in the message below.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    Error(cmd, file + ": no such file");
    return kExitNothing;
  }
  const int count = FrameCountOf(file);
  // Frames count from 0: with a count of 3, frames 0 to 2 pass and 3 is refused. A count of 0
  // skips this test and leaves the verdict to LoadFrame.
  if (count > 0 && frame >= count)
    return UsageError(cmd, file + " has " + std::to_string(count) + (count == 1 ? " frame" : " frames") +
                               "; --frame " + std::to_string(frame) + " is beyond it");

  TWorkView view;
  if (!LoadFrame(view, file, frame)) {
    // The reason comes from the same view that tried the load. The empty fallback lets the message
    // drop its ": reason" tail when there is nothing to add.
    const std::string reason = LoadReasonOr(view.IO().LoadOutcome(), view.IO().LoadDetail(), "");
    Error(cmd, file + ": frame " + std::to_string(frame) + " could not be read" + (reason.empty() ? "" : ": " + reason));
    return kExitNothing;
  }
  std::string error;
  if (!WritePicture(output, view.Bitmap(), ext == ".pam", error)) {
    Error(cmd, "cannot write " + output + ": " + error);
    return kExitNothing;
  }
  return kExitOk;
}

}  // namespace vantrel::cli
