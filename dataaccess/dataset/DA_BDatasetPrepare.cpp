// Buffered dataset: the statements a prepare builds besides the dataset's own. The binding
// cursors' SQL (the dataset's SQL with one BIND condition per key column), key mode (the
// dataset's cursor selects key columns only), the key map from key columns to fetched columns,
// the internal cursors of horizontal refinement, and the small accessors that treat the
// dataset and its cursors as one.
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_Connection.h"
#include "DA_DatasetInternal.h"
#include "DA_FilterExpressions.h"
#include "DA_InternalCursor.h"
#include "DA_ParseSQL.h"
#include "DA_Utils.h"
#include "Guards.h"

namespace {
// Copies the text and the settings a binding cursor needs of its source: the column
// attributes, calculated fields and layout lists. The WHERE lines that links, the prepare
// handler and the filter add follow at every prepare (KeepOwnerConditions below).
void AssignCursorSQL(TDA_Dataset* Src, TDA_BindingCursor* Dst) {
  Dst->SQL()->Assign(Src->SQL());
  Dst->CalculatedFields()->Assign(Src->CalculatedFields());
  Dst->KeepColumnAttributes(Src->ColumnAttributes());
  Dst->ParamValueLinks()->Assign(Src->ParamValueLinks());
  Dst->MasterLinks()->Assign(Src->MasterLinks());
  Dst->SetOrderingItemNo(0);
  // A binding cursor names its row by key: the ORDER BY of the text goes, and the PLAN goes with
  // it, although a plain copy of the text would keep it: a PLAN that walks an index for the
  // ORDER BY is refused by the server once the ORDER BY is gone, and no row of such a query
  // could be read again by its key. The key's own index finds the one row. The WHERE of the
  // text stays, unlike a read by the key alone: a row another statement moved out of it is not
  // found when read again, so it leaves the list and the count as the SELECT leaves it out.
  TDA_StringList Empty;
  Dst->SetSQLSection(ssPlan, &Empty);
  Dst->SetSQLSection(ssOrder, &Empty);
  // The text's WHERE stands with the same switch as the master link (KEYREAD_ANY_MASTER, set per
  // read by TDA_BindingCursor::QuickFetch): a row the cache holds anything of is read by its key
  // alone. A detail linked through a parameter of its text (WHERE N = :NAME) holds the current
  // master row's value there; a cached row the user moved to another master row, or one of
  // another master row, met it no longer, was taken for gone, and its edit went out as an insert
  // (a key violation, the change lost). A row with nothing cached still meets the WHERE.
  // The closing bracket goes on a line of its own: a line comment ending the WHERE cannot
  // swallow it.
  const String Where = Trim(Dst->SQL()->GetSQLSection(ssWhere));
  if (Length(Where) > 5 && SameText(Copy(Where, 1, 5), u"WHERE")) {
    const String Cond = Trim(Copy(Where, 6, Length(Where)));
    if (!Cond.empty()) {
      TDA_StringList L;
      L.SetText(u"WHERE ( (\r\n      " + Cond + u"\r\n      ) OR ?/* " + S_AnyMasterParam +
                u" */ = 1\r\n)");
      Dst->SetSQLSection(ssWhere, &L);
    }
  }
}

// True when the text holds a parameter (named or "?"), outside its literals and remarks.
bool HoldsParams(const String& Text, Char ParamChar) {
  if (Trim(Text).empty()) return false;
  TDA_StringList Names;
  String Server;
  Integer CommentLen = 0;
  MakeServerSQL(Text, &Names, nullptr, nullptr, Server, ParamChar, true, CommentLen, false);
  return Names.Count() > 0;
}

// The dataset's text as its binding cursors' text is made from it: without the ORDER BY and the
// PLAN, which the cursors leave out (an ordering changed on a prepared dataset keeps their text).
String CursorSourceText(TDA_SQLStrings* Cur) {
  String T = Cur->Text();
  Integer Cuts[2][2] = {{Cur->GetBegPos(ssOrder), Cur->GetEndPos(ssOrder)},
                        {Cur->GetBegPos(ssPlan), Cur->GetEndPos(ssPlan)}};
  // The later one first, so that the earlier one's position still holds.
  if (Cuts[1][0] > Cuts[0][0]) std::swap(Cuts[0], Cuts[1]);
  for (const auto& C : Cuts)
    if (C[0] > 0 && C[1] >= C[0]) T = Copy(T, 1, C[0] - 1) + Copy(T, C[1] + 1, Length(T));
  return T;
}

// A select list without its FIRST/SKIP text: a binding cursor names its one row by key, and a
// SKIP would skip that row.
String WithoutFirstSkip(const String& Select, const String& FirstSkip) {
  const String F = Trim(FirstSkip);
  const Integer P = F.empty() ? 0 : Pos(F, Select);
  if (P <= 0) return Select;
  return Copy(Select, 1, P - 1) + u" " + Copy(Select, P + Length(F), Length(Select));
}

// The items of a list separated by commas outside quotes and brackets, trimmed.
std::vector<String> ListItems(String Rest) {
  std::vector<String> Items;
  while (!Trim(Rest).empty()) {
    const Integer Comma = getLitSafeStrPos(u",", Rest, 1, true, true, false);
    Items.push_back(Trim(Comma > 0 ? Copy(Rest, 1, Comma - 1) : Rest));
    Rest = Comma > 0 ? Copy(Rest, Comma + 1, Length(Rest)) : String();
  }
  return Items;
}

String FirstWord(const String& Item) {
  Integer End = 1;
  while (End <= Length(Item) && Item[static_cast<std::size_t>(End - 1)] > u' ') ++End;
  return Copy(Item, 1, End - 1);
}

// An identifier as compared with another: a quoted one without its quotes.
String Unquoted(const String& Word) {
  if (Word.size() >= 2 && Word.front() == u'"' && Word.back() == u'"')
    return stLitCriteria(Word, u'"', false);
  return Word;
}

// An OFFSET or FETCH limit, as FIRST, SKIP and ROWS: a row read by its key through a statement
// that keeps the limit is cut by it (OFFSET 5 past the one row the key names), and a query read
// by its keys showed no row; the count over its key select was refused as well. Such a query
// reads whole rows.
bool LimitsByOffsetOrFetch(TDA_SQLStrings* Cur) {
  const String T = Cur->Text();
  Integer B = 0, E = 0;
  return FindSQLOffset(T, B, E) || FindSQLFetch(T, B, E);
}

// True when an item of an ORDER BY text names a column by its place ("ORDER BY 2 DESC") or by
// an alias the select list gives it ("SELECT V AS W ... ORDER BY W"). Any item that starts with
// a number counts, and any last word of a select item of more than one word counts as an alias:
// one taken for either when it is not only keeps whole rows where keys would have done.
// Comments go first: "/* by place */ 2" or "2-- by place" name the place all the same. A
// quoted alias is one word with its blanks ("my w").
bool OrdersBySelectPlace(const String& OrderBy, const String& Select) {
  String Rest = Trim(StripComments(OrderBy));
  if (Rest.empty()) return false;
  const Integer By = Pos(u"BY", UpperCase(Rest));
  if (By > 0) Rest = Copy(Rest, By + 2, Length(Rest));
  std::vector<String> Aliases;
  for (String Item : ListItems(StripComments(Select))) {
    for (Char& C : Item)
      if (C < u' ') C = u' ';
    Item = Trim(Item);
    // The last word's start: past the last blank outside double quotes.
    std::size_t Start = String::npos;
    bool Quoted = false;
    for (std::size_t i = 0; i < Item.size(); ++i)
      if (Item[i] == u'"')
        Quoted = !Quoted;
      else if (!Quoted && Item[i] == u' ')
        Start = i + 1;
    if (Start == String::npos || Start >= Item.size()) continue;
    Aliases.push_back(Unquoted(Item.substr(Start)));
  }
  for (String Item : ListItems(Rest)) {
    for (Char& C : Item)
      if (C < u' ') C = u' ';
    Item = Trim(Item);
    String Word;
    if (!Item.empty() && Item.front() == u'"') {
      std::size_t End = 1;
      while (End < Item.size()) {
        if (Item[End] == u'"' && !(End + 1 < Item.size() && Item[End + 1] == u'"')) break;
        End += Item[End] == u'"' ? 2 : 1;
      }
      Word = Unquoted(Item.substr(0, End + 1));
    } else {
      Word = FirstWord(Item);
      if (StrToIntDef(Word, 0) > 0) return true;
    }
    for (const String& A : Aliases)
      if (!Word.empty() && CompareText(A, Word) == 0) return true;
  }
  return false;
}

// The parameter of an ordering level in the refinement cursors: Prefix + the link's column
// name (after its relation, unquoted), cut to 31 characters, as an identifier of the dialect.
String OrderLevelParamName(TDA_Connection* Cn, const String& Prefix, const String& Link) {
  String Tail = Link;
  const Integer Dot = getLitSafeStrPos(u".", Link, 1, true, true, false);
  if (Dot > 0) Tail = Copy(Link, Dot + 1, Length(Link));
  Tail = stLitCriteria(Tail, u'"', false);
  const String Name = Copy(Prefix + Tail, 1, 31);
  return Cn ? Cn->mkVarIdent(Name) : Name;
}
}  // namespace

