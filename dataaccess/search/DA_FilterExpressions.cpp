#include "DA_FilterExpressions.h"

#include <algorithm>

#include "DA_ColumnText.h"
#include "DA_Parse.h"
#include "DA_SearchConsts.h"
#include "DA_Utils.h"
#include "DA_Session.h"
#include "DateUtils.h"
#include "FloatConv.h"
#include "FormatSettings.h"

namespace {

TDA_CollationJudge TheCollationJudge = nullptr;

// A column of a Unicode set: its values may hold any letter, and the server's UPPER gives them
// their Unicode capitals.
bool UnicodeColumn(TDA_Column* C) {
  const Integer ID = C ? C->GetNativeCharID() : -1;
  return ID == DA_CHARSET_UTF8 || ID == DA_CHARSET_UNICODE_FSS;
}

// A text folded as the server's UPPER folds it for the column. The platform's fold keeps the
// micro sign (the one small letter below the accented Latin block) as it is, where UPPER over a
// Unicode column gives the Greek capital mu: the filter in memory must keep the rows the server
// keeps.
//
// A column of a single-byte set is folded within its set: a letter whose capital the set has no
// place for (y with diaeresis in ISO8859_1) stays as it is, where the platform's capital became
// a question mark in the set and ordered 'ÿx' before 'AB'. A column of no set (NONE) has capitals
// for the ASCII letters only. Compared as Unicode text (see AsUnicode), the fold is Unicode's.
String UpperIn(Integer ID, const String& S) {
  String R = AnsiUpperCase(S);
  if (ID == DA_CHARSET_UTF8 || ID == DA_CHARSET_UNICODE_FSS) {
    for (Char& Ch : R)
      if (Ch == u'\u00B5') Ch = u'\u039C';
    return R;
  }
  if (ID == DA_CHARSET_NONE) {
    for (std::size_t i = 0; i < R.size() && i < S.size(); ++i)
      if (S[i] >= 0x80) R[i] = S[i];
  } else if (ID > DA_CHARSET_OCTETS && ID < DA_CHARSET_UNKNOWN &&
             GetBytesPerChar(static_cast<Word>(ID)) == 1 && R.size() == S.size()) {
    const Word Set = static_cast<Word>(ID);
    for (std::size_t i = 0; i < R.size(); ++i)
      if (R[i] != S[i] && zozDecodeA(Set, zozEncodeA(Set, String(1, R[i]))) != String(1, R[i]))
        R[i] = S[i];
  }
  return R;
}
String ServerUpper(TDA_Column* C, const String& S, bool Unicode = false) {
  return UpperIn(Unicode ? DA_CHARSET_UTF8 : C ? C->GetNativeCharID() : -1, S);
}

// A literal compared with a Unicode column is given the column's set on the server. Left in the
// connection's set, the server brings the column's value to that set for the comparison, and a
// capital the set has no place for (the Greek capital mu in a Central European set) fails the
// whole statement; in the column's set every value of the connection's set has its place. The
// length is the literal's own, so the cast never cuts it.
String InColumnSet(TDA_Column* C, const String& Literal, const String& Raw) {
  if (!UnicodeColumn(C)) return Literal;
  const Integer Len = std::max<Integer>(1, static_cast<Integer>(Raw.size()));
  const String Set = C->GetNativeCharID() == DA_CHARSET_UTF8 ? u"UTF8" : u"UNICODE_FSS";
  return u"CAST( " + Literal + u" AS VARCHAR(" + IntToStr(Len) + u") CHARACTER SET " + Set + u" )";
}

// A literal compared with a column of a set other than the connection's (a Unicode column over
// a Central European connection, a Western European column over either) is given the column's
// set on the server. Left in the connection's set, the server brought the column's value to that
// set for the comparison and failed the whole statement on the first row holding a letter the
// set has no place for; and over a Unicode connection the capital of a value (Y with
// diaeresis) failed the same way against a column whose set lacks it. The value must be one the
// column's set holds (see HeldInColumnSet); its length is its own, so the cast never cuts it.
bool OfOtherSet(TDA_Column* C) {
  IDA_RowStatement* St = C ? C->Statement() : nullptr;
  const Integer ID = C ? C->GetNativeCharID() : -1;
  if (!St || ID <= DA_CHARSET_OCTETS || ID >= DA_CHARSET_UNKNOWN) return false;
  const Integer Conn = St->ConnectionCharID();
  return Conn > DA_CHARSET_OCTETS && Conn != ID && !C->GetNativeCharSet().empty();
}
String InOwnSet(TDA_Column* C, const String& Literal, const String& Raw) {
  const Integer Len = std::max<Integer>(1, static_cast<Integer>(Raw.size()));
  return u"CAST( " + Literal + u" AS VARCHAR(" + IntToStr(Len) + u") CHARACTER SET " +
         C->GetNativeCharSet() + u" )";
}

// A text the column's set holds: each of its letters has a place in that set. A set of bytes
// (NONE, OCTETS) or a Unicode set holds any text.
bool HeldInColumnSet(TDA_Column* C, const String& S) {
  const Integer ID = C ? C->GetNativeCharID() : -1;
  if (ID <= DA_CHARSET_OCTETS || ID >= DA_CHARSET_UNKNOWN || UnicodeColumn(C)) return true;
  const Word Set = static_cast<Word>(ID);
  return zozDecodeA(Set, zozEncodeA(Set, S)) == S;
}

// A text compared as Unicode text. A value holding a letter the column's set has no place for
// (a Greek letter against a Central European column) cannot be brought to the column's set, and
// the server failed the whole statement on it, with or without case. Such a comparison is made
// with both sides in UTF8: the column's every value has its place there, so the statement runs
// and answers as the texts are (no row equals, starts with or is like the value; each non-NULL
// row differs from it; the order is that of the Unicode texts, which the filter in memory
// follows).
String AsUnicode(const String& Text, Integer Len) {
  return u"CAST( " + Text + u" AS VARCHAR(" + IntToStr(std::max<Integer>(1, Len)) +
         u") CHARACTER SET UTF8 )";
}

// A text literal the connection's set can carry as written. A letter that set has no place for
// (a Greek letter over a Central European connection) would reach the server as a question mark
// and the filter would keep the rows holding one: such a value goes as the hex digits of its
// UTF-8 bytes under the UTF8 introducer, still a literal (only hex digits are written).
String CarriedLiteral(TDA_Column* C, const String& Literal, const String& Raw) {
  IDA_RowStatement* St = C ? C->Statement() : nullptr;
  const Integer ID = St ? St->ConnectionCharID() : -1;
  if (ID <= DA_CHARSET_OCTETS || ID >= DA_CHARSET_UNKNOWN || ID == DA_CHARSET_UTF8 ||
      ID == DA_CHARSET_UNICODE_FSS)
    return Literal;
  const Word Set = static_cast<Word>(ID);
  if (zozDecodeA(Set, zozEncodeA(Set, Raw)) == Raw) return Literal;
  static const char16_t Digits[] = u"0123456789ABCDEF";
  const RawByteString Bytes = zozEncodeA(DA_CHARSET_UTF8, Raw);
  String Hex;
  for (const char B : Bytes) {
    const auto U = static_cast<unsigned char>(B);
    Hex += Digits[U >> 4];
    Hex += Digits[U & 15];
  }
  return u"_UTF8 X'" + Hex + u"'";
}

// ---------------------------------------------------------------------------------------------
// Tokens

enum TTokKind {
  tkIdent,
  tkString,
  tkDQuote,
  tkNumber,
  tkOp,
  tkOpen,
  tkClose,
  tkComma,
  tkMath,
  tkEnd
};

struct TTok {
  TTokKind Kind = tkEnd;
  String Text;
  std::size_t Pos = 0;
};

bool IsRel(Char c) { return c == u'<' || c == u'>' || c == u'=' || c == u'!'; }
bool IsMath(Char c) { return c == u'+' || c == u'-' || c == u'*' || c == u'/'; }

std::vector<TTok> Tokenize(const String& W) {
  std::vector<TTok> R;
  std::size_t i = 0;
  const std::size_t n = W.size();
  auto Fail = [&](std::size_t At) {
    throw EDA_Error(String(SDA_InvalidFilterSyntax) + Trim(W.substr(At)));
  };
  // The closing quote of the text or name quoted at At (a doubled quote stands inside it).
  auto QuotedEnd = [&](std::size_t At) {
    std::size_t j = At + 1;
    for (;;) {
      if (j >= n) Fail(At);
      if (W[j] == W[At]) {
        if (j + 1 < n && W[j + 1] == W[At]) {
          j += 2;
          continue;
        }
        return j;
      }
      ++j;
    }
  };
  auto PlainEnd = [&](std::size_t j) {
    while (j < n && W[j] > u' ' && W[j] != u'(' && W[j] != u')' && W[j] != u',' &&
           W[j] != u'\'' && W[j] != u'"' && W[j] != u'[' && !IsRel(W[j]) && !IsMath(W[j]))
      ++j;
    return j;
  };
  // A name goes on over its qualifiers, quoted or not ("A".NAME, A."ORDER", "A"."Nm"): cut at
  // the quotes, the relation's alias stood alone and the rest was refused as a syntax error.
  // j is the end of the part read so far.
  auto NameEnd = [&](std::size_t j) {
    while (j < n) {
      if (W[j - 1] == u'.' && W[j] == u'"')
        j = QuotedEnd(j) + 1;
      else if (W[j - 1] == u'"' && W[j] == u'.')
        j = j + 1 < n && W[j + 1] == u'"' ? QuotedEnd(j + 1) + 1 : PlainEnd(j + 1);
      else
        break;
    }
    return j;
  };
  while (i < n) {
    const Char c = W[i];
    if (c <= u' ') {
      ++i;
      continue;
    }
    TTok T;
    T.Pos = i;
    if (c == u'(' || c == u')' || c == u',') {
      T.Kind = c == u'(' ? tkOpen : c == u')' ? tkClose : tkComma;
      T.Text = String(1, c);
      ++i;
    } else if (c == u'\'' || c == u'"') {
      const std::size_t j = QuotedEnd(i);
      T.Kind = c == u'\'' ? tkString : tkDQuote;
      if (c == u'"' && j + 1 < n && W[j + 1] == u'.') {
        T.Kind = tkIdent;
        T.Text = W.substr(i, NameEnd(j + 1) - i);
      } else {
        T.Text = W.substr(i, j + 1 - i);
      }
      i += T.Text.size();
    } else if (c == u'[') {
      const std::size_t j = W.find(u']', i);
      if (j == String::npos) Fail(i);
      const String Inner = W.substr(i + 1, j - i - 1);
      const std::size_t Dot = Inner.find(u'.');
      auto Q = [](const String& S) {
        return u"\"" + StringReplace(S, u"\"", u"\"\"", {rfReplaceAll}) + u"\"";
      };
      T.Kind = tkIdent;
      T.Text = Dot == String::npos ? Q(Inner)
                                   : Q(Inner.substr(0, Dot)) + u"." + Q(Inner.substr(Dot + 1));
      i = j + 1;
    } else if (IsRel(c)) {
      std::size_t j = i;
      while (j < n && j < i + 2 && IsRel(W[j])) ++j;
      T.Kind = tkOp;
      T.Text = W.substr(i, j - i);
      i = j;
    } else if (IsMath(c)) {
      T.Kind = tkMath;
      T.Text = String(1, c);
      ++i;
    } else if (c >= u'0' && c <= u'9') {
      std::size_t j = i;
      while (j < n && ((W[j] >= u'0' && W[j] <= u'9') || IsAnsiAlpha(W[j]) || W[j] == u'.' ||
                       W[j] == u':' || W[j] == u'/' || W[j] == FormatSettings.DateSeparator ||
                       (W[j] == FormatSettings.DecimalSeparator && W[j] != u',')))
        ++j;
      T.Kind = tkNumber;
      T.Text = W.substr(i, j - i);
      i = j;
    } else {
      const std::size_t j = PlainEnd(i);
      if (j == i) Fail(i);
      T.Kind = tkIdent;
      T.Text = W.substr(i, NameEnd(j) - i);
      i += T.Text.size();
    }
    R.push_back(T);
  }
  TTok End;
  End.Pos = n;
  R.push_back(End);
  return R;
}

// ---------------------------------------------------------------------------------------------
// Pieces: brackets, NOT, AND, OR and conditions, in text order.

struct TCond {
  String Name;                // as SQL writes it (arithmetic included)
  std::size_t NameLen = 0;    // the column's name in it, before any arithmetic
  std::vector<String> Funcs;  // wrapping functions, outermost first
  bool Arith = false;
  bool Call = false;  // a function call with arguments
  TDA_Column* Col = nullptr;
  String Op;  // upper case, without the counted NOTs
  Integer Nots = 0;
  std::vector<String> Values;  // SQL text of each value
  std::vector<String> Raw;     // each value without its quoting
  String Right;                // SQL text of the right side
  String Trailing;             // arithmetic after the value
  Char Esc = u'\\';
  bool HasEscape = false;
  String Whole;
  bool Unicode = false;      // compared as Unicode text (see AsUnicode)
  bool NeedsUnicode = false;  // a value the column's set cannot hold was met
};

enum TPieceKind { pkOpen, pkClose, pkNot, pkAnd, pkOr, pkCond };
struct TPiece {
  TPieceKind Kind;
  TCond Cond;
};

class TFilterParser {
public:
  TFilterParser(IDA_FilterDataset* D, const String& Wrapped)
      : FDataset(D), FText(Wrapped), FToks(Tokenize(Wrapped)), FOptions(D->GetFilterOptions()) {}

