/*
 * Translates between colour values and their text through one fixed table of value and name pairs,
 * searched linearly in both directions. ColorToIdent and IdentToColor do the table look-ups.
 * ColorToString and StringToColor wrap them: when the table has no match, output falls back to
 * hexadecimal text and input to an integer parse.
 */
#include "ColorNames.h"

#include "SysUtils.h"

namespace {

// One table entry: the colour value and its identifier as UTF-16 text, pointing at a string
// literal that lives for the whole program.
struct TColorName {
  TColor Value;
  const char16_t* Name;
};

// Both look-ups return the first match, so entry order decides the result only if two entries
// share a value or a name.
const TColorName ColorNames[] = {{clBlack, u"clBlack"},
                                 {clMaroon, u"clMaroon"},
                                 {clGreen, u"clGreen"},
                                 {clOlive, u"clOlive"},
                                 {clNavy, u"clNavy"},
                                 {clPurple, u"clPurple"},
                                 {clTeal, u"clTeal"},
                                 {clGray, u"clGray"},
                                 {clSilver, u"clSilver"},
                                 {clRed, u"clRed"},
                                 {clLime, u"clLime"},
                                 {clYellow, u"clYellow"},
                                 {clBlue, u"clBlue"},
                                 {clFuchsia, u"clFuchsia"},
                                 {clAqua, u"clAqua"},
                                 {clWhite, u"clWhite"},
                                 {clMoneyGreen, u"clMoneyGreen"},
                                 {clSkyBlue, u"clSkyBlue"},
                                 {clCream, u"clCream"},
                                 {clMedGray, u"clMedGray"},
                                 {clActiveBorder, u"clActiveBorder"},
                                 {clActiveCaption, u"clActiveCaption"},
                                 {clAppWorkSpace, u"clAppWorkSpace"},
                                 {clBackground, u"clBackground"},
                                 {clBtnFace, u"clBtnFace"},
                                 {clBtnHighlight, u"clBtnHighlight"},
                                 {clBtnShadow, u"clBtnShadow"},
                                 {clBtnText, u"clBtnText"},
                                 {clCaptionText, u"clCaptionText"},
                                 {clDefault, u"clDefault"},
                                 {clGradientActiveCaption, u"clGradientActiveCaption"},
                                 {clGradientInactiveCaption, u"clGradientInactiveCaption"},
                                 {clGrayText, u"clGrayText"},
                                 {clHighlight, u"clHighlight"},
                                 {clHighlightText, u"clHighlightText"},
                                 {clHotLight, u"clHotLight"},
                                 {clInactiveBorder, u"clInactiveBorder"},
                                 {clInactiveCaption, u"clInactiveCaption"},
                                 {clInactiveCaptionText, u"clInactiveCaptionText"},
                                 {clInfoBk, u"clInfoBk"},
                                 {clInfoText, u"clInfoText"},
                                 {clMenu, u"clMenu"},
                                 {clMenuBar, u"clMenuBar"},
                                 {clMenuHighlight, u"clMenuHighlight"},
                                 {clMenuText, u"clMenuText"},
                                 {clNone, u"clNone"},
                                 {clScrollBar, u"clScrollBar"},
                                 {cl3DDkShadow, u"cl3DDkShadow"},
                                 {cl3DLight, u"cl3DLight"},
                                 {clWindow, u"clWindow"},
                                 {clWindowFrame, u"clWindowFrame"},
                                 {clWindowText, u"clWindowText"}};

}  // namespace

// Ident is written only on a match, so when this returns false it still holds whatever the caller
// passed in.
bool ColorToIdent(TColor Color, String& Ident) {
  for (const auto& N : ColorNames)
    if (N.Value == Color) {
      Ident = N.Name;
      return true;
    }
  return false;
}

// The same scan keyed on the name, compared with SameText; Color is left untouched when nothing
// matches.
bool IdentToColor(const String& Ident, TColor& Color) {
  for (const auto& N : ColorNames)
    if (SameText(Ident, N.Name)) {
      Color = N.Value;
      return true;
    }
  return false;
}

String ColorToString(TColor Color) {
  String S;
  if (ColorToIdent(Color, S)) return S;
  // The unsigned cast keeps IntToHex from seeing a negative value. An unnamed colour 0x123456
  // gives "$00123456", and a negative colour prints as its eight-digit two's-complement form.
  return u"$" + IntToHex(static_cast<Cardinal>(Color), 8);
}

TColor StringToColor(const String& S) {
  TColor C;
  if (IdentToColor(S, C)) return C;
  // Any text that is not a table name goes to StrToInt, which decides which number forms are
  // accepted and what error other text raises.
  return StrToInt(S);
}
