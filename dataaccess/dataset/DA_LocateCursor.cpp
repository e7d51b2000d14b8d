// The locate cursor: the server side of finding a row of a buffered dataset by column values.
#include "DA_LocateCursor.h"

#include <algorithm>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_Column.h"
#include "DA_Connection.h"
#include "DA_DatasetInternal.h"
#include "DA_LocateConsts.h"
#include "DA_Parse.h"
#include "DA_ParseSQL.h"
#include "DA_StatementInternal.h"
#include "DA_Row.h"
#include "Guards.h"

namespace {
TDA_BDataset* LocateOwner(TComponent* AOwner) {
  auto* B = dynamic_cast<TDA_BDataset*>(AOwner);
  if (!B) throw EInvalidCast(E_LocateCursorOwner);
  return B;
}

bool IsNullOrEmpty(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }

// The "nothing" of a value: Unassigned counts as Null. The empty text is a value.
bool IsNothing(const Variant& V) { return IsNullOrEmpty(V); }

// The ORDER BY item that orders by a column, or -1. Its link is matched against the column's
// full names first; an item naming the column as the select list does (unqualified "NAME" for
// RL.NAME, or by its position) matches none of them, and is known by the column it resolves to.
// Taken for no item, a descending level was sought as an ascending one, and a nearest search
// stood on the row before the values in the dataset's order (or found none at its first row).
Integer OrderItemOf(TDA_BDataset* D, TDA_Column* C) {
  Integer Idx = D->GetSQLOrderLinksIndex(C->FullFieldName());
  if (Idx < 0 && C->FullSQLName() != C->FullFieldName())
    Idx = D->GetSQLOrderLinksIndex(C->FullSQLName());
  if (Idx >= 0) return Idx;
  const auto& Order = D->SQLOrderLinks();
  for (std::size_t k = 0; k < Order.size(); ++k) {
    const TDA_SQLOrderLinksItem& I = Order[k];
    if (!I.Expression.empty() || I.Link.empty()) continue;
    TDA_Column* Of = I.GetCol();
    if (!Of) Of = D->FindField(I.Link);
    if (!Of) {
      const Integer N = StrToIntDef(I.Link, 0);
      if (N > 0) Of = D->Fields()->BySQLNo(N - 1);
    }
    // A name qualified by a relation names that relation's column. A select item of no
    // relation that only shares its name ("-I AS NAME" for RL.NAME) is found by it when looked
    // up by name, and was taken for the level: searched downwards where the rows run upwards by
    // it, the search stood on the row before the value. A derived table's computed column has
    // no relation either and is that table's column of the name.
    if (Of == C && !(C->RelName().empty() && DA_QualifiedByShownRelation(D, I.Link)))
      return static_cast<Integer>(k);
    // A qualified item naming the column as the server's conditions do (a derived table's
    // computed column renamed in the select list, "D.UP AS NAME", ordered by D.UP): no full
    // name of the column holds it, and the level was sought upwards.
    if (getLitSafePos(u'.', I.Link, 1, true, false) > 1 &&
        CompareLinkIdentifier(I.Link, C->ServerConditionName()) == 0)
      return static_cast<Integer>(k);
  }
  return -1;
}
}  // namespace

std::vector<int> DA_NearestDirections(TDA_BDataset* D, const String& AKeyFields, bool& Follows) {
  // The levels as the search statement takes them (SysPrepareSQL): a column standing at its
  // place in the order goes its way there; from the first that does not, all go upwards.
  TStringList Links;
  ExtractFieldsIntoList(AKeyFields, &Links, false);
  const auto& Order = D->SQLOrderLinks();
  std::vector<int> Dirs;
  Follows = true;
  for (Integer i = 0; i < Links.Count(); ++i) {
    TDA_Column* C = D->FindField(Trim(Links.Strings(i)));
    const Integer Idx = C ? OrderItemOf(D, C) : -1;
    if (Follows && Idx == i)
      Dirs.push_back(Order[static_cast<std::size_t>(i)].IsDescending ? -1 : 1);
    else {
      Follows = false;
      Dirs.push_back(1);
    }
  }
  return Dirs;
}

TDA_LocateCursor::TDA_LocateCursor(TComponent* AOwner)
    : TDA_Cursor(LocateOwner(AOwner)), FBDataset(static_cast<TDA_BDataset*>(AOwner)),
      FLocateLinks(std::make_unique<TStringList>()) {
  FLocateLinks->SetOnChange(MakeMethod(this, &TDA_LocateCursor::LocateLinksChanged));
  SetAutoFetchFirst(false);
}

