/*
 * Recognises a format from content by trying signature and structure tests in a fixed order, where
 * the first match wins. The tests share a Probe, which reads at offsets relative to where
 * detection began and puts the stream back after a read. Short signatures and strict structures
 * come before loose checks, and raw identification comes last, so moving a test can change the
 * result for files that satisfy two of them. The public functions turn exceptions into a plain
 * no-match result. File detection adds a comparison with the extension, and frame counting goes by
 * the file's route instead of these tests.
 */
#include "imaging/core/detect.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/format_route.h"
#include "imaging/core/format_table.h"
#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"

namespace vantrel {

namespace {

// Reads relative to the position the detection started from; every read is bounded by the
// bytes the stream holds from there.
class Probe {
 public:
  explicit Probe(TIEStream& s) : stream_(s), start_(s.Position()) {
    // A start position at or past the end gives size 0, so reads of one or more bytes then fail in
    // ReadAt without touching the stream.
    int64_t total = s.Size();
    size_ = total > start_ ? total - start_ : 0;
  }
  ~Probe() { stream_.SetPosition(start_); }

  int64_t Size() const { return size_; }
  TIEStream& Stream() { return stream_; }
  void Rewind() { stream_.SetPosition(start_); }

  bool ReadAt(int64_t offset, void* buffer, int64_t count) {
    // The offset is compared with the size first, so the subtraction cannot go negative and a
    // large count cannot overflow a sum.
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) return false;
    stream_.SetPosition(start_ + offset);
    bool ok = stream_.ReadExact(buffer, count);
    // The position goes back after a failed read too, so the tests can run in sequence without
    // depending on what the one before them read.
    stream_.SetPosition(start_);
    return ok;
  }
  bool BytesAt(int64_t offset, const char* text) {
    // The length comes from strlen, so a pattern with an embedded zero byte would be compared only
    // up to that byte. Patterns longer than the 32-byte buffer never match.
    size_t n = std::strlen(text);
    std::array<char, 32> buf{};
    return n <= buf.size() && ReadAt(offset, buf.data(), int64_t(n)) && std::memcmp(buf.data(), text, n) == 0;
  }
  bool U16LE(int64_t offset, uint16_t& v) {
    uint8_t b[2];
    // On a failed read v keeps its old value, here and in the three readers below, so callers must
    // check the result before using it.
    if (!ReadAt(offset, b, 2)) return false;
    v = uint16_t(b[0] | (b[1] << 8));
    return true;
  }
  bool U32LE(int64_t offset, uint32_t& v) {
    uint8_t b[4];
    if (!ReadAt(offset, b, 4)) return false;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
  }
  bool U16BE(int64_t offset, uint16_t& v) {
    uint8_t b[2];
    if (!ReadAt(offset, b, 2)) return false;
    v = uint16_t((b[0] << 8) | b[1]);
    return true;
  }
  bool U32BE(int64_t offset, uint32_t& v) {
    uint8_t b[4];
    if (!ReadAt(offset, b, 4)) return false;
    v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
  }

 private:
  TIEStream& stream_;
  int64_t start_;
  int64_t size_;
};

// ---- TIFF-structured files ----

struct IfdEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  // The raw last four bytes of the 12-byte entry, kept in file order. Short and Long decode them
  // later, because the entry itself does not know the byte order.
  uint8_t value[4] = {};
};

struct FirstIfd {
  bool bigEndian = false;
  uint32_t offset = 0;
  std::vector<IfdEntry> entries;

  const IfdEntry* Find(uint16_t tag) const {
    // With duplicate tags the first entry wins. The pointer refers into entries and lasts only
    // while that vector is unchanged.
    for (const auto& e : entries)
      if (e.tag == tag) return &e;
    return nullptr;
  }
  uint32_t Short(const IfdEntry& e) const {
    // A SHORT sits in the first two bytes of the value field in both byte orders. Big-endian 01 00
    // 00 00 and little-endian 00 01 00 00 both give 256.
    return bigEndian ? uint32_t((e.value[0] << 8) | e.value[1]) : uint32_t(e.value[0] | (e.value[1] << 8));
  }
  uint32_t Long(const IfdEntry& e) const {
    return bigEndian ? (uint32_t(e.value[0]) << 24) | (uint32_t(e.value[1]) << 16) | (uint32_t(e.value[2]) << 8) |
                           e.value[3]
                     : uint32_t(e.value[0]) | (uint32_t(e.value[1]) << 8) | (uint32_t(e.value[2]) << 16) |
                           (uint32_t(e.value[3]) << 24);
  }
  // SHORT or LONG value of a single-valued numeric tag; false for anything else.
  bool Number(uint16_t tag, uint32_t& v) const {
    const IfdEntry* e = Find(tag);
    if (!e || e->count < 1) return false;
    if (e->type == 3) v = Short(*e);
    else if (e->type == 4) v = Long(*e);
    else return false;
    return true;
  }
};

