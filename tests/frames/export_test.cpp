// The export driver: layout and delays of the file, frames left out and reported, the
// one-pass parallel road against the frame-at-a-time road, and thread independence.
#include <gtest/gtest.h>

#include <atomic>

#include "frames/frames_fixtures.h"
#include "imaging/frames/export.h"
#include "imaging/gif/gif_reader.h"
#include "imaging/quant/quantizer.h"

namespace vantrel {
namespace {

using test::TempDir;

// Sets size, mode, delay and alpha removal. Quality, dither and optimising keep their defaults
// unless WithPalette or Unoptimised wraps the result.
TOutputOptions Output(int w, int h, int mode = smStretch, int delay = 200, bool removeAlpha = false) {
  TOutputOptions o;
  o.Width = w;
  o.Height = h;
  o.SizeMode = mode;
  o.DelayMs = delay;
  o.RemoveAlpha = removeAlpha;
  return o;
}

// Takes the options by value and returns the changed copy, so these helpers can be nested without
// touching the caller's options.
TOutputOptions WithPalette(TOutputOptions o, TQuality quality, TDither dither = TDither::None) {
  o.Quality = quality;
  o.Dither = dither;
  return o;
}

// Every frame whole, as the frame-at-a-time road writes them.
TOutputOptions Unoptimised(TOutputOptions o) {
  o.Optimise = false;
  return o;
}

// The parallel road. ExportOneByOne below takes the same frames and output options, so the two
// files can be compared byte for byte.
TExportResult Export(const std::filesystem::path& out, const std::vector<TExportFrame>& frames,
                     const TOutputOptions& o, int threads = 0) {
  TExportOptions options;
  options.Output = o;
  options.Threads = threads;
  return ExportGif(out, frames, options);
}

// One work view serves the whole list, so whatever a frame leaves in it is there when the next one
// loads. This is the behaviour the parallel road has to reproduce.
TExportResult ExportOneByOne(const std::filesystem::path& out, const std::vector<TExportFrame>& frames,
                             const TOutputOptions& o) {
  TWorkView view;
  TExportOptions options;
  options.Output = o;
  return ExportGifSequential(view, out, frames, options);
}

// The colour of the middle pixel of each frame of a GIF file, composed as a viewer shows it.
std::vector<TBGR> MiddleColours(const std::filesystem::path& file) {
  std::vector<TBGR> colours;
  const int n = GifFrameCountOfFile(file);
  for (int k = 0; k < n; ++k) {
    // A new view for each frame, so its picture comes from the file alone and not from the frame
    // read before.
    TWorkView view;
    // Stops at the first frame that cannot be read. The list is then too short and the caller's
    // comparison fails.
    if (!LoadFrame(view, file, k)) break;
    colours.push_back(view.Bitmap().ColorAt(view.Bitmap().Width() / 2, view.Bitmap().Height() / 2));
  }
  return colours;
}

// Blue, green, red order, so the first colour is red. Plain full-strength colours survive the
// palette exactly, which lets the tests compare with equality.
const TBGR kColours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 0, 255}};

TEST(ExportGif, ThreeStillsMakeALoopingAnimation) {
  TempDir dir;
  std::vector<TExportFrame> frames;
  for (int i = 0; i < 3; ++i) {
    const auto f = dir / test::Numbered("s", i, ".ppm");
    test::WritePpm(f, 200, 100, test::Solid(kColours[i]));
    frames.push_back({f, 0});
  }
  std::vector<std::pair<int, int>> progress;
  TExportOptions options;
  options.Output = Output(200, 100);
  options.OnProgress = [&](int done, int total) { progress.emplace_back(done, total); };
  TExportResult r = ExportGif(dir / "out.gif", frames, options);
  ASSERT_TRUE(r.Written) << r.Error;
  EXPECT_EQ(r.FramesWritten, 3);
  EXPECT_TRUE(r.Failures.empty());
  // Progress counts up by one in order, although the frames may be prepared in parallel.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  const auto bytes = test::ReadFileBytes(dir / "out.gif");
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(test::GifScreen(bytes), (std::pair<int, int>{200, 100}));
  EXPECT_TRUE(test::LoopsForever(bytes));
  // GIF delays are in hundredths of a second: the setting of 200 ms becomes 20.
  EXPECT_EQ(test::GifDelays(bytes), (std::vector<int>{20, 20, 20}));
  EXPECT_EQ(MiddleColours(dir / "out.gif"), (std::vector<TBGR>{kColours[0], kColours[1], kColours[2]}));
}

