// One cached detail row under a master taken through a script of steps, with applies that leave
// the transaction open: after every step each master row shows exactly its own detail rows (the
// row as the user last posted it under the master row its link value names, nothing once
// deleted, the other rows untouched and listed once), the server holds, in the open transaction,
// what the applies wrote, and once the rest is applied and committed the server holds the rows the
// user posted last.
//
// ORGS 1 to 3 with DET rows 10 under 1, 20 and 21 under 2, 30 under 3. The scripts change DET 20
// (or a new row 90 under ORGS 2) and the name of ORGS 2. Letters, in order: I insert the new
// detail row; K edit its key; N edit its name; L edit its link value (ORGS 2 <-> 3); D delete it;
// V RevertRecord; A the detail's ApplyUpdates (transaction left open); R the detail's Refresh;
// O the detail's Close + Open; S the master moves to another row and back; M edit the master
// row's name; Z the master's ApplyUpdates; C Commit and X Rollback, without a further apply;
// B the detail's ApplyUpdates then Rollback; U the detail's CancelUpdates; P the detail's
// ApplyUpdates whose row handler skips the row; F the detail's ApplyUpdates whose row handler
// raises; W the detail's UnskipUpdates; E an edit that sets the name to the one the row shows
// (posted, nothing changed).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "cached_counts.h"
#include "chain_fixtures.h"
#include "model_seeds.h"
#include "row_walks.h"

