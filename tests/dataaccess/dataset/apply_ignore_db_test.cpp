// A cached edit whose write the server refuses because another writer changed or deleted the row
// meanwhile, with an error handler that answers ignore: the row is read again and merged (the
// user's change stays, the server's values become the old ones), so the next write goes through.
// The handler is asked at most once, the cached value is what the server holds, and the row
// counts as applied; a row the other writer deleted is inserted again.
#include <gtest/gtest.h>

#include <string>

#include "DA_BDataset.h"
#include "DA_Database.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "cached_counts.h"

namespace {

class ApplyIgnoreDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE IG (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                    "NOTE VARCHAR(20));";
    for (int i = 1; i <= 20; ++i)
      S += "INSERT INTO IG VALUES (" + std::to_string(i) + ", 'n', 'o');";
    CreateDatabase({.Script = S});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db);
    // The other writer's commit is seen by the dataset's own transaction.
    Tr->SetIsolation(tiCommitted);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  void RunElsewhere(const String& Sql) {
    auto* Cn = NewConnection({.CharSet = u"", .Connect = true});
    auto* T = NewTransaction(Cn);
    {
      TDA_Statement S(nullptr);
      S.SetSession(Session);
      S.SetConnection(Cn);
      S.SetTransaction(T);
      S.SetSQLText(Sql);
      S.ExecSQL();
    }
    T->Commit();
    delete T;
    delete Cn;
  }
  // NAME|NOTE of a stored row as the dataset's transaction sees it ("-" when it is gone).
  String Stored(Integer Id) {
    auto* R = new TDA_BDataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT NAME, NOTE FROM IG WHERE ID = " + IntToStr(Id));
    R->Open();
    const String S = R->Eof() ? String(u"-")
                              : R->FieldByName(u"NAME")->GetAsString() + u"|" +
                                    R->FieldByName(u"NOTE")->GetAsString();
    delete R;
    return S;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

struct TOther {
  const char* Name;
  const char16_t* Sql;  // %d: the row's ID
  // The server's NAME|NOTE afterwards, writing the modified columns or all of them (all of
  // them keep the cached values: the mode writes the row as the cache holds it).
  const char16_t* Final;
  const char16_t* FinalAll;
};
const TOther Others[] = {
    {"the other writer changed the same column", u"UPDATE IG SET NAME = 'theirs' WHERE ID = ",
     u"mine|o", u"mine|o"},
    {"the other writer changed another column", u"UPDATE IG SET NOTE = 'theirs' WHERE ID = ",
     u"mine|theirs", u"mine|o"},
    {"the other writer deleted the row", u"DELETE FROM IG WHERE ID = ", u"mine|o", u"mine|o"},
};

}  // namespace

TEST_F(ApplyIgnoreDbTest, AnIgnoredWriteIsReadAgainWithTheMergeAndWritten) {
  Integer Id = 0;
  for (const TDA_UpdateMode Mode : {umModWhereMod, umAllWhereAll})
    for (const TOther& O : Others) {
      SCOPED_TRACE(std::string(O.Name) + (Mode == umModWhereMod ? ", modified columns" : ", all"));
      ++Id;
      auto* D = new TDA_BDataset(Session);
      auto Free = OnScopeExit([&] { delete D; });
      D->SetConnection(Db);
      D->SetTransaction(Tr);
      D->SetSQLText(u"SELECT ID, NAME, NOTE FROM IG ORDER BY ID");
      D->KeyLinks()->SetText(u"IG.ID");
      D->SetRequestLive(true);
      D->SetCachedUpdates(true);
      D->SetCachedUpdatesUpdateModeEdit(Mode);
      D->SetCachedUpdatesUpdateModeInsert(Mode);
      Integer Asked = 0;
      D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        ++Asked;
        A = uacIgnore;
      });
      D->Open();
      D->First();
      while (!D->Eof() && D->FieldByName(u"ID")->GetAsInteger() != Id) D->Next();
      ASSERT_FALSE(D->Eof());
      D->Edit();
      D->FieldByName(u"NAME")->SetAsString(u"mine");
      D->Post();
      RunElsewhere(O.Sql + IntToStr(Id));
      EXPECT_NO_THROW(D->ApplyUpdates());
      EXPECT_LE(Asked, 1);
      EXPECT_EQ(StringToUtf8(Stored(Id)), StringToUtf8(Mode == umAllWhereAll ? O.FinalAll : O.Final));
      const auto C = testsupport::Counts(D);
      EXPECT_EQ(C[1] + C[4] + C[7], 1) << "applied";
      Tr->Commit();
    }
}

