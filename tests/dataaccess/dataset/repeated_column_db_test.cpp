// A column the select list names twice (once under its own name, once under another): a value
// typed into either copy is what the generated UPDATE writes, in whole rows and keys only, also
// under an alias; the copy left alone does not write its old value over it, and the post does
// not report success while the server keeps the old value.
#include <gtest/gtest.h>

#include <string>

#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

using testsupport::MessageOf;

namespace {

class RepeatedColumnDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE BB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO BB VALUES (1, 'b1'); INSERT INTO BB VALUES (2, 'b2');"
                              "CREATE TABLE BL (ID INTEGER NOT NULL PRIMARY KEY,"
                              " MEMO BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE BINARY, ARR INTEGER[3]);"
                              "INSERT INTO BL (ID, MEMO, BIN) VALUES (1, 'm1', 'n1');"
                              "INSERT INTO BL (ID, MEMO, BIN) VALUES (2, 'm2', 'n2');"
                              // Two columns whose names differ only in letter case (one
                              // created quoted): two values, not copies of one.
                              "CREATE TABLE QC (ID INTEGER NOT NULL PRIMARY KEY,"
                              " \"Name\" VARCHAR(20), NAME VARCHAR(20));"
                              "INSERT INTO QC VALUES (1, 'lower', 'UPPER');"});
  }
  // A value of BL's column Name on the server, in its text form.
  String ServerValue(const String& Name, Integer Id) {
    TDA_Query* R = NewQuery(u"SELECT " + Name + u" FROM BL WHERE ID = " + IntToStr(Id));
    R->Open();
    const String V = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
  String ServerName(Integer Id) {
    TDA_Query* R = NewQuery(u"SELECT NAME FROM BB WHERE ID = " + IntToStr(Id));
    R->Open();
    const String V = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
  // Opens Q and puts its first row in an edit, or (Insert) appends a row with the key Id.
  static void OpenAtRow(TDA_Query* Q, bool Insert, Integer Id) {
    ASSERT_NO_THROW(Q->Open());
    if (Insert) {
      ASSERT_NO_THROW(Q->Append());
      Q->Fields()->Columns(0)->SetAsInteger(Id);
    } else {
      ASSERT_NO_THROW(Q->Edit());
    }
  }
  // Posts the row and, where the updates are cached, applies them: neither raises.
  static void PostAndApply(TDA_Query* Q, bool Cached) {
    EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
    if (Cached) EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
  }
  // Both copies (columns 1 and 2) show Want, in text form.
  static void ExpectBothCopies(TDA_Query* Q, const std::string& Want) {
    EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), Want);
    EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), Want);
  }
};

}  // namespace

TEST_F(RepeatedColumnDbTest, AValueTypedIntoEitherCopyOfAColumnIsWritten) {
  struct TCase {
    const char* What;
    const char16_t* Select;
    Integer Typed;  // the copy typed into, by column index
    bool WholeRows;
  } Cases[] = {
      {"the first copy, whole rows", u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID", 1, true},
      {"the second copy, whole rows", u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID", 2,
       true},
      {"the second copy, keys only", u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID", 2,
       false},
      {"the second copy under an alias", u"SELECT B.ID, B.NAME, B.NAME AS AGAIN FROM BB B ORDER BY B.ID",
       2, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    OnLiveQuery(
        C.Select, [&](TDA_Query* Q) { Q->SetFetchWholeRows(C.WholeRows); },
        [&](TDA_Query* Q) {
          ASSERT_NO_THROW(Q->Open());
          ASSERT_NO_THROW(Q->Edit());
          Q->Fields()->Columns(C.Typed)->SetAsString(u"x");
          EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
          EXPECT_EQ(StringToUtf8(ServerName(1)), "x");
          EXPECT_EQ(StringToUtf8(ServerName(2)), "b2");
          EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(C.Typed)->GetAsString()), "x");
        });
  }
}

