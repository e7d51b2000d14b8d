// The application object: exception display, typed national letters, the main loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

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
  B->OnClick = [](TObject*) { throw EConvertError(u"'x' is not a valid integer value"); };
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
  EXPECT_EQ(Screen->ActiveForm(), &F);                        // back where it was
  // The silent abort shows nothing.
  B->OnClick = [](TObject*) { Abort(); };
  F.SimulateClick(B);
  EXPECT_EQ(Screen->ActiveForm(), &F);
  F.Hide();
}

TEST(ApplicationObject, TypedNationalLettersArriveAsCharacters) {
  Application->Initialize();
  TForm F(nullptr);
  std::u16string Typed;
  std::vector<Word> Keys;
  F.OnKeyDown = [&](TObject*, Word& Key, TShiftState) { Keys.push_back(Key); };
  F.OnKeyPress = [&](TObject*, Char& Key) { Typed += Key; };
  F.Show();
  for (const char16_t* T : {u"č", u"ě", u"Ž"}) {
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf16(T));
    QCoreApplication::sendEvent(F.Window(), &Press);
  }
  EXPECT_EQ(Typed, u"čěŽ");
  EXPECT_EQ(Keys, (std::vector<Word>{VK_PACKET, VK_PACKET, VK_PACKET}));
  F.Hide();
}

// Last: ends the application's loop for good.
TEST(ApplicationObject, RunShowsTheMainFormAndEndsWhenItCloses) {
  Application->Initialize();
  TForm* Main = nullptr;
  Application->CreateForm(Main);
  ASSERT_EQ(Application->MainForm(), Main);
  bool Shown = false;
  Main->OnShow = [&](TObject*) { Shown = true; };
  QTimer::singleShot(0, [&] { Main->Close(); });
  Application->Run();
  EXPECT_TRUE(Shown);
  EXPECT_TRUE(Application->Terminated());
  delete Main;
}
