// The connection component: parameters, lists, events, streaming, construction.
#include "DA_Connection.h"

#include <algorithm>
#include <cstdlib>

#include "CodePages.h"
#include "ComponentStreams.h"
#include "DA_Utils.h"
#include "DA_UtilsJumble.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "SysUtils.h"
#include "TickCount.h"

TDA_DefaultTransactionFactory DA_DefaultTransactionFactory = nullptr;
TDA_ShowLoginFormHook DA_OnShowLoginForm = nullptr;

namespace {

const Char* const PrmKeys[] = {nullptr,        u"USER NAME",     u"PASSWORD",    u"SERVER",
                               u"ROLE NAME",   u"PATH",          u"LICENSE",     u"SYSDBA",
                               u"ENCRYPT KEY", u"CHARACTER SET", u"MESSAGE FILE"};

String AfterPrefix(const String& S, const String& Prefix) {
  if (Prefix.empty() || S.empty() || S == u"SYSDBA" || S == u"PUBLIC") return S;
  const Integer P = Pos(Prefix, S);
  if (P == 0) return S;
  return S.substr(P - 1 + Prefix.size());
}

String WithPrefix(const String& S, const String& Prefix) {
  if (S.empty() || S == u"SYSDBA" || S == u"PUBLIC") return S;
  return Prefix + S;
}

// The password lines of Params, kept there with psParams.
bool IsPasswordLine(const String& Name) {
  return SameText(Name, u"PASSWORD") || SameText(Name, u"LOCAL PASSWORD");
}

// The key a psParams password line is jumbled with in a stream: the fixed key of psNotSecure
// (the marker text), so that a form written on one machine reads on every other.
RawByteString ParamsPasswordKey() {
  return StringToCodePage(JumblePrefix_v01, SystemAnsiCodePage());
}

}  // namespace

void ExtractConnectInfo(const String& Database, TDA_Protocol& Protocol, String& Server,
                        String& Path) {
  Protocol = cpLocal;
  Server.clear();
  Path = Database;
  if (Database.size() > 2 && Database[1] == u':' && Database.find(u':', 2) == String::npos) return;
  if (Database.find(u"\\\\") != String::npos) {
    Protocol = cpNetBEUI;
    const String Rest = Database.substr(std::min<std::size_t>(2, Database.size()));
    const std::size_t B = Rest.find(u'\\');
    Server = B == String::npos ? Rest : Rest.substr(0, B);
    Path = B == String::npos ? String() : Rest.substr(B + 1);
    return;
  }
  std::size_t P = Database.find(u'@');
  if (P != String::npos) {
    Protocol = cpNovell;
  } else {
    P = Database.find(u':');
    if (P == String::npos) return;
    Protocol = cpTCP_IP;
  }
  Server = Database.substr(0, P);
  Path = Database.substr(P + 1);
}

// ---- Construction ------------------------------------------------------------------------------

TDA_Connection::TDA_Connection(TComponent* AOwner) : TDA_Component(AOwner) {
  FParams = std::make_unique<TDA_StringList>();
  FUsers = std::make_unique<TDA_StringList>();
  for (auto& L : FColumnSettings) {
    L = std::make_unique<TDA_StringProperty>();
    L->SetSorted(true);
  }
  FLastOpened = FLastClosed = Now();
  FCommitLastTicks = FEventsLastTicks = GetTickCount();
  FCodePage = static_cast<Cardinal>(SystemAnsiCodePage());
  if (Connection_List) Connection_List->Add(this);
  // The base constructor bound the owner's session without the override's list keeping.
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(TDA_Session::lkConnections, this);
}

