// Data sources and data links: the junction that the consumers of one dataset share, and each
// consumer's handle on it.
//
// A dataset tells its consumers about every change through the statement events: it hands each
// event to its statement links, a data source (a statement link) hands it on to its data links,
// and each link turns it into calls of its virtual hooks and into events. State changes travel
// a second, direct road (the dataset calls each data source's SysStateChanged), because a
// consumer has to see them even when it missed data events. Requests (edit, insert, modify,
// write back) flow the other way, from a link through its data source to the dataset.
//
// A data source can hold events back while a batch of changes runs (DisableControls from its
// consumers' side, DisableInterface for the controls only); the last enable replays what was
// held back to every linked consumer.
//
// Files: DA_DataSource.cpp (the data source), DA_DataLink.cpp (the data link).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DA_Dataset.h"
#include "DA_FocusLink.h"
#include "DA_StatementLink.h"

class TDA_DataSource;
class TDA_DataLink;
template <class T>
class TToldNote;

using TDA_DataSourceEvent = TEvent<void(TDA_DataSource* Sender, TDA_Dataset* Dataset)>;
using TDA_ColLinkEvent =
    TEvent<void(TDA_DataSource* Sender, TDA_Dataset* Dataset, TDA_Column* Column)>;
using TDA_DataLinkEvent = TEvent<void(TDA_DataLink* Sender, TDA_DataSource* DataSource)>;
using TDA_ColumnDataLinkEvent =
    TEvent<void(TDA_DataLink* Sender, TDA_DataSource* DataSource, TDA_Column* Column)>;

class TDA_DataSource : public TDA_StatementLink, public IDA_SessionDataSource {
  MORVELT_CLASS_PROPS(TDA_DataSource, TDA_StatementLink)
public:
  explicit TDA_DataSource(TComponent* AOwner);
  ~TDA_DataSource() override;

  // ---- The dataset ------------------------------------------------------------------------
  TDA_Dataset* Dataset() const { return static_cast<TDA_Dataset*>(Statement()); }
  TDA_Dataset* GetDataset() const { return Dataset(); }
  // Refuses a dataset whose master chain leads back here; moves between the datasets' lists.
  void SetDataset(TDA_Dataset* Value);
  // Only a dataset (or none): anything else is refused with "Invalid class type". Binds as
  // SetDataset does (the same refusal of a circular chain, the same moves between the lists).
  void SetStatement(TDA_Statement* Value) override;
  // Following master and key sources (in any mix) upward from the dataset meets this data source.
  bool IsLinkedTo(TDA_Dataset* ADataset) const;

  // ---- Questions --------------------------------------------------------------------------
  TDA_DatasetState State() const;
  TDA_RowState RowState() const;
  bool Bof() const;
  bool Eof() const;
  bool ReadOnly() const;
  bool NeedToPost() const;
  bool CanModify() const;

