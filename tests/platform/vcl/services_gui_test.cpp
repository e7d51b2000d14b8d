// Window services: WM_NEXTDLGCTL, WM_SETREDRAW, WM_WINDOWPOSCHANGED, the clipboard, key toggles
// and the DrawText flags for ellipsis and prefixes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QWidget>

#include <thread>

#include "Clipbrd.h"
#include "Forms.h"
#include "Graphics.h"
#include "Regions.h"
#include "StdCtrls.h"
#include "ThreadQueue.h"
#include "Threads.h"

namespace {
// A focusable 20 x 20 control that paints nothing but counts its paints and logs, in arrival
// order, each WM_WINDOWPOSCHANGED and WM_SIZE it gets, so tests can check which of them a change
// of bounds produces.
class TBox : public TCustomControl {
public:
  // The tab stop puts each box in the form's tab order, and X sets it side by side with others, as
  // at 0, 30 and 60 in the focus test, so creation order is also tab order.
  TBox(TComponent* AOwner, TWinControl* AParent, Integer X) : TCustomControl(AOwner) {
    SetParent(AParent);
    SetTabStop(true);
    SetBounds(X, 10, 20, 20);
  }
  // Counts calls to Paint; tests compare it before and after a step rather than reading an
  // absolute value.
  int Paints = 0;
  // Entries read "pos x,y cxxcy" with " nomove" and/or " nosize" when those flags are set, or
  // "size" for WM_SIZE.
  std::vector<std::string> Seen;

protected:
  void Paint() override { ++Paints; }
  // Only records the new position, size and the SWP_NOMOVE / SWP_NOSIZE flags; in the shown test
  // WM_SIZE still arrives as its own entry after a size change.
  void WMWindowPosChanged(TWMWindowPosChanged& M) override {
    const TWindowPos& P = *M.WindowPos;
    Seen.push_back("pos " + std::to_string(P.x) + "," + std::to_string(P.y) + " " +
                   std::to_string(P.cx) + "x" + std::to_string(P.cy) +
                   ((P.flags & SWP_NOMOVE) ? " nomove" : "") +
                   ((P.flags & SWP_NOSIZE) ? " nosize" : ""));
  }
  // Logs first, then passes to the base handler so the control's normal resize handling still
  // runs.
  void WMSize(TWMSize& M) override {
    Seen.push_back("size");
    TCustomControl::WMSize(M);
  }
};
}  // namespace

TEST(WindowServices, NextDlgCtlMovesTheFocusBothWaysAndToAGivenControl) {
  Application->Initialize();
  TForm F(nullptr);
  auto* A = new TBox(&F, &F, 0);
  auto* B = new TBox(&F, &F, 30);
  auto* C = new TBox(&F, &F, 60);
  F.Show();
  // The first tab stop created gets the focus when the form is shown.
  ASSERT_EQ(F.ActiveControl(), A);
  // Posted rather than sent, so it only takes effect once the queue is pumped.
  PostMessage(F.Handle(), WM_NEXTDLGCTL, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(F.ActiveControl(), B);
  // A nonzero wParam with lParam 0 asks for the previous control in tab order, so from B focus
  // returns to A.
  F.Perform(WM_NEXTDLGCTL, 0x8000, 0);  // previous
  EXPECT_EQ(F.ActiveControl(), A);
  // lParam 1 makes wParam the handle of the control to focus, skipping B entirely.
  F.Perform(WM_NEXTDLGCTL, static_cast<WPARAM>(C->Handle()), 1);
  EXPECT_EQ(F.ActiveControl(), C);
}

TEST(WindowServices, SetRedrawSuspendsAWindowsPaintingAndResumesIt) {
  Application->Initialize();
  TForm F(nullptr);
  auto* A = new TBox(&F, &F, 0);
  F.Show();
  // Flushes the paints from showing the form, so Before counts only settled paints.
  F.FlushPaint();
  int Before = A->Paints;
  // With redraw off, even a forced Repaint must not reach Paint.
  A->Perform(WM_SETREDRAW, 0, 0);
  A->Repaint();
  EXPECT_EQ(A->Paints, Before);
  // Turning redraw back on leaves one pending paint, which the flush delivers exactly once.
  A->Perform(WM_SETREDRAW, 1, 0);
  F.FlushPaint();
  EXPECT_EQ(A->Paints, Before + 1);
}

TEST(WindowServices, WindowPosChangedComesWithEveryMoveOrSize) {
  Application->Initialize();
  TForm F(nullptr);
  auto* A = new TBox(&F, &F, 0);
  // Creating and placing the box already logged entries; only the three SetBounds calls are
  // checked.
  A->Seen.clear();
  // Moves from x 0 to 5 at the same size: one position message flagged nosize and no WM_SIZE.
  A->SetBounds(5, 10, 20, 20);
  // Same position, new size: flagged nomove and followed by WM_SIZE.
  A->SetBounds(5, 10, 30, 25);
  A->SetBounds(5, 10, 30, 25);  // unchanged: nothing
  EXPECT_EQ(A->Seen,
            (std::vector<std::string>{"pos 5,10 20x20 nosize", "pos 5,10 30x25 nomove", "size"}));
}

TEST(WindowServices, ClipboardTextAndKeyToggles) {
  Application->Initialize();
  // Round-trips text with non-ASCII letters to check nothing is lost on the way through the
  // clipboard.
  Clipboard()->SetAsText(u"Šifrování 1,5");
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_EQ(Clipboard()->AsText(), u"Šifrování 1,5");
  Clipboard()->Clear();
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
  // With no provider every toggle reads as off, so the low bit is 0.
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);  // off unless a provider says otherwise
  // The provider decides per virtual key; here only Num Lock is on, and GetKeyState reports it in
  // bit 0.
  SetKeyToggleProvider([](Integer VK) { return VK == VK_NUMLOCK; });
  EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  // Removes the provider so later tests see every toggle off again.
  SetKeyToggleProvider(nullptr);
}

