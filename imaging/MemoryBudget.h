// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Memory shared by workers that decode pictures at the same time: each takes what its decode
/// will hold before it starts and gives it back when done, waiting while the others hold too
/// much, so that many large pictures are not all in memory at once.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vl {

class TMemoryBudget {
 public:
  /// What one decode holds; given back when the lease ends.
  class TLease {
   public:
    TLease() = default;
    TLease(TLease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
      other.budget_ = nullptr;
    }
    TLease& operator=(TLease&& other) noexcept;
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;
    ~TLease() { Release(); }
    std::uint64_t Bytes() const { return budget_ ? bytes_ : 0; }

   private:
    friend class TMemoryBudget;
    TLease(TMemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    void Release();
    TMemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  explicit TMemoryBudget(std::uint64_t totalBytes) : total_(totalBytes) {}
  TMemoryBudget(const TMemoryBudget&) = delete;
  TMemoryBudget& operator=(const TMemoryBudget&) = delete;

  std::uint64_t Total() const;
  /// Changes the whole budget (for a smaller machine or a test); leases held keep theirs.
  void SetTotal(std::uint64_t totalBytes);
  /// Whether a decode of `bytes` can ever be given them.
  bool Fits(std::uint64_t bytes) const { return bytes <= Total(); }
  /// Waits until `bytes` fit beside what the other leases hold and takes them. A request larger
  /// than the whole budget waits for all others to end and then holds the whole budget (callers
  /// refuse those first, with Fits).
  TLease Take(std::uint64_t bytes);
  /// Bytes the leases hold now.
  std::uint64_t Held() const;

 private:
  void Give(std::uint64_t bytes);

  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t total_;
  std::uint64_t held_ = 0;
};

}  // namespace vl
