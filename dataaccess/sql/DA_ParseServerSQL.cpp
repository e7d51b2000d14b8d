// Client SQL to server SQL and back, and macro expansion.
//
// The server takes only "?" markers and no "//" comments. Every marker we send carries its
// parameter's name in a comment right behind it ("?/* NAME */"), so the parameter list can
// always be rebuilt from the server text and the conversion back is lossless.
#include <algorithm>
#include <vector>

#include "Classes.h"
#include "DA_ParseSQL.h"
#include "DA_ParseSQLScan.h"
#include "SysUtils.h"

using namespace DA_ParseSQLScan;

namespace {

// Ends a parameter name or a token.
bool NameDelim(Char C) { return CharIsDelimiter(C, false, false, false, true); }

// A parameter name as the client text writes it: plain characters without a delimiter, or
// double-quoted parts (which may hold anything but a quote), joined by periods.
bool IsNameShaped(const String& Name) {
  if (Name.empty()) return false;
  bool inDQ = false;
  for (const Char C : Name) {
    if (C == u'"')
      inDQ = !inDQ;
    else if (!inDQ && NameDelim(C))
      return false;
  }
  return !inDQ;
}

class TServerSQLMaker {
public:
  // The server text is written straight into AOut (empty on entry), so a caller that keeps its
  // string from one statement to the next keeps its buffer too.
  TServerSQLMaker(const String& ClientSQL, String& AOut, TStrings* AParams, TStrings* AFields,
                  TStrings* ATokens, Integer ATokensWanted, Char AParamChar, bool AKeepComments,
                  bool AOldParamOrder)
      : S(ClientSQL),
        Out(AOut),
        Len_(Len(ClientSQL)),
        Params(AParams),
        Fields(AFields),
        Tokens(ATokens),
        TokensWanted(ATokensWanted),
        ParamChar(AParamChar),
        KeepComments(AKeepComments),
        OldParamOrder(AOldParamOrder) {}

  // Characters that only need copying: no quote, bracket, comment start, delimiter, parameter
  // character, comma or star.
  bool IsPlain(Char C) const {
    if (C == ParamChar) return false;
    return C < 128 ? FPlain[C] : true;
  }

  Integer Run(Integer& CommentLen_) {
    for (int ch = 0; ch < 128; ++ch)
      FPlain[ch] = IsPlainChar(Char(ch)) && !NameDelim(Char(ch)) && ch != u'"' && ch != u'\'';
    Out.reserve(S.size() + S.size() / 4 + 16);
    LocateRegions();
    Integer i = 1;
    while (i <= ConvEnd) {
      if (FieldsOpen && i >= SelEnd) CloseField(SelEnd);
      const Char c = S[i - 1];
      if (InParam) {
        i = ParamNameChar(i, c);
        continue;
      }
      if (st.L1 || st.L2) {
        // Copy up to the closing quote (of a q-string: its closing character and quote) in
        // one go.
        const Char q = st.QC != 0 ? st.QC : st.L1 ? u'\'' : u'"';
        const Integer width = st.QC != 0 ? 2 : 1;
        Integer j = i;
        while (j <= ConvEnd && !(S[j - 1] == q && (width == 1 || (j < ConvEnd && S[j] == u'\''))))
          ++j;
        if (j > ConvEnd) {
          Out.append(S, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(ConvEnd - i + 1));
          i = ConvEnd + 1;
          continue;
        }
        Out.append(S, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - i + width));
        st.L1 = st.L2 = false;
        st.QC = 0;
        i = j + width;
        continue;
      }
      if (IsPlain(c) && !(FieldsOpen && i == SelStart)) {
        // An ordinary character: copied, part of a token, nothing else to look at.
        Out += c;
        if (st.SB <= 0 && WantTokens()) Token += c;
        ++i;
        continue;
      }
      if (CommentAt(S, i, Len_)) {
        i = ProcessComment(i);
        continue;
      }
      if (st.SB > 0) {  // inside square brackets: copied unchanged
        Step(S, i, st);
        Out += c;
        ++i;
        continue;
      }
      if (c == u'?' || (ParamChar != 0 && c == ParamChar)) {
        i = StartParam(i);
        continue;
      }
      if (FieldsOpen && i == SelStart) SelectListStart(i, c);
      const Integer levelBefore = st.RB;
      const Integer w = Step(S, i, st);
      if (st.QC != 0) {  // a q-string opens: its "q", quote and delimiter go out together
        Out.append(S, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(w));
        FlushToken();
        i += w;
        continue;
      }
      Out += c;
      if (WantTokens()) {
        if (c == u'\'' || c == u'"' || c == u'[' || NameDelim(c))
          FlushToken();
        else
          Token += c;
      }
      CheckForFields(i, c, levelBefore);
      ++i;
    }
    if (InParam) StoreParam(ParamName, false);
    if (FieldsOpen) CloseField(std::min(SelEnd, ConvEnd + 1));
    FlushToken();
    if (Params)
      for (const String& p : Holding) Params->Add(p);
    if (BodyBeg > 0) Out.append(S, static_cast<std::size_t>(BodyBeg - 1), String::npos);
    CommentLen_ = CommentLen;
    return static_cast<Integer>(Holding.size());
  }

private:
  void LocateRegions() {
    ConvEnd = Len_;
    Integer b = 0, e = 0, rb, re, cb, ce;
    if (FindExecuteBlock(S, b, e, rb, re, cb, ce)) {
      ExecBlock = true;
      if (cb > 0) {
        BodyBeg = cb;
        ConvEnd = cb - 1;
      }
      if (rb > 0 && re > rb) {
        SelStart = rb + 1;
        SelEnd = re;
        FieldDepth = 1;
        FieldsOpen = true;
      }
    } else {
      b = 0;
      e = 0;
      if (FindSQLSelect(S, b, e, false, 0)) {
        SelStart = b + 6;
        SelEnd = e;
        FieldDepth = 0;
        FieldsOpen = SelStart <= Len_ + 1;
      }
    }
    FieldRunStart = SelStart;
  }

