// TDA_Query: the component that forms and data modules place. It is the buffered dataset with
// its settings published for streaming, and a fetch-progress window shown while a long fetch
// runs (made on first need through the application handler, owned by the query).
//
// The event handlers are set in code, as for every component of the library; lists stream as
// class properties.
#pragma once

#include "DA_BDataset.h"
#include "DA_FilterExpressions.h"
#include "DA_Handlers.h"

// Each macro lists the value names of one enum used by the published settings below; the flag and
// option enums are the elements of the set types that PubMasterSearchFlags, PubDMLCacheFlags,
// PubBufferSynchroFlags and PubFilterOptions take.
MORVELT_ENUM_NAMES(TDA_CommitAction, u"caClose", u"caInvalidateCursor", u"caFetchAll",
                   u"caRefreshKeys", u"caRefresh")
MORVELT_ENUM_NAMES(TDA_RefreshAction, u"raOpen", u"raKeepRowNum", u"raKeepDataPos",
                   u"raKeepDataPosOrRowNum")
MORVELT_ENUM_NAMES(TDA_UpdateMode, u"umAllWhereKey", u"umModWhereKey", u"umModWhereMod",
                   u"umAllWhereAll", u"umModWhereAll", u"umAllCursorPos", u"umModCursorPos")
MORVELT_ENUM_NAMES(TDA_MasterSearchFlag, u"msfOpenMasterOnOpen", u"msfSearchMasterOnSearch",
                   u"msfSearchAppliesToMasterOnly")
MORVELT_ENUM_NAMES(TDA_DMLCacheFlag, u"dcfAnnounceEdit", u"dcfAnnounceInsert",
                   u"dcfAnnounceDelete", u"dcfReceiveEdit", u"dcfReceiveInsert",
                   u"dcfReceiveDelete")
MORVELT_ENUM_NAMES(TDA_BufferSynchroFlags, u"bsBeforeEdit", u"bsAfterEdit", u"bsAfterInsert",
                   u"bsAlwaysKeepEdited", u"bsAlwaysKeepInserted")
MORVELT_ENUM_NAMES(TDA_FilterOption, u"fopCaseInsensitive", u"fopNoPartialCompare")

class TDA_Query : public TDA_BDataset {
  MORVELT_CLASS_PROPS(TDA_Query, TDA_BDataset)
public:
  // Adds no setup of its own: every published setting starts where TDA_BDataset leaves it, except
  // FTreeTrashSetting (-1) and dlgFetch (nullptr), which take the values of their initializers
  // below.
  explicit TDA_Query(TComponent* AOwner) : TDA_BDataset(AOwner) {}
  ~TDA_Query() override;

  // The progress window of a long fetch; nil until one was needed.
  TDA_FetchHandler* FetchHandler() const { return dlgFetch; }
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void SetCallbackCaption(const String& Value) override;
  void DefaultProcessCallback(TDA_CallbackStatus Status) override;

