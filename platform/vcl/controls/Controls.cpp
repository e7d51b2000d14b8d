/*
 * Implements the base control of the widget tree: its geometry and the form-relative rectangles
 * taken from it, property setters that report changes as messages, message routing, the painting
 * surfaces cut from the host's backing image, and how its parent placement is written to and read
 * from streams. Every notification goes through Perform, which calls FWindowProc (WndProc unless
 * replaced); WndProc adjusts mouse messages, then Dispatch picks a handler by message id or falls
 * back to DefaultHandler. The top-level window is reached only through the IControlHost found at
 * the root of the parent chain, and the optional floors only through the ControlHostHooks table.
 * The mouse capture and the keyboard modifier state are globals in this file, shared by every
 * control, so only one control holds the mouse at a time.
 */
#include "Controls.h"

#include <algorithm>

#include "ActionLink.h"
#include "ComponentStreams.h"
#include "ControlHost.h"
#include "FrameworkConsts.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "SysUtils.h"
#include "Threads.h"

namespace {
// Modifier keys as last given to SetKeyboardShiftState. Key-state queries read it, and MouseShift
// takes Alt from it, because the mouse message's key flags have no Alt bit.
TShiftState GKeyboardShift;
// The single control that receives the mouse while captured. The destructor clears it, so it does
// not go on naming a control being destroyed.
TControl* GCaptureControl = nullptr;

// Maps the mouse message's key flags onto a shift set. For example, Keys = MK_SHIFT | MK_LBUTTON
// gives {ssShift, ssLeft}, with ssAlt added only when the keyboard state holds it.
TShiftState MouseShift(WPARAM Keys) {
  TShiftState S;
  if (Keys & MK_SHIFT) S += ssShift;
  if (Keys & MK_CONTROL) S += ssCtrl;
  if (Keys & MK_LBUTTON) S += ssLeft;
  if (Keys & MK_RBUTTON) S += ssRight;
  if (Keys & MK_MBUTTON) S += ssMiddle;
  if (GKeyboardShift.Contains(ssAlt)) S += ssAlt;
  return S;
}
}  // namespace

// A function-local static is built on its first call, so floors can fill in their entries while
// their units start, whatever order static initialisation runs in.
TControlHostHooks& ControlHostHooks() {
  static TControlHostHooks Hooks;
  return Hooks;
}

TShiftState KeyboardStateToShiftState() { return GKeyboardShift; }

// Shift and Ctrl come from the global keyboard state, but Alt comes from the message's own AltMask
// bit, so a key message reports Alt as it was when that key was sent.
TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState S;
  if (GKeyboardShift.Contains(ssShift)) S += ssShift;
  if (GKeyboardShift.Contains(ssCtrl)) S += ssCtrl;
  if (KeyData & AltMask) S += ssAlt;
  return S;
}

// Stays empty until SetKeyboardShiftState's sibling SetKeyToggleProvider stores a provider. While
// it is empty, every toggle key reads as off.
static TKeyToggleProvider& KeyToggles() {
  static TKeyToggleProvider P;
  return P;
}

void SetKeyToggleProvider(TKeyToggleProvider Provider) { KeyToggles() = std::move(Provider); }

// Reports modifiers as -128 (high bit set, key down) or 0, and the lock keys as 1 (on) or 0
// through the provider. Any other virtual key reads 0.
SmallInt GetKeyState(Integer VirtKey) {
  switch (VirtKey) {
    case VK_SHIFT: return GKeyboardShift.Contains(ssShift) ? -128 : 0;
    case VK_CONTROL: return GKeyboardShift.Contains(ssCtrl) ? -128 : 0;
    case VK_MENU: return GKeyboardShift.Contains(ssAlt) ? -128 : 0;
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return KeyToggles() && KeyToggles()(VirtKey) ? 1 : 0;
    default: return 0;
  }
}

void SetKeyboardShiftState(TShiftState Shift) { GKeyboardShift = Shift; }

TControl* GetCaptureControl() { return GCaptureControl; }

// Setting the current holder again does nothing. Otherwise the global changes first, and only then
// does the old holder get WM_CAPTURECHANGED naming the new one, so its handler already sees the
// new state.
void SetCaptureControl(TControl* Control) {
  if (GCaptureControl == Control) return;
  TControl* Old = GCaptureControl;
  // A control inside an open pop-up that gives the mouse back gives it to the pop-up.
  if (!Control && Old && ControlHostHooks().PopupCaptureFallback) {
    // On release, the hook may name the pop-up that contains the old holder. The capture then
    // moves to that pop-up instead of being dropped, and the old holder is told about the pop-up.
    if (TControl* P = ControlHostHooks().PopupCaptureFallback(Old)) {
      GCaptureControl = P;
      TWMCaptureChanged Told{.NewCapture = P};
      Old->Perform(Told);
      return;
    }
  }
  GCaptureControl = Control;
  if (Old) {
    TWMCaptureChanged Told{.NewCapture = Control};
    Old->Perform(Told);
  }
}

void CancelCapture() {
  // Open pop-ups close first (they give the capture back as they go).
  if (ControlHostHooks().CancelPopups) ControlHostHooks().CancelPopups();
  // Whatever still holds the mouse after the pop-ups have closed gets WM_CANCELMODE first, so it
  // can end its own mode (WMCancelMode clears csClicked). It is then released, and that release is
  // a no-op if the handler already let go.
  if (TControl* C = GCaptureControl) {
    TWMCancelMode Cancel;
    C->Perform(Cancel);
    SetCaptureControl(nullptr);
  }
}

