// The control tree: TControl (a rectangle in a parent), TWinControl (has a window handle, takes
// the focus and holds child controls), TCustomControl (a windowed control that paints itself on
// its canvas) and TGraphicControl (no window: paints on its parent's surface after the parent).
//
// Owner and parent are kept apart: the owner (TComponent) frees the control, the parent shows
// it. A parent also frees the children still inside it when it is destroyed.
//
// Messages travel by number: Perform sends a TMessage to WindowProc (WndProc unless hooked),
// which hands it to Dispatch; Dispatch calls the handler for the number or DefaultHandler.
// Handlers are virtual methods; a descendant overrides one and calls the inherited one.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ComponentBase.h"
#include "Graphics.h"
#include "Messages.h"
#include "UITypes.h"

class TControl;
class TWinControl;
class TCustomForm;
class IControlHost;
class TControlCanvas;
class TPopupMenu;
class TActionLink;
class TBasicAction;

enum TControlStyleItem {
  csAcceptsControls,
  csCaptureMouse,
  csDesignInteractive,
  csClickEvents,
  csFramed,
  csSetCaption,
  csOpaque,
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,
  csReplicatable,
  csNoStdEvents,
  csDisplayDragImage,
  csReflector,
  csActionClient,
  csMenuEvents,
  csNeedsBorderPaint,
  csParentBackground,
  csPannable,
  csAlignWithMargins,
  csGestures,
  csPaintBlackOpaqueOnGlass,
  csOverrideStylePaint
};
using TControlStyle = Set<TControlStyleItem, 32>;

enum TControlStateItem {
  csLButtonDown,
  csClicked,
  csPalette,
  csReadingState,
  csAlignmentNeeded,
  csFocusing,
  csCreating,
  csPaintCopy,
  csCustomPaint,
  csDestroyingHandle,
  csDocking,
  csDesignerHide,
  csPanning,
  csRecreating,
  csAligning,
  csGlassPaint,
  csPrintClient
};
using TControlState = Set<TControlStateItem, 32>;

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateItem, 8>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
MORVELT_ENUM_NAMES(TAlign, u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient",
                   u"alCustom")
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
MORVELT_ENUM_NAMES(TBiDiMode, u"bdLeftToRight", u"bdRightToLeft", u"bdRightToLeftNoAlign",
                   u"bdRightToLeftReadingOnly")
enum TTextLayout { tlTop, tlCenter, tlBottom };
MORVELT_ENUM_NAMES(TTextLayout, u"tlTop", u"tlCenter", u"tlBottom")
// The input method's mode for a control. Kept for the programs that set it; the desktop's
// input method decides on Linux, so it changes nothing.
enum TImeMode {
  imDisable,
  imClose,
  imOpen,
  imDontCare,
  imSAlpha,
  imAlpha,
  imHira,
  imSKata,
  imKata,
  imChinese,
  imSHanguel,
  imHanguel
};


using TWndMethod = TEvent<void(TMessage&)>;
using TMouseEvent =
    TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, Integer X, Integer Y)>;
