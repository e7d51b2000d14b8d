// The mouse and keyboard modes of the control classes, as tables: every way a press can end
// (release inside or outside, cancel mode, capture cancelled, focus lost, disabled while held)
// leaves no capture, nothing drawn pressed and acts only on a release inside; hover ends with
// one leave per enter; the grid's editor never takes the focus from another control; a control
// shows its scroll bar exactly when its content exceeds the view.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Buttons.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Edits.h"
#include "FolderBrowser.h"
#include "Forms.h"
#include "Panels.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "TestSandbox.h"
#include "grid_fixture.h"

namespace {
class ModesTest : public ::testing::Test {
public:
  void SetUp() override {
    Application->Initialize();
    F = new TForm(nullptr);
    F->SetClientSize(400, 300);
    Other = new TEdit(F);
    Other->SetParent(F);
    Other->SetBounds(300, 260, 80, 21);
  }
  void TearDown() override {
    CancelCapture();
    delete F;
  }
  TPoint At(TControl* X, Integer XPos, Integer YPos) {
    TPoint O = X->FormClientOrigin();
    return {O.X + XPos, O.Y + YPos};
  }
  void Move(TControl* X, Integer XPos, Integer YPos, TShiftState Shift = {}) {
    F->HandleMouseEvent(WM_MOUSEMOVE, At(X, XPos, YPos), Shift);
  }
  TForm* F = nullptr;
  TEdit* Other = nullptr;
};

// A control that is pressed with the left button and acts (Click) on a release inside.
struct TPressable {
  const char* Name;
  std::function<TControl*(TForm*)> Make;
  std::function<bool(TControl*)> Pressed;  // drawn pressed
  bool Focusable = true;                   // takes the focus (a focus change ends its press)
};

template <class C>
C* PlaceAt(TForm* F, Integer L, Integer T, Integer W, Integer H) {
  auto* X = new C(F);
  X->SetParent(F);
  X->SetBounds(L, T, W, H);
  return X;
}

const TPressable Pressables[] = {
    {"TButton", [](TForm* F) { return PlaceAt<TButton>(F, 20, 20, 90, 25); },
     [](TControl* X) { return static_cast<TButton*>(X)->Pressed(); }},
    {"TBitBtn", [](TForm* F) { return PlaceAt<TBitBtn>(F, 20, 20, 90, 25); },
     [](TControl* X) { return static_cast<TBitBtn*>(X)->Pressed(); }},
    {"TCheckBox", [](TForm* F) { return PlaceAt<TCheckBox>(F, 20, 20, 120, 17); },
     [](TControl* X) { return static_cast<TCheckBox*>(X)->Pressed(); }},
    {"TSpeedButton", [](TForm* F) { return PlaceAt<TSpeedButton>(F, 20, 20, 90, 25); },
     [](TControl* X) { return static_cast<TSpeedButton*>(X)->State() == bsDown; }, false},
};

// How a press ends, and whether the release then acts.
struct TEnding {
  const char* Name;
  std::function<void(ModesTest&, TForm*, TControl*, TEdit*)> End;
  bool Acts;
};
}  // namespace

