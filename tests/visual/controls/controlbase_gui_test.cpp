// The control bases offscreen: message sequences (mouse enter/exit, posted after-enter/exit,
// theme change to children, transparency changes), the update counters, image indexes, bounds
// changes, theme-mode resolution and the move/size hit test as tables, and a paint step that
// raises being reported while painting goes on.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

#include "ExceptionBoundary.h"
#include "Forms.h"
#include "ImgList.h"
#include "VLKControls.h"
#include "VLKRadioGroup.h"
#include "VLKStatusBar.h"

namespace {

// Note appends to this list only while a test is running: the fixture's SetUp points it at that
// test's own vector and TearDown resets it to null, so controls destroyed after a test log
// nothing.
std::vector<std::string>* Log = nullptr;
void Note(const std::string& S) {
  if (Log) Log->push_back(S);
}

// A windowed control that logs each of a few messages and focus steps as "<Name>:<event>", counts
// GetChange calls, and can be made to throw from PaintContent. Tests set Name ("p", "a", "b") to
// tell several of these apart in one log.
class TLogControl : public TVLKCustomControl {
public:
  using TVLKCustomControl::TVLKCustomControl;
  int Changes = 0;
  bool RaiseInPaint = false;
  std::string Name = "w";
  // Counts first and then calls the base, so the base's own reaction to the change still runs and
  // the count matches the number of calls.
  void GetChange(TObject* Sender) override {
    ++Changes;
    TVLKCustomControl::GetChange(Sender);
  }
  using TVLKCustomControl::CheckOpaqueState;

protected:
  // Notes only these four message kinds, then passes every message on to the base. The order of
  // entries in the log is therefore the order of dispatch, which the tests compare with expected
  // vectors.
  void Dispatch(TMessage& M) override {
    if (M.Msg == CM_TRANSPARENTCHANGED) Note(Name + ":transparent");
    if (M.Msg == CM_VLKTHEMECHANGED) Note(Name + ":theme");
    if (M.Msg == CM_VLKAFTERENTER) Note(Name + ":afterenter");
    if (M.Msg == CM_VLKAFTEREXIT) Note(Name + ":afterexit");
    TVLKCustomControl::Dispatch(M);
  }
  void DoEnter() override {
    Note(Name + ":enter");
    TVLKCustomControl::DoEnter();
  }
  void DoExit() override {
    Note(Name + ":exit");
    TVLKCustomControl::DoExit();
  }
  // When RaiseInPaint is set, this step throws after logging. The painting test relies on the base
  // having filled the background before it calls this step.
  void PaintContent() override {
    Note(Name + ":paint");
    if (RaiseInPaint) throw Exception(u"paint failed");
  }
};

// The graphic counterpart. It always logs as "g", counts Paint calls instead of drawing, and keeps
// each BoundsChange state set in order.
class TLogGraphic : public TVLKBaseGraphicControl {
public:
  using TVLKBaseGraphicControl::TVLKBaseGraphicControl;
  int Changes = 0, Paints = 0;
  std::vector<TVLKBoundsChangeStates> Bounds;
  void GetChange(TObject* Sender) override {
    ++Changes;
    TVLKBaseGraphicControl::GetChange(Sender);
  }

protected:
  void Dispatch(TMessage& M) override {
    if (M.Msg == CM_VLKTHEMECHANGED) Note("g:theme");
    if (M.Msg == CM_TRANSPARENTCHANGED) Note("g:transparent");
    TVLKBaseGraphicControl::Dispatch(M);
  }
  void Paint() override { ++Paints; }
  void BoundsChange(TVLKBoundsChangeStates S) override {
    Bounds.push_back(S);
    TVLKBaseGraphicControl::BoundsChange(S);
  }
};

// Each test reads L directly; Log is what routes the controls' notes into it.
struct Fixture : ::testing::Test {
  std::vector<std::string> L;
  void SetUp() override {
    Application->Initialize();
    Log = &L;
  }
  void TearDown() override { Log = nullptr; }
};

using VLKControlBase = Fixture;

// The parent notes its theme message first, then the windowed child, then the graphic child, so
// the expected vector fixes both that each gets the message and the order in which they get it.
TEST_F(VLKControlBase, ThemeChangeReachesWindowedAndGraphicChildren) {
  TForm F(nullptr);
  auto* P = new TLogControl(&F);
  P->Name = "p";
  P->SetParent(&F);
  auto* W = new TLogControl(&F);
  W->SetParent(P);
  auto* G = new TLogGraphic(&F);
  G->SetParent(P);
  // Creating and parenting the controls can already log messages; clearing here keeps only what
  // the theme change sends.
  L.clear();
  P->Perform(CM_VLKTHEMECHANGED);
  EXPECT_EQ(L, (std::vector<std::string>{"p:theme", "w:theme", "g:theme"}));
}

TEST_F(VLKControlBase, TransparencyChangesSendOnlyWhenTheOpaqueStateChanges) {
  TForm F(nullptr);
  auto* W = new TLogControl(&F);
  W->SetParent(&F);
  // Themes are off here (the services answer "unavailable"), so ParentBackground alone keeps
  // the control opaque.
  W->CheckOpaqueState();
  EXPECT_TRUE(W->ControlStyle().Contains(csOpaque));
  L.clear();
  // Setting the value the control already has must not send CM_TRANSPARENTCHANGED.
  W->SetTransparent(false);  // equal: nothing
  EXPECT_TRUE(L.empty());
  W->SetTransparent(true);
  EXPECT_EQ(L, (std::vector<std::string>{"w:transparent"}));
  EXPECT_FALSE(W->ControlStyle().Contains(csOpaque));
  L.clear();
  W->SetParentBackground(false);  // still transparent: opaque state unchanged
  EXPECT_TRUE(L.empty());
  W->SetTransparent(false);
  EXPECT_EQ(L, (std::vector<std::string>{"w:transparent"}));

  auto* G = new TLogGraphic(&F);
  G->SetParent(&F);
  L.clear();
  // The graphic control starts out transparent, so only the second call is a change; it sends one
  // message and sets csOpaque.
  G->SetTransparent(true);  // default: nothing
  G->SetTransparent(false);
  EXPECT_EQ(L, (std::vector<std::string>{"g:transparent"}));
  EXPECT_TRUE(G->ControlStyle().Contains(csOpaque));
}

TEST_F(VLKControlBase, AfterEnterAndAfterExitArePostedAfterTheFocusChange) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 200);
  auto* A = new TLogControl(&F);
  A->Name = "a";
  A->SetParent(&F);
  A->SetTabStop(true);
  auto* B = new TLogControl(&F);
  B->Name = "b";
  B->SetParent(&F);
  B->SetTabStop(true);
  B->SetTop(60);
  std::vector<std::string> Events;
  A->SetOnAfterEnter([&](TObject*) { Events.push_back("a:AfterEnter"); });
  A->SetOnAfterExit([&](TObject*) { Events.push_back("a:AfterExit"); });
  F.Show();
  A->SetFocus();
  EXPECT_TRUE(Events.empty());  // posted, not sent
  // Draining the posted queue is what fires AfterEnter; the check just before it shows nothing
  // fired during SetFocus itself.
  Application->ProcessMessages();
  EXPECT_EQ(Events, (std::vector<std::string>{"a:AfterEnter"}));
  EXPECT_TRUE(A->Entered());
  L.clear();
  B->SetFocus();
  EXPECT_FALSE(A->Entered());
  Application->ProcessMessages();
  EXPECT_EQ(Events, (std::vector<std::string>{"a:AfterEnter", "a:AfterExit"}));
  // The posted message comes after the focus moved on.
  auto Exit = std::find(L.begin(), L.end(), "a:exit");
  // Both iterators point into the same log, so comparing them compares positions in the log. If
  // "b:enter" were missing, find would return end, which is not less than After, and the last
  // check would fail.
  auto After = std::find(L.begin(), L.end(), "a:afterexit");
  ASSERT_NE(Exit, L.end());
  ASSERT_NE(After, L.end());
  EXPECT_LT(Exit, After);
  EXPECT_LT(std::find(L.begin(), L.end(), "b:enter"), After);
}

