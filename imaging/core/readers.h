// Entry points of every reader, all of the TReadProc signature (see reader.h).
#pragma once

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

#undef VANTREL_DECLARE_READER

}  // namespace vantrel
