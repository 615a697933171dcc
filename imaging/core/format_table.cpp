/*
 * Builds the process-wide list of image formats and answers lookups by code or extension. The
 * constructor registers the built-in entries, and FileFormatTable creates the one shared instance
 * that the free functions below go through. Searches run from the front of entries_, so an earlier
 * entry hides a later one with the same code or extension. Lookups take lock_ shared and changes
 * take it exclusively, but the lock is released before a found pointer is used, so that entry must
 * not be unregistered meanwhile.
 */
#include "imaging/core/format_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"

namespace vantrel {

namespace {

std::string ToLower(std::string_view s) {
  std::string out(s);
  // The cast matters because std::tolower is undefined for negative values other than EOF, which a
  // plain char above 0x7F can be.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The returned views point into list, so its text must outlive them. "TGA;;PIX" gives TGA and PIX,
// since an empty item is skipped, and an empty list gives no items.
std::vector<std::string_view> SplitExtensions(std::string_view list) {
  std::vector<std::string_view> items;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// TImageIO works on its own parameter set, so the options are copied in before saving and back
// afterwards, on failure as well. An aborted save counts as a failure even when SaveGifStream
// returned true.
bool WriteGifStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, ProgressRecord& progress) {
  TImageIO io(&bitmap);
  io.Params().Assign(params);
  bool ok = io.SaveGifStream(stream) && !io.Aborting();
  params.Assign(io.Params());
  if (!ok) progress.Fail(TLoadOutcome::Failed, "GIF: not written");
  return ok;
}

std::unique_ptr<TIEFileFormatInfo> Entry(int code, const char* name, const char* exts, uint16_t pages,
                                         TReadProc reader, TWriteProc writer = nullptr) {
  // Route and CountFrames keep their defaults here, Still and null, unless the entry is then
  // passed through Frames.
  auto e = std::make_unique<TIEFileFormatInfo>();
  e->FormatCode = code;
  e->DisplayName = name;
  e->Extensions = exts;
  e->BuiltIn = true;
  e->DialogPages = pages;
  e->ReadProc = reader;
  e->WriteProc = writer;
  return e;
}

// The entry with the way its files' frames are read and counted.
std::unique_ptr<TIEFileFormatInfo> Frames(std::unique_ptr<TIEFileFormatInfo> entry, TFrameRoute route,
                                          TFrameCounter counter = nullptr) {
  entry->Route = route;
  entry->CountFrames = counter;
  return entry;
}

}  // namespace

TIEFileFormatTable::TIEFileFormatTable() {
  // Registration order is part of the behaviour: extension lookups search in this order.
  // Formats this program reads but has no reader for (raw bitmap, vector and layer files)
  // are listed so that they are recognised, without a ReadProc.
  Register(Frames(Entry(fmtTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", 8, ReadTiffStream), TFrameRoute::Pages,
                  TiffPageCount));
  // The reader and writer are chosen as the table is built. With a null reader the entry is still
  // found by code and extension, but RouteOf passes over it.
  Register(Frames(Entry(fmtGIF, "CompuServe Bitmap", "GIF", 16, DefaultGifDecoder ? ReadGifStream : nullptr,
                        DefaultGifEncoder ? WriteGifStream : nullptr),
                  TFrameRoute::Gif, GifFrameCountOfStream));
  Register(Entry(fmtJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", 4, ReadJpegStream));
  Register(Entry(fmtPCX, "PaintBrush", "PCX", 64, ReadPcxStream));
  Register(Entry(fmtBMP, "Windows Bitmap", "BMP;DIB;RLE", 32, ReadBmpStream));
  // With no extensions listed, this entry can be found by its code alone.
  Register(Entry(fmtRawBitmap, "Raw Bitmap", "", 0, nullptr));
  Register(Frames(Entry(fmtICO, "Windows Icon", "ICO", 0, ReadIcoStream), TFrameRoute::Pages, IcoImageCount));
  Register(Entry(fmtCUR, "Windows Cursor", "CUR", 0, ReadCurStream));
  Register(Entry(fmtPNG, "Portable Network Graphics", "PNG", 128, ReadPngStream));
  Register(Frames(Entry(fmtDICOM, "DICOM Bitmap", "DCM;DIC;DICOM;V2", 0, ReadDicomStream), TFrameRoute::Pages,
                  DicomImageCount));
  // Metafiles get a route but no counter, so CountFramesOf gives 1 for them.
  Register(Frames(Entry(fmtWMF, "Windows Metafile", "WMF", 0, ReadMetafileStream), TFrameRoute::Metafile));
  Register(Frames(Entry(fmtEMF, "Enhanced Windows Metafile", "EMF", 0, ReadMetafileStream), TFrameRoute::Metafile));
  Register(Entry(fmtTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", 256, ReadTgaStream));
  Register(Entry(fmtPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM;PAM", 0, ReadPnmStream));
  Register(Entry(fmtWBMP, "Wireless Bitmap", "WBMP", 0, ReadWbmpStream));
  Register(Entry(fmtJP2, "JPEG2000", "JP2;JPH;JPF;JPX", 512, ReadJ2kStream));
  Register(Entry(fmtJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C;JHC", 512, ReadJ2kStream));
  Register(Entry(fmtPS, "PostScript Level 2", "PS;EPS", 0, nullptr));
  Register(Entry(fmtPDF, "Adobe PDF", "PDF", 0, nullptr));
  Register(Frames(Entry(fmtDCX, "Multipage PCX", "DCX", 0, ReadDcxStream), TFrameRoute::Pages, DcxPageCount));
  Register(Entry(fmtRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", 0, ReadRawStream));
  Register(Entry(fmtPSD, "Photoshop PSD", "PSD;PSB", 0, ReadPsdStream));
  Register(Entry(fmtIEV, "Vectorial objects", "IEV", 0, nullptr));
  Register(Entry(fmtLYR, "Layers", "LYR", 0, nullptr));
  Register(Entry(fmtALL, "Layers and objects", "ALL", 0, nullptr));
#ifdef VANTREL_HAVE_HDP
  Register(Frames(Entry(fmtHDP, "Microsoft HD Photo", "WDP;HDP", 0, ReadHdpStream), TFrameRoute::Still, HdpFrameCount));
#endif
}

std::vector<const TIEFileFormatInfo*> TIEFileFormatTable::Entries() const {
  // The lock covers the copying alone. The result is a snapshot: entries registered later are
  // missing from it, and the pointer of one unregistered later dangles.
  std::shared_lock guard(lock_);
  std::vector<const TIEFileFormatInfo*> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.get());
  return out;
}

const TIEFileFormatInfo* TIEFileFormatTable::ByCode(int code) const {
  std::shared_lock guard(lock_);
  for (const auto& e : entries_)
    if (e->FormatCode == code) return e.get();
  return nullptr;
}

const TIEFileFormatInfo* TIEFileFormatTable::ByExtension(std::string_view extension) const {
  std::string wanted = ToLower(extension);
  // One dot is dropped, so ".JPG" becomes "jpg" and matches the JPEG entry, while "..jpg" keeps a
  // dot and matches nothing in the built-in lists.
  if (!wanted.empty() && wanted.front() == '.') wanted.erase(0, 1);
  if (wanted.empty()) return nullptr;
  std::shared_lock guard(lock_);
  for (const auto& e : entries_)
    for (std::string_view item : SplitExtensions(e->Extensions))
      if (ToLower(item) == wanted) return e.get();
  return nullptr;
}

void TIEFileFormatTable::Register(std::unique_ptr<TIEFileFormatInfo> entry) {
  if (!entry) return;
  std::unique_lock guard(lock_);
  // Entries are held by pointer, so growth of the vector leaves their addresses, and the pointers
  // already given out, unchanged. A code already present is not refused; the new entry stays
  // behind the old one until that is unregistered.
  entries_.push_back(std::move(entry));
}

void TIEFileFormatTable::Unregister(int code) {
  std::unique_lock guard(lock_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [code](const auto& e) { return e->FormatCode == code; });
  // Erasing frees the entry. If another one has the same code, ByCode finds that one from now on;
  // an unknown code changes nothing.
  if (it != entries_.end()) entries_.erase(it);
}

TIEFileFormatTable& FileFormatTable() {
  // Initialisation of a local static is thread-safe, so concurrent first calls still build one
  // table.
  static TIEFileFormatTable table;
  return table;
}

const TIEFileFormatInfo* FormatByExtension(std::string_view extension) {
  return FileFormatTable().ByExtension(extension);
}

const TIEFileFormatInfo* FormatByCode(int code) { return FileFormatTable().ByCode(code); }

int FormatExtensionCount(int code) {
  const TIEFileFormatInfo* e = FormatByCode(code);
  return e ? int(SplitExtensions(e->Extensions).size()) : 0;
}

std::string FormatExtension(int code, int index) {
  const TIEFileFormatInfo* e = FormatByCode(code);
  if (!e || index < 0) return {};
  auto items = SplitExtensions(e->Extensions);
  // The item is copied into a string as stored, in upper case without a dot: index 1 of fmtJPEG
  // gives "JPEG", and index 4, past its four items, gives the empty string.
  return size_t(index) < items.size() ? std::string(items[size_t(index)]) : std::string();
}

bool HasReaderForExtension(const std::filesystem::path& fileName) {
  const TIEFileFormatInfo* e = FormatByExtension(LowerExtension(fileName));
  // Being listed is not enough: "a.pdf" finds the PDF entry, but that one has no ReadProc, so the
  // answer is false.
  return e && e->ReadProc;
}

void RegisterFileFormat(std::unique_ptr<TIEFileFormatInfo> entry) { FileFormatTable().Register(std::move(entry)); }

void UnregisterFileFormat(int code) { FileFormatTable().Unregister(code); }

std::string LowerExtension(const std::filesystem::path& fileName) {
  // The path class takes the part from the last dot, so "a.tar.GZ" gives ".gz", and a name such as
  // ".bmp", whose only dot leads, has no extension.
  return ToLower(fileName.extension().string());
}

}  // namespace vantrel
