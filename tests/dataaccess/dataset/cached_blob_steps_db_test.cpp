// One cached row with a text blob taken through a script of steps, with applies that leave the
// transaction open, in whole rows and in key mode: after every step the dataset shows the row as
// the user last posted it, blob included (nothing once deleted), the server holds, in the open
// transaction, what the applies wrote, and once the rest is applied and committed the server holds
// the row the user posted last, under that key only.
//
// Letters, in order: I insert a new row; K edit its key; N edit its name; T type its note (the
// blob); E clear the note; D delete it; V RevertRecord; A ApplyUpdates (transaction left open);
// R Refresh; O Close + Open; C Commit and X Rollback without a second apply; c CommitRetaining
// and x RollbackRetaining; B ApplyUpdates then Rollback; U CancelUpdates; P ApplyUpdates whose
// row handler skips the row; F ApplyUpdates whose row handler raises; W UnskipUpdates; S an edit
// that sets the name and the note to the ones the row shows (posted, nothing changed); Q set the
// note back to the one the server holds for the row in the transaction. With the second blob
// column and the array: G type the second note; Y set the array to other elements; Z clear it.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DA_BindingCursor.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "cached_counts.h"
#include "model_seeds.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "step_scripts.h"

using rowwalks::GoTo;

namespace {

constexpr int Seeded = 10;

std::string Script() {
  std::string S =
      "CREATE TABLE BS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), TXT BLOB SUB_TYPE TEXT,"
      " TX2 BLOB SUB_TYPE TEXT, AR INTEGER[2]);";
  for (int i = 1; i <= Seeded; ++i)
    S += "INSERT INTO BS VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "', 't" +
         std::to_string(i) + "', 's" + std::to_string(i) + "', NULL);";
  return S;
}

// A row as (key, name, note); none when there is no row.
struct TRowValue {
  Integer Id;
  std::string Name;
  std::string Txt;  // "(null)" for a NULL note
  std::string Txt2;  // the second note, which the scripts never change; empty when not selected
  bool operator==(const TRowValue&) const = default;
};
using TRow = std::optional<TRowValue>;

std::string Text(const TRow& R) {
  return R ? std::to_string(R->Id) + ":" + R->Name + ":" + R->Txt + (R->Txt2.empty() ? "" : "|" + R->Txt2)
           : std::string("none");
}

std::string Note(TDA_Column* C) { return C->IsNull() ? "(null)" : StringToUtf8(C->GetAsString()); }

// The second note and the array, which the scripts leave as they are: "note/(elements)".
std::string Untouched(TDA_Column* Txt2, TDA_Column* Ar) {
  std::string A = Note(Ar);
  std::erase_if(A, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
  return Note(Txt2) + "/" + A;
}

class CachedBlobStepsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  // With a second blob column the scripts leave as it is.
  static inline bool Second = false;
  // With a filter on that hides a row the scripts never touch.
  static inline bool Filtered = false;
  // The mode the generated UPDATE and INSERT are made in (the changed columns, or every column).
  static inline TDA_UpdateMode GeneratedMode = umModWhereKey;
  // The generated INSERT is made in its own default mode, whatever the UPDATE's.
  static inline bool DefaultInsertMode = false;
  // Random scripts draw the changes of the second note and the array too.
  static inline bool DrawTheSecond = false;
  // Own DML, or the DML the dataset generates of the changed columns.
  TDA_Query* NewCached(bool WholeRows, bool OwnDML) {
    TDA_Query* Q = NewQuery(Second ? u"SELECT ID, NAME, TXT, TX2, AR FROM BS ORDER BY ID"
                                   : u"SELECT ID, NAME, TXT FROM BS ORDER BY ID");
    Q->KeyLinks()->SetText(u"BS.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    if (OwnDML && Second) {
      Q->GetInsertSQL()->SetText(
          u"INSERT INTO BS (ID, NAME, TXT, TX2, AR) VALUES (:ID, :NAME, :TXT, :TX2, :AR)");
      Q->GetEditSQL()->SetText(
          u"UPDATE BS SET ID = :ID, NAME = :NAME, TXT = :TXT, TX2 = :TX2, AR = :AR"
          u" WHERE ID = :OLD_ID");
      Q->GetDeleteSQL()->SetText(u"DELETE FROM BS WHERE ID = :OLD_ID");
    } else if (OwnDML) {
      Q->GetInsertSQL()->SetText(u"INSERT INTO BS (ID, NAME, TXT) VALUES (:ID, :NAME, :TXT)");
      Q->GetEditSQL()->SetText(
          u"UPDATE BS SET ID = :ID, NAME = :NAME, TXT = :TXT WHERE ID = :OLD_ID");
      Q->GetDeleteSQL()->SetText(u"DELETE FROM BS WHERE ID = :OLD_ID");
    } else {
      Q->SetCachedUpdatesUpdateModeEdit(GeneratedMode);
      Q->SetCachedUpdatesUpdateModeDelete(umModWhereKey);
      if (GeneratedMode != umModWhereKey && !DefaultInsertMode)
        Q->SetCachedUpdatesUpdateModeInsert(GeneratedMode);
    }
    Q->SetCachedUpdates(true);
    if (Filtered) {
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"n1";
      });
      Q->SetFiltered(true);
    }
    return Q;
  }
  TRow Server(const std::set<Integer>& Keys) {
    TDA_Cursor S(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    String In;
    for (Integer K : Keys) In += (In.empty() ? u"" : u", ") + IntToStr(K);
    S.SetSQLText(u"SELECT ID, NAME, TXT, TX2, AR FROM BS WHERE ID IN (" + In + u") ORDER BY ID");
    S.Open();
    TRow R;
    int Found = 0;
    for (; !S.Eof(); S.Next(), ++Found)
      R = TRowValue{S.Fields()->ColumnAt(0)->GetAsInteger(),
                    StringToUtf8(S.Fields()->ColumnAt(1)->GetAsString()),
                    Note(S.Fields()->ColumnAt(2)),
                    Second ? Untouched(S.Fields()->ColumnAt(3), S.Fields()->ColumnAt(4))
                           : std::string()};
    if (Found > 1) ADD_FAILURE() << "the server holds the row under " << Found << " keys";
    return R;
  }
  static TRow Shown(TDA_Dataset* D, const std::set<Integer>& Keys) {
    TRow R;
    int Found = 0;
    for (D->First(); !D->Eof(); D->Next())
      if (Keys.count(D->FieldByName(u"ID")->GetAsInteger())) {
        ++Found;
        R = TRowValue{D->FieldByName(u"ID")->GetAsInteger(),
                      StringToUtf8(D->FieldByName(u"NAME")->GetAsString()),
                      Note(D->FieldByName(u"TXT")),
                      Second ? Untouched(D->FieldByName(u"TX2"), D->FieldByName(u"AR"))
                             : std::string()};
      }
    if (Found > 1) ADD_FAILURE() << "the dataset lists the row " << Found << " times";
    return R;
  }

  void RunScript(std::string Steps, Integer Seed, bool WholeRows, bool OwnDML,
                 std::mt19937* Random = nullptr) {
    const std::string Given = Steps;
    ::testing::ScopedTrace Mode(__FILE__, __LINE__,
                                std::string(Filtered ? "filtered, " : "") +
                                    (WholeRows ? "" : "key mode, ") +
                                    (OwnDML ? "" : "generated DML, ") +
                                    (OwnDML || GeneratedMode == umModWhereKey
                                         ? ""
                                         : "every column written, ") +
                                    "the script " + Given);
    TDA_Query* Q = NewCached(WholeRows, OwnDML);
    std::set<Integer> Keys{Seed};
    stepscripts::TScriptRow<TRowValue> Row;
    TRow& Posted = Row.Posted;
    if (Steps.empty() || Steps[0] != 'I')
      Row.Committed = Row.Written = Posted =
          TRowValue{Seed, "n" + std::to_string(Seed), "t" + std::to_string(Seed),
                    Second ? "s" + std::to_string(Seed) + "/(null)" : std::string()};
    int Serial = 0;
    const stepscripts::TFailuresSince Failures;
    const auto Failed = [&] { return Failures.Any(); };
    try {
      Q->Open();
    } catch (const std::exception& E) {
      ADD_FAILURE() << "the open raised: " << E.what();
    }
    for (std::size_t i = 0; i < Steps.size() && !Failed(); ++i) {
      if (Steps[i] == '?' && Random) {
        static const std::string Any = "KNTTESDVAARROCXBUcx", NoRow = "AARROCXBUcx";
        // The changes of the second note and the array drawn as well where asked.
        static const std::string AnyMore = Any + "GYYZ";
        Steps[i] = stepscripts::Draw(Posted.has_value(), DrawTheSecond ? AnyMore : Any, NoRow,
                                     *Random);
      }
      const char Step = Steps[i];
      SCOPED_TRACE("the steps run " + Steps.substr(0, i + 1));
      try {
        switch (Step) {
          case 'I':
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(Seed);
            Q->FieldByName(u"NAME")->SetAsString(u"i");
            Q->FieldByName(u"TXT")->SetAsString(u"new note");
            if (Second) {
              Q->FieldByName(u"TX2")->SetAsString(u"second");
              Q->FieldByName(u"AR")->SetAsString(u"(4, 5)");
            }
            Q->Post();
            Posted = TRowValue{Seed, "i", "new note", Second ? "second/(4,5)" : ""};
            Row.Pending = true;
            break;
          case 'K':
          case 'N':
          case 'T':
          case 'E':
          case 'Q':
          case 'G':
          case 'Y':
          case 'Z':
          case 'S': {
            ASSERT_TRUE(Posted) << "a script error: no row to edit";
            ASSERT_TRUE(GoTo(Q, Posted->Id)) << "the row is not listed";
            Q->Edit();
            ++Serial;
            if (Step == 'S') {
              Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(Posted->Name));
              if (Posted->Txt == "(null)")
                Q->FieldByName(u"TXT")->Clear();
              else
                Q->FieldByName(u"TXT")->SetAsString(Utf8ToString(Posted->Txt));
              // The second note and the array as well, each set to what it holds.
              if (Second)
                for (const char16_t* Name : {u"TX2", u"AR"})
                  if (TDA_Column* C = Q->FieldByName(Name); !C->IsNull())
                    C->SetAsString(C->GetAsString());
            } else if (Step == 'K') {
              const Integer Key = Seed * 100 + Serial;
              Keys.insert(Key);
              Q->FieldByName(u"ID")->SetAsInteger(Key);
              Posted->Id = Key;
            } else if (Step == 'N') {
              Posted->Name = "e" + std::to_string(Serial);
              Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(Posted->Name));
            } else if (Step == 'T') {
              Posted->Txt = "note " + std::to_string(Serial);
              Q->FieldByName(u"TXT")->SetAsString(Utf8ToString(Posted->Txt));
            } else if (Step == 'Q') {
              ASSERT_TRUE(Row.Written) << "a script error: the server holds no row";
              Posted->Txt = Row.Written->Txt;
              if (Posted->Txt == "(null)")
                Q->FieldByName(u"TXT")->Clear();
              else
                Q->FieldByName(u"TXT")->SetAsString(Utf8ToString(Posted->Txt));
            } else if (Step == 'G' || Step == 'Y' || Step == 'Z') {
              ASSERT_TRUE(Second) << "a script error: no second note or array";
              // "note/(elements)": the second note before the slash, the array after it.
              const std::size_t Slash = Posted->Txt2.find('/');
              std::string Note2 = Posted->Txt2.substr(0, Slash), Ar = Posted->Txt2.substr(Slash + 1);
              if (Step == 'G') {
                Note2 = "second " + std::to_string(Serial);
                Q->FieldByName(u"TX2")->SetAsString(Utf8ToString(Note2));
              } else if (Step == 'Y') {
                Ar = "(" + std::to_string(Serial) + "," + std::to_string(Serial + 1) + ")";
                Q->FieldByName(u"AR")->SetAsString(Utf8ToString(Ar));
              } else {
                Ar = "(null)";
                Q->FieldByName(u"AR")->Clear();
              }
              Posted->Txt2 = Note2 + "/" + Ar;
            } else {
              Posted->Txt = "(null)";
              Q->FieldByName(u"TXT")->Clear();
            }
            Q->Post();
            Row.Pending = true;
            break;
          }
          default: {
            const stepscripts::TFailuresSince StepFailures;
            stepscripts::RunSharedStep(Step, Q, Tr, Row, Row.AppliedInOpenTransaction());
            if (StepFailures.AnyFatal()) return;
          }
        }
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the step raised: " << E.what();
        break;
      }
      try {
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Text(Shown(Q, Keys)), Text(Posted)) << "the row shown";
        EXPECT_EQ(Text(Server(Keys)), Text(Row.Written)) << "the server's row in the transaction";
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the look after the step raised: " << E.what();
      }
    }
    if (!Failed()) {
      try {
        Q->UnskipUpdates();
        Q->ApplyUpdates();
        Tr->Commit();
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Text(Server(Keys)), Text(Posted)) << "the server's row after the final commit";
        EXPECT_EQ(Text(Shown(Q, Keys)), Text(Posted)) << "the row shown after the final commit";
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the final apply raised: " << E.what();
      }
      EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{}) << "nothing left pending";
    }
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    if (Tr->Started()) Tr->Rollback();
    Run(u"DELETE FROM BS WHERE ID > " + IntToStr(Seeded) + u" OR ID = " + IntToStr(Seed));
    if (Seed <= Seeded)
      Run(u"INSERT INTO BS VALUES (" + IntToStr(Seed) + u", 'n" + IntToStr(Seed) + u"', 't" +
          IntToStr(Seed) + u"', 's" + IntToStr(Seed) + u"', NULL)");
    Tr->Commit();
  }
  void RunAll(std::initializer_list<const char*> Scripts) {
    for (const bool WholeRows : {true, false})
      for (const bool OwnDML : {true, false})
        for (const char* S : Scripts) RunScript(S, S[0] == 'I' ? 90 : 7, WholeRows, OwnDML);
  }
};

}  // namespace

