// Creating and dropping embedded databases through a connection (with the link events in
// order), removing a database file that is not attached, the users of a database, posting an
// event on an embedded attachment, and a service manager call on a library without its detach.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "DA_ClientLib.h"
#include "DA_Connection.h"
#include "DA_UserSecurity.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "Guards.h"

using testsupport::MessageOf;

namespace {

// Link client that appends each connection-lifecycle event it is sent to the vector and drops
// every other kind, so the expected sequences do not depend on other events. The vector is not
// owned and must outlive the link.
class TRecordingLink : public TDA_Component, public IDA_ConnectionLinkClient {
public:
  TRecordingLink(TComponent* AOwner, std::vector<int>* Log) : TDA_Component(AOwner), FLog(Log) {}
  void ProcessEvent(TDA_ConnectionEventType E) override {
    switch (E) {
      case cetBeforeConnect:
      case cetAfterConnect:
      case cetBeforeDisconnect:
      case cetAfterDisconnect:
      case cetConnectedChanged:
      case cetBeforeCreateDatabase:
      case cetAfterCreateDatabase:
      case cetBeforeDropDatabase:
      case cetAfterDropDatabase: FLog->push_back(E); break;
      default: break;
    }
  }
  // The link never needs its connection, so the assignment is ignored.
  void SetDA_Connection(TDA_Connection*) override {}

private:
  std::vector<int>* FLog;
};

class SecurityDbTest : public testsupport::EmbeddedSessionTest {
protected:
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    // Databases made by these tests sit in the same folder as the session's own database file.
    Folder = std::filesystem::path(Path()).parent_path();
  }
  TDA_Connection* NewFileConnection(const std::string& File) {
    // UTF8 connection named by the file in Folder. It is made through NewConnection, so the
    // session frees it.
    auto* Cn = NewConnection<TDA_Connection>(u"UTF8");
    Cn->SetDatabaseName(Utf8ToString((Folder / File).string()));
    return Cn;
  }
  std::filesystem::path Folder;
};

}  // namespace

TEST_F(SecurityDbTest, CreateAndDropSendTheirLinkEventsInOrder) {
  std::vector<int> Log;
  // Made first, so that it outlives the connection (the session frees last first).
  auto* Link = new TRecordingLink(Session, &Log);
  TDA_Connection* Cn = NewFileConnection("created.fdb");
  Cn->AddConnectionLink(Link);
  std::vector<std::string> Events;
  Cn->SetBeforeCreateDatabase([&](TObject*) { Events.push_back("before create"); });
  Cn->SetAfterCreateDatabase([&](TObject*) { Events.push_back("after create"); });
  Cn->SetBeforeDropDatabase([&](TObject*) { Events.push_back("before drop"); });
  Cn->SetAfterDropDatabase([&](TObject*) { Events.push_back("after drop"); });

  // CreateDatabase also attaches. The expected log shows the connect events wrapped around the
  // create events, with the connected-change coming after the creation.
  Cn->CreateDatabase();
  ASSERT_TRUE(Cn->Connected());
  EXPECT_TRUE(std::filesystem::exists(Folder / "created.fdb"));
  EXPECT_EQ(Log, (std::vector<int>{cetBeforeConnect, cetBeforeCreateDatabase,
                                   cetAfterCreateDatabase, cetConnectedChanged, cetAfterConnect}));
  // A second create on an attached connection is refused with this message.
  EXPECT_EQ(MessageOf([&] { Cn->CreateDatabase(); }), u"Connection has already been established");

  // Users: one line per attachment.
  EXPECT_EQ(Cn->Users()->Text(), u"SYSDBA\r\n");
  // A second attachment to the same file adds its own user line.
  TDA_Connection* Other = NewFileConnection("created.fdb");
  Other->Connect();
  EXPECT_EQ(Cn->Users()->Text(), u"SYSDBA\r\nSYSDBA\r\n");

  // The server refuses the drop while another attachment is open: raised, still attached.
  Log.clear();
  // MessageOf gives "(no exception)" only when nothing was raised. The before-drop handler still
  // runs on this refused attempt, which is why "before drop" appears twice in Events.
  EXPECT_NE(MessageOf([&] { Cn->DropDatabase(); }), u"(no exception)");
  EXPECT_TRUE(Cn->Connected());
  EXPECT_TRUE(std::filesystem::exists(Folder / "created.fdb"));
  // With Other detached, Cn is the only attachment, so the next drop can go through.
  Other->Disconnect();

  // Clearing drops the events of the refused attempt, so Log holds only the successful drop.
  Log.clear();
  Cn->DropDatabase();
  EXPECT_FALSE(Cn->Connected());
  EXPECT_EQ(Cn->ConnectionStatus(), csDisconnected);
  EXPECT_FALSE(std::filesystem::exists(Folder / "created.fdb"));
  // The disconnect events wrap the drop, because the attachment is ended as part of dropping the
  // database.
  EXPECT_EQ(Log, (std::vector<int>{cetBeforeDisconnect, cetBeforeDropDatabase, cetConnectedChanged,
                                   cetAfterDisconnect, cetAfterDropDatabase}));
  EXPECT_EQ(Events, (std::vector<std::string>{"before create", "after create", "before drop",
                                              "before drop", "after drop"}));
  // Once the database is dropped the connection is not attached, so a second drop is refused and
  // the user list is empty.
  EXPECT_EQ(MessageOf([&] { Cn->DropDatabase(); }), u"Connection has not been established");
  EXPECT_EQ(Cn->Users()->Count(), 0);
}

