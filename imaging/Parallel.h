// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Data-parallel loops and ordered pipelines for the imaging core and the browser. Loop work is
/// split into fixed chunks whose bounds depend only on the range and the chunk size, never on
/// the number of threads, so a loop whose chunks write disjoint outputs gives the same bytes on
/// any machine. Both run on however many worker threads could be started, down to the calling
/// thread alone.

#include <cstddef>
#include <functional>
#include <vector>

namespace vl {

/// Number of worker threads used by ParallelFor (at least 1).
int ParallelThreadCount();

/// Limits the workers (1 makes every loop run on the calling thread); 0 restores the default.
void SetParallelThreadCount(int count);

/// Calls body(chunkBegin, chunkEnd) for consecutive chunks of [begin, end), each at most
/// chunkSize long, spread over the worker threads; returns when all are done. The first
/// exception thrown by a chunk is rethrown on the calling thread after the others finish.
void ParallelFor(int begin, int end, int chunkSize, const std::function<void(int, int)>& body);

/// Runs job on one of the worker threads, later, and returns at once; jobs start in the order
/// given, whenever a worker is free of other jobs and loops. The job must catch its own
/// exceptions (one that escapes is dropped). A parallel loop inside it runs on its worker alone.
/// Without any worker thread the job runs on a thread of its own, or at last on the caller.
void RunInBackground(std::function<void()> job);

/// Slots ParallelOrderedSlots uses for `count` items: a few per thread, at most `count`.
std::size_t ParallelOrderedSlotCount(std::size_t count);

/// The type-free form of ParallelOrdered: produce(item, slot) leaves item's result in the
/// caller's slot `slot` (< slotCount), consume(item, slot) takes it on the calling thread, in
/// item order. A slot is reused only after its item was consumed.
void ParallelOrderedSlots(std::size_t count, std::size_t slotCount,
                          const std::function<void(std::size_t, std::size_t)>& produce,
                          const std::function<void(std::size_t, std::size_t)>& consume);

/// An ordered pipeline: make(i) computes the items 0 .. count-1 on all cores (the calling
/// thread included), and take(i, result) receives them on the calling thread strictly in order
/// of i, each as soon as it and every item before it are made, so take may report progress and
/// change state as a loop on one thread would. Only a few items per thread are made ahead of
/// the one being waited for. The first exception of make or take stops the pipeline and is
/// rethrown on the calling thread after the items in progress finish.
template <class TResult, class TMake, class TTake>
void ParallelOrdered(std::size_t count, TMake&& make, TTake&& take) {
  std::vector<TResult> results(ParallelOrderedSlotCount(count));
  ParallelOrderedSlots(
      count, results.size(),
      [&](std::size_t item, std::size_t slot) { results[slot] = make(item); },
      [&](std::size_t item, std::size_t slot) {
        take(item, results[slot]);
        results[slot] = TResult{};
      });
}

}  // namespace vl
