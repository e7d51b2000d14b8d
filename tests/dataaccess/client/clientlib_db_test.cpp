// The real client library: it is found by the default search, every required entry point binds,
// and a real failure (attaching to a database file that does not exist, through the embedded
// engine) becomes EDA_ISCError with the client's message lines, error code and SQL code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DA_ClientLib.h"
#include "DA_Session.h"
#include "EmbeddedDatabase.h"
#include "Environment.h"
#include "SysUtils.h"
#include "clientlib_testutil.h"

namespace {

class RealClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureFirebirdLock(); }
  void SetUp() override {
    Lib.Open();
    Session.SetClientLib(&Lib);
  }

  // Attaches to a file that does not exist; returns the call's code with Status filled.
  ISC_STATUS AttachMissing(ISC_STATUS* Status, std::string& Path) {
    Path = StringToUtf8(Folder.File(u"missing.fdb"));
    const std::string Dpb = testsupport::AttachDpb();
    isc_db_handle Db = 0;
    return Session.isc_attach_database(Status, 0, Path.c_str(), &Db,
                                       static_cast<short>(Dpb.size()), Dpb.data());
  }

  TDA_ClientLib Lib{nullptr};
  TDA_SessionBase Session{nullptr};
  TTempFolder Folder;
};

TEST_F(RealClientTest, TheDefaultSearchFindsTheClientAndEveryRequiredEntryPointBinds) {
  ASSERT_TRUE(Lib.GetActive());
  EXPECT_NE(Lib.GDS_LibName().find(u"libfbclient.so"), String::npos);
  std::vector<std::string> Unbound;
#define CHECK_REQUIRED(name) \
  if (!Lib.name) Unbound.push_back(#name);
#define SKIP_OPTIONAL(name)
  DA_CLIENT_ENTRY_POINTS(CHECK_REQUIRED, SKIP_OPTIONAL)
#undef CHECK_REQUIRED
#undef SKIP_OPTIONAL
  EXPECT_TRUE(Unbound.empty()) << Unbound.front();
  // The client's own version call: Firebird 3.0 with its release and build.
  EXPECT_EQ(Lib.FileVersionMajor(), 3);
  EXPECT_EQ(Lib.ProductVersionMajor(), 3);
  EXPECT_EQ(Lib.ProductVersionMinor(), 0);
  EXPECT_GT(Lib.ProductVersionRelease(), 0);
  EXPECT_GT(Lib.ProductVersionBuild(), 0);
  EXPECT_GT(Lib.FileSize(), 0);
}

TEST_F(RealClientTest, AFailedAttachBecomesAnIscErrorWithTheClientsLines) {
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  std::string Path;
  ISC_STATUS Code = AttachMissing(Status, Path);
  ASSERT_NE(Code, 0);
  EXPECT_EQ(Code, Status[1]);
  try {
    Session.HandleException(&Lib, Code, Status, true);
    FAIL() << "no exception";
  } catch (EDA_ISCError& E) {
    EXPECT_EQ(E.ErrCode(), isc_io_error);
    EXPECT_EQ(E.Sender(), &Lib);
    EXPECT_EQ(E.SQLCode(), -902);
    TStringList* M = E.ErrorMessage();
    ASSERT_GE(M->Count(), 5);
    EXPECT_EQ(M->Strings(0), u"ISC ERROR CODE:" + IntToStr(isc_io_error));
    EXPECT_EQ(M->Strings(1), u"");
    EXPECT_EQ(M->Strings(2), u"ISC ERROR MESSAGE:");
    // The client names the operation and the file in its first line.
    EXPECT_NE(M->Strings(3).find(Utf8ToString(Path)), String::npos) << StringToUtf8(M->Strings(3));
    EXPECT_EQ(M->Strings(M->Count() - 1), u"");
    EXPECT_EQ(E.ErrorCodes()->Strings(0), IntToStr(isc_io_error));
    ASSERT_EQ(E.SQLMessage()->Count(), 4);
    EXPECT_EQ(E.SQLMessage()->Strings(0), u"SQL ERROR CODE:-902");
    EXPECT_FALSE(E.SQLMessage()->Strings(3).empty());
    EXPECT_EQ(E.Message().substr(0, 15), u"ISC ERROR CODE:");
    EXPECT_EQ(Session.LastErrCode, isc_io_error);
    EXPECT_EQ(Session.LastSQLCode, -902);
  }
}

TEST_F(RealClientTest, ASoftFailureIsDroppedWhileSoftExceptionsAreIgnored) {
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  std::string Path;
  ISC_STATUS Code = AttachMissing(Status, Path);
  ASSERT_NE(Code, 0);
  bool Called = false;
  Session.SetOnError([&](TObject*, ISC_STATUS, TStrings*, TStrings*, Integer, TStrings*, TStrings*,
                         bool&) { Called = true; });
  ASSERT_TRUE(Session.IgnoreSoftExceptions());
  EXPECT_NO_THROW(Session.HandleException(&Lib, Code, Status, false));
  EXPECT_FALSE(Called);
  EXPECT_EQ(Session.LastErrCode, 0);

  Session.SetIgnoreSoftExceptions(false);
  EXPECT_NO_THROW(Session.HandleException(&Lib, Code, Status, false));
  EXPECT_TRUE(Called);
  EXPECT_EQ(Session.LastErrCode, isc_io_error);
}

}  // namespace
