/*
 * Draws and runs the bitmap push button and the speed button, which share three painting helpers.
 * CalcButtonLayout places the glyph and caption in the client area. DrawGlyph copies one picture
 * of a glyph strip and skips the transparent colour. KindGlyph draws a built-in picture for each
 * kind on first use and keeps it. TBitBtn chooses its own glyph or its kind's, and picks the
 * picture index from its enabled and pressed state. TSpeedButton keeps an FState that the mouse
 * handlers, SetDown and enabling change and that Paint reads; buttons of one group on one parent
 * learn of each other's press through a broadcast CM_BUTTONPRESSED message.
 */
#include "Buttons.h"

#include <QImage>

#include <array>

#include "Forms.h"
#include "Frames.h"
#include "StdCtrlsConsts.h"

namespace {
// Side of the square bitmap every built-in kind glyph is drawn on; MakeGlyph's coordinates all
// stay inside 0..17.
constexpr Integer GlyphSize = 18;

// Packs red into the low byte, green into the next and blue into the third, the order DrawGlyph's
// Luma reads back; alpha is dropped.
TColor ImagePixel(const QImage* Img, Integer X, Integer Y) {
  QRgb P = Img->pixel(X, Y);
  return static_cast<TColor>(qRed(P) | (qGreen(P) << 8) | (qBlue(P) << 16));
}

// Thick strokes on a glyph: a polyline drawn three times, one pixel apart downwards.
void Stroke(TCanvas* C, TColor Color, std::initializer_list<TPoint> Points, Integer Width = 2) {
  C->Pen()->SetColor(Color);
  // Pass D shifts every point D pixels down, so Width passes give a stroke Width pixels thick.
  for (Integer D = 0; D < Width; ++D) {
    std::vector<TPoint> P;
    for (TPoint Q : Points) P.push_back({Q.X, Q.Y + D});
    C->Polyline(P);
  }
}

// Fills the whole bitmap with olive first, so the background becomes the transparent colour
// DrawGlyph reads from the bottom-left pixel, as long as no drawing covers that corner.
std::unique_ptr<TBitmap> MakeGlyph(TBitBtnKind Kind) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(GlyphSize, GlyphSize);
  TCanvas* C = B->Canvas();
  C->Brush()->SetColor(clOlive);
  C->FillRect({0, 0, GlyphSize, GlyphSize});
  // With a clear brush, the ellipses and polygons drawn later are outlined only, unless a case
  // switches to bsSolid itself.
  C->Brush()->SetStyle(bsClear);
  // A tick through three points; DX moves it sideways, and bkAll uses -2 to make room for its
  // second stroke on the right.
  auto Check = [&](Integer DX) {
    Stroke(C, clGreen, {{2 + DX, 8}, {6 + DX, 12}, {15 + DX, 3}}, 3);
  };
  // Two diagonals across the square from Lo to Hi, each two pixels thick.
  auto Cross = [&](TColor Color, Integer Lo, Integer Hi) {
    Stroke(C, Color, {{Lo, Lo}, {Hi + 1, Hi + 1}}, 2);
    Stroke(C, Color, {{Hi, Lo}, {Lo - 1, Hi + 1}}, 2);
  };
  // bkCustom falls through to the plain olive fill; KindGlyph never asks for it.
  switch (Kind) {
    case bkOK:
    case bkYes: Check(0); break;
    case bkAll:
      Check(-2);
      Stroke(C, clGreen, {{7, 14}, {16, 5}}, 2);
      break;
    case bkCancel: Cross(clRed, 4, 13); break;
    case bkNo:
      C->Pen()->SetColor(clRed);
      C->Pen()->SetWidth(2);
      C->Ellipse(3, 3, 16, 16);
      C->Pen()->SetWidth(1);
      Stroke(C, clRed, {{5, 5}, {14, 14}}, 2);
      break;
    case bkAbort:
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(clRed);
      C->Pen()->SetColor(clMaroon);
      // A solid red disc with a maroon rim; the white cross on top of it uses a clear brush again.
      C->Ellipse(1, 1, 17, 17);
      C->Brush()->SetStyle(bsClear);
      Cross(clWhite, 6, 11);
      break;
    case bkHelp: {
      C->Font()->SetColor(clNavy);
      C->Font()->SetStyle({fsBold});
      // A negative font height asks for the character height in pixels rather than the cell
      // height.
      C->Font()->SetHeight(-15);
      TRect R{0, 0, GlyphSize, GlyphSize};
      DrawText(C, u"?", -1, R, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      break;
    }
    case bkClose:
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(clTeal);
      C->Pen()->SetColor(clBlack);
      C->Rectangle(5, 1, 14, 17);
      C->Brush()->SetColor(clYellow);
      C->FillRect({11, 8, 13, 10});
      break;
    case bkRetry:
      C->Pen()->SetColor(clGreen);
      C->Pen()->SetWidth(2);
      C->Ellipse(3, 3, 15, 15);
      C->Pen()->SetWidth(1);
      // An olive block erases the ring's top right, and a green triangle in that gap forms the
      // arrow head.
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(clOlive);
      C->FillRect({9, 1, 17, 8});
      C->Brush()->SetColor(clGreen);
      C->Pen()->SetColor(clGreen);
      C->Polygon({{10, 1}, {16, 5}, {10, 8}});
      break;
    case bkIgnore:
      Stroke(C, clNavy, {{3, 14}, {13, 4}}, 2);
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(clNavy);
      C->Pen()->SetColor(clNavy);
      C->Polygon({{8, 3}, {15, 3}, {15, 10}});
      break;
    case bkCustom: break;
  }
  return B;
}

// An empty caption measures 0 x 0, which makes CalcButtonLayout drop the spacing; otherwise
// DT_CALCRECT shrinks the 1000 x 1000 start rectangle to the text.
TSize CaptionSize(TCanvas* C, const String& Caption) {
  if (Caption.empty()) return {};
  TRect R{0, 0, 1000, 1000};
  DrawText(C, Caption, -1, R, DT_CALCRECT | DT_SINGLELINE);
  return {R.Width(), R.Height()};
}
}  // namespace