TEST_F(VLKControlBase, MouseEnterAndExitFireEventsAndTrackMouseAbove) {
  TForm F(nullptr);
  auto* W = new TLogControl(&F);
  W->SetParent(&F);
  auto* G = new TLogGraphic(&F);
  G->SetParent(&F);
  std::vector<std::string> Events;
  W->SetOnMouseEnter([&](TObject*) { Events.push_back("w:in"); });
  // Records "w:out?" if MouseAbove is still set when the exit event fires, so the expected "w:out"
  // shows that the flag is cleared before the handler runs.
  W->SetOnMouseExit([&](TObject*) { Events.push_back(W->MouseAbove() ? "w:out?" : "w:out"); });
  G->SetOnMouseEnter([&](TObject*) { Events.push_back("g:in"); });
  G->SetOnMouseExit([&](TObject*) { Events.push_back("g:out"); });
  W->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(W->MouseAbove());
  W->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(W->MouseAbove());
  G->Perform(CM_MOUSEENTER, 0, 0);
  G->SetEnabled(false);  // a disabled graphic control fires nothing
  G->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(Events, (std::vector<std::string>{"w:in", "w:out", "g:in"}));
}

// The pointer moving from a control onto its child leaves the control for the window layer, and
// the child's enter comes back to it: the control is still under the pointer, and it is told so
// (events in, out, in, out), until the pointer leaves the child and the window.
TEST_F(VLKControlBase, AChildsEnterAndLeaveReachTheParent) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 200);
  auto* W = new TLogControl(&F);
  W->SetParent(&F);
  W->SetBounds(10, 10, 200, 150);
  auto* Child = new TLogGraphic(&F);
  Child->SetParent(W);
  Child->SetBounds(20, 20, 50, 30);
  F.Show();
  std::vector<std::string> Events;
  W->SetOnMouseEnter([&](TObject*) { Events.push_back("in"); });
  W->SetOnMouseExit([&](TObject*) { Events.push_back("out"); });
  // Both points are offsets from W's origin on the form. (150,100) lies inside W (200x150) but
  // outside the child, which spans 20..70 by 20..50; (30,30) lies inside the child.
  const TPoint O = W->FormClientOrigin();
  F.HandleMouseEvent(WM_MOUSEMOVE, {O.X + 150, O.Y + 100}, {});
  EXPECT_TRUE(W->MouseAbove());
  F.HandleMouseEvent(WM_MOUSEMOVE, {O.X + 30, O.Y + 30}, {});
  EXPECT_TRUE(W->MouseAbove()) << "over the child";
  // The pointer leaves the whole window, which ends the second "in" with the last "out".
  F.HandleMouseLeave();
  EXPECT_FALSE(W->MouseAbove());
  EXPECT_EQ(Events, (std::vector<std::string>{"in", "out", "in", "out"}));
}

