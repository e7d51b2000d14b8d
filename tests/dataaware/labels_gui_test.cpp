// The dot-leader label and the automatic label's layout, offscreen: the leader's arithmetic on a
// fixed-metric measure as a table, the drawn leader on a form, the character cases, the change
// announcements and the click that focuses; field names made readable; the font shell; the
// placement of an automatic label for each kind as a table, its model rules and its release.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "DA_CustomLabel.h"
#include "DA_Edit.h"
#include "DA_Label.h"
#include "Forms.h"
#include "Panels.h"
#include "PublishedProps.h"
#include "StdCtrls.h"
#include "StringLists.h"

namespace {

// Every character four pixels wide, except the dot and the blank: two.
Integer FixedWidth(const String& S) {
  Integer W = 0;
  for (Char C : S) W += C == u'.' || C == u' ' ? 2 : 4;
  return W;
}

TEST(DotLeader, LayoutOnAFixedMetric) {
  struct Case {
    const char* Name;
    TAlignment Align;
    bool SuffixBeforeDots;
    Integer Width;
    const Char* Caption;
    const Char* Leader;
    bool Draw;
  };
  // "Name" is 16 wide, ":" 4, a group 4.
  const Case Cases[] = {
      {"left: caption, dots, suffix", taLeftJustify, false, 40, u"Name", u". . . . :", true},
      {"left: suffix after the caption, dots", taLeftJustify, true, 40, u"Name:", u". . . . ", true},
      {"right: suffix, dots, caption", taRightJustify, false, 40, u"Name", u": . . . .", true},
      {"right: dots, suffix before the caption", taRightJustify, true, 40, u":Name", u" . . . .",
       true},
      // The caption alone fills the width: no dots and no suffix either.
      {"caption fills the width", taLeftJustify, false, 16, u"Name", u"", false},
      {"caption wider than the width", taRightJustify, false, 10, u"Name", u"", false},
      // With the suffix before the dots it is part of the caption that no longer fits.
      {"caption and suffix fill the width", taLeftJustify, true, 20, u"Name:", u"", false},
      // Exactly one group of free width left: a group needs more than its own width.
      {"one group's width is not enough", taLeftJustify, false, 24, u"Name", u":", true},
      {"a pixel more takes one group", taLeftJustify, false, 25, u"Name", u". :", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TDA_DotLeader L =
        DA_LayoutDotLeader(u"Name", u":", C.SuffixBeforeDots, C.Align, C.Width, FixedWidth);
    EXPECT_EQ(L.Caption, C.Caption);
    EXPECT_EQ(L.Leader, C.Leader);
    EXPECT_EQ(L.Draw, C.Draw);
  }
  // A measure that gives a group no width ends at once instead of looping.
  const TDA_DotLeader Z = DA_LayoutDotLeader(u"A", u"", false, taLeftJustify, 100,
                                             [](const String& S) { return S == u"A" ? 5 : 0; });
  EXPECT_TRUE(Z.Draw);
  EXPECT_EQ(Z.Leader, u"");
}

TEST(DotLeader, CharacterCases) {
  struct Case {
    TDA_CharCase CharCase;
    const Char* In;
    const Char* Out;
  };
  const Case Cases[] = {
      {ccNormal, u"jméno A", u"jméno A"},
      {ccUpperCase, u"jméno a", u"JMÉNO A"},
      {ccLowerCase, u"JMÉNO A", u"jméno a"},
      {ccProperCase, u"ČÍSLO ORGANIZACE", u"Číslo Organizace"},
      {ccProperCase, u"", u""},
      {ccFirstUpperCase, u"název firmy", u"Název firmy"},
      // Only the letters a to z are raised.
      {ccFirstUpperCase, u"článek", u"článek"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(DA_ApplyLabelCase(C.In, C.CharCase), C.Out) << StringToUtf8(C.In);
}

TEST(FieldNames, MadeReadable) {
  struct Case {
    const Char* In;
    const Char* Out;
  };
  const Case Cases[] = {
      {u"NAME", u"NAME"},
      {u"T.NAME", u"NAME"},
      {u"\"Quoted Name\"", u"Quoted Name"},
      {u"T.\"Quoted Name\"", u"Quoted Name"},
      // A dot inside double quotes does not split the name.
      {u"\"A.B\"", u"A.B"},
      {u"T.", u""},
      {u"", u""},
  };
  for (const Case& C : Cases) EXPECT_EQ(DAFieldNameToDisplay(C.In), C.Out) << StringToUtf8(C.In);
}

TEST(FontShell, SizeHeightAssignAndDefault) {
  TDA_FontShell F;
  Integer Changes = 0;
  F.SetOnChange([&](TObject*) { ++Changes; });
  EXPECT_FALSE(F.DiffersFromDefault());
  EXPECT_EQ(F.PixelsPerInch(), 96);
  F.SetSize(9);
  EXPECT_EQ(F.Height(), -12);
  EXPECT_EQ(F.Size(), 9);
  EXPECT_EQ(Changes, 1);
  F.SetSize(9);
  F.SetName(String());  // ignored
  EXPECT_EQ(Changes, 1);
  EXPECT_FALSE(F.Name().empty());
  TFont Default;
  EXPECT_EQ(F.DiffersFromDefault(), Default.Height() != -12);
  TFont Framework;
  Framework.SetName(u"Serif");
  Framework.SetHeight(-20);
  Framework.SetStyle({fsItalic});
  Framework.SetColor(clRed);
  F.Assign(&Framework);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(F.Name(), u"Serif");
  EXPECT_EQ(F.Height(), -20);
  EXPECT_TRUE(F.Style().Contains(fsItalic));
  EXPECT_TRUE(F.DiffersFromDefault());
  // Another kind of source copies nothing but still announces.
  TStringList Other;
  F.Assign(&Other);
  EXPECT_EQ(Changes, 3);
  EXPECT_EQ(F.Height(), -20);
  TFont Out;
  F.AssignTo(&Out);
  EXPECT_EQ(Out.Name(), u"Serif");
  EXPECT_EQ(Out.Height(), -20);
  EXPECT_EQ(Out.Color(), clRed);
  F.AssignTo(&Other);  // no error
}

// Counts the announcements of visible changes.
class TCountingLabel : public TDA_CustomLabel {
public:
  using TDA_CustomLabel::TDA_CustomLabel;
  void DoModelPropertyChange() override { ++Changes; }
  Integer Changes = 0;
};

class LabelFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    F = new TForm(nullptr);
    F->SetClientSize(400, 300);
    F->SetColor(clWhite);
    F->Show();
  }
  void TearDown() override { delete F; }
  TForm* F = nullptr;
};

TEST_F(LabelFormTest, SettersAnnounceOnlyChanges) {
  auto* L = new TCountingLabel(F);
  L->SetParent(F);
  L->SetAutoSize(false);
  auto* E = new TEdit(F);
  E->SetParent(F);
  struct Step {
    const char* Name;
    std::function<void()> Set;
  };
  const Step Steps[] = {
      {"dot leader", [&] { L->SetDotLeader(true); }},
      {"suffix", [&] { L->SetSuffix(u":"); }},
      {"suffix before dots", [&] { L->SetSuffixBeforeDots(true); }},
      {"char case", [&] { L->SetCharCase(ccUpperCase); }},
      {"focus control", [&] { L->SetFocusControl(E); }},
      {"alignment", [&] { L->SetAlignment(taRightJustify); }},
      {"layout", [&] { L->SetLayout(tlCenter); }},
      {"word wrap", [&] { L->SetWordWrap(true); }},
      {"transparent", [&] { L->SetTransparent(true); }},
      {"caption", [&] { L->SetCaption(u"Text"); }},
      {"position", [&] { L->SetBounds(5, 6, 70, 20); }},
      {"colour", [&] { L->SetColor(clYellow); }},
      {"font", [&] { L->Font()->SetHeight(-20); }},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.Name);
    const Integer Before = L->Changes;
    S.Set();
    EXPECT_GT(L->Changes, Before);
    // The same value again announces nothing.
    const Integer After = L->Changes;
    S.Set();
    EXPECT_EQ(L->Changes, After);
  }
}

// With AutoSize the leader is off and the suffix simply follows; the drawn leader fills the
// space between the caption and the suffix.
TEST_F(LabelFormTest, LeaderDrawnBetweenCaptionAndSuffix) {
  auto* L = new TDA_CustomLabel(F);
  L->SetParent(F);
  L->SetCaption(u"Ab");
  L->SetSuffix(u":");
  L->SetDotLeader(true);
  L->SetAutoSize(true);
  EXPECT_EQ(L->Width(), L->Canvas()->TextWidth(u"Ab:"));
  L->SetAutoSize(false);
  L->SetTransparent(false);
  L->SetColor(clWhite);
  L->SetBounds(10, 10, 200, 20);
  L->Font()->SetColor(clBlack);
  // Pixels of the label's client area that are not its background, columns FromX to ToX.
  auto DarkPixels = [&](Integer FromX, Integer ToX) {
    L->Repaint();
    F->FlushPaint();
    Integer N = 0;
    for (Integer Y = 0; Y < 20; ++Y)
      for (Integer X = FromX; X < ToX; ++X)
        if (L->Canvas()->Pixels(X, Y) != ColorToRGB(clWhite)) ++N;
    return N;
  };
  const Integer CaptionEnd = L->Canvas()->TextWidth(u"Ab") + 2;
  const Integer SuffixStart = 200 - L->Canvas()->TextWidth(u":") - 2;
  EXPECT_GT(DarkPixels(CaptionEnd, SuffixStart), 0);
  EXPECT_GT(DarkPixels(SuffixStart, 200), 0);
  // Without the leader the suffix follows the caption and the middle stays empty.
  L->SetDotLeader(false);
  EXPECT_EQ(DarkPixels(CaptionEnd + 10, SuffixStart), 0);
  EXPECT_EQ(DarkPixels(SuffixStart, 200), 0);
}

// The label draws (and sizes itself by) its caption in its character case: the same pixels as
// a label whose caption is already in that case, and not those of the caption as written.
TEST_F(LabelFormTest, CharCaseAppliesWhenItDraws) {
  auto Make = [&](const String& Caption, TDA_CharCase Case, Integer Top) {
    auto* L = new TDA_CustomLabel(F);
    L->SetParent(F);
    L->SetAutoSize(false);
    L->SetTransparent(false);
    L->SetColor(clWhite);
    L->Font()->SetColor(clBlack);
    L->SetBounds(10, Top, 120, 20);
    L->SetCaption(Caption);
    L->SetCharCase(Case);
    return L;
  };
  auto Pixels = [&](TDA_CustomLabel* L) {
    L->Repaint();
    F->FlushPaint();
    std::vector<TColor> P;
    for (Integer Y = 0; Y < 20; ++Y)
      for (Integer X = 0; X < 120; ++X) P.push_back(L->Canvas()->Pixels(X, Y));
    return P;
  };
  auto* Written = Make(u"aBc dEf", ccNormal, 10);
  const std::vector<TColor> AsWritten = Pixels(Written);
  struct Case {
    TDA_CharCase Case;
    const Char* Shown;
  } Cases[] = {{ccUpperCase, u"ABC DEF"}, {ccLowerCase, u"abc def"}, {ccProperCase, u"Abc Def"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Shown));
    auto* L = Make(u"aBc dEf", C.Case, 40);
    auto* Want = Make(C.Shown, ccNormal, 70);
    const std::vector<TColor> Got = Pixels(L);
    EXPECT_EQ(Got, Pixels(Want));
    EXPECT_NE(Got, AsWritten);
    L->SetAutoSize(true);
    EXPECT_EQ(L->Width(), L->Canvas()->TextWidth(C.Shown));
    delete L;
    delete Want;
  }
}

