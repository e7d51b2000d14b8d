/*
 * Implements the common behaviour of two control families: windowed controls (TVLKCustomControl on
 * TVLKBaseCustomControl) and windowless ones (TVLKBaseGraphicControl on TVLKBaseControl). It
 * covers theme mode, image-list links, background and border painting, and hit-testing for moving
 * and sizing. Both families resolve their theme through VLKResolveThemeMode. Both link an image
 * list through a TChangeLink that calls GetIMLChange, and route their bitmap effect object's
 * changes to GetChange. A windowed control with a face controller asks it first for font, colours,
 * fill, bevel and transparency, and tells it of focus, enable and hover changes through
 * TellFaceController. Window messages enter through Dispatch, and WM_NCHITTEST packs the control's
 * state into a TVLKPosSizeQuery that VLKPosSizeHitTest answers without touching the control.
 */
#include "VLKControls.h"

#include "Blits.h"
#include "ComponentStreams.h"
#include "ExceptionBoundary.h"
#include "Forms.h"
#include "Frames.h"
#include "PublishedProps.h"
#include "VLKContainer.h"

namespace {
// The stored form of an image-list link, alike for windowed and windowless controls: a list of
// the global container goes by its ident ("Internal"); "CtlXP" is only read, from older streams.
template <class C>
void DefineImageListProperties(TFiler* Filer, C* Control) {
  // "Internal" is written only when a list is linked and has a global ident. That is the exact
  // complement, for a linked list, of IsImageListStored, so each linked list is stored one way or
  // the other.
  TCustomImageList* List = Control->ImageList();
  Filer->DefineProperty(
      u"Internal", [Control](TReader* R) { Control->SetImageList(VLKReadGlobalIdent(R)); },
      [Control](TWriter* W) { VLKWriteGlobalIdent(W, Control->ImageList()); },
      List && VLKIsGlobalIdent(List));
  // No writer and a false has-data flag, so "CtlXP" is never written. Reading it goes through
  // set_CtlXP, which turns the old flag into a theme mode.
  Filer->DefineProperty(
      u"CtlXP", [Control](TReader* R) { Control->set_CtlXP(R->ReadBoolean()); }, nullptr, false);
}
// True while the component is loading, reading or being destroyed. GetChange of the windowless
// control and SetFaceController ask for no repaint in these phases.
bool Busy(const TComponent* C) {
  TComponentState S = C->ComponentState();
  return S.Contains(csLoading) || S.Contains(csReading) || S.Contains(csDestroying);
}
bool Designing(const TComponent* C) { return C->ComponentState().Contains(csDesigning); }
}  // namespace

// Precedence: the parent's ThemeMode comes first, used when ParentThemeMode is set, a parent
// exists and that parent publishes an ordinal ThemeMode property. Next comes the application's
// global mode, used when GlobalMode is set and VLKApplication exists. Otherwise the control's own
// mode applies. The result is whatever UseTheme makes of the chosen mode. Example: ParentThemeMode
// true but the parent has no ThemeMode property, GlobalMode false, so Own is passed to UseTheme.
TVLKThemeMode VLKResolveThemeMode(TControl* Control, bool ParentThemeMode, bool GlobalMode,
                                  TVLKThemeMode Own) {
  TVLKThemeMode M = Own;
  const TPropInfo* P = nullptr;
  if (ParentThemeMode && Control->Parent())
    P = GetPropInfo(Control->Parent(), u"ThemeMode");
  if (P && P->GetOrd)
    M = static_cast<TVLKThemeMode>(GetOrdProp(Control->Parent(), P));
  else if (GlobalMode && VLKApplication)
    M = VLKApplication->ThemeGlobalMode();
  return VLKThemeServices()->UseTheme(M);
}

// A pure decision on a filled query: a locked or designing control keeps the framework's answer.
// Sizing is tried before moving, and only over the client area and only when AllowSizing is set.
TVLKPosSizeAnswer VLKPosSizeHitTest(const TVLKPosSizeQuery& Q) {
  TVLKPosSizeAnswer A{Q.FrameworkResult};
  if (Q.Locked || Q.Designing) return A;
  if (Q.AllowSizing && Q.FrameworkResult == HTCLIENT) {
    LRESULT Code = HTNOWHERE;
    if (Q.SizeGrip) {
      // With a grip, the hot spot is the part of the client at or right of and below SizeRect's
      // top-left; its right and bottom edges are not checked. Example: SizeRect top-left (80,30)
      // and point (85,35) give HTBOTTOMRIGHT with Sizing set.
      if (Q.P.X >= Q.SizeRect.Left && Q.P.Y >= Q.SizeRect.Top) Code = HTBOTTOMRIGHT;
    } else {
      Code = VLKControlSizingHitTest(0, Q.P, Q.Client, Q.BorderSensitivity);
    }
    // HTNOWHERE or HTCLIENT mean no edge was hit, so the point falls through to the move test.
    if (Code != HTNOWHERE && Code != HTCLIENT) {
      A.Result = Code;
      A.Sizing = true;
      return A;
    }
  }
  // Because this check comes after the sizing test, an aligned control can still be sized here but
  // is never moved.
  if (Q.Aligned) return A;
  // Moving needs a client point inside MoveRect that is not over a graphic child. HTCAPTION then
  // makes the system drag the window.
  if (Q.AllowMoving && PtInRect(Q.MoveRect, Q.P) && Q.FrameworkResult == HTCLIENT &&
      !Q.OverGraphicChild) {
    A.Result = HTCAPTION;
    A.Moving = true;
  }
  return A;
}

// A 1-pixel dashed rectangle over the whole area with a clear brush, so only the outline is drawn.
// It serves as the design-time mark of an empty or windowless control.
void VLKDrawDashedFrame(TCanvas* Canvas, TColor Color, Integer Width, Integer Height) {
  Canvas->Pen()->SetColor(Color);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetStyle(psDash);
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Rectangle(0, 0, Width, Height);
}

