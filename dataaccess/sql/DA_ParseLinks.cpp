// List-link parameters inside one text, and relation.column link names: split, join, compare
// and hash.
#include "DA_Parse.h"
#include "Exceptions.h"
#include "SysUtils.h"

namespace {

Integer Len(const String& S) { return static_cast<Integer>(S.size()); }
bool IsBlank(Char C) { return C <= u' '; }
bool IsDigit(Char C) { return C >= u'0' && C <= u'9'; }

// Reads up to three decimal digits at 1-based position i; Count receives how many there were.
Integer ReadCode(const String& S, Integer i, Integer& Count) {
  Integer code = 0;
  Count = 0;
  while (Count < 3 && i + Count <= Len(S) && IsDigit(S[i + Count - 1])) {
    code = code * 10 + (S[i + Count - 1] - u'0');
    ++Count;
  }
  return code;
}

// Reads a parameter value from position i (just after its "="). Returns the position where the
// value ended: its ";" (HadTerminator) or the end of the text plus one. Strict readers raise for
// a malformed literal; the skipping reader takes its characters as they stand.
Integer ReadParamValue(const String& S, Integer i, String& Value, bool& HadTerminator,
                       bool Strict) {
  Value.clear();
  HadTerminator = false;
  const Integer len = Len(S);
  while (i <= len) {
    Char c = S[i - 1];
    if (c == u'\\') {
      if (i < len) {
        Value += GetCharValue(S[i]);
        i += 2;
      } else {
        Value += c;
        ++i;
      }
      continue;
    }
    bool literal = false;
    if (c == u'#') {
      Integer digits = 0;
      Integer code = ReadCode(S, i + 1, digits) % 256;
      if (digits == 0) {
        // A "#" without a code is an ordinary character.
        Value += c;
        ++i;
        continue;
      }
      if (!Value.empty() || code == u'-' || code == u'%' || code >= 128) {
        Value += static_cast<Char>(code);
        i += 1 + digits;
        continue;
      }
      literal = true;
    } else if (c == u'\'' && Value.empty()) {
      literal = true;
    }
    if (literal) {
      String lit;
      Integer b = i, e = 0;
      if (exLitCriteria(S, lit, b, e, u' ', true, true, true, true, false)) {
        Value += lit;
        i = e;
        if (i <= len && S[i - 1] == u';') {
          HadTerminator = true;
          return i;
        }
        continue;
      }
      if (Strict) throw Exception(SDA_InvalidParamValueFormat);
      Value += c;
      ++i;
      continue;
    }
    if (c == u';') {
      HadTerminator = true;
      return i;
    }
    Value += c;
    ++i;
  }
  return i;
}

bool EndsWithTerminator(const String& S) {
  Integer n = Len(S);
  return n > 0 && S[n - 1] == u';' && (n < 2 || S[n - 2] != u'\\');
}

String StripDoubleQuotes(const String& Part) {
  String p = Trim(Part);
  if (p.size() >= 2 && p.front() == u'"' && p.back() == u'"') {
    String r;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
      r += p[i];
      if (p[i] == u'"' && i + 2 < p.size() && p[i + 1] == u'"') ++i;
    }
    return r;
  }
  return p;
}

// Splits S at its first "." outside double quotes; false, with nothing set, when there is none.
bool SplitAtDot(const String& S, String& Before, String& After) {
  const Integer dot = getLitSafePos(u'.', S, 1, true, false);
  if (dot == 0) return false;
  Before = Copy(S, 1, dot - 1);
  After = Copy(S, dot + 1);
  return true;
}

String NormalIdentifier(const String& S) {
  String t = NonLitsUpperCase(Trim(S));
  Integer dot = getLitSafePos(u'.', t, 1, true, true);
  if (dot == 0) return StripDoubleQuotes(t);
  return StripDoubleQuotes(Copy(t, 1, dot - 1)) + u'.' + StripDoubleQuotes(Copy(t, dot + 1));
}

}  // namespace

Char GetCharValue(Char C) { return (C >= 65 && C <= 91) ? static_cast<Char>(C - 65) : C; }

String GetCharValues(const String& S) {
  String r;
  const Integer len = Len(S);
  Integer i = 1;
  while (i <= len) {
    Char c = S[i - 1];
    if (c == u'\\' && i < len) {
      r += GetCharValue(S[i]);
      i += 2;
    } else if (c == u'#') {
      Integer digits = 0;
      Integer code = ReadCode(S, i + 1, digits);
      r += digits ? static_cast<Char>(code) : c;
      i += 1 + digits;
    } else {
      r += c;
      ++i;
    }
  }
  return r;
}