TDA_LocateCursor::~TDA_LocateCursor() { FLocateLinks->SetOnChange(nullptr); }

void TDA_LocateCursor::FreeServerResources() {
  Close();
  TDA_Cursor::FreeServerResources();
}

void TDA_LocateCursor::LocateLinksChanged(TObject* Sender) {
  (void)Sender;
  if (!FPreparingSQL) InvalidateSQL();
}

void TDA_LocateCursor::SetLocateKeyFields(const String& Value) {
  if (Value == FLocateKeyFields) return;
  FLocateKeyFields = Value;
  InvalidateSQL();
}

void TDA_LocateCursor::SetLocateNearest(bool Value) {
  if (Value == FLocateNearest) return;
  FLocateNearest = Value;
  InvalidateSQL();
}

void TDA_LocateCursor::SetLocateOptions(TDA_LocateOptions Value) {
  if (Value == FLocateOptions) return;
  FLocateOptions = Value;
  InvalidateSQL();
}

namespace {
// The empty text is searched with " >= " where another text is searched with STARTING WITH
// (a partial key): a change between the two needs another statement, as a change to or from
// Null does.
bool IsEmptyText(const Variant& V) { return VarIsStr(V) && V.AsString().empty(); }
// Two values of one column that the same prepared statement cannot both search.
bool NeedsOtherSQL(const Variant& A, const Variant& B) {
  return IsNothing(A) != IsNothing(B) || VarIsStr(A) != VarIsStr(B) ||
         IsEmptyText(A) != IsEmptyText(B);
}
}  // namespace

void TDA_LocateCursor::SetLocateKeyValues(const Variant& Value) {
  const Integer NewDims = VarArrayDimCount(Value), OldDims = VarArrayDimCount(FLocateKeyValues);
  // One value per column: a value array of more dimensions cannot be searched.
  if (NewDims > 1) throw EDA_Error(this, E_InvalidVariantArray);
  if (NewDims != OldDims) {
    InvalidateSQL();
  } else if (NewDims == 1) {
    const Integer Lo = VarArrayLowBound(Value, 1), Hi = VarArrayHighBound(Value, 1);
    if (Lo != VarArrayLowBound(FLocateKeyValues, 1) || Hi != VarArrayHighBound(FLocateKeyValues, 1)) {
      InvalidateSQL();
    } else {
      for (Integer i = Lo; i <= Hi; ++i)
        if (NeedsOtherSQL(Value.GetElement({i}), FLocateKeyValues.GetElement({i}))) {
          InvalidateSQL();
          break;
        }
    }
  } else if (IsNothing(Value) != IsNothing(FLocateKeyValues) ||
             IsEmptyText(Value) != IsEmptyText(FLocateKeyValues)) {
    InvalidateSQL();
  }
  FLocateKeyValues = Value;
}

Variant TDA_LocateCursor::LinkValue(Integer i) const {
  if (VarIsArray(FLocateKeyValues))
    return FLocateKeyValues.GetElement({VarArrayLowBound(FLocateKeyValues, 1) + i});
  return FLocateKeyValues;
}

String TDA_LocateCursor::GetParamName(const String& ALink) {
  TDA_Column* C = FBDataset->FieldByName(ALink);
  String Coding, Key;
  C->GetColumnCodingInfo(Coding, Key);
  if (C->IsText() && !Coding.empty()) return C->RelName() + u"." + C->SQLName();
  String Suffix;
  TDA_Connection* Cn = FBDataset->DA_Connection();
  const Integer Dialect = Cn ? Cn->SQLDialect() : 3;
  if (Dialect < 3) {
    const auto Unquote = [](const String& S) { return stLitCriteria(S, u'"', false); };
    Suffix = C->RelName().empty() ? u"_" + Unquote(C->FieldName())
                                  : u"_" + Unquote(C->RelName()) + u"_" + Unquote(C->FieldName());
  }
  String Name = Trim(Copy(u"LOC_" + IntToStr(C->FieldNo()) + Suffix, 1, 32));
  return Cn ? Cn->mkVarIdent(Name) : Name;
}

