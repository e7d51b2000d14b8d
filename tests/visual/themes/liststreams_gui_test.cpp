// Lists through the component stream, the way a form stores them: the items travel as the
// list's children (in list order, each with its record in "Internal"), the reader makes them by
// class and each joins the list it is read into; image lists keep their design position; the
// global container's kind of container reads its four lists back into the ones it holds.
#include <gtest/gtest.h>

#include "ComponentStreams.h"
#include "PublishedProps.h"
#include "VLKContainer.h"

namespace {

constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Pink = 0xFF00FF;

std::unique_ptr<TBitmap> Solid(Integer W, Integer H, TColor C) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->Canvas()->Brush()->SetColor(C);
  B->Canvas()->FillRect({0, 0, W, H});
  return B;
}

// Writes Out as a root component and reads it into In; answers the stream's bytes as text.
std::string RoundTrip(TComponent* Out, TComponent* In) {
  TMemoryStream M;
  TWriter(&M).WriteRootComponent(Out);
  M.SetPosition(0);
  TReader(&M).ReadRootComponent(In);
  const auto* P = static_cast<const char*>(M.Memory());
  return std::string(P, P + M.Size());
}

void AddLines(TVLKStringList& L, const String& Name, Word Ident, std::vector<String> Lines) {
  auto* I = L.Items(L.Add());
  I->SetDescription(Name);
  I->SetIdent(Ident);
  for (const String& S : Lines) I->GetList()->Add(S);
}

TEST(ListFormStreams, ContainersCarryTheirItemsInListOrder) {
  for (bool AsText : {false, true}) {
    SCOPED_TRACE(AsText);
    TVLKStringList Out(nullptr);
    Out.SetSaveAsText(AsText);
    Out.SetDefaultCompressed(true);
    AddLines(Out, u"first", 0, {u"a", u"b"});
    AddLines(Out, u"second", 7, {});
    AddLines(Out, u"třetí", 65535, {u"c"});
    Out.Move(2, 0);  // list order differs from creation order
    TVLKStringList In(nullptr);
    const std::string Text = RoundTrip(&Out, &In);

    EXPECT_TRUE(In.SaveAsText() == AsText);
    EXPECT_TRUE(In.DefaultCompressed());
    ASSERT_EQ(In.Count(), 3);
    const struct {
      const Char* Name;
      Word Ident;
      const Char* Lines;
    } Want[] = {{u"třetí", 65535, u"c\r\n"}, {u"first", 0, u"a\r\nb\r\n"}, {u"second", 7, u""}};
    for (Integer i = 0; i < 3; ++i) {
      TVLKStringListItem* I = In.Items(i);
      EXPECT_EQ(I->Owner(), &In);
      EXPECT_EQ(I->ListIndex(), i);
      EXPECT_EQ(I->Description(), Want[i].Name);
      EXPECT_EQ(I->Ident(), Want[i].Ident);
      EXPECT_EQ(I->GetList()->Text(), Want[i].Lines);
    }
    // The record carries description and identifier; they are not stored a second time, and
    // the design-time About is published but never stored.
    EXPECT_EQ(Text.find("Description"), std::string::npos);
    EXPECT_EQ(Text.find("About"), std::string::npos);
    EXPECT_NE(GetPropInfo(&In, u"About"), nullptr);
    EXPECT_EQ(Text.find("AsText") != std::string::npos, AsText);
  }

  // A wave list keeps its items and settings the same way.
  TVLKWaveList Waves(nullptr);
  Waves.Items(Waves.Add())->SetDescription(u"ding");
  TVLKWaveList WavesIn(nullptr);
  RoundTrip(&Waves, &WavesIn);
  ASSERT_EQ(WavesIn.Count(), 1);
  EXPECT_EQ(WavesIn.Items(0)->Description(), u"ding");
  EXPECT_TRUE(WavesIn.Items(0)->Empty());
}