bool DA_QualifiedByShownRelation(TDA_BDataset* D, const String& Link) {
  const Integer Dot = getLitSafePos(u'.', Link, 1, true, false);
  if (Dot <= 1) return false;
  const String Q = Trim(Copy(Link, 1, Dot - 1));
  String Rel = D->GetRelNameByRelAlias(Q);
  if (Rel.empty()) Rel = Q;
  TDA_Row* R = D->Fields();
  for (Integer i = 0; i < R->ColumnCount(); ++i) {
    const String Own = R->ColumnAt(i)->RelName();
    if (!Own.empty() && CompareLinkIdentifier(Own, Rel) == 0) return true;
  }
  return false;
}

bool DA_OrdersBySelectPlace(const String& OrderBy, const String& SelectSection) {
  String SelectList = Trim(SelectSection);
  if (UpperCase(FirstWord(SelectList)) == u"SELECT") SelectList = Copy(SelectList, 7, Length(SelectList));
  return OrdersBySelectPlace(OrderBy, SelectList);
}

TDA_Row* TDA_BDataset::CursorFieldsRow() const { return FCursorFields.get(); }

bool TDA_BDataset::CanUseDualCursors() {
  bool Result = false;
  if (FOrderingItemNo != 0) {
    Result = !FOrderingLink.empty() && FOrderingLinks->GetLinkIndex(FOrderingLink) >= 0 &&
             FOrderingLinks->GetLinkParamIsSet(FOrderingLink, u"POS");
    // A union has no windows: their conditions and turned-round order would go inside its first
    // select alone (the server refused the order read from the end, and the first select's rows
    // past the value joined every row of the others).
    if (CurSQL()->GetBegPos(ssUnion) > 0 || SQLUnionItems()->Count() > 0) Result = false;
  }
  FNodeList->FKeepBofRowNumZero = !Result;
  return Result;
}

bool TDA_BDataset::SysNeedToRefineSQL() {
  if (TDA_Dataset::SysNeedToRefineSQL()) return true;
  if (FNodeList->Filtered() && !FFilterPlan.empty()) return true;
  return CanUseDualCursors();
}

void TDA_BDataset::SysRefineSQL() {
  TDA_Dataset::SysRefineSQL();
  if (FNodeList->Filtered() && !FFilterPlan.empty()) SetSectionText(ssPlan, u"PLAN " + FFilterPlan);
}

void TDA_BDataset::FreeExtraCursors() {
  // Locate and filter cursors never outlive a prepare.
  if (FLocateCursor) {
    TDA_Dataset* C = FLocateCursor;
    FLocateCursor = nullptr;
    C->Free();
  }
  if (FFilterCursor) {
    TDA_Dataset* C = FFilterCursor;
    FFilterCursor = nullptr;
    C->Free();
  }
}

