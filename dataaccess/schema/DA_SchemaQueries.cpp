// The cursor-based schema routines: one fixed SELECT over the system tables each, one entry per
// row (or per group of rows).
#include <memory>
#include <vector>

#include "DA_Column.h"
#include "DA_ParseTokens.h"
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"

namespace {

using TLines = std::vector<String>;

// The relation-name condition's literal: the name's own quoting removed, then single-quoted.
String RelLit(const String& Name) { return mkLitCriteria(stLitCriteria(Name, u' ', true), u'\''); }

// In dialects below 3, names are compared upper-cased. In dialect 3 they are passed as given.
String DialectName(TDA_Connection* Cn, const String& Name) {
  return Cn->SQLDialect() < 3 ? AnsiUpperCase(Name) : Name;
}

// The connection owns the cursor as a component, and the unique_ptr ends it. The hex address
// suffix keeps names distinct, such as zoz_SchemaBlobInfo_1A2B. The lines are joined with CRLF,
// with no trailing break.
std::unique_ptr<TDA_SchemaCursor> NewCursor(TDA_Connection* Cn, TDA_Transaction* Tr,
                                            const String& Name, const TLines& Lines) {
  Cn->CheckSession(true);
  auto C = std::make_unique<TDA_SchemaCursor>(Cn);
  if (!Name.empty())
    C->SetName(Name + u"_" + IntToHex(reinterpret_cast<std::uintptr_t>(C.get()), 1));
  C->SetConnection(Cn);
  // With no transaction given, CheckTransaction later falls back to the schema cache's.
  if (Tr) C->SetTransaction(Tr);
  String Text;
  for (std::size_t I = 0; I < Lines.size(); ++I) Text += (I ? u"\r\n" : u"") + Lines[I];
  C->SetSQLText(Text);
  return C;
}

// Prepares the cursor, opens it on its first row and calls Row for every row; then commits what
// the cursor started, in the open.
template <typename F>
void Run(TDA_SchemaCursor* C, F Row) {
  // The commit is reached only after every row has been handled. After an exception, the cursor's
  // destructor commits instead and swallows any failure.
  C->Prepare();
  for (C->First(); !C->Eof(); C->Next()) Row();
  C->CommitOwnTransaction();
}

// The common frame: nothing without a list; the list cleared; nothing more without Cn.
bool Begin(TDA_Connection* Cn, TStrings* List) {
  // The list is cleared even without a connection, so the caller always gets an empty list rather
  // than stale entries.
  if (!List) return false;
  List->Clear();
  return Cn != nullptr;
}

// Firebird 3 keeps packaged procedures beside the others, and two packages may repeat a name.
// They are called through their package only, so the lists of procedures leave them out.
bool HasPackages(TDA_Connection* Cn) {
  TDA_ConnectCharacteristics Ch;
  // The characteristics are read only on a live connection. Otherwise the default-constructed Ch
  // decides.
  if (Cn->Connected()) Cn->GetCharacteristics(Ch);
  return Ch.dbODS_Version >= 12;
}

const Char* const NotSystemWhere = u"WHERE ( RDB$SYSTEM_FLAG <> 1 OR RDB$SYSTEM_FLAG IS NULL )";

void SimpleNames(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List, const String& Name,
                 TLines Lines) {
  // Each entry is the first column made into an identifier by mkVarIdent.
  auto C = NewCursor(Cn, Tr, Name, Lines);
  Run(C.get(), [&] { List->Add(Cn->mkVarIdent(C->Str(0))); });
}

}  // namespace

void SchemaDomainNames(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List) {
  if (!Begin(Cn, List)) return;
  TLines L{u"SELECT RDB$FIELD_NAME", u"FROM RDB$FIELDS"};
  if (!System) L.push_back(NotSystemWhere);
  L.push_back(u"ORDER BY 1");
  SimpleNames(Cn, Tr, List, u"zoz_SchemaDomainNames", L);
}

void SchemaGeneratorNames(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List) {
  if (!Begin(Cn, List)) return;
  TLines L{u"SELECT RDB$GENERATOR_NAME", u"FROM RDB$GENERATORS"};
  if (!System) L.push_back(NotSystemWhere);
  L.push_back(u"ORDER BY 1");
  SimpleNames(Cn, Tr, List, u"zoz_SchemaGeneratorNames", L);
}

