/*
 * Turns the route that RouteOf picks for a file and format code into yes-or-no answers, for GIF
 * and for video.
 */
#include "imaging/frames/frame_route.h"

#include "imaging/core/format_route.h"

namespace vantrel {

bool LoadsAsGif(const std::filesystem::path& file, int code) { return RouteOf(file, code).Route == TFrameRoute::Gif; }

bool LoadsAsVideo(const std::filesystem::path& file, int code, bool* avi) {
  const TSourceRoute route = RouteOf(file, code);
  if (avi) *avi = route.Avi();
  return route.Route == TFrameRoute::Video;
}

}  // namespace vantrel
