// List-link parameters inside one text, link names and their hash.
#include <gtest/gtest.h>

#include "DA_Parse.h"
#include "Exceptions.h"

namespace {

struct TParam {
  bool Found;
  String Value;
  bool Terminated;
  // Begin and End are character positions in the text: for "A=1;B=2", item A gives Begin 1 and End
  // 4 (its ';'), and item B gives Begin 5 and End 8 (one past the last character).
  Integer Begin, End;
};

// ExtractListLinkParam returns the found flag and writes the other outputs through references; p{}
// makes any field the call leaves unwritten zero or empty.
TParam Extract(const String& Text, const String& Name) {
  TParam p{};
  p.Found = ExtractListLinkParam(Text, Name, p.Begin, p.Terminated, p.Value, p.End);
  return p;
}

TEST(DaListLinkParams, Reading) {
  struct Case {
    const Char* Text;
    const Char* Name;
    bool Found;
    String Value;
  };
  // A name matches only a whole item and ignores letter case, so "key" finds KEY but "KE" and the
  // "LEN" in "LENGTH" do not. A bare item is found with an empty value. A value may join quoted
  // literals ('' stands for one quote), #n character codes, || and backslash escapes.
  const Case cases[] = {
      {u"KEY;LEN=10;", u"LEN", true, u"10"},
      {u"KEY;LEN=10;", u"key", true, u""},
      {u"KEY;LEN=10;", u"KE", false, u""},
      {u"LENGTH=5", u"LEN", false, u""},
      {u"X=ABC", u"AB", false, u""},
      {u"X=1 AB", u"AB", false, u""},     // inside a value, not a parameter
      {u"A B=2", u"B", true, u"2"},       // blank-separated items
      {u"N = 7 ;M", u"N", true, u" 7 "},  // the value is kept as written
      {u"S='a;b';T=1", u"S", true, u"a;b"},
      {u"S='a;b';T=1", u"T", true, u"1"},
      {u"S='it''s' || 'x';", u"S", true, u"it'sx"},
      {u"S=#13#10;", u"S", true, u"\r\n"},
      {u"S='a'#9'b'", u"S", true, u"a\tb"},
      {u"S=#45x", u"S", true, u"-x"},
      {u"S=a#65#", u"S", true, u"aA#"},
      {u"S=\\K\\N\\\\", u"S", true, u"\n\r\\"},
      {u"S=a\\;b;T", u"S", true, u"a;b"},  // an escaped ";" stays in the value
      {u"S='bad;T=1", u"T", true, u"1"},   // another entry's bad literal is passed over
      // A quote starts a literal only at the start of a value.
      {u"P=it's;Q=1", u"P", true, u"it's"},
      {u"P=it's;Q=1", u"Q", true, u"1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text) + " / " + StringToUtf8(c.Name));
    TParam p = Extract(c.Text, c.Name);
    EXPECT_EQ(p.Found, c.Found);
    EXPECT_EQ(p.Value, c.Value);
  }
  // The same unclosed literal that is passed over when looking for T raises once S itself must be
  // decoded.
  try {
    Extract(u"S='bad;T=1", u"S");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Invalid param value format");
  }

  TParam p = Extract(u"A=1;B=2", u"B");
  EXPECT_EQ(p.Begin, 5);
  EXPECT_EQ(p.End, 8);
  // Terminated tells whether a ';' closes the item: A stops at the ';' in position 4, while B runs
  // to the end of the text.
  EXPECT_FALSE(p.Terminated);
  p = Extract(u"A=1;B=2", u"A");
  EXPECT_EQ(p.Begin, 1);
  EXPECT_EQ(p.End, 4);
  EXPECT_TRUE(p.Terminated);
}

TEST(DaListLinkParams, Writing) {
  struct Case {
    const Char* Text;
    const Char* Name;
    const Char* Value;
    bool Changed;
    const Char* Result;
  };
  // A written value is always quoted, with control characters as #n and quotes doubled. Writing
  // the same value reports no change. A new item is appended after a ';', which is added only if
  // the text lacks one at its end.
  const Case values[] = {
      {u"KEY;LEN=10;", u"LEN", u"20", true, u"KEY;LEN='20';"},
      {u"KEY;LEN='20';", u"len", u"20", false, u"KEY;LEN='20';"},
      {u"KEY;LEN=10;", u"NEW", u"x", true, u"KEY;LEN=10;NEW='x'"},
      {u"A", u"B", u"1", true, u"A;B='1'"},
      {u"", u"B", u"1", true, u"B='1'"},
      {u"A=\\;", u"B", u"1", true, u"A=\\;;B='1'"},
      {u"V=1", u"V", u"a\nb'c", true, u"V='a'#10'b''c'"},
      {u"KEY LEN=10", u"KEY", u"x", true, u"KEY='x'; LEN=10"},  // LEN stays an item of its own
  };
  // Each written value must read back unchanged through Extract.
  for (const auto& c : values) {
    String s = c.Text;
    EXPECT_EQ(SetListLinkParamValue(s, c.Name, c.Value), c.Changed) << StringToUtf8(c.Text);
    EXPECT_EQ(s, c.Result);
    EXPECT_EQ(Extract(s, c.Name).Value, c.Value) << "reads back";
  }
  // Rewriting KEY inserts "; " so LEN, which was only blank-separated, stays a separate item.
  EXPECT_EQ(Extract(u"KEY='x'; LEN=10", u"LEN").Value, u"10");

  const struct {
    const Char* Text;
    const Char* Name;
    bool Set;
    bool Changed;
    const Char* Result;
  } flags[] = {
      {u"KEY;LEN=10;", u"KEY", false, true, u"LEN=10;"},
      {u"LEN=10;", u"KEY", false, false, u"LEN=10;"},
      {u"LEN=10;", u"FLAG", true, true, u"LEN=10;FLAG"},
      {u"LEN=10", u"FLAG", true, true, u"LEN=10;FLAG"},
      {u"LEN=10;FLAG", u"flag", true, false, u"LEN=10;FLAG"},
      {u"A=1;B=2", u"B", false, true, u"A=1;"},
  };
  // Clearing a flag removes its item; when B was last, the ';' before it stays, giving "A=1;".
  // Setting a flag that is present in any letter case reports no change.
  for (const auto& c : flags) {
    String s = c.Text;
    EXPECT_EQ(SetListLinkParamIsSet(s, c.Name, c.Set), c.Changed) << StringToUtf8(c.Text);
    EXPECT_EQ(s, c.Result);
  }

  String s = u"A=1;B='x;y';C";
  // The ';' inside B's quoted literal does not end the item, so the whole of B and its terminator
  // go.
  RemoveListLinkParam(s, u"B");
  EXPECT_EQ(s, u"A=1;C");
  RemoveListLinkParam(s, u"Z");
  EXPECT_EQ(s, u"A=1;C");
}

TEST(DaListLinkParams, CharacterEscapes) {
  EXPECT_EQ(GetCharValue(u'A'), Char(0));
  EXPECT_EQ(GetCharValue(u'['), Char(26));
  EXPECT_EQ(GetCharValue(u'a'), u'a');
  // \N gives a carriage return. #65# gives 'A' and consumes the closing #. #1234 reads at most
  // three digits, giving '{' and then '4'. A trailing backslash is kept.
  EXPECT_EQ(GetCharValues(u"a\\Nb#65#c#1234\\"), u"a\rbA#c{4\\");
}

TEST(DaLinkNames, SplitAndJoin) {
  struct Case {
    const Char* Text;
    const Char* RelAlias;
    const Char* ColAlias;
    const Char* RelName;
    const Char* ColName;
  };
  // A name has the form [relalias.colalias]rel.col. Dots and ']' inside double quotes do not split
  // it, and JoinLinkNames rebuilds each text exactly.
  const Case cases[] = {
      {u"[A.B]REL.COL", u"A", u"B", u"REL", u"COL"},
      {u"[A]COL", u"A", u"", u"", u"COL"},
      {u"[A]REL.COL", u"A", u"", u"REL", u"COL"},
      {u"REL.COL", u"", u"", u"REL", u"COL"},
      {u"COL", u"", u"", u"", u"COL"},
      {u"\"X.Y\"", u"", u"", u"", u"\"X.Y\""},
      {u"[\"a.b\".C]\"r.s\".\"c.d\"", u"\"a.b\"", u"C", u"\"r.s\"", u"\"c.d\""},
      {u"[\"a]b\"]C", u"\"a]b\"", u"", u"", u"C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    String ra, ca, rn, cn;
    SplitLinkNames(c.Text, ra, ca, rn, cn);
    EXPECT_EQ(ra, c.RelAlias);
    EXPECT_EQ(ca, c.ColAlias);
    EXPECT_EQ(rn, c.RelName);
    EXPECT_EQ(cn, c.ColName);
    EXPECT_EQ(JoinLinkNames(ra, ca, rn, cn), c.Text);
  }
  // An empty relation alias still writes its dot, so the column alias stays second.
  EXPECT_EQ(JoinLinkNames(u"", u"B", u"", u"C"), u"[.B]C");

  String name, value;
  bool found = false;
  // The split is made at the first separator outside quotes. The name is trimmed but the value
  // keeps its leading blank. Without a separator, found is false and the trimmed text is the name.
  SplitStrLinkValue(u" NAME = v=1", name, value, u'=', found);
  EXPECT_TRUE(found);
  EXPECT_EQ(name, u"NAME");
  EXPECT_EQ(value, u" v=1");
  SplitStrLinkValue(u"\"A=B\"=1", name, value);
  EXPECT_EQ(name, u"\"A=B\"");
  EXPECT_EQ(value, u"1");
  SplitStrLinkValue(u" NAME ", name, value, u'=', found);
  EXPECT_FALSE(found);
  EXPECT_EQ(name, u"NAME");
  EXPECT_EQ(value, u"");
}

TEST(DaLinkNames, IdentifierComparison) {
  struct Case {
    const Char* A;
    const Char* B;
    bool Same;
  };
  // Unquoted parts are trimmed and compared without case, while quoted parts keep their case, so
  // "cust" in quotes differs from CUST.
  const Case cases[] = {
      {u"cust.name", u"CUST.NAME", true},   {u"\"CUST\".\"NAME\"", u"cust.name", true},
      {u" Cust.Name ", u"CUST.NAME", true}, {u"\"cust\".name", u"CUST.NAME", false},
      {u"CUST.NAME", u"CUST.NAMES", false}, {u"NAME", u"CUST.NAME", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareLinkIdentifier(c.A, c.B) == 0, c.Same)
        << StringToUtf8(c.A) << " / " << StringToUtf8(c.B);
  // Only the names before '=' are compared.
  EXPECT_EQ(CompareStrLinkIdentifier(u"cust.name=1", u"CUST.NAME=2"), 0);
  EXPECT_NE(CompareStrLinkIdentifier(u"a=1", u"b=1"), 0);
  EXPECT_LT(CompareLinkIdentifier(u"A", u"B"), 0);
}

TEST(DaLinkNames, HashIsFixed) {
  // The values are part of stored schema caches: they must never change.
  EXPECT_EQ(GetHash(u""), 0u);
  EXPECT_EQ(GetHash(u"A"), 5507428u);
  EXPECT_EQ(GetHash(u"NAME"), 2666633698u);
  EXPECT_EQ(GetHash(u"CUSTOMER"), 692944257u);
  EXPECT_EQ(GetHash(u"RDB$RELATION_NAME"), 2349171947u);
  EXPECT_EQ(GetHash(u"Žluťoučký kůň"), 382303336u);
  // String(s, 1) is needed for "\0", because char_traits length would give an empty string, which
  // hashes to 0.
  for (const Char* s : {u"\0", u"x", u"\xFFFF\xFFFF", u"0"})
    EXPECT_NE(GetHash(String(s, s[0] == 0 ? 1 : std::char_traits<Char>::length(s))), 0u);
}

}  // namespace