  bool InSelect(Integer i) const { return FieldsOpen && i >= SelStart && i < SelEnd; }

  // ALL, DISTINCT, FIRST n and SKIP n at the select list's start move its start past them; so
  // does a leading blank.
  void SelectListStart(Integer i, Char c) {
    if (IsDelim(c, false) && c != u'(') {
      SelStart = i + 1;
    } else if (!ExecBlock) {
      const Integer last = SelEnd - 1;
      if (IsWordAt(S, i, last, u"ALL")) {
        SelStart = i + 3;
      } else if (IsWordAt(S, i, last, u"DISTINCT")) {
        SelStart = i + 8;
      } else {
        const bool first = IsWordAt(S, i, last, u"FIRST");
        if (first || IsWordAt(S, i, last, u"SKIP")) {
          Integer vb = i + (first ? 5 : 4), ve = SelEnd;
          String v;
          if (GetSQLValue(S, vb, ve, v, ParamChar != 0 ? ParamChar : u':', true)) SelStart = ve;
        }
      }
    }
    FieldRunStart = SelStart;
    FieldBuf.clear();
  }

  void CheckForFields(Integer i, Char c, Integer levelBefore) {
    if (!InSelect(i) || levelBefore != FieldDepth || st.SB > 0 || (c == u'[')) return;
    if (c == u',') {
      CloseFieldAt(i);
      FieldRunStart = i + 1;
    } else if (c == u'*') {
      if (Fields) Fields->Add(cvLitCriteria(u"<*>", u'#'));
    }
  }

  void CloseFieldAt(Integer EndPos) {
    String text = FieldBuf;
    if (EndPos > FieldRunStart)
      text.append(S, static_cast<std::size_t>(FieldRunStart - 1),
                  static_cast<std::size_t>(EndPos - FieldRunStart));
    if (Fields) Fields->Add(cvLitCriteria(text, u'#'));
    FieldBuf.clear();
  }

  void CloseField(Integer EndPos) {
    CloseFieldAt(EndPos);
    FieldsOpen = false;
  }

  bool WantTokens() const { return Tokens && TokenCount < TokensWanted; }

  void FlushToken() {
    if (Token.empty()) return;
    if (Tokens && TokenCount < TokensWanted) {
      Tokens->Add(Token);
      ++TokenCount;
    }
    Token.clear();
  }

  // "?" or the parameter character at i. A "?" followed by "/* NAME */" takes that name and
  // keeps the comment as it is.
  Integer StartParam(Integer i) {
    Out += u'?';
    FlushToken();
    ParamPos = i;
    ParamInSelect = InSelect(i);
    ++i;
    // The shortest name comment is "/* A */": seven characters.
    if (i + 6 <= Len_ && S[i - 1] == u'/' && S[i] == u'*' && S[i + 1] == u' ') {
      bool inDQ = false;
      for (Integer k = i + 2; k + 2 <= Len_; ++k) {
        const Char d = S[k - 1];
        if (d == u'"') inDQ = !inDQ;
        if (!inDQ && d == u' ' && S[k] == u'*' && S[k + 1] == u'/') {
          const String name = Trim(Copy(S, i + 3, k - (i + 3)));
          // A comment that holds more than a name ("?/* the key */", "?/* :A */") names
          // nothing: the way back to client text would write it as the name and leave the rest
          // of the comment as SQL. The "?" then gets a name of its own, the comment stays.
          if (!IsNameShaped(name)) break;
          Out.append(S, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(k + 3 - i));
          StoreParam(name, true);
          return k + 3;
        }
      }
    }
    InParam = true;
    ParamName.clear();
    return i;
  }

