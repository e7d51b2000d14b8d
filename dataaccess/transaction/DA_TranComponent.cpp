/*
 * Implements components that run on a connection and, in the derived class, on a transaction, each
 * reached through link objects whose events are routed to assignable handlers. The connection
 * component finds its connection from a streamed name, its owner, a name lookup in the session, or
 * the session's default. It flags a connection taken by default so that the connection is not
 * streamed. The transaction component keeps a main link and an updates link, joins the session's
 * statement list, and may create and own a default transaction. CheckTransaction picks the
 * transaction each operation runs on. That can be the owner, the connection's default, the own
 * default, the schema transaction from the hook, or the updates transaction for writes.
 */
#include "DA_TranComponent.h"

#include "ComponentStreams.h"

#include "DA_Utils.h"
#include "ExceptionBoundary.h"

// This hook stays null until it is installed; until then SchemaTransactionOf returns null for
// every connection.
TDA_SchemaTransactionHook DA_SchemaCacheTransaction = nullptr;

namespace {

TDA_Transaction* SchemaTransactionOf(TDA_Connection* C) {
  return C && DA_SchemaCacheTransaction ? DA_SchemaCacheTransaction(C) : nullptr;
}

}  // namespace

// ---- TDA_ConComponent ------------------------------------------------------------------------------

TDA_ConComponent::TDA_ConComponent(TComponent* AOwner) : TDA_Component(AOwner) {
  // The link's events reach ProcessConnectionEvent, which passes them on to
  // FOnProcessConnectionEvent if one is assigned.
  FDA_ConnectionLink = std::make_unique<TDA_ConnectionLink>(nullptr);
  FDA_ConnectionLink->SetOnProcessEvent(
      MakeMethod(this, &TDA_ConComponent::ProcessConnectionEvent));
  // A connection owner is bound directly. A transaction owner supplies its connection only when it
  // has exactly one; with zero or two connections, the component stays unbound.
  if (auto* C = dynamic_cast<TDA_Connection*>(AOwner)) {
    SetConnection(C);
  } else if (auto* T = dynamic_cast<TDA_Transaction*>(AOwner)) {
    if (T->GetConnectionCount() == 1) SetConnection(T->GetConnection(0));
  }
}

TDA_ConComponent::~TDA_ConComponent() {
  // Destroying is marked first, so the Notification that SetConnection(nullptr) may trigger sees
  // IsDestroying and does not re-enter.
  TComponent::Destroying();
  RunQuietly(u"TDA_ConComponent destructor", [this] { SetConnection(nullptr); });
  // The handler is cleared, so link events raised after this point no longer call into the
  // component being destroyed.
  FDA_ConnectionLink->SetOnProcessEvent(nullptr);
}

void TDA_ConComponent::MoveNotification(TComponent* Old, TComponent* New) {
  // Free notifications are kept only for components whose owner differs from this component's
  // owner.
  if (Old && Old->Owner() != Owner()) RemoveFreeNotification(Old);
  if (New && New->Owner() != Owner()) FreeNotification(New);
}

TDA_Connection* TDA_ConComponent::GetConnection() const {
  return FDA_ConnectionLink->DA_Connection();
}

void TDA_ConComponent::SetConnection(TDA_Connection* Value) {
  TDA_Connection* Old = GetConnection();
  if (Value != Old) {
    MoveNotification(Old, Value);
    FDA_ConnectionLink->SetConnection(Value);
  }
  // Every explicit set clears the default flag; CheckConnection sets the flag again right after it
  // binds a default connection.
  FSetToDefaultConnection = false;
  if (Value) {
    // Binding a connection drops any pending streamed name and copies the connection's
    // DatabaseName; setting null keeps the old name.
    FDatabaseFromReader.clear();
    FDatabaseName = Value->DatabaseName();
  }
}

void TDA_ConComponent::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_Component::Notification(AComponent, Operation);
  // This is skipped during destruction, where the destructor clears the connection itself.
  if (Operation == opRemove && !IsDestroying() && GetConnection() &&
      static_cast<TComponent*>(GetConnection()) == AComponent)
    SetConnection(nullptr);
}

void TDA_ConComponent::DefineProperties(TFiler* Filer) {
  TDA_Component::DefineProperties(Filer);
  // The identifier goes to ReadDatabase, and Loaded resolves it later through
  // CheckDatabaseFromReader.
  Filer->DefineProperty(u"Database", [this](TReader* R) { ReadDatabase(R->ReadIdent()); }, nullptr,
                        false);
}

