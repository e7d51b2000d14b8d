// Selection and invalidation of a buffered dataset's rows. Selection is a flag on the row node,
// addressed by row number or bookmark; invalidation marks nodes to be read from the server
// again and reloads the rows on screen; ValidateRows loads the stale rows of a range in one pass.
//
// Selection by row number and bookmark, invalidation, ValidateRows; only a malformed bookmark is
// "Invalid Bookmark String", a failing reload is reported as itself.
#include <algorithm>
#include <climits>
#include <unordered_set>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DatasetPeripheryConsts.h"
#include "DA_InternalCursor.h"
#include "DA_NodeRecord.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "internal/DA_DatasetInternal.h"

namespace {

// A bookmark's key bytes. Only a malformed bookmark (wrong length, not hex) is reported as an
// invalid bookmark; the error names the operation.
std::vector<Byte> DecodeBookmark(TDA_BDataset* D, const RawByteString& ABookmark, Word KeyLen,
                                 const Char* Suffix) {
  std::vector<Byte> Key(KeyLen);
  const String Hex = DA_BookmarkToHex(ABookmark);
  bool Ok = Hex.size() == static_cast<std::size_t>(KeyLen) * 2;
  if (Ok) {
    try {
      HexTextToBinary(Hex, Key.data(), KeyLen);
    } catch (Exception&) {
      Ok = false;
    }
  }
  if (!Ok) throw EDA_DatasetError(D, String(E_InvalidBookmarkString) + Suffix);
  return Key;
}

// A new row not written to the server has no server row to read. A new row applied in the open
// transaction with nothing posted since is the server's row there, as an applied edit is: its
// record goes (a copy kept for a rollback) so that it is read like any other row; skipped as a
// new row not written, it went on showing what its apply wrote (as InvalidateBookmark does).
bool NeverInvalidated(TDA_Node* N) {
  if (HasRF(N->RowFlags, rfRetainedInsert)) return true;
  return HasRF(N->RowFlags, rfInserted) && !TDA_NodeList::ReleaseAppliedInsertRecord(N);
}

// A row the list hides: deleted in the cache while deleted rows are hidden, or filtered out
// while Filtered is on.
bool HiddenIn(const TDA_NodeList& L, const TDA_Node* N) {
  return (HasRF(N->RowFlags, rfDeleted) && L.FilterDel()) ||
         (HasRF(N->RowFlags, rfFiltered) && L.Filtered());
}

}  // namespace

// ---- Selection ------------------------------------------------------------------------------------

TDA_Node* TDA_BDataset::NodeAtRowNum(Integer ARowNum) {
  if (ARowNum == GetRowNum()) return CurrentNode();
  if (GetBufferRowNum() != ARowNum) SetBufferRowNum(ARowNum);
  // A row number the buffer does not reach names no row.
  return GetBufferRowNum() == ARowNum ? BufferNode() : nullptr;
}

void TDA_BDataset::SetSelected(Integer ARowNum, bool AValue) {
  if (!FNodeList) return;
  TDA_Node* N = NodeAtRowNum(ARowNum);
  if (!N || !FNodeList->SetNodeSelected(N, AValue)) return;
  ProcessLinkEvent(setSelectedChanged, ARowNum);
  if (FOnRowSelectedChanged) FOnRowSelectedChanged(this, ARowNum, AValue, NodeBookmark(N));
}

bool TDA_BDataset::GetSelected(Integer ARowNum) {
  if (!FNodeList || ARowNum <= GetBofRowNum()) return false;
  // Moving the buffer row clears a pending fetch abort: it is put back afterwards.
  const bool WasAborted = FFetchingAborted;
  auto Back = OnScopeExit([&] {
    if (WasAborted) FFetchingAborted = true;
  });
  TDA_Node* N = NodeAtRowNum(ARowNum);
  return N && HasRF(N->RowFlags, rfSelected);
}

void TDA_BDataset::SetBookmarkSelected(const RawByteString& ABookmark, bool AValue) {
  if (!FNodeList || ABookmark.empty()) return;
  const std::vector<Byte> Key =
      DecodeBookmark(this, ABookmark, FNodeList->KeyDataLength(), S_InSetBookmarkSelected);
  TDA_NodeRef Ref;
  if (!FNodeList->LookupNode(Key.data(), true, Ref) || !Ref.Node) return;
  if (HasRF(Ref.Node->RowFlags, rfSelected) == AValue) return;
  FNodeList->SetNodeSelected(Ref.Node, AValue);
  const Integer Row = Ref.Pos == StoredNodePos ? StoredNodePos : FNodeList->GetRowNum(Ref);
  if (Ref.Pos != StoredNodePos) ProcessLinkEvent(setSelectedChanged, Row);
  if (FOnRowSelectedChanged) FOnRowSelectedChanged(this, Row, AValue, ABookmark);
}