namespace {

// A detail row as (key, master key, name); none when there is no row.
struct TDetailValue {
  Integer Id;
  Integer Org;
  std::string Name;
  bool operator==(const TDetailValue&) const = default;
};
using TDetail = std::optional<TDetailValue>;

std::string Text(const TDetail& R) {
  return R ? std::to_string(R->Id) + "@" + std::to_string(R->Org) + ":" + R->Name
           : std::string("none");
}

// The rows as seeded: key -> (master key, name); the script's row is left out of them.
const std::map<Integer, std::pair<Integer, std::string>> Others{
    {10, {1, "d10"}}, {20, {2, "d20"}}, {21, {2, "d21"}}, {30, {3, "d30"}}};

// What is on the server and shown, committed, written in the open transaction, posted last.
struct TModel {
  TDetail Committed, Written, Posted;
  std::string MCommitted = "two", MWritten = "two", MPosted = "two";
};

class AppliedDetailStepsDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = chainfixtures::ChainScript()}); }

  void OpenPair(bool WholeRows, bool MasterCached, bool Filtered) {
    Master = Cached(u"ORGS", {u"ID", u"NAME"}, WholeRows, MasterCached);
    Master->Open();
    Source = new TDA_DataSource(Session);
    Made.push_back(Source);
    Source->SetDataset(Master);
    Detail = Cached(u"DET", {u"ID", u"ORG", u"NAME"}, WholeRows);
    Detail->MasterLinks()->SetText(u"ORG=ID");
    Detail->SetMasterSource(Source);
    if (Filtered) {
      // Hides a row the scripts never touch, so the filter is on for every step.
      Detail->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"d21";
      });
      Detail->SetFiltered(true);
    }
    Detail->Open();
  }
  void Reopen() {
    if (!Master->Active()) Master->Open();
    if (!Detail->Active()) Detail->Open();
  }
  bool MasterTo(Integer Org) {
    return Master->Locate(u"ID", Variant(Org), TDA_LocateOptions{});
  }
  // The detail rows listed under the master row stood on, "ID@ORG:NAME," in key order (a row
  // whose key was edited stays where it stood until the rows are read again); a row listed
  // twice shows twice.
  std::string Listed() {
    std::multimap<Integer, std::string> Rows;
    for (Detail->First(); !Detail->Eof(); Detail->Next()) {
      const Integer Id = Detail->FieldByName(u"ID")->GetAsInteger();
      Rows.emplace(Id, std::to_string(Id) + "@" +
                           std::to_string(Detail->FieldByName(u"ORG")->GetAsInteger()) + ":" +
                           StringToUtf8(Detail->FieldByName(u"NAME")->GetAsString()) + ",");
    }
    std::string S;
    for (const auto& [Id, T] : Rows) S += T;
    return S;
  }
  // What master row Org should list: the untouched rows under it (the filtered one left out)
  // and the row, where it stands in the key order.
  std::string Expected(Integer Org, const TDetail& Row, bool Filtered) const {
    std::map<Integer, std::string> Rows;
    for (const auto& [Id, V] : Others)
      if (V.first == Org && !(Filtered && V.second == "d21") && Id != FSeed)
        Rows[Id] = std::to_string(Id) + "@" + std::to_string(Org) + ":" + V.second + ",";
    if (Row && Row->Org == Org) Rows[Row->Id] = Text(Row) + ",";
    std::string S;
    for (const auto& [Id, T] : Rows) S += T;
    return S;
  }
  // The detail row the server holds under one of the keys, in the test's transaction.
  TDetail ServerRow(const std::set<Integer>& Keys) {
    TDA_Cursor S(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    String In;
    for (Integer K : Keys) In += (In.empty() ? u"" : u", ") + IntToStr(K);
    S.SetSQLText(u"SELECT ID, ORG, NAME FROM DET WHERE ID IN (" + In + u") ORDER BY ID");
    S.Open();
    TDetail R;
    int Found = 0;
    for (; !S.Eof(); S.Next(), ++Found)
      R = TDetailValue{S.Fields()->ColumnAt(0)->GetAsInteger(),
                       S.Fields()->ColumnAt(1)->GetAsInteger(),
                       StringToUtf8(S.Fields()->ColumnAt(2)->GetAsString())};
    if (Found > 1) ADD_FAILURE() << "the server holds the row under " << Found << " keys";
    return R;
  }
  std::string ServerMasterName() {
    TDA_Cursor S(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(u"SELECT NAME FROM ORGS WHERE ID = 2");
    S.Open();
    return S.Eof() ? "none" : StringToUtf8(S.Fields()->ColumnAt(0)->GetAsString());
  }
  // Every master row's detail rows as the model says, the master's row 2 name as posted; the
  // master is left on the row it stood on.
  void CheckShown(const TModel& M, bool Filtered) {
    const Integer Stood = Master->FieldByName(u"ID")->GetAsInteger();
    // The master row stood on first, with no move between the step and the look.
    EXPECT_EQ(Listed(), Expected(Stood, M.Posted, Filtered))
        << "the detail rows under master row " << Stood;
    for (Integer Org : {1, 2, 3}) {
      if (Org == Stood) continue;
      EXPECT_TRUE(MasterTo(Org));
      EXPECT_EQ(Listed(), Expected(Org, M.Posted, Filtered))
          << "the detail rows under master row " << Org;
    }
    EXPECT_TRUE(MasterTo(2));
    EXPECT_EQ(StringToUtf8(Master->FieldByName(u"NAME")->GetAsString()), M.MPosted)
        << "master row 2's name";
    EXPECT_TRUE(MasterTo(Stood));
  }
  // The detail row of key Id, the master moved to its master row; false when not listed.
  bool GoToRow(const TDetail& Row) {
    if (!Row || !MasterTo(Row->Org)) return false;
    for (Detail->First(); !Detail->Eof(); Detail->Next())
      if (Detail->FieldByName(u"ID")->GetAsInteger() == Row->Id) return true;
    return false;
  }
  Integer FSeed = 20;
  void PutBack() {
    if (Tr->Started()) Tr->Rollback();
    Run(u"DELETE FROM DET WHERE ID NOT IN (10, 21, 30)");
    Run(u"INSERT INTO DET VALUES (20, 2, 'd20')");
    Run(u"UPDATE ORGS SET NAME = 'two' WHERE ID = 2");
    Tr->Commit();
  }

  // Runs the script over DET 20 (or a new row 90 when it starts with I) and checks every step and
  // the end. A '?' is a step drawn from Random among those that fit the row then.
  void RunScript(std::string Steps, bool WholeRows, bool MasterCached, bool Filtered,
                 std::mt19937* Random = nullptr) {
    const std::string Given = Steps;
    ::testing::ScopedTrace Mode(
        __FILE__, __LINE__,
        std::string(WholeRows ? "" : "key mode, ") + (MasterCached ? "master cached, " : "") +
            (Filtered ? "filtered, " : "") + "the script " + Given);
    OpenPair(WholeRows, MasterCached, Filtered);
    ASSERT_TRUE(MasterTo(2));
    const Integer Seed = FSeed = !Steps.empty() && Steps[0] == 'I' ? 90 : 20;
    std::set<Integer> Keys{Seed};
    TModel M;
    if (Seed == 20) M.Committed = M.Written = M.Posted = TDetailValue{20, 2, "d20"};
    bool Rewritten = false, Skipped = false;
    // A change posted since the last apply wrote the row: a move there and back leaves the values
    // as written, and is a change all the same.
    bool Since = false;
    int Serial = 0;
    const auto* Result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int FailedBefore = Result->total_part_count();
    const auto Failed = [&] { return Result->total_part_count() > FailedBefore; };
    const auto MasterEnds = [&](bool Commit) {
      if (Commit)
        M.MCommitted = M.MWritten;
      else if (MasterCached)
        M.MWritten = M.MCommitted;
      else
        M.MPosted = M.MWritten = M.MCommitted;
    };
    for (std::size_t i = 0; i < Steps.size(); ++i) {
      if (Steps[i] == '?' && Random) {
        static const std::string Any = "KNLEDVARROSMZCXBU", NoRow = "ARROSMZCXBU";
        const std::string& From = M.Posted ? Any : NoRow;
        Steps[i] = From[std::uniform_int_distribution<std::size_t>(0, From.size() - 1)(*Random)];
      }
      const char Step = Steps[i];
      const bool AppliedRow = M.Written != M.Committed;
      SCOPED_TRACE("the steps run " + Steps.substr(0, i + 1));
      try {
        switch (Step) {
          case 'I':
            ASSERT_TRUE(MasterTo(2));
            Detail->Append();
            Detail->FieldByName(u"ID")->SetAsInteger(Seed);
            Detail->FieldByName(u"ORG")->SetAsInteger(2);
            Detail->FieldByName(u"NAME")->SetAsString(u"i");
            Detail->Post();
            M.Posted = TDetailValue{Seed, 2, "i"};
            break;
          case 'K':
          case 'N':
          case 'L':
          case 'E': {
            ASSERT_TRUE(GoToRow(M.Posted)) << "the row is not listed";
            Detail->Edit();
            ++Serial;
            if (Step == 'E') {
              Detail->FieldByName(u"NAME")->SetAsString(Utf8ToString(M.Posted->Name));
            } else if (Step == 'K') {
              const Integer Key = Seed * 100 + Serial;
              Keys.insert(Key);
              Detail->FieldByName(u"ID")->SetAsInteger(Key);
              M.Posted->Id = Key;
            } else if (Step == 'N') {
              const std::string Name = "e" + std::to_string(Serial);
              Detail->FieldByName(u"NAME")->SetAsString(Utf8ToString(Name));
              M.Posted->Name = Name;
            } else {
              const Integer Org = M.Posted->Org == 2 ? 3 : 2;
              Detail->FieldByName(u"ORG")->SetAsInteger(Org);
              M.Posted->Org = Org;
            }
            Detail->Post();
            Since = true;
            break;
          }
          case 'D':
            ASSERT_TRUE(GoToRow(M.Posted)) << "the row is not listed";
            Detail->Delete();
            M.Posted.reset();
            Since = true;
            if (!AppliedRow) Skipped = false;
            break;
          case 'V':
            ASSERT_TRUE(GoToRow(M.Posted)) << "the row is not listed";
            Detail->RevertRecord();
            if (M.Posted != M.Written || Since)
              M.Posted = M.Written;
            else if (!M.Committed && !Rewritten)
              M.Posted.reset();
            Skipped = Since = false;
            break;
          case 'A':
            Detail->ApplyUpdates();
            if (Skipped) break;
            if (M.Written != M.Committed && (M.Posted != M.Written || Since)) Rewritten = true;
            M.Written = M.Posted;
            Since = false;
            break;
          case 'P':
            Detail->SetOnUpdateRecord(
                [](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& A) { A = uacSkip; });
            Detail->ApplyUpdates();
            Detail->SetOnUpdateRecord(nullptr);
            if (M.Posted != M.Written || Since) Skipped = true;
            break;
          case 'F':
            Detail->SetOnUpdateRecord([](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction&) {
              throw Exception(u"refused");
            });
            EXPECT_THROW(Detail->ApplyUpdates(), Exception) << "the refused apply";
            Detail->SetOnUpdateRecord(nullptr);
            break;
          case 'W':
            Detail->UnskipUpdates();
            Skipped = false;
            break;
          case 'R': Detail->Refresh(); break;
          case 'O':
            Detail->Close();
            Detail->Open();
            break;
          case 'S': {
            const Integer Stood = Master->FieldByName(u"ID")->GetAsInteger();
            ASSERT_TRUE(MasterTo(Stood == 1 ? 3 : 1));
            ASSERT_TRUE(MasterTo(Stood));
            break;
          }
          case 'M':
            ASSERT_TRUE(MasterTo(2));
            Master->Edit();
            M.MPosted = "m" + std::to_string(++Serial);
            Master->FieldByName(u"NAME")->SetAsString(Utf8ToString(M.MPosted));
            Master->Post();
            if (!MasterCached) M.MWritten = M.MPosted;
            break;
          case 'Z':
            Master->ApplyUpdates();
            M.MWritten = M.MPosted;
            break;
          case 'C':
            Tr->Commit();
            if (AppliedRow) Skipped = false;
            M.Committed = M.Written;
            Rewritten = false;
            MasterEnds(true);
            break;
          case 'X':
            Tr->Rollback();
            M.Written = M.Committed;
            Rewritten = false;
            Skipped = false;
            MasterEnds(false);
            break;
          case 'B':
            Detail->ApplyUpdates();
            Tr->Rollback();
            M.Written = M.Committed;
            Rewritten = false;
            Skipped = false;
            MasterEnds(false);
            break;
          case 'U':
            Detail->CancelUpdates();
            if (Skipped && !AppliedRow) break;
            M.Posted = M.Written;
            Skipped = Since = false;
            break;
          default: FAIL() << "a script error: unknown step";
        }
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the step raised: " << E.what();
        break;
      }
      Reopen();
      CheckShown(M, Filtered);
      EXPECT_EQ(Text(ServerRow(Keys)), Text(M.Written)) << "the server's row in the transaction";
      EXPECT_EQ(ServerMasterName(), M.MWritten) << "the server's master row 2";
      if (Failed()) break;
    }
    if (!Failed()) {
      try {
        Detail->UnskipUpdates();
        Master->ApplyUpdates();
        Detail->ApplyUpdates();
        Tr->Commit();
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the final apply raised: " << E.what();
      }
      Reopen();
      EXPECT_EQ(Text(ServerRow(Keys)), Text(M.Posted)) << "the server's row after the final commit";
      EXPECT_EQ(ServerMasterName(), M.MPosted) << "the server's master row 2 after the commit";
      M.Committed = M.Written = M.Posted;
      CheckShown(M, Filtered);
      EXPECT_EQ(testsupport::Counts(Detail), testsupport::TCounts{}) << "nothing left pending";
    }
    Drop();
    PutBack();
  }
  void RunAll(std::initializer_list<const char*> Scripts) {
    for (const bool WholeRows : {true, false})
      for (const bool MasterCached : {true, false})
        for (const bool Filtered : {false, true})
          for (const char* S : Scripts) RunScript(S, WholeRows, MasterCached, Filtered);
  }
};

}  // namespace

