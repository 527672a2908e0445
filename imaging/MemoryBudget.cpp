// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/MemoryBudget.h"

#include <algorithm>

namespace vl {

// Keeps one count of held bytes under a mutex: Take blocks until a request fits, and its lease
// returns the bytes through Give, which wakes the waiters.
TMemoryBudget::TLease& TMemoryBudget::TLease::operator=(TLease&& other) noexcept {
  if (this != &other) {
    Release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
  }
  return *this;
}

void TMemoryBudget::TLease::Release() {
  if (budget_) budget_->Give(bytes_);
  budget_ = nullptr;
}

std::uint64_t TMemoryBudget::Total() const {
  const std::lock_guard lock(mutex_);
  return total_;
}

void TMemoryBudget::SetTotal(std::uint64_t totalBytes) {
  {
    const std::lock_guard lock(mutex_);
    total_ = totalBytes;
  }
  freed_.notify_all();
}

std::uint64_t TMemoryBudget::Held() const {
  const std::lock_guard lock(mutex_);
  return held_;
}

TMemoryBudget::TLease TMemoryBudget::Take(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  // With a total of 100 and 60 held, 50 waits; 250 counts as 100 and waits until nothing is held.
  freed_.wait(lock, [&] { return held_ == 0 || held_ + std::min(bytes, total_) <= total_; });
  // Worked out after the wait, during which SetTotal may have changed the total.
  const std::uint64_t taken = std::min(bytes, total_);
  held_ += taken;
  return TLease(this, taken);
}

void TMemoryBudget::Give(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    held_ -= std::min(bytes, held_);
  }
  // Waiters want different amounts: a single one woken might not fit while another would.
  freed_.notify_all();
}

}  // namespace vl
