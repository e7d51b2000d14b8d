// The home-thread queue of a session, the process-wide session registry and the two
// process-wide locks of the data-access core.
//
// A session belongs to the thread that created it. Work another thread wants the session to do
// is queued here and run on the home thread, oldest first, when that thread's event loop drains
// its runtime queue (THomeQueue): every append posts one wake-up item to the home thread's
// runtime queue, and that item processes whatever waits in this queue.
#pragma once

#include <atomic>
#include <memory>

#include "Classes.h"
#include "ThreadQueue.h"
#include "Threads.h"

class TLogFiles;

// What a queued item asks for.
inline constexpr Integer WM_ProcessWakeUp = 1024;
inline constexpr Integer WM_ProcessPassiveTasks = 1025;
inline constexpr Integer WM_ProcessCheckEvents = 1026;
inline constexpr Integer WM_ProcessQueue = 1027;  // also the wake-up message of the queue itself
inline constexpr Integer WM_ProcessCustomMessage = 1028;

// One queued item; copied on every hand-over.
struct TDA_QueueItem {
  Integer MsgCode = 0;
  Integer MsgSubCode = 0;
  TObject* MsgOriginator = nullptr;
  Int64 IntData = 0;
  String StrData;
};

TDA_QueueItem QueueItemRec(Integer aMsgCode, TObject* aMsgOriginator, Integer aMsgSubCode,
                           Int64 aIntData, const String& aStrData);

// One waiting entry of a queue.
struct TDA_MessageItem {
  TObject* Sender = nullptr;
  TDA_QueueItem Msg;
  TDA_MessageItem* Prev = nullptr;
  TDA_MessageItem* Next = nullptr;
};

// A critical section with nothing of its own.
class TDA_CriticalSection : public TCriticalSection {};

using TDA_QueueItemNotify = TEvent<void(TObject* Sender, const TDA_QueueItem& aQueueItem)>;

// The message the queue's wake-up delivers to WndMethod.
struct TDA_QueueMessage {
  Cardinal Msg = 0;
  NativeUInt WParam = 0;
  NativeInt LParam = 0;
  NativeInt Result = 0;
};

class TDA_ThreadQueue : public TComponent {
  MORVELT_CLASS(TDA_ThreadQueue, TComponent)
public:
  // The calling thread becomes the home thread.
  explicit TDA_ThreadQueue(TComponent* AOwner);
  // Drains the waiting items without handling them.
  ~TDA_ThreadQueue() override;

  // True on the home thread; otherwise raises "Current ThreadID is not the HomeThreadID" when
  // aRaiseException is true, or returns false.
  bool CheckHomeThread(bool aRaiseException);
  // The calling thread becomes the home thread (the wake-ups then go to its event loop).
  void ResetHomeThread();
  UInt64 GetHomeThreadID() const { return FHomeThreadID.load(); }

  // Appends a copy of the item; any thread. Nothing while the queue is being destroyed.
  // aIgnoreDuplicate is accepted for the callers' sake: every item is appended.
  void QueueItem(TObject* aSender, const TDA_QueueItem& aMsg, bool aIgnoreDuplicate);
  // Counts waiting items of the code, from aSender (any when null) about aMsgOriginator (any
  // when null); without aResultCount it stops at the first match.
  Integer QueuePeek(TObject* aSender, Integer aMsgCode, TObject* aMsgOriginator, bool aResultCount);
  // Handles (or, while destroying, only drops) everything waiting, oldest first, without
  // holding the lock during a handler; items queued meanwhile are handled in the same run.
  void ProcessQueue(bool aIsDestroying);

  MORVELT_EVENT(TDA_QueueItemNotify, OnQueueItemProcess)

protected:
  // The queue's wake-up arrives here on the home thread.
  virtual void WndMethod(TDA_QueueMessage& aMsg);
  // Attaches the queue to the calling thread's event loop (unless it is being destroyed).
  virtual void ResetHandle();

private:
  void PostWakeUp();  // under FQueueCS
  bool IsDestroying() const { return ComponentState().Contains(csDestroying) || FDestroying; }

  // Stands for the hidden window of the home thread: that thread's runtime queue.
  std::shared_ptr<THomeQueue> FHandle;
  TDA_CriticalSection* FQueueCS;
  std::atomic<UInt64> FHomeThreadID;  // read by any thread, changed by ResetHomeThread
  TDA_MessageItem* FQueueHead = nullptr;
  TDA_MessageItem* FQueueTail = nullptr;
  TDA_QueueItemNotify FOnQueueItemProcess;
  // Shared with the posted wake-ups, which run only while the queue is alive.
  std::shared_ptr<TDA_ThreadQueue*> FSelf;
  bool FDestroying = false;
};

// Process-wide objects, created at start-up and freed at shut-down (null before and after).
extern TDA_CriticalSection* AttachCS;  // held around attach, detach and drop
extern TDA_CriticalSection* GlobalCS;  // held around opening a client library and the default
extern TLogFiles* MyLog;               // the session log; nothing writes to it by default
extern TThreadList* Session_List;      // every live session (TDA_SessionBase*), in creation order

// Starts the unit (its process-wide objects) unless it is started: InitializeUnits does it at
// the program's start; code reached before that (a tool's main) calls it first.
void DA_ThreadUtilsInitialize();
