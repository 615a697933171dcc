#include "imaging/gif/gif_insert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "imaging/core/imageio.h"
#include "imaging/gif/gif_common.h"
#include "imaging/gif/gif_writer.h"

namespace vantrel {

namespace {

constexpr int kMaxScreen = 65535;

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

// Grows the record's logical screen so that the frame fits at its position.
void GrowScreen(const TIEBitmap& image, TIOParamsVals& params) {
  const int64_t right = int64_t(image.Width()) + params.GifLeft;
  const int64_t bottom = int64_t(image.Height()) + params.GifTop;
  if (right > params.GifScreenWidth) params.GifScreenWidth = int(std::min<int64_t>(right, INT32_MAX));
  if (bottom > params.GifScreenHeight) params.GifScreenHeight = int(std::min<int64_t>(bottom, INT32_MAX));
}

uint16_t ScreenValue(int requested, int current) {
  return uint16_t(std::clamp(std::max(requested, current), 0, kMaxScreen));
}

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
  const int64_t size = in.Size();
  int target = params.FrameIndex;

  uint8_t header[kGifHeaderSize];
  if (!in.ReadExact(header, kGifHeaderSize) || std::memcmp(header, "GIF", 3) != 0) return 0;
  isGif = true;
  std::memcpy(header + 3, "89a", 3);
  copy.assign(header, header + kGifHeaderSize);
  if (header[10] & 0x80) {
    const int64_t tableBytes = int64_t(3) << ((header[10] & 7) + 1);
    if (CopyBytes(in, copy, tableBytes) < tableBytes) {
      progress.Abort();  // a cut-off colour table: nothing after it can be placed
      return 0;
    }
  }

  TGifWorkingImage work;
  if (!Guarded([&] { return PrepareGifWorkingImage(image, params, true, work); })) {
    progress.Abort();
    return 0;
  }
  ReportPercent(progress, 30);
  if (progress.Aborted()) return 0;

  int count = 0;
  auto insertHere = [&]() -> bool {
    if (!Guarded([&] { return GifInsertedFrameBytes(work, image, params, copy); })) {
      progress.Abort();
      return false;
    }
    target = -1;
    ++count;
    return true;
  };

