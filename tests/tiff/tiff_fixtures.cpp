/*
 * Builds TIFF files in memory, runs the reader on them and prepares the compressed or packed data
 * that goes inside. Pages only collect tags and data blobs; offsets exist once Build walks the
 * pages in order, writing each page's blobs, then its long values, then its directory, and linking
 * that directory from the field before it. The recorded offsets describe the last Build, so they
 * must be queried after it and before the pages change. The LZW encoder emits its codes through
 * the bit writer, while the other encoders work on whole buffers.
 */
#include "tiff/tiff_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <map>

#include "imaging/core/stream.h"
#include "imaging/formats/tiff_reader.h"

namespace vantrel::test {

// Removing the tag first keeps one entry per tag, so a later call replaces an earlier one,
// including the defaults set by Page. A RATIONAL (type 5) takes two numbers per value, so {300, 1}
// has a count of 1.
TiffPage& TiffPage::Add(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
  Remove(tag);
  Tag t;
  t.tag = tag;
  t.type = type;
  t.count = uint32_t(type == 5 ? values.size() / 2 : values.size());
  t.values = std::move(values);
  tags_.push_back(std::move(t));
  return *this;
}

TiffPage& TiffPage::Ascii(uint16_t tag, const std::string& text) {
  std::vector<uint8_t> b(text.begin(), text.end());
  b.push_back(0);
  return Raw(tag, 2, std::move(b));
}

// The bytes go into the file unswapped, so multi-byte values must already be in the file's byte
// order. The count is in units of the type: 12 bytes of type 3 give 6, and of type 5 give 1; types
// without a listed size count single bytes.
TiffPage& TiffPage::Raw(uint16_t tag, uint16_t type, std::vector<uint8_t> bytes) {
  Remove(tag);
  Tag t;
  t.tag = tag;
  t.type = type;
  int size = type == 3 || type == 8 ? 2 : type == 4 || type == 9 || type == 11 ? 4 : type == 5 || type == 10 || type == 12 ? 8 : 1;
  t.count = uint32_t(bytes.size() / size);
  t.bytes = std::move(bytes);
  t.raw = true;
  tags_.push_back(std::move(t));
  return *this;
}

// Build writes the field as one whole number in the file's byte order. In a classic big-endian
// file, 5 becomes 00 00 00 05, whereas a SHORT added with Short sits in the first two bytes.
TiffPage& TiffPage::Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) {
  Remove(tag);
  Tag t;
  t.tag = tag;
  t.type = type;
  t.count = count;
  t.fieldOnly = true;
  t.field = field;
  tags_.push_back(std::move(t));
  return *this;
}

TiffPage& TiffPage::Remove(uint16_t tag) {
  tags_.erase(std::remove_if(tags_.begin(), tags_.end(), [&](const Tag& t) { return t.tag == tag; }), tags_.end());
  return *this;
}

TiffPage& TiffPage::Strips(std::vector<std::vector<uint8_t>> strips) {
  blobs_ = std::move(strips);
  tiled_ = false;
  return *this;
}

TiffPage& TiffPage::Tiles(std::vector<std::vector<uint8_t>> tiles) {
  blobs_ = std::move(tiles);
  tiled_ = true;
  return *this;
}

TiffPage& TiffBuilder::Page(int width, int height, int bps, int spp, int photometric, int compression) {
  TiffPage& p = pages_.emplace_back();
  p.Long(256, {uint32_t(width)}).Long(257, {uint32_t(height)});
  // BitsPerSample needs one value per sample: 8 bits with 3 samples gives {8, 8, 8}.
  p.Short(258, std::vector<uint32_t>(size_t(spp), uint32_t(bps)));
  p.Short(259, {uint32_t(compression)}).Short(262, {uint32_t(photometric)}).Short(277, {uint32_t(spp)});
  // Rows per strip equals the height, which describes a single strip; a page cut into several
  // strips has to set 278 again.
  p.Long(278, {uint32_t(height)});
  return p;
}

void TiffBuilder::Put16(std::vector<uint8_t>& out, uint32_t v) const {
  if (little_) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  } else {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  }
}

void TiffBuilder::Put32(std::vector<uint8_t>& out, uint32_t v) const {
  if (little_) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
  } else {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
  }
}

// A 64-bit offset is made of the 32-bit value and a zero half, whose order follows the byte order:
// the zero comes last in little-endian files and first in big-endian ones.
void TiffBuilder::PutOffset(std::vector<uint8_t>& out, uint32_t v) const {
  if (!big_) return Put32(out, v);
  Put32(out, little_ ? v : 0);
  Put32(out, little_ ? 0 : v);
}

// Overwrites four bytes in place and never grows the buffer, so at + 4 must not exceed its size.
void TiffBuilder::Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) const {
  std::vector<uint8_t> b;
  Put32(b, v);
  std::copy(b.begin(), b.end(), out.begin() + long(at));
}