// Only the first single '&' decides, and "&&" stands for a literal ampersand and is skipped. For
// example, Caption "Save && &Exit" with Key 'e' passes over "&&", reaches "&E" and matches. A
// trailing '&' has no letter after it, so the loop ends and returns false.
bool IsAccel(Char Key, const String& Caption) {
  // Case folding by the letter tables: in Latin Extended-A the capitals are not always the
  // even code (Ň U+0147, Ž U+017D).
  for (std::size_t I = 0; I + 1 < Caption.size(); ++I) {
    if (Caption[I] != u'&') continue;
    if (Caption[I + 1] == u'&') {
      ++I;
      continue;
    }
    return AnsiUpCase(Caption[I + 1]) == AnsiUpCase(Key);
  }
  return false;
}

// Null for a null control, and null when the root of its tree has no host.
TCustomForm* GetParentForm(const TControl* Control) {
  if (!Control) return nullptr;
  const TControl* C = Control;
  while (C->Parent()) C = C->Parent();
  IControlHost* Host = C->OwnHost();
  return Host ? Host->HostForm() : nullptr;
}

// ---------------------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(new TFont) {
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  // Any change to the font object comes back through FontObjectChanged, which decides whether the
  // parent and desktop font following ends.
  FFont->SetOnChange([this](TObject*) { FontObjectChanged(); });
  FWindowProc = MakeMethod(this, &TControl::WndProc);
  FConstraints.reset(new TSizeConstraints);
  // New limits take effect at once: the current bounds go back through SetBounds, which applies
  // them. Nothing happens when the clamped size equals the current one.
  FConstraints->SetOnChange([this](TObject*) { SetBounds(FLeft, FTop, FWidth, FHeight); });
}

// A stored control keeps its limits; none set (0) is not written.
MORVELT_PUBLISHED(
    TSizeConstraints,
    Published<&TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth>(u"MinWidth",
                                                                          u"TConstraintSize")
        .Default(0),
    Published<&TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight>(u"MinHeight",
                                                                            u"TConstraintSize")
        .Default(0),
    Published<&TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth>(u"MaxWidth",
                                                                          u"TConstraintSize")
        .Default(0),
    Published<&TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight>(u"MaxHeight",
                                                                            u"TConstraintSize")
        .Default(0))

void TSizeConstraints::Apply(Integer& W, Integer& H) const {
  // Maximums clamp first and minimums last, so a minimum above the maximum wins. For example,
  // MinWidth 50 with MaxWidth 40 and W = 100 gives 40, then 50. A maximum of 0 sets no limit, and
  // a minimum of 0 never raises a non-negative size.
  if (FMaxWidth > 0 && W > FMaxWidth) W = FMaxWidth;
  if (FMaxHeight > 0 && H > FMaxHeight) H = FMaxHeight;
  if (W < FMinWidth) W = FMinWidth;
  if (H < FMinHeight) H = FMinHeight;
}

void TControl::SetAnchors(TAnchors Value) {
  FAnchors = Value;
  UpdateAnchorRules();
}

// Records the distances from the parent's client right and bottom edges. For example, a client
// width of 300 with Left 20 and Width 100 gives FAnchorRight 180. Nothing is recorded without a
// parent or while FAnchoring is set, so the stored distances stay unchanged.
void TControl::UpdateAnchorRules() {
  if (!FParent || FAnchoring) return;
  TRect R = FParent->ClientRect();
  FAnchorRight = R.Width() - (FLeft + FWidth);
  FAnchorBottom = R.Height() - (FTop + FHeight);
}

TControl::~TControl() {
  // The flag is set first so that LiveHost and the surfaces refuse the host during the removal
  // below. The capture is dropped directly, without WM_CAPTURECHANGED.
  FDestroying = true;
  if (GCaptureControl == this) GCaptureControl = nullptr;
  if (ControlHostHooks().ControlDestroyed) ControlHostHooks().ControlDestroyed(this);
  if (FParent) FParent->RemoveControl(this);
}

// Sets the destroying flag before the component teardown starts, earlier than the destructor would
// set it.
void TControl::BeforeDestruction() {
  FDestroying = true;
  TComponent::BeforeDestruction();
}

TControl* TControl::RootControl() const {
  const TControl* C = this;
  while (C->FParent) C = C->FParent;
  return const_cast<TControl*>(C);
}

IControlHost* TControl::Host() const { return RootControl()->OwnHost(); }

// Unlike Host, returns null while this control or the root of its tree is being destroyed.
// Invalidate reaches the host only through this.
IControlHost* TControl::LiveHost() const {
  const TControl* Root = RootControl();
  IControlHost* H = Root->OwnHost();
  return H && !Root->FDestroying && !FDestroying ? H : nullptr;
}

// Setting a control as its own parent throws. This method assigns no field itself: it only removes
// the control from the old parent and inserts it into the new one.
void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation(SControlParentSetToSelf);
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