// A cached delete of a row that is gone by the time the delete is written, the dataset fetching
// whole rows or only the keys. Gone because another writer deleted and committed it, or because
// the program itself deleted it inside the transaction the dataset writes in, before that
// transaction ends (its own statement, as a program does that clears the rows under a master row
// it deletes); the dataset then reads in that transaction or in one of its own, the row gone
// where the delete is written either way. Without a handler the delete finds no row and the
// apply fails with the row still pending (the user learns the row was gone); a handler that
// answers ignore has the row read again, found gone, and the delete counts as applied once,
// without a second error.
TEST_F(ApplyIgnoreDbTest, ACachedDeleteOfARowGoneFailsUnlessIgnoredThenCountsApplied) {
  enum TGoneBy {
    OtherWriter,  // another connection deletes and commits; the dataset scrolls to its row
    Program,      // a statement in the writing transaction; the dataset locates its row
  };
  struct TCase {
    const char* Name;
    TGoneBy GoneBy;
    bool WholeRows;
    bool Ignore;
    bool ReadsElsewhere;  // the dataset reads in a transaction other than the one it writes in
    Integer Id;
  } Cases[] = {
      {"another writer, whole rows, no handler", OtherWriter, true, false, false, 11},
      {"another writer, whole rows, ignored", OtherWriter, true, true, false, 12},
      {"another writer, keys only, no handler", OtherWriter, false, false, false, 13},
      {"another writer, keys only, ignored", OtherWriter, false, true, false, 14},
      {"the program, one transaction, whole rows, ignored", Program, true, true, false, 16},
      {"the program, one transaction, keys only, ignored", Program, false, true, false, 17},
      {"the program, reads elsewhere, whole rows, ignored", Program, true, true, true, 18},
      {"the program, reads elsewhere, keys only, ignored", Program, false, true, true, 19},
      {"the program, reads elsewhere, whole rows, no handler", Program, true, false, true, 20},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    TDA_Transaction* Reads = K.ReadsElsewhere ? NewTransaction(Db) : Tr;
    if (K.ReadsElsewhere) Reads->SetIsolation(tiCommitted);
    auto* D = new TDA_BDataset(Session);
    auto Free = OnScopeExit([&] {
      delete D;
      if (Reads != Tr) {
        if (Reads->Started()) Reads->Rollback();
        delete Reads;
      }
    });
    D->SetConnection(Db);
    D->SetTransaction(Reads);
    if (K.ReadsElsewhere) D->SetTransactionForUpdates(Tr);
    D->SetSQLText(u"SELECT ID, NAME, NOTE FROM IG ORDER BY ID");
    D->KeyLinks()->SetText(u"IG.ID");
    D->SetFetchWholeRows(K.WholeRows);
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    Integer Asked = 0;
    if (K.Ignore)
      D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind Kind, TDA_UpdateAction& A) {
        EXPECT_EQ(Kind, ukiDelete);
        ++Asked;
        A = uacIgnore;
      });
    D->Open();
    if (K.GoneBy == OtherWriter) {
      D->First();
      while (!D->Eof() && D->FieldByName(u"ID")->GetAsInteger() != K.Id) D->Next();
      ASSERT_FALSE(D->Eof());
    } else {
      ASSERT_TRUE(D->Locate(u"ID", Variant(K.Id), {}));
    }
    D->Delete();
    if (K.GoneBy == OtherWriter) {
      RunElsewhere(u"DELETE FROM IG WHERE ID = " + IntToStr(K.Id));
    } else {
      TDA_Statement S(nullptr);
      S.SetSession(Session);
      S.SetConnection(Db);
      S.SetTransaction(Tr);
      S.SetSQLText(u"DELETE FROM IG WHERE ID = " + IntToStr(K.Id));
      S.ExecSQL();
    }
    const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
    const auto C = testsupport::Counts(D);
    if (K.Ignore) {
      EXPECT_EQ(Msg, "(no exception)");
      EXPECT_EQ(Asked, 1);
      EXPECT_EQ(C[7], 1) << "the delete counts as applied";
    } else {
      EXPECT_NE(Msg.find("Record was not located to delete"), std::string::npos) << Msg;
      EXPECT_EQ(C[7], 0) << "a delete that found no row is not applied";
      EXPECT_TRUE(D->GetUpdatesPending()) << "the failed delete was dropped";
    }
    EXPECT_EQ(StringToUtf8(Stored(K.Id)), "-");
    if (D->GetUpdatesPending()) D->CancelUpdates();
    Tr->Rollback();
  }
}