  while (!progress.Aborted()) {
    uint8_t b;
    if (in.Read(&b, 1) != 1 || in.Position() >= size || b == kGifTrailer) {
      // The trailer, or the end of the data standing for it.
      if (count == target && !insertHere()) break;
      copy.push_back(kGifTrailer);
      complete = true;
      break;
    }
    if (b == kGifImage) {
      copy.push_back(b);
      const size_t descAt = copy.size();
      bool ok = CopyBytes(in, copy, 9) == 9;
      if (ok && (copy[descAt + 8] & 0x80)) {
        const int64_t tableBytes = int64_t(3) << ((copy[descAt + 8] & 7) + 1);
        ok = CopyBytes(in, copy, tableBytes) == tableBytes;
      }
      ok = ok && CopyBytes(in, copy, 1) == 1 && CopySubBlocks(in, copy);  // code size, data
      if (!ok) {
        progress.Abort();  // a damaged image: the copy cannot replace the file
        break;
      }
      ++count;
      if (count == target) {
        ReportPercent(progress, 70);
        if (progress.Aborted() || !insertHere()) break;
      }
    } else if (b == kGifExtension) {
      uint8_t label;
      if (in.Read(&label, 1) != 1) continue;  // the end of the data: handled as the trailer
      if (label == kGifLabelControl && count == target && !insertHere()) break;
      copy.push_back(kGifExtension);
      copy.push_back(label);
      CopySubBlocks(in, copy);  // a cut-off extension is kept as far as it goes
    }
    // Any other byte is skipped.
  }
  if (progress.Aborted()) complete = false;
  if (complete) ReportPercent(progress, 100);
  return complete ? count : 0;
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
  std::memcpy(copy.data() + 3, "89a", 3);
  PutU16LE(&copy[6], ScreenValue(screenWidth, GetU16LE(&in[6])));
  PutU16LE(&copy[8], ScreenValue(screenHeight, GetU16LE(&in[8])));
  size_t p = kGifHeaderSize;
  if (in[10] & 0x80) p += size_t(3) << ((in[10] & 7) + 1);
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

void ReplaceFileContents(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  std::string name = ".";
  name += file.filename().string();
  name += ".XXXXXX";
  std::string tmpl = (dir / name).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw StreamError("cannot create a temporary file beside " + file.string());
  struct stat st{};
  if (::stat(file.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  bool ok;
  {
    TIEFileStream tmp(fd);
    ok = tmp.Write(bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size()) && tmp.Flush();
  }
  if (!ok || ::rename(tmpl.c_str(), file.c_str()) != 0) {
    ::unlink(tmpl.c_str());
    throw StreamError("cannot replace " + file.string());
  }
}

int TImageIO::InsertGifFrame(const std::filesystem::path& file) {
  SetAborting(false);
  if (!bitmap_ || !bitmap_->HasPixels()) {
    DoFinishWork();
    return 0;
  }
  GrowScreen(*bitmap_, params_);
  ProgressRecord progress = IoProgress(*this);
  std::vector<uint8_t> copy;
  bool complete = false, isGif = false;
  int count;
  {
    // Opened for writing so that a file we may not change fails here, before any work.
    TIEFileStream f(file, TIEFileStream::Mode::ReadWrite);
    count = BuildGifInsertion(f, *bitmap_, params_, progress, copy, complete, isGif);
  }
  // An incomplete copy never replaces the file.
  if (complete) ReplaceFileContents(file, copy);
  if (isGif && !Aborting()) SetGifLoopCount(file, 0, params_.GifScreenWidth, params_.GifScreenHeight);
  DoFinishWork();
  return count;
}

// ---- TGifAnimationWriter ----

bool TGifAnimationWriter::Begin(TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress) {
  if (started_ || finished_) return false;
  TIEMemoryStream first;
  if (image.HasPixels()) WriteGif(first, image, params, progress);
  const std::vector<uint8_t>& bytes = first.Bytes();
  headerPos_ = out_.Position();
  if (progress.Aborted() || !image.HasPixels()) {
    // The partial file a failed save leaves; nothing can be inserted into it.
    if (!bytes.empty() && out_.Write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
      writeFailed_ = true;
    finished_ = true;
    return false;
  }
  size_t headLen = kGifHeaderSize;
  if (bytes[10] & 0x80) headLen += size_t(3) << ((bytes[10] & 7) + 1);
  const size_t tailLen = GifCommentExtensionBytes(params.GifComments).size() + 1;
  head_.assign(bytes.begin(), bytes.begin() + ptrdiff_t(headLen));
  pending_.assign(bytes.begin() + ptrdiff_t(headLen), bytes.end() - ptrdiff_t(tailLen));
  tail_.assign(bytes.end() - ptrdiff_t(tailLen), bytes.end());
  screenWidth_ = GetU16LE(&head_[6]);
  screenHeight_ = GetU16LE(&head_[8]);
  frames_ = 1;
  started_ = true;
  return true;
}

void TGifAnimationWriter::FlushHead() {
  if (headWritten_) return;
  std::vector<uint8_t> bytes = head_;
  if (looped_) {
    std::memcpy(bytes.data() + 3, "89a", 3);
    AppendBytes(bytes, GifLoopExtensionBytes(0));
  }
  AppendBytes(bytes, pending_);
  if (out_.Write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) writeFailed_ = true;
  pending_.clear();
  headWritten_ = true;
}

int TGifAnimationWriter::Append(TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress) {
  if (!started_ || finished_) return 0;
  if (!image.HasPixels()) {
    broken_ = true;
    return 0;
  }
  GrowScreen(image, params);
  ReportPercent(progress, 0);
  if (progress.Aborted()) {
    broken_ = true;
    return 0;
  }
  TGifWorkingImage work;
  if (!Guarded([&] { return PrepareGifWorkingImage(image, params, true, work); })) {
    progress.Abort();
    broken_ = true;
    return 0;
  }
  ReportPercent(progress, 30);
  if (progress.Aborted()) {
    broken_ = true;
    return 0;
  }
  if (!broken_) {
    ReportPercent(progress, 70);
    std::vector<uint8_t> frame;
    if (progress.Aborted() || !Guarded([&] { return GifInsertedFrameBytes(work, image, params, frame); })) {
      progress.Abort();
      broken_ = true;
      return 0;
    }
    looped_ = true;  // the first insertion brings the looping extension
    FlushHead();
    if (out_.Write(frame.data(), int64_t(frame.size())) != int64_t(frame.size())) writeFailed_ = true;
    ++frames_;
  }
  // The loop pass: version 89a, the looping extension, and the screen grown to the record's.
  looped_ = true;
  screenWidth_ = ScreenValue(params.GifScreenWidth, screenWidth_);
  screenHeight_ = ScreenValue(params.GifScreenHeight, screenHeight_);
  ReportPercent(progress, 100);
  return frames_;
}

bool TGifAnimationWriter::Finish() {
  if (finished_) return started_ && !writeFailed_;
  finished_ = true;
  if (!started_) return false;
  FlushHead();
  if (out_.Write(tail_.data(), int64_t(tail_.size())) != int64_t(tail_.size())) writeFailed_ = true;
  if (looped_) {
    const int64_t end = out_.Position();
    uint8_t fix[7];
    std::memcpy(fix, "89a", 3);
    PutU16LE(fix + 3, uint16_t(screenWidth_));
    PutU16LE(fix + 5, uint16_t(screenHeight_));
    out_.SetPosition(headerPos_ + 3);
    if (out_.Write(fix, 7) != 7) writeFailed_ = true;
    out_.SetPosition(end);
  }
  return !writeFailed_;
}

bool GifInsertedFrameBytes(TGifWorkingImage& work, TIEBitmap& image, const TIOParamsVals& params,
                           std::vector<uint8_t>& out) {
  TGifFrameData data;
  if (!BuildGifFrameData(work, image, params, data)) return false;
  work.owned.reset();  // the indices hold the picture now
  return GifFrameDataBytes(data, params, out);
}

bool GifFrameDataBytes(const TGifFrameData& data, const TIOParamsVals& params, std::vector<uint8_t>& out) {
  TGifEncoderProc encode = params.GifEncoderProc ? params.GifEncoderProc : DefaultGifEncoder;
  if (!encode) return false;
  AppendBytes(out, GifControlExtensionBytes(params, data));
  uint8_t desc[10] = {kGifImage};
  PutU16LE(desc + 1, uint16_t(params.GifLeft & 0xFFFF));
  PutU16LE(desc + 3, uint16_t(params.GifTop & 0xFFFF));
  PutU16LE(desc + 5, uint16_t(data.width));
  PutU16LE(desc + 7, uint16_t(data.height));
  desc[9] = uint8_t(params.GifInterlaced ? 0x40 : 0);
  if (!data.globalTable) desc[9] |= uint8_t(0x80 | (data.bits - 1));
  out.insert(out.end(), desc, desc + sizeof desc);
  if (!data.globalTable) AppendBytes(out, data.table);
  TIEMemoryStream coded;
  encode(coded, data.height, data.width, params.GifInterlaced, data.indices.data(), data.bits);
  AppendBytes(out, coded.Bytes());
  return true;
}

}  // namespace vantrel