TDA_Connection::~TDA_Connection() {
  if (Connection_List) Connection_List->Remove(this);
  try {
    CloseTransactions();
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Connection destructor");
  }
  Destroying();
  try {
    SysDisconnect();
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Connection destructor");
  }
  // What this connection owns (its default transaction among them) goes while the connection
  // is still whole, since those components unregister from it on their way out.
  FDefaultTransaction = nullptr;
  // The schema cache's transaction and cursors are components of this connection: the cache
  // frees them before the owned components go.
  try {
    FSchemaCache.reset();
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Connection destructor");
  }
  DestroyComponents();
  while (!FTransactionList.empty()) {
    TDA_Component* T = FTransactionList.back();
    if (auto* I = dynamic_cast<IDA_ConnectionTransaction*>(T)) I->SysRemoveConnection(this);
    RemoveFrom(FTransactionList, T);
  }
  if (FConnectionLinkList) {
    const TDA_ComponentList Links = *FConnectionLinkList;
    for (TDA_Component* L : Links)
      if (auto* I = dynamic_cast<IDA_ConnectionLinkClient*>(L)) I->SetDA_Connection(nullptr);
  }
  try {
    SetSession(nullptr);
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Connection destructor");
  }
  std::free(FStmtHandleCache);
  FStmtHandleCache = nullptr;
}

void TDA_Connection::AddTo(TDA_ComponentList& L, TDA_Component* C) {
  if (C && std::find(L.begin(), L.end(), C) == L.end()) L.push_back(C);
}

void TDA_Connection::RemoveFrom(TDA_ComponentList& L, TDA_Component* C) {
  auto It = std::find(L.begin(), L.end(), C);
  if (It != L.end()) L.erase(It);
}

void TDA_Connection::SetSession(TDA_Session* Value) {
  if (Value == FDA_Session) return;
  if (TDA_Session* Old = FDA_Session) {
    // The program moving the connection closes its transactions under their datasets: they
    // ask first, as on a disconnect. The session or the connection going is teardown.
    if (!ComponentState().Contains(csDestroying) &&
        !Old->ComponentState().Contains(csDestroying))
      AskTransactionsBeforeClose();
    CloseTransactions();
    if (!FHasNilAncestry) {
      if (Old->FocusedConnection() == this) Old->SetFocusedConnection(nullptr);
      if (Old->DefaultConnection() == this) Old->SetDefaultConnection(nullptr);
      Old->RemoveFromList(TDA_Session::lkConnections, this);
    }
  }
  TDA_Component::SetSession(Value);
  // As for a default transaction the program gives after a reading that lacked it. A session
  // the search only found for the connection (CheckSession) is not the stored one given back.
  if (Value && !ComponentState().Contains(csLoading) && !FCheckingSession)
    FSessionLacking = false;
  if (FDA_Session && !FHasNilAncestry) {
    FDA_Session->AddToList(TDA_Session::lkConnections, this);
    // A name given before the connection had a session is made unique in the one it joins.
    if (!FDatabaseName.empty() && !ComponentState().Contains(csLoading)) {
      const String Name = FDatabaseName;
      FDatabaseName.clear();
      SetDatabaseName(Name);
    }
  }
}

void TDA_Connection::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_Component::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (FDefaultTransaction && static_cast<TComponent*>(FDefaultTransaction) == AComponent)
    FDefaultTransaction = nullptr;
  // Bound components remove themselves; one that is freed without doing so is forgotten here.
  // One that only leaves the form (moved, or taken off) is still bound here and stays listed,
  // so that disconnecting still ends its work.
  if (!AComponent || !AComponent->ComponentState().Contains(csDestroying)) return;
  for (TDA_ComponentList* L :
       {&FTransactionList, &FStatementList, &FDatasetList, &FActiveTransactionList}) {
    auto It = std::find_if(L->begin(), L->end(), [&](TDA_Component* C) {
      return static_cast<TComponent*>(C) == AComponent;
    });
    if (It != L->end()) L->erase(It);
  }
}

// ---- Parameters --------------------------------------------------------------------------------

void TDA_Connection::CheckNotConnected() {
  if (ComponentState().Contains(csDesigning)) SetConnected(false);
  if (Connected()) throw EDA_ConnectionError(this, SDA_CannotChangeWhileConnected);
}

String TDA_Connection::GetPrm(Integer n) {
  if (n < 1 || n > 10) return String();
  switch (n) {
    case 2:
      if (Protocol() == cpLocal && FParams->IndexOfName(u"LOCAL PASSWORD") >= 0)
        return FParams->Values(u"LOCAL PASSWORD");
      return FParams->Values(u"PASSWORD");
    case 4: {
      for (const Char* Old : {u"ROLE", u"SQL ROLE NAME"}) {
        const Integer I = FParams->IndexOfName(Old);
        if (I >= 0) {
          const String V = FParams->Values(Old);
          FParams->Delete(I);
          FParams->SetValues(u"ROLE NAME", V);
          break;
        }
      }
      return FParams->Values(u"ROLE NAME");
    }
    case 9:
      if (Connected()) return FConnectedCharSet;
      return UpperCase(FParams->Values(u"CHARACTER SET"));
    default: return FParams->Values(PrmKeys[n]);
  }
}

