// The statement's text: its three text lists (the user's, the server's, the refined one), the
// pass that makes the server text, the refinement of select-list field names, macros, relation
// aliases, parameter values kept across preparations and the SQL history.
#include <algorithm>
#include <memory>

#include "ComponentStreams.h"
#include "DA_Connection.h"
#include "DA_Parse.h"
#include "DA_ParseEx.h"
#include "DA_Statement.h"
#include "DA_StatementConsts.h"
#include "DA_StatementLink.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

// ---- The statement's text list ---------------------------------------------------------------

Char TDA_SQLStrings::GetParamChar() {
  // Without a statement the base list decides. With one, the statement's ParamChar is used only
  // while ParamCheck is on; otherwise Char(0) is returned in its place.
  if (!FStatement) return TDA_SQLStringList::GetParamChar();
  return FStatement->ParamCheck() ? FStatement->ParamChar() : Char(0);
}

// The connection's setting wins. A list with no statement, or a statement with no connection,
// falls back to the base list's answer.
bool TDA_SQLStrings::GetOldParameterOrder() {
  TDA_Connection* C = FStatement ? FStatement->DA_Connection() : nullptr;
  return C ? C->OldParameterOrder() : TDA_SQLStringList::GetOldParameterOrder();
}

bool TDA_SQLStrings::GetExecBlockSupported() {
  // EXECUTE BLOCK arrived with Firebird 2. Without an attachment the server is not known yet:
  // the sections are looked for.
  TDA_Connection* C = FStatement ? FStatement->DA_Connection() : nullptr;
  // Characteristics are read only from a connected attachment.
  if (!C || !C->Connected()) return true;
  TDA_ConnectCharacteristics Ch;
  C->GetCharacteristics(Ch);
  // Both conditions must hold. A major version of 1 gives false, and so does an empty dbFBVersion
  // whatever the major number. A non-empty version with major 3 gives true.
  return !Ch.dbFBVersion.empty() && Ch.dbServer_Major_Version >= 2;
}

// A parameter known to the statement answers with its own SQL type source. Only an unknown name,
// or a list with no statement, goes to the base list.
bool TDA_SQLStrings::GetParamInfo(const String& ParamName, String& Info) {
  if (FStatement) {
    if (TDA_Column* P = FStatement->FindParam(ParamName)) {
      Info = P->GetSQLTypeSource(false);
      return true;
    }
  }
  return TDA_SQLStringList::GetParamInfo(ParamName, Info);
}

// Same lookup as for parameters, against the statement's fields.
bool TDA_SQLStrings::GetFieldInfo(const String& FieldName, String& Info) {
  if (FStatement) {
    if (TDA_Column* F = FStatement->FindField(FieldName)) {
      Info = F->GetSQLTypeSource(false);
      return true;
    }
  }
  return TDA_SQLStringList::GetFieldInfo(FieldName, Info);
}

// Only an index from 0 to ColumnCount-1 is answered from the fields. With three columns, -1 or 3
// goes to the base list.
bool TDA_SQLStrings::GetFieldInfo(Integer FieldIndex, String& Info) {
  if (FStatement) {
    TDA_Row* R = FStatement->Fields();
    if (FieldIndex >= 0 && FieldIndex < R->ColumnCount()) {
      Info = R->ColumnAt(FieldIndex)->GetSQLTypeSource(false);
      return true;
    }
  }
  return TDA_SQLStringList::GetFieldInfo(FieldIndex, Info);
}

// The statement's substitution is called with IgnoreQuotedText set, so its handler and macro
// delimiters apply to the text.
void TDA_SQLStrings::DoMacroSubstitute(const String& SQL, String& Result) {
  if (FStatement)
    FStatement->DoMacroSubstitute(SQL, true, Result);
  else
    TDA_SQLStringList::DoMacroSubstitute(SQL, Result);
}

// The list keeps a pointer to its statement and does not own it. The statement's server and
// refined lists are built the same way.
TDA_SQLStrings::TDA_SQLStrings(TDA_Statement* AStatement) : FStatement(AStatement) {
  // New join links unprepare the statement (IncCurVersion): it may refuse them first.
  JoinLinks()->SetOnChanging([this](TObject*) {
    // Only the statement's user list (FSQL) asks. A server or refined list of the same statement
    // changing its join links does not call SysSettingUnprepares.
    if (FStatement && FStatement->FSQL.get() == this) FStatement->SysSettingUnprepares();
  });
}

