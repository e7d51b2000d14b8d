// The connection component: one attachment to one database through the session's client
// library. It keeps the connection parameters as a name=value list, builds the database
// parameter block from them, attaches and detaches (with the optional login loop), reads the
// server's characteristics after attaching, keeps the transactions, statements, datasets and
// connection links bound to it and tells the links about every step of its life.
//
// Files: DA_Connection.cpp (parameters, lists, events, streaming), DA_ConnectionConnect.cpp
// (login, attach, parameter block, detach), DA_ConnectionCharacteristics.cpp (what the server
// reports), DA_ConnectionServices.cpp (keep-alive, statement-handle cache, handle hand-over),
// DA_ConnectionLogin.cpp (login memory and saved password).
#pragma once

#include <array>
#include <memory>

#include "DA_Component.h"
#include "DA_ComponentSession.h"
#include "DA_ConnectionClients.h"
#include "DA_ConnectionConsts.h"
#include "DA_Header.h"
#include "DA_StringList.h"
#include "DA_UserSecurity.h"
#include "PublishedProps.h"

enum TDA_ConnectionStatus {
  csDisconnected,
  csConnected,
  csDisconnectPending,
  csConnectPending,
  csDropPending,
  csCreatePending,
  csForcedConnectPending
};
enum TDA_DPBFlag { dpbDefault, dpbTrue, dpbFalse };
enum TDA_ParameterOrderFlag { poAuto, poOld, poNew };
enum TDA_PasswordStorage {
  psNone,
  psParams,
  psKeyFromUserReg,
  psKeyFromMachineReg,
  psNotSecure,
  psKeyFromEnviron
};
MORVELT_ENUM_NAMES(TDA_PasswordStorage, u"psNone", u"psParams", u"psKeyFromUserReg",
                   u"psKeyFromMachineReg", u"psNotSecure", u"psKeyFromEnviron")
MORVELT_ENUM_NAMES(TDA_ParameterOrderFlag, u"poAuto", u"poOld", u"poNew")
MORVELT_ENUM_NAMES(TDA_ConnectionFieldEntryType, u"fetDomainName", u"fetSQLType")
MORVELT_ENUM_NAMES(TDA_DPBFlag, u"dpbDefault", u"dpbTrue", u"dpbFalse")
MORVELT_ENUM_NAMES(TDA_Protocol, u"cpLocal", u"cpNetBEUI", u"cpTCP_IP", u"cpNovell")

// The parameter block buffer handed to OnCustomizeDPB.
using TDA_DPBBuffer = std::array<char, DA_DPBBufferSize>;

using TDA_ConnectionEvent = TEvent<void(TObject* Sender)>;
using TDA_LoginEvent = TEvent<void(TObject* Sender, bool& Abort)>;
using TDA_CustomizeDPBEvent = TEvent<void(TObject* Sender, Integer& DPBLength, TDA_DPBBuffer& DPB)>;
using TDA_CustomCreateDatabaseEvent = TEvent<void(TObject* Sender, const String& Database,
                                                  const String& Username, const String& Password)>;

// What the server reported after attaching.
struct TDA_ConnectCharacteristics {
  Cardinal dbAllocation = 0;
  Byte dbLevelPrefix = 0;
  Byte dbBase_Level = 0;
  Byte dbFilePrefix = 0;
  String dbFile;
  String dbSite;
  Byte dbImplementationPrefix = 0;
  Byte dbImplementation = 0;
  Byte dbClass = 0;
  Byte dbNo_Reserve = 0;
  Byte dbForced_Writes = 0;
  Word dbODS_Minor_Version = 0;
  Word dbODS_Version = 0;
  Word dbPage_Size = 0;
  Byte dbVersionPrefix = 0;
  String dbVersion;
  Byte dbFBVersionPrefix = 0;
  String dbFBVersion;
  String dbPlatform;
  String dbBuildType;
  String dbBuildInfo;
  Integer dbServer_Major_Version = 0;
  Integer dbServer_Minor_Version = 0;
  Integer dbServer_Release = 0;
  Integer dbServer_Build = 0;
  Cardinal dbSweep_Interval = 0;
  Cardinal dbPage_Buffers = 0;
  Cardinal dbSQLDialect = 0;
  bool dbReadOnly = false;
  Cardinal dbSizeInPages = 0;
  bool dbEUA_Active = false;
};

// Splits a connect string into protocol, server and path: "C:\DB\X.GDB" local,
// "SRV:C:\DB\X.GDB" TCP/IP, "\\SRV\DB\X.GDB" NetBEUI, "SRV@VOL:X.GDB" Novell.
void ExtractConnectInfo(const String& Database, TDA_Protocol& Protocol, String& Server,
                        String& Path);
// Parses the Firebird version text into platform, build type, numbers and build info.
void ParseFBVersion(TDA_ConnectCharacteristics& C);
// The descriptor version a server of this version text wants: 2 for a non-Firebird server of
// version 7 or later, else 1.
SmallInt SQLDAVersionFromVersion(const TDA_ConnectCharacteristics& C);

