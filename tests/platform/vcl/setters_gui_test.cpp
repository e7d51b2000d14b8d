// The published setters of the control classes, as one table: a changed value is stored, reaches
// the screen (the form's image changes after the next paint) and marks an area for repainting;
// the value a control has already does nothing at all (no area marked, no message, no event).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Buttons.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Edits.h"
#include "Forms.h"
#include "MaskEdit.h"
#include "PageControl.h"
#include "Panels.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "grid_fixture.h"

namespace {
// A form that counts the areas its controls mark for repainting.
class TCountingForm : public TForm {
public:
  // Passes the owner on unchanged; only invalidation is intercepted.
  explicit TCountingForm(TComponent* AOwner) : TForm(AOwner) {}
  // Counts each area marked for repainting, then calls the base so the repaint still happens and
  // the image still changes.
  void InvalidateFormRect(const TRect& R) override {
    ++Marked;
    TForm::InvalidateFormRect(R);
  }
  // Tests zero this just before the step they measure, so marks made while building and showing
  // the form are not counted.
  int Marked = 0;
};

using TMake = std::function<TControl*(TForm*)>;

// Creates a control of class C owned by the form, so it is freed with it, parents it to the form
// and puts it at 20,20 with the given size, 150 x 70 by default.
template <class C>
C* Place(TForm* F, Integer W = 150, Integer H = 70) {
  auto* X = new C(F);
  X->SetParent(F);
  X->SetBounds(20, 20, W, H);
  return X;
}

// Every class as a user meets it: with a caption or text to show, where it has one.
const std::vector<std::pair<std::string, TMake>>& Classes() {
  // Built once and shared by every test. Each maker returns a control that is placed but not yet
  // shown, so Check can show and flush the form first.
  static const std::vector<std::pair<std::string, TMake>> List = {
      {"TButton",
       [](TForm* F) {
         auto* X = Place<TButton>(F, 90, 25);
         X->SetCaption(u"Caption");
         return X;
       }},
      {"TBitBtn",
       [](TForm* F) {
         auto* X = Place<TBitBtn>(F, 90, 25);
         X->SetCaption(u"Caption");
         return X;
       }},
      {"TCheckBox",
       [](TForm* F) {
         auto* X = Place<TCheckBox>(F, 120, 17);
         X->SetCaption(u"Caption");
         return X;
       }},
      {"TLabel",
       [](TForm* F) {
         auto* X = Place<TLabel>(F);
         // Turning AutoSize off keeps the label at the placed 150 x 70, so a caption or font
         // change does not also change its bounds.
         X->SetAutoSize(false);
         X->SetCaption(u"&Caption");
         return X;
       }},
      {"TPanel",
       [](TForm* F) {
         auto* X = Place<TPanel>(F);
         X->SetCaption(u"Caption");
         return X;
       }},
      {"TBevel", [](TForm* F) { return Place<TBevel>(F); }},
      {"TSpeedButton",
       [](TForm* F) {
         auto* X = Place<TSpeedButton>(F, 90, 25);
         X->SetCaption(u"Caption");
         return X;
       }},
      {"TEdit",
       [](TForm* F) {
         auto* X = Place<TEdit>(F, 120, 21);
         X->SetText(u"Caption");
         return X;
       }},
      {"TMaskEdit",
       [](TForm* F) {
         auto* X = Place<TMaskEdit>(F, 120, 21);
         X->SetText(u"Caption");
         return X;
       }},
      {"TMemo",
       [](TForm* F) {
         auto* X = Place<TMemo>(F);
         // Longer than one line of the memo, so word wrap and scroll bar settings have text to act
         // on.
         X->SetText(u"Caption\r\nand more words than one line of the memo holds");
         return X;
       }},
      {"TComboBox",
       [](TForm* F) {
         auto* X = Place<TComboBox>(F, 120, 21);
         X->Items()->Add(u"One");
         X->Items()->Add(u"Two");
         // "Caption" is the third item; the text matches it, and the ItemIndex row moves the
         // selection to "One" at index 0.
         X->Items()->Add(u"Caption");
         X->SetText(u"Caption");
         return X;
       }},
      {"TTestGrid", [](TForm* F) { return Place<TTestGrid>(F, 200, 120); }},
      {"TPageControl",
       [](TForm* F) {
         auto* X = Place<TPageControl>(F, 200, 120);
         // The sheet is owned by the form and joined to the page control through SetPageControl;
         // its caption is the tab text.
         auto* P = new TTabSheet(F);
         P->SetPageControl(X);
         P->SetCaption(u"Caption");
         return X;
       }},
  };
  return List;
}

// Looks a class up by name in Classes(); an unknown name records a test failure and returns an
// empty function.
TMake ClassNamed(const std::string& Name) {
  for (const auto& [N, Make] : Classes())
    if (N == Name) return Make;
  ADD_FAILURE() << "no class " << Name;
  return nullptr;
}

// One property under test: Check calls Same first and expects no effect, then Change, then Stored;
// Shows says whether the pixels must differ afterwards.
struct TSetter {
  std::string Name;
  std::function<void(TControl*)> Change;  // to a value the control does not have
  std::function<bool(TControl*)> Stored;  // the changed value reads back
  std::function<void(TControl*)> Same;    // the value the control has, again
  bool Shows = true;                      // the change is visible in the control's pixels
};

// A setter of class C: Get reads, Set writes, New differs from what the class starts with.
template <class C, class V>
TSetter Prop(std::string Name, std::function<V(C*)> Get, std::function<void(C*, V)> Set, V New,
             bool Shows = true) {
  // Casts to the setter's class; a control of another class records a failure and gives a null
  // pointer.
  auto As = [](TControl* X) {
    auto* Y = dynamic_cast<C*>(X);
    EXPECT_NE(Y, nullptr);
    return Y;
  };
  // Same writes back the value Get reads, so it is always the value the control already has,
  // whatever its defaults are.
  return {Name,
          [=](TControl* X) { Set(As(X), New); },
          [=](TControl* X) { return Get(As(X)) == New; },
          [=](TControl* X) { Set(As(X), Get(As(X))); },
          Shows};
}

// The setters every control has.
std::vector<TSetter> CommonSetters(bool HasText) {
  // Each new value is chosen to differ from a fresh control's: yellow, a 20-pixel font, red text,
  // hidden, disabled, moved to 30,40 at 110 x 50, and aligned to the bottom.
  std::vector<TSetter> S = {
      Prop<TControl, TColor>(
          "Color", [](TControl* X) { return X->Color(); },
          [](TControl* X, TColor V) { X->SetColor(V); }, clYellow),
      Prop<TControl, Integer>(
          "Font height", [](TControl* X) { return X->Font()->Height(); },
          [](TControl* X, Integer V) { X->Font()->SetHeight(V); }, -20, HasText),
      Prop<TControl, TColor>(
          "Font colour", [](TControl* X) { return X->Font()->Color(); },
          [](TControl* X, TColor V) { X->Font()->SetColor(V); }, clRed, HasText),
      Prop<TControl, bool>(
          "Visible", [](TControl* X) { return X->Visible(); },
          [](TControl* X, bool V) { X->SetVisible(V); }, false),
      Prop<TControl, bool>(
          "Enabled", [](TControl* X) { return X->Enabled(); },
          [](TControl* X, bool V) { X->SetEnabled(V); }, false),
      Prop<TControl, TRect>(
          "Bounds", [](TControl* X) { return X->BoundsRect(); },
          [](TControl* X, TRect V) { X->SetBounds(V.Left, V.Top, V.Width(), V.Height()); },
          TRect{30, 40, 30 + 110, 40 + 50}),
      Prop<TControl, TAlign>(
          "Align", [](TControl* X) { return X->Align(); },
          [](TControl* X, TAlign V) { X->SetAlign(V); }, alBottom),
  };
  // Only classes with a caption or text get the Text setter; the grid, bevel and page control do
  // not.
  if (HasText)
    S.push_back(Prop<TControl, String>(
        "Text", [](TControl* X) { return X->Text(); },
        [](TControl* X, String V) { X->SetText(V); }, String(u"Changed")));
  return S;
}

// Fixture that runs a TSetter against a freshly shown form and checks marks, messages and pixels.
class SettersTest : public ::testing::Test {
protected:
  void SetUp() override { Application->Initialize(); }

