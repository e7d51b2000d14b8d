// Containers: the standard item record byte by byte, the list file and stream forms, the file
// routines, the wave and string lists, and damaged files (a stream error, never a read past the
// end or an allocation from a garbage count).
#include <gtest/gtest.h>

#include "ComponentStreams.h"
#include "ExceptionText.h"
#include "TestSandbox.h"
#include "VLKContainers.h"
#include "VLKStreamUtils.h"

using testsupport::MessageOf;
using testsupport::TempDir;

namespace {

TBytes Bytes(TMemoryStream& M) {
  const Byte* P = static_cast<const Byte*>(M.Memory());
  return TBytes(P, P + M.Size());
}

Integer I32(const TBytes& B, std::size_t At) {
  return static_cast<Integer>(B[At] | B[At + 1] << 8 | B[At + 2] << 16 |
                              static_cast<Cardinal>(B[At + 3]) << 24);
}

TBytes ReadFile(const std::string& Name) {
  TFileStream F(S(Name), fmOpenRead);
  TBytes B(static_cast<std::size_t>(F.Size()));
  if (!B.empty()) F.ReadBuffer(B.data(), static_cast<Int64>(B.size()));
  return B;
}

void WriteFile(const std::string& Name, const TBytes& B) {
  TFileStream F(S(Name), fmCreate);
  if (!B.empty()) F.WriteBuffer(B.data(), static_cast<Int64>(B.size()));
}

// A small PCM wave image.
TBytes WaveImage() {
  std::string W = "RIFF....WAVEfmt ";
  auto Put = [&W](Cardinal V, int N) {
    for (int i = 0; i < N; ++i) W += static_cast<char>(V >> (8 * i));
  };
  Put(16, 4);
  Put(1, 2);
  Put(1, 2);
  Put(8000, 4);
  Put(8000, 4);
  Put(1, 2);
  Put(8, 2);
  W += "data";
  Put(4, 4);
  W += "\x10\x20\x30\x40";
  Cardinal Riff = static_cast<Cardinal>(W.size() - 8);
  for (int i = 0; i < 4; ++i) W[4 + i] = static_cast<char>(Riff >> (8 * i));
  return TBytes(W.begin(), W.end());
}

void FillStrings(TVLKStringList& L,
                 std::initializer_list<std::pair<const char*, const char*>> Items) {
  for (auto& [Name, Text] : Items) {
    auto* I = L.Items(L.Add());
    I->SetDescription(S(Name));
    I->GetList()->SetText(S(Text));
  }
}

}  // namespace