// Reads the byte order and the first IFD; false when either cannot be read.
bool ReadFirstIfd(Probe& p, FirstIfd& ifd) {
  uint8_t head[8];
  if (!p.ReadAt(0, head, 8)) return false;
  // Only the two order letters are checked. Bytes 2 and 3 are not examined, which lets TestHdPhoto
  // and the TIFF tests share this reader.
  if (head[0] == 'I' && head[1] == 'I') ifd.bigEndian = false;
  else if (head[0] == 'M' && head[1] == 'M') ifd.bigEndian = true;
  else return false;
  if (ifd.bigEndian) ifd.offset = (uint32_t(head[4]) << 24) | (uint32_t(head[5]) << 16) | (uint32_t(head[6]) << 8) | head[7];
  else ifd.offset = uint32_t(head[4]) | (uint32_t(head[5]) << 8) | (uint32_t(head[6]) << 16) | (uint32_t(head[7]) << 24);
  uint16_t count = 0;
  if (ifd.bigEndian ? !p.U16BE(ifd.offset, count) : !p.U16LE(ifd.offset, count)) return false;
  int64_t bytes = int64_t(count) * 12;
  // The directory must fit before memory is taken for it. With offset 8 and 3 entries the stream
  // needs 8 + 2 + 36 = 46 bytes. The sum is done in 64 bits because a 32-bit offset near its
  // maximum would wrap.
  if (int64_t(ifd.offset) + 2 + bytes > p.Size()) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (!p.ReadAt(int64_t(ifd.offset) + 2, raw.data(), bytes)) return false;
  ifd.entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = raw.data() + i * 12;
    IfdEntry& e = ifd.entries[i];
    if (ifd.bigEndian) {
      e.tag = uint16_t((r[0] << 8) | r[1]);
      e.type = uint16_t((r[2] << 8) | r[3]);
      e.count = (uint32_t(r[4]) << 24) | (uint32_t(r[5]) << 16) | (uint32_t(r[6]) << 8) | r[7];
    } else {
      e.tag = uint16_t(r[0] | (r[1] << 8));
      e.type = uint16_t(r[2] | (r[3] << 8));
      e.count = uint32_t(r[4]) | (uint32_t(r[5]) << 8) | (uint32_t(r[6]) << 16) | (uint32_t(r[7]) << 24);
    }
    std::memcpy(e.value, r + 8, 4);
  }
  return true;
}

// Accepts only little-endian files whose first directory holds all five listed tags. Their
// presence is enough, and their values are not looked at.
bool TestHdPhoto(Probe& p) {
  if (p.Size() <= 8 || !p.BytesAt(0, "II")) return false;
  FirstIfd ifd;
  if (!ReadFirstIfd(p, ifd)) return false;
  for (uint16_t tag : {0xBC80, 0xBC81, 0xBC01, 0xBCC0, 0xBCC1})
    if (!ifd.Find(tag)) return false;
  return true;
}

// Needs a readable first directory that holds both the width tag (256) and the height tag (257).
// Camera raw files built on TIFF can pass as well, so Detect also asks TestCameraRawTiff.
bool TestTiff(Probe& p) {
  if (p.Size() <= 8) return false;
  uint8_t head[9] = {};
  if (!p.ReadAt(0, head, 8)) return false;
  bool ii = head[0] == 'I' && head[1] == 'I';
  bool mm = head[0] == 'M' && head[1] == 'M';
  if (!ii && !mm) return false;
  uint32_t offset = ii ? uint32_t(head[4]) | (uint32_t(head[5]) << 8) | (uint32_t(head[6]) << 16) | (uint32_t(head[7]) << 24)
                       : (uint32_t(head[4]) << 24) | (uint32_t(head[5]) << 16) | (uint32_t(head[6]) << 8) | head[7];
  if (int64_t(offset) >= p.Size()) return false;
  // The ninth byte is needed only for big-endian files, where the value 0xBA rules out TIFF. The
  // size check at the top guarantees that this byte exists.
  if (mm) {
    if (!p.ReadAt(8, &head[8], 1) || head[8] == 0xBA) return false;
  }
  FirstIfd ifd;
  if (!ReadFirstIfd(p, ifd)) return false;
  return ifd.Find(256) && ifd.Find(257);
}