TEST(ExportGif, ChosenFramesInListOrder) {
  TempDir dir;
  std::vector<TExportFrame> all;
  for (int i = 0; i < 5; ++i) {
    const auto f = dir / test::Numbered("s", i, ".bmp");
    test::WriteBmp24(f, 40, 30, test::Solid(kColours[i]));
    all.push_back({f, 0});
  }
  // Leaves out the second and fourth picture. The three middle colours then show both the choice
  // and the order.
  TExportResult r = Export(dir / "out.gif", {all[0], all[2], all[4]}, Output(40, 30));
  ASSERT_TRUE(r.Written) << r.Error;
  EXPECT_EQ(MiddleColours(dir / "out.gif"), (std::vector<TBGR>{kColours[0], kColours[2], kColours[4]}));
}

// A frame from a GIF keeps the delay of its file, and any other picture takes the delay setting.
// The still comes last so that a delay carried over from the GIF frames would show.
TEST(ExportGif, GifFramesKeepTheirDelaysAndStillsTakeTheSetting) {
  TempDir dir;
  test::GifSpec g = test::LocalTablesAnimation();
  g.frames[0].delay = 10;
  g.frames[1].delay = 20;
  g.frames[2].delay = 30;
  test::WriteFileBytes(dir / "a.gif", test::BuildGif(g));
  test::WritePpm(dir / "b.ppm", 16, 12, test::Gradient());
  const std::vector<TExportFrame> frames = {{dir / "a.gif", 0}, {dir / "a.gif", 1}, {dir / "a.gif", 2}, {dir / "b.ppm", 0}};
  // The setting is 500 ms, which must appear as 50 for the still alone.
  TExportResult r = Export(dir / "out.gif", frames, Output(16, 12, smStretch, 500));
  ASSERT_TRUE(r.Written) << r.Error;
  // The first frame keeps its own too; the still after the GIF frames takes the setting, not
  // the delay of the frame before.
  EXPECT_EQ(test::GifDelays(test::ReadFileBytes(dir / "out.gif")), (std::vector<int>{10, 20, 30, 50}));

  // 10 ms is one hundredth of a second, the smallest delay a GIF can store apart from zero.
  ASSERT_TRUE(Export(dir / "min.gif", {{dir / "b.ppm", 0}, {dir / "b.ppm", 0}}, Output(16, 12, smStretch, 10)).Written);
  EXPECT_EQ(test::GifDelays(test::ReadFileBytes(dir / "min.gif")), (std::vector<int>{1, 1}));
}

// The source screen is 24 x 16 and the output 12 x 8, so a screen size copied from the source
// would be noticed in every size mode on both roads.
TEST(ExportGif, LogicalScreenIsTheOutputSizeWhateverTheSourceScreen) {
  TempDir dir;
  test::GifSpec big = test::ComposedAnimation();  // 24 x 16 screen
  test::WriteFileBytes(dir / "a.gif", test::BuildGif(big));
  const std::vector<TExportFrame> frames = {{dir / "a.gif", 0}, {dir / "a.gif", 1}, {dir / "a.gif", 2}};
  for (int mode : {smStretch, smFit, smCut}) {
    ASSERT_TRUE(Export(dir / "out.gif", frames, Output(12, 8, mode)).Written);
    EXPECT_EQ(test::GifScreen(test::ReadFileBytes(dir / "out.gif")), (std::pair<int, int>{12, 8})) << mode;
    ASSERT_TRUE(ExportOneByOne(dir / "seq.gif", frames, Output(12, 8, mode)).Written);
    EXPECT_EQ(test::GifScreen(test::ReadFileBytes(dir / "seq.gif")), (std::pair<int, int>{12, 8})) << mode;
  }
}

