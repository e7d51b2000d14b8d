// Text array elements of an OCTETS column on an embedded database, beyond one dimension from 1:
// arrays of two dimensions with bounds below zero and beyond a byte, read whole and in parts
// while not loaded, NULL arrays and slices written into them, CHAR elements ending in zero bytes
// or blanks, and an error of the server while a slice is read. Text arrays of other character
// sets and arrays of numbers keep to the client's array calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_ArraySlices.h"
#include "DA_ColumnArray.h"
#include "DA_Database.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

using testsupport::MessageOf;

namespace {

// Which way slices went: the client's array calls or the plain slice calls.
struct TRoutes {
  int ArrayGet = 0, ArrayPut = 0, PlainGet = 0, PlainPut = 0;
};
TRoutes Routes;
Tisc_array_get_slice RealArrayGet = nullptr;
Tisc_array_put_slice RealArrayPut = nullptr;
Tisc_get_slice RealPlainGet = nullptr;
Tisc_put_slice RealPlainPut = nullptr;

class ArrayTextDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE AOM (ID INTEGER NOT NULL,"
                              " CO CHAR(3)[-1:1, 0:2] CHARACTER SET OCTETS,"
                              " VO VARCHAR(3)[-2:0, 2] CHARACTER SET OCTETS,"
                              " WO CHAR(2)[-200:-199, 300:301] CHARACTER SET OCTETS,"
                              " CW CHAR(3)[-1:1, 0:2] CHARACTER SET WIN1250,"
                              " AI INTEGER[-1:1, 0:2])"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    TDA_ClientLib& L = Lib();
    RealArrayGet = L.isc_array_get_slice;
    RealArrayPut = L.isc_array_put_slice;
    RealPlainGet = L.isc_get_slice;
    RealPlainPut = L.isc_put_slice;
    L.isc_array_get_slice = [](auto... a) -> ISC_STATUS {
      ++Routes.ArrayGet;
      return RealArrayGet(a...);
    };
    L.isc_array_put_slice = [](auto... a) -> ISC_STATUS {
      ++Routes.ArrayPut;
      return RealArrayPut(a...);
    };
    L.isc_get_slice = [](auto... a) -> ISC_STATUS {
      ++Routes.PlainGet;
      return RealPlainGet(a...);
    };
    L.isc_put_slice = [](auto... a) -> ISC_STATUS {
      ++Routes.PlainPut;
      return RealPlainPut(a...);
    };
    Routes = {};
  }
  void TearDown() override {
    FreeSession();
    TDA_ClientLib& L = Lib();
    L.isc_array_get_slice = RealArrayGet;
    L.isc_array_put_slice = RealArrayPut;
    L.isc_get_slice = RealPlainGet;
    L.isc_put_slice = RealPlainPut;
    EmbeddedSessionTest::TearDown();
  }

  // A connection in a character set with a transaction over it.
  void Open(const String& CharSet) {
    Cn = NewConnection({.CharSet = CharSet, .Connect = true});
    Tr = new TDA_Transaction(Session);
    Tr->AddConnection(Cn);
  }
  TDA_Statement* Stmt(const String& Sql) {
    auto* S = new TDA_Statement(Session);
    S->SetConnection(Cn);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    return S;
  }
  TDA_ColumnArray* Param(TDA_Statement* S, const String& Name) {
    return dynamic_cast<TDA_ColumnArray*>(S->ParamByName(Name));
  }
  // The array of a row, fetched and not loaded.
  TDA_ColumnArray* Fetched(const String& Col, Integer Id) {
    auto* Sel = Stmt(u"SELECT " + Col + u" FROM AOM WHERE ID = " + IntToStr(Id));
    Sel->Open();
    if (!Sel->Fetch()) return nullptr;
    return dynamic_cast<TDA_ColumnArray*>(Sel->FieldByName(Col));
  }
  // The stored elements of an OCTETS column, read by SQL as bytes, in row-major order.
  std::vector<RawByteString> Stored(const String& Col, Integer Id,
                                    const std::vector<std::pair<int, int>>& Dims, int Len) {
    String Sql = u"SELECT ";
    bool First = true;
    for (int I = Dims[0].first; I <= Dims[0].second; ++I)
      for (int J = Dims[1].first; J <= Dims[1].second; ++J) {
        if (!First) Sql += u", ";
        First = false;
        Sql += u"CAST(" + Col + u"[" + IntToStr(I) + u", " + IntToStr(J) + u"] AS VARCHAR(" +
               IntToStr(Len) + u") CHARACTER SET OCTETS)";
      }
    auto* Raw = Stmt(Sql + u" FROM AOM WHERE ID = " + IntToStr(Id));
    Raw->Open();
    std::vector<RawByteString> R;
    if (Raw->Fetch())
      for (Integer I = 0; I < Raw->Fields()->ColumnCount(); ++I)
        R.push_back(Raw->Fields()->ColumnAt(I)->GetAsRawString());
    return R;
  }

