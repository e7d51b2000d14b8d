// A real attachment parked in the connection pool and taken back, on an embedded database in a
// temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "DA_ClientLib.h"
#include "EmbeddedDatabase.h"
#include "TestSandbox.h"

namespace {

class PoolDbTest : public testsupport::EmbeddedDatabaseTest {
protected:
  std::string StatusText(const ISC_STATUS* Status) { return Database().StatusText(Status); }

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

  testsupport::TempDir FDir{"morvelt-pooldb", testsupport::TestTempRoot()};
  testsupport::ScopedEnv FRegistry{"MORVELT_REGISTRY_DIR", FDir.Sub("registry")};
  TDA_ClientLib* Lib = &EmbeddedDatabaseTest::Lib();
};

}  // namespace

TEST_F(PoolDbTest, AParkedAttachmentIsTakenBackAliveAndDetachedWhenThePoolIsCleared) {
  // An attachment of its own, as a connection would park it.
  ISC_STATUS Status[20] = {};
  const std::string Dpb = testsupport::AttachDpb();
  isc_db_handle Db = 0;
  ASSERT_EQ(Lib->isc_attach_database(Status, 0, Path().c_str(), &Db,
                                     static_cast<short>(Dpb.size()), Dpb.data()),
            0)
      << StatusText(Status);
  const Integer Id = AttachmentId(Db);
  ASSERT_NE(Id, 0);

  const String Database = Utf8ToString(Path());
  Lib->SaveHandleIntoConnectionPool(Database, u"SYSDBA", u"masterkey", u"", u"WIN1250", Db);
  isc_db_handle Other = 7;
  Lib->GrabHandleFromConnectionPool(Database, u"SYSDBA", u"masterkey", u"", u"NONE", Other);
  EXPECT_EQ(Other, 0u);

  // The same attachment comes back, still usable: it was never detached.
  isc_db_handle Again = 0;
  Lib->GrabHandleFromConnectionPool(Database, u"SYSDBA", u"masterkey", u"", u"WIN1250", Again);
  ASSERT_EQ(Again, Db);
  EXPECT_EQ(AttachmentId(Again), Id);

  // Parked again and the pool cleared: the attachment is gone.
  Lib->SaveHandleIntoConnectionPool(Database, u"SYSDBA", u"masterkey", u"", u"WIN1250", Again);
  Lib->ClearConnectionPool();
  EXPECT_EQ(AttachmentId(Again), 0);

  // The database itself is intact and can be attached again.
  isc_db_handle Fresh = 0;
  ASSERT_EQ(Lib->isc_attach_database(Status, 0, Path().c_str(), &Fresh,
                                     static_cast<short>(Dpb.size()), Dpb.data()),
            0)
      << StatusText(Status);
  EXPECT_NE(AttachmentId(Fresh), 0);
  EXPECT_EQ(Lib->isc_detach_database(Status, &Fresh), 0) << StatusText(Status);
}