// Looks for three independent signs in the first directory, and one is enough. A file without them
// is not called raw here even if it comes from a camera.
bool TestCameraRawTiff(Probe& p) {
  FirstIfd ifd;
  if (!ReadFirstIfd(p, ifd)) return false;
  // The DNG version tag counts only in its proper form, four values of type BYTE.
  if (const IfdEntry* dng = ifd.Find(50706); dng && dng->type == 1 && dng->count == 4) return true;
  if (const IfdEntry* pi = ifd.Find(262); pi && pi->type == 3 && pi->count == 1) {
    uint32_t v = ifd.Short(*pi);
    // These two photometric values stand for colour filter array data and linear raw data, neither
    // of which is an ordinary viewable image.
    if (v == 32803 || v == 34892) return true;
  }
  if (ifd.Find(330) && ifd.Find(37398)) {
    uint32_t w = 0, h = 0;
    // A first image under 200 pixels both ways is taken as a thumbnail, with the main image in a
    // sub-directory. A 160x120 first image matches and a 4000x3000 one does not.
    if (ifd.Number(256, w) && ifd.Number(257, h) && w < 200 && h < 200) return true;
  }
  return false;
}

// ---- other structural tests ----

bool TestIconDirectory(Probe& p, int resourceType) {
  // The minimum is the 6-byte header, one 16-byte entry and at least one byte of image data, 23 in
  // all.
  if (p.Size() < 23) return false;
  uint16_t reserved = 0, type = 0, count = 0;
  if (!p.U16LE(0, reserved) || !p.U16LE(2, type) || !p.U16LE(4, count)) return false;
  if (reserved != 0 || type != resourceType || count == 0) return false;
  for (int i = 0; i < count; ++i) {
    int64_t at = 6 + int64_t(i) * 16;
    uint8_t e[16];
    if (!p.ReadAt(at, e, 16)) return false;
    uint32_t size = uint32_t(e[8]) | (uint32_t(e[9]) << 8) | (uint32_t(e[10]) << 16) | (uint32_t(e[11]) << 24);
    uint32_t offset = uint32_t(e[12]) | (uint32_t(e[13]) << 8) | (uint32_t(e[14]) << 16) | (uint32_t(e[15]) << 24);
    // Image data must begin after the entry that describes it. Entry 0 occupies bytes 6 to 21, so
    // its offset must be at least 22, and entry 1 needs at least 38. One bad entry rejects the
    // whole directory.
    if (e[3] != 0 || size == 0 || int64_t(offset) < at + 16) return false;
  }
  return true;
}

// There is no signature to check, so the 18 header bytes are only tested for plausible values.
// Other formats can pass by chance, which is why Detect tries stricter tests first.
bool TestTga(Probe& p) {
  uint8_t h[18];
  if (!p.ReadAt(0, h, 18)) return false;
  static constexpr uint8_t kTypes[] = {1, 2, 3, 9, 10, 11};
  static constexpr uint8_t kDepths[] = {1, 4, 8, 16, 24, 32};
  if (std::find(std::begin(kTypes), std::end(kTypes), h[2]) == std::end(kTypes)) return false;
  if (std::find(std::begin(kDepths), std::end(kDepths), h[16]) == std::end(kDepths)) return false;
  if (h[1] > 1) return false;
  int width = h[12] | (h[13] << 8), height = h[14] | (h[15] << 8);
  return width != 0 && height != 0;
}

// A PNM integer token; anything that is not a plain decimal integer counts as -1.
int64_t PnmNumber(const std::string& token) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  // An empty token or a lone sign has no digits and counts as invalid.
  if (i == token.size()) return -1;
  int64_t v = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return -1;
    // The value is held at 2^40, so a long run of digits stays a large positive number and cannot
    // overflow.
    v = std::min<int64_t>(v * 10 + (token[i] - '0'), int64_t(1) << 40);
  }
  return negative ? -v : v;
}

