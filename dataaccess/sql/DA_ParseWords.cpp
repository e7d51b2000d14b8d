// SoundEx, metaphone and the search-word list.
#include "DA_ParseWords.h"

#include "DA_ParseSQL.h"
#include "Guards.h"
#include "SysUtils.h"

// ---------------------------------------------------------------------------------------------
// SoundEx

namespace {

std::array<Word, 256> MakeSoundExTable() {
  std::array<Word, 256> t{};
  auto set = [&t](const char* Letters, Word Code) {
    for (const char* p = Letters; *p; ++p) {
      t[static_cast<unsigned char>(*p)] = Code;
      t[static_cast<unsigned char>(*p - 'A' + 'a')] = Code;
    }
  };
  set("BFPV", 1);
  set("CGJKQSXZ", 2);
  set("DT", 3);
  set("L", 4);
  set("MN", 5);
  set("R", 6);
  return t;
}

// Fills the key from the bytes after the first; returns the next free bit position (below 0
// when all eight are used).
Integer SoundExCodes(const RawByteString& S, Integer& Key) {
  unsigned char first = static_cast<unsigned char>(S[0]);
  if (first >= 'a' && first <= 'z') first = static_cast<unsigned char>(first - 32);
  Key = static_cast<Integer>(first) << SoundExMultiplier;
  Integer pos = SoundExMultiplier - 3;
  Word prev = 0;
  for (std::size_t i = 1; i < S.size() && pos >= 0; ++i) {
    const Word c = SoundExTable[static_cast<unsigned char>(S[i])];
    if (c != prev) {
      Key |= static_cast<Integer>(c) << pos;
      pos -= 3;
    }
    prev = c;
  }
  return pos;
}

}  // namespace

const std::array<Word, 256> SoundExTable = MakeSoundExTable();

Integer TC_SoundEx(const RawByteString& S) {
  if (S.empty()) return 0;
  Integer key = 0;
  SoundExCodes(S, key);
  return key;
}

Integer TC_SoundExMax(const RawByteString& S) {
  if (S.empty()) return 0;
  Integer key = 0;
  for (Integer pos = SoundExCodes(S, key); pos >= 0; pos -= 3) key |= 7 << pos;
  return key;
}

// ---------------------------------------------------------------------------------------------
// Metaphone

const Char* const MetaphVowels = u"AEIOU";
const Char* const MetaphFrontVowels = u"EIY";
const Char* const MetaphVarSounds = u"CSPTG";
const Char* const MetaphInitialFirst = u"AGKPWP";
const Char* const MetaphInitialSecond = u"ENNNRS";
const Char* const MetaphLetters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {

bool In(Char C, const Char* Set) {
  for (const Char* p = Set; *p; ++p)
    if (*p == C) return true;
  return false;
}
bool IsVowel(Char C) { return In(C, MetaphVowels); }
bool IsFront(Char C) { return In(C, MetaphFrontVowels); }

}  // namespace

