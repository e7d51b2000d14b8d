// Buffered dataset: fetched rows into nodes, the end of a cursor, loading the current row,
// the open/close/prepare/search/execute hooks, the edit/post/cancel hooks with their cached-
// update bookkeeping, calculated fields, the reaction to DML-cache items, the key row and the
// seek statement's release.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_ComponentSession.h"
#include "DA_DatasetConsts.h"
#include "DA_Connection.h"
#include "DA_DatasetInternal.h"
#include "DA_FilterExpressions.h"
#include "DA_InternalCursor.h"
#include "DA_NodeRecord.h"
#include "DA_ParseSQL.h"
#include "DA_Transaction.h"
#include "DA_TransactionDMLCache.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

namespace {
// The row a cursor fetches into: the dataset's own cursor row, or an internal cursor's.
TDA_Row* CursorRowOf(TDA_Dataset* Sender) { return Sender->Fields(); }
}  // namespace

// ---- Fetched rows ----------------------------------------------------------------------------------

// While a fetched row is taken in, the cursor stands one row past the list's edge and the row is
// only in the cursor's fields. The handlers run here (AfterFetchRow, the record filter) may move
// the buffer row or the current row among the rows listed so far; a move that would read on is
// not made (PerformFetches refuses it as an aborted fetch, the key seek neither scans the own
// cursor nor reads the keys again, SysFetchAll fetches nothing): a second fetch took the
// cursor's next rows in ahead of the row in hand, so one row was lost and another listed twice.
// Reading on that far is the caller's, once the fetch is over.
bool TDA_BDataset::SysAfterFetchCursorRow() {
  TCounterScope Taking(FTakingFetchedRow);
  TRestore<Integer> TakingGen(FTakingFetchedGen, FCursorGen);
  const Integer Gen = FCursorGen;
  if (!TDA_Dataset::SysAfterFetchCursorRow()) return false;
  const bool Taken = Gen == FCursorGen && AfterFetchCursorRow(this);
  if (Gen != FCursorGen) {
    // A handler (AfterFetchRow, or the record filter testing the row) read the rows again (a
    // refresh): the row in hand came from the cursor before it and is not taken in. The new
    // cursor's row count is its own (the fetch step takes the row it counts back off).
    ++FCursorRowNum;
    return false;
  }
  return Taken;
}

void TDA_BDataset::InternalCursorAfterFetchRow(TDA_Dataset* Sender) {
  TCounterScope Taking(FTakingFetchedRow);
  TRestore<Integer> TakingGen(FTakingFetchedGen, FCursorGen);
  // The list's answer is kept for the fetch loop: a row it did not take (a key a pending new row
  // holds, a suppressed duplicate, a row hidden) is no fetched row. Counted, it made the list's
  // move land where no row was added (an empty row) and left the cursor's next row unread.
  FInternalRowTaken = AfterFetchCursorRow(Sender);
}