// The base class bumps the version first. The qualified call then reaches TDA_Statement's own
// Unprepare, not an override in a derived statement.
void TDA_SQLStrings::IncCurVersion(bool aInvalidateSQL) {
  TDA_SQLStringList::IncCurVersion(aInvalidateSQL);
  // The text's owner asked already where a change of it may drop cached rows (SQLTextChanging).
  if (aInvalidateSQL && FStatement) FStatement->TDA_Statement::Unprepare();
}

// Four cases are handled. A list with no statement is copied plainly. A list from another
// statement brings its settings and handlers along. A non-list source or nil clears the lists. A
// list of the same statement copies the text alone.
void TDA_SQLStrings::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TDA_SQLStrings*>(Source);
  TDA_Statement* Own = FStatement;
  TDA_Statement* Other = Src ? Src->Statement() : nullptr;
  // No statement: nothing to unprepare and nothing beyond the text to copy.
  if (!Own) {
    TDA_SQLStringList::Assign(Source);
    return;
  }
  // Skipped during the text pass of a prepare and when the source belongs to this statement.
  // Otherwise SysSettingUnprepares runs first, and its exception leaves before anything changes.
  if (!Own->FPreparingSQL && !(Src && Other == Own)) {
    // Asked before the unprepare: refused, the text and the preparation both stay.
    Own->SysSettingUnprepares();
    Own->TDA_Statement::Unprepare();
  }
  // A source list with no statement, or with this statement, is not "from another": its lists and
  // handlers stay as they are.
  const bool FromOther = Src && Other && Other != Own;
  if (FromOther) {
    // The parameter values travel with the text.
    if (Other->Prepared()) Other->SysStoreParamValueLinks();
    Own->FOldParamValueLinks->Assign(Other->FOldParamValueLinks.get());
  }
  // The text is copied only after the unprepare and the parameter links, so SQLListChanged meets
  // an already unprepared statement.
  TDA_SQLStringList::Assign(Source);
  if (FromOther) {
    Own->FCalculatedFields->Assign(Other->FCalculatedFields.get());
    Own->FColumnAttributes->Assign(Other->FColumnAttributes.get());
    // The loop runs over every kind from flkAlignment to flkVisible, inclusive. It relies on those
    // enum values being consecutive.
    for (Integer k = flkAlignment; k <= flkVisible; ++k) {
      const auto Kind = static_cast<TDA_FieldsListKind>(k);
      Own->FieldsList(Kind)->Assign(Other->FieldsList(Kind));
    }
    Own->FOnMacroSubstitute = Other->FOnMacroSubstitute;
    Own->FOnCalculateField = Other->FOnCalculateField;
    Own->SysSQLAssigned(Src, false);
  } else if (!Src) {
    Own->FCalculatedFields->Clear();
    Own->FColumnAttributes->Clear();
    for (Integer k = flkAlignment; k <= flkVisible; ++k)
      Own->FieldsList(static_cast<TDA_FieldsListKind>(k))->Clear();
    // Only a nil source puts a dataset's links, master source and DML texts back to their
    // defaults: plain strings change the text alone, as SetSQL with the same list does.
    if (!Source) Own->SysSQLAssigned(nullptr, false);
  }
}

// Assign does the full copy. The extra SysSQLAssigned with true runs only for a select text taken
// from another statement.
void TDA_SQLStrings::AssignWithSearch(TPersistent* Source) {
  Assign(Source);
  auto* Src = dynamic_cast<TDA_SQLStrings*>(Source);
  if (FStatement && Src && Src->Statement() && Src->Statement() != FStatement &&
      Src->Statement()->GetIsSelectSQL()) {
    // FAssigningSQL makes SQLListChanged return at once while this runs. TRestore puts the old
    // value back on any exit.
    TRestore<bool> Assigning(FStatement->FAssigningSQL, true);
    FStatement->SysSQLAssigned(Src, true);
  }
}