// A detail row whose change is applied with the transaction left open, changed again, and read
// again by its master's moves, a refresh or a close and open.
TEST_F(AppliedDetailStepsDbTest, AChangeAfterTheApplyIsShownUnderItsMasterRowThroughReReads) {
  RunAll({"NANR", "NANS", "KAKS", "KANO", "LANS", "LALS", "NALS", "LAKR", "IANS", "IALS",
          "IALO", "KADS", "LADS", "IADS", "IAVS", "LAVS", "LAVR", "KAVO"});
}

// The transaction's end after the apply, with a change since or none.
TEST_F(AppliedDetailStepsDbTest, TheTransactionsEndLeavesTheRowUnderItsMasterRow) {
  RunAll({"LAC", "LAX", "LALC", "LALX", "LANC", "LANX", "IALC", "IALX", "IAKX", "KALC", "KALX",
          "LADC", "LADX", "LAB", "LALB", "LAUX", "LALUX", "IALUX", "LAVX", "LAVC", "LALCS",
          "LALXS", "IALCA"});
}

// The master's own row changed and applied around the detail's applied row.
TEST_F(AppliedDetailStepsDbTest, TheMastersChangesBesideTheDetailsAppliedRow) {
  RunAll({"LAMZC", "LAMZX", "MZLAX", "MLAZX", "IAMZLX", "LAMUX", "MZNAB", "LAMZLCS"});
}