// For example, with MaxWidth 200, SetBounds(0, 0, 300, -5) stores a width of 200 and a height of
// 0. Resize runs only when the size changed and the control is not loading from a stream.
void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  if (FConstraints) FConstraints->Apply(AWidth, AHeight);
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  bool Sized = AWidth != FWidth || AHeight != FHeight;
  // The old area is marked before the fields change and the new area after, so both the uncovered
  // and the covered parts are repainted.
  Invalidate();
  BumpLayoutGeneration();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Invalidate();
  UpdateAnchorRules();
  // An aligned control's move makes its parent lay out its children again, passing this control.
  if (FParent && FAlign != alNone) FParent->Realign(this);
  if (Sized && !ComponentState().Contains(csLoading)) Resize();
}

// Keeps the difference between the outer size and the client size. For example, Width 120 with a
// client width of 100 and W = 200 sets Width to 220.
void TControl::SetClientSize(Integer W, Integer H) {
  TRect C = ClientRect();
  SetBounds(FLeft, FTop, FWidth - C.Width() + W, FHeight - C.Height() + H);
}

// Screen coordinates. A root uses its own Left and Top plus its client offset, and each child adds
// its position and offset to its parent's client origin.
TPoint TControl::ClientOrigin() const {
  TPoint Off = ClientOffset();
  if (!FParent) return {FLeft + Off.X, FTop + Off.Y};
  TPoint P = FParent->ClientOrigin();
  return {P.X + FLeft + Off.X, P.Y + FTop + Off.Y};
}

TPoint TControl::ClientToScreen(const TPoint& P) const {
  TPoint O = ClientOrigin();
  return {P.X + O.X, P.Y + O.Y};
}

TPoint TControl::ScreenToClient(const TPoint& P) const {
  TPoint O = ClientOrigin();
  return {P.X - O.X, P.Y - O.Y};
}

// Coordinates relative to the form's client area, which is the origin of the backing image. That
// is why a root returns {0, 0} whatever its Left and Top are.
TPoint TControl::FormClientOrigin() const {
  if (!FParent) return {0, 0};
  TPoint P = FParent->FormClientOrigin();
  TPoint Off = ClientOffset();
  return {P.X + FLeft + Off.X, P.Y + FTop + Off.Y};
}

// The part of the outer bounds that can be seen, in form coordinates, clipped to the parent's
// visible client area. A hidden control or a hidden ancestor yields an empty rectangle all the way
// down, and a root counts only when it has a host.
TRect TControl::VisibleFormRect() const {
  if (!FVisible) return {};
  if (!FParent) {
    if (!OwnHost()) return {};
    return ClientRect();
  }
  TRect ParentRect = FParent->VisibleClientFormRect();
  if (ParentRect.IsEmpty()) return {};
  TPoint P = FParent->FormClientOrigin();
  TRect R = Bounds(P.X + FLeft, P.Y + FTop, FWidth, FHeight);
  TRect Result;
  IntersectRect(Result, R, ParentRect);
  return Result;
}

// The client area in form coordinates, clipped to the visible outer rectangle. For a root the two
// are the same.
TRect TControl::VisibleClientFormRect() const {
  if (!FParent) return VisibleFormRect();
  TRect Window = VisibleFormRect();
  if (Window.IsEmpty()) return {};
  TRect C = ClientRect();
  TPoint O = FormClientOrigin();
  OffsetRect(C, O.X, O.Y);
  TRect Result;
  IntersectRect(Result, C, Window);
  return Result;
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  // A form repaints itself when shown; a child marks the area it leaves or takes.
  if (FParent) Invalidate();
  FVisible = Value;
  BumpLayoutGeneration();
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0);
  if (FParent) Invalidate();
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  // A control disabled while it holds the mouse (a button held down) ends that mode first, as
  // a window being disabled gets WM_CANCELMODE: the release that follows does not act.
  if (!Value) {
    TControl* Cap = GetCaptureControl();
    auto* Self = dynamic_cast<TWinControl*>(this);
    if (Cap && (Cap == this || (Self && Self->ContainsControl(Cap)))) {
      TWMCancelMode Cancel;
      Cap->Perform(Cancel);
      // The WM_CANCELMODE handler may already have given the capture back. The release happens
      // here only if this control still holds it.
      if (GetCaptureControl() == Cap) SetCaptureControl(nullptr);
    }
  }
  FEnabled = Value;
  TCMEnabledChanged Notice{.Sender = this};
  Perform(Notice);
}

// True only when this control and every ancestor are Visible. It does not check for a host.
bool TControl::IsShowing() const {
  const TControl* C = this;
  for (; C; C = C->FParent)
    if (!C->FVisible) return false;
  return true;
}

void TControl::SetText(const String& Value) {
  if (Value == FText) return;
  FText = Value;
  TCMTextChanged Notice{.Sender = this};
  Perform(Notice);
}

void TControl::SetColor(TColor Value) {
  // Even setting the same color ends following the parent's color.
  if (Value == FColor) {
    FParentColor = false;
    return;
  }
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  FParentColor = Value;
  // Turning following on pulls in the parent's color at once. Turning it off keeps the current
  // color.
  if (FParent && Value) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  if (FParent && Value) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetDesktopFont(bool Value) {
  if (Value == FDesktopFont) return;
  FDesktopFont = Value;
  // Turning it on assigns the desktop icon font now. Turning it off keeps the font as it is.
  if (Value) Perform(CM_SYSFONTCHANGED);
}

void TControl::CMSysFontChanged(TMessage&) {
  TFont* IconFont = ControlHostHooks().DesktopIconFont ? ControlHostHooks().DesktopIconFont() : nullptr;
  // Does nothing while there is no screen or the control does not follow the desktop font.
  if (!FDesktopFont || !IconFont) return;
  {
    // The guard keeps FontObjectChanged from clearing FDesktopFont on this assignment. Parent
    // following still ends below, since the control now has a font of its own.
    TRestore<bool> InAssign(FInFontAssign, true);
    FFont->Assign(IconFont);
  }
  FParentFont = false;
}

void TControl::FontObjectChanged() {
  // A change made from outside ends both kinds of following, while the control's own assignments
  // hold FInFontAssign. The overridable FontChanged then runs before the CM_FONTCHANGED notice.
  if (!FInFontAssign) {
    FParentFont = false;
    FDesktopFont = false;
  }
  FontChanged();
  TCMFontChanged Notice{.Sender = this};
  Perform(Notice);
}

void TControl::FontChanged() {}

void TControl::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED);
}

