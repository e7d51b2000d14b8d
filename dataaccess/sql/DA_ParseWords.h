// Text-to-key services for searching: SoundEx and metaphone keys (names that sound alike get the
// same key) and the search-word list, which breaks free text into the words under which a
// record could be indexed, spelling out numbers and symbols.
#pragma once

#include <array>
#include <memory>
#include <unordered_set>

#include "DA_StringList.h"

// ---------------------------------------------------------------------------------------------
// SoundEx

// Code of each byte: B F P V 1; C G J K Q S X Z 2; D T 3; L 4; M N 5; R 6; everything else 0.
extern const std::array<Word, 256> SoundExTable;
// Bit position of the first character in a key.
constexpr Integer SoundExMultiplier = 24;

// The first character (a-z raised) in bits 24-31, then up to eight 3-bit codes from bit 21 down.
// The empty text gives 0.
Integer TC_SoundEx(const RawByteString& S);
// The key with its unused code positions filled with 7: the top of the key range of every word
// that begins like this one.
Integer TC_SoundExMax(const RawByteString& S);

// ---------------------------------------------------------------------------------------------
// Metaphone

extern const Char* const MetaphVowels;         // "AEIOU"
extern const Char* const MetaphFrontVowels;    // "EIY"
extern const Char* const MetaphVarSounds;      // "CSPTG": letters that silence a following H
extern const Char* const MetaphInitialFirst;   // "AGKPWP"
extern const Char* const MetaphInitialSecond;  // "ENNNRS"
extern const Char* const MetaphLetters;        // "A".."Z"

// The metaphone key of the text, at most MaxLen characters (one letter's sound may take it one
// past). A maximum of 0 gives the empty key.
String metaph(const String& S, Integer MaxLen);

// ---------------------------------------------------------------------------------------------
// Search words

