// Finding the first, last, next or previous row that satisfies a buffered dataset's filter.
// While the dataset shows every row (Filtered off) but has an SQL filter, a filter cursor runs
// the dataset's SELECT with that filter on the server, and the dataset steps to the matching
// rows by their keys; otherwise finding is plain moving.
#include "DA_BDataset.h"
#include "DA_FilterCursor.h"
#include "DA_StringList.h"
#include "Guards.h"
#include "internal/DA_DatasetInternal.h"

namespace {

// One step of a dataset in the find direction (or to its end with Restart); true while it has
// not run off that end.
bool ProcessRequest(TDA_Dataset* D, bool Restart, bool GoForward) {
  if (GoForward) {
    if (Restart)
      D->First();
    else if (!D->Eof())
      D->Next();
    return !D->Eof();
  }
  if (Restart)
    D->Last();
  else if (!D->Bof())
    D->Prior();
  return !D->Bof();
}

bool RealRow(Integer R) { return R != InvalidNodePos && R != StoredNodePos; }

}  // namespace

TDA_FilterCursor* TDA_BDataset::PrepareFilterCursor() {
  if (!FFilterCursor) {
    auto* C = new TDA_FilterCursor(this);
    C->SetName(u"_filtercursor_" + Name());
    C->SetOnErrorEx(OnErrorEx());
    FFilterCursor = C;
  }
  auto* C = static_cast<TDA_FilterCursor*>(FFilterCursor);
  C->SetSession(DA_Session());
  C->SetConnection(DA_Connection());
  C->SetTransaction(DA_Transaction());
  C->SetAutoFetchAll(AutoFetchAll());
  C->SetCommitAction(caClose);
  if (!C->Prepared() || !C->FSQLIsValid) {
    C->AssignSQLWithSearch(this);
    // The cursor's rows must carry the dataset's keys, so that its bookmarks are the dataset's.
    C->KeyLinks()->SetText(KeyLinks()->Text());
    C->OrderingLinks()->SetText(OrderingLinks()->Text());
    C->SetOrderingItemNo(OrderingItemNo());
    C->SetFilterInSQLText(String());
    C->SetFiltered(false);
    C->SetFetchWholeRows(true);
    C->SetKeyLinksAutoDefine(false);
    C->Prepare();
  }
  if (!C->Active()) C->Open();
  return C;
}

bool TDA_BDataset::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  FFound = false;
  bool Found;
  // The filter cursor finds rows only by key: without key links the dataset moves plainly.
  if (GetFiltered() || Trim(FFilterInSQLText).empty() || KeyLinks()->Count() == 0) {
    Found = ProcessRequest(this, Restart, GoForward);
  } else {
    TDA_FilterCursor* C = PrepareFilterCursor();
    if (Restart) {
      Found = ProcessRequest(C, true, GoForward);
    } else {
      if (C->Eof()) C->Last();
      if (C->Bof()) C->First();
      if (C->Bof() || C->Eof()) {
        Found = false;
      } else {
        // The buffer row follows the filter cursor's row, so that the two compare by row
        // number: first to the matching row at or beyond the current one, then back to the
        // last one before it (forward), or the other way round (backward); one step then lands
        // on the next matching row in the find direction.
        auto Follow = [&] { SetBufferBookmark(C->GetBookmark()); };
        auto Behind = [&] {
          const Integer B = GetBufferRowNum();
          return RealRow(B) && B < GetRowNum();
        };
        auto Ahead = [&] { return GetRowNum() < GetBufferRowNum(); };
        Follow();
        if (GoForward) {
          while (Behind() && !C->Eof()) C->Next(), Follow();
          while (Ahead() && !C->Bof()) C->Prior(), Follow();
        } else {
          while (Ahead() && !C->Bof()) C->Prior(), Follow();
          while (Behind() && !C->Eof()) C->Next(), Follow();
        }
        Found = ProcessRequest(C, false, GoForward);
      }
    }
    if (Found && FOnFilterRecord) {
      SetBufferBookmark(C->GetBookmark());
      while (Found && HasRF(BufferRowFlags(), rfFiltered)) {
        Found = ProcessRequest(C, false, GoForward);
        if (Found) SetBufferBookmark(C->GetBookmark());
      }
    }
    if (Found) {
      GetKeyFields()->SetRowData(DA_BookmarkToHex(C->GetBookmark()));
      Found = LookupKeyForFields(true);
    }
  }
  if (Found && !GetFiltered() && FOnFilterRecord) {
    // Rows the record filter rejects are passed over while they stay visible.
    TDA_Node* N = CurrentNode();
    Found = N != nullptr;
    while (Found && HasRF(N->RowFlags, rfFiltered)) {
      Found = ProcessRequest(this, false, GoForward);
      N = CurrentNode();
      if (!N) Found = false;
    }
  }
  FFound = Found;
  return Found;
}