  // ---- Settings ---------------------------------------------------------------------------
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool V) { FAutoEdit = V; }
  bool AutoInsert() const { return FAutoInsert; }
  void SetAutoInsert(bool V) { FAutoInsert = V; }
  bool AnnounceFocus() const override { return FAnnounceFocus; }
  void SetAnnounceFocus(bool Value);
  bool AllowFocus() const { return FAllowFocus; }
  void SetAllowFocus(bool Value);
  bool IsAllowFocusStored() const { return FAllowFocus && !FAnnounceFocus; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  Integer _DataLinkCount() const { return DataLinkCount(); }
  void Set_DataLinkCount(Integer) {}
  bool Never() const { return false; }

  // ---- Links ------------------------------------------------------------------------------
  // Only the data link's SetDataSource keeps these lists.
  void AddDataLink(TDA_DataLink* Link);
  void RemoveDataLink(TDA_DataLink* Link);
  // The link goes first: it hears every change before the links added earlier.
  void MoveDataLinkToFront(TDA_DataLink* Link);
  Integer DataLinkCount() const { return static_cast<Integer>(FDataLinkList.size()); }
  TDA_DataLink* DataLinks(Integer Index) const;

  // ---- Holding events back ----------------------------------------------------------------
  void DisableControls();
  // The last enable replays a held-back state or data change to every linked consumer; an
  // enable without a disable is refused ("Controls were not disabled first").
  void EnableControls();
  void DisableInterface();
  void EnableInterface();
  Integer ControlsDisabledLevel() const { return FControlsDisabledLevel; }
  Integer InterfaceDisabledLevel() const { return FInterfaceDisabledLevel; }

  // ---- Focus ------------------------------------------------------------------------------
  void DoGainFocus() override;
  void DoLoseFocus() override;
  TDA_Component* FocusDataset() override { return Dataset(); }
  // Keeps the session's list of data sources as the data source moves between sessions.
  void SetSession(TDA_Session* Value) override;

  // ---- Notifications ----------------------------------------------------------------------
  void SysPrepareSQL() override;
  void ProcessEvent(TDA_StatementEventType Event, std::intptr_t Info) override;
  // The dataset's state or abilities changed (the dataset's DoLinkStateChanged).
  void SysStateChanged();

  // ---- Virtual operations, in slot order ----------------------------------------------------
  virtual void SysDataChange(TDA_Column* Column);
  virtual void SysUpdateData(TDA_Column* Column);
  virtual void DoStateChanged();
  // ---- Requests of the links ----------------------------------------------------------------
  virtual bool Edit();
  virtual bool Insert();
  virtual bool Modify();
  virtual bool Modifying() const;
  virtual void Reset();
  virtual void SetFocus();

  MORVELT_EVENT(TDA_DataSourceEvent, BeforeAssignment)
  MORVELT_EVENT(TDA_DataSourceEvent, AfterAssignment)
  MORVELT_EVENT(TDA_DataSourceEvent, OnGainFocus)
  MORVELT_EVENT(TDA_DataSourceEvent, OnLoseFocus)
  MORVELT_EVENT(TDA_DataSourceEvent, OnStateChanged)
  MORVELT_EVENT(TDA_ColLinkEvent, OnDataChange)
  MORVELT_EVENT(TDA_ColLinkEvent, OnUpdateData)

private:
  bool LoadingOrDestroying() const;
  // What the last enable delivers: the held-back state change with a data change, or the data
  // change alone, to the links and to the data source's own handlers.
  void Replay();
  void FireDataSourceEvent(const TDA_DataSourceEvent& Event);

  std::vector<TDA_DataLink*> FDataLinkList;
  bool FAutoEdit = true, FAutoInsert = true, FAnnounceFocus = false, FAllowFocus = false;
  bool FDSStateChange = false, FDSDataChange = false;
  Integer FControlsDisabledLevel = 0, FInterfaceDisabledLevel = 0;
  bool FEnabled = true;
  TDA_DataSourceEvent FBeforeAssignment, FAfterAssignment, FOnGainFocus, FOnLoseFocus,
      FOnStateChanged;
  TDA_ColLinkEvent FOnDataChange, FOnUpdateData;
};

class TDA_DataLink : public TDA_FocusLink {
  MORVELT_CLASS(TDA_DataLink, TDA_FocusLink)
public:
  explicit TDA_DataLink(TComponent* AOwner);
  ~TDA_DataLink() override;