void SchemaRelationNames(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, bool Tables,
                         bool Views, TStrings* List) {
  if (!Begin(Cn, List)) return;
  TLines L{u"SELECT R.RDB$RELATION_NAME", u"FROM RDB$RELATIONS R"};
  // "WHERE 0 = 1" still runs the query but returns no rows. "WHERE 1 = 1" gives the AND clauses
  // below something to attach to.
  if (!Tables && !Views)
    L.push_back(u"WHERE 0 = 1");
  else if (System)
    L.push_back(u"WHERE 1 = 1");
  else
    L.push_back(u"WHERE ( R.RDB$SYSTEM_FLAG <> 1 OR  R.RDB$SYSTEM_FLAG IS NULL )");
  // A relation counts as a view when RDB$VIEW_RELATIONS lists it.
  if (Views && !Tables) {
    L.push_back(u" AND EXISTS ( SELECT V.RDB$VIEW_CONTEXT");
    L.push_back(u"              FROM RDB$VIEW_RELATIONS V");
    L.push_back(u"              WHERE R.RDB$RELATION_NAME = V.RDB$VIEW_NAME )");
  }
  if (Tables && !Views) {
    L.push_back(u" AND NOT EXISTS ( SELECT V.RDB$VIEW_CONTEXT");
    L.push_back(u"                  FROM RDB$VIEW_RELATIONS V");
    L.push_back(u"                  WHERE R.RDB$RELATION_NAME = V.RDB$VIEW_NAME )");
  }
  L.push_back(u"ORDER BY 1");
  SimpleNames(Cn, Tr, List, u"zoz_SchemaRelationNames", L);
}

void SchemaRelationsByID(TDA_Connection* Cn, TDA_Transaction* Tr, bool Views, TStrings* List) {
  if (!Begin(Cn, List)) return;
  // The first column already ends in '=', so an entry reads ID=NAME.
  TLines L{u"SELECT cast( R.RDB$RELATION_ID as varchar( 33 )) || '=', R.RDB$RELATION_NAME",
           u"FROM RDB$RELATIONS R"};
  if (!Views) {
    L.push_back(u"WHERE NOT EXISTS ( SELECT V.RDB$VIEW_CONTEXT");
    L.push_back(u"                   FROM RDB$VIEW_RELATIONS V");
    L.push_back(u"                   WHERE R.RDB$RELATION_NAME=V.RDB$VIEW_NAME )");
  }
  L.push_back(u"ORDER BY 1");
  auto C = NewCursor(Cn, Tr, u"zoz_SchemaRelationsByID", L);
  C->SetRetrieveDomainNames(false);
  C->SetParamCheck(false);
  Run(C.get(), [&] { List->Add(C->Str(0) + Cn->mkVarIdent(C->Str(1))); });
}

void SchemaProcedureInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List) {
  if (!Begin(Cn, List)) return;
  TLines L{u"SELECT RDB$PROCEDURE_NAME", u"FROM RDB$PROCEDURES",
           u"WHERE ( RDB$SYSTEM_FLAG <> 1 OR  RDB$SYSTEM_FLAG IS NULL )"};
  if (HasPackages(Cn)) L.push_back(u"  AND RDB$PACKAGE_NAME IS NULL");
  L.push_back(u"ORDER BY RDB$PROCEDURE_NAME");
  SimpleNames(Cn, Tr, List, u"zoz_SchemaProcedureInfo", L);
}

namespace {
void DomainPairs(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List, const String& Name,
                 TLines L) {
  // Inserted before the last line, the ORDER BY, so this relies on that line staying last.
  if (Name == u"zoz_SchemaProcParamDomains" && HasPackages(Cn))
    L.insert(L.end() - 1, u"  AND R.RDB$PACKAGE_NAME IS NULL");
  auto C = NewCursor(Cn, Tr, Name, L);
  Run(C.get(), [&] {
    // Entries read OWNER.ITEM=DOMAIN.
    List->Add(Cn->mkVarIdent(C->Str(0)) + u"." + Cn->mkVarIdent(C->Str(1)) + u"=" +
              Cn->mkVarIdent(C->Str(2)));
  });
}
}  // namespace

void SchemaFieldDomains(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List) {
  if (!Begin(Cn, List)) return;
  DomainPairs(Cn, Tr, List, u"zoz_SchemaFieldDomains",
              {u"SELECT R.RDB$RELATION_NAME", u"     , R.RDB$FIELD_NAME",
               u"     , R.RDB$FIELD_SOURCE", u"FROM RDB$RELATION_FIELDS R",
               u"WHERE ( R.RDB$SYSTEM_FLAG <> 1 OR R.RDB$SYSTEM_FLAG IS NULL )",
               u"  AND NOT R.RDB$RELATION_NAME STARTING 'RDB$'",
               u"  AND NOT R.RDB$FIELD_NAME STARTING 'RDB$'",
               u"  AND NOT R.RDB$FIELD_SOURCE STARTING 'RDB$'",
               u"  AND NOT R.RDB$RELATION_NAME STARTING 'MON$'",
               u"  AND NOT R.RDB$FIELD_NAME STARTING 'MON$'",
               u"  AND NOT R.RDB$FIELD_SOURCE STARTING 'MON$'", u"ORDER BY 1, 2"});
}

