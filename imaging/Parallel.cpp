// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/Parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vl {
namespace {

std::atomic<int> g_threadLimit{0};
thread_local bool t_insidePoolWork = false;

/// Results made ahead per thread in an ordered pipeline: enough to keep every thread busy
/// while the calling thread takes them, few enough to bound what waits in memory.
constexpr std::size_t kOrderedSlotsPerThread = 3;

/// Stack of one worker thread.
constexpr std::size_t kWorkerStackSize = std::size_t{1} << 20;

// The processors this process may run on (a taskset or a container's CPU set leaves fewer than
// the machine has): more threads than these only wait for each other.
int DefaultThreadCount() {
  static const int count = [] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
      return CPU_COUNT(&allowed);
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
  }();
  return count;
}

/// Work the pool shares out: the calling thread runs its part while up to MaxHelpers workers
/// run theirs; both parts must end once the work is done, whoever did it.
class TPoolWork {
 public:
  int MaxHelpers = 0;
  virtual void RunOnCaller() = 0;
  virtual void RunOnWorker() = 0;

 protected:
  ~TPoolWork() = default;
};

/// Remembers the first exception of several threads.
class TFirstError {
 public:
  void Record(std::exception_ptr error) {
    std::lock_guard guard(lock_);
    if (!error_) error_ = std::move(error);
  }
  void RethrowIfAny() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex lock_;
  std::exception_ptr error_;
};

// One loop: chunks are claimed from a shared counter by the caller and by the workers that
// join, so the split never depends on how many threads take part.
class TLoopWork final : public TPoolWork {
 public:
  TLoopWork(int begin, int end, int chunkSize, const std::function<void(int, int)>& body)
      : body_(body), begin_(begin), end_(end), chunkSize_(std::max(chunkSize, 1)) {
    chunkCount_ = (static_cast<long long>(end) - begin + chunkSize_ - 1) / chunkSize_;
    MaxHelpers = static_cast<int>(std::min<long long>(ParallelThreadCount(), chunkCount_)) - 1;
  }

  void RunOnCaller() override { RunChunks(); }
  void RunOnWorker() override { RunChunks(); }
  void RethrowIfFailed() const { error_.RethrowIfAny(); }

 private:
  void RunChunks() {
    for (long long c; !failed_.load() && (c = next_.fetch_add(1)) < chunkCount_;) {
      const int b = begin_ + static_cast<int>(c * chunkSize_);
      const int e =
          static_cast<int>(std::min<long long>(end_, static_cast<long long>(b) + chunkSize_));
      try {
        body_(b, e);
      } catch (...) {
        error_.Record(std::current_exception());
        failed_.store(true);
      }
    }
  }

  const std::function<void(int, int)>& body_;
  int begin_;
  int end_;
  int chunkSize_;
  long long chunkCount_ = 0;
  std::atomic<long long> next_{0};
  std::atomic<bool> failed_{false};
  TFirstError error_;
};

// An ordered pipeline: items are claimed in order by the workers and by the caller, results
// wait in slots (item % slot count), and the caller consumes them strictly in order. An item
// is claimed only while its slot is free, that is once the item slotCount places before it
// was consumed. A failed item waits in its slot like a result: the items before it are still
// consumed, none after it is started, so a failure ends the pipeline where one thread would.
class TOrderedWork final : public TPoolWork {
 public:
  TOrderedWork(std::size_t count, std::size_t slotCount,
               const std::function<void(std::size_t, std::size_t)>& produce,
               const std::function<void(std::size_t, std::size_t)>& consume)
      : produce_(produce),
        consume_(consume),
        count_(count),
        slotCount_(std::max<std::size_t>(slotCount, 1)),
        made_(slotCount_, false),
        errors_(slotCount_),
        failedAt_(count) {
    MaxHelpers = static_cast<int>(std::min<std::size_t>(
                     static_cast<std::size_t>(ParallelThreadCount()), count)) -
                 1;
  }