  // ---- Published forms of the inherited settings ------------------------------------------
  TDA_Connection* PubConnection() const { return DA_Connection(); }
  // Each Pub getter and setter pair forwards one to one to the inherited accessor, so a value read
  // from a stream takes the same path as one set in code, with the same checks and reactions.
  void SetPubConnection(TDA_Connection* V) { SetConnection(V); }
  TDA_Transaction* PubTransaction() const { return DA_Transaction(); }
  void SetPubTransaction(TDA_Transaction* V) { SetTransaction(V); }
  TDA_DataSource* PubKeySource() const { return KeySource(); }
  void SetPubKeySource(TDA_DataSource* V) { SetKeySource(V); }
  TDA_DataSource* PubMasterSource() const { return MasterSource(); }
  void SetPubMasterSource(TDA_DataSource* V) { SetMasterSource(V); }
  TDA_Transaction* PubTransForUpdates() const { return GetTransactionForUpdates(); }
  void SetPubTransForUpdates(TDA_Transaction* V) { SetTransactionForUpdates(V); }
  // GetDatabaseName is not const, so this const getter casts const away to call it.
  String PubDatabaseName() const { return const_cast<TDA_Query*>(this)->GetDatabaseName(); }
  void SetPubDatabaseName(const String& V) { SetDatabaseName(V); }
  // Hands out the query's own list, which FSQL keeps owning; the setter passes the new list to
  // SetSQL instead of replacing FSQL here.
  TDA_SQLStrings* PubSQL() const { return FSQL.get(); }
  void SetPubSQL(TDA_SQLStrings* V) { SetSQL(V); }
  // There is no SetPubParams, so the parameter row is published read-only and nothing can replace
  // it through this interface.
  TDA_Row* PubParams() const { return Params(); }
  // What a stored start still waiting for its module asked for counts as done here: a form
  // written meanwhile keeps it.
  bool PubPrepared() const { return Prepared() || StoredPrepareWaits(); }
  void SetPubPrepared(bool V) { SetPrepared(V); }
  // The same rule for the open state: a module read with Active true whose open still waits
  // reports true here although Active() is false, so writing that module out again keeps the open.
  bool PubActive() const { return Active() || StoredOpenWaits(); }
  void SetPubActive(bool V) { SetActive(V); }
  // A preparation is stored while no result is open; an open result stores Active instead.
  bool StorePrepared() const { return PubPrepared() && !PubActive(); }
  // Both count setters take any value and drop it, so the counts show what is linked at the
  // moment, and reading them back changes nothing.
  Integer _StatementLinkCount() const { return StatementLinkCount(); }
  void Set_StatementLinkCount(Integer) {}
  Integer _DataSourceCount() const { return GetDataSourceCount(); }
  void Set_DataSourceCount(Integer) {}
  bool Never() const { return false; }

  // These pairs forward one to one as well; any range check on the fetch and callback settings, or
  // any reaction to a change while the dataset is open, belongs to the inherited setter.
  bool PubAutoFetchAll() const { return AutoFetchAll(); }
  void SetPubAutoFetchAll(bool V) { SetAutoFetchAll(V); }
  bool PubAutoFetchFirst() const { return AutoFetchFirst(); }
  void SetPubAutoFetchFirst(bool V) { SetAutoFetchFirst(V); }
  String PubCallbackCaption() const { return CallbackCaption(); }
  void SetPubCallbackCaption(const String& V) { SetCallbackCaption(V); }
  Integer PubCallbackInc() const { return CallbackInc(); }
  void SetPubCallbackInc(Integer V) { SetCallbackInc(V); }
  Cardinal PubCallbackInitInt() const { return CallbackInitInt(); }
  void SetPubCallbackInitInt(Cardinal V) { SetCallbackInitInt(V); }
  Cardinal PubCallbackRefreshInt() const { return CallbackRefreshInt(); }
  void SetPubCallbackRefreshInt(Cardinal V) { SetCallbackRefreshInt(V); }
  Integer PubMaxRows() const { return MaxRows(); }
  void SetPubMaxRows(Integer V) { SetMaxRows(V); }
  Cardinal PubMaxTicks() const { return MaxTicks(); }
  void SetPubMaxTicks(Cardinal V) { SetMaxTicks(V); }
  bool PubFetchWholeRows() const { return FetchWholeRows(); }
  void SetPubFetchWholeRows(bool V) { SetFetchWholeRows(V); }
  Cardinal PubCurBufferTimeout() const { return CurBufferTimeoutSetting(); }
  void SetPubCurBufferTimeout(Cardinal V) { SetCurBufferTimeout(V); }
  // GetUnidirectional is not const either, hence the cast.
  bool PubUnidirectional() const { return const_cast<TDA_Query*>(this)->GetUnidirectional(); }
  void SetPubUnidirectional(bool V) { SetUnidirectional(V); }
  TDA_CommitAction PubCommitAction() const { return CommitAction(); }
  void SetPubCommitAction(TDA_CommitAction V) { SetCommitAction(V); }
  TDA_RefreshAction PubRefreshAction() const { return RefreshAction(); }
  void SetPubRefreshAction(TDA_RefreshAction V) { SetRefreshAction(V); }
  bool PubRefreshOnParamChange() const { return RefreshOnParamChange(); }
  void SetPubRefreshOnParamChange(bool V) { SetRefreshOnParamChange(V); }

