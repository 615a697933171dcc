// The record of a decoder nested in a page's load (the JPEG strips of old-style JPEG pages):
// the nested decoder's failure can be forgiven without touching the page's flag, and a cancel
// of the page reaches the nested decoder and stays a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "imaging/formats/nested_progress.h"

namespace vantrel {
namespace {

// Stands in for a nested decoder: reports each row, stops at its flag, fails at row failAt.
int DecodeRows(ProgressRecord& progress, int rows, int failAt, const std::function<void(int)>& atRow = nullptr) {
  progress.SetWorkUnits(rows);
  int done = 0;
  for (; done < rows && !progress.Aborted(); ++done) {
    if (done == failAt) {
      progress.Fail(TLoadOutcome::BadData, "strip data");
      break;
    }
    if (atRow) atRow(done);
    progress.Report(done + 1);
  }
  return done;
}

TEST(NestedProgress, ForgivenFailureLeavesThePageAloneAndACancelStaysACancel) {
  std::atomic<bool> pageFlag{false};
  ProgressRecord page;
  page.aborting = &pageFlag;

  TNestedProgress failing(page);
  EXPECT_EQ(DecodeRows(failing.record, 10, 7), 7);
  EXPECT_TRUE(failing.NestedFailed());
  EXPECT_FALSE(failing.CallerStopped());
  EXPECT_FALSE(pageFlag.load());  // forgiving the strip needs nothing cleared
  EXPECT_EQ(page.Outcome(), TLoadOutcome::Done);

  // The page is cancelled while the nested decoder runs (from the window's thread, in the program).
  TNestedProgress cancelled(page);
  EXPECT_EQ(DecodeRows(cancelled.record, 10, 9, [&](int row) { pageFlag = row == 4 || pageFlag; }), 5);
  EXPECT_TRUE(cancelled.CallerStopped());
  EXPECT_FALSE(cancelled.NestedFailed());
  EXPECT_EQ(page.Outcome(), TLoadOutcome::Cancelled);

  // A nested decoder started after the cancel stops at once.
  TNestedProgress late(page);
  EXPECT_EQ(DecodeRows(late.record, 10, -1), 0);
}

}  // namespace
}  // namespace vantrel
