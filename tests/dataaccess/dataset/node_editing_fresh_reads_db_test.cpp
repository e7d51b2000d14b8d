// One cached row taken through scripts of user steps around an apply that leaves the transaction
// open: a new row, a key edit, a name edit or a delete, then an apply, and after it any of edit,
// key edit, delete, RevertRecord, CancelUpdates, Refresh, Close+Open, Commit or Rollback. A small
// model holds three states of the row (committed, written in the open transaction, as the user
// last posted it); after every step the dataset lists what the user posted, and once the rest is
// applied and committed the server holds the same rows. Whole rows and key mode, filter off and on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "DA_BDatasetConsts.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "cached_counts.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

constexpr int Groups = 1000;

// Each case works on a group of its own (its commits stay in the database): rows g*1000+1..3.
std::string Script() {
  std::string S =
      "CREATE TABLE NE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), GRP INTEGER NOT NULL);";
  for (int g = 1; g <= Groups; ++g)
    for (int i = 1; i <= 3; ++i)
      S += "INSERT INTO NE VALUES (" + std::to_string(g * 1000 + i) + ", 'n" + std::to_string(i) +
           "', " + std::to_string(g) + ");";
  return S;
}

// The tracked row in one of the three states.
struct TRow {
  bool Present = false;
  Integer Key = 0;
  std::string Name;
  bool operator==(const TRow&) const = default;
};

struct TModel {
  TRow S, W, U;      // committed, written in the open transaction, as the user posted it
  bool Fresh = false;  // an applied new row with nothing written since its insert
};

struct TAppliedNewRowCase;

class NodeEditingFreshReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }

  TDA_Query* NewCached(int G, bool WholeRows, bool Filter) {
    const String Grp = IntToStr(G);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM NE WHERE GRP = " + Grp + u" ORDER BY ID");
    Q->KeyLinks()->SetText(u"NE.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO NE (ID, NAME, GRP) VALUES (:ID, :NAME, " + Grp + u")");
    Q->GetEditSQL()->SetText(u"UPDATE NE SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM NE WHERE ID = :OLD_ID");
    Q->SetFetchWholeRows(WholeRows);
    Q->SetCachedUpdates(true);
    if (Filter) {
      // Hides the group's third seeded row, never the tracked one.
      const Integer Hidden = G * 1000 + 3;
      Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() != Hidden;
      });
      Q->SetFiltered(true);
    }
    return Q;
  }

  // The group's rows as the server holds them for the test's transaction, "ID:NAME," by ID.
  std::string Server(int G) {
    auto* C = new TDA_Cursor(Session);
    C->SetConnection(Db);
    C->SetTransaction(Tr);
    C->SetSQLText(u"SELECT ID, NAME FROM NE WHERE GRP = " + IntToStr(G) + u" ORDER BY ID");
    C->Open();
    std::string L;
    for (; !C->Eof(); C->Next())
      L += StringToUtf8(C->Fields()->ColumnAt(0)->GetAsString()) + ":" +
           StringToUtf8(C->Fields()->ColumnAt(1)->GetAsString()) + ",";
    delete C;
    return L;
  }

  // The rows the dataset lists, sorted by ID (a row's place is other tests' concern).
  static std::string ShownSorted(TDA_Dataset* D) {
    std::vector<std::pair<Integer, std::string>> Rows;
    for (D->First(); !D->Eof(); D->Next())
      Rows.emplace_back(D->FieldByName(u"ID")->GetAsInteger(),
                        StringToUtf8(D->FieldByName(u"NAME")->GetAsString()));
    std::sort(Rows.begin(), Rows.end());
    std::string L;
    for (const auto& [Id, Name] : Rows) L += std::to_string(Id) + ":" + Name + ",";
    return L;
  }

  // What the model says the group holds with the tracked row in state R (the seeded rows other
  // than the tracked one as committed; the third hidden when the filter is on).
  static std::string Expected(int G, const TRow& R, Integer Tracked, bool Filter) {
    std::vector<std::pair<Integer, std::string>> Rows;
    for (int i = 1; i <= 3; ++i) {
      const Integer Id = G * 1000 + i;
      if (Id == Tracked) continue;
      if (Filter && i == 3) continue;
      Rows.emplace_back(Id, "n" + std::to_string(i));
    }
    if (R.Present) Rows.emplace_back(R.Key, R.Name);
    std::sort(Rows.begin(), Rows.end());
    std::string L;
    for (const auto& [Id, Name] : Rows) L += std::to_string(Id) + ":" + Name + ",";
    return L;
  }
  // Runs every script in whole rows and key mode (whole rows only on a one-way cursor), filter
  // off and on, from group G + 1 on.
  void ListingScripts(int G, bool OneWay);
  // Runs each case on a new row applied in the open transaction, from group G + 1 on.
  void AppliedNewRowCases(int G, const TAppliedNewRowCase* Cases, std::size_t Count);
};