TEST_F(LabelFormTest, ClickFocusesTheFocusControl) {
  auto* E = new TEdit(F);
  E->SetParent(F);
  E->SetBounds(100, 100, 100, 21);
  auto* Other = new TButton(F);
  Other->SetParent(F);
  Other->SetBounds(100, 200, 75, 25);
  auto* L = new TDA_CustomLabel(F);
  L->SetParent(F);
  L->SetCaption(u"Edit");
  L->SetFocusControl(E);
  Other->SetFocus();
  L->Click();
  EXPECT_TRUE(E->Focused());
  // A handler takes the click instead.
  Other->SetFocus();
  Integer Clicks = 0;
  L->SetOnClick([&](TObject*) { ++Clicks; });
  L->Click();
  EXPECT_EQ(Clicks, 1);
  EXPECT_TRUE(Other->Focused());
  // A focus control that cannot take the focus stays unfocused.
  L->SetOnClick(nullptr);
  E->SetEnabled(false);
  L->Click();
  EXPECT_TRUE(Other->Focused());
}

// ---------------------------------------------------------------------------------------------
// Automatic labels

class AutoLabelTest : public LabelFormTest {
protected:
  void SetUp() override {
    LabelFormTest::SetUp();
    E = new TDA_Edit(F);
    E->SetParent(F);
    E->SetBounds(150, 100, 120, 24);
    E->SetDataField(u"T.CUSTOMER");
  }
  TDA_Edit* E = nullptr;
};

