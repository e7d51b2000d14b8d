// Non-client hit testing of child windows: a caption drag moves the window, a border drag sizes
// it (WM_MOVE / WM_SIZE once, at the release), a transparent window passes the press to the
// control beneath it, the hit-test code chooses the cursor.
#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

#include "Forms.h"

namespace {
// A window with a 10-px caption at its top, a 6-px sizing corner at its bottom right and a
// 3-px frame (a border that sizes nothing) down its left side; or, when Transparent,
// transparent everywhere.
class TFloating : public TCustomControl {
public:
  TFloating(TComponent* AOwner, TWinControl* AParent, TRect R, bool ATransparent = false)
      : TCustomControl(AOwner), Transparent(ATransparent) {
    SetParent(AParent);
    SetBounds(R.Left, R.Top, R.Width(), R.Height());
  }
  bool Transparent;
  std::vector<std::string> Log;

protected:
  void Dispatch(TMessage& M) override {
    switch (M.Msg) {
      case WM_NCHITTEST: {
        if (Transparent) {
          M.Result = HTTRANSPARENT;
          return;
        }
        TPoint P = ScreenToClient({LParamX(M.LParam), LParamY(M.LParam)});
        if (P.Y < 10)
          M.Result = HTCAPTION;
        else if (P.X >= Width() - 6 && P.Y >= Height() - 6)
          M.Result = HTBOTTOMRIGHT;
        else if (P.X < 3)
          M.Result = HTBORDER;
        else
          M.Result = HTCLIENT;
        return;
      }
      case WM_MOVE: Log.push_back("move"); break;
      case WM_SIZE: Log.push_back("size"); break;
      case WM_LBUTTONDOWN: Log.push_back("down"); break;
      case WM_LBUTTONUP: Log.push_back("up"); break;
    }
    TCustomControl::Dispatch(M);
  }
};

void Drag(TCustomForm* F, TControl* C, TPoint From, TPoint To) {
  TPoint O = C->FormClientOrigin();
  F->SimulateMouseDown(C, From.X, From.Y);
  for (int I = 1; I <= 3; ++I)
    F->HandleMouseEvent(
        WM_MOUSEMOVE,
        {O.X + From.X + (To.X - From.X) * I / 3, O.Y + From.Y + (To.Y - From.Y) * I / 3}, {ssLeft});
  F->HandleMouseEvent(WM_LBUTTONUP, {O.X + To.X, O.Y + To.Y}, {});
}
}  // namespace

TEST(NonClientHitTest, CaptionMovesBorderSizesTransparentPassesOn) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBounds(0, 0, 400, 300);
  auto* Below = new TFloating(&F, &F, {200, 100, 300, 200});
  auto* A = new TFloating(&F, &F, {20, 20, 120, 100});
  F.Show();
  F.FlushPaint();
  A->Log.clear();
  // The caption: one move at the release, the window in front, no client mouse messages.
  Drag(&F, A, {30, 5}, {60, 25});
  EXPECT_EQ(A->BoundsRect(), (TRect{50, 40, 150, 120}));
  EXPECT_EQ(A->Log, (std::vector<std::string>{"move"}));
  // The corner: one size at the release.
  A->Log.clear();
  Drag(&F, A, {97, 77}, {112, 87});
  EXPECT_EQ(A->BoundsRect(), (TRect{50, 40, 165, 130}));
  EXPECT_EQ(A->Log, (std::vector<std::string>{"size"}));
  // The client area gets the mouse as usual.
  A->Log.clear();
  F.SimulateClick(A, 40, 40);
  EXPECT_EQ(A->Log, (std::vector<std::string>{"down", "up"}));
  // A drag onto another window still only moves the dragged one.
  Below->Log.clear();
  A->Log.clear();
  Drag(&F, A, {10, 3}, {160, 73});
  EXPECT_EQ(A->BoundsRect(), (TRect{200, 110, 315, 200}));
  EXPECT_EQ(Below->Log, std::vector<std::string>{});
  // A press on the plain frame neither moves, sizes nor raises the window, and does not take
  // the mouse: the next click elsewhere reaches its window as usual.
  Below->BringToFront();
  A->Log.clear();
  Below->Log.clear();
  F.SimulateMouseDown(A, 1, 50);
  EXPECT_EQ(F.Controls(F.ControlCount() - 1), Below);
  F.SimulateClick(Below, 40, 40);
  EXPECT_EQ(Below->Log, (std::vector<std::string>{"down", "up"}));
  F.SimulateMouseUp(A, 1, 50);
  EXPECT_EQ(A->BoundsRect(), (TRect{200, 110, 315, 200}));
  EXPECT_EQ(A->Log, std::vector<std::string>{});
  // The hit-test code picks the cursor.
  TPoint O = A->FormClientOrigin();
  F.HandleMouseEvent(WM_MOUSEMOVE, {O.X + 112, O.Y + 87}, {});
  EXPECT_EQ(F.Window()->cursor().shape(), Qt::SizeFDiagCursor);
  F.HandleMouseEvent(WM_MOUSEMOVE, {O.X + 40, O.Y + 40}, {});
  EXPECT_EQ(F.Window()->cursor().shape(), Qt::ArrowCursor);
}

TEST(NonClientHitTest, TransparentWindowPassesThePressBeneath) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBounds(0, 0, 400, 300);
  auto* Below = new TFloating(&F, &F, {20, 20, 200, 200});
  auto* Glass = new TFloating(&F, &F, {50, 50, 150, 150}, true);
  F.Show();
  Below->Log.clear();
  Glass->Log.clear();
  F.SimulateClick(Glass, 40, 40);  // (90, 90) in the form: Below's client area
  EXPECT_EQ(Glass->Log, std::vector<std::string>{});
  EXPECT_EQ(Below->Log, (std::vector<std::string>{"down", "up"}));
  // Over Below's caption the press through the glass drags Below.
  Below->Log.clear();
  auto* Glass2 = new TFloating(&F, &F, {10, 10, 100, 40}, true);
  Below->Log.clear();
  Drag(&F, Glass2, {30, 15}, {50, 25});  // (40, 25): Below's caption
  EXPECT_EQ(Below->BoundsRect(), (TRect{40, 30, 220, 210}));
  EXPECT_EQ(Below->Log, (std::vector<std::string>{"move"}));
}
