// The text-editing engine, the edit, the masked edit and the memo: keys, messages, masks, lines.
#include <gtest/gtest.h>

#include <random>

#include "Caret.h"
#include "Clipbrd.h"
#include "EditEngine.h"
#include "Edits.h"
#include "Files.h"
#include "FormatSettings.h"
#include "Forms.h"
#include "MaskEdit.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace {

// One keystroke for the tables: a virtual key with its shift state, or text typed as characters.
struct TKey {
  Word Vk = 0;
  TShiftState Shift = {};
  String Text;
};
TKey K(Word Vk, TShiftState Shift = {}) { return {Vk, Shift, {}}; }
TKey T(const String& Text) { return {0, {}, Text}; }

// Types through the form's key translation: letters, digits and space as keys, anything else as
// committed characters.
void Press(TForm* F, const TKey& Key) {
  if (Key.Vk) {
    F->SimulateKey(Key.Vk, Key.Shift);
    return;
  }
  for (Char C : Key.Text) {
    if (C >= u'a' && C <= u'z')
      F->SimulateKey(static_cast<Word>(C - 32));
    else if (C >= u'A' && C <= u'Z')
      F->SimulateKey(C, {ssShift});
    else if (C >= u'0' && C <= u'9')
      F->SimulateKey(C);
    else if (C == u' ')
      F->SimulateKey(VK_SPACE);
    else
      F->HandleCommittedText(String(1, C));
  }
}

class EditTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    OldDate = FormatSettings.DateSeparator;
    OldTime = FormatSettings.TimeSeparator;
    FormatSettings.DateSeparator = u'.';
    FormatSettings.TimeSeparator = u':';
    F = new TForm(nullptr);
    F->SetClientSize(300, 200);
    Other = new TButton(F);
    Other->SetParent(F);
    Other->SetBounds(200, 170, 75, 23);
  }
  void TearDown() override {
    delete F;
    FormatSettings.DateSeparator = OldDate;
    FormatSettings.TimeSeparator = OldTime;
  }
  template <class E>
  E* Add(Integer Top = 10) {
    auto* Ed = new E(F);
    Ed->SetParent(F);
    Ed->SetBounds(10, Top, 150, Ed->Height());
    Ed->SetTabOrder(0);
    return Ed;
  }
  void ShowFocused(TWinControl* C) {
    F->Show();
    C->SetFocus();
  }
  TForm* F = nullptr;
  TButton* Other = nullptr;
  Char OldDate = 0, OldTime = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine

// After any sequence of edits the rows laid out piece by piece equal the rows of the same text
// laid out at once, with and without word wrap.
TEST(EditEngine, IncrementalLayoutMatchesFullLayout) {
  for (bool Wrap : {false, true}) {
    std::mt19937 Rng(Wrap ? 7 : 3);
    TEditEngine E;
    E.SetMultiLine(true);
    E.SetWordWrap(Wrap);
    E.SetFormatRect({0, 0, 60, 100});  // ten characters of 6 px
    const String Pieces[] = {u"a", u" ", u"word ", u"\r\n", u"longerwordhere", u"x\r\ny", u""};
    for (int Step = 0; Step < 600; ++Step) {
      Integer N = E.Length();
      Integer A = N ? static_cast<Integer>(Rng() % (N + 1)) : 0;
      Integer B = N ? static_cast<Integer>(Rng() % (N + 1)) : 0;
      E.SetSel(A, B);
      if (Rng() % 4 == 0)
        E.DeleteBack(Rng() % 2 == 0);
      else
        E.ReplaceSel(Pieces[Rng() % std::size(Pieces)]);
      TEditEngine Full;
      Full.SetMultiLine(true);
      Full.SetWordWrap(Wrap);
      Full.SetFormatRect({0, 0, 60, 100});
      Full.SetText(E.Text());
      ASSERT_EQ(E.RowCount(), Full.RowCount()) << "step " << Step;
      for (Integer R = 0; R < E.RowCount(); ++R) {
        ASSERT_EQ(E.Row(R).Start, Full.Row(R).Start) << "step " << Step << " row " << R;
        ASSERT_EQ(E.Row(R).Length, Full.Row(R).Length) << "step " << Step << " row " << R;
        ASSERT_EQ(E.Row(R).HardEnd, Full.Row(R).HardEnd) << "step " << Step << " row " << R;
      }
      // The caret never stands inside a line break.
      Integer C = E.Caret();
      if (C > 0 && C < E.Length()) {
        ASSERT_FALSE(E.Text()[C - 1] == u'\r' && E.Text()[C] == u'\n');
      }
    }
  }
}

