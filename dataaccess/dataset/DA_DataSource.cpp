// The data source: binding to a dataset, the questions its consumers ask, holding events back
// and replaying them, passing statement events on to the data links, the state-change road and
// the requests that the links send up to the dataset.
//
// DA_DataSource.h: TDA_DataSource (a statement link; the dataset keeps the list of its data sources
// and calls each one's SysStateChanged, the direct road of state changes) and TDA_DataLink (a
// TDA_FocusLink of the session's data-link list; consumers derive from it or use its events). Files
// DA_DataSource.cpp, DA_DataLink.cpp. TDA_DataLink::SetSession releases the session-cursor lock in
// the session it was taken in before the link moves. A data source hands every statement event to
// its links by index, re-reading the list at each step: a link that detaches lets the one moving
// into its place have its turn, one that attaches is told too; a data source freed by a handler
// while it tells stops there and touches nothing more. Holding back:
// DisableControls/DisableInterface nest; the last enable replays a held-back state change (links'
// SysStateChanged, then a data change) or a held-back data change through ProcessEvent, so every
// link and the data source's own OnDataChange see it once; an enable without a disable raises
// "Controls were not disabled first" and changes no level. The session focuses a data source
// through IDA_SessionDataSource (component floor) and announces it to links that follow focus
// through TDA_FocusLink::FollowSessionFocus. The data source's Edit/Insert call the dataset's
// SysEdit/SysInsert, which stay empty until editing arrives (callers read the resulting state).
#include <algorithm>
#include <deque>
#include <vector>

#include "DA_ComponentSession.h"
#include "DA_DataSource.h"
#include "DA_DatasetConsts.h"
#include "DA_ToldNotes.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "PublishedProps.h"

namespace {

// A consumer may free the data source it is bound through from one of its link's handlers (a
// panel that closes on a row change and takes its data source with it): a freed data source
// stops telling and touches nothing more.
using TTellingSource = TToldNote<TDA_DataSource>;

}  // namespace

TDA_DataSource::TDA_DataSource(TComponent* AOwner) : TDA_StatementLink(AOwner) {
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(TDA_Session::lkDataSources, this);
}

TDA_DataSource::~TDA_DataSource() {
  TToldNote<TDA_DataSource>::MarkFreed(this);
  RunQuietly(u"TDA_DataSource destructor", [this] { SetDataset(nullptr); });
  // Every link hears its assignment events as for any change of data source.
  while (!FDataLinkList.empty()) {
    TDA_DataLink* L = FDataLinkList.front();
    RunQuietly(u"TDA_DataSource destructor", [L] { L->SetDataSource(nullptr); });
    RemoveDataLink(L);
  }
  RunQuietly(u"TDA_DataSource destructor", [this] { SetSession(nullptr); });
}

void TDA_DataSource::SetSession(TDA_Session* Value) {
  if (Value == FDA_Session) return;
  if (FDA_Session && !FHasNilAncestry) {
    // The old session must not keep its focus on a data source it no longer holds.
    if (FDA_Session->FocusedDataSource() == this) FDA_Session->SetFocusedDataSource(nullptr);
    FDA_Session->RemoveFromList(TDA_Session::lkDataSources, this);
  }
  TDA_StatementLink::SetSession(Value);
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(TDA_Session::lkDataSources, this);
}

bool TDA_DataSource::LoadingOrDestroying() const {
  const auto& St = ComponentState();
  return St.Contains(csLoading) || St.Contains(csDestroying);
}

void TDA_DataSource::FireDataSourceEvent(const TDA_DataSourceEvent& Event) {
  if (Event && !LoadingOrDestroying()) Event(this, Dataset());
}

// ---- The dataset ------------------------------------------------------------------------------

// The statement link's own setter binds as Dataset does: given a dataset here, the data source
// would otherwise stay out of the dataset's data sources, and its links would never hear the
// dataset's state changes (nor would a master chain back to it be refused).
void TDA_DataSource::SetStatement(TDA_Statement* Value) {
  auto* Ds = dynamic_cast<TDA_Dataset*>(Value);
  if (Value && !Ds) throw EDA_DatasetError(this, E_InvalidClassType);
  if (IsLinkedTo(Ds)) throw EDA_DatasetError(this, E_CircularReference);
  if (Value == Statement()) return;
  // Asked of the statement itself: one being freed lets its links go from its base destructor,
  // where it is no dataset any more and its data-source list is gone.
  if (auto* Old = dynamic_cast<TDA_Dataset*>(Statement())) Old->RemoveDataSource(this);
  // Whatever an assignment handler raises, the data source sits in the list of the dataset it
  // ends up with.
  auto Listed = OnScopeExit([this] {
    if (TDA_Dataset* D = Dataset()) D->AddDataSource(this);
  });
  TDA_StatementLink::SetStatement(Value);
}

