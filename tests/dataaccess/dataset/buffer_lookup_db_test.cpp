// The buffer row's look-ups on an embedded database: a bookmark far down a large result is read
// on its own (one row by its key, parked aside) rather than by fetching every row up to it, in
// whole-row and in key mode; the parked row joins the buffer in its place when the fetch gets
// there, and the buffer row moves on by number from it. A refined window that re-opens at new
// ordering values keeps the key a caller has set for its next look-up, also when the re-open
// posts an edited row.
#include <gtest/gtest.h>

#include <string>

#include "DA_NodeList.h"
#include "DA_NodeRecord.h"
#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

constexpr int FarRows = 5000;

class BufferLookupDbTest : public testsupport::QueryDbTest,
                           public testing::WithParamInterface<bool> {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase({.Script = "CREATE TABLE CODES (ID INTEGER NOT NULL PRIMARY KEY,"
                                         " NAZEV VARCHAR(20));"});
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " +
                   std::to_string(FarRows) +
                   ") DO BEGIN INSERT INTO CODES VALUES (:I, 'code ' || :I); I = I + 1; END END");
    Db.Commit(T);
  }
  // A query over CODES in the mode the case names (true: key mode).
  TDA_Query* NewCodes(bool KeyMode) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAZEV FROM CODES ORDER BY ID");
    Q->KeyLinks()->SetText(u"CODES.ID");
    Q->SetFetchWholeRows(!KeyMode);
    return Q;
  }
  // A bookmark of CODES: the key buffer as hex (null indicator, then the value little-endian).
  static RawByteString Bookmark(int Id) {
    static const char* Hex = "0123456789ABCDEF";
    std::string S = "0000";
    for (int i = 0; i < 4; ++i) {
      const int B = (Id >> (8 * i)) & 0xFF;
      S += Hex[B >> 4];
      S += Hex[B & 15];
    }
    return RawByteString(S);
  }
};

}  // namespace

TEST_P(BufferLookupDbTest, AFarBookmarkIsReadOnItsOwnWithoutFetchingUpToIt) {
  TDA_Query* Q = NewCodes(GetParam());
  Q->Open();
  const Integer Before = Q->GetBufferRowCount();
  ASSERT_LT(Before, 1000);
  ASSERT_FALSE(Q->GetBufferHasEof());

  Q->SetBufferBookmark(Bookmark(4000));
  EXPECT_EQ(Q->GetBufferBookmark(), Bookmark(4000));
  EXPECT_EQ(Q->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 4000);
  EXPECT_EQ(Q->GetBufferFields()->ByName(u"NAZEV")->GetAsString(), u"code 4000");
  EXPECT_EQ(Q->GetBufferRowCount(), Before);
  EXPECT_FALSE(Q->GetBufferHasEof());
  // What a lookup list asks of a bookmark goes the same way; the current row stays.
  EXPECT_EQ(Q->Lookup(Bookmark(4500), u"NAZEV"), Variant(String(u"code 4500")));
  EXPECT_EQ(Q->GetBufferRowCount(), Before);
  EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 1);

  // A key the result does not hold finds nothing, and fetches nothing either.
  Q->SetBufferBookmark(Bookmark(FarRows + 7));
  EXPECT_NE(Q->GetBufferBookmark(), Bookmark(FarRows + 7));
  EXPECT_EQ(Q->GetBufferRowCount(), Before);

  // The buffer row moves on by number from a row read on its own.
  Q->SetBufferBookmark(Bookmark(4000));
  Q->SetBufferRowNum(3);
  EXPECT_EQ(Q->GetBufferRowNum(), 3);
  EXPECT_EQ(Q->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 3);

  // The row read on its own takes its place among the others when the fetch reaches it: once,
  // in order, with its values.
  Q->SetBufferBookmark(Bookmark(4000));
  Q->FetchAll();
  EXPECT_EQ(Q->GetBufferRowCount(), FarRows);
  Q->SetBufferRowNum(4000);
  EXPECT_EQ(Q->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 4000);
  EXPECT_EQ(Q->GetBufferFields()->ByName(u"NAZEV")->GetAsString(), u"code 4000");
  Q->SetBufferRowNum(4001);
  EXPECT_EQ(Q->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 4001);
  Q->SetBufferBookmark(Bookmark(4000));
  EXPECT_EQ(Q->GetBufferRowNum(), 4000);
}