bool TDA_BDataset::AfterFetchCursorRow(TDA_Dataset* Sender) {
  bool Result = true;
  const Integer Gen = FCursorGen;
  TDA_Row* SenderRow = Sender == this ? FCursorFields.get() : CursorRowOf(Sender);
  TDA_Row* KeyRow;
  // The dataset's key row as it stood before a row an internal cursor read was keyed in it.
  std::vector<Byte> OwnKeyWas;
  auto GiveBackOwnKey = OnScopeExit([&] {
    TDA_Row* K = OwnKeyWas.empty() || Gen != FCursorGen ? nullptr : GetKeyFields();
    if (K && K->BufferLength() == OwnKeyWas.size())
      std::memcpy(K->RowBuffer(), OwnKeyWas.data(), OwnKeyWas.size());
  });
  if (FCursorIsKeyFields) {
    KeyRow = SenderRow;
    // The key as the dataset writes one (a key edit, a seek, a bookmark): the bytes past a
    // VARCHAR's length zeroed. Taken as the server sent it (an ordered read pads them with
    // blanks), it matched no key the dataset wrote itself: an applied key edit, which the
    // server holds under the key written, was not found by the read and was listed twice.
    DA_ClearPastKeyValues(KeyRow);
  } else {
    // The key is laid out as the dataset's key row, in the order of the key links, whoever read
    // the row: the node list compares and keeps keys in that layout. An internal cursor has no
    // key row of its own (its key row is its whole row), so the row it read is keyed in the
    // dataset's, which is given back afterwards: the dataset's own reads by key go through it.
    // Keyed in the cursor's whole row, the key columns were taken by their place in the select
    // list, right only while they led it in the key's order: a join keyed by a later column (or
    // by two in another order) failed reading past the window with "SQLName inconsistent".
    KeyRow = GetKeyFields();
    if (Sender != this && !FKeyVARMap.empty()) {
      const std::size_t Len = KeyRow->BufferLength();
      OwnKeyWas.assign(KeyRow->RowBuffer(), KeyRow->RowBuffer() + Len);
    }
    if (FKeyVARMap.empty()) {
      // No key columns: the rows are numbered in fetch order. Only the dataset's own cursor
      // reads rows in that order.
      if (Sender != this)
        throw Exception(String(u"Assertion failure: ") + E_InvalidInternalCursorKey);
      FLastAllocatedKeyVal = static_cast<Integer>(static_cast<Cardinal>(FLastAllocatedKeyVal) + 1u);
      if (TDA_Column* K0 = KeyRow->ColumnAt(0)) {
        const int16_t Ind = 0;
        std::memcpy(K0->NewColumnInd(), &Ind, sizeof Ind);
        if (K0->DataSize() == sizeof(int32_t)) {
          const int32_t V = FLastAllocatedKeyVal;
          std::memcpy(K0->NewColumnBuffer(), &V, sizeof V);
        } else {
          K0->SetAsInteger(FLastAllocatedKeyVal);
        }
      }
    } else {
      for (std::size_t i = 0; i < FKeyVARMap.size(); ++i) {
        TDA_Column* K = KeyRow->ColumnAt(static_cast<Integer>(i));
        // An internal cursor selects the dataset's list as prepared: the key column stands at
        // the dataset's column's place there.
        TDA_Column* C =
            Sender == this ? FKeyVARMap[i] : SenderRow->BySQLNo(FKeyVARMap[i]->FieldNo());
        MORVELT_ASSERT(K && C);
        if (K->DataSize() != C->DataSize())
          throw Exception(String(u"Assertion failure: ") + E_IncompatibleKeyBuffers);
        if (K->SQLName() != C->SQLName())
          throw Exception(String(u"Assertion failure: ") + E_SQLNameInconsistent);
        DA_CopyKeyValue(K, C);
      }
    }
  }
  const bool Asc = Sender == this || Sender == FSyncEofCursor1 || Sender == FSyncEofCursor2 ||
                   Sender == FSyncEofCursor3;
  // A new node is made with room for this row's record, so that both are one block.
  Integer RecordLen = -1;
  if (!FCursorIsKeyFields) {
    RecordLen = GetRecordLen(SenderRow->PSQLDA(), SenderRow->RowBuffer());
    FNodeList->Arena().SetRecordHint(RecordLen);
  }
  // Whether two key buffers name one row under the key columns' collation: a fetched row whose
  // bytes name no stored row, and a stored row kept for its change (another user moved the row
  // to a key the collation takes for its own, TDA_NodeList::StoredUnderCollation).
  if (!FNodeList->FOnSameStoredKey)
    FNodeList->FOnSameStoredKey = [this](TDA_NodeList*, const Byte* Kept, const Byte* Fetched) {
      const std::size_t Len = FNodeList ? FNodeList->KeyDataLength() : 0;
      TDA_Row* K = GetKeyFields();
      if (Len == 0 || !K || K->BufferLength() < Len) return false;
      // Alike before the server is asked: asked for every fetched row no stored row's bytes
      // matched, this passes the rows that cannot be the kept one without asking. A column other
      // than text by its bytes (its null mark and value); a text by its characters, not by its
      // bytes: a character of a multi-byte set changed only in its accent may take another count
      // of bytes (Š two, S one), and a VARCHAR's length word counts bytes, so a key that another
      // user changed only in its accents never passed a byte check and was listed beside the
      // kept change. Two texts pass when equal but for trailing blanks, or as many characters
      // long with only letters differing (ASCII letters of either case, any non-ASCII letter).
      // A collation that takes texts of other lengths alike (one letter for two) is not met here.
      const Byte* Base = K->RowBuffer();
      for (Integer i = 0; i < K->ColumnCount(); ++i) {
        const TDA_Column* C = K->ColumnAt(i);
        if (C->IsText() || !C->NewColumnInd() || !C->NewColumnBuffer()) continue;
        const std::size_t Ind = static_cast<std::size_t>(C->NewColumnInd() - Base);
        const std::size_t At = static_cast<std::size_t>(C->NewColumnBuffer() - Base);
        const std::size_t Size = C->DataSize();
        if (Ind + sizeof(int16_t) > Len || At + Size > Len) continue;
        int16_t Ia = 0, Ib = 0;
        std::memcpy(&Ia, Kept + Ind, sizeof Ia);
        std::memcpy(&Ib, Fetched + Ind, sizeof Ib);
        if ((Ia < 0) != (Ib < 0)) return false;
        if (Ia >= 0 && std::memcmp(Kept + At, Fetched + At, Size) != 0) return false;
      }
      const std::vector<Byte> Was(K->RowBuffer(), K->RowBuffer() + Len);
      const std::vector<Byte> A(Kept, Kept + Len), B(Fetched, Fetched + Len);
      const auto Values = [&](const std::vector<Byte>& Key) {
        std::memcpy(K->RowBuffer(), Key.data(), Len);
        std::vector<Variant> V;
        for (Integer i = 0; i < K->ColumnCount(); ++i) V.push_back(K->ColumnAt(i)->GetAsVariant());
        return V;
      };
      auto Back = OnScopeExit([&] { std::memcpy(K->RowBuffer(), Was.data(), Len); });
      const std::vector<Variant> X = Values(A), Y = Values(B);
      const auto TextsMayBeAlike = [](TDA_Column* C, const Variant& P, const Variant& Q) {
        const bool NullP = VarIsNull(P) || VarIsEmpty(P), NullQ = VarIsNull(Q) || VarIsEmpty(Q);
        if (NullP || NullQ) return NullP == NullQ;
        String S = VarToStr(P), T = VarToStr(Q);
        if (C->GetNativeCharID() != DA_CHARSET_OCTETS) {
          while (!S.empty() && S.back() == u' ') S.pop_back();
          while (!T.empty() && T.back() == u' ') T.pop_back();
        }
        if (S.size() != T.size()) return false;
        for (std::size_t j = 0; j < S.size(); ++j) {
          const Char a = S[j], b = T[j];
          if (a == b || AnsiUpCase(a) == AnsiUpCase(b)) continue;
          if (IsCharAlpha(a) && IsCharAlpha(b) && (a > 0x7F || b > 0x7F)) continue;
          return false;
        }
        return true;
      };
      // The dataset's column knows the key column's character set and collation; the key row
      // may not.
      std::vector<TDA_Column*> Own;
      for (Integer i = 0; i < K->ColumnCount(); ++i) {
        TDA_Column* F = nullptr;
        if (!Fields()->GetByName(K->ColumnAt(i)->FieldName(), F) || !F) F = K->ColumnAt(i);
        Own.push_back(F);
      }
      for (std::size_t i = 0; i < Own.size(); ++i)
        if (Own[i]->IsText() && !TextsMayBeAlike(Own[i], X[i], Y[i])) return false;
      for (std::size_t i = 0; i < Own.size(); ++i)
        if (!SameLinkValue(Own[i], X[i], Y[i])) return false;
      return true;
    };
  TDA_Node* Node = FNodeList->AfterFetchCursorRow(KeyRow->RowBuffer(), FSuppressDupRecs, Asc);
  // No node added, no row counted: a key an insert posted before the fetch reached it is listed
  // already, and counting it as fetched (as the buffer's own duplicate rule alone would) made an
  // empty row stand in for the server's next row. The server's count holds the row all the same:
  // noted for the record count.
  if (!Node) {
    FListRefusedRow = true;
    return false;
  }
  // Fetched, the row is on the server (again): a mark that it was found gone there goes.
  Node->RowFlags &= ~RF(rfGoneOnServer);
  // A row whose pending change gave it other link values than the master row the rows are read
  // for (it followed a master key that the master row no longer has) is not that row's: it
  // waits with the rows of the other master rows, and its server record is not shown here.
  if ((HasRF(Node->RowFlags, rfEdited) ||
       (HasRF(Node->RowFlags, rfInserted) && HasRF(Node->RowFlags, rfApplied))) &&
      !HasRF(Node->RowFlags, rfDeleted) && NodeLeavesMasterRow(Node)) {
    FNodeList->StoreNode(Node);
    return false;
  }
  // A row kept for a cached edit and marked for a read takes the server's row as a read by its
  // key does (TDA_BindingCursor::MergeServerRow): the columns the user changed keep the user's
  // values, the others take the server's, and the server's row becomes the old record. Kept
  // whole with only its old record replaced, as the fetch step reads, the row showed the values
  // read before another writer's change, and a generated UPDATE (which compares with the old
  // record) wrote those stale values back over that change. With no other writer the server's
  // row equals the old record and nothing changes. Merged before the filter is asked, so that
  // the filter judges the row as it will be shown.
  if (!FCursorIsKeyFields && HasRF(Node->RowFlags, rfEdited) &&
      HasRF(Node->RowFlags, rfNeedServerSync) && Node->RecordData()) {
    XSQLDA* Da = SenderRow->PSQLDA();
    const std::size_t Len = SenderRow->BufferLength();
    std::vector<Byte> Row(Len), Old(Len);
    GetRecord(Da, Node->RecordLen(), Node->RecordData(), Row.data());
    if (Node->OldRecData()) {
      const Integer OldLen = Node->OldRecLen();
      GetRecord(Da, OldLen < 0 ? -OldLen : OldLen, Node->OldRecData(), Old.data());
    } else {
      std::memcpy(Old.data(), Row.data(), Len);
    }
    FFieldsCursor->MergeServerRow(Node, Da, SenderRow->RowBuffer(), Da, Row.data(), Old.data(),
                                  Len, true, false);
    Node->RowFlags &= ~RF(rfNeedServerSync);
  }
  bool Passes = true;
  // In key mode the row is read and tested through the buffer row, which belongs to whoever
  // asked for the fetch: it goes back afterwards (unless the fetch itself put it on the new row,
  // as it does a buffer row standing on the end). A caller holding the buffer row across a
  // fetch (the row about to leave the buffer, while its neighbours are read) keeps its row.
  TDA_NodeRef Held = FNodeList->BufRef();
  bool Hold = false;
  // The buffer row goes back also when the filter, or a calculated column it reads, raises on
  // the new row: left there, it showed that row's values under the bookmark of the row it
  // stood on (whole rows), or stood on the new row (key mode), and a lookup by the caller's
  // bookmark answered another row. Not after a filter handler that read the rows again: the
  // held row went with the rows before.
  auto PutBack = OnScopeExit([&] {
    if (!Hold || Gen != FCursorGen) return;
    Hold = false;
    // The fetch added its row beyond every row held, so the held reference's position and
    // hidden counts are still right.
    FNodeList->BufRef() = Held;
    FBufferCursor->QuickFetch(Held.Node, false, false, false);
    // The mark goes once the calculated columns are there: a calculation that raises leaves it,
    // and the next load of the row calculates again. Taken off first, the buffer row back on
    // its row showed the calculated columns empty for good.
    TDA_Node* N = Held.Node;
    if (N && !FNodeList->IsSentinel(N) && HasRF(N->RowFlags, rfNeedCalcFields)) {
      GetBufferFields()->CalculateFields();
      N->RowFlags &= ~RF(rfNeedCalcFields);
    }
  });
  if (FOnFilterRecord || FFilterItems) {
    if (FCursorIsKeyFields) {
      Hold = Held.Node != Node;
      TCounterScope Valid(FBufferKeyIsValid);
      TDA_Row* B = GetBufferFields();
      // A row deleted in the cache while deleted rows are hidden (read again from the top, or
      // after a free of the server resources) is no place for the buffer row by its bookmark:
      // the buffer row is put on the node itself, which reads the row by its key, and the filter
      // judges the row's own values, as it does for whole rows. Judged through the bookmark, the
      // row was taken as refused, and showing the deleted rows again skipped it.
      const bool DeletedHidden = HasRF(Node->RowFlags, rfDeleted) && FNodeList->FilterDel();
      bool OnNode;
      if (DeletedHidden) {
        OnNode = FBufferCursor->QuickFetch(Node, false, false, false) && B->RowNode() == Node;
      } else {
        // The row is read by the key the node is filed under, not the fetched one: a pending
        // key edit filed it under its new key, and the fetched (old) key found no row, so the
        // filter passed a row it never saw. A row that could not be read is not passed either.
        SetBufferBookmark(NodeBookmark(Node));
        OnNode = FNodeList->BufRef().Node == Node;
      }
      if (B->RowState() != rsNone && OnNode) {
        B->CalculateFields();
        Passes = CheckRecordFilter(B);
      } else {
        Passes = false;
      }
    } else if (TDA_Row* B = GetBufferFields(); B != SenderRow) {
      // Whole rows are tested on the buffer row too, which shows a row as the dataset does: its
      // calculated columns computed and each column with the query's own settings (its case,
      // its trimming). The cursor's own row has neither (the dataset's cursor row is its key
      // row), and a filter on a calculated column, or on a column the query shows in capitals,
      // hid every row read as whole rows while key mode showed the rows it passed. The buffer
      // row goes back afterwards, as in key mode.
      Hold = Held.Node != Node;
      // A row with a pending cached edit keeps its record (below) and shows it: the filter tests
      // that, not the server's row, or a refresh would list a row the edit hid and hide one it
      // made visible.
      const bool Kept = HasRF(Node->RowFlags, rfEdited) && Node->RecordData();
      Byte* Fetched = nullptr;
      Integer FetchedLen = 0;
      auto Free = OnScopeExit([&] { FreeAndNilMem(Fetched); });
      if (!Kept) ResetRecord(SenderRow->PSQLDA(), SenderRow->RowBuffer(), FetchedLen, Fetched);
      B->SetRowNode(Node);
      GetRecord(B->PSQLDA(), Kept ? Node->RecordLen() : FetchedLen,
                Kept ? Node->RecordData() : Fetched, B->RowBuffer());
      std::memcpy(B->OldBuffer(), B->RowBuffer(), B->BufferLength());
      B->SetRowState(rsUnmodified);
      B->CalculateFields();
      Passes = CheckRecordFilter(B);
    } else {
      // The one row of an executed procedure, which has no buffer row of its own.
      TDA_Node* Was = SenderRow->RowNode();
      SenderRow->SetRowNode(Node);
      auto Back = OnScopeExit([&] { SenderRow->SetRowNode(Was); });
      Passes = CheckRecordFilter(SenderRow);
    }
    RecordLen = -1;  // a filter handler may have changed the row: measure it again
    // A filter handler that read the rows again (a refresh, a close) took the new node out with
    // the rows of the cursor before: nothing of the row in hand goes into the list the new
    // cursor fills. Marked and packed after it, it wrote into a node the new cursor may have
    // taken up for another row, which then showed empty.
    if (Gen != FCursorGen) return false;
  }
  FNodeList->AfterFetchCursorRowSetFiltered(Node, !Passes, Asc);
  PutBack.Run();
  if (!FCursorIsKeyFields) {
    // A kept edit read again (marked so by the store of the rows) lets go of the blob contents
    // read before: kept, they were found by their column and showed in place of the blob the
    // server's row now names. A blob the user changed stays.
    if (HasRF(Node->RowFlags, rfNeedBlobSync)) TDA_BindingCursor::DropReadBlobs(Node);
    // The fetched row's blob chain moves onto the node; it is not copied.
    TDA_BlobNode** Fetched = SenderRow->GetPBlobHead();
    if (Fetched && *Fetched) {
      TDA_BlobNode* Last = *Fetched;
      while (Last->Next) Last = Last->Next;
      Last->Next = Node->BlobHeadOrNil();
      Node->BlobHead() = *Fetched;
      *Fetched = nullptr;
    }
    if (!HasRF(Node->RowFlags, rfEdited)) {
      if (RecordLen >= 0)
        PutNewRecord(Node, SenderRow->PSQLDA(), SenderRow->RowBuffer(), RecordLen);
      else
        PutRecord(Node, SenderRow->PSQLDA(), SenderRow->RowBuffer(), rbtNewRec);
    }
    if (HasRF(Node->RowFlags, rfNeedServerSync)) {
      Node->RowFlags &= ~RF(rfNeedServerSync);
      PutRecord(Node, SenderRow->PSQLDA(), SenderRow->RowBuffer(), rbtOldRec);
    }
  }
  // A row deleted in the cache is hidden in key mode as well: counted as fetched there, it
  // showed as an empty row (or added one at the end) when the rows were read again.
  if (HasRF(Node->RowFlags, rfDeleted)) Result = !FNodeList->FilterDel();
  if (Result && !Passes) Result = !FNodeList->Filtered();
  return Result;
}

// ---- The end of a cursor ---------------------------------------------------------------------------

void TDA_BDataset::SysAfterFetchCursorEof(bool aCursorWasKilled) {
  TDA_Dataset::SysAfterFetchCursorEof(aCursorWasKilled);
  if (!aCursorWasKilled) FNodeList->AfterFetchCursorEof(true);
  ProcessLinkEvent(setBufferStatusChanged, 1);
  if (GetCallbackFreezeLevel() == 0) DataChange();
}

