// The row-count statement of a SQL list's SELECT, and the readers of its row limits.
//
// The count must be the number of rows the SELECT returns (its row limits aside): a dataset
// shows it as the record count. Replacing the select list by COUNT( * ) is exact only for a
// plain SELECT; an aggregate, GROUP BY or HAVING makes it count source rows or return one row
// per group, and DISTINCT or UNION merge rows. Those are counted over the statement itself as
// a derived table (Firebird 2 and later). Older servers have neither derived tables nor
// execute blocks: a DISTINCT list is counted through one collision-free key per row, a lone
// aggregate returns one row, and UNION or grouping is refused rather than miscounted.
//
// The count text is written once, from the section positions the list has already located in
// its one statement text: the parts that order, lock or limit the rows are left out while the
// text is copied, instead of being searched for and cut from a copy of the whole text again
// for each of them (a 20 KB statement was copied and scanned about ten times).
#include <algorithm>
#include <vector>

#include "DA_ParseSQL.h"
#include "DA_ParseSQLScan.h"
#include "DA_SQLStringList.h"
#include "DA_SQLStringListConsts.h"
#include "Exceptions.h"
#include "SysUtils.h"

using namespace DA_ParseSQLScan;

namespace {

const Char* const CRLF = u"\r\n";

// A part of the statement text left out of the count: 1-based, from B up to before E.
struct TCut {
  Integer B = 0;
  Integer E = 0;
};

// The parts that order, lock or limit the rows: ORDER BY, PLAN, ROWS, OFFSET/FETCH, FOR UPDATE
// and WITH LOCK, and the FIRST/SKIP of the select list. In a UNION the FIRST/SKIP of the first
// SELECT limit only that branch, and stay. Sorted; parts that touch or overlap are joined, as
// each part left out leaves one blank behind, and the text around a run of them is one blank
// apart.
// KeywordSection answers the list's keyword sections (OFFSET, FETCH, WITH LOCK).
template <class F>
std::vector<TCut> LimitCuts(TDA_SQLStringList& L, bool Unions, F&& KeywordSection) {
  std::vector<TCut> cuts;
  auto add = [&](Integer B, Integer E) {
    if (B > 0 && E > B) cuts.push_back({B, E});
  };
  for (Integer s : {ssOrder, ssPlan, ssRecRows, ssForUpdate}) add(L.GetBegPos(s), L.GetEndPos(s));
  for (Integer k : {Integer(skOffset), Integer(skFetch), Integer(skWithLock)}) {
    Integer b = -1, e = -1;
    if (KeywordSection(k, b, e)) add(b, e);
  }
  if (!Unions) {
    const Integer fb = L.GetBegPos(ssSelFirst), sb = L.GetBegPos(ssSelSkip);
    if (fb > 0 || sb > 0) {
      const Integer b = (fb > 0 && sb > 0) ? std::min(fb, sb) : std::max(fb, sb);
      add(b, std::max(L.GetEndPos(ssSelFirst), L.GetEndPos(ssSelSkip)));
    }
  }
  std::sort(cuts.begin(), cuts.end(), [](const TCut& A, const TCut& B) { return A.B < B.B; });
  std::size_t n = 0;
  for (const TCut& c : cuts) {
    if (n > 0 && c.B <= cuts[n - 1].E)
      cuts[n - 1].E = std::max(cuts[n - 1].E, c.E);
    else
      cuts[n++] = c;
  }
  cuts.resize(n);
  return cuts;
}

// Appends S from From up to before To, each cut in that range left out and one blank in its
// place, trimmed at both ends.
void AppendTrimmed(String& Out, const String& S, Integer From, Integer To,
                   const std::vector<TCut>& Cuts) {
  const std::size_t start = Out.size();
  To = std::min<Integer>(To, Len(S) + 1);
  Integer i = std::max<Integer>(1, From);
  for (const TCut& c : Cuts) {
    if (c.E <= i) continue;
    if (c.B >= To) break;
    if (c.B > i) Out.append(S, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(c.B - i));
    Out += u' ';
    i = c.E;
  }
  if (To > i) Out.append(S, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(To - i));
  std::size_t b = start, e = Out.size();
  while (b < e && Out[b] <= u' ') ++b;
  while (e > b && Out[e - 1] <= u' ') --e;
  Out.resize(e);
  Out.erase(start, b - start);
}

// Trims Out at both ends in place.
void TrimInPlace(String& Out) {
  std::size_t e = Out.size();
  while (e > 0 && Out[e - 1] <= u' ') --e;
  Out.resize(e);
  std::size_t b = 0;
  while (b < Out.size() && Out[b] <= u' ') ++b;
  Out.erase(0, b);
}

// The statement with its select list replaced by Select and the cuts left out: the text
// before the select list, Select and the text after it, each on its own line.
String WithSelect(const String& S, Integer SelBeg, Integer SelEnd, const String& Select,
                  const std::vector<TCut>& Cuts) {
  String r;
  r.reserve(S.size() + Select.size() + 4);
  AppendTrimmed(r, S, 1, SelBeg, Cuts);
  r += CRLF;
  AppendTrimmed(r, Select, 1, Len(Select) + 1, {});
  r += CRLF;
  AppendTrimmed(r, S, SelEnd, Len(S) + 1, Cuts);
  TrimInPlace(r);
  return r;
}

bool IsAggregateName(const String& S, Integer B, Integer E) {
  static const Char* const names[] = {u"COUNT", u"SUM", u"AVG", u"MIN", u"MAX", u"LIST"};
  const Integer n = E - B;
  for (const Char* name : names) {
    Integer k = 0;
    while (k < n && name[k] && UpAscii(S[B - 1 + k]) == name[k]) ++k;
    if (k == n && !name[k]) return true;
  }
  return false;
}

// Whether the call whose argument list opens at Open is followed by OVER: a window function
// returns one value per row, also with an aggregate's name (COUNT(*) OVER (), nested in
// IIF(COUNT(*) OVER () = 1, ...)), and does not merge rows.
bool IsWindowCall(const String& S, Integer Open, Integer Last) {
  TScanState st;
  Integer i = Open;
  while (i <= Last) {
    i += std::max<Integer>(1, Step(S, i, st));
    if (st.RB == 0 && !st.L1 && !st.L2 && !st.LC && !st.BC) break;
  }
  const Integer k = SkipBlanksAndComments(S, i, Last);
  return k <= Last && IsWordAt(S, k, Last, u"OVER");
}

// Whether the text between From and To (the select list) calls an aggregate function outside
// literals, comments and sub-selects: then the SELECT returns one row per group, or one row.
// The call may be nested in another expression (SIGN(COUNT(*)), COALESCE(SUM(A), 0)); an
// aggregate of a sub-select belongs to that sub-select and returns one value per row.
bool CallsAggregate(const String& S, Integer From, Integer To) {
  TScanState st;
  Integer i = std::max<Integer>(1, From);
  const Integer last = std::min<Integer>(To, Len(S));
  Integer subSelectAt = -1;  // the bracket level a sub-select was opened at, while inside it
  while (i <= last) {
    const Char c = S[i - 1];
    if (st.L1 || st.L2 || st.LC || st.BC || (subSelectAt >= 0 && st.RB > subSelectAt)) {
      i += std::max<Integer>(1, Step(S, i, st));
      continue;
    }
    subSelectAt = -1;
    if (c == u'(') {
      const Integer k = SkipBlanksAndComments(S, i + 1, last);
      if (k <= last && (IsWordAt(S, k, last, u"SELECT") || IsWordAt(S, k, last, u"WITH")))
        subSelectAt = st.RB;
      i += std::max<Integer>(1, Step(S, i, st));
      continue;
    }
    if (IsIdentChar(c) && !(c >= u'0' && c <= u'9') && (i == 1 || !IsIdentChar(S[i - 2]))) {
      if (QStringAt(S, i, last)) {
        i += Step(S, i, st);
        continue;
      }
      Integer j = i;
      while (j <= last && IsIdentChar(S[j - 1])) ++j;
      const Integer k = SkipBlanksAndComments(S, j, last);
      if (k <= last && S[k - 1] == u'(' && IsAggregateName(S, i, j) && !IsWindowCall(S, k, last))
        return true;
      i = j;
      continue;
    }
    i += std::max<Integer>(1, Step(S, i, st));
  }
  return false;
}

// The text of a select-list item as the field list holds it, unquoted and trimmed.
String ItemText(const String& Line) { return Trim(stLitCriteria(Line, u'#', false)); }

bool IsWordIn(const String& W, std::initializer_list<const Char*> Words) {
  for (const Char* k : Words)
    if (SameText(W, k)) return true;
  return false;
}

// The item without its alias ("A + 0 X", "A AS X", "T.A \"X\"" give "A + 0", "A", "T.A"), for
// the expressions the count builds from it. A trailing word is an alias only after a blank and
// after an operand (a number, a name, a literal or a bracket), and when neither it nor the word
// before it is a keyword that ends or continues an expression (A IS NULL, CASE ... END,
// B COLLATE C). An item with a comment keeps its text.
String WithoutAlias(const String& Item) {
  String T = Trim(Item);
  TScanState st;
  for (Integer i = 1; i <= Len(T);) {
    if (!st.L1 && !st.L2 && CommentAt(T, i, Len(T))) return T;
    i += std::max<Integer>(1, Step(T, i, st));
  }
  Integer b = Len(T);
  if (b > 0 && T[b - 1] == u'"') {  // a quoted alias
    const std::size_t open = T.rfind(u'"', static_cast<std::size_t>(b - 2));
    if (open == String::npos || open == 0) return T;
    b = static_cast<Integer>(open);
  } else {
    while (b >= 1 && IsIdentChar(T[b - 1])) --b;
    if (b == Len(T) || (T[b] >= u'0' && T[b] <= u'9')) return T;
  }
  if (b == 0 || T[b - 1] > u' ') return T;
  const String last = Copy(T, b + 1, Len(T) - b);
  if (IsWordIn(last, {u"END", u"NULL", u"TRUE", u"FALSE", u"UNKNOWN", u"ASC", u"DESC"})) return T;
  String rest = TrimRight(T.substr(0, static_cast<std::size_t>(b)));
  Integer w = Len(rest);
  while (w >= 1 && IsIdentChar(rest[w - 1])) --w;
  const String before = Copy(rest, w + 1, Len(rest) - w);
  if (SameText(before, u"AS") && w > 0 && rest[w - 1] <= u' ')
    return TrimRight(rest.substr(0, static_cast<std::size_t>(w)));
  if (rest.empty()) return T;
  const Char end = rest.back();
  if (!(IsIdentChar(end) || end == u')' || end == u'\'' || end == u'"')) return T;
  if (IsWordIn(before, {u"AND", u"OR", u"NOT", u"IS", u"BETWEEN", u"LIKE", u"IN", u"CASE", u"WHEN",
                        u"THEN", u"ELSE", u"COLLATE", u"ESCAPE", u"CONTAINING", u"STARTING",
                        u"WITH", u"SIMILAR", u"TO", u"FROM", u"DISTINCT", u"ALL", u"ANY", u"SOME",
                        u"EXISTS", u"SINGULAR", u"SELECT", u"BY", u"OVER", u"AS", u"CHARACTER",
                        u"SET", u"NEXT", u"VALUE", u"FOR"}))
    return T;
  return rest;
}

bool IsStarItem(const String& Item) {
  return Item == u"*" || (Item.size() > 2 && Item.compare(Item.size() - 2, 2, u".*") == 0);
}

// The width of the text a value of the declared type can take, for the fixed-width key: the
// declared length of a character type, else enough for any number, date or time.
Integer KeyWidth(const String& Type) {
  const String t = UpperCase(Trim(Type));
  if (t.rfind(u"CHAR", 0) == 0 || t.rfind(u"VARCHAR", 0) == 0 || t.rfind(u"CHARACTER", 0) == 0 ||
      t.rfind(u"NCHAR", 0) == 0) {
    const Integer open = Pos(u"(", t);
    const Integer close = Pos(u")", t);
    Integer n = 0;
    if (open > 0 && close > open && TryStrToInt(Trim(Copy(t, open + 1, close - open - 1)), n) &&
        n > 0)
      return n;
    return 1;  // CHAR without a length
  }
  return 64;
}

}  // namespace