// ---------------------------------------------------------------------------------------------
TVLKBaseCustomControl::TVLKBaseCustomControl(TComponent* AOwner) : TCustomControl(AOwner) {}

// The counter never goes below zero here, unlike the windowless base. Example: with FUpdateCount
// at 2, EndUpdate(true) leaves 1 and does nothing; the next call leaves 0 and calls GetChange.
void TVLKBaseCustomControl::EndUpdate(bool Repaint) {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && Repaint) GetChange(nullptr);
}

// Repaints only when FNeedInvalidate is set. Otherwise a change notice from the effect object,
// EndUpdate or the focus and hover paths does nothing.
void TVLKBaseCustomControl::GetChange(TObject*) {
  if (FNeedInvalidate) Invalidate();
}

void TVLKBaseCustomControl::MouseEnter() {
  if (FOnMouseEnter) FOnMouseEnter(this);
}

void TVLKBaseCustomControl::MouseExit() {
  if (FOnMouseExit) FOnMouseExit(this);
}

// A child's enter and leave, passed on by the window layer, are this control's too: the pointer
// going onto a child leaves this control for the layer, and only the child's enter that follows
// tells it the pointer is still above it (hot state, flat frame, face controller).
void TVLKBaseCustomControl::CMMouseEnter(TCMMouseEnterLeave& Message) {
  // The base handler runs first, then MouseEnter, which the windowed control overrides to track
  // hover and tell its face controller.
  TCustomControl::CMMouseEnter(Message);
  MouseEnter();
}

void TVLKBaseCustomControl::CMMouseLeave(TCMMouseEnterLeave& Message) {
  TCustomControl::CMMouseLeave(Message);
  MouseExit();
}

// ---------------------------------------------------------------------------------------------
TVLKCustomControl::TVLKCustomControl(TComponent* AOwner) : TVLKBaseCustomControl(AOwner) {
  // EndUpdate(false) never calls GetChange, so the initial colour, bounds and tab stop set inside
  // this block ask for no repaint.
  BeginUpdate();
  FParentThemeMode = true;
  SetColor(clBtnFace);
  SetBounds(Left(), Top(), 100, 40);
  SetTabStop(false);
  EndUpdate(false);
  // The callbacks send image-list changes to GetIMLChange and effect changes to GetChange. The
  // destructor clears both before the objects go.
  FChangeLink = std::make_unique<TChangeLink>();
  FChangeLink->SetOnChange([this](TObject* S) { GetIMLChange(S); });
  FBackFX = std::make_unique<TVLKBitmapEffectObject>(nullptr);
  FBackFX->SetOnChange([this](TObject* S) { GetChange(S); });
  // Set directly rather than through SetThemeMode, so no DoThemeChanged runs during construction.
  FThemeMode = ttmPlatform;
  FBorderSense = 4;
  // Starts non-opaque with a parent background. CheckOpaqueState sets csOpaque later, once
  // transparency and theming decide.
  SetControlStyle((ControlStyle() - TControlStyle{csOpaque}) + TControlStyle{csParentBackground});
}

// The face controller is unlinked first, which unregisters this control and removes the free
// notification. Then the callbacks are cleared, so no late change reaches a control being torn
// down, and the image list stops reporting to the link.
TVLKCustomControl::~TVLKCustomControl() {
  SetFaceController(nullptr);
  FBackFX->SetOnChange(nullptr);
  FChangeLink->SetOnChange(nullptr);
  if (FImageList) FImageList->UnRegisterChanges(FChangeLink.get());
}

// Opaque only when neither transparent nor themed with a parent background. Returns whether
// csOpaque flipped. Example: themed with ParentBackground and not transparent, with csOpaque set,
// so csOpaque is cleared and true is returned.
bool TVLKCustomControl::CheckOpaqueState() {
  bool Opaque = !(FTransparent || (IsThemed() && ParentBackground()));
  bool Was = ControlStyle().Contains(csOpaque);
  if (Opaque)
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
  else
    SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
  return Was != Opaque;
}

void TVLKCustomControl::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  // The opaque state can stand unchanged while the background is painted otherwise now: a new
  // control starts with csOpaque clear, so its first switch to transparent reports no change,
  // and a shown control would keep its own colour until something else repainted it.
  if (CheckOpaqueState())
    Perform(CM_TRANSPARENTCHANGED);
  else
    Invalidate();
}

void TVLKCustomControl::SetParentBackground(bool Value) {
  if (ParentBackground() == Value) return;
  if (Value)
    SetControlStyle(ControlStyle() + TControlStyle{csParentBackground});
  else
    SetControlStyle(ControlStyle() - TControlStyle{csParentBackground});
  // The style always changes. CM_TRANSPARENTCHANGED, which Dispatch turns into a window
  // recreation, is not sent while an update is running.
  if (CheckOpaqueState() && !IsUpdating()) Perform(CM_TRANSPARENTCHANGED);
}

TVLKThemeMode TVLKCustomControl::UseThemeMode() {
  return VLKResolveThemeMode(this, FParentThemeMode, FThemeGlobalMode, FThemeMode);
}

// The new mode is always stored but announced only while global mode is off. With global mode on
// and an application present, VLKResolveThemeMode takes the global mode instead, unless the
// parent's mode wins.
void TVLKCustomControl::SetThemeMode(TVLKThemeMode Value) {
  if (FThemeMode == Value) return;
  FThemeMode = Value;
  if (!FThemeGlobalMode) DoThemeChanged();
}

void TVLKCustomControl::SetThemeGlobalMode(bool Value) {
  if (FThemeGlobalMode == Value) return;
  FThemeGlobalMode = Value;
  DoThemeChanged();
}