TEST_F(AutoLabelTest, PlacementForEachKind) {
  struct Case {
    const char* Name;
    TDA_AutoLabelKind Kind;
    Integer P;
    TDA_AutoLabelOptionsSet Options;
    // Expected from the text's width W and height H (Margin 3, Spacing 3; the edit at
    // 150, 100, 120 x 24).
    std::function<TRect(Integer W, Integer H)> Bounds;
    TAlignment Align;
    TTextLayout Layout;
  };
  const Case Cases[] = {
      {"left, next to the control", albLeft, 0, {},
       [](Integer W, Integer) { return Bounds(150 - W - 3, 103, W, 21); }, taRightJustify, tlTop},
      {"left, fixed start", albLeft, -100, {},
       [](Integer, Integer) { return Bounds(50, 103, 97, 21); }, taLeftJustify, tlTop},
      {"left, fixed start, trimmed", albLeft, -100, {albTrimX, albTrimY},
       [](Integer W, Integer H) { return Bounds(50, 103, W, H); }, taLeftJustify, tlTop},
      {"left centred, trimmed height", albLeftCenter, 0, {albTrimY},
       [](Integer W, Integer H) { return Bounds(150 - W - 3, 100 + (24 - H + 3) / 2, W, H); },
       taRightJustify, tlCenter},
      {"top, above the control", albTop, 0, {},
       [](Integer W, Integer H) { return Bounds(153, 100 - H - 3, std::max(W, 117), H); },
       taLeftJustify, tlTop},
      {"top, fixed start above", albTop, -40, {},
       [](Integer W, Integer) { return Bounds(153, 60, std::max(W, 117), 37); }, taLeftJustify,
       tlTop},
      // A positive offset puts the label below the control, its text at the bottom.
      {"top, below the control", albTop, 30, {},
       [](Integer W, Integer H) { return Bounds(153, 127, std::max(W, 117), 30 + H - 24 - 3); },
       taLeftJustify, tlBottom},
      {"top centred, trimmed", albTopCenter, 0, {albTrimX},
       [](Integer W, Integer H) { return Bounds(150 + (120 - W + 3) / 2, 100 - H - 3, W, H); },
       taCenter, tlTop},
      {"top centred, full width", albTopCenter, 0, {},
       [](Integer W, Integer H) { return Bounds(153, 100 - H - 3, std::max(W, 117), H); },
       taCenter, tlTop},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_AutoLabel* A = E->AutoLabel();
    A->SetKind(albNone);
    A->SetOptions(C.Options);
    A->SetRelativePosition(C.P);
    A->SetKind(C.Kind);
    TDA_Label* L = A->theLabel();
    ASSERT_NE(L, nullptr);
    const TRect Dims = A->LastDims();
    ASSERT_GT(Dims.Width(), 0);
    const TRect Want = C.Bounds(Dims.Width(), Dims.Height());
    EXPECT_EQ(L->Left(), Want.Left);
    EXPECT_EQ(L->Top(), Want.Top);
    EXPECT_EQ(L->Width(), Want.Width());
    EXPECT_EQ(L->Height(), Want.Height());
    EXPECT_EQ(L->Alignment(), C.Align);
    EXPECT_EQ(L->Layout(), C.Layout);
    EXPECT_EQ(L->Parent(), F);
    EXPECT_EQ(L->FocusControl(), E);
  }
}

