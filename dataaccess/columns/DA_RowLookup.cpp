// Rows: creating columns from descriptor variables, finding them by number and by name,
// naming parameters, duplicate parameters, and values by name.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "DA_Column.h"
#include "DA_ColumnArray.h"
#include "DA_ColumnBlob.h"
#include "DA_ColumnDateTime.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnNumeric.h"
#include "DA_ColumnText.h"
#include "DA_ColumnsConsts.h"
#include "DA_Parse.h"
#include "DA_Row.h"
#include "DA_StringList.h"
#include "Guards.h"
#include "SysUtils.h"

// A library-wide switch that nothing in the library sets: when true, an unqualified name that
// matches no field name is also compared with the columns' SQL names.
bool UseSQLNameUnqualifiedInByNameLookup = false;

namespace {

bool StartsWithSys(const String& Name) {
  return StartsStr(u"MLNK_", Name) || StartsStr(u"QBE_", Name);
}

bool IsQuoted(const String& S) { return S.size() >= 2 && S.front() == u'"' && S.back() == u'"'; }

// Whether a column's relation, as the server describes it, is the relation a FROM clause names
// (upper-cased, or in quotes where it keeps its case).
bool SameRelation(const String& Described, const String& Named) {
  return !Named.empty() && Described == stLitCriteria(Named, u'"', false);
}

// A column of a type only the map knows nothing about; used for SQL_NULL parameters, which
// carry nothing but their NULL mark.
}  // namespace

TDA_Column* TDA_Row::DoCreateVAR(SmallInt AFieldNo, XSQLVAR_V1* V1, XSQLVAR_V2* V2) {
  ++FColumnCreated;
  if (!V1 && !V2) throw Exception(SDA_InvalidSQLDAVersionCol);
  const TDA_VarRef V{V1, V2};
  const SmallInt Type = V.sqltype();
  TDA_Column* Result = nullptr;
  if (FStatement) Result = FStatement->CreateColumnHook(this, AFieldNo, V1, V2);
  if (!Result) Result = DefaultColumnCreation(this, AFieldNo, V1, V2);
  if (!Result) throw EDA_Error(Sender(), SDA_MustCreateColumn);
  std::unique_ptr<TDA_Column> Owned(Result);
  const String Name = stLitCriteria(Result->FieldName(), u'"', false);
  std::size_t At;
  if (FRowType == rtParam && StartsWithSys(Name)) {
    At = FColumnList.size();
    ++FSysColumnCount;
  } else {
    At = FColumnList.size() - static_cast<std::size_t>(FSysColumnCount);
  }
  FColumnList.insert(FColumnList.begin() + static_cast<std::ptrdiff_t>(At), std::move(Owned));
  if (AFieldNo < 0) FCalcList.push_back(Result);
  if ((Type & ~1) == SQL_BLOB) FBlobList.push_back(Result);
  if ((Type & ~1) == SQL_ARRAY) FArrayList.push_back(Result);
  return Result;
}

TDA_Column* TDA_Row::DefaultColumnCreation(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                                           XSQLVAR_V2* V2) {
  if (!V1 && !V2) throw Exception(SDA_InvalidSQLDAVersionCol);
  const TDA_VarRef V{V1, V2};
  const SmallInt Type = static_cast<SmallInt>(V.sqltype() & ~1);
  const SmallInt Scale = V.sqlscale();
  auto NamedDBKey = [&] {
    const String SQL = Utf8ToString(V.SQLName()), Alias = Utf8ToString(V.AliasName());
    for (const String& N : {SQL, Alias})
      if (CompareLinkIdentifier(N, u"DB_KEY") == 0 || CompareLinkIdentifier(N, u"RDB$DB_KEY") == 0)
        return true;
    return false;
  };
  if (Scale != 0 && (Type == SQL_DOUBLE || Type == SQL_SHORT || Type == SQL_LONG ||
                     Type == SQL_QUAD || Type == SQL_INT64))
    return new TDA_ColumnNumeric(ARow, AFieldNo, V2, V1);
  switch (Type) {
    case SQL_VARYING: return new TDA_ColumnVarText(ARow, AFieldNo, V2, V1);
    case SQL_TEXT:
      if (V.sqllen() % 8 == 0 && NamedDBKey()) return new TDA_ColumnDB_KEY(ARow, AFieldNo, V2, V1);
      return new TDA_ColumnText(ARow, AFieldNo, V2, V1);
    case SQL_DOUBLE: return new TDA_ColumnDouble(ARow, AFieldNo, V2, V1);
    case SQL_FLOAT: return new TDA_ColumnFloat(ARow, AFieldNo, V2, V1);
    case SQL_LONG: return new TDA_ColumnInteger(ARow, AFieldNo, V2, V1);
    case SQL_SHORT: return new TDA_ColumnSmallInt(ARow, AFieldNo, V2, V1);
    case SQL_TIMESTAMP:
    case DA_SQL_TIMESTAMP_TZ_EX:
    case DA_SQL_TIMESTAMP_TZ: return new TDA_ColumnTimeStamp(ARow, AFieldNo, V2, V1);
    case SQL_QUAD: return new TDA_ColumnQuad(ARow, AFieldNo, V2, V1);
    case SQL_TYPE_TIME:
    case DA_SQL_TIME_TZ_EX:
    case DA_SQL_TIME_TZ: return new TDA_ColumnTime(ARow, AFieldNo, V2, V1);
    case SQL_TYPE_DATE: return new TDA_ColumnDate(ARow, AFieldNo, V2, V1);
    case SQL_INT64: return new TDA_ColumnInt64(ARow, AFieldNo, V2, V1);
    case DA_SQL_BOOLEAN16:
    case DA_SQL_BOOLEAN: return new TDA_ColumnBoolean(ARow, AFieldNo, V2, V1);
    case DA_SQL_INT128: return new TDA_ColumnInt128(ARow, AFieldNo, V2, V1);
    case DA_SQL_DEC16:
    case DA_SQL_DEC34: return new TDA_ColumnDecFloat(ARow, AFieldNo, V2, V1);
    case DA_SQL_NULL:
      // The server describes "? IS NULL" this way: a parameter that only carries its NULL mark.
      return new TDA_ColumnNull(ARow, AFieldNo, V2, V1);
    default: break;
  }
  if (Type == SQL_BLOB) {
    if (V.sqlsubtype() == 1) return new TDA_ColumnMemo(ARow, AFieldNo, V2, V1);
    if (V.sqlsubtype() == 2) return new TDA_ColumnBLR(ARow, AFieldNo, V2, V1);
    return new TDA_ColumnBinary(ARow, AFieldNo, V2, V1);
  }
  if (Type == SQL_ARRAY) return new TDA_ColumnArray(ARow, AFieldNo, V2, V1);
  throw EDA_StatementError(ARow ? ARow->Sender() : nullptr,
                           Format(SDA_UnsupportedColumnType, {static_cast<Integer>(V.sqltype())}));
}

