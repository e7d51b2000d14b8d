// The DDL that would create a dataset's table again: CREATE TABLE with its columns and, on
// request, its primary-key and unique constraints; ALTER TABLE with its foreign keys. The
// constraints come from the connection's schema cache (index definitions); every identifier
// is written by the library's identifier routine for the connection's dialect, reserved words
// quoted, so that mixed-case, reserved or odd names come out quoted and the text runs back on
// the server as it stands.
//
// GetCreateTableSQL/GetAlterTableSQL of TDA_Dataset: constraints from the schema cache's
// sciIndexDefs; every identifier goes through mkIdent with reserved words quoted, referential rules
// are written only as their keywords, a primary key without a recorded name gets no empty
// CONSTRAINT clause, and the relation type is asked with the name as a parameter.
#include "DA_ColumnText.h"
#include "DA_Connection.h"
#include "DA_ConnectionClients.h"
#include "DA_Dataset.h"
#include "DA_Parse.h"
#include "DA_ParseExIdent.h"
#include "DA_StatementLink.h"
#include "DA_StringList.h"
#include "Guards.h"

namespace {

// An identifier as the DDL writes it: the library's identifier routine, with reserved words
// always quoted (a column named ORDER must come out as "ORDER" for the text to run).
String Ident(TDA_Connection* Cn, const String& Name) {
  return mkIdent(Cn->SQLDialect(), Name, true);
}

// The index columns of a schema-cache entry ("," or ";" between names, quotes respected) as
// formatted identifiers joined by ", ".
String FormatSegments(TDA_Connection* Cn, const String& Segs) {
  String Result;
  const Integer Len = static_cast<Integer>(Segs.size());
  Integer Start = 1;
  while (Start <= Len) {
    Integer P = Start;
    bool Quoted = false;
    while (P <= Len) {
      const Char C = Segs[P - 1];
      if (C == u'"') Quoted = !Quoted;
      if (!Quoted && (C == u',' || C == u';')) break;
      ++P;
    }
    const String Name = Trim(Copy(Segs, Start, P - Start));
    if (!Name.empty()) {
      if (!Result.empty()) Result += u", ";
      Result += Ident(Cn, Name);
    }
    Start = P + 1;
  }
  return Result;
}

// A column's definition line with its name written as an identifier (the line pads the name
// to 20 characters, or leaves it as long as it is).
String ColumnLine(TDA_Connection* Cn, TDA_Column* C, bool DomainInfo) {
  const String Line = C->FieldSource(DomainInfo);
  const String Name = C->FieldName();
  if (Name.empty()) return Line;
  const String Formatted = Ident(Cn, Name);
  if (Formatted == Name) return Line;
  String Head = Formatted;
  if (Head.size() < 20) Head.resize(20, u' ');
  const std::size_t NameWidth = std::max<std::size_t>(Name.size(), 20);
  return TrimRight(Head + (Line.size() > NameWidth ? Line.substr(NameWidth) : String()));
}

// A referential rule as its keywords (the schema cache may hold it quoted); a value that is no
// rule is left out rather than written into the text.
String Rule(const String& Value) {
  String R = UpperCase(Trim(Value));
  if (R.size() >= 2 && R.front() == u'"' && R.back() == u'"') R = Trim(R.substr(1, R.size() - 2));
  for (const Char* Known : {u"CASCADE", u"SET NULL", u"SET DEFAULT", u"NO ACTION", u"RESTRICT"})
    if (R == Known) return R;
  return String();
}

// A computed column's recorded source as its bracketed expression. The server records the text
// from the opening bracket to the end of the column's clause, so a remark written after the
// expression is part of it: only the text up to the bracket that closes the first one is kept
// (brackets inside quoted texts and names do not count, nor those in remarks written inside the
// expression: counted, a remark's bracket cut the expression short or left it unclosed, and the
// definition either failed to run or made a stored column; a quote in a remark opens no quoted
// text). A source without brackets is put in them; one whose brackets do not close gives nothing.
String ComputedExpression(const String& Recorded) {
  const String Src = Trim(Recorded);
  if (Src.empty()) return Src;
  if (Src.front() != u'(') return u"(" + Src + u")";
  Integer Depth = 0;
  Char Quote = 0;
  for (std::size_t i = 0; i < Src.size(); ++i) {
    const Char C = Src[i];
    if (Quote) {
      if (C == Quote) Quote = 0;  // a doubled quote closes and opens again
    } else if (C == u'/' && i + 1 < Src.size() && Src[i + 1] == u'*') {
      const std::size_t End = Src.find(u"*/", i + 2);
      if (End == String::npos) return String();
      i = End + 1;
    } else if (C == u'-' && i + 1 < Src.size() && Src[i + 1] == u'-') {
      const std::size_t End = Src.find_first_of(u"\r\n", i + 2);
      if (End == String::npos) return String();
      i = End;
    } else if (C == u'\'' || C == u'"') {
      Quote = C;
    } else if (C == u'(') {
      ++Depth;
    } else if (C == u')' && --Depth == 0) {
      return Src.substr(0, i + 1);
    }
  }
  return String();
}

bool IsTemporary(const String& T) {
  return T == u"4" || T == u"5" || T == u"GLOBAL TEMPORARY PRESERVE" ||
         T == u"GLOBAL TEMPORARY DELETE";
}

}  // namespace