// The blob state table's rows, each through a re-read and each end of the transaction.
TEST_F(CachedBlobStepsDbTest, AnAppliedBlobThroughAStepSinceAndEveryEnd) {
  RunAll({"TAR", "TAO", "TAX", "TAC", "TAx", "TAc", "TANR", "TANO", "TANX", "TANC", "TANAX",
          "TANRX", "TANAR", "TANOX", "TATX", "TATAX", "TATC", "TATR", "TATUX", "TATVX", "TAEX",
          "TAEAX", "TAER", "TAEC", "TATFX", "TATFTX", "TATPUX", "TAKX", "TAKR", "TAKC", "TAKAX",
          "TADX", "TADR", "IAX", "IATX", "IATR", "IANRX", "IAEX", "IAKO", "IAVR", "IATFVx"});
}

// An edit that sets the note and the name to what they show, before or after the apply, then the
// rows read again or the transaction ended: a change taken back afterwards goes back to the row as
// it stood before it, its note readable, and RevertRecord after the apply takes back that edit
// alone.
TEST_F(CachedBlobStepsDbTest, AnEditThatChangedNothingThenTheRowsReadAgain) {
  RunAll({"SRTV", "SRTU", "SOKV", "SCTV", "SXTU", "TASRV", "TASRTV", "TASV", "TASU", "TASAV",
          "TASX", "TASXV", "TAScTU", "IASV", "IASVV", "IASRTU", "IASAV", "EASRTV", "TASPV"});
}