// Worked case: R 75 wide, glyph 18, text 30, spacing 4, margin -1, glyph left; Total 52 gives
// margin (75 - 52) / 2 = 11, so the glyph sits at Left + 11 and the text at Left + 33.
void CalcButtonLayout(const TRect& R, TSize G, TSize T, TButtonLayout Layout, Integer Margin,
                      Integer Spacing, TPoint& GlyphPos, TRect& TextRect) {
  // Spacing separates two present parts only; with no glyph or no text, centring must not count
  // it.
  if (G.cx == 0 || T.cx == 0) Spacing = 0;
  bool Horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
  Integer Avail = Horizontal ? R.Width() : R.Height();
  Integer Total = Horizontal ? G.cx + Spacing + T.cx : G.cy + Spacing + T.cy;
  // Any negative margin centres the pair. When the pair is wider than R, the margin goes negative
  // and both parts overflow equally.
  if (Margin < 0) Margin = (Avail - Total) / 2;
  if (Horizontal) {
    // Across the layout axis, glyph and text are each centred on their own.
    Integer GY = R.Top + (R.Height() - G.cy) / 2, TY = R.Top + (R.Height() - T.cy) / 2;
    if (Layout == blGlyphLeft) {
      GlyphPos = {R.Left + Margin, GY};
      TextRect = Bounds(GlyphPos.X + G.cx + Spacing, TY, T.cx, T.cy);
    } else {
      // For glyph-right and glyph-bottom, the margin counts from the far edge and the text sits
      // before the glyph.
      GlyphPos = {R.Right - Margin - G.cx, GY};
      TextRect = Bounds(GlyphPos.X - Spacing - T.cx, TY, T.cx, T.cy);
    }
  } else {
    Integer GX = R.Left + (R.Width() - G.cx) / 2, TX = R.Left + (R.Width() - T.cx) / 2;
    if (Layout == blGlyphTop) {
      GlyphPos = {GX, R.Top + Margin};
      TextRect = Bounds(TX, GlyphPos.Y + G.cy + Spacing, T.cx, T.cy);
    } else {
      GlyphPos = {GX, R.Bottom - Margin - G.cy};
      TextRect = Bounds(TX, GlyphPos.Y - Spacing - T.cy, T.cx, T.cy);
    }
  }
}

