/*
 * Supplies panel backgrounds to child controls and frames panels with a bevel. TVLKCustomPanel
 * maps a child's point into the background bitmap, offset by its own position and border, and can
 * run that bitmap through its background effect. TVLKCustomBevelPanel owns a bevel object whose
 * changes come back through GetChange and lead to a realign, a border message or a recreated
 * window. TVLKCustomParentPanel keeps a cached bitmap in FBack, built by CreateBack on load,
 * resize and change. While FBack exists, BackBitmap, BackMapPoint and BackDrawArea answer from it
 * and not from the parent chain.
 */
#include "VLKPanels.h"

#include "Blits.h"
#include "Frames.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "StyleServices.h"
#include "VLKContainer.h"
#include "VLKProcs.h"
#include "VLKSysIn.h"

namespace {
// True while the component is loading, reading or being destroyed; the change handlers below do
// nothing in that state.
bool Busy(const TComponent* C) {
  TComponentState S = C->ComponentState();
  return S.Contains(csLoading) || S.Contains(csReading) || S.Contains(csDestroying);
}
bool Designing(const TComponent* C) { return C->ComponentState().Contains(csDesigning); }
bool Loading(const TComponent* C) { return C->ComponentState().Contains(csLoading); }

// The default bevel factory, passed by the one-argument constructor so that the bevel is a plain
// TVLKBevel.
TVLKBevel* MakePlainBevel(TPersistent* AOwner) { return new TVLKBevel(AOwner); }

// Copies a Target-sized block, unscaled, from Src starting at Origin to Dest at Target's top-left
// corner.
void CopyFrom(TCanvas* Dest, const TRect& Target, TCanvas* Src, const TPoint& Origin) {
  BitBlt(Dest, Target.Left, Target.Top, Target.Width(), Target.Height(), Src, Origin.X, Origin.Y,
         SRCCOPY);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
TVLKCustomPanel::TVLKCustomPanel(TComponent* AOwner) : TVLKCustomControl(AOwner) {
  // A panel can hold child controls, unlike the button controls built on it, which remove this
  // flag again.
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csReplicatable});
}

bool TVLKCustomPanel::BackBitmapCheck() { return VLKBackBitmapCheck(this); }

TBitmap* TVLKCustomPanel::BackBitmap() {
  // The base's bitmap, or nullptr; its format is changed only when the background is usable and an
  // enabled effect exists.
  TBitmap* B = TVLKCustomControl::BackBitmap();
  // The effect works on 24-bit pixels.
  if (B && BackBitmapCheck() && GetBackFX() && GetBackFX()->Enabled()) B->SetPixelFormat(pf24bit);
  return B;
}

// Without a usable background the point comes back unchanged. Otherwise it is the base mapping
// plus the border offset.
TPoint TVLKCustomPanel::BackMapPoint(const TPoint& P) {
  if (!BackBitmapCheck()) return P;
  TPoint R = VLKBackMapPoint(this, P);
  // Children sit inside the border: half of what the client area lacks on each axis.
  R.X += (Width() - ClientWidth()) / 2;
  R.Y += (Height() - ClientHeight()) / 2;
  return R;
}

