/*
 * Turns the stored bytes of one strip or tile into rows of samples ready for conversion. The row
 * source prepares the data once when it is built; after that each Next call decodes one row and
 * advances the position kept for the compression in use, so rows come out strictly in order.
 * FinishRow then takes a row through byte swap, predictor, unpacking and grey scaling. Data that
 * runs short is padded instead of reported as a failure, and UsedUp tells, except for LZW, when
 * the input is spent.
 */
#include "imaging/formats/tiff_rows.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <libdeflate.h>

#include "imaging/formats/tifccitt.h"
#include "imaging/formats/tiff_bits.h"
#include "imaging/formats/tiff_tags.h"

namespace vantrel::tiff {

// The doubled row size holds 4-bit data unpacked to one byte per sample, the width holds the other
// sub-byte depths, and the spare 16 bytes cover FinishRow's read one byte ahead. Ten 2-bit pixels
// take 3 bytes, which gives max(6, 10, 2) + 16 = 26.
int64_t RowBufferBytes(int64_t rowBytes, int width) {
  return std::max<int64_t>({2 * rowBytes, int64_t(width), (int64_t(width) + 7) / 8}) + 16;
}

TTiffRowSource::TTiffRowSource(const TRowCodec& codec, uint8_t* data, int64_t bytes)
    : c_(codec), data_(data), n_(bytes > 0 ? bytes : 0) {
  switch (c_.compression) {
    case kCompressionNone:
      // The reversal changes the caller's buffer, so a second source built over the same bytes
      // would reverse them again.
      if (c_.reverseUncompressed)
        for (int64_t i = 0; i < n_; ++i) data_[i] = kBitReverse[data_[i]];
      break;
    case kCompressionPackBits:
      if (c_.fillOrder == 2)
        for (int64_t i = 0; i < n_; ++i) data_[i] = kBitReverse[data_[i]];
      break;
    case kCompressionFax3:
    case kCompressionFax4:
      // Two-dimensional fax coding describes a row by its differences from the one above, and the
      // first row is coded against an imaginary white line, here all ones.
      reference_.assign(size_t((int64_t(c_.width) + 7) / 8), 0xFF);
      break;
    case kCompressionAdobeDeflate:
    case kCompressionDeflate: {
      // A well-formed zlib header is stepped over and the data inflated raw: the Adler-32
      // check at the end could only fail after every row was delivered, so it is not computed.
      const bool header = n_ >= 2 && (data_[0] & 0x0F) == 8 && (data_[0] >> 4) <= 7 &&
                          ((data_[0] << 8) | data_[1]) % 31 == 0 && !(data_[1] & 0x20);
      // For example 0x78 0x9C passes: the method is 8, the window nibble 7, 0x789C = 30876 = 31 *
      // 996, and no preset dictionary is flagged. The value 2 also tells InflateWhole that a
      // header was found.
      if (header) zFed_ = 2;
      // Negative window bits make zlib expect raw data without header or checksum. If the setup
      // fails, the stream counts as ended and the rows come out zero.
      if ((header ? inflateInit2(&zs_, -15) : inflateInit(&zs_)) == Z_OK)
        zInit_ = true;
      else
        zEnded_ = true;
      break;
    }
    default:
      break;
  }
}

TTiffRowSource::~TTiffRowSource() {
  // A null data pointer asks the LZW decoder to take its state back; the default one keeps it as
  // the thread's spare or deletes it.
  if (lzw_ && c_.lzw) c_.lzw(nullptr, 0, 0, lzw_, c_.fillOrder);
  if (zInit_) inflateEnd(&zs_);
}

bool TTiffRowSource::UsedUp() const {
  switch (c_.compression) {
    case kCompressionFax3:
    case kCompressionFax4:
      return bitPos_ >= n_ * 8;
    case kCompressionLzw:
      return false;
    case kCompressionAdobeDeflate:
    case kCompressionDeflate:
      // Before the first row inflatedPos_ is still -1, so the answer comes from zEnded_. When
      // inflating row by row, the end may be noticed only on the call after the last full row.
      return inflatedPos_ >= 0 ? inflatedPos_ >= int64_t(inflated_.size()) : zEnded_;
    default:
      return pos_ >= n_;
  }
}

void TTiffRowSource::PackBitsRow(uint8_t* out) {
  const int64_t R = c_.rowBytes;
  int64_t o = 0;
  while (o < R && pos_ < n_) {
    int8_t ctl = int8_t(data_[pos_++]);
    // A control byte of 2 copies the next 3 bytes, -2 repeats the next byte 3 times, and -128 does
    // nothing. A run never carries over into the next row.
    if (ctl >= 0) {
      int64_t count = int64_t(ctl) + 1;
      int64_t take = std::min({count, R - o, n_ - pos_});
      std::memcpy(out + o, data_ + pos_, size_t(take));
      o += take;
      pos_ = std::min(pos_ + count, n_);  // bytes beyond the row are dropped
    } else if (ctl != -128) {
      if (pos_ >= n_) break;
      uint8_t b = data_[pos_++];
      int64_t take = std::min<int64_t>(1 - int64_t(ctl), R - o);
      std::memset(out + o, b, size_t(take));
      o += take;
    }
  }
  if (o < R) std::memset(out + o, 0, size_t(R - o));
}

namespace {

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
  // Each thread allocates its decompressor once and frees it when the thread ends, so strips do
  // not pay for a new one.
  thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
  return d.get();
}

}  // namespace