// The two copies are one value of the table's row: what was typed into either reaches the server
// through the generated text and through the application's own (by either copy's name, or by the
// old value's name), for an edit and for an insert, and afterwards both copies show it.
TEST_F(RepeatedColumnDbTest, BothCopiesShowTheValueWrittenThroughEitherText) {
  struct TCase {
    const char* What;
    Integer Typed;
    bool Insert;
    bool WholeRows;
    bool Cached;
    const char16_t* Own;  // the application's text for the write, or empty
  } Cases[] = {
      {"edit, the second copy, keys only", 2, false, false, false, u""},
      {"edit, the first copy, keys only", 1, false, false, false, u""},
      {"edit, the second copy, cached", 2, false, true, true, u""},
      {"edit, own text names the first copy", 2, false, true, false,
       u"UPDATE BB SET NAME = :NAME WHERE ID = :OLD.ID AND NAME = :OLD.NAME"},
      {"edit, own text names the second copy", 1, false, false, false,
       u"UPDATE BB SET NAME = :AGAIN WHERE ID = :OLD_ID"},
      {"insert, the second copy, whole rows", 2, true, true, false, u""},
      {"insert, the second copy, keys only", 2, true, false, false, u""},
      {"insert, the first copy, whole rows", 1, true, true, false, u""},
      {"insert, the second copy, cached", 2, true, true, true, u""},
      {"insert, own text names the first copy", 2, true, false, false,
       u"INSERT INTO BB (ID, NAME) VALUES (:ID, :NAME)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const Integer Id = C.Insert ? 3 : 1;
    OnLiveQuery(
        u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID",
        [&](TDA_Query* Q) {
          Q->SetFetchWholeRows(C.WholeRows);
          Q->SetCachedUpdates(C.Cached);
          if (*C.Own) (C.Insert ? Q->GetInsertSQL() : Q->GetEditSQL())->SetText(C.Own);
        },
        [&](TDA_Query* Q) {
          ASSERT_NO_FATAL_FAILURE(OpenAtRow(Q, C.Insert, Id));
          Q->Fields()->Columns(C.Typed)->SetAsString(u"x");
          PostAndApply(Q, C.Cached);
          EXPECT_EQ(StringToUtf8(ServerName(Id)), "x");
          EXPECT_EQ(StringToUtf8(ServerName(2)), "b2");
          EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), Id);
          ExpectBothCopies(Q, "x");
        });
  }
}

// Typed into both copies, the value typed last is the one written and shown, whichever copy took
// it, also when that is the value the row was read with.
TEST_F(RepeatedColumnDbTest, TheValueTypedLastIntoEitherCopyIsWritten) {
  struct TCase {
    const char* What;
    Integer First, Then;
    const char16_t* FirstValue;
    const char16_t* ThenValue;
    const char* Written;
  } Cases[] = {
      {"second copy, then first", 2, 1, u"x", u"y", "y"},
      {"first copy, then second", 1, 2, u"x", u"y", "y"},
      {"second copy, then the first given the value read", 2, 1, u"x", u"b1", "b1"},
      {"first copy, then the second given the value read", 1, 2, u"x", u"b1", "b1"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    OnLiveQuery(u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID", [&](TDA_Query* Q) {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->Columns(C.First)->SetAsString(C.FirstValue);
      Q->Fields()->Columns(C.Then)->SetAsString(C.ThenValue);
      EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
      EXPECT_EQ(StringToUtf8(ServerName(1)), C.Written);
      ExpectBothCopies(Q, C.Written);
    });
  }
}

