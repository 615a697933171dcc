/*
 * Checks how icons and cursors are read: which image a frame index picks, what counts when
 * directory and image header disagree, how the AND mask or a fourth byte turns into an alpha
 * plane, and how damaged files end. The synthetic tests describe an image with DibSpec, wrap it in
 * a directory and pass the bytes to a loading helper that returns bitmap, record and outcome
 * together. Expected values follow from the pixel formulas given in each test. The corpus tests at
 * the end run the same helper on real files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bmp/bmp_fixture.h"
#include "ico/ico_fixture.h"
#include "imaging/core/detect.h"
#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using test::BuildDirectory;
using test::DibSpec;
using test::DirSpec;
using test::IconEntry;
using test::PackRows;

constexpr TBGR kWhite{255, 255, 255};
constexpr TBGR kBlack{0, 0, 0};

// The reader is given the address of the bitmap beside it, so bitmap has to be declared before io
// and the pair must not move. Load therefore creates it on the heap and hands out a pointer.
struct Loaded {
  TIEBitmap bitmap;
  TImageIO io{&bitmap};
  bool aborted = false;
  TLoadOutcome outcome = TLoadOutcome::Done;
};

// Loads from memory through the icon or the cursor entry point. setup changes the parameters
// before the load, since the reader consults them while it runs. The stream ends with this
// function, so the abort flag and outcome are noted here and tests look only at results.
std::unique_ptr<Loaded> Load(const std::vector<uint8_t>& bytes, bool cursor = false,
                             const std::function<void(TIOParamsVals&)>& setup = nullptr) {
  auto l = std::make_unique<Loaded>();
  if (setup) setup(l->io.Params());
  TIEMemoryStream stream(bytes.data(), bytes.size());
  if (cursor) l->io.LoadCURStream(stream);
  else l->io.LoadICOStream(stream);
  l->aborted = l->io.Aborting();
  l->outcome = l->io.LoadOutcome();
  return l;
}

// Sixteen different colours, so a wrong index shows as a wrong colour. Entry 9, for example, is
// blue 135, green 109, red 110.
std::vector<TBGR> Palette16() {
  std::vector<TBGR> p(16);
  for (int i = 0; i < 16; ++i) p[size_t(i)] = TBGR{uint8_t(i * 15), uint8_t(100 + i), uint8_t(200 - i * 10)};
  return p;
}

// ---------------------------------------------------------------- directory

TEST(IcoReader, FrameIndexSelectsTheImageInDirectoryOrder) {
  std::vector<DirSpec> entries;
  for (int i = 0; i < 3; ++i) {
    DibSpec d;
    // Size and colour both depend on i: 8, 16 and 24 pixels, with 0x102030, 0x204060 and 0x306090.
    // A wrong pick fails on both.
    d.width = d.height = 8 * (i + 1);
    d.bits = 24;
    d.pixel = [i](int, int) { return uint32_t(0x102030 * (i + 1)); };
    entries.push_back(IconEntry(d));
  }
  auto bytes = BuildDirectory(1, entries);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    auto l = Load(bytes, false, [n](TIOParamsVals& p) { p.SetFrameIndex(n); });
    ASSERT_FALSE(l->aborted);
    EXPECT_EQ(l->bitmap.Width(), 8 * (n + 1));
    uint32_t v = uint32_t(0x102030 * (n + 1));
    // The lowest byte of a pixel value is blue: 0x102030 becomes blue 0x30, green 0x20, red 0x10.
    EXPECT_EQ(l->bitmap.ColorAt(3, 3), (TBGR{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)}));
    const auto& p = l->io.Params();
    // The tables describe the whole directory whichever image was loaded, and slots after the last
    // entry keep their empty value.
    EXPECT_EQ(p.IcoSizes[2], (TIcoSize{24, 24}));
    EXPECT_EQ(p.IcoSizes[3], (TIcoSize{}));
    EXPECT_EQ(p.IcoBitCounts[0], 24);
  }
  TIEMemoryStream stream(bytes.data(), bytes.size());
  EXPECT_EQ(IcoImageCount(stream), 3);
  // Counting must leave the stream at the start, so that a load can follow on the same stream.
  EXPECT_EQ(stream.Position(), 0);
}

// The table takes an entry's depth from word2 if it is set (4), otherwise from the colour count
// (16 colours give 4 bits), otherwise 24. Only the entries b and c are altered; the image that
// gets loaded is a, which is intact.
TEST(IcoReader, BitCountTableFallsBackToColourCountThen24) {
  DibSpec d;
  d.bits = 4;
  d.palette = Palette16();
  DirSpec a = IconEntry(d), b = IconEntry(d), c = IconEntry(d);
  b.word2 = 0;
  b.colours = 16;
  c.word2 = 0;
  c.colours = 0;
  c.widthByte = 0;  // a 256-wide entry: its size stays 0 in the table
  auto l = Load(BuildDirectory(1, {a, b, c}));
  ASSERT_FALSE(l->aborted);
  const auto& p = l->io.Params();
  EXPECT_EQ(p.IcoBitCounts[0], 4);
  EXPECT_EQ(p.IcoBitCounts[1], 4);
  EXPECT_EQ(p.IcoBitCounts[2], 24);
  EXPECT_EQ(p.IcoSizes[2], (TIcoSize{}));
}

TEST(IcoReader, FrameIndexOutsideTheDirectoryFailsAndKeepsTheRaster) {
  DibSpec d;
  d.bits = 24;
  auto bytes = BuildDirectory(1, {IconEntry(d)});
  for (int n : {-1, 1, 7}) {
    auto l = std::make_unique<Loaded>();
    // A 3 x 3 raster is put in first. It must still be there after the failed load, so a bad index
    // may not clear or resize the bitmap. The indices are one below the range, one just past its
    // end and one far beyond.
    l->bitmap.Reallocate(3, 3, ie8g);
    l->io.Params().SetFrameIndex(n);
    TIEMemoryStream stream(bytes.data(), bytes.size());
    l->io.LoadICOStream(stream);
    EXPECT_TRUE(l->io.Aborting()) << n;
    EXPECT_EQ(l->bitmap.Width(), 3);
  }
}

// The directory says 16 x 16 while the image header says 20 x 10; the bitmap must take the
// header's size.
TEST(IcoReader, HeaderSizeWinsWhenItDiffersFromTheEntry) {
  DibSpec d;
  d.width = 20;
  d.height = 10;
  d.bits = 24;
  DirSpec e = IconEntry(d);
  e.widthByte = 16;
  e.heightByte = 16;
  auto l = Load(BuildDirectory(1, {e}));
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.Width(), 20);
  EXPECT_EQ(l->bitmap.Height(), 10);
}

// ---------------------------------------------------------------- depths, masks and backgrounds

TEST(IcoReader, FourBitTransparentPixelsTakeTheBackground) {
  auto palette = Palette16();
  DibSpec d;
  d.width = 6;
  d.height = 3;
  d.palette = palette;
  // The index runs on row by row: (3, 1) is 3 + 6 = 9, and the masked pixel (2, 1) is 8.
  d.pixel = [](int x, int y) { return uint32_t((x + y * 6) % 16); };
  d.transparent = [](int x, int y) { return x == 2 && y == 1; };
  auto bytes = BuildDirectory(1, {IconEntry(d)});
  // Two backgrounds show that the masked pixel takes its colour from the parameter and not from
  // the palette. Its alpha is 0 in both cases.
  for (TBGR background : {kWhite, TBGR{1, 2, 3}}) {
    auto l = Load(bytes, false, [&](TIOParamsVals& p) { p.IcoBackground = background; });
    ASSERT_FALSE(l->aborted);
    ASSERT_EQ(l->bitmap.PixelFormat(), ie24RGB);
    EXPECT_EQ(l->bitmap.ColorAt(2, 1), background);
    EXPECT_EQ(l->bitmap.ColorAt(3, 1), palette[9]);
    EXPECT_EQ(l->bitmap.ColorAt(0, 0), palette[0]);
    ASSERT_TRUE(l->bitmap.HasAlphaPlane());
    EXPECT_EQ(l->bitmap.AlphaAt(2, 1), 0);
    EXPECT_EQ(l->bitmap.AlphaAt(3, 1), 255);
  }
}

TEST(IcoReader, NativeEightBitKeepsIndices) {
  std::vector<TBGR> palette(256);
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = TBGR{uint8_t(i), uint8_t(i / 2), 7};
  DibSpec d;
  d.width = 5;
  d.height = 2;
  d.bits = 8;
  d.palette = palette;
  // The index is x * 40 + y, so (3, 1) is 121 and the largest, 161, still fits the palette.
  d.pixel = [](int x, int y) { return uint32_t(x * 40 + y); };
  d.transparent = [](int x, int) { return x == 4; };
  // With NativePixelFormat set the raster stays 8-bit with its palette, so a masked pixel cannot
  // be painted with the background; only its alpha tells it apart.
  auto l = Load(BuildDirectory(1, {IconEntry(d)}), false, [](TIOParamsVals& p) { p.NativePixelFormat = true; });
  ASSERT_FALSE(l->aborted);
  ASSERT_EQ(l->bitmap.PixelFormat(), ie8p);
  EXPECT_EQ(l->bitmap.ByteAt(3, 1), 121);
  EXPECT_EQ(l->bitmap.ByteAt(4, 0), 160);  // index kept even where transparent
  EXPECT_EQ(l->bitmap.ColorAt(3, 1), palette[121]);
  EXPECT_EQ(l->bitmap.AlphaAt(4, 0), 0);
}

TEST(IcoReader, OneBitMaskInvertsOnWhiteBackgroundOnly) {
  // Colour bit = x odd; AND bit set for x >= 2.
  DibSpec d;
  d.width = 4;
  d.height = 1;
  d.bits = 1;
  d.palette = {kBlack, kWhite};
  d.pixel = [](int x, int) { return uint32_t(x & 1); };
  d.transparent = [](int x, int) { return x >= 2; };
  auto bytes = BuildDirectory(1, {IconEntry(d)});
  auto white = Load(bytes);
  ASSERT_FALSE(white->aborted);
  ASSERT_EQ(white->bitmap.PixelFormat(), ie1g);
  EXPECT_EQ(white->bitmap.BitAt(0, 0), false);
  EXPECT_EQ(white->bitmap.BitAt(1, 0), true);
  EXPECT_EQ(white->bitmap.BitAt(2, 0), true);   // transparent: shows the white background
  EXPECT_EQ(white->bitmap.BitAt(3, 0), false);  // inverted screen
  EXPECT_EQ(white->bitmap.AlphaAt(2, 0), 0);
  // With a red background the stored bits stay as they are, also under the mask: pixel 2 remains 0
  // and pixel 3 remains 1, the opposite of the white case.
  auto other = Load(bytes, false, [](TIOParamsVals& p) { p.IcoBackground = TBGR{0, 0, 255}; });
  EXPECT_EQ(other->bitmap.BitAt(2, 0), false);
  EXPECT_EQ(other->bitmap.BitAt(3, 0), true);
}

// The palette is neither black nor white, so a 1-bit raster that ignored it would fail here.
// Pixels 0 and 2 share a colour, and only pixel 3 is masked.
TEST(IcoReader, OneBitImagesKeepTheirTwoPaletteColours) {
  const TBGR blue{200, 40, 0}, orange{0, 140, 250};
  DibSpec d;
  d.width = 4;
  d.height = 1;
  d.bits = 1;
  d.palette = {blue, orange};
  d.pixel = [](int x, int) { return uint32_t(x & 1); };
  d.transparent = [](int x, int) { return x == 3; };
  auto l = Load(BuildDirectory(1, {IconEntry(d)}));
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(0, 0), blue);
  EXPECT_EQ(l->bitmap.ColorAt(1, 0), orange);
  EXPECT_EQ(l->bitmap.ColorAt(2, 0), blue);
  EXPECT_EQ(l->bitmap.AlphaAt(2, 0), 255);
  EXPECT_EQ(l->bitmap.AlphaAt(3, 0), 0);
}

TEST(IcoReader, TwentyFourBitAlphaFromTheAndMaskWhenPresent) {
  DibSpec d;
  d.width = 3;
  d.height = 2;
  d.bits = 24;
  // Each pixel has its own grey from 1 to 6; (2, 1) is 2 + 3 + 1 = 6.
  d.pixel = [](int x, int y) { return uint32_t(0x010101 * (x + 3 * y + 1)); };
  d.transparent = [](int x, int y) { return x == 0 && y == 0; };
  auto l = Load(BuildDirectory(1, {IconEntry(d)}));
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(2, 1), (TBGR{6, 6, 6}));
  ASSERT_TRUE(l->bitmap.HasAlphaPlane());
  EXPECT_EQ(l->bitmap.AlphaAt(0, 0), 0);
  EXPECT_EQ(l->bitmap.AlphaAt(1, 0), 255);

  // Without the mask bytes the picture must still load with the same colours, but with no alpha
  // plane, as nothing says which pixels are transparent.
  d.withMask = false;  // missing AND data is tolerated
  auto noMask = Load(BuildDirectory(1, {IconEntry(d)}));
  ASSERT_FALSE(noMask->aborted);
  EXPECT_FALSE(noMask->bitmap.HasAlphaPlane());
  EXPECT_EQ(noMask->bitmap.ColorAt(2, 1), (TBGR{6, 6, 6}));
}

TEST(IcoReader, ThirtyTwoBitAlphaChannelOrAndMask) {
  DibSpec d;
  d.width = 4;
  d.height = 2;
  d.bits = 32;
  d.transparent = [](int x, int) { return x == 3; };
  // Real alpha: the AND mask is not used.
  d.pixel = [](int x, int y) { return 0x00405060u | (uint32_t(x * 50 + y) << 24); };
  // Alpha is x * 50 + y, so (2, 1) has 101. Column 3 is marked transparent in the mask, yet (3, 0)
  // must keep its 150; if the mask were applied it would be 0.
  auto real = Load(BuildDirectory(1, {IconEntry(d)}));
  ASSERT_FALSE(real->aborted);
  EXPECT_EQ(real->bitmap.ColorAt(1, 1), (TBGR{0x60, 0x50, 0x40}));
  ASSERT_TRUE(real->bitmap.HasAlphaPlane());
  EXPECT_EQ(real->bitmap.AlphaAt(2, 1), 101);
  EXPECT_EQ(real->bitmap.AlphaAt(3, 0), 150);
  // Every fourth byte 0: transparency comes from the AND mask.
  d.pixel = [](int, int) { return 0x00405060u; };
  // The mask still marks column 3. A fourth byte that is 0 everywhere must not make the whole
  // picture invisible, so the mask decides instead.
  auto fromMask = Load(BuildDirectory(1, {IconEntry(d)}));
  ASSERT_FALSE(fromMask->aborted);
  ASSERT_TRUE(fromMask->bitmap.HasAlphaPlane());
  EXPECT_EQ(fromMask->bitmap.AlphaAt(3, 1), 0);
  EXPECT_EQ(fromMask->bitmap.AlphaAt(0, 1), 255);
  // Opaque everywhere: no alpha plane.
  d.transparent = [](int, int) { return false; };
  auto opaque = Load(BuildDirectory(1, {IconEntry(d)}));
  EXPECT_FALSE(opaque->bitmap.HasAlphaPlane());
}

TEST(IcoReader, RecordFieldsAndParamsOnly) {
  DibSpec d;
  d.width = 7;
  d.height = 5;
  d.bits = 8;
  d.palette.assign(256, kBlack);
  // Pixels per metre: 3937 * 0.0254 is 99.9998, which must be rounded to 100 dpi and not cut to
  // 99.
  d.ppm = 3937;
  auto bytes = BuildDirectory(1, {IconEntry(d)});
  TIEBitmap bitmap;
  TIOParamsVals params;
  ProgressRecord progress;
  std::atomic<bool> abort{false};
  // The reader is called directly here, without a TImageIO, so the test supplies the abort flag
  // itself.
  progress.aborting = &abort;
  TIEMemoryStream stream(bytes.data(), bytes.size());
  // The true asks for parameters only: the record is filled, palette included, and the bitmap
  // stays empty.
  ReadIcoStream(stream, bitmap, params, true, progress, nullptr);
  EXPECT_FALSE(abort);
  EXPECT_FALSE(bitmap.HasPixels());
  EXPECT_EQ(params.ImageWidth, 7);
  EXPECT_EQ(params.ImageHeight, 5);
  EXPECT_EQ(params.SampleBits, 8);
  EXPECT_EQ(params.ChannelCount, 1);
  EXPECT_EQ(params.PaletteSize(), 256);
  EXPECT_EQ(params.ResolutionX, 100);
}

TEST(IcoReader, ZeroBitCountUsesColourCountOrFails) {
  DibSpec d;
  d.bits = 4;
  // Only the header field is 0; the pixels are still packed with 4 bits, so the load succeeds only
  // if the depth is worked out as 4.
  d.headerBits = 0;
  d.palette = Palette16();
  d.pixel = [](int x, int) { return uint32_t(x); };
  DirSpec e = IconEntry(d);
  e.word2 = 0;
  // Header and entry both give no depth, and 16 colours lead to 4 bits.
  e.colours = 16;
  auto l = Load(BuildDirectory(1, {e}));
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(3, 0), Palette16()[3]);
  // With the colour count gone as well the load fails, unlike the table of bit counts, which falls
  // back to 24 in that case.
  e.colours = 0;
  EXPECT_EQ(Load(BuildDirectory(1, {e}))->outcome, TLoadOutcome::BadHeader);
}

// The content decides, not the entry point: BMP bytes given to the icon loader load as a BMP, and
// they count as one image.
TEST(IcoReader, BmpFileNamedIcoLoadsAsBmp) {
  test::BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.pixels = PackRows(2, 1, 24, [](int x, int) { return x ? 0x112233u : 0x445566u; });
  auto bytes = test::BuildBmp(s);
  auto l = Load(bytes);
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(1, 0), (TBGR{0x33, 0x22, 0x11}));
  TIEMemoryStream stream(bytes.data(), bytes.size());
  EXPECT_EQ(IcoImageCount(stream), 1);
}

// ---------------------------------------------------------------- cursors

TEST(CurReader, HotSpotAndWidthByteZeroMeans256) {
  DibSpec d;
  d.width = 256;
  d.height = 2;
  d.bits = 1;
  d.palette = {kBlack, kWhite};
  // Only the last column is set, so the bit at 255 is found only if the full width was decoded.
  d.pixel = [](int x, int) { return uint32_t(x == 255); };
  DirSpec e = IconEntry(d);
  e.widthByte = 0;
  // In a cursor these two words are the hot spot. word2 has to be replaced because IconEntry
  // filled it with the bit depth.
  e.word1 = 15;
  e.word2 = 2;
  e.colours = 2;
  auto l = Load(BuildDirectory(2, {e}), true);
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.Width(), 256);
  EXPECT_EQ(l->bitmap.PixelFormat(), ie1g);
  EXPECT_TRUE(l->bitmap.BitAt(255, 0));
  EXPECT_EQ(l->io.Params().CurHotSpotX, 15);
  EXPECT_EQ(l->io.Params().CurHotSpotY, 2);
  EXPECT_EQ(l->io.Params().SampleBits, 1);
  EXPECT_EQ(l->io.Params().FileFormat, fmtCUR);
}

TEST(CurReader, PaletteCursorWithTwoColoursStillDecodesItsDepth) {
  // A 4-bit cursor whose entry claims 2 colours: its raster must hold 4-bit data as colours.
  auto palette = Palette16();
  DibSpec d;
  d.width = 4;
  d.height = 2;
  d.bits = 4;
  // Just two palette entries are written. The header's colour count is 0, so the entry's 2 is the
  // only place that tells how long the palette is; reading 16 colours would take pixel data for
  // palette.
  d.palette = {palette[0], palette[1]};
  d.pixel = [](int x, int) { return uint32_t(x & 1); };
  DirSpec e = IconEntry(d);
  // Two colours alone would suggest a 1-bit raster, but the pixels have 4 bits, so the result must
  // be 24-bit colour.
  e.colours = 2;
  e.word1 = e.word2 = 0;
  auto l = Load(BuildDirectory(2, {e}), true);
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(l->bitmap.ColorAt(1, 0), palette[1]);
  EXPECT_EQ(l->io.Params().PaletteSize(), 2);
}

// ---------------------------------------------------------------- malformed files

TEST(IcoReader, MalformedFilesFailCleanly) {
  DibSpec good;
  good.bits = 24;
  // Each case builds its own file when the loop calls it and names the outcome it must end with.
  // Cutting to 6 + 16 + 20 bytes leaves half of the 40-byte image header, and cutting to 12 ends
  // inside the first directory entry.
  struct Case {
    const char* name;
    TLoadOutcome reason;
    std::function<std::vector<uint8_t>()> build;
  } cases[] = {
      {"offset past the end", TLoadOutcome::Truncated, [&] { DirSpec e = IconEntry(good); e.offsetOverride = 1 << 30; return BuildDirectory(1, {e}); }},
      {"header cut short", TLoadOutcome::Truncated, [&] { auto b = BuildDirectory(1, {IconEntry(good)}); b.resize(6 + 16 + 20); return b; }},
      {"directory cut short", TLoadOutcome::Truncated, [&] { auto b = BuildDirectory(1, {IconEntry(good)}); b.resize(12); return b; }},
      {"huge header size", TLoadOutcome::OverLimits, [&] {
         DibSpec d = good;
         DirSpec e = IconEntry(d);
         e.widthByte = 0;
         e.heightByte = 0;
         auto b = BuildDirectory(1, {e});
         // The image header starts at 22, after the 6-byte file header and one 16-byte entry; its
         // width is at +4 and its height at +8.
         test::SetLe32(b, 22 + 4, 1 << 30);
         test::SetLe32(b, 22 + 8, 1 << 30);
         return b;
       }},
      {"unsupported depth", TLoadOutcome::Unsupported, [&] { DibSpec d = good; d.bits = 16; return BuildDirectory(1, {IconEntry(d)}); }},
      {"negative height", TLoadOutcome::BadHeader, [&] {
         auto b = BuildDirectory(1, {IconEntry(good)});
         b[6 + 1] = 0;
         // The height field holds twice the picture's height, so a 4-row image normally has 8
         // here; the case stores the same number negated.
         test::SetLe32(b, 22 + 8, uint32_t(-8));
         return b;
       }},
      {"empty", TLoadOutcome::Truncated, [] { return std::vector<uint8_t>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = Load(c.build());
    EXPECT_TRUE(l->aborted);
    EXPECT_EQ(l->outcome, c.reason);
    // The bitmap was empty before the load and has to be empty after the failure, with no
    // half-built raster left behind.
    EXPECT_FALSE(l->bitmap.HasPixels());
  }
}

TEST(IcoReader, TruncatedColourDataLoadsWhatIsThere) {
  DibSpec d;
  d.width = 4;
  d.height = 4;
  d.bits = 24;
  d.pixel = [](int, int) { return 0xFFFFFFu; };
  auto bytes = BuildDirectory(1, {IconEntry(d)});
  // The mask is 4 rows of 4 bytes and a colour row is 4 * 3 = 12 bytes, so 16 + 24 = 40 bytes go.
  // Rows are stored from the bottom up, which leaves y = 3 and y = 2 in the file; the lost rows
  // read as black. With the mask gone there is no alpha plane either.
  bytes.resize(bytes.size() - 16 - 2 * 12);  // mask and the top two rows
  auto l = Load(bytes);
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(0, 3), kWhite);
  EXPECT_EQ(l->bitmap.ColorAt(0, 0), kBlack);
  EXPECT_FALSE(l->bitmap.HasAlphaPlane());
}

// ---------------------------------------------------------------- real files

TEST(IcoCorpus, EveryImageOfEveryFileLoadsOrFailsCleanly) {
  for (const char* format : {"ico", "cur"}) {
    VANTREL_REQUIRE_CORPUS(format, dir);
    for (const auto& row : test::ManifestRows(format)) {
      SCOPED_TRACE(row.relativePath);
      const bool cursor = std::string(format) == "cur";
      // Only images of files that the manifest notes as ok, and that are not in a bad folder, must
      // load. For the others either result is accepted, as long as a successful load reports
      // matching sizes.
      const bool ok = row.note.find("IM: ok") != std::string::npos;
      auto bytes = test::ReadFileBytes(row.fullPath);
      TIEMemoryStream counter(bytes.data(), bytes.size());
      const int count = IcoImageCount(counter);
      // A file in which no image can be counted is still loaded once, so that the failing path
      // runs too.
      for (int n = 0; n < std::max(count, 1); ++n) {
        auto l = Load(bytes, cursor, [n](TIOParamsVals& p) { p.SetFrameIndex(n); });
        if (ok && row.relativePath.find("/bad/") == std::string::npos) {
          EXPECT_FALSE(l->aborted) << "image " << n;
        }
        if (!l->aborted) {
          EXPECT_EQ(l->bitmap.Width(), l->io.Params().ImageWidth) << "image " << n;
          EXPECT_EQ(l->bitmap.Height(), l->io.Params().ImageHeight) << "image " << n;
        }
      }
    }
  }
}

TEST(IcoCorpus, KnownSizesHotSpotsAndPixels) {
  VANTREL_REQUIRE_CORPUS("ico", dir);
  auto load = [&](const std::filesystem::path& path, int n, bool cursor = false) {
    return Load(test::ReadFileBytes(path), cursor, [n](TIOParamsVals& p) { p.SetFrameIndex(n); });
  };
  // down.ico: 12 images in the order the manifest lists, PNG ones included.
  const int sizes[12] = {16, 16, 32, 32, 48, 48, 256, 256, 16, 32, 48, 256};
  // The sizes repeat, so the order is checked as well as the set of images.
  for (int n = 0; n < 12; ++n) {
    auto l = load(dir / "twelvemonkeys/ico/down.ico", n);
    ASSERT_FALSE(l->aborted) << n;
    EXPECT_EQ(l->bitmap.Width(), sizes[n]) << n;
  }
  EXPECT_EQ(FileFrameCount(dir / "twelvemonkeys/ico/down.ico"), 12);

  // 32-bit images with a real alpha channel keep it.
  auto alpha = load(dir / "twelvemonkeys/ico/joypad.ico", 7);
  ASSERT_FALSE(alpha->aborted);
  EXPECT_EQ(alpha->bitmap.Width(), 48);
  EXPECT_TRUE(alpha->bitmap.HasAlphaPlane());

  // hopper_256x256.ico: a 24-bit image; compare with its stored rows (bottom-up BGR).
  auto bytes = test::ReadFileBytes(dir / "pillow/hopper_256x256.ico");
  auto hopper = load(dir / "pillow/hopper_256x256.ico", 0);
  ASSERT_FALSE(hopper->aborted);
  ASSERT_EQ(hopper->bitmap.Width(), 256);
  // The first entry starts at byte 6 and its offset field lies 12 bytes in, at 18. Three bytes are
  // read, which is enough for an offset below 16 MiB.
  const size_t image = bytes[18] | (bytes[19] << 8) | (bytes[20] << 16);
  // A 24-bit image has no palette, so its pixels follow the 40-byte header directly.
  const size_t pixels = image + 40;
  for (auto [x, y] : {std::pair{0, 0}, std::pair{255, 0}, std::pair{100, 200}, std::pair{255, 255}}) {
    // Row y is stored as row 255 - y, and 256 * 3 = 768 is a multiple of 4, so rows have no
    // padding. The pixel (100, 200) lies at 55 * 768 + 300 = 42540 bytes into the pixels.
    const uint8_t* p = &bytes[pixels + size_t(255 - y) * 256 * 3 + size_t(x) * 3];
    EXPECT_EQ(hopper->bitmap.ColorAt(x, y), (TBGR{p[0], p[1], p[2]})) << x << "," << y;
  }

  // PNG-compressed icon.
  auto png = load(dir / "image-rs/ico/images/png-32bpp-alpha.ico", 0);
  ASSERT_FALSE(png->aborted);
  EXPECT_EQ(png->bitmap.Width(), 32);

  VANTREL_REQUIRE_CORPUS("cur", curDir);
  auto cur = load(curDir / "generated/im_logo_32x32_16col.cur", 0, true);
  ASSERT_FALSE(cur->aborted);
  EXPECT_EQ(cur->bitmap.Width(), 32);
  EXPECT_EQ(cur->io.Params().CurHotSpotX, 15);
  EXPECT_EQ(cur->io.Params().CurHotSpotY, 2);
  // A PNG image inside a cursor: its hot spot has to come from the directory entry, as for the
  // bitmap cursor above.
  auto pngCur = load(curDir / "generated/logo_256x256_png.cur", 0, true);
  ASSERT_FALSE(pngCur->aborted);
  EXPECT_EQ(pngCur->bitmap.Width(), 256);
  EXPECT_EQ(pngCur->io.Params().CurHotSpotX, 200);
}

}  // namespace
}  // namespace vantrel
