#include "imaging/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vl {
namespace {

std::atomic<int> g_threadLimit{0};

int DefaultThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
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
  chunkSize = std::max(chunkSize, 1);
  const long long chunkCount = (static_cast<long long>(end) - begin + chunkSize - 1) / chunkSize;
  const int threads = static_cast<int>(std::min<long long>(ParallelThreadCount(), chunkCount));
  if (threads <= 1) {
    for (long long c = 0; c < chunkCount; ++c) {
      const int b = begin + static_cast<int>(c * chunkSize);
      body(b, static_cast<int>(std::min<long long>(end, static_cast<long long>(b) + chunkSize)));
    }
    return;
  }

  std::atomic<long long> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  std::mutex errorLock;
  auto work = [&] {
    for (long long c; !failed.load() && (c = next.fetch_add(1)) < chunkCount;) {
      const int b = begin + static_cast<int>(c * chunkSize);
      const int e =
          static_cast<int>(std::min<long long>(end, static_cast<long long>(b) + chunkSize));
      try {
        body(b, e);
      } catch (...) {
        std::lock_guard guard(errorLock);
        if (!firstError) firstError = std::current_exception();
        failed.store(true);
      }
    }
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  for (int t = 1; t < threads; ++t)
    helpers.emplace_back(work);
  work();
  helpers.clear();  // joins
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace vl
