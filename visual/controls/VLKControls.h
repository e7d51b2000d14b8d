// The control bases of the visual library.
//
// Windowed: TVLKBaseCustomControl (update counter, mouse enter/exit events) and TVLKCustomControl
// (transparency over the parent's background in both roles of IVLKBackground, theme mode
// resolution, a flat border drawn only while focused or hot, an image-list link, a background
// effect, an optional face controller, moving and sizing by the user through WM_NCHITTEST).
//
// Windowless: TVLKBaseControl (mouse enter/exit, design frame) and TVLKBaseGraphicControl
// (transparency as "paint no background", theme mode, image list, update counter, bounds-change
// events, the client role of IVLKBackground).
//
// The library's messages (CM_TRANSPARENTCHANGED, CM_VLK…) are declared with the application
// services (VLKApplication.h); the bases route them in Dispatch.
#pragma once

#include <memory>

#include "Controls.h"
#include "ExceptionBoundary.h"
#include "ImgList.h"
#include "VLKApplication.h"
#include "VLKClasses.h"
#include "VLKEffects.h"
#include "VLKFaceController.h"
#include "VLKFill.h"
#include "VLKLookObjects.h"
#include "VLKStyleManager.h"
#include "VLKThemes.h"

// Controls publish ThemeMode (a child with ParentThemeMode reads its parent's by name).
MORVELT_ENUM_NAMES(TVLKThemeMode, u"ttmNone", u"ttmPlatform", u"ttmNative")

// The parts of a control a custom platform style may draw (font colour, client fill, border).
enum TStyleElement { seFont, seClient, seBorder };
MORVELT_ENUM_NAMES(TStyleElement, u"seFont", u"seClient", u"seBorder")
using TStyleElements = Set<TStyleElement, 8>;
inline const TStyleElements VLKAllStyleElements{seFont, seClient, seBorder};

// A control that shows validation messages (the labels, the status bar).
class IVLKValidatingMsgControl : public virtual IVLKInterface {
public:
  virtual void SetErrorMessage(const String& Msg, Integer ErrorLevel) = 0;
  virtual String GetLastErrorMessage() = 0;
};

// The resolved theme mode of a control: the parent's published "ThemeMode" when ParentThemeMode
// is set and the parent has one; else the application's global mode when GlobalMode is set; else
// Own. Lowered to what the system can draw.
TVLKThemeMode VLKResolveThemeMode(TControl* Control, bool ParentThemeMode, bool GlobalMode,
                                  TVLKThemeMode Own);

// The hit-test code a movable, sizable control answers for a client point (pure: the tests use
// it as a table). FrameworkResult is what the framework answered before; Aligned: Align is not
// alNone; OverGraphicChild: a non-windowed enabled child lies at P while HandleNonWinControls
// is set. Moving is true when the answer starts a user move.
struct TVLKPosSizeQuery {
  LRESULT FrameworkResult = HTCLIENT;
  bool Locked = false, Designing = false, AllowSizing = false, SizeGrip = false;
  bool AllowMoving = false, Aligned = false, OverGraphicChild = false;
  Byte BorderSensitivity = 4;
  TPoint P;
  TRect Client, SizeRect, MoveRect;
};
struct TVLKPosSizeAnswer {
  LRESULT Result;
  bool Sizing = false, Moving = false;
};
TVLKPosSizeAnswer VLKPosSizeHitTest(const TVLKPosSizeQuery& Q);

// Paints the dashed frame a control shows while designed when it has nothing to show.
void VLKDrawDashedFrame(TCanvas* Canvas, TColor Color, Integer Width, Integer Height);

// Runs one paint step; an exception is reported (never silently swallowed) and painting goes on.
template <class F>
void VLKPaintGuarded(const String& Where, F&& Step) noexcept {
  RunQuietly(Where, std::forward<F>(Step));
}

class TVLKBaseCustomControl : public TCustomControl, public IVLKComponent {
  MORVELT_CLASS(TVLKBaseCustomControl, TCustomControl)
public:
  explicit TVLKBaseCustomControl(TComponent* AOwner);
  ~TVLKBaseCustomControl() override = default;

  void BeginUpdate() { ++FUpdateCount; }
  virtual void EndUpdate(bool Repaint);
  bool IsUpdating() const { return FUpdateCount != 0; }
  Word UpdateCount() const { return FUpdateCount; }
  virtual void GetChange(TObject* Sender);
  TVLKPackageID getVLKPackage() override { return vpkPanels; }
  const TVLKAboutVar& About() const { return FAbout; }
  void SetAbout(const TVLKAboutVar&) {}
  // About is shown, never stored.
  bool StoreAbout() const { return false; }
  bool NeedInvalidate() const { return FNeedInvalidate; }
  void SetNeedInvalidate(bool Value) { FNeedInvalidate = Value; }
  MORVELT_EVENT(TNotifyEvent, OnMouseEnter)
  MORVELT_EVENT(TNotifyEvent, OnMouseExit)

protected:
  virtual void MouseEnter();
  virtual void MouseExit();
  void CMMouseEnter(TCMMouseEnterLeave& Message) override;
  void CMMouseLeave(TCMMouseEnterLeave& Message) override;