using TKeyEvent = TEvent<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, Char& Key)>;
using TMouseWheelEvent = TEvent<void(TObject* Sender, TShiftState Shift, Integer WheelDelta,
                                     TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent =
    TEvent<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

// The state of Shift, Ctrl and Alt for the key or mouse event being handled.
TShiftState KeyboardStateToShiftState();
// Shift state of a key message: Alt from its key data, Shift and Ctrl from the keyboard state.
TShiftState KeyDataToShiftState(LPARAM KeyData);
// Negative while the key (VK_SHIFT, VK_CONTROL, VK_MENU) is down, as the platform reports it.
SmallInt GetKeyState(Integer VirtKey);
// Sets the modifier state the next handlers see (the input translation does this per event).
void SetKeyboardShiftState(TShiftState Shift);
// The toggle state of VK_CAPITAL, VK_NUMLOCK and VK_SCROLL (GetKeyState's low bit). The desktop
// does not tell it portably, so it comes from a replaceable provider: off unless set (tests and
// a platform integration install one).
using TKeyToggleProvider = TEvent<bool(Integer VirtKey)>;
void SetKeyToggleProvider(TKeyToggleProvider Provider);

// The control that receives the mouse until it is released (nullptr for none).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);
// Tells the control holding the mouse capture to drop what it was doing and releases the capture
// (before an error box or a modal form takes over the input).
void CancelCapture();

// True when Key is the accelerator letter of Caption ("&Ano" has A), case-insensitive.
bool IsAccel(Char Key, const String& Caption);

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
MORVELT_ENUM_NAMES(TAnchorKind, u"akLeft", u"akTop", u"akRight", u"akBottom")
using TAnchors = Set<TAnchorKind, 8>;

// Limits of a control's size (0: none); a change applies them at once.
class TSizeConstraints : public TPersistent {
  MORVELT_CLASS_PROPS(TSizeConstraints, TPersistent)
public:
  Integer MinWidth() const { return FMinWidth; }
  void SetMinWidth(Integer Value) { Set(FMinWidth, Value); }
  Integer MinHeight() const { return FMinHeight; }
  void SetMinHeight(Integer Value) { Set(FMinHeight, Value); }
  Integer MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(Integer Value) { Set(FMaxWidth, Value); }
  Integer MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(Integer Value) { Set(FMaxHeight, Value); }
  // Width and height within the limits.
  void Apply(Integer& W, Integer& H) const;
  MORVELT_EVENT(TNotifyEvent, OnChange)

private:
  void Set(Integer& Field, Integer Value) {
    if (Value < 0) Value = 0;
    if (Field == Value) return;
    Field = Value;
    if (FOnChange) FOnChange(this);
  }
  Integer FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
  TNotifyEvent FOnChange;
};

class TControl : public TComponent {
  MORVELT_CLASS(TControl, TComponent)
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  void BeforeDestruction() override;

  // Tree.
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  bool HasParent() const { return FParent != nullptr; }

  // Geometry, in the parent's client coordinates.
  Integer Left() const { return FLeft; }
  Integer Top() const { return FTop; }
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  void SetLeft(Integer Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(Integer Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(Integer Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(Integer Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  virtual void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
  virtual TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }
  Integer ClientWidth() const { return ClientRect().Width(); }
  Integer ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(Integer Value) { SetClientSize(Value, ClientHeight()); }
  void SetClientHeight(Integer Value) { SetClientSize(ClientWidth(), Value); }
  virtual void SetClientSize(Integer W, Integer H);
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(const TPoint& P) const;
  TPoint ScreenToClient(const TPoint& P) const;
  // Position of the client area's top-left corner in the client area of the top-level form.
  virtual TPoint FormClientOrigin() const;
  // The host a window at the top of a tree is (a form fills it in); nullptr for the others.
  virtual IControlHost* OwnHost() const { return nullptr; }
  // The part of the form's client area where this control's window (non-client area
  // included) can be seen, clipped by its parents' client areas; empty when it cannot be seen.
  TRect VisibleFormRect() const;
  // The same for the client area only: where the control's canvas can draw.
  TRect VisibleClientFormRect() const;
  // Where the client area starts inside the control's own rectangle (the width of the
  // non-client parts at the left and the top: borders, edges).
  virtual TPoint ClientOffset() const { return {0, 0}; }

  // State.
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  // Visible here and in every parent up to a visible form.
  bool IsShowing() const;
  String Caption() const { return GetText(); }
  void SetCaption(const String& Value) { SetText(Value); }
  String Text() const { return GetText(); }
  virtual String GetText() const { return FText; }
  virtual void SetText(const String& Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  // The control's font follows the desktop's icon font (Screen->IconFont), also when the
  // system fonts change (CM_SYSFONTCHANGED); setting a font of its own or ParentFont ends it.
  bool DesktopFont() const { return FDesktopFont; }
  void SetDesktopFont(bool Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  const String& Hint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  // With ParentShowHint (the default) ShowHint is the parent's; setting ShowHint clears it.
  // Whenever the control's ShowHint changes (its own, ParentShowHint, or the parent's while
  // following it) the control hears CM_SHOWHINTCHANGED, and its children that follow it too.
  bool ShowHint() const;
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  // The parent's edges the control keeps its distance to when the parent is resized (a
  // control that is not aligned; left and top by default). Set with the control in place.
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TSizeConstraints* Constraints() const { return FConstraints.get(); }
  // The menu a right-button release or the menu key opens (WM_CONTEXTMENU); GetPopupMenu is
  // the place a descendant chooses another one.
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);
  virtual TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
  // The action the control follows (caption, enabled, hint, visible, help context and the
  // click; ActnList.h).
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);
  TActionLink* ActionLink() const { return FActionLink.get(); }
  // The action changed (CheckDefaults: only the control's defaults take the action's values).
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Read inside a windowed control, a control sits in it before its properties are read, so
  // that its tab order and anchors find their place among its siblings (directly in the root
  // only when the stream stores its controls nested: TReader::NestedControls).
  void ReadState(TReader* Reader) override;
  // In a stream whose root stores its controls nested, a control that sits nowhere is marked
  // (NoParent): reading it inside a windowed control must not leave it there.
  void DefineProperties(TFiler* Filer) override;
  // Written nested in its parent when Root owns it and the parent, held by the stream, writes
  // it (a button group keeps its controls out: then the root writes it flat).
  bool StoredInParent(TComponent* Root) override;
  // With ParentBiDiMode (the default) the control takes its parent's BiDiMode when it is
  // inserted and whenever the parent's changes; setting BiDiMode clears it, setting it takes
  // the parent's mode at once.
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value);
  bool ParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool Value);
  // A stored form keeps the mode only of a control that does not follow its parent.
  bool IsBiDiModeStored() const { return !FParentBiDiMode; }
  bool UseRightToLeftReading() const { return FBiDiMode != bdLeftToRight; }
  bool UseRightToLeftAlignment() const { return FBiDiMode == bdRightToLeft; }
  Integer HelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer Value) { FHelpContext = Value; }
  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
  TControlState ControlState() const { return FControlState; }
  void SetControlState(TControlState Value) { FControlState = Value; }
  bool MouseCapture() const { return GetCaptureControl() == this; }
  void SetMouseCapture(bool Value);

  // Messages.
  LRESULT Perform(Cardinal Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  // Sends a typed message record; its Result is filled in.
  template <class T>
  requires IsMessageRecord<T> LRESULT Perform(T& Record) {
    TMessage M = ToMessage(Record);
    SendToWindowProc(M);
    Record.Result = M.Result;
    return M.Result;
  }
  // The message entry point; replace it to watch or change the messages (keep the old one and
  // call it for everything not handled).
  const TWndMethod& WindowProc() const { return FWindowProc; }
  void SetWindowProc(TWndMethod Value) { FWindowProc = std::move(Value); }
  virtual void WndProc(TMessage& Message);
  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

  // Painting. Invalidate marks the control's area for the next paint of its form; Update
  // paints what is marked at once; Repaint does both.
  virtual void Invalidate();
  void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  virtual void Click();
  virtual void DblClick();
  // The wheel: OnMouseWheel first; unused, every full notch (120) of the summed delta goes to
  // OnMouseWheelDown or OnMouseWheelUp. True when a handler used it.
  virtual bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos);
  virtual bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
  virtual bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos);

  MORVELT_EVENT(TNotifyEvent, OnClick)
  MORVELT_EVENT(TNotifyEvent, OnDblClick)
  MORVELT_EVENT(TNotifyEvent, OnResize)
  MORVELT_EVENT(TMouseEvent, OnMouseDown)
  MORVELT_EVENT(TMouseEvent, OnMouseUp)
  MORVELT_EVENT(TMouseMoveEvent, OnMouseMove)
  MORVELT_EVENT(TNotifyEvent, OnMouseEnter)
  MORVELT_EVENT(TNotifyEvent, OnMouseLeave)
  MORVELT_EVENT(TMouseWheelEvent, OnMouseWheel)
  MORVELT_EVENT(TMouseWheelUpDownEvent, OnMouseWheelDown)
  MORVELT_EVENT(TMouseWheelUpDownEvent, OnMouseWheelUp)

protected:
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MouseMove(TShiftState Shift, Integer X, Integer Y);
  virtual void Resize();
  // The font object changed (its own change event).
  virtual void FontChanged();
  // Paints the control now on the given canvas (graphic controls; windowed ones paint
  // through WM_PAINT). The canvas's surface is the form's backing image.
  virtual void PaintControl() {}

  // Message handlers.
  virtual void WMLButtonDown(TWMMouse& Message);
  virtual void WMLButtonUp(TWMMouse& Message);
  virtual void WMLButtonDblClk(TWMMouse& Message);
  virtual void WMRButtonDown(TWMMouse& Message);
  virtual void WMRButtonUp(TWMMouse& Message);
  virtual void WMRButtonDblClk(TWMMouse& Message);
  virtual void WMMButtonDown(TWMMouse& Message);
  virtual void WMMButtonUp(TWMMouse& Message);
  virtual void WMMButtonDblClk(TWMMouse& Message);
  virtual void WMMouseMove(TWMMouse& Message);
  virtual void WMCancelMode(TWMCancelMode& Message);
  virtual void WMSetText(TWMSetText& Message);
  virtual void CMEnabledChanged(TCMEnabledChanged& Message);
  virtual void CMVisibleChanged(TMessage& Message);
  virtual void CMFontChanged(TCMFontChanged& Message);
  virtual void CMColorChanged(TMessage& Message);
  virtual void CMTextChanged(TCMTextChanged& Message);
  virtual void CMParentFontChanged(TCMParentFontChanged& Message);
  virtual void CMParentColorChanged(TMessage& Message);
  virtual void CMSysFontChanged(TMessage& Message);
  virtual void CMMouseEnter(TCMMouseEnterLeave& Message);
  virtual void CMMouseLeave(TCMMouseEnterLeave& Message);
  virtual void CMHitTest(TCMHitTest& Message);
  virtual void WMCaptureChanged(TWMCaptureChanged& Message);
  virtual void CMBiDiModeChanged(TMessage& Message);
  virtual void CMParentBiDiModeChanged(TMessage& Message);
  // ShowHint changed: nothing here; a parent passes it on to its children.
  virtual void CMShowHintChanged(TMessage& Message);
  // The parent's ShowHint changed: a control that follows it hears CM_SHOWHINTCHANGED.
  virtual void CMParentShowHintChanged(TMessage& Message);
  virtual void WMMouseWheel(TWMMouseWheel& Message);
  virtual void CMMouseWheel(TCMMouseWheel& Message);
  virtual void WMSetCursor(TWMSetCursor& Message);
  virtual void CMCancelMode(TCMCancelMode& Message);
  // WM_CONTEXTMENU: the pointer on the screen, or -1, -1 from the keyboard (the menu opens at
  // the control's corner); unanswered, the parent is asked.
  virtual void WMContextMenu(TWMContextMenu& Message);
  // The link made when the control gets an action.
  virtual std::unique_ptr<TActionLink> CreateActionLink();

  // Canvas support for descendants: the surface of this control in its form (its client area),
  // and the surface of its whole window, non-client area included.
  virtual TCanvasSurface ControlSurface() const;
  TCanvasSurface WindowSurface() const;
  void SurfaceDrawn(const TRect& ImageRect) const;
  // The window this control's tree hangs from (a form or a pop-up), as the control base sees
  // it (ControlHost.h); nullptr when the tree hangs from none.
  IControlHost* Host() const;
  // The top of this control's tree (itself without a parent).
  TControl* RootControl() const;
  // The host while neither it nor this control is being destroyed: what is drawn then is
  // never shown; nullptr otherwise.
  IControlHost* LiveHost() const;

  TControlStyle FControlStyle;
  TControlState FControlState;
  // Set while the form paints this control: the form-client rectangle being painted.
  TRect FPaintClip;
  bool FPainting = false;
  // Set while a paint message carries a device context (a copy being painted, PaintTo): the
  // control's canvases draw there instead of on the form.
  TCanvas* FPaintDC = nullptr;
  bool FDestroying = false;
  TNotifyEvent FOnClick;
  TNotifyEvent FOnDblClick;
  TNotifyEvent FOnResize;
  TMouseEvent FOnMouseDown;
  TMouseEvent FOnMouseUp;
  TMouseMoveEvent FOnMouseMove;
  TNotifyEvent FOnMouseEnter;
  TNotifyEvent FOnMouseLeave;
  TMouseWheelEvent FOnMouseWheel;
  TMouseWheelUpDownEvent FOnMouseWheelDown;
  TMouseWheelUpDownEvent FOnMouseWheelUp;

  friend class TWinControl;
  friend class TCustomForm;
  friend class TControlCanvas;
  friend class TWindowCanvas;
  friend void DrawParentBackground(TWinControl* Control);

private:
  void ExcludeWindowsAbove(TCanvasSurface& S, bool OwnChildren) const;
  void SendToWindowProc(TMessage& Message);
  void DoMouseDown(TWMMouse& Message, TMouseButton Button, TShiftState Shift);
  void DoMouseUp(TWMMouse& Message, TMouseButton Button);
  void FontObjectChanged();

  TWinControl* FParent = nullptr;
  Integer FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  String FText;
  TColor FColor = clWindow;
  bool FParentColor = true;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FDesktopFont = false;
  bool FInFontAssign = false;
  TCursor FCursor = crDefault;
  String FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TAlign FAlign = alNone;
  TAnchors FAnchors = {akLeft, akTop};
  TPopupMenu* FPopupMenu = nullptr;
  std::unique_ptr<TActionLink> FActionLink;
  std::unique_ptr<TSizeConstraints> FConstraints;
  // Distances to the parent's right and bottom edges, for the anchors.
  Integer FAnchorRight = 0, FAnchorBottom = 0;
  bool FAnchoring = false;
  void UpdateAnchorRules();
  friend class TWinControl;
  TBiDiMode FBiDiMode = bdLeftToRight;
  bool FParentBiDiMode = true;
  Integer FHelpContext = 0;
  TWndMethod FWindowProc;
  Integer FWheelAccumulator = 0;
};

