#include "imaging/Parallel.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ScopedThreadCount.h"

TEST(ParallelFor, CoversEveryIndexOnceWithFixedChunks) {
  std::vector<std::atomic<int>> hits(1001);
  std::vector<std::pair<int, int>> chunks(11);
  vl::ParallelFor(0, 1001, 100, [&](int b, int e) {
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
  vl::ParallelFor(0, 5, 2, [&](int b, int) { order.push_back(b); });
  EXPECT_EQ(order, (std::vector<int>{0, 2, 4}));
}

TEST(ParallelFor, NestedAndConcurrentLoopsFinishWithEveryIndexOnce) {
  // Loops inside loops and loops from several threads at once share the one pool.
  constexpr int kOuter = 16, kInner = 500;
  std::vector<std::atomic<int>> hits(kOuter * kInner);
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
