// A query prepared once more while it stays prepared: for another of its orders, for an ORDER BY
// the described columns compare otherwise than the text was composed with (the connection's
// default of comparing text without case), for a changed ORDER BY. Across such a prepare the
// prepare's handlers are heard once each, the query stays prepared with its parameters, an error
// is reported and leaves the query as a failed prepare does, and the rows come in the order given,
// from the top and from a window opened where asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

// Names in mixed case: ordered as held (capitals first) they stand otherwise than upper-cased.
// By the names upper-cased: Alpha, Bravo, charlie, delta, echo, Foxtrot, golf, Hotel.
const std::string WithoutCase = "20,40,30,10,50,60,70,80,";
const std::string WithCase = "20,40,60,80,30,10,50,70,";
const std::string ById = "10,20,30,40,50,60,70,80,";

class OrderPreparedAgainDbTest : public testsupport::QueryDbTest {
protected:
  // OP: G groups the rows in two (10-40 and 50-80), V runs the other way from ID. OM: the two
  // groups as master rows.
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE OP (ID INTEGER NOT NULL PRIMARY KEY, G INTEGER, "
        "NAME VARCHAR(20), V INTEGER);"
        "CREATE TABLE OM (G INTEGER NOT NULL PRIMARY KEY, T VARCHAR(10));"
        "INSERT INTO OM VALUES (1, 'one');"
        "INSERT INTO OM VALUES (2, 'two');";
    const char* Names[] = {"delta", "Alpha",   "charlie", "Bravo",
                           "echo",  "Foxtrot", "golf",    "Hotel"};
    for (int i = 0; i < 8; ++i)
      S += "INSERT INTO OP VALUES (" + std::to_string((i + 1) * 10) + ", " +
           std::to_string(i < 4 ? 1 : 2) + ", '" + Names[i] + "', " +
           std::to_string(90 - (i + 1) * 10) + ");";
    CreateDatabase({.Script = S});
  }
  void TearDown() override {
    monitor_ClientTrace = nullptr;
    Db->SetDefaultNoCase(false);
    QueryDbTest::TearDown();
  }
  static std::string Id(TDA_Dataset* D) {
    if (D->Eof() && D->Bof()) return "none";
    if (D->Eof()) return "eof";
    if (D->Bof()) return "bof";
    return std::to_string(D->FieldByName(u"ID")->GetAsInteger());
  }
  static std::string Down(TDA_Dataset* D) {
    std::string Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids += Id(D) + ",";
    return Ids;
  }
  static std::string Up(TDA_Dataset* D) {
    std::string Ids;
    for (D->Last(); !D->Bof(); D->Prior()) Ids = Id(D) + "," + Ids;
    return Ids;
  }
  // Counts the prepares of the query named Name the server is asked for (not those of its
  // binding cursors).
  void Listen() {
    Prepares = 0;
    monitor_ClientTrace = [this](const String& T) {
      if (T.find(u"STATEMENT PREPARED") != String::npos &&
          T.find(u"TDA_Query: \"") != String::npos && T.find(u"Oq\" stHandle") != String::npos)
        ++Prepares;
    };
  }
  // A query on OP keyed by ID, named Oq, with its prepare's handlers counted from none.
  TDA_Query* Counted(const char16_t* Sql) {
    Before = After = 0;
    TDA_Query* Q = NewQuery(Sql);
    Q->SetName(u"Oq");
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->SetBeforePrepare([this](TObject*) { ++Before; });
    Q->SetAfterPrepare([this](TObject*) { ++After; });
    return Q;
  }
  int Before = 0, After = 0, Prepares = 0;
};

}  // namespace