TEST(WindowServices, DrawTextEllipsisAndHiddenPrefixes) {
  Application->Initialize();
  TBitmap B;
  B.SetSize(300, 20);
  TCanvas* C = B.Canvas();
  // Measures only: with DT_CALCRECT the text is not drawn and R.Right becomes the width the text
  // would take within Width.
  auto Calc = [&](const String& Text, Integer Width, UINT Flags) {
    TRect R{0, 0, Width, 20};
    DrawText(C, Text, -1, R, Flags | DT_CALCRECT | DT_SINGLELINE);
    return R.Right;
  };
  // The box is exactly as wide as "abc...", so the ten letters are cut to three plus the ellipsis
  // and the measured width equals that string's.
  EXPECT_EQ(Calc(u"abcdefghij", C->TextWidth(u"abc..."), DT_END_ELLIPSIS), C->TextWidth(u"abc..."));
  EXPECT_EQ(Calc(u"abc", 200, DT_END_ELLIPSIS), C->TextWidth(u"abc"));  // fits: unchanged
  String Path = u"C:\\data\\base\\vesk.gdb";
  // A path ellipsis keeps the start and the file name and replaces the middle folders with "...".
  EXPECT_EQ(Calc(Path, C->TextWidth(u"C:\\d...\\vesk.gdb"), DT_PATH_ELLIPSIS),
            C->TextWidth(u"C:\\d...\\vesk.gdb"));
  // Hidden prefixes: the "&" goes, the underline is not drawn.
  auto Black = [&](UINT Flags) {
    C->Brush()->SetColor(clWhite);
    C->FillRect({0, 0, 300, 20});
    C->Font()->SetColor(clBlack);
    TRect R{0, 0, 300, 20};
    DrawText(C, u"&Ano", -1, R, Flags | DT_SINGLELINE);
    int N = 0;
    for (Integer Y = 0; Y < 20; ++Y)
      for (Integer X = 0; X < 300; ++X) N += C->Pixels(X, Y) == ColorToRGB(clBlack);
    return N;
  };
  // Plain draws the underline and Hidden does not, so Plain must count more black pixels.
  int Plain = Black(0), Hidden = Black(DT_HIDEPREFIX);
  EXPECT_GT(Plain, Hidden);
  // Measuring with DT_HIDEPREFIX drops the "&" from the width too.
  EXPECT_EQ(Calc(u"&Ano", 300, DT_HIDEPREFIX), C->TextWidth(u"Ano"));
}