void TDA_BDataset::InternalCursorAfterFetchEof(TDA_Dataset* Sender, bool aCursorWasKilled) {
  if (aCursorWasKilled) return;
  // The cursor is closed at its end inside the fetch that met the end (this is its after-Eof
  // event). A failing close is reported, not raised: raised, it would end that fetch before the
  // end is recorded for the buffer below, and the buffer would go on asking a closed cursor for
  // rows. The rows read are complete; the close only gives a server resource back.
  RunQuietly(u"TDA_BDataset.InternalCursorAfterFetchEof", [Sender] { Sender->Close(); });
  TDA_Dataset* S = Sender;
  bool Counts;
  if (S == FSyncEofCursor3)
    Counts = true;
  else if (S == FSyncEofCursor2)
    Counts = !FSyncEofCursor3;
  else if (S == FSyncEofCursor1)
    Counts = !FSyncEofCursor2;
  else if (S == FSyncBofCursor3)
    Counts = true;
  else if (S == FSyncBofCursor2)
    Counts = !FSyncBofCursor3;
  else if (S == FGetBofCursor || S == FSyncBofCursor1)
    Counts = !FSyncBofCursor2;
  else
    Counts = true;
  if (Counts && !S->GetCursorWasKilled()) {
    const bool Desc = S == FDescCursor || S == FGetBofCursor || S == FSyncBofCursor1 ||
                      S == FSyncBofCursor2 || S == FSyncBofCursor3;
    FNodeList->AfterFetchCursorEof(!Desc);
  }
  ProcessLinkEvent(setBufferStatusChanged, 0);
  if (GetCallbackFreezeLevel() == 0) DataChange();
}

// ---- The current row -------------------------------------------------------------------------------

bool TDA_BDataset::SysScrollCurrent(bool NeedCursor, bool KeepCursor) {
  // Only a SELECT has binding cursors; the one row of an executed procedure is the dataset's
  // own row, which already holds it.
  if (!FFieldsCursor->Prepared() && !GetIsSelectSQL()) return true;
  MORVELT_ASSERT(FFieldsCursor->Prepared());
  TDA_Row* F = Fields();
  F->SetOnRowStateChanged(nullptr);
  F->SetBeforeModify(nullptr);
  F->SetAfterModify(nullptr);
  // The handlers come back also when the fetch raised.
  auto Rewire = OnScopeExit([this] { CheckCursorFields(); });
  // The walk's row while the node list walks. Once that walk is over, the dataset shows its
  // current row again: the walk's position is then a placeholder with a key of all zeros, and
  // its read fetched the row of key 0 where the query holds one (shown to the views told of the
  // walk's end over the current row, a pending change of that row's own not shown), else left
  // the walk's last row in the fields.
  const bool Walking = FProcessingUpdates && FNodeList->FProcessingUpdates;
  TDA_Node* N = Walking ? FNodeList->CachedUpdateRef().Node : FNodeList->CurRef().Node;
  // There the current row shows what the cache holds of it: a read of it that is due comes with
  // the re-scroll that ends the apply or take-back (RunUpdatesWalk), which leaves it when the
  // server no longer holds it. Read here already, it stood on as read, and was not left.
  if (FProcessingUpdates && !Walking && N && !FNodeList->IsSentinel(N) && N->RecordData() &&
      N->RecordLen() > 0 && N->OldRecLen() >= 0 && !NeedCursor) {
    F->SetRowNode(N);
    F->LoadFromNode(false, true);
    return true;
  }
  bool Ok;
  {
    // A row with nothing loaded is read as any read of it after the walk.
    TRestore<bool> Processing(FProcessingUpdates, Walking);
    Ok = FFieldsCursor->QuickFetch(N, NeedCursor, KeepCursor, false);
  }
  if (Ok && N && !FNodeList->IsSentinel(N)) {
    if (HasRF(N->RowFlags, rfNeedCalcFields)) {
      CalculateFields();
      N->RowFlags &= ~RF(rfNeedCalcFields);
    }
    TDA_Row* B = GetBufferFields();
    // Only into a buffer row that stands on the row: one the filter's questions (or a lookup)
    // left on another row held this row's values under that row's name, and the next question
    // about that row, finding the buffer row on it, judged it by them.
    if (N == FNodeList->BufRef().Node && B != F && B->RowNode() == N) {
      const std::size_t Len = std::min(F->BufferLength(), B->BufferLength());
      std::memcpy(B->RowBuffer(), F->RowBuffer(), Len);
      std::memcpy(B->OldBuffer(), F->OldBuffer(), Len);
    }
  }
  return Ok;
}

bool TDA_BDataset::CheckRecordFilter(TDA_Row* ARow) {
  if (ARow->RowState() == rsNone) return true;
  bool Result = FFilterItems ? FFilterItems->GetResult(ARow) : true;
  if (Result && FOnFilterRecord) FOnFilterRecord(this, ARow, Result);
  return Result;
}

void TDA_BDataset::SysBeforeScroll() {
  if (FScrollEventsHeld) return;
  // The move goes on from the row it was asked from: a write heard during the edit its check
  // ends waits for the move's end. Read in before, a row the server no longer had moved the
  // dataset on by itself, and the move then skipped a row.
  TRestore<bool> Hold(FHoldHeardWrite, true);
  TDA_Dataset::SysBeforeScroll();
}

void TDA_BDataset::SysAfterScroll() {
  FFieldsCursor->KillCursor();
  if (FScrollEventsHeld) return;
  ++FScrollsTold;
  // Before the after-scroll handler, which then sees the row as the server has it. Within the
  // move's own scroll step: the move's AfterScroll is the one shown.
  TakeInHeardWrite(false);
  TDA_Dataset::SysAfterScroll();
}

// ---- Open and close ----------------------------------------------------------------------------------

void TDA_BDataset::SysJustBeforeOpen() {
  if (FOpenBookmark.empty() && FOpenRefineStr.empty())
    FRefineZone = rzTop;
  else if (GetHorizontalRefinement())
    FRefineZone = rzMid;
  TDA_Dataset::SysJustBeforeOpen();
}

void TDA_BDataset::SysJustAfterOpen() {
  if (!Active() || TDA_Dataset::GetStatementType() != stExecProcedure) {
    TDA_Dataset::SysJustAfterOpen();
    // A window opened at a refine value stands before its first row, which is not the beginning
    // of the rows (those before the value are read only when asked for): the first row is
    // fetched as a plain open fetches it. Left there, the open query stood on no row, at neither
    // end, its columns empty, and the first move down only reached the row it opened at.
    if (Active() && FRefineZone == rzMid && FAutoFetchFirst && !GetKeySource() &&
        FNodeList->CurBof() && !GetBof())
      SysMoveBy(1);
    return;
  }
  // An executed procedure opens no cursor: its one returned row is already in the dataset's
  // own row (the execute was a singleton) and becomes the only node. The refine zone says that
  // no cursor stands behind the buffer, but the buffer keeps both its ends: with either end
  // left open a move past the row would ask for a cursor there is none of. A failure here
  // leaves the dataset closed, not active without its row.
  auto Undo = OnScopeFailure([this] { Close(); });
  MORVELT_ASSERT(WasSingleton());
  FRefineZone = rzSingle;
  AfterFetchCursorRow(this);
  SysAfterFetchCursorEof(false);
  TDA_Dataset::SysJustAfterOpen();
}

void TDA_BDataset::SysBeforeOpen() {
  if (!FOpenRefineStr.empty() && GetHorizontalRefinement())
    FRefineZone = rzMid;
  else if (FOpenEof)
    FRefineZone = rzBot;
  else
    FRefineZone = rzTop;
  TDA_Dataset::SysBeforeOpen();
}

void TDA_BDataset::SysAfterOpen() {
  FSyncChainPos[0] = FSyncChainPos[1] = 0;
  Fields()->SetRowNode(nullptr);
  GetBufferFields()->SetRowNode(nullptr);
  // Synthetic keys start again at 1, unless nodes kept from before the open still carry keys
  // of that numbering: then the count goes on, so that a new row never takes over a kept node
  // (its selection, its cached change) that belonged to another row.
  if (FNodeList->FTempCount == 0) FLastAllocatedKeyVal = 0;
  // A cached edit parked by the close whose key this read from the top has not brought yet is
  // settled when its key comes or when the read reaches the end of the rows (gone on the server:
  // listed in its place as found gone). The open reads on to there. Settled by the first walk of
  // the rows reaching the end, the row was placed behind that walk, which passed it by, and a
  // count taken before the end missed it. Paid only while such an edit waits, and only up to its
  // row when the server still has it. Only for an edit this read lists: a detail's edit under
  // another master row stays parked whatever this read brings, and reading on for it made every
  // scroll of the master read all the detail rows of each row it came to.
  // Without a master every such edit is listed here: nothing to ask (asking reads its row).
  const bool AskListed = GetMasterSource() != nullptr;
  // So does a kept edit found gone that the open linked ahead of a row not its own, until its
  // key comes (taken in there) or the end of the rows (PerformFetches reads on the same).
  const auto Due = [this, AskListed] {
    return FNodeList->TopPlacedUnsure() > 0 ||
           (AskListed ? FNodeList->EditedRowsDueHere() : FNodeList->EditedRowsDue());
  };
  if (FRefineZone == rzTop && !GetUnidirectional() && Due() && !ReadingOnHeld()) {
    const Integer Gen = FFetchingAbortedGen;
    BeginCallbackFetching();
    auto End = OnScopeExit([this] { EndCallbackFetching(); });
    while (Due() && Active() && !FCursorEof && FCursorIsOpen &&
           Gen == FFetchingAbortedGen)
      SysFetchNext();
  }
  // A read from the middle reads on the same, downwards and then upwards (its rows come from the
  // cursors that read from the window's start, asked as a move asks them): the edit is settled
  // once both ends are in, its key not among the rows. Settled only by a read from the top, such
  // an edit stood on no row of the window: listed nowhere, counted nowhere, and its bookmark
  // missed it. Paid, as there, only while such an edit waits, up to its row when the server
  // still has it.
  if (FRefineZone == rzMid && Due() && !ReadingOnHeld()) {
    const Integer Gen = FFetchingAbortedGen;
    BeginCallbackFetching();
    auto End = OnScopeExit([this] { EndCallbackFetching(); });
    for (const bool Down : {true, false})
      while (Due() && Active() && !(Down ? FNodeList->FBufferHasEof : FNodeList->FBufferHasBof) &&
             Gen == FFetchingAbortedGen) {
        bool Aborted = false;
        NeedRecords(FNodeList.get(), Down, Aborted, 1);
        if (Aborted) break;
      }
  }
  TDA_Dataset::SysAfterOpen();
}

void TDA_BDataset::SysAfterClose() {
  // The next open reads every row: a write heard during an edit is no longer owed.
  FRefreshDML = FHeardWriteRefused = false;
  FHeardWriteRow.clear();
  for (TDA_Dataset* C :
       {static_cast<TDA_Dataset*>(FFieldsCursor), static_cast<TDA_Dataset*>(FBufferCursor)})
    C->Close();
  for (TDA_Dataset* C :
       {static_cast<TDA_Dataset*>(FDescCursor), static_cast<TDA_Dataset*>(FGetBofCursor),
        static_cast<TDA_Dataset*>(FSyncBofCursor1), static_cast<TDA_Dataset*>(FSyncBofCursor2),
        static_cast<TDA_Dataset*>(FSyncBofCursor3), static_cast<TDA_Dataset*>(FSyncEofCursor1),
        static_cast<TDA_Dataset*>(FSyncEofCursor2), static_cast<TDA_Dataset*>(FSyncEofCursor3)})
    if (C) C->Close();
  TDA_Row* F = Fields();
  const bool Store = (FCursorIsKeyFields || F->BlobCount() > 0 || F->ArrayCount() > 0) &&
                     (GetRefreshing() || FOrderingItemNoChanging > 0);
  FNodeList->RemoveRecords(Store, FFetchWholeRows, GetKeyLinksExist());
  F->ClearBuffers(rsNone);
  F->SetRowNode(nullptr);
  GetBufferFields()->ClearBuffers(rsNone);
  GetBufferFields()->SetRowNode(nullptr);
  if ((!GetRefreshing() && FRefiningIncSearch == 0) || FOrderingItemNoChanging > 0) {
    if (FLocateCursor) FLocateCursor->Close();
    if (FFilterCursor) FFilterCursor->Close();
  }
  CheckTransactionFlagForCachedUpdates();
  TDA_Dataset::SysAfterClose();
}