class TDA_Column;
class TDA_Row;
class Variant;

// Application hooks that may supply the column object of a descriptor variable (Sender: the
// statement; the field number; the variable of the row's version, the other one nil).
using TDA_CreateColumnEvent = TEvent<void(TObject* Sender, TDA_Row* ARow, SmallInt ANewIndex,
                                          XSQLVAR_V1* PSQLVAR_V1, TDA_Column*& AColumn)>;
using TDA_CreateColumnEvent2 = TEvent<void(TObject* Sender, TDA_Row* ARow, SmallInt ANewIndex,
                                           XSQLVAR_V2* PSQLVAR_V2, TDA_Column*& AColumn)>;

class TDA_Connection : public TDA_Component {
  MORVELT_CLASS_PROPS(TDA_Connection, TDA_Component)
public:
  explicit TDA_Connection(TComponent* AOwner);
  ~TDA_Connection() override;

  void Loaded() override;
  // Starts what the Loaded put off (see TComponent::ReferencesSettled).
  void ReferencesSettled() override;
  // Drops the stored connect (see TComponent::ReferencesUnresolved).
  void ReferencesUnresolved() override;
  // Notes which of its references is missing (see TComponent::ReferenceUnresolved).
  void ReferenceUnresolved(const String& PropName) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void SetSession(TDA_Session* Value) override;
  void DoHandleError(TObject* Sender, ISC_STATUS aErrCode, const TDA_StatusVector& aStatus,
                     TStrings* aErrorMessage, TStrings* aErrorCodes, Integer aSQLCode,
                     TStrings* aSQLMessage, TStrings* aSQL, bool& RaiseException) override;
  bool NeedPassiveMaintenance() override;
  void ProcessPassiveTasks(bool& IsDone, bool& IsWaiting, bool& IsAborted) override;

  // ---- Parameters --------------------------------------------------------------------------
  TDA_StringList* Params() const { return FParams.get(); }
  void SetParams(TStrings* Value);
  String GetPrm(Integer n);
  void SetPrm(Integer n, const String& Value);
  String Username() { return GetPrm(1); }
  void SetUsername(const String& V) { SetPrm(1, V); }
  String GetLoginUsername();
  void SetLoginUsername(const String& Value);
  String SQLRole() { return GetPrm(4); }
  void SetSQLRole(const String& V) { SetPrm(4, V); }
  String GetLoginSQLRole();
  void SetLoginSQLRole(const String& Value);
  String Server() { return GetPrm(3); }
  void SetServer(const String& V) { SetPrm(3, V); }
  String Path() { return GetPrm(5); }
  void SetPath(const String& V) { SetPrm(5, V); }
  String License() { return GetPrm(6); }
  void SetLicense(const String& V) { SetPrm(6, V); }
  String SysDBA() { return GetPrm(7); }
  void SetSysDBA(const String& V) { SetPrm(7, V); }
  String CharSet() { return GetPrm(9); }
  void SetCharSet(const String& V) { SetPrm(9, V); }
  String MessageFile() { return GetPrm(10); }
  void SetMessageFile(const String& V) { SetPrm(10, V); }
  String Password();
  void SetPassword(const String& Value);
  TDA_PasswordStorage PasswordStorage() const { return FPasswordStorage; }
  void SetPasswordStorage(TDA_PasswordStorage Value) { FPasswordStorage = Value; }
  bool TrustedAuthOnly() const { return FTrustedAuthOnly; }
  void SetTrustedAuthOnly(bool Value) { FTrustedAuthOnly = Value; }
  TDA_Protocol Protocol();
  void SetProtocol(TDA_Protocol Value);
  TDA_DPBFlag ForcedWrites() { return FlagOf(u"FORCED WRITES", u"TRUE", u"FALSE"); }
  void SetForcedWrites(TDA_DPBFlag V) { SetFlag(u"FORCED WRITES", u"TRUE", u"FALSE", V); }
  TDA_DPBFlag ReservePageSpace() { return FlagOf(u"RESERVE PAGE SPACE", u"TRUE", u"FALSE"); }
  void SetReservePageSpace(TDA_DPBFlag V) { SetFlag(u"RESERVE PAGE SPACE", u"TRUE", u"FALSE", V); }
  TDA_DPBFlag DBKeyScope() { return FlagOf(u"DB_KEY SCOPE", u"CONNECTION", u"TRANSACTION"); }
  void SetDBKeyScope(TDA_DPBFlag V) { SetFlag(u"DB_KEY SCOPE", u"CONNECTION", u"TRANSACTION", V); }
  Word PageSize();
  void SetPageSize(Word Value);
  Word SweepInterval();
  void SetSweepInterval(Word Value);
  SmallInt SQLDialect();
  void SetSQLDialect(SmallInt Value);
  String Database();
  void SetDatabase(const String& Value);
  String DatabaseName();
  void SetDatabaseName(const String& Value);
  const String& InstanceName() const { return FInstanceName; }
  void SetInstanceName(const String& Value) { FInstanceName = Value; }
  const String& LocalDatabasePrefix() const { return FLocalDatabasePrefix; }
  void SetLocalDatabasePrefix(const String& Value) { FLocalDatabasePrefix = Value; }
  const String& AliasName() const { return FAliasName; }
  void SetAliasName(const String& Value) {
    FAliasName = Value;
    FAliasParams.reset();
  }
  // The alias parameters, made on demand (empty on this platform).
  TDA_StringList* AliasParams();