// A canvas bound to a control: it draws on the control's form, translated to the control's
// client area and clipped to where the control can be seen.
class TControlCanvas : public TCanvas {
  MORVELT_CLASS(TControlCanvas, TCanvas)
public:
  explicit TControlCanvas(TControl* AControl) : FControl(AControl) {}
  TControl* Control() const { return FControl; }
  TCanvasSurface Surface() const override {
    return FControl->FPaintDC ? FControl->FPaintDC->CurrentSurface() : FControl->ControlSurface();
  }
  void SurfaceChanged(const TRect& ImageRect) override {
    if (FControl->FPaintDC)
      FControl->FPaintDC->SurfaceChanged(ImageRect);
    else
      FControl->SurfaceDrawn(ImageRect);
  }

private:
  TControl* FControl;
};

// A canvas on a part of another one: its origin at (X, Y) of the other, clipped to W x H there
// (the device context a copy of a control is painted on).
class TSubCanvas : public TCanvas {
  MORVELT_CLASS(TSubCanvas, TCanvas)
public:
  TSubCanvas(TCanvas* Target, Integer X, Integer Y, Integer W, Integer H)
      : FTarget(Target), FBounds{X, Y, X + W, Y + H} {}
  TCanvasSurface Surface() const override;
  void SurfaceChanged(const TRect& ImageRect) override { FTarget->SurfaceChanged(ImageRect); }

private:
  TCanvas* FTarget;
  TRect FBounds;
};

