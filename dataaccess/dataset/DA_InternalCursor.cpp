// Internal cursors of a buffered dataset: the settings they take over from their dataset, the
// conditions that start them at a boundary row of the buffer, and the boundary values they open
// with.
//
// Internal cursors (DA_InternalCursor.h): the dataset's prepared SQL with one condition group per
// ordering level in the low WHERE list (the boundary values as OLNK_ parameters; NOCASE levels
// compare the upper-cased value with the column's NOCASE expression; a later level the opening
// values do not give has no condition, the SQL made again when their number changes) and,
// reading backwards, the ordering turned round; the sequence numbers 1 to 3 continue level by
// level so that reading them in turn leaves no gap. Opening takes the dataset's parameter values
// and the ordering values of the boundary row (the last buffered row forwards, the first
// backwards, read through the buffer cursor without moving the buffer row), or of the refine
// string of the open.
#include "DA_InternalCursor.h"

#include <algorithm>
#include <vector>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_BindingCursor.h"
#include "DA_ColumnNumeric.h"
#include "DA_ColumnText.h"
#include "DA_Constants.h"
#include "DA_LocateConsts.h"
#include "DA_NodeList.h"
#include "DA_Parse.h"
#include "DA_Session.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

namespace {

// The refine string with a BOOLEAN level given in its column's own words (Y and N, which a row's
// refine criteria write) written in the server's (TRUE, FALSE): the parameters of this cursor
// read those, and took the column's words for no boolean at all, so that every move raised.
String InServerWords(TDA_BDataset* D, const String& Values) {
  const auto& Order = D->SQLOrderLinks();
  String Result, Rest = Values;
  bool Changed = false;
  for (Integer L = 0; L < 3; ++L) {
    const Integer P = L < 2 ? getLitSafeStrPos(u",", Rest, 1, true, true, false) : 0;
    String V = P > 0 ? Copy(Rest, 1, P - 1) : Rest;
    Rest = P > 0 ? Copy(Rest, P + 1, Length(Rest)) : String();
    auto* C = static_cast<std::size_t>(L) < Order.size()
                  ? dynamic_cast<TDA_ColumnBoolean*>(
                        D->OrderLevelTypeColumn(static_cast<std::size_t>(L)))
                  : nullptr;
    if (C) {
      const String U = AnsiUpperCase(Trim(stLitCriteria(V, u'#', false)));
      const String T = AnsiUpperCase(Trim(C->GetBooleanTrue()));
      const String F = AnsiUpperCase(Trim(C->GetBooleanFalse()));
      if (!T.empty() && U == T && U != u"TRUE") {
        V = u"'TRUE'";
        Changed = true;
      } else if (!F.empty() && U == F && U != u"FALSE") {
        V = u"'FALSE'";
        Changed = true;
      }
    }
    if (L > 0) Result += u",";
    Result += V;
    if (P == 0) break;
  }
  return Changed ? Result : Values;
}

}  // namespace

TDA_InternalCursor::TDA_InternalCursor(TComponent* AOwner) : TDA_Cursor(AOwner) {
  FBDataset = dynamic_cast<TDA_BDataset*>(AOwner);
  MORVELT_ASSERT(FBDataset);
  SetAutoFetchFirst(false);
  ClearProps();
  FSeqNo = 0;
  FAscending = false;
}

void TDA_InternalCursor::ClearProps() {
  FColName1 = FColName2 = FColName3 = String();
  FPrmName1 = FPrmName2 = FPrmName3 = String();
  FColAsc1 = FColAsc2 = FColAsc3 = true;
  FPrm1 = FPrm2 = FPrm3 = nullptr;
}

void TDA_InternalCursor::SyncProps() {
  if (!FBDataset) return;
  SetConnection(FBDataset->GetConnection());
  SetTransaction(FBDataset->GetTransaction());
  // Rows read past the window join the dataset's buffer, so they come from the transaction the
  // dataset reads in: its transaction for updates once that is active.
  SetTransactionForUpdates(FBDataset->GetTransactionForUpdates());
  SetCallbackInc(FBDataset->CallbackInc());
  FOnCallback = FBDataset->FOnCallback;
  SetOnCalculateField(FBDataset->OnCalculateField());
  CalculatedFields()->Assign(FBDataset->CalculatedFields());
  // The dataset's SQL as it was prepared (its ordering, links and search conditions composed
  // in), so that this cursor reads the same rows in the same order.
  AssignSQLWithSearch(FBDataset);
  KeyLinks()->Assign(FBDataset->KeyLinks());
  ClearProps();
  FSQLOrderBy = String();
  FAscending = false;
}