// The window re-opens at the refine string and posts the row being edited on the way (the post
// names that row in the key row): the key a caller filled for a look-up comes back as it was, so
// that the look-up finds the row the caller named, not the row just posted.
TEST_P(BufferLookupDbTest, ARefinedWindowReopenedAtNewValuesKeepsTheKeyForTheNextLookup) {
  TDA_Query* Q = NewCodes(GetParam());
  Q->SetRequestLive(true);
  Q->OrderingItems()->SetText(u"By=NAZEV");
  Q->OrderingLinks()->SetText(u"NAZEV=1");
  Q->OrderingLinks()->SetLinkParamIsSet(u"NAZEV", u"POS", true);
  Q->SetOrderingLinkName(u"NAZEV");
  Q->SetOrderingItemNo(1);
  Q->Open();
  ASSERT_TRUE(Q->GetHorizontalRefinement());
  Q->First();
  const Integer Edited = Q->Fields()->ByName(u"ID")->GetAsInteger();
  Q->Edit();
  Q->Fields()->ByName(u"NAZEV")->SetAsString(u"code edited");
  Q->KeyFieldByName(u"ID")->SetAsInteger(4321);
  const String Key = Q->GetKeyFields()->RowData();
  Q->SetOrderingRefineStr(u"'code 3'");
  EXPECT_TRUE(Q->Active());
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Q->GetKeyFields()->RowData(), Key);
  EXPECT_TRUE(Q->LookupKeyForFields(true));
  EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 4321);
  // The edit was posted, not lost.
  Q->KeyFieldByName(u"ID")->SetAsInteger(Edited);
  EXPECT_TRUE(Q->LookupKeyForFields(true));
  EXPECT_EQ(Q->Fields()->ByName(u"NAZEV")->GetAsString(), u"code edited");
}

// A row the server no longer has leaves the buffer when it is next read, whether as the current
// row or as the buffer row only (a lookup by bookmark, a scan of the rows), and the record count
// leaves with it: a count taken while it was listed went on counting it. Whole rows are read
// again once the rows are marked stale.
TEST_P(BufferLookupDbTest, ARowGoneFromTheServerLeavesTheCountWhenTheBufferRowReadsIt) {
  for (bool Current : {true, false}) {
    SCOPED_TRACE(Current ? "read as the current row" : "read as the buffer row");
    TDA_Query* Q = NewQuery(u"SELECT ID, NAZEV FROM CODES WHERE ID <= 10 ORDER BY ID");
    Q->KeyLinks()->SetText(u"CODES.ID");
    Q->SetFetchWholeRows(!GetParam());
    Q->Open();
    Q->FetchAll();
    ASSERT_EQ(Q->RecordCount(), 10);
    Run(u"DELETE FROM CODES WHERE ID = 4");
    Q->InvalidateRows();
    if (Current)
      Q->SetRowNum(Q->GetBofRowNum() + 4);
    else
      Q->SetBufferRowNum(Q->GetBofRowNum() + 4);
    EXPECT_EQ(Q->GetBufferRowCount(), 9);
    EXPECT_EQ(Q->RecordCount(), 9);
    delete Q;
    Tr->Rollback();
  }
}

// Reading the server's current values of the current row leaves the buffer row where it stood:
// the row it reads by is the current row's, and the buffer row still shows, looks up and takes
// pokes into its own row, while the current row keeps its own values.
TEST_P(BufferLookupDbTest, ReadingTheCurrentRowsServerValuesLeavesTheBufferRowOnItsRow) {
  TDA_Query* Q = NewCodes(GetParam());
  Q->Open();
  ASSERT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 1);
  Q->SetBufferBookmark(Bookmark(5));
  ASSERT_EQ(Q->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 5);

  EXPECT_EQ(Q->FieldByName(u"NAZEV")->CurAsString(), u"code 1");
  EXPECT_EQ(Q->GetBufferBookmark(), Bookmark(5));
  EXPECT_EQ(Q->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 5);
  EXPECT_EQ(Q->GetBufferFields()->ByName(u"NAZEV")->GetAsString(), u"code 5");
  EXPECT_EQ(Q->Lookup(Bookmark(5), u"NAZEV"), Variant(String(u"code 5")));

  // A poke into the buffer row's row reaches that row, not the current one.
  EXPECT_EQ(Q->FieldByName(u"NAZEV")->CurAsString(), u"code 1");
  EXPECT_TRUE(Q->PokeValues(Bookmark(5), u"NAZEV", Variant(String(u"poked"))));
  EXPECT_EQ(Q->Lookup(Bookmark(5), u"NAZEV"), Variant(String(u"poked")));
  EXPECT_EQ(Q->Lookup(Bookmark(1), u"NAZEV"), Variant(String(u"code 1")));
  EXPECT_EQ(Q->FieldByName(u"NAZEV")->GetAsString(), u"code 1");
  delete Q;
}

INSTANTIATE_TEST_SUITE_P(Modes, BufferLookupDbTest, testing::Bool(),
                         [](const auto& I) { return I.param ? "KeyMode" : "WholeRows"; });