  // ---- Login settings ----------------------------------------------------------------------
  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }
  Word LoginAttempts() const { return FLoginAttempts; }
  void SetLoginAttempts(Word Value) { FLoginAttempts = Value; }
  Word LoginAttemptsDone() const { return FLoginAttemptsDone; }
  bool LoginAborted() const { return FLoginAborted; }
  virtual void SetLoginAborted(bool Value) { FLoginAborted = Value; }
  bool LoginAbortedShowMessage() const { return FLoginAbortedShowMessage; }
  void SetLoginAbortedShowMessage(bool Value) { FLoginAbortedShowMessage = Value; }
  const String& LoginRegKey() const { return FLoginRegKey; }
  void SetLoginRegKey(const String& Value) { FLoginRegKey = Value; }
  const String& LoginUsernamePrefix() const { return FLoginUsernamePrefix; }
  void SetLoginUsernamePrefix(const String& Value) { FLoginUsernamePrefix = Value; }
  const String& LoginSQLRolePrefix() const { return FLoginSQLRolePrefix; }
  void SetLoginSQLRolePrefix(const String& Value) { FLoginSQLRolePrefix = Value; }
  const String& LoginCaption() const { return FLoginCaption; }
  void SetLoginCaption(const String& Value) { FLoginCaption = Value; }
  const String& LoginSQLRoleList() const { return FLoginSQLRoleList; }
  void SetLoginSQLRoleList(const String& Value) { FLoginSQLRoleList = Value; }
  bool LoginDBReadOnly() const { return FLoginDBReadOnly; }
  void SetLoginDBReadOnly(bool Value) { FLoginDBReadOnly = Value; }
  Cardinal LoginHelpContext() const { return FLoginHelpContext; }
  void SetLoginHelpContext(Cardinal Value) { FLoginHelpContext = Value; }
  bool LoginWasUsed() const { return FLoginWasUsed; }
  // The key the login memory lives under; empty when none is kept.
  String LoginMemoryKey(bool ForReading);

  // ---- Saved password ----------------------------------------------------------------------
  virtual void GetSavedPassword(String& Value);
  virtual void SetSavedPassword(const String& Value);
  virtual bool IsSavedPasswordStored();
  // The streamed values of older versions, read by name.
  void ReadPasswordRemembered(bool Value);
  // Stored-property rules of the published table.
  // Only a name set as such: the one made of Params travels with Params.
  bool IsDatabaseNameStored() const { return !FDatabaseName.empty(); }
  bool NeverStored() const { return false; }
  // Connected travels only while connected and the session stores active states.
  bool IsConnectedStored() const;
  // A default transaction of the connection's own is made again; another one is a reference.
  bool IsDefaultTransactionStored() const;
  // Asked without making the cache: writing a connection makes no component.
  bool IsSchemaCacheDirStored() const { return FSchemaCache && !FSchemaCache->LocalDir().empty(); }
  // The read-only counters of the published table.
  Integer _ConnectionLinkCount() const { return ConnectionLinkCount(); }
  Integer _TransactionCount() const { return TransactionCount(); }
  Integer _StatementCount() const { return StatementCount(); }
  Integer _DatasetCount() const { return DatasetCount(); }

  // ---- Connecting ----------------------------------------------------------------------------
  virtual void Connect(bool AllowAutoCreate = false);
  virtual void Disconnect();
  virtual void DisconnectToPool();
  virtual void Open() { Connect(false); }
  virtual void Close() { Disconnect(); }
  void ForceDisconnect();
  bool Connected() const { return FdbHandle != 0; }
  // A connect stored with the connection that waits for the module of one of its references
  // (its session, its default transaction): a form written meanwhile stores it as connected,
  // as it was read.
  bool StoredConnectWaits() const {
    return FConnectAfterLoad && ComponentState().Contains(csFixups);
  }
  bool PubConnected() const { return Connected() || StoredConnectWaits(); }
  // Its last reading left a reference of it that came to nothing (its default transaction or
  // session gone): the stored connect was dropped, and what datasets stored open on it start
  // nothing on its half settings either. The program giving it each missing one (a session
  // only found for it by the search is not one given), or connecting it, makes it whole again.
  bool SettingsLacking() const {
    return FSessionLacking || FDefaultTransactionLacking || FOtherLacking;
  }
  void SetConnected(bool Value);
  bool SysConnect(bool Force);
  void SysDisconnect();
  TDA_ConnectionStatus ConnectionStatus() const { return FConnectionStatus; }
  bool ConnectionClosing() const { return FConnectionClosing; }
  bool ConnectionClosing2() const { return FConnectionClosing2; }
  void CloseTransactions();
  // Asks the datasets of every transaction on this connection before the program's act closes
  // them (a swap of the attachment, a move to another session): one that would lose pending
  // changes may refuse (it raises) before anything closed.
  void AskTransactionsBeforeClose();
  void CloseDatasets();
  void DeallocateStatements();

  // ---- Database creation and drop, users, events (dataaccess/security) ---------------------
  // Creates the database the connection points at and attaches; drops the attached database;
  // drops a database that is not attached (attaching in drop mode). A failed drop raises.
  virtual void CreateDatabase();
  virtual void DropDatabase();
  virtual void RemoveDatabase();
  // The users attached to the database, one line per attachment (refilled on every call).
  TDA_StringList* GetUsers();
  TDA_StringList* Users() { return GetUsers(); }
  // Adds, deletes or modifies a server account with the connection's server and credentials;
  // another action value does nothing.
  void AlterUser(Integer Action, const String& AUserName, const String& AUserPass,
                 const String& AGroupName, const String& AFirstName, const String& AMiddleName,
                 const String& ALastName);
  // Posts a database event through a request of its own, in a transaction of its own.
  void PostEvent(const String& aEventName);
  void SysCreateDatabase();
  void SysBeforeCreateDatabase();
  void SysDropDatabase();
  void SysBeforeDropDatabase();
  void SysAfterDropDatabase();
  MORVELT_EVENT(TDA_CustomCreateDatabaseEvent, OnCustomCreateDatabase)

  // ---- Characteristics -----------------------------------------------------------------------
  void GetCharacteristics(TDA_ConnectCharacteristics& Value);
  void SysUpdateCharacteristics();
  bool CharacteristicsValid() const { return FCharacteristicsValid; }
  Integer GetAttachedCharID();
  void GetDefaultCharSet(String& Value);
  SmallInt CharID() const { return FCharID; }
  Cardinal CodePage() const { return FCodePage; }
  SmallInt SQLDAVersion() const { return FSQLDAVersion; }
  bool OldParameterOrder() const { return FOldParameterOrder; }
  TDA_ParameterOrderFlag ParameterOrder() const { return FParameterOrder; }
  void SetParameterOrder(TDA_ParameterOrderFlag Value) { FParameterOrder = Value; }
  const String& ConnectedDatabase() const { return FConnectedDatabase; }
  const String& ConnectedUsername() const { return FConnectedUsername; }
  const String& ConnectedRolename() const { return FConnectedRolename; }
  const String& ConnectedCharSet() const { return FConnectedCharSet; }
  // A character set named by a database statement's text (DEFAULT CHARACTER SET): the connected
  // set and its id (the client's table, else the schema cache), with the code page that follows.
  void SetConnectedCharSet(const String& Name);

  // ---- Services: keep-alive, handle cache, hand-over -----------------------------------------
  bool VerifyConnection();
  void SetLostConnection();
  bool ConnectionWasLost() const { return FConnectionWasLost; }
  Integer KeepAliveInterval() const { return FKeepAliveInterval; }
  void SetKeepAliveInterval(Integer Value) { FKeepAliveInterval = Value; }
  Cardinal KeepAliveLastTicks() const { return FKeepAliveLastTicks; }
  void TouchKeepAlive();
  void AllocateStmtHandle(isc_stmt_handle& Handle);
  void DeallocateStmtHandle(isc_stmt_handle& Handle, bool AllowCache);
  void FreeStmtHandleCache(Integer MaxHandles);
  bool CacheStatementHandles() const { return FCacheStatementHandles; }
  void SetCacheStatementHandles(bool Value);
  Integer StmtHandleCacheCount() const { return FStmtHandleCacheCount; }
  Integer StmtHandleCacheCapacity() const { return FStmtHandleCacheCapacity; }
  isc_db_handle dbHandle() const { return FdbHandle; }
  isc_db_handle* pdbHandle() { return &FdbHandle; }
  void SetdbHandle(isc_db_handle Value);
  bool IsHandleShared() const { return FIsHandleShared; }
  void SetdbHandleShared(isc_db_handle Value);
  void SwapOutHandle(bool aCloseDatasets);
  void ReallocateStatements();
  void RequestReconnect() { FRequestReconnect = true; }
  void FBCancelOperation(Word aCancelOption);
  void FlushSchemaCache();
  // The ticks of the last commit and of the last event activity (transactions keep them).
  Cardinal CommitLastTicks() const { return FCommitLastTicks; }
  void SetCommitLastTicks(Cardinal Value) { FCommitLastTicks = Value; }
  Cardinal EventsLastTicks() const { return FEventsLastTicks; }
  Cardinal EventsTicksBuffer() const { return FEventsTicksBuffer; }
  void SysBeforeExecDDL();
  void SysAfterExecDDL();

  // ---- Bound components ----------------------------------------------------------------------
  Integer TransactionCount() const { return static_cast<Integer>(FTransactionList.size()); }
  TDA_Component* Transaction(Integer I) const { return At(FTransactionList, I); }
  Integer StatementCount() const { return static_cast<Integer>(FStatementList.size()); }
  TDA_Component* Statement(Integer I) const { return At(FStatementList, I); }
  Integer DatasetCount() const { return static_cast<Integer>(FDatasetList.size()); }
  TDA_Component* Dataset(Integer I) const { return At(FDatasetList, I); }
  Integer ConnectionLinkCount() const {
    return FConnectionLinkList ? static_cast<Integer>(FConnectionLinkList->size()) : 0;
  }
  void AddTransaction(TDA_Component* T) { AddTo(FTransactionList, T); }
  void RemoveTransaction(TDA_Component* T) { RemoveFrom(FTransactionList, T); }
  void AddStatement(TDA_Component* S) { AddTo(FStatementList, S); }
  void RemoveStatement(TDA_Component* S) { RemoveFrom(FStatementList, S); }
  void AddDataset(TDA_Component* D) { AddTo(FDatasetList, D); }
  void RemoveDataset(TDA_Component* D) { RemoveFrom(FDatasetList, D); }
  void AddConnectionLink(TDA_Component* Link);
  void RemoveConnectionLink(TDA_Component* Link);
  bool GetHasActiveTransaction();
  Integer StartedTransactionCount() const { return FStartedTransactionCount; }
  void AdjustStartedTransactionCount(Integer Delta) { FStartedTransactionCount += Delta; }

  // ---- Default transaction -------------------------------------------------------------------
  virtual TDA_Component* GetDefaultTransaction();
  virtual void SetDefaultTransaction(TDA_Component* Value);
  TDA_Component* DefaultTransactionField() const { return FDefaultTransaction; }

  // ---- Focus -----------------------------------------------------------------------------------
  bool AnnounceFocus() const { return FAnnounceFocus; }
  // Turning it on also focuses the connection.
  virtual void SetAnnounceFocus(bool Value);
  virtual void SetFocus();
  void DoGainFocus() {
    if (FOnGainFocus && !QuietEvents()) FOnGainFocus(this);
  }
  void DoLoseFocus() {
    if (FOnLoseFocus && !QuietEvents()) FOnLoseFocus(this);
  }

  // ---- Column defaults and other published settings -------------------------------------------
  // Whether the column-setting lists may also name a column by its domain or its SQL type.
  TDA_ConnectionFieldEntryTypes FieldEntryTypes() const { return FFieldEntryTypes; }
  void SetFieldEntryTypes(TDA_ConnectionFieldEntryTypes V) { FFieldEntryTypes = V; }
  bool DefaultNoCase() const { return FDefaultNoCase; }
  void SetDefaultNoCase(bool V) { FDefaultNoCase = V; }
  bool DefaultNoTrailing() const { return FDefaultNoTrailing; }
  void SetDefaultNoTrailing(bool V) { FDefaultNoTrailing = V; }
  bool DefaultNoTrimming() const { return FDefaultNoTrimming; }
  void SetDefaultNoTrimming(bool V) { FDefaultNoTrimming = V; }
  bool DefaultNoLengthCheck() const { return FDefaultNoLengthCheck; }
  void SetDefaultNoLengthCheck(bool V) { FDefaultNoLengthCheck = V; }
  Char EscapeCharacter() const { return FEscapeCharacter; }
  void SetEscapeCharacter(Char V) { FEscapeCharacter = V; }
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool V) { FKeepConnection = V; }
  const String& MacroBegin() const { return FMacroBegin; }
  // Trimmed; an empty value restores "<" (">" for the end marker).
  void SetMacroBegin(const String& V);
  const String& MacroEnd() const { return FMacroEnd; }
  void SetMacroEnd(const String& V);
  bool IsMacroBeginStored() const { return FMacroBegin != u"<"; }
  bool IsMacroEndStored() const { return FMacroEnd != u">"; }
  TDateTime LastOpened() const { return FLastOpened; }
  TDateTime LastClosed() const { return FLastClosed; }
  TDateTime LastConnected() const { return FLastConnected; }
  // The fifteen connection-wide column settings, in their published order.
  enum TColumnSetting {
    csColumnAttributes,
    csColumnCoding,
    csDefaultValues,
    csFieldsAlignment,
    csFieldsCharCase,
    csFieldsDisplayLabel,
    csFieldsGridLabel,
    csFieldsGridTitleHint,
    csFieldsDisplayFormat,
    csFieldsDisplayWidth,
    csFieldsEditMask,
    csFieldsReadOnly,
    csFieldsTrimming,
    csFieldsVisible,
    csGeneratorLinks,
    csColumnSettingCount
  };
  TDA_StringProperty* ColumnSetting(TColumnSetting Which) const {
    return FColumnSettings[Which].get();
  }
  // Writing a list copies the given one (the published form of each list).
  void SetColumnSetting(TColumnSetting Which, TStrings* Value) {
    FColumnSettings[Which]->Assign(Value);
  }
  template <TColumnSetting Which>
  TDA_StringProperty* ColumnSettingOf() const {
    return ColumnSetting(Which);
  }
  template <TColumnSetting Which>
  void SetColumnSettingOf(TDA_StringProperty* Value) {
    SetColumnSetting(Which, Value);
  }
  template <TColumnSetting Which>
  bool IsColumnSettingStored() const {
    return ColumnSetting(Which)->Count() > 0;
  }

  // ---- Helpers for statements, datasets, columns and search (DA_ConnectionHelpers.cpp) ---------
  // The schema cache (made by the schema unit on first use; none while that unit is not linked).
  IDA_SchemaCache* SchemaCache();
  // Whether the server numbers input parameters of a statement with a sub-select in the old
  // order, asked of the attachment (the schema unit's test; see schema/DA_ConnectionSchema.cpp).
  bool AskOldParameterOrder();
  IDA_SchemaCache* SchemaCacheIfAny() const { return FSchemaCache.get(); }
  String SchemaCacheDir();
  void SetSchemaCacheDir(const String& Value);
  Integer DoCompareText(TDA_Column* Column, const String& S1, const String& S2);
  Integer DoCompareStr(TDA_Column* Column, const String& S1, const String& S2);
  virtual void DoProcessSearchBuffer(TDA_Column* DA_Field, String& SearchBuffer,
                                     bool& DefaultHandling, TStrings* Macros, TStrings* Parameters,
                                     String& WhereClause);
  String GetMetaphone(const String& SourceStr, Integer WordLen);
  String GetSoundEx(const String& SourceStr);
  String GetSoundExMax(const String& SourceStr);
  virtual String DoMetaphoneParse(const String& SourceStr, Integer WordLen);
  virtual String DoSoundExParse(const String& SourceStr);
  virtual String DoSoundExMaxParse(const String& SourceStr);
  virtual bool DoResolveBoolean(TDA_Column* Column, const String& Value);
  void ProcessDMLCacheItem(const String& KeyFieldNames, const Variant& KeyFieldValues,
                           Integer ItemType);
  // The next value of a generator (Increment 0 reads it) or sequence. aTrans DA_NoTransaction
  // means the schema cache's transaction.
  Int64 Gen_ID(const String& aGenerator, Int64 Increment, TDA_Component* aTrans);
  Int64 NextValue(const String& aSequence, TDA_Component* aTrans);
  String mkIdent(const String& S);
  String mkFldLst(const String& S);
  String mkVarIdent(const String& S);
  bool IsSQLBased() const { return true; }
  // DefaultValues := the server's DEFAULT clauses of every table's columns (connects for the
  // work when not connected, and disconnects again). The work is DA_ServerDefaultsImporter's.
  void ImportServerDefaults();

  using TCompareEvent = TEvent<Integer(TDA_Connection* Sender, TDA_Column* Column, const String& S1,
                                       const String& S2)>;
  using TSearchBufferEvent = TEvent<void(
      TDA_Connection* Sender, TDA_Column* DA_Field, String& SearchBuffer, bool& DefaultHandling,
      TStrings* Macros, TStrings* Parameters, String& WhereClause)>;
  using TMetaphoneEvent = TEvent<void(TDA_Connection* Sender, const String& SourceStr,
                                      String& ResultStr, Integer WordLen)>;
  using TSoundExEvent =
      TEvent<void(TDA_Connection* Sender, const String& SourceStr, String& ResultStr)>;
  using TResolveBooleanEvent = TEvent<bool(TDA_Column* Column, const String& Value)>;
  // Called by text columns whose relation and column have a ColumnCoding entry: Direction 0
  // after reading (decode), 1 before writing (encode); the handler may replace the bytes.
  using TColumnCodingEvent = TEvent<void(TDA_Column* Column, const String& Name,
                                         const String& Key, Integer Direction,
                                         RawByteString& Bytes)>;
  using TReceiveDMLCacheEvent =
      TEvent<void(TDA_Connection* Sender, const String& KeyFieldNames, bool& Process,
                  Integer ItemType, const Variant& KeyFieldValues)>;
  TCompareEvent FOnCustomCompareText, FOnCustomCompareStr;
  TSearchBufferEvent FOnProcessSearchBuffer;
  TMetaphoneEvent FOnMetaphoneParse;
  TSoundExEvent FOnSoundExParse, FOnSoundExMaxParse;
  TResolveBooleanEvent FOnResolveBoolean;
  TColumnCodingEvent FOnColumnCoding;
  TReceiveDMLCacheEvent FOnReceiveDMLCache;
  // The second column-creation hook has no property: it is set as a field.
  TDA_CreateColumnEvent2 FOnCreateColumn2;

  // ---- Events ----------------------------------------------------------------------------------
