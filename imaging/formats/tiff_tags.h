// Numbers the TIFF reader meets in directories: tag numbers, compression schemes and
// photometric interpretations.
#pragma once

#include <cstdint>

namespace vantrel::tiff {

// ---- tags ----
constexpr uint16_t kTagImageWidth = 256;
constexpr uint16_t kTagImageLength = 257;
constexpr uint16_t kTagBitsPerSample = 258;
constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagPhotometric = 262;
// With the value 2 the bits of each data byte run from the low end; the row source reverses them
// itself or passes the order on to the fax and LZW decoders.
constexpr uint16_t kTagFillOrder = 266;
constexpr uint16_t kTagDocumentName = 269;
constexpr uint16_t kTagImageDescription = 270;
constexpr uint16_t kTagMake = 271;
constexpr uint16_t kTagModel = 272;
constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagSamplesPerPixel = 277;
constexpr uint16_t kTagRowsPerStrip = 278;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
// When the planes are stored separately, a row holds one sample per pixel, so the row layouts use
// 1 for spp and stride.
constexpr uint16_t kTagPlanarConfig = 284;
constexpr uint16_t kTagPageName = 285;
constexpr uint16_t kTagXPosition = 286;
constexpr uint16_t kTagYPosition = 287;
// TTiffRowSource tests bit 0 of its t4Options for Fax3 rows and the bit of value 4 for Fax4 rows.
constexpr uint16_t kTagT4Options = 292;
constexpr uint16_t kTagT6Options = 293;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint16_t kTagPageNumber = 297;
constexpr uint16_t kTagSoftware = 305;
constexpr uint16_t kTagDateTime = 306;
constexpr uint16_t kTagArtist = 315;
// The value 2 is horizontal differencing and 3 the floating-point form; RestoreRow handles both,
// UndoPredictor only the first.
constexpr uint16_t kTagPredictor = 317;
constexpr uint16_t kTagPrimaryChromaticities = 319;
constexpr uint16_t kTagColorMap = 320;
constexpr uint16_t kTagTileWidth = 322;
constexpr uint16_t kTagTileLength = 323;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagInkSet = 332;
constexpr uint16_t kTagNumberOfInks = 334;
constexpr uint16_t kTagExtraSamples = 338;
// The values 1 to 3 match the enumerators of TSampleFormat.
constexpr uint16_t kTagSampleFormat = 339;
constexpr uint16_t kTagJpegTables = 347;
// This tag and the other JPEG ones up to 521 belong to the old JPEG scheme, compression 6;
// compression 7 uses the tables tag 347 instead.
constexpr uint16_t kTagJpegProc = 512;
constexpr uint16_t kTagJpegInterchangeFormat = 513;
constexpr uint16_t kTagJpegInterchangeFormatLength = 514;
constexpr uint16_t kTagJpegRestartInterval = 515;
constexpr uint16_t kTagJpegQTables = 519;
constexpr uint16_t kTagJpegDCTables = 520;
constexpr uint16_t kTagJpegACTables = 521;
constexpr uint16_t kTagYCbCrCoefficients = 529;
constexpr uint16_t kTagYCbCrSubSampling = 530;
constexpr uint16_t kTagYCbCrPositioning = 531;
constexpr uint16_t kTagReferenceBlackWhite = 532;
constexpr uint16_t kTagXmp = 700;
constexpr uint16_t kTagRating = 18246;
constexpr uint16_t kTagImagingAnnotation = 32932;
constexpr uint16_t kTagCopyright = 33432;
constexpr uint16_t kTagIptc = 33723;
// The value is the offset of another directory, not the data itself; the GPS tag works the same
// way.
constexpr uint16_t kTagExifIfd = 34665;
constexpr uint16_t kTagIccProfile = 34675;
constexpr uint16_t kTagGpsIfd = 34853;
// Normally found in the Exif directory, not in the page's own.
constexpr uint16_t kTagExifUserComment = 37510;
// The five XP tags hold UTF-16 little-endian text stored as bytes, whatever the byte order of the
// file.
constexpr uint16_t kTagXPTitle = 40091;
constexpr uint16_t kTagXPComment = 40092;
constexpr uint16_t kTagXPAuthor = 40093;
constexpr uint16_t kTagXPKeywords = 40094;
constexpr uint16_t kTagXPSubject = 40095;

// ---- values of the Compression tag ----
constexpr int kCompressionNone = 1;
// Next and FinishRow test for the fax schemes as the range 2 to 4, so these three values are
// handled as a group.
constexpr int kCompressionCcittRle = 2;  // modified Huffman rows
constexpr int kCompressionFax3 = 3;      // T.4
constexpr int kCompressionFax4 = 4;      // T.6
constexpr int kCompressionLzw = 5;
// TTiffRowSource has no decoder for either JPEG scheme and would return zero rows for them.
constexpr int kCompressionOldJpeg = 6;
constexpr int kCompressionJpeg = 7;
constexpr int kCompressionAdobeDeflate = 8;
constexpr int kCompressionPackBits = 32773;
// An older number for the same zlib data as 8; the row source treats the two alike.
constexpr int kCompressionDeflate = 32946;

// ---- values of the Photometric tag ----
constexpr int kPhotometricMinIsWhite = 0;
// FinishRow compares with the plain numbers 0 and 1 and scales sub-byte samples to full grey only
// for these two.
constexpr int kPhotometricMinIsBlack = 1;
constexpr int kPhotometricRgb = 2;
// Samples are indices into the colour map, so they must not be scaled; UnpackSamples has its raw
// mode for them.
constexpr int kPhotometricPalette = 3;
constexpr int kPhotometricSeparated = 5;  // CMYK
constexpr int kPhotometricYCbCr = 6;
constexpr int kPhotometricCieLab = 8;
constexpr int kPhotometricIccLab = 9;

}  // namespace vantrel::tiff
