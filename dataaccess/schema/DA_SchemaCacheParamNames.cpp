// Old-value parameter names: OLD.COL, REL.OLD.COL, OLD.REL.COL and the OLD_COL prefix form.
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"
#include "DA_SchemaConsts.h"

namespace {

bool IsQuoted(const String& S) { return isLitCriteria(S, u'"', false); }

// Splits S at its first "." outside double quotes.
void SplitDot(const String& S, String& Head, String& Rest, bool& HasDot) {
  // getLitSafePos gives a 1-based position, 0 when no dot is found outside quotes. For "A.B.C", P
  // is 2, Head is "A" and Rest is "B.C". Without a dot, Rest is empty and HasDot is false.
  const Integer P = getLitSafePos(u'.', S, 1, true, false);
  HasDot = P > 0;
  Head = HasDot ? Copy(S, 1, P - 1) : S;
  Rest = HasDot ? Copy(S, P + 1, static_cast<Integer>(S.size())) : String();
}

}  // namespace

// Builds Status from its pieces. "." stands for the OLD. form, "_" for the OLD_ prefix and "a" for
// an ambiguous name. Then r (relation) or f (relation given) is added, and iq or xq for quoted
// forms. N is left with the name after the prefix. When Status stays empty, N is kept whole, only
// case-normalised or unquoted.
void TDA_SchemaCache::ClassifyName(String& N, bool IsRelation, bool RelationGiven, String& Status,
                                   bool UseSchemaData, const String& RelName) {
  // The suffix depends only on which name is classified: the relation itself, a column under a
  // named relation, or a bare column.
  auto DotStatus = [&] { return IsRelation ? u".r" : (RelationGiven ? u".f" : u"."); };
  if (UpperCase(Copy(N, 1, 4)) == u"OLD.") {
    Status = DotStatus();
    N = Copy(N, 5, static_cast<Integer>(N.size()));
    return;
  }
  // N[4] is the fifth character, so this matches OLD_"X": a quote right after the prefix and a
  // closing quote at the end. The six-character minimum leaves room for both quotes.
  if (UpperCase(Copy(N, 1, 4)) == u"OLD_" && N.size() >= 6 && N[4] == u'"' && N.back() == u'"') {
    Status = IsRelation ? u"_rxq" : (RelationGiven ? u"_fxq" : u"_xq");
    N = Copy(N, 5, static_cast<Integer>(N.size()));
    N = IsQuoted(N) ? stLitCriteria(N, u'"', false) : UpperCase(N);
    return;
  }
  const Integer OrigLen = static_cast<Integer>(N.size());
  const bool Q = IsQuoted(N);
  if (!Q) {
    N = UpperCase(N);
  } else {
    N = stLitCriteria(N, u'"', false);
    // The quotes are already stripped here, so a quoted "OLD.X" is caught as one identifier
    // holding a dot and is marked iq.
    if (UpperCase(Copy(N, 1, 4)) == u"OLD.") {
      Status = String(DotStatus()) + u"iq";
      N = Copy(N, 5, static_cast<Integer>(N.size()));
      return;
    }
  }
  // OrigLen is measured before unquoting, so a quoted name counts its quote characters too.
  if (UpperCase(Copy(N, 1, 4)) == u"OLD_" && OrigLen > 4) {
    const String M = Copy(N, 5, static_cast<Integer>(N.size()));
    if (UseSchemaData) {
      auto Lit = [](const String& S) { return mkLitCriteria(S, u'"'); };
      auto Has = [&](const String& Name) {
        if (IsRelation)
          return GetSchemaCacheList(sciTableNames)->IndexOf(Lit(Name)) >= 0 ||
                 GetSchemaCacheList(sciTableNames)->IndexOf(Name) >= 0;
        // Column keys are looked up as quoted literals, prefixed with the quoted relation when one
        // was given, in both the table-field and procedure-parameter lists.
        const String Key = RelationGiven ? Lit(RelName) + u"." + Lit(Name) : Lit(Name);
        Integer I;
        return GetSchemaCacheList(sciTableFields2)->FindIndex(Key, I, false) ||
               GetSchemaCacheList(sciStoredProcParams2)->FindIndex(Key, I, false);
      };
      const bool F1 = Has(N);
      const bool F2 = Has(M);
      // For OLD_PRICE where both OLD_PRICE and PRICE exist, the name is ambiguous only if its
      // length fits at most GetIdentifierLength() - 4. If only PRICE exists, F1 is false and
      // Status becomes "_". If only OLD_PRICE exists, Status stays empty and the name is kept.
      const bool Ambiguous =
          F1 && F2 && static_cast<Integer>(N.size()) <= GetIdentifierLength() - 4;
      if (Ambiguous)
        Status = u"a";
      else if (!F1 || F2)
        Status = u"_";
    } else if (!Q) {
      // With no schema data, an unquoted OLD_ name is always read as an old-value reference. A
      // quoted one is not.
      Status = u"_";
    }
  }
  // "a" keeps the whole name. Every other status drops the four-character prefix before the
  // suffixes are added.
  if (!Status.empty() && Status != u"a") {
    N = Copy(N, 5, static_cast<Integer>(N.size()));
    if (IsRelation)
      Status += u"r";
    else if (RelationGiven)
      Status += u"f";
    if (Q) Status += u"iq";
  }
}

