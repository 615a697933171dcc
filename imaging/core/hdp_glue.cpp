// HD Photo reading through jxrlib. Our own code checks the container and the image header
// (hdp_container.cpp), sizes every buffer and picks the pixel conversions; jxrlib itself runs
// only in a child process (hdp_child.cpp), because damaged files make it assert, read and write
// out of bounds, and print to stdout. The child decodes into shared memory and exits.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/core/glue_limits.h"
#include "imaging/core/child_process.h"
#include "imaging/core/hdp_container.h"
#include "imaging/core/readers.h"

// jxrlib's headers define min, max and Report as macros.
#include <JXRGlue.h>
#undef min
#undef max
#undef Report

namespace vantrel {

namespace {

bool SameFormat(const PKPixelFormatGUID& a, const PKPixelFormatGUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

PKPixelFormatGUID FormatOf(const uint8_t stored[16]) {
  PKPixelFormatGUID g{};
  g.Data1 = uint32_t(stored[0]) | (uint32_t(stored[1]) << 8) | (uint32_t(stored[2]) << 16) | (uint32_t(stored[3]) << 24);
  g.Data2 = uint16_t(stored[4] | (stored[5] << 8));
  g.Data3 = uint16_t(stored[6] | (stored[7] << 8));
  std::memcpy(g.Data4, stored + 8, 8);
  return g;
}

bool LookUp(const PKPixelFormatGUID& format, PKPixelInfo& info) {
  info = PKPixelInfo{};
  info.pGUIDPixFmt = &format;
  return PixelFormatLookup(&info, LOOKUP_FORWARD) == WMP_errSuccess;
}

// Bytes of one pixel of a format, rounded up (bilevel pixels count as one byte).
int64_t PixelBytes(const PKPixelFormatGUID& format) {
  PKPixelInfo info;
  return LookUp(format, info) ? std::max<int64_t>(1, (int64_t(info.cbitUnit) + 7) / 8) : 0;
}

// The shortest chain of jxrlib's converters from source to target, both included; empty when
// they cannot get there. Each converter does one step, in place.
std::vector<PKPixelFormatGUID> ConversionPath(const PKPixelFormatGUID& source, const PKPixelFormatGUID& target) {
  struct Node {
    PKPixelFormatGUID format;
    int from;
  };
  std::vector<Node> nodes{{source, -1}};
  for (size_t i = 0; i < nodes.size() && nodes.size() < 64; ++i) {
    if (SameFormat(nodes[i].format, target)) {
      std::vector<PKPixelFormatGUID> path;
      for (int k = int(i); k >= 0; k = nodes[size_t(k)].from) path.insert(path.begin(), nodes[size_t(k)].format);
      return path;
    }
    for (U32 k = 0; k < 64; ++k) {
      const PKPixelFormatGUID* next = nullptr;
      if (PKFormatConverter_EnumConversions(&nodes[i].format, k, &next) != WMP_errSuccess || !next) break;
      const bool seen = std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) { return SameFormat(n.format, *next); });
      if (!seen) nodes.push_back({*next, int(i)});
    }
  }
  return {};
}

// Rows start on 16-byte boundaries: jxrlib's decoder and converters drift on odd strides.
int64_t RowStride(int64_t width, int64_t pixelBytes) { return (width * pixelBytes + 15) / 16 * 16; }

// What the child decodes: the converter chain and the buffer it may use.
struct DecodePlan {
  std::vector<PKPixelFormatGUID> path;  // source format first, BGR or BGRA last
  int64_t width = 0, height = 0;        // as the image header gives them
  int64_t pixelBytes = 0;               // the widest format of the chain
  size_t capacity = 0;                  // bytes the child may write at pixels
  bool alpha = false;
};

// Written by the child at the start of the shared region, pixels follow.
struct DecodeReport {
  uint32_t width = 0, height = 0;
};
constexpr size_t kPixelsAt = 64;

// Runs in the child: decodes the whole picture through the converter chain into pixels, with
// rows of width * plan.pixelBytes bytes.
bool DecodeWithJxr(const std::vector<uint8_t>& file, const DecodePlan& plan, DecodeReport& report, uint8_t* pixels) {
  WMPStream* stream = nullptr;
  PKImageDecode* decoder = nullptr;
  if (CreateWS_Memory(&stream, const_cast<uint8_t*>(file.data()), file.size()) != WMP_errSuccess) return false;
  if (PKImageDecode_Create_WMP(&decoder) != WMP_errSuccess || decoder->Initialize(decoder, stream) != WMP_errSuccess)
    return false;
  I32 w = 0, h = 0;
  PKPixelFormatGUID format{};
  decoder->GetSize(decoder, &w, &h);
  decoder->GetPixelFormat(decoder, &format);
  // The buffer was sized from our own reading of the header: jxrlib must agree with it.
  const bool sameSize = (w == plan.width && h == plan.height) || (w == plan.height && h == plan.width);
  if (!sameSize || !SameFormat(format, plan.path.front())) return false;
  // The alpha plane is decoded only when asked for.
  decoder->WMP.wmiSCP.uAlphaMode = plan.alpha ? 2 : 0;
  const U32 stride = U32(RowStride(w, plan.pixelBytes));
  if (uint64_t(stride) * uint64_t(h) > plan.capacity) return false;

  const PKRect rect{0, 0, w, h};
  PKFormatConverter* converter = nullptr;
  const PKPixelFormatGUID& first = plan.path.size() > 1 ? plan.path[1] : plan.path[0];
  if (PKCodecFactory_CreateFormatConverter(&converter) != WMP_errSuccess ||
      converter->Initialize(converter, decoder, nullptr, first) != WMP_errSuccess ||
      converter->Copy(converter, &rect, pixels, stride) != WMP_errSuccess)
    return false;
  for (size_t i = 2; i < plan.path.size(); ++i) {
    PKFormatConverter* step = nullptr;
    if (PKCodecFactory_CreateFormatConverter(&step) != WMP_errSuccess ||
        step->InitializeConvert(step, plan.path[i - 1], nullptr, plan.path[i]) != WMP_errSuccess ||
        step->Convert(step, &rect, pixels, stride) != WMP_errSuccess)
      return false;
  }
  report.width = U32(w);
  report.height = U32(h);
  return true;  // the child exits: jxrlib's objects go with it
}

bool ReadWholeStream(TIEStream& stream, std::vector<uint8_t>& bytes) {
  const int64_t available = stream.Size() - stream.Position();
  // A compressed file larger than the largest decoded picture is not worth reading.
  if (available < 8 || uint64_t(available) > DecodeLimits().MaxPixelBytes) return false;
  bytes.resize(size_t(available));
  return stream.ReadExact(bytes.data(), available);
}

// Generous for jxrlib (tens of megapixels a second), short enough that a hang is noticed.
int64_t DecodeTimeoutMs(int64_t width, int64_t height) { return 2000 + width * height / 5000; }

void ReadHdpImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  std::vector<uint8_t> file;
  HdpLayout layout;
  PKPixelInfo info;
  if (!ReadWholeStream(stream, file)) {
    progress.Fail(TLoadOutcome::Truncated, "HD Photo: file too short or over the size limit");
    return;
  }
  if (!ParseHdpContainer(file.data(), file.size(), layout)) {
    progress.Fail(TLoadOutcome::BadHeader, "HD Photo: container not readable");
    return;
  }
  if (!WithinDecodeLimits(layout.width, layout.height, 3)) {
    progress.Fail(TLoadOutcome::OverLimits,
                  "HD Photo: " + std::to_string(layout.width) + "x" + std::to_string(layout.height));
    return;
  }
  const PKPixelFormatGUID source = FormatOf(layout.pixelFormat);
  if (!LookUp(source, info)) {
    progress.Fail(TLoadOutcome::Unsupported, "HD Photo: pixel format");
    return;
  }
  params.ImageWidth = params.StoredWidth = int(layout.width);
  params.ImageHeight = params.StoredHeight = int(layout.height);
  params.ChannelCount = int(info.cChannel);
  params.SampleBits = info.uBitsPerSample > 0 ? int(info.uBitsPerSample) : 8;
  params.SetFrameCount(1);
  params.Palette.clear();
  auto dpi = [](float f) { return f >= 1 && f < 1e6f ? int(f + 0.5f) : kDefaultDpi; };
  params.SetResolutionX(dpi(layout.resolutionX));
  params.SetResolutionY(dpi(layout.resolutionY));
  if (paramsOnly) return;