bool TControl::ShowHint() const {
  // Follows the chain upward while each control has FParentShowHint set. A root with the flag set
  // uses its own value.
  if (FParentShowHint && FParent) return FParent->ShowHint();
  return FShowHint;
}

void TControl::SetShowHint(bool Value) {
  // The message goes out only when the effective value changes. For example, when the parent shows
  // hints and this control follows it, setting false turns true into false and sends
  // CM_SHOWHINTCHANGED.
  const bool Old = ShowHint();
  FShowHint = Value;
  FParentShowHint = false;
  if (ShowHint() != Old) Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool Value) {
  if (Value == FParentShowHint) return;
  const bool Old = ShowHint();
  FParentShowHint = Value;
  if (ShowHint() != Old) Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  if (FParent) FParent->Realign(this);
}

void TControl::SetBiDiMode(TBiDiMode Value) {
  // Setting a mode explicitly ends following the parent's mode, even when the value is unchanged.
  FParentBiDiMode = false;
  if (Value == FBiDiMode) return;
  FBiDiMode = Value;
  Perform(CM_BIDIMODECHANGED);
}

void TControl::SetParentBiDiMode(bool Value) {
  if (Value == FParentBiDiMode) return;
  FParentBiDiMode = Value;
  if (FParent && Value) Perform(CM_PARENTBIDIMODECHANGED);
}

void TControl::SetMouseCapture(bool Value) {
  // Releasing happens only when this control is the holder, so a release never takes the mouse
  // from another control.
  if (Value)
    SetCaptureControl(this);
  else if (GCaptureControl == this)
    SetCaptureControl(nullptr);
}

LRESULT TControl::Perform(Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  // The message starts with Result 0. The handler's Result is returned.
  TMessage M{Msg, WParam, LParam, 0};
  SendToWindowProc(M);
  return M.Result;
}

void TControl::SendToWindowProc(TMessage& M) {
#ifndef NDEBUG
  // Controls belong to the GUI thread; other threads post (PostMessage) or post work to the
  // GUI thread's home queue.
  MORVELT_ASSERT(IsMainThread());
#endif
  // FWindowProc starts as WndProc (set in the constructor) and can be replaced to intercept every
  // message.
  FWindowProc(M);
}

void TControl::WndProc(TMessage& Message) {
  // The range covers the mouse move, button and double-click messages. Each button's down, up and
  // double-click codes are consecutive, so subtracting the distance from double-click to down
  // turns WM_RBUTTONDBLCLK into WM_RBUTTONDOWN as well.
  if (Message.Msg >= WM_MOUSEMOVE && Message.Msg <= WM_MBUTTONDBLCLK) {
    // Without csDoubleClicks the second press of a double click is a plain press.
    if (!FControlStyle.Contains(csDoubleClicks) &&
        (Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK ||
         Message.Msg == WM_MBUTTONDBLCLK))
      Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) {
      // The press captures the mouse so the release comes back to this control even outside its
      // bounds. csClicked marks the press that a release can turn into a Click.
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (FControlStyle.Contains(csClickEvents)) FControlState += csClicked;
    } else if (Message.Msg == WM_LBUTTONUP) {
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
    }
  }
  Dispatch(Message);
}