void PostRow(TDA_Dataset* D, Integer Id, const std::string& Name) {
  D->FieldByName(u"ID")->SetAsInteger(Id);
  D->FieldByName(u"NAME")->SetAsString(Utf8ToString(Name));
  D->Post();
}

// Scripts over one row, letters in order: I insert a new row (else the first letter works on
// the group's second seeded row) · K edit its key · N edit its name · D delete it · A apply,
// transaction left open · R Refresh · O Close+Open · C commit without a second apply · X roll
// back without a second apply · B apply then roll back · U CancelUpdates · V RevertRecord.
const char* const Scripts[] = {
    // A delete after the apply, with re-reads and transaction ends around it.
    "IADR", "IARDR", "IAKDR", "IARKRDRO", "KAODRA", "KARDB", "KADCR", "IAVR", "IADO", "IADC",
    "IAKRD", "KAODA", "KACDR", "NADR", "NAODRA", "IAVO", "NADX", "DAX", "DAR", "DAC",
    // A later change of an applied key edit, committed without a second apply.
    "KANC", "KAKC", "KANCR", "KANCO", "KAKCR", "KAKCO",
    // CancelUpdates and RevertRecord, then a rollback.
    "KANUX", "KAKUX", "KAKUKX", "KAKUKB", "KAX", "KAKX", "KAUX", "NANUNX", "IAKUX", "KANVX",
    "IANVX", "IANVC",
    // A later change of an applied row read again.
    "KADR", "KANR", "KAKR", "KADO", "KANO", "KAKO", "KADC", "IANR", "IAKO", "NANR", "NAKO",
    // Changes before the first apply, re-reads before it.
    "IKAR", "NDAUX", "IRKAO", "KRNOAC", "IANAR", "KAKAX", "IADAX",
    "IAX", "IANX", "IANUX", "IAUX", "IANUC", "IANUR", "IANUO", "IAKVX", "IANUB", "NANUX", "IANUAX", "INAX", "IANO", "IANUOX",
};

// Applies one step to the dataset and the model.
void Step(TDA_Query* Q, TDA_Transaction* Tr, TModel& M, char Op, Integer Base, int& Fresh,
          int& Names) {
  using rowwalks::GoTo;
  switch (Op) {
    case 'I': {
      Q->Append();
      const Integer Key = Base + 50;
      PostRow(Q, Key, "i");
      M.U = {true, Key, "i"};
      break;
    }
    case 'K': {
      ASSERT_TRUE(GoTo(Q, M.U.Key)) << "the row to edit is listed";
      Q->Edit();
      const Integer Key = Base + 60 + Fresh++;
      Q->FieldByName(u"ID")->SetAsInteger(Key);
      Q->Post();
      M.U.Key = Key;
      break;
    }
    case 'N': {
      ASSERT_TRUE(GoTo(Q, M.U.Key)) << "the row to edit is listed";
      Q->Edit();
      const std::string Name = "e" + std::to_string(++Names);
      Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(Name));
      Q->Post();
      M.U.Name = Name;
      break;
    }
    case 'D':
      ASSERT_TRUE(GoTo(Q, M.U.Key)) << "the row to delete is listed";
      Q->Delete();
      M.U.Present = false;
      break;
    case 'A':
      Q->ApplyUpdates();
      if (!(M.U == M.W)) M.Fresh = !M.W.Present && !M.S.Present && M.U.Present;
      M.W = M.U;
      break;
    case 'R':
      Q->Refresh();
      break;
    case 'O':
      Q->Close();
      Q->Open();
      break;
    case 'C':
      Tr->Commit();
      M.S = M.W;
      M.Fresh = false;
      break;
    case 'X':
      Tr->Rollback();
      M.W = M.S;
      M.Fresh = false;
      break;
    case 'B':
      Step(Q, Tr, M, 'A', Base, Fresh, Names);
      Step(Q, Tr, M, 'X', Base, Fresh, Names);
      break;
    case 'U':
      Q->CancelUpdates();
      M.U = M.W;
      break;
    case 'V':
      ASSERT_TRUE(GoTo(Q, M.U.Key)) << "the row to revert is listed";
      Q->RevertRecord();
      if (!(M.U == M.W))
        M.U = M.W;
      else if (M.Fresh)
        M.U.Present = false;  // an applied new row with nothing since: the next apply deletes it
      break;
    default:
      FAIL() << "unknown step " << Op;
  }
  if (!Q->Active()) Q->Open();
}

}  // namespace

