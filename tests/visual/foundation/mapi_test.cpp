// The mail component against a recording mail backend: how recipients and files are handed over,
// when the client's window is asked for, the limits, logon and logoff with their events, and that
// nothing raises.
#include <gtest/gtest.h>

#include <functional>

#include "CodePages.h"
#include "ComponentStreamBytes.h"
#include "ComponentStreams.h"
#include "SimpleMapi.h"
#include "TestSandbox.h"
#include "VLKMapi.h"

namespace {

// Each test gets a fresh recording backend and component; the error handler and the eight start
// and end handlers each append one entry to Log, so tests can compare the exact order in which the
// component raised its events.
class MapiTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The backend is moved into the component's global slot; Rec keeps a plain pointer to it,
    // valid until SetMailBackend is called again.
    auto B = std::make_unique<TRecordingMailBackend>();
    Rec = B.get();
    SetMailBackend(std::move(B));
    M = std::make_unique<TVLKMapiSendMail>(nullptr);
    M->SetOnError([this](TObject*, Integer Code) { Log.push_back("error " + std::to_string(Code)); });
    M->SetOnStartLogon([this](TObject*) { Log.push_back("start logon"); });
    M->SetOnEndLogon([this](TObject*) { Log.push_back("end logon"); });
    M->SetOnStartLogoff([this](TObject*) { Log.push_back("start logoff"); });
    M->SetOnEndLogoff([this](TObject*) { Log.push_back("end logoff"); });
    M->SetOnStartSendMail([this](TObject*) { Log.push_back("start send"); });
    M->SetOnEndSendMail([this](TObject*) { Log.push_back("end send"); });
    M->SetOnStartSaveMail([this](TObject*) { Log.push_back("start save"); });
    M->SetOnEndSaveMail([this](TObject*) { Log.push_back("end save"); });
  }
  void TearDown() override {
    // The component goes first, because destroying it can still log off through the backend;
    // clearing the backend before that would leave the logoff nothing to reach.
    M.reset();
    SetMailBackend(nullptr);
  }
  // Searches newest first, so after several sends it answers the latest call of that kind, or
  // nullptr when there was none.
  const TRecordingMailBackend::TCall* Last(TRecordingMailBackend::TCall::TKind Kind) {
    for (auto It = Rec->Calls.rbegin(); It != Rec->Calls.rend(); ++It)
      if (It->Kind == Kind) return &*It;
    return nullptr;
  }
  testsupport::TempDir Dir{"morvelt-mapi"};
  // Declared after Dir, so Dir already exists when its path is read here, and the registry folder
  // points into that temporary directory for the whole test.
  testsupport::ScopedEnv Registry{"MORVELT_REGISTRY_DIR", Dir.Path()};
  TRecordingMailBackend* Rec = nullptr;
  std::unique_ptr<TVLKMapiSendMail> M;
  std::vector<std::string> Log;
};

}  // namespace