  // Runs one setter on a fresh control of Make: first the same value, then a new one.
  void Check(const std::string& ClassName, const TMake& Make, const TSetter& S) {
    SCOPED_TRACE(ClassName + " " + S.Name);
    TCountingForm F(nullptr);
    // The teal form colour is different from every control's own colour, so hiding or moving a
    // control changes the pixels where it was.
    F.SetClientSize(320, 240);
    F.SetColor(clTeal);  // apart from every control's own colour
    TControl* X = Make(&F);
    F.Show();
    // Flushes the paints from showing the form, so neither Marked nor the saved image holds the
    // first paint.
    F.FlushPaint();
    std::vector<Cardinal> Messages;
    TWndMethod Old = X->WindowProc();
    // Logs every message the control receives during the check, then passes it to the old
    // procedure.
    X->SetWindowProc([&Messages, Old](TMessage& M) {
      Messages.push_back(M.Msg);
      Old(M);
    });

    F.Marked = 0;
    // Writing the value the control already has must change nothing: no area marked and no message
    // at all.
    S.Same(X);
    EXPECT_EQ(F.Marked, 0) << "the same value marked an area for repainting";
    EXPECT_TRUE(Messages.empty()) << "the same value sent message " << std::hex
                                  << (Messages.empty() ? 0 : Messages.front()) << " text "
                                  << StringToUtf8(X->Text());

    // Taken before the change, so the comparison below sees only what the change and the next
    // paint did.
    const QImage Before = F.BackingImage()->copy();
    S.Change(X);
    EXPECT_TRUE(S.Stored(X)) << "the new value was not stored";
    // A stored value alone is not enough; the control must also mark an area so the form repaints.
    EXPECT_GT(F.Marked, 0) << "the new value marked nothing for repainting";
    F.FlushPaint();
    // Properties whose change the classic look does not draw are skipped here but still checked
    // for storing and marking.
    if (S.Shows) {
      EXPECT_NE(*F.BackingImage(), Before) << "the new value did not reach the screen";
    }
    // Restores the old procedure before the log goes out of scope; the form is destroyed after
    // Messages, and its teardown would otherwise send messages into a vector that no longer
    // exists.
    X->SetWindowProc(Old);
  }
};
}  // namespace

