// Prior on a one-way cursor changing a row (an edit or an insert not yet posted): the change is
// posted as any move posts it, and the cursor then stands where Prior from the posted row
// stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::GoTo;
using rowwalks::Here;
using rowwalks::NoException;
using rowwalks::Raised;

class OneWayPriorFromChangeDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE PC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (char C = 'a'; C <= 'f'; ++C)
      S += "INSERT INTO PC VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    CreateDatabase({.Script = S});
  }
  TDA_Query* NewCursor(bool OneWay, bool KeyMode, bool Cached) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM PC ORDER BY ID");
    Q->KeyLinks()->SetText(u"PC.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO PC (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE PC SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM PC WHERE ID = :OLD_ID");
    Q->SetUnidirectional(OneWay);
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetCachedUpdates(Cached);
    return Q;
  }
  // Runs the steps, separated by spaces, and answers where the dataset stood after each as
  // "step=where" (the error raised instead, if any), then "|" and the rows from there to the end.
  //   gN  the row of ID N, walked to from the first row
  //   e   the current row's NAME set to "z" (Edit, not posted)
  //   iN  a row of ID N inserted before the current row (NAME "x"), not posted
  //   aN  a row of ID N appended (NAME "y"), not posted
//   P   Post       n  Next       p  Prior       f  First       l  Last
//   R   RowNum (answered as R:N)
  std::string Run(TDA_Query* Q, const std::string& Steps) {
    std::string Out;
    size_t At = 0;
    while (At < Steps.size()) {
      size_t End = Steps.find(' ', At);
      if (End == std::string::npos) End = Steps.size();
      const std::string S = Steps.substr(At, End - At);
      At = End + 1;
      std::string Answer;
      const std::string E = Raised([&] {
        const Integer N = S.size() > 1 ? std::stoi(S.substr(1)) : 0;
        switch (S[0]) {
          case 'g': if (!GoTo(Q, N)) Answer = ":missing"; break;
          case 'e':
            Q->Edit();
            Q->FieldByName(u"NAME")->SetAsString(u"z");
            break;
          case 'i':
            Q->Insert();
            Q->FieldByName(u"ID")->SetAsInteger(N);
            Q->FieldByName(u"NAME")->SetAsString(u"x");
            break;
          case 'a':
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(N);
            Q->FieldByName(u"NAME")->SetAsString(u"y");
            break;
          case 'P': Q->Post(); break;
          case 'n': Q->Next(); break;
          case 'p': Q->Prior(); break;
          case 'f': Q->First(); break;
          case 'l': Q->Last(); break;
          case 'R': Answer = ":" + std::to_string(Q->RowNum()); break;
          default: ADD_FAILURE() << "no step " << S;
        }
      });
      Out += S + Answer + "=" + (E == NoException ? Here(Q) : "raised " + E) + " ";
    }
    Out += "|";
    for (int Guard = 0; !Q->Eof() && Guard < 20; ++Guard) {
      Out += StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ":" +
             StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ",";
      Q->Next();
    }
    return Out;
  }
};

// Prior from a row being changed, on a one-way cursor: the change is posted and the cursor stands
// where Prior from the posted row stands (before the row it held, or, from a new row it added
// after the rows it read, on the row before it), and Next comes back to the changed row with
// every row after it. The same steps with the change posted first answer the same.
TEST_F(OneWayPriorFromChangeDbTest, PriorFromAChangeStandsAsFromThePostedRow) {
  struct TCase {
    const char* Change;    // the steps up to the change
    const char* Expected;  // Run's answer for Change + " p n"
  };
  const std::vector<TCase> Cases = {
      {"g3 e", "g3=3:c e=3:z p=bof n=3:z |3:z,4:d,5:e,6:f,"},
      {"g1 e", "g1=1:a e=1:z p=bof n=1:z |1:z,2:b,3:c,4:d,5:e,6:f,"},
      {"g6 e", "g6=6:f e=6:z p=bof n=6:z |6:z,"},
      {"g3 n e", "g3=3:c n=4:d e=4:z p=bof n=4:z |4:z,5:e,6:f,"},
      {"g3 i20", "g3=3:c i20=20:x p=bof n=20:x |20:x,3:c,4:d,5:e,6:f,"},
      {"g1 i20", "g1=1:a i20=20:x p=bof n=20:x |20:x,1:a,2:b,3:c,4:d,5:e,6:f,"},
      {"g6 n i20", "g6=6:f n=eof i20=20:x p=6:f n=20:x |20:x,"},
      {"g3 a30", "g3=3:c a30=30:y p=3:c n=30:y |30:y,4:d,5:e,6:f,"},
  };
  for (const bool KeyMode : {false, true})
    for (const bool Cached : {false, true})
      for (const TCase& C : Cases)
        for (const bool PostedFirst : {false, true}) {
          const std::string Steps = std::string(C.Change) + (PostedFirst ? " P" : "") + " p n";
          SCOPED_TRACE(Steps + (KeyMode ? ", keys fetched" : ", whole rows") +
                       (Cached ? ", cached" : ""));
          TDA_Query* Q = NewCursor(true, KeyMode, Cached);
          Q->Open();
          std::string Answer = Run(Q, Steps);
          // The post's own answer taken out: the changed row, where the steps stood before it.
          if (PostedFirst) {
            const size_t At = Answer.find(" P=");
            ASSERT_NE(At, std::string::npos) << Answer;
            Answer.erase(At, Answer.find(' ', At + 1) - At);
          }
          EXPECT_EQ(Answer, C.Expected);
          if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
          if (Q->GetCachedUpdates()) Q->CancelUpdates();
          delete Q;
          if (Tr->Started()) Tr->Rollback();
        }
}

}  // namespace
