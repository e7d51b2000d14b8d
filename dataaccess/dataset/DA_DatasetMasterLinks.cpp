// Master-detail links: the detail's MLNK_ parameters and MasterParamLinks parameters follow the
// master's current row (which refreshes the detail), new detail rows take the master's values,
// master actions reach every detail, and a detail's search becomes an EXISTS condition of its
// searching master.
//
// The master's current row goes into the MLNK_ and MasterParamLinks parameters in one batched
// parameter update, which refreshes the detail; a value that cannot be carried over clears the
// parameter and is reported through the session (never silently a NULL); master actions walk the
// session's datasets; a searching master gets an EXISTS condition over a detail with MasterSearch.
#include <algorithm>
#include <cstring>
#include <vector>

#include "DA_BDataset.h"
#include "DA_ComponentSession.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_KeyLinks.h"
#include "DA_NodeRecord.h"
#include "DA_Parse.h"
#include "DA_ParseSQL.h"
#include "DA_ParseTokens.h"
#include "DA_ToldNotes.h"
#include "Guards.h"

namespace {

constexpr Integer MaxInt = 2147483647;

class TListQuiet {
public:
  explicit TListQuiet(TStringList* L) : FList(L), FOld(L->OnChange()) { L->SetOnChange(nullptr); }
  ~TListQuiet() { FList->SetOnChange(FOld); }
  TListQuiet(const TListQuiet&) = delete;
  TListQuiet& operator=(const TListQuiet&) = delete;

private:
  TStringList* FList;
  TNotifyEvent FOld;
};

// At most this many passes of one master data change: the master kept changing meanwhile.
constexpr Integer MaxMasterDataChangePasses = 100;

TDA_Column* FindIn(TDA_Row* R, const String& Name) {
  TDA_Column* C = nullptr;
  if (!R || Name.empty() || !R->GetByName(Name, C)) return nullptr;
  return C;
}

}  // namespace

void TDA_Dataset::SetMasterLinks(TStrings* V) { FMasterLinks->SetText(Trim(V->Text())); }
void TDA_Dataset::SetMasterParamLinks(TStrings* V) { FMasterParamLinks->SetText(Trim(V->Text())); }

TDA_DataSource* TDA_Dataset::MasterSource() const {
  return FDA_MasterDataLink ? FDA_MasterDataLink->DataSource() : nullptr;
}

TDA_DataSource* TDA_Dataset::GetMasterDataSource() const { return MasterSource(); }

TDA_Dataset* TDA_Dataset::GetMasterSource() const {
  TDA_DataSource* S = MasterSource();
  return S ? S->Dataset() : nullptr;
}

void TDA_Dataset::SetMasterSource(TDA_DataSource* Value) {
  if (Value == MasterSource()) return;
  if (Value && IsSourceLinkedTo(Value)) throw EDA_DatasetError(this, E_CircularReference);
  // A key owed to the master row it leaves is owed no more: that master's cancel or post does
  // not reach it now, and the next master's post walked the rows left under the old row's key
  // over to its own row.
  DropOwedKey();
  if (!FDA_MasterDataLink) {
    if (!Value) return;
    FDA_MasterDataLink = new TDA_MasterDataLink(this);
  }
  FDA_MasterDataLink->SetDataSource(Value);
}

namespace {

// The master column of an entry's value split at its first dot outside quotes.
void SplitMasterColumn(const String& V, String& Rel, String& Col) {
  const Integer Dot = getLitSafePos(u'.', V, 1, true, true);
  if (Dot > 0) {
    Rel = Trim(Copy(V, 1, Dot - 1));
    Col = Trim(Copy(V, Dot + 1, MaxInt));
  } else {
    Rel.clear();
    Col = Trim(V);
  }
}

}  // namespace

String TDA_Dataset::GetMasterRelation(Integer LinkNo) {
  if (LinkNo < 0 || LinkNo >= FMasterLinks->Count()) return String();
  String Rel, Col;
  SplitMasterColumn(FMasterLinks->GetIndexValue(LinkNo), Rel, Col);
  return Rel;
}

String TDA_Dataset::GetMasterFieldName(Integer LinkNo) {
  if (LinkNo < 0 || LinkNo >= FMasterLinks->Count()) return String();
  String Rel, Col;
  SplitMasterColumn(FMasterLinks->GetIndexValue(LinkNo), Rel, Col);
  return Col;
}

// ---- Maps --------------------------------------------------------------------------------------

