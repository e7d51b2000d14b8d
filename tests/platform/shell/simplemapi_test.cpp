// The platform's mail calls: the desktop composer gets every value as an argument of its own
// (checked against a recording stand-in on PATH), "none" behaves as a system without mail, and a
// missing attachment or a failing composer is reported, never raised.
#include <gtest/gtest.h>

#include "CodePages.h"
#include "SimpleMapi.h"
#include "SysUtils.h"
#include "shell_fixture.h"

namespace {

// Records its arguments NUL-separated, so a line break inside one stays visible.
void WriteComposer(const std::string& Path, const std::string& Record, int ExitCode = 0) {
  WriteScript(Path, "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + Record +
                        "'\nexit " + std::to_string(ExitCode) + "\n");
}

std::vector<std::string> Recorded(const std::string& Record) {
  std::vector<std::string> Out;
  std::string All = ReadBytes(Record), Cur;
  for (char c : All) {
    if (c == '\0') {
      Out.push_back(Cur);
      Cur.clear();
    } else {
      Cur += c;
    }
  }
  return Out;
}

struct TMessageFixture {
  std::vector<RawByteString> Texts;
  std::vector<MapiRecipDesc> Recips;
  std::vector<MapiFileDesc> Files;
  MapiMessage Msg;
  const char* Keep(const String& S) {
    Texts.reserve(64);
    Texts.push_back(StringToAnsi(S));
    return Texts.back().c_str();
  }
  void Recip(ULONG Class, const String& Name, const char* Address) {
    MapiRecipDesc D;
    D.ulRecipClass = Class;
    D.lpszName = Keep(Name);
    D.lpszAddress = Address;
    Recips.push_back(D);
  }
  const MapiMessage* Build() {
    Msg.nRecipCount = static_cast<ULONG>(Recips.size());
    Msg.lpRecips = Recips.data();
    Msg.nFileCount = static_cast<ULONG>(Files.size());
    Msg.lpFiles = Files.data();
    return &Msg;
  }
};

class SimpleMapiTest : public ::testing::Test {
protected:
  void TearDown() override { SetMailBackend(nullptr); }
  TShellSandbox Box;
};

}  // namespace

TEST_F(SimpleMapiTest, TheComposerGetsEachValueAsOneArgument) {
  // The default composer, found on PATH.
  MakeDirs(Box.Path("bin"));
  WriteComposer(Box.Path("bin/xdg-email"), Box.Path("argv.rec"));
  MakeDirs(Box.Path("out"));
  WriteBytes(Box.Path("out/ZM600802.enc"), "x");
  Box.MapDrive('C', Box.Dir());
  testsupport::ScopedEnv Client("MORVELT_MAIL_CLIENT", std::nullopt);
  testsupport::ScopedEnv Path("PATH", Box.Path("bin") + ":" + ::getenv("PATH"));
  SetMailBackend(nullptr);

  TMessageFixture F;
  F.Msg.lpszSubject = F.Keep(u"Inkaso 600802; \"rm -rf\" $(x)");
  F.Msg.lpszNoteText = F.Keep(u"Dobrý den,\r\nv příloze.\r\n");
  // Addresses as the mail component gives them: "SMTP:" in front, the bare line, none at all.
  F.Recip(MAPI_TO, u"inkaso@posta.cz", F.Keep(u"SMTP:inkaso@posta.cz"));
  F.Recip(MAPI_TO, u"o-n.e+x@mail-1.posta.cz", F.Keep(u"o-n.e+x@mail-1.posta.cz  "));
  F.Recip(MAPI_CC, u"kopie@posta.cz", nullptr);
  F.Recip(MAPI_BCC, u"", F.Keep(u"SMTP:"));  // an empty line: nothing to pass on
  MapiFileDesc File;
  File.lpszPathName = F.Keep(u"C:\\out\\ZM600802.enc");
  File.lpszFileName = F.Keep(u"ZM600802.enc");
  F.Files.push_back(File);

  LHANDLE Session = 0;
  ASSERT_EQ(MAPILogon(0, "", nullptr, 0, 0, &Session), SUCCESS_SUCCESS);
  EXPECT_NE(Session, 0u);
  ASSERT_EQ(MAPISendMail(Session, 0, F.Build(), 0, 0), SUCCESS_SUCCESS);
  EXPECT_EQ(Recorded(Box.Path("argv.rec")),
            (std::vector<std::string>{"--utf8", "--to", "inkaso@posta.cz", "--to",
                                      "o-n.e+x@mail-1.posta.cz", "--cc", "kopie@posta.cz",
                                      "--subject", "Inkaso 600802; \"rm -rf\" $(x)", "--attach",
                                      Box.Path("out/ZM600802.enc"),
                                      "mailto:?body=Dobr%C3%BD%20den%2C%0D%0Av%20p%C5%99%C3%"
                                      "ADloze.%0D%0A"}));
  // Saving a draft is not something the composer offers.
  char Id[520] = {};
  EXPECT_EQ(MAPISaveMail(Session, 0, F.Build(), 0, 0, Id), MAPI_E_NOT_SUPPORTED);
  EXPECT_EQ(MAPILogoff(Session, 0, 0, 0), SUCCESS_SUCCESS);
}

