// Entry points of every reader, all of the TReadFunction signature (see reader.h): the library
// glue here in core, the GIF reader, and our own readers in imaging/formats.
#pragma once

#include <filesystem>

#include "imaging/core/reader.h"
#include "imaging/formats/format_readers.h"

namespace vantrel {

TReadFunction ReadGifStream;       // gif/gif_reader.cpp
TReadFunction ReadJpegStream;      // core/jpeg_glue.cpp
TReadFunction ReadPngStream;       // core/png_glue.cpp
TReadFunction ReadJ2kStream;       // core/j2k_glue.cpp (JP2 box and raw code stream)
TReadFunction ReadRawStream;       // core/raw_glue.cpp (camera RAW)
TReadFunction ReadDicomStream;     // core/dicom_glue.cpp
TReadFunction ReadMetafileStream;  // core/metafile.cpp (WMF and EMF)
TReadFunction ReadHdpStream;       // core/hdp_glue.cpp (only when built with jxrlib)

// Frame and page counts of multi-frame files (0 when the stream is not of that format).
int GifFrameCountOfStream(TIEStream& stream);  // gif/gif_reader.cpp
int DicomImageCount(TIEStream& stream);        // core/dicom_glue.cpp
int HdpFrameCount(TIEStream& stream);          // core/hdp_glue.cpp (only when built with jxrlib)

// True when the camera RAW decoder identifies the stream as a supported camera file.
bool RawIdentifyStream(TIEStream& stream);     // core/raw_glue.cpp

}  // namespace vantrel