void TDA_BDataset::SysPrepareSQL() {
  FreeFetchBuffer();
  if (!FRepreparingSQL) FRefineZone = rzTop;
  if (PSeekDA) std::free(PSeekDA);
  PSeekDA = nullptr;
  SysDeallocateSeekCursors();
  FreeExtraCursors();
  TDA_Dataset::SysPrepareSQL();
  const String KeyRel = GetSysKeyRelation();
  TDA_SQLStrings* Cur = CurSQL();
  if (Cur->Count() == 0) throw EDA_StatementError(this, E_CannotPrepareBlank);
  if (!GetIsSelectSQL()) {
    for (TDA_BindingCursor* C : {FFieldsCursor, FBufferCursor}) {
      C->Unprepare();
      C->SQL()->Clear();
    }
    return;
  }
  // A prepare again keeps the cursors' text only while the dataset's text is the one it was made
  // from. Its WHERE written through the dataset, or a macro whose text changed, prepare the
  // dataset again with its rows kept: the cursors' old text read every row again under the old
  // conditions, and its "?" took the new text's values by their order (two "?" where there had
  // been one: the old one took the first value, and every row was found gone).
  const String SourceText = CursorSourceText(Cur);
  const bool CursorSQLRebuilt = !FRepreparingSQL || FFieldsCursor->SQL()->Count() == 0 ||
                                FFieldsCursor->OwnersSourceText() != SourceText;
  if (CursorSQLRebuilt) {
    FFieldsCursor->KeepOwnersSourceText(SourceText);
    FFieldsCursor->SQL()->Clear();
    FBufferCursor->SQL()->Clear();
    FKeySQLSelect.clear();
    String KeyList;
    String FirstSkip;
    Integer FSBeg = 0, FSEnd = 0;
    for (Integer i = 0; i < FKeyLinks->Count(); ++i) {
      if (i == 0) {
        Cur->GetSQLFirstAndSkip(FSBeg, FSEnd, FirstSkip);
        FKeySQLSelect = u"SELECT" + FirstSkip + u" ";
      } else {
        FKeySQLSelect += u",";
        KeyList += u"\r\n";
      }
      String KeyName = FKeyLinks->GetIndexName(i);
      // A bare key name is qualified, so that a join naming it twice still selects this one:
      // by the key relation (the entry stays as given: every statement made from it qualifies
      // it the same way), else by the SELECT item that names it. Without a key relation
      // nothing else would qualify it, so the entry itself takes the qualified name: the seek,
      // locate and internal cursors copy the entries and would name an ambiguous column. The
      // list is quiet meanwhile: its change notification would prepare the dataset again.
      if (getLitSafeStrPos(u".", KeyName, 1, true, true, false) == 0) {
        if (!KeyRel.empty()) {
          KeyName = KeyRel + u"." + KeyName;
        } else if (GetUnambiguousReference(KeyName)) {
          const TNotifyEvent Notify = FKeyLinks->OnChange();
          FKeyLinks->SetOnChange(nullptr);
          auto Back = OnScopeExit([&] { FKeyLinks->SetOnChange(Notify); });
          FKeyLinks->SetIndexName(i, KeyName);
        }
      } else {
        KeyName = KeyLinkAsSelected(KeyName);
      }
      KeyList += KeyName + u"=" + KeyName;
      FKeySQLSelect += KeyName;
    }
    // Positioned writes go through the fields cursor: it asks for FOR UPDATE as the dataset
    // itself would, from the same switch and modes.
    FFieldsCursor->SetRequestLive(FRequestLive);
    FFieldsCursor->SetUpdateModeEdit(FUpdateModeEdit);
    FFieldsCursor->SetUpdateModeDelete(FUpdateModeDelete);
    {
      TCounterScope A(FIgnoreLayoutChange);
      AssignCursorSQL(this, FFieldsCursor);
    }
    // The FIRST/SKIP the cursors leave out may hold "?" without a name: the cursors' own "?"
    // take the dataset's names by their order, past these.
    for (TDA_BindingCursor* C : {FFieldsCursor, FBufferCursor})
      C->KeepOwnersDroppedParams(String(), String());
    if (FSQLCustomKeySelect->Count() == 0 && !FirstSkip.empty() && FSBeg > 0)
      for (TDA_BindingCursor* C : {FFieldsCursor, FBufferCursor})
        C->KeepOwnersDroppedParams(Copy(Cur->Text(), 1, FSBeg - 1), FirstSkip);
    if (FSQLCustomKeySelect->Count() == 0) {
      if (!FirstSkip.empty()) {
        TDA_StringList L;
        L.SetText(WithoutFirstSkip(FFieldsCursor->SQL()->GetSQLSection(ssSelect), FirstSkip));
        FFieldsCursor->SetSQLSection(ssSelect, &L);
      }
      if (Cur->GetBegPos(ssRecRows) > 0) {
        // The key names the one row: a ROWS limit has nothing to cut.
        const String T = FFieldsCursor->SQL()->Text();
        const Integer B = FFieldsCursor->SQL()->GetBegPos(ssRecRows);
        const Integer E = FFieldsCursor->SQL()->GetEndPos(ssRecRows);
        if (B > 0 && E >= B)
          FFieldsCursor->SQL()->SetText(Copy(T, 1, B - 1) + Copy(T, E + 1, Length(T)));
      }
      // Nor has an OFFSET or FETCH limit: kept, it counted from the one row the key names, and
      // OFFSET 5 left none, so a row read again by its key was lost from the list. The later
      // one is cut first, so that the earlier one's place still holds.
      for (auto* Find : {&FindSQLFetch, &FindSQLOffset}) {
        const String T = FFieldsCursor->SQL()->Text();
        Integer B = 0, E = 0;
        if (Find(T, B, E) && B > 0 && E >= B)
          FFieldsCursor->SQL()->SetText(Copy(T, 1, B - 1) + u" " + Copy(T, E + 1, Length(T)));
      }
      FFieldsCursor->MasterParamLinks()->Clear();
      FFieldsCursor->MasterLinks()->SetText(Trim(KeyList));
    } else {
      FFieldsCursor->SQL()->Assign(FSQLCustomKeySelect.get());
      FFieldsCursor->MasterLinks()->Clear();
      FFieldsCursor->MasterParamLinks()->SetText(Trim(KeyList));
    }
    FFieldsCursor->KeyLinks()->Clear();
    // Both blob events: which one a read reports to follows the connection's descriptor
    // version, and a handler given only for the newer one would otherwise never be heard.
    FFieldsCursor->SetOnBlobCallback(FOnBlobCallback);
    FFieldsCursor->SetOnBlobCallback2(FOnBlobCallback2);
    FFieldsCursor->SetOnCalculateField(OnCalculateField());
    {
      TCounterScope A(FIgnoreLayoutChange);
      FBufferCursor->SQL()->Assign(FFieldsCursor->SQL());
      FBufferCursor->CalculatedFields()->Assign(FFieldsCursor->CalculatedFields());
      FBufferCursor->KeepColumnAttributes(FFieldsCursor->ColumnAttributes());
      FBufferCursor->MasterLinks()->Assign(FFieldsCursor->MasterLinks());
      FBufferCursor->MasterParamLinks()->Assign(FFieldsCursor->MasterParamLinks());
    }
    FBufferCursor->SetOnBlobCallback(FOnBlobCallback);
    FBufferCursor->SetOnBlobCallback2(FOnBlobCallback2);
    FBufferCursor->SetOnCalculateField(OnCalculateField());
  }
  // The conditions the prepare just added (links, the prepare handler, the SQL filter) are
  // handed over on every prepare, also when the cursors keep their text: a filter set or
  // changed on a prepared dataset prepares it again, and a cursor with the old lines would read
  // a row again under a condition the query no longer has, or without one it has.
  // The link to the master row is one of them: the dataset adds it to its own text, not to its
  // WHERE lines, so it is composed here over the same MLNK_ parameters, with the switch that lifts
  // it for a row the cache holds anything of (TDA_BindingCursor::QuickFetch).
  String MasterCondition;
  for (Integer i = 0; i < FMasterLinks->Count(); ++i)
    MasterCondition += (i == 0 ? String() : String(u" AND ")) + FMasterLinks->GetIndexName(i) +
                       u" = ?/* " + GetMasterLinkParamName(i) + u" */";
  if (!MasterCondition.empty())
    MasterCondition =
        u"( ( " + MasterCondition + u" ) OR ?/* " + S_AnyMasterParam + u" */ = 1 )";
  for (TDA_BindingCursor* C : {FFieldsCursor, FBufferCursor})
    C->KeepOwnerConditions(this, MasterCondition);
  const bool WasKeyFields = FCursorIsKeyFields;
  FCursorIsKeyFields = false;
  String FirstSkip;
  Integer FSBeg = 0, FSEnd = 0;
  Cur->GetSQLFirstAndSkip(FSBeg, FSEnd, FirstSkip);
  // The auto-defined DB_KEY is fetched with each whole row, once (a list that names it keeps
  // it as it is). The binding cursors take the same list, without FIRST/SKIP as above, also in
  // key mode: the current row they fetch is the one written back, by its key (a custom key
  // select is the program's own and stays).
  String DBKeySelect;
  if (FKeyLinksAutoDefined && FKeyLinksAreDBKEY) {
    GetSelectSQLForDBKEY(FirstSkip, DBKeySelect);
    if (DBKeySelect == Trim(Cur->GetSQLSection(ssSelect))) DBKeySelect.clear();
  }
  if (!DBKeySelect.empty() && CursorSQLRebuilt && FSQLCustomKeySelect->Count() == 0) {
    TDA_StringList L;
    L.SetText(WithoutFirstSkip(DBKeySelect, FirstSkip));
    FFieldsCursor->SetSQLSection(ssSelect, &L);
    FBufferCursor->SetSQLSection(ssSelect, &L);
  }
  // Key mode: the dataset's own cursor selects the key columns only, when the SQL allows it.
  // (A section's position is -1 when the text has none.)
  // A select list that holds a parameter keeps whole rows too: the key select would drop the
  // parameter from the dataset's text, so the dataset would have no value to give the rows its
  // cursors read by key, and every such read was refused ("Invalid binding param").
  // An ORDER BY that names a column by its place in the select list or by an alias given there
  // keeps whole rows as well: in the key select that place names another column or none, the
  // alias nothing, and the server refused the text.
  // Every order the dataset can be given while it stays prepared counts: the text's own and each
  // ordering item's, both ways. A change of order prepares the text again over the columns the
  // dataset's cursor was described with at the first prepare, so the select list must keep its
  // shape: chosen for the current order alone, an open query asked for keys and given an order
  // by an alias read whole rows into a cursor row described for keys, or keys into one described
  // for whole rows, and every fetch was refused ("Wrong number of parameters"). For the same
  // reason a prepare again keeps the choice made at the first: an order by an alias or a place
  // given to a query that reads keys is composed by the column it names (SysFinishRawSQL).
  String SelectList = Trim(Cur->GetSQLSection(ssSelect));
  if (UpperCase(FirstWord(SelectList)) == u"SELECT") SelectList = Copy(SelectList, 7, Length(SelectList));
  bool OrderByPosition = OrdersBySelectPlace(Cur->GetSQLSection(ssOrder), SelectList);
  for (Integer n = 1; n <= FOrderingItems->Count() && !OrderByPosition; ++n)
    for (const Integer Item : {n, -n}) {
      String Order;
      GetOrderingSQL(Item, Order);
      if (OrdersBySelectPlace(Order, SelectList)) OrderByPosition = true;
    }
  const bool KeysAllowed =
      !FFetchWholeRows && !FKeySQLSelect.empty() && Cur->GetBegPos(ssUnion) <= 0 &&
      Cur->GetBegPos(ssGroup) <= 0 && Cur->GetBegPos(ssExecBlock) <= 0 && !GetSQLIsAggregate() &&
      Trim(FirstSkip).empty() && Cur->GetBegPos(ssRecRows) <= 0 && !LimitsByOffsetOrFetch(Cur) &&
      !HoldsParams(Cur->GetSQLSection(ssSelect), ParamChar());
  if (FRepreparingSQL ? WasKeyFields && KeysAllowed : KeysAllowed && !OrderByPosition) {
    SetSectionText(ssSelect, FKeySQLSelect);
    SetSectionText(ssForUpdate, String());
    FCursorIsKeyFields = true;
  } else if (!DBKeySelect.empty()) {
    // Whole rows, also where key mode fell back to them: else the key row finds no column.
    SetSectionText(ssSelect, DBKeySelect);
  }
}