void TDA_ConComponent::Loaded() {
  CheckDatabaseFromReader();
  TDA_Component::Loaded();
}

void TDA_ConComponent::FindSession(TDA_Session*& ASession) {
  if (TDA_Connection* C = GetConnection()) {
    // The bound connection's session is preferred; otherwise the owner chain is searched.
    if (C->CheckSession(false)) {
      ASession = C->BoundSession();
      return;
    }
  }
  FindSessionInOwners(ASession);
}

bool TDA_ConComponent::IsConnectionStored() {
  if (!GetConnection()) return false;
  // When the session allows a default connection, a connection filled in by default is not
  // written; any other bound connection is.
  if (CheckSession(false) && FDA_Session->AllowDefaultConnection()) return !FSetToDefaultConnection;
  return true;
}

String TDA_ConComponent::GetDatabaseName() {
  // A name set on the component wins; otherwise the bound connection's name is reported.
  if (!FDatabaseName.empty() || !GetConnection()) return FDatabaseName;
  return GetConnection()->DatabaseName();
}

void TDA_ConComponent::SetDatabaseName(const String& Value) {
  FDatabaseName = Value;
  if (CheckSession(false)) {
    TDA_Connection* C = FDA_Session->GetConnectionByName(Value);
    SetConnection(C);
    // SetConnection overwrote FDatabaseName with the connection's name, so it is set again here.
    // When no connection matches, the name is kept for a later lookup.
    FDatabaseName = Value;
  }
}

bool TDA_ConComponent::IsDatabaseNameStored() {
  // A name is written only while no connection is bound; otherwise the DA_Connection reference is
  // written in its place.
  if (FDatabaseName.empty() || GetConnection()) return false;
  if (CheckSession(false) && FDA_Session->AllowDefaultConnection()) return !FSetToDefaultConnection;
  return true;
}

TDA_Connection* TDA_ConComponent::GetDefaultConnection() {
  if (!CheckSession(false)) return nullptr;
  TDA_Session* S = FDA_Session;
  if (S->AllowDefaultConnection() && S->DefaultConnection()) return S->DefaultConnection();
  // While the session lists no connections and the global list holds exactly one, that connection
  // is asked to check its session before the session's list is counted again.
  if (S->Session_Connections().empty() && Connection_List) {
    TDA_Connection* Only = nullptr;
    {
      auto* L = Connection_List->LockList();
      // The lock is released on leaving the braces, even if Items throws, so CheckSession below
      // runs without holding it.
      auto Unlock = OnScopeExit([] { Connection_List->UnlockList(); });
      if (L->Count() == 1) Only = static_cast<TDA_Connection*>(L->Items(0));
    }
    if (Only) Only->CheckSession(false);
  }
  // The session list decides: exactly one connection is returned, and zero or several give null.
  if (S->Session_Connections().size() == 1)
    return static_cast<TDA_Connection*>(S->Session_Connections().front());
  return nullptr;
}

void TDA_ConComponent::ProcessConnectionEvent(TDA_ConnectionLink* Link,
                                              TDA_ConnectionEventType Event) {
  if (FOnProcessConnectionEvent) FOnProcessConnectionEvent(Link, Event);
}

void TDA_ConComponent::CheckDatabaseFromReader() {
  // Nothing happens when no streamed name is pending or a connection is already bound.
  if (FDatabaseFromReader.empty() || GetConnection()) return;
  TDA_Connection* C = nullptr;
  if (CheckSession(false))
    C = dynamic_cast<TDA_Connection*>(FDA_Session->FindConnection(FDatabaseFromReader));
  // The session's lookup comes first; FindComponentEx is the fallback when there is no session or
  // it finds nothing.
  if (!C) C = dynamic_cast<TDA_Connection*>(FindComponentEx(FDatabaseFromReader));
  if (C) SetConnection(C);
}