String TDA_Dataset::TableDDLRelation() {
  String R = GetSysKeyRelation();
  const String Name = GetRelNameByRelAlias(R);
  if (!Name.empty()) R = Name;
  return R;
}

void TDA_Dataset::GetCreateTableSQL(TStrings* aStrings, bool DomainInfo, bool ConstraintInfo) {
  if (!aStrings) return;
  Prepare();
  const String R = TableDDLRelation();
  String T;
  CheckConnection(false);
  TDA_Connection* Cn = DA_Connection();
  {
    // The relation's name goes to the server as a parameter, never spliced into the text.
    TDA_DSQL Q(this);
    Q.SetSession(DA_Session());
    Q.SetConnection(Cn);
    Q.SetTransaction(DA_Transaction());
    Q.SetSQLText(u"select rdb$relation_type from rdb$relations where rdb$relation_name = ?");
    if (Q.TryPrepare()) {
      String Bare = R;
      if (isLitCriteria(Bare, u'"', false)) Bare = stLitCriteria(Bare, u'"', false);
      Q.Params()->ColumnAt(0)->SetAsString(Bare);
      Q.ExecSQL();
      if (Q.FieldCount() > 0 && !Q.Fields()->ColumnAt(0)->IsNull())
        T = Trim(Q.Fields()->ColumnAt(0)->GetAsString());
    }
  }
  TUpdateGuard Update(aStrings);
  aStrings->Clear();
  aStrings->Add(u"CREATE " + String(IsTemporary(T) ? u"GLOBAL TEMPORARY " : u"") + u"TABLE " +
                Ident(Cn, R) + u" (");
  // A column the server computes is written with its expression (COMPUTED BY), read from the
  // schema with the names as parameters: a line with only its type and the remark would make a
  // stored column when the text is run, one that stays empty instead of being computed. The
  // remark is kept after the expression; without a recorded expression the line stays as it was.
  const auto ComputedSource = [&](TDA_Column* C) {
    TDA_DSQL Q(this);
    Q.SetSession(DA_Session());
    Q.SetConnection(Cn);
    Q.SetTransaction(DA_Transaction());
    Q.SetSQLText(
        u"select f.rdb$computed_source from rdb$relation_fields r"
        u" join rdb$fields f on f.rdb$field_name = r.rdb$field_source"
        u" where r.rdb$relation_name = ? and r.rdb$field_name = ?");
    if (!Q.TryPrepare()) return String();
    String Rel = C->RelName().empty() ? R : C->RelName();
    if (isLitCriteria(Rel, u'"', false)) Rel = stLitCriteria(Rel, u'"', false);
    Q.Params()->ColumnAt(0)->SetAsString(Rel);
    Q.Params()->ColumnAt(1)->SetAsString(C->SQLName().empty() ? C->FieldName() : C->SQLName());
    Q.ExecSQL();
    if (Q.FieldCount() == 0 || Q.Fields()->ColumnAt(0)->IsNull()) return String();
    return ComputedExpression(Q.Fields()->ColumnAt(0)->GetAsString());
  };
  const String Remark = u"   /* Computed */";
  bool First = true;
  TDA_Row* F = Fields();
  for (Integer i = 0; i < F->ColumnCount(); ++i) {
    TDA_Column* C = F->ColumnAt(i);
    if (dynamic_cast<TDA_ColumnDB_KEY*>(C)) continue;
    String Line = ColumnLine(Cn, C, DomainInfo);
    if (C->Computed() && EndsStr(Remark, Line)) {
      const String Src = ComputedSource(C);
      if (!Src.empty())
        Line = Line.substr(0, Line.size() - Remark.size()) + u"   COMPUTED BY " + Src + Remark;
    }
    aStrings->Add(String(First ? u"  " : u", ") + Line);
    First = false;
  }
  if (ConstraintInfo) {
    TDA_StringList* Defs = Cn->SchemaCache()->GetSchemaCacheItemList(sciIndexDefs);
    for (Integer i = 0; Defs && i < Defs->Count(); ++i) {
      if (CompareLinkIdentifier(Defs->GetIndexParamValue(i, u"REL"), R) != 0) continue;
      const bool Pk = Defs->GetIndexParamIsSet(i, u"PK");
      if (!Pk && !Defs->GetIndexParamIsSet(i, u"UN")) continue;
      const String Cnst = Trim(Defs->GetIndexParamValue(i, u"CNST"));
      // A unique index that is no constraint has no name and is left out; a primary key
      // without a recorded name is written without a CONSTRAINT clause, so the text stays valid.
      if (!Pk && Cnst.empty()) continue;
      const String Kind = Pk ? u"PRIMARY KEY ( " : u"UNIQUE ( ";
      const String Cols = FormatSegments(Cn, Defs->GetIndexParamValue(i, u"SEGS"));
      if (Cnst.empty()) {
        aStrings->Add(u", " + Kind + Cols + u" )");
      } else {
        aStrings->Add(u", CONSTRAINT " + Ident(Cn, Cnst));
        aStrings->Add(u"    " + Kind + Cols + u" )");
      }
    }
  }
  aStrings->Add(u")");
  if (T == u"4" || T == u"GLOBAL TEMPORARY PRESERVE") aStrings->Add(u"ON COMMIT PRESERVE ROWS");
  if (T == u"5" || T == u"GLOBAL TEMPORARY DELETE") aStrings->Add(u"ON COMMIT DELETE ROWS");
}

