#include "imaging/gif/gif_insert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "imaging/core/atomic_file.h"
#include "imaging/core/imageio.h"
#include "imaging/gif/gif_common.h"
#include "imaging/gif/gif_layout.h"
#include "imaging/gif/gif_writer.h"

namespace vantrel {

namespace {

void AppendBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Copies up to count bytes; returns how many the stream had.
int64_t CopyBytes(TIEStream& in, std::vector<uint8_t>& out, int64_t count) {
  if (count <= 0) return 0;
  const size_t at = out.size();
  out.resize(at + size_t(count));
  const int64_t got = std::max<int64_t>(0, in.Read(out.data() + at, count));
  out.resize(at + size_t(got));
  return got;
}

// Copies data sub-blocks up to and including the terminator. False when the stream ends
// first; the copy is then closed off (the last sub-block shortened to what the stream had, and
// a terminator added) so that it stays a well-formed block.
bool CopySubBlocks(TIEStream& in, std::vector<uint8_t>& out) {
  for (;;) {
    uint8_t len;
    if (in.Read(&len, 1) != 1) {
      out.push_back(0);
      return false;
    }
    const size_t lenAt = out.size();
    out.push_back(len);
    if (len == 0) return true;
    const int64_t got = CopyBytes(in, out, len);
    if (got < len) {
      if (got == 0) out.pop_back();
      else out[lenAt] = uint8_t(got);
      out.push_back(0);
      return false;
    }
  }
}

constexpr const char* kNotPrepared = "GIF: picture empty or too large to write";
constexpr const char* kNotEncoded = "GIF: frame could not be encoded";

// Preparation and frame writing may throw (memory); both count as a failed insertion.
template <class F>
bool Guarded(F&& f) {
  try {
    return f();
  } catch (const std::exception&) {
    return false;
  }
}

ProgressRecord IoProgress(TImageIO& io) {
  ProgressRecord p;
  p.handler = io.OnProgress;
  p.sender = &io;
  p.aborting = io.AbortingFlag();
  return p;
}

// Throws StreamError when the file cannot be replaced; it is then as it was.
void ReplaceFileContents(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::string failure;
  if (!ReplaceFileAtomically(file, bytes, TInPlaceFallback::Never, nullptr, &failure)) throw StreamError(failure);
}

// Copies the header (as version 89a) and the global colour table. False when the data is not
// a GIF (`isGif` false) or the table is cut off (the progress record fails: nothing after it
// can be placed).
bool CopyGifHead(TIEStream& in, std::vector<uint8_t>& copy, ProgressRecord& progress, bool& isGif) {
  uint8_t header[kGifHeaderSize];
  if (!in.ReadExact(header, kGifHeaderSize) || std::memcmp(header, "GIF", 3) != 0) return false;
  isGif = true;
  std::memcpy(header + 3, "89a", 3);
  copy.assign(header, header + kGifHeaderSize);
  const int64_t tableBytes = int64_t(GifColourTableSize(header[10]));
  if (CopyBytes(in, copy, tableBytes) < tableBytes) {
    progress.Fail(TLoadOutcome::Truncated, "GIF: colour table cut short");
    return false;
  }
  return true;
}

// Copies an image after its separator: descriptor, local colour table, code size and data.
// False when the data ends first.
bool CopyImage(TIEStream& in, std::vector<uint8_t>& copy) {
  const size_t descAt = copy.size();
  if (CopyBytes(in, copy, 9) != 9) return false;
  const int64_t tableBytes = int64_t(GifColourTableSize(copy[descAt + 8]));
  return CopyBytes(in, copy, tableBytes) == tableBytes && CopyBytes(in, copy, 1) == 1 && CopySubBlocks(in, copy);
}

// The copy of a GIF's blocks, with the new frame spliced in where frame `target` starts (before
// its Graphic Control Extension, else its image, else the trailer).
struct TInsertionCopy {
  TIEStream& in;
  TIEBitmap& image;
  TIOParamsVals& params;
  ProgressRecord& progress;
  TGifWorkingImage& work;
  std::vector<uint8_t>& copy;
  int target;
  int count = 0;