// ---- Prepare and unprepare -----------------------------------------------------------------------------

void TDA_BDataset::AllocateFetchBuffer() {
  FreeFetchBuffer();
  TDA_Row* F = Fields();
  XSQLDA* Src = F->PSQLDA();
  if (!Src) return;
  const bool V2 = Src->version == SQLDA_VERSION2;
  const std::size_t DaLen =
      static_cast<std::size_t>(XSQLDA_LENGTH(Src->sqln, V2 ? SQLDA_VERSION2 : SQLDA_VERSION1));
  FCursorFetchPSQLDA = static_cast<XSQLDA*>(std::malloc(DaLen));
  std::memcpy(FCursorFetchPSQLDA, Src, DaLen);
  FCursorFetchBufferLen = F->BufferLength();
  FCursorFetchBuffer =
      static_cast<Byte*>(std::calloc(FCursorFetchBufferLen ? FCursorFetchBufferLen : 1, 1));
  // Null indicator, then data (a VARCHAR's length word included), column after column.
  Byte* P = FCursorFetchBuffer;
  for (Integer i = 0; i < FCursorFetchPSQLDA->sqld; ++i) {
    TDA_VarRef V = TDA_VarRef::At(FCursorFetchPSQLDA, i);
    // Every fetched column reports its null state here, NOT NULL ones too: the buffer has an
    // indicator for each and the merge reads it.
    V.Set_sqltype(static_cast<ISC_SHORT>(V.sqltype() | 1));
    V.Set_sqlind(reinterpret_cast<short*>(P));
    P += 2;
    V.Set_sqldata(reinterpret_cast<char*>(P));
    const Integer T = V.sqltype() & ~1;
    P += V.sqllen() + (T == SQL_VARYING ? 2 : 0);
  }
}

void TDA_BDataset::FreeFetchBuffer() {
  std::free(FCursorFetchPSQLDA);
  FCursorFetchPSQLDA = nullptr;
  std::free(FCursorFetchBuffer);
  FCursorFetchBuffer = nullptr;
  FCursorFetchBufferLen = 0;
}

void TDA_BDataset::SysAfterPrepare() {
  TDA_Dataset::SysAfterPrepare();
  MORVELT_ASSERT(GetConnection() && !FCursorFetchPSQLDA && !FCursorFetchBuffer);
  AllocateFetchBuffer();
}

void TDA_BDataset::SysBeforeUnprepare() {
  TDA_Dataset::SysBeforeUnprepare();
  for (TDA_Dataset* C :
       {static_cast<TDA_Dataset*>(FDescCursor), static_cast<TDA_Dataset*>(FGetBofCursor),
        static_cast<TDA_Dataset*>(FSyncBofCursor1), static_cast<TDA_Dataset*>(FSyncBofCursor2),
        static_cast<TDA_Dataset*>(FSyncBofCursor3), static_cast<TDA_Dataset*>(FSyncEofCursor1),
        static_cast<TDA_Dataset*>(FSyncEofCursor2), static_cast<TDA_Dataset*>(FSyncEofCursor3),
        FLocateCursor, FFilterCursor})
    if (C) C->SysDeallocate(true);
}

void TDA_BDataset::SysAfterUnprepare() {
  delete FFilterItems;
  FFilterItems = nullptr;
  FKeyVARMap.clear();
  FKeyDataCopies = TKeyDataCopies{};
  TDA_Dataset::SysAfterUnprepare();
  FFieldsCursor->SysDeallocate(true);
  FBufferCursor->SysDeallocate(true);
  FreeFetchBuffer();
  SysDeallocateSeekCursors();
}

void TDA_BDataset::SysDeallocateSeekCursors() {
  if (FSeekStatement) {
    TDA_Cursor* S = FSeekStatement;
    FSeekStatement = nullptr;
    S->Free();
  }
  if (!FSeekCursor) return;
  if (FSeekCursorActive) {
    TDA_StatusVector Status{};
    const ISC_STATUS Rc = DA_Session()->isc_dsql_free_statement(Status.data(), &FSeekCursor, 1);
    if (TDA_Connection* C = GetConnection()) C->TouchKeepAlive();
    FSeekCursorActive = false;
    if (Rc) {
      // The handle goes back in any case; the failure goes to the session's error handlers
      // without being raised. This runs in the prepare of a new text and in every unprepare
      // (the one of a dataset being freed too): neither may fail because an old seek statement
      // could not be closed, since giving its handle back frees it all the same.
      auto Release = OnScopeExit([this] {
        if (TDA_Connection* C = GetConnection()) C->DeallocateStmtHandle(FSeekCursor, true);
        FSeekCursor = 0;
        FSeekCursorPrepared = false;
      });
      DA_Session()->HandleException(this, Rc, Status, false);
      return;
    }
  }
  if (TDA_Connection* C = GetConnection()) C->DeallocateStmtHandle(FSeekCursor, true);
  FSeekCursor = 0;
  FSeekCursorPrepared = false;
}

// ---- Search and execution --------------------------------------------------------------------------------

void TDA_BDataset::SysBeforeSearch() {
  if (FNodeList) FNodeList->RemoveRecords(false, FFetchWholeRows, GetKeyLinksExist());
  TDA_Dataset::SysBeforeSearch();
  for (TDA_Row* R : {Fields(), GetBufferFields()}) {
    R->ClearBuffers(rsNone);
    R->SetRowNode(nullptr);
  }
}

void TDA_BDataset::SysAfterExecuteForOutput() {
  FFieldsCursor->GetParamsData();
  FBufferCursor->GetParamsData();
  if (!GetRefreshing() && FOrderingItemNoChanging == 0)
    FNodeList->RemoveRecords(FCursorIsKeyFields, FFetchWholeRows, GetKeyLinksExist());
  // The rows are read anew (a refresh removed them at its close): nothing refused yet, and a
  // count kept from the rows listed before is no count of these rows' listing.
  FListRefusedRow = FCursorCountFromList = false;
  FNodeList->AfterExecute(FRefineZone);
  // Read from the bottom, a pending new row waits for the row it followed to come up the read.
  // When another writer removed that row it never comes: the seek statement tells such rows
  // before the first row is read, and they go last now, where a read from the top puts them
  // too. Left to the beginning of the rows, one went last behind a walk up from Last. Read from
  // the middle the same rows go last once the rows read downwards end (a walk up from the end
  // passed their place otherwise).
  if ((FNodeList->FBottomRead || FNodeList->FWindowRead) && FNodeList->NewRowsWaiting() &&
      FKeyLinks->Count() > 0 && !FKeySQLSelect.empty() && Prepared()) {
    TDA_Row* Key = GetKeyFields();
    const RawByteString Kept = DA_HexToBookmark(Key->RowData());
    auto Back = OnScopeExit([&] { Key->SetRowData(DA_BookmarkToHex(Kept)); });
    FNodeList->LinkWaitingForRowsGone([&](const std::string& After) {
      std::memcpy(Key->RowBuffer(), After.data(), After.size());
      return SysLookupKeyForBufferFields();
    });
  }
  TDA_Dataset::SysAfterExecuteForOutput();
}

bool TDA_BDataset::SysFetchSingle() { return TDA_Dataset::SysFetchSingle(); }

// ---- Edit, post and cancel -----------------------------------------------------------------------------

void TDA_BDataset::SysBeforeEdit() {
  TDA_Node* N = CurrentNode();
  // An applied new row is edited as a row of the server: its kept records are those a rollback
  // puts back, and its edit is posted as a change made after the apply.
  if (FCachedUpdates && N && HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfApplied)) {
    MORVELT_ASSERT(HasRF(N->RowFlags, rfPos) || HasRF(N->RowFlags, rfNeg));
    TDA_NodeExtra& E = N->Extra();
    if (!E.CurRecInfo) E.CurRecInfo = new TDA_CachedRecInfo();
    if (!E.CurRecInfo->OrigOldRecData) {
      TDA_Row* F = Fields();
      if (N->OldRecData()) {
        const Integer OldLen = N->OldRecLen() < 0 ? -N->OldRecLen() : N->OldRecLen();
        E.CurRecInfo->OrigOldRecLen = OldLen;
        E.CurRecInfo->OrigOldRecData = static_cast<Byte*>(std::malloc(OldLen));
        std::memcpy(E.CurRecInfo->OrigOldRecData, N->OldRecData(), OldLen);
      }
      if (N->RecordData()) {
        E.CurRecInfo->OrigNewRecLen = N->RecordLen();
        E.CurRecInfo->OrigNewRecData = static_cast<Byte*>(std::malloc(N->RecordLen()));
        std::memcpy(E.CurRecInfo->OrigNewRecData, N->RecordData(), N->RecordLen());
      }
      // The contents the row carries go with its records: a cancel puts both back.
      KeepOrigBlobs(N);
      PutRecord(N, F->PSQLDA(), F->RowBuffer(), rbtNewRec);
      PutRecord(N, F->PSQLDA(), F->OldBuffer(), rbtOldRec);
    }
  }
  TDA_Dataset::SysBeforeEdit();
}

