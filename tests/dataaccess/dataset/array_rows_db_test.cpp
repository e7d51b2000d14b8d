// Array columns in the rows of a buffered query on an embedded database: an array image read
// once stays with its row, so the row shows its elements again after a scroll without asking
// the server; a selected array element does not stand for the stored array in a write.
#include <gtest/gtest.h>

#include "DA_ColumnArray.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

class ArrayRowsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE ART (ID INTEGER NOT NULL PRIMARY KEY,"
                              " NOTE VARCHAR(10), A_INT INTEGER[2,3]);"});
  }
};

TEST_F(ArrayRowsDbTest, ALoadedArrayStaysLoadedWithItsRow) {
  Integer Id = 0;
  for (const char16_t* Values : {u"((1, 2, 3), \r\n (4, 5, 6))", u"((7, 8, 9), \r\n (1, 2, 3))"}) {
    TDA_Query* Ins = NewQuery(u"INSERT INTO ART (ID, A_INT) VALUES (:ID, :A_INT)");
    Ins->ParamByName(u"ID")->SetAsInteger(++Id);
    Ins->ParamByName(u"A_INT")->SetAsString(Values);
    Ins->ExecSQL();
  }
  TDA_Query* Q = NewQuery(u"SELECT ID, A_INT FROM ART ORDER BY ID");
  Q->Open();
  auto* A = dynamic_cast<TDA_ColumnArray*>(Q->FieldByName(u"A_INT"));
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->GetDisplayText(), u"( A_INT )");
  EXPECT_EQ(A->GetAsString(), u"((1, 2, 3), \r\n (4, 5, 6))");
  EXPECT_TRUE(A->GetIsLoaded());
  Q->Next();
  Q->Prior();
  EXPECT_TRUE(A->GetIsLoaded());
  EXPECT_EQ(A->GetDisplayText(), u"((1, 2, 3), \r\n (4, 5, 6))");
}

// The array's bounds are looked up in the table the INSERT names, past any comment before it.
TEST_F(ArrayRowsDbTest, AnInsertOpeningWithACommentWritesItsArray) {
  const char16_t* const Texts[] = {
      u"/* one two three four five six */ INSERT INTO ART (ID, A_INT) VALUES (:ID, :A_INT)",
      u"-- INSERT INTO BT\r\nINSERT INTO ART (ID, A_INT) VALUES (:ID, :A_INT)",
  };
  Integer Id = 20;
  for (const char16_t* Text : Texts) {
    SCOPED_TRACE(StringToUtf8(Text));
    TDA_Query* Ins = NewQuery(Text);
    Ins->ParamByName(u"ID")->SetAsInteger(++Id);
    Ins->ParamByName(u"A_INT")->SetAsString(u"((1, 2, 3), \r\n (4, 5, 6))");
    EXPECT_EQ(testsupport::MessageOf([&] { Ins->ExecSQL(); }), u"(no exception)");
    TDA_Query* R = NewQuery(u"SELECT A_INT FROM ART WHERE ID = " + IntToStr(Id));
    R->Open();
    ASSERT_FALSE(R->Eof());
    EXPECT_EQ(R->Fields()->Columns(0)->GetAsString(), u"((1, 2, 3), \r\n (4, 5, 6))");
    delete R;
    delete Ins;
  }
}

// A selected array element is not the stored array of its name: the row's other columns are
// written as usual and the array keeps its elements.
TEST_F(ArrayRowsDbTest, ARowShowingAnArrayElementWritesItsOtherColumns) {
  TDA_Query* Ins = NewQuery(u"INSERT INTO ART (ID, A_INT) VALUES (7, :A_INT)");
  Ins->ParamByName(u"A_INT")->SetAsString(u"((1, 2, 3), \r\n (4, 5, 6))");
  Ins->ExecSQL();
  for (TDA_UpdateMode Mode : {umAllWhereKey, umModWhereMod, umAllWhereAll}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TDA_Query* Q = NewQuery(u"SELECT ID, NOTE, A_INT[1,2] FROM ART WHERE ID = 7");
    Q->SetRequestLive(true);
    Q->SetUpdateModeEdit(Mode);
    Q->Open();
    EXPECT_EQ(Q->Fields()->Columns(2)->GetAsInteger(), 2);
    Q->Edit();
    Q->FieldByName(u"NOTE")->SetAsString(u"n" + IntToStr(static_cast<Integer>(Mode)));
    Q->Post();
    TDA_Query* R = NewQuery(u"SELECT NOTE, A_INT FROM ART WHERE ID = 7");
    R->Open();
    EXPECT_EQ(R->Fields()->Columns(0)->GetAsString(), u"n" + IntToStr(static_cast<Integer>(Mode)));
    EXPECT_EQ(R->Fields()->Columns(1)->GetAsString(), u"((1, 2, 3), \r\n (4, 5, 6))");
    delete R;
    delete Q;
  }
}