  // The query's own switch, as stored: a read-only transaction of the moment is no setting.
  bool PubReadOnly() const { return FReadOnly; }
  // The setter still goes through SetReadOnly, so whatever that setter does beyond storing
  // FReadOnly happens for a streamed value too.
  void SetPubReadOnly(bool V) { SetReadOnly(V); }
  bool PubPreventEditing() const { return PreventEditing(); }
  void SetPubPreventEditing(bool V) { SetPreventEditing(V); }
  bool PubPreventInserting() const { return PreventInserting(); }
  void SetPubPreventInserting(bool V) { SetPreventInserting(V); }
  bool PubPreventDeleting() const { return PreventDeleting(); }
  void SetPubPreventDeleting(bool V) { SetPreventDeleting(V); }
  bool PubPreventSearching() const { return PreventSearching(); }
  void SetPubPreventSearching(bool V) { SetPreventSearching(V); }
  bool PubRequestLive() const { return RequestLive(); }
  void SetPubRequestLive(bool V) { SetRequestLive(V); }
  bool PubCheckRequired() const { return CheckRequired(); }
  void SetPubCheckRequired(bool V) { SetCheckRequired(V); }
  bool PubAutoPostDelete() const { return AutoPostDelete(); }
  void SetPubAutoPostDelete(bool V) { SetAutoPostDelete(V); }
  bool PubPessimisticLocking() const { return PessimisticLocking(); }
  void SetPubPessimisticLocking(bool V) { SetPessimisticLocking(V); }
  bool PubColorScheme() const { return ColorScheme(); }
  void SetPubColorScheme(bool V) { SetColorScheme(V); }

  // Modes for writes posted directly; the CachedUpdates variants below are a separate set of
  // three, read and written through their own inherited accessors.
  TDA_UpdateMode PubUpdateModeDelete() const { return UpdateModeDelete(); }
  void SetPubUpdateModeDelete(TDA_UpdateMode V) { SetUpdateModeDelete(V); }
  TDA_UpdateMode PubUpdateModeEdit() const { return UpdateModeEdit(); }
  void SetPubUpdateModeEdit(TDA_UpdateMode V) { SetUpdateModeEdit(V); }
  TDA_UpdateMode PubUpdateModeInsert() const { return UpdateModeInsert(); }
  void SetPubUpdateModeInsert(TDA_UpdateMode V) { SetUpdateModeInsert(V); }
  bool PubSearchedEdits() const { return SearchedEdits(); }
  void SetPubSearchedEdits(bool V) { SetSearchedEdits(V); }
  bool PubSearchedDeletes() const { return SearchedDeletes(); }
  void SetPubSearchedDeletes(bool V) { SetSearchedDeletes(V); }
  bool PubPreparedEdits() const { return PreparedEdits(); }
  void SetPubPreparedEdits(bool V) { SetPreparedEdits(V); }
  bool PubPreparedInserts() const { return PreparedInserts(); }
  void SetPubPreparedInserts(bool V) { SetPreparedInserts(V); }
  bool PubPreparedDeletes() const { return PreparedDeletes(); }
  void SetPubPreparedDeletes(bool V) { SetPreparedDeletes(V); }
  TDA_UpdateMode PubCachedUpdatesUpdateModeDelete() const { return CachedUpdatesUpdateModeDelete(); }
  void SetPubCachedUpdatesUpdateModeDelete(TDA_UpdateMode V) { SetCachedUpdatesUpdateModeDelete(V); }
  TDA_UpdateMode PubCachedUpdatesUpdateModeEdit() const { return CachedUpdatesUpdateModeEdit(); }
  void SetPubCachedUpdatesUpdateModeEdit(TDA_UpdateMode V) { SetCachedUpdatesUpdateModeEdit(V); }
  TDA_UpdateMode PubCachedUpdatesUpdateModeInsert() const { return CachedUpdatesUpdateModeInsert(); }
  void SetPubCachedUpdatesUpdateModeInsert(TDA_UpdateMode V) { SetCachedUpdatesUpdateModeInsert(V); }
  // The tree view's settings are shown, never stored.
  bool PubIsTree() const { return IsTree(); }
  // Only the switch goes through an inherited setter; the trash and expand-level values are plain
  // fields written as given, with no range check and no effect at the moment they are set.
  void SetPubIsTree(bool V) { SetIsTree(V); }
  Integer PubTreeTrash() const { return FTreeTrashSetting; }
  void SetPubTreeTrash(Integer V) { FTreeTrashSetting = V; }
  Integer PubTreeExpandLevel() const { return FTreeExpandLevel; }
  void SetPubTreeExpandLevel(Integer V) { FTreeExpandLevel = V; }
  bool PubCachedUpdates() const { return CachedUpdates(); }
  void SetPubCachedUpdates(bool V) { SetCachedUpdates(V); }
  TDA_BufferSynchroFlagsSet PubBufferSynchroFlags() const { return BufferSynchroFlags(); }
  void SetPubBufferSynchroFlags(TDA_BufferSynchroFlagsSet V) { SetBufferSynchroFlags(V); }
  TDA_DMLCacheFlagsSet PubDMLCacheFlags() const { return DMLCacheFlags(); }
  void SetPubDMLCacheFlags(TDA_DMLCacheFlagsSet V) { SetDMLCacheFlags(V); }
  bool PubGetServerDefaults() const { return GetServerDefaults(); }
  void SetPubGetServerDefaults(bool V) { SetGetServerDefaults(V); }

