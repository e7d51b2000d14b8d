// Dataset SQL composition: the server copy of the SQL built inside the prepare (macros, WHERE
// pieces, master links, the ordering, UNION templates, FOR UPDATE), the section lists, and which
// changes of the SQL and the link lists unprepare or only re-compose.
//
// Composition runs on the statement's server list only (FServerSQL, and FRefinedSQL for the PLAN
// pass; CurSQL points the section accessors at them while SysGetRawSQL composes); the user's SQL is
// never written by a prepare. The dataset keeps no copy of statement state: the server and refined
// lists, the macro delimiters, AlwaysCallMacroSubstitute, OnMacroSubstitute, OnPrepareSQL,
// ColumnAttributes and the cursor key row are the statement's, so a setting made through a
// TDA_Statement reference is the dataset's too. Its own behaviour comes as overrides of the
// statement's virtual steps (SysGetRawSQL, SysPrepareSQL,
// SysInitRawSQL/SysFinishRawSQL/SysRefineSQL, DoMacroSubstitute, which also substitutes the link
// lists outside a prepare) and SysSQLUnionMacros for UNION templates. ServerSQL() is the composed
// text sent at the last prepare (empty unprepared). WHERE pieces go through the library's
// AddWhereClause/AddWhereClauseHigh. A WHERE taken over from another dataset has its comments
// stripped before its line breaks become blanks, so a "--" comment cannot swallow the closing
// bracket or later conditions. An ordering item without a descending form (no ';') gives no ORDER
// BY for a negative item number. Macro brackets are the statement's, else the connection's; NOCASE
// of an ORDER BY column comes from the statement's ColumnAttributes list, else the connection's
// (GetColIsAttributeSet), until a prepare has described the columns: then the column itself says,
// the connection's default for text columns included, and a text composed otherwise is prepared
// once more (OrderCaseFromColumns).
#include "DA_BDataset.h"
#include "DA_BindingCursor.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_LocateCursor.h"
#include "DA_Parse.h"
#include "DA_ParseTokens.h"
#include "DA_ToldNotes.h"
#include "Guards.h"

namespace {

constexpr Integer MaxInt = 2147483647;

// The 1-based position of Sub (case-insensitive) at or after Start, outside quoted text and
// at round-bracket depth 0; 0 when absent.
Integer SafeFind(const String& Sub, const String& S, Integer Start) {
  const String U = UpperCase(S), USub = UpperCase(Sub);
  Char Quote = 0;
  Integer Depth = 0;
  for (Integer i = 1; i <= Length(U); ++i) {
    const Char C = U[i - 1];
    if (Quote) {
      if (C == Quote) Quote = 0;
      continue;
    }
    if (C == u'\'' || C == u'"') {
      Quote = C;
      continue;
    }
    if (C == u'(') ++Depth;
    if (C == u')') --Depth;
    if (Depth == 0 && i >= Start && U.compare(i - 1, USub.size(), USub) == 0) return i;
  }
  return 0;
}

// Whether the select list already names the relation's RDB$DB_KEY: qualified by the relation,
// or bare (a bare one is the only relation's; in a join the server refuses it as ambiguous).
// A DB_KEY of another relation of a join does not count.
bool SelectNamesDBKey(const String& List, const String& Rel) {
  const String Key = u"RDB$DB_KEY";
  const String U = UpperCase(List);
  for (Integer P = getLitSafeStrPos(Key, U, 1, true, true, false); P > 0;
       P = getLitSafeStrPos(Key, U, P + 1, true, true, false)) {
    const std::size_t B = static_cast<std::size_t>(P - 1), E = B + Key.size();
    if (E < U.size() && !CharIsDelimiter(U[E], true, true, true, true)) continue;
    if (B == 0) return true;
    if (U[B - 1] != u'.') {
      if (CharIsDelimiter(U[B - 1], true, true, true, true)) return true;
      continue;
    }
    // The qualifier before the dot: a quoted name, or the identifier characters before it.
    const std::size_t Dot = B - 1;
    std::size_t Q = Dot;
    if (Q > 0 && List[Q - 1] == u'"') {
      const std::size_t Open = Q >= 2 ? List.rfind(u'"', Q - 2) : String::npos;
      if (Open == String::npos) continue;
      Q = Open;
    } else {
      while (Q > 0 && !CharIsDelimiter(List[Q - 1], true, true, true, true)) --Q;
    }
    if (Q < Dot && CompareLinkIdentifier(List.substr(Q, Dot - Q), Rel) == 0) return true;
  }
  return false;
}

// A keyword found by SafeFind that ends the text or is followed by a blank.
Integer SafeFindWord(const String& Sub, const String& S, Integer Start) {
  for (Integer P = SafeFind(Sub, S, Start); P > 0; P = SafeFind(Sub, S, P + 1)) {
    const Integer After = P + Length(Sub);
    if (After > Length(S) || S[After - 1] <= u' ') return P;
  }
  return 0;
}

// The select-list item an ORDER BY name stands for where the list gives that name as an alias
// ("NAME AS N", "T.NAME N", "NAME || '' AS N"), without the alias; the name itself where no item
// takes it as one, and for a name qualified by a relation (that relation's column).
String ItemAliasedAs(TDA_SQLStrings* S, const String& Name) {
  if (getLitSafeStrPos(u".", Name, 1, true, true, false) > 0) return Name;
  TDA_ParsedSQLInfo* Info = S->GetParsedSQLInfo();
  TDA_StringList* Items = Info ? Info->GetFieldsList() : nullptr;
  TDA_StringList* Aliases = Info ? Info->GetFieldAlias() : nullptr;
  if (!Items || !Aliases) return Name;
  for (Integer i = 0; i < Aliases->Count(); ++i) {
    const String Alias = Trim(stLitCriteria(Trim(Aliases->ValueFromIndex(i)), u'\'', true));
    if (CompareLinkIdentifier(Alias, Name) != 0) continue;
    const Integer At = StrToIntDef(Aliases->Names(i), -1);
    if (At < 0 || At >= Items->Count()) return Name;
    const String Item = Trim(stLitCriteria(Trim(Items->Strings(At)), u'\'', true));
    return Item.empty() ? Name : Item;
  }
  return Name;
}

// The select item a bare ORDER BY name stands for in a select list as written (Written: a text
// with that list), where the list gives it as a column's own name: the one item not renamed
// whose column bears the name, qualified as the list writes it ("B.NAME" for NAME in
// "SELECT A.ID, A.NAME AS BN, B.NAME FROM RL A JOIN RL B ..."). The name itself where it is
// qualified, a place or an alias there, or where no item or more than one bears it.
String WrittenItemOfName(TDA_SQLStrings* Written, const String& Name) {
  if (!Written || Trim(Name).empty() || StrToIntDef(Trim(Name), 0) > 0 ||
      getLitSafeStrPos(u".", Name, 1, true, true, false) > 0)
    return Name;
  TDA_ParsedSQLInfo* Info = Written->GetParsedSQLInfo();
  TDA_StringList* Items = Info ? Info->GetFieldsList() : nullptr;
  TDA_StringList* Aliases = Info ? Info->GetFieldAlias() : nullptr;
  if (!Items || !Aliases) return Name;
  std::vector<bool> Renamed(static_cast<std::size_t>(Items->Count()), false);
  for (Integer i = 0; i < Aliases->Count(); ++i) {
    const String Alias = Trim(stLitCriteria(Trim(Aliases->ValueFromIndex(i)), u'\'', true));
    if (CompareLinkIdentifier(Alias, Name) == 0) return Name;
    const Integer At = StrToIntDef(Aliases->Names(i), -1);
    if (At >= 0 && At < Items->Count()) Renamed[static_cast<std::size_t>(At)] = true;
  }
  String Found;
  Integer Count = 0;
  for (Integer i = 0; i < Items->Count(); ++i) {
    if (Renamed[static_cast<std::size_t>(i)]) continue;
    const String Item = Trim(stLitCriteria(Trim(Items->Strings(i)), u'\'', true));
    const Integer Dot = getLitSafeStrPos(u".", Item, 1, true, true, false);
    const String Own = Dot > 0 ? Copy(Item, Dot + 1, Length(Item)) : Item;
    if (Own.empty() || CompareLinkIdentifier(Trim(Own), Name) != 0) continue;
    Found = Item;
    ++Count;
  }
  return Count == 1 ? Found : Name;
}

// The name an ORDER BY place ("2") stands for, for looking up its column's attributes: the alias
// the select list gives the item at that place, else the item as written; a link that is no place
// within the list is itself. So is every place when the list is known not to hold the columns in
// their places (Unplaced).
String ItemNamedByPlace(TDA_SQLStrings* S, const String& Link, bool Unplaced) {
  const Integer Place = StrToIntDef(Trim(Link), 0);
  if (Place <= 0 || Unplaced) return Link;
  TDA_ParsedSQLInfo* Info = S->GetParsedSQLInfo();
  TDA_StringList* Items = Info ? Info->GetFieldsList() : nullptr;
  if (!Items || Place > Items->Count()) return Link;
  if (TDA_StringList* Aliases = Info->GetFieldAlias())
    for (Integer i = 0; i < Aliases->Count(); ++i)
      if (StrToIntDef(Aliases->Names(i), -1) == Place - 1) {
        const String Alias = Trim(stLitCriteria(Trim(Aliases->ValueFromIndex(i)), u'\'', true));
        if (!Alias.empty()) return Alias;
      }
  const String Item = Trim(stLitCriteria(Trim(Items->Strings(Place - 1)), u'\'', true));
  return Item.empty() ? Link : Item;
}

// The items of an ORDER BY list, split at the commas outside literals and brackets.
std::vector<String> SplitOrderItems(const String& O) {
  std::vector<String> Items;
  Integer Start = 1;
  for (;;) {
    const Integer P = getLitsRoundSafePos(u',', O, Start);
    if (P <= 0) {
      Items.push_back(Trim(Copy(O, Start, Length(O) - Start + 1)));
      break;
    }
    Items.push_back(Trim(Copy(O, Start, P - Start)));
    Start = P + 1;
  }
  return Items;
}

void SetSectionOf(String& SQL, Integer Index, const String& Value) {
  switch (Index) {
    case ssSelect: SetSQLSelect(SQL, Value); break;
    case ssFrom: SetSQLFrom(SQL, Value); break;
    case ssWhere: SetSQLWhere(SQL, Value); break;
    case ssGroup: SetSQLGroup(SQL, Value); break;
    case ssHaving: SetSQLHaving(SQL, Value); break;
    case ssUnion: SetSQLUnion(SQL, Value); break;
    case ssPlan: SetSQLPlan(SQL, Value); break;
    case ssOrder: SetSQLOrder(SQL, Value); break;
    case ssForUpdate: SetSQLForUpdate(SQL, Value); break;
    case ssCTE: SetSQLCTE(SQL, Value); break;
    default: break;
  }
}

bool IsCursorPos(TDA_UpdateMode M) { return M == umAllCursorPos || M == umModCursorPos; }

}  // namespace