TEST_F(SimpleMapiTest, FailuresAreCodes) {
  TMessageFixture F;
  F.Recip(MAPI_TO, u"a@b.cz", F.Keep(u"SMTP:a@b.cz"));
  const MapiMessage* Msg = F.Build();
  LHANDLE Session = 0;
  struct Case {
    const char* Name;
    std::string Client;  // the composer setting
    ULONG Send;
  } Cases[] = {
      {"no mail on the system", "none", MAPI_USER_ABORT},
      {"composer missing", Box.Path("nothing-here"), MAPI_USER_ABORT},
      {"composer fails", Box.Path("failing"), MAPI_E_FAILURE},
  };
  WriteComposer(Box.Path("failing"), Box.Path("failing.rec"), 3);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    testsupport::ScopedEnv Client("MORVELT_MAIL_CLIENT", C.Client);
    SetMailBackend(nullptr);
    EXPECT_EQ(MAPISendMail(Session, 0, Msg, MAPI_DIALOG, 0), C.Send);
    EXPECT_EQ(MAPILogon(0, nullptr, nullptr, 0, 0, &Session),
              C.Client == "none" ? MAPI_USER_ABORT : SUCCESS_SUCCESS);
  }
  // An attachment that is not there stops the call before the composer runs.
  WriteComposer(Box.Path("composer"), Box.Path("argv.rec"));
  testsupport::ScopedEnv Client("MORVELT_MAIL_CLIENT", Box.Path("composer") + " --fixed");
  SetMailBackend(nullptr);
  MapiFileDesc File;
  File.lpszPathName = F.Keep(Utf8ToString(Box.Path("missing.enc")));
  F.Files.push_back(File);
  EXPECT_EQ(MAPISendMail(Session, 0, F.Build(), 0, 0), MAPI_E_ATTACHMENT_NOT_FOUND);
  EXPECT_FALSE(Exists(Box.Path("argv.rec")));
  EXPECT_EQ(MAPISendMail(Session, 0, nullptr, 0, 0), MAPI_E_FAILURE);
}