void TVLKCustomControl::SetParentThemeMode(bool Value) {
  if (FParentThemeMode == Value) return;
  FParentThemeMode = Value;
  DoThemeChanged();
}

void TVLKCustomControl::set_CtlXP(bool Value) {
  // Maps the flag through VLKCtlXP, index 1 for true and 0 for false. Nothing happens when
  // get_CtlXP already reports the value.
  if (get_CtlXP() != Value) SetThemeMode(VLKCtlXP[Value ? 1 : 0]);
}

void TVLKCustomControl::SetCtl3D(bool Value) {
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  // The control hears of it: a panel in the Windows bevel mode makes its window again with the
  // other border.
  Perform(CM_CTL3DCHANGED);
  Invalidate();
}

// Does nothing at design time. Otherwise it re-evaluates opaqueness, ignoring whether it flipped
// so no window is recreated, and repaints. It then passes CM_VLKTHEMECHANGED to the child
// controls, whose Dispatch calls their own DoThemeChanged, so the change spreads downward.
void TVLKCustomControl::DoThemeChanged() {
  if (Designing(this)) return;
  CheckOpaqueState();
  Invalidate();
  NotifyControls(CM_VLKTHEMECHANGED);
}

void TVLKCustomControl::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  // DoFlatChanged runs first. A flat control then draws its resting border, which
  // RestoreBorderBack skips while focused or hovered; a non-flat one draws its full border.
  DoFlatChanged();
  if (FFlat)
    RestoreBorderBack();
  else
    RestoreBorderFront();
}

void TVLKCustomControl::SetBackFXPass(bool Value) {
  if (FFwdBackFX == Value) return;
  FFwdBackFX = Value;
  DoForwardBackFX();
}

void TVLKCustomControl::SetSizeGrip(bool Value) {
  if (FShowGrip == Value) return;
  FShowGrip = Value;
  // The window is remade only when it exists and the control is not loading; otherwise only the
  // field changes. WMNCHitTest reads FShowGrip on every test.
  if (!ComponentState().Contains(csLoading) && HandleAllocated()) RecreateWnd();
}

// The image list link ------------------------------------------------------------------------
bool TVLKCustomControl::SetImageListLow(TCustomImageList* Value) {
  // Returns whether the link changed. The change registration and free notification move from the
  // old list to the new one, so the old list stops reporting to this control.
  if (FImageList == Value) return false;
  if (FImageList) {
    FImageList->UnRegisterChanges(FChangeLink.get());
    FImageList->RemoveFreeNotification(this);
  }
  FImageList = Value;
  if (FImageList) {
    FImageList->RegisterChanges(FChangeLink.get());
    FImageList->FreeNotification(this);
  }
  return true;
}

void TVLKCustomControl::SetImageList(TCustomImageList* Value) {
  // Unlike SetImageListLow, always calls GetIMLChange, even when the same list is set again.
  SetImageListLow(Value);
  GetIMLChange(nullptr);
}

void TVLKCustomControl::SetIndex(Integer Index, Integer Value) {
  // Index 0 selects FIndex, any other value FListIndex. Negative and unchanged values are ignored,
  // so here neither index can fall below 0; the windowless control lets FIndex be -1.
  Integer& Field = Index == 0 ? FIndex : FListIndex;
  if (Value < 0 || Value == Field) return;
  Field = Value;
  if (FImageList) GetIMLChange(nullptr);
}

bool TVLKCustomControl::IsImageListStored() const {
  return FImageList && !VLKIsGlobalIdent(FImageList);
}

bool TVLKCustomControl::IMLEmpty() {
  // True without a list, or when the pair (FListIndex, FIndex) names no valid item of it.
  return !FImageList || !VLKIMLIsValidItem(FImageList, FListIndex, FIndex);
}

void TVLKCustomControl::DefineProperties(TFiler* Filer) {
  TVLKBaseCustomControl::DefineProperties(Filer);
  DefineImageListProperties(Filer, this);
}

void TVLKCustomControl::Loaded() {
  TVLKBaseCustomControl::Loaded();
  // A list linked by its global ident gets one GetIMLChange after loading, when all properties,
  // the indices included, have been read.
  if (FImageList && VLKIsGlobalIdent(FImageList)) GetIMLChange(nullptr);
}

void TVLKCustomControl::Notification(TComponent* AComponent, TOperation Operation) {
  TVLKBaseCustomControl::Notification(AComponent, Operation);
  // Only removals matter below. Each linked component is checked separately, since one component
  // could fill more than one role.
  if (Operation != opRemove) return;
  if (AComponent != nullptr && AComponent == FImageList) {
    if (AComponent->ComponentState().Contains(csDestroying)) {
      // The list is being destroyed: its links go with it, nothing more may be asked of it.
      FImageList = nullptr;
      GetIMLChange(nullptr);
    } else {
      // It only leaves the form and lives on: let it go as setting no list does, or its
      // changes would go on reaching this control.
      SetImageList(nullptr);
    }
  }
  // SetFaceController also unregisters this control and asks for a repaint unless Busy.
  if (FFaceController && AComponent == FFaceController) SetFaceController(nullptr);
  // The alpha-blend part of the effect object can hold its own image list. It is unlinked when
  // that list goes, except while this control is itself being destroyed.
  if (!ComponentState().Contains(csDestroying) && FBackFX && FBackFX->AlphaBlend() &&
      AComponent == FBackFX->AlphaBlend()->ImageList())
    FBackFX->AlphaBlend()->SetImageList(nullptr);
}