// Two of six frames fail, the first one among them. Positions in the report count in the list as
// given, not among the frames written.
TEST(ExportGif, FailedFramesAreLeftOutReportedAndShiftNothing) {
  TempDir dir;
  for (int i = 0; i < 3; ++i) test::WritePpm(dir / test::Numbered("g", i, ".ppm"), 20, 10, test::Solid(kColours[i]));
  // Ends inside the header, after the first two bytes of the second header's size.
  test::WriteFileBytes(dir / "bad.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0});
  test::GifSpec two = test::LocalTablesAnimation();
  two.frames.resize(2);
  test::WriteFileBytes(dir / "two.gif", test::BuildGif(two));
  // two.gif has two frames, yet index 5 is not a failure: four frames are written, and the third
  // of them comes from this entry.
  const std::vector<TExportFrame> frames = {{dir / "missing.ppm", 0}, {dir / "g0.ppm", 0}, {dir / "bad.bmp", 0},
                                            {dir / "g1.ppm", 0},      {dir / "two.gif", 5}, {dir / "g2.ppm", 0}};
  for (bool oneByOne : {false, true}) {
    SCOPED_TRACE(oneByOne ? "one by one" : "one pass");
    const auto out = dir / (oneByOne ? "seq.gif" : "out.gif");
    // Whole frames on both roads, because the two files are compared byte for byte at the end.
    const TOutputOptions o = Unoptimised(Output(20, 10));
    TExportResult r = oneByOne ? ExportOneByOne(out, frames, o) : Export(out, frames, o);
    ASSERT_TRUE(r.Written) << r.Error;
    EXPECT_EQ(r.FramesWritten, 4);
    ASSERT_EQ(r.Failures.size(), 2u);
    EXPECT_EQ(r.Failures[0].Position, 0);
    EXPECT_EQ(r.Failures[0].Reason, "no such file");
    EXPECT_EQ(r.Failures[1].Position, 2);
    EXPECT_EQ(r.Failures[1].SourcePath, dir / "bad.bmp");
    EXPECT_FALSE(r.Failures[1].Reason.empty());
    // No frame repeats the pixels of the one before; the good frames after a failure follow.
    const std::vector<TBGR> colours = MiddleColours(out);
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_EQ(colours[0], kColours[0]);
    EXPECT_EQ(colours[1], kColours[1]);
    // Index 2 is the picture from two.gif, so the last solid colour stands at index 3.
    EXPECT_EQ(colours[3], kColours[2]);
  }
  EXPECT_EQ(test::ReadFileBytes(dir / "out.gif"), test::ReadFileBytes(dir / "seq.gif"));
}

// Whether the frames or the target are at fault, the result must carry an error text, and a file
// already at the target must keep its bytes.
TEST(ExportGif, NothingWrittenIsAnErrorAndTheTargetStays) {
  TempDir dir;
  test::WriteFileBytes(dir / "old.gif", {'o', 'l', 'd'});
  test::WritePpm(dir / "ok.ppm", 4, 4, test::Solid({}));
  struct Case {
    const char* name;
    std::filesystem::path out;
    std::vector<TExportFrame> frames;
  };
  const Case cases[] = {
      {"every frame fails", dir / "old.gif", {{dir / "missing.ppm", 0}, {dir / "gone.gif", 0}}},
      {"no frames", dir / "old.gif", {}},
      {"folder missing", dir / "no" / "where.gif", {{dir / "ok.ppm", 0}}},
      {"target is a folder", dir.path(), {{dir / "ok.ppm", 0}}},
  };
  for (const Case& c : cases) {
    TExportResult r = Export(c.out, c.frames, Output(4, 4));
    EXPECT_FALSE(r.Written) << c.name;
    EXPECT_FALSE(r.Error.empty()) << c.name;
  }
  EXPECT_EQ(test::ReadFileBytes(dir / "old.gif"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // No temporary file stays behind.
  std::vector<std::string> names;
  // Lists the whole folder, so a leftover under any name would show. The missing folder must not
  // have been created either.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ok.ppm", "old.gif"}));
}

// The flag is raised from the progress callback after the second of twelve frames, when the export
// is well under way.
TEST(ExportGif, CancelWritesNothing) {
  TempDir dir;
  std::vector<TExportFrame> frames;
  for (int i = 0; i < 12; ++i) {
    const auto f = dir / test::Numbered("s", i, ".ppm");
    test::WritePpm(f, 30, 20, test::Gradient(i));
    frames.push_back({f, 0});
  }
  std::atomic<bool> cancel{false};
  TExportOptions options;
  options.Output = Output(30, 20);
  options.Cancel = &cancel;
  options.OnProgress = [&](int done, int) {
    if (done == 2) cancel = true;
  };
  TExportResult r = ExportGif(dir / "out.gif", frames, options);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_FALSE(r.Written);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.gif"));
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  // Only the twelve sources may remain: neither the output nor a partly written file under another
  // name.
  EXPECT_EQ(files, 12u);
}

// Sources of every kind the carry-over depends on: GIF frames with their own delays,
// positions and transparency (with and without a global table, composed and single-frame),
// stills, a 1-bit picture, a picture with alpha, and frames that fail.
std::vector<TExportFrame> MixedSources(const TempDir& dir) {
  test::WriteFileBytes(dir / "anim.gif", test::BuildGif(test::ComposedAnimation()));
  test::WriteFileBytes(dir / "local.gif", test::BuildGif(test::LocalTablesAnimation()));
  // A frame smaller than its screen: 12 x 9 at (5, 3) on 30 x 20, with a global table, a
  // transparent index and its own delay of 17.
  test::GifSpec single;
  single.screenWidth = 30;
  single.screenHeight = 20;
  single.global = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}};
  single.backgroundIndex = 2;
  test::GifFrameSpec f;
  f.left = 5;
  f.top = 3;
  f.width = 12;
  f.height = 9;
  // Cycles through all four indices, so a quarter of the pixels use index 3, the transparent one.
  f.indices = test::IndexGrid(12, 9, [](int x, int y) { return (x + y) % 4; });
  f.transparent = true;
  f.transparentIndex = 3;
  f.disposal = 1;
  f.delay = 17;
  single.frames = {f};
  test::WriteFileBytes(dir / "single.gif", test::BuildGif(single));
  test::GifSpec lone = test::LocalTablesAnimation();  // one frame, no global table
  lone.frames.resize(1);
  test::WriteFileBytes(dir / "lone.gif", test::BuildGif(lone));
  test::WritePpm(dir / "photo.ppm", 64, 40, test::Gradient(3));
  test::WriteBmp24(dir / "wide.bmp", 90, 20, test::Gradient(5));
  test::WriteBmp1(dir / "mono.bmp", 33, 21, [](int x, int y) { return (x / 3 + y / 2) % 2 == 0; });
  // Alpha runs through the whole range: 0 at (0, 0), 255 at (24, 15), and back to 0 at (24, 16),
  // where 256 wraps.
  test::WriteTga32(dir / "alpha.tga", 25, 25, test::Gradient(7), [](int x, int y) { return uint8_t((x * 10 + y) % 256); });
  test::WriteFileBytes(dir / "bad.bmp", {'B', 'M', 9, 9});
  const auto p = [&](const char* name, int index = 0) { return TExportFrame{dir / name, index}; };
  // 21 entries, of which missing.png and bad.bmp fail, leaving 19. Sources return after different
  // neighbours, so anything wrongly kept from the frame before changes the file. Tests rely on
  // these counts and on the entries at 1, 4, 5 and 6.
  return {p("mono.bmp"),      p("anim.gif", 1),  p("photo.ppm"),   p("anim.gif", 3), p("missing.png"),
          p("alpha.tga"),     p("local.gif", 0), p("local.gif", 2), p("wide.bmp"),    p("anim.gif", 0),
          p("bad.bmp"),       p("single.gif"),   p("mono.bmp"),     p("anim.gif", 4), p("lone.gif"),   p("local.gif", 2),
          p("alpha.tga"),     p("photo.ppm"),    p("single.gif"),   p("anim.gif", 2), p("mono.bmp")};
}

// The frame-at-a-time road is the reference. Byte equality covers palettes, delays, disposal,
// positions and transparency at once, so the parallel road has to hand all carried state on in
// list order.
TEST(ExportGif, OnePassGivesTheBytesOfTheFrameAtATimeRoad) {
  TempDir dir;
  const std::vector<TExportFrame> frames = MixedSources(dir);
  // Optimising is switched off because the slow road writes whole frames. The Classic entry needs
  // no switch, since that quality writes whole frames anyway.
  const TOutputOptions settings[] = {Unoptimised(Output(40, 30, smStretch, 150)), Unoptimised(Output(40, 30, smFit, 70)),
                                     Unoptimised(Output(31, 47, smCut, 200)),     Unoptimised(Output(40, 30, smFit, 90, true)),
                                     Unoptimised(Output(7, 5, smStretch, 10, true)),
                                     WithPalette(Output(40, 30, smFit, 70), TQuality::Classic),
                                     Unoptimised(WithPalette(Output(40, 30, smFit, 70), TQuality::Best, TDither::FloydSteinberg))};
  for (const TOutputOptions& o : settings) {
    std::string what = "mode ";
    what += std::to_string(o.SizeMode) + ", " + std::to_string(o.Width) + " x " + std::to_string(o.Height);
    if (o.RemoveAlpha) what += ", alpha removed";
    TExportResult fast = Export(dir / "fast.gif", frames, o, 3);
    TExportResult slow = ExportOneByOne(dir / "slow.gif", frames, o);
    ASSERT_TRUE(fast.Written) << what << ": " << fast.Error;
    ASSERT_TRUE(slow.Written) << what << ": " << slow.Error;
    // 21 entries less the two that fail. Checking the count guards against two equal files that
    // both lack frames.
    EXPECT_EQ(fast.FramesWritten, 19) << what;
    EXPECT_EQ(fast.Failures.size(), 2u) << what;
    ASSERT_EQ(test::ReadFileBytes(dir / "fast.gif"), test::ReadFileBytes(dir / "slow.gif")) << what;
  }
  // Single frames, and a first frame that fails, take the same roads too.
  for (const std::vector<TExportFrame>& list : {std::vector<TExportFrame>{frames[1]},
                                                std::vector<TExportFrame>{frames[4], frames[5], frames[6]}}) {
    // Entry 1 is a lone GIF frame with nothing before it. In the other list entry 4 is missing, so
    // the first frame written is the second of the list.
    ASSERT_TRUE(Export(dir / "fast.gif", list, settings[1]).Written);
    ASSERT_TRUE(ExportOneByOne(dir / "slow.gif", list, settings[1]).Written);
    EXPECT_EQ(test::ReadFileBytes(dir / "fast.gif"), test::ReadFileBytes(dir / "slow.gif")) << list.size();
  }
}

// Frames may finish in any order on several threads, but what they pass on must follow the list.
// The one-thread file comes first and serves as the reference.
TEST(ExportGif, OutputDoesNotDependOnTheThreadCount) {
  TempDir dir;
  std::vector<TExportFrame> frames = MixedSources(dir);
  // A separate copy, because a vector must not be given iterators into itself as the range to
  // insert.
  const std::vector<TExportFrame> once = frames;
  for (int i = 0; i < 3; ++i) frames.insert(frames.end(), once.begin(), once.end());  // longer than any window
  for (const TOutputOptions& o : {Output(36, 24, smFit, 120), WithPalette(Output(36, 24), TQuality::Classic),
                                  WithPalette(Output(36, 24), TQuality::Best, TDither::FloydSteinberg)}) {
    std::vector<uint8_t> reference;
    for (int threads : {1, 2, 5, 16}) {
      TExportResult r = Export(dir / "out.gif", frames, o, threads);
      ASSERT_TRUE(r.Written) << r.Error;
      // The list now holds the mixed sources four times, 84 entries, with two failures in each
      // round.
      EXPECT_EQ(r.Failures.size(), 8u);
      const auto bytes = test::ReadFileBytes(dir / "out.gif");
      if (reference.empty()) reference = bytes;
      else EXPECT_EQ(bytes, reference) << threads << " threads";
    }
  }
}

// Runs the quantizer directly on the same picture and compares its palette with the global table
// in the file. Dithering may change which index a pixel gets, but not the palette.
TEST(ExportGif, QualityChoosesTheQuantizerAndDitherKeepsItsPalette) {
  TempDir dir;
  test::WritePpm(dir / "photo.ppm", 64, 40, test::Gradient(3));
  TWorkView view;
  ASSERT_TRUE(LoadFrame(view, dir / "photo.ppm", 0));
  struct Case {
    TQuality quality;
    TDither dither;
    TQuantizerChoice choice;  // the quantizer whose palette the file must carry
  };
  const Case cases[] = {{TQuality::Best, TDither::None, TQuantizerChoice::Variance},
                        {TQuality::Best, TDither::FloydSteinberg, TQuantizerChoice::Variance},
                        {TQuality::Classic, TDither::None, TQuantizerChoice::BySize},
                        {TQuality::Classic, TDither::FloydSteinberg, TQuantizerChoice::BySize}};
  std::vector<std::vector<uint8_t>> files;
  for (const Case& c : cases) {
    // The output has the size of the picture, 64 x 40, so no resizing changes the colours before
    // they are quantized.
    ASSERT_TRUE(Export(dir / "out.gif", {{dir / "photo.ppm", 0}}, WithPalette(Output(64, 40), c.quality, c.dither)).Written);
    files.push_back(test::ReadFileBytes(dir / "out.gif"));
    const std::vector<uint8_t>& bytes = files.back();
    TQuantizerSettings settings;
    settings.QuantizerChoice = c.choice;
    std::vector<TBGR> expected(256);
    // Fills expected, which must have room for the 256 entries and outlive the quantizer's use of
    // it.
    TIEQuantizer q(view.Bitmap(), expected.data(), 255, 256, settings);
    // The table follows 6 signature bytes and 7 screen bytes and takes 256 * 3 = 768 bytes.
    // Without this check the loop could read past the end.
    ASSERT_GE(bytes.size(), 13u + 768u);
    // The file stores red, green, blue and TBGR starts with blue, so the bytes are taken
    // backwards: entry 1 comes from offsets 18, 17 and 16.
    for (size_t i = 0; i < 256; ++i)
      ASSERT_EQ((TBGR{bytes[13 + 3 * i + 2], bytes[13 + 3 * i + 1], bytes[13 + 3 * i]}), expected[i]) << int(c.choice) << " entry " << i;
  }
  EXPECT_NE(files[0], files[1]);  // the same palette, other indices
  EXPECT_NE(files[2], files[3]);
}

// The record in Params goes both ways: its values apply to frames that bring none of their own,
// and after the export it holds what was last used.
TEST(ExportGif, CarriedRecordIsTakenAndHandedBack) {
  TempDir dir;
  test::WritePpm(dir / "a.ppm", 10, 10, test::Gradient());
  TIOParamsVals record;
  record.GifDisposal = 1;
  TExportOptions options;
  options.Output = Output(10, 10);
  options.Params = &record;
  ASSERT_TRUE(ExportGif(dir / "out.gif", {{dir / "a.ppm", 0}}, options).Written);
  const auto bytes = test::ReadFileBytes(dir / "out.gif");
  TIEMemoryStream s(bytes.data(), bytes.size());
  TGifFileInfo info;
  ASSERT_TRUE(ScanGif(s, info, 1));
  // The disposal is in bits 2 to 4 of the control byte: a value of 1 is stored as 4, and (4 >> 2)
  // & 7 gives 1 again.
  EXPECT_EQ((info.frames[0].controlPacked >> 2) & 7, 1);  // the still kept the record's disposal
  // The 200 ms of the setting, in the hundredths that a GIF stores.
  EXPECT_EQ(record.GifDelay, 20);
  EXPECT_EQ(record.FileFormat, fmtGIF);
}

// Every frame of a GIF file as a viewer shows it; colours count only where a pixel is shown.
std::vector<std::vector<uint32_t>> ComposedFrames(const std::filesystem::path& file) {
  std::vector<std::vector<uint32_t>> frames;
  const int n = GifFrameCountOfFile(file);
  for (int k = 0; k < n; ++k) {
    TWorkView view;
    if (!LoadFrame(view, file, k)) break;
    TIEBitmap& b = view.Bitmap();
    // Width and height come first, so pictures of different shape never compare equal. The pixel
    // (x, y) is at 2 + y * width + x.
    std::vector<uint32_t> pixels{uint32_t(b.Width()), uint32_t(b.Height())};
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        // A picture without an alpha plane is opaque everywhere, which makes it comparable with
        // one that has a plane full of 255.
        const uint8_t a = b.HasAlphaPlane() ? b.AlphaAt(x, y) : 255;
        // Fully transparent pixels all become 0, because the colour hidden under them may differ
        // between two files that look the same.
        pixels.push_back(a == 0 ? 0 : uint32_t(a) << 24 | uint32_t(PackBGR(b.ColorAt(x, y))));
      }
    frames.push_back(std::move(pixels));
  }
  return frames;
}

