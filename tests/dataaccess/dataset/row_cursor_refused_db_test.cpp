// A buffered query whose row-by-key cursors the server refuses to prepare, on an embedded
// database. Raised, the refusal reaches the caller and leaves the query unprepared. Let pass by
// an error handler, it ends the query's preparation the way its own refused statement would:
// unprepared, an open that reports it cannot prepare, nothing read through a cursor that was
// never prepared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DA_BindingCursor.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "query_db_fixture.h"

namespace {

constexpr ISC_STATUS DsqlError = 335544569;
constexpr ISC_STATUS ColumnUnknown = 335544578;

class RowCursorRefusedDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (int i = 1; i <= 4; ++i)
      S += "INSERT INTO ORGS VALUES (" + std::to_string(i) + ", 'org " + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  void SetUp() override {
    QueryDbTest::SetUp();
    Session->SetOnError([this](TObject*, ISC_STATUS, TStrings*, TStrings*, Integer, TStrings*,
                               TStrings*, bool& Raise) {
      ++Reported;
      if (Swallow) Raise = false;
    });
  }
  void TearDown() override {
    monitor_dsql_prepare = nullptr;
    Session->SetOnError(nullptr);
    QueryDbTest::TearDown();
  }
  // The server refuses every statement that reads a row by its key (the row-by-key condition
  // names its key parameter BIND_0), as it refuses a column it does not know.
  void RefuseRowByKeyPrepare() {
    monitor_dsql_prepare = [](TDA_ClientLib* L, ISC_STATUS* St, auto* Tr, auto* Stmt, auto Len,
                              const char* Sql, auto Dialect, auto* Da) -> ISC_STATUS {
      if (Sql && std::strstr(Sql, "BIND_0")) {
        St[0] = isc_arg_gds;
        St[1] = DsqlError;
        St[2] = isc_arg_gds;
        St[3] = ColumnUnknown;
        St[4] = isc_arg_end;
        return DsqlError;
      }
      return L->isc_dsql_prepare(St, Tr, Stmt, Len, Sql, Dialect, Da);
    };
  }
  bool Swallow = false;
  int Reported = 0;
};

}  // namespace

// The row-by-key cursors prepare on the server with the query when the query fetches keys only,
// or when a custom row select replaces theirs: a refusal there is the query's own.
TEST_F(RowCursorRefusedDbTest, ARefusedRowCursorFailsThePrepareOfTheQuery) {
  struct TCase {
    const char* Name;
    bool KeyMode;
    const char16_t* CustomKeySelect;  // a row select naming a column the table lacks
  };
  const TCase Cases[] = {
      {"keys only, refused", true, nullptr},
      {"custom row select naming a missing column", false,
       u"SELECT ID, NOPE FROM ORGS WHERE ID = ?/* BIND_0 */"},
  };
  for (const TCase& C : Cases)
    for (const bool Pass : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Pass ? ", let pass" : ", raised"));
      Swallow = Pass;
      Reported = 0;
      TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
      auto Free = OnScopeExit([&] {
        monitor_dsql_prepare = nullptr;
        Q->Free();
      });
      Q->KeyLinks()->SetText(u"ORGS.ID");
      Q->SetFetchWholeRows(!C.KeyMode);
      if (C.CustomKeySelect) {
        TDA_StringList L;
        L.SetText(C.CustomKeySelect);
        Q->SetSQLCustomKeySelect(&L);
      } else {
        RefuseRowByKeyPrepare();
      }
      if (Pass) {
        Q->Prepare();
        EXPECT_GE(Reported, 1);
        EXPECT_FALSE(Q->Prepared());
        EXPECT_FALSE(Q->FieldsCursor()->Prepared());
        // Opening says it cannot prepare, as for the query's own refused text; before, the query
        // opened and its first row read stopped on a cursor that was never prepared.
        EXPECT_THROW(Q->Open(), EDA_StatementError);
      } else {
        EXPECT_THROW(Q->Open(), EDA_ISCError);
        EXPECT_EQ(Reported, 1);
        EXPECT_FALSE(Q->Prepared());
      }
      EXPECT_FALSE(Q->Active());
      // Once the server accepts the statements, the same query opens and reads its rows.
      monitor_dsql_prepare = nullptr;
      if (C.CustomKeySelect) {
        TDA_StringList L;
        L.SetText(u"SELECT ID, NAME FROM ORGS WHERE ID = ?/* BIND_0 */");
        Q->SetSQLCustomKeySelect(&L);
      }
      Q->Open();
      ASSERT_TRUE(Q->Active());
      EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"org 1");
      Q->Next();
      EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"org 2");
    }
}

// A re-prepare keeps the query's previous preparation when its own text is refused; one whose
// row-by-key cursor must be prepared again and is refused, let pass, cannot keep it: the query
// has no cursor left to read its rows through.
TEST_F(RowCursorRefusedDbTest, ARefusedRowCursorOnARePrepareUnpreparesTheQuery) {
  Swallow = true;
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  auto Free = OnScopeExit([&] { Q->Free(); });
  Q->KeyLinks()->SetText(u"ORGS.ID");
  Q->SetFetchWholeRows(false);
  Q->Prepare();
  ASSERT_TRUE(Q->Prepared());
  Q->FieldsCursor()->Unprepare();
  RefuseRowByKeyPrepare();
  Q->InvalidateSQL();
  Q->Prepare();
  EXPECT_GE(Reported, 1);
  EXPECT_FALSE(Q->Prepared());
  EXPECT_THROW(Q->Open(), EDA_StatementError);
  EXPECT_FALSE(Q->Active());
  monitor_dsql_prepare = nullptr;
  Q->Open();
  ASSERT_TRUE(Q->Active());
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"org 1");
}

// Reading whole rows, the row-by-key cursors reach the server only when one row must be read
// again. Refused there and let pass, the row is left as it was, unread and still stale: the
// cursor that was never prepared is neither bound nor executed.
TEST_F(RowCursorRefusedDbTest, ARowReadAgainThroughARefusedCursorIsNotRead) {
  for (const bool Pass : {false, true}) {
    SCOPED_TRACE(Pass ? "let pass" : "raised");
    Swallow = Pass;
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    auto Free = OnScopeExit([&] {
      monitor_dsql_prepare = nullptr;
      Q->Free();
    });
    Q->KeyLinks()->SetText(u"ORGS.ID");
    Q->Open();
    Q->Next();
    ASSERT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"org 2");
    RefuseRowByKeyPrepare();
    Reported = 0;
    TDA_Node* N = Q->NodeList()->CurRef().Node;
    if (Pass) {
      // Let pass, the read answers that the row is still there (false would have the dataset
      // drop it from its buffer), unread and still stale.
      EXPECT_TRUE(Q->FieldsCursor()->QuickFetch(N, true, false, false));
      // The refusal alone was reported: no execution of an unprepared statement followed.
      EXPECT_EQ(Reported, 1);
    } else {
      EXPECT_THROW(Q->FieldsCursor()->QuickFetch(N, true, false, false), EDA_ISCError);
      EXPECT_EQ(Reported, 1);
    }
    EXPECT_FALSE(Q->FieldsCursor()->HavePrepare());
    // The row as it was fetched stays.
    EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"org 2");
    // Accepted again, the next read goes to the server and finds the row.
    monitor_dsql_prepare = nullptr;
    EXPECT_TRUE(Q->FieldsCursor()->QuickFetch(N, true, false, false));
    EXPECT_TRUE(Q->FieldsCursor()->HavePrepare());
    EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"org 2");
  }
}
