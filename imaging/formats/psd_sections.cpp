// Where the layer records of a Photoshop document are: the layer-info block of the layer and
// mask section, or the tagged block that holds it in 16- and 32-bit documents.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/formats/psd_internal.h"

namespace vantrel::psd {

namespace {

// Tagged blocks after the global layer mask: at most this many are looked at.
constexpr int kMaxGlobalBlocks = 256;

bool ReadBytesAt(TIEStream& s, int64_t pos, uint8_t* dst, int64_t n) {
  if (pos < 0) return false;
  s.SetPosition(pos);
  return s.ReadExact(dst, n);
}

// A big-endian length of 4 or 8 bytes, kept within int64 range.
bool ReadLengthAt(TIEStream& s, int64_t pos, int bytes, int64_t& v) {
  uint8_t b[8];
  if (!ReadBytesAt(s, pos, b, bytes)) return false;
  uint64_t u = 0;
  for (int i = 0; i < bytes; ++i) u = (u << 8) | b[i];
  v = u > uint64_t(INT64_MAX / 4) ? INT64_MAX / 4 : int64_t(u);
  return true;
}

bool IsSignature(const uint8_t* p) { return std::memcmp(p, "8BIM", 4) == 0 || std::memcmp(p, "8B64", 4) == 0; }

// The layer count at blockStart and the records after it, up to blockEnd.
TLayerInfo InfoOfBlock(TIEStream& s, int64_t blockStart, int64_t blockEnd) {
  TLayerInfo info;
  uint8_t c[2];
  if (blockEnd - blockStart < 2 || !ReadBytesAt(s, blockStart, c, 2)) return info;
  const int count = int16_t(uint16_t((c[0] << 8) | c[1]));
  info.count = std::abs(count);
  info.negative = count < 0;
  info.recordsStart = blockStart + 2;
  info.end = blockEnd;
  return info;
}

}  // namespace

TLayerInfo LocateLayerInfo(TIEStream& s, const THeader& h, int64_t start, int64_t end) {
  const int lengthBytes = h.LengthBytes();
  int64_t infoLength = 0;
  if (!ReadLengthAt(s, start, lengthBytes, infoLength)) return {};
  const int64_t infoStart = start + lengthBytes;
  if (infoLength >= 2) return InfoOfBlock(s, infoStart, std::min(infoStart + infoLength, end));

  // The global layer mask (a 32-bit length and its bytes), then tagged blocks to the section's end.
  int64_t pos = infoStart + infoLength;
  int64_t maskLength = 0;
  if (!ReadLengthAt(s, pos, 4, maskLength)) return {};
  pos += 4 + maskLength;
  for (int i = 0; i < kMaxGlobalBlocks && pos + 12 <= end; ++i) {
    uint8_t head[8];
    if (!ReadBytesAt(s, pos, head, 8)) break;
    // Blocks are padded to an even size or to four bytes: look for the signature up to three
    // bytes on.
    int pad = 0;
    while (!IsSignature(head) && pad < 3) {
      ++pad;
      if (!ReadBytesAt(s, pos + pad, head, 8)) return {};
    }
    if (!IsSignature(head)) break;
    pos += pad;
    const char* key = reinterpret_cast<const char*>(head + 4);
    const int keyLengthBytes = h.large && HasLongLength(key) ? 8 : 4;
    int64_t length = 0;
    if (!ReadLengthAt(s, pos + 8, keyLengthBytes, length)) break;
    const int64_t blockStart = pos + 8 + keyLengthBytes;
    if (std::memcmp(key, "Lr16", 4) == 0 || std::memcmp(key, "Lr32", 4) == 0 || std::memcmp(key, "Layr", 4) == 0)
      return InfoOfBlock(s, blockStart, std::min(blockStart + length, end));
    pos = blockStart + length;
  }
  return {};
}

}  // namespace vantrel::psd
