/*
 * Parses an edit mask text into one descriptor per position, then uses those descriptors to
 * convert between the characters of the input positions and the full edit text. The constructor
 * first strips the settings fields with SplitMask. It then turns each remaining mask character
 * into a literal or an input position that carries the case conversion in force at that point.
 * AddFormat and PadInputLiterals build edit texts, RemoveFormat takes the input characters back
 * out, and FirstMissing, Accepts and Convert answer per-position questions against the same
 * position list.
 */
#include "MaskUtils.h"

#include <algorithm>

#include "FormatSettings.h"
#include "SysUtils.h"

namespace {
// Splits "mask;save;blank" into its fields; a ';' after '\' belongs to the mask.
void SplitMask(const String& EditMask, String& Mask, bool& Save, Char& Blank) {
  std::vector<size_t> Seps;
  for (size_t I = 0; I < EditMask.size(); ++I) {
    // The character after a backslash is skipped, so an escaped ';' is never counted as a
    // separator.
    if (EditMask[I] == u'\\') {
      ++I;
      continue;
    }
    if (EditMask[I] == u';') Seps.push_back(I);
  }
  Save = true;
  Blank = u'_';
  Mask = EditMask;
  if (Seps.empty()) return;
  // The last one or two separators start the settings fields.
  size_t First = Seps.size() >= 2 ? Seps[Seps.size() - 2] : Seps.back();
  // Only the last two separators count. For "00/00;0;*" they sit at 5 and 7, so the mask is
  // "00/00" and Rest is "0;*". In "a;b;c;d" the mask keeps "a;b".
  Mask = EditMask.substr(0, First);
  String Rest = EditMask.substr(First + 1);
  auto Semi = Rest.find(u';');
  String SaveField = Semi == String::npos ? Rest : Rest.substr(0, Semi);
  // Only a leading '0' turns saving off; an empty save field keeps the default.
  if (!SaveField.empty() && SaveField[0] == u'0') Save = false;
  // A ';' with nothing after it keeps '_' as the blank.
  if (Semi != String::npos && Semi + 1 < Rest.size()) Blank = Rest[Semi + 1];
}
}  // namespace

TEditMaskInfo::TEditMaskInfo(const String& EditMask) {
  String Mask;
  SplitMask(EditMask, Mask, FSaveLiterals, FBlank);
  TMaskCase Case = mcNone;
  for (size_t I = 0; I < Mask.size(); ++I) {
    Char C = Mask[I];
    TMaskPosition P;
    switch (C) {
      // '!' and the case markers only change state and add no position, so position indexes match
      // the edit text, not the mask text.
      case u'!': FReverse = true; continue;
      case u'>':
        // Both "><" and "<>" reset conversion, and the second character is consumed with the
        // first.
        if (I + 1 < Mask.size() && Mask[I + 1] == u'<') {
          ++I;
          Case = mcNone;
        } else {
          Case = mcUpper;
        }
        continue;
      case u'<':
        if (I + 1 < Mask.size() && Mask[I + 1] == u'>') {
          ++I;
          Case = mcNone;
        } else {
          Case = mcLower;
        }
        continue;
      case u'\\':
        // A trailing backslash with nothing to escape is dropped.
        if (I + 1 >= Mask.size()) continue;
        P.Literal = Mask[++I];
        break;
      case u'L': P = {mkLetter, true, Case, 0}; break;
      case u'l': P = {mkLetter, false, Case, 0}; break;
      case u'A': P = {mkAlnum, true, Case, 0}; break;
      case u'a': P = {mkAlnum, false, Case, 0}; break;
      case u'C': P = {mkAny, true, Case, 0}; break;
      case u'c': P = {mkAny, false, Case, 0}; break;
      case u'0': P = {mkDigit, true, Case, 0}; break;
      case u'9': P = {mkDigit, false, Case, 0}; break;
      case u'#': P = {mkDigitSign, false, Case, 0}; break;
      // The separators are read from FormatSettings when the mask is parsed, not when it is used.
      case u':': P.Literal = FormatSettings.TimeSeparator; break;
      case u'/': P.Literal = FormatSettings.DateSeparator; break;
      // A '_' in the mask is a literal space, not the blank character.
      case u'_': P.Literal = u' '; break;
      default: P.Literal = C; break;
    }
    FPositions.push_back(P);
  }
}

bool TEditMaskInfo::Accepts(Integer I, Char Ch) const {
  const TMaskPosition& P = FPositions[I];
  switch (P.Kind) {
    case mkLiteral: return false;
    case mkLetter: return IsCharAlpha(Ch);
    case mkAlnum: return IsCharAlphaNumeric(Ch);
    // Any code from 32 up, so control characters are refused.
    case mkAny: return Ch >= 32;
    case mkDigit: return Ch >= u'0' && Ch <= u'9';
    case mkDigitSign: return (Ch >= u'0' && Ch <= u'9') || Ch == u'+' || Ch == u'-';
  }
  return false;
}

