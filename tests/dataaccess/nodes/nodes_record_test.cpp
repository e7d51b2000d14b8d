// Packed records from synthetic descriptors (byte tables), the single-column routines and their
// NULL rules, record kinds of a node, conflicts and blob node chains.
#include <gtest/gtest.h>
// The address sanitizer keeps its own allocator and count; g++ and clang announce it apart.
#if defined(__SANITIZE_ADDRESS__)
#define NODES_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NODES_TEST_ASAN 1
#endif
#endif
#if !defined(NODES_TEST_ASAN)
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#endif

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "DA_NodeRecord.h"
#include "DA_SQLDAHandle.h"
#include "ExceptionText.h"

#if !defined(NODES_TEST_ASAN)
namespace {
// Bytes held through operator new, counted by the replacements below. The C library's own
// figures (mallinfo2) count a freed chunk that waits in the thread's cache as in use, so a
// release would not show there in an optimised build.
std::atomic<std::size_t> GNewBytes{0};
}  // namespace

// The program's operator new and delete, counting the bytes they hold (the sanitizer build keeps
// its own allocator and its new/delete mismatch checks). The other forms (nothrow, arrays, sized
// delete) reach these; the aligned ones allocate apart and are not counted.
void* operator new(std::size_t Size) {
  void* P = std::malloc(Size ? Size : 1);
  if (!P) throw std::bad_alloc();
  GNewBytes += ::malloc_usable_size(P);
  return P;
}
void operator delete(void* P) noexcept {
  if (!P) return;
  GNewBytes -= ::malloc_usable_size(P);
  std::free(P);
}
void operator delete(void* P, std::size_t) noexcept { ::operator delete(P); }
void* operator new[](std::size_t Size) { return ::operator new(Size); }
void operator delete[](void* P) noexcept { ::operator delete(P); }
void operator delete[](void* P, std::size_t) noexcept { ::operator delete(P); }
#endif