// Returns false while loading or destroying, and when there is no bitmap. Otherwise there are
// three ways to fill Dest: a plain copy when there is no enabled effect or the effect is passed on
// (BackFXPass), a copy from the effect's valid buffer, or a render of the effect into a temporary
// bitmap.
bool TVLKCustomPanel::BackDrawArea(TCanvas* Canvas, const TRect& Dest, const TPoint& Src,
                                   Cardinal) {
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return false;
  TBitmap* B = BackBitmap();
  if (!B) return false;
  // O is where this panel's client area starts inside the background bitmap.
  const TPoint O = BackMapPoint({0, 0});
  const TRect Area{O.X, O.Y, O.X + ClientWidth(), O.Y + ClientHeight()};
  TRect Source = Dest;
  // Example: Src (0,0) and O (5,7) move a Dest with top-left (10,10) to source (15,17) in the
  // bitmap.
  OffsetRect(Source, Src.X + O.X, Src.Y + O.Y);
  TVLKBitmapEffectObject* FX = GetBackFX();
  // When the effect is passed on, the children apply it, so here the background is copied without
  // it.
  if (!FX || !FX->Enabled() || BackFXPass()) {
    CopyFrom(Canvas, Dest, B->Canvas(), Source.TopLeft());
    return true;
  }
  // Source now addresses the effect image of this panel.
  OffsetRect(Source, -O.X, -O.Y);
  // A buffer that is still valid is reused. Its coordinates are relative to the client area, as
  // Source is now.
  if (FX->BufferValid() && FX->BufferBitmap()) {
    CopyFrom(Canvas, Dest, FX->BufferBitmap()->Canvas(), Source.TopLeft());
    return true;
  }
  // The effect cuts Area out of B and renders it into the top-left corner of Tmp, so
  // client-relative Source coordinates address Tmp directly. Tmp is freed on return.
  TBitmap Tmp;
  Tmp.SetPixelFormat(pf24bit);
  Tmp.SetSize(Area.Width() + 2, Area.Height() + 2);
  // The effect works on 24-bit pixels, so the source bitmap is also switched before rendering.
  B->SetPixelFormat(pf24bit);
  FX->DrawCutRect2(B, Area, &Tmp, TRect{0, 0, Area.Width(), Area.Height()});
  CopyFrom(Canvas, Dest, Tmp.Canvas(), Source.TopLeft());
  return true;
}

bool TVLKCustomPanel::UseVCLStyles() {
  return VclIsCustomStyleActive() && UseThemeMode() == ttmPlatform;
}

TColor TVLKCustomPanel::GetThemedBackgroundColor(TColor AColor) {
  // The layer's styles know no panel element; their panel colour stands for its fill.
  if (UseVCLStyles() && StyleElements().Contains(seClient)) {
    TColor C = StyleServices()->GetStyleColor(scPanel);
    if (C != clNone) return C;
  }
  return AColor;
}

TColor TVLKCustomPanel::GetBackColor() { return GetThemedBackgroundColor(Color()); }

// After a resize the buffered effect image is dropped, so the next BackDrawArea renders the effect
// again at the new client size.
void TVLKCustomPanel::WMSize(TWMSize& Message) {
  TVLKCustomControl::WMSize(Message);
  DropBackFXBuffer();
}

void TVLKCustomPanel::WMMove(TWMMove& Message) {
  TVLKCustomControl::WMMove(Message);
  // A move changes which part of the parent's background shows through, so dependent backgrounds
  // are refreshed, but only when this panel serves one.
  if (CheckOptimized()) BackUpdate();
}

// ---------------------------------------------------------------------------------------------
// Every bevel panel keeps its bevel and the handle-update switch; a descendant with a bevel of
// its own kind names the row again and keeps its place.
MORVELT_PUBLISHED(TVLKCustomBevelPanel,
                  Published<&TVLKCustomBevelPanel::Bevel, &TVLKCustomBevelPanel::SetBevel>(
                      u"Bevel", u"TVLKBevel"),
                  Published<&TVLKCustomBevelPanel::NoHandleUpdate,
                            &TVLKCustomBevelPanel::SetNoHandleUpdate>(u"NoHandleUpdate",
                                                                      u"Boolean")
                      .Default(false))

TVLKCustomBevelPanel::TVLKCustomBevelPanel(TComponent* AOwner)
    : TVLKCustomBevelPanel(AOwner, &MakePlainBevel) {}

// The bevel is made by the given factory and owned by FBevel. Windows mode is enabled on it, and
// each of its changes is routed to GetChange.
TVLKCustomBevelPanel::TVLKCustomBevelPanel(TComponent* AOwner, TVLKBevelClass BevelClass)
    : TVLKCustomPanel(AOwner), FBevelClass(BevelClass) {
  FBevel.reset(FBevelClass(this));
  FBevel->SetSupportWindowsMode(true);
  FBevel->SetOnChange([this](TObject* S) { GetChange(S); });
}