bool TDA_ConComponent::CheckConnection(bool RequestConnect) {
  CheckDatabaseFromReader();
  // The connection found before any fallbacks is kept, so TakenWhileWaiting can compare it with
  // what is filled in.
  TDA_Connection* const Stored = GetConnection();
  if (!GetConnection())
    if (auto* C = dynamic_cast<TDA_Connection*>(Owner())) SetConnection(C);
  if (!GetConnection() && !GetDatabaseName().empty()) {
    const String Name = GetDatabaseName();
    if (CheckSession(false)) {
      TDA_Connection* C = FDA_Session->GetConnectionByName(Name);
      if (C) SetConnection(C);
    }
    // If a name is given but no connection has it, this throws only when a connection is
    // requested; otherwise it falls through to the default.
    if (!GetConnection() && RequestConnect)
      throw EDA_Error(this, String(SDA_UnableToFindConnection) + Name);
  }
  if (!GetConnection()) {
    if (TDA_Connection* C = GetDefaultConnection()) {
      SetConnection(C);
      // The flag lets IsConnectionStored skip a connection that was taken only by default.
      FSetToDefaultConnection = true;
    }
  }
  // What was filled in above (the owner, the connection of the name, the session's default) is
  // taken only because the component has to run on something: while the stored connection
  // waits for its module, it is not the user's choice and must not replace the stored one.
  TakenWhileWaiting(this, u"DA_Connection", Stored, GetConnection());
  // A missing connection is tolerated during destruction and streaming, and when no connection was
  // requested.
  if (!GetConnection() && RequestConnect && !IsDestroying() &&
      !ComponentState().Contains(csReading)) {
    // For example, a query Query1 on Form1 gets the message text followed by ": Form1.Query1"; an
    // unnamed component uses SDA_NoName.
    String Text = String(SDA_MustHaveConnection) + u": ";
    if (Owner()) Text += Owner()->Name() + u".";
    Text += Name().empty() ? String(SDA_NoName) : Name();
    throw EDA_Error(this, Text);
  }
  // The connection is opened only on request; the result is the link's connected state, so it may
  // be false when no connect was asked for.
  if (RequestConnect && GetConnection() && !FDA_ConnectionLink->Connected())
    GetConnection()->Connect();
  return FDA_ConnectionLink->Connected();
}

isc_db_handle* TDA_ConComponent::GetPdbHandle() const {
  return GetConnection() ? GetConnection()->pdbHandle() : nullptr;
}

bool TDA_ConComponent::UsingDefaultConnection() {
  // A bound connection counts as default only when it is the one GetDefaultConnection returns.
  // Without a connection, an empty name or SDA_DefaultName counts as default.
  if (GetConnection()) return GetConnection() == GetDefaultConnection();
  const String N = GetDatabaseName();
  return N.empty() || N == SDA_DefaultName;
}

// ---- TDA_TranComponent -----------------------------------------------------------------------------

TDA_TranComponent::TDA_TranComponent(TComponent* AOwner) : TDA_ConComponent(AOwner) {
  // Both links report to the same handler, which can tell them apart by its Link argument.
  FDA_TransactionLink = std::make_unique<TDA_TransactionLink>(nullptr);
  FDA_TransLinkForUpdates = std::make_unique<TDA_TransactionLink>(nullptr);
  FDA_TransactionLink->SetOnProcessEvent(
      MakeMethod(this, &TDA_TranComponent::ProcessTransactionEvent));
  FDA_TransLinkForUpdates->SetOnProcessEvent(
      MakeMethod(this, &TDA_TranComponent::ProcessTransactionEvent));
  // A transaction owner is taken as the transaction, and SetTransaction may take the connection
  // from it too.
  if (auto* T = dynamic_cast<TDA_Transaction*>(AOwner)) SetTransaction(T);
  // The base constructor bound the session without the override's list keeping.
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(TDA_Session::lkStatements, this);
}

TDA_TranComponent::~TDA_TranComponent() {
  // The component leaves the statement list before its teardown starts.
  if (FDA_Session) FDA_Session->RemoveFromList(TDA_Session::lkStatements, this);
  TComponent::Destroying();
  RunQuietly(u"TDA_TranComponent destructor", [this] {
    SetTransaction(nullptr);
    SetTransactionForUpdates(nullptr);
  });
  FDA_TransactionLink->SetOnProcessEvent(nullptr);
  FDA_TransLinkForUpdates->SetOnProcessEvent(nullptr);
  // The own default transaction is freed last, after both links and their handlers have been
  // released.
  FreeOwnDefaultTransaction();
}

void TDA_TranComponent::SetSession(TDA_Session* Value) {
  // Moving to another session moves the statement-list entry; a component with nil ancestry is
  // never listed.
  if (Value == FDA_Session) return;
  if (FDA_Session) FDA_Session->RemoveFromList(TDA_Session::lkStatements, this);
  TDA_ConComponent::SetSession(Value);
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(TDA_Session::lkStatements, this);
}

