// Blob and array values through statements on an embedded database: text blobs of a WIN1250 and
// a UTF8 column, binary blobs of several megabytes and at segment boundaries, NULL and empty
// values, arrays of every element type in one to three dimensions; and the blob stream over
// CHAR and VARCHAR parameters (explicit flush, a destructor that never raises).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>

#include "DA_BlobStream.h"
#include "DA_BlobTransfer.h"
#include "DA_BlobsConsts.h"
#include "DA_ColumnArray.h"
#include "DA_ColumnBlob.h"
#include "DA_Database.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "DateUtils.h"
#include "EmbeddedDatabase.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "StringLists.h"

using testsupport::MessageOf;

namespace {

class BlobsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script =
                        "CREATE TABLE BT (ID INTEGER NOT NULL,"
                        " T1250 BLOB SUB_TYPE TEXT CHARACTER SET WIN1250,"
                        " TUTF BLOB SUB_TYPE TEXT CHARACTER SET UTF8,"
                        " BIN BLOB SUB_TYPE BINARY, S VARCHAR(10), C CHAR(6));"
                        "CREATE TABLE ART (ID INTEGER NOT NULL,"
                        " A_SMALL SMALLINT[3], A_INT INTEGER[2,3], A_BIG BIGINT[0:1],"
                        " A_FLOAT FLOAT[2], A_DOUBLE DOUBLE PRECISION[2], A_NUM NUMERIC(9,2)[3],"
                        " A_DATE DATE[2], A_TIME TIME[2], A_TS TIMESTAMP[2], A_CHAR CHAR(4)[2],"
                        " A_VC VARCHAR(8)[2], A_BOOL BOOLEAN[3], A_CUBE INTEGER[2,2,2]);"
                        "CREATE DOMAIN DCU AS CHAR(4)[2] CHARACTER SET UTF8;"
                        "CREATE TABLE ACS (ID INTEGER NOT NULL, C CHAR(4)[2], V VARCHAR(4)[2],"
                        " CU CHAR(4)[2] CHARACTER SET UTF8, VU VARCHAR(4)[2] CHARACTER SET UTF8,"
                        " CN CHAR(4)[2] CHARACTER SET NONE, VN VARCHAR(4)[2] CHARACTER SET NONE,"
                        " CD DCU, CO CHAR(4)[2] CHARACTER SET OCTETS,"
                        " VO VARCHAR(4)[2] CHARACTER SET OCTETS)"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection(u"UTF8");
    Db->Connect();
    Tr = new TDA_Transaction(Session);
    Tr->AddConnection(Db);
    Tr->SetAutoCommit(false);
  }
  void TearDown() override {
    Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TDA_Statement* NewStatement(const String& Sql) {
    auto* S = new TDA_Statement(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    return S;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

RawByteString Bytes(std::size_t n, unsigned Seed) {
  std::mt19937 Gen(Seed);
  RawByteString R(n, '\0');
  for (auto& c : R) c = static_cast<char>(Gen() & 0xFF);
  return R;
}

}  // namespace

TEST_F(BlobsDbTest, TextAndBinaryBlobsRoundTripByteForByte) {
  struct Case {
    Integer Id;
    std::optional<String> Text;  // nullopt: NULL
    std::optional<RawByteString> Bin;
  };
  const String Czech = u"Příliš žluťoučký kůň úpěl ďábelské ódy";
  String Long;
  while (Long.size() < 200000) Long += Czech + u"\r\n";
  const Case Cases[] = {
      {1, Czech, Bytes(1, 1)},
      {2, String(), RawByteString()},  // empty, not NULL
      {3, std::nullopt, std::nullopt},
      {4, Long, Bytes(65535, 2)},
      {5, u"x", Bytes(65536, 3)},
      {6, u"y", Bytes(65537, 4)},
      {7, u"z", Bytes(3 * 1024 * 1024 + 17, 5)},
  };
  auto* Ins = NewStatement(u"INSERT INTO BT (ID, T1250, TUTF, BIN) VALUES (:ID, :T1, :TU, :B)");
  for (const Case& C : Cases) {
    Ins->ParamByName(u"ID")->SetAsInteger(C.Id);
    for (const char16_t* N : {u"T1", u"TU"}) {
      if (C.Text) {
        Ins->ParamByName(N)->SetAsString(*C.Text);
      } else {
        Ins->ParamByName(N)->Clear();
      }
    }
    auto* B = dynamic_cast<TDA_ColumnBlob*>(Ins->ParamByName(u"B"));
    ASSERT_NE(B, nullptr);
    if (C.Bin) {
      B->SetBlobData(C.Bin->data(), static_cast<Integer>(C.Bin->size()));
    } else {
      B->Clear();
    }
    Ins->ExecSQL();
  }
  auto* Sel = NewStatement(u"SELECT ID, T1250, TUTF, BIN FROM BT ORDER BY ID");
  Sel->Open();
  std::size_t i = 0;
  while (Sel->Fetch()) {
    ASSERT_LT(i, std::size(Cases));
    const Case& C = Cases[i++];
    EXPECT_EQ(Sel->FieldByName(u"ID")->GetAsInteger(), C.Id);
    for (const char16_t* N : {u"T1250", u"TUTF"}) {
      TDA_Column* Col = Sel->FieldByName(N);
      EXPECT_NE(dynamic_cast<TDA_ColumnMemo*>(Col), nullptr);
      EXPECT_EQ(Col->IsNull(), !C.Text) << C.Id;
      if (C.Text) {
        EXPECT_EQ(Col->GetAsString(), *C.Text) << C.Id;
      }
    }
    TDA_Column* B = Sel->FieldByName(u"BIN");
    EXPECT_NE(dynamic_cast<TDA_ColumnBinary*>(B), nullptr);
    EXPECT_EQ(B->IsNull(), !C.Bin) << C.Id;
    if (C.Bin) {
      const RawByteString Got = B->GetAsRawString();
      EXPECT_EQ(Got.size(), C.Bin->size()) << C.Id;
      EXPECT_TRUE(Got == *C.Bin) << C.Id;
      EXPECT_EQ(B->GetBlobSize(), static_cast<Integer>(C.Bin->size()));
    }
  }
  EXPECT_EQ(i, std::size(Cases));
}

TEST_F(BlobsDbTest, ArraysOfEveryElementTypeRoundTrip) {
  auto* Ins = NewStatement(
      u"INSERT INTO ART (ID, A_SMALL, A_INT, A_BIG, A_FLOAT, A_DOUBLE, A_NUM, A_DATE, A_TIME,"
      u" A_TS, A_CHAR, A_VC, A_BOOL, A_CUBE) VALUES (1, :A_SMALL, :A_INT, :A_BIG, :A_FLOAT,"
      u" :A_DOUBLE, :A_NUM, :A_DATE, :A_TIME, :A_TS, :A_CHAR, :A_VC, :A_BOOL, :A_CUBE)");
  // Text forms as the column writes them back (platform date and float texts of the pinned
  // settings are avoided: dates go in and out as variants below).
  struct TextCase {
    const char16_t* Name;
    const char16_t* Text;
  };
  const TextCase Texts[] = {
      {u"A_SMALL", u"(1, -2, 3)"},
      {u"A_INT", u"((1, 2, 3), \r\n (4, 5, 6))"},
      {u"A_BIG", u"(9007199254740993, -5)"},
      {u"A_NUM", u"(314.16, -0.01, 0)"},
      {u"A_CHAR", u"('ab', 'a,b')"},
      {u"A_VC", u"('x''y', 'ěšč')"},
      {u"A_BOOL", u"(TRUE, FALSE, y)"},
      {u"A_CUBE", u"(((1, 2), \r\n  (3, 4)), \r\n ((5, 6), \r\n  (7, 8)))"},
  };
  for (const TextCase& T : Texts) {
    auto* A = dynamic_cast<TDA_ColumnArray*>(Ins->ParamByName(T.Name));
    ASSERT_NE(A, nullptr) << StringToUtf8(T.Name);
    A->SetAsString(T.Text);
  }
  Variant F = VarArrayCreate({1, 2}, varVariant);
  F.PutElement({1}, Variant(1.5));
  F.PutElement({2}, Variant(-0.25));
  Ins->ParamByName(u"A_FLOAT")->SetAsVariant(F);
  Ins->ParamByName(u"A_DOUBLE")->SetAsVariant(F);
  Variant D = VarArrayCreate({1, 2}, varVariant);
  D.PutElement({1}, VarFromDateTime(EncodeDate(2023, 10, 25)));
  D.PutElement({2}, VarFromDateTime(EncodeDate(1899, 12, 30)));
  Ins->ParamByName(u"A_DATE")->SetAsVariant(D);
  Variant Tm = VarArrayCreate({1, 2}, varVariant);
  Tm.PutElement({1}, VarFromDateTime(EncodeTime(13, 30, 0, 0)));
  Tm.PutElement({2}, VarFromDateTime(EncodeTime(0, 0, 1, 500)));
  Ins->ParamByName(u"A_TIME")->SetAsVariant(Tm);
  Variant Ts = VarArrayCreate({1, 2}, varVariant);
  Ts.PutElement({1}, VarFromDateTime(EncodeDate(2023, 10, 25) + EncodeTime(14, 5, 9, 123)));
  Ts.PutElement({2}, VarFromDateTime(EncodeDate(2000, 1, 1)));
  Ins->ParamByName(u"A_TS")->SetAsVariant(Ts);
  Ins->ExecSQL();

  auto* Sel = NewStatement(
      u"SELECT A_SMALL, A_INT, A_BIG, A_FLOAT, A_DOUBLE, A_NUM, A_DATE, A_TIME, A_TS, A_CHAR,"
      u" A_VC, A_BOOL, A_CUBE FROM ART WHERE ID = 1");
  Sel->ExecSQL();
  for (const TextCase& T : Texts) {
    String Expected = T.Text;
    if (String(T.Name) == u"A_CHAR") Expected = u"('ab  ', 'a,b ')";  // padded to CHAR(4)
    if (String(T.Name) == u"A_BOOL") Expected = u"(TRUE, FALSE, TRUE)";
    EXPECT_EQ(Sel->FieldByName(T.Name)->GetAsString(), Expected) << StringToUtf8(T.Name);
  }
  auto Elem = [&](const char16_t* Name, Integer i) {
    return Sel->FieldByName(Name)->GetAsVariant().GetElement({i});
  };
  EXPECT_EQ(Elem(u"A_FLOAT", 1).AsDouble(), 1.5);
  EXPECT_EQ(Elem(u"A_DOUBLE", 2).AsDouble(), -0.25);
  EXPECT_EQ(Elem(u"A_DATE", 1).AsDateTime(), EncodeDate(2023, 10, 25));
  EXPECT_EQ(Elem(u"A_DATE", 2).AsDateTime(), EncodeDate(1899, 12, 30));
  EXPECT_NEAR(Elem(u"A_TIME", 1).AsDateTime(), EncodeTime(13, 30, 0, 0), 1e-9);
  EXPECT_NEAR(Elem(u"A_TIME", 2).AsDateTime(), EncodeTime(0, 0, 1, 500), 1e-9);
  EXPECT_NEAR(Elem(u"A_TS", 1).AsDateTime(), EncodeDate(2023, 10, 25) + EncodeTime(14, 5, 9, 123),
              1e-9);
  EXPECT_EQ(Elem(u"A_BOOL", 2).AsBoolean(), false);
  EXPECT_EQ(Elem(u"A_SMALL", 2).AsInteger(), -2);
  EXPECT_EQ(VarArrayLowBound(Sel->FieldByName(u"A_BIG")->GetAsVariant(), 1), 0);
  EXPECT_EQ(Sel->FieldByName(u"A_INT")->GetAsVariant().GetElement({2, 3}).AsInteger(), 6);
  EXPECT_EQ(Sel->FieldByName(u"A_CUBE")->GetAsVariant().GetElement({2, 1, 2}).AsInteger(), 6);
  EXPECT_EQ(Sel->FieldByName(u"A_NUM")->GetSQLTypeSource(true), u"DECIMAL( 9, 2 )[ 3 ]");
  EXPECT_EQ(Sel->FieldByName(u"A_BIG")->GetSQLTypeSource(true), u"BIGINT[ 0:1 ]");

  // A NULL array, and variants checked against the bounds.
  auto* Upd = NewStatement(u"UPDATE ART SET A_SMALL = :A_SMALL WHERE ID = 1");
  Upd->ParamByName(u"A_SMALL")->Clear();
  Upd->ExecSQL();
  EXPECT_EQ(MessageOf([&] { Upd->ParamByName(u"A_SMALL")->SetAsVariant(Variant(5)); }),
            u"Variant must be of an array type");
  EXPECT_EQ(MessageOf([&] {
              Upd->ParamByName(u"A_SMALL")->SetAsVariant(VarArrayCreate({1, 2}, varVariant));
            }),
            u"Dimension has different number of elements");
  Sel->ExecSQL();
  EXPECT_TRUE(Sel->FieldByName(u"A_SMALL")->IsNull());
  EXPECT_EQ(Sel->FieldByName(u"A_SMALL")->GetDisplayText(), u"");
  EXPECT_TRUE(VarIsEmpty(Sel->FieldByName(u"A_SMALL")->GetAsVariant()));
}

TEST_F(BlobsDbTest, AStreamOverVarcharAndCharCopiesBackOnlyWhenFlushed) {
  auto* S = NewStatement(u"SELECT CAST('q' AS CHAR(6)) AS C FROM BT WHERE S = :S");
  S->Prepare();
  TDA_Column* Vc = S->ParamByName(u"S");
  TDA_Column* Ch = S->FieldByName(u"C");
  Vc->SetAsString(u"old");
  {
    std::unique_ptr<TDA_BlobStream> W(TDA_BlobStream::CreateForColumn(Vc, bsmWrite));
    EXPECT_TRUE(Vc->IsNull());  // a write stream starts the value anew
    W->WriteBuffer("abcd", 4);
    W->Flush();
  }
  EXPECT_EQ(Vc->GetAsString(), u"abcd");
  {
    std::unique_ptr<TDA_BlobStream> W(TDA_BlobStream::CreateForColumn(Ch, bsmWrite));
    W->WriteBuffer("xy", 2);
    W->Flush();
  }
  EXPECT_EQ(Ch->GetAsString(), u"xy");
  ASSERT_EQ(Ch->BaseType(), SQL_TEXT);
  EXPECT_EQ(Ch->GetColData(),
            "xy" + RawByteString(static_cast<std::size_t>(Ch->SQLLen() - 2), ' '));

  const RawByteString TooLong(static_cast<std::size_t>(Vc->SQLLen() + 1), 'x');
  // Too long: Flush raises; a stream destroyed without its flush reports the failure through
  // the swallowed-error hook and never raises.
  {
    std::unique_ptr<TDA_BlobStream> W(TDA_BlobStream::CreateForColumn(Vc, bsmWrite));
    W->WriteBuffer(TooLong.data(), static_cast<Int64>(TooLong.size()));
    EXPECT_EQ(MessageOf([&] { W->Flush(); }), u"Unsupported blob length");
  }
  String Swallowed;
  SetSwallowedExceptionHandler(
      [&](const String& Where) { Swallowed = Where + u": " + CurrentExceptionMessage(); });
  {
    auto* W = TDA_BlobStream::CreateForColumn(Vc, bsmWrite);
    W->WriteBuffer(TooLong.data(), static_cast<Int64>(TooLong.size()));
    EXPECT_NO_THROW(delete W);
  }
  SetSwallowedExceptionHandler(nullptr);
  EXPECT_EQ(Swallowed, u"TDA_BlobStream.Flush: Unsupported blob length");

  // A write stream that is never written copies nothing: the column stays NULL.
  Vc->SetAsString(u"keep");
  {
    std::unique_ptr<TDA_BlobStream> W(TDA_BlobStream::CreateForColumn(Vc, bsmWrite));
    W->Flush();
  }
  EXPECT_TRUE(Vc->IsNull());

  // Reading: seek clamps to the content, a NULL column reads nothing.
  Vc->SetAsString(u"hello");
  {
    std::unique_ptr<TDA_BlobStream> R(TDA_BlobStream::CreateForColumn(Vc, bsmWrite));
    R->WriteBuffer("hello", 5);
    EXPECT_EQ(R->Seek(10, soBeginning), 5);
    EXPECT_EQ(R->Seek(-10, soCurrent), 0);
    R->Flush();
  }
  Ch->Clear();
  {
    std::unique_ptr<TDA_BlobStream> R(TDA_BlobStream::CreateForColumn(Ch, bsmRead));
    char Buf[4];
    EXPECT_EQ(R->Read(Buf, 4), 0);
    EXPECT_EQ(R->Seek(0, soEnd), 0);
  }
}

TEST_F(BlobsDbTest, AWrittenBlobAllocatesInStepsAndGrowsItsSize) {
  auto* S = NewStatement(u"SELECT ID FROM BT WHERE BIN = :B");
  S->Prepare();
  TDA_Column* B = S->ParamByName(u"B");
  std::unique_ptr<TDA_BlobStream> W(TDA_BlobStream::CreateForColumn(B, bsmWrite));
  const RawByteString Data = Bytes(700, 9);
  W->WriteBuffer(Data.data(), 700);
  ASSERT_NE(W->BlobNode(), nullptr);
  EXPECT_EQ(W->BlobNode()->BlobBufLen, 1024);
  EXPECT_EQ(W->BlobNode()->BlobSize, 700);
  W->Seek(695, soBeginning);
  W->WriteBuffer(Data.data(), 10);
  EXPECT_EQ(W->BlobNode()->BlobBufLen, 1024);
  EXPECT_EQ(W->BlobNode()->BlobSize, 705);
  W->Flush();
  EXPECT_FALSE(B->IsNull());
  EXPECT_TRUE(B->GetIsModified());
}

TEST_F(BlobsDbTest, BlobsCompareFromTheServerOrFromMemory) {
  const RawByteString A = Bytes(200000, 11), B = Bytes(200000, 12);
  auto* Ins = NewStatement(u"INSERT INTO BT (ID, BIN) VALUES (:ID, :B)");
  const RawByteString* Values[] = {&A, &A, &B};
  for (Integer i = 0; i < 3; ++i) {
    Ins->ParamByName(u"ID")->SetAsInteger(100 + i);
    Ins->ParamByName(u"B")->SetBlobData(Values[i]->data(), static_cast<Integer>(Values[i]->size()));
    Ins->ExecSQL();
  }
  auto* Sel = NewStatement(u"SELECT BIN FROM BT WHERE ID >= 100 ORDER BY ID");
  Sel->Open();
  std::vector<ISC_QUAD> Ids;
  TDA_VarRef V;
  while (Sel->Fetch()) {
    auto* Col = dynamic_cast<TDA_ColumnBlob*>(Sel->FieldByName(u"BIN"));
    Ids.push_back(Col->GetBlobID());
    V = Col->Var();
  }
  ASSERT_EQ(Ids.size(), 3u);
  isc_db_handle* Db1 = Db->pdbHandle();
  isc_tr_handle* Tr1 = Tr->PtrHandle();
  EXPECT_TRUE(BlobsEqual(Session, Db1, Db1, Tr1, Tr1, V, V, Ids[0], Ids[1], nullptr, nullptr));
  EXPECT_FALSE(BlobsEqual(Session, Db1, Db1, Tr1, Tr1, V, V, Ids[0], Ids[2], nullptr, nullptr));
  TDA_BlobNode Node;
  Node.BlobBuffer = reinterpret_cast<Byte*>(const_cast<char*>(B.data()));
  Node.BlobSize = static_cast<Integer>(B.size());
  EXPECT_TRUE(BlobsEqual(Session, Db1, Db1, Tr1, Tr1, V, V, ISC_QUAD{}, Ids[2], &Node, nullptr));
  EXPECT_FALSE(BlobsEqual(Session, Db1, Db1, Tr1, Tr1, V, V, Ids[0], ISC_QUAD{}, nullptr, &Node));
  Node.BlobSize = 10;  // different sizes
  EXPECT_FALSE(BlobsEqual(Session, Db1, Db1, Tr1, Tr1, V, V, ISC_QUAD{}, Ids[2], &Node, nullptr));
  Node.BlobBuffer = nullptr;
}

// A BLR blob (sub-type 2) is read through the filter that makes it text, as its value is read:
// compared with itself, or with a value loaded from it, it is equal.
TEST_F(BlobsDbTest, ABlrBlobComparesEqualWithItselfAndWithItsLoadedValue) {
  auto* Sel = NewStatement(
      u"SELECT FIRST 2 RDB$TRIGGER_BLR FROM RDB$TRIGGERS WHERE RDB$TRIGGER_BLR IS NOT NULL"
      u" ORDER BY RDB$TRIGGER_NAME");
  Sel->Open();
  std::vector<ISC_QUAD> Ids;
  std::vector<RawByteString> Loaded;
  TDA_VarRef V;
  while (Sel->Fetch()) {
    auto* Col = dynamic_cast<TDA_ColumnBlob*>(Sel->Fields()->ColumnAt(0));
    ASSERT_EQ(Col->Var().sqlsubtype(), 2);
    Ids.push_back(Col->GetBlobID());
    Loaded.push_back(Col->GetAsRawString());
    V = Col->Var();
  }
  ASSERT_EQ(Ids.size(), 2u);
  ASSERT_NE(Loaded[0], Loaded[1]);
  isc_db_handle* D = Db->pdbHandle();
  isc_tr_handle* T = Tr->PtrHandle();
  EXPECT_TRUE(BlobsEqual(Session, D, D, T, T, V, V, Ids[0], Ids[0], nullptr, nullptr));
  EXPECT_FALSE(BlobsEqual(Session, D, D, T, T, V, V, Ids[0], Ids[1], nullptr, nullptr));
  TDA_BlobNode Node;
  Node.BlobBuffer = reinterpret_cast<Byte*>(Loaded[0].data());
  Node.BlobSize = static_cast<Integer>(Loaded[0].size());
  EXPECT_TRUE(BlobsEqual(Session, D, D, T, T, V, V, ISC_QUAD{}, Ids[0], &Node, nullptr));
  EXPECT_FALSE(BlobsEqual(Session, D, D, T, T, V, V, ISC_QUAD{}, Ids[1], &Node, nullptr));
  Node.BlobBuffer = nullptr;
}

TEST_F(BlobsDbTest, TransfersReportTheirProgressAndTheHandlerChoosesTheSegmentSize) {
  const RawByteString Data = Bytes(150000, 21);
  std::vector<std::string> Put, Get;
  auto* Ins = NewStatement(u"INSERT INTO BT (ID, BIN) VALUES (200, :B)");
  Ins->SetOnBlobCallback([&](XSQLVAR_V1*, TDA_BlobCallbackStatus St, Integer& Seg, Integer Count) {
    if (St == bcsInitPut) Seg = 50000;
    Put.push_back(std::to_string(St) + ":" + std::to_string(Seg) + ":" + std::to_string(Count));
  });
  Ins->ParamByName(u"B")->SetBlobData(Data.data(), static_cast<Integer>(Data.size()));
  Ins->ExecSQL();
  EXPECT_EQ(Put, (std::vector<std::string>{"1:50000:150000", "3:50000:50000", "3:50000:100000",
                                           "3:50000:150000", "5:50000:150000"}));
  auto* Sel = NewStatement(u"SELECT BIN FROM BT WHERE ID = 200");
  Sel->SetOnBlobCallback([&](XSQLVAR_V1*, TDA_BlobCallbackStatus St, Integer&, Integer Count) {
    Get.push_back(std::to_string(St) + ":" + std::to_string(Count));
  });
  Sel->ExecSQL();
  EXPECT_TRUE(Sel->FieldByName(u"BIN")->GetAsRawString() == Data);
  ASSERT_GE(Get.size(), 3u);
  EXPECT_EQ(Get.front(), "0:150000");
  EXPECT_EQ(Get.back(), "4:150000");
  EXPECT_EQ(Get[Get.size() - 2], "2:150000");
}

TEST_F(BlobsDbTest, AComparisonReportsItsProgressPerSideAndRaisesAFailingClose) {
  const RawByteString A = Bytes(5000, 31);
  auto* Ins = NewStatement(u"INSERT INTO BT (ID, BIN) VALUES (:ID, :B)");
  for (Integer i = 0; i < 2; ++i) {
    Ins->ParamByName(u"ID")->SetAsInteger(300 + i);
    Ins->ParamByName(u"B")->SetBlobData(A.data(), static_cast<Integer>(A.size()));
    Ins->ExecSQL();
  }
  auto* Sel = NewStatement(u"SELECT BIN FROM BT WHERE ID >= 300 ORDER BY ID");
  Sel->Open();
  std::vector<ISC_QUAD> Ids;
  TDA_VarRef V;
  while (Sel->Fetch()) {
    auto* Col = dynamic_cast<TDA_ColumnBlob*>(Sel->FieldByName(u"BIN"));
    Ids.push_back(Col->GetBlobID());
    V = Col->Var();
  }
  ASSERT_EQ(Ids.size(), 2u);
  isc_db_handle* Db1 = Db->pdbHandle();
  isc_tr_handle* Tr1 = Tr->PtrHandle();
  // Only the side with a callback hears; its handler sets the read size.
  std::vector<std::string> Log;
  Integer Chosen = 1000;
  TDA_BlobProgress Ev = [&](TDA_BlobCallbackStatus St, Integer& Seg, Integer Count) {
    if (St == bcsInitGet) Seg = Chosen;
    Log.push_back(std::to_string(St) + ":" + std::to_string(Seg) + ":" + std::to_string(Count));
  };
  EXPECT_TRUE(
      BlobsEqual(Session, Db1, Db1, Tr1, Tr1, V, V, Ids[0], Ids[1], nullptr, nullptr, nullptr, Ev));
  EXPECT_EQ(Log, (std::vector<std::string>{"0:1000:5000", "2:1000:0", "2:1000:1000", "2:1000:2000",
                                           "2:1000:3000", "2:1000:4000", "4:1000:5000"}));
  // A size of 0 or less asks for the column's declared segment size.
  Log.clear();
  Chosen = 0;
  EXPECT_TRUE(
      BlobsEqual(Session, Db1, Db1, Tr1, Tr1, V, V, Ids[0], Ids[1], nullptr, nullptr, Ev, nullptr));
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.back(), "4:80:5000");  // a BLOB column's default segment length
  // A failing close is raised once the comparison is done.
  monitor_close_blob = [](TDA_ClientLib* L, ISC_STATUS* St, isc_blob_handle* H) -> ISC_STATUS {
    L->isc_close_blob(St, H);
    St[0] = 1;
    St[1] = 335544329;  // invalid blob handle
    St[2] = 0;
    return St[1];
  };
  bool Raised = false;
  try {
    BlobsEqual(Session, Db1, Db1, Tr1, Tr1, V, V, Ids[0], Ids[1], nullptr, nullptr);
  } catch (Exception&) {
    Raised = true;
  }
  monitor_close_blob = nullptr;
  EXPECT_TRUE(Raised);
}

namespace {
// What a stand-in version-2 lookup was asked; it answers a segment size of its own.
struct TLookup2Seen {
  Integer Calls = 0;
  short Version = 0;
  std::string Relation, Column;
};
TLookup2Seen Lookup2Seen;
ISC_STATUS FakeLookupDesc2(ISC_STATUS* St, isc_db_handle*, isc_tr_handle*, const ISC_UCHAR* Rel,
                           const ISC_UCHAR* Col, ISC_BLOB_DESC_V2* Desc, ISC_UCHAR*) {
  ++Lookup2Seen.Calls;
  Lookup2Seen.Version = Desc->blob_desc_version;
  Lookup2Seen.Relation = reinterpret_cast<const char*>(Rel);
  Lookup2Seen.Column = reinterpret_cast<const char*>(Col);
  Desc->blob_desc_segment_size = 77;
  St[0] = 1;
  St[1] = 0;
  return 0;
}
}  // namespace

TEST_F(BlobsDbTest, AVersionTwoVariableLooksItsDeclaredSegmentUpThroughTheVersionTwoCall) {
  const RawByteString A = Bytes(500, 7);
  auto* Ins = NewStatement(u"INSERT INTO BT (ID, BIN) VALUES (:ID, :B)");
  for (Integer i = 0; i < 2; ++i) {
    Ins->ParamByName(u"ID")->SetAsInteger(400 + i);
    Ins->ParamByName(u"B")->SetBlobData(A.data(), static_cast<Integer>(A.size()));
    Ins->ExecSQL();
  }
  auto* Sel = NewStatement(u"SELECT BIN FROM BT WHERE ID >= 400 ORDER BY ID");
  Sel->Open();
  std::vector<ISC_QUAD> Ids;
  XSQLVAR_V2 Var2{};
  while (Sel->Fetch()) {
    auto* Col = dynamic_cast<TDA_ColumnBlob*>(Sel->FieldByName(u"BIN"));
    Ids.push_back(Col->GetBlobID());
    // The same column described with the version-2 layout.
    const TDA_VarRef V1 = Col->Var();
    Var2.sqltype = V1.sqltype();
    Var2.sqlsubtype = V1.sqlsubtype();
    const RawByteString Rel = V1.RelName(), Name = V1.SQLName();
    std::memcpy(Var2.relname, Rel.data(), Rel.size());
    Var2.relname_length = static_cast<ISC_SHORT>(Rel.size());
    std::memcpy(Var2.sqlname, Name.data(), Name.size());
    Var2.sqlname_length = static_cast<ISC_SHORT>(Name.size());
  }
  ASSERT_EQ(Ids.size(), 2u);
  TDA_VarRef V;
  V.V2 = &Var2;
  std::vector<std::string> Log;
  TDA_BlobProgress Ev = [&](TDA_BlobCallbackStatus St, Integer& Seg, Integer Count) {
    if (St == bcsInitGet) Seg = 0;  // asks for the declared size
    Log.push_back(std::to_string(St) + ":" + std::to_string(Seg) + ":" + std::to_string(Count));
  };
  TDA_ClientLib* L = Session->DA_ClientLib();
  ASSERT_NE(L, nullptr);
  const auto Saved = L->isc_blob_lookup_desc2;
  // Without the version-2 call in the client, the comparison reads with its fallback size.
  L->isc_blob_lookup_desc2 = nullptr;
  EXPECT_TRUE(BlobsEqual(Session, Db->pdbHandle(), Db->pdbHandle(), Tr->PtrHandle(),
                         Tr->PtrHandle(), V, V, Ids[0], Ids[1], nullptr, nullptr, Ev, nullptr));
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.back(), "4:500:500");
  Log.clear();
  L->isc_blob_lookup_desc2 = &FakeLookupDesc2;
  Lookup2Seen = {};
  const bool Equal =
      BlobsEqual(Session, Db->pdbHandle(), Db->pdbHandle(), Tr->PtrHandle(), Tr->PtrHandle(), V,
                 V, Ids[0], Ids[1], nullptr, nullptr, Ev, nullptr);
  L->isc_blob_lookup_desc2 = Saved;
  EXPECT_TRUE(Equal);
  EXPECT_EQ(Lookup2Seen.Calls, 1);
  EXPECT_EQ(Lookup2Seen.Version, BLB_DESC_VERSION2);
  EXPECT_EQ(Lookup2Seen.Relation, "BT");
  EXPECT_EQ(Lookup2Seen.Column, "BIN");
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.back(), "4:77:500");  // read in the segments the version-2 call declared
}