void TControl::Dispatch(TMessage& M) {
  // Each message is unpacked into its record type before its handler runs. Handlers that only read
  // WParam or LParam get the raw message, and any id not listed goes to DefaultHandler.
  switch (M.Msg) {
    case WM_LBUTTONDOWN:
      DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMLButtonDown(R); });
      break;
    case WM_LBUTTONUP: DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMLButtonUp(R); }); break;
    case WM_LBUTTONDBLCLK:
      DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMLButtonDblClk(R); });
      break;
    case WM_RBUTTONDOWN:
      DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMRButtonDown(R); });
      break;
    case WM_RBUTTONUP: DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMRButtonUp(R); }); break;
    case WM_CONTEXTMENU:
      DispatchRecord<TWMContextMenu>(M, [this](TWMContextMenu& R) { WMContextMenu(R); });
      break;
    case WM_RBUTTONDBLCLK:
      DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMRButtonDblClk(R); });
      break;
    case WM_MBUTTONDOWN:
      DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMMButtonDown(R); });
      break;
    case WM_MBUTTONUP: DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMMButtonUp(R); }); break;
    case WM_MBUTTONDBLCLK:
      DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMMButtonDblClk(R); });
      break;
    case WM_MOUSEMOVE: DispatchRecord<TWMMouse>(M, [this](TWMMouse& R) { WMMouseMove(R); }); break;
    case WM_CANCELMODE:
      DispatchRecord<TWMCancelMode>(M, [this](TWMCancelMode& R) { WMCancelMode(R); });
      break;
    case WM_SETTEXT: DispatchRecord<TWMSetText>(M, [this](TWMSetText& R) { WMSetText(R); }); break;
    case CM_ENABLEDCHANGED:
      DispatchRecord<TCMEnabledChanged>(M, [this](TCMEnabledChanged& R) { CMEnabledChanged(R); });
      break;
    case CM_VISIBLECHANGED: CMVisibleChanged(M); break;
    case CM_FONTCHANGED:
      DispatchRecord<TCMFontChanged>(M, [this](TCMFontChanged& R) { CMFontChanged(R); });
      break;
    case CM_COLORCHANGED: CMColorChanged(M); break;
    case CM_TEXTCHANGED:
      DispatchRecord<TCMTextChanged>(M, [this](TCMTextChanged& R) { CMTextChanged(R); });
      break;
    case CM_PARENTFONTCHANGED:
      DispatchRecord<TCMParentFontChanged>(
          M, [this](TCMParentFontChanged& R) { CMParentFontChanged(R); });
      break;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(M); break;
    case CM_SYSFONTCHANGED: CMSysFontChanged(M); break;
    case CM_MOUSEENTER:
      DispatchRecord<TCMMouseEnterLeave>(M, [this](TCMMouseEnterLeave& R) { CMMouseEnter(R); });
      break;
    case CM_MOUSELEAVE:
      DispatchRecord<TCMMouseEnterLeave>(M, [this](TCMMouseEnterLeave& R) { CMMouseLeave(R); });
      break;
    case CM_HITTEST: DispatchRecord<TCMHitTest>(M, [this](TCMHitTest& R) { CMHitTest(R); }); break;
    case WM_CAPTURECHANGED:
      DispatchRecord<TWMCaptureChanged>(M, [this](TWMCaptureChanged& R) { WMCaptureChanged(R); });
      break;
    case CM_BIDIMODECHANGED: CMBiDiModeChanged(M); break;
    case CM_PARENTBIDIMODECHANGED: CMParentBiDiModeChanged(M); break;
    case CM_SHOWHINTCHANGED: CMShowHintChanged(M); break;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(M); break;
    case WM_MOUSEWHEEL:
      DispatchRecord<TWMMouseWheel>(M, [this](TWMMouseWheel& R) { WMMouseWheel(R); });
      break;
    case CM_MOUSEWHEEL:
      DispatchRecord<TCMMouseWheel>(M, [this](TCMMouseWheel& R) { CMMouseWheel(R); });
      break;
    case WM_SETCURSOR:
      DispatchRecord<TWMSetCursor>(M, [this](TWMSetCursor& R) { WMSetCursor(R); });
      break;
    case CM_CANCELMODE:
      DispatchRecord<TCMCancelMode>(M, [this](TCMCancelMode& R) { CMCancelMode(R); });
      break;
    default: DefaultHandler(M); break;
  }
}

void TControl::DefaultHandler(TMessage& Message) {
  // WM_GETTEXT copies the text into the caller's string, cut to TextMax when that is positive. For
  // example, "Hello" with TextMax 3 gives "Hel" and a Result of 3. A null buffer leaves Result at
  // 0, and messages not handled here keep their Result.
  if (Message.Msg == WM_GETTEXT) {
    TWMGetText R = MessageRecord<TWMGetText>(Message);
    if (!R.Text) return;
    *R.Text = GetText();
    if (R.TextMax > 0 && R.Text->size() > R.TextMax) R.Text->resize(R.TextMax);
    Message.Result = static_cast<LRESULT>(R.Text->size());
  } else if (Message.Msg == WM_GETTEXTLENGTH) {
    Message.Result = static_cast<LRESULT>(GetText().size());
  }
}

void TControl::Invalidate() {
  IControlHost* H = LiveHost();
  // Nothing is marked while the control or its root is being destroyed, or while nothing of it is
  // visible.
  if (!H) return;
  TRect R = VisibleFormRect();
  if (!R.IsEmpty()) H->InvalidateFormRect(R);
}

// Flushes everything pending in the host, not just this control. It checks only the root's
// destroying flag.
void TControl::Update() {
  TControl* Root = RootControl();
  IControlHost* H = Root->OwnHost();
  if (H && !Root->FDestroying) H->FlushPaint();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// Later entries in the parent's list lie above earlier ones, which is how ExcludeWindowsAbove
// reads the order. Moving to the end therefore puts the control on top.
void TControl::BringToFront() {
  if (!FParent) return;
  auto& L = FParent->FControls;
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  L.push_back(this);
  BumpLayoutGeneration();
  Invalidate();
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& L = FParent->FControls;
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  L.insert(L.begin(), this);
  BumpLayoutGeneration();
  Invalidate();
}

void TControl::Click() {
  // A control following an action executes it, unless its OnClick is a handler of its own.
  if (FActionLink && FActionLink->TakesClick(FOnClick))
    FActionLink->Execute(this);
  else if (FOnClick)
    FOnClick(this);
}

void TControl::DblClick() {
  if (FOnDblClick) FOnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FOnMouseDown) FOnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FOnMouseUp) FOnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FOnMouseMove) FOnMouseMove(this, Shift, X, Y);
}

void TControl::Resize() {
  if (FOnResize) FOnResize(this);
}

