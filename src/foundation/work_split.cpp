// work_split - the worker pool behind SplitWork: workers sleep on a condition variable between
// splits and take pieces from one atomic counter, so uneven pieces even out by themselves.
//
// A split waits only for the workers that joined it. A worker joins under the mutex while the
// split is open; the caller closes it once it has run out of pieces itself. A worker that wakes
// late (on a busy machine it may not be scheduled for a while) finds the split closed and goes
// back to sleep, instead of the caller waiting for it to show up.
#include "foundation/work_split.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace drux {

namespace {

// A split inside a piece (or a worker) runs on the spot instead of waiting for itself.
thread_local bool tInsidePiece = false;

int ThreadsFromEnvironment() {
  if (const char* env = std::getenv("DRUX_THREADS"); env != nullptr && *env != '\0') {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && n >= 1) return static_cast<int>(std::min<long>(n, 256));
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : static_cast<int>(std::min<unsigned>(hw, 256));
}

class KWorkPool {
 public:
  explicit KWorkPool(int threads) {
    workers_.reserve(static_cast<size_t>(threads - 1));
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  }
  ~KWorkPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  void Run(int64_t count, int64_t grain, detail::KPieceFn fn, void* body) {
    const int64_t pieces = (count + grain - 1) / grain;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fn_ = fn, body_ = body, count_ = count, grain_ = grain, pieces_ = pieces;
      next_.store(0, std::memory_order_relaxed);
      open_ = true;
      ++generation_;
    }
    wake_.notify_all();
    tInsidePiece = true;
    TakePieces();
    tInsidePiece = false;
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    done_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  void TakePieces() {
    for (;;) {
      const int64_t p = next_.fetch_add(1, std::memory_order_relaxed);
      if (p >= pieces_) return;
      const int64_t begin = p * grain_;
      fn_(body_, begin, std::min(count_, begin + grain_));
    }
  }

  void WorkerLoop() {
    tInsidePiece = true;
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        if (!open_) continue;
        ++busy_;
      }
      TakePieces();
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stopping_ = false;
  bool open_ = false;  // the current split still takes workers
  uint64_t generation_ = 0;
  int busy_ = 0;  // workers that joined the current split and have not finished
  // The current split; written under the mutex before the generation changes.
  detail::KPieceFn fn_ = nullptr;
  void* body_ = nullptr;
  int64_t count_ = 0, grain_ = 1, pieces_ = 0;
  std::atomic<int64_t> next_{0};
};

struct KPoolState {
  std::mutex mutex;  // guards starting and replacing the pool
  int threads = 0;   // 0: not decided yet
  std::unique_ptr<KWorkPool> pool;
};

KPoolState& PoolState() {
  static KPoolState state;
  return state;
}

}  // namespace

int WorkThreadCount() {
  KPoolState& s = PoolState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.threads == 0) s.threads = ThreadsFromEnvironment();
  return s.threads;
}

void SetWorkThreadCount(int threads) {
  KPoolState& s = PoolState();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int n = threads >= 1 ? std::min(threads, 256) : ThreadsFromEnvironment();
  if (n == s.threads) return;
  s.pool.reset();
  s.threads = n;
}

namespace detail {

void RunSplit(int64_t count, int64_t grain, KPieceFn fn, void* body) {
  if (count <= 0) return;
  grain = std::max<int64_t>(grain, 1);
  KWorkPool* pool = nullptr;
  if (!tInsidePiece && count > grain) {
    KPoolState& s = PoolState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.threads == 0) s.threads = ThreadsFromEnvironment();
    if (s.threads > 1 && s.pool == nullptr) s.pool = std::make_unique<KWorkPool>(s.threads);
    pool = s.pool.get();
  }
  if (pool == nullptr) {
    fn(body, 0, count);
    return;
  }
  // About sixteen pieces per thread: uneven rows even out, and so does a worker that loses its
  // core to another process for a while (the others take its share), at little hand-over cost.
  const int64_t split = 16 * static_cast<int64_t>(WorkThreadCount());
  pool->Run(count, std::max(grain, (count + split - 1) / split), fn, body);
}

}  // namespace detail

}  // namespace drux
