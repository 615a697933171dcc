// ResampleRaster: chooses the scaler by filter and source format and scales the alpha plane
// alongside; the new-size rule and the processor count.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "imaging/proc/imageproc.h"
#include "imaging/proc/resample_internal.h"

namespace vantrel {

// Turns a size request into concrete dimensions and fills a target raster by routing each
// combination of filter and pixel format to a scaler. ResampleRaster settles the trivial cases,
// has ScalePixels produce the colour data, and then scales the alpha plane as a separate 8-bit
// picture. Sources a scaler cannot take directly are first converted into a temporary 24-bit copy.
// The target's format may change on the way, and its contents count only when the result is true.
int ProcessorCount() {
  static const int count = [] {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(std::min<unsigned>(n, 1024));
  }();
  return count;
}

// Width is settled first, then height. For a 400 x 300 source, a request of 200 x -1 gives w = 200
// and h = 200 * 300 / 400 = 150; -1 x 0 takes h = 300 and gives w = 400. Since two negative sides
// are refused, at most one side is derived from the other.
bool ComputeResampleSize(int srcW, int srcH, int newWidth, int newHeight, int& outWidth, int& outHeight) {
  if (srcW <= 0 || srcH <= 0 || (newWidth < 0 && newHeight < 0)) return false;
  // A side given directly: positive as is, 0 the current size, other negatives their absolute value.
  auto direct = [](int v, int current) -> int64_t {
    if (v == 0) return current;
    // Widened before negating, because the negative of INT_MIN does not fit in an int.
    return v < 0 ? -int64_t(v) : int64_t(v);
  };
  auto limit = [](int64_t v) { return int(std::clamp<int64_t>(v, 1, INT_MAX)); };
  int64_t w, h;
  if (newWidth == -1) {
    h = direct(newHeight, srcH);
    w = h * srcW / srcH;
  } else {
    w = direct(newWidth, srcW);
  }
  // Clamped before the height is derived from it, so the product below stays within 64 bits.
  w = limit(w);
  if (newHeight == -1)
    h = w * srcH / srcW;
  else
    h = direct(newHeight, srcH);
  outWidth = int(w);
  outHeight = limit(h);
  return true;
}

namespace {

using namespace resample;

// Relies on the kernel filters having the contiguous ordinals 1 to 8; rfNearest and rfLinear are
// among them.
bool IsKernelFilter(TResampleFilter f) { return f >= rfTriangle && f <= rfLinear; }

// Makes the target `format` at its current size (re-allocating only when it differs).
bool EnsureFormat(TIEBitmap& target, TPixelFormatId format) {
  if (target.PixelFormat() == format) return true;
  return target.Reallocate(target.Width(), target.Height(), format) && target.PixelFormat() == format;
}

// The 8-bit scaler: kernel filters 1..8, the fixed-point arithmetic for everything else.
bool EightBit(TIEBitmap& source, TIEBitmap& target, TResampleFilter filter, const TIEProgressEvent& onProgress,
              int threads) {
  if (IsKernelFilter(filter)) return Kernel(source, target, filter, 1, threads);
  return FastLinear(source, target, 1, onProgress);
}

bool ScalePixels(TIEBitmap& source, TIEBitmap& target, TResampleFilter filter, const TIEProgressEvent& onProgress,
                 int threads) {
  const TPixelFormatId sf = source.PixelFormat();
  if (filter == rfNone) return EnsureFormat(target, sf) && Nearest(source, target);

  if (sf == ie1g) {
    if (filter == rfProjectBW || filter == rfProjectWB)
      return EnsureFormat(target, ie1g) && ProjectMono(source, target, filter == rfProjectBW);
    if (!EnsureFormat(target, ie24RGB)) return false;
    // After this line only the kernel filters 1 to 8 are left, as rfNone and the projections have
    // already returned.
    if (filter == rfFastLinear || filter == rfBilinear || filter == rfBicubic) return MonoToGray(source, target);
    // Kernel filters on 1-bit pictures work on a 24-bit copy.
    TIEBitmap staged;
    staged.SetTempFileThreshold(source.TempFileThreshold());
    if (!staged.Reallocate(source.Width(), source.Height(), ie24RGB)) return false;
    staged.ConvertFrom(source);
    return Kernel(staged, target, filter, 3, threads);
  }

  if (filter == rfBilinear || filter == rfBicubic) {
    if (sf == ie24RGB || sf == ie8g || sf == ieRGB48 || sf == ie16gray)
      return EnsureFormat(target, sf) && Interpolate(source, target, filter == rfBicubic);
    // Formats Interpolate is not used for fall back to a kernel filter. The parameter is a copy,
    // so the caller still sees the filter it asked for.
    filter = rfTriangle;
  }
  if (sf == ie8g) return EnsureFormat(target, ie8g) && EightBit(source, target, filter, onProgress, threads);

  if (!EnsureFormat(target, ie24RGB)) return false;
  TIEBitmap* rgb = &source;
  TIEBitmap staged;
  if (sf != ie24RGB) {
    // ConvertFrom copies the alpha plane too; the staged copy does not need it.
    std::unique_ptr<TIEBitmap> alpha = source.DetachAlphaPlane();
    staged.SetTempFileThreshold(source.TempFileThreshold());
    const bool ok = staged.Reallocate(source.Width(), source.Height(), ie24RGB);
    if (ok) staged.ConvertFrom(source);
    // Handed back before the failure check, so the source regains its plane on both outcomes;
    // ResampleRaster reads it next.
    source.AttachAlphaPlane(std::move(alpha));
    if (!ok || staged.PixelFormat() != ie24RGB) return false;
    rgb = &staged;
  }
  if (IsKernelFilter(filter)) return Kernel(*rgb, target, filter, 3, threads);
  // Reached by rfFastLinear and also by the two projections when the source is not 1-bit.
  return FastLinear(*rgb, target, 3, onProgress);
}

}  // namespace

bool ResampleRaster(TIEBitmap& source, TIEBitmap& target, TResampleFilter filter, const TIEProgressEvent& onProgress,
                    int threads) {
  if (&source == &target || !source.HasPixels() || !target.HasPixels()) return false;
  if (int(filter) > int(rfProjectWB)) filter = rfFastLinear;
  // Equal sizes are a plain copy whatever the filter, so the source is not converted: a 1-bit
  // picture is not turned into 24-bit here.
  if (source.Width() == target.Width() && source.Height() == target.Height()) {
    target.CopyFrom(source);
    return target.HasPixels();
  }
  if (threads <= 0) threads = ProcessorCount();
  if (!ScalePixels(source, target, filter, onProgress, threads)) return false;

  if (!source.HasAlphaPlane()) {
    // A reused target could still carry a plane from an earlier picture.
    target.DropAlphaPlane();
    return true;
  }
  TIEBitmap& sourcePlane = source.AlphaPlane();
  auto plane = std::make_unique<TIEBitmap>();
  plane->SetLocation(target.Location() == ieTBitmap ? ieInMemory : target.Location());
  plane->SetTempFileThreshold(target.TempFileThreshold());
  if (!plane->Reallocate(target.Width(), target.Height(), ie8g)) return false;
  // The plane follows the requested filter through the 8-bit path, so rfBilinear and rfBicubic end
  // in FastLinear here. The empty progress handler keeps the caller's percentage from starting
  // over after the pixels are done.
  const bool ok = filter == rfNone ? Nearest(sourcePlane, *plane)
                                   : EightBit(sourcePlane, *plane, filter, TIEProgressEvent{}, threads);
  if (!ok) return false;
  plane->SetAllOpaque(sourcePlane.AllOpaque());
  target.AttachAlphaPlane(std::move(plane));
  return true;
}

}  // namespace vantrel
