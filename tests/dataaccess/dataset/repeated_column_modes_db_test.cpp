// A column the select list names twice, across the edit modes: in every mode, posted at once or
// kept for the apply, for a plain column, a text or binary blob and an array, typed into either
// copy or into both, edited or inserted, the value typed last is the one stored and both copies
// show it; a cached row's copies come back together when the row is reverted or the updates
// cancelled, and a write the server refuses can be taken back or made again. A value the server
// changes (a trigger) is shown in both copies; a value typed into one copy is in the other before
// the post, for the program's before-post step and for the data sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "DA_StatementLink.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

using testsupport::MessageOf;

namespace {

class RepeatedColumnModesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    testsupport::TEmbeddedDatabase& Base = CreateDatabase({.Script = "CREATE TABLE BL (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20),"
                              " MEMO BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE BINARY, ARR INTEGER[3]);"
                              "INSERT INTO BL (ID, NAME, MEMO, BIN) VALUES (1, 'b1', 'm1', 'n1');"
                              "INSERT INTO BL (ID, NAME, MEMO, BIN) VALUES (2, 'b2', 'm2', 'n2');"
                              "CREATE TABLE TU (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO TU VALUES (1, 'T1'); INSERT INTO TU VALUES (2, 'T2');"});
    // A body with semicolons goes on its own.
    isc_tr_handle T = Base.StartTransaction();
    Base.Exec(T, "CREATE TRIGGER TU_UPPER FOR TU BEFORE INSERT OR UPDATE AS "
                 "BEGIN NEW.NAME = UPPER(NEW.NAME); END");
    Base.Commit(T);
  }
  String Server(const String& Sql) {
    TDA_Query* R = NewQuery(Sql);
    R->Open();
    const String V = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
  String ServerValue(const String& Col, Integer Id) {
    return Server(u"SELECT " + Col + u" FROM BL WHERE ID = " + IntToStr(Id));
  }
  static void SetModes(TDA_Query* Q, TDA_UpdateMode Mode, bool Cached) {
    Q->SetCachedUpdates(Cached);
    if (Cached) {
      Q->SetCachedUpdatesUpdateModeEdit(Mode);
      Q->SetCachedUpdatesUpdateModeInsert(Mode);
    } else {
      Q->SetUpdateModeEdit(Mode);
      Q->SetUpdateModeInsert(Mode);
    }
  }
};

const TDA_UpdateMode Modes[] = {umModWhereMod, umAllWhereKey, umModWhereKey, umAllWhereAll};

struct TKind {
  const char16_t* Column;
  const char16_t* Earlier;  // a value typed before the last one
  const char16_t* Last;     // the value typed last
  const char* Read1;        // row 1's value as read, in text form
  const char* Read2;        // row 2's value as read
};
const TKind Kinds[] = {
    {u"NAME", u"x", u"y", "b1", "b2"},
    {u"MEMO", u"earlier text", u"last text", "m1", "m2"},
    {u"BIN", u"earlier bytes", u"last bytes", "n1", "n2"},
    {u"ARR", u"(1, 2, 3)", u"(7, 8, 9)", "", ""},
};

// A statement link that records the columns it is told changed.
class TChangedColumns : public TDA_StatementLink {
public:
  using TDA_StatementLink::TDA_StatementLink;
  std::vector<TDA_Column*> Told;
  void ProcessEvent(TDA_StatementEventType Event, std::intptr_t Arg) override {
    if (Event == setFieldsDataChange && Arg) Told.push_back(reinterpret_cast<TDA_Column*>(Arg));
    TDA_StatementLink::ProcessEvent(Event, Arg);
  }
};

}  // namespace