TEST(WindowServices, InputMethodTextArrivesAsCharactersAndAKeyDownMayDropItsCharacter) {
  Application->Initialize();
  TForm F(nullptr);
  String Typed;
  std::vector<Word> Downs;
  F.SetOnKeyPress([&](TObject*, Char& Key) { Typed += Key; });
  F.SetOnKeyDown([&](TObject*, Word& Key, TShiftState) {
    Downs.push_back(Key);
    if (Key == 'X') {
      // Called from the key-down handler, this drops the character X would produce, so only "a"
      // and "b" are typed.
      EXPECT_TRUE(RemovePendingChar());
    }
    if (Key == VK_LEFT) {
      // An arrow key produces no character, so there is nothing to remove and the call returns
      // false.
      EXPECT_FALSE(RemovePendingChar());  // no character to drop
    }
  });
  F.Show();
  // A Czech keyboard's dead keys: the input method commits the composed letters.
  QInputMethodEvent E;
  E.setCommitString(QString::fromUtf16(u"ďťňó"));
  // Committed input-method text arrives as key presses only, with no key-downs, as checked below.
  QCoreApplication::sendEvent(F.Window(), &E);
  EXPECT_EQ(Typed, u"ďťňó");
  EXPECT_TRUE(Downs.empty());
  Typed.clear();
  F.SimulateKey('A');
  F.SimulateKey('X');
  F.SimulateKey(VK_LEFT);
  F.SimulateKey('B');
  // Simulated letter keys without Shift give lowercase characters.
  EXPECT_EQ(Typed, u"ab");
  EXPECT_EQ(Downs, (std::vector<Word>{'A', 'X', VK_LEFT, 'B'}));
}

TEST(WindowServices, TheApplicationWindowTakesPostsFromAnyThreadAndTheIdleHookRuns) {
  Application->Initialize();
  std::vector<std::string> Seen;
  TWindowHook Hook = [&](TMessage& M) {
    // Only WM_ENTERIDLE is taken and marked handled; every other message is left for normal
    // processing.
    if (M.Msg != WM_ENTERIDLE) return false;
    Seen.push_back("idle " + std::to_string(M.WParam));
    return true;
  };
  Application->HookMainWindow(Hook);
  // Hooking the same hook twice registers it once, so the posted message is logged once.
  Application->HookMainWindow(Hook);  // the same hook once
  HWND H = Application->Handle();
  // Posts from another thread to the application window; the hook runs later on the main thread.
  std::thread Worker([H] { PostMessage(H, WM_ENTERIDLE, 2, 0); });
  Worker.join();
  // Bounded at 50 turns so a lost message fails the test instead of hanging it.
  for (int I = 0; I < 50 && Seen.empty(); ++I) {
    // Each turn posts an empty task so HandleMessage has something to take and returns rather than
    // waiting.
    PostToThread(MainThreadID, [] {});  // keeps the loop from sleeping
    Application->HandleMessage();
  }
  // With nothing waiting the idle hook runs; a hook that is not done keeps the loop awake.
  int Idle = 0;
  // Setting Done to false asks for another idle call, so the loop does not sleep between them.
  Application->SetOnIdle([&](TObject*, bool& Done) {
    ++Idle;
    Done = false;
  });
  for (int I = 0; I < 50 && Idle < 2; ++I) Application->HandleMessage();
  // Removes the idle handler and the hook so later tests start without them.
  Application->SetOnIdle(nullptr);
  Application->UnhookMainWindow(Hook);
  EXPECT_EQ(Seen, std::vector<std::string>{"idle 2"});
  EXPECT_EQ(Idle, 2);
}

TEST(WindowServices, ModalPopupModeChoosesTheActiveFormAsADialogsOwner) {
  Application->Initialize();
  ASSERT_EQ(Application->ModalPopupMode(), pmNone);
  TForm F(nullptr);
  F.Show();
  ASSERT_EQ(Screen->ActiveForm(), &F);
  struct Case {
    TPopupMode Mode;
    bool FormShown;
    HWND Owner;
  };
  // pmNone always gives the application window; pmAuto and pmExplicit give the active form while
  // it is shown; pmAuto falls back to the application window once the form is hidden.
  const Case Cases[] = {{pmNone, true, Application->Handle()},
                        {pmAuto, true, F.Handle()},
                        {pmExplicit, true, F.Handle()},
                        {pmAuto, false, Application->Handle()}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Mode);
    Application->SetModalPopupMode(C.Mode);
    F.SetVisible(C.FormShown);
    EXPECT_EQ(Application->ModalPopupOwner(), C.Owner);
  }
  // Restores the default, which the test asserts at its start.
  Application->SetModalPopupMode(pmNone);
}