bool TDA_BDataset::GetBookmarkSelected(const RawByteString& ABookmark) {
  if (!FNodeList) return false;
  const std::vector<Byte> Key =
      DecodeBookmark(this, ABookmark, FNodeList->KeyDataLength(), S_InGetBookmarkSelected);
  TDA_NodeRef Ref;
  return FNodeList->LookupNode(Key.data(), true, Ref) && Ref.Node &&
         HasRF(Ref.Node->RowFlags, rfSelected);
}

void TDA_BDataset::SelectedBookmarks(TStrings* aStrings) {
  if (!aStrings) return;
  TUpdateGuard Update(aStrings);
  aStrings->Clear();
  if (FNodeList) {
    bool StoredSelected = false;
    for (TDA_Node* S = FNodeList->FTempList; S && !StoredSelected; S = S->Next())
      StoredSelected = HasRF(S->RowFlags, rfSelected);
    if (GetUnidirectional()) {
      UniSelectedBookmarks(aStrings);
      return;
    }
    // Rows not fetched yet may be selected too: all rows are fetched so that none is missed.
    if (FNodeList->FDefaultSelectedState || StoredSelected) {
      FetchAll();
      // A window read from the middle reads each direction through cursors it opens as a move
      // first goes there: FetchAll reads on only those open so far, and the rows above the
      // window's start (every row, before a move) were left out. The rest is read to both ends
      // as moves to them read it; an abort stops it as it stops FetchAll.
      if (Active() && (!GetBufferHasBof() || !GetBufferHasEof())) {
        Integer Up = INT_MIN, Down = INT_MAX;
        if (CheckRowNum(Up)) CheckRowNum(Down);
      }
    }
    // A row deleted in the cache while deleted rows are hidden is not named, as a one-way cursor
    // leaves it out: no move reaches it, and its bookmark led before the first row. Its mark
    // stays for when its delete is taken back or deleted rows are shown. So with a row the
    // filter hides while Filtered is on (the in-memory filter, the record filter): named, its
    // bookmark led before the first row too, and a caller working through the selected rows
    // reached rows the user does not see. Its mark stays for when the filter lets it in.
    for (TDA_Node* N = FNodeList->BofNode()->Next(); N && N != FNodeList->EofNode(); N = N->Next())
      if (HasRF(N->RowFlags, rfSelected) && !HiddenIn(*FNodeList, N))
        aStrings->Add(DA_BookmarkToHex(NodeBookmark(N)));
  }
}

// A one-way cursor lets each row go as it reads on: a selected row it let go is on the stored
// chain (kept for its mark), and those come first, in the order it let them go, before the rows
// it still lists. Named from the list alone, only the row it held last was among the bookmarks.
// While every row is selected by default, the rows not read yet are read on for, with the list
// holding them after the current row instead of letting it go (FUniHolding): read on as a move
// reads, the cursor ended past the last row, its scroll events ran, and the row the user stood
// on was gone. A stored row deleted since it was read, in the cache (while deleted rows are
// hidden) or by another writer, is named no more: each row read before the call is asked of
// the server by its key (the rows this call reads are there). Named from the marks alone, the
// bookmarks held rows no move could reach.
void TDA_BDataset::UniSelectedBookmarks(TStrings* aStrings) {
  std::unordered_set<const TDA_Node*> ReadBefore;
  for (TDA_Node* N = FNodeList->BofNode()->Next(); N && N != FNodeList->EofNode(); N = N->Next())
    ReadBefore.insert(N);
  if (FNodeList->FDefaultSelectedState && Active() && !GetBufferHasEof()) {
    TRestore<bool> Hold(FNodeList->FUniHolding, true);
    FetchAll();
  }
  for (TDA_Node* S : FNodeList->StoredSelected())
    if (SelectedRowThere(S)) aStrings->Add(DA_BookmarkToHex(NodeBookmark(S)));
  // A row the list hides is left out, and a row deleted in the cache is named while deleted
  // rows are shown, as a cursor reading both ways names its rows: named, a row the record filter
  // hides led a caller to a row the user does not see, and one deleted in the cache and shown
  // was left out although the user still saw it selected.
  for (TDA_Node* N = FNodeList->BofNode()->Next(); N && N != FNodeList->EofNode(); N = N->Next())
    if (HasRF(N->RowFlags, rfSelected) && !HiddenIn(*FNodeList, N) &&
        (!ReadBefore.count(N) || SelectedRowThere(N)))
      aStrings->Add(DA_BookmarkToHex(NodeBookmark(N)));
}