void TDA_Connection::SetPrm(Integer n, const String& Value) {
  if (n < 1 || n > 10) return;
  CheckNotConnected();
  switch (n) {
    case 2:
      // Written where it is read: a local connection's "LOCAL PASSWORD" line when it has one.
      if (Protocol() == cpLocal && FParams->IndexOfName(u"LOCAL PASSWORD") >= 0)
        FParams->SetValues(u"LOCAL PASSWORD", Value);
      else
        FParams->SetValues(u"PASSWORD", Value);
      break;
    case 4:
      for (const Char* Old : {u"ROLE", u"SQL ROLE NAME"}) {
        const Integer I = FParams->IndexOfName(Old);
        if (I >= 0) FParams->Delete(I);
      }
      FParams->SetValues(u"ROLE NAME", Value);
      break;
    case 9: FParams->SetValues(u"CHARACTER SET", UpperCase(Value)); break;
    default: FParams->SetValues(PrmKeys[n], Value); break;
  }
}

String TDA_Connection::GetLoginUsername() { return AfterPrefix(GetPrm(1), FLoginUsernamePrefix); }
void TDA_Connection::SetLoginUsername(const String& Value) {
  SetPrm(1, WithPrefix(Value, FLoginUsernamePrefix));
}
String TDA_Connection::GetLoginSQLRole() { return AfterPrefix(GetPrm(4), FLoginSQLRolePrefix); }
void TDA_Connection::SetLoginSQLRole(const String& Value) {
  SetPrm(4, Value.empty() ? String() : WithPrefix(Value, FLoginSQLRolePrefix));
}

String TDA_Connection::Password() {
  if (FPassword.empty() || FPasswordStorage == psParams) return GetPrm(2);
  return FPassword;
}

void TDA_Connection::SetPassword(const String& Value) {
  FPassword = Value;
  SetPrm(2, FPasswordStorage == psParams ? Value : String());
}

TDA_Protocol TDA_Connection::Protocol() {
  const String P = UpperCase(FParams->Values(u"PROTOCOL"));
  if (P == u"NETBEUI") return cpNetBEUI;
  if (P == u"TCP/IP") return cpTCP_IP;
  if (P == u"NOVELL") return cpNovell;
  return cpLocal;
}

void TDA_Connection::SetProtocol(TDA_Protocol Value) {
  if (Value == Protocol()) return;
  CheckNotConnected();
  static const Char* const Texts[] = {u"", u"NETBEUI", u"TCP/IP", u"NOVELL"};
  FParams->SetValues(u"PROTOCOL", Texts[Value]);
}

TDA_DPBFlag TDA_Connection::FlagOf(const String& Key, const String& TrueText,
                                   const String& FalseText) {
  const String V = FParams->Values(Key);
  if (V == TrueText) return dpbTrue;
  if (V == FalseText) return dpbFalse;
  return dpbDefault;
}

void TDA_Connection::SetFlag(const String& Key, const String& TrueText, const String& FalseText,
                             TDA_DPBFlag Value) {
  if (Value == FlagOf(Key, TrueText, FalseText)) return;
  CheckNotConnected();
  FParams->SetValues(Key, Value == dpbTrue ? TrueText : Value == dpbFalse ? FalseText : String());
}

namespace {
Word RoundPageSize(Integer V) { return static_cast<Word>(V < 1024 ? 1024 : V / 1024 * 1024); }
}  // namespace

Word TDA_Connection::PageSize() {
  if (Connected()) {
    TDA_ConnectCharacteristics C;
    GetCharacteristics(C);
    return C.dbPage_Size;
  }
  const String V = FParams->Values(u"PAGE SIZE");
  if (V.empty()) return 1024;
  return RoundPageSize(StrToInt(V));
}