void SchemaProcParamDomains(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List) {
  if (!Begin(Cn, List)) return;
  DomainPairs(Cn, Tr, List, u"zoz_SchemaProcParamDomains",
              {u"SELECT R.RDB$PROCEDURE_NAME", u"     , R.RDB$PARAMETER_NAME",
               u"     , R.RDB$FIELD_SOURCE", u"FROM RDB$PROCEDURE_PARAMETERS R",
               u"WHERE ( R.RDB$SYSTEM_FLAG <> 1 OR R.RDB$SYSTEM_FLAG IS NULL )",
               u"  AND ( R.RDB$PARAMETER_TYPE = 0 OR R.RDB$PARAMETER_TYPE = 1 )",
               u"  AND NOT R.RDB$PROCEDURE_NAME STARTING 'RDB$'",
               u"  AND NOT R.RDB$PARAMETER_NAME STARTING 'RDB$'",
               u"  AND NOT R.RDB$FIELD_SOURCE STARTING 'RDB$'",
               u"  AND NOT R.RDB$PROCEDURE_NAME STARTING 'MON$'",
               u"  AND NOT R.RDB$PARAMETER_NAME STARTING 'MON$'",
               u"  AND NOT R.RDB$FIELD_SOURCE STARTING 'MON$'", u"ORDER BY 1, 2"});
}

namespace {
// The name lists of relations and procedures, in three modes: "" (OWNER.ITEM), ByAll
// (OWNER=ITEM,ITEM) and one owner's items.
void GroupedNames(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List, const String& Name,
                  TLines L, const String& Owner, const String& ByAll, const String& OwnerCol,
                  const String& OrderOne, const String& OrderAll) {
  if (OwnerCol == u"RDB$PROCEDURE_NAME" && HasPackages(Cn))
    L.push_back(u"  AND R.RDB$PACKAGE_NAME IS NULL");
  // The ByAll markers are already upper case, so the dialect adjustment does not stop them from
  // matching.
  const String Given = DialectName(Cn, Owner);
  const bool One = !Given.empty() && Given != ByAll;
  if (One) {
    L.push_back(u"  AND R." + OwnerCol + u" = " + RelLit(Given));
    L.push_back(OrderOne);
  } else {
    L.push_back(OrderAll);
  }
  auto C = NewCursor(Cn, Tr, Name, L);
  // In grouped mode, rows arrive sorted by owner (OrderAll). Consecutive rows of the same owner
  // extend the entry at At. For example, (T,A), (T,B), (U,C) give "T=A,B" and "U=C".
  const bool Grouped = Given == ByAll;
  String CurOwner, Items;
  Integer At = -1;
  Run(C.get(), [&] {
    const String O = Cn->mkVarIdent(C->Str(0));
    const String I = Cn->mkVarIdent(C->Str(1));
    if (One)
      List->Add(I);
    else if (!Grouped)
      List->Add(O + u"." + I);
    else if (At >= 0 && O == CurOwner) {
      Items += u"," + I;
      List->SetStrings(At, CurOwner + u"=" + Items);
    } else {
      CurOwner = O;
      Items = I;
      // Add returns the new entry's index, which is kept so that later items can rewrite that
      // entry.
      At = List->Add(O + u"=" + I);
    }
  });
}
}  // namespace

void SchemaFieldNames(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List,
                      const String& RelationName) {
  if (!Begin(Cn, List)) return;
  GroupedNames(
      Cn, Tr, List, u"zoz_SchemaFieldNames",
      {u"SELECT R.RDB$RELATION_NAME", u"     , R.RDB$FIELD_NAME", u"FROM RDB$RELATION_FIELDS R",
       u"WHERE R.RDB$RELATION_NAME NOT STARTING WITH 'RDB$'",
       u"  AND R.RDB$RELATION_NAME NOT STARTING WITH 'MON$'",
       u"  AND ( R.RDB$SYSTEM_FLAG <> 1 OR  R.RDB$SYSTEM_FLAG IS NULL )"},
      RelationName, u"<BY TABLE>", u"RDB$RELATION_NAME", u"ORDER BY R.RDB$FIELD_POSITION",
      u"ORDER BY R.RDB$RELATION_NAME, R.RDB$FIELD_POSITION");
}

void SchemaStoredProcParamNames(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List,
                                const String& StoredProcName) {
  if (!Begin(Cn, List)) return;
  GroupedNames(
      Cn, Tr, List, u"zoz_SchemaStoredProcParamNames",
      {u"SELECT R.RDB$PROCEDURE_NAME", u"     , R.RDB$PARAMETER_NAME",
       u"FROM RDB$PROCEDURE_PARAMETERS R", u"WHERE R.RDB$PROCEDURE_NAME NOT STARTING WITH 'RDB$'",
       u"  AND R.RDB$PROCEDURE_NAME NOT STARTING WITH 'MON$'",
       u"  AND ( R.RDB$SYSTEM_FLAG <> 1 OR  R.RDB$SYSTEM_FLAG IS NULL )"},
      StoredProcName, u"<BY STOREDPROC>", u"RDB$PROCEDURE_NAME", u"ORDER BY R.RDB$PARAMETER_NUMBER",
      u"ORDER BY R.RDB$PROCEDURE_NAME, R.RDB$PARAMETER_NUMBER");
}

