// The dataset: a prepared SELECT statement with a state machine, a named server cursor, the SQL
// composed around the user's SELECT (taken-over WHERE conditions, pieces gathered from links,
// master links, the chosen ordering, UNION templates, macros), fetching with progress
// callbacks, navigation, and the notifications that data sources and their controls follow.
//
// TDA_Dataset overrides the statement's Sys and API_ steps (never its public operations) and
// adds its own. It is the unidirectional dataset; the buffered, scrollable dataset derives from
// it and overrides the buffer getters and the row hooks. Transactions reach a dataset through
// IDA_TransactionDataset, connections through IDA_ConnectionDataset, so neither includes this
// header. Data sources and data links (DA_DataSource.h) stand on it.
//
// Files: DA_Dataset.cpp (object, states, guards, transaction events), DA_DatasetOpen.cpp
// (prepare, execute, open, refresh, close), DA_DatasetSQL.cpp (SQL composition),
// DA_DatasetFetch.cpp (fetching and fetch progress), DA_DatasetNavigate.cpp (navigation,
// scrolling, notifications and the dataset events), DA_DatasetDefaults.cpp (the server's column
// defaults imported into DefaultValues), DA_UpdateSQL.cpp (the dataset's own DML lists).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DA_ConnectionClients.h"
#include "DA_RowSource.h"
#include "DA_Statement.h"
#include "DA_StatementLink.h"
#include "DA_TransactionClients.h"
#include "DA_TransactionDMLCache.h"

class TDA_Dataset;
class TDA_DataLink;
class TDA_DataSource;
class TDA_KeyDataLink;
class TDA_MasterDataLink;
class TDA_UpdateSQL;
struct TDA_Node;

// Errors of a dataset's own operations.
class EDA_DatasetError : public EDA_Error {
public:
  explicit EDA_DatasetError(const String& Msg = String()) : EDA_Error(Msg) {}
  EDA_DatasetError(TObject* Sender, const String& Msg) : EDA_Error(Sender, Msg) {}
  String ClassName() const override { return u"EDA_DatasetError"; }
};

enum TDA_DatasetState {
  dssInactive,
  dssPrepared,
  dssSearch,
  dssBrowse,
  dssEdit,
  dssInsert,
  dssDelete
};
enum TDA_CallbackStatus { csInit, csRefresh, csFinal };
enum TDA_UpdateMode {
  umAllWhereKey,
  umModWhereKey,
  umModWhereMod,
  umAllWhereAll,
  umModWhereAll,
  umAllCursorPos,
  umModCursorPos
};
enum TDA_MasterSearchFlag {
  msfOpenMasterOnOpen,
  msfSearchMasterOnSearch,
  msfSearchAppliesToMasterOnly
};
using TDA_MasterSearchFlagsSet = Set<TDA_MasterSearchFlag>;
enum TDA_DatasetFlag {
  dsfInsertWasPosted,
  dsfDeleteWasPosted,
  dsfEditWasPosted,
  dsfWasInvalidated,
  dsfWasRefreshed
};
using TDA_DatasetFlagsSet = Set<TDA_DatasetFlag>;
using TDA_DMLCacheFlagsSet = TDA_DMLCacheFlags;
enum TDA_DataAction { dacFail, dacAbort, dacRetry };
enum TDA_SynchronizeCachedUpdates { scuMasterDeleted, scuMasterDataChanged };
// What a master passes on to its detail datasets.
enum TDA_MasterChildAction {
  mcaSaveSearch,
  mcaClearSearch,
  mcaRecallSearch,
  mcaRecallLastSearch,
  mcaWriteSearch,
  mcaReadSearch,
  mcaMasterSearchChanged,
  mcaPost,
  mcaCancelInsert
};
// The sub-codes of the search-criteria event that a dataset sends to its links.
enum TDA_SearchCriteriaCode : std::intptr_t {
  setClearCriteria = 0,
  setSaveCriteria = 1,
  setRecallCriteria = 2,
  setSaveLastCriteria = 3,
  setRecallLastCriteria = 4,
  setWriteCriteria = 5,
  setReadCriteria = 6
};
enum TDA_DatasetCanModify { cmDelete, cmEdit, cmInsert };
// What a dataset asks of the lookup lists that follow it (their KeySource leads to it).
enum TDA_KeyChildAction { kcaUpdateKeyDescCalcFields };

// No row number: the lowest 32-bit value.
inline constexpr Integer DA_NoRowNum = -2147483647 - 1;
// The deadlock a fetch may report.
inline constexpr ISC_STATUS DA_isc_deadlock = 335544336;

// One parsed ORDER BY item.
struct TDA_SQLOrderLinksItem {
  String OrderByItem;
  String Link;
  String Expression;
  bool IsAscending = false;
  bool IsDescending = false;
  bool IsNullsFirst = false;
  bool IsNullsLast = false;
  // The resolved column; FakeColumn marks one looked up and not found (read as none).
  TDA_Column* Col = nullptr;
  TDA_Column* GetCol() const;
};

using TDA_DatasetEvent = TEvent<void(TDA_Dataset* Dataset)>;
using TDA_GetCanScrollEvent = TEvent<void(TDA_Dataset* Dataset, bool& CanScroll)>;
using TDA_AfterFetchEofEvent = TEvent<void(TDA_Dataset* Dataset, bool CursorWasKilled)>;
using TDA_CallbackEvent = TEvent<void(TDA_Dataset* Dataset, TDA_CallbackStatus Status, bool& Abort,
                                      Integer CursorRowNum)>;
using TDA_DataSetErrorEvent =
    TEvent<void(TDA_Dataset* Dataset, EDA_Error& E, TDA_DataAction& Action)>;
using TDA_UpdateErrorEvent = TEvent<void(TDA_Dataset* Dataset, Exception& E,
                                         TDA_UpdateKind UpdateKind, TDA_UpdateAction& Action)>;
using TDA_UpdateRecordEvent =
    TEvent<void(TDA_Dataset* Dataset, TDA_UpdateKind UpdateKind, TDA_UpdateAction& Action)>;
using TDA_GetCanModifyEvent =
    TEvent<void(TDA_Dataset* Dataset, TDA_DatasetCanModify Operation, bool& CanModify)>;
using TDA_ConfirmationEvent = TEvent<void(TDA_Dataset* Dataset, bool& Confirmed)>;
using TDA_GetRecordCountEvent = TEvent<void(TDA_Dataset* Dataset, Int64& RecordCount)>;
using TDA_DMLCacheAnnounceItemEvent =
    TEvent<void(TDA_Dataset* Dataset, TDA_DMLCacheItemType ItemType)>;
using TDA_DMLCacheReceivedItemEvent =
    TEvent<void(TDA_Dataset* Dataset, TDA_DMLCacheItem* Item)>;