// Random scripts over the same steps. One seed by default; MORVELT_MODEL_SEEDS and
// MORVELT_MODEL_SEED_FROM take others (the failure names the seed).
TEST_F(CachedBlobStepsDbTest, RandomScriptsFollowTheRules) {
  const testsupport::TModelSeeds Seeds = testsupport::ModelSeeds(1, 20261217);
  for (unsigned Seed = Seeds.From; Seed < Seeds.From + Seeds.Count; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Random(Seed);
    for (int n = 0; n < 60; ++n) {
      const bool Insert = n % 3 == 0;
      std::string S = Insert ? "IA" : "T";
      S += std::string(8, '?');
      RunScript(S, Insert ? 90 : 7, n % 2 == 0, n % 4 < 2, &Random);
    }
  }
}

// A change posted after the apply, the transaction committed (the change stays pending as a change
// of the committed row), then taken back: the row shows what the apply wrote, its note included.
TEST_F(CachedBlobStepsDbTest, AChangeSinceTheApplyTakenBackAfterTheCommit) {
  RunAll({"IATCU", "IAEECU", "TATCU", "TATCV", "IATCV", "IAEERCKU", "TANCU", "TANCV", "IANCU",
          "TATcU"});
}

// A row applied and made final by a retaining commit, changed (not applied), then the transaction
// ended: the change is taken back to the row the retaining commit made final, its note readable.
TEST_F(CachedBlobStepsDbTest, AChangeAfterARetainingCommitTakenBackAfterTheEnd) {
  RunAll({"IAcTCU", "IAcTXU", "IAcTXV", "TAcTCV", "TAcEXU"});
}

