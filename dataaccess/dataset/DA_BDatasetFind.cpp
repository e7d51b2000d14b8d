// Finding the first, last, next or previous row that satisfies a buffered dataset's filter.
// While the dataset shows every row (Filtered off) but has an SQL filter, a filter cursor runs
// the dataset's SELECT with that filter on the server (selecting the key and ordering columns
// only), and the dataset steps to the matching rows by their keys, or by their values when it
// has no key; otherwise finding is plain moving.
//
// FindRecord: with Filtered off and an SQL filter, the TDA_FilterCursor runs the SELECT (key and
// ordering columns, see below) with the filter and the dataset's key links, and its bookmarks
// position the dataset; without key links rows are matched by value.
//
// Finding: the filter cursor selects the key and ordering columns only, unless a shorter list would
// read differently (no key, an ordering by position or by a select-list alias, UNION, GROUP BY,
// aggregates, DISTINCT: then the full list); a refined filter cursor is opened at the current row
// by key, else at the nearest row by its ordering values. Without key columns the dataset's rows
// are passed in the find direction and matched by their values against the filter cursor's rows.
//
// The filter cursor takes the dataset's ordering items with the chosen item.
#include <set>

#include "DA_BDataset.h"
#include "DA_LocateCursor.h"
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

// The select list of the filter cursor: the key columns and the ordering columns, so that
// stepping through matching rows moves little data. Empty when the full list must stay: no key
// columns, an ordering by position or by a select-list alias (either means something else in a
// shorter list), or a SELECT whose rows a shorter list would change (UNION, GROUP BY,
// aggregates, DISTINCT).
String TDA_BDataset::FilterCursorSelectList() {
  if (FKeySQLSelect.empty()) return String();
  TDA_SQLStrings* Cur = CurSQL();
  if (Cur->GetBegPos(ssUnion) > 0 || Cur->GetBegPos(ssGroup) > 0 || GetSQLIsAggregate() ||
      Pos(u"DISTINCT", UpperCase(Cur->GetSQLSection(ssSelect))) > 0)
    return String();
  TDA_StringList Keys;
  for (Integer i = 0; i < FKeyLinks->Count(); ++i) Keys.Add(UpperCase(FKeyLinks->GetIndexName(i)));
  const String KeyRel = UpperCase(GetSysKeyRelation());
  String Result = FKeySQLSelect;
  for (const TDA_SQLOrderLinksItem& I : FSQLOrderLinks) {
    const String T = Trim(I.Expression.empty() ? I.Link : I.Expression);
    if (T.empty()) continue;
    if (StrToIntDef(T, -1) >= 0) return String();
    if (I.Expression.empty()) {
      TDA_Column* C = FindField(T);
      if (C && !C->SQLName().empty() && Pos(u".", T) == 0 &&
          CompareText(C->SQLName(), stLitCriteria(T, u'"', false)) != 0)
        return String();
      const String U = UpperCase(T);
      if (Keys.IndexOf(U) >= 0 || (!KeyRel.empty() && Keys.IndexOf(KeyRel + u"." + U) >= 0))
        continue;
    }
    Result += u"," + T;
  }
  return Result;
}

TDA_FilterCursor* TDA_BDataset::PrepareFilterCursor() {
  if (!FFilterCursor) {
    auto* C = new TDA_FilterCursor(this);
    C->SetName(u"_filtercursor_" + Name());
    // Routed, not copied: the dataset's OnError hears it too, and so does a handler set later.
    C->SetOnErrorEx(MakeMethod(static_cast<TDA_Statement*>(this), &TDA_Statement::DoHandleError));
    // It only reads: rows are found here, never written.
    C->SetReadOnly(true);
    FFilterCursor = C;
  }
  auto* C = static_cast<TDA_FilterCursor*>(FFilterCursor);
  C->SetSession(DA_Session());
  C->SetConnection(DA_Connection());
  C->SetTransaction(DA_Transaction());
  C->SetAutoFetchAll(AutoFetchAll());
  C->SetCommitAction(caClose);
  if (!C->Prepared() || !C->FSQLIsValid) {
    if (C->Prepared()) C->Unprepare();
    C->AssignSQLWithSearch(this);
    const String Select = FilterCursorSelectList();
    if (!Select.empty()) {
      TDA_StringList L;
      L.SetText(Select);
      C->SetSQLSection(ssSelect, &L);
    }
    // The cursor's rows must carry the dataset's keys, so that its bookmarks are the dataset's.
    C->KeyLinks()->SetText(KeyLinks()->Text());
    C->OrderingLinks()->SetText(OrderingLinks()->Text());
    // The chosen ordering item means nothing without the items themselves: the cursor would
    // run unordered, and a refined one could not name its boundary parameter.
    C->OrderingItems()->SetText(OrderingItems()->Text());
    C->SetOrderingItemNo(OrderingItemNo());
    if (!FFilterPlan.empty()) C->SetSectionText(ssPlan, u"PLAN " + FFilterPlan);
    C->SetFilterInSQLText(String());
    C->SetFiltered(false);
    C->SetFetchWholeRows(true);
    C->SetKeyLinksAutoDefine(false);
    C->CalculatedFields()->Clear();
    C->SetOnCalculateField(nullptr);
    C->Prepare();
  }
  if (!C->Active()) C->Open();
  return C;
}

