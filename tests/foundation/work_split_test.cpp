// The work pool: pieces cover a loop exactly once for any count, grain and thread count, splits
// inside a piece run on the spot, and a pool of two really runs pieces on two threads.
#include "foundation/work_split.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace drux {
namespace {

class WorkSplit : public ::testing::Test {
 protected:
  void TearDown() override { SetWorkThreadCount(0); }
};

TEST_F(WorkSplit, PiecesCoverTheLoopExactlyOnce) {
  for (int threads : {1, 2, 7}) {
    SetWorkThreadCount(threads);
    EXPECT_EQ(WorkThreadCount(), threads);
    for (int64_t count : {0, 1, 2, 5, 64, 1000, 100003})
      for (int64_t grain : {0, 1, 7, 1000, 200000}) {
        SCOPED_TRACE(::testing::Message()
                     << threads << " threads, count " << count << ", grain " << grain);
        std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
        std::atomic<int64_t> shortPieces{0};
        SplitWork(count, grain, [&](int64_t begin, int64_t end) {
          ASSERT_LE(0, begin);
          ASSERT_LT(begin, end);
          ASSERT_LE(end, count);
          if (end - begin < grain && end != count) ++shortPieces;
          for (int64_t i = begin; i < end; ++i) ++hits[static_cast<size_t>(i)];
        });
        int64_t wrong = 0;
        for (auto& h : hits) wrong += h.load() != 1;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(shortPieces.load(), 0);
      }
  }
}

TEST_F(WorkSplit, SplitInsideAPieceRunsOnTheSpot) {
  SetWorkThreadCount(4);
  constexpr int64_t kOuter = 16, kInner = 100;
  std::vector<std::atomic<int>> hits(kOuter * kInner);
  SplitWork(kOuter, 1, [&](int64_t b, int64_t e) {
    for (int64_t o = b; o < e; ++o) {
      const std::thread::id outer = std::this_thread::get_id();
      SplitWork(kInner, 1, [&](int64_t ib, int64_t ie) {
        EXPECT_EQ(std::this_thread::get_id(), outer);
        for (int64_t i = ib; i < ie; ++i) ++hits[static_cast<size_t>(o * kInner + i)];
      });
    }
  });
  for (auto& h : hits) ASSERT_EQ(h.load(), 1);
}

TEST_F(WorkSplit, TwoThreadsRunPiecesSideBySide) {
  // Each piece waits until a second thread has taken a piece too: on a pool of one that never
  // happens and the wait ends on its time limit.
  SetWorkThreadCount(2);
  std::mutex m;
  std::condition_variable cv;
  std::set<std::thread::id> seen;
  bool together = false;
  SplitWork(8, 1, [&](int64_t, int64_t) {
    std::unique_lock<std::mutex> lock(m);
    seen.insert(std::this_thread::get_id());
    if (seen.size() >= 2) {
      together = true;
      cv.notify_all();
    }
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return together; });
  });
  EXPECT_TRUE(together);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WorkSplit, OneThreadRunsEverythingOnTheCaller) {
  SetWorkThreadCount(1);
  const std::thread::id caller = std::this_thread::get_id();
  int pieces = 0;
  SplitWork(1000, 1, [&](int64_t b, int64_t e) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(e, 1000);
    ++pieces;
  });
  EXPECT_EQ(pieces, 1);
}

}  // namespace
}  // namespace drux