void TDA_BDataset::SysAfterPost() {
  // A row written ahead (post-retained) stays in its edit cycle: neither filtered nor left here.
  // Moved to a visible neighbour while still inserting or editing, the next Post would write
  // over that neighbour, a Cancel would delete it on the server, and a detail posted under the
  // new master row would take the neighbour's key. The filter is asked at the final post.
  const bool Hidden =
      !IsPostRetaining() && FNodeList->AdjCurrentFilFlag(!CheckRecordFilter(Fields()));
  if (Hidden) {
    SysAdjustCurrentRow(false, true);
    FCursorRecordCountValid = false;
  }
  SyncBufferFields();
  CheckTransactionFlagForCachedUpdates();
  if (FCursorRecordCountValid && !FCachedUpdates) {
    // A new row written ahead (post-retained) is counted by its insert state until its last
    // post: a cancel deletes it again.
    if (FPostedState == dssInsert && !IsPostRetaining()) ++FCursorRecordCount;
    if (FPostedState == dssDelete) --FCursorRecordCount;
  }
  // A detail row whose link values the user set to another master row's key belongs to that
  // row now. Left in the buffer, it was shown, found and counted under the master row it left
  // until the master moved; it goes to the rows of other master rows, as a row whose change is
  // taken back does (parked while it holds anything cached, else let go: the server has it).
  // Not while the rows follow a master key change (opened on the key that goes, they name the
  // new one on purpose).
  if (!Hidden && !IsPostRetaining() && !FOpenOnLinkParams && FPostedState != dssDelete &&
      RowLeavesMasterRow(Fields())) {
    ParkRowLeavingMaster(CurrentNode());
    SysAdjustCurrentRow(false, true);
    FCursorRecordCountValid = false;
  }
  TDA_Dataset::SysAfterPost();
  // Not for the post a close makes on its way out: the next open reads every row afresh, and
  // reading them again now refused the close ("Dataset is currently open").
  // Nor for a retaining post, after which the edit goes on: reading the rows again there ended
  // the edit (the dataset browsed on, the values typed since went into a new edit, and a cancel
  // left a new row written ahead on the server). The write waits for the edit's own end.
  if (FRefreshDML && !IsPostRetaining()) {
    FRefreshDML = FHeardWriteRefused = false;
    FHeardWriteRow.clear();
    if (FClosePending) return;
    // One step for the scroll events: a pair on the posted row, or none inside the scroll step of
    // the move whose check posted (FHoldHeardWrite), which runs its own pair around it. A plain
    // reading of the keys ran the reopen's BeforeScroll before the first row, where the dataset
    // never rests, and in a move's check two BeforeScroll before the move's own.
    const bool AtEof = GetEof() && !GetBof(), AtBof = GetBof() && !GetEof();
    RereadKeysAtRest(AtEof, AtBof, !FHoldHeardWrite);
  }
}

void TDA_BDataset::SysAfterCancel() {
  SyncBufferFields();
  CheckTransactionFlagForCachedUpdates();
  // A write another dataset made while this one was editing waited for the post; the edit given
  // up, it is taken in now: forgotten, the row showed what it held before (also when the server
  // no longer had it), and a new row stayed out, until a later post here refreshed the rows.
  // Right here only for a cancel asked as such: one that starts a delete, a move, a close or a
  // revert goes on with the row it was asked for, and reading the rows in between moved off a
  // row the server no longer had (the delete or revert then took the next row). The write stays
  // owed, and that step takes it in once it is done (a check, a move), or its post does (a
  // delete); a close lets it go (SysAfterClose).
  // The after-cancel handler may refuse: the cancel is done all the same, so the write is taken
  // in all the same, and the handler's error still reaches the caller.
  // The handler's own steps are not the cancel the caller asked for: a delete it starts cancels
  // the edit it began on its way, and that cancel must not read the rows in between either (the
  // delete then took the row after the one it was asked for).
  if (FRefreshDML) FHeardWriteRow = GetBookmark();
  const bool Asked = FCancelAsked;
  TRestore<bool> NotAsked(FCancelAsked, false);
  auto TakeIn = OnScopeExitReporting(this, [this, Asked] {
    if (Asked) TakeInHeardWrite();
  });
  TDA_Dataset::SysAfterCancel();
}

void TDA_BDataset::CheckBrowseMode() {
  // A check ends an unchanged edit as a cancel: a write heard during the edit is taken in once
  // the check is done (also when the after-cancel handler refused), since no post here follows
  // to take it in. The check a move or a find starts with leaves it to the move's end.
  // At rest, a write owed because a BeforeScroll refused its reading waits for the move the
  // check starts (First, Last): read here, that move ran the scroll events twice.
  // The check First and Last start with leaves it to their move in every case (MoveToEnd): that
  // move reads it before it lands, so that one BeforeScroll and one AfterScroll run. Read here,
  // the scroll events ran twice, once for this reading and once for the move.
  const bool EndsEdit = GetNeedToPost();
  const bool EndMove = std::exchange(FEndMoveCheck, false);
  auto TakeIn = OnScopeExitReporting(this, [this, EndsEdit, EndMove] {
    if (!EndMove && (EndsEdit || !FHeardWriteRefused)) TakeInHeardWrite();
  });
  // A changed edit this check posts reads the keys for the write within First's or Last's own
  // scroll step (SysAfterPost), with no scroll events of its own: as a check of its own reads
  // it, its AfterScroll was held back behind the move's and two BeforeScroll ran for one.
  TRestore<bool> Hold(FHoldHeardWrite, FHoldHeardWrite || EndMove);
  TDA_Dataset::CheckBrowseMode();
}

bool TDA_BDataset::HeardWriteOwedAtRest() {
  // Not while a step goes on with the current row (a move, a find, a revert, a fetch), while
  // the row is edited again, nor while the dataset closes or refreshes (the next open reads
  // every row).
  return FRefreshDML && !FHoldHeardWrite && !GetNeedToPost() && !FRevertingRecord && !FFetching &&
         !FClosePending && !GetRefreshing() && !GetOpenPending() && !IsDestroying() && Active();
}

void TDA_BDataset::TakeInHeardWrite(bool AScrollEvents) {
  if (!HeardWriteOwedAtRest()) return;
  const RawByteString Row = std::exchange(FHeardWriteRow, RawByteString());
  TRestore<bool> Hold(FHoldHeardWrite, true);
  // The row the edit was on is read again where it stands (a row the server no longer has
  // leaves the list, the next row takes its place when it was the current one), then the keys,
  // for a row another dataset added; the current row stays.
  // Past one end of the rows (the move that ended the edit went past the last or first row)
  // there is no row to keep: the keys are read and the dataset goes back past that end. Left
  // where the reading put it, Eof (Bof) was lost; left waiting for a move onto a row, First
  // and Last landed on the first and last row the buffer held before, and a row the write put
  // ahead of it was passed by. Without rows (past both ends at once, an insert into an empty
  // dataset cancelled) the rows read are shown: left waiting, no move ever landed on a row,
  // and a row another dataset added was never shown.
  // The write is let go before the reading: a reading that fails is not tried again at every
  // later move.
  const bool AtEof = GetEof() && !GetBof(), AtBof = GetBof() && !GetEof();
  FRefreshDML = FHeardWriteRefused = false;
  if (!Row.empty())
    InvalidateBookmark(Row);
  else if (!AtEof && !AtBof)
    InvalidateBookmark(GetBookmark());
  RereadKeysAtRest(AtEof, AtBof, AScrollEvents);
}

void TDA_BDataset::SysCancelEditedRow() {
  RestoreEditedRow();
  // An edited key column re-files the node under the edited key as soon as the key row is
  // brought up to date (reading the bookmark during the edit, a post the server refused). The
  // row is filed again under the key its restored values give: left under the edited key, a
  // bookmark of that key (another row's) would land on this row, and this row's bookmark would
  // name a key it does not have.
  if (FState == dssEdit) SysUpdateKeyData(false);
}

void TDA_BDataset::RestoreEditedRow() {
  TDA_Node* N = CurrentNode();
  if (!N || FState != dssEdit) {
    TDA_Dataset::SysCancelEditedRow();
    return;
  }
  // A new row's edit put the fields into the node at its start (SysBeforeEdit): the records
  // from before the edit come back first.
  if (FCachedUpdates && HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfApplied))
    FNodeList->RevertNodeOrigBuffers(N);
  // A row with a pending cached change shows what was last posted: the node's record. The
  // plain cancel goes back to the fields' old buffer, which here holds the row as the server
  // has it (or as first inserted): that would show, and on the next post write, the row
  // without the changes posted to the cache.
  // The load also gives the row's blob and array nodes the contents posted to the cache, and
  // drops what the cancelled edit typed; emptying the node's carriers after it lost the
  // contents posted before the edit, and the next apply wrote the column empty.
  if ((HasRF(N->RowFlags, rfInserted) || HasRF(N->RowFlags, rfEdited)) && N->RecordData()) {
    Fields()->LoadFromNode(true, true);
    return;
  }
  TDA_Dataset::SysCancelEditedRow();
}

bool TDA_BDataset::CurrentRowIsInserted() {
  TDA_Node* N = FNodeList ? CurrentNode() : nullptr;
  return N && HasRF(N->RowFlags, rfInserted);
}