// ---- The SQL being composed -------------------------------------------------------------------

TDA_SQLStrings* TDA_Dataset::CurSQL() const {
  if (!FComposing) return FSQL.get();
  return FRefiningSQL ? FRefinedSQL.get() : FServerSQL.get();
}

void TDA_Dataset::SetSectionText(Integer Index, const String& Value) {
  String Text = CurSQL()->Text();
  SetSectionOf(Text, Index, Trim(Value));
  TRestore<Cardinal> Changing(FSQLSectionChanging, static_cast<Cardinal>(Index));
  CurSQL()->SetText(Text);
}

TDA_StringList* TDA_Dataset::SectionList(Integer Index) const {
  switch (Index) {
    case ssSelect: return FSQLSelect.get();
    case ssFrom: return FSQLFrom.get();
    case ssWhere: return FSQLWhere.get();
    case ssGroup: return FSQLGroup.get();
    case ssHaving: return FSQLHaving.get();
    case ssUnion: return FSQLUnion.get();
    case ssPlan: return FSQLPlan.get();
    case ssOrder: return FSQLOrder.get();
    case ssForUpdate: return FSQLForUpdate.get();
    case ssCTE: return FSQLCTE.get();
    default: return nullptr;
  }
}

TDA_StringList* TDA_Dataset::GetSQLSection(Integer Index) {
  TDA_StringList* L = SectionList(Index);
  if (!L) return nullptr;
  // Reading must not write back.
  L->SetOnChange(nullptr);
  auto Rewire =
      OnScopeExit([&] { L->SetOnChange(MakeMethod(this, &TDA_Dataset::SQLSectionChange)); });
  L->SetText(CurSQL()->GetSQLSection(Index));
  return L;
}

void TDA_Dataset::SetSQLSection(Integer Index, TStrings* Value) {
  SetSectionText(Index, Value ? Value->Text() : String());
}

void TDA_Dataset::SQLSectionChange(TObject* Sender) {
  for (Integer I = ssSelect; I <= ssCTE; ++I) {
    TDA_StringList* L = SectionList(I);
    if (static_cast<TObject*>(L) != Sender) continue;
    if (I == ssWhere) FSQLWhereChanged = true;
    if (I == ssOrder) FSQLOrderChanged = true;
    SetSQLSection(I, L);
    return;
  }
  throw EDA_Error(this, E_UnanticipatedSender);
}

void TDA_Dataset::AddSQLWhereClause(const String& WhereClause) {
  String W = CurSQL()->GetSQLSection(ssWhere);
  AddWhereClause(W, WhereClause);
  SetSectionText(ssWhere, W);
}

void TDA_Dataset::AssignSQLWhere(TDA_Dataset* ADataset) {
  const String W =
      ADataset ? Trim(Copy(GetSQLWhere(ADataset->SQL()->Text()), 6, MaxInt)) : String();
  if (W == FAssignedSQLWhere) return;
  FAssignedSQLWhere = W;
  // The taken-over condition refers to the other dataset's parameters: their values come too.
  if (!W.empty()) {
    TStrings* Links = ADataset->ParamValueLinks();
    for (Integer i = 0; i < Links->Count(); ++i) {
      ParamValueLinks()->Add(Links->Strings(i));
      OldParamValueLinks()->Add(Links->Strings(i));
    }
  }
  InvalidateSQL();
}