  // Copies the blocks up to the trailer; true when the whole file was copied.
  bool CopyBlocks() {
    const int64_t size = in.Size();
    while (!progress.Aborted()) {
      uint8_t b;
      if (in.Read(&b, 1) != 1 || in.Position() >= size || b == kGifTrailer) return Trailer();
      if (b == kGifImage && !Image()) return false;
      if (b == kGifExtension && !Extension()) return false;
      // Any other byte is skipped.
    }
    return false;
  }

 private:
  bool InsertHere() {
    if (!Guarded([&] { return GifInsertedFrameBytes(work, image, params, copy); })) {
      progress.Fail(TLoadOutcome::Failed, kNotEncoded);
      return false;
    }
    target = -1;
    ++count;
    return true;
  }

  // The trailer, or the end of the data standing for it.
  bool Trailer() {
    if (count == target && !InsertHere()) return false;
    copy.push_back(kGifTrailer);
    return true;
  }

  // False when the copy cannot go on.
  bool Image() {
    copy.push_back(kGifImage);
    if (!CopyImage(in, copy)) {
      // A damaged image: the copy cannot replace the file.
      progress.Fail(TLoadOutcome::Truncated, "GIF: image data cut short");
      return false;
    }
    ++count;
    if (count != target) return true;
    ReportPercent(progress, 70);
    return !progress.Aborted() && InsertHere();
  }