void TControl::DoMouseDown(TWMMouse& Message, TMouseButton Button, TShiftState Shift) {
  MouseDown(Button, MouseShift(Message.Keys) + Shift, Message.XPos, Message.YPos);
}

void TControl::DoMouseUp(TWMMouse& Message, TMouseButton Button) {
  MouseUp(Button, MouseShift(Message.Keys), Message.XPos, Message.YPos);
}

void TControl::WMLButtonDown(TWMMouse& M) { DoMouseDown(M, mbLeft, {}); }

void TControl::WMLButtonDblClk(TWMMouse& M) {
  // The double-click event fires before the mouse-down event that carries ssDouble.
  if (FControlStyle.Contains(csClickEvents)) DblClick();
  DoMouseDown(M, mbLeft, {ssDouble});
}

void TControl::WMLButtonUp(TWMMouse& M) {
  // Click needs both a marked press and a release inside the client rectangle. The mark is cleared
  // whichever way the release goes, and MouseUp follows Click.
  if (FControlState.Contains(csClicked)) {
    FControlState -= csClicked;
    if (ClientRect().Contains({M.XPos, M.YPos})) Click();
  }
  DoMouseUp(M, mbLeft);
}

void TControl::WMRButtonDown(TWMMouse& M) { DoMouseDown(M, mbRight, {}); }
void TControl::WMRButtonUp(TWMMouse& M) {
  DoMouseUp(M, mbRight);
  // The window system follows a right-button release with the context menu request.
  TPoint S = ClientToScreen({M.XPos, M.YPos});
  // Screen coordinates are narrowed to SmallInt to fit the context-menu record.
  TWMContextMenu Menu{.XPos = static_cast<SmallInt>(S.X), .YPos = static_cast<SmallInt>(S.Y)};
  Perform(Menu);
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  // A menu exists only where the menus are in the program, and they fill this hook in.
  auto AsComponent = ControlHostHooks().MenuComponent;
  // Without the menus floor no menu can exist, so assigning one throws. Passing nullptr is allowed
  // and just clears the menu.
  if (Value && !AsComponent) throw EInvalidOperation(SMenusNotStarted);
  if (FPopupMenu) AsComponent(FPopupMenu)->RemoveFreeNotification(this);
  FPopupMenu = Value;
  // The free notification makes the menu's destruction reach Notification, which clears
  // FPopupMenu.
  if (Value) AsComponent(Value)->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Drops a menu or action link that is going away, so no field keeps pointing at a freed
  // component.
  if (Operation == opRemove && FPopupMenu &&
      AComponent == ControlHostHooks().MenuComponent(FPopupMenu))
    FPopupMenu = nullptr;
  if (Operation == opRemove && FActionLink && FActionLink->Follows(AComponent))
    FActionLink.reset();
}

void TControl::WMContextMenu(TWMContextMenu& M) {
  // A nonzero Result means a handler already took the request.
  if (M.Result != 0) return;
  TPoint P{M.XPos, M.YPos};
  // (-1, -1) is the keyboard's context-menu request, which has no pointer position, so the menu
  // opens at the control's client top-left.
  if (P.X == -1 && P.Y == -1) P = ClientToScreen({0, 0});
  TPopupMenu* Menu = GetPopupMenu();
  if (Menu && ControlHostHooks().PopupContextMenu) {
    // Taken before the menu opens: its tracking loop runs inside the call.
    M.Result = 1;
    if (ControlHostHooks().PopupContextMenu(Menu, this, P)) return;
    M.Result = 0;
  }
  // A request with no menu, or with one that did not open, goes up to the parent, and the parent's
  // Result becomes this one.
  if (FParent) {
    TWMContextMenu Up = M;
    M.Result = FParent->Perform(Up);
  }
}
void TControl::WMRButtonDblClk(TWMMouse& M) { DoMouseDown(M, mbRight, {ssDouble}); }
void TControl::WMMButtonDown(TWMMouse& M) { DoMouseDown(M, mbMiddle, {}); }
void TControl::WMMButtonUp(TWMMouse& M) { DoMouseUp(M, mbMiddle); }
void TControl::WMMButtonDblClk(TWMMouse& M) { DoMouseDown(M, mbMiddle, {ssDouble}); }

void TControl::WMMouseMove(TWMMouse& M) { MouseMove(MouseShift(M.Keys), M.XPos, M.YPos); }

void TControl::WMCancelMode(TWMCancelMode&) {
  // Only a control that holds the mouse ends its mode, so a press in progress does not become a
  // Click.
  if (MouseCapture()) {
    SetMouseCapture(false);
    FControlState -= csClicked;
  }
}

void TControl::WMSetText(TWMSetText& M) {
  if (M.Text) SetText(*M.Text);
  // Result 1 marks the message handled even when no text pointer came with it.
  M.Result = 1;
}

void TControl::CMEnabledChanged(TCMEnabledChanged&) { Invalidate(); }
void TControl::CMVisibleChanged(TMessage&) {}
void TControl::CMFontChanged(TCMFontChanged&) { Invalidate(); }
void TControl::CMColorChanged(TMessage&) { Invalidate(); }
void TControl::CMTextChanged(TCMTextChanged&) { Invalidate(); }

