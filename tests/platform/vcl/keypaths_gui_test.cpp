// Keyboard paths through dialogs built from the standard controls: mock-ups of the program's
// database login dialog, its error dialog, the memo editor dialog and the settings window's
// bottom button bar (the real windows come with the program). Each is run modally and driven
// by keys; the mock-ups are kept as PNGs under <build>/screenshots.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include "Buttons.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Edits.h"
#include "ExtCtrls.h"
#include "Files.h"
#include "Forms.h"
#include "PageControl.h"
#include "Panels.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace {
template <class C>
C* Put(TWinControl* Parent, Integer L, Integer T, Integer W, Integer H) {
  auto* X = new C(Parent);
  X->SetParent(Parent);
  X->SetBounds(L, T, W, H);
  return X;
}

TLabel* AddLabel(TWinControl* Parent, Integer L, Integer T, const String& Text) {
  auto* X = Put<TLabel>(Parent, L, T, 70, 13);
  X->SetCaption(Text);
  return X;
}

void Shot(TCustomForm* F, const char* Name) {
  F->FlushPaint();
  ForceDirectories(Utf8ToString(MORVELT_BINARY_DIR + "/screenshots"));
  EXPECT_TRUE(SaveFormToPng(
      F, Utf8ToString(std::string(MORVELT_BINARY_DIR + "/screenshots/") + Name + ".png")));
}

// Runs Script inside F's modal loop; the dialog is cancelled if the script leaves it open.
TModalResult RunModal(TCustomForm* F, std::function<void()> Script) {
  QTimer::singleShot(0, [F, Script] {
    Script();
    if (F->Visible() && F->ModalResult() == mrNone) F->SetModalResult(mrAbort);
  });
  return F->ShowModal();
}

// Types a text as key presses (letters as their virtual keys, Shift for capitals).
void Type(TCustomForm* F, const char* Text) {
  for (const char* P = Text; *P; ++P) {
    char C = *P;
    if (C >= 'a' && C <= 'z')
      F->SimulateKey(static_cast<Word>(C - 'a' + 'A'));
    else if (C >= 'A' && C <= 'Z')
      F->SimulateKey(static_cast<Word>(C), {ssShift});
    else
      F->SimulateKey(static_cast<Word>(C));
  }
}

// The database login dialog: client 573 x 151, the password edit first in tab order; the focus
// goes to the user name while it is empty.
class TLoginDialog : public TForm {
public:
  explicit TLoginDialog(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(573, 151);
    SetCaption(Trim(Application->Title()) + u" Login Dialog");
    auto* Bevel = Put<TBevel>(this, 8, 8, 113, 113);
    Bevel->SetShape(bsBox);
    Bevel->SetStyle(bsRaised);
    auto* Image = Put<TImage>(this, 12, 12, 105, 105);
    Image->SetStretch(true);
    Image->SetCenter(true);
    TBitmap* B = Image->Picture()->Bitmap();
    B->SetSize(21, 21);
    TCanvas* C = B->Canvas();
    C->Brush()->SetColor(clBtnFace);
    C->FillRect({0, 0, 21, 21});
    C->Brush()->SetColor(clYellow);
    C->Ellipse(2, 6, 11, 15);  // a key: the bow and the bit
    C->Rectangle(10, 9, 19, 12);
    C->Rectangle(15, 12, 17, 15);
    AddLabel(this, 132, 12, u"Database");
    edDatabase = Put<TEdit>(this, 211, 8, 354, 21);
    AddLabel(this, 132, 39, u"User");
    edUserName = Put<TEdit>(this, 211, 35, 160, 21);
    edUserName->SetCharCase(ecUpperCase);
    AddLabel(this, 132, 66, u"Password");
    edPassword = Put<TEdit>(this, 211, 62, 160, 21);
    edPassword->SetPasswordChar(u'*');
    AddLabel(this, 132, 93, u"SQL Role");
    cbSQLRole = Put<TComboBox>(this, 211, 89, 160, 21);
    OKBtn = Put<TBitBtn>(this, 409, 118, 75, 25);
    OKBtn->SetKind(bkOK);
    CancelBtn = Put<TBitBtn>(this, 490, 118, 75, 25);
    CancelBtn->SetKind(bkCancel);
    HelpBtn = Put<TBitBtn>(this, 328, 118, 75, 25);
    HelpBtn->SetKind(bkHelp);
    HelpBtn->SetVisible(false);
    // The designed tab order: password, role, OK, Cancel, Help, database, user.
    Integer Order = 0;
    for (TWinControl* W : std::initializer_list<TWinControl*>{
             edPassword, cbSQLRole, OKBtn, CancelBtn, HelpBtn, edDatabase, edUserName})
      W->SetTabOrder(Order++);
    SetOnShow([this](TObject*) {
      if (edUserName->Text().empty()) edUserName->SetFocus();
    });
  }
  TEdit* edDatabase;
  TEdit* edUserName;
  TEdit* edPassword;
  TComboBox* cbSQLRole;
  TBitBtn* OKBtn;
  TBitBtn* CancelBtn;
  TBitBtn* HelpBtn;
};

