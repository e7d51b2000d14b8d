// The published query: its fetch-progress window and its table of published properties.
//
// DA_Query.h: TDA_Query, the buffered dataset with its settings published (the table in
// DA_Query.cpp; enumeration names of the dataset's settings live there; the published ReadOnly is
// the query's own switch, never a read-only transaction's answer) and the fetch-progress window
// made through the application handler on the first long fetch, forgotten when its owner frees it.
// Event handlers are set in code; the string lists (SQL, EditSQL, InsertSQL, KeyLinks and the
// others) travel through the component streams with their lines.
#include "DA_DataSource.h"
#include "DA_Query.h"

#include "ExceptionBoundary.h"
#include "PublishedProps.h"

TDA_Query::~TDA_Query() {
  // The progress window goes before the buffered dataset it shows.
  if (TDA_FetchHandler* F = dlgFetch) {
    // The pointer is cleared before the window is freed, so any removal notice the deletion sends
    // back finds dlgFetch already null, and nothing in this query reaches a window that is being
    // freed.
    dlgFetch = nullptr;
    // The deletion runs through RunQuietly from ExceptionBoundary.h under a label naming this
    // destructor, so a throw while freeing the window is held at that boundary and does not escape
    // a destructor.
    RunQuietly(u"TDA_Query destructor", [F] { delete F; });
  }
}

// The base class handles its own references first. The fetch window is the one reference this
// class adds: once its owner frees it, the pointer is forgotten, and the next long fetch asks the
// application handler for a new window instead of touching the freed one.
void TDA_Query::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_BDataset::Notification(AComponent, Operation);
  // During the destructor this test is false, because dlgFetch was cleared before the delete.
  if (Operation == opRemove && AComponent == dlgFetch) dlgFetch = nullptr;
}

// The base class stores the caption. A window that already exists takes it at once; a window made
// later gets it when it is created in DefaultProcessCallback.
void TDA_Query::SetCallbackCaption(const String& Value) {
  TDA_BDataset::SetCallbackCaption(Value);
  // The caption is read back through CallbackCaption() rather than taken from Value, so the window
  // shows whatever the base class kept.
  if (dlgFetch) dlgFetch->SetCaption(CallbackCaption());
}

// The fetch window lives through three callback statuses. csInit does nothing. csRefresh shows the
// window, making it on the first refresh of a fetch. csFinal hides it but keeps it for the next
// fetch.
void TDA_Query::DefaultProcessCallback(TDA_CallbackStatus Status) {
  switch (Status) {
    case csRefresh:
      // A refresh outside a fetch, or with no application handler installed, shows nothing and
      // makes no window.
      if (!GetFetching() || !DA_ApplicationHandler) return;
      if (!dlgFetch) {
        // The handler may give no window. dlgFetch then stays null, this refresh is skipped, and
        // the next csRefresh asks the handler again.
        dlgFetch = DA_ApplicationHandler->MakeFetch(this);
        if (!dlgFetch) return;
        // The handler's owner may free it; the query hears of it and forgets it.
        dlgFetch->FreeNotification(this);
        dlgFetch->SetCaption(CallbackCaption());
      }
      // Each refresh sets this query again as the dataset the window aborts, brings the window
      // back to its normal state, and shows the current cursor row number, widened to Int64 for
      // the window's setter.
      dlgFetch->SetDatasetToAbort(this);
      dlgFetch->SetWindowStateNormal();
      dlgFetch->SetRowNum(static_cast<Int64>(FCursorRowNum));
      dlgFetch->SetVisible(true);
      break;
    case csFinal:
      // A fetch that never got as far as a window has nothing to hide.
      if (!dlgFetch) return;
      // Once the fetch is over, the window is detached from the query so that an abort cannot
      // reach a finished fetch. It is hidden, not freed, and is used again by the next fetch.
      dlgFetch->SetDatasetToAbort(nullptr);
      dlgFetch->SetWindowStateNormal();
      dlgFetch->SetVisible(false);
      break;
    case csInit: break;
  }
}

// Builds one table entry from a property name and a type name. For example, DA_QUERY_PROP(MaxRows,
// "Integer") becomes Published<&TDA_Query::PubMaxRows, &TDA_Query::SetPubMaxRows>(u"MaxRows",
// u"Integer"). The u"" before the stringized name and before Type makes each a UTF-16 literal.
#define DA_QUERY_PROP(Name, Type) \
  Published<&TDA_Query::Pub##Name, &TDA_Query::SetPub##Name>(u"" #Name, u"" Type)