TEST_F(SecurityDbTest, RemovingNeverDeletesAFileTheServerCannotOpen) {
  const auto Junk = Folder / "junk.fdb";
  {
    // 16384 bytes that the server cannot open as a database. The stream closes at the end of the
    // block, so the file is complete before the removal is tried.
    std::ofstream Out(Junk, std::ios::binary);
    for (int i = 0; i < 16384; ++i) Out.put(static_cast<char>(i * 7));
  }
  TDA_Connection* Cn = NewFileConnection("junk.fdb");
  // The removal raises, the file is left in place, and the connection stays disconnected.
  EXPECT_NE(MessageOf([&] { Cn->RemoveDatabase(); }), u"(no exception)");
  EXPECT_TRUE(std::filesystem::exists(Junk));
  EXPECT_EQ(Cn->ConnectionStatus(), csDisconnected);
  // The test deletes the junk file itself, since the code under test must not.
  std::filesystem::remove(Junk);

  // A real database that is not attached is removed.
  TDA_Connection* Real = NewFileConnection("removed.fdb");
  // Creating attaches, so the connection is disconnected first; the removal then acts on a
  // database with no attachment.
  Real->CreateDatabase();
  Real->Disconnect();
  ASSERT_TRUE(std::filesystem::exists(Folder / "removed.fdb"));
  std::vector<std::string> Events;
  Real->SetAfterDropDatabase([&](TObject*) { Events.push_back("after drop"); });
  // Removal deletes the file and runs the after-drop handler exactly once, as Events shows.
  Real->RemoveDatabase();
  EXPECT_FALSE(std::filesystem::exists(Folder / "removed.fdb"));
  EXPECT_FALSE(Real->Connected());
  EXPECT_EQ(Events, std::vector<std::string>{"after drop"});
}

TEST_F(SecurityDbTest, ACustomCreationReplacesTheStatementAndTheConnectionAttachesAfter) {
  TDA_Connection* Cn = NewFileConnection("custom.fdb");
  bool Called = false;
  // The handler makes the database itself through ::CreateDatabase with page size 16384.
  // CreateDatabase then attaches, so PageSize reading 16384 shows that the attached database is
  // the one the handler made.
  Cn->SetOnCustomCreateDatabase(
      [&](TObject*, const String& Database, const String& User, const String& Pass) {
        Called = true;
        ::CreateDatabase(Session, nullptr, Database, User, Pass, 16384, u"WIN1250", 3);
      });
  Cn->CreateDatabase();
  EXPECT_TRUE(Called);
  ASSERT_TRUE(Cn->Connected());
  EXPECT_EQ(Cn->PageSize(), 16384);
  // Drops the database so the file does not remain for later runs.
  Cn->DropDatabase();
}