  TVLKAboutVar FAbout;
  bool FNeedInvalidate = true;
  Word FUpdateCount = 0;
  TNotifyEvent FOnMouseEnter;
  TNotifyEvent FOnMouseExit;
};

class TVLKCustomControl : public TVLKBaseCustomControl,
                          public IVLKFaceController,
                          public IVLKBackground,
                          public IVLKControlPosSize,
                          public IVLKStyleBatch {
  MORVELT_CLASS(TVLKCustomControl, TVLKBaseCustomControl)
public:
  explicit TVLKCustomControl(TComponent* AOwner);
  ~TVLKCustomControl() override;

  // Transparency and theme.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool ParentBackground() const { return ControlStyle().Contains(csParentBackground); }
  virtual void SetParentBackground(bool Value);
  TVLKThemeMode ThemeMode() const { return FThemeMode; }
  void SetThemeMode(TVLKThemeMode Value);
  bool ThemeGlobalMode() const { return FThemeGlobalMode; }
  void SetThemeGlobalMode(bool Value);
  bool ParentThemeMode() const { return FParentThemeMode; }
  void SetParentThemeMode(bool Value);
  bool get_CtlXP() const { return FThemeMode == ttmPlatform; }
  void set_CtlXP(bool Value);
  TVLKThemeMode UseThemeMode();
  bool IsThemed() { return UseThemeMode() != ttmNone; }
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool MouseAbove() const { return FMouseAbove; }
  void ForceMouseAbove() { FMouseAbove = true; }
  bool Entered() const { return FEntered; }
  bool BackFXPass() const { return FFwdBackFX; }
  void SetBackFXPass(bool Value);
  bool AutoBringToFront() const { return FAutoBring; }
  void SetAutoBringToFront(bool Value) { FAutoBring = Value; }

  // Image list.
  TCustomImageList* ImageList() const { return FImageList; }
  virtual void SetImageList(TCustomImageList* Value);
  Integer ImageIndex() const { return FIndex; }
  void SetImageIndex(Integer Value) { SetIndex(0, Value); }
  Integer ListIndex() const { return FListIndex; }
  void SetListIndex(Integer Value) { SetIndex(1, Value); }
  bool IsImageListStored() const;

  // Effect and face controller.
  TVLKBitmapEffectObject* BackFX() const { return FBackFX.get(); }
  void SetBackFX(TVLKBitmapEffectObject* Value) { FBackFX->Assign(Value); }
  TVLKFaceController* FaceController() const { return FFaceController; }
  void SetFaceController(TVLKFaceController* Value);

  // Moving and sizing by the user.
  bool get_AllowMoving() override { return FAllowMove; }
  void set_AllowMoving(bool Value) override { FAllowMove = Value; }
  bool get_AllowSizing() override { return FAllowSize; }
  void set_AllowSizing(bool Value) override { FAllowSize = Value; }
  bool get_ControlLocked() override { return FLocked; }
  void set_ControlLocked(bool Value) override { FLocked = Value; }
  TNotifyEvent get_OnMove() override { return FOnMove; }
  void set_OnMove(TNotifyEvent Value) override { FOnMove = std::move(Value); }
  TRect GetMoveRect() override { return ClientRect(); }
  virtual TRect GetSizeRect() { return ClientRect(); }
  bool SizeGrip() const { return FShowGrip; }
  void SetSizeGrip(bool Value);
  bool HandleNonWinControls() const { return FWindowed; }
  void SetHandleNonWinControls(bool Value) { FWindowed = Value; }
  Byte BorderSensitivity() const { return FBorderSense; }
  void SetBorderSensitivity(Byte Value) { FBorderSense = Value; }
  bool Moving() const { return FMoving; }

  MORVELT_EVENT(TNotifyEvent, OnAfterEnter)
  MORVELT_EVENT(TNotifyEvent, OnAfterExit)

  // Face-controller-aware getters: the controller's answer when one is set.
  virtual TFont* GetFont();
  virtual TVLK3DCaption* GetFont3D();
  virtual bool GetTransparent();
  virtual bool GetCtlXP();
  virtual TColor GetBackColor();
  virtual TVLKFillObject* GetFillObject();
  virtual TVLKBitmapEffectObject* GetBackFX();
  virtual bool GetBorderCtl3D();
  virtual TVLKBevel* GetBevel();
  virtual bool GetEmpty() { return true; }
  virtual bool GetReadOnly() { return false; }
  virtual bool IMLEmpty();
  virtual bool CheckOptimized();

  // IVLKFaceController: the raw state.
  bool fcGetFocused() override { return Focused(); }
  bool fcGetMouseAbove() override { return FMouseAbove; }
  bool fcGetTransparent() override { return FTransparent; }
  bool fcGetCtlXP() override { return get_CtlXP(); }
  bool fcGetBorderCtl3D() override { return FCtl3D; }
  bool fcGetEnabled() override { return Enabled(); }
  TColor fcGetBackColor() override { return Color(); }
  void fcSetFaceController(TVLKFaceController* Value) override { SetFaceController(Value); }

  // IVLKStyleBatch: a style applies its values inside one update bracket.
  void StyleBeginUpdate() override { BeginUpdate(); }
  void StyleEndUpdate(bool Repaint) override { EndUpdate(Repaint); }

  // IVLKBackground.
  TBitmap* BackBitmap() override;
  bool BackBitmapCheck() override;
  bool BackDrawArea(TCanvas* Canvas, const TRect& Dest, const TPoint& Src,
                    Cardinal Flags) override;
  bool isTransparentSet() override { return FTransparent; }
  TPoint BackMapPoint(const TPoint& P) override { return P; }
  HPALETTE BackBitmapPalette() override { return VLKBackBitmapPalette(this); }
  void BackUpdate() override;
  TControl* BackControl(Integer Index) override { return Controls(Index); }
  Integer BackControlCount() override { return ControlCount(); }

  // The flat border in its raised form and painted away.
  virtual void RestoreBorderFront();
  virtual void RestoreBorderBack();
  virtual void DrawThemeBevel(TVLKThemeMode Mode, TCanvas* ACanvas, const TRect& R);

  void Dispatch(TMessage& Message) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  // The opaque state follows Transparent and a themed ParentBackground; true when it changed.
  bool CheckOpaqueState();
  virtual void DoThemeChanged();
  virtual void DoMove();
  virtual void DoForwardBackFX() {}
  virtual void DoFlatChanged() {}
  virtual void FillControl();
  // Repaints a strip of background (the flat border painted away).
  void RepBack(const TRect& R);
  virtual void GetIMLChange(TObject* Sender) { GetChange(Sender); }
  bool SetImageListLow(TCustomImageList* Value);
  void SetIndex(Integer Index, Integer Value);
  // The face controller heard that the state changed.
  void TellFaceController();
  void DropBackFXBuffer();

  void DefineProperties(TFiler* Filer) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  virtual void PaintContent() {}
  void DoEnter() override;
  void DoExit() override;
  void MouseEnter() override;
  void MouseExit() override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void WMKillFocus(TWMKillFocus& Message) override;
  void WMEraseBkgnd(TWMEraseBkgnd& Message) override;
  void WMSize(TWMSize& Message) override;
  virtual void WMMove(TWMMove& Message);
  virtual void WMNCHitTest(TMessage& Message);
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void CMSysColorChange(TMessage& Message) override;

  bool FAutoBring = true;
  bool FInternalMouseAbove = false;
  bool FFwdBackFX = false;
  bool FMouseAbove = false;
  bool FEntered = false;
  bool FFlat = false;
  bool FTransparent = false;
  bool FCtl3D = true;
  TCustomImageList* FImageList = nullptr;
  Integer FIndex = 0;
  Integer FListIndex = 0;
  std::unique_ptr<TChangeLink> FChangeLink;
  TNotifyEvent FOnAfterEnter;
  TNotifyEvent FOnAfterExit;
  bool FAllowMove = false;
  bool FAllowSize = false;
  bool FShowGrip = false;
  bool FMoving = false;
  bool FWindowed = false;
  bool FLocked = false;
  Byte FBorderSense = 4;
  TNotifyEvent FOnMove;
  TVLKFaceController* FFaceController = nullptr;
  std::unique_ptr<TVLKBitmapEffectObject> FBackFX;
  bool FThemeGlobalMode = false;
  TVLKThemeMode FThemeMode = ttmPlatform;
  bool FParentThemeMode = true;
};