void TDA_BDataset::SysExecPrepare() {
  // A window stands at values of the order's columns, and a refresh reopens at the values of the
  // row it stood on, taken when the dataset closed for this prepare. Prepared again for an order
  // of other columns, those are no values of the new columns: the open was refused ("'charlie'
  // is not a valid value of V to refine at"). The window of the old order goes with it, and the
  // dataset reopens from the top to the row it stood on.
  const auto Levels = [this] {
    String L;
    for (std::size_t i = 0; i < FSQLOrderLinks.size() && i < 3; ++i)
      L += FSQLOrderLinks[i].Link + u"\n";
    return L;
  };
  const bool Again = Prepared();
  const String Before = Again ? Levels() : String();
  auto Window = OnScopeExit([&] {
    if (!Again || !Prepared() || Levels() == Before) return;
    FRefineZone = rzTop;
    FOrderingRefineStr.clear();
    FClosedRefineStr.clear();
  });
  try {
    TDA_Dataset::SysExecPrepare();
  } catch (const TBindingCursorNotPrepared&) {
    // The binding cursor's error has been to the error handlers already, which let it pass:
    // the answer is an unprepared dataset, which the caller learns from Prepared (an open
    // reports that the statement failed to prepare). A first prepare is undone by the
    // statement; a re-prepare keeps its previous preparation there, which here has lost its
    // binding cursors, so it goes too.
    if (Prepared()) TDA_Statement::Unprepare();
  }
}