void TControl::CMParentFontChanged(TCMParentFontChanged& M) {
  if (!FParentFont) return;
  // A nonzero WParam means the font came with the message. Otherwise the parent's font is used,
  // and without either, nothing changes.
  TFont* Source = M.WParam ? M.Font : (FParent ? FParent->Font() : nullptr);
  if (!Source) return;
  {
    TRestore<bool> InAssign(FInFontAssign, true);
    FFont->Assign(Source);
  }
  FParentFont = true;
  FDesktopFont = false;
}

void TControl::CMParentColorChanged(TMessage& M) {
  if (!FParentColor) return;
  // A nonzero WParam carries the color in LParam. Otherwise the color is the parent's, or the
  // current one when there is no parent. CM_COLORCHANGED goes out only when the color really
  // changes.
  TColor C = M.WParam ? static_cast<TColor>(M.LParam) : (FParent ? FParent->Color() : FColor);
  if (C != FColor) {
    FColor = C;
    Perform(CM_COLORCHANGED);
  }
  FParentColor = true;
}

void TControl::CMMouseEnter(TCMMouseEnterLeave& M) {
  if (FOnMouseEnter) FOnMouseEnter(this);
  if (FParent) {
    // Each ancestor runs its own OnMouseEnter and passes the notice on, and Control keeps naming
    // the control the pointer actually entered.
    TCMMouseEnterLeave Up{.Msg = CM_MOUSEENTER, .Control = M.Control ? M.Control : this};
    FParent->Perform(Up);
  }
}

void TControl::CMMouseLeave(TCMMouseEnterLeave& M) {
  if (FOnMouseLeave) FOnMouseLeave(this);
  if (FParent) {
    TCMMouseEnterLeave Up{.Msg = CM_MOUSELEAVE, .Control = M.Control ? M.Control : this};
    FParent->Perform(Up);
  }
}

void TControl::CMHitTest(TCMHitTest& M) { M.Result = HTCLIENT; }

void TControl::WMCaptureChanged(TWMCaptureChanged& M) {
  TMessage Message = ToMessage(M);
  // The base does nothing of its own on losing the capture, only the default handling.
  DefaultHandler(Message);
}

void TControl::WMMouseWheel(TWMMouseWheel& M) {
  // The window message is turned into the control message so that it and the bubbling below share
  // one path.
  TCMMouseWheel C = M;
  C.Msg = CM_MOUSEWHEEL;
  M.Result = Perform(C);
}

void TControl::CMMouseWheel(TCMMouseWheel& M) {
  TShiftState Shift = MouseShift(M.Keys);
  if (DoMouseWheel(Shift, M.WheelDelta, {M.XPos, M.YPos})) {
    M.Result = 1;
    return;
  }
  // Unused here: the parent gets its turn.
  if (FParent) M.Result = FParent->Perform(M);
}

bool TControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  bool Handled = false;
  if (FOnMouseWheel) FOnMouseWheel(this, Shift, WheelDelta, MousePos, Handled);
  if (Handled) return true;
  // Small deltas (fine-grained wheels and touch pads) add up to whole notches.
  FWheelAccumulator += WheelDelta;
  while (FWheelAccumulator >= WHEEL_DELTA || FWheelAccumulator <= -WHEEL_DELTA) {
    bool Down = FWheelAccumulator < 0;
    FWheelAccumulator += Down ? WHEEL_DELTA : -WHEEL_DELTA;
    bool Used = Down ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos);
    Handled = Handled || Used;
  }
  return Handled;
}

bool TControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  bool Handled = false;
  if (FOnMouseWheelDown) FOnMouseWheelDown(this, Shift, MousePos, Handled);
  return Handled;
}

bool TControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  bool Handled = false;
  if (FOnMouseWheelUp) FOnMouseWheelUp(this, Shift, MousePos, Handled);
  return Handled;
}

void TControl::WMSetCursor(TWMSetCursor& M) {
  // Without a host there is no window cursor to set, and Result stays 0.
  IControlHost* F = Host();
  if (!F) return;
  // The sizing cursors of the border's hit-test codes; in the client area the control's own
  // cursor, crDefault leaving the choice to the parent and, at the top, the arrow.
  TCursor C = crDefault;
  switch (M.HitTest) {
    case HTLEFT:
    case HTRIGHT: C = crSizeWE; break;
    case HTTOP:
    case HTBOTTOM: C = crSizeNS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: C = crSizeNWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: C = crSizeNESW; break;
    case HTCLIENT: C = FCursor; break;
    default: C = crArrow; break;
  }
  // crDefault is passed up the chain. The top control turns it into the arrow, so the host always
  // receives a concrete cursor.
  if (C == crDefault && FParent) {
    M.Result = FParent->Perform(M);
    return;
  }
  F->SetWindowCursor(C == crDefault ? crArrow : C);
  M.Result = 1;
}

void TControl::CMCancelMode(TCMCancelMode&) {}

void TControl::CMBiDiModeChanged(TMessage&) { Invalidate(); }

void TControl::CMParentBiDiModeChanged(TMessage&) {
  // Does nothing unless the control follows a parent. The value is taken directly, and a message
  // goes out only when it differs.
  if (!FParentBiDiMode || !FParent) return;
  // Taken without SetBiDiMode, which would end the following.
  if (FParent->BiDiMode() == FBiDiMode) return;
  FBiDiMode = FParent->BiDiMode();
  Perform(CM_BIDIMODECHANGED);
}

void TControl::CMShowHintChanged(TMessage&) {}