// A P7 header after its magic: "KEYWORD value" lines up to ENDHDR, which must give a positive
// WIDTH and HEIGHT. At most maxLines lines are looked at.
bool PamHeaderHasSize(const std::string& text, size_t pos, int maxLines) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  auto word = [&](size_t& at, size_t end) {
    while (at < end && isBlank(text[at])) ++at;
    const size_t from = at;
    while (at < end && !isBlank(text[at])) ++at;
    return text.substr(from, at - from);
  };
  int64_t width = -1, height = -1;
  // The position starts right behind "P7", so the first line seen is normally the empty rest of
  // the magic line. It is skipped but still counts towards maxLines.
  for (int lines = 0; pos < text.size() && lines < maxLines; ++lines) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // Each call to word moves pos forward, so the keyword must be taken before the value. A line
    // with no value gives an empty string, which PnmNumber turns into -1.
    const std::string keyword = word(pos, end);
    const std::string value = word(pos, end);
    pos = end + 1;
    if (keyword.empty() || keyword[0] == '#') continue;
    // The sizes are judged only at this line, so a header that ends or reaches the line limit
    // without ENDHDR is refused.
    if (keyword == "ENDHDR") return width > 0 && height > 0;
    if (keyword == "WIDTH")
      width = PnmNumber(value);
    else if (keyword == "HEIGHT")
      height = PnmNumber(value);
    else if (keyword != "DEPTH" && keyword != "MAXVAL" && keyword != "TUPLTYPE")
      return false;
  }
  return false;
}

// Accepts P1 to P6 followed by two positive numbers, and hands P7 to PamHeaderHasSize. For "P5 #
// note", then "640 480 255" on the next line, the loop takes P5, the comment, 640 and 480, then
// stops with a match.
bool TestPnm(Probe& p) {
  // Tokens are read from a bounded prefix: at most 501 tokens, a comment counting as one.
  constexpr int64_t kMaxBytes = 64 * 1024;
  constexpr int kMaxTokens = 501;
  int64_t n = std::min(p.Size(), kMaxBytes);
  std::string text(size_t(n), '\0');
  if (n == 0 || !p.ReadAt(0, text.data(), n)) return false;
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  size_t pos = 0;
  int tokens = 0;
  int numbers = 0;
  int64_t values[2] = {-1, -1};
  while (tokens < kMaxTokens && numbers < 2) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    if (pos >= text.size()) break;
    size_t end = pos;
    while (end < text.size() && !isSpace(text[end])) ++end;
    std::string token = text.substr(pos, end - pos);
    ++tokens;
    // A comment is seen only where a token begins, so "640#x" is one token and not a valid number.
    // A comment ahead of the magic uses up the first token, and the file is then refused.
    if (token[0] == '#') {
      // A comment runs to the end of its line.
      while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
      continue;
    }
    pos = end;
    if (tokens == 1) {
      if (token == "P7") return PamHeaderHasSize(text, pos, kMaxTokens);
      if (token.size() != 2 || token[0] != 'P' || token[1] < '1' || token[1] > '6') return false;
      continue;
    }
    values[numbers++] = PnmNumber(token);
  }
  return numbers == 2 && values[0] > 0 && values[1] > 0;
}

// After the id comes a list of up to 1024 offsets, ended by a zero or by the end of the stream.
// Each offset before that end must lie inside the stream.
bool TestDcx(Probe& p) {
  uint32_t id = 0;
  if (!p.U32LE(0, id) || id != 0x3ADE68B1) return false;
  for (int i = 0; i < 1024; ++i) {
    uint32_t offset = 0;
    if (!p.U32LE(4 + int64_t(i) * 4, offset) || offset == 0) break;
    if (int64_t(offset) >= p.Size()) return false;
  }
  return true;
}

bool TestWmf(Probe& p) {
  uint32_t key = 0;
  // The key marks an extra 22-byte header in front of the standard one. With it the type is read
  // at 22, the header size at 24 and the last field at 38; without it they are at 0, 2 and 16.
  int64_t at = p.U32LE(0, key) && key == 0x9AC6CDD7 ? 22 : 0;
  uint16_t type = 0, headerSize = 0, params = 0;
  if (!p.U16LE(at, type) || !p.U16LE(at + 2, headerSize) || !p.U16LE(at + 16, params)) return false;
  return type == 1 && headerSize == 9 && params == 0;
}

bool TestPsd(Probe& p) {
  if (!p.BytesAt(0, "8BPS")) return false;
  uint16_t version = 0, channels = 0, depth = 0, mode = 0;
  if (!p.U16BE(4, version) || !p.U16BE(12, channels) || !p.U16BE(22, depth) || !p.U16BE(24, mode)) return false;
  // Version 2 is the large document format.
  return (version == 1 || version == 2) && channels >= 1 && channels <= 24 && depth >= 1 && depth <= 32 && mode <= 9;
}

