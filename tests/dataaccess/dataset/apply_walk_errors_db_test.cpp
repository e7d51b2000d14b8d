// An apply of several cached edits where a later row's write is refused (another writer changed
// the row meanwhile) after an earlier row was written in the same walk, or in an earlier walk.
// Whatever the error handler answers, the refused row keeps the user's change: an ignored write
// is read again with the merge (the change stays, the server's values become the old ones) and
// written; a row retried and then skipped, or failed, stays pending with its change shown, and
// the next apply writes it. What the server holds is checked after a commit and a rollback, the
// dataset fetching whole rows or only the keys.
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

class ApplyWalkErrorsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE AW (ID INTEGER NOT NULL PRIMARY KEY, "
                    "NAME VARCHAR(20) CHECK (NAME IS NULL OR NAME <> 'chk'), NOTE VARCHAR(20));"
                    "CREATE EXCEPTION AW_REFUSED 'this row is refused';";
    for (int i = 1; i <= 80; ++i)
      S += "INSERT INTO AW VALUES (" + std::to_string(i) + ", 'n', 'o');";
    auto& Db = CreateDatabase({.Script = S});
    // A trigger body has semicolons of its own: it goes in one piece.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER AW_BU FOR AW BEFORE UPDATE AS BEGIN "
            "IF (NEW.NAME = 'trg') THEN EXCEPTION AW_REFUSED; END");
    Db.Commit(T);
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db);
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
  // NAME|NOTE of a stored row as the dataset's transaction sees it.
  std::string Stored(Integer Id) {
    auto* R = new TDA_BDataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT NAME, NOTE FROM AW WHERE ID = " + IntToStr(Id));
    R->Open();
    const String S = R->Eof() ? String(u"-")
                              : R->FieldByName(u"NAME")->GetAsString() + u"|" +
                                    R->FieldByName(u"NOTE")->GetAsString();
    delete R;
    return StringToUtf8(S);
  }
  // The NAME the dataset shows for a row.
  static std::string Shown(TDA_BDataset* D, Integer Id) {
    D->First();
    while (!D->Eof() && D->FieldByName(u"ID")->GetAsInteger() != Id) D->Next();
    if (D->Eof()) return "-";
    return StringToUtf8(D->FieldByName(u"NAME")->GetAsString());
  }
  // The cached edits not written in the open transaction (the count holds the applied ones too).
  static Integer Pending(TDA_BDataset* D) {
    return D->CachedEditCount() - D->CachedEditAppliedCount();
  }
  static void EditName(TDA_BDataset* D, Integer Id, const String& Name) {
    D->First();
    while (!D->Eof() && D->FieldByName(u"ID")->GetAsInteger() != Id) D->Next();
    ASSERT_FALSE(D->Eof());
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

enum class TAnswer { Ignore, RetryThenSkip, Fail };

struct TCase {
  const char* Name;
  TAnswer Answer;
  // The refused row is written in the first apply (the handler's ignore merges it).
  bool WrittenFirst;
};
const TCase Cases[] = {
    {"ignore", TAnswer::Ignore, true},
    {"retry, then skip", TAnswer::RetryThenSkip, false},
    {"fail", TAnswer::Fail, false},
};

}  // namespace