// The size of a stored blob comes from the server without reading it; an unloaded binary value
// shows its name; lines go in and out of text blobs of either character set.
TEST_F(BlobsDbTest, BlobColumnsMeasureWithoutLoadingAndCarryLines) {
  const RawByteString Data = Bytes(65537, 31);
  TStringList Lines;
  Lines.SetText(u"Příliš žluťoučký\r\nkůň úpěl");
  auto* Ins = NewStatement(u"INSERT INTO BT (ID, T1250, TUTF, BIN) VALUES (300, :T1, :TU, :B)");
  dynamic_cast<TDA_ColumnBlob*>(Ins->ParamByName(u"T1"))->LoadFromStrings(&Lines);
  Ins->ParamByName(u"TU")->Assign(&Lines);
  Ins->ParamByName(u"B")->SetBlobData(Data.data(), static_cast<Integer>(Data.size()));
  Ins->ExecSQL();

  auto* Sel = NewStatement(u"SELECT T1250, TUTF, BIN FROM BT WHERE ID = 300");
  Sel->Open();
  ASSERT_TRUE(Sel->Fetch());
  auto* Bin = dynamic_cast<TDA_ColumnBlob*>(Sel->FieldByName(u"BIN"));
  EXPECT_FALSE(Bin->GetIsLoaded());
  EXPECT_EQ(Bin->GetDisplayText(), u"( BIN )");
  EXPECT_EQ(Bin->GetBlobSize(), 65537);
  EXPECT_EQ(Bin->NativeBlobSize(), 65537u);
  EXPECT_FALSE(Bin->GetIsLoaded());  // measured, not read
  EXPECT_EQ(Bin->SegLen(), 80);      // the declared segment length, from the schema cache
  EXPECT_TRUE(Bin->GetAsRawString() == Data);
  EXPECT_TRUE(Bin->GetIsLoaded());
  for (const char16_t* N : {u"T1250", u"TUTF"}) {
    TStringList Back;
    Sel->FieldByName(N)->AssignTo(&Back);
    EXPECT_EQ(Back.Text(), Lines.Text()) << StringToUtf8(N);
  }
}

