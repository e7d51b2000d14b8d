// The timer pool driven by a tick source fired by hand, so every firing is counted exactly.
#include <gtest/gtest.h>

#include "ComponentStreams.h"
#include "ExceptionText.h"
#include "PublishedProps.h"
#include "Streams.h"
#include "VLKApplication.h"

namespace {

// Stands in for the platform tick source, so a test decides exactly when each tick happens and how
// many there are.
class TManualTicks : public TVLKTickSource {
public:
  // Points at the newest live source, so tests reach the pool's source without holding it; the
  // destructor clears it only if no newer source has replaced it.
  static inline TManualTicks* Last = nullptr;
  TManualTicks() { Last = this; }
  ~TManualTicks() override {
    if (Last == this) Last = nullptr;
  }
  // Records the pool's interval and callback and counts how often the pool started a source.
  bool Start(Cardinal IntervalMs, std::function<void()> OnTick) override {
    Interval = IntervalMs;
    Tick = std::move(OnTick);
    Running = true;
    ++Starts;
    return true;
  }
  void Stop() override { Running = false; }
  // Advances the clock by Ms, ticking every Interval.
  static void Advance(Cardinal Ms) {
    // Fires one tick per whole Interval that fits in Ms, and only while the source runs. For
    // example, Ms 600 at Interval 50 gives ticks at t = 0 to 550, which is 12 ticks.
    for (Cardinal t = 0; Last && t + Last->Interval <= Ms; t += Last->Interval)
      if (Last->Running) Last->Tick();
  }
  Cardinal Interval = 0;
  std::function<void()> Tick;
  bool Running = false;
  int Starts = 0;
};

class TimerPool : public ::testing::Test {
protected:
  // The factory is installed before the application is built, so every source it creates is a
  // TManualTicks. The global application pointer is swapped only after the application exists.
  void SetUp() override {
    Old = VLKSetTickSourceFactory([] { return std::make_unique<TManualTicks>(); });
    App = std::make_unique<TVLKApplication>(false);
    Saved = VLKApplication;
    VLKApplication = App.get();
  }
  // Undoes SetUp in reverse order: the global pointer is restored, then the application is
  // destroyed while the manual factory is still in place, and only then is the old factory put
  // back.
  void TearDown() override {
    VLKApplication = Saved;
    App.reset();
    VLKSetTickSourceFactory(Old);
  }
  TVLKTickSourceFactory Old;
  std::unique_ptr<TVLKApplication> App;
  TVLKApplication* Saved = nullptr;
};

// Counts the firings delivered through the method pointer.
struct TCounter {
  int N = 0;
  void Fire(TObject*) { ++N; }
};

}  // namespace

TEST_F(TimerPool, PooledTimersRoundUpToTheBaseInterval) {
  TCounter A, B;
  TVLKTimer T120(120, MakeMethod(&A, &TCounter::Fire), true, true);
  TVLKTimer T100(100, MakeMethod(&B, &TCounter::Fire), true, true);
  ASSERT_TRUE(TManualTicks::Last);
  EXPECT_EQ(TManualTicks::Last->Interval, 50u);
  // The 12 ticks at 50 ms: the 120 ms timer rounds up to 150 and fires on every third tick, giving
  // 4; the 100 ms timer fires on every second tick, giving 6.
  TManualTicks::Advance(600);
  EXPECT_EQ(A.N, 4);  // every 150 ms
  EXPECT_EQ(B.N, 6);  // every 100 ms
  EXPECT_EQ(testsupport::MessageOf([] { TVLKTimer T0(0, nullptr, true, true); }),
            u"Interval not compatible with MinInterval property!");

  // 75 is not a multiple of 50: the item keeps 100 ms; 200 is taken.
  B.N = 0;
  T100.SetInterval(75);
  TManualTicks::Advance(400);
  EXPECT_EQ(B.N, 4);
  B.N = 0;
  T100.SetInterval(200);
  TManualTicks::Advance(400);
  EXPECT_EQ(B.N, 2);
}

TEST_F(TimerPool, AddingRestartsTheTickCount) {
  TCounter A, B;
  TVLKTimer TA(100, MakeMethod(&A, &TCounter::Fire), true, true);
  TManualTicks::Advance(50);  // tick 1: A (every second tick) waits
  TVLKTimer TB(100, MakeMethod(&B, &TCounter::Fire), true, true);
  TManualTicks::Advance(50);
  EXPECT_EQ(A.N + B.N, 0);  // restarted: the first firing is a full interval after the addition
  TManualTicks::Advance(50);
  EXPECT_EQ(A.N, 1);
  EXPECT_EQ(B.N, 1);
}

