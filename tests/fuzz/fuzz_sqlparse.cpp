// Fuzz target: the SQL scanner, section finders, readers, writers and extraction helpers on
// arbitrary text. Besides memory errors it checks that every position reported lies inside
// the text and that absent sections are reported as -1.
#include <functional>

#include "Classes.h"
#include "DA_ParseSQL.h"
#include "DA_SQLStringList.h"
#include "Exceptions.h"
#include "FuzzInput.h"
#include "SysUtils.h"

namespace {

// Positions are 1-based. A found section starts inside the text and may end one past its last
// character (Len + 1). A section that is not found must have both ends at -1, which is why callers
// start them at 0.
void CheckSection(bool Found, Integer B, Integer E, Integer Len) {
  if (Found) {
    FUZZ_CHECK(B >= 1 && B <= Len);
    FUZZ_CHECK(E >= B && E <= Len + 1);
  } else {
    FUZZ_CHECK(B == -1 && E == -1);
  }
}

using TFind = std::function<bool(const String&, Integer&, Integer&)>;

// A SQL list on a server with or without derived tables, whose statement has three columns.
class TFuzzList : public TDA_SQLStringList {
public:
  // This is what GetExecBlockSupported reports, so the loop at the end covers both server kinds.
  bool Blocks = false;
  bool GetExecBlockSupported() override { return Blocks; }
  // It answers for indexes 0 to 2 only, always with the same type text.
  bool GetFieldInfo(Integer Index, String& Info) override {
    Info = u"INTEGER";
    return Index >= 0 && Index < 3;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // There is no minimum size: an empty input is parsed as an empty statement.
  if (Size > 64 * 1024) return 0;
  const String sql = FuzzText(Data, Size);
  const Integer len = Length(sql);

  const TFind finders[] = {
      [](const String& S, Integer& B, Integer& E) { return FindSQLCTE(S, B, E); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLSelect(S, B, E, true, 0); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLSelect(S, B, E, false, 0); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLFrom(S, B, E, 0); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLWhere(S, B, E, 0); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLGroup(S, B, E); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLHaving(S, B, E); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLUnion(S, B, E, 0); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLPlan(S, B, E, 0); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLOrder(S, B, E); },
      [](const String& S, Integer& B, Integer& E) { return FindRecordRows(S, B, E); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLForUpdate(S, B, E); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLOffset(S, B, E); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLFetch(S, B, E); },
      [](const String& S, Integer& B, Integer& E) { return FindSQLWithLock(S, B, E); },
      [](const String& S, Integer& B, Integer& E) { return FindExecuteProc(S, B, E); },
  };
  for (const TFind& f : finders) {
    Integer b = 0, e = 0;
    const bool found = f(sql, b, e);
    CheckSection(found, b, e, len);
  }

  {
    // The two inner ranges are checked only when they are not -1. Each must end strictly after its
    // start and within the text.
    Integer b = 0, e = 0, rb, re, cb, ce;
    const bool found = FindExecuteBlock(sql, b, e, rb, re, cb, ce);
    CheckSection(found, b, e, len);
    if (rb != -1) FUZZ_CHECK(rb >= 1 && re > rb && re <= len);
    if (cb != -1) FUZZ_CHECK(cb >= 1 && ce > cb && ce <= len);
  }
  {
    Integer b = 0, e = 0, d, a;
    // The two extra positions, when set, must fall strictly inside the select section.
    if (FindSQLSelect(sql, b, e, d, a, false, 0)) {
      if (d != -1) FUZZ_CHECK(d > b && d < e);
      if (a != -1) FUZZ_CHECK(a > b && a < e);
    }
    Integer fb, fe, sb, se, selB = 0, selE = 0;
    if (FindSQLFirstAndSkip(sql, fb, fe, sb, se, selB, selE)) {
      if (fb != -1) FUZZ_CHECK(fb >= 1 && fe >= fb && fe <= len + 1);
      if (sb != -1) FUZZ_CHECK(sb >= 1 && se >= sb && se <= len + 1);
    }
  }

  // Values and literals from a few starting points.
  for (Integer start : {Integer(1), len / 3, len / 2, len}) {
    // With fewer than 3 characters, len / 3 is 0; with empty text all starts but the first are 0,
    // so positions before the text are probed too.
    Integer b = start, e = 0;
    String v;
    // The start's parity toggles the last flag, so both settings get exercised.
    if (GetSQLValue(sql, b, e, v, u':', (start & 1) != 0))
      FUZZ_CHECK(b >= 1 && e > b && e <= len + 1);
    b = start;
    if (GetNextLiteral(sql, b, e, v, false)) FUZZ_CHECK(b >= 1 && e > b && e <= len);
    Integer p = start;
    String item;
    GetItem(sql, p, 0, item);
    // Only start 1 on empty text has start > len, and there p may come back as 2.
    FUZZ_CHECK(p >= 1 && p <= len + 1 + (start > len ? 1 : 0));
    p = start;
    SkipStuff(sql, p, 0, true, true, true, true);
  }

  // These extraction and stripping helpers only have to run without memory errors; one list is
  // reused and its contents are not checked.
  TStringList list;
  GetRelAliasList(sql, &list);
  GetSQLForUpdateColumns(sql, &list);
  ExtractItemsIntoList(sql, &list, true, true, true, true, String());
  ExtractFieldsIntoList(sql, &list, Size & 1);
  StripLitsAndRounds(sql, true, true);
  SupplySingleCharDots(sql);

  // The setters are chained on one copy, so each rewrites the statement the previous one produced,
  // including ones that clear a section.
  String w = sql;
  SetSQLWhere(w, u"WHERE 1 = 1");
  SetSQLOrder(w, u"ORDER BY 1");
  SetSQLSelect(w, u"SELECT COUNT( * )");
  SetSQLPlan(w, String());
  SetSQLForUpdate(w, String());

  // The row-count statement in both forms: built or refused with an error, nothing else.
  for (const bool blocks : {false, true}) {
    TFuzzList l;
    l.Blocks = blocks;
    l.SetText(sql);
    try {
      const String count = l.GetParsedSQLInfo()->GetCountSQL();
      // When the list finds no select section, the count statement must come out empty; refusing
      // with an Exception is also allowed.
      if (l.GetBegPos(ssSelect) <= 0) FUZZ_CHECK(count.empty());
    } catch (const Exception&) {
    }
    String offset, fetch, rowBeg, rowEnd;
    // The offset, fetch and row helpers only have to run without memory errors.
    l.GetSQLOffsetFetch(offset, fetch);
    l.GetRecordRows(rowBeg, rowEnd);
  }
  return 0;
}
