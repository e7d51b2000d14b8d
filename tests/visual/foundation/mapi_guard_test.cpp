// The mail component's cursor: the hourglass stands while the mail system has the message and
// the cursor is given back after; without a screen the message is handed on all the same.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Forms.h"
#include "Guards.h"
#include "SimpleMapi.h"
#include "TestSandbox.h"
#include "VLKMapi.h"

namespace {

// Records the screen's cursor at each message handed over.
class TCursorBackend : public TRecordingMailBackend {
public:
  ULONG Send(LHANDLE Session, const TMailMessage& Message, ULONG Flags) override {
    Cursors.push_back(Screen ? Screen->Cursor() : crNone);
    return TRecordingMailBackend::Send(Session, Message, Flags);
  }
  std::vector<TCursor> Cursors;
};

class MapiCursorTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto B = std::make_unique<TCursorBackend>();
    Rec = B.get();
    SetMailBackend(std::move(B));
    M = std::make_unique<TVLKMapiSendMail>(nullptr);
    M->ToRecipient()->Add(u"a@b.cz");
  }
  void TearDown() override {
    M.reset();
    SetMailBackend(nullptr);
  }
  testsupport::TempDir Dir{"morvelt-mapi-cursor"};
  testsupport::ScopedEnv Registry{"MORVELT_REGISTRY_DIR", Dir.Path()};
  TCursorBackend* Rec = nullptr;
  std::unique_ptr<TVLKMapiSendMail> M;
};

}  // namespace

TEST_F(MapiCursorTest, TheHourglassStandsWhileTheMailIsHandedOn) {
  ASSERT_NE(Screen, nullptr);
  Screen->SetCursor(crCross);
  M->SendMail(0);
  ASSERT_EQ(Rec->Cursors.size(), 1u);
  EXPECT_EQ(Rec->Cursors[0], crHourGlass);
  EXPECT_EQ(Screen->Cursor(), crCross);
  Screen->SetCursor(crDefault);
}

TEST_F(MapiCursorTest, WithoutAScreenTheMailIsHandedOnAllTheSame) {
  {
    TRestore<TScreen*> NoScreen(Screen, nullptr);
    M->SendMail(0);
  }
  ASSERT_EQ(Rec->Cursors.size(), 1u);
  EXPECT_EQ(Rec->Cursors[0], crNone);
  int Sent = 0;
  for (const auto& C : Rec->Calls) Sent += C.Kind == TRecordingMailBackend::TCall::Send;
  EXPECT_EQ(Sent, 1);
}