void TDA_Dataset::AssignSQLWithSearch(TDA_Dataset* ADataset) {
  if (!ADataset) return;
  if (ADataset->Prepared() && !ADataset->ServerSQL().empty()) {
    // Taken from the prepared text in server form, where every parameter carries its name (a
    // "?" without one as PRM_n by its place in the whole text), so each comes back as the named
    // parameter the dataset binds. The text as written would leave the "?" bare, and this
    // statement would number them afresh: once it drops a part of the text (its own select list,
    // the FIRST/SKIP of a key read), each "?" after it would take the value of another.
    String Client;
    MakeClientSQL(ADataset->GetPreparedSQL(), Client, ADataset->ParamChar());
    SetSQLText(Client);
  } else {
    SetSQL(ADataset->SQL());
  }
}

void TDA_Dataset::SysSQLAssigned(TDA_SQLStrings* Source, bool WithSearch) {
  TDA_Statement::SysSQLAssigned(Source, WithSearch);
  // A dataset's own helper cursors (binding, sync, locate, filter and seek cursors) take from
  // their owner only what each needs and set the rest themselves: the owner's master links,
  // DML texts or generator links would make a read-only helper compose and write as the owner.
  if (dynamic_cast<TDA_Dataset*>(Owner())) return;
  auto* Other = Source ? dynamic_cast<TDA_Dataset*>(Source->Statement()) : nullptr;
  if (Source && !Other) return;  // another kind of statement: no dataset settings to take
  if (WithSearch) {
    if (Other) AssignSearchOf(Other);
    return;
  }
  if (Other) {
    FGeneratorLinks->Assign(Other->FGeneratorLinks.get());
    FDefaultValues->Assign(Other->FDefaultValues.get());
    FGetServerDefaults = Other->FGetServerDefaults;
    Hints()->Assign(Other->Hints());
    GetJoinLinks()->Assign(Other->GetJoinLinks());
    FKeyLinks->Assign(Other->FKeyLinks.get());
    FKeyDescLinks->Assign(Other->FKeyDescLinks.get());
    FMasterLinks->Assign(Other->FMasterLinks.get());
    FMasterSearch = Other->FMasterSearch;
    FOrderingItems->Assign(Other->FOrderingItems.get());
    SetOrderingItemNo(Other->FOrderingItemNo);
    // A text that locks its rows (FOR UPDATE) asks for a live result. The source itself is
    // left as it is: reading a dataset's settings does not change them.
    SetRequestLive(Other->FRequestLive || Other->SQL()->GetBegPos(ssForUpdate) > 0);
    FSQLUnionItems->Assign(Other->FSQLUnionItems.get());
    FSQLWhereLow->Assign(Other->FSQLWhereLow.get());
    FSQLWhereMed->Assign(Other->FSQLWhereMed.get());
    FSQLWhereHigh->Assign(Other->FSQLWhereHigh.get());
    ParamValueLinks()->Assign(Other->ParamValueLinks());
    FCallbackInc = Other->FCallbackInc;
    FCallbackInitInt = Other->FCallbackInitInt;
    FCallbackRefreshInt = Other->FCallbackRefreshInt;
    FOnCallback = Other->FOnCallback;
    SetEditSQL(Other->GetEditSQL());
    SetLockSQL(Other->GetLockSQL());
    SetInsertSQL(Other->GetInsertSQL());
    SetDeleteSQL(Other->GetDeleteSQL());
    SetUpdateModeEdit(Other->FUpdateModeEdit);
    SetUpdateModeDelete(Other->FUpdateModeDelete);
    SetUpdateModeInsert(Other->FUpdateModeInsert);
    FCachedUpdatesUpdateModeEdit = Other->FCachedUpdatesUpdateModeEdit;
    FCachedUpdatesUpdateModeDelete = Other->FCachedUpdatesUpdateModeDelete;
    FCachedUpdatesUpdateModeInsert = Other->FCachedUpdatesUpdateModeInsert;
    return;
  }
  FGeneratorLinks->Clear();
  FDefaultValues->Clear();
  Hints()->Clear();
  GetJoinLinks()->Clear();
  FKeyLinks->Clear();
  FKeyDescLinks->Clear();
  FMasterLinks->Clear();
  FOrderingItems->Clear();
  FSearchingLinks->Clear();
  GetEditSQL()->Clear();
  GetLockSQL()->Clear();
  GetInsertSQL()->Clear();
  GetDeleteSQL()->Clear();
  FGetServerDefaults = false;
  FMasterSearch = false;
  SetRequestLive(false);
  SetMasterSource(nullptr);
  SetOrderingItemNo(0);
  SetUpdateModeEdit(DefaultUpdateMode());
  SetUpdateModeDelete(DefaultUpdateMode());
  SetUpdateModeInsert(DefaultUpdateMode());
  FCachedUpdatesUpdateModeEdit = FCachedUpdatesUpdateModeDelete = FCachedUpdatesUpdateModeInsert =
      umModWhereMod;
}

void TDA_Dataset::AssignSearchOf(TDA_Dataset* Other) {
  if (!Other->GetIsSelectSQL()) return;
  // Rows fetched by key: the source's SELECT list is what its rows show.
  const auto* Buffered = dynamic_cast<TDA_BDataset*>(Other);
  if (Buffered && Buffered->CursorIsKeyFields()) SetSectionText(ssSelect, Other->SQL()->GetSQLSection(ssSelect));
  String Client = Other->SQL()->Text();
  if (Other->Prepared() && !Other->ServerSQL().empty())
    MakeClientSQL(Other->ServerSQL(), Client, Other->ParamChar());
  String W = GetSQLWhere(Client);
  if (Trim(W).empty()) return;
  // The master-link and join-link conditions are this dataset's own again (it took the links
  // with the text): only the search conditions stay.
  const auto Drop = [&W](const String& Cond) {
    const String U = UpperCase(W);
    for (const String& Form : {u"\r\n  AND " + Cond, Cond + u"\r\n  AND ", u"WHERE " + Cond}) {
      const Integer P = Pos(UpperCase(Form), U);
      if (P > 0) {
        W = Copy(W, 1, P - 1) + Copy(W, P + Length(Form), MaxInt);
        return;
      }
    }
  };
  for (Integer i = 0; i < FMasterLinks->Count(); ++i)
    Drop(FMasterLinks->GetIndexName(i) + u" = " + String(1, Other->ParamChar()) +
         GetMasterLinkParamName(i));
  TDA_StringList* Joins = GetJoinLinks();
  for (Integer i = 0; i < Joins->Count(); ++i) Drop(Joins->Strings(i));
  SetSectionText(ssWhere, W);
}

