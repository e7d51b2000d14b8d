/*
 * Paints captions with 3D effects, measures them, and lays out a caption beside a glyph and an
 * optional drop-down arrow. VLKDrawTextAndGlyphExt measures the text with VLKDrawTextCalcExt on
 * the target canvas, places text and glyph rectangles next to each other, aligns that block in the
 * destination, then draws the text through VLKDrawTextExt, the glyph through VLKBmpDrawExt and the
 * arrows through VLKDrawTriangle. For an effects caption the measuring pass writes start positions
 * into the caption (SetPosXY, SetPos), and the drawing pass offsets the text by the caption's PosX
 * and PosY. The focus rectangle goes back to the caller through srcRect.
 */
#include "VLKGraphUtilsText.h"

#include <cmath>

#include "Guards.h"
#include "VLKProcs.h"

// Indexed by alignment value: row is index / 3 (top, vertical centre, bottom) and column is index
// % 3 (left, centre, right), the same split VLKAlignRect uses; index 5 gives DT_VCENTER |
// DT_RIGHT.
const Word TVLKALIGNFLAGS[9] = {0, DT_CENTER, DT_RIGHT, DT_VCENTER, DT_VCENTER | DT_CENTER,
                                DT_VCENTER | DT_RIGHT, DT_BOTTOM, DT_BOTTOM | DT_CENTER,
                                DT_BOTTOM | DT_RIGHT};

namespace {

// A rectangle with zero or negative width or height is empty, so Right == Left counts as empty.
bool IsEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }
// In the default round-to-nearest mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
// 4.
Integer RoundEven(double V) { return static_cast<Integer>(std::nearbyint(V)); }
void Offset(TRect& R, Integer X, Integer Y) { OffsetRect(R, X, Y); }

// The smallest rectangle holding both; an empty one adds nothing.
TRect Union(const TRect& A, const TRect& B) {
  if (IsEmpty(A)) return B;
  if (IsEmpty(B)) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
          std::max(A.Bottom, B.Bottom)};
}

// The pixels an effect adds to a caption's size.
Integer EffectDepth(const TVLK3DCaption* E) {
  // Styles not listed, such as tdNone, add nothing; the outline and both extrusions grow by the
  // shadow depth.
  Integer LD = E->LightDepth(), SD = E->ShadowDepth();
  switch (E->Style()) {
    case tdSunken:
    case tdRaised: return LD;
    case tdSunkenShadow:
    case tdRaisedShadow:
    case tdPColorSunken:
    case tdPColorRaised: return LD + SD;
    case tdShadow:
    case tdOutline:
    case tdExtrude:
    case tdExtrudeEnh: return SD;
    default: return 0;
  }
}

// The lines of a caption drawn line by line: split at LF (unless single-line); a CR just before
// an LF belongs to the break. A bare LF keeps the character before it: that character is text,
// and dropping it as if it were a CR would lose it from the caption.
std::vector<String> SplitLines(const String& S, UINT flags) {
  std::vector<String> Lines;
  // With no LF, or in single-line mode, the whole string is one line, CRs included.
  if ((flags & DT_SINGLELINE) || S.find(u'\n') == String::npos) return {S};
  std::size_t Start = 0;
  for (;;) {
    std::size_t LF = S.find(u'\n', Start);
    if (LF == String::npos) {
      Lines.push_back(S.substr(Start));
      return Lines;
    }
    // For "a\r\nb" the LF is at 2 and S[1] is CR, so End is 1 and the line is "a"; the next line
    // starts at 3. A trailing LF yields a final empty line.
    std::size_t End = LF > Start && S[LF - 1] == u'\r' ? LF - 1 : LF;
    Lines.push_back(S.substr(Start, End - Start));
    Start = LF + 1;
  }
}