// Face controller ----------------------------------------------------------------------------
void TVLKCustomControl::SetFaceController(TVLKFaceController* Value) {
  // Unregisters from the old controller before switching, and takes the free notification before
  // registering with the new one. The repaint is skipped while Busy.
  if (FFaceController == Value) return;
  if (FFaceController) {
    FFaceController->UnregisterControl(this);
    FFaceController->RemoveFreeNotification(this);
  }
  FFaceController = Value;
  if (FFaceController) {
    FFaceController->FreeNotification(this);
    FFaceController->RegisterControl(this);
  }
  if (!Busy(this)) Invalidate();
}

void TVLKCustomControl::TellFaceController() {
  // Callers set FEntered, FMouseAbove or FInternalMouseAbove before calling this, because the
  // controller reads the control's state.
  if (FFaceController) FFaceController->StateChanged(this);
}

// Each Get* below asks the face controller first. GetFont and GetBackFX fall back to the control's
// own object when the controller returns null. The others take the controller's answer as it is,
// and without a controller GetFont3D, GetFillObject and GetBevel return null.
TFont* TVLKCustomControl::GetFont() {
  if (FFaceController) {
    if (TFont* F = FFaceController->GetFont(this)) return F;
  }
  return Font();
}

TVLK3DCaption* TVLKCustomControl::GetFont3D() {
  return FFaceController ? FFaceController->GetFont3D(this) : nullptr;
}

bool TVLKCustomControl::GetTransparent() {
  return FFaceController ? FFaceController->GetTransparent(this) : FTransparent;
}

bool TVLKCustomControl::GetCtlXP() {
  return FFaceController ? FFaceController->GetBorderCtlXP(this) : get_CtlXP();
}

TColor TVLKCustomControl::GetBackColor() {
  return FFaceController ? FFaceController->GetBackColor(this) : Color();
}

TVLKFillObject* TVLKCustomControl::GetFillObject() {
  return FFaceController ? FFaceController->GetFillObject(this) : nullptr;
}

TVLKBitmapEffectObject* TVLKCustomControl::GetBackFX() {
  if (FFaceController) {
    if (TVLKBitmapEffectObject* E = FFaceController->GetBackFX(this)) return E;
  }
  return FBackFX.get();
}

bool TVLKCustomControl::GetBorderCtl3D() {
  return FFaceController ? FFaceController->GetBorderCtl3D(this) : FCtl3D;
}

TVLKBevel* TVLKCustomControl::GetBevel() {
  return FFaceController ? FFaceController->GetBevel(this) : nullptr;
}

// Background ---------------------------------------------------------------------------------
bool TVLKCustomControl::BackBitmapCheck() { return VLKBackBitmapCheck(this); }

TBitmap* TVLKCustomControl::BackBitmap() {
  // Null unless VLKBackBitmapCheck passes.
  return BackBitmapCheck() ? VLKBackBitmap(this) : nullptr;
}

// The windowed base draws no background from a bitmap. It always returns false, so FillControl and
// RepBack fall through to a solid fill.
bool TVLKCustomControl::BackDrawArea(TCanvas*, const TRect&, const TPoint&, Cardinal) {
  return false;
}

void TVLKCustomControl::DropBackFXBuffer() {
  if (TVLKBitmapEffectObject* E = GetBackFX()) E->DestroyBuffer();
}

// Skipped while loading or destroying. The effect buffer is dropped before Repaint so the repaint
// does not use the old one; VLKBackUpdate then passes the change on.
void TVLKCustomControl::BackUpdate() {
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  DropBackFXBuffer();
  Repaint();
  VLKBackUpdate(this);
}

// GetTransparent consults the face controller, so a controller can turn this on for a control
// whose own FTransparent is false.
bool TVLKCustomControl::CheckOptimized() { return GetTransparent() && BackBitmapCheck(); }

void TVLKCustomControl::FillControl() {
  // Themed with a parent background, nothing is painted here, and WMEraseBkgnd has drawn the
  // parent's background. Otherwise the fill uses GetBackColor, which is the controller's colour
  // when one is linked.
  if (IsThemed() && ParentBackground()) return;
  if (CheckOptimized() && BackDrawArea(Canvas(), ClientRect(), TPoint{0, 0}, 0)) return;
  Canvas()->Brush()->SetStyle(bsSolid);
  Canvas()->Brush()->SetColor(GetBackColor());
  Canvas()->FillRect(ClientRect());
}

void TVLKCustomControl::RepBack(const TRect& R) {
  // RepBack differs from FillControl: it returns whenever themed, and fills with the control's own
  // Color, ignoring the controller.
  if (IsThemed()) return;
  if (CheckOptimized() && BackDrawArea(Canvas(), R, TPoint{0, 0}, 0)) return;
  Canvas()->Brush()->SetStyle(bsSolid);
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(R);
}

void TVLKCustomControl::Paint() {
  // Fill, content and border run as three separate VLKPaintGuarded calls, in that order, so the
  // border lies over the content. At design time the border is replaced by a dashed frame, and
  // only when GetEmpty reports the control empty.
  if (ComponentState().Contains(csLoading)) return;
  VLKPaintGuarded(u"TVLKCustomControl.Paint", [this] { FillControl(); });
  VLKPaintGuarded(u"TVLKCustomControl.Paint", [this] { PaintContent(); });
  if (!Designing(this))
    VLKPaintGuarded(u"TVLKCustomControl.Paint", [this] { RestoreBorderBack(); });
  else if (GetEmpty())
    VLKDrawDashedFrame(Canvas(), clBtnShadow, Width(), Height());
}

// Border -------------------------------------------------------------------------------------
void TVLKCustomControl::DrawThemeBevel(TVLKThemeMode Mode, TCanvas* ACanvas, const TRect& R) {
  // State precedence: disabled, read-only, hovered, focused, then normal. Example: a focused
  // control under the pointer is drawn hot.
  TThemedEdit D = teEditTextNormal;
  if (!Enabled())
    D = teEditTextDisabled;
  else if (GetReadOnly())
    D = teEditTextReadOnly;
  else if (FMouseAbove)
    D = teEditTextHot;
  else if (Focused())
    D = teEditTextFocused;
  VLKThemeServices()->DrawElement(Mode, ACanvas, D, R, nullptr);
}