namespace {

using Bytes = std::vector<Byte>;

#if defined(NODES_TEST_ASAN)
// The sanitizer's own count (its runtime exports it; the compiler ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the nodes hold on the heap: every part of a side record is made with new.
std::size_t LiveHeapBytes() {
#if defined(NODES_TEST_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  return GNewBytes.load();
#endif
}

// A descriptor of nullable variables of the given types and lengths, in either layout.
struct TDesc {
  TDA_SQLDAHandle D;
  TDesc(std::initializer_list<std::pair<SmallInt, SmallInt>> Vars,
        SmallInt Version = SQLDA_VERSION1)
      : D(MakeSQLDAHandle(static_cast<SmallInt>(Vars.size()), Version)) {
    Integer i = 0;
    for (auto [T, L] : Vars) {
      const TDA_VarRef V = TDA_VarRef::At(D.get(), i++);
      V.Set_sqltype(static_cast<ISC_SHORT>(T | 1));
      V.Set_sqllen(L);
    }
  }
  XSQLDA* P() const { return D.get(); }
};

void Put16(Bytes& B, Integer v) {
  B.push_back(static_cast<Byte>(v & 0xFF));
  B.push_back(static_cast<Byte>((v >> 8) & 0xFF));
}

Bytes Pack(XSQLDA* D, const Bytes& Row) {
  Integer Len = 0;
  Byte* Buf = nullptr;
  ResetRecord(D, Row.data(), Len, Buf);
  Bytes Out(Buf, Buf + Len);
  std::free(Buf);
  return Out;
}

TEST(NodeRecord, PackedFormatByteTable) {
  for (SmallInt Version : {SmallInt(SQLDA_VERSION1), SmallInt(SQLDA_VERSION2)}) {
    // INTEGER, VARCHAR(10), SMALLINT
    TDesc D({{SQL_LONG, 4}, {SQL_VARYING, 10}, {SQL_SHORT, 2}}, Version);
    struct Case {
      const char* Name;
      Bytes Row;
      Bytes Packed;
    };
    auto Row = [](Integer i1, Integer n, const char* s, Integer i3) {
      Bytes B;
      Put16(B, i1);
      for (Byte b : {0x78, 0x56, 0x34, 0x12}) B.push_back(b);
      Put16(B, n);
      Put16(B, static_cast<Integer>(std::strlen(s)));
      for (Integer k = 0; k < 10; ++k)
        B.push_back(k < static_cast<Integer>(std::strlen(s)) ? static_cast<Byte>(s[k]) : 0xEE);
      Put16(B, i3);
      Put16(B, 0x0102);
      return B;
    };
    const Case Cases[] = {
        {"values",
         Row(0, 0, "ab", 0),
         {0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 2, 0, 'a', 'b', 0, 0, 0x02, 0x01}},
        {"all NULL as two bytes", Row(-1, -1, "xyz", -1), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Any negative indicator is NULL: -2 must not be read as a value.
        {"other negative marks",
         Row(-2, -32768, "abc", 0),
         {0xFE, 0xFF, 0x00, 0x80, 0, 0, 0x02, 0x01}},
        {"empty VARCHAR", Row(-1, 0, "", -1), {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}},
    };
    for (const Case& C : Cases) {
      SCOPED_TRACE(C.Name);
      EXPECT_EQ(Pack(D.P(), C.Row), C.Packed);
      EXPECT_EQ(GetRecordLen(D.P(), C.Row.data()), static_cast<Integer>(C.Packed.size()));
      // Unpacking gives the row with NULL data and VARCHAR tails zeroed.
      Bytes Back(C.Row.size(), 0xAA);
      GetRecord(D.P(), static_cast<Integer>(C.Packed.size()), C.Packed.data(), Back.data());
      Bytes Want = C.Row;
      std::size_t o = 0;
      for (SmallInt Len : {SmallInt(4), SmallInt(12), SmallInt(2)}) {
        SmallInt Ind;
        std::memcpy(&Ind, &Want[o], 2);
        if (Ind < 0)
          std::fill(Want.begin() + static_cast<long>(o) + 2,
                    Want.begin() + static_cast<long>(o) + 2 + Len, 0);
        else if (Len == 12) {
          const Integer n = Want[o + 2];
          std::fill(Want.begin() + static_cast<long>(o) + 4 + n,
                    Want.begin() + static_cast<long>(o) + 14, 0);
        }
        o += 2u + static_cast<std::size_t>(Len);
      }
      EXPECT_EQ(Back, Want);
      // The packed walk steps over every value, whatever its negative mark.
      const Byte* p = C.Packed.data();
      for (Integer i = 0; i < 3; ++i) {
        const TDA_VarRef V = TDA_VarRef::At(D.P(), i);
        if (V.V1)
          SQLVAR_MovePointer(V.V1, p, true);
        else
          SQLVAR_MovePointer(V.V2, p, true);
      }
      EXPECT_EQ(p, C.Packed.data() + C.Packed.size());
    }
  }
}

TEST(NodeRecord, NoSourceUnpacksAllNullAndTooLongVarcharIsRefused) {
  TDesc D({{SQL_VARYING, 3}, {SQL_LONG, 4}});
  Bytes Row(2 + 5 + 2 + 4, 0x55);
  GetRecord(D.P(), 0, nullptr, Row.data());
  EXPECT_EQ(Row, (Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}));
  const Bytes Bad{0, 0, 9, 0, 'a', 'b', 'c'};
  EXPECT_THROW(GetRecord(D.P(), 7, Bad.data(), Row.data()), Exception);
}

TEST(NodeRecord, ColumnCompareAndCopyTreatAnyNegativeMarkAsNull) {
  TDesc D({{SQL_VARYING, 4}});
  XSQLVAR* V = &D.P()->sqlvar[0];
  struct Case {
    Bytes A, B;
    bool Same;
  };
  const Case Cases[] = {
      {{0xFF, 0xFF, 1, 0, 'x', 0, 0, 0},
       {0xFF, 0xFF, 2, 0, 'y', 'z', 0, 0},
       true},  // bytes behind NULL differ
      {{0xFE, 0xFF, 1, 0, 'x', 0, 0, 0},
       {0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
       true},  // -2 and -1 are both NULL
      {{0, 0, 1, 0, 'x', 0, 0, 0}, {0xFF, 0xFF, 1, 0, 'x', 0, 0, 0}, false},
      {{0, 0, 2, 0, 'a', 'b', 1, 2}, {0, 0, 2, 0, 'a', 'b', 3, 4}, true},  // tail ignored
      {{0, 0, 2, 0, 'a', 'b', 0, 0}, {0, 0, 2, 0, 'a', 'c', 0, 0}, false},
  };
  for (const Case& C : Cases) EXPECT_EQ(SQLVAR_AreSame(V, C.A.data(), C.B.data()), C.Same);
  // Copy of a value with a mark of -3: the data area is blanked, nothing else is read.
  const Bytes Src{0xFD, 0xFF, 0x7F, 0x7F, 0x7F};
  Bytes Dst(8, 0x11);
  SQLVAR_CopyColData(V, Src.data(), Dst.data());
  EXPECT_EQ(Dst, (Bytes{0xFD, 0xFF, 0, 0, 0, 0, 0, 0}));
  const Bytes Val{0, 0, 2, 0, 'h', 'i'};
  Integer Len = 0;
  Byte* Buf = nullptr;
  SQLVAR_ResetCol(V, Val.data(), Len, Buf);
  EXPECT_EQ(Bytes(Buf, Buf + Len), Val);
  EXPECT_EQ(SQLVAR_DataBufLen(V, Val.data()), 6);
  std::free(Buf);
}

TEST(NodeRecord, RecordKindsOfANode) {
  TDA_NodeArena A(4);
  TDA_Node* N = A.AllocNode();
  TDesc D({{SQL_LONG, 4}});
  Bytes Row{0, 0, 1, 2, 3, 4};
  PutRecord(N, D.P(), Row.data(), rbtNewRec);
  EXPECT_EQ(Bytes(N->RecordData(), N->RecordData() + N->RecordLen()), Row);
  EXPECT_EQ(N->Arena(), &A);
  PutRecord(N, D.P(), Row.data(), rbtOrigNewRec);
  Row[2] = 9;
  PutRecord(N, D.P(), Row.data(), rbtOrigNewRec);  // an existing original is kept
  EXPECT_EQ(N->CurRecInfo()->OrigNewRecData[2], 1);
  PutRecord(N, D.P(), Row.data(), rbtCurRec);
  EXPECT_EQ(N->CurRecInfo()->CurRecLoadedGEN, 1u);
  PutRecord(N, nullptr, nullptr, rbtCurRec);  // clearing still advances the generation
  EXPECT_EQ(N->CurRecInfo()->CurRecLoadedGEN, 2u);
  N->CurRecInfo()->CurRecLoadedGEN = 65535;
  PutRecord(N, D.P(), Row.data(), rbtCurRec);
  EXPECT_EQ(N->CurRecInfo()->CurRecLoadedGEN, 1u);
  EXPECT_THROW(PutRecord(N, nullptr, nullptr, rbtNewRec), Exception);
  EXPECT_THROW(PutRecord(nullptr, D.P(), Row.data(), rbtNewRec), Exception);
  // Conflicts: one per type and column, purged by type.
  const Bytes Other{0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_NE(
      Node_SetConflict(D.P(), N, D.P(), 0, cntHardValue, cnsUnresolved, Row.data(), Other.data()),
      nullptr);
  EXPECT_EQ(
      Node_SetConflict(D.P(), N, D.P(), 5, cntHardValue, cnsUnresolved, Row.data(), Other.data()),
      nullptr);
  EXPECT_EQ(N->Ext()->ConflictHead[0]->ReplacedDataLen, 2);
  Node_PurgeConflict(N, -1, cntHardValue);
  EXPECT_FALSE(N->HasConflicts());
  FreeNodeDataBuffers(N, true, true);
  EXPECT_EQ(N->RecordData(), nullptr);
  EXPECT_EQ(N->Ext(), nullptr);
  A.FreeNodeSlot(N);
}

// The record kinds a node may be cleared of, the ones it may not, and what a failed pack leaves:
// a caller that clears a kept original would lose the row a rollback restores, and a row that
// cannot be packed must leave every record as it was.
TEST(NodeRecord, ClearingKindsAndFailedPacksLeaveTheRecords) {
  TDA_NodeArena A(4);
  TDA_Node* N = A.AllocNode();
  TDesc D({{SQL_VARYING, 3}});
  const Bytes Good{0, 0, 2, 0, 'o', 'k', 0};
  const Bytes TooLong{0, 0, 9, 0, 'a', 'b', 'c'};
  for (TDA_RecordBufferType K : {rbtNewRec, rbtOldRec, rbtCurRec, rbtOrigNewRec, rbtOrigOldRec})
    PutRecord(N, D.P(), Good.data(), K);
  const Bytes Packed{0, 0, 2, 0, 'o', 'k'};
  struct TKind {
    const char* Name;
    TDA_RecordBufferType Kind;
    bool Clears;
    std::function<Bytes()> Record;
  };
  TDA_CachedRecInfo* CI = N->CurRecInfo();
  ASSERT_NE(CI, nullptr);
  auto Of = [](const Byte* P, Integer L) { return P ? Bytes(P, P + L) : Bytes(); };
  const TKind Kinds[] = {
      {"new", rbtNewRec, false, [&] { return Of(N->RecordData(), N->RecordLen()); }},
      {"orig new", rbtOrigNewRec, false, [&] { return Of(CI->OrigNewRecData, CI->OrigNewRecLen); }},
      {"orig old", rbtOrigOldRec, false, [&] { return Of(CI->OrigOldRecData, CI->OrigOldRecLen); }},
      {"cur", rbtCurRec, true, [&] { return Of(CI->CurRecData, CI->CurRecLen); }},
      {"old", rbtOldRec, true, [&] { return Of(N->OldRecData(), N->OldRecLen()); }},
  };
  for (const TKind& K : Kinds) {
    SCOPED_TRACE(K.Name);
    EXPECT_EQ(K.Record(), Packed);
    // A row with a VARCHAR longer than its column is refused and the record kept; a kept
    // original is not written again at all, so it is not even looked at.
    if (K.Kind == rbtOrigNewRec || K.Kind == rbtOrigOldRec)
      EXPECT_NO_THROW(PutRecord(N, D.P(), TooLong.data(), K.Kind));
    else
      EXPECT_THROW(PutRecord(N, D.P(), TooLong.data(), K.Kind), Exception);
    EXPECT_EQ(K.Record(), Packed);
    if (K.Clears) {
      PutRecord(N, nullptr, Good.data(), K.Kind);
      EXPECT_EQ(K.Record(), Bytes());
    } else {
      EXPECT_THROW(PutRecord(N, D.P(), nullptr, K.Kind), Exception);
      EXPECT_EQ(K.Record(), Packed);
    }
  }
  EXPECT_EQ(N->OldRecLen(), 0);
  EXPECT_EQ(CI->CurRecLen, 0);
  FreeNodeDataBuffers(N, true, true);
  A.FreeNodeSlot(N);
}

// A row read through each variable's own pointers packs as the same row in one buffer does, and
// a record buffer is reused while the packed length stays.
TEST(NodeRecord, PerVariablePointersAndBufferReuse) {
  for (SmallInt Version : {SmallInt(SQLDA_VERSION1), SmallInt(SQLDA_VERSION2)}) {
    SCOPED_TRACE(Version);
    TDesc D({{SQL_LONG, 4}, {SQL_VARYING, 5}, {SQL_SHORT, 2}}, Version);
    Bytes Row{0, 0, 1, 2, 3, 4, 0, 0, 3, 0, 'a', 'b', 'c', 0x77, 0x77, 0xFF, 0xFF, 9, 9};
    const Bytes Packed{0, 0, 1, 2, 3, 4, 0, 0, 3, 0, 'a', 'b', 'c', 0xFF, 0xFF};
    EXPECT_EQ(Pack(D.P(), Row), Packed);
    std::size_t Off = 0;
    for (Integer i = 0; i < 3; ++i) {
      const TDA_VarRef V = TDA_VarRef::At(D.P(), i);
      V.Set_sqlind(reinterpret_cast<ISC_SHORT*>(Row.data() + Off));
      V.Set_sqldata(reinterpret_cast<ISC_SCHAR*>(Row.data() + Off + 2));
      Off += 2u + static_cast<std::size_t>(V.sqllen()) + (i == 1 ? 2u : 0u);
    }
    ASSERT_EQ(Off, Row.size());
    Integer Len = 0;
    Byte* Buf = nullptr;
    ResetRecord(D.P(), nullptr, Len, Buf);
    EXPECT_EQ(Bytes(Buf, Buf + Len), Packed);
    // Same length: the same block; another length: a block of that length.
    Byte* const First = Buf;
    Row[10] = 'x';
    ResetRecord(D.P(), nullptr, Len, Buf);
    EXPECT_EQ(Buf, First);
    EXPECT_EQ(Buf[10], 'x');
    Row[8] = 1;  // one character
    ResetRecord(D.P(), Row.data(), Len, Buf);
    EXPECT_EQ(Len, static_cast<Integer>(Packed.size()) - 2);
    EXPECT_EQ(Bytes(Buf, Buf + Len), (Bytes{0, 0, 1, 2, 3, 4, 0, 0, 1, 0, 'x', 0xFF, 0xFF}));
    std::free(Buf);
  }
}

// Each column keeps one conflict of each type; setting one again rewrites it, and purging a type
// leaves the column's other conflicts.
TEST(NodeRecord, ConflictsPerTypeAndColumn) {
  TDA_NodeArena A(4);
  TDA_Node* N = A.AllocNode();
  TDesc D({{SQL_LONG, 4}, {SQL_VARYING, 4}});
  const Bytes Txt{0, 0, 2, 0, 'h', 'i', 0, 0};
  const Bytes Txt2{0, 0, 3, 0, 'b', 'y', 'e', 0};
  const Bytes Null{0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  auto Count = [&](Integer Col) {
    Integer n = 0;
    for (TDA_ConflictNode* C = N->Ext()->ConflictHead[static_cast<std::size_t>(Col)]; C; C = C->Next)
      ++n;
    return n;
  };
  TDA_ConflictNode* Soft =
      Node_SetConflict(D.P(), N, D.P(), 1, cntSoftValue, cnsUnresolved, Txt.data(), Null.data());
  TDA_ConflictNode* Hard =
      Node_SetConflict(D.P(), N, D.P(), 1, cntHardValue, cnsUnresolved, Null.data(), Txt.data());
  ASSERT_NE(Soft, nullptr);
  ASSERT_NE(Hard, nullptr);
  EXPECT_NE(Soft, Hard);
  EXPECT_EQ(N->Ext()->ConflictHead.size(), 2u);
  EXPECT_EQ(Count(1), 2);
  EXPECT_EQ(Count(0), 0);
  EXPECT_EQ(Bytes(Soft->ConflictDataBuf, Soft->ConflictDataBuf + Soft->ConflictDataLen),
            (Bytes{0, 0, 2, 0, 'h', 'i'}));
  EXPECT_EQ(Soft->ReplacedDataLen, 2);
  EXPECT_EQ(
      Node_SetConflict(D.P(), N, D.P(), 1, cntSoftValue, cnsApplied, Txt2.data(), Txt2.data()),
      Soft);
  EXPECT_EQ(Count(1), 2);
  EXPECT_EQ(Soft->ConflictStatus, cnsApplied);
  EXPECT_EQ(Bytes(Soft->ReplacedDataBuf, Soft->ReplacedDataBuf + Soft->ReplacedDataLen),
            (Bytes{0, 0, 3, 0, 'b', 'y', 'e'}));
  EXPECT_EQ(Node_SetConflict(D.P(), N, D.P(), -1, cntSoftValue, cnsApplied, Txt.data(), Txt.data()),
            nullptr);
  Node_PurgeConflict(N, 0, cntSoftValue);  // nothing there: nothing happens
  Node_PurgeConflict(N, 7, cntSoftValue);  // outside the array: nothing happens
  Node_PurgeConflict(N, 1, cntSoftValue);
  EXPECT_EQ(Count(1), 1);
  EXPECT_EQ(N->Ext()->ConflictHead[1], Hard);
  EXPECT_TRUE(N->HasConflicts());
  Node_PurgeConflict(nullptr, -1, cntHardValue);
  FreeConflictInfo(N);
  EXPECT_FALSE(N->HasConflicts());
  FreeNodeDataBuffers(N, true, true);
  A.FreeNodeSlot(N);
}

// The fetch measures a row once and hands the length on: the record stored must be the one
// the plain store makes, whether the node was made with room for it or it outgrows the block.
TEST(NodeRecord, MeasuredRowStoresTheSameRecord) {
  TDesc D({{SQL_LONG, 4}, {SQL_VARYING, 40}});
  const Bytes Rows[] = {
      {0, 0, 7, 0, 0, 0, 0, 0, 3, 0, 'a', 'b', 'c'},                        // short text
      {0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 5, 0, 'x', 'x', 'x', 'x', 'x'},        // NULL text
      {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 12, 0, 'O', 'r', 'g', 'a', 'n', 'i',   // NULL key,
       'z', 'a', 'c', 'e', ' ', '1'},                                       // longer text
  };
  for (const Bytes& R0 : Rows) {
    Bytes Row = R0;
    Row.resize(2 + 4 + 2 + 2 + 40, 0);
    const Integer Len = GetRecordLen(D.P(), Row.data());
    const Bytes Expected = Pack(D.P(), Row);
    ASSERT_EQ(Len, static_cast<Integer>(Expected.size()));
    for (Integer Room : {Len, Integer(0)}) {
      SCOPED_TRACE(Room);
      TDA_NodeArena A(4);
      TDA_Node* N = A.AllocNode(Room);
      PutNewRecord(N, D.P(), Row.data(), Len);
      EXPECT_EQ(Bytes(N->RecordData(), N->RecordData() + N->RecordLen()), Expected);
      FreeNodeDataBuffers(N, true, true);
      A.FreeNodeSlot(N);
    }
  }
  EXPECT_THROW(PutNewRecord(nullptr, D.P(), Rows[0].data(), 5), Exception);
}

TEST(NodeRecord, ArenaReusesSlotsAndRecordBlocks) {
  TDA_NodeArena A(6);
  EXPECT_EQ(A.RecordOffset(), 20u);  // 14 bytes of node header and the 6-byte key
  TDA_Node* N1 = A.AllocNode(30);
  EXPECT_EQ(TDA_NodeArena::BlockSize(N1), 52u);  // node, key and record, rounded up to 4
  EXPECT_EQ(N1->InlineRoom(), 32);
  A.FreeNodeSlot(N1);
  EXPECT_EQ(A.AllocNode(31), N1);  // a freed block serves the next node of its size
  EXPECT_NE(A.AllocNode(30), N1);
  EXPECT_EQ(TDA_NodeArena::BlockSize(A.AllocNode(0)), 24u);  // an empty record keeps 4 bytes
  const TDA_ArenaRef B = A.AllocBytes(30);
  ASSERT_NE(B, 0u);
  A.FreeBytes(B, 30);
  EXPECT_EQ(A.AllocBytes(30), B);
  EXPECT_EQ(A.AllocBytes(0), 0u);
  EXPECT_EQ(A.Ptr(0), nullptr);
  // A list emptied and filled again with rows of the same sizes takes no new page.
  {
    TDA_NodeArena R(4);
    std::vector<TDA_Node*> Rows;
    auto Fill = [&] {
      for (Integer i = 0; i < 5000; ++i) {
        TDA_Node* N = R.AllocNode(20 + i % 7);
        std::memset(N->NewRecord(20 + i % 7), 0x11, static_cast<std::size_t>(20 + i % 7));
        Rows.push_back(N);
      }
    };
    Fill();
    const std::size_t Held = R.ReservedBytes();
    EXPECT_LT(Held, 5000u * 64u);
    for (TDA_Node* N : Rows) R.FreeNodeSlot(N);
    Rows.clear();
    EXPECT_EQ(R.LiveNodes(), 0);
    Fill();
    EXPECT_EQ(R.ReservedBytes(), Held);
    for (TDA_Node* N : Rows) EXPECT_EQ(N->Ext(), nullptr);  // every record fits its block
  }
  // Links between nodes of many pages survive as 32-bit references.
  std::vector<TDA_Node*> Many;
  for (Integer i = 0; i < 9000; ++i) {
    Many.push_back(A.AllocNode());
    std::memcpy(Many.back()->KeyData(), &i, 4);
    if (i > 0) {
      Many[static_cast<std::size_t>(i) - 1]->SetNext(Many.back());
      Many.back()->SetPrev(Many[static_cast<std::size_t>(i) - 1]);
    }
  }
  Integer k = 0;
  for (TDA_Node* N = Many.front(); N; N = N->Next(), ++k) {
    EXPECT_EQ(N->Arena(), &A);
    EXPECT_EQ(A.NodeAt(TDA_NodeArena::RefOf(N)), N);
    Integer Key;
    std::memcpy(&Key, N->KeyData(), 4);
    ASSERT_EQ(Key, k);
  }
  EXPECT_EQ(k, 9000);
  EXPECT_EQ(Many.back()->Prev(), Many[8998]);
  EXPECT_EQ(Many.front()->Prev(), nullptr);
  EXPECT_EQ(A.LiveNodes(), 9003);  // the 9,000 and the three made above
}

// Record blocks come in size classes: a block freed by a record serves the next record of a
// nearby length, so a long text edited over and over to lengths that seldom repeat (each edit a
// new record and, once, the old record) keeps reusing a few blocks: the pages stay as they are.
TEST(NodeRecord, EditedRecordsReuseTheBlocksOfNearbyLengths) {
  struct TCase {
    Integer Freed, Next;
    bool Reused;
  };
  for (const TCase& C : {TCase{30, 31, true}, TCase{30, 32, true}, TCase{30, 33, false},
                         TCase{64, 65, false}, TCase{3000, 3050, true}, TCase{3000, 3100, false},
                         TCase{16000, 16384, true}, TCase{16384, 16385, false}}) {
    SCOPED_TRACE(testing::Message() << C.Freed << " -> " << C.Next);
    TDA_NodeArena A(4);
    const TDA_ArenaRef B = A.AllocBytes(C.Freed);
    EXPECT_GE(TDA_NodeArena::ByteBlockSize(C.Freed), static_cast<std::size_t>(C.Freed));
    EXPECT_LE(TDA_NodeArena::ByteBlockSize(C.Freed),
              std::max<std::size_t>(static_cast<std::size_t>(C.Freed) * 17 / 16,
                                    static_cast<std::size_t>(C.Freed) + 3));
    std::memset(A.Ptr(B), 0x33, static_cast<std::size_t>(C.Freed));
    A.FreeBytes(B, C.Freed);
    const TDA_ArenaRef R = A.AllocBytes(C.Next);
    EXPECT_EQ(R == B, C.Reused);
    EXPECT_EQ(TDA_NodeArena::SameBlock(C.Freed, C.Next), C.Reused);
    std::memset(A.Ptr(R), 0x44, static_cast<std::size_t>(C.Next));  // the whole record fits
    A.FreeBytes(R, C.Next);
  }

  TDesc D({{SQL_LONG, 4}, {SQL_VARYING, 4000}});
  Bytes Row(2 + 4 + 2 + 2 + 4000, 0);
  auto SetText = [&](Integer Len, Byte Fill) {
    Row[6] = Row[7] = 0;
    Row[8] = static_cast<Byte>(Len & 0xFF);
    Row[9] = static_cast<Byte>(Len >> 8);
    std::memset(Row.data() + 10, Fill, static_cast<std::size_t>(Len));
  };
  TDA_NodeArena A(4);
  TDA_Node* N = A.AllocNode(60);
  SetText(40, 'a');
  PutRecord(N, D.P(), Row.data(), rbtNewRec);
  PutRecord(N, D.P(), Row.data(), rbtOldRec);  // the row as fetched, kept by the first edit
  const std::size_t Fetched = A.ReservedBytes();
  for (Integer Edit = 1; Edit <= 1200; ++Edit) {
    // Lengths that wander over 2,500 .. 3,999 bytes and seldom repeat.
    const Integer Len = 2500 + (Edit * 7919) % 1500;
    SetText(Len, static_cast<Byte>('a' + Edit % 26));
    PutRecord(N, D.P(), Row.data(), rbtNewRec);
    ASSERT_EQ(N->RecordLen(), 10 + Len);
    ASSERT_EQ(N->RecordData()[9 + Len], static_cast<Byte>('a' + Edit % 26));
    if (Edit % 50 == 0) PutRecord(N, D.P(), Row.data(), rbtOldRec);  // a re-read old record
  }
  // At most two blocks of each class the lengths pass through (13 classes of 2,560 .. 4,096
  // bytes: the record and the old record), so two pages and the tails; by exact lengths it
  // was a new block nearly every edit, megabytes.
  EXPECT_LE(A.ReservedBytes() - Fetched, 3 * TDA_NodeArena::PageSize);
  EXPECT_EQ(N->OldRecLen(), 10 + 2500 + (1200 * 7919) % 1500);
  EXPECT_EQ(N->OldRecData()[0], 0);
  FreeNodeDataBuffers(N, true, true);
  A.FreeNodeSlot(N);
}

// Records of every size: inline in the node's block when they fit it (the block was made for
// them and is not larger than a node block may be), else in an arena block of their own (big
// ones in a malloc'ed block) found through the node's side record, its long form.
TEST(NodeRecord, RecordSizesAndTheLongForm) {
  TDA_NodeArena A(2);
  for (const Integer Len : {2, 100, 4000, 16 * 1024, 16 * 1024 + 1, 65534, 65535, 70000}) {
    for (const Integer Room : {Len, 0}) {
      SCOPED_TRACE(testing::Message() << Len << " " << Room);
      TDA_Node* N = A.AllocNode(Room);
      Byte* P = N->NewRecord(Len);
      ASSERT_NE(P, nullptr);
      std::memset(P, 0x5A, static_cast<std::size_t>(Len));
      const bool Inline = std::max<Integer>(Room, 4) >= Len && Len <= 4000;
      EXPECT_EQ(P == reinterpret_cast<Byte*>(N) + A.RecordOffset(), Inline);
      EXPECT_EQ(N->Ext() != nullptr, !Inline);
      EXPECT_EQ(N->RecordLen(), Len);
      EXPECT_EQ(N->RecordData(), P);
      // A side record made later keeps the record where it is.
      N->Extra().OldKeyData = nullptr;
      EXPECT_EQ(N->RecordLen(), Len);
      EXPECT_EQ(N->RecordData(), P);
      // Taken out as a block of its own (the old record of an edit) and put back.
      Integer Taken = 0;
      const TDA_ArenaRef R = N->TakeRecord(Taken);
      EXPECT_EQ(Taken, Len);
      EXPECT_EQ(N->RecordData(), nullptr);
      ASSERT_NE(A.Ptr(R), nullptr);
      EXPECT_EQ(A.Ptr(R)[Len - 1], 0x5A);
      N->SetRecord(R, Taken);
      EXPECT_EQ(N->RecordLen(), Len);
      EXPECT_EQ(N->RecordData()[0], 0x5A);
      EXPECT_EQ(N->RecordData()[Len - 1], 0x5A);
      FreeNodeDataBuffers(N, true, true);
      EXPECT_EQ(N->Ext(), nullptr);  // back to the short form once it holds nothing
      EXPECT_EQ(N->RecordLen(), 0);
      EXPECT_EQ(N->RecordData(), nullptr);
      A.FreeNodeSlot(N);
    }
  }
  // An edit that makes the record longer than its block moves it out; a shorter one brings it
  // back in, and the node needs no side record any more.
  TDA_Node* N = A.AllocNode(8);
  std::memset(N->NewRecord(8), 1, 8);
  EXPECT_EQ(N->Ext(), nullptr);
  std::memset(N->NewRecord(40), 2, 40);
  ASSERT_NE(N->Ext(), nullptr);
  EXPECT_EQ(N->RecordData()[39], 2);
  std::memset(N->NewRecord(6), 3, 6);
  EXPECT_EQ(N->RecordData(), reinterpret_cast<Byte*>(N) + A.RecordOffset());
  N->DropExtraIfEmpty();
  EXPECT_EQ(N->Ext(), nullptr);
  EXPECT_EQ(N->RecordLen(), 6);
  EXPECT_EQ(N->RecordData()[5], 3);
  A.FreeNodeSlot(N);
  // A node freed with a side record still holding data takes it along: the heap holds as many
  // bytes afterwards as before. The first round lets the arena's own tables grow to size.
  for (int Round = 0; Round < 2; ++Round) {
    TDA_Node* N = A.AllocNode();
    const std::size_t Before = LiveHeapBytes();
    N->BlobHead() = NewBlobNode();
    N->Extra().CurRecInfo = new TDA_CachedRecInfo();
    EXPECT_GT(LiveHeapBytes(), Before);
    A.FreeNodeSlot(N);
    if (Round == 1) {
      EXPECT_EQ(LiveHeapBytes(), Before);
    }
  }
}

TEST(NodeRecord, BlobNodeChains) {
  PDA_BlobNode Head = nullptr;
  auto Make = [](Integer Field, ISC_LONG High, ISC_ULONG Low, const char* Text, bool Changed) {
    TDA_BlobNode* B = NewBlobNode();
    B->BlobFieldNo = Field;
    B->BlobID.gds_quad_high = High;
    B->BlobID.gds_quad_low = Low;
    B->BlobSize = static_cast<Integer>(std::strlen(Text));
    B->BlobBuffer = static_cast<Byte*>(std::malloc(std::strlen(Text) + 1));
    std::memcpy(B->BlobBuffer, Text, std::strlen(Text));
    B->BlobBufLen = B->BlobSize;
    B->BlobChanged = Changed;
    return B;
  };
  TDA_BlobNode* A = Make(1, 0, 7, "seven", false);
  TDA_BlobNode* Unposted = Make(2, 0, 0, "draft", true);
  PutBlobNodeIntoList(Head, A, true);  // moved: the source is emptied
  PutBlobNodeIntoList(Head, Unposted, false);
  EXPECT_EQ(A->BlobBuffer, nullptr);
  EXPECT_EQ(A->BlobSize, -1);
  EXPECT_NE(Unposted->BlobBuffer, nullptr);  // copied
  // By id, then by field number; ByBlobIDOnly skips unchanged values of that field.
  ISC_QUAD Seven{0, 7}, Zero{0, 0};
  TDA_BlobNode* F = FindBlobNodeInList(Head, Seven, 99, false);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(std::memcmp(F->BlobBuffer, "seven", 5), 0);
  EXPECT_NE(FindBlobNodeInList(Head, Zero, 2, true), nullptr);
  EXPECT_EQ(FindBlobNodeInList(Head, Zero, 1, true), nullptr);
  EXPECT_NE(FindBlobNodeInList(Head, Zero, 1, false), nullptr);
  // A value stored again for the same field replaces the chain's node.
  TDA_BlobNode* Again = Make(2, 0, 0, "final!", true);
  PutBlobNodeIntoList(Head, Again, true);
  Integer Count = 0;
  for (TDA_BlobNode* B = Head; B; B = B->Next) ++Count;
  EXPECT_EQ(Count, 2);
  TDA_BlobNode* Out = NewBlobNode();
  Out->BlobFieldNo = 2;
  ASSERT_TRUE(GetBlobNodeFromList(Head, true, Out));
  EXPECT_EQ(Out->BlobSize, 6);
  EXPECT_EQ(std::memcmp(Out->BlobBuffer, "final!", 6), 0);
  // Copying an empty value leaves the destination without contents.
  TDA_BlobNode* Empty = ClearBlobNodeData(NewBlobNode());
  TransferBlobNodeData(Empty, Out, false);
  EXPECT_EQ(Out->BlobBuffer, nullptr);
  EXPECT_EQ(Out->BlobSize, -1);
  FreeBlobRefList(Head);
  EXPECT_EQ(Head, nullptr);
  for (TDA_BlobNode* B : {A, Unposted, Again, Out, Empty}) {
    FreeBlobNodeData(B);
    delete B;
  }
}

// Which node of a chain a value is found by: its id first, else its column (with ByBlobIDOnly
// only a changed value, one that has no id yet); a stored value takes over the node it finds.
TEST(NodeRecord, BlobNodeLookupOrderAndMovedContents) {
  PDA_BlobNode Head = nullptr;
  auto Add = [&](Integer Field, ISC_ULONG Low, bool Changed) {
    TDA_BlobNode* B = NewBlobNode();
    B->BlobFieldNo = Field;
    B->BlobID.gds_quad_low = Low;
    B->BlobChanged = Changed;
    B->BlobSize = -1;
    B->Next = Head;
    Head = B;
    return B;
  };
  TDA_BlobNode* F1Id5 = Add(1, 5, false);
  TDA_BlobNode* F2Id6 = Add(2, 6, false);
  TDA_BlobNode* F2New = Add(2, 0, true);
  struct TCase {
    const char* Name;
    ISC_ULONG Id;
    Integer Field;
    bool ByIdOnly;
    TDA_BlobNode* Want;
  };
  const TCase Cases[] = {
      {"by id, whatever the column", 5, 2, false, F1Id5},
      {"by id before the column", 6, 2, true, F2Id6},
      {"unknown id: by column, first in the chain", 9, 2, false, F2New},
      {"zero id: by column", 0, 1, false, F1Id5},
      {"zero id, changed only: none for column 1", 0, 1, true, nullptr},
      {"zero id, changed only: the unposted value", 0, 2, true, F2New},
      {"no such column", 0, 3, false, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FindBlobNodeInList(Head, ISC_QUAD{0, C.Id}, C.Field, C.ByIdOnly), C.Want);
  }
  EXPECT_EQ(FindBlobNodeInList(nullptr, ISC_QUAD{0, 5}, 1, false), nullptr);
  // Moving hands the buffer over as it is and leaves the source empty but its column.
  TDA_BlobNode Src{};
  Src.BlobFieldNo = 1;
  Src.BlobID = ISC_QUAD{0, 5};
  Src.BlobBuffer = static_cast<Byte*>(std::malloc(16));
  Byte* const Buffer = Src.BlobBuffer;
  std::memcpy(Buffer, "abc", 3);
  Src.BlobBufLen = 16;
  Src.BlobSize = 3;
  Src.BlobChanged = true;
  PutBlobNodeIntoList(Head, &Src, true);
  EXPECT_EQ(F1Id5->BlobBuffer, Buffer);
  EXPECT_EQ(F1Id5->BlobBufLen, 16);
  EXPECT_EQ(F1Id5->BlobSize, 3);
  EXPECT_TRUE(F1Id5->BlobChanged);
  EXPECT_EQ(Src.BlobBuffer, nullptr);
  EXPECT_EQ(Src.BlobBufLen, 0);
  EXPECT_EQ(Src.BlobSize, -1);
  EXPECT_FALSE(Src.BlobChanged);
  EXPECT_EQ(Src.BlobFieldNo, 1);
  EXPECT_EQ(Src.BlobID.gds_quad_high, 0);
  EXPECT_EQ(Src.BlobID.gds_quad_low, 0u);
  // Copying gives a buffer of exactly the contents' length; a missing value reports false.
  TDA_BlobNode Out{};
  Out.BlobID = ISC_QUAD{0, 5};
  ASSERT_TRUE(GetBlobNodeFromList(Head, false, &Out));
  EXPECT_NE(Out.BlobBuffer, Buffer);
  EXPECT_EQ(Out.BlobBufLen, 3);
  EXPECT_EQ(std::memcmp(Out.BlobBuffer, "abc", 3), 0);
  TDA_BlobNode Missing{};
  Missing.BlobFieldNo = 7;
  EXPECT_FALSE(GetBlobNodeFromList(Head, false, &Missing));
  FreeBlobNodeData(&Out);
  FreeBlobRefList(Head);
  EXPECT_EQ(Head, nullptr);
}

// How far one value reaches in each form, what a blank value writes, and the packed length of
// one value: a walk that stepped wrongly would read every later column from the wrong place.
TEST(NodeRecord, OneValueWidthsInEachForm) {
  TDesc D({{SQL_VARYING, 5}, {SQL_LONG, 4}});
  XSQLVAR* Vc = &D.P()->sqlvar[0];
  XSQLVAR* Vl = &D.P()->sqlvar[1];
  struct TCase {
    const char* Name;
    XSQLVAR* V;
    Bytes Value;
    std::ptrdiff_t Packed, Row;
    Integer DataBufLen;
  };
  const TCase Cases[] = {
      {"text of 2", Vc, {0, 0, 2, 0, 'a', 'b', 0, 0, 0}, 6, 9, 6},
      {"empty text", Vc, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 4, 9, 4},
      {"NULL text", Vc, {0xFF, 0xFF, 2, 0, 'a', 'b', 0, 0, 0}, 2, 9, 2},
      {"integer", Vl, {0, 0, 1, 2, 3, 4}, 6, 6, 6},
      {"NULL integer", Vl, {0xFF, 0xFF, 1, 2, 3, 4}, 2, 6, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Byte* p = C.Value.data();
    SQLVAR_MovePointer(C.V, p, true);
    EXPECT_EQ(p - C.Value.data(), C.Packed);
    p = C.Value.data();
    SQLVAR_MovePointer(C.V, p, false);
    EXPECT_EQ(p - C.Value.data(), C.Row);
    EXPECT_EQ(SQLVAR_DataBufLen(C.V, C.Value.data()), C.DataBufLen);
    // A blank value is the data area zeroed, the pointer past it; the indicator is not touched.
    Bytes Blank(C.Value.size() - 2 + 1, 0x5A);
    Byte* q = Blank.data();
    SQLVAR_FillBlank(C.V, q);
    EXPECT_EQ(q - Blank.data(), C.Row - 2);
    EXPECT_EQ(Blank.back(), 0x5A);
    EXPECT_TRUE(std::all_of(Blank.begin(), Blank.end() - 1, [](Byte b) { return b == 0; }));
  }
}

// A stored text longer than its column is refused. The refusal must leave what it did not take
// as it was: the refused column of the row keeps its own indicator (a NULL stays NULL, not an
// empty text over stale bytes), and a conflict of a column keeps no record of a value it could
// not store (a new conflict with no value, or an old one holding half of the new pair).
TEST(NodeRecord, ARefusedLongTextLeavesTheRowAndTheConflictsAsTheyWere) {
  TDesc D({{SQL_LONG, 4}, {SQL_VARYING, 3}});
  // Unpacked over a row whose text column is NULL.
  {
    const Bytes Before{0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0};
    Bytes Row = Before;
    const Bytes Bad{0, 0, 9, 0, 0, 0, 0, 0, 9, 0, 'a', 'b', 'c'};
    EXPECT_THROW(GetRecord(D.P(), static_cast<Integer>(Bad.size()), Bad.data(), Row.data()),
                 Exception);
    EXPECT_EQ(Bytes(Row.begin() + 6, Row.end()), Bytes(Before.begin() + 6, Before.end()))
        << "the refused column's indicator was overwritten";
  }
  const Bytes Txt{0, 0, 2, 0, 'h', 'i', 0};
  const Bytes Long{0, 0, 9, 0, 'l', 'o', 'n'};
  struct TCase {
    const char* Name;
    bool Existing;   // the column holds a conflict of the type already
    bool LongFirst;  // the conflicting value is the one too long (else the replaced one)
  };
  const TCase Cases[] = {
      {"new conflict, conflicting value too long", false, true},
      {"new conflict, replaced value too long", false, false},
      {"existing conflict, conflicting value too long", true, true},
      {"existing conflict, replaced value too long", true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeArena A(4);
    TDA_Node* N = A.AllocNode();
    TDA_ConflictNode* Old = nullptr;
    if (C.Existing) {
      Old = Node_SetConflict(D.P(), N, D.P(), 1, cntReturnedValue, cnsUnresolved, Txt.data(),
                             Txt.data());
      ASSERT_NE(Old, nullptr);
    }
    const Bytes& First = C.LongFirst ? Long : Txt;
    const Bytes& Second = C.LongFirst ? Txt : Long;
    EXPECT_THROW(Node_SetConflict(D.P(), N, D.P(), 1, cntReturnedValue, cnsApplied, First.data(),
                                  Second.data()),
                 Exception);
    TDA_ConflictNode* Head = N->Ext() ? N->Ext()->ConflictHead[1] : nullptr;
    if (!C.Existing) {
      EXPECT_EQ(Head, nullptr) << "a conflict without its values was kept";
    } else {
      ASSERT_EQ(Head, Old);
      EXPECT_EQ(Head->Next, nullptr);
      EXPECT_EQ(Head->ConflictStatus, cnsUnresolved);
      const Bytes Packed{0, 0, 2, 0, 'h', 'i'};
      EXPECT_EQ(Bytes(Head->ConflictDataBuf, Head->ConflictDataBuf + Head->ConflictDataLen), Packed);
      EXPECT_EQ(Bytes(Head->ReplacedDataBuf, Head->ReplacedDataBuf + Head->ReplacedDataLen),
                Packed);
    }
    FreeConflictInfo(N);
    FreeNodeDataBuffers(N, true, true);
    A.FreeNodeSlot(N);
  }
}

}  // namespace