// The change handler is detached before FBevel is destroyed, so the bevel cannot call back into a
// panel that is being torn down.
TVLKCustomBevelPanel::~TVLKCustomBevelPanel() { FBevel->SetOnChange(nullptr); }

TVLKBevelClass TVLKCustomBevelPanel::GetBevelClass() { return FBevelClass; }

// A bevel supplied by the base class takes precedence over the panel's own.
TVLKBevel* TVLKCustomBevelPanel::GetBevel() {
  if (TVLKBevel* B = TVLKCustomPanel::GetBevel()) return B;
  return FBevel.get();
}

TRect TVLKCustomBevelPanel::BeveledRect() { return GetBevel()->ClientRect(ClientRect()); }

// The bevel shrinks the rectangle only after the base has adjusted it, so children align inside
// both.
void TVLKCustomBevelPanel::AdjustClientRect(TRect& Rect) {
  TVLKCustomPanel::AdjustClientRect(Rect);
  Rect = GetBevel()->ClientRect(Rect);
}

// The grip is a square at the bottom-right of the beveled area, one scroll-bar arrow wide and
// high.
TRect TVLKCustomBevelPanel::GetSizeRect() {
  TRect R = BeveledRect();
  // The layer draws at one fixed scale: its metrics need no per-control DPI.
  R.Left = R.Right - GetSystemMetrics(SM_CXHSCROLL);
  R.Top = R.Bottom - GetSystemMetrics(SM_CYVSCROLL);
  return R;
}

// Empty means no visible frame: a zero bevel thickness and not the Windows mode, which would draw
// the platform's border.
bool TVLKCustomBevelPanel::GetEmpty() {
  TVLKBevel* B = GetBevel();
  return B->BevelExtend() == 0 && B->Mode() != bmWindows;
}

// A change from the bevel is a border or mode change. Changes from any other sender go to the
// base.
void TVLKCustomBevelPanel::GetChange(TObject* Sender) {
  if (Busy(this)) return;
  if (Sender != FBevel.get()) {
    TVLKCustomPanel::GetChange(Sender);
    return;
  }
  // If a mode change may not touch the handle, or the change is not a mode change, the border is
  // re-measured in place. A real mode change recreates the window, because CreateParams derives
  // the border style from the mode.
  if (FNoHandleUpdate || !FBevel->ModeChanging()) {
    Perform(CM_BORDERCHANGED);
    Realign();
  } else if (HandleAllocated()) {
    RecreateWnd();  // the border style may change with the mode
  }
}

// CM_VLKBEVELCHANGED is consumed here and never reaches the base, whether or not the window is
// recreated.
void TVLKCustomBevelPanel::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_VLKBEVELCHANGED) {
    if (FBevel->SupportWindowsMode() && HandleAllocated()) RecreateWnd();
    return;
  }
  TVLKCustomPanel::Dispatch(Message);
}

// Both platform borders are removed first. One is added back only in Windows mode without a theme:
// a client edge when Ctl3D is on, otherwise a thin border.
void TVLKCustomBevelPanel::CreateParams(TCreateParams& Params) {
  TVLKCustomPanel::CreateParams(Params);
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
  Params.Style &= ~WS_BORDER;
  if (GetBevel()->Mode() != bmWindows || IsThemed()) return;
  if (Ctl3D())
    Params.ExStyle |= WS_EX_CLIENTEDGE;
  else
    Params.Style |= WS_BORDER;
}

// The window is recreated before the base handler runs, because CreateParams picks the border
// style from Ctl3D.
void TVLKCustomBevelPanel::CMCtl3DChanged(TCMCtl3DChanged& Message) {
  if (GetBevel()->Mode() == bmWindows && !IsThemed() && HandleAllocated()) RecreateWnd();
  TVLKCustomPanel::CMCtl3DChanged(Message);
}

