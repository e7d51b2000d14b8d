// Edit masks. A mask text has up to three fields separated by ';': the mask itself, whether the
// literal characters are kept in the text ('0' drops them, anything else keeps them; kept by
// default) and the character shown in empty positions ('_' by default).
//
// Mask characters: '!' puts optional characters missing from a text at the front (the text is
// right-aligned), '>' upper-cases and '<' lower-cases the characters that follow, "<>" stops
// converting, '\' takes the next character as a literal; 'L' a letter, 'l' an optional letter,
// 'A' a letter or digit, 'a' an optional one, 'C' any character, 'c' an optional one, '0' a
// digit, '9' an optional digit, '#' an optional digit or sign; ':' and '/' are the locale's time
// and date separators, '_' a blank literal; every other character is a literal.
//
// The engine is text only: the window layer's masked edit and the data-access library's display
// texts share it.
#pragma once

#include <vector>

#include "System.h"

enum TMaskCharKind { mkLiteral, mkLetter, mkAlnum, mkAny, mkDigit, mkDigitSign };
enum TMaskCase { mcNone, mcUpper, mcLower };

struct TMaskPosition {
  TMaskCharKind Kind = mkLiteral;
  bool Required = false;
  TMaskCase Case = mcNone;
  Char Literal = 0;  // for literals
};

// A parsed mask.
class TEditMaskInfo {
public:
  TEditMaskInfo() = default;
  explicit TEditMaskInfo(const String& EditMask);
  bool Empty() const { return FPositions.empty(); }
  Integer Count() const { return static_cast<Integer>(FPositions.size()); }
  const TMaskPosition& Position(Integer I) const { return FPositions[I]; }
  bool IsLiteral(Integer I) const { return FPositions[I].Kind == mkLiteral; }
  bool SaveLiterals() const { return FSaveLiterals; }
  Char Blank() const { return FBlank; }
  bool Reverse() const { return FReverse; }
  // Whether Ch may stand at position I; Ch converted to the position's case.
  bool Accepts(Integer I, Char Ch) const;
  Char Convert(Integer I, Char Ch) const;
  // The first input position at or after I (Count when none); the last one before I (-1).
  Integer NextInput(Integer I) const;
  Integer PrevInput(Integer I) const;

  // The edit text (every position, literals in place, Blank in empty ones) of a text that
  // holds its literals (walked side by side with the mask).
  String PadInputLiterals(const String& Value, Char BlankChar) const;
  // The edit text of the characters of the input positions only, filled from the front (from
  // the back with '!').
  String AddFormat(const String& Data, Char BlankChar) const;
  // The characters of the input positions of an edit text, without the empty ones at the end
  // (at the front with '!'), other empty positions as blanks.
  String RemoveFormat(const String& EditText) const;
  // The index of the first required position left empty in an edit text; -1 when complete.
  Integer FirstMissing(const String& EditText) const;

private:
  std::vector<TMaskPosition> FPositions;
  bool FSaveLiterals = true;
  Char FBlank = u'_';
  bool FReverse = false;
};

// The text as the mask shows it (empty positions as blanks): the literals are matched in Value
// when the mask keeps them, else inserted.
String FormatMaskText(const String& EditMask, const String& Value);
// Whether the mask keeps its literal characters in the text.
bool MaskGetMaskSave(const String& EditMask);
Char MaskGetMaskBlank(const String& EditMask);