// The memo editor dialog: the memo over a bottom strip with the word-wrap switch and OK. Key
// preview closes on Esc in an unchanged memo and, with TabExits, on Tab (mrYes) and Shift+Tab
// (mrNo); Tab reaches the form through the child-key notification, as the dialog navigation
// takes it before the key preview.
class TMemoDialog : public TForm {
public:
  explicit TMemoDialog(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsSizeable);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 549, 398);
    SetColor(clBtnFace);
    SetKeyPreview(true);
    SetCaption(u"Dialog");
    Bottom = Put<TPanel>(this, 0, 0, 100, 41);
    Bottom->SetAlign(alBottom);
    Bottom->SetCaption(u"");
    Bottom->SetTabOrder(1);
    Buttons = Put<TPanel>(Bottom, 0, 0, 181, 41);
    Buttons->SetAlign(alRight);
    Buttons->SetBevelOuter(bvNone);
    Buttons->SetCaption(u"");
    OK = Put<TButton>(Buttons, 97, 8, 75, 25);
    OK->SetCaption(u"OK");
    OK->SetModalResult(mrOk);
    WordWrap = Put<TCheckBox>(Bottom, 12, 12, 100, 17);
    WordWrap->SetCaption(u"Word Wrap");
    WordWrap->SetChecked(true);
    WordWrap->SetOnClick([this](TObject*) { WordWrapClick(); });
    WordWrap->SetTabOrder(0);
    Memo = Put<TMemo>(this, 0, 0, 100, 100);
    Memo->SetAlign(alClient);
    Memo->SetTabOrder(0);
    WordWrapClick();
    SetOnKeyDown([this](TObject*, Word& Key, TShiftState Shift) { FormKeyDown(Key, Shift); });
  }
  void WordWrapClick() {
    Memo->SetScrollBars(WordWrap->Checked() ? ssVertical : ssBoth);
    Memo->SetWordWrap(WordWrap->Checked());
  }
  void FormKeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE && !Memo->Modified()) SetModalResult(mrCancel);
    if (Key == VK_TAB && TabExits) {
      if (Shift == TShiftState{}) SetModalResult(mrYes);
      if (Shift == TShiftState{ssShift}) SetModalResult(mrNo);
    }
  }
  bool TabExits = false;
  TMemo* Memo;
  TPanel* Bottom;
  TPanel* Buttons;
  TButton* OK;
  TCheckBox* WordWrap;

protected:
  void CMChildKey(TCMChildKey& M) override {
    if (M.CharCode == VK_TAB) {
      TShiftState Shift;
      if (GetKeyState(VK_SHIFT) < 0) Shift += ssShift;
      if (GetKeyState(VK_MENU) < 0) Shift += ssAlt;
      if (GetKeyState(VK_CONTROL) < 0) Shift += ssCtrl;
      Word Key = M.CharCode;
      FormKeyDown(Key, Shift);
    }
    TForm::CMChildKey(M);  // not handled: the focus still moves
  }
};
}  // namespace

class KeyPathsTest : public ::testing::Test {
protected:
  void SetUp() override { Application->Initialize(); }
};