  // ---- Binding ----------------------------------------------------------------------------
  TDA_DataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDA_DataSource* Value);
  TDA_Dataset* Dataset() const { return FDataSource ? FDataSource->Dataset() : nullptr; }
  TDA_Dataset* KeySource() const;
  TDA_Dataset* MasterSource() const;
  // Only with ReceiveFocus: OnReceiveFocus when assigned, else the link binds to it.
  void DoReceiveFocus(TDA_DataSource* ADataSource);

  // ---- Questions (safe answers without data source or dataset) ------------------------------
  bool Prepared() const { return FDataSource && FDataSource->Prepared(); }
  bool Active() const { return FDataSource && FDataSource->Active(); }
  TDA_DatasetState State() const;
  TDA_RowState RowState() const;
  bool NeedToPost() const { return FDataSource && FDataSource->NeedToPost(); }
  bool Bof() const;
  bool Eof() const;
  bool BufferHasBof() const;
  bool BufferHasEof() const;
  bool BufferActive() const;
  Integer ActiveRecord() const;
  void SetActiveRecord(Integer Value);
  Integer BufferRecord() const;
  void SetBufferRecord(Integer Value);
  Int64 RecordCount() const;
  Integer BufferRowCount() const;
  Integer BufferCount() const;
  void SetBufferCount(Integer) {}
  bool Disabled() const { return GetDisabled(); }
  bool GetDisabled() const;
  bool DataChanging() const { return FChangingLevel > 0; }
  bool Editing() const { return GetEditing(); }
  bool GetEditing() const;
  void SetEditing(bool Value);
  bool ReadOnly() { return GetReadOnly(); }
  bool CanModify() { return GetCanModify(); }
  bool GetCanModify();
  bool ColorScheme() const { return GetColorScheme(); }
  bool GetColorScheme() const;
  TColor Color() { return GetColor(); }
  bool IgnoreColorScheme() const { return FIgnoreColorScheme; }
  void SetIgnoreColorScheme(bool Value);
  bool BoundToBuffer() const { return FBoundToBuffer; }
  void SetBoundToBuffer(bool Value);
  bool SearchAlways() const { return FSearchAlways; }
  void SetSearchAlways(bool Value);
  bool IsCtrlLink() const { return FIsCtrlLink; }
  void SetIsCtrlLink(bool V) { FIsCtrlLink = V; }
  bool IsGridLink() const { return FIsGridLink; }
  void SetIsGridLink(bool V) { FIsGridLink = V; }
  bool Updating() const { return FUpdating; }
  bool SessionCursorIsLocked() const { return FSessionCursorIsLocked; }

  // Search criterion of the consumer (DA_SearchBuffers.cpp). Outside a batch a changed search
  // text or condition makes the dataset compose its SQL again; inside one the change is marked
  // and the batch end does it once.
  String SearchBuffer() { return GetSearchBuffer(); }
  void SetSearchBuffer(const String& Value);
  String AdvSearchWhere() const { return FAdvSearchWhere; }
  void SetAdvSearchWhere(const String& Value);
  // The display text, or the search text when it is empty.
  String AdvSearchDisplay() { return GetAdvSearchDisplay(); }
  String GetAdvSearchDisplay();
  void SetAdvSearchDisplay(const String& Value);
  RawByteString AdvSearchData() const { return FAdvSearchData; }
  void ClearSearchCriteria(bool Flush);
  // The dataset's batch operations on the criteria (the search-criteria event's sub-codes).
  void UpdateSearchCriteria(std::intptr_t Code);
  bool SearchUpdateRequired() const { return FSearchUpdateRequired; }

  // ---- Requests of the consumer -----------------------------------------------------------
  bool Edit();
  void DataChange() { SysDataChange(nullptr); }
  void LayoutChanged() { DatasetChanged(); }
  void LockSessionCursor();
  void UnlockSessionCursor();

  void Loaded() override;
  // A link that moves to another session lets go of the old session's cursor lock first.
  void SetSession(TDA_Session* Value) override;

  // ---- Virtual operations, in slot order ----------------------------------------------------
  virtual bool GetReadOnly();
  virtual bool GetPreventDeleting() const;
  virtual bool GetPreventEditing() const;
  virtual bool GetPreventInserting() const;
  virtual bool GetPreventSearching() const;
  virtual TDA_Column* GetField() { return nullptr; }
  virtual String GetSearchEntryName() { return String(); }
  virtual String GetSearchBuffer() { return FSearchBuffer; }
  virtual void SetAdvSearchData(const RawByteString& Value) {
    if (Value != FAdvSearchData) FAdvSearchData = Value;
  }
  virtual TColor GetColor();
  virtual TColor GetEditingColor();
  virtual TColor GetInsertingColor();
  virtual TColor GetDeletingColor();
  virtual TColor GetSearchingColor();
  virtual TColor GetInvalidColor();
  virtual void SysPrepareSQL();
  virtual void SysPreparedChanged();
  virtual void SysStateChanged();
  virtual void SysLayoutChanged();
  virtual void SysDataChange(TDA_Column* Column);
  virtual void SysUpdateData(TDA_Column* Column);
  virtual void SysBindingChanged();
  virtual void SysAssignField();
  virtual void ProcessStatementEvent(TDA_StatementEventType Event, std::intptr_t Info);
  virtual void ProcessGridEvent(TDA_StatementEventType Event, std::intptr_t Info) {
    (void)Event;
    (void)Info;
  }
  virtual void DoBeforeAssignment();
  virtual void DoAfterAssignment();
  virtual void DoPrepareSQL();
  virtual void CheckBrowseMode() {}
  virtual void ActiveChanged() {}
  virtual void DatasetChanged() { RecordChanged(nullptr); }
  virtual void EditingChanged() {}
  virtual void RecordChanged(TDA_Column* Column) { (void)Column; }
  // ---- Further overridable requests, in declaration order -----------------------------------
  virtual bool Append();
  // Column is the data source's one slot for the request: a link that focuses its control sets
  // it to none, and the links told after it find nothing left to do.
  virtual void FocusControl(TDA_Column*& Column) { (void)Column; }
  virtual bool Insert();
  virtual bool Modify();
  virtual void Reset();
  virtual void SetFocus();
  virtual void UpdateData();
  virtual void UpdateRecord() { UpdateData(); }

  MORVELT_EVENT(TDA_DataLinkEvent, AfterAssignment)
  MORVELT_EVENT(TDA_DataLinkEvent, AfterExecute)
  MORVELT_EVENT(TDA_DataLinkEvent, BeforeAssignment)
  MORVELT_EVENT(TDA_DataLinkEvent, BeforeExecute)
  MORVELT_EVENT(TDA_DataLinkEvent, OnPreparedChanged)
  MORVELT_EVENT(TDA_DataLinkEvent, OnPrepareSQL)
  MORVELT_EVENT(TDA_DataLinkEvent, OnReceiveFocus)
  MORVELT_EVENT(TDA_DataLinkEvent, OnEditingChanged)
  MORVELT_EVENT(TDA_DataLinkEvent, OnActiveChange)
  MORVELT_EVENT(TDA_DataLinkEvent, OnStateChanged)
  MORVELT_EVENT(TDA_DataLinkEvent, OnLayoutChanged)
  MORVELT_EVENT(TDA_ColumnDataLinkEvent, OnDataChange)
  MORVELT_EVENT(TDA_ColumnDataLinkEvent, OnUpdateData)
  MORVELT_EVENT(TDA_DataLinkEvent, OnOrderingChanged)
  MORVELT_EVENT(TDA_DataLinkEvent, OnOrderingLinkChanged)
  MORVELT_EVENT(TDA_DataLinkEvent, OnSearchingLinkChanged)