#define DA_CONNECTION_EVENT(Type, N)     \
  const Type& N() const { return F##N; } \
  void Set##N(Type V) { F##N = std::move(V); }
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, BeforeConnect)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, AfterConnect)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, BeforeDisconnect)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, AfterDisconnect)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, OnConnectedChanged)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, BeforeExecDDL)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, AfterExecDDL)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, BeforeCreateDatabase)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, AfterCreateDatabase)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, BeforeDropDatabase)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, AfterDropDatabase)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, OnLoginFailure)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, OnGainFocus)
  DA_CONNECTION_EVENT(TDA_ConnectionEvent, OnLoseFocus)
  DA_CONNECTION_EVENT(TDA_LoginEvent, OnLogin)
  DA_CONNECTION_EVENT(TDA_CustomizeDPBEvent, OnCustomizeDPB)
  DA_CONNECTION_EVENT(TDA_CreateColumnEvent, OnCreateColumn)
#undef DA_CONNECTION_EVENT

  // ---- Pieces of the connect sequence (public for the classes that drive it) --------------
  void SysBeforeLoginPrompt();
  void SysLogin();
  void SysBeforeConnect();
  void SysAfterConnect();
  void SysAfterCreateDatabase();
  void SysBeforeDisconnect();
  void SysAfterDisconnect();
  virtual void API_Connect();
  virtual void API_Disconnect();
  void API_Database_Info(const char* Items, Integer ItemsHigh, Integer ResultHigh, char* Result);
  // Builds the parameter block (before OnCustomizeDPB); answers the bytes used.
  Integer BuildDPB(TDA_DPBBuffer& DPB);
  // The connect string converted to bytes for the attach.
  RawByteString DatabaseBytes(const String& Database) const;
  void DoLinkEvent(TDA_ConnectionEventType AEvent);

