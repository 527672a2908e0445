// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/Parallel.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ScopedThreadCount.h"

TEST(ParallelFor, CoversEveryIndexOnceWithFixedChunks) {
  std::vector<std::atomic<int>> hits(1001);
  std::vector<std::pair<int, int>> chunks(11);
  vl::ParallelFor(0, 1001, 100, [&](int b, int e) {
    // Chunks start at multiples of 100, so b / 100 gives each its own element and no lock is
    // needed. The 1001 indices make 11 chunks, the last one holding index 1000 alone.
    chunks[b / 100] = {b, e};
    for (int i = b; i < e; ++i)
      hits[i]++;
  });
  for (auto& h : hits)
    EXPECT_EQ(h.load(), 1);
  EXPECT_EQ(chunks[10], (std::pair{1000, 1001}));
}

TEST(ParallelFor, RethrowsTheFirstFailureOnTheCaller) {
  EXPECT_THROW(vl::ParallelFor(0, 100, 1,
                               [](int b, int) {
                                 if (b == 42) throw std::runtime_error("chunk failed");
                               }),
               std::runtime_error);
}

TEST(ParallelFor, OneThreadRunsInOrderOnTheCaller) {
  const vltest::TScopedThreadCount oneThread(1);
  std::vector<int> order;
  // The push_back has no lock and is valid only because the guard leaves one thread. Five indices
  // split into [0, 2), [2, 4) and [4, 5).
  vl::ParallelFor(0, 5, 2, [&](int b, int) { order.push_back(b); });
  EXPECT_EQ(order, (std::vector<int>{0, 2, 4}));
}

