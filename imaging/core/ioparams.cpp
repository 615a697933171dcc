/*
 * Keeps the parameter record in a known state. ResetParams restores the full defaults and finishes
 * with ClearInfo, while loads call ClearInfo alone, so options such as FrameIndex survive from one
 * load to the next.
 */
#include "imaging/core/ioparams.h"

#include "imaging/core/imageio.h"

namespace vantrel {

TIOParamsVals::TIOParamsVals(TImageIO* owner) : OwnerIO(owner) { ResetParams(); }

void TIOParamsVals::ResetParams() {
  Palette.clear();
  LastFileName.clear();
  FileFormat = fmtUnknown;
  SampleBits = 8;
  ChannelCount = 3;
  NativePixelFormat = false;
  if (OwnerIO) {
    // Without a raster that holds pixels, ImageWidth and ImageHeight keep their earlier values.
    if (TIEBitmap* bmp = OwnerIO->Bitmap(); bmp && bmp->HasPixels()) {
      ImageWidth = bmp->Width();
      ImageHeight = bmp->Height();
    }
    SetResolutionX(kDefaultDpi);
    SetResolutionY(kDefaultDpi);
  }
  // The cast limits the assignment to one base, so each group returns to its own member defaults
  // without touching the rest.
  static_cast<GifParamsFields&>(*this) = GifParamsFields{};
  // The reset above set both hooks to null, so the defaults must be installed after it.
  GifDecoderProc = DefaultGifDecoder;
  GifEncoderProc = DefaultGifEncoder;
  static_cast<BmpParamsFields&>(*this) = BmpParamsFields{};
  static_cast<PcxParamsFields&>(*this) = PcxParamsFields{};
  static_cast<TgaParamsFields&>(*this) = TgaParamsFields{};
  static_cast<PnmParamsFields&>(*this) = PnmParamsFields{};
  static_cast<WbmpParamsFields&>(*this) = WbmpParamsFields{};
  static_cast<IcoParamsFields&>(*this) = IcoParamsFields{};
  static_cast<TiffParamsFields&>(*this) = TiffParamsFields{};
  static_cast<PsdParamsFields&>(*this) = PsdParamsFields{};
  static_cast<JpegParamsFields&>(*this) = JpegParamsFields{};
  static_cast<PngParamsFields&>(*this) = PngParamsFields{};
  static_cast<J2kParamsFields&>(*this) = J2kParamsFields{};
  static_cast<RawParamsFields&>(*this) = RawParamsFields{};
  static_cast<DicomParamsFields&>(*this) = DicomParamsFields{};
  static_cast<PaletteParamsFields&>(*this) = PaletteParamsFields{};
  AviFrameDelay = 0;
  SetFrameIndex(0);
  FrameCount = 0;
  ClearInfo();
}

void TIOParamsVals::ClearInfo() {
  TagArtist.clear();
  TagXPTitle.clear();
  TagXPComment.clear();
  TagXPAuthor.clear();
  TagXPKeywords.clear();
  TagXPSubject.clear();
  GifComments.clear();
  // The qualified names are required: a plain ClearInfo() would call this method again without
  // end.
  BmpParamsFields::ClearInfo();
  PcxParamsFields::ClearInfo();
  TgaParamsFields::ClearInfo();
  PnmParamsFields::ClearInfo();
  WbmpParamsFields::ClearInfo();
  IcoParamsFields::ClearInfo();
  TiffParamsFields::ClearInfo();
  PsdParamsFields::ClearInfo();
  JpegParamsFields::ClearInfo();
  PngParamsFields::ClearInfo();
  J2kParamsFields::ClearInfo();
  RawParamsFields::ClearInfo();
  DicomParamsFields::ClearInfo();
}

// Keeps the integer and floating-point values in step; a fractional resolution must be stored
// after this call or it is overwritten.
void TIOParamsVals::SetResolutionX(int dpi) {
  ResolutionX = dpi;
  ResolutionXF = dpi;
}

void TIOParamsVals::SetResolutionY(int dpi) {
  ResolutionY = dpi;
  ResolutionYF = dpi;
}

void TIOParamsVals::Assign(const TIOParamsVals& other) {
  if (this == &other) return;
  // The copy below overwrites OwnerIO too. Without restoring it, a later ResetParams would take
  // its size from the other record's owner.
  TImageIO* owner = OwnerIO;
  *this = other;
  OwnerIO = owner;
}

}  // namespace vantrel