bool TDA_BDataset::SelectedRowThere(const TDA_Node* N) {
  // A row deleted in the cache and shown is asked of the server as any other row: its delete
  // applied, the server no longer has it.
  if (HiddenIn(*FNodeList, N)) return false;
  if (HasRF(N->RowFlags, rfInserted) || HasRF(N->RowFlags, rfRetainedInsert)) return true;
  if (!FNodeList || FNodeList->KeyDataLength() == 0) return true;
  TDA_Row* Key = GetKeyFields();
  const String Saved = Key->RowData();
  auto Back = OnScopeExit([&] { Key->SetRowData(Saved); });
  // The server knows a row whose key the edit changed by its old key.
  const Byte* K = N->OldKeyData() ? N->OldKeyData() : N->KeyData();
  Key->SetRowData(BinaryToHexText(K, FNodeList->KeyDataLength()));
  try {
    // Without key links or a key statement nothing can be asked: the row is taken as there.
    return FKeyLinks->Count() == 0 || KeySQLSelect().empty() || SysLookupKeyForBufferFields();
  } catch (EDA_Error&) {
    // A SELECT the seek statement cannot be made from: the row is named as before.
    ReportSwallowedException(u"selected bookmarks key seek");
    return true;
  }
}

void TDA_BDataset::SelectionChanged() {
  ProcessLinkEvent(setSelectedChanged, InvalidNodePos);
  if (FOnMultiSelect) FOnMultiSelect(this);
}

void TDA_BDataset::ToggleSelected() {
  if (!FNodeList) return;
  FNodeList->ToggleSelected();
  SelectionChanged();
}

void TDA_BDataset::SelectAll(bool State) {
  if (!FNodeList) return;
  FNodeList->SelectAll(State);
  SelectionChanged();
}

void TDA_BDataset::SelectRange(Integer StartRow, Integer EndRow, bool State, bool Exclusive) {
  if (!FNodeList) return;
  FNodeList->SelectRange(StartRow, EndRow, State, Exclusive);
  SelectionChanged();
}

// ---- Invalidation ---------------------------------------------------------------------------------

bool TDA_BDataset::InvalidateBookmark(const RawByteString& ABookmark) {
  auto Mark = OnScopeExit([this] { FDatasetFlags.Include(dsfWasInvalidated); });
  if (!FNodeList || ABookmark.empty()) return false;
  DecodeBookmark(this, ABookmark, FNodeList->KeyDataLength(), S_InInvalidateBookmark);
  TDA_NodeRef Ref;
  if (!FNodeList->InvalidateBookmark(DA_BookmarkToHex(ABookmark), Ref)) return false;
  // The reload reads the row from the server: its failures (network, server) are reported as
  // they are, not as a bad bookmark.
  if (Ref.Pos != StoredNodePos && Ref.Pos != InvalidNodePos) {
    const Integer Row = FNodeList->GetRowNum(Ref);
    if (Row == GetRowNum() && !GetNeedToPost()) SysMoveBy(0);
    if (Row == GetBufferRowNum()) {
      SetBufferRowNum(GetBofRowNum());
      SetBufferRowNum(Row);
    }
    ProcessLinkEvent(setInvalidateRows, Row);
  }
  return true;
}

void TDA_BDataset::InvalidateRowNum(Integer ARowNum) {
  if (FNodeList) {
    SetBufferRowNum(ARowNum);
    if (GetBufferRowNum() == ARowNum)
      if (TDA_Node* N = BufferNode(); N && !NeverInvalidated(N))
        N->RowFlags |= RF(rfNeedServerSync) | RF(rfNeedBlobSync);
  }
  TDA_Dataset::InvalidateRowNum(ARowNum);
  FDatasetFlags.Include(dsfWasInvalidated);
}

void TDA_BDataset::InvalidateRows() {
  if (FNodeList) FNodeList->InvalidateNodes(true, true);
  // Key mode reads a row from its record while it has one; a refetch gives whole rows anew.
  if (FNodeList && !FFetchWholeRows) FNodeList->ReleaseAppliedInsertRecords();
  TDA_Dataset::InvalidateRows();
  FDatasetFlags.Include(dsfWasInvalidated);
}