  std::vector<TPiece> Run() {
    while (Peek().Kind != tkEnd) {
      const std::size_t Before = FPos;
      Brackets();
      if (Peek().Kind == tkEnd) break;
      if (!(Peek().Kind == tkIdent && IsWord(Peek(), u"AND")) &&
          !(Peek().Kind == tkIdent && IsWord(Peek(), u"OR")) && Peek().Kind != tkClose) {
        if (IsWord(Peek(), u"NOT")) {
          // NOT stands before a condition or a bracket.
          FPieces.push_back({pkNot, {}});
          ++FPos;
          continue;
        }
        Condition();
      }
      Brackets();
      if (Peek().Kind == tkEnd) break;
      if (Peek().Kind == tkIdent && (IsWord(Peek(), u"AND") || IsWord(Peek(), u"OR"))) {
        FPieces.push_back({IsWord(Peek(), u"AND") ? pkAnd : pkOr, {}});
        ++FPos;
      } else {
        // After a condition and its brackets only a logical operator may follow.
        SyntaxError();
      }
      if (FPos == Before) SyntaxError();
    }
    return std::move(FPieces);
  }

private:
  const TTok& Peek(std::size_t Ahead = 0) const {
    return FToks[std::min(FPos + Ahead, FToks.size() - 1)];
  }
  const TTok& Take() {
    const TTok& T = Peek();
    if (FPos < FToks.size() - 1) ++FPos;
    return T;
  }
  static bool IsWord(const TTok& T, const Char* W) {
    return T.Kind == tkIdent && UpperCase(T.Text) == W;
  }
  [[noreturn]] void SyntaxError() const {
    throw EDA_Error(FDataset->FilterSender(),
                    String(SDA_InvalidFilterSyntax) + Trim(FText.substr(Peek().Pos)));
  }
  void Brackets() {
    while (Peek().Kind == tkOpen || Peek().Kind == tkClose) {
      FPieces.push_back({Peek().Kind == tkOpen ? pkOpen : pkClose, {}});
      ++FPos;
    }
  }
  // The raw text of the tokens from a "(" to its matching ")", both excluded; FPos after ")".
  bool Balanced(String& Inner) {
    const std::size_t Start = Peek().Pos;
    Integer Depth = 0;
    while (Peek().Kind != tkEnd) {
      const TTok& T = Take();
      if (T.Kind == tkOpen) ++Depth;
      if (T.Kind == tkClose && --Depth == 0) {
        Inner = Trim(FText.substr(Start + 1, T.Pos - Start - 1));
        return true;
      }
    }
    return false;
  }