void TVLKCustomControl::RestoreBorderFront() {
  // With a theme, draws the themed edit frame over the client rect. Without one, draws on a window
  // canvas over the full Width by Height.
  TVLKThemeMode Mode = UseThemeMode();
  if (Mode != ttmNone) {
    DrawThemeBevel(Mode, Canvas(), ClientRect());
    return;
  }
  TWindowCanvas DC(this);
  TRect R{0, 0, Width(), Height()};
  DC.Brush()->SetStyle(bsSolid);
  // The 3D border uses FCtl3D, not the controller-aware GetBorderCtl3D that RestoreBorderBack
  // uses. It draws a window-frame ring shifted one pixel toward bottom-right, a button-face ring
  // one pixel toward top-left, then a sunken outer edge.
  if (FCtl3D) {
    DC.Brush()->SetColor(clWindowFrame);
    DC.FrameRect(TRect{R.Left + 1, R.Top + 1, R.Right, R.Bottom});
    DC.Brush()->SetColor(clBtnFace);
    DC.FrameRect(TRect{R.Left, R.Top, R.Right - 1, R.Bottom - 1});
    DrawEdge(&DC, R, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  } else {
    DC.Brush()->SetColor(clWindowFrame);
    DC.FrameRect(R);
  }
}

void TVLKCustomControl::RestoreBorderBack() {
  // A focused or hovered control keeps its front border, and a non-flat one is left alone.
  if (Focused() || !FFlat || FMouseAbove) return;
  TVLKThemeMode Mode = UseThemeMode();
  if (Mode != ttmNone) {
    DrawThemeBevel(Mode, Canvas(), ClientRect());
    return;
  }
  TWindowCanvas DC(this);
  TRect R{0, 0, Width(), Height()};
  DC.Brush()->SetStyle(bsSolid);
  DC.Brush()->SetColor(clBtnFace);
  // Button-face rings: two when GetBorderCtl3D reports 3D, the outer one and the one inside it,
  // else a single ring.
  if (GetBorderCtl3D()) {
    DC.FrameRect(R);
    InflateRect(R, -1, -1);
  }
  DC.FrameRect(R);
}

// Focus and mouse ----------------------------------------------------------------------------
void TVLKCustomControl::DoEnter() {
  TVLKBaseCustomControl::DoEnter();
  // FEntered is set before the controller is told, so it reads the new state. Only flat or
  // controlled controls redraw their front border here.
  FEntered = true;
  TellFaceController();
  if (FFlat || FFaceController) RestoreBorderFront();
}

void TVLKCustomControl::DoExit() {
  // The reverse of DoEnter: state, controller and resting border are updated before the base
  // DoExit runs.
  FEntered = false;
  TellFaceController();
  RestoreBorderBack();
  TVLKBaseCustomControl::DoExit();
}

void TVLKCustomControl::WMSetFocus(TWMSetFocus& Message) {
  TVLKBaseCustomControl::WMSetFocus(Message);
  // Posting defers FOnAfterEnter until the focus message has been handled. Dispatch handles
  // CM_VLKAFTERENTER.
  PostMessage(Handle(), CM_VLKAFTERENTER, 0, 0);
  if (FFaceController) {
    TellFaceController();
    GetChange(nullptr);
  }
}

void TVLKCustomControl::WMKillFocus(TWMKillFocus& Message) {
  TVLKBaseCustomControl::WMKillFocus(Message);
  // Unlike WMSetFocus, the message is posted only while a handle exists.
  if (HandleAllocated()) PostMessage(Handle(), CM_VLKAFTEREXIT, 0, 0);
  if (FFaceController) {
    TellFaceController();
    GetChange(nullptr);
  }
}

void TVLKCustomControl::CMEnabledChanged(TCMEnabledChanged& Message) {
  TellFaceController();
  TVLKBaseCustomControl::CMEnabledChanged(Message);
}

void TVLKCustomControl::CMSysColorChange(TMessage& Message) {
  TVLKBaseCustomControl::CMSysColorChange(Message);
  // A transparent control is not invalidated on a system colour change.
  if (!FTransparent) Invalidate();
}

void TVLKCustomControl::MouseEnter() {
  TVLKBaseCustomControl::MouseEnter();
  // FInternalMouseAbove makes the controller react only to the first enter of a hover. The enter
  // that follows a move onto a child finds it still set, and only sets FMouseAbove again.
  if (FFaceController && !FInternalMouseAbove) {
    FInternalMouseAbove = true;
    FMouseAbove = true;  // the controller reads the state it is told about
    TellFaceController();
    Realign();
    GetChange(nullptr);
    BackUpdate();
  }
  FMouseAbove = true;
}

void TVLKCustomControl::MouseExit() {
  FMouseAbove = false;
  // Draws the resting border only when the control is not entered, is flat, and records no
  // controller hover. FInternalMouseAbove still holds its value from before this exit.
  if (!FEntered && FFlat && !FInternalMouseAbove) RestoreBorderBack();
  if (FFaceController) {
    TPoint P{-1, -1};
    GetCursorPos(P);
    P = ScreenToClient(P);
    // A leave onto a child keeps the cursor inside the client, so the controller hover stays.
    // Example: the pointer moves onto a child at client (10,10), so only FMouseAbove is cleared
    // and the controller is not told.
    if (!PtInRect(ClientRect(), P)) {
      FInternalMouseAbove = false;
      TellFaceController();
      Realign();
      GetChange(nullptr);
      BackUpdate();
    }
  }
  TVLKBaseCustomControl::MouseExit();
}

// Window messages ----------------------------------------------------------------------------
void TVLKCustomControl::CreateParams(TCreateParams& Params) {
  TVLKBaseCustomControl::CreateParams(Params);
  // WS_CLIPCHILDREN and the class redraw styles have no counterpart in the layer: a child
  // window is never painted over by its parent, and a resize repaints what it exposes.
}

void TVLKCustomControl::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  // A themed non-opaque control erases with its parent's background. It uses DrawParentBackground
  // in platform mode or without a DC, else native theme services on the given DC. Result 1 reports
  // the erase as done.
  if (IsThemed() && !ControlStyle().Contains(csOpaque)) {
    TRect R = ClientRect();
    if (UseThemeMode() == ttmPlatform || !Message.DC)
      DrawParentBackground(this);
    else
      VLKThemeServices()->DrawThemeParentBackground(ttmNative, Handle(), Message.DC, &R);
    Message.Result = 1;
    return;
  }
  // An optimized control reports the erase as done without painting anything.
  if (CheckOptimized()) {
    Message.Result = 1;
    return;
  }
  TVLKBaseCustomControl::WMEraseBkgnd(Message);
}

