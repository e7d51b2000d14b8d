// One cached row taken through a script of steps, with applies that leave the transaction open:
// after every step the dataset shows the row as the user last posted it (nothing once deleted),
// the server holds, in the open transaction, what the applies wrote, and once the rest is applied
// and committed the server holds the row the user posted last, under that key only.
//
// Letters, in order: I insert a new row; K edit its key; N edit its name; D delete it;
// V RevertRecord; A ApplyUpdates (transaction left open); R Refresh; O Close + Open;
// C Commit without a second apply; X Rollback without a second apply; B ApplyUpdates then
// Rollback; U CancelUpdates; c CommitRetaining and x RollbackRetaining, without a second apply;
// P ApplyUpdates whose row handler skips the row (nothing written, the change marked skipped);
// F ApplyUpdates whose row handler raises (nothing written, the apply fails); W UnskipUpdates;
// S an edit that sets the name to the one the row shows (posted, nothing changed).
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>

#include "DA_BDatasetConsts.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "cached_counts.h"
#include "model_seeds.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "step_scripts.h"

using rowwalks::GoTo;

namespace {

constexpr int Seeded = 40;

std::string Script() {
  std::string S = "CREATE TABLE CS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
  for (int i = 1; i <= Seeded; ++i)
    S += "INSERT INTO CS VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  return S;
}

// A row as (key, name); none when there is no row.
struct TRowValue {
  Integer Id;
  std::string Name;
  bool operator==(const TRowValue&) const = default;
};
using TRow = std::optional<TRowValue>;

std::string Text(const TRow& R) {
  return R ? std::to_string(R->Id) + ":" + R->Name : std::string("none");
}

class CachedStepsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewCached(bool WholeRows, bool Filtered) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM CS ORDER BY ID");
    Q->KeyLinks()->SetText(u"CS.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO CS (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE CS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM CS WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    if (Filtered) {
      // Hides a row the scripts never touch, so the filter is on for every step.
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"n1";
      });
      Q->SetFiltered(true);
    }
    return Q;
  }
  // The row the server holds under one of the keys, for the test's transaction.
  TRow Server(const std::set<Integer>& Keys) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    String In;
    for (Integer K : Keys) In += (In.empty() ? u"" : u", ") + IntToStr(K);
    S->SetSQLText(u"SELECT ID, NAME FROM CS WHERE ID IN (" + In + u") ORDER BY ID");
    S->Open();
    TRow R;
    int Found = 0;
    for (; !S->Eof(); S->Next(), ++Found)
      R = TRowValue{S->Fields()->ColumnAt(0)->GetAsInteger(),
                    StringToUtf8(S->Fields()->ColumnAt(1)->GetAsString())};
    delete S;
    if (Found > 1) ADD_FAILURE() << "the server holds the row under " << Found << " keys";
    return R;
  }
  // The row the dataset lists under one of the keys (a failure when listed more than once).
  static TRow Shown(TDA_Dataset* D, const std::set<Integer>& Keys) {
    TRow R;
    int Found = 0;
    for (D->First(); !D->Eof(); D->Next())
      if (Keys.count(D->FieldByName(u"ID")->GetAsInteger())) {
        ++Found;
        R = TRowValue{D->FieldByName(u"ID")->GetAsInteger(),
                      StringToUtf8(D->FieldByName(u"NAME")->GetAsString())};
      }
    if (Found > 1) ADD_FAILURE() << "the dataset lists the row " << Found << " times";
    return R;
  }

  // Runs the script over seeded row Seed (or over a new row of key Seed when it starts with I)
  // and checks every step and the end.
  // A '?' in the script is a step drawn from Random among those that fit the row then.
  void RunScript(std::string Steps, Integer Seed, bool WholeRows, bool Filtered,
                 std::mt19937* Random = nullptr) {
    const std::string Given = Steps;
    ::testing::ScopedTrace Mode(__FILE__, __LINE__,
                                (WholeRows ? "" : "key mode, ") + std::string(Filtered ? "filtered, " : "") +
                                    "the script " + Given);
    TDA_Query* Q = NewCached(WholeRows, Filtered);
    Q->Open();
    std::set<Integer> Keys{Seed};
    stepscripts::TScriptRow<TRowValue> Row;
    TRow& Posted = Row.Posted;
    if (Steps.empty() || Steps[0] != 'I')
      Row.Committed = Row.Written = Posted = TRowValue{Seed, "n" + std::to_string(Seed)};
    int Serial = 0;
    const stepscripts::TFailuresSince Failures;
    const auto Failed = [&] { return Failures.Any(); };
    for (std::size_t i = 0; i < Steps.size(); ++i) {
      if (Steps[i] == '?' && Random) {
        static const std::string Any = "KNSDVARRROCXBUPFWcx", NoRow = "ARRROCXBUPFWcx";
        Steps[i] = stepscripts::Draw(Posted.has_value(), Any, NoRow, *Random);
      }
      const char Step = Steps[i];
      const bool AppliedRow = Row.AppliedInOpenTransaction();
      SCOPED_TRACE("the steps run " + Steps.substr(0, i + 1));
      SCOPED_TRACE("after step " + std::to_string(i + 1) + " '" + std::string(1, Step) + "'");
      try {
        switch (Step) {
          case 'I':
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(Seed);
            Q->FieldByName(u"NAME")->SetAsString(u"i");
            Q->Post();
            Posted = TRowValue{Seed, "i"};
            Row.Pending = true;
            break;
          case 'K':
          case 'N':
          case 'S': {
            ASSERT_TRUE(Posted) << "a script error: no row to edit";
            ASSERT_TRUE(GoTo(Q, Posted->Id)) << "the row is not listed";
            Q->Edit();
            ++Serial;
            if (Step == 'S') {
              Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(Posted->Name));
            } else if (Step == 'K') {
              const Integer Key = Seed * 100 + Serial;
              Keys.insert(Key);
              Q->FieldByName(u"ID")->SetAsInteger(Key);
              Posted->Id = Key;
            } else {
              const std::string Name = "e" + std::to_string(Serial);
              Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(Name));
              Posted->Name = Name;
            }
            Q->Post();
            Row.Pending = true;
            break;
          }
          default: {
            const stepscripts::TFailuresSince StepFailures;
            stepscripts::RunSharedStep(Step, Q, Tr, Row, AppliedRow);
            if (StepFailures.AnyFatal()) return;
          }
        }
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the step raised: " << E.what();
        break;
      }
      if (!Q->Active()) Q->Open();
      // Asked before the rows are walked, so that the count kept since the step answers. The
      // filter hides a row, and a filtered count is an estimate: asked without one only.
      if (!Filtered)
        EXPECT_EQ(Q->RecordCount(), Seeded - (Seed <= Seeded ? 1 : 0) + (Posted ? 1 : 0))
            << "the record count";
      EXPECT_EQ(Text(Shown(Q, Keys)), Text(Posted)) << "the row shown";
      EXPECT_EQ(Text(Server(Keys)), Text(Row.Written)) << "the server's row in the transaction";
      if (Failed()) break;
    }
    if (!Failed()) {
      try {
        Q->UnskipUpdates();  // a change still skipped is written too
        Q->ApplyUpdates();
        Tr->Commit();
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the final apply raised: " << E.what();
      }
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Text(Server(Keys)), Text(Posted)) << "the server's row after the final commit";
      EXPECT_EQ(Text(Shown(Q, Keys)), Text(Posted)) << "the row shown after the final commit";
      EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{}) << "nothing left pending";
    }
    delete Q;
    if (Tr->Started()) Tr->Rollback();
    // Put the seeded row back for the next script.
    Run(u"DELETE FROM CS WHERE ID > " + IntToStr(Seeded) + u" OR ID = " + IntToStr(Seed));
    if (Seed <= Seeded)
      Run(u"INSERT INTO CS VALUES (" + IntToStr(Seed) + u", 'n" + IntToStr(Seed) + u"')");
    Tr->Commit();
  }
  void RunAll(std::initializer_list<const char*> Scripts) {
    for (const bool WholeRows : {true, false})
      for (const bool Filtered : {false, true})
        for (const char* S : Scripts) RunScript(S, S[0] == 'I' ? 90 : 7, WholeRows, Filtered);
  }
};

}  // namespace