void TDA_Connection::SetPageSize(Word Value) {
  const Word V = RoundPageSize(Value);
  const String Old = FParams->Values(u"PAGE SIZE");
  if (!Old.empty() && StrToIntDef(Old, -1) == V) return;
  FParams->SetValues(u"PAGE SIZE", V == 1024 ? String() : IntToStr(V));
}

Word TDA_Connection::SweepInterval() {
  if (Connected()) {
    TDA_ConnectCharacteristics C;
    GetCharacteristics(C);
    return static_cast<Word>(C.dbSweep_Interval);
  }
  const String V = FParams->Values(u"SWEEP INTERVAL");
  return V.empty() ? 0 : static_cast<Word>(StrToInt(V));
}

void TDA_Connection::SetSweepInterval(Word Value) {
  const String Old = FParams->Values(u"SWEEP INTERVAL");
  if ((Old.empty() ? 0 : StrToIntDef(Old, -1)) == Value) return;
  FParams->SetValues(u"SWEEP INTERVAL", Value == 0 ? String() : IntToStr(Value));
}

SmallInt TDA_Connection::SQLDialect() {
  Integer D;
  if (Connected()) {
    TDA_ConnectCharacteristics C;
    GetCharacteristics(C);
    D = static_cast<Integer>(C.dbSQLDialect);
  } else {
    D = StrToIntDef(FParams->Values(u"SQL DIALECT"), 3);
  }
  return static_cast<SmallInt>(D < 1 ? 3 : D);
}

void TDA_Connection::SetSQLDialect(SmallInt Value) {
  FParams->SetValues(u"SQL DIALECT", IntToStr(Value));
}

String TDA_Connection::Database() {
  const String Srv = GetPrm(3), P = GetPrm(5);
  switch (Protocol()) {
    case cpNetBEUI: return u"\\\\" + Srv + u"\\" + P;
    case cpTCP_IP: return Srv + u":" + P;
    case cpNovell: return Srv + u"@" + P;
    case cpLocal: break;
  }
  return FLocalDatabasePrefix + P;
}

void TDA_Connection::SetDatabase(const String& Value) {
  TDA_Protocol Pr;
  String Srv, P;
  ExtractConnectInfo(Value, Pr, Srv, P);
  SetPrm(3, Srv);
  SetProtocol(Pr);
  SetPrm(5, P);
}

String TDA_Connection::DatabaseName() { return FDatabaseName.empty() ? Database() : FDatabaseName; }

void TDA_Connection::SetDatabaseName(const String& Value) {
  if (ComponentState().Contains(csLoading)) {
    FDatabaseNameLoaded = Value;
    FDatabaseNameWasLoaded = true;
    return;
  }
  if (Value.find_first_of(u".\\:@") != String::npos) {
    SetDatabase(Value);
    FDatabaseName.clear();
    return;
  }
  if (Value == FDatabaseName) return;
  if (Value.empty()) {
    FDatabaseName.clear();
    return;
  }
  if (!IsValidIdent(Value)) throw EDA_ConnectionError(this, SDA_InvalidDatabaseName);
  String Candidate = Value;
  if (TDA_Session* S = FDA_Session) {
    for (Integer N = 1;; ++N) {
      TDA_Connection* Other = S->GetConnectionByName(Candidate);
      if (!Other || Other == this) break;
      Candidate = Value + u"_" + IntToStr(N);
    }
  }
  FDatabaseName = Candidate;
}

void TDA_Connection::SetParams(TStrings* Value) {
  FParams->SetText(Value ? Value->Text() : String());
  if (ComponentState().Contains(csReading)) {
    const Integer I = FParams->IndexOfName(u"SERVER NAME");
    if (I >= 0) {
      const String V = FParams->Values(u"SERVER NAME");
      FParams->Delete(I);
      SetDatabase(V);
    }
    // A password in clear is kept only where the storage keeps it: in Params with psParams.
    // There it travels jumbled (see DefineProperties) and is read back plain; a clear line of a
    // stream written before reads as it is.
    if (FPasswordStorage != psParams) {
      for (const Char* Line : {u"PASSWORD", u"LOCAL PASSWORD"}) FParams->SetValues(Line, String());
    } else {
      for (const Char* Line : {u"PASSWORD", u"LOCAL PASSWORD"}) {
        const String V = FParams->Values(Line);
        if (!V.empty()) FParams->SetValues(Line, UnJumbleString(V, ParamsPasswordKey()));
      }
    }
  }
}

