// The case-insensitive wildcard matcher: ? any character, * any run, [set] one character of a
// set ([!set] or [^set] negated, a-z ranges in either order).
#include "DA_Utils.h"
#include "SysUtils.h"

namespace {

class TMatcher {
public:
  TMatcher(const String& P, const String& T) : p(P), t(T) {}

  Integer Match(std::size_t pi, std::size_t ti) const {
    while (pi < p.size() && ti < t.size()) {
      Char c = p[pi];
      if (c == u'?') {
        ++pi;
        ++ti;
      } else if (c == u'*') {
        return AfterStar(pi + 1, ti);
      } else if (c == u'[') {
        std::size_t next = 0;
        Integer r = MatchSet(pi, t[ti], next);
        if (r != MATCH_VALID) return r;
        pi = next;
        ++ti;
      } else {
        if (c != t[ti]) return MATCH_LITERAL;
        ++pi;
        ++ti;
      }
    }
    if (pi < p.size()) return (pi + 1 == p.size() && p[pi] == u'*') ? MATCH_VALID : MATCH_ABORT;
    if (ti < t.size()) return MATCH_END;
    return MATCH_VALID;
  }

private:
  // A star: leading ? and * are consumed, then every later position of the text is tried in
  // turn, so a candidate that occurs too early does not hide a later match. When a later star
  // has tried every position in vain, moving an earlier star on cannot help (the later star
  // could have taken up the difference), so that failure ends the whole match at once; this
  // keeps patterns with many stars from taking exponential time.
  Integer AfterStar(std::size_t pi, std::size_t ti) const {
    while (pi < p.size() && (p[pi] == u'?' || p[pi] == u'*')) {
      if (p[pi] == u'?') {
        if (ti >= t.size()) return MATCH_ABORT;
        ++ti;
      }
      ++pi;
    }
    if (pi >= p.size()) return MATCH_VALID;
    Integer last = MATCH_ABORT;
    for (; ti < t.size(); ++ti) {
      if (p[pi] != u'[' && p[pi] != t[ti]) continue;
      last = Match(pi, ti);
      if (last == MATCH_VALID || last == MATCH_PATTERN || FExhausted) return last;
    }
    FExhausted = true;
    return last == MATCH_END ? MATCH_END : MATCH_ABORT;
  }

  // Tests Ch against the set that opens at p[pi]; Next receives the position after its "]".
  Integer MatchSet(std::size_t pi, Char Ch, std::size_t& Next) const {
    ++pi;
    bool invert = false;
    if (pi < p.size() && (p[pi] == u'!' || p[pi] == u'^')) {
      invert = true;
      ++pi;
    }
    if (pi >= p.size() || p[pi] == u']') return MATCH_PATTERN;
    bool member = false;
    while (pi < p.size() && p[pi] != u']') {
      Char lo = p[pi], hi = lo;
      if (pi + 2 < p.size() && p[pi + 1] == u'-' && p[pi + 2] != u']') {
        hi = p[pi + 2];
        pi += 3;
      } else {
        ++pi;
      }
      if (lo > hi) std::swap(lo, hi);
      if (Ch >= lo && Ch <= hi) member = true;
    }
    if (pi >= p.size()) return MATCH_PATTERN;
    Next = pi + 1;
    return member != invert ? MATCH_VALID : MATCH_RANGE;
  }

  const String& p;
  const String& t;
  mutable bool FExhausted = false;
};

}  // namespace

Integer MatchWildcards(const String& Pattern, const String& Text) {
  String p = AnsiLowerCase(Pattern);
  String t = AnsiLowerCase(Text);
  return TMatcher(p, t).Match(0, 0);
}

bool IsMatch(const String& Pattern, const String& Text) {
  return MatchWildcards(Pattern, Text) == MATCH_VALID;
}
