/*
 * Implements the atomic operations on plain variables through std::atomic_ref, thread identity
 * from the kernel thread id, sleeping, a lock-free linear congruential generator and the
 * replaceable beep. The generator's only state is the atomic Seed, which Random, Randomize and
 * SetRandSeed read or replace.
 */
#include "Threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <thread>

#include "Units.h"

namespace {

template <typename T>
T AtomicAdd(T& Target, T Value) {
  // fetch_add answers the value before the addition; the increment and decrement wrappers add or
  // subtract one to answer the new value.
  return std::atomic_ref<T>(Target).fetch_add(Value, std::memory_order_seq_cst);
}

}  // namespace

Integer InterlockedIncrement(Integer& Target) { return AtomicAdd<Integer>(Target, 1) + 1; }
Integer InterlockedDecrement(Integer& Target) { return AtomicAdd<Integer>(Target, -1) - 1; }
Integer InterlockedExchange(Integer& Target, Integer Value) {
  return std::atomic_ref<Integer>(Target).exchange(Value);
}
Integer InterlockedExchangeAdd(Integer& Target, Integer Value) { return AtomicAdd(Target, Value); }
Integer InterlockedCompareExchange(Integer& Destination, Integer Exchange, Integer Comparand) {
  std::atomic_ref<Integer>(Destination).compare_exchange_strong(Comparand, Exchange);
  return Comparand;  // holds the old value whether or not the exchange took place
}

Int64 InterlockedIncrement(Int64& Target) { return AtomicAdd<Int64>(Target, 1) + 1; }
Int64 InterlockedDecrement(Int64& Target) { return AtomicAdd<Int64>(Target, -1) - 1; }
Int64 InterlockedExchange(Int64& Target, Int64 Value) {
  return std::atomic_ref<Int64>(Target).exchange(Value);
}
Int64 InterlockedExchangeAdd(Int64& Target, Int64 Value) { return AtomicAdd(Target, Value); }
Int64 InterlockedCompareExchange(Int64& Destination, Int64 Exchange, Int64 Comparand) {
  std::atomic_ref<Int64>(Destination).compare_exchange_strong(Comparand, Exchange);
  return Comparand;
}

UInt64 GetCurrentThreadId() {
  // Asked of the kernel once per thread, then served from thread-local storage.
  thread_local const UInt64 Id = static_cast<UInt64>(::syscall(SYS_gettid));
  return Id;
}

// Recorded when the unit starts. The main thread's kernel id is the process id, so the value
// is right whichever thread starts the units.
namespace {
UInt64 GMainThreadID = 0;
void RecordMainThread() { GMainThreadID = static_cast<UInt64>(::getpid()); }
TUnitRegistration Unit{"Threads", {}, &RecordMainThread, nullptr};
}  // namespace

const UInt64& MainThreadID = GMainThreadID;

// Compares with the process id directly rather than MainThreadID, so the answer is right even
// before the unit has recorded it.
bool IsMainThread() { return GetCurrentThreadId() == static_cast<UInt64>(::getpid()); }

void Sleep(Cardinal Milliseconds) {
  if (Milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

namespace {

std::atomic<Cardinal> Seed{0};

// One step of the sequence, done atomically so threads never get the same number twice.
Cardinal NextSeed() {
  Cardinal Old = Seed.load(std::memory_order_relaxed), New;
  do {
    // Each step is Seed * 0x08088405 + 1 modulo 2^32; the compare-exchange retries when another
    // thread stepped in between, so each caller takes its own step.
    New = Old * 0x08088405u + 1u;
  } while (!Seed.compare_exchange_weak(Old, New, std::memory_order_relaxed));
  return New;
}

}  // namespace

Integer Random(Integer Range) {
  if (Range <= 0) return 0;
  // Scales the 32-bit value into 0..Range-1 by taking the upper half of a 64-bit product: seed
  // 0x80000000 with Range 10 gives 5.
  return static_cast<Integer>((static_cast<UInt64>(NextSeed()) * static_cast<UInt64>(Range)) >> 32);
}

double Random() { return static_cast<double>(NextSeed()) / 4294967296.0; }

void Randomize() {
  struct timespec Ts;
  ::clock_gettime(CLOCK_REALTIME, &Ts);
  // Mixes seconds, nanoseconds and the shifted thread id into one 32-bit seed; each term is cut to
  // 32 bits before the exclusive or.
  Seed.store(static_cast<Cardinal>(Ts.tv_sec * 1000003u) ^ static_cast<Cardinal>(Ts.tv_nsec) ^
             static_cast<Cardinal>(GetCurrentThreadId() << 16));
}

Integer RandSeed() { return static_cast<Integer>(Seed.load()); }
void SetRandSeed(Integer Value) { Seed.store(static_cast<Cardinal>(Value)); }

namespace {
std::atomic<TBeepHook> BeepHook{nullptr};
}  // namespace

TBeepHook SetBeepHook(TBeepHook Hook) { return BeepHook.exchange(Hook); }

void Beep() {
  // A set hook replaces the bell entirely; the bell is written only to a terminal, and the write's
  // result is not checked.
  if (TBeepHook Hook = BeepHook.load()) {
    Hook();
    return;
  }
  if (::isatty(STDERR_FILENO)) {
    ssize_t Ignored = ::write(STDERR_FILENO, "\a", 1);
    (void)Ignored;
  }
}