  void Condition() {
    TCond C;
    Integer OpenWrappers = 0;
    const std::size_t Start = Peek().Pos;
    const TTok& First = Take();
    if (First.Kind != tkIdent && First.Kind != tkDQuote) SyntaxError();
    if (IsWord(First, u"NOT")) {
      FPieces.push_back({pkNot, {}});
      return;
    }
    C.Name = First.Text;
    // F(inner): a wrapping function around one name, any depth; F(a, b, ...): a call.
    while (Peek().Kind == tkOpen) {
      const std::size_t Save = FPos;
      String Inner;
      if (!Balanced(Inner)) throw Exception(SDA_InvalidParenthesis);
      const std::vector<TTok> In = Tokenize(Inner);
      if (In.size() == 2 && (In[0].Kind == tkIdent || In[0].Kind == tkDQuote)) {
        C.Funcs.push_back(C.Name);
        C.Name = In[0].Text;
      } else if (In.size() > 2 && In[0].Kind == tkIdent && In[1].Kind == tkOpen) {
        // A wrapper around a wrapper: unwrap from the text again.
        FPos = Save + 1;
        ++OpenWrappers;
        C.Funcs.push_back(C.Name);
        C.Name = Take().Text;
        continue;
      } else {
        C.Call = true;
        C.Name += u"(" + Inner + u")";
        break;
      }
    }
    // The closing brackets of the outer wrappers.
    for (; OpenWrappers > 0; --OpenWrappers) {
      if (Peek().Kind != tkClose) throw Exception(SDA_InvalidParenthesis);
      ++FPos;
    }
    if (!C.Call) C.Col = FDataset->FindField(Unquoted(C.Name));
    C.NameLen = C.Name.size();
    // Arithmetic on the name.
    while (Peek().Kind == tkMath) {
      C.Arith = true;
      const String M = Take().Text;
      C.Name += u" " + M;
      C.Name += u" " + Take().Text;
    }
    // A ")" right after the name closes the bracket opened just before the condition.
    while (Peek().Kind == tkClose && !FPieces.empty() && FPieces.back().Kind == pkOpen) {
      FPieces.pop_back();
      ++FPos;
    }
    while (IsWord(Peek(), u"NOT")) {
      ++C.Nots;
      ++FPos;
    }
    // The operator.
    const TTok& OpTok = Peek();
    if (OpTok.Kind == tkOp) {
      C.Op = Take().Text;
    } else if (IsWord(OpTok, u"IS")) {
      ++FPos;
      bool IsNot = false;
      if (IsWord(Peek(), u"NOT")) {
        IsNot = true;
        ++FPos;
      }
      if (!IsWord(Peek(), u"NULL")) SyntaxError();
      ++FPos;
      C.Op = IsNot ? u"IS NOT NULL" : u"IS NULL";
    } else if (OpTok.Kind == tkIdent) {
      C.Op = UpperCase(Take().Text);
      static const Char* const Known[] = {u"BETWEEN", u"IN",      u"LIKE",      u"STARTING",
                                          u"STARTS",  u"SIMILAR", u"CONTAINING"};
      bool Ok = false;
      for (const Char* K : Known) Ok = Ok || C.Op == K;
      if (!Ok) {
        --FPos;
        SyntaxError();
      }
    } else if (OpTok.Kind == tkClose || OpTok.Kind == tkEnd) {
      // No operator: a condition of its own (a boolean call); the ")" closes its level.
      C.Whole = Trim(FText.substr(Start, Peek().Pos - Start));
      Finish(C);
      return;
    } else {
      SyntaxError();
    }
    // The values are read again, each as Unicode text, once one of them proves to hold a letter
    // the column's set cannot: every value of the comparison then meets the column in UTF8.
    const std::size_t ValuesAt = FPos;
    const String OpAt = C.Op;
    Values(C);
    if (C.NeedsUnicode && !C.Unicode) {
      FPos = ValuesAt;
      C.Op = OpAt;
      C.Values.clear();
      C.Raw.clear();
      C.Right.clear();
      C.Trailing.clear();
      C.Esc = u'\\';
      C.HasEscape = false;
      C.Unicode = true;
      Values(C);
    }
    C.Whole = Trim(FText.substr(Start, Peek().Pos - Start));
    Finish(C);
  }