String metaph(const String& S, Integer MaxLen) {
  String key;
  if (MaxLen <= 0) return key;
  String w;
  for (Char c : AnsiUpperCase(S))
    if (c >= u'A' && c <= u'Z') w += c;
  if (w.size() >= 2) {
    for (int k = 0; MetaphInitialFirst[k]; ++k)
      if (w[0] == MetaphInitialFirst[k] && w[1] == MetaphInitialSecond[k]) {
        w.erase(0, 1);
        break;
      }
  }
  if (w.empty()) return key;
  if (w[0] == u'X') w[0] = u'S';
  if (w.size() > 2 && w[0] == u'W' && w[1] == u'H') w.erase(1, 1);
  if (w.size() > 1 && w.back() == u'S') w.pop_back();

  const Integer n = static_cast<Integer>(w.size());
  auto at = [&w, n](Integer p) -> Char { return (p >= 1 && p <= n) ? w[p - 1] : u' '; };
  for (Integer p = 1; p <= n && static_cast<Integer>(key.size()) < MaxLen; ++p) {
    const Char L = at(p), P = at(p - 1), N = at(p + 1), N2 = at(p + 2), N3 = at(p + 3);
    if (p == 1 && IsVowel(L)) {
      key += L;
      continue;
    }
    if (L == N) continue;  // only the last of a run counts
    if (IsVowel(L)) continue;
    switch (L) {
      case u'B':
        if (!(p == n && P == u'M')) key += u'B';
        break;
      case u'C':
        if (p >= 3 && P == u'S' && IsFront(N)) break;
        if (p >= 2 && N == u'I' && N2 == u'A')
          key += u'X';
        else if (IsFront(N))
          key += u'S';
        else if (p >= 3 && P == u'S' && N == u'H')
          key += u'K';
        else if (N == u'H')
          key += (p == 1 && !IsVowel(N2)) ? u'K' : u'X';
        else if (P == u'C')
          key += u'C';
        else
          key += u'K';
        break;
      case u'D': key += (N == u'G' && IsFront(N2)) ? u'J' : u'T'; break;
      case u'F':
      case u'J':
      case u'L':
      case u'M':
      case u'N':
      case u'R': key += L; break;
      case u'G':
        if ((N == u'H' && !IsVowel(N2)) || (p == n - 4 && N == u'N' && N2 == u'E' && N3 == u'D') ||
            (p == n - 2 && N == u'N') || (P == u'D' && IsFront(N)))
          break;
        key += (IsFront(N) && P != u'G') ? u'J' : u'K';
        break;
      case u'H':
        if (In(P, MetaphVarSounds) || (IsVowel(P) && !IsVowel(N))) break;
        key += u'H';
        break;
      case u'K':
        if (P != u'C') key += u'K';
        break;
      case u'P': key += N == u'H' ? u'F' : u'P'; break;
      case u'Q': key += u'K'; break;
      case u'S':
        if (p >= 3 && N == u'I' && (N2 == u'O' || N2 == u'A')) key += u'X';
        key += N == u'H' ? u'X' : u'S';
        break;
      case u'T':
        if (N == u'I' && (N2 == u'O' || N2 == u'A')) key += u'X';
        if (N == u'H')
          key += (p == 1 && !IsVowel(N2)) ? u'T' : u'0';
        else if (!(p < n - 3 && N == u'C' && N2 == u'H'))
          key += u'T';
        break;
      case u'V': key += u'F'; break;
      case u'W':
      case u'Y':
        if (p < n - 1 && IsVowel(N)) key += L;
        break;
      case u'X': key += u"KS"; break;
      case u'Z': key += u'S'; break;
      default: break;
    }
  }
  return key;
}

// ---------------------------------------------------------------------------------------------
// Search words

namespace {

bool IsSpecialChar(Char C) {
  return C == 31 || (C >= 33 && C <= 35) || (C >= 37 && C <= 43) || (C >= 45 && C <= 47) ||
         (C >= 60 && C <= 64) || C == 92 || C == 94 || C == 96 || C == 126 || C == 172 ||
         C == 8220 || C == 8221;
}

// Characters stripped from the start of a word, and from its end (less . ; : and plus &).
const String kStripBeg = u"'`\"\u201C\u201D()[]{}<>,-/\\~*.;:";
const String kStripEnd = u"'`\"\u201C\u201D()[]{}<>,-/\\~*&";

// Breaking a word into the parts around its special characters yields every run between two
// of them, each broken down in turn: the work grows with the cube of the number of those
// characters, times the word's length. Only a word with a few of them (names, codes, short
// phrases joined by symbols) is broken into parts; one with more (a run of single letters
// joined as one abbreviation, a dotted or hyphenated code) is indexed whole, so the words of
// a text cost time in proportion to its length and a hostile text cannot stall the run.
constexpr std::size_t kMaxPartsSpecials = 8;

bool IsIgnoredSingle(Char C) {
  switch (C) {
    case 31:
    case u'!':
    case u'"':
    case u'\'':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'?':
    case 172:
    case 8220:
    case 8221: return true;
    default: return false;
  }
}

String ReplaceAll(const String& S, const String& Find, const String& With) {
  return StringReplace(S, Find, With, TReplaceFlags{rfReplaceAll});
}

// Text with every run of blanks made one blank.
String FoldBlanks(const String& S) {
  String r;
  r.reserve(S.size());
  for (Char c : S)
    if (!(c == u' ' && !r.empty() && r.back() == u' ')) r += c;
  return r;
}

// Every doubled C made a blank (left to right, as a replacement scan would), then the blanks
// on both sides of every C removed. One pass each, where repeated replacing took a pass per
// blank.
String Tighten(const String& S, Char C) {
  if (S.find(C) == String::npos) return S;
  String d;
  d.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] == C && i + 1 < S.size() && S[i + 1] == C) {
      d += u' ';
      ++i;
    } else {
      d += S[i];
    }
  }
  String r;
  r.reserve(d.size());
  bool afterC = false;
  for (Char c : d) {
    if (c == C) {
      while (!r.empty() && r.back() == u' ') r.pop_back();
      r += c;
      afterC = true;
    } else if (c == u' ' && afterC) {
      continue;
    } else {
      r += c;
      afterC = false;
    }
  }
  return r;
}

