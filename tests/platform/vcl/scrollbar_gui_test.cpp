// A window's own scroll bars: SetScrollInfo's clamping and showing/hiding, and the SB_ requests
// a pressed arrow, page area or thumb sends, with the repeat on a stepped clock.
#include <gtest/gtest.h>

#include "Forms.h"
#include "LayerTimers.h"
#include "TickCount.h"

namespace {
// Answers the requests as a scrolling view would: moves its bar by a line or a page, follows
// the thumb on SB_THUMBPOSITION; logs every request as "V code pos" / "H code pos".
class TView : public TCustomControl {
public:
  TView(TComponent* AOwner, TWinControl* AParent) : TCustomControl(AOwner) {
    SetParent(AParent);
    SetBounds(10, 10, 100, 100);
    SetWindowStyle(WindowStyle() | WS_VSCROLL | WS_HSCROLL);
  }
  std::vector<std::string> Log;
  Integer Sizes = 0;

protected:
  void Answer(TWMScroll& M, Integer Bar, const char* Name) {
    Log.push_back(std::string(Name) + " " + std::to_string(M.ScrollCode) + " " +
                  std::to_string(M.Pos));
    TScrollInfo I{.fMask = SIF_ALL};
    GetScrollInfo(Bar, I);
    Integer P = I.nPos, Page = static_cast<Integer>(I.nPage);
    switch (M.ScrollCode) {
      case SB_LINEUP: --P; break;
      case SB_LINEDOWN: ++P; break;
      case SB_PAGEUP: P -= Page; break;
      case SB_PAGEDOWN: P += Page; break;
      case SB_THUMBPOSITION: P = M.Pos; break;
      default: return;
    }
    SetScrollPos(Handle(), Bar, P, true);
  }
  void WMVScroll(TWMScroll& M) override { Answer(M, SB_VERT, "V"); }
  void WMHScroll(TWMScroll& M) override { Answer(M, SB_HORZ, "H"); }
  void WMSize(TWMSize& M) override {
    ++Sizes;
    TCustomControl::WMSize(M);
  }
};

struct TManualClock {
  Cardinal Now = 5000;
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

using TLog = std::vector<std::string>;
}  // namespace

TEST(WindowScrollBars, SetScrollInfoClampsAndShowsOrHidesTheBar) {
  Application->Initialize();
  TForm F(nullptr);
  auto* V = new TView(&F, &F);
  F.Show();
  HWND H = V->Handle();
  EXPECT_EQ(V->ClientWidth(), 84);
  EXPECT_EQ(V->ClientHeight(), 84);
  TScrollInfo I{.fMask = SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(H, SB_VERT, I));
  EXPECT_EQ(I.nMin, 0);
  EXPECT_EQ(I.nMax, 100);
  EXPECT_EQ(I.nPage, 0u);
  V->Sizes = 0;

  struct TCase {
    const char* Name;
    TScrollInfo Set;
    Integer Pos;
    UINT Page;
    bool Shown;
  };
  const TCase Cases[] = {
      {"position clamped to the last whole page",
       {.fMask = SIF_ALL, .nMin = 0, .nMax = 99, .nPage = 10, .nPos = 95},
       90,
       10,
       true},
      {"position below the range", {.fMask = SIF_POS, .nPos = -4}, 0, 10, true},
      {"page larger than the range hides the bar",
       {.fMask = SIF_PAGE, .nPage = 200},
       0,
       100,
       false},
      {"a range that scrolls shows it again",
       {.fMask = SIF_RANGE | SIF_PAGE, .nMin = 10, .nMax = 50, .nPage = 5},
       10,
       5,
       true},
      {"empty range with DISABLENOSCROLL keeps it, disabled",
       {.fMask = SIF_RANGE | SIF_DISABLENOSCROLL, .nMin = 3, .nMax = 3},
       3,
       1,
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetScrollInfo(H, SB_VERT, C.Set, true);
    TScrollInfo G{.fMask = SIF_ALL};
    GetScrollInfo(H, SB_VERT, G);
    EXPECT_EQ(G.nPos, C.Pos);
    EXPECT_EQ(G.nPage, C.Page);
    EXPECT_EQ((V->WindowStyle() & WS_VSCROLL) != 0, C.Shown);
    EXPECT_EQ(V->ClientWidth(), C.Shown ? 84 : 100);
  }
  // Hiding and showing changed the client area: WM_SIZE each time.
  EXPECT_EQ(V->Sizes, 2);
  SetScrollRange(H, SB_HORZ, 0, 9, false);
  EXPECT_EQ(SetScrollPos(H, SB_HORZ, 7, false), 0);
  EXPECT_EQ(SetScrollPos(H, SB_HORZ, 20, false), 7);
  EXPECT_EQ(GetScrollPos(H, SB_HORZ), 9);
}

TEST(WindowScrollBars, ShowScrollBarTakesEitherBarOrBoth) {
  Application->Initialize();
  TForm F(nullptr);
  auto* V = new TView(&F, &F);  // both bars shown
  F.Show();
  HWND H = V->Handle();
  struct TCase {
    const char* Name;
    Integer Bar;
    bool Show;
    bool Horz, Vert;  // shown afterwards
  };
  const TCase Cases[] = {
      {"both hidden", SB_BOTH, false, false, false},
      {"vertical shown", SB_VERT, true, false, true},
      {"horizontal shown", SB_HORZ, true, true, true},
      {"vertical hidden", SB_VERT, false, true, false},
      {"both shown", SB_BOTH, true, true, true},
      {"horizontal hidden", SB_HORZ, false, false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_TRUE(ShowScrollBar(H, C.Bar, C.Show));
    EXPECT_EQ((V->WindowStyle() & WS_HSCROLL) != 0, C.Horz);
    EXPECT_EQ((V->WindowStyle() & WS_VSCROLL) != 0, C.Vert);
    EXPECT_EQ(V->ClientWidth(), C.Vert ? 84 : 100);
    EXPECT_EQ(V->ClientHeight(), C.Horz ? 84 : 100);
  }
  // Any other bar is refused and changes nothing.
  EXPECT_FALSE(ShowScrollBar(H, SB_CTL, true));
  EXPECT_FALSE(ShowScrollBar(H, 7, false));
  EXPECT_EQ(V->WindowStyle() & (WS_HSCROLL | WS_VSCROLL), static_cast<DWORD>(WS_VSCROLL));
}

TEST(WindowScrollBars, TheRequestSequenceOfArrowsPageAreasAndTheThumb) {
  Application->Initialize();
  TManualClock Clock;
  TForm F(nullptr);
  auto* V = new TView(&F, &F);
  F.Show();
  TScrollInfo Init{.fMask = SIF_ALL, .nMin = 0, .nMax = 99, .nPage = 10, .nPos = 5};
  V->SetScrollInfo(SB_VERT, Init, false);
  V->SetScrollInfo(SB_HORZ, Init, false);
  // Vertical bar: x 84..100; arrows 0..16 and 68..84, the track between; the thumb is 8 px.
  const Integer X = 92;

  // The up arrow: one request at once, the end at the release.
  F.SimulateMouseDown(V, X, 5);
  F.SimulateMouseUp(V, X, 5);
  EXPECT_EQ(V->Log, (TLog{"V 0 0", "V 8 0"}));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  V->Log.clear();

  // The down arrow held: repeats after the first delay, then per interval, only while the
  // pointer is over it.
  F.SimulateMouseDown(V, X, 75);
  Clock.Step(ScrollFirstDelay - 1);
  EXPECT_EQ(V->Log.size(), 1u);
  Clock.Step(1);
  Clock.Step(ScrollRepeatInterval);
  Clock.Step(ScrollRepeatInterval);
  EXPECT_EQ(V->Log.size(), 4u);
  V->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(X, 40));  // off the arrow
  Clock.Step(ScrollRepeatInterval);
  EXPECT_EQ(V->Log.size(), 4u);
  V->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(X, 75));  // back on it
  Clock.Step(ScrollRepeatInterval);
  F.SimulateMouseUp(V, X, 75);
  EXPECT_EQ(V->Log, (TLog{"V 1 0", "V 1 0", "V 1 0", "V 1 0", "V 1 0", "V 8 0"}));
  EXPECT_EQ(GetScrollPos(V->Handle(), SB_VERT), 9);
  V->Log.clear();

  // The page area below the thumb, held: pages until the thumb reaches the pointer.
  // Position 9 puts the thumb at 16 + 44 * 9 / 90 = 20..28; the pointer is at 50.
  F.SimulateMouseDown(V, X, 50);
  for (int I = 0; I < 10; ++I) Clock.Step(ScrollFirstDelay);
  F.SimulateMouseUp(V, X, 50);
  // 9 -> 19 -> 29 -> 39 -> 49 -> 59 (thumb 44..52 covers 50: no more pages).
  EXPECT_EQ(V->Log, (TLog{"V 3 0", "V 3 0", "V 3 0", "V 3 0", "V 3 0", "V 8 0"}));
  EXPECT_EQ(GetScrollPos(V->Handle(), SB_VERT), 59);
  V->Log.clear();

  // The thumb: no request on the press, SB_THUMBTRACK per new position while dragged (the bar
  // stays until the handler moves it), SB_THUMBPOSITION and SB_ENDSCROLL at the release.
  V->SetScrollInfo(SB_VERT, TScrollInfo{.fMask = SIF_POS, .nPos = 0}, false);
  F.SimulateMouseDown(V, X, 20);  // thumb 16..24
  EXPECT_EQ(V->Log, TLog{});
  V->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(X, 20));  // not moved: nothing
  V->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(X, 46));  // 26 px: (26 * 90 + 22) / 44
  TScrollInfo T{.fMask = SIF_POS | SIF_TRACKPOS};
  V->GetScrollInfo(SB_VERT, T);
  EXPECT_EQ(T.nTrackPos, 53);
  EXPECT_EQ(T.nPos, 0);
  V->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(X, 110));  // beyond the end
  F.SimulateMouseUp(V, X, 110);
  EXPECT_EQ(V->Log, (TLog{"V 5 53", "V 5 90", "V 4 90", "V 8 0"}));
  EXPECT_EQ(GetScrollPos(V->Handle(), SB_VERT), 90);
  V->Log.clear();

  // The horizontal bar's left arrow; a press on the client area is the control's own.
  F.SimulateMouseDown(V, 3, 92);
  F.SimulateMouseUp(V, 3, 92);
  F.SimulateClick(V, 40, 40);
  EXPECT_EQ(V->Log, (TLog{"H 0 0", "H 8 0"}));
  EXPECT_EQ(GetScrollPos(V->Handle(), SB_HORZ), 4);

  // A disabled bar takes no presses.
  EnableScrollBar(V->Handle(), SB_VERT, ESB_DISABLE_BOTH);
  V->Log.clear();
  F.SimulateMouseDown(V, X, 5);
  F.SimulateMouseUp(V, X, 5);
  EXPECT_EQ(V->Log, TLog{});
}

