// The base of every non-visual data-access component: one session per component, found from
// the ownership tree when not given, busy periods that drive the session's busy cursor, the
// per-component error events and the unit of the session's passive (timer-driven) maintenance.
//
// C++ runs no override from a constructor or destructor. A descendant whose SetSession keeps a
// session list of its own therefore adds itself to that list at the end of its constructor and
// calls SetSession(nullptr) at the start of its destructor; the base constructor and destructor
// bind and unbind through the base operation only.
#pragma once

#include "DA_Session.h"
#include "Guards.h"
#include "PublishedProps.h"

class TDA_Session;

// The passive-task handler of a component: Sender is the component (or the session).
using TDA_SessionTimerEvent =
    TEvent<void(TComponent* Sender, bool& IsDone, bool& IsWaiting, bool& IsAborted)>;

// The component base's own version text.
inline constexpr const Char* DA_ComponentVersion = u"5.12.3 3064";

class TDA_Component : public TComponent {
  MORVELT_CLASS_PROPS(TDA_Component, TComponent)
public:
  // Computes the ancestry flags, then takes the owner's session: the owner itself when it is a
  // session, the owner's bound session when it is a library component.
  explicit TDA_Component(TComponent* AOwner);
  ~TDA_Component() override;

  // Create(AOwner) followed by SetSession(ASession), the override included.
  template <class T>
  static T* CreateForSession(TComponent* AOwner, TDA_Session* ASession) {
    T* C = new T(AOwner);
    C->SetSession(ASession);
    return C;
  }

  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Writes no child: every component a data-access component owns is one it made itself (the
  // schema cache's transaction, a database's internal transaction, a connection's own default
  // transaction, a transaction's links) and makes again from its own settings.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

  // The session; when none is bound, CheckSession(true) first (which may raise).
  TDA_Session* DA_Session();
  // The bound session without any search.
  TDA_Session* BoundSession() const { return FDA_Session; }
  bool IsSessionStored() const;
  // Ensures a session; whether one is bound. With MustExist raises "Session is undefined".
  bool CheckSession(bool MustExist);

  // A component by name from the owner's point of view: "Name" among the owner's components,
  // "Owner.Name" among the components of the owner's owner, then inside the one found.
  TComponent* FindComponentEx(const String& Name) const;

  void BeginBusy(bool Yield);
  void EndBusy();

  Integer BusyLevel() const { return FBusyLevel; }
  bool HasNilAncestry() const { return FHasNilAncestry; }
  bool ChildOfProcess() const { return FChildOfProcess; }
  bool SetToDefaultConnection() const { return FSetToDefaultConnection; }
  bool IsProcess() const { return FIsProcess; }

  const TDA_ErrorEvent& OnError() const { return FOnError; }
  const TDA_ErrorExEvent& OnErrorEx() const { return FOnErrorEx; }
  const TDA_SessionTimerEvent& OnSessionTimer() const { return FOnSessionTimer; }
  // Tells the session, so it adds or removes this component from its timer items.
  void SetOnSessionTimer(TDA_SessionTimerEvent Handler);

  // What the session focuses along with this component when it becomes the focused dataset:
  // its connection, then its transaction (none here; components bound to a transaction say).
  virtual void GetFocusPartners(TDA_Component*& AConnection, TDA_Component*& ATransaction) {
    AConnection = nullptr;
    ATransaction = nullptr;
  }

  // Always "5.12.3 3064"; writing changes nothing.
  String Version() const { return DA_ComponentVersion; }
  void SetVersion(const String&) {}
  bool NeverStored() const { return false; }

  // ---- Virtual operations, in their slot order ------------------------------------------
  virtual void ClearDefaultConnection() { FSetToDefaultConnection = false; }
  virtual void SetOnError(TDA_ErrorEvent Value) { FOnError = std::move(Value); }
  virtual void SetOnErrorEx(TDA_ErrorExEvent Value) { FOnErrorEx = std::move(Value); }
  // Binds the component (and the library components it owns) to a session; busy periods move
  // along as yielding periods.
  virtual void SetSession(TDA_Session* Value);
  // OnErrorEx, then OnError, both with this component as sender.
  virtual void DoHandleError(TObject* Sender, ISC_STATUS aErrCode, const TDA_StatusVector& aStatus,
                             TStrings* aErrorMessage, TStrings* aErrorCodes, Integer aSQLCode,
                             TStrings* aSQLMessage, TStrings* aSQL, bool& RaiseException);
  virtual void DoWakeUp(TObject* Sender);
  virtual void DoAppCallbackAborted() {}
  virtual bool NeedPassiveMaintenance() { return FOnSessionTimer.Assigned(); }
  // Fills ASession when a session is found in the ownership tree; never clears it.
  virtual void FindSession(TDA_Session*& ASession);
  virtual void DoSessionQueueItem(const TDA_QueueItem& aItem) { (void)aItem; }
  virtual void ProcessPassiveTasks(bool& IsDone, bool& IsWaiting, bool& IsAborted);

protected:
  // The session search of the base class over the owner chain.
  void FindSessionInOwners(TDA_Session*& ASession);
  // Binding without the descendants' list keeping: the base part of SetSession.
  void BaseSetSession(TDA_Session* Value);

  Integer FBusyLevel = 0;
  bool FCheckingSession = false;
  bool FHasNilAncestry = false;
  bool FChildOfProcess = false;
  bool FSetToDefaultConnection = false;
  TDA_ErrorEvent FOnError;
  TDA_ErrorExEvent FOnErrorEx;
  TDA_SessionTimerEvent FOnSessionTimer;
  TDA_Session* FDA_Session = nullptr;
  bool FIsProcess = false;

  friend class TDA_Session;
};
