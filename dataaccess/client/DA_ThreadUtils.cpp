#include "DA_ThreadUtils.h"

#include <mutex>

#include "DA_LogFiles.h"
#include "DA_Session.h"
#include "DA_SessionBaseConsts.h"
#include "ExceptionBoundary.h"
#include "Units.h"

TDA_QueueItem QueueItemRec(Integer aMsgCode, TObject* aMsgOriginator, Integer aMsgSubCode,
                           Int64 aIntData, const String& aStrData) {
  TDA_QueueItem R;
  R.MsgCode = aMsgCode;
  R.MsgOriginator = aMsgOriginator;
  R.MsgSubCode = aMsgSubCode;
  R.IntData = aIntData;
  R.StrData = aStrData;
  return R;
}

// ---------------------------------------------------------------------------------------------
TDA_ThreadQueue::TDA_ThreadQueue(TComponent* AOwner)
    : TComponent(AOwner),
      FQueueCS(new TDA_CriticalSection()),
      FHomeThreadID(GetCurrentThreadId()),
      FSelf(std::make_shared<TDA_ThreadQueue*>(this)) {
  ResetHandle();
}

TDA_ThreadQueue::~TDA_ThreadQueue() {
  {
    // Under the lock, so that an append racing with the destruction either lands before the
    // drain below (and is dropped by it) or sees the flag; and a wake-up that has not started
    // yet finds no queue any more.
    std::lock_guard<TCriticalSection> Lock(*FQueueCS);
    FDestroying = true;
    *FSelf = nullptr;
  }
  try {
    ProcessQueue(true);
  } catch (...) {
    ReportSwallowedException(u"TDA_ThreadQueue destructor");
  }
  {
    std::lock_guard<TCriticalSection> Lock(*FQueueCS);
    if (FHandle) FHandle->Cancel(FSelf.get());
    FHandle.reset();
  }
  FSelf.reset();
  delete FQueueCS;
  FQueueCS = nullptr;
}

bool TDA_ThreadQueue::CheckHomeThread(bool aRaiseException) {
  bool Result = GetCurrentThreadId() == FHomeThreadID;
  if (!Result && aRaiseException) throw Exception(SDA_NotHomeThread);
  return Result;
}

void TDA_ThreadQueue::ResetHomeThread() {
  if (CheckHomeThread(false)) return;
  FHomeThreadID = GetCurrentThreadId();
  ResetHandle();
}

void TDA_ThreadQueue::ResetHandle() {
  std::lock_guard<TCriticalSection> Lock(*FQueueCS);
  if (FHandle) {
    FHandle->Cancel(FSelf.get());
    FHandle.reset();
  }
  if (IsDestroying()) return;
  FHandle = HomeQueueForThread(GetCurrentThreadId());
  // Wake-ups posted to the former thread are gone with its queue; whatever still waits here
  // gets one on the new thread.
  if (FQueueHead) PostWakeUp();
}

void TDA_ThreadQueue::PostWakeUp() {
  if (!FHandle) return;
  std::weak_ptr<TDA_ThreadQueue*> Self = FSelf;
  FHandle->Post(
      [Self]() {
        auto Box = Self.lock();
        if (!Box || !*Box) return;
        TDA_QueueMessage Msg;
        Msg.Msg = WM_ProcessQueue;
        (*Box)->WndMethod(Msg);
      },
      FSelf.get());
}

void TDA_ThreadQueue::QueueItem(TObject* aSender, const TDA_QueueItem& aMsg,
                                bool aIgnoreDuplicate) {
  (void)aIgnoreDuplicate;
  std::lock_guard<TCriticalSection> Lock(*FQueueCS);
  if (IsDestroying()) return;
  auto* Entry = new TDA_MessageItem();
  Entry->Sender = aSender;
  Entry->Msg = aMsg;
  Entry->Prev = FQueueTail;
  if (FQueueTail)
    FQueueTail->Next = Entry;
  else
    FQueueHead = Entry;
  FQueueTail = Entry;
  PostWakeUp();
}

Integer TDA_ThreadQueue::QueuePeek(TObject* aSender, Integer aMsgCode, TObject* aMsgOriginator,
                                   bool aResultCount) {
  std::lock_guard<TCriticalSection> Lock(*FQueueCS);
  Integer Result = 0;
  for (TDA_MessageItem* P = FQueueHead; P; P = P->Next) {
    if (P->Msg.MsgCode != aMsgCode) continue;
    if (aSender && P->Sender != aSender) continue;
    if (aMsgOriginator && P->Msg.MsgOriginator != aMsgOriginator) continue;
    ++Result;
    if (!aResultCount) break;
  }
  return Result;
}

void TDA_ThreadQueue::ProcessQueue(bool aIsDestroying) {
  for (;;) {
    TDA_MessageItem* Entry = nullptr;
    {
      std::lock_guard<TCriticalSection> Lock(*FQueueCS);
      Entry = FQueueHead;
      if (Entry) {
        FQueueHead = Entry->Next;
        if (FQueueHead)
          FQueueHead->Prev = nullptr;
        else
          FQueueTail = nullptr;
      }
    }
    if (!Entry) break;
    std::unique_ptr<TDA_MessageItem> Owned(Entry);
    if (!aIsDestroying && FOnQueueItemProcess) FOnQueueItemProcess(this, Entry->Msg);
  }
}

void TDA_ThreadQueue::WndMethod(TDA_QueueMessage& aMsg) {
  // Nothing but the queue's own wake-up is ever delivered here; the answer is always 0.
  if (aMsg.Msg == static_cast<Cardinal>(WM_ProcessQueue)) ProcessQueue(false);
  aMsg.Result = 0;
}

// ---------------------------------------------------------------------------------------------
TDA_CriticalSection* AttachCS = nullptr;
TDA_CriticalSection* GlobalCS = nullptr;
TLogFiles* MyLog = nullptr;
TThreadList* Session_List = nullptr;

namespace {

// The global reads null before its object goes, so code run by the destruction finds it gone.
template <class T>
void FreeGlobal(T*& Global) {
  T* Object = Global;
  Global = nullptr;
  delete Object;
}

void StartThreadUtils() {
  AttachCS = new TDA_CriticalSection();
  GlobalCS = new TDA_CriticalSection();
  MyLog = new TLogFiles();
  MyLog->SetLogFmt(u"\"Session\"yyyymmddhh");
  MyLog->SetItemFmt(u"");
  Session_List = new TThreadList();
}

void EndThreadUtils() {
  // Every session still alive is freed; each takes itself out of the list.
  if (Session_List) {
    for (;;) {
      TDA_SessionBase* Last = nullptr;
      TList* L = Session_List->LockList();
      if (L->Count() > 0) Last = static_cast<TDA_SessionBase*>(L->Last());
      Session_List->UnlockList();
      if (!Last) break;
      try {
        delete Last;
      } catch (...) {
        ReportSwallowedException(u"EndThreadUtils");
      }
      // A session that failed to leave the list must not be freed twice.
      L = Session_List->LockList();
      L->Remove(Last);
      Session_List->UnlockList();
    }
  }
  FreeGlobal(Session_List);
  FreeGlobal(MyLog);
  FreeGlobal(AttachCS);
  FreeGlobal(GlobalCS);
}

TUnitRegistration Unit{"DA_ThreadUtils", {"Threads"}, &StartThreadUtils, &EndThreadUtils};

}  // namespace

void DA_ThreadUtilsInitialize() { StartUnit("DA_ThreadUtils"); }