TDA_StringList* TDA_Connection::AliasParams() {
  if (!FAliasParams) {
    FAliasParams = std::make_unique<TDA_StringList>();
    if (!FAliasName.empty() && CheckSession(false))
      FDA_Session->GetAliasParams(FAliasName, FAliasParams.get());
  }
  return FAliasParams.get();
}

// ---- Lists and links ---------------------------------------------------------------------------

void TDA_Connection::AddConnectionLink(TDA_Component* Link) {
  if (!Link) return;
  if (!FConnectionLinkList) FConnectionLinkList = std::make_unique<TDA_ComponentList>();
  AddTo(*FConnectionLinkList, Link);
}

void TDA_Connection::RemoveConnectionLink(TDA_Component* Link) {
  if (!Link || !FConnectionLinkList) return;
  RemoveFrom(*FConnectionLinkList, Link);
  if (FConnectionLinkList->empty()) FConnectionLinkList.reset();
}

bool TDA_Connection::GetHasActiveTransaction() {
  for (TDA_Component* T : FTransactionList)
    if (auto* I = dynamic_cast<IDA_ConnectionTransaction*>(T))
      if (I->GetTransactionIsActive()) return true;
  return false;
}

void TDA_Connection::DoLinkEvent(TDA_ConnectionEventType AEvent) {
  if (!FConnectionLinkList) return;
  // Last to first; a link may leave the list while it is told.
  for (Integer I = static_cast<Integer>(FConnectionLinkList->size()) - 1; I >= 0; --I) {
    if (!FConnectionLinkList || I >= static_cast<Integer>(FConnectionLinkList->size())) continue;
    if (auto* L = dynamic_cast<IDA_ConnectionLinkClient*>((*FConnectionLinkList)[I]))
      L->ProcessEvent(AEvent);
  }
}

// ---- Default transaction and focus ---------------------------------------------------------

TDA_Component* TDA_Connection::AcquireDefaultTransaction() {
  if (!FDefaultTransaction && DA_DefaultTransactionFactory) {
    FDefaultTransaction = DA_DefaultTransactionFactory(this);
    if (FDefaultTransaction) FreeNotification(FDefaultTransaction);
  }
  return FDefaultTransaction;
}

bool TDA_Connection::IsDefaultTransactionStored() const {
  return FDefaultTransaction && FDefaultTransaction->Owner() != this;
}

bool TDA_Connection::IsConnectedStored() const {
  // A stored connect that still waits was stored by a session that stores active states.
  if (StoredConnectWaits()) return true;
  return Connected() && FDA_Session && FDA_Session->StoreActive();
}

TDA_Component* TDA_Connection::GetDefaultTransaction() {
  if (!FDefaultTransaction) {
    TDA_Session* S = CheckSession(false) ? FDA_Session : nullptr;
    if (!S || S->AllowDefaultTransaction()) AcquireDefaultTransaction();
  }
  return FDefaultTransaction;
}

void TDA_Connection::SetDefaultTransaction(TDA_Component* Value) {
  if (Value == FDefaultTransaction) return;
  // The default transaction this connection made for itself is ended and freed under the
  // datasets working in it: a cached dataset there would lose its pending changes with it, so
  // the datasets ask first, as on a disconnect; refused, it raises and nothing has changed.
  if (TDA_Component* Old = FDefaultTransaction;
      Old && Old->Owner() == this && !ComponentState().Contains(csDestroying))
    if (auto* T = dynamic_cast<IDA_ConnectionTransaction*>(Old)) T->AskDatasetsBeforeClose();
  if (TDA_Component* Old = FDefaultTransaction) {
    FDefaultTransaction = nullptr;
    RemoveFreeNotification(Old);
    if (Old->Owner() == this) {
      if (auto* T = dynamic_cast<IDA_ConnectionTransaction*>(Old)) T->Close();
      Old->Free();
    }
  }
  FDefaultTransaction = Value;
  if (Value) FreeNotification(Value);
  // The program completing what a reading left missing: a form read later may open on it.
  if (Value && !ComponentState().Contains(csLoading)) FDefaultTransactionLacking = false;
}

void TDA_Connection::SetFocus() {
  CheckSession(true);
  FDA_Session->SetFocusedConnection(this);
}