// Text elements in each connection character set, of columns declared WIN1250 (the database's
// default), UTF8 (one of them through a domain) and NONE: a slice written through the array
// column reads back with every character of the declared length, from the server while the
// array is not loaded and from the loaded image after. An element takes the declared length in
// characters times the connection set's bytes per character, whatever the column's own set,
// except over NONE, where the server sends the column's own bytes (16 for a UTF8 CHAR(4)):
// counted once, a UTF8 text of four two-byte characters fits; counted twice, the blanks of a
// CHAR would read back as characters. The client's bounds lookup gives a text length in bytes
// of the column's own set (16 for a UTF8 CHAR(4)); taken as characters, the element, the text
// read back and the type text would be four times too long.
TEST_F(BlobsDbTest, TextElementSlicesRoundTripInEachConnectionCharacterSet) {
  struct Case {
    const char16_t* CharSet;
    const char16_t* Col;   // C, CU, CN, CD: CHAR(4)[2]; V, VU, VN: VARCHAR(4)[2] (U, D: UTF8)
    const char16_t* Text;  // four characters that the column's and the connection's sets hold
    Integer ElementBytes;
  };
  const Case Cases[] = {
      {u"NONE", u"C", u"ab,d", 4},     {u"NONE", u"V", u"w, z", 6},
      {u"NONE", u"CU", u"abcd", 16},   {u"NONE", u"VN", u"ab,d", 6},
      {u"WIN1250", u"C", u"ěšč,", 4},  {u"WIN1250", u"V", u"řžýá", 6},
      {u"WIN1250", u"CU", u"ěšč,", 4}, {u"WIN1250", u"VU", u"řž,á", 6},
      {u"WIN1250", u"CN", u"abcd", 4}, {u"WIN1250", u"VN", u"w, z", 6},
      {u"UTF8", u"C", u"ěšč,", 16},    {u"UTF8", u"V", u"řž,á", 18},
      {u"UTF8", u"CU", u"abcd", 16},   {u"UTF8", u"CU", u"ěšč,", 16},
      {u"UTF8", u"VU", u"řž,á", 18},   {u"UTF8", u"CN", u"abcd", 16},
      {u"UTF8", u"VN", u"w, z", 18},   {u"UTF8", u"CD", u"ěšč,", 16},
  };
  Integer Id = 500;
  for (const Case& C : Cases) {
    const String Col = C.Col;
    SCOPED_TRACE(StringToUtf8(String(C.CharSet) + u" " + Col + u" " + C.Text));
    auto* Cn = NewConnection({.CharSet = C.CharSet, .Connect = true});
    auto* T = new TDA_Transaction(Session);
    T->AddConnection(Cn);
    auto Stmt = [&](const String& Sql) {
      auto* S = new TDA_Statement(Session);
      S->SetConnection(Cn);
      S->SetTransaction(T);
      S->SetSQLText(Sql);
      return S;
    };
    ++Id;
    auto* Ins = Stmt(u"INSERT INTO ACS (ID, " + Col + u") VALUES (" + IntToStr(Id) + u", :" +
                     Col + u")");
    auto* P = dynamic_cast<TDA_ColumnArray*>(Ins->ParamByName(Col));
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->ElementByteLen(), C.ElementBytes);
    const String Quoted = u"('" + String(C.Text) + u"')";
    P->PutStrSlice({2, 2}, Quoted);
    Ins->ExecSQL();

    auto* Sel = Stmt(u"SELECT " + Col + u" FROM ACS WHERE ID = " + IntToStr(Id));
    Sel->Open();
    ASSERT_TRUE(Sel->Fetch());
    auto* A = dynamic_cast<TDA_ColumnArray*>(Sel->FieldByName(Col));
    ASSERT_FALSE(A->GetIsLoaded());
    EXPECT_EQ(A->GetStrSlice({2, 2}), Quoted);
    EXPECT_EQ(A->GetVarSlice({2, 2}).GetElement({2}).AsString(), String(C.Text));
    EXPECT_FALSE(A->GetIsLoaded());
    const bool Fixed = Col[0] == u'C';
    const String Empty = Fixed ? u"'    '" : u"''";
    EXPECT_EQ(A->GetAsString(), u"(" + Empty + u", " + Quoted.substr(1));
    EXPECT_TRUE(A->GetIsLoaded());
    EXPECT_EQ(A->GetStrSlice({2, 2}), Quoted);
    EXPECT_EQ(A->ElementByteLen(), C.ElementBytes);
    EXPECT_EQ(A->GetSQLTypeSource(true), Fixed ? u"CHAR( 4 )[ 2 ]" : u"VARCHAR( 4 )[ 2 ]");
    T->Rollback();
  }
}