// Each way of preparing once more, with and without the connection's default: the query is
// prepared, its before-prepare handler heard at the first prepare only, its after-prepare handler
// once per prepare asked for, the server asked once per prepare, and the rows in the order given.
TEST_F(OrderPreparedAgainDbTest, APrepareAgainIsHeardOnceAndAskedOfTheServerOnce) {
  const struct {
    const char* Name;
    // 0: Open. 1: Prepare, then Open. 2: Open by ID, then the order by name while open.
    // 3: Prepare by ID, the order by name while closed, then Open.
    int Steps;
    int After;
  } Cases[] = {{"opened", 0, 1},
               {"prepared, then opened", 1, 1},
               {"opened, then given the order by name", 2, 2},
               {"prepared, given the order by name, then opened", 3, 2}};
  for (const bool ByDefault : {false, true})
    for (const bool Whole : {true, false})
      for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (ByDefault ? ", the connection's default" : "") +
                     (Whole ? ", whole rows" : ", keys"));
        Db->SetDefaultNoCase(ByDefault);
        TDA_Query* Q = Counted(u"SELECT ID, NAME FROM OP");
        Q->SetFetchWholeRows(Whole);
        Q->OrderingItems()->SetText(String(u"ById=ID\r\nByName=NAME"));
        Q->SetOrderingItemNo(C.Steps >= 2 ? 1 : 2);
        Listen();
        int Asked = 0;
        EXPECT_EQ(rowwalks::Raised([&] {
                    if (C.Steps == 1 || C.Steps == 3) Q->Prepare();
                    if (C.Steps == 3) {
                      Asked = Prepares;
                      Q->SetOrderingItemNo(2);
                    }
                    Q->Open();
                    if (C.Steps == 2) {
                      EXPECT_EQ(Down(Q), ById);
                      Asked = Prepares;
                      Q->SetOrderingItemNo(2);
                    }
                    EXPECT_TRUE(Q->Prepared());
                    EXPECT_EQ(Down(Q), ByDefault ? WithoutCase : WithCase);
                    EXPECT_EQ(Up(Q), ByDefault ? WithoutCase : WithCase);
                  }),
                  rowwalks::NoException);
        EXPECT_EQ(Before, 1);
        EXPECT_EQ(After, C.After);
        // The order given to a prepared query: one prepare on the server.
        if (C.Steps >= 2) EXPECT_EQ(Prepares - Asked, 1);
        monitor_ClientTrace = nullptr;
        delete Q;
        Db->SetDefaultNoCase(false);
        Tr->Rollback();
      }
}

// A first prepare whose ORDER BY is made again for the columns' way of comparing fails at the
// second composition (its prepare handler refuses), or a prepare fails at once (an expression of
// the NOCASE attribute that names no column): the failure reaches the caller, the query is left
// unprepared and closed as after any failed prepare (no after-prepare handler heard), and once
// the cause is gone it opens with its rows in order.
TEST_F(OrderPreparedAgainDbTest, AFailedPrepareAgainLeavesTheQueryUnprepared) {
  for (const bool ByHandler : {true, false})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(ByHandler ? "the prepare handler" : "the attribute") +
                   (Whole ? ", whole rows" : ", keys"));
      Db->SetDefaultNoCase(ByHandler);
      TDA_Query* Q = Counted(u"SELECT ID, NAME FROM OP ORDER BY NAME");
      Q->SetFetchWholeRows(Whole);
      int Composed = 0;
      bool Refuse = true;
      if (ByHandler)
        Q->SetOnPrepareSQL([&](TObject*) {
          if (++Composed == 2 && Refuse) throw Exception(u"refused at the second");
        });
      else
        Q->ColumnAttributes()->SetText(u"OP.NAME=NOCASE=NO_SUCH_COLUMN");
      const std::string Failed = rowwalks::Raised([&] { Q->Open(); });
      EXPECT_NE(Failed, rowwalks::NoException);
      EXPECT_FALSE(Q->Prepared());
      EXPECT_FALSE(Q->Active());
      EXPECT_EQ(After, 0);
      Refuse = false;
      if (!ByHandler) Q->ColumnAttributes()->SetText(u"OP.NAME=NOCASE");
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  EXPECT_EQ(Down(Q), WithoutCase);
                  EXPECT_EQ(Up(Q), WithoutCase);
                }),
                rowwalks::NoException);
      EXPECT_EQ(After, 1);
      delete Q;
      Db->SetDefaultNoCase(false);
      Tr->Rollback();
    }
}

