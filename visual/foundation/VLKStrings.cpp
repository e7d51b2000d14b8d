/*
 * Text helpers of the visual library: a key-driven byte scrambler and its inverse, and a
 * six-bits-per-character text encoding with a length prefix. Values are joined into separated
 * strings and split back into lists, and rectangles, points and fonts are converted to and from
 * such strings. The String variants of the codecs convert to single-byte text with StringToAnsi,
 * work on the bytes and convert back with AnsiToString. The rest are small searches, counts, trims
 * and padding on String and RawByteString, with 1-based positions and 0 meaning not found, plus
 * copies of byte strings to and from streams.
 */
#include "VLKStrings.h"

#include "CodePages.h"
#include "ColorNames.h"
#include "Streams.h"
#include "SysUtils.h"
#include "VLKUnicode.h"

namespace {

// Each output byte is the input byte XORed with the high byte of the 16-bit running value R, which
// starts from Key and steps after every byte. Encoding feeds back its output and decoding its
// input, which is the same scrambled byte, so both step R through the same values and the same key
// restores the text. The output is as long as the input; an empty text gives an empty one.
RawByteString Scramble(const RawByteString& S, Integer Key, bool Encode) {
  RawByteString Out(S.size(), '\0');
  // Only the low 16 bits of Key count, so keys that differ by a multiple of 65536 scramble alike.
  Word R = static_cast<Word>(Key);
  for (std::size_t i = 0; i < S.size(); ++i) {
    Byte B = static_cast<Byte>(S[i]);
    Byte O = static_cast<Byte>(B ^ (R >> 8));
    Out[i] = static_cast<char>(O);
    // The feedback always takes the scrambled byte.
    Byte Fb = Encode ? O : B;
    // Computed in Cardinal and then cut back to 16 bits, so the step wraps around instead of
    // growing.
    R = static_cast<Word>((static_cast<Cardinal>(R) + Fb) * VLKCR1 + VLKCR2);
  }
  return Out;
}

}  // namespace

RawByteString VLKAnsiEncode(const RawByteString& S, Integer Key) { return Scramble(S, Key, true); }
RawByteString VLKAnsiDecode(const RawByteString& S, Integer Key) { return Scramble(S, Key, false); }
String VLKEncode(const String& S, Integer Key) {
  return AnsiToString(VLKAnsiEncode(StringToAnsi(S), Key));
}
String VLKDecode(const String& S, Integer Key) {
  return AnsiToString(VLKAnsiDecode(StringToAnsi(S), Key));
}

// The output is the byte count in decimal and a colon, then four characters per three input bytes.
// Each character carries 6 bits, taken from the top down, plus 48, so every character lies between
// '0' and 'o'. Example: "AB" is padded to "AB ", the bytes 0x41 0x42 0x20 make 0x414220, whose
// groups 16, 20, 8 and 32 become "@D8P", so the result is "2:@D8P".
RawByteString VLKAnsiEncode64(const RawByteString& S) {
  RawByteString Out = StringToUtf8(IntToStr(static_cast<Integer>(S.size()))) + ":";
  // Padded with spaces to whole groups of three; the empty text gets two spaces and a 0 byte.
  RawByteString In = S.empty() ? RawByteString("  \0", 3) : S;
  if (In.size() % 3) In.append(3 - In.size() % 3, ' ');
  for (std::size_t i = 0; i < In.size(); i += 3) {
    Cardinal V = static_cast<Cardinal>(static_cast<Byte>(In[i])) << 16 |
                 static_cast<Cardinal>(static_cast<Byte>(In[i + 1])) << 8 |
                 static_cast<Byte>(In[i + 2]);
    for (int Shift = 18; Shift >= 0; Shift -= 6)
      Out.push_back(static_cast<char>(((V >> Shift) & 63) + 48));
  }
  return Out;
}

// Reads the count before the colon, turns each full group of four characters back into three bytes
// and cuts the result to the count, which drops the padding: "2:@D8P" gives "AB " and then "AB".
// Without a colon, the whole text serves as both the count and the data. A trailing group of fewer
// than four characters is ignored.
RawByteString VLKAnsiDecode64(const RawByteString& S) {
  std::size_t Colon = S.find(':');
  RawByteString Num = Colon == RawByteString::npos ? S : S.substr(0, Colon);
  RawByteString Data = Colon == RawByteString::npos ? S : S.substr(Colon + 1);
  Integer Count = StrToInt(Utf8ToString(Num));
  RawByteString Out;
  for (std::size_t i = 0; i + 4 <= Data.size(); i += 4) {
    Cardinal V = 0;
    for (int k = 0; k < 4; ++k)
      V = (V << 6) | (static_cast<Cardinal>(static_cast<Byte>(Data[i + k]) - 48) & 63);
    Out.push_back(static_cast<char>(V >> 16));
    Out.push_back(static_cast<char>(V >> 8));
    Out.push_back(static_cast<char>(V));
  }
  // A negative count, or one not smaller than the decoded length, keeps every decoded byte.
  if (Count >= 0 && static_cast<std::size_t>(Count) < Out.size())
    Out.resize(static_cast<std::size_t>(Count));
  return Out;
}