void TDA_Dataset::InvalidateMasterLinksMaps() {
  TListQuiet Q1(FMasterLinks.get()), Q2(FMasterParamLinks.get());
  for (Integer i = 0; i < FMasterLinks->Count(); ++i) FMasterLinks->SetObjects(i, nullptr);
  for (Integer i = 0; i < FMasterParamLinks->Count(); ++i)
    FMasterParamLinks->SetObjects(i, nullptr);
  FMasterLinksFieldsMap.clear();
  FMasterLinksParamsMap.clear();
  FMasterParamLinksFieldsMap.clear();
  FMasterParamLinksParamsMap.clear();
  FMasterLinksMapsValid = false;
}

void TDA_Dataset::CheckMasterLinksMaps() {
  if (FMasterLinksMapsValid) return;
  FMasterLinksFieldsMap.clear();
  FMasterLinksParamsMap.clear();
  FMasterParamLinksFieldsMap.clear();
  FMasterParamLinksParamsMap.clear();
  if (!Prepared() || GetIsBindingCursor()) return;
  TListQuiet Q1(FMasterLinks.get()), Q2(FMasterParamLinks.get());
  TDA_Dataset* M = GetMasterSource();
  TDA_Row* MR = M && M->Prepared() ? M->Fields() : nullptr;
  auto Or = [](TDA_Column* C) { return C ? C : DA_FakeColumn(); };
  for (Integer i = 0; i < FMasterLinks->Count(); ++i) {
    TDA_Column* F = FindIn(Fields(), Trim(FMasterLinks->GetIndexName(i)));
    FMasterLinks->SetObjects(i, F ? static_cast<TObject*>(F) : DA_FakeObject());
    FMasterLinksFieldsMap.push_back(Or(FindIn(MR, Trim(FMasterLinks->GetIndexValue(i)))));
    FMasterLinksParamsMap.push_back(Or(FindIn(Params(), GetMasterLinkParamName(i))));
  }
  for (Integer i = 0; i < FMasterParamLinks->Count(); ++i) {
    const String Name = Trim(FMasterParamLinks->GetIndexName(i));
    TDA_Column* F = FindIn(Fields(), Name);
    FMasterParamLinks->SetObjects(i, F ? static_cast<TObject*>(F) : DA_FakeObject());
    FMasterParamLinksFieldsMap.push_back(Or(FindIn(MR, Trim(FMasterParamLinks->GetIndexValue(i)))));
    FMasterParamLinksParamsMap.push_back(Or(FindIn(Params(), Name)));
  }
  FMasterLinksMapsValid = true;
}

// ---- Following the master --------------------------------------------------------------------------

void TDA_Dataset::MakeAssignment(TDA_Column* Target, TDA_Column* Source) {
  if (!Target || DA_IsFake(Target)) return;
  if (!Source || DA_IsFake(Source)) {
    Target->Clear();
    return;
  }
  try {
    Target->Assign(Source);
  } catch (Exception& E) {
    // The target must not keep a stale value, and a value that could not be carried over must
    // not pass unnoticed: the detail would show rows of no master at all.
    RunQuietly(u"master value transfer", [Target] { Target->Clear(); });
    HandleDropped(E);
  }
}

void TDA_Dataset::SysMasterDataChange(TDA_Column* AField) {
  (void)AField;
  TDA_Dataset* M = GetMasterSource();
  if (!Prepared() || !M || !M->Prepared()) return;
  CheckMasterLinksMaps();
  Integer Passes = 0;
  SysMDChange(Passes, AField);
}