bool TDA_DataSource::IsLinkedTo(TDA_Dataset* ADataset) const {
  // Master and key sources in any mix, as a dataset's own MasterSource and KeySource setters
  // walk them: walked along master sources alone, a loop that a key link closes was let in when
  // this data source was given its dataset last (a stored form resolves its references in any
  // order), and each dataset of it waited on another for its row. Every dataset met is followed
  // once, so a chain that loops without passing here ends.
  std::vector<const TDA_Dataset*> Seen;
  std::vector<TDA_Dataset*> Next{ADataset};
  while (!Next.empty()) {
    TDA_Dataset* D = Next.back();
    Next.pop_back();
    if (!D || std::find(Seen.begin(), Seen.end(), D) != Seen.end()) continue;
    Seen.push_back(D);
    for (TDA_DataSource* S : {D->GetMasterDataSource(), D->KeySource()}) {
      if (S == this) return true;
      if (S) Next.push_back(S->Dataset());
    }
  }
  return false;
}

void TDA_DataSource::SetDataset(TDA_Dataset* Value) { SetStatement(Value); }

// ---- Questions --------------------------------------------------------------------------------

TDA_DatasetState TDA_DataSource::State() const {
  return Dataset() ? Dataset()->State() : dssInactive;
}

TDA_RowState TDA_DataSource::RowState() const {
  return Dataset() ? Dataset()->Fields()->RowState() : rsNone;
}

bool TDA_DataSource::Bof() const { return Dataset() ? Dataset()->Bof() : true; }

bool TDA_DataSource::Eof() const { return Dataset() ? Dataset()->Eof() : true; }

bool TDA_DataSource::ReadOnly() const {
  if (State() == dssSearch) return false;
  return Dataset() ? Dataset()->GetReadOnly() : true;
}

bool TDA_DataSource::NeedToPost() const { return Prepared() && Dataset()->NeedToPost(); }

bool TDA_DataSource::CanModify() const {
  if (!Prepared()) return false;
  if (Modifying()) return true;
  if (!Dataset()->CanModify()) return false;
  return RowState() != rsNone ? FAutoEdit : FAutoInsert;
}

// ---- Settings ---------------------------------------------------------------------------------

void TDA_DataSource::SetAnnounceFocus(bool Value) {
  FAnnounceFocus = Value;
  if (Value) FAllowFocus = true;
}

void TDA_DataSource::SetAllowFocus(bool Value) {
  FAllowFocus = Value;
  if (!Value) FAnnounceFocus = false;
}

void TDA_DataSource::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (Value)
    EnableControls();
  else
    DisableControls();
}

// ---- Links ------------------------------------------------------------------------------------

void TDA_DataSource::AddDataLink(TDA_DataLink* Link) {
  if (Link && std::find(FDataLinkList.begin(), FDataLinkList.end(), Link) == FDataLinkList.end())
    FDataLinkList.push_back(Link);
}

void TDA_DataSource::MoveDataLinkToFront(TDA_DataLink* Link) {
  auto It = std::find(FDataLinkList.begin(), FDataLinkList.end(), Link);
  if (It != FDataLinkList.end()) std::rotate(FDataLinkList.begin(), It, It + 1);
}

void TDA_DataSource::RemoveDataLink(TDA_DataLink* Link) {
  FDataLinkList.erase(std::remove(FDataLinkList.begin(), FDataLinkList.end(), Link),
                      FDataLinkList.end());
}

TDA_DataLink* TDA_DataSource::DataLinks(Integer Index) const {
  return Index >= 0 && Index < DataLinkCount() ? FDataLinkList[Index] : nullptr;
}

// ---- Holding events back ----------------------------------------------------------------------

void TDA_DataSource::DisableControls() {
  if (FControlsDisabledLevel == 0 && FInterfaceDisabledLevel == 0) {
    FDSStateChange = false;
    FDSDataChange = false;
  }
  ++FControlsDisabledLevel;
}

void TDA_DataSource::DisableInterface() {
  if (FControlsDisabledLevel == 0 && FInterfaceDisabledLevel == 0) {
    FDSStateChange = false;
    FDSDataChange = false;
  }
  ++FInterfaceDisabledLevel;
}

// An unpaired enable would leave the level below zero and the next disable would hold nothing
// back: it is refused and the levels stay as they are.
void TDA_DataSource::EnableControls() {
  if (FControlsDisabledLevel <= 0) throw EDA_DatasetError(this, E_ControlsNotDisabled);
  --FControlsDisabledLevel;
  if (FControlsDisabledLevel == 0 && FInterfaceDisabledLevel <= 0) Replay();
}