  TDA_Database* Cn = nullptr;
  TDA_Transaction* Tr = nullptr;
};

struct TOctetsColumn {
  const char16_t* Name;
  std::vector<std::pair<int, int>> Dims;
  int Len;                    // declared bytes of an element
  bool Fixed;                 // CHAR (else VARCHAR)
  std::vector<Integer> Part;  // bounds of a part read on its own
  // The bytes of element K (a VARCHAR's without a zero byte).
  std::function<RawByteString(int K)> Element;
};

const TOctetsColumn& OctetsColumn(int I) {
  static const TOctetsColumn Columns[] = {
      // A zero byte inside each element.
      {u"CO",
       {{-1, 1}, {0, 2}},
       3,
       true,
       {0, 1, 1, 2},
       [](int K) {
         return RawByteString(1, static_cast<char>(0x80 + K)) + '\0' + static_cast<char>(0xC0 + K);
       }},
      // One to three bytes.
      {u"VO",
       {{-2, 0}, {1, 2}},
       3,
       false,
       {-1, 0, 2, 2},
       [](int K) {
         RawByteString R;
         for (int B = 0; B <= K % 3; ++B) R += static_cast<char>(0x90 + 16 * B + K);
         return R;
       }},
      // Bounds past a byte; a blank as the last byte.
      {u"WO",
       {{-200, -199}, {300, 301}},
       2,
       true,
       {-199, -199, 300, 301},
       [](int K) { return RawByteString(1, static_cast<char>(0xE0 + K)) + ' '; }},
  };
  return Columns[I];
}

int ElementCount(const TOctetsColumn& C) {
  return (C.Dims[0].second - C.Dims[0].first + 1) * (C.Dims[1].second - C.Dims[1].first + 1);
}

// The slice buffer of the whole array: each element in a slot of its declared bytes (two more
// for a VARCHAR), the rest of the slot zero.
RawByteString Image(const TOctetsColumn& C) {
  RawByteString R;
  for (int K = 0; K < ElementCount(C); ++K) {
    RawByteString E = C.Element(K);
    E.resize(static_cast<std::size_t>(C.Len + (C.Fixed ? 0 : 2)), '\0');
    R += E;
  }
  return R;
}

}  // namespace

// Over a connection of any set, an OCTETS array of two dimensions whose bounds lie below zero
// or beyond a byte is written whole as its bytes, read back whole, and a part of it read from
// the server while the array is not loaded holds what the loaded array gives for that part.
// Every slice goes through the plain slice calls, none through the client's array calls.
TEST_F(ArrayTextDbTest, OctetsArraysOfTwoDimensionsWithBoundsBelowZero) {
  Integer Id = 100;
  for (const char16_t* CharSet : {u"UTF8", u"WIN1250", u"NONE"}) {
    Open(CharSet);
    for (int I = 0; I < 3; ++I) {
      const TOctetsColumn& C = OctetsColumn(I);
      const String Col = C.Name;
      SCOPED_TRACE(StringToUtf8(String(CharSet) + u" " + Col));
      Routes = {};
      ++Id;
      auto* Ins =
          Stmt(u"INSERT INTO AOM (ID, " + Col + u") VALUES (" + IntToStr(Id) + u", :" + Col + u")");
      const RawByteString Whole = Image(C);
      Param(Ins, Col)->PutArray(Whole.data(), static_cast<Integer>(Whole.size()));
      EXPECT_EQ(MessageOf([&] { Ins->ExecSQL(); }), u"(no exception)");
      std::vector<RawByteString> Want;
      for (int K = 0; K < ElementCount(C); ++K) Want.push_back(C.Element(K));
      EXPECT_EQ(Stored(Col, Id, C.Dims, C.Len), Want);

      TDA_ColumnArray* A = Fetched(Col, Id);
      ASSERT_NE(A, nullptr);
      ASSERT_FALSE(A->GetIsLoaded());
      const String PartFromServer = A->GetStrSlice(C.Part);
      EXPECT_FALSE(A->GetIsLoaded());
      RawByteString Back(Whole.size() + 4, '\x55');
      Integer Size = static_cast<Integer>(Back.size());
      A->GetArray(Back.data(), Size);
      EXPECT_EQ(Back.substr(0, static_cast<std::size_t>(Size)), Whole);
      ASSERT_TRUE(A->GetIsLoaded());
      EXPECT_EQ(PartFromServer, A->GetStrSlice(C.Part));
      EXPECT_FALSE(PartFromServer.empty());

      EXPECT_EQ(Routes.ArrayGet + Routes.ArrayPut, 0);
      EXPECT_EQ(Routes.PlainPut, 1);
      EXPECT_EQ(Routes.PlainGet, 2);
    }
    Tr->Rollback();
  }
}

