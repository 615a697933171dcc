// Photoshop documents: the composite image, the image resources and, on request, the layers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/reader.h"

namespace vantrel {

// A tagged block of a layer record ("8BIM" or "8B64", a four-character key and its data), kept
// as stored.
struct TPsdTaggedBlock {
  std::string Signature;
  std::string Key;
  std::vector<uint8_t> Data;
};

// One layer of a document, or the user mask of the layer before it (IsMask).
struct TPsdLayer {
  int Left = 0;
  int Top = 0;
  int Opacity = 255;
  bool Visible = true;
  bool Clipping = false;
  bool IsMask = false;
  int MaskDefaultColour = 0;  // a mask's opacity outside its rectangle (0 or 255)
  bool MaskDisabled = false;
  // A channel of the layer is in a compression that is not decoded: its samples were left zero.
  bool UndecodedChannels = false;
  std::string BlendMode;  // four-character key, "norm" for normal
  std::string Name;       // UTF-8
  std::vector<TPsdTaggedBlock> TaggedBlocks;
  // The layer's pixels (an alpha plane from its transparency channel); a mask is ie8g.
  std::unique_ptr<TIEBitmap> Bitmap;
};
using TPsdLayerList = std::vector<TPsdLayer>;

// Reads a document from the stream's position. Without a bitmap only the header, the resources
// and the record are read. With a layer list the layer section is read into it: every layer when
// loadLayers is set (the composite is then not read if any layer was loaded), otherwise only a
// document's single layer. Failure is reported through progress; never throws.
void ReadPsdStream(TIEStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TPsdLayerList* layers,
                   bool loadLayers, ProgressRecord& progress);

// After a load: with exactly one layer in the list (and no thumbnail requested) the bitmap's alpha
// plane becomes that layer's transparency placed at the layer's position, transparent elsewhere.
void ApplyPsdSingleLayerTransparency(TIEBitmap& bitmap, TPsdLayerList& layers, const TIOParamsVals& params);

}  // namespace vantrel