TEST(ListItemRecord, StandardPartByteByByte) {
  struct Case {
    const char* Name;
    bool Compressed;
    const char* Description;
    Word Ident;
    TBytes Expected;
  } Cases[] = {
      {"nothing set", false, "", 0, {0}},
      {"compressed only", true, "", 0, {ITF_COMPRESSED}},
      {"description", false, "Ab", 0, {ITF_DESCRIPTION, 2, 'A', 'b'}},
      {"identifier", false, "", 0x1234, {ITF_IDENT, 0x34, 0x12, 0, 0}},
      {"all three",
       true,
       "x",
       7,
       {ITF_COMPRESSED | ITF_DESCRIPTION | ITF_IDENT, 1, 'x', 7, 0, 0, 0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TVLKListItem I(nullptr);
    I.SetCompressed(C.Compressed);
    I.SetDescription(S(C.Description));
    I.SetIdent(C.Ident);
    TMemoryStream M;
    I.WriteStd(&M);
    EXPECT_EQ(Bytes(M), C.Expected);
    TVLKListItem R(nullptr);
    R.SetDescription(u"old");
    R.SetIdent(99);
    M.SetPosition(0);
    EXPECT_EQ(R.ReadStd(&M), C.Expected[0]);
    EXPECT_EQ(R.Description(), S(C.Description));
    EXPECT_EQ(R.Ident(), C.Ident);
    EXPECT_EQ(R.Compressed(), C.Compressed);
  }
}

TEST(ListItemRecord, DescriptionInAnsiAndIdentifierLowBits) {
  // A description in the ANSI page: one byte per Czech letter.
  TVLKListItem I(nullptr);
  I.SetDescription(u"Žluť");
  TMemoryStream M;
  I.WriteStd(&M);
  TBytes B = Bytes(M);
  ASSERT_EQ(B.size(), 6u);
  EXPECT_EQ(B[1], 4);
  TVLKListItem R(nullptr);
  M.SetPosition(0);
  R.ReadStd(&M);
  EXPECT_EQ(R.Description(), u"Žluť");

  // An identifier stored as 32 bits above 65535 keeps its low 16 bits.
  TMemoryStream N;
  stWriteByte(&N, ITF_IDENT);
  stWriteInteger(&N, 0x12345);
  N.SetPosition(0);
  R.ReadStd(&N);
  EXPECT_EQ(R.Ident(), 0x2345);
}

TEST(ListItemRecord, LongDescriptionIsCutAtACharacter) {
  struct Case {
    const char* Name;
    String Text;
    std::size_t Stored;
  } Cases[] = {
      {"255 bytes fit", String(255, u'a'), 255},
      {"256 bytes are cut", String(256, u'a'), 255},
      {"many letters", String(400, u'ř'), 255},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TVLKListItem I(nullptr);
    I.SetDescription(C.Text);
    TMemoryStream M;
    I.WriteStd(&M);
    TBytes B = Bytes(M);
    ASSERT_GE(B.size(), 2u);
    EXPECT_EQ(B[1], C.Stored);
    EXPECT_EQ(B.size(), 2 + C.Stored);  // the length byte tells the truth
    TVLKListItem R(nullptr);
    M.SetPosition(0);
    R.ReadStd(&M);
    EXPECT_EQ(R.Description(), C.Text.substr(0, C.Stored));
  }
}

TEST(Containers, SuffixesAndIdentifiers) {
  struct Case {
    TVLKListItemClassType Kind;
    const char16_t* Plain;
    const char16_t* Dotted;
  } Cases[] = {
      {icImageList, u"iml", u".iml"}, {icBitmap, u"bmp", u".bmp"},
      {icWave, u"wav", u".wav"},      {icStringList, u"txt", u".txt"},
      {icGeneric, u"*", u".*"},       {icImageListItem, u"bmp", u".bmp"},
      {icInvalid, u"", u""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(VLKICGetItemSuffix(C.Kind, false), C.Plain);
    EXPECT_EQ(VLKICGetItemSuffix(C.Kind, true), C.Dotted);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(VLKListIdent(icWave).Bytes), 9),
            std::string("\x08VLKWVL30"));
}

TEST(Containers, ListManagementAndChangeCounts) {
  TVLKStringList L(nullptr);
  int Changes = 0;
  L.SetOnChange([&](TObject*) { ++Changes; });
  EXPECT_TRUE(L.Empty());
  FillStrings(L, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  EXPECT_EQ(Changes, 3);
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.ItemByName(u"b")->ListIndex(), 1);
  EXPECT_EQ(L.ItemByName(u"B"), nullptr);  // names compare exactly
  L.Move(0, 2);
  EXPECT_EQ(L.Items(2)->Description(), u"a");
  L.Move(1, 1);  // nothing
  EXPECT_EQ(Changes, 4);
  L.Delete(0);
  EXPECT_EQ(L.Count(), 2);
  EXPECT_THROW(L.Items(2), EListError);
  EXPECT_THROW(L.Delete(-1), EListError);
  // An item freed by someone else leaves the list.
  L.Items(0)->Free();
  EXPECT_EQ(L.Count(), 1);
  L.Clear();
  EXPECT_TRUE(L.Empty());

  // An item's change reaches the container's handler with the item as sender.
  TObject* Sender = nullptr;
  L.SetOnChange([&](TObject* O) { Sender = O; });
  Integer i = L.Add();
  L.Items(i)->Change();
  EXPECT_EQ(Sender, L.Items(i));
}

TEST(Containers, AssignCopiesItemsAndRefusesOtherKinds) {
  TVLKStringList A(nullptr), B(nullptr);
  A.SetDefaultCompressed(true);
  FillStrings(A, {{"one", "x\ny"}, {"two", "z"}});
  A.Items(1)->SetIdent(5);
  int Changes = 0;
  B.SetOnChange([&](TObject*) { ++Changes; });
  B.Assign(&A);
  EXPECT_EQ(Changes, 1);
  ASSERT_EQ(B.Count(), 2);
  EXPECT_TRUE(B.DefaultCompressed());
  EXPECT_EQ(B.Items(0)->GetList()->Text(), A.Items(0)->GetList()->Text());
  EXPECT_EQ(B.Items(1)->Ident(), 5);
  EXPECT_NE(B.Items(0), A.Items(0));
  TVLKWaveList W(nullptr);
  EXPECT_THROW(W.Assign(&A), EConvertError);
  // An item takes an item of its own kind or, for a string-list item, a string list; anything
  // else is refused by name and leaves the item as it was.
  TVLKStringListItem* Item = B.Items(0);
  TStringList Lines;
  Lines.SetText(u"p\nq");
  Item->Assign(&Lines);
  EXPECT_EQ(Item->GetList()->Text(), Lines.Text());
  W.Items(W.Add())->SetDescription(u"wave");
  EXPECT_EQ(MessageOf([&] { Item->Assign(W.Items(0)); }),
            u"Cannot assign a TVLKWaveListItem to a TVLKStringListItem");
  EXPECT_EQ(MessageOf([&] { W.Items(0)->Assign(Item); }),
            u"Cannot assign a TVLKStringListItem to a TVLKWaveListItem");
  EXPECT_EQ(Item->GetList()->Text(), Lines.Text());
  EXPECT_EQ(W.Items(0)->Description(), u"wave");
}

// A container added to itself takes a copy of each item it held once.
TEST(Containers, AddListOfItselfDoublesTheItems) {
  TVLKStringList A(nullptr);
  FillStrings(A, {{"one", "1"}, {"two", "2"}});
  A.AddList(&A);
  ASSERT_EQ(A.Count(), 4);
  EXPECT_EQ(A.Items(2)->Description(), u"one");
  EXPECT_EQ(A.Items(3)->GetList()->Text(), A.Items(1)->GetList()->Text());
  EXPECT_NE(A.Items(3), A.Items(1));
}

TEST(Containers, SourceChangeDiscardsPayloadsExceptWhileLoading) {
  TVLKStringList L(nullptr);
  FillStrings(L, {{"a", "1"}});
  int Changes = 0;
  L.SetOnChange([&](TObject*) { ++Changes; });
  L.SetSource(sdComponent);  // same value: nothing
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(L.Items(0)->GetList()->Count(), 1);
  L.BeginLoading();
  L.SetSource(sdFile);
  EXPECT_EQ(L.Items(0)->GetList()->Count(), 1);
  L.EndLoading();
  L.SetSource(sdPath);
  EXPECT_EQ(L.Items(0)->GetList()->Count(), 0);
  EXPECT_EQ(L.Source(), sdPath);
}

TEST(ContainerFiles, LayoutOffsetsAndRoundTrip) {
  TempDir Dir;
  TVLKStringList L(nullptr);
  FillStrings(L, {{"first", "alpha"}, {"", "beta\ngamma"}, {"third", ""}});
  L.SaveToFile(S(Dir.Sub("list.sll")));
  TBytes B = ReadFile(Dir.Sub("list.sll"));
  ASSERT_GT(B.size(), 25u);
  EXPECT_EQ(std::string(B.begin(), B.begin() + 9), std::string("\x08VLKSLL30"));
  EXPECT_EQ(I32(B, 9), 3);
  EXPECT_EQ(I32(B, 13), 13 + 4 * 3);  // the first record follows the table
  // Every offset points at a record: reading each one alone gives that item.
  std::vector<Integer> Offsets;
  Integer Count = 0;
  EXPECT_EQ(VLKListGetFileType(S(Dir.Sub("list.sll")), Count, &Offsets), icStringList);
  EXPECT_EQ(Count, 3);
  ASSERT_EQ(Offsets.size(), 3u);
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_EQ(Offsets[static_cast<std::size_t>(i)], I32(B, 13 + 4 * static_cast<std::size_t>(i)));
    TVLKStringListItem One(nullptr);
    EXPECT_TRUE(VLKListGetItemFromFile(S(Dir.Sub("list.sll")), icStringList, nullptr, i, &One));
    EXPECT_EQ(One.Description(), L.Items(i)->Description());
    EXPECT_EQ(One.GetList()->Text(), L.Items(i)->GetList()->Text());
  }
  TVLKStringList R(nullptr);
  R.LoadFromFile(S(Dir.Sub("list.sll")));
  ASSERT_EQ(R.Count(), 3);
  EXPECT_EQ(R.Items(1)->GetList()->Text(), L.Items(1)->GetList()->Text());
  EXPECT_TRUE(R.Items(2)->Empty());

  // An empty list: the identifier and four zero bytes.
  TVLKWaveList E(nullptr);
  E.SaveToFile(S(Dir.Sub("empty.wvl")));
  TBytes EB = ReadFile(Dir.Sub("empty.wvl"));
  EXPECT_EQ(EB, TBytes({8, 'V', 'L', 'K', 'W', 'V', 'L', '3', '0', 0, 0, 0, 0}));
}

TEST(ContainerFiles, KindsAndWrongFiles) {
  TempDir Dir;
  TVLKWaveList W(nullptr);
  W.Add();
  W.SaveToFile(S(Dir.Sub("w.wvl")));
  WriteFile(Dir.Sub("iml.bin"), {8, 'V', 'L', 'K', 'I', 'M', 'L', '3', '0', 0, 0, 0, 0});
  WriteFile(Dir.Sub("junk.bin"), {'h', 'e', 'l', 'l', 'o'});
  Integer Count = 7;
  EXPECT_EQ(VLKListGetFileType(S(Dir.Sub("iml.bin")), Count, nullptr), icImageList);
  EXPECT_EQ(Count, 0);
  EXPECT_EQ(VLKListGetFileType(S(Dir.Sub("junk.bin")), Count, nullptr), icInvalid);
  EXPECT_EQ(Count, -1);

  // A wave-list file read into a string list fails before the list is cleared.
  TVLKStringList L(nullptr);
  FillStrings(L, {{"keep", "me"}});
  EXPECT_EQ(MessageOf([&] { L.LoadFromFile(S(Dir.Sub("w.wvl"))); }),
            u"TVLKStringList: Cannot open file " + S(Dir.Sub("w.wvl")));
  EXPECT_EQ(L.Count(), 1);
  // Reading an item from a file of another kind raises; without offsets a stream gives false.
  TVLKStringListItem I(nullptr);
  EXPECT_THROW(VLKListGetItemFromFile(S(Dir.Sub("w.wvl")), icStringList, nullptr, 0, &I),
               Exception);
  TMemoryStream M;
  EXPECT_FALSE(VLKListGetItemFromStream(&M, nullptr, 0, &I));
  EXPECT_THROW(L.LoadFromFile(S(Dir.Sub("missing.sll"))), EFOpenError);
}

TEST(ContainerStreams, StreamFormHasNoIdentifierOrTable) {
  TVLKWaveList W(nullptr);
  TBytes Image = WaveImage();
  TBytesStream WS(Image);
  auto* A = W.Items(W.Add());
  A->Wave()->LoadFromStream(&WS);
  A->SetDescription(u"beep");
  auto* Empty = W.Items(W.Add());
  Empty->SetIdent(3);
  W.Items(W.Add())->Assign(A);
  W.Items(2)->SetCompressed(true);
  TMemoryStream M;
  W.SaveToStream(&M);
  TBytes B = Bytes(M);
  EXPECT_EQ(I32(B, 0), 3);
  EXPECT_EQ(B[4], ITF_DESCRIPTION | ITF_DATA);  // the first record follows the count
  TVLKWaveList R(nullptr);
  M.SetPosition(0);
  R.LoadFromStream(&M);
  EXPECT_EQ(M.Position(), M.Size());
  ASSERT_EQ(R.Count(), 3);
  EXPECT_EQ(R.Items(0)->Wave()->Size(), static_cast<Int64>(Image.size()));
  EXPECT_TRUE(R.Items(1)->Empty());  // an empty wave: no data bit, no block
  EXPECT_EQ(R.Items(1)->WriteFlag(), ITF_IDENT);
  EXPECT_TRUE(R.Items(2)->Compressed());
  EXPECT_EQ(R.Items(2)->Wave()->Size(), static_cast<Int64>(Image.size()));
}

TEST(ContainerStreams, SaveAsTextKeepsLinesInFilesAndStreamsButNotInForms) {
  TempDir Dir;
  TVLKStringList L(nullptr);
  L.SetSaveAsText(true);
  FillStrings(L, {{"t", "one\ntwo"}});
  // Files and streams carry the lines.
  TMemoryStream M;
  L.SaveToStream(&M);
  TVLKStringList R(nullptr);
  M.SetPosition(0);
  R.LoadFromStream(&M);
  EXPECT_EQ(R.Items(0)->GetList()->Count(), 2);
  L.SaveToFile(S(Dir.Sub("t.sll")));
  TVLKStringList F(nullptr);
  F.LoadFromFile(S(Dir.Sub("t.sll")));
  EXPECT_EQ(F.Items(0)->GetList()->Count(), 2);

  // A form keeps them in "AsText" only: "Internal" has no data bit.
  auto* Item = L.Items(0);
  Item->SetName(u"Item0");
  TMemoryStream Form;
  {
    TWriter W(&Form);
    W.WriteProperties(Item);
  }
  TBytes FB = Bytes(Form);
  std::string Text(FB.begin(), FB.end());
  EXPECT_NE(Text.find("AsText"), std::string::npos);
  std::size_t At = Text.find("Internal");
  ASSERT_NE(At, std::string::npos);
  // Name, vaBinary, 32-bit size, then the record: its flag byte has only the description bit.
  EXPECT_EQ(static_cast<Byte>(Text[At + 8 + 5]), ITF_DESCRIPTION);
  TVLKStringList Back(nullptr);
  auto* BI = Back.Items(Back.Add());
  Back.SetSaveAsText(true);
  Form.SetPosition(0);
  {
    TReader Rd(&Form);
    Rd.ReadProperties(BI);
  }
  EXPECT_EQ(BI->GetList()->Text(), Item->GetList()->Text());
  EXPECT_EQ(BI->Description(), u"t");
}

TEST(ContainerStreams, DamagedStreamsRaiseStreamErrors) {
  // A good stream of one string item, then damaged copies of it.
  TVLKStringList L(nullptr);
  FillStrings(L, {{"name", "text"}});
  TMemoryStream M;
  L.SaveToStream(&M);
  TBytes Good = Bytes(M);
  struct Case {
    const char* Name;
    TBytes Data;
  } Cases[] = {
      {"empty", {}},
      {"short count", {1, 0}},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 0}},
      {"cut inside a record", TBytes(Good.begin(), Good.begin() + 8)},
      {"description longer than the stream", {1, 0, 0, 0, ITF_DESCRIPTION, 200, 'a'}},
      {"line block longer than the stream", {1, 0, 0, 0, ITF_DATA, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytesStream S(C.Data);
    TVLKStringList R(nullptr);
    EXPECT_THROW(R.LoadFromStream(&S), EReadError);
  }
}

TEST(ContainerFiles, DamagedOffsetTables) {
  TempDir Dir;
  // A count whose table does not fit the file, and an offset outside it.
  WriteFile(Dir.Sub("big.sll"),
            {8, 'V', 'L', 'K', 'S', 'L', 'L', '3', '0', 0xFF, 0xFF, 0xFF, 0x7F});
  WriteFile(Dir.Sub("off.sll"),
            {8, 'V', 'L', 'K', 'S', 'L', 'L', '3', '0', 1, 0, 0, 0, 0xFF, 0, 0, 0, 0});
  TVLKStringListItem I(nullptr);
  Integer Count;
  std::vector<Integer> Offsets;
  EXPECT_THROW(VLKListGetFileType(S(Dir.Sub("big.sll")), Count, &Offsets), EReadError);
  EXPECT_THROW(VLKListGetItemFromFile(S(Dir.Sub("off.sll")), icStringList, nullptr, 0, &I),
               EReadError);
  EXPECT_THROW(VLKListGetItemFromFile(S(Dir.Sub("off.sll")), icStringList, nullptr, 1, &I),
               EListError);
  TVLKStringList L(nullptr);
  EXPECT_THROW(L.LoadFromFile(S(Dir.Sub("big.sll"))), EReadError);
}
