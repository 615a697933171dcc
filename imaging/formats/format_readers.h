// imaging/formats: the readers that are ours from the first byte (BMP, PCX/DCX, TGA, PNM,
// WBMP, ICO/CUR, TIFF, PSD) and the WMF/EMF record players. Each reader parses its header,
// checks it against the decode limits, then decodes rows; failures name their reason.
#pragma once

#include "imaging/core/reader.h"

namespace vantrel {

// The entry points, registered in the format table (imaging/core/format_table.cpp).
TReadFunction ReadBmpStream;   // bmp_reader.cpp
TReadFunction ReadPcxStream;   // pcx_reader.cpp
TReadFunction ReadDcxStream;   // pcx_reader.cpp
TReadFunction ReadTgaStream;   // tga_reader.cpp
TReadFunction ReadPnmStream;   // pnm_reader.cpp
TReadFunction ReadWbmpStream;  // wbmp_reader.cpp
TReadFunction ReadIcoStream;   // ico_reader.cpp
TReadFunction ReadCurStream;   // ico_reader.cpp
TReadFunction ReadTiffStream;  // tiff_reader.cpp
TReadFunction ReadPsdStream;   // psd_reader.cpp

// Page and image counts of multi-page files (0 when the stream is not of that format).
int TiffPageCount(TIEStream& stream);  // tiff_reader.cpp
int DcxPageCount(TIEStream& stream);   // pcx_reader.cpp
int IcoImageCount(TIEStream& stream);  // ico_reader.cpp

}  // namespace vantrel