// Only columns whose collation differs from their character set's default are listed, as
// "REL.FIELD=CO=name;". The collation name is not passed through mkVarIdent.
void SchemaCollationInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List) {
  if (!List || !Cn) return;
  List->Clear();
  auto C = NewCursor(
      Cn, Tr, u"zoz_SchemaCollationInfo",
      {u"SELECT R.RDB$RELATION_NAME", u"     , R.RDB$FIELD_NAME", u"     , CO.RDB$COLLATION_NAME",
       u"FROM RDB$RELATION_FIELDS R", u"JOIN RDB$FIELDS F",
       u"  ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE", u"JOIN RDB$CHARACTER_SETS C",
       u"  ON C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID", u"JOIN RDB$COLLATIONS CO",
       u"  ON CO.RDB$COLLATION_ID = R.RDB$COLLATION_ID",
       u" AND CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID",
       u" AND CO.RDB$COLLATION_NAME <> C.RDB$DEFAULT_COLLATE_NAME",
       u"WHERE R.RDB$RELATION_NAME NOT STARTING WITH 'RDB$'",
       u"  AND R.RDB$RELATION_NAME NOT STARTING WITH 'MON$'",
       u"  AND ( R.RDB$SYSTEM_FLAG <> 1 OR  R.RDB$SYSTEM_FLAG IS NULL )",
       u"  AND F.RDB$CHARACTER_LENGTH > 0", u"ORDER BY R.RDB$RELATION_NAME",
       u"       , R.RDB$FIELD_POSITION"});
  Run(C.get(), [&] {
    List->Add(Cn->mkVarIdent(C->Str(0)) + u"." + Cn->mkVarIdent(C->Str(1)) + u"=CO=" + C->Str(2) +
              u";");
  });
}

// Entries read "REL.FIELD=SL=length;", only for columns with a positive segment length.
void SchemaBlobInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List) {
  if (!List || !Cn) return;
  List->Clear();
  auto C = NewCursor(Cn, Tr, u"zoz_SchemaBlobInfo",
                     {u"SELECT R.RDB$RELATION_NAME", u"     , R.RDB$FIELD_NAME",
                      u"     , F.RDB$SEGMENT_LENGTH", u"FROM RDB$RELATION_FIELDS R",
                      u"JOIN RDB$FIELDS F", u"  ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE",
                      u"WHERE R.RDB$RELATION_NAME NOT STARTING WITH 'RDB$'",
                      u"  AND R.RDB$RELATION_NAME NOT STARTING WITH 'MON$'",
                      u"  AND ( R.RDB$SYSTEM_FLAG <> 1 OR  R.RDB$SYSTEM_FLAG IS NULL )",
                      u"  AND F.RDB$SEGMENT_LENGTH > 0", u"ORDER BY R.RDB$RELATION_NAME",
                      u"       , R.RDB$FIELD_NAME"});
  Run(C.get(), [&] {
    List->Add(Cn->mkVarIdent(C->Str(0)) + u"." + Cn->mkVarIdent(C->Str(1)) + u"=SL=" + C->Str(2) +
              u";");
  });
}

namespace {
// Constraint, trigger and index names of one relation or of all.
void RelationObjects(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List,
                     const String& RelationName, const String& Name, TLines L, const String& Alias,
                     const String& Where, bool PairWithoutName) {
  const String Rel = DialectName(Cn, RelationName);
  L.push_back(Where);
  // The relation filter applies to the object's own alias. The system filters below cover both
  // that alias and the joined R.
  if (!Rel.empty()) L.push_back(u"  AND " + Alias + u".RDB$RELATION_NAME = " + RelLit(Rel));
  if (!System) {
    L.push_back(u"  AND " + Alias + u".RDB$RELATION_NAME NOT STARTING WITH 'RDB$'");
    L.push_back(u"  AND " + Alias + u".RDB$RELATION_NAME NOT STARTING WITH 'MON$'");
    L.push_back(u"  AND R.RDB$RELATION_NAME NOT STARTING WITH 'RDB$'");
    L.push_back(u"  AND R.RDB$RELATION_NAME NOT STARTING WITH 'MON$'");
    L.push_back(u"  AND ( R.RDB$SYSTEM_FLAG <> 1 OR  R.RDB$SYSTEM_FLAG IS NULL )");
  }
  L.push_back(u"ORDER BY 1");
  auto C = NewCursor(Cn, Tr, Name, L);
  Run(C.get(), [&] {
    String E = Cn->mkVarIdent(C->Str(0));
    // Only for indexes, and only when no relation is given, does an entry become "INDEX,RELATION".
    if (PairWithoutName && Rel.empty()) E += u"," + Cn->mkVarIdent(C->Str(1));
    List->Add(E);
  });
}
}  // namespace