protected:
  // Back to the system's code page and no character set, after a disconnect or a drop.
  void ForgetAttachedCharSet();
  // Params (its password lines only with psParams, which keeps the password there, written
  // jumbled; any other storage streams it only jumbled, as SavedPassword, or not at all), and the values older
  // streams kept by name: SessionName (ignored), SavedPassword, PasswordRemembered.
  void DefineProperties(TFiler* Filer) override;
  virtual void DoLogin();
  virtual void DoLoginFailure(Exception* E);
  virtual void ShowLoginForm();
  virtual void DoBeforeConnect();
  virtual void DoAfterConnect();
  virtual void DoBeforeDisconnect();
  virtual void DoAfterDisconnect();
  // Creates the database file (CREATE DATABASE with the connection's page size, character set
  // and dialect); leaves no attachment.
  virtual void DoCreateDatabase(const String& aDatabase, const String& aUsername,
                                const String& aPassword);
  void SysConnectAfterLoad();
  // The stored prepares and opens of the statements and datasets that waited for the connection.
  void StartWhatWaitsAfterLoad();
  // Reads and writes the login memory.
  void ReadLoginMemory();
  void WriteLoginMemory();
  // Creates the default transaction through the installed factory.
  TDA_Component* AcquireDefaultTransaction();
  // Character-set lookups that the schema cache answers once it exists: the fixed table of the
  // client's character sets stands in for it.
  virtual Integer SchemaCharIDFromCharSet(const String& Name);
  virtual String SchemaCharSetFromCharID(Integer CharID);
  bool QuietEvents() const {
    return ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying);
  }
  void FireEvent(const TDA_ConnectionEvent& E) {
    if (E && !ComponentState().Contains(csDestroying)) E(this);
  }
  void CheckNotConnected();
  TDA_DPBFlag FlagOf(const String& Key, const String& TrueText, const String& FalseText);
  void SetFlag(const String& Key, const String& TrueText, const String& FalseText,
               TDA_DPBFlag Value);
  RawByteString PasswordKey();
  void SettleCharacterSet();

  static TDA_Component* At(const TDA_ComponentList& L, Integer I) {
    return I >= 0 && I < static_cast<Integer>(L.size()) ? L[I] : nullptr;
  }
  static void AddTo(TDA_ComponentList& L, TDA_Component* C);
  static void RemoveFrom(TDA_ComponentList& L, TDA_Component* C);

  // Fields, in the order the design declares them (the schema cache comes with its own unit).
  std::array<std::unique_ptr<TDA_StringProperty>, csColumnSettingCount> FColumnSettings;
  bool FConnectAfterLoad = false;
  isc_db_handle FdbHandle = 0;
  bool FIsHandleShared = false;
  std::unique_ptr<TDA_StringList> FParams;
  SmallInt FSQLDAVersion = 1;
  String FPassword;
  TDA_PasswordStorage FPasswordStorage = psNone;
  bool FTrustedAuthOnly = false;
  String FConnectedDatabase, FConnectedUsername, FConnectedPassword, FConnectedRolename,
      FConnectedCharSet;
  std::unique_ptr<TDA_StringList> FUsers;
  TDA_ComponentList FStatementList, FDatasetList, FTransactionList, FActiveTransactionList;
  std::unique_ptr<TDA_ComponentList> FConnectionLinkList;
  TDA_ConnectionStatus FConnectionStatus = csDisconnected;
  bool FConnectionClosing = false;
  bool FConnectionClosing2 = false;
  bool FAnnounceFocus = false;
  String FLoginCaption, FLoginSQLRoleList, FLoginSQLRolePrefix, FLoginUsernamePrefix, FLoginRegKey;
  bool FLoginPrompt = false;
  Word FLoginAttempts = 3;
  Word FLoginAttemptsDone = 0;
  bool FLoginAbortedShowMessage = false;
  bool FLoginDBReadOnly = false;
  bool FLoginWasUsed = false;
  Cardinal FLoginHelpContext = 0;
  String FDatabaseName;
  isc_stmt_handle* FStmtHandleCache = nullptr;  // std::malloc'ed, FStmtHandleCacheCapacity places
  Integer FStmtHandleCacheCount = 0;
  Integer FStmtHandleCacheCapacity = 0;
  bool FCacheStatementHandles = false;
  Char FEscapeCharacter = u'\\';
  bool FRequestReconnect = false;
  TDA_ConnectionFieldEntryTypes FFieldEntryTypes;
  bool FDefaultNoCase = false;
  bool FDefaultNoTrailing = false;
  bool FDefaultNoTrimming = false;
  bool FDefaultNoLengthCheck = true;
  Integer FStartedTransactionCount = 0;
  TDateTime FLastOpened = 0, FLastClosed = 0, FLastConnected = 0;
  String FAliasName;
  std::unique_ptr<TDA_StringList> FAliasParams;
  bool FKeepConnection = true;
  String FMacroBegin = u"<";
  String FMacroEnd = u">";
  TDA_ParameterOrderFlag FParameterOrder = poAuto;
  bool FOldParameterOrder = false;
  String FDatabaseNameLoaded;
  bool FDatabaseNameWasLoaded = false;
  // What the last reading left missing, each until the program gives it (SettingsLacking).
  bool FSessionLacking = false;
  bool FDefaultTransactionLacking = false;
  bool FOtherLacking = false;
  String FInstanceName;
  bool FAllowAutoCreate = false;
  Integer FKeepAliveInterval = 600;
  Cardinal FKeepAliveLastTicks = 0;
  Cardinal FCommitLastTicks = 0;
  Cardinal FEventsLastTicks = 0;
  Cardinal FEventsTicksBuffer = 25;
  TDA_ConnectCharacteristics FCharacteristics;
  bool FCharacteristicsValid = false;
  bool FConnectionWasLost = false;
  SmallInt FCharID = -1;
  Cardinal FCodePage = 0;
  String FDefaultCharSet;
  String FLocalDatabasePrefix;
  TDA_ConnectionEvent FBeforeExecDDL, FAfterExecDDL, FBeforeConnect, FAfterConnect,
      FBeforeDisconnect, FAfterDisconnect, FBeforeCreateDatabase, FAfterCreateDatabase,
      FBeforeDropDatabase, FAfterDropDatabase, FOnConnectedChanged, FOnLoginFailure, FOnGainFocus,
      FOnLoseFocus;
  TDA_LoginEvent FOnLogin;
  TDA_CustomizeDPBEvent FOnCustomizeDPB;
  TDA_CreateColumnEvent FOnCreateColumn;
  TDA_CustomCreateDatabaseEvent FOnCustomCreateDatabase;
  bool FLoginAborted = false;
  TDA_Component* FDefaultTransaction = nullptr;
  std::unique_ptr<IDA_SchemaCache> FSchemaCache;
};