// ---------------------------------------------------------------------------------------------
// Lookup

bool TDA_Row::GetBySQLNo(Integer n, TDA_Column*& AColumn) const {
  AColumn = nullptr;
  if (n >= 0 && n < ColumnCount() && FColumnList[static_cast<std::size_t>(n)]->FieldNo() == n) {
    AColumn = FColumnList[static_cast<std::size_t>(n)].get();
    return true;
  }
  for (const auto& C : FColumnList)
    if (C->FieldNo() == n) {
      AColumn = C.get();
      return true;
    }
  return false;
}

TDA_Column* TDA_Row::BySQLNo(Integer n) const {
  TDA_Column* C = nullptr;
  if (!GetBySQLNo(n, C)) throw EDA_Error(Sender(), Format(SDA_FieldNoNotFound, {n}));
  return C;
}

bool TDA_Row::GetByName(const String& AName, TDA_Column*& AColumn) {
  return InternalGetByName(AName, AColumn);
}

bool TDA_Row::InternalGetByName(const String& AName, TDA_Column*& AColumn) {
  AColumn = nullptr;
  if (FColumnList.empty() || Trim(AName).empty()) return false;
  const bool CaseSensitive = !FStatement || FStatement->GetSQLDialect() >= 3;
  auto Same = [CaseSensitive](const String& A, const String& B) {
    return CaseSensitive ? AnsiCompareStr(A, B) == 0 : AnsiCompareText(A, B) == 0;
  };
  // One pass: the hint (the column after the last hit) first, then every column in order.
  auto Pass = [&](auto Match) -> bool {
    if (lastColumnIndex > -1) {
      if (TDA_Column* Hint = ColumnAt(lastColumnIndex + 1); Hint && Match(Hint)) {
        AColumn = Hint;
        ++lastColumnIndex;
        return true;
      }
    }
    for (Integer i = 0; i < ColumnCount(); ++i)
      if (Match(ColumnAt(i))) {
        AColumn = ColumnAt(i);
        lastColumnIndex = i;
        return true;
      }
    return false;
  };
  auto IdentForm = [&](String Part) {
    if (IsQuoted(Part)) {
      Part = stLitCriteria(Part, u'"', false);
      Part = FStatement ? FStatement->MakeVarIdent(Part) : Part;
    } else {
      Part = AnsiUpperCase(Part);
    }
    if (Part == u"\"\"") Part.clear();
    return Part;
  };
  const Integer Dot = getLitSafePos(u'.', AName, 1, true, false);
  if (Dot > 0) {
    const String R0 = Copy(AName, 1, Dot - 1), F0 = Copy(AName, Dot + 1);
    const String R = IdentForm(R0), F = IdentForm(F0);
    // A relation's alias is kept as the statement writes it: in quotes, a plain upper-case one
    // ("A") is the name A the qualifier reads as. Compared in its quotes, the column's own full
    // name "A".ID was not found (a key link on it refused, a locate over it not prepared).
    const auto OfRel = [&](TDA_Column* C) {
      const String& A = C->RelAliasName();
      return Same(R, C->RelName()) || Same(R, A) || (IsQuoted(A) && Same(R, IdentForm(A)));
    };
    // A qualified name is a column of that relation: a column the select list renamed to it
    // ("NUM AS ID") gives way to the relation's own column of that name, renamed or not ("ID AS
    // K"). Found first, the renamed one took the key links NI.ID, so rows were found and
    // positioned by another column's values. It is still found where no such column is selected.
    const auto Renamed = [](TDA_Column* C) {
      return !C->SQLName().empty() && C->FieldName() != C->SQLName();
    };
    if (Pass([&](TDA_Column* C) { return OfRel(C) && !Renamed(C) && Same(F, C->FieldName()); }))
      return true;
    if (Pass([&](TDA_Column* C) { return OfRel(C) && Same(F, C->SQLName()); }))
      return true;
    if (Pass([&](TDA_Column* C) { return OfRel(C) && Same(F, C->FieldName()); })) return true;
    if (Pass([&](TDA_Column* C) { return C->RelName().empty() && Same(F, C->FieldName()); }))
      return true;
    if (!(IsQuoted(R0) && IsQuoted(F0)))
      return InternalGetByName(mkLitCriteria(R0, u'"') + u"." + mkLitCriteria(F0, u'"'), AColumn);
    return false;
  }
  const String N0 = AName;
  String N = IsQuoted(N0) ? N0 : AnsiUpperCase(N0);
  if (N == u"\"\"") N.clear();
  if (Pass([&](TDA_Column* C) { return Same(N, C->FieldName()); })) return true;
  if (!N.empty() && UseSQLNameUnqualifiedInByNameLookup &&
      Pass([&](TDA_Column* C) { return Same(N, C->SQLName()); }))
    return true;
  if (!IsQuoted(N0) && lastColumnIndex >= -1) {
    lastColumnIndex = -99;
    if (InternalGetByName(u"\"" + N0 + u"\"", AColumn)) return true;
    lastColumnIndex = -1;
  } else if (IsQuoted(N0) && AnsiUpperCase(N0) == N0 && lastColumnIndex >= -1) {
    lastColumnIndex = -99;
    if (InternalGetByName(stLitCriteria(N0, u'"', false), AColumn)) return true;
    lastColumnIndex = -1;
  }
  return false;
}