// Colour, font, visibility, enabled state, bounds, alignment and text on every class.
TEST_F(SettersTest, CommonSettersOnEveryClass) {
  // Values the classic look does not show: push buttons have the button face and text colours,
  // a bevel is lines in the shadow colours, a disabled panel keeps its caption.
  const std::set<std::pair<std::string, std::string>> Unseen = {
      {"TButton", "Color"},       {"TBitBtn", "Color"},       {"TSpeedButton", "Color"},
      {"TButton", "Font colour"}, {"TBitBtn", "Font colour"}, {"TSpeedButton", "Font colour"},
      {"TBevel", "Color"},        {"TBevel", "Enabled"},      {"TPanel", "Enabled"},
  };
  for (const auto& [Name, Make] : Classes()) {
    // These three classes have no caption or text here, so they skip the font checks' pixel test
    // and the Text setter.
    const bool HasText = Name != "TBevel" && Name != "TTestGrid" && Name != "TPageControl";
    // Taken by value so Shows can be cleared for one class without changing the list.
    for (TSetter S : CommonSetters(HasText)) {
      // For a pair in Unseen the change is still checked for storing and marking, but not for
      // pixels.
      if (Unseen.count({Name, S.Name})) S.Shows = false;
      Check(Name, Make, S);
    }
  }
}