bool TTiffRowSource::InflateWhole() {
  // Only data with a zlib header (stepped over, as for the row-by-row path) is inflated whole.
  if (zFed_ != 2 || c_.rows <= 0 || c_.rowBytes <= 0) return false;
  libdeflate_decompressor* d = ThreadDecompressor();
  if (!d) return false;
  inflated_.resize(size_t(c_.rowBytes * c_.rows));
  size_t got = 0;
  // Passing &got lets data that inflates to less than the buffer succeed, with the real size
  // reported; more data than the buffer holds is an error.
  const libdeflate_result r =
      libdeflate_deflate_decompress_ex(d, data_ + 2, size_t(n_ - 2), inflated_.data(), inflated_.size(), nullptr, &got);
  if (r != LIBDEFLATE_SUCCESS) {
    // inflatedPos_ stays -1 and zs_ has not been touched, so InflateRow can start over from the
    // first row.
    inflated_ = {};
    return false;
  }
  inflated_.resize(got);
  inflatedPos_ = 0;
  return true;
}

void TTiffRowSource::InflateRow(uint8_t* out) {
  const int64_t R = c_.rowBytes;
  if (!wholeTried_) {
    wholeTried_ = true;
    InflateWhole();
  }
  if (inflatedPos_ >= 0) {
    const int64_t take = std::clamp<int64_t>(int64_t(inflated_.size()) - inflatedPos_, 0, R);
    if (take > 0) std::memcpy(out, inflated_.data() + inflatedPos_, size_t(take));
    if (take < R) std::memset(out + take, 0, size_t(R - take));
    inflatedPos_ += take;
    return;
  }
  zs_.next_out = out;
  zs_.avail_out = uInt(R);
  while (zs_.avail_out > 0 && !zEnded_) {
    if (zs_.avail_in == 0) {
      if (zFed_ >= n_) {
        zEnded_ = true;
        break;
      }
      // avail_in is a 32-bit count, so larger input is fed in pieces of at most 1 GiB.
      int64_t chunk = std::min<int64_t>(n_ - zFed_, int64_t(1) << 30);
      zs_.next_in = data_ + zFed_;
      zs_.avail_in = uInt(chunk);
      zFed_ += chunk;
    }
    int r = inflate(&zs_, Z_NO_FLUSH);
    if (r != Z_OK) zEnded_ = true;  // end of stream, or data we cannot go past
  }
  // A strip that inflates to less than its rows leaves the rest zero.
  int64_t got = R - int64_t(zs_.avail_out);
  if (got < R) std::memset(out + got, 0, size_t(R - got));
}

bool TTiffRowSource::Next(uint8_t* out) {
  const int64_t R = c_.rowBytes;
  if (c_.compression >= 2 && c_.compression <= 4) {
    // Fax rows fill width bits; the rest of a wider stored row stays zero.
    int64_t faxBytes = (int64_t(c_.width) + 7) / 8;
    if (R > faxBytes) std::memset(out + faxBytes, 0, size_t(R - faxBytes));
  }
  switch (c_.compression) {
    case kCompressionNone: {
      int64_t take = std::clamp<int64_t>(n_ - pos_, 0, R);
      if (take > 0) std::memcpy(out, data_ + pos_, size_t(take));
      if (take < R) std::memset(out + take, 0, size_t(R - take));
      // The position may pass the end; the clamp above then gives zero bytes to copy, and later
      // rows are all zero.
      pos_ += R;
      return true;
    }
    case kCompressionCcittRle: {
      int64_t rest = std::max<int64_t>(n_ - pos_, 0);
      int64_t used = DecodeCcittMHRow(out, data_ + std::min(pos_, n_), rest, c_.fillOrder, c_.width);
      // Moving on by at least one byte guarantees that UsedUp becomes true even if the decoder
      // consumes nothing.
      pos_ += std::max<int64_t>(used, 1);
      return true;
    }
    case kCompressionFax3:
      // Bit 0 of the T.4 options selects two-dimensional coding. The reference line and its change
      // list are members because they must persist between rows.
      if (c_.t4Options & 1)
        bitPos_ = DecodeCcitt2DRow(out, data_, n_, true, c_.fillOrder, bitPos_, reference_.data(), c_.width,
                                   &referenceChanges_);
      else
        bitPos_ = DecodeCcitt1DRow(out, data_, n_, c_.fillOrder, bitPos_, c_.width);
      return true;
    case kCompressionFax4:
      bitPos_ = DecodeCcitt2DRow(out, data_, n_, (c_.t4Options & 4) != 0, c_.fillOrder, bitPos_, reference_.data(),
                                 c_.width, &referenceChanges_);
      return true;
    case kCompressionLzw: {
      if (!c_.lzw) return false;
      // The first call creates the state in lzw_. The returned row lies in the decoder's own
      // buffer, which later calls overwrite or shift, so it is copied out at once.
      const uint8_t* row = c_.lzw(data_, n_, int(R), lzw_, c_.fillOrder);
      if (!row) return false;
      std::memcpy(out, row, size_t(R));
      return true;
    }
    case kCompressionAdobeDeflate:
    case kCompressionDeflate:
      InflateRow(out);
      return true;
    case kCompressionPackBits:
      PackBitsRow(out);
      return true;
    default:
      // Compressions without a decoder here give zero rows and still report success.
      std::memset(out, 0, size_t(R));
      return true;
  }
}