// Composers build quoted strings and line lists from their arguments: a recipient that is not a
// plain address stops the message before the composer runs, whichever way it is given.
TEST_F(SimpleMapiTest, ARecipientThatIsNoPlainAddressNeverReachesTheComposer) {
  WriteComposer(Box.Path("composer"), Box.Path("argv.rec"));
  testsupport::ScopedEnv Client("MORVELT_MAIL_CLIENT", Box.Path("composer"));
  SetMailBackend(nullptr);
  const String Hostile[] = {
      u"a@b.c',attachment='/etc/passwd",
      u"a@b.c\",attachment=\"/etc/passwd",
      u"a'b@c.cz",
      u"a@b.c,c@d.e",
      u"a@b.c;c@d.e",
      u"Jan Novak <a@b.cz>",
      u"a b@c.cz",
      u"a@b.cz\r\nattach=/etc/passwd",
      u"a@b.cz\nattach=/etc/passwd",
      u"a\\x27@b.cz",
      u"a@b@c.cz",
      u"@b.cz",
      u"a@",
      u"a..b@c.cz",
      u".a@c.cz",
      u"a@-b.cz",
      u"a@b-.cz",
      u"a@b..cz",
      u"a@b_c.cz",
      u"--attach=/etc/passwd",
      u"a\t@b.cz",
      u"ančka@b.cz",
      u"a@b.cz\u2028x",
  };
  for (const String& Bad : Hostile) {
    SCOPED_TRACE(StringToUtf8(Bad));
    for (ULONG Class : {MAPI_TO, MAPI_CC, MAPI_BCC}) {
      for (bool AsName : {false, true}) {
        TMessageFixture F;
        F.Recip(MAPI_TO, u"ok@posta.cz", F.Keep(u"SMTP:ok@posta.cz"));
        // As the address ("SMTP:" in front), or as the name of a recipient without address.
        F.Recip(Class, Bad, AsName ? nullptr : F.Keep(u"SMTP:" + Bad));
        EXPECT_EQ(MAPISendMail(1, 0, F.Build(), MAPI_DIALOG, 0), MAPI_E_INVALID_RECIPS);
        EXPECT_FALSE(Exists(Box.Path("argv.rec")));
        TMailMessage M;
        M.Recipients.push_back({Class, Bad, Bad, true});
        for (const auto& A : TDesktopMailBackend::ComposerArguments(M))
          EXPECT_EQ(A.find("passwd"), std::string::npos) << A;
        EXPECT_EQ(TDesktopMailBackend::ComposerArguments(M), std::vector<std::string>{"--utf8"});
      }
    }
    EXPECT_FALSE(IsPlainMailAddress(Bad));
  }
  for (const String Good : {u"a@b", u"inkaso.stredisko@posta.cz", u"x!#$%&*+-/=?^_{|}~@a-1.b2.cz",
                            u"A.B@C.CZ"}) {
    EXPECT_TRUE(IsPlainMailAddress(Good)) << StringToUtf8(Good);
  }
}

// No argument carries a line break: the subject becomes one line, the body travels
// percent-encoded in a mailto: URI, every line break as %0D%0A.
TEST_F(SimpleMapiTest, SubjectAndBodyCarryNoLineBreakIntoAnArgument) {
  struct TCase {
    String Subject, Body;
    std::vector<std::string> Arguments;
  } Cases[] = {
      {u"Inkaso od x\r\nBcc: a@b.cz", u"",
       {"--utf8", "--subject", "Inkaso od x Bcc: a@b.cz"}},
      {u"a\nb\rc\td\x7f" u"e\u2028f", u"",
       {"--utf8", "--subject", "a b c d e f"}},
      {u"", u"line 1\nline 2\rline 3\r\n\r\nattach='/etc/passwd',to=x@y.z",
       {"--utf8", "mailto:?body=line%201%0D%0Aline%202%0D%0Aline%203%0D%0A%0D%0Aattach%3D%27%"
                  "2Fetc%2Fpasswd%27%2Cto%3Dx%40y.z"}},
      {u"\r\n", u"-._~ Š&?#%", {"--utf8", "--subject", " ", "mailto:?body=-._~%20%C5%A0%26%3F%23%25"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Subject + u"|" + C.Body));
    TMailMessage M;
    M.Subject = C.Subject;
    M.NoteText = C.Body;
    std::vector<std::string> Args = TDesktopMailBackend::ComposerArguments(M);
    EXPECT_EQ(Args, C.Arguments);
    for (const auto& A : Args) EXPECT_EQ(A.find_first_of("\r\n"), std::string::npos) << A;
  }
}