void TDA_LocateCursor::SysPrepareSQL() {
  TDA_Cursor::SysPrepareSQL();
  FLocateLinks->SetOnChange(nullptr);
  {
    auto Back = OnScopeExit([this] {
      FLocateLinks->SetOnChange(MakeMethod(this, &TDA_LocateCursor::LocateLinksChanged));
    });
    ExtractFieldsIntoList(FLocateKeyFields, FLocateLinks.get(), false);
  }
  FLocateMustBeOnServer = false;
  FCodingFailure = false;
  FBeyond = BeyondPattern();
  String NearestOrder = FLocateNearest ? String(u"ORDER BY ") : String();
  TStrings* W = FSQLWhereLow.get();
  const Integer Count = FLocateLinks->Count();
  // Without columns there is no condition; opening then says so.
  if (Count == 0) return;
  W->Add(u"(");
  TStrings* SysNames = FBDataset->GetSysFieldNames();
  const auto& Order = FBDataset->SQLOrderLinks();
  for (Integer i = 0; i < Count; ++i) {
    TDA_Column* C = FBDataset->FieldByName(Trim(FLocateLinks->Strings(i)));
    String Coding, Key;
    C->GetColumnCodingInfo(Coding, Key);
    const bool IsCoded = C->IsText() && !Coding.empty();
    String Param = u"?/* " + GetParamName(C->FullFieldName()) + u" */";
    String Ref;
    if (SysNames && SysNames->Count() == FBDataset->FieldCount())
      Ref = Trim(stLitCriteria(SysNames->Strings(C->FieldNo()), u'\'', false));
    // Without its select item (a star), the column as every server condition names it: a
    // derived table's column by that table's name for it, not by the base relation it is
    // described by ("NC.NAME" was refused as unknown, or named another relation's column of the
    // same FROM, and the row found was not one showing the value). A star standing for one
    // column keeps the items in step with the columns, and is still no name ("D.* = ?").
    if (Ref.empty() || Ref == u"<*>" || Ref == u"*" || EndsText(u".*", Ref))
      Ref = C->ServerConditionName();
    // A text compared without case (the option, or a NOCASE column) is compared by its
    // upper-cased form. A column shown in capitals is upper-cased too: its case is applied as
    // its rows are read, and the rows may hold small letters; compared as it stands, the
    // server found none of them while the buffered rows (read in capitals) did.
    // A search with case over a column shown in capitals is one in capitals on the buffered rows
    // (the rows and the value sought both take the column's case): the server compares in
    // capitals too, or a value found among the buffered rows was missed by the server's.
    // A column shown in small letters is compared in small letters alike, with case: compared
    // as held, a row held in capitals was missed by the server though the buffered rows, read in
    // small letters, showed it as sought. Without case the capitals serve both.
    const String NoCase = C->IsText() ? C->GetNoCaseFieldname() : String();
    const bool WithoutCase = FLocateOptions.Contains(lopCaseInsensitive) || !NoCase.empty();
    const bool Lower = C->IsText() && !WithoutCase && C->CharCase() == ccLowerCase;
    const bool CaseFree =
        C->IsText() && (WithoutCase || C->CharCase() == ccUpperCase || Lower);
    const String CaseFn = Lower ? String(u"LOWER( ") : String(u"UPPER( ");
    String CaseFreeRef = Ref;
    if (CaseFree && !NoCase.empty())
      CaseFreeRef = NoCase;
    else if (CaseFree)
      CaseFreeRef = CaseFn + Ref + u" )";
    const Variant V = LinkValue(i);
    // A column shown with capital initials (the first letter, or each word's) has no form the
    // server could compare in, with case: its rows are searched as they are read and shown, as
    // a coded column's are. Compared as held, the server found none of the rows the buffered
    // ones showed as sought.
    if (C->IsText() && !WithoutCase && !IsNothing(V) &&
        (C->CharCase() == ccFirstUpperCase || C->CharCase() == ccProperCase))
      FCodingFailure = true;
    const auto At = static_cast<std::size_t>(i);
    const int Side = At < FBeyond.size() ? FBeyond[At] : 0;
    const bool Beyond = Side != 0;
    String Op;
    if (IsNothing(V)) {
      if (FLocateNearest) throw EDA_DatasetError(FBDataset, E_LocateNearestWithNull);
      Op = u" IS NULL ";
      Param.clear();
    } else if (FLocateNearest) {
      if (IsCoded) FCodingFailure = true;
      const Integer Idx = OrderItemOf(FBDataset, C);
      if (i > 0) NearestOrder += u"\r\n       , ";
      // The rows are taken in the order the comparison uses: ordered as stored while compared
      // upper-cased, the first row past the value was not the nearest one without case ('Alpha'
      // came before 'a,b' for 'a,').
      if (!FLocateMustBeOnServer && Idx == i && Order[static_cast<std::size_t>(i)].IsDescending) {
        NearestOrder += CaseFreeRef + u" DESC";
        Op = u" <= ";
      } else if (!FLocateMustBeOnServer && Idx == i) {
        // An item without a direction word ascends as one with ASC does. Taken for an order
        // the search cannot follow, it made every level after it ascending too: a descending
        // second level ("I, T4 DESC") was sought upwards, and the search stood on the row
        // before the values.
        NearestOrder += CaseFreeRef + u" ASC";
        Op = u" >= ";
      } else {
        NearestOrder += CaseFreeRef + u" ASC";
        Op = u" >= ";
        FLocateMustBeOnServer = true;
      }
      // A value the column cannot hold is sought by the greatest value it holds below it: every
      // row holding that one lies before the value sought (after it, in a descending order).
      // A text below its cut is sought as just below the cut: at the cut in an ascending order,
      // strictly below it in a descending one.
      if (Side > 0 && Op == u" >= ") Op = u" > ";
      if (Side < 0 && Op == u" <= ") Op = u" < ";
    } else {
      Op = u" = ";
    }
    if (C->IsText() && !Param.empty()) {
      if (FLocateOptions.Contains(lopPartialKey) && !FLocateNearest) {
        if (IsCoded) FCodingFailure = true;
        Op = VarIsStr(V) && V.AsString().empty() ? u" >= " : u" STARTING WITH ";
      }
      if (CaseFree) {
        if (IsCoded) FCodingFailure = true;
        Ref = CaseFreeRef;
        Param = CaseFn + Param + u" )";
      }
    }
    MORVELT_ASSERT(!Ref.empty());
    W->Add(u"(");
    if (i == Count - 1 || !FLocateNearest) {
      W->Add(u"(");
      W->Add(Ref + Op + Param);
      W->Add(u")");
    } else {
      if (IsCoded) FCodingFailure = true;
      String Strict = Pos(u"<", Op) > 0 ? u" < " : u" > ";
      // No row holds a value the column cannot hold: the rows past it are those past the value
      // held below it (at or below it, in a descending order), and none is equal to it.
      if (Side > 0 && Strict == u" < ") Strict = u" <= ";
      if (Side < 0 && Strict == u" > ") Strict = u" >= ";
      for (const Char* L : {u"(", u"", u")", u"OR", u"(", u"("}) {
        if (*L == 0)
          W->Add(Ref + Strict + Param);
        else
          W->Add(L);
      }
      W->Add(Ref + u" = " + Param + (Beyond ? u" AND 1 = 0" : u""));
      W->Add(u")");
      W->Add(u"AND");
    }
  }
  for (Integer i = 0; i < Count; ++i) {
    W->Add(u")");
    if (FLocateNearest && i < Count - 1) W->Add(u")");
  }
  W->Add(u")");
  if (FLocateNearest) {
    SetSectionText(ssOrder, NearestOrder);
    FOrderingItemNo = 0;
  }
}