class TDA_Dataset : public TDA_Statement,
                    public IDA_TransactionDataset,
                    public IDA_ConnectionDataset,
                    public IDA_RowSource {
  MORVELT_CLASS(TDA_Dataset, TDA_Statement)
  // The owned links follow the other dataset on this one's behalf: they read its link maps
  // and raise its key-seeking guard.
  friend class TDA_KeyDataLink;
  friend class TDA_MasterDataLink;
  // The update SQL's statements record the post's transaction on the dataset.
  friend class TDA_UpdateDSQL;
  friend class TDA_UpdateSQL;

public:
  explicit TDA_Dataset(TComponent* AOwner);
  ~TDA_Dataset() override;
  // Keeps the session's dataset list (Session_Datasets) with the binding.
  void SetSession(TDA_Session* Value) override;

  // ---- State ------------------------------------------------------------------------------
  TDA_DatasetState State() const { return FState; }
  TDA_DatasetState GetState() const { return FState; }
  bool GetNeedToPost() override;
  bool NeedToPost() { return GetNeedToPost(); }
  bool IsDatasetNotNeedingPost() override { return !GetNeedToPost(); }
  // Columns find their ordering item number (and controls their read-only answer) through
  // these two.
  bool IsDataset() override { return true; }
  bool BufferActive() override;
  bool GetModified();
  void CheckActive();
  void CheckPrepared();
  void CheckCanScroll();
  bool GetActive() const override { return TDA_Statement::GetActive(); }
  // An open stored with the dataset that waits for the module of one of its references: a
  // form written meanwhile stores it as active, as it was read.
  bool StoredOpenWaits() const {
    return flag_open_after_load && ComponentState().Contains(csFixups);
  }
  bool GetActive() override { return TDA_Statement::GetActive(); }
  void SetActive(bool Value) override;
  TDA_DatasetFlagsSet DatasetFlags() const { return FDatasetFlags; }
  bool GetOpenPending() const { return FOpenCurLevel > 0; }
  bool GetRefreshing() const { return FRefreshCurLevel > 0; }
  bool GetSQLWhereChanged();
  bool SQLOrderChanged() const { return FSQLOrderChanged; }
  void SetFocus();

  // ---- Settings ---------------------------------------------------------------------------
  bool AutoFetchFirst() const { return FAutoFetchFirst; }
  void SetAutoFetchFirst(bool V) { FAutoFetchFirst = V; }
  bool AutoFetchAll() const { return FAutoFetchAll; }
  void SetAutoFetchAll(bool V) { FAutoFetchAll = V; }
  bool CheckRequired() const { return FCheckRequired; }
  void SetCheckRequired(bool V) { FCheckRequired = V; }
  // A changed value is announced as a state change, as ReadOnly's: controls follow what the
  // dataset now allows.
  bool PreventEditing() const { return FPreventEditing; }
  void SetPreventEditing(bool V) { SetPreventFlag(FPreventEditing, V); }
  bool PreventInserting() const { return FPreventInserting; }
  void SetPreventInserting(bool V) { SetPreventFlag(FPreventInserting, V); }
  bool PreventDeleting() const { return FPreventDeleting; }
  void SetPreventDeleting(bool V) { SetPreventFlag(FPreventDeleting, V); }
  bool PreventSearching() const { return FPreventSearching; }
  void SetPreventSearching(bool V) { SetPreventFlag(FPreventSearching, V); }
  bool PessimisticLocking() const { return FPessimisticLocking; }
  TDA_CommitAction CommitAction() const { return FCommitAction; }
  void SetCommitAction(TDA_CommitAction V) { FCommitAction = V; }
  TDA_RefreshAction RefreshAction() const { return FRefreshAction; }
  void SetRefreshAction(TDA_RefreshAction V) { FRefreshAction = V; }
  bool RefreshOnParamChange() const { return FRefreshOnParamChange; }
  void SetRefreshOnParamChange(bool V) { FRefreshOnParamChange = V; }
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value);
  Integer MaxRows() const { return FMaxRows; }
  void SetMaxRows(Integer V) { FMaxRows = V; }
  Cardinal MaxTicks() const { return FMaxTicks; }
  void SetMaxTicks(Cardinal V) { FMaxTicks = V; }
  Integer PageRows() const { return FPageRows; }
  void SetPageRows(Integer V) { FPageRows = V; }
  Integer CallbackInc() const { return FCallbackInc; }
  void SetCallbackInc(Integer V) { FCallbackInc = V; }
  Cardinal CallbackInitInt() const { return FCallbackInitInt; }
  void SetCallbackInitInt(Cardinal V) { FCallbackInitInt = V; }
  Cardinal CallbackRefreshInt() const { return FCallbackRefreshInt; }
  void SetCallbackRefreshInt(Cardinal V) { FCallbackRefreshInt = V; }
  String CallbackCaption() const { return FCallbackCaption; }
  bool AutoPostDelete() const { return FAutoPostDelete; }
  void SetAutoPostDelete(bool Value);
  bool KeySeeking() const { return FKeySeeking; }
  void SetKeySeeking(bool Value);
  bool KeyLinksAutoDefine() const { return FKeyLinksAutoDefine; }
  void SetKeyLinksAutoDefine(bool V) { FKeyLinksAutoDefine = V; }
  bool MasterSearch() const { return FMasterSearch; }
  void SetMasterSearch(bool V) { FMasterSearch = V; }
  TDA_MasterSearchFlagsSet MasterSearchFlags() const { return FMasterSearchFlags; }
  void SetMasterSearchFlags(TDA_MasterSearchFlagsSet V) { FMasterSearchFlags = V; }
  bool ColorScheme() const { return FColorScheme; }
  void SetColorScheme(bool V) { FColorScheme = V; }
  bool GetServerDefaults() const { return FGetServerDefaults; }
  void SetGetServerDefaults(bool V) { FGetServerDefaults = V; }
  bool AllowTooManyEnableControls() const { return FAllowTooManyEnableControls; }
  void SetAllowTooManyEnableControls(bool V) { FAllowTooManyEnableControls = V; }
  TDA_UpdateMode UpdateModeDelete() const { return FUpdateModeDelete; }
  void SetUpdateModeDelete(TDA_UpdateMode V);
  TDA_UpdateMode UpdateModeEdit() const { return FUpdateModeEdit; }
  void SetUpdateModeEdit(TDA_UpdateMode V);
  TDA_UpdateMode UpdateModeInsert() const { return FUpdateModeInsert; }
  void SetUpdateModeInsert(TDA_UpdateMode V);
  TDA_UpdateMode CachedUpdatesUpdateModeEdit() const { return FCachedUpdatesUpdateModeEdit; }
  // ---- Searched and prepared writes: views of the update modes (DA_DatasetUpdate.cpp) -------
  TDA_UpdateMode CachedUpdatesUpdateModeDelete() const { return FCachedUpdatesUpdateModeDelete; }
  TDA_UpdateMode CachedUpdatesUpdateModeInsert() const { return FCachedUpdatesUpdateModeInsert; }
  void SetCachedUpdatesUpdateModeEdit(TDA_UpdateMode V) { FCachedUpdatesUpdateModeEdit = V; }
  void SetCachedUpdatesUpdateModeDelete(TDA_UpdateMode V) { FCachedUpdatesUpdateModeDelete = V; }
  void SetCachedUpdatesUpdateModeInsert(TDA_UpdateMode V) { FCachedUpdatesUpdateModeInsert = V; }
  // One text serves every row (the statement stays prepared).
  bool PreparedEdits() const {
    return FUpdateModeEdit == umAllWhereKey || FUpdateModeEdit == umAllCursorPos;
  }
  bool PreparedInserts() const { return IsAllColumnsMode(FUpdateModeInsert); }
  bool PreparedDeletes() const { return IsAllColumnsMode(FUpdateModeDelete); }
  static bool IsAllColumnsMode(TDA_UpdateMode M) {
    return M == umAllWhereKey || M == umAllWhereAll || M == umAllCursorPos;
  }
  // Each switch picks the mode it names and tells the controls.
  void SetSearchedEdits(bool V);
  void SetPreparedEdits(bool V);
  void SetSearchedDeletes(bool V);
  void SetPreparedInserts(bool V);
  void SetPreparedDeletes(bool V);
  // A key-based UPDATE or DELETE can be generated: the key columns all belong to the key
  // relation (by name or alias).
  bool GetCanDoSearchedSQL();
  // A write at the cursor's position can be made: the server updates a cursor in place only
  // when it reads one table (one relation alias among the columns).
  bool GetCanDoPositionedSQL();
  TDA_DMLCacheFlagsSet DMLCacheFlags() const { return FDMLCacheFlags; }
  void SetDMLCacheFlags(TDA_DMLCacheFlagsSet V) { FDMLCacheFlags = V; }
  TStrings* ConfirmDeletePrompt() const { return FConfirmDeletePrompt.get(); }
  void SetConfirmDeletePrompt(TStrings* Value);
  Integer ControlsDisabledLevel() const { return FControlsDisabledLevel; }
  bool ControlsDisabled() const { return FControlsDisabledLevel > 0; }
  // A post is running (a data link keeps its state colours while its dataset posts).
  bool IsPosting() const { return FIsPostingLevel > 0; }
  // An Insert, Cancel or Post is running (a Delete runs through a Cancel and a Post).
  bool InEditStep() const;
  // Whether a control may start typing: prepared, not read-only, not every change prevented;
  // in dssEdit and dssInsert true, else CanEdit with a current row and CanInsert without one.
  bool GetCanModify();
  bool CanModify() { return GetCanModify(); }

  // Link lists (their behaviour comes with the ordering, key and master links).
  TDA_StringProperty* KeyLinks() const { return FKeyLinks.get(); }
  // Copies the lines and drops those that are blank after trimming.
  void SetKeyLinks(TStrings* V);
  TDA_StringProperty* KeyDescLinks() const { return FKeyDescLinks.get(); }
  void SetKeyDescLinks(TStrings* V) { FKeyDescLinks->Assign(V); }
  // The key links; while the SQL is prepared they may first be defined from the schema.
  TDA_StringProperty* GetKeyLinks();
  bool GetKeyLinksAreDBKey() const { return FKeyLinksAreDBKEY; }
  bool KeyLinksAutoDefined() const { return FKeyLinksAutoDefined; }
  // Not written with the form when defined automatically for the prepared SQL.
  bool IsKeyLinksStored() const { return !(Prepared() && FKeyLinksAutoDefined); }
  TDA_StringProperty* MasterLinks() const { return FMasterLinks.get(); }
  // The list takes the given text without the white space around the whole text.
  void SetMasterLinks(TStrings* V);
  TDA_StringProperty* MasterParamLinks() const { return FMasterParamLinks.get(); }
  void SetMasterParamLinks(TStrings* V);
  void SetSearchingLinks(TStrings* V);
  void SetGeneratorLinks(TStrings* V);
  TDA_StringProperty* OrderingItems() const { return FOrderingItems.get(); }
  void SetOrderingItems(TStrings* V);
  TDA_StringProperty* OrderingLinks() const { return FOrderingLinks.get(); }
  TDA_StringProperty* OrderingLinks() override { return FOrderingLinks.get(); }
  void SetOrderingLinks(TStrings* V);
  TDA_StringProperty* SearchingLinks() const { return FSearchingLinks.get(); }
  TDA_StringProperty* DefaultValues() const { return FDefaultValues.get(); }
  void ImportServerDefaults();  // DefaultValues := the server's DEFAULT clauses of the columns
  // New-row values, in the order a new row takes them: the program's defaults (this dataset's
  // DefaultValues, then the connection's, else the server's DEFAULT) for the null columns,
  // generator values for the columns of GeneratorLinks, the server defaults of the columns
  // still null (GetServerDefaults).
  virtual void SysGetDefaultValues();
  bool GetColumnDefaultValue(TDA_Column* AColumn, Variant& DefVal);
  virtual void SysGetGeneratorValues();
  // Applies the server defaults to the null columns, or (PreSetDefaults) copies their DEFAULT
  // clauses into DefaultValues.
  virtual void SysGetServerDefaults(bool PreSetDefaults);
  // The connection's import (DA_ServerDefaultsImporter): every table's defaults into its
  // DefaultValues setting.
  static void ImportConnectionDefaults(TDA_Connection* Cn);
  TDA_StringProperty* GeneratorLinks() const { return FGeneratorLinks.get(); }
  Integer OrderingItemNo() const { return FOrderingItemNo; }
  // Selects an ordering item (negative: descending); the next prepare composes its ORDER BY.
  virtual void SetOrderingItemNo(Integer Value);
  String OrderingLink() const { return FOrderingLink; }
  void SetOrderingLinkName(const String& V) { FOrderingLink = V; }
  TDA_Column* OrderingField() const { return FOrderingField; }
  // ---- Ordering and searching links (DA_OrderingLinks.cpp) ---------------------------------
  void SetOrderingLink(const String& Value);
  String SearchingLink() const { return FSearchingLink; }
  void SetSearchingLink(const String& Value);
  String SearchingParamName() const { return FSearchingParamName; }
  TDA_Column* SearchingParam() const { return FSearchingParam; }
  bool OrderingItemNoChanging() const { return FOrderingItemNoChanging > 0; }
  bool OrderingLinkChanging() const { return FOrderingLinkChanging > 0; }
  bool SearchingLinkChanging() const { return FSearchingLinkChanging > 0; }
  void GetOrderingItemsList(TStrings* OrderingItemsList);
  TDA_Column* GetOrderingField1() { return OrderingFieldOf(0); }
  TDA_Column* GetOrderingField2() { return OrderingFieldOf(1); }
  TDA_Column* GetOrderingField3() { return OrderingFieldOf(2); }
  String GetOrderingLink1();
  String GetOrderingLink2() { return OrderingLinkOf(1); }
  String GetOrderingLink3() { return OrderingLinkOf(2); }
  void ClearSearchingLinks();
  bool GetSearchingLinksActive();
  void GetBufferFieldList(std::vector<TDA_Column*>& AList, const String& FieldNames);
  void SysCheckOrderingLink();
  void SysCheckSearchingLink();
  // After a prepare: the searching parameter that follows the ordering.
  void ChooseSearchingParam();

  // ---- SQL composition --------------------------------------------------------------------
  TDA_StringList* GetSQLSection(Integer Index);
  void SetSQLSection(Integer Index, TStrings* Value);
  void SQLSectionChange(TObject* Sender);
  void AddSQLWhereClause(const String& WhereClause);
  void AssignSQLWhere(TDA_Dataset* ADataset);
  String AssignedSQLWhere() const { return FAssignedSQLWhere; }
  void AssignSQLWithSearch(TDA_Dataset* ADataset);
  // AssignWithSearch's step: the source's SELECT list (rows fetched by key) and its WHERE
  // clause without the master-link and join-link conditions.
  void AssignSearchOf(TDA_Dataset* Other);
  // Macros in the text as the statement substitutes them (its delimiters, handler and
  // SysSubstituteMacros); outside a prepare the link lists get them too.
  void DoMacroSubstitute(const String& AString, bool IgnoreQuotedText, String& Result) override;
  void GetOrderingSQL(Integer ItemNo, String& Result);
  void GetSelectSQLForDBKEY(const String& aSQLFirstSkip, String& Result);
  Integer GetSQLOrderLinksIndex(const String& aLink);
  const std::vector<TDA_SQLOrderLinksItem>& SQLOrderLinks() const { return FSQLOrderLinks; }
  // The application's own DML, kept by the owned update SQL object.
  TDA_StringList* GetEditSQL() const;
  TDA_StringList* GetInsertSQL() const;
  TDA_StringList* GetDeleteSQL() const;
  TDA_StringList* GetLockSQL() const;
  TDA_StringList* GetSelectRowSQL() const;
  void SetEditSQL(TStrings* Value);
  void SetInsertSQL(TStrings* Value);
  void SetDeleteSQL(TStrings* Value);
  void SetLockSQL(TStrings* Value);
  void SetSelectRowSQL(TStrings* Value);
  TDA_UpdateSQL* UpdateSQL() const { return FUpdateSQL; }
  // Edits and deletes find their row by key or values rather than through the cursor.
  bool SearchedEdits() const { return FUpdateModeEdit < umAllCursorPos; }
  bool SearchedDeletes() const { return FUpdateModeDelete < umAllCursorPos; }
  // RETURNING lists in generated DML (kept by the update SQL).
  bool UseReturningClause() const;
  void SetUseReturningClause(bool Value);

  // ---- Editing, posting and cancelling (DA_DatasetEdit.cpp) ----------------------------------
  bool CanEdit() { return GetCanEdit(); }
  bool CanInsert() { return GetCanInsert(); }
  bool CanDelete() { return GetCanDelete(); }
  bool CanSearch() const { return !FPreventSearching; }
  bool ReadOnly() { return GetReadOnly(); }
  // The dataset's own switch; the transactions may make it read-only too (GetReadOnly).
  void SetReadOnly(bool Value);
  // Read-only answers by state: the application's DML of the state's kind decides which
  // columns it writes; controls also follow the columns' Prevent switches.
  bool GetColumnIsReadOnly(TDA_Column* AColumn) override;
  bool GetControlIsReadOnly(TDA_Column* AColumn) override;
  void Edit();
  void Append();
  void Insert();
  void Delete();
  void Post();
  void PostRetaining();
  void Cancel();
  bool IsPostRetaining() const { return FIsPostRetainingLevel > 0; }
  bool IsRowLocked() const { return FIsRowLocked != nullptr; }
  bool HasPostRetained() const { return FHasPostRetained; }
  Integer WasPostSuccessful() const { return FWasPostSuccessful; }
  TDA_DatasetState PostedState() const { return FPostedState; }
  TDA_StringList* GetJoinLinks() const { return FSQL->JoinLinks(); }
  void SetJoinLinks(TStrings* AJoinLinks) { FSQL->JoinLinks()->Assign(AJoinLinks); }
  // The WHERE pieces links add while the SQL is composed.
  TStrings* SQLWhereLow() const { return FSQLWhereLow.get(); }
  TStrings* SQLWhereMed() const { return FSQLWhereMed.get(); }
  TStrings* SQLWhereHigh() const { return FSQLWhereHigh.get(); }
  TStrings* SQLUnionItems() const { return FSQLUnionItems.get(); }
  String MasterWhere() const { return FMasterWhere; }
  // The composed text the server was given at the last prepare (empty while unprepared).
  // Macro delimiters and handlers, OnPrepareSQL and the column attributes are the statement's.
  String ServerSQL() const { return FPrepared && FPreparedSQL ? FPreparedSQL->Text() : String(); }

  // ---- Opening and closing ----------------------------------------------------------------
  void Open(const RawByteString& aBookmark = RawByteString(), const String& aRefineStr = String(),
            Integer aRowNum = DA_NoRowNum);
  void Close() override;
  bool Refresh() override { return RefreshAll(); }
  bool RefreshAll();
  bool RefreshKeys(const RawByteString& aBookmark);
  bool RefreshKeys(const RawByteString* Bookmark) override;
  bool RefreshRows();
  void Execute() override;
  bool FetchSingle();
  void FreeServerResources() override;
  void SetTransaction(TDA_Transaction* Value) override;
  void SetTransactionForUpdates(TDA_Transaction* Value) override;
  void SetConnection(TDA_Connection* Value) override;
  void InvalidateSQL();
  virtual void CancelQuery();

  // ---- Fetching ---------------------------------------------------------------------------
  bool SysFetchNext();
  // IDA_RowSource: SysFetchNext, then the fields' new buffer packed into Record.
  bool FetchNextRowInto(TDA_Node* Record) override;
  void FetchAll() override;
  void AbortFetching(bool FetchingAbortedFlagValue);
  void ResetFetchingAborted(bool NewValue) { FFetchingAborted = NewValue; }
  bool FetchingAborted() const { return FFetchingAborted; }
  Integer FetchingAbortedGen() const { return FFetchingAbortedGen; }
  bool GetFetching() override { return FFetching; }
  // A Cancel is running (its before-cancel handlers included).
  bool IsCancelling() const { return FIsCancelling; }
  void BeginCallbackFetching();
  void EndCallbackFetching();
  void BeginCallbackFreeze();
  void EndCallbackFreeze();
  Integer GetCallbackFreezeLevel();
  void BeginKeyDataFreeze() { ++FKeyDataFreezeLevel; }
  void EndKeyDataFreeze() {
    if (FKeyDataFreezeLevel > 0) --FKeyDataFreezeLevel;
  }
  Integer KeyDataFreezeLevel() const { return FKeyDataFreezeLevel; }
  void DoAppCallbackAborted() override { AbortFetching(true); }
  TDA_Column* BufferFieldByName(const String& AFieldName);
  TDA_Column* FindBufferField(const String& FieldName);
  TDA_Column* FindKeyField(const String& FieldName) override;
  void BufferFirst();
  void BufferLast();
  void BufferNext();
  void BufferPrior();
  Integer BufferMoveBy(Integer Increment);
  Integer CursorRowNum() const { return FCursorRowNum; }
  bool CursorEof() const { return FCursorEof; }
  Integer CursorGen() const { return FCursorGen; }
  // Fetches until a row whose cursor row (or key row) buffer equals AKey byte for byte: 0 found
  // (also for a cursor closed or at its end from the start), 1 the end, 2 aborted or closed,
  // 3 a new cursor, 4 a failed step, 5 MaxRows rows (and every multiple) without a match.
  Integer ScanForKey(const Byte* AKey, Integer ABufLen, Integer MaxRows);

  // ---- Navigation -------------------------------------------------------------------------
  void First();
  void Last();
  Integer MoveBy(Integer JumpRecs);
  void Next();
  void Prior();
  Int64 RecordCount();
  // The record count is known (computed since the last prepare, refresh or parameter change),
  // so asking for it costs no server call.
  bool CursorRecordCountValid() const { return FCursorRecordCountValid; }
  bool Bof() { return GetBof(); }
  bool Eof() { return GetEof(); }
  Integer RowNum() { return GetRowNum(); }
  Integer GetRecNo() { return GetRowNum(); }
  void SetRecNo(Integer Value) { SetRowNum(Value); }
  bool GetCursorBof() const { return FCursorRowNum == 0; }
  bool GetCanScroll();
  bool CanScroll() { return GetCanScroll(); }
  void DisableControls();
  void EnableControls();
  void DataChange();
  void UpdateData();
  void ShowNearest(Integer ARowNum);
  void DoLinkStateChanged();
  void ProcessLinkEvent(TDA_StatementEventType AEvent, std::intptr_t Info) override;
  using TDA_Statement::ProcessLinkEvent;
  void APIFirst();
  ISC_STATUS APINext();

  // ---- Search mode (DA_DatasetSearch.cpp) -------------------------------------------------
  void Search();
  void SysSearch();
  // Applies the criteria; with EndSearchMode also leaves search mode and opens.
  void SysPostSearch(bool EndSearchMode);
  void SysCancelSearch();
  void SaveSearch();
  void ClearSearch();
  void RecallSearch();
  void RecallLastSearch();
  void WriteSearch(TStrings* aStrings);
  void ReadSearch(TStrings* aStrings);
  TStrings* SearchCriteria() const { return FSearchCriteria; }
  bool MasterSearchWasActive() const { return FMasterSearchWasActive; }

  // ---- Data sources -----------------------------------------------------------------------
  Integer GetDataSourceCount() const { return static_cast<Integer>(FDataSourceList.size()); }
  TDA_DataSource* GetDataSources(Integer Index) const;
  // Only the data source's SetDataset keeps this list.
  void AddDataSource(TDA_DataSource* ADataSource);
  void RemoveDataSource(TDA_DataSource* ADataSource);
  // The key source and the master dataset (their links come with the key and master links).
  virtual TDA_Dataset* GetKeySource() const;
  virtual TDA_Dataset* GetMasterSource() const;
  // The data source that names the master dataset (a data source refuses a dataset whose
  // chain of these leads back to itself).
  virtual TDA_DataSource* GetMasterDataSource() const;
  // ---- Key links (DA_KeyLinks.cpp) --------------------------------------------------------
  TDA_DataSource* KeySource() const;
  // Raises "Circular reference not allowed" when this dataset is reachable from Value.
  void SetKeySource(TDA_DataSource* Value);
  TDA_Dataset* GetKeyDataset() const { return GetKeySource(); }
  bool IsKeyLinkedTo(TDA_DataSource* ASource) const;
  bool IsMasterLinkedTo(TDA_DataSource* ASource) const;
  // This dataset is reached from ASource along master and key sources in any mix.
  bool IsSourceLinkedTo(TDA_DataSource* ASource) const;
  TDA_Row* KeyFields() { return GetKeyFields(); }
  TDA_Column* KeyFieldByName(const String& AFieldName) { return GetKeyFields()->ByName(AFieldName); }
  void InvalidateKeyLinksMaps();
  void CheckKeyLinksMaps();
  void SysKeyStateChanged();
  // The key source's key changed: the dataset seeks the matching row.
  virtual void SysKeyDataChange(TDA_Column* AField);
  // The current row's key goes to the key source.
  virtual void SysUpdateKeyLinksData();
  // Description columns of aInfo (a row of this dataset) filled by Lookup in every buffered
  // lookup list of the session that follows this dataset and has KeyDescLinks (DA_KeySeek.cpp).
  void KeyToChildAction(TDA_KeyChildAction AAction, TDA_Row* aInfo);
  // ---- Master links (DA_MasterLinks.cpp) --------------------------------------------------
  TDA_DataSource* MasterSource() const;
  // Raises "Circular reference not allowed" when this dataset is reachable from Value.
  void SetMasterSource(TDA_DataSource* Value);
  String GetMasterRelation(Integer LinkNo);
  String GetMasterFieldName(Integer LinkNo);
  void InvalidateMasterLinksMaps();
  void CheckMasterLinksMaps();
  // The master's linked values go into this dataset's parameters.
  virtual void SysMasterDataChange(TDA_Column* AField);
  void SysMasterDataUpdate();
  void SysMasterStateChanged();
  void SysMasterSearchChanged();
  void MasterToChildAction(TDA_MasterChildAction AAction);
  // The session's datasets whose master source is this one, in the session's order, collected
  // before the caller visits any: a visit that frees a dataset or links one elsewhere cannot
  // break the walk over the rest.
  std::vector<TDA_Dataset*> DetailDatasets();
  // Whether D, collected by DetailDatasets() before a visit that can run the application's code
  // (a post, an open, a fetch), is still one of them: in the session and under this dataset.
  bool StillDetail(const TDA_Dataset* D);

  // ---- Events -----------------------------------------------------------------------------