// Stills, a composed GIF source whose frames store only changes, frames with alpha, a frame
// that repeats the one before and one that changes a single pixel.
std::vector<TExportFrame> FramesThatRepeatAndChangeLittle(const TempDir& dir) {
  // Has to run first: the list below also names photo.ppm, anim.gif, alpha.tga and mono.bmp, which
  // it writes.
  std::vector<TExportFrame> frames = MixedSources(dir);
  test::WritePpm(dir / "dot.ppm", 64, 40, [](int x, int y) { return x == 20 && y == 9 ? TBGR{1, 2, 3} : test::Gradient(3)(x, y); });
  // The same picture with a fully transparent corner of 10 x 8 pixels. Going from photo.ppm to
  // this one, shown pixels must disappear, which drawing over the old frame cannot do.
  test::WriteTga32(dir / "holes.tga", 64, 40, test::Gradient(3), [](int x, int y) { return uint8_t(x < 10 && y < 8 ? 0 : 255); });
  const auto p = [&](const char* name, int index = 0) { return TExportFrame{dir / name, index}; };
  // These 15 entries go to the front of the list. OptimisedFileShowsTheFramesOfTheUnoptimisedOne
  // cuts off exactly 15, so the two numbers must change together.
  const std::vector<TExportFrame> changes = {p("photo.ppm"), p("photo.ppm"), p("dot.ppm"), p("photo.ppm"),
                                             p("holes.tga"), p("holes.tga"), p("photo.ppm"), p("anim.gif", 0),
                                             p("anim.gif", 1), p("anim.gif", 2), p("anim.gif", 3), p("alpha.tga"),
                                             p("anim.gif", 4), p("mono.bmp"), p("mono.bmp")};
  // Differencing first, then the list that ends it part way (a frame placed off the top left).
  frames.insert(frames.begin(), changes.begin(), changes.end());
  return frames;
}

