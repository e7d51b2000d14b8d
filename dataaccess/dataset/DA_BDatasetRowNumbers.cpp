// Buffered dataset: row numbers, fetching on demand at either end of the buffer, horizontal
// refinement (a window of a large ordered result opened at a refine string and fed from the
// internal cursors in both directions). The record count is in DA_BDatasetRecordCount.cpp.
//
// Row numbers run from BofRowNum + 1 to EofRowNum - 1 of the node list. A row number outside
// what is buffered is made available by fetching towards it (CheckRowNum through NeedRecords);
// the current and the buffer row are then moved by the node list.
//
// Buffered moves and row numbers (DA_BDatasetNavigate.cpp, DA_BDatasetRowNumbers.cpp): every move
// is a row number; CheckRowNum fetches towards it (forwards from the dataset's own cursor or the
// sync cursors, backwards from the get-beginning and sync-beginning cursors) and clamps it to the
// buffer's ends, stopping when a fetch step brings nothing. A cursor a commit killed is replaced
// by the sync cursor, started once at the buffer's edge row (again only when a commit kills it
// too); FetchAll and Last read through it as well, and FetchAll of a window reads the killed
// chain's replacement as far as the killed cursor would have read. A killed cursor with no sync
// cursor to go on from the buffer's edge leaves the buffer as complete in that direction. Next on
// a plain walk (browse state, top zone, no hidden rows, not unidirectional, no cached update being
// applied) takes a short road (StepToNextRow): straight to the next buffered node, or one fetch from the
// dataset's own cursor in one busy period, then the same landing as SetRowNum (MoveToRowNum). A row
// leaving the buffer (SysAdjustCurrentRow, DeleteBufferRowNum) first fetches the row after it when
// that is not buffered yet, so it takes the place, and the references then step off hidden rows;
// errors met while the current row is adjusted are reported through the session, so that the
// operation that took the row out finishes. A buffer row standing on a hidden
// row (a hidden row's bookmark, a row hidden under it) has the beginning's row number: a move by
// row number first steps onto the next shown row. A filtered key-mode fetch tests each row through
// the buffer row and then gives the buffer row back.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_ColumnDateTime.h"
#include "DA_ColumnNumeric.h"
#include "DA_ComponentSession.h"
#include "DA_DecFloat.h"
#include "DA_InternalCursor.h"
#include "DA_NodeRecord.h"
#include "DA_Parse.h"
#include "DA_ToldNotes.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

namespace {

// How many rows a fetch towards a row number needs, held to the 32-bit range.
Integer RowsNeeded(Int64 Distance) {
  return static_cast<Integer>(std::clamp<Int64>(Distance, 1, INT_MAX));
}

bool IsRealNode(TDA_NodeList* L, const TDA_Node* N) { return N && !L->IsSentinel(N); }

// Whether a refine string gives its first level a value: written at all, the empty text ('')
// included. A string's later levels are written as '' also where the order has no such level,
// so only the first tells the empty text from no value.
bool FirstRefineLevelGiven(const String& aStr) {
  const Integer P = getLitSafeStrPos(u",", aStr, 1, true, true, false);
  return !Trim(P > 0 ? Copy(aStr, 1, P - 1) : aStr).empty();
}

// The current rows whose leaving is being announced: their BeforeScroll runs, and the row
// leaves once it is done (a buffer row that found the current row gone, a current row taken
// out by its number). A load of the buffer row onto such a row from inside that BeforeScroll (a
// grid painting the current row) finds it gone again; it leaves the row to the leave already
// under way. Starting a leave of its own there, it ran a second pair of scroll events inside the
// first and moved the current row on: the leave under way then took out the row that had taken
// its place, one the server still holds, or found its row gone and answered that none went.
struct TLeavingRow {
  const TDA_BDataset* Dataset;
  const TDA_Node* Node;
};
thread_local std::vector<TLeavingRow> LeavingRows;

bool LeaveUnderWay(const TDA_BDataset* D, const TDA_Node* N) {
  return std::any_of(LeavingRows.begin(), LeavingRows.end(),
                     [&](const TLeavingRow& R) { return R.Dataset == D && R.Node == N; });
}

// Whether a decimal text names a value a column scaled to Places decimals, stored in Size bytes,
// holds exactly: a plain number (sign, digits, one decimal separator) with no digit other than
// 0 past the scale, within the storage's range. WholeOnly (a plain integer column) takes no
// decimal separator at all. The cursors' parameters round a number with more decimals to the
// scale: 30.251 became 30.25, and a window asked to start at 30.251 began at the row holding
// 30.25, below the value asked.
bool HoldsExactly(const String& T, Integer Places, std::size_t Size, bool WholeOnly) {
  const Integer Point = Pos(FormatSettings.DecimalSeparator, T);
  if (WholeOnly && Point > 0) return false;
  if (Point > 0) {
    String Frac = Copy(T, Point + 1, Length(T));
    while (!Frac.empty() && Frac.back() == u'0') Frac.pop_back();
    if (static_cast<Integer>(Frac.size()) > Places) return false;
  }
  Int128 V = 0;
  if (!TryStrToInt128Scaled(T, Places, V)) return false;
  switch (Size) {
    case 2:
      return V >= std::numeric_limits<SmallInt>::min() && V <= std::numeric_limits<SmallInt>::max();
    case 4:
      return V >= std::numeric_limits<Integer>::min() && V <= std::numeric_limits<Integer>::max();
    case 8: return V >= std::numeric_limits<Int64>::min() && V <= std::numeric_limits<Int64>::max();
    default: return true;
  }
}

// Whether a refine level's value reads as a value of its ordering column: a whole number in
// range for an integer column, a number the scale and storage of a scaled column hold exactly, a
// finite number for a floating column, a date or time (or a column's raw data, "CD:", of the
// column's length in hex) for a date or time column. Each cursor of the window converts the
// value into its parameter of the column's type as it opens: a value the conversion refuses
// (25.5 or 2147483648 for an INTEGER, raw data of another length) raised at every move after the
// window was opened at it. An empty value is no value of a number or a date: its parameter is
// NULL, which no row compares with, and the window opened at it showed no row at all, not even
// the rows before it. A text column takes any text.
bool RefineLevelReads(const String& V, TDA_Column* C) {
  const String T = Trim(V);
  if (!C) return true;
  const bool Temporal = C->IsDateTime() || C->IsTimeOnly();
  if (T.empty()) return !(Temporal || C->IsNumeric());
  if (Temporal) {
    if (Copy(T, 1, 3) == u"CD:") {
      const String Hex = Copy(T, 4, Length(T));
      const std::size_t Size = C->DataSize();
      if (Hex.empty() || Hex.size() % 2 != 0 ||
          (Hex.size() / 2 != Size && Hex.size() / 2 != Size + 2))
        return false;
      try {
        HexTextToRawString(Hex);
        return true;
      } catch (Exception&) {
        return false;
      }
    }
    auto* D = dynamic_cast<TDA_ColumnDateTime*>(C);
    if (!D) return true;
    try {
      D->TextValue(T, false);
      return true;
    } catch (Exception&) {
      return false;
    }
  }
  // A BOOLEAN column reads its own words (TRUE, FALSE, and those the column is given), which
  // a row's refine criteria write: asked as a number, the window could not open at any row of
  // such an order. The cursors' parameters read true and false as the server's words, and N and
  // NO as false; any other text (another word, 1, the text NULL) raised their conversion error
  // at every move, and the unknown text made the parameter NULL, which no row compares with.
  if (dynamic_cast<TDA_ColumnBoolean*>(C)) {
    const String U = AnsiUpperCase(T);
    for (const String& W : {C->GetBooleanTrue(), C->GetBooleanFalse()})
      if (!Trim(W).empty() && U == AnsiUpperCase(Trim(W))) return true;
    return U == u"TRUE" || U == u"FALSE" || U == u"N" || U == u"NO";
  }
  if (C->IsNumeric()) {
    const Integer Places = -C->SQLScale();
    if (dynamic_cast<TDA_ColumnSmallInt*>(C) || dynamic_cast<TDA_ColumnInteger*>(C) ||
        dynamic_cast<TDA_ColumnInt64*>(C) || dynamic_cast<TDA_ColumnNumeric*>(C))
      // A NUMERIC or DECIMAL of scale 0 takes a whole number written with zero decimals; a
      // plain integer column none.
      return HoldsExactly(T, std::max(Places, 0), C->DataSize(),
                          Places == 0 && C->SQLSubType() != 1 && C->SQLSubType() != 2 &&
                              !dynamic_cast<TDA_ColumnNumeric*>(C));
    double X = 0;
    if (dynamic_cast<TDA_ColumnDouble*>(C) || dynamic_cast<TDA_ColumnFloat*>(C))
      return TryStrToFloat(T, X) && std::isfinite(X);
    return TryStrToFloat(T, X);
  }
  return true;
}

}  // namespace