// A delete posted after the apply stays pending through any re-read and transaction end, and the
// next apply deletes the row the server holds.
TEST_F(CachedStepsDbTest, ADeleteAfterTheApplyIsWrittenThroughReReads) {
  RunAll({"IADR", "IARDR", "IAKDR", "IARKRDRO", "KAODRA", "KARDB", "KADCR", "IAVR", "IADO",
          "IADC", "IAKRD", "KAODA", "KACDR", "NADR", "NAODRA", "IAVO", "IAV"});
}

// A change posted after an applied key edit, then a commit without a second apply: pending as a
// change of the committed row, shown with the later values under the latest key.
TEST_F(CachedStepsDbTest, AChangeAfterAnAppliedKeyEditSurvivesTheCommit) {
  RunAll({"KANC", "KAKC", "KANCR", "KAKCR", "KANCO", "KAKCO", "KANCA", "KAKCNA"});
}

// CancelUpdates takes back only what is not written; a rollback then leaves the pre-apply change
// pending as it was posted.
TEST_F(CachedStepsDbTest, CancelThenRollbackKeepsTheAppliedChangePending) {
  RunAll({"KANUX", "KAKUX", "KAKUKX", "KAKUKB", "KAX", "KAKX", "KAUX", "NANUNX", "IAKUX",
          "KAVX", "IANVX", "KADUX"});
}

