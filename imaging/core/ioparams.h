// The per-file parameter record: what readers learn from a file and what writers take
// their options from. Each format's own fields live in params/<format>_params.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/lzw_hooks.h"
#include "imaging/core/params/bmp_params.h"
#include "imaging/core/params/dicom_params.h"
#include "imaging/core/params/ico_params.h"
#include "imaging/core/params/j2k_params.h"
#include "imaging/core/params/jpeg_params.h"
#include "imaging/core/params/palette_params.h"
#include "imaging/core/params/pcx_params.h"
#include "imaging/core/params/png_params.h"
#include "imaging/core/params/pnm_params.h"
#include "imaging/core/params/psd_params.h"
#include "imaging/core/params/raw_params.h"
#include "imaging/core/params/tga_params.h"
#include "imaging/core/params/tiff_params.h"
#include "imaging/core/params/wbmp_params.h"
#include "imaging/core/types.h"

namespace vantrel {

class TImageIO;

// Resolution a record with an owner gets by default, and that loads substitute for values below 2.
inline constexpr int kDefaultDpi = 300;

struct GifParamsFields {
  std::string GifVersion = "GIF89a";
  int GifLeft = 0;
  int GifTop = 0;
  int GifDelay = 0;  // hundredths of a second
  bool GifTransparent = false;
  TBGR GifTransparentColor{};
  bool GifInterlaced = false;
  int GifScreenWidth = 0;
  int GifScreenHeight = 0;
  TBGR GifBackgroundColor{};
  int GifAspect = 0;
  std::vector<std::string> GifComments;
  uint8_t GifDisposal = 2;
  TGifDecoderProc GifDecoderProc = nullptr;
  TGifEncoderProc GifEncoderProc = nullptr;
};

class TIOParamsVals : public GifParamsFields,
                      public BmpParamsFields,
                      public PcxParamsFields,
                      public TgaParamsFields,
                      public PnmParamsFields,
                      public WbmpParamsFields,
                      public IcoParamsFields,
                      public TiffParamsFields,
                      public PsdParamsFields,
                      public JpegParamsFields,
                      public PngParamsFields,
                      public J2kParamsFields,
                      public RawParamsFields,
                      public DicomParamsFields,
                      public PaletteParamsFields {
 public:
  explicit TIOParamsVals(TImageIO* owner = nullptr);

  TImageIO* OwnerIO = nullptr;
  int SampleBits = 8;
  int ChannelCount = 3;
  std::string LastFileName;  // UTF-8 path
  int FileFormat = fmtUnknown;
  int ImageWidth = 0;
  int ImageHeight = 0;
  int StoredWidth = 0;
  int StoredHeight = 0;
  int ResolutionX = 0;
  int ResolutionY = 0;
  double ResolutionXF = 0;
  double ResolutionYF = 0;
  int FrameIndex = 0;
  int FrameCount = 0;
  bool NativePixelFormat = false;
  std::vector<TBGR> Palette;  // PaletteSize = Palette.size()
  int PaletteSize() const { return int(Palette.size()); }
  int AviFrameDelay = 0;      // milliseconds
  std::string TagArtist;
  std::string TagXPTitle, TagXPComment, TagXPAuthor, TagXPKeywords, TagXPSubject;

  void ResetParams();
  void ClearInfo();
  void SetFrameIndex(int index) { FrameIndex = index; }
  void SetFrameCount(int count) { FrameCount = count; }
  void SetResolutionX(int dpi);
  void SetResolutionY(int dpi);
  // Copies every field of another record; the owner stays this record's own.
  void Assign(const TIOParamsVals& other);
};

}  // namespace vantrel