// Each entry is walked in place. An item gets its alias split off. A "<*>" mark is removed and the
// wildcard line after it is expanded. Either step may change the list's length as it goes.
void TDA_SQLStrings::SysFieldNamesRefine(TDA_StringList* Fields, TDA_StringList* Aliases) {
  FContainsWildcardColList = false;
  Integer Position = 0;
  // Characters below the space character become spaces before trimming, so line breaks inside an
  // item do not survive.
  auto Clean = [](const String& Line) {
    String T = stLitCriteria(Line, u' ', false);
    for (Char& C : T)
      if (C < u' ') C = u' ';
    return Trim(T);
  };
  // Aliases are keyed by the entry's position, not its name. An alias found at position 2 is added
  // as "2=" followed by the alias.
  auto AddAlias = [Aliases](Integer Pos, const String& Alias) {
    if (Aliases) Aliases->Add(IntToStr(Pos) + u"=" + cvLitCriteria(Trim(Alias), u'#'));
  };
  Fields->BeginUpdate();
  // EndUpdate runs even when a parser or schema call throws, so the list's update count stays
  // paired.
  auto End = OnScopeExit([Fields] { Fields->EndUpdate(); });
  while (Position < Fields->Count()) {
    const String Entry = Clean(Fields->Strings(Position));
    if (Entry != u"<*>") {
      String Item = Entry;
      Integer B = 0, E = 0;
      String Term;
      // B > 1 requires some text before AS. The alias is taken from offset B+1 on and the item
      // from the first B-1 characters, both trimmed.
      if (ParseStr(Entry, u"AS", {}, {String()}, B, E, Term) && B > 1) {
        AddAlias(Position, Entry.substr(static_cast<std::size_t>(B + 1)));
        Item = Trim(Entry.substr(0, static_cast<std::size_t>(B - 1)));
      } else {
        // With no AS, the last blank found from the right separates item and alias. A blank at
        // position 1 or none (Blank ≤ 1) leaves the entry whole.
        const Integer Blank = getLitSafePosFromRight(u' ', Entry, 0, true);
        if (Blank > 1) {
          AddAlias(Position, Entry.substr(static_cast<std::size_t>(Blank - 1)));
          Item = Trim(Entry.substr(0, static_cast<std::size_t>(Blank - 1)));
        }
      }
      Fields->SetStrings(Position, cvLitCriteria(Item, u'#'));
      ++Position;
      continue;
    }
    // The parser's mark: the next line is a wildcard column list.
    FContainsWildcardColList = true;
    // The mark itself is dropped. When it was the last line, nothing follows to expand and the
    // walk ends.
    Fields->Delete(Position);
    if (Position >= Fields->Count()) break;
    const String Wild = Clean(Fields->Strings(Position));
    String Qualifier, Relation;
    // A bare "*" has no qualifier. It expands against the explicit key relation, or the fields'
    // sole relation, with unqualified column names.
    if (Wild == u"*") {
      Relation = FStatement ? FStatement->GetSysKeyRelation() : String();
    } else {
      // For "Q.*" the qualifier Q is kept to prefix each expanded column. It also serves as the
      // relation name to look up.
      const Integer Star = getLitSafeStrPos(u".*", Wild, 1, true, true, false);
      if (Star > 0) {
        Qualifier = Wild.substr(0, static_cast<std::size_t>(Star - 1));
        Relation = Qualifier;
      }
    }
    // The qualifier may be an alias. It is swapped for the relation it names, and an unknown alias
    // is used as written.
    if (!Relation.empty() && FStatement) {
      const String ByAlias = FStatement->GetRelNameByRelAlias(Relation);
      if (!ByAlias.empty()) Relation = ByAlias;
    }
    TStringList Columns;
    // Expansion needs a non-empty column list. For example, "E.*" whose relation yields columns ID
    // and NAME becomes "E.ID" and "E.NAME", and Position advances by 2.
    if (!Relation.empty() && FStatement && FStatement->SysGetRelationColumns(Relation, &Columns) &&
        Columns.Count() > 0) {
      Fields->Delete(Position);
      for (Integer i = 0; i < Columns.Count(); ++i) {
        const String Line =
            Qualifier.empty() ? Columns.Strings(i) : Qualifier + u"." + Columns.Strings(i);
        Fields->Insert(Position + i, cvLitCriteria(Line, u'#'));
      }
      Position += Columns.Count();
    }
    // Otherwise the wildcard line stays and is taken as an ordinary item next round.
  }
  // The walk ends only when Position reaches the list's count, so this is the number of entries
  // after expansion.
  FProjectedFieldCount = Position;
}