TEST(EditEngine, WrapUndoAndWords) {
  TEditEngine E;
  E.SetMultiLine(true);
  E.SetWordWrap(true);
  E.SetFormatRect({0, 0, 60, 100});
  E.SetText(u"one two three\r\nfour");
  // "one two " fits ten characters, "three" goes to the next row; the line break ends row 1.
  ASSERT_EQ(E.RowCount(), 3);
  EXPECT_EQ(E.RowIndex(1), 8);
  EXPECT_EQ(E.RowIndex(2), 15);
  EXPECT_EQ(E.LineCount(), 2);
  EXPECT_EQ(E.RowFromChar(14), 1);
  // A word longer than the row is cut inside.
  E.SetText(u"abcdefghijklmnop");
  EXPECT_EQ(E.RowCount(), 2);
  EXPECT_EQ(E.RowLength(0), 10);
  // Typing merges into one undo step; undo twice redoes.
  E.SetText(u"ab");
  E.MoveCaret(2, false);
  E.ReplaceSel(u"c", true);
  E.ReplaceSel(u"d", true);
  EXPECT_EQ(E.Text(), u"abcd");
  E.Undo();
  EXPECT_EQ(E.Text(), u"ab");
  E.Undo();
  EXPECT_EQ(E.Text(), u"abcd");
  // Words: Ctrl+Left and Ctrl+Right stops; a line break is a stop of its own.
  E.SetText(u"alpha  beta\r\ngamma");
  EXPECT_EQ(E.WordRight(0), 7);
  EXPECT_EQ(E.WordRight(7), 11);
  EXPECT_EQ(E.WordRight(11), 13);
  EXPECT_EQ(E.WordLeft(11), 7);
  EXPECT_EQ(E.WordLeft(7), 0);
  // A line break closing the text is a stop too: Ctrl+Right goes over it to the end.
  E.SetText(u"alpha\r\n");
  EXPECT_EQ(E.WordRight(5), 7);
  E.SetText(u"alpha\n");
  EXPECT_EQ(E.WordRight(5), 6);
  E.SetText(u"alpha\r");
  EXPECT_EQ(E.WordRight(5), 6);
  E.SetText(u"alpha  beta\r\ngamma");
  // Deleting before a line start removes CR LF at once.
  E.MoveCaret(13, false);
  E.DeleteBack();
  EXPECT_EQ(E.Text(), u"alpha  betagamma");
  // MaxLength stops typing and cuts pasting.
  E.SetText(u"");
  E.SetMaxLength(3);
  EXPECT_TRUE(E.ReplaceSel(u"abcdef"));
  EXPECT_EQ(E.Text(), u"abc");
  EXPECT_FALSE(E.ReplaceSel(u"d", true));
}

// With advances per character the widths kept per row equal a fresh measure of the text after
// every edit (tabs, lone CR and LF brought together, wrap on and off), and the widest row
// follows rows that grow and shrink.
TEST(EditEngine, KeptWidthsMatchAFreshMeasure) {
  auto Adv = [](Char C) -> Integer { return C == u'i' ? 3 : C == u'm' ? 9 : 6; };
  auto Measure = [Adv](const Char* S, Integer N) {
    Integer X = 0;
    for (Integer I = 0; I < N; ++I) X = S[I] == u'\t' ? (X / 24 + 1) * 24 : X + Adv(S[I]);
    return X;
  };
  for (bool Wrap : {false, true}) {
    std::mt19937 Rng(Wrap ? 11 : 5);
    TEditEngine E;
    E.SetMultiLine(true);
    E.SetWordWrap(Wrap);
    E.SetFormatRect({0, 0, 60, 100});
    E.SetMeasure(Measure);
    E.SetCharAdvance(Adv, 24);
    const String Pieces[] = {u"i", u"m", u"\t", u" word", u"\r\n", u"\r", u"\n", u"mmmmmmmmmmmm", u""};
    for (int Step = 0; Step < 500; ++Step) {
      Integer N = E.Length();
      // Drawn one after the other: the order of a call's arguments differs between compilers,
      // and with it the whole sequence.
      const Integer SelEnd = N ? static_cast<Integer>(Rng() % (N + 1)) : 0;
      const Integer SelStart = N ? static_cast<Integer>(Rng() % (N + 1)) : 0;
      E.SetSel(SelStart, SelEnd);
      switch (Rng() % 5) {
        case 0: E.DeleteBack(); break;
        case 1: E.DeleteForward(); break;
        default: E.ReplaceSel(Pieces[Rng() % std::size(Pieces)], Rng() % 2 == 0); break;
      }
      TEditEngine Full;
      Full.SetMultiLine(true);
      Full.SetWordWrap(Wrap);
      Full.SetFormatRect({0, 0, 60, 100});
      Full.SetMeasure(Measure);
      Full.SetText(E.Text());
      ASSERT_EQ(E.RowCount(), Full.RowCount()) << "step " << Step;
      Integer Widest = 0;
      for (Integer R = 0; R < E.RowCount(); ++R) {
        ASSERT_EQ(E.Row(R).Start, Full.Row(R).Start) << "step " << Step << " row " << R;
        ASSERT_EQ(E.Row(R).Length, Full.Row(R).Length) << "step " << Step << " row " << R;
        const Integer Fresh = Measure(E.Text().data() + E.Row(R).Start, E.Row(R).Length);
        ASSERT_EQ(E.RowWidth(R), Fresh) << "step " << Step << " row " << R;
        Widest = std::max(Widest, Fresh);
      }
      ASSERT_EQ(E.WidestRow(), Widest) << "step " << Step;
      const Integer C = E.Caret(), Row = E.RowFromChar(C);
      // A caret inside a line break (between its CR and LF) stands at the end of its row.
      ASSERT_EQ(E.PosFromChar(C).X,
                E.FormatRect().Left +
                    Measure(E.Text().data() + E.Row(Row).Start,
                            std::min(C - E.Row(Row).Start, E.Row(Row).Length)))
          << "step " << Step;
    }
  }
}

