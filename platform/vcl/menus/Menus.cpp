#include "Menus.h"

#include <algorithm>

#include "Forms.h"
#include "Frames.h"
#include "Guards.h"
#include "SysUtils.h"

namespace {
constexpr Integer SeparatorHeight = 9, CheckWidth = 18, ArrowWidth = 14;

Integer ItemHeight(const TCanvas* C) { return C->TextHeight(u"Ag") + 6; }
}  // namespace

TShortCut ShortCut(Word Key, TShiftState Shift) {
  TShortCut S = Key & 0xFF;
  if (Shift.Contains(ssShift)) S |= scShift;
  if (Shift.Contains(ssCtrl)) S |= scCtrl;
  if (Shift.Contains(ssAlt)) S |= scAlt;
  return S;
}

String ShortCutToText(TShortCut S) {
  String T;
  if (S & scCtrl) T += u"Ctrl+";
  if (S & scShift) T += u"Shift+";
  if (S & scAlt) T += u"Alt+";
  Word Key = S & 0xFF;
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9'))
    T += static_cast<Char>(Key);
  else if (Key >= VK_F1 && Key <= VK_F1 + 11)
    T += u"F" + IntToStr(Key - VK_F1 + 1);
  else if (Key == VK_DELETE)
    T += u"Del";
  else if (Key == VK_INSERT)
    T += u"Ins";
  else if (Key == VK_RETURN)
    T += u"Enter";
  else if (Key == VK_ESCAPE)
    T += u"Esc";
  else
    return String();
  return T;
}

// ---------------------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
  Clear();
  if (FParent) FParent->Remove(this);
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(Integer Index, TMenuItem* Item) {
  if (!Item || Item == this) return;
  if (Item->FParent) Item->FParent->Remove(Item);
  Index = std::clamp<Integer>(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* Item) {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  if (It == FItems.end()) return;
  FItems.erase(It);
  Item->FParent = nullptr;
}

void TMenuItem::Delete(Integer Index) {
  TMenuItem* Item = FItems.at(Index);
  Remove(Item);
  delete Item;
}

void TMenuItem::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

Integer TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  return It == FItems.end() ? -1 : static_cast<Integer>(It - FItems.begin());
}

void TMenuItem::Click() {
  if (FEnabled && FOnClick) FOnClick(this);
}

// ---------------------------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {}

TMenu::~TMenu() = default;

TMenuItem* TMenu::FindItemByShortCut(TShortCut S) const {
  std::vector<TMenuItem*> Stack{FItems.get()};
  while (!Stack.empty()) {
    TMenuItem* I = Stack.back();
    Stack.pop_back();
    if (I != FItems.get() && I->ShortCut() == S && S != scNone) return I;
    for (Integer K = I->Count() - 1; K >= 0; --K) Stack.push_back(I->Items(K));
  }
  return nullptr;
}

bool TMenu::IsShortCut(Word Key, TShiftState Shift) {
  TMenuItem* I = FindItemByShortCut(ShortCut(Key, Shift));
  // The item and every menu above it must be usable.
  for (TMenuItem* P = I; P && P != FItems.get(); P = P->Parent())
    if (!P->Enabled() || !P->Visible()) return false;
  if (!I) return false;
  I->Click();
  return true;
}

// ---------------------------------------------------------------------------------------------
// TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() {
  if (FWindow) {
    FWindow->SetOnCloseUp(nullptr);
    delete FWindow;
  }
}

void TPopupMenu::Popup(Integer X, Integer Y) {
  if (FOpen) return;
  DoPopup();
  if (!FWindow) FWindow = new TMenuWindow(nullptr, Items());
  FWindow->Layout();
  FWindow->FChosen = nullptr;
  FWindow->FSelected = -1;
  FOpen = true;
  auto Closed = OnScopeExit([this] {
    FOpen = false;
    SetKeyFilter(nullptr);
  });
  TMenuWindow* W = FWindow;
  SetKeyFilter([W](bool Press, Word Key, Char Ch, TShiftState) {
    if (!W->PoppedUp()) return false;
    if (Press) W->MenuKey(Key, Ch);
    return true;  // the menu has the keyboard while it is open
  });
  CancelCapture();
  W->Popup(X, Y);
  while (W->PoppedUp() && !Application->Terminated()) Application->HandleMessage();
  TMenuItem* Chosen = W->Chosen();
  Closed.Dismiss();
  FOpen = false;
  SetKeyFilter(nullptr);
  if (Chosen) Chosen->Click();
}

// ---------------------------------------------------------------------------------------------
// TMenuWindow

TMenuWindow::TMenuWindow(TComponent* AOwner, TMenuItem* Root) : TPopupWindow(AOwner), FRoot(Root) {
  SetColor(clMenu);
}

void TMenuWindow::Layout() {
  TCanvas* C = Canvas();
  C->SetFont(Font());
  Integer W = 0, ShortW = 0, Y = 3;
  FTops.clear();
  for (Integer I = 0; I < FRoot->Count(); ++I) {
    TMenuItem* It = FRoot->Items(I);
    FTops.push_back(Y);
    if (!It->Visible()) continue;
    if (It->IsLine()) {
      Y += SeparatorHeight;
      continue;
    }
    TRect R{0, 0, 1000, 100};
    DrawText(C, It->Caption(), -1, R, DT_CALCRECT | DT_SINGLELINE);
    W = std::max(W, R.Width());
    String S = ShortCutToText(It->ShortCut());
    if (!S.empty()) ShortW = std::max(ShortW, C->TextWidth(S));
    Y += ItemHeight(C);
  }
  FTops.push_back(Y);
  Integer Width = 3 + CheckWidth + W + (ShortW ? 16 + ShortW : 0) + ArrowWidth + 3;
  SetBounds(Left(), Top(), Width, Y + 3);
}

