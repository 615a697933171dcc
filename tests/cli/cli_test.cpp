// The command line, run as a program: statuses, messages and what it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "frames/frames_fixtures.h"
#include "imaging/frames/export.h"
#include "imaging/frames/frame_prep.h"
#include "imaging/gif/gif_reader.h"

namespace vantrel {
namespace {

using test::TempDir;

// Runs the built command line program through the shell in a temporary directory and checks its
// exit status, its captured output and the files it leaves. A test makes a TempDir, in most cases
// fills it through Inputs, and calls RunCli, which changes into that directory so that arguments
// can be plain file names. Results are then read back with Facts, Slurp or LoadFrame. Every run
// overwrites the same two capture files, so Result holds copies of their text. Across the tests
// status 0 is success, 1 is part of the inputs failing, 2 is a usage error and 3 is nothing
// usable.
struct Result {
  // Stays -1 unless the command exits normally, which no real exit status (0 to 255) can be
  // confused with.
  int status = -1;
  std::string out, err;
};

// Inside single quotes the shell takes every character literally except the quote itself, so each
// one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. An empty
// argument becomes '' and still reaches the program as an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that cannot be opened gives an empty string, not an error, so a missing output shows up
// as a failed comparison in the caller.
std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The && keeps the program from running in the wrong directory if cd fails. Both redirections
// belong to the program alone, not to cd.
Result RunCli(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "cd " + Quote(dir.path().string()) + " && " + Quote(VANTREL_CLI_PATH);
  for (const std::string& a : args) command += " " + Quote(a);
  command += " >" + Quote((dir / "stdout.txt").string()) + " 2>" + Quote((dir / "stderr.txt").string());
  Result r;
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, so the macros have to unpack it. A
  // failed call, which returns -1, does not count as a normal exit either.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(dir / "stdout.txt");
  r.err = Slurp(dir / "stderr.txt");
  return r;
}

// The members run blue, green, red, so {0, 0, 255} is red. Expected bytes in PPM and PAM output
// are in the opposite order.
const TBGR kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0};

// Three 200 x 100 stills and a three-frame 50 x 40 GIF with delays 7, 20 and 30.
void Inputs(const TempDir& dir) {
  test::WritePpm(dir / "r.ppm", 200, 100, test::Solid(kRed));
  test::WritePpm(dir / "g.ppm", 200, 100, test::Solid(kGreen));
  test::WriteBmp24(dir / "b.bmp", 200, 100, test::Solid(kBlue));
  test::GifSpec g;
  g.screenWidth = 50;
  g.screenHeight = 40;
  g.global = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}};
  for (uint16_t delay : {7, 20, 30}) {
    test::GifFrameSpec f;
    f.width = 50;
    f.height = 40;
    // One-pixel vertical stripes through the four palette entries, shifted by the delay. At x = 0
    // the three frames have indices 3, 0 and 2 (7, 20 and 30 modulo 4), so no two frames are
    // alike.
    f.indices = test::IndexGrid(50, 40, [delay](int x, int) { return (x + delay) % 4; });
    // GIF delays count hundredths of a second: 7 here is the 70 ms that the info and frames
    // commands print.
    f.delay = delay;
    g.frames.push_back(f);
  }
  test::WriteFileBytes(dir / "anim.gif", test::BuildGif(g));
  // Only the BMP signature and one more byte: enough to look like a BMP, too short to hold its
  // header.
  test::WriteFileBytes(dir / "bad.bmp", {'B', 'M', 1});
}

struct GifFacts {
  int frames = 0, screenW = 0, screenH = 0;
  // In hundredths of a second, as stored in the file, while the command line takes and prints
  // milliseconds.
  std::vector<int> delays;
  bool loops = false;
};

GifFacts Facts(const std::filesystem::path& file) {
  GifFacts f;
  const auto bytes = test::ReadFileBytes(file);
  f.delays = test::GifDelays(bytes);
  // The frame count is the number of delays found, so the two cannot disagree.
  f.frames = int(f.delays.size());
  std::tie(f.screenW, f.screenH) = test::GifScreen(bytes);
  f.loops = test::LoopsForever(bytes);
  return f;
}