// ---- Lists of the statement ------------------------------------------------------------------

TDA_SQLStrings* TDA_Statement::GetSQL() {
  // The list depends on the phase. It is the refined list while refining (once it exists), the
  // server list during the text pass, and otherwise the user's list.
  if (FRefiningSQL && FRefinedSQL) return FRefinedSQL.get();
  if (FPreparingSQL) return FServerSQL.get();
  return FSQL.get();
}

// A statement list goes through Assign, bringing lists and handlers. Other strings change the text
// only, and nil clears. All of these go to the phase's current list.
void TDA_Statement::SetSQL(TStrings* Value) {
  if (dynamic_cast<TDA_SQLStringList*>(Value))
    GetSQL()->Assign(Value);
  else if (Value)
    GetSQL()->SetText(Value->Text());
  else
    GetSQL()->Clear();
}

// Always the user's list, whatever phase the statement is in.
void TDA_Statement::SetSQLText(const String& Value) { FSQL->SetText(Value); }

// Changes made by the text pass or by AssignWithSearch are ignored. Only the user's list drops its
// cached parse.
void TDA_Statement::SQLListChanged(TStrings* List) {
  if (FPreparingSQL || FAssigningSQL) return;
  if (List == FSQL.get()) FSQL->ParsedSQLClear();
  bool Unprepare = true;
  SysSQLChange(List, Unprepare);
  // SysSQLChange may set Unprepare to false. The preparation and the validity flags are then all
  // kept.
  if (!Unprepare) return;
  SysUnprepare(true);
  FSQLIsValid = false;
  FStatementTypeValid = false;
  FRelAliasListValid = false;
}

String TDA_Statement::GetServerSQL() { return FServerSQL->GetParsedSQLInfo()->ParsedSQL(); }

// Before any refinement has built the refined list, the server text is returned.
String TDA_Statement::GetRefinedSQL() {
  return FRefinedSQL ? FRefinedSQL->GetParsedSQLInfo()->ParsedSQL() : GetServerSQL();
}

String TDA_Statement::GetPreparedSQL() {
  MORVELT_ASSERT(FPreparedSQL != nullptr);
  return FPreparedSQL->GetParsedSQLInfo()->ParsedSQL();
}

// The parse is built first. Its parsed text is then replaced by Value.
void TDA_Statement::SetPreparedSQL(const String& Value) {
  MORVELT_ASSERT(FPreparedSQL != nullptr);
  FPreparedSQL->GetParsedSQLInfo();
  FPreparedSQL->ParsedSQLOverride(Value);
}

// A prepared statement outside the text pass runs SysBeforeExecute and SysPrepare again before the
// client text is read.
void TDA_Statement::GetClientSQL(String& Text) {
  if (FPrepared && !FPreparingSQL) {
    SysBeforeExecute();
    SysPrepare();
  }
  MORVELT_ASSERT(FPreparedSQL != nullptr);
  Text = FPreparedSQL->GetParsedSQLInfo()->GetClientSQL();
}

// These three go through GetSQL, so they answer from the list of the current phase.
TStrings* TDA_Statement::GetSysParamNames() { return GetSQL()->GetParsedSQLInfo()->ParamsList(); }
TStrings* TDA_Statement::GetSysFieldNames() {
  return GetSQL()->GetParsedSQLInfo()->GetFieldsList();
}
TStrings* TDA_Statement::GetSysTableNames() { return GetSQL()->GetParsedSQLInfo()->TablesList(); }

// ---- Macros ----------------------------------------------------------------------------------