TDA_Column* TDA_Row::ByName(const String& AName) {
  TDA_Column* C = nullptr;
  if (!GetByName(AName, C))
    throw EDA_StatementError(Sender(), Format(SDA_FieldNameNotFound, {AName}));
  return C;
}

bool TDA_Row::GetColMatchingIdent(TDA_Column* ACol, TDA_Column*& AColumn) {
  AColumn = nullptr;
  if (!ACol) return false;
  if (ACol->Row() == this) {
    AColumn = ACol;
    return true;
  }
  return GetByName(ACol->FullFieldName(), AColumn) || GetByName(ACol->FullSQLName(), AColumn) ||
         GetByName(ACol->FieldName(), AColumn);
}

void TDA_Row::NameParams() {
  if (FRowType != rtParam || !FPSQLDA) return;
  TStrings* Names = FStatement ? FStatement->ParsedParamNames() : nullptr;
  const Integer Extra = FStatement ? FStatement->ExtraServerParamCount() : 0;
  const Integer Count = Names ? Names->Count() : 0;
  const Integer MaxName =
      FPSQLDA->version == SQLDA_VERSION1 ? METADATALENGTH_V1 : METADATALENGTH_V2;
  for (Integer i = 0; i < FPSQLDA->sqld; ++i) {
    const TDA_VarRef V = Var(i);
    V.SetName(DA_VarSQLName, RawByteString(), -1);
    V.SetName(DA_VarRelName, RawByteString(), -1);
    V.SetName(DA_VarAliasName, RawByteString(), 0);
    String Name;
    if (i < Count)
      Name = Trim(Names->Strings(i));
    else if (Extra == 0)
      Name = u"PRM__" + IntToStr(i);
    else if (i - Extra >= 0 && i - Extra < Count)
      Name = Trim(Names->Strings(i - Extra));
    else
      Name = u"PRM__" + IntToStr(i);
    String Rel, Col, Status;
    if (FStatement)
      FStatement->ExtractParamName(Name, Rel, Col, Status);
    else
      Col = Name;
    if (!Status.empty()) {
      if (FOldParamRefList.size() <= static_cast<std::size_t>(i))
        FOldParamRefList.resize(static_cast<std::size_t>(i) + 1);
      FOldParamRefList[static_cast<std::size_t>(i)] = Status;
    }
    Col = stLitCriteria(Col, u'"', false);
    if (CompareLinkIdentifier(Col, u"DB_KEY") == 0) Col = u"RDB$DB_KEY";
    const RawByteString Bytes =
        zozEncodeA(DA_CHARSET_NONE, Col).substr(0, static_cast<std::size_t>(MaxName));
    V.SetName(DA_VarAliasName, Bytes, 0);
    if (!Rel.empty()) {
      V.SetName(DA_VarSQLName, Bytes, -1);
      V.SetName(DA_VarRelName,
                zozEncodeA(DA_CHARSET_NONE, Rel).substr(0, static_cast<std::size_t>(MaxName)), -1);
    }
  }
}