// Every edit mode x posted or cached x plain, text blob, binary blob or array x the copy typed
// (first, second, first then second, second then first) x edit or insert.
TEST_F(RepeatedColumnModesDbTest, TheValueTypedLastIsStoredAndShownInEveryMode) {
  struct TTyped {
    const char* What;
    Integer Earlier;  // the copy typed first, or 0 for none
    Integer Last;     // the copy typed last
  } Typed[] = {
      {"the first copy", 0, 1},
      {"the second copy", 0, 2},
      {"first, then second", 1, 2},
      {"second, then first", 2, 1},
  };
  for (const TDA_UpdateMode Mode : Modes)
    for (const bool Cached : {false, true})
      for (const TKind& K : Kinds)
        for (const TTyped& T : Typed)
          for (const bool Insert : {false, true}) {
            SCOPED_TRACE(StringToUtf8(TDA_BDataset::GetUpdateModeStr(Mode)) +
                         (Cached ? ", cached, " : ", posted, ") + StringToUtf8(K.Column) + ", " +
                         T.What + (Insert ? ", insert" : ", edit"));
            const String Col = K.Column;
            const Integer Id = Insert ? 3 : 1;
            OnLiveQuery(
                u"SELECT ID, " + Col + u", " + Col + u" AS AGAIN FROM BL ORDER BY ID",
                [&](TDA_Query* Q) { SetModes(Q, Mode, Cached); },
                [&](TDA_Query* Q) {
                  ASSERT_NO_THROW(Q->Open());
                  if (Insert) {
                    ASSERT_NO_THROW(Q->Append());
                    Q->Fields()->Columns(0)->SetAsInteger(Id);
                  } else {
                    ASSERT_NO_THROW(Q->Edit());
                  }
                  if (T.Earlier)
                    ASSERT_NO_THROW(Q->Fields()->Columns(T.Earlier)->SetAsString(K.Earlier));
                  ASSERT_NO_THROW(Q->Fields()->Columns(T.Last)->SetAsString(K.Last));
                  EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
                  if (Cached) EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
                  EXPECT_EQ(StringToUtf8(ServerValue(Col, Id)), StringToUtf8(K.Last));
                  EXPECT_EQ(StringToUtf8(ServerValue(Col, 2)), K.Read2);
                  EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()),
                            StringToUtf8(K.Last));
                  EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()),
                            StringToUtf8(K.Last));
                });
          }
}

// A cached row typed into the second copy, taken back before the apply (the row reverted, or
// every update cancelled): both copies show the value read again, and the apply writes nothing.
TEST_F(RepeatedColumnModesDbTest, ACachedRowTakenBackShowsTheValueReadInBothCopies) {
  for (const TKind& K : Kinds)
    for (const bool Revert : {true, false})
      for (const bool Insert : {false, true}) {
        SCOPED_TRACE(StringToUtf8(K.Column) + (Revert ? ", reverted" : ", updates cancelled") +
                     (Insert ? ", insert" : ", edit"));
        const String Col = K.Column;
        OnLiveQuery(
            u"SELECT ID, " + Col + u", " + Col + u" AS AGAIN FROM BL ORDER BY ID",
            [&](TDA_Query* Q) { Q->SetCachedUpdates(true); },
            [&](TDA_Query* Q) {
              ASSERT_NO_THROW(Q->Open());
              if (Insert) {
                ASSERT_NO_THROW(Q->Append());
                Q->Fields()->Columns(0)->SetAsInteger(3);
              } else {
                ASSERT_NO_THROW(Q->Edit());
              }
              ASSERT_NO_THROW(Q->Fields()->Columns(2)->SetAsString(K.Last));
              ASSERT_NO_THROW(Q->Post());
              if (Revert)
                ASSERT_NO_THROW(Q->RevertRecord());
              else
                ASSERT_NO_THROW(Q->CancelUpdates());
              EXPECT_FALSE(Q->GetUpdatesPending());
              EXPECT_EQ(Q->RecordCount(), 2);
              if (!Insert) {
                Q->First();
                EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), 1);
                EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), K.Read1);
                EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), K.Read1);
              }
              EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
              EXPECT_EQ(StringToUtf8(ServerValue(Col, 1)), K.Read1);
              EXPECT_EQ(StringToUtf8(ServerValue(u"ID", 3)), "<none>");
            });
      }
}