String VLKEncode64(const String& S) { return AnsiToString(VLKAnsiEncode64(StringToAnsi(S))); }
String VLKDecode64(const String& S) { return AnsiToString(VLKAnsiDecode64(StringToAnsi(S))); }

// ---------------------------------------------------------------------------------------------
String VLKCodeInt(std::initializer_list<Integer> Values, Char Separator) {
  // The values joined by Separator, with none at either end: {1, 2, 3} with ',' gives "1,2,3"; an
  // empty list gives the empty text.
  String R;
  bool First = true;
  for (Integer V : Values) {
    if (!First) R += Separator;
    R += IntToStr(V);
    First = false;
  }
  return R;
}

String VLKWideCodeInt(std::initializer_list<Integer> Values, Char Separator) {
  return VLKCodeInt(Values, Separator);
}

String VLKCodeString(std::initializer_list<String> Values, Char Separator) {
  String R;
  bool First = true;
  for (const String& V : Values) {
    if (!First) R += Separator;
    R += V;
    First = false;
  }
  return R;
}

// An empty text returns at once and leaves the list as it was; any other text replaces the list's
// items. Empty items between separators are kept, but a trailing separator adds no last empty
// item: "a,,b," with ',' gives "a", "" and "b".
void VLKParseToStrList(const String& S, Char Separator, TStrings* List) {
  if (S.empty()) return;
  List->Clear();
  std::size_t Start = 0;
  while (Start < S.size()) {
    std::size_t P = S.find(Separator, Start);
    if (P == String::npos) {
      List->Add(S.substr(Start));
      break;
    }
    List->Add(S.substr(Start, P - Start));
    Start = P + 1;
  }
}

String VLKRectToString(const TRect& R) { return VLKCodeInt({R.Left, R.Top, R.Right, R.Bottom}); }

TRect VLKStringToRect(const String& S) {
  TStringList L;
  VLKParseToStrList(S, IDS_DEFAULTDELIMITER, &L);
  // Anything but exactly four items gives the rectangle 0,0,0,0; an item that is not a number
  // becomes 0.
  if (L.Count() != 4) return {0, 0, 0, 0};
  return {StrToIntDef(L.Strings(0), 0), StrToIntDef(L.Strings(1), 0), StrToIntDef(L.Strings(2), 0),
          StrToIntDef(L.Strings(3), 0)};
}

String VLKPointToString(const TPoint& P) { return VLKCodeInt({P.X, P.Y}); }

TPoint VLKStringToPoint(const String& S) {
  // Only the first delimiter counts; a delimiter at the start or the end, or none at all, gives
  // 0,0. Example: in a 6-character text with the delimiter at position 3, characters 1-2 and 4-6
  // are trimmed and read as X and Y.
  Integer P = Pos(IDS_DEFAULTDELIMITER, S);
  if (P <= 1 || P >= Length(S)) return {0, 0};
  return {StrToIntDef(VLKTrim(Copy(S, 1, P - 1)), 0), StrToIntDef(VLKTrim(Copy(S, P + 1)), 0)};
}

String VLKFontToString(TFont* Font) {
  TFontStyles St = Font->Style();
  auto B = [](bool V) { return String(V ? u"1" : u"0"); };
  // Seven fields in order: the name, the size, the colour as ColorToString writes it, then 1 or 0
  // for bold, italic, underline and strike-out, the order VLKStringToFont reads.
  return VLKCodeString({Font->Name(), IntToStr(Font->Size()), ColorToString(Font->Color()),
                        B(St.Contains(fsBold)), B(St.Contains(fsItalic)),
                        B(St.Contains(fsUnderline)), B(St.Contains(fsStrikeOut))});
}