void TDA_Row::FillRelAliasInfo() {
  if (FRowType != rtField) return;
  TStrings* Names = FStatement ? FStatement->SysFieldNames() : nullptr;
  // The select item of each column. A star the statement could not spell out (over a
  // selectable procedure or a derived table) stays one item and holds the place of several
  // columns: the items before it name the first columns, those after it the last ones, and
  // a single such star the columns between. Taken by number, an item after the star named
  // another column (X.NAME named the procedure's NAME, which a lookup of X.NAME then found).
  // Between several such stars the columns are told apart by their places where the widths of
  // the stars add up (SplitBetweenStars below); otherwise not by their items.
  std::vector<String> ItemOf(static_cast<std::size_t>(ColumnCount()));
  // The alias as the connection writes a name in SQL. A quoted alias is quoted again unless it
  // is a plain upper-case name, which reads like an unquoted one ("T" is T, as a qualified name
  // looked up by it is): kept in its quotes, no lookup would find it.
  const auto AliasForm = [this](const String& Written) {
    const String Alias = Trim(Written);
    String Rel = FStatement->MakeIdent(Alias);
    if (IsQuoted(Alias)) {
      const String Bare = stLitCriteria(Alias, u'"', false);
      Rel = FStatement->MakeVarIdent(Bare);
      if (Rel == Bare) Rel = FStatement->MakeIdent(Bare);
    }
    return Rel;
  };
  // Several stars left standing hold the places between them with the items written there. A
  // star over a relation the FROM clause names (a selectable procedure) lists every column of
  // it once, so its columns are the run of that relation's columns at its place that names none
  // twice; an item is one column. With the width of every star but one known that way, the one
  // left (a derived table's or a common table expression's, whose columns the server describes
  // by the relation they are read from) holds the columns between, and every column has its
  // item. Left untold, the columns of such a star kept the inner relation's name, so the key
  // links D.BID were refused, and an item between the stars named no column (B.ID of a
  // procedure joined to itself beside A.NAME AS AN was refused too). Where the places do not
  // add up, or two stars are of unknown width, the columns stay untold as before.
  const auto SplitBetweenStars = [&](auto&& Item, Integer FirstItem, Integer LastItem,
                                     Integer Begin, Integer End) {
    const std::size_t Items = static_cast<std::size_t>(LastItem - FirstItem + 1);
    std::vector<String> Rel(Items);
    std::vector<bool> Star(Items, false);
    for (std::size_t k = 0; k < Items; ++k) {
      const String T = Item(FirstItem + static_cast<Integer>(k));
      if (T == u"*" || T == u"<*>") return;
      if (!EndsText(u".*", T)) continue;
      Star[k] = true;
      Rel[k] = FStatement->GetRelNameByRelAlias(
          AliasForm(Trim(Copy(T, 1, static_cast<Integer>(T.size()) - 2))));
    }
    const auto Run = [&](Integer From, Integer Step, const String& R) {
      Integer Width = 0;
      std::vector<String> Seen;
      for (Integer i = From; i >= Begin && i < End; i += Step) {
        const TDA_Column* C = ColumnAt(i);
        if (C->SQLName().empty() || !SameRelation(C->RelName(), R) ||
            std::find(Seen.begin(), Seen.end(), C->SQLName()) != Seen.end())
          break;
        Seen.push_back(C->SQLName());
        ++Width;
      }
      return Width;
    };
    std::vector<Integer> Width(Items, 1);
    Integer Pos = Begin;
    std::size_t Unknown = Items;
    for (std::size_t k = 0; k < Items; ++k) {
      if (Star[k] && (Width[k] = Run(Pos, 1, Rel[k])) == 0) {
        Unknown = k;
        break;
      }
      Pos += Width[k];
    }
    if (Unknown < Items) {
      Integer Back = End;
      for (std::size_t k = Items - 1; k > Unknown; --k) {
        if (Star[k] && (Width[k] = Run(Back - 1, -1, Rel[k])) == 0) return;
        Back -= Width[k];
      }
      if (Back - Pos < 1) return;
      Width[Unknown] = Back - Pos;
    } else if (Pos != End) {
      return;
    }
    Pos = Begin;
    for (std::size_t k = 0; k < Items; ++k)
      for (Integer w = 0; w < Width[k]; ++w)
        ItemOf[static_cast<std::size_t>(Pos++)] = Item(FirstItem + static_cast<Integer>(k));
  };
  bool QualifiedStar = false, SeveralStars = false;
  std::vector<String> StarQualifiers;  // the qualifiers of the stars left standing, unquoted
  std::vector<String> StarAliases;     // the same in item order, as the aliases are written
  if (Names) {
    const Integer Count = Names->Count();
    auto Item = [Names](Integer n) { return Trim(stLitCriteria(Names->Strings(n), u'"', false)); };
    Integer First = -1, Last = -1;
    for (Integer n = 0; n < Count; ++n) {
      const String T = Item(n);
      if (T == u"*" || T == u"<*>" || EndsText(u".*", T)) {
        if (First < 0) First = n;
        Last = n;
        if (T != u"*" && T != u"<*>") {
          QualifiedStar = true;
          const String Qualifier = Trim(Copy(T, 1, static_cast<Integer>(T.size()) - 2));
          StarQualifiers.push_back(stLitCriteria(Qualifier, u'"', false));
          StarAliases.push_back(AliasForm(Qualifier));
        }
      }
    }
    SeveralStars = First >= 0 && First != Last;
    // The server's columns come first; calculated ones follow them and have no item.
    Integer Server = 0;
    while (Server < ColumnCount() && ColumnAt(Server)->FieldNo() >= 0) ++Server;
    const Integer Head = First < 0 ? Count : First;
    for (Integer n = 0; n < Head && n < Server; ++n) ItemOf[n] = Item(n);
    if (First >= 0) {
      const Integer Tail = Count - 1 - Last;
      for (Integer t = 0; t < Tail; ++t)
        if (const Integer i = Server - Tail + t; i >= First) ItemOf[i] = Item(Last + 1 + t);
      if (First == Last) {
        // A bare star over the FROM clause's only source stands for that source's columns, as
        // the source's own star would: the outer query names them by its alias. Over a derived
        // table or a common table expression the server describes them by the relation they
        // are read from, a name the outer query does not know, so the key links D.ID were
        // refused in whole rows and found no column of the rows in key mode, where the key
        // select names them D.ID. A procedure keeps the alias its relation's columns take below.
        String StarItem = Item(First);
        if (StarItem == u"*" || StarItem == u"<*>") {
          TStringList Sources;
          FStatement->GetRelAliases(&Sources);
          const String Source = Sources.Count() == 1 ? Sources.Strings(0) : String();
          const String Rel = Source.empty() ? String() : FStatement->GetRelNameByRelAlias(Source);
          bool OwnColumns = false;
          for (Integer i = First; i < Server - Tail; ++i)
            OwnColumns = OwnColumns || SameRelation(ColumnAt(i)->RelName(), Rel);
          if (!Source.empty() && !OwnColumns) StarItem = Source + u".*";
        }
        for (Integer i = First; i < Server - Tail; ++i) ItemOf[i] = StarItem;
      } else {
        SplitBetweenStars(Item, First, Last, First, Server - Tail);
      }
    }
  }
  // Columns with a relation but no alias of their own, per relation in column order. Of them,
  // those a star stands for (a bare star, or one of several stars left standing).
  std::map<String, std::vector<TDA_Column*>> Unnamed;
  std::set<TDA_Column*> OfStar, BetweenStars;
  for (Integer i = 0; i < ColumnCount(); ++i) {
    TDA_Column* C = ColumnAt(i);
    if (C->SQLName().empty()) continue;
    C->SetRelAliasName(String());
    if (ItemOf[i] == u"*" || ItemOf[i] == u"<*>") OfStar.insert(C);
    if (ItemOf[i].empty() && SeveralStars && C->FieldNo() >= 0) {
      OfStar.insert(C);
      BetweenStars.insert(C);
    }
    if (!ItemOf[i].empty()) {
      const String& Item = ItemOf[i];
      const Integer Dot = getLitsRoundSafeStrPos(u".", Item, 1, false, false);
      if (Dot > 0) C->SetRelAliasName(AliasForm(Copy(Item, 1, Dot - 1)));
    }
    if (C->FRelAliasName.empty() && !C->RelName().empty() && FStatement)
      Unnamed[C->RelName()].push_back(C);
  }
  for (const auto& [RelName, Columns] : Unnamed) {
    TStringList Aliases;
    FStatement->GetRelAliasesByRelName(RelName, &Aliases);
    if (Aliases.Count() < 2) {
      const String Alias = FStatement->GetRelAliasByRelName(RelName);
      if (Alias == RelName) continue;
      // The relation's one alias in the FROM clause need not be the only source of its columns
      // behind a star: a derived table or a common table expression over the relation is
      // described by it too. Named by the alias, the derived table's columns were the alias's
      // to every server condition (search criteria over its NAME compared the relation's NAME
      // and found the row beside). A star stands for the alias's columns only where they come
      // in one run, and stars left standing only where one of them is the alias's; otherwise
      // the star's columns keep their relation's name, which no alias finds.
      // A bare star lists the sources in FROM order, so where the relation is the first source
      // the first run is the relation's own, all of its columns: a later source over it names
      // only columns the run has had, and starts the next run with its first. Refused there
      // too, a query over the relation joined to a derived table over it had no key links
      // under the alias (B.BID was no column), and no row could be found or written by them.
      Integer Runs = 1;
      std::set<TDA_Column*> FirstRun;
      std::vector<String> Seen;
      bool Between = false;
      for (TDA_Column* C : Columns) {
        if (!OfStar.count(C)) continue;
        Between = Between || BetweenStars.count(C) > 0;
        if (std::find(Seen.begin(), Seen.end(), C->SQLName()) != Seen.end()) {
          ++Runs;
          Seen.clear();
        }
        Seen.push_back(C->SQLName());
        if (Runs == 1) FirstRun.insert(C);
      }
      const String Bare = stLitCriteria(Alias, u'"', false);
      const bool StarOfAlias =
          std::any_of(StarQualifiers.begin(), StarQualifiers.end(),
                      [&](const String& Q) { return SameText(Q, Bare); });
      const bool StarTold = Runs == 1 && (!Between || StarOfAlias);
      const bool FirstTold = !StarTold && !Between && FStatement->GetFirstRelAlias() == Alias;
      for (TDA_Column* C : Columns)
        if (StarTold || !OfStar.count(C) || (FirstTold && FirstRun.count(C)))
          C->SetRelAliasName(Alias);
      continue;
    }
    // A relation the FROM clause joins to itself has an alias per occurrence, and a star lists
    // the columns of each occurrence in turn, in FROM order. Named by the first alias, the
    // second occurrence's columns were the first's to every name lookup and server condition
    // (a search over B.NAME compared A.NAME and found other rows). The server describes a
    // column's relation but not its alias, so the occurrence is told by position: a column name
    // met already in the present run starts the next one.
    std::vector<Integer> RunOf;
    std::vector<String> Seen;
    Integer Runs = 1;
    for (TDA_Column* C : Columns) {
      if (std::find(Seen.begin(), Seen.end(), C->SQLName()) != Seen.end()) {
        ++Runs;
        Seen.clear();
      }
      Seen.push_back(C->SQLName());
      RunOf.push_back(Runs - 1);
    }
    // A derived table or a common table expression over the same relation is described by it
    // too, and brings runs of its own that the FROM clause names otherwise: the runs no longer
    // match the aliases one to one, and which run is whose is not known. Named by position
    // anyway, an occurrence took the next one's alias (a lookup of B.NAME found A's column);
    // the columns keep their relation's name instead, which no alias finds.
    // Stars written per occurrence and left standing ("B.*, A.*" over a selectable procedure)
    // list them in the order they are written, not FROM's: run k is the occurrence of the k-th
    // such star over this relation. Unnamed, the columns were refused by every condition (the
    // relation's name is no name in the statement, the bare column name ambiguous). That holds
    // only where every star left standing is over a relation the FROM clause names (a derived
    // table's star may list columns of this relation too) and the stars stand for all of them.
    if (QualifiedStar) {
      std::vector<String> Own;
      bool Known = true;
      for (const String& A : StarAliases) {
        const String Rel = FStatement->GetRelNameByRelAlias(A);
        if (Rel.empty())
          Known = false;
        else if (Rel == RelName)
          Own.push_back(A);
      }
      const bool AllBetween = std::all_of(Columns.begin(), Columns.end(), [&](TDA_Column* C) {
        return BetweenStars.count(C) > 0;
      });
      if (!Known || !AllBetween || Runs != static_cast<Integer>(Own.size())) continue;
      for (std::size_t k = 0; k < Columns.size(); ++k)
        if (Own[static_cast<std::size_t>(RunOf[k])] != RelName)
          Columns[k]->SetRelAliasName(Own[static_cast<std::size_t>(RunOf[k])]);
      continue;
    }
    if (Runs != Aliases.Count()) continue;
    for (std::size_t k = 0; k < Columns.size(); ++k) {
      const String Alias = Aliases.Strings(RunOf[k]);
      if (Alias != RelName) Columns[k]->SetRelAliasName(Alias);
    }
  }
  FRelationList->Clear();
  for (const auto& C : FColumnList)
    if (!C->SQLName().empty() && !C->RelName().empty() && !C->FRelAliasName.empty())
      FRelationList->Add(C->FRelAliasName);
  if (FRelationList->Count() == 0)
    for (const auto& C : FColumnList)
      if (!C->SQLName().empty() && !C->RelName().empty()) FRelationList->Add(C->RelName());
}