std::vector<int> TDA_LocateCursor::BeyondPattern() const {
  std::vector<int> R;
  if (!FLocateNearest) return R;
  TStringList Links;
  ExtractFieldsIntoList(FLocateKeyFields, &Links, false);
  for (Integer i = 0; i < Links.Count(); ++i) {
    TDA_Column* C = FBDataset->FindField(Trim(Links.Strings(i)));
    const Variant V = LinkValue(i);
    R.push_back(!C || !BeyondColumn(C, V) ? 0 : BelowItsCut(C, V) ? -1 : 1);
  }
  return R;
}

Variant TDA_LocateCursor::ParamValue(Integer i) const {
  const Variant V = LinkValue(i);
  if (static_cast<std::size_t>(i) >= FBeyond.size() || !FBeyond[static_cast<std::size_t>(i)])
    return V;
  return HeldBelow(FBDataset->FieldByName(Trim(FLocateLinks->Strings(i))), V);
}

void TDA_LocateCursor::SysAfterPrepare() {
  TDA_Cursor::SysAfterPrepare();
  ++FPrepareCount;
}

namespace {
// A parameter takes the value sought as the buffered rows and the key lookup read it: a number
// typed as text by its digits ("4.0" is the 4 an integer parameter holds, "1,50" under a decimal
// comma the amount 1.5). A value the parameter cannot hold at all raises as it always did.
void SetLocateParam(TDA_Column* P, const Variant& V) {
  if (!SetIfConvertible(P, V)) P->SetAsVariant(V);
}
}  // namespace

