/*
 * Supplies millisecond tick counts from the monotonic system clock, or from a function installed
 * by SetTickCountSource that replaces it for all three counters. The function lives in a shared
 * pointer guarded by a mutex. An atomic flag lets reads skip the lock while no function is set.
 * Each reader copies its own reference and calls it outside the lock, so a concurrent replacement
 * cannot free it mid-call.
 */
#include "TickCount.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

std::atomic<bool> HasSource{false};
std::mutex SourceLock;
std::shared_ptr<std::function<Cardinal()>> Source;

UInt64 MonotonicMs() {
  struct timespec Ts;
  ::clock_gettime(CLOCK_MONOTONIC, &Ts);
  // Whole seconds times 1000, plus the nanosecond part truncated to milliseconds.
  return static_cast<UInt64>(Ts.tv_sec) * 1000u + static_cast<UInt64>(Ts.tv_nsec) / 1000000u;
}

// The replaced clock, or null when the system clock counts.
std::shared_ptr<std::function<Cardinal()>> CurrentSource() {
  if (!HasSource.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> Lock(SourceLock);
  return Source;
}

}  // namespace

Cardinal GetTickCount() {
  if (auto S = CurrentSource()) return (*S)();
  return static_cast<Cardinal>(MonotonicMs());
}

Cardinal GetCoarseTickCount() {
  if (auto S = CurrentSource()) return (*S)();
  struct timespec Ts;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &Ts);
  return static_cast<Cardinal>(static_cast<UInt64>(Ts.tv_sec) * 1000u +
                               static_cast<UInt64>(Ts.tv_nsec) / 1000000u);
}

UInt64 GetTickCount64() {
  if (auto S = CurrentSource()) return (*S)();
  return MonotonicMs();
}

void SetTickCountSource(std::function<Cardinal()> NewSource) {
  std::lock_guard<std::mutex> Lock(SourceLock);
  if (NewSource) {
    Source = std::make_shared<std::function<Cardinal()>>(std::move(NewSource));
    HasSource.store(true, std::memory_order_release);
  } else {
    Source.reset();
    HasSource.store(false, std::memory_order_release);
  }
}

void ResetTickCountSource() { SetTickCountSource(nullptr); }
