// imaging/core: what every other part of the imaging library stands on: the raster, the
// parameter record, streams, format detection and routes, the load protocol, library glue.
//
// The single-image I/O object: a target raster, its parameter record, the Aborting flag,
// progress and finish notifications, and the loaders of every readable format.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"
#include "imaging/core/reader.h"
#include "imaging/core/stream.h"

namespace vantrel {

struct TVideoState;  // open AVI / media handles (video subsystem)

class TImageIO {
 public:
  explicit TImageIO(TIEBitmap* bitmap = nullptr);
  ~TImageIO();
  TImageIO(const TImageIO&) = delete;
  TImageIO& operator=(const TImageIO&) = delete;

  TIEBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TIEBitmap* bitmap) { bitmap_ = bitmap; }
  TIOParamsVals& Params() { return params_; }
  const TIOParamsVals& Params() const { return params_; }

  bool Aborting() const { return aborting_.load(); }
  void SetAborting(bool v) { aborting_.store(v); }
  std::atomic<bool>* AbortingFlag() { return &aborting_; }
  // How the last load ended, and the reader's detail for a failure ("TIFF compression 34712").
  // Aborting with no recorded reason is a failure nobody named.
  TLoadOutcome LoadOutcome() const {
    return outcome_ == TLoadOutcome::Done && Aborting() ? TLoadOutcome::Failed : outcome_;
  }
  const std::string& LoadDetail() const { return outcomeDetail_; }
  // Records how a load ended; a failure also sets Aborting. Loads through the readers set it
  // themselves; the video and sequence paths call it for their own failures.
  void SetLoadOutcome(TLoadOutcome outcome, std::string detail = {});

  bool NativePixelFormat() const { return params_.NativePixelFormat; }
  void SetNativePixelFormat(bool v) { params_.NativePixelFormat = v; }

  ProgressHandler OnProgress;              // (sender, percent)
  std::function<void(void* sender)> OnFinishWork;
  bool StreamHeaders = false;
  bool AutoAdjustDPI = false;
  TBGR Background{255, 255, 255};          // metafile background
  int RequestedWidth = -1;                 // metafile rasterisation size, -1 = not given
  int RequestedHeight = -1;
  bool MetafileTransparency = false;       // metafile loads: alpha 0 where the metafile draws nothing

  // ---- the shared load protocol ----
  // Runs `reader` on `stream` following the load protocol (ClearInfo, progress, Aborting,
  // DPI defaulting, alpha mask, FileFormat, finish). `carriesAlpha` hands the reader a mask.
  void LoadWithReader(TReadProc reader, int formatCode, TIEStream& stream, bool carriesAlpha);
  // Opens the file read-only, runs LoadWithReader on it, then sets LastFileName.
  // A file that cannot be opened sets Aborting.
  void LoadFileWithReader(TReadProc reader, int formatCode, const std::filesystem::path& file,
                          bool carriesAlpha);
  void DoFinishWork();

  // ---- load dispatch (format detection) ----
  void LoadFromFile(const std::filesystem::path& file);
  void LoadFromFileFormat(const std::filesystem::path& file, int formatCode);
  void LoadFromFileByExtension(const std::filesystem::path& file);
  void LoadFromStreamFormat(TIEStream& stream, int formatCode);
  void ParamsFromFile(const std::filesystem::path& file);
  void ParamsFromStreamFormat(TIEStream& stream, int formatCode);

  // ---- per-format loaders ----
  void LoadGifFile(const std::filesystem::path& file);
  void LoadGifStream(TIEStream& stream);
  void LoadTIFFFile(const std::filesystem::path& file);
  void LoadTIFFStream(TIEStream& stream);
  void LoadJpegFile(const std::filesystem::path& file);
  void LoadJpegStream(TIEStream& stream);
  void LoadPCXFile(const std::filesystem::path& file);
  void LoadPCXStream(TIEStream& stream);
  void LoadBMPFile(const std::filesystem::path& file);
  void LoadBMPStream(TIEStream& stream);
  void LoadICOFile(const std::filesystem::path& file);
  void LoadICOStream(TIEStream& stream);
  void LoadCURFile(const std::filesystem::path& file);
  void LoadCURStream(TIEStream& stream);
  void LoadPNGFile(const std::filesystem::path& file);
  void LoadPNGStream(TIEStream& stream);
  void LoadMetaFile(const std::filesystem::path& file);
  void LoadTGAFile(const std::filesystem::path& file);
  void LoadTGAStream(TIEStream& stream);
  void LoadPXMFile(const std::filesystem::path& file);
  void LoadPXMStream(TIEStream& stream);
  void LoadJ2KFile(const std::filesystem::path& file);  // JP2 box or raw code stream
  void LoadJ2KStream(TIEStream& stream);
  void LoadWBMPFile(const std::filesystem::path& file);
  void LoadWBMPStream(TIEStream& stream);
  void LoadDCXFile(const std::filesystem::path& file);
  void LoadDCXStream(TIEStream& stream);
  void LoadRAWFile(const std::filesystem::path& file);
  void LoadRAWStream(TIEStream& stream);
  void LoadPSDFile(const std::filesystem::path& file);
  void LoadPSDStream(TIEStream& stream);
  void LoadDICOMFile(const std::filesystem::path& file);
  void LoadDICOMStream(TIEStream& stream);
  void LoadHDPFile(const std::filesystem::path& file);  // only when built with jxrlib
  void LoadHDPStream(TIEStream& stream);

  // ---- GIF writing (GIF codec) ----
  bool SaveGifFile(const std::filesystem::path& file);
  bool SaveGifStream(TIEStream& stream);
  // Inserts the raster as frame Params().FrameIndex of an existing GIF; returns the frame count.
  int InsertGifFrame(const std::filesystem::path& file);

  // ---- video frames (video subsystem) ----
  int OpenAVIFile(const std::filesystem::path& file);      // frame count, 0 on failure
  void LoadFromAVI(int frame);
  void CloseAVIFile();
  int OpenMediaFile(const std::filesystem::path& file);    // frame count, 0 on failure
  void LoadFromMediaFile(int frame);
  void CloseMediaFile();
  TVideoState* VideoState() { return video_.get(); }

 private:
  TIEBitmap* bitmap_ = nullptr;
  TIOParamsVals params_;
  std::atomic<bool> aborting_{false};
  TLoadOutcome outcome_ = TLoadOutcome::Done;
  std::string outcomeDetail_;
  std::unique_ptr<TVideoState> video_;
};

}  // namespace vantrel