void TVLKCustomBevelPanel::PaintSizeGrip() {
  if (!FShowGrip) return;
  TRect R = GetSizeRect();
  TVLKThemeMode Mode = UseThemeMode();
  if (Mode != ttmNone)
    VLKThemeServices()->DrawElement(Mode, Canvas(), tsGripper, R, nullptr);
  else
    DrawFrameControl(Canvas(), R, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

// At design time, an empty panel without a grip gets only a dashed outline. Otherwise the bevel is
// drawn when the panel is focused, not flat, being designed or has an inherited bevel. A flat,
// unfocused panel instead has its background restored under the border.
void TVLKCustomBevelPanel::Paint() {
  if (Loading(this)) return;
  VLKPaintGuarded(u"TVLKCustomBevelPanel.Paint", [this] { FillControl(); });
  if (Designing(this) && GetEmpty() && !FShowGrip) {
    VLKDrawDashedFrame(Canvas(), clBtnShadow, Width(), Height());
    return;
  }
  VLKPaintGuarded(u"TVLKCustomBevelPanel.Paint", [this] {
    if (Focused() || !FFlat || Designing(this) || TVLKCustomPanel::GetBevel())
      GetBevel()->PaintBevel(Canvas(), ClientRect(), Transparent());
    else
      RestoreBorderBack();
  });
  VLKPaintGuarded(u"TVLKCustomBevelPanel.Paint", [this] { PaintSizeGrip(); });
}

// Shows the border for focus or hover. Outside Windows mode the bevel is drawn over the existing
// background.
void TVLKCustomBevelPanel::RestoreBorderFront() {
  if (GetBevel()->Mode() == bmWindows)
    TVLKCustomPanel::RestoreBorderFront();
  else
    GetBevel()->PaintBevel(Canvas(), ClientRect(), true);
}

// Hides the border again by repainting the background under it. An inherited bevel is always drawn
// instead.
void TVLKCustomBevelPanel::RestoreBorderBack() {
  if (TVLKCustomPanel::GetBevel()) {
    GetBevel()->PaintBevel(Canvas(), ClientRect(), true);
    return;
  }
  // No restore while the border should stay visible: focused, not flat, or under the mouse.
  if (Focused() || !FFlat || FMouseAbove) return;
  if (GetBevel()->Mode() == bmWindows) {
    TVLKCustomPanel::RestoreBorderBack();
    return;
  }
  const Integer E = GetBevel()->BevelExtend(), Er = GetBevel()->BevelExtendRight();
  const Integer W = Width(), H = Height();
  // The four strips around the border. Example with E=2, Er=1, W=50, H=20: top {0,0,50,2}, left
  // {0,2,2,20}, bottom {2,18,50,20}, right {49,2,50,19}.
  RepBack({0, 0, W, E});
  RepBack({0, E, E, H});
  RepBack({E, H - Er - 1, W, H});
  RepBack({W - Er, E, W, H - Er});
}

void TVLKCustomBevelPanel::DoEnter() {
  // The border is shown before the base's enter handling runs.
  if ((!Focused() && FFlat) || FFaceController) RestoreBorderFront();
  TVLKCustomPanel::DoEnter();
}

void TVLKCustomBevelPanel::DoExit() { TVLKCustomPanel::DoExit(); }

void TVLKCustomBevelPanel::MouseEnter() {
  // The hover flag is set first, so that RestoreBorderBack, which checks it, keeps the border
  // while the mouse is over the panel.
  ForceMouseAbove();
  if (!Focused() && FFlat && !FEntered) RestoreBorderFront();
  TVLKCustomPanel::MouseEnter();
}

void TVLKCustomBevelPanel::MouseExit() { TVLKCustomPanel::MouseExit(); }

// Skipped while loading or reading. Every child is told about the theme change before this window
// is recreated with the new look.
void TVLKCustomBevelPanel::DoThemeChanged() {
  if (Loading(this) || ComponentState().Contains(csReading)) return;
  for (Integer i = 0; i < ControlCount(); ++i) Controls(i)->Perform(WM_THEMECHANGED);
  if (HandleAllocated()) RecreateWnd();
}

// ---------------------------------------------------------------------------------------------
TVLKCustomParentPanel::TVLKCustomParentPanel(TComponent* AOwner) : TVLKCustomBevelPanel(AOwner) {}

TVLKCustomParentPanel::TVLKCustomParentPanel(TComponent* AOwner, TVLKBevelClass BevelClass)
    : TVLKCustomBevelPanel(AOwner, BevelClass) {}

TVLKCustomParentPanel::~TVLKCustomParentPanel() = default;

// The background is refreshed only at run time, and not while loading.
void TVLKCustomParentPanel::SetFDSupport(bool Value) {
  if (FFDSupport == Value) return;
  FFDSupport = Value;
  if (!Loading(this) && !Designing(this)) BackUpdate();
}

// Children can be served either from the panel's own cache or from the parent chain.
bool TVLKCustomParentPanel::CheckOptimized() { return FBack != nullptr || BackBitmapCheck(); }

// An opaque panel serves a background only through its own cache.
bool TVLKCustomParentPanel::BackBitmapCheck() {
  if (!GetTransparent()) return FBack != nullptr;
  return TVLKCustomBevelPanel::BackBitmapCheck();
}

TBitmap* TVLKCustomParentPanel::BackBitmap() {
  // The cache is in panel coordinates, so it takes precedence here and in BackMapPoint, where
  // points pass unchanged.
  if (FBack) return FBack.get();
  return TVLKCustomBevelPanel::BackBitmap();
}

TPoint TVLKCustomParentPanel::BackMapPoint(const TPoint& P) {
  if (FBack) return P;
  return TVLKCustomBevelPanel::BackMapPoint(P);
}

// The image-list picture also counts as content.
bool TVLKCustomParentPanel::GetEmpty() { return TVLKCustomBevelPanel::GetEmpty() && IMLEmpty(); }

// Returns 0 when no image-list picture is set.
HPALETTE TVLKCustomParentPanel::GetPalette() {
  return IMLEmpty() ? 0 : VLKIMLPalette(FImageList, FListIndex);
}

// Drops the cache when the panel is opaque without a picture, or transparent without an enabled,
// passed-on effect. Otherwise it fills the cache: a transparent panel stores the parent's
// background after this panel's effect, and an opaque one tiles its picture.
void TVLKCustomParentPanel::CreateBack(bool aValue) {
  const bool T = GetTransparent();
  TVLKBitmapEffectObject* FX = GetBackFX();
  const bool FXOn = FX && FX->Enabled();
  if ((IMLEmpty() && !T) || (T && (!FXOn || !BackFXPass()))) {
    FBack.reset();  // nothing of its own to show: the parent chain answers
    SetNeedInvalidate(true);
    return;
  }
  if (!FBack) {
    FBack = std::make_unique<TBitmap>();
  } else if (!aValue && VLKRectinRect(ClientRect(), TRect{0, 0, FBack->Width(), FBack->Height()})) {
    return;
  }
  Word Flags = DSF_TILE;
  const bool AutoRealize =
      VLKApplication && VLKApplication->Options().Contains(aoAutoRealizePalette);
  // Palette realization is requested unless the application realizes palettes itself on a display
  // of at most 8 bits.
  if (!(AutoRealize && VLKSIColorDepth() < 9)) Flags |= DSF_PALETTEREALIZE;
  if (T && BackFXPass()) {
    // The panel-level answers (the parent's bitmap through this panel's effect) are asked with
    // no cache in place.
    FBack.reset();
    // This is asked with FBack already empty, so the virtual calls reach the parent chain and not
    // the cache. If the parent has no bitmap, the cache stays empty.
    if (TVLKCustomBevelPanel::BackBitmap()) {
      auto Tmp = std::make_unique<TBitmap>();
      Tmp->SetSize(Width() + 1, Height() + 1);
      // The cache is where the passed-on effect is applied: children copy it as it stands.
      TRestore<bool> Apply(FFwdBackFX, false);
      // Renders the client area through TVLKCustomPanel's effect path into Tmp. Only then does Tmp
      // become the cache.
      TVLKCustomPanel::BackDrawArea(Tmp->Canvas(), ClientRect(), TPoint{0, 0}, 0);
      FBack = std::move(Tmp);
    }
    return;
  }
  // The picture is tiled (DSF_TILE) over the whole panel, border included.
  FBack->SetSize(Width(), Height());
  VLKIMLClipDraw(FBack->Canvas(), TRect{0, 0, Width(), Height()}, Flags, 0, clNone, FImageList,
                 FListIndex, FIndex);
}

// With a cache, cache coordinates equal panel coordinates. Without one, the call goes to the base.
bool TVLKCustomParentPanel::BackDrawArea(TCanvas* Canvas, const TRect& Dest, const TPoint& Src,
                                         Cardinal Flags) {
  if (Loading(this)) return false;
  if (!FBack) return TVLKCustomBevelPanel::BackDrawArea(Canvas, Dest, Src, Flags);
  TRect Target = Dest;
  TPoint Origin{Dest.Left + Src.X, Dest.Top + Src.Y};
  // A request for the whole client area copies only the canvas's clip box, taking that box's own
  // top-left as the origin.
  if (Dest == ClientRect()) {
    Canvas->GetClipBox(Target);
    Origin = Target.TopLeft();
  }
  // The layer keeps every bitmap in true colour: there is no palette to select (QuickDraw).
  CopyFrom(Canvas, Target, FBack->Canvas(), Origin);
  return true;
}

// The cache or parent background is tried first; the plain base fill is used only when that fails.
void TVLKCustomParentPanel::FillControl() {
  if (CheckOptimized() && BackDrawArea(Canvas(), ClientRect(), TPoint{0, 0}, 0)) return;
  TVLKCustomBevelPanel::FillControl();
}

void TVLKCustomParentPanel::Paint() {
  if (Loading(this)) return;
  VLKPaintGuarded(u"TVLKCustomParentPanel.Paint", [this] { FillControl(); });
  // The panel's own bevel is drawn transparently over the filled background.
  if (!GetEmpty())
    VLKPaintGuarded(u"TVLKCustomParentPanel.Paint",
                    [this] { FBevel->PaintBevel(Canvas(), ClientRect(), true); });
  else if (Designing(this))
    VLKDrawDashedFrame(Canvas(), clBtnShadow, Width(), Height());
}

// Every change rebuilds the cache in full and repaints. A bevel change also sends
// CM_VLKBEVELCHANGED, which the bevel panel turns into a recreated window.
void TVLKCustomParentPanel::GetChange(TObject* Sender) {
  if (Busy(this)) return;
  CreateBack(true);
  if (Sender == FBevel.get()) {
    Perform(CM_VLKBEVELCHANGED);
    // A thicker or thinner bevel moves the frame the children are aligned in.
    Realign();
  }
  Invalidate();
}

void TVLKCustomParentPanel::GetIMLChange(TObject* Sender) {
  GetChange(Sender);
  // After the rebuild, dependent backgrounds are updated, so children pick up the new picture.
  BackUpdate();
}

void TVLKCustomParentPanel::BackUpdate() {
  // The cache is rebuilt before the base update, so children that read it during that update get
  // the new image.
  if (BackFXPass()) CreateBack(true);
  TVLKCustomBevelPanel::BackUpdate();
}

// Forwarding the effect is handled as a change, with the effect as sender.
void TVLKCustomParentPanel::DoForwardBackFX() { GetChange(GetBackFX()); }

void TVLKCustomParentPanel::WMSize(TWMSize& Message) {
  // The cache is checked against the new size before the base handles the resize. While loading,
  // Loaded builds it instead.
  if (!Loading(this)) CreateBack(false);
  TVLKCustomBevelPanel::WMSize(Message);
}

void TVLKCustomParentPanel::Loaded() {
  TVLKCustomBevelPanel::Loaded();
  CreateBack(true);
}

void TVLKCustomParentPanel::Notification(TComponent* AComponent, TOperation Operation) {
  // The comparison is made before the base handler runs, against the list held at that moment.
  const bool ListGone = Operation == opRemove && AComponent != nullptr && AComponent == FImageList;
  TVLKCustomBevelPanel::Notification(AComponent, Operation);
  if (ListGone) {
    SetNeedInvalidate(true);
    SetImageList(nullptr);
  }
}

void TVLKCustomParentPanel::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_VLKBACKCHANGED) return;  // the cache does not depend on scrolling
  TVLKCustomBevelPanel::Dispatch(Message);
}