// A change since the apply that the next apply skips or refuses, taken back.
TEST_F(AppliedDetailStepsDbTest, ASkippedOrRefusedChangeTakenBack) {
  RunAll({"LALPUX", "LALPVX", "LALFUX", "LALFVX", "IALPUX", "IALFVX", "LANPSUX", "LALFSVX",
          "NALFUX"});
}

// An edit that changes nothing, before or after the apply, then the rows read again (the master
// moving away and back, a refresh, a close and open, the transaction's end): a change taken back
// afterwards goes back to the row as it stood before the edit, an applied new row stays as its
// apply wrote it, and nothing is left pending.
TEST_F(AppliedDetailStepsDbTest, AnEditThatChangedNothingThenTheRowsReadAgain) {
  RunAll({"ESLV", "ESKU", "ERNV", "EOLU", "ECLV", "EXLU", "NAESLV", "NAESV", "LAESU", "LAEXLV",
          "IAESV", "IAESU", "IAEV", "IAEAV", "IAECLU", "KAESNV", "EAXV", "EASU", "IAEPV",
          "LAEFSU"});
}

// Random scripts over the same steps. One seed by default; MORVELT_MODEL_SEEDS and
// MORVELT_MODEL_SEED_FROM take others (the failure names the seed).
TEST_F(AppliedDetailStepsDbTest, RandomScriptsFollowTheRules) {
  const testsupport::TModelSeeds Seeds = testsupport::ModelSeeds(1, 20261217);
  for (unsigned Seed = Seeds.From; Seed < Seeds.From + Seeds.Count; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Random(Seed);
    for (int n = 0; n < 80; ++n) {
      const bool Insert = n % 3 == 0;
      std::string S = Insert ? "IA" : "";
      S += std::string(8, '?');
      RunScript(S, n % 2 == 0, n % 4 < 2, n % 8 >= 4, &Random);
    }
  }
}

