// The message dialog: its layout, its keys, its caption and what it looks like.
#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "Prompt.h"

using namespace app;

namespace {
// The screenshots written by SaveFormToPng below land under the build tree, so each run replaces
// the previous pictures.
const String PromptShotDir = Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/");

// Looks a component up by Name among those the form owns, one by one; gives null both when no
// component has the name and when the one that has it is not a TButton.
TButton* FindButton(TCustomForm* F, const String& Name) {
  for (Integer I = 0; I < F->ComponentCount(); ++I)
    if (F->Components(I)->Name() == Name) return dynamic_cast<TButton*>(F->Components(I));
  return nullptr;
}

// Does the same lookup as FindButton for any component type, so a missing image or label shows up
// as null rather than as a wrongly typed pointer.
template <class T>
T* Find(TCustomForm* F, const String& Name) {
  for (Integer I = 0; I < F->ComponentCount(); ++I)
    if (F->Components(I)->Name() == Name) return dynamic_cast<T*>(F->Components(I));
  return nullptr;
}

// Runs Action on the dialog once it is up (from the dialog's own message loop).
void WhenShown(std::function<void(TCustomForm*)> Action) {
  // A zero-delay single shot runs only when an event loop turns, and the caller is then blocked
  // inside the dialog's modal loop, so the active form at that moment is the dialog itself; it
  // must be queued before the call that shows the dialog.
  QTimer::singleShot(0, [Action] {
    TCustomForm* F = Screen->ActiveForm();
    ASSERT_NE(F, nullptr);
    Action(F);
  });
}

class PromptDialog : public ::testing::Test {
protected:
  // Counting the forms here lets TearDown tell whether a test left a dialog behind.
  void SetUp() override {
    Application->Initialize();
    // The custom kind's expected caption in these tests is this same title text.
    Application->SetTitle(u"Morvelt");
    Forms = Screen->FormCount();
  }
  void TearDown() override {
    EXPECT_EQ(Screen->FormCount(), Forms);  // every dialog freed
    // The override caption is global state, so every test must end with it empty or the next
    // dialog would take the wrong caption.
    EXPECT_TRUE(PromptFormCaption.empty());
  }
  Integer Forms = 0;
};
}  // namespace

// The dialog built for each kind with every button: the kind's caption and icon, and per button
// its name, the dialog's own caption text and the modal result it closes with.
TEST_F(PromptDialog, EveryKindAndButtonCarriesItsOwnTexts) {
  // Per button: its component name, its caption with the ampersand marking the accelerator letter,
  // and the modal result it closes with.
  struct Row {
    const Char* Name;
    const Char* Caption;
    TModalResult Result;
  };
  // Help carries modal result 0, which is why it does not close the dialog (see
  // AnyKeyClosesOnTheReleaseOfAnyKey); the free buttons B1 to B5 close with 100 to 104.
  const Row Rows[] = {
      {u"Yes", u"&Ano", 6},           {u"No", u"&Ne", 7},
      {u"OK", u"OK", 1},              {u"Cancel", u"Storno", 2},
      {u"Abort", u"&Přerušit", 3},    {u"Retry", u"&Opakovat", 4},
      {u"Ignore", u"&Ignorovat", 5},  {u"All", u"&Vše", 12},
      {u"NoToAll", u"N&e pro vše", 13}, {u"YesToAll", u"Ano pro &vše", 14},
      {u"Help", u"Ná&pověda", 0},     {u"B1", u"B1", 100},
      {u"B2", u"B2", 101},            {u"B3", u"B3", 102},
      {u"B4", u"B4", 103},            {u"B5", u"B5", 104},
  };
  const String KindCaptions[] = {u"Upozornění", u"Chyba", u"Informace", u"Potvrzení", u"Morvelt"};
  const TZanyrDlgButtons All{mbYes,     mbNo,       mbOK,   mbCancel, mbAbort, mbRetry,
                             mbIgnore,  mbAll,      mbNoToAll, mbYesToAll, mbHelp, mbB1,
                             mbB2,      mbB3,       mbB4,   mbB5};
  // KindCaptions is indexed by K, so the kinds are walked from warning through error, information
  // and confirmation to custom.
  for (Integer K = mtWarning; K <= mtCustom; ++K) {
    SCOPED_TRACE(K);
    std::unique_ptr<TMessageForm> F(
        CreateMessageDialog(u"Zpráva", static_cast<TZanyrDlgType>(K), All));
    EXPECT_EQ(F->Caption(), KindCaptions[K]);
    // Only the custom kind is built without an icon image.
    EXPECT_EQ(Find<TImage>(F.get(), u"Image") != nullptr, K != mtCustom);
    for (const Row& R : Rows) {
      TButton* B = FindButton(F.get(), R.Name);
      ASSERT_NE(B, nullptr) << StringToUtf8(R.Name);
      EXPECT_EQ(B->Caption(), R.Caption) << StringToUtf8(R.Name);
      EXPECT_EQ(B->ModalResult(), R.Result) << StringToUtf8(R.Name);
    }
  }
}