// Runs Announce (the BeforeScroll of the leave of D's current row N) with N noted as leaving.
void WhileCurrentRowLeaves(const TDA_BDataset* D, const TDA_Node* N,
                           const std::function<void()>& Announce) {
  LeavingRows.push_back({D, N});
  auto Done = OnScopeExit([] { LeavingRows.pop_back(); });
  Announce();
}

// A row that holds a change the user posted into the cache (an edit, a new row) and not yet
// applied. When the server no longer has its row, it stays in the buffer all the same: taken
// out, the change went without a word and without a trace; kept, it stays pending, and its
// apply meets the row's going as a conflict the application hears of.
// A row applied in the open transaction holds one too when a change was posted to it since the
// apply: dropped as gone, that change went with it unasked.
bool HoldsPendingCachedChange(const TDA_NodeList& L, const TDA_Node* N) {
  return N && (N->RowFlags & (RF(rfInserted) | RF(rfEdited))) &&
         (!HasRF(N->RowFlags, rfApplied) || L.ChangedAfterApply(N));
}

// ---- Making a row number available -----------------------------------------------------------

bool TDA_BDataset::CheckRowNum(Integer& ARowNum) {
  if (!Prepared() || FFetchingAborted || !FNodeList) return false;
  bool Result = true;
  // One direction at a time; a step that moved nothing and reached no end stops the loop (a
  // cursor that can give no more rows must not hold the caller for ever).
  const auto FetchTowards = [&](bool Ascending) {
    BeginBusy(true);
    auto Done = OnScopeExit([this] { EndBusy(); });
    bool Aborted = false;
    for (;;) {
      const bool HasEnd = Ascending ? FNodeList->FBufferHasEof : FNodeList->FBufferHasBof;
      const Integer Edge = Ascending ? GetEofRowNum() : GetBofRowNum();
      if (HasEnd || (Ascending ? ARowNum < Edge : Edge < ARowNum)) break;
      // A one-way list reads one row at a time: a fetch may list more than one row (a new row
      // of the cache goes in beside the fetched one) and lets go the rows before. Read all at
      // once, the rows ran past the one asked for, which the last fetch let go.
      const bool OneWay = GetUnidirectional();
      const Int64 Count = OneWay      ? 1
                          : Ascending ? static_cast<Int64>(ARowNum) - Edge + 1
                                      : static_cast<Int64>(Edge) - ARowNum + 1;
      const Integer Items = FNodeList->GetItemCount();
      const std::uint32_t LetGo = FNodeList->UniLetGo();
      NeedRecords(FNodeList.get(), Ascending, Aborted, RowsNeeded(Count));
      if (Aborted) break;
      const bool Reached = Ascending ? FNodeList->FBufferHasEof : FNodeList->FBufferHasBof;
      if (!Reached && FNodeList->GetItemCount() == Items && FNodeList->UniLetGo() == LetGo) break;
    }
    return !Aborted;
  };
  if (!FNodeList->FBufferHasBof && GetBofRowNum() >= ARowNum) Result = FetchTowards(false);
  if (Result && !FNodeList->FBufferHasEof && ARowNum >= GetEofRowNum()) Result = FetchTowards(true);
  // A row number past the last row becomes the end (Eof, no row), not the last row: the open
  // and the refresh find out that way that a row number they go back to is gone.
  if (Result) ARowNum = std::clamp(ARowNum, GetBofRowNum(), GetEofRowNum());
  return Result;
}