// Clicks between characters go to the nearer boundary (a click at a character's midpoint goes
// after it), alignment moves the row's origin, and a replace that changes nothing is no change:
// no change event and the undo step of the last real change is kept.
TEST(EditEngine, HitTestingAlignmentAndNoOpReplace) {
  TEditEngine E;  // 6 px per character
  E.SetFormatRect({0, 0, 60, 13});
  E.SetText(u"abcd");
  struct Hit {
    Integer X, Pos;
  };
  for (Hit H : {Hit{-5, 0}, Hit{2, 0}, Hit{3, 1}, Hit{8, 1}, Hit{9, 2}, Hit{23, 4}, Hit{100, 4}})
    EXPECT_EQ(E.CharFromPos({H.X, 0}), H.Pos) << H.X;
  struct Align {
    Integer Alignment, Origin;
  };
  for (Align A : {Align{0, 0}, Align{1, 36}, Align{2, 18}}) {
    E.SetAlignment(A.Alignment);
    EXPECT_EQ(E.PosFromChar(0).X, A.Origin) << A.Alignment;
    EXPECT_EQ(E.PosFromChar(4).X, A.Origin + 24) << A.Alignment;
    EXPECT_EQ(E.CharFromPos({A.Origin + 3, 0}), 1) << A.Alignment;
  }
  E.SetAlignment(0);
  int Changes = 0;
  E.SetOnChange([&] { ++Changes; });
  E.MoveCaret(4, false);
  EXPECT_TRUE(E.ReplaceSel(u"e"));
  EXPECT_EQ(Changes, 1);
  E.SetSel(2, 2);
  EXPECT_FALSE(E.ReplaceSel(u""));
  E.MoveCaret(5, false);
  EXPECT_FALSE(E.DeleteForward());
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(E.Text(), u"abcde");
  E.Undo();
  EXPECT_EQ(E.Text(), u"abcd");
}

// ---------------------------------------------------------------------------------------------
// Edit keys