// An array typed into a row is written by the post, which reports success; the server's row comes
// back (RETURNING) with the array it stored, and the row shows that, in every edit mode.
TEST_F(ArrayRowsDbTest, AnArrayTypedIntoARowIsWrittenByThePost) {
  struct TCase {
    const char* What;
    const char16_t* Before;  // the stored array, or empty for NULL
    const char16_t* Typed;   // the array typed, or empty to clear it
    TDA_UpdateMode Mode;
  } Cases[] = {
      {"NULL to an array, all columns", u"", u"((7, 8, 9), \r\n (1, 2, 3))", umAllWhereKey},
      {"NULL to an array, modified columns", u"", u"((7, 8, 9), \r\n (1, 2, 3))", umModWhereMod},
      {"one array to another", u"((1, 2, 3), \r\n (4, 5, 6))", u"((1, 2, 3), \r\n (4, 5, 0))",
       umAllWhereKey},
      {"an array to NULL", u"((1, 2, 3), \r\n (4, 5, 6))", u"", umAllWhereKey},
  };
  Integer Id = 40;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    ++Id;
    TDA_Query* Ins = NewQuery(u"INSERT INTO ART (ID, A_INT) VALUES (:ID, :A_INT)");
    Ins->ParamByName(u"ID")->SetAsInteger(Id);
    if (*C.Before)
      Ins->ParamByName(u"A_INT")->SetAsString(C.Before);
    else
      Ins->ParamByName(u"A_INT")->Clear();
    Ins->ExecSQL();
    delete Ins;
    TDA_Query* Q = NewQuery(u"SELECT ID, NOTE, A_INT FROM ART WHERE ID = " + IntToStr(Id));
    Q->SetRequestLive(true);
    Q->SetUpdateModeEdit(C.Mode);
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      if (*C.Typed)
        Q->FieldByName(u"A_INT")->SetAsString(C.Typed);
      else
        Q->FieldByName(u"A_INT")->Clear();
      EXPECT_EQ(testsupport::MessageOf([&] { Q->Post(); }), u"(no exception)");
      EXPECT_EQ(Q->FieldByName(u"A_INT")->GetAsString(), String(C.Typed));
      TDA_Query* R = NewQuery(u"SELECT A_INT FROM ART WHERE ID = " + IntToStr(Id));
      R->Open();
      EXPECT_EQ(R->Fields()->Columns(0)->GetAsString(), String(C.Typed));
      delete R;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
  }
}

}  // namespace

// Arrays typed into two cached rows: each row shows its own while the rows are walked over;
// an apply the server refuses (the second row's new key is the first row's), rolled back,
// leaves both rows pending with their arrays, and the next apply stores each row's own.
TEST_F(ArrayRowsDbTest, ArraysOfCachedRowsStayWithTheirRowsThroughARefusedApply) {
  for (Integer Id : {71, 72}) {
    TDA_Query* Ins = NewQuery(u"INSERT INTO ART (ID, A_INT) VALUES (:ID, :A_INT)");
    Ins->ParamByName(u"ID")->SetAsInteger(Id);
    Ins->ParamByName(u"A_INT")->SetAsString(u"((1, 1, 1), \r\n (1, 1, 1))");
    Ins->ExecSQL();
    delete Ins;
  }
  Tr->Commit();
  const struct {
    Integer Id;
    const char16_t* Typed;
  } Rows[] = {{71, u"((7, 1, 1), \r\n (1, 1, 1))"}, {72, u"((7, 2, 2), \r\n (2, 2, 2))"}};
  TDA_Query* Q = NewQuery(u"SELECT ID, A_INT FROM ART WHERE ID IN (71, 72) ORDER BY ID");
  Q->KeyLinks()->SetText(u"ART.ID");
  Q->SetRequestLive(true);
  Q->SetCachedUpdates(true);
  const auto ShowsEachRowsOwn = [&] {
    Q->First();
    for (const auto& R : Rows) {
      EXPECT_EQ(Q->FieldByName(u"A_INT")->GetAsString(), String(R.Typed)) << R.Id;
      Q->Next();
    }
  };
  [&] {
    ASSERT_NO_THROW(Q->Open());
    for (const auto& R : Rows) {
      ASSERT_NO_THROW(Q->Edit());
      Q->FieldByName(u"A_INT")->SetAsString(R.Typed);
      if (R.Id == 72) Q->FieldByName(u"ID")->SetAsInteger(71);
      ASSERT_NO_THROW(Q->Post());
      Q->Next();
    }
    ShowsEachRowsOwn();
    EXPECT_ANY_THROW(Q->ApplyUpdates());
    Tr->Rollback();
    EXPECT_TRUE(Q->GetUpdatesPending());
    ShowsEachRowsOwn();
    Q->Last();
    ASSERT_NO_THROW(Q->Edit());
    Q->FieldByName(u"ID")->SetAsInteger(72);
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    for (const auto& R : Rows) {
      TDA_Query* Check = NewQuery(u"SELECT A_INT FROM ART WHERE ID = " + IntToStr(R.Id));
      Check->Open();
      EXPECT_EQ(Check->Fields()->Columns(0)->GetAsString(), String(R.Typed)) << R.Id;
      delete Check;
    }
  }();
  if (Q->State() != dssBrowse) Q->Cancel();
  delete Q;
  Tr->Rollback();
}

