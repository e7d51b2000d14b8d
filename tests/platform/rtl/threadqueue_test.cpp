/*
 * Tests the per-thread home queue. Any thread posts callbacks to a thread by its id, and the
 * owning thread runs them in posting order when it calls ProcessPending. A readable wakeup
 * descriptor and an optional OnWake callback signal that work is waiting. Items can carry an owner
 * pointer for counting and cancelling, and a destroyed queue drops items it has not run.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ThreadQueue.h"
#include "Threads.h"

namespace {

// Polls with a zero timeout, so it reports whether the descriptor has data without blocking.
bool Readable(int Fd) {
  struct pollfd P {
    Fd, POLLIN, 0
  };
  return ::poll(&P, 1, 0) == 1 && (P.revents & POLLIN);
}

}  // namespace

TEST(HomeQueue, WorkerPostsRunOnTheHomeThreadInOrder) {
  auto Home = CurrentThreadQueue();
  ASSERT_EQ(Home->ThreadId(), GetCurrentThreadId());
  const UInt64 HomeId = GetCurrentThreadId();
  std::vector<int> Order;
  std::vector<UInt64> RanOn;
  std::atomic<int> Wakes{0};
  // The counter is atomic because it is raised while the worker thread is posting.
  Home->SetOnWake([&] { ++Wakes; });

  std::thread Worker([&] {
    for (int i = 0; i < 50; ++i)
      PostToThread(HomeId, [&, i] {
        Order.push_back(i);
        RanOn.push_back(GetCurrentThreadId());
      });
  });
  // Joining first means all 50 posts are queued before anything is run.
  Worker.join();
  EXPECT_TRUE(Order.empty());  // nothing runs on the posting thread
  EXPECT_TRUE(Readable(Home->WakeupHandle()));
  EXPECT_EQ(Wakes, 50);
  EXPECT_EQ(Home->ProcessPending(), 50);
  // A drain also clears the wakeup descriptor.
  EXPECT_FALSE(Readable(Home->WakeupHandle()));
  ASSERT_EQ(Order.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Order[i], i);
    EXPECT_EQ(RanOn[i], HomeId);
  }
  EXPECT_EQ(Home->ProcessPending(), 0);
  // The callback captures locals of this test, so it is cleared before they go out of scope.
  Home->SetOnWake(nullptr);
}

TEST(HomeQueue, WaitingHomeThreadWakesForAWorkersPost) {
  auto Home = CurrentThreadQueue();
  bool Ran = false;
  std::thread Worker([&, Id = GetCurrentThreadId()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostToThread(Id, [&] { Ran = true; });
  });
  // Waits up to 5000 ms for the worker's post, which comes after about 20 ms. Once the queue is
  // empty, a 10 ms wait returns false.
  EXPECT_TRUE(Home->WaitForItems(5000));
  EXPECT_EQ(Home->ProcessPending(), 1);
  EXPECT_TRUE(Ran);
  Worker.join();
  EXPECT_FALSE(Home->WaitForItems(10));
}

TEST(HomeQueue, ItemsPostedByAnItemRunInTheSameDrain) {
  THomeQueue Q(GetCurrentThreadId());
  std::vector<int> Order;
  Q.Post([&] {
    Order.push_back(1);
    Q.Post([&] { Order.push_back(3); });
  });
  Q.Post([&] { Order.push_back(2); });
  // An item posted during a drain runs in the same pass, after the items already waiting: 1, 2, 3,
  // for a count of 3.
  EXPECT_EQ(Q.ProcessPending(), 3);
  EXPECT_EQ(Order, (std::vector<int>{1, 2, 3}));
}

TEST(HomeQueue, AnExceptionLeavesTheRestForTheNextWake) {
  THomeQueue Q(GetCurrentThreadId());
  std::vector<int> Order;
  Q.Post([&] { Order.push_back(1); });
  Q.Post([] { throw std::runtime_error("item failed"); });
  Q.Post([&] { Order.push_back(3); });
  // The exception leaves ProcessPending. The item that threw is used up, and the item after it
  // stays queued with the descriptor still readable.
  EXPECT_THROW(Q.ProcessPending(), std::runtime_error);
  EXPECT_EQ(Order, (std::vector<int>{1}));
  EXPECT_EQ(Q.Count(), 1);
  EXPECT_TRUE(Readable(Q.WakeupHandle()));  // the event loop comes back for the rest
  EXPECT_EQ(Q.ProcessPending(), 1);
  EXPECT_EQ(Order, (std::vector<int>{1, 3}));
}

TEST(HomeQueue, OwnersTakeBackTheirWaitingItems) {
  int Dead = 0, Alive = 0;
  int Ran = 0;
  {
    THomeQueue Q(GetCurrentThreadId());
    Q.Post([&] { ++Ran; }, &Dead);
    Q.Post([&] { ++Ran; }, &Alive);
    Q.Post([&] { ++Ran; }, &Dead);
    EXPECT_EQ(Q.Count(&Dead), 2);
    EXPECT_EQ(Q.Count(), 3);
    // Cancel removes only the items with the given owner and returns how many. An item posted with
    // no owner counts only in Count().
    EXPECT_EQ(Q.Cancel(&Dead), 2);
    EXPECT_EQ(Q.ProcessPending(), 1);
    EXPECT_EQ(Ran, 1);
    Q.Post([&] { ++Ran; });
  }  // destroyed with an item waiting: dropped, not run
  EXPECT_EQ(Ran, 1);
}

TEST(HomeQueue, EachThreadHasItsOwnQueueWhileItLives) {
  auto Main = CurrentThreadQueue();
  EXPECT_EQ(Main, HomeQueueForThread(GetCurrentThreadId()));
  std::weak_ptr<THomeQueue> WorkerQueue;
  UInt64 WorkerId = 0;
  std::thread Worker([&] {
    auto Q = CurrentThreadQueue();
    WorkerQueue = Q;
    WorkerId = GetCurrentThreadId();
    EXPECT_NE(Q, HomeQueueForThread(MainThreadID));
    EXPECT_EQ(Q, HomeQueueForThread(WorkerId));
  });
  Worker.join();
  // Once the worker thread has ended, nothing keeps its queue alive.
  EXPECT_TRUE(WorkerQueue.expired());  // released when the thread ended
  EXPECT_EQ(Main, CurrentThreadQueue());
}