// A new row applied, its rows read again, changed and applied again, then rolled back: pending as
// the new row it is again with the note it was given, and written so by the next apply.
TEST_F(CachedBlobStepsDbTest, AnAppliedNewRowReadAgainChangedAndRolledBack) {
  RunAll({"IARNAB", "IAARNAB", "IABARNAB", "IABARNABB", "IANAB", "IATARVX", "IAccTARVXV"});
}

// A row made final by a retaining commit, then the transaction ended with or without a change
// since (typed, cleared, renamed, keyed, read again in between): the row keeps what the retaining
// commit made final, its note readable, and a change since is taken back or written as posted.
TEST_F(CachedBlobStepsDbTest, ARetainingCommitThenTheEndWithAChangeOrNone) {
  RunAll({"TAcX", "TAcC", "IAcX", "TAcTX", "TAcTXV", "TAcRTXU", "TAcOTXU", "TAcTRXU", "IAcTRXU",
          "TAcNXU", "IAcKXU", "TAcTAXU", "TAcTAcXU", "TAcTcU", "TAcTxU", "TAxTAcXU", "TATAcTXU",
          "IAcEXU", "TAcTAXV", "TAcTRCU"});
}

// A second blob column and an array beside the note (given on insert), left as they are by every
// step: they keep their contents through the applies, re-reads, retaining ends and rollbacks that
// change the note, the name or the key.
TEST_F(CachedBlobStepsDbTest, ASecondBlobColumnLeftAsItIsKeepsItsContents) {
  Second = true;
  auto Back = OnScopeExit([] { Second = false; });
  RunAll({"TAR", "TAX", "TAcX", "TARX", "TANRX", "TATRX", "TAcTXU", "TAcTRXU", "TANCU", "TATCU",
          "IAX", "IARX", "IANRX", "IATRXU", "IAcTRXU", "IARNAB", "IATARVX", "TAKRX", "IAKRX",
          "TAERX", "SRTV", "TASRV", "IASRTU", "IASAV", "IASXV"});
  const testsupport::TModelSeeds Seeds = testsupport::ModelSeeds(1, 20261218);
  for (unsigned Seed = Seeds.From; Seed < Seeds.From + Seeds.Count; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Random(Seed);
    for (int n = 0; n < 40; ++n) {
      const bool Insert = n % 3 == 0;
      std::string S = Insert ? "IA" : "T";
      S += std::string(8, '?');
      RunScript(S, Insert ? 90 : 7, n % 2 == 0, n % 4 < 2, &Random);
    }
  }
}

