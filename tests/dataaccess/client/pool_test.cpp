// The connection pool of a client library, with a detach entry that only records its calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DA_ClientLib.h"
#include "DA_UtilsJumble.h"
#include "Registry.h"
#include "TestSandbox.h"

namespace {

// Every handle passed to FakeDetach, in call order. SetUp empties it for each test.
std::vector<isc_db_handle> Detached;

// Zeroes the caller's handle and reports success, both in the status vector and in the return
// value.
ISC_STATUS FakeDetach(ISC_STATUS* Status, isc_db_handle* Handle) {
  Detached.push_back(*Handle);
  *Handle = 0;
  Status[0] = 1;
  Status[1] = 0;
  return 0;
}

// Default keys. The tests change one field at a time to see whether it takes part in the pool's
// match.
struct TKeys {
  String Database = u"/data/base/vesk.gdb";
  String Username = u"SYSDBA";
  String Password = u"masterkey";
  String Rolename = u"";
  String Charset = u"WIN1250";
};

class PoolTest : public ::testing::Test {
protected:
  void SetUp() override {
    Detached.clear();
    // Each test gets a new library whose detach entry only records its calls, so clearing or
    // destroying the pool detaches nothing real.
    Lib = std::make_unique<TDA_ClientLib>(nullptr);
    Lib->isc_detach_database = FakeDetach;
  }
  void TearDown() override { Lib.reset(); }

  void Save(const TKeys& k, isc_db_handle h) {
    Lib->SaveHandleIntoConnectionPool(k.Database, k.Username, k.Password, k.Rolename, k.Charset, h);
  }
  isc_db_handle Grab(const TKeys& k) {
    // h starts at 12345, so a result of 0 shows that the pool writes 0 on a miss rather than
    // leaving the handle as it was.
    isc_db_handle h = 12345;
    Lib->GrabHandleFromConnectionPool(k.Database, k.Username, k.Password, k.Rolename, k.Charset, h);
    return h;
  }

  testsupport::TempDir FDir{"morvelt-pool"};
  // For the fixture's lifetime, MORVELT_REGISTRY_DIR names the test's temporary folder, which is
  // where the registry settings written in the tests go.
  testsupport::ScopedEnv FRegistry{"MORVELT_REGISTRY_DIR", FDir.Path()};
  std::unique_ptr<TDA_ClientLib> Lib;
};

}  // namespace

TEST_F(PoolTest, EqualKeysAreGrabbedOldestFirstWithoutDetaching) {
  const TKeys k;
  TKeys Admin;
  Admin.Rolename = u"RDB$ADMIN";
  // With nothing saved yet, a grab returns 0.
  EXPECT_EQ(Grab(k), 0u);  // no pool yet
  Save(k, 101);
  // The Admin keys differ only in the role, so 103 stays pooled through all grabs with k.
  Save(Admin, 103);
  Save(k, 102);
  EXPECT_EQ(Grab(k), 101u);
  EXPECT_EQ(Grab(k), 102u);
  EXPECT_EQ(Grab(k), 0u);
  EXPECT_TRUE(Detached.empty());
  // What is still pooled when the library goes is detached.
  Lib.reset();
  // Destroying the library detaches only what is still pooled. That is 103, and not 101 or 102,
  // which were handed out.
  EXPECT_EQ(Detached, std::vector<isc_db_handle>{103});
}

TEST_F(PoolTest, EveryKeyMustMatchExactly) {
  const TKeys k;
  Save(k, 201);
  // With copies k and applies one change, so each entry in Others differs from k in exactly one
  // field.
  auto With = [&](auto Change) {
    TKeys v = k;
    Change(v);
    return v;
  };
  const TKeys Others[] = {
      With([](TKeys& v) { v.Rolename = u"RDB$ADMIN"; }),
      With([](TKeys& v) { v.Password = u"Masterkey"; }),
      With([](TKeys& v) { v.Password = u"masterkey "; }),
      With([](TKeys& v) { v.Password = u""; }),
      With([](TKeys& v) { v.Username = u"sysdba"; }),
      With([](TKeys& v) { v.Database = u"/data/base/VESK.gdb"; }),
      With([](TKeys& v) { v.Charset = u"win1250"; }),
      With([](TKeys& v) { v.Charset = u""; }),
  };
  // Matching is exact and case-sensitive: a trailing space, a different case or an empty value
  // each make a miss.
  for (const TKeys& o : Others) EXPECT_EQ(Grab(o), 0u);
  EXPECT_EQ(Grab(k), 201u);
  // An empty password is a key like any other.
  const TKeys Empty = With([](TKeys& v) { v.Password = u""; });
  Save(Empty, 202);
  EXPECT_EQ(Grab(k), 0u);
  EXPECT_EQ(Grab(Empty), 202u);
  EXPECT_TRUE(Detached.empty());
}

TEST_F(PoolTest, PasswordsMatchInTheirJumbledFormWithThePoolKeySetting) {
  const TKeys k;
  Save(k, 301);
  {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(JumbleRegPath, true));
    // The password is matched in a jumbled form that depends on this registry value. Changing the
    // value after the save makes the same password miss.
    Reg.WriteString(JumblePoolKeyName, u"another key");
  }
  EXPECT_EQ(Grab(k), 0u);  // same password, other key: the jumbled forms differ
  {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(JumbleRegPath, true));
    // Deleting the value restores the setting that was in effect at the save, so the password
    // matches again.
    Reg.DeleteValue(JumblePoolKeyName);
  }
  EXPECT_EQ(Grab(k), 301u);
}

TEST_F(PoolTest, PasswordsMatchOnlyWhenEveryCharacterIsTheSame) {
  // Characters outside the system's one-byte code page count like any other: a wrong password
  // never takes a handle pooled under another password of the same length.
  struct Case {
    const char16_t* Saved;
    const char16_t* Asked;
    bool Match;
  };
  const Case Cases[] = {
      {u"masterkey", u"masterkey", true},
      {u"пароль", u"пароль", true},
      {u"пароль", u"секрет", false},
      {u"密码一", u"秘密二", false},
      {u"κωδικός", u"μυστικό", false},
      {u"ñ", u"ø", false},
      {u"a?b", u"aпb", false},
      {u"aпb", u"a?b", false},
  };
  // Each case uses its own handle (501, 502, …), so a match cannot return a handle left over from
  // an earlier case.
  isc_db_handle h = 501;
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message() << "saved " << StringToUtf8(c.Saved) << ", asked "
                                    << StringToUtf8(c.Asked));
    TKeys Saved, Asked;
    Saved.Password = c.Saved;
    Asked.Password = c.Asked;
    Save(Saved, h);
    EXPECT_EQ(Grab(Asked), c.Match ? h : 0u);
    // The pool is cleared after each case, detaching an unmatched handle, so the next case starts
    // empty.
    Lib->ClearConnectionPool();
    ++h;
  }
}

TEST_F(PoolTest, ClearingDetachesFirstToLastAndTheNextSaveStartsAgain) {
  const TKeys k;
  Save(k, 401);
  Save(k, 402);
  Save(k, 403);
  Lib->ClearConnectionPool();
  // Clearing detaches in save order.
  EXPECT_EQ(Detached, (std::vector<isc_db_handle>{401, 402, 403}));
  EXPECT_EQ(Grab(k), 0u);
  // The second clear has nothing left to detach and adds nothing to Detached.
  Lib->ClearConnectionPool();  // nothing left: no-op
  Save(k, 404);
  EXPECT_EQ(Grab(k), 404u);
  // Still three: 404 was handed out by the grab, not detached.
  EXPECT_EQ(Detached.size(), 3u);
}