bool TestIev(Probe& p, int64_t at) {
  uint8_t b[4];
  return p.ReadAt(at, b, 4) && b[0] == 'I' && b[1] == 'E' && b[2] == 'V' && b[3] >= '1' && b[3] <= '9';
}

bool TestLyr(Probe& p, int64_t at) {
  uint32_t count = 0;
  // The count follows the 13 characters directly. The signed comparison refuses zero as well as
  // values from 0x80000000 up.
  return p.BytesAt(at, "VANTRELLAYERS") && p.U32LE(at + 13, count) && int32_t(count) > 0;
}

bool TestAll(Probe& p) {
  uint32_t raw = 0;
  if (!p.U32LE(0, raw)) return false;
  int32_t v = int32_t(raw);
  // The first four bytes give the offset of the IEV part, and the layer part starts right behind
  // them at 4. An offset too close to the end passes the size comparison but fails in TestIev.
  return v >= 0 && int64_t(v) <= p.Size() && TestLyr(p, 4) && TestIev(p, v);
}

// Finds FF D8 FF starting at one of the first 150 offsets, so a JPEG with some bytes in front is
// still recognised. The buffer has two bytes more than that for the last starting offset.
bool TestJpegScan(Probe& p) {
  uint8_t buf[152];
  int64_t n = std::min<int64_t>(p.Size(), sizeof buf);
  if (n < 3 || !p.ReadAt(0, buf, n)) return false;
  for (int64_t i = 0; i < 150 && i + 2 < n; ++i)
    if (buf[i] == 0xFF && buf[i + 1] == 0xD8 && buf[i + 2] == 0xFF) return true;
  return false;
}

int Detect(Probe& p) {
  const int64_t S = p.Size();
  uint8_t h[16] = {};
  p.ReadAt(0, h, std::min<int64_t>(S, 16));

  // The length is passed explicitly because some patterns include a zero byte. Comparing it with S
  // keeps the zero padding of h from matching in a short stream. Patterns may not exceed the 16
  // bytes of h.
  auto starts = [&](const char* text, size_t n) { return int64_t(n) <= S && std::memcmp(h, text, n) == 0; };

  if (S > 12 && starts("JFIF\0", 5)) return fmtJPEG;
  if (S > 13 && starts("GIF", 3)) return fmtGIF;
  if (S > 12 && starts("PCX2\0", 5)) return fmtPCX;
  if (S > 4 && starts("PCX\0", 4)) return fmtPCX;
  if (S > 14 && starts("BM", 2)) return fmtBMP;
  if (S > 128 && h[0] == 0x0A && h[1] <= 5) return fmtPCX;
  if (S > 12 && starts("TIFF\0", 5)) return fmtTIFF;
  if (TestHdPhoto(p)) return fmtHDP;
  // A camera raw file built on TIFF is held back here and goes on down the list, normally to the
  // raw identification at the end.
  if (TestTiff(p) && !TestCameraRawTiff(p)) return fmtTIFF;
  if (S > 8 && starts("\x89PNG", 4)) return fmtPNG;
  // The mark sits behind a 128-byte preamble, so a DICOM data set without a preamble does not
  // match here.
  if (p.BytesAt(128, "DICM")) return fmtDICOM;
  if (TestIconDirectory(p, 1)) return fmtICO;
  if (TestIconDirectory(p, 2)) return fmtCUR;
  // Icon and cursor files open with 00 00 01 or 00 00 02, which also suits the first TGA checks,
  // so they have to be tested before this.
  if (TestTga(p)) return fmtTGA;
  if (TestPnm(p)) return fmtPXM;
  {
    uint32_t a = 0, b = 0, c = 0;
    if (p.U32BE(0, a) && p.U32BE(4, b) && p.U32BE(8, c) && a == 12 && b == 0x6A502020 && c == 0x0D0A870A)
      return fmtJP2;
    uint16_t m1 = 0, m2 = 0;
    // A bare JPEG 2000 codestream has no signature box and is known by its first two markers,
    // start of codestream and image size.
    if (p.U16BE(0, m1) && p.U16BE(2, m2) && m1 == 0xFF4F && m2 == 0xFF51) return fmtJ2K;
  }
  if (p.BytesAt(0, "RIFF") && p.BytesAt(8, "AVI ")) return fmtAVI;
  if (TestDcx(p)) return fmtDCX;
  if (TestWmf(p)) return fmtWMF;
  {
    uint32_t one = 0, sig = 0;
    if (p.U32LE(0, one) && one == 1 && p.U32LE(40, sig) && sig == 0x464D4520) return fmtEMF;
  }
  if (TestPsd(p)) return fmtPSD;
  if (TestIev(p, 0)) return fmtIEV;
  if (TestLyr(p, 0)) return fmtLYR;
  if (TestAll(p)) return fmtALL;
  if (TestJpegScan(p)) return fmtJPEG;
  p.Rewind();
  bool raw = RawIdentifyStream(p.Stream());
  // The identifier works on the bare stream and not through ReadAt, so the position must be put
  // back explicitly.
  p.Rewind();
  if (raw) return fmtRAW;
  return fmtUnknown;
}

