// Link entries: normal forms, hashes and the loose and exact matching rules.
#include <gtest/gtest.h>

#include <memory>

#include "DA_StringList.h"

namespace {

std::unique_ptr<TDA_LinkNode> Node(const String& Link, bool StoresDBNames = true,
                                   bool CaseSensitive = false) {
  // The list's flags are the two arguments; the other CreateLink arguments are fixed. The caller
  // owns the returned node.
  return std::unique_ptr<TDA_LinkNode>(
      TDA_LinkNode::CreateLink(Link, StoresDBNames, CaseSensitive, false, nullptr));
}

TEST(DaLinkNode, PartsNormalFormsAndAliasRecord) {
  // The bracket holds the relation alias and the column alias. The text after it is the relation
  // and the column.
  auto n = Node(u"[c.n]cust.\"Name\"");
  ASSERT_TRUE(n->HasAlias());
  EXPECT_EQ(n->GetRelAlias(), u"c");
  EXPECT_EQ(n->GetRelAliasNorm(), u"C");
  EXPECT_EQ(n->GetColAliasNorm(), u"N");
  EXPECT_EQ(n->NameInfo.RelName, u"cust");
  EXPECT_EQ(n->NameInfo.RelNorm, u"CUST");
  EXPECT_EQ(n->NameInfo.ColName, u"\"Name\"");
  EXPECT_EQ(n->NameInfo.ColNorm, u"Name");  // a quoted identifier keeps its case
  // The hash is taken from the normal form, without the quotes.
  EXPECT_EQ(n->NameInfo.ColHash, GetHash(u"Name"));
  EXPECT_EQ(n->GetLink(), u"[c.n]cust.\"Name\"");

  // SetLink parses the new text again. A link with no dot and no bracket has no relation and no
  // alias, so their hashes are 0.
  n->SetLink(u"NAME");
  EXPECT_FALSE(n->HasAlias());
  EXPECT_EQ(n->GetRelAlias(), u"");
  EXPECT_EQ(n->GetRelAliasHash(), 0u);
  EXPECT_EQ(n->NameInfo.RelHash, 0u);
  EXPECT_NE(n->NameInfo.ColHash, 0u);

  // Case is kept only for a case-sensitive list that does not store database names.
  EXPECT_EQ(Node(u"Cust.Name", false, true)->NameInfo.ColNorm, u"Name");
  EXPECT_EQ(Node(u"Cust.Name", false, false)->NameInfo.ColNorm, u"NAME");
  EXPECT_EQ(Node(u"Cust.Name", true, true)->NameInfo.ColNorm, u"NAME");
}

TEST(DaLinkNode, Matching) {
  struct Case {
    const Char* Self;
    const Char* Other;
    bool Loose;
    bool Exact;
  };
  // Unquoted names match without regard to case, while a quoted "cust" keeps its lower case and so
  // fails to match CUST. An aliased node matches its alias form or its plain name loosely but not
  // exactly; a name without a relation matches one with a relation only loosely; different
  // relations never match.
  const Case cases[] = {
      {u"CUST.NAME", u"cust.name", true, true},
      {u"CUST.NAME", u"\"CUST\".\"NAME\"", true, true},
      {u"CUST.NAME", u"\"cust\".NAME", false, false},
      {u"[C.N]CUSTOMER.NAME", u"C.N", true, false},
      {u"[C.N]CUSTOMER.NAME", u"CUSTOMER.NAME", true, false},
      {u"[C.N]CUSTOMER.NAME", u"[c.n]customer.name", true, true},
      {u"[C.N]CUSTOMER.NAME", u"[C.N]ORDERS.NAME", true, false},
      {u"CUSTOMER.NAME", u"NAME", true, false},
      {u"NAME", u"CUSTOMER.NAME", true, false},
      {u"ORDERS.NAME", u"CUSTOMER.NAME", false, false},
      {u"NAME", u"name", true, true},  // two empty relations: equal only when exact
      {u"NAME", u"OTHER", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Self) + " / " + StringToUtf8(c.Other));
    auto a = Node(c.Self), b = Node(c.Other);
    EXPECT_EQ(a->NodesMatch(b.get(), false), c.Loose);
    EXPECT_EQ(a->NodesMatch(b.get(), true), c.Exact);
  }
  // A case-sensitive list that does not store database names keeps case, so Name and NAME fail
  // even the loose match.
  EXPECT_FALSE(Node(u"Name", false, true)->NodesMatch(Node(u"NAME", false, true).get(), false));
}

TEST(DaLinkNode, MatchLevels) {
  Integer ra, ca, rn, cn, ran, can, rna, cna;
  // Returns the match result and writes the eight levels into the outer variables.
  auto levels = [&](const Char* Self, const Char* Other, bool Exact) {
    auto a = Node(Self), b = Node(Other);
    return a->NodesMatch(b.get(), ra, ca, rn, cn, ran, can, rna, cna, Exact);
  };
  EXPECT_TRUE(levels(u"NAME", u"CUSTOMER.NAME", false));
  EXPECT_EQ(cn, 3);
  EXPECT_EQ(rn, 1);
  EXPECT_FALSE(levels(u"ORDERS.NAME", u"CUSTOMER.NAME", false));
  EXPECT_EQ(cn, 3);
  EXPECT_EQ(rn, 2);
  EXPECT_TRUE(levels(u"[C.N]CUSTOMER.NAME", u"C.N", false));
  EXPECT_EQ(can, 3);
  EXPECT_EQ(ran, 3);
  // cn read 3 after the earlier call, so reading 0 here shows that each call writes the levels
  // afresh.
  EXPECT_EQ(cn, 0);  // never compared
  EXPECT_TRUE(levels(u"[C.N]R.X", u"[C.N]R.X", true));
  EXPECT_EQ(ra, 3);
  EXPECT_EQ(ca, 3);
  EXPECT_EQ(rn, 3);
  EXPECT_EQ(cn, 3);
  // Both nodes have no relation, so the exact match sets rn to 1 and cn to 3.
  EXPECT_TRUE(levels(u"X", u"x", true));
  EXPECT_EQ(rn, 1);
  EXPECT_EQ(cn, 3);
}

}  // namespace