TEST_F(SecurityDbTest, EventNamesAreCheckedByTheirBytes) {
  TDA_Connection* Cn = NewFileConnection("events.fdb");
  Cn->CreateDatabase();
  Cn->Disconnect();
  // 253 ASCII characters are 253 bytes and are accepted, while 254 are refused.
  Cn->PostEvent(String(253, u'E'));  // connects first
  EXPECT_TRUE(Cn->Connected());
  EXPECT_EQ(MessageOf([&] { Cn->PostEvent(String(254, u'E')); }),
            u"Event name too long: " + String(254, u'E'));
  // 'ž' takes two bytes in UTF-8: 126 of them make 252 bytes and are accepted, 127 make 254 and
  // are refused. So the limit is counted in bytes, not characters.
  Cn->PostEvent(String(126, u'ž'));  // 252 bytes in UTF-8
  EXPECT_EQ(MessageOf([&] { Cn->PostEvent(String(127, u'ž')); }),
            u"Event name too long: " + String(127, u'ž'));
  Cn->DropDatabase();
}

// A client library without the service detach call: the service manager's work is done, and
// the missing detach is still the caller's error, not a path or a change reported as done.
TEST_F(SecurityDbTest, AServiceDetachTheLibraryLacksIsTheCallersError) {
  ASSERT_TRUE(Session->CheckClientLib(true));
  TDA_ClientLib* Lib = Session->DA_ClientLib();
  const auto Attach = Lib->isc_service_attach;
  const auto Detach = Lib->isc_service_detach;
  const auto Query = Lib->isc_service_query;
  const auto Start = Lib->isc_service_start;
  // The four saved entry points are put back when the test's scope ends, including on an early
  // return from a failed ASSERT.
  auto Restore = OnScopeExit([&] {
    Lib->isc_service_attach = Attach;
    Lib->isc_service_detach = Detach;
    Lib->isc_service_query = Query;
    Lib->isc_service_start = Start;
  });
  Lib->isc_service_attach = [](ISC_STATUS* St, auto, auto, isc_svc_handle* H, auto,
                               auto) -> ISC_STATUS {
    St[0] = 1;
    St[1] = 0;
    St[2] = 0;
    *H = 7;
    return 0;
  };
  Lib->isc_service_start = [](ISC_STATUS* St, auto, auto, auto, auto) -> ISC_STATUS {
    St[0] = 1;
    St[1] = 0;
    St[2] = 0;
    return 0;
  };
  // The security database's path when asked for it; an empty output line otherwise (the
  // service is done).
  Lib->isc_service_query = [](ISC_STATUS* St, auto, auto, auto, auto, auto,
                              const ISC_SCHAR* Req, auto, ISC_SCHAR* Out) -> ISC_STATUS {
    St[0] = 1;
    St[1] = 0;
    St[2] = 0;
    const char Path[] = "/srv/security.fdb";
    Out[0] = Req[0];
    // Worked: for the path request, Len is 17, so Out holds the item byte, then 17 and 0 (the
    // length, low byte first), then the path. Any other item gets length 0.
    const std::size_t Len = Req[0] == isc_info_svc_user_dbpath ? sizeof Path - 1 : 0;
    Out[1] = static_cast<ISC_SCHAR>(Len & 0xFF);
    Out[2] = 0;
    std::memcpy(Out + 3, Path, Len);
    return 0;
  };
  Lib->isc_service_detach = nullptr;
  EXPECT_NE(MessageOf([&] { GetISC4Path(Session, u"", cpLocal, u"SYSDBA", u"pw"); })
                .find(u"not implemented"),
            String::npos);
  EXPECT_NE(MessageOf([&] {
              AlterUser(Session, nullptr, uaModifyUser, cpLocal, u"", u"SYSDBA", u"pw", u"ADAM",
                        u"", u"", u"Adam", u"", u"");
            }).find(u"not implemented"),
            String::npos);
}