template <typename Test>
bool RunTest(TIEStream& stream, Test test) {
  try {
    Probe p(stream);
    // If the test throws, the Probe is destroyed before the handler runs, so the stream position
    // is put back in that case too.
    return test(p);
  } catch (...) {
    return false;
  }
}

}  // namespace

int DetectStreamFormat(TIEStream& stream) {
  int64_t start = 0;
  try {
    start = stream.Position();
  } catch (...) {
    return fmtUnknown;
  }
  int code = fmtUnknown;
  try {
    Probe p(stream);
    code = Detect(p);
  } catch (...) {
    code = fmtUnknown;
  }
  try {
    // This also covers a Probe whose constructor threw, since its destructor does not run then. A
    // failure here is swallowed so that the code already found is still returned.
    stream.SetPosition(start);
  } catch (...) {
  }
  return code;
}

int DetectFileFormat(const std::filesystem::path& fileName, bool checkExtension) {
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::exists(fileName, ec) || std::filesystem::is_directory(fileName, ec))
    return fmtUnknown;
  int content = fmtUnknown;
  try {
    TIEFileStream file(fileName, TIEFileStream::Mode::Read);
    content = DetectStreamFormat(file);
  } catch (...) {
    content = fmtUnknown;
  }
  const TIEFileFormatInfo* byExt = FormatByExtension(LowerExtension(fileName));
  // Content that looks like plain TIFF gives way to a raw extension, because some raw files carry
  // none of the signs TestCameraRawTiff looks for. This applies even when checkExtension is false.
  if (byExt && byExt->FormatCode == fmtRAW && content == fmtTIFF) content = fmtRAW;
  if (!checkExtension || content == fmtUnknown) return content;
  // With the check on, an extension missing from the format table gives fmtUnknown even though the
  // content was recognised.
  if (!byExt) return fmtUnknown;
  if (content == fmtICO || content == fmtCUR) return byExt->FormatCode;
  return content == byExt->FormatCode ? content : fmtUnknown;
}

int FileFrameCount(const std::filesystem::path& fileName) {
  const TSourceRoute route = RouteOf(fileName);
  if (route.Route != TFrameRoute::Video) return CountFramesOf(route, fileName);
  TImageIO io;
  const int n = io.OpenMediaFile(fileName);
  // The media file is closed before the count is judged, so this also runs when opening gave no
  // frames. Zero and negative results are both reported as 0.
  io.CloseMediaFile();
  return n > 0 ? n : 0;
}

namespace detect {
// Unlike Detect, this does not exclude camera raw files, so both this test and the next can be
// true for one stream.
bool IsTiff(TIEStream& s) { return RunTest(s, TestTiff); }
bool IsCameraRawTiff(TIEStream& s) { return RunTest(s, TestCameraRawTiff); }
bool IsHdPhoto(TIEStream& s) { return RunTest(s, TestHdPhoto); }
bool IsIconDirectory(TIEStream& s, int type) { return RunTest(s, [type](Probe& p) { return TestIconDirectory(p, type); }); }
bool IsTga(TIEStream& s) { return RunTest(s, TestTga); }
bool IsPnm(TIEStream& s) { return RunTest(s, TestPnm); }
bool IsDcx(TIEStream& s) { return RunTest(s, TestDcx); }
bool IsWmf(TIEStream& s) { return RunTest(s, TestWmf); }
bool IsPsd(TIEStream& s) { return RunTest(s, TestPsd); }
}  // namespace detect

}  // namespace vantrel
