#pragma once
/// Data-parallel loops for the imaging core. Work is split into fixed chunks whose bounds
/// depend only on the range and the chunk size, never on the number of threads, so a loop
/// whose chunks write disjoint outputs gives the same bytes on any machine.

#include <functional>

namespace vl {

/// Number of worker threads used by ParallelFor (at least 1).
int ParallelThreadCount();

/// Limits the workers (1 makes every loop run on the calling thread); 0 restores the default.
void SetParallelThreadCount(int count);

/// Calls body(chunkBegin, chunkEnd) for consecutive chunks of [begin, end), each at most
/// chunkSize long, spread over the worker threads; returns when all are done. The first
/// exception thrown by a chunk is rethrown on the calling thread after the others finish.
void ParallelFor(int begin, int end, int chunkSize, const std::function<void(int, int)>& body);

}  // namespace vl