void SchemaConstraintInfo(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List,
                          const String& RelationName) {
  if (!Begin(Cn, List)) return;
  RelationObjects(Cn, Tr, System, List, RelationName, u"zoz_SchemaConstraintInfo",
                  {u"SELECT RDB$CONSTRAINT_NAME", u"FROM RDB$RELATION_CONSTRAINTS C",
                   u"JOIN RDB$RELATIONS R", u"  ON R.RDB$RELATION_NAME = C.RDB$RELATION_NAME"},
                  u"C", u"WHERE 1 = 1", false);
}

void SchemaTriggerInfo(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List,
                       const String& RelationName) {
  if (!Begin(Cn, List)) return;
  RelationObjects(Cn, Tr, System, List, RelationName, u"zoz_SchemaTriggerInfo",
                  {u"SELECT T.RDB$TRIGGER_NAME", u"FROM RDB$TRIGGERS T", u"JOIN RDB$RELATIONS R",
                   u"  ON R.RDB$RELATION_NAME = T.RDB$RELATION_NAME"},
                  u"T", u"WHERE 1=1", false);
}

void SchemaIndexInfo(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List,
                     const String& RelationName) {
  if (!Begin(Cn, List)) return;
  RelationObjects(Cn, Tr, System, List, RelationName, u"zoz_SchemaIndexInfo",
                  {u"SELECT I.RDB$INDEX_NAME", u"     , I.RDB$RELATION_NAME", u"FROM RDB$INDICES I",
                   u"JOIN RDB$RELATIONS R", u"  ON R.RDB$RELATION_NAME = I.RDB$RELATION_NAME"},
                  u"I", u"WHERE 1 = 1", true);
}

void SchemaPrimaryKeyInfo(TDA_Connection* Cn, TDA_Transaction* Tr, const String& RelationName,
                          TStrings* List) {
  if (!Begin(Cn, List)) return;
  const bool ByUnique = RelationName == u"<BY UNIQUE KEYS>";
  const bool ByKeys = RelationName == u"<BY KEYS>";
  const bool ByTable = RelationName == u"<BY TABLE>";
  String Rel = ByUnique || ByKeys || ByTable ? String() : RelationName;
  // An unquoted name, or any name in dialect below 3, is upper-cased. Quoted names keep their case
  // in dialect 3.
  if (Cn->SQLDialect() < 3 || !isLitCriteria(Rel, u'"', false)) Rel = AnsiUpperCase(Rel);
  TLines L{u"SELECT S.RDB$FIELD_NAME",      u"     , I.RDB$RELATION_NAME",
           u"     , C.RDB$CONSTRAINT_NAME", u"FROM RDB$RELATION_CONSTRAINTS C",
           u"   , RDB$INDICES I",           u"   , RDB$INDEX_SEGMENTS S"};
  // <BY UNIQUE KEYS> selects unique constraints and <BY TABLE> selects both kinds. Every other
  // value, including <BY KEYS>, selects primary keys.
  if (ByUnique)
    L.push_back(u"WHERE C.RDB$CONSTRAINT_TYPE = 'UNIQUE'");
  else if (ByTable)
    L.push_back(u"WHERE C.RDB$CONSTRAINT_TYPE IN ( 'PRIMARY KEY', 'UNIQUE' )");
  else
    L.push_back(u"WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'");
  L.push_back(u"  AND C.RDB$RELATION_NAME = I.RDB$RELATION_NAME");
  L.push_back(u"  AND C.RDB$INDEX_NAME = I.RDB$INDEX_NAME");
  L.push_back(u"  AND I.RDB$INDEX_NAME = S.RDB$INDEX_NAME");
  if (!Rel.empty()) {
    L.push_back(u"  AND I.RDB$RELATION_NAME = " + RelLit(Rel));
    L.insert(L.end(), {u"ORDER BY C.RDB$CONSTRAINT_TYPE", u"       , C.RDB$CONSTRAINT_NAME",
                       u"       , S.RDB$FIELD_POSITION"});
  } else {
    L.insert(L.end(), {u"ORDER BY I.RDB$RELATION_NAME", u"       , C.RDB$CONSTRAINT_TYPE",
                       u"       , C.RDB$CONSTRAINT_NAME", u"       , S.RDB$FIELD_POSITION"});
  }
  auto C = NewCursor(Cn, Tr, u"zoz_SchemaPrimaryKeyInfo", L);
  String CurRel, CurCnst, Cols;
  Integer At = -1;
  bool Any = false;
  Run(C.get(), [&] {
    const String F = Cn->mkVarIdent(C->Str(0));
    const String R = Cn->mkVarIdent(C->Str(1));
    const String K = Cn->mkVarIdent(C->Str(2));
    // With a relation, entries are field names only. <BY TABLE> gives "REL=F1,F2" per relation and
    // constraint, so a table with a primary key and a unique key gets two entries. <BY KEYS> gives
    // "F1,F2=REL". Otherwise entries read "FIELD,REL".
    if (!Rel.empty()) {
      List->Add(F);
    } else if (ByTable) {
      if (At >= 0 && R == CurRel && K == CurCnst) {
        Cols += u"," + F;
        List->SetStrings(At, R + u"=" + Cols);
      } else {
        CurRel = R;
        CurCnst = K;
        Cols = F;
        At = List->Add(R + u"=" + F);
      }
    } else if (ByKeys) {
      // The group of the previous relation is written only once a row of another relation arrives.
      if (Any && R != CurRel) {
        List->Add(Cols + u"=" + CurRel);
        Cols.clear();
      }
      CurRel = R;
      Cols += (Cols.empty() ? u"" : u",") + F;
      Any = true;
    } else {
      List->Add(F + u"," + R);
    }
  });
  // The last relation's group has no later row to flush it, so it is written here.
  if (ByKeys && Any) List->Add(Cols + u"=" + CurRel);
}

