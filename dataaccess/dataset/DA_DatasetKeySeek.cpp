// The dataset's side of key seeking: reading the forward cursor up to a key (the buffered
// dataset's key lookup calls it on its own cursor and on the sync cursors in turn), and the
// description columns a row takes from the lookup lists that follow the dataset.
#include <algorithm>
#include <cstring>
#include <vector>

#include "DA_BDataset.h"
#include "DA_ComponentSession.h"
#include "DA_DatasetConsts.h"
#include "DA_DatasetInternal.h"
#include "DA_KeyLinks.h"
#include "DA_LocateConsts.h"
#include "DA_Row.h"
#include "Guards.h"

// ---- Descriptions from lookup lists -------------------------------------------------------------

void TDA_Dataset::KeyToChildAction(TDA_KeyChildAction AAction, TDA_Row* aInfo) {
  if (AAction != kcaUpdateKeyDescCalcFields || !aInfo || !CheckSession(false)) return;
  const TDA_ComponentList& L = DA_Session()->Session_Datasets();
  std::vector<TDA_BDataset*> Lists;
  for (std::size_t i = 0; i < L.size(); ++i) {
    auto* D = dynamic_cast<TDA_BDataset*>(L[i]);
    if (D && D != this && D->GetKeySource() == this && D->KeyDescLinks()->Count() > 0)
      Lists.push_back(D);
  }
  for (TDA_BDataset* D : Lists) {
    // A list visited before ran the application's code (its prepare, its lookup): one freed
    // or taken off this dataset meanwhile is no longer a list to fill from. Only the pointer
    // is compared until it is found in the session.
    if (!CheckSession(false)) return;
    const TDA_ComponentList& Listed = DA_Session()->Session_Datasets();
    if (std::find(Listed.begin(), Listed.end(), static_cast<TDA_Component*>(D)) == Listed.end() ||
        D->GetKeySource() != this || D->KeyDescLinks()->Count() == 0)
      continue;
    const auto Join = [](TStrings* Links, bool Names) {
      String R;
      for (Integer i = 0; i < Links->Count(); ++i) {
        auto* P = static_cast<TDA_StringProperty*>(Links);
        const String Part = Trim(Names ? P->GetIndexName(i) : P->GetIndexValue(i));
        R += (i > 0 ? u";" : u"") + Part;
      }
      return R;
    };
    const String KeyNames = Join(D->KeyLinks(), true), KeyCols = Join(D->KeyLinks(), false);
    const String DescNames = Join(D->KeyDescLinks(), true),
                 DescCols = Join(D->KeyDescLinks(), false);
    if (!D->Prepared()) D->Prepare();
    const Variant Keys = aInfo->GetColumnValue(KeyCols);
    Variant Desc = D->Lookup(KeyNames, Keys, DescNames);
    // No row for the key: the descriptions are NULL.
    if (VarIsEmpty(Desc)) {
      const Integer N = D->KeyDescLinks()->Count();
      Desc = N > 1 ? VarArrayOf(std::vector<Variant>(static_cast<std::size_t>(N), Null())) : Null();
    }
    const Variant Now = aInfo->GetColumnValue(DescCols);
    bool Same;
    if (VarIsArray(Desc) && VarIsArray(Now)) {
      Same = VarArrayHighBound(Desc, 1) == VarArrayHighBound(Now, 1);
      for (Integer i = VarArrayLowBound(Desc, 1); Same && i <= VarArrayHighBound(Desc, 1); ++i)
        Same = VarSameValue(Desc.GetElement({i}), Now.GetElement({i}));
    } else {
      Same = !VarIsArray(Desc) && !VarIsArray(Now) && VarSameValue(Desc, Now);
    }
    if (!Same) aInfo->SetColumnValue(DescCols, Desc);
  }
}

// ---- Fetching up to a key -----------------------------------------------------------------------

Integer TDA_Dataset::ScanForKey(const Byte* AKey, Integer ABufLen, Integer MaxRows) {
  if (FScanningLevel == 0) FMaxScanLevel = 0;
  ++FScanningLevel;
  ++FMaxScanLevel;
  auto Scan = OnScopeExit([this] { --FScanningLevel; });
  if (!Active()) SysOpen(RawByteString(), String(), DA_NoRowNum);
  TDA_Row* Cursor = FCursorFields.get();
  TDA_Row* Compared = nullptr;
  if (Cursor && static_cast<Integer>(Cursor->BufferLength()) == ABufLen)
    Compared = Cursor;
  else if (static_cast<Integer>(GetKeyFields()->BufferLength()) == ABufLen)
    Compared = GetKeyFields();
  else
    throw EDA_Error(this, E_InvalidBufferLength);
  const Integer Gen = FCursorGen, AbortGen = FFetchingAbortedGen;
  FFetchingAborted = false;
  Integer Scanned = 0;
  while (FCursorIsOpen && !FCursorEof) {
    const Integer Before = FCursorRowNum;
    const bool Fetched = SysFetchNext();
    if (Gen != FCursorGen) return 3;
    if (AbortGen != FFetchingAbortedGen) return 2;
    if (!Fetched) return FCursorEof ? 1 : FCursorIsOpen ? 4 : 2;
    if (FCursorRowNum != Before + 1) return 4;
    if (std::memcmp(Compared->RowBuffer(), AKey, static_cast<std::size_t>(ABufLen)) == 0) return 0;
    if (MaxRows > 0 && ++Scanned % MaxRows == 0) return 5;
  }
  return 0;
}
