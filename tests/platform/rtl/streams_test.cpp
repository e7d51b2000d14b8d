// Streams: memory, bytes, string and file streams; exact transfers and copying.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Classes.h"
#include "CodePages.h"
#include "SysUtils.h"

namespace {

// Hands out at most Chunk bytes per Read, as pipes and sockets do.
class TTrickleStream : public TMemoryStream {
public:
  explicit TTrickleStream(Integer AChunk) : Chunk(AChunk) {}
  using TMemoryStream::Read;
  Integer Read(void* Buffer, Integer Count) override {
    return TMemoryStream::Read(Buffer, Count < Chunk ? Count : Chunk);
  }
  Integer Chunk;
};

// A fixed block of memory: reads work, writes do not.
class TFixedStream : public TCustomMemoryStream {
public:
  TFixedStream(void* P, Int64 N) { SetPointer(P, N); }
};

std::string TempName(const char* Tag) {
  return "/tmp/morvelt_st_" + std::to_string(::getpid()) + "_" + Tag;
}

}  // namespace

TEST(MemoryStream, WriteReadSeekAndSize) {
  TMemoryStream M;
  M.WriteBuffer("hello", 5);
  EXPECT_EQ(M.Size(), 5);
  EXPECT_EQ(M.Position(), 5);
  EXPECT_EQ(M.Capacity(), 0x2000);  // grows in 8 KiB steps
  EXPECT_EQ(M.Seek(-2, soEnd), 3);
  char B[8] = {};
  EXPECT_EQ(M.Read(B, 8), 2);
  EXPECT_EQ(std::string(B, 2), "lo");
  EXPECT_EQ(M.Read(B, 8), 0);

  // A write after a seek past the end leaves zero bytes in the gap.
  M.SetPosition(8);
  M.WriteBuffer("!", 1);
  EXPECT_EQ(M.Size(), 9);
  EXPECT_EQ(std::memcmp(M.Memory(), "hello\0\0\0!", 9), 0);

  // Shrinking moves a position beyond the new end to the end; growing again reads zeros.
  M.SetSize(3);
  EXPECT_EQ(M.Position(), 3);
  M.SetSize(6);
  EXPECT_EQ(std::memcmp(M.Memory(), "hel\0\0\0", 6), 0);
  M.Clear();
  EXPECT_EQ(M.Size(), 0);
  EXPECT_EQ(M.Position(), 0);
  EXPECT_EQ(M.Memory(), nullptr);
}

TEST(Stream, ShortTransfersRaise) {
  TMemoryStream M;
  M.WriteBuffer("abc", 3);
  M.SetPosition(1);
  char B[4] = {};
  try {
    M.ReadBuffer(B, 3);
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), u"Stream read error");
  }
  M.SetPosition(0);
  M.ReadBuffer(B, 0);  // nothing asked, nothing read
  EXPECT_EQ(M.Position(), 0);

  char Fixed[4] = {'w', 'x', 'y', 'z'};
  TFixedStream F(Fixed, 4);
  try {
    F.WriteBuffer("q", 1);
    FAIL();
  } catch (const EWriteError& E) {
    EXPECT_EQ(E.Message(), u"Stream write error");
  }

  // A stream that delivers in pieces satisfies an exact read.
  TTrickleStream T(2);
  T.WriteBuffer("123456789", 9);
  T.SetPosition(0);
  char Out[9];
  T.ReadBuffer(Out, 9);
  EXPECT_EQ(std::string(Out, 9), "123456789");
}

TEST(Stream, CopyFrom) {
  TMemoryStream Src;
  std::string Big(100000, '\0');
  for (std::size_t I = 0; I < Big.size(); ++I) Big[I] = static_cast<char>(I * 7);
  Src.WriteBuffer(Big.data(), static_cast<Integer>(Big.size()));

  TMemoryStream All;
  EXPECT_EQ(All.CopyFrom(&Src, 0), 100000);  // 0: the whole source from its start
  EXPECT_EQ(std::memcmp(All.Memory(), Big.data(), Big.size()), 0);

  Src.SetPosition(99990);
  TMemoryStream Part;
  EXPECT_EQ(Part.CopyFrom(&Src, 10), 10);
  EXPECT_EQ(std::memcmp(Part.Memory(), Big.data() + 99990, 10), 0);
  Src.SetPosition(99995);
  EXPECT_THROW(Part.CopyFrom(&Src, 10), EReadError);
}

