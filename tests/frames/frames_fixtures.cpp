/*
 * Builds small TIFF and GIF files in memory, byte by byte, and gives the tests ways to compare
 * bitmaps and to inspect GIF bytes. ComposedAnimation and LocalTablesAnimation only fill in a
 * GifSpec, which a test may still change before BuildGif turns it into a file. The readers at the
 * end go the other way, from finished bytes back to delays, screen size and looping.
 */
#include "frames/frames_fixtures.h"

#include <cstring>

#include "imaging/gif/gif_reader.h"

namespace vantrel::test {

std::vector<uint8_t> BuildTiff(const std::vector<TiffPage>& pages) {
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  // The 8 is the header's own length and holds the place until the first page overwrites it
  // through linkAt. With no pages it stays, pointing at the end of the file.
  PutLe32(out, 8);
  size_t linkAt = 4;  // where the offset of the next IFD goes
  for (size_t k = 0; k < pages.size(); ++k) {
    const TiffPage& p = pages[k];
    const size_t dataAt = out.size();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) out.push_back(p.grey(x, y));
    // TIFF wants an IFD at an even offset. A 3 x 3 first page fills bytes 8 to 16, so a pad byte
    // moves the IFD from 17 to 18, while tag 279 still says 9.
    if (out.size() % 2) out.push_back(0);
    const size_t ifdAt = out.size();
    SetLe32(out, linkAt, uint32_t(ifdAt));
    struct Tag {
      uint16_t id, type;
      uint32_t value;
    };
    // Entries must rise by tag id. Type 3 is a 16-bit value and type 4 a 32-bit one; little-endian
    // order puts a short in the first two bytes of the field, so both can be written as 32 bits.
    const Tag tags[] = {{256, 4, uint32_t(p.width)}, {257, 4, uint32_t(p.height)}, {258, 3, 8}, {259, 3, 1},
                        {262, 3, 1}, {273, 4, uint32_t(dataAt)}, {277, 3, 1}, {278, 4, uint32_t(p.height)},
                        {279, 4, uint32_t(p.width * p.height)}};
    PutLe16(out, uint32_t(std::size(tags)));
    for (const Tag& t : tags) {
      PutLe16(out, t.id);
      PutLe16(out, t.type);
      PutLe32(out, 1);
      PutLe32(out, t.value);
    }
    // The next page patches this zero; on the last page it stays and ends the chain. For a 4 x 4
    // first page the IFD is at 24, the link at 24 + 2 + 9 * 12 = 134, and the next pixels start at
    // 138.
    linkAt = out.size();
    PutLe32(out, 0);
  }
  return out;
}