// A row moved to another master row in the cache and moved on again, or back: listed under the
// master row its link value names last, and written so; the move taken back (CancelUpdates)
// brings it back under the master row it left, the one shown.
TEST_F(AppliedDetailStepsDbTest, ARowMovedToAnotherMasterRowAndOnAgain) {
  RunAll({"LL", "LLS", "NLL", "CLL", "LLA", "LALL", "LU", "LSU", "NLU", "LAU", "LALU", "LALSU",
          "IALLV", "LALLV", "LALLU", "LALLX"});
}

// CancelUpdates that gives a row moved to another master row back to the master row shown, ahead
// of the row the user stands on: the user stays on that row (the one stood on before, where it
// still exists), with the moved row listed again.
TEST_F(AppliedDetailStepsDbTest, CancelUpdatesBringingARowBackKeepsTheRowStoodOn) {
  for (const bool WholeRows : {true, false})
    for (const bool MasterCached : {true, false})
      for (const bool Filtered : {false, true}) {
        SCOPED_TRACE(std::string(WholeRows ? "" : "key mode, ") +
                     (MasterCached ? "cached master" : "master not cached") +
                     (Filtered ? ", filtered" : ""));
        OpenPair(WholeRows, MasterCached, Filtered);
        // The filter hides row 21: the row stood on is then row 10 under master row 1.
        const Integer Stay = Filtered ? 10 : 21, Org = Filtered ? 1 : 2;
        const TDetail Moved = Filtered ? TDetailValue{10, 1, "d10"} : TDetailValue{20, 2, "d20"};
        // Under master row 1 a second row the user can stand on, after the moved one.
        if (Filtered) {
          ASSERT_TRUE(MasterTo(1));
          Detail->Append();
          Detail->FieldByName(u"ID")->SetAsInteger(15);
          Detail->FieldByName(u"ORG")->SetAsInteger(1);
          Detail->FieldByName(u"NAME")->SetAsString(u"d15");
          Detail->Post();
          Detail->ApplyUpdates();
        }
        const Integer StayOn = Filtered ? 15 : Stay;
        ASSERT_TRUE(GoToRow(Moved));
        Detail->Edit();
        Detail->FieldByName(u"ORG")->SetAsInteger(3);
        Detail->Post();
        ASSERT_TRUE(MasterTo(Org));
        ASSERT_TRUE(GoToRow(TDetailValue{StayOn, Org, ""}));
        Detail->CancelUpdates();
        EXPECT_EQ(Detail->FieldByName(u"ID")->GetAsInteger(), StayOn) << "the row stood on";
        const std::string Want = Filtered ? "10@1:d10,15@1:d15," : "20@2:d20,21@2:d21,";
        EXPECT_EQ(Listed(), Want);
        Drop();
        PutBack();
      }
}