void TDA_DataSource::EnableInterface() {
  if (FInterfaceDisabledLevel <= 0) throw EDA_DatasetError(this, E_ControlsNotDisabled);
  --FInterfaceDisabledLevel;
  if (FInterfaceDisabledLevel == 0 && FControlsDisabledLevel <= 0) Replay();
}

// A consumer that missed a data change while events were held back shows a stale row unless
// the change reaches it too: the replay goes through ProcessEvent, which tells every link and
// then the data source's own OnDataChange.
void TDA_DataSource::Replay() {
  const bool State = FDSStateChange, Data = FDSDataChange;
  FDSStateChange = false;
  FDSDataChange = false;
  // A consumer may free this data source on the replayed state change: then nothing follows.
  const TTellingSource Told(this);
  if (State) SysStateChanged();
  if (!Told.Freed() && (State || Data)) ProcessEvent(setFieldsDataChange, 0);
}

// ---- Notifications ----------------------------------------------------------------------------

void TDA_DataSource::SysPrepareSQL() {
  // A link freed by its handler leaves its place to the one behind it, which still adds its
  // condition; a data source freed by its own handler or a link's adds nothing more.
  const TTellingSource Told(this);
  TDA_StatementLink::SysPrepareSQL();
  if (Told.Freed()) return;
  for (std::size_t i = 0; i < FDataLinkList.size();) {
    TDA_DataLink* L = FDataLinkList[i];
    const TToldNote<TDA_DataLink> LinkTold(L);
    L->SysPrepareSQL();
    if (Told.Freed()) return;
    if (!LinkTold.Freed() && i < FDataLinkList.size() && FDataLinkList[i] == L) ++i;
  }
}

void TDA_DataSource::ProcessEvent(TDA_StatementEventType Event, std::intptr_t Info) {
  const bool Passes = FControlsDisabledLevel == 0 || Event == setBeforeAssignment ||
                      Event == setAfterAssignment || Event == setParamsRefsChanged ||
                      Event == setFieldsRefsChanged;
  // A consumer may switch this data source to another dataset while it is told: the links then
  // heard the assignment and the new dataset's rows, and the rest of the old dataset's event
  // (a column of that dataset, its state) is no longer theirs.
  const bool Assignment = Event == setBeforeAssignment || Event == setAfterAssignment;
  const TDA_Statement* Telling = Statement();
  const TTellingSource Told(this);
  if (Passes) {
    // Links may attach or detach while they are told: the count is read again at every step,
    // and a link that left its place lets the one moving into it have its turn. A link freed
    // while told left its place too, even when a new link now sits at its address.
    for (std::size_t i = 0; i < FDataLinkList.size();) {
      TDA_DataLink* L = FDataLinkList[i];
      const TToldNote<TDA_DataLink> LinkTold(L);
      if (FInterfaceDisabledLevel <= 0 || !L->IsCtrlLink())
        L->ProcessStatementEvent(Event, Info);
      else if (Event == setFieldsDataChange)
        FDSDataChange = true;
      if (Told.Freed() || (!Assignment && Statement() != Telling)) return;
      if (!LinkTold.Freed() && i < FDataLinkList.size() && FDataLinkList[i] == L) ++i;
    }
  }
  TDA_StatementLink::ProcessEvent(Event, Info);
  if (Told.Freed() || LoadingOrDestroying()) return;
  switch (Event) {
    case setBeforeAssignment: FireDataSourceEvent(FBeforeAssignment); break;
    case setAfterAssignment:
      FireDataSourceEvent(FAfterAssignment);
      if (Told.Freed()) return;
      SysStateChanged();
      if (Told.Freed()) return;
      ProcessEvent(setFieldsDataChange, 0);
      break;
    case setFieldsDataChange:
      if (FControlsDisabledLevel > 0)
        FDSDataChange = true;
      else
        SysDataChange(reinterpret_cast<TDA_Column*>(Info));
      break;
    case setFieldsUpdateData: SysUpdateData(reinterpret_cast<TDA_Column*>(Info)); break;
    default: break;
  }
}