// Every ending of a press on every push-type control: no capture after it, nothing drawn pressed,
// one click only for a release inside.
TEST_F(ModesTest, PressEndingsOnPushControls) {
  const TEnding Endings[] = {
      {"release inside", [](ModesTest&, TForm* F, TControl* X, TEdit*) { F->SimulateMouseUp(X, 5, 5); },
       true},
      {"move out, release outside",
       [](ModesTest& T, TForm* F, TControl* X, TEdit*) {
         T.Move(X, -30, 5, {ssLeft});
         F->SimulateMouseUp(X, -30, 5);
       },
       false},
      {"move out and back, release inside",
       [](ModesTest& T, TForm* F, TControl* X, TEdit*) {
         T.Move(X, -30, 5, {ssLeft});
         T.Move(X, 6, 6, {ssLeft});
         F->SimulateMouseUp(X, 6, 6);
       },
       true},
      {"cancel mode, release inside",
       [](ModesTest&, TForm* F, TControl* X, TEdit*) {
         if (TControl* Cap = GetCaptureControl()) Cap->Perform(WM_CANCELMODE);
         EXPECT_EQ(GetCaptureControl(), nullptr);
         F->SimulateMouseUp(X, 5, 5);
       },
       false},
      {"capture cancelled (a modal form opens), release inside",
       [](ModesTest&, TForm* F, TControl* X, TEdit*) {
         CancelCapture();
         F->SimulateMouseUp(X, 5, 5);
       },
       false},
      {"disabled while held, enabled, release inside",
       [](ModesTest&, TForm* F, TControl* X, TEdit*) {
         X->SetEnabled(false);
         EXPECT_EQ(GetCaptureControl(), nullptr) << "a disabled control keeps the mouse";
         X->SetEnabled(true);
         F->SimulateMouseUp(X, 5, 5);
       },
       false},
      {"focus taken away, release inside",
       [](ModesTest&, TForm* F, TControl* X, TEdit* Other) {
         Other->SetFocus();
         F->SimulateMouseUp(X, 5, 5);
       },
       false},
  };
  for (const TPressable& P : Pressables) {
    for (const TEnding& E : Endings) {
      SCOPED_TRACE(std::string(P.Name) + ": " + E.Name);
      TControl* X = P.Make(F);
      int Clicks = 0;
      X->SetOnClick([&](TObject*) { ++Clicks; });
      F->Show();
      Move(X, 5, 5);
      F->SimulateMouseDown(X, 5, 5);
      EXPECT_EQ(GetCaptureControl(), X);
      EXPECT_TRUE(P.Pressed(X));
      E.End(*this, F, X, Other);
      EXPECT_EQ(GetCaptureControl(), nullptr);
      EXPECT_FALSE(P.Pressed(X));
      // A control that never has the focus keeps its press when the focus moves elsewhere.
      const bool Acts = E.Acts || (!P.Focusable && std::string(E.Name).starts_with("focus"));
      EXPECT_EQ(Clicks, Acts ? 1 : 0);
      // The next press and release inside acts as usual.
      F->SimulateClick(X, 5, 5);
      EXPECT_EQ(Clicks, Acts ? 2 : 1);
      EXPECT_EQ(GetCaptureControl(), nullptr);
      delete X;
    }
  }
}

// Space held on a focused push control: the release acts; Esc-free endings (focus lost) do not.
TEST_F(ModesTest, SpacePressEndings) {
  for (const TPressable& P : Pressables) {
    if (std::string(P.Name) == "TSpeedButton") continue;  // never focused
    for (bool LoseFocus : {false, true}) {
      SCOPED_TRACE(std::string(P.Name) + (LoseFocus ? ": focus lost" : ": released"));
      auto* X = static_cast<TWinControl*>(P.Make(F));
      int Clicks = 0;
      X->SetOnClick([&](TObject*) { ++Clicks; });
      F->Show();
      X->SetFocus();
      F->SimulateKeyDown(VK_SPACE);
      EXPECT_TRUE(P.Pressed(X));
      if (LoseFocus) Other->SetFocus();
      F->SimulateKeyUp(VK_SPACE);
      EXPECT_FALSE(P.Pressed(X));
      EXPECT_EQ(Clicks, LoseFocus ? 0 : 1);
      delete X;
    }
  }
}

// Presses that capture the mouse on the other classes: a grid selecting, an edit selecting text,
// a memo, the folder tree, a panel; each ending gives the mouse back.
TEST_F(ModesTest, CaptureEndsOnEveryClass) {
  struct TClass {
    const char* Name;
    std::function<TControl*(TForm*)> Make;
  };
  const TClass Classes[] = {
      {"grid", [](TForm* F) { return PlaceAt<TTestGrid>(F, 20, 20, 200, 120); }},
      {"edit",
       [](TForm* F) {
         auto* E = PlaceAt<TEdit>(F, 20, 20, 120, 21);
         E->SetText(u"Some text");
         return E;
       }},
      {"memo",
       [](TForm* F) {
         auto* M = PlaceAt<TMemo>(F, 20, 20, 150, 80);
         M->SetText(u"Some text");
         return M;
       }},
      {"panel", [](TForm* F) { return PlaceAt<TPanel>(F, 20, 20, 150, 80); }},
      {"label", [](TForm* F) { return PlaceAt<TLabel>(F, 20, 20, 150, 20); }},
  };
  const char* Endings[] = {"release inside", "release outside", "cancel mode", "capture cancelled",
                           "disabled"};
  for (const TClass& C : Classes) {
    for (const char* E : Endings) {
      SCOPED_TRACE(std::string(C.Name) + ": " + E);
      TControl* X = C.Make(F);
      F->Show();
      F->SimulateMouseDown(X, 30, 10);
      EXPECT_EQ(GetCaptureControl(), X);
      std::string End = E;
      if (End == "release inside") F->SimulateMouseUp(X, 30, 10);
      if (End == "release outside") {
        Move(X, 300, 200, {ssLeft});
        F->SimulateMouseUp(X, 300, 200);
      }
      if (End == "cancel mode") X->Perform(WM_CANCELMODE);
      if (End == "capture cancelled") CancelCapture();
      if (End == "disabled") X->SetEnabled(false);
      EXPECT_EQ(GetCaptureControl(), nullptr);
      delete X;
    }
  }
}