// A re-read or a commit shows the user's later change, not what the apply wrote.
TEST_F(CachedStepsDbTest, AReReadShowsTheChangePostedAfterTheApply) {
  RunAll({"KADR", "KANR", "KAKR", "KADO", "KANO", "KAKO", "KADC", "KANC", "KAKC", "IANR",
          "IAKO", "NAKR", "NAKO", "NAKC"});
}

// A change posted after the apply that the next apply skips or fails on, then taken back
// (CancelUpdates, RevertRecord): the row is at what the first apply wrote again, and the
// transaction's end leaves that, not the change taken back, pending or final.
TEST_F(CachedStepsDbTest, AChangeSkippedAfterTheApplyAndTakenBackStaysTakenBack) {
  RunAll({"IAKPUX", "IAKPVX", "IANPUX", "IANPVX", "KANPUX", "KAKPVX", "NANPUX", "NANPVX",
          "IAKPUB", "IAKPUXA", "KAKPUx", "IANPUx", "KANPUC", "IAKPUC", "IAKPUR", "KANPVO",
          "KANPWAX", "KANPX", "KANPC", "NPC", "NPCWA", "NPUX", "IAKFUX", "IAKFVX", "IANFUX",
          "KANFUX", "KAKFVX", "NANFVX", "IAKFUx", "KANFX", "NFVX", "IADPUX", "KADPUX", "KADFUx",
          "IANPPUX", "KANPPVX", "IANPWUX", "KANPWVX", "IANPcUX", "KANPcVx", "IANPNUX", "IANFFUX",
          "IAVPUx", "IANPDUX", "IAKPRVX"});
}

// An edit that changes nothing (the name set to the one it shows), pending, then the rows read
// again (a refresh, a close and open, a transaction's end): a later change taken back goes back to
// the row as it stood before it, as after any other edit, and nothing is left pending.
TEST_F(CachedStepsDbTest, AnEditThatChangedNothingReadAgainThenAChangeTakenBack) {
  RunAll({"SRKV", "SRNV", "SRKU", "SRNU", "SCKV", "SCNU", "SXKV", "SOKV", "SRRKV", "NSRKV",
          "NASRKV", "NASRNU", "NASCKV", "NASCKU", "NASXKV", "NAScKV", "NAScXKV", "NAScBKV",
          "KASRNV", "KASCNU", "IASRKU", "IASCKV"});
}

