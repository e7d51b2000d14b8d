// Check boxes, panels, bevels, bit and speed buttons, the page control: states, keys, pixels.
#include <gtest/gtest.h>

#include <QImage>

#include "Buttons.h"
#include "CheckBox.h"
#include "Edits.h"
#include "Files.h"
#include "Forms.h"
#include "PageControl.h"
#include "Panels.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace {
class ButtonsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    F = new TForm(nullptr);
    F->SetClientSize(320, 240);
  }
  void TearDown() override { delete F; }
  template <class C>
  C* Add(Integer L, Integer T, Integer W, Integer H, TWinControl* Parent = nullptr) {
    auto* X = new C(F);
    X->SetParent(Parent ? Parent : F);
    X->SetBounds(L, T, W, H);
    return X;
  }
  TColor Pixel(Integer X, Integer Y) {
    QRgb P = F->BackingImage()->pixel(X, Y);
    return static_cast<TColor>(qRed(P) | (qGreen(P) << 8) | (qBlue(P) << 16));
  }
  void Shot(const char* Name) {
    F->FlushPaint();
    ForceDirectories(Utf8ToString(MORVELT_BINARY_DIR + "/screenshots"));
    EXPECT_TRUE(SaveFormToPng(
        F, Utf8ToString(std::string(MORVELT_BINARY_DIR + "/screenshots/") + Name + ".png")));
  }
  TForm* F = nullptr;
};
}  // namespace

