// Client SQL to server SQL and back, comment stripping and macro expansion.
#include <gtest/gtest.h>

#include "Classes.h"
#include "DA_ParseSQL.h"
#include "SysUtils.h"
#include "section_fixture.h"

namespace {

using sqltest::Joined;
using testsupport::U8;

// TServer holds the results of one MakeServerSQL call: the server text, the parameter, field and
// token lists each joined into one text, the comment length and the call's return value.
struct TServer {
  String SQL;
  String Params, Fields, Tokens;
  Integer CommentLen = 0;
  // Moved is what MakeServerSQL returns. The old-order cases expect 1, for the single select-list
  // parameter moved behind the others, and the current order expects 0.
  Integer Moved = 0;
};

// With its defaults, Convert keeps comments, uses the current parameter order, takes ':' as the
// parameter character and asks for no tokens.
TServer Convert(const String& Client, bool KeepComments = true, bool OldOrder = false,
                Char ParamChar = u':', Integer TokensWanted = 0) {
  TStringList params, fields, tables, tokens;
  // The stale entry makes the count check below show that the call clears the tables list rather
  // than appending to it.
  tables.Add(u"stale");
  TServer r;
  r.Moved = MakeServerSQL(Client, &params, &fields, &tables, r.SQL, ParamChar, KeepComments,
                          r.CommentLen, &tokens, TokensWanted, OldOrder);
  EXPECT_EQ(tables.Count(), 0);
  r.Params = Joined(params);
  r.Fields = Joined(fields);
  r.Tokens = Joined(tokens);
  return r;
}

}  // namespace