void TDA_Row::NameVARListForBDE() {
  auto CutTo = [](const String& Name, const String& Suffix, std::size_t Max) {
    String Base = Name;
    if (Base.size() + Suffix.size() > Max)
      Base.resize(Max > Suffix.size() ? Max - Suffix.size() : 0);
    return Base + Suffix;
  };
  for (Integer i = 0; i < ColumnCount(); ++i) {
    TDA_Column* C = ColumnAt(i);
    String Name = stLitCriteria(C->FieldName(), u'"', false);
    if (Name.empty()) Name = u"COLUMN" + IntToStr(i);
    C->FBDEFieldName = Name;
    C->FDBFFieldName = Copy(Name, 1, 10);
  }
  for (Integer i = 0; i + 1 < ColumnCount(); ++i) {
    const String B = ColumnAt(i)->FBDEFieldName;
    Integer c = 1, d = 1;
    for (Integer j = i + 1; j < ColumnCount(); ++j) {
      TDA_Column* J = ColumnAt(j);
      // The suffix goes to the name the column was given above: quotes kept around the name
      // would leave the suffix outside them, and an unnamed column would become a bare "_1"
      // that says nothing of which column it is.
      String Plain = stLitCriteria(J->FieldName(), u'"', false);
      if (Plain.empty()) Plain = u"COLUMN" + IntToStr(j);
      if (CompareLinkIdentifier(B, J->FBDEFieldName) == 0)
        J->FBDEFieldName = CutTo(Plain, u"_" + IntToStr(c++), 31);
      if (CompareLinkIdentifier(B, J->FDBFFieldName) == 0)
        J->FDBFFieldName = CutTo(Plain, u"_" + IntToStr(d++), 10);
    }
  }
  for (const auto& C : FColumnList)
    if (FStatement) C->FBDEFieldName = FStatement->MakeVarIdent(C->FBDEFieldName);
  FBDENamesValid = true;
}