// A cached row typed into the second copy whose apply the server refuses (the other row's key):
// the row is still pending with the typed value in both copies; reverted, it shows the value read
// and the server keeps it; with its key put back, the next apply writes the typed value.
TEST_F(RepeatedColumnModesDbTest, ARefusedCachedApplyIsRevertedOrAppliedAgain) {
  for (const TDA_UpdateMode Mode : Modes)
    for (const TKind& K : Kinds)
      for (const bool Revert : {true, false}) {
        SCOPED_TRACE(StringToUtf8(TDA_BDataset::GetUpdateModeStr(Mode)) + ", " +
                     StringToUtf8(K.Column) + (Revert ? ", reverted" : ", applied again"));
        const String Col = K.Column;
        OnLiveQuery(
            u"SELECT ID, " + Col + u", " + Col + u" AS AGAIN FROM BL ORDER BY ID",
            [&](TDA_Query* Q) { SetModes(Q, Mode, true); },
            [&](TDA_Query* Q) {
              ASSERT_NO_THROW(Q->Open());
              ASSERT_NO_THROW(Q->Edit());
              ASSERT_NO_THROW(Q->Fields()->Columns(2)->SetAsString(K.Last));
              Q->Fields()->Columns(0)->SetAsInteger(2);
              ASSERT_NO_THROW(Q->Post());
              EXPECT_NE(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
              EXPECT_TRUE(Q->GetUpdatesPending());
              Q->First();
              EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), StringToUtf8(K.Last));
              EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), StringToUtf8(K.Last));
              std::string Want = K.Read1;
              if (Revert) {
                ASSERT_NO_THROW(Q->RevertRecord());
              } else {
                ASSERT_NO_THROW(Q->Edit());
                Q->Fields()->Columns(0)->SetAsInteger(1);
                ASSERT_NO_THROW(Q->Post());
                Want = StringToUtf8(K.Last);
              }
              EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
              Q->First();
              EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), 1);
              EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), Want);
              EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), Want);
              EXPECT_EQ(StringToUtf8(ServerValue(Col, 1)), Want);
              EXPECT_EQ(StringToUtf8(ServerValue(Col, 2)), K.Read2);
            });
      }
}

// The key selected twice, cached: a new key typed into the second copy moves the row when the
// updates are applied, in every edit mode, whole rows or keys only.
TEST_F(RepeatedColumnModesDbTest, ACachedNewKeyTypedIntoTheSecondCopyMovesTheRow) {
  for (const TDA_UpdateMode Mode : Modes)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(StringToUtf8(TDA_BDataset::GetUpdateModeStr(Mode)) +
                   (WholeRows ? ", whole rows" : ", keys only"));
      OnLiveQuery(
          u"SELECT ID, NAME, ID AS ID2 FROM BL ORDER BY ID",
          [&](TDA_Query* Q) {
            Q->SetFetchWholeRows(WholeRows);
            SetModes(Q, Mode, true);
          },
          [&](TDA_Query* Q) {
            ASSERT_NO_THROW(Q->Open());
            ASSERT_NO_THROW(Q->Edit());
            Q->Fields()->Columns(2)->SetAsInteger(5);
            ASSERT_NO_THROW(Q->Post());
            EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), 5);
            EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
            EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM BL WHERE ID = 1")), "<none>");
            EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM BL WHERE ID = 5")), "b1");
            EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), 5);
            EXPECT_EQ(Q->Fields()->Columns(2)->GetAsInteger(), 5);
          });
    }
}

// The server changes the value written (a trigger): the row shows the stored value in both
// copies, and the next edit, which finds the row by its old values in the all-columns mode,
// finds it.
TEST_F(RepeatedColumnModesDbTest, AValueTheServerChangesIsShownInBothCopies) {
  for (const TDA_UpdateMode Mode : Modes)
    for (const bool Cached : {false, true})
      for (const Integer Typed : {1, 2}) {
        SCOPED_TRACE(StringToUtf8(TDA_BDataset::GetUpdateModeStr(Mode)) +
                     (Cached ? ", cached, copy " : ", posted, copy ") + std::to_string(Typed));
        OnLiveQuery(
            u"SELECT ID, NAME, NAME AS AGAIN FROM TU ORDER BY ID",
            [&](TDA_Query* Q) { SetModes(Q, Mode, Cached); },
            [&](TDA_Query* Q) {
              ASSERT_NO_THROW(Q->Open());
              ASSERT_NO_THROW(Q->Edit());
              Q->Fields()->Columns(Typed)->SetAsString(u"low");
              EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
              if (Cached) EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
              EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM TU WHERE ID = 1")), "LOW");
              EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), "LOW");
              EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), "LOW");
              ASSERT_NO_THROW(Q->Edit());
              Q->Fields()->Columns(Typed)->SetAsString(u"again");
              EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
              if (Cached) EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
              EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM TU WHERE ID = 1")), "AGAIN");
            });
      }
}