// The login dialog: where the focus starts, the upper-case user, the hidden password, Enter
// and Esc from every control (a dropped role list takes Enter itself).
TEST_F(KeyPathsTest, LoginDialog) {
  struct Case {
    const char* Name;
    const char* User;                         // already filled in
    std::function<void(TLoginDialog*)> Keys;  // run inside the dialog
    TModalResult Result;
  };
  std::vector<String> Typed;
  const Case Cases[] = {
      {"user filled: the password has the focus", "SYSDBA",
       [&](TLoginDialog* D) {
         EXPECT_EQ(D->ActiveControl(), D->edPassword);
         Type(D, "masterkey");
         Typed.push_back(D->edPassword->Text());
         D->SimulateKey(VK_RETURN);
       },
       mrOk},
      {"user empty: the user edit has the focus and upper-cases", "",
       [&](TLoginDialog* D) {
         EXPECT_EQ(D->ActiveControl(), D->edUserName);
         Type(D, "sysDba");
         Typed.push_back(D->edUserName->Text());
         D->SimulateKey(VK_TAB);  // the user edit is last: Tab wraps to the password
         EXPECT_EQ(D->ActiveControl(), D->edPassword);
         D->SimulateKey(VK_TAB);
         EXPECT_EQ(D->ActiveControl(), D->cbSQLRole);
         D->SimulateKey(VK_ESCAPE);
       },
       mrCancel},
      {"Enter in the role box, its list open first", "SYSDBA",
       [&](TLoginDialog* D) {
         D->cbSQLRole->Items()->Add(u"ADMIN");
         D->cbSQLRole->SetFocus();
         D->SimulateKey(VK_F4);
         EXPECT_TRUE(D->cbSQLRole->DroppedDown());
         D->SimulateKey(VK_DOWN);
         D->SimulateKey(VK_RETURN);  // closes the list only
         EXPECT_FALSE(D->cbSQLRole->DroppedDown());
         EXPECT_EQ(D->ModalResult(), mrNone);
         Typed.push_back(D->cbSQLRole->Text());
         D->SimulateKey(VK_RETURN);
       },
       mrOk},
      {"Esc from the database edit", "X",
       [&](TLoginDialog* D) {
         D->edDatabase->SetFocus();
         D->SimulateKey(VK_ESCAPE);
       },
       mrCancel},
      {"Enter on the focused Cancel button presses it", "X",
       [&](TLoginDialog* D) {
         D->CancelBtn->SetFocus();
         D->SimulateKey(VK_RETURN);
       },
       mrCancel},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLoginDialog D(nullptr);
    D.edUserName->SetText(Utf8ToString(C.User));
    EXPECT_EQ(RunModal(&D, [&] { C.Keys(&D); }), C.Result);
  }
  EXPECT_EQ(Typed, (std::vector<String>{u"masterkey", u"SYSDBA", u"ADMIN"}));
}

// The password edit draws one "*" per character: the same pixels as a plain edit holding the
// asterisks. The mock-up is kept as a picture.
TEST_F(KeyPathsTest, LoginDialogPicture) {
  TLoginDialog D(nullptr);
  D.edDatabase->SetText(u"localhost:/data/morvelt.fdb");
  D.edUserName->SetText(u"SYSDBA");
  D.edPassword->SetText(u"masterkey");
  D.cbSQLRole->SetText(u"");
  auto* Plain = Put<TEdit>(&D, 211, 160, 160, 21);
  Plain->SetText(u"*********");
  RunModal(&D, [&] {
    TBitmap A, B;
    A.SetSize(160, 21);
    B.SetSize(160, 21);
    D.edPassword->PaintTo(A.Canvas(), 0, 0);
    Plain->PaintTo(B.Canvas(), 0, 0);
    EXPECT_TRUE(*A.Image() == *B.Image());
    Plain->SetVisible(false);
    Shot(&D, "login_dialog");
    D.SimulateKey(VK_ESCAPE);
  });
}

