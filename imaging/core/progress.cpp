#include "imaging/core/progress.h"

namespace vantrel {

std::string_view LoadOutcomeText(TLoadOutcome outcome) {
  switch (outcome) {
    case TLoadOutcome::Done: return "read";
    case TLoadOutcome::Cancelled: return "cancelled";
    case TLoadOutcome::NotFormat: return "not a file of this format";
    case TLoadOutcome::BadHeader: return "damaged header";
    case TLoadOutcome::Truncated: return "truncated file";
    case TLoadOutcome::Unsupported: return "unsupported variant";
    case TLoadOutcome::OverLimits: return "picture too large";
    case TLoadOutcome::OutOfMemory: return "out of memory";
    case TLoadOutcome::IoError: return "file could not be read";
    case TLoadOutcome::BadData: return "damaged picture data";
    case TLoadOutcome::Failed: break;
  }
  return "cannot be read";
}

std::string DescribeLoadOutcome(TLoadOutcome outcome, std::string_view detail) {
  std::string text(LoadOutcomeText(outcome));
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace vantrel
