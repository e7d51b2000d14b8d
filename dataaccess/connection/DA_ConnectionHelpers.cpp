// What the connection offers statements, datasets, columns and the search code: markers,
// comparisons, search hooks, boolean resolution, the record-change broadcast, generator values,
// identifier quoting. (What goes through the schema cache is in schema/DA_ConnectionSchema.cpp.)
#include "CodePages.h"
#include "DA_Column.h"
#include "DA_Connection.h"
#include "DA_ConnectionConsts.h"
#include "DA_ParseExIdent.h"
#include "DA_ParseWords.h"
#include "DA_Utils.h"
#include "Guards.h"

// Blank or all-space text is replaced by the default "<". Any other value is kept untrimmed, so "
// {" keeps its leading space.
void TDA_Connection::SetMacroBegin(const String& V) {
  const String T = Trim(V);
  FMacroBegin = T.empty() ? String(u"<") : V;
}

// Follows the same rule as SetMacroBegin, with ">" as the default.
void TDA_Connection::SetMacroEnd(const String& V) {
  const String T = Trim(V);
  FMacroEnd = T.empty() ? String(u">") : V;
}

// A repeated value does nothing, and SetFocus is called only on a change to true. Switching off
// leaves any current focus alone.
void TDA_Connection::SetAnnounceFocus(bool Value) {
  if (Value == FAnnounceFocus) return;
  FAnnounceFocus = Value;
  if (Value) SetFocus();
}

namespace {
// The column's trimming rule applied to a text.
String ApplyTrimming(TDA_Column* Column, const String& S) {
  // A null column counts as ctNone and gets the text back unchanged. Each CheckLen variant trims
  // like its plain form. ctAll removes every space, so "a b " becomes "ab", while ctSentence only
  // trims both ends here.
  switch (Column ? Column->Trimming() : ctNone) {
    case ctAll:
    case ctAllCheckLen: {
      String R;
      for (Char C : S)
        if (C != u' ') R += C;
      return R;
    }
    case ctBoth:
    case ctBothCheckLen:
    case ctSentence:
    case ctSentenceCheckLen: return Trim(S);
    case ctLeft:
    case ctLeftCheckLen: return TrimLeft(S);
    case ctRight:
    case ctRightCheckLen: return TrimRight(S);
    default: return S;
  }
}

// Chooses the bytes the SoundEx routines get. OCTETS passes the raw UTF-16 code units (two bytes
// per Char). UTF8 converts to UTF-8, and one-byte character sets go through the ANSI conversion.
// Every other set goes through zozEncodeW, with a negative id treated as NONE.
RawByteString SoundExBytes(SmallInt CharID, const String& S) {
  if (CharID == DA_CHARSET_OCTETS)
    return RawByteString(reinterpret_cast<const char*>(S.data()), S.size() * sizeof(Char));
  if (CharID == DA_CHARSET_UTF8) return StringToUtf8(S);
  if (CharID >= 0 && GetBytesPerChar(static_cast<Word>(CharID)) == 1) return StringToAnsi(S);
  return zozEncodeW(static_cast<Word>(CharID < 0 ? DA_CHARSET_NONE : CharID), S);
}
}  // namespace

// A custom handler replaces the whole comparison, trimming included. Otherwise both sides are
// trimmed by the column's rule and compared without regard to case.
Integer TDA_Connection::DoCompareText(TDA_Column* Column, const String& S1, const String& S2) {
  if (FOnCustomCompareText) return FOnCustomCompareText(this, Column, S1, S2);
  return AnsiCompareText(ApplyTrimming(Column, S1), ApplyTrimming(Column, S2));
}

Integer TDA_Connection::DoCompareStr(TDA_Column* Column, const String& S1, const String& S2) {
  if (FOnCustomCompareStr) return FOnCustomCompareStr(this, Column, S1, S2);
  // A string made of a single null character sorts after anything and skips trimming. Only S1 gets
  // this test, not S2.
  if (S1.size() == 1 && S1[0] == 0) return 1;
  const String A = ApplyTrimming(Column, S1), B = ApplyTrimming(Column, S2);
  // A column with a non-empty no-case field name compares without regard to case. A null column,
  // or one with an empty name, compares case-sensitively.
  if (Column && !Column->GetNoCaseFieldname().empty()) return AnsiCompareText(A, B);
  return AnsiCompareStr(A, B);
}