bool ExtractListLinkParam(const String& S, const String& Name, Integer& BeginPos,
                          bool& HadTerminator, String& Value, Integer& EndPos) {
  BeginPos = 0;
  EndPos = 0;
  HadTerminator = false;
  Value.clear();
  if (Name.empty()) return false;
  const Integer len = Len(S);
  Integer i = 1;
  // Entry by entry, so that a name inside another entry's value is never taken for a parameter.
  while (i <= len) {
    Char c = S[i - 1];
    if (c == u';' || IsBlank(c)) {
      ++i;
      continue;
    }
    const Integer start = i;
    while (i <= len && S[i - 1] != u'=' && S[i - 1] != u';' && !IsBlank(S[i - 1])) ++i;
    const bool match = AnsiSameText(Copy(S, start, i - start), Name);
    Integer j = i;
    while (j <= len && IsBlank(S[j - 1])) ++j;
    if (j <= len && S[j - 1] == u'=') {
      String v;
      bool term = false;
      Integer end = ReadParamValue(S, j + 1, v, term, match);
      if (match) {
        BeginPos = start;
        HadTerminator = term;
        Value = v;
        EndPos = end;
        return true;
      }
      i = end + 1;
    } else if (j <= len && S[j - 1] == u';') {
      if (match) {
        BeginPos = start;
        HadTerminator = true;
        EndPos = j;
        return true;
      }
      i = j + 1;
    } else {
      if (match) {
        BeginPos = start;
        EndPos = i;
        return true;
      }
      i = j;
    }
  }
  return false;
}

void RemoveListLinkParam(String& S, const String& Name) {
  Integer b = 0, e = 0;
  bool term = false;
  String v;
  if (!ExtractListLinkParam(S, Name, b, term, v, e)) return;
  Delete(S, b, e - b + (term ? 1 : 0));
}

bool SetListLinkParamValue(String& S, const String& Name, const String& Value) {
  Integer b = 0, e = 0;
  bool term = false;
  String old;
  const String entry = Name + u"=" + cvLitCriteria(Value, u'#');
  if (ExtractListLinkParam(S, Name, b, term, old, e)) {
    if (old == Value) return false;
    // A flag ended by a blank is followed by further items; a value runs to the next ";", so
    // the new entry needs one to keep those items apart from it.
    const String tail = Copy(S, e);
    S = Copy(S, 1, b - 1) + entry + (!term && !tail.empty() ? u";" : u"") + tail;
    return true;
  }
  if (!S.empty() && !EndsWithTerminator(S)) S += u';';
  S += entry;
  return true;
}

bool SetListLinkParamIsSet(String& S, const String& Name, bool IsSet) {
  Integer b = 0, e = 0;
  bool term = false;
  String v;
  bool present = ExtractListLinkParam(S, Name, b, term, v, e);
  if (present == IsSet) return false;
  if (present) Delete(S, b, e - b + (term ? 1 : 0));
  if (IsSet) {
    if (!S.empty() && !EndsWithTerminator(S)) S += u';';
    S += Name;
  }
  return true;
}

void SplitLinkNames(const String& S, String& RelAlias, String& ColAlias, String& RelName,
                    String& ColName) {
  RelAlias.clear();
  ColAlias.clear();
  RelName.clear();
  ColName.clear();
  String rest = S;
  if (!rest.empty() && rest[0] == u'[') {
    Integer close = getLitSafePos(u']', rest, 2, true, false);
    if (close > 0) {
      const String q = Copy(rest, 2, close - 2);
      if (!SplitAtDot(q, RelAlias, ColAlias)) RelAlias = q;
      rest = Copy(rest, close + 1);
    }
  }
  if (!SplitAtDot(rest, RelName, ColName)) ColName = rest;
}

String JoinLinkNames(const String& RelAlias, const String& ColAlias, const String& RelName,
                     const String& ColName) {
  String r;
  if (!RelAlias.empty() || !ColAlias.empty()) {
    r = u"[" + RelAlias;
    if (!ColAlias.empty()) r += u"." + ColAlias;
    r += u"]";
  }
  if (!RelName.empty()) r += RelName + u".";
  return r + ColName;
}

void SplitStrLinkValue(const String& S, String& Name, String& Value, Char Separator, bool& Found) {
  Integer p = getLitSafePos(Separator, S, 1, true, false);
  Found = p > 0;
  if (Found) {
    Name = Trim(Copy(S, 1, p - 1));
    Value = Copy(S, p + 1);
  } else {
    Name = Trim(S);
    Value.clear();
  }
}

void SplitStrLinkValue(const String& S, String& Name, String& Value, Char Separator) {
  bool found = false;
  SplitStrLinkValue(S, Name, Value, Separator, found);
}

void SplitStrLinkValue(const String& S, String& Name, String& Value) {
  SplitStrLinkValue(S, Name, Value, u'=');
}

Integer CompareLinkIdentifier(const String& S1, const String& S2) {
  // The same text has the same normal form: the rows' writes ask this for every row, mostly
  // of a name with itself, and the normal forms cost two new strings each time.
  if (S1 == S2) return 0;
  return AnsiCompareStr(NormalIdentifier(S1), NormalIdentifier(S2));
}

Integer CompareStrLinkIdentifier(const String& S1, const String& S2) {
  String n1, n2, v;
  SplitStrLinkValue(S1, n1, v, u'=');
  SplitStrLinkValue(S2, n2, v, u'=');
  return CompareLinkIdentifier(n1, n2);
}

Cardinal GetHash(const String& S) {
  if (S.empty()) return 0;
  UInt64 h = 5381;
  auto step = [&h](Byte b) { h = (((h << 5) & 0xFFFFFFFFu) ^ h ^ b) % 4294967295u; };
  for (Char c : S) {
    step(static_cast<Byte>(c & 0xFF));
    step(static_cast<Byte>(c >> 8));
  }
  return h == 0 ? 1 : static_cast<Cardinal>(h);
}