void SchemaForeignKeyInfo(TDA_Connection* Cn, TDA_Transaction* Tr, const String& RelationName,
                          bool TargetRelationNames, TStrings* List) {
  (void)TargetRelationNames;  // both settings give the referencing relation
  if (!Begin(Cn, List)) return;
  const String Rel = DialectName(Cn, RelationName);
  // Entries read "FIELD,RELATION", ordered by field name and then segment position.
  TLines L{u"SELECT S.RDB$FIELD_NAME",
           u"     , I.RDB$RELATION_NAME",
           u"FROM RDB$RELATION_CONSTRAINTS C",
           u"   , RDB$INDICES I",
           u"   , RDB$INDEX_SEGMENTS S",
           u"WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'",
           u"  AND C.RDB$RELATION_NAME = I.RDB$RELATION_NAME",
           u"  AND C.RDB$INDEX_NAME = I.RDB$INDEX_NAME",
           u"  AND I.RDB$INDEX_NAME = S.RDB$INDEX_NAME"};
  if (!Rel.empty()) L.push_back(u"  AND I.RDB$RELATION_NAME = " + RelLit(Rel));
  L.push_back(u"ORDER BY 1, S.RDB$FIELD_POSITION");
  auto C = NewCursor(Cn, Tr, u"zoz_SchemaForeignKeyInfo", L);
  Run(C.get(), [&] { List->Add(Cn->mkVarIdent(C->Str(0)) + u"," + Cn->mkVarIdent(C->Str(1))); });
}

namespace {
// With a relation given, entries are field names alone. Without one, they read "FIELD,RELATION".
// Only the RDB$ prefix is filtered, not MON$.
void ColumnPairs(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, const String& RelationName,
                 TStrings* List, const String& Name, TLines L, const String& Alias) {
  const String Rel = DialectName(Cn, RelationName);
  if (!Rel.empty()) L.push_back(u"  AND " + Alias + u".RDB$RELATION_NAME = " + RelLit(Rel));
  if (!System) L.push_back(u"  AND NOT " + Alias + u".RDB$RELATION_NAME STARTING WITH 'RDB$'");
  L.push_back(u"ORDER BY 1");
  auto C = NewCursor(Cn, Tr, Name, L);
  Run(C.get(), [&] {
    String E = Cn->mkVarIdent(C->Str(0));
    if (Rel.empty()) E += u"," + Cn->mkVarIdent(C->Str(1));
    List->Add(E);
  });
}
}  // namespace

void SchemaRequiredCols(TDA_Connection* Cn, TDA_Transaction* Tr, bool System,
                        const String& RelationName, TStrings* List) {
  if (!Begin(Cn, List)) return;
  ColumnPairs(Cn, Tr, System, RelationName, List, u"zoz_SchemaRequiredCols",
              {u"SELECT F.RDB$FIELD_NAME", u"     , F.RDB$RELATION_NAME",
               u"FROM RDB$RELATION_FIELDS F", u"WHERE RDB$NULL_FLAG = 1"},
              u"F");
}

void SchemaComputedCols(TDA_Connection* Cn, TDA_Transaction* Tr, bool System,
                        const String& RelationName, TStrings* List) {
  if (!Begin(Cn, List)) return;
  ColumnPairs(
      Cn, Tr, System, RelationName, List, u"zoz_SchemaComputedCols",
      {u"SELECT R.RDB$FIELD_NAME", u"     , R.RDB$RELATION_NAME", u"FROM RDB$RELATION_FIELDS R",
       u"   , RDB$FIELDS F", u"WHERE R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME",
       u"  AND F.RDB$COMPUTED_SOURCE IS NOT NULL"},
      u"R");
}