void TDA_Dataset::DoMacroSubstitute(const String& AString, bool IgnoreQuotedText, String& Result) {
  const String B = MacroBegin(), E = MacroEnd();
  if (!(FAlwaysCallMacroSubstitute || FOnMacroSubstitute) || B.empty() || E.empty()) {
    Result = AString;
    return;
  }
  TDA_Statement::DoMacroSubstitute(AString, IgnoreQuotedText, Result);
  const TDA_GetMacroProc Proc = [this](const String& Name) {
    String Value;
    SysSubstituteMacros(Name, Value);
    return Value;
  };
  if (FPreparingSQL) return;
  const String Rel = SubstMacros(FKeyRelation, Proc, B, E, true);
  if (Rel != FKeyRelation) SetKeyRelation(Rel);
  TDA_StringList* Lists[] = {FKeyLinks.get(),      FKeyDescLinks.get(),     GetJoinLinks(),
                             FMasterLinks.get(),   FMasterParamLinks.get(), FOrderingItems.get(),
                             FOrderingLinks.get(), FSearchingLinks.get()};
  for (TDA_StringList* L : Lists) {
    const String Old = L->Text();
    const String New = SubstMacros(Old, Proc, B, E, true);
    if (New != Old) L->SetText(New);
  }
}

// ---- Composition ------------------------------------------------------------------------------

TDA_SQLStrings* TDA_Dataset::SysGetRawSQL() {
  TRestore<bool> Composing(FComposing, true);
  FServerSQL->SetText(FSQL->Text());
  const bool Refine = SysNeedToRefineSQL();
  SysInitRawSQL();
  String Substituted;
  DoMacroSubstitute(FServerSQL->Text(), true, Substituted);
  if (Substituted != FServerSQL->Text()) FServerSQL->SetText(Substituted);
  SysPrepareSQL();
  SysFinishRawSQL();
  TDA_SQLStrings* Result = FServerSQL.get();
  if (Refine) {
    // The statement drops its refined list when it unprepares.
    if (!FRefinedSQL) FRefinedSQL = std::make_unique<TDA_SQLStrings>(this);
    FRefinedSQL->SetText(FServerSQL->Text());
    TRestore<bool> Refining(FRefiningSQL, true);
    {
      auto Undo = OnScopeFailure([&] { FSQLIsValid = false; });
      SysInitRawSQL();
      SysRefineSQL();
      SysFinishRawSQL();
    }
    Result = FRefinedSQL.get();
  }
  return Result;
}

bool TDA_Dataset::SysNeedToRefineSQL() {
  if (FOrderingItemNo == 0 || FOrderingLink.empty()) return false;
  const String P = FOrderingItemNo > 0 ? u"PLANASC" : u"PLANDESC";
  return FOrderingLinks->GetLinkParamIsSet(FOrderingLink, P);
}

void TDA_Dataset::SysRefineSQL() {
  if (FOrderingItemNo == 0 || FOrderingLink.empty()) return;
  const String Plan = Trim(FOrderingLinks->GetLinkParamValue(
      FOrderingLink, FOrderingItemNo > 0 ? u"PLANASC" : u"PLANDESC"));
  if (!Plan.empty()) SetSectionText(ssPlan, u"PLAN " + Plan);
}

void TDA_Dataset::SysInitRawSQL() {
  FSQLUnionItems->Clear();
  FSQLWhereLow->Clear();
  FSQLWhereMed->Clear();
  FSQLWhereHigh->Clear();
  if (FRefiningSQL) return;
  FSQLWhereChanged = false;
  FSQLOrderChanged = false;
  if (!GetIsSelectSQL()) return;
  if (GetReadOnly() || (FPreventEditing && FPreventDeleting)) {
    if (!GetIsBindingCursor() && !CurSQL()->GetSQLSection(ssForUpdate).empty())
      SetSectionText(ssForUpdate, String());
    return;
  }
  // A live cursor changes its rows through the cursor itself: FOR UPDATE is asked for only
  // while some edit, lock or delete still needs the cursor.
  if (!FRequestLive || !IsCursorPos(FUpdateModeEdit)) return;
  if (!GetIsBindingCursor()) {
    if (!GetUnidirectional()) return;
    const bool Edits = SearchedEdits() || GetEditSQL()->Count() > 0;
    const bool Locks = SearchedEdits() || GetLockSQL()->Count() > 0;
    const bool Deletes = SearchedDeletes() || GetDeleteSQL()->Count() > 0;
    if (Edits && Locks && Deletes) return;
  }
  if (CurSQL()->GetSQLSection(ssForUpdate).empty()) SetSectionText(ssForUpdate, u"FOR UPDATE");
}

void TDA_Dataset::SysPrepareSQL() {
  FireEvent(FOnPrepareSQL);
  // A data source freed or unbound by its own handler leaves its place to the one behind it,
  // which still adds its links' conditions: skipped, the dataset would show rows its
  // consumers ruled out. Links bound meanwhile are not asked.
  std::size_t Count = FLinks.size();
  for (std::size_t i = 0; i < Count && i < FLinks.size();) {
    TDA_StatementLink* L = FLinks[i];
    const TToldNote<TDA_StatementLink> Told(L);
    L->SysPrepareSQL();
    if (!Told.Freed() && i < FLinks.size() && FLinks[i] == L)
      ++i;
    else
      --Count;
  }
  if (!FAssignedSQLWhere.empty() && GetIsSelectSQL()) {
    // A comment in the taken-over text would run to the end of the line once its line breaks
    // are blanks, and swallow the bracket and whatever condition follows: comments go first.
    String T = StripComments(FAssignedSQLWhere);
    for (Char& C : T)
      if (C < u' ') C = u' ';
    FSQLWhereMed->Add(u"( " + Trim(T) + u" )");
  }
  SysPrepareFilterSQL();
  // Key links the designer left out are defined from the schema now (the buffered dataset's
  // key SQL, which follows, reads them).
  GetKeyLinks();
}

String TDA_Dataset::GetMasterLinkParamName(Integer Index) {
  const String N = IntToStr(Index);
  String Col = FMasterLinks->GetIndexName(Index);
  const Integer Dot = getLitSafePos(u'.', Col, 1, true, true);
  if (Dot > 0) Col = Copy(Col, Dot + 1, MaxInt);
  Col = Trim(Col);
  if (Length(Col) >= 2 && Col.front() == u'"' && Col.back() == u'"')
    Col = Copy(Col, 2, Length(Col) - 2);
  else
    Col = UpperCase(Col);
  Col = Copy(Col, 1, 26 - Length(N));
  const String Name = u"MLNK_" + Col + u"_" + N;
  return DA_Connection() ? MakeVarIdent(Name) : Name;
}

void TDA_Dataset::ProcessSQLWhereStrings(TStrings* Pieces, String& Where, bool High) {
  Integer Group = 0;
  bool AndPending = false;
  String Cond;
  for (Integer i = 0; i < Pieces->Count(); ++i) {
    String L = Trim(Pieces->Strings(i));
    const String U = UpperCase(L);
    if (L == u"(") {
      ++Group;
      if (AndPending) {
        L = u" AND (";
        AndPending = false;
      }
    } else if (L == u")") {
      --Group;
      AndPending = true;
    } else if (Group > 0 && U == u"AND") {
      L = u" AND ";
      AndPending = false;
    } else if (Group > 0 && U == u"OR") {
      L = u" OR ";
      AndPending = false;
    } else if (Group > 0 && U == u"NOT") {
      L = u" NOT ";
    } else if (AndPending) {
      L = u" AND " + L;
    } else {
      AndPending = true;
    }
    Cond += L;
    if (Group == 0) {
      if (High)
        AddWhereClauseHigh(Where, Cond);
      else
        AddWhereClause(Where, Cond);
      Cond.clear();
      AndPending = false;
    }
  }
  if (Group != 0)
    throw EDA_Error(this, String(E_InvalidParenthesis) + u":" + u"\r\n" + Pieces->Text());
}

