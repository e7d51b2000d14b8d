// Link entries: the pre-parsed relation.column name of a dictionary-mode line and the rules by
// which two of them name the same column.
#include "DA_StringList.h"
#include "SysUtils.h"

// The flags are set in the initializer list, so they are in place before SetLinkNames runs;
// NormalPart reads StoresDBNames and CaseSensitive while it builds the normal forms.
TDA_LinkNode::TDA_LinkNode(const String& cRelAlias, const String& cColAlias, const String& cRelName,
                           const String& cColName, bool aStoresDBNames, bool aCaseSensitive,
                           bool aHasValueSeparator, TObject* aObjectPtr)
    : ObjectPtr(aObjectPtr),
      StoresDBNames(aStoresDBNames),
      CaseSensitive(aCaseSensitive),
      HasValueSeparator(aHasValueSeparator) {
  SetLinkNames(cRelAlias, cColAlias, cRelName, cColName);
}

TDA_LinkNode::~TDA_LinkNode() { FreeAliasInfo(); }

// Returns a new heap entry that the caller owns. The list hands it to a line as that line's
// object, and takes the caller's object through ObjectPtr.
TDA_LinkNode* TDA_LinkNode::CreateRelCol(const String& cRelAlias, const String& cColAlias,
                                         const String& cRelName, const String& cColName,
                                         bool aStoresDBNames, bool aCaseSensitive,
                                         bool aHasValueSeparator, TObject* aObjectPtr) {
  return new TDA_LinkNode(cRelAlias, cColAlias, cRelName, cColName, aStoresDBNames, aCaseSensitive,
                          aHasValueSeparator, aObjectPtr);
}

// Splits the link text into alias and name parts with SplitLinkNames, then builds the entry as
// CreateRelCol does.
TDA_LinkNode* TDA_LinkNode::CreateLink(const String& aLink, bool aStoresDBNames,
                                       bool aCaseSensitive, bool aHasValueSeparator,
                                       TObject* aObjectPtr) {
  String ra, ca, rn, cn;
  SplitLinkNames(aLink, ra, ca, rn, cn);
  return CreateRelCol(ra, ca, rn, cn, aStoresDBNames, aCaseSensitive, aHasValueSeparator,
                      aObjectPtr);
}

// Trims the part first. Unquoted text is upper-cased when DB names are stored or comparison
// ignores case, so " cust " becomes "CUST"; otherwise the text is kept as typed.
String TDA_LinkNode::NormalPart(const String& Part) const {
  String t = Trim(Part);
  // A quoted identifier keeps its own case, without its quotes.
  if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') return stLitCriteria(t, u'"', false);
  return (StoresDBNames || !CaseSensitive) ? UpperCase(t) : t;
}

// Keeps the raw names for GetLink and stores the normal forms with their hashes for NodesMatch,
// which compares hashes before texts.
void TDA_LinkNode::SetLinkInfo(TDA_LinkInfo& Info, const String& aRelName,
                               const String& aColName) const {
  Info.RelName = aRelName;
  Info.ColName = aColName;
  Info.RelNorm = NormalPart(aRelName);
  Info.ColNorm = NormalPart(aColName);
  Info.RelHash = GetHash(Info.RelNorm);
  Info.ColHash = GetHash(Info.ColNorm);
}

// Alias info exists only while at least one alias part is non-empty. An existing block is reused;
// when both alias parts are empty it is freed, so HasAlias follows the alias text. The name info
// is always rewritten.
void TDA_LinkNode::SetLinkNames(const String& aRelAlias, const String& aColAlias,
                                const String& aRelName, const String& aColName) {
  if (!aRelAlias.empty() || !aColAlias.empty()) {
    if (!AliasInfo) AliasInfo = std::make_unique<TDA_LinkInfo>();
    SetLinkInfo(*AliasInfo, aRelAlias, aColAlias);
  } else {
    FreeAliasInfo();
  }
  SetLinkInfo(NameInfo, aRelName, aColName);
}

// Joins the raw parts rather than the normal forms, so the link text keeps the caller's spelling
// and quotes.
String TDA_LinkNode::GetLink() const {
  return JoinLinkNames(GetRelAlias(), GetColAlias(), NameInfo.RelName, NameInfo.ColName);
}

void TDA_LinkNode::SetLink(const String& aLink) {
  String ra, ca, rn, cn;
  SplitLinkNames(aLink, ra, ca, rn, cn);
  SetLinkNames(ra, ca, rn, cn);
}

// The eight levels are filled in and then discarded; only the verdict is answered.
bool TDA_LinkNode::NodesMatch(const TDA_LinkNode* aNode, bool aExactMatch) const {
  Integer l1 = 0, l2 = 0, l3 = 0, l4 = 0, l5 = 0, l6 = 0, l7 = 0, l8 = 0;
  return NodesMatch(aNode, l1, l2, l3, l4, l5, l6, l7, l8, aExactMatch);
}

namespace {

// A part's hash together with a pointer to its normal form in the node, so no text is copied;
// EmptyNorm gives an absent alias part something to point at.
struct TPart {
  Cardinal Hash;
  const String* Norm;
};

const String EmptyNorm;

// One pair check: 1 one side absent, 2 both present and different, 3 equal.
bool CheckPart(const TPart& A, const TPart& B, Integer& Level) {
  // Level is raised step by step before each test, so an early return leaves the level of the
  // check that failed.
  Level = 1;
  if (A.Hash == 0 || B.Hash == 0) return false;
  Level = 2;
  // The hashes reject most differences cheaply; the texts are compared as well, because different
  // texts can share a hash.
  if (A.Hash != B.Hash || *A.Norm != *B.Norm) return false;
  Level = 3;
  return true;
}

}  // namespace