// A smooth picture with grain (far more colours than a palette holds) and a 4 x 3 block at
// (20, 10) that `changed` fills with pixels copied from elsewhere in it.
test::ColourFn Grainy(bool changed = false, int shift = 0) {
  // Captures by value, because the returned function is called after the parameters are gone.
  return [=](int x, int y) {
    // Pixel (20, 10) takes the colour of (29, 17). The block brings in no new colour, so the
    // palette of the unchanged picture still serves it.
    if (changed && x >= 20 && x < 24 && y >= 10 && y < 13) x += 9, y += 7;
    // Grain from 0 to 12 that depends only on the position, so every run draws the same picture.
    // The products are unsigned because they overflow, which is defined for unsigned numbers only.
    const int grain = int(((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) % 13);
    // Stays within a byte over 64 x 40: blue reaches at most 40 + 189 + 12 = 241 and red is never
    // below 200 - 126 - 39 = 35.
    return TBGR{uint8_t(40 + 3 * x + grain), uint8_t(60 + 4 * y + shift), uint8_t(200 - 2 * x - y + grain)};
  };
}

// Frames with many colours that change little, whose palettes may pass from frame to frame,
// opaque and with alpha.
std::vector<TExportFrame> GrainyFramesThatChangeLittle(const TempDir& dir) {
  test::WritePpm(dir / "grain.ppm", 64, 40, Grainy());
  test::WritePpm(dir / "grain-block.ppm", 64, 40, Grainy(true));
  // Green is one higher in every pixel, so no pixel is unchanged although the picture looks almost
  // the same.
  test::WritePpm(dir / "grain-greener.ppm", 64, 40, Grainy(false, 1));
  const auto holes = [](int x, int y) { return uint8_t(x < 10 && y < 8 ? 0 : 255); };
  test::WriteTga32(dir / "grain-alpha.tga", 64, 40, Grainy(), holes);
  test::WriteTga32(dir / "grain-alpha-block.tga", 64, 40, Grainy(true), holes);
  const auto p = [&](const char* name) { return TExportFrame{dir / name, 0}; };
  // PixelsThatDidNotChangeKeepTheirColourUnderTheNextFramesPalette takes the first two entries and
  // needs them to differ in the block alone.
  return {p("grain.ppm"), p("grain-block.ppm"), p("grain-greener.ppm"), p("grain-block.ppm"), p("grain.ppm"),
          p("grain-alpha.tga"), p("grain-alpha-block.tga"), p("grain-alpha.tga"), p("grain-block.ppm")};
}

// Optimising may change how frames are stored but not what a viewer sees. Each list is written
// whole and optimised, both files are composed frame by frame, and the pictures must be equal.
TEST(ExportGif, OptimisedFileShowsTheFramesOfTheUnoptimisedOne) {
  TempDir dir;
  const std::vector<TExportFrame> frames = FramesThatRepeatAndChangeLittle(dir);
  // Only the 15 entries put in front, without the mixed list that ends the differencing.
  const std::vector<TExportFrame> inStep(frames.begin(), frames.begin() + 15);
  const std::vector<TExportFrame> grainy = GrainyFramesThatChangeLittle(dir);
  for (const TOutputOptions& o : {Output(64, 40, smStretch, 100), Output(40, 30, smFit, 70, true),
                                  WithPalette(Output(64, 40), TQuality::Best, TDither::FloydSteinberg)}) {
    for (const std::vector<TExportFrame>& list : {frames, inStep, grainy}) {
      const std::string what = std::to_string(o.Width) + " x " + std::to_string(o.Height) + ", " + std::to_string(list.size()) + " frames";
      ASSERT_TRUE(Export(dir / "plain.gif", list, Unoptimised(o), 1).Written) << what;
      const auto plain = ComposedFrames(dir / "plain.gif");
      std::vector<uint8_t> reference;
      for (int threads : {1, 4}) {
        ASSERT_TRUE(Export(dir / "small.gif", list, o, threads).Written) << what;
        EXPECT_EQ(ComposedFrames(dir / "small.gif"), plain) << what << ", " << threads << " threads";
        const auto bytes = test::ReadFileBytes(dir / "small.gif");
        // Equal pictures alone would also pass if nothing were optimised, so the file must be
        // smaller too.
        EXPECT_LT(bytes.size(), std::filesystem::file_size(dir / "plain.gif")) << what;
        // The one-thread file is kept, and four threads must give the same bytes, since
        // differencing depends on the frame before.
        if (reference.empty()) reference = bytes;
        else EXPECT_EQ(bytes, reference) << what << ", " << threads << " threads";
      }
    }
  }
}

// Quantizing the second frame afresh could shift colours where the picture did not change, and
// those pixels would then have to be stored again. The test checks that they keep the first
// frame's colours even in the file of whole frames.
TEST(ExportGif, PixelsThatDidNotChangeKeepTheirColourUnderTheNextFramesPalette) {
  TempDir dir;
  const std::vector<TExportFrame> grainy = GrainyFramesThatChangeLittle(dir);
  const std::vector<TExportFrame> list = {grainy[0], grainy[1]};
  // Both frames show the first one's colours outside the block, whole or optimised.
  ASSERT_TRUE(Export(dir / "plain.gif", list, Unoptimised(Output(64, 40))).Written);
  const auto plain = ComposedFrames(dir / "plain.gif");
  ASSERT_EQ(plain.size(), 2u);
  // Starts after the two size words. Index 662 is 660 pixels in, which is x = 660 % 64 = 20 and y
  // = 660 / 64 = 10, the first pixel of the block.
  for (size_t i = 2; i < plain[0].size(); ++i) {
    const int x = int(i - 2) % 64, y = int(i - 2) / 64;
    const bool inBlock = x >= 20 && x < 24 && y >= 10 && y < 13;
    if (!inBlock) {
      ASSERT_EQ(plain[1][i], plain[0][i]) << x << ", " << y;
    }
  }
  // Optimised, the second frame is the block alone, on the global colour table.
  ASSERT_TRUE(Export(dir / "small.gif", list, Output(64, 40)).Written);
  const auto bytes = test::ReadFileBytes(dir / "small.gif");
  TIEMemoryStream s(bytes.data(), bytes.size());
  TGifFileInfo info;
  ASSERT_TRUE(ScanGif(s, info, 10));
  ASSERT_EQ(info.frames.size(), 2u);
  const TGifFrameInfo& block = info.frames[1];
  EXPECT_EQ((std::vector<int>{block.left, block.top, block.width, block.height}), (std::vector<int>{20, 10, 4, 3}));
  // The block is drawn with the first frame's colours, so no table of its own is stored.
  EXPECT_FALSE(block.hasLocalTable);
  EXPECT_EQ(ComposedFrames(dir / "small.gif"), plain);
  // Classic quality keeps a fresh palette and a local table in every frame.
  ASSERT_TRUE(Export(dir / "classic.gif", list, WithPalette(Output(64, 40), TQuality::Classic)).Written);
  const auto classic = test::ReadFileBytes(dir / "classic.gif");
  TIEMemoryStream cs(classic.data(), classic.size());
  TGifFileInfo classicInfo;
  ASSERT_TRUE(ScanGif(cs, classicInfo, 10));
  EXPECT_TRUE(classicInfo.frames[1].hasLocalTable);
}

// Compares the rectangles and delays in the file itself, since a viewer sees the same pictures
// either way.
TEST(ExportGif, UnchangedFrameIsOnePixelAndChangedOnesAreCropped) {
  TempDir dir;
  // Few colours, so that each frame's palette holds them exactly.
  const auto blocks = [](int x, int y) { return kColours[(x / 8 + y / 8) % 5]; };
  test::WritePpm(dir / "a.ppm", 64, 40, blocks);
  // One pixel differs, in a colour not among the five, so the palette holds six colours at most.
  test::WritePpm(dir / "b.ppm", 64, 40, [&](int x, int y) { return x == 20 && y == 9 ? TBGR{1, 2, 3} : blocks(x, y); });
  // The repeated frame has a delay of its own, 500 ms, which must come out as 50 although its
  // picture adds nothing.
  const std::vector<TExportFrame> list = {{dir / "a.ppm", 0}, {dir / "a.ppm", 0, 500}, {dir / "b.ppm", 0}};
  // Exports the list and returns left, top, width, height and delay for each frame stored in the
  // file.
  const auto images = [&](const TOutputOptions& o) {
    EXPECT_TRUE(Export(dir / "out.gif", list, o).Written);
    const auto bytes = test::ReadFileBytes(dir / "out.gif");
    TIEMemoryStream s(bytes.data(), bytes.size());
    TGifFileInfo info;
    EXPECT_TRUE(ScanGif(s, info, 10));
    std::vector<std::vector<int>> rects;
    for (const TGifFrameInfo& f : info.frames) rects.push_back({f.left, f.top, f.width, f.height, f.delay});
    return rects;
  };
  // The repeat shrinks to one pixel at the top left, since a frame is still needed to carry its
  // delay. The third frame is cropped to the changed pixel at (20, 9).
  EXPECT_EQ(images(Output(64, 40)), (std::vector<std::vector<int>>{{0, 0, 64, 40, 20}, {0, 0, 1, 1, 50}, {20, 9, 1, 1, 20}}));
  // Classic quality writes whole frames as before.
  EXPECT_EQ(images(WithPalette(Output(64, 40), TQuality::Classic)),
            (std::vector<std::vector<int>>{{0, 0, 64, 40, 20}, {0, 0, 64, 40, 50}, {0, 0, 64, 40, 20}}));
}

}  // namespace
}  // namespace vantrel