void TDA_DataSource::SysStateChanged() {
  if (FControlsDisabledLevel > 0) {
    FDSStateChange = true;
    return;
  }
  const bool ControlsToo = FInterfaceDisabledLevel <= 0;
  const TTellingSource Told(this);
  DoStateChanged();
  if (Told.Freed()) return;
  if (!ControlsToo) FDSStateChange = true;
  const auto Attached = [this](TDA_DataLink* L) {
    return std::find(FDataLinkList.begin(), FDataLinkList.end(), L) != FDataLinkList.end();
  };
  // The links of the first pass are noted, not only their addresses: one freed meanwhile is
  // not told, and a new link made at its address is not taken for it.
  std::deque<TToldNote<TDA_DataLink>> Copy;
  for (TDA_DataLink* L : FDataLinkList) Copy.emplace_back(L);
  for (const TToldNote<TDA_DataLink>& Note : Copy) {
    TDA_DataLink* L = Note.Object();
    if (!Note.Freed() && Attached(L) && (ControlsToo || !L->IsCtrlLink())) L->SysStateChanged();
    if (Told.Freed()) return;
  }
  // Links that attached during the first pass have not heard of the change yet.
  const std::vector<TDA_DataLink*> Now = FDataLinkList;
  for (TDA_DataLink* L : Now) {
    const bool InCopy = std::any_of(Copy.begin(), Copy.end(),
                                    [L](const TToldNote<TDA_DataLink>& N) { return N.Names(L); });
    if (!InCopy && Attached(L) && (ControlsToo || !L->IsCtrlLink())) L->SysStateChanged();
    if (Told.Freed()) return;
  }
}

void TDA_DataSource::SysDataChange(TDA_Column* Column) {
  if (FOnDataChange) FOnDataChange(this, Dataset(), Column);
}

void TDA_DataSource::SysUpdateData(TDA_Column* Column) {
  if (FControlsDisabledLevel == 0 && FOnUpdateData) FOnUpdateData(this, Dataset(), Column);
}

void TDA_DataSource::DoStateChanged() { FireDataSourceEvent(FOnStateChanged); }

// ---- Requests ---------------------------------------------------------------------------------

bool TDA_DataSource::Modifying() const {
  const TDA_DatasetState S = State();
  return S == dssSearch || S == dssEdit || S == dssInsert;
}

// A consumer may free this data source on the state change the edit or insert makes (a lookup
// list's handler of its key source's state, heard while the list moves): a freed data source
// gives no answer (false) and touches nothing more.
bool TDA_DataSource::Edit() {
  if (State() != dssEdit && Prepared() && FAutoEdit) {
    const TTellingSource Told(this);
    Dataset()->SysEdit();
    if (Told.Freed()) return false;
  }
  return State() == dssEdit;
}

bool TDA_DataSource::Insert() {
  if (State() != dssInsert && Prepared() && FAutoInsert &&
      !(RowState() != rsNone && Dataset()->GetUnidirectional())) {
    const TTellingSource Told(this);
    Dataset()->SysInsert();
    if (Told.Freed()) return false;
  }
  return State() == dssInsert;
}

bool TDA_DataSource::Modify() {
  if (Modifying() || !Dataset()) return Modifying();
  const TTellingSource Told(this);
  if (!Edit()) {
    if (Told.Freed()) return false;
    if (RowState() == rsNone && !Insert() && Told.Freed()) return false;
  }
  return Modifying();
}

void TDA_DataSource::Reset() { ProcessEvent(setFieldsDataChange, 0); }

// ---- Focus ------------------------------------------------------------------------------------

void TDA_DataSource::SetFocus() {
  if (!FAllowFocus) return;
  CheckSession(true);
  FDA_Session->SetFocusedDataSource(this);
}

void TDA_DataSource::DoGainFocus() { FireDataSourceEvent(FOnGainFocus); }

void TDA_DataSource::DoLoseFocus() { FireDataSourceEvent(FOnLoseFocus); }

MORVELT_PUBLISHED(
    TDA_DataSource,
    Published<&TDA_DataSource::AnnounceFocus, &TDA_DataSource::SetAnnounceFocus>(u"AnnounceFocus",
                                                                               u"Boolean")
        .Default(false),
    Published<&TDA_DataSource::AllowFocus, &TDA_DataSource::SetAllowFocus>(u"AllowFocus",
                                                                         u"Boolean")
        .Stored<&TDA_DataSource::IsAllowFocusStored>(),
    Published<&TDA_DataSource::AutoEdit, &TDA_DataSource::SetAutoEdit>(u"AutoEdit", u"Boolean")
        .Default(true),
    Published<&TDA_DataSource::AutoInsert, &TDA_DataSource::SetAutoInsert>(u"AutoInsert",
                                                                         u"Boolean")
        .Default(true),
    Published<&TDA_DataSource::Dataset, &TDA_DataSource::SetDataset>(u"Dataset", u"TDA_Dataset"),
    Published<&TDA_DataSource::Enabled, &TDA_DataSource::SetEnabled>(u"Enabled", u"Boolean")
        .Default(true),
    Published<&TDA_DataSource::_DataLinkCount, &TDA_DataSource::Set_DataLinkCount>(
        u"_DataLinkCount", u"Integer")
        .Stored<&TDA_DataSource::Never>())