void TControl::CMParentShowHintChanged(TMessage&) {
  // A control that follows its parent has the parent's new value already.
  if (FParentShowHint && FParent) Perform(CM_SHOWHINTCHANGED);
}

// The result is empty when there is no host, the root is being destroyed or there is no backing
// image. Otherwise it covers the visible client area, narrowed to the current paint clip while
// painting, minus the windowed controls on top.
TCanvasSurface TControl::ControlSurface() const {
  TCanvasSurface S;
  TControl* Root = RootControl();
  IControlHost* F = Root->OwnHost();
  if (!F || Root->FDestroying) return S;
  S.Image = F->BackingImage();
  if (!S.Image) return S;
  S.Origin = FormClientOrigin();
  S.Clip = VisibleClientFormRect();
  if (FPainting) IntersectRect(S.Clip, S.Clip, FPaintClip);
  ExcludeWindowsAbove(S, true);
  return S;
}

TCanvasSurface TControl::WindowSurface() const {
  TCanvasSurface S;
  TControl* Root = RootControl();
  IControlHost* F = Root->OwnHost();
  if (!F || Root->FDestroying) return S;
  S.Image = F->BackingImage();
  if (!S.Image) return S;
  // A root gets the same surface as its client area.
  if (!FParent) return ControlSurface();  // a form has no non-client area in its image
  TPoint P = FParent->FormClientOrigin();
  // The origin is the outer top-left corner, so drawing can reach the control's frame as well as
  // its client area.
  S.Origin = {P.X + FLeft, P.Y + FTop};
  S.Clip = VisibleFormRect();
  if (FPainting) IntersectRect(S.Clip, S.Clip, FPaintClip);
  // Only the windows above this one clip it: its own children lie inside its client area.
  ExcludeWindowsAbove(S, false);
  return S;
}

// Each cut-out is the part of a window that overlaps the current clip. Windows that do not overlap
// add nothing.
void TControl::ExcludeWindowsAbove(TCanvasSurface& S, bool OwnChildren) const {
  // Windows on top clip the drawing: a window's own windowed children (for a graphic control,
  // the windowed children of its parent) and, for every window up to the form, the windowed
  // siblings above it.
  auto ExcludeWindow = [&](const TControl* C) {
    TRect R;
    if (IntersectRect(R, C->VisibleFormRect(), S.Clip)) S.Exclude.push_back(R);
  };
  // For a graphic control the owner is its parent. The first loop then cuts out every visible
  // windowed sibling, whatever its order, along with the windowed children of the parent.
  const TWinControl* Owner = dynamic_cast<const TWinControl*>(this);
  if (!Owner) Owner = FParent;
  if (Owner && (OwnChildren || Owner != this))
    for (TControl* C : Owner->FControls)
      if (C != this && C != ParentBackgroundTarget() && dynamic_cast<TWinControl*>(C) &&
          C->Visible())
        ExcludeWindow(C);
  // At each level up to the root, the windowed siblings after the current window in its parent's
  // list lie above it.
  for (const TWinControl* W = Owner; W && W->FParent; W = W->FParent) {
    const auto& Siblings = W->FParent->FControls;
    auto It = std::find(Siblings.begin(), Siblings.end(), W);
    for (++It; It < Siblings.end(); ++It)
      if (dynamic_cast<TWinControl*>(*It) && (*It)->Visible()) ExcludeWindow(*It);
  }
}

void TControl::SurfaceDrawn(const TRect& ImageRect) const {
  TControl* Root = RootControl();
  IControlHost* F = Root->OwnHost();
  // Tells the host which part of its image changed. Nothing is reported while the root is being
  // destroyed.
  if (F && !Root->FDestroying) F->BackingChanged(ImageRect);
}

void TControl::ReadState(TReader* Reader) {
  // A stream written before forms stored their controls nested keeps every control flat under
  // the root: such a control takes no parent there, as it took none then.
  auto* P = dynamic_cast<TWinControl*>(Reader->Parent());
  // The control takes the parent only when that parent is a windowed control other than itself and
  // not already its parent. In a flat stream, the root as parent is refused.
  if (P && P != this && (P != Reader->Root() || Reader->NestedControls()) && Parent() != P)
    SetParent(P);
  TComponent::ReadState(Reader);
}

void TControl::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  // A control that sits nowhere is written flat under the root (or under its owner); in a
  // nested stream, reading puts what it reads inside a windowed control in that control, so
  // the mark takes it out again: it comes back sitting nowhere, as it was written. A flat
  // stream needs no mark (nothing read there takes the root as parent) and writes none, as
  // before.
  auto* W = dynamic_cast<TWriter*>(Filer);
  // True only while writing, for a control with no parent that is not itself the root, into a root
  // that stores controls nested. The writer then stores the NoParent mark, which the writer lambda
  // always writes as true.
  const bool SatNowhere = W && !FParent && W->Root() != this &&
                          TWinControl::StoresControlsNested(dynamic_cast<TWinControl*>(W->Root()));
  Filer->DefineProperty(
      u"NoParent",
      [this](TReader* R) {
        // The parent the reading put it in (the control it is read inside) is taken back. As
        // with any stored value, the stream's "sits nowhere" wins over a parent the control
        // had before the reading.
        if (R->ReadBoolean() && FParent && FParent == R->Parent()) SetParent(nullptr);
      },
      [](TWriter* Wr) { Wr->WriteBoolean(true); }, SatNowhere);
}
