// The answers an error handler gives for refused rows of an apply of several cached changes, the
// refused row first, in the middle or last of the walk, one of them refused or several: ignore
// (the row is read again with the merge and written with the user's change), skip (it stays
// pending, passed by until UnskipUpdates), retry (asked again; here it then skips), fail (the
// walk ends there with an error) and abort (the walk ends there silently). Whatever the answer,
// a refused row shows the user's change, the rows before it are written, and what is not written
// stays pending for the apply after a commit or a rollback. Beside them: a refused change of each
// kind (edit, key edit, delete, insert) after a row written in the same walk, a handler that
// puts the row right and retries, the same answers on the immediate path, a master and its
// detail applied together, and a row left pending that a view reads at the end of a later walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "cached_counts.h"

namespace {

class ApplyWalkAnswersDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE AA (ID INTEGER NOT NULL PRIMARY KEY, "
        "NAME VARCHAR(20) CHECK (NAME IS NULL OR NAME <> 'chk'), NOTE VARCHAR(20));";
    for (int i = 1; i <= 400; ++i)
      S += "INSERT INTO AA VALUES (" + std::to_string(i) + ", 'n', 'o');";
    // A row whose key is all zeros, as a user's first row may have it.
    S += "INSERT INTO AA VALUES (0, 'zero', 'o');";
    // Two detail rows under each master row from 300 on: 10 * master + 1 and + 2.
    S += "CREATE TABLE AD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));";
    for (int m = 300; m < 320; ++m)
      for (int k = 1; k <= 2; ++k)
        S += "INSERT INTO AD VALUES (" + std::to_string(10 * m + k) + ", " + std::to_string(m) +
             ", 'd');";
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
  // NAME|NOTE of a stored row as the dataset's transaction sees it ("-" when there is none).
  std::string Stored(Integer Id) {
    auto* R = new TDA_BDataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT NAME, NOTE FROM AA WHERE ID = " + IntToStr(Id));
    R->Open();
    const String S = R->Eof() ? String(u"-")
                              : R->FieldByName(u"NAME")->GetAsString() + u"|" +
                                    R->FieldByName(u"NOTE")->GetAsString();
    delete R;
    return StringToUtf8(S);
  }
  TDA_BDataset* NewDataset(bool Cached, Integer From, Integer To) {
    auto* D = new TDA_BDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, NAME, NOTE FROM AA WHERE ID BETWEEN " + IntToStr(From) + u" AND " +
                  IntToStr(To) + u" ORDER BY ID");
    D->KeyLinks()->SetText(u"AA.ID");
    D->SetRequestLive(true);
    D->SetCachedUpdates(Cached);
    D->SetCachedUpdatesUpdateModeEdit(umModWhereMod);
    D->SetCachedUpdatesUpdateModeDelete(umAllWhereAll);
    D->SetUpdateModeEdit(umModWhereMod);
    return D;
  }
  static bool GoTo(TDA_BDataset* D, Integer Id) {
    D->First();
    while (!D->Eof() && D->FieldByName(u"ID")->GetAsInteger() != Id) D->Next();
    return !D->Eof();
  }
  // The NAME the dataset shows for a row ("-" when it lists none).
  static std::string Shown(TDA_BDataset* D, Integer Id) {
    if (!GoTo(D, Id)) return "-";
    return StringToUtf8(D->FieldByName(u"NAME")->GetAsString());
  }
  static void EditName(TDA_BDataset* D, Integer Id, const String& Name) {
    ASSERT_TRUE(GoTo(D, Id));
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // The changes not written in the open transaction.
  static Integer Pending(TDA_BDataset* D) {
    return D->CachedEditCount() - D->CachedEditAppliedCount() + D->CachedInsertCount() -
           D->CachedInsertAppliedCount() + D->CachedDeleteCount() - D->CachedDeleteAppliedCount();
  }
  // How an apply ended: "-" without an exception, "abort" for a silent abort, else "error".
  template <class F>
  static std::string Outcome(F&& Fn) {
    try {
      Fn();
    } catch (EAbort&) {
      return "abort";
    } catch (Exception&) {
      return "error";
    }
    return "-";
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

enum class TAnswer { Ignore, Skip, RetryThenSkip, Fail, Abort };
const char* const AnswerNames[] = {"ignore", "skip", "retry, then skip", "fail", "abort"};

}  // namespace

// Three rows edited in the cache, in the order the walk writes them; another writer changed some
// of them since, so their writes are refused. Per answer: ignore writes every row with the
// user's change; skip (also after a retry) writes the others and leaves the refused ones pending
// and skipped; fail and abort end the walk at the first refused row, the rows before it written
// and the others pending. The refused rows show the user's change in every case. After a commit
// or a rollback the next apply, its handler answering ignore, writes everything left: the server
// then holds every user change.
TEST_F(ApplyWalkAnswersDbTest, ARefusedRowFirstInTheMiddleOrLastGetsWhatTheAnswerSays) {
  const std::vector<std::vector<bool>> RefusedSets = {{true, false, false},
                                                      {false, true, false},
                                                      {false, false, true},
                                                      {true, false, true},
                                                      {true, true, true}};
  Integer Base = 0;
  for (const TAnswer Answer :
       {TAnswer::Ignore, TAnswer::Skip, TAnswer::RetryThenSkip, TAnswer::Fail, TAnswer::Abort})
    for (const auto& Refused : RefusedSets)
      for (const bool Commit : {true, false}) {
        const Integer Ids[3] = {Base + 1, Base + 2, Base + 3};
        Base += 3;
        std::string Where;
        for (const bool R : Refused) Where += R ? "x" : ".";
        SCOPED_TRACE(std::string(AnswerNames[static_cast<int>(Answer)]) + ", refused " + Where +
                     (Commit ? ", commit" : ", rollback"));
        TDA_BDataset* D = NewDataset(true, Ids[0], Ids[2]);
        auto Free = OnScopeExit([&] { delete D; });
        TAnswer Now = Answer;
        Integer Asked = 0, RowAsked = 0;
        Integer AskedRow = -1;
        D->SetOnUpdateError([&](TDA_Dataset* S, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
          ++Asked;
          const Integer Row = S->FieldByName(u"ID")->GetAsInteger();
          RowAsked = Row == AskedRow ? RowAsked + 1 : 1;
          AskedRow = Row;
          switch (Now) {
            case TAnswer::Ignore: A = uacIgnore; break;
            case TAnswer::Skip: A = uacSkip; break;
            case TAnswer::RetryThenSkip: A = RowAsked == 1 ? uacRetry : uacSkip; break;
            case TAnswer::Fail: A = uacFail; break;
            case TAnswer::Abort: A = uacAbort; break;
          }
        });
        D->Open();
        for (int i = 0; i < 3; ++i) EditName(D, Ids[i], u"m" + IntToStr(i + 1));
        Integer RefusedCount = 0, FirstRefused = 3;
        for (int i = 0; i < 3; ++i)
          if (Refused[i]) {
            RunElsewhere(u"UPDATE AA SET NAME = 'theirs' WHERE ID = " + IntToStr(Ids[i]));
            ++RefusedCount;
            if (FirstRefused == 3) FirstRefused = i;
          }
        const bool Ends = Answer == TAnswer::Fail || Answer == TAnswer::Abort;
        const std::string Ended = Outcome([&] { D->ApplyUpdates(); });
        EXPECT_EQ(Ended, Answer == TAnswer::Fail    ? "error"
                         : Answer == TAnswer::Abort ? "abort"
                                                    : "-");
        EXPECT_EQ(Asked, Ends                               ? 1
                         : Answer == TAnswer::RetryThenSkip ? 2 * RefusedCount
                                                            : RefusedCount)
            << "asked";
        for (int i = 0; i < 3; ++i) {
          SCOPED_TRACE("row " + std::to_string(i + 1));
          const std::string Mine = "m" + std::to_string(i + 1);
          const bool Written = Answer == TAnswer::Ignore || (Ends ? i < FirstRefused : !Refused[i]);
          EXPECT_EQ(Stored(Ids[i]), (Written ? Mine : Refused[i] ? "theirs" : "n") + "|o");
          EXPECT_EQ(Shown(D, Ids[i]), Mine);
        }
        const Integer Left = Answer == TAnswer::Ignore ? 0 : Ends ? 3 - FirstRefused : RefusedCount;
        EXPECT_EQ(Pending(D), Left) << "pending";
        EXPECT_EQ(D->CachedEditSkippedCount(), Ends || Answer == TAnswer::Ignore ? 0 : RefusedCount)
            << "skipped";
        if (Commit)
          Tr->Commit();
        else
          Tr->Rollback();
        // What is left (all of it after a rollback) is written by the next apply.
        EXPECT_EQ(Pending(D), Commit ? Left : 3) << "pending after the end";
        for (int i = 0; i < 3; ++i)
          EXPECT_EQ(Shown(D, Ids[i]), "m" + std::to_string(i + 1)) << "row " << i + 1;
        D->UnskipUpdates();
        Now = TAnswer::Ignore;
        EXPECT_EQ(Outcome([&] { D->ApplyUpdates(); }), "-");
        EXPECT_EQ(Pending(D), 0) << "pending after the next apply";
        Tr->Commit();
        EXPECT_EQ(testsupport::Counts(D), testsupport::TCounts{});
        for (int i = 0; i < 3; ++i) {
          SCOPED_TRACE("row " + std::to_string(i + 1));
          EXPECT_EQ(Stored(Ids[i]), "m" + std::to_string(i + 1) + "|o");
          EXPECT_EQ(Shown(D, Ids[i]), "m" + std::to_string(i + 1));
        }
      }
}

// A row written first, then a refused change of each kind, the handler answering ignore. An
// edit, a key edit and a delete another writer's change refused are read again with the merge
// and written: the user's change is what the server holds. A new row whose key another writer
// took cannot be written however often it is tried: the apply ends with an error once the
// handler was asked its bounded number of times, and the new row stays pending with its values,
// the server's row untouched. The row written first is written either way.
TEST_F(ApplyWalkAnswersDbTest, ARefusedChangeOfEachKindAfterAWrittenRowIsIgnoredAsItsKindAllows) {
  enum TKind { Edit, KeyEdit, Delete, Insert };
  const struct {
    const char* Name;
    TKind Kind;
    const char* Ended;
    const char* StoredAfter;  // NAME|NOTE of the row under its key after the apply
    Integer PendingAfter;
  } Cases[] = {
      {"edit", Edit, "-", "mine|o", 0},
      {"key edit", KeyEdit, "-", "mine|o", 0},
      {"delete", Delete, "-", "-", 0},
      {"insert", Insert, "error", "theirs|o", 1},
  };
  Integer Base = 200;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Integer First = ++Base, Id = ++Base, NewKey = Id + 1000;
    TDA_BDataset* D = NewDataset(true, First, NewKey);
    auto Free = OnScopeExit([&] { delete D; });
    Integer Asked = 0;
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      ++Asked;
      A = uacIgnore;
    });
    D->Open();
    EditName(D, First, u"first");
    switch (C.Kind) {
      case Edit: EditName(D, Id, u"mine"); break;
      case KeyEdit:
        ASSERT_TRUE(GoTo(D, Id));
        D->Edit();
        D->FieldByName(u"ID")->SetAsInteger(NewKey);
        D->FieldByName(u"NAME")->SetAsString(u"mine");
        D->Post();
        break;
      case Delete:
        ASSERT_TRUE(GoTo(D, Id));
        D->Delete();
        break;
      case Insert:
        D->Append();
        D->FieldByName(u"ID")->SetAsInteger(NewKey);
        D->FieldByName(u"NAME")->SetAsString(u"mine");
        D->FieldByName(u"NOTE")->SetAsString(u"o");
        D->Post();
        break;
    }
    if (C.Kind == Insert)
      RunElsewhere(u"INSERT INTO AA VALUES (" + IntToStr(NewKey) + u", 'theirs', 'o')");
    else
      RunElsewhere(u"UPDATE AA SET NAME = 'theirs' WHERE ID = " + IntToStr(Id));
    EXPECT_EQ(Outcome([&] { D->ApplyUpdates(); }), C.Ended);
    // Asked once, or as often as the walk asks about one row.
    EXPECT_EQ(Asked, C.Kind == Insert ? DA_MaxApplyRetries + 1 : 1);
    EXPECT_EQ(Stored(First), "first|o");
    const Integer Key = C.Kind == KeyEdit || C.Kind == Insert ? NewKey : Id;
    EXPECT_EQ(Stored(Key), C.StoredAfter);
    if (C.Kind == KeyEdit) EXPECT_EQ(Stored(Id), "-");
    EXPECT_EQ(Pending(D), C.PendingAfter) << "pending";
    if (C.Kind != Delete) EXPECT_EQ(Shown(D, Key), "mine");
    if (C.Kind == Delete) EXPECT_EQ(Shown(D, Id), "-");
    Tr->Commit();
    EXPECT_EQ(Stored(First), "first|o");
    EXPECT_EQ(Stored(Key), C.StoredAfter);
    if (C.Kind == Insert) {
      D->CancelUpdates();
      RunElsewhere(u"DELETE FROM AA WHERE ID = " + IntToStr(NewKey));
    }
    EXPECT_EQ(testsupport::Counts(D), testsupport::TCounts{});
  }
}