TEST(CliMake, StillsTakeTheFirstSizeAndTheDefaultDelay) {
  TempDir dir;
  Inputs(dir);
  Result r = RunCli(dir, {"make", "-o", "out.gif", "r.ppm", "g.ppm", "b.bmp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const GifFacts f = Facts(dir / "out.gif");
  EXPECT_EQ(f.frames, 3);
  EXPECT_EQ(f.screenW, 200);
  EXPECT_EQ(f.screenH, 100);
  // With no delay given and no GIF among the inputs, the default is 200 ms, stored as 20.
  EXPECT_EQ(f.delays, (std::vector<int>{20, 20, 20}));
  EXPECT_TRUE(f.loops);
}

TEST(CliMake, GifSourceGivesItsFramesAndItsOwnDelay) {
  TempDir dir;
  Inputs(dir);
  // The GIF comes first, so it sets both the shape (50 x 40 at width 25 gives height 20) and the
  // default delay for the still, its first frame's 7.
  Result r = RunCli(dir, {"make", "-o", "out.gif", "-W", "25", "anim.gif", "r.ppm"});
  ASSERT_EQ(r.status, 0) << r.err;
  const GifFacts f = Facts(dir / "out.gif");
  EXPECT_EQ(f.screenW, 25);
  EXPECT_EQ(f.screenH, 20);  // the source's 5:4
  EXPECT_EQ(f.delays, (std::vector<int>{7, 20, 30, 7}));  // the still takes the delay setting

  // An explicit delay applies to every frame, the GIF's too.
  r = RunCli(dir, {"make", "-o", "out.gif", "--delay", "150", "-H", "50", "--mode=fit", "r.ppm", "anim.gif:1-2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const GifFacts g = Facts(dir / "out.gif");
  // Only the height is given, so the width follows the first input: 200 x 100 at height 50 gives
  // 100.
  EXPECT_EQ(g.screenW, 100);
  EXPECT_EQ(g.screenH, 50);
  // One still plus frames 1 and 2, the range including both ends; 150 ms is stored as 15.
  EXPECT_EQ(g.delays, (std::vector<int>{15, 15, 15}));
}

TEST(CliMake, DelaysSpeedAndOrder) {
  TempDir dir;
  Inputs(dir);  // stills, and anim.gif with delays 7, 20 and 30
  // The expected delays are the GIF's own 7, 20 and 30, so an existing file of the full name wins
  // over reading @40 as a suffix.
  std::filesystem::copy_file(dir / "anim.gif", dir / "anim@40");  // a name that looks like a delay
  struct Case {
    std::vector<std::string> args;
    // Expected values in hundredths. At speed 2 the 70 ms frame lasts 35 ms and is stored as 4; at
    // speed 0.5 a 100 ms delay becomes 20. Ping-pong plays the frames back without repeating
    // either end, so four frames become six and three become four. Combined with reverse, the
    // reversal comes first: 30, 20, 7, then 20.
    std::vector<int> delays;
  } cases[] = {
      // INPUT@MS for that input's frames; other stills take the default (the first source gives none: 200).
      {{"r.ppm@500", "anim.gif@40", "g.ppm"}, {50, 4, 4, 4, 20}},
      {{"--delay", "100", "r.ppm", "anim.gif:1@300", "b.bmp"}, {10, 30, 10}},
      {{"anim@40"}, {7, 20, 30}},
      // Speed divides every delay, the stills' default (the GIF's first, 70 ms) too.
      {{"--speed", "2", "anim.gif", "r.ppm"}, {4, 10, 15, 4}},
      {{"--speed", "0.5", "--delay", "100", "r.ppm", "g.ppm"}, {20, 20}},
      {{"--reverse", "anim.gif"}, {30, 20, 7}},
      {{"--pingpong", "anim.gif", "r.ppm"}, {7, 20, 30, 7, 30, 20}},
      {{"--pingpong", "--reverse", "anim.gif"}, {30, 20, 7, 20}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"make", "-q", "-o", "out.gif", "-W", "20", "-H", "10"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = RunCli(dir, args);
    ASSERT_EQ(r.status, 0) << c.args.back() << ": " << r.err;
    EXPECT_EQ(Facts(dir / "out.gif").delays, c.delays) << c.args.front() << " ... " << c.args.back();
  }
  // The order is the frames', not only the delays'.
  Result r = RunCli(dir, {"make", "-q", "-o", "out.gif", "--reverse", "--pingpong", "r.ppm", "g.ppm", "b.bmp"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Reversed to blue, green, red, then back through green. The options are given here in the other
  // order than in the table, with the same kind of result.
  const std::vector<TBGR> expected = {kBlue, kGreen, kRed, kGreen};
  // Checked before the loop, which loads frames 0 to 3 by index.
  ASSERT_EQ(Facts(dir / "out.gif").frames, 4);
  for (int k = 0; k < 4; ++k) {
    TWorkView view;
    ASSERT_TRUE(LoadFrame(view, dir / "out.gif", k));
    EXPECT_EQ(view.Bitmap().ColorAt(10, 5), expected[size_t(k)]) << k;
  }
  // A suffix that is no delay stays part of the name.
  r = RunCli(dir, {"make", "-o", "out.gif", "photo@2x.png"});
  // 2x is not a number, so this is a missing file (status 3) and not a bad delay, which is a usage
  // error (status 2).
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("photo@2x.png: no such file"), std::string::npos) << r.err;
}

TEST(CliMake, ChosenFramesInOrder) {
  TempDir dir;
  Inputs(dir);
  // Frame numbers start at 0, so anim.gif:2 is the third and last frame, the one with delay 30.
  Result r = RunCli(dir, {"make", "-q", "-o", "out.gif", "-W", "20", "-H", "10", "b.bmp", "anim.gif:2", "r.ppm:0"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The middle entry only keeps the indices aligned: the loop skips frame 1, a striped picture,
  // and its delay identifies it instead.
  const std::vector<TBGR> expected = {kBlue, {}, kRed};
  for (int k : {0, 2}) {
    TWorkView view;
    ASSERT_TRUE(LoadFrame(view, dir / "out.gif", k));
    EXPECT_EQ(view.Bitmap().ColorAt(10, 5), expected[size_t(k)]) << k;
  }
  EXPECT_EQ(Facts(dir / "out.gif").delays[1], 30);
}

// Each option set is run through the program and through ExportGif directly, and the two files
// must match byte for byte. Any setting lost or changed on the way from the command line shows as
// a difference.
TEST(CliMake, QualityDitherAndOptimiseReachTheExport) {
  TempDir dir;
  test::WritePpm(dir / "photo.ppm", 60, 40, test::Gradient(2));
  struct Case {
    std::vector<std::string> options;
    TQuality quality;
    TDither dither;
    // Cases that leave this out keep true; only the last one sets it to false.
    bool optimise = true;
  };
  const Case cases[] = {{{}, TQuality::Best, TDither::None},
                        {{"--quality", "classic"}, TQuality::Classic, TDither::None},
                        {{"--dither=floyd-steinberg"}, TQuality::Best, TDither::FloydSteinberg},
                        {{"--quality=classic", "--dither", "floyd-steinberg"}, TQuality::Classic, TDither::FloydSteinberg},
                        {{"--no-optimise"}, TQuality::Best, TDither::None, false}};
  for (const Case& c : cases) {
    // The same picture twice: an optimised second frame is one pixel.
    std::vector<std::string> args = {"make", "-q", "-o", "cli.gif", "photo.ppm", "photo.ppm"};
    // The options go after the input files, so the program must accept them there too.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = RunCli(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    TExportOptions options;
    // The program gets no size and takes that of the first picture, 60 x 40, so the direct call
    // has to state it. The delay is left at its default on both sides, and those defaults must
    // agree for the files to match.
    options.Output.Width = 60;
    options.Output.Height = 40;
    options.Output.Quality = c.quality;
    options.Output.Dither = c.dither;
    options.Output.Optimise = c.optimise;
    ASSERT_TRUE(ExportGif(dir / "lib.gif", {{dir / "photo.ppm", 0}, {dir / "photo.ppm", 0}}, options).Written);
    EXPECT_EQ(test::ReadFileBytes(dir / "cli.gif"), test::ReadFileBytes(dir / "lib.gif")) << args.back();
  }
}

TEST(CliMake, FramesThatCannotBeUsedAreListedAndTheRestWritten) {
  TempDir dir;
  Inputs(dir);
  Result r = RunCli(dir, {"make", "-o", "out.gif", "r.ppm", "bad.bmp", "missing.png", "g.ppm"});
  // Two of four inputs fail, so the status is 1, yet the GIF is still written from the two good
  // ones.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.png: no such file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bad.bmp"), std::string::npos) << r.err;
  EXPECT_EQ(Facts(dir / "out.gif").frames, 2);
}

// A file that cannot be read is named with the reader's reason, by make and by info alike.
TEST(CliMake, UnreadableFilesAreNamedWithTheirReason) {
  TempDir dir;
  Inputs(dir);
  // A PNG signature and an IHDR chunk whose CRC is wrong.
  const std::vector<uint8_t> crc = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0, 8, 0, 0, 0, 8, 8, 2, 0, 0, 0, 0, 0, 0, 0};
  test::WriteFileBytes(dir / "crc.png", crc);
  // Both commands must give this same text; only what precedes it differs, as make also names the
  // frame. The status differs too: make still has r.ppm to write, while info has no other file.
  const std::string reason = "damaged picture data: PNG: IHDR: CRC error";
  Result r = RunCli(dir, {"make", "-o", "out.gif", "r.ppm", "crc.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("crc.png, frame 0): " + reason), std::string::npos) << r.err;
  r = RunCli(dir, {"info", "crc.png"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("crc.png: " + reason), std::string::npos) << r.err;
}

TEST(CliMake, NothingWritten) {
  TempDir dir;
  Inputs(dir);
  // No usable input with and without a given size, then a good input whose output folder does not
  // exist.
  const std::vector<std::vector<std::string>> cases = {
      {"make", "-o", "out.gif", "bad.bmp", "missing.png"},
      {"make", "-o", "out.gif", "-W", "10", "-H", "10", "bad.bmp"},
      {"make", "-o", "no/such/folder/out.gif", "r.ppm"},
  };
  for (const auto& args : cases) {
    Result r = RunCli(dir, args);
    EXPECT_EQ(r.status, 3) << args.back() << ": " << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.gif"));
  }
}

TEST(Cli, UsageErrors) {
  TempDir dir;
  Inputs(dir);
  // Each entry pairs the arguments with a fragment of the expected message. Several values sit
  // just past a limit: widths and heights 0 and 2001 for 1 to 2000, and frame 3 of a GIF whose
  // frames are 0 to 2.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "usage"},
      {{"paint"}, "unknown command"},
      {{"make", "r.ppm"}, "no output file"},
      {{"make", "-o", "out.gif"}, "no input files"},
      {{"make", "-o", "out.gif", "--mode", "zoom", "r.ppm"}, "--mode must be"},
      {{"make", "-o", "out.gif", "-W", "0", "r.ppm"}, "from 1 to 2000"},
      {{"make", "-o", "out.gif", "-H", "2001", "r.ppm"}, "from 1 to 2000"},
      {{"make", "-o", "out.gif", "--delay", "5", "r.ppm"}, "--delay must be"},
      {{"make", "-o", "out.gif", "r.ppm@5"}, "the delay after @"},
      {{"make", "-o", "out.gif", "--speed", "0", "r.ppm"}, "--speed must be"},
      {{"make", "-o", "out.gif", "--speed", "fast", "r.ppm"}, "--speed must be"},
      {{"make", "-o", "out.gif", "--fps", "0", "r.ppm"}, "--fps must be"},
      {{"make", "-o", "out.gif", "--fps", "101", "r.ppm"}, "--fps must be"},
      {{"make", "-o", "out.gif", "--fast", "r.ppm"}, "unknown option"},
      {{"make", "-o", "out.gif", "--quality", "fast", "r.ppm"}, "--quality must be best or classic"},
      {{"make", "-o", "out.gif", "r.ppm", "--quality"}, "needs best or classic"},
      {{"make", "-o", "out.gif", "--dither=ordered", "r.ppm"}, "--dither must be none or floyd-steinberg"},
      {{"make", "-o", "out.gif", "anim.gif:3"}, "the file has 3 frames"},
      {{"make", "-o", "out.gif", "anim.gif:2-1"}, "runs backwards"},
      {{"make", "-o"}, "needs a file name"},
      {{"info"}, "no files"},
      {{"frames", "r.ppm", "g.ppm"}, "one file at a time"},
      {{"decode", "r.ppm", "-o", "x.png"}, ".pam or .ppm"},
      {{"decode", "anim.gif", "--frame", "3", "-o", "x.pam"}, "beyond it"},
  };
  for (const auto& [args, message] : cases) {
    Result r = RunCli(dir, args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << "expected '" << message << "' in: " << r.err;
  }
  // One check after the loop covers all the cases, since they share the directory and none may
  // leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.gif"));
}

TEST(Cli, HelpForEveryCommand) {
  TempDir dir;
  // Inputs is not called: help has to work in a directory without pictures.
  for (const char* command : {"make", "info", "frames", "decode"}) {
    Result r = RunCli(dir, {command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    // rfind with position 0 can match only at the very start, which makes it a prefix test. Help
    // goes to standard output, not to the error stream.
    EXPECT_EQ(r.out.rfind(std::string("usage: vantrel-cli ") + command, 0), 0u) << r.out;
  }
  Result r = RunCli(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("commands:"), std::string::npos);
}

TEST(CliInfo, TextAndJson) {
  TempDir dir;
  Inputs(dir);
  Result r = RunCli(dir, {"info", "anim.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("size:        50 x 40"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frames:      3"), std::string::npos) << r.out;
  // The frames have 70, 200 and 300 ms; the single figure shown is the first one's.
  EXPECT_NE(r.out.find("frame delay: 70 ms"), std::string::npos) << r.out;

  r = RunCli(dir, {"info", "--json", "r.ppm", "missing.png"});
  // One of two files failed. In JSON the failure is an entry of its own on standard output, beside
  // the good file's. A lone bad file gives 3 instead.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"width\": 200, \"height\": 100, \"frames\": 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"file\": \"missing.png\", \"error\": \"no such file\"}"), std::string::npos) << r.out;
  EXPECT_EQ(RunCli(dir, {"info", "bad.bmp"}).status, 3);
}

TEST(CliFrames, ListsWhatAddingGives) {
  TempDir dir;
  Inputs(dir);
  Result r = RunCli(dir, {"frames", "anim.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole output is compared, so column widths and the order of frames count as well.
  EXPECT_EQ(r.out,
            "index   size          delay\n"
            "0       50 x 40       70 ms\n"
            "1       50 x 40       200 ms\n"
            "2       50 x 40       300 ms\n");
  r = RunCli(dir, {"frames", "r.ppm"});
  // A still is listed with 100 ms, which is not the 200 ms that make uses for stills by default.
  EXPECT_NE(r.out.find("0       200 x 100     100 ms"), std::string::npos) << r.out;
  EXPECT_EQ(RunCli(dir, {"frames", "bad.bmp"}).status, 3);
}

TEST(CliDecode, PamWithAlphaAndPpm) {
  TempDir dir;
  Inputs(dir);
  // Alpha grows with the column: 0, 100 and 200 across the three pixels of a row.
  test::WriteTga32(dir / "a.tga", 3, 2, test::Solid({10, 20, 30}), [](int x, int) { return uint8_t(x * 100); });
  Result r = RunCli(dir, {"decode", "a.tga", "-o", "a.pam"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pam = Slurp(dir / "a.pam");
  const std::string head = "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  ASSERT_EQ(pam.substr(0, head.size()), head);
  const std::string pixels = pam.substr(head.size());
  // 3 x 2 pixels of four bytes each.
  ASSERT_EQ(pixels.size(), 24u);
  // Bytes 4 to 7 are the second pixel: the colour {10, 20, 30} turned round to red, green, blue,
  // then its alpha of 100. The colour is not scaled by the alpha.
  EXPECT_EQ(pixels.substr(4, 4), std::string({30, 20, 10, 100}));

  r = RunCli(dir, {"decode", "anim.gif", "--frame", "2", "-o", "f.ppm"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ppm = Slurp(dir / "f.ppm");
  EXPECT_EQ(ppm.rfind("P6\n50 40\n255\n", 0), 0u);
  // The header and exactly 6000 bytes of pixels, with nothing after them.
  EXPECT_EQ(ppm.size(), std::string("P6\n50 40\n255\n").size() + 50 * 40 * 3);

  EXPECT_EQ(RunCli(dir, {"decode", "bad.bmp", "-o", "x.pam"}).status, 3);
  // A failed decode must not leave an empty or partial output file.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.pam"));
}

TEST(CliDecode, FilesDecodeByContentWhateverTheirName) {
  TempDir dir;
  Inputs(dir);
  // A BMP under a PPM name: decoding succeeds only if the format is taken from the bytes and not
  // from the extension.
  std::filesystem::copy_file(dir / "b.bmp", dir / "b.ppm");
  Result r = RunCli(dir, {"decode", "b.ppm", "-o", "b_out.ppm"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ppm = Slurp(dir / "b_out.ppm");
  const std::string head = "P6\n200 100\n255\n";
  ASSERT_EQ(ppm.rfind(head, 0), 0u);
  // Blue in PPM order. The list form keeps the two zero bytes, at which a C string would end, and
  // the cast avoids a narrowing error where char is signed.
  EXPECT_EQ(ppm.substr(head.size(), 3), std::string({0, 0, char(255)}));
  r = RunCli(dir, {"frames", "b.ppm"});
  EXPECT_NE(r.out.find("0       200 x 100"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vantrel
