/*
 * Draws the faces of the library's buttons in each TVLKUserButtonStyle and narrows the given
 * rectangle to the area left for caption and glyph. VLKDrawBtnFaceExt first draws a themed element
 * when BDF_CTLXP and a theme are set, then handles the two Office styles, and otherwise hands over
 * to VLKDrawBtnFace. VLKDrawBtnFace maps the style to a frame kind, fills the face, draws the
 * frame and focus rectangle, and shrinks dRect. The predicates classify states and styles for
 * these functions and their callers. VLKButtonReadExtStyle turns stored style identifiers, older
 * ones included, into a style.
 */
#include "VLKButtonBase.h"

#include "ComponentStreamsConsts.h"
#include "Exceptions.h"
#include "StyleServices.h"
#include "SysUtils.h"
#include "VLKGraphUtils.h"

namespace {

// The style services' part and state numbers of the faces drawn themed.
constexpr Integer BP_PUSHBUTTON = 1, PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3,
                  PBS_DISABLED = 4, PBS_DEFAULTED = 5;
constexpr Integer CP_DROPDOWNBUTTON = 1, CBXS_NORMAL = 1, CBXS_HOT = 2, CBXS_PRESSED = 3,
                  CBXS_DISABLED = 4;
constexpr Integer TP_BUTTON = 1, TP_SPLITBUTTON = 3, TP_SPLITBUTTONDROPDOWN = 4, TS_NORMAL = 1;


// The shrunk copy and the focus rectangle of the themed and Office branches.
void FocusStep(TCanvas* C, TRect& R, Word flags) {
  // Shrinks by 3 on each side before drawing focus: 0,0,80,24 becomes 3,3,77,21.
  R = {R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3};
  if (flags & BDF_FOCUSED) {
    C->Brush()->SetStyle(bsSolid);
    C->Font()->SetColor(clBlack);
    C->DrawFocusRect(R);
  }
}

void RoundCorners(TCanvas* C, const TRect& R) {
  // Right and Bottom are exclusive, hence the -1 for the far corners.
  for (TPoint P : {TPoint{R.Left, R.Top}, TPoint{R.Right - 1, R.Top}, TPoint{R.Left, R.Bottom - 1},
                   TPoint{R.Right - 1, R.Bottom - 1}})
    C->SetPixels(P.X, P.Y, clBtnFace);
}

void Line(TCanvas* C, std::initializer_list<TPoint> Points) {
  C->Polyline(std::vector<TPoint>(Points));
}

}  // namespace

bool VLKButtonIsPressed(TVLKButtonState S) {
  // The four states that draw the face sunken.
  return S == bsOptionSet || S == bsDown || S == bsDropDownOpen || S == bsDisabledDown;
}

bool VLKButtonIsDisabled(TVLKButtonState S) { return S == bsDisabledUp || S == bsDisabledDown; }

bool VLKDrawBtnIsFlat(TVLKUserButtonStyle Style) {
  // Depends on enum order: the flat styles are those from ubsDelphiFlat through ubsExplorerColored
  // inclusive.
  return Style >= ubsDelphiFlat && Style <= ubsExplorerColored;
}

bool VLKIsXPToolButton(TVLKUserButtonStyle V) {
  switch (V) {
    case ubsDelphi:
    case ubsDelphiFlat:
    case ubsFlat:
    case ubsNavigator:
    case ubsExplorer:
    case ubsExplorerColored:
    case ubsOffice:
    case ubsOfficeTransp: return true;
    default: return false;
  }
}

// The state is not used; only the style decides the bevel width.
Integer VLKGetButtonBevel(TVLKUserButtonStyle Style, TVLKButtonState) {
  switch (Style) {
    case ubsWin31: return 3;
    case ubsWin40:
    case ubsDelphi:
    case ubsDelphiFlat:
    case ubsNavigator:
    case ubsIntegrated:
    case ubsWin40Ext: return 2;
    default: return 1;
  }
}