// A slice of a stored array that is not loaded comes from the server and leaves it unloaded;
// the whole array loads once and later slices come from that image; a slice written into a
// parameter holding a copied image keeps the rest of the array and its declared bounds.
TEST_F(BlobsDbTest, ArraySlicesOfAStoredArray) {
  auto* Ins = NewStatement(u"INSERT INTO ART (ID, A_INT) VALUES (400, :A_INT)");
  Ins->ParamByName(u"A_INT")->SetAsString(u"((1, 2, 3), \r\n (4, 5, 6))");
  Ins->ExecSQL();
  auto* Sel = NewStatement(u"SELECT A_INT FROM ART WHERE ID = 400");
  Sel->Open();
  ASSERT_TRUE(Sel->Fetch());
  auto* A = dynamic_cast<TDA_ColumnArray*>(Sel->FieldByName(u"A_INT"));
  EXPECT_FALSE(A->GetIsLoaded());
  EXPECT_EQ(A->GetDisplayText(), u"( A_INT )");
  const Variant Row2 = A->GetVarSlice({2, 2, 1, 3});
  EXPECT_EQ(Row2.GetElement({2, 3}).AsInteger(), 6);
  EXPECT_FALSE(A->GetIsLoaded());
  EXPECT_EQ(A->GetStrSlice({1, 2, 1, 3}), u"((1, 2, 3), \r\n (4, 5, 6))");
  EXPECT_TRUE(A->GetIsLoaded());
  EXPECT_EQ(A->GetVarSlice({1, 1, 2, 2}).GetElement({1, 2}).AsInteger(), 2);
  EXPECT_EQ(MessageOf([&] { A->GetVarSlice({1, 3, 1, 3}); }), u"Upper dimension out of bounds");

  auto* Upd = NewStatement(u"UPDATE ART SET A_INT = :A_INT WHERE ID = 400");
  auto* P = dynamic_cast<TDA_ColumnArray*>(Upd->ParamByName(u"A_INT"));
  P->Assign(A);
  Variant V = VarArrayCreate({1, 1, 2, 3}, varVariant);
  V.PutElement({1, 2}, Variant(20));
  V.PutElement({1, 3}, Variant(30));
  P->PutVarSlice(V);
  EXPECT_EQ(P->GetSQLTypeSource(true), u"INTEGER[ 2, 3 ]");
  Upd->ExecSQL();
  auto* Again = NewStatement(u"SELECT A_INT FROM ART WHERE ID = 400");
  Again->Open();
  ASSERT_TRUE(Again->Fetch());
  EXPECT_EQ(Again->FieldByName(u"A_INT")->GetAsString(), u"((1, 20, 30), \r\n (4, 5, 6))");
}