  // The values after the operator, to the end of the condition.
  void Values(TCond& C) {
    if (C.Op == u"BETWEEN") {
      Value(C);
      if (!IsWord(Peek(), u"AND"))
        throw EDA_Error(FDataset->FilterSender(), SDA_InvalidFilterBetween);
      ++FPos;
      Value(C);
      C.Right = C.Values[0] + u" AND " + C.Values[1];
    } else if (C.Op == u"IN") {
      if (Peek().Kind != tkOpen) throw EDA_Error(FDataset->FilterSender(), SDA_InvalidFilterIn);
      ++FPos;
      for (;;) {
        if (Peek().Kind == tkEnd) throw EDA_Error(FDataset->FilterSender(), SDA_InvalidFilterIn);
        Value(C);
        if (Peek().Kind == tkComma) {
          ++FPos;
          continue;
        }
        if (Peek().Kind != tkClose) throw EDA_Error(FDataset->FilterSender(), SDA_InvalidFilterIn);
        ++FPos;
        break;
      }
      String L;
      for (const String& V : C.Values) L += (L.empty() ? u"" : u", ") + V;
      C.Right = u"( " + L + u" )";
    } else if (StartsStr(u"IS ", C.Op)) {
      // no value
    } else {
      if ((C.Op == u"STARTING" || C.Op == u"STARTS") && IsWord(Peek(), u"WITH")) {
        ++FPos;
        C.Op += u" WITH";
      }
      if (C.Op == u"SIMILAR" && IsWord(Peek(), u"TO")) {
        ++FPos;
        C.Op += u" TO";
      }
      if (Peek().Kind == tkOpen && C.Op != u"LIKE") {
        String Inner;
        if (!Balanced(Inner)) throw Exception(SDA_InvalidParenthesis);
        C.Right = u"(" + Inner + u")";
        C.Values.push_back(C.Right);
        C.Raw.push_back(C.Right);
      } else {
        Value(C);
        C.Right = C.Values[0];
      }
      if (C.Op == u"LIKE" && IsWord(Peek(), u"ESCAPE")) {
        ++FPos;
        C.HasEscape = true;
        const TTok& E = Take();
        String Ch = E.Kind == tkString ? stLitCriteria(E.Text, u'\'', false) : E.Text;
        C.Esc = Ch.empty() ? u'\\' : Ch[0];
        C.Right += u" ESCAPE " + mkLitCriteria(String(1, C.Esc), u'#');
      }
    }
    while (Peek().Kind == tkMath) {
      const String M = Take().Text;
      C.Trailing += u" " + M;
      C.Trailing += u" " + Take().Text;
    }
  }

  // One name in quotes comes out of them; a qualified one ("A"."Nm") stays as written.
  static String Unquoted(const String& Name) {
    std::size_t Close = 1;  // the quote that closes the first one
    while (Close < Name.size() && Name.front() == u'"') {
      if (Name[Close] == u'"' && (Close + 1 == Name.size() || Name[Close + 1] != u'"')) break;
      Close += Name[Close] == u'"' ? 2 : 1;
    }
    if (Name.size() >= 2 && Name.front() == u'"' && Close + 1 == Name.size())
      return StringReplace(Name.substr(1, Name.size() - 2), u"\"\"", u"\"", {rfReplaceAll});
    return Name;
  }

  // One value token (a sign joins a number), converted for the column.
  void Value(TCond& C) {
    TTok T = Take();
    if (T.Kind == tkMath && (T.Text == u"-" || T.Text == u"+") && Peek().Kind == tkNumber)
      T.Text += Take().Text, T.Kind = tkNumber;
    if (T.Kind == tkEnd || T.Kind == tkClose || T.Kind == tkComma || T.Kind == tkOp) {
      if (T.Kind != tkEnd) --FPos;
      SyntaxError();
    }
    String V = T.Text;
    String Raw = V;
    if (T.Kind == tkDQuote) {
      Raw = StringReplace(V.substr(1, V.size() - 2), u"\"\"", u"\"", {rfReplaceAll});
      V = cvLitCriteria(Raw, u'\'');
    } else if (T.Kind == tkString) {
      Raw = stLitCriteria(V, u'\'', false);
    }
    TDA_Column* Col = C.Col;
    if (Col && Col->IsText()) {
      if (!FOptions.Contains(fopNoPartialCompare) && C.Op == u"=" && V.size() >= 2 &&
          V.compare(V.size() - 2, 2, u"*'") == 0) {
        V.erase(V.size() - 2, 1);
        Raw = stLitCriteria(V, u'\'', false);
        C.Op = u"STARTING";
      }
      const bool Literal = T.Kind == tkString || T.Kind == tkDQuote;
      const bool OwnNoCase =
          FOptions.Contains(fopCaseInsensitive) && !Col->GetNoCaseFieldname().empty();
      // A text blob's length is open: it is not cast to a text of a length.
      if (Literal && !OwnNoCase && !C.Arith && Col->CharLen() > 0 && !HeldInColumnSet(Col, Raw))
        C.NeedsUnicode = true;
      if (Literal) V = CarriedLiteral(Col, V, Raw);
      if (C.Unicode && Literal)
        V = AsUnicode(V, static_cast<Integer>(Raw.size()));
      const bool OwnSet =
          Literal && !C.Unicode && !OwnNoCase && !C.Arith && Col->CharLen() > 0 && OfOtherSet(Col);
      if (OwnSet) V = InOwnSet(Col, V, Raw);
      if (FOptions.Contains(fopCaseInsensitive)) {
        // The value is not sent folded by the platform: the server folds it with the same
        // UPPER as the column, so that both sides meet whatever capital the server gives a
        // letter (the micro sign's is the Greek capital mu, which the platform's fold keeps as
        // it is, and a value folded here never met its row). The value stays a literal as the
        // user wrote it. A column compared through its own no-case column keeps the value
        // folded here, as that column holds it.
        if (!Col->GetNoCaseFieldname().empty())
          V = AnsiUpperCase(V);
        else
          V = u"UPPER( " + (Literal && !C.Unicode && !OwnSet ? InColumnSet(Col, V, Raw) : V) +
              u" )";
        Raw = ServerUpper(Col, Raw);
      }
    } else if (Col && Col->IsDateTime() && C.Funcs.empty()) {
      if (Raw.find(FormatSettings.DateSeparator) != String::npos) {
        TDateTime D;
        V = TryStrToDateTime(Raw, D) ? get_DADateLiteral(D) : cvLitCriteria(Raw, u'\'');
      }
    } else if (Col && Col->IsNumeric()) {
      if (Raw.find(FormatSettings.DecimalSeparator) != String::npos) {
        Extended X;
        V = TryStrToFloat(Raw, X) ? get_DANumericLiteral(Raw) : cvLitCriteria(Raw, u'\'');
      }
    }
    C.Values.push_back(V);
    C.Raw.push_back(Raw);
  }