Integer TDA_BDataset::PerformFetches(TDA_Dataset* ACursor, Integer& ARemaining, bool& Aborted) {
  if (!ACursor || ARemaining <= 0) return 0;
  // A move asked from inside a fetch (its after-row handlers) does not read on: see
  // SysAfterFetchCursorRow.
  if (ReadingOnHeld()) {
    Aborted = true;
    return 0;
  }
  if (ACursor != this && !ACursor->Active()) ACursor->Open();
  if (!ACursor->Active() || ACursor->CursorEof() || !ACursor->GetCursorIsOpen()) return 0;
  const Integer Gen = FFetchingAbortedGen;
  const auto Fetch = [&](Integer Wanted) {
    Integer Taken = 0;
    if (ACursor == this) {
      Taken = SysCursorMoveByRow(Wanted);
    } else {
      // An internal cursor reads forwards in its own order; each row it fetches enters this
      // buffer through its after-fetch event. Its progress is this dataset's: only a row the
      // list took counts, and the cursor reads on past the others (as the dataset's own cursor
      // does) until the rows asked for are taken or it ends.
      BeginCallbackFetching();
      auto End = OnScopeExit([this] { EndCallbackFetching(); });
      while (Taken < Wanted && Gen == FFetchingAbortedGen && ACursor->GetCursorIsOpen() &&
             !ACursor->CursorEof()) {
        FInternalRowTaken = false;
        if (ACursor->SysFetchNext() && FInternalRowTaken) ++Taken;
      }
    }
    return Taken;
  };
  Integer Moved = Fetch(ARemaining);
  // Read downwards, a kept edit found gone that the list linked ahead of a row not its own may
  // still have its key come further down (another writer gave it back behind a row it added):
  // the read goes on, a row at a time, until it is taken in there or the end is reached, before
  // any row is shown. Left where it was linked meanwhile, a walk passed it there and met it
  // again where its server row came.
  const bool Down = ACursor == this || ACursor == FSyncEofCursor1 ||
                    ACursor == FSyncEofCursor2 || ACursor == FSyncEofCursor3;
  if (Down)
    for (Integer Unsure = FNodeList->TopPlacedUnsure();
         Unsure > 0 && Gen == FFetchingAbortedGen && ACursor->Active() &&
         ACursor->GetCursorIsOpen() && !ACursor->CursorEof();) {
      const Integer Items = FNodeList->GetItemCount();
      Moved += std::max(Fetch(1), 0);
      const Integer Left = FNodeList->TopPlacedUnsure();
      if (FNodeList->GetItemCount() == Items && Left == Unsure) break;
      Unsure = Left;
    }
  ARemaining -= std::max(Moved, 0);
  if (Gen != FFetchingAbortedGen) Aborted = true;
  return Moved;
}

void TDA_BDataset::NeedRecords(TDA_NodeList* Sender, bool Ascending, bool& Aborted,
                               Integer aNumOfRecs) {
  (void)Sender;
  if (!Active() || FClosePending) {
    Aborted = true;
    return;
  }
  TDA_Dataset* C = GrabCursorWithRevive(Ascending);
  if (!C) {
    // The dataset's own cursor was killed and no internal cursor can take over: what is
    // buffered is all this dataset will show in that direction.
    FNodeList->AfterFetchCursorEof(Ascending);
    return;
  }
  TDA_InternalCursor* Chain[2] = {nullptr, nullptr};
  if (C == FSyncEofCursor1) {
    Chain[0] = FSyncEofCursor2;
    Chain[1] = FSyncEofCursor3;
  } else if (C == FGetBofCursor || C == FSyncBofCursor1) {
    Chain[0] = FSyncBofCursor2;
    Chain[1] = FSyncBofCursor3;
  }
  // The cursors of a direction are read one after the other; one that reached its end is not
  // opened again (it would start over at its boundary), the next one goes on from the buffer's
  // edge.
  TDA_Dataset* Order[3] = {C, Chain[0], Chain[1]};
  Integer& Pos = FSyncChainPos[Ascending ? 1 : 0];
  if (C == this) Pos = 0;
  Integer Remaining = aNumOfRecs;
  for (Integer i = Pos; i < 3 && !Aborted && Remaining > 0; ++i) {
    TDA_Dataset* X = Order[i];
    if (!X) break;
    if (X != this && !X->Active()) X->Open();
    PerformFetches(X, Remaining, Aborted);
    if (Aborted || Remaining <= 0) break;
    if (i < 2 && Order[i + 1]) Pos = i + 1;
  }
  // Read from the bottom, a kept edit placed as gone may still have its key come further up
  // (another writer moved the row up in the order): the read goes on up, a row at a time, until
  // it is taken in there or the beginning is reached, before any row is shown. Left where it was
  // placed meanwhile, a walk up from the last row passed it there and met it again where its
  // server row came.
  if (Ascending || Aborted || FRefineZone != rzBot) return;
  for (Integer Unsure = FNodeList->BottomPlacedUnsure(); Unsure > 0;) {
    const Integer Items = FNodeList->GetItemCount();
    NeedRecords(Sender, false, Aborted, 1);
    const Integer Left = FNodeList->BottomPlacedUnsure();
    if (Aborted || (FNodeList->GetItemCount() == Items && Left == Unsure)) break;
    Unsure = Left;
  }
}

