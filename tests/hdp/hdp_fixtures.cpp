/*
 * Makes HD Photo pictures for tests to decode. Each sample comes from a fixed formula of position
 * and channel, is laid out in memory as the chosen pixel format wants it, and goes through
 * jxrlib's encoder into a temporary file whose bytes are read back. A test can evaluate the same
 * formula on the decoded picture, so no reference image has to be stored.
 */
#include "hdp_fixtures.h"

#include <cstring>

#include "support/test_support.h"

#include <JXRGlue.h>
#undef min
#undef max

namespace vantrel::test {

uint8_t HdpSample(int x, int y, int c) {
  // Each channel has its own pair of factors, so swapped channels or swapped axes give other
  // values. At (1, 2), channel 0 gives 37 + 22 + 0 = 59. c indexes this table and must stay within
  // 0 to 3.
  static const int kMul[4][2] = {{37, 11}, {5, 61}, {23, 29}, {41, 7}};
  return uint8_t((x * kMul[c][0] + y * kMul[c][1] + c * 50) & 0xFF);
}

namespace {

struct Layout {
  const PKPixelFormatGUID* format;
  int channels;  // in memory order
  int bytes;     // per sample
  // Maps the k-th sample in memory to a channel number of HdpSample; it points at static arrays,
  // so a Layout can be copied freely.
  const int* order;
};

Layout LayoutOf(HdpPixels p) {
  static const int bgr[] = {2, 1, 0}, bgra[] = {2, 1, 0, 3}, rgb[] = {0, 1, 2}, rgba[] = {0, 1, 2, 3}, grey[] = {0};
  switch (p) {
    case HdpPixels::Bgr24: return {&GUID_PKPixelFormat24bppBGR, 3, 1, bgr};
    case HdpPixels::Bgra32: return {&GUID_PKPixelFormat32bppBGRA, 4, 1, bgra};
    case HdpPixels::Grey8: return {&GUID_PKPixelFormat8bppGray, 1, 1, grey};
    case HdpPixels::Grey16: return {&GUID_PKPixelFormat16bppGray, 1, 2, grey};
    case HdpPixels::Rgb48: return {&GUID_PKPixelFormat48bppRGB, 3, 2, rgb};
    case HdpPixels::Rgba64: return {&GUID_PKPixelFormat64bppRGBA, 4, 2, rgba};
  }
  return {&GUID_PKPixelFormat24bppBGR, 3, 1, bgr};
}

}  // namespace

std::vector<uint8_t> EncodeHdp(const HdpPicture& picture) {
  const Layout l = LayoutOf(picture.pixels);
  // Rows are packed without padding: 7 pixels of Rgb48 take 7 * 3 * 2 = 42 bytes.
  const size_t stride = size_t(picture.width) * size_t(l.channels * l.bytes);
  std::vector<uint8_t> pixels(stride * size_t(picture.height));
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      for (int k = 0; k < l.channels; ++k) {
        const uint8_t v = HdpSample(x, y, l.order[k]);
        uint8_t* p = pixels.data() + size_t(y) * stride + (size_t(x) * size_t(l.channels) + size_t(k)) * size_t(l.bytes);
        if (l.bytes == 1) {
          p[0] = v;
        } else {
          // Times 257 repeats the value in both bytes (0x3B becomes 0x3B3B), so the high byte
          // alone gives back the 8-bit value.
          const uint16_t wide = uint16_t(v * 257);
          std::memcpy(p, &wide, 2);
        }
      }

  TempDir dir;
  const std::string path = (dir / "fixture.wdp").string();
  CWMIStrCodecParam param{};
  // Index 1 keeps the colours exact, 40 quantises them; alpha stays at 1 even in a lossy picture.
  param.uiDefaultQPIndex = picture.lossless ? 1 : 40;
  param.uiDefaultQPIndexAlpha = 1;
  param.cfColorFormat = l.channels == 1 ? Y_ONLY : YUV_444;
  param.bdBitDepth = BD_LONG;
  param.olOverlap = OL_ONE;
  param.bfBitstreamFormat = SPATIAL;
  param.sbSubband = SB_ALL;
  param.uAlphaMode = (l.channels == 4) ? 2 : 0;
  bool ok = false;
  {
    WMPStream* stream = nullptr;
    PKImageEncode* encoder = nullptr;
    // The chain stops at the first call that fails, so a later step runs only with a stream and an
    // encoder that exist.
    ok = CreateWS_File(&stream, path.c_str(), "wb") == WMP_errSuccess &&
         PKImageEncode_Create_WMP(&encoder) == WMP_errSuccess &&
         encoder->Initialize(encoder, stream, &param, sizeof param) == WMP_errSuccess &&
         encoder->SetPixelFormat(encoder, *l.format) == WMP_errSuccess &&
         encoder->SetSize(encoder, picture.width, picture.height) == WMP_errSuccess &&
         encoder->SetResolution(encoder, picture.dpiX, picture.dpiY) == WMP_errSuccess &&
         encoder->WritePixels(encoder, U32(picture.height), pixels.data(), U32(stride)) == WMP_errSuccess;
    // Runs after a failure too, and before the file is read back below. The else branch covers a
    // stream that was opened when no encoder could be made.
    if (encoder) encoder->Release(&encoder);  // closes the stream
    else if (stream) stream->Close(&stream);
  }
  return ok ? ReadFileBytes(path) : std::vector<uint8_t>{};
}

}  // namespace vantrel::test