// An unbalanced EndUpdate: the windowed control's counter stops at zero; the graphic control's
// goes below it, and it is not updating until as many BeginUpdate calls bring it above zero.
TEST_F(VLKControlBase, UpdateCountersAfterUnbalancedEnds) {
  TForm F(nullptr);
  auto* W = new TLogControl(&F);
  W->SetParent(&F);
  // Parenting may already have asked for changes, so the count restarts at zero before the checks.
  W->Changes = 0;
  W->EndUpdate(true);  // at zero: stays, still asks for the change
  EXPECT_EQ(W->UpdateCount(), 0);
  EXPECT_EQ(W->Changes, 1);
  W->BeginUpdate();
  W->BeginUpdate();
  // Two begins followed by one end leave the counter at 1: still updating, so no change call is
  // made yet.
  W->EndUpdate(true);
  EXPECT_EQ(W->Changes, 1);
  EXPECT_TRUE(W->IsUpdating());
  W->EndUpdate(true);
  EXPECT_EQ(W->Changes, 2);

  auto* G = new TLogGraphic(&F);
  G->SetParent(&F);
  // Unlike the windowed counter, this one goes below zero: two unbalanced ends give -2, two begins
  // bring it back to 0 (not updating), and only a third begin makes it 1.
  G->EndUpdate(false);
  G->EndUpdate(false);
  EXPECT_EQ(G->UpdateCount(), -2);
  G->BeginUpdate();
  G->BeginUpdate();
  EXPECT_FALSE(G->IsUpdating());  // back at zero
  G->BeginUpdate();
  EXPECT_TRUE(G->IsUpdating());
  G->EndUpdate(false);
  EXPECT_FALSE(G->IsUpdating());
}