  Integer ParamNameChar(Integer i, Char c) {
    if (st.L2) {  // a double-quoted part of the name
      Step(S, i, st);
      ParamName += c;
      ++i;
      if (!st.L2) {
        if (i <= ConvEnd && S[i - 1] == u'.') {
          ParamName += u'.';
          return i + 1;
        }
        StoreParam(ParamName, false);
      }
      return i;
    }
    if (c == u'"') {
      Step(S, i, st);
      ParamName += c;
      return i + 1;
    }
    // A comment ends the name too, also a line comment written right after it ("-" is no
    // delimiter, so ":P-- note" would otherwise name P--).
    if (NameDelim(c) || CommentAt(S, i, Len_)) {
      StoreParam(ParamName, false);
      return i;  // the delimiter or comment is ordinary text
    }
    ParamName += c;
    return i + 1;
  }

  void StoreParam(const String& AName, bool FromComment) {
    String name = AName.empty() ? u"PRM_" + IntToStr(Ordinal) : AName;
    if (!FromComment) Out += u"/* " + name + u" */";
    if (OldParamOrder && ParamInSelect)
      Holding.push_back(name);
    else if (Params)
      Params->Add(name);
    ++Ordinal;
    InParam = false;
    ParamName.clear();
  }

  Integer ProcessComment(Integer i) {
    const bool inSel = InSelect(i);
    const bool atSelStart = FieldsOpen && i == SelStart;
    if (inSel && i > FieldRunStart)
      FieldBuf.append(S, static_cast<std::size_t>(FieldRunStart - 1),
                      static_cast<std::size_t>(i - FieldRunStart));
    const bool prevNonDelim =
        (i == LastCommentEnd) ? LastPrevNonDelim : (i > 1 && !NameDelim(S[i - 2]));
    FlushToken();
    const bool slashLine = S[i - 1] == u'/' && S[i] == u'/';
    const bool block = S[i - 1] == u'/' && S[i] == u'*';
    Integer w = Step(S, i, st);
    if (KeepComments) {
      Out += slashLine ? String(u"/*") : S.substr(static_cast<std::size_t>(i - 1), 2);
      CommentLen += 2;
    }
    Integer j = i + w;
    bool ended = false;
    while (j <= ConvEnd) {
      const Char d = S[j - 1];
      w = Step(S, j, st);
      if (!st.LC && !st.BC) {
        if (block) {
          if (KeepComments) {
            Out += u"*/";
            CommentLen += 2;
          }
        } else {
          if (KeepComments && slashLine) {
            Out += u" */";
            CommentLen += 3;
          }
          Out.append(S, static_cast<std::size_t>(j - 1), static_cast<std::size_t>(w));
        }
        j += std::max<Integer>(1, w);
        ended = true;
        break;
      }
      if (KeepComments) {
        Out += d;
        ++CommentLen;
        if (slashLine && d == u'*' && j < Len_ && S[j] == u'/') {
          Out += u' ';
          ++CommentLen;
        }
      }
      ++j;
    }
    if (!ended) {
      // The comment runs to the end of the converted text.
      if (KeepComments && slashLine) {
        Out += u" */";
        CommentLen += 3;
      }
      st.LC = st.BC = false;
      j = ConvEnd + 1;
    }
    LastCommentEnd = j;
    LastPrevNonDelim = prevNonDelim;
    const bool nextNonDelim = j <= ConvEnd && !NameDelim(S[j - 1]);
    if (prevNonDelim && nextNonDelim) {
      if (!KeepComments && block) Out += u' ';
      if (inSel && !atSelStart) FieldBuf += u' ';
    }
    if (atSelStart) {
      SelStart = j;
      FieldBuf.clear();
    }
    if (inSel || atSelStart) FieldRunStart = j;
    return j;
  }

  const String& S;
  String& Out;
  const Integer Len_;
  bool FPlain[128] = {};
  TStrings* Params;
  TStrings* Fields;
  TStrings* Tokens;
  const Integer TokensWanted;
  const Char ParamChar;
  const bool KeepComments;
  const bool OldParamOrder;