// Each sample is stored as the difference from the same channel of the previous pixel, so a
// running sum modulo the sample range restores it: 10, 5, 250 in one 8-bit channel becomes 10, 15,
// 9.
void UndoPredictor(uint8_t* row, int64_t pixels, int spp, int bps) {
  if (pixels < 2 || spp < 1) return;
  const int64_t n = pixels * spp;
  if (bps == 8) {
    if (spp == 3) {
      // Same result as the general loop below, with the three running sums kept in locals instead
      // of being read back from the row.
      uint8_t r = row[0], g = row[1], b = row[2];
      for (int64_t i = 3; i < n; i += 3) {
        r = uint8_t(r + row[i]);
        g = uint8_t(g + row[i + 1]);
        b = uint8_t(b + row[i + 2]);
        row[i] = r;
        row[i + 1] = g;
        row[i + 2] = b;
      }
      return;
    }
    for (int64_t i = spp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - spp]);
  } else if (bps == 16) {
    for (int64_t i = spp; i < n; ++i) {
      uint16_t a, b;
      std::memcpy(&a, row + 2 * i, 2);
      std::memcpy(&b, row + 2 * (i - spp), 2);
      a = uint16_t(a + b);
      std::memcpy(row + 2 * i, &a, 2);
    }
  }
}

uint8_t* FinishRow(const TRowLayout& l, uint8_t* row, uint8_t* work) {
  uint8_t* cur = row;
  // The swap has to come before the predictor, whose 16-bit additions carry between the two bytes.
  if (l.swap16 && l.bps == 16)
    for (int64_t i = 0; i + 1 < l.rowBytes; i += 2) std::swap(cur[i], cur[i + 1]);
  if (l.predictor && (l.bps == 8 || l.bps == 16)) UndoPredictor(cur, l.width, l.spp, l.bps);

  int64_t samples = 0;  // unpacked one-byte samples, for grey scaling
  if (l.bps == 4) {
    for (int64_t i = 0; i < l.rowBytes; ++i) {
      // The high nibble is the left sample: 0xA7 becomes 10, 7.
      work[2 * i] = cur[i] >> 4;
      work[2 * i + 1] = cur[i] & 15;
    }
    cur = work;
    samples = 2 * l.rowBytes;
  } else if ((l.bps == 2 || l.bps == 3 || l.bps == 5 || l.bps == 6 || l.bps == 7) &&
             (l.compression < 2 || l.compression > 4)) {
    // Each sample is cut from a 16-bit window, since it may straddle two bytes. With 3 bits,
    // sample 2 starts at bit 6 and is shifted down by 16 - 3 - 6 = 7. At the row's end the window
    // reaches into the buffer's padding.
    const int bps = l.bps;
    const unsigned mask = (1u << bps) - 1;
    for (int64_t i = 0; i < l.width; ++i) {
      int64_t bit = i * bps;
      int64_t byte = bit >> 3;
      unsigned v = (unsigned(cur[byte]) << 8) | cur[byte + 1];
      work[i] = uint8_t((v >> (16 - bps - (bit & 7))) & mask);
    }
    cur = work;
    samples = l.width;
  }
  if (l.photometric == 0 || l.photometric == 1) {
    // The factors stretch the largest value to full grey: 15 * 17 = 255, 3 * 85 = 255, and 127 * 2
    // = 254. Depths of 3, 5 and 6 bits get 0 and keep their stored values.
    int factor = l.bps == 4 ? 17 : l.bps == 2 ? 85 : l.bps == 7 ? 2 : 0;
    if (factor && samples)
      for (int64_t i = 0; i < samples; ++i) cur[i] = uint8_t(cur[i] * factor);
  }
  return cur;
}

}  // namespace vantrel::tiff
