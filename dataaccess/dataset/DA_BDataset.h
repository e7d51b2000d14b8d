// TDA_BDataset: the buffered, scrollable dataset. It keeps every fetched row as a node of its
// own TDA_NodeList and can therefore move backwards, jump to a row number, return to a
// bookmark and hold cached updates. Its own cursor fetches whole rows (FetchWholeRows, the
// default) or key columns only; a row is read again by its key through one of its two binding
// cursors: the fields cursor serves the current row (Fields), the buffer cursor the buffer row
// (BufferFields, the second position grids read without moving the current row).
//
// A bookmark is the upper-case hex text of a row's key buffer, two digits per byte: it names
// the row by its key, not by its position. A dataset without key columns numbers its rows
// 1, 2, 3 ... as synthetic keys.
//
// Files: DA_BDataset.cpp (object, settings passed to the cursors, accessors, bookmarks, going
// to the ends, posting through the buffer), DA_BDatasetFetch.cpp (fetched rows into nodes, the
// current row, open/close/prepare/search/edit/post hooks, cached-update bookkeeping, the key
// row), DA_BDatasetPrepare.cpp (the binding cursors' SQL, key mode, the key map, internal
// cursors), DA_BDatasetNavigate.cpp (cursor navigation and row operations),
// DA_BDatasetRowNumbers.cpp (row numbers, fetching on demand, refinement, record count).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "DA_BindingCursor.h"
#include "DA_Dataset.h"
#include "DA_FilterExpressions.h"
#include "DA_LocateCursor.h"
#include "DA_NodeList.h"

class TDA_ExpressionItems;
class TDA_InternalCursor;
class TDA_DMLCacheItem;
class TDA_FilterCursor;

enum TDA_BufferSynchroFlags {
  bsBeforeEdit,
  bsAfterEdit,
  bsAfterInsert,
  bsAlwaysKeepEdited,
  bsAlwaysKeepInserted
};
using TDA_BufferSynchroFlagsSet = Set<TDA_BufferSynchroFlags>;
enum TDA_UpdateStatus { ustUnmodified, ustModified, ustInserted, ustDeleted };

using TDA_FilterRecordEvent = TEvent<void(TDA_Dataset* Dataset, TDA_Row* ARow, bool& Accept)>;
// A row's selection changed: its row number (StoredNodePos for a row not in the list), the new
// state and its bookmark.
using TDA_RowSelectedChangedEvent = TEvent<void(TDA_Dataset* Dataset, Integer ARowNum, bool AValue,
                                                const RawByteString& ABookmark)>;
// Cached changes would be lost (the dataset goes, or cached updates are switched off):
// Discard true lets them go; left false, the operation raises and the changes stay.
using TDA_DiscardCachedUpdatesEvent = TEvent<void(TDA_Dataset* Dataset, bool& Discard)>;

class TDA_BDataset : public TDA_Dataset, public IDA_FilterDataset {
  MORVELT_CLASS(TDA_BDataset, TDA_Dataset)
  // An internal cursor reads the boundary row of the buffer and the refine string of the open.
  friend class TDA_InternalCursor;

public:
  explicit TDA_BDataset(TComponent* AOwner);
  ~TDA_BDataset() override;
  TDA_UpdateMode DefaultUpdateMode() const override { return umAllWhereKey; }
  // Freed by its caller with cached updates pending, the dataset raises EDA_DatasetError and
  // stays (unless OnDiscardCachedUpdates lets the changes go).
  void BeforeDestruction() override;
  // With cached changes pending it asks first (OnDiscardCachedUpdates): refused, it raises
  // EDA_DatasetError and stays prepared with its rows; let go, the changes are discarded.
  void Unprepare() override;

  // ---- Owned objects and settings -----------------------------------------------------------
  TDA_NodeList* NodeList() const { return FNodeList.get(); }
  TDA_BindingCursor* FieldsCursor() const { return FFieldsCursor; }
  TDA_BindingCursor* BufferCursor() const { return FBufferCursor; }
  bool FetchWholeRows() const { return FFetchWholeRows; }
  // A different value unprepares the dataset first.
  void SetFetchWholeRows(bool Value);
  bool CursorIsKeyFields() const { return FCursorIsKeyFields; }
  String KeySQLSelect() const { return FKeySQLSelect; }
  TDA_StringList* SQLCustomKeySelect() const { return FSQLCustomKeySelect.get(); }
  void SetSQLCustomKeySelect(TStrings* Value);
  TDA_BufferSynchroFlagsSet BufferSynchroFlags() const { return FBufferSynchroFlags; }
  void SetBufferSynchroFlags(TDA_BufferSynchroFlagsSet V) { FBufferSynchroFlags = V; }
  Cardinal CurBufferTimeoutSetting() const { return FCurBufferTimeout; }
  void SetCurBufferTimeout(Cardinal V) { FCurBufferTimeout = V; }
  bool SuppressDupRecs() const { return FSuppressDupRecs; }
  void SetSuppressDupRecs(bool V) { FSuppressDupRecs = V; }
  TDA_RefineZone RefineZone() const { return FRefineZone; }
  Integer LastAllocatedKeyVal() const { return FLastAllocatedKeyVal; }
  const std::vector<TDA_Column*>& KeyVARMap() const { return FKeyVARMap; }
  // The private fetch descriptor and buffer every binding-cursor fetch lands in (nil until
  // prepared).
  XSQLDA* CursorFetchPSQLDA() const { return FCursorFetchPSQLDA; }
  // The row the dataset's own cursor fetches into (whatever Fields shows).
  TDA_Row* CursorFieldsRow() const;
  Byte* CursorFetchBuffer() const { return FCursorFetchBuffer; }
  // A post (or the apply of cached updates) is under way, and whether its write succeeded: a
  // row read back then brings the server's values as they were written.
  bool PostingOrProcessing() const { return FIsPostingLevel > 0 || FProcessingUpdates; }
  bool PostSucceeded() const {
    return PostingOrProcessing() && FWasPostSuccessful > 0 && FWasPostSuccessful >= FIsPostingLevel;
  }
  bool ProcessingUpdates() const { return FProcessingUpdates; }
  bool Found() const { return FFound; }
  bool IsTree() const { return FIsTree; }
  // Cached updates (switching off with pending changes asks OnDiscardCachedUpdates first).
  void SetCachedUpdates(bool Value);
  void SetPessimisticLocking(bool Value) override;
  bool CachedUpdates() const { return FCachedUpdates; }
  const TDA_FilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  // Stores the handler; a prepared dataset tests its buffered rows again with it.
  void SetOnFilterRecord(TDA_FilterRecordEvent Value);