void TVLKCustomControl::WMSize(TWMSize& Message) {
  TVLKBaseCustomControl::WMSize(Message);
  // The effect buffer is dropped on every size change. An optimized control then runs BackUpdate,
  // which passes the change on through VLKBackUpdate; others only invalidate.
  DropBackFXBuffer();
  if (CheckOptimized())
    BackUpdate();
  else
    Invalidate();
}

void TVLKCustomControl::WMMove(TWMMove&) {
  // Only an optimized control drops its buffer and repaints on a move.
  if (CheckOptimized()) {
    DropBackFXBuffer();
    Repaint();
  }
  // FMoving is set by WMNCHitTest when it answered HTCAPTION. The next WM_MOVE fires OnMove once
  // and clears it.
  if (FMoving) {
    FMoving = false;
    DoMove();
  }
}

void TVLKCustomControl::DoMove() {
  if (FOnMove) FOnMove(this);
}

void TVLKCustomControl::WMNCHitTest(TMessage& Message) {
  // The default handler runs first so the framework's own answer becomes FrameworkResult. A locked
  // or designing control returns with that answer.
  TVLKBaseCustomControl::DefaultHandler(Message);
  TVLKPosSizeQuery Q;
  // LParam holds screen coordinates. They are converted to client coordinates once, for every test
  // below.
  Q.P = ScreenToClient({LParamX(Message.LParam), LParamY(Message.LParam)});
  // The layer leaves the answer to the window: the client area, or the frame around it.
  if (Message.Result == HTNOWHERE)
    Message.Result = PtInRect(ClientRect(), Q.P) ? HTCLIENT : HTBORDER;
  Q.FrameworkResult = Message.Result;
  Q.Locked = FLocked;
  Q.Designing = Designing(this);
  if (Q.Locked || Q.Designing) return;
  Q.AllowSizing = FAllowSize;
  Q.SizeGrip = FShowGrip;
  Q.BorderSensitivity = FBorderSense;
  Q.Client = ClientRect();
  Q.SizeRect = GetSizeRect();
  Q.MoveRect = GetMoveRect();
  Q.Aligned = Align() != alNone;
  Q.AllowMoving = FAllowMove;
  // Only a control with FWindowed set checks the point against its child controls. ControlAtPos is
  // called with both flags false, and the move test then refuses a point over a child it finds.
  if (FWindowed) {
    TControl* C = ControlAtPos(Q.P, false, false);
    Q.OverGraphicChild = C != nullptr;
  }
  TVLKPosSizeAnswer A = VLKPosSizeHitTest(Q);
  Message.Result = A.Result;
  // A move start also sends a MouseMove at the point. FAutoBring brings the control to the front
  // when moving or sizing begins.
  if (A.Moving) {
    FMoving = true;
    MouseMove(TShiftState{}, Q.P.X, Q.P.Y);
  }
  if ((A.Moving || A.Sizing) && FAutoBring) BringToFront();
}

