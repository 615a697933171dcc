/*
 * Turns a load outcome into message text, and a caught exception into a recorded load failure. The
 * exception path goes through ProgressRecord::Fail, so a reason given earlier, or a cancel by the
 * caller, takes precedence over the exception.
 */
#include "imaging/core/progress.h"

#include <exception>
#include <new>

#include "imaging/core/stream.h"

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

void FailForCurrentException(ProgressRecord& progress, std::string_view format) {
  auto detail = [&](const char* what) { return std::string(format) + ": " + what; };
  try {
    // Rethrows the exception being handled so that the clauses below can sort it by type; with
    // none active, this would terminate the program.
    throw;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its clause must stay ahead of that one or the
    // outcome would be Failed.
    progress.Fail(TLoadOutcome::OutOfMemory);
  } catch (const StreamError& e) {
    progress.Fail(TLoadOutcome::Truncated, detail(e.what()));
  } catch (const std::exception& e) {
    progress.Fail(TLoadOutcome::Failed, detail(e.what()));
  } catch (...) {
    progress.Fail(TLoadOutcome::Failed);
  }
}

}  // namespace vantrel