void DrawGlyph(TCanvas* Canvas, const TBitmap* Glyph, Integer NumGlyphs, Integer Index, Integer X,
               Integer Y) {
  if (!Glyph || Glyph->Empty()) return;
  const QImage* Img = Glyph->Image();
  // A picture's width is the strip width divided by NumGlyphs, e.g. 72 / 4 = 18; a count below 1
  // is taken as 1.
  if (NumGlyphs < 1) NumGlyphs = 1;
  Integer W = Glyph->Width() / NumGlyphs, H = Glyph->Height();
  bool Engrave = false;
  // An index past the strip shows picture 0; only the disabled index 1 turns engraving on.
  if (Index >= NumGlyphs) {
    Engrave = Index == 1;
    Index = 0;
  }
  // The transparency key comes from the chosen strip's bottom-left pixel, which belongs to picture
  // 0.
  TColor Transparent = ImagePixel(Img, 0, H - 1);
  // The weights sum to 100, so 12800 is a brightness of 128 scaled: pure red gives 7650 and counts
  // as dark, while white gives 25500.
  auto Luma = [](TColor C) {
    return (C & 0xFF) * 30 + ((C >> 8) & 0xFF) * 59 + ((C >> 16) & 0xFF) * 11;
  };
  for (Integer PY = 0; PY < H; ++PY)
    for (Integer PX = 0; PX < W; ++PX) {
      TColor C = ImagePixel(Img, Index * W + PX, PY);
      if (C == Transparent) continue;
      if (!Engrave) {
        Canvas->SetPixels(X + PX, Y + PY, C);
      } else if (Luma(C) < 12800) {
        // The dark parts of the picture, engraved: highlight below right, shadow on top.
        Canvas->SetPixels(X + PX + 1, Y + PY + 1, clBtnHighlight);
      }
    }
  // The second pass runs after every highlight pixel, so the shadow covers the highlight wherever
  // the two overlap.
  if (!Engrave) return;
  for (Integer PY = 0; PY < H; ++PY)
    for (Integer PX = 0; PX < W; ++PX) {
      TColor C = ImagePixel(Img, PX, PY);
      if (C != Transparent && Luma(C) < 12800) Canvas->SetPixels(X + PX, Y + PY, clBtnShadow);
    }
}

const TBitmap* KindGlyph(TBitBtnKind Kind) {
  // One slot per kind, indexed by the enum value: size bkAll + 1 = 11, which needs bkAll to stay
  // the last kind. The bitmaps live for the whole program and are shared by every TBitBtn.
  static std::array<std::unique_ptr<TBitmap>, bkAll + 1> Glyphs;
  if (Kind == bkCustom) return nullptr;
  // Drawn on first request only.
  if (!Glyphs[Kind]) Glyphs[Kind] = MakeGlyph(Kind);
  return Glyphs[Kind].get();
}

// ---------------------------------------------------------------------------------------------
// TBitBtn

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), FGlyph(new TBitmap) {
  // Loading or editing the own glyph repaints the button.
  FGlyph->SetOnChange([this](TObject*) { Invalidate(); });
}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetKind(TBitBtnKind Value) {
  // The same kind again keeps a caption or result set since.
  if (Value == FKind) return;
  FKind = Value;
  struct Info {
    const Char* Caption;
    TModalResult Result;
  };
  // Indexed by TBitBtnKind, so the rows must stay in enum order; the bkCustom row is never read.
  static const Info Infos[] = {{u"", mrNone},
                               {SOKButton, mrOk},
                               {SCancelButton, mrCancel},
                               {SHelpButton, mrNone},
                               {SYesButton, mrYes},
                               {SNoButton, mrNo},
                               {SCloseButton, mrNone},
                               {SAbortButton, mrAbort},
                               {SRetryButton, mrRetry},
                               {SIgnoreButton, mrIgnore},
                               {SAllButton, mrAll}};
  if (Value != bkCustom) {
    SetCaption(Infos[Value].Caption);
    SetModalResult(Infos[Value].Result);
    // OK and Yes become the default button and Cancel and No the cancel button; every other kind
    // clears both roles.
    SetDefault(Value == bkOK || Value == bkYes);
    SetCancel(Value == bkCancel || Value == bkNo);
  }
  // Repaints even for bkCustom, whose glyph is none.
  Invalidate();
}