// A row written, then a refused one, then another written, through the cache's apply or posted
// one by one. The handler either puts the refused row right (the value the server's check
// refuses replaced) and answers retry, or, the refusal coming from another writer's change,
// answers ignore. Either way the refused row is written with what the user (or the handler)
// gave it, once, and the row written before it is not taken for it: the server holds every
// row's value and the dataset shows it.
TEST_F(ApplyWalkAnswersDbTest, ARowPutRightOrIgnoredAfterAWrittenOneIsWrittenWithItsOwnValue) {
  enum TWay { FixAndRetry, Ignore };
  Integer Base = 240;
  for (const bool Cached : {true, false})
    for (const TWay Way : {FixAndRetry, Ignore}) {
      SCOPED_TRACE(std::string(Cached ? "cached" : "posted") +
                   (Way == FixAndRetry ? ", put right and retried" : ", ignored"));
      const Integer A = ++Base, B = ++Base, C = ++Base;
      TDA_BDataset* D = NewDataset(Cached, A, C);
      auto Free = OnScopeExit([&] { delete D; });
      Integer Asked = 0;
      D->SetOnUpdateError([&](TDA_Dataset* S, Exception&, TDA_UpdateKind, TDA_UpdateAction& Act) {
        ++Asked;
        if (Way == FixAndRetry) {
          S->FieldByName(u"NAME")->SetAsString(u"fixed");
          Act = uacRetry;
        } else {
          Act = uacIgnore;
        }
      });
      D->Open();
      const String Refused = Way == FixAndRetry ? u"chk" : u"mine";
      if (Way == Ignore) {
        // Changed by the other writer after the dataset read it.
        ASSERT_TRUE(GoTo(D, B));
        RunElsewhere(u"UPDATE AA SET NAME = 'theirs', NOTE = 'their note' WHERE ID = " +
                     IntToStr(B));
      }
      std::string Ended = "-";
      if (Cached) {
        EditName(D, A, u"a");
        EditName(D, B, Refused);
        EditName(D, C, u"c");
        Ended = Outcome([&] { D->ApplyUpdates(); });
      } else {
        EditName(D, A, u"a");
        Ended = Outcome([&] { EditName(D, B, Refused); });
        EditName(D, C, u"c");
      }
      EXPECT_EQ(Ended, "-");
      EXPECT_EQ(Asked, 1);
      const std::string Name = Way == FixAndRetry ? "fixed" : "mine";
      // The other writer's NOTE stays: the write carries the changed column only.
      const std::string Note = Way == FixAndRetry ? "o" : "their note";
      EXPECT_EQ(Stored(A), "a|o");
      EXPECT_EQ(Stored(B), Name + "|" + Note);
      EXPECT_EQ(Stored(C), "c|o");
      EXPECT_EQ(Shown(D, B), Name);
      EXPECT_EQ(Shown(D, A), "a");
      EXPECT_EQ(Shown(D, C), "c");
      if (Cached) EXPECT_EQ(Pending(D), 0) << "pending";
      Tr->Commit();
      EXPECT_EQ(Stored(B), Name + "|" + Note);
      EXPECT_EQ(Shown(D, B), Name);
      EXPECT_EQ(testsupport::Counts(D), testsupport::TCounts{});
    }
}

