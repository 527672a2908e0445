#include "imaging/Parallel.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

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
  vl::SetParallelThreadCount(1);
  std::vector<int> order;
  vl::ParallelFor(0, 5, 2, [&](int b, int) { order.push_back(b); });
  vl::SetParallelThreadCount(0);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 4}));
}