String TDA_Statement::MacroBegin() {
  // An empty own value follows the connection. With neither an own value nor a connection, the
  // result is empty.
  TDA_Connection* C = DA_Connection();
  return FMacroBegin.empty() && C ? C->MacroBegin() : FMacroBegin;
}

String TDA_Statement::MacroEnd() {
  TDA_Connection* C = DA_Connection();
  return FMacroEnd.empty() && C ? C->MacroEnd() : FMacroEnd;
}

void TDA_Statement::SetMacroBegin(const String& Value) {
  if (Value == FMacroBegin) return;
  TDA_Connection* C = DA_Connection();
  // A value equal to the connection's is stored empty, so it keeps following the connection. For
  // example, with the connection's "[" set as "[" the field stays empty. Any other value is
  // trimmed.
  FMacroBegin = C && Value == C->MacroBegin() ? String() : Trim(Value);
}

void TDA_Statement::SetMacroEnd(const String& Value) {
  if (Value == FMacroEnd) return;
  TDA_Connection* C = DA_Connection();
  FMacroEnd = C && Value == C->MacroEnd() ? String() : Trim(Value);
}

// Written only when the statement has its own value that differs from the connection's.
bool TDA_Statement::StoreMacroBegin() {
  TDA_Connection* C = DA_Connection();
  return !FMacroBegin.empty() && (!C || FMacroBegin != C->MacroBegin());
}

bool TDA_Statement::StoreMacroEnd() {
  TDA_Connection* C = DA_Connection();
  return !FMacroEnd.empty() && (!C || FMacroEnd != C->MacroEnd());
}

// Substitution runs only with a handler or FAlwaysCallMacroSubstitute. Otherwise the text is
// returned untouched, macros and all.
void TDA_Statement::DoMacroSubstitute(const String& Text, bool IgnoreQuotedText, String& Result) {
  if (FAlwaysCallMacroSubstitute || FOnMacroSubstitute) {
    Result = SubstMacros(
        Text,
        [this](const String& Name) {
          String T;
          SysSubstituteMacros(Name, T);
          return T;
        },
        MacroBegin(), MacroEnd(), IgnoreQuotedText);
  } else {
    Result = Text;
  }
}

// Text is cleared first, so a macro the handler leaves alone, or one met with no handler, becomes
// empty. Handled is not read here.
void TDA_Statement::SysSubstituteMacros(const String& MacroName, String& Text) {
  Text.clear();
  bool Handled = false;
  if (FOnMacroSubstitute) FOnMacroSubstitute(this, MacroName, Text, Handled);
}

// ---- The text pass of a prepare ----------------------------------------------------------------

void TDA_Statement::SysPrepareSQL() {
  // The statement's own handler comes first and is skipped while loading or destroying. The links
  // follow in their order at the time of the call.
  FireEvent(FOnPrepareSQL);
  // A link may leave while it is told.
  const std::vector<TDA_StatementLink*> Links = FLinks;
  for (TDA_StatementLink* L : Links)
    if (std::find(FLinks.begin(), FLinks.end(), L) != FLinks.end()) L->SysPrepareSQL();
}

// The decision to refine is taken before SysInitRawSQL runs.
TDA_SQLStrings* TDA_Statement::SysGetRawSQL() {
  const bool Refine = SysNeedToRefineSQL();
  SysInitRawSQL();
  String Substituted;
  DoMacroSubstitute(GetSQL()->Text(), true, Substituted);
  // The text is set only when substitution changed it, so an unchanged text raises no change
  // notice.
  if (Substituted != GetSQL()->Text()) GetSQL()->SetText(Substituted);
  SysPrepareSQL();
  SysFinishRawSQL();
  // Without refinement, the server list is the result.
  if (!Refine) return FServerSQL.get();
  {
    // On a throw, the text is marked invalid and the refining phase ends. FPreparedSQL stays on
    // the refined list.
    auto Undo = OnScopeFailure([&] {
      FSQLIsValid = false;
      FRefiningSQL = false;
    });
    if (!FRefinedSQL) FRefinedSQL = std::make_unique<TDA_SQLStrings>(this);
    // Refinement starts from a copy of the finished server text.
    FRefinedSQL->Assign(FServerSQL.get());
    // This must come before SysRefineSQL, so that GetSQL and the name lists read and write the
    // refined list.
    FRefiningSQL = true;
    FPreparedSQL = FRefinedSQL.get();
    SysInitRawSQL();
    SysRefineSQL();
    SysFinishRawSQL();
    FRefiningSQL = false;
    return FRefinedSQL.get();
  }
}