bool TDA_BDataset::SysAttemptPrepareRecovery(const String& Text, isc_stmt_handle* Handle,
                                              TDA_StatusVector& Status, ISC_STATUS& Result,
                                              TDA_SQLDAHandle& OutDa, TDA_SQLDAHandle& InDa,
                                              Integer& OutCount, Integer& InCount) {
  const bool Recovered = TDA_Dataset::SysAttemptPrepareRecovery(Text, Handle, Status, Result, OutDa,
                                                                InDa, OutCount, InCount);
  // The DB_KEY this dataset chose for itself may be what the server refuses beside the select
  // list (an aggregate the text does not show as one, a relation that has no DB_KEY). It goes:
  // with the text no longer valid the failure stays silent and the prepare runs once more, its
  // key links defined anew without a DB_KEY; the rows are then read without key links. The text
  // is remembered, so its later prepares do not try the DB_KEY again. Where the server refuses
  // the text for itself, that second prepare reports its own error.
  if (Result == DA_isc_dsql_error && FKeyLinksAutoDefined && FKeyLinksAreDBKEY &&
      !FRepreparingSQL) {
    FKeyLinks->Clear();
    FKeyLinksAutoDefined = false;
    FKeyLinksAreDBKEY = false;
    FKeyLinksDBKEYRefusedSQL = FSQL->Text();
    FSQLIsValid = false;
  } else if (Result == DA_isc_dsql_error && FRetryPrepareSQL &&
             FKeyLinksDBKEYRefusedSQL == FSQL->Text()) {
    // Refused without the DB_KEY as well: the refusal was the text's own (a table that does not
    // exist yet, a column misspelt), not the DB_KEY's. Remembered, it kept the DB_KEY from the
    // text for good: once the table was there the rows were read without key links and no edit
    // could be written.
    FKeyLinksDBKEYRefusedSQL.clear();
  }
  return Recovered;
}