// A write the server refuses leaves the row in its edit, both copies holding the value typed;
// Cancel then brings both copies back to the value read, and the server keeps it.
TEST_F(RepeatedColumnDbTest, CancelAfterARefusedWriteRestoresBothCopies) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys only");
    OnLiveQuery(
        u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID",
        [&](TDA_Query* Q) { Q->SetFetchWholeRows(WholeRows); },
        [&](TDA_Query* Q) {
          ASSERT_NO_THROW(Q->Open());
          ASSERT_NO_THROW(Q->Edit());
          Q->Fields()->Columns(2)->SetAsString(u"refused");
          // The key of the other row: the server refuses the write as a duplicate key.
          Q->Fields()->Columns(0)->SetAsInteger(2);
          EXPECT_NE(MessageOf([&] { Q->Post(); }), u"(no exception)");
          EXPECT_EQ(Q->State(), dssEdit);
          EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), "refused");
          ASSERT_NO_THROW(Q->Cancel());
          EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), 1);
          ExpectBothCopies(Q, "b1");
          EXPECT_EQ(StringToUtf8(ServerName(1)), "b1");
          EXPECT_EQ(StringToUtf8(ServerName(2)), "b2");
        });
  }
}

// A key column selected twice: a new key typed into its second copy moves the row to that key,
// the row is found by its old key, and both copies show the new one.
TEST_F(RepeatedColumnDbTest, ANewKeyTypedIntoTheSecondCopyOfTheKeyIsWritten) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys only");
    OnLiveQuery(
        u"SELECT ID, NAME, ID AS ID2 FROM BB ORDER BY ID",
        [&](TDA_Query* Q) { Q->SetFetchWholeRows(WholeRows); },
        [&](TDA_Query* Q) {
          ASSERT_NO_THROW(Q->Open());
          ASSERT_NO_THROW(Q->Edit());
          Q->Fields()->Columns(2)->SetAsInteger(5);
          EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
          EXPECT_EQ(StringToUtf8(ServerName(1)), "<none>");
          EXPECT_EQ(StringToUtf8(ServerName(5)), "b1");
          EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), 5);
          EXPECT_EQ(Q->Fields()->Columns(2)->GetAsInteger(), 5);
          EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), "b1");
        });
  }
}

// Cached rows are written long after they were typed, the copies of several rows by the same
// columns: each row writes what was typed into it, whichever copy that was, in every edit mode.
TEST_F(RepeatedColumnDbTest, CachedRowsWriteTheCopyTypedIntoEachRow) {
  for (const TDA_UpdateMode Mode : {umModWhereMod, umAllWhereKey, umModWhereKey, umAllWhereAll}) {
    SCOPED_TRACE(StringToUtf8(TDA_BDataset::GetUpdateModeStr(Mode)));
    OnLiveQuery(
        u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID",
        [&](TDA_Query* Q) {
          Q->SetCachedUpdates(true);
          Q->SetCachedUpdatesUpdateModeEdit(Mode);
        },
        [&](TDA_Query* Q) {
          ASSERT_NO_THROW(Q->Open());
          ASSERT_NO_THROW(Q->Edit());
          Q->Fields()->Columns(2)->SetAsString(u"x");
          ASSERT_NO_THROW(Q->Post());
          ASSERT_NO_THROW(Q->Next());
          ASSERT_NO_THROW(Q->Edit());
          Q->Fields()->Columns(1)->SetAsString(u"y");
          ASSERT_NO_THROW(Q->Post());
          EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
          EXPECT_EQ(StringToUtf8(ServerName(1)), "x");
          EXPECT_EQ(StringToUtf8(ServerName(2)), "y");
          Q->First();
          for (const char* Name : {"x", "y"}) {
            ExpectBothCopies(Q, Name);
            Q->Next();
          }
        });
  }
}

