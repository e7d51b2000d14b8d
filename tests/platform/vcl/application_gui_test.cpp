// The application object: exception display, typed national letters, the main loop.
#include <gtest/gtest.h>

#include <clocale>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace {
// Runs Action on the active form from the message loop.
void Later(std::function<void(TCustomForm*)> Action) {
  QTimer::singleShot(0, [Action] { Action(Screen->ActiveForm()); });
}
}  // namespace

TEST(ApplicationObject, ShowsUnhandledExceptionsInABoxTitledWithTheApplication) {
  Application->Initialize();
  Application->SetTitle(u"Morvelt");
  EXPECT_EQ(Application->Title(), u"Morvelt");
  TForm F(nullptr);
  auto* B = new TButton(&F);
  B->SetParent(&F);
  B->SetOnClick([](TObject*) { throw EConvertError(u"'x' is not a valid integer value"); });
  F.Show();
  String BoxCaption, BoxText;
  Later([&](TCustomForm* Box) {
    ASSERT_NE(Box, &F);
    BoxCaption = Box->Caption();
    for (Integer I = 0; I < Box->ControlCount(); ++I)
      if (auto* L = dynamic_cast<TLabel*>(Box->Controls(I))) BoxText = L->Caption();
    Box->SimulateKey(VK_RETURN);
  });
  F.SimulateClick(B);
  EXPECT_EQ(BoxCaption, u"Morvelt");
  EXPECT_EQ(BoxText, u"'x' is not a valid integer value.");  // a full stop is added
  EXPECT_EQ(Screen->ActiveForm(), &F);                       // back where it was
  // The silent abort shows nothing.
  B->SetOnClick([](TObject*) { Abort(); });
  F.SimulateClick(B);
  EXPECT_EQ(Screen->ActiveForm(), &F);
  F.Hide();
}

TEST(ApplicationObject, TypedNationalLettersArriveAsCharacters) {
  Application->Initialize();
  TForm F(nullptr);
  std::u16string Typed;
  std::vector<Word> Keys;
  F.SetOnKeyDown([&](TObject*, Word& Key, TShiftState) { Keys.push_back(Key); });
  F.SetOnKeyPress([&](TObject*, Char& Key) { Typed += Key; });
  F.Show();
  for (const char16_t* T : {u"č", u"ě", u"Ž"}) {
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf16(T));
    QCoreApplication::sendEvent(F.Window(), &Press);
  }
  EXPECT_EQ(Typed, u"čěŽ");
  EXPECT_EQ(Keys, (std::vector<Word>{VK_PACKET, VK_PACKET, VK_PACKET}));
  F.Hide();
}

// A suite of its own: Run ends with the application terminated, which every modal loop of the
// suite's later cases would take for the end of the program (the units' reset after the suite
// lets the loop run again).
TEST(ApplicationRun, ShowsTheMainFormAndEndsWhenItCloses) {
  Application->Initialize();
  TForm* Main = nullptr;
  Application->CreateForm(Main);
  ASSERT_EQ(Application->MainForm(), Main);
  bool Shown = false;
  Main->SetOnShow([&](TObject*) { Shown = true; });
  QTimer::singleShot(0, [&] { Main->Close(); });
  Application->Run();
  EXPECT_TRUE(Shown);
  EXPECT_TRUE(Application->Terminated());
  delete Main;
}

TEST(ApplicationObject, StartingQtLeavesTheCNumericRulesInPlace) {
  // Qt applies the user's locale to the C library when it starts; numbers must not follow it.
  Application->Initialize();
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
            static_cast<int>(GetDoubleClickTime()));
}

TEST(ApplicationObject, ErrorsFromTimersAndPostedMessagesReachTheApplicationsHandler) {
  Application->Initialize();
  std::vector<std::pair<TObject*, String>> Seen;
  Application->SetOnException(
      [&](TObject* Sender, Exception* E) { Seen.emplace_back(Sender, E->Message()); });
  TForm F(nullptr);
  F.SetWindowProc([&, Old = F.WindowProc()](TMessage& M) {
    if (M.Msg == WM_USER + 7) throw Exception(u"posted");
    Old(M);
  });
  PostMessage(F.Handle(), WM_USER + 7, 0, 0);
  TTimer T(nullptr);
  T.SetInterval(1);
  T.SetOnTimer([&](TObject*) {
    T.SetEnabled(false);
    throw Exception(u"timer");
  });
  for (int I = 0; I < 200 && Seen.size() < 2; ++I) Application->HandleMessage();
  Application->SetOnException(nullptr);
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(Seen[0], (std::pair<TObject*, String>{&F, u"posted"}));
  EXPECT_EQ(Seen[1], (std::pair<TObject*, String>{&T, u"timer"}));
}

TEST(ApplicationObject, GraphicClassesDeclareTheirClassMetadata) {
  TBitmap B;
  TIcon I;
  TPicture P;
  EXPECT_EQ(B.ClassName(), u"TBitmap");
  EXPECT_TRUE(B.InheritsFrom(TGraphic::StaticClass()));
  EXPECT_EQ(I.ClassName(), u"TIcon");
  EXPECT_TRUE(I.InheritsFrom(u"TGraphic"));
  EXPECT_EQ(P.ClassName(), u"TPicture");
  EXPECT_EQ(B.ClassParent(), TGraphic::StaticClass());
}