// A parameter given after the prepare keeps its value across a prepare again for another order,
// given while open and while closed, with and without the connection's default.
TEST_F(OrderPreparedAgainDbTest, AParameterKeepsItsValueAcrossAPrepareAgain) {
  for (const bool ByDefault : {false, true})
    for (const bool Whole : {true, false})
      for (const bool WhileOpen : {true, false}) {
        SCOPED_TRACE(std::string(ByDefault ? "the connection's default" : "with case") +
                     (Whole ? ", whole rows" : ", keys") +
                     (WhileOpen ? ", while open" : ", while closed"));
        Db->SetDefaultNoCase(ByDefault);
        TDA_Query* Q = Counted(u"SELECT ID, NAME FROM OP WHERE ID > :LO");
        Q->SetFetchWholeRows(Whole);
        Q->OrderingItems()->SetText(String(u"ById=ID\r\nByName=NAME"));
        Q->SetOrderingItemNo(1);
        EXPECT_EQ(rowwalks::Raised([&] {
                    Q->Prepare();
                    Q->ParamByName(u"LO")->SetAsInteger(30);
                    Q->Open();
                    EXPECT_EQ(Down(Q), "40,50,60,70,80,");
                    if (!WhileOpen) Q->Close();
                    Q->SetOrderingItemNo(2);
                    if (!WhileOpen) Q->Open();
                    EXPECT_EQ(Q->ParamByName(u"LO")->GetAsInteger(), 30);
                    EXPECT_EQ(Down(Q), ByDefault ? "40,50,60,70,80," : "40,60,80,50,70,");
                    Q->SetOrderingItemNo(1);
                    EXPECT_EQ(Down(Q), "40,50,60,70,80,");
                  }),
                  rowwalks::NoException);
        delete Q;
        Db->SetDefaultNoCase(false);
        Tr->Rollback();
      }
}

// The text changed on a prepared query: a new text (prepared anew) and a new ORDER BY written
// through its section (prepared again): ordered as the columns compare, by the new order.
TEST_F(OrderPreparedAgainDbTest, AChangedTextIsOrderedAsItsColumnsCompare) {
  for (const bool ByDefault : {false, true})
    for (const bool Section : {false, true}) {
      SCOPED_TRACE(std::string(ByDefault ? "the connection's default" : "with case") +
                   (Section ? ", the ORDER BY section" : ", a new text"));
      Db->SetDefaultNoCase(ByDefault);
      TDA_Query* Q = Counted(u"SELECT ID, NAME FROM OP ORDER BY ID");
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  EXPECT_EQ(Down(Q), ById);
                  Q->Close();
                  if (Section) {
                    TDA_StringList Order;
                    Order.SetText(u"ORDER BY NAME");
                    Q->SetSQLSection(8, &Order);
                  } else {
                    Q->SetSQLText(u"SELECT ID, NAME FROM OP ORDER BY NAME");
                  }
                  Q->Open();
                  EXPECT_TRUE(Q->Prepared());
                  EXPECT_EQ(Down(Q), ByDefault ? WithoutCase : WithCase);
                  EXPECT_EQ(Up(Q), ByDefault ? WithoutCase : WithCase);
                }),
                rowwalks::NoException);
      EXPECT_EQ(Before, Section ? 1 : 2);
      EXPECT_EQ(After, 2);
      delete Q;
      Db->SetDefaultNoCase(false);
      Tr->Rollback();
    }
}