// ---- Streaming and loading -------------------------------------------------------------------

void TDA_Connection::ReadPasswordRemembered(bool Value) {
  if (Value) FPasswordStorage = psKeyFromUserReg;
}

void TDA_Connection::ReferencesSettled() {
  TDA_Component::ReferencesSettled();
  try {
    SysConnectAfterLoad();
  } catch (Exception& E) {
    // Reported once, as a failed connect at Loaded is.
    FConnectAfterLoad = false;
    if (CheckSession(false)) FDA_Session->HandleInternalException(this, E);
  }
  // Whole now: a statement of its stored prepare or a dataset of its stored open that waited
  // for the connection's settings starts, as it would have at its Loaded: also when the
  // connection was stored disconnected, or the program connected it meanwhile (no stored
  // connect then runs to start them). One started already has nothing pending.
  StartWhatWaitsAfterLoad();
}

void TDA_Connection::ReferenceUnresolved(const String& PropName) {
  TDA_Component::ReferenceUnresolved(PropName);
  // Each missing reference is completed on its own: given one, the connection still lacks the
  // other.
  if (SameText(PropName, u"DA_Session"))
    FSessionLacking = true;
  else if (SameText(PropName, u"DefaultTransaction"))
    FDefaultTransactionLacking = true;
  else
    FOtherLacking = true;
}

void TDA_Connection::ReferencesUnresolved() {
  TDA_Component::ReferencesUnresolved();
  if (!SettingsLacking()) FOtherLacking = true;
  // The stored connect was for a session or default transaction this reading did not give the
  // connection: it is dropped, not left for the Loaded of a later reading of the form (which
  // may store the connection disconnected) to run.
  FConnectAfterLoad = false;
}

void TDA_Connection::Loaded() {
  TDA_Component::Loaded();
  // A new reading: whether it gives the connection its settings whole is told afterwards.
  FSessionLacking = FDefaultTransactionLacking = FOtherLacking = false;
  try {
    SysConnectAfterLoad();
  } catch (Exception& E) {
    // A deferred connect that fails is reported, not lost: the program learns why it is not
    // connected instead of finding the component silently disconnected. It goes to the
    // session's internal-exception hook, as a dataset's deferred open does, because loading a
    // form must go on with its other components. Reported once: the reader's later call
    // after loading does not try it again.
    FConnectAfterLoad = false;
    if (CheckSession(false)) FDA_Session->HandleInternalException(this, E);
  }
  if (ComponentState().Contains(csDesigning)) CheckSession(false);
}

void TDA_Connection::SysConnectAfterLoad() {
  if (FDatabaseNameWasLoaded) {
    const String V = FDatabaseNameLoaded;
    FDatabaseNameLoaded.clear();
    FDatabaseNameWasLoaded = false;
    SetDatabaseName(V);
  }
  // Not while a reference of the connection is pending (a default transaction or session whose
  // name resolved to nothing, or whose module is not read yet): attaching with a part of the
  // stored settings missing would run the connect on other ones than those stored, so the
  // reading reports the reference and the connection stays as it is.
  if (FConnectAfterLoad && !ComponentState().Contains(csFixups) && SysConnect(false)) {
    FConnectAfterLoad = false;
    StartWhatWaitsAfterLoad();
  }
}

void TDA_Connection::StartWhatWaitsAfterLoad() {
  // Copies: a start may add to or take from the lists.
  const TDA_ComponentList Statements = FStatementList;
  for (TDA_Component* S : Statements)
    if (auto* I = dynamic_cast<IDA_ConnectionStatement*>(S)) I->SysPrepareAfterLoad();
  const TDA_ComponentList Datasets = FDatasetList;
  for (TDA_Component* D : Datasets)
    if (auto* I = dynamic_cast<IDA_ConnectionDataset*>(D)) I->SysOpenAfterLoad();
}

// ---- Streaming ---------------------------------------------------------------------------------

#define DA_CONN_PROP(Name, Type) \
  Published<&TDA_Connection::Name, &TDA_Connection::Set##Name>(u"" #Name, u"" Type)