// An edit that changes nothing, posted after the apply, is a change since as any other: RevertRecord
// and CancelUpdates take it back alone (an applied new row stays as the apply wrote it, and only a
// second RevertRecord deletes it), a skipped or refused apply leaves it to take back, a second
// apply writes it (nothing is taken back from then on), and a transaction's end leaves it as it
// leaves any change since. Applied on a committed row, a rollback leaves it pending again.
TEST_F(CachedStepsDbTest, AnEditThatChangedNothingAfterTheApplyIsAChangeSince) {
  RunAll({"IASV", "IASVV", "IASU", "IASAV", "IASAU", "IASPV", "IASPU", "IASFV", "IASPWAV",
          "IASX", "IASXV", "IASCV", "IAScV", "IASxV", "IASRV", "IASOV", "IASDU", "IASVDA", "KASV",
          "NASU", "KASAV", "SAV", "SAX", "SAXV", "SAXU", "SAC", "SAB", "SAxA", "SPU", "SPX"});
}

// Random scripts over the same steps, each checked after every step against the rules above.
// One seed by default; MORVELT_MODEL_SEEDS and MORVELT_MODEL_SEED_FROM take others (the failure
// names the seed).
TEST_F(CachedStepsDbTest, RandomScriptsFollowTheRules) {
  const testsupport::TModelSeeds Seeds = testsupport::ModelSeeds(1, 20261216);
  for (unsigned Seed = Seeds.From; Seed < Seeds.From + Seeds.Count; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Random(Seed);
    for (int n = 0; n < 60; ++n) {
      const bool Insert = n % 3 == 0;
      std::string S = Insert ? "IA" : "";
      S += std::string(8, '?');
      RunScript(S, Insert ? 90 : 7, n % 2 == 0, n % 4 >= 2, &Random);
    }
  }
}

// The retaining ends of the transaction, which keep the dataset open, leave the cache as a
// commit and a rollback do, and the record count with it (a new row changed, reverted or deleted
// after its apply and rolled back counts as the pending new row it is again, or as no row).
TEST_F(CachedStepsDbTest, RetainingEndsOfTheTransaction) {
  RunAll({"KAx", "NAx", "IAx", "KANx", "KAKx", "KADx", "IAKx", "IANx", "IADx", "IAVx", "IANxR",
          "IANAx", "IADAx", "IAVAx", "IAKAx",
          "KAxR", "KAc", "KANc", "KAKc", "KADc", "IAKc", "IADc", "KAcNA", "KAxA", "IAxA", "cKAx",
          "OKAx", "OcKAx"});
}

// Rows read again before a key edit that is applied, then a retaining rollback: the key edit is
// pending again as posted, listed once under its new key, and the next apply writes it.
TEST_F(CachedStepsDbTest, AKeyEditAfterARefreshSurvivesARetainingRollback) {
  RunAll({"RKAx", "ORKAx", "cRKAx", "RKANx", "RKAxA"});
}

