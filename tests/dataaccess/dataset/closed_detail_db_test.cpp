// A detail closed while its master has a new row: the rows it wrote to the server under that row
// keep the row from being taken back, also when it writes in a transaction other than the one it
// reads in, and its cached rows not applied go along with a row taken back as an open detail's
// do. Beside it, the record count over a row changed around an apply while the buffer holds only
// the first rows of a longer result. Each case reads the rows the server holds with a cursor of
// its own, in whole rows and in key mode.
#include <gtest/gtest.h>

#include <string>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

constexpr int Seeded = 60;

std::string Script() {
  std::string S =
      "CREATE TABLE MM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
      "CREATE TABLE MDN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));"
      "CREATE TABLE AR (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
  for (int i = 1; i <= Seeded; ++i)
    S += "INSERT INTO AR VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  return S;
}

bool Refused(const std::string& Msg) {
  return Msg.find(StringToUtf8(E_CannotCancelWithPostedDetails)) != std::string::npos;
}

class ClosedDetailDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  Integer Count(const String& Sql) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    S->Open();
    const Integer N = S->Fields()->ColumnAt(0)->GetAsInteger();
    delete S;
    return N;
  }
  TDA_Query* Make(const String& T, const String& Cols, const String& Params, const String& Sets,
                  bool KeyMode) {
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(!KeyMode);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T + u" (" + Cols + u") VALUES (" + Params + u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + T + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    return Q;
  }
  // A cached master over MM and its detail over MDN, both open.
  void MakePair(bool KeyMode, bool DetailCached, TDA_Transaction* DetailWrites = nullptr) {
    M = Make(u"MM", u"ID, N", u":ID, :N", u"N = :N", KeyMode);
    M->SetCachedUpdates(true);
    D = Make(u"MDN", u"ID, MID, N", u":ID, :MID, :N", u"N = :N", KeyMode);
    D->MasterLinks()->SetText(u"MID=ID");
    D->SetCachedUpdates(DetailCached);
    if (DetailWrites) D->SetTransactionForUpdates(DetailWrites);
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  void FreePair() {
    delete D;
    delete M;
    D = M = nullptr;
  }
  void Clear() {
    Run(u"DELETE FROM MDN");
    Run(u"DELETE FROM MM");
    Tr->Commit();
  }
  static void Add(TDA_Query* Q, Integer Id, const String& Name) {
    Q->Append();
    Q->FieldByName(u"ID")->SetAsInteger(Id);
    Q->FieldByName(u"N")->SetAsString(Name);
    Q->Post();
  }
  std::string TakeBack(bool Cancel) {
    return StringToUtf8(testsupport::MessageOf([&] {
      if (Cancel)
        M->CancelUpdates();
      else
        M->RevertRecord();
    }));
  }
  TDA_Query* M = nullptr;
  TDA_Query* D = nullptr;
};

// A detail that reads in one transaction and writes in another has its rows under the new master
// row in the one it writes in: the closed detail is asked there, and refuses the take-back.
TEST_F(ClosedDetailDbTest, AClosedDetailWritingInAnotherTransactionRefusesTheTakeBack) {
  for (bool KeyMode : {false, true})
    for (bool DetailCached : {false, true}) {
      SCOPED_TRACE(std::string(DetailCached ? "applied" : "posted") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      TDA_Transaction* Writes = NewTransaction(Db);
      MakePair(KeyMode, DetailCached, Writes);
      Add(M, 70, u"new");
      Add(D, 71, u"d");
      if (DetailCached) D->ApplyUpdates();
      ASSERT_TRUE(Writes->Started());
      D->Close();
      EXPECT_TRUE(Refused(TakeBack(false)));
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 70) << "the master row was taken back";
      Writes->Commit();
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), 1);
      Tr->Commit();
      FreePair();
    }
}

// The record count over a row changed around an apply, taken while the buffer holds only the
// first rows of the result (the row is the first one; the rest are not read): after every step
// it is the number of rows the dataset lists. Letters: I insert, N edit, K key edit, D delete,
// V revert, U CancelUpdates, A apply, O Close+Open, R Refresh. The count is taken after every
// step without reading the rows on; the rows are listed only after the last step of a prefix,
// so that each prefix is run from the start.
TEST_F(ClosedDetailDbTest, TheRecordCountOverAnAppliedRowWithRowsNotAllReadIsTheRowsListed) {
  const char* S[] = {"IAO", "IAOD", "IAODU", "IAOV", "IAOVR", "IAOVU", "IAONV", "IAONU",
                     "IAODR", "IAODO", "IAOND", "NAOD", "NAODU", "NAODR", "KAOD", "KAODU",
                     "NAONV", "DAO", "DAOU", "IAOVA", "IAODA", "NAODA"};
  Integer Next = 0;
  for (const bool WholeRows : {true, false})
    for (const char* Script : S)
      for (std::size_t Upto = 1; Upto <= std::char_traits<char>::length(Script); ++Upto) {
        const std::string Prefix(Script, Upto);
        SCOPED_TRACE(Prefix + (WholeRows ? "" : ", key mode"));
        Next -= 10;
        Integer Key = Next;
        if (Script[0] != 'I') {
          Run(u"INSERT INTO AR VALUES (" + IntToStr(Next) + u", 'n0')");
          Tr->Commit();
        }
        TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM AR ORDER BY ID");
        Q->KeyLinks()->SetText(u"AR.ID");
        Q->SetRequestLive(true);
        Q->GetInsertSQL()->SetText(u"INSERT INTO AR (ID, NAME) VALUES (:ID, :NAME)");
        Q->GetEditSQL()->SetText(u"UPDATE AR SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
        Q->GetDeleteSQL()->SetText(u"DELETE FROM AR WHERE ID = :OLD_ID");
        Q->SetCachedUpdates(true);
        Q->SetFetchWholeRows(WholeRows);
        Q->Open();
        const auto GoFirst = [&] {
          Q->First();
          ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Key);
        };
        Int64 Counted = -1;
        for (std::size_t Step = 0; Step < Upto; ++Step) {
          switch (Script[Step]) {
            case 'I':
              Q->Append();
              Q->FieldByName(u"ID")->SetAsInteger(Key);
              Q->FieldByName(u"NAME")->SetAsString(u"i");
              Q->Post();
              break;
            case 'N':
            case 'K':
              GoFirst();
              Q->Edit();
              if (Script[Step] == 'K') {
                Key -= 1;
                Q->FieldByName(u"ID")->SetAsInteger(Key);
              }
              Q->FieldByName(u"NAME")->SetAsString(u"s");
              Q->Post();
              break;
            case 'D':
              GoFirst();
              Q->Delete();
              break;
            case 'V':
              GoFirst();
              Q->RevertRecord();
              break;
            case 'U': Q->CancelUpdates(); break;
            case 'A': Q->ApplyUpdates(); break;
            case 'R': Q->Refresh(); break;
            case 'O':
              Q->Close();
              Q->Open();
              break;
          }
          Counted = Q->RecordCount();
        }
        // The rows after the first are not read once the dataset was opened again.
        if (Prefix.find('O') != std::string::npos && Prefix.back() != 'U')
          EXPECT_FALSE(Q->GetBufferHasEof()) << "every row was read before the count";
        Int64 Listed = 0;
        for (Q->First(); !Q->Eof(); Q->Next()) ++Listed;
        EXPECT_EQ(Counted, Listed);
        Q->CancelUpdates();
        Tr->Rollback();
        delete Q;
        if (Script[0] != 'I') {
          Run(u"DELETE FROM AR WHERE ID <= 0");
          Tr->Commit();
        }
      }
}

}  // namespace
