// Entry points of every reader, all of the TReadProc signature (see reader.h).
#pragma once

#include <filesystem>

#include "imaging/core/reader.h"

namespace vantrel {

#define VANTREL_DECLARE_READER(name)                                                              \
  void name(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly, \
            ProgressRecord& progress, std::unique_ptr<TIEMask>* mask)

VANTREL_DECLARE_READER(ReadGifStream);    // gif/gif_reader.cpp
VANTREL_DECLARE_READER(ReadBmpStream);    // formats/bmp_reader.cpp
VANTREL_DECLARE_READER(ReadPcxStream);    // formats/pcx_reader.cpp
VANTREL_DECLARE_READER(ReadDcxStream);    // formats/pcx_reader.cpp
VANTREL_DECLARE_READER(ReadTgaStream);    // formats/tga_reader.cpp
VANTREL_DECLARE_READER(ReadPnmStream);    // formats/pnm_reader.cpp
VANTREL_DECLARE_READER(ReadWbmpStream);   // formats/wbmp_reader.cpp
VANTREL_DECLARE_READER(ReadIcoStream);    // formats/ico_reader.cpp
VANTREL_DECLARE_READER(ReadCurStream);    // formats/ico_reader.cpp
VANTREL_DECLARE_READER(ReadTiffStream);   // formats/tiff_reader.cpp
VANTREL_DECLARE_READER(ReadPsdStream);    // formats/psd_reader.cpp
VANTREL_DECLARE_READER(ReadJpegStream);   // core/jpeg_glue.cpp
VANTREL_DECLARE_READER(ReadPngStream);    // core/png_glue.cpp
VANTREL_DECLARE_READER(ReadJ2kStream);    // core/j2k_glue.cpp (JP2 box and raw code stream)
VANTREL_DECLARE_READER(ReadRawStream);    // core/raw_glue.cpp (camera RAW)
VANTREL_DECLARE_READER(ReadDicomStream);  // core/dicom_glue.cpp
VANTREL_DECLARE_READER(ReadMetafileStream);  // core/metafile.cpp (WMF and EMF)
VANTREL_DECLARE_READER(ReadHdpStream);    // core/hdp_glue.cpp (only when built with jxrlib)

#undef VANTREL_DECLARE_READER

// Frame and page counts of multi-frame files (0 when the stream is not of that format).
int GifFrameCountOfStream(TIEStream& stream);  // gif/gif_reader.cpp
int TiffPageCount(TIEStream& stream);          // formats/tiff_reader.cpp
int DcxPageCount(TIEStream& stream);           // formats/pcx_reader.cpp
int IcoImageCount(TIEStream& stream);          // formats/ico_reader.cpp
int DicomImageCount(TIEStream& stream);        // core/dicom_glue.cpp
int HdpFrameCount(TIEStream& stream);          // core/hdp_glue.cpp (only when built with jxrlib)

// True when the camera RAW decoder identifies the stream as a supported camera file.
bool RawIdentifyStream(TIEStream& stream);     // core/raw_glue.cpp

}  // namespace vantrel
