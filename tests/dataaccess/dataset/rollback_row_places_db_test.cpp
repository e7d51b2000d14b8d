// A new row applied in the open transaction, then the transaction ended by a lose point or a
// retaining rollback while the dataset stays open: the row is pending again where it stood, and
// the filter decides whether it shows, as for any cached new row brought back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "cached_counts.h"
#include "query_db_fixture.h"

namespace {

// Rows 10, 20, ..., 100, named n10 ... n100.
std::string Script() {
  std::string S = "CREATE TABLE RP (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
  for (int i = 10; i <= 100; i += 10)
    S += "INSERT INTO RP VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  return S;
}

std::string Row(Integer Id, const std::string& Name) { return std::to_string(Id) + ":" + Name; }

// The seeded rows as "id:name,...", with Add put right after the row keyed After (-1: last).
std::string Seeded(const std::string& Add = "", Integer After = -1) {
  std::string S;
  for (Integer i = 10; i <= 100; i += 10) {
    S += (S.empty() ? "" : ",") + Row(i, "n" + std::to_string(i));
    if (!Add.empty() && i == After) S += "," + Add;
  }
  if (!Add.empty() && After < 0) S += "," + Add;
  return S;
}

class RollbackRowPlacesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }

  TDA_Query* NewCached(bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RP ORDER BY ID");
    Q->KeyLinks()->SetText(u"RP.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO RP (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE RP SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM RP WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    return Q;
  }

  static std::string Listed(TDA_Dataset* D) {
    std::string S;
    for (D->First(); !D->Eof(); D->Next())
      S += (S.empty() ? "" : ",") + Row(D->FieldByName(u"ID")->GetAsInteger(),
                                        StringToUtf8(D->FieldByName(u"NAME")->GetAsString()));
    return S;
  }

  std::string Server() {
    TDA_Cursor S(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(u"SELECT ID, NAME FROM RP ORDER BY ID");
    S.Open();
    std::string R;
    for (; !S.Eof(); S.Next())
      R += (R.empty() ? "" : ",") + Row(S.Fields()->ColumnAt(0)->GetAsInteger(),
                                        StringToUtf8(S.Fields()->ColumnAt(1)->GetAsString()));
    return R;
  }

  static bool GoTo(TDA_Dataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) return true;
    return false;
  }

  void Reseed() {
    if (Tr->Started()) Tr->Rollback();
    Run(u"DELETE FROM RP");
    for (int i = 10; i <= 100; i += 10)
      Run(u"INSERT INTO RP VALUES (" + IntToStr(i) + u", 'n" + IntToStr(i) + u"')");
    Tr->Commit();
  }
};

}  // namespace

// Refreshed in the transaction before the insert (so read again by the end), the row inserted
// after row 50 under a key that sorts last and applied: a lose point or a retaining rollback
// leaves it pending after row 50, where the user put it, and the next apply writes it once.
TEST_F(RollbackRowPlacesDbTest, AnAppliedNewRowKeepsItsPlaceThroughARetainingEndOfARefreshedDataset) {
  for (const bool WholeRows : {true, false})
    for (const bool LosePoint : {true, false}) {
      SCOPED_TRACE(std::string(LosePoint ? "a lose point" : "a retaining rollback") +
                   (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewCached(WholeRows);
      Q->Open();
      Q->Refresh();
      ASSERT_TRUE(GoTo(Q, 60));
      Q->Insert();
      Q->FieldByName(u"ID")->SetAsInteger(999);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      Q->Post();
      Q->ApplyUpdates();
      try {
        LosePoint ? Tr->LosePoint() : Tr->RollbackRetaining();
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the end raised: " << E.what();
      }
      EXPECT_EQ(Listed(Q), Seeded(Row(999, "new"), 50));
      EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
      EXPECT_EQ(Server(), Seeded()) << "the server's rows";
      Q->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Server(), Seeded(Row(999, "new"))) << "the server's rows at the end";
      EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
      delete Q;
      Reseed();
    }
}

// Opened again after the apply and not read to the row (its key sorts last), then a retaining
// rollback with the rows still being read: the row comes back as the filter says. Hidden by the
// filter, it is not listed but pending; the filter off, it is listed last.
TEST_F(RollbackRowPlacesDbTest, AParkedAppliedNewRowFollowsTheFilterThroughARetainingRollback) {
  for (const bool WholeRows : {true, false})
    for (const bool Hidden : {true, false}) {
      SCOPED_TRACE(std::string(Hidden ? "hidden by the filter" : "shown") +
                   (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewCached(WholeRows);
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
      });
      Q->SetFiltered(true);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, 60));
      Q->Insert();
      Q->FieldByName(u"ID")->SetAsInteger(999);
      Q->FieldByName(u"NAME")->SetAsString(Hidden ? u"hidden" : u"new");
      Q->Post();
      Q->ApplyUpdates();
      Q->Close();
      Q->Open();
      try {
        Tr->RollbackRetaining();
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the end raised: " << E.what();
      }
      const std::string Added = Row(999, Hidden ? "hidden" : "new");
      EXPECT_EQ(Listed(Q), Hidden ? Seeded() : Seeded(Added)) << "filtered";
      EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
      Q->SetFiltered(false);
      EXPECT_EQ(Listed(Q), Seeded(Added)) << "the filter off";
      Q->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Server(), Seeded(Added)) << "the server's rows at the end";
      delete Q;
      Reseed();
    }
}

// A new row put in first of all and applied, then a retaining rollback while the rows are still
// being read: not read again since, read again from the start (the server now gives it first)
// or read again and moved on a few rows. It is pending again, listed once, first, and First lands
// on it; the next apply writes it once.
TEST_F(RollbackRowPlacesDbTest, AnAppliedFirstRowComesBackFirstThroughARetainingRollbackMidRead) {
  enum class TRead { AsItWas, Reopened, ReopenedAndMoved };
  const std::string Back = Row(5, "new") + "," + Seeded();
  for (const bool WholeRows : {true, false})
    for (const TRead Read : {TRead::AsItWas, TRead::Reopened, TRead::ReopenedAndMoved}) {
      SCOPED_TRACE(std::string(Read == TRead::AsItWas    ? "not read again"
                               : Read == TRead::Reopened ? "reopened"
                                                         : "reopened and moved on") +
                   (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewCached(WholeRows);
      Q->Open();
      Q->First();
      Q->Insert();
      Q->FieldByName(u"ID")->SetAsInteger(5);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      Q->Post();
      Q->ApplyUpdates();
      if (Read != TRead::AsItWas) {
        Q->Close();
        Q->Open();
        if (Read == TRead::ReopenedAndMoved) {
          Q->Next();
          Q->Next();
        }
      }
      try {
        Tr->RollbackRetaining();
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the end raised: " << E.what();
      }
      Q->First();
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 5) << "where First lands";
      EXPECT_EQ(Listed(Q), Back);
      EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
      EXPECT_EQ(Server(), Seeded()) << "the server's rows";
      Q->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Server(), Back) << "the server's rows at the end";
      delete Q;
      Reseed();
    }
}