TEST_F(MapiTest, RecipientsAndFilesAsHandedOver) {
  struct Case {
    const char* Name;
    TVLKMAPIOptions Options;
    String Line;
    bool HasAddress;
    String Address;
  } Cases[] = {
      {"default: SMTP address", {moUseDefaultProfile}, u"a@b.cz", true, u"SMTP:a@b.cz"},
      {"no SMTP prefix", {moNoSTMPIdent}, u"a@b.cz", true, u"a@b.cz"},
      {"no address field wins", {moNoSTMPIdent, moNoAddressField}, u"a@b.cz", false, u""},
      {"empty line", {}, u"", true, u"SMTP:"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    M->Reset();
    M->SetOptions(C.Options);
    M->ToRecipient()->Add(C.Line);
    M->SendMail(0);
    const auto* Send = Last(TRecordingMailBackend::TCall::Send);
    ASSERT_NE(Send, nullptr);
    ASSERT_EQ(Send->Message.Recipients.size(), 1u);
    // The recipient's name is always the line exactly as added, whatever the options do to the
    // address.
    EXPECT_EQ(Send->Message.Recipients[0].Name, C.Line);
    EXPECT_EQ(Send->Message.Recipients[0].HasAddress, C.HasAddress);
    EXPECT_EQ(Send->Message.Recipients[0].Address, C.Address);
  }
  // Classes in order To, Cc, Bcc; body lines each ended by CR LF; files with their names.
  M->Reset();
  M->SetOptions({moUseDefaultProfile});
  // Added in the reverse of the expected order, so the checks below show recipients are grouped by
  // class, not kept in insertion order.
  M->BccRecipient()->Add(u"bcc@x.cz");
  M->CcRecipient()->Add(u"cc@x.cz");
  M->ToRecipient()->Add(u"to@x.cz");
  M->SetSubject(StringToAnsi(u"Složenky 600802"));
  M->MessageBody()->Add(u"Dobrý den,");
  M->MessageBody()->Add(u"soubor v příloze.");
  M->Attachment()->Add(u"C:\\NaInkaso\\C60080212 0101K.vds");
  M->SendMail(0);
  const auto* Send = Last(TRecordingMailBackend::TCall::Send);
  ASSERT_NE(Send, nullptr);
  ASSERT_EQ(Send->Message.Recipients.size(), 3u);
  EXPECT_EQ(Send->Message.Recipients[0].RecipClass, MAPI_TO);
  EXPECT_EQ(Send->Message.Recipients[1].RecipClass, MAPI_CC);
  EXPECT_EQ(Send->Message.Recipients[2].RecipClass, MAPI_BCC);
  EXPECT_EQ(Send->Message.Subject, u"Složenky 600802");
  // Every body line gets CR LF, the last one included.
  EXPECT_EQ(Send->Message.NoteText, u"Dobrý den,\r\nsoubor v příloze.\r\n");
  ASSERT_EQ(Send->Message.Files.size(), 1u);
  EXPECT_EQ(Send->Message.Files[0].PathName, u"C:\\NaInkaso\\C60080212 0101K.vds");
  // FileName is the text after the last backslash of the path.
  EXPECT_EQ(Send->Message.Files[0].FileName, u"C60080212 0101K.vds");
  // With To recipients and no moShowDialog the send is silent.
  EXPECT_EQ(Send->Flags, 0u);
}

TEST_F(MapiTest, WithoutToRecipientsTheWindowAlwaysOpens) {
  M->SetOptions({moUseDefaultProfile});
  M->CcRecipient()->Add(u"cc@x.cz");
  // Only a Cc recipient: with no To recipient the send asks for the client's window even though
  // moShowDialog is off.
  M->SendMail(0);
  ASSERT_NE(Last(TRecordingMailBackend::TCall::Send), nullptr);
  EXPECT_EQ(Last(TRecordingMailBackend::TCall::Send)->Flags, MAPI_DIALOG);
  // The Cc recipient from the first send is still there; adding a To recipient does not silence
  // the window once moShowDialog is set.
  M->SetOptions({moUseDefaultProfile, moShowDialog});
  M->ToRecipient()->Add(u"to@x.cz");
  M->SendMail(0);
  EXPECT_EQ(Last(TRecordingMailBackend::TCall::Send)->Flags, MAPI_DIALOG);
}

TEST_F(MapiTest, LimitsStopBeforeAnyCall) {
  for (Integer i = 0; i < VLKMapiMaxAttachments; ++i) M->Attachment()->Add(u"f");
  M->SendMail(0);
  EXPECT_NE(Last(TRecordingMailBackend::TCall::Send), nullptr);  // 2730 accepted
  Rec->Calls.clear();
  Log.clear();
  // One attachment over the limit: the check fails before logon, so the backend sees no call and
  // only the error event is raised, with code 9.
  M->Attachment()->Add(u"f");
  M->SendMail(0);
  EXPECT_TRUE(Rec->Calls.empty());
  EXPECT_EQ(Log, (std::vector<std::string>{"error 9"}));
  M->Attachment()->Clear();
  // Recipients alternate between Cc and Bcc, so neither list reaches the limit alone; error 10
  // shows the limit counts the classes together, and SaveMail checks it just as SendMail does.
  for (Integer i = 0; i <= VLKMapiMaxRecipients; ++i) (i % 2 ? M->CcRecipient() : M->BccRecipient())->Add(u"x");
  Log.clear();
  M->SaveMail(0);
  EXPECT_TRUE(Rec->Calls.empty());
  EXPECT_EQ(Log, (std::vector<std::string>{"error 10"}));
}

TEST_F(MapiTest, ExecuteLogsOnAndOffAroundTheCallAndReportsFailures) {
  M->ToRecipient()->Add(u"to@x.cz");
  M->SendMail(0);
  // SendMail opens its own session around the send and closes it afterwards, so SessionID is back
  // to 0.
  EXPECT_EQ(Log, (std::vector<std::string>{"start logon", "end logon", "start send", "end send",
                                           "start logoff", "end logoff"}));
  EXPECT_EQ(M->SessionID(), 0u);
  // A failing send: reported, LastError kept, and the session still closed.
  Log.clear();
  // The backend's result becomes the error code, here 2; the send's end event is not raised, but
  // the logoff still runs.
  Rec->SendResult = MAPI_E_FAILURE;
  M->SendMail(0);
  EXPECT_EQ(Log, (std::vector<std::string>{"start logon", "end logon", "start send", "error 2",
                                           "start logoff", "end logoff"}));
  EXPECT_EQ(M->LastError(), 2);
  EXPECT_EQ(M->SessionID(), 0u);
  // A failed logon (also the fallback) does not stop the call: session 0 is used.
  Log.clear();
  Rec->SendResult = SUCCESS_SUCCESS;
  // Both the logon and its fallback fail: one error 3 is reported, the save goes ahead on session
  // 0, and no logoff events follow because no session was opened.
  Rec->LogonResult = Rec->LogonRetryResult = MAPI_E_LOGON_FAILURE;
  M->SaveMail(0);
  EXPECT_EQ(Log, (std::vector<std::string>{"start logon", "error 3", "start save", "end save"}));
  EXPECT_EQ(Last(TRecordingMailBackend::TCall::Save)->Session, 0u);
}

TEST_F(MapiTest, LogonProfilesAndThePasswordServesEveryLogon) {
  M->SetOptions({moLogonUI, moCreateNewSession});
  M->SetProfile("Posta");
  M->SetPassword("tajne");
  EXPECT_TRUE(M->HasPassword());
  Rec->LogonResult = MAPI_E_LOGON_FAILURE;
  // The first logon fails, so exactly one fallback follows, which makes two backend calls.
  M->LogOn();
  ASSERT_EQ(Rec->Calls.size(), 2u);
  EXPECT_EQ(Rec->Calls[0].Profile, u"Posta");
  EXPECT_TRUE(Rec->Calls[0].HasPassword);
  EXPECT_EQ(Rec->Calls[0].Flags, MAPI_LOGON_UI | MAPI_NEW_SESSION);
  // The fallback: no profile, no password, the logon dialog allowed.
  EXPECT_EQ(Rec->Calls[1].Profile, u"");
  EXPECT_FALSE(Rec->Calls[1].HasPassword);
  // The fallback succeeded, so a session is open; the password stays stored for later logons.
  EXPECT_NE(M->SessionID(), 0u);
  EXPECT_TRUE(M->HasPassword());
  M->LogOff();
  Rec->Calls.clear();
  M->LogOn();
  EXPECT_TRUE(Rec->Calls[0].HasPassword);
  M->LogOff();
  // Two messages sent with the profile: both logons carry the password, neither falls back.
  Rec->LogonResult = SUCCESS_SUCCESS;
  Rec->Calls.clear();
  // Options are replaced as a whole, which drops moLogonUI and moCreateNewSession, while the
  // profile and password remain set.
  M->SetOptions({moShowDialog});
  M->ToRecipient()->Add(u"to@x.cz");
  M->SendMail(0);
  M->SendMail(0);
  std::vector<bool> Logons;
  for (const auto& C : Rec->Calls)
    if (C.Kind == TRecordingMailBackend::TCall::Logon) Logons.push_back(C.HasPassword);
  EXPECT_EQ(Logons, (std::vector<bool>{true, true}));
}

// A handler of the caller's that raises during the call: the exception reaches the caller and the
// session the call opened is closed first, once.
TEST_F(MapiTest, TheSessionTheCallOpenedIsClosedWhenAHandlerRaises) {
  struct Case {
    const char* Name;
    bool Save;
    std::function<void()> Arm;
  };
  const std::vector<Case> Cases{
      {"start send", false,
       [&] { M->SetOnStartSendMail([](TObject*) { throw Exception(u"start"); }); }},
      {"end send", false,
       [&] { M->SetOnEndSendMail([](TObject*) { throw Exception(u"end"); }); }},
      {"error", false,
       [&] {
         // The send has to fail, otherwise the error handler would never be called.
         Rec->SendResult = MAPI_E_FAILURE;
         M->SetOnError([](TObject*, Integer) { throw Exception(u"error"); });
       }},
      {"start save", true,
       [&] { M->SetOnStartSaveMail([](TObject*) { throw Exception(u"save"); }); }},
      {"end logon", false,
       [&] { M->SetOnEndLogon([](TObject*) { throw Exception(u"logon"); }); }},
  };
  // SetUp and TearDown are called by hand so each case starts with a new component and backend;
  // the first call replaces the objects the framework's own SetUp made, and the framework's final
  // TearDown then finds M already empty.
  for (const Case& c : Cases) {
    SetUp();
    M->ToRecipient()->Add(u"to@x.cz");
    c.Arm();
    EXPECT_THROW(c.Save ? M->SaveMail(0) : M->SendMail(0), Exception) << c.Name;
    EXPECT_EQ(M->SessionID(), 0u) << c.Name;
    int Logoffs = 0;
    for (const auto& C : Rec->Calls)
      if (C.Kind == TRecordingMailBackend::TCall::Logoff) ++Logoffs;
    // Exactly one logoff even when the end-of-logon handler throws, since the session is already
    // open by the time that event fires.
    EXPECT_EQ(Logoffs, 1) << c.Name;
    TearDown();
  }
}

TEST_F(MapiTest, ResetAndDestructionCloseAnOpenSession) {
  M->ToRecipient()->Add(u"x");
  M->SetSubject("s");
  M->LogOn();
  ASSERT_NE(M->SessionID(), 0u);
  // The logoff fails during Reset: error 2 is reported, there is no end-of-logoff event, yet the
  // session id and LastError are cleared and the message fields are emptied.
  Rec->LogoffResult = MAPI_E_FAILURE;
  Log.clear();
  M->Reset();
  EXPECT_EQ(Log, (std::vector<std::string>{"start logoff", "error 2"}));
  EXPECT_EQ(M->SessionID(), 0u);
  EXPECT_EQ(M->LastError(), 0);
  EXPECT_EQ(M->ToRecipient()->Count(), 0);
  EXPECT_EQ(M->Subject(), "");
  // A session still open when the component goes is closed by it.
  M->LogOn();
  LHANDLE Open = M->SessionID();
  Rec->Calls.clear();
  // Destroying the component with a session open makes exactly one backend call: a logoff of that
  // session.
  M.reset();
  ASSERT_EQ(Rec->Calls.size(), 1u);
  EXPECT_EQ(Rec->Calls[0].Kind, TRecordingMailBackend::TCall::Logoff);
  EXPECT_EQ(Rec->Calls[0].Session, Open);
}

TEST_F(MapiTest, ListsCopyAndTheOldShowDialogValue) {
  TStringList L;
  L.Add(u"a@b.cz");
  // The list is copied, so clearing L afterwards leaves the component's To list with its one
  // entry.
  M->SetToRecipient(&L);
  L.Clear();
  // Index 4 answers the To list and index 0 the attachment list.
  EXPECT_EQ(M->GetStrings(4)->Count(), 1);
  EXPECT_EQ(M->GetStrings(0), M->Attachment());
  EXPECT_EQ(M->DefaultProfile(), "");
}

// Form data of an older component stored the window switch as a Boolean "ShowDialog": read into
// a component, true sets moShowDialog and false leaves the options alone; it is never written.
TEST_F(MapiTest, OlderFormDataWithShowDialogIsRead) {
  for (bool Value : {true, false}) {
    SCOPED_TRACE(Value);
    TMemoryStream S;
    {
      TWriter W(&S);
      W.WriteSignature();
      W.WriteComponentHeader(u"TVLKMapiSendMail", u"");
      W.WritePropName(u"ShowDialog");
      W.WriteBoolean(Value);
      W.WritePropName(String());
      W.WriteListEnd();
    }
    S.SetPosition(0);
    TVLKMapiSendMail In(nullptr);
    // Set beforehand to show that reading ShowDialog adds to the existing options instead of
    // replacing them.
    In.SetOptions({moNoSTMPIdent});
    TReader(&S).ReadRootComponent(&In);
    EXPECT_EQ(In.Options().Contains(moShowDialog), Value);
    EXPECT_TRUE(In.Options().Contains(moNoSTMPIdent));
    TMemoryStream Out;
    TWriter(&Out).WriteRootComponent(&In);
    const auto* P = static_cast<const char*>(Out.Memory());
    // No property of that name (the option's name, "moShowDialog", is in the Options set).
    EXPECT_EQ(std::string(P, P + Out.Size()).find("\x0AShowDialog"), std::string::npos);
  }
}

// A stored mail component keeps its message and session settings; the password is never written,
// and options at their default are not written either.
TEST_F(MapiTest, AStoredComponentKeepsItsSettingsButNotThePassword) {
  {
    TVLKMapiSendMail Fresh(nullptr);
    // A fresh component's options are at their default, so no Options property appears in its
    // stream.
    EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(&Fresh), u"Options"));
  }
  TVLKMapiSendMail Out(nullptr), In(nullptr);
  Out.ToRecipient()->Add(u"Jan Novák <jan@example.cz>");
  Out.CcRecipient()->Add(u"cc@example.cz");
  Out.BccRecipient()->Add(u"bcc@example.cz");
  Out.Attachment()->Add(u"/data/vypis.txt");
  Out.MessageBody()->Add(u"Dobrý den,");
  Out.MessageBody()->Add(u"zasílám výpis.");
  // Subject and profile are ANSI strings, hence the conversion here and in the comparisons after
  // reading.
  Out.SetSubject(StringToAnsi(u"Výpis"));
  Out.SetOptions({moLogonUI, moNoAddressField});
  Out.SetProfile(StringToAnsi(u"Pošta"));
  Out.SetPassword("tajne-heslo");
  Out.SetMessageID("42");
  TMemoryStream S;
  TWriter(&S).WriteRootComponent(&Out);
  const auto* P = static_cast<const char*>(S.Memory());
  const std::string Bytes(P, P + S.Size());
  // Neither the password's value nor a property named Password appears anywhere in the stream.
  EXPECT_EQ(Bytes.find("tajne-heslo"), std::string::npos);
  EXPECT_EQ(Bytes.find("Password"), std::string::npos);
  S.SetPosition(0);
  TReader(&S).ReadRootComponent(&In);
  // Text() ends every line with CR LF, so a one-entry list reads back as that entry plus CR LF.
  EXPECT_EQ(In.ToRecipient()->Text(), u"Jan Novák <jan@example.cz>\r\n");
  EXPECT_EQ(In.CcRecipient()->Text(), u"cc@example.cz\r\n");
  EXPECT_EQ(In.BccRecipient()->Text(), u"bcc@example.cz\r\n");
  EXPECT_EQ(In.Attachment()->Text(), u"/data/vypis.txt\r\n");
  EXPECT_EQ(In.MessageBody()->Text(), u"Dobrý den,\r\nzasílám výpis.\r\n");
  EXPECT_EQ(In.Subject(), StringToAnsi(u"Výpis"));
  EXPECT_TRUE(In.Options() == (TVLKMAPIOptions{moLogonUI, moNoAddressField}));
  EXPECT_EQ(In.Profile(), StringToAnsi(u"Pošta"));
  EXPECT_EQ(In.MessageID(), "42");
  // Since the password is never written, the component read back has none.
  EXPECT_FALSE(In.HasPassword());
}