// A row skipped by an apply keeps its change pending, and another writer's change of it, heard
// since, marks it for a read. A view on the dataset reads its rows when it is told of the data
// change at the end of the next walk (as a grid repaints): the take-back of the changes (which
// leaves a skipped row alone), or an apply of another row (which passes a skipped row by). The
// walk before wrote a row last. The read of the skipped row merges the server's row into it as
// for any row read: the user's change stays, and the next apply writes it. Taken for the row
// the walk had just written, the server's values replaced the change and the old values alike:
// the row showed what the other writer wrote, and the change was lost while it counted pending.
TEST_F(ApplyWalkAnswersDbTest, ASkippedRowReadAtTheEndOfALaterWalkKeepsItsChange) {
  enum TWalk { TakeBack, ApplyAnother };
  Integer Base = 280;
  for (const bool WholeRows : {true, false})
    for (const TWalk Walk : {TakeBack, ApplyAnother}) {
      SCOPED_TRACE(std::string(Walk == TakeBack ? "take-back" : "apply of another row") +
                   (WholeRows ? ", whole rows" : ", keys"));
      const Integer B = ++Base, A = ++Base, C = ++Base;
      TDA_BDataset* D = NewDataset(true, B, C);
      D->SetFetchWholeRows(WholeRows);
      auto* Source = new TDA_DataSource(Session);
      Source->SetDataset(D);
      auto* View = new TDA_DataLink(Session);
      auto Free = OnScopeExit([&] {
        delete View;
        delete Source;
        delete D;
      });
      View->SetDataSource(Source);
      // The view reads every row through the buffer position, as a grid paints them.
      bool Painting = false;
      std::string Painted;
      View->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
        if (!Painting) return;
        for (Integer R = D->GetBofRowNum() + 1; R < D->GetEofRowNum(); ++R) {
          D->SetBufferRowNum(R);
          if (D->GetBufferRowNum() != R) break;
          TDA_Column* Id = nullptr;
          TDA_Column* Name = nullptr;
          if (!D->GetBufferFields()->GetByName(u"ID", Id) ||
              !D->GetBufferFields()->GetByName(u"NAME", Name) || !Id || !Name)
            break;
          if (Id->GetAsInteger() == B) Painted = StringToUtf8(Name->GetAsString());
        }
      });
      TDA_UpdateAction Answer = uacSkip;
      D->SetOnUpdateError(
          [&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& Act) { Act = Answer; });
      D->Open();
      EditName(D, B, u"mine");
      EditName(D, A, u"a");
      RunElsewhere(u"UPDATE AA SET NAME = 'theirs' WHERE ID = " + IntToStr(B));
      // B refused and skipped; A written last.
      EXPECT_EQ(Outcome([&] { D->ApplyUpdates(); }), "-");
      EXPECT_EQ(Stored(A), "a|o");
      EXPECT_EQ(D->CachedEditSkippedCount(), 1);
      // The other row changed in the cache (a move over B reads it), then another writer's
      // change of B heard: B is marked for a read, not read yet.
      if (Walk == ApplyAnother)
        EditName(D, C, u"c");
      else
        ASSERT_TRUE(GoTo(D, C));
      RunElsewhere(u"UPDATE AA SET NOTE = 'their note' WHERE ID = " + IntToStr(B));
      D->InvalidateRows();
      Painting = true;
      EXPECT_EQ(Outcome([&] {
                  if (Walk == ApplyAnother)
                    D->ApplyUpdates();
                  else
                    D->CancelUpdates();
                }),
                "-");
      Painting = false;
      if (Walk == ApplyAnother) EXPECT_EQ(Stored(C), "c|o");
      EXPECT_EQ(Painted, "mine") << "B as the view read it at the walk's end";
      EXPECT_EQ(Shown(D, B), "mine");
      EXPECT_EQ(D->CachedEditSkippedCount(), 1);
      EXPECT_EQ(Stored(B), "theirs|their note");
      // Let in again, B is written with the user's change over the server's row.
      D->UnskipUpdates();
      Answer = uacIgnore;
      EXPECT_EQ(Outcome([&] { D->ApplyUpdates(); }), "-");
      EXPECT_EQ(Pending(D), 0) << "pending";
      Tr->Commit();
      EXPECT_EQ(Stored(B), "mine|their note");
      EXPECT_EQ(Shown(D, B), "mine");
      EXPECT_EQ(Stored(A), "a|o");
    }
}