// Narrows the canvas's clip to R for the scope; the caller's clip comes back afterwards. The
// caption's rectangle is intersected with the caller's clip, not joined to it: a union would let
// the caption paint over what the caller's clip protects.
class TTextClip {
public:
  // The clip is saved before it is narrowed. When there was none, the destructor selects nullptr
  // and so removes the clip again.
  TTextClip(TCanvas* C, const TRect& R) : FCanvas(C) {
    FHad = C->GetClipRects(FSaved);
    C->IntersectClipRect(R);
  }
  ~TTextClip() { FCanvas->SelectClipRects(FHad ? &FSaved : nullptr); }
  TTextClip(const TTextClip&) = delete;
  TTextClip& operator=(const TTextClip&) = delete;

private:
  TCanvas* FCanvas;
  std::vector<TRect> FSaved;
  bool FHad = false;
};

}  // namespace

void VLKDrawTextExt(TCanvas* C, const String& aString, TVLK3DCaption* Effects, const TRect& aRect,
                    UINT flags, TVLKDrawTextStyles Extflags, const TRect* NRect) {
  if (!C || aString.empty() || IsEmpty(aRect)) return;
  // The private bit is taken out of flags so it never reaches DrawText or ExtTextOut.
  bool UseExt = flags & DT_VLK_USE_EXTTEXTOUT;
  flags &= ~DT_VLK_USE_EXTTEXTOUT;
  auto Plain = [&](const TRect& W) {
    if (UseExt) {
      // Only the opaque and clipped bits are passed through as ExtTextOut options.
      C->ExtTextOut(W.Left, W.Top, flags & (ETO_OPAQUE | ETO_CLIPPED), &W, aString);
    } else {
      TRect R = W;
      DrawText(C, aString, -1, R, flags);
    }
  };
  if (!Effects) {
    Plain(aRect);
    return;
  }
  auto* Fx = dynamic_cast<TVLKFxCaption*>(Effects);
  bool ZeroTracing = Effects->Tracing() == 0;
  // Mode 0 has no effects caption, 1 has one that is unrotated and untraced, and 2 has one that is
  // rotated or traced.
  Integer Mode = Fx ? ((Fx->Angle() == 0 && ZeroTracing) ? 1 : 2) : 0;

  std::unique_ptr<TTextClip> Clip;
  // NRect, when given, replaces aRect as the clip rectangle.
  if (Extflags.Contains(dtClip)) Clip = std::make_unique<TTextClip>(C, NRect ? *NRect : aRect);

  TVLKThreeDStyle Style = Effects->Style();
  TColor Face;
  // The two PColor styles paint the face in the brush colour. A disabled caption is grey, and may
  // also switch to the sunken style.
  if (Extflags.Contains(dtEnabled) || Effects->DisabledStyle() == dsNone) {
    Face = (Style == tdPColorSunken || Style == tdPColorRaised) ? C->Brush()->Color()
                                                                : C->Font()->Color();
  } else {
    Face = clGrayText;
    if (Effects->DisabledStyle() == ds3d ||
        (Effects->DisabledStyle() == dsAuto && Extflags.Contains(dt3DDisabled)))
      Style = tdSunken;
  }

  TRect W = aRect;
  // Only Left and Top move by the caption's position, so the rectangle shrinks by that much.
  if (Mode >= 1) W = {aRect.Left + Fx->PosX(), aRect.Top + Fx->PosY(), aRect.Right, aRect.Bottom};
  // The caller gets its font, colour, spacing and brush style back.
  TColor OldColor = C->Font()->Color();
  Integer OldOrientation = C->Font()->Orientation();
  TBrushStyle OldBrush = C->Brush()->Style();
  // Runs on every exit from here on; character spacing is reset to 0 rather than to any earlier
  // value.
  auto Restore = OnScopeExit([&] {
    C->Font()->SetColor(OldColor);
    C->Font()->SetOrientation(OldOrientation);
    C->SetTextCharacterExtra(0);
    C->Brush()->SetStyle(OldBrush);
  });
  double A = 0;
  if (Mode == 2 && Fx->Angle() != 0) {
    // Orientation is given in tenths of a degree, so 45° becomes 450.
    C->Font()->SetOrientation(Fx->Angle() * 10);
    A = Fx->Angle() * M_PI / 180.0;
  }
  if (!ZeroTracing) C->SetTextCharacterExtra(Effects->Tracing());
  C->Brush()->SetStyle(bsClear);

  auto Draw = [&](const TRect& At, TColor Color) {
    C->Font()->SetColor(Color);
    // Unrotated, untraced text goes through the plain path, where DrawText does its own alignment
    // and wrapping; otherwise lines are placed by hand with ExtTextOut.
    if (Mode < 2 && ZeroTracing) {
      Plain(At);
      return;
    }
    std::vector<String> Lines = SplitLines(aString, flags);
    Integer X = At.Left, Y = At.Top;
    UINT OldAlign = C->TextAlign();
    // The anchor is moved by hand for centred or right text. When both flags are set, DT_RIGHT
    // wins because it is applied second. For a 100×20 centred caption at angle 0, r is 50, so X
    // moves 50 and Y 0. Without effects only X moves.
    if ((flags & (DT_CENTER | DT_RIGHT)) && (Lines.size() > 1 || !ZeroTracing)) {
      double rx = 0, ry = 0;
      if (flags & DT_CENTER) {
        rx = (aRect.Right - aRect.Left) / 2.0;
        ry = (aRect.Bottom - aRect.Top) / 2.0;
        C->SetTextAlign(TA_CENTER);
      }
      if (flags & DT_RIGHT) {
        rx = aRect.Right - aRect.Left;
        ry = aRect.Bottom - aRect.Top;
        C->SetTextAlign(TA_RIGHT);
      }
      if (Fx) {
        double r = std::max(rx, ry);
        X += RoundEven(std::cos(A) * r);
        Y -= RoundEven(std::sin(A) * r);
      } else {
        X += RoundEven(rx);
      }
    }
    // Each following line moves one text height at right angles to the baseline: at 90° with
    // height 16, X moves 16 and Y 0.
    for (std::size_t i = 0; i < Lines.size(); ++i) {
      C->ExtTextOut(X, Y, 0, nullptr, Lines[i]);
      if (i + 1 == Lines.size()) break;
      Integer h = C->TextHeight(Lines[i]);
      if (Fx) {
        X += RoundEven(std::sin(A) * h);
        Y += RoundEven(std::cos(A) * h);
      } else {
        Y += h;
      }
    }
    C->SetTextAlign(OldAlign);
  };
  // Offsets build on one another because W keeps each shift. With tdSunken and LD 1, the light
  // pass is at (+1,+1) and the face is back at (0,0).
  auto Pass = [&](Integer dx, Integer dy, TColor Color) {
    Offset(W, dx, dy);
    Draw(W, Color);
  };

  Integer LD = Effects->LightDepth(), SD = Effects->ShadowDepth();
  TColor Light = Effects->LightColor(), Shadow = Effects->ShadowColor();
  switch (Style) {
    case tdNone: Pass(0, 0, Face); break;
    case tdSunken:
      // Width gives up the depth so the shifted copy stays inside the original right edge.
      W.Right -= LD;
      Pass(LD, LD, Light);
      Pass(-LD, -LD, Face);
      break;
    case tdRaised:
      W.Right -= LD;
      Pass(0, 0, Light);
      Pass(LD, LD, Face);
      break;
    case tdSunkenShadow:
    case tdPColorSunken:
      W.Right -= LD + SD;
      // With LD 1 and SD 2: shadow at 0, light at +3, face at +2.
      Pass(0, 0, Shadow);
      Pass(LD + SD, LD + SD, Light);
      Pass(-LD, -LD, Face);
      break;
    case tdRaisedShadow:
    case tdPColorRaised:
      W.Right -= LD + SD;
      // With LD 1 and SD 2: shadow at +3, light at 0, face at +1.
      Pass(LD + SD, LD + SD, Shadow);
      Pass(-(LD + SD), -(LD + SD), Light);
      Pass(LD, LD, Face);
      break;
    case tdShadow:
      W.Right -= SD;
      Pass(SD, SD, Shadow);
      Pass(-SD, -SD, Face);
      break;
    case tdOutline: {
      // The text is only recorded as a path and then stroked with a pen SD wide. Shifting by SD /
      // 2 keeps the stroke's outer half inside the rectangle.
      C->Pen()->SetStyle(psSolid);
      C->BeginPath();
      Pass(SD / 2, SD / 2, Face);
      C->EndPath();
      C->Pen()->SetColor(Face);
      C->Pen()->SetWidth(SD);
      C->StrokePath();
      break;
    }
    case tdExtrude:
    case tdExtrudeEnh: {
      Integer sx = 0, sy = 0;
      // The start offset puts the first copy at one corner, and each of the SD passes steps one
      // pixel toward the other. For toBottomRight with SD 3, copies land at 3, 2 and 1, and the
      // face at 1; for toTopLeft they land at 1, 2 and 3, and the face at 3.
      switch (Effects->Orientation()) {
        case toBottomLeft:
          Offset(W, 0, SD + 1);
          sx = 1;
          sy = -1;
          break;
        case toBottomRight:
          Offset(W, SD + 1, SD + 1);
          sx = -1;
          sy = -1;
          break;
        case toTopLeft:
          sx = 1;
          sy = 1;
          break;
        case toTopRight:
          Offset(W, SD + 1, 0);
          sx = -1;
          sy = 1;
          break;
      }
      // For tdExtrudeEnh the step index counts down from SD - 1 to 0, so the colour changes from
      // one copy to the next.
      for (Integer i = 0; i < SD; ++i)
        Pass(sx, sy, Style == tdExtrude ? Shadow : VLKGradientGetColor(ColorToRGB(Shadow), ColorToRGB(Light), SD - i - 1, SD));
      Pass(0, 0, Face);
      break;
    }
  }
}