// An array applied, the row changed again in another column and applied a second time in the
// same transaction, rolled back: the row is pending with the array of the first apply, and the
// next apply stores it with the other column.
TEST_F(ArrayRowsDbTest, AnArrayAppliedBeforeASecondApplyOfAnotherColumnIsPendingAfterRollback) {
  TDA_Query* Ins = NewQuery(u"INSERT INTO ART (ID, NOTE, A_INT) VALUES (81, 'n', :A_INT)");
  Ins->ParamByName(u"A_INT")->SetAsString(u"((1, 1, 1), \r\n (1, 1, 1))");
  Ins->ExecSQL();
  delete Ins;
  Tr->Commit();
  const String Typed = u"((8, 1, 1), \r\n (1, 1, 8))";
  TDA_Query* Q = NewQuery(u"SELECT ID, NOTE, A_INT FROM ART WHERE ID = 81");
  Q->KeyLinks()->SetText(u"ART.ID");
  Q->SetRequestLive(true);
  Q->SetCachedUpdates(true);
  [&] {
    ASSERT_NO_THROW(Q->Open());
    ASSERT_NO_THROW(Q->Edit());
    Q->FieldByName(u"A_INT")->SetAsString(Typed);
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    ASSERT_NO_THROW(Q->Edit());
    Q->FieldByName(u"NOTE")->SetAsString(u"second");
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    Tr->Rollback();
    if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
    EXPECT_TRUE(Q->GetUpdatesPending());
    Q->First();
    EXPECT_EQ(Q->FieldByName(u"A_INT")->GetAsString(), Typed);
    EXPECT_EQ(testsupport::MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
    TDA_Query* Check = NewQuery(u"SELECT NOTE, A_INT FROM ART WHERE ID = 81");
    Check->Open();
    EXPECT_EQ(Check->Fields()->Columns(0)->GetAsString(), u"second");
    EXPECT_EQ(Check->Fields()->Columns(1)->GetAsString(), Typed);
    delete Check;
  }();
  if (Q->State() != dssBrowse) Q->Cancel();
  delete Q;
  Tr->Rollback();
}

// An array posted to a cached row (an edited row, or a new one), then typed again in an edit
// that is cancelled: the row shows the array posted before after a walk, and the apply stores it;
// an apply rolled back leaves it pending, and the next one stores it.
TEST_F(ArrayRowsDbTest, ACancelledEditOfACachedRowKeepsItsPostedArray) {
  TDA_Query* Ins = NewQuery(u"INSERT INTO ART (ID, NOTE, A_INT) VALUES (91, 'n', :A_INT)");
  Ins->ParamByName(u"A_INT")->SetAsString(u"((1, 1, 1), \r\n (1, 1, 1))");
  Ins->ExecSQL();
  delete Ins;
  Tr->Commit();
  const String Posted = u"((9, 1, 1), \r\n (1, 1, 9))";
  for (const bool NewRow : {false, true}) {
    SCOPED_TRACE(NewRow ? "new row" : "edited row");
    const Integer Id = NewRow ? 92 : 91;
    TDA_Query* Q = NewQuery(u"SELECT ID, NOTE, A_INT FROM ART WHERE ID >= 91 ORDER BY ID");
    Q->KeyLinks()->SetText(u"ART.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    [&] {
      ASSERT_NO_THROW(Q->Open());
      if (NewRow) {
        ASSERT_NO_THROW(Q->Append());
        Q->FieldByName(u"ID")->SetAsInteger(Id);
      } else {
        ASSERT_NO_THROW(Q->Edit());
      }
      Q->FieldByName(u"A_INT")->SetAsString(Posted);
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->Edit());
      Q->FieldByName(u"A_INT")->SetAsString(u"((5, 5, 5), \r\n (5, 5, 5))");
      Q->Cancel();
      EXPECT_EQ(Q->FieldByName(u"A_INT")->GetAsString(), Posted);
      Q->First();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
      EXPECT_EQ(Q->FieldByName(u"A_INT")->GetAsString(), Posted);
      ASSERT_NO_THROW(Q->ApplyUpdates());
      Tr->Rollback();
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
      EXPECT_EQ(Q->FieldByName(u"A_INT")->GetAsString(), Posted);
      EXPECT_EQ(testsupport::MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
      TDA_Query* Check = NewQuery(u"SELECT A_INT FROM ART WHERE ID = " + IntToStr(Id));
      Check->Open();
      EXPECT_EQ(Check->Fields()->Columns(0)->GetAsString(), Posted);
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// An array applied, then the row's key changed (only posted, or applied again), or the array
// typed again and taken back (RevertRecord); then a rollback, a rollback retaining or a lose
// point: the row is pending with the array of the apply (and the key posted last), and the next
// apply stores it.
TEST_F(ArrayRowsDbTest, AnAppliedArrayThroughAStepSinceAndEachKindOfRollback) {
  TDA_Query* Ins = NewQuery(u"INSERT INTO ART (ID, NOTE, A_INT) VALUES (101, 'n', :A_INT)");
  Ins->ParamByName(u"A_INT")->SetAsString(u"((1, 1, 1), \r\n (1, 1, 1))");
  Ins->ExecSQL();
  delete Ins;
  Tr->Commit();
  const String Typed = u"((7, 1, 1), \r\n (1, 1, 7))";
  enum TEnd { Rollback, RollbackRetaining, LosePoint };
  const char* const EndNames[] = {"rollback", "rollback retaining", "lose point"};
  enum TStep { KeyPosted, KeyApplied, RetypedReverted };
  const char* const StepNames[] = {"key posted since", "key applied since",
                                   "typed again and reverted"};
  for (TEnd End : {Rollback, RollbackRetaining, LosePoint})
    for (TStep Step : {KeyPosted, KeyApplied, RetypedReverted}) {
      SCOPED_TRACE(testing::Message() << EndNames[End] << ", " << StepNames[Step]);
      TDA_Query* Q = NewQuery(u"SELECT ID, NOTE, A_INT FROM ART WHERE ID >= 101 ORDER BY ID");
      Q->KeyLinks()->SetText(u"ART.ID");
      Q->SetRequestLive(true);
      Q->SetCachedUpdates(true);
      const Integer Id = Step == RetypedReverted ? 101 : 111;
      [&] {
        ASSERT_NO_THROW(Q->Open());
        ASSERT_NO_THROW(Q->Edit());
        Q->FieldByName(u"A_INT")->SetAsString(Typed);
        ASSERT_NO_THROW(Q->Post());
        ASSERT_NO_THROW(Q->ApplyUpdates());
        ASSERT_NO_THROW(Q->Edit());
        if (Step == RetypedReverted)
          Q->FieldByName(u"A_INT")->SetAsString(u"((5, 5, 5), \r\n (5, 5, 5))");
        else
          Q->FieldByName(u"ID")->SetAsInteger(Id);
        ASSERT_NO_THROW(Q->Post());
        if (Step == KeyApplied) ASSERT_NO_THROW(Q->ApplyUpdates());
        if (Step == RetypedReverted) ASSERT_NO_THROW(Q->RevertRecord());
        switch (End) {
          case Rollback: Tr->Rollback(); break;
          case RollbackRetaining: Tr->RollbackRetaining(); break;
          case LosePoint: Tr->LosePoint(); break;
        }
        if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
        EXPECT_TRUE(Q->GetUpdatesPending());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
        EXPECT_EQ(Q->FieldByName(u"A_INT")->GetAsString(), Typed);
        EXPECT_EQ(testsupport::MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
        TDA_Query* Check = NewQuery(u"SELECT A_INT FROM ART WHERE ID = " + IntToStr(Id));
        Check->Open();
        EXPECT_EQ(Check->Fields()->Columns(0)->GetAsString(), Typed);
        delete Check;
      }();
      if (Q->State() != dssBrowse) Q->Cancel();
      Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}