TEST(BytesAndStringStreams, ContentAndCodePages) {
  TBytesStream B(TBytes{1, 2, 3});
  EXPECT_EQ(B.Size(), 3);
  EXPECT_EQ(B.Position(), 0);
  B.Seek(0, soEnd);
  Byte Four = 4;
  B.WriteBuffer(&Four, 1);
  EXPECT_EQ(B.Bytes(), (TBytes{1, 2, 3, 4}));  // exactly Size bytes
  TBytes Into(6, 0);
  B.SetPosition(1);
  EXPECT_EQ(B.Read(Into, 2, 10), 3);
  EXPECT_EQ(Into, (TBytes{0, 0, 2, 3, 4, 0}));

  TStringStream S(u"Kůň", CP_UTF8);
  EXPECT_EQ(S.Size(), 5);
  EXPECT_EQ(S.DataString(), u"Kůň");
  S.Seek(0, soEnd);
  S.WriteString(u" běží");
  EXPECT_EQ(S.DataString(), u"Kůň běží");
  S.SetPosition(0);
  EXPECT_EQ(S.ReadString(1), u"K");

  TStringStream A(u"Kůň");  // the system ANSI page (1250) by default
  EXPECT_EQ(A.Size(), 3);
  EXPECT_EQ(A.DataString(), u"Kůň");
  A.SetPosition(1);
  EXPECT_EQ(A.ReadString(100), u"ůň");

  // A string list saved into a string stream reads back through DataString, and the other way.
  TStringList L;
  L.Add(u"Žluťoučký");
  TStringStream Saved;
  L.SaveToStream(&Saved);
  EXPECT_EQ(Saved.DataString(), u"Žluťoučký\r\n");
  TStringStream Text(u"kůň\r\núpěl");
  L.LoadFromStream(&Text);
  EXPECT_EQ(L.Strings(1), u"úpěl");
}

TEST(FileStream, CreateOpenSeekAndErrors) {
  std::string Path = TempName("file");
  {
    TFileStream F(Utf8ToString(Path), fmCreate);
    F.WriteBuffer("abcdef", 6);
    EXPECT_EQ(F.Size(), 6);
  }
  {
    // Both separators are path separators.
    String Windowsy = Utf8ToString(Path);
    Windowsy[Windowsy.rfind(u'/')] = u'\\';
    TFileStream F(Windowsy, fmOpenReadWrite | fmShareDenyNone);
    F.Seek(2, soBeginning);
    F.WriteBuffer("XY", 2);
    EXPECT_EQ(F.Position(), 4);
    // 64-bit positions: a sparse file beyond 4 GiB.
    const Int64 Far = (Int64(1) << 32) + 10;
    F.SetSize(Far);
    EXPECT_EQ(F.Size(), Far);
    EXPECT_EQ(F.Seek(-1, soEnd), Far - 1);
    F.SetSize(6);
    EXPECT_EQ(F.Position(), 6);
  }
  {
    TFileStream F(Utf8ToString(Path), fmOpenRead);
    char B[6];
    F.ReadBuffer(B, 6);
    EXPECT_EQ(std::string(B, 6), "abXYef");
    EXPECT_EQ(F.Write("z", 1), 0);  // opened for reading only
    EXPECT_THROW(F.WriteBuffer("z", 1), EWriteError);
    EXPECT_THROW(F.ReadBuffer(B, 1), EReadError);
  }
  {
    // Exclusive sharing keeps a second opener out while the first is open.
    TFileStream First(Utf8ToString(Path), fmOpenRead | fmShareExclusive);
    EXPECT_THROW(TFileStream(Utf8ToString(Path), fmOpenRead | fmShareDenyWrite), EFOpenError);
    TFileStream Unlocked(Utf8ToString(Path), fmOpenRead | fmShareDenyNone);
  }
  TFileStream Again(Utf8ToString(Path), fmOpenRead | fmShareDenyWrite);
  std::remove(Path.c_str());

  String Missing = Utf8ToString(TempName("missing"));
  try {
    TFileStream F(Missing, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.Message(), u"Cannot open file " + Missing);
  }
  String NoFolder = Utf8ToString(TempName("nofolder") + "/x.txt");
  try {
    TFileStream F(NoFolder, fmCreate);
    FAIL();
  } catch (const EFCreateError& E) {
    EXPECT_EQ(E.Message(), u"Cannot create file " + NoFolder);
  }
  EXPECT_THROW(TFileStream(u"/tmp", fmOpenRead), EFOpenError);  // a folder is no file

  // A memory stream loads every byte of another stream, however few.
  for (const std::string& Bytes : {std::string(), std::string("x"), std::string("xy"),
                                  std::string(4097, 'z')}) {
    TMemoryStream From;
    From.WriteBuffer(Bytes.data(), static_cast<Integer>(Bytes.size()));
    From.SetPosition(0);
    TMemoryStream To;
    To.LoadFromStream(&From);
    ASSERT_EQ(To.Size(), static_cast<Int64>(Bytes.size()));
    EXPECT_EQ(std::string(static_cast<const char*>(To.Memory()), Bytes.size()), Bytes);
  }

  // Memory streams load and save files.
  TMemoryStream M;
  M.WriteBuffer("data", 4);
  M.SaveToFile(Utf8ToString(Path));
  TMemoryStream R;
  R.LoadFromFile(Utf8ToString(Path));
  EXPECT_EQ(R.Size(), 4);
  EXPECT_EQ(std::memcmp(R.Memory(), "data", 4), 0);
  std::remove(Path.c_str());
}