  // ---- Filtering (DA_DatasetFilter.cpp) ---------------------------------------------------------
  // The SQL filter (published as Filter): trusted SQL only, see the routine.
  String FilterInSQLText() override { return FFilterInSQLText; }
  void SetFilterInSQLText(const String& Value);
  String FilterInMemText() override { return FFilterInMemText; }
  void SetFilterInMemText(const String& Value);
  bool GetFiltered() const { return FNodeList->Filtered(); }
  void SetFiltered(bool Value);
  bool GetFilterDeletedRecords() const { return FNodeList->FilterDel(); }
  void SetFilterDeletedRecords(bool Value);
  TDA_FilterOptions GetFilterOptions() override;
  void SetFilterOptions(TDA_FilterOptions Value);
  String FilterPlan() const { return FFilterPlan; }
  void SetFilterPlan(const String& Value) { FFilterPlan = Value; }
  TDA_Column* FindField(const String& Name) override { return TDA_Dataset::FindField(Name); }
  TObject* FilterSender() override { return this; }
  // Every buffered row tested again against the in-memory filter and OnFilterRecord.
  void RefreshFilteredRows();
  // The node list's question: whether a row fails the filter.
  void GetRecordIsFiltered(TDA_NodeList* Sender, TDA_Node* ANode, bool& Filtered);
  MORVELT_EVENT(TDA_RowSelectedChangedEvent, OnRowSelectedChanged)
  MORVELT_EVENT(TDA_DatasetEvent, OnMultiSelect)
  MORVELT_EVENT(TDA_DiscardCachedUpdatesEvent, OnDiscardCachedUpdates)

  // ---- Connection and transaction -----------------------------------------------------------
  void SetDatabaseName(const String& Value) override;
  void SetConnection(TDA_Connection* Value) override;
  void SetTransaction(TDA_Transaction* Value) override;
  void SetTransactionForUpdates(TDA_Transaction* Value) override;
  void FreeServerResources() override;
  void CancelQuery() override;

  // ---- Rows and positions -------------------------------------------------------------------
  TDA_Row* GetFields() const override;
  TDA_Row* GetBufferFields() override;
  TDA_Row* GetKeyFields() override;
  TStrings* GetSysFieldNames() override;
  Integer GetBufferRowCount() override;
  bool GetBufferHasBof() override;
  bool GetBufferHasEof() override;
  Integer GetBufferRowNum() override;
  bool GetBufferBof() override;
  bool GetBufferEof() override;
  bool GetEof() override;
  bool GetBof() override;
  bool GetCanEdit() override;
  bool GetCanInsert() override;
  Integer GetRowNum() override;
  Integer GetBofRowNum() override;
  Integer GetEofRowNum() override;
  bool GetUnidirectional() override;
  virtual void SetUnidirectional(bool Value);
  bool GetIsBDataset() override { return true; }
  TDA_RowFlagSet RowFlags();
  TDA_RowFlagSet BufferRowFlags();
  bool GotoBOF();
  bool GotoEOF();
  bool GotoNULL();
  bool BufferGotoNULL();
  // The row shown by ARow's node, re-read from the server into the node's current record.
  void LoadCurBuffer(TDA_Row* ARow) override;
  Cardinal GetCurBufferTimeout() override { return FCurBufferTimeout; }

  // ---- Bookmarks ------------------------------------------------------------------------------
  RawByteString GetBookmark() override;
  void SetBookmark(const RawByteString& Value) override;
  RawByteString GetBufferBookmark() override;
  void SetBufferBookmark(const RawByteString& Value) override;
  // The key row (KeyFields) looked up in the buffer, fetching on while the buffer does not hold
  // the end; the current (buffer) row moves there when found.
  bool LookupKeyForFields(bool AllowFetch);
  // FetchUpTo: the row must be among the buffered rows (fetched up to), not read aside.
  bool LookupKeyForBufferFields(bool AllowFetch, bool FetchUpTo = false);

  // ---- Field rows and posting -----------------------------------------------------------------
  void CheckCursorFields();
  bool SyncBufferFields();
  void SysPost(bool CancelUnmodified, bool IsRetaining) override;
  void SysCancel() override;
  using TDA_Dataset::SysPost;
  void SysExecPost() override;