bool TDA_InternalCursor::SysFetchedRowTaken() { return !FBDataset || FBDataset->FInternalRowTaken; }

void TDA_InternalCursor::SetColOperator(bool aAsc, String& aOperator, String& aStrict) const {
  if (FAscending)
    aOperator = aAsc ? u">=" : u"<=";
  else if (FSeqNo > 0)
    aOperator = aAsc ? u"<=" : u">=";
  else
    aOperator = aAsc ? u"<" : u">";
  if (aOperator == u"<" || aOperator == u"<=")
    aStrict = u"<";
  else if (aOperator == u">" || aOperator == u">=")
    aStrict = u">";
  else
    throw EDA_Error(const_cast<TDA_InternalCursor*>(this), E_UnexpectedOrderBy);
}

void TDA_InternalCursor::SysPrepareSQL() {
  TDA_Cursor::SysPrepareSQL();
  if (!FColName1.empty()) {
    const String* Names[3] = {&FColName1, &FColName2, &FColName3};
    const bool Asc[3] = {FColAsc1, FColAsc2, FColAsc3};
    const String* Prms[3] = {&FPrmName1, &FPrmName2, &FPrmName3};
    String Col[3], Op[3], Sop[3], Prm[3];
    // Where the order puts NULL at a level: as the greatest value (ascending NULLS LAST,
    // descending NULLS FIRST) or as the least (the server's own placing, and the other two);
    // and whether the level can hold NULL at all.
    bool NullGreatest[3] = {false, false, false}, MayBeNull[3] = {true, true, true};
    Integer Levels = 0;
    for (Integer n = 0; n < 3; ++n) {
      if (Names[n]->empty()) break;
      Levels = n + 1;
      Col[n] = *Names[n];
      SetColOperator(Asc[n], Op[n], Sop[n]);
      Prm[n] = u"?/* " + *Prms[n] + u" */";
      // A level compared without case compares the upper-cased value with the column's NOCASE
      // expression.
      const auto& Order = FBDataset->SQLOrderLinks();
      if (static_cast<std::size_t>(n) < Order.size()) {
        const TDA_SQLOrderLinksItem& I = Order[static_cast<std::size_t>(n)];
        NullGreatest[n] = I.IsDescending ? I.IsNullsFirst : I.IsNullsLast;
        TDA_Column* C = I.GetCol();
        if (C && I.Expression.empty()) MayBeNull[n] = C->IsNullable();
        // A level the rows do not hold may be NULL as its relation's column may, whatever the
        // item bearing its name may be ("NAME AS I" for RN.I, NAME never NULL): taken from the
        // item, the rows NULL in RN.I were left out of a window reading towards them.
        if (FBDataset->OrderLevelOffRow(static_cast<std::size_t>(n))) {
          TDA_Column* Own = FBDataset->OrderLevelTypeColumn(static_cast<std::size_t>(n));
          MayBeNull[n] = !Own || Own->IsNullable();
        }
        // A level the rows do not hold compares as its column text says (the case the query's
        // ORDER BY was composed with), not as the item bearing its name.
        if (FBDataset->OrderLevelOffRow(static_cast<std::size_t>(n))) {
          if (!FBDataset->OrderItemComposedCase(static_cast<std::size_t>(n)).empty())
            Prm[n] = u"UPPER( " + Prm[n] + u" )";
        } else if (C && !C->GetNoCaseFieldname().empty()) {
          Prm[n] = u"UPPER( " + Prm[n] + u" )";
          Col[n] = C->GetNoCaseFieldname();
          // A column of a derived table is described by its base relation, which this
          // statement's FROM does not name: the upper-cased form made from that name was refused
          // as an unknown column ("NC.NAME"). It upper-cases the name the derived table gives
          // the column, as the ORDER BY of the backward cursors names it.
          if (!C->RelName().empty() && !C->SQLName().empty() &&
              FBDataset->GetRelNameByRelAlias(C->RelAliasName()).empty() &&
              Col[n] == u"UPPER( " + C->ServerConditionName() + u" )")
            Col[n] = u"UPPER( " + FBDataset->OrderItemColumnText(I) + u" )";
        }
      }
    }
    // The values the cursor opens with may give fewer levels than there are ("15" for an order
    // by V, ID): a level they do not give restricts nothing and has no condition (nor
    // parameter), so the window opens at the start of the rows with the values given, rows
    // NULL at that level included, and the server can still use an index on the levels given.
    // A strict comparison at such a level asks for the rows beyond a value that is not there:
    // the rows with the values given were all read by the cursor before it in the chain (or
    // by the one reading the other way), so this one reads none.
    const Integer Given = std::clamp<Integer>(FGivenLevels, 1, 3);
    bool NoRow = false;
    std::vector<String> Conditions;
    // A level whose value is NULL has no value to compare with: "= NULL" finds no row, and a
    // window opened at a row NULL in the ordering column found nothing, not even that row. The
    // server orders NULL before every value (first ascending, last descending), so NULL is the
    // least value: at or above it is every row, above it the rows not NULL, at or below it the
    // rows NULL, and below it none. An order placing NULL the other way (ascending NULLS LAST,
    // descending NULLS FIRST) makes it the greatest value, and the comparisons turn round.
    // A comparison with a value never holds for NULL, so the rows NULL at a level are added
    // where the order puts them on the compared side: left out, a window reading towards them
    // stopped at the last value and never showed them.
    const auto IsNull = [&](Integer n) { return (FNullLevels & (1u << n)) != 0; };
    // A text value longer than its column is compared as the part the column holds (abc4 for
    // abc45 in four characters): no row equals the value, and where the part sorts below it,
    // "at or above" the value is "above" the part and "below" it is "at or below" the part;
    // where the part sorts above it (a character below the blank after it), the other way
    // round. Compared as the part as it stood, a window opened at abc45 began at abc4.
    const auto CutBelow = [&](Integer n) { return (FCutBelow & (1u << n)) != 0; };
    const auto CutAbove = [&](Integer n) { return (FCutAbove & (1u << n)) != 0; };
    const auto Eq = [&](Integer n) {
      if (n >= Given) return;
      if (IsNull(n))
        Conditions.push_back(Col[n] + u" IS NULL");
      else if (CutBelow(n) || CutAbove(n))
        NoRow = true;
      else
        Conditions.push_back(Col[n] + u" = " + Prm[n]);
    };
    const auto Cmp = [&](Integer n, String O) {
      if (n < Given && !IsNull(n) && CutBelow(n)) {
        if (O == u">=") O = u">";
        if (O == u"<") O = u"<=";
      } else if (n < Given && !IsNull(n) && CutAbove(n)) {
        if (O == u">") O = u">=";
        if (O == u"<=") O = u"<";
      }
      const bool Inclusive = O == u">=" || O == u"<=";
      const bool Above = O == u">" || O == u">=";  // towards the greater values
      if (n < Given && IsNull(n)) {
        // At NULL: towards its own end no row lies beyond it, at it only the rows NULL;
        // towards the other end the rows not NULL, and with it every row.
        const bool TowardsNullEnd = Above == NullGreatest[n];
        if (TowardsNullEnd && !Inclusive)
          NoRow = true;
        else if (TowardsNullEnd)
          Conditions.push_back(Col[n] + u" IS NULL");
        else if (!Inclusive)
          Conditions.push_back(Col[n] + u" IS NOT NULL");
      } else if (n < Given) {
        const String Compared = Col[n] + u" " + O + u" " + Prm[n];
        if (MayBeNull[n] && Above == NullGreatest[n])
          Conditions.push_back(Compared + u" OR " + Col[n] + u" IS NULL");
        else
          Conditions.push_back(Compared);
      } else if (!Inclusive)
        NoRow = true;
    };
    // The sequence numbers 1, 2, 3 continue the order without gaps: the boundary's leading
    // values with a last level at or beyond the boundary's, then one level less, and so on.
    const Integer Seq = FSeqNo <= 1 ? 1 : FSeqNo;
    if (Levels == 3) {
      if (Seq == 1) Eq(0), Eq(1), Cmp(2, Op[2]);
      if (Seq == 2) Eq(0), Cmp(1, Sop[1]);
      if (Seq == 3) Cmp(0, Sop[0]);
    } else if (Levels == 2) {
      if (Seq == 1) Eq(0), Cmp(1, Op[1]);
      if (Seq == 2) Cmp(0, Sop[0]);
    } else if (Seq == 1) {
      Cmp(0, Op[0]);
    }
    if (NoRow) Conditions.assign(1, u"1 = 0");
    TStrings* W = FSQLWhereLow.get();
    for (const String& Condition : Conditions) {
      W->Add(u"(");
      W->Add(Condition);
      W->Add(u")");
    }
  }
  if (!FSQLOrderBy.empty()) {
    SetSectionText(ssOrder, FSQLOrderBy);
    FOrderingItemNo = 0;
  }
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(u"PrepareSQL: " + GetFullIdentName(this, false));
}