// A master row and its two detail rows edited in their caches, applied together by the
// transaction; another writer changed one row since: the master row, the detail row written
// first or the one written last. The handler of the dataset whose row is refused answers ignore
// (the row is written with the user's change) or skip (it stays pending, the other rows of both
// datasets written). A detail row written before the refused one, in the same dataset or in the
// other, is not taken for it.
TEST_F(ApplyWalkAnswersDbTest, AMasterAndItsDetailAppliedTogetherKeepTheRefusedRowsChange) {
  enum TRefused { MasterRow, FirstDetail, LastDetail };
  const char* const Names[] = {"master row", "first detail row", "last detail row"};
  Integer Master = 299;
  for (const TRefused Refused : {MasterRow, FirstDetail, LastDetail})
    for (const TDA_UpdateAction Answer : {uacIgnore, uacSkip}) {
      SCOPED_TRACE(std::string(Names[Refused]) + (Answer == uacIgnore ? ", ignore" : ", skip"));
      const Integer Mid = ++Master, D1 = 10 * Mid + 1, D2 = 10 * Mid + 2;
      TDA_BDataset* M = NewDataset(true, Mid, Mid);
      auto* Source = new TDA_DataSource(Session);
      Source->SetDataset(M);
      auto* Dt = new TDA_BDataset(Session);
      auto Free = OnScopeExit([&] {
        delete Dt;
        delete Source;
        delete M;
      });
      Dt->SetConnection(Db);
      Dt->SetTransaction(Tr);
      Dt->SetSQLText(u"SELECT ID, MID, NAME FROM AD ORDER BY ID");
      Dt->KeyLinks()->SetText(u"AD.ID");
      Dt->SetRequestLive(true);
      Dt->SetCachedUpdates(true);
      Dt->SetCachedUpdatesUpdateModeEdit(umModWhereMod);
      Dt->MasterLinks()->SetText(u"MID=ID");
      Dt->SetMasterSource(Source);
      Integer Asked = 0;
      TDA_UpdateAction Now = Answer;
      const auto Handler = [&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& Act) {
        ++Asked;
        Act = Now;
      };
      M->SetOnUpdateError(Handler);
      Dt->SetOnUpdateError(Handler);
      M->Open();
      Dt->Open();
      EditName(M, Mid, u"master");
      EditName(Dt, D1, u"d1");
      EditName(Dt, D2, u"d2");
      const Integer RefusedId = Refused == MasterRow ? Mid : Refused == FirstDetail ? D1 : D2;
      RunElsewhere(Refused == MasterRow
                       ? u"UPDATE AA SET NAME = 'theirs' WHERE ID = " + IntToStr(Mid)
                       : u"UPDATE AD SET NAME = 'theirs' WHERE ID = " + IntToStr(RefusedId));
      EXPECT_EQ(Outcome([&] { Tr->ApplyUpdates({M, Dt}); }), "-");
      EXPECT_EQ(Asked, 1);
      const bool Kept = Answer == uacIgnore;
      EXPECT_EQ(Stored(Mid),
                (Refused != MasterRow || Kept ? "master" : "theirs") + std::string("|o"));
      auto DetailStored = [&](Integer Id) {
        auto* R = new TDA_BDataset(Session);
        R->SetConnection(Db);
        R->SetTransaction(Tr);
        R->SetSQLText(u"SELECT NAME FROM AD WHERE ID = " + IntToStr(Id));
        R->Open();
        const std::string S = R->Eof() ? "-" : StringToUtf8(R->FieldByName(u"NAME")->GetAsString());
        delete R;
        return S;
      };
      EXPECT_EQ(DetailStored(D1), Refused != FirstDetail || Kept ? "d1" : "theirs");
      EXPECT_EQ(DetailStored(D2), Refused != LastDetail || Kept ? "d2" : "theirs");
      EXPECT_EQ(Pending(M) + Pending(Dt), Kept ? 0 : 1) << "pending";
      EXPECT_EQ(Shown(M, Mid), "master");
      ASSERT_TRUE(GoTo(M, Mid));
      EXPECT_EQ(Shown(Dt, D1), "d1");
      EXPECT_EQ(Shown(Dt, D2), "d2");
      if (Tr->Started()) Tr->Commit();
      if (!Kept) {
        // The next apply, its handler answering ignore, writes the skipped row's change.
        M->UnskipUpdates();
        Dt->UnskipUpdates();
        Now = uacIgnore;
        EXPECT_EQ(Outcome([&] { Tr->ApplyUpdates({M, Dt}); }), "-");
        EXPECT_EQ(Pending(M) + Pending(Dt), 0) << "pending after the next apply";
        if (Tr->Started()) Tr->Commit();
      }
      EXPECT_EQ(Stored(Mid), "master|o");
      EXPECT_EQ(DetailStored(D1), "d1");
      EXPECT_EQ(DetailStored(D2), "d2");
      EXPECT_EQ(testsupport::Counts(M), testsupport::TCounts{});
      EXPECT_EQ(testsupport::Counts(Dt), testsupport::TCounts{});
    }
}