Char TEditMaskInfo::Convert(Integer I, Char Ch) const {
  switch (FPositions[I].Case) {
    case mcUpper: return AnsiUpCase(Ch);
    case mcLower: return AnsiLowCase(Ch);
    default: return Ch;
  }
}

Integer TEditMaskInfo::NextInput(Integer I) const {
  // A negative start is treated as 0.
  if (I < 0) I = 0;
  while (I < Count() && IsLiteral(I)) ++I;
  return I;
}

Integer TEditMaskInfo::PrevInput(Integer I) const {
  --I;
  // A start past the end scans from the last position.
  if (I >= Count()) I = Count() - 1;
  while (I >= 0 && IsLiteral(I)) --I;
  return I;
}

String TEditMaskInfo::PadInputLiterals(const String& Value, Char BlankChar) const {
  String Out;
  size_t J = 0;
  for (Integer I = 0; I < Count(); ++I) {
    const TMaskPosition& P = FPositions[I];
    if (P.Kind == mkLiteral) {
      // A literal is consumed from Value only when Value holds it there. With mask "00-00", both
      // "1234" and "12-34" give "12-34".
      if (J < Value.size() && Value[J] == P.Literal) ++J;
      Out += P.Literal;
      continue;
    }
    if (J < Value.size()) {
      Char C = Value[J++];
      // Spaces and the mask's own blank both become BlankChar.
      Out += C == u' ' || C == FBlank ? BlankChar : Convert(I, C);
    } else {
      Out += BlankChar;
    }
  }
  return Out;
}

String TEditMaskInfo::AddFormat(const String& Data, Char BlankChar) const {
  Integer Inputs = 0;
  for (const TMaskPosition& P : FPositions)
    if (P.Kind != mkLiteral) ++Inputs;
  Integer N = std::min<Integer>(Inputs, static_cast<Integer>(Data.size()));
  // With '!' the characters fill the last input positions.
  Integer Skip = FReverse ? Inputs - N : 0;
  String Out;
  Integer K = 0;  // input positions seen
  for (Integer I = 0; I < Count(); ++I) {
    const TMaskPosition& P = FPositions[I];
    if (P.Kind == mkLiteral) {
      Out += P.Literal;
      continue;
    }
    // With '!', 5 input positions and Data "12", Skip is 3. D runs -3..1, so the first three
    // positions get blanks and the last two get "1" and "2".
    Integer D = K - Skip;
    ++K;
    if (D >= 0 && D < N) {
      Char C = Data[D];
      Out += C == u' ' ? BlankChar : Convert(I, C);
    } else {
      Out += BlankChar;
    }
  }
  return Out;
}

String TEditMaskInfo::RemoveFormat(const String& EditText) const {
  String Data;
  for (Integer I = 0; I < Count() && I < static_cast<Integer>(EditText.size()); ++I)
    if (!IsLiteral(I)) Data += EditText[I];
  if (FReverse) {
    size_t Lead = 0;
    while (Lead < Data.size() && Data[Lead] == FBlank) ++Lead;
    Data.erase(0, Lead);
  } else {
    while (!Data.empty() && Data.back() == FBlank) Data.pop_back();
  }
  // Blanks left between characters become spaces, so each character keeps its input index.
  for (Char& C : Data)
    if (C == FBlank) C = u' ';
  return Data;
}

Integer TEditMaskInfo::FirstMissing(const String& EditText) const {
  for (Integer I = 0; I < Count(); ++I) {
    const TMaskPosition& P = FPositions[I];
    if (!P.Required) continue;
    // Positions beyond a short text count as blank.
    Char C = I < static_cast<Integer>(EditText.size()) ? EditText[I] : FBlank;
    if (C == FBlank || C == u' ') return I;
  }
  return -1;
}

String FormatMaskText(const String& EditMask, const String& Value) {
  TEditMaskInfo Info(EditMask);
  if (Info.Empty()) return Value;
  // Blanks show as spaces either way. Only a mask that keeps literals expects them inside Value.
  return Info.SaveLiterals() ? Info.PadInputLiterals(Value, u' ') : Info.AddFormat(Value, u' ');
}

// Each call parses the whole mask again.
bool MaskGetMaskSave(const String& EditMask) { return TEditMaskInfo(EditMask).SaveLiterals(); }

Char MaskGetMaskBlank(const String& EditMask) { return TEditMaskInfo(EditMask).Blank(); }