void TDA_InternalCursor::SysAfterPrepare() {
  TDA_Cursor::SysAfterPrepare();
  const auto Find = [this](const String& Name) -> TDA_Column* {
    TDA_Column* C = nullptr;
    return !Name.empty() && Params()->GetByName(Name, C) ? C : nullptr;
  };
  FPrm1 = Find(FPrmName1);
  FPrm2 = Find(FPrmName2);
  FPrm3 = Find(FPrmName3);
}

void TDA_InternalCursor::SysAfterUnprepare() {
  TDA_Cursor::SysAfterUnprepare();
  FPrm1 = FPrm2 = FPrm3 = nullptr;
}

String TDA_InternalCursor::BoundaryRefineStr() {
  TDA_BDataset* D = FBDataset;
  TDA_NodeList* L = D->FNodeList.get();
  TDA_Node* Boundary = nullptr;
  // The server's row at the edge: a pending new row placed there is not one of its rows.
  if (L) Boundary = L->FetchedEdge(FAscending);
  String Refine;
  if (FSeqNo == 0 || !Boundary || L->IsSentinel(Boundary)) {
    Refine = D->FOpenRefineStr;
    if (!D->FOpenBookmark.empty() && Refine.empty()) {
      D->SetBufferBookmark(D->FOpenBookmark);
      if (D->GetBufferBookmark() == D->FOpenBookmark)
        D->GetRefineCriteria(D->GetBufferFields(), Refine);
    }
    return Refine;
  }
  // A row holding a pending cached edit shows the user's record, which may order it elsewhere
  // than the server does (another writer moved the row since it was read, or the edit changed its
  // ordering value): the cursor goes on from the place the server gives the row, so its ordering
  // values are the server's, read by its key through the seek statement. Taken from the record,
  // the read went on from the row's old place and skipped the rows between, or listed them again.
  // A row the server no longer holds goes by its record.
  if (HasRF(Boundary->RowFlags, rfEdited) && ServerRefineStr(Boundary, Refine)) return Refine;
  // A level the rows do not hold has its values on the server alone. They are asked here also
  // where the transaction the rows were read in has ended (a commit killed the window's cursors
  // and this one takes over): this cursor opens in the next one anyway. Taken from the record,
  // the values were the item's bearing the level's name (-200 for 'g10'), and the cursor read
  // the rows from the first again.
  if ((D->OrderLevelOffRow(0) || D->OrderLevelOffRow(1) || D->OrderLevelOffRow(2)) &&
      !HasRF(Boundary->RowFlags, rfInserted) && ServerRefineStr(Boundary, Refine))
    return Refine;
  // The boundary row is read into the buffer row's columns and the row that stood there is put
  // back: the buffer's position does not move while the dataset is fetching.
  TDA_BindingCursor* B = D->FBufferCursor;
  TDA_Row* Row = D->GetBufferFields();
  TDA_Node* Was = Row->RowNode();
  auto Back = OnScopeExit([&] {
    if (Was != Boundary) B->QuickFetch(Was, false, false, false);
  });
  if (Was != Boundary) B->QuickFetch(Boundary, false, false, false);
  D->GetRefineCriteria(Row, Refine);
  return Refine;
}