std::vector<uint8_t> TiffBuilder::Build() {
  std::vector<uint8_t> out;
  out.push_back(little_ ? 'I' : 'M');
  out.push_back(little_ ? 'I' : 'M');
  if (big_) {
    Put16(out, 43);
    Put16(out, 8);
    Put16(out, 0);
  } else {
    Put16(out, 42);
  }
  // The first-directory offset starts at byte 4 in a classic file and byte 8 in a BigTIFF. It is
  // written as zero here and patched once the first directory's position is known; without pages
  // it stays zero.
  const size_t firstField = out.size();
  PutOffset(out, 0);
  ifdOffsets_.clear();
  nextFields_.clear();
  fieldOffsets_.clear();
  size_t previousNext = firstField;
  const size_t inlineBytes = big_ ? 8 : 4;
  for (TiffPage& page : pages_) {
    // Working on a copy leaves the page without its generated offset tags, so Build can run again
    // after the page is changed.
    std::vector<TiffPage::Tag> tags = page.tags_;
    if (!page.blobs_.empty()) {
      std::vector<uint32_t> offsets, counts;
      for (const auto& blob : page.blobs_) {
        offsets.push_back(uint32_t(out.size()));
        counts.push_back(uint32_t(blob.size()));
        out.insert(out.end(), blob.begin(), blob.end());
        // The pad byte keeps the next item on an even offset and is not part of the byte count. A
        // 3-byte blob at 8 has count 3, and the next item starts at 12.
        if (out.size() & 1) out.push_back(0);
      }
      if (page.counts_) counts = *page.counts_;
      TiffPage extra;
      extra.Long(page.tiled_ ? 324 : 273, offsets).Long(page.tiled_ ? 325 : 279, counts);
      for (auto& t : extra.tags_) {
        // Generated offsets and counts displace entries the page set for the same tags. Hand-made
        // ones therefore take effect only on a page without blobs; with blobs, ByteCounts is the
        // way to change the counts.
        tags.erase(std::remove_if(tags.begin(), tags.end(), [&](const TiffPage::Tag& x) { return x.tag == t.tag; }),
                   tags.end());
        tags.push_back(t);
      }
    }
    // TIFF directories list their entries in ascending tag order, whatever the order of the calls.
    std::sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    // Values of more than four bytes go before the directory.
    std::vector<std::vector<uint8_t>> fields(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
      const auto& t = tags[i];
      std::vector<uint8_t> v;
      if (t.fieldOnly) {
        PutOffset(v, t.field);
      } else if (t.raw) {
        v = t.bytes;
      } else {
        for (uint32_t x : t.values) {
          if (t.type == 3)
            Put16(v, x);
          else
            Put32(v, x);
        }
      }
      // Three SHORTs take 6 bytes, so a classic file stores them outside and keeps their offset in
      // the field, while a BigTIFF holds them inline. An Entry field is exempt, as it is already
      // complete.
      if (!t.fieldOnly && v.size() > inlineBytes) {
        uint32_t at = uint32_t(out.size());
        out.insert(out.end(), v.begin(), v.end());
        if (out.size() & 1) out.push_back(0);
        v.clear();
        PutOffset(v, at);
      }
      // Padding goes after the value, so short values are left-justified in both byte orders: a
      // big-endian SHORT 1 becomes 00 01 00 00.
      v.resize(inlineBytes, 0);
      fields[i] = v;
    }
    uint32_t ifd = uint32_t(out.size());
    ifdOffsets_.push_back(ifd);
    if (big_ && !little_) previousNext += 4;  // the low half of a big-endian 8-byte offset
    Patch32(out, previousNext, ifd);
    if (big_)
      PutOffset(out, uint32_t(tags.size()));
    else
      Put16(out, uint32_t(tags.size()));
    fieldOffsets_.emplace_back();
    for (size_t i = 0; i < tags.size(); ++i) {
      Put16(out, tags[i].tag);
      Put16(out, tags[i].type);
      PutOffset(out, tags[i].count);
      fieldOffsets_.back().emplace_back(tags[i].tag, uint32_t(out.size()));
      out.insert(out.end(), fields[i].begin(), fields[i].end());
    }
    // The zero written here ends the chain unless another page follows and patches it. The
    // recorded position is the start of the field, even where a big-endian BigTIFF patch lands 4
    // bytes further on.
    previousNext = out.size();
    nextFields_.push_back(uint32_t(previousNext));
    PutOffset(out, 0);
  }
  return out;
}

// Returns 0 for a tag the page lacks, which cannot be a real field because the header is there.
// The page index is not checked and must be below the page count of the last Build.
uint32_t TiffBuilder::FieldOffset(size_t i, uint16_t tag) const {
  for (const auto& [t, at] : fieldOffsets_[i])
    if (t == tag) return at;
  return 0;
}