#define DA_CONN_VIEW(Name, Type) DA_CONN_PROP(Name, Type).Stored<&TDA_Connection::NeverStored>()
// The column-setting lists, written when they hold lines.
#define DA_CONN_LIST(Name)                                               \
  Published<&TDA_Connection::ColumnSettingOf<TDA_Connection::cs##Name>, \
            &TDA_Connection::SetColumnSettingOf<TDA_Connection::cs##Name>>(    \
      u"" #Name, u"TDA_StringProperty")                                \
      .Stored<&TDA_Connection::IsColumnSettingStored<TDA_Connection::cs##Name>>()

// The events are not in the table: a property table holds values, and handlers are set in code.
// Params travels through DefineProperties (without its password line), after every row here, so
// a streamed Connected is only remembered and the connect runs when loading ends.
MORVELT_PUBLISHED(
    TDA_Connection, DA_CONN_PROP(AliasName, "String"),
    DA_CONN_PROP(KeepAliveInterval, "Integer").Default(600),
    DA_CONN_PROP(KeepConnection, "Boolean").Default(true),
    DA_CONN_PROP(AnnounceFocus, "Boolean").Default(false),
    DA_CONN_PROP(CacheStatementHandles, "Boolean").Default(false),
    Published<&TDA_Connection::DefaultTransactionField, &TDA_Connection::SetDefaultTransaction>(
        u"DefaultTransaction", u"TDA_Transaction")
        .Stored<&TDA_Connection::IsDefaultTransactionStored>(),
    DA_CONN_PROP(EscapeCharacter, "Char").Default(u'\\'),
    DA_CONN_PROP(FieldEntryTypes, "TDA_ConnectionFieldEntryTypes").Default(0),
    DA_CONN_PROP(DefaultNoCase, "Boolean").Default(false),
    DA_CONN_PROP(DefaultNoLengthCheck, "Boolean").Default(true),
    DA_CONN_PROP(DefaultNoTrailing, "Boolean").Default(false),
    DA_CONN_PROP(DefaultNoTrimming, "Boolean").Default(false),
    DA_CONN_PROP(LocalDatabasePrefix, "String"), DA_CONN_PROP(LoginCaption, "String"),
    DA_CONN_PROP(LoginHelpContext, "Cardinal").Default(0),
    DA_CONN_PROP(LoginSQLRoleList, "String"), DA_CONN_PROP(LoginSQLRolePrefix, "String"),
    DA_CONN_PROP(LoginUsernamePrefix, "String"), DA_CONN_PROP(LoginPrompt, "Boolean").Default(false),
    Published<&TDA_Connection::LoginAborted>(u"LoginAborted", u"Boolean"),
    DA_CONN_PROP(LoginAbortedShowMessage, "Boolean").Default(false),
    DA_CONN_PROP(LoginAttempts, "Word").Default(3),
    DA_CONN_PROP(LoginDBReadOnly, "Boolean").Default(false), DA_CONN_PROP(LoginRegKey, "String"),
    DA_CONN_VIEW(Username, "String"), DA_CONN_VIEW(Password, "String"),
    DA_CONN_PROP(PasswordStorage, "TDA_PasswordStorage").Default(psNone),
    DA_CONN_PROP(TrustedAuthOnly, "Boolean").Default(false), DA_CONN_VIEW(Server, "String"),
    DA_CONN_VIEW(SQLDialect, "SmallInt"), DA_CONN_VIEW(SQLRole, "String"),
    DA_CONN_VIEW(Path, "String"), DA_CONN_VIEW(License, "String"), DA_CONN_VIEW(SysDBA, "String"),
    DA_CONN_VIEW(CharSet, "String"), DA_CONN_LIST(ColumnAttributes), DA_CONN_LIST(ColumnCoding),
    DA_CONN_LIST(DefaultValues), DA_CONN_LIST(FieldsAlignment), DA_CONN_LIST(FieldsCharCase),
    DA_CONN_LIST(FieldsDisplayLabel), DA_CONN_LIST(FieldsGridLabel),
    DA_CONN_LIST(FieldsGridTitleHint), DA_CONN_LIST(FieldsDisplayFormat),
    DA_CONN_LIST(FieldsDisplayWidth), DA_CONN_LIST(FieldsEditMask), DA_CONN_LIST(FieldsReadOnly),
    DA_CONN_LIST(FieldsTrimming), DA_CONN_LIST(FieldsVisible), DA_CONN_LIST(GeneratorLinks),
    DA_CONN_VIEW(MessageFile, "String"), DA_CONN_VIEW(Protocol, "TDA_Protocol"),
    DA_CONN_VIEW(ForcedWrites, "TDA_DPBFlag"), DA_CONN_VIEW(DBKeyScope, "TDA_DPBFlag"),
    DA_CONN_VIEW(ReservePageSpace, "TDA_DPBFlag"),
    DA_CONN_PROP(DatabaseName, "String").Stored<&TDA_Connection::IsDatabaseNameStored>(),
    DA_CONN_VIEW(PageSize, "Word"), DA_CONN_VIEW(SweepInterval, "Word"),
    DA_CONN_PROP(SchemaCacheDir, "String").Stored<&TDA_Connection::IsSchemaCacheDirStored>(),
    Published<&TDA_Connection::PubConnected, &TDA_Connection::SetConnected>(u"Connected",
                                                                            u"Boolean")
        .Stored<&TDA_Connection::IsConnectedStored>(),
    DA_CONN_PROP(MacroBegin, "String").Stored<&TDA_Connection::IsMacroBeginStored>(),
    DA_CONN_PROP(MacroEnd, "String").Stored<&TDA_Connection::IsMacroEndStored>(),
    DA_CONN_PROP(ParameterOrder, "TDA_ParameterOrderFlag").Default(poAuto),
    DA_CONN_PROP(InstanceName, "String"),
    Published<&TDA_Connection::_ConnectionLinkCount>(u"_ConnectionLinkCount", u"Integer"),
    Published<&TDA_Connection::_TransactionCount>(u"_TransactionCount", u"Integer"),
    Published<&TDA_Connection::_StatementCount>(u"_StatementCount", u"Integer"),
    Published<&TDA_Connection::_DatasetCount>(u"_DatasetCount", u"Integer"))
