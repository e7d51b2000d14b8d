// A connected statement whose client library lacks an optional call: the statement reports
// the call as not implemented instead of calling through the empty slot.
#include <gtest/gtest.h>

#include "../dataset/query_db_fixture.h"
#include "DA_Statement.h"
#include "ExceptionText.h"

namespace {

class OlderClientDbTest : public testsupport::QueryDbTest {};

}  // namespace

TEST_F(OlderClientDbTest, CancellingAQueryWithoutTheCancelCallIsReportedNotCalled) {
  TDA_Statement S(nullptr);
  S.SetSession(Session);
  S.SetConnection(Db);
  S.SetTransaction(Tr);
  S.SetSQLText(u"SELECT 1 FROM RDB$DATABASE");
  S.Prepare();
  // The older client's library: the cancel slot is empty.
  auto Saved = Lib().fb_cancel_operation;
  Lib().fb_cancel_operation = nullptr;
  const String Message = testsupport::MessageOf([&] { S.CancelQuery(); });
  Lib().fb_cancel_operation = Saved;
  EXPECT_EQ(Message, u"fb_cancel_operation() not implemented");
  // With the call the request goes to the server (nothing runs, so nothing is cancelled).
  EXPECT_EQ(testsupport::MessageOf([&] { S.CancelQuery(); }), u"(no exception)");
}