void SchemaDefaultedCols(TDA_Connection* Cn, TDA_Transaction* Tr, bool ASystem, bool AIncludeValues,
                         const String& RelationName, TStrings* List) {
  if (!Begin(Cn, List)) return;
  const String Rel = DialectName(Cn, RelationName);
  // Unquoted aliases come back upper-cased, which is how FieldByName finds them below as
  // F_FIELDNAME and F_RELATIONNAME.
  TLines L{u"SELECT F.RDB$FIELD_NAME F_FieldName", u"     , F.RDB$RELATION_NAME F_RelationName"};
  // The default sources are read as the text blobs they are: a cast to a string type would cut
  // a long default. That is why the cache's GetCanCastDefaultValuesToVarChar answers false, and
  // no branch asks it here.
  if (AIncludeValues) {
    L.push_back(u"     , F.RDB$DEFAULT_SOURCE F_DefaultSource");
    L.push_back(u"     , D.RDB$DEFAULT_SOURCE D_DefaultSource");
    L.push_back(u"     , D.RDB$FIELD_TYPE D_FieldType");
  }
  L.insert(
      L.end(),
      {u"FROM RDB$RELATION_FIELDS F", u"INNER JOIN RDB$FIELDS D",
       u"  ON D.RDB$FIELD_NAME = F.RDB$FIELD_SOURCE",
       u"WHERE (( F.RDB$DEFAULT_SOURCE IS NOT NULL ) OR ( D.RDB$DEFAULT_SOURCE IS NOT NULL ))"});
  if (!ASystem) L.push_back(u"  AND NOT F.RDB$RELATION_NAME STARTING WITH 'RDB$'");
  if (!Rel.empty()) {
    L.push_back(u"  AND F.RDB$RELATION_NAME = " + RelLit(Rel));
    L.push_back(u"ORDER BY F.RDB$FIELD_NAME");
  } else {
    L.push_back(u"ORDER BY F.RDB$RELATION_NAME, F.RDB$FIELD_NAME");
  }
  auto C = NewCursor(Cn, Tr, String(), L);
  // The cursor is prepared before its columns are looked up. The value columns are optional, and
  // FindField gives null for them when AIncludeValues is false.
  C->Prepare();
  TDA_Column* FName = C->FieldByName(u"F_FIELDNAME");
  TDA_Column* FRel = C->FieldByName(u"F_RELATIONNAME");
  TDA_Column* FDef = C->FindField(u"F_DEFAULTSOURCE");
  TDA_Column* DDef = C->FindField(u"D_DEFAULTSOURCE");
  TDA_Column* DType = C->FindField(u"D_FIELDTYPE");
  auto Text = [](TDA_Column* Col) { return Col && !Col->IsNull() ? Col->GetAsString() : String(); };
  for (C->First(); !C->Eof(); C->Next()) {
    String Key = Cn->mkVarIdent(Text(FName));
    if (Rel.empty()) Key = Cn->mkVarIdent(Text(FRel)) + u"." + Key;
    if (!AIncludeValues) {
      List->Add(Key);
      continue;
    }
    // The column's own default source wins over its domain's.
    String Src = FDef && !FDef->IsNull() ? Text(FDef) : Text(DDef);
    Src = Trim(Src);
    Src = TrimLeftPrevOrdChar(Src, u'!');
    Src = Trim(Src);
    Src = TrimLeftPrevOrdChar(Src, u'!');
    String Value;
    // "DEFAULT 0" gives the value "0". A source without the keyword, or with nothing after it,
    // adds no entry at all.
    if (UpperCase(Copy(Src, 1, 7)) == u"DEFAULT")
      Value = Trim(Copy(Src, 8, static_cast<Integer>(Src.size())));
    if (Value.empty()) continue;
    String P;
    // The entry reads "REL.FIELD=" followed by the DV (value) and FT (domain field type)
    // parameters.
    SetListLinkParamValue(P, u"DV", Value);
    SetListLinkParamValue(P, u"FT", Text(DType));
    List->Add(Key + u"=" + P);
  }
  // The rows were walked here rather than through Run, so the cursor's transaction is committed
  // explicitly.
  C->CommitOwnTransaction();
}