void TDA_Dataset::SysFinishRawSQL() {
  TDA_SQLStrings* S = CurSQL();
  const bool Select = GetIsSelectSQL();
  // A unidirectional dataset fetches its auto-defined DB_KEY with the row (the buffered one
  // adds it with its key SQL). Also without RequestLive: key links defined through
  // KeyLinksAutoDefine alone need the column as much, or the key row finds no column for them.
  // The select list's own FIRST/SKIP goes in too: "*" is then recognised behind it and
  // qualified by the relation, since the server takes no column beside a bare "*".
  if (!FRefiningSQL && Select && FKeyLinksAutoDefined && FKeyLinksAreDBKEY && GetUnidirectional()) {
    String FirstSkip;
    Integer FSBeg = 0, FSEnd = 0;
    S->GetSQLFirstAndSkip(FSBeg, FSEnd, FirstSkip);
    String Sel;
    GetSelectSQLForDBKEY(FirstSkip, Sel);
    if (Sel != Trim(S->GetSQLSection(ssSelect))) SetSectionText(ssSelect, Sel);
  }
  // Key links from the schema arrive with the key links.
  const String Read = S->GetSQLSection(ssWhere);
  String W = Read;
  if (!FRefiningSQL) {
    FMasterWhere = Read;
    if (GetJoinLinks()->Count() > 0) ProcessSQLWhereStrings(GetJoinLinks(), W, true);
  }
  TDA_Dataset* Master = GetMasterSource();
  const bool MasterOnly = Master && FMasterSearch && Master->State() == dssSearch &&
                          FMasterSearchFlags.Contains(msfSearchAppliesToMasterOnly);
  auto Merge = [&](TStrings* Pieces, bool High) {
    if (Pieces->Count() == 0) return;
    if (FRefiningSQL) {
      ProcessSQLWhereStrings(Pieces, W, High);
      return;
    }
    if (!MasterOnly) ProcessSQLWhereStrings(Pieces, W, High);
    ProcessSQLWhereStrings(Pieces, FMasterWhere, High);
    FSQLWhereChanged = true;
  };
  Merge(FSQLWhereHigh.get(), true);
  if (!FRefiningSQL) {
    for (Integer i = FMasterLinks->Count() - 1; i >= 0; --i) {
      const String Param =
          GetIsBindingCursor() ? u"BIND_" + IntToStr(i) : GetMasterLinkParamName(i);
      AddWhereClauseHigh(W, FMasterLinks->GetIndexName(i) + u" = ?/* " + Param + u" */");
    }
  }
  Merge(FSQLWhereMed.get(), false);
  Merge(FSQLWhereLow.get(), false);
  if (FRefiningSQL) {
    if (Trim(W) != Trim(Read)) SetSectionText(ssWhere, Trim(W));
  } else if (FSQLWhereChanged) {
    SetSectionText(ssWhere, W);
    FMasterWhere = Copy(FMasterWhere, 7, MaxInt);
  } else {
    if (Trim(W) != Trim(Read)) SetSectionText(ssWhere, W);
    FMasterWhere.clear();
    FSQLWhereChanged = false;
  }
  if (!FRefiningSQL) FOrderItemCases.clear();
  if (FRefiningSQL || !Select || S->GetBegPos(ssExecBlock) > 0) return;

  String O;
  if (FOrderingItemNo != 0)
    GetOrderingSQL(FOrderingItemNo, O);
  else
    O = S->GetSQLSection(ssOrder);
  O = Trim(O);
  ParseSQLOrder(O);
  // A union's ORDER BY takes only places of its result: the server refused the whole query when
  // the place of a column compared without case was upper-cased there as that column, so a union
  // keeps the place as written and is ordered by the column as held.
  const bool InUnion = S->GetBegPos(ssUnion) > 0;
  // A bare star over several relations stands in the item list for the columns of one relation
  // at most (the one the rows are written to): the items after its first columns are not at
  // their places, and "ORDER BY 2" was upper-cased as that relation's second column while the
  // server ordered by another relation's. Such a list names no place.
  bool Unplaced = false;
  for (const String& Item : SplitOrderItems(StripComments(S->GetSQLSection(ssSelect)))) {
    const String T = Trim(Item);
    if (T.empty() || T.back() != u'*') continue;
    const String Before = Trim(T.substr(0, T.size() - 1));
    if (Before.empty() || Before.back() != u'.') Unplaced = true;
  }
  if (Unplaced) {
    RetrieveRelAliasList();
    Unplaced = FRelAliasList->Count() > 1;
  }
  // A buffered dataset reading keys selects its key columns only: an alias or a place of the
  // select list as written names nothing there, and an order given by one after the keys were
  // chosen (ordering items changed meanwhile, an ORDER BY written anew) was refused by the server
  // until the query was unprepared. Its column is named as the statements with a select list of
  // their own name it (OrderItemColumnText: a plain column stays as written).
  // A bare name is the select item that bears it, which the key select does not have: in a join
  // of a relation with itself ("A.NAME AS BN, B.NAME ... ORDER BY NAME") the server found it
  // ambiguous and the query never opened. It is that item as the select list qualifies it; before
  // the columns are described, as the list written in the binding cursors' text names it.
  const auto* Buffered = dynamic_cast<TDA_BDataset*>(this);
  const bool KeysOnly = Buffered && Buffered->CursorIsKeyFields();
  const auto KeyColumnText = [&](const TDA_SQLOrderLinksItem& I) {
    const String T = OrderItemColumnText(I);
    if (T != I.Link || !Buffered->FieldsCursor()) return T;
    return WrittenItemOfName(Buffered->FieldsCursor()->SQL(), T);
  };
  // A locate cursor selects its dataset's key columns alone, also where the dataset reads whole
  // rows, and orders by the dataset's order: a bare name is named as the dataset's list names it.
  TDA_SQLStrings* Written = nullptr;
  if (const auto* L = dynamic_cast<TDA_LocateCursor*>(this))
    if (TDA_BDataset* D = L->BDataset(); D && D->FieldsCursor() && !D->KeySQLSelect().empty())
      Written = D->FieldsCursor()->SQL();
  const auto ByWrittenList = [&](const String& Name) {
    return Written ? WrittenItemOfName(Written, Name) : Name;
  };
  // Inside an expression ("UPPER( NAME )" for a column compared without case) a bare name is no
  // select item but a column of the FROM clause: over a join of a relation with itself the server
  // refused it as ambiguous, and the query never opened. It is named as the list qualifies it;
  // over a single source the text stays as written.
  const auto InExpression = [&](const String& Name) {
    if (Written) return WrittenItemOfName(Written, Name);
    RetrieveRelAliasList();
    return FRelAliasList->Count() > 1 ? WrittenItemOfName(S, Name) : Name;
  };
  String Text;
  FOrderItemCases.assign(FSQLOrderLinks.size(), std::nullopt);
  for (std::size_t k = 0; k < FSQLOrderLinks.size(); ++k) {
    const TDA_SQLOrderLinksItem& I = FSQLOrderLinks[k];
    String T;
    if (!I.Expression.empty()) {
      T = I.OrderByItem;
    } else {
      T = I.Link;
      // An alias is no name inside an expression of the ORDER BY (the server refused the text as
      // naming an unknown column): the item it names is upper-cased instead. A place is the
      // column at that place, compared without case as by its name: ordered as held, its rows
      // came otherwise than the cursors reading past the window compare them (upper-cased), and
      // a window read from where it was asked lost and repeated rows.
      // A column compared through an expression of its own (an upper-cased copy kept beside
      // it) is ordered by that expression, as the cursors reading past the window and a window
      // opened at a value compare it: ordered as held, a window asked at 'c' stood on "Foxtrot".
      // The mark for the column upper-cased is no expression.
      // A text column counts as compared without case also by the connection's default, which
      // only a described column knows (OrderItemCase); the first prepare composes from the
      // attribute lists and the columns then correct it (OrderCaseFromColumns).
      // A place of a star over several relations names no item of the list: it is ordered as
      // written until the columns are described, and then as the column the server puts there
      // compares, named by its relation (ordered as held, the window compared that column
      // upper-cased and a window asked at 'c' stood on "Foxtrot").
      T = KeysOnly ? KeyColumnText(I) : ByWrittenList(T);
      const String Named = ItemNamedByPlace(S, I.Link, Unplaced);
      const Integer Place = StrToIntDef(Trim(I.Link), 0);
      const bool PlaceUnknown = Unplaced && Place > 0;
      TDA_Column* AtPlace = nullptr;
      if (PlaceUnknown && !Fields()->GetBySQLNo(Place - 1, AtPlace)) AtPlace = nullptr;
      if (!InUnion && PlaceUnknown && !AtPlace) {
        FOrderItemCases[k] = String();
      } else if (!InUnion) {
        const String Case = OrderItemCase(I, PlaceUnknown ? String() : Named);
        FOrderItemCases[k] = Case;
        if (Case == u"%UCFN%")
          T = u"UPPER( " +
              (KeysOnly       ? KeyColumnText(I)
               : PlaceUnknown ? OrderItemColumnText(I)
                              : InExpression(ItemAliasedAs(S, Named))) + u" )";
        else if (!Case.empty())
          T = Case;
      }
      T += I.IsDescending ? u" DESC" : u" ASC";
      if (I.IsNullsFirst)
        T += u" NULLS FIRST";
      else if (I.IsNullsLast)
        T += u" NULLS LAST";
    }
    Text += Text.empty() ? u"ORDER BY " + T : u"\r\n       , " + T;
  }
  if (FSQLUnionItems->Count() == 0) {
    if (Trim(Text) != Trim(S->GetSQLSection(ssOrder))) SetSectionText(ssOrder, Text);
  } else {
    SetSectionText(ssForUpdate, String());
    SetSectionText(ssOrder, String());
    const String Union = SubstMacros(
        FSQLUnionItems->Text(), [this](const String& Name) { return SysSQLUnionMacros(Name); },
        MacroBegin(), MacroEnd(), true);
    S->SetText(TrimRight(S->Text()) + u"\r\n" + Union);
  }
  if (!GetIsBindingCursor()) {
    const bool EditsCovered =
        SearchedEdits() ||
        (GetEditSQL()->Count() > 0 && (GetLockSQL()->Count() > 0 || !FPessimisticLocking));
    const bool DeletesCovered = SearchedDeletes() || GetDeleteSQL()->Count() > 0;
    if (EditsCovered && DeletesCovered && !S->GetSQLSection(ssForUpdate).empty())
      SetSectionText(ssForUpdate, String());
  }
}