  // ---- Fetching into the buffer (DA_BDatasetFetch.cpp) ----------------------------------------
  bool SysAfterFetchCursorRow() override;
  void InternalCursorAfterFetchRow(TDA_Dataset* Sender);
  bool AfterFetchCursorRow(TDA_Dataset* Sender);
  void SysAfterFetchCursorEof(bool aCursorWasKilled) override;
  void InternalCursorAfterFetchEof(TDA_Dataset* Sender, bool aCursorWasKilled);
  bool SysScrollCurrent(bool NeedCursor, bool KeepCursor);
  bool CheckRecordFilter(TDA_Row* ARow);
  void SysBeforeScroll() override;
  void SysAfterScroll() override;
  void SysJustBeforeOpen() override;
  void SysJustAfterOpen() override;
  void SysBeforeOpen() override;
  void SysAfterOpen() override;
  void SysAfterClose() override;
  void SysBeforeSearch() override;
  bool SysFetchSingle() override;
  void SysBeforeEdit() override;
  void SysAfterPost() override;
  void SysAfterCancel() override;
  // A check made on its own (a control's, the program's) takes in a write heard while the edit
  // it ends was open; the check a move or a find starts with leaves that to the move's end, and
  // the one First and Last start with to their move (MoveToEnd), also when the dataset rests.
  void CheckBrowseMode() override;
  // A write another dataset made while this one edited, owed once the edit is over (FRefreshDML):
  // the row the edit was on is read again and the keys with it, the current row kept.
  void TakeInHeardWrite(bool AScrollEvents = true);
  // A write is owed and may be taken in now (TakeInHeardWrite would read it).
  bool HeardWriteOwedAtRest();
  void RereadKeysAtRest(bool AtEof, bool AtBof, bool AScrollEvents);
  void SysCancelEditedRow() override;
  void RestoreEditedRow();
  void DropDetailsOfInsertedRows();
  // Before the cancel walk: each row whose cached edit may have given it another key is
  // reverted where it stands, so that the details' cached rows follow its key back.
  std::exception_ptr RevertEditedRowsForDetails();
  bool DetailRowsPostedUnderCurrentRow() override;
  // Rows of the buffer that stand on the server: fetched ones, and cached changes applied.
  bool ShowsRowsOnServer();
  // Whether the link columns of a node's old record (Old) or of its record name the values
  // given, in the order of the detail's links (a link without a value is not compared). The
  // record is read into the buffer row's old values for the comparison alone. A dataset that
  // cannot read it (not prepared, no buffer, no record) answers true.
  // The values are compared as values (SameLinkValue), never by their text: a timestamp's text
  // leaves out its fractions of a second.
  bool RecordNamesLinkValues(const TDA_Node* N, bool Old,
                             const std::vector<std::optional<Variant>>& Values);
  // The master's current values of the linked columns, in the order of the detail's links (none
  // for a column it does not have).
  std::vector<std::optional<Variant>> MasterLinkValues();
  // The link columns' values of a row, in the order of the detail's links (none for a column it
  // does not have). The detail's links: every master-field link, then each parameter link whose
  // detail column the text's WHERE tells (DetailLinks, DA_BDatasetCachedUpdates.cpp).
  std::vector<std::optional<Variant>> RowLinkValues(TDA_Row* R);
  // A closed detail's cached rows that followed its master row's key edits and stand on the
  // server under that row (rfFollowedMaster) while their link values name the master's row.
  bool KeepsFollowedRowsOnServer();
  void CheckNoDetailRowsUnderInsertedRows();
  // The bookmarks of the cached new rows not applied (nor skipped) yet, in the cache's order.
  std::vector<RawByteString> UnappliedNewRows() const;
  void SysProcessUpdates(TDA_CachedUpdatesProcess aProcess);
  // A detail shows a row only under the master row whose key its link values hold. These
  // answer whether a row (the values in R, or a node's record) names another key than the
  // master's current row, and take such a row out of the buffer: one with cached state is
  // parked with the rows of other master rows, one without is let go (the server lists it
  // under its own master row).
  bool RowLeavesMasterRow(TDA_Row* R);
  bool NodeLeavesMasterRow(const TDA_Node* N);
  void ParkRowLeavingMaster(TDA_Node* N);
  // The rows the cancel walk took back to link values of another master row, parked after it.
  void ParkRowsLeavingMaster();
  void RevertRecord();
  // The current row is a cached insert not yet applied.
  bool CurrentRowIsInserted();
  // RevertRecord is taking a cached inserted row away.
  bool RevertingInsertedRow() const { return FRevertingInsert; }
  void CheckTransactionFlagForCachedUpdates();
  // After a change of transaction: the registration leaves Before for the one it belongs to now.
  void MoveCachedUpdatesRegistration(TDA_Transaction* Before);
  bool GetUpdatesPending() override;
  bool HoldsCachedRows() override { return FNodeList && FNodeList->GetUpdatesPending(); }
  Integer GetUpdateStatus() override;
  void CalculateFields();
  bool GetCalculatingFields() override;
  void DefaultDMLCacheReceivedItem(TDA_DMLCacheItem* ADMLCacheItem) override;
  // A new row heard under the key in K (bookmark B), taken in by reading the keys again: a row
  // kept for an edit not written and marked for a read, whose key the key columns' collation
  // takes for that key, is that row (it takes its bytes).
  void InsertHeardBookmark(TDA_Row* K, const RawByteString& B);
  // Puts back the own key bytes of the rows InsertHeardBookmark gave a heard key (a rollback
  // took the other dataset's key edit back), or only forgets them (a commit kept it).
  void EndHeardRekeys(bool PutBack);
  // Whether the rows the SELECT gives depend on their values (a changed row may join or leave).
  bool SelectDependsOnRowValues();
  void SysUpdateKeyData(bool PreserveOldKeyData) override;
  // A node's key data taken from the key columns of the row F holds (the server's key kept as
  // its old key data when asked), filed again under it.
  void UpdateNodeKeyData(TDA_Node* N, TDA_Row* F, bool PreserveOldKeyData);
  void SysDeallocateSeekCursors();

  // ---- Cursor preparation (DA_BDatasetPrepare.cpp) --------------------------------------------
  bool CanUseDualCursors();
  void FreeExtraCursors();
  TDA_StatementType GetStatementType() override;
  // The FOR UPDATE section of the fields cursor: it reads and writes the current row, while the
  // dataset's own cursor is composed without the section.
  String GetPreparedSQLForUpdateText() override;
  void SysLayoutChange(TStrings* AList) override;
  void BeginLayout() override;
  void EndLayout() override;
  bool GetCursorIsOpen2(TDA_Transaction* ATransaction);
  bool GetCursorWasKilled2(TDA_Transaction* ATransaction);
  bool GetCursorIsOpen(TDA_Transaction* aTrn) override { return GetCursorIsOpen2(aTrn); }
  bool GetCursorWasKilled(TDA_Transaction* aTrn) override { return GetCursorWasKilled2(aTrn); }
  // A refine string split into its three values, unquoted (and upper-cased for NOCASE levels).
  void ExtractRefineCriteria(const String& aStr, String& aStr1, String& aStr2, String& aStr3);
  void ExtractRefineCriteria(const String& aStr, TDA_Column* aPrm1, TDA_Column* aPrm2,
                             TDA_Column* aPrm3);
  // How many values (1 to 3) a refine string gives: its values separated by commas outside
  // quotes. An internal cursor restricts only the ordering levels given.
  static Integer RefineValueCount(const String& aStr);
  // The levels (bit 0 for the first) a refine string gives as NULL: the bare word NULL
  // (RefineLiteralOf). An internal cursor compares such a level with IS NULL conditions.
  static unsigned RefineNullLevels(const String& aStr);

  // ---- Navigation and row operations (DA_BDatasetNavigate.cpp) --------------------------------
  void SysCloseCursor() override;
  // A close under the apply walk (a row handler ending the transaction, which closes its
  // datasets) finds the fields in the state of the row being written: no edit of the user's to
  // cancel or post; the row stays in the cache as it is.
  void SysClose() override;
  Integer SysFetchAll(Integer aMaxTicks, Integer aMaxRows) override;
  void SysFirst() override;
  void SysLast() override;
  // The move of First or Last; a write owed at rest is read within its scroll step, before it
  // lands.
  void MoveToEnd(bool ToLast);
  // After the end was read anew from the bottom: the dataset stands past the end, counted from
  // there, with the rows above any hidden bottom rows read up to the last row shown.
  void StandAtEndOfBottomRead();
  Integer SysMoveBy(Integer IncRows) override;
  // The one-way cursor given back by FreeServerResources: opened again and read up to its row.
  // True when the row had gone and the dataset stands on the row that followed it.
  bool ReadOnAfterFree();
  // The reading itself, once the place is known not to be one a delete written to the server
  // left with its fields cleared (ReadOnAfterFree keeps that place).
  bool ReadUpToPlaceAfterFree();
  // A one-way cursor read from the top again: the keys of the rows its list holds, and the rows
  // listed again before Target that were not among them (let go before), let go once more.
  std::unordered_set<std::string> HeldRowKeys() const;
  void LetGoRowsPassedBefore(TDA_Node* Target, const std::unordered_set<std::string>& Held);
  // A one-way cursor on a row of its list: a shown new row of the cache (or one posted straight
  // to the server in its pass) is held before it.
  bool NewRowHeldBefore() const;
  // A one-way cursor: the row is a new row of the cache, or a row posted straight to the server
  // in its pass (no cache: filed with the posted rows, no change pending), which the server
  // lists in its own order.
  bool NewRowOfPass(const TDA_Node* N) const;
  // A one-way cursor: stands on the shown row of its list with this key (false: none).
  bool StandOnHeldRow(const std::string& Key);
  // The row is one the filter or the hiding of deleted rows hides now.
  bool HiddenHere(const TDA_Node* N) const;
  void KillCursor() override;
  void SysInsertRow() override;
  void SysAfterEdit() override;
  void SysAfterDelete() override;
  void SysAfterInsert() override;
  void SysPostEditedRow() override;
  void SysPostInsertedRow() override;
  bool SysLockRow() override;
  bool SysLockCursorRow() override;
  bool SysEditCursorRow() override;
  bool SysInsertCursorRow() override;
  bool SysDeleteCursorRow() override;
  void SysRemoveCursorRow(TDA_UpdateKind Kind) override;
  virtual bool SysNeedsResync(TDA_UpdateKind UpdateKind);
  // The fields cursor follows the modes; a positioned edit chosen while prepared needs its
  // FOR UPDATE.
  void SysUpdateModeChanged() override;
  void CachedUpdatesMakeSavepoint();
  bool SysUseReturningClause(TDA_UpdateKind aUpdateKind, bool aLiveCursor) override;
  bool IsUsingManualDML(TDA_UpdateKind Kind) override;
  bool SQL_EditRow() override;
  bool SQL_DeleteRow() override;
  bool SQL_LockRow() override;
  void SysBeforeSearchedDML();
  // Whether the row write of the kind finds its row by its key (not at the cursor's position).
  bool WritesByKey(TDA_UpdateKind Kind);
  bool SysGetFieldsCursor();
  void SysCancelInsertedRow() override;
  void SysAdjustCurrentRow(bool ADeleteNode, bool AScrollEvents);
  virtual bool DeleteBufferBookmark(const RawByteString& ABookmark);
  virtual bool DeleteBufferRowNum(Integer ARowNum);
  void InsertBufferBookmark(const RawByteString& ABookmark);
  bool IsEmpty(Integer MinRows);