#define DA_DATASET_EVENT(Name)                             \
  const TDA_DatasetEvent& Name() const { return F##Name; } \
  void Set##Name(TDA_DatasetEvent V) { F##Name = std::move(V); }
  DA_DATASET_EVENT(BeforeOpen)
  DA_DATASET_EVENT(AfterOpen)
  DA_DATASET_EVENT(BeforeClose)
  DA_DATASET_EVENT(AfterClose)
  DA_DATASET_EVENT(BeforeSearch)
  DA_DATASET_EVENT(AfterSearch)
  DA_DATASET_EVENT(BeforeEdit)
  DA_DATASET_EVENT(AfterEdit)
  DA_DATASET_EVENT(BeforeInsert)
  DA_DATASET_EVENT(AfterInsert)
  DA_DATASET_EVENT(BeforeDelete)
  DA_DATASET_EVENT(AfterDelete)
  DA_DATASET_EVENT(BeforePost)
  DA_DATASET_EVENT(AfterPost)
  DA_DATASET_EVENT(AfterPosted)
  DA_DATASET_EVENT(BeforeCancel)
  DA_DATASET_EVENT(AfterCancel)
  DA_DATASET_EVENT(BeforeScroll)
  DA_DATASET_EVENT(AfterScroll)
  DA_DATASET_EVENT(OnNewRecord)
  DA_DATASET_EVENT(OnOrderingChanged)
  DA_DATASET_EVENT(AfterFetchRow)
#undef DA_DATASET_EVENT
  MORVELT_EVENT(TDA_AfterFetchEofEvent, AfterFetchEof)
  MORVELT_EVENT(TDA_GetCanScrollEvent, OnGetCanScroll)
  MORVELT_EVENT(TDA_CallbackEvent, OnCallback)
  // Events whose behaviour arrives with editing, the row writes, the record count and the key
  // links; declared here so that the class keeps its shape.
#define DA_EVENT_PROP(Type, Name)              \
  const Type& Name() const { return F##Name; } \
  void Set##Name(Type V) { F##Name = std::move(V); }
  DA_EVENT_PROP(TDA_ConfirmationEvent, OnConfirmDelete)
  DA_EVENT_PROP(TDA_GetRecordCountEvent, OnGetRecordCount)
  DA_EVENT_PROP(TDA_GetCanModifyEvent, OnGetCanModify)
  DA_EVENT_PROP(TDA_DatasetEvent, OnCustomEdit)
  DA_EVENT_PROP(TDA_DatasetEvent, OnCustomDelete)
  DA_EVENT_PROP(TDA_DatasetEvent, OnCustomInsert)
  DA_EVENT_PROP(TDA_DatasetEvent, OnCustomLockRow)
  DA_EVENT_PROP(TDA_DatasetEvent, OnCustomSelectRow)
  DA_EVENT_PROP(TDA_DataSetErrorEvent, OnEditError)
  DA_EVENT_PROP(TDA_DataSetErrorEvent, OnPostError)
  DA_EVENT_PROP(TDA_DataSetErrorEvent, OnDeleteError)
  DA_EVENT_PROP(TDA_UpdateErrorEvent, OnUpdateError)
  DA_EVENT_PROP(TDA_UpdateRecordEvent, OnUpdateRecord)
  DA_EVENT_PROP(TDA_DatasetEvent, OnKeySourceStateChanged)
  DA_EVENT_PROP(TDA_DMLCacheAnnounceItemEvent, OnDMLCacheAnnounceItem)
  DA_EVENT_PROP(TDA_DMLCacheReceivedItemEvent, OnDMLCacheReceivedItem)
#undef DA_EVENT_PROP
  // For an OnUpdateError handler: the application handler's update-conflict question for this
  // dataset; nothing without a handler.
  void DefaultUpdateError(Exception& E, TDA_UpdateKind aUpdateKind,
                          TDA_UpdateAction& aUpdateAction, bool aAllowIgnore, bool aShowLiveData);

  // ---- IDA_TransactionDataset -------------------------------------------------------------
  bool GetUnidirectional() override { return true; }
  bool GetReadOnly() override;
  bool GetCachedUpdates() override { return FCachedUpdates; }
  bool GetIsBindingCursor() override { return false; }
  bool GetIsBDataset() override { return false; }
  bool GetHasOrderingField() override { return FOrderingField != nullptr; }
  bool GetKeyLinksExist() override { return FKeyLinks->Count() > 0; }
  TDA_CommitAction GetCommitAction() override { return FCommitAction; }
  TDA_RefreshAction GetRefreshAction() override { return FRefreshAction; }
  TDA_DMLCacheFlags GetDMLCacheFlags() override { return FDMLCacheFlags; }
  bool GetHasChangeFlags() override { return !FDatasetFlags.Empty(); }
  void ClearChangeFlags() override { FDatasetFlags = TDA_DatasetFlagsSet(); }
  bool GetCursorIsOpen() { return FCursorIsOpen != nullptr; }
  bool GetCursorIsOpen(TDA_Transaction* aTrn) override;
  bool GetCursorWasKilled() { return FCursorWasKilled != nullptr; }
  bool GetCursorWasKilled(TDA_Transaction* aTrn) override;
  IDA_TransactionDataset* GetMasterDataset() override { return GetMasterSource(); }
  void SysPost() override { SysPost(true, false); }
  void SysCancel() override;
  // A detail shows rows written to the server under the current row (a buffered dataset asks
  // its details; see its cached new rows).
  virtual bool DetailRowsPostedUnderCurrentRow() { return false; }
  void KillCursor() override;
  Integer SysFetchAll(Integer aMaxTicks, Integer aMaxRows) override;
  bool ReleaseRowLock(TDA_Transaction* Transaction) override;
  // A row another dataset of the transaction wrote: the application's handler, else the
  // dataset's own reaction (DefaultDMLCacheReceivedItem).
  void DoDMLCacheReceiveItem(TDA_DMLCacheItem* Item) override;
  void ApplyUpdates() override {}
  void CancelUpdates() override {}
  void CommitUpdates() override {}
  // The transaction closes on a disconnect or a handle swap: asked as a setting that
  // unprepares is.
  void TransactionClosingOnDisconnect() override { SysSettingUnprepares(); }
  Integer GetBufferRowCount() override;

  // ---- IDA_ConnectionDataset --------------------------------------------------------------
  void SysOpenAfterLoad() override;

  void Loaded() override;
  // Starts what the Loaded put off (see TComponent::ReferencesSettled).
  void ReferencesSettled() override;
  // Drops the stored open (see TComponent::ReferencesUnresolved).
  void ReferencesUnresolved() override;
  // A new reading of the dataset: only the open that stream stores is pending.
  void ReadState(TReader* Reader) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void ProcessTransactionEvent(TDA_TransactionLink* Link, TDA_TransactionEventType Event) override;

  // ---- Virtual operations, in their slot order ------------------------------------------
  // Updates (the retry loop and the repairs come with the update operations): one attempt
  // of the row hook, the events fired.
  virtual void UpdateOperation(TDA_UpdateKind Kind, TDA_UpdateAction& Action,
                               const std::function<void()>& RowHook,
                               const TDA_DataSetErrorEvent& ErrorEvent);
  virtual bool SysProcessUpdateException(Exception& E, TDA_UpdateKind Kind,
                                         TDA_UpdateAction& Action);
  virtual void SysBeforeUpdateOperation(TDA_Node* Node, TDA_UpdateAction& Action);
  virtual bool GetUpdatesPending() { return false; }
  // The cache holds rows: changes not written yet, or rows its apply wrote in the open
  // transaction (kept until it ends, and still the detail's own to move with a master key).
  virtual bool HoldsCachedRows() { return GetUpdatesPending(); }
  virtual Integer GetUpdateStatus() { return 0; }
  // The write of that kind is the caller's own: a custom handler or own DML.
  virtual bool IsUsingManualDML(TDA_UpdateKind Kind);
  // A blob the row refers to has vanished from the server (its transaction rolled back, say):
  // unchanged loaded contents are written again as new blobs; otherwise the row node is marked
  // for a re-read, once. True when a retry can succeed.
  virtual bool HandleMissingBlob();
  virtual void SysCloseCursor();
  virtual void DoUpdateRecord(TDA_UpdateKind Kind, TDA_UpdateAction& Action);
  virtual void SysUpdateOperation(TDA_UpdateKind Kind, TDA_UpdateAction& Action,
                                  const std::function<void()>& RowHook,
                                  const TDA_DataSetErrorEvent& ErrorEvent);
  virtual void UpdateError(Exception& E, TDA_UpdateKind Kind, TDA_UpdateAction& Action);
  virtual void SetCallbackCaption(const String& Value);
  // The FOR UPDATE section of the prepared SQL.
  virtual String GetPreparedSQLForUpdateText();
  // Buffer getters (the buffered dataset overrides them).
  virtual bool GetBufferHasBof() { return true; }
  virtual bool GetBufferHasEof();
  virtual Integer GetBufferRowNum();
  virtual void SetBufferRowNum(Integer Value) { (void)Value; }
  virtual bool GetBufferBof() { return GetCursorBof(); }
  virtual bool GetBufferEof();
  virtual TDA_Row* GetBufferFields() { return Fields(); }
  RawByteString GetBookmark() override;
  virtual void SetBookmark(const RawByteString& Value);
  virtual RawByteString GetBufferBookmark() { return RawByteString(); }
  virtual void SetBufferBookmark(const RawByteString& Value);
  virtual bool GetEof() { return FCursorEof; }
  virtual bool GetBof() { return GetCursorBof(); }
  virtual bool GetCanEdit();
  virtual bool GetCanInsert();
  virtual bool GetCanDelete();
  virtual bool SysGetCanScroll();
  virtual Integer GetRowNum() { return FCursorRowNum; }
  virtual void SetRowNum(Integer Value);
  virtual Integer GetBofRowNum() { return 0; }
  virtual Integer GetEofRowNum() { return GetRowNum() + 1; }
  virtual void SetPessimisticLocking(bool Value) { FPessimisticLocking = Value; }
  virtual bool GetHorizontalRefinement() { return false; }
  // The refine string of a row: its values of the first three ordering links, each quoted as a
  // literal, joined by ",".
  void GetRefineCriteria(TDA_Row* ARow, String& Result);
  // The refine string of ARow as the server gives it, for an order whose values the rows do not
  // all hold; false to take them from the row.
  virtual bool SysRefineCriteriaOfServer(TDA_Row* ARow, String& Result) {
    (void)ARow;
    (void)Result;
    return false;
  }
  // The text of an ordering level as a refine string holds it (dates as their raw data, NOCASE
  // levels upper-cased), read from column C of any row; OrderCol is the level's ordering column.
  static String RefineTextOf(TDA_Column* C, TDA_Column* OrderCol);
  // A level as a refine string holds it: the quoted text, or the bare word NULL for a NULL
  // value (a quoted value is never bare, so an empty text stays apart from NULL).
  static String RefineLiteralOf(TDA_Column* C, TDA_Column* OrderCol);
  // The cursor's key row (the statement's CursorKeyFields): the KeyLinks columns, or the row
  // number (KEYROWNUM) without them.
  virtual TDA_Row* GetKeyFields();
  virtual Int64 SysGetCursorRecordCount();
  virtual bool SysFetchSingle();
  virtual Int64 SysRecordCount();
  virtual bool SysRefresh(bool aRows, bool aKeys, const RawByteString& aBookmark);
  // Editing, posting and cancelling (DA_DatasetEdit.cpp).
  virtual void SysUpdateKeyData(bool PreserveOldKeyData) { (void)PreserveOldKeyData; }
  virtual bool SysLockRow();
  virtual void SysInsertRow();
  virtual void SysPost(bool CancelUnmodified, bool IsRetaining);
  virtual void SysExecPost();
  virtual void SysPostEditedRow();
  virtual void SysPostInsertedRow();
  virtual void SysCancelEditedRow();
  virtual void SysCancelInsertedRow();
  void SysEdit();
  void SysInsert();
  void SysDelete();
  // The delete's server write (true once the server took it); SysPostDeletedRow then takes
  // the row out of the buffer.
  bool SysWriteDeletedRow();
  void SysPostDeletedRow();
  void SysCancelDeletedRow();
  void SysClearLock();
  bool DoConfirmDelete();
  // Qualifies a bare column name by the SELECT item that names it with a qualifier ("T.COL"
  // makes "COL" into "T.COL"); false when no item does.
  bool GetUnambiguousReference(String& AColName);
  void ProcessAfterPost(bool IsRetaining, TDA_Transaction* PostTran, Int64 PostSeq);
  void NotePostUnderNewMaster();
  void CountDetailRowUnderNewMaster(Integer Delta);
  // The details' cached rows under the current row go with it (SynchronizeCachedUpdates).
  void DropDetailsCachedRows();
  // A step that gives the current row its earlier values back (a cancelled edit, a reverted
  // cached change): the link values the details holding cached changes take from the row,
  // kept before the step; after it, the details' cached rows follow a link value that changed
  // back (SynchronizeCachedUpdates), as they followed the change.
  // The values themselves are kept, not their text: a timestamp's text leaves out its fractions
  // of a second, and a key edit by less than a second taken back looked like no change.
  using TDetailLinkValues = std::vector<std::pair<TDA_Dataset*, std::vector<Variant>>>;
  TDetailLinkValues DetailLinkValues();
  void DetailsFollowLinkValues(const TDetailLinkValues& Before);
  // Before the master writes its row: the details that owe its key (their walk to it was
  // refused) walk again; one refusing again fails the post with its error (FollowOwedKey).
  void DetailsFollowOwedKey();
  // The edit that gave the key ends without it (a cancel): nothing is owed any more.
  void DetailsDropOwedKey();
  // This dataset owes its master's key no more: the flag and the keys its rows were left under.
  void DropOwedKey();
  // This dataset owes its master's key, its rows left (some or all) under K too (noted once).
  void NoteOwedKey(const std::vector<Variant>& K);
  // Whether two link values are the same key (null alike only with null). Columns alike are
  // compared by their bytes (a VARCHAR by its length and characters); others, and a column with
  // a kept value, by their values, never by their text. Texts are one key also when the server
  // compares them equal: without trailing blanks, and under a named collation of A's column
  // (the detail's side) as the server orders them (asked on A's statement).
  static bool SameLinkValue(TDA_Column* A, TDA_Column* B);
  static bool SameLinkValue(const Variant& A, const Variant& B);
  // Two values of detail column C's link (A the row's, B the one it is held against), one key
  // also where the server compares the texts equal under C's rule: without trailing blanks, and
  // by C's named collation as the column version asks it.
  static bool SameLinkValue(TDA_Column* C, const Variant& A, const Variant& B);
  virtual void SysLast();
  virtual void SysFirst();
  virtual Integer SysMoveBy(Integer JumpRecs);
  virtual void SysBeforeScroll();
  virtual void SysAfterScroll();
  virtual void SysProcessCallback(TDA_CallbackStatus Status);
  virtual void SysSyncCursorPos() {}
  virtual void SysBeforeDMLExecuteWithOutput() {}
  virtual void SysBeforeOpen();
  virtual void SysAfterOpen();
  virtual void SysJustBeforeOpen() {}
  virtual void SysJustAfterOpen();
  virtual void SysBeforeClose();
  virtual void SysAfterClose();
  virtual void SysBeforeSearch() { DoBeforeSearch(); }
  virtual void SysAfterSearch() { DoAfterSearch(); }
  virtual void SysBeforeEdit() { DoBeforeEdit(); }
  virtual void SysAfterEdit() { DoAfterEdit(); }
  virtual void SysBeforeInsert() { DoBeforeInsert(); }
  virtual void SysAfterInsert() { DoAfterInsert(); }
  virtual void SysBeforeDelete() { DoBeforeDelete(); }
  virtual void SysAfterDelete() { DoAfterDelete(); }
  virtual void SysBeforePost() { DoBeforePost(); }
  virtual void SysAfterPost() { DoAfterPost(); }
  virtual void SysAfterPosted();
  virtual void SysBeforeCancel() { DoBeforeCancel(); }
  virtual void SysAfterCancel() { DoAfterCancel(); }
  // Cursor-row operations (filled in with RETURNING support and DML announcements).
  virtual bool SysLockCursorRow();
  virtual bool SysEditCursorRow();
  virtual bool SysInsertCursorRow();
  virtual bool SysDeleteCursorRow();
  // Drops a row the server no longer holds (after a delete, or a write that lost the row).
  virtual void SysRemoveCursorRow(TDA_UpdateKind Kind);
  virtual void SysAfterFetchCursorEof(bool aCursorWasKilled);
  virtual bool SysAfterFetchCursorRow();
  // Whether the row the fetch step just kept went where the cursor reads for: the row count
  // (FCursorRowNum, which MaxRows and a bounded SysFetchAll measure) and SysFetchAll's result
  // count only such rows. Always here; a buffered dataset's internal cursor answers with its
  // dataset's list.
  virtual bool SysFetchedRowTaken() { return true; }
  virtual bool SysUseReturningClause(TDA_UpdateKind aUpdateKind, bool aLiveCursor) {
    return UseReturningClause() && ReturningClauseSupported(aUpdateKind, aLiveCursor);
  }
  void DoDMLCacheAnnounceItem(TDA_DMLCacheItemType ItemType);
  void DefaultDMLCacheAnnounceItem(TDA_DMLCacheItemType ItemType);
  // The row's copy of the server's current record is stale (a failed write).
  void InvalidateCurBuffer();
  // The row writes through the update SQL, one per kind; true when a row was hit. The
  // buffered dataset first puts its key or its positioned cursor in place.
  virtual bool SQL_DeleteRow() { return SQL_Action(ukiDelete); }
  virtual bool SQL_EditRow() { return SQL_Action(ukiModify); }
  virtual bool SQL_LockRow() { return SQL_Action(ukiLock); }
  virtual bool SQL_InsertRow() { return SQL_Action(ukiInsert); }
  virtual bool SQL_SelectRow() { return SQL_Action(ukiSelectRow); }
  // The row write of a kind through the update SQL; true when a row was hit.
  bool SQL_Action(TDA_UpdateKind Kind);
  bool ReturningClauseSupported(TDA_UpdateKind aUpdateKind, bool aLiveCursor);
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoAppCallback();
  virtual void DoCallback(Integer Code);
  virtual void CheckBrowseMode();
  // CheckBrowseMode as the check First and Last (and the buffered moves to an end) start with.
  void CheckBeforeEndMove();
  virtual void CheckRequiredFields();
  virtual void DefaultDMLCacheReceivedItem(TDA_DMLCacheItem* ADMLCacheItem) {
    (void)ADMLCacheItem;
  }
  virtual bool InvalidateBookmark(const RawByteString& ABookmark);
  virtual void InvalidateCurrentRow() { InvalidateRowNum(GetRowNum()); }
  virtual void InvalidateRows();
  virtual void InvalidateRowNum(Integer ARowNum);
  virtual bool ValidateRows(Integer Start, Integer Finish);
  // A buffered detail keeps its cached rows in line with its master (the master link calls
  // it); nothing here.
  virtual void SynchronizeCachedUpdates(TDA_SynchronizeCachedUpdates aSyncType,
                                        TDA_Column* aField) {
    (void)aSyncType;
    (void)aField;
  }
  // The walk to the master's key, again for a detail that owes it; nothing here.
  virtual void FollowOwedKey() {}
  // ---- Table definition SQL (DA_TableDDL.cpp) ----------------------------------------------
  // The CREATE TABLE text of the dataset's table (constraints on request) and the ALTER TABLE
  // text of its foreign keys (no lines without any), line by line into aStrings.
  void GetCreateTableSQL(TStrings* aStrings, bool DomainInfo, bool ConstraintInfo);
  void GetAlterTableSQL(TStrings* aStrings);
  String TableDDLRelation();
  virtual void DefaultProcessCallback(TDA_CallbackStatus Status) { (void)Status; }

  // ---- Event dispatchers ------------------------------------------------------------------
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeSearch();
  virtual void DoAfterSearch();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoAfterDelete();
  virtual void DoBeforeDelete();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoAfterPosted();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoKeyDataChange() {}
  virtual void DoNewRecord();
  virtual void DoOrderingChanged();

protected:
  // Stores a changed Prevent switch and announces the state change.
  void SetPreventFlag(bool& Flag, bool Value);
  // ---- Statement steps overridden ---------------------------------------------------------
  // A write into the field row of a resting dataset starts the edit (or the insert of a row
  // when there is none); an inactive or read-only dataset, or a read-only column, refuses it.
  void SysBeforeFieldDataChange(TDA_Row* ARow, TDA_Column* AColumn) override;
  // A changed read-only list changes which columns the DML writes: its statements prepare
  // again, and the controls hear of the new abilities.
  void SysLayoutChange(TStrings* List) override;
  // The update modes changed while prepared (the buffered dataset passes them on to its
  // fields cursor, whose FOR UPDATE follows the edit mode).
  virtual void SysUpdateModeChanged() {}
  bool SysNeedReprepare() override;
  bool SysPrepare() override;
  void SysExecPrepare() override;
  void SysClose() override;
  void SysUnprepare() override;
  void SysAfterPrepare() override;
  void SysAfterUnprepare() override;
  void SysExecute() override;
  void SysBeforeExecuteForOutput() override;
  void SysAfterExecuteForOutput() override;
  void SysPreparedChanged() override;
  void SysActiveChange() override;
  void SysUpdateDescriptors() override;
  void SysExecSelect(ISC_STATUS& Result, TDA_StatusVector& Status) override;
  void SysPrepareFailed() override;
  void SysDescribeVARList(TDA_Row* ARow) override;
  ISC_STATUS API_CloseCursor(TDA_StatusVector& Status) override;
  TDA_SQLStrings* SysGetRawSQL() override;
  void SQLChanged(TObject* Sender) override;
  virtual void SysBeforeParamsDataChange() {}
  virtual void SysAfterParamsDataChange();

  // ---- Composition steps ------------------------------------------------------------------
  bool SysNeedToRefineSQL() override;
  void SysInitRawSQL() override;
  void SysPrepareSQL() override;
  // Filtering's steps (the buffered dataset's): its SQL filter at the end of the WHERE pieces,
  // its compiled in-memory filter when the prepared state changes.
  virtual void SysPrepareFilterSQL() {}
  virtual void SysFilterPreparedChanged() {}
  void SysFinishRawSQL() override;
  void SysRefineSQL() override;
  virtual void SysSQLChange(TObject* Sender, bool& Unprepare);
  // The text list's Assign: the dataset's own settings travel with the text (or go back to
  // their defaults for plain strings); AssignWithSearch also takes the source's search.
  void SysSQLAssigned(TDA_SQLStrings* Source, bool WithSearch) override;
  // The connection holds a new attachment: an open cursor is given up first.
  void SysReallocate() override;
  // The update modes a dataset starts with (and goes back to when plain text is assigned).
  virtual TDA_UpdateMode DefaultUpdateMode() const { return umAllCursorPos; }
  void ProcessSQLWhereStrings(TStrings* Pieces, String& Where, bool High);
  virtual String SysSQLUnionMacros(const String& MacroName);
  // The SQL the sections read and write: the server copy while composing, else the SQL.
  TDA_SQLStrings* CurSQL() const;
  void SetSectionText(Integer Index, const String& Value);
  TDA_StringList* SectionList(Integer Index) const;
  String GetSysKeyRelation() override;
  // The relation itself that GetSysKeyRelation names: an alias FROM gives is mapped back to the
  // relation it stands for, so two datasets writing the same table compare equal.
  String GetSysKeyRelationUnaliased();
  // A key link as a statement of the dataset names it: qualified by a table that FROM gives an
  // alias, it is qualified by that alias instead; anything else as it is.
  String KeyLinkAsSelected(const String& Link);
  void ParseSQLOrder(String O);
  // How an ORDER BY column item (Named: the name it stands for) is compared: see
  // OrderItemComposedCase.
  String OrderItemCase(const TDA_SQLOrderLinksItem& I, const String& Named);
  // After a prepare: takes how the described columns compare the composed ORDER BY items; true
  // when one of them was composed otherwise.
  bool OrderCaseFromColumns();
  void MarkNotInForUpdate();
  void LoadCursorKey();
  String GetMasterLinkParamName(Integer Index);

  // ---- Open, close, state -----------------------------------------------------------------
  bool SysOpen(const RawByteString& aBookmark, const String& aRefineStr, Integer aRowNum);
  void SetState(TDA_DatasetState Value);
  virtual void StateChanged();
  void SysStateChanged() override;
  virtual void SysUpdateState();
  void CheckCursorName();
  ISC_STATUS API_OpenCursor(const String& aCursorName, TDA_Transaction* Tr,
                            TDA_StatusVector& Status);
  void CloseCursorAtEof();
  bool GetCalculatingFields() override;
  Integer SysCursorMoveByRow(Integer JumpRecs);
  void MoveToRowNum(Integer ARowNum);
  // ---- Refresh steps, in the order SysRefresh runs them -------------------------------------
  // False (the dataset closed) when the transaction ends and the cursor is not to outlive it.
  bool RefreshKeepsCursor();
  // The outermost refresh remembers where the dataset stood when it closed.
  void RefreshSavePosition(const RawByteString& aBookmark);
  // Opens again and puts the dataset back: by parameters or master change, key lookup, bookmark,
  // row number or a plain open (the first that applies); sets FRefreshResult.
  virtual void RefreshReopen(const RawByteString& aBookmark, const RawByteString& OldBookmark);
  virtual void RefreshToBookmark(Integer FetchGen, bool OldInside);
  virtual void RefreshToRowNum(Integer FetchGen, bool OldInside);
  // The innermost of nested refreshes decides where the dataset stands.
  bool RefreshInnermost() const { return FRefreshCurLevel == FRefreshMaxLevel; }
  void ParamsAfterModify(TDA_Row* Sender, TDA_Column* AColumn);
  void LaunchDSEvent(const TDA_DatasetEvent& Event);
  void HandleDropped(Exception& E);
  void AdjustPostPending(Integer Delta);
  void SQLListChanged(TObject* Sender);
  // Hook of the key, master and master parameter links before they change: a change unprepares
  // the dataset, which may refuse it first (SysSettingUnprepares).
  void LinkListChanging(TObject* Sender);

  // The key data link as a data link: its Modify puts the key source into edit mode before a
  // scroll. None until the key links give the dataset its link.
  virtual TDA_DataLink* GetKeyDataLink() const;
  // Key and master links helpers.
  void DefineKeyLinks();
  String AutoKeyRelationFromFrom();
  void FreeSourceLinks();
  TDA_Column* OrderingFieldOf(std::size_t Index);
  String OrderingLinkOf(std::size_t Index);
  // The text that names an ORDER BY item's column in another statement's WHERE, select list or
  // ORDER BY: its expression, or for a select-list position or alias the column it names.
  String OrderItemColumnText(const TDA_SQLOrderLinksItem& Item);
  // How the ORDER BY column item at Index was composed to compare: empty as held, "%UCFN%"
  // upper-cased, else the expression it is ordered by; empty for an item composed as written.
  String OrderItemComposedCase(std::size_t Index) const;
  // One transfer of a master value; a failed one clears the target and is reported.
  void MakeAssignment(TDA_Column* Target, TDA_Column* Source);
  void SysMDChange(Integer& Passes, TDA_Column* AField);
  // Sends a search-criteria sub-code to the links (and, for the key link, its own).
  void SendSearchCriteria(TDA_SearchCriteriaCode Code);

  // ---- Fields -----------------------------------------------------------------------------
  TDA_KeyDataLink* FDA_KeyDataLink = nullptr;        // comes with the key links
  TDA_MasterDataLink* FDA_MasterDataLink = nullptr;  // comes with the master links
  std::vector<TDA_DataSource*> FDataSourceList;
  bool FAutoFetchFirst = true, FAutoFetchAll = false, FCheckRequired = true;
  TDA_DatasetState FState = dssInactive;
  TDA_RowState FLastRowState = rsNone;
  TDA_DatasetState FPostedState = dssInactive, FCancelledState = dssInactive;
  bool FClosePending = false, FIsInsertPending = false, FWasSearching = false;
  // Append is adding the row (SysInsertRow places it after the rows a one-way cursor read).
  bool FAppending = false;
  bool FPreventEditing = false, FPreventInserting = false, FPreventDeleting = false,
       FPreventSearching = false;
  Integer FPreventKeySeeking = 0;
  bool FCursorRecordCountValid = false, FParamWasChanged = false, FPessimisticLocking = false;
  TDA_Transaction* FIsRowLocked = nullptr;
  bool FIsCancelling = false;
  TDA_Transaction* FCursorIsOpen = nullptr;
  TDA_Transaction* FCursorWasKilled = nullptr;
  bool FCursorEof = false;
  // A fetched row whose AfterFetchRow handler raised: the cursor has read it and the caller has
  // the handler's error, so the next fetch of the same cursor (FRowHeldGen) takes that row in
  // first (FRowHeld) instead of reading on, without telling the handler again (FRowHeldTaking).
  // FRowHeldBytes: the row as read, for a cursor row something else wrote meanwhile (a key
  // seek writes the key sought into the cursor row of a cursor selecting keys only).
  bool FRowHeld = false, FRowHeldTaking = false, FFetchHandlerRaised = false;
  Integer FRowHeldGen = 0;
  std::vector<Byte> FRowHeldBytes;
  // A one-way buffered dataset gave its cursor back (FreeServerResources) standing on a row with
  // rows still to read: the next read reopens the cursor and reads up to that row first.
  bool FReadOnAfterFree = false;
  // FCursorName: the statement's field.
  Integer FCursorRowNum = 0, FIsPostingLevel = 0;
  Int64 FCursorRecordCount = 0;
  std::unique_ptr<TDA_StringList> FSQLCTE, FSQLSelect, FSQLFrom, FSQLWhere, FSQLGroup, FSQLHaving,
      FSQLUnion, FSQLPlan, FSQLOrder, FSQLForUpdate;
  std::vector<TDA_SQLOrderLinksItem> FSQLOrderLinks;
  // Per ORDER BY item, how the composition had it compared (OrderItemCase), or none where it
  // was written as given (an expression, a union's place, a place no column is known at).
  std::vector<std::optional<String>> FOrderItemCases;
  // How the described columns say the ORDER BY links are compared, by link: the composition
  // takes these over the attribute lists once a prepare has described the columns.
  std::vector<std::pair<String, String>> FOrderCaseByColumn;
  // A prepare whose ORDER BY is made again by the described columns left its after-prepare steps
  // to the second composition, which has not run them yet (SysAfterPrepare, SysPrepare).
  bool FAfterPrepareOwed = false;
  std::unique_ptr<TDA_StringProperty> FOrderingItems, FOrderingLinks;
  Integer FOrderingItemNo = 0, FOrderingItemNoChanging = 0;
  String FOrderingLink;
  TDA_Column* FOrderingField = nullptr;
  Integer FOrderingLinkChanging = 0;
  TDA_CommitAction FCommitAction = caClose;
  TDA_RefreshAction FRefreshAction = raOpen;
  Integer FRefiningIncSearch = 0;
  std::unique_ptr<TDA_StringProperty> FSearchingLinks;
  String FSearchingLink, FSearchingParamName;
  TDA_Column* FSearchingParam = nullptr;
  Integer FSearchingLinkChanging = 0;
  TStrings* FSearchCriteria = nullptr;
  std::unique_ptr<TDA_StringProperty> FKeyLinks, FKeyDescLinks;
  bool FKeyLinksAutoDefine = false, FKeySeeking = true;
  std::unique_ptr<TDA_StringProperty> FMasterLinks, FMasterParamLinks;
  bool FMasterSearch = false;
  TDA_MasterSearchFlagsSet FMasterSearchFlags;
  String FMasterWhere;
  bool FMasterSearchWasActive = false;
  Integer FKeyDataFreezeLevel = 0, FKeyChildUpdatingLevel = 0, FMasterDataChangeLevel = 0,
          FMasterDataChangeMaxLevel = 0, FStateChangeLevel = 0;
  std::unique_ptr<TDA_StringProperty> FSQLUnionItems, FSQLWhereLow, FSQLWhereMed, FSQLWhereHigh;
  bool FSQLWhereChanged = false, FSQLOrderChanged = false;
  bool FColorScheme = false, FGetServerDefaults = false;
  std::unique_ptr<TDA_StringProperty> FDefaultValues, FGeneratorLinks;
  bool FAutoPostDelete = true;
  std::unique_ptr<TDA_StringList> FConfirmDeletePrompt;
  bool FRefreshOnParamChange = false, FRequestLive = false;
  Cardinal FSQLSectionChanging = 0;
  Integer FMaxRows = 0;
  Cardinal FMaxTicks = 0;
  Cardinal FMinTicksRows = 0;
  Integer FPageRows = 0;
  Integer FControlsDisabledLevel = 0;
  bool FWasStateChange = false, FWasDataChange = false, FWasScrolled = false;
  TDA_DMLCacheFlagsSet FDMLCacheFlags;
  String FAssignedSQLWhere;
  TDA_DatasetFlagsSet FDatasetFlags;
  bool FRefreshDML = false;
  // Cancel() asked by the caller is running (not a cancel another operation starts with).
  bool FCancelAsked = false;
  // The check First and Last start with is running: a buffered dataset leaves a write owed at
  // rest to the move itself, which reads it within its own scroll step before it lands.
  bool FEndMoveCheck = false;
  TDA_UpdateMode FUpdateModeDelete = umAllCursorPos, FUpdateModeEdit = umAllCursorPos,
                 FUpdateModeInsert = umAllCursorPos;
  bool flag_open_after_load = false;
  Integer flag_keylinks = 0;
  TDA_DatasetEvent FBeforeOpen, FAfterOpen, FBeforeClose, FAfterClose, FBeforeSearch, FAfterSearch,
      FBeforeEdit, FAfterEdit, FBeforeInsert, FAfterInsert, FBeforeDelete, FAfterDelete,
      FBeforePost, FAfterPost, FAfterPosted, FBeforeCancel, FAfterCancel, FBeforeScroll,
      FAfterScroll, FOnNewRecord, FOnOrderingChanged, FAfterFetchRow;
  TDA_CallbackEvent FOnCallback;
  TDA_AfterFetchEofEvent FAfterFetchEof;
  TDA_GetCanScrollEvent FOnGetCanScroll;
  TDA_ConfirmationEvent FOnConfirmDelete;
  TDA_GetRecordCountEvent FOnGetRecordCount;
  TDA_GetCanModifyEvent FOnGetCanModify;
  TDA_DatasetEvent FOnCustomEdit, FOnCustomDelete, FOnCustomInsert, FOnCustomLockRow,
      FOnCustomSelectRow;
  bool FKeyLinksMapsValid = false, FMasterLinksMapsValid = false;
  // Link maps, valid while prepared: the other side's column (or parameter) per link entry.
  std::vector<TDA_Column*> FKeyLinksFieldsMap, FKeyDescLinksFieldsMap, FMasterLinksFieldsMap,
      FMasterParamLinksFieldsMap, FMasterLinksParamsMap, FMasterParamLinksParamsMap;
  // A walk that carries the cached rows to the master row's new key was refused (a row's post,
  // or a closed detail's open): the detail owes that key, its rows left (some or all) under the
  // link values noted here, those it read the row by when each refused walk began. Written
  // through NoteOwedKey and DropOwedKey alone: they keep the count a master's post looks at.
  bool FFollowOwed = false;
  std::vector<std::vector<Variant>> FFollowOwedFrom;
  TDA_DataSetErrorEvent FOnEditError, FOnPostError, FOnDeleteError;
  TDA_UpdateErrorEvent FOnUpdateError;
  TDA_UpdateRecordEvent FOnUpdateRecord;
  Integer FIsPostRetainingLevel = 0;
  bool FHasPostRetained = false;
  // Detail rows written under this new row while it is post-retained (NotePostUnderNewMaster).
  Integer FPostedDetailRows = 0;
  Integer FWasPostSuccessful = 0;
  bool FAllowTooManyEnableControls = false;
  bool FCachedUpdates = false;
  TDA_UpdateMode FCachedUpdatesUpdateModeDelete = umModWhereMod,
                 FCachedUpdatesUpdateModeEdit = umModWhereMod,
                 FCachedUpdatesUpdateModeInsert = umModWhereMod;
  Integer FKeyLookupCurLevel = 0, FKeyLookupMaxLevel = 0;
  RawByteString FOpenBookmark;
  String FOpenRefineStr, FOrderingRefineStr;
  Integer FOpenRowNum = DA_NoRowNum;
  bool FOpenEof = false;
  Integer FOpenCurLevel = 0, FOpenMaxLevel = 0;
  bool FRefreshBof = false, FRefreshEof = false;
  Integer FRefreshRowNum = DA_NoRowNum;
  RawByteString FRefreshBookmark;
  String FRefreshRefineStr;
  Integer FRefreshCurLevel = 0, FRefreshMaxLevel = 0;
  bool FRefreshWasScrolled = false, FRefreshResult = false;
  Integer FCallbackFetchingLevel = 0, FCallbackInc = 5;
  Cardinal FCallbackInitTick = 0, FCallbackRefreshTick = 0;
  Cardinal FCallbackInitInt = 3000, FCallbackRefreshInt = 250;
  String FCallbackCaption;
  bool FFetching = false;
  Integer FScanningLevel = 0, FMaxScanLevel = 0, FCursorGen = 0;
  bool FFetchingAborted = false;
  Integer FFetchingAbortedGen = 0;
  bool FKeyLinksAutoDefined = false, FKeyLinksAreDBKEY = false;
  // The text whose automatic DB_KEY key links the server refused (the buffered dataset's
  // prepare recovery): its later prepares define no DB_KEY. Empty: none refused.
  String FKeyLinksDBKEYRefusedSQL;
  RawByteString FClosedBookmark;
  String FClosedRefineStr;
  Integer FClosedRowNum = DA_NoRowNum;
  bool FClosedBof = false, FClosedEof = false;
  TDA_UpdateSQL* FUpdateSQL = nullptr;  // owned through the component ownership
  TDA_Transaction* FPostToServerTran = nullptr;
  Int64 FPostToServerSeq = 0;
  TDA_DatasetEvent FOnKeySourceStateChanged;
  TDA_DMLCacheAnnounceItemEvent FOnDMLCacheAnnounceItem;
  TDA_DMLCacheReceivedItemEvent FOnDMLCacheReceivedItem;
  bool FReadOnly = false;

  // While SysGetRawSQL composes: the sections read and write the statement's server list (the
  // refined list while refining) instead of the SQL.
  bool FComposing = false;
  // The transactions and the connection whose dataset lists hold this dataset.
  std::vector<TDA_Transaction*> FListedIn;
  TDA_Connection* FListedConnection = nullptr;
  void List(TDA_Transaction* T);
  void Unlist(TDA_Transaction* T);
  void Unlist();
};

// The dataset is in search mode and not posting its criteria, nor is the master it searches
// with (a search that is being applied is no search to follow).
bool IsSearchNotPosting(TDA_Dataset* ADataset);

// The lightweight unidirectional cursor: the dataset as it stands.
class TDA_Cursor : public TDA_Dataset {
  MORVELT_CLASS(TDA_Cursor, TDA_Dataset)
public:
  using TDA_Dataset::TDA_Dataset;
  // A cursor that is not live has no column to change when no key relation says which are.
  bool ReadOnlyWithoutKeyRelation() override { return !RequestLive(); }
};
