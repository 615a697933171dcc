// Writes the seeds of the video fuzz target (fuzz/seeds/video/): tiny clips of every container
// and codec the tests use. Runs only when VANTREL_WRITE_FUZZ_SEEDS names the seeds folder:
//   VANTREL_WRITE_FUZZ_SEEDS=fuzz/seeds build/bin/test_video --gtest_filter='*FuzzSeeds*'
// Every seed is also checked to open and give its first frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/video/video_decoder.h"
#include "support/test_support.h"
#include "video_fixtures.h"

namespace vantrel::test {
namespace {

// Turns a table of containers, codecs and pixel formats into small clips with WriteClip. Each clip
// is then read back from disk and opened from memory, so the check covers the very bytes that were
// stored. A clip without a codec must report that it has no video stream; the others must open and
// deliver a picture for time 0.
TEST(VideoFuzzSeeds, Write) {
  const char* root = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  if (!root) GTEST_SKIP() << "set VANTREL_WRITE_FUZZ_SEEDS to the seeds folder to write them";
  const std::filesystem::path dir = std::filesystem::path(root) / "video";
  std::filesystem::create_directories(dir);

  struct Seed {
    const char* name;
    const char* container;
    const char* codec;
    const char* pixelFormat;
    int frames, bFrames;
    bool audio;
  } seeds[] = {
      {"mjpeg.avi", "avi", "mjpeg", "", 3, 0, false},
      {"raw_bgr24.avi", "avi", "rawvideo", "bgr24", 2, 0, false},
      {"raw_pal8.avi", "avi", "rawvideo", "pal8", 2, 0, false},
      {"raw_mono.avi", "avi", "rawvideo", "monow", 2, 0, false},
      {"audio_only.avi", "avi", "", "", 0, 0, true},
      {"mpeg1_bframes.mpg", "mpeg", "mpeg1video", "", 6, 2, false},
      {"wmv2.wmv", "asf", "wmv2", "", 3, 0, false},
      {"mpeg4.mov", "mov", "mpeg4", "", 4, 1, true},
      {"mpeg4.mp4", "mp4", "mpeg4", "", 4, 1, false},
      {"ffv1.mkv", "matroska", "ffv1", "bgr0", 2, 0, false},
  };
  for (const Seed& s : seeds) {
    ClipSpec spec;
    spec.container = s.container;
    spec.codec = s.codec;
    spec.pixelFormat = s.pixelFormat;
    spec.width = 32;
    spec.height = 16;
    spec.frames = s.frames;
    spec.bFrames = s.bFrames;
    spec.audio = s.audio;
    // Such a short key frame distance gives the six-frame MPEG-1 clip more than one key frame,
    // even though it is tiny.
    spec.gop = 3;
    // Raw video and FFV1 store pixels without loss, so they get 0; the lossy codecs get 8.
    spec.quality = spec.codec == "rawvideo" || spec.codec == "ffv1" ? 0 : 8;
    const auto file = dir / s.name;
    std::string error;
    ASSERT_TRUE(WriteClip(file, spec, &error)) << s.name << ": " << error;
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    TVideoDecoder dec;
    const TVideoOpen opened = dec.OpenMemory(bytes.data(), bytes.size());
    // This case has to be handled before the assertion below, which would otherwise fail on the
    // sound-only clip and end the test with later seeds unwritten.
    if (spec.codec.empty()) {
      EXPECT_EQ(opened, TVideoOpen::NoVideoStream) << s.name;
      continue;
    }
    ASSERT_EQ(opened, TVideoOpen::Ok) << s.name;
    TIEBitmap frame;
    EXPECT_TRUE(FrameDelivered(dec.FrameAtTime(0, &frame))) << s.name;
  }
}

}  // namespace
}  // namespace vantrel::test