bool TDA_InternalCursor::ServerRefineStr(const TDA_Node* N, String& Refine) {
  return FBDataset->ServerRefineCriteria(N, Refine);
}

void TDA_InternalCursor::SysExecute() {
  FOpenValuesTaken = false;
  if (!FColName1.empty()) {
    FOpenValues = BoundaryRefineStr();
    FOpenValuesTaken = true;
    const Integer Given = TDA_BDataset::RefineValueCount(FOpenValues);
    const unsigned Null = TDA_BDataset::RefineNullLevels(FOpenValues);
    unsigned Below = 0, Above = 0, Text = 0;
    String Held[3];
    TextLevels(FOpenValues, Below, Above, Text, Held);
    if (Given != FGivenLevels || Null != FNullLevels || Below != FCutBelow ||
        Above != FCutAbove) {
      FGivenLevels = Given;
      FNullLevels = Null;
      FCutBelow = Below;
      FCutAbove = Above;
      // Made again by the prepare that runs first.
      if (Prepared()) InvalidateSQL();
    }
  }
  auto Drop = OnScopeExit([this] { FOpenValuesTaken = false; });
  TDA_Cursor::SysExecute();
}

void TDA_InternalCursor::SysBeforeOpen() {
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(u"TDA_InternalCursor.SysBeforeOpen: " +
                                     GetFullIdentName(this, false));
  TDA_Cursor::SysBeforeOpen();
  // The dataset's parameter values; the boundary parameters are this cursor's own.
  TDA_Row* Own = Params();
  TDA_Row* Theirs = FBDataset->Params();
  for (Integer i = 0; i < Own->ColumnCount(); ++i) {
    TDA_Column* P = Own->ColumnAt(i);
    if (P == FPrm1 || P == FPrm2 || P == FPrm3) continue;
    TDA_Column* Match = nullptr;
    if (Theirs->GetByName(P->FieldName(), Match) && Match)
      P->Assign(Match);
    else
      P->Clear();
  }
  // A first level NULL has no parameter; the levels after it have.
  if (FPrm1 || FPrm2 || FPrm3) {
    const String Values =
        InServerWords(FBDataset, FOpenValuesTaken ? FOpenValues : BoundaryRefineStr());
    FBDataset->ExtractRefineCriteria(Values, FPrm1, FPrm2, FPrm3);
    // A text level's parameter holds the text as the refine string gives it, cut to the part
    // its column holds, which its conditions were made for. Left to the parameter's own
    // writing, the cut fell by bytes (a parameter of a UTF8 column holds four bytes a
    // character, and the server compared the value cut or whole as it saw fit), and its
    // trimming took a tab or another control character off the end of a row's text ('k2'#9
    // became 'k2', which sorts after it): the window read on from the row after it.
    unsigned Below = 0, Above = 0, Text = 0;
    String Held[3];
    TextLevels(Values, Below, Above, Text, Held);
    TDA_Column* Prm[3] = {FPrm1, FPrm2, FPrm3};
    for (Integer n = 0; n < 3; ++n) {
      auto* T = dynamic_cast<TDA_ColumnText*>(Prm[n]);
      if (!(Text & (1u << n)) || !T || T->GetHeldText() == Held[n]) continue;
      const Integer Set = T->GetCharID() >= 0 ? T->GetCharID() : T->SQLSubType() % 256;
      T->SetAsRawString(EncodeColumnText(T, Set, Held[n]));
    }
  }
}