// A canvas on a windowed control's whole window, the non-client area included: origin at the
// window's top-left corner (WM_NCPAINT handlers draw borders and scroll bars on it).
class TWindowCanvas : public TCanvas {
  MORVELT_CLASS(TWindowCanvas, TCanvas)
public:
  explicit TWindowCanvas(TControl* AControl) : FControl(AControl) {}
  TControl* Control() const { return FControl; }
  TCanvasSurface Surface() const override {
    return FControl->FPaintDC ? FControl->FPaintDC->CurrentSurface() : FControl->WindowSurface();
  }
  void SurfaceChanged(const TRect& ImageRect) override {
    if (FControl->FPaintDC)
      FControl->FPaintDC->SurfaceChanged(ImageRect);
    else
      FControl->SurfaceDrawn(ImageRect);
  }

private:
  TControl* FControl;
};

// Window styles of a windowed control: the non-client parts around its client area.
constexpr DWORD WS_CHILD = 0x40000000, WS_BORDER = 0x00800000, WS_VSCROLL = 0x00200000,
                WS_HSCROLL = 0x00100000, WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr Integer GWL_STYLE = -16, GWL_EXSTYLE = -20;

// What CreateParams may change before the window is made.
struct TCreateParams {
  DWORD Style = 0;
  DWORD ExStyle = 0;
};