// The setters of one class each.
TEST_F(SettersTest, ClassSetters) {
  // One class name from Classes() paired with a setter specific to that class.
  struct TRow {
    const char* Class;
    TSetter Setter;
  };
  // Each row's new value differs from a fresh control's. The grid starts at 5 x 5 with one fixed
  // row and one fixed column, so FixedCols 0, FixedRows 2, two columns or rows, and Col or Row 2
  // are all changes.
  const TRow Rows[] = {
      // The grid: starts 5 x 5 with one fixed row and column, lines, both bars.
      {"TTestGrid", Prop<TCustomGrid, TColor>(
                        "FixedColor", [](TCustomGrid* G) { return G->FixedColor(); },
                        [](TCustomGrid* G, TColor V) { G->SetFixedColor(V); }, clRed)},
      {"TTestGrid", Prop<TCustomGrid, TGridOptions>(
                        "Options", [](TCustomGrid* G) { return G->Options(); },
                        [](TCustomGrid* G, TGridOptions V) { G->SetOptions(V); },
                        TGridOptions{goFixedVertLine, goFixedHorzLine, goRangeSelect})},
      {"TTestGrid", Prop<TCustomGrid, Integer>(
                        "GridLineWidth", [](TCustomGrid* G) { return G->GridLineWidth(); },
                        [](TCustomGrid* G, Integer V) { G->SetGridLineWidth(V); }, 3)},
      {"TTestGrid", Prop<TCustomGrid, Integer>(
                        "ColWidths[1]", [](TCustomGrid* G) { return G->ColWidths(1); },
                        [](TCustomGrid* G, Integer V) { G->SetColWidths(1, V); }, 20)},
      {"TTestGrid", Prop<TCustomGrid, Integer>(
                        "RowHeights[1]", [](TCustomGrid* G) { return G->RowHeights(1); },
                        [](TCustomGrid* G, Integer V) { G->SetRowHeights(1, V); }, 10)},
      {"TTestGrid", Prop<TCustomGrid, Integer>(
                        "FixedCols", [](TCustomGrid* G) { return G->FixedCols(); },
                        [](TCustomGrid* G, Integer V) { G->SetFixedCols(V); }, 0)},
      {"TTestGrid", Prop<TCustomGrid, Integer>(
                        "FixedRows", [](TCustomGrid* G) { return G->FixedRows(); },
                        [](TCustomGrid* G, Integer V) { G->SetFixedRows(V); }, 2)},
      {"TTestGrid", Prop<TCustomGrid, Integer>(
                        "ColCount", [](TCustomGrid* G) { return G->ColCount(); },
                        [](TCustomGrid* G, Integer V) { G->SetColCount(V); }, 2)},
      {"TTestGrid", Prop<TCustomGrid, Integer>(
                        "RowCount", [](TCustomGrid* G) { return G->RowCount(); },
                        [](TCustomGrid* G, Integer V) { G->SetRowCount(V); }, 2)},
      {"TTestGrid", Prop<TCustomGrid, TGridScrollBars>(
                        "ScrollBars", [](TCustomGrid* G) { return G->ScrollBars(); },
                        [](TCustomGrid* G, TGridScrollBars V) { G->SetScrollBars(V); },
                        gsbNone)},
      {"TTestGrid", Prop<TCustomGrid, TFormBorderStyle>(
                        "BorderStyle", [](TCustomGrid* G) { return G->BorderStyle(); },
                        [](TCustomGrid* G, TFormBorderStyle V) { G->SetBorderStyle(V); },
                        bsNone)},
      {"TTestGrid", Prop<TCustomGrid, bool>(
                        "Ctl3D", [](TCustomGrid* G) { return G->Ctl3D(); },
                        [](TCustomGrid* G, bool V) { G->SetCtl3D(V); }, false)},
      {"TTestGrid", Prop<TCustomGrid, Integer>(
                        "Col", [](TCustomGrid* G) { return G->Col(); },
                        [](TCustomGrid* G, Integer V) { G->SetCol(V); }, 2)},
      {"TTestGrid", Prop<TCustomGrid, Integer>(
                        "Row", [](TCustomGrid* G) { return G->Row(); },
                        [](TCustomGrid* G, Integer V) { G->SetRow(V); }, 2)},
      // Labels.
      {"TLabel", Prop<TCustomLabel, TAlignment>(
                     "Alignment", [](TCustomLabel* L) { return L->Alignment(); },
                     [](TCustomLabel* L, TAlignment V) { L->SetAlignment(V); }, taRightJustify)},
      {"TLabel", Prop<TCustomLabel, TTextLayout>(
                     "Layout", [](TCustomLabel* L) { return L->Layout(); },
                     [](TCustomLabel* L, TTextLayout V) { L->SetLayout(V); }, tlBottom)},
      {"TLabel", Prop<TCustomLabel, bool>(
                     "ShowAccelChar", [](TCustomLabel* L) { return L->ShowAccelChar(); },
                     [](TCustomLabel* L, bool V) { L->SetShowAccelChar(V); }, false)},
      {"TLabel", Prop<TCustomLabel, bool>(
                     "Transparent", [](TCustomLabel* L) { return L->Transparent(); },
                     [](TCustomLabel* L, bool V) { L->SetTransparent(V); }, true, false)},
      // Check boxes.
      {"TCheckBox", Prop<TCustomCheckBox, TCheckBoxState>(
                        "State", [](TCustomCheckBox* B) { return B->State(); },
                        [](TCustomCheckBox* B, TCheckBoxState V) { B->SetState(V); },
                        cbChecked)},
      {"TCheckBox", Prop<TCustomCheckBox, TAlignment>(
                        "Alignment", [](TCustomCheckBox* B) { return B->Alignment(); },
                        [](TCustomCheckBox* B, TAlignment V) { B->SetAlignment(V); },
                        taLeftJustify)},
      // Panels and bevels.
      {"TPanel", Prop<TCustomPanel, TBevelCut>(
                     "BevelOuter", [](TCustomPanel* P) { return P->BevelOuter(); },
                     [](TCustomPanel* P, TBevelCut V) { P->SetBevelOuter(V); }, bvLowered)},
      {"TPanel", Prop<TCustomPanel, TBevelCut>(
                     "BevelInner", [](TCustomPanel* P) { return P->BevelInner(); },
                     [](TCustomPanel* P, TBevelCut V) { P->SetBevelInner(V); }, bvRaised)},
      {"TPanel", Prop<TCustomPanel, Integer>(
                     "BevelWidth", [](TCustomPanel* P) { return P->BevelWidth(); },
                     [](TCustomPanel* P, Integer V) { P->SetBevelWidth(V); }, 3)},
      {"TPanel", Prop<TCustomPanel, TBorderStyle>(
                     "BorderStyle", [](TCustomPanel* P) { return P->BorderStyle(); },
                     [](TCustomPanel* P, TBorderStyle V) { P->SetBorderStyle(V); }, bsSingle)},
      {"TPanel", Prop<TCustomPanel, TAlignment>(
                     "Alignment", [](TCustomPanel* P) { return P->Alignment(); },
                     [](TCustomPanel* P, TAlignment V) { P->SetAlignment(V); }, taLeftJustify)},
      {"TBevel", Prop<TBevel, TBevelShape>(
                     "Shape", [](TBevel* B) { return B->Shape(); },
                     [](TBevel* B, TBevelShape V) { B->SetShape(V); }, bsFrame)},
      {"TBevel", Prop<TBevel, TBevelStyle>(
                     "Style", [](TBevel* B) { return B->Style(); },
                     [](TBevel* B, TBevelStyle V) { B->SetStyle(V); }, bsRaised)},
      // Buttons.
      {"TBitBtn", Prop<TBitBtn, TBitBtnKind>(
                      "Kind", [](TBitBtn* B) { return B->Kind(); },
                      [](TBitBtn* B, TBitBtnKind V) { B->SetKind(V); }, bkOK)},
      {"TBitBtn", Prop<TBitBtn, TButtonLayout>(
                      "Layout", [](TBitBtn* B) { return B->Layout(); },
                      [](TBitBtn* B, TButtonLayout V) { B->SetLayout(V); }, blGlyphRight,
                      false)},
      {"TBitBtn", Prop<TBitBtn, Integer>(
                      "Margin", [](TBitBtn* B) { return B->Margin(); },
                      [](TBitBtn* B, Integer V) { B->SetMargin(V); }, 2)},
      {"TBitBtn", Prop<TBitBtn, Integer>(
                      "Spacing", [](TBitBtn* B) { return B->Spacing(); },
                      [](TBitBtn* B, Integer V) { B->SetSpacing(V); }, 9, false)},
      {"TSpeedButton", Prop<TSpeedButton, bool>(
                           "Flat", [](TSpeedButton* B) { return B->Flat(); },
                           [](TSpeedButton* B, bool V) { B->SetFlat(V); }, true)},
      {"TSpeedButton", Prop<TSpeedButton, TButtonLayout>(
                           "Layout", [](TSpeedButton* B) { return B->Layout(); },
                           [](TSpeedButton* B, TButtonLayout V) { B->SetLayout(V); },
                           blGlyphRight, false)},
      // Edits.
      {"TEdit", Prop<TEditControl, bool>(
                    "ReadOnly", [](TEditControl* E) { return E->ReadOnly(); },
                    [](TEditControl* E, bool V) { E->SetReadOnly(V); }, true, false)},
      {"TEdit", Prop<TEditControl, Char>(
                    "PasswordChar", [](TEditControl* E) { return E->PasswordChar(); },
                    [](TEditControl* E, Char V) { E->SetPasswordChar(V); }, u'*')},
      {"TEdit", Prop<TEditControl, TEditCharCase>(
                    "CharCase", [](TEditControl* E) { return E->CharCase(); },
                    [](TEditControl* E, TEditCharCase V) { E->SetCharCase(V); }, ecUpperCase)},
      {"TEdit", Prop<TEditControl, TBorderStyle>(
                    "BorderStyle", [](TEditControl* E) { return E->BorderStyle(); },
                    [](TEditControl* E, TBorderStyle V) { E->SetBorderStyle(V); }, bsNone)},
      {"TEdit", Prop<TEditControl, bool>(
                    "Ctl3D", [](TEditControl* E) { return E->Ctl3D(); },
                    [](TEditControl* E, bool V) { E->SetCtl3D(V); }, false)},
      {"TMaskEdit", Prop<TCustomMaskEdit, String>(
                        "EditMask", [](TCustomMaskEdit* E) { return E->EditMask(); },
                        [](TCustomMaskEdit* E, String V) { E->SetEditMask(V); },
                        String(u"00;1;_"))},
      {"TMemo", Prop<TCustomMemo, TScrollStyle>(
                    "ScrollBars", [](TCustomMemo* M) { return M->ScrollBars(); },
                    [](TCustomMemo* M, TScrollStyle V) { M->SetScrollBars(V); }, ssVertical)},
      {"TMemo", Prop<TCustomMemo, TAlignment>(
                    "Alignment", [](TCustomMemo* M) { return M->Alignment(); },
                    [](TCustomMemo* M, TAlignment V) { M->SetAlignment(V); }, taRightJustify)},
      {"TMemo", Prop<TCustomMemo, bool>(
                    "WordWrap", [](TCustomMemo* M) { return M->WordWrap(); },
                    [](TCustomMemo* M, bool V) { M->SetWordWrap(V); }, true)},
      {"TComboBox", Prop<TCustomComboBox, Integer>(
                        "ItemIndex", [](TCustomComboBox* C) { return C->ItemIndex(); },
                        [](TCustomComboBox* C, Integer V) { C->SetItemIndex(V); }, 0)},
      {"TComboBox", Prop<TCustomComboBox, TComboBoxStyle>(
                        "Style", [](TCustomComboBox* C) { return C->Style(); },
                        [](TCustomComboBox* C, TComboBoxStyle V) { C->SetStyle(V); },
                        csDropDownList)},
  };
  // Each row gets its own fresh control from its class's maker, so no row sees another's change.
  for (const TRow& R : Rows) Check(R.Class, ClassNamed(R.Class), R.Setter);
}

