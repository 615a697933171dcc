// The command line on video files: info, frames, decode and make, with frame ranges and the
// video's own frame duration as the default delay. Clips are made by the ffmpeg program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "imaging/core/imageio.h"
#include "imaging/gif/gif_reader.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using test::TempDir;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Result {
  int status = -1;
  std::string out, err;
};

Result Run(const TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
  std::string command = "cd " + Quote(dir.path().string()) + " && " + Quote(program);
  for (const std::string& a : args) command += " " + Quote(a);
  command += " >" + Quote((dir / "stdout.txt").string()) + " 2>" + Quote((dir / "stderr.txt").string());
  Result r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(dir / "stdout.txt");
  r.err = Slurp(dir / "stderr.txt");
  return r;
}

Result Cli(const TempDir& dir, const std::vector<std::string>& args) { return Run(dir, VANTREL_CLI_PATH, args); }

// 100 frames of 160 x 90 at 25 per second in MP4, and 12 frames at 30000/1001 in AVI.
bool MakeClips(const TempDir& dir) {
  const char* ffmpeg = "/usr/bin/ffmpeg";
  if (::access(ffmpeg, X_OK) != 0) return false;
  const Result mp4 = Run(dir, ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25", "-t",
                                       "4", "-c:v", "mpeg4", "-q:v", "3", "clip.mp4"});
  const Result avi = Run(dir, ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=30000/1001",
                                       "-frames:v", "12", "-c:v", "mjpeg", "clip.avi"});
  return mp4.status == 0 && avi.status == 0;
}

int GifDelayOf(const std::filesystem::path& file, int frame) {
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  io.Params().SetFrameIndex(frame);
  io.LoadGifFile(file);
  return io.Aborting() ? -1 : io.Params().GifDelay;
}

TEST(VideoCli, InfoFramesDecodeAndMake) {
  TempDir dir;
  if (!MakeClips(dir)) GTEST_SKIP() << "the ffmpeg program is needed to make the clips";

  Result r = Cli(dir, {"info", "clip.mp4"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("size:        160 x 90"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frames:      100"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frame delay: 40 ms"), std::string::npos) << r.out;
  r = Cli(dir, {"info", "clip.avi"});
  EXPECT_NE(r.out.find("frames:      12"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frame delay: 33 ms"), std::string::npos) << r.out;

  r = Cli(dir, {"frames", "-q", "clip.mp4"});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t lines = 0;
  for (size_t at = 0; (at = r.out.find("160 x 90      40 ms", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 100u) << r.out;

  r = Cli(dir, {"decode", "clip.mp4", "--frame", "99", "-o", "last.ppm"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(dir / "last.ppm").rfind("P6\n160 90\n255\n", 0), 0u);
  r = Cli(dir, {"decode", "clip.mp4", "--frame", "100", "-o", "none.ppm"});
  EXPECT_EQ(r.status, 2);

  // A range of frames, with the video's frame duration as the delay.
  r = Cli(dir, {"make", "-q", "-o", "first50.gif", "clip.mp4:0-49"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(GifFrameCountOfFile(dir / "first50.gif"), 50);
  EXPECT_EQ(GifDelayOf(dir / "first50.gif", 0), 4);
  r = Cli(dir, {"make", "-q", "-o", "x.gif", "clip.mp4:90-100"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("100 frames"), std::string::npos) << r.err;

  // A whole AVI at 30000/1001 frames per second is taken at 15: every other frame, the delays
  // alternating so that six frames last 0.4 s as the twelve did.
  r = Cli(dir, {"make", "-q", "-W", "32", "-o", "avi.gif", "clip.avi"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(GifFrameCountOfFile(dir / "avi.gif"), 6);
  int total = 0;
  for (int k = 0; k < 6; ++k) total += GifDelayOf(dir / "avi.gif", k);
  EXPECT_EQ(GifDelayOf(dir / "avi.gif", 0), 7);
  EXPECT_EQ(total, 40);
}

// The number of video frames decoded, from the summary of make --verbose.
int DecodedFrames(const std::string& out) {
  const size_t at = out.find(" video frames decoded");
  if (at == std::string::npos) return -1;
  const size_t from = out.rfind(' ', at - 1);
  return std::atoi(out.substr(from + 1, at - from - 1).c_str());
}

TEST(VideoCli, FramesTakenAtTheChosenRateEachDecodedOnce) {
  TempDir dir;
  if (!MakeClips(dir)) GTEST_SKIP() << "the ffmpeg program is needed to make the clips";
  struct Case {
    std::vector<std::string> fps;
    int frames;
    std::vector<int> firstDelays;
  } cases[] = {
      {{"--fps", "10"}, 40, {10, 10, 10}},
      {{}, 60, {7, 6, 7}},                    // the video's 25 per second, at most 15
      {{"--fps", "30"}, 100, {4, 4, 4}},       // above the video's own rate: every frame
      {{"--fps", "2.5"}, 10, {40, 40, 40}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"make", "-q", "-v", "-W", "32", "-o", "out.gif"};
    args.insert(args.end(), c.fps.begin(), c.fps.end());
    args.push_back("clip.mp4");
    const std::string what = c.fps.empty() ? "default" : c.fps.back();
    Result r = Cli(dir, args);
    ASSERT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_EQ(GifFrameCountOfFile(dir / "out.gif"), c.frames) << what;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(GifDelayOf(dir / "out.gif", k), c.firstDelays[size_t(k)]) << what;
    // Frames decode forward from the first taken to the last: none twice, none after the last.
    const int decoded = DecodedFrames(r.out);
    EXPECT_GE(decoded, c.frames) << what << ": " << r.out;
    EXPECT_LE(decoded, 100) << what << ": " << r.out;
  }
}

}  // namespace
}  // namespace vantrel