TEST(WindowServices, WindowStateIsKeptAndAppliedOnShow) {
  Application->Initialize();
  TForm F(nullptr);
  // Set before the form has been shown; the maximized state is applied when it is shown.
  F.SetWindowState(wsMaximized);
  F.Show();
  EXPECT_TRUE(IsZoomed(F.Handle()));
  F.SetWindowState(wsNormal);
  EXPECT_FALSE(IsZoomed(F.Handle()));
}

TEST(WindowServices, CanvasClipRectanglesNarrowWhatIsDrawn) {
  Application->Initialize();
  TBitmap B;
  B.SetSize(10, 10);
  TCanvas* C = B.Canvas();
  C->Brush()->SetColor(clRed);
  C->FillRect({0, 0, 10, 10});
  // Return values are the GDI region kinds: 3 complex, 2 simple, 1 null. Cutting a hole out of the
  // full bitmap makes the clip complex.
  EXPECT_EQ(C->ExcludeClipRect({2, 2, 5, 5}), 3);  // a rectangle with a hole
  // Narrowing to 0..8 keeps the hole, so the clip stays complex, with a bounding box of 0..8.
  EXPECT_EQ(C->IntersectClipRect({0, 0, 8, 8}), 3);
  TRect Box;
  EXPECT_EQ(C->GetClipBox(Box), 3);
  EXPECT_EQ(Box, (TRect{0, 0, 8, 8}));
  C->Brush()->SetColor(clBlue);
  C->FillRect({0, 0, 10, 10});
  C->Pen()->SetColor(clBlue);
  C->MoveTo(0, 3);
  // The line through y 3 passes the hole, so it too must leave (3,3) red.
  C->LineTo(10, 3);  // plotted lines keep to the same clip
  EXPECT_EQ(C->Pixels(0, 0), ColorToRGB(clBlue));
  EXPECT_EQ(C->Pixels(3, 3), ColorToRGB(clRed));  // the hole was left alone
  // Removing the clip makes the whole bitmap drawable again: a simple region.
  EXPECT_EQ(C->SelectClipRect(nullptr), 2);
  EXPECT_EQ(C->Pixels(3, 3), ColorToRGB(clRed));
  // (9,9) lay outside the 0..8 clip, so both fills missed it.
  EXPECT_EQ(C->Pixels(9, 9), ColorToRGB(clRed));
  EXPECT_EQ(C->Pixels(7, 3), ColorToRGB(clBlue));
  // A rectangle outside the bitmap leaves nothing to draw into: a null region.
  EXPECT_EQ(C->IntersectClipRect({20, 20, 30, 30}), 1);  // nothing left
}