// The error dialog as the program shows a database error: the three pages with read-only
// monospaced memos, the caret position and the buttons on the bottom panel; Enter is OK.
TEST_F(KeyPathsTest, ErrorDialogPicture) {
  TForm D(nullptr);
  D.SetBorderStyle(bsSizeable);
  D.SetPosition(poScreenCenter);
  D.SetBounds(0, 0, 439, 373);
  D.SetCaption(u"Error");
  auto* Bottom = Put<TPanel>(&D, 0, 0, 100, 41);
  Bottom->SetAlign(alBottom);
  Bottom->SetCaption(u"");
  auto* Pages = Put<TPageControl>(&D, 0, 0, 100, 100);
  Pages->SetAlign(alClient);
  const char* Titles[] = {"Error Message", "SQL Message", "SQL"};
  const char16_t* Texts[] = {
      u"Dynamic SQL Error\r\nSQL error code = -104\r\nToken unknown - line 2, column 7\r\nFORM",
      u"Invalid token", u"SELECT *\r\n  FORM RDB$DATABASE\r\nWHERE 1 = 1"};
  TMemo* SQL = nullptr;
  for (Integer I = 0; I < 3; ++I) {
    auto* Sheet = new TTabSheet(&D);
    Sheet->SetPageControl(Pages);
    Sheet->SetCaption(Utf8ToString(Titles[I]));
    auto* M = Put<TMemo>(Sheet, 0, 0, 100, 100);
    M->SetAlign(alClient);
    M->Font()->SetName(u"Courier New");
    M->Font()->SetHeight(-11);
    M->SetReadOnly(true);
    M->SetScrollBars(ssBoth);
    M->SetWordWrap(false);
    M->SetText(Texts[I]);
    SQL = M;
  }
  Pages->SetActivePageIndex(0);
  auto* Pos = AddLabel(Bottom, 8, 14, u"");
  auto* Explore = Put<TButton>(Bottom, 256, 8, 91, 25);
  Explore->SetCaption(u"Explore Status");
  Explore->SetEnabled(false);
  auto* OK = Put<TButton>(Bottom, 353, 8, 75, 25);
  OK->SetCaption(u"OK");
  OK->SetDefault(true);
  OK->SetModalResult(mrOk);
  // The caret at line 2, column 7 of the SQL, as the dialog places it.
  SQL->SetSelStart(SQL->Perform(EM_LINEINDEX, 1) + 7);
  TPoint Caret = SQL->CaretPos();
  Pos->SetCaption(IntToStr(Caret.Y + 1) + u": " + IntToStr(Caret.X));
  EXPECT_EQ(Pos->Caption(), u"2: 7");
  EXPECT_EQ(RunModal(&D,
                     [&] {
                       Shot(&D, "error_dialog");
                       D.SimulateKey(VK_RETURN);
                     }),
            mrOk);
}

