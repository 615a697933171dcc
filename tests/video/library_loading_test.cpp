// The video libraries are loaded when a video is first opened, not when a program starts; when
// they cannot be loaded, opening a video fails with its own reason.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "imaging/video/ffmpeg_api.h"
#include "imaging/video/video_decoder.h"
#include "imaging/video/video_frames.h"
#include "support/test_support.h"
#include "video_fixtures.h"

namespace vantrel::test {
namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The command-line program's stderr, with the dynamic loader naming every library it loads.
std::string LoaderLog(const TempDir& dir, const std::vector<std::string>& args, int& status) {
  std::string command = "cd " + Quote(dir.path().string()) + " && LD_DEBUG=libs " + Quote(VANTREL_CLI_PATH);
  for (const std::string& a : args) command += " " + Quote(a);
  command += " >/dev/null 2>" + Quote((dir / "stderr.txt").string());
  const int raw = std::system(command.c_str());
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(dir / "stderr.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WritePpm(const std::filesystem::path& file, int width, int height) {
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bytes.append(size_t(width) * size_t(height) * 3, char(0x80));
  std::ofstream(file, std::ios::binary) << bytes;
}

ClipSpec ShortAvi() {
  ClipSpec spec;
  spec.frames = 5;
  return spec;
}

TEST(VideoLibraryLoading, TheProgramLoadsThemOnlyWhenItOpensAVideo) {
  TempDir dir;
  WritePpm(dir / "a.ppm", 40, 30);
  WritePpm(dir / "b.ppm", 40, 30);
  std::string error;
  ASSERT_TRUE(WriteClip(dir / "clip.avi", ShortAvi(), &error)) << error;
  struct Case {
    std::vector<std::string> args;
    bool loadsVideoLibraries;
  } cases[] = {
      {{"--help"}, false},
      {{"make", "-q", "-o", "stills.gif", "a.ppm", "b.ppm"}, false},
      {{"info", "clip.avi"}, true},
      {{"make", "-q", "-o", "video.gif", "clip.avi"}, true},
  };
  for (const Case& c : cases) {
    const std::string name = c.args.back();
    int status = -1;
    const std::string log = LoaderLog(dir, c.args, status);
    EXPECT_EQ(status, 0) << name << "\n" << log;
    // The loader's own trace proves it is watched: the C library is always named.
    ASSERT_NE(log.find("find library=libc.so"), std::string::npos) << name << "\n" << log;
    EXPECT_EQ(log.find("libavformat.so") != std::string::npos, c.loadsVideoLibraries) << name;
    EXPECT_EQ(log.find("libavcodec.so") != std::string::npos, c.loadsVideoLibraries) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "stills.gif"));
  EXPECT_TRUE(std::filesystem::exists(dir / "video.gif"));
}

TEST(VideoLibraryLoading, AMissingLibraryOrFunctionFailsOpeningWithTheReason) {
  TempDir dir;
  const auto file = dir / "clip.avi";
  std::string error;
  ASSERT_TRUE(WriteClip(file, ShortAvi(), &error)) << error;
  const std::vector<uint8_t> bytes = ReadFileBytes(file);

  TFFmpegLibraries noFormat;
  noFormat.Format = "libavformat.so.9999";
  TFFmpegLibraries noScaler;
  noScaler.Scale = noScaler.Util;  // a library that lacks the scaler's functions
  struct Case {
    const char* what;
    TFFmpegLibraries libraries;
    const char* named;
  } cases[] = {
      {"library missing", noFormat, "libavformat.so.9999"},
      {"function missing", noScaler, "sws_getCachedContext"},
  };
  for (const Case& c : cases) {
    TScopedFFmpegForTesting missing(c.libraries);
    TVideoDecoder dec;
    EXPECT_EQ(dec.OpenMemory(bytes.data(), bytes.size()), TVideoOpen::NoVideoSupport) << c.what;
    EXPECT_EQ(dec.OpenFile(file), TVideoOpen::NoVideoSupport) << c.what;
    EXPECT_FALSE(dec.IsOpen());
    TIEBitmap frame;
    EXPECT_EQ(dec.FrameByNumber(0, &frame), TVideoFrameStatus::NotOpen) << c.what;
    const std::string problem = VideoSupportProblem();
    EXPECT_NE(problem.find(c.named), std::string::npos) << c.what << ": " << problem;

    // The AVI route does not hand such a file to the media route: both would fail alike.
    const TVideoExpandResult r = ExpandVideo(file, true, [](auto&&...) { return true; });
    EXPECT_TRUE(r.Aborting) << c.what;
    EXPECT_FALSE(r.HandedToMedia) << c.what;
    EXPECT_EQ(r.Delivered, 0) << c.what;
    TVideoFacts facts;
    EXPECT_FALSE(DescribeVideo(file, false, facts)) << c.what;
  }

  // The process's own libraries answer again once the test's are gone.
  TVideoDecoder dec;
  EXPECT_EQ(dec.OpenMemory(bytes.data(), bytes.size()), TVideoOpen::Ok);
  EXPECT_EQ(VideoSupportProblem(), "");
}

}  // namespace
}  // namespace vantrel::test