// Only the abort flag and frame index are set before reading; the other parameters carry over from
// earlier runs. Without withMask the reader gets a null mask pointer, and the mask member keeps
// what it held.
void TiffLoad::Run(const std::vector<uint8_t>& bytes, int frame, bool paramsOnly, bool withMask) {
  TIEMemoryStream stream(bytes.data(), bytes.size());
  aborting = false;
  params.SetFrameIndex(frame);
  ProgressRecord progress;
  progress.aborting = &aborting;
  ReadTiffPage(stream, &bitmap, &params, pageCount, !withMask, paramsOnly, progress, withMask ? &mask : nullptr);
  outcome = progress.Outcome();
  detail = progress.failureDetail;
}

// A zero byte is appended whenever the bit count reaches a multiple of 8, so the unused bits of
// the last byte are zero: "101" gives 0xA0.
BitWriter& BitWriter::Bits(const std::string& bits) {
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if ((bits_ & 7) == 0) out_.push_back(0);
    if (c == '1') out_.back() |= uint8_t(0x80 >> (bits_ & 7));
    ++bits_;
  }
  return *this;
}

// Takes the low width bits, highest first: value 5 in width 4 writes 0101.
BitWriter& BitWriter::Code(uint32_t value, int width) {
  std::string s;
  for (int i = width - 1; i >= 0; --i) s += (value >> i) & 1 ? '1' : '0';
  return Bits(s);
}

BitWriter& BitWriter::AlignByte() {
  while (bits_ & 7) Bits("0");
  return *this;
}

std::vector<uint8_t> BitWriter::Bytes() const { return out_; }

// The table maps a known string's code plus the next byte to a new code, starting at 258 since 256
// is Clear and 257 is End of Information. Empty input yields just those two codes, 18 bits in 3
// bytes.
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& data) {
  BitWriter w;
  int width = 9, next = 258;
  std::map<std::pair<int, int>, int> table;
  // Early change widens the codes as soon as entry 511, 1023 or 2047 is assigned. After a Clear,
  // 254 codes of 9 bits use up entries 258 to 511, and the next code has 10 bits.
  auto grow = [&] {
    ++next;
    if (next == 512)
      width = 10;
    else if (next == 1024)
      width = 11;
    else if (next == 2048)
      width = 12;
  };
  w.Code(256, width);
  int prefix = -1;
  for (uint8_t b : data) {
    if (prefix < 0) {
      prefix = b;
      continue;
    }
    auto it = table.find({prefix, b});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    w.Code(uint32_t(prefix), width);
    table[{prefix, b}] = next;
    grow();
    // Clear is still written at the old width of 12 bits, before the width returns to 9. The
    // pending byte survives as the first prefix of the new table.
    if (next == 4094) {
      w.Code(256, width);
      table.clear();
      next = 258;
      width = 9;
    }
    prefix = b;
  }
  if (prefix >= 0) {
    w.Code(uint32_t(prefix), width);
    // The last data code counts towards the width as well, so the end code is written wider if
    // this step crosses a boundary.
    grow();
  }
  w.Code(257, width);
  return w.Bytes();
}

std::vector<uint8_t> DeflateEncode(const std::vector<uint8_t>& data) {
  // The size is first the worst-case capacity; compress2 replaces it with the actual length, to
  // which the buffer is then cut.
  uLongf size = compressBound(uLong(data.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, data.data(), uLong(data.size()), 6);
  out.resize(size);
  return out;
}

std::vector<uint8_t> ReverseBits(std::vector<uint8_t> data) {
  for (uint8_t& b : data) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
      if (b & (1 << i)) r |= uint8_t(0x80 >> i);
    b = r;
  }
  return data;
}

// Runs from right to left so that each subtraction still sees its original left neighbour: 10 12
// 15 with one sample becomes 10 2 3. Differences wrap modulo 256, and an incomplete last row stays
// as it is. rowBytes must be above zero, since the row loop advances by it.
std::vector<uint8_t> PredictRows(std::vector<uint8_t> data, int rowBytes, int spp) {
  for (size_t row = 0; row + size_t(rowBytes) <= data.size(); row += size_t(rowBytes))
    for (int i = rowBytes - 1; i >= spp; --i) data[row + size_t(i)] = uint8_t(data[row + size_t(i)] - data[row + size_t(i - spp)]);
  return data;
}

// The first pixel goes into the top bit, and characters other than 'w' and '1' leave a zero: "wbw"
// gives 0xA0.
std::vector<uint8_t> PackedRow(const std::string& pixels) {
  std::vector<uint8_t> row((pixels.size() + 7) / 8, 0);
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] == 'w' || pixels[i] == '1') row[i / 8] |= uint8_t(0x80 >> (i % 8));
  return row;
}

// Reads (width + 7) / 8 bytes from row. Rows packed from '1' and '0' come back as 'w' and 'b'.
std::string RowPixels(const uint8_t* row, int width) {
  std::string s;
  for (int x = 0; x < width; ++x) s += (row[x / 8] & (0x80 >> (x % 8))) ? 'w' : 'b';
  return s;
}

}  // namespace vantrel::test