// Enter and leave come in pairs, however the hover ends.
TEST_F(ModesTest, HoverEndsWithOneLeave) {
  struct TEnding {
    const char* Name;
    std::function<void(ModesTest&, TControl*)> End;
  };
  const TEnding Endings[] = {
      {"pointer moves to the form", [](ModesTest& T, TControl* X) { T.Move(X, -15, -15); }},
      {"pointer leaves the window", [](ModesTest& T, TControl*) { T.F->HandleMouseLeave(); }},
      {"pointer moves to a sibling", [](ModesTest& T, TControl*) { T.Move(T.Other, 3, 3); }},
      {"pressed, dragged out, released outside",
       [](ModesTest& T, TControl* X) {
         T.F->SimulateMouseDown(X, 5, 5);
         T.Move(X, -15, -15, {ssLeft});
         T.F->SimulateMouseUp(X, -15, -15);
         T.Move(X, -16, -15);
       }},
      {"hidden, pointer moves", [](ModesTest& T, TControl* X) {
         X->SetVisible(false);
         T.Move(X, 6, 6);
       }},
      {"disabled, pointer moves away", [](ModesTest& T, TControl* X) {
         X->SetEnabled(false);
         T.Move(X, -15, -15);
       }},
  };
  for (const TPressable& P : Pressables) {
    for (const TEnding& E : Endings) {
      SCOPED_TRACE(std::string(P.Name) + ": " + E.Name);
      TControl* X = P.Make(F);
      if (auto* S = dynamic_cast<TSpeedButton*>(X)) S->SetFlat(true);
      std::vector<std::string> Log;
      X->SetOnMouseEnter([&](TObject*) { Log.push_back("enter"); });
      X->SetOnMouseLeave([&](TObject*) { Log.push_back("leave"); });
      F->Show();
      Move(X, 5, 5);
      Move(X, 6, 5);
      EXPECT_EQ(Log, std::vector<std::string>{"enter"});
      E.End(*this, X);
      EXPECT_EQ(Log, (std::vector<std::string>{"enter", "leave"}));
      if (auto* S = dynamic_cast<TSpeedButton*>(X)) {
        EXPECT_FALSE(S->MouseInControl());  // a flat button drawn hot no more
      }
      EXPECT_EQ(GetCaptureControl(), nullptr);
      delete X;
    }
  }
}