void TDA_BDataset::SysUpdateDescriptors() {
  CheckCursorFields();
  TDA_Dataset::SysUpdateDescriptors();
  // The parameter row was laid out anew: a cursor that kept its own prepare still pointed at the
  // values of the old one, freed, and read every row by a value that was no longer the query's
  // (in key mode every row was found gone once the query was prepared again for another order).
  for (TDA_BindingCursor* C : {FFieldsCursor, FBufferCursor})
    if (C) C->ForgetParamsData();
  TDA_Row* Own = FCursorFields.get();
  FKeyDataCopies = TKeyDataCopies{};
  // Found again below for the order now prepared.
  for (bool& Off : FOrderLevelOffRow) Off = false;
  if (!Prepared()) {
    FKeyVARMap.clear();
  } else if (!FRepreparingSQL && GetIsSelectSQL() && !FCursorIsKeyFields) {
    FKeyVARMap.clear();
    TDA_Row* K = GetKeyFields();
    for (Integer i = 0; i < K->ColumnCount(); ++i) {
      TDA_Column* KC = K->ColumnAt(i);
      TDA_Column* C = nullptr;
      if (KC->KeyLinksFieldNo() >= 0 && Own->GetBySQLNo(KC->KeyLinksFieldNo(), C) && C &&
          CompareLinkIdentifier(C->FullFieldName(), KC->FullFieldName()) != 0 &&
          CompareLinkIdentifier(C->FullSQLName(), KC->FullSQLName()) != 0)
        C = nullptr;
      if (!C && !Own->GetByName(KC->FullFieldName(), C)) C = nullptr;
      if (!C && !Own->GetByName(KC->FullSQLName(), C)) C = nullptr;
      // The key row's KEYROWNUM (no key links) maps to no fetched column: synthetic keys.
      if (!C || FKeyLinks->Count() == 0) {
        FKeyVARMap.clear();
        break;
      }
      C->SetKeyLinksFieldNo(KC->FieldNo());
      KC->SetKeyLinksFieldNo(C->FieldNo());
      FKeyVARMap.push_back(C);
    }
  }
  if (!FRepreparingSQL && FNodeList)
    FNodeList->UpdateDescriptors(static_cast<Word>(GetKeyFields()->BufferLength()));
  if (Prepared() && GetIsSelectSQL()) {
    auto Cleanup = OnScopeFailure([this] {
      CleanupInternalCursors();
      CleanupInternalDualCursors();
    });
    const bool NeedPrepare =
        FCursorIsKeyFields || FSQLCustomKeySelect->Count() > 0 || CurSQL()->GetBegPos(ssUnion) > 0;
    for (TDA_BindingCursor* C : {FFieldsCursor, FBufferCursor}) {
      C->SetNeedPrepare(NeedPrepare);
      C->SetConnection(GetConnection());
      C->SetTransaction(GetTransaction());
      C->Prepare();
      // A refusal that an error handler let pass leaves the cursor unprepared without an
      // exception. Every row of the dataset is read through these cursors, so the dataset
      // cannot go on prepared without them: its prepare fails here with the same clean-up as a
      // raised refusal, and ends silently (SysExecPrepare), as its own refused text would.
      if (!C->Prepared()) throw TBindingCursorNotPrepared{};
    }
    String Prm[3], Col[3];
    bool Asc[3] = {true, true, true};
    for (Integer L = 0; L < 3; ++L) {
      GrabParamName(L + 1, Prm[L], Col[L], Asc[L]);
      // Two levels whose columns share a name (A.G and B.G of a join, or names alike in their
      // first 26 characters) would share one parameter: the cursors reading past the window
      // compared both levels with one value and lost or repeated rows. A later level takes
      // its level's number into its name.
      for (Integer K = 0; K < L && !Prm[L].empty(); ++K)
        if (SameText(Prm[K], Prm[L]))
          Prm[L] = OrderLevelParamName(DA_Connection(), u"OLNK" + IntToStr(L + 1) + u"_",
                                       FSQLOrderLinks[static_cast<std::size_t>(L)].Link);
    }
    const bool UseDual = CanUseDualCursors();
    const auto FreeCursor = [](TDA_InternalCursor*& C) {
      if (TDA_InternalCursor* X = std::exchange(C, nullptr)) X->Free();
    };
    // A level without a parameter has no cursor of its own, also when a prepare for an order of
    // more levels made one before: the last cursor of a chain is the one whose end is the
    // buffer's, and a cursor left over from the longer order, taken for the chain's last, read
    // the rows past the window once more after the real last had met the end, and the last row
    // was listed twice.
    if (UseDual) {
      if (Prm[0].empty()) throw EDA_Error(this, E_UnableToPrepareInternalCursor);
      MakeInternalCursor(FDescCursor, u"crDesc", false);
      MakeInternalCursor(FGetBofCursor, u"crGetBof", false);
      MakeInternalCursor(FSyncBofCursor1, u"crSyncBof1", false);
      FSyncBofCursor1->FSeqNo = 1;
      if (!Prm[1].empty()) {
        MakeInternalCursor(FSyncBofCursor2, u"crSyncBof2", false);
        FSyncBofCursor2->FSeqNo = 2;
      } else {
        FreeCursor(FSyncBofCursor2);
      }
      if (!Prm[2].empty()) {
        MakeInternalCursor(FSyncBofCursor3, u"crSyncBof3", false);
        FSyncBofCursor3->FSeqNo = 3;
      } else {
        FreeCursor(FSyncBofCursor3);
      }
    } else {
      for (TDA_InternalCursor** C :
           {&FDescCursor, &FGetBofCursor, &FSyncBofCursor1, &FSyncBofCursor2, &FSyncBofCursor3})
        FreeCursor(*C);
    }
    TDA_InternalCursor** Eof[3] = {&FSyncEofCursor1, &FSyncEofCursor2, &FSyncEofCursor3};
    static const Char* EofNames[3] = {u"crSyncEof1", u"crSyncEof2", u"crSyncEof3"};
    for (Integer L = 0; L < 3; ++L)
      if (!Prm[L].empty()) {
        MakeInternalCursor(*Eof[L], EofNames[L], true);
        (*Eof[L])->FSeqNo = L + 1;
      } else {
        FreeCursor(*Eof[L]);
      }
    String Reversed;
    if (UseDual) {
      for (std::size_t k = 0; k < FSQLOrderLinks.size(); ++k) {
        const TDA_SQLOrderLinksItem& I = FSQLOrderLinks[k];
        String T = OrderItemColumnText(I);
        // The backward cursors must stand the rows in the order the forward ORDER BY gives: a
        // column compared without case is ordered there by its upper-cased text, so it is here
        // too (by the bare link, the rows read back from the end came in the order of the text
        // as held, and a window joined two orders: 'B' between "AB" and "ab").
        // An item given by its place is the column there, under its own name (as in the
        // forward ORDER BY).
        // A column compared through an expression of its own is ordered by it, as forwards.
        // The case is the one the forward ORDER BY was composed with (also where the
        // connection's default gave it).
        const String Case = I.Expression.empty() ? OrderItemComposedCase(k) : String();
        if (!Case.empty()) T = Case == u"%UCFN%" ? u"UPPER( " + T + u" )" : Case;
        T += I.IsDescending ? u" ASCENDING" : u" DESCENDING";
        if (I.IsNullsFirst)
          T += u" NULLS LAST";
        else if (I.IsNullsLast)
          T += u" NULLS FIRST";
        Reversed += Reversed.empty() ? u"ORDER BY " + T : u"\r\n       , " + T;
      }
      FDescCursor->FSQLOrderBy = Reversed;
    }
    // Every internal cursor gets the level settings here (the cursor's parameter information).
    if (!Prm[0].empty()) {
      for (TDA_InternalCursor* C :
           {FGetBofCursor, FSyncEofCursor1, FSyncBofCursor1, FSyncEofCursor2, FSyncBofCursor2,
            FSyncEofCursor3, FSyncBofCursor3}) {
        if (!C) continue;
        if (UseDual && !C->FAscending) C->FSQLOrderBy = Reversed;
        C->FColName1 = Col[0];
        C->FColName2 = Col[1];
        C->FColName3 = Col[2];
        C->FColAsc1 = Asc[0];
        C->FColAsc2 = Asc[1];
        C->FColAsc3 = Asc[2];
        C->FPrmName1 = Prm[0];
        C->FPrmName2 = Prm[1];
        C->FPrmName3 = Prm[2];
      }
    } else {
      CleanupInternalDualCursors();
    }
    Cleanup.Dismiss();
  } else {
    CleanupInternalCursors();
    CleanupInternalDualCursors();
  }
  // The in-memory filter expression is built by filtering, which sets FFilterInMemText; until
  // a filter text is set there is nothing to build.
  if (FFilterInMemText.empty() || !Prepared()) {
    delete FFilterItems;
    FFilterItems = nullptr;
  }
}

