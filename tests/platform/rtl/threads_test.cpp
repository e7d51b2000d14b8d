/*
 * Checks the threading and system helpers: a recursive critical section that also works with
 * std::lock_guard, and the Interlocked operations. It also covers thread ids and the main-thread
 * check, the seeded random generator, Sleep, and the tick counters with a clock source that can be
 * replaced. Finally, it checks environment variables read and written as String, including
 * concurrent access from several threads.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Environment.h"
#include "Threads.h"
#include "TickCount.h"

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  TCriticalSection CS;
  CS.Enter();
  // TryEnter and Acquire each add a hold for the owner, so three holds are taken. Release and
  // Leave undo two, so another thread stays shut out until the last Leave.
  EXPECT_TRUE(CS.TryEnter());  // the owner may enter again
  CS.Acquire();
  bool OtherGotIn = true;
  std::thread([&] { OtherGotIn = CS.TryEnter(); }).join();
  EXPECT_FALSE(OtherGotIn);
  CS.Release();
  CS.Leave();
  std::thread([&] {
    OtherGotIn = CS.TryEnter();
    // The section is left only when it was entered, so a finished thread never keeps holding it.
    if (OtherGotIn) CS.Leave();
  }).join();
  EXPECT_FALSE(OtherGotIn);  // still held once
  CS.Leave();
  std::thread([&] {
    OtherGotIn = CS.TryEnter();
    if (OtherGotIn) CS.Leave();
  }).join();
  EXPECT_TRUE(OtherGotIn);
}

TEST(CriticalSection, GuardsACounterAgainstLostUpdates) {
  TCriticalSection CS;
  long Plain = 0;
  Integer Counter32 = 0;
  Int64 Counter64 = 0;
  std::vector<std::thread> Workers;
  for (int t = 0; t < 4; ++t)
    Workers.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // lock_guard only needs lock and unlock, which TCriticalSection provides. Plain depends on
        // the lock, while the Interlocked calls stand on their own. 4 threads × 20000 gives 80000,
        // and increment, decrement, increment adds 1 to Counter64 per pass.
        std::lock_guard<TCriticalSection> Lock(CS);
        ++Plain;
        InterlockedIncrement(Counter32);
        InterlockedIncrement(Counter64);
        InterlockedDecrement(Counter64);
        InterlockedIncrement(Counter64);
      }
    });
  for (auto& W : Workers) W.join();
  EXPECT_EQ(Plain, 80000);
  EXPECT_EQ(Counter32, 80000);
  EXPECT_EQ(Counter64, 80000);
}

TEST(Interlocked, ReturnTheDocumentedValues) {
  Integer I = 5;
  // Increment and Decrement return the new value; Exchange, ExchangeAdd and CompareExchange return
  // the old one.
  EXPECT_EQ(InterlockedIncrement(I), 6);
  EXPECT_EQ(InterlockedDecrement(I), 5);
  EXPECT_EQ(InterlockedExchange(I, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(I, 3), 9);
  EXPECT_EQ(I, 12);
  EXPECT_EQ(InterlockedCompareExchange(I, 1, 7), 12);  // no match: unchanged
  EXPECT_EQ(I, 12);
  // The arguments are target, new value and comparand: 7 does not match 12, but 12 does, so the
  // value becomes 1.
  EXPECT_EQ(InterlockedCompareExchange(I, 1, 12), 12);
  EXPECT_EQ(I, 1);
  // The Int64 overloads work above 32 bits.
  Int64 L = Int64(1) << 40;
  EXPECT_EQ(InterlockedIncrement(L), (Int64(1) << 40) + 1);
  EXPECT_EQ(InterlockedExchange(L, -1), (Int64(1) << 40) + 1);
  EXPECT_EQ(InterlockedCompareExchange(L, 2, -1), -1);
  EXPECT_EQ(L, 2);
}

TEST(ThreadIdentity, MainAndWorkerThreadsDiffer) {
  EXPECT_EQ(GetCurrentThreadId(), MainThreadID);             // gtest runs tests on the main thread
  // On Linux the main thread's kernel thread id equals the process id.
  EXPECT_EQ(MainThreadID, static_cast<UInt64>(::getpid()));  // recorded when the units started
  EXPECT_TRUE(IsMainThread());
  // The kernel's id of the thread, the one other tools show for it.
  EXPECT_EQ(GetCurrentThreadId(), static_cast<UInt64>(::syscall(SYS_gettid)));
  std::set<UInt64> Ids{GetCurrentThreadId()};
  std::atomic<int> OnMain{0};
  std::vector<std::thread> Workers;
  std::mutex M;
  for (int t = 0; t < 3; ++t)
    Workers.emplace_back([&] {
      if (IsMainThread()) ++OnMain;
      std::lock_guard<std::mutex> Lock(M);
      Ids.insert(GetCurrentThreadId());
    });
  for (auto& W : Workers) W.join();
  // Three workers plus this thread must give four distinct ids; the mutex guards the shared set.
  EXPECT_EQ(Ids.size(), 4u);
  EXPECT_EQ(OnMain, 0);
}

TEST(Random, IsReproducibleFromTheSeedAndInRange) {
  // The same seed must give the same 50 draws.
  SetRandSeed(12345);
  std::vector<Integer> First;
  for (int i = 0; i < 50; ++i) First.push_back(Random(10));
  SetRandSeed(12345);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random(10), First[i]);
  std::set<Integer> Seen(First.begin(), First.end());
  EXPECT_GE(Seen.size(), 8u);  // not stuck on a few values
  for (Integer V : First) EXPECT_TRUE(V >= 0 && V < 10);
  // Drawing advances RandSeed, so it no longer holds 12345.
  EXPECT_NE(RandSeed(), 12345);
  for (int i = 0; i < 1000; ++i) {
    double D = Random();
    ASSERT_TRUE(D >= 0.0 && D < 1.0);
  }
  // A range of zero or less returns 0.
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
  Randomize();
  Integer A = RandSeed();
  Sleep(2);
  Randomize();
  // Two Randomize calls a couple of milliseconds apart must give different seeds.
  EXPECT_NE(RandSeed(), A);
}

TEST(Sleep, WaitsAtLeastTheTimeGiven) {
  UInt64 Start = GetTickCount64();
  Sleep(30);
  // 29 rather than 30 allows for the counter's millisecond rounding.
  EXPECT_GE(GetTickCount64() - Start, 29u);
  Sleep(0);  // only yields
}

TEST(TickCount, FollowsTheMonotonicClock) {
  UInt64 Wide = GetTickCount64();
  Cardinal Narrow = GetTickCount();
  // The 32-bit counter is read after the 64-bit one, so the two may differ by a few ms. Casting
  // the difference to Cardinal keeps the check right across a wrap.
  EXPECT_LE(static_cast<Cardinal>(Narrow - static_cast<Cardinal>(Wide)), 5u);  // the low 32 bits
  Cardinal Before = GetTickCount();
  Sleep(20);
  EXPECT_GE(static_cast<Cardinal>(GetTickCount() - Before), 19u);
  // The coarse counter runs on the same clock, never ahead of it, and at most a timer tick
  // (a few milliseconds) behind.
  const Cardinal Coarse = GetCoarseTickCount();
  const Cardinal Fine = GetTickCount();
  // Fine minus Coarse is at most 50 ms; an unsigned result that is far too large would mean Coarse
  // was ahead.
  EXPECT_LE(static_cast<Cardinal>(Fine - Coarse), 50u);
}

TEST(TickCount, ManualClockWrapsAt32Bits) {
  Cardinal Now = 0xFFFFFFF0u;
  // The source starts 16 below the 32-bit limit, so the steps cross the wrap. It reads 0xFFFFFFFF
  // after 0x0F and 0 after 0x01, then 0x64 after the last step, which is 0x74 after Start.
  SetTickCountSource([&] { return Now; });
  Cardinal Start = GetTickCount();
  EXPECT_EQ(Start, 0xFFFFFFF0u);
  // GetTickCount64 reports the source value without extending it.
  EXPECT_EQ(GetTickCount64(), 0xFFFFFFF0u);
  // Elapsed time across the wrap comes out right with unsigned subtraction.
  const struct { Cardinal Step, Elapsed; } Steps[] = {{0x0F, 0x0F}, {0x01, 0x10}, {0x64, 0x74}};
  for (const auto& S : Steps) {
    Now += S.Step;
    EXPECT_EQ(static_cast<Cardinal>(GetTickCount() - Start), S.Elapsed);
  }
  EXPECT_EQ(GetTickCount(), 0x64u);
  // After a reset the system clock is back, and it reads well above 0x64.
  ResetTickCountSource();
  EXPECT_GT(GetTickCount64(), 0x64u);
  SetTickCountSource([] { return 7u; });
  EXPECT_EQ(GetTickCount(), 7u);
  // The coarse counter reads from the same replaced source.
  EXPECT_EQ(GetCoarseTickCount(), 7u);
  SetTickCountSource(nullptr);  // an empty source puts the system clock back
  EXPECT_NE(GetTickCount(), 7u);
}

TEST(Environment, SetsReadsListsAndDeletes) {
  const String Name = u"MORVELT_TEST_VAR";
  // A non-ASCII value is stored in the process environment as UTF-8, as getenv shows.
  ASSERT_TRUE(SetEnvironmentVariable(Name, u"Šifrování žluťoučký"));
  EXPECT_EQ(GetEnvironmentVariable(Name), u"Šifrování žluťoučký");
  EXPECT_STREQ(::getenv("MORVELT_TEST_VAR"), "Šifrování žluťoučký");
  bool Listed = false;
  for (const String& Line : GetEnvironmentStrings())
    Listed |= Line == Name + u"=Šifrování žluťoučký";
  EXPECT_TRUE(Listed);
  // An empty value keeps the variable defined. Only deleting it removes it, and the getter then
  // returns an empty String.
  ASSERT_TRUE(SetEnvironmentVariable(Name, u""));
  EXPECT_NE(::getenv("MORVELT_TEST_VAR"), nullptr);  // set, but empty
  EXPECT_TRUE(DeleteEnvironmentVariable(Name));
  EXPECT_EQ(::getenv("MORVELT_TEST_VAR"), nullptr);
  EXPECT_EQ(GetEnvironmentVariable(Name), u"");
  // An empty name or a name containing '=' is refused.
  EXPECT_FALSE(SetEnvironmentVariable(u"", u"x"));
  EXPECT_FALSE(SetEnvironmentVariable(u"A=B", u"x"));
  EXPECT_FALSE(DeleteEnvironmentVariable(u""));
}

TEST(Environment, ConcurrentWritersAndReadersDoNotTear) {
  std::atomic<bool> Bad{false};
  std::vector<std::thread> Workers;
  for (int t = 0; t < 3; ++t)
    Workers.emplace_back([&, t] {
      // Each thread writes its own variable, so any value other than "value-" plus one digit means
      // a write was torn or lost.
      String Mine = u"MORVELT_ENV_" + String(1, Char(u'A' + t));
      for (int i = 0; i < 300; ++i) {
        SetEnvironmentVariable(Mine, u"value-" + String(1, Char(u'0' + i % 10)));
        String Got = GetEnvironmentVariable(Mine);
        if (Got.size() != 7 || Got.compare(0, 6, u"value-") != 0) Bad = true;
        // Listing the whole environment at the same time adds concurrent readers to the writers.
        GetEnvironmentStrings();
      }
      DeleteEnvironmentVariable(Mine);
    });
  for (auto& W : Workers) W.join();
  EXPECT_FALSE(Bad);
}