// A blob (text or binary) or array column selected twice holds its value in a node of each copy,
// not in the row's buffer: what was typed into either copy is what the server stores, posted at
// once or kept for the apply, and both copies show it afterwards; the other row keeps its value.
TEST_F(RepeatedColumnDbTest, ABlobOrArrayTypedIntoEitherCopyIsWritten) {
  struct TCase {
    const char* What;
    const char16_t* Column;
    Integer Typed;
    bool Insert;
    bool Cached;
  } Cases[] = {
      {"text blob, the second copy", u"MEMO", 2, false, false},
      {"text blob, the first copy", u"MEMO", 1, false, false},
      {"text blob, the second copy, cached", u"MEMO", 2, false, true},
      {"text blob, insert, the second copy", u"MEMO", 2, true, false},
      {"text blob, insert, the second copy, cached", u"MEMO", 2, true, true},
      {"binary blob, the second copy", u"BIN", 2, false, false},
      {"binary blob, the second copy, cached", u"BIN", 2, false, true},
      {"binary blob, the first copy, cached", u"BIN", 1, false, true},
      {"array, the second copy", u"ARR", 2, false, false},
      {"array, the first copy", u"ARR", 1, false, false},
      {"array, the second copy, cached", u"ARR", 2, false, true},
      {"array, insert, the second copy", u"ARR", 2, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const String Col = C.Column;
    const bool Array = Col == u"ARR";
    const String Typed = Array ? String(u"(7, 8, 9)") : String(u"typed into a copy");
    const Integer Id = C.Insert ? 3 : 1;
    OnLiveQuery(
        u"SELECT ID, " + Col + u", " + Col + u" AS AGAIN FROM BL ORDER BY ID",
        [&](TDA_Query* Q) { Q->SetCachedUpdates(C.Cached); },
        [&](TDA_Query* Q) {
          ASSERT_NO_FATAL_FAILURE(OpenAtRow(Q, C.Insert, Id));
          ASSERT_NO_THROW(Q->Fields()->Columns(C.Typed)->SetAsString(Typed));
          PostAndApply(Q, C.Cached);
          EXPECT_EQ(StringToUtf8(ServerValue(Col, Id)), StringToUtf8(Typed));
          if (!Array) EXPECT_EQ(StringToUtf8(ServerValue(Col, 2)), Col == u"MEMO" ? "m2" : "n2");
          ExpectBothCopies(Q, StringToUtf8(Typed));
        });
  }
}

// Typed into both copies, the blob typed last is the one written, whichever copy took it.
TEST_F(RepeatedColumnDbTest, TheBlobTypedLastIntoEitherCopyIsWritten) {
  for (const Integer Then : {1, 2}) {
    for (const bool Cached : {false, true}) {
      SCOPED_TRACE(Then);
      SCOPED_TRACE(Cached ? "cached" : "posted");
      OnLiveQuery(
          u"SELECT ID, MEMO, MEMO AS AGAIN FROM BL ORDER BY ID",
          [&](TDA_Query* Q) { Q->SetCachedUpdates(Cached); },
          [&](TDA_Query* Q) {
            ASSERT_NO_THROW(Q->Open());
            ASSERT_NO_THROW(Q->Edit());
            Q->Fields()->Columns(3 - Then)->SetAsString(u"first");
            Q->Fields()->Columns(Then)->SetAsString(u"last");
            PostAndApply(Q, Cached);
            EXPECT_EQ(StringToUtf8(ServerValue(u"MEMO", 1)), "last");
            ExpectBothCopies(Q, "last");
          });
    }
  }
}

// A write the server refuses (the other row's key) after a blob or array was typed into the
// second copy: the row stays in its edit with the typed value in both copies; Cancel brings
// both back to the value read, the server keeps it, and a second post writes the value again.
TEST_F(RepeatedColumnDbTest, ARefusedWriteOfACopiedBlobIsCancelledOrPostedAgain) {
  struct TCase {
    const char16_t* Column;
    const char16_t* Typed;
    const char* Read;  // the value read, in text form
    bool Cancel;       // else the key is put back and the row posted again
  } Cases[] = {
      {u"MEMO", u"refused", "m1", true},
      {u"MEMO", u"refused", "m1", false},
      {u"BIN", u"refused", "n1", true},
      {u"ARR", u"(4, 5, 6)", "", true},
      {u"ARR", u"(4, 5, 6)", "", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Column));
    SCOPED_TRACE(C.Cancel ? "cancelled" : "posted again");
    const String Col = C.Column;
    const String Select = u"SELECT ID, " + Col + u", " + Col + u" AS AGAIN FROM BL ORDER BY ID";
    OnLiveQuery(Select, [&](TDA_Query* Q) {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->Columns(2)->SetAsString(C.Typed);
      Q->Fields()->Columns(0)->SetAsInteger(2);
      EXPECT_NE(MessageOf([&] { Q->Post(); }), u"(no exception)");
      EXPECT_EQ(Q->State(), dssEdit);
      EXPECT_EQ(Q->Fields()->Columns(1)->GetAsString(), String(C.Typed));
      EXPECT_EQ(Q->Fields()->Columns(2)->GetAsString(), String(C.Typed));
      const char* Stored = C.Read;
      if (C.Cancel) {
        ASSERT_NO_THROW(Q->Cancel());
      } else {
        Q->Fields()->Columns(0)->SetAsInteger(1);
        EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
        Stored = nullptr;
      }
      const std::string Want = Stored ? std::string(Stored) : StringToUtf8(C.Typed);
      EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), 1);
      ExpectBothCopies(Q, Want);
      EXPECT_EQ(StringToUtf8(ServerValue(Col, 1)), Want);
      if (Col != u"ARR") EXPECT_EQ(StringToUtf8(ServerValue(Col, 2)), Col == u"MEMO" ? "m2" : "n2");
    });
  }
}

