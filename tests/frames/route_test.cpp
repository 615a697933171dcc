// Which way a file's frames are read, by content and name, and that every place that reads
// frames or counts them takes that way.
#include <gtest/gtest.h>

#include <algorithm>

#include "frames/frames_fixtures.h"
#include "glue/glue_fixtures.h"
#include "ico/ico_fixture.h"
#include "imaging/core/detect.h"
#include "imaging/core/format_route.h"
#include "imaging/frames/export.h"
#include "imaging/frames/frame_list.h"
#include "imaging/frames/frame_prep.h"
#include "imaging/frames/frame_route.h"

namespace vantrel {
namespace {

using test::TempDir;

// One small file of each kind the routes tell apart; `width` is the last frame's shown width.
struct Content {
  const char* kind;
  std::vector<uint8_t> bytes;
  int frames;
  int width;
};

std::vector<Content> Contents() {
  std::vector<test::TiffPage> pages = {{10, 8}, {11, 8}};
  std::vector<test::DirSpec> icons;
  for (int size : {16, 32, 48}) {
    test::DibSpec dib;
    dib.width = dib.height = size;
    dib.bits = 24;
    icons.push_back(test::IconEntry(dib));
  }
  const std::vector<uint8_t> dicomPixels(4 * 3 * 3, 100);
  // 9 x 4 black-and-white WBMP: nothing in it that content detection knows.
  std::vector<uint8_t> wbmp = {0, 0, 9, 4};
  wbmp.resize(wbmp.size() + 4 * 2, 0xA5);
  // A WMF with a 30 x 20 window and nothing drawn.
  const std::vector<uint8_t> wmf = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    5, 0, 0, 0, 0x0C, 0x02, 20, 0, 30, 0, 3, 0, 0, 0, 0, 0};
  const std::string ppm = "P6\n7 5\n255\n" + std::string(7 * 5 * 3, '\x40');
  return {
      {"gif", test::BuildGif(test::ComposedAnimation()), 5, 24},
      {"tif", test::BuildTiff(pages), 2, 11},
      {"ico", test::BuildDirectory(1, icons), 3, 48},
      {"dcm", test::MakeDicom(4, 3, 3, 1, 8, "MONOCHROME2", dicomPixels), 3, 4},
      {"ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()), 1, 7},
      {"wmf", wmf, 1, 30},
      {"wbmp", wbmp, 1, 9},
      {"noise", std::vector<uint8_t>(40, 0xEE), 0, 0},
  };
}

struct RouteCase {
  const char* kind;
  const char* name;
  TFrameRoute route;
  int format;
  bool readable;  // the frames can be read (else the file gives none)
};

// Content first; the name only when the content names no format with a reader.
const RouteCase kCases[] = {
    {"gif", "a.gif", TFrameRoute::Gif, fmtGIF, true},
    {"gif", "a.png", TFrameRoute::Gif, fmtGIF, true},
    {"tif", "a.tif", TFrameRoute::Pages, fmtTIFF, true},
    {"tif", "a.gif", TFrameRoute::Pages, fmtTIFF, true},
    {"ico", "a.ico", TFrameRoute::Pages, fmtICO, true},
    {"ico", "a.xyz", TFrameRoute::Pages, fmtICO, true},
    {"dcm", "a.dcm", TFrameRoute::Pages, fmtDICOM, true},
    {"dcm", "a.gif", TFrameRoute::Pages, fmtDICOM, true},
    {"dcm", "a.avi", TFrameRoute::Pages, fmtDICOM, true},
    {"ppm", "a.ppm", TFrameRoute::Still, fmtPXM, true},
    {"ppm", "a.gif", TFrameRoute::Still, fmtPXM, true},
    {"ppm", "a.wmf", TFrameRoute::Still, fmtPXM, true},
    {"ppm", "a.xyz", TFrameRoute::Still, fmtPXM, true},
    {"wmf", "a.png", TFrameRoute::Metafile, fmtWMF, true},
    {"wbmp", "a.wbmp", TFrameRoute::Still, fmtWBMP, true},
    {"wbmp", "a.gif", TFrameRoute::Gif, fmtGIF, false},
    {"wbmp", "a.pdf", TFrameRoute::Video, fmtUnknown, false},
    {"noise", "a.tif", TFrameRoute::Pages, fmtTIFF, false},
    {"noise", "a.avi", TFrameRoute::Video, fmtAVI, false},
    {"noise", "a.xyz", TFrameRoute::Video, fmtUnknown, false},
};

// The case's content written under the case's name.
class RouteFiles {
 public:
  const Content& Of(const RouteCase& c) const {
    return *std::find_if(contents_.begin(), contents_.end(), [&](const Content& k) { return std::string(k.kind) == c.kind; });
  }
  std::filesystem::path Write(const RouteCase& c) const {
    const std::filesystem::path file = dir_ / (std::string(c.kind) + "-" + c.name);
    test::WriteFileBytes(file, Of(c).bytes);
    return file;
  }