// A scroll bar's range, page and position (SetScrollInfo, GetScrollInfo).
struct TScrollInfo {
  UINT cbSize = sizeof(TScrollInfo);
  UINT fMask = 0;
  Integer nMin = 0;
  Integer nMax = 0;
  UINT nPage = 0;
  Integer nPos = 0;
  Integer nTrackPos = 0;
};
constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8,
               SIF_TRACKPOS = 0x10, SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr UINT ESB_ENABLE_BOTH = 0, ESB_DISABLE_LTUP = 1, ESB_DISABLE_RTDN = 2,
               ESB_DISABLE_BOTH = 3;
// A held arrow or page area repeats its request after the first delay, then every interval
// (on the layer's timers).
constexpr Cardinal ScrollFirstDelay = 250, ScrollRepeatInterval = 50;

struct TWindowScrollState;

class TWinControl : public TControl {
  MORVELT_CLASS(TWinControl, TControl)
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // The window's styles. The non-client area is a 1-px black frame for WS_BORDER, a 2-px sunken
  // edge for WS_EX_CLIENTEDGE (border outside, edge inside) and the scroll bars of WS_VSCROLL
  // (right) and WS_HSCROLL (bottom); the client area is what is left. A change that moves the
  // client area repaints the window and sends WM_SIZE.
  DWORD WindowStyle() const { return FStyle; }
  void SetWindowStyle(DWORD Value) { SetStyles(Value, FExStyle); }
  DWORD WindowExStyle() const { return FExStyle; }
  void SetWindowExStyle(DWORD Value) { SetStyles(FStyle, Value); }
  // The width of the non-client parts on each side (Left, Top, Right, Bottom as sizes).
  TRect NonClientInsets() const;
  TRect ClientRect() const override;
  TPoint ClientOffset() const override;