// The moved row's change taken back while the master is closed (the detail with it): once both
// are open again, the row is listed under the master row it never left on the server.
TEST_F(AppliedDetailStepsDbTest, CancelUpdatesWithTheMasterClosed) {
  for (const bool MasterCached : {true, false}) {
    SCOPED_TRACE(MasterCached ? "cached master" : "master not cached");
    OpenPair(true, MasterCached, false);
    ASSERT_TRUE(GoToRow(TDetailValue{20, 2, "d20"}));
    Detail->Edit();
    Detail->FieldByName(u"ORG")->SetAsInteger(3);
    Detail->Post();
    Master->Close();
    EXPECT_NO_THROW(Detail->CancelUpdates());
    Reopen();
    ASSERT_TRUE(MasterTo(2));
    EXPECT_EQ(Listed(), "20@2:d20,21@2:d21,");
    ASSERT_TRUE(MasterTo(3));
    EXPECT_EQ(Listed(), "30@3:d30,");
    EXPECT_EQ(testsupport::Counts(Detail), testsupport::TCounts{}) << "nothing left pending";
    Drop();
    PutBack();
  }
}

// Under a cached master whose row 2 has a pending key edit (to 200), a detail row moved under the
// edited master row and back again: listed and written under the master row it was moved back to.
TEST_F(AppliedDetailStepsDbTest, ARowMovedUnderAMasterRowWithAPendingKeyEditAndBack) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    OpenPair(WholeRows, true, false);
    ASSERT_TRUE(MasterTo(2));
    Master->Edit();
    Master->FieldByName(u"ID")->SetAsInteger(200);
    Master->Post();
    ASSERT_TRUE(GoToRow(TDetailValue{30, 3, "d30"}));
    Detail->Edit();
    Detail->FieldByName(u"ORG")->SetAsInteger(200);
    Detail->Post();
    ASSERT_TRUE(GoToRow(TDetailValue{30, 200, "d30"})) << "listed under the edited master row";
    Detail->Edit();
    Detail->FieldByName(u"ORG")->SetAsInteger(3);
    Detail->Post();
    EXPECT_EQ(Listed(), "") << "under the edited master row";
    ASSERT_TRUE(MasterTo(3));
    EXPECT_EQ(Listed(), "30@3:d30,");
    Detail->ApplyUpdates();
    EXPECT_EQ(Text(ServerRow({30})), "30@3:d30") << "written under the row moved back to";
    Drop();
    PutBack();
  }
}

