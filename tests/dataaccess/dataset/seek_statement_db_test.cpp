// The statement that confirms a key on the server (a key looked up that the buffer does not
// hold): the client monitor hears its prepare once, announced as the dataset's key seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "DA_Session.h"
#include "query_db_fixture.h"

namespace {

class SeekStatementDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE SK (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));";
    for (int i = 1; i <= 300; ++i)
      S += "INSERT INTO SK VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  void TearDown() override {
    monitor_ClientTrace = nullptr;
    QueryDbTest::TearDown();
  }
};

}  // namespace

TEST_F(SeekStatementDbTest, TheSeekPrepareIsAnnouncedAsTheDatasetsKeySeek) {
  std::vector<String> Monitor;
  monitor_ClientTrace = [&](const String& T) { Monitor.push_back(T); };
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM SK ORDER BY ID");
  Q->SetName(u"Ks");
  Q->KeyLinks()->SetText(u"ID");
  Q->Open();
  ASSERT_FALSE(Q->GetBufferHasEof());
  Monitor.clear();
  // Two keys the buffer does not hold: one prepare, two runs.
  for (Integer Key : {250, 260}) {
    Q->KeyFieldByName(u"ID")->SetAsInteger(Key);
    EXPECT_TRUE(Q->LookupKeyForFields(true));
  }
  monitor_ClientTrace = nullptr;
  const String Head =
      u"//>>> STATEMENT PREPARED <<<//\r\n"
      u"TDA_BDataset.SysLookupKeyForBufferFields.GetSeekCursor()\r\n"
      u"TDA_Query: \"" +
      String(Session->Name().empty() ? u"" : Session->Name() + u".") + u"Ks\" stHandle=";
  std::vector<String> Seek;
  for (const String& T : Monitor)
    if (T.find(u"STATEMENT PREPARED") != String::npos)
      Seek.push_back(T);
  ASSERT_EQ(Seek.size(), 1u) << (Seek.empty() ? std::string() : StringToUtf8(Seek[0]));
  EXPECT_EQ(Seek[0].substr(0, Head.size()), Head) << StringToUtf8(Seek[0]);
  // The handle's number, then the mark of the seek statement.
  const String Tail = Seek[0].substr(std::min(Head.size(), Seek[0].size()));
  ASSERT_GT(Tail.size(), 4u);
  EXPECT_EQ(Tail.substr(Tail.size() - 4), u" #SC");
  const String Handle = Tail.substr(0, Tail.size() - 4);
  EXPECT_TRUE(!Handle.empty() && std::all_of(Handle.begin(), Handle.end(), [](Char C) {
    return C >= u'0' && C <= u'9';
  })) << StringToUtf8(Handle);
  delete Q;
}