  // The window's own scroll bars (SB_HORZ, SB_VERT), as the free functions below. A bar shows
  // while its style bit is set; a new window's bar has the range 0..100, no page, position 0.
  // Setting the range or the page shows the bar when it can scroll (Max - Min + 1 > Page and
  // Max > Min) and hides it when it cannot, or with SIF_DISABLENOSCROLL disables it instead.
  // The page is clamped to the range, the position to Min..Max - max(Page - 1, 0). Returns the
  // new position.
  Integer SetScrollInfo(Integer Bar, const TScrollInfo& Info, bool Redraw);
  bool GetScrollInfo(Integer Bar, TScrollInfo& Info) const;
  bool ShowScrollBar(Integer Bar, bool Show);
  bool EnableScrollBar(Integer Bar, UINT Arrows);
  // The bars' rectangles in window coordinates (empty when hidden).
  TRect ScrollBarRect(Integer Bar) const;

  // A stored form: what this control owns that no parent writes (its non-visual components,
  // a control that sits nowhere), then, when it is the root or the root owns it, the controls
  // it parents that the root owns, in z-order;
  // see platform/rtl/README.md, "How a stored form nests its controls".
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  // A windowed root holding controls marks its stream as nested (NestedControls).
  void DefineProperties(TFiler* Filer) override;
  // The controls it parents may be the root's: those the reader makes belong to the root.
  bool HoldsRootControls() const override { return true; }
  // Its controls read, each takes the place in the tab order its stream stores.
  void ReadState(TReader* Reader) override;

  // Children in z-order (painted first to last; the last is on top).
  Integer ControlCount() const { return static_cast<Integer>(FControls.size()); }
  TControl* Controls(Integer Index) const { return FControls.at(Index); }
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  bool ContainsControl(const TControl* Control) const;
  // The child at P (client coordinates), the topmost first; nullptr when none.
  TControl* ControlAtPos(const TPoint& P, bool AllowDisabled, bool AllowWinControls = false) const;

  // The window handle: a process-local number that SendMessage and PostMessage accept.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded();
  void RecreateWnd();