// ---- SQL history -----------------------------------------------------------------------------

bool TDA_Statement::AddSQLHistory(TStrings* Strings, Integer Position) {
  // The entry is the list's CommaText, trimmed.
  if (!FKeepSQLHistory || !Strings) return false;
  const String Text = Trim(Strings->CommaText());
  // An in-range Position overwrites that entry, even with empty text.
  if (Position >= 0 && Position < FSQLHistory->Count()) {
    FSQLHistory->SetStrings(Position, Text);
    return true;
  }
  if (Text.empty()) return false;
  const Integer n = FSQLHistory->Count();
  // An empty text, or one equal to the last entry, is not appended.
  if (n > 0 && Trim(FSQLHistory->Strings(n - 1)) == Text) return false;
  // A place just past the end follows the new end. With count 3 and place 3, adding makes count 4
  // and place 4.
  if (FSQLHistoryRef == n) ++FSQLHistoryRef;
  FSQLHistory->Add(Text);
  return true;
}

// Loading the entry's text may throw if the statement refuses it. The guard then restores the old
// place.
void TDA_Statement::SetSQLHistoryRef(Integer Value) {
  if (!FKeepSQLHistory) return;
  // A text the statement refuses (a dataset whose pending cached changes the new text would
  // drop) leaves the place where it was: left moved, the next prepare wrote the text it kept
  // over the entry the place pointed at.
  const Integer Was = FSQLHistoryRef;
  auto Refused = OnScopeFailure([&] { FSQLHistoryRef = Was; });
  FSQLHistoryRef = Value;
  if (Value >= 0 && Value < FSQLHistory->Count()) {
    FSQL->SetCommaText(FSQLHistory->Strings(Value));
  } else {
    // An out-of-range place clears the text and parks after the last entry, as a new text would.
    FSQL->Clear();
    FSQLHistoryRef = FSQLHistory->Count();
  }
}

void TDA_Statement::ClearSQLHistory() {
  if (!FKeepSQLHistory) return;
  FSQLHistory->Clear();
  FSQLHistoryRef = 0;
}

// The entry is deleted before the place is moved, so SetSQLHistoryRef loads from the shortened
// list.
void TDA_Statement::RemoveSQLHistory(Integer Position) {
  if (!FKeepSQLHistory || Position < 0 || Position >= FSQLHistory->Count()) return;
  // The entry comes back when the text the new place loads is refused (see SetSQLHistoryRef).
  const String Removed = FSQLHistory->Strings(Position);
  const Integer Was = FSQLHistoryRef;
  FSQLHistory->Delete(Position);
  auto Refused = OnScopeFailure([&] {
    FSQLHistory->Insert(Position, Removed);
    FSQLHistoryRef = Was;
  });
  Integer Ref = FSQLHistoryRef;
  // Entries before the place shift it down: with place 5, removing entry 2 loads new entry 4.
  // Removing the entry at the place itself loads the one that followed it, or clears the text when
  // it was the last.
  if (Position < Ref) --Ref;
  SetSQLHistoryRef(Ref);
}

// ---- Relations -------------------------------------------------------------------------------

namespace {
// A name with a double quote keeps its case. For example, " emp " becomes "EMP", while a quoted
// emp stays as written.
String NormaliseRelation(const String& Value) {
  const String T = Trim(Value);
  return T.find(u'"') != String::npos ? T : UpperCase(T);
}
}  // namespace

// A value that normalises to the current one does nothing. Otherwise SysSettingUnprepares may
// refuse before the unprepare and the assignment.
void TDA_Statement::SetKeyRelation(const String& Value) {
  const String V = NormaliseRelation(Value);
  if (V == FKeyRelation) return;
  SysSettingUnprepares();
  SysUnprepare(true);
  FKeyRelation = V;
}

