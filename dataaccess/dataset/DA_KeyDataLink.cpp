// The key data link: what makes a dataset the lookup list of another (its key dataset).
// Scrolling the list writes its key into the key dataset, and a changed key there moves the
// list.
#include "DA_KeyLinks.h"
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Parse.h"
#include "DA_ParseSQL.h"
#include "DA_SearchCriteria.h"
#include "Guards.h"

TDA_KeyDataLink::TDA_KeyDataLink(TDA_Dataset* AChild)
    : TDA_DataLink(nullptr), FChildDataset(AChild) {
  if (TDA_Session* S = AChild->DA_Session()) SetSession(S);
}

bool TDA_KeyDataLink::ChildGone() const {
  return !FChildDataset || FChildDataset->ComponentState().Contains(csDestroying);
}

// "KLNK." + owner + "." + dataset: the key link's entry is the dataset's, one per dataset of a
// form, so two lists keyed on the same column keep criteria of their own (a column name alone
// would make them share one).
String TDA_KeyDataLink::GetSearchEntryName() {
  if (!FChildDataset) return String();
  if (TComponent* O = FChildDataset->Owner())
    return u"KLNK." + O->Name() + u"." + FChildDataset->Name();
  return u"KLNK." + FChildDataset->Name();
}

String TDA_KeyDataLink::GetWhereClause() {
  if (ChildGone() || !FChildDataset->Active() || FChildDataset->Fields()->RowState() == rsNone)
    return String();
  FChildDataset->CheckKeyLinksMaps();
  TDA_StringProperty* KL = FChildDataset->KeyLinks();
  String W;
  for (Integer i = 0; i < KL->Count(); ++i) {
    TObject* Slot = KL->Objects(i);
    if (!DA_IsMapped(Slot)) continue;
    const String C =
        GetColumnValueSQLLiteral(Trim(KL->GetIndexValue(i)), static_cast<TDA_Column*>(Slot));
    if (C.empty()) continue;
    if (!W.empty()) W += u" AND ";
    W += C;
  }
  return W.empty() ? String() : u"(" + W + u")";
}

void TDA_KeyDataLink::SetAdvSearchData(const RawByteString& Value) {
  TDA_DataLink::SetAdvSearchData(Value);
  if (FSearchSync || ChildGone() || !FChildDataset->Active() ||
      FChildDataset->FPreventKeySeeking > 0)
    return;
  ++FInternalSearchUpdate;
  auto Down = OnScopeExit([this] { --FInternalSearchUpdate; });
  if (FChildDataset->GetBookmark() == Value) return;
  if (State() == dssSearch)
    FChildDataset->SetBookmark(Value);
  else if (Prepared())
    if (TDA_Dataset* KD = Dataset()) KD->InvalidateSQL();
}

void TDA_KeyDataLink::SetBookmarkFromSearchData() {
  if (ChildGone() || !FChildDataset->Active() || FChildDataset->FPreventKeySeeking > 0 ||
      State() != dssSearch || FChildDataset->GetBookmark() == AdvSearchData())
    return;
  ++FInternalSearchUpdate;
  auto Down = OnScopeExit([this] { --FInternalSearchUpdate; });
  FChildDataset->SetBookmark(AdvSearchData());
}

void TDA_KeyDataLink::SetSearchFromKeyData() {
  if (FInternalSearchUpdate > 0 || FSearchSync || ChildGone()) return;
  FSearchSync = true;
  auto Down = OnScopeExit([this] { FSearchSync = false; });
  if (FChildDataset->Active()) {
    SetAdvSearchData(FChildDataset->GetBookmark());
    SetAdvSearchWhere(GetWhereClause());
  } else {
    ClearSearchCriteria(true);
  }
}

void TDA_KeyDataLink::SysPreparedChanged() {
  if (!ChildGone()) FChildDataset->InvalidateKeyLinksMaps();
  TDA_DataLink::SysPreparedChanged();
  if (!Prepared()) ClearSearchCriteria(true);
}

void TDA_KeyDataLink::SysStateChanged() {
  const TLinkNote Told(this);
  TDA_DataLink::SysStateChanged();
  if (Told.Freed() || ChildGone()) return;
  // The application hears that the key source changed state; not while its form is loading.
  // Its handler may close the list for good, and the list frees this link with it.
  if (!FChildDataset->ComponentState().Contains(csLoading))
    if (const TDA_DatasetEvent& E = FChildDataset->OnKeySourceStateChanged()) E(FChildDataset);
  if (Told.Freed() || ChildGone()) return;
  // The list tells its own consumers; one of them may close the list for good too.
  if (FChildDataset->Prepared()) FChildDataset->SysKeyStateChanged();
  if (Told.Freed() || ChildGone()) return;
  if (State() == dssSearch) {
    ++FInternalSearchUpdate;
    auto Down = OnScopeExit([this] { --FInternalSearchUpdate; });
    if (FChildDataset->Active()) {
      if (!AdvSearchData().empty()) FChildDataset->SetBookmark(AdvSearchData());
    } else if (!AdvSearchData().empty()) {
      FChildDataset->Open();
    }
  }
}

void TDA_KeyDataLink::SysDataChange(TDA_Column* AField) {
  ++FChangingLevel;
  auto Down = OnScopeExit([this] { --FChangingLevel; });
  if (!ChildGone()) FChildDataset->SysKeyDataChange(AField);
}

void TDA_KeyDataLink::DoBeforeAssignment() {
  TDA_DataLink::DoBeforeAssignment();
  if (ChildGone()) return;
  ++FChildDataset->FPreventKeySeeking;
  auto Down = OnScopeExit([this] { --FChildDataset->FPreventKeySeeking; });
  ClearSearchCriteria(false);
  if (FSearchUpdateRequired) {
    FSearchUpdateRequired = false;
    if (TDA_Dataset* KD = Dataset()) KD->InvalidateSQL();
  }
}

void TDA_KeyDataLink::DoAfterAssignment() {
  TDA_DataLink::DoAfterAssignment();
  if (ChildGone()) return;
  FChildDataset->InvalidateKeyLinksMaps();
  // The list tells its consumers its state again; one may close the list for good, and the
  // list frees this link with it.
  const TLinkNote Told(this);
  FChildDataset->SysKeyStateChanged();
  if (Told.Freed() || ChildGone()) return;
  FChildDataset->SysKeyDataChange(nullptr);
}

void TDA_KeyDataLink::CheckBrowseMode() {
  if (!ChildGone() && FChildDataset->Active()) FChildDataset->CheckBrowseMode();
  TDA_DataLink::CheckBrowseMode();
}

void TDA_KeyDataLink::DatasetChanged() {
  if (!ChildGone()) FChildDataset->InvalidateKeyLinksMaps();
  TDA_DataLink::DatasetChanged();
}

bool TDA_KeyDataLink::Modify() {
  ++FChangingLevel;
  auto Down = OnScopeExit([this] { --FChangingLevel; });
  if (ChildGone() || !FChildDataset->Active() || GetReadOnly()) return false;
  TDA_Dataset* KD = Dataset();
  if (!KD || !KD->Prepared()) return false;
  FChildDataset->CheckKeyLinksMaps();
  for (TDA_Column* C : FChildDataset->FKeyLinksFieldsMap)
    if (!DA_IsMapped(C) || C->ControlsReadOnly()) return false;
  return TDA_DataLink::Modify();
}