TEST_F(EditTest, EditKeysTable) {
  struct Case {
    const char* Name;
    String Initial;
    std::vector<TKey> Keys;
    String Text;
    Integer SelStart, SelLength;
  };
  const Case Cases[] = {
      {"typing", u"", {T(u"ab c")}, u"ab c", 4, 0},
      {"home shift+end", u"hello", {K(VK_HOME), K(VK_END, {ssShift})}, u"hello", 0, 5},
      {"ctrl+left", u"hello world", {K(VK_END), K(VK_LEFT, {ssCtrl})}, u"hello world", 6, 0},
      {"ctrl+right", u"hello world", {K(VK_HOME), K(VK_RIGHT, {ssCtrl})}, u"hello world", 6, 0},
      {"shift+left twice",
       u"abc",
       {K(VK_END), K(VK_LEFT, {ssShift}), K(VK_LEFT, {ssShift})},
       u"abc",
       1,
       2},
      {"left collapses a selection",
       u"abc",
       {K(VK_END), K(VK_LEFT, {ssShift}), K(VK_LEFT)},
       u"abc",
       2,
       0},
      {"delete", u"abc", {K(VK_HOME), K(VK_DELETE)}, u"bc", 0, 0},
      {"backspace", u"abc", {K(VK_END), K(VK_BACK)}, u"ab", 2, 0},
      {"ctrl+backspace", u"abc def", {K(VK_END), K(VK_BACK, {ssCtrl})}, u"abc ", 4, 0},
      {"typing replaces the selection",
       u"abc",
       {K(VK_HOME), K(VK_END, {ssShift}), T(u"x")},
       u"x",
       1,
       0},
      {"copy and paste",
       u"abc",
       {K(VK_HOME), K(VK_RIGHT, {ssShift}), K(VK_RIGHT, {ssShift}), K('C', {ssCtrl}), K(VK_END),
        K('V', {ssCtrl})},
       u"abcab",
       5,
       0},
      {"cut", u"abc", {K('A', {ssCtrl}), K('X', {ssCtrl}), K(VK_INSERT, {ssShift})}, u"abc", 3, 0},
      {"undo", u"ab", {K(VK_END), T(u"xyz"), K('Z', {ssCtrl})}, u"ab", 2, 0},
      {"ctrl+enter types nothing", u"ab", {K(VK_END), K(VK_RETURN, {ssCtrl})}, u"ab", 2, 0},
      {"alt+backspace undoes", u"ab", {K(VK_END), T(u"xyz"), K(VK_BACK, {ssAlt})}, u"ab", 2, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* E = Add<TEdit>();
    E->SetText(C.Initial);
    ShowFocused(E);
    for (const TKey& Key : C.Keys) Press(F, Key);
    EXPECT_EQ(E->Text(), C.Text);
    EXPECT_EQ(E->SelStart(), C.SelStart);
    EXPECT_EQ(E->SelLength(), C.SelLength);
    delete E;
  }
}

TEST_F(EditTest, EditPropertiesLimitTyping) {
  auto* E = Add<TEdit>();
  ShowFocused(E);
  Integer Changes = 0;
  E->SetOnChange([&](TObject*) { ++Changes; });
  E->SetMaxLength(3);
  Press(F, T(u"abcd"));
  EXPECT_EQ(E->Text(), u"abc");
  EXPECT_EQ(Changes, 3);
  EXPECT_TRUE(E->Modified());
  E->SetMaxLength(0);
  E->SetText(u"");
  EXPECT_FALSE(E->Modified());
  E->SetCharCase(ecUpperCase);
  Press(F, T(u"žluť"));
  EXPECT_EQ(E->Text(), u"ŽLUŤ");
  E->SetCharCase(ecNormal);
  E->SetReadOnly(true);
  Press(F, T(u"x"));
  Press(F, K(VK_BACK));
  EXPECT_EQ(E->Text(), u"ŽLUŤ");
  // A password is shown as its character and never copied.
  E->SetReadOnly(false);
  E->SetText(u"secret");
  E->SetPasswordChar(u'*');
  Clipboard()->SetAsText(u"before");
  Press(F, K('A', {ssCtrl}));
  Press(F, K('C', {ssCtrl}));
  Press(F, K('X', {ssCtrl}));
  EXPECT_EQ(Clipboard()->AsText(), u"before");
  EXPECT_EQ(E->Text(), u"secret");
}

// Entering by Tab selects the text; a press places the caret. A key-down handler can take the
// key's character away before it is typed.
TEST_F(EditTest, AutoSelectAndPendingCharRemoval) {
  auto* A = Add<TEdit>(10);
  auto* B = Add<TEdit>(40);
  A->SetTabOrder(0);
  B->SetTabOrder(1);
  B->SetText(u"hello");
  ShowFocused(A);
  Press(F, K(VK_TAB));
  ASSERT_TRUE(B->Focused());
  EXPECT_EQ(B->SelLength(), 5);
  A->SetFocus();
  F->SimulateClick(B, 30, 8);
  EXPECT_TRUE(B->Focused());
  EXPECT_EQ(B->SelLength(), 0);
  Integer Chars = 0;
  B->SetOnKeyPress([&](TObject*, Char&) { ++Chars; });
  B->SetOnKeyDown([&](TObject*, Word& Key, TShiftState Shift) {
    if (Key == VK_DOWN && Shift.Contains(ssAlt)) RemovePendingChar();
    if (Key == 'Q') RemovePendingChar();
  });
  B->SetText(u"");
  Press(F, T(u"aqb"));
  EXPECT_EQ(B->Text(), u"ab");
  EXPECT_EQ(Chars, 2);
}

TEST_F(EditTest, EditMessages) {
  auto* E = Add<TEdit>();
  E->SetText(u"abcdef");
  E->Perform(EM_SETSEL, 1, 4);
  EXPECT_EQ(E->Perform(EM_GETSEL), (4 << 16) | 1);
  EXPECT_EQ(E->SelText(), u"bcd");
  String X = u"XY";
  TEMReplaceSel R;
  R.CanUndo = 1;
  R.Text = &X;
  E->Perform(R);
  EXPECT_EQ(E->Text(), u"aXYef");
  EXPECT_EQ(E->Perform(EM_CANUNDO), 1);
  E->Perform(WM_UNDO);
  EXPECT_EQ(E->Text(), u"abcdef");
  EXPECT_EQ(E->Perform(WM_GETTEXTLENGTH), 6);
  // The margins and the formatting rectangle: a descendant reserves room on the right.
  EXPECT_EQ(E->Perform(EM_GETMARGINS), (1 << 16) | 1);
  TRect Rect;
  TEMRect Get{.Msg = EM_GETRECT, .Rect = &Rect};
  E->Perform(Get);
  EXPECT_EQ(Rect.Left, 1);  // the margin; the 2-px sunken border is outside the client area
  EXPECT_EQ(E->ClientWidth(), E->Width() - 4);
  E->SetCtl3D(false);
  EXPECT_EQ(E->ClientWidth(), E->Width() - 2);
  E->SetBorderStyle(bsNone);
  EXPECT_EQ(E->ClientWidth(), E->Width());
  E->SetBorderStyle(bsSingle);
  E->SetCtl3D(true);
  E->Perform(Get);
  TRect Narrow = Rect;
  Narrow.Right -= 20;
  TEMRect Set{.Msg = EM_SETRECTNP, .Rect = &Narrow};
  E->Perform(Set);
  E->Perform(Get);
  EXPECT_EQ(Rect, Narrow);
  // Setting Text is no change by the user.
  E->SetModified(true);
  E->SetText(u"new");
  EXPECT_FALSE(E->Modified());
}

// ---------------------------------------------------------------------------------------------
// Masks

TEST_F(EditTest, MaskGrammarTable) {
  struct Case {
    String Mask;
    std::vector<TKey> Keys;
    String EditText, Text;
    bool Raises;
  };
  const Case Cases[] = {
      {u"!99/99/9999;1; ", {T(u"12052024")}, u"12.05.2024", u"12.05.2024", false},
      {u"000;0;_", {T(u"12")}, u"12_", u"12", true},
      {u"000;0;_", {T(u"1a2")}, u"12_", u"12", true},  // 'a' refused
      {u">LL<ll;0;_", {T(u"abCD")}, u"ABcd", u"ABcd", false},
      {u">LL<>ll;0;_", {T(u"abCD")}, u"ABCD", u"ABCD", false},
      {u"(999) 000-0000;1;_", {T(u"123")}, u"(123) ___-____", u"(123)    -    ", true},
      {u"(999) 000-0000;0;_", {T(u"1234567890")}, u"(123) 456-7890", u"1234567890", false},
      {u"000;0;_", {T(u"123"), K(VK_BACK)}, u"12_", u"12", true},
      {u"000;0;_", {T(u"123"), K(VK_HOME), K(VK_DELETE)}, u"23_", u"23", true},
      {u"99/99;1;_", {T(u"1.2")}, u"1_.2_", u"1 .2 ", false},  // a typed literal jumps
      {u"#9;0;_", {T(u"-5")}, u"-5", u"-5", false},
      {u"#9;0;_", {T(u"x")}, u"__", u"", false},
      {u"aaa;0;*", {T(u"x")}, u"x**", u"x", false},
      {u"\\(00\\);1;_", {T(u"12")}, u"(12)", u"(12)", false},
      {u"AAA;0;_", {T(u"a1"), K(VK_HOME), K(VK_END, {ssShift}), K(VK_DELETE)}, u"___", u"", true},
      {u"ccC;0;_", {T(u"a b")}, u"a b", u"a b", false},
      {u"000;0;_", {T(u"12"), K(VK_ESCAPE)}, u"___", u"", false},  // Esc puts the start back
      // A separator typed where typing has just moved over it stays there.
      {u"!99/99/0000;1;_", {T(u"31.12.2026")}, u"31.12.2026", u"31.12.2026", false},
      {u"!99/99/0000;1;_", {T(u"3.12")}, u"3_.12.____", u"3 .12.    ", true},
      {u"!99/99/0000;1;_", {T(u"31..1")}, u"31.__.1___", u"31.  .1   ", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Mask));
    auto* E = Add<TMaskEdit>();
    E->SetEditMask(C.Mask);
    ShowFocused(E);
    E->SetSelStart(0);
    for (const TKey& Key : C.Keys) Press(F, Key);
    EXPECT_EQ(E->EditText(), C.EditText);
    EXPECT_EQ(E->Text(), C.Text);
    if (C.Raises)
      EXPECT_THROW(E->ValidateEdit(), EDBEditError);
    else
      EXPECT_NO_THROW(E->ValidateEdit());
    delete E;
  }
}