// CancelUpdates that gives a row moved to another master row back to the master row shown, with a
// BeforeScroll handler that refuses every leave: the user leaves no row (the row stood on stays,
// the row given back is listed beside it), so the cancel completes, nothing is asked, and nothing
// stays pending. The moved row may be the applied one (its move taken back to what the apply
// wrote, with the transaction open) or a row whose move was never written. Only a row stood on
// that the server no longer holds moves the user, onto the row given back, told by AfterScroll.
TEST_F(AppliedDetailStepsDbTest, CancelUpdatesBringingARowBackAsksNoLeave) {
  struct TCase {
    const char* Name;
    bool AppliedFirst;  // the row moved to 3 and applied, then moved back to 2 before the cancel
    bool StoodGone;     // the row stood on deleted on the server (in the open transaction)
  };
  for (const TCase& C : {TCase{"a move not written", false, false},
                         TCase{"a move back since", true, false},
                         TCase{"the row stood on gone from the server", false, true}})
    for (const bool Abort : {true, false})
      for (const bool WholeRows : {true, false})
        for (const bool MasterCached : {true, false})
          for (const bool Filtered : {false, true}) {
            SCOPED_TRACE(std::string(C.Name) + (Abort ? ", EAbort" : ", an error") +
                         (WholeRows ? "" : ", key mode") +
                         (MasterCached ? ", cached master" : ", master not cached") +
                         (Filtered ? ", filtered" : ""));
            OpenPair(WholeRows, MasterCached, Filtered);
            // The row given back lands under master row To; the user stands there on row StayOn,
            // after it: row 21 under 2 (the filter hides it: a row 25 written first), or row 30
            // under 3.
            Integer To = 2, StayOn = 21;
            std::string Want = "20@2:d20,21@2:d21,";
            if (Filtered && !C.AppliedFirst) {
              ASSERT_TRUE(MasterTo(2));
              Detail->Append();
              Detail->FieldByName(u"ID")->SetAsInteger(25);
              Detail->FieldByName(u"ORG")->SetAsInteger(2);
              Detail->FieldByName(u"NAME")->SetAsString(u"d25");
              Detail->Post();
              Detail->ApplyUpdates();
              Tr->Commit();
              Reopen();
              StayOn = 25;
              Want = "20@2:d20,25@2:d25,";
            }
            ASSERT_TRUE(GoToRow(TDetailValue{20, 2, "d20"}));
            Detail->Edit();
            Detail->FieldByName(u"ORG")->SetAsInteger(3);
            Detail->Post();
            if (C.AppliedFirst) {
              Detail->ApplyUpdates();
              ASSERT_TRUE(GoToRow(TDetailValue{20, 3, "d20"}));
              Detail->Edit();
              Detail->FieldByName(u"ORG")->SetAsInteger(2);
              Detail->Post();
              To = 3;
              StayOn = 30;
              Want = "20@3:d20,30@3:d30,";
            }
            ASSERT_TRUE(GoToRow(TDetailValue{StayOn, To, ""}));
            Integer Lands = StayOn;
            if (C.StoodGone) {
              Run(u"DELETE FROM DET WHERE ID = " + IntToStr(StayOn));
              Lands = 20;
              Want = "20@2:d20,";
            }
            int Asked = 0, Told = 0;
            Detail->SetBeforeScroll([&](TDA_Dataset*) {
              ++Asked;
              if (Abort) throw EAbort(u"");
              throw Exception(u"stay");
            });
            Detail->SetAfterScroll([&](TDA_Dataset*) { ++Told; });
            EXPECT_EQ(rowwalks::Raised([&] { Detail->CancelUpdates(); }), rowwalks::NoException);
            EXPECT_EQ(Asked, 0) << "a leave asked";
            EXPECT_EQ(Told, C.StoodGone ? 1 : 0) << "moves told";
            Detail->SetBeforeScroll(nullptr);
            Detail->SetAfterScroll(nullptr);
            EXPECT_EQ(Detail->FieldByName(u"ID")->GetAsInteger(), Lands) << "the row stood on";
            // What is left is the applied move, if any, until the transaction ends.
            const testsupport::TCounts Left =
                C.AppliedFirst ? testsupport::TCounts{1, 1} : testsupport::TCounts{};
            EXPECT_EQ(testsupport::Counts(Detail), Left) << "a change taken back left pending";
            EXPECT_EQ(Listed(), Want) << "under master row " << To;
            Drop();
            PutBack();
          }
}