// The same steps with a filter on (it hides a row the scripts never touch): the notes written,
// read again, taken back and rolled back are shown and written as without it.
TEST_F(CachedBlobStepsDbTest, TheStepsWithAFilterOn) {
  Filtered = true;
  auto Back = OnScopeExit([] { Filtered = false; });
  RunAll({"TAR", "TAX", "TAcX", "TANRX", "TATCU", "TATcU", "TANCV", "IATCV", "IAcTXU", "TAcTRXU",
          "IARNAB", "IATARVX", "TAKRX", "IAKRX", "TAERX", "TADR", "IAVR", "TATFTX"});
  std::mt19937 Random(20261219);
  for (int n = 0; n < 30; ++n) {
    const bool Insert = n % 3 == 0;
    std::string S = Insert ? "IA" : "T";
    S += std::string(8, '?');
    Second = n % 5 == 0;
    RunScript(S, Insert ? 90 : 7, n % 2 == 0, n % 4 < 2, &Random);
    Second = false;
  }
}

// An UPDATE of the dataset's own that writes every column, the note included with the blob the
// row already names (a name edited after an applied new row read again; a name edited and applied
// after a note applied): the row shows its note afterwards, also once a later change of it is
// taken back to what that UPDATE wrote.
TEST_F(CachedBlobStepsDbTest, ANoteWrittenAgainUnchangedStaysReadable) {
  RunAll({"IAONA", "TCANATSV"});
}

// An array set after its new row is applied (to the elements it holds, beside the second note),
// then taken back (RevertRecord), also after a retaining commit or a delete cancelled: the row
// shows the array as the apply wrote it.
TEST_F(CachedBlobStepsDbTest, AnArrayChangedAfterAnAppliedNewRowTakenBack) {
  Second = true;
  auto Back = OnScopeExit([] { Second = false; });
  RunAll({"IASV", "IATSV", "IAScV", "IASDcU"});
}

// The UPDATE and INSERT the dataset generates in the modes that write every column, the notes and
// the array the row already names included: as with the dataset's own, the row shows them
// afterwards, also once a later change is taken back to what that statement wrote.
TEST_F(CachedBlobStepsDbTest, AGeneratedStatementOfEveryColumnKeepsTheNotesReadable) {
  auto Back = OnScopeExit([] {
    GeneratedMode = umModWhereKey;
    Second = false;
  });
  for (const TDA_UpdateMode Mode : {umAllWhereKey, umAllWhereAll}) {
    SCOPED_TRACE(Mode == umAllWhereKey ? "every column where the key" : "every column where all");
    GeneratedMode = Mode;
    for (const bool Two : {false, true}) {
      Second = Two;
      for (const bool WholeRows : {true, false})
        for (const char* S : {"IAONA", "TCANATSV", "IATAV", "IANAX", "TANAC", "IAScV"})
          RunScript(S, S[0] == 'I' ? 90 : 7, WholeRows, false);
    }
  }
}

// The second note and the array changed as well (typed, set to other elements, cleared), the note
// set back to what the server holds: each column shows and writes its own contents through the
// applies, take-backs, re-reads and each end of the transaction.
TEST_F(CachedBlobStepsDbTest, SeveralBlobAndArrayColumnsChangedEachKeepTheirOwn) {
  Second = true;
  auto Back = OnScopeExit([] { Second = false; });
  RunAll({"IAYV", "IAYAV", "IAYZV", "IAZV", "IAZAV", "IAGYV", "IAGYAX", "IAYOV", "IAYcV",
          "IAYCU", "IAYRV", "IAYAYV", "TAYX", "TAYV", "TAYAX", "TAZAX", "TAGYAXU", "TAYcZV",
          "TQV", "TAQV", "TAQAX", "TATQV", "IATQAV", "IAEQV", "TAGQV", "TANYQAX", "TYAZAX",
          "IAYDU", "IAYDAX", "TAYKAX", "IAYKRV", "IAYUN", "IAYUZAX", "TAYUYV", "IAYVYAX",
          "TAYPUX", "TAYFVY", "IAYBYV", "IAYAcYxV", "TYGZAU", "IAYZYV"});
  DrawTheSecond = true;
  auto NoMore = OnScopeExit([] { DrawTheSecond = false; });
  std::mt19937 Random(20261220);
  for (int n = 0; n < 40; ++n) {
    const bool Insert = n % 3 == 0;
    std::string S = Insert ? "IA" : "T";
    S += std::string(8, '?');
    RunScript(S, Insert ? 90 : 7, n % 2 == 0, n % 4 < 2, &Random);
  }
}