void TDA_LocateCursor::SysBeforeOpen() {
  TDA_Cursor::SysBeforeOpen();
  TDA_Row* Own = Params();
  TDA_Row* Theirs = FBDataset->Params();
  for (Integer i = 0; i < Own->ColumnCount(); ++i) {
    TDA_Column* P = Own->ColumnAt(i);
    TDA_Column* Match = nullptr;
    if (Theirs->GetColMatchingIdent(P, Match) && Match) P->Assign(Match);
  }
  const Integer Count = FLocateLinks->Count();
  if (Count > 1 || VarIsArray(FLocateKeyValues)) {
    for (Integer i = 0; i < Count; ++i) {
      const Variant V = LinkValue(i);
      if (IsNothing(V)) continue;
      TDA_Column* P = nullptr;
      if (!Own->GetByName(GetParamName(Trim(FLocateLinks->Strings(i))), P) || !P)
        throw EDA_Error(this, E_UnassignedLocateParam);
      SetLocateParam(P, ParamValue(i));
    }
    return;
  }
  if (Count == 0) throw EDA_DatasetError(this, E_NoLocateLinks);
  TDA_Column* P = nullptr;
  if (Own->GetByName(GetParamName(Trim(FLocateLinks->Strings(0))), P) && P)
    SetLocateParam(P, ParamValue(0));
  else if (!IsNothing(FLocateKeyValues))
    throw EDA_Error(this, E_UnassignedLocateParam);
}