// At the end of an apply or a take-back the dataset stands on the row it stood on before, and a
// view told of the data change then (a form showing the current row, a grid's current line)
// shows that row: its key and the values the user gave it, a change still pending included.
// The walk processed other rows in the fields meanwhile, the last of them after the current
// row; a row whose key is all zeros (a user may have ID 0) lies in the query's range or not.
// Whatever the view is told shows the current row, never the row the walk processed last nor
// the row of key 0 read from the server.
TEST_F(ApplyWalkAnswersDbTest, AViewToldAtTheEndOfAWalkShowsTheCurrentRow) {
  enum TWalk { Apply, TakeBack };
  const struct {
    const char* Name;
    TWalk Walk;
    bool ZeroInRange;
    bool StandOnZero;  // the current row is row 0, its own change skipped and pending
    bool WholeRows;
  } Cases[] = {
      {"apply, row 0 in range", Apply, true, false, false},
      {"apply, row 0 in range, whole rows", Apply, true, false, true},
      {"take-back, row 0 in range", TakeBack, true, false, false},
      {"apply, row 0 out of range", Apply, false, false, false},
      {"take-back, row 0 out of range", TakeBack, false, false, false},
      {"apply, standing on row 0 with its change skipped", Apply, true, true, false},
      {"take-back, standing on row 0 with its change skipped", TakeBack, true, true, false},
  };
  Integer Base = 330;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Integer A = ++Base, B = ++Base;
    TDA_BDataset* D = NewDataset(true, C.ZeroInRange ? 0 : A, B);
    D->SetFetchWholeRows(C.WholeRows);
    auto* Source = new TDA_DataSource(Session);
    Source->SetDataset(D);
    auto* View = new TDA_DataLink(Session);
    auto Free = OnScopeExit([&] {
      delete View;
      delete Source;
      delete D;
    });
    View->SetDataSource(Source);
    bool Watching = false;
    std::vector<std::string> Seen;
    RawByteString StoodAt;
    Integer StoodRowNum = -1;
    View->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
      if (!Watching) return;
      Seen.push_back(StringToUtf8(D->FieldByName(u"ID")->GetAsString() + u"|" +
                                  D->FieldByName(u"NAME")->GetAsString()));
      // Where the dataset says it stands, as a grid asks to mark its current line.
      EXPECT_EQ(D->GetRowNum(), StoodRowNum) << "row number told at the walk's end";
      EXPECT_TRUE(D->GetBookmark() == StoodAt) << "bookmark told at the walk's end";
    });
    D->SetOnUpdateError(
        [&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& Act) { Act = uacSkip; });
    D->Open();
    Integer Stand = A;
    std::string Expected = StringToUtf8(IntToStr(A)) + "|a";
    if (C.StandOnZero) {
      // Row 0 changed in the cache and refused (another writer changed it): skipped, pending.
      EditName(D, 0, u"mine");
      RunElsewhere(u"UPDATE AA SET NAME = 'theirs' WHERE ID = 0");
      EXPECT_EQ(Outcome([&] { D->ApplyUpdates(); }), "-");
      ASSERT_EQ(D->CachedEditSkippedCount(), 1);
      Stand = 0;
      Expected = "0|mine";
    }
    EditName(D, A, u"a");
    EditName(D, B, u"b");
    ASSERT_TRUE(GoTo(D, Stand));
    StoodAt = D->GetBookmark();
    StoodRowNum = D->GetRowNum();
    Watching = true;
    EXPECT_EQ(Outcome([&] {
                if (C.Walk == Apply)
                  D->ApplyUpdates();
                else
                  D->CancelUpdates();
              }),
              "-");
    Watching = false;
    if (C.Walk == TakeBack && !C.StandOnZero) Expected = StringToUtf8(IntToStr(A)) + "|n";
    EXPECT_FALSE(Seen.empty());
    for (const std::string& S : Seen) EXPECT_EQ(S, Expected) << "told at the walk's end";
    EXPECT_EQ(StringToUtf8(D->FieldByName(u"ID")->GetAsString() + u"|" +
                           D->FieldByName(u"NAME")->GetAsString()),
              Expected);
    if (C.StandOnZero) {
      EXPECT_EQ(Shown(D, 0), "mine");
      EXPECT_EQ(D->CachedEditSkippedCount(), 1);
      D->UnskipUpdates();
      D->CancelUpdates();
      Tr->Commit();
      RunElsewhere(u"UPDATE AA SET NAME = 'zero' WHERE ID = 0");
    } else {
      Tr->Commit();
    }
  }
}

