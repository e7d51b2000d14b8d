// The home-thread queue of a session: items queued from other threads run on the home thread in
// order, items queued while the queue runs are handled in the same run, peeking, dropping at
// destruction, the home-thread check and its reset, and the session's dispatch by code.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DA_LogFiles.h"
#include "DA_Session.h"
#include "DA_ThreadUtils.h"
#include "ThreadQueue.h"

namespace {

// Drains the calling thread's runtime queue until Done or the time is up.
void PumpUntil(const std::function<bool()>& Done, Cardinal TimeoutMs = 5000) {
  // The queue belongs to the calling thread, so only items posted to this thread run here.
  auto Q = CurrentThreadQueue();
  Cardinal Waited = 0;
  // Waited grows by 20 ms each round whether or not items arrived, so the limit caps the number of
  // rounds (250 with the default) rather than the exact time.
  while (!Done() && Waited < TimeoutMs) {
    if (Q->WaitForItems(20)) Q->ProcessPending();
    Waited += 20;
  }
  // One last drain after the loop handles items that arrived on the final round or after a
  // timeout, before the caller checks.
  Q->ProcessPending();
}

TEST(ThreadQueueTest, ItemsFromWorkersRunOnTheHomeThreadInOrder) {
  TDA_ThreadQueue Queue(nullptr);
  const UInt64 Home = GetCurrentThreadId();
  std::vector<Int64> Seen;
  bool AllOnHome = true;
  // The handler checks both the running thread and that the sender passed in is the queue itself;
  // a single miss leaves AllOnHome false.
  Queue.SetOnQueueItemProcess([&](TObject* Sender, const TDA_QueueItem& Item) {
    AllOnHome = AllOnHome && GetCurrentThreadId() == Home && Sender == &Queue;
    Seen.push_back(Item.IntData);
  });
  TObject Originator;
  std::thread Worker([&] {
    // With false the check reports false off the home thread instead of raising.
    EXPECT_FALSE(Queue.CheckHomeThread(false));
    for (Int64 I = 0; I < 100; ++I)
      Queue.QueueItem(nullptr, QueueItemRec(WM_ProcessCustomMessage, &Originator, 0, I, u"x"),
                      false);
  });
  Worker.join();
  EXPECT_TRUE(Seen.empty());  // nothing runs until the home thread drains its queue
  PumpUntil([&] { return Seen.size() == 100; });
  ASSERT_EQ(Seen.size(), 100u);
  // IntData carries the loop index, so the order is checked item by item from 0 to 99.
  for (Int64 I = 0; I < 100; ++I) EXPECT_EQ(Seen[I], I);
  EXPECT_TRUE(AllOnHome);
}

TEST(ThreadQueueTest, ItemsQueuedByAHandlerRunInTheSameRun) {
  TDA_ThreadQueue Queue(nullptr);
  std::vector<Integer> Seen;
  Queue.SetOnQueueItemProcess([&](TObject*, const TDA_QueueItem& Item) {
    Seen.push_back(Item.MsgSubCode);
    // Item 1 queues item 3 while the run is in progress; the expected 1, 2, 3 shows the run also
    // takes items added behind the ones already waiting.
    if (Item.MsgSubCode == 1)
      Queue.QueueItem(nullptr, QueueItemRec(WM_ProcessWakeUp, nullptr, 3, 0, u""), false);
  });
  Queue.QueueItem(nullptr, QueueItemRec(WM_ProcessWakeUp, nullptr, 1, 0, u""), false);
  Queue.QueueItem(nullptr, QueueItemRec(WM_ProcessWakeUp, nullptr, 2, 0, u""), false);
  // ProcessQueue is called directly on the home thread, without pumping the runtime queue.
  Queue.ProcessQueue(false);
  EXPECT_EQ(Seen, (std::vector<Integer>{1, 2, 3}));
  // The wake-ups left in the runtime queue find nothing more to do.
  CurrentThreadQueue()->ProcessPending();
  EXPECT_EQ(Seen.size(), 3u);
}

TEST(ThreadQueueTest, PeekCountsBySenderCodeAndOriginator) {
  TDA_ThreadQueue Queue(nullptr);
  // A and B act as senders, X and Y as originators.
  TObject A, B, X, Y;
  Queue.QueueItem(&A, QueueItemRec(WM_ProcessPassiveTasks, &X, 0, 0, u""), false);
  // The items are (A,X), (A,Y) and (B,X) as passive tasks, plus (B,X) as a wake-up; the peeks
  // below count over these four.
  Queue.QueueItem(&A, QueueItemRec(WM_ProcessPassiveTasks, &Y, 0, 0, u""), true);
  Queue.QueueItem(&B, QueueItemRec(WM_ProcessPassiveTasks, &X, 0, 0, u""), false);
  Queue.QueueItem(&B, QueueItemRec(WM_ProcessWakeUp, &X, 0, 0, u""), false);
  struct Case {
    TObject* Sender;
    Integer Code;
    TObject* Originator;
    bool Count;
    Integer Expected;
  };
  // A null sender or originator matches any. With Count true the result is the number of matches,
  // e.g. 3 passive tasks in the first case; with Count false it is 1 once any item matches. Sender
  // A gives 2, originator X gives 2 from (A,X) and (B,X), and B with Y matches nothing.
  const Case Cases[] = {
      {nullptr, WM_ProcessPassiveTasks, nullptr, true, 3},
      {nullptr, WM_ProcessPassiveTasks, nullptr, false, 1},
      {&A, WM_ProcessPassiveTasks, nullptr, true, 2},
      {nullptr, WM_ProcessPassiveTasks, &X, true, 2},
      {&B, WM_ProcessPassiveTasks, &Y, true, 0},
      {nullptr, WM_ProcessCheckEvents, nullptr, true, 0},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Queue.QueuePeek(C.Sender, C.Code, C.Originator, C.Count), C.Expected);
  // After this run no passive task is left waiting.
  Queue.ProcessQueue(true);
  EXPECT_EQ(Queue.QueuePeek(nullptr, WM_ProcessPassiveTasks, nullptr, true), 0);
  // Drains the wake-ups that the four QueueItem calls left in the runtime queue, so they do not
  // reach the next test.
  CurrentThreadQueue()->ProcessPending();
}

TEST(ThreadQueueTest, DestroyingDropsWaitingItemsWithoutHandlingThem) {
  int Handled = 0;
  {
    // Heap allocation lets the queue be destroyed while the wake-up it posted still waits in the
    // runtime queue.
    auto* Queue = new TDA_ThreadQueue(nullptr);
    Queue->SetOnQueueItemProcess([&](TObject*, const TDA_QueueItem&) { ++Handled; });
    Queue->QueueItem(nullptr, QueueItemRec(WM_ProcessWakeUp, nullptr, 0, 0, u"text"), false);
    delete Queue;
  }
  // The wake-up posted for the item outlives the queue and must not reach it.
  CurrentThreadQueue()->ProcessPending();
  EXPECT_EQ(Handled, 0);
}

TEST(ThreadQueueTest, HomeThreadCheckAndReset) {
  TDA_ThreadQueue Queue(nullptr);
  EXPECT_TRUE(Queue.CheckHomeThread(true));
  std::atomic<int> Handled{0};
  std::thread Worker([&] {
    try {
      // With true the check raises an Exception off the home thread rather than returning false.
      Queue.CheckHomeThread(true);
      ADD_FAILURE() << "no exception";
    } catch (Exception& E) {
      EXPECT_EQ(E.Message(), u"Current ThreadID is not the HomeThreadID");
    }
    // Makes the worker the home thread, so later checks pass here and fail on the main thread.
    Queue.ResetHomeThread();
    EXPECT_TRUE(Queue.CheckHomeThread(true));
    EXPECT_EQ(Queue.GetHomeThreadID(), GetCurrentThreadId());
    // The worker's own queue now receives the wake-ups.
    Queue.SetOnQueueItemProcess([&](TObject*, const TDA_QueueItem&) { ++Handled; });
    Queue.QueueItem(nullptr, QueueItemRec(WM_ProcessWakeUp, nullptr, 0, 0, u""), false);
    PumpUntil([&] { return Handled == 1; });
    Queue.ResetHomeThread();  // already home: nothing changes
    // Releases the worker's home queue before the thread ends.
    ReleaseHomeQueue(GetCurrentThreadId());
  });
  Worker.join();
  EXPECT_EQ(Handled, 1);
  // The home moved to the worker, so the main thread no longer passes the check.
  EXPECT_FALSE(Queue.CheckHomeThread(false));
}

// ---------------------------------------------------------------------------------------------
class TDispatchSession : public TDA_SessionBase {
public:
  using TDA_SessionBase::TDA_SessionBase;
  // Records, in order, which of the overridden handlers the session called.
  std::vector<std::string> Log;

protected:
  void DoProcessWakeUp(TObject*, const TDA_QueueItem&) override { Log.push_back("wake"); }
  void DoProcessCheckEvents(TObject*, const TDA_QueueItem&) override {
    Log.push_back("events");
    // Aborting inside the check-events handler stops only that item; the wake-up and the custom
    // message queued after it are still expected.
    Abort();
  }
  void ProcessPassiveTasks(TObject*, bool& aIsDone, bool&, bool&) override {
    Log.push_back("task");
    // aIsDone stays false until the third call, so the session runs the passive task three times.
    aIsDone = Log.size() >= 3;
  }
};

TEST(SessionQueueTest, ItemsAreDispatchedByCodeOnTheHomeThread) {
  TDispatchSession Session(nullptr);
  std::vector<String> Custom;
  Session.SetOnCustomMessage([&](TObject* S, const TDA_QueueItem& Item) {
    // The text is kept only when the sender is the session; any other sender records "?".
    Custom.push_back(S == &Session ? Item.StrData : u"?");
  });
  std::thread Worker([&] {
    // All five items are queued from a worker, so none runs until the main thread pumps.
    Session.QueueItem(nullptr, QueueItemRec(WM_ProcessPassiveTasks, nullptr, 0, 0, u""));
    Session.QueueItem(nullptr, QueueItemRec(WM_ProcessCheckEvents, nullptr, 0, 0, u""));
    Session.QueueItemPoke(nullptr, QueueItemRec(WM_ProcessWakeUp, nullptr, 0, 0, u""));
    // Code 999 reaches no handler and leaves no entry in either log.
    Session.QueueItem(nullptr, QueueItemRec(999, nullptr, 0, 0, u""));
    Session.QueueItem(nullptr, QueueItemRec(WM_ProcessCustomMessage, nullptr, 0, 0, u"hello"));
  });
  Worker.join();
  // Before pumping, the check-events item is still waiting and is counted once.
  EXPECT_EQ(Session.QueueItemPeek(nullptr, WM_ProcessCheckEvents, nullptr, true), 1);
  // The custom message was queued last, so waiting for it also waits for every earlier item.
  PumpUntil([&] { return !Custom.empty(); });
  // Passive tasks run until done; the abort of one item leaves the others running.
  EXPECT_EQ(Session.Log, (std::vector<std::string>{"task", "task", "task", "events", "wake"}));
  EXPECT_EQ(Custom, std::vector<String>{u"hello"});
}

TEST(SessionQueueTest, SessionsAreRegisteredWhileTheyLive) {
  ASSERT_NE(Session_List, nullptr);
  ASSERT_NE(GlobalCS, nullptr);
  ASSERT_NE(AttachCS, nullptr);
  ASSERT_NE(MyLog, nullptr);
  EXPECT_EQ(MyLog->LogFmt(), u"\"Session\"yyyymmddhh");
  EXPECT_EQ(MyLog->ItemFmt(), u"");
  // Count locks the list only to read its size and unlocks it before returning.
  auto Count = [] {
    Integer N = Session_List->LockList()->Count();
    Session_List->UnlockList();
    return N;
  };
  const Integer Before = Count();
  auto* S = new TDA_SessionBase(nullptr);
  EXPECT_EQ(Count(), Before + 1);
  // A new session is appended at the end of the list; this LockList is paired with the UnlockList
  // on the next line.
  EXPECT_EQ(Session_List->LockList()->Last(), S);
  Session_List->UnlockList();
  delete S;
  // Deleting the session removes it from the list again.
  EXPECT_EQ(Count(), Before);
}

}  // namespace
