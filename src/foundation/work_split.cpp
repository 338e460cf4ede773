// work_split - the worker pool behind SplitWork: workers take pieces from one atomic counter, so
// uneven pieces even out by themselves. Between splits a worker spins for up to 0.5 ms (mesh work
// hands over splits of a fraction of a millisecond in quick succession, with serial stretches of
// 0.1 to 0.3 ms between them: a Subdiv's copy and first topology search come before its first
// split; waking a sleeping worker on a virtual machine can take as long as the split) and then
// sleeps on a condition variable.
//
// A split waits only for the workers that joined it. A worker joins while the split is open; the
// caller closes it once it has run out of pieces itself. A worker that wakes late (on a busy
// machine it may not be scheduled for a while) finds the split closed and goes back to waiting,
// instead of the caller waiting for it to show up.
#include "foundation/work_split.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
      stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  void Run(int64_t count, int64_t grain, detail::KPieceFn fn, void* body) {
    // No worker is inside a split here (the last one waited for them all), so the split's
    // fields can change; opening it and then the new generation publish them.
    fn_ = fn, body_ = body, count_ = count, grain_ = grain;
    ends_.store(static_cast<uint64_t>((count + grain - 1) / grain), std::memory_order_relaxed);
    joined_.store(kOpen);
    generation_.fetch_add(1);
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      wake_.notify_all();
    }
    tInsidePiece = true;
    TakePieces(true);
    tInsidePiece = false;
    // Close the split: from now on no worker joins it, and those inside finish their pieces.
    if ((joined_.fetch_and(~kOpen) & ~kOpen) == 0) return;
    if (Spin([&] { return joined_.load() == 0; })) return;
    std::unique_lock<std::mutex> lock(mutex_);
    callerWaiting_.store(true);
    done_.wait(lock, [&] { return joined_.load() == 0; });
    callerWaiting_.store(false);
  }

 private:
  static constexpr int64_t kOpen = int64_t{1} << 40;

  // Busy-waits a little and says whether `ready` came true.
  template <typename Ready>
  static bool Spin(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
    for (int i = 0;; ++i) {
      if (ready()) return true;
      if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) return false;
      Pause();
    }
  }
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  // The caller takes pieces from the front, the workers from the back, until they meet. Every
  // thread then works on the same end of the index range in split after split, so what one loop
  // writes is mostly read by the next one on the same core (handing cache lines between cores,
  // on some machines between separate caches, cost more than the work).
  void TakePieces(bool front) {
    for (;;) {
      uint64_t e = ends_.load(std::memory_order_relaxed);
      int64_t p;
      do {
        const uint64_t first = e >> 32, end = e & 0xffffffffu;
        if (first >= end) return;
        p = static_cast<int64_t>(front ? first : end - 1);
      } while (!ends_.compare_exchange_weak(e, front ? e + (uint64_t{1} << 32) : e - 1,
                                            std::memory_order_relaxed));
      const int64_t begin = p * grain_;
      fn_(body_, begin, std::min(count_, begin + grain_));
    }
  }

  // Joins the open split, if there is one; a split closed in the meantime is left alone.
  bool Join() {
    int64_t j = joined_.load();
    while (j & kOpen)
      if (joined_.compare_exchange_weak(j, j + 1)) return true;
    return false;
  }

  void Leave() {
    if (joined_.fetch_sub(1) == 1 && callerWaiting_.load()) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }

  void WorkerLoop() {
    tInsidePiece = true;
    uint64_t seen = 0;
    for (;;) {
      if (!Spin([&] { return generation_.load() != seen || stopping_.load(); })) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1);
        wake_.wait(lock, [&] { return stopping_.load() || generation_.load() != seen; });
        sleepers_.fetch_sub(1);
      }
      if (stopping_.load()) return;
      seen = generation_.load();
      if (!Join()) continue;
      TakePieces(false);
      Leave();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;  // only for sleeping and waking
  std::condition_variable wake_, done_;
  // Sequentially consistent throughout: a worker going to sleep and a caller deciding whether to
  // wake anybody each see the other's store.
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> generation_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> callerWaiting_{false};
  // kOpen while the split takes workers, plus the number of workers inside it.
  std::atomic<int64_t> joined_{0};
  // The current split; written before it opens.
  detail::KPieceFn fn_ = nullptr;
  void* body_ = nullptr;
  int64_t count_ = 0, grain_ = 1;
  // The pieces not taken yet: the first one in the high 32 bits, the end in the low ones.
  std::atomic<uint64_t> ends_{0};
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