// The mode that compares every column runs its UPDATE as a text of the row's own, at once, which
// names the blobs and the array by the ids the row holds: the server keeps a blob's id, but stores
// the array under a new one and lets the old one go (the row its own transaction wrote). The row
// shows and writes its array afterwards, through a second apply and the rows read again.
TEST_F(CachedBlobStepsDbTest, AnArrayWrittenAgainByARowsOwnTextStaysReadable) {
  auto Back = OnScopeExit([] {
    GeneratedMode = umModWhereKey;
    Second = false;
  });
  GeneratedMode = umAllWhereAll;
  Second = true;
  for (const bool WholeRows : {true, false})
    for (const char* S : {"IANANA", "IATATA", "IAGANA", "TAYANA", "TAYATA", "TAYANRX", "IANAcNAX", "TAYARNANA", "IAONANA", "IARNATA"})
      RunScript(S, S[0] == 'I' ? 90 : 7, WholeRows, false);
}

// The same with the new row's INSERT made in its default mode, which writes the array by the id its
// contents were posted under, at once: the next UPDATE of every column names the array as the row
// holds it after that INSERT.
TEST_F(CachedBlobStepsDbTest, AnArrayOfANewRowWrittenAtOnceStaysReadableThroughTheNextApply) {
  auto Back = OnScopeExit([] {
    GeneratedMode = umModWhereKey;
    Second = false;
    DefaultInsertMode = false;
  });
  GeneratedMode = umAllWhereAll;
  Second = true;
  DefaultInsertMode = true;
  for (const bool WholeRows : {true, false})
    for (const char* S : {"IANA", "IATA", "IAGA", "IANAcNAX", "IABNA", "IAXNA", "IARNA", "IAONA",
                          "IAYA", "IAZNA", "IAcNA", "IAKNA", "IAYNAB", "IANAV"})
      RunScript(S, 90, WholeRows, false);
}

namespace {
// The array id a column names: its eight bytes.
std::string ArrayId(TDA_Column* C) {
  if (C->IsNull() || !C->NewColumnBuffer()) return "(null)";
  return std::string(reinterpret_cast<const char*>(C->NewColumnBuffer()), 8);
}
}  // namespace

// A new row applied by an INSERT made in its default mode is read again after that write only when
// it holds a blob or an array, and then names the array by the id the server keeps: the server's
// row in the transaction names the same id, and the next UPDATE of every column goes through. A
// new row refused by the server (its key taken) is not read: it keeps its own values and array,
// pending, and goes through once its key is free.
TEST_F(CachedBlobStepsDbTest, ANewRowIsReadAfterItsInsertOnlyForItsBlobsAndArrays) {
  auto Back = OnScopeExit([] {
    GeneratedMode = umModWhereKey;
    Second = false;
    DefaultInsertMode = false;
  });
  GeneratedMode = umAllWhereAll;
  Second = true;
  DefaultInsertMode = true;
  struct TCase {
    const char* Name;
    bool Note, Array;  // the new row's note (and second note), its array; NULL when false
    bool KeyTaken;     // first posted under the key of a row the server holds
    // The reads of the row the apply of its INSERT makes beyond those of a row with neither
    // (the read of the row the dataset stands on after the apply).
    std::uint64_t Reads;
  };
  const TCase Cases[] = {
      {"neither a blob nor an array", false, false, false, 0},
      // The server keeps the ids of blobs the text names.
      {"the notes alone", true, false, false, 0},
      {"the array alone", false, true, false, 1},
      {"the notes and the array", true, true, false, 1},
      {"the notes and the array, its key taken first", true, true, true, 1},
  };
  for (const bool WholeRows : {true, false}) {
    std::optional<std::uint64_t> Base;  // the reads of the row with neither (the first case)
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewCached(WholeRows, false);
      [&] {
        ASSERT_NO_THROW(Q->Open());
        ASSERT_NO_THROW(Q->Append());
        Q->FieldByName(u"ID")->SetAsInteger(Case.KeyTaken ? 1 : 90);
        Q->FieldByName(u"NAME")->SetAsString(u"i");
        if (Case.Note) {
          Q->FieldByName(u"TXT")->SetAsString(u"new note");
          Q->FieldByName(u"TX2")->SetAsString(u"second");
        }
        if (Case.Array) Q->FieldByName(u"AR")->SetAsString(u"(4, 5)");
        ASSERT_NO_THROW(Q->Post());
        const std::string Kept =
            std::string(Case.Note ? "second" : "(null)") + "/" + (Case.Array ? "(4,5)" : "(null)");
        if (Case.KeyTaken) {
          const std::uint64_t Gen = Q->FieldsCursor()->QuickFetchGen();
          EXPECT_THROW(Q->ApplyUpdates(), Exception) << "the INSERT under a taken key";
          EXPECT_EQ(Q->FieldsCursor()->QuickFetchGen() - Gen, 0u) << "the reads of the refused row";
          // The server's row under that key is listed beside it: the new row is the one named "i".
          std::vector<std::string> Refused;
          for (Q->First(); !Q->Eof(); Q->Next())
            if (Q->FieldByName(u"NAME")->GetAsString() == u"i")
              Refused.push_back(Text(TRowValue{Q->FieldByName(u"ID")->GetAsInteger(), "i",
                                               Note(Q->FieldByName(u"TXT")),
                                               Untouched(Q->FieldByName(u"TX2"),
                                                         Q->FieldByName(u"AR"))}));
          EXPECT_EQ(Refused, std::vector<std::string>{Text(TRowValue{1, "i", "new note", Kept})})
              << "the refused row as posted";
          for (Q->First(); !Q->Eof() && Q->FieldByName(u"NAME")->GetAsString() != u"i";) Q->Next();
          ASSERT_FALSE(Q->Eof());
          ASSERT_NO_THROW(Q->Edit());
          Q->FieldByName(u"ID")->SetAsInteger(90);
          ASSERT_NO_THROW(Q->Post());
        }
        const std::uint64_t Gen = Q->FieldsCursor()->QuickFetchGen();
        ASSERT_NO_THROW(Q->ApplyUpdates());
        const std::uint64_t Reads = Q->FieldsCursor()->QuickFetchGen() - Gen;
        if (!Base) Base = Reads;
        EXPECT_EQ(Reads, *Base + Case.Reads) << "the reads of the row";
        const TRowValue Written{90, "i", Case.Note ? "new note" : "(null)", Kept};
        EXPECT_EQ(Text(Server({90})), Text(Written)) << "the server's row in the transaction";
        ASSERT_TRUE(GoTo(Q, 90));
        {
          TDA_Cursor S(Session);
          S.SetConnection(Db);
          S.SetTransaction(Tr);
          S.SetSQLText(u"SELECT AR FROM BS WHERE ID = 90");
          ASSERT_NO_THROW(S.Open());
          ASSERT_FALSE(S.Eof());
          EXPECT_EQ(ArrayId(Q->FieldByName(u"AR")), ArrayId(S.Fields()->ColumnAt(0)))
              << "the array id the row names";
        }
        ASSERT_NO_THROW(Q->Edit());
        Q->FieldByName(u"NAME")->SetAsString(u"e");
        ASSERT_NO_THROW(Q->Post());
        ASSERT_NO_THROW(Q->ApplyUpdates()) << "the UPDATE of every column after the INSERT";
        ASSERT_NO_THROW(Tr->Commit());
        EXPECT_EQ(Text(Server({90})), Text(TRowValue{90, "e", Written.Txt, Kept}))
            << "the server's row after the commit";
      }();
      if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
      Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      Run(u"DELETE FROM BS WHERE ID > " + IntToStr(Seeded));
      Run(u"UPDATE BS SET NAME = 'n1', TXT = 't1', TX2 = 's1', AR = NULL WHERE ID = 1");
      Tr->Commit();
    }
  }
}