// A slice written into a NULL array makes a whole image (elements outside the slice zero); a
// slice into a stored array goes into its loaded image, keeping the rest; the row posts it.
TEST_F(BlobsDbTest, ASliceIntoANullOrStoredArrayGoesIntoItsImage) {
  auto* Ins = NewStatement(u"INSERT INTO ART (ID) VALUES (401)");
  Ins->ExecSQL();
  auto* Sel = NewStatement(u"SELECT A_INT FROM ART WHERE ID = 401");
  Sel->Open();
  ASSERT_TRUE(Sel->Fetch());
  auto* A = dynamic_cast<TDA_ColumnArray*>(Sel->FieldByName(u"A_INT"));
  ASSERT_TRUE(A->IsNull());
  Variant V = VarArrayCreate({2, 2, 1, 2}, varVariant);
  V.PutElement({2, 1}, Variant(40));
  V.PutElement({2, 2}, Variant(50));
  A->PutVarSlice(V);
  EXPECT_FALSE(A->IsNull());
  EXPECT_EQ(A->GetAsString(), u"((0, 0, 0), \r\n (40, 50, 0))");

  // Stored, then read back unloaded: the slice goes into its image.
  auto* Upd0 = NewStatement(u"UPDATE ART SET A_INT = :A_INT WHERE ID = 401");
  Upd0->ParamByName(u"A_INT")->Assign(A);
  Upd0->ExecSQL();
  auto* Sel2 = NewStatement(u"SELECT A_INT FROM ART WHERE ID = 401");
  Sel2->Open();
  ASSERT_TRUE(Sel2->Fetch());
  A = dynamic_cast<TDA_ColumnArray*>(Sel2->FieldByName(u"A_INT"));
  ASSERT_FALSE(A->GetIsLoaded());
  Variant W = VarArrayCreate({1, 1, 3, 3}, varVariant);
  W.PutElement({1, 3}, Variant(7));
  A->PutVarSlice(W);
  EXPECT_TRUE(A->BlobNode()->BlobChanged);
  EXPECT_EQ(A->GetAsString(), u"((0, 0, 7), \r\n (40, 50, 0))");

  auto* Upd = NewStatement(u"UPDATE ART SET A_INT = :A_INT WHERE ID = 401");
  Upd->ParamByName(u"A_INT")->Assign(A);
  Upd->ExecSQL();
  auto* Again = NewStatement(u"SELECT A_INT FROM ART WHERE ID = 401");
  Again->Open();
  ASSERT_TRUE(Again->Fetch());
  EXPECT_EQ(Again->FieldByName(u"A_INT")->GetAsString(), u"((0, 0, 7), \r\n (40, 50, 0))");
}