  // ---- Row numbers, refinement, record count (DA_BDatasetRowNumbers.cpp) ----------------------
  bool CheckRowNum(Integer& ARowNum);
  void SetRowNum(Integer Value) override;
  // The move of SetRowNum once the row number is available (CheckRowNum): the current row goes
  // there, is loaded, and the scroll events run. OldNode is the current row before.
  void MoveToRowNum(Integer Value, TDA_Node* OldNode);
  // Next on a plain walk where the next row is already in the buffer: straight to it, without
  // making the row number available first. False where the move must go by row number.
  bool StepToNextRow();
  void SetBufferRowNum(Integer Value) override;
  // Puts the buffer row on a node found by key and loads it: a move by row number from the
  // buffer's old row would be wrong when that row has just been hidden.
  void SetBufferRef(const TDA_NodeRef& ARef);
  void NeedRecords(TDA_NodeList* Sender, bool Ascending, bool& Aborted, Integer aNumOfRecs);
  TDA_Dataset* GrabCursorWithRevive(bool Ascending);
  String GetOrderingRefineStr();
  void SetOrderingRefineStr(const String& Value);
  Integer GetOrderingRefinePos();
  void SetOrderingRefinePos(Integer Value);
  bool GetHorizontalRefinement() override;
  Int64 SysRecordCount() override;
  Int64 SysGetCursorRecordCount() override;
  void SysBeforeDMLExecuteWithOutput() override;
  void NodeListBeginBusy(TDA_NodeList* Sender);
  void NodeListEndBusy(TDA_NodeList* Sender);

  // ---- Locate and lookup (DA_DatasetLocate.cpp) -----------------------------------------------
  // A row found by the values of any columns: the key lookup when the columns are the key, else
  // the buffered rows (fetching on), else (with key links) the server through the locate
  // cursor. NULL matches only NULL and the empty text only the empty text, in every tier.
  bool Locate(const String& AKeyFields, const Variant& AKeyValues, TDA_LocateOptions AOptions,
              Integer StartPos = DA_NoRowNum);
  // The values as one text, cut at the commas outside literals; an empty value is NULL.
  bool LocateText(const String& AFields, const String& AStrValues, TDA_LocateOptions AOptions,
                  Integer StartPos = DA_NoRowNum);
  // Values of the first matching row (Unassigned when none); current and buffer row stay.
  Variant Lookup(const String& AKeyFields, const Variant& AKeyValues, const String& AResultFields);
  Variant Lookup(const RawByteString& ABookmark, const String& AResultFields);
  bool PokeValues(const String& AKeyFields, const Variant& AKeyValues, const String& APokeFields,
                  const Variant& APokeValues);
  bool PokeValues(const RawByteString& ABookmark, const String& APokeFields,
                  const Variant& APokeValues);
  bool LocateRecord(const String& AKeyFields, const Variant& AKeyValues,
                    TDA_LocateOptions AOptions, bool SyncCursor, bool ALocateNearest,
                    Integer StartPos);
  // The search of LocateRecord, which may leave a one-way cursor anywhere it read to.
  bool SearchRecord(const String& AKeyFields, const Variant& AKeyValues,
                    TDA_LocateOptions AOptions, bool SyncCursor, bool ALocateNearest,
                    Integer StartPos);
  // A one-way cursor read again from its first row up to the row it deleted in the cache (its
  // bookmark and its number as noted at the delete), and left standing on it as the delete left
  // it.
  void StandOnDeletedRowAgain(const RawByteString& Mark, Integer RowNum);
  // A one-way cursor read again from its first row up to where it stood before a search (or a
  // free of its server resources): its row (bookmark and number), or, with no bookmark, before the
  // first row shown after as many rows as given.
  void StandWhereSearchBegan(const RawByteString& Mark, Integer RowNum);
  // The first buffered row between two row numbers (either order) whose columns match; its row
  // number, or InvalidNodePos.
  Integer SysLocateRecord(const String& AKeyFields, const Variant& AKeyValues, Integer ARow1,
                          Integer ARow2, TDA_LocateOptions AOptions, Integer AbortGen);
  static void CheckVariant(Variant& AValue);
  TDA_LocateCursor* LocateCursor() const;

  // The transaction of a cursor the dataset runs for itself (internal, filter and locate
  // cursors): the dataset's own; a cursor that needs one and finds none is refused.
  TDA_Transaction* InternalCursorTransaction(TObject* Cursor, bool RequestStart,
                                             TDA_TransactionMode TranMode,
                                             bool MustReturnValidInstance);