// The memo dialog: Esc, Tab and Shift+Tab through key preview and the child-key notification.
TEST_F(KeyPathsTest, MemoDialog) {
  struct Case {
    const char* Name;
    bool TabExits;
    const char* Keys;  // t: Tab, T: Shift+Tab, c: Ctrl+Tab, e: Esc, x: type "x", s: Space
    TModalResult Result;
    const char* FocusTrail;  // m memo, w word wrap, o OK; after each Tab-like key
  };
  const Case Cases[] = {
      {"Esc in an unchanged memo closes", false, "e", mrCancel, ""},
      {"Esc in a changed memo stays", false, "xe", mrAbort, ""},
      {"Tab moves on without TabExits", false, "tttT", mrAbort, "womo"},
      {"Tab closes with mrYes", true, "t", mrYes, ""},
      {"Shift+Tab closes with mrNo", true, "T", mrNo, ""},
      {"Ctrl+Tab does not close", true, "c", mrAbort, "?"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoDialog D(nullptr);
    D.TabExits = C.TabExits;
    std::string Trail;
    TModalResult R = RunModal(&D, [&] {
      EXPECT_EQ(D.ActiveControl(), D.Memo);
      for (const char* P = C.Keys; *P && D.ModalResult() == mrNone; ++P) {
        switch (*P) {
          case 't': D.SimulateKey(VK_TAB); break;
          case 'T': D.SimulateKey(VK_TAB, {ssShift}); break;
          case 'c': D.SimulateKey(VK_TAB, {ssCtrl}); break;
          case 'e': D.SimulateKey(VK_ESCAPE); break;
          case 'x': D.SimulateKey('X'); break;
        }
        if (*P == 't' || *P == 'T') {
          TWinControl* A = D.ActiveControl();
          Trail += A == D.Memo ? 'm' : A == D.WordWrap ? 'w' : A == D.OK ? 'o' : '?';
        }
      }
    });
    EXPECT_EQ(R, C.Result);
    if (*C.FocusTrail && std::string(C.FocusTrail) != "?") {
      EXPECT_EQ(Trail, std::string(C.FocusTrail));
    }
  }
}

// Word wrap follows the check box: on at the start (vertical bar only), off with both bars.
TEST_F(KeyPathsTest, MemoDialogWordWrapAndPicture) {
  TMemoDialog D(nullptr);
  D.SetCaption(u"Note");
  D.Memo->SetText(
      u"A memo text long enough to wrap at the right edge of the dialog's memo, "
      u"so that the word wrap shows in the picture.\r\nSecond paragraph.");
  EXPECT_TRUE(D.Memo->WordWrap());
  EXPECT_EQ(D.Memo->ScrollBars(), ssVertical);
  RunModal(&D, [&] {
    Shot(&D, "memo_dialog");
    D.WordWrap->SetFocus();
    D.SimulateKey(VK_SPACE);
    EXPECT_FALSE(D.Memo->WordWrap());
    EXPECT_EQ(D.Memo->ScrollBars(), ssBoth);
    D.SimulateKey(VK_RETURN);  // OK is not the default button: Enter does nothing here
    EXPECT_EQ(D.ModalResult(), mrNone);
    D.OK->SetFocus();
    D.SimulateKey(VK_RETURN);
    EXPECT_EQ(D.ModalResult(), mrOk);
  });
}

// The settings window's bottom bar: Enter presses the OK-kind button (it posts, then closes),
// Esc the cancel-kind one (closes without posting); an open list takes Enter and Esc first.
TEST_F(KeyPathsTest, SettingsWindowButtonBar) {
  struct Case {
    const char* Name;
    const char* Keys;  // E: Enter, X: Esc, 4: F4 on the combo, 2: second page
    TModalResult Result;
    Integer Posts;
  };
  const Case Cases[] = {
      {"Enter in an edit posts and closes", "E", mrOk, 1},
      {"Esc closes without posting", "X", mrCancel, 0},
      {"an open list takes Enter, then Enter posts", "4EE", mrOk, 1},
      {"an open list takes Esc, then Esc closes", "4XX", mrCancel, 0},
      {"Enter on another page", "2E", mrOk, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm W(nullptr);
    W.SetCaption(u"Nastavení crypty");
    W.SetBounds(0, 0, 570, 590);
    Integer Posts = 0;
    auto* Bar = Put<TPanel>(&W, 0, 0, 100, 41);
    Bar->SetAlign(alBottom);
    Bar->SetCaption(u"");
    auto* Cancel = Put<TBitBtn>(Bar, 380, 8, 75, 25);
    Cancel->SetKind(bkCancel);
    Cancel->SetCaption(u"Storno");
    Cancel->SetHint(u"Stornovat změny v záznamu");
    Cancel->SetOnClick([&](TObject*) { W.Close(); });
    auto* OK = Put<TBitBtn>(Bar, 470, 8, 75, 25);
    OK->SetKind(bkOK);
    OK->SetCaption(u"Potvrdit");
    OK->SetHint(u"Potvrdit změny v záznamu");
    OK->SetOnClick([&](TObject*) { ++Posts; });
    auto* Pages = Put<TPageControl>(&W, 0, 0, 100, 100);
    Pages->SetAlign(alClient);
    std::vector<TEdit*> Edits;
    TComboBox* Combo = nullptr;
    for (const char16_t* Title : {u"SIPO - inkasní středsko", u"Složenky B - PKB"}) {
      auto* Sheet = new TTabSheet(&W);
      Sheet->SetPageControl(Pages);
      Sheet->SetCaption(Title);
      AddLabel(Sheet, 8, 12, u"Heslo");
      Edits.push_back(Put<TEdit>(Sheet, 120, 8, 160, 21));
      if (!Combo) {
        AddLabel(Sheet, 8, 39, u"Jméno");
        Combo = Put<TComboBox>(Sheet, 120, 35, 160, 21);
        Combo->Items()->Add(u"profil");
      }
    }
    Pages->SetActivePageIndex(0);
    TModalResult R = RunModal(&W, [&] {
      Edits[0]->SetFocus();
      for (const char* P = C.Keys; *P && W.ModalResult() == mrNone; ++P) {
        switch (*P) {
          case 'E': W.SimulateKey(VK_RETURN); break;
          case 'X': W.SimulateKey(VK_ESCAPE); break;
          case '4':
            Combo->SetFocus();
            W.SimulateKey(VK_F4);
            EXPECT_TRUE(Combo->DroppedDown());
            break;
          case '2':
            W.SimulateKey(VK_TAB, {ssCtrl});
            EXPECT_EQ(Pages->ActivePageIndex(), 1);
            Edits[1]->SetFocus();
            break;
        }
        if (*P != '4') {
          EXPECT_FALSE(Combo->DroppedDown());
        }
      }
    });
    EXPECT_EQ(R, C.Result);
    EXPECT_EQ(Posts, C.Posts);
  }
}