void TDA_TranComponent::FreeOwnDefaultTransaction() {
  if (TDA_TransactionDefault* T = FOwnDefaultTransaction) {
    // The field is cleared and the link is detached before Free, so the free notification matches
    // nothing here and the link does not point at a freed object.
    FOwnDefaultTransaction = nullptr;
    if (FDA_TransactionLink && FDA_TransactionLink->DA_Transaction() == T)
      FDA_TransactionLink->SetTransaction(nullptr);
    T->Free();
  }
}

void TDA_TranComponent::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_ConComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // This is cleared even while destroying, so the destructor's FreeOwnDefaultTransaction does not
  // free an already freed object.
  if (FOwnDefaultTransaction && static_cast<TComponent*>(FOwnDefaultTransaction) == AComponent)
    FOwnDefaultTransaction = nullptr;
  // During destruction the links are cleared by the destructor, not here.
  if (IsDestroying()) return;
  if (GetTransaction() && static_cast<TComponent*>(GetTransaction()) == AComponent)
    SetTransaction(nullptr);
  if (GetTransactionForUpdates() &&
      static_cast<TComponent*>(GetTransactionForUpdates()) == AComponent)
    SetTransactionForUpdates(nullptr);
}

void TDA_TranComponent::DefineProperties(TFiler* Filer) {
  TDA_ConComponent::DefineProperties(Filer);
  // The identifier goes to ReadTransaction, and Loaded resolves it through
  // CheckTransactionFromReader.
  Filer->DefineProperty(
      u"Transaction", [this](TReader* R) { ReadTransaction(R->ReadIdent()); }, nullptr, false);
}

void TDA_TranComponent::Loaded() {
  // The transaction is resolved before the base class resolves the connection, so a transaction
  // with a single connection can supply that connection first.
  CheckTransactionFromReader();
  TDA_ConComponent::Loaded();
}

void TDA_TranComponent::AskOwnTransactionBeforeMove(TDA_Connection* Value) {
  TDA_Connection* Old = GetConnection();
  // The component or its connection going is teardown and asks nothing.
  if (!FOwnDefaultTransaction || Value == Old || IsDestroying() ||
      (Old && Old->ComponentState().Contains(csDestroying)))
    return;
  FOwnDefaultTransaction->AskDatasetsBeforeClose();
}

void TDA_TranComponent::SetConnection(TDA_Connection* Value) {
  AskOwnTransactionBeforeMove(Value);
  TDA_ConComponent::SetConnection(Value);
  // The own default transaction follows the component to its new connection.
  if (FOwnDefaultTransaction) FOwnDefaultTransaction->SetDA_Connection(Value);
}

void TDA_TranComponent::FindSession(TDA_Session*& ASession) {
  // The transaction's session is preferred over the connection's.
  if (TDA_Transaction* T = GetTransaction()) {
    if (T->CheckSession(false)) {
      ASession = T->BoundSession();
      return;
    }
  }
  TDA_ConComponent::FindSession(ASession);
}

TDA_Transaction* TDA_TranComponent::GetTransaction() const {
  return FDA_TransactionLink ? FDA_TransactionLink->DA_Transaction() : nullptr;
}

TDA_Transaction* TDA_TranComponent::GetTransactionForUpdates() const {
  return FDA_TransLinkForUpdates ? FDA_TransLinkForUpdates->DA_Transaction() : nullptr;
}

void TDA_TranComponent::GetFocusPartners(TDA_Component*& AConnection,
                                         TDA_Component*& ATransaction) {
  AConnection = DA_Connection();
  TDA_Transaction* T = GetTransactionForUpdates();
  // The updates transaction, when set, is the focus partner in place of the main transaction.
  ATransaction = T ? T : GetTransaction();
}

void TDA_TranComponent::SetTransaction(TDA_Transaction* Value) {
  if (!FDA_TransactionLink) return;
  TDA_Transaction* Old = GetTransaction();
  if (Value != Old) {
    // Moving away from the own default frees it. Old is then reset to null, so MoveNotification
    // does not touch the freed object.
    if (FOwnDefaultTransaction && FOwnDefaultTransaction != Value) {
      if (Old == FOwnDefaultTransaction) Old = nullptr;
      FreeOwnDefaultTransaction();
    }
    MoveNotification(Old, Value);
    FDA_TransactionLink->SetTransaction(Value);
  }
  if (Value) {
    // A transaction with exactly one connection supplies the connection when none is bound; any
    // pending streamed name is dropped.
    if (!GetConnection() && Value->GetConnectionCount() == 1)
      SetConnection(Value->GetConnection(0));
    FTransactionFromReader.clear();
  }
}