void NodeEditingFreshReadsDbTest::ListingScripts(int G, bool OneWay) {
  for (const bool WholeRows : {true, false})
    for (const bool Filter : {false, true})
      for (const char* Script : Scripts) {
        if (OneWay && !WholeRows) continue;
        ++G;
        ASSERT_LE(G, Groups);
        SCOPED_TRACE(std::string(Script) + (WholeRows ? "" : ", key mode") +
                     (Filter ? ", filtered" : "") + (OneWay ? ", one-way" : "") + ", group " +
                     std::to_string(G));
        const Integer Base = G * 1000;
        const Integer Seeded = Base + 2;
        TModel M;
        if (Script[0] != 'I') M.S = M.W = M.U = {true, Seeded, "n2"};
        const Integer Tracked = Script[0] == 'I' ? 0 : Seeded;
        TDA_Query* Q = NewCached(G, WholeRows, Filter);
        Q->SetUnidirectional(OneWay);
        Q->Open();
        int Fresh = 0, Names = 0;
        std::string Done;
        bool Ok = true;
        for (const char* P = Script; *P && Ok; ++P) {
          Done += *P;
          Step(Q, Tr, M, *P, Base, Fresh, Names);
          if (HasFatalFailure()) return;
          const std::string Want = Expected(G, M.U, Tracked, Filter);
          const std::string Got = ShownSorted(Q);
          EXPECT_EQ(Got, Want) << "listed after " << Done;
          if (!OneWay)
            EXPECT_EQ(Q->RecordCount(), std::count(Want.begin(), Want.end(), ','))
                << "counted after " << Done;
          Ok = Got == Want;
        }
        // Everything the user posted, written and committed: the server holds what was listed.
        const std::string Raised = rowwalks::Raised([&] {
          Q->ApplyUpdates();
          Tr->Commit();
        });
        EXPECT_EQ(Raised, rowwalks::NoException) << "the final apply";
        if (Tr->Started()) Tr->Rollback();
        EXPECT_EQ(Server(G), Expected(G, M.U, Tracked, false)) << "committed after " << Script;
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
}

TEST_F(NodeEditingFreshReadsDbTest, EveryStepAroundAnOpenApplyListsWhatTheUserPostedAndWritesIt) {
  ListingScripts(0, false);
}

namespace {

// The IDs of the rows the dataset lists selected, sorted.
std::string SelectedSorted(TDA_BDataset* D) {
  std::vector<Integer> Ids;
  for (D->First(); !D->Eof(); D->Next())
    if (D->GetSelected(D->GetRowNum())) Ids.push_back(D->FieldByName(u"ID")->GetAsInteger());
  std::sort(Ids.begin(), Ids.end());
  std::string L;
  for (Integer Id : Ids) L += std::to_string(Id) + ",";
  return L;
}

}  // namespace

// A selection lives on the rows: the same scripts, with the tracked row and the group's first
// row selected, keep exactly those two selected (the tracked one while it is listed) through
// every apply, re-read, take-back and transaction end.
TEST_F(NodeEditingFreshReadsDbTest, SelectedRowsStaySelectedThroughEveryStep) {
  int G = 300;
  for (const bool WholeRows : {true, false})
    for (const bool Filter : {false, true})
      for (const char* Script : Scripts) {
        ++G;
        ASSERT_LE(G, Groups);
        SCOPED_TRACE(std::string(Script) + (WholeRows ? "" : ", key mode") +
                     (Filter ? ", filtered" : "") + ", group " + std::to_string(G));
        const Integer Base = G * 1000;
        const Integer Seeded = Base + 2;
        TModel M;
        if (Script[0] != 'I') M.S = M.W = M.U = {true, Seeded, "n2"};
        TDA_Query* Q = NewCached(G, WholeRows, Filter);
        Q->Open();
        const auto Select = [&](Integer Id) {
          ASSERT_TRUE(rowwalks::GoTo(Q, Id));
          Q->SetSelected(Q->GetRowNum(), true);
        };
        Select(Base + 1);
        if (Script[0] != 'I') Select(Seeded);
        int Fresh = 0, Names = 0;
        std::string Done;
        bool Ok = true;
        for (const char* P = Script; *P && Ok; ++P) {
          Done += *P;
          Step(Q, Tr, M, *P, Base, Fresh, Names);
          if (HasFatalFailure()) return;
          if (*P == 'I') Select(M.U.Key);
          const std::string Want = std::to_string(Base + 1) + "," +
                                   (M.U.Present ? std::to_string(M.U.Key) + "," : "");
          const std::string Got = SelectedSorted(Q);
          EXPECT_EQ(Got, Want) << "selected after " << Done;
          Ok = Got == Want;
        }
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
}

// Whole-selection steps over a cached delete (hidden) and a cached new row: a new row starts as
// selected as the rows were last made, a range counts the rows shown (in either order), a
// clearing range reaches the hidden row too, and a re-read or a take-back keeps every row's mark.
TEST_F(NodeEditingFreshReadsDbTest, SelectionStepsOverCachedRows) {
  const int G = 999;
  const Integer Base = G * 1000;
  TDA_Query* Q = NewCached(G, true, false);
  Q->Open();
  ASSERT_TRUE(rowwalks::GoTo(Q, Base + 2));
  Q->Delete();
  Q->SelectAll(true);
  Q->Append();
  PostRow(Q, Base + 50, "i");
  const auto Sel = [&] {
    std::string L;
    for (Q->First(); !Q->Eof(); Q->Next())
      if (Q->GetSelected(Q->GetRowNum()))
        L += std::to_string(Q->FieldByName(u"ID")->GetAsInteger() - Base) + ",";
    return L;
  };
  EXPECT_EQ(Sel(), "1,3,50,") << "the new row starts selected";
  Q->SelectRange(2, 1, false, false);
  EXPECT_EQ(Sel(), "50,") << "rows 1 and 2 shown, named high to low";
  Q->ToggleSelected();
  EXPECT_EQ(Sel(), "1,3,");
  Q->Refresh();
  EXPECT_EQ(Sel(), "1,3,") << "after a re-read";
  Q->CancelUpdates();
  EXPECT_EQ(Sel(), "1,3,") << "the deleted row back, unselected as toggled; the new row gone";
  Q->SelectRange(0, 0, true, true);
  EXPECT_EQ(Sel(), "");
  delete Q;
}

// A one-way cursor lets its rows go as it moves on; the cached rows it keeps follow the same
// model.
TEST_F(NodeEditingFreshReadsDbTest, OnAOneWayCursorTheScriptsListAndWriteTheSame) {
  ListingScripts(780, true);
}

namespace {

// A new row whose insert is applied with the transaction left open, then more steps: a walk of
// the rows lists it once, with its latest values, where it stood.
struct TAppliedNewRowCase {
  const char* Script;  // steps as in Scripts
  bool OneWay;
  bool Filter;         // the group's third row filtered out
  bool WalkBetween;    // the rows walked to their end after every step, as a grid would
  const char* Listed;  // the walk after the last step, IDs less the group's thousands
  // The first of those walks when it differs: on a one-way cursor still in the pass that applied
  // the row, the row stands where it was posted; the walk after it reads the rows afresh.
  const char* FirstWalk = nullptr;
};

// Applied while a one-way cursor had read only the first row: the server's row under the new key
// comes later in the same read, and is passed by; the next walk reads the rows afresh, in the
// server's order.
const TAppliedNewRowCase AppliedNewRowReadOnCases[] = {
    {"IA", true, false, false, "1:n1,2:n2,3:n3,50:i,", "1:n1,50:i,2:n2,3:n3,"},
    {"IA", true, true, false, "1:n1,2:n2,50:i,", "1:n1,50:i,2:n2,"},
    {"IAN", true, false, false, "1:n1,2:n2,3:n3,50:e1,", "1:n1,50:e1,2:n2,3:n3,"},
};

const TAppliedNewRowCase AppliedNewRowRolledBackCases[] = {
    // Rolled back, the row is a pending new row again, listed where it stood (at the end).
    {"IAX", true, false, true, "1:n1,2:n2,3:n3,50:i,"},
    {"IAX", false, true, true, "1:n1,2:n2,50:i,"},
    // Changed after the apply, then rolled back: a pending new row with the values posted last.
    {"IANX", false, false, true, "1:n1,2:n2,3:n3,50:e1,"},
    {"IAKX", false, false, true, "1:n1,2:n2,3:n3,60:i,"},
    {"IANX", false, true, true, "1:n1,2:n2,50:e1,"},
    {"IANX", true, false, true, "1:n1,2:n2,3:n3,50:e1,"},
    {"IAKX", true, false, true, "1:n1,2:n2,3:n3,60:i,"},
};

// Rolled back on a one-way cursor whose filter hides the last server row: the rows read again
// bring that row hidden with the new row behind it, and the walk lists the new row all the same.
const TAppliedNewRowCase AppliedNewRowBehindHiddenCases[] = {
    {"IAX", true, true, true, "1:n1,2:n2,50:i,"},
    {"IAUX", true, true, true, "1:n1,2:n2,50:i,"},
    {"IANX", true, true, true, "1:n1,2:n2,50:e1,"},
};

// The rows a walk lists, in the walk's order, with the group's thousands taken off the IDs.
std::string ListedInGroup(TDA_Dataset* D, Integer Base) {
  std::string L;
  for (D->First(); !D->Eof(); D->Next())
    L += std::to_string(D->FieldByName(u"ID")->GetAsInteger() - Base) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
  return L;
}

}  // namespace

void NodeEditingFreshReadsDbTest::AppliedNewRowCases(int G, const TAppliedNewRowCase* Cases,
                                                     std::size_t Count) {
  for (std::size_t i = 0; i < Count; ++i) {
    const TAppliedNewRowCase& C = Cases[i];
    ++G;
    ASSERT_LE(G, Groups);
    SCOPED_TRACE(std::string(C.Script) + (C.OneWay ? ", one-way" : "") +
                 (C.Filter ? ", filtered" : "") + (C.WalkBetween ? ", walked after each step" : ""));
    const Integer Base = G * 1000;
    TDA_Query* Q = NewCached(G, true, C.Filter);
    Q->SetUnidirectional(C.OneWay);
    Q->Open();
    TModel M;
    int Fresh = 0, Names = 0;
    for (const char* P = C.Script; *P; ++P) {
      Step(Q, Tr, M, *P, Base, Fresh, Names);
      if (HasFatalFailure()) return;
      if (C.WalkBetween) ListedInGroup(Q, Base);
    }
    EXPECT_EQ(ListedInGroup(Q, Base), C.FirstWalk ? C.FirstWalk : C.Listed);
    EXPECT_EQ(ListedInGroup(Q, Base), C.Listed) << "walked again";
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

TEST_F(NodeEditingFreshReadsDbTest, AnAppliedNewRowRolledBackIsListedWhereItStood) {
  AppliedNewRowCases(960, AppliedNewRowRolledBackCases, std::size(AppliedNewRowRolledBackCases));
}

TEST_F(NodeEditingFreshReadsDbTest, AnAppliedNewRowRolledBackIsListedBehindARowTheFilterHides) {
  AppliedNewRowCases(975, AppliedNewRowBehindHiddenCases, std::size(AppliedNewRowBehindHiddenCases));
}

TEST_F(NodeEditingFreshReadsDbTest, AnAppliedNewRowIsListedOnceByAOneWayReadReachingItsKey) {
  AppliedNewRowCases(980, AppliedNewRowReadOnCases, std::size(AppliedNewRowReadOnCases));
}