void VLKStringToFont(const String& S, TFont* Font) {
  TStringList L;
  VLKParseToStrList(S, IDS_DEFAULTDELIMITER, &L);
  // A text without exactly seven fields leaves the font unchanged; a size that is not a number
  // becomes 10.
  if (L.Count() != 7) return;
  Font->SetName(L.Strings(0));
  Font->SetSize(StrToIntDef(L.Strings(1), 10));
  Font->SetColor(StringToColor(L.Strings(2)));
  TFontStyles St;
  const TFontStyle Styles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  for (int i = 0; i < 4; ++i)
    if ((StrToInt(L.Strings(3 + i)) & 0xFF) != 0) St.Include(Styles[i]);
  Font->SetStyle(St);
}

// ---------------------------------------------------------------------------------------------
Integer VLKCount(const String& S, Char C) {
  Integer N = 0;
  for (Char X : S) N += X == C;
  return N;
}

// The 1-based position of the last C, or 0 when there is none: 'a' in "banana" gives 6.
Integer VLKBackPos(Char C, const String& S) {
  std::size_t P = S.rfind(C);
  return P == String::npos ? 0 : static_cast<Integer>(P) + 1;
}

// Only the space character counts as blank, so a text with a tab is not empty; the empty text is.
bool VLKEmpty(const String& S) {
  for (Char C : S)
    if (C != u' ') return false;
  return true;
}

String VLKFillString(Integer Count, Char C) {
  // A count of zero or less gives the empty text.
  return Count > 0 ? String(static_cast<std::size_t>(Count), C) : String();
}

String VLKSlashAdd(const String& S) {
  // Blank or empty text always gets a backslash added, so "" becomes "\"; text that already ends
  // in one is returned as it is.
  if (!VLKEmpty(S) && S.back() == u'\\') return S;
  return S + u"\\";
}

String VLKSlashRemove(const String& S) {
  // Removes one trailing backslash at most; blank text is returned unchanged.
  if (!VLKEmpty(S) && S.back() == u'\\') return S.substr(0, S.size() - 1);
  return S;
}

String VLKTrim(const String& S) {
  std::size_t B = 0, E = S.size();
  while (B < E && S[B] < 33) ++B;
  while (E > B && S[E - 1] < 33) --E;
  return S.substr(B, E - B);
}

String VLKGetRightTrimmedString(const String& S, Char C) {
  // Drops the last C and everything after it, and keeps the text whole when C is absent: "a.b.c"
  // with '.' gives "a.b".
  std::size_t P = S.rfind(C);
  return P == String::npos ? S : S.substr(0, P);
}

bool VLKStrStartsWith(const Char* S, const Char* Prefix) {
  // A null prefix matches anything, and a null text nothing else. The loop stops at the prefix's
  // terminator, so an empty prefix also matches, and a shorter text fails at its own terminator.
  if (!Prefix) return true;
  if (!S) return false;
  for (; *Prefix; ++Prefix, ++S)
    if (*S != *Prefix) return false;
  return true;
}

bool VLKContainsAt(const String& S, Integer Position, const String& Sub) {
  // Position is 1-based; a position outside the text gives false, and a Sub running past the end
  // compares unequal.
  if (Position < 1 || Length(S) < Position) return false;
  return S.compare(static_cast<std::size_t>(Position - 1), Sub.size(), Sub) == 0;
}

Integer VLKAnsiPosEx(const RawByteString& Sub, const RawByteString& S, Integer Offset) {
  // Offset is 1-based and must lie within S; an empty Sub or S also gives 0.
  if (Sub.empty() || S.empty() || Offset < 1 || Offset > static_cast<Integer>(S.size())) return 0;
  std::size_t P = S.find(Sub, static_cast<std::size_t>(Offset - 1));
  return P == RawByteString::npos ? 0 : static_cast<Integer>(P) + 1;
}

void VLKAnsiStringToStream(const RawByteString& S, TStream* Stream) {
  // Writes the bytes alone, with no length, so whoever reads them back must know the count.
  if (!S.empty()) Stream->WriteBuffer(S.data(), static_cast<Int64>(S.size()));
}

Integer VLKAnsiStreamToString(TStream* Stream, Integer Count, RawByteString& S) {
  // A short stream leaves only what was read, never a tail of zero bytes.
  S.assign(static_cast<std::size_t>(Count > 0 ? Count : 0), '\0');
  // Returns the count Stream->Read reports; a count of zero or less reads nothing and leaves S
  // empty.
  Integer Got = Count > 0 ? Stream->Read(S.data(), Count) : 0;
  S.resize(static_cast<std::size_t>(Got > 0 ? Got : 0));
  return Got;
}

String VLKUpperCase(const String& S) { return VLKUnicodeUpper(S); }
String VLKLowerCase(const String& S) { return VLKUnicodeLower(S); }