// Text arrays of another character set and arrays of numbers, of the same shape, keep to the
// client's array calls, whole and in parts.
TEST_F(ArrayTextDbTest, OtherTextAndNumberArraysKeepToTheClientsArrayCalls) {
  Open(u"UTF8");
  struct Case {
    const char16_t* Col;
    String Text;
    std::vector<Integer> Part;
  };
  const Case Cases[] = {
      {u"CW", u"(('ža', 'b', 'c'),\r\n ('d', 'e', 'f'),\r\n ('g', 'h', 'ř'))", {1, 1, 1, 2}},
      {u"AI", u"((1, 2, 3),\r\n (4, 5, 6),\r\n (7, 8, 9))", {-1, 0, 0, 0}},
  };
  Integer Id = 200;
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Col));
    Routes = {};
    ++Id;
    auto* Ins = Stmt(u"INSERT INTO AOM (ID, " + String(C.Col) + u") VALUES (" + IntToStr(Id) +
                     u", :" + C.Col + u")");
    Param(Ins, C.Col)->SetAsString(C.Text);
    Ins->ExecSQL();
    TDA_ColumnArray* A = Fetched(C.Col, Id);
    ASSERT_NE(A, nullptr);
    const String PartFromServer = A->GetStrSlice(C.Part);
    EXPECT_FALSE(A->GetIsLoaded());
    const String Whole = A->GetAsString();
    EXPECT_FALSE(Whole.empty());
    EXPECT_EQ(PartFromServer, A->GetStrSlice(C.Part));
    EXPECT_EQ(Routes.PlainGet + Routes.PlainPut, 0);
    EXPECT_EQ(Routes.ArrayPut, 1);
    EXPECT_EQ(Routes.ArrayGet, 2);
  }
  Tr->Rollback();
}

// A NULL OCTETS array stays NULL when written as it is; a part written into one leaves every
// other element empty: zero bytes, the pad of OCTETS, in a CHAR, nothing in a VARCHAR.
TEST_F(ArrayTextDbTest, APartWrittenIntoANullOctetsArray) {
  Open(u"UTF8");
  Integer Id = 300;
  for (int I = 0; I < 2; ++I) {
    const TOctetsColumn& C = OctetsColumn(I);
    const String Col = C.Name;
    SCOPED_TRACE(StringToUtf8(Col));
    auto* Ins = Stmt(u"INSERT INTO AOM (ID, " + Col + u") VALUES (:ID, :" + Col + u")");
    Ins->ParamByName(u"ID")->SetAsInteger(++Id);
    Ins->ExecSQL();
    TDA_ColumnArray* A = Fetched(Col, Id);
    ASSERT_NE(A, nullptr);
    EXPECT_TRUE(A->IsNull());
    EXPECT_EQ(A->GetStrSlice(C.Part), u"");

    // "\u4241" is the bytes AB.
    Ins->ParamByName(u"ID")->SetAsInteger(++Id);
    const Integer Last0 = C.Dims[0].second, Last1 = C.Dims[1].second;
    Param(Ins, Col)->PutStrSlice({Last0, Last0, Last1, Last1}, u"(('\u4241'))");
    Ins->ExecSQL();
    std::vector<RawByteString> Want(static_cast<std::size_t>(ElementCount(C)),
                                    C.Fixed ? RawByteString(3, '\0') : RawByteString());
    Want.back() = C.Fixed ? RawByteString("AB\0", 3) : RawByteString("AB");
    EXPECT_EQ(Stored(Col, Id, C.Dims, C.Len), Want);
  }
  Tr->Rollback();
}