TEST_F(ButtonsTest, CheckBoxCycleTable) {
  struct Case {
    bool AllowGrayed;
    TCheckBoxState Start;
    const char* Input;  // s: Space, c: click, a: accelerator
    std::vector<TCheckBoxState> States;
  };
  const Case Cases[] = {
      {false, cbUnchecked, "sss", {cbChecked, cbUnchecked, cbChecked}},
      {true, cbUnchecked, "ssss", {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
      {false, cbGrayed, "s", {cbChecked}},
      {true, cbChecked, "cc", {cbUnchecked, cbGrayed}},
      {false, cbUnchecked, "ac", {cbChecked, cbUnchecked}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Input);
    auto* Other = Add<TButton>(200, 200, 75, 23);
    auto* B = Add<TCheckBox>(10, 10, 120, 17);
    B->SetCaption(u"&Archive");
    B->SetAllowGrayed(C.AllowGrayed);
    B->SetState(C.Start);
    std::vector<TCheckBoxState> Seen;
    B->SetOnClick([&](TObject*) { Seen.push_back(B->State()); });
    F->Show();
    B->SetFocus();
    for (const char* P = C.Input; *P; ++P) {
      if (*P == 's') F->SimulateKey(VK_SPACE);
      if (*P == 'c') F->SimulateClick(B, 5, 8);
      if (*P == 'a') {
        Other->SetFocus();
        F->SimulateKey('A', {ssAlt});
      }
    }
    EXPECT_EQ(Seen, C.States);
    delete B;
    delete Other;
  }
  // A program change also clicks; an equal value does not.
  auto* B = Add<TCheckBox>(10, 10, 120, 17);
  Integer Clicks = 0;
  B->SetOnClick([&](TObject*) { ++Clicks; });
  B->SetChecked(true);
  B->SetChecked(true);
  EXPECT_EQ(Clicks, 1);
  EXPECT_TRUE(B->Checked());
}

// A descendant's Toggle decides what a click does.
TEST_F(ButtonsTest, CheckBoxToggleIsVirtual) {
  struct TOneWay : TCheckBox {
    using TCheckBox::TCheckBox;
    void Toggle() override { SetState(cbChecked); }
  };
  auto* B = new TOneWay(F);
  B->SetParent(F);
  F->Show();
  B->SetFocus();
  F->SimulateKey(VK_SPACE);
  F->SimulateKey(VK_SPACE);
  EXPECT_EQ(B->State(), cbChecked);
}

TEST_F(ButtonsTest, PanelBevelsAndAlignment) {
  auto* P = Add<TPanel>(10, 10, 100, 60);
  P->SetBevelInner(bvLowered);
  P->SetBevelWidth(2);
  P->SetBorderWidth(3);
  auto* Child = Add<TPanel>(0, 0, 10, 10, P);
  Child->SetAlign(alClient);
  // Inside: two bevels of two pixels and a border of three.
  EXPECT_EQ(Child->BoundsRect(), (TRect{7, 7, 93, 53}));
  F->Show();
  F->FlushPaint();
  // Outer bevel raised: light top-left, dark bottom-right; inner lowered the other way.
  EXPECT_EQ(Pixel(10, 10), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(Pixel(109, 69), ColorToRGB(clBtnShadow));
  EXPECT_EQ(Pixel(10 + 5, 10 + 5), ColorToRGB(clBtnShadow));
  EXPECT_EQ(Pixel(109 - 5, 69 - 5), ColorToRGB(clBtnHighlight));

  auto* Bv = new TBevel(F);
  Bv->SetParent(F);
  Bv->SetBounds(150, 10, 20, 10);
  Bv->SetShape(bsTopLine);
  F->FlushPaint();
  EXPECT_EQ(Pixel(155, 10), ColorToRGB(clBtnShadow));
  EXPECT_EQ(Pixel(155, 11), ColorToRGB(clBtnHighlight));
  Bv->SetShape(bsBox);
  Bv->SetStyle(bsRaised);
  F->FlushPaint();
  EXPECT_EQ(Pixel(150, 10), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(Pixel(169, 19), ColorToRGB(clBtnShadow));
}

TEST_F(ButtonsTest, BitBtnKinds) {
  struct Case {
    TBitBtnKind Kind;
    const char16_t* Caption;
    TModalResult Result;
    bool Default, Cancel;
  };
  const Case Cases[] = {
      {bkOK, u"OK", mrOk, true, false},         {bkCancel, u"Cancel", mrCancel, false, true},
      {bkYes, u"&Yes", mrYes, true, false},     {bkNo, u"&No", mrNo, false, true},
      {bkHelp, u"&Help", mrNone, false, false}, {bkAbort, u"Abort", mrAbort, false, false},
      {bkAll, u"&All", mrAll, false, false}};
  for (const Case& C : Cases) {
    auto* B = Add<TBitBtn>(10, 10, 75, 25);
    B->SetKind(C.Kind);
    EXPECT_EQ(B->Caption(), String(C.Caption));
    EXPECT_EQ(B->ModalResult(), C.Result);
    EXPECT_EQ(B->Default(), C.Default);
    EXPECT_EQ(B->Cancel(), C.Cancel);
    EXPECT_NE(KindGlyph(C.Kind), nullptr);
    delete B;
  }
  // Enter presses the OK kind, Esc the Cancel kind: the modal result reaches the form.
  auto* Ok = Add<TBitBtn>(10, 10, 75, 25);
  Ok->SetKind(bkOK);
  auto* Cancel = Add<TBitBtn>(100, 10, 75, 25);
  Cancel->SetKind(bkCancel);
  auto* E = Add<TEdit>(10, 50, 100, 21);
  F->Show();
  E->SetFocus();
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(F->ModalResult(), mrCancel);
  F->SetModalResult(mrNone);
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(F->ModalResult(), mrOk);
  // The glyph's transparent colour leaves the face showing; its strokes are drawn.
  F->SetModalResult(mrNone);
  F->FlushPaint();
  Integer Green = 0;
  for (Integer Y = 10; Y < 35; ++Y)
    for (Integer X = 10; X < 85; ++X)
      if (Pixel(X, Y) == clGreen) ++Green;
  EXPECT_GT(Green, 10);
  EXPECT_EQ(Pixel(14, 14), ColorToRGB(clBtnFace));
}

TEST_F(ButtonsTest, SpeedButtonGroups) {
  auto* A = Add<TSpeedButton>(10, 10, 23, 22);
  auto* B = Add<TSpeedButton>(33, 10, 23, 22);
  auto* Plain = Add<TSpeedButton>(60, 10, 23, 22);
  auto* E = Add<TEdit>(10, 50, 100, 21);
  A->SetGroupIndex(1);
  B->SetGroupIndex(1);
  Integer Clicks = 0;
  Plain->SetOnClick([&](TObject*) { ++Clicks; });
  F->Show();
  E->SetFocus();
  F->SimulateClick(A, 5, 5);
  EXPECT_TRUE(A->Down());
  F->SimulateClick(B, 5, 5);
  EXPECT_TRUE(B->Down());
  EXPECT_FALSE(A->Down());
  // Without AllowAllUp the last one down stays down.
  F->SimulateClick(B, 5, 5);
  EXPECT_TRUE(B->Down());
  B->SetAllowAllUp(true);
  F->SimulateClick(B, 5, 5);
  EXPECT_FALSE(B->Down());
  // A button without a group clicks and springs back; speed buttons never take the focus.
  F->SimulateClick(Plain, 5, 5);
  EXPECT_EQ(Clicks, 1);
  EXPECT_FALSE(Plain->Down());
  EXPECT_TRUE(E->Focused());
  // Released outside: no click.
  F->SimulateMouseDown(Plain, 5, 5);
  F->SimulateMouseUp(Plain, 50, 50);
  EXPECT_EQ(Clicks, 1);
}

TEST_F(ButtonsTest, PageControlKeysAndHiddenPages) {
  auto* PC = Add<TPageControl>(10, 10, 280, 180);
  TTabSheet* S[4];
  const char16_t* Names[] = {u"General", u"Hidden", u"Printing", u"Folders"};
  for (int I = 0; I < 4; ++I) {
    S[I] = new TTabSheet(F);
    S[I]->SetPageControl(PC);
    S[I]->SetCaption(Names[I]);
  }
  S[1]->SetTabVisible(false);
  auto* E = Add<TEdit>(10, 10, 100, 21, S[0]);
  auto* E3 = Add<TEdit>(10, 10, 100, 21, S[3]);
  std::vector<String> Log;
  PC->SetOnChange([&](TObject*) { Log.push_back(PC->ActivePage()->Caption()); });
  EXPECT_EQ(PC->ActivePage(), S[0]);
  EXPECT_EQ(S[0]->BoundsRect(), PC->DisplayRect());
  F->Show();
  E->SetFocus();
  F->SimulateKey(VK_TAB, {ssCtrl});
  F->SimulateKey(VK_TAB, {ssCtrl});
  F->SimulateKey(VK_TAB, {ssCtrl});
  F->SimulateKey(VK_TAB, {ssCtrl, ssShift});
  EXPECT_EQ(Log, (std::vector<String>{u"Printing", u"Folders", u"General", u"Folders"}));
  EXPECT_TRUE(S[3]->Visible());
  EXPECT_FALSE(S[0]->Visible());
  // The focus left the hidden sheet.
  EXPECT_FALSE(E->Focused());
  // OnChanging refuses; setting ActivePage from the program fires nothing.
  PC->SetOnChanging([](TObject*, bool& Allow) { Allow = false; });
  E3->SetFocus();
  F->SimulateKey(VK_TAB, {ssCtrl});
  EXPECT_EQ(PC->ActivePage(), S[3]);
  PC->SetOnChanging(nullptr);
  PC->SetActivePage(S[1]);
  EXPECT_EQ(PC->ActivePageIndex(), 1);
  EXPECT_EQ(Log.size(), 4u);
  // The selected tab's edges lie over its neighbours: its dark right edge (and the light left
  // one) run down to the frame, not cut by the next tab's face.
  PC->SetActivePage(S[2]);
  F->FlushPaint();
  TRect Sel = PC->TabRect(1);  // Printing, the second visible tab
  const Integer X0 = PC->FormClientOrigin().X, Y0 = PC->FormClientOrigin().Y;
  for (Integer Y = Sel.Top + 2; Y < Sel.Bottom; ++Y) {
    EXPECT_EQ(Pixel(X0 + Sel.Right + 1, Y0 + Y), ColorToRGB(cl3DDkShadow)) << Y;
    EXPECT_EQ(Pixel(X0 + Sel.Left - 2, Y0 + Y), ColorToRGB(clBtnHighlight)) << Y;
  }
  PC->SetActivePage(S[1]);
  // A click on a tab.
  TRect T = PC->TabRect(0);
  F->SimulateClick(PC, T.Left + 5, T.Top + 5);
  EXPECT_EQ(PC->ActivePage(), S[0]);
  EXPECT_EQ(Log.back(), u"General");
  EXPECT_EQ(PC->IndexOfTabAt(1, 100), -1);
}

TEST_F(ButtonsTest, Gallery) {
  F->SetClientSize(420, 330);
  F->SetCaption(u"Buttons and panels");
  Integer Y = 8;
  const TCheckBoxState States[] = {cbUnchecked, cbChecked, cbGrayed};
  for (int I = 0; I < 3; ++I) {
    auto* C = Add<TCheckBox>(8, Y + I * 20, 110, 17);
    C->SetAllowGrayed(true);
    C->SetCaption(I == 0 ? u"&Unchecked" : I == 1 ? u"&Checked" : u"&Grayed");
    C->SetState(States[I]);
  }
  auto* Dis = Add<TCheckBox>(8, Y + 60, 110, 17);
  Dis->SetCaption(u"Disabled");
  Dis->SetChecked(true);
  Dis->SetEnabled(false);
  auto* Focus = Add<TCheckBox>(8, Y + 80, 110, 17);
  Focus->SetCaption(u"Focused");
  const TBitBtnKind Kinds[] = {bkOK,    bkCancel, bkHelp,  bkYes,    bkNo,
                               bkClose, bkAbort,  bkRetry, bkIgnore, bkAll};
  for (int I = 0; I < 10; ++I) {
    auto* B = Add<TBitBtn>(130 + (I % 2) * 80, 8 + (I / 2) * 29, 75, 25);
    B->SetKind(Kinds[I]);
    if (I == 9) B->SetEnabled(false);
  }
  auto* P = Add<TPanel>(300, 8, 110, 40);
  P->SetCaption(u"Raised panel");
  auto* P2 = Add<TPanel>(300, 54, 110, 40);
  P2->SetBevelOuter(bvLowered);
  P2->SetCaption(u"Lowered");
  auto* P3 = Add<TPanel>(300, 100, 110, 40);
  P3->SetBevelInner(bvLowered);
  P3->SetBorderWidth(2);
  P3->SetCaption(u"Framed");
  const TBevelShape Shapes[] = {bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine};
  for (int I = 0; I < 6; ++I) {
    auto* B = new TBevel(F);
    B->SetParent(F);
    B->SetBounds(8 + I * 20, 112, 16, 16);
    B->SetShape(Shapes[I]);
  }
  for (int I = 0; I < 4; ++I) {
    auto* S = Add<TSpeedButton>(8 + I * 24, 134, 23, 22);
    S->SetCaption(IntToStr(I + 1));
    S->SetGroupIndex(I < 2 ? 1 : 0);
    S->SetFlat(I == 3);
    if (I == 1) S->SetDown(true);
  }
  auto* PC = Add<TPageControl>(8, 164, 300, 120);
  for (const char16_t* N : {u"General", u"Printing", u"Folders"}) {
    auto* S = new TTabSheet(F);
    S->SetPageControl(PC);
    S->SetCaption(N);
  }
  PC->SetActivePageIndex(1);
  auto* L = new TLabel(F);
  L->SetParent(PC->ActivePage());
  L->SetCaption(u"The second page");
  L->SetLeft(8);
  L->SetTop(8);
  F->Show();
  Focus->SetFocus();
  Shot("buttons");
}

// Anchored controls keep their distances to the parent's edges; constraints clamp the size.
TEST_F(ButtonsTest, AnchorsAndConstraints) {
  F->SetClientSize(300, 200);
  auto* B = Add<TButton>(200, 150, 75, 23);
  B->SetAnchors({akRight, akBottom});
  auto* E = Add<TEdit>(10, 10, 280, 21);
  E->SetAnchors({akLeft, akTop, akRight});
  auto* Fixed = Add<TButton>(10, 150, 75, 23);
  auto* P = Add<TPanel>(10, 50, 100, 60);
  P->SetAlign(alNone);
  P->SetAnchors({akLeft, akTop, akRight, akBottom});
  F->SetClientSize(400, 260);
  EXPECT_EQ(B->BoundsRect(), (TRect{300, 210, 375, 233}));
  EXPECT_EQ(E->BoundsRect(), (TRect{10, 10, 390, 31}));
  EXPECT_EQ(Fixed->BoundsRect(), (TRect{10, 150, 85, 173}));
  EXPECT_EQ(P->BoundsRect(), (TRect{10, 50, 210, 170}));
  F->SetClientSize(300, 200);
  EXPECT_EQ(B->BoundsRect(), (TRect{200, 150, 275, 173}));

  P->Constraints()->SetMaxWidth(150);
  P->Constraints()->SetMinHeight(80);
  EXPECT_EQ(P->Width(), 100);
  EXPECT_EQ(P->Height(), 80);  // applied at once
  P->SetWidth(500);
  EXPECT_EQ(P->Width(), 150);
  P->SetHeight(10);
  EXPECT_EQ(P->Height(), 80);
  // A form keeps its own limits too.
  F->Constraints()->SetMinWidth(250);
  F->SetWidth(100);
  EXPECT_EQ(F->Width(), 250);
}

// A bit button is a push button with a glyph: its face (edges and frame, idle and focused)
// is the plain button's, pixel for pixel, outside the caption and glyph.
TEST_F(ButtonsTest, BitButtonFaceIsThePushButtonFace) {
  auto* Plain = Add<TButton>(10, 10, 75, 25);
  auto* Bit = Add<TBitBtn>(100, 10, 75, 25);
  Plain->SetCaption(u"");
  Bit->SetKind(bkCustom);
  Bit->SetCaption(u"");
  F->Show();
  // The face of the button at Left, outside the caption and glyph area.
  auto Face = [&](Integer Left) {
    F->FlushPaint();
    std::vector<TColor> P;
    for (Integer Y = 0; Y < 25; ++Y)
      for (Integer X = 0; X < 75; ++X)
        if (X < 4 || X >= 71 || Y < 4 || Y >= 21) P.push_back(Pixel(Left + X, 10 + Y));
    return P;
  };
  Bit->SetFocus();
  const std::vector<TColor> PlainIdle = Face(10), BitActive = Face(100);
  Plain->SetFocus();
  EXPECT_EQ(Face(10), BitActive);
  EXPECT_EQ(Face(100), PlainIdle);
  // The raised edge: the highlight outermost at the top left, the dark shadow outermost at the
  // bottom right; the focused button has the window-frame ring.
  EXPECT_EQ(Pixel(100, 10), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(Pixel(100 + 74, 10 + 24), ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(Pixel(100 + 73, 10 + 23), ColorToRGB(clBtnShadow));
  EXPECT_EQ(Pixel(10, 10), ColorToRGB(clWindowFrame));
}