  void Finish(TCond& C) {
    if (C.Col && C.Col->IsText() && FOptions.Contains(fopCaseInsensitive) && C.Funcs.empty() &&
        !C.Arith) {
      // The column as the server's conditions name it (a select-list alias is no name there).
      const String Named = C.Col->ServerConditionName();
      const String NoCase = C.Col->GetNoCaseFieldname();
      C.Name = NoCase.empty()
                   ? u"UPPER( " + (C.Unicode ? AsUnicode(Named, C.Col->CharLen()) : Named) + u" )"
                   : NoCase;
    } else if (C.Unicode) {
      C.Name = AsUnicode(C.Funcs.empty() ? C.Col->ServerConditionName() : C.Name,
                         C.Col->CharLen());
    } else if (C.Col && C.Col->FieldName() != C.Col->SQLName()) {
      // A column the select list renames or computes: its name there is no name in a WHERE
      // ("N = 'x'" was refused as an unknown column, though the same filter without case found
      // its rows), also with arithmetic after it, which takes a computed one as a whole. A column
      // under its own name goes as written.
      String Named = C.Col->ServerConditionName();
      if (C.Arith && C.Col->RelName().empty()) Named = u"(" + Named + u")";
      C.Name = Named + C.Name.substr(std::min(C.NameLen, C.Name.size()));
    }
    FPieces.push_back({pkCond, std::move(C)});
  }

  IDA_FilterDataset* FDataset;
  String FText;
  std::vector<TTok> FToks;
  std::size_t FPos = 0;
  TDA_FilterOptions FOptions;
  std::vector<TPiece> FPieces;
};

String SQLLine(const TCond& C) {
  String Name = C.Name;
  for (auto It = C.Funcs.rbegin(); It != C.Funcs.rend(); ++It) Name = *It + u"( " + Name + u" )";
  String Op = C.Op;
  for (Integer i = 0; i < C.Nots; ++i) Op = u"NOT " + Op;
  return Trim(Name + u" " + Op + u" " + C.Right + C.Trailing);
}

// ---------------------------------------------------------------------------------------------
// Memory items: precedence as SQL (NOT, then AND, then OR).

Variant ValueVariant(TDA_Column* Col, const String& Raw) {
  if (Col->IsText()) return Variant(Raw);
  if (Col->IsNumeric()) {
    Extended X;
    if (TryStrToFloat(Raw, X) ||
        TryStrToFloat(get_DANumericLiteral(Raw), X, TFormatSettings::Invariant()))
      return Variant(static_cast<double>(X));
  }
  if (Col->IsDateTime()) {
    TDateTime D;
    if (TryStrToDateTime(Raw, D)) return Variant::FromDateTime(D);
  }
  return Variant(Raw);
}

class TTreeBuilder {
public:
  TTreeBuilder(TDA_ExpressionItems* Items, std::vector<TPiece>& Pieces, IDA_FilterDataset* D)
      : FItems(Items), FPieces(Pieces), FDataset(D) {}
  TDA_ExpressionItem* Build() {
    if (FPieces.empty()) return nullptr;
    TDA_ExpressionItem* R = Or();
    if (FPos != FPieces.size()) throw Exception(SDA_UnsupportedFilterOperation);
    return R;
  }

private:
  bool At(TPieceKind K) const { return FPos < FPieces.size() && FPieces[FPos].Kind == K; }
  TDA_ExpressionItem* Link(TDA_ExpressionItem* Parent, TDA_ExpressionItem* Child) {
    Parent->FChild = Child;
    if (Child) Child->FParent = Parent;
    return Parent;
  }
  TDA_ExpressionItem* Binary(Integer Code, TDA_ExpressionItem* L, TDA_ExpressionItem* R) {
    auto* Op = FItems->Add<TDA_ExpressionOperation>();
    Op->FOperation = Code;
    Op->FOperand = L;
    L->FParent = Op;
    return Link(Op, R);
  }
  TDA_ExpressionItem* Or() {
    TDA_ExpressionItem* L = And();
    while (At(pkOr)) {
      ++FPos;
      L = Binary(1, L, And());
    }
    return L;
  }
  TDA_ExpressionItem* And() {
    TDA_ExpressionItem* L = Unary();
    while (At(pkAnd)) {
      ++FPos;
      L = Binary(0, L, Unary());
    }
    return L;
  }
  TDA_ExpressionItem* Unary() {
    if (At(pkNot)) {
      ++FPos;
      auto* N = FItems->Add<TDA_ExpressionNOT>();
      return Link(N, Unary());
    }
    if (At(pkOpen)) {
      ++FPos;
      const Integer OpenIndex = FItems->Count();
      auto* B = FItems->Add<TDA_ExpressionOpenBracket>();
      Link(B, Or());
      if (!At(pkClose)) throw Exception(SDA_UnsupportedFilterOperation);
      ++FPos;
      FItems->Add<TDA_ExpressionCloseBracket>()->FOpenBracketIndex = OpenIndex;
      return B;
    }
    if (At(pkCond)) return Value(FPieces[FPos++].Cond);
    throw Exception(SDA_UnsupportedFilterOperation);
  }
  TDA_ExpressionItem* Value(TCond& C) {
    if (!C.Funcs.empty()) {
      String L;
      for (const String& F : C.Funcs) L += (L.empty() ? u"" : u",") + F;
      throw Exception(String(SDA_UnsupportedFilterClause) + L);
    }
    if (C.Arith) throw Exception(String(SDA_UnsupportedFilterClause) + C.Whole);
    if (!C.Col)
      throw EDA_Error(FDataset->FilterSender(), String(SDA_UnknownFilterColumn) + C.Whole);
    String Op = C.Op;
    for (Integer i = 0; i < C.Nots; ++i) Op = u"NOT " + Op;
    bool Not = false;
    if (StartsStr(u"NOT ", Op)) {
      Op = Op.substr(4);
      Not = true;
    }
    TDA_ExpressionValue* V;
    if (Op == u"BETWEEN") {
      auto* B = FItems->Add<TDA_ExpressionBetween>();
      B->FValue2 = ValueVariant(C.Col, C.Raw.at(1));
      V = B;
    } else if (Op == u"LIKE") {
      auto* L = FItems->Add<TDA_ExpressionLike>();
      // Without ESCAPE the server's LIKE has no escape character: a backslash is a character of
      // its own. Taken as an escape here, 'a\b' kept 'ab' and 'x\%y' kept 'x%y' in memory.
      L->FEscapeChar = C.HasEscape ? C.Esc : Char(0);
      V = L;
    } else {
      V = FItems->Add<TDA_ExpressionValue>();
    }
    V->FColumnIndex = C.Col->GetIndex();
    V->FOperation = Op;
    V->FNotValue = Not;
    if (!C.Raw.empty()) V->FValue = ValueVariant(C.Col, C.Raw[0]);
    return V;
  }

