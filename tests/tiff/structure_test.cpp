// Header, directory chain, tags and the record, and the safety of offsets and sizes.
#include <gtest/gtest.h>

#include <functional>

#include "imaging/core/readers.h"
#include "tiff/tiff_fixtures.h"

namespace vantrel::test {
namespace {

// Page i: (i + 1) x 1 grey pixels of value 10 * (i + 1).
std::vector<uint8_t> FivePages(TiffBuilder& b) {
  // Width and value both differ from page to page, so loading the wrong page cannot go unnoticed.
  // The builder belongs to the caller, who can ask it for directory offsets after the build.
  for (int i = 0; i < 5; ++i)
    b.Page(i + 1, 1, 8, 1, 1).Strips({std::vector<uint8_t>(size_t(i + 1), uint8_t(10 * (i + 1)))});
  return b.Build();
}

// Counts through TiffPageCount instead of a load, so that the two ways of counting can be checked
// against each other.
int PageCountOf(const std::vector<uint8_t>& bytes) {
  TIEMemoryStream s(bytes.data(), bytes.size());
  return TiffPageCount(s);
}

TEST(TiffPages, FrameIndexSelectsThePageAndEveryPageIsCounted) {
  TiffBuilder b;
  auto bytes = FivePages(b);
  // The index starts at 0, so 2 is the page 3 pixels wide with value 30.
  TiffLoad third(bytes, 2);
  ASSERT_FALSE(third.Aborted());
  EXPECT_EQ(third.bitmap.Width(), 3);
  EXPECT_EQ(third.Color(2, 0).g, 30);
  EXPECT_EQ(third.params.FrameCount, 5);
  EXPECT_EQ(PageCountOf(bytes), 5);

  // Built without input, so that marker values can be put in the record before Run. They differ
  // from what the file would give, and any write to the record would replace them.
  TiffLoad sixth;
  sixth.params.ImageWidth = 77;
  sixth.params.FrameCount = 9;
  sixth.params.TiffCompression = ioTIFF_UNKNOWN;
  // Index 5 is one past the last page. The load fails, but the number of pages found is still
  // reported.
  sixth.Run(bytes, 5);
  EXPECT_TRUE(sixth.Aborted());
  EXPECT_EQ(sixth.pageCount, 5);
  EXPECT_EQ(sixth.params.ImageWidth, 77) << "the record is not touched";
  EXPECT_EQ(sixth.params.FrameCount, 9);
  EXPECT_EQ(sixth.params.TiffCompression, ioTIFF_UNKNOWN);
}

// Patches the next-directory offset of one page. A link to a directory already visited, or to a
// place no directory can be, ends the chain, and the pages reached before it still count.
TEST(TiffPages, ChainsThatLoopOrPointOutsideEnd) {
  struct Case {
    const char* name;
    size_t page;         // page whose next offset is patched
    int target;          // -1: its own directory, -2: 4, -3: past the end, else that page's directory
    // Pages up to and including the patched one. When page 3 points back to page 1, pages 0 to 3
    // have been seen, so the count is 4.
    int expectedCount;
  } cases[] = {
      {"points at itself", 0, -1, 1},
      {"points back to the first page", 4, 0, 5},
      {"points back to a middle page", 3, 1, 4},
      {"offset below 8", 2, -2, 3},
      {"offset past the end", 1, -3, 2},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    auto bytes = FivePages(b);
    // An offset of 4 lies inside the 8-byte header, and size + 10 lies beyond the last byte.
    // Directory offsets are known only after Build, so the target is worked out here instead of in
    // the table.
    uint32_t target = c.target == -1   ? b.DirectoryOffsets()[c.page]
                      : c.target == -2 ? 4
                      : c.target == -3 ? uint32_t(bytes.size() + 10)
                                       : b.DirectoryOffsets()[size_t(c.target)];
    b.Patch32(bytes, b.NextFieldOffset(c.page), target);
    EXPECT_EQ(PageCountOf(bytes), c.expectedCount) << c.name;
    // The page holding the bad link must still load, since its own directory is intact.
    TiffLoad last(bytes, c.expectedCount - 1);
    EXPECT_FALSE(last.Aborted()) << c.name;
  }
}

TEST(TiffHeader, ByteOrderMarkAndFirstOffset) {
  TiffBuilder le(true), be(false);
  auto pixels = std::vector<uint8_t>{1, 2, 3, 4, 5, 6};
  le.Page(2, 1, 8, 3, 2).Strips({pixels});
  be.Page(2, 1, 8, 3, 2).Strips({pixels});
  TiffLoad a(le.Build()), m(be.Build());
  ASSERT_FALSE(a.Aborted());
  ASSERT_FALSE(m.Aborted());
  EXPECT_EQ(m.Color(1, 0), (TBGR{6, 5, 4}));
  EXPECT_EQ(a.Color(1, 0), m.Color(1, 0));
  EXPECT_TRUE(a.params.TiffLittleEndian);
  EXPECT_FALSE(m.params.TiffLittleEndian);

  // Damages a fresh build, so the file loaded above is not affected.
  auto bad = le.Build();
  bad[0] = bad[1] = 'X';
  EXPECT_TRUE(TiffLoad(bad).Aborted());
  EXPECT_TRUE(TiffLoad(std::vector<uint8_t>{'I', 'I', 42, 0}).Aborted()) << "shorter than a header";

  // A first offset of 0: nothing read, no failure, the record untouched.
  TiffLoad empty;
  empty.params.ImageWidth = 5;
  // A valid little-endian header whose chain is empty. Having no pages is told apart from a broken
  // file: the count is 0 and the load is not aborted.
  empty.Run(std::vector<uint8_t>{'I', 'I', 42, 0, 0, 0, 0, 0});
  EXPECT_FALSE(empty.Aborted());
  EXPECT_EQ(empty.pageCount, 0);
  EXPECT_EQ(empty.params.ImageWidth, 5);
}

TEST(TiffHeader, BigTiffPagesReadLikeClassicOnes) {
  for (bool little : {true, false}) {
    // The second argument selects BigTIFF, with its 8-byte offsets and longer directory entries.
    TiffBuilder b(little, true);
    // The text is longer than the 8 bytes a BigTIFF entry can hold itself, so it has to be fetched
    // through a 64-bit offset. One row per strip makes two strips, and pixel (2, 1) comes from the
    // second.
    b.Page(3, 2, 8, 1, 1).Long(278, {1}).Strips({{1, 2, 3}, {4, 5, 6}}).Ascii(305, "long enough text");
    b.Page(1, 1, 8, 3, 2).Strips({{7, 8, 9}});
    const auto bytes = b.Build();
    TiffLoad first(bytes, 0), second(bytes, 1);
    ASSERT_FALSE(first.Aborted()) << little;
    ASSERT_FALSE(second.Aborted()) << little;
    EXPECT_EQ(first.pageCount, 2);
    EXPECT_EQ(first.Color(2, 1).r, 6);
    EXPECT_EQ(first.params.TiffSoftware, "long enough text");
    EXPECT_EQ(second.Color(0, 0), (TBGR{9, 8, 7}));
  }
  // An offset size other than 8 is not a BigTIFF header.
  TiffBuilder b(true, true);
  b.Page(1, 1, 8, 1, 1).Strips({{1}});
  auto bytes = b.Build();
  // Byte 4 is the low byte of the header's offset size field, which is 8 in a BigTIFF file.
  bytes[4] = 4;
  TiffLoad l(bytes);
  EXPECT_TRUE(l.Aborted());
  EXPECT_EQ(l.params.TiffFailure, TTiffFailure::NotTiff);
  EXPECT_EQ(l.outcome, TLoadOutcome::NotFormat);
}

// Changes one good RGB page per case and checks both reports of the failure: the exact TIFF reason
// in the record and the general outcome. Several reasons share an outcome, so neither check
// replaces the other.
TEST(TiffFailures, WhatCannotBeDecodedFailsWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(TiffPage&)> edit;
    TTiffFailure reason;
    TLoadOutcome outcome;
  } cases[] = {
      {"LogLuv", [](TiffPage& p) { p.Short(262, {32845}); }, TTiffFailure::UnsupportedLayout, TLoadOutcome::Unsupported},
      {"YCbCr subsampled 2 x 2 without JPEG", [](TiffPage& p) { p.Short(262, {6}); }, TTiffFailure::UnsupportedLayout, TLoadOutcome::Unsupported},
      {"a 32-bit palette", [](TiffPage& p) { p.Short(262, {3}).Short(258, {32, 32, 32}).Short(277, {3}); },
       TTiffFailure::UnsupportedLayout, TLoadOutcome::Unsupported},
      {"an 8-bit float", [](TiffPage& p) { p.Short(339, {3}); }, TTiffFailure::UnsupportedLayout, TLoadOutcome::Unsupported},
      {"the predictor on 12-bit samples", [](TiffPage& p) { p.Short(258, {12, 12, 12}).Short(259, {5}).Short(317, {2}); },
       TTiffFailure::UnsupportedLayout, TLoadOutcome::Unsupported},
      {"LZMA", [](TiffPage& p) { p.Short(259, {34925}); }, TTiffFailure::UnsupportedCompression, TLoadOutcome::Unsupported},
      {"old-style JPEG in tiles, tables as tags only",
       [](TiffPage& p) { p.Short(259, {6}).Long(322, {16}).Long(323, {16}).Tiles({std::vector<uint8_t>(64, 1)}); },
       TTiffFailure::UnsupportedOldJpeg, TLoadOutcome::Unsupported},
      {"no strip offsets", [](TiffPage& p) { p.Strips({}); }, TTiffFailure::NoStripOffsets, TLoadOutcome::BadHeader},
      {"a tile width without a length", [](TiffPage& p) { p.Long(322, {16}); }, TTiffFailure::BadTileGrid, TLoadOutcome::BadHeader},
      {"more pixels than the file can hold", [](TiffPage& p) { p.Long(256, {60000}).Long(257, {60000}); },
       TTiffFailure::TooLarge, TLoadOutcome::OverLimits},
      // Small in stored bytes, but every sample is unpacked: refused before any of that work.
      {"65535 one-bit samples per pixel, Deflate",
       [](TiffPage& p) { p.Short(277, {65535}).Remove(258).Short(259, {8}); }, TTiffFailure::TooManySamples, TLoadOutcome::OverLimits},
      {"65 samples per pixel", [](TiffPage& p) { p.Short(277, {65}); }, TTiffFailure::TooManySamples, TLoadOutcome::OverLimits},
      {"more one-bit samples than the file can justify",
       [](TiffPage& p) { p.Long(256, {1024}).Long(257, {512}).Short(277, {64}).Short(258, {1}); },
       TTiffFailure::TooLarge, TLoadOutcome::OverLimits},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    // The page needs 4 * 2 * 3 = 24 bytes and gets 48, so a failure comes from the edited tags and
    // not from a lack of pixel data. In the one-bit case the edit asks for 1024 * 512 * 64 bits,
    // which is 4 MiB and far more than this file can account for.
    TiffPage& p = b.Page(4, 2, 8, 3, 2).Strips({std::vector<uint8_t>(48, 7)});
    c.edit(p);
    TiffLoad l(b.Build());
    EXPECT_TRUE(l.Aborted()) << c.name;
    EXPECT_EQ(l.params.TiffFailure, c.reason) << c.name;
    EXPECT_EQ(l.outcome, c.outcome) << c.name;
    // The detail text names the compression code from the file, so a user can be told what was not
    // supported.
    if (c.reason == TTiffFailure::UnsupportedCompression) EXPECT_EQ(l.detail, "TIFF compression 34925");
  }
  // The counterpart to the failures above: a page that loads leaves the reason at None.
  TiffBuilder ok;
  ok.Page(1, 1, 8, 1, 1).Strips({{1}});
  EXPECT_EQ(TiffLoad(ok.Build()).params.TiffFailure, TTiffFailure::None);
}

// Samples of 8, 8 and 16 bits are refused before the record is filled, so the marker width 77
// survives where the page's own width is 1.
TEST(TiffTags, DifferingBitsPerSampleFailWithTheRecordUntouched) {
  TiffBuilder b;
  b.Page(1, 1, 8, 3, 2).Short(258, {8, 8, 16}).Strips({{1, 2, 3, 4}});
  TiffLoad l;
  l.params.ImageWidth = 77;
  l.Run(b.Build());
  EXPECT_TRUE(l.Aborted());
  EXPECT_EQ(l.params.ImageWidth, 77);
}

// The zero width is found later than a mix of sample depths: by then the height and the page count
// are already in the record, although the load is aborted.
TEST(TiffTags, ZeroWidthFailsAfterTheRecordIsFilled) {
  TiffBuilder b;
  b.Page(0, 3, 8, 1, 1).Strips({{1, 2, 3}});
  TiffLoad l(b.Build());
  EXPECT_TRUE(l.Aborted());
  EXPECT_EQ(l.params.ImageHeight, 3);
  EXPECT_EQ(l.params.FrameCount, 1);
}

// Resolutions are brought to whole pixels per inch by truncation. 72 per centimetre is 72 * 2.54 =
// 182.88, so 182, and 1999 / 10 gives 199. A denominator of 0 must not reach the division.
TEST(TiffTags, ResolutionAndPosition) {
  struct Case {
    const char* name;
    int unit;  // 0: tag absent
    uint32_t num, den;
    int expected;
  } cases[] = {
      {"72 per centimetre", 3, 72, 1, 182},
      {"72 per inch", 2, 72, 1, 72},
      {"no unit means inches", 0, 150, 1, 150},
      {"denominator 0 taken as 1", 2, 96, 0, 96},
      {"fraction truncated", 2, 1999, 10, 199},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    TiffPage& p = b.Page(1, 1, 8, 1, 1).Rational(282, c.num, c.den).Rational(283, c.num, c.den);
    // The position 2/1 follows the same unit but is a length and not a density. In centimetres it
    // is 2 * 2.54 = 5.08, truncated to 5, and otherwise it stays 2.
    p.Rational(286, 2, 1).Strips({{0}});
    // Unit 0 leaves the tag out, which tests the default and not a stored zero.
    if (c.unit) p.Short(296, {uint32_t(c.unit)});
    TiffLoad l(b.Build(), 0, false, true);
    EXPECT_FALSE(l.Aborted()) << c.name;
    EXPECT_EQ(l.params.ResolutionX, c.expected) << c.name;
    EXPECT_EQ(l.params.ResolutionY, c.expected) << c.name;
    EXPECT_EQ(l.params.TiffXPos, c.unit == 3 ? 5 : 2) << c.name;
  }
  TiffBuilder b;
  b.Page(1, 1, 8, 1, 1).Strips({{0}});
  EXPECT_EQ(TiffLoad(b.Build(), 0, false, true).params.ResolutionX, 300) << "absent: the module default";
}

TEST(TiffTags, TextsAndDescriptiveFieldsReachTheRecord) {
  TiffBuilder b(false);
  TiffPage& p = b.Page(1, 1, 8, 1, 1).Strips({{0}});
  p.Ascii(270, "a description").Ascii(285, "p1").Ascii(269, "doc\0ignored").Ascii(305, "tool").Ascii(315, "me");
  // Tag 297 holds the page number and the total. Changing the compression to PackBits turns the
  // strip's single 0 into a header announcing one literal that is not there; the load still
  // succeeds, as for other missing data.
  p.Ascii(271, "maker").Short(297, {3, 7}).Short(266, {5}).Short(274, {6}).Short(259, {32773});
  // The text is little-endian although the file is big-endian: the bytes AC 20 are the character
  // 0x20AC, which the record holds in UTF-8 as E2 82 AC.
  p.Raw(40091, 1, {'T', 0, 0xAC, 0x20, 0, 0});  // "T€" in UTF-16
  p.Raw(700, 1, {'<', 'x', '/', '>'});
  TiffLoad l(b.Build(), 0, false, true);
  ASSERT_FALSE(l.Aborted());
  EXPECT_EQ(l.params.TiffImageDescription, "a description");
  EXPECT_EQ(l.params.TiffPageName, "p1");
  EXPECT_EQ(l.params.TiffDocumentName, "doc");
  EXPECT_EQ(l.params.TiffSoftware, "tool");
  EXPECT_EQ(l.params.TagArtist, "me");
  EXPECT_EQ(l.params.TiffMake, "maker");
  EXPECT_EQ(l.params.TagXPTitle, "T\xE2\x82\xAC");
  EXPECT_EQ(l.params.TiffXMP, "<x/>");
  EXPECT_EQ(l.params.TiffPageNumber, 3);
  EXPECT_EQ(l.params.TiffPageTotal, 7);
  EXPECT_EQ(l.params.TiffFillOrder, 1) << "values other than 1 and 2 become 1";
  EXPECT_EQ(l.params.TiffOrientation, 6);
  EXPECT_EQ(l.params.TiffCompression, ioTIFF_PACKBITS);
  EXPECT_EQ(l.params.TiffPhotometric, ioTIFF_BLACKISZERO);
}

TEST(TiffTags, ExifDirectoryAndUserComment) {
  // The first eight bytes of a user comment name its character code and the text follows. In the
  // last case nothing follows the prefix: the text is empty, and the code comes back as UNICODE
  // although the prefix spells ASCII.
  struct Case {
    std::vector<uint8_t> comment;
    const char* code;
    const char* text;
  } cases[] = {
      {{'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'}, "ASCII", "hi"},
      {{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'o', 0, 'k', 0}, "UNICODE", "ok"},
      {{'A', 'S', 'C', 'I', 'I', 0, 0, 0}, "UNICODE", ""},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    // The EXIF pointer is written as 0 to reserve its entry. The real offset is the size of the
    // finished file, so it can only be filled in after Build.
    b.Page(1, 1, 8, 1, 1).Strips({{0}}).Long(34665, {0});
    auto bytes = b.Build();
    // The EXIF directory goes after the page; the page's pointer is patched to it.
    const uint32_t exif = uint32_t(bytes.size());
    b.Patch32(bytes, b.FieldOffset(0, 34665), exif);
    // The directory is written by hand: a count of 2, two entries of 12 bytes made up of tag,
    // type, count and value, and then the offset of the next directory.
    b.Put16(bytes, 2);
    b.Put16(bytes, 36867);  // DateTimeOriginal, ASCII, 4 bytes in the entry
    b.Put16(bytes, 2);
    b.Put32(bytes, 4);
    bytes.insert(bytes.end(), {'1', '2', '3', 0});
    b.Put16(bytes, 37510);  // UserComment, UNDEFINED, after the directory
    b.Put16(bytes, 7);
    b.Put32(bytes, uint32_t(c.comment.size()));
    // The comment starts right behind the directory: 2 bytes of count, 2 * 12 of entries and 4 of
    // next offset make 30. Another entry would move it by 12.
    b.Put32(bytes, exif + 30);
    b.Put32(bytes, 0);
    bytes.insert(bytes.end(), c.comment.begin(), c.comment.end());
    TiffLoad l(bytes, 0, false, true);
    ASSERT_FALSE(l.Aborted());
    EXPECT_TRUE(l.params.TiffExifPresent);
    EXPECT_EQ(l.params.TiffExifUserCommentCode, c.code);
    EXPECT_EQ(l.params.TiffExifUserComment, c.text);
    // Has to be an ASSERT, because the lines below index the list.
    ASSERT_EQ(l.params.TiffExifTags.size(), 2u);
    EXPECT_EQ(l.params.TiffExifTags[0].Tag, 36867);
    EXPECT_EQ(l.params.TiffExifTags[0].Data, (std::vector<uint8_t>{'1', '2', '3', 0}));
  }
}

// Decides how wide the map's values are from the values themselves. 255 fits in 8 bits and is
// taken as it is, giving red 255. 256 does not fit, so the map counts as 16-bit and the high byte
// gives red 1.
TEST(TiffColorMap, EightBitValuesAreUsedAsTheyAreSixteenBitOnesByTheirHighByte) {
  struct Case {
    uint32_t red1;
    TBGR expected1;
  } cases[] = {{255, {0, 0, 255}}, {256, {0, 0, 1}}};
  for (const Case& c : cases) {
    TiffBuilder b;
    std::vector<uint32_t> map(3 * 256, 0);
    map[1] = c.red1;  // red of entry 1; everything else 0
    b.Page(2, 1, 8, 1, 3).Short(320, map).Strips({{0, 1}});
    TiffLoad l(b.Build());
    ASSERT_FALSE(l.Aborted());
    EXPECT_EQ(l.Color(1, 0), c.expected1);
    EXPECT_EQ(l.params.PaletteSize(), 256);
  }
}

// Puts extreme counts, offsets and sizes into a small page. Those that make the picture impossible
// must fail with the right outcome, while those that only lose pixel data or a text still load.
TEST(TiffSafety, SizesAndOffsetsFromTheFileAreChecked) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the edits captures anything.
    void (*edit)(TiffPage&);
    TLoadOutcome outcome;  // Done when the page loads
  } cases[] = {
      {"strip offsets counting more values than the file has bytes",
       [](TiffPage& p) { p.Strips({}).Entry(273, 4, 1000000, 8).Entry(279, 4, 1000000, 8); }, TLoadOutcome::BadHeader},
      {"strip offsets stored past the end", [](TiffPage& p) { p.Strips({}).Entry(273, 4, 4, 0x7FFFFFF0); }, TLoadOutcome::BadHeader},
      {"byte count running past the end", [](TiffPage& p) { p.ByteCounts({0xFFFFFFF0}); }, TLoadOutcome::Done},
      {"strip offset past the end", [](TiffPage& p) { p.Strips({}).Long(273, {0x7FFFFFF0}).Long(279, {100}); }, TLoadOutcome::Done},
      {"width x samples x bits overflowing", [](TiffPage& p) { p.Long(256, {0x7FFFFFFF}).Short(277, {65535}).Short(258, {65535}); }, TLoadOutcome::OverLimits},
      {"a huge picture in a tiny file", [](TiffPage& p) { p.Long(256, {30000}).Long(257, {30000}); }, TLoadOutcome::OverLimits},
      {"huge stored rows in a tiny file", [](TiffPage& p) { p.Short(277, {10753}).Short(258, {10825}); }, TLoadOutcome::OverLimits},
      {"tiles larger than any grid", [](TiffPage& p) { p.Long(322, {0x7FFFFFFF}).Long(323, {0x7FFFFFFF}); }, TLoadOutcome::OverLimits},
      {"tiles far larger than the picture", [](TiffPage& p) { p.Long(322, {4096}).Long(323, {0x7FFFFFFF}); }, TLoadOutcome::Done},
      {"a tile width without a tile length", [](TiffPage& p) { p.Long(322, {16}); }, TLoadOutcome::BadHeader},
      {"colour map of a 32-bit image", [](TiffPage& p) { p.Short(262, {3}).Short(258, {32}).Entry(320, 3, 0xFFFFFFFF, 8); }, TLoadOutcome::Unsupported},
      {"negative rows per strip", [](TiffPage& p) { p.Long(278, {0xFFFFFFFE}); }, TLoadOutcome::Done},
      {"samples per pixel 0", [](TiffPage& p) { p.Short(277, {0}); }, TLoadOutcome::Unsupported},
      {"unknown compression", [](TiffPage& p) { p.Short(259, {34925}); }, TLoadOutcome::Unsupported},
      {"text count beyond the file", [](TiffPage& p) { p.Entry(270, 2, 1000, 0x7FFFFFF0); }, TLoadOutcome::Done},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    // The page is complete as it stands, 4 x 4 pixels in 16 bytes, so the outcome depends on the
    // edit alone.
    TiffPage& p = b.Page(4, 4, 8, 1, 1).Strips({std::vector<uint8_t>(16, 7)});
    c.edit(p);
    TiffLoad l(b.Build());
    // Ties the two results together: the load is aborted exactly when the outcome is something
    // other than Done.
    EXPECT_EQ(l.Aborted(), c.outcome != TLoadOutcome::Done) << c.name;
    EXPECT_EQ(l.outcome, c.outcome) << c.name;
  }
  // A directory whose entry count runs past the end keeps the entries that are there.
  TiffBuilder b;
  b.Page(2, 1, 8, 1, 1).Strips({{9, 9}});
  auto bytes = b.Build();
  // The count is a little-endian 16-bit number, so the low byte comes first and both bytes are set
  // to make exactly 255.
  bytes[b.DirectoryOffsets()[0]] = 0xFF;  // entry count 255 in a shorter file
  bytes[b.DirectoryOffsets()[0] + 1] = 0;
  TiffLoad l(bytes);
  EXPECT_FALSE(l.Aborted());
  // The size and strip tags among the real entries were still used, or this pixel could not be 9.
  EXPECT_EQ(l.Color(1, 0).r, 9);
}

TEST(TiffStrips, ByteCountZeroReadsToTheEndOfTheFile) {
  std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TiffBuilder b;
  // The zero replaces the count that Strips recorded. Taken literally it would mean an empty strip
  // and a black picture, but pixel (3, 2), byte 2 * 4 + 3 = 11 of the rows, must be 12.
  b.Page(4, 3, 8, 1, 1, 5).Strips({LzwEncode(rows)}).ByteCounts({0});
  TiffLoad l(b.Build());
  ASSERT_FALSE(l.Aborted());
  EXPECT_EQ(l.Color(3, 2).r, 12);
}

}  // namespace
}  // namespace vantrel::test