  void RunOnWorker() override {
    std::unique_lock guard(lock_);
    for (;;) {
      space_.wait(guard, [this] { return stop_ || next_ >= failedAt_ || CanClaim(); });
      if (stop_ || next_ >= failedAt_) return;
      Produce(guard, next_++);
    }
  }

  // The caller makes items itself while the one it waits for is still being made elsewhere.
  void RunOnCaller() override {
    ConsumeAll();
    // Workers still waiting for a slot have nothing left to claim.
    {
      std::lock_guard guard(lock_);
      stop_ = true;
    }
    space_.notify_all();
  }

  void RethrowIfFailed() const { error_.RethrowIfAny(); }

 private:
  void ConsumeAll() {
    for (std::size_t item = 0; item < count_; ++item) {
      std::unique_lock guard(lock_);
      const std::size_t slot = item % slotCount_;
      while (!made_[slot] && !stop_) {
        if (CanClaim())
          Produce(guard, next_++);
        else
          ready_.wait(guard);
      }
      if (stop_) return;
      if (std::exception_ptr error = errors_[slot]) {
        guard.unlock();
        Fail(std::move(error));
        return;
      }
      guard.unlock();
      try {
        consume_(item, slot);
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
      guard.lock();
      made_[slot] = false;
      ++consumed_;
      guard.unlock();
      // One slot came free, so one item can be claimed: waking every waiting worker for it
      // costs more than the items themselves when there are more threads than free cores.
      space_.notify_one();
    }
  }

  bool CanClaim() const { return next_ < failedAt_ && next_ < consumed_ + slotCount_; }

  void Produce(std::unique_lock<std::mutex>& guard, std::size_t item) {
    guard.unlock();
    std::exception_ptr error;
    try {
      produce_(item, item % slotCount_);
    } catch (...) {
      error = std::current_exception();
    }
    guard.lock();
    const bool failed = error != nullptr;
    if (failed) {
      errors_[item % slotCount_] = std::move(error);
      failedAt_ = std::min(failedAt_, item + 1);
    }
    made_[item % slotCount_] = true;
    ready_.notify_one();              // only the caller waits for items
    if (failed) space_.notify_all();  // no worker starts anything after a failed item
  }

  void Fail(std::exception_ptr error) {
    error_.Record(std::move(error));
    {
      std::lock_guard guard(lock_);
      stop_ = true;
    }
    ready_.notify_all();
    space_.notify_all();
  }

  const std::function<void(std::size_t, std::size_t)>& produce_;
  const std::function<void(std::size_t, std::size_t)>& consume_;
  std::size_t count_;
  std::size_t slotCount_;
  std::mutex lock_;
  std::condition_variable ready_;  // an item was made, or the pipeline stopped
  std::condition_variable space_;  // a slot came free, or the pipeline stopped
  std::vector<bool> made_;
  std::vector<std::exception_ptr> errors_;
  std::size_t failedAt_;      // no item from here on is started
  std::size_t next_ = 0;      // next item to claim
  std::size_t consumed_ = 0;  // items consumed so far
  bool stop_ = false;
  TFirstError error_;
};

// Worker threads that live for the whole run; starting threads per loop costs milliseconds
// on a busy machine, more than a point operation on a large picture takes.
class TThreadPool {
 public:
  static TThreadPool& Instance() {
    static TThreadPool* pool = new TThreadPool(DefaultThreadCount() - 1);  // lives to exit
    return *pool;
  }