// Several new rows in one apply, their INSERTs made in the default mode: row 90, row 1 whose key
// the server holds (refused, skipped by the error handler), row 91, row 92 deleted before the
// apply, and row 93 with no array. Each row written is read again for its own array alone: the
// rows after the refused one name the ids the server keeps, the next apply's UPDATE of every
// column goes through for them, the refused row keeps its array as posted, and neither it nor the
// deleted one is read. Without arrays no row is read.
TEST_F(CachedBlobStepsDbTest, NewRowsAppliedTogetherAreReadEachForItsOwnArray) {
  auto Back = OnScopeExit([] {
    GeneratedMode = umModWhereKey;
    Second = false;
    DefaultInsertMode = false;
  });
  GeneratedMode = umAllWhereAll;
  Second = true;
  DefaultInsertMode = true;
  for (const bool WholeRows : {true, false}) {
    std::optional<std::uint64_t> NoArrays;  // the reads of the apply with no array in any row
    for (const bool Arrays : {false, true}) {
      SCOPED_TRACE(std::string(Arrays ? "with arrays" : "without arrays") +
                   (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewCached(WholeRows, false);
      int Skipped = 0;
      Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        ++Skipped;
        A = uacSkip;
      });
      const auto Elements = [](Integer Id) {
        return "(" + std::to_string(Id) + "," + std::to_string(Id + 1) + ")";
      };
      [&] {
        ASSERT_NO_THROW(Q->Open());
        for (const Integer Id : {90, 1, 91, 92, 93}) {
          ASSERT_NO_THROW(Q->Append());
          Q->FieldByName(u"ID")->SetAsInteger(Id);
          Q->FieldByName(u"NAME")->SetAsString(u"i");
          if (Arrays && Id != 93)
            Q->FieldByName(u"AR")->SetAsString(Utf8ToString(Elements(Id)));
          ASSERT_NO_THROW(Q->Post());
          if (Id == 92) ASSERT_NO_THROW(Q->Delete());
        }
        const std::uint64_t Gen = Q->FieldsCursor()->QuickFetchGen();
        ASSERT_NO_THROW(Q->ApplyUpdates());
        const std::uint64_t Reads = Q->FieldsCursor()->QuickFetchGen() - Gen;
        EXPECT_EQ(Skipped, 1) << "the refused row";
        if (!Arrays) NoArrays = Reads;
        if (NoArrays) EXPECT_EQ(Reads, *NoArrays + (Arrays ? 2u : 0u)) << "the reads of the apply";
        const auto Kept = [&](Integer Id) {
          return std::string("(null)/") + (Arrays && Id != 93 ? Elements(Id) : "(null)");
        };
        for (const Integer Id : {90, 91, 93}) {
          SCOPED_TRACE("row " + std::to_string(Id));
          EXPECT_EQ(Text(Server({Id})), Text(TRowValue{Id, "i", "(null)", Kept(Id)}));
          ASSERT_TRUE(GoTo(Q, Id));
          TDA_Cursor S(Session);
          S.SetConnection(Db);
          S.SetTransaction(Tr);
          S.SetSQLText(u"SELECT AR FROM BS WHERE ID = " + IntToStr(Id));
          ASSERT_NO_THROW(S.Open());
          ASSERT_FALSE(S.Eof());
          EXPECT_EQ(ArrayId(Q->FieldByName(u"AR")), ArrayId(S.Fields()->ColumnAt(0)))
              << "the array id the row names";
          ASSERT_NO_THROW(Q->Edit());
          Q->FieldByName(u"NAME")->SetAsString(u"e");
          ASSERT_NO_THROW(Q->Post());
        }
        EXPECT_EQ(Text(Server({92})), "none") << "the row deleted before the apply";
        ASSERT_NO_THROW(Q->ApplyUpdates()) << "the UPDATEs of every column after the INSERTs";
        EXPECT_EQ(Skipped, 1) << "the skipped row, passed by until it is let in again";
        ASSERT_NO_THROW(Tr->Commit());
        for (const Integer Id : {90, 91, 93})
          EXPECT_EQ(Text(Server({Id})), Text(TRowValue{Id, "e", "(null)", Kept(Id)}))
              << "row " << Id << " after the commit";
        // The refused row, as posted, beside the server's row 1.
        std::vector<std::string> Refused;
        for (Q->First(); !Q->Eof(); Q->Next())
          if (Q->FieldByName(u"NAME")->GetAsString() == u"i")
            Refused.push_back(Text(TRowValue{Q->FieldByName(u"ID")->GetAsInteger(), "i",
                                             Note(Q->FieldByName(u"TXT")),
                                             Untouched(Q->FieldByName(u"TX2"),
                                                       Q->FieldByName(u"AR"))}));
        EXPECT_EQ(Refused, std::vector<std::string>{Text(TRowValue{1, "i", "(null)", Kept(1)})});
      }();
      if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
      Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      Run(u"DELETE FROM BS WHERE ID > " + IntToStr(Seeded));
      Run(u"UPDATE BS SET NAME = 'n1', TXT = 't1', TX2 = 's1', AR = NULL WHERE ID = 1");
      Tr->Commit();
    }
  }
}