// A view told at the end of an apply or a take-back that edits the row it is shown (a form that
// fills in a field when the data changes) edits the current row, not a row the walk processed:
// the change is cached for that row, shown there, and written by the next apply. A dataset left
// with no row by the apply tells its views of no row and of no bookmark.
TEST_F(ApplyWalkAnswersDbTest, AViewEditingAtTheEndOfAWalkEditsTheCurrentRow) {
  enum TWalk { Apply, TakeBack };
  const struct {
    const char* Name;
    TWalk Walk;
    bool DeleteAll;  // every row deleted in the cache before the walk
  } Cases[] = {
      {"apply", Apply, false},
      {"take-back", TakeBack, false},
      {"apply of the delete of every row", Apply, true},
  };
  Integer Base = 350;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Integer A = ++Base, B = ++Base, L = ++Base;
    TDA_BDataset* D = NewDataset(true, A, L);
    auto* Source = new TDA_DataSource(Session);
    Source->SetDataset(D);
    auto* View = new TDA_DataLink(Session);
    auto Free = OnScopeExit([&] {
      delete View;
      delete Source;
      delete D;
    });
    View->SetDataSource(Source);
    bool Watching = false;
    int Told = 0;
    std::string Error = "(no exception)";
    View->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
      if (!Watching || Told++ > 0) return;
      Error = StringToUtf8(testsupport::MessageOf([&] {
        if (C.DeleteAll) {
          EXPECT_TRUE(D->GetBookmark().empty());
          EXPECT_TRUE(D->Eof());
          return;
        }
        EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), A);
        D->Edit();
        D->FieldByName(u"NOTE")->SetAsString(u"told");
        D->Post();
        EXPECT_EQ(D->State(), dssBrowse) << "posted";
      }));
    });
    D->Open();
    if (C.DeleteAll) {
      for (D->First(); !D->Eof();) D->Delete();
    } else {
      EditName(D, B, u"b");
      EditName(D, L, u"l");
      ASSERT_TRUE(GoTo(D, A));
    }
    Watching = true;
    EXPECT_EQ(Outcome([&] {
                if (C.Walk == Apply)
                  D->ApplyUpdates();
                else
                  D->CancelUpdates();
              }),
              "-");
    Watching = false;
    EXPECT_EQ(Error, "(no exception)");
    EXPECT_GT(Told, 0);
    if (C.DeleteAll) {
      EXPECT_TRUE(D->Eof() && D->Bof());
      EXPECT_EQ(Pending(D), 0);
      Tr->Commit();
      EXPECT_EQ(Stored(A), "-");
      continue;
    }
    // The current row holds the view's change, posted into the cache and pending; the walk's
    // rows hold theirs.
    EXPECT_EQ(D->State(), dssBrowse);
    EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), A);
    EXPECT_EQ(StringToUtf8(D->FieldByName(u"NOTE")->GetAsString()), "told");
    EXPECT_EQ(Pending(D), 1);
    const std::string Other = C.Walk == Apply ? "b" : "n";
    EXPECT_EQ(Shown(D, B), Other);
    EXPECT_EQ(Outcome([&] { D->ApplyUpdates(); }), "-");
    Tr->Commit();
    EXPECT_EQ(Stored(A), "n|told");
    EXPECT_EQ(Stored(B), Other + "|o");
    EXPECT_EQ(Stored(L), (C.Walk == Apply ? "l" : "n") + std::string("|o"));
  }
}