  // ---- Key seeking and incremental search (DA_KeySeek.cpp) -----------------------------------
  void DoKeyDataChange() override;
  bool SeekKeyForBufferFields(TDA_NodeRef& ANodeRef);
  // Asks the server whether the key in KeyFields belongs to the result (the seek statement);
  // with horizontal refinement ARefineStr receives the row's refine string. With AServerKey the
  // row the server found is checked against the looked-up key (DoBufferFieldsMatchKeyFields):
  // it receives that row's own key bytes when it holds the key, and stays empty when it does not.
  bool SysLookupKeyForBufferFields(String* ARefineStr = nullptr,
                                   std::vector<Byte>* AServerKey = nullptr);
  // The ordering values the server holds for buffered row N, as a refine string (levels it does
  // not order by empty); false when it does not hold the row or cannot be asked.
  bool ServerRefineCriteria(const TDA_Node* N, String& Refine);
  // Whether the rows hold no value of ordering level Index (0 to 2): the level names a
  // relation's column the select list does not show, and the select item found by its name
  // only bears the name. The value of such a level comes from the server.
  bool OrderLevelOffRow(std::size_t Index) const { return Index < 3 && FOrderLevelOffRow[Index]; }
  // The column whose type the values of ordering level Index have: the level's column, or for a
  // level the rows do not hold, the relation's column as the server describes it (nil when it
  // cannot be asked).
  TDA_Column* OrderLevelTypeColumn(std::size_t Index);
  bool SysRefineCriteriaOfServer(TDA_Row* ARow, String& Result) override;
  // Whether ARow (a row of the key columns, in KeyFields' order) holds the looked-up key
  // (FKeyLookupRowData, put back into KeyFields) by the buffer columns' trimming.
  bool DoBufferFieldsMatchKeyFields(TDA_Row* ARow);
  // Whether A and B hold the same value, texts compared by B's trimming (by ATrimmingOf's when
  // given: the column whose rules the value read in B stands for).
  static bool VarDataIsSame(TDA_Column* A, TDA_Column* B, const TDA_Column* ATrimmingOf = nullptr);
  // The key row's column of KeyLinks entry LinkNo (maps checked), nil when none.
  TDA_Column* FindKeyColumn(Integer LinkNo);
  using TDA_Dataset::GetSysKeyRelation;
  using TDA_Dataset::KeyLinkAsSelected;
  bool IncSearchKey(Char AKey, bool KeyByKey, bool AllowTimeout, bool SeekNearest);
  void ClearIncSearchString();
  bool IncSearchString(const String& AString, Integer StartRowNum, bool SeekNearest);
  bool SysIncSearch(const String& AString, const String& AColumnName, bool SeekNearest,
                    bool PartialMatch);
  Cardinal IncSearchKeyInt() const { return FIncSearchKeyInt; }
  void SetIncSearchKeyInt(Cardinal V) { FIncSearchKeyInt = V; }
  Cardinal IncSearchSeekInt() const { return FIncSearchSeekInt; }
  void SetIncSearchSeekInt(Cardinal V) { FIncSearchSeekInt = V; }
  String IncSearchKeyString() const { return FIncSearchKeyString; }
  String IncSearchLastString() const { return FIncSearchString; }
  Integer IncSearchRowNum() const { return FIncSearchRowNum; }
  Integer IncSearchNearestRowNum() const { return FIncSearchNearestRowNum; }
  // Above 0 while an incremental search runs (nested searches count up).
  Integer IncSearchLevel() const { return FIncSearchLevel; }
  // How many times the key seek statement ran (tests see that a key is asked once).
  Integer SeekCount() const { return FSeekCount; }

  // ---- Virtual operations introduced ----------------------------------------------------------
  virtual void GetRestoreInsertedRecord(TDA_NodeList* Sender, TDA_Node* Node, bool& Restore);

  // ---- Cached updates (DA_CachedUpdates.cpp) --------------------------------------------------
  // Writes every pending change (the current row's unposted change is posted first); cancels
  // the changes not yet applied or skipped; makes applied ones final after a commit; lets
  // skipped ones be tried again.
  void ApplyUpdates() override;
  void CancelUpdates() override;
  void CommitUpdates() override;
  void UnskipUpdates();
  // The end of the transaction the rows were written in decides for them: its commit makes the
  // applied changes final, its rollback makes them pending again (with the values they had
  // before the apply), so that the next apply writes them once more.
  void ProcessTransactionEvent(TDA_TransactionLink* Link, TDA_TransactionEventType Event) override;
  Integer CachedEditCount() const;
  Integer CachedEditAppliedCount() const;
  Integer CachedEditSkippedCount() const;
  Integer CachedInsertCount() const;
  Integer CachedInsertAppliedCount() const;
  Integer CachedInsertSkippedCount() const;
  Integer CachedDeleteCount() const;
  Integer CachedDeleteAppliedCount() const;
  Integer CachedDeleteSkippedCount() const;
  void NodeApplyUpdate(TDA_NodeList* Sender, TDA_Node* ANode, TDA_UpdateAction& UpdateAction);
  void NodeCancelUpdate(TDA_NodeList* Sender, TDA_Node* ANode);
  void NodeFreed(TDA_NodeList* Sender, TDA_Node* ANode);
  void UpdateOperation(TDA_UpdateKind Kind, TDA_UpdateAction& Action,
                       const std::function<void()>& RowHook,
                       const TDA_DataSetErrorEvent& ErrorEvent) override;
  void SysUpdateOperation(TDA_UpdateKind Kind, TDA_UpdateAction& Action,
                          const std::function<void()>& RowHook,
                          const TDA_DataSetErrorEvent& ErrorEvent) override;
  void SysBeforeUpdateOperation(TDA_Node* Node, TDA_UpdateAction& Action) override;
  void SynchronizeCachedUpdates(TDA_SynchronizeCachedUpdates aSyncType,
                                TDA_Column* aField) override;
  void FollowOwedKey() override;
  // While a closed detail is opened to let its cached rows follow a key change of their master
  // row, it reads by the link values it holds (the key that goes), not the master's.
  void SysMasterDataChange(TDA_Column* AField) override;

  // ---- Selection and invalidation (DA_DatasetSelection.cpp) -----------------------------------
  void SetSelected(Integer ARowNum, bool AValue);
  bool GetSelected(Integer ARowNum);
  void SetBookmarkSelected(const RawByteString& ABookmark, bool AValue);
  bool GetBookmarkSelected(const RawByteString& ABookmark);
  void SelectedBookmarks(TStrings* aStrings);
  void ToggleSelected();
  void SelectAll(bool State);
  void SelectRange(Integer StartRow, Integer EndRow, bool State, bool Exclusive);
  bool InvalidateBookmark(const RawByteString& ABookmark) override;
  void InvalidateRowNum(Integer ARowNum) override;
  void InvalidateRows() override;
  void InvalidateCalculatedFields();
  void InvalidateSQLWithCursors();
  bool ValidateRows(Integer Start, Integer Finish) override;