TEST_F(VLKControlBase, GraphicChangeInsideAnUpdatePaintsNothingAndOpaqueRepaintsAtOnce) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 200, 100);
  auto* G = new TLogGraphic(&F);
  G->SetParent(&F);
  G->SetTransparent(false);
  F.Show();
  F.FlushPaint();
  // The reset comes after FlushPaint, so only paints caused by the change are counted.
  G->Paints = 0;
  G->BeginUpdate();
  G->GetChange(nullptr);
  EXPECT_EQ(G->Paints, 0);
  // Ending the update with true carries out the change that was held back.
  G->EndUpdate(true);
  EXPECT_EQ(G->Paints, 1);  // opaque: painted at once
  G->SetTransparent(true);
  F.FlushPaint();
  G->Paints = 0;
  G->GetChange(nullptr);
  EXPECT_EQ(G->Paints, 0);  // transparent: only invalidated
  F.FlushPaint();
  EXPECT_EQ(G->Paints, 1);
}

// Each case first sets the index to 3 and then to Value; an expected 3 means Value was refused.
// Windowed image and list indexes and the graphic list index refuse -1 but accept 0 and up, while
// the graphic image index accepts -1 and refuses -2.
TEST_F(VLKControlBase, IndexesIgnoreValuesBelowTheirLimits) {
  TForm F(nullptr);
  auto* W = new TLogControl(&F);
  auto* G = new TLogGraphic(&F);
  struct Case {
    bool Graphic, List;
    Integer Value, Expect;
  } Cases[] = {
      {false, false, -1, 3}, {false, false, 5, 5}, {false, true, -1, 3},
      {true, false, -1, -1}, {true, false, -2, 3}, {true, true, -1, 3},
      {true, true, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Graphic << C.List << C.Value);
    if (C.Graphic) {
      C.List ? G->SetListIndex(3) : G->SetImageIndex(3);
      C.List ? G->SetListIndex(C.Value) : G->SetImageIndex(C.Value);
      EXPECT_EQ(C.List ? G->ListIndex() : G->ImageIndex(), C.Expect);
    } else {
      C.List ? W->SetListIndex(3) : W->SetImageIndex(3);
      C.List ? W->SetListIndex(C.Value) : W->SetImageIndex(C.Value);
      EXPECT_EQ(C.List ? W->ListIndex() : W->ImageIndex(), C.Expect);
    }
  }
}