// CancelUpdates that gives a moved row back to the master row shown, with a data-change handler
// that raises at one of the notices the cancel gives (each in turn, an error or EAbort): the
// caller sees it, every change is taken back all the same, and the detail is left working, its
// controls enabled and its scroll events heard at the next read. With no handler raising, the
// master row shown empty before the cancel (the row given back is its only row) lands the user
// on that row, told once by AfterScroll, with no leave asked; a master row with rows keeps the
// row stood on, told nothing.
TEST_F(AppliedDetailStepsDbTest, CancelUpdatesBringingARowBackWithAHandlerThatRaises) {
  for (const bool Empty : {true, false})
    for (const bool Abort : {false, true})
      for (const bool WholeRows : {true, false})
        for (const bool MasterCached : {true, false})
          for (int RaiseAt = 0;; ++RaiseAt) {
            SCOPED_TRACE(std::string(Empty ? "the master row shown empty" : "a row stood on") +
                         (Abort ? ", EAbort" : ", an error") + (WholeRows ? "" : ", key mode") +
                         (MasterCached ? ", cached master" : ", master not cached") +
                         ", raised at data change " + std::to_string(RaiseAt));
            OpenPair(WholeRows, MasterCached, false);
            // Row 10 moves from master row 1 (left empty) to 2, or row 20 from 2 to 3; the user
            // stands on the master row it left, on row 21 when there is one.
            const TDetailValue Moved = Empty ? TDetailValue{10, 1, "d10"} : TDetailValue{20, 2, "d20"};
            ASSERT_TRUE(GoToRow(Moved));
            Detail->Edit();
            Detail->FieldByName(u"ORG")->SetAsInteger(Moved.Org + 1);
            Detail->Post();
            // The master moves away and back, so that the row leaves the rows listed.
            ASSERT_TRUE(MasterTo(Moved.Org + 1));
            ASSERT_TRUE(MasterTo(Moved.Org));
            if (!Empty) ASSERT_TRUE(GoToRow(TDetailValue{21, 2, "d21"}));
            ASSERT_EQ(Detail->Eof() && Detail->Bof(), Empty);
            auto* Source = new TDA_DataSource(Session);
            Made.push_back(Source);
            Source->SetDataset(Detail);
            int Changes = 0, Asked = 0, Told = 0;
            Source->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset*, TDA_Column*) {
              if (++Changes != RaiseAt) return;
              if (Abort) throw EAbort(u"aborted");
              throw Exception(u"refused");
            });
            Detail->SetBeforeScroll([&](TDA_Dataset*) { ++Asked; });
            Detail->SetAfterScroll([&](TDA_Dataset*) { ++Told; });
            const std::string Raised = rowwalks::Raised([&] { Detail->CancelUpdates(); });
            Source->SetOnDataChange(nullptr);
            const bool Reached = RaiseAt > 0 && Changes >= RaiseAt;
            EXPECT_EQ(Raised, !Reached ? rowwalks::NoException : Abort ? "aborted" : "refused");
            EXPECT_EQ(testsupport::Counts(Detail), testsupport::TCounts{}) << "left pending";
            EXPECT_FALSE(Detail->ControlsDisabled());
            EXPECT_TRUE(Detail->Active());
            if (!Reached) {
              EXPECT_EQ(Asked, 0) << "a leave asked";
              EXPECT_EQ(Told, Empty ? 1 : 0) << "moves told";
              EXPECT_EQ(Detail->FieldByName(u"ID")->GetAsInteger(), Empty ? 10 : 21)
                  << "the row stood on";
            }
            // Heard again: a read asks the row stood on to be left.
            Asked = 0;
            Detail->Refresh();
            EXPECT_GE(Asked, 1) << "the read's leave asked";
            Detail->SetBeforeScroll(nullptr);
            Detail->SetAfterScroll(nullptr);
            EXPECT_EQ(Listed(), Empty ? "10@1:d10," : "20@2:d20,21@2:d21,");
            Drop();
            PutBack();
            if (!Reached && RaiseAt > 0) break;
          }
}