// ---------------------------------------------------------------------------------------------
class TVLKBaseControl : public TGraphicControl, public IVLKComponent {
  MORVELT_CLASS(TVLKBaseControl, TGraphicControl)
public:
  explicit TVLKBaseControl(TComponent* AOwner);
  ~TVLKBaseControl() override = default;
  virtual bool GetEmpty() { return true; }
  TVLKPackageID getVLKPackage() override { return vpkPanels; }
  const TVLKAboutVar& About() const { return FAbout; }
  void SetAbout(const TVLKAboutVar&) {}
  // About is shown, never stored.
  bool StoreAbout() const { return false; }
  MORVELT_EVENT(TNotifyEvent, OnMouseEnter)
  MORVELT_EVENT(TNotifyEvent, OnMouseExit)

protected:
  virtual void MouseEnter();
  virtual void MouseExit();
  void CMMouseEnter(TCMMouseEnterLeave& Message) override;
  void CMMouseLeave(TCMMouseEnterLeave& Message) override;
  void Paint() override;
  void FillControl();

  TVLKAboutVar FAbout;
  TNotifyEvent FOnMouseEnter;
  TNotifyEvent FOnMouseExit;
};

enum TVLKBoundsChangeState { bcSize, bcPos };
using TVLKBoundsChangeStates = Set<TVLKBoundsChangeState, 8>;
using TVLKOnBoundsChangeEvent = TEvent<void(TObject* Sender, TVLKBoundsChangeStates State)>;