// ---------------------------------------------------------------------------------------------
// Duplicate parameters

namespace {

bool IsIntegerType(SmallInt T) {
  T = static_cast<SmallInt>(T & ~1);
  return T == SQL_SHORT || T == SQL_LONG || T == SQL_INT64;
}

void FixupCoercion(const TDA_VarRef& V) {
  const SmallInt T = V.sqltype();
  switch (T) {
    case SQL_TYPE_TIME:
    case SQL_TYPE_DATE:
      V.Set_sqltype(SQL_TIMESTAMP);
      V.Set_sqllen(8);
      break;
    case SQL_TYPE_TIME + 1:
    case SQL_TYPE_DATE + 1:
      V.Set_sqltype(SQL_TIMESTAMP + 1);
      V.Set_sqllen(8);
      break;
    case SQL_TEXT: V.Set_sqltype(SQL_VARYING); break;
    case SQL_TEXT + 1: V.Set_sqltype(SQL_VARYING + 1); break;
    default: break;
  }
}

// Brings both variables to one form and answers whether they then agree (the descriptors have
// no buffers yet, so widening is safe here).
bool SQLTypesEqualCoerced(const TDA_VarRef& A, const TDA_VarRef& B) {
  A.Set_sqltype(static_cast<ISC_SHORT>(A.sqltype() & ~1));
  B.Set_sqltype(static_cast<ISC_SHORT>(B.sqltype() & ~1));
  auto Widen = [](const TDA_VarRef& V) {
    switch (V.sqltype()) {
      case SQL_SHORT:
      case SQL_LONG:
        V.Set_sqltype(SQL_INT64);
        V.Set_sqllen(8);
        break;
      case SQL_FLOAT:
        V.Set_sqltype(SQL_DOUBLE);
        V.Set_sqllen(8);
        break;
      case SQL_TEXT: V.Set_sqltype(SQL_VARYING); break;
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIME:
        V.Set_sqltype(SQL_TIMESTAMP);
        V.Set_sqllen(8);
        break;
      default: break;
    }
  };
  if (A.sqltype() != B.sqltype()) {
    Widen(A);
    Widen(B);
  }
  if (A.sqltype() == B.sqltype() && (A.sqltype() == SQL_VARYING || A.sqltype() == SQL_TEXT) &&
      A.sqlsubtype() != B.sqlsubtype()) {
    const ISC_SHORT a = A.sqlsubtype(), b = B.sqlsubtype();
    const ISC_SHORT Common = a == 0 ? b : b == 0 ? a : std::max(a, b);
    A.Set_sqlsubtype(Common);
    B.Set_sqlsubtype(Common);
  }
  return A.sqltype() == B.sqltype();
}

void CopyVar(const TDA_VarRef& From, const TDA_VarRef& To, bool KeepPointers) {
  ISC_SCHAR* Data = To.sqldata();
  ISC_SHORT* Ind = To.sqlind();
  if (From.V1 && To.V1)
    *To.V1 = *From.V1;
  else if (From.V2 && To.V2)
    *To.V2 = *From.V2;
  if (KeepPointers) {
    To.Set_sqldata(Data);
    To.Set_sqlind(Ind);
  }
}

}  // namespace