// Entries that do not use the macro have accessors outside the Pub/SetPub pattern. DA_Connection,
// DA_Transaction and DA_TransForUpdates are published under names that differ from their
// accessors. Params has only a getter, and SetParamAttribs, _StatementLinkCount and
// _DataSourceCount use their own accessor names. Stored<&TDA_Query::Never> marks entries that are
// never written to the stream, such as the underscored counts and the tree settings. KeyLinks and
// Prepared are written only when their own Stored test allows it. The MasterSearchFlags default is
// a bit set: the bits for msfOpenMasterOnOpen and msfSearchAppliesToMasterOnly, combined with OR.
MORVELT_PUBLISHED(
    TDA_Query,
    // Connection and statement.
    DA_QUERY_PROP(DatabaseName, "String"),
    Published<&TDA_Query::PubConnection, &TDA_Query::SetPubConnection>(u"DA_Connection",
                                                                       u"TDA_Connection"),
    Published<&TDA_Query::PubTransaction, &TDA_Query::SetPubTransaction>(u"DA_Transaction",
                                                                         u"TDA_Transaction"),
    Published<&TDA_Query::PubTransForUpdates, &TDA_Query::SetPubTransForUpdates>(
        u"DA_TransForUpdates", u"TDA_Transaction"),
    DA_QUERY_PROP(SQL, "TDA_SQLStrings"), Published<&TDA_Query::PubParams>(u"Params", u"TDA_Row"),
    DA_QUERY_PROP(Prepared, "Boolean").Default(false).Stored<&TDA_Query::StorePrepared>(),
    DA_QUERY_PROP(Active, "Boolean").Default(false),
    Published<&TDA_Query::SetParamAttribs, &TDA_Query::SetSetParamAttribs>(u"SetParamAttribs",
                                                                          u"Boolean")
        .Default(false),
    DA_QUERY_PROP(Hints, "TDA_StringProperty"),
    DA_QUERY_PROP(CalculatedFields, "TDA_StringProperty"),
    Published<&TDA_Query::_StatementLinkCount, &TDA_Query::Set_StatementLinkCount>(
        u"_StatementLinkCount", u"Integer")
        .Stored<&TDA_Query::Never>(),
    // Column presentation.
    DA_QUERY_PROP(ColumnAttributes, "TDA_StringList"),
    DA_QUERY_PROP(FieldsAlignment, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsCharCase, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsDisplayFormat, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsDisplayLabel, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsGridLabel, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsGridTitleHint, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsDisplayWidth, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsEditMask, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsIndex, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsReadOnly, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsTrimming, "TDA_StringProperty"),
    DA_QUERY_PROP(FieldsVisible, "TDA_StringProperty"),
    // Fetching.
    DA_QUERY_PROP(AutoFetchAll, "Boolean").Default(false),
    DA_QUERY_PROP(AutoFetchFirst, "Boolean").Default(true),
    DA_QUERY_PROP(CallbackCaption, "String"), DA_QUERY_PROP(CallbackInc, "Integer").Default(5),
    DA_QUERY_PROP(CallbackInitInt, "Cardinal").Default(3000),
    DA_QUERY_PROP(CallbackRefreshInt, "Cardinal").Default(250),
    DA_QUERY_PROP(MaxRows, "Integer").Default(0), DA_QUERY_PROP(MaxTicks, "Cardinal").Default(0),
    DA_QUERY_PROP(FetchWholeRows, "Boolean").Default(true),
    DA_QUERY_PROP(CurBufferTimeout, "Cardinal").Default(1000),
    DA_QUERY_PROP(Unidirectional, "Boolean").Default(false),
    DA_QUERY_PROP(CommitAction, "TDA_CommitAction").Default(caClose),
    DA_QUERY_PROP(RefreshAction, "TDA_RefreshAction").Default(raKeepRowNum),
    DA_QUERY_PROP(RefreshOnParamChange, "Boolean").Default(true),
    // Editing.
    DA_QUERY_PROP(ReadOnly, "Boolean").Default(false),
    DA_QUERY_PROP(PreventEditing, "Boolean").Default(false),
    DA_QUERY_PROP(PreventInserting, "Boolean").Default(false),
    DA_QUERY_PROP(PreventDeleting, "Boolean").Default(false),
    DA_QUERY_PROP(PreventSearching, "Boolean").Default(false),
    DA_QUERY_PROP(RequestLive, "Boolean").Default(false),
    DA_QUERY_PROP(CheckRequired, "Boolean").Default(true),
    DA_QUERY_PROP(AutoPostDelete, "Boolean").Default(true),
    DA_QUERY_PROP(ConfirmDeletePrompt, "TStrings"),
    DA_QUERY_PROP(PessimisticLocking, "Boolean").Default(false),
    DA_QUERY_PROP(ColorScheme, "Boolean").Default(false),
    // Update SQL and modes.
    DA_QUERY_PROP(EditSQL, "TDA_StringList"), DA_QUERY_PROP(InsertSQL, "TDA_StringList"),
    DA_QUERY_PROP(DeleteSQL, "TDA_StringList"), DA_QUERY_PROP(LockSQL, "TDA_StringList"),
    DA_QUERY_PROP(UpdateModeDelete, "TDA_UpdateMode").Default(umAllWhereKey),
    DA_QUERY_PROP(UpdateModeEdit, "TDA_UpdateMode").Default(umAllWhereKey),
    DA_QUERY_PROP(UpdateModeInsert, "TDA_UpdateMode").Default(umAllWhereKey),
    // Views of the modes: only SearchedDeletes is stored (after the mode it adjusts).
    DA_QUERY_PROP(SearchedEdits, "Boolean").Default(true).Stored<&TDA_Query::Never>(),
    DA_QUERY_PROP(SearchedDeletes, "Boolean").Default(true),
    DA_QUERY_PROP(PreparedEdits, "Boolean").Default(true).Stored<&TDA_Query::Never>(),
    DA_QUERY_PROP(PreparedInserts, "Boolean").Default(true).Stored<&TDA_Query::Never>(),
    DA_QUERY_PROP(PreparedDeletes, "Boolean").Default(true).Stored<&TDA_Query::Never>(),
    DA_QUERY_PROP(CachedUpdates, "Boolean").Default(false),
    DA_QUERY_PROP(CachedUpdatesUpdateModeDelete, "TDA_UpdateMode").Default(umModWhereMod),
    DA_QUERY_PROP(CachedUpdatesUpdateModeEdit, "TDA_UpdateMode").Default(umModWhereMod),
    DA_QUERY_PROP(CachedUpdatesUpdateModeInsert, "TDA_UpdateMode").Default(umModWhereMod),
    DA_QUERY_PROP(BufferSynchroFlags, "TDA_BufferSynchroFlagsSet").Default(0),
    DA_QUERY_PROP(DMLCacheFlags, "TDA_DMLCacheFlagsSet").Default(0),
    // Defaults and generators.
    DA_QUERY_PROP(DefaultValues, "TDA_StringProperty"),
    DA_QUERY_PROP(GeneratorLinks, "TDA_StringProperty"),
    DA_QUERY_PROP(GetServerDefaults, "Boolean").Default(false),
    // Keys and links.
    DA_QUERY_PROP(KeyLinks, "TDA_StringProperty").Stored<&TDA_Query::IsKeyLinksStored>(),
    DA_QUERY_PROP(KeyLinksAutoDefine, "Boolean").Default(true),
    DA_QUERY_PROP(KeyDescLinks, "TDA_StringProperty"),
    DA_QUERY_PROP(KeySeeking, "Boolean").Default(true),
    DA_QUERY_PROP(KeySource, "TDA_DataSource"), DA_QUERY_PROP(KeyRelation, "String"),
    DA_QUERY_PROP(SQLCustomKeySelect, "TDA_StringList"),
    DA_QUERY_PROP(MasterSource, "TDA_DataSource"),
    DA_QUERY_PROP(MasterLinks, "TDA_StringProperty"),
    DA_QUERY_PROP(MasterParamLinks, "TDA_StringProperty"),
    DA_QUERY_PROP(MasterSearch, "Boolean").Default(false),
    DA_QUERY_PROP(MasterSearchFlags, "TDA_MasterSearchFlagsSet")
        .Default((1 << msfOpenMasterOnOpen) | (1 << msfSearchAppliesToMasterOnly)),
    DA_QUERY_PROP(JoinLinks, "TDA_StringList"),
    // Ordering, searching, filtering.
    DA_QUERY_PROP(OrderingItemNo, "Integer").Default(0),
    DA_QUERY_PROP(OrderingItems, "TDA_StringProperty"),
    DA_QUERY_PROP(OrderingLinks, "TDA_StringProperty"),
    DA_QUERY_PROP(SearchingLinks, "TDA_StringProperty"), DA_QUERY_PROP(Filter, "String"),
    DA_QUERY_PROP(Filtered, "Boolean").Default(false),
    DA_QUERY_PROP(FilterOptions, "TDA_FilterOptions").Default(0),
    DA_QUERY_PROP(FilterPlan, "String"),
    DA_QUERY_PROP(FilterDeletedRecords, "Boolean").Default(true),
    DA_QUERY_PROP(IncSearchKeyInt, "Cardinal").Default(3500),
    DA_QUERY_PROP(IncSearchSeekInt, "Cardinal").Default(180000),
    // Tree view.
    DA_QUERY_PROP(IsTree, "Boolean").Default(false).Stored<&TDA_Query::Never>(),
    DA_QUERY_PROP(TreeTrash, "Integer").Default(-1).Stored<&TDA_Query::Never>(),
    DA_QUERY_PROP(TreeExpandLevel, "Integer").Default(-1).Stored<&TDA_Query::Never>(),
    // Other.
    Published<&TDA_Query::_DataSourceCount, &TDA_Query::Set_DataSourceCount>(u"_DataSourceCount",
                                                                             u"Integer")
        .Stored<&TDA_Query::Never>())