// A progress handler that raises stops a transfer (a progress dialog's Cancel): the caller gets
// its error at every phase of a write and at the end of a read, and every blob the write created
// is closed again.
TEST_F(BlobsDbTest, AProgressHandlersErrorReachesTheCallerAndEveryBlobIsClosed) {
  const RawByteString Data = Bytes(30000, 41);
  int Created = 0, Closed = 0;
  monitor_create_blob2 = [&](TDA_ClientLib* L, auto... A) -> ISC_STATUS {
    ++Created;
    return L->isc_create_blob2(A...);
  };
  monitor_close_blob = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_blob_handle* H) -> ISC_STATUS {
    ++Closed;
    return L->isc_close_blob(St, H);
  };
  auto Unhook = OnScopeExit([] {
    monitor_create_blob2 = nullptr;
    monitor_close_blob = nullptr;
  });
  for (TDA_BlobCallbackStatus At : {bcsInitPut, bcsRefreshPut, bcsFinalPut}) {
    SCOPED_TRACE(static_cast<int>(At));
    Created = Closed = 0;
    auto* Ins = NewStatement(u"INSERT INTO BT (ID, BIN) VALUES (400, :B)");
    Ins->SetOnBlobCallback([&](XSQLVAR_V1*, TDA_BlobCallbackStatus St, Integer& Seg, Integer) {
      if (St == bcsInitPut) Seg = 10000;
      if (St == At) throw Exception(u"write cancelled");
    });
    Ins->ParamByName(u"B")->SetBlobData(Data.data(), static_cast<Integer>(Data.size()));
    EXPECT_EQ(MessageOf([&] { Ins->ExecSQL(); }), u"write cancelled");
    EXPECT_EQ(Created, 1);
    EXPECT_EQ(Closed, 1);
  }
  auto* Ins = NewStatement(u"INSERT INTO BT (ID, BIN) VALUES (401, :B)");
  Ins->ParamByName(u"B")->SetBlobData(Data.data(), static_cast<Integer>(Data.size()));
  Ins->ExecSQL();
  auto* Sel = NewStatement(u"SELECT BIN FROM BT WHERE ID = 401");
  Sel->SetOnBlobCallback([&](XSQLVAR_V1*, TDA_BlobCallbackStatus St, Integer&, Integer) {
    if (St == bcsFinalGet) throw Exception(u"read cancelled");
  });
  Closed = 0;
  EXPECT_EQ(MessageOf([&] {
              Sel->ExecSQL();
              Sel->FieldByName(u"BIN")->GetAsRawString();
            }),
            u"read cancelled");
  EXPECT_EQ(Closed, 1);
}