// Where the alignment puts the text: against the left edge, against the right edge or in the
// middle, for every class with an Alignment.
TEST_F(SettersTest, AlignmentPlacesTheText) {
  // A class with an Alignment, how to make it for this test, and how to set the alignment on it.
  struct TClass {
    const char* Name;
    std::function<TControl*(TForm*)> Make;
    std::function<void(TControl*, TAlignment)> Set;
  };
  const TClass Classes[] = {
      {"TLabel",
       [](TForm* F) {
         // Wide enough, with AutoSize off, that the text sits well away from at least one edge
         // whatever the alignment.
         auto* L = Place<TLabel>(F, 200, 20);
         L->SetAutoSize(false);
         L->SetCaption(u"Text");
         return L;
       },
       [](TControl* X, TAlignment A) { static_cast<TCustomLabel*>(X)->SetAlignment(A); }},
      {"TPanel",
       [](TForm* F) {
         auto* P = Place<TPanel>(F, 200, 30);
         // With no outer bevel the panel's frame lines are not drawn, so they cannot be mistaken
         // for ink.
         P->SetBevelOuter(bvNone);
         P->SetCaption(u"Text");
         return P;
       },
       [](TControl* X, TAlignment A) { static_cast<TCustomPanel*>(X)->SetAlignment(A); }},
      {"TMemo",
       [](TForm* F) {
         auto* M = Place<TMemo>(F, 200, 40);
         // No border, so the memo's frame does not add pixels near its edges.
         M->SetBorderStyle(bsNone);
         M->SetText(u"Text");
         return M;
       },
       [](TControl* X, TAlignment A) { static_cast<TCustomMemo*>(X)->SetAlignment(A); }},
  };
  for (const TClass& C : Classes) {
    for (TAlignment A : {taLeftJustify, taRightJustify, taCenter}) {
      SCOPED_TRACE(std::string(C.Name) + " " + std::to_string(static_cast<int>(A)));
      TCountingForm F(nullptr);
      F.SetClientSize(320, 240);
      TControl* X = C.Make(&F);
      // Set before the form is shown, so the first paint already uses the alignment.
      C.Set(X, A);
      F.Show();
      F.FlushPaint();
      // The ink: pixels of the text colour inside the control.
      const QImage* I = F.BackingImage();
      // Pixels of exactly this colour count as text; anti-aliased edge pixels in other shades are
      // ignored.
      const TColor Ink = ColorToRGB(X->Font()->Color());
      // Starts with Left past the right end and Right at -1, so if no ink is found, Left stays
      // greater than Right and the assertion below fails.
      Integer Left = X->Width(), Right = -1;
      for (Integer Y = 0; Y < X->Height(); ++Y)
        for (Integer XX = 0; XX < X->Width(); ++XX) {
          const QRgb P = I->pixel(X->Left() + XX, X->Top() + Y);
          // Packs the pixel as red in the low byte, then green, then blue, the same layout as the
          // TColor from ColorToRGB, so the two compare directly.
          if (static_cast<TColor>(qRed(P) | (qGreen(P) << 8) | (qBlue(P) << 16)) != Ink) continue;
          Left = std::min(Left, XX);
          Right = std::max(Right, XX);
        }
      ASSERT_LE(Left, Right) << "no text drawn";
      // Left or right text may start up to 6 px in from its edge.
      const Integer Margin = 6;  // the frame and the text's own margin
      if (A == taLeftJustify) {
        EXPECT_LE(Left, Margin);
      } else if (A == taRightJustify) {
        EXPECT_GE(Right, X->Width() - 1 - Margin);
      } else {
        // Centred text has the middle of its ink within 3 px of the control's middle; for a width
        // of 200 that is between 97 and 103.
        EXPECT_LE(std::abs((Left + Right) / 2 - X->Width() / 2), 3);
      }
    }
  }
}