String TDA_ParsedSQLInfo::GetCountSQL() {
  TDA_SQLStringList* src = FSource;
  const Integer selBeg = src->GetBegPos(ssSelect);
  if (selBeg <= 0) return String();
  const Integer selEnd = src->GetEndPos(ssSelect);
  const String& sql = src->SQLText();
  const bool distinct = src->GetBegPos(ssSelDistinct) > 1;
  const bool unions = src->GetBegPos(ssUnion) > 1;
  const bool grouped = src->GetBegPos(ssGroup) > 0 || src->GetBegPos(ssHaving) > 0;
  const bool aggregate = CallsAggregate(sql, selBeg + 6, selEnd - 1);
  const std::vector<TCut> cuts =
      LimitCuts(*src, unions, [src](Integer K, Integer& B, Integer& E) {
        return src->KeywordSection(K, B, E);
      });

  if (!distinct && !unions && !grouped && !aggregate) {
    // One row per source row: the select list can simply become the count.
    return WithSelect(sql, selBeg, selEnd, u"SELECT COUNT( * )", cuts);
  }

  // The select-list items of the (first) SELECT as the field list holds them.
  std::vector<String> items;
  bool star = false;
  for (Integer i = 0; i < FFieldsList->Count(); ++i) {
    const String item = ItemText(FFieldsList->Strings(i));
    if (item == u"<*>") continue;  // the marker that follows a star
    if (IsStarItem(item)) star = true;
    items.push_back(item);
  }

  if (src->GetExecBlockSupported()) {
    // Count over the statement as a derived table. A derived table needs a distinct name for
    // every column, which the statement's own columns need not have (expressions, the same
    // column twice): the column list after the table's name gives them.
    Integer columns = static_cast<Integer>(items.size());
    if (star) {  // only the statement knows what a star stands for
      columns = 0;
      String info;
      while (src->GetFieldInfo(columns, info)) ++columns;
      if (columns == 0) throw Exception(SDA_CountColumnsUnknown);
    }
    if (columns == 0) throw Exception(SDA_CountColumnsUnknown);
    String r;
    r.reserve(sql.size() + static_cast<std::size_t>(columns) * 6 + 64);
    // A WITH part stays in front, where every server that knows it takes it.
    Integer from = 1;
    const Integer cb = src->GetBegPos(ssCTE), ce = src->GetEndPos(ssCTE);
    if (cb > 0 && ce > cb && ce <= selBeg) {
      AppendTrimmed(r, sql, cb, ce, cuts);
      r += CRLF;
      from = ce;
    }
    r += u"SELECT COUNT( * ) FROM (";
    r += CRLF;
    AppendTrimmed(r, sql, from, Len(sql) + 1, cuts);
    r += CRLF;
    r += u") DA_COUNT_ROWS (";
    for (Integer i = 1; i <= columns; ++i) {
      if (i > 1) r += u", ";
      r += u'F';
      r += IntToStr(i);
    }
    r += u')';
    return r;
  }

  // A server before Firebird 2.
  if (unions) throw Exception(SDA_CountUnionNeedsServer);
  if (grouped) throw Exception(SDA_CountGroupNeedsServer);
  String selectText;
  if (aggregate) {
    // Aggregates without GROUP BY return one row, with source rows or without.
    selectText = u"SELECT 1 + 0 * COUNT( * )";
  } else {
    // SELECT DISTINCT: count the distinct keys of the rows. Each column enters the key at a
    // fixed width behind a marker, "v" and its value cut to the width of its type, or "n"
    // alone for NULL; so no two different rows can give the same key (a separator could occur
    // in a value, and a NULL would make the whole key NULL). Trailing blanks do not count, as
    // they do not for DISTINCT itself.
    if (star) throw Exception(SDA_CountColumnsUnknown);
    selectText = u"SELECT COUNT( DISTINCT ''";
    for (std::size_t i = 0; i < items.size(); ++i) {
      String type;
      Integer width = 255;
      if (src->GetFieldInfo(static_cast<Integer>(i), type)) width = KeyWidth(type);
      selectText += u" || COALESCE( 'v' || CAST( ( " + WithoutAlias(items[i]) + u" ) AS CHAR(" +
                    IntToStr(width) +
                    u") ), 'n' )";
    }
    selectText += u" )";
  }
  return WithSelect(sql, selBeg, selEnd, selectText, cuts);
}