class TVLKBaseGraphicControl : public TVLKBaseControl, public IVLKBackground {
  MORVELT_CLASS(TVLKBaseGraphicControl, TVLKBaseControl)
public:
  explicit TVLKBaseGraphicControl(TComponent* AOwner);
  ~TVLKBaseGraphicControl() override;

  void BeginUpdate() { ++FUpdateCount; }
  // Closes one level, with no lower bound: after an unbalanced call the counter is negative.
  void EndUpdate(bool Repaint);
  bool IsUpdating() const { return FUpdateCount > 0; }
  Integer UpdateCount() const { return FUpdateCount; }

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TVLKThemeMode ThemeMode() const { return FThemeMode; }
  void SetThemeMode(TVLKThemeMode Value);
  bool ThemeGlobalMode() const { return FThemeGlobalMode; }
  void SetThemeGlobalMode(bool Value);
  bool ParentThemeMode() const { return FParentThemeMode; }
  void SetParentThemeMode(bool Value);
  bool get_CtlXP() const { return FThemeMode == ttmPlatform; }
  void set_CtlXP(bool Value);
  TVLKThemeMode UseThemeMode();
  bool IsThemed() { return UseThemeMode() != ttmNone; }
  // R's two corners from client to screen coordinates.
  void GetScreenRect(TRect& R);

  TCustomImageList* ImageList() const { return FImageList; }
  virtual void SetImageList(TCustomImageList* Value);
  Integer ImageIndex() const { return FIndex; }
  void SetImageIndex(Integer Value) { SetIndex(0, Value); }
  Integer ListIndex() const { return FListIndex; }
  void SetListIndex(Integer Value) { SetIndex(1, Value); }
  virtual bool IsImageListStored();
  virtual bool IsImageIndexStored() { return true; }
  bool IMLEmpty();
  TVLKBitmapEffectObject* BackFX() const { return FBackFX.get(); }
  void SetBackFX(TVLKBitmapEffectObject* Value) { FBackFX->Assign(Value); }
  bool Painting() const { return FPaintingFlag; }

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  virtual void GetChange(TObject* Sender);
  // A transparent control is invalidated (its parent paints the area first); an opaque one
  // paints at once. Nothing while updating or without a parent window.
  void InvalidateControl();
  MORVELT_EVENT(TVLKOnBoundsChangeEvent, OnBoundsChange)

  // IVLKBackground (a client only).
  TBitmap* BackBitmap() override;
  bool BackBitmapCheck() override;
  bool BackDrawArea(TCanvas* Canvas, const TRect& Dest, const TPoint& Src,
                    Cardinal Flags) override;
  bool isTransparentSet() override { return FTransparent; }
  TPoint BackMapPoint(const TPoint& P) override;
  HPALETTE BackBitmapPalette() override { return VLKBackBitmapPalette(this); }
  void BackUpdate() override;
  TControl* BackControl(Integer) override { return nullptr; }
  Integer BackControlCount() override { return 0; }

  void Dispatch(TMessage& Message) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  virtual bool CheckOptimized();
  virtual void DoThemeChanged();
  virtual void BoundsChange(TVLKBoundsChangeStates State);
  virtual void GetIMLChange(TObject* Sender) { GetChange(Sender); }
  void SetIndex(Integer Index, Integer Value);
  void DefineProperties(TFiler* Filer) override;

  TVLKOnBoundsChangeEvent FOnBoundsChange;
  Integer FUpdateCount = 0;
  bool FTransparent = true;
  TCustomImageList* FImageList = nullptr;
  Integer FIndex = 0;
  Integer FListIndex = 0;
  std::unique_ptr<TChangeLink> FChangeLink;
  std::unique_ptr<TVLKBitmapEffectObject> FBackFX;
  bool FThemeGlobalMode = false;
  bool FParentThemeMode = true;
  TVLKThemeMode FThemeMode = ttmNone;
  bool FPaintingFlag = false;
};
