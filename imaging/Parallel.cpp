#include "imaging/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vl {
namespace {

std::atomic<int> g_threadLimit{0};
thread_local bool t_insidePoolWork = false;

int DefaultThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

// One loop handed to the pool: chunks are claimed from a shared counter by the caller and by
// the workers that join, so the split never depends on how many threads take part.
struct TJob {
  const std::function<void(int, int)>* Body = nullptr;
  int Begin = 0;
  int End = 0;
  int ChunkSize = 1;
  long long ChunkCount = 0;
  int MaxHelpers = 0;
  std::atomic<long long> Next{0};
  std::atomic<bool> Failed{false};
  std::mutex ErrorLock;
  std::exception_ptr FirstError;

  void RunChunks() {
    for (long long c; !Failed.load() && (c = Next.fetch_add(1)) < ChunkCount;) {
      const int b = Begin + static_cast<int>(c * ChunkSize);
      const int e =
          static_cast<int>(std::min<long long>(End, static_cast<long long>(b) + ChunkSize));
      try {
        (*Body)(b, e);
      } catch (...) {
        std::lock_guard guard(ErrorLock);
        if (!FirstError) FirstError = std::current_exception();
        Failed.store(true);
      }
    }
  }
};

// Worker threads that live for the whole run; starting threads per loop costs milliseconds
// on a busy machine, more than a point operation on a large picture takes.
class TThreadPool {
 public:
  static TThreadPool& Instance() {
    static TThreadPool* pool = new TThreadPool(DefaultThreadCount() - 1);  // lives to exit
    return *pool;
  }

  int WorkerCount() const { return static_cast<int>(workers_.size()); }

  /// Runs the job on the caller and up to job.MaxHelpers workers; false when another loop
  /// holds the pool (the caller then runs the job alone).
  bool Run(TJob& job) {
    std::unique_lock submit(submitLock_, std::try_to_lock);
    if (!submit.owns_lock()) return false;
    {
      std::lock_guard guard(lock_);
      job_ = &job;
      joined_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    t_insidePoolWork = true;
    job.RunChunks();
    t_insidePoolWork = false;
    std::unique_lock guard(lock_);
    job_ = nullptr;  // late workers find nothing to join
    done_.wait(guard, [this] { return active_ == 0; });
    return true;
  }

 private:
  explicit TThreadPool(int workers) {
    for (int i = 0; i < workers; ++i)
      workers_.emplace_back([this] { WorkerLoop(); });
    for (auto& w : workers_)
      w.detach();
  }

  void WorkerLoop() {
    t_insidePoolWork = true;
    unsigned long long seen = 0;
    for (;;) {
      TJob* job = nullptr;
      {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [&] { return generation_ != seen; });
        seen = generation_;
        if (!job_ || joined_ >= job_->MaxHelpers) continue;
        job = job_;
        ++joined_;
        ++active_;
      }
      job->RunChunks();
      {
        std::lock_guard guard(lock_);
        --active_;
      }
      done_.notify_all();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex submitLock_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  TJob* job_ = nullptr;
  unsigned long long generation_ = 0;
  int joined_ = 0;
  int active_ = 0;
};

}  // namespace

int ParallelThreadCount() {
  const int limit = g_threadLimit.load();
  return limit > 0 ? limit : DefaultThreadCount();
}

void SetParallelThreadCount(int count) {
  g_threadLimit.store(std::max(count, 0));
}

void ParallelFor(int begin, int end, int chunkSize, const std::function<void(int, int)>& body) {
  if (end <= begin) return;
  TJob job;
  job.Body = &body;
  job.Begin = begin;
  job.End = end;
  job.ChunkSize = std::max(chunkSize, 1);
  job.ChunkCount = (static_cast<long long>(end) - begin + job.ChunkSize - 1) / job.ChunkSize;
  job.MaxHelpers = static_cast<int>(std::min<long long>(ParallelThreadCount(), job.ChunkCount)) - 1;

  // A loop inside a loop (a worker's chunk calling another parallel routine) runs on its own
  // thread: the pool is already busy with the outer loop.
  const bool parallel = job.MaxHelpers > 0 && !t_insidePoolWork;
  if (!parallel || !TThreadPool::Instance().Run(job)) job.RunChunks();
  if (job.FirstError) std::rethrow_exception(job.FirstError);
}

}  // namespace vl