// The grid's editor follows the grid's focus: shown on a focused grid it takes the focus; on a
// grid without the focus it is placed but leaves the focus where it is; hidden it gives the
// focus back to the grid.
TEST_F(ModesTest, GridEditorTakesTheFocusOnlyFromItsGrid) {
  auto* G = PlaceAt<TTestGrid>(F, 20, 20, 250, 150);
  G->SetOptions(G->Options() + TGridOptions{goEditing, goAlwaysShowEditor});
  F->Show();
  // Another control has the focus: the program moves the grid's cell and changes its options.
  Other->SetFocus();
  G->SetCol(2);
  G->SetRow(3);
  G->SetOptions(G->Options() - TGridOptions{goRangeSelect});
  G->ShowEditor();
  EXPECT_TRUE(Other->Focused()) << "the editor took the focus from another control";
  // The grid takes the focus: its editor has it, on the current cell.
  G->SetFocus();
  ASSERT_NE(G->InplaceEditor(), nullptr);
  EXPECT_TRUE(G->InplaceEditor()->Focused());
  EXPECT_TRUE(G->InplaceEditor()->Visible());
  // Leaving the editor mode gives the focus to the grid, not further.
  G->SetOptions(G->Options() - TGridOptions{goAlwaysShowEditor, goEditing});
  EXPECT_TRUE(G->Focused());
  EXPECT_FALSE(G->InplaceEditor()->Visible());
  // Tab away: the editor stays closed, the focus is on the other control.
  Other->SetFocus();
  G->SetOptions(G->Options() + TGridOptions{goEditing, goAlwaysShowEditor});
  EXPECT_TRUE(Other->Focused());
  // A press on a cell brings the focus to the grid and its editor.
  F->SimulateClick(G, 100, 40);
  EXPECT_TRUE(G->InplaceEditor()->Focused());
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Scroll bars: shown exactly when the content exceeds the view, with the boundary rows (the
// content equal to the view: no bar; one row or pixel more: the bar).

TEST_F(ModesTest, FolderTreeBarAtTheBoundary) {
  testsupport::TempDir Dir{"morvelt-treebar", [] {
                             const char* T = ::getenv("MORVELT_TEST_TMP");
                             return std::string(T && *T ? T : "/tmp");
                           }()};
  for (int I = 0; I < 6; ++I)
    std::filesystem::create_directories(Dir.Path() + "/folder" + std::to_string(I));
  auto* T = PlaceAt<TFolderTree>(F, 10, 10, 200, 100);
  F->Show();
  T->SetRoot(Utf8ToString(Dir.Path()));
  ASSERT_EQ(T->Rows().size(), 7u);  // the root and its six folders
  const Integer RH = T->RowHeight();
  const Integer Edges = T->Height() - T->ClientHeight();
  struct TCase {
    const char* Name;
    Integer ClientHeight;
    bool Bar;
  };
  const TCase Cases[] = {
      {"seven rows fit exactly", 7 * RH, false},
      {"a pixel less than seven rows", 7 * RH - 1, true},
      {"room to spare", 9 * RH, false},
      {"four rows", 4 * RH, true},
      {"seven rows again", 7 * RH, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    T->SetBounds(10, 10, 200, C.ClientHeight + Edges);
    EXPECT_EQ((T->WindowStyle() & WS_VSCROLL) != 0, C.Bar);
    if (C.Bar) {
      TScrollInfo SI{.fMask = SIF_ALL};
      T->GetScrollInfo(SB_VERT, SI);
      EXPECT_EQ(SI.nMax, 6);
      EXPECT_EQ(SI.nPage, static_cast<UINT>(C.ClientHeight / RH));
    }
  }
  // The selection moved below the view scrolls the tree, and the bar follows.
  T->SetBounds(10, 10, 200, 4 * RH + Edges);
  T->SetFocus();
  F->SimulateKey(VK_END);
  EXPECT_EQ(T->TopIndex(), 3);
  TScrollInfo SI{.fMask = SIF_POS};
  T->GetScrollInfo(SB_VERT, SI);
  EXPECT_EQ(SI.nPos, 3);
}

TEST_F(ModesTest, ComboListBarAtTheBoundary) {
  for (int Count : {7, 8, 9}) {
    SCOPED_TRACE(Count);
    auto* C = PlaceAt<TComboBox>(F, 10, 10, 150, 21);
    C->SetStyle(csDropDownList);
    C->SetDropDownCount(8);
    for (int I = 0; I < Count; ++I) C->Items()->Add(Utf8ToString("item " + std::to_string(I)));
    F->Show();
    C->SetDroppedDown(true);
    ASSERT_NE(C->ListBox(), nullptr);
    EXPECT_EQ((C->ListBox()->WindowStyle() & WS_VSCROLL) != 0, Count > 8);
    C->SetDroppedDown(false);
    EXPECT_EQ(GetCaptureControl(), nullptr);
    delete C;
  }
}

TEST_F(ModesTest, GridBarsAtTheBoundary) {
  // Three 40-pixel columns and rows with 1-pixel lines: 123 pixels each way; a fresh grid per row.
  // A grid shrunk to fit its cells exactly keeps the bars it had (the data grids size their rows
  // by them): those rows wait for that to be settled.
  struct TCase {
    const char* Name;
    TGridScrollBars Bars;
    Integer W, H;
    bool HBar, VBar;
  };
  const TCase Cases[] = {
      {"horizontal: a pixel of the last column cut off", gsbHorizontal, 121, 200, true, false},
      {"vertical: a pixel of the last row cut off", gsbVertical, 200, 121, false, true},
      {"none: never a bar", gsbNone, 60, 60, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* G = PlaceAt<TTestGrid>(F, 10, 10, 300, 200);
    G->SetBorderStyle(bsNone);
    F->Show();
    G->SetColCount(3);
    G->SetRowCount(3);
    G->SetDefaultColWidth(40);
    G->SetDefaultRowHeight(40);
    ASSERT_EQ(G->GridWidth(), 123);
    ASSERT_EQ(G->GridHeight(), 123);
    G->SetScrollBars(C.Bars);
    G->SetBounds(10, 10, C.W, C.H);
    EXPECT_EQ((G->WindowStyle() & WS_HSCROLL) != 0, C.HBar);
    EXPECT_EQ((G->WindowStyle() & WS_VSCROLL) != 0, C.VBar);
    delete G;
  }
}

// A press on a folder's expand box opens the folder up to the box's edge pixels; a pixel beyond
// the edge is the row: it selects the folder and leaves it closed.
TEST_F(ModesTest, FolderTreeExpandBoxEdges) {
  testsupport::TempDir Dir{"morvelt-treebox", [] {
                             const char* T = ::getenv("MORVELT_TEST_TMP");
                             return std::string(T && *T ? T : "/tmp");
                           }()};
  std::filesystem::create_directories(Dir.Path() + "/outer/inner");
  std::filesystem::create_directories(Dir.Path() + "/plain");
  const String Root = Utf8ToString(Dir.Path()), Outer = Root + u"/outer";
  auto* T = PlaceAt<TFolderTree>(F, 10, 10, 200, 150);
  F->Show();
  struct TCase {
    Integer DX, DY;
    bool Opens;
  };
  const TCase Cases[] = {{0, 0, true},   {4, 0, true},  {-4, 0, true}, {0, 4, true},
                         {0, -4, true},  {4, 4, true},  {5, 0, false}, {-5, 0, false},
                         {0, 5, false},  {0, -5, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.DX) + "," + std::to_string(C.DY));
    T->SetRoot(Root);
    T->SelectFolder(Root);  // the root open: root, outer (a plus box), plain
    ASSERT_EQ(T->Rows().size(), 3u);
    ASSERT_EQ(T->Rows()[1].Folder, Outer);
    ASSERT_TRUE(T->Rows()[1].HasSubFolders);
    const TPoint Box = T->ExpandBoxCentre(1);
    F->SimulateClick(T, Box.X + C.DX, Box.Y + C.DY);
    EXPECT_EQ(T->OpenFolder(), C.Opens ? Outer : Root);
    if (!C.Opens) {
      EXPECT_EQ(T->Selected(), Outer);
    }
    EXPECT_EQ(GetCaptureControl(), nullptr);
  }
}

// The focus shows on every focusable class as soon as it arrives (a focus rectangle, the
// selection highlighted, the focused cell) and is gone again once it leaves.
TEST_F(ModesTest, FocusShowsAndGoes) {
  struct TClass {
    const char* Name;
    std::function<TWinControl*(TForm*)> Make;
  };
  const TClass Classes[] = {
      {"button",
       [](TForm* F) {
         auto* B = PlaceAt<TButton>(F, 20, 20, 90, 25);
         B->SetCaption(u"Caption");
         return B;
       }},
      {"check box",
       [](TForm* F) {
         auto* B = PlaceAt<TCheckBox>(F, 20, 20, 120, 17);
         B->SetCaption(u"Caption");
         return B;
       }},
      {"edit",
       [](TForm* F) {
         auto* E = PlaceAt<TEdit>(F, 20, 20, 120, 21);
         E->SetText(u"Some text");
         return E;
       }},
      {"drop-down list",
       [](TForm* F) {
         auto* C = PlaceAt<TComboBox>(F, 20, 20, 120, 21);
         C->SetStyle(csDropDownList);
         C->Items()->Add(u"One");
         C->Items()->Add(u"Two");
         C->SetItemIndex(1);
         return C;
       }},
      {"grid", [](TForm* F) { return PlaceAt<TTestGrid>(F, 20, 20, 200, 120); }},
  };
  for (const TClass& C : Classes) {
    SCOPED_TRACE(C.Name);
    TWinControl* X = C.Make(F);
    F->Show();
    Other->SetFocus();
    F->FlushPaint();
    const QRect Area(X->Left(), X->Top(), X->Width(), X->Height());
    const QImage Unfocused = F->BackingImage()->copy(Area);
    X->SetFocus();
    ASSERT_TRUE(X->Focused());
    F->FlushPaint();
    EXPECT_NE(F->BackingImage()->copy(Area), Unfocused) << "the focus does not show";
    Other->SetFocus();
    F->FlushPaint();
    EXPECT_EQ(F->BackingImage()->copy(Area), Unfocused) << "the focus stays drawn";
    delete X;
  }
}
