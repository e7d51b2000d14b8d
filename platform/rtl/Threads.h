// Locks, atomic counters, thread identity, sleeping and the pseudo-random generator.
#pragma once

#include <atomic>
#include <mutex>

#include "System.h"

// A lock the owning thread may enter again; it is free after as many Leave as Enter.
class TCriticalSection {
public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  virtual ~TCriticalSection() = default;

  void Enter() { FLock.lock(); }
  void Leave() { FLock.unlock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }
  bool TryEnter() { return FLock.try_lock(); }

  // For std::lock_guard and friends.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  std::recursive_mutex FLock;
};

// Atomic operations on plain variables that other threads also change. Increment and
// decrement return the new value; exchange and compare-exchange return the old one.
Integer InterlockedIncrement(Integer& Target);
Integer InterlockedDecrement(Integer& Target);
Integer InterlockedExchange(Integer& Target, Integer Value);
Integer InterlockedExchangeAdd(Integer& Target, Integer Value);
Integer InterlockedCompareExchange(Integer& Destination, Integer Exchange, Integer Comparand);
Int64 InterlockedIncrement(Int64& Target);
Int64 InterlockedDecrement(Int64& Target);
Int64 InterlockedExchange(Int64& Target, Int64 Value);
Int64 InterlockedExchangeAdd(Int64& Target, Int64 Value);
Int64 InterlockedCompareExchange(Int64& Destination, Int64 Exchange, Int64 Comparand);

// The calling thread's id: the kernel's thread id, unique among the process's live threads.
UInt64 GetCurrentThreadId();
// The id of the program's main thread, recorded when the program starts.
extern const UInt64& MainThreadID;
bool IsMainThread();

// Suspends the calling thread; Sleep(0) only gives up the rest of its time slice.
void Sleep(Cardinal Milliseconds);

// The process-wide pseudo-random generator: a 32-bit linear congruential sequence driven by
// RandSeed, so a given seed always gives the same numbers. Safe to call from any thread.
Integer Random(Integer Range);  // 0 <= result < Range; 0 when Range <= 0
double Random();                // 0 <= result < 1
void Randomize();               // seeds from the clock
Integer RandSeed();
void SetRandSeed(Integer Seed);

// The platform's warning sound. Writes the terminal bell to stderr when stderr is a terminal;
// does nothing otherwise (there is no sound device to speak of in a desktop session).
void Beep();
// Replaces what Beep does (nullptr: the terminal bell again) and answers the previous hook; the
// tests count the warnings the controls give this way.
using TBeepHook = void (*)();
TBeepHook SetBeepHook(TBeepHook Hook);