TEST_F(PromptDialog, LayoutFollowsTheMeasuredCharacterSize) {
  struct Case {
    const char* Name;
    TZanyrDlgType Kind;
    TZanyrDlgButtons Buttons;
    String Msg;
    String Caption;
    const Char* Default;
    const Char* Cancel;
  };
  const std::vector<Case> Cases = {
      {"question", mtConfirmation, {mbYes, mbNo}, u"Mám pokračovat?", u"Potvrzení", u"Yes", u"No"},
      {"custom, no icon",
       mtCustom,
       {mbOK},
       u"Soubor byl odeslán.\r\nDalší řádek textu",
       u"Morvelt",
       u"OK",
       u"OK"},
      {"warning, three buttons", mtWarning, mbYesNoCancel, u"x", u"Upozornění", u"Yes", u"Cancel"},
      {"error, retry",
       mtError,
       {mbAbort, mbRetry, mbIgnore, mbHelp},
       u"Chyba\tzápisu",
       u"Chyba",
       u"Retry",
       u"OK"},
      {"long text wraps at half the screen",
       mtInformation,
       {mbOK},
       String(40, u'a') + u" " + String(60, u'b') + u" " + String(80, u'c'),
       u"Informace",
       u"OK",
       u"OK"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    std::unique_ptr<TMessageForm> D(CreateMessageDialog(K.Msg, K.Kind, K.Buttons));
    EXPECT_EQ(D->Owner(), Application);
    EXPECT_EQ(D->BorderStyle(), bsDialog);
    EXPECT_FALSE(D->BorderIcons().Contains(biSystemMenu));
    EXPECT_EQ(D->Caption(), K.Caption);
    // The algorithm, from an independent measurement of the same font.
    TBitmap B;
    B.SetSize(1, 1);
    B.Canvas()->SetFont(D->Font());
    TSize Letters = B.Canvas()->TextExtent(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // X is the average letter width taken from all 52 letters and Y the line height; the margins
    // and spacings below are in quarters of X and eighths of Y. With X 8 and Y 16: HM 16, VM 16,
    // HS 20, VS 20, base button width 100, button height 28, button gap 8.
    Integer X = Letters.cx / 52, Y = Letters.cy;
    Integer HM = MulDiv(8, X, 4), VM = MulDiv(8, Y, 8), HS = MulDiv(10, X, 4),
            VS = MulDiv(10, Y, 8);
    Integer BW = MulDiv(50, X, 4), BH = MulDiv(14, Y, 8), BS = MulDiv(4, X, 4);
    Integer Count = 0;
    // A button wider than the base width widens every button in the row to the widest measured
    // caption; each present button must have a measured width above 8.
    for (Integer Btn = mbYes; Btn <= mbB5; ++Btn)
      if (K.Buttons.Contains(static_cast<TZanyrDlgBtn>(Btn))) {
        ++Count;
        EXPECT_GT(ButtonWidths[Btn], 8);
        BW = std::max(BW, ButtonWidths[Btn]);
      }
    // The text is wrapped at half the screen's width; DT_CALCRECT only grows Right and Bottom to
    // the wrapped block, and DT_EXPANDTABS keeps the tab case measurable.
    TRect T{0, 0, Screen->Width() / 2, 0};
    DrawText(B.Canvas(), K.Msg, -1, T, DT_EXPANDTABS | DT_CALCRECT | DT_WORDBREAK);
    bool Icon = K.Kind != mtCustom;
    // With an icon, the 32-pixel image and an HS gap stand left of the text, and the block is at
    // least as tall as the icon.
    Integer ITW = T.Right + (Icon ? 32 + HS : 0);
    Integer ITH = Icon ? std::max(32, T.Bottom) : T.Bottom;
    // Two buttons 100 wide with an 8 gap make a row 208 wide.
    Integer GW = Count * BW + (Count - 1) * BS;
    // The wider of the text block and the button row, plus a margin on each side: text block 300
    // and row 208 give 332.
    EXPECT_EQ(D->ClientWidth(), std::max(ITW, GW) + 2 * HM);
    EXPECT_EQ(D->ClientHeight(), ITH + BH + VS + 2 * VM);
    // No main form exists in this test, so the dialog is centred on the screen.
    EXPECT_EQ(D->Left(), Screen->Width() / 2 - D->Width() / 2);
    EXPECT_EQ(D->Top(), Screen->Height() / 2 - D->Height() / 2);
    auto* Image = Find<TImage>(D.get(), u"Image");
    if (Icon) {
      ASSERT_NE(Image, nullptr);
      EXPECT_EQ(Image->BoundsRect(), Bounds(HM, VM, 32, 32));
      EXPECT_EQ(Image->Picture()->Icon()->Handle(), LoadIcon(0, IconIDs[K.Kind]));
    } else {
      EXPECT_EQ(Image, nullptr);
    }
    auto* Message = Find<TLabel>(D.get(), u"Message");
    ASSERT_NE(Message, nullptr);
    EXPECT_TRUE(Message->WordWrap());
    EXPECT_EQ(Message->Caption(), K.Msg);
    // The message starts right after the icon and its gap, or at HM when there is no icon, since
    // ITW minus T.Right is then 0.
    EXPECT_EQ(Message->BoundsRect(), Bounds(ITW - T.Right + HM, VM, T.Right, T.Bottom));
    if (!Icon) {
      EXPECT_EQ(Message->Left(), HM);
    }
    // The button row is centred: client width 332 and row 208 start the first button at 62.
    Integer BX = (D->ClientWidth() - GW) / 2;
    for (Integer Btn = mbYes; Btn <= mbB5; ++Btn) {
      if (!K.Buttons.Contains(static_cast<TZanyrDlgBtn>(Btn))) continue;
      TButton* Button = FindButton(D.get(), ButtonNames[Btn]);
      ASSERT_NE(Button, nullptr) << Btn;
      EXPECT_EQ(Button->BoundsRect(), Bounds(BX, ITH + VM + VS, BW, BH)) << Btn;
      EXPECT_EQ(Button->Caption(), *ButtonCaptions[Btn]);
      EXPECT_EQ(Button->ModalResult(), ModalResults[Btn]);
      // In the error case the cancel name OK is not in the set, so no button there is the cancel
      // button.
      EXPECT_EQ(Button->Default(), String(ButtonNames[Btn]) == K.Default) << Btn;
      EXPECT_EQ(Button->Cancel(), String(ButtonNames[Btn]) == K.Cancel) << Btn;
      BX += BW + BS;
    }
  }
}

// The override wins over the kind's own caption; it is cleared by hand because CreateMessageDialog
// does not reset it.
TEST_F(PromptDialog, PromptFormCaptionOverridesTheKindsCaption) {
  PromptFormCaption = u"Šifrování";
  std::unique_ptr<TMessageForm> D(CreateMessageDialog(u"x", mtWarning, {mbOK}));
  EXPECT_EQ(D->Caption(), u"Šifrování");
  PromptFormCaption.clear();
}

TEST_F(PromptDialog, ButtonWidthsAreMeasuredOncePerProcess) {
  std::unique_ptr<TMessageForm> First(CreateMessageDialog(u"x", mtCustom, {mbB1}));
  // The widths are cached on the first dialog; changing the caption afterwards changes the text on
  // the button but not its width.
  Integer Cached = ButtonWidths[mbB1];
  ASSERT_GT(Cached, 0);
  Integer Width = FindButton(First.get(), u"B1")->Width();
  String Saved = VCapB1;
  VCapB1 = u"A much longer caption for the first free button";
  std::unique_ptr<TMessageForm> Second(CreateMessageDialog(u"x", mtCustom, {mbB1}));
  EXPECT_EQ(ButtonWidths[mbB1], Cached);
  EXPECT_EQ(FindButton(Second.get(), u"B1")->Width(), Width);
  EXPECT_EQ(FindButton(Second.get(), u"B1")->Caption(), VCapB1);
  // Restored so later tests see the usual caption for B1.
  VCapB1 = Saved;
}

TEST_F(PromptDialog, PromptBAnswersFromTheKeyboardAndTheCloseRequest) {
  struct Case {
    const char* Name;
    std::function<void(TCustomForm*)> Drive;
    Integer Result;
    bool Ano;
  };
  const std::vector<Case> Cases = {
      {"Enter presses the default button", [](TCustomForm* F) { F->SimulateKey(VK_RETURN); }, mrYes,
       true},
      {"Escape presses No", [](TCustomForm* F) { F->SimulateKey(VK_ESCAPE); }, mrNo, false},
      {"a close request acts as No", [](TCustomForm* F) { F->SimulateCloseRequest(); }, mrNo,
       false},
      {"Alt+N presses No", [](TCustomForm* F) { F->SimulateKey('N', {ssAlt}); }, mrNo, false},
      {"Tab then Enter presses the focused No",
       [](TCustomForm* F) {
         // Tab moves the focus from the default Yes to No, so Enter then presses No.
         F->SimulateKey(VK_TAB);
         F->SimulateKey(VK_RETURN);
       },
       mrNo, false},
      {"a click on Ano", [](TCustomForm* F) { F->SimulateClick(FindButton(F, u"Yes")); }, mrYes,
       true},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    String SeenCaption;
    // While the dialog is up, the override caption holds the title with its spaces trimmed; after
    // PromptB returns it must be empty again.
    WhenShown([&](TCustomForm* F) {
      SeenCaption = F->Caption();
      EXPECT_EQ(PromptFormCaption, u"Záloha");
      K.Drive(F);
    });
    // Ano starts opposite to the expected answer, so the check proves PromptB wrote it.
    bool Ano = !K.Ano;
    EXPECT_EQ(PromptB(u"  Záloha ", {u"Soubor existuje.", u"Mám pokračovat?"}, Ano, -1, -1, 0, u""),
              K.Result);
    EXPECT_EQ(Ano, K.Ano);
    EXPECT_EQ(SeenCaption, u"Záloha");
    EXPECT_TRUE(PromptFormCaption.empty());
  }
}

TEST_F(PromptDialog, InfoShowsKindsOneToFiveAndNothingOtherwise) {
  // Kinds 0, 6 and -1 show nothing and return 0; the 500 ms guard presses Escape on any dialog
  // that did appear, so a wrong result fails the test instead of hanging it.
  for (Integer Obrazek : {0, 6, -1}) {
    bool Shown = false;
    QTimer Guard;
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, [&] {
      if (TCustomForm* F = Screen->ActiveForm()) {
        Shown = true;
        F->SimulateKey(VK_ESCAPE);
      }
    });
    Guard.start(500);
    EXPECT_EQ(Info(u"x", {u"y"}, Obrazek, -1, -1, 0, u""), 0);
    Guard.stop();
    EXPECT_FALSE(Shown) << Obrazek;
  }
  // Index 0 is left empty so the kinds 1 to 5 index both tables directly; kind 5 is the custom one
  // without an image.
  const char* Names[] = {"", "warning", "error", "information", "confirmation", "custom"};
  const String Kinds[] = {u"", u"Upozornění", u"Chyba", u"Informace", u"Potvrzení", u"Morvelt"};
  for (Integer Obrazek = 1; Obrazek <= 5; ++Obrazek) {
    String Caption;
    bool HasImage = false;
    WhenShown([&](TCustomForm* F) {
      Caption = F->Caption();
      HasImage = Find<TImage>(F, u"Image") != nullptr;
      EXPECT_TRUE(
          SaveFormToPng(F, PromptShotDir + u"prompt_info_" + Utf8ToString(Names[Obrazek]) + u".png"));
      F->SimulateKey(VK_RETURN);
    });
    // With an empty title the caption comes from the kind.
    EXPECT_EQ(Info(u"", {u"Šifrování neproběhlo.", u"Zkontrolujte nastavení a zkuste to znovu."},
                   Obrazek, -1, -1, 0, u""),
              mrOk);
    EXPECT_EQ(Caption, Kinds[Obrazek]);
    EXPECT_EQ(HasImage, Obrazek != 5);
  }
}

TEST_F(PromptDialog, PromptBLooksRight) {
  WhenShown([](TCustomForm* F) {
    EXPECT_TRUE(SaveFormToPng(F, PromptShotDir + u"prompt_promptb.png"));
    F->SimulateKey(VK_ESCAPE);
  });
  bool Ano = true;
  PromptB(u"Šifrování", {u"Výstupní soubor ZM123456.enc již existuje.", u"Mám pokračovat?"}, Ano,
          -1, -1, 0, u"");
  // Escape answered No.
  EXPECT_FALSE(Ano);
}

TEST_F(PromptDialog, DialogsCentreOnTheMainFormOrAtTheGivenPoint) {
  TForm* M = nullptr;
  Application->CreateForm(M);
  ASSERT_EQ(Application->MainForm(), M);
  M->SetBounds(100, 50, 500, 400);
  TRect Seen;
  WhenShown([&](TCustomForm* F) {
    Seen = F->BoundsRect();
    F->SimulateKey(VK_RETURN);
  });
  ShowMessage(u"Hotovo.");
  // Centred on the main form: a dialog 300 wide over the form at 100 with width 500 stands at 200.
  EXPECT_EQ(Seen.Left, 100 + (500 - Seen.Width()) / 2);
  EXPECT_EQ(Seen.Top, 50 + (400 - Seen.Height()) / 2);
  WhenShown([&](TCustomForm* F) {
    Seen = F->BoundsRect();
    F->SimulateKey(VK_RETURN);
  });
  ShowMessagePos(u"Hotovo.", 7, 9);
  // ShowMessagePos puts the dialog's top-left corner at the point given, not its centre.
  EXPECT_EQ(Seen.TopLeft(), Point(7, 9));
  delete M;
}

// A question asked while the main window is being made (a job runs inside the window's start-up)
// stands in the middle of the screen: the hidden window at 0,0 is no window to centre on yet.
// Once made, the window is the main window and the dialogs centre on it.
TEST_F(PromptDialog, ADialogOfTheMainWindowsStartUpStandsInTheMiddleOfTheScreen) {
  // Static so the captureless handlers of the local struct can reach them; they are reset before
  // each use below.
  static TRect Seen;
  static bool Ano;
  static TForm* Inner;
  struct TStartingForm : TForm {
    explicit TStartingForm(TComponent* AOwner) : TForm(AOwner) {
      // The create handler runs inside CreateForm, before Application has a main form, so the
      // question cannot centre on the window.
      SetOnCreate([](TObject*) {
        WhenShown([](TCustomForm* F) {
          Seen = F->BoundsRect();
          F->SimulateKey(VK_RETURN);
        });
        PromptB(u"Otázka", {u"Budu šifrovat soubory C:\\NaInkaso\\Vstup\\*.txt", u"Mám pokračovat?"},
                Ano, -1, -1, 0, u"");
        // A form made during the start-up does not become the main window in its place.
        Application->CreateForm(Inner);
      });
    }
  };
  Seen = TRect{};
  Ano = false;
  Inner = nullptr;
  TStartingForm* M = nullptr;
  Application->CreateForm(M);
  EXPECT_TRUE(Ano);
  ASSERT_GT(Seen.Width(), 0);
  EXPECT_EQ(Seen.Left, (Screen->Width() - Seen.Width()) / 2);
  EXPECT_EQ(Seen.Top, (Screen->Height() - Seen.Height()) / 2);
  // The form whose creation was running becomes the main form, not Inner made inside its handler.
  EXPECT_EQ(Application->MainForm(), M);
  ASSERT_NE(Inner, nullptr);
  delete Inner;
  delete M;
}

TEST_F(PromptDialog, CaptionIsClearedAlsoWhenShowingFails) {
  // The previously active window refuses to let go: showing the dialog raises.
  TForm Other(nullptr);
  Other.Show();
  // Showing the dialog deactivates this form, and the throwing handler makes PromptB raise before
  // the dialog runs.
  Other.SetOnDeactivate([](TObject*) { throw EInvalidOperation(u"cannot deactivate"); });
  Integer Before = Screen->FormCount();
  bool Ano = true;
  EXPECT_THROW(PromptB(u"Titulek", {u"?"}, Ano, -1, -1, 0, u""), EInvalidOperation);
  EXPECT_TRUE(PromptFormCaption.empty());
  // The dialog created for the failed call is freed again, leaving the form count as it was.
  EXPECT_EQ(Screen->FormCount(), Before);
  // Removed before Hide so hiding the form cannot raise.
  Other.SetOnDeactivate(nullptr);
  // The next dialog has its own caption again.
  std::unique_ptr<TMessageForm> D(CreateMessageDialog(u"x", mtError, {mbOK}));
  EXPECT_EQ(D->Caption(), u"Chyba");
  D.reset();
  Other.Hide();
}

TEST_F(PromptDialog, AnyKeyClosesOnTheReleaseOfAnyKey) {
  // With AnyKey set, releasing any key closes the dialog with mrCancel, even though neither button
  // has that result; AnyKey is global, so it is reset right after.
  AnyKey = true;
  WhenShown([](TCustomForm* F) { F->SimulateKey('X'); });
  EXPECT_EQ(MessageDlgPos(u"x", mtInformation, {mbOK, mbHelp}, 0, -1, -1), mrCancel);
  AnyKey = false;
  // The help button does not close the dialog; with the focus on it Enter presses it again,
  // and Escape presses OK, the cancel button of this set.
  WhenShown([](TCustomForm* F) {
    F->SimulateClick(FindButton(F, u"Help"));
    F->SimulateKey(VK_RETURN);
    EXPECT_TRUE(F->Visible());
    F->SimulateKey(VK_ESCAPE);
  });
  EXPECT_EQ(MessageDlgPos(u"x", mtInformation, {mbOK, mbHelp}, 0, -1, -1), mrOk);
}

// What waits to be painted is painted before the console starts (the question's dialog has just
// closed over the main window, which must not keep its picture while the console runs); during
// the wait nothing is handled.
TEST(RunAndWaitOnTheGuiThread, PaintsWhatWaitsThenHandlesNoMessagesWhileItWaits) {
  Application->Initialize();
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  TForm Main(nullptr);
  Main.Show();
  Application->ProcessMessages();
  // Paints are counted only from here, after the first show's painting was handled.
  int Paints = 0;
  Main.SetOnPaint([&](TObject*) { ++Paints; });
  Main.Invalidate();
  bool Handled = false;
  // Due while the console runs, well after the short painting rounds even on a loaded machine.
  QTimer::singleShot(700, [&] { Handled = true; });
  auto Start = std::chrono::steady_clock::now();
  SpustACekej(u"sleep 1.4", 1);
  // The margin below 1.4 s allows for timer coarseness while still proving the call waited for the
  // command.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(1350));
  EXPECT_GE(Paints, 1);  // before the wait: nothing is handled after it yet
  EXPECT_FALSE(Handled);
  // The queued timer is handled only once the loop runs again after the wait.
  Application->ProcessMessages();
  EXPECT_TRUE(Handled);
  Main.SetOnPaint(nullptr);
  Main.Hide();
}