  bool PubKeyLinksAutoDefine() const { return KeyLinksAutoDefine(); }
  void SetPubKeyLinksAutoDefine(bool V) { SetKeyLinksAutoDefine(V); }
  bool PubKeySeeking() const { return KeySeeking(); }
  void SetPubKeySeeking(bool V) { SetKeySeeking(V); }
  String PubKeyRelation() const { return KeyRelation(); }
  void SetPubKeyRelation(const String& V) { SetKeyRelation(V); }
  bool PubMasterSearch() const { return MasterSearch(); }
  void SetPubMasterSearch(bool V) { SetMasterSearch(V); }
  TDA_MasterSearchFlagsSet PubMasterSearchFlags() const { return MasterSearchFlags(); }
  void SetPubMasterSearchFlags(TDA_MasterSearchFlagsSet V) { SetMasterSearchFlags(V); }
  Integer PubOrderingItemNo() const { return OrderingItemNo(); }
  void SetPubOrderingItemNo(Integer V) { SetOrderingItemNo(V); }
  // Key links defined by the dataset itself are not stored.
  bool IsKeyLinksStored() const { return TDA_Dataset::IsKeyLinksStored(); }

  // FilterInSQLText is not const, hence the cast; the filter is read and written in its SQL text
  // form.
  String PubFilter() const { return const_cast<TDA_Query*>(this)->FilterInSQLText(); }
  void SetPubFilter(const String& V) { SetFilterInSQLText(V); }
  bool PubFiltered() const { return GetFiltered(); }
  void SetPubFiltered(bool V) { SetFiltered(V); }
  TDA_FilterOptions PubFilterOptions() const { return const_cast<TDA_Query*>(this)->GetFilterOptions(); }
  void SetPubFilterOptions(TDA_FilterOptions V) { SetFilterOptions(V); }
  String PubFilterPlan() const { return FilterPlan(); }
  void SetPubFilterPlan(const String& V) { SetFilterPlan(V); }
  bool PubFilterDeletedRecords() const { return GetFilterDeletedRecords(); }
  void SetPubFilterDeletedRecords(bool V) { SetFilterDeletedRecords(V); }
  // Both search intervals are plain fields taken as given; zero or any other value is stored
  // without a check.
  Cardinal PubIncSearchKeyInt() const { return FIncSearchKeyInt; }
  void SetPubIncSearchKeyInt(Cardinal V) { FIncSearchKeyInt = V; }
  Cardinal PubIncSearchSeekInt() const { return FIncSearchSeekInt; }
  void SetPubIncSearchSeekInt(Cardinal V) { FIncSearchSeekInt = V; }