bool TDA_Row::AreParamsDuplicate(Integer a, Integer b) {
  if (OldParamRefStatus(a) != OldParamRefStatus(b)) return false;
  const TDA_VarRef A = Var(a), B = Var(b);
  if (A.SQLName() != B.SQLName() || A.AliasName() != B.AliasName()) return false;
  // An occurrence the server describes without a type of its own (":P IS NULL" in the optional
  // filter "(:P IS NULL OR ID = :P)") takes the type of the other, so both carry one value.
  const bool NullA = (A.sqltype() & ~1) == DA_SQL_NULL, NullB = (B.sqltype() & ~1) == DA_SQL_NULL;
  if (NullA != NullB) {
    CopyVar(NullA ? B : A, NullA ? A : B, true);
    return true;
  }
  if (A.sqltype() == B.sqltype()) return true;
  if (SQLTypesEqualCoerced(A, B)) return true;
  // Otherwise a field of the same name decides the type of both.
  TDA_Row* Fields = FStatement ? FStatement->FieldsRow() : nullptr;
  XSQLDA* FP = Fields ? Fields->PSQLDA() : nullptr;
  if (!FP || FP->version != FPSQLDA->version) return false;
  for (Integer k = 0; k < FP->sqld; ++k) {
    const TDA_VarRef F = Fields->Var(k);
    if (F.AliasName() != A.AliasName()) continue;
    CopyVar(F, A, true);
    CopyVar(F, B, true);
    return true;
  }
  return false;
}