// A write the server refuses (another row's key) after a value was typed into the second copy, in
// every edit mode, edited or inserted: the row stays in its edit with the typed value in both
// copies; Cancel brings back what was read, or the key put right and the row posted again stores
// the typed value.
TEST_F(RepeatedColumnModesDbTest, ARefusedWriteIsCancelledOrPostedAgainInEveryMode) {
  for (const TDA_UpdateMode Mode : Modes)
    for (const TKind& K : Kinds)
      for (const bool Insert : {false, true})
        for (const bool Cancel : {true, false}) {
          SCOPED_TRACE(StringToUtf8(TDA_BDataset::GetUpdateModeStr(Mode)) + ", " +
                       StringToUtf8(K.Column) + (Insert ? ", insert" : ", edit") +
                       (Cancel ? ", cancelled" : ", posted again"));
          const String Col = K.Column;
          const Integer Id = Insert ? 3 : 1;
          OnLiveQuery(
              u"SELECT ID, " + Col + u", " + Col + u" AS AGAIN FROM BL ORDER BY ID",
              [&](TDA_Query* Q) { SetModes(Q, Mode, false); },
              [&](TDA_Query* Q) {
                ASSERT_NO_THROW(Q->Open());
                if (Insert)
                  ASSERT_NO_THROW(Q->Append());
                else
                  ASSERT_NO_THROW(Q->Edit());
                ASSERT_NO_THROW(Q->Fields()->Columns(2)->SetAsString(K.Last));
                Q->Fields()->Columns(0)->SetAsInteger(2);
                EXPECT_NE(MessageOf([&] { Q->Post(); }), u"(no exception)");
                EXPECT_EQ(Q->State(), Insert ? dssInsert : dssEdit);
                EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()),
                          StringToUtf8(K.Last));
                EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()),
                          StringToUtf8(K.Last));
                std::string Want = StringToUtf8(K.Last);
                if (Cancel) {
                  ASSERT_NO_THROW(Q->Cancel());
                  Want = Insert ? "<none>" : K.Read1;
                } else {
                  Q->Fields()->Columns(0)->SetAsInteger(Id);
                  EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
                  EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), Id);
                  EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), Want);
                  EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), Want);
                }
                if (Cancel && !Insert) {
                  EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), Want);
                  EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), Want);
                }
                EXPECT_EQ(
                    StringToUtf8(Server(u"SELECT " + Col + u" FROM BL WHERE ID = " + IntToStr(Id))),
                    Want);
                EXPECT_EQ(StringToUtf8(ServerValue(Col, 2)), K.Read2);
              });
        }
}

// Keys only: the rows are read by their keys and the other columns fetched row by row; the copy
// typed into is written in every edit mode, posted or cached.
TEST_F(RepeatedColumnModesDbTest, KeysOnlyRowsWriteTheCopyTypedInEveryMode) {
  for (const TDA_UpdateMode Mode : Modes)
    for (const bool Cached : {false, true})
      for (const TKind& K : Kinds) {
        SCOPED_TRACE(StringToUtf8(TDA_BDataset::GetUpdateModeStr(Mode)) +
                     (Cached ? ", cached, " : ", posted, ") + StringToUtf8(K.Column));
        const String Col = K.Column;
        OnLiveQuery(
            u"SELECT ID, " + Col + u", " + Col + u" AS AGAIN FROM BL ORDER BY ID",
            [&](TDA_Query* Q) {
              Q->SetFetchWholeRows(false);
              SetModes(Q, Mode, Cached);
            },
            [&](TDA_Query* Q) {
              ASSERT_NO_THROW(Q->Open());
              ASSERT_NO_THROW(Q->Edit());
              ASSERT_NO_THROW(Q->Fields()->Columns(2)->SetAsString(K.Last));
              EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
              ASSERT_NO_THROW(Q->Next());
              ASSERT_NO_THROW(Q->Edit());
              ASSERT_NO_THROW(Q->Fields()->Columns(1)->SetAsString(K.Earlier));
              EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
              if (Cached) EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
              EXPECT_EQ(StringToUtf8(ServerValue(Col, 1)), StringToUtf8(K.Last));
              EXPECT_EQ(StringToUtf8(ServerValue(Col, 2)), StringToUtf8(K.Earlier));
              Q->First();
              for (const char16_t* V : {K.Last, K.Earlier}) {
                EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), StringToUtf8(V));
                EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), StringToUtf8(V));
                Q->Next();
              }
            });
      }
}