void TBitBtn::SetNumGlyphs(Integer Value) {
  // Clamped to 1..4, e.g. 0 becomes 1 and 7 becomes 4, before the comparison, so an out-of-range
  // value equal after clamping changes nothing.
  Value = std::clamp<Integer>(Value, 1, 4);
  if (Value == FNumGlyphs) return;
  FNumGlyphs = Value;
  Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TBitBtn::SetMargin(Integer Value) {
  if (Value == FMargin) return;
  FMargin = Value;
  Invalidate();
}

void TBitBtn::SetSpacing(Integer Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  Invalidate();
}

void TBitBtn::Click() {
  // A Close button closes its form; the others act as push buttons.
  if (FKind == bkClose) {
    // Without a parent form, a Close button falls through to the ordinary click.
    if (TCustomForm* F = GetParentForm(this)) {
      F->Close();
      return;
    }
  }
  TButton::Click();
}

void TBitBtn::PaintWindow() {
  TCanvas* C = Canvas();
  TPaintBracket Bracket(C);
  DrawButtonFace(C, ClientRect(), IsActive(), Pressed());
  // An empty own glyph means the kind's picture, a single one. Num = 1 then makes pressed index 2
  // show the plain picture and disabled index 1 engrave it.
  const TBitmap* G = FGlyph->Empty() ? KindGlyph(FKind) : FGlyph.get();
  Integer Num = FGlyph->Empty() ? 1 : FNumGlyphs;
  C->SetFont(Font());
  // Without any glyph (bkCustom and no own glyph) the size is 0 x 0 and the caption is laid out
  // alone.
  TSize GS = G ? TSize{G->Width() / Num, G->Height()} : TSize{};
  TSize TS = CaptionSize(C, Caption());
  TRect R = ClientRect();
  // Two pixels in, so layout keeps clear of the face's frame.
  InflateRect(R, -2, -2);
  TPoint GP;
  TRect TR;
  CalcButtonLayout(R, GS, TS, FLayout, FMargin, FSpacing, GP, TR);
  // While pressed, glyph and text both move one pixel right and down to look pushed in.
  if (Pressed()) {
    OffsetRect(TR, 1, 1);
    GP.X++, GP.Y++;
  }
  Integer Index = !Enabled() ? 1 : Pressed() ? 2 : 0;
  DrawGlyph(C, G, Num, Index, GP.X, GP.Y);
  DrawButtonCaption(C, Caption(), TR, Enabled());
  if (Focused()) {
    // The focus frame sits four pixels inside the client edge, inside the face's frame.
    TRect FR = ClientRect();
    InflateRect(FR, -4, -4);
    C->Brush()->SetStyle(bsSolid);
    C->DrawFocusRect(FR);
  }
  // Leaves the brush solid for painting that follows.
  C->Brush()->SetStyle(bsSolid);
}

// ---------------------------------------------------------------------------------------------
// TSpeedButton

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(new TBitmap) {
  // Starts opaque; SetFlat removes csOpaque so the parent shows through a flat button.
  FControlStyle = {csCaptureMouse, csDoubleClicks, csOpaque};
  // Default size of 23 x 22 pixels.
  SetBounds(0, 0, 23, 22);
  FGlyph->SetOnChange([this](TObject*) { Invalidate(); });
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetNumGlyphs(Integer Value) {
  Value = std::clamp<Integer>(Value, 1, 4);
  if (Value == FNumGlyphs) return;
  FNumGlyphs = Value;
  Invalidate();
}

void TSpeedButton::SetFlat(bool Value) {
  if (Value == FFlat) return;
  FFlat = Value;
  if (Value)
    FControlStyle -= csOpaque;
  else
    FControlStyle += csOpaque;
  Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TSpeedButton::SetDown(bool Value) {
  // A button outside any group (GroupIndex 0) can never be down, so SetDown(true) there is a
  // no-op.
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  // The last one down in a group without AllowAllUp stays down.
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  // bsExclusive is the down look of a group button, distinct from bsDown, which is a mouse press
  // in progress.
  FState = Value ? bsExclusive : bsUp;
  Invalidate();
  // Own state is set first, so the others, on hearing the broadcast, see this button as down.
  if (Value) UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !Parent()) return;
  // The group index travels in the message's WPARAM, the sender in its control field.
  TCMButtonPressed Pressed{.Index = static_cast<WPARAM>(FGroupIndex), .Control = this};
  TMessage M = ToMessage(Pressed);
  Parent()->Broadcast(M);
}

void TSpeedButton::Dispatch(TMessage& M) {
  if (M.Msg == CM_BUTTONPRESSED) {
    TCMButtonPressed Pressed = MessageRecord<TCMButtonPressed>(M);
    auto* Sender = dynamic_cast<TSpeedButton*>(Pressed.Control);
    // Only another speed button of the same group counts; this button also receives its own
    // broadcast and ignores it.
    if (Sender && static_cast<Integer>(Pressed.Index) == FGroupIndex && Sender != this) {
      // A group member goes up only if it is down and the sender is down now.
      if (Sender->Down() && FDown) {
        FDown = false;
        FState = bsUp;
        Invalidate();
      }
      // Every member copies the sender's AllowAllUp, so setting it on one button spreads to the
      // group at that button's next press.
      FAllowAllUp = Sender->AllowAllUp();
    }
    // The message is consumed here and never reaches the base dispatcher.
    return;
  }
  TGraphicControl::Dispatch(M);
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  // A group button already down keeps its bsExclusive look while pressed again.
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  // FDragging marks a press begun here; MouseMove and MouseUp ignore the mouse without it.
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  TButtonState New = bsUp;
  // Inside the button, a pressed look; outside, it returns to down or up according to FDown.
  if (ClientRect().Contains({X, Y}))
    New = FDown ? bsExclusive : bsDown;
  else if (FDown)
    New = bsExclusive;
  if (New != FState) {
    FState = New;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  bool Inside = ClientRect().Contains({X, Y});
  // Outside a group the button always pops back up.
  if (FGroupIndex == 0) {
    FState = bsUp;
    Invalidate();
  } else if (Inside) {
    // SetDown may refuse, for the last button down without AllowAllUp, so the state is rebuilt
    // from FDown afterwards.
    SetDown(!FDown);
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  } else {
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  // A click needs only a release over the button, even when SetDown refused the change.
  if (Inside) Click();
}

void TSpeedButton::WMCancelMode(TWMCancelMode& M) {
  // The mouse taken away (a modal form, a menu): the press ends without a click.
  if (FDragging) {
    FDragging = false;
    FState = !Enabled() ? bsDisabled : FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  TGraphicControl::WMCancelMode(M);
}

void TSpeedButton::CMMouseEnter(TCMMouseEnterLeave& M) {
  TGraphicControl::CMMouseEnter(M);
  FMouseInControl = true;
  // Only a flat button draws a hover edge, so only it repaints on entry.
  if (FFlat && Enabled()) Invalidate();
}

void TSpeedButton::CMMouseLeave(TCMMouseEnterLeave& M) {
  TGraphicControl::CMMouseLeave(M);
  FMouseInControl = false;
  if (FFlat && Enabled()) Invalidate();
}

void TSpeedButton::CMEnabledChanged(TCMEnabledChanged& M) {
  TGraphicControl::CMEnabledChanged(M);
  // Re-enabling shows down or up according to FDown; disabling shows bsDisabled.
  FState = !Enabled() ? bsDisabled : FDown ? bsExclusive : bsUp;
  Invalidate();
}

void TSpeedButton::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  // A press in progress and a down group button both draw sunken.
  bool Sunken = FState == bsDown || FState == bsExclusive;
  C->Brush()->SetStyle(bsSolid);
  if (!FFlat) {
    TRect E = R;
    // BF_MIDDLE also fills the face inside the edge.
    DrawEdge(C, E, Sunken ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
  } else {
    if (!FFlat || FControlStyle.Contains(csOpaque)) {
      C->Brush()->SetColor(clBtnFace);
      C->FillRect(R);
    }
    TRect E = R;
    if (Sunken)
      DrawEdge(C, E, BDR_SUNKENOUTER, BF_RECT);
    else if (FMouseInControl && Enabled())
      DrawEdge(C, E, BDR_RAISEDINNER, BF_RECT);
  }
  // A checked pattern: each row starts one pixel further on odd rows, e.g. row 2 sets X = 2, 4, 6
  // and row 3 sets X = 3, 5, 7.
  if (FState == bsExclusive && !FFlat) {
    // A down button of a group shows a checked face.
    for (Integer Y = 2; Y < R.Bottom - 2; ++Y)
      for (Integer X = 2 + (Y % 2); X < R.Right - 2; X += 2) C->SetPixels(X, Y, clBtnHighlight);
  }
  C->SetFont(Font());
  // FNumGlyphs is at least 1 through SetNumGlyphs, so the division is safe.
  TSize GS = FGlyph->Empty() ? TSize{} : TSize{FGlyph->Width() / FNumGlyphs, FGlyph->Height()};
  TSize TS = CaptionSize(C, Caption());
  TRect Inner = R;
  // One pixel in from the edge before layout.
  InflateRect(Inner, -1, -1);
  TPoint GP;
  TRect TR;
  CalcButtonLayout(Inner, GS, TS, FLayout, FMargin, FSpacing, GP, TR);
  if (Sunken) {
    OffsetRect(TR, 1, 1);
    GP.X++, GP.Y++;
  }
  // Maps state to a picture (disabled 1, pressed 2, down 3, else 0); a strip without that picture
  // falls back to picture 0 in DrawGlyph.
  Integer Index = FState == bsDisabled || !Enabled() ? 1
                  : FState == bsDown                 ? 2
                  : FState == bsExclusive            ? 3
                                                     : 0;
  DrawGlyph(C, FGlyph.get(), FNumGlyphs, Index, GP.X, GP.Y);
  DrawButtonCaption(C, Caption(), TR, Enabled());
  C->Brush()->SetStyle(bsSolid);
}