TDA_Dataset* TDA_BDataset::GrabCursorWithRevive(bool Ascending) {
  TDA_Dataset* C = nullptr;
  switch (FRefineZone) {
    case rzTop: C = this; break;
    case rzMid:
      if (Ascending) {
        if (FSyncEofCursor1) FSyncEofCursor1->FSeqNo = 0;
        C = FSyncEofCursor1;
      } else {
        C = FGetBofCursor;
      }
      break;
    case rzBot: C = FDescCursor; break;
    case rzSingle: MORVELT_ASSERT(C); break;
  }
  if (!C) return nullptr;
  if (!C->Prepared()) {
    C->Prepare();
    return C;
  }
  TDA_InternalCursor* Next[2] = {Ascending ? FSyncEofCursor2 : FSyncBofCursor2,
                                 Ascending ? FSyncEofCursor3 : FSyncBofCursor3};
  // (A closed cursor of the chain opens at the buffer's edge when the chain reaches it.)
  const auto KilledOpen = [](TDA_InternalCursor* X) {
    return X && X->Active() && X->GetCursorWasKilled();
  };
  // A cursor that heads a chain (a window's sync cursor) counts as killed when a commit killed
  // the chain's cursor that was reading: reopened on its own at the edge, that one would skip
  // the rest of the edge row's group, so the chain starts again from its head below.
  const bool HeadsChain = C == FSyncEofCursor1 || C == FGetBofCursor || C == FSyncBofCursor1;
  const bool ChainKilled = HeadsChain && (KilledOpen(Next[0]) || KilledOpen(Next[1]));
  if (!C->GetCursorWasKilled() && !ChainKilled) return C;
  // A commit killed the cursor: a sync cursor continues from the buffer's edge row.
  TDA_InternalCursor* R = nullptr;
  switch (FRefineZone) {
    case rzTop: R = FSyncEofCursor1; break;
    case rzMid: R = Ascending ? FSyncEofCursor1 : FSyncBofCursor1; break;
    default: R = FSyncBofCursor1; break;
  }
  if (!R) return nullptr;
  // The own cursor stays killed until the dataset opens again, so every fetch in this direction
  // comes here. The replacement starts again at the buffer's edge row only when a commit
  // killed it (or a cursor after it) too, or when it has not started yet: a replacement that
  // read on, or handed over to the next cursor of its chain, goes on where it is. Starting it
  // again on every fetch would read the rows after the edge once more each time (rows twice,
  // or a walk that never ends once the chain has moved on).
  Integer& Pos = FSyncChainPos[Ascending ? 1 : 0];
  const bool Killed = KilledOpen(R) || KilledOpen(Next[0]) || KilledOpen(Next[1]);
  if (!Killed && Pos != 0) return R;
  Pos = 0;
  R->FSeqNo = 1;
  for (TDA_InternalCursor* X : {R, Next[0], Next[1]})
    if (KilledOpen(X)) X->Close();
  if (!R->Active()) ResetRefinementCriteria(Ascending);
  return R;
}

Integer TDA_BDataset::FetchAllAfterKill(bool Ascending) {
  // The cursors by their place in the direction's chain: the head (the window's own or the
  // replacement that takes over from it), then the second and third of the chain.
  TDA_Dataset* Heads[2] = {nullptr, nullptr};
  if (Ascending) {
    Heads[0] = FSyncEofCursor1;
  } else {
    Heads[0] = FRefineZone == rzBot ? static_cast<TDA_Dataset*>(FDescCursor) : FGetBofCursor;
    Heads[1] = FSyncBofCursor1;
  }
  TDA_InternalCursor* Rest[2] = {Ascending ? FSyncEofCursor2 : FSyncBofCursor2,
                                 Ascending ? FSyncEofCursor3 : FSyncBofCursor3};
  const auto KilledOpen = [](TDA_Dataset* X) {
    return X && X->Active() && X->GetCursorWasKilled();
  };
  // The furthest cursor of the chain that was open when the commit killed it: without the
  // commit, FetchAll would have read it (and those before it) to its end.
  Integer Last = -1;
  if (KilledOpen(Heads[0]) || KilledOpen(Heads[1])) Last = 0;
  for (Integer i = 0; i < 2; ++i)
    if (KilledOpen(Rest[i])) Last = i + 1;
  // The descending cursor reads every row up to the first, unlike a chain's head (which reads
  // the rest of the edge row's group): its replacement's whole chain stands for it.
  if (Heads[0] == FDescCursor && KilledOpen(Heads[0])) Last = 2;
  if (Last < 0) return 0;
  const Integer Items = FNodeList->GetItemCount();
  TDA_Dataset* R = GrabCursorWithRevive(Ascending);
  if (!R) return 0;
  TDA_Dataset* Order[3] = {R, Rest[0], Rest[1]};
  Integer& Pos = FSyncChainPos[Ascending ? 1 : 0];
  bool Aborted = false;
  for (Integer i = Pos; i <= Last && !Aborted; ++i) {
    TDA_Dataset* X = Order[i];
    if (!X) break;
    if (!X->Active()) X->Open();
    Integer Remaining = INT_MAX;
    PerformFetches(X, Remaining, Aborted);
    if (Aborted) break;
    // Read to its end: a move past the buffer goes on with the next one.
    if (i < 2 && Order[i + 1]) Pos = i + 1;
  }
  return FNodeList->GetItemCount() - Items;
}

