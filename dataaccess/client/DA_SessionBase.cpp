/*
 * Binds a component to a client library and to a home-thread queue that runs deferred work. The
 * constructor creates the queue, sends each dequeued item to QueueProcessItem and adds the session
 * to the global Session_List. The destructor leaves that list and marks the session as destroying
 * before it frees the queue and lets go of the library. QueueItem appends an item, and
 * ProcessQueue later passes it to QueueProcessItem, which dispatches on MsgCode to handlers that
 * can be overridden. CheckClientLib falls back to a default library and opens it before
 * isc_interprete formats status text.
 */
#include <cstdio>

#include "DA_Session.h"
#include "PublishedProps.h"
#include "SysUtils.h"

TDA_SessionBase::TDA_SessionBase(TComponent* AOwner) : TComponent(AOwner) {
  FThreadQueue = new TDA_ThreadQueue(nullptr);
  FThreadQueue->SetOnQueueItemProcess(
      [this](TObject* Sender, const TDA_QueueItem& aItem) { QueueProcessItem(Sender, aItem); });
  // Runs before the Add below, so the unit that creates Session_List has been started when the
  // list is first used.
  DA_ThreadUtilsInitialize();
  if (Session_List) Session_List->Add(this);
}

TDA_SessionBase::~TDA_SessionBase() {
  if (Session_List) Session_List->Remove(this);
  // Set before Destroying() and before the queue is freed, so any item posted from here on is
  // dropped by QueueItem and QueueItemPoke.
  FSessionDestroying = true;
  Destroying();
  // The queue's destructor drains it with ProcessQueue(true), which frees pending items without
  // calling QueueProcessItem.
  delete FThreadQueue;
  FThreadQueue = nullptr;
  if (FDA_ClientLib) FDA_ClientLib->RemoveFreeNotification(this);
  FDA_ClientLib = nullptr;
}

void TDA_SessionBase::SetClientLib(TDA_ClientLib* AClientLib) {
  if (AClientLib == FDA_ClientLib) return;
  if (FDA_ClientLib) {
    // Runs while FDA_ClientLib still points to the old library.
    DoClientLibClosing();
    FDA_ClientLib->RemoveFreeNotification(this);
  }
  FDA_ClientLib = AClientLib;
  if (FDA_ClientLib) FDA_ClientLib->FreeNotification(this);
}

void TDA_SessionBase::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The library is already going away, so the pointer is only cleared, with no
  // RemoveFreeNotification call.
  if (Operation == opRemove && AComponent == FDA_ClientLib) FDA_ClientLib = nullptr;
}

bool TDA_SessionBase::CheckClientLib(bool aLoadClientLibrary) {
  // A default is tried only when no library is set; a null default makes the result false.
  if (!FDA_ClientLib) SetClientLib(GetDefaultClientLib());
  if (FDA_ClientLib && aLoadClientLibrary) FDA_ClientLib->Open();
  return FDA_ClientLib != nullptr;
}

void TDA_SessionBase::NotImplemented(const String& Name) {
  throw EDA_Error(Name + SDA_NotImplemented);
}

ISC_LONG TDA_SessionBase::isc_interprete(ISC_SCHAR* Buffer, unsigned int BufferLength,
                                         const ISC_STATUS** Vector) {
  CheckClientLib(true);
  // Order of preference: a monitor hook first, then fb_interpret with a buffer length, then the
  // legacy isc_interprete, which takes no length.
  if (monitor_interprete) return monitor_interprete(FDA_ClientLib, Buffer, BufferLength, Vector);
  if (FDA_ClientLib && FDA_ClientLib->fb_interpret)
    return FDA_ClientLib->fb_interpret(Buffer, BufferLength, Vector);
  if (!FDA_ClientLib || !FDA_ClientLib->isc_interprete)
    ::AssertionFailed(u"Assertion failure", __FILE__, __LINE__);
  return FDA_ClientLib->isc_interprete(Buffer, const_cast<ISC_STATUS**>(Vector));
}

Word TDA_SessionBase::GetExceptionCharID(TObject* Sender) {
  (void)Sender;
  // Character set id 0 is used for decoding error messages unless an override supplies the
  // connection's set.
  return 0;
}