TEST_F(TimerPool, CallCountsAndEnabling) {
  TCounter A;
  // A timer at 50 ms limited to 3 calls; the returned ident is non-zero on success.
  Word Id = App->AddTimerExt(50, 3, MakeMethod(&A, &TCounter::Fire), true);
  ASSERT_NE(Id, 0);
  TVLKTimerItem* I = App->GetTimer(Id);
  // 500 ms is 10 ticks, but firing stops after the third call and the item disables itself.
  TManualTicks::Advance(500);
  EXPECT_EQ(A.N, 3);
  EXPECT_FALSE(I->Enabled());
  I->SetEnabled(true);  // the counter starts again
  TManualTicks::Advance(500);
  EXPECT_EQ(A.N, 6);
  // With a call count of zero, enabling has no effect and the item stays disabled.
  I->SetCallCount(0);
  I->SetEnabled(true);
  EXPECT_FALSE(I->Enabled());
  App->RemoveTimer(Id);
  EXPECT_EQ(App->GetTimer(Id), nullptr);
}

TEST_F(TimerPool, SlotsIdentsAndErrors) {
  std::vector<Word> Ids;
  // The 250 slots hand out idents 0xFD01 to 0xFDFA in order; once all are taken, AddTimer answers
  // 0.
  for (int i = 0; i < 250; ++i) Ids.push_back(App->AddTimer(50, nullptr));
  EXPECT_EQ(Ids.front(), 0xFD01);
  EXPECT_EQ(Ids.back(), 0xFDFA);
  EXPECT_EQ(App->AddTimer(50, nullptr), 0);  // the 251st
  // A removed slot is reused, and its ident comes back.
  App->RemoveTimer(0xFD05);
  EXPECT_EQ(App->AddTimer(50, nullptr), 0xFD05);
  EXPECT_THROW(TVLKTimer(50, nullptr, true, true), EOutOfResources);

  TVLKTimerPool P(nullptr, 50);
  P.AddTimer(7, 100, nullptr);
  EXPECT_EQ(testsupport::MessageOf([&] { P.AddTimer(7, 100, nullptr); }),
            u"List index out of bounds (%d)");
  EXPECT_EQ(testsupport::MessageOf([&] { P.AddTimer(8, 75, nullptr); }),
            u"Interval not compatible with MinInterval property!");
  EXPECT_EQ(testsupport::MessageOf<EInvalidOperation>([] { TVLKTimerItem(nullptr, nullptr, 0); }),
            u"TVLKTimerItem: Invalid Owner or List");
}

TEST_F(TimerPool, TheBaseIntervalTravelsWithAStoredPool) {
  ASSERT_NE(GetPropInfo(TVLKTimerPool::StaticClass(), u"MinInterval"), nullptr);
  auto Store = [](TVLKTimerPool* Out) {
    TMemoryStream M;
    TWriter(&M).WriteRootComponent(Out);
    const auto* P = static_cast<const char*>(M.Memory());
    return std::string(P, P + M.Size());
  };
  TVLKTimerPool Default(nullptr);
  EXPECT_EQ(Default.MinInterval(), 1000);
  // Only a base interval that differs from the default of 1000 is written to the stream.
  EXPECT_EQ(Store(&Default).find("MinInterval"), std::string::npos);  // the default is not stored

  TVLKTimerPool Out(nullptr);
  Out.BeginLoading();
  Out.SetMinInterval(500);
  Out.EndLoading();
  const std::string Bytes = Store(&Out);
  ASSERT_NE(Bytes.find("MinInterval"), std::string::npos);
  TMemoryStream M;
  M.WriteBuffer(Bytes.data(), static_cast<Integer>(Bytes.size()));
  M.SetPosition(0);
  TVLKTimerPool In(nullptr);
  In.BeginLoading();
  TReader(&M).ReadRootComponent(&In);
  In.EndLoading();
  EXPECT_EQ(In.MinInterval(), 500);
  In.SetMinInterval(250);  // outside loading the base interval stays
  EXPECT_EQ(In.MinInterval(), 500);
}

TEST_F(TimerPool, PoolEventAndRemovalDuringATick) {
  TVLKTimerPool P(nullptr, 50);
  std::vector<std::pair<Word, Integer>> Seen;
  P.SetOnTimer([&](TObject*, Word Ident, Integer Counter) { Seen.push_back({Ident, Counter}); });
  P.AddTimer(1, 50, nullptr);
  // Timer 2's handler removes timer 1 during the same tick; timer 1 has already fired, and the
  // pool keeps going.
  P.AddTimer(2, 50, [&](TObject*) { P.RemoveTimer(1); });
  TManualTicks::Advance(100);
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen[0], (std::pair<Word, Integer>{1, 1}));
  EXPECT_EQ(P.Count(), 1);
  P.RemoveTimer(2);
  EXPECT_FALSE(P.Active());
}

TEST_F(TimerPool, OwnPlatformTimer) {
  TCounter A;
  // Without global mode the timer has no ident; switching the mode on gives it one.
  TVLKTimer T(100, MakeMethod(&A, &TCounter::Fire), false, false);
  EXPECT_EQ(T.TimerID(), 0);
  T.SetGlobalMode(true);
  EXPECT_NE(T.TimerID(), 0);
  T.SetEnabled(true);
  // Advance drives the newest manual source; at 100 ms, 200 ms gives 2 ticks.
  TManualTicks::Advance(200);
  EXPECT_EQ(A.N, 2);
}