namespace {
// Width and height of a caption measured line by line; Breaks receives the number of breaks.
TSize MeasureByHand(TCanvas* C, const String& S, bool MultiLine, Integer& Breaks) {
  // Each line's width includes one trailing space; heights are summed, and only the last line is
  // measured with a space added.
  Breaks = 0;
  if (MultiLine && S.find(u'\n') != String::npos) {
    std::vector<String> Lines = SplitLines(S, 0);
    Breaks = static_cast<Integer>(Lines.size()) - 1;
    Integer W = 0, H = 0;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
      bool Last = i + 1 == Lines.size();
      H += C->TextHeight(Last ? Lines[i] + u" " : Lines[i]);
      W = std::max(W, C->ExtTextWidth(Lines[i] + u" "));
    }
    return {W, H};
  }
  return {C->ExtTextWidth(S), C->TextHeight(S)};
}
}  // namespace

void VLKDrawTextCalcExt(TCanvas* Canvas, const String& aString, TVLK3DCaption* Effects,
                        TRect& aRect, TFont* Font, bool MultiLine, bool Accel, Integer BExt,
                        UINT flags) {
  if (!Canvas) return;
  // The given font is copied onto the canvas unless it already is the canvas's font.
  if (Font && Font != Canvas->Font()) Canvas->Font()->Assign(Font);
  auto* Fx = dynamic_cast<TVLKFxCaption*>(Effects);
  // Unlike drawing, tracing does not matter here: any unrotated effects caption is mode 1.
  Integer Mode = Fx ? (Fx->Angle() == 0 ? 1 : 2) : 0;
  auto Extra = OnScopeExit([Canvas] { Canvas->SetTextCharacterExtra(0); });
  if (Effects && Effects->Tracing() != 0) Canvas->SetTextCharacterExtra(Effects->Tracing());
  if (Mode < 2) {
    // An unrotated effects caption starts at the rectangle's corner.
    if (Mode == 1) Fx->SetPosXY(0, 0);
    // An empty caption, or a lone "&" when accelerators are on, is measured as a space, so it
    // still gets one line's height.
    String Text = aString.empty() || (Accel && aString == u"&") ? String(u" ") : aString;
    UINT F = flags | DT_CALCRECT | DT_EXPANDTABS;
    if (MultiLine) F |= DT_WORDBREAK;
    if (!Accel) F |= DT_NOPREFIX;
    // With tracing the size comes from line-by-line measurement, and the rectangle restarts at 0,0
    // instead of keeping the caller's origin.
    if (Effects && Effects->Tracing() != 0) {
      Integer Breaks;
      TSize Sz = MeasureByHand(Canvas, Text, MultiLine, Breaks);
      aRect = {0, 0, Sz.cx, Sz.cy};
    } else {
      // With DT_CALCRECT, DrawText only measures: it updates aRect in place and uses its width for
      // word wrapping.
      DrawText(Canvas, Text, -1, aRect, F);
    }
    if (Effects) {
      aRect.Right += EffectDepth(Effects);
      aRect.Bottom += EffectDepth(Effects);
    }
  } else {
    Integer Breaks;
    TSize Sz = MeasureByHand(Canvas, aString, MultiLine, Breaks);
    // A caption with line breaks gets one more line of height.
    if (Breaks > 0) Sz.cy += Canvas->TextHeight(u"W");
    aRect = {0, 0, Sz.cx, Sz.cy};
    double tw = Sz.cx / 2.0, th = Sz.cy / 2.0;
    aRect.Right += EffectDepth(Effects);
    aRect.Bottom += EffectDepth(Effects);
    Integer Angle = Fx->Angle();
    if (Angle != 0 && Angle != 360) VLKCalcRotRect(aRect, Angle);
    double s, c;
    // Quarter turns use exact sine and cosine values. A negative angle such as -90 has a negative
    // remainder and takes the general formula.
    switch (Angle % 360) {
      case 0: s = 0, c = 1; break;
      case 90: s = 1, c = 0; break;
      case 180: s = 0, c = -1; break;
      case 270: s = -1, c = 0; break;
      default: s = std::sin(Angle * M_PI / 180.0), c = std::cos(Angle * M_PI / 180.0);
    }
    Integer k = 0;
    switch (Effects->Style()) {
      case tdSunken:
      case tdRaised: k = Effects->LightDepth(); break;
      case tdSunkenShadow:
      case tdRaisedShadow:
      case tdPColorSunken:
      case tdPColorRaised: k = Effects->LightDepth() + Effects->ShadowDepth(); break;
      case tdShadow:
      case tdExtrude:
      case tdExtrudeEnh: k = Effects->ShadowDepth(); break;
      default: k = 0;
    }
    // The start moves back by half the effect depth less one, and never forward.
    Integer d = std::max(0, k / 2 - 1);
    double xm = (aRect.Left + aRect.Right) / 2.0, ym = (aRect.Top + aRect.Bottom) / 2.0;
    // The start is the box centre moved back by the rotated half extents. At angle 360, 100×20
    // text with tdSunken and LD 4 gives a 104×24 box, a centre of (52,12) and X = 52 - 50 = 2, Y =
    // 12 - 10 = 2; with d = 1 both become 1.
    Fx->SetPos(0, static_cast<Word>(RoundEven(xm - tw * c - th * s) - d));
    Fx->SetPos(1, static_cast<Word>(RoundEven(ym + tw * s - th * c) - d));
  }
  // Each axis gains the border extension on both sides plus one pixel each; BExt 0 adds 2.
  aRect.Right += 2 * (BExt + 1);
  aRect.Bottom += 2 * (BExt + 1);
}