std::size_t CountSpecials(const String& W) {
  std::size_t n = 0;
  for (Char c : W)
    if (IsSpecialChar(c)) ++n;
  return n;
}

bool IsDigits(const String& S) {
  if (S.empty()) return false;
  for (Char c : S)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace

TDA_ParseWordList::TDA_ParseWordList()
    : FNumber_Zero(u"ZERO"),
      FNumber_One(u"ONE"),
      FNumber_Two(u"TWO"),
      FNumber_Three(u"THREE"),
      FNumber_Four(u"FOUR"),
      FNumber_Five(u"FIVE"),
      FNumber_Six(u"SIX"),
      FNumber_Seven(u"SEVEN"),
      FNumber_Eight(u"EIGHT"),
      FNumber_Nine(u"NINE"),
      FNumber_Ten(u"TEN"),
      FNumber_Eleven(u"ELEVEN"),
      FNumber_Twelve(u"TWELVE"),
      FNumber_Thirteen(u"THIRTEEN"),
      FNumber_Fourteen(u"FOURTEEN"),
      FNumber_Fifteen(u"FIFTEEN"),
      FNumber_Sixteen(u"SIXTEEN"),
      FNumber_Seventeen(u"SEVENTEEN"),
      FNumber_Eighteen(u"EIGHTEEN"),
      FNumber_Ninteen(u"NINETEEN"),
      FNumber_Twenty(u"TWENTY"),
      FNumber_Thirty(u"THIRTY"),
      FNumber_Forty(u"FORTY"),
      FNumber_Fifty(u"FIFTY"),
      FNumber_Sixty(u"SIXTY"),
      FNumber_Seventy(u"SEVENTY"),
      FNumber_Eighty(u"EIGHTY"),
      FNumber_Ninty(u"NINTY"),
      FNumber_Hundred(u"HUNDRED"),
      FNumber_Thousand(u"THOUSAND"),
      FNumber_Million(u"MILLION"),
      FNumber_Billion(u"BILLION"),
      FNumber_Trillion(u"TRILLION") {
  FSymbolWordList = std::make_unique<TDA_StringList>();
  FSymbolWordList->SetSorted(true);
  for (const Char* s : {u"&=AND", u"#=NO", u"%=PERCENT", u"\\%=PERCENT", u"@=AT", u"+=PLUS",
                        u"-N-=AND", u":EQ:=EQUALS"})
    FSymbolWordList->Add(s);
}

TDA_ParseWordList::~TDA_ParseWordList() = default;

String TDA_ParseWordList::SpecialCharIndex(const String& S) {
  String r;
  for (Char c : S)
    if (IsSpecialChar(c) && r.find(c) == String::npos) r += c;
  return r;
}

void TDA_ParseWordList::Execute(const String& Text, TStrings* List) {
  if (!List) return;
  FSafeStack.clear();
  TUpdateGuard Updating(List);
  FWordList = List;
  {
    auto Unlink = OnScopeExit([this] { FWordList = nullptr; });
    List->Clear();
    String s = FoldBlanks(AnsiUpperCase(Trim(Text)));
    s = Tighten(s, u'&');
    s = Tighten(s, u'-');
    if (s.find(u" .") != String::npos) replace_string(s, u" .", u".");
    s = FoldBlanks(Tighten(s, u'+'));
    s = SupplySingleCharDots(s) + u' ';

    // Pieces between delimiters; runs of single letters or digits also make an abbreviation.
    String abbrev;
    Integer singles = 0;
    auto flushAbbrev = [&]() {
      if (singles >= 2) SysAddWord(abbrev);
      abbrev.clear();
      singles = 0;
    };
    String piece;
    for (Char c : s) {
      if (!CharIsDelimiter(c, false, false, false, true)) {
        piece += c;
        continue;
      }
      const String word = Trim(piece);
      piece.clear();
      if (word.empty()) continue;
      const bool single =
          (word.size() == 1 || (word.size() == 2 && word[1] == u'.')) &&
          ((word[0] >= u'A' && word[0] <= u'Z') || (word[0] >= u'0' && word[0] <= u'9'));
      if (single) {
        abbrev += String(1, word[0]) + u'.';
        ++singles;
      } else {
        flushAbbrev();
      }
      SysAddWord(word);
    }
    flushAbbrev();
  }
}

void TDA_ParseWordList::AddPlain(const String& AWord) {
  if (AWord.empty() || !FWordList) return;
  const String w = FMaxWordLen > 0 ? AWord.substr(0, static_cast<std::size_t>(FMaxWordLen)) : AWord;
  const String mark = u"\x1F" + w;  // kept apart from the words SysAddWord has handled
  if (!FSafeStack.insert(mark).second) return;
  FWordList->Add(w);
}

String TDA_ParseWordList::UnitWord(Integer Value) const {
  const String* words[] = {
      &FNumber_Zero,    &FNumber_One,     &FNumber_Two,       &FNumber_Three,    &FNumber_Four,
      &FNumber_Five,    &FNumber_Six,     &FNumber_Seven,     &FNumber_Eight,    &FNumber_Nine,
      &FNumber_Ten,     &FNumber_Eleven,  &FNumber_Twelve,    &FNumber_Thirteen, &FNumber_Fourteen,
      &FNumber_Fifteen, &FNumber_Sixteen, &FNumber_Seventeen, &FNumber_Eighteen, &FNumber_Ninteen};
  return (Value >= 0 && Value < 20) ? *words[Value] : String();
}

void TDA_ParseWordList::AddBelowThousand(Integer Value) {
  const Integer h = Value / 100, r = Value % 100;
  if (h > 0) {
    AddPlain(UnitWord(h));
    AddPlain(FNumber_Hundred);
  }
  if (r >= 20) {
    const String* tens[] = {&FNumber_Twenty, &FNumber_Thirty,  &FNumber_Forty,  &FNumber_Fifty,
                            &FNumber_Sixty,  &FNumber_Seventy, &FNumber_Eighty, &FNumber_Ninty};
    String w = *tens[r / 10 - 2];
    if (r % 10) w += u'-' + UnitWord(r % 10);
    AddPlain(w);
  } else if (r > 0) {
    AddPlain(UnitWord(r));
  }
}

void TDA_ParseWordList::AddNumberWords(UInt64 Value) {
  if (Value == 0) {
    AddPlain(FNumber_Zero);
    return;
  }
  const UInt64 billions = Value / 1000000000ULL;
  if (billions > 0) {
    AddNumberWords(billions);  // above 999 billion the group is spelt out the same way
    AddPlain(FNumber_Billion);
  }
  const Integer millions = static_cast<Integer>(Value / 1000000ULL % 1000);
  const Integer thousands = static_cast<Integer>(Value / 1000ULL % 1000);
  const Integer rest = static_cast<Integer>(Value % 1000);
  if (millions) {
    AddBelowThousand(millions);
    AddPlain(FNumber_Million);
  }
  if (thousands) {
    AddBelowThousand(thousands);
    AddPlain(FNumber_Thousand);
  }
  if (rest) AddBelowThousand(rest);
}

void TDA_ParseWordList::SysAddWord(const String& AWord) {
  if (!FWordList) return;
  // 1. Case and the characters that only surround a word.
  String w = Trim(AnsiUpperCase(AWord));
  w = strip_chars_beg(w, kStripBeg);
  w = strip_chars_end(w, kStripEnd);
  if (w.size() > 2) w = strip_chars_end(w, u".");
  w = Trim(w);
  // 2. Nothing to index, or handled already in this run.
  if (w.empty() || (w.size() == 1 && IsIgnoredSingle(w[0]))) return;
  if (!FSafeStack.insert(w).second) return;

  // 3. The parts of the word around each special character.
  const String specials = SpecialCharIndex(w);
  const Integer len = static_cast<Integer>(w.size());
  const String breakAt = CountSpecials(w) <= kMaxPartsSpecials ? specials : String();
  for (Char ch : breakAt) {
    const Integer first = static_cast<Integer>(w.find(ch)) + 1;
    if (first == len) {
      SysAddWord(w.substr(0, w.size() - 1));
      continue;
    }
    if (first <= 3 || first > len - 2) SysAddWord(strip_char(w, ch));
    Integer prev = 0;
    for (Integer k = 1; k <= len; ++k) {
      if (w[k - 1] != ch) continue;
      SysAddWord(Copy(w, 1, k));
      if (prev > 0) {
        const String piece = Copy(w, prev + 1, k - prev - 1);
        if (!(w[prev - 1] == u'\'' && piece == u"S")) SysAddWord(piece);
      }
      const String rest = Copy(w, k + 1, len - k);
      if (!(ch == u'\'' && rest == u"S")) SysAddWord(rest);
      prev = k;
    }
  }

  // 4. Symbols spelt out.
  if (specials.find(u'-') != String::npos) {
    SysAddWord(ReplaceAll(w, u"-N-", u"AND"));
    SysAddWord(u"AND");
  }
  if (specials.find(u'&') != String::npos) {
    SysAddWord(ReplaceAll(w, u"&", u"AND"));
    SysAddWord(ReplaceAll(w, u"&", u"."));
    SysAddWord(u"&.");
    SysAddWord(u"AND");
  }
  if (specials.find(u'%') != String::npos) {
    SysAddWord(ReplaceAll(w, u"%", u"PERCENT"));
    SysAddWord(u"PERCENT");
  }
  const std::pair<Char, const Char*> named[] = {{u'@', u"AT"}, {u'=', u"EQUALS"}, {u'+', u"PLUS"}};
  for (const auto& [c, word] : named)
    if (specials.find(c) != String::npos) {
      SysAddWord(ReplaceAll(w, String(1, c), word));
      SysAddWord(word);
    }
  if (specials.find(u'#') != String::npos) {
    SysAddWord(ReplaceAll(w, u"#", u"NO."));
    SysAddWord(u"NO");
    SysAddWord(u"POUND");
  }

  // 5. The word itself; with special characters only when it is short enough to be useful.
  if (specials.empty() || FMaxWordLen <= 0 || len <= FMaxWordLen * 3 / 4)
    FWordList->Add(FMaxWordLen > 0 ? w.substr(0, static_cast<std::size_t>(FMaxWordLen)) : w);

  // 6. Numbers and ordinals. Signs, full stops and leading zeros go; a word left with nothing
  // is the number 0 only when it held a zero ("000", "-0."). A lone sign or a run of signs
  // ("+", "+-") holds no digit and is no number: read as 0 it would index the record under
  // ZERO, which a search for zero must not find.
  String num = strip_chars_beg(strip_chars_end(w, u" +-."), u" +-.");
  num = strip_chars_beg(num, u"0");
  if (num.empty() && !w.empty() && w.find_first_not_of(u" +-.0") == String::npos &&
      w.find(u'0') != String::npos)
    num = u"0";
  UInt64 value = 0;
  if (IsDigits(num) && num.size() <= 19 && TryStrToUInt64(num, value)) {
    AddNumberWords(value);
  } else if (w.size() == 1) {
    AddPlain(w + u".");
  } else {
    const String* ordinals[] = {&FNumber_First, &FNumber_Second, &FNumber_Third,   &FNumber_Fourth,
                                &FNumber_Fifth, &FNumber_Sixth,  &FNumber_Seventh, &FNumber_Eighth,
                                &FNumber_Ninth, &FNumber_Tenth};
    const Char* forms[] = {u"1ST", u"2ND", u"3RD", u"4TH", u"5TH",
                           u"6TH", u"7TH", u"8TH", u"9TH", u"10TH"};
    for (int i = 0; i < 10; ++i)
      if (w == forms[i] && !ordinals[i]->empty()) AddPlain(*ordinals[i]);
  }
}

TDA_ParseWordList* DefaultParseWordList() {
  static TDA_ParseWordList instance;
  return &instance;
}