  Integer CommentLen = 0;
  TScanState st;
  Integer ConvEnd = 0;
  Integer BodyBeg = 0;
  bool ExecBlock = false;
  // Select list (or the RETURNS list of an execute block) and the field being read.
  bool FieldsOpen = false;
  Integer SelStart = 0;
  Integer SelEnd = 0;
  Integer FieldDepth = 0;
  Integer FieldRunStart = 0;
  String FieldBuf;
  // Parameters.
  bool InParam = false;
  String ParamName;
  Integer ParamPos = 0;
  bool ParamInSelect = false;
  Integer Ordinal = 0;
  std::vector<String> Holding;
  // Tokens.
  String Token;
  Integer TokenCount = 0;
  // Comments.
  Integer LastCommentEnd = -1;
  bool LastPrevNonDelim = false;
};

}  // namespace

Integer MakeServerSQL(const String& ClientSQL, TStrings* Params, TStrings* Fields, TStrings* Tables,
                      String& ServerSQL, Char ParamChar, bool KeepComments, Integer& CommentLen,
                      TStrings* TokensList, Integer TokensWanted, bool OldParamOrder) {
  if (Params) Params->Clear();
  if (Fields) Fields->Clear();
  if (Tables) Tables->Clear();
  ServerSQL.clear();
  CommentLen = 0;
  if (ClientSQL.empty()) return 0;
  TServerSQLMaker maker(ClientSQL, ServerSQL, Params, Fields, TokensList, TokensWanted, ParamChar,
                        KeepComments, OldParamOrder);
  return maker.Run(CommentLen);
}

Integer MakeServerSQL(const String& ClientSQL, TStrings* Params, TStrings* Fields, TStrings* Tables,
                      String& ServerSQL, Char ParamChar, bool KeepComments, Integer& CommentLen,
                      bool OldParamOrder) {
  return MakeServerSQL(ClientSQL, Params, Fields, Tables, ServerSQL, ParamChar, KeepComments,
                       CommentLen, nullptr, 0, OldParamOrder);
}

String StripComments(const String& SQL) {
  String r;
  Integer commentLen = 0;
  MakeServerSQL(SQL, nullptr, nullptr, nullptr, r, Char(0), false, commentLen, false);
  return r;
}

void MakeClientSQL(const String& ServerSQL, String& ClientSQL, Char ParamChar) {
  ClientSQL.clear();
  const String& S = ServerSQL;
  const Integer len = Len(S);
  if (len == 0) return;
  if (ParamChar == 0) {
    ClientSQL = S;
    return;
  }
  String& out = ClientSQL;
  out.reserve(S.size());
  TScanState st;
  Integer i = 1;
  while (i <= len) {
    const Char c = S[i - 1];
    if (st.L1 || st.L2) {
      const Integer w = std::max<Integer>(1, Step(S, i, st));  // a q-string closes with two
      out.append(S, static_cast<std::size_t>(i - 1),
                 static_cast<std::size_t>(std::min(w, len - i + 1)));
      i += w;
      continue;
    }
    if (CommentAt(S, i, len)) {
      const bool slashLine = c == u'/' && S[i] == u'/';
      const Integer beg = i;
      i += Step(S, i, st);
      while (i <= len && (st.LC || st.BC)) {
        const Integer w = Step(S, i, st);
        if (!st.LC && !st.BC) {
          // A "//" comment is dropped; its line break stays.
          if (slashLine) {
            out.append(S, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(w));
            i += std::max<Integer>(1, w);
          } else {
            i += std::max<Integer>(1, w);
            out.append(S, static_cast<std::size_t>(beg - 1), static_cast<std::size_t>(i - beg));
          }
          break;
        }
        ++i;
      }
      if (st.LC || st.BC) {  // runs to the end
        if (!slashLine) out.append(S, static_cast<std::size_t>(beg - 1), String::npos);
        st.LC = st.BC = false;
        i = len + 1;
      }
      continue;
    }
    if (c != u'?') {
      const Integer w = Step(S, i, st);
      const Integer n = st.QC != 0 ? w : 1;  // a q-string's opening goes out whole
      out.append(S, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(n));
      i += n;
      continue;
    }
    // "?", its name comment and the name.
    Integer j = i + 1;
    while (j <= len && S[j - 1] == u' ') ++j;
    if (!(j < len && S[j - 1] == u'/' && S[j] == u'*')) {
      // Without a name comment there is no name to give it: it stays a "?".
      out += c;
      ++i;
      continue;
    }
    j += 2;
    // As when the text was made: the name stands between blanks ("/* NAME */").
    const bool blankBefore = j <= len && S[j - 1] == u' ';
    while (j <= len && S[j - 1] == u' ') ++j;
    // The name: plain characters up to a delimiter, or double-quoted parts joined by periods.
    String name;
    while (j <= len) {
      const Char d = S[j - 1];
      if (d == u'"') {
        Integer k = j + 1;
        while (k <= len && S[k - 1] != u'"') ++k;
        k = std::min(k, len);
        name.append(S, static_cast<std::size_t>(j - 1), static_cast<std::size_t>(k - j + 1));
        j = k + 1;
        if (j <= len && S[j - 1] == u'.') {
          name += u'.';
          ++j;
          continue;
        }
        break;
      }
      if (NameDelim(d)) break;
      name += d;
      ++j;
    }
    Integer k = j;
    while (k <= len && S[k - 1] == u' ') ++k;
    if (name.empty() || !blankBefore || k == j || !(k < len && S[k - 1] == u'*' && S[k] == u'/')) {
      // A comment that holds more than a name ("?/* the key */", "?/* :A */") names nothing:
      // read as a name it would leave the rest of the comment in the text as SQL. The "?"
      // stays unnamed and the comment stays a comment.
      out += c;
      ++i;
      continue;
    }
    out += ParamChar;
    out += name;
    j = k + 2;
    // The blank keeps the name apart from what follows the comment (a closing quote does that
    // itself). Where a blank or a line break follows anyway it is not written: the server text
    // of ":A " keeps that blank, so writing one more would add a blank on every round trip.
    if (name.back() != u'"' && (j > len || S[j - 1] > u' ')) out += u' ';
    i = j;
  }
}