  TDA_ExpressionItems* FItems;
  std::vector<TPiece>& FPieces;
  IDA_FilterDataset* FDataset;
  std::size_t FPos = 0;
};

TDA_FilterTruth Truth(bool B) { return B ? ftTrue : ftFalse; }

// The text a row holds, as the server compares it: with its blanks and tabs and in the case it
// is stored in, whatever the column's trimming and character case show. Compared as shown, 'ab'
// and a tab (trimmed to "ab") was kept for "= 'ab'", and 'ab ' was like 'ab'.
String HeldText(TDA_Column* C) {
  if (auto* T = dynamic_cast<TDA_ColumnText*>(C)) return T->GetHeldText();
  return C->GetAsString();
}

// A column whose collation is a named one (not its set's default): its order and matching are
// the collation's own rule, which the server knows.
bool NamedCollation(TDA_Column* C) { return C->GetNativeCollateID() > 0; }

// A column of bytes (OCTETS) is compared by the server byte for byte. Its text here holds two
// bytes to a unit, and the literal turned into that shape (two bytes per letter of the literal)
// met no stored value of more than one letter: 'ab' kept the bytes a, zero, b and not 'ab'. The
// server compares the column's stored bytes with the literal's bytes as the connection sent them
// (in the connection's set, or UTF8 for a literal that set cannot carry), and pads the shorter
// with zero bytes, the blank of that set, not with ' '.
bool BytesColumn(TDA_Column* C) { return C && C->GetNativeCharID() == DA_CHARSET_OCTETS; }
RawByteString LiteralBytes(TDA_Column* C, const String& B, bool CaseInsensitive) {
  IDA_RowStatement* St = C->Statement();
  const Integer Conn = St ? St->ConnectionCharID() : -1;
  Word Set = Conn > DA_CHARSET_OCTETS && Conn < DA_CHARSET_UNKNOWN ? static_cast<Word>(Conn)
                                                                   : DA_CHARSET_NONE;
  if (Set != DA_CHARSET_NONE && zozDecodeA(Set, zozEncodeA(Set, B)) != B) Set = DA_CHARSET_UTF8;
  // Without case the literal's letters are the upper case of its set; bytes have no case.
  return zozEncodeA(Set, CaseInsensitive ? UpperIn(Set, B) : B);
}
Integer ByteOrder(const RawByteString& X, const RawByteString& Y) {
  const std::size_t N = std::max(X.size(), Y.size());
  for (std::size_t i = 0; i < N; ++i) {
    const unsigned char x = i < X.size() ? static_cast<unsigned char>(X[i]) : 0;
    const unsigned char y = i < Y.size() ? static_cast<unsigned char>(Y[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}
// The order the server gives two values of a text column, so that filtering in memory keeps the
// rows the server keeps. The default collation of a set compares the bytes of the set, the
// shorter value padded with blanks. A named collation has a rule of its own (a language's table
// with its place for "ch" and for the punctuation, a Unicode collation blind to case or accents)
// that no compare kept here follows: the server is asked (TDA_ExpressionItems::AskServer). Only
// when it cannot be asked does the platform's locale-aware comparison stand in. A
// case-insensitive filter compares upper case on both sides, as its SQL form (UPPER) does.
//
// A comparison with a value the column's set cannot hold is made in UTF8 on the server (see
// AsUnicode): its order is that of the UTF-8 bytes, the column's collation not applying.
Integer ServerTextOrder(TDA_ExpressionItems* Owner, TDA_Column* C, String A, String B,
                        bool CaseInsensitive, bool Unicode = false) {
  if (BytesColumn(C)) return ByteOrder(C->GetAsRawString(), LiteralBytes(C, B, CaseInsensitive));
  Unicode = Unicode || (C->CharLen() > 0 && !HeldInColumnSet(C, B));
  Integer Judged = 0;
  if (!Unicode && NamedCollation(C) && Owner &&
      Owner->AskServer(C, tqOrder, A, B, CaseInsensitive, Char(0), Judged))
    return Judged;
  if (CaseInsensitive) {
    A = ServerUpper(C, A, Unicode);
    B = ServerUpper(C, B, Unicode);
  }
  // The collation is the column's own (the schema's): read over a connection of another set,
  // the descriptor names the connection's set and no collation, and a PXW_CSY column was
  // ordered by the codes of its set ('čaj' after 'd', 'Zeta' before it).
  // A named collation pads the shorter text with blanks as its set's own does: trailing blanks
  // do not count ('ab ' equals 'ab'). Compared with them, 'ab ' was neither 'ab' nor at most 'ab'.
  if (C->GetNativeCollateID() > 0 && !Unicode) {
    while (!A.empty() && A.back() == u' ') A.pop_back();
    while (!B.empty() && B.back() == u' ') B.pop_back();
    return AnsiCompareStr(A, B);
  }
  const Integer ID = C->GetNativeCharID();
  Word Set = Unicode ? DA_CHARSET_UTF8 : static_cast<Word>(ID < 0 ? DA_CHARSET_NONE : ID);
  RawByteString X = zozEncodeA(Set, A), Y = zozEncodeA(Set, B);
  // A column of no set (NONE) meets a value in the connection's set: the server takes the
  // column's bytes as text of that set and compares there, the value as the connection sent it
  // (over a Unicode connection 'čaj' held as Central European bytes is not 'čaj').
  // A value that set cannot carry goes as UTF8 (see CarriedLiteral), and the comparison is made
  // in UTF8. The value's capitals are those of its set; the column's only the ASCII letters'.
  IDA_RowStatement* St = C->Statement();
  const Integer Conn = St ? St->ConnectionCharID() : -1;
  if (!Unicode && Set == DA_CHARSET_NONE && Conn > DA_CHARSET_OCTETS && Conn < DA_CHARSET_UNKNOWN) {
    Set = static_cast<Word>(Conn);
    if (zozDecodeA(Set, zozEncodeA(Set, B)) != B) Set = DA_CHARSET_UTF8;
    if (CaseInsensitive) B = UpperIn(Set, B);
    Y = zozEncodeA(Set, B);
  }
  // A single-byte set with tables of its own (WIN1250, ISO8859_1) compares the texts without
  // their trailing blanks, the shorter first: 'ab' and a tab sorts after 'ab'. The sets the server
  // builds in (NONE, ASCII) and the Unicode sets pad the shorter text with blanks: there it sorts
  // before 'ab'.
  if (Set > DA_CHARSET_UNICODE_FSS && Set != DA_CHARSET_UTF8 && GetBytesPerChar(Set) == 1) {
    while (!X.empty() && X.back() == ' ') X.pop_back();
    while (!Y.empty() && Y.back() == ' ') Y.pop_back();
    const std::size_t M = std::min(X.size(), Y.size());
    for (std::size_t i = 0; i < M; ++i)
      if (X[i] != Y[i])
        return static_cast<unsigned char>(X[i]) < static_cast<unsigned char>(Y[i]) ? -1 : 1;
    return X.size() == Y.size() ? 0 : X.size() < Y.size() ? -1 : 1;
  }
  const std::size_t N = std::max(X.size(), Y.size());
  for (std::size_t i = 0; i < N; ++i) {
    const unsigned char x = i < X.size() ? static_cast<unsigned char>(X[i]) : ' ';
    const unsigned char y = i < Y.size() ? static_cast<unsigned char>(Y[i]) : ' ';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}
// The text of a column of no set (NONE) as the server reads it against the value B: its bytes
// as text of the set the value comes in (the connection's, or UTF8 for a value that set cannot
// carry). Shown through the platform's page, 'čaj' held as Central European bytes was like
// 'č%' over a Unicode connection, and the bytes of 'Ωg' were not like 'Ω%'. Any other column's
// text is returned as it is.
String AsValueSetText(TDA_Column* C, const String& A, const String& B) {
  IDA_RowStatement* St = C->Statement();
  const Integer Conn = St ? St->ConnectionCharID() : -1;
  if (C->GetNativeCharID() != DA_CHARSET_NONE || Conn <= DA_CHARSET_OCTETS ||
      Conn >= DA_CHARSET_UNKNOWN)
    return A;
  Word Set = static_cast<Word>(Conn);
  if (zozDecodeA(Set, zozEncodeA(Set, B)) != B) Set = DA_CHARSET_UTF8;
  if (Set == DA_CHARSET_NONE) return A;
  return zozDecodeA(Set, zozEncodeA(DA_CHARSET_NONE, A));
}

TDA_FilterTruth Negate(TDA_FilterTruth T) {
  return T == ftUnknown ? ftUnknown : T == ftTrue ? ftFalse : ftTrue;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Evaluation

TDA_FilterTruth TDA_ExpressionOperation::Evaluate(TDA_Row* aRow) {
  const TDA_FilterTruth L = FOperand ? FOperand->Evaluate(aRow) : ftFalse;
  if (FOperation == 0) {
    if (L == ftFalse) return ftFalse;
    const TDA_FilterTruth R = FChild ? FChild->Evaluate(aRow) : ftFalse;
    if (R == ftFalse) return ftFalse;
    return L == ftTrue && R == ftTrue ? ftTrue : ftUnknown;
  }
  if (FOperation == 1) {
    if (L == ftTrue) return ftTrue;
    const TDA_FilterTruth R = FChild ? FChild->Evaluate(aRow) : ftFalse;
    if (R == ftTrue) return ftTrue;
    return L == ftFalse && R == ftFalse ? ftFalse : ftUnknown;
  }
  throw Exception(SDA_UnsupportedFilterOperation);
}

TDA_FilterTruth TDA_ExpressionNOT::Evaluate(TDA_Row* aRow) {
  return FChild ? Negate(FChild->Evaluate(aRow)) : ftTrue;
}

TDA_Column* TDA_ExpressionValue::ColumnOf(TDA_Row* aRow) const {
  TDA_Column* C = aRow ? aRow->ColumnAt(FColumnIndex) : nullptr;
  if (!C) throw Exception(String(SDA_UnknownFilterColumn) + IntToStr(FColumnIndex));
  return C;
}

bool TDA_ExpressionValue::CaseInsensitive() const {
  return FOwner && FOwner->FOptions.Contains(fopCaseInsensitive);
}

TDA_FilterTruth TDA_ExpressionValue::Evaluate(TDA_Row* aRow) {
  TDA_Column* C = ColumnOf(aRow);
  if (FOperation == u"IS NULL" || FOperation == u"IS NOT NULL") {
    const bool R = FOperation == u"IS NULL" ? C->IsNull() : !C->IsNull();
    return Truth(R != FNotValue);
  }
  if (C->IsNull() || VarIsNull(FValue)) return ftUnknown;
  Integer Cmp = 0;
  bool Done = false, R = false;
  if (C->IsText() && BytesColumn(C) &&
      (FOperation == u"STARTING" || FOperation == u"STARTING WITH" || FOperation == u"STARTS" ||
       FOperation == u"STARTS WITH" || FOperation == u"SIMILAR" || FOperation == u"SIMILAR TO")) {
    // Bytes start with the literal's bytes. A pattern is no pattern over bytes: the server
    // reads '%' and '_' as the bytes they are, so SIMILAR keeps the value of the same bytes.
    const RawByteString X = C->GetAsRawString(),
                        Y = LiteralBytes(C, VarToStr(FValue), CaseInsensitive());
    R = FOperation.starts_with(u"SIMILAR") ? X == Y
                                           : X.size() >= Y.size() && X.compare(0, Y.size(), Y) == 0;
    Done = true;
  } else if (C->IsText()) {
    const String B = VarToStr(FValue);
    const String A = FOperation == u"STARTING" || FOperation == u"STARTING WITH" ||
                             FOperation == u"STARTS" || FOperation == u"STARTS WITH" ||
                             FOperation == u"SIMILAR" || FOperation == u"SIMILAR TO"
                         ? AsValueSetText(C, HeldText(C), B)
                         : HeldText(C);
    if (FOperation == u"STARTING" || FOperation == u"STARTING WITH" || FOperation == u"STARTS" ||
        FOperation == u"STARTS WITH") {
      // Under a named collation the prefix is the collation's ('ábel' starts with "ab" where
      // accents do not count): the server judges it, as it orders such texts.
      Integer Judged = 0;
      if (NamedCollation(C) && HeldInColumnSet(C, B) && FOwner &&
          FOwner->AskServer(C, tqStarting, A, B, CaseInsensitive(), Char(0), Judged)) {
        R = Judged != 0;
      } else {
        const String Cut = A.substr(0, B.size());
        R = CaseInsensitive() ? AnsiCompareStr(ServerUpper(C, Cut), ServerUpper(C, B)) == 0
                              : AnsiCompareStr(Cut, B) == 0;
      }
      Done = true;
    } else if (FOperation == u"SIMILAR" || FOperation == u"SIMILAR TO") {
      // SIMILAR kept in memory is the LIKE match, a backslash escaping the next letter: filter
      // texts have always been read so. The server reads SIMILAR TO as its regular expression,
      // so a pattern with '|', '[', '(', '+', '*', '?' or '{' keeps other rows as an SQL filter.
      // With fopCaseInsensitive the value was upper-cased: the server compares UPPER(column).
      R = CaseInsensitive() ? LikeCompare(ServerUpper(C, A), ServerUpper(C, B), true, u'\\')
                            : LikeCompare(A, B, false, u'\\');
      Done = true;
    } else {
      Cmp = ServerTextOrder(FOwner, C, A, B, CaseInsensitive());
    }
  } else {
    const Variant A = C->GetAsVariant();
    Cmp = A == FValue ? 0 : A < FValue ? -1 : 1;
  }
  if (!Done) {
    if (FOperation == u"=")
      R = Cmp == 0;
    else if (FOperation == u">")
      R = Cmp > 0;
    else if (FOperation == u"<")
      R = Cmp < 0;
    else if (FOperation == u">=")
      R = Cmp >= 0;
    else if (FOperation == u"<=")
      R = Cmp <= 0;
    else if (FOperation == u"<>" || FOperation == u"!=")
      R = Cmp != 0;
    else
      throw Exception(String(SDA_UnsupportedFilterInMem) + FOperation);
  }
  return Truth(R != FNotValue);
}

TDA_FilterTruth TDA_ExpressionBetween::Evaluate(TDA_Row* aRow) {
  TDA_Column* C = ColumnOf(aRow);
  if (C->IsNull() || VarIsNull(FValue) || VarIsNull(FValue2)) return ftUnknown;
  bool R;
  if (C->IsText()) {
    const bool CI = CaseInsensitive();
    const String A = HeldText(C), Low = VarToStr(FValue), High = VarToStr(FValue2);
    // Both bounds meet the column in UTF8 when either is a value its set cannot hold.
    const bool Unicode =
        C->CharLen() > 0 && (!HeldInColumnSet(C, Low) || !HeldInColumnSet(C, High));
    R = ServerTextOrder(FOwner, C, A, Low, CI, Unicode) >= 0 &&
        ServerTextOrder(FOwner, C, A, High, CI, Unicode) <= 0;
  } else {
    const Variant A = C->GetAsVariant();
    R = A >= FValue && A <= FValue2;
  }
  return Truth(R != FNotValue);
}

TDA_FilterTruth TDA_ExpressionLike::Evaluate(TDA_Row* aRow) {
  TDA_Column* C = ColumnOf(aRow);
  if (C->IsNull() || VarIsNull(FValue)) return ftUnknown;
  const bool CI = CaseInsensitive();
  if (BytesColumn(C)) {
    // Over bytes the server reads '%' and '_' as the bytes they are: LIKE keeps the value of
    // the literal's very bytes (see LiteralBytes), with no padding; the local pattern matching
    // let 'a_b' keep a, zero, b. An ESCAPE over bytes the server refuses; here it changes nothing.
    const bool R = C->GetAsRawString() == LiteralBytes(C, VarToStr(FValue), CI);
    return Truth(R != FNotValue);
  }
  const String B = VarToStr(FValue), A = AsValueSetText(C, HeldText(C), B);
  // Under a named collation a letter matches the letters the collation holds equal ('Ab' is
  // like 'a%' where case does not count): the server judges it.
  Integer Judged = 0;
  if (NamedCollation(C) && HeldInColumnSet(C, B) &&
      (FEscapeChar == 0 || HeldInColumnSet(C, String(1, FEscapeChar))) && FOwner &&
      FOwner->AskServer(C, tqLike, A, B, CI, FEscapeChar, Judged))
    return Truth((Judged != 0) != FNotValue);
  const bool R = CI ? LikeCompare(ServerUpper(C, A), ServerUpper(C, B), true, FEscapeChar)
                    : LikeCompare(A, B, false, FEscapeChar);
  return Truth(R != FNotValue);
}

void SetCollationJudge(TDA_CollationJudge Judge) { TheCollationJudge = Judge; }

bool TDA_ExpressionItems::AskServer(TDA_Column* C, TDA_TextQuestion Q, const String& A,
                                    const String& B, bool CaseInsensitive, Char Escape,
                                    Integer& Answer) {
  // A column compared through its own no-case column without case: the SQL compares that column
  // with the value folded here, not this column's collation; memory keeps its own fold for it.
  if (!TheCollationJudge || !C || (CaseInsensitive && !C->GetNoCaseFieldname().empty()))
    return false;
  const TAnswerKey Key{C->GetIndex(), static_cast<Integer>(Q), CaseInsensitive, Escape, A, B};
  if (const auto It = FAnswers.find(Key); It != FAnswers.end()) {
    Answer = It->second;
    return true;
  }
  if (!TheCollationJudge(C, Q, A, B, CaseInsensitive, Escape, Answer)) return false;
  FAnswers.emplace(Key, Answer);
  return true;
}

void TDA_ExpressionItems::Clear() {
  FRoot = nullptr;
  FAnswers.clear();
  while (!FItemList.empty()) FItemList.pop_back();
}

bool TDA_ExpressionItems::GetResult(TDA_Row* aRow) {
  if (FItemList.empty() || !FRoot) return true;
  return FRoot->GetResult(aRow);
}

// ---------------------------------------------------------------------------------------------

void ExtractFilterClause(IDA_FilterDataset* Dataset, TStrings* SQLWhere, TStrings* ParamValueLinks,
                         TDA_ExpressionItems* FilterItems) {
  (void)ParamValueLinks;
  if (!Dataset) return;
  const bool Memory = FilterItems != nullptr;
  if (Memory) {
    FilterItems->Clear();
    FilterItems->FBDataset = Dataset;
    FilterItems->FOptions = Dataset->GetFilterOptions();
  }
  const String Text = Trim(Memory ? Dataset->FilterInMemText() : Dataset->FilterInSQLText());
  if (Text.empty()) return;
  if (Text.size() >= 7 && UpperCase(Text.substr(0, 7)) == u"::SQL::") {
    if (Memory) throw Exception(SDA_UnsupportedFilterOperation);
    SQLWhere->Add(u"(");
    SQLWhere->Add(Text.substr(7));
    SQLWhere->Add(u")");
    return;
  }
  TFilterParser Parser(Dataset, u"(" + Text + u")");
  std::vector<TPiece> Pieces = Parser.Run();
  if (!Memory) {
    for (const TPiece& P : Pieces) switch (P.Kind) {
        case pkOpen: SQLWhere->Add(u"("); break;
        case pkClose: SQLWhere->Add(u")"); break;
        case pkNot: SQLWhere->Add(u"NOT"); break;
        case pkAnd: SQLWhere->Add(u"AND"); break;
        case pkOr: SQLWhere->Add(u"OR"); break;
        case pkCond: SQLWhere->Add(SQLLine(P.Cond)); break;
      }
    return;
  }
  TTreeBuilder Builder(FilterItems, Pieces, Dataset);
  FilterItems->FRoot = Builder.Build();
}