bool VLKDrawBtnFaceExt(TControl*, TCanvas* aCanvas, bool MouseIsOver, TRect& dRect,
                       TVLKUserButtonStyle Style, TVLKButtonState State, Word flags, TColor aColor,
                       TVLKThemeMode aTheme) {
  bool Hot = (flags & BDF_MOUSEOVER) || MouseIsOver;
  bool Pressed = VLKButtonIsPressed(State), Disabled = VLKButtonIsDisabled(State);
  if ((flags & BDF_CTLXP) && aTheme != ttmNone) {
    TRect R = dRect;
    TThemedElementDetails D;
    if (Style == ubsWin31 || Style == ubsWin40 || Style == ubsDelphi || Style == ubsIntegrated ||
        Style == ubsWin40Ext) {
      // Later assignments win: disabled over pressed, pressed over hot, hot over defaulted.
      Integer St = Hot ? PBS_HOT : (flags & BDF_DEFAULT) ? PBS_DEFAULTED : PBS_NORMAL;
      if (Pressed) St = PBS_PRESSED;
      if (Disabled) St = PBS_DISABLED;
      D = {teButton, BP_PUSHBUTTON, St};
    } else if (Style == ubsCombo) {
      Integer St = Hot ? CBXS_HOT : CBXS_NORMAL;
      if (Pressed) St = CBXS_PRESSED;
      if (Disabled) St = CBXS_DISABLED;
      D = {teComboBox, CP_DROPDOWNBUTTON, St};
    } else {
      Integer Part = TP_BUTTON;
      if (flags & BDF_SPLIT) Part = (flags & BDF_SPLITPARTTWO) ? TP_SPLITBUTTONDROPDOWN : TP_SPLITBUTTON;
      // The toolbar state is TS_NORMAL + Add: hot gives 2, checked 5, checked and hot 6, down 3,
      // disabled 4. bsDisabledDown first gets 2 and then 4.
      Integer Add = 0;
      if (Hot) Add = State == bsOptionSet ? 5 : 1;
      else if (State == bsOptionSet) Add = 4;
      if (State == bsDown || State == bsDropDownOpen || State == bsDisabledDown) Add = 2;
      if (Disabled) Add = 3;
      D = {teToolBar, Part, TS_NORMAL + Add};
    }
    // Draws into a copy of the rectangle; FocusStep then shrinks it to the content area passed
    // back.
    StyleServices()->DrawElement(aCanvas, D, R, nullptr);
    FocusStep(aCanvas, R, flags);
    dRect = R;
    return true;
  }
  if (Style == ubsOffice || Style == ubsOfficeTransp) {
    // Hot wins over pressed: a checked button under the mouse has a colour of its own.
    TColor Fill = aColor;
    // Fill differs from aColor only when pressed or hot. Otherwise ubsOfficeTransp paints nothing
    // and leaves the background, while ubsOffice fills with aColor.
    if (Pressed) Fill = 0xF7DFD6;
    if (Hot) Fill = State == bsOptionSet ? 0xE0A88D : 0xEFD3C6;
    TRect R = dRect;
    if (Fill != aColor) {
      aCanvas->Pen()->SetStyle(psSolid);
      aCanvas->Pen()->SetColor(0xC66931);
      aCanvas->Brush()->SetStyle(bsSolid);
      aCanvas->Brush()->SetColor(Fill);
      aCanvas->Rectangle(R);
    } else if (Style == ubsOffice) {
      aCanvas->Pen()->SetStyle(psSolid);
      aCanvas->Pen()->SetColor(aColor);
      aCanvas->Brush()->SetStyle(bsSolid);
      aCanvas->Brush()->SetColor(aColor);
      aCanvas->Rectangle(R);
    }
    FocusStep(aCanvas, R, flags);
    // Pressed content moves one pixel right and down; this branch returns false, the others true.
    if (Pressed) OffsetRect(R, 1, 1);
    dRect = R;
    return false;
  }
  return VLKDrawBtnFace(aCanvas, MouseIsOver, dRect, Style, State, flags, aColor);
}