TEST(WindowScrollBars, TheThumbGoesBackWhenThePointerStraysFarFromTheBar) {
  Application->Initialize();
  TForm F(nullptr);
  auto* V = new TView(&F, &F);
  F.Show();
  TScrollInfo Init{.fMask = SIF_ALL, .nMin = 0, .nMax = 99, .nPage = 10, .nPos = 5};
  V->SetScrollInfo(SB_VERT, Init, false);
  V->SetScrollInfo(SB_HORZ, Init, false);
  // The bars are 16 px thick: the pointer may be 128 px away across a bar and 32 px beyond
  // its ends. The vertical bar is x 84..100, y 0..84; the horizontal one y 84..100, x 0..84.
  struct TMove {
    Integer X, Y;
    const char* Logged;  // nullptr: no request
  };
  struct TCase {
    const char* Name;
    TPoint Press;
    std::vector<TMove> Moves;
    TLog Release;
  };
  const TCase Cases[] = {
      {"vertical",
       {92, 20},
       {{92, 46, "V 5 57"},
        {-45, 46, "V 5 5"},  // too far to the left: back where it was taken
        {-44, 46, "V 5 57"},
        {92, 115, "V 5 90"},  // below the end, still near
        {92, 116, "V 5 5"}},
       {"V 4 5", "V 8 0"}},
      {"horizontal",
       {20, 92},
       {{46, 227, "H 5 57"}, {46, 228, "H 5 5"}, {115, 92, "H 5 90"}, {116, 92, "H 5 5"}},
       {"H 4 5", "H 8 0"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    V->Log.clear();
    F.SimulateMouseDown(V, C.Press.X, C.Press.Y);
    for (const TMove& M : C.Moves) {
      V->Log.clear();
      V->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(M.X, M.Y));
      EXPECT_EQ(V->Log, M.Logged ? TLog{M.Logged} : TLog{}) << M.X << "," << M.Y;
    }
    V->Log.clear();
    F.SimulateMouseUp(V, C.Moves.back().X, C.Moves.back().Y);
    EXPECT_EQ(V->Log, C.Release);
  }
  EXPECT_EQ(GetScrollPos(V->Handle(), SB_VERT), 5);
  EXPECT_EQ(GetScrollPos(V->Handle(), SB_HORZ), 5);
}

TEST(WindowScrollBars, ADisabledWindowsBarHasNoThumb) {
  Application->Initialize();
  TForm F(nullptr);
  auto* V = new TView(&F, &F);
  F.Show();
  V->SetScrollInfo(SB_VERT, TScrollInfo{.fMask = SIF_ALL, .nMin = 0, .nMax = 99, .nPage = 10},
                   false);
  TWindowCanvas W(V);
  // The thumb (y 16..24) is face-coloured inside its edges; the track is a checker.
  auto ThumbShown = [&] {
    F.FlushPaint();
    return W.Pixels(91, 20) == ColorToRGB(clBtnFace) && W.Pixels(92, 20) == ColorToRGB(clBtnFace);
  };
  EXPECT_TRUE(ThumbShown());
  V->SetEnabled(false);
  EXPECT_FALSE(ThumbShown());
  F.SimulateMouseDown(V, 92, 20);  // a disabled window's press goes to its parent
  EXPECT_NE(GetCaptureControl(), V);
  F.SimulateMouseUp(V, 92, 20);
  EXPECT_EQ(V->Log, TLog{});
  V->SetEnabled(true);
  EXPECT_TRUE(ThumbShown());
}

TEST(WindowScrollBars, CancelModeEndsTheTrackingAndTheRepeat) {
  Application->Initialize();
  TManualClock Clock;
  TForm F(nullptr);
  auto* V = new TView(&F, &F);
  F.Show();
  F.SimulateMouseDown(V, 92, 75);
  CancelCapture();
  Clock.Step(ScrollFirstDelay);
  Clock.Step(ScrollRepeatInterval);
  EXPECT_EQ(V->Log, (TLog{"V 1 0", "V 8 0"}));
  EXPECT_EQ(GetCaptureControl(), nullptr);
}