void TDA_TranComponent::SetTransactionForUpdates(TDA_Transaction* Value) {
  if (!FDA_TransLinkForUpdates) return;
  TDA_Transaction* Old = GetTransactionForUpdates();
  if (Value == Old) return;
  MoveNotification(Old, Value);
  FDA_TransLinkForUpdates->SetTransaction(Value);
}

TDA_Transaction* TDA_TranComponent::GetDefaultTransaction() {
  TDA_Connection* C = GetConnection();
  // This is the connection's default when it is a TDA_Transaction; otherwise, or without a
  // connection, it is null.
  return C ? dynamic_cast<TDA_Transaction*>(C->GetDefaultTransaction()) : nullptr;
}

bool TDA_TranComponent::UsingDefaultTransaction() {
  return GetTransaction() && GetTransaction() == GetDefaultTransaction();
}

bool TDA_TranComponent::IsTransactionStored() {
  TDA_Transaction* T = GetTransaction();
  // The own default, the schema transaction and, when the session allows defaults, the
  // connection's default are not written, because each is found again at run time.
  if (!T || T == FOwnDefaultTransaction || T == SchemaTransactionOf(GetConnection())) return false;
  if (CheckSession(false) && FDA_Session->AllowDefaultTransaction() && T == GetDefaultTransaction())
    return false;
  return true;
}

void TDA_TranComponent::SysActivateTrans(TDA_Transaction* Transaction) {
  if (Transaction) Transaction->Activate();
}

void TDA_TranComponent::ProcessTransactionEvent(TDA_TransactionLink* Link,
                                                TDA_TransactionEventType Event) {
  if (FOnProcessTransactionEvent) FOnProcessTransactionEvent(Link, Event);
}

void TDA_TranComponent::CheckTransactionFromReader() {
  if (FTransactionFromReader.empty() || GetTransaction()) return;
  TDA_Transaction* T = nullptr;
  if (CheckSession(false))
    T = dynamic_cast<TDA_Transaction*>(FDA_Session->FindTransaction(FTransactionFromReader));
  if (!T) T = dynamic_cast<TDA_Transaction*>(FindComponentEx(FTransactionFromReader));
  if (T) SetTransaction(T);
}

void TDA_TranComponent::SysHandleUnassignedTransaction(bool, TDA_TransactionMode TranMode,
                                                       bool MustReturnValidInstance,
                                                       TDA_Transaction*& Transaction) {
  // Only prepare mode on a bound connection falls back to the schema transaction; otherwise this
  // throws if a valid instance is required.
  if (GetConnection() && TranMode == tmPrepare) Transaction = SchemaTransactionOf(GetConnection());
  if (!Transaction && MustReturnValidInstance)
    throw EDA_Error(this, SDA_InvalidInternalDATransaction);
}