TEST(ServerSQL, ParametersBecomeNamedMarkers) {
  struct Case {
    const char* Name;
    String Client;
    String Server;
    String Params;
  };
  const Case cases[] = {
      {"named, select-list and unnamed", u"SELECT :P1 AS X, A FROM T WHERE B = :P2 AND C = ?",
       u"SELECT ?/* P1 */ AS X, A FROM T WHERE B = ?/* P2 */ AND C = ?/* PRM_2 */", u"P1|P2|PRM_2"},
      {"existing name comment kept", u"SELECT A FROM T WHERE X = ?/* KEY */ AND Y=?/* K */",
       u"SELECT A FROM T WHERE X = ?/* KEY */ AND Y=?/* K */", u"KEY|K"},
      {"parameters in literals and comments are text",
       u"SELECT ':P', \":Q\" FROM T /* :R */ -- :S\r\nWHERE A = :A",
       u"SELECT ':P', \":Q\" FROM T /* :R */ -- :S\r\nWHERE A = ?/* A */", u"A"},
      {"quoted name", u"UPDATE T SET A = :\"My Name\" WHERE B = :\"T\".\"C\"x",
       u"UPDATE T SET A = ?/* \"My Name\" */ WHERE B = ?/* \"T\".\"C\" */x",
       u"\"My Name\"|\"T\".\"C\""},
      {"name ends at a delimiter", u"INSERT INTO T VALUES (:A,:B)",
       u"INSERT INTO T VALUES (?/* A */,?/* B */)", u"A|B"},
      {"square brackets are copied", u"SELECT A[:X] FROM T", u"SELECT A[:X] FROM T", u""},
      {"execute block body passes unchanged",
       u"EXECUTE BLOCK (X INTEGER = :X, Y INTEGER = ?)\r\nRETURNS (R INTEGER)\r\nAS\r\n"
       u"BEGIN\r\n  R = :X + :Y; // sum\r\n  SUSPEND;\r\nEND",
       u"EXECUTE BLOCK (X INTEGER = ?/* X */, Y INTEGER = ?/* PRM_1 */)\r\nRETURNS (R "
       u"INTEGER)\r\nAS\r\n"
       u"BEGIN\r\n  R = :X + :Y; // sum\r\n  SUSPEND;\r\nEND",
       u"X|PRM_1"},
      {"line comment right after a name",
       u"SELECT A FROM T WHERE A = :P-- note :x\n AND B = 1",
       u"SELECT A FROM T WHERE A = ?/* P */-- note :x\n AND B = 1", u"P"},
      {"block comment right after a name", u"SELECT A FROM T WHERE A = :P/* :x */",
       u"SELECT A FROM T WHERE A = ?/* P *//* :x */", u"P"},
      {"a name comment needs its blank", u"SELECT A FROM T WHERE A = ?/*KEY*/",
       u"SELECT A FROM T WHERE A = ?/* PRM_0 *//*KEY*/", u"PRM_0"},
      {"a comment of several words names nothing", u"WHERE A = ?/* the key */ AND B = :B",
       u"WHERE A = ?/* PRM_0 *//* the key */ AND B = ?/* B */", u"PRM_0|B"},
      {"a comment holding a parameter names nothing", u"WHERE A = ?/* :A */",
       u"WHERE A = ?/* PRM_0 *//* :A */", u"PRM_0"},
      {"empty text", u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TServer s = Convert(c.Client);
    EXPECT_EQ(s.SQL, c.Server);
    EXPECT_EQ(s.Params, c.Params);
    // Server text converts to itself: the name comments are read back, not added again.
    const TServer again = Convert(s.SQL);
    EXPECT_EQ(again.SQL, s.SQL);
    EXPECT_EQ(again.Params, s.Params);
  }
}

// With OldOrder, select-list parameters go after all the others: P1 moves behind P2 and PRM_2. The
// unnamed marker keeps the name PRM_2 from its place in the text.
TEST(ServerSQL, OldParameterOrderMovesSelectListParameters) {
  const String client = u"SELECT :P1 AS X, A FROM T WHERE B = :P2 AND C = ?";
  TServer s = Convert(client, true, true);
  EXPECT_EQ(U8(s.Params), "P2|PRM_2|P1");
  EXPECT_EQ(s.Moved, 1);
  EXPECT_EQ(Convert(client, true, false).Moved, 0);
  // FIRST's parameter stands before the select list proper.
  s = Convert(u"SELECT FIRST :N SKIP 2 DISTINCT A, :Q FROM T WHERE C = :C", true, true);
  EXPECT_EQ(U8(s.Params), "N|C|Q");
  EXPECT_EQ(s.Moved, 1);
}

TEST(ServerSQL, CommentsKeptConvertedOrDropped) {
  struct Case {
    const char* Name;
    String Client;
    bool Keep;
    String Server;
    Integer CommentLen;
  };
  const Case cases[] = {
      {"slash comment becomes a block comment", u"SELECT A // note\r\nFROM T", true,
       u"SELECT A /* note */\r\nFROM T", 10},
      {"slash comment at the end", u"SELECT A FROM T // note", true, u"SELECT A FROM T /* note */",
       10},
      {"star-slash inside a slash comment", u"A // x */ y\nB", true, u"A /* x * / y */\nB", 13},
      {"dash comment stays", u"SELECT A -- note\r\nFROM T", true, u"SELECT A -- note\r\nFROM T", 7},
      {"block comment stays", u"SELECT /*+ x */ A FROM T", true, u"SELECT /*+ x */ A FROM T", 8},
      {"dropped comments keep their line break", u"SELECT A -- note\r\nFROM T // x\nWHERE 1=1",
       false, u"SELECT A \r\nFROM T \nWHERE 1=1", 0},
      {"tokens do not merge", u"SELECT A/*x*/B FROM T", false, u"SELECT A B FROM T", 0},
      {"comments after comments", u"SELECT A/*x*//*y*/B FROM T", false, u"SELECT A B FROM T", 0},
      {"delimiters need no blank", u"SELECT (A)/*x*/,B FROM T", false, u"SELECT (A),B FROM T", 0},
      {"open block comment", u"SELECT A /* open", false, u"SELECT A ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TServer s = Convert(c.Client, c.Keep);
    EXPECT_EQ(s.SQL, c.Server);
    EXPECT_EQ(s.CommentLen, c.CommentLen);
  }
}

// Each expected field is a select item as written: the comment is removed, the blanks around the
// item stay, and it is quoted with doubled apostrophes, with line breaks as #13#10 outside the
// quotes. A star adds a leading '<*>' entry, while FIRST, SKIP and DISTINCT are not fields.
TEST(ServerSQL, FieldListAndTokens) {
  struct Case {
    const char* Name;
    String Client;
    String Fields;
  };
  const Case cases[] = {
      {"blanks as written, comment removed", u"SELECT A, B /* x */ , (C + D) AS E FROM T",
       u"'A'|' B  '|' (C + D) AS E '"},
      {"lone star", u"SELECT * FROM T", u"'<*>'|'* '"},
      {"qualified star and functions", u"SELECT T.*, COUNT(*), F(1, 2) FROM T",
       u"'<*>'|'T.*'|' COUNT(*)'|' F(1, 2) '"},
      {"distinct, first and skip are not fields", u"SELECT FIRST 10 SKIP (5) DISTINCT A,B FROM T",
       u"'A'|'B '"},
      {"comment at the start of the list", u"SELECT /* c */ A, 'x,y' Q FROM T",
       u"'A'|' ''x,y'' Q '"},
      {"comment between words", u"SELECT A/*c*/B FROM T", u"'A B '"},
      {"line break in a field", u"SELECT A,\r\n  B\r\nFROM T", u"'A'|#13#10'  B'#13#10"},
      {"parameters as written", u"SELECT :P, ? FROM T", u"':P'|' ? '"},
      {"no from", u"SELECT 1", u"'1'"},
      {"cte: the main select", u"WITH X AS (SELECT A, B FROM T) SELECT A FROM X", u"'A '"},
      {"execute block returns", u"EXECUTE BLOCK RETURNS (A INTEGER, B VARCHAR(10)) AS BEGIN END",
       u"'A INTEGER'|' B VARCHAR(10)'"},
      {"not a select", u"DELETE FROM T WHERE A = 1", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Convert(c.Client, true).Fields, c.Fields);
  }
  // A limit of 6 stops the token list after six tokens. The literal, the comment, the parameter,
  // operators and [D] are not tokens, so a limit of 99 yields all eight tokens of the second
  // statement.
  const TServer s =
      Convert(u"SELECT A.B, 'lit' FROM T /* X */ WHERE C = :P AND [D] = 1", true, false, u':', 6);
  EXPECT_EQ(U8(s.Tokens), "SELECT|A.B|FROM|T|WHERE|C");
  EXPECT_EQ(U8(Convert(u"SELECT A FROM T WHERE C = :P AND [D] = 1", true, false, u':', 99).Tokens),
            "SELECT|A|FROM|T|WHERE|C|AND|1");
}

// With '@' as the parameter character, only @B becomes a marker and ":C" stays text. On the way
// back no blank is added after B because one already follows it.
TEST(ServerSQL, OtherParameterCharacter) {
  const TServer s = Convert(u"SELECT A FROM T WHERE B = @B AND C = :C", true, false, u'@');
  EXPECT_EQ(U8(s.SQL), "SELECT A FROM T WHERE B = ?/* B */ AND C = :C");
  String client;
  MakeClientSQL(s.SQL, client, u'@');
  EXPECT_EQ(U8(client), "SELECT A FROM T WHERE B = @B AND C = :C");
}

TEST(ServerSQL, StripComments) {
  EXPECT_EQ(U8(StripComments(u"SELECT A /* c */ FROM T -- x\r\nWHERE B = ? AND C = :C")),
            "SELECT A  FROM T \r\nWHERE B = ?/* PRM_0 */ AND C = :C");
  EXPECT_EQ(U8(StripComments(u"SELECT A/**/B")), "SELECT A B");
  EXPECT_EQ(U8(StripComments(u"")), "");
}

// Server text to client text and back keeps the parameters: only a comment that is a name
// names its marker, on both ways.
TEST(ClientSQL, TheWayBackKeepsTheParameterList) {
  // Comments that are not names (several words, a parameter, or "KEY" without its blanks) stay
  // comments in both directions. The unnamed marker therefore gets the same generated name from
  // the server text and from its client form.
  for (const String& server :
       {String(u"WHERE A = ?/* the key */"), String(u"WHERE A = ?/* :A */"),
        String(u"WHERE A = ?/* KEY */"), String(u"WHERE A = ?/*KEY*/"),
        String(u"WHERE A = ?/* KEY*/ AND B = ?/* \"T\".\"C\" */")}) {
    SCOPED_TRACE(U8(server));
    const TServer first = Convert(server);
    String client;
    MakeClientSQL(server, client, u':');
    const TServer again = Convert(client);
    EXPECT_EQ(U8(again.Params), U8(first.Params));
  }
}

TEST(ClientSQL, BackFromServerText) {
  struct Case {
    const char* Name;
    String Server;
    String Client;
  };
  const Case cases[] = {
      {"name comment", u"SELECT * FROM T WHERE A = ?/* A */", u"SELECT * FROM T WHERE A = :A "},
      {"blanks inside the comment", u"WHERE A = ?  /*   KEY   */ AND B = 1",
       u"WHERE A = :KEY AND B = 1"},
      {"quoted name", u"WHERE A = ?/* \"My Name\" */)", u"WHERE A = :\"My Name\")"},
      {"quoted qualified name", u"WHERE A = ?/* \"T\".\"C\" */", u"WHERE A = :\"T\".\"C\""},
      {"marker in a literal", u"WHERE A = '?/* A */'", u"WHERE A = '?/* A */'"},
      {"marker without a name", u"WHERE A = ? AND B = 1", u"WHERE A = ? AND B = 1"},
      {"a comment of several words", u"WHERE A = ?/* the key */", u"WHERE A = ?/* the key */"},
      {"a comment holding a parameter", u"WHERE A = ?/* :A */", u"WHERE A = ?/* :A */"},
      {"no blank after the comment's start", u"WHERE A = ?/*KEY */", u"WHERE A = ?/*KEY */"},
      {"no blank before the comment's end", u"WHERE A = ?/* KEY*/", u"WHERE A = ?/* KEY*/"},
      {"slash comment dropped", u"SELECT A // x\r\nFROM T", u"SELECT A \r\nFROM T"},
      {"other comments kept", u"SELECT A -- x ?/* Q */\r\n/* ? */FROM T",
       u"SELECT A -- x ?/* Q */\r\n/* ? */FROM T"},
      {"empty", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    String client = u"junk";
    MakeClientSQL(c.Server, client, u':');
    EXPECT_EQ(client, c.Client);
  }
  // Client -> server -> client -> server gives the same server text.
  const String original =
      u"SELECT :A, \"B\" FROM T WHERE C = :\"My C\" AND D = ? -- end\r\nORDER BY 1";
  const TServer s1 = Convert(original);
  String client;
  MakeClientSQL(s1.SQL, client, u':');
  const TServer s2 = Convert(client);
  EXPECT_EQ(U8(s2.Params), U8(s1.Params));
  // The way back writes a blank after a name only where none follows: round trips change
  // nothing after the first.
  String client2;
  MakeClientSQL(s2.SQL, client2, u':');
  EXPECT_EQ(U8(client2), U8(client));
  const TServer s3 = Convert(client2);
  EXPECT_EQ(U8(s3.SQL), U8(s2.SQL));
  // Each text must reach a fixed point after one trip: converting and going back a second time
  // gives the same client text as the first.
  for (const String& text :
       {String(u"WHERE A = :A"), String(u"WHERE A = :A AND B = :B"),
        String(u"WHERE A = :A\r\nAND B = (:B)"), String(u"SELECT :A, :B FROM T")}) {
    SCOPED_TRACE(U8(text));
    String c1, c2;
    MakeClientSQL(Convert(text).SQL, c1, u':');
    MakeClientSQL(Convert(c1).SQL, c2, u':');
    EXPECT_EQ(U8(c2), U8(c1));
  }
}

// values maps M to x, makes OUTER and INNER nest, makes SELF refer to itself, and returns any
// other name in brackets, so each expectation shows the name exactly as the scanner cut it.
TEST(Macros, SubstMacros) {
  auto values = [](const String& Name) -> String {
    if (Name == u"M") return u"x";
    if (Name == u"OUTER") return u"(<<M>> + <<INNER>>)";
    if (Name == u"INNER") return u"\"<<M>>\" || '<<M>>'";
    if (Name == u"SELF") return u"<<SELF>>!";
    if (Name == u"T.\"A b\"") return u"quoted";
    return u"[" + Name + u"]";
  };
  struct Case {
    const char* Name;
    String SQL;
    String Begin, End;
    bool IgnoreQuoted;
    String Expected;
  };
  // One-character markers must appear doubled, so "<M>" stays and "<<M>>" expands. An empty begin
  // marker leaves the text unchanged. SELF gains one "!" per round until the expansion stops with
  // its marker still present.
  const Case cases[] = {
      {"simple", u"A <<M>> B", u"<<", u">>", false, u"A x B"},
      {"one-character markers count doubled", u"A <M> <<M>> B", u"<", u">", false, u"A <M> x B"},
      {"unclosed", u"A << B", u"<<", u">>", false, u"A << B"},
      {"stopped by a character that cannot be in a name", u"IF A <<= B>> C", u"<<", u">>", false,
       u"IF A <<= B>> C"},
      {"name characters", u"<<a1:#%,-._|~ z>>", u"<<", u">>", false, u"[a1:#%,-._|~ z]"},
      {"quoted part of a name", u"<<T.\"A b\">>", u"<<", u">>", false, u"quoted"},
      {"values expand in turn, quoted text kept", u"<<OUTER>>", u"<<", u">>", false,
       u"(x + \"<<M>>\" || 'x')"},
      {"double quotes ignored on request", u"\"<<M>>\" '<<M>>'", u"<<", u">>", true,
       u"\"<<M>>\" 'x'"},
      {"double quotes searched otherwise", u"\"<<M>>\"", u"<<", u">>", false, u"\"x\""},
      {"self reference stops", u"<<SELF>>", u"<<", u">>", false, u"<<SELF>>!!!!!!!!!!!!!!!!!"},
      {"other markers", u"SELECT %%TAB## FROM", u"%%", u"##", false, u"SELECT [TAB] FROM"},
      {"empty marker", u"A <<M>>", u"", u">>", false, u"A <<M>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SubstMacros(c.SQL, values, c.Begin, c.End, c.IgnoreQuoted), c.Expected);
  }
  // With a default TDA_GetMacroProc() the result is empty text, not the input.
  EXPECT_EQ(U8(SubstMacros(u"A <<M>>", TDA_GetMacroProc(), u"<<", u">>", false)), "");
  // A value naming itself twice would double at every level: the expansion stops early.
  Integer calls = 0;
  auto twice = [&calls](const String&) -> String {
    ++calls;
    return u"<<T>><<T>>";
  };
  const String r = SubstMacros(u"<<T>>", twice, u"<<", u">>", false);
  // Unbounded, each level would double the text; the limits on the number of callbacks and on the
  // length of the result show that the expansion was cut off.
  EXPECT_LE(calls, 2 * 4096 + 16);
  EXPECT_GT(Length(r), 0);
  EXPECT_LT(Length(r), 200000);
}
