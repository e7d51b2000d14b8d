/*
 * Implements windowed controls: each gets a simulated handle from a counter, registered in a map
 * for FindControl, a child list in z-order and a separate tab list of windowed children. Insertion
 * and removal keep both lists, the parent pointer, the capture and the host in step, sending
 * list-change messages before and after the change. Alignment places the children class by class
 * and then applies anchors. Painting walks the tree from a dirty rectangle, starting a new layout
 * generation around each change of paint state, and PaintTo renders a copy onto any canvas through
 * nested sub-canvases. Keys pass from the CN_ notifications through child-key, dialog-code and
 * dialog-key messages to the root, then to the control's own handlers with key preview, and
 * finally to the default handler.
 */
#include <algorithm>
#include <bit>
#include <map>

#include "ComponentStreams.h"
#include "ControlHost.h"
#include "Controls.h"
#include "Frames.h"
#include "Guards.h"
#include "WindowScroll.h"

namespace {
// A function-local static built on first use and shared by every control; it maps each live handle
// to its control.
std::map<HWND, TWinControl*>& HandleTable() {
  static std::map<HWND, TWinControl*> T;
  return T;
}
// Each CreateWnd takes the next number, so the value of a destroyed handle is not handed out
// again.
HWND NextHandle = 0x10000;
}  // namespace

TWinControl* FindControl(HWND Handle) {
  auto It = HandleTable().find(Handle);
  // An unknown or destroyed handle gives nullptr.
  return It == HandleTable().end() ? nullptr : It->second;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), FBrush(new TBrush) {
  // The brush starts in the control's colour, and CMColorChanged keeps the two in step.
  FBrush->SetColor(Color());
}

TWinControl::~TWinControl() {
  // Set first so that RemoveControl sees a destroying parent for each child and skips the
  // messages, invalidation, host notice and realignment.
  FDestroying = true;
  if (FScroll && FScroll->Timer) StopLayerTimer(FScroll->Timer);
  // Children leave from the back, the top of the z-order, and each is freed only after leaving, so
  // its own destruction finds no parent.
  while (!FControls.empty()) {
    TControl* C = FControls.back();
    RemoveControl(C);
    C->Free();
  }
  // Runs after the children are gone, so the tab list is empty and only this control's own handle
  // remains.
  DestroyHandle();
}

void TWinControl::AddChild(TControl* Control) {
  // Every change to the child lists starts a new layout generation.
  BumpLayoutGeneration();
  FControls.push_back(Control);
  // A windowed child also joins the end of the tab list, so a newly inserted control comes last in
  // tab order.
  if (auto* W = dynamic_cast<TWinControl*>(Control)) FTabList.push_back(W);
}

void TWinControl::RemoveChild(TControl* Control) {
  BumpLayoutGeneration();
  // Erase-remove drops every entry equal to the control from both lists.
  FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), Control), FTabList.end());
}

void TWinControl::InsertControl(TControl* AControl) {
  // Inserting into the current parent does nothing; a control moving from another parent first
  // leaves it through the full RemoveControl.
  if (!AControl || AControl->FParent == this) return;
  if (AControl->FParent) AControl->FParent->RemoveControl(AControl);
  // The ShowHint it shows may be its new parent's: compared with the one it shows without a
  // parent (leaving the old parent told it of that one, and SetParent leaves it first).
  const bool OldShowHint = AControl->ShowHint();
  // Asked before the list changes: a parent that raises refuses the control.
  TCMControlListChange Ask{.Control = AControl, .Inserting = 1};
  Perform(Ask);
  AddChild(AControl);
  AControl->FParent = this;
  // Runs once FParent points here, so the anchor rules are taken against this parent.
  AControl->UpdateAnchorRules();
  // A control that follows its parent's colour, font or bidi mode takes this parent's values from
  // these messages.
  AControl->Perform(CM_PARENTCOLORCHANGED);
  AControl->Perform(CM_PARENTFONTCHANGED);
  AControl->Perform(CM_PARENTBIDIMODECHANGED);
  if (AControl->ShowHint() != OldShowHint) AControl->Perform(CM_SHOWHINTCHANGED);
  if (auto* W = dynamic_cast<TWinControl*>(AControl))
    if (HandleAllocated()) W->HandleNeeded();
  // Passing the control gives it first place on ties within its alignment class.
  if (AControl->Align() != alNone) Realign(AControl);
  AControl->Invalidate();
  TCMControlChange Told{.Control = AControl, .Inserting = 1};
  Perform(Told);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (!AControl || AControl->FParent != this) return;
  // Quiet when this control or any ancestor is being destroyed; then only the lists, the parent
  // pointer and the capture change.
  bool Quiet = FDestroying;
  for (TControl* P = this; P && !Quiet; P = P->FParent) Quiet = P->FDestroying;
  // The ShowHint it shows may be this parent's: without a parent it shows its own.
  const bool OldShowHint = AControl->ShowHint();
  if (!Quiet) {
    // Asked before the list changes (a control being destroyed goes regardless).
    if (!AControl->FDestroying) {
      TCMControlListChange Ask{.Control = AControl, .Inserting = 0};
      Perform(Ask);
    }
    AControl->Invalidate();
    if (IControlHost* F = Host()) F->ControlRemoved(AControl);
  }
  // The capture is released when the removed control, or any control inside it, holds it, even
  // when quiet.
  if (GetCaptureControl() &&
      (GetCaptureControl() == AControl ||
       (dynamic_cast<TWinControl*>(AControl) &&
        static_cast<TWinControl*>(AControl)->ContainsControl(GetCaptureControl()))))
    SetCaptureControl(nullptr);
  RemoveChild(AControl);
  AControl->FParent = nullptr;
  // Without a parent the control shows its own ShowHint, so it is told only if that differs from
  // what it showed before.
  if (!Quiet && !AControl->FDestroying && AControl->ShowHint() != OldShowHint)
    AControl->Perform(CM_SHOWHINTCHANGED);
  if (!Quiet) {
    // Only an aligned control leaves space for the others to fill, so an unaligned one causes no
    // realignment.
    if (AControl->Align() != alNone) Realign();
    TCMControlChange Told{.Control = AControl, .Inserting = 0};
    Perform(Told);
  }
}