TEST_F(VLKControlBase, BoundsChangesReportPositionAndSize) {
  TForm F(nullptr);
  auto* G = new TLogGraphic(&F);
  G->SetParent(&F);
  G->SetBounds(10, 10, 30, 30);
  // Only the four calls below are counted. The first repeats the current bounds and reports
  // nothing, so four calls give three reports: position only, size only, then both.
  G->Bounds.clear();
  G->SetBounds(10, 10, 30, 30);
  G->SetBounds(12, 10, 30, 30);
  G->SetBounds(12, 10, 31, 30);
  G->SetBounds(0, 0, 5, 5);
  ASSERT_EQ(G->Bounds.size(), 3u);
  EXPECT_EQ(G->Bounds[0], TVLKBoundsChangeStates{bcPos});
  EXPECT_EQ(G->Bounds[1], TVLKBoundsChangeStates{bcSize});
  EXPECT_EQ(G->Bounds[2], (TVLKBoundsChangeStates{bcSize, bcPos}));
}

// CtlXP is a view of the theme mode: turning it off gives ttmNone, turning it on gives ttmPlatform
// on the graphic control, and an explicit ttmNative reads back as off.
TEST_F(VLKControlBase, ThemeModeAndCtlXP) {
  TForm F(nullptr);
  auto* W = new TLogControl(&F);
  W->SetParent(&F);
  EXPECT_TRUE(W->get_CtlXP());
  W->set_CtlXP(false);
  EXPECT_EQ(W->ThemeMode(), ttmNone);
  W->SetThemeMode(ttmNative);
  EXPECT_FALSE(W->get_CtlXP());
  // The form has no published ThemeMode: the control's own (lowered: themes are off here).
  EXPECT_EQ(W->UseThemeMode(), VLKThemeServices()->UseTheme(ttmNative));
  EXPECT_FALSE(W->IsThemed());
  auto* G = new TLogGraphic(&F);
  EXPECT_EQ(G->ThemeMode(), ttmNone);
  G->set_CtlXP(true);
  EXPECT_EQ(G->ThemeMode(), ttmPlatform);
  // IsThemed follows the resolved mode rather than the stored one.
  EXPECT_EQ(G->IsThemed(), G->UseThemeMode() != ttmNone);
}

TEST_F(VLKControlBase, AGraphicControlsScreenRectIsItsClientRectOnTheScreen) {
  TForm F(nullptr);
  F.SetBounds(40, 30, 200, 100);
  auto* G = new TLogGraphic(&F);
  G->SetParent(&F);
  G->SetBounds(10, 20, 30, 30);
  F.Show();
  TRect R{0, 0, 5, 5};
  // R comes in as a client rectangle and is converted in place. Each corner must equal
  // ClientToScreen of that corner, and the control's origin lies 10,20 from the form's client
  // origin, matching its bounds.
  G->GetScreenRect(R);
  const TPoint A = G->ClientToScreen({0, 0}), B = G->ClientToScreen({5, 5});
  EXPECT_EQ(R, (TRect{A.X, A.Y, B.X, B.Y}));
  EXPECT_EQ(A.X - F.ClientToScreen({0, 0}).X, 10);
  EXPECT_EQ(A.Y - F.ClientToScreen({0, 0}).Y, 20);
}