// A prepared query reading keys, given an order by an alias of its select list or by a place there
// through ordering items changed meanwhile or through its ORDER BY written anew: it keeps reading
// keys, and its rows come in that order, walked both ways and from a window opened where asked.
TEST_F(OrderPreparedAgainDbTest, AKeyQueryGivenAnAliasOrderLaterReadsItsRows) {
  const std::string ByV = "80,70,60,50,40,30,20,10,";
  const struct {
    const char* Name;
    const char16_t* Items;
    Integer To;
    const char16_t* Section;  // the ORDER BY written into the text instead
    bool ByDefault;           // the connection's default of comparing text without case
    const std::string& Rows;
    const char* Last;
  } Cases[] = {
      {"an alias item added", u"Plain=NAME\r\nAlias=W", 2, nullptr, false, ByV, "delta"},
      {"a place item added", u"Plain=NAME\r\nPlace=3", 2, nullptr, false, ByV, "delta"},
      {"the item in use made an alias", u"Plain=W", 1, nullptr, false, ByV, "delta"},
      {"a downward alias item added", u"Plain=NAME\r\nAlias=ID;W DESC", -2, nullptr, false, ById,
       "Hotel"},
      {"the ORDER BY written by an alias", u"Plain=NAME", 0, u"ORDER BY W", false, ByV, "delta"},
      {"the ORDER BY written by a place", u"Plain=NAME", 0, u"ORDER BY 3", false, ByV, "delta"},
      {"an alias of a text column compared without case", u"Plain=ID\r\nAlias=N", 2, nullptr, true,
       WithoutCase, "Hotel"},
      {"its place", u"Plain=ID\r\nPlace=4", 2, nullptr, true, WithoutCase, "Hotel"},
  };
  for (const bool WhileOpen : {true, false})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WhileOpen ? ", while open" : ", while closed"));
      Db->SetDefaultNoCase(C.ByDefault);
      TDA_Query* Q = Counted(u"SELECT ID, NAME, V + 0 AS W, NAME AS N FROM OP");
      Q->SetFetchWholeRows(false);
      Q->OrderingItems()->SetText(String(u"Plain=NAME"));
      Q->SetOrderingItemNo(1);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  EXPECT_TRUE(static_cast<TDA_BDataset*>(Q)->CursorIsKeyFields());
                  EXPECT_EQ(Down(Q), C.ByDefault ? WithoutCase : WithCase);
                  if (!WhileOpen) Q->Close();
                  Q->OrderingItems()->SetText(String(C.Items));
                  Q->SetOrderingItemNo(C.To);
                  if (C.Section) {
                    TDA_StringList Order;
                    Order.SetText(C.Section);
                    Q->SetSQLSection(8, &Order);
                    // The section written only marks the text stale: the rows are read again.
                    if (WhileOpen) Q->Refresh();
                  }
                  if (!WhileOpen) Q->Open();
                  EXPECT_TRUE(static_cast<TDA_BDataset*>(Q)->CursorIsKeyFields());
                  EXPECT_EQ(Down(Q), C.Rows);
                  EXPECT_EQ(Up(Q), C.Rows);
                  Q->Last();
                  EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()), C.Last);
                }),
                rowwalks::NoException);
      delete Q;
      Db->SetDefaultNoCase(false);
      Tr->Rollback();
    }
}

// The same read from where asked, the order given while closed: the ordering link on the alias,
// a window opened at a value of it stands on that value's row and the rows come once each from
// there both ways.
TEST_F(OrderPreparedAgainDbTest, AKeyQueryGivenAnAliasOrderLaterReadsFromAWindow) {
  TDA_Query* Q = Counted(u"SELECT ID, NAME, V + 0 AS W FROM OP");
  Q->SetFetchWholeRows(false);
  Q->OrderingItems()->SetText(String(u"Plain=NAME"));
  Q->SetOrderingItemNo(1);
  EXPECT_EQ(rowwalks::Raised([&] {
              Q->Open();
              Q->Close();
              Q->OrderingItems()->SetText(String(u"Plain=NAME\r\nAlias=W"));
              Q->OrderingLinks()->SetText(u"W=2");
              Q->OrderingLinks()->SetLinkParamIsSet(u"W", u"POS", true);
              Q->SetOrderingItemNo(2);
              Q->Open();
              EXPECT_TRUE(static_cast<TDA_BDataset*>(Q)->CursorIsKeyFields());
              const std::string ByV = "80,70,60,50,40,30,20,10,";
              const auto Window = [&] {
                Q->First();
                Q->SetOrderingRefineStr(u"'45'");
                Q->Next();
                EXPECT_EQ(Id(Q), "40");
                EXPECT_FALSE(Q->GetBufferHasBof());
              };
              Window();
              EXPECT_EQ(Up(Q), ByV);
              Window();
              EXPECT_EQ(Down(Q), ByV);
            }),
            rowwalks::NoException);
  delete Q;
}