TEST_F(EditTest, MaskTextConversionsAndValidationOnExit) {
  EXPECT_EQ(FormatMaskText(u"!99/99/9999;1; ", u""), u"  .  .    ");
  EXPECT_EQ(FormatMaskText(u"000;0;_", u"12"), u"12 ");
  EXPECT_EQ(FormatMaskText(u"!000;0;_", u"12"), u" 12");
  EXPECT_EQ(FormatMaskText(u"00-00;1;_", u"12-34"), u"12-34");
  EXPECT_EQ(FormatMaskText(u"", u"abc"), u"abc");
  EXPECT_TRUE(MaskGetMaskSave(u"00;1;_"));
  EXPECT_FALSE(MaskGetMaskSave(u"00;0;_"));
  EXPECT_EQ(MaskGetMaskBlank(u"00;1;*"), u'*');
  EXPECT_EQ(MaskGetMaskBlank(u"00"), u'_');

  auto* E = Add<TMaskEdit>();
  E->SetText(u"keep");
  E->SetEditMask(u"!99/99/9999;1; ");
  E->SetText(u"01.02.2003");
  EXPECT_EQ(E->EditText(), u"01.02.2003");
  E->SetText(u"");
  EXPECT_EQ(E->EditText(), u"  .  .    ");
  E->SetEditMask(u"");
  EXPECT_FALSE(E->IsMasked());

  // Leaving an incomplete masked edit raises and keeps the focus; Esc abandons the typing.
  E->SetEditMask(u"000;0;_");
  E->SetText(u"7");
  ShowFocused(E);
  Press(F, K(VK_HOME));
  Press(F, K(VK_RIGHT));
  Press(F, T(u"8"));
  EXPECT_EQ(E->EditText(), u"78_");
  EXPECT_THROW(Other->SetFocus(), EDBEditError);
  EXPECT_TRUE(E->Focused());
  Press(F, K(VK_ESCAPE));
  EXPECT_EQ(E->EditText(), u"7__");
  E->SetText(u"789");
  Other->SetFocus();
  EXPECT_TRUE(Other->Focused());
}