bool VLKDrawBtnFace(TCanvas* C, bool MouseIsOver, TRect& dRect, TVLKUserButtonStyle Style,
                    TVLKButtonState State, Word flags, TColor aColor) {
  // Kind selects the frame case below; Kind 0 draws no frame.
  Integer Kind = 0;
  switch (Style) {
    case ubsWin31: Kind = 1; break;
    case ubsWin40: Kind = (flags & BDF_SPEEDBUTTON) ? 2 : 3; break;
    case ubsDelphi: Kind = 5; break;
    case ubsIntegrated:
    case ubsCombo: Kind = 10; break;
    case ubsWin40Ext: Kind = 14; break;
    case ubsOffice:
    case ubsOfficeTransp: Kind = 0; break;
    default: Kind = VLKDrawBtnIsFlat(Style) ? 4 : 0; break;
  }
  bool IsDown = VLKButtonIsPressed(State);
  bool Hot = MouseIsOver || (flags & BDF_MOUSEOVER);
  TRect& R = dRect;
  C->Brush()->SetStyle(bsSolid);
  // The Explorer styles leave the background unpainted.
  if (Style != ubsExplorer && Style != ubsExplorerColored) {
    // The checked look is skipped for a flat style under the mouse, so its hot frame sits on the
    // plain colour. Nothing is filled when GetBrushBitmap gives no bitmap.
    if (State == bsOptionSet && !(VLKDrawBtnIsFlat(Style) && Hot) && VLKApplication) {
      // The checked look: the application's 8x8 checker of the colour over the face.
      if (TBitmap* Checker = VLKApplication->GetBrushBitmap(aColor))
        VLKBmpClipDraw(C, R, Checker, DSF_TILE | DSF_CLIPRECT, 0, clNone);
    } else {
      C->Brush()->SetColor(aColor);
      C->FillRect(R);
    }
  }
  // A focused or default button that is not pressed gets a one-pixel window-frame border, and R
  // moves in by 1. Rounding is cleared afterwards so case 1 does not round again.
  if (!IsDown && (flags & (BDF_FOCUSED | BDF_DEFAULT))) {
    C->Pen()->SetStyle(psSolid);
    C->Pen()->SetColor(clWindowFrame);
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(R);
    C->Brush()->SetStyle(bsSolid);
    if (Style == ubsWin31 && (flags & BDF_ROUNDED)) {
      RoundCorners(C, R);
      flags &= static_cast<Word>(~BDF_ROUNDED);
    }
    R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  }
  TRect Content = R;
  // BF_ADJUST shrinks the rectangle passed in, which is why most cases draw on a copy of R.
  auto E = [&](TRect& Rect, UINT Edge, UINT F) { DrawEdge(C, Rect, Edge, F); };
  switch (Kind) {
    case 1: {
      TRect X = R;
      // Win31: a soft sunken outer edge top-left and a raised one bottom-right, then a sunken
      // inner edge when pressed or a doubled raised inner edge otherwise.
      E(X, BDR_SUNKENOUTER, BF_TOPLEFT | BF_SOFT);
      X = R;
      E(X, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
      if (flags & BDF_ROUNDED) RoundCorners(C, R);
      R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
      if (IsDown) {
        TRect Y = R;
        E(Y, BDR_SUNKENINNER, BF_TOPLEFT);
      } else {
        TRect Y = R;
        E(Y, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
        E(Y, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
      }
      // One pixel in from where the frames began: 4 in all with the common 3 below, one inside
      // the outer edge and the doubled inner one.
      Content = {Content.Left + 1, Content.Top + 1, Content.Right - 1, Content.Bottom - 1};
      break;
    }
    case 2: {
      TRect X = R;
      if (!IsDown)
        VLKDrawStdFrame(C, X, lsRaisedspb, 0);
      else if (flags & BDF_EXTDOWNSTYLE)
        E(X, EDGE_SUNKEN, BF_RECT);
      else
        VLKDrawStdFrame(C, X, lsLowered, 0);
      break;
    }
    case 3: {
      TRect X = R;
      if (IsDown) {
        C->Pen()->SetStyle(psSolid);
        C->Pen()->SetColor(clBlack);
        C->Brush()->SetStyle(bsClear);
        C->Rectangle(R);
        C->Pen()->SetColor(clGray);
        C->Rectangle(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
        C->Pen()->SetColor(clBlack);
        C->Brush()->SetStyle(bsSolid);
      } else if (flags & BDF_FOCUSED) {
        E(X, BDR_RAISEDOUTER, BF_RECT | BF_SOFT | BF_ADJUST);
        E(X, BDR_RAISEDINNER, BF_BOTTOMRIGHT | BF_ADJUST);
      } else {
        VLKDrawStdFrame(C, X, lsRaisedspb, 0);
      }
      break;
    }
    case 4: {
      if ((Style == ubsNavigator || Style == ubsDelphiFlat) && (IsDown || Hot)) {
        // The rectangle's inside is what the face was just filled with (the checked look or the
        // colour): only its outline is drawn. Filled with the canvas's brush it would show
        // whatever colour earlier drawing left there, over the checked look.
        C->Brush()->SetStyle(bsClear);
        C->Rectangle(R);
        C->Brush()->SetStyle(bsSolid);
        R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
      }
      if (IsDown) {
        // This adjusts R itself, but Content was fixed before, so the caption does not move.
        E(R, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
      } else if (Hot) {
        E(R, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
      } else if (Style != ubsExplorer && Style != ubsExplorerColored) {
        C->Brush()->SetColor(aColor);
        C->FillRect(R);
      }
      break;
    }
    case 5: {
      C->Pen()->SetStyle(psSolid);
      C->Pen()->SetColor(clBlack);
      C->Brush()->SetStyle(bsClear);
      C->Rectangle(R);
      C->Brush()->SetStyle(bsSolid);
      if (IsDown) {
        C->Pen()->SetColor(clGray);
        Line(C, {{R.Left + 1, R.Top + 1}, {R.Right - 1, R.Top + 1}});
        Line(C, {{R.Left + 1, R.Top + 1}, {R.Left + 1, R.Bottom - 1}});
      } else {
        TRect X{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
        E(X, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
      }
      break;
    }
    case 10: {
      C->Pen()->SetStyle(psSolid);
      C->Brush()->SetStyle(bsClear);
      if (IsDown) {
        C->Pen()->SetColor(clGray);
        C->Rectangle(R);
      } else {
        C->Pen()->SetColor(clBlack);
        C->Rectangle(R);
        C->Pen()->SetColor(clBtnFace);
        Line(C, {{R.Right - 2, R.Top}, {R.Left, R.Top}, {R.Left, R.Bottom - 1}});
        C->Pen()->SetColor(clWhite);
        C->Rectangle(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
        C->Pen()->SetColor(clGray);
        Line(C, {{R.Right - 2, R.Top + 1}, {R.Right - 2, R.Bottom - 2}, {R.Left, R.Bottom - 2}});
      }
      C->Brush()->SetStyle(bsSolid);
      break;
    }
    case 14: {
      TRect X = R;
      if (IsDown)
        E(X, EDGE_SUNKEN, BF_RECT);
      else if (Hot)
        VLKDrawStdFrame(C, X, lsRaisedspb, 0);
      else
        E(X, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
      break;
    }
    default: break;
  }
  // The content keeps to the rectangle it started from (the old style's one pixel in): a flat
  // face's frame comes and goes with the mouse and must not move the caption. The 3-pixel
  // inset below clears every frame drawn here (at most 2 pixels).
  if (flags & BDF_FOCUSED) {
    // The inset is one more when pressed, matching the offset of the content below.
    Integer In = IsDown ? 4 : 3;
    TRect F{Content.Left + In, Content.Top + In, Content.Right - In, Content.Bottom - In};
    TColor Old = C->Font()->Color();
    C->Brush()->SetStyle(bsSolid);
    C->Font()->SetColor(clBlack);
    C->DrawFocusRect(F);
    C->Font()->SetColor(Old);
  }
  // Example: R 0,0,75,23, not focused and up, gives 3,3,72,20; pressed, 4,4,73,21. With a focus
  // border first, Content starts at 1,1,74,22 and ends at 4,4,71,19.
  Content = {Content.Left + 3, Content.Top + 3, Content.Right - 3, Content.Bottom - 3};
  if (IsDown) OffsetRect(Content, 1, 1);
  dRect = Content;
  return true;
}

void VLKButtonReadExtStyle(TReader* Reader, TVLKUserButtonStyle& aExtStyle, bool& aXP) {
  String Ident = Reader->ReadIdent();
  struct {
    const Char* Name;
    TVLKUserButtonStyle Style;
  } constexpr Old[] = {{u"ubsWinXP", ubsWin40}, {u"ubsWinXPCombo", ubsCombo},
                       {u"ubsWinXPTool", ubsExplorer}};
  // The older XP names map to current styles and also set aXP.
  for (const auto& O : Old)
    if (SameText(Ident, O.Name)) {
      aExtStyle = O.Style;
      aXP = true;
      return;
    }
  auto Names = EnumNamesOf(TVLKUserButtonStyle{});
  // The position in EnumNamesOf is taken as the enum value, so the names must follow the enum's
  // order. An unknown name raises EReadError.
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SameText(Ident, Names[i])) {
      aExtStyle = static_cast<TVLKUserButtonStyle>(i);
      return;
    }
  throw EReadError(SInvalidPropertyValueRead);
}

void VLKDrawTriangle(TCanvas* C, Integer x, Integer y, Integer size, TColor Col, bool Down,
                     bool Enabled) {
  // A null canvas or a size outside 2..15 draws nothing.
  if (!C || size < 2 || size > 15) return;
  auto Draw = [&](Integer X, Integer Y, TColor Color) {
    C->Pen()->SetStyle(psSolid);
    C->Pen()->SetWidth(1);
    C->Pen()->SetColor(Color);
    if (Down) {
      // Each row spans 2*size-2r-1 pixels, since LineTo leaves out its end point. Size 4 gives
      // rows of 7, 5 and 3 pixels, then the tip pixel at X+3.
      for (Integer r = 0; r <= size - 2; ++r) {
        C->MoveTo(X + r, Y + r);
        C->LineTo(X + 2 * size - r - 1, Y + r);
      }
      C->SetPixels(X + size - 1, Y + size - 1, Color);
    } else {
      // Rows grow from the apex at X+size/2, each 2r+1 pixels wide: size 4 gives 1, 3, 5 and 7
      // pixels.
      Integer cx = X + size / 2;
      for (Integer r = 0; r <= size - 1; ++r) {
        C->MoveTo(cx - r, Y + r);
        C->LineTo(cx + r + 1, Y + r);
      }
    }
  };
  // A highlight copy one pixel down and right under a grey one gives the disabled, embossed look.
  if (!Enabled) {
    Draw(x + 1, y + 1, clHighlightText);
    Draw(x, y, clGrayText);
  } else {
    Draw(x, y, Col);
  }
}

// Every face the platform draws with is an outline font (fontconfig serves scalable faces and
// Qt rotates any of them), so a canvas with a font can always draw rotated text.
bool VLKIsTrueTypeFontCheck(TCanvas* aCanvas) { return aCanvas && aCanvas->Font(); }