bool TWinControl::ContainsControl(const TControl* Control) const {
  // Walks up from Control through its parents; a control counts as containing itself.
  for (const TControl* C = Control; C; C = C->Parent())
    if (C == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(const TPoint& P, bool AllowDisabled,
                                    bool AllowWinControls) const {
  // Reverse order tries the topmost child first, so the first match is the one on top.
  for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
    TControl* C = *It;
    bool Windowed = dynamic_cast<TWinControl*>(C) != nullptr;
    if (Windowed && !AllowWinControls) continue;
    if (!C->Visible() || (!C->Enabled() && !AllowDisabled)) continue;
    TPoint Local{P.X - C->Left(), P.Y - C->Top()};
    // Local is in the child's own coordinates; any point within its width and height passes this
    // test.
    if (!C->ClientRect().Contains(Local) && !Bounds(0, 0, C->Width(), C->Height()).Contains(Local))
      continue;
    TCMHitTest Hit{.XPos = static_cast<SmallInt>(Local.X), .YPos = static_cast<SmallInt>(Local.Y)};
    // A child answering CM_HITTEST with 0 lets the point through to the children below it.
    if (C->Perform(Hit) == 0) continue;
    return C;
  }
  return nullptr;
}

HWND TWinControl::Handle() {
  // Asking for the handle creates it, along with any missing ancestors' handles.
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  // The parent's handle comes first; creating it also creates this one through its tab list, hence
  // the second check.
  if (FParent) FParent->HandleNeeded();
  if (!FHandle) CreateHandle();
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  // Windowed children get their handles right after their parent, in tab order, each with its own
  // subtree.
  for (TWinControl* W : FTabList) W->HandleNeeded();
}

void TWinControl::CreateParams(TCreateParams&) {}

void TWinControl::CreateWnd() {
  TCreateParams Params{FStyle, FExStyle};
  CreateParams(Params);
  FHandle = NextHandle++;
  HandleTable()[FHandle] = this;
  // CreateParams may change the styles; SetStyles applies them and sends WM_SIZE when the client
  // area moves or resizes.
  SetStyles(Params.Style, Params.ExStyle);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Children's handles go before the control's own, deepest first.
  for (TWinControl* W : FTabList) W->DestroyHandle();
  DestroyWnd();
}

void TWinControl::DestroyWnd() {
  // The hook runs while the handle is still in the table, so it can still look the control up.
  if (ControlHostHooks().WindowDestroyed) ControlHostHooks().WindowDestroyed(FHandle);
  HandleTable().erase(FHandle);
  FHandle = 0;
}

// ---------------------------------------------------------------------------------------------
// Styles and the non-client area

TRect TWinControl::NonClientInsets() const {
  TRect I;
  // Example: WS_BORDER with SM_CXBORDER 1 and WS_EX_CLIENTEDGE with SM_CXEDGE 2 give a ring of 3
  // on every side; the horizontal metrics serve all four sides.
  Integer Ring = ((FStyle & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER) : 0) +
                 ((FExStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0);
  I = {Ring, Ring, Ring, Ring};
  // Scroll bars take space only on the right and at the bottom.
  if (FStyle & WS_VSCROLL) I.Right += GetSystemMetrics(SM_CXVSCROLL);
  if (FStyle & WS_HSCROLL) I.Bottom += GetSystemMetrics(SM_CYHSCROLL);
  return I;
}

TRect TWinControl::ClientRect() const {
  TRect I = NonClientInsets();
  // Clamped at zero, so a control smaller than its frame gets an empty client area and never a
  // negative one.
  return {0, 0, std::max(0, Width() - I.Left - I.Right), std::max(0, Height() - I.Top - I.Bottom)};
}

TPoint TWinControl::ClientOffset() const {
  TRect I = NonClientInsets();
  return {I.Left, I.Top};
}

void TWinControl::SetStyles(DWORD Style, DWORD ExStyle) {
  // Unchanged styles cause no repaint and no size message.
  if (Style == FStyle && ExStyle == FExStyle) return;
  TRect OldClient = ClientRect();
  TPoint OldOffset = ClientOffset();
  // Invalidated before and after the change, so both the old and the new frame areas repaint.
  Invalidate();
  FStyle = Style;
  FExStyle = ExStyle;
  BumpLayoutGeneration();
  Invalidate();
  // Only a change of the client area sends WM_SIZE, which realigns the children.
  if (ClientRect() != OldClient || ClientOffset() != OldOffset)
    Perform(WM_SIZE, 0, MakeLParam(ClientWidth(), ClientHeight()));
}

LONG_PTR GetWindowLong(HWND Wnd, Integer Index) {
  TWinControl* W = FindControl(Wnd);
  if (!W) return 0;
  // Only the style and extended style are known; any other index, or an unknown handle, gives 0.
  if (Index == GWL_STYLE) return static_cast<LONG_PTR>(W->WindowStyle());
  if (Index == GWL_EXSTYLE) return static_cast<LONG_PTR>(W->WindowExStyle());
  return 0;
}

LONG_PTR SetWindowLong(HWND Wnd, Integer Index, LONG_PTR Value) {
  TWinControl* W = FindControl(Wnd);
  if (!W) return 0;
  // Returns the previous value; any other index changes nothing and returns 0.
  LONG_PTR Old = GetWindowLong(Wnd, Index);
  if (Index == GWL_STYLE) W->SetWindowStyle(static_cast<DWORD>(Value));
  if (Index == GWL_EXSTYLE) W->SetWindowExStyle(static_cast<DWORD>(Value));
  return Old;
}

void TWinControl::WMNCPaint(TMessage&) {
  TWindowCanvas C(this);
  TPaintBracket Bracket(&C);
  TRect R{0, 0, Width(), Height()};
  if (FStyle & WS_BORDER) {
    C.Brush()->SetColor(clWindowFrame);
    C.FrameRect(R);
    // The one-pixel frame comes first and the sunken edge is drawn inside it.
    InflateRect(R, -GetSystemMetrics(SM_CXBORDER), -GetSystemMetrics(SM_CYBORDER));
  }
  if (FExStyle & WS_EX_CLIENTEDGE) DrawEdge(&C, R, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (FStyle & (WS_HSCROLL | WS_VSCROLL)) DrawScrollBars(&C);
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  // csRecreating stays set for the whole destroy-and-create.
  FControlState += csRecreating;
  DestroyHandle();
  // CreateHandle's tab-list walk brings the children's handles back too.
  HandleNeeded();
  FControlState -= csRecreating;
  Invalidate();
}

Integer TWinControl::TabOrder() const {
  // Gives -1 without a parent or when the control is not in its parent's tab list.
  if (!Parent()) return -1;
  const auto& L = Parent()->FTabList;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<Integer>(It - L.begin());
}

void TWinControl::SetTabOrder(Integer Value) {
  if (!Parent()) return;
  // While reading, the wanted place is also kept so that ReadState can apply it again once every
  // sibling exists.
  if (ComponentState().Contains(csReading)) FReadTabOrder = Value;
  auto& L = Parent()->FTabList;
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  // A negative or too large place puts the control last; example: with 3 other entries, Value 7
  // becomes 3.
  if (Value < 0 || Value > static_cast<Integer>(L.size())) Value = static_cast<Integer>(L.size());
  L.insert(L.begin() + Value, this);
}

void TWinControl::SetTabStop(bool Value) {
  if (Value == FTabStop) return;
  FTabStop = Value;
  Perform(CM_TABSTOPCHANGED);
}

bool TWinControl::CanFocus() const {
  IControlHost* F = Host();
  const TControl* Root = RootControl();
  // Focus needs a host, a visible and enabled root, an enabled host window, and every control
  // between this one and the root visible and enabled.
  if (!F || !Root->Visible() || !Root->Enabled() || !F->WindowEnabled()) return false;
  for (const TControl* C = this; C && C != Root; C = C->Parent())
    if (!C->Visible() || !C->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  IControlHost* F = Host();
  // The window focus is only ever in the active form; the others keep their ActiveControl.
  return F && F->FocusedControl() == this && F->Active();
}

void TWinControl::SetFocus() {
  if (IControlHost* F = Host()) F->FocusControl(this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) const {
  // Depth first: each windowed child comes right before its own descendants, so nested controls
  // come before the next sibling.
  for (TWinControl* W : FTabList) {
    List.push_back(W);
    W->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward,
                                          bool CheckTabStop, bool CheckParent) const {
  std::vector<TWinControl*> List;
  GetTabOrderList(List);
  if (List.empty()) return nullptr;
  Integer N = static_cast<Integer>(List.size());
  auto It = std::find(List.begin(), List.end(), CurControl);
  Integer Start =
      It == List.end() ? (GoForward ? N - 1 : 0) : static_cast<Integer>(It - List.begin());
  Integer I = Start;
  for (Integer Step = 0; Step < N; ++Step) {
    // Wraps around; example: N = 4 and I = 3 going forward gives 0.
    I = GoForward ? (I + 1) % N : (I + N - 1) % N;
    TWinControl* W = List[I];
    if ((!CheckTabStop || W->TabStop()) && (!CheckParent || W->Parent() == this) && W->CanFocus())
      return W;
    // With a known start the walk stops on returning to it, so the current control is tried last,
    // after every other one.
    if (I == Start && It != List.end()) break;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // With tab stops checked, any descendant can be chosen; without them, only direct children can.
  TWinControl* W = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
  if (W) W->SetFocus();
}

void TWinControl::SelectFirst() {
  // First the first control with a tab stop, failing that any focusable one.
  TWinControl* W = FindNextControl(nullptr, true, true, false);
  if (!W) W = FindNextControl(nullptr, true, false, false);
  if (W) W->SetFocus();
}

void TWinControl::Broadcast(TMessage& Message) {
  // A copy: handlers may add or remove controls.
  std::vector<TControl*> L = FControls;
  for (TControl* C : L) {
    // A control removed by an earlier handler in this walk is skipped.
    if (std::find(FControls.begin(), FControls.end(), C) == FControls.end()) continue;
    C->WindowProc()(Message);
    // The first nonzero result ends the broadcast; dialog keys and characters stop this way once a
    // child has used them.
    if (Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(Cardinal Msg) {
  TMessage M{Msg, 0, 0, 0};
  Broadcast(M);
}

void TWinControl::SetEnabled(bool Value) { TControl::SetEnabled(Value); }

void TWinControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // Negative sizes count as zero in this comparison.
  bool Sized = std::max(0, AWidth) != Width() || std::max(0, AHeight) != Height();
  bool Moved = ALeft != Left() || ATop != Top();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Nothing is sent when neither the place nor the size changed.
  if (!Moved && !Sized) return;
  // The window's own notifications: its new place, then the new client position (in the
  // parent's client area, for a form on the screen), then the new client size.
  TWindowPos Pos{FHandle,
                 0,
                 Left(),
                 Top(),
                 Width(),
                 Height(),
                 SWP_NOZORDER | (Moved ? 0u : SWP_NOMOVE) | (Sized ? 0u : SWP_NOSIZE)};
  TWMWindowPosChanged PC{.WindowPos = &Pos};
  Perform(PC);
  if (Moved) {
    // A control without a parent reports ClientOrigin, its position on the screen.
    TPoint P = Parent() ? TPoint{Left(), Top()} : ClientOrigin();
    Perform(WM_MOVE, 0, MakeLParam(P.X, P.Y));
  }
  if (Sized) Perform(WM_SIZE, 0, MakeLParam(ClientWidth(), ClientHeight()));
}

// ---------------------------------------------------------------------------------------------
// Alignment of children: top, bottom, left, right, then client, each in z-order.

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  // Top and bottom controls take the full width first; left and right then fill the height left
  // between them, and client controls take what remains.
  static const TAlign Order[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign A : Order) {
    // Within one alignment the controls keep the order of their current positions (a control
    // dropped above another goes above it); on a tie the control being aligned (AControl) goes
    // first, the others in z-order.
    std::vector<TControl*> List;
    for (TControl* C : FControls)
      if (C->Align() == A && C->Visible()) List.push_back(C);
    auto Key = [A](const TControl* C) {
      switch (A) {
        case alTop: return C->Top();
        // Bottom edges are negated so the lowest control sorts first, and it is placed first, at
        // the very bottom.
        case alBottom: return -(C->Top() + C->Height());
        case alLeft: return C->Left();
        case alRight: return -(C->Left() + C->Width());
        default: return 0;
      }
    };
    std::stable_sort(List.begin(), List.end(), [&](const TControl* X, const TControl* Y) {
      // A comparator that is always false keeps client controls in z-order under stable_sort.
      if (A == alClient) return false;
      if (Key(X) != Key(Y)) return Key(X) < Key(Y);
      // On equal keys only AControl moves ahead, and the stable sort keeps the others in z-order.
      return X == AControl && Y != AControl;
    });
    for (TControl* C : List) {
      Integer L = C->Left(), T = C->Top(), W = C->Width(), H = C->Height();
      switch (A) {
        case alTop:
          L = Rect.Left;
          T = Rect.Top;
          W = Rect.Width();
          // Example: Rect.Top 0 and two top controls 20 and 30 high place them at 0 and 20,
          // leaving Rect.Top at 50 for the later classes.
          Rect.Top += H;
          break;
        case alBottom:
          L = Rect.Left;
          W = Rect.Width();
          Rect.Bottom -= H;
          // A bottom control shrinks the rectangle first and then sits on its new bottom edge.
          T = Rect.Bottom;
          break;
        case alLeft:
          L = Rect.Left;
          T = Rect.Top;
          H = Rect.Height();
          Rect.Left += W;
          break;
        case alRight:
          T = Rect.Top;
          H = Rect.Height();
          Rect.Right -= W;
          L = Rect.Right;
          break;
        case alClient:
          L = Rect.Left;
          T = Rect.Top;
          W = Rect.Width();
          // Each client control gets the same remaining rectangle, so several of them overlap.
          H = Rect.Height();
          break;
        default: break;
      }
      C->SetBounds(L, T, W, H);
    }
  }
  // Controls that are not aligned keep their distances to the anchored edges.
  TRect Client = ClientRect();
  std::vector<TControl*> Anchored;
  for (TControl* C : FControls)
    if (C->Align() == alNone && (C->Anchors().Contains(akRight) || C->Anchors().Contains(akBottom)))
      Anchored.push_back(C);
  for (TControl* C : Anchored) {
    Integer L = C->Left(), T = C->Top(), W = C->Width(), H = C->Height();
    TAnchors A = C->Anchors();
    // Example: client width 300, FAnchorRight 10, Left 100, Width 50: with akLeft too the width
    // becomes 190; with akRight alone Left becomes 240.
    if (A.Contains(akRight)) {
      if (A.Contains(akLeft))
        W = Client.Width() - L - C->FAnchorRight;
      else
        L = Client.Width() - C->FAnchorRight - W;
    }
    if (A.Contains(akBottom)) {
      if (A.Contains(akTop))
        H = Client.Height() - T - C->FAnchorBottom;
      else
        T = Client.Height() - C->FAnchorBottom - H;
    }
    // FAnchoring is true only for this SetBounds call and goes back to its old value after it.
    TRestore<bool> Guard(C->FAnchoring, true);
    C->SetBounds(L, T, W, H);
  }
}

void TWinControl::AdjustClientRect(TRect&) {}

void TWinControl::Realign(TControl* AControl) {
  // A call that arrives while already aligning, or during destruction, does nothing.
  if (FControlState.Contains(csAligning) || FDestroying) return;
  FControlState += csAligning;
  auto Done = OnScopeExit([this] { FControlState -= csAligning; });
  TRect R = ClientRect();
  // AdjustClientRect lets a descendant take part of the client area away from the aligned
  // controls; the base leaves it whole.
  AdjustClientRect(R);
  AlignControls(AControl, R);
}

// ---------------------------------------------------------------------------------------------
// Painting

void TWinControl::PaintTree(const TRect& Dirty) {
  if (FRedrawOff) return;  // WM_SETREDRAW 0: neither this window nor its children paint
  TRect R;
  // R is the part of the control on the form inside the dirty area; when there is none, no child
  // paints either.
  if (!IntersectRect(R, VisibleFormRect(), Dirty)) return;
  FPaintClip = R;
  {
    // The paint state is part of every canvas's surface (its clip): a new layout generation
    // on entry and on exit.
    TRestore<bool> Painting(FPainting, true);
    BumpLayoutGeneration();
    auto Done = OnScopeExit([] { BumpLayoutGeneration(); });
    // The frame paints only for a child that has a non-client area; a root control's frame is not
    // painted here.
    if (FParent && ClientRect() != TRect{0, 0, Width(), Height()}) Perform(WM_NCPAINT);
    TWMEraseBkgnd Erase;
    Perform(Erase);
    Perform(WM_PAINT);
  }
  // A copy: a paint handler may free controls; those are skipped.
  std::vector<TControl*> L = FControls;
  auto StillHere = [this](TControl* C) {
    return std::find(FControls.begin(), FControls.end(), C) != FControls.end();
  };
  // Graphic children paint after their parent and before any windowed child, each limited to its
  // overlap with R.
  for (TControl* C : L) {
    if (!StillHere(C) || dynamic_cast<TWinControl*>(C)) continue;
    TRect CR;
    if (!IntersectRect(CR, C->VisibleFormRect(), R)) continue;
    C->FPainting = true;
    C->FPaintClip = CR;
    BumpLayoutGeneration();
    // A paint handler may free the control; only one still here is reset.
    auto Done = OnScopeExit([&] {
      if (StillHere(C)) C->FPainting = false;
      BumpLayoutGeneration();
    });
    C->Perform(WM_PAINT);
  }
  // Windowed children come last, each given R as its dirty area, so each paints at most within
  // this control's painted part.
  for (TControl* C : L)
    if (StillHere(C))
      if (auto* W = dynamic_cast<TWinControl*>(C)) W->PaintTree(R);
}

void TWinControl::ScrollBy(Integer DX, Integer DY, const TRect* Rect) {
  IControlHost* F = Host();
  // Needs a host and a nonzero shift.
  if (!F || (DX == 0 && DY == 0)) return;
  TRect Area = ClientRect();
  if (Rect && !IntersectRect(Area, Area, *Rect)) return;
  TPoint O = FormClientOrigin();
  OffsetRect(Area, O.X, O.Y);
  // Only the visible part of the client area, in form coordinates, moves in the host's backing.
  if (!IntersectRect(Area, Area, VisibleClientFormRect())) return;
  F->ScrollBacking(Area, DX, DY);
}

void TWinControl::WMEraseBkgnd(TWMEraseBkgnd& M) {
  M.Result = 1;
  // Opaque controls paint every pixel themselves; Result 1 still reports the background as erased.
  if (FControlStyle.Contains(csOpaque)) return;
  // The parent background serves only live painting; a copy onto a given device context is filled
  // with the control's colour.
  if (FControlStyle.Contains(csParentBackground) && FParent && !M.DC)
    return DrawParentBackground(this);
  TControlCanvas Own(this);
  TCanvas* C = M.DC ? M.DC : &Own;
  C->Brush()->SetColor(Color());
  C->Brush()->SetStyle(bsSolid);
  C->FillRect(ClientRect());
}

void TWinControl::WMPaint(TMessage& M) {
  // bit_cast reads the message's bits as a paint record, which needs both types to be the same
  // size.
  TWMPaint P = std::bit_cast<TWMPaint>(M);
  // Without a device context this is live painting, which needs no canvas redirect.
  if (!P.DC) return PaintWindow();
  // A copy: the control's canvases draw on the message's device context meanwhile.
  TRestore<TCanvas*> DC(FPaintDC, P.DC);
  BumpLayoutGeneration();
  auto Done = OnScopeExit([] { BumpLayoutGeneration(); });
  PaintWindow();
}

TCanvasSurface TSubCanvas::Surface() const {
  TCanvasSurface S = FTarget->CurrentSurface();
  TRect R = FBounds;
  OffsetRect(R, S.Origin.X, S.Origin.Y);
  // Example: a target origin of (10, 20) and bounds at (5, 5) give the origin (15, 25); bounds
  // outside the target's clip give an empty clip.
  if (!IntersectRect(S.Clip, S.Clip, R)) S.Clip = TRect{};
  S.Origin = {R.Left, R.Top};
  return S;
}

void TWinControl::PaintTo(TCanvas* Canvas, Integer X, Integer Y) {
  // A nested PaintTo leaves the flag set, so only the outermost call clears it.
  bool WasCopy = FControlState.Contains(csPaintCopy);
  FControlState += csPaintCopy;
  auto Done = OnScopeExit([this, WasCopy] {
    if (!WasCopy) FControlState -= csPaintCopy;
  });
  TPaintBracket Bracket(Canvas);
  // Window covers the whole control at X, Y; Client sits inside it, shifted by the frame insets.
  TSubCanvas Window(Canvas, X, Y, Width(), Height());
  {
    // The frame and the scroll bars, as the window draws them.
    TRestore<TCanvas*> DC(FPaintDC, &Window);
    BumpLayoutGeneration();
    auto Bump = OnScopeExit([] { BumpLayoutGeneration(); });
    if (ClientRect() != TRect{0, 0, Width(), Height()}) Perform(WM_NCPAINT);
  }
  TPoint O = ClientOffset();
  TSubCanvas Client(&Window, O.X, O.Y, ClientWidth(), ClientHeight());
  TWMEraseBkgnd Erase;
  Erase.DC = &Client;
  Perform(Erase);
  TWMPaint Paint;
  Paint.DC = &Client;
  Perform(Paint);
  // The children, graphic controls first as the form paints them.
  std::vector<TControl*> L = FControls;
  for (TControl* C : L) {
    if (dynamic_cast<TWinControl*>(C) || !C->Visible()) continue;
    // Each graphic child draws into its own rectangle of the client canvas, at its Left and Top.
    TSubCanvas Area(&Client, C->Left(), C->Top(), C->Width(), C->Height());
    TWMPaint ChildPaint;
    ChildPaint.DC = &Area;
    C->FControlState += csPaintCopy;
    auto Reset = OnScopeExit([C] { C->FControlState -= csPaintCopy; });
    C->Perform(ChildPaint);
  }
  // Windowed children draw after every graphic one, each through its own PaintTo; hidden ones are
  // skipped.
  for (TControl* C : L)
    if (auto* W = dynamic_cast<TWinControl*>(C); W && W->Visible())
      W->PaintTo(&Client, W->Left(), W->Top());
}

// Any change of client size realigns the children.
void TWinControl::WMSize(TWMSize&) { Realign(); }

void TWinControl::WMWindowPosChanged(TWMWindowPosChanged&) {}

void TWinControl::WMCommand(TWMCommand& M) {
  // A WM_COMMAND naming a child's handle goes to that child as CN_COMMAND; a nonzero reply ends
  // it, otherwise the default handler takes it.
  TWinControl* Child = M.Ctl ? FindControl(M.Ctl) : nullptr;
  if (Child && Child != this) {
    TWMCommand Notify = M;
    Notify.Msg = CN_COMMAND;
    Notify.Result = 0;
    if (Child->Perform(Notify) != 0) {
      M.Result = 1;
      return;
    }
  }
  TMessage Message = ToMessage(M);
  DefaultHandler(Message);
  M.Result = Message.Result;
}

void TWinControl::WMSetRedraw(TMessage& M) {
  bool Off = M.WParam == 0;
  // Only a change of state acts; turning redraw back on invalidates the control to catch up.
  if (Off == FRedrawOff) return;
  FRedrawOff = Off;
  if (!Off) Invalidate();
}

void TWinControl::CMColorChanged(TMessage& M) {
  FBrush->SetColor(Color());
  TControl::CMColorChanged(M);
  // The children hear of the parent's colour after this control has taken it itself.
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMFontChanged(TCMFontChanged& M) {
  TControl::CMFontChanged(M);
  NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMBiDiModeChanged(TMessage& M) {
  TControl::CMBiDiModeChanged(M);
  NotifyControls(CM_PARENTBIDIMODECHANGED);
}

void TWinControl::CMShowHintChanged(TMessage& M) {
  TControl::CMShowHintChanged(M);
  NotifyControls(CM_PARENTSHOWHINTCHANGED);
}

void TWinControl::CMVisibleChanged(TMessage& M) {
  TControl::CMVisibleChanged(M);
  if (!Visible())
    if (IControlHost* F = Host(); F && RootControl() != this) F->ControlRemoved(this);
  Perform(CM_SHOWINGCHANGED);
}

void TWinControl::CMShowingChanged(TMessage&) {}

void TWinControl::CMCtl3DChanged(TCMCtl3DChanged&) {}

void TWinControl::CMBorderChanged(TMessage&) {
  Realign();
  Invalidate();
}

void TWinControl::CMSysColorChange(TMessage& M) { Broadcast(M); }

void TWinControl::CMSysFontChanged(TMessage& M) {
  TControl::CMSysFontChanged(M);
  NotifyControls(CM_SYSFONTCHANGED);
}

void TWinControl::CMEnabledChanged(TCMEnabledChanged& M) {
  if (!Enabled())
    if (IControlHost* F = Host(); F && RootControl() != this) F->ControlRemoved(this);
  TControl::CMEnabledChanged(M);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

namespace {
// Runs a key handler on the message's key; a handler consumes the key by zeroing it.
template <class TKey, class THandler>
bool RunKeyHandler(TWMKey& M, THandler&& Handler) {
  TKey Key = static_cast<TKey>(M.CharCode);
  Handler(Key);
  M.CharCode = static_cast<Word>(Key);
  // Example: a handler that sets Key to 0 returns true and leaves CharCode 0 in the message.
  return Key == 0;
}

// Hands a key message to its handler as a key record; the record's key (zeroed when a handler
// consumed it) and result go back to the message.
template <class THandler>
void DispatchKey(TMessage& M, THandler&& Handler) {
  TWMKey Record = MessageRecord<TWMKey>(M);
  Handler(Record);
  // The whole message is rebuilt from the record, key and result included.
  M = ToMessage(Record);
}

// The default handling and broadcasts take the plain message; the record gets its result back.
template <class TRecord, class THandler>
void AsMessage(TRecord& Record, THandler&& Handler) {
  TMessage Message = ToMessage(Record);
  Handler(Message);
  // The record is rebuilt from the message, so the result set by the handler reaches it.
  Record = MessageRecord<TRecord>(Message);
}
}  // namespace

void TWinControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: DispatchKey(M, [this](TWMKey& R) { CNKeyDown(R); }); break;
    case CN_KEYUP: DispatchKey(M, [this](TWMKey& R) { CNKeyUp(R); }); break;
    case CN_CHAR:
    case CN_SYSCHAR: DispatchKey(M, [this](TWMKey& R) { CNChar(R); }); break;
    case WM_KEYDOWN: DispatchKey(M, [this](TWMKey& R) { WMKeyDown(R); }); break;
    case WM_KEYUP: DispatchKey(M, [this](TWMKey& R) { WMKeyUp(R); }); break;
    case WM_CHAR: DispatchKey(M, [this](TWMKey& R) { WMChar(R); }); break;
    case WM_SYSKEYDOWN: DispatchKey(M, [this](TWMKey& R) { WMSysKeyDown(R); }); break;
    case WM_SYSKEYUP: DispatchKey(M, [this](TWMKey& R) { WMSysKeyUp(R); }); break;
    case WM_SYSCHAR: DispatchKey(M, [this](TWMKey& R) { WMSysChar(R); }); break;
    case WM_SETFOCUS:
      DispatchRecord<TWMSetFocus>(M, [this](TWMSetFocus& R) { WMSetFocus(R); });
      break;
    case WM_KILLFOCUS:
      DispatchRecord<TWMKillFocus>(M, [this](TWMKillFocus& R) { WMKillFocus(R); });
      break;
    case WM_GETDLGCODE:
      DispatchRecord<TWMGetDlgCode>(M, [this](TWMGetDlgCode& R) { WMGetDlgCode(R); });
      break;
    case WM_ERASEBKGND:
      DispatchRecord<TWMEraseBkgnd>(M, [this](TWMEraseBkgnd& R) { WMEraseBkgnd(R); });
      break;
    case WM_PAINT: WMPaint(M); break;
    case WM_NCPAINT: WMNCPaint(M); break;
    case WM_HSCROLL: DispatchRecord<TWMScroll>(M, [this](TWMScroll& R) { WMHScroll(R); }); break;
    case WM_VSCROLL: DispatchRecord<TWMScroll>(M, [this](TWMScroll& R) { WMVScroll(R); }); break;
    case WM_SIZE: DispatchRecord<TWMSize>(M, [this](TWMSize& R) { WMSize(R); }); break;
    case WM_WINDOWPOSCHANGED:
      DispatchRecord<TWMWindowPosChanged>(
          M, [this](TWMWindowPosChanged& R) { WMWindowPosChanged(R); });
      break;
    case WM_SETREDRAW: WMSetRedraw(M); break;
    case WM_COMMAND: DispatchRecord<TWMCommand>(M, [this](TWMCommand& R) { WMCommand(R); }); break;
    case CM_DIALOGKEY: DispatchKey(M, [this](TWMKey& R) { CMDialogKey(R); }); break;
    case CM_DIALOGCHAR: DispatchKey(M, [this](TWMKey& R) { CMDialogChar(R); }); break;
    case CM_CHILDKEY:
      DispatchRecord<TCMChildKey>(M, [this](TCMChildKey& R) { CMChildKey(R); });
      break;
    case CM_ENTER: CMEnter(M); break;
    case CM_EXIT: CMExit(M); break;
    case CM_FOCUSCHANGED:
      DispatchRecord<TCMFocusChanged>(M, [this](TCMFocusChanged& R) { CMFocusChanged(R); });
      break;
    case CM_SHOWINGCHANGED: CMShowingChanged(M); break;
    case CM_BORDERCHANGED: CMBorderChanged(M); break;
    case CM_CTL3DCHANGED:
      DispatchRecord<TCMCtl3DChanged>(M, [this](TCMCtl3DChanged& R) { CMCtl3DChanged(R); });
      break;
    // The system message becomes CM_SYSCOLORCHANGE, which the control broadcasts to its children.
    case WM_SYSCOLORCHANGE: M.Result = Perform(CM_SYSCOLORCHANGE); break;
    // A setting change is handled as a change of the system font.
    case WM_SETTINGCHANGE: M.Result = Perform(CM_SYSFONTCHANGED); break;
    case CM_SYSCOLORCHANGE: CMSysColorChange(M); break;
    default: TControl::Dispatch(M); break;
  }
}

void TWinControl::DefaultHandler(TMessage& M) {
  // Alt alone, F10 and Alt+letter left to the default end at the form's menu bar.
  if (ControlHostHooks().MenuDefaultKey && ControlHostHooks().MenuDefaultKey(this, M)) return;
  TControl::DefaultHandler(M);
}

// ---------------------------------------------------------------------------------------------
// Keys

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  if (FOnKeyDown) FOnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (FOnKeyUp) FOnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(Char& Key) {
  if (FOnKeyPress) FOnKeyPress(this, Key);
}

TWinControl* TWinControl::KeyPreviewWindow() const {
  TControl* Root = RootControl();
  IControlHost* F = Root->OwnHost();
  // A host is a window at the top of its tree: a windowed control.
  return F && Root != this && F->KeyPreview() ? static_cast<TWinControl*>(Root) : nullptr;
}

bool TWinControl::DoKeyDown(TWMKey& M) {
  // With key preview the root handles the key first; if it consumes the key, the control never
  // sees it. The root's own call finds no preview window, so this does not recurse.
  if (TWinControl* F = KeyPreviewWindow(); F && F->DoKeyDown(M)) return true;
  return RunKeyHandler<Word>(M, [&](Word& Key) { KeyDown(Key, KeyDataToShiftState(M.KeyData)); });
}

bool TWinControl::DoKeyUp(TWMKey& M) {
  if (TWinControl* F = KeyPreviewWindow(); F && F->DoKeyUp(M)) return true;
  return RunKeyHandler<Word>(M, [&](Word& Key) { KeyUp(Key, KeyDataToShiftState(M.KeyData)); });
}

bool TWinControl::DoKeyPress(TWMKey& M) {
  if (TWinControl* F = KeyPreviewWindow(); F && F->DoKeyPress(M)) return true;
  return RunKeyHandler<Char>(M, [&](Char& Key) { KeyPress(Key); });
}

void TWinControl::CNKeyDown(TWMKey& M) {
  // Result 1 marks the key as used and is reset to 0 at the end only if nothing took it.
  M.Result = 1;
  // Short cuts of the menus and actions come before the control.
  if (ControlHostHooks().IsMenuKey && ControlHostHooks().IsMenuKey(this, M)) return;
  TCMChildKey Child{.CharCode = M.CharCode, .Sender = this};
  // CM_CHILDKEY climbs through the parents; a nonzero result from any of them uses up the key.
  if (Perform(Child) != 0) return;
  LRESULT Mask = 0;
  // Only Tab, the arrows, Enter, Execute, Escape and Cancel can become dialog keys; any other key
  // ends with Result 0.
  switch (M.CharCode) {
    case VK_TAB: Mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: Mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL: Mask = DLGC_WANTALLKEYS; break;
  }
  TCMWantSpecialKey Want{.Msg = CM_WANTSPECIALKEY, .CharCode = M.CharCode, .KeyData = M.KeyData};
  TWMGetDlgCode Code{.CharCode = M.CharCode, .KeyMessage = &M};
  // Example: Tab in a control whose dialog code lacks DLGC_WANTTAB, and which does not want it as
  // a special key, goes to the root as CM_DIALOGKEY; a nonzero reply uses it up.
  if (Mask != 0 && Perform(Want) == 0 && (Perform(Code) & Mask) == 0) {
    TControl* F = Host() ? RootControl() : nullptr;
    TCMDialogKey Dialog{.Msg = CM_DIALOGKEY, .CharCode = M.CharCode, .KeyData = M.KeyData};
    if (F && F->Perform(Dialog) != 0) return;
  }
  M.Result = 0;
}

void TWinControl::CNKeyUp(TWMKey& M) { M.Result = 0; }

void TWinControl::CNChar(TWMKey& M) {
  M.Result = 0;
  TWMGetDlgCode Code{.CharCode = M.CharCode, .KeyMessage = &M};
  // Unless the control wants characters, each one goes to the root as a dialog character, which an
  // accelerator can use up.
  if ((Perform(Code) & DLGC_WANTCHARS) == 0) {
    TControl* F = Host() ? RootControl() : nullptr;
    TCMDialogChar Dialog{.Msg = CM_DIALOGCHAR, .CharCode = M.CharCode, .KeyData = M.KeyData};
    if (F && F->Perform(Dialog) != 0) M.Result = 1;
  }
}

void TWinControl::WMKeyDown(TWMKey& M) {
  if (DoKeyDown(M)) return;
  // The menu key and Shift+F10 ask for the context menu at the control.
  if (M.CharCode == VK_APPS || (M.CharCode == VK_F10 && GetKeyState(VK_SHIFT) < 0)) {
    // A position of -1, -1 marks a menu asked for from the keyboard.
    TWMContextMenu Menu{.hWnd = Handle(), .XPos = -1, .YPos = -1};
    Perform(Menu);
    return;
  }
  // Keys that no handler consumed go to the default handler.
  AsMessage(M, [this](TMessage& Message) { DefaultHandler(Message); });
}

void TWinControl::WMKeyUp(TWMKey& M) {
  if (!DoKeyUp(M)) AsMessage(M, [this](TMessage& Message) { DefaultHandler(Message); });
}

void TWinControl::WMChar(TWMKey& M) {
  if (!DoKeyPress(M)) AsMessage(M, [this](TMessage& Message) { DefaultHandler(Message); });
}

void TWinControl::WMSysKeyDown(TWMKey& M) {
  if (!DoKeyDown(M)) AsMessage(M, [this](TMessage& Message) { DefaultHandler(Message); });
}

void TWinControl::WMSysKeyUp(TWMKey& M) {
  if (!DoKeyUp(M)) AsMessage(M, [this](TMessage& Message) { DefaultHandler(Message); });
}

void TWinControl::WMSysChar(TWMKey& M) {
  // Alt+letter goes to the root as a dialog character first; only an unused one reaches the
  // default handler.
  TControl* F = Host() ? RootControl() : nullptr;
  TCMDialogChar Dialog{.Msg = CM_DIALOGCHAR, .CharCode = M.CharCode, .KeyData = M.KeyData};
  if (F && F->Perform(Dialog) != 0) return;
  AsMessage(M, [this](TMessage& Message) { DefaultHandler(Message); });
}

void TWinControl::WMSetFocus(TWMSetFocus&) { Invalidate(); }
void TWinControl::WMKillFocus(TWMKillFocus&) { Invalidate(); }
// The base control wants no special keys, so Tab, arrows, Enter and Escape go on to the dialog.
void TWinControl::WMGetDlgCode(TWMGetDlgCode& M) { M.Result = 0; }

void TWinControl::CMDialogKey(TWMKey& M) {
  AsMessage(M, [this](TMessage& Message) { Broadcast(Message); });
}
void TWinControl::CMDialogChar(TWMKey& M) {
  AsMessage(M, [this](TMessage& Message) { Broadcast(Message); });
}

void TWinControl::CMChildKey(TCMChildKey& M) {
  // Each parent passes the key further up; at the root, without a parent, Result stays as it was.
  if (Parent()) M.Result = Parent()->Perform(M);
}

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }
void TWinControl::CMFocusChanged(TCMFocusChanged& M) {
  TMessage Message = ToMessage(M);
  // Each direct child hears of the focus change until one answers nonzero; the reply to the sender
  // is always 0.
  Broadcast(Message);
  M.Result = 0;
}

void TWinControl::DoEnter() {
  if (FOnEnter) FOnEnter(this);
}

void TWinControl::DoExit() {
  if (FOnExit) FOnExit(this);
}

// ---------------------------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(new TControlCanvas(this)) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow() {
  // Font and brush colour are set before the paint bracket opens, so Paint starts from them.
  FCanvas->SetFont(Font());
  FCanvas->Brush()->SetColor(Color());
  TPaintBracket Bracket(FCanvas.get());
  Paint();
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(new TControlCanvas(this)) {}
TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& M) {
  if (M.Msg == WM_PAINT)
    WMPaint(M);
  else
    TControl::Dispatch(M);
}

void TGraphicControl::WMPaint(TMessage& M) {
  // A copy (PaintTo of the parent): the canvas draws on the message's device context.
  TRestore<TCanvas*> DC(FPaintDC, std::bit_cast<TWMPaint>(M).DC);
  // Only a copy changes the canvas's surface, so only then does the layout generation move.
  if (FPaintDC) BumpLayoutGeneration();
  auto Done = OnScopeExit([this] {
    if (FPaintDC) BumpLayoutGeneration();
  });
  FCanvas->SetFont(Font());
  FCanvas->Brush()->SetColor(Color());
  FCanvas->Brush()->SetStyle(bsSolid);
  // The pen is reset at each paint, so every Paint starts from the same canvas state.
  FCanvas->Pen()->SetColor(clBlack);
  FCanvas->Pen()->SetStyle(psSolid);
  FCanvas->Pen()->SetWidth(1);
  FCanvas->Pen()->SetMode(pmCopy);
  TPaintBracket Bracket(FCanvas.get());
  Paint();
}

bool TControl::StoredInParent(TComponent* Root) {
  // Only a control the root owns, not a subcomponent, and with a parent can be written inside that
  // parent.
  if (!Root || Owner() != Root || ComponentStyle().Contains(csSubComponent)) return false;
  TWinControl* P = Parent();
  if (!P) return false;
  // The root writes the controls on it itself.
  if (P == Root) return true;
  // A parent the stream does not hold (owned elsewhere) cannot carry it; nor one that keeps
  // its controls out of the stream (a button group): then the root writes it flat.
  if (P->Owner() != Root || P->ComponentStyle().Contains(csSubComponent)) return false;
  bool Written = false;
  // The parent's GetChildren says whether the parent would write this control.
  P->GetChildren([this, &Written](TComponent* Child) { Written |= Child == this; }, Root);
  return Written;
}

void TWinControl::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // What it owns that sits nowhere in the stream, then the controls in it (a copy: a writer's
  // callback must not be able to upset the walk).
  TControl::GetChildren(Proc, Root);
  // Only when the stream holds this control as the root's own (StoredInParent's rule): one
  // that another component owns is written by that component, and the controls in it that the
  // root owns are written by the root itself, once.
  if (this != Root && (Owner() != Root || ComponentStyle().Contains(csSubComponent))) return;
  // The walk uses a copy of the child list; only children the root owns, and not subcomponents,
  // are passed to Proc.
  const std::vector<TControl*> Children = FControls;
  for (TControl* C : Children)
    if (C->Owner() == Root && !C->ComponentStyle().Contains(csSubComponent)) Proc(C);
}

bool TWinControl::StoresControlsNested(TWinControl* Root) {
  bool StoresControls = false;
  // A root without controls skips the walk.
  if (Root && !Root->FControls.empty())
    Root->GetChildren(
        [&StoresControls](TComponent* C) {
          StoresControls |= dynamic_cast<TControl*>(C) != nullptr;
        },
        Root);
  return StoresControls;
}

void TWinControl::DefineProperties(TFiler* Filer) {
  TControl::DefineProperties(Filer);
  // Marked only when the root stores a control: a control whose inner parts stay out of the
  // stream (a lookup combo's popup) writes what it wrote before.
  auto* W = dynamic_cast<TWriter*>(Filer);
  // The flag is written only when the writer's root is this control and it stores a control.
  const bool StoresControls = W && W->Root() == this && StoresControlsNested(this);
  Filer->DefineProperty(
      u"NestedControls", [](TReader* R) { R->SetNestedControls(R->ReadBoolean()); },
      [](TWriter* Wr) { Wr->WriteBoolean(true); }, StoresControls);
}

void TWinControl::ReadState(TReader* Reader) {
  TControl::ReadState(Reader);
  // Read outside its parent (alone, say), no reading of the parent takes its place again: the
  // place was taken at once, and one kept would come back at the parent's next reading.
  if (Reader->Parent() != Parent()) FReadTabOrder = -1;
  // Lowest place first: each then lands on its place without moving those already placed.
  std::vector<TWinControl*> Placed;
  // Only windowed children with a place still pending are set again.
  for (TWinControl* W : FTabList)
    if (W->FReadTabOrder >= 0) Placed.push_back(W);
  std::stable_sort(Placed.begin(), Placed.end(), [](const TWinControl* A, const TWinControl* B) {
    return A->FReadTabOrder < B->FReadTabOrder;
  });
  // Example: pending places 2, 0 and 1 are applied as 0, 1 and 2, so each insert lands on its own
  // index.
  for (TWinControl* W : Placed) {
    const Integer Place = W->FReadTabOrder;
    // Cleared before and after SetTabOrder, because SetTabOrder records the place again while the
    // component is reading.
    W->FReadTabOrder = -1;
    W->SetTabOrder(Place);
    W->FReadTabOrder = -1;
  }
}