// "Not given" for a transaction argument: all bits set.
inline TDA_Component* const DA_NoTransaction = reinterpret_cast<TDA_Component*>(~std::uintptr_t(0));

// Makes a default transaction (a TDA_TransactionDefault owned by AOwner, which must implement
// IDA_ConnectionTransaction). The transaction unit installs it at start-up; while it is not
// installed, connections and databases have no default transaction.
using TDA_DefaultTransactionFactory = TDA_Component* (*)(TComponent* AOwner);
extern TDA_DefaultTransactionFactory DA_DefaultTransactionFactory;

// The step behind TDA_Connection::ImportServerDefaults. It reads every table through a dataset,
// and datasets stand above the connection, so the dataset unit installs it (with the first
// dataset made).
using TDA_ServerDefaultsImporter = void (*)(TDA_Connection* AConnection);
extern TDA_ServerDefaultsImporter DA_ServerDefaultsImporter;

// Shows the login dialog when installed (nothing in this system installs it).
using TDA_ShowLoginFormHook = void (*)(TDA_Connection* AConnection);
extern TDA_ShowLoginFormHook DA_OnShowLoginForm;

// The database's default character set read through the attachment (trimmed; empty when the
// connection is not attached or the database has none).
String GetDefaultCharSet(TDA_Connection* Cn);
// Commits a transaction a service started for itself on the connection; a refused commit rolls
// it back and raises the refusal.
void CommitOwnTransaction(TDA_Connection* Cn, isc_tr_handle& Tr);