// Over a NONE connection the server sends and takes text elements in the column's own character
// set, as it does the value of a plain CHAR column: non-ASCII text of a UTF8 or WIN1250 array
// column written over NONE reads back the same over NONE and over UTF8, and text written over
// UTF8 reads back the same over NONE.
TEST_F(BlobsDbTest, NonAsciiTextElementsRoundTripOverANoneConnection) {
  auto Write = [&](const char16_t* CharSet, const String& Col, Integer Id, const String& Text) {
    auto* Cn = NewConnection({.CharSet = CharSet, .Connect = true});
    auto* T = new TDA_Transaction(Session);
    T->AddConnection(Cn);
    auto* Ins = new TDA_Statement(Session);
    Ins->SetConnection(Cn);
    Ins->SetTransaction(T);
    Ins->SetSQLText(u"INSERT INTO ACS (ID, " + Col + u") VALUES (" + IntToStr(Id) + u", :" + Col +
                    u")");
    return MessageOf([&] {
      dynamic_cast<TDA_ColumnArray*>(Ins->ParamByName(Col))->PutStrSlice({2, 2}, Text);
      Ins->ExecSQL();
      T->Commit();
    });
  };
  auto Read = [&](const char16_t* CharSet, const String& Col, Integer Id) {
    auto* Cn = NewConnection({.CharSet = CharSet, .Connect = true});
    auto* T = new TDA_Transaction(Session);
    T->AddConnection(Cn);
    auto* Sel = new TDA_Statement(Session);
    Sel->SetConnection(Cn);
    Sel->SetTransaction(T);
    Sel->SetSQLText(u"SELECT " + Col + u" FROM ACS WHERE ID = " + IntToStr(Id));
    String Got = u"no row";
    const String Err = MessageOf([&] {
      Sel->Open();
      if (Sel->Fetch())
        Got = dynamic_cast<TDA_ColumnArray*>(Sel->FieldByName(Col))->GetStrSlice({2, 2});
    });
    T->Rollback();
    return Err == u"(no exception)" ? Got : u"error: " + Err;
  };
  struct Case {
    const char16_t* Col;  // CU, VU, CD: UTF8; C, V: WIN1250
    const char16_t* Text;
  };
  const Case Cases[] = {{u"CU", u"ěšč,"}, {u"VU", u"řž,á"}, {u"CD", u"ěšč,"},
                        {u"C", u"ěšč,"},  {u"V", u"řžýá"}};
  Integer Id = 600;
  for (const Case& C : Cases) {
    const String Col = C.Col;
    const String Quoted = u"('" + String(C.Text) + u"')";
    SCOPED_TRACE(StringToUtf8(Col + u" " + C.Text));
    ++Id;
    EXPECT_EQ(StringToUtf8(Write(u"NONE", Col, Id, Quoted)), "(no exception)");
    EXPECT_EQ(StringToUtf8(Read(u"NONE", Col, Id)), StringToUtf8(Quoted));
    EXPECT_EQ(StringToUtf8(Read(u"UTF8", Col, Id)), StringToUtf8(Quoted));
    ++Id;
    EXPECT_EQ(StringToUtf8(Write(u"UTF8", Col, Id, Quoted)), "(no exception)");
    EXPECT_EQ(StringToUtf8(Read(u"NONE", Col, Id)), StringToUtf8(Quoted));
  }
  auto* Cn = NewConnection({.CharSet = u"UTF8", .Connect = true});
  auto* T = new TDA_Transaction(Session);
  T->AddConnection(Cn);
  auto* Del = new TDA_Statement(Session);
  Del->SetConnection(Cn);
  Del->SetTransaction(T);
  Del->SetSQLText(u"DELETE FROM ACS WHERE ID > 600");
  Del->ExecSQL();
  T->Commit();
}