TDA_Transaction* TDA_TranComponent::CheckTransaction(bool RequestStart,
                                                     TDA_TransactionMode TranMode,
                                                     bool MustReturnValidInstance) {
  TDA_Transaction* Result = nullptr;
  const bool Design = ComponentState().Contains(csDesigning);
  if (TranMode == tmReadCurRec) {
    // Reading the current record always uses the schema transaction, after connecting;
    // CheckConnection throws if no connection is found.
    CheckConnection(true);
    Result = SchemaTransactionOf(GetConnection());
  } else {
    // The connection is resolved without connecting, because the transaction search below needs
    // it.
    if (!GetConnection()) CheckConnection(false);
    CheckTransactionFromReader();
    TDA_Transaction* const Stored = GetTransaction();
    TDA_Connection* const StoredConnection = GetConnection();
    // The candidates are tried in order: a transaction owner, then the connection's default
    // transaction.
    if (!GetTransaction())
      if (auto* T = dynamic_cast<TDA_Transaction*>(Owner())) SetTransaction(T);
    if (!GetTransaction() && GetConnection())
      if (TDA_Transaction* D = GetDefaultTransaction()) SetTransaction(D);
    Result = GetTransaction();
    // An own default transaction is created or reused only when the session allows defaults or the
    // component is in design mode.
    if (!Result && ((CheckSession(false) && FDA_Session->AllowDefaultTransaction()) || Design)) {
      if (!FOwnDefaultTransaction) {
        FOwnDefaultTransaction = new TDA_TransactionDefault(this);
        FOwnDefaultTransaction->SetName(u"tr" + Name());
        FOwnDefaultTransaction->SetDA_Connection(GetConnection());
      } else if (FOwnDefaultTransaction->GetAutoCommit() && FOwnDefaultTransaction->Started()) {
        // When a reused own default runs in autocommit and has started, its earlier work is
        // committed before it is used again.
        FOwnDefaultTransaction->Commit();
      }
      Result = FOwnDefaultTransaction;
      // The link is set directly because the own default is owned by this component.
      // SetTransaction's free-notification and connection steps are not needed for it.
      FDA_TransactionLink->SetTransaction(Result);
    }
    if (FOwnDefaultTransaction) FOwnDefaultTransaction->SetDA_Connection(GetConnection());
    if (TDA_Transaction* U = GetTransactionForUpdates()) {
      if (!GetTransaction() && GetConnection()) {
        if (TDA_Transaction* S = SchemaTransactionOf(GetConnection())) {
          SetTransaction(S);
          Result = S;
        }
      }
      // The updates transaction takes over for write modes, or when it is active or has
      // activations pending. For example, a read with an idle updates transaction and no pending
      // activations keeps the main one.
      if (IsWriteTransactionMode(TranMode) || U->TransactionState() == tsActive ||
          U->ActivatePendingCount() > 0)
        Result = U;
    }
    // What was filled in above (the owner, the connection's default, an own default) is taken
    // only because the component has to run on something: while the stored transaction waits
    // for its module, it is not the user's choice and must not replace the stored one.
    TakenWhileWaiting(this, u"DA_Transaction", Stored, GetTransaction());
    // A transaction of one connection taken above brings that connection along.
    TakenWhileWaiting(this, u"DA_Connection", StoredConnection, GetConnection());
    // At design time, the schema transaction is the last candidate before the
    // unassigned-transaction handling.
    if (!Result && Design && GetConnection()) Result = SchemaTransactionOf(GetConnection());
    if (!Result)
      SysHandleUnassignedTransaction(RequestStart, TranMode, MustReturnValidInstance, Result);
    if (Result) {
      // A transaction without connections gets the session's default connection, or this
      // component's own connection if there is no default.
      if (Result->GetConnectionCount() == 0) {
        TDA_Connection* C = GetDefaultConnection();
        Result->AddConnection(C ? C : GetConnection());
        // The transaction (a form's own, say) may itself wait for the module of its stored
        // connection: what it is given here only lets this component run, it is not the
        // user's choice, so the form written keeps the waited one and the module arriving
        // sets it.
        TakenWhileWaiting(Result, u"DA_Connection", nullptr, Result->GetDA_Connection());
      }
      // The chosen transaction must include this component's connection; otherwise this throws.
      if (!GetConnection() || Result->GetConnectionIndex(GetConnection()) < 0)
        throw EDA_StatementError(this, SDA_TransactionNotValidForConnection);
    }
  }
  if (Result && RequestStart) {
    TDA_Connection* First = Result->GetConnection(0);
    // The first connection is opened unless it is disconnected on purpose or a disconnect is
    // pending; SysStart then starts the transaction.
    if (First && !First->Connected() && First->ConnectionStatus() != csDisconnected &&
        First->ConnectionStatus() != csDisconnectPending)
      First->API_Connect();
    Result->SysStart();
  }
  return Result;
}

// ---- Published settings ------------------------------------------------------------------------

// The connection and the transaction by reference (stored unless taken by default); the name of
// the wanted connection while none is bound.
MORVELT_PUBLISHED(TDA_ConComponent,
                  Published<&TDA_ConComponent::DA_Connection, &TDA_ConComponent::SetDA_Connection>(
                      u"DA_Connection", u"TDA_Connection")
                      .Stored<&TDA_ConComponent::IsConnectionStored>(),
                  Published<&TDA_ConComponent::GetDatabaseName,
                            &TDA_ConComponent::SetDatabaseName>(u"DatabaseName", u"String")
                      .Stored<&TDA_ConComponent::IsDatabaseNameStored>())
MORVELT_PUBLISHED(TDA_TranComponent,
                  Published<&TDA_TranComponent::DA_Transaction,
                            &TDA_TranComponent::SetDA_Transaction>(u"DA_Transaction",
                                                                   u"TDA_Transaction")
                      .Stored<&TDA_TranComponent::IsTransactionStored>())