// The program's before-post step reads the column by its name and writes it back normalised
// (trimmed, upper-cased) while the user typed into the second copy: the program sees the value
// typed, and what it makes of it is stored and shown in both copies.
TEST_F(RepeatedColumnModesDbTest, ABeforePostStepOnTheFirstCopySeesTheValueTypedIntoTheSecond) {
  struct TCase {
    const char* What;
    const char16_t* Typed;
    String (*Normal)(const String&);
    const char* Stored;
  } Cases[] = {
      {"trimmed", u"  typed  ", [](const String& S) { return Trim(S); }, "typed"},
      {"upper-cased", u"typed", [](const String& S) { return UpperCase(S); }, "TYPED"},
  };
  for (const TCase& C : Cases)
    for (const bool Cached : {false, true}) {
      SCOPED_TRACE(std::string(C.What) + (Cached ? ", cached" : ", posted"));
      TDA_Query* Q = NewQuery(u"SELECT ID, NAME, NAME AS AGAIN FROM BL ORDER BY ID");
      Q->SetRequestLive(true);
      Q->SetCachedUpdates(Cached);
      Q->SetBeforePost([&](TDA_Dataset* D) {
        TDA_Column* Name = D->FieldByName(u"NAME");
        Name->SetAsString(C.Normal(Name->GetAsString()));
      });
      [&] {
        ASSERT_NO_THROW(Q->Open());
        ASSERT_NO_THROW(Q->Edit());
        Q->Fields()->Columns(2)->SetAsString(C.Typed);
        EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
        if (Cached) EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
        EXPECT_EQ(StringToUtf8(ServerValue(u"NAME", 1)), C.Stored);
        EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), C.Stored);
        EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), C.Stored);
      }();
      Q->SetBeforePost(nullptr);
      if (Q->State() != dssBrowse) Q->Cancel();
      delete Q;
      Tr->Rollback();
    }
}

// A value typed into one copy is in the other at once, before the post: the program reads it by
// either name, and the data sources are told that both columns changed, so a control showing the
// other copy shows it too. A value typed back over it, or the edit cancelled, leaves both alike.
TEST_F(RepeatedColumnModesDbTest, AValueTypedIntoOneCopyIsInTheOtherBeforeThePost) {
  struct TCase {
    const char* What;
    const char16_t* Select;
    Integer Typed, Other;
    bool Insert;
  } Cases[] = {
      {"second copy, edit", u"SELECT ID, NAME, NAME AS AGAIN FROM BL ORDER BY ID", 2, 1, false},
      {"first copy, edit", u"SELECT ID, NAME, NAME AS AGAIN FROM BL ORDER BY ID", 1, 2, false},
      {"second copy, insert", u"SELECT ID, NAME, NAME AS AGAIN FROM BL ORDER BY ID", 2, 1, true},
      {"the key's second copy", u"SELECT ID, NAME, ID AS ID2 FROM BL ORDER BY ID", 2, 0, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(C.Select);
    Q->SetRequestLive(true);
    auto* Link = new TChangedColumns(Session);
    Link->SetStatement(Q);
    [&] {
      ASSERT_NO_THROW(Q->Open());
      if (C.Insert)
        ASSERT_NO_THROW(Q->Append());
      else
        ASSERT_NO_THROW(Q->Edit());
      TDA_Column* Typed = Q->Fields()->Columns(C.Typed);
      TDA_Column* Other = Q->Fields()->Columns(C.Other);
      Link->Told.clear();
      Typed->SetAsString(u"7");
      EXPECT_EQ(StringToUtf8(Other->GetAsString()), "7");
      EXPECT_NE(std::find(Link->Told.begin(), Link->Told.end(), Other), Link->Told.end());
      Typed->SetAsString(u"8");
      EXPECT_EQ(StringToUtf8(Other->GetAsString()), "8");
      ASSERT_NO_THROW(Q->Cancel());
      if (!C.Insert) EXPECT_EQ(Typed->GetAsString(), Other->GetAsString());
      // Browsing: nothing is given to the other copy.
      Link->Told.clear();
      EXPECT_EQ(Link->Told.size(), 0u);
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Link;
    delete Q;
    Tr->Rollback();
  }
}