 private:
  TempDir dir_;
  std::vector<Content> contents_ = Contents();
};

TEST(Routes, ContentDecidesAndTheNameOnlyWhenTheContentSaysNothing) {
  RouteFiles files;
  for (const RouteCase& c : kCases) {
    const std::filesystem::path file = files.Write(c);
    const std::string what = file.filename().string();
    const TSourceRoute route = RouteOf(file);
    EXPECT_EQ(route.Route, c.route) << what;
    EXPECT_EQ(route.Format, c.format) << what;
    const int code = DetectFileFormat(file, false);
    EXPECT_EQ(LoadsAsGif(file, code), c.route == TFrameRoute::Gif) << what;
    EXPECT_EQ(LoadsAsVideo(file, code), c.route == TFrameRoute::Video) << what;
  }
}

// Every place that reads or counts a file's frames agrees with its route.
TEST(Routes, EveryReaderOfFramesFollowsTheRoute) {
  RouteFiles files;
  for (const RouteCase& c : kCases) {
    const std::filesystem::path file = files.Write(c);
    const Content& content = files.Of(c);
    const std::string what = file.filename().string();
    const int frames = c.readable ? content.frames : 0;
    const bool still = c.route == TFrameRoute::Still || c.route == TFrameRoute::Metafile;

    EXPECT_EQ(FileFrameCount(file), frames) << what;

    TExpandOptions options;
    options.MakeThumbnails = false;
    const TExpandResult expanded = ExpandFile(file, options);
    // A still file is listed by name alone; its picture is read when it is shown.
    EXPECT_EQ(int(expanded.Frames.size()), still ? 1 : frames) << what;

    const int last = std::max(0, frames - 1);
    TWorkView view;
    EXPECT_EQ(LoadFrame(view, file, last), c.readable) << what;
    TFrameSourceCache cache;
    TWorkView cached;
    EXPECT_EQ(LoadFrame(cached, file, last, &cache), c.readable) << what;

    TWorkView probe;
    TSizeAndDelay found;
    EXPECT_EQ(GetSizeAndDelay(probe, file, last, found), c.readable) << what;
    if (c.readable) EXPECT_EQ(found.Width, content.width) << what;

    TIEBitmap thumb;
    EXPECT_EQ(LoadThumbnail(file, thumb, 60, 60), c.readable) << what;
  }
}

// A still picture named ".gif" is written as a still: with the delay setting, and in the same
// bytes as under its own name.
TEST(Routes, AStillNamedGifExportsAsAStill) {
  TempDir dir;
  test::WritePpm(dir / "still.ppm", 6, 4, test::Gradient());
  test::WriteFileBytes(dir / "still.gif", test::ReadFileBytes(dir / "still.ppm"));
  TExportOptions options;
  options.Output.Width = 6;
  options.Output.Height = 4;
  options.Output.DelayMs = 300;
  ASSERT_TRUE(ExportGif(dir / "own.gif", {{dir / "still.ppm", 0}, {dir / "still.ppm", 0}}, options).Written);
  ASSERT_TRUE(ExportGif(dir / "named.gif", {{dir / "still.gif", 0}, {dir / "still.gif", 0}}, options).Written);
  const std::vector<uint8_t> named = test::ReadFileBytes(dir / "named.gif");
  EXPECT_EQ(test::GifDelays(named), (std::vector<int>{30, 30}));
  EXPECT_EQ(named, test::ReadFileBytes(dir / "own.gif"));
}

}  // namespace
}  // namespace vantrel