// Without a prepared dataset the label shows the bound name made readable; a fixed caption
// replaces it; moving or disabling the control takes the label along; the options set the
// case and the leader.
TEST_F(AutoLabelTest, CaptionAndFollowingTheControl) {
  TDA_AutoLabel* A = E->AutoLabel();
  A->SetSuffix(u":");
  A->SetKind(albLeft);
  TDA_Label* L = A->theLabel();
  String Text;
  TFont Font;
  L->DoGetLabel(Text, &Font);
  EXPECT_EQ(Text, u"CUSTOMER");
  EXPECT_FALSE(L->CaptionInitialised());
  EXPECT_EQ(L->Suffix(), u":");
  A->SetCaption(u"Odběratel");
  EXPECT_FALSE(L->UseZOZLabel());
  Text = L->Caption();
  L->DoGetLabel(Text, &Font);
  EXPECT_EQ(Text, u"Odběratel");
  A->SetOptions({albOnlyFirstCharUpper, albDotLeader, albSuffixBeforeDots});
  EXPECT_EQ(L->CharCase(), ccProperCase);
  EXPECT_TRUE(L->DotLeader());
  EXPECT_TRUE(L->SuffixBeforeDots());
  // The suffix goes before the dots only with the leader.
  A->SetOptions({albSuffixBeforeDots, albLowerCase});
  EXPECT_FALSE(L->SuffixBeforeDots());
  EXPECT_EQ(L->CharCase(), ccLowerCase);
  E->SetBounds(200, 150, 120, 24);
  EXPECT_EQ(L->Left() + L->Width() + 3, 200);
  EXPECT_EQ(L->Top(), 153);
  E->SetEnabled(false);
  EXPECT_FALSE(L->Enabled());
  E->SetVisible(false);
  E->SetBounds(200, 160, 120, 24);
  EXPECT_FALSE(L->Visible());
}