void VLKDrawTextCalc(const String& aString, TVLK3DCaption* Effects, TRect& aRect, TFont* Font,
                     bool MultiLine, bool Accel, Integer BExt, UINT flags) {
  // A separate canvas measures the text, so no visible canvas is touched.
  TCanvas Measure;
  VLKDrawTextCalcExt(&Measure, aString, Effects, aRect, Font, MultiLine, Accel, BExt, flags);
}

TRect VLKAlignRect(TVLKAlignment Alignment, const TRect& srcRect, const TRect& destRect) {
  Integer sw = srcRect.Right - srcRect.Left, sh = srcRect.Bottom - srcRect.Top;
  Integer dw = destRect.Right - destRect.Left, dh = destRect.Bottom - destRect.Top;
  Integer Row = static_cast<Integer>(Alignment) / 3, Col = static_cast<Integer>(Alignment) % 3;
  // Offsets can be negative when the source is larger than the destination. A 20-wide source
  // centred in 100 gets X = 40.
  Integer Y = Row == 0 ? 0 : Row == 1 ? (dh - sh) / 2 : dh - sh;
  Integer X = Col == 0 ? 0 : Col == 1 ? (dw - sw) / 2 : dw - sw;
  return {destRect.Left + X, destRect.Top + Y, destRect.Left + X + sw, destRect.Top + Y + sh};
}