void TDA_InternalCursor::TextLevels(const String& Values, unsigned& Below, unsigned& Above,
                                    unsigned& Text, String (&Held)[3]) {
  Below = Above = Text = 0;
  String V[3];
  FBDataset->ExtractRefineCriteria(Values, V[0], V[1], V[2]);
  const Integer Given = std::min<Integer>(TDA_BDataset::RefineValueCount(Values), 3);
  const unsigned Null = TDA_BDataset::RefineNullLevels(Values);
  const auto& Order = FBDataset->SQLOrderLinks();
  for (Integer n = 0; n < Given && static_cast<std::size_t>(n) < Order.size(); ++n) {
    if (Null & (1u << n)) continue;
    // Of a level the rows do not hold, the relation's column (the item bearing its name may be
    // no text at all, or a text of another length).
    auto* C = dynamic_cast<TDA_ColumnText*>(
        FBDataset->OrderLevelTypeColumn(static_cast<std::size_t>(n)));
    // Bytes (OCTETS) hold two to a character of their text, and are written as they come.
    const Integer Set = C ? (C->GetCharID() >= 0 ? C->GetCharID() : C->SQLSubType() % 256) : 0;
    if (!C || Set == DA_CHARSET_OCTETS) continue;
    Text |= 1u << n;
    Held[n] = V[n];
    if (C->CharLen() <= 0) continue;
    // The column's length counts characters as the server does: a character beyond the basic
    // plane (a surrogate pair) is one.
    const String& T = V[n];
    std::size_t Units = 0;
    for (Integer Chars = 0; Units < T.size() && Chars < C->CharLen(); ++Chars)
      Units += T[Units] >= 0xD800 && T[Units] <= 0xDBFF && Units + 1 < T.size() ? 2 : 1;
    if (Units >= T.size()) continue;
    Held[n] = T.substr(0, Units);
    // The server pads the shorter text with blanks: the first character cut off that is not
    // one tells on which side of the part kept the value lies.
    const auto Tail = std::find_if(T.begin() + static_cast<std::ptrdiff_t>(Units), T.end(),
                                   [](Char Ch) { return Ch != u' '; });
    if (Tail == T.end()) continue;
    (*Tail < u' ' ? Above : Below) |= 1u << n;
  }
}

void TDA_InternalCursor::SysHandleUnassignedTransaction(bool RequestStart,
                                                        TDA_TransactionMode TranMode,
                                                        bool MustReturnValidInstance,
                                                        TDA_Transaction*& Transaction) {
  Transaction =
      FBDataset->InternalCursorTransaction(this, RequestStart, TranMode, MustReturnValidInstance);
}