  // ---- Finding, export and traces (DA_DatasetFind.cpp, DA_DatasetExport.cpp) -----------------
  bool FindRecord(bool Restart, bool GoForward);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool GetFound() const { return FFound; }
  void SetFound(bool Value) { FFound = Value; }
  // Every row as XML: a <record> element per row with an element per column, each tag and each
  // value on a line of its own (CR LF); text escaped, names made valid XML names.
  String GetAsXML();
  // Diagnostic dump of the rows and the row buffer; row bytes only while node tracing is on.
  void TraceBufferNodes(TStrings* aStrings, bool Ascending, bool WithFiltered, bool WithDeleted);
  // The name of an update mode (low 7 bits, 0..6); Unchanged for any other value.
  static String GetUpdateModeStr(Integer Mode, const String& Unchanged = String());
  void SetIsTree(bool Value);

protected:
  // PokeValues' write: the values into the buffer row and its node's record.
  void PokeBufferRow(const String& APokeFields, const Variant& APokeValues);
  // What the cached rows add to the record count over the rows the server counts without their
  // changes (Listed), and the part of that the applies in the open transaction wrote already, so
  // that the server counts it too (Applied). A detail counts the cached rows of the master's
  // current row only (DA_BDatasetRecordCount.cpp).
  struct TCachedRowsNet {
    Int64 Listed = 0;
    Int64 Applied = 0;
  };
  TCachedRowsNet CachedRowsNet();
  // The buffer row's move and load: by row number, or onto Target's node when one is given.
  // True when the row there left the buffer, found gone from the server.
  bool LoadBufferRow(Integer Value, const TDA_NodeRef* Target);
  // A buffered row with pending cached changes whose key before those changes was Key.
  bool PendingRowByOldKey(const Byte* Key, TDA_NodeRef& ARef);
  // The selected bookmarks of a one-way cursor (DA_BDatasetSelection.cpp).
  void UniSelectedBookmarks(TStrings* aStrings);
  // Whether a row read before is still there to be named: not deleted in the cache, and, unless
  // it is a new row of the cache, still held by the server (asked by its key).
  bool SelectedRowThere(const TDA_Node* N);
  // ---- Statement and dataset steps overridden -------------------------------------------------
  void SysAfterFieldDataChange(TDA_Row* ARow, TDA_Column* AColumn) override;
  void SysAfterPrepare() override;
  void SysBeforeUnprepare() override;
  void SysAfterUnprepare() override;
  void SysAfterExecuteForOutput() override;
  void SysBeforeExecuteForOutput() override;
  void SysExecStatement(ISC_STATUS& Result, TDA_StatusVector& Status) override;
  bool SysNeedToRefineSQL() override;
  void SysRefineSQL() override;
  void SysPrepareSQL() override;
  // The SQL filter joins the WHERE clause; the in-memory filter is compiled once prepared.
  void SysPrepareFilterSQL() override;
  void SysFilterPreparedChanged() override;
  // Filtered or FilterDeletedRecords switched while the buffer is active: the rows are shown
  // again in place.
  void RefreshFilteredRowsHere(bool FilterDeleted, bool Value);
  // The rows the filter hides shown (Value false) for a walk that must visit every row, and
  // hidden again after it. True when there was a filter to take off.
  bool ShowFilteredRowsForWalk(bool Value);
  // The filter switched on: the rows kept shown against it (rfShownAgainstFilter) asked about
  // again, the current one leaving with one move's BeforeScroll here.
  void AskRowsShownAgainstFilter();
  // The rows the filter's read found gone from the server leave the buffer.
  void DropRowsLeftAtFilter();
  // A binding cursor left unprepared by an error that a handler let pass (SysUpdateDescriptors
  // throws this) ends the dataset's prepare unprepared and without an exception.
  struct TBindingCursorNotPrepared {};
  void SysExecPrepare() override;
  bool SysAttemptPrepareRecovery(const String& Text, isc_stmt_handle* Handle,
                                 TDA_StatusVector& Status, ISC_STATUS& Result,
                                 TDA_SQLDAHandle& OutDa, TDA_SQLDAHandle& InDa, Integer& OutCount,
                                 Integer& InCount) override;
  void SysUpdateDescriptors() override;
  void SysPreparedChanged() override;

  // ---- Helpers --------------------------------------------------------------------------------
  // Periphery helpers: one cached-update walk with its bookkeeping, the node at a row number
  // (the buffer row moves there), the selection notification, the filter cursor made ready,
  // one row of DumpRowData.
  void RunUpdatesWalk(TDA_CachedUpdatesProcess aProcess);
  // The current row read once more after a kept edit of a row the server no longer held was
  // given up (CancelUpdates, RevertRecord): found gone and holding no other pending change, it
  // leaves with one move's scroll events, the dataset on the row after it (before it at the
  // end), and the record count is taken again. A move the program refuses leaves it where it
  // stands, still to be read, and the refusal reaches the caller. True when the row left.
  bool LeaveCurrentRowFoundGone();
  // The link parameters a closed detail is opened by: set to a key its cached rows may lie
  // under (one value a link, in the links' order; the walks of a noted key), or given the
  // master row's key again from the link fields once those walks are over.
  void LinkParamsToKey(const std::vector<Variant>& Key);
  void LinkParamsToMasterKey();
  TDA_Node* NodeAtRowNum(Integer ARowNum);
  void SelectionChanged();
  TDA_FilterCursor* PrepareFilterCursor();
  String FilterCursorSelectList();
  // A prepared, closed dataset: the key's row read into the buffer as if fetched.
  bool TakeKeyRowWhileClosed(const std::vector<Byte>& AKey, TDA_NodeRef& ARef);
  // The key among the listed rows, else fetched up to through the forward cursor chain;
  // ALevel is the key lookup's level (a newer lookup makes this one give up).
  bool SysLookupKeyForFields(const std::vector<Byte>& AKey, Integer ALevel, TDA_NodeRef& ARef);
  // The key bytes of the row the seek statement found (ARow) when it holds the looked-up key
  // (DoBufferFieldsMatchKeyFields), else empty.
  void ServerKeyOf(TDA_Row* ARow, std::vector<Byte>& AKey);
  bool FindRecordByValues(TDA_FilterCursor* C, bool Restart, bool GoForward);
  void DumpRowData(TStrings* aStrings, TDA_Row* ARow, bool IsBuffer);
  bool FUpdateSettled = false;  // the row needs no write (a cached delete of a row gone)
  // A direct delete answered ignore whose row the server no longer has: it counts as done, and
  // the row leaves the buffer as a written one's does (SysExecPost).
  bool FDeleteFoundGone = false;
  // A one-way cursor left standing on the row it deleted in the cache (hidden, its fields
  // cleared): that row and the number it had, for a close to keep as its position, as a
  // written delete keeps the row's number and key.
  TDA_Node* FUniDeletedNode = nullptr;
  Integer FUniDeletedRowNum = 0;
  // The AfterScrolls told so far (not held back): a search knows by it whether it told the
  // program of a row on its way.
  std::uint32_t FScrollsTold = 0;
  // That row's key and number when an apply wrote its delete and let the row go: the apply
  // leaves the cursor off its rows (before the first, or past the last), and until it moves from
  // there a close keeps them as for the row it stood on.
  RawByteString FUniAppliedBookmark;
  Integer FUniAppliedRowNum = 0;
  bool FUniAppliedArmed = false;
  bool FUniAppliedAtBof = false;
  // A one-way move back from a hidden row: a row found gone gives way to the row before it.
  bool FGoneGivesWayBack = false;
  // The node the current row stands on (the cached-update walk node while updates are being
  // processed); nil on a sentinel or without a node list.
  TDA_Node* CurrentNode();
  TDA_Node* BufferNode();
  // The current row's (buffer row's) key as a bookmark, '' on a sentinel.
  RawByteString NodeBookmark(const TDA_Node* Node) const;
  // Pending cached changes that destroying the dataset or switching cached updates off would
  // lose: OnDiscardCachedUpdates may let them go; otherwise EDA_DatasetError.
  void CheckDiscardCachedUpdates();
  // A setting that unprepares the dataset (a new SQL text, key, master or master parameter
  // links, join links, key relation, FetchWholeRows, Unidirectional) would let its pending
  // cached changes go with the rows the next prepare builds afresh: it asks
  // CheckDiscardCachedUpdates first (the setting stays as it is when refused) and, let go,
  // cancels them before the setting changes.
  void SysSettingUnprepares() override;
  // A prepare while the rows of an earlier preparation still hold pending changes (teardown
  // unprepared the dataset unasked): the rows are built afresh, so it asks first as a setting
  // that unprepares does; refused, it raises and the dataset stays unprepared.
  bool SysPrepare() override;
  // Notes the changes still pending when the preparation goes (FPendingOverUnprepare).
  void SysUnprepare() override;
  // Hook of the SQL list before it changes: a new text is such a setting, unless it only
  // rewrites the WHERE or ORDER BY section through the dataset's own lists.
  void SQLTextChanging(TObject* Sender);
  // Copies the fields cursor's descriptor into the private fetch descriptor and buffer.
  void AllocateFetchBuffer();
  void FreeFetchBuffer();
  // The internal cursors: their ordering levels, parameters and making.
  void CheckNoCase(String& AValue, Integer ALevel);
  void AssignPrmVal(TDA_Column* ACol, const String& AValue);
  void GrabParamName(Integer aItmNo, String& aPrmName, String& aColText, bool& aAscending);
  void MakeInternalCursor(TDA_InternalCursor*& aCursor, const String& aNamePrefix, bool aAscending);
  void CleanupInternalCursors();
  void CleanupInternalDualCursors();
  // Fetching on demand: one cursor's rows, and a sync cursor started again at the buffer's edge.
  Integer PerformFetches(TDA_Dataset* ACursor, Integer& ARemaining, bool& Aborted);
  void ResetRefinementCriteria(bool Ascending);
  // FetchAll of a window whose internal cursors a commit killed: the direction's chain read
  // through its replacement as far as the killed cursor would have read; the rows fetched.
  Integer FetchAllAfterKill(bool Ascending);