void TDA_BDataset::GrabParamName(Integer aItmNo, String& aPrmName, String& aColText,
                                 bool& aAscending) {
  aPrmName.clear();
  aColText.clear();
  aAscending = true;
  if (aItmNo >= 1 && aItmNo <= 3) FOrderLevelOffRow[aItmNo - 1] = false;
  if (static_cast<Integer>(FSQLOrderLinks.size()) < aItmNo) return;
  TDA_SQLOrderLinksItem& I = FSQLOrderLinks[static_cast<std::size_t>(aItmNo - 1)];
  aAscending = !I.IsDescending;
  String Name = I.Link;
  TDA_Column* C = FindField(Name);
  if (!C) {
    const Integer N = StrToIntDef(Name, 0);
    if (N > 0) C = Fields()->BySQLNo(N - 1);
  }
  // A name qualified by a relation whose column is not selected finds a select item that only
  // bears the column's name: a computed one ("90 - V AS V" for FR.V, "-I AS NAME" for RL.NAME)
  // or another column of the relation renamed ("NAME AS I" for RL.I). The level keeps it as its
  // column, so that the query opens with a window as any other (left without one, every open
  // was refused), and the cursors reading past a window name the relation's column in their
  // conditions. But the item's values are not the level's: the level is marked as one the rows
  // do not hold, whose values (a boundary row's, the type a refine value is read as) come from
  // the relation's column on the server. Taken from the item, a refine value of the column was
  // refused as no value of the item where the types differ, and a window read on from a row's
  // item value, listing rows twice or losing them.
  if (C && aItmNo >= 1 && aItmNo <= 3 && getLitSafeStrPos(u".", Name, 1, true, true, false) > 0 &&
      DA_QualifiedByShownRelation(this, Name)) {
    const String Bare = stLitCriteria(Name.substr(Name.rfind(u'.') + 1), u'"', false);
    if (C->RelName().empty() || CompareText(C->SQLName(), Bare) != 0)
      FOrderLevelOffRow[aItmNo - 1] = true;
  }
  I.Col = C;
  if (!C) return;
  if (Name.empty()) return;
  aColText = OrderItemColumnText(I);
  if (aItmNo >= 1 && aItmNo <= 3 && FOrderLevelOffRow[aItmNo - 1]) {
    // A level the rows do not hold compares as the query's own ORDER BY was composed for it. The
    // attributes name the select item bearing the column's name, whose description decides that
    // case ("-I AS NAME" with NAME=NOCASE: a number, ordered by RL.NAME as held): compared
    // upper-cased by the attribute alone, the cursors reading past a window met the rows in
    // another order than the query's, a window at 'n4' stood past the end, and read up from
    // row 4 it listed that row twice.
    const String Case = OrderItemComposedCase(static_cast<std::size_t>(aItmNo - 1));
    if (Case == u"%UCFN%")
      aColText = u"UPPER( " + aColText + u" )";
    else if (!Case.empty())
      aColText = Case;
  } else if (GetColIsAttributeSet(Name, u"NOCASE")) {
    aColText = Trim(GetColAttributeParams(Name, u"NOCASE"));
    // The ordering link names the column in full: the item's own text may be unqualified or
    // an alias, which the refinement cursors' WHERE cannot name.
    if (aColText.empty())
      aColText = u"UPPER( " + OrderingLinkOf(static_cast<std::size_t>(aItmNo - 1)) + u" )";
  }
  aPrmName = OrderLevelParamName(DA_Connection(), u"OLNK_", Name);
}

void TDA_BDataset::MakeInternalCursor(TDA_InternalCursor*& aCursor, const String& aNamePrefix,
                                      bool aAscending) {
  if (!aCursor) {
    aCursor = new TDA_InternalCursor(this);
    // A server error while reading past the window is the dataset's, as one of its own fetch is.
    aCursor->SetOnErrorEx(
        MakeMethod(static_cast<TDA_Statement*>(this), &TDA_Statement::DoHandleError));
    // Rows an internal cursor reads enter this dataset's buffer; its end is recorded here.
    aCursor->SetAfterFetchRow(MakeMethod(this, &TDA_BDataset::InternalCursorAfterFetchRow));
    aCursor->SetAfterFetchEof(MakeMethod(this, &TDA_BDataset::InternalCursorAfterFetchEof));
  }
  aCursor->SetName(aNamePrefix + u"_" + Name());
  aCursor->SyncProps();
  aCursor->FAscending = aAscending;
}

void TDA_BDataset::CleanupInternalCursors() {
  FKeySQLSelect.clear();
  FFieldsCursor->SysDeallocate(true);
  FBufferCursor->SysDeallocate(true);
  FreeFetchBuffer();
}

void TDA_BDataset::CleanupInternalDualCursors() {
  for (TDA_InternalCursor** C :
       {&FDescCursor, &FGetBofCursor, &FSyncBofCursor1, &FSyncBofCursor2, &FSyncBofCursor3,
        &FSyncEofCursor1, &FSyncEofCursor2, &FSyncEofCursor3})
    if (*C) {
      TDA_InternalCursor* X = *C;
      *C = nullptr;
      X->Free();
    }
}

void TDA_BDataset::SysPreparedChanged() {
  FCanInsert = true;
  if (GetIsSelectSQL() && GetInsertSQL()->Count() == 0 && !FOnUpdateRecord) {
    TDA_Row* K = GetKeyFields();
    for (Integer i = 0; i < K->ColumnCount() && FKeyLinks->Count() > 0; ++i) {
      TDA_Column* KC = K->ColumnAt(i);
      if (!FindField(KC->FullFieldName()) && !FindField(KC->FullSQLName())) {
        FCanInsert = false;
        break;
      }
    }
  }
  TDA_Dataset::SysPreparedChanged();
}

void TDA_BDataset::SysLayoutChange(TStrings* AList) {
  for (Integer K = flkAlignment; K <= flkVisible; ++K) {
    const auto Kind = static_cast<TDA_FieldsListKind>(K);
    if (AList == FieldsList(Kind)) {
      TCounterScope Ignore(FIgnoreLayoutChange);
      // The current row's columns are the fields cursor's: they follow the list as well.
      FFieldsCursor->FieldsList(Kind)->Assign(AList);
      FBufferCursor->FieldsList(Kind)->Assign(AList);
      break;
    }
  }
  if (FIgnoreLayoutChange == 0) TDA_Dataset::SysLayoutChange(AList);
}

void TDA_BDataset::BeginLayout() {
  TDA_Dataset::BeginLayout();
  FBufferCursor->BeginLayout();
}

void TDA_BDataset::EndLayout() {
  TDA_Dataset::EndLayout();
  FBufferCursor->EndLayout();
}

TDA_StatementType TDA_BDataset::GetStatementType() {
  const TDA_StatementType T = TDA_Dataset::GetStatementType();
  if ((T == stSelect || T == stSelectForUpdate) && FFieldsCursor && FFieldsCursor->Prepared())
    return FFieldsCursor->GetStatementType();
  return T;
}

