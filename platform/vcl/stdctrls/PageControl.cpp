/*
 * Holds the sheets of a page control, one shown at a time. A sheet joins a TPageControl when that
 * control becomes its parent and leaves through RemovePage, and FPages keeps the page order. Tabs
 * of sheets whose TabVisible is on run left to right along the top, with the display rect below
 * them. A user's choice goes through UserSelect, so OnChanging can veto it and OnChange follows;
 * SetActivePage alone fires neither.
 */
#include "PageControl.h"

#include <algorithm>

#include "Forms.h"
#include "Frames.h"

// ---------------------------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csOpaque, csSetCaption};
  // Sheets start hidden; only the active page is shown.
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  // Takes the sheet out of the control's list, so no freed pointer stays there and the active page
  // moves on.
  if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* Value) { SetParent(Value); }

void TTabSheet::SetParent(TWinControl* AParent) {
  // Setting the same parent neither removes nor reinserts the sheet.
  if (AParent == Parent()) return;
  if (FPageControl) FPageControl->RemovePage(this);
  TCustomControl::SetParent(AParent);
  // A parent of another kind leaves the sheet in no page list.
  if (auto* PC = dynamic_cast<TPageControl*>(AParent)) PC->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool Value) {
  if (Value == FTabVisible) return;
  FTabVisible = Value;
  if (FPageControl) FPageControl->Invalidate();
}

Integer TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& P = FPageControl->FPages;
  return static_cast<Integer>(std::find(P.begin(), P.end(), this) - P.begin());
}

void TTabSheet::SetPageIndex(Integer Value) {
  if (!FPageControl) return;
  auto& P = FPageControl->FPages;
  P.erase(P.begin() + PageIndex());
  // The clamp is to the size after the erase. Example: with 3 pages, moving page 0 to 5 clamps to
  // 2 and puts it last.
  Value = std::clamp<Integer>(Value, 0, static_cast<Integer>(P.size()));
  P.insert(P.begin() + Value, this);
  FPageControl->Invalidate();
}

Integer TTabSheet::TabIndex() const {
  // The position among visible tabs; -1 when the tab is hidden or the sheet is in no control.
  if (!FPageControl || !FTabVisible) return -1;
  auto Tabs = FPageControl->VisibleTabs();
  return static_cast<Integer>(std::find(Tabs.begin(), Tabs.end(), this) - Tabs.begin());
}

void TTabSheet::CMTextChanged(TCMTextChanged& M) {
  TCustomControl::CMTextChanged(M);
  // The tab's width follows its caption, so the tabs are repainted.
  if (FPageControl) FPageControl->Invalidate();
}

void TTabSheet::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}

// ---------------------------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csDoubleClicks, csOpaque};
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
}