// Every case starts from Base: a 100x60 client, a grip square from 80,40 to 100,60, and the whole
// client as the move area. Edge sizing reaches 3 px in, so x=3 gives HTLEFT and x=4 gives
// HTCLIENT. With SizeGrip set, only the square sizes, and its own corner 80,40 answers
// HTBOTTOMRIGHT. Locked and a graphic child under the point both block any answer, and a
// non-client answer from the framework is passed through unchanged.
TEST_F(VLKControlBase, MoveAndSizeHitTestTable) {
  TVLKPosSizeQuery Base;
  Base.Client = {0, 0, 100, 60};
  Base.SizeRect = {80, 40, 100, 60};
  Base.MoveRect = Base.Client;
  struct Case {
    const char* Name;
    void (*Set)(TVLKPosSizeQuery&);
    LRESULT Result;
    bool Moving;
  } Cases[] = {
      {"nothing allowed", [](TVLKPosSizeQuery& Q) { Q.P = {50, 30}; }, HTCLIENT, false},
      {"3 px inside the left edge sizes",
       [](TVLKPosSizeQuery& Q) { Q.AllowSizing = true; Q.P = {3, 30}; }, HTLEFT, false},
      {"4 px inside does not",
       [](TVLKPosSizeQuery& Q) { Q.AllowSizing = true; Q.P = {4, 30}; }, HTCLIENT, false},
      {"corner", [](TVLKPosSizeQuery& Q) { Q.AllowSizing = true; Q.P = {98, 58}; },
       HTBOTTOMRIGHT, false},
      {"grip at its corner",
       [](TVLKPosSizeQuery& Q) { Q.AllowSizing = Q.SizeGrip = true; Q.P = {80, 40}; },
       HTBOTTOMRIGHT, false},
      {"grip: edge outside the square does not size",
       [](TVLKPosSizeQuery& Q) { Q.AllowSizing = Q.SizeGrip = true; Q.P = {2, 30}; },
       HTCLIENT, false},
      {"move", [](TVLKPosSizeQuery& Q) { Q.AllowMoving = true; Q.P = {50, 30}; }, HTCAPTION,
       true},
      {"aligned never moves",
       [](TVLKPosSizeQuery& Q) { Q.AllowMoving = Q.Aligned = true; Q.P = {50, 30}; }, HTCLIENT,
       false},
      {"aligned still sizes",
       [](TVLKPosSizeQuery& Q) { Q.AllowSizing = Q.Aligned = true; Q.P = {1, 30}; }, HTLEFT,
       false},
      {"over a label child",
       [](TVLKPosSizeQuery& Q) { Q.AllowMoving = Q.OverGraphicChild = true; Q.P = {50, 30}; },
       HTCLIENT, false},
      {"locked",
       [](TVLKPosSizeQuery& Q) { Q.AllowMoving = Q.AllowSizing = Q.Locked = true; Q.P = {1, 1}; },
       HTCLIENT, false},
      {"framework answered border",
       [](TVLKPosSizeQuery& Q) {
         Q.AllowMoving = Q.AllowSizing = true;
         Q.FrameworkResult = HTBORDER;
         Q.P = {1, 30};
       },
       HTBORDER, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case gets a fresh copy of Base, so flags set by one case never reach the next.
    TVLKPosSizeQuery Q = Base;
    C.Set(Q);
    TVLKPosSizeAnswer A = VLKPosSizeHitTest(Q);
    EXPECT_EQ(A.Result, C.Result);
    EXPECT_EQ(A.Moving, C.Moving);
  }
}

TEST_F(VLKControlBase, WindowAnswersHitTestAndReportsTheEndOfAMove) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 200);
  auto* W = new TLogControl(&F);
  W->SetParent(&F);
  W->SetBounds(20, 20, 100, 60);
  W->set_AllowMoving(true);
  int Moves = 0;
  W->set_OnMove([&](TObject*) { ++Moves; });
  F.Show();
  TPoint S = W->ClientToScreen({50, 30});
  // The hit test takes screen coordinates packed into lParam. Answering HTCAPTION also starts a
  // user move, which the next bounds change ends, firing OnMove once.
  EXPECT_EQ(W->Perform(WM_NCHITTEST, 0, MakeLParam(S.X, S.Y)), HTCAPTION);
  EXPECT_TRUE(W->Moving());
  W->SetBounds(30, 20, 100, 60);
  EXPECT_EQ(Moves, 1);
  EXPECT_FALSE(W->Moving());
  W->SetBounds(40, 20, 100, 60);  // a move by code is no user move
  EXPECT_EQ(Moves, 1);
  // Once the control is locked, the same point answers HTCLIENT even though moving is still
  // allowed.
  W->set_ControlLocked(true);
  EXPECT_EQ(W->Perform(WM_NCHITTEST, 0, MakeLParam(S.X, S.Y)), HTCLIENT);
}