  // jxrlib reads the first image of a container only.
  if (params.FrameIndex != 0) {
    progress.Fail(TLoadOutcome::Unsupported, "HD Photo: images after the first");
    return;
  }
  DecodePlan plan;
  plan.width = layout.width;
  plan.height = layout.height;
  plan.alpha = (info.grBit & PK_pixfmtHasAlpha) != 0;
  if (plan.alpha) plan.path = ConversionPath(source, GUID_PKPixelFormat32bppBGRA);
  if (plan.path.empty()) {
    plan.alpha = false;
    plan.path = ConversionPath(source, GUID_PKPixelFormat24bppBGR);
  }
  for (const PKPixelFormatGUID& f : plan.path) plan.pixelBytes = std::max(plan.pixelBytes, PixelBytes(f));
  if (plan.path.empty()) {
    progress.Fail(TLoadOutcome::Unsupported, "HD Photo: no conversion to RGB");
    return;
  }
  if (!WithinDecodeLimits(plan.width, plan.height, plan.pixelBytes)) {
    progress.Fail(TLoadOutcome::OverLimits, "HD Photo: decoded samples too large");
    return;
  }
  // Rows may come out turned by the orientation: room for either shape, plus slack for the
  // macroblock rows jxrlib works in.
  const int64_t longSide = std::max(plan.width, plan.height);
  const int64_t shortSide = std::min(plan.width, plan.height);
  SharedRegion region(kPixelsAt + size_t(RowStride(longSide, plan.pixelBytes) * (shortSide + 16)));
  if (!region.Valid()) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return;
  }
  plan.capacity = region.Size() - kPixelsAt;
  progress.SetWorkUnits(plan.height);
  progress.Report(0);
  auto* report = reinterpret_cast<DecodeReport*>(region.Data());
  uint8_t* pixels = region.Data() + kPixelsAt;
  const bool decoded = RunInChild([&] { return DecodeWithJxr(file, plan, *report, pixels); },
                                  DecodeTimeoutMs(plan.width, plan.height), [&] { return progress.Aborted(); });
  const int64_t w = report->width, h = report->height;
  if (progress.Aborted()) return;
  if (!decoded) {
    progress.Fail(TLoadOutcome::BadData, "HD Photo: the decoder stopped");
    return;
  }
  if (w * h != plan.width * plan.height || std::max(w, h) != longSide) {
    progress.Fail(TLoadOutcome::BadData, "HD Photo: decoded size differs from the header");
    return;
  }

  if (!bitmap.Reallocate(int(w), int(h), ie24RGB)) {
    progress.Fail(TLoadOutcome::OutOfMemory);
    return;
  }
  TIEMask* alpha = nullptr;
  if (plan.alpha && mask) {
    if (!*mask) *mask = std::make_unique<TIEMask>();
    if (!(*mask)->Reallocate(int(w), int(h), ie8g)) {
      mask->reset();
      bitmap.ReleasePixels();
      progress.Fail(TLoadOutcome::OutOfMemory);
      return;
    }
    alpha = mask->get();
  }
  params.ImageWidth = params.StoredWidth = int(w);
  params.ImageHeight = params.StoredHeight = int(h);
  const size_t stride = size_t(RowStride(w, plan.pixelBytes));
  for (int y = 0; y < int(h); ++y) {
    const uint8_t* src = pixels + size_t(y) * stride;
    uint8_t* row = bitmap.RowPointer(y);
    if (!row) {
      progress.Fail(TLoadOutcome::OutOfMemory);
      return;
    }
    if (!plan.alpha) {
      std::memcpy(row, src, size_t(w) * 3);
    } else {
      uint8_t* a = alpha ? alpha->RowPointer(y) : nullptr;
      for (int64_t x = 0; x < w; ++x, src += 4, row += 3) {
        row[0] = src[0];
        row[1] = src[1];
        row[2] = src[2];
        if (a) a[x] = src[3];
      }
    }
    progress.Report(y + 1);
  }
}

}  // namespace

void ReadHdpStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  try {
    ReadHdpImpl(stream, bitmap, params, paramsOnly, progress, mask);
  } catch (...) {
    FailForCurrentException(progress, "HD Photo");
  }
}

int HdpFrameCount(TIEStream& stream) {
  try {
    std::vector<uint8_t> file;
    HdpLayout layout;
    // jxrlib decodes the first image of a container and always reports one frame.
    return ReadWholeStream(stream, file) && ParseHdpContainer(file.data(), file.size(), layout) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace vantrel