void TDA_Dataset::ParseSQLOrder(String O) {
  FSQLOrderLinks.clear();
  if (!O.empty()) {
    O = Trim(Copy(O, 6, MaxInt));  // ORDER
    O = Trim(Copy(O, 3, MaxInt));  // BY
  }
  if (!O.empty()) {
    // Comments go with the parameter conversion, before line breaks become blanks and the text
    // is split at its commas: kept, a line comment would run on over the items after it, and a
    // quote, bracket or comma inside a comment would join two items or split one.
    String Server;
    Integer CommentLen = 0;
    MakeServerSQL(O, nullptr, nullptr, nullptr, Server, ParamChar(), false, CommentLen, false);
    O = Server;
  }
  for (Char& C : O)
    if (C < u' ') C = u' ';
  O = Trim(O);
  while (!O.empty() && O.back() == u';') O = Trim(O.substr(0, O.size() - 1));
  if (O.empty()) return;
  for (String Item : SplitOrderItems(O)) {
    TDA_SQLOrderLinksItem L;
    L.OrderByItem = Item;
    // As a word only: a column or parameter whose name begins with NULLS ("A + NULLS_AT") is no
    // nulls clause, and taken for one the expression lost part of its name (the cursors reading
    // past the window were refused it) and a nulls clause after it was not seen.
    if (const Integer N = SafeFindWord(u" NULLS", Item, 2); N > 0) {
      Item.erase(static_cast<std::size_t>(N - 1), 6);
      // "NULLS  LAST" is the same clause: the blanks between the two words count as one.
      while (static_cast<std::size_t>(N) < Item.size() && Item[N - 1] <= u' ' && Item[N] <= u' ')
        Item.erase(static_cast<std::size_t>(N - 1), 1);
      if (SafeFind(u" FIRST", Item, N) == N) {
        L.IsNullsFirst = true;
        Item.erase(static_cast<std::size_t>(N - 1), 6);
      } else if (SafeFind(u" LAST", Item, N) == N) {
        L.IsNullsLast = true;
        Item.erase(static_cast<std::size_t>(N - 1), 5);
      }
    }
    // The server takes the long forms ASCENDING and DESCENDING as well; a column ordered so is
    // still that column (its link and its case-insensitive form), not an expression.
    auto FindDirection = [](const Char* Short, const Char* Long, const String& S) {
      const Integer P = SafeFindWord(Long, S, 2);
      return P > 0 ? P : SafeFindWord(Short, S, 2);
    };
    if (const Integer A = FindDirection(u" ASC", u" ASCENDING", Item); A > 0) {
      Item = Trim(Copy(Item, 1, A - 1));
      L.IsAscending = true;
    }
    if (const Integer D = FindDirection(u" DESC", u" DESCENDING", Item); D > 0) {
      Item = Trim(Copy(Item, 1, D - 1));
      L.IsDescending = true;
    }
    Item = Trim(StripComments(Item));
    L.Expression = Item;
    String Rest = Item;
    const TDA_ParseOptions Options{poWantIdent, poWantDoubleQuoteLit, poIgnorePeriod};
    String Token = PluckFirstToken(Rest, Options);
    // A quoted name ends a token, so a column qualified by its relation with a quoted name
    // (R."V", "R"."V") came in pieces and was taken for an expression: a window could not be
    // read by it, and it was not ordered as its column compares. The pieces joined by the
    // period are the one column.
    while (!Token.empty() && (Token.back() == u'.' || StartsStr(u".", Rest)) &&
           !Trim(Rest).empty()) {
      if (Token.back() != u'.') {
        Token += u".";
        Rest = TrimLeft(Rest.substr(1));
      }
      const String Next = PluckFirstToken(Rest, Options);
      if (Next.empty()) break;
      Token += Next;
    }
    if (Trim(Rest).empty()) {
      L.Link = Token;
      L.Expression.clear();
    } else {
      L.Link = u"$EXPR_" + IntToStr(static_cast<Integer>(FSQLOrderLinks.size()) - 1);
    }
    FSQLOrderLinks.push_back(std::move(L));
  }
}