// An open query standing on a row, given another order: read from where asked in the new order,
// or no longer. It reads its rows in the new order both ways, and where the new order is read
// from where asked it stays on that row (else it keeps the row number, as a refresh does) and a
// window opened at a value of the new order stands on that value's row.
TEST_F(OrderPreparedAgainDbTest, AnOpenQueryGivenAnotherOrderStaysOnItsRow) {
  const std::string ByV = "80,70,60,50,40,30,20,10,";
  const struct {
    const char* Name;
    const char16_t* Items;
    const char16_t* Links;
    Integer From, To;
    const char16_t* FromWindow;  // a window opened in the first order at this value, if any
    const std::string& Rows;
    const char16_t* Refine;  // a window opened in the new order at this value, if any
    const char* At;
  } Cases[] = {
      {"by name, then by V read from where asked", u"Name=NAME\r\nV=V", u"V=2", 1, 2, nullptr, ByV,
       u"'45'", "40"},
      {"by V from a window, then by name read from where asked", u"Name=NAME\r\nV=V",
       u"V=2\r\nNAME=1", 2, 1, u"'45'", WithCase, u"'D'", "60"},
      {"by V from a window, then by ID", u"ById=ID\r\nV=V", u"V=2", 2, 1, u"'45'", ById, nullptr,
       ""},
      {"by V from a window, then by V without windows", u"V=V\r\nPlain=V", u"V=1", 1, 2, u"'45'",
       ByV, nullptr, ""},
      {"by name, then by an alias read from where asked", u"Name=NAME\r\nAlias=W", u"W=2", 1, 2,
       nullptr, ByV, u"'45'", "40"},
  };
  for (const bool Whole : {true, false})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Counted(u"SELECT ID, NAME, V + 0 AS W, V FROM OP");
      Q->SetFetchWholeRows(Whole);
      Q->OrderingItems()->SetText(String(C.Items));
      Q->OrderingLinks()->SetText(C.Links);
      for (Integer i = 0; i < Q->OrderingLinks()->Count(); ++i)
        Q->OrderingLinks()->SetLinkParamIsSet(Q->OrderingLinks()->GetIndexName(i), u"POS", true);
      Q->SetOrderingItemNo(C.From);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  if (C.FromWindow) {
                    Q->First();
                    Q->SetOrderingRefineStr(C.FromWindow);
                    Q->Next();
                  }
                  ASSERT_TRUE(rowwalks::GoTo(Q, 30));
                  Q->SetOrderingItemNo(C.To);
                  if (C.Refine) EXPECT_EQ(Id(Q), "30");
                  EXPECT_EQ(Down(Q), C.Rows);
                  EXPECT_EQ(Up(Q), C.Rows);
                  if (C.Refine) {
                    Q->First();
                    Q->SetOrderingRefineStr(C.Refine);
                    Q->Next();
                    EXPECT_EQ(Id(Q), C.At);
                    EXPECT_EQ(Up(Q), C.Rows);
                    EXPECT_EQ(Down(Q), C.Rows);
                  }
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}