#define DA_PARSEWORD_PROP(Name)                            \
public:                                                    \
  const String& Name() const { return F##Name; }           \
  void Set##Name(const String& Value) { F##Name = Value; } \
                                                           \
private:                                                   \
  String F##Name;

class TDA_ParseWordList : public TObject {
  MORVELT_CLASS(TDA_ParseWordList, TObject)
public:
  TDA_ParseWordList();
  ~TDA_ParseWordList() override;

  // Fills List with the search words of Text; nothing happens without a list.
  virtual void Execute(const String& Text, TStrings* List);
  // Adds the word and the words derived from it to WordList.
  virtual void SysAddWord(const String& AWord);
  // The distinct special characters of S in order of appearance.
  virtual String SpecialCharIndex(const String& S);

  // Longest word added (0 = no limit).
  Integer MaxWordLen() const { return FMaxWordLen; }
  void SetMaxWordLen(Integer Value) { FMaxWordLen = Value; }
  // The list being filled; set only during Execute.
  TStrings* WordList() const { return FWordList; }
  TDA_StringList* SymbolWordList() const { return FSymbolWordList.get(); }

  DA_PARSEWORD_PROP(Number_Zero)
  DA_PARSEWORD_PROP(Number_One)
  DA_PARSEWORD_PROP(Number_Two)
  DA_PARSEWORD_PROP(Number_Three)
  DA_PARSEWORD_PROP(Number_Four)
  DA_PARSEWORD_PROP(Number_Five)
  DA_PARSEWORD_PROP(Number_Six)
  DA_PARSEWORD_PROP(Number_Seven)
  DA_PARSEWORD_PROP(Number_Eight)
  DA_PARSEWORD_PROP(Number_Nine)
  DA_PARSEWORD_PROP(Number_Ten)
  DA_PARSEWORD_PROP(Number_Eleven)
  DA_PARSEWORD_PROP(Number_Twelve)
  DA_PARSEWORD_PROP(Number_Thirteen)
  DA_PARSEWORD_PROP(Number_Fourteen)
  DA_PARSEWORD_PROP(Number_Fifteen)
  DA_PARSEWORD_PROP(Number_Sixteen)
  DA_PARSEWORD_PROP(Number_Seventeen)
  DA_PARSEWORD_PROP(Number_Eighteen)
  DA_PARSEWORD_PROP(Number_Ninteen)
  DA_PARSEWORD_PROP(Number_Twenty)
  DA_PARSEWORD_PROP(Number_Thirty)
  DA_PARSEWORD_PROP(Number_Forty)
  DA_PARSEWORD_PROP(Number_Fifty)
  DA_PARSEWORD_PROP(Number_Sixty)
  DA_PARSEWORD_PROP(Number_Seventy)
  DA_PARSEWORD_PROP(Number_Eighty)
  DA_PARSEWORD_PROP(Number_Ninty)
  DA_PARSEWORD_PROP(Number_Hundred)
  DA_PARSEWORD_PROP(Number_Thousand)
  DA_PARSEWORD_PROP(Number_Million)
  DA_PARSEWORD_PROP(Number_Billion)
  DA_PARSEWORD_PROP(Number_Trillion)

  DA_PARSEWORD_PROP(Number_First)
  DA_PARSEWORD_PROP(Number_Second)
  DA_PARSEWORD_PROP(Number_Third)
  DA_PARSEWORD_PROP(Number_Fourth)
  DA_PARSEWORD_PROP(Number_Fifth)
  DA_PARSEWORD_PROP(Number_Sixth)
  DA_PARSEWORD_PROP(Number_Seventh)
  DA_PARSEWORD_PROP(Number_Eighth)
  DA_PARSEWORD_PROP(Number_Ninth)
  DA_PARSEWORD_PROP(Number_Tenth)
  DA_PARSEWORD_PROP(Number_Eleventh)
  DA_PARSEWORD_PROP(Number_Twelfth)
  DA_PARSEWORD_PROP(Number_Thirteenth)
  DA_PARSEWORD_PROP(Number_Fourteenth)
  DA_PARSEWORD_PROP(Number_Fifteenth)
  DA_PARSEWORD_PROP(Number_Sixteenth)
  DA_PARSEWORD_PROP(Number_Seventeenth)
  DA_PARSEWORD_PROP(Number_Eighteenth)
  DA_PARSEWORD_PROP(Number_Nineteenth)
  DA_PARSEWORD_PROP(Number_Twentieth)
  DA_PARSEWORD_PROP(Number_Thirtieth)
  DA_PARSEWORD_PROP(Number_Fortieth)
  DA_PARSEWORD_PROP(Number_Fiftieth)
  DA_PARSEWORD_PROP(Number_Sixtieth)
  DA_PARSEWORD_PROP(Number_Seventieth)
  DA_PARSEWORD_PROP(Number_Eightieth)
  DA_PARSEWORD_PROP(Number_Nintieth)
  DA_PARSEWORD_PROP(Number_Hundredth)
  DA_PARSEWORD_PROP(Number_Thousandth)
  DA_PARSEWORD_PROP(Number_Millionth)
  DA_PARSEWORD_PROP(Number_Billionth)

public:
  // Number words of a value (the unit words, teens, tens, HUNDRED and the scale words).
  void AddNumberWords(UInt64 Value);

private:
  // Adds a word as it is (cut to MaxWordLen) unless it was handled in this run already.
  void AddPlain(const String& AWord);
  void AddBelowThousand(Integer Value);
  String UnitWord(Integer Value) const;

  Integer FMaxWordLen = 0;
  TStrings* FWordList = nullptr;
  std::unique_ptr<TDA_StringList> FSymbolWordList;
  // Words already handled in the current run.
  // The words handled in the current run (a hash set: the run stays linear in the text).
  std::unordered_set<String> FSafeStack;
};

#undef DA_PARSEWORD_PROP

// The shared search-word list, created on first use and freed when the program ends.
TDA_ParseWordList* DefaultParseWordList();