// Without an explicit key relation, a result drawn from exactly one relation gives that relation.
// A join of two gives empty.
String TDA_Statement::GetSysKeyRelation() {
  if (!FKeyRelation.empty()) return FKeyRelation;
  TDA_Row* R = Fields();
  return R && R->RelationCount() == 1 ? R->RelationNames(0) : String();
}

bool TDA_Statement::SysGetRelationColumns(const String& Relation, TStrings* Columns) {
  // Only a table or view the connection's schema cache knows; anything else (a procedure, an
  // unknown name, no attachment) leaves the wildcard as written.
  TDA_Connection* C = DA_Connection();
  if (!C || !C->Connected()) return false;
  IDA_SchemaCache* Sc = C->SchemaCache();
  if (!Sc) return false;
  // The name is put in the connection's identifier form before it is matched against the cached
  // table and view names.
  const String Name = C->mkIdent(Relation);
  if (Sc->GetSchemaCacheItemList(sciTableNames)->IndexOf(Name) < 0 &&
      Sc->GetSchemaCacheItemList(sciViewNames)->IndexOf(Name) < 0)
    return false;
  Sc->GetTableFields(Name, Columns);
  return Columns->Count() > 0;
}

// The list is built from the user's text and cached until SQLListChanged clears
// FRelAliasListValid.
void TDA_Statement::RetrieveRelAliasList() {
  if (FRelAliasListValid) return;
  FRelAliasList->Clear();
  GetRelAliasList(FSQL->Text(), FRelAliasList.get());
  FRelAliasListValid = true;
}

// Columns with no alias, or an alias equal to their relation, are skipped. A new alias is added as
// alias=relation. A found entry spelled otherwise rewrites the column's alias to the listed name.
void TDA_Statement::RetrieveRelAliasListFB2() {
  TDA_Row* R = Fields();
  for (Integer i = 0; R && i < R->ColumnCount(); ++i) {
    TDA_Column* C = R->ColumnAt(i);
    const String Alias = C->RelAliasName();
    if (Alias.empty() || Alias == C->RelName()) continue;
    Integer Index = -1;
    if (!FRelAliasList->FindIndex(Alias, Index, false) || Index < 0)
      FRelAliasList->Add(Alias + u"=" + C->RelName());
    else if (FRelAliasList->GetIndexName(Index) != Alias)
      C->SetRelAliasName(FRelAliasList->GetIndexName(Index));
  }
}

// An unknown alias gives empty, which SysFieldNamesRefine takes as "use the name as written".
String TDA_Statement::GetRelNameByRelAlias(const String& Alias) {
  RetrieveRelAliasList();
  String V;
  return FRelAliasList->FindValue(Alias, V) ? V : String();
}

// The first alias listed for the relation wins. With none, the normalised relation name itself
// comes back.
String TDA_Statement::GetRelAliasByRelName(const String& RelName) {
  const String R = NormaliseRelation(RelName);
  RetrieveRelAliasList();
  for (Integer i = 0; i < FRelAliasList->Count(); ++i)
    if (FRelAliasList->GetIndexValue(i) == R) return FRelAliasList->GetIndexName(i);
  return R;
}

// Empty when the text has no aliased relation.
String TDA_Statement::GetFirstRelAlias() {
  RetrieveRelAliasList();
  return FRelAliasList->Count() > 0 ? FRelAliasList->GetIndexName(0) : String();
}

void TDA_Statement::GetRelAliases(TStrings* Aliases) {
  Aliases->Clear();
  RetrieveRelAliasList();
  for (Integer i = 0; i < FRelAliasList->Count(); ++i) Aliases->Add(FRelAliasList->GetIndexName(i));
}

// Every alias of the relation, in list order. Aliases is cleared even when none match.
void TDA_Statement::GetRelAliasesByRelName(const String& RelName, TStrings* Aliases) {
  Aliases->Clear();
  const String R = NormaliseRelation(RelName);
  RetrieveRelAliasList();
  for (Integer i = 0; i < FRelAliasList->Count(); ++i)
    if (FRelAliasList->GetIndexValue(i) == R) Aliases->Add(FRelAliasList->GetIndexName(i));
}

// ---- Parameter values across preparations ------------------------------------------------------