// A table's columns "Name" (created quoted) and NAME are two columns of the row, not one column
// selected twice: a value typed into one is written to that one alone, by an edit and by an
// insert, in whole rows and keys only, and the other keeps its own value on the server and in
// the row.
TEST_F(RepeatedColumnDbTest, ColumnsWhoseNamesDifferOnlyInCaseAreNotCopies) {
  struct TCase {
    const char* What;
    Integer Typed;  // the column typed into: 1 "Name", 2 NAME
    bool Insert;
    bool WholeRows;
  } Cases[] = {
      {"edit \"Name\", whole rows", 1, false, true},
      {"edit NAME, keys only", 2, false, false},
      {"insert, \"Name\" typed, whole rows", 1, true, true},
      {"insert, NAME typed, keys only", 2, true, false},
  };
  auto Server = [&](Integer Id) {
    TDA_Query* R = NewQuery(u"SELECT \"Name\", NAME FROM QC WHERE ID = " + IntToStr(Id));
    R->Open();
    std::string V = "<none>";
    if (!R->Eof())
      V = StringToUtf8(R->Fields()->Columns(0)->GetAsString()) + "|" +
          StringToUtf8(R->Fields()->Columns(1)->GetAsString());
    delete R;
    return V;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const Integer Id = C.Insert ? 2 : 1;
    OnLiveQuery(
        u"SELECT ID, \"Name\", NAME FROM QC ORDER BY ID",
        [&](TDA_Query* Q) { Q->SetFetchWholeRows(C.WholeRows); },
        [&](TDA_Query* Q) {
          OpenAtRow(Q, C.Insert, Id);
          const std::string Other = C.Insert ? "" : C.Typed == 1 ? "UPPER" : "lower";
          Q->Fields()->Columns(C.Typed)->SetAsString(u"typed");
          // The other column is not touched by the typing.
          EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(3 - C.Typed)->GetAsString()), Other);
          PostAndApply(Q, false);
          const std::string Want =
              C.Typed == 1 ? "typed|" + Other : Other + "|typed";
          EXPECT_EQ(Server(Id), Want);
          EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()) + "|" +
                        StringToUtf8(Q->Fields()->Columns(2)->GetAsString()),
                    Want);
        });
  }
}