// An auto-sized label follows its caption from the edge its alignment holds: a left-aligned one
// keeps its left edge, a right-aligned one its right edge.
TEST_F(SettersTest, AutoSizedLabelKeepsItsEdge) {
  for (TAlignment A : {taLeftJustify, taRightJustify}) {
    SCOPED_TRACE(static_cast<int>(A));
    TCountingForm F(nullptr);
    F.SetClientSize(320, 240);
    auto* L = new TLabel(&F);
    L->SetParent(&F);
    L->SetAlignment(A);
    // The label starts at 100,20 and 10 x 10; the caption set next sizes it.
    L->SetBounds(100, 20, 10, 10);
    L->SetCaption(u"Short");
    // Edges after the short caption, to compare against once the caption grows.
    const Integer Left = L->Left(), Right = L->Left() + L->Width();
    L->SetCaption(u"A much longer caption");
    // The longer caption must widen the label, or the edge checks below would pass with nothing
    // moved.
    EXPECT_GT(L->Width(), Right - Left);
    if (A == taLeftJustify) {
      // Left-aligned: the label grows to the right and its left edge stays at the same x.
      EXPECT_EQ(L->Left(), Left);
    } else {
      // Right-aligned: the label grows to the left and its right edge stays at the same x.
      EXPECT_EQ(L->Left() + L->Width(), Right);
    }
  }
}
