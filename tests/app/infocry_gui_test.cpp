// The about box offscreen: its texts after activation, and its two links going to the shell's
// link opener (a script that records its argument): the web page as a web link, the mail as a
// well-formed mailto: link whose values are percent-encoded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <QImage>

#include "InfoCry.h"
#include "modal_driver.h"
#include "TestSandbox.h"

using namespace app;

namespace {

struct InfoCryTest : ::testing::Test {
  void SetUp() override {
    Application->Initialize();
    const char* Root = std::getenv("MORVELT_TEST_TMP");
    Dir.emplace("morvelt-infocry", Root ? Root : "/tmp");
    const std::string Script = Dir->Sub("opener.sh");
    std::ofstream(Script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << Dir->Sub("opened.txt")
                          << "'\n";
    ::chmod(Script.c_str(), 0755);
    Opener.emplace("MORVELT_LINK_OPENER", Script);
    F = std::make_unique<TFrInfoCry>(nullptr);
  }
  void TearDown() override {
    F.reset();
    Opener.reset();
    Dir.reset();
  }
  // What the opener received, once it has written Lines lines (the opener runs detached).
  std::string Opened(std::size_t Lines) {
    std::string Text;
    for (int i = 0; i < 500; ++i) {
      std::ifstream In(Dir->Sub("opened.txt"));
      std::stringstream S;
      S << In.rdbuf();
      Text = S.str();
      if (static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '\n')) >= Lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Text;
  }
  std::optional<testsupport::TempDir> Dir;
  std::optional<testsupport::ScopedEnv> Opener;
  std::unique_ptr<TFrInfoCry> F;
};

}  // namespace

TEST_F(InfoCryTest, ActivationShowsTheVersionAtTheBoxSize) {
  EXPECT_EQ(F->LbVerze->Caption(), u"");
  F->Show();
  F->FormActivate(F.get());
  EXPECT_EQ(F->LbVerze->Caption(), u"Verze 2.0");
  EXPECT_EQ(F->Width(), 330);
  EXPECT_EQ(F->Height(), 520);
  EXPECT_EQ(F->LbFirma->Caption(), u"Pelox - software");
  EXPECT_EQ(F->LbEmail->Caption(), u"email: info@pelox.example");
  // No web content inside the box: nothing but its own labels and picture.
  EXPECT_EQ(F->ControlCount(), 8);
  // The picture is the program's own, drawn in the middle of its third of the box: most of its
  // square is not the box's face colour.
  EXPECT_EQ(F->ImVesk->Picture()->Width(), 168);
  F->FlushPaint();
  const TRect R = F->ImVesk->DestRect();
  EXPECT_EQ(R.Left + R.Right, F->ImVesk->Width());
  const TPoint O = F->ImVesk->FormClientOrigin();
  const QRgb Face = F->BackingImage()->pixel(O.X + 2, O.Y + 2);
  int Drawn = 0;
  for (Integer Y = R.Top; Y < R.Bottom; ++Y)
    for (Integer X = R.Left; X < R.Right; ++X)
      Drawn += F->BackingImage()->pixel(O.X + X, O.Y + Y) != Face;
  EXPECT_GT(Drawn, 168 * 168 / 2);
}

TEST_F(InfoCryTest, TheLinksGoToTheUsersBrowserAndMailProgram) {
  // The mail link is well formed: no separator after the address, the greeting encoded.
  EXPECT_EQ(TFrInfoCry::MailLink(),
            u"mailto:info@pelox.example?subject=Oznameni&cc=&body=V%C3%A1%C5%BEen%C3%AD%2C");
  F->Show();
  F->SimulateClick(F->LbWWWW, 5, 5);
  EXPECT_EQ(Opened(1), "https://www.pelox.example/\n");
  F->SimulateClick(F->LbEmail, 5, 5);
  EXPECT_EQ(Opened(2),
            "https://www.pelox.example/\n"
            "mailto:info@pelox.example?subject=Oznameni&cc=&body=V%C3%A1%C5%BEen%C3%AD%2C\n");
  // The box keeps its size and its labels: the page is not shown inside it.
  EXPECT_TRUE(F->LbNadpis->Visible());
  EXPECT_NE(F->Width(), 800);
}

// The box has no button: Escape and Enter close it as they close every dialog; another key
// leaves it open.
TEST_F(InfoCryTest, EscapeAndEnterCloseTheBox) {
  for (Word Key : {VK_ESCAPE, VK_RETURN}) {
    TModalDriver<TFrInfoCry> Driver(
        {[](TFrInfoCry* B) { B->SimulateKey(VK_SPACE); }, [Key](TFrInfoCry* B) {
           EXPECT_TRUE(B->Visible()) << "a key other than Escape or Enter closed the box";
           B->SimulateKey(Key);
         }});
    F->ShowModal();
    EXPECT_FALSE(Driver.LeftOpen) << Key;
    EXPECT_EQ(Driver.StepsRun(), 2u) << Key;
    EXPECT_FALSE(F->Visible());
  }
}