// ---------------------------------------------------------------------------------------------
// Macros

namespace {

// How deep a macro value may expand macros of its own, and how many macros one call expands in
// all: a value that names itself (once or several times) stops there instead of recursing
// without end or growing exponentially. Values past either limit are inserted as they are.
constexpr Integer MaxMacroDepth = 16;
constexpr Integer MaxMacroExpansions = 4096;

bool IsMacroNameChar(Char C) {
  if ((C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9')) return true;
  switch (C) {
    case u':':
    case u' ':
    case u'#':
    case u'%':
    case u',':
    case u'-':
    case u'.':
    case u'_':
    case u'|':
    case u'~': return true;
    default: return false;
  }
}

String SubstMacrosAt(const String& SQL, const TDA_GetMacroProc& Proc, const String& B,
                     const String& E, bool IgnoreQuoted, Integer Depth, Integer& Budget) {
  const std::size_t n = SQL.size();
  String out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const Char c = SQL[i];
    if (IgnoreQuoted && c == u'"') {
      std::size_t k = SQL.find(u'"', i + 1);
      k = (k == String::npos) ? n : k + 1;
      out.append(SQL, i, k - i);
      i = k;
      continue;
    }
    if (SQL.compare(i, B.size(), B) != 0) {
      out += c;
      ++i;
      continue;
    }
    std::size_t j = i + B.size();
    String name;
    bool closed = false;
    while (j < n) {
      if (SQL.compare(j, E.size(), E) == 0) {
        closed = true;
        break;
      }
      const Char d = SQL[j];
      if (d == u'"') {
        const std::size_t k = SQL.find(u'"', j + 1);
        if (k == String::npos) {
          j = n;  // an open quote: the macro stays open to the end
          break;
        }
        name.append(SQL, j, k - j + 1);
        j = k + 1;
        continue;
      }
      if (!IsMacroNameChar(d)) break;
      name += d;
      ++j;
    }
    if (!closed) {
      // Not a macro after all: copy what was read and go on at the character that stopped it.
      out.append(SQL, i, j - i);
      i = j;
      continue;
    }
    String value = Proc(name);
    if (Depth < MaxMacroDepth && --Budget > 0)
      value = SubstMacrosAt(value, Proc, B, E, true, Depth + 1, Budget);
    out += value;
    i = j + E.size();
  }
  return out;
}

}  // namespace

String SubstMacros(const String& SQL, const TDA_GetMacroProc& aGetMacroProc,
                   const String& aMacroBeginStr, const String& aMacroEndStr,
                   bool aIgnoreQuotedText) {
  if (!aGetMacroProc) return String();
  const String b = aMacroBeginStr.size() == 1 ? aMacroBeginStr + aMacroBeginStr : aMacroBeginStr;
  const String e = aMacroEndStr.size() == 1 ? aMacroEndStr + aMacroEndStr : aMacroEndStr;
  if (b.empty() || e.empty()) return SQL;
  Integer budget = MaxMacroExpansions;
  return SubstMacrosAt(SQL, aGetMacroProc, b, e, aIgnoreQuotedText, 0, budget);
}