namespace {

// Smallest table size, as a power of two, that holds the entries: 1 or 2 give 1 bit, 5 give 3. A
// GIF table ends at 256 entries, so callers must stay within 8 bits.
int TableBits(size_t entries) {
  int bits = 1;
  while ((size_t(1) << bits) < entries) ++bits;
  return bits;
}

void PutTable(std::vector<uint8_t>& out, const std::vector<TBGR>& table, int bits) {
  for (size_t i = 0; i < (size_t(1) << bits); ++i) {
    const TBGR c = i < table.size() ? table[i] : TBGR{};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
}

}  // namespace

std::vector<uint8_t> BuildGif(const GifSpec& spec) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  PutLe16(out, uint32_t(spec.screenWidth));
  PutLe16(out, uint32_t(spec.screenHeight));
  const int globalBits = spec.global.empty() ? 0 : TableBits(spec.global.size());
  // Bit 7 announces the table and the low three bits hold its size as bits - 1; eight colours give
  // 0x80 | 0x20 | 0x02 = 0xA2.
  out.push_back(spec.global.empty() ? 0 : uint8_t(0x80 | ((globalBits - 1) << 4) | (globalBits - 1)));
  out.push_back(spec.backgroundIndex);
  out.push_back(0);
  if (globalBits) PutTable(out, spec.global, globalBits);
  for (const GifFrameSpec& f : spec.frames) {
    if (f.control) {
      out.insert(out.end(), {0x21, 0xF9, 4, uint8_t((f.disposal & 7) << 2 | (f.transparent ? 1 : 0))});
      PutLe16(out, f.delay);
      out.insert(out.end(), {f.transparentIndex, 0});
    }
    out.push_back(0x2C);
    PutLe16(out, uint32_t(f.left));
    PutLe16(out, uint32_t(f.top));
    PutLe16(out, uint32_t(f.width));
    PutLe16(out, uint32_t(f.height));
    const int localBits = f.local.empty() ? 0 : TableBits(f.local.size());
    out.push_back(f.local.empty() ? 0 : uint8_t(0x80 | (localBits - 1)));
    if (localBits) PutTable(out, f.local, localBits);
    TIEMemoryStream coded;
    // Height comes before width. GIF codes start from at least 2 bits, so a two-colour table, with
    // localBits 1, still passes 2. Nothing is added around the result, so the encoder's bytes must
    // include the code size and the closing empty sub-block.
    DefaultGifEncoder(coded, f.height, f.width, false, f.indices.data(), std::max(2, localBits ? localBits : globalBits));
    out.insert(out.end(), coded.Bytes().begin(), coded.Bytes().end());
  }
  if (!spec.comments.empty()) {
    out.insert(out.end(), {0x21, 0xFE});
    for (const std::string& c : spec.comments) {
      // Each comment is one sub-block with a length byte, so it must have 1 to 255 characters; a
      // zero length would end the extension early.
      out.push_back(uint8_t(c.size()));
      out.insert(out.end(), c.begin(), c.end());
    }
    out.push_back(0);
  }
  out.push_back(0x3B);
  if (spec.truncateAt && spec.truncateAt < out.size()) out.resize(spec.truncateAt);
  return out;
}

GifSpec ComposedAnimation() {
  GifSpec g;
  g.screenWidth = 24;
  g.screenHeight = 16;
  g.global = {{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {0, 128, 128}, {128, 0, 128}, {9, 9, 9}};
  // No frame draws with index 5, so its colour in a picture points to the background.
  g.backgroundIndex = 5;
  g.comments = {"made by a test"};
  GifFrameSpec f0;
  f0.width = 24;
  f0.height = 16;
  f0.indices = IndexGrid(24, 16, [](int x, int y) { return (x / 3 + y / 2) % 5; });
  f0.delay = 10;
  GifFrameSpec f1;  // transparent corners, kept
  f1.left = 4;
  f1.top = 2;
  f1.width = 10;
  f1.height = 8;
  f1.indices = IndexGrid(10, 8, [](int x, int y) { return (x < 3 && y < 3) ? 7 : 1 + (x + y) % 3; });
  f1.transparent = true;
  f1.transparentIndex = 7;
  f1.disposal = 1;
  f1.delay = 20;
  GifFrameSpec f2;  // restored to background afterwards
  f2.left = 12;
  f2.top = 6;
  f2.width = 8;
  f2.height = 8;
  f2.indices = IndexGrid(8, 8, [](int x, int) { return 2 + x % 2; });
  f2.disposal = 2;
  f2.delay = 30;
  GifFrameSpec f3;  // restored to the previous picture afterwards, with its own table
  f3.left = 0;
  f3.top = 0;
  f3.width = 6;
  f3.height = 6;
  f3.local = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  f3.indices = IndexGrid(6, 6, [](int x, int y) { return (x + y) % 4; });
  f3.disposal = 3;
  f3.delay = 0;
  GifFrameSpec f4;
  f4.left = 2;
  f4.top = 1;
  f4.width = 20;
  f4.height = 14;
  f4.indices = IndexGrid(20, 14, [](int x, int y) { return (x * y) % 7 == 0 ? 7 : (x + 2 * y) % 5; });
  f4.transparent = true;
  f4.transparentIndex = 7;
  f4.delay = 40;
  g.frames = {f0, f1, f2, f3, f4};
  return g;
}

GifSpec LocalTablesAnimation() {
  GifSpec g;
  g.screenWidth = 16;
  g.screenHeight = 12;
  GifFrameSpec f0;
  f0.width = 16;
  f0.height = 12;
  f0.local = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 0}};
  f0.indices = IndexGrid(16, 12, [](int x, int y) { return (x + y) % 4; });
  f0.delay = 15;
  GifFrameSpec f1;
  f1.left = 3;
  f1.top = 2;
  f1.width = 8;
  f1.height = 6;
  f1.local = {{1, 2, 3}, {90, 80, 70}};
  f1.indices = IndexGrid(8, 6, [](int x, int) { return x % 2; });
  f1.disposal = 2;
  f1.delay = 25;
  GifFrameSpec f2;
  f2.left = 8;
  f2.top = 4;
  f2.width = 8;
  f2.height = 8;
  f2.local = {{5, 5, 5}, {255, 255, 0}};
  f2.indices = IndexGrid(8, 8, [](int x, int y) { return (x ^ y) & 1; });
  // Index 0 falls where x and y are both even or both odd, so half of this frame shows what lies
  // below, including part of the area that frame 1 gives back to the background.
  f2.transparent = true;
  f2.transparentIndex = 0;
  f2.delay = 35;
  g.frames = {f0, f1, f2};
  return g;
}