// A CHAR element of an OCTETS column that ends in zero bytes or blanks: the text form drops the
// zero bytes (the pad) and keeps the blanks, and written back it stores the same bytes.
TEST_F(ArrayTextDbTest, OctetsCharElementsEndingInZeroBytesOrBlanks) {
  Open(u"UTF8");
  const RawByteString Elements[] = {
      RawByteString("a  ", 3),   RawByteString("a\0\0", 3), RawByteString("\0\0\0", 3),
      RawByteString(" \0 ", 3),  RawByteString("a\0b", 3),  RawByteString("ab ", 3),
      RawByteString("\0 \0", 3), RawByteString("   ", 3),   RawByteString("\xFF\0\0", 3)};
  const TOctetsColumn& C = OctetsColumn(0);
  RawByteString Whole;
  for (const RawByteString& E : Elements) Whole += E;
  auto* Ins = Stmt(u"INSERT INTO AOM (ID, CO) VALUES (401, :CO)");
  Param(Ins, u"CO")->PutArray(Whole.data(), static_cast<Integer>(Whole.size()));
  Ins->ExecSQL();
  TDA_ColumnArray* A = Fetched(u"CO", 401);
  ASSERT_NE(A, nullptr);
  const String Text = A->GetAsString();

  auto* Upd = Stmt(u"UPDATE AOM SET CO = :CO WHERE ID = 401");
  Param(Upd, u"CO")->SetAsString(Text);
  Upd->ExecSQL();
  EXPECT_EQ(Stored(u"CO", 401, C.Dims, C.Len),
            std::vector<RawByteString>(std::begin(Elements), std::end(Elements)));
  // Element by element: the blanks are characters of the text, the zero bytes at the end are not.
  TDA_ColumnArray* B = Fetched(u"CO", 401);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->GetStrSlice({-1, -1, 0, 0}), u"(('\u2061 '))");
  EXPECT_EQ(B->GetStrSlice({-1, -1, 1, 1}), u"(('a'))");
  EXPECT_EQ(B->GetStrSlice({-1, -1, 2, 2}), u"((''))");
  EXPECT_EQ(B->GetStrSlice({0, 0, 0, 0}), u"(('  '))");
  Tr->Rollback();
}

// An error of the server while a part is read from it: the caller hears the server's message,
// the same as a text array of another set gets through the client's array calls, and the array
// stays as it was: not loaded, and read right afterwards.
TEST_F(ArrayTextDbTest, AServerErrorWhileAPartIsRead) {
  Open(u"UTF8");
  auto* Ins = Stmt(u"INSERT INTO AOM (ID, CO, CW) VALUES (501, :CO, :CW)");
  const RawByteString Whole = Image(OctetsColumn(0));
  Param(Ins, u"CO")->PutArray(Whole.data(), static_cast<Integer>(Whole.size()));
  Param(Ins, u"CW")->SetAsString(u"(('a', 'b', 'c'),\r\n ('d', 'e', 'f'),\r\n ('g', 'h', 'i'))");
  Ins->ExecSQL();
  String Messages[2];
  int N = 0;
  for (const char16_t* Col : {u"CO", u"CW"}) {
    SCOPED_TRACE(StringToUtf8(Col));
    auto* Sel = Stmt(u"SELECT " + String(Col) + u" FROM AOM WHERE ID = 501");
    Sel->Open();
    ASSERT_TRUE(Sel->Fetch());
    auto* A = dynamic_cast<TDA_ColumnArray*>(Sel->FieldByName(Col));
    const String Before = A->GetStrSlice({0, 0, 0, 2});
    // An array ID no array has.
    ISC_QUAD Bogus = A->GetArrayID();
    Bogus.gds_quad_high = 0x7FFF;
    Bogus.gds_quad_low = 0x7FFFFFF0;
    std::vector<char> Buffer(64, '\x55');
    Integer Size = static_cast<Integer>(Buffer.size());
    ISC_ARRAY_DESC D = *A->ArrayDesc_V1();
    Messages[N] = MessageOf<Exception>(
        [&] { Sel->GetArraySlice(A, Bogus, &D, nullptr, Buffer.data(), Size); });
    EXPECT_NE(Messages[N], u"(no exception)");
    EXPECT_EQ(Size, 64);
    EXPECT_FALSE(A->GetIsLoaded());
    EXPECT_EQ(A->GetStrSlice({0, 0, 0, 2}), Before);
    EXPECT_FALSE(Before.empty());
    ++N;
  }
  EXPECT_EQ(Messages[0], Messages[1]);
  Tr->Rollback();
}