void TDA_Row::PrepDuplicateParamList() {
  XSQLDA* P = FPSQLDA.get();
  for (Integer i = 0; i < P->sqld; ++i) {
    const TDA_VarRef V = Var(i);
    if ((V.sqltype() & ~1) == SQL_TEXT)
      V.Set_sqltype(static_cast<ISC_SHORT>(SQL_VARYING | (V.sqltype() & 1)));
  }
  if (!FStatement || !FStatement->CombineDuplicateParams()) return;
  for (Integer i = 0; i < P->sqld; ++i) {
    if (DupParamSource(i) >= 0) continue;
    for (Integer j = i + 1; j < P->sqld; ++j) {
      if (DupParamSource(j) >= 0) continue;
      const TDA_VarRef A = Var(i), B = Var(j);
      // Unnamed parameters are never one another's duplicates.
      if (A.AliasName().empty() && A.SQLName().empty()) break;
      const RawByteString SA = A.SQLName(), AA = A.AliasName();
      if (OldParamRefStatus(i) != OldParamRefStatus(j) || SA != B.SQLName() || AA != B.AliasName())
        continue;
      if (!AreParamsDuplicate(i, j)) throw EDA_Error(Sender(), SDA_InvalidDuplicateParams);
      if (IsIntegerType(B.sqltype()) || IsIntegerType(A.sqltype())) {
        const bool Low = FStatement->GetSQLDialect() < 3;
        for (const TDA_VarRef& V : {A, B}) {
          V.Set_sqltype(Low ? SQL_LONG + 1 : SQL_INT64 + 1);
          V.Set_sqllen(Low ? 4 : 8);
        }
        if (A.sqlscale() < B.sqlscale()) {
          B.Set_sqlscale(A.sqlscale());
          B.Set_sqlsubtype(A.sqlsubtype());
        } else if (B.sqlscale() < A.sqlscale()) {
          A.Set_sqlscale(B.sqlscale());
          A.Set_sqlsubtype(B.sqlsubtype());
        }
      }
      FixupCoercion(A);
      FixupCoercion(B);
      if (FDupParamRefList.size() < static_cast<std::size_t>(P->sqld))
        FDupParamRefList.resize(static_cast<std::size_t>(P->sqld), -1);
      if (A.sqllen() < B.sqllen()) {
        CopyVar(B, A, false);
        FDupParamRefList[static_cast<std::size_t>(i)] = j;
      } else {
        CopyVar(A, B, false);
        FDupParamRefList[static_cast<std::size_t>(j)] = i;
      }
      if (DupParamSource(i) >= 0) break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Values by name

bool TDA_Row::IsNameList(const String& Names) const {
  const String T = Trim(Names);
  return T.empty() || T == u"*" || getLitSafePos(u',', T, 1, true, true) > 0 ||
         getLitSafePos(u';', T, 1, true, true) > 0;
}

void TDA_Row::GetColumnList(std::vector<TDA_Column*>& List, const String& Names) {
  PrepareIfNeeded();
  List.clear();
  const String T = Trim(Names);
  if (T.empty() || T == u"*") {
    for (const auto& C : FColumnList) List.push_back(C.get());
    return;
  }
  Integer Pos = 1;
  while (Pos <= Length(T)) {
    const String Name = Trim(ExtractFieldName(T, Pos, false));
    if (!Name.empty()) List.push_back(ByName(Name));
  }
}

Variant TDA_Row::GetColumnValue(const String& Names) {
  PrepareIfNeeded();
  if (FRowState == rsNone) return Unassigned();
  if (!IsNameList(Names)) {
    TDA_Column* C = ByName(Trim(Names));
    return C->IsNull() ? Null() : C->GetAsVariant();
  }
  std::vector<TDA_Column*> List;
  GetColumnList(List, Names);
  std::vector<Variant> Values;
  for (TDA_Column* C : List) Values.push_back(C->IsNull() ? Null() : C->GetAsVariant());
  return VarArrayOf(Values);
}

void TDA_Row::SetColumnValue(const String& Names, const Variant& Value) {
  PrepareIfNeeded();
  if (!IsNameList(Names)) {
    TDA_Column* C = ByName(Trim(Names));
    if (VarIsArray(Value) && !C->IsArray())
      C->SetAsVariant(Value.GetElement({VarArrayLowBound(Value, 1)}));
    else
      C->SetAsVariant(Value);
    return;
  }
  std::vector<TDA_Column*> List;
  GetColumnList(List, Names);
  BeginUpdate();
  auto End = OnScopeExit([this] { EndUpdate(true); });
  const bool IsArr = VarIsArray(Value);
  const Integer Low = IsArr ? VarArrayLowBound(Value, 1) : 0;
  for (std::size_t k = 0; k < List.size(); ++k)
    List[k]->SetAsVariant(IsArr ? Value.GetElement({Low + static_cast<Integer>(k)}) : Value);
}

Variant TDA_Row::GetColumnOldValue(const String& Names) {
  PrepareIfNeeded();
  if (!IsNameList(Names)) return ByName(Trim(Names))->GetOldAsVariant();
  std::vector<TDA_Column*> List;
  GetColumnList(List, Names);
  std::vector<Variant> Values;
  for (TDA_Column* C : List) Values.push_back(C->GetOldAsVariant());
  return VarArrayOf(Values);
}

String TDA_Row::GetColumnStrValues(const String& Names) {
  PrepareIfNeeded();
  if (FRowState == rsNone) return String();
  auto Lit = [](TDA_Column* C) {
    return C->IsNull() ? String() : cvLitCriteria(C->GetAsString(), u'#');
  };
  if (!IsNameList(Names)) return Lit(ByName(Trim(Names)));
  std::vector<TDA_Column*> List;
  GetColumnList(List, Names);
  String R;
  for (std::size_t k = 0; k < List.size(); ++k) {
    if (k) R += u",";
    R += Lit(List[k]);
  }
  return R;
}