  /// Runs the work on the caller and up to work.MaxHelpers workers; false when another loop
  /// holds the pool or no worker could be started (the caller then runs the work alone).
  bool Run(TPoolWork& work) {
    if (workerCount_ == 0) return false;
    std::unique_lock submit(submitLock_, std::try_to_lock);
    if (!submit.owns_lock()) return false;
    {
      std::lock_guard guard(lock_);
      work_ = &work;
      joined_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    t_insidePoolWork = true;
    work.RunOnCaller();
    t_insidePoolWork = false;
    std::unique_lock guard(lock_);
    work_ = nullptr;  // late workers find nothing to join
    done_.wait(guard, [this] { return active_ == 0; });
    return true;
  }

  /// Queues a job for the next free worker; false when there is no worker.
  bool RunLater(std::function<void()> job) {
    if (workerCount_ == 0) return false;
    {
      std::lock_guard guard(lock_);
      background_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }

 private:
  // Threads that cannot be started (a process or address-space limit) are done without: the
  // pool works with those it has, down to none.
  explicit TThreadPool(int workers) {
    // The workers run pixel loops and decoders, which keep their data on the heap: a small
    // stack each leaves the address space to the pictures (the default reserves 8 MiB a thread,
    // which under an address-space limit left no room for the work itself).
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, kWorkerStackSize);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    for (int i = 0; i < workers; ++i) {
      pthread_t thread;
      if (pthread_create(&thread, &attributes, &TThreadPool::StartWorker, this) != 0) break;
      ++workerCount_;
    }
    pthread_attr_destroy(&attributes);
  }

  static void* StartWorker(void* pool) {
    static_cast<TThreadPool*>(pool)->WorkerLoop();
    return nullptr;
  }

  void WorkerLoop() {
    t_insidePoolWork = true;
    unsigned long long seen = 0;
    for (;;) {
      TPoolWork* work = nullptr;
      std::function<void()> job;
      {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [&] { return generation_ != seen || !background_.empty(); });
        // A loop the caller waits for comes before a background job.
        if (generation_ == seen || !work_ || joined_ >= work_->MaxHelpers) {
          seen = generation_;
          if (background_.empty()) continue;
          job = std::move(background_.front());
          background_.pop_front();
        } else {
          seen = generation_;
          work = work_;
          ++joined_;
          ++active_;
        }
      }
      if (job) {
        RunJob(job);
        continue;
      }
      work->RunOnWorker();
      {
        std::lock_guard guard(lock_);
        --active_;
      }
      done_.notify_all();
    }
  }

  static void RunJob(const std::function<void()>& job) {
    try {
      job();
    } catch (...) {
      // The job was told to catch its own; nothing may unwind out of a worker.
    }
  }

  int workerCount_ = 0;
  std::deque<std::function<void()>> background_;
  std::mutex submitLock_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  TPoolWork* work_ = nullptr;
  unsigned long long generation_ = 0;
  int joined_ = 0;
  int active_ = 0;
};

/// Runs the work on the pool, or on the calling thread alone for a single thread, inside
/// another pool's work (a worker's chunk calling a parallel routine), or while the pool is
/// busy.
void RunWork(TPoolWork& work) {
  const bool parallel = work.MaxHelpers > 0 && !t_insidePoolWork;
  if (!parallel || !TThreadPool::Instance().Run(work)) work.RunOnCaller();
}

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
  TLoopWork work(begin, end, chunkSize, body);
  RunWork(work);
  work.RethrowIfFailed();
}

void RunInBackground(std::function<void()> job) {
  if (TThreadPool::Instance().RunLater(job)) return;
  try {
    std::thread([job] {
      try {
        job();
      } catch (...) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread could be started at all: the caller does the work itself.
    try {
      job();
    } catch (...) {
    }
  }
}

std::size_t ParallelOrderedSlotCount(std::size_t count) {
  const auto threads = static_cast<std::size_t>(ParallelThreadCount());
  return std::max<std::size_t>(1, std::min(count, threads * kOrderedSlotsPerThread));
}

void ParallelOrderedSlots(std::size_t count, std::size_t slotCount,
                          const std::function<void(std::size_t, std::size_t)>& produce,
                          const std::function<void(std::size_t, std::size_t)>& consume) {
  if (count == 0) return;
  TOrderedWork work(count, slotCount, produce, consume);
  RunWork(work);
  work.RethrowIfFailed();
}

}  // namespace vl