// A new row applied with the read after an insert asked for (the buffer kept in step with the
// server after each INSERT) whose row the dataset's text does not select (its key above the
// WHERE's bound): the read finds nothing, and the row, written, stays listed as posted, applied,
// its note and array as given. Edited and applied again, its UPDATE of every column goes through,
// and the server holds the edit after the commit.
TEST_F(CachedBlobStepsDbTest, ANewRowTheTextDoesNotSelectStaysAsWrittenWhenReadAfterItsInsert) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, TXT, TX2, AR FROM BS WHERE ID < 100 ORDER BY ID");
    Q->KeyLinks()->SetText(u"BS.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->SetCachedUpdatesUpdateModeEdit(umAllWhereAll);
    Q->SetBufferSynchroFlags(TDA_BufferSynchroFlagsSet{bsAfterInsert});
    Q->SetCachedUpdates(true);
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Append());
      Q->FieldByName(u"ID")->SetAsInteger(200);
      Q->FieldByName(u"NAME")->SetAsString(u"i");
      Q->FieldByName(u"TXT")->SetAsString(u"new note");
      Q->FieldByName(u"AR")->SetAsString(u"(4, 5)");
      ASSERT_NO_THROW(Q->Post());
      const std::uint64_t Gen = Q->FieldsCursor()->QuickFetchGen();
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_GE(Q->FieldsCursor()->QuickFetchGen() - Gen, 1u) << "the read after the INSERT";
      ASSERT_TRUE(GoTo(Q, 200)) << "the written row listed";
      EXPECT_EQ(Note(Q->FieldByName(u"TXT")), "new note");
      EXPECT_EQ(Untouched(Q->FieldByName(u"TX2"), Q->FieldByName(u"AR")), "(null)/(4,5)");
      ASSERT_NO_THROW(Q->Edit());
      Q->FieldByName(u"NAME")->SetAsString(u"e");
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates()) << "the UPDATE of every column";
      ASSERT_NO_THROW(Tr->Commit());
      const auto Was = Second;
      Second = true;
      EXPECT_EQ(Text(Server({200})), Text(TRowValue{200, "e", "new note", "(null)/(4,5)"}));
      Second = Was;
    }();
    if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    if (Tr->Started()) Tr->Rollback();
    Run(u"DELETE FROM BS WHERE ID > " + IntToStr(Seeded));
    Tr->Commit();
  }
}