TPageControl::~TPageControl() {
  // The sheets are children: they go with the control, without choosing new pages on the way.
  for (TTabSheet* P : FPages) P->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

void TPageControl::InsertPage(TTabSheet* Page) {
  Page->FPageControl = this;
  // New pages go last and hidden; Realign gives them the display rect, and the first page becomes
  // the active one.
  FPages.push_back(Page);
  Page->SetVisible(false);
  Realign();
  if (!FActivePage) SetActivePage(Page);
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  auto It = std::find(FPages.begin(), FPages.end(), Page);
  if (It == FPages.end()) return;
  if (Page == FActivePage) {
    // The next page forward, tab-visible or not, becomes active without events. The only page
    // finds itself, which leaves none active.
    TTabSheet* Next = FindNextPage(Page, true, false);
    FActivePage = nullptr;
    if (Next != Page && Next) {
      FActivePage = Next;
      Next->SetVisible(true);
    }
  }
  FPages.erase(std::find(FPages.begin(), FPages.end(), Page));
  Page->FPageControl = nullptr;
  Invalidate();
}

Integer TPageControl::ActivePageIndex() const {
  return FActivePage ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(Integer Value) {
  // An index out of range hides the active page and leaves none.
  SetActivePage(Value >= 0 && Value < PageCount() ? FPages[Value] : nullptr);
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  // Pages of another control are ignored; nullptr hides the current page.
  if (Page && Page->FPageControl != this) return;
  if (Page == FActivePage) return;
  TCustomForm* F = GetParentForm(this);
  // The focus does not stay on a control of a sheet that disappears.
  bool FocusInside =
      F && FActivePage && F->FocusedControl() && FActivePage->ContainsControl(F->FocusedControl());
  TTabSheet* Old = FActivePage;
  FActivePage = Page;
  if (Page) {
    // Placed in the display rect each time it becomes active.
    Page->SetBounds(DisplayRect().Left, DisplayRect().Top, DisplayRect().Width(),
                    DisplayRect().Height());
    Page->BringToFront();
    Page->SetVisible(true);
  }
  if (FocusInside && F) {
    if (Page && Page->CanFocus()) Page->SelectFirst();
    // When the new page took no focus and it is still in the old sheet, the control itself takes
    // it.
    if (F->FocusedControl() && Old && Old->ContainsControl(F->FocusedControl()) && CanFocus())
      SetFocus();
  }
  // The old sheet is hidden only after the focus has left it.
  if (Old) Old->SetVisible(false);
  Invalidate();
}

std::vector<TTabSheet*> TPageControl::VisibleTabs() const {
  std::vector<TTabSheet*> Tabs;
  for (TTabSheet* P : FPages)
    if (P->FTabVisible) Tabs.push_back(P);
  return Tabs;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward,
                                      bool CheckTabVisible) const {
  Integer N = PageCount();
  if (N == 0) return nullptr;
  auto It = std::find(FPages.begin(), FPages.end(), CurPage);
  // An unlisted page starts so that the first step reaches page 0 going forward or the last page
  // going back.
  Integer Start =
      It == FPages.end() ? (GoForward ? N - 1 : 0) : static_cast<Integer>(It - FPages.begin());
  Integer I = Start;
  for (Integer Step = 0; Step < N; ++Step) {
    // Wraps around. Example: with N=3, forward from 2 gives 0, back from 0 gives 2.
    I = GoForward ? (I + 1) % N : (I + N - 1) % N;
    if (!CheckTabVisible || FPages[I]->FTabVisible) return FPages[I];
  }
  return nullptr;
}

bool TPageControl::CanChange() {
  bool Allow = true;
  // OnChanging vetoes by clearing Allow.
  if (FOnChanging) FOnChanging(this, Allow);
  return Allow;
}

void TPageControl::Change() {
  if (FOnChange) FOnChange(this);
}

bool TPageControl::UserSelect(TTabSheet* Page) {
  // No page or the current one: no events and false.
  if (!Page || Page == FActivePage) return false;
  if (!CanChange()) return false;
  SetActivePage(Page);
  Change();
  return true;
}

void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible) {
  UserSelect(FindNextPage(FActivePage, GoForward, CheckTabVisible));
}

Integer TPageControl::TabHeight() const {
  TControlCanvas C(const_cast<TPageControl*>(this));
  C.SetFont(Font());
  return C.TextHeight(u"Ag") + 5;
}

TRect TPageControl::DisplayRect() const {
  TRect R = ClientRect();
  // Example: a client of 289x193 with a tab height of 20 gives {4, 26, 285, 189}.
  R.Top += TabHeight() + 2;
  InflateRect(R, -4, -4);
  return R;
}

TRect TPageControl::TabRect(Integer TabIndex) const {
  auto Tabs = VisibleTabs();
  if (TabIndex < 0 || TabIndex >= static_cast<Integer>(Tabs.size())) return {};
  TControlCanvas C(const_cast<TPageControl*>(this));
  C.SetFont(Font());
  Integer X = 2, H = TabHeight();
  for (Integer I = 0;; ++I) {
    // Each tab is its caption width plus 12, starting at X=2. Example: widths 40 and 52 put tab 1
    // at X 42 to 94. The range check above ends the loop.
    Integer W = C.TextWidth(Tabs[I]->Caption()) + 12;
    if (I == TabIndex) return {X, 2, X + W, 2 + H};
    X += W;
  }
}

Integer TPageControl::IndexOfTabAt(Integer X, Integer Y) const {
  auto Tabs = VisibleTabs();
  for (Integer I = 0; I < static_cast<Integer>(Tabs.size()); ++I) {
    TRect R = TabRect(I);
    // The active tab is hit over the larger shape Paint draws for it.
    if (Tabs[I] == FActivePage) InflateRect(R, 2, 2);
    if (R.Contains({X, Y})) return I;
  }
  return -1;
}

void TPageControl::AlignControls(TControl* AControl, TRect& Rect) {
  TRect D = DisplayRect();
  // Every sheet, not only the active one, gets the display rect.
  for (TTabSheet* P : FPages) P->SetBounds(D.Left, D.Top, D.Width(), D.Height());
  Rect = D;
  TCustomControl::AlignControls(AControl, Rect);
}

void TPageControl::CMDialogKey(TCMDialogKey& M) {
  TCustomForm* F = GetParentForm(this);
  bool Inside = Focused() || (F && F->FocusedControl() && ContainsControl(F->FocusedControl()));
  // Ctrl+Tab while the focus is on the control or inside it; Shift goes backward. Result 1 marks
  // the key as handled.
  if (Inside && M.CharCode == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
    SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
    M.Result = 1;
    return;
  }
  TCustomControl::CMDialogKey(M);
}

// Asks for the arrow keys so they reach KeyDown instead of moving the focus.
void TPageControl::WMGetDlgCode(TWMGetDlgCode& M) { M.Result = DLGC_WANTARROWS; }

void TPageControl::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == VK_RIGHT || Key == VK_LEFT) {
    auto Tabs = VisibleTabs();
    auto It = std::find(Tabs.begin(), Tabs.end(), FActivePage);
    if (It == Tabs.end()) return;
    // No wrap at either end, yet the key is taken (Key=0) there too.
    if (Key == VK_RIGHT && It + 1 != Tabs.end()) UserSelect(*(It + 1));
    if (Key == VK_LEFT && It != Tabs.begin()) UserSelect(*(It - 1));
    Key = 0;
  }
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) {
    Integer I = IndexOfTabAt(X, Y);
    if (I >= 0) {
      // The focus moves even when OnChanging then vetoes the change.
      if (CanFocus() && !Focused()) SetFocus();
      UserSelect(VisibleTabs()[I]);
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TPageControl::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  C->Brush()->SetColor(Color());
  C->FillRect(R);
  // The frame starts just below the tab row, as in DisplayRect.
  Integer Top = TabHeight() + 2;
  TRect Frame{0, Top, R.Right, R.Bottom};
  DrawEdge(C, Frame, EDGE_RAISED, BF_RECT | BF_SOFT);
  C->SetFont(Font());
  auto Tabs = VisibleTabs();
  TRect Selected;
  // The selected tab is drawn last: it is wider than its place and overlaps its neighbours, so
  // its 3-D edges stay on top.
  std::vector<Integer> Order;
  for (Integer I = 0; I < static_cast<Integer>(Tabs.size()); ++I)
    if (Tabs[I] != FActivePage) Order.push_back(I);
  for (Integer I = 0; I < static_cast<Integer>(Tabs.size()); ++I)
    if (Tabs[I] == FActivePage) Order.push_back(I);
  for (Integer I : Order) {
    TRect T = TabRect(I);
    bool Active = Tabs[I] == FActivePage;
    if (Active) {
      // The active tab grows 2 pixels each side, 2 up and 1 down.
      InflateRect(T, 2, 0);
      T.Top -= 2;
      T.Bottom += 1;
      Selected = T;
    }
    // The face, the light top and left with a cut corner, the dark right side.
    C->Brush()->SetColor(clBtnFace);
    C->FillRect({T.Left, T.Top + 1, T.Right, T.Bottom});
    C->Brush()->SetColor(clBtnHighlight);
    C->FillRect({T.Left, T.Top + 2, T.Left + 1, T.Bottom});
    C->FillRect({T.Left + 1, T.Top + 1, T.Left + 2, T.Top + 2});
    C->FillRect({T.Left + 2, T.Top, T.Right - 2, T.Top + 1});
    C->Brush()->SetColor(cl3DLight);
    C->FillRect({T.Left + 1, T.Top + 2, T.Left + 2, T.Bottom});
    C->FillRect({T.Left + 2, T.Top + 1, T.Right - 2, T.Top + 2});
    C->Brush()->SetColor(cl3DDkShadow);
    C->FillRect({T.Right - 1, T.Top + 2, T.Right, T.Bottom});
    C->FillRect({T.Right - 2, T.Top + 1, T.Right - 1, T.Top + 2});
    C->Brush()->SetColor(clBtnShadow);
    C->FillRect({T.Right - 2, T.Top + 2, T.Right - 1, T.Bottom});
    C->Brush()->SetStyle(bsClear);
    TRect TextR = T;
    // Inactive captions sit one pixel lower.
    if (!Active) TextR.Top += 1;
    C->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
    DrawText(C, Tabs[I]->Caption(), -1, TextR, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    C->Brush()->SetStyle(bsSolid);
  }
  // Empty when the active page has no visible tab or there is none.
  if (!Selected.IsEmpty()) {
    // The selected tab opens into the frame: no frame line under it.
    C->Brush()->SetColor(clBtnFace);
    // Covers the frame's top edge under the selected tab's inner part.
    C->FillRect({Selected.Left + 2, Top, Selected.Right - 2, Top + 2});
    if (Focused()) {
      TRect FR = Selected;
      InflateRect(FR, -3, -3);
      FR.Top += 1;
      C->DrawFocusRect(FR);
    }
  }
}