void SchemaIndexDefinitions(TDA_Connection* Cn, TDA_Transaction* Tr, bool SystemTables,
                            TStrings* List) {
  if (!List) return;
  List->Clear();
  if (!Cn) return;
  // Prepared once with the :INDEX_NAME parameter, then reopened for every index row.
  auto Segs = NewCursor(Cn, Tr, u"zoz_crIndexSegs",
                        {u"SELECT RDB$FIELD_NAME", u"FROM RDB$INDEX_SEGMENTS",
                         u"WHERE RDB$INDEX_NAME = :INDEX_NAME", u"ORDER BY RDB$FIELD_POSITION"});
  Segs->Prepare();
  TDA_ConnectCharacteristics Ch;
  Cn->GetCharacteristics(Ch);
  // The constraint-type column is selected only when the ODS version is 10 or higher. Without it,
  // Str gives an empty string and the name-prefix test decides.
  const bool HasType = Ch.dbODS_Version >= 10;
  TLines L{u"SELECT I.RDB$RELATION_NAME",
           u"     , I.RDB$INDEX_NAME",
           u"     , I.RDB$UNIQUE_FLAG",
           u"     , I.RDB$INDEX_TYPE",
           u"     , I.RDB$FOREIGN_KEY",
           u"     , ( SELECT C.RDB$CONSTRAINT_NAME",
           u"         FROM RDB$RELATION_CONSTRAINTS C",
           u"         WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME ) AS RDB$CONSTRAINT_NAME",
           u"     , ( SELECT R.RDB$UPDATE_RULE",
           u"         FROM RDB$REF_CONSTRAINTS R",
           u"         WHERE R.RDB$CONSTRAINT_NAME = ",
           u"         ( SELECT C.RDB$CONSTRAINT_NAME",
           u"           FROM RDB$RELATION_CONSTRAINTS C",
           u"           WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME )) AS RDB$UPDATE_RULE",
           u"     , ( SELECT R.RDB$DELETE_RULE",
           u"         FROM RDB$REF_CONSTRAINTS R",
           u"         WHERE R.RDB$CONSTRAINT_NAME = ",
           u"         ( SELECT C.RDB$CONSTRAINT_NAME",
           u"           FROM RDB$RELATION_CONSTRAINTS C",
           u"           WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME )) AS RDB$DELETE_RULE"};
  if (HasType) {
    L.insert(L.end(),
             {u"     , ( SELECT C.RDB$CONSTRAINT_TYPE", u"         FROM RDB$RELATION_CONSTRAINTS C",
              u"         WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME ) AS RDB$CONSTRAINT_TYPE"});
  }
  L.push_back(u"FROM RDB$INDICES I");
  if (!SystemTables) L.push_back(u"WHERE NOT I.RDB$RELATION_NAME STARTING WITH 'RDB$'");
  auto Defs = NewCursor(Cn, Tr, u"zoz_crIndexDefs", L);
  // Relation, constraint and key names are put into '#'-delimited literals by cvLitCriteria.
  auto Q = [Cn](const String& X) { return cvLitCriteria(Cn->mkVarIdent(X), u'#'); };
  Run(Defs.get(), [&] {
    const String Index = Defs->Str(u"RDB$INDEX_NAME");
    String E = Cn->mkVarIdent(Index) + u"=";
    // The name prefix decides also when the constraint-type column is there but names no
    // primary key.
    if (HasType && Defs->Str(u"RDB$CONSTRAINT_TYPE") == u"PRIMARY KEY")
      E += u"PK;";
    else if (StartsStr(u"RDB$PRIMARY", E))
      E += u"PK;";
    else if (Defs->Str(u"RDB$UNIQUE_FLAG") == u"1")
      E += u"UN;";
    // An index type reading "1" is marked DESC.
    if (Defs->Str(u"RDB$INDEX_TYPE") == u"1") E += u"DESC;";
    E += u"REL=" + Q(Defs->Str(u"RDB$RELATION_NAME")) + u";";
    const String Cnst = Defs->Str(u"RDB$CONSTRAINT_NAME");
    if (!Cnst.empty()) E += u"CNST=" + Q(Cnst) + u";";
    const String Fk = Defs->Str(u"RDB$FOREIGN_KEY");
    if (!Fk.empty()) {
      E += u"FK=" + Q(Fk) + u";";
      const String Ur = Defs->Str(u"RDB$UPDATE_RULE");
      // RESTRICT rules and empty rules are left out of the entry.
      if (!Ur.empty() && Ur != u"RESTRICT") E += u"UR=" + Q(Ur) + u";";
      const String Dr = Defs->Str(u"RDB$DELETE_RULE");
      if (!Dr.empty() && Dr != u"RESTRICT") E += u"DR=" + Q(Dr) + u";";
    }
    // The parameter is set before First reopens the segment cursor. Close afterwards lets the next
    // index run it again with the new name.
    Segs->Params()->ColumnAt(0)->SetAsString(Index);
    String SegList;
    bool First = true;
    for (Segs->First(); !Segs->Eof(); Segs->Next()) {
      if (!First) SegList += u",";
      SegList += Cn->mkVarIdent(Segs->Str(0));
      First = false;
    }
    Segs->Close();
    // SEGS appears only when the index has at least one segment.
    if (!First) E += u"SEGS=" + cvLitCriteria(SegList, u'#') + u";";
    List->Add(E);
  });
  // The segment cursor, prepared first, is the one that started the transaction.
  Segs->CommitOwnTransaction();
}