void TDA_BDataset::ResetRefinementCriteria(bool Ascending) {
  TDA_InternalCursor* C = Ascending ? FSyncEofCursor1 : FSyncBofCursor1;
  if (!C || C->Active()) return;
  TDA_Column* OrderCol[3] = {nullptr, nullptr, nullptr};
  for (std::size_t i = 0; i < 3 && i < FSQLOrderLinks.size(); ++i)
    OrderCol[i] = FSQLOrderLinks[i].GetCol();
  TDA_Column* Used = OrderCol[2] ? OrderCol[2] : OrderCol[1] ? OrderCol[1] : OrderCol[0];
  String KeyNames;
  for (Integer i = 0; i < FKeyLinks->Count(); ++i)
    KeyNames += (i > 0 ? u";" : u"") + FKeyLinks->GetIndexName(i);
  C->Prepare();
  const Integer SavedBufRow = GetBufferRowNum();
  // A buffer row before the first row (or past the last) goes back to that end by reference:
  // set again by its row number it would fetch a row towards it from the other direction's
  // cursors, which a read of the whole window would then read on to their end.
  const bool BufAtBof = SavedBufRow <= GetBofRowNum(), BufAtEof = SavedBufRow >= GetEofRowNum();
  TRestore<bool> Dups(FSuppressDupRecs, FSuppressDupRecs);
  auto Back = OnScopeExitReporting(this, [&] {
    if (BufAtBof)
      SetBufferRef(FNodeList->BofRef());
    else if (BufAtEof)
      SetBufferRef(FNodeList->EofRef());
    else
      SetBufferRowNum(SavedBufRow);
  });
  SetBufferRowNum(Ascending ? GetEofRowNum() - 1 : GetBofRowNum() + 1);
  FSuppressDupRecs = true;
  TDA_Row* B = GetBufferFields();
  const auto ValueOf = [](TDA_Row* Row, TDA_Column* Col) {
    TDA_Column* X = nullptr;
    return Col && Row->GetByName(Col->FullFieldName(), X) && X ? X->GetAsString() : String();
  };
  // The level compared is one the rows do not hold: the item bearing its name holds another
  // value (-I AS NAME for RG.NAME), so a row's value of it is the server's, asked by the row's
  // key. Compared by the item, the walk stopped at the first row of the edge row's group that
  // was not the edge row, and the rest of the group came again.
  const std::size_t UsedAt = OrderCol[2] ? 2 : OrderCol[1] ? 1 : 0;
  const bool UsedOffRow = Used && OrderLevelOffRow(UsedAt) && !KeyNames.empty();
  const auto OrderValueOf = [&](TDA_Row* Row) -> String {
    if (!UsedOffRow) return ValueOf(Row, Used);
    TDA_Row* Key = GetKeyFields();
    const String Saved = Key->RowData();
    auto KeyBack = OnScopeExit([&] { Key->SetRowData(Saved); });
    for (Integer i = 0; i < FKeyLinks->Count() && i < Key->ColumnCount(); ++i) {
      TDA_Column* X = nullptr;
      if (!Row->GetByName(FKeyLinks->GetIndexName(i), X) || !X) return ValueOf(Row, Used);
      Key->ColumnAt(i)->Assign(X);
    }
    String Refine;
    bool Found = false;
    try {
      Found = SysLookupKeyForBufferFields(&Refine);
    } catch (EDA_Error&) {
      // A SELECT the seek statement cannot be made from: the row's record, as without a seek.
      ReportSwallowedException(u"TDA_BDataset edge row's order value");
    }
    if (!Found) return ValueOf(Row, Used);
    String V[3];
    ExtractRefineCriteria(Refine, V[0], V[1], V[2]);
    return V[UsedAt];
  };
  const String EdgeKeys = KeyNames.empty() ? String() : B->GetColumnStrValues(KeyNames);
  const String EdgeOrder = OrderValueOf(B);
  for (Integer i = 0; i < 3 && i < C->Params()->ColumnCount(); ++i)
    C->Params()->Columns(i)->SetAsString(ValueOf(B, OrderCol[i]));
  C->FSeqNo = 1;
  C->Open();
  // An internal cursor does not fetch when it opens: its first row is fetched here, so that
  // the rows up to the edge row are passed by (and dropped as rows the buffer holds). Compared
  // before the fetch, its empty row would stop the walk at once, and the rows of the edge
  // row's group would come again.
  // A cursor reading keys alone (the dataset reads its rows by key) holds no order value but the
  // key's: compared by a column it does not hold, every row differed from the edge row, the walk
  // stopped at the group's first row, and the rows of the group up to the edge row came again.
  // It goes by the keys alone, up to the edge row.
  TDA_Column* Held = nullptr;
  const bool ByOrder = KeyNames.empty() || UsedOffRow || !Used ||
                       (C->Fields()->GetByName(Used->FullFieldName(), Held) && Held);
  // Going by the keys alone, a row the buffer did not hold yet (the fetch listed it) lies past
  // the edge row too: the edge row itself may be gone, deleted by another writer after the
  // commit, and the walk, meeting no row of its key, read the cursor to its end: rows after the
  // edge row came twice.
  Integer Listed = FNodeList->GetItemCount();
  bool OnRow = C->Active() && !C->CursorEof() && C->SysFetchNext();
  while (OnRow && C->Active()) {
    if (!KeyNames.empty() && C->Fields()->GetColumnStrValues(KeyNames) == EdgeKeys) break;
    if (ByOrder && OrderValueOf(C->Fields()) != EdgeOrder) break;
    if (!ByOrder && FNodeList->GetItemCount() != Listed) break;
    Listed = FNodeList->GetItemCount();
    OnRow = C->SysFetchNext();
  }
}

// ---- Current row and buffer row by number ----------------------------------------------------

void TDA_BDataset::SetRowNum(Integer Value) {
  ResetFetchingAborted(false);
  if (!FNodeList) return;
  if (Value != GetRowNum()) ReadOnAfterFree();
  TDA_Node* OldNode = FNodeList->CurRef().Node;
  if (!CheckRowNum(Value)) return;
  MoveToRowNum(Value, OldNode);
}

bool TDA_BDataset::StepToNextRow() {
  // A plain walk of the buffer: no hidden rows to count past, no refinement, no cached updates
  // being worked through. Anything else goes by row number.
  TDA_NodeList* L = FNodeList.get();
  if (!L || !Prepared() || FProcessingUpdates || FState != dssBrowse || FRefineZone != rzTop ||
      GetUnidirectional() || L->BofRef().DelCnt != 0 || L->BofRef().FilCnt != 0 ||
      L->EofRef().DelCnt != 0 || L->EofRef().FilCnt != 0)
    return false;
  TDA_Node* N = L->CurRef().Node;
  if (!IsRealNode(L, N) || !L->FBufferHasBof) return false;
  TDA_Node* After = N->Next();
  if (IsRealNode(L, After)) {
    // The next row is in the buffer: no fetch can be needed, so the row number needs no check.
    ResetFetchingAborted(false);
    MoveToRowNum(GetRowNum() + 1, N);
    return true;
  }
  // The next row is the next one the dataset's own cursor fetches: one fetch in one busy period,
  // as CheckRowNum would make it through NeedRecords for a single row, without the cursor
  // choice and the row-number loop around it.
  if (After != L->EofNode() || L->FBufferHasEof || !Active() || FClosePending ||
      TDA_Dataset::GetCursorWasKilled())
    return false;
  ResetFetchingAborted(false);
  FSyncChainPos[1] = 0;
  bool Aborted = false;
  {
    BeginBusy(true);
    auto Done = OnScopeExit([this] { EndBusy(); });
    Integer Remaining = 1;
    PerformFetches(this, Remaining, Aborted);
  }
  // Stopped while fetching: no move, as SetRowNum makes none when the row number could not be
  // made available.
  if (Aborted) return true;
  MoveToRowNum(std::clamp(GetRowNum() + 1, GetBofRowNum(), GetEofRowNum()), N);
  return true;
}