TEST(ParallelFor, NestedAndConcurrentLoopsFinishWithEveryIndexOnce) {
  // Loops inside loops and loops from several threads at once share the one pool.
  constexpr int kOuter = 16, kInner = 500;
  std::vector<std::atomic<int>> hits(kOuter * kInner);
  // Each caller owns four rows of 500 counters: offset 8 covers rows 8 .. 11. A chunk of 37 does
  // not divide 500, so the last inner one is the short 481 .. 499.
  auto nested = [&](int offset) {
    vl::ParallelFor(0, kOuter / 4, 1, [&](int ob, int oe) {
      for (int o = ob; o < oe; ++o)
        vl::ParallelFor(0, kInner, 37, [&](int b, int e) {
          for (int i = b; i < e; ++i)
            hits[(offset + o) * kInner + i]++;
        });
    });
  };
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back(nested, t * (kOuter / 4));
  for (auto& c : callers)
    c.join();
  for (auto& h : hits)
    ASSERT_EQ(h.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// Ordered pipelines

namespace {

/// Items whose cost varies a lot, so that later ones often finish before earlier ones.
long long SlowSquare(std::size_t i) {
  volatile long long sink = 0;
  // The count jumps about with i: 15838 rounds for item 2, but 23757 % 20000 = 3757 for item 3.
  // The volatile sink keeps the compiler from dropping the loop.
  for (std::size_t k = 0; k < (i * 7919) % 20000; ++k)
    sink = sink + static_cast<long long>(k);
  return static_cast<long long>(i * i) + sink * 0;
}

// The destructor sets 0, not the count found on entry, so an inner guard would not give an outer
// one its count back.
struct TScopedThreads {
  explicit TScopedThreads(int count) { vl::SetParallelThreadCount(count); }
  ~TScopedThreads() { vl::SetParallelThreadCount(0); }
};

}  // namespace

TEST(ParallelOrdered, TakesEveryResultInOrderOnTheCallingThread) {
  for (int threads : {1, 8}) {
    TScopedThreads scoped(threads);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    std::vector<std::size_t> order;
    bool allOnCaller = true;
    vl::ParallelOrdered<long long>(
        500,
        [&](std::size_t i) {
          const int now = ++inFlight;
          // Raises the maximum without a lock. A failed exchange reloads seen: with now = 5 and
          // another thread storing 6, the loop ends because 5 > 6 is false.
          for (int seen = mostInFlight;
               now > seen && !mostInFlight.compare_exchange_weak(seen, now);)
            ;
          return SlowSquare(i);
        },
        [&](std::size_t i, long long& result) {
          --inFlight;
          allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
          EXPECT_EQ(result, static_cast<long long>(i * i));
          order.push_back(i);
        });
    ASSERT_EQ(order.size(), 500u) << threads;
    for (std::size_t i = 0; i < order.size(); ++i)
      ASSERT_EQ(order[i], i);
    EXPECT_TRUE(allOnCaller);
    // Made but not yet taken: never more than the slots.
    EXPECT_LE(mostInFlight.load(), static_cast<int>(vl::ParallelOrderedSlotCount(500)));
  }
}

// Fewer slots than threads leaves workers waiting for a slot until the end: each must still
// be let go, and every item taken once, in order.
TEST(ParallelOrdered, EverySlotCountEndsWithEveryItemInOrder) {
  for (int threads : {3, 8})
    for (std::size_t slots : {1u, 2u, 7u}) {
      TScopedThreads scoped(threads);
      std::vector<long long> results(slots);
      std::size_t next = 0;
      bool inOrder = true;
      vl::ParallelOrderedSlots(
          300, slots, [&](std::size_t i, std::size_t slot) { results[slot] = SlowSquare(i); },
          [&](std::size_t i, std::size_t slot) {
            inOrder = inOrder && i == next++ && results[slot] == static_cast<long long>(i * i);
          });
      EXPECT_TRUE(inOrder && next == 300) << threads << " threads, " << slots << " slots";
    }
}

TEST(ParallelOrdered, FailureOfMakeOrTakeStopsAndIsRethrownOnTheCaller) {
  TScopedThreads scoped(6);
  for (const bool inTake : {false, true}) {
    std::atomic<std::size_t> made{0};
    std::size_t taken = 0;
    EXPECT_THROW(vl::ParallelOrdered<int>(
                     10000,
                     [&](std::size_t i) {
                       ++made;
                       if (!inTake && i == 40) throw std::runtime_error("make failed");
                       return static_cast<int>(i);
                     },
                     [&](std::size_t i, int&) {
                       if (inTake && i == 40) throw std::runtime_error("take failed");
                       ++taken;
                     }),
                 std::runtime_error);
    // Item 40 fails at its turn in the order, so items 0 .. 39 are taken first, whether make or
    // take throws.
    EXPECT_EQ(taken, 40u);
    EXPECT_LT(made.load(), 1000u);  // stopped, not run to the end
  }
}

TEST(ParallelOrdered, MakeMayRunParallelLoopsAndPipelinesMayNest) {
  TScopedThreads scoped(8);
  std::vector<long long> sums;
  vl::ParallelOrdered<long long>(
      24,
      [](std::size_t i) {
        std::vector<long long> parts(10);
        vl::ParallelFor(0, 10, 1, [&](int b, int) { parts[b] = static_cast<long long>(i) * b; });
        long long inner = 0;
        vl::ParallelOrdered<long long>(
            5, [](std::size_t j) { return static_cast<long long>(j); },
            [&](std::size_t, long long& r) { inner += r; });
        long long sum = inner;
        for (long long p : parts)
          sum += p;
        return sum;
      },
      [&](std::size_t, long long& r) { sums.push_back(r); });
  ASSERT_EQ(sums.size(), 24u);
  // The loop adds i * (0 + .. + 9) = 45 * i and the inner pipeline 0 + 1 + 2 + 3 + 4 = 10; item 2
  // gives 100.
  for (std::size_t i = 0; i < sums.size(); ++i)
    EXPECT_EQ(sums[i], static_cast<long long>(i) * 45 + 10);
}

TEST(RunInBackground, RunsEveryJobOnAnotherThreadWhileTheCallerGoesOn) {
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 4; ++i)
    vl::RunInBackground([&] {
      std::unique_lock guard(lock);
      changed.wait(guard, [&] { return released; });
      threads.push_back(std::this_thread::get_id());
      changed.notify_all();
    });
  // The jobs wait for the caller, so they cannot have run on it.
  {
    std::lock_guard guard(lock);
    released = true;
  }
  changed.notify_all();
  std::unique_lock guard(lock);
  ASSERT_TRUE(
      changed.wait_for(guard, std::chrono::seconds(20), [&] { return threads.size() == 4; }));
  for (const std::thread::id id : threads)
    EXPECT_NE(id, std::this_thread::get_id());
  // A loop still runs beside background jobs.
  guard.unlock();
  std::atomic<int> sum{0};
  vl::ParallelFor(0, 1000, 10, [&](int b, int e) { sum += e - b; });
  EXPECT_EQ(sum.load(), 1000);
}

// ---------------------------------------------------------------------------------------------
// Threads that cannot be started

namespace {

std::size_t VirtualMemorySize() {
  std::ifstream status("/proc/self/status");
  // The kernel reports this line in kB, hence the factor 1024. The prefix is 7 characters long,
  // and stoul skips the blanks and stops at the unit.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

/// Runs a loop and a pipeline with the address space limited to `headroom` bytes above what
/// the process uses: room for a few thread stacks or for none. Exits 0 when both gave every
/// item; a hang ends by the alarm.
[[noreturn]] void RunWithAddressSpaceHeadroom(std::size_t headroom) {
  ::alarm(60);
  const rlimit limit{VirtualMemorySize() + headroom, RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  std::vector<int> hits(4000, 0);
  vl::ParallelFor(0, 4000, 10, [&](int b, int e) {
    for (int i = b; i < e; ++i)
      hits[i]++;
  });
  for (int h : hits)
    if (h != 1) std::_Exit(4);
  std::size_t next = 0;
  bool inOrder = true;
  vl::ParallelOrdered<std::size_t>(
      300, [](std::size_t i) { return i; },
      [&](std::size_t i, std::size_t& r) { inOrder = inOrder && i == next++ && r == i; });
  if (!inOrder || next != 300) std::_Exit(5);
  // A background job runs on a worker, a thread of its own, or at last on the caller.
  std::mutex lock;
  std::condition_variable ran;
  int jobs = 0;
  for (int i = 0; i < 3; ++i)
    vl::RunInBackground([&] {
      std::lock_guard guard(lock);
      ++jobs;
      ran.notify_all();
    });
  std::unique_lock guard(lock);
  std::_Exit(ran.wait_for(guard, std::chrono::seconds(30), [&] { return jobs == 3; }) ? 0 : 6);
}

}  // namespace

TEST(ParallelPool, WorksWithTheThreadsItCouldStartDownToNone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#endif
  // A fresh process, so that the pool is started under the limit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr std::size_t kMiB = 1 << 20;
  // With the common default stack of 8 MiB, 4 MiB has room for no thread and 40 MiB for a few.
  for (const std::size_t headroom : {4 * kMiB, 40 * kMiB})
    EXPECT_EXIT(RunWithAddressSpaceHeadroom(headroom), ::testing::ExitedWithCode(0), "")
        << headroom / kMiB << " MiB";
}