void TDA_BDataset::RevertRecord() {
  // Called while the cached rows are walked (a row handler of the apply), as ApplyUpdates and
  // CancelUpdates are, nothing is done: the fields hold the walk's row in the walk's state, and
  // taking it back there took a new row out of the list under the walk, which went on with a
  // row that was freed.
  if (FProcessingUpdates) return;
  if (FState == dssInsert) {
    SysCancel();
    return;
  }
  // A cached new row with detail rows written to the server under it is refused as its Cancel
  // is while it is being inserted: reverted, it would leave those rows without a master row.
  // So is a new row already applied with no change since: its revert is a delete the next
  // apply writes, which would leave them so too (or, with a foreign key, fail on every apply
  // while the change stayed in the cache). The dataset cannot tell whether the server has such
  // a key, so it refuses in both cases, as for a row not applied.
  if (!FRevertingRecord && CurrentRowIsInserted() &&
      (!HasRF(CurrentNode()->RowFlags, rfApplied) ||
       !FNodeList->ChangedAfterApply(CurrentNode())) &&
      DetailRowsPostedUnderCurrentRow()) {
    SysStateChanged();
    throw EDA_DatasetError(this, E_CannotCancelWithPostedDetails);
  }
  if (GetNeedToPost()) SysCancel();
  if (FRevertingRecord) return;
  TRestore<bool> Guard(FRevertingRecord, true);
  TDA_Row* F = Fields();
  if (F->RowState() == rsNone) return;
  TDA_Node* N = CurrentNode();
  if (!N) return;
  // The row shows its node's record again; with those values it may no longer pass the filter
  // (or pass it again).
  // The details' cached rows that followed a key the change gave the row follow it back; the
  // details are held still until then, so that they still hold those rows.
  const TDetailLinkValues Links = DetailLinkValues();
  // A kept edit of a row the server no longer holds, taken back, leaves the row nothing to be
  // listed for: it is read once more here, as CancelUpdates reads it, and found gone it leaves
  // where it stands, the dataset moving on to the row after it. Shown on, it held the values
  // from before the edit, which the server no longer has, counted until the next move.
  // Not while a step that goes on with the current row runs (a move's before-scroll step, the
  // reading of a heard write, a master delete's walk, the reverts ahead of CancelUpdates' walk):
  // the row keeps its read mark and that step's own visit, or the next one, finds it gone.
  // Moved on here, the step's move ran its scroll events a second time inside its own, and a
  // refusal broke off a walk with changes still to take back.
  const bool LeavesIfGone = HasRF(N->RowFlags, rfGoneOnServer) && !FHoldHeardWrite &&
                            !FScrollEventsHeld && !FWalkingForMasterDelete &&
                            !FRevertingForCancel;
  const auto ShowNodeRecord = [&](bool KeyData) {
    {
      DisableControls();
      auto Enable = OnScopeExit([this] { EnableControls(); });
      if (N->RecordData())
        GetRecord(F->PSQLDA(), N->RecordLen(), N->RecordData(), F->RowBuffer());
      DetailsFollowLinkValues(Links);
    }
    F->CancelBlobBuffers();
    if (KeyData) SysUpdateKeyData(false);
    CheckTransactionFlagForCachedUpdates();
    // The change taken back had given the row the master's key (it followed a master key
    // edit): it names another key again and leaves this master row.
    if (!FWalkingForMasterDelete && RowLeavesMasterRow(F)) {
      // The current row of a cancel whose reverts hold the scroll events: its leave is the one
      // move the program hears, its BeforeScroll where it stands. Under the hold it moved on
      // with no scroll event at all.
      const bool Heard = FRevertingForCancel && N == FCancelStoodRow;
      TRestore<bool> Release(FScrollEventsHeld, Heard ? false : FScrollEventsHeld);
      if (Heard) {
        try {
          SysBeforeScroll();
        } catch (Exception&) {
          // Refused: the row stands where it stood until its master row is read again. The
          // refusal holds this move only: the cancel takes every other change back first and
          // hands it on after (raised here, it broke off the cancel with changes pending).
          FCancelLeaveRefused = std::current_exception();
          SysStateChanged();
          DataChange();
          return;
        }
      }
      ParkRowLeavingMaster(N);
      SysAdjustCurrentRow(false, true);
      return;
    }
    if (FOnFilterRecord || FFilterItems) {
      const bool Hides = !CheckRecordFilter(F);
      // The row hidden by the values it has again leaves for the row after it: one move, its
      // BeforeScroll where it stands (the move ran its AfterScroll alone, and the program could
      // not refuse it). Refused, the row stays where it stands with those values, shown until
      // the filter is asked about it again.
      if (Hides && FNodeList->Filtered() && !HasRF(N->RowFlags, rfFiltered)) {
        auto Refused = OnScopeFailure([this, N] {
          N->RowFlags |= RF(rfShownAgainstFilter);  // the next switch on asks about it again
          SysStateChanged();
          DataChange();
        });
        SysBeforeScroll();
      }
      if (FNodeList->AdjCurrentFilFlag(Hides)) {
        FCursorRecordCountValid = false;
        SysAdjustCurrentRow(false, true);
        return;
      }
    }
    if (LeavesIfGone && LeaveCurrentRowFoundGone()) return;
    DataChange();
  };
  // A row whose change is applied holds that change on the server until the transaction ends.
  // Taken out of the cache like a change not written yet, the server kept a row or values the
  // cache no longer knew of and the commit made them final. Only a change made since the apply
  // is taken back (the row shows what the apply wrote); an applied new row with none goes as a
  // delete the next apply writes, and an applied edit stays, ended by the commit or rollback.
  if (HasRF(N->RowFlags, rfApplied)) {
    // An applied new row with no change since goes as a new row not applied goes: a detail row
    // being inserted under it is cancelled (posted, it would stand under a row taken back), and
    // the details' cached rows under it go along (refused above while any stand on the server).
    const bool TakesInsertBack =
        HasRF(N->RowFlags, rfInserted) && !FNodeList->ChangedAfterApply(N);
    {
      TRestore<bool> Inserted(FRevertingInsert, TakesInsertBack);
      ProcessLinkEvent(setCheckBrowseMode, 0);
    }
    if (!FNodeList->RevertChangeAfterApply(N)) {
      if (!HasRF(N->RowFlags, rfInserted)) return;
      FNodeList->PostUpdate(N, rfDeleted);
      CheckTransactionFlagForCachedUpdates();
      if (FNodeList->FilterDel()) {
        SysAdjustCurrentRow(false, true);
        return;
      }
      SysStateChanged();
      DataChange();
      return;
    }
    ShowNodeRecord(true);
    return;
  }
  if (HasRF(N->RowFlags, rfInserted)) {
    {
      TRestore<bool> Inserted(FRevertingInsert, true);
      ProcessLinkEvent(setCheckBrowseMode, 0);
    }
    SysAdjustCurrentRow(true, true);
    CheckTransactionFlagForCachedUpdates();
    SysStateChanged();
    return;
  }
  ProcessLinkEvent(setCheckBrowseMode, 0);
  // A buffer row left on the row holds the change about to be taken back: read again when next
  // used (as after CancelUpdates, NodeCancelUpdate).
  if (TDA_Row* B = GetBufferFields(); B != Fields() && B->RowNode() == N) B->SetRowNode(nullptr);
  FNodeList->RevertNode(N, true);
  ShowNodeRecord(false);
}

void TDA_BDataset::SysProcessUpdates(TDA_CachedUpdatesProcess aProcess) {
  // A transaction that posting to the server started is activated once, unless something
  // activated it again meanwhile.
  auto CheckActivation = [this] {
    TDA_Transaction* T = FPostToServerTran;
    if (!T) return;
    FPostToServerTran = nullptr;
    if (T->ActivateSequence() == FPostToServerSeq) T->Activate();
  };
  const TDA_DatasetState Saved = FState;
  DisableControls();
  auto Enable = OnScopeExit([this] { EnableControls(); });
  // Also when a row fails: the rows before it were processed, so the controls hear of the
  // change and the transaction learns whether updates are still pending.
  auto Finish = OnScopeExit([&] {
    FState = Saved;
    if (Active()) {
      SysScrollCurrent(false, false);
      // A one-way cursor the walk left on the row it deleted in the cache (the walk reads no row
      // on for it) shows no row there, as after the delete: loaded, its fields showed the row
      // the apply deleted while deleted rows are hidden.
      if (GetUnidirectional() && FNodeList->CurrentHidden()) Fields()->ClearBuffers(rsNone);
      SysStateChanged();
      DataChange();
    }
    CheckTransactionFlagForCachedUpdates();
  });
  CheckActivation();
  {
    // Rows written before a row failed are written all the same: the transaction is told, or
    // it would keep waiting for an activation and refuse every later apply as pending.
    auto Written = OnScopeFailure(CheckActivation);
    // The rollback takes away the blobs the applies wrote: a row whose record still names one
    // carries the contents kept for it again (the node list does not know the record layout).
    if (aProcess == cupRollback && !FNodeList->FProcessingUpdates)
      if (XSQLDA* D = Fields()->PSQLDA())
        for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next)
          if (It->Node != FNodeList->FWrittenAfterEnd) ReturnWrittenBlobs(It->Node, D);
    FNodeList->ProcessUpdates(aProcess);
  }
  ParkRowsLeavingMaster();
  CheckActivation();
}

// ---- Cached-update bookkeeping --------------------------------------------------------------------------

bool TDA_BDataset::GetUpdatesPending() {
  if (!FNodeList) return false;
  const TDA_NodeList& L = *FNodeList;
  // A row changed again after its apply keeps its applied mark until the change is written.
  return L.FCachedEditCount - L.FCachedEditCountApplied >= 1 ||
         L.FCachedInsertCount - L.FCachedInsertCountApplied >= 1 ||
         L.FCachedDeleteCount - L.FCachedDeleteCountApplied >= 1 ||
         L.ChangedAfterApplyCount() > 0;
}

Integer TDA_BDataset::GetUpdateStatus() {
  TDA_Node* N = Fields()->RowNode();
  if (!N) return ustUnmodified;
  if (HasRF(N->RowFlags, rfDeleted)) return ustDeleted;
  if (HasRF(N->RowFlags, rfInserted)) return ustInserted;
  if (HasRF(N->RowFlags, rfEdited)) return ustModified;
  return ustUnmodified;
}

void TDA_BDataset::CheckTransactionFlagForCachedUpdates() {
  if (!FNodeList) return;
  const bool Flag = FNodeList->GetUpdatesPending() || (FCachedUpdates && GetNeedToPost());
  if (Flag == FTransactionCachedUpdatesFlag) return;
  FTransactionCachedUpdatesFlag = Flag;
  TDA_Transaction* T = GetTransaction();
  if (TDA_Transaction* U = GetTransactionForUpdates()) {
    if (T) T->SysAdjustCachedUpdatePendingCount(this, false);
    U->SysAdjustCachedUpdatePendingCount(this, Flag);
  } else if (T) {
    T->SysAdjustCachedUpdatePendingCount(this, Flag);
  }
}

// ---- Calculated fields ----------------------------------------------------------------------------------

void TDA_BDataset::CalculateFields() {
  if (!Prepared() || !GetIsSelectSQL()) return;
  TDA_Row* F = Fields();
  if (F->CalcCount() > 0 && !F->CalculatingFields()) F->CalculateFields();
  if (!F->CalculatingFields() && F->RowState() != rsNone) {
    F->SetCalculatingFields(true);
    auto Done = OnScopeExit([F] { F->SetCalculatingFields(false); });
    KeyToChildAction(kcaUpdateKeyDescCalcFields, F);
  }
  if (!GetNeedToPost())
    if (TDA_Node* N = F->RowNode()) PutRecord(N, F->PSQLDA(), F->RowBuffer(), rbtNewRec);
  TDA_Row* B = GetBufferFields();
  if (B != F && B->RowNode() == F->RowNode()) {
    if (F->RowState() == rsNone) {
      B->ClearBuffers(rsNone);
    } else {
      const std::size_t Len = std::min(F->BufferLength(), B->BufferLength());
      std::memcpy(B->RowBuffer(), F->RowBuffer(), Len);
      std::memcpy(B->OldBuffer(), F->OldBuffer(), Len);
    }
  }
}

bool TDA_BDataset::GetCalculatingFields() {
  return TDA_Dataset::GetCalculatingFields() || FCursorFields->CalculatingFields() ||
         GetBufferFields()->CalculatingFields();
}

// ---- DML cache -------------------------------------------------------------------------------------------