void TDA_BDataset::MoveToRowNum(Integer Value, TDA_Node* OldNode) {
  bool Moved = false;
  if (Value != GetRowNum()) {
    if (FState == dssSearch) {
      Open();
    } else {
      // A changed edit that heard another dataset's write: the check in the BeforeScroll posts
      // it, and the post reads the keys again, which renumbers the rows when the write added
      // one ahead. The number asked for named a row before that reading: the move goes to that
      // row, found again by its key, or, not there any more, as many rows on from the edited row
      // as it was asked (a delete heard during the changed edit waits for that reading too,
      // DefaultDMLCacheReceivedItem: the row it took stays listed until then, so a number taken
      // before still names the row it named, and finds it gone). Taken as a number of the rows
      // read anew, the move landed a row short (on the edited row itself for the next row), and
      // on a row not read yet it showed an empty row.
      // The reading buffers the rows up to as many on from the edited row as were asked: a row
      // added between pushes the named row past them. The rows are read on towards it, one
      // fetch at a time, until it is found or that end of the rows is reached; counted by the
      // number alone, the move landed on the added row.
      const bool Renumbers = FRefreshDML && GetNeedToPost();
      const Integer By = Value - GetRowNum();
      std::vector<Byte> Named;
      if (Renumbers) {
        TDA_NodeRef R = FNodeList->CurRef();
        FNodeList->RefMoveBy(R, By, false);
        if (IsRealNode(FNodeList.get(), R.Node))
          Named.assign(R.Node->KeyData(), R.Node->KeyData() + FNodeList->KeyDataLength());
      }
      SysBeforeScroll();
      Moved = true;
      if (Renumbers && !FRefreshDML) {
        Value = static_cast<Integer>(
            std::clamp<Int64>(static_cast<Int64>(GetRowNum()) + By, INT_MIN, INT_MAX));
        CheckRowNum(Value);
        const bool Ascending = By > 0;
        while (!Named.empty()) {
          TDA_NodeRef R;
          if (FNodeList->LookupNode(Named.data(), false, R) && R.Pos != StoredNodePos &&
              R.Pos != InvalidNodePos) {
            Value = FNodeList->GetRowNum(R);
            break;
          }
          if (Ascending ? FNodeList->FBufferHasEof : FNodeList->FBufferHasBof) break;
          const Integer Items = FNodeList->GetItemCount();
          Integer Edge = Ascending ? GetEofRowNum() : GetBofRowNum();
          if (!CheckRowNum(Edge) || FNodeList->GetItemCount() == Items) break;
        }
      }
    }
  }
  // Calculated fields and the after-scroll event follow the move also when loading the row
  // failed; the after-scroll handler's own error then reaches the caller on the normal path.
  auto Finish = OnScopeExitReporting(this, [&] {
    TDA_Node* N = FNodeList->CurRef().Node;
    if (IsRealNode(FNodeList.get(), N) && HasRF(N->RowFlags, rfNeedCalcFields)) {
      N->RowFlags &= ~RF(rfNeedCalcFields);
      CalculateFields();
    }
    if (Moved) SysAfterScroll();
  });
  // A current row showing no row whose reference stands on a hidden row: the place before a
  // window's first row, once rows were read in before it (the list carries a reference on the
  // beginning onto the row linked next to it). A hidden row has the beginning's row number, so
  // the move goes from the beginning to the number asked; counted from the hidden row, a
  // bookmark set there landed on the window's first row.
  if (TDA_Node* C = FNodeList->CurRef().Node;
      IsRealNode(FNodeList.get(), C) && Fields()->RowState() == rsNone &&
      ((HasRF(C->RowFlags, rfDeleted) && FNodeList->FilterDel()) ||
       (HasRF(C->RowFlags, rfFiltered) && FNodeList->Filtered())))
    FNodeList->CurRef() = FNodeList->BofRef();
  FNodeList->CurrentMoveBy(Value - GetRowNum());
  TDA_Node* N = FNodeList->CurRef().Node;
  if (GetUnidirectional() && IsRealNode(FNodeList.get(), N)) N->RowFlags |= RF(rfNeedNodeSync);
  if (SysScrollCurrent(false, false)) {
    if (FNodeList->CurRef().Node != OldNode && !Moved) {
      SysBeforeScroll();
      Moved = true;
    }
    // A consumer may close the dataset for good on the data change: no after-scroll step then.
    const TToldNote<TDA_Dataset> Told(this);
    DataChange();
    if (Told.Freed()) {
      Finish.Dismiss();
      return;
    }
  } else if (GetKeyLinksExist() && !HoldsPendingCachedChange(*FNodeList, N)) {
    // The current row whose leaving is being announced (a BeforeScroll handler setting its
    // number): it leaves when that announcement is done, marked to be read again should the
    // leave be refused (see LeavingRows). Taken out here, the leave under way took out the row
    // that had taken its place, one the server still holds, with a second AfterScroll.
    if (N == FNodeList->CurRef().Node && LeaveUnderWay(this, N)) {
      N->RowFlags |= RF(rfNeedServerSync);
      return;
    }
    // The row is gone from the server: it leaves the buffer, and the rows counted with it (a
    // count taken while it was listed, kept, went on counting it).
    SysAdjustCurrentRow(true, true);
    FCursorRecordCountValid = false;
    Moved = false;
    SysStateChanged();
  }
}

void TDA_BDataset::SetBufferRowNum(Integer Value) {
  ResetFetchingAborted(false);
  if (!FNodeList || !CheckRowNum(Value)) return;
  LoadBufferRow(Value, nullptr);
}