void TDA_Statement::SysStoreParamValueLinks() {
  // A statement serving a dataset gets its values from that dataset.
  if (FBindingCursor) return;
  FOldParamValueLinks->BeginUpdate();
  auto End = OnScopeExit([this] { FOldParamValueLinks->EndUpdate(); });
  FOldParamValueLinks->Clear();
  for (Integer i = 0; i < FParams->ColumnCount(); ++i) {
    TDA_Column* P = FParams->ColumnAt(i);
    // Blob and array parameters are never stored. Each other parameter becomes
    // "BestFieldName=value", with a null stored as an empty value.
    if (P->IsBlob() || P->IsArray()) continue;
    try {
      const String Value = P->IsNull() ? String() : mkLitCriteria(P->GetAsString(), u'#');
      FOldParamValueLinks->Add(P->BestFieldName() + u"=" + Value);
    } catch (Exception&) {
      // A conversion error is rethrown except while unpreparing or destroying. There it is
      // reported and that parameter skipped.
      if (!FUnpreparing && !ComponentState().Contains(csDestroying)) throw;
      ReportSwallowedException(u"TDA_Statement.SysStoreParamValueLinks");
    }
  }
}

void TDA_Statement::SysRestoreParamValueLinks() {
  // Each stored value is deleted once applied, so one entry serves one parameter. Names the new
  // text lacks stay for a later preparation.
  if (FOldParamValueLinks->Count() > 0) {
    for (Integer i = 0; i < FParams->ColumnCount(); ++i) {
      TDA_Column* P = FParams->ColumnAt(i);
      if (P->IsBlob() || P->IsArray()) continue;
      const Integer k = FOldParamValueLinks->IndexOfName(P->BestFieldName());
      if (k < 0) continue;
      try {
        const String V = FOldParamValueLinks->ValueFromIndex(k);
        // An empty stored value restores a null.
        if (V.empty())
          P->SetIsNull(true);
        else
          P->SetAsString(stLitCriteria(V, u'#', false));
      } catch (Exception&) {
        ReportSwallowedException(u"TDA_Statement.SysRestoreParamValueLinks");
      }
      FOldParamValueLinks->Delete(k);
    }
  }
  // FParamValueLinks are applied after the stored values, so they win for the same name. A
  // non-empty value for a date-time parameter goes through StrToDateTime.
  for (Integer i = 0; i < FParamValueLinks->Count(); ++i) {
    TDA_Column* P = FindParam(FParamValueLinks->Names(i));
    if (!P) continue;
    try {
      const String V = FParamValueLinks->ValueFromIndex(i);
      if (P->IsDateTime() && !V.empty())
        P->SetAsDateTime(StrToDateTime(V));
      else
        P->SetAsString(V);
    } catch (Exception&) {
      ReportSwallowedException(u"TDA_Statement.SysRestoreParamValueLinks");
    }
  }
  // Restored values leave the parameter row marked unmodified.
  FParams->SetRowState(rsUnmodified);
}

// ---- Streaming ---------------------------------------------------------------------------------

void TDA_Statement::DefineProperties(TFiler* Filer) {
  TDA_TranComponent::DefineProperties(Filer);
  // ParamValues is written only when there are parameters or stored values.
  const bool HasData = FParams->ColumnCount() > 0 || FOldParamValueLinks->Count() > 0;
  Filer->DefineProperty(
      u"ParamValues",
      [this](TReader* R) {
        // Reading replaces the stored values. The next preparation applies them through
        // SysRestoreParamValueLinks.
        FOldParamValueLinks->Clear();
        R->ReadListBegin();
        while (!R->EndOfList()) FOldParamValueLinks->Add(R->ReadString());
        R->ReadListEnd();
      },
      [this](TWriter* W) {
        // The saved form, so that the next prepare gives every parameter its value back.
        if (FParams->ColumnCount() > 0) SysStoreParamValueLinks();
        W->WriteListBegin();
        for (Integer i = 0; i < FOldParamValueLinks->Count(); ++i)
          W->WriteString(FOldParamValueLinks->Strings(i));
        W->WriteListEnd();
      },
      HasData);
}
