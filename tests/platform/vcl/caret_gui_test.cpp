// The caret: one per program, counted hiding, owner checks, blinking on a stepped clock and
// the inverted pixels over the window (never stored in the backing image).
#include <gtest/gtest.h>

#include <QImage>

#include "Caret.h"
#include "Forms.h"
#include "LayerTimers.h"
#include "TickCount.h"

namespace {
class TCaretBox : public TCustomControl {
public:
  TCaretBox(TComponent* AOwner, TWinControl* AParent, TRect R) : TCustomControl(AOwner) {
    SetParent(AParent);
    SetBoundsRect(R);
    SetColor(clWhite);
  }
};

// A stepped clock with manual timers for one test.
struct TManualClock {
  Cardinal Now = 1000;
  TManualClock() {
    SetTickCountSource([this] { return Now; });
    SetManualLayerTimers(true);
  }
  ~TManualClock() {
    SetManualLayerTimers(false);
    ResetTickCountSource();
  }
  void Step(Cardinal Ms) {
    Now += Ms;
    RunDueLayerTimers();
  }
};

bool Same(const TRect& A, const TRect& B) { return A == B; }
}  // namespace

TEST(Caret, CountedHidingOwnerChecksAndOneCaretPerProgram) {
  Application->Initialize();
  TForm F(nullptr);
  auto* A = new TCaretBox(&F, &F, {10, 10, 110, 40});
  auto* B = new TCaretBox(&F, &F, {10, 50, 110, 80});
  F.Show();
  HWND HA = A->Handle(), HB = B->Handle();

  EXPECT_FALSE(ShowCaret(HA));  // no caret yet
  EXPECT_FALSE(SetCaretPos(1, 1));
  ASSERT_TRUE(CreateCaret(HA, 0, 2, 12));
  EXPECT_EQ(CaretOwner(), HA);
  EXPECT_TRUE(CaretDrawRect(&F).IsEmpty()) << "a new caret is hidden";
  EXPECT_FALSE(ShowCaret(HB)) << "only the owner shows it";
  EXPECT_TRUE(ShowCaret(HA));
  EXPECT_TRUE(Same(CaretDrawRect(&F), {10, 10, 12, 22}));
  EXPECT_TRUE(ShowCaret(HA)) << "a shown caret stays shown";
  // Two hides need two shows.
  EXPECT_TRUE(HideCaret(HA));
  EXPECT_TRUE(HideCaret(0));
  EXPECT_TRUE(ShowCaret(HA));
  EXPECT_TRUE(CaretDrawRect(&F).IsEmpty());
  EXPECT_TRUE(ShowCaret(HA));
  EXPECT_FALSE(CaretDrawRect(&F).IsEmpty());

  EXPECT_TRUE(SetCaretPos(5, 3));
  TPoint P;
  ASSERT_TRUE(GetCaretPos(P));
  EXPECT_EQ(P, (TPoint{5, 3}));
  EXPECT_TRUE(Same(CaretDrawRect(&F), {15, 13, 17, 25}));
  // Clipped to the owner's client area.
  SetCaretPos(99, 25);
  EXPECT_TRUE(Same(CaretDrawRect(&F), {109, 35, 110, 40}));

  // A second CreateCaret takes the caret away from A, whichever window asks.
  ASSERT_TRUE(CreateCaret(HB, 0, 0, 0));
  EXPECT_EQ(CaretOwner(), HB);
  EXPECT_FALSE(HideCaret(HA));
  ShowCaret(HB);
  EXPECT_TRUE(Same(CaretDrawRect(&F), {10, 50, 11, 51})) << "0 x 0 is a border-sized caret";
  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(DestroyCaret());
  EXPECT_EQ(CaretOwner(), 0);

  // The caret goes with its window.
  ASSERT_TRUE(CreateCaret(HA, 0, 1, 10));
  delete A;
  EXPECT_EQ(CaretOwner(), 0);
  EXPECT_FALSE(ShowCaret(HA));
  EXPECT_FALSE(CreateCaret(HA, 0, 1, 10)) << "a vanished window gets no caret";
}

TEST(Caret, BlinksOnTheSteppedClockAndRestartsOnMoveAndShow) {
  Application->Initialize();
  TManualClock Clock;
  TForm F(nullptr);
  auto* A = new TCaretBox(&F, &F, {0, 0, 100, 30});
  F.Show();
  ASSERT_TRUE(CreateCaret(A->Handle(), 0, 1, 10));
  ShowCaret(A->Handle());
  UINT T = GetCaretBlinkTime();
  EXPECT_EQ(T, 530u);
  std::string Seen;
  auto Look = [&] { Seen += CaretDrawRect(&F).IsEmpty() ? '.' : '#'; };
  Look();
  Clock.Step(T - 1);
  Look();
  Clock.Step(1);
  Look();
  Clock.Step(T);
  Look();
  Clock.Step(T);
  Look();
  // A move starts a fresh "on" phase and a fresh interval.
  SetCaretPos(4, 0);
  Look();
  Clock.Step(T - 1);
  Look();
  Clock.Step(1);
  Look();
  // Hidden: no blinking; shown again: on at once.
  HideCaret(A->Handle());
  Clock.Step(T);
  Look();
  ShowCaret(A->Handle());
  Look();
  EXPECT_EQ(Seen, "##.#.##..#");
  DestroyCaret();
}

TEST(Caret, InvertsTheWindowsPixelsWithoutTouchingTheBackingImage) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBorderStyle(bsNone);
  F.SetClientSize(60, 40);
  auto* A = new TCaretBox(&F, &F, {10, 10, 50, 30});
  A->SetWindowExStyle(WS_EX_CLIENTEDGE);  // the client area starts 2 px in
  F.Show();
  F.FlushPaint();
  ASSERT_TRUE(CreateCaret(A->Handle(), 0, 2, 5));
  SetCaretPos(0, 0);
  ShowCaret(A->Handle());
  QImage Shot;
  ASSERT_TRUE(F.RenderWindow(Shot));
  // Client white (inverted to black) at 12..13 x 12..16.
  EXPECT_EQ(Shot.pixel(12, 12) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(Shot.pixel(13, 16) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(Shot.pixel(14, 12) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Shot.pixel(12, 17) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(F.BackingImage()->pixel(12, 12) & 0xFFFFFF, 0xFFFFFFu);
  // A paint under the caret does not disturb it.
  A->Repaint();
  ASSERT_TRUE(F.RenderWindow(Shot));
  EXPECT_EQ(Shot.pixel(12, 12) & 0xFFFFFF, 0x000000u);
  HideCaret(A->Handle());
  ASSERT_TRUE(F.RenderWindow(Shot));
  EXPECT_EQ(Shot.pixel(12, 12) & 0xFFFFFF, 0xFFFFFFu);
  DestroyCaret();
}
