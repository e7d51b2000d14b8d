// The visual library's accelerators as the keyboard reaches them through a form, as one table:
// the speed button clicks, the group box focuses its first field, the label focuses its control;
// Alt+letter from anywhere, the plain letter only from a control that takes no characters (a
// button), never from an edit (there it is typed). Each boundary row turns one condition off: a
// disabled, hidden or disabled-parent button, a disabled group box, a label without accelerators
// or with a disabled control, a letter that is no accelerator, a doubled "&&".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Edits.h"
#include "Forms.h"
#include "Panels.h"
#include "StdCtrls.h"
#include "VLKGroupBox.h"
#include "VLKLabels.h"
#include "VLKSpeedButton.h"

namespace {

struct TForm1 {
  TForm1() {
    F = std::make_unique<TForm>(nullptr);
    F->SetBounds(0, 0, 420, 300);
    Ed = Add(new TEdit(F.get()), F.get(), 10, 10, 120, 21);
    Ed->SetName(u"Ed");
    Btn = Add(new TButton(F.get()), F.get(), 10, 40, 75, 23);
    Btn->SetName(u"Btn");
    Bar = Add(new TPanel(F.get()), F.get(), 200, 10, 200, 40);
    Sb = Add(new TVLKSpeedButton(F.get()), Bar, 5, 5, 80, 25);
    Sb->SetCaption(u"&Go");
    Sb->SetOnClick([this](TObject*) { ++Clicks; });
    Lit = Add(new TVLKSpeedButton(F.get()), Bar, 100, 5, 80, 25);
    Lit->SetCaption(u"&&Kopie");
    Lit->SetOnClick([this](TObject*) { ++LiteralClicks; });
    Gb = Add(new TVLKGroupBox(F.get()), F.get(), 10, 80, 200, 80);
    Gb->SetCaption(u"&Adresa");
    InGb = Add(new TEdit(F.get()), Gb, 10, 30, 120, 21);
    InGb->SetName(u"InGb");
    Lb = Add(new TVLKSimpleLabel(F.get()), F.get(), 10, 180, 60, 17);
    Lb->SetCaption(u"&Jméno");
    NameEd = Add(new TEdit(F.get()), F.get(), 80, 180, 120, 21);
    NameEd->SetName(u"NameEd");
    Lb->SetFocusControl(NameEd);
    F->Show();
  }
  template <class C>
  static C* Add(C* Ctl, TWinControl* Parent, Integer X, Integer Y, Integer W, Integer H) {
    Ctl->SetParent(Parent);
    Ctl->SetBounds(X, Y, W, H);
    return Ctl;
  }
  std::string Focused() const {
    TWinControl* A = F->ActiveControl();
    return A ? StringToUtf8(A->Name()) : "-";
  }

  std::unique_ptr<TForm> F;
  TEdit *Ed, *InGb, *NameEd;
  TButton* Btn;
  TPanel* Bar;
  TVLKSpeedButton *Sb, *Lit;
  TVLKGroupBox* Gb;
  TVLKSimpleLabel* Lb;
  int Clicks = 0, LiteralClicks = 0;
};

struct TRow {
  const char* Name;
  bool FromButton;  // the focus starts on the button, else in the first edit
  Word Key;
  TShiftState Shift;
  std::function<void(TForm1&)> Setup;
  const char* Focus;      // the focused control afterwards
  int Clicks;             // the speed button's clicks
  const char16_t* Typed;  // the first edit's text afterwards
};

const TShiftState Alt{ssAlt}, None{};

}  // namespace

TEST(VisualMnemonics, AcceleratorsThroughTheFormAsATable) {
  Application->Initialize();
  const TRow Rows[] = {
      {"Alt+G from an edit clicks", false, 'G', Alt, nullptr, "Ed", 1, u""},
      {"G from a button clicks", true, 'G', None, nullptr, "Btn", 1, u""},
      {"G in an edit is typed", false, 'G', None, nullptr, "Ed", 0, u"g"},
      {"Alt+G, the button disabled", false, 'G', Alt, [](TForm1& T) { T.Sb->SetEnabled(false); },
       "Ed", 0, u""},
      {"Alt+G, the button hidden", false, 'G', Alt, [](TForm1& T) { T.Sb->SetVisible(false); },
       "Ed", 0, u""},
      {"Alt+G, the button's panel disabled", false, 'G', Alt,
       [](TForm1& T) { T.Bar->SetEnabled(false); }, "Ed", 0, u""},
      {"Alt+K: a doubled & is no accelerator", false, 'K', Alt, nullptr, "Ed", 0, u""},
      {"Alt+X: no control's letter", false, 'X', Alt, nullptr, "Ed", 0, u""},
      {"Alt+A focuses the group's field", false, 'A', Alt, nullptr, "InGb", 0, u""},
      {"A from a button too", true, 'A', None, nullptr, "InGb", 0, u""},
      {"Alt+A, the group disabled", false, 'A', Alt, [](TForm1& T) { T.Gb->SetEnabled(false); },
       "Ed", 0, u""},
      {"Alt+J focuses the label's control", false, 'J', Alt, nullptr, "NameEd", 0, u""},
      {"Alt+J, the label without accelerators", false, 'J', Alt,
       [](TForm1& T) { T.Lb->SetShowAccelChar(false); }, "Ed", 0, u""},
      {"Alt+J, the label's control disabled", false, 'J', Alt,
       [](TForm1& T) { T.NameEd->SetEnabled(false); }, "Ed", 0, u""},
      {"Alt+J, the label disabled", false, 'J', Alt, [](TForm1& T) { T.Lb->SetEnabled(false); },
       "Ed", 0, u""},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Name);
    TForm1 T;
    if (R.Setup) R.Setup(T);
    if (R.FromButton)
      T.Btn->SetFocus();
    else
      T.Ed->SetFocus();
    T.F->SimulateKey(R.Key, R.Shift);
    EXPECT_EQ(T.Focused(), R.FromButton && std::string(R.Focus) == "Ed" ? "Btn" : R.Focus);
    EXPECT_EQ(T.Clicks, R.Clicks);
    EXPECT_EQ(T.LiteralClicks, 0);
    EXPECT_EQ(T.Ed->Text(), String(R.Typed));
  }
}