// Text compared without case (by the connection's default, or by the attribute), orders of two
// levels and of one, upwards and downwards, switched among while open and while closed: each order
// reads every row once, walked both ways from the top and from a window opened at a value.
TEST_F(OrderPreparedAgainDbTest, OrdersOfOtherLevelsAndDirectionsReadFromAWindow) {
  const struct {
    const char* Name;
    Integer Item;
    const char16_t* Refine;
    std::string At, Rows;
  } Orders[] = {
      // G downwards, then the name: the second group first.
      {"two levels", 1, u"'1','c'", "30", "50,60,70,80,20,40,30,10,"},
      {"one level", 2, u"'c'", "30", WithoutCase},
      // Downwards a window at 'C' begins below "CHARLIE".
      {"one level downwards", -2, u"'c'", "40", "80,70,60,50,10,30,40,20,"},
      {"two levels again", 1, u"'2'", "50", "50,60,70,80,20,40,30,10,"},
  };
  for (const bool ByDefault : {true, false})
    for (const bool Whole : {true, false})
      for (const bool WhileOpen : {true, false}) {
        SCOPED_TRACE(std::string(ByDefault ? "the connection's default" : "the attribute") +
                     (Whole ? ", whole rows" : ", keys") +
                     (WhileOpen ? ", while open" : ", while closed"));
        Db->SetDefaultNoCase(ByDefault);
        TDA_Query* Q = Counted(u"SELECT ID, G, NAME FROM OP");
        Q->SetFetchWholeRows(Whole);
        if (!ByDefault) Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
        Q->OrderingItems()->SetText(String(u"Two=G DESC, NAME\r\nOne=NAME;NAME DESC"));
        Q->OrderingLinks()->SetText(u"G=1\r\nNAME=2");
        Q->OrderingLinks()->SetLinkParamIsSet(u"G", u"POS", true);
        Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
        Q->SetOrderingItemNo(1);
        EXPECT_EQ(rowwalks::Raised([&] {
                    Q->Open();
                    for (const auto& O : Orders) {
                      SCOPED_TRACE(O.Name);
                      if (!WhileOpen) Q->Close();
                      Q->SetOrderingItemNo(O.Item);
                      if (!WhileOpen) Q->Open();
                      EXPECT_EQ(Down(Q), O.Rows);
                      EXPECT_EQ(Up(Q), O.Rows);
                      const auto Window = [&] {
                        Q->First();
                        Q->SetOrderingRefineStr(O.Refine);
                        Q->Next();
                        EXPECT_EQ(Id(Q), O.At);
                      };
                      Window();
                      EXPECT_EQ(Up(Q), O.Rows);
                      Window();
                      EXPECT_EQ(Down(Q), O.Rows);
                      Window();
                      std::string Rest;
                      for (; !Q->Eof(); Q->Next()) Rest += Id(Q) + ",";
                      EXPECT_EQ(Rest, O.Rows.substr(O.Rows.find(O.At + ",")));
                    }
                  }),
                  rowwalks::NoException);
        delete Q;
        Db->SetDefaultNoCase(false);
        Tr->Rollback();
      }
}

// A detail ordered by a text column under the connection's default: under each master row its
// rows come without case, and it is prepared once however often the master moves; given another
// order while open, likewise.
TEST_F(OrderPreparedAgainDbTest, ADetailIsOrderedAsItsColumnsCompareUnderEachMasterRow) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    Db->SetDefaultNoCase(true);
    TDA_Query* M = NewQuery(u"SELECT G, T FROM OM ORDER BY G");
    M->KeyLinks()->SetText(String(u"G"));
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    TDA_Query* D = Counted(u"SELECT ID, G, NAME FROM OP");
    D->SetFetchWholeRows(Whole);
    D->OrderingItems()->SetText(String(u"ById=ID;ID DESC\r\nByName=NAME"));
    D->SetOrderingItemNo(2);
    D->MasterLinks()->SetText(u"G=G");
    D->SetMasterSource(Src);
    EXPECT_EQ(rowwalks::Raised([&] {
                M->Open();
                D->Open();
                for (int Pass = 0; Pass < 2; ++Pass) {
                  M->First();
                  EXPECT_EQ(Down(D), "20,40,30,10,");
                  M->Next();
                  EXPECT_EQ(Down(D), "50,60,70,80,");
                  EXPECT_EQ(Up(D), "50,60,70,80,");
                }
                EXPECT_EQ(After, 1);
                D->SetOrderingItemNo(1);
                EXPECT_EQ(Down(D), "50,60,70,80,");
                D->SetOrderingItemNo(-1);
                EXPECT_EQ(Down(D), "80,70,60,50,");
                D->SetOrderingItemNo(2);
                M->First();
                EXPECT_EQ(Down(D), "20,40,30,10,");
                M->Next();
                EXPECT_EQ(Down(D), "50,60,70,80,");
              }),
              rowwalks::NoException);
    EXPECT_EQ(Before, 1);
    delete D;
    delete Src;
    delete M;
    Db->SetDefaultNoCase(false);
    Tr->Rollback();
  }
}