#undef DA_CONN_LIST
#undef DA_CONN_VIEW
#undef DA_CONN_PROP

void TDA_Connection::DefineProperties(TFiler* Filer) {
  TDA_Component::DefineProperties(Filer);
  // The password lines travel only with psParams (the password kept in Params); otherwise
  // neither PASSWORD nor LOCAL PASSWORD is written. Deliberately never in clear: with psParams
  // each is written jumbled with the fixed key psNotSecure uses, the library's password
  // jumbling, and SetParams reads it back plain (a clear line of an older stream too).
  auto Streamed = [this] {
    std::vector<String> Lines;
    for (Integer i = 0; i < FParams->Count(); ++i) {
      const String Line = FParams->Strings(i);
      if (!IsPasswordLine(Trim(FParams->Names(i)))) {
        Lines.push_back(Line);
        continue;
      }
      if (FPasswordStorage != psParams) continue;
      const std::size_t Eq = Line.find(u'=');
      Lines.push_back(Line.substr(0, Eq + 1) +
                      JumbleString(Line.substr(Eq + 1), ParamsPasswordKey(), 1));
    }
    return Lines;
  };
  Filer->DefineProperty(
      u"Params",
      [this](TReader* R) {
        // Through SetParams, whose reading rules turn an old "SERVER NAME" line into its
        // parameters and drop a clear password that the storage does not keep in Params.
        TDA_StringList Lines;
        R->ReadListBegin();
        while (!R->EndOfList()) Lines.Add(R->ReadString());
        R->ReadListEnd();
        SetParams(&Lines);
      },
      [Streamed](TWriter* W) {
        W->WriteListBegin();
        for (const String& L : Streamed()) W->WriteString(L);
        W->WriteListEnd();
      },
      !Streamed().empty());
  Filer->DefineProperty(u"SessionName", [](TReader* R) { R->ReadString(); }, nullptr, false);
  Filer->DefineProperty(
      u"SavedPassword", [this](TReader* R) { SetSavedPassword(R->ReadString()); },
      [this](TWriter* W) {
        String Value;
        GetSavedPassword(Value);
        W->WriteString(Value);
      },
      IsSavedPasswordStored());
  Filer->DefineProperty(
      u"PasswordRemembered", [this](TReader* R) { ReadPasswordRemembered(R->ReadBoolean()); },
      nullptr, false);
}