void TDA_Dataset::SysMDChange(Integer& Passes, TDA_Column* AField) {
  TDA_Dataset* M = GetMasterSource();
  if (!M) return;
  // A master row being inserted (or a buffered master's cached inserted row) takes its key
  // now: the detail's rows that refer to it follow. Only a change of a column of that same row
  // does so: when the master moves to another row (no column named), the detail still shows
  // the rows of the row it left, which must keep their link values.
  auto* BM = dynamic_cast<TDA_BDataset*>(M);
  if (Active() && (M->State() == dssInsert || (BM && BM->CurrentRowIsInserted()))) {
    if (FState == dssInsert)
      for (Integer i = 0; i < FMasterLinks->Count() && i < Integer(FMasterLinksFieldsMap.size());
           ++i)
        MakeAssignment(static_cast<TDA_Column*>(FMasterLinks->Objects(i)),
                       FMasterLinksFieldsMap[i]);
    if (AField) SynchronizeCachedUpdates(scuMasterDataChanged, AField);
  } else if (Active() && AField && M->State() == dssEdit &&
             std::find(FMasterLinksFieldsMap.begin(), FMasterLinksFieldsMap.end(), AField) !=
                 FMasterLinksFieldsMap.end()) {
    // A stored master row's key changes: the detail's pending rows go with it, or they would
    // be left under a key that no master row has any more.
    SynchronizeCachedUpdates(scuMasterDataChanged, AField);
  } else if (!Active() && AField && (M->State() == dssEdit || M->State() == dssInsert) &&
             GetCachedUpdates() &&
             std::find(FMasterLinksFieldsMap.begin(), FMasterLinksFieldsMap.end(), AField) !=
                 FMasterLinksFieldsMap.end()) {
    // A detail closed with cached changes keeps them and writes them with its next apply: its
    // rows under the master's row follow the new key as an open detail's do (it is opened for
    // that on the key that goes, which its link parameters still hold until just below).
    SynchronizeCachedUpdates(scuMasterDataChanged, AField);
  }
  ++Passes;
  const bool Outermost = FMasterDataChangeLevel == 0;
  if (Outermost) {
    FMasterDataChangeMaxLevel = 0;
    Params()->BeginUpdate();
  }
  ++FMasterDataChangeMaxLevel;
  ++FMasterDataChangeLevel;
  {
    auto Down = OnScopeExit([this] { --FMasterDataChangeLevel; });
    // A consumer that refuses the new values (the data change of a searching detail) ends the
    // pass with its error; the batched parameter update this pass began is ended all the same,
    // so the detail takes the master's row now, and every later change of it refreshes the
    // detail (left open, the update swallowed them and the detail kept showing a row it no
    // longer belonged to).
    auto Close = OnScopeFailure([this, Outermost] {
      if (Outermost) Params()->EndUpdate(true);
    });
    for (std::size_t i = 0; i < FMasterLinksParamsMap.size(); ++i)
      MakeAssignment(FMasterLinksParamsMap[i], FMasterLinksFieldsMap[i]);
    for (std::size_t i = 0; i < FMasterParamLinksParamsMap.size(); ++i)
      MakeAssignment(FMasterParamLinksParamsMap[i], FMasterParamLinksFieldsMap[i]);
    if (FState == dssSearch) ProcessLinkEvent(setFieldsDataChange, 0);
    if (FMasterDataChangeLevel == 1 && M->Prepared()) {
      try {
        const bool HadRow = Active() && !GetEof() && !GetBof();
        Params()->EndUpdate(true);
        if (HadRow && Active() && (GetEof() || GetBof()) && GetBufferRowCount() > 0) {
          ++FKeyChildUpdatingLevel;
          auto Down2 = OnScopeExit([this] { --FKeyChildUpdatingLevel; });
          First();
        }
      } catch (Exception& E) {
        // The detail shows whatever its refresh reached; the failure is reported.
        HandleDropped(E);
      }
    }
  }
  if (FMasterDataChangeLevel == 0 && FMasterDataChangeMaxLevel > 1 &&
      Passes < MaxMasterDataChangePasses)
    SysMDChange(Passes, AField);
}

void TDA_Dataset::SysMasterDataUpdate() {
  TDA_Dataset* M = GetMasterSource();
  if (!Prepared() || !M || !M->Prepared()) return;
  if (M->State() == dssInsert && FState == dssInsert && FIsPostingLevel > 0 &&
      !M->GetCachedUpdates() && !M->FHasPostRetained)
    M->SysPost(false, true);
  CheckMasterLinksMaps();
  // A row whose cached change is still pending shows the record it was posted with, while its
  // old values are those from before the cache: a link value the user set back to the old one
  // in this edit (a row moved to another master row in the cache, then moved back) reads as
  // not modified, and took the master's value, so the move was silently undone and written
  // under the master row the user had moved it away from. A value that differs from the record
  // the edit started from was set in this edit and stays.
  TDA_Row* F = Fields();
  TDA_Node* N = FState == dssEdit && FIsPostingLevel > 0 && F ? F->RowNode() : nullptr;
  const auto SetInThisEdit = [F, N](TDA_Column* C) {
    if (!N || !N->RecordData() || !F->OldBuffer() || F->BufferLength() == 0) return false;
    const std::size_t Len = F->BufferLength();
    std::vector<Byte> Old(F->OldBuffer(), F->OldBuffer() + Len);
    auto Back = OnScopeExit([&] { std::memcpy(F->OldBuffer(), Old.data(), Len); });
    GetRecord(F->PSQLDA(), N->RecordLen(), N->RecordData(), F->OldBuffer());
    return C->IsModified();
  };
  auto Copy = [this, &SetInThisEdit](TDA_StringProperty* L, const std::vector<TDA_Column*>& Map) {
    for (Integer i = 0; i < L->Count() && i < Integer(Map.size()); ++i) {
      TObject* Slot = L->Objects(i);
      if (!DA_IsMapped(Slot) || !DA_IsMapped(Map[i])) continue;
      auto* C = static_cast<TDA_Column*>(Slot);
      if (FState == dssInsert || (!C->IsModified() && !SetInThisEdit(C)))
        MakeAssignment(C, Map[i]);
    }
  };
  Copy(FMasterLinks.get(), FMasterLinksFieldsMap);
  Copy(FMasterParamLinks.get(), FMasterParamLinksFieldsMap);
}

