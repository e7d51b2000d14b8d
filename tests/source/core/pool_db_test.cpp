// A real attachment parked in the connection pool and taken back, on an embedded database in a
// temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "DA_ClientLib.h"
#include "TestSandbox.h"

namespace {

class PoolDbTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The embedded engine keeps its lock files where it is told; a private folder keeps the
    // test away from any other engine on the machine.
    if (!std::getenv("FIREBIRD_LOCK")) {
      std::filesystem::create_directory(FDir.Sub("lock"));
      FLock.emplace("FIREBIRD_LOCK", FDir.Sub("lock"));
    }
    FDatabase = FDir.Sub("pool.fdb");
    Lib = std::make_unique<TDA_ClientLib>(nullptr);
    Lib->Open();
  }
  void TearDown() override { Lib.reset(); }

  std::string StatusText(const ISC_STATUS* Status) {
    std::string Text;
    char Buf[512];
    const ISC_STATUS* p = Status;
    while (Lib->fb_interpret(Buf, sizeof Buf, &p) > 0) Text += std::string(Buf) + "\n";
    return Text;
  }

  // The server's id of the attachment behind a handle; 0 when the handle is not attached.
  Integer AttachmentId(isc_db_handle Handle) {
    ISC_STATUS Status[20] = {};
    const char Items[] = {isc_info_attachment_id, isc_info_end};
    char Answer[32] = {};
    if (Lib->isc_database_info(Status, &Handle, sizeof Items, Items, sizeof Answer, Answer) != 0)
      return 0;
    if (Answer[0] != isc_info_attachment_id) return 0;
    const short Len = static_cast<short>(Lib->isc_vax_integer(Answer + 1, 2));
    return static_cast<Integer>(Lib->isc_vax_integer(Answer + 3, Len));
  }

  testsupport::TempDir FDir{"morvelt-pooldb"};
  testsupport::ScopedEnv FRegistry{"MORVELT_REGISTRY_DIR", FDir.Sub("registry")};
  std::optional<testsupport::ScopedEnv> FLock;
  std::unique_ptr<TDA_ClientLib> Lib;
  std::string FDatabase;
};

}  // namespace

TEST_F(PoolDbTest, AParkedAttachmentIsTakenBackAliveAndDetachedWhenThePoolIsCleared) {
  ISC_STATUS Status[20] = {};
  isc_db_handle Db = 0;
  isc_tr_handle Tr = 0;
  const std::string Create =
      "CREATE DATABASE '" + FDatabase + "' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET WIN1250";
  ASSERT_EQ(Lib->isc_dsql_execute_immediate(Status, &Db, &Tr, 0, Create.c_str(), SQL_DIALECT_V6, nullptr), 0)
      << StatusText(Status);
  ASSERT_NE(Db, 0u);
  const Integer Id = AttachmentId(Db);
  ASSERT_NE(Id, 0);

  const String Path = Utf8ToString(FDatabase);
  Lib->SaveHandleIntoConnectionPool(Path, u"SYSDBA", u"masterkey", u"", u"WIN1250", Db);
  isc_db_handle Other = 7;
  Lib->GrabHandleFromConnectionPool(Path, u"SYSDBA", u"masterkey", u"", u"NONE", Other);
  EXPECT_EQ(Other, 0u);

  // The same attachment comes back, still usable: it was never detached.
  isc_db_handle Again = 0;
  Lib->GrabHandleFromConnectionPool(Path, u"SYSDBA", u"masterkey", u"", u"WIN1250", Again);
  ASSERT_EQ(Again, Db);
  EXPECT_EQ(AttachmentId(Again), Id);

  // Parked again and the pool cleared: the attachment is gone.
  Lib->SaveHandleIntoConnectionPool(Path, u"SYSDBA", u"masterkey", u"", u"WIN1250", Again);
  Lib->ClearConnectionPool();
  EXPECT_EQ(AttachmentId(Again), 0);

  // The database itself is intact and can be attached and dropped.
  const char Dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
  isc_db_handle Fresh = 0;
  ASSERT_EQ(Lib->isc_attach_database(Status, 0, FDatabase.c_str(), &Fresh, sizeof Dpb, Dpb), 0)
      << StatusText(Status);
  EXPECT_NE(AttachmentId(Fresh), 0);
  EXPECT_EQ(Lib->isc_drop_database(Status, &Fresh), 0) << StatusText(Status);
}