String TDA_BDataset::GetPreparedSQLForUpdateText() {
  return FFieldsCursor ? FFieldsCursor->GetPreparedSQLForUpdateText()
                       : TDA_Dataset::GetPreparedSQLForUpdateText();
}

bool TDA_BDataset::GetCursorIsOpen2(TDA_Transaction* ATransaction) {
  auto Open = [&](TDA_Dataset* C) { return C && C->GetCursorIsOpen(ATransaction); };
  if (ATransaction ? FCursorIsOpen == ATransaction : FCursorIsOpen != nullptr) return true;
  for (TDA_Dataset* C :
       {static_cast<TDA_Dataset*>(FDescCursor), static_cast<TDA_Dataset*>(FGetBofCursor),
        static_cast<TDA_Dataset*>(FSyncBofCursor1), static_cast<TDA_Dataset*>(FSyncBofCursor2),
        static_cast<TDA_Dataset*>(FSyncBofCursor3), static_cast<TDA_Dataset*>(FSyncEofCursor1),
        static_cast<TDA_Dataset*>(FSyncEofCursor2), static_cast<TDA_Dataset*>(FSyncEofCursor3)})
    if (Open(C)) return true;
  return false;
}

bool TDA_BDataset::GetCursorWasKilled2(TDA_Transaction* ATransaction) {
  auto Killed = [&](TDA_Dataset* C) { return C && C->GetCursorWasKilled(ATransaction); };
  if (ATransaction ? FCursorWasKilled == ATransaction : FCursorWasKilled != nullptr) return true;
  for (TDA_Dataset* C :
       {static_cast<TDA_Dataset*>(FDescCursor), static_cast<TDA_Dataset*>(FGetBofCursor),
        static_cast<TDA_Dataset*>(FSyncBofCursor1), static_cast<TDA_Dataset*>(FSyncBofCursor2),
        static_cast<TDA_Dataset*>(FSyncBofCursor3), static_cast<TDA_Dataset*>(FSyncEofCursor1),
        static_cast<TDA_Dataset*>(FSyncEofCursor2), static_cast<TDA_Dataset*>(FSyncEofCursor3)})
    if (Killed(C)) return true;
  return false;
}

// ---- Refine strings ----------------------------------------------------------------------------------

void TDA_BDataset::CheckNoCase(String& AValue, Integer ALevel) {
  if (static_cast<Integer>(FSQLOrderLinks.size()) < ALevel) return;
  TDA_Column* C = FSQLOrderLinks[static_cast<std::size_t>(ALevel - 1)].GetCol();
  if (C && !C->GetNoCaseFieldname().empty()) AValue = AnsiUpperCase(AValue);
}

void TDA_BDataset::ExtractRefineCriteria(const String& aStr, String& aStr1, String& aStr2,
                                         String& aStr3) {
  aStr1.clear();
  aStr2.clear();
  aStr3.clear();
  String* Out[3] = {&aStr1, &aStr2, &aStr3};
  String Rest = aStr;
  for (Integer L = 0; L < 3; ++L) {
    const Integer P = L < 2 ? getLitSafeStrPos(u",", Rest, 1, true, true, false) : 0;
    String V = P > 0 ? Copy(Rest, 1, P - 1) : Rest;
    Rest = P > 0 ? Copy(Rest, P + 1, Length(Rest)) : String();
    // A row's refine criteria write a control character as its code ('k2'#9): read as quotes
    // alone, the value was the literal text itself, and the window opened at the top.
    V = stLitCriteria(V, u'#', false);
    CheckNoCase(V, L + 1);
    *Out[L] = V;
    if (P == 0) break;
  }
}

Integer TDA_BDataset::RefineValueCount(const String& aStr) {
  Integer Given = 1;
  for (Integer P = 1, From = 1; Given < 3; ++Given, From = P + 1) {
    P = getLitSafeStrPos(u",", aStr, From, true, true, false);
    if (P <= 0) break;
  }
  return Given;
}

unsigned TDA_BDataset::RefineNullLevels(const String& aStr) {
  unsigned Null = 0;
  String Rest = aStr;
  for (Integer L = 0; L < 3; ++L) {
    const Integer P = L < 2 ? getLitSafeStrPos(u",", Rest, 1, true, true, false) : 0;
    const String V = Trim(P > 0 ? Copy(Rest, 1, P - 1) : Rest);
    Rest = P > 0 ? Copy(Rest, P + 1, Length(Rest)) : String();
    if (SameText(V, u"NULL")) Null |= 1u << L;
    if (P == 0) break;
  }
  return Null;
}

void TDA_BDataset::ExtractRefineCriteria(const String& aStr, TDA_Column* aPrm1, TDA_Column* aPrm2,
                                         TDA_Column* aPrm3) {
  String V1, V2, V3;
  ExtractRefineCriteria(aStr, V1, V2, V3);
  // A level the string gives no value for (fewer values than levels) has no condition in an
  // internal cursor prepared for this string, and so no parameter (TDA_InternalCursor); one
  // that has a parameter all the same gets NULL, whatever its type (an empty text would be an
  // empty string for a text level but NULL for a number).
  // A NULL level has no parameter either (its conditions are IS NULL ones); one that has gets
  // NULL.
  const Integer Given = RefineValueCount(aStr);
  const unsigned Null = RefineNullLevels(aStr);
  if (aPrm1 && (Null & 1u))
    aPrm1->Clear();
  else
    AssignPrmVal(aPrm1, V1);
  for (auto [Prm, V, Level] : {std::tuple{aPrm2, &V2, 2}, std::tuple{aPrm3, &V3, 3}}) {
    if (!Prm) continue;
    if (Level > Given || (Null & (1u << (Level - 1))))
      Prm->Clear();
    else
      AssignPrmVal(Prm, *V);
  }
}

void TDA_BDataset::AssignPrmVal(TDA_Column* ACol, const String& AValue) {
  if (!ACol) return;
  if ((ACol->IsDateTime() || ACol->IsTimeOnly()) && Copy(AValue, 1, 3) == u"CD:") {
    const RawByteString Raw = HexTextToRawString(Copy(AValue, 4, Length(AValue)));
    ACol->SetColData(Raw);
  } else {
    ACol->SetAsString(AValue);
  }
}