// A new row appended beside a row whose key edit is applied in the open transaction, under the
// key that edit freed or under a key of its own: both rows are listed once each whatever ends the
// transaction or reads the rows again, the new row at the end (where it was appended) while its
// key sorts last, and once the rest is applied and committed the server holds both.
TEST_F(CachedStepsDbTest, ANewRowBesideAnAppliedKeyEdit) {
  for (const Integer NewKey : {7, 950})
  for (const bool WholeRows : {true, false})
    for (const char* Then : {"", "R", "O", "A", "AR", "B", "BR", "BO", "X", "XR", "XO", "C", "CR",
                             "CO", "U", "AC", "ACR"}) {
      SCOPED_TRACE(std::string("new key ") + std::to_string(NewKey) + ", then " + Then +
                   (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewCached(WholeRows, false);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, 7));
      Q->Edit();
      Q->FieldByName(u"ID")->SetAsInteger(700);
      Q->FieldByName(u"NAME")->SetAsString(u"moved");
      Q->Post();
      Q->ApplyUpdates();
      Q->Append();
      Q->FieldByName(u"ID")->SetAsInteger(NewKey);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      Q->Post();
      bool NewRowKept = true;
      try {
        for (const char* S = Then; *S; ++S) switch (*S) {
            case 'A': Q->ApplyUpdates(); break;
            case 'B': Q->ApplyUpdates(); Tr->Rollback(); break;
            case 'C': Tr->Commit(); break;
            case 'X': Tr->Rollback(); break;
            case 'R': Q->Refresh(); break;
            case 'O': Q->Close(); Q->Open(); break;
            case 'U': Q->CancelUpdates(); NewRowKept = false; break;
          }
      } catch (const std::exception& E) {
        ADD_FAILURE() << "a step raised: " << E.what();
      }
      if (!Q->Active()) Q->Open();
      const std::string Moved = "700:moved", New = std::to_string(NewKey) + ":new";
      const std::string Want =
          !NewRowKept ? Moved : NewKey < 700 ? New + "," + Moved : Moved + "," + New;
      const auto Listed = [&] {
        std::string S;
        for (Integer K : {std::min<Integer>(NewKey, 700), std::max<Integer>(NewKey, 700)}) {
          const TRow R = Shown(Q, {K});
          if (R) S += (S.empty() ? "" : ",") + Text(R);
        }
        return S;
      };
      EXPECT_EQ(Listed(), Want) << "shown";
      EXPECT_EQ(Q->RecordCount(), Seeded + (NewRowKept ? 1 : 0));
      if (NewRowKept && NewKey > 700) {
        Q->Last();
        EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), NewKey) << "the last row listed";
      }
      try {
        Q->ApplyUpdates();
        Tr->Commit();
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the final apply raised: " << E.what();
      }
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Listed(), Want) << "shown after the final commit";
      std::string OnServer;
      for (Integer K : {std::min<Integer>(NewKey, 700), std::max<Integer>(NewKey, 700)})
        if (const TRow R = Server({K})) OnServer += (OnServer.empty() ? "" : ",") + Text(R);
      EXPECT_EQ(OnServer, Want) << "the server's rows";
      EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      Run(u"DELETE FROM CS WHERE ID > " + IntToStr(Seeded) + u" OR ID = 7");
      Run(u"INSERT INTO CS VALUES (7, 'n7')");
      Tr->Commit();
    }
}

// A new row applied in the open transaction and rolled back is a pending new row again: listed
// where the user put it (appended: at the end; inserted before row 6: right after row 5), not
// first, before and after the rows are read again.
TEST_F(CachedStepsDbTest, AnAppliedNewRowRolledBackKeepsItsPlace) {
  for (const bool Appended : {true, false})
    for (const bool WholeRows : {true, false})
      for (const char* Then : {"", "R", "O"}) {
        SCOPED_TRACE(std::string(Appended ? "appended" : "inserted before row 6") + ", then " +
                     Then + (WholeRows ? "" : ", key mode"));
        TDA_Query* Q = NewCached(WholeRows, false);
        Q->Open();
        if (Appended) {
          Q->Append();
        } else {
          ASSERT_TRUE(GoTo(Q, 6));
          Q->Insert();
        }
        Q->FieldByName(u"ID")->SetAsInteger(950);
        Q->FieldByName(u"NAME")->SetAsString(u"new");
        Q->Post();
        Q->ApplyUpdates();
        Tr->Rollback();
        if (!Q->Active()) Q->Open();
        if (*Then == 'R') Q->Refresh();
        if (*Then == 'O') {
          Q->Close();
          Q->Open();
        }
        // The row before the new one as listed (0: it is first), and the rows listed.
        Integer Before = -1, Prev = 0, Count = 0;
        for (Q->First(); !Q->Eof(); Q->Next(), ++Count) {
          const Integer Id = Q->FieldByName(u"ID")->GetAsInteger();
          if (Id == 950) Before = Prev;
          Prev = Id;
        }
        EXPECT_EQ(Before, Appended ? Seeded : 5) << "the row listed before the new row";
        EXPECT_EQ(Count, Seeded + 1);
        EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
}