void ExpectSameBitmap(TIEBitmap& a, TIEBitmap& b, const std::string& what) {
  ASSERT_EQ(a.Width(), b.Width()) << what;
  ASSERT_EQ(a.Height(), b.Height()) << what;
  ASSERT_EQ(a.PixelFormat(), b.PixelFormat()) << what;
  // Rounded up to whole bytes: 10 pixels at 1 bit give 2. Bytes beyond that in a row are not
  // compared.
  const size_t rowBytes = (size_t(a.Width()) * size_t(a.BitsPerPixel()) + 7) / 8;
  for (int y = 0; y < a.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(a.RowPointer(y), b.RowPointer(y), rowBytes)) << what << ", row " << y;
  ASSERT_EQ(a.HasAlphaPlane(), b.HasAlphaPlane()) << what;
  if (a.HasAlphaPlane()) {
    TIEBitmap& pa = a.AlphaPlane();
    TIEBitmap& pb = b.AlphaPlane();
    for (int y = 0; y < a.Height(); ++y)
      ASSERT_EQ(0, std::memcmp(pa.RowPointer(y), pb.RowPointer(y), size_t(a.Width()))) << what << ", alpha row " << y;
  }
}

std::vector<int> GifDelays(const std::vector<uint8_t>& file) {
  TIEMemoryStream s(file.data(), file.size());
  TGifFileInfo info;
  std::vector<int> delays;
  if (!ScanGif(s, info, 1 << 20)) return delays;
  for (const TGifFrameInfo& f : info.frames) delays.push_back(f.delay);
  return delays;
}

std::pair<int, int> GifScreen(const std::vector<uint8_t>& file) {
  if (file.size() < 10) return {0, 0};
  return {file[6] | file[7] << 8, file[8] | file[9] << 8};
}

bool LoopsForever(const std::vector<uint8_t>& file) {
  if (file.size() < 13) return false;
  size_t p = 13;
  // The signature and screen descriptor take 13 bytes; a size field of 2 adds 3 << 3 = 24, so the
  // loop block is then expected at 37.
  if (file[10] & 0x80) p += size_t(3) << ((file[10] & 7) + 1);
  static const uint8_t kLoop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  return file.size() >= p + sizeof kLoop && std::memcmp(&file[p], kLoop, sizeof kLoop) == 0;
}

}  // namespace vantrel::test