void TDA_Dataset::SysMasterStateChanged() {
  if (FStateChangeLevel >= 2) return;
  // The detail's consumers hear the change too, and one may free the detail meanwhile.
  const TToldNote<TDA_Dataset> Told(this);
  ++FStateChangeLevel;
  auto Down = OnScopeExit([this, &Told] {
    if (!Told.Freed()) --FStateChangeLevel;
  });
  SysStateChanged();
}

std::vector<TDA_Dataset*> TDA_Dataset::DetailDatasets() {
  std::vector<TDA_Dataset*> R;
  if (!CheckSession(false)) return R;
  for (TDA_Component* C : DA_Session()->Session_Datasets())
    if (auto* D = dynamic_cast<TDA_Dataset*>(C); D && D != this && D->GetMasterSource() == this)
      R.push_back(D);
  return R;
}

bool TDA_Dataset::StillDetail(const TDA_Dataset* D) {
  if (!CheckSession(false)) return false;
  const TDA_ComponentList& L = DA_Session()->Session_Datasets();
  // Only the pointer is compared until it is found: the dataset may have been freed.
  return std::find(L.begin(), L.end(), D) != L.end() && D->GetMasterSource() == this;
}

void TDA_Dataset::MasterToChildAction(TDA_MasterChildAction AAction) {
  // Without a session there are no details to reach.
  if (!CheckSession(false)) return;
  const TDA_ComponentList& L = DA_Session()->Session_Datasets();
  std::vector<TDA_Dataset*> Handled;
  for (;;) {
    // This dataset itself stays: it is in one of its own steps (a post, an insert, a cancel),
    // and a handler that frees it there frees an object whose step is still running, as it
    // would for any component; the application frees it once the step is over (after the
    // event, by a posted message), and the step does not try to outlive it.
    // Each visit runs the application's code, which may free a detail, take one off this
    // dataset or put another under it: the details are looked for again after every visit, and
    // one put under it is visited too, wherever it stands in the session's list (a walk of the
    // details found at the start left it in edit while the master moved to its new row). A
    // handled dataset freed since is forgotten, so that a new one is not taken for it.
    std::erase_if(Handled, [&L](TDA_Dataset* H) {
      return std::find(L.begin(), L.end(), H) == L.end();
    });
    TDA_Dataset* D = nullptr;
    for (TDA_Dataset* C : DetailDatasets())
      if (C->MasterSource() && std::find(Handled.begin(), Handled.end(), C) == Handled.end()) {
        D = C;
        break;
      }
    if (!D) break;
    Handled.push_back(D);
    switch (AAction) {
      case mcaSaveSearch:
        if (D->FMasterSearch) D->SaveSearch();
        break;
      case mcaClearSearch:
        if (D->FMasterSearch) D->ClearSearch();
        break;
      case mcaRecallSearch:
        if (D->FMasterSearch) D->RecallSearch();
        break;
      case mcaRecallLastSearch:
        if (D->FMasterSearch) D->RecallLastSearch();
        break;
      case mcaWriteSearch:
        if (D->FMasterSearch) D->WriteSearch(FSearchCriteria);
        break;
      case mcaReadSearch:
        if (D->FMasterSearch) D->ReadSearch(FSearchCriteria);
        break;
      case mcaMasterSearchChanged:
        if (D->FMasterSearch) D->SysMasterSearchChanged();
        break;
      case mcaPost: D->SysPost(false, false); break;
      case mcaCancelInsert:
        if (D->State() == dssInsert) D->SysCancel();
        break;
    }
  }
}

void TDA_Dataset::SysMasterSearchChanged() {
  TDA_DataSource* MS = MasterSource();
  if (FMasterSearch && MS && MS->State() == dssSearch) {
    if (FState != dssSearch) {
      FMasterSearchWasActive = Active();
      if (CanSearch()) Search();
    }
    return;
  }
  if (FState == dssSearch) SysPostSearch(true);
  if (FMasterSearchWasActive && MS && MS->Active() && !MS->Eof() && !MS->Bof() && !FClosePending) {
    Open();
    FMasterSearchWasActive = false;
  }
}