TEST(WindowServices, RegionsCombineByEveryMode) {
  struct Case {
    Integer Mode;
    Integer Kind;
    TRect Box;
    std::vector<TPoint> In, Out;
  };
  // A is 0..10 square, B is 5..15: they overlap in 5..10.
  const Case Cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {{5, 5}, {9, 9}}, {{4, 4}, {10, 10}}},
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {{0, 0}, {14, 14}, {7, 7}}, {{12, 2}, {2, 12}}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {{0, 0}, {14, 14}}, {{7, 7}, {12, 2}}},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {{0, 0}, {9, 4}}, {{7, 7}, {12, 12}}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {{0, 0}, {9, 9}}, {{10, 10}}},
  };
  // A and B overlap only in the square 5..10, which decides every expected box and probe below.
  HRGN A = CreateRectRgn(0, 0, 10, 10), B = CreateRectRgnIndirect({5, 5, 15, 15});
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Mode);
    // A fresh empty destination each time, so one case's result cannot leak into the next.
    HRGN D = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(D, A, B, C.Mode), C.Kind);
    TRect Box;
    EXPECT_EQ(GetRgnBox(D, Box), C.Kind);
    EXPECT_EQ(Box, C.Box);
    for (TPoint P : C.In) EXPECT_TRUE(PtInRegion(D, P.X, P.Y)) << P.X << "," << P.Y;
    for (TPoint P : C.Out) EXPECT_FALSE(PtInRegion(D, P.X, P.Y)) << P.X << "," << P.Y;
    EXPECT_TRUE(DeleteObject(D));
  }
  // The destination may be a source; swapped corners make the same rectangle; an empty one is
  // a null region; freed or unknown handles and unknown modes are errors.
  HRGN Swapped = CreateRectRgn(15, 15, 5, 5);
  // Swapped is normalised to 5..15, so A AND it equals A AND B, written back into A itself.
  EXPECT_EQ(CombineRgn(A, A, Swapped, RGN_AND), SIMPLEREGION);
  TRect Box;
  GetRgnBox(A, Box);
  EXPECT_EQ(Box, (TRect{5, 5, 10, 10}));
  // Offsetting by (1,2) moves the box from 5..10 to 6..11 across and 7..12 down.
  EXPECT_EQ(OffsetRgn(A, 1, 2), SIMPLEREGION);
  GetRgnBox(A, Box);
  EXPECT_EQ(Box, (TRect{6, 7, 11, 12}));
  // Zero width (3 to 3), so the region is empty and reports NULLREGION.
  HRGN Empty = CreateRectRgn(3, 3, 3, 9);
  EXPECT_EQ(GetRgnBox(Empty, Box), NULLREGION);
  // 99 is not a combine mode, so the call fails.
  EXPECT_EQ(CombineRgn(A, A, B, 99), RGN_ERROR);
  EXPECT_TRUE(DeleteObject(B));
  // B is already freed, so a second delete fails, and B can no longer be combined.
  EXPECT_FALSE(DeleteObject(B));
  EXPECT_EQ(CombineRgn(A, A, B, RGN_OR), RGN_ERROR);
  // B is left out here because it was freed above.
  for (HRGN H : {A, Swapped, Empty}) DeleteObject(H);
}

TEST(WindowServices, ASelectedClipRegionLimitsDrawingUntilItIsRemoved) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBounds(0, 0, 100, 80);
  auto* Box = new TBox(&F, &F, 30);  // at 30,10 on the form, 20 x 20
  F.Show();
  F.FlushPaint();
  // Draws through the control's canvas; its coordinates are relative to the box at 30,10.
  TControlCanvas C(Box);
  auto Fill = [&](TColor Colour) {
    C.Brush()->SetColor(Colour);
    C.FillRect({0, 0, 20, 20});
  };
  Fill(clRed);
  // No own clip yet; then the caption-text pattern: the old clip (a rectangle without the
  // button part) widened by a rectangle, selected, drawn through, and put back.
  HRGN Saved = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 0 while the canvas has no clip of its own, and 1 once one is set, copying
  // it into Saved.
  EXPECT_EQ(GetClipRgn(&C, Saved), 0);
  C.ExcludeClipRect({10, 0, 20, 20});
  ASSERT_EQ(GetClipRgn(&C, Saved), 1);
  TRect SavedBox;
  EXPECT_EQ(GetRgnBox(Saved, SavedBox), SIMPLEREGION);
  EXPECT_EQ(SavedBox, (TRect{0, 0, 10, 20}));
  HRGN Text = CreateRectRgn(10, 15, 20, 20);
  HRGN Union = CreateRectRgn(0, 0, 0, 0);
  // The left half 0..10 plus the strip 10..20 x 15..20 form an L, so the union is complex.
  EXPECT_EQ(CombineRgn(Union, Saved, Text, RGN_OR), COMPLEXREGION);
  EXPECT_EQ(SelectClipRgn(&C, Union), COMPLEXREGION);
  Fill(clBlue);
  // Putting back the saved clip limits the lime fill to the left half; the strip keeps its blue.
  EXPECT_EQ(SelectClipRgn(&C, Saved), SIMPLEREGION);
  Fill(clLime);
  for (HRGN H : {Text, Union}) DeleteObject(H);
  // Passing 0 removes the own clip, leaving the whole canvas, a simple region; GetClipRgn then
  // returns 0 again.
  EXPECT_EQ(SelectClipRgn(&C, 0), SIMPLEREGION);
  EXPECT_EQ(GetClipRgn(&C, Saved), 0);
  DeleteObject(Saved);
  // In the control's coordinates on the form's image: lime where the old clip was, blue where
  // only the widened region reached, red elsewhere.
  struct Probe {
    Integer X, Y;
    TColor Colour;
  };
  const Probe Probes[] = {{0, 0, clLime},   {9, 19, clLime}, {10, 15, clBlue},
                          {19, 19, clBlue}, {10, 14, clRed}, {19, 0, clRed}};
  for (const Probe& P : Probes)
    EXPECT_EQ(C.Pixels(P.X, P.Y), ColorToRGB(P.Colour)) << P.X << "," << P.Y;
  // Combining with the clip: without an own clip the whole canvas stands for it.
  HRGN Hole = CreateRectRgn(5, 5, 15, 15);
  // With no own clip the whole 20 x 20 canvas is used, so removing 5..15 leaves a ring, a complex
  // region.
  EXPECT_EQ(ExtSelectClipRgn(&C, Hole, RGN_DIFF), COMPLEXREGION);
  Fill(clBlack);
  EXPECT_EQ(C.Pixels(0, 0), ColorToRGB(clBlack));
  // (7,7) is in the removed square, so the black fill leaves the lime from before.
  EXPECT_EQ(C.Pixels(7, 7), ColorToRGB(clLime));
  // The ring and the square share nothing, so their intersection is null.
  EXPECT_EQ(ExtSelectClipRgn(&C, Hole, RGN_AND), NULLREGION);
  // RGN_COPY with no region clears the clip back to the whole canvas.
  EXPECT_EQ(ExtSelectClipRgn(&C, 0, RGN_COPY), SIMPLEREGION);
  DeleteObject(Hole);
}