  // ---- Fields, in the design's order ----------------------------------------------------------
  TDA_BindingCursor* FFieldsCursor = nullptr;  // owned through the component ownership
  TDA_BindingCursor* FBufferCursor = nullptr;  // owned through the component ownership
  XSQLDA* FCursorFetchPSQLDA = nullptr;        // malloc'ed copy of the Fields descriptor
  Byte* FCursorFetchBuffer = nullptr;          // malloc'ed, Fields' buffer length
  std::size_t FCursorFetchBufferLen = 0;
  Cardinal FCurBufferTimeout = 1000;
  TDA_Dataset* FLocateCursor = nullptr;
  TDA_Dataset* FFilterCursor = nullptr;
  isc_stmt_handle FSeekCursor = 0;
  bool FSeekCursorPrepared = false, FSeekCursorActive = false;
  XSQLDA* PSeekDA = nullptr;
  TDA_InternalCursor *FDescCursor = nullptr, *FGetBofCursor = nullptr, *FSyncBofCursor1 = nullptr,
                     *FSyncEofCursor1 = nullptr, *FSyncBofCursor2 = nullptr,
                     *FSyncEofCursor2 = nullptr, *FSyncBofCursor3 = nullptr,
                     *FSyncEofCursor3 = nullptr;
  std::unique_ptr<TDA_NodeList> FNodeList;
  bool FCanInsert = true;
  TDA_BufferSynchroFlagsSet FBufferSynchroFlags;
  RawByteString FKeyLookupRowData;
  TDA_NodeRef FKeyLookupRef;
  std::vector<TDA_Column*> FKeyVARMap;
  // The key row's columns and the fields row's columns SysUpdateKeyData copies between, found by
  // name once per shape of the rows (every posted row would otherwise look them up again), with
  // what they were found for.
  struct TKeyDataCopies {
    std::vector<std::pair<TDA_Column*, TDA_Column*>> Pairs;
    const TDA_Row *Key = nullptr, *Fields = nullptr;
    const TDA_StringList* Links = nullptr;
    Integer KeyColumns = -1, FieldColumns = -1, LinksVersion = -1, LinksCount = -1;
    bool Valid = false;
  } FKeyDataCopies;
  Integer FCurLocateLevel = 0, FMaxLocateLevel = 0;
  Cardinal FIncSearchKeyInt = 3500, FIncSearchSeekInt = 180000, FIncSearchLastTick = 0;
  String FIncSearchKeyString, FIncSearchString;
  Integer FIncSearchLevel = 0, FIncSearchMaxLevel = 0, FIncSearchCurRow = InvalidNodePos,
          FIncSearchRowNum = 0, FIncSearchNearestRowNum = InvalidNodePos;
  String FFilterInMemText, FFilterInSQLText, FFilterPlan;
  bool FFetchWholeRows = true;
  String FKeySQLSelect;
  bool FCursorIsKeyFields = false;
  Integer FLastAllocatedKeyVal = 0;
  // Raised while a fetched row is taken into the list (its handlers run): no cursor of the
  // buffer is read on meanwhile (README, "Taking a fetched row in"). FTakingFetchedGen is the
  // cursor generation the row in hand came from.
  Integer FTakingFetchedRow = 0;
  Integer FTakingFetchedGen = 0;
  // Whether the list took the row an internal cursor fetched last (InternalCursorAfterFetchRow):
  // PerformFetches counts only rows taken.
  bool FInternalRowTaken = true;
  // A row of the cursor in use is being taken in: reading on waits for the fetch's end. The
  // cursor a handler's refresh or reopen made meanwhile is not that cursor: it reads its rows.
  bool ReadingOnHeld() const { return FTakingFetchedRow > 0 && FTakingFetchedGen == FCursorGen; }
  bool FFound = false;
  Integer FBufferKeyIsValid = 0;
  bool FTransactionCachedUpdatesFlag = false;
  bool FProcessingUpdates = false;
  // The transaction the apply writes in committed (1) or rolled back (2) under the apply walk,
  // by a row handler: settled once the walk is over (RunUpdatesWalk).
  Integer FTransactionEndInWalk = 0;
  // That end left the transaction started (a retaining end, a save point or lose point): being
  // started after it says nothing of a write made since (NodeApplyUpdate).
  bool FTransactionEndInWalkKeptOpen = false;
  // The transaction's activation count at that end: every write of a statement of its own
  // activates it, so a count moved since shows a write made after the end (NodeApplyUpdate).
  Int64 FTransactionEndInWalkSequence = 0;
  // Rows kept for an edit that took the key bytes another dataset's key edit brought (a move
  // the key columns' collation takes for the same key): the row's own key and old key (empty:
  // none) before it, and the bytes it holds since, until the transaction ends. A rollback takes
  // that key edit back: the row gets its own bytes back, so that the read after it finds it
  // under the bytes the server holds again (EndHeardRekeys).
  struct THeardRekey {
    const TDA_Node* Node = nullptr;
    std::vector<Byte> Key, OldKey, Heard;
  };
  std::vector<THeardRekey> FHeardRekeys;
  // A row a handler wrote after a rollback under the walk in a transaction that commits each
  // write as it activates (AutoCommit): final, though the rows before it are pending again.
  bool FWrittenAfterEndCommitted = false;
  // An AutoCommit save point came under the apply walk (not counted as an end there): the rows
  // written before it are committed, settled once the walk is over (RunUpdatesWalk).
  bool FSavePointInWalk = false;
  // The rows the last such save point committed, while no end of the walk had come yet: final
  // also when a later rollback or lose point of the walk takes back the rows written after it.
  std::unordered_set<const TDA_Node*> FFinalInWalk;
  // How many such save points came under the apply walk so far: one that came after the row in
  // hand was last written by the walk committed a write its handler made (NodeApplyUpdate).
  Integer FSavePointsInWalk = 0;
  // Changes were pending when the dataset was last unprepared (only teardown unprepares
  // without asking them away): the next prepare asks before it builds the rows afresh.
  bool FPendingOverUnprepare = false;
  bool FSuppressDupRecs = false;
  // The list refused a row a cursor read since the rows were last read anew (a duplicate
  // dropped, the server's row under a key a pending change holds): the server counts it, the
  // list does not, so once the buffer holds both ends the rows listed give the record count
  // (SysRecordCount, SysGetCursorRecordCount).
  bool FListRefusedRow = false;
  // The kept record count came from the rows listed (the buffer held both ends, or every row
  // was fetched to count them), not from the server.
  bool FCursorCountFromList = false;
  TDA_RefineZone FRefineZone = rzTop;
  TDA_RowSelectedChangedEvent FOnRowSelectedChanged;
  TDA_DatasetEvent FOnMultiSelect;
  TDA_FilterRecordEvent FOnFilterRecord;
  TDA_DiscardCachedUpdatesEvent FOnDiscardCachedUpdates;
  bool FRevertingRecord = false, FWasBeforeEditProcessed = false, FIsTree = false;
  bool FRevertingInsert = false;
  // The row the edit that heard a write was on (read again when the write is taken in), and a
  // step that goes on from the current row after its check (a move, a find): it takes the write
  // in once it is done.
  RawByteString FHeardWriteRow;
  bool FHoldHeardWrite = false;
  // The write is owed because a BeforeScroll handler refused its reading at rest: the next move
  // takes it in within its own scroll step, not the check that move starts with.
  bool FHeardWriteRefused = false;
  // The keys read again for a heard write run the scroll events once around the whole reading
  // (the reopen and the move back past an end): held meanwhile.
  bool FScrollEventsHeld = false;
  // A master delete's walk takes the changes of the rows under the master row back: a row back
  // under another key there goes with the master row or was moved under it, not set aside.
  bool FWalkingForMasterDelete = false;
  // The edits CancelUpdates takes back row by row ahead of its walk, for the details to follow
  // their keys back: a row the server no longer holds is left for the walk's end to read (one
  // move for the whole cancel; a refusal there comes after every change is gone).
  bool FRevertingForCancel = false;
  // The row current as those reverts began, when the program hears the cancel's moves: its
  // leave for another master row there is the one move told (RevertRecord).
  TDA_Node* FCancelStoodRow = nullptr;
  // That leave refused: handed on once the cancel has taken every change back.
  std::exception_ptr FCancelLeaveRefused;
  // The current row the cancel walk took back and the filter hides with the values it has again:
  // left shown under the walk, it leaves at the walk's end with one move's scroll events
  // (RunUpdatesWalk).
  TDA_Node* FCancelHidCurrent = nullptr;
  // The current row the cancel walk gave link values of another master row: it leaves at the
  // walk's end with one move's scroll events (RunUpdatesWalk).
  TDA_Node* FCancelLeavingCurrent = nullptr;
  // A closed detail opened for its cached rows to follow a key change of their master row: it
  // reads, and brings its cached new rows back, by its link parameters as they stand.
  bool FOpenOnLinkParams = false;
  std::vector<TDA_Node*> FRowsLeavingMaster;  // collected by the cancel walk
  // Rows off the buffer because their cached change left the master row shown for another one
  // (noted before the cancel walk), and whether the walk gave one of them link values of the
  // master row shown again: the rows are read again after the walk.
  std::vector<const TDA_Node*> FRowsAwayFromMaster;
  bool FRowsBackUnderMaster = false;
  std::vector<TDA_Node*> FLeftAtFilter;  // rows the filter's read found gone from the server
  // The rows asked again by the filter that a refused change goes back to: the current row it
  // hides stays shown, marked, and no move is told (a handler cannot be asked from there).
  bool FRefilterTakingBack = false;
  // Which cursor of the backward [0] and forward [1] chain of sync cursors reads next.
  Integer FSyncChainPos[2] = {0, 0};
  std::vector<TDA_Node*> FTreeTrash;
  Integer FTreeExpandLevel = -1;  // a new query shows its published default
  TDA_ExpressionItems* FFilterItems = nullptr;  // owned
  std::unique_ptr<TDA_StringList> FSQLCustomKeySelect;
  // The key seek statement (made from the SELECT restricted to the key; owned, freed with the
  // preparation) and how often it ran.
  TDA_Cursor* FSeekStatement = nullptr;
  Integer FSeekCount = 0;
  bool FSeekReadsOrdering = false;
  // Per ordering level: its value is none the rows hold (OrderLevelOffRow).
  bool FOrderLevelOffRow[3] = {false, false, false};
  // The seek statement, prepared (nil when the dataset has no key select to make it from).
  TDA_Cursor* PreparedSeekStatement();
};

// Whether row N holds a change posted into the cache and not yet applied (or changed again
// since its apply): such a row stays listed when the server no longer has it.
bool HoldsPendingCachedChange(const TDA_NodeList& L, const TDA_Node* N);

// Runs Announce (the BeforeScroll of the leave of D's current row N) with N noted as leaving: a
// load of the buffer row onto N from inside it leaves N to that leave (DA_BDatasetRowNumbers.cpp).
void WhileCurrentRowLeaves(const TDA_BDataset* D, const TDA_Node* N,
                           const std::function<void()>& Announce);