void TDA_SessionBase::HandleInternalException(TObject* Sender, Exception& E) {
  (void)Sender;
  (void)E;
  std::printf("%s\n", StringToUtf8(SDA_InternalApplicationException).c_str());
}

// ---- Queue ----------------------------------------------------------------------------------

void TDA_SessionBase::QueueItem(TObject* aSender, const TDA_QueueItem& aMsg) {
  if (FSessionDestroying || ComponentState().Contains(csDestroying)) return;
  FThreadQueue->QueueItem(aSender, aMsg, false);
}

void TDA_SessionBase::QueueItemPoke(TObject* aSender, const TDA_QueueItem& aMsg) {
  if (FSessionDestroying || ComponentState().Contains(csDestroying)) return;
  FThreadQueue->QueueItem(aSender, aMsg, true);
}

Integer TDA_SessionBase::QueueItemPeek(TObject* aSender, Integer aMsgCode, TObject* aMsgOriginator,
                                       bool aResultCount) {
  // A null aSender or aMsgOriginator matches any item; with aResultCount false the result is 0 or
  // 1.
  return FThreadQueue->QueuePeek(aSender, aMsgCode, aMsgOriginator, aResultCount);
}

void TDA_SessionBase::QueueProcessItems(bool aIsDestroying) {
  FThreadQueue->ProcessQueue(aIsDestroying);
}

void TDA_SessionBase::QueueProcessItem(TObject* Sender, const TDA_QueueItem& aQueueItem) {
  // An EAbort ends only the current item; any other exception reaches the caller of ProcessQueue.
  try {
    switch (aQueueItem.MsgCode) {
      case WM_ProcessWakeUp: DoProcessWakeUp(Sender, aQueueItem); break;
      case WM_ProcessPassiveTasks: DoProcessPassiveTasks(Sender, aQueueItem); break;
      case WM_ProcessCheckEvents: DoProcessCheckEvents(Sender, aQueueItem); break;
      // Drains the remaining queued items within this same call.
      case WM_ProcessQueue: QueueProcessItems(false); break;
      case WM_ProcessCustomMessage: DoProcessCustomMessage(Sender, aQueueItem); break;
      default: break;
    }
  } catch (EAbort&) {
  }
}

// ---- Passive tasks and messages --------------------------------------------------------------

void TDA_SessionBase::ProcessPassiveTasks(TObject* Sender, bool& aIsDone, bool& aIsWaiting,
                                          bool& aIsAborted) {
  (void)Sender;
  (void)aIsWaiting;
  (void)aIsAborted;
  // A session base has no tasks; saying so ends the loop of DoProcessPassiveTasks.
  aIsDone = true;
}

void TDA_SessionBase::DoProcessPassiveTasks(TObject* Sender, const TDA_QueueItem& aItem) {
  (void)aItem;
  try {
    for (;;) {
      // The flags are reset on each pass, so an override has to set IsDone or IsAborted on some
      // call for the loop to end.
      bool IsDone = false, IsWaiting = false, IsAborted = false;
      ProcessPassiveTasks(Sender, IsDone, IsWaiting, IsAborted);
      if (IsDone || IsAborted) break;
    }
  } catch (EAbort&) {
  }
}

void TDA_SessionBase::DoProcessCheckEvents(TObject* Sender, const TDA_QueueItem& aItem) {
  (void)Sender;
  (void)aItem;
}

void TDA_SessionBase::DoProcessWakeUp(TObject* Sender, const TDA_QueueItem& aItem) {
  (void)Sender;
  (void)aItem;
}

void TDA_SessionBase::DoProcessCustomMessage(TObject* Sender, const TDA_QueueItem& aItem) {
  (void)Sender;
  // The event receives the session as its sender, not the queue that delivered the item.
  if (FOnCustomMessage) FOnCustomMessage(this, aItem);
}

// ---- Published settings ------------------------------------------------------------------------

MORVELT_PUBLISHED(TDA_SessionBase,
                  Published<&TDA_SessionBase::DA_ClientLib, &TDA_SessionBase::SetClientLib>(
                      u"DA_ClientLib", u"TDA_ClientLib"))