bool TDA_LinkNode::NodesMatch(const TDA_LinkNode* aNode, Integer& aRelAliasMatch,
                              Integer& aColAliasMatch, Integer& aRelNameMatch,
                              Integer& aColNameMatch, Integer& aRelAliasNameMatch,
                              Integer& aColAliasNameMatch, Integer& aRelNameAliasMatch,
                              Integer& aColNameAliasMatch, bool aExactMatch) const {
  // Every level starts at 0, so any pair that is never checked reads as not compared.
  aRelAliasMatch = aColAliasMatch = aRelNameMatch = aColNameMatch = 0;
  aRelAliasNameMatch = aColAliasNameMatch = aRelNameAliasMatch = aColNameAliasMatch = 0;
  if (!aNode) return false;

  auto relAlias = [](const TDA_LinkNode* n) {
    return n->AliasInfo ? TPart{n->AliasInfo->RelHash, &n->AliasInfo->RelNorm}
                        : TPart{0, &EmptyNorm};
  };
  auto colAlias = [](const TDA_LinkNode* n) {
    return n->AliasInfo ? TPart{n->AliasInfo->ColHash, &n->AliasInfo->ColNorm}
                        : TPart{0, &EmptyNorm};
  };
  auto relName = [](const TDA_LinkNode* n) {
    return TPart{n->NameInfo.RelHash, &n->NameInfo.RelNorm};
  };
  auto colName = [](const TDA_LinkNode* n) {
    return TPart{n->NameInfo.ColHash, &n->NameInfo.ColNorm};
  };

  const bool selfAlias = HasAlias(), nodeAlias = aNode->HasAlias();

  // In exact mode both sides must agree on having an alias, and every part must agree in hash and
  // normal text. An absent part matches another absent part because both hashes are 0. Levels are
  // written only on success: 3 for a present part and 1 for an absent one. Example: "a.x" against
  // "A.X", ignoring case, gives RelName 3 and ColName 3; "x" against "x" gives RelName 1 and
  // ColName 3.
  if (aExactMatch) {
    auto same = [](const TPart& a, const TPart& b) { return a.Hash == b.Hash; };
    auto sameNorm = [](const TPart& a, const TPart& b) { return *a.Norm == *b.Norm; };
    auto level = [](const TPart& a) { return a.Hash != 0 ? 3 : 1; };
    if (selfAlias != nodeAlias) return false;
    if (selfAlias) {
      if (!(same(colAlias(this), colAlias(aNode)) && same(colName(this), colName(aNode)) &&
            same(relAlias(this), relAlias(aNode)) && same(relName(this), relName(aNode))))
        return false;
      if (!(sameNorm(colAlias(this), colAlias(aNode)) && sameNorm(colName(this), colName(aNode)) &&
            sameNorm(relAlias(this), relAlias(aNode)) && sameNorm(relName(this), relName(aNode))))
        return false;
      aRelAliasMatch = level(relAlias(this));
      aColAliasMatch = level(colAlias(this));
    } else {
      if (!(same(colName(this), colName(aNode)) && same(relName(this), relName(aNode))))
        return false;
      if (!(sameNorm(colName(this), colName(aNode)) && sameNorm(relName(this), relName(aNode))))
        return false;
    }
    aRelNameMatch = level(relName(this));
    aColNameMatch = level(colName(this));
    return true;
  }

  // One pairing of this node's parts against aNode's, with the fields its column and relation
  // levels go to.
  struct TPair {
    TPart SelfCol, NodeCol;
    Integer* ColLevel;
    TPart SelfRel, NodeRel;
    Integer* RelLevel;
  };
  const TPair AliasPair{colAlias(this), colAlias(aNode), &aColAliasMatch,
                        relAlias(this), relAlias(aNode), &aRelAliasMatch};
  const TPair AliasNamePair{colAlias(this), colName(aNode), &aColAliasNameMatch,
                            relAlias(this), relName(aNode), &aRelAliasNameMatch};
  const TPair NameAliasPair{colName(this), colAlias(aNode), &aColNameAliasMatch,
                            relName(this), relAlias(aNode), &aRelNameAliasMatch};
  const TPair NamePair{colName(this), colName(aNode), &aColNameMatch,
                       relName(this), relName(aNode), &aRelNameMatch};

  // A pairing is tried only when both of its sides carry the parts it compares. The name pairing
  // is always tried, and always last.
  const TPair* pairs[4] = {};
  std::size_t count = 0;
  if (selfAlias && nodeAlias) {
    pairs[count++] = &AliasPair;
    pairs[count++] = &AliasNamePair;
    pairs[count++] = &NameAliasPair;
  } else if (selfAlias) {
    pairs[count++] = &AliasNamePair;
  } else if (nodeAlias) {
    pairs[count++] = &NameAliasPair;
  }
  pairs[count++] = &NamePair;

  // A pairing matches when its column check and then its relation check reach 3. If the column
  // check fails, the relation level of that pairing stays 0. The first full match returns, so the
  // levels of any later pairings stay 0.
  for (std::size_t i = 0; i < count; ++i) {
    const TPair& p = *pairs[i];
    if (CheckPart(p.SelfCol, p.NodeCol, *p.ColLevel) &&
        CheckPart(p.SelfRel, p.NodeRel, *p.RelLevel))
      return true;
  }
  // A bare column name matches a qualified one.
  for (std::size_t i = 0; i < count; ++i)
    if (*pairs[i]->ColLevel == 3 && *pairs[i]->RelLevel < 2) return true;
  // Example of the fallback above: "X" against "T.X" gives column 3 and relation 1, so they match;
  // "S.X" against "T.X" gives relation 2, so they do not.
  return false;
}