// Splits the name at up to two dots; a third dot is rejected. It then sorts the name into
// REL.OLD.COL (".f"), OLD.COL ("."), OLD.REL.COL (".r"), NEW.[REL.]COL or plain [REL.]COL. Only
// names left without a status go through ClassifyName, which detects the OLD_ prefix.
void TDA_SchemaCache::ExtractParamName(const String& aParamName, String& aRelName, String& aColName,
                                       String& aOldRefStatus, bool UseSchemaData) {
  aRelName.clear();
  aColName.clear();
  aOldRefStatus.clear();
  auto Invalid = [this] { return EDA_Error(GetConnection(), SDA_InvalidParameterName); };
  String P1, Rest, P2, P3, Extra, Tail;
  bool D1, D2, D3;
  SplitDot(aParamName, P1, Rest, D1);
  SplitDot(Rest, P2, P3, D2);
  SplitDot(P3, Extra, Tail, D3);
  if (D3) throw Invalid();
  // A name ending in OLD, such as "A.B.OLD", is rejected.
  if (SameText(P3, u"OLD")) throw Invalid();
  const bool Has2 = D1;
  const bool Has3 = D2;
  if (Has2 && SameText(P2, u"OLD")) {
    aRelName = P1;
    if (P3.empty()) throw Invalid();
    aOldRefStatus = u".f";
    aColName = P3;
    if (IsQuoted(P3)) aOldRefStatus += u"xq";
  } else if (!SameText(P1, u"OLD") && !SameText(P1, u"NEW")) {
    // Three parts with no OLD or NEW, such as "A.B.C", are invalid. "A.B." passes with relation A
    // and column B.
    if (Has3 && !P3.empty()) throw Invalid();
    if (Has2) {
      aRelName = P1;
      aColName = P2;
    } else {
      aColName = P1;
    }
  } else if (SameText(P1, u"NEW")) {
    if (!Has2)
      aColName = P1;
    else if (Has3) {
      aRelName = P2;
      aColName = P3;
    } else
      aColName = P2;
  } else {
    if (!Has2) {
      aColName = P1;
    } else if (Has3) {
      aOldRefStatus = u".r";
      aRelName = P2;
      aColName = P3;
    } else {
      aOldRefStatus = u".";
      aColName = P2;
    }
    if (Has2 && IsQuoted(P2)) aOldRefStatus += u"xq";
  }
  auto Normalise = [](String& N) {
    if (isLitCriteria(N, u' ', false))
      N = stLitCriteria(N, u'"', false);
    else
      N = UpperCase(N);
  };
  if (!aRelName.empty()) {
    // The relation is classified first. If that sets a status, the column is only normalised and
    // gets no OLD_ check.
    if (aOldRefStatus.empty())
      ClassifyName(aRelName, true, false, aOldRefStatus, UseSchemaData, String());
    else
      Normalise(aRelName);
  }
  if (!aColName.empty()) {
    if (aOldRefStatus.empty())
      ClassifyName(aColName, false, !aRelName.empty(), aOldRefStatus, UseSchemaData, aRelName);
    else
      Normalise(aColName);
  }
}