// A text array column declared CHARACTER SET OCTETS holds bytes, not characters: over a UTF8
// connection as over any other, an element is the declared count of bytes, written and read as
// they are. Bytes 0x80 to 0xFF that are no UTF-8 and an element of the full length come back
// unchanged (a CHAR element holds zero bytes too; a VARCHAR element is its bytes from the first
// one, ended by a zero byte or by its end): as the whole array, as a slice read from the server
// while the array is not loaded, and from the loaded image; the text form packs the bytes two to
// a character.
TEST_F(BlobsDbTest, OctetsTextElementsAreTheColumnsBytes) {
  struct Case {
    const char16_t* CharSet;
    const char16_t* Col;  // CO: CHAR(4)[2], VO: VARCHAR(4)[2], both OCTETS
  };
  const Case Cases[] = {{u"UTF8", u"CO"}, {u"UTF8", u"VO"},    {u"NONE", u"CO"},
                        {u"NONE", u"VO"}, {u"WIN1250", u"CO"}, {u"WIN1250", u"VO"}};
  Integer Id = 700;
  for (const Case& C : Cases) {
    const String Col = C.Col;
    SCOPED_TRACE(StringToUtf8(String(C.CharSet) + u" " + Col));
    const bool Fixed = Col == u"CO";
    // Element 1 fills the declared length; element 2 holds three bytes.
    const RawByteString First = Fixed ? RawByteString("\x80\xFF\x00\xC3", 4) : "\x80\xFF\xC3\x28";
    const RawByteString Second = "\xE9\x41\xA7";
    const Integer ElementBytes = Fixed ? 4 : 6;
    auto Element = [&](RawByteString B) {
      B.resize(static_cast<std::size_t>(ElementBytes), '\0');
      return B;
    };
    const RawByteString Image = Element(First) + Element(Second);
    auto* Cn = NewConnection({.CharSet = C.CharSet, .Connect = true});
    auto* T = new TDA_Transaction(Session);
    T->AddConnection(Cn);
    auto Stmt = [&](const String& Sql) {
      auto* S = new TDA_Statement(Session);
      S->SetConnection(Cn);
      S->SetTransaction(T);
      S->SetSQLText(Sql);
      return S;
    };
    ++Id;
    auto* Ins = Stmt(u"INSERT INTO ACS (ID, " + Col + u") VALUES (" + IntToStr(Id) + u", :" +
                     Col + u")");
    auto* P = dynamic_cast<TDA_ColumnArray*>(Ins->ParamByName(Col));
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->ElementByteLen(), ElementBytes);
    P->PutArray(Image.data(), static_cast<Integer>(Image.size()));
    EXPECT_EQ(MessageOf([&] { Ins->ExecSQL(); }), u"(no exception)");

    // What the server holds, read as plain bytes beside the array.
    auto Stored = [&] {
      auto* Raw = Stmt(u"SELECT CAST(" + Col + u"[1] AS VARCHAR(4) CHARACTER SET OCTETS), CAST(" +
                       Col + u"[2] AS VARCHAR(4) CHARACTER SET OCTETS) FROM ACS WHERE ID = " +
                       IntToStr(Id));
      Raw->Open();
      std::vector<RawByteString> R;
      if (Raw->Fetch())
        for (Integer I = 0; I < 2; ++I) R.push_back(Raw->Fields()->ColumnAt(I)->GetAsRawString());
      return R;
    };
    // A CHAR pads with zero bytes, the pad of OCTETS.
    const RawByteString Second4 = Second + RawByteString(1, '\0');
    EXPECT_EQ(Stored(), (std::vector<RawByteString>{First, Fixed ? Second4 : Second}));

    auto* Sel = Stmt(u"SELECT " + Col + u" FROM ACS WHERE ID = " + IntToStr(Id));
    Sel->Open();
    ASSERT_TRUE(Sel->Fetch());
    auto* A = dynamic_cast<TDA_ColumnArray*>(Sel->FieldByName(Col));
    ASSERT_FALSE(A->GetIsLoaded());
    EXPECT_EQ(A->ElementByteLen(), ElementBytes);
    // Two bytes to a character, the last one alone in the low half; a VARCHAR drops the
    // trailing zero bytes of its element.
    auto Packed = [](const RawByteString& B) {
      String R;
      for (std::size_t I = 0; I < B.size(); I += 2)
        R += static_cast<char16_t>(static_cast<Byte>(B[I]) |
                                   (I + 1 < B.size() ? static_cast<Byte>(B[I + 1]) << 8 : 0));
      return R;
    };
    const String Text1 = Packed(First), Text2 = Packed(Second);
    EXPECT_EQ(A->GetStrSlice({2, 2}), u"('" + Text2 + u"')");
    EXPECT_FALSE(A->GetIsLoaded());
    RawByteString Whole(Image.size() + 8, '\x55');
    Integer Size = static_cast<Integer>(Whole.size());
    A->GetArray(Whole.data(), Size);
    EXPECT_EQ(Size, static_cast<Integer>(Image.size()));
    EXPECT_EQ(Whole.substr(0, Image.size()), Image);
    EXPECT_TRUE(A->GetIsLoaded());
    EXPECT_EQ(A->GetVarSlice({1, 1}).GetElement({1}).AsString(), Text1);

    // Text written over the connection goes in as the same bytes (the text of element 2 holds
    // an even count of bytes: its last character's zero high half ends a VARCHAR element and
    // is stored in a CHAR one).
    auto* Upd = Stmt(u"UPDATE ACS SET " + Col + u" = :" + Col + u" WHERE ID = " + IntToStr(Id));
    auto* U = dynamic_cast<TDA_ColumnArray*>(Upd->ParamByName(Col));
    U->PutStrSlice({1, 2}, u"('" + Text2 + u"', '" + Text1 + u"')");
    EXPECT_EQ(MessageOf([&] { Upd->ExecSQL(); }), u"(no exception)");
    EXPECT_EQ(Stored(), (std::vector<RawByteString>{Fixed ? Second4 : Second, First}));
    // Plain letters are two bytes each, the second zero: a VARCHAR element would end after the
    // first letter, so the text is refused and the column keeps its value; a CHAR takes them.
    const String Letters = u"('ab')";
    EXPECT_EQ(MessageOf([&] { U->PutStrSlice({1, 1}, Letters); }),
              Fixed ? u"(no exception)" : SDA_VaryingElementZeroByte);
    EXPECT_EQ(U->GetStrSlice({1, 1}), Fixed ? Letters : u"('" + Text2 + u"')");
    T->Rollback();
  }
}