void TDA_Connection::DoProcessSearchBuffer(TDA_Column* DA_Field, String& SearchBuffer,
                                           bool& DefaultHandling, TStrings* Macros,
                                           TStrings* Parameters, String& WhereClause) {
  if (FOnProcessSearchBuffer)
    FOnProcessSearchBuffer(this, DA_Field, SearchBuffer, DefaultHandling, Macros, Parameters,
                           WhereClause);
}

String TDA_Connection::GetMetaphone(const String& SourceStr, Integer WordLen) {
  return DoMetaphoneParse(SourceStr, WordLen);
}
String TDA_Connection::GetSoundEx(const String& SourceStr) { return DoSoundExParse(SourceStr); }
String TDA_Connection::GetSoundExMax(const String& SourceStr) {
  return DoSoundExMaxParse(SourceStr);
}

// R starts empty, so a handler that never assigns it yields an empty code rather than the built-in
// metaph result.
String TDA_Connection::DoMetaphoneParse(const String& SourceStr, Integer WordLen) {
  String R;
  if (FOnMetaphoneParse)
    FOnMetaphoneParse(this, SourceStr, R, WordLen);
  else
    R = metaph(SourceStr, WordLen);
  return R;
}

String TDA_Connection::DoSoundExParse(const String& SourceStr) {
  String R;
  if (FOnSoundExParse)
    FOnSoundExParse(this, SourceStr, R);
  else
    R = IntToStr(TC_SoundEx(SoundExBytes(FCharID, SourceStr)));
  return R;
}

String TDA_Connection::DoSoundExMaxParse(const String& SourceStr) {
  String R;
  // When only the plain SoundEx handler is set, it also serves the Max variant. The built-in
  // TC_SoundExMax is used only when neither handler is set.
  if (FOnSoundExMaxParse)
    FOnSoundExMaxParse(this, SourceStr, R);
  else if (FOnSoundExParse)
    FOnSoundExParse(this, SourceStr, R);
  else
    R = IntToStr(TC_SoundExMax(SoundExBytes(FCharID, SourceStr)));
  return R;
}

// There is no built-in mapping of texts to booleans. Without a handler, every value raises
// EDA_Error instead of returning.
bool TDA_Connection::DoResolveBoolean(TDA_Column* Column, const String& Value) {
  if (FOnResolveBoolean) return FOnResolveBoolean(Column, Value);
  throw EDA_Error(this, SDA_UnexpectedBoolean);
}

namespace {
bool CheckReserved(TDA_Connection* Cn) {
  // Reserved-token checking defaults to on. The session's setting is consulted only when
  // CheckSession(false) reports a session.
  TDA_Session* S = Cn->CheckSession(false) ? Cn->DA_Session() : nullptr;
  return S ? S->CheckForReservedTokens() : true;
}
}  // namespace

// All three quoting helpers use the connection's SQL dialect and the same reserved-token rule.
String TDA_Connection::mkIdent(const String& S) {
  return ::mkIdent(SQLDialect(), S, CheckReserved(this));
}
String TDA_Connection::mkFldLst(const String& S) {
  return ::mkFldLst(SQLDialect(), S, CheckReserved(this));
}
String TDA_Connection::mkVarIdent(const String& S) {
  return ::mkVARIdent(SQLDialect(), S, CheckReserved(this));
}

// Null until assigned. ImportServerDefaults asserts that it is set and then calls it with this
// connection.
TDA_ServerDefaultsImporter DA_ServerDefaultsImporter = nullptr;

void TDA_Connection::ImportServerDefaults() {
  MORVELT_ASSERT(DA_ServerDefaultsImporter != nullptr);
  DA_ServerDefaultsImporter(this);
}