TRect VLKAlignTextRect(TVLKAlignment Alignment, const String& aString, TVLK3DCaption* Effects,
                       const TRect& aRect, TFont* Font, bool MultiLine, bool Accel, UINT flags) {
  // The text is measured one pixel narrower than the destination.
  TRect M{aRect.Left, aRect.Top, aRect.Right - 1, aRect.Bottom};
  VLKDrawTextCalc(aString, Effects, M, Font, MultiLine, Accel, 0, flags);
  return VLKAlignRect(Alignment, M, aRect);
}

// Height of "W" plus the effect depth. Unlike the measuring pass, outline and extrude styles add
// nothing here.
Integer VLKGet3DTextHeight(TVLK3DCaption* Effects, TFont* aFont) {
  TCanvas Measure;
  if (aFont) Measure.Font()->Assign(aFont);
  Integer H = Measure.TextExtent(u"W").cy;
  if (!Effects) return H;
  switch (Effects->Style()) {
    case tdSunken:
    case tdRaised: return H + Effects->LightDepth();
    case tdSunkenShadow:
    case tdRaisedShadow:
    case tdPColorSunken:
    case tdPColorRaised: return H + Effects->LightDepth() + Effects->ShadowDepth();
    case tdShadow: return H + Effects->ShadowDepth();
    default: return H;
  }
}