// Row A is written first; row B's write is refused since another writer changed its NAME. The
// handler's ignore has B merged and written with the user's value; retry-then-skip and fail leave
// B pending with its change shown, and the next apply, its handler answering ignore, writes it
// (its first write is B's, after the earlier apply wrote A).
// Every row holds the user's value on the server at the end, after a commit; after a rollback
// the changes are pending again and written by the apply after it.
TEST_F(ApplyWalkErrorsDbTest, ARefusedRowAfterAWrittenOneKeepsItsChange) {
  Integer Id = 0;
  for (const bool WholeRows : {true, false})
    for (const bool Commit : {true, false})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys") +
                     (Commit ? ", commit" : ", rollback"));
        const Integer A = ++Id, B = ++Id;
        auto* D = new TDA_BDataset(Session);
        auto Free = OnScopeExit([&] { delete D; });
        D->SetConnection(Db);
        D->SetTransaction(Tr);
        D->SetSQLText(u"SELECT ID, NAME, NOTE FROM AW ORDER BY ID");
        D->KeyLinks()->SetText(u"AW.ID");
        D->SetFetchWholeRows(WholeRows);
        D->SetRequestLive(true);
        D->SetCachedUpdates(true);
        D->SetCachedUpdatesUpdateModeEdit(umModWhereMod);
        TAnswer Answer = C.Answer;
        Integer Asked = 0;
        D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& Act) {
          ++Asked;
          switch (Answer) {
            case TAnswer::Ignore: Act = uacIgnore; break;
            case TAnswer::RetryThenSkip: Act = Asked == 1 ? uacRetry : uacSkip; break;
            case TAnswer::Fail: Act = uacFail; break;
          }
        });
        D->Open();
        EditName(D, A, u"a");
        EditName(D, B, u"mine");
        RunElsewhere(u"UPDATE AW SET NAME = 'theirs' WHERE ID = " + IntToStr(B));
        if (C.Answer == TAnswer::Fail)
          EXPECT_ANY_THROW(D->ApplyUpdates());
        else
          EXPECT_NO_THROW(D->ApplyUpdates());
        EXPECT_GE(Asked, 1);
        EXPECT_EQ(Shown(D, B), "mine") << "the refused row shows its change";
        EXPECT_EQ(Stored(A), "a|o");
        EXPECT_EQ(Stored(B), C.WrittenFirst ? "mine|o" : "theirs|o");
        EXPECT_EQ(Pending(D), C.WrittenFirst ? 0 : 1) << "pending";
        if (!C.WrittenFirst) {
          // The next apply (a skipped row is let in again first): its first write is B's,
          // refused again, ignored and merged.
          D->UnskipUpdates();
          Answer = TAnswer::Ignore;
          EXPECT_NO_THROW(D->ApplyUpdates());
          EXPECT_EQ(Shown(D, B), "mine");
          EXPECT_EQ(Stored(B), "mine|o");
          EXPECT_EQ(Pending(D), 0) << "pending";
        }
        if (Commit) {
          Tr->Commit();
        } else {
          Tr->Rollback();
          EXPECT_EQ(Stored(A), "n|o");
          EXPECT_EQ(Stored(B), "theirs|o");
          EXPECT_EQ(Shown(D, A), "a");
          EXPECT_EQ(Shown(D, B), "mine");
          EXPECT_EQ(Pending(D), 2) << "pending again";
          Answer = TAnswer::Ignore;
          D->UnskipUpdates();
          EXPECT_NO_THROW(D->ApplyUpdates());
          EXPECT_EQ(Pending(D), 0) << "pending";
          Tr->Commit();
        }
        EXPECT_EQ(Stored(A), "a|o");
        EXPECT_EQ(Stored(B), "mine|o");
        EXPECT_EQ(Shown(D, B), "mine");
        if (Tr->Started()) Tr->Commit();
      }
}

// A later row's write refused by the server whatever it is read as: a trigger raising, a check
// constraint. The handler's ignore has the row read again and written again, its change kept, so
// it is refused each time until the walk gives up on it: the apply fails, the row shows its
// change and stays pending, and the server holds the row as before. Merged as a written row
// (the server's values over the change), the write went through with the server's values and
// the change was lost with no error, counted applied.
TEST_F(ApplyWalkErrorsDbTest, ARowTheServerRefusesIsNotWrittenWithTheServersValues) {
  Integer Id = 40;
  for (const bool WholeRows : {true, false})
    for (const char16_t* Value : {u"trg", u"chk"})
      for (const TAnswer Answer : {TAnswer::Ignore, TAnswer::RetryThenSkip, TAnswer::Fail}) {
        SCOPED_TRACE(StringToUtf8(Value) + (WholeRows ? ", whole rows" : ", keys") + ", answer " +
                     std::to_string(static_cast<int>(Answer)));
        const Integer A = ++Id, B = ++Id;
        auto* D = new TDA_BDataset(Session);
        auto Free = OnScopeExit([&] { delete D; });
        D->SetConnection(Db);
        D->SetTransaction(Tr);
        D->SetSQLText(u"SELECT ID, NAME, NOTE FROM AW ORDER BY ID");
        D->KeyLinks()->SetText(u"AW.ID");
        D->SetFetchWholeRows(WholeRows);
        D->SetRequestLive(true);
        D->SetCachedUpdates(true);
        Integer Asked = 0;
        D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& Act) {
          ++Asked;
          switch (Answer) {
            case TAnswer::Ignore: Act = uacIgnore; break;
            case TAnswer::RetryThenSkip: Act = Asked == 1 ? uacRetry : uacSkip; break;
            case TAnswer::Fail: Act = uacFail; break;
          }
        });
        D->Open();
        EditName(D, A, u"a");
        EditName(D, B, Value);
        if (Answer == TAnswer::RetryThenSkip)
          EXPECT_NO_THROW(D->ApplyUpdates());
        else
          EXPECT_ANY_THROW(D->ApplyUpdates());
        EXPECT_EQ(Shown(D, B), StringToUtf8(Value)) << "the refused row shows its change";
        EXPECT_EQ(Stored(A), "a|o");
        EXPECT_EQ(Stored(B), "n|o");
        EXPECT_EQ(Pending(D), 1) << "pending";
        EXPECT_EQ(D->CachedEditAppliedCount(), 1) << "applied";
        // The refused value given up, the next apply writes the row's other change.
        D->UnskipUpdates();
        EditName(D, B, u"mine");
        EXPECT_NO_THROW(D->ApplyUpdates());
        EXPECT_EQ(Pending(D), 0) << "pending";
        Tr->Commit();
        EXPECT_EQ(Stored(A), "a|o");
        EXPECT_EQ(Stored(B), "mine|o");
        EXPECT_EQ(Shown(D, B), "mine");
        if (Tr->Started()) Tr->Commit();
      }
}