void TDA_Dataset::GetAlterTableSQL(TStrings* aStrings) {
  if (!aStrings) return;
  Prepare();
  TUpdateGuard Update(aStrings);
  aStrings->Clear();
  // No foreign key written, or a failure on the way: the list is left empty.
  bool Written = false;
  auto Empty = OnScopeExit([&] {
    if (!Written) aStrings->Clear();
  });
  const String R = TableDDLRelation();
  CheckConnection(false);
  TDA_Connection* Cn = DA_Connection();
  aStrings->Add(u"ALTER TABLE " + Ident(Cn, R));
  TDA_StringList* Defs = Cn->SchemaCache()->GetSchemaCacheItemList(sciIndexDefs);
  Integer n = 0;
  for (Integer i = 0; Defs && i < Defs->Count(); ++i) {
    if (CompareLinkIdentifier(Defs->GetIndexParamValue(i, u"REL"), R) != 0) continue;
    const String Fk = Defs->GetIndexParamValue(i, u"FK");
    if (Fk.empty()) continue;
    Integer E = -1;
    for (Integer j = 0; j < Defs->Count() && E < 0; ++j)
      if (CompareLinkIdentifier(Defs->GetIndexName(j), Fk) == 0) E = j;
    if (E < 0) continue;
    const String Cnst = Trim(Defs->GetIndexParamValue(i, u"CNST"));
    // A foreign key always is a named constraint; without a recorded name the server picks one.
    aStrings->Add(String(n == 0 ? u"  " : u", ") +
                  (Cnst.empty() ? String(u"ADD") : u"ADD CONSTRAINT " + Ident(Cn, Cnst)));
    aStrings->Add(u"        FOREIGN KEY ( " +
                  FormatSegments(Cn, Defs->GetIndexParamValue(i, u"SEGS")) + u" ) ");
    aStrings->Add(u"        REFERENCES " + Ident(Cn, Defs->GetIndexParamValue(E, u"REL")) + u" ( " +
                  FormatSegments(Cn, Defs->GetIndexParamValue(E, u"SEGS")) + u" )");
    const String Ur = Rule(Defs->GetIndexParamValue(i, u"UR"));
    if (!Ur.empty()) aStrings->Add(u"          ON UPDATE " + Ur);
    const String Dr = Rule(Defs->GetIndexParamValue(i, u"DR"));
    if (!Dr.empty()) aStrings->Add(u"          ON DELETE " + Dr);
    ++n;
  }
  Written = n > 0;
}