void TDA_SQLStringList::GetSQLOffsetFetch(String& aOffset, String& aFetch) {
  aOffset.clear();
  aFetch.clear();
  const String& sql = SQLText();
  // Drops the leading words given and a trailing ROW, ROWS or ONLY; what is left is the value.
  auto value = [](String v, std::initializer_list<const Char*> Lead) {
    NonLitsUpperCase(v, true);
    v = Trim(v);
    for (const Char* w : Lead) {
      const String word(w);
      if (v.rfind(word, 0) == 0 && (v.size() == word.size() || v[word.size()] <= u' '))
        v = Trim(v.substr(word.size()));
    }
    for (const Char* w : {u"ONLY", u"ROWS", u"ROW"}) {
      const String word(w);
      if (v.size() >= word.size() && v.compare(v.size() - word.size(), word.size(), word) == 0 &&
          (v.size() == word.size() || v[v.size() - word.size() - 1] <= u' '))
        v = Trim(v.substr(0, v.size() - word.size()));
    }
    return v;
  };
  Integer b = 0, e = 0;
  if (FindSQLOffset(sql, b, e)) aOffset = value(SubStrings(sql, b, e), {u"OFFSET"});
  b = e = 0;
  if (FindSQLFetch(sql, b, e)) {
    aFetch = value(SubStrings(sql, b, e), {u"FETCH", u"FIRST", u"NEXT"});
    if (aFetch.empty()) aFetch = u"1";
  }
}
