// Everything that turns a source file's frame into an output frame: the output options,
// loading a frame, bringing it to the output size, and what a source suggests for the output.
#pragma once

#include "imaging/frames/frame_load.h"
#include "imaging/frames/frame_probe.h"
#include "imaging/frames/frame_resize.h"
#include "imaging/frames/frame_source_cache.h"
#include "imaging/frames/frame_timing.h"
#include "imaging/frames/output_options.h"