TVLKDrawTextStyles VLKConvertFocusStyle(TVLKGlyphTextFocusStyle Style) {
  switch (Style) {
    case fcText: return {dtRectText};
    case fcGlyph: return {dtRectGlyph};
    case fcGlyphText: return {dtRectGlyphText};
    // fcControl and fcNone map to the empty set.
    default: return {};
  }
}

bool VLKGlyphTranspTrySetAlpha(TVLKGlyphTransp& T, TBitmap* B) {
  if (!B || B->Empty()) return false;
  // Only a 32-bit bitmap that reports alpha qualifies; on false T is left as it was.
  if (B->PixelFormat() != pf32bit || !B->HasAlpha()) return false;
  T = TVLKGlyphTransp::Alpha();
  return true;
}

bool VLKGlyphTranspTrySetColor(TVLKGlyphTransp& T, TBitmap* B) {
  // Fails when the bitmap reports clNone as its transparent colour.
  if (!B || B->Empty() || B->TransparentColor() == clNone) return false;
  T = {gtColor, nullptr, B->TransparentColor()};
  return true;
}

TVLKWhereRect VLKDrawTextAndGlyphExt(TCanvas* C, const String& aString, TVLK3DCaption* Effects,
                                     const TRect& aDest, TCanvas* srcCanvas, TRect& srcRect,
                                     TVLKGlyphTextLayout* aLayout, bool MultiLine, bool Accel,
                                     const TVLKGlyphTransp& ATransparency,
                                     TVLKDrawTextStyles ExtFlags, UINT flags) {
  TVLKWhereRect Result{};
  TRect Focus = aDest;
  TVLKGlyphTextLayout DefaultLayout(nullptr);
  TVLKGlyphTextLayout* L = aLayout ? aLayout : &DefaultLayout;
  // A glyph counts when its source rectangle is not empty and it has a canvas, or a ghost glyph is
  // asked for.
  bool HasGlyph = !IsEmpty(srcRect) && (srcCanvas || ExtFlags.Contains(dtGhostGlyph));
  bool HasText = !aString.empty();
  // Spacing applies only when text and glyph are both present; with one missing it is 0.
  Integer s = HasText == HasGlyph ? L->Spacing() : 0;
  TRect G = HasGlyph ? TRect{0, 0, srcRect.Right - srcRect.Left, srcRect.Bottom - srcRect.Top}
                     : TRect{};
  TRect T{};
  if (HasText) {
    // Text may be as wide as the destination less the spacing and the glyph; abs keeps a negative
    // result from reaching the measuring pass.
    T = {0, 0, std::abs(std::abs(aDest.Right - aDest.Left) - s - G.Right), 0};
    // Measured with the canvas's own font on the canvas itself: the same figures as a fresh
    // measuring canvas, without building the font again for every caption.
    VLKDrawTextCalcExt(C, aString, Effects, T, C->Font(), MultiLine, Accel, 0, flags);
  }
  auto* BL = dynamic_cast<TVLKButtonLayout*>(L);
  bool Arrow = BL && BL->Arrow();
  // The arrow takes 2 × size - 1 pixels, so size 4 takes 7, plus its indent on the side it belongs
  // to.
  Integer aw = Arrow ? 2 * BL->ArrowSize() - 1 : 0;
  if (Arrow) {
    if (BL->ArrowPosition() == apRightText || BL->ArrowPosition() == apLeftText)
      T.Right += aw + BL->ArrowIndent();
    else
      G.Right += aw + BL->ArrowIndent();
  }
  bool Measure = ExtFlags.Contains(dtCalculate);
  // A measuring pass always reports the text-and-glyph rectangle as the focus.
  if (Measure) ExtFlags = ExtFlags + TVLKDrawTextStyles{dtRectGlyphText};

  TVLKTextArrange Arr = L->AlignText2Glyph();
  TRect Block;
  Integer TOff = 0, GOff = 0;
  bool Horizontal = Arr == taLeft || Arr == taLeftTop || Arr == taRight || Arr == taRightTop;
  if (Horizontal) {
    // The shorter item is centred across the row: text 12 high beside a glyph 16 high gets TOff 2.
    Integer m = std::max(T.Bottom, G.Bottom);
    if (T.Bottom < G.Bottom)
      TOff = (m - T.Bottom) / 2;
    else
      GOff = (m - G.Bottom) / 2;
    Block = {0, 0, T.Right + s + G.Right, m};
  } else {
    Integer m = std::max(T.Right, G.Right);
    if (T.Right < G.Right)
      TOff = (m - T.Right) / 2;
    else
      GOff = (m - G.Right) / 2;
    Block = {0, 0, m, T.Bottom + s + G.Bottom};
  }
  switch (Arr) {
    // Each arrangement puts one item at the origin and the other past it plus the spacing. The
    // top-aligned right case puts the glyph 1 pixel down, and taBottomLeft leaves it at the left
    // edge.
    case taLeft: Offset(T, 0, TOff); Offset(G, T.Right + s, GOff); break;
    case taLeftTop: Offset(T, 0, TOff); Offset(G, T.Right + s, 0); break;
    case taRight: Offset(T, G.Right + s, TOff); Offset(G, 0, GOff); break;
    case taRightTop: Offset(T, G.Right + s, TOff); Offset(G, 0, 1); break;
    case taTop: Offset(T, TOff, 0); Offset(G, GOff, T.Bottom + s); break;
    case taTopLeft: Offset(T, TOff, 0); Offset(G, 0, T.Bottom + s); break;
    case taBottom: Offset(T, TOff, G.Bottom + s); Offset(G, GOff, 0); break;
    case taBottomLeft: Offset(T, TOff, G.Bottom + s); break;
  }
  if (!ExtFlags.Contains(dtAutoSize)) {
    // Unless auto-sizing, the block is aligned in the destination; the text sits 1 pixel further
    // right and down than the glyph.
    TRect B = VLKAlignRect(L->Alignment(), Block, aDest);
    Offset(T, B.Left + 1, B.Top + 1);
    Offset(G, B.Left, B.Top);
  }
  if (Arrow && BL->ArrowPosition() == apLeftText) Offset(T, BL->ArrowIndent() + aw, 0);

  C->Brush()->SetStyle(bsClear);
  flags |= DT_EXPANDTABS;
  // Multi-line text wraps and is aligned inside its rectangle by the layout's alignment.
  if (MultiLine) flags |= DT_WORDBREAK | TVLKALIGNFLAGS[L->Alignment()];
  Offset(T, L->OffsetX(), L->OffsetY());
  Offset(G, L->OffsetX(), L->OffsetY());
  if (ExtFlags.Contains(dtRectClip)) {
    T.Right = std::min(T.Right, aDest.Right);
    T.Bottom = std::min(T.Bottom, aDest.Bottom);
  }
  bool FocusSet = false;
  // A measuring pass draws nothing but still returns every rectangle.
  if (!Measure && HasText) VLKDrawTextExt(C, aString, Effects, T, flags, ExtFlags, nullptr);
  Result.TextRect = T;
  if (ExtFlags.Contains(dtRectText)) {
    Focus = {T.Left - 1, T.Top - 1, T.Right + 1, T.Bottom + 1};
    FocusSet = true;
  }
  auto ArrowY = [&](const TRect& R) {
    // Vertically centres an arrow of ArrowSize on the given rectangle.
    return R.Top + (R.Bottom - R.Top) / 2 - BL->ArrowSize() / 2;
  };
  bool Enabled = ExtFlags.Contains(dtEnabled);
  if (Arrow && !Measure) {
    if (BL->ArrowPosition() == apRightText) {
      Integer x = MultiLine ? T.Right - BL->ArrowSize() - 1 : T.Right - aw - 1;
      VLKDrawTriangle(C, x, ArrowY(T), BL->ArrowSize(), BL->ArrowColor(), true, Enabled);
    } else if (BL->ArrowPosition() == apLeftText) {
      VLKDrawTriangle(C, T.Left - (BL->ArrowIndent() + aw), ArrowY(T), BL->ArrowSize(),
                      BL->ArrowColor(), true, Enabled);
    }
  }
  if (Arrow && BL->ArrowPosition() == apLeftGlyph) Offset(G, BL->ArrowIndent() + aw, 0);
  if (HasGlyph) {
    if (!Measure && srcCanvas) VLKBmpDrawExt(C, G, srcCanvas, srcRect, ATransparency);
    if (ExtFlags.Contains(dtRectGlyph)) {
      Focus = G;
      FocusSet = true;
    }
    Result.GlyphRect = G;
  }
  if (ExtFlags.Contains(dtRectGlyphText)) {
    TRect U = Union(T, G);
    Focus = {U.Left - 1, U.Top - 1, U.Right + 1, U.Bottom + 1};
    FocusSet = true;
  }
  Result.CompleteRect = Union(T, G);
  if (Arrow && !Measure) {
    if (BL->ArrowPosition() == apRightGlyph)
      VLKDrawTriangle(C, G.Right - aw, ArrowY(G), BL->ArrowSize(), BL->ArrowColor(), true, Enabled);
    else if (BL->ArrowPosition() == apLeftGlyph)
      VLKDrawTriangle(C, G.Left - (BL->ArrowIndent() + aw), ArrowY(G), BL->ArrowSize(),
                      BL->ArrowColor(), true, Enabled);
  }
  // With no focus style the focus is the destination shrunk by one pixel on each side. A measuring
  // pass always sets a focus, so its step only adds the one-pixel margin.
  if (!FocusSet) Focus = {Focus.Left + 1, Focus.Top + 1, Focus.Right - 1, Focus.Bottom - 1};
  if (Measure) Focus = {Focus.Left - 1, Focus.Top - 1, Focus.Right + 1, Focus.Bottom + 1};
  // The caller's source rectangle is overwritten with the focus rectangle.
  srcRect = Focus;
  return Result;
}

void VLKDrawTextAndGlyph(TCanvas* aCanvas, const String& aString, TVLK3DCaption* Effects,
                         const TRect& aDest, TBitmap* aGlyph, TVLKGlyphTextLayout* aLayout,
                         bool MultiLine, bool Accel, const TVLKGlyphTransp& ATransparency,
                         TVLKDrawTextStyles ExtFlags, UINT flags) {
  bool Glyph = aGlyph && !aGlyph->Empty();
  // A missing or empty glyph passes an empty source rectangle, so only the text is laid out.
  TRect Src = Glyph ? TRect{0, 0, aGlyph->Width(), aGlyph->Height()} : TRect{};
  VLKDrawTextAndGlyphExt(aCanvas, aString, Effects, aDest, Glyph ? aGlyph->Canvas() : nullptr, Src,
                         aLayout, MultiLine, Accel, ATransparency, ExtFlags, flags);
}