TRect TMenuWindow::ItemRect(Integer Index) const {
  if (Index < 0 || Index + 1 >= static_cast<Integer>(FTops.size())) return {};
  return {3, FTops[Index], ClientWidth() - 3, FTops[Index + 1]};
}

Integer TMenuWindow::ItemAt(Integer Y) const {
  for (Integer I = 0; I + 1 < static_cast<Integer>(FTops.size()); ++I)
    if (Y >= FTops[I] && Y < FTops[I + 1]) return I;
  return -1;
}

bool TMenuWindow::Selectable(Integer Index) const {
  if (Index < 0 || Index >= FRoot->Count()) return false;
  TMenuItem* It = FRoot->Items(Index);
  return It->Visible() && !It->IsLine();
}

void TMenuWindow::SetSelected(Integer Index) {
  if (!Selectable(Index)) Index = -1;
  if (Index == FSelected) return;
  FSelected = Index;
  Invalidate();
}

void TMenuWindow::MoveSelection(Integer Delta) {
  Integer N = FRoot->Count();
  if (N == 0) return;
  Integer I = FSelected;
  for (Integer Step = 0; Step < N; ++Step) {
    I = I < 0 ? (Delta > 0 ? 0 : N - 1) : (I + Delta + N) % N;
    if (Selectable(I)) {
      SetSelected(I);
      return;
    }
  }
}

void TMenuWindow::Choose(Integer Index) {
  if (!Selectable(Index)) return;
  TMenuItem* It = FRoot->Items(Index);
  // A disabled item closes nothing and does nothing.
  if (!It->Enabled()) return;
  FChosen = It;
  ClosePopup(pcrClosed);
}

bool TMenuWindow::MenuKey(Word Key, Char Ch) {
  switch (Key) {
    case VK_UP: MoveSelection(-1); return true;
    case VK_DOWN: MoveSelection(1); return true;
    case VK_HOME:
      FSelected = -1;
      MoveSelection(1);
      return true;
    case VK_END:
      FSelected = -1;
      MoveSelection(-1);
      return true;
    case VK_RETURN: Choose(FSelected); return true;
    case VK_ESCAPE:
    case VK_F10:
    case VK_MENU: ClosePopup(pcrClosed); return true;
    default: break;
  }
  if (Ch >= 32) {
    for (Integer I = 0; I < FRoot->Count(); ++I)
      if (Selectable(I) && IsAccel(Ch, FRoot->Items(I)->Caption())) {
        SetSelected(I);
        Choose(I);
        return true;
      }
  }
  return true;
}

void TMenuWindow::WndProc(TMessage& M) {
  if (PoppedUp() && (M.Msg == WM_MOUSEMOVE || M.Msg == WM_LBUTTONUP || M.Msg == WM_RBUTTONUP)) {
    TPoint P{LParamX(M.LParam), LParamY(M.LParam)};
    if (ClientRect().Contains(P)) {
      Integer I = ItemAt(P.Y);
      if (M.Msg == WM_MOUSEMOVE) {
        SetSelected(I);
      } else {
        Choose(I);
      }
      return;
    }
  }
  TPopupWindow::WndProc(M);
}

void TMenuWindow::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  C->Brush()->SetColor(clMenu);
  C->FillRect(R);
  TRect E = R;
  DrawEdge(C, E, EDGE_RAISED, BF_RECT);
  C->SetFont(Font());
  for (Integer I = 0; I < FRoot->Count(); ++I) {
    TMenuItem* It = FRoot->Items(I);
    if (!It->Visible()) continue;
    TRect IR = ItemRect(I);
    if (It->IsLine()) {
      TRect L{IR.Left + 1, IR.Top + SeparatorHeight / 2 - 1, IR.Right - 1,
              IR.Top + SeparatorHeight / 2 + 1};
      DrawEdge(C, L, EDGE_ETCHED, BF_TOP);
      continue;
    }
    bool Sel = I == FSelected;
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Sel ? clHighlight : clMenu);
    C->FillRect(IR);
    C->Brush()->SetStyle(bsClear);
    TRect T{IR.Left + CheckWidth, IR.Top, IR.Right - ArrowWidth, IR.Bottom};
    String Short = ShortCutToText(It->ShortCut());
    auto Text = [&](TColor Color, Integer DX) {
      C->Font()->SetColor(Color);
      TRect TT = T;
      OffsetRect(TT, DX, DX);
      DrawText(C, It->Caption(), -1, TT, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
      if (!Short.empty()) DrawText(C, Short, -1, TT, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    };
    if (!It->Enabled()) {
      if (!Sel) Text(clBtnHighlight, 1);
      Text(clGrayText, 0);
    } else {
      Text(Sel ? clHighlightText : clMenuText, 0);
    }
    TColor Mark = Sel ? clHighlightText : It->Enabled() ? clMenuText : clGrayText;
    if (It->Checked()) {
      // A check mark in the left margin.
      C->Pen()->SetColor(Mark);
      Integer X = IR.Left + 5, Y = (IR.Top + IR.Bottom) / 2;
      for (Integer D = 0; D < 3; ++D)
        C->Polyline({{X, Y - 1 + D}, {X + 2, Y + 1 + D}, {X + 7, Y - 4 + D}});
    }
    if (It->Count() > 0) {
      // The arrow of a sub-menu.
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(Mark);
      C->Pen()->SetColor(Mark);
      Integer X = IR.Right - 9, Y = (IR.Top + IR.Bottom) / 2;
      C->Polygon({{X, Y - 3}, {X + 3, Y}, {X, Y + 3}});
    }
    C->Brush()->SetStyle(bsSolid);
  }
}