TEST_F(VLKControlBase, AnExceptionWhilePaintingIsReportedAndPaintingGoesOn) {
  std::vector<String> Reports;
  // The handler captures Reports by reference, so it is removed again at 987 before Reports goes
  // out of scope.
  SetSwallowedExceptionHandler([&](const String& Where) { Reports.push_back(Where); });
  TForm F(nullptr);
  F.SetBounds(0, 0, 200, 100);
  auto* W = new TLogControl(&F);
  W->SetParent(&F);
  W->RaiseInPaint = true;
  W->SetColor(clLime);
  F.Show();
  EXPECT_NO_THROW(F.FlushPaint());
  SetSwallowedExceptionHandler(nullptr);
  ASSERT_GE(Reports.size(), 1u);  // once per paint of the control
  EXPECT_EQ(Reports[0], u"TVLKCustomControl.Paint");
  // The background was filled before the failing step.
  QImage* I = F.BackingImage();
  TPoint O = W->FormClientOrigin();
  // The mask drops the alpha byte and keeps RGB, which must be pure green, the lime set as the
  // control's colour.
  EXPECT_EQ(I->pixel(O.X + 50, O.Y + 20) & 0xFFFFFF, 0x00FF00u);
}

}  // namespace

// An image list that only leaves the form of the controls showing it (moved to another form, or
// taken off) lives on: each control lets it go as setting no list does, so the list's later
// changes reach none of them. One that is freed is let go without a call into what is left of it.
TEST_F(VLKControlBase, AnImageListThatLeavesTheFormIsLetGoByEveryControlShowingIt) {
  // The four ways the list can leave F while the controls showing it stay.
  enum TGoes { Moved, TakenOff, Freed, FreedWithItsForm };
  const struct Case {
    const char* Name;
    TGoes How;
  } Cases[] = {
      {"moved to another form", Moved},
      {"taken off the form", TakenOff},
      {"freed", Freed},
      {"freed with its form", FreedWithItsForm},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm F(nullptr);
    auto Other = std::make_unique<TForm>(nullptr);
    // The list sits on a frame of F, so that its form can go while the controls stay.
    auto* Frame = new TComponent(C.How == FreedWithItsForm ? Other.get() : &F);
    // In the freed-with-its-form case the list belongs to the frame, which belongs to Other, so
    // resetting Other frees both. In every other case the list belongs to F directly.
    auto* IL = new TImageList(C.How == FreedWithItsForm ? static_cast<TComponent*>(Frame) : &F);
    IL->SetSize(16, 16);
    auto* W = new TLogControl(&F);
    auto* G = new TLogGraphic(&F);
    auto* RG = new TVLKRadioGroup(&F);
    auto* SB = new TVLKCustomStatusBar(&F);
    W->SetImageList(IL);
    G->SetImageList(IL);
    RG->SetGlyphImageList(IL);
    SB->SetImages(IL);
    // In the taken-off case nothing owns the list once F lets it go, so this pointer frees it at
    // the end of the iteration.
    std::unique_ptr<TImageList> Unowned;
    switch (C.How) {
      case Moved: Other->InsertComponent(IL); break;
      case TakenOff:
        F.RemoveComponent(IL);
        Unowned.reset(IL);
        break;
      case Freed: delete IL; break;
      case FreedWithItsForm: Other.reset(); break;
    }
    EXPECT_EQ(W->ImageList(), nullptr);
    EXPECT_EQ(G->ImageList(), nullptr);
    EXPECT_EQ(RG->GlyphImageList(), nullptr);
    EXPECT_EQ(SB->Images(), nullptr);
    // The list still exists only in these two cases; resizing it is a change it would report, and
    // each control's count must stay at zero.
    if (C.How == Moved || C.How == TakenOff) {
      W->Changes = 0;
      G->Changes = 0;
      IL->SetSize(24, 24);
      EXPECT_EQ(W->Changes, 0) << "the windowed control still hears the list it let go";
      EXPECT_EQ(G->Changes, 0) << "the graphic control still hears the list it let go";
    }
  }
}