// An order by an alias that is another column's name, given to an open query after its first
// prepare: the alias names its own item of the select list, reading keys as reading whole rows.
TEST_F(OrderPreparedAgainDbTest, AnAliasThatIsAnotherColumnsNameOrdersByItsOwnItem) {
  const std::string ByV = "80,70,60,50,40,30,20,10,";
  const struct {
    const char* Name;
    Integer To;
    const std::string& Rows;
  } Cases[] = {{"V, an alias of the name", 2, WithCase},
               {"NAME, an alias of V", 3, ByV},
               {"NAME, an alias of V, downwards", -3, ById}};
  for (const bool Whole : {true, false})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Counted(u"SELECT ID, NAME AS V, V AS NAME FROM OP");
      Q->SetFetchWholeRows(Whole);
      Q->OrderingItems()->SetText(String(u"Plain=ID"));
      Q->SetOrderingItemNo(1);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  EXPECT_EQ(Down(Q), ById);
                  Q->OrderingItems()->SetText(String(u"Plain=ID\r\nV=V\r\nName=NAME;NAME DESC"));
                  Q->SetOrderingItemNo(C.To);
                  EXPECT_EQ(static_cast<TDA_BDataset*>(Q)->CursorIsKeyFields(), !Whole);
                  EXPECT_EQ(Down(Q), C.Rows);
                  EXPECT_EQ(Up(Q), C.Rows);
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}

// A prepare again the server cannot take (an order by a column or a place the select list does
// not have), given while open and while closed: the refusal is the server's, alike reading keys
// and whole rows; the query stays prepared with its earlier text, closed, its after-prepare
// handler not heard for the refused order; given back a good order it reads its rows.
TEST_F(OrderPreparedAgainDbTest, ARefusedPrepareAgainLeavesTheQueryUsable) {
  const struct {
    const char16_t* Item;
    const char* Says;
  } Cases[] = {{u"NO_SUCH", "Column unknown"},
               {u"9", "Invalid column position"},
               {u"4", "Invalid column position"},
               {u"NAME, 4", "Invalid column position"}};
  for (const bool Whole : {true, false})
    for (const bool WhileOpen : {true, false})
      for (const auto& C : Cases) {
        SCOPED_TRACE(StringToUtf8(String(C.Item)) + (Whole ? ", whole rows" : ", keys") +
                     (WhileOpen ? ", while open" : ", while closed"));
        TDA_Query* Q = Counted(u"SELECT ID, NAME, V FROM OP");
        Q->SetFetchWholeRows(Whole);
        Q->OrderingItems()->SetText(String(u"ById=ID"));
        Q->SetOrderingItemNo(1);
        Q->Open();
        ASSERT_EQ(static_cast<TDA_BDataset*>(Q)->CursorIsKeyFields(), !Whole);
        if (!WhileOpen) Q->Close();
        // Given after the first prepare, the items leave a query reading keys as it is.
        Q->OrderingItems()->SetText(u"ById=ID\r\nBad=" + String(C.Item) + u"\r\nByName=NAME");
        const int Heard = After;
        const std::string Refused = rowwalks::Raised([&] {
          Q->SetOrderingItemNo(2);
          if (!WhileOpen) Q->Open();
        });
        EXPECT_NE(Refused.find(C.Says), std::string::npos) << Refused;
        EXPECT_TRUE(Q->Prepared());
        EXPECT_FALSE(Q->Active());
        EXPECT_EQ(Before, 1);
        EXPECT_EQ(After, Heard);
        EXPECT_EQ(rowwalks::Raised([&] {
                    Q->SetOrderingItemNo(3);
                    Q->Open();
                    EXPECT_EQ(Down(Q), WithCase);
                    EXPECT_EQ(Up(Q), WithCase);
                  }),
                  rowwalks::NoException);
        EXPECT_TRUE(static_cast<TDA_BDataset*>(Q)->CursorIsKeyFields() == !Whole);
        EXPECT_EQ(Before, 1);
        EXPECT_EQ(After, Heard + 1);
        delete Q;
        Tr->Rollback();
      }
}

