// Paint-copy mode: PaintTo draws a control with its frame and children on another canvas, with
// csPaintCopy set and the device context in WM_PAINT; the copy has the pixels the form shows
// for the control without the focus, and the form's own image stays as it was.
#include <gtest/gtest.h>

#include <QImage>
#include <bit>

#include "ComboBox.h"
#include "Edits.h"
#include "Forms.h"
#include "Panels.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace {
class PaintCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    F = new TForm(nullptr);
    F->SetClientSize(360, 260);
    Other = new TButton(F);
    Other->SetParent(F);
    Other->SetBounds(270, 220, 75, 23);
  }
  void TearDown() override { delete F; }
  TForm* F = nullptr;
  TButton* Other = nullptr;
};

// An edit that tells what its paint messages carried, and marks a copy's client origin.
class TRecordingEdit : public TEdit {
public:
  using TEdit::TEdit;
  struct TSeen {
    bool DC;
    bool Copy;
  };
  std::vector<TSeen> Seen;

protected:
  void WMPaint(TMessage& M) override {
    TWMPaint P = std::bit_cast<TWMPaint>(M);
    Seen.push_back({P.DC != nullptr, ControlState().Contains(csPaintCopy)});
    TEdit::WMPaint(M);
    if (P.DC) P.DC->SetPixels(0, 0, clRed);
  }
};
}  // namespace

// Every kind of edit, a combo box and a panel with children: the copy of the focused control
// equals what the form shows once the focus has left it.
TEST_F(PaintCopyTest, CopyHasTheFormsPixels) {
  struct Case {
    const char* Name;
    std::function<TWinControl*(TForm*)> Make;
  };
  const Case Cases[] = {
      {"edit with a selection",
       [](TForm* F) {
         auto* E = new TEdit(F);
         E->SetParent(F);
         E->SetBounds(10, 10, 150, 21);
         E->SetText(u"Selected text");
         return E;
       }},
      {"flat password edit",
       [](TForm* F) {
         auto* E = new TEdit(F);
         E->SetParent(F);
         E->SetBounds(10, 10, 150, 21);
         E->SetCtl3D(false);
         E->SetPasswordChar(u'*');
         E->SetText(u"secret");
         return E;
       }},
      {"memo with scroll bars",
       [](TForm* F) {
         auto* M = new TMemo(F);
         M->SetParent(F);
         M->SetBounds(10, 10, 180, 90);
         M->SetScrollBars(ssBoth);
         M->SetText(u"First line\r\nSecond line that is rather longer than the memo\r\nThird");
         return M;
       }},
      {"combo box",
       [](TForm* F) {
         auto* C = new TComboBox(F);
         C->SetParent(F);
         C->SetBounds(10, 10, 150, 21);
         C->Items()->Add(u"One");
         C->Items()->Add(u"Two");
         C->SetItemIndex(1);
         return C;
       }},
      {"drop-down list",
       [](TForm* F) {
         auto* C = new TComboBox(F);
         C->SetParent(F);
         C->SetStyle(csDropDownList);
         C->SetBounds(10, 10, 150, 21);
         C->Items()->Add(u"Chosen");
         C->SetItemIndex(0);
         return C;
       }},
      {"panel with a label and an edit",
       [](TForm* F) {
         auto* P = new TPanel(F);
         P->SetParent(F);
         P->SetBounds(10, 10, 220, 60);
         P->SetCaption(u"");
         auto* L = new TLabel(F);
         L->SetParent(P);
         L->SetBounds(8, 8, 60, 13);
         L->SetCaption(u"Name");
         auto* E = new TEdit(F);
         E->SetParent(P);
         E->SetBounds(70, 6, 120, 21);
         E->SetText(u"inside");
         return E;  // the edit takes the focus; the panel is copied below
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TWinControl* Focus = C.Make(F);
    TWinControl* W = Focus->Parent() == F ? Focus : Focus->Parent();
    F->Show();
    Focus->SetFocus();
    if (auto* E = dynamic_cast<TCustomEdit*>(Focus)) E->SelectAll();
    F->FlushPaint();
    QImage Before = F->BackingImage()->copy();
    TBitmap Copy;
    Copy.SetSize(W->Width() + 20, W->Height() + 20);
    Copy.Canvas()->Brush()->SetColor(clFuchsia);
    Copy.Canvas()->FillRect({0, 0, Copy.Width(), Copy.Height()});
    W->PaintTo(Copy.Canvas(), 10, 10);
    EXPECT_FALSE(W->ControlState().Contains(csPaintCopy));
    EXPECT_TRUE(*F->BackingImage() == Before);  // the form's image is not touched
    Other->SetFocus();
    F->FlushPaint();
    const QImage& Shown = *F->BackingImage();
    Integer Wrong = 0, Outside = 0;
    for (Integer Y = 0; Y < Copy.Height(); ++Y)
      for (Integer X = 0; X < Copy.Width(); ++X) {
        QRgb P = Copy.Image()->pixel(X, Y) & 0xFFFFFF;
        bool In = X >= 10 && Y >= 10 && X < 10 + W->Width() && Y < 10 + W->Height();
        if (!In) {
          Outside += P != 0xFF00FF;
          continue;
        }
        Wrong += P != (Shown.pixel(W->Left() + X - 10, W->Top() + Y - 10) & 0xFFFFFF);
      }
    EXPECT_EQ(Wrong, 0);
    EXPECT_EQ(Outside, 0);
    delete W;
  }
}

// WM_PAINT carries the copy's device context in client coordinates, with csPaintCopy set;
// the window's own paints carry none.
TEST_F(PaintCopyTest, PaintMessageCarriesTheDeviceContext) {
  auto* E = new TRecordingEdit(F);
  E->SetParent(F);
  E->SetBounds(20, 30, 100, 21);
  E->SetText(u"abc");
  F->Show();
  F->FlushPaint();
  ASSERT_FALSE(E->Seen.empty());
  EXPECT_FALSE(E->Seen.back().DC);
  EXPECT_FALSE(E->Seen.back().Copy);
  EXPECT_NE(F->BackingImage()->pixel(22, 32) & 0xFFFFFF, 0xFF0000u);
  TBitmap Copy;
  Copy.SetSize(120, 40);
  E->Seen.clear();
  E->PaintTo(Copy.Canvas(), 5, 7);
  ASSERT_EQ(E->Seen.size(), 1u);
  EXPECT_TRUE(E->Seen[0].DC);
  EXPECT_TRUE(E->Seen[0].Copy);
  // The client area starts inside the 2-px sunken edge.
  EXPECT_EQ(Copy.Canvas()->Pixels(7, 9), clRed);
  EXPECT_NE(Copy.Canvas()->Pixels(6, 8), clRed);
  EXPECT_FALSE(E->ControlState().Contains(csPaintCopy));
}