// A pasted date goes in as typed, whatever its separators; an untouched empty date can be left by
// Tab, one typed into is checked.
TEST_F(EditTest, MaskPasteAndValidationOfModifiedTextOnly) {
  auto* E = Add<TMaskEdit>();
  E->SetEditMask(u"!99/99/0000;1;_");
  ShowFocused(E);
  for (const Char* Pasted : {u"31.12.2026", u"31/12/2026", u"31122026"}) {
    SCOPED_TRACE(StringToUtf8(String(Pasted)));
    E->SetText(u"");
    E->SetSelStart(0);
    Clipboard()->SetAsText(Pasted);
    Press(F, K('V', {ssCtrl}));
    EXPECT_EQ(E->EditText(), u"31.12.2026");
  }
  E->SetText(u"");
  Press(F, K(VK_TAB));
  EXPECT_TRUE(Other->Focused());
  Press(F, K(VK_TAB, {ssShift}));
  ASSERT_TRUE(E->Focused());
  Press(F, K(VK_HOME));
  Press(F, T(u"1"));
  EXPECT_THROW(Other->SetFocus(), EDBEditError);
  EXPECT_TRUE(E->Focused());
}

// ---------------------------------------------------------------------------------------------
// Memo

TEST_F(EditTest, MemoKeysTable) {
  struct Case {
    const char* Name;
    bool WantReturns, WantTabs;
    std::vector<TKey> Keys;
    String Text;
    TPoint Caret;  // column, line
    bool StillFocused;
  };
  const Case Cases[] = {
      {"enter breaks the line",
       true,
       false,
       {T(u"ab"), K(VK_RETURN), T(u"c")},
       u"ab\r\nc",
       {1, 1},
       true},
      {"enter goes to the dialog", false, false, {T(u"ab"), K(VK_RETURN)}, u"ab", {2, 0}, true},
      {"ctrl+enter breaks anyway",
       false,
       false,
       {T(u"ab"), K(VK_RETURN, {ssCtrl})},
       u"ab\r\n",
       {0, 1},
       true},
      {"tab typed", true, true, {T(u"a"), K(VK_TAB), T(u"b")}, u"a\tb", {3, 0}, true},
      {"tab moves on", true, false, {T(u"a"), K(VK_TAB)}, u"a", {1, 0}, false},
      {"up keeps the column",
       true,
       false,
       {T(u"abcd"), K(VK_RETURN), T(u"abcd"), K(VK_LEFT), K(VK_UP)},
       u"abcd\r\nabcd",
       {3, 0},
       true},
      {"backspace joins lines",
       true,
       false,
       {T(u"ab"), K(VK_RETURN), T(u"c"), K(VK_HOME), K(VK_BACK)},
       u"abc",
       {2, 0},
       true},
      {"ctrl+home",
       true,
       false,
       {T(u"ab"), K(VK_RETURN), T(u"c"), K(VK_HOME, {ssCtrl})},
       u"ab\r\nc",
       {0, 0},
       true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* M = Add<TMemo>();
    M->SetWantReturns(C.WantReturns);
    M->SetWantTabs(C.WantTabs);
    ShowFocused(M);
    for (const TKey& Key : C.Keys) Press(F, Key);
    EXPECT_EQ(M->Text(), C.Text);
    EXPECT_EQ(M->CaretPos().X, C.Caret.X);
    EXPECT_EQ(M->CaretPos().Y, C.Caret.Y);
    EXPECT_EQ(M->Focused(), C.StillFocused);
    delete M;
  }
}

TEST_F(EditTest, MemoDefaultButtonTakesEnterWithoutWantReturns) {
  auto* M = Add<TMemo>();
  M->SetWantReturns(false);
  Integer Clicks = 0;
  Other->SetDefault(true);
  Other->SetOnClick([&](TObject*) { ++Clicks; });
  ShowFocused(M);
  Press(F, K(VK_RETURN));
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(M->Text(), u"");
  M->SetWantReturns(true);
  Press(F, K(VK_RETURN));
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(M->Text(), u"\r\n");
}

TEST_F(EditTest, MemoLinesAndLineMessages) {
  auto* M = Add<TMemo>();
  TStrings* L = M->Lines();
  EXPECT_EQ(L->Count(), 0);
  L->Add(u"one");
  L->Add(u"two");
  L->Insert(1, u"between");
  EXPECT_EQ(M->Text(), u"one\r\nbetween\r\ntwo\r\n");
  EXPECT_EQ(L->Count(), 3);
  L->SetStrings(2, u"TWO");
  L->Delete(0);
  EXPECT_EQ(M->Text(), u"between\r\nTWO\r\n");
  EXPECT_EQ(L->Strings(1), u"TWO");
  EXPECT_EQ(M->Perform(EM_LINEINDEX, 1), 9);
  EXPECT_EQ(M->Perform(EM_LINEINDEX, 7), -1);
  EXPECT_EQ(M->Perform(EM_LINEFROMCHAR, 10), 1);
  EXPECT_EQ(M->Perform(EM_LINELENGTH, 10), 3);
  M->Perform(EM_SETSEL, 10, 10);
  EXPECT_EQ(M->Perform(EM_LINEINDEX, static_cast<WPARAM>(-1)), 9);
  L->SetText(u"a\nb\rc");
  EXPECT_EQ(M->Text(), u"a\r\nb\r\nc");
  EXPECT_EQ(L->Count(), 3);
  TStringList Src;
  Src.Add(u"x");
  Src.Add(u"y");
  L->Assign(&Src);
  EXPECT_EQ(M->Text(), u"x\r\ny\r\n");
  L->Clear();
  EXPECT_EQ(L->Count(), 0);

  // Word wrap: Lines are the rows as shown.
  M->SetWordWrap(true);
  M->SetText(u"alpha beta gamma delta epsilon zeta eta theta iota kappa");
  EXPECT_GT(L->Count(), 1);
  Integer Second = static_cast<Integer>(M->Perform(EM_LINEINDEX, 1));
  EXPECT_GT(Second, 0);
  EXPECT_EQ(M->Text()[Second - 1], u' ');  // broken after a blank
  M->SetWordWrap(false);
  EXPECT_EQ(L->Count(), 1);

  // EM_SCROLLCARET brings the caret's row into view; EM_SCROLL moves by rows and pages.
  String Many;
  for (int I = 0; I < 50; ++I) Many += IntToStr(I) + u"\r\n";
  M->SetText(Many);
  EXPECT_EQ(M->Perform(EM_GETFIRSTVISIBLELINE), 0);
  M->Perform(EM_SETSEL, M->Text().size(), M->Text().size());
  M->Perform(EM_SCROLLCARET);
  Integer Top = static_cast<Integer>(M->Perform(EM_GETFIRSTVISIBLELINE));
  EXPECT_GT(Top, 40);
  EXPECT_LE(Top, 50);
  M->Perform(EM_SCROLL, 0);  // a row up
  EXPECT_EQ(M->Perform(EM_GETFIRSTVISIBLELINE), Top - 1);

  // The vertical bar follows the rows; its requests scroll the memo.
  M->SetScrollBars(ssVertical);
  EXPECT_TRUE(M->WindowStyle() & WS_VSCROLL);
  TScrollInfo SI;
  SI.fMask = SIF_ALL;
  ASSERT_TRUE(M->GetScrollInfo(SB_VERT, SI));
  EXPECT_EQ(SI.nMax, 50);  // 51 rows: the last one after the final break
  EXPECT_EQ(SI.nPos, M->Perform(EM_GETFIRSTVISIBLELINE));
  TWMScroll Req;
  Req.Msg = WM_VSCROLL;
  Req.ScrollCode = SB_TOP;
  M->Perform(Req);
  EXPECT_EQ(M->Perform(EM_GETFIRSTVISIBLELINE), 0);
  Req.ScrollCode = SB_PAGEDOWN;
  M->Perform(Req);
  EXPECT_EQ(M->Perform(EM_GETFIRSTVISIBLELINE), M->Engine().VisibleRows());
  M->GetScrollInfo(SB_VERT, SI);
  EXPECT_EQ(SI.nPos, M->Engine().VisibleRows());
}

// The focused edit owns the program's caret and moves it with its own caret.
TEST_F(EditTest, CaretFollowsTheEditsCaret) {
  auto* E = Add<TEdit>();
  E->SetText(u"abc");
  ShowFocused(E);
  EXPECT_EQ(CaretOwner(), E->Handle());
  Press(F, K(VK_END));
  TPoint P;
  ASSERT_TRUE(GetCaretPos(P));
  EXPECT_EQ(P.X, E->Engine().PosFromChar(3).X);
  Other->SetFocus();
  EXPECT_NE(CaretOwner(), E->Handle());
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST_F(EditTest, EditGallery) {
  F->SetClientSize(330, 260);
  F->SetCaption(u"Edits");
  Other->SetVisible(false);
  auto Label = [&](const String& Text, Integer Top) {
    auto* L = new TLabel(F);
    L->SetParent(F);
    L->SetCaption(Text);
    L->SetLeft(10);
    L->SetTop(Top + 3);
  };
  auto Edit = [&](const String& Caption, Integer Top) {
    Label(Caption, Top);
    auto* E = new TEdit(F);
    E->SetParent(F);
    E->SetBounds(90, Top, 150, 21);
    return E;
  };
  Edit(u"Normal", 8)->SetText(u"Plain text");
  auto* Focus = Edit(u"Focused", 34);
  Focus->SetText(u"Selected part");
  Edit(u"Read-only", 60)->SetText(u"Cannot change");
  auto* Dis = Edit(u"Disabled", 86);
  Dis->SetText(u"Disabled");
  Dis->SetEnabled(false);
  auto* Pw = Edit(u"Password", 112);
  Pw->SetPasswordChar(u'*');
  Pw->SetText(u"secret");
  Label(u"Mask", 138);
  auto* Mask = new TMaskEdit(F);
  Mask->SetParent(F);
  Mask->SetBounds(90, 138, 150, 21);
  Mask->SetEditMask(u"!99/99/9999;1;_");
  Mask->SetText(u"24.12.2026");
  auto* Flat = Edit(u"Flat", 164);
  Flat->SetCtl3D(false);
  Flat->SetText(u"1-px border");
  auto* M = new TMemo(F);
  M->SetParent(F);
  M->SetBounds(90, 190, 230, 60);
  M->SetWordWrap(true);
  M->SetScrollBars(ssVertical);
  M->SetText(u"A memo with word wrap: the long line breaks after its last blank that fits.");
  F->Show();
  Focus->SetFocus();
  Focus->SetSelStart(9);
  Focus->SetSelLength(4);
  F->FlushPaint();
  // The focused edit shows its selection in the highlight colour and its caret.
  QImage* Img = F->BackingImage();
  ASSERT_NE(Img, nullptr);
  ForceDirectories(Utf8ToString(MORVELT_BINARY_DIR + "/screenshots"));
  EXPECT_TRUE(SaveFormToPng(F, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/edits.png")));
}

// The memo family in its states: both scroll bars, focused with a selection, read-only,
// disabled, word wrap with the vertical bar.
TEST_F(EditTest, MemoGallery) {
  F->SetClientSize(420, 240);
  F->SetCaption(u"Memos");
  Other->SetVisible(false);
  const String Text =
      u"First line of the memo\r\nA second line that is longer than the memo is wide\r\n"
      u"Third\r\nFourth\r\nFifth\r\nSixth";
  struct Kind {
    const char16_t* Caption;
    TScrollStyle Bars;
    bool WordWrap, ReadOnly, Enabled;
  };
  const Kind Kinds[] = {{u"Both bars", ssBoth, false, false, true},
                        {u"Focused", ssNone, false, false, true},
                        {u"Read-only", ssVertical, false, true, true},
                        {u"Disabled", ssNone, false, false, false},
                        {u"Word wrap", ssVertical, true, false, true}};
  TMemo* Focus = nullptr;
  for (Integer I = 0; I < 5; ++I) {
    const Kind& K = Kinds[I];
    Integer X = 8 + (I % 3) * 136, Y = 8 + (I / 3) * 116;
    auto* L = new TLabel(F);
    L->SetParent(F);
    L->SetCaption(K.Caption);
    L->SetLeft(X);
    L->SetTop(Y);
    auto* M = new TMemo(F);
    M->SetParent(F);
    M->SetBounds(X, Y + 16, 128, 90);
    M->SetWordWrap(K.WordWrap);
    M->SetScrollBars(K.Bars);
    M->SetReadOnly(K.ReadOnly);
    M->SetText(Text);
    M->SetEnabled(K.Enabled);
    if (I == 1) Focus = M;
  }
  F->Show();
  Focus->SetFocus();
  Focus->SetSelStart(6);
  Focus->SetSelLength(10);
  F->FlushPaint();
  ForceDirectories(Utf8ToString(MORVELT_BINARY_DIR + "/screenshots"));
  EXPECT_TRUE(SaveFormToPng(F, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/memo.png")));
}