  // Focus and tab order. A place read from a stored form is taken at once and again, in the
  // order of the places, once every control of the parent is read (ReadState): siblings read
  // one after another could not all land on places beyond those already there.
  Integer TabOrder() const;
  void SetTabOrder(Integer Value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  virtual bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();
  // Windowed children in tab order, each followed by its own list.
  void GetTabOrderList(std::vector<TWinControl*>& List) const;
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                               bool CheckParent) const;
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);
  void SelectFirst();

  // Sends the message to every child until one answers with a non-zero result.
  void Broadcast(TMessage& Message);
  // Sends the message (WParam 0, LParam 0) to every child, windowed or not.
  void NotifyControls(Cardinal Msg);

  TBrush* Brush() const { return FBrush.get(); }
  // Every window already paints into its form's backing image: kept for the programs that set
  // it, it changes nothing.
  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
  TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode Value) { FImeMode = Value; }

  void Dispatch(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  void SetEnabled(bool Value) override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

  // Paints this control and its children into the form's backing image, limited to Dirty
  // (form-client coordinates).
  void PaintTree(const TRect& Dirty);
  // Paints a copy of the window (its frame, background, contents and children) on Canvas with
  // its top-left corner at (X, Y): csPaintCopy is set meanwhile and WM_ERASEBKGND and WM_PAINT
  // carry the device context. The form's image is not touched; the caret is not drawn.
  void PaintTo(TCanvas* Canvas, Integer X, Integer Y);
  // Scrolls the pixels of Rect (client coordinates; the whole client area when null) by DX, DY
  // within the backing image and invalidates only the strip the move exposed. Child windows
  // stay where they are (the callers scroll contents drawn by the control itself).
  void ScrollBy(Integer DX, Integer DY, const TRect* Rect = nullptr);

  MORVELT_EVENT(TKeyEvent, OnKeyDown)
  MORVELT_EVENT(TKeyEvent, OnKeyUp)
  MORVELT_EVENT(TKeyPressEvent, OnKeyPress)
  MORVELT_EVENT(TNotifyEvent, OnEnter)
  MORVELT_EVENT(TNotifyEvent, OnExit)

protected:
  // The styles the window is made with: the current ones come in, a descendant adds or removes
  // bits (a border, scroll bars). Called when the handle is made (also by RecreateWnd).
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateHandle();
  virtual void CreateWnd();
  virtual void DestroyHandle();
  virtual void DestroyWnd();
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  virtual void KeyPress(Char& Key);
  // The key routines: form preview first, then this control; true when the key was consumed.
  bool DoKeyDown(TWMKey& Message);
  bool DoKeyUp(TWMKey& Message);
  bool DoKeyPress(TWMKey& Message);
  virtual void DoEnter();
  virtual void DoExit();
  // Paints the window's own content (a custom control's Paint).
  virtual void PaintWindow() {}
  // The part of the client area the aligned children share (a container narrows it for its
  // own frame or bevel); the client rectangle by default.
  virtual void AdjustClientRect(TRect& Rect);
  virtual void AlignControls(TControl* AControl, TRect& Rect);
  // Aligns the children again; AControl, the one whose alignment or bounds changed, wins a tie
  // of positions.
  void Realign(TControl* AControl = nullptr);

  virtual void CNKeyDown(TWMKey& Message);
  virtual void CNKeyUp(TWMKey& Message);
  virtual void CNChar(TWMKey& Message);
  virtual void WMKeyDown(TWMKey& Message);
  virtual void WMKeyUp(TWMKey& Message);
  virtual void WMChar(TWMKey& Message);
  virtual void WMSysKeyDown(TWMKey& Message);
  virtual void WMSysKeyUp(TWMKey& Message);
  virtual void WMSysChar(TWMKey& Message);
  virtual void WMSetFocus(TWMSetFocus& Message);
  virtual void WMKillFocus(TWMKillFocus& Message);
  virtual void WMGetDlgCode(TWMGetDlgCode& Message);
  virtual void WMEraseBkgnd(TWMEraseBkgnd& Message);
  virtual void WMPaint(TMessage& Message);
  // Paints the non-client area on a window canvas: the border, the client edge and the
  // scroll bars.
  virtual void WMNCPaint(TMessage& Message);
  // The window's scroll bars ask for scrolling: pressed arrows (SB_LINEUP/DOWN), the track
  // beside the thumb (SB_PAGEUP/DOWN), both repeating while held; a dragged thumb
  // (SB_THUMBTRACK per new position, SB_THUMBPOSITION at the release); SB_ENDSCROLL at the end.
  // The bar does not move itself: the handler sets the new position.
  virtual void WMHScroll(TWMScroll& Message);
  virtual void WMVScroll(TWMScroll& Message);
  void WndProc(TMessage& Message) override;
  virtual void WMSize(TWMSize& Message);
  virtual void WMWindowPosChanged(TWMWindowPosChanged& Message);
  // A child's notification (LParam its handle) goes back to that child as CN_COMMAND, where
  // the control handles its own notifications; unanswered, the default handling runs.
  virtual void WMCommand(TWMCommand& Message);
  // WParam 0 suspends the window's painting (children included), 1 resumes it and repaints.
  virtual void WMSetRedraw(TMessage& Message);
  virtual void CMDialogKey(TWMKey& Message);
  virtual void CMDialogChar(TWMKey& Message);
  virtual void CMChildKey(TCMChildKey& Message);
  virtual void CMEnter(TMessage& Message);
  virtual void CMExit(TMessage& Message);
  virtual void CMFocusChanged(TCMFocusChanged& Message);
  virtual void CMShowingChanged(TMessage& Message);
  // The border (style or width) changed: the client area is laid out and painted again.
  virtual void CMBorderChanged(TMessage& Message);
  // A control with its own 3D setting (edits, grids) changed it and laid out its border anew;
  // descendants that draw the border themselves follow here.
  virtual void CMCtl3DChanged(TCMCtl3DChanged& Message);
  // The system colours changed (WM_SYSCOLORCHANGE): passed on to every child. The colours are
  // fixed here, so nothing repaints.
  virtual void CMSysColorChange(TMessage& Message);
  void CMColorChanged(TMessage& Message) override;
  void CMFontChanged(TCMFontChanged& Message) override;
  void CMVisibleChanged(TMessage& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void CMBiDiModeChanged(TMessage& Message) override;
  void CMShowHintChanged(TMessage& Message) override;
  // The system fonts changed: the control and then every child.
  void CMSysFontChanged(TMessage& Message) override;

  TKeyEvent FOnKeyDown;
  TKeyEvent FOnKeyUp;
  TKeyPressEvent FOnKeyPress;
  TNotifyEvent FOnEnter;
  TNotifyEvent FOnExit;

  friend class TControl;
  friend class TCustomForm;
  friend void DrawParentBackground(TWinControl* Control);

private:
  // Root, written as a stream's root, stores at least one control (its stream is nested).
  static bool StoresControlsNested(TWinControl* Root);
  void AddChild(TControl* Control);
  void RemoveChild(TControl* Control);
  // The window that sees this control's keys first (a form with KeyPreview); nullptr for none.
  TWinControl* KeyPreviewWindow() const;

  std::vector<TControl*> FControls;    // every child, z-order
  std::vector<TWinControl*> FTabList;  // windowed children, tab order
  void SetStyles(DWORD Style, DWORD ExStyle);
  TWindowScrollState& ScrollState() const;
  // The mouse on the non-client area and while a scroll bar is tracked; true when taken.
  bool ScrollBarMouse(TMessage& Message);
  void DrawScrollBars(TCanvas* Canvas);
  void InvalidateScrollBar(Integer Bar);
  void ScrollBarTick();
  void EndScrollTracking(bool Notify);
  mutable std::unique_ptr<TWindowScrollState> FScroll;
  HWND FHandle = 0;
  DWORD FStyle = WS_CHILD;
  DWORD FExStyle = 0;
  bool FTabStop = false;
  // The place in the tab order read from a stored form, until the parent's controls are read.
  Integer FReadTabOrder = -1;
  bool FRedrawOff = false;
  bool FDoubleBuffered = false;
  TImeMode FImeMode = imDontCare;
  std::unique_ptr<TBrush> FBrush;
};

// A windowed control that draws itself: Paint on Canvas.
class TCustomControl : public TWinControl {
  MORVELT_CLASS(TCustomControl, TWinControl)
public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return FCanvas.get(); }

protected:
  virtual void Paint() {}
  void PaintWindow() override;

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// A control without a window: it paints on its parent's surface, after its parent.
class TGraphicControl : public TControl {
  MORVELT_CLASS(TGraphicControl, TControl)
public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return FCanvas.get(); }

protected:
  virtual void Paint() {}
  void Dispatch(TMessage& Message) override;
  virtual void WMPaint(TMessage& Message);

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// The styles of a window (GWL_STYLE, GWL_EXSTYLE); 0 for an unknown handle. Setting returns
// the old value.
LONG_PTR GetWindowLong(HWND Wnd, Integer Index);
LONG_PTR SetWindowLong(HWND Wnd, Integer Index, LONG_PTR Value);

// Paints the parent's background (its erase, its paint and its graphic children) into the
// client area of a transparent windowed control (csParentBackground without csOpaque), so the
// parent shows through it (ParentBackground.cpp).
void DrawParentBackground(TWinControl* Control);
// The window a parent background is being painted for: the parent's drawing is not clipped by
// it (nullptr outside that painting).
const TControl* ParentBackgroundTarget();
// The window scroll bars of a handle (SB_HORZ, SB_VERT; SB_BOTH for ShowScrollBar and
// EnableScrollBar). SetScrollPos returns the old position.
Integer SetScrollInfo(HWND Wnd, Integer Bar, const TScrollInfo& Info, bool Redraw);
bool GetScrollInfo(HWND Wnd, Integer Bar, TScrollInfo& Info);
Integer SetScrollPos(HWND Wnd, Integer Bar, Integer Pos, bool Redraw);
Integer GetScrollPos(HWND Wnd, Integer Bar);
bool SetScrollRange(HWND Wnd, Integer Bar, Integer Min, Integer Max, bool Redraw);
bool GetScrollRange(HWND Wnd, Integer Bar, Integer& Min, Integer& Max);
bool ShowScrollBar(HWND Wnd, Integer Bar, bool Show);
bool EnableScrollBar(HWND Wnd, UINT Bar, UINT Arrows);

// The form a control sits on (its topmost windowed parent when that is a form); nullptr when
// it is not on a form.
TCustomForm* GetParentForm(const TControl* Control);
// The control owning a window handle; nullptr for an unknown or destroyed handle.
TWinControl* FindControl(HWND Handle);