void TDA_Dataset::GetOrderingSQL(Integer ItemNo, String& Result) {
  Result.clear();
  if (ItemNo == 0) {
    Result = CurSQL()->GetSQLSection(ssOrder);
    return;
  }
  const Integer N = ItemNo < 0 ? -ItemNo : ItemNo;
  if (FOrderingItems->Count() < N) return;
  const String V = FOrderingItems->ValueFromIndex(N - 1);
  const Integer Semi = getLitSafePos(u';', V, 1, true, true);
  String T;
  if (Semi > 0)
    T = ItemNo > 0 ? Copy(V, 1, Semi - 1) : Copy(V, Semi + 1, MaxInt);
  else if (ItemNo > 0)
    T = V;  // an order without a descending form has none for a negative number
  T = Trim(T);
  if (!T.empty()) Result = u"ORDER BY " + T;
}

String TDA_Dataset::SysSQLUnionMacros(const String& MacroName) {
  const String N = UpperCase(Trim(MacroName));
  Integer Section = 0;
  if (N == u"SELECT")
    Section = ssSelect;
  else if (N == u"FROM")
    Section = ssFrom;
  else if (N == u"WHERE")
    Section = ssWhere;
  else if (N == u"GROUP" || N == u"GROUP BY")
    Section = ssGroup;
  else if (N == u"HAVING")
    Section = ssHaving;
  else if (N == u"PLAN")
    Section = ssPlan;
  else if (N == u"CTE")
    Section = ssCTE;
  return Section ? CurSQL()->GetSQLSection(Section) : String();
}

String TDA_Dataset::GetSysKeyRelation() {
  const String B = MacroBegin(), E = MacroEnd();
  const auto Substituted = [&](const String& Rel) {
    if (!(FAlwaysCallMacroSubstitute || FOnMacroSubstitute) || B.empty() || E.empty()) return Rel;
    return SubstMacros(
        Rel,
        [this](const String& Name) {
          String Value;
          SysSubstituteMacros(Name, Value);
          return Value;
        },
        B, E, true);
  };
  // The relation the program named wins (a join names the one its rows are written to); a
  // macro in it is the program's too. The name is used as the program wrote it, unless FROM
  // gives that relation an alias: the server then knows it only by the alias, so the key
  // column, a "REL.*" list, the key seek and the generated DML are all qualified by the alias
  // (by the plain name they would be refused as unknown columns). A relation joined to itself
  // under several aliases is keyed by the first alias FROM gives: those are its rows written.
  if (!Trim(KeyRelation()).empty()) {
    const String Rel = Trim(Substituted(Trim(KeyRelation())));
    RetrieveRelAliasList();
    TDA_StringList* Items = FRelAliasList.get();
    for (Integer i = 0; i < Items->Count(); ++i)
      if (CompareLinkIdentifier(Items->Names(i), Rel) == 0) return Rel;
    for (Integer i = 0; i < Items->Count(); ++i)
      if (CompareLinkIdentifier(Items->ValueFromIndex(i), Rel) == 0) return Items->Names(i);
    return Rel;
  }
  // Otherwise the FROM clause must name exactly one relation: a join has no relation to write
  // to unless the program names it, even when every selected column comes from one table.
  String Rel = AutoKeyRelationFromFrom();
  if (Rel.empty()) return String();
  Rel = Substituted(Rel);
  // The name as the columns describe their relation, when they come from that one: every
  // comparison with a column's relation alias uses that form.
  TDA_Row* R = Fields();
  if (R->RelationCount() == 1 && CompareLinkIdentifier(R->RelationNames(0), Rel) == 0)
    return R->RelationNames(0);
  TDA_Connection* C = DA_Connection();
  return C && C->Connected() ? C->mkIdent(Rel) : Rel;
}

String TDA_Dataset::GetSysKeyRelationUnaliased() {
  const String Rel = GetSysKeyRelation();
  if (Rel.empty()) return Rel;
  RetrieveRelAliasList();
  TDA_StringList* Items = FRelAliasList.get();
  for (Integer i = 0; i < Items->Count(); ++i)
    if (CompareLinkIdentifier(Items->Names(i), Rel) == 0) return Items->ValueFromIndex(i);
  return Rel;
}

// Once FROM gives a table an alias the server knows its columns there only by the alias: a key
// link the program qualified by the table itself ("CUSTOMERS.ID" over "CUSTOMERS C") would make
// the key select, the read of one row and the key seek fail as an unknown column. Such a link is
// written with the alias (the first one of a table joined to itself, as for the key relation);
// the entry itself stays as the program gave it.
String TDA_Dataset::KeyLinkAsSelected(const String& Link) {
  const Integer Dot = getLitSafeStrPos(u".", Link, 1, true, true, false);
  if (Dot <= 1) return Link;
  const String Rel = Trim(Copy(Link, 1, Dot - 1));
  RetrieveRelAliasList();
  TDA_StringList* Items = FRelAliasList.get();
  for (Integer i = 0; i < Items->Count(); ++i)
    if (CompareLinkIdentifier(Items->Names(i), Rel) == 0) return Link;
  // A table joined to itself stands, in a key link, for the instance its rows are written to:
  // the key relation, when the program named one of the table's aliases. Taken as the first
  // instance FROM gives, the key select read another instance's keys (NULL where an outer join
  // found none) and a write reached the row of the other instance.
  const String KeyRel = Trim(GetSysKeyRelation());
  for (Integer i = 0; i < Items->Count(); ++i)
    if (!KeyRel.empty() && CompareLinkIdentifier(Items->Names(i), KeyRel) == 0 &&
        CompareLinkIdentifier(Items->ValueFromIndex(i), Rel) == 0)
      return Items->Names(i) + Copy(Link, Dot, MaxInt);
  for (Integer i = 0; i < Items->Count(); ++i)
    if (CompareLinkIdentifier(Items->ValueFromIndex(i), Rel) == 0)
      return Items->Names(i) + Copy(Link, Dot, MaxInt);
  return Link;
}