protected:
  // A descendant's step that goes on after a handler ran notes the link first: the handler may
  // have freed it (a control that closes itself on an event), and then the step touches nothing
  // of it.
  class TLinkNote {
  public:
    explicit TLinkNote(TDA_DataLink* Link);
    ~TLinkNote();
    TLinkNote(const TLinkNote&) = delete;
    TLinkNote& operator=(const TLinkNote&) = delete;
    bool Freed() const;

  private:
    std::unique_ptr<TToldNote<TDA_DataLink>> FNote;
  };

  void FollowSessionFocus() override;
  TColor GetActiveColor();
  void SysActiveChange();
  void Fire(const TDA_DataLinkEvent& Event);
  // The end of a recall or read: one invalidation and redraw for what changed.
  void EndSearchBatch();

  TDA_DataSource* FDataSource = nullptr;
  bool FEditing = false;
  Integer FChangingLevel = 0;
  bool FUpdating = false;
  bool FBoundToBuffer = false;
  bool FIgnoreColorScheme = false;
  bool FSearchAlways = false;
  String FSearchBuffer, FSearchSaved, FSearchLast;
  String FAdvSearchDisplay, FAdvSearchDisplaySaved, FAdvSearchDisplayLast;
  String FAdvSearchWhere, FAdvSearchWhereSaved, FAdvSearchWhereLast;
  RawByteString FAdvSearchData, FAdvSearchDataSaved, FAdvSearchDataLast;
  TDA_DataLinkEvent FAfterAssignment, FAfterExecute, FBeforeAssignment, FBeforeExecute,
      FOnPreparedChanged, FOnPrepareSQL, FOnReceiveFocus, FOnEditingChanged, FOnActiveChange,
      FOnStateChanged, FOnLayoutChanged;
  TDA_ColumnDataLinkEvent FOnDataChange, FOnUpdateData;
  TDA_DataLinkEvent FOnOrderingChanged, FOnOrderingLinkChanged, FOnSearchingLinkChanged;
  bool FIsCtrlLink = false;
  bool FIsGridLink = false;
  Integer FInternalSearchUpdate = 0;
  bool FSearchUpdateRequired = false;
  bool FSessionCursorIsLocked = false;
};