namespace {

// Whether a SELECT keeps a window of the rows of an order (FIRST/SKIP, ROWS, OFFSET/FETCH):
// its own, or that of a bracketed SELECT it reads from (a derived table, a common table
// expression, a subquery of a condition). A window inside holds other rows once a row leaves
// it or moves in the order, and so does the SELECT reading from it: asked only of the outer
// level, a delete heard in a derived table's window left the receiver a row short, and an edit
// left a common table expression's window as it stood. Brackets inside literals, quoted names
// and comments are text.

// The delimiter that closes a q-string (q'{...}', q'(...)', q'x...x') opening at I, or 0.
char16_t QStringClose(const String& S, std::size_t I) {
  if ((S[I] != u'q' && S[I] != u'Q') || I + 2 >= S.size() || S[I + 1] != u'\'') return 0;
  if (I > 0) {
    const char16_t P = S[I - 1];
    // A name ending in q.
    if ((P >= u'A' && P <= u'Z') || (P >= u'a' && P <= u'z') || (P >= u'0' && P <= u'9') ||
        P == u'_' || P == u'$' || P == u'"' || P >= 128)
      return 0;
  }
  const char16_t D = S[I + 2];
  if (D <= u' ') return 0;
  return D == u'{' ? u'}' : D == u'(' ? u')' : D == u'[' ? u']' : D == u'<' ? u'>' : D;
}

// Where a literal, a quoted name or a remark starting at I ends (its last character); String::npos
// when it does not end; I itself at any other character.
std::size_t EndOfQuoted(const String& S, std::size_t I) {
  const std::size_t N = S.size();
  const char16_t C = S[I];
  if (C == u'\'' || C == u'"') return S.find(C, I + 1);
  // A q-string holds quotes of its own (q'{it's}'): read as a plain literal, its inner quote
  // ended it, the rest opened one that ran to the end of the text, and a row limit after it
  // inside a derived table was never found.
  if (const char16_t Close = QStringClose(S, I)) {
    for (std::size_t J = I + 3; J + 1 < N; ++J)
      if (S[J] == Close && S[J + 1] == u'\'') return J + 1;
    return String::npos;
  }
  if (C == u'/' && I + 1 < N && S[I + 1] == u'*') {
    const std::size_t E = S.find(u"*/", I + 2);
    return E == String::npos ? E : E + 1;
  }
  if (C == u'-' && I + 1 < N && S[I + 1] == u'-') return S.find(u'\n', I + 2);
  return I;
}

// The text from its first word on, past the blanks and remarks in front of it (a bracket's
// "/* ... */ SELECT" is a SELECT all the same).
String PastLeadingRemarks(const String& S) {
  std::size_t I = 0;
  while (I < S.size()) {
    if (S[I] == u' ' || S[I] == u'\t' || S[I] == u'\r' || S[I] == u'\n') {
      ++I;
      continue;
    }
    if (S[I] == u'\'' || S[I] == u'"' || QStringClose(S, I)) break;
    const std::size_t E = EndOfQuoted(S, I);
    if (E == I) break;
    if (E == String::npos) return String();
    I = E + 1;
  }
  return S.substr(std::min(I, S.size()));
}

bool KeepsRowWindow(const String& S, int Depth = 0) {
  if (DA_SelectHasRowLimits(S)) return true;
  if (Depth >= 8) return false;
  const std::size_t N = S.size();
  for (std::size_t i = 0; i < N; ++i) {
    if (S[i] != u'(') {
      i = EndOfQuoted(S, i);
      if (i == String::npos) return false;
      continue;
    }
    // The bracket's whole text, up to the bracket that closes it.
    std::size_t j = i + 1;
    int Open = 1;
    for (; j < N && Open > 0; ++j) {
      if (S[j] == u'(') {
        ++Open;
      } else if (S[j] == u')') {
        --Open;
      } else {
        j = EndOfQuoted(S, j);
        if (j == String::npos) return false;
      }
    }
    // A SELECT or a common table expression inside, also behind remarks or a bracket of its own.
    const String Inner = PastLeadingRemarks(S.substr(i + 1, (Open == 0 ? j - 1 : j) - (i + 1)));
    if (StartsText(u"SELECT", Inner) || StartsText(u"WITH", Inner) || StartsText(u"(", Inner))
      if (KeepsRowWindow(Inner, Depth + 1)) return true;
    i = j - 1;
  }
  return false;
}

}  // namespace

bool TDA_BDataset::SelectDependsOnRowValues() {
  TDA_SQLStrings* S = FPrepared && FPreparedSQL ? FPreparedSQL : FSQL.get();
  for (const Integer Section : {ssWhere, ssGroup, ssHaving, ssUnion})
    if (!Trim(S->GetSQLSection(Section)).empty()) return true;
  // More than one relation: a join's condition chooses rows too; so may a derived table's own
  // SELECT. The relations are those the parser reads from the FROM text: the word JOIN or a
  // comma inside a name, an alias or a comment is none (taken for a join, every edit heard
  // made a plain SELECT read all its keys again).
  // A window of the rows (FIRST/SKIP, ROWS, OFFSET/FETCH) is taken in the SELECT's order: a
  // changed value moves a row out of it and another in. The keyed read of the one row knows no
  // window: it listed the row that had left, and the one come in stayed out.
  if (KeepsRowWindow(S->Text())) return true;
  // A selectable procedure chooses its rows itself, by whatever it reads: one FROM item, but
  // not a table's rows. Taken for one, an edit heard that brought a row into its result (or
  // out of it, when the row was not the one edited) only marked the row, and the rows listed
  // stayed those of the last read.
  if (GetSQLIsSelectProc()) return true;
  TStringList Relations;
  GetRelAliasList(S->Text(), &Relations);
  if (Relations.Count() > 1) return true;
  for (Integer i = 0; i < Relations.Count(); ++i)
    if (Pos(u"(", Trim(Relations.ValueFromIndex(i))) == 1) return true;
  return false;
}

void TDA_BDataset::DefaultDMLCacheReceivedItem(TDA_DMLCacheItem* ADMLCacheItem) {
  if (!ADMLCacheItem) return;
  TDA_StringList Names;
  ExtractItemsIntoList(ADMLCacheItem->KeyFieldNames, &Names, false, true, false, true, u",;");
  TDA_Row* K = GetKeyFields();
  if (Names.Count() != K->ColumnCount()) return;
  for (Integer i = 0; i < Names.Count(); ++i)
    if (CompareLinkIdentifier(K->ColumnAt(i)->FieldName(), Names.Strings(i)) != 0) return;
  K->SetColumnValue(ADMLCacheItem->KeyFieldNames, ADMLCacheItem->KeyFieldValues);
  // Equal keys must be equal bytes, as the buffered rows' keys are: a text key written by value
  // is padded past its length, and the bookmark then named no row (a delete or an edit another
  // dataset announced never reached a row with a text key).
  DA_ClearPastKeyValues(K);
  const RawByteString B = DA_HexToBookmark(K->RowData());
  if (GetNeedToPost() && GetBookmark() == B) {
    FRefreshDML = true;
    return;
  }
  switch (ADMLCacheItem->DMLCacheItemType) {
    case ditEdit:
      InvalidateBookmark(B);
      // The changed row may pass the dataset's own row filter now, or fail it: the rows are read
      // again as for a new row, which asks the filter of each, so that the row comes into view
      // or leaves it as it would after a post here. Only marked, it kept the filter's old answer
      // (listed with values the filter rejects, or hidden while it passes).
      // A detail's rows are those of its master row: an edit that moved the row to another
      // master row (or brought it under this one) changes which rows are listed as well.
      // So does any SELECT whose rows depend on their values (a condition, a grouping, a
      // union, a join): only marked, a row that no longer matched stayed listed with its new
      // values, and one that matched now stayed out until the next refresh.
      if (FOnFilterRecord || FFilterItems || (GetMasterSource() && MasterLinks()->Count() > 0) ||
          SelectDependsOnRowValues())
        InsertBufferBookmark(B);
      break;
    case ditInsert:
      // While a changed edit holds another row's going, that row stays listed; the other
      // dataset may add its key again before the edit ends. The keys the edit's end reads then
      // find the key and keep the row, which in key mode kept the deleted row's values: it is
      // marked to be read again (the node alone: no buffer move, no event, so nothing reads it
      // and renumbers the rows under the edit).
      if (GetNeedToPost() && GetModified() && FNodeList) {
        TDA_NodeRef Listed;
        FNodeList->InvalidateBookmark(DA_BookmarkToHex(B), Listed);
      }
      // A key edit there that changed only letter case or accents under a case- or accent-blind
      // collation is announced byte for byte, as the old key's going and the new key's coming
      // (DefaultDMLCacheAnnounceItem keeps that exact, since rows are found by the key's
      // bytes). A row kept here for an edit not written, marked for a read by that going, is
      // the server's row under the new key all the same: it takes the key heard, so that the
      // keys read below find it there (or the bytes the keys read bring the server's row with,
      // which then leaves: InsertHeardBookmark). Left under its old bytes, the keys read listed the
      // server's row beside it and the row was listed and counted twice. Only such marked rows
      // are compared, as the key columns' collation compares them (a server question).
      InsertHeardBookmark(K, B);
      break;
    case ditDelete:
      // The server holds a row less: a count taken before is taken again (the row need not be
      // in the buffer, and one left counted showed more rows than the dataset lists).
      FCursorRecordCountValid = false;
      // A row holding a new row or an edit the user posted into the cache stays with it: taken
      // out of the buffer, that change was dropped without a word (another dataset moving the
      // row's key announces the old key as gone). Kept, it stays pending, and its apply meets
      // the row's going as a conflict the application hears of. So does a change posted since
      // an apply whose transaction is still open: what the apply wrote leaves the list with the
      // row, and the change made since is the user's, pending through a rollback as well.
      // A row applied with nothing posted since leaves the list below, but the list sets its
      // applied change aside (TDA_NodeList::DeleteNode) until the transaction ends: the delete
      // heard is the transaction's, and a rollback takes it back with the apply, the change
      // pending again as the user posted it; a commit drops it. Freed with the row, the rollback
      // listed the server's row unchanged with nothing pending.
      // A row the filter hides is out of the buffer row's reach (the look-up below finds shown
      // rows only): found by its key among all listed rows, it leaves here, or is marked for a
      // read when it holds a change, as a shown one does below. Missed, it was listed again, and
      // counted, once the filter was switched off, though the server no longer held it.
      if (TDA_NodeList* L = FNodeList.get();
          L && L->Filtered() && L->KeyDataLength() > 0 && !(GetNeedToPost() && GetModified())) {
        std::vector<Byte> Key(static_cast<std::size_t>(L->KeyDataLength()));
        HexTextToBinary(DA_BookmarkToHex(B), Key.data(), L->KeyDataLength());
        TDA_NodeRef R;
        if (L->LookupNode(Key.data(), false, R) && R.Pos != StoredNodePos &&
            R.Pos != InvalidNodePos && R.Node && !L->IsSentinel(R.Node) &&
            HasRF(R.Node->RowFlags, rfFiltered) && R.Node != L->CurRef().Node &&
            R.Node != L->BufRef().Node) {
          if (HoldsPendingCachedChange(*L, R.Node)) {
            R.Node->RowFlags |= RF(rfNeedServerSync);
            break;
          }
          L->DeleteNode(R.Node, true);
          if (KeepsRowWindow((FPrepared && FPreparedSQL ? FPreparedSQL : FSQL.get())->Text()))
            InsertBufferBookmark(B);
          break;
        }
      }
      if (GetCachedUpdates()) {
        SetBufferBookmark(B);
        if (TDA_Node* N = BufferNode(); N && GetBufferBookmark() == B &&
                                        (N->RowFlags & (RF(rfInserted) | RF(rfEdited))) &&
                                        (!HasRF(N->RowFlags, rfApplied) ||
                                         FNodeList->ChangedAfterApply(N))) {
          // Its own row is read once more (the read marks it gone, and it is not read again at
          // each visit); once the change is taken back (reverted or cancelled) it is read again,
          // finds nothing there and leaves: left as read, the row came back as the server no
          // longer held it.
          N->RowFlags |= RF(rfNeedServerSync);
          break;
        }
      }
      // While a changed edit goes on, another row's going waits for the edit's end, as a new
      // row does: the post (or the asked cancel) reads the keys and takes it out. Taken out at
      // once, the rows renumbered under the edit, and a row number taken before named the row
      // after the one gone. An unchanged edit's move goes on as from a dataset at rest, which
      // has taken the row out already: not held for it.
      if (GetNeedToPost() && GetModified()) {
        FRefreshDML = true;
        break;
      }
      {
        // The current row's leaving runs the scroll events, and a BeforeScroll handler may refuse
        // it: that stops the move, not the delete. The row is marked to be read again, so that
        // its next reading finds nothing on the server and takes it out; left as it was, the row
        // the server no longer has stayed listed until the rows were read anew.
        // Under a limit to the first rows the keys the row's going makes due (below) are owed
        // as refused too, for the next move to read at its end: only the row taken out, the
        // row the delete lets into the first ones stayed out until the rows were read anew.
        auto Owed = OnScopeFailure([this, &B] {
          SetBufferBookmark(B);
          if (TDA_Node* N = BufferNode(); N && GetBufferBookmark() == B)
            N->RowFlags |= RF(rfNeedServerSync);
          if (KeepsRowWindow((FPrepared && FPreparedSQL ? FPreparedSQL : FSQL.get())->Text()))
            FRefreshDML = FHeardWriteRefused = true;
        });
        DeleteBufferBookmark(B);
      }
      // Under a limit to the first rows of the order the row gone makes room: the next row
      // comes into the first ones (all after it move up past a SKIP or OFFSET). Only taken out,
      // the receiver held a row less than its SELECT gives.
      if (KeepsRowWindow((FPrepared && FPreparedSQL ? FPreparedSQL : FSQL.get())->Text()))
        InsertBufferBookmark(B);
      break;
  }
}