  // False when the copy cannot go on.
  bool Extension() {
    uint8_t label;
    if (in.Read(&label, 1) != 1) return true;  // the end of the data: handled as the trailer
    if (label == kGifLabelControl && count == target && !InsertHere()) return false;
    copy.push_back(kGifExtension);
    copy.push_back(label);
    CopySubBlocks(in, copy);  // a cut-off extension is kept as far as it goes
    return true;
  }
};

}  // namespace

int BuildGifInsertion(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress,
                      std::vector<uint8_t>& copy, bool& complete, bool& isGif) {
  complete = false;
  isGif = false;
  copy.clear();
  ReportPercent(progress, 0);
  if (progress.Aborted()) return 0;
  TGifReadStream buffered(stream);
  TIEStream& in = buffered.get();
  const int target = params.FrameIndex;
  if (!CopyGifHead(in, copy, progress, isGif)) return 0;

  TGifWorkingImage work;
  if (!Guarded([&] { return PrepareGifWorkingImage(image, params, true, work); })) {
    progress.Fail(TLoadOutcome::Failed, kNotPrepared);
    return 0;
  }
  ReportPercent(progress, 30);
  if (progress.Aborted()) return 0;

  TInsertionCopy insertion{in, image, params, progress, work, copy, target};
  complete = insertion.CopyBlocks() && !progress.Aborted();
  if (complete) ReportPercent(progress, 100);
  return complete ? insertion.count : 0;
}

int InsertGifFrameStream(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress) {
  const int64_t start = stream.Position();
  std::vector<uint8_t> copy;
  bool complete = false, isGif = false;
  const int count = BuildGifInsertion(stream, image, params, progress, copy, complete, isGif);
  if (!complete) return 0;
  stream.SetPosition(start);
  stream.WriteExact(copy.data(), int64_t(copy.size()));
  const int64_t end = start + int64_t(copy.size());
  if (auto* file = dynamic_cast<TIEFileStream*>(&stream)) {
    if (!file->SetSize(end)) throw StreamError("cannot set the size of the GIF file");
  } else if (auto* mem = dynamic_cast<TIEMemoryStream*>(&stream)) {
    if (mem->Bytes().size() > size_t(end)) mem->Bytes().resize(size_t(end));
  }
  return count;
}

bool SetGifLoopCountBytes(const std::vector<uint8_t>& in, int loopCount, int screenWidth, int screenHeight,
                          std::vector<uint8_t>& out) {
  if (in.size() < size_t(kGifHeaderSize) || std::memcmp(in.data(), "GIF", 3) != 0) return false;
  std::vector<uint8_t> copy(in.begin(), in.begin() + kGifHeaderSize);
  SetGifLoopingHeader(copy.data(), GifScreenSide(screenWidth, GetU16LE(&in[6])),
                      GifScreenSide(screenHeight, GetU16LE(&in[8])));
  size_t p = GifHeadSize(in.data());
  if (p > in.size()) return false;  // cut off inside the colour table
  copy.insert(copy.end(), in.begin() + kGifHeaderSize, in.begin() + ptrdiff_t(p));

  // A looping extension already there is replaced, skipped by its sub-blocks.
  static const uint8_t kLoopStart[14] = {kGifExtension, kGifLabelApplication, 11, 'N', 'E', 'T', 'S',
                                         'C',           'A',                  'P', 'E', '2', '.', '0'};
  if (in.size() >= p + sizeof kLoopStart && std::memcmp(&in[p], kLoopStart, sizeof kLoopStart) == 0) {
    size_t q = p + sizeof kLoopStart;
    while (q < in.size() && in[q] != 0) q += size_t(in[q]) + 1;
    p = std::min(in.size(), q + 1);
  }
  AppendBytes(copy, GifLoopExtensionBytes(loopCount));
  copy.insert(copy.end(), in.begin() + ptrdiff_t(p), in.end());
  out = std::move(copy);
  return true;
}

void SetGifLoopCount(const std::filesystem::path& file, int loopCount, int screenWidth, int screenHeight) {
  std::vector<uint8_t> bytes;
  {
    TIEFileStream f(file, TIEFileStream::Mode::Read);
    const int64_t size = f.Size();
    bytes.resize(size_t(std::max<int64_t>(size, 0)));
    if (!f.ReadExact(bytes.data(), int64_t(bytes.size()))) throw StreamError("cannot read the GIF file");
  }
  std::vector<uint8_t> out;
  if (!SetGifLoopCountBytes(bytes, loopCount, screenWidth, screenHeight, out)) return;
  ReplaceFileContents(file, out);
}

int TImageIO::InsertGifFrame(const std::filesystem::path& file) {
  SetAborting(false);
  if (!bitmap_ || !bitmap_->HasPixels()) {
    DoFinishWork();
    return 0;
  }
  GrowGifScreenToFit(bitmap_->Width(), bitmap_->Height(), params_);
  ProgressRecord progress = IoProgress(*this);
  std::vector<uint8_t> copy;
  bool complete = false, isGif = false;
  int count;
  {
    // Opened for writing so that a file we may not change fails here, before any work.
    TIEFileStream f(file, TIEFileStream::Mode::ReadWrite);
    count = BuildGifInsertion(f, *bitmap_, params_, progress, copy, complete, isGif);
  }
  // An incomplete copy never replaces the file. A complete one gets the looping extension and
  // the grown screen before it goes in, so the file is written once.
  if (complete) {
    std::vector<uint8_t> looped;
    const bool ok = SetGifLoopCountBytes(copy, 0, params_.GifScreenWidth, params_.GifScreenHeight, looped);
    ReplaceFileContents(file, ok ? looped : copy);
  }
  DoFinishWork();
  return count;
}

bool GifInsertedFrameBytes(TGifWorkingImage& work, TIEBitmap& image, const TIOParamsVals& params,
                           std::vector<uint8_t>& out) {
  TGifFrameData data;
  if (!BuildGifFrameData(work, image, params, data)) return false;
  work.owned.reset();  // the indices hold the picture now
  return GifFrameDataBytes(data, params, out);
}

bool CodeInsertedGifFrame(TIEBitmap& image, TIOParamsVals& params, std::vector<uint8_t>& frame) {
  TGifWorkingImage work;
  return Guarded([&] {
    return PrepareGifWorkingImage(image, params, true, work) && GifInsertedFrameBytes(work, image, params, frame);
  });
}

}  // namespace vantrel
