// Fields of the parameter record that the tiff reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

// LZW row decoder used for TIFF compression 5 (see formats/tiflzw.h). The first call of a
// strip (state empty) creates the state; later calls return the following rows; a call with
// no data frees the state. Returns the row (rowBytes bytes, valid until the next call) or
// nullptr when the strip cannot be decoded further.
struct TTiffLzwState;
using TTiffLzwDecoderProc = const uint8_t* (*)(const uint8_t* data, int64_t dataBytes, int rowBytes,
                                               TTiffLzwState*& state, int fillOrder);
// Module variable, constant-initialised to TiffLzwDecodeRow; copied into every record on reset.
extern TTiffLzwDecoderProc DefaultTiffLzwDecoder;

// Record codes of the compression (TiffCompression).
enum TTiffCompression : int32_t {
  ioTIFF_UNCOMPRESSED = 0,
  ioTIFF_CCITT1D = 1,   // Modified Huffman (compression 2)
  ioTIFF_G3FAX1D = 2,
  ioTIFF_G3FAX2D = 3,
  ioTIFF_G4FAX = 4,
  ioTIFF_LZW = 5,
  ioTIFF_OLDJPEG = 6,
  ioTIFF_JPEG = 7,
  ioTIFF_PACKBITS = 8,
  ioTIFF_ZIP = 9,       // compression 32946
  ioTIFF_DEFLATE = 10,  // compression 8
  ioTIFF_UNKNOWN = 11,
};

// Record codes of the photometric interpretation (TiffPhotometric).
enum TTiffPhotometric : int32_t {
  ioTIFF_WHITEISZERO = 0,
  ioTIFF_BLACKISZERO = 1,
  ioTIFF_RGB = 2,
  ioTIFF_RGBPALETTE = 3,
  ioTIFF_TRANSPMASK = 4,
  ioTIFF_CMYK = 5,
  ioTIFF_YCBCR = 6,
  ioTIFF_CIELAB = 7,
};

// Why the last TIFF read failed (None after a read that succeeded or was not attempted).
enum class TTiffFailure : uint8_t {
  None,
  NotTiff,                 // no "II"/"MM" byte-order mark, or a BigTIFF header that is not one
  NoSuchPage,              // the chain has no directory with the wanted index
  MixedBitsPerSample,      // samples of different depths
  NoPixels,                // width or height 0
  NoLzwDecoder,
  UnsupportedCompression,
  UnsupportedLayout,       // a photometric, depth, sample format or subsampling we cannot convert
  TooManySamples,          // more samples per pixel than colours, alpha and spot channels account for
  UnsupportedOldJpeg,      // old-style JPEG without a whole JPEG stream in the file
  TooLarge,                // the picture would take more memory than the file can justify
  NoStripOffsets,
  BadTileGrid,             // a tile size of 0, or tiles into a raster format they cannot fill
  DecodeFailed,            // a strip or tile that the decoder cannot go through
  OutOfMemory,
};

// One tag of an EXIF or GPS directory: its value bytes as stored (TiffLittleEndian gives the
// byte order of the numbers in them).
struct TTiffMetaTag {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  std::vector<uint8_t> Data;
};

struct TiffParamsFields {
  int TiffCompression = ioTIFF_UNCOMPRESSED;
  int TiffPhotometric = ioTIFF_RGB;
  int TiffPlanarConfig = 1;
  int TiffXPos = 0;
  int TiffYPos = 0;
  std::string TiffDocumentName;
  std::string TiffImageDescription;
  std::string TiffPageName;
  int TiffPageNumber = -1;
  int TiffPageTotal = -1;
  int TiffFillOrder = 1;
  bool TiffLittleEndian = true;
  int TiffOrientation = 1;
  TTiffLzwDecoderProc TiffLzwDecoderProc = DefaultTiffLzwDecoder;
  bool TiffAutoOrient = false;  // rotate/mirror the picture by its orientation tag
  TTiffFailure TiffFailure = TTiffFailure::None;

  // Descriptive tags of the page read.
  std::string TiffMake;
  std::string TiffModel;
  std::string TiffDateTime;
  std::string TiffSoftware;
  std::string TiffCopyright;
  int TiffRating = -1;
  double TiffPrimaryChromaticities[6] = {-1, -1, -1, -1, -1, -1};
  double TiffYCbCrCoefficients[3] = {-1, -1, -1};
  double TiffReferenceBlackWhite[6] = {-1, -1, -1, -1, -1, -1};
  int TiffYCbCrPositioning = -1;

  // Metadata blocks of the page read (stored only; the program never interprets them).
  std::vector<uint8_t> TiffIPTC;
  std::string TiffXMP;
  std::vector<uint8_t> TiffICCProfile;
  std::vector<uint8_t> TiffAnnotation;
  bool TiffExifPresent = false;
  std::vector<TTiffMetaTag> TiffExifTags;
  std::vector<TTiffMetaTag> TiffGpsTags;
  std::string TiffExifUserCommentCode;  // "UNICODE", "ASCII", ...
  std::string TiffExifUserComment;      // UTF-8

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {
    TiffDocumentName.clear();
    TiffImageDescription.clear();
    TiffPageName.clear();
    TiffMake.clear();
    TiffModel.clear();
    TiffDateTime.clear();
    TiffSoftware.clear();
    TiffCopyright.clear();
    TiffIPTC.clear();
    TiffXMP.clear();
    TiffICCProfile.clear();
    TiffAnnotation.clear();
    TiffExifPresent = false;
    TiffExifTags.clear();
    TiffGpsTags.clear();
    TiffExifUserCommentCode.clear();
    TiffExifUserComment.clear();
  }
};

}  // namespace vantrel