void TDA_BDataset::InsertHeardBookmark(TDA_Row* K, const RawByteString& B) {
  const std::size_t Len = FNodeList ? FNodeList->KeyDataLength() : 0;
  if (!GetCachedUpdates() || Len == 0 || K->BufferLength() < Len) {
    InsertBufferBookmark(B);
    return;
  }
  const std::vector<Byte> HeardKey(K->RowBuffer(), K->RowBuffer() + Len);
  const Byte* Heard = HeardKey.data();
  const auto Values = [&](const Byte* Key) {
    std::memcpy(K->RowBuffer(), Key, Len);
    std::vector<Variant> V;
    for (Integer i = 0; i < K->ColumnCount(); ++i) V.push_back(K->ColumnAt(i)->GetAsVariant());
    std::memcpy(K->RowBuffer(), Heard, Len);
    return V;
  };
  const auto SameValues = [](const std::vector<Variant>& X, const std::vector<Variant>& Y) {
    for (std::size_t i = 0; i < X.size(); ++i)
      if (!SameLinkValue(X[i], Y[i])) return false;
    return true;
  };
  const std::vector<Variant> HeardValues = Values(Heard);
  TDA_Node* Same = nullptr;
  for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It && !Same;
       It = It->Next) {
    TDA_Node* N = It->Node;
    // Listed rows only: a parked row is filed under its key until the fetch takes it in.
    if (!HasRF(N->RowFlags, rfEdited) || !HasRF(N->RowFlags, rfNeedServerSync) ||
        (HasRF(N->RowFlags, rfApplied) && !FNodeList->ChangedAfterApply(N)) ||
        !(HasRF(N->RowFlags, rfPos) || HasRF(N->RowFlags, rfNeg)))
      continue;
    // The key the server holds the row by is the one it is read by (its old key when kept).
    const Byte* Own = N->OldKeyData() ? N->OldKeyData() : N->KeyData();
    const std::vector<Variant> OwnValues = Values(Own);
    if (SameValues(OwnValues, HeardValues)) continue;
    // A key the user edited is the user's: only an old key kept with the same values (the
    // fetched bytes past a text's length) is taken along, and only of a row not applied.
    if (N->OldKeyData() &&
        (HasRF(N->RowFlags, rfApplied) || !SameValues(Values(N->KeyData()), OwnValues)))
      continue;
    bool Alike = true;
    for (Integer i = 0; i < K->ColumnCount() && Alike; ++i) {
      // The dataset's column knows the key column's collation; the key row may not.
      TDA_Column* F = nullptr;
      if (!Fields()->GetByName(K->ColumnAt(i)->FieldName(), F) || !F) F = K->ColumnAt(i);
      Alike = SameLinkValue(F, OwnValues[static_cast<std::size_t>(i)],
                            HeardValues[static_cast<std::size_t>(i)]);
    }
    if (Alike) Same = N;
  }
  // The row's key (and a kept old key) become the bytes the server's row comes with.
  const auto Rekey = [&](const Byte* Key) {
    if (Byte* Old = Same->OldKeyData()) std::memcpy(Old, Key, Len);
    FNodeList->SetNodeKey(Same, Key, Len);
    if (Byte* Old = Same->OldKeyData(); Old && std::memcmp(Old, Same->KeyData(), Len) == 0) {
      std::free(Old);
      Same->Extra().OldKeyData = nullptr;
      Same->DropExtraIfEmpty();
    }
  };
  // The row's own bytes are noted first (once per transaction): a rollback takes the other
  // dataset's key edit back, and the row goes back under them (EndHeardRekeys).
  const auto NoteHeard = [&] {
    for (THeardRekey& R : FHeardRekeys)
      if (R.Node == Same) {
        R.Heard.assign(Same->KeyData(), Same->KeyData() + Len);
        return;
      }
    THeardRekey R;
    R.Node = Same;
    R.Key.assign(Same->KeyData(), Same->KeyData() + Len);
    if (const Byte* Old = Same->OldKeyData()) R.OldKey.assign(Old, Old + Len);
    FHeardRekeys.push_back(std::move(R));
  };
  if (Same) {
    NoteHeard();
    Rekey(Heard);
    NoteHeard();
  }
  InsertBufferBookmark(B);
  if (!Same || !FNodeList) return;
  // Rows read by their keys alone bring a text key with the bytes the fetch left past its length:
  // a listed row under the key heard other than the kept one is the server's row the keys read
  // brought beside it. It leaves, and the kept row takes its bytes for every later read.
  for (TDA_Node* M = FNodeList->BofNode()->Next(); M && M != FNodeList->EofNode(); M = M->Next()) {
    if (M == Same || M == FNodeList->CurRef().Node ||
        (M->RowFlags & (RF(rfInserted) | RF(rfEdited) | RF(rfDeleted))) ||
        !SameValues(Values(M->KeyData()), HeardValues))
      continue;
    const std::vector<Byte> Arrived(M->KeyData(), M->KeyData() + Len);
    // Taken out as a row the filter's read finds gone (RefreshFilteredRows): the rows keep
    // their places, the references go on to the next row.
    FNodeList->DeleteNode(M);
    FNodeList->BufferMoveBy(0);
    FBufferCursor->QuickFetch(FNodeList->BufRef().Node, false, false, false);
    Rekey(Arrived.data());
    NoteHeard();
    FCursorRecordCountValid = false;
    SysAdjustCurrentRow(false, false);
    ProcessLinkEvent(setInvalidateRows, InvalidNodePos);
    break;
  }
}

void TDA_BDataset::EndHeardRekeys(bool PutBack) {
  std::vector<THeardRekey> Rekeyed;
  Rekeyed.swap(FHeardRekeys);
  if (!PutBack || !FNodeList) return;
  const std::size_t Len = FNodeList->KeyDataLength();
  for (const THeardRekey& R : Rekeyed) {
    // Only a row still kept for its change, still under the bytes it was given.
    TDA_Node* N = nullptr;
    for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It && !N; It = It->Next)
      if (It->Node == R.Node) N = It->Node;
    if (!N || R.Key.size() != Len || R.Heard.size() != Len ||
        std::memcmp(N->KeyData(), R.Heard.data(), Len) != 0)
      continue;
    if (R.OldKey.empty()) {
      if (Byte* Old = N->OldKeyData()) {
        std::free(Old);
        N->Extra().OldKeyData = nullptr;
      }
    } else {
      if (!N->OldKeyData()) N->Extra().OldKeyData = static_cast<Byte*>(std::malloc(Len));
      std::memcpy(N->OldKeyData(), R.OldKey.data(), Len);
    }
    FNodeList->SetNodeKey(N, R.Key.data(), Len);
    N->DropExtraIfEmpty();
  }
}

// ---- The key row ------------------------------------------------------------------------------------------

void TDA_BDataset::SysUpdateKeyData(bool PreserveOldKeyData) {
  if (!FNodeList) return;
  TDA_Node* N =
      FNodeList->FProcessingUpdates ? FNodeList->CachedUpdateRef().Node : FNodeList->CurRef().Node;
  UpdateNodeKeyData(N, Fields(), PreserveOldKeyData);
}

void TDA_BDataset::UpdateNodeKeyData(TDA_Node* N, TDA_Row* F, bool PreserveOldKeyData) {
  if (!FNodeList || !N || FNodeList->IsSentinel(N)) return;
  const std::size_t Len = FNodeList->KeyDataLength();
  TDA_Row* K = GetKeyFields();
  if (Len == 0 || K->BufferLength() < Len) return;
  if (PreserveOldKeyData && !N->OldKeyData()) {
    Byte* Old = static_cast<Byte*>(std::malloc(Len));
    std::memcpy(Old, N->KeyData(), Len);
    N->Extra().OldKeyData = Old;
  }
  std::memcpy(K->RowBuffer(), N->KeyData(), Len);
  // The key columns are found by the names the fields cursor's links give them, which name an
  // aliased key relation by its alias: the maps give the key row that alias first.
  CheckKeyLinksMaps();
  TDA_StringProperty* ML = FFieldsCursor->MasterLinks();
  TKeyDataCopies& Copies = FKeyDataCopies;
  if (!Copies.Valid || Copies.Key != K || Copies.Fields != F || Copies.Links != ML ||
      Copies.KeyColumns != K->ColumnCount() || Copies.FieldColumns != F->ColumnCount() ||
      Copies.LinksVersion != ML->CurVersion() || Copies.LinksCount != ML->Count()) {
    Copies = TKeyDataCopies{};
    for (Integer i = 0; i < ML->Count(); ++i) {
      const String KeyName = ML->GetIndexName(i);
      const String FieldName = ML->GetIndexValue(i);
      TDA_Column* KC = nullptr;
      if (ML->Count() == K->ColumnCount() && K->ColumnAt(i) &&
          CompareLinkIdentifier(K->ColumnAt(i)->FullFieldName(), KeyName) == 0)
        KC = K->ColumnAt(i);
      else
        K->GetByName(KeyName, KC);
      TDA_Column* FC = nullptr;
      F->GetByName(FieldName, FC);
      if (KC && FC) Copies.Pairs.emplace_back(KC, FC);
    }
    Copies.Key = K;
    Copies.Fields = F;
    Copies.Links = ML;
    Copies.KeyColumns = K->ColumnCount();
    Copies.FieldColumns = F->ColumnCount();
    Copies.LinksVersion = ML->CurVersion();
    Copies.LinksCount = ML->Count();
    Copies.Valid = true;
  }
  for (const auto& [KC, FC] : Copies.Pairs) {
    if (KC->SQLSubType() == FC->SQLSubType() && KC->SQLScale() == FC->SQLScale() &&
        KC->SQLType() == FC->SQLType() && KC->SQLLen() == FC->SQLLen())
      DA_CopyKeyValue(KC, FC);
    else
      KC->Assign(FC);
  }
  FNodeList->SetNodeKey(N, K->RowBuffer(), Len);
  if (Byte* Old = N->OldKeyData(); Old && std::memcmp(Old, N->KeyData(), Len) == 0) {
    std::free(Old);
    N->Extra().OldKeyData = nullptr;
    N->DropExtraIfEmpty();
  }
}
