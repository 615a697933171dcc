// Open video handles of one I/O object (AVI route and media route).
#pragma once

namespace vantrel {

struct TVideoState {
  virtual ~TVideoState() = default;
};

}  // namespace vantrel