void TDA_BDataset::SetBufferRef(const TDA_NodeRef& ARef) {
  ResetFetchingAborted(false);
  if (!FNodeList || !ARef.Node || ARef.Pos == InvalidNodePos || ARef.Pos == StoredNodePos) return;
  LoadBufferRow(FNodeList->GetRowNum(ARef), &ARef);
}

bool TDA_BDataset::LoadBufferRow(Integer Value, const TDA_NodeRef* Target) {
  TDA_Row* B = GetBufferFields();
  bool Deleted = false;
  TDA_NodeRef& Buf = FNodeList->BufRef();
  if (Value == GetRowNum() && GetNeedToPost()) {
    // The row being edited: the buffer row shows the edits, not the node.
    Buf = FNodeList->CurRef();
    SysUpdateKeyData(false);
    TDA_Row* F = Fields();
    B->SetRowNode(F->RowNode());
    const std::size_t Len = std::min(F->BufferLength(), B->BufferLength());
    if (Len > 0) {
      std::copy_n(F->RowBuffer(), Len, B->RowBuffer());
      std::copy_n(F->OldBuffer(), Len, B->OldBuffer());
    }
    B->SetRowState(F->RowState());
  } else if ((Target ? Buf.Node == Target->Node
                     : FNodeList->GetBufRowNum() == Value && Value > GetBofRowNum() &&
                           Value < GetEofRowNum()) &&
             B->RowNode() == Buf.Node &&
             (!Buf.Node || Buf.Node->RecordData() || Buf.Node->OldRecData()) &&
             !(Buf.Node && HasRF(Buf.Node->RowFlags, rfNeedServerSync)) &&
             !(Buf.Node && HasRF(Buf.Node->RowFlags, rfNeedNodeSync))) {
    // Already loaded. A row marked for a read is loaded again all the same: a buffer row that
    // stood on it when the mark was set (an edit taken back on a row the server no longer has,
    // a write heard from elsewhere) showed the old values for good, and a row gone on the
    // server stayed listed and counted. Likewise a row whose records were given back in the
    // node (a retaining rollback returns an applied edit its records from before the apply):
    // the buffer row still held the values the apply had written.
  } else if (FBufferCursor && FBufferCursor->Prepared()) {
    if (Target) {
      Buf = *Target;
    } else {
      // A buffer row on a hidden row (one a bookmark named, or one hidden under it) has the
      // beginning's row number while it stands further on: a move counted from that number
      // would overshoot. It first steps onto the next shown row, whose number is its own.
      if (Buf.Node && Buf.Pos != InvalidNodePos && Buf.Pos != StoredNodePos &&
          Buf.Pos > FNodeList->BofRef().Pos && Buf.Pos < FNodeList->EofRef().Pos)
        FNodeList->IterateNodeRef(Buf, 0, !FNodeList->FilterDel(), !FNodeList->Filtered(), false,
                                  false);
      // A buffer row on a row read aside (a stored node) has no place in the list to count
      // from: it counts from the beginning.
      if (!Buf.Node || Buf.Pos == InvalidNodePos || Buf.Pos == StoredNodePos)
        Buf = FNodeList->BofRef();
      FNodeList->BufferMoveBy(Value - FNodeList->GetBufRowNum());
    }
    TDA_Node* N = Buf.Node;
    if (GetUnidirectional() && IsRealNode(FNodeList.get(), N)) N->RowFlags |= RF(rfNeedNodeSync);
    // The row has vanished from the server: it leaves the buffer, and the row now at the
    // reference is loaded instead. It leaves the rows counted too, as it does when the
    // current row finds it gone: a count taken while it was listed went on counting it.
    // The row that takes its place is read at the same visit and leaves too when the server
    // no longer has it either (rows gone next to each other, their edits taken back): its
    // read spent, it stayed listed with its old values and counted. Each repeat takes a row
    // out of the list, so the repeats end.
    while (!FBufferCursor->QuickFetch(N, false, false, false) && GetKeyLinksExist() &&
           IsRealNode(FNodeList.get(), N) && !HoldsPendingCachedChange(*FNodeList, N)) {
      // The current row whose leaving this load's caller announces: it leaves when that
      // announcement is done (see LeavingRows), not here. Marked for a read again: the read
      // spent here found it gone, and a move the program refuses leaves it listed, to be asked
      // about at its next visit (unmarked, it stayed with its old values for good).
      if (N == FNodeList->CurRef().Node && LeaveUnderWay(this, N)) {
        N->RowFlags |= RF(rfNeedServerSync);
        break;
      }
      FCursorRecordCountValid = false;
      Deleted = true;
      if (N == FNodeList->CurRef().Node) {
        // The current row itself: it leaves as when the current row finds it gone, going on
        // to the row after it (and past the rows gone after it) with one move's scroll
        // events; the buffer row follows it there. Taken out from under it by the buffer row
        // alone, the current row went on showing a row no longer listed, at the number of
        // the row that took its place. Marked for a read again first: a move the program
        // refuses leaves it where it is, and the next visit asks the server once more (its
        // read spent, it stayed listed with its old values for good).
        N->RowFlags |= RF(rfNeedServerSync);
        WhileCurrentRowLeaves(this, N, [this] { SysBeforeScroll(); });
        SysAdjustCurrentRow(true, true);
        break;
      }
      FNodeList->BufferDelete();
      // The row that takes its place may be one the filter hides: the buffer row goes on to the
      // next shown row, as when a row it stands on is taken out by its number, and keeps a row
      // number of its own. Left there, it showed a hidden row at the beginning's number.
      FNodeList->BufferMoveBy(0);
      N = Buf.Node;
    }
  }
  TDA_Node* N = Buf.Node;
  if (IsRealNode(FNodeList.get(), N) && HasRF(N->RowFlags, rfNeedCalcFields)) {
    // The mark goes once the values are there: a calculation that raised leaves it, and the
    // next load of the row calculates again. Taken off first, the buffer row standing on that
    // row showed its calculated columns empty (or another row's) for good.
    B->CalculateFields();
    N->RowFlags &= ~RF(rfNeedCalcFields);
  }
  if (Deleted) SysStateChanged();
  return Deleted;
}

// ---- Horizontal refinement -------------------------------------------------------------------