// A detail reading keys, given orders by an alias, by a computed column's alias and by a place
// after its first prepare: under each master row its rows come in that order, with case and
// without it (the connection's default), alike reading whole rows.
TEST_F(OrderPreparedAgainDbTest, ADetailGivenAnAliasOrderLaterIsOrderedUnderEachMasterRow) {
  const struct {
    const char* Name;
    Integer To;
    std::string First, Second, SecondWithoutCase;
  } Orders[] = {{"an alias", 2, "20,40,30,10,", "60,80,50,70,", "50,60,70,80,"},
                {"a computed column's alias", 3, "40,30,20,10,", "80,70,60,50,", "80,70,60,50,"},
                {"a place", 4, "20,40,30,10,", "60,80,50,70,", "50,60,70,80,"}};
  for (const bool ByDefault : {false, true})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(Whole ? "whole rows" : "keys") +
                   (ByDefault ? ", the connection's default" : ""));
      Db->SetDefaultNoCase(ByDefault);
      TDA_Query* M = NewQuery(u"SELECT G, T FROM OM ORDER BY G");
      M->KeyLinks()->SetText(String(u"G"));
      auto* Src = new TDA_DataSource(Session);
      Src->SetDataset(M);
      TDA_Query* D = Counted(u"SELECT ID, G, NAME AS N, V + 0 AS W FROM OP");
      D->SetFetchWholeRows(Whole);
      D->OrderingItems()->SetText(String(u"ById=ID"));
      D->SetOrderingItemNo(1);
      D->MasterLinks()->SetText(u"G=G");
      D->SetMasterSource(Src);
      EXPECT_EQ(rowwalks::Raised([&] {
                  M->Open();
                  D->Open();
                  EXPECT_EQ(static_cast<TDA_BDataset*>(D)->CursorIsKeyFields(), !Whole);
                  EXPECT_EQ(Down(D), "10,20,30,40,");
                  D->OrderingItems()->SetText(String(u"ById=ID\r\nByN=N\r\nByW=W\r\nBy3=3"));
                  for (const auto& O : Orders) {
                    SCOPED_TRACE(O.Name);
                    D->SetOrderingItemNo(O.To);
                    M->First();
                    EXPECT_EQ(Down(D), O.First);
                    EXPECT_EQ(Up(D), O.First);
                    M->Next();
                    const std::string& Second = ByDefault ? O.SecondWithoutCase : O.Second;
                    EXPECT_EQ(Down(D), Second);
                    EXPECT_EQ(Up(D), Second);
                  }
                  EXPECT_EQ(static_cast<TDA_BDataset*>(D)->CursorIsKeyFields(), !Whole);
                }),
                rowwalks::NoException);
      delete D;
      delete Src;
      delete M;
      Db->SetDefaultNoCase(false);
      Tr->Rollback();
    }
}