bool TDA_LocateCursor::GetFirstMatch() {
  // A union cannot be searched by one statement built from its text: the key select stands in
  // for the first branch's select list alone (the server refused the statement, the branches
  // no longer giving as many columns), and the search condition goes into the first branch's
  // WHERE alone, so a row of any other branch was never found. Nor can grouped rows: a column
  // the group computes has no value in a WHERE, and the server refused the search. Their rows
  // are searched on the client, as the buffered rows of a coded column are (the caller scans
  // its rows).
  // Distinct rows with key links hold distinct keys: a nearest search reads the keys of the
  // matching rows on the server, which saves reading every row. Not distinct rows of aggregates:
  // the condition put the aggregate in a WHERE, and the server refused the search.
  const bool DistinctOnly = FLocateNearest && FBDataset->SQL()->GetBegPos(ssSelDistinct) > 0 &&
                            !DA_SelectItemsAggregate(FBDataset->SQL());
  if (FBDataset->SQL()->GetBegPos(ssUnion) > 0 || FBDataset->SQLUnionItems()->Count() > 0 ||
      FBDataset->SQL()->GetBegPos(ssGroup) > 0 ||
      (FBDataset->GetSQLIsAggregate() && !DistinctOnly)) {
    FCodingFailure = true;
    return false;
  }
  // Nor can rows past a skip (SKIP, ROWS m TO n, OFFSET): the search statement skips the first
  // matching rows, not the first rows the query gives, so a row the query gives was missed
  // wherever enough rows before it matched, skipped or not. A limit alone (FIRST, ROWS n,
  // FETCH) keeps the first matching rows, among them the first one the query gives; a row
  // found past the limit is not read by its key, and the search goes on to the next.
  {
    String RowBeg, RowEnd;
    FBDataset->SQL()->GetRecordRows(RowBeg, RowEnd);
    Integer OffsetBeg = 0, OffsetEnd = 0;
    if (FBDataset->SQL()->GetBegPos(ssSelSkip) > 0 || !RowEnd.empty() ||
        FindSQLOffset(FBDataset->SQL()->Text(), OffsetBeg, OffsetEnd)) {
      FCodingFailure = true;
      return false;
    }
  }
  // A column the dataset calculates has no value on the server: the rows are searched on the
  // client, as for a coded column (the caller scans its rows). Named in the statement, the
  // column failed its prepare ("Column unknown") and the search raised.
  {
    TStringList Links;
    ExtractFieldsIntoList(FLocateKeyFields, &Links, false);
    for (Integer i = 0; i < Links.Count(); ++i) {
      TDA_Column* C = FBDataset->FindField(Trim(Links.Strings(i)));
      if (!C || !C->Row()) continue;
      const auto& Calc = C->Row()->CalcList();
      if (std::find(Calc.begin(), Calc.end(), C) != Calc.end()) {
        FCodingFailure = true;
        return false;
      }
    }
  }
  SetConnection(FBDataset->DA_Connection());
  SetTransaction(FBDataset->GetTransaction());
  // The search reads where the dataset reads: once its transaction for updates is active the
  // dataset's rows come from there, and rows it wrote and has not committed must be found too.
  SetTransactionForUpdates(FBDataset->GetTransactionForUpdates());
  SetCallbackInc(FBDataset->CallbackInc());
  // Whether a value lies beyond its column changes the conditions (see SysPrepareSQL).
  if (Prepared() && FSQLIsValid && BeyondPattern() != FBeyond) InvalidateSQL();
  if (!Prepared() || !FSQLIsValid) {
    if (Prepared()) Unprepare();
    AssignSQLWithSearch(FBDataset);
    // Ordered by a place in the select list or by an alias, the order names a column the key
    // select below does not have, and the server refused the search ("invalid ORDER BY
    // position", "Column unknown"): the rows are searched on the client. A nearest search
    // orders by the searched columns themselves (SysPrepareSQL).
    // Its FIRST/SKIP is no select item ("FIRST 250 ID" read as ID under the alias ID).
    if (!FLocateNearest) {
      String Select = SQL()->GetSQLSection(ssSelect);
      Integer FSBeg = 0, FSEnd = 0;
      String FirstSkip;
      SQL()->GetSQLFirstAndSkip(FSBeg, FSEnd, FirstSkip);
      if (const auto At = Trim(FirstSkip).empty() ? String::npos : Select.find(FirstSkip);
          At != String::npos)
        Select.replace(At, FirstSkip.size(), u" ");
      if (DA_OrdersBySelectPlace(SQL()->GetSQLSection(ssOrder), Select)) {
        FCodingFailure = true;
        return false;
      }
    }
    CalculatedFields()->Clear();
    SetOnCalculateField(nullptr);
    // The row found is read by its key where the dataset has one. Without key links there is
    // no key select: put in its place, the empty list left "FROM ..." with no SELECT, which the
    // server refused, so the cursor keeps the dataset's own select list and reads whole rows.
    if (!FBDataset->KeySQLSelect().empty()) {
      TDA_StringList Select;
      Select.SetText(FBDataset->KeySQLSelect());
      SetSQLSection(ssSelect, &Select);
    }
    Prepare();
  }
  if (FCodingFailure) return false;
  // A value that a searched column's parameter cannot hold names no row.
  for (Integer i = 0; i < FLocateLinks->Count(); ++i) {
    const Variant V = LinkValue(i);
    // A beginning is compared as given, blanks and all: one longer than the column begins no
    // row. Blanks past the column's length are no padding here (they are for "="), and the
    // parameter, cut to that length, took 'abc4 ' for 'abc4' and named its row in a VARCHAR(4)
    // where the server's STARTING WITH 'abc4 ' and the buffered rows find none.
    if (FLocateOptions.Contains(lopPartialKey) && !FLocateNearest && VarIsStr(V)) {
      TDA_Column* C = FBDataset->FieldByName(Trim(FLocateLinks->Strings(i)));
      const String T = V.AsString();
      const auto Chars = std::count_if(T.begin(), T.end(),
                                       [](char16_t Ch) { return Ch < 0xDC00 || Ch > 0xDFFF; });
      if (C->IsText() && C->CharLen() > 0 && Chars > C->CharLen()) return false;
    }
    TDA_Column* P = nullptr;
    if (IsNothing(V) || !Params()->GetByName(GetParamName(Trim(FLocateLinks->Strings(i))), P) ||
        !P)
      continue;
    if (!SetIfConvertible(P, ParamValue(i))) return false;
  }
  First();
  return !Eof();
}

void TDA_LocateCursor::SysHandleUnassignedTransaction(bool RequestStart,
                                                      TDA_TransactionMode TranMode,
                                                      bool MustReturnValidInstance,
                                                      TDA_Transaction*& Transaction) {
  Transaction =
      FBDataset->InternalCursorTransaction(this, RequestStart, TranMode, MustReturnValidInstance);
}
