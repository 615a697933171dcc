// imaging/gif: the GIF format itself: LZW, reading, the layout of a file, writing one frame,
// inserting frames, assembling animations, and what keeps animations small.
//
// How a GIF file is laid out: the header and logical screen, the extensions, the image
// descriptor with its local colour table, and the side limit of the format. The writer, frame
// insertion and the assembler take their bytes from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/ioparams.h"

namespace vantrel {

// Widths, heights and the logical screen are stored in 16 bits.
inline constexpr int kGifMaxSide = 65535;

// Whether a picture of this size can be written as a frame.
inline bool GifSidesFit(int width, int height) {
  return width >= 1 && height >= 1 && width <= kGifMaxSide && height <= kGifMaxSide;
}

// A logical screen side: at least the current one, grown to the requested one, within the format.
uint16_t GifScreenSide(int requested, int current);

// Grows the record's logical screen so that a frame of this size fits at the record's position.
void GrowGifScreenToFit(int width, int height, TIOParamsVals& params);

// The coded content of one frame.
struct TGifFrameData {
  int width = 0, height = 0;
  int bits = 8;
  std::vector<uint8_t> indices;          // width x height, all below 2^bits
  std::vector<uint8_t> table;            // 3 x 2^bits bytes, R G B
  bool transparent = false;              // the frame has a transparent index
  uint8_t transparentIndex = 0;
  uint8_t backgroundIndex = 0;
  // The palette was reduced from more colours and each pixel mapped to a near entry (no error
  // diffusion): another palette of the same layout may take its place.
  bool reducedPalette = false;
  // Written without a local colour table: `table` is the file's global one.
  bool globalTable = false;
};

// The header and logical screen descriptor of a file whose global table is the frame's own:
// the screen is the frame's size, the version the record's when it names one (else 89a).
std::vector<uint8_t> GifScreenBytes(const TIOParamsVals& params, const TGifFrameData& frame);

// The bytes of the colour table a descriptor's flags announce (0 when there is none); the
// logical screen and image descriptors keep the table bits alike.
size_t GifColourTableSize(uint8_t flags);

// The bytes of header, logical screen descriptor and global colour table, read from the
// descriptor's flags (the bytes must hold at least the 13 of the header and descriptor).
size_t GifHeadSize(const uint8_t* header);

// Marks a header as version 89a and sets its logical screen, as a looping file needs.
void SetGifLoopingHeader(uint8_t* header, uint16_t screenWidth, uint16_t screenHeight);

// The image descriptor at the record's position, followed by the frame's colour table unless
// the frame uses the global one (`localTable` false).
std::vector<uint8_t> GifImageDescriptorBytes(const TIOParamsVals& params, const TGifFrameData& frame, bool localTable);

// 21 F9 04 <packed> <delay 2> <transparent index> 00: delay and disposal from the record,
// transparency from the coded frame.
std::vector<uint8_t> GifControlExtensionBytes(const TIOParamsVals& params, const TGifFrameData& frame);

// Sets the disposal in the Graphic Control Extension that starts at `at`; anything else there
// is left alone.
void SetGifDisposal(std::vector<uint8_t>& bytes, size_t at, uint8_t disposal);

// The Comment Extension: one sub-block per comment line. Empty lines are left out (a zero
// length would end the extension) and lines longer than 255 bytes take several sub-blocks.
std::vector<uint8_t> GifCommentExtensionBytes(const std::vector<std::string>& comments);

// The 19-byte looping application extension.
std::vector<uint8_t> GifLoopExtensionBytes(int loopCount);

// A frame after the first, appended to `out`: Graphic Control Extension, image descriptor,
// local colour table (unless the frame uses the global one) and the coded image data.
bool GifFrameDataBytes(const TGifFrameData& data, const TIOParamsVals& params, std::vector<uint8_t>& out);

}  // namespace vantrel
