// What monitor texts hide: password-like names, and the string literals that follow them in
// SQL text.
#include <gtest/gtest.h>

#include "DA_Session.h"
#include "DA_TraceSecrets.h"

TEST(TraceSecrets, PasswordLikeNamesByPattern) {
  const struct {
    const char16_t* Name;
    bool Secret;
  } Cases[] = {
      {u"PASSWORD", true},   {u"user_passwd", true}, {u"PASS", true},      {u"PASSCODE", true},
      {u"NEW_PASS1", true},  {u"Pwd", true},         {u"USER_PW", true},   {u"HESLO", true},
      {u"STARE_HESLO", true}, {u"PIN", true},        {u"CARD_PIN", true},  {u"SECRET_KEY", true},
      {u"\"Password\"", true}, {u"SHIPPING", false}, {u"PASSENGER", false}, {u"COMPASS_X", false},
      {u"SPW", false},       {u"USER_NAME", false},  {u"", false},         {u"PINE", false},
  };
  // PASSENGER and COMPASS_X contain PASS and SPW contains PW, yet none of them is secret, so a
  // bare substring is not enough. PIN counts on its own or after an underscore, but PINE does not.
  // A double-quoted name still counts, and the empty name is not secret.
  for (const auto& C : Cases)
    EXPECT_EQ(IsPasswordLikeName(C.Name), C.Secret) << testsupport::U8(C.Name);
}

TEST(TraceSecrets, LiteralsAfterPasswordWordsAreMasked) {
  const struct {
    const char16_t* Text;
    const char16_t* Masked;
  } Cases[] = {
      {u"ALTER USER U PASSWORD 'abc'", u"ALTER USER U PASSWORD '***'"},
      {u"CREATE USER U PASSWORD 'it''s' FIRSTNAME 'Eva'",
       u"CREATE USER U PASSWORD '***' FIRSTNAME 'Eva'"},
      {u"UPDATE T SET PWD = 'x1', NAME = 'y' WHERE HESLO='z'",
       u"UPDATE T SET PWD = '***', NAME = 'y' WHERE HESLO='***'"},
      {u"UPDATE T SET \"Pass\" /* new */ = -- set\r\n 'x'", u"UPDATE T SET \"Pass\" /* new */ = -- set\r\n '***'"},
      {u"ALTER USER U PASSWORD 'cut off", u"ALTER USER U PASSWORD '***"},
      {u"SELECT 'PASSWORD' FROM T WHERE A = 'b'", u"SELECT 'PASSWORD' FROM T WHERE A = 'b'"},
      {u"SELECT PASSWORD || 'x' FROM T", u"SELECT PASSWORD || 'x' FROM T"},
      {u"-- PASSWORD 'a'\r\nSELECT 1 FROM T", u"-- PASSWORD 'a'\r\nSELECT 1 FROM T"},
      {u"", u""},
  };
  // 'it''s' is one literal holding a doubled quote. Comments between the name and the literal are
  // skipped. An unclosed literal is masked to the end with no closing quote added. PASSWORD inside
  // a literal, inside a -- comment, or followed by || masks nothing.
  for (const auto& C : Cases) EXPECT_EQ(MaskPasswordLiterals(C.Text), C.Masked);
}

TEST(TraceSecrets, EveryMonitorTextIsMasked) {
  std::vector<String> Texts;
  // The hook collects every text sent to the monitor.
  monitor_ClientTrace = [&](const String& T) { Texts.push_back(T); };
  TDA_SessionBase::OutputToMonitor(u"SQL:\r\nALTER USER U PASSWORD 'tajne'");
  // Clearing the hook keeps later monitor output from writing into Texts after this test ends.
  monitor_ClientTrace = nullptr;
  ASSERT_EQ(Texts.size(), 1u);
  // The literal after PASSWORD is masked on its way to the monitor, while the SQL: prefix and the
  // line break pass unchanged.
  EXPECT_EQ(Texts[0], u"SQL:\r\nALTER USER U PASSWORD '***'");
}
