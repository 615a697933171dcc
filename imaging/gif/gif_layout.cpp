/*
 * Builds the byte blocks of a GIF file from a parameter record and a coded frame, and patches or
 * measures blocks that already exist. GifFrameDataBytes strings the control extension, image
 * descriptor and coded indices together for one frame, while the screen, comment and loop blocks
 * are returned on their own for callers to place. The functions keep no state between calls, and
 * 16-bit fields are written low byte first.
 */
#include "imaging/gif/gif_layout.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "imaging/core/imageio.h"
#include "imaging/gif/gif_common.h"

namespace vantrel {

namespace {

constexpr uint8_t kGifTableFlag = 0x80;
constexpr uint8_t kGifInterlaceFlag = 0x40;
constexpr uint8_t kGifDisposalMask = 0x1C;

void AppendBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

// The cap is applied last, so a request of 70000 gives 65535, and a negative result becomes 0.
uint16_t GifScreenSide(int requested, int current) {
  return uint16_t(std::clamp(std::max(requested, current), 0, kGifMaxSide));
}

void GrowGifScreenToFit(int width, int height, TIOParamsVals& params) {
  // Summed in 64 bits so that a large offset cannot overflow int. A width of 100 at left 20 needs
  // a screen 120 wide; a screen that is already wider is kept.
  const int64_t right = int64_t(width) + params.GifLeft;
  const int64_t bottom = int64_t(height) + params.GifTop;
  if (right > params.GifScreenWidth) params.GifScreenWidth = int(std::min<int64_t>(right, INT32_MAX));
  if (bottom > params.GifScreenHeight) params.GifScreenHeight = int(std::min<int64_t>(bottom, INT32_MAX));
}

std::vector<uint8_t> GifScreenBytes(const TIOParamsVals& params, const TGifFrameData& frame) {
  std::vector<uint8_t> header(kGifHeaderSize);
  const std::string& v = params.GifVersion;
  std::memcpy(header.data(), v.size() >= 6 && v.compare(0, 3, "GIF") == 0 ? v.data() : "GIF89a", 6);
  PutU16LE(&header[6], uint16_t(frame.width));
  PutU16LE(&header[8], uint16_t(frame.height));
  // The table size is stored as bits - 1, here in both the colour resolution and the size field: 8
  // bits give 0xF7, 1 bit gives 0x80.
  header[10] = uint8_t(kGifTableFlag | ((frame.bits - 1) << 4) | (frame.bits - 1));
  header[11] = frame.backgroundIndex;
  header[12] = 0;
  return header;
}

// The low three bits n stand for 2^(n+1) entries of three bytes: 0xF7 gives 3 << 8 = 768, and 0x80
// gives 6.
size_t GifColourTableSize(uint8_t flags) { return flags & kGifTableFlag ? size_t(3) << ((flags & 7) + 1) : 0; }

size_t GifHeadSize(const uint8_t* header) { return kGifHeaderSize + GifColourTableSize(header[10]); }

void SetGifLoopingHeader(uint8_t* header, uint16_t screenWidth, uint16_t screenHeight) {
  std::memcpy(header + 3, "89a", 3);
  PutU16LE(header + 6, screenWidth);
  PutU16LE(header + 8, screenHeight);
}

std::vector<uint8_t> GifImageDescriptorBytes(const TIOParamsVals& params, const TGifFrameData& frame, bool localTable) {
  constexpr size_t kDescriptorSize = 10;
  std::vector<uint8_t> desc(kDescriptorSize + (localTable ? frame.table.size() : 0));
  desc[0] = kGifImage;
  // Only the low 16 bits are kept, so a position of -1 is stored as 65535.
  PutU16LE(&desc[1], uint16_t(params.GifLeft & 0xFFFF));
  PutU16LE(&desc[3], uint16_t(params.GifTop & 0xFFFF));
  PutU16LE(&desc[5], uint16_t(frame.width));
  PutU16LE(&desc[7], uint16_t(frame.height));
  desc[9] = params.GifInterlaced ? kGifInterlaceFlag : 0;
  if (localTable) {
    // The size field is taken from bits, so the table must hold exactly 3 x 2^bits bytes or a
    // reader would misplace the data after it.
    desc[9] |= uint8_t(kGifTableFlag | (frame.bits - 1));
    std::copy(frame.table.begin(), frame.table.end(), desc.begin() + kDescriptorSize);
  }
  return desc;
}

std::vector<uint8_t> GifControlExtensionBytes(const TIOParamsVals& params, const TGifFrameData& frame) {
  std::vector<uint8_t> b{kGifExtension, kGifLabelControl, 4, 0, 0, 0, frame.transparentIndex, 0};
  // Bit 0 flags transparency and bits 2 to 4 hold the disposal: disposal 2 with transparency gives
  // 9.
  b[3] = uint8_t((frame.transparent ? 1 : 0) | ((params.GifDisposal & 7) << 2));
  PutU16LE(&b[4], uint16_t(params.GifDelay & 0xFFFF));
  return b;
}

void SetGifDisposal(std::vector<uint8_t>& bytes, size_t at, uint8_t disposal) {
  if (at + 3 >= bytes.size() || bytes[at] != kGifExtension || bytes[at + 1] != kGifLabelControl) return;
  // Clearing only the disposal bits keeps the transparency flag: 0x09 set to disposal 1 becomes
  // 0x05.
  bytes[at + 3] = uint8_t((bytes[at + 3] & ~kGifDisposalMask) | ((disposal & 7) << 2));
}

std::vector<uint8_t> GifCommentExtensionBytes(const std::vector<std::string>& comments) {
  std::vector<uint8_t> b{kGifExtension, kGifLabelComment};
  for (const std::string& line : comments) {
    // A line of 600 bytes becomes sub-blocks of 255, 255 and 90.
    for (size_t pos = 0; pos < line.size(); pos += 255) {
      const size_t len = std::min<size_t>(255, line.size() - pos);
      b.push_back(uint8_t(len));
      b.insert(b.end(), line.begin() + ptrdiff_t(pos), line.begin() + ptrdiff_t(pos + len));
    }
  }
  b.push_back(0);
  return b;
}

std::vector<uint8_t> GifLoopExtensionBytes(int loopCount) {
  std::vector<uint8_t> b(kGifLoopExtensionSize, 0);
  static const char kHead[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
  // The 16 bytes are 3 of introducer, label and length, 11 of identifier, and 2 opening the data
  // sub-block. The count fills bytes 16 and 17, and byte 18 stays 0 as the terminator.
  std::memcpy(b.data(), kHead, 16);
  PutU16LE(&b[16], uint16_t(loopCount & 0xFFFF));
  return b;
}

bool GifFrameDataBytes(const TGifFrameData& data, const TIOParamsVals& params, std::vector<uint8_t>& out) {
  TGifEncoderProc encode = params.GifEncoderProc ? params.GifEncoderProc : DefaultGifEncoder;
  // Checked before anything is appended, so `out` is unchanged when this returns false.
  if (!encode) return false;
  AppendBytes(out, GifControlExtensionBytes(params, data));
  AppendBytes(out, GifImageDescriptorBytes(params, data, !data.globalTable));
  TIEMemoryStream coded;
  // The encoder takes the height before the width.
  encode(coded, data.height, data.width, params.GifInterlaced, data.indices.data(), data.bits);
  AppendBytes(out, coded.Bytes());
  return true;
}

}  // namespace vantrel