bool TDA_BDataset::GetHorizontalRefinement() { return FDescCursor != nullptr; }

String TDA_BDataset::GetOrderingRefineStr() { return FOrderingRefineStr; }

void TDA_BDataset::SetOrderingRefineStr(const String& Value) {
  String N1, N2, N3, O1, O2, O3;
  ExtractRefineCriteria(Value, N1, N2, N3);
  ExtractRefineCriteria(FOrderingRefineStr, O1, O2, O3);
  // A level NULL (the bare word) and the text NULL (quoted) read alike once unquoted, but the
  // window opens at other rows for each: taken for the same, it stayed where it was.
  // So do the empty text ('') and no value: read alike, a window asked at the empty text was
  // taken for no window and stayed at the top (and one standing there could not be left for
  // the top).
  const bool Given = FirstRefineLevelGiven(Value);
  if (N1 == O1 && N2 == O2 && N3 == O3 &&
      RefineNullLevels(Value) == RefineNullLevels(FOrderingRefineStr) &&
      Given == FirstRefineLevelGiven(FOrderingRefineStr))
    FOrderingRefineStr = Value;
  const bool SameText = Value == FOrderingRefineStr;
  const bool AnyValue = !N1.empty() || !N2.empty() || !N3.empty() || Given;
  if (SameText && (!AnyValue || FRefineZone == rzMid)) return;
  if (!GetHorizontalRefinement()) {
    FOrderingRefineStr = Value;
    return;
  }
  // A value its ordering column cannot hold is refused here, with the window as it was: taken,
  // the window re-opened at it, and every move after that raised the conversion error of the
  // cursors reading from it, until the window was opened anew at the top.
  // Another order chosen while closed is composed only at the next prepare: until then the
  // ordering columns are the old order's, and a value of the new one ('D' for a text order after
  // an integer one) was refused by a column the query will not read in. The value is asked of
  // its column where it is used, when an open at it puts it in force.
  const bool OrderKnown = Active() || FSQLIsValid;
  if (OrderKnown) {
    const Integer Given = RefineValueCount(Value);
    const unsigned Null = RefineNullLevels(Value);
    const String* Values[] = {&N1, &N2, &N3};
    // A level the rows do not hold is asked of its relation's column, not of the select item
    // that only bears its name.
    TDA_Column* Cols[] = {OrderLevelTypeColumn(0), OrderLevelTypeColumn(1),
                          OrderLevelTypeColumn(2)};
    for (Integer L = 0; L < Given && L < 3; ++L)
      if (!(Null & (1u << L)) && !RefineLevelReads(*Values[L], Cols[L]))
        throw EDA_DatasetError(this, u"'" + *Values[L] + u"' is not a valid value of " +
                                         Cols[L]->FieldName() + u" to refine at");
  }
  const String SavedKey = GetKeyFields()->RowData();
  TCounterScope NoSeek(FPreventKeySeeking);
  TCounterScope Refining(FRefiningIncSearch);
  auto Back = OnScopeExit([&] { GetKeyFields()->SetRowData(SavedKey); });
  const bool WasActive = Active();
  if (AnyValue) {
    if (FRefineZone != rzMid) SysClose();
    FRefineZone = rzMid;
  }
  if (!SameText || (WasActive && !Active())) {
    if (Active()) SysClose();
    FOrderingRefineStr = Value;
    if (WasActive) SysOpen(RawByteString(), Value, DA_NoRowNum);
    FIncSearchNearestRowNum = InvalidNodePos;
    FIncSearchCurRow = InvalidNodePos;
  }
}

Integer TDA_BDataset::GetOrderingRefinePos() {
  if (!GetHorizontalRefinement()) return 0;
  const String P = Trim(FOrderingLinks->GetLinkParamValue(FOrderingLink, u"POS"));
  return P.empty() ? 0 : StrToIntDef(P, 0);
}

void TDA_BDataset::SetOrderingRefinePos(Integer Value) {
  if (!GetHorizontalRefinement() || Value == GetOrderingRefinePos()) return;
  // Only the parameter changes: the composed SQL stays, so the list's change handler (which
  // would unprepare) is left out for the write.
  TNotifyEvent Handler = FOrderingLinks->OnChange();
  FOrderingLinks->SetOnChange(TNotifyEvent());
  auto Back = OnScopeExit([&] { FOrderingLinks->SetOnChange(Handler); });
  FOrderingLinks->SetLinkParamValue(FOrderingLink, u"POS", IntToStr(Value));
}

void TDA_BDataset::SysBeforeExecuteForOutput() {
  TDA_Dataset::SysBeforeExecuteForOutput();
  if (FRefineZone != rzMid) {
    // An open from the top or from the end stands at no refine value. A string given while
    // closed, or the one of a window closed since, stayed in force: the query read from the top
    // while the string still named the value, and the same value asked again was taken for the
    // window already there and opened none.
    FOrderingRefineStr.clear();
    return;
  }
  if (!FOpenBookmark.empty()) {
    SetBufferBookmark(FOpenBookmark);
    if (GetBufferBookmark() == FOpenBookmark) GetRefineCriteria(GetBufferFields(), FOpenRefineStr);
  }
  // The string in force is put in force anew, asked of the columns the query now reads in. One
  // given while closed before the order was composed (not prepared yet, or another order chosen
  // since) was stored unasked; an open at that same text was taken for the window already there,
  // and the cursors opened at a value their column cannot hold: the open and every move raised
  // their conversion error. Refused here, the query stays closed and the string goes with it.
  FOrderingRefineStr.clear();
  SetOrderingRefineStr(FOpenRefineStr);
}

// ---- Cached updates and the node list's busy periods -----------------------------------------

void TDA_BDataset::SysBeforeDMLExecuteWithOutput() {
  if (FCachedUpdates) CachedUpdatesMakeSavepoint();
}

void TDA_BDataset::NodeListBeginBusy(TDA_NodeList* Sender) {
  (void)Sender;
  BeginBusy(FCallbackInc >= 0);
}

void TDA_BDataset::NodeListEndBusy(TDA_NodeList* Sender) {
  (void)Sender;
  EndBusy();
}
