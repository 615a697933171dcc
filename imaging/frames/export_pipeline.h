// The pipelined export behind ExportGif (internal to imaging/frames).
//
// Workers take frames in list order (at most `window` ahead of the writer): they load and
// prepare a frame, then, strictly in list order, work out the record it is written with from
// the record the frame before left (the carry-over), then quantise and code it. The calling
// thread writes the coded frames in order. Frames of one GIF file are loaded in list order by
// one sequence that keeps the composed canvas, so each costs one decode.
//
// export.cpp runs the writer side, export_workers.cpp a worker's steps, export_load.cpp the
// loading and export_palette.cpp where a frame's palette comes from.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/atomic_file.h"
#include "imaging/frames/export.h"
#include "imaging/frames/export_record.h"
#include "imaging/frames/gif_sequence.h"
#include "imaging/gif/gif_assembler.h"
#include "imaging/gif/gif_frame_diff.h"
#include "imaging/gif/gif_palette_carry.h"
#include "imaging/gif/gif_writer.h"

namespace vantrel {

class TExportPipeline {
 public:
  TExportPipeline(const std::filesystem::path& output, const std::vector<TExportFrame>& frames,
                  const TExportOptions& options);
  TExportResult Run();

 private:
  // A frame between its load and the writer.
  struct Slot {
    std::unique_ptr<TWorkView> view;
    TLoadEffect effect;
    bool loaded = false;
    bool skip = false;   // left out: `reason` says why
    bool first = false;  // written as the file's first frame
    bool ready = false;  // coded (or skipped): the writer may take it
    std::string reason;
    TLoadOutcome outcome = TLoadOutcome::Done;  // a failed load's reason, and its detail
    std::string detail;
    TIOParamsVals record;  // the record the frame is written with
    std::vector<uint8_t> bytes;
    size_t controlAt = 0;      // where the Graphic Control Extension starts in `bytes`
    bool whole = true;         // `bytes` hold the whole frame, else only what changed
    bool wholeBefore = true;   // the frame before must be written whole with its own disposal
    TGifFrameData wholeData;   // the whole frame, for when the next frame needs it
    void Reset();
  };

  // The last coded frame, held by the writer until the next one tells how it must end.
  struct HeldFrame {
    bool present = false;
    int position = 0;
    bool first = false;
    bool whole = true;
    size_t controlAt = 0;
    TIOParamsVals record;
    std::vector<uint8_t> bytes;
    TGifFrameData wholeData;
    void Take(Slot& s, int p);
  };

  // Frames that share a source file. A GIF source is read by one sequence, frame after frame
  // in list order (`turn` counts the positions loaded so far).
  struct Source {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> positions;
    size_t turn = 0;
    bool detected = false;
    bool gif = false;
    std::unique_ptr<TGifSequence> sequence;
    bool video = false;
    std::unique_ptr<TWorkView> decoder;  // a video's frames, from one open decoder
  };

  // ---- the writer side (export.cpp) ----
  std::string CheckOutputSize() const;
  // Waits for frame p; false (with the result saying why) when the export stops instead.
  bool AwaitFrame(Slot& s, TExportResult& result);
  // Takes frame p from its slot: lists it as left out or holds it, writing the frame held before.
  bool TakeFrame(int p, Slot& s, HeldFrame& held, TGifAssembler& gif, TExportResult& result);
  void StopWorkers(std::vector<std::thread>& threads);
  bool Finish(HeldFrame& held, TGifAssembler& gif, TAtomicFile& out, TExportResult& result);
  static bool Release(HeldFrame& h, bool wholeNext, TGifAssembler& gif);

  // ---- a worker's steps (export_workers.cpp) ----
  Slot& SlotOf(int p) { return slots_[size_t(p % window_)]; }
  bool Cancelled() const { return options_.Cancel && options_.Cancel->load(); }
  bool Stopping();
  void WorkerLoop();
  void Fatal(const std::string& error);
  bool Process(int p);
  bool LoadAndPrepare(int p, Slot& s);
  bool PlanInTurn(int p, Slot& s);
  bool CodeInTurn(int p, Slot& s);
  bool PassInTurn(int p);
  bool CoversScreen(const TIOParamsVals& r, const TGifFrameData& data) const;
  bool DiffInTurn(int p, const TGifFrameData& data, bool coversScreen, TGifFramePlan& plan);
  bool Code(Slot& s, TGifFrameData data, const TGifFramePlan& plan);
  bool CodeChangedPart(Slot& s, TGifFrameData& data, const TGifFramePlan& plan);
  void Plan(int p, Slot& s);

  // ---- loading (export_load.cpp) ----
  struct TSourceTurnEnd;
  bool Load(int p, Slot& s);
  bool LoadFromSequence(int p, Slot& s, Source& src, std::unique_lock<std::mutex>& lk);
  bool LoadVideo(int p, Slot& s, Source& src, std::unique_lock<std::mutex>& lk);
  // Notes why frame p's load into `io` failed.
  void NoteLoadFailure(int p, Slot& s, const TImageIO& io);

  // ---- the palette (export_palette.cpp) ----
  bool ChoosePaletteInTurn(int p, const TIEBitmap& picture, bool first, TGifFrameData& data);

  const std::filesystem::path& output_;
  const std::vector<TExportFrame>& frames_;
  const TExportOptions& options_;
  const int n_;
  int workers_ = 1;
  int window_ = 4;
  TIOParamsVals base_;     // what every load starts from (requests such as the JPEG scale)
  std::vector<Slot> slots_;
  std::map<std::string, std::unique_ptr<Source>> sources_;
  std::vector<Source*> sourceOf_;

  std::mutex m_;
  std::condition_variable cv_;
  int next_ = 0;     // next position a worker takes
  int planned_ = 0;  // positions whose record is worked out
  int paletted_ = 0;  // positions whose palette is chosen
  int diffed_ = 0;   // positions compared with what the frames before leave shown
  int written_ = 0;  // positions the writer is done with
  bool stop_ = false;
  bool fatal_ = false;
  std::string fatalError_;
  TIOParamsVals carried_;  // the record as the last frame in the file left it
  int number_ = 0;         // frames in the file so far
  bool optimising_ = false;  // frames store only what changed
  TGifFrameDiffer differ_;   // touched only by the frame whose turn it is to be compared
  TPaletteCarrier carrier_;  // touched only by the frame whose turn it is to choose its palette
};

}  // namespace vantrel