TEST(ListFormStreams, ImageListsCarryEntriesAndDesignPosition) {
  TVLKImageList Out(nullptr);
  Out.SetDefaultPixelFormat(spf8bit);
  auto* A = Out.Items(Out.Add());
  A->SetWidth(4);
  A->SetHeight(4);
  A->SetMasked(true);
  A->SetDescription(u"glyphs");
  auto G1 = Solid(4, 4, Red), G2 = Solid(4, 4, Green);
  A->AddMasked(G1.get(), Pink);
  A->AddMasked(G2.get(), Pink);
  auto* B = Out.Items(Out.Add());
  B->SetAllocBy(2);
  struct {
    Integer Info;
    bool Stored;
  } Positions[] = {{0, false}, {(40 << 16) | 24, true}, {static_cast<Integer>(0xFFFF0000u), true}};
  for (const auto& P : Positions) {
    SCOPED_TRACE(P.Info);
    Out.SetDesignInfo(P.Info);
    TVLKImageList In(nullptr);
    const std::string Text = RoundTrip(&Out, &In);
    EXPECT_EQ(In.DesignInfo(), P.Info);
    EXPECT_EQ(Text.find("Left") != std::string::npos, (P.Info & 0xFFFF) != 0);
    EXPECT_EQ(Text.find("Top") != std::string::npos, P.Stored);
    EXPECT_EQ(In.DefaultPixelFormat(), spf8bit);
    // The platform list's own count is the entry count too.
    TCustomImageList* Platform = &In;
    ASSERT_EQ(Platform->Count(), 2);
    TVLKImageListItem* S = In.Items(0);
    EXPECT_EQ(S->Owner(), &In);
    EXPECT_EQ(S->Description(), u"glyphs");
    EXPECT_TRUE(S->Masked());
    ASSERT_EQ(S->Count(), 2);
    EXPECT_EQ(S->GetColorAtPoint({1, 1}, 0), Red);
    EXPECT_EQ(S->GetColorAtPoint({1, 1}, 1), Green);
    EXPECT_TRUE(In.IsValidItem(0, 1));
    EXPECT_EQ(In.Items(1)->AllocBy(), 2);
    EXPECT_EQ(In.Items(1)->Width(), 16);
    EXPECT_EQ(In.Items(1)->Count(), 0);
  }
}

TEST(ListFormStreams, BitmapListEntriesComeBackWithTheirSettings) {
  TVLKBitmapList Out(nullptr);
  auto* E = Out.Items(Out.Add());
  auto Pic = Solid(3, 2, Green);
  E->SetBitmap(Pic.get());
  E->SetPixelFormat(spf8bit);
  E->SetIdent(12);
  Out.Add();  // an empty entry stays an empty entry
  TVLKBitmapList In(nullptr);
  RoundTrip(&Out, &In);
  TCustomImageList* Platform = &In;
  ASSERT_EQ(Platform->Count(), 2);
  EXPECT_EQ(In.Items(0)->PixelFormat(), spf8bit);
  EXPECT_EQ(In.Items(0)->Ident(), 12);
  EXPECT_EQ(In.Dimensions(0, 0), 3);
  EXPECT_EQ(In.GetColorAtPoint({2, 1}, 0, 0), Green);
  EXPECT_FALSE(In.IsValidItem(1, 0));
}

TEST(ListFormStreams, ContainerReadsItsListsBackIntoTheOnesItHolds) {
  TVLKContainer Out(nullptr);
  Out.BitmapList()->Add();
  Out.ImageList()->Add();
  Out.ImageList()->Add();
  AddLines(*Out.StringList(), u"s", 1, {u"x"});
  Out.WaveList()->Add();
  TVLKContainer In(nullptr);
  TVLKStringList* Held = In.StringList();
  RoundTrip(&Out, &In);
  EXPECT_EQ(In.ComponentCount(), 4);  // no second list of any kind
  EXPECT_EQ(In.StringList(), Held);
  EXPECT_EQ(In.BitmapList()->Count(), 1);
  EXPECT_EQ(In.ImageList()->Count(), 2);
  EXPECT_EQ(In.WaveList()->Count(), 1);
  ASSERT_EQ(In.StringList()->Count(), 1);
  EXPECT_EQ(In.StringList()->Items(0)->GetList()->Text(), u"x\r\n");
}

}  // namespace