TEST(WindowServices, AChildsCommandIsReflectedToItAsCnCommand) {
  Application->Initialize();
  TForm F(nullptr);
  auto* A = new TBox(&F, &F, 0);
  std::vector<WPARAM> Reflected;
  // Subclasses the box, keeping the old procedure so that every message other than CN_COMMAND
  // still reaches it.
  A->SetWindowProc([&, Old = A->WindowProc()](TMessage& M) {
    if (M.Msg == CN_COMMAND) {
      Reflected.push_back(M.WParam);
      M.Result = 1;
      return;
    }
    Old(M);
  });
  // The form passes the command, with lParam naming the child, on to that child as CN_COMMAND with
  // the same wParam, and the child's result 1 comes back from SendMessage.
  EXPECT_EQ(SendMessage(F.Handle(), WM_COMMAND, 0x00010005, static_cast<LPARAM>(A->Handle())), 1);
  EXPECT_EQ(Reflected, std::vector<WPARAM>{0x00010005});
}

TEST(WindowServices, HintInheritanceScreenAreasAndInertProperties) {
  Application->Initialize();
  TForm F(nullptr);
  auto* Panel = new TBox(&F, &F, 0);
  auto* Inner = new TBox(&F, Panel, 0);
  // The form's ShowHint starts false and the chain follows it down, so Inner reads false.
  EXPECT_FALSE(Inner->ShowHint());
  F.SetShowHint(true);
  EXPECT_TRUE(Panel->ShowHint()) << "ParentShowHint follows the parent";
  EXPECT_TRUE(Inner->ShowHint());
  // Setting ShowHint directly switches ParentShowHint off, and Inner, still following, now reads
  // Panel's false.
  Panel->SetShowHint(false);
  EXPECT_FALSE(Panel->ParentShowHint());
  EXPECT_FALSE(Inner->ShowHint());
  // Inner stops following, so the changes to the form and Panel below leave it at false.
  Inner->SetParentShowHint(false);
  F.SetShowHint(true);
  Panel->SetParentShowHint(true);
  EXPECT_TRUE(Panel->ShowHint());
  EXPECT_FALSE(Inner->ShowHint()) << "its own value once ParentShowHint is off";

  TRect Desk = Screen->DesktopRect(), Work = Screen->WorkAreaRect();
  EXPECT_FALSE(Desk.IsEmpty());
  TRect Inside;
  // The intersection equals the work area only when the work area lies wholly inside the desktop.
  EXPECT_TRUE(IntersectRect(Inside, Desk, Work));
  EXPECT_EQ(Inside, Work) << "the work area lies on the desktop";
  TPoint P;
  EXPECT_TRUE(GetCursorPos(P));

  // These two are only set and read back; no drawing or input is checked for them.
  Panel->SetDoubleBuffered(true);
  Panel->SetImeMode(imClose);
  EXPECT_TRUE(Panel->DoubleBuffered());
  EXPECT_EQ(Panel->ImeMode(), imClose);
}