void TDA_Dataset::GetSelectSQLForDBKEY(const String& aSQLFirstSkip, String& Result) {
  String S = Trim(CurSQL()->GetSQLSection(ssSelect));
  String N;
  Integer CommentLen = 0;
  MakeServerSQL(S, nullptr, nullptr, nullptr, N, ParamChar(), true, CommentLen, false);
  for (Char& C : N)
    if (C == u'\r' || C == u'\n') C = u' ';
  while (N.find(u"  ") != String::npos) replace_string(N, u"  ", u" ");
  N = Trim(N);
  // The key relation as the select list may name it: its alias when FROM gives it one. Named
  // by the relation itself, the key column and the "*" form would be refused by the server.
  const String Rel = GetSysKeyRelation();
  MORVELT_ASSERT(!Rel.empty());
  const String K = Rel + u".RDB$DB_KEY";
  // A list that names the key already stays as it is, in its own words: its parameter names
  // would not survive the server form, and a second DB_KEY column would only repeat the first.
  if (SelectNamesDBKey(StripComments(N), Rel)) {
    Result = Trim(S);
    return;
  }
  const String FirstSkip = Trim(aSQLFirstSkip);
  if (!FirstSkip.empty()) {
    if (SameText(N, u"SELECT " + FirstSkip + u" *"))
      S = u"SELECT " + FirstSkip + u" " + Rel + u".*";
  } else if (SameText(N, u"SELECT *")) {
    S = u"SELECT " + Rel + u".*";
  }
  Result = Trim(S) + u", " + K;
}

String TDA_Dataset::GetPreparedSQLForUpdateText() {
  TDA_SQLStrings* S = FPrepared && FPreparedSQL ? FPreparedSQL : FSQL.get();
  return S->GetSQLSection(ssForUpdate);
}

void TDA_Dataset::MarkNotInForUpdate() {
  // "FOR UPDATE [OF a, b, ...] [WITH LOCK]": the columns after OF. Without an OF list the
  // server lets every column be changed, so no column is marked.
  String T = Trim(GetPreparedSQLForUpdateText());
  std::vector<String> Names;
  if (const Integer Of = SafeFindWord(u" OF", T, 1); Of > 0) {
    T = Trim(Copy(T, Of + 3, MaxInt));
    if (const Integer With = SafeFindWord(u" WITH", T, 1); With > 0) T = Copy(T, 1, With - 1);
    for (const String& N : SplitOrderItems(Trim(T)))
      if (!N.empty()) Names.push_back(N);
  }
  TDA_Row* R = Fields();
  for (Integer i = 0; i < R->ColumnCount(); ++i) {
    TDA_Column* C = R->Columns(i);
    bool Listed = Names.empty();
    for (const String& N : Names)
      if (CompareLinkIdentifier(N, C->FieldName()) == 0) Listed = true;
    C->SetNotInForUpdate(!Listed);
  }
}

Integer TDA_Dataset::GetSQLOrderLinksIndex(const String& aLink) {
  for (std::size_t i = 0; i < FSQLOrderLinks.size(); ++i)
    if (CompareLinkIdentifier(FSQLOrderLinks[i].Link, aLink) == 0) return static_cast<Integer>(i);
  return -1;
}

// ---- Changes of the SQL and the link lists ------------------------------------------------------

void TDA_Dataset::SetRequestLive(bool Value) {
  if (Value == FRequestLive) return;
  if (Active() && !ComponentState().Contains(csLoading))
    throw EDA_DatasetError(this, E_CannotChangeRequestLive);
  // Switched off, the text loses its FOR UPDATE section: a new text, which a dataset with
  // pending cached changes may refuse. Refused, the dataset stays live.
  const bool Was = FRequestLive;
  auto Refused = OnScopeFailure([&] { FRequestLive = Was; });
  FRequestLive = Value;
  const bool HasForUpdate = !FSQL->GetSQLSection(ssForUpdate).empty();
  if (Value && !HasForUpdate && !(!IsCursorPos(FUpdateModeEdit) && !IsCursorPos(FUpdateModeDelete)))
    InvalidateSQL();
  else if (!Value && HasForUpdate)
    SetSectionText(ssForUpdate, String());
}

void TDA_Dataset::SetOrderingItems(TStrings* V) { FOrderingItems->SetText(Trim(V->Text())); }
void TDA_Dataset::SetOrderingLinks(TStrings* V) { FOrderingLinks->SetText(Trim(V->Text())); }

void TDA_Dataset::SetOrderingItemNo(Integer Value) {
  if (Value == FOrderingItemNo) return;
  FOrderingItemNo = Value;
  {
    ++FOrderingItemNoChanging;
    auto Level = OnScopeExit([this] { --FOrderingItemNoChanging; });
    if (!FPreparingSQL) InvalidateSQL();
    ProcessLinkEvent(setOrderingChanged, 0);
    SysCheckOrderingLink();
    if (BufferActive() && FOrderingLinkChanging == 0 && FSearchingLinkChanging == 0)
      RefreshKeys(GetBookmark());
  }
  if (FOrderingItemNoChanging == 0) DoOrderingChanged();
}

void TDA_Dataset::SysSQLChange(TObject* Sender, bool& Unprepare) {
  if (Sender == FOrderingItems.get()) {
    if (FOrderingItemNo != 0) {
      const Integer V = FOrderingItemNo;
      FOrderingItemNo = 0;
      SetOrderingItemNo(V);
    }
    Unprepare = false;
  } else if (Sender == FOrderingLinks.get()) {
    if (FOrderingItemNo != 0) SysCheckOrderingLink();
    Unprepare = false;
    // The columns' cached ordering item numbers came from the old text.
    TDA_Row* Rows[] = {FCursorFields.get(), GetFields(), GetBufferFields()};
    for (TDA_Row* R : Rows)
      for (Integer i = 0; R && i < R->ColumnCount(); ++i) R->ColumnAt(i)->ForgetOrderingLinkItemNo();
  } else if (Sender == FSearchingLinks.get()) {
    if (FOrderingItemNo != 0) SysCheckSearchingLink();
    Unprepare = false;
  } else if (Sender == FSQL.get() &&
             (FSQLSectionChanging == ssWhere || FSQLSectionChanging == ssOrder)) {
    Unprepare = false;
    if (!FPreparingSQL) InvalidateSQL();
  }
  if (Sender == FSQL.get() && !FPreparingSQL && !FSQL->GetSQLSection(ssForUpdate).empty())
    FRequestLive = true;
}

void TDA_Dataset::SQLChanged(TObject* Sender) {
  bool Unprepare = true;
  SysSQLChange(FSQL.get(), Unprepare);
  if (Unprepare) TDA_Statement::SQLChanged(Sender);
}

void TDA_Dataset::LinkListChanging(TObject* Sender) {
  (void)Sender;
  SysSettingUnprepares();
}

void TDA_Dataset::SQLListChanged(TObject* Sender) {
  bool Unprepare = true;
  SysSQLChange(Sender, Unprepare);
  if (!Unprepare) return;
  if (Prepared() && !FPreparingSQL) SysUnprepare();
  InvalidateSQL();
}

bool TDA_Dataset::GetSQLWhereChanged() {
  if (Prepared() && !Active() && !FSQLIsValid) SysPrepare();
  return Prepared() && FSQLWhereChanged;
}