// A model cannot be the owner or the automatic label's own label; a model label's look is
// copied and followed; freeing the model clears Model; a label others copy is kept, hidden, when
// its kind returns to none, and freed with its control.
TEST_F(AutoLabelTest, ModelRulesAndRelease) {
  TDA_AutoLabel* A = E->AutoLabel();
  A->SetKind(albLeft);
  TDA_Label* Own = A->theLabel();
  A->SetModel(E);
  EXPECT_EQ(A->Model(), nullptr);
  A->SetModel(Own);
  EXPECT_EQ(A->Model(), nullptr);

  auto* Model = new TLabel(F);
  Model->SetParent(F);
  Model->SetBounds(10, 40, 80, 20);
  Model->Font()->SetHeight(-17);
  Model->SetAlignment(taCenter);
  A->SetModel(Model);
  EXPECT_EQ(A->Model(), Model);
  EXPECT_EQ(Own->Font()->Height(), -17);
  EXPECT_EQ(Own->Alignment(), taCenter);
  // Stacked below the model: the label starts at the model's left edge.
  A->SetOptions({albAlignToModel});
  EXPECT_EQ(Own->Left(), 10);
  EXPECT_EQ(Own->Width(), 150 - 10 - 3);
  delete Model;
  EXPECT_EQ(A->Model(), nullptr);

  // A second edit copies the first one's label.
  auto* E2 = new TDA_Edit(F);
  E2->SetParent(F);
  E2->SetBounds(150, 150, 120, 24);
  TDA_AutoLabel* A2 = E2->AutoLabel();
  A2->SetKind(albLeft);
  A2->SetModel(E);
  EXPECT_EQ(Own->ModelRefCount(), 1);
  Own->SetSuffix(u" -");
  EXPECT_EQ(A2->theLabel()->Suffix(), u" -");
  // A label others copy cannot take a model itself.
  auto* Model2 = new TLabel(F);
  A->SetModel(Model2);
  EXPECT_EQ(A->Model(), nullptr);
  // Kept, hidden, while it is a model.
  A->SetKind(albNone);
  EXPECT_EQ(A->theLabel(), Own);
  EXPECT_FALSE(Own->Visible());
  // Freed with its control: the copy loses its model.
  delete E;
  E = nullptr;
  EXPECT_EQ(A2->Model(), nullptr);
  // Back to no kind: the label goes.
  A2->SetKind(albNone);
  EXPECT_EQ(A2->theLabel(), nullptr);
}

// A model label counting its announcements.
class TCountingModelLabel : public TDA_Label {
public:
  using TDA_Label::TDA_Label;
  void DoModelPropertyChange() override {
    ++Changes;
    TDA_Label::DoModelPropertyChange();
  }
  Integer Changes = 0;
};