void TVLKCustomControl::Dispatch(TMessage& Message) {
  // Most of the control's own messages are handled and returned without the base. WM_THEMECHANGED
  // and WM_MOVE go to the base first, and all others go only to the base.
  switch (Message.Msg) {
    case CM_TRANSPARENTCHANGED:
      if (Visible() && HandleAllocated()) RecreateWnd();
      return;
    case CM_VLKAFTERENTER:
      if (FOnAfterEnter) FOnAfterEnter(this);
      return;
    case CM_VLKAFTEREXIT:
      if (FOnAfterExit) FOnAfterExit(this);
      return;
    case CM_VLKTHEMECHANGED: DoThemeChanged(); return;
    // Only an optimized control passes the scroll on to its children, as CM_VLKBACKCHANGED.
    case CM_VLKSCROLLBOXSCROLLEVENT:
      if (CheckOptimized()) NotifyControls(CM_VLKBACKCHANGED);
      return;
    case WM_THEMECHANGED:
      TVLKBaseCustomControl::Dispatch(Message);
      if (!Designing(this)) DoThemeChanged();
      return;
    case WM_NCHITTEST: WMNCHitTest(Message); return;
    case WM_MOVE: {
      TVLKBaseCustomControl::Dispatch(Message);
      TWMMove M;
      // The LParam coordinates are cast to SmallInt, so they reach WMMove as signed 16-bit
      // positions.
      M.XPos = static_cast<SmallInt>(LParamX(Message.LParam));
      M.YPos = static_cast<SmallInt>(LParamY(Message.LParam));
      WMMove(M);
      return;
    }
  }
  TVLKBaseCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
TVLKBaseControl::TVLKBaseControl(TComponent* AOwner) : TGraphicControl(AOwner) {}

void TVLKBaseControl::MouseEnter() {
  // Unlike the windowed base, these events fire only while the control is enabled.
  if (Enabled() && FOnMouseEnter) FOnMouseEnter(this);
}

void TVLKBaseControl::MouseExit() {
  if (Enabled() && FOnMouseExit) FOnMouseExit(this);
}

void TVLKBaseControl::CMMouseEnter(TCMMouseEnterLeave& Message) {
  TGraphicControl::CMMouseEnter(Message);
  // Only an enter or leave naming this control, or naming none, counts, and none does at design
  // time. The windowed base also takes its children's.
  if (!Designing(this) && (Message.Control == nullptr || Message.Control == this)) MouseEnter();
}

void TVLKBaseControl::CMMouseLeave(TCMMouseEnterLeave& Message) {
  TGraphicControl::CMMouseLeave(Message);
  if (!Designing(this) && (Message.Control == nullptr || Message.Control == this)) MouseExit();
}

void TVLKBaseControl::Paint() {
  // Paints only the design-time mark, a black dashed frame drawn in copy mode.
  if (Designing(this)) {
    Canvas()->Pen()->SetMode(pmCopy);
    VLKDrawDashedFrame(Canvas(), clBlack, Width(), Height());
  }
}

void TVLKBaseControl::FillControl() {
  // A solid fill in the control's own Color, with the pen cleared so no outline is drawn.
  Canvas()->Brush()->SetStyle(bsSolid);
  Canvas()->Brush()->SetColor(Color());
  Canvas()->Pen()->SetStyle(psClear);
  Canvas()->FillRect(ClientRect());
}

// ---------------------------------------------------------------------------------------------
TVLKBaseGraphicControl::TVLKBaseGraphicControl(TComponent* AOwner) : TVLKBaseControl(AOwner) {
  // csOpaque is cleared and csReplicatable set. SetBounds runs last, through this class's
  // override, which compares old and new bounds and can call BoundsChange unless loading.
  SetControlStyle((ControlStyle() - TControlStyle{csOpaque}) + TControlStyle{csReplicatable});
  FChangeLink = std::make_unique<TChangeLink>();
  FChangeLink->SetOnChange([this](TObject* S) { GetIMLChange(S); });
  FBackFX = std::make_unique<TVLKBitmapEffectObject>(nullptr);
  FBackFX->SetOnChange([this](TObject* S) { GetChange(S); });
  SetBounds(Left(), Top(), 30, 30);
}

TVLKBaseGraphicControl::~TVLKBaseGraphicControl() {
  // No face controller here, so clearing the two callbacks and the image-list registration is all
  // that is unlinked.
  FChangeLink->SetOnChange(nullptr);
  FBackFX->SetOnChange(nullptr);
  if (FImageList) FImageList->UnRegisterChanges(FChangeLink.get());
}

void TVLKBaseGraphicControl::EndUpdate(bool Repaint) {
  // No lower bound: calls must be balanced. After an unbalanced one the counter is negative and
  // the control is not updating (it paints) until BeginUpdate calls bring it above zero again.
  --FUpdateCount;
  if (FUpdateCount == 0 && Repaint) GetChange(nullptr);
}

void TVLKBaseGraphicControl::GetChange(TObject*) {
  // Suppressed during an update and while Busy. Otherwise the repaint goes through
  // InvalidateControl.
  if (FUpdateCount > 0 || Busy(this)) return;
  InvalidateControl();
}

void TVLKBaseGraphicControl::InvalidateControl() {
  // Needs a parent whose window exists. A transparent control is invalidated, which defers the
  // paint; an opaque one is repainted at once.
  if (FUpdateCount > 0 || !Parent() || !Parent()->HandleAllocated()) return;
  if (FTransparent)
    Invalidate();
  else
    Repaint();
}

void TVLKBaseGraphicControl::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  // Unlike the windowed control, FTransparent here drives csOpaque directly. CM_TRANSPARENTCHANGED
  // reaches Dispatch, which calls InvalidateControl when the control is visible.
  if (Value)
    SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
  else
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
  FTransparent = Value;
  Perform(CM_TRANSPARENTCHANGED);
}

void TVLKBaseGraphicControl::GetScreenRect(TRect& R) {
  // Converts R in place, corner by corner, from client to screen coordinates. Example: client
  // origin at screen (100,50) turns R {0,0,30,30} into {100,50,130,80}.
  const TPoint TopLeft = ClientToScreen({R.Left, R.Top});
  const TPoint BottomRight = ClientToScreen({R.Right, R.Bottom});
  R = {TopLeft.X, TopLeft.Y, BottomRight.X, BottomRight.Y};
}

TVLKThemeMode TVLKBaseGraphicControl::UseThemeMode() {
  return VLKResolveThemeMode(this, FParentThemeMode, FThemeGlobalMode, FThemeMode);
}

void TVLKBaseGraphicControl::SetThemeMode(TVLKThemeMode Value) {
  if (FThemeMode == Value) return;
  FThemeMode = Value;
  if (!FThemeGlobalMode) DoThemeChanged();
}

void TVLKBaseGraphicControl::SetThemeGlobalMode(bool Value) {
  if (FThemeGlobalMode == Value) return;
  FThemeGlobalMode = Value;
  DoThemeChanged();
}

void TVLKBaseGraphicControl::SetParentThemeMode(bool Value) {
  if (FParentThemeMode == Value) return;
  FParentThemeMode = Value;
  DoThemeChanged();
}

void TVLKBaseGraphicControl::set_CtlXP(bool Value) {
  if (get_CtlXP() != Value) SetThemeMode(VLKCtlXP[Value ? 1 : 0]);
}