namespace {
// A row's values as one text: what tells two rows of the same select list apart when there is
// no key.
String RowValues(TDA_Row* R, Integer Count) {
  String T;
  for (Integer i = 0; i < Count && i < R->ColumnCount(); ++i) {
    TDA_Column* C = R->ColumnAt(i);
    T += C->IsNull() ? String(u"\x01") : C->GetAsString();
    T += Char(0x1F);
  }
  return T;
}
}  // namespace

bool TDA_BDataset::FindRecordByValues(TDA_FilterCursor* C, bool Restart, bool GoForward) {
  // Without key columns the filter cursor's rows cannot be named by bookmark: the dataset's
  // own rows are passed in the find direction until one holds the values of a matching row.
  std::multiset<String> Matching;
  const Integer Count = C->Fields()->ColumnCount();
  for (C->First(); !C->Eof(); C->Next()) Matching.insert(RowValues(C->Fields(), Count));
  if (Matching.empty()) return false;
  Integer R;
  if (Restart && !GoForward) {
    if (!GetBufferHasEof()) SysFetchAll(0, 0);
    R = GetEofRowNum() - 1;
  } else if (Restart) {
    R = GetBofRowNum() + 1;
  } else {
    R = GetRowNum() + (GoForward ? 1 : -1);
  }
  const Integer Saved = GetBufferRowNum();
  bool Found = false;
  {
    auto Back = OnScopeExitReporting(this, [&] {
      if (!Found) SetBufferRowNum(Saved);
    });
    while (R > GetBofRowNum()) {
      SetBufferRowNum(R);
      if (GetBufferRowNum() != R || GetBufferEof()) break;
      const bool Hidden = FOnFilterRecord && HasRF(BufferRowFlags(), rfFiltered);
      if (!Hidden && Matching.count(RowValues(GetBufferFields(), Count)) > 0) {
        Found = true;
        break;
      }
      R += GoForward ? 1 : -1;
    }
  }
  if (!Found) return false;
  SetRowNum(R);
  return GetRowNum() == R;
}

bool TDA_BDataset::FindRecord(bool Restart, bool GoForward) {
  {
    // The find goes on from the current row: a write heard during the edit the check ends
    // waits for the find's move (SysBeforeScroll).
    TRestore<bool> Hold(FHoldHeardWrite, true);
    CheckBrowseMode();
  }
  DoBeforeScroll();
  FFound = false;
  bool Found;
  if (GetFiltered() || Trim(FFilterInSQLText).empty()) {
    Found = ProcessRequest(this, Restart, GoForward);
  } else if (KeyLinks()->Count() == 0) {
    Found = FindRecordByValues(PrepareFilterCursor(), Restart, GoForward);
  } else {
    TDA_FilterCursor* C = PrepareFilterCursor();
    if (Restart) {
      Found = ProcessRequest(C, true, GoForward);
    } else {
      bool Settled = false;
      Found = false;
      if (C->GetHorizontalRefinement()) {
        // A refined filter cursor holds a window of its rows: it is opened at the current row
        // (by key, or at the nearest row by the ordering values when the current row does not
        // match), instead of being stepped there row by row.
        String KeyList, OrderList;
        for (Integer i = 0; i < FKeyLinks->Count(); ++i)
          KeyList += (i > 0 ? u";" : u"") + Trim(FKeyLinks->GetIndexName(i));
        for (TDA_Column* O : {GetOrderingField1(), GetOrderingField2(), GetOrderingField3()})
          if (O) OrderList += (OrderList.empty() ? u"" : u";") + O->FullFieldName();
        if (!C->Locate(KeyList, Fields()->GetColumnValue(KeyList), TDA_LocateOptions())) {
          if (!OrderList.empty() &&
              C->Locate(OrderList, Fields()->GetColumnValue(OrderList),
                        TDA_LocateOptions{lopFindNearest})) {
            Settled = true;
            Found = GoForward ? !C->Eof() : ProcessRequest(C, false, false);
          }
        }
      }
      if (!Settled) {
        if (C->Eof()) C->Last();
        if (C->Bof()) C->First();
        if (C->Bof() || C->Eof()) {
          Found = false;
        } else {
          CheckTransaction(true, tmReadRecord, true);
          // The buffer row follows the filter cursor's row, so that the two compare by row
          // number: first to the matching row at or beyond the current one, then back to the
          // last one before it (forward), or the other way round (backward); one step then
          // lands on the next matching row in the find direction.
          // The loops compare row numbers: the buffer row must stand among the buffered rows,
          // so it fetches up to the filter cursor's row rather than reading that row aside.
          auto Follow = [&] {
            const RawByteString B = C->GetBookmark();
            if (!B.empty()) GetKeyFields()->SetRowData(DA_BookmarkToHex(B));
            if (B.empty() || !LookupKeyForBufferFields(true, true)) BufferGotoNULL();
          };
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
    }
    if (Found && FOnFilterRecord) {
      // A row read on its own (one a window opened where asked does not hold) carries no filter
      // mark: the record filter judges it here, as the fetch that lists it would. Taken as
      // passed, the find landed on it and moved on from it, with two AfterScroll events.
      const auto Rejected = [this] {
        return HasRF(BufferRowFlags(), rfFiltered) ||
               (FNodeList->BufRef().Pos == StoredNodePos && !CheckRecordFilter(GetBufferFields()));
      };
      SetBufferBookmark(C->GetBookmark());
      while (Found && Rejected()) {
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