// Show-hint and reading-order changes that do not pass the label's own setters (following the
// parent, a mode set by name as a stored form or a settings store does) reach the labels that
// copy it, announced once; a label with a setting of its own ignores its parent's.
TEST_F(AutoLabelTest, ModelFollowsInheritedHintAndReadingOrder) {
  struct Case {
    const char* Name;
    std::function<void(TPanel* Outer, TPanel* P, TCountingModelLabel* M)> Prepare, Change;
    Integer Announced;
    bool ShowHint;
    TBiDiMode BiDiMode;
  };
  auto Nothing = [](TPanel*, TPanel*, TCountingModelLabel*) {};
  const Case Cases[] = {
      {"own ShowHint", Nothing,
       [](TPanel*, TPanel*, TCountingModelLabel* M) { M->SetShowHint(true); }, 1, true,
       bdLeftToRight},
      {"ShowHint by name", Nothing,
       [](TPanel*, TPanel*, TCountingModelLabel* M) {
         SetOrdProp(M, GetPropInfo(M, u"ShowHint"), 1);
       },
       1, true, bdLeftToRight},
      {"ParentShowHint on",
       [](TPanel*, TPanel* P, TCountingModelLabel* M) {
         M->SetShowHint(false);
         P->SetShowHint(true);
       },
       [](TPanel*, TPanel*, TCountingModelLabel* M) { M->SetParentShowHint(true); }, 1, true,
       bdLeftToRight},
      {"parent's ShowHint while inheriting", Nothing,
       [](TPanel*, TPanel* P, TCountingModelLabel*) { P->SetShowHint(true); }, 1, true,
       bdLeftToRight},
      {"grandparent's ShowHint through an inheriting parent", Nothing,
       [](TPanel* Outer, TPanel*, TCountingModelLabel*) { Outer->SetShowHint(true); }, 1, true,
       bdLeftToRight},
      {"parent's ShowHint under an own one",
       [](TPanel*, TPanel*, TCountingModelLabel* M) { M->SetShowHint(false); },
       [](TPanel*, TPanel* P, TCountingModelLabel*) { P->SetShowHint(true); }, 0, false,
       bdLeftToRight},
      {"BiDiMode by name", Nothing,
       [](TPanel*, TPanel*, TCountingModelLabel* M) {
         SetEnumProp(M, GetPropInfo(M, u"BiDiMode"), u"bdRightToLeft");
       },
       1, false, bdRightToLeft},
      {"own BiDiMode", Nothing,
       [](TPanel*, TPanel*, TCountingModelLabel* M) { M->SetBiDiMode(bdRightToLeftNoAlign); }, 1,
       false, bdRightToLeftNoAlign},
      {"parent's BiDiMode while inheriting", Nothing,
       [](TPanel*, TPanel* P, TCountingModelLabel*) { P->SetBiDiMode(bdRightToLeft); }, 1, false,
       bdRightToLeft},
      {"parent's BiDiMode under an own one",
       [](TPanel*, TPanel*, TCountingModelLabel* M) { M->SetBiDiMode(bdLeftToRight); },
       [](TPanel*, TPanel* P, TCountingModelLabel*) { P->SetBiDiMode(bdRightToLeft); }, 0, false,
       bdLeftToRight},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* Outer = new TPanel(F);
    Outer->SetParent(F);
    Outer->SetBounds(0, 0, 140, 90);
    auto* P = new TPanel(F);
    P->SetParent(Outer);
    P->SetBounds(0, 0, 130, 80);
    auto* M = new TCountingModelLabel(F);
    M->SetParent(P);
    M->SetBounds(5, 5, 80, 20);
    C.Prepare(Outer, P, M);
    TDA_AutoLabel* A = E->AutoLabel();
    A->SetKind(albLeft);
    A->SetModel(M);
    ASSERT_EQ(A->Model(), M);
    TDA_Label* Copy = A->theLabel();
    ASSERT_EQ(Copy->ShowHint(), M->ShowHint());
    ASSERT_EQ(Copy->BiDiMode(), M->BiDiMode());
    const Integer Before = M->Changes;
    C.Change(Outer, P, M);
    EXPECT_EQ(M->Changes - Before, C.Announced);
    EXPECT_EQ(M->ShowHint(), C.ShowHint);
    EXPECT_EQ(M->BiDiMode(), C.BiDiMode);
    EXPECT_EQ(Copy->ShowHint(), C.ShowHint);
    EXPECT_EQ(Copy->BiDiMode(), C.BiDiMode);
    // The same change again announces nothing.
    C.Change(Outer, P, M);
    EXPECT_EQ(M->Changes - Before, C.Announced);
    A->SetModel(nullptr);
    A->SetKind(albNone);
    delete M;
    delete P;
    delete Outer;
  }
}

}  // namespace