void TVLKBaseGraphicControl::DoThemeChanged() {
  // Repaints only when the control's own FThemeMode is not ttmNone, whatever its parent or global
  // mode resolves to. There is no design-time check here, unlike the windowed version.
  if (FThemeMode != ttmNone) Invalidate();
}

void TVLKBaseGraphicControl::SetImageList(TCustomImageList* Value) {
  // Unlike the windowed SetImageList, the same list set again returns at once, without
  // GetIMLChange.
  if (FImageList == Value) return;
  if (FImageList) {
    FImageList->UnRegisterChanges(FChangeLink.get());
    FImageList->RemoveFreeNotification(this);
  }
  FImageList = Value;
  if (FImageList) {
    FImageList->RegisterChanges(FChangeLink.get());
    FImageList->FreeNotification(this);
  }
  GetIMLChange(nullptr);
}

void TVLKBaseGraphicControl::SetIndex(Integer Index, Integer Value) {
  Integer& Field = Index == 0 ? FIndex : FListIndex;
  // FIndex may go down to -1, FListIndex only to 0. Example: SetIndex(0, -1) stores -1, while
  // SetIndex(1, -1) is ignored.
  if (Value < (Index == 0 ? -1 : 0) || Value == Field) return;
  Field = Value;
  if (FImageList) GetIMLChange(nullptr);
}

bool TVLKBaseGraphicControl::IsImageListStored() {
  return FImageList && !VLKIsGlobalIdent(FImageList);
}

bool TVLKBaseGraphicControl::IMLEmpty() {
  return !FImageList || !VLKIMLIsValidItem(FImageList, FListIndex, FIndex);
}

void TVLKBaseGraphicControl::DefineProperties(TFiler* Filer) {
  TVLKBaseControl::DefineProperties(Filer);
  DefineImageListProperties(Filer, this);
}

void TVLKBaseGraphicControl::Loaded() {
  TVLKBaseControl::Loaded();
  if (FImageList && VLKIsGlobalIdent(FImageList)) GetIMLChange(nullptr);
}

void TVLKBaseGraphicControl::Notification(TComponent* AComponent, TOperation Operation) {
  TVLKBaseControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent != nullptr && AComponent == FImageList) {
    if (AComponent->ComponentState().Contains(csDestroying)) {
      // The list is being destroyed: its links go with it, nothing more may be asked of it.
      FImageList = nullptr;
      GetIMLChange(nullptr);
    } else {
      // It only leaves the form and lives on: let it go as setting no list does, or its
      // changes would go on reaching this control.
      SetImageList(nullptr);
    }
  }
  if (!ComponentState().Contains(csDestroying) && FBackFX && FBackFX->AlphaBlend() &&
      AComponent == FBackFX->AlphaBlend()->ImageList())
    FBackFX->AlphaBlend()->SetImageList(nullptr);
}

void TVLKBaseGraphicControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth,
                                       Integer AHeight) {
  // Bounds before and after the base call are compared, so BoundsChange reports only real changes.
  // Example: 30x30 at (0,0) set to (10,0,30,30) reports {bcPos}; a move with a resize reports both
  // flags. Nothing is reported while loading.
  Integer L = Left(), T = Top(), W = Width(), H = Height();
  TVLKBaseControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  TVLKBoundsChangeStates State;
  if (L != Left() || T != Top()) State += bcPos;
  if (W != Width() || H != Height()) State += bcSize;
  if (!State.Empty() && !ComponentState().Contains(csLoading)) BoundsChange(State);
}

void TVLKBaseGraphicControl::BoundsChange(TVLKBoundsChangeStates State) {
  if (FOnBoundsChange) FOnBoundsChange(this, State);
}

TBitmap* TVLKBaseGraphicControl::BackBitmap() { return VLKBackBitmap(this); }
bool TVLKBaseGraphicControl::BackBitmapCheck() { return VLKBackBitmapCheck(this); }

TPoint TVLKBaseGraphicControl::BackMapPoint(const TPoint& P) {
  // Maps a point into background bitmap coordinates when a bitmap is available; otherwise the
  // point is returned unchanged.
  return BackBitmapCheck() ? VLKBackMapPoint(this, P) : P;
}

bool TVLKBaseGraphicControl::BackDrawArea(TCanvas* ACanvas, const TRect& Dest, const TPoint& Src,
                                          Cardinal) {
  // Copies a Dest-sized area of the bitmap, from the mapped Src point, onto Dest. The result is
  // true whether or not a bitmap was found.
  if (TBitmap* B = BackBitmap()) {
    TPoint Q = BackMapPoint(Src);
    BitBlt(ACanvas, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), B->Canvas(), Q.X, Q.Y,
           SRCCOPY);
  }
  return true;
}

void TVLKBaseGraphicControl::BackUpdate() {
  // An invisible control does nothing and keeps its buffer. A visible one asks for a repaint only
  // when optimized and not loading, and always drops the effect buffer.
  if (!Visible()) return;
  if (!ComponentState().Contains(csLoading) && CheckOptimized()) GetChange(nullptr);
  FBackFX->DestroyBuffer();
}

// Uses its own FTransparent; there is no face controller to ask, unlike the windowed version.
bool TVLKBaseGraphicControl::CheckOptimized() { return FTransparent && VLKBackBitmapCheck(this); }

void TVLKBaseGraphicControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TRANSPARENTCHANGED:
      if (Visible()) InvalidateControl();
      return;
    case CM_VLKTHEMECHANGED: DoThemeChanged(); return;
    // WM_THEMECHANGED never reaches the base here. Outside design time it triggers DoThemeChanged
    // and Result 1.
    case WM_THEMECHANGED:
      if (!Designing(this)) {
        DoThemeChanged();
        Message.Result = 1;
      }
      return;
  }
  TVLKBaseControl::Dispatch(Message);
}