  // The lists: each published as the object it is, assigned by copying.
#define DA_QUERY_LIST(Name, Type, Expr)       \
  Type* Pub##Name() const { return Expr; }    \
  void SetPub##Name(Type* V) { Expr->Assign(V); }
  // Each list setter copies V's contents into the list the query already holds through Assign, so
  // the caller keeps V and the getter's pointer never changes; for example, after SetPubHints(X),
  // PubHints() returns the same object as before, now holding X's lines. The macro is undefined
  // after the last list, so includers never see it.
  DA_QUERY_LIST(Hints, TDA_StringProperty, Hints())
  DA_QUERY_LIST(CalculatedFields, TDA_StringProperty, CalculatedFields())
  DA_QUERY_LIST(ColumnAttributes, TDA_StringList, FColumnAttributes.get())
  DA_QUERY_LIST(FieldsAlignment, TDA_StringProperty, FFieldsLists[flkAlignment].get())
  DA_QUERY_LIST(FieldsCharCase, TDA_StringProperty, FFieldsLists[flkCharCase].get())
  DA_QUERY_LIST(FieldsDisplayFormat, TDA_StringProperty, FFieldsLists[flkDisplayFormat].get())
  DA_QUERY_LIST(FieldsDisplayLabel, TDA_StringProperty, FFieldsLists[flkDisplayLabel].get())
  DA_QUERY_LIST(FieldsGridLabel, TDA_StringProperty, FFieldsLists[flkGridLabel].get())
  DA_QUERY_LIST(FieldsGridTitleHint, TDA_StringProperty, FFieldsLists[flkGridTitleHint].get())
  DA_QUERY_LIST(FieldsDisplayWidth, TDA_StringProperty, FFieldsLists[flkDisplayWidth].get())
  DA_QUERY_LIST(FieldsEditMask, TDA_StringProperty, FFieldsLists[flkEditMask].get())
  DA_QUERY_LIST(FieldsIndex, TDA_StringProperty, FFieldsLists[flkIndex].get())
  DA_QUERY_LIST(FieldsReadOnly, TDA_StringProperty, FFieldsLists[flkReadOnly].get())
  DA_QUERY_LIST(FieldsTrimming, TDA_StringProperty, FFieldsLists[flkTrimming].get())
  DA_QUERY_LIST(FieldsVisible, TDA_StringProperty, FFieldsLists[flkVisible].get())
  DA_QUERY_LIST(ConfirmDeletePrompt, TDA_StringList, FConfirmDeletePrompt.get())
  DA_QUERY_LIST(EditSQL, TDA_StringList, GetEditSQL())
  DA_QUERY_LIST(InsertSQL, TDA_StringList, GetInsertSQL())
  DA_QUERY_LIST(DeleteSQL, TDA_StringList, GetDeleteSQL())
  DA_QUERY_LIST(LockSQL, TDA_StringList, GetLockSQL())
  DA_QUERY_LIST(DefaultValues, TDA_StringProperty, DefaultValues())
  DA_QUERY_LIST(GeneratorLinks, TDA_StringProperty, GeneratorLinks())
  DA_QUERY_LIST(KeyLinks, TDA_StringProperty, KeyLinks())
  DA_QUERY_LIST(KeyDescLinks, TDA_StringProperty, KeyDescLinks())
  DA_QUERY_LIST(SQLCustomKeySelect, TDA_StringList, SQLCustomKeySelect())
  DA_QUERY_LIST(MasterLinks, TDA_StringProperty, MasterLinks())
  DA_QUERY_LIST(MasterParamLinks, TDA_StringProperty, MasterParamLinks())
  DA_QUERY_LIST(JoinLinks, TDA_StringList, GetJoinLinks())
  DA_QUERY_LIST(OrderingItems, TDA_StringProperty, OrderingItems())
  DA_QUERY_LIST(OrderingLinks, TDA_StringProperty, OrderingLinks())
  DA_QUERY_LIST(SearchingLinks, TDA_StringProperty, SearchingLinks())
#undef DA_QUERY_LIST

protected:
  // The fetch window the query owns; it is protected so a derived dataset can reach it, and it
  // stays nullptr until the application handler makes one for a long fetch.
  TDA_FetchHandler* dlgFetch = nullptr;
  // PubTreeTrash reports -1 until a stream or code sets another value.
  Integer FTreeTrashSetting = -1;
};