void TDA_BDataset::InvalidateCalculatedFields() {
  for (Integer R = GetBofRowNum() + 1; R < GetEofRowNum(); ++R) {
    SetBufferRowNum(R);
    if (GetBufferRowNum() != R) break;
    if (R == GetRowNum() && GetNeedToPost()) continue;
    TDA_Row* B = GetBufferFields();
    B->CalculateFields();
    if (TDA_Node* N = BufferNode()) PutRecord(N, B->PSQLDA(), B->RowBuffer(), rbtNewRec);
  }
  // The current row is recomputed too: the controls that show it read Fields, which the buffer
  // row does not reach, so they kept the old values after the repaint below. A row being edited
  // keeps its values, as in the loop.
  if (!GetNeedToPost() && CurrentNode()) CalculateFields();
  ProcessLinkEvent(setInvalidateRows, InvalidNodePos);
}

void TDA_BDataset::InvalidateSQLWithCursors() {
  InvalidateSQL();
  for (TDA_Dataset* C :
       {static_cast<TDA_Dataset*>(FFieldsCursor), static_cast<TDA_Dataset*>(FBufferCursor),
        FLocateCursor, FFilterCursor, static_cast<TDA_Dataset*>(FDescCursor),
        static_cast<TDA_Dataset*>(FGetBofCursor), static_cast<TDA_Dataset*>(FSyncBofCursor1),
        static_cast<TDA_Dataset*>(FSyncEofCursor1), static_cast<TDA_Dataset*>(FSyncBofCursor2),
        static_cast<TDA_Dataset*>(FSyncEofCursor2), static_cast<TDA_Dataset*>(FSyncBofCursor3),
        static_cast<TDA_Dataset*>(FSyncEofCursor3)})
    if (C) C->InvalidateSQL();
}

// ---- Validation -----------------------------------------------------------------------------------

bool TDA_BDataset::ValidateRows(Integer Start, Integer Finish) {
  if (GetUnidirectional() || FState == dssSearch || !Prepared() || !FNodeList) return false;
  CheckSession(true);
  if (Start > Finish) std::swap(Start, Finish);
  TDA_Row* B = GetBufferFields();
  const TDA_RowState SavedState = B->RowState();
  const bool AtBof = GetBufferBof(), AtEof = GetBufferEof();
  const Integer SavedRow = GetBufferRowNum();
  const Integer Gen = FFetchingAbortedGen;
  bool Busy = false;
  auto Back = OnScopeExit([&] {
    if (AtBof)
      SetBufferRowNum(GetBofRowNum());
    else if (AtEof)
      SetBufferRowNum(GetEofRowNum());
    else if (SavedState != rsNone)
      SetBufferRowNum(SavedRow);
    if (Busy) NodeListEndBusy(FNodeList.get());
    if (FFetchingAbortedGen != Gen) FFetchingAborted = true;
  });
  Integer Last = Finish;
  if (GetBufferHasEof() && Last > GetEofRowNum() - 1) Last = GetEofRowNum() - 1;
  SetBufferRowNum(Last);
  if (GetBufferEof()) SetBufferRowNum(GetEofRowNum() - 1);
  if (GetBufferRowNum() <= GetBofRowNum()) {
    return false;
  }
  const TDA_NodeRef FinishRef = FNodeList->BufRef();
  const Integer FinishPos = GetBufferRowNum();
  SetBufferRowNum(Start);
  if (GetBufferRowNum() <= GetBofRowNum()) SetBufferRowNum(GetBofRowNum() + 1);
  if (GetBufferRowNum() >= GetEofRowNum()) {
    return false;
  }
  const TDA_NodeRef StartRef = FNodeList->BufRef();
  bool Result = GetBufferRowNum() == Start && FinishPos == Finish;
  // The rows at both ends are read too, not only those between them: a grid asks for the page
  // it shows, its first and last rows among them, and each left out would cost a read of its own.
  for (TDA_Node* N = StartRef.Node;; N = N->Next()) {
    if (!N || FNodeList->IsSentinel(N)) {
      Result = false;
      break;
    }
    const bool Hidden = (HasRF(N->RowFlags, rfDeleted) && FNodeList->FilterDel()) ||
                        (HasRF(N->RowFlags, rfFiltered) && FNodeList->Filtered());
    const bool Stale = !N->RecordData() || HasRF(N->RowFlags, rfNeedNodeSync) ||
                       HasRF(N->RowFlags, rfNeedServerSync) || HasRF(N->RowFlags, rfNeedBlobSync);
    if (Stale && !Hidden) {
      if (!Busy) {
        NodeListBeginBusy(FNodeList.get());
        Busy = true;
      }
      FBufferCursor->QuickFetch(N, false, false, false);
    }
    if (N == FinishRef.Node) break;
  }
  return Result;
}
