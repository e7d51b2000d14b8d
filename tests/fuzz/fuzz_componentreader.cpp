// Fuzz target: the component reader on arbitrary bytes. The first byte picks the reader's
// buffer size; the rest is read once as a component (published, nested, set and defined
// properties, children) and once as a run of values to skip. Any failure must be an exception
// rooted in Exception; besides memory errors, a stream that reads must write back to a stream
// that reads the same.
#include <cstdint>

#include "ComponentStreams.h"
#include "FuzzInput.h"
#include "PublishedProps.h"

namespace {

enum TFuzzKind { fkOne, fkTwo, fkThree };
MORVELT_ENUM_NAMES(TFuzzKind, u"fkOne", u"fkTwo", u"fkThree")

class TFuzzPart : public TPersistent {
  MORVELT_CLASS_PROPS(TFuzzPart, TPersistent)
public:
  Int64 Big() const { return FBig; }
  void SetBig(Int64 V) { FBig = V; }

private:
  Int64 FBig = 0;
};

class TFuzzThing : public TComponent {
  MORVELT_CLASS_PROPS(TFuzzThing, TComponent)
public:
  using TComponent::TComponent;
  Integer Count() const { return FCount; }
  void SetCount(Integer V) { FCount = V; }
  TFuzzKind Kind() const { return FKind; }
  void SetKind(TFuzzKind V) { FKind = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  const String& Text() const { return FText; }
  void SetText(const String& V) { FText = V; }
  Set<TFuzzKind, 8> Kinds() const { return FKinds; }
  void SetKinds(Set<TFuzzKind, 8> V) { FKinds = V; }
  Char Letter() const { return FLetter; }
  void SetLetter(Char V) { FLetter = V; }
  TFuzzPart* Part() const { return const_cast<TFuzzPart*>(&FPart); }
  void SetPart(TFuzzPart*) {}
  std::vector<Byte> Data;
  std::vector<String> Items;

protected:
  void DefineProperties(TFiler* Filer) override {
    Filer->DefineBinaryProperty(
        u"Data",
        [this](TStream* S) {
          Data.resize(static_cast<std::size_t>(S->Size()));
          if (!Data.empty()) S->ReadBuffer(Data.data(), S->Size());
        },
        [this](TStream* S) { S->WriteBuffer(Data.data(), static_cast<Int64>(Data.size())); },
        !Data.empty());
    Filer->DefineProperty(
        u"Items",
        [this](TReader* R) {
          R->ReadListBegin();
          while (!R->EndOfList()) Items.push_back(R->ReadString());
          R->ReadListEnd();
        },
        [this](TWriter* W) {
          W->WriteListBegin();
          for (const String& I : Items) W->WriteString(I);
          W->WriteListEnd();
        },
        !Items.empty());
  }

private:
  Integer FCount = 0;
  TFuzzKind FKind = fkOne;
  double FRatio = 0;
  String FText;
  Set<TFuzzKind, 8> FKinds;
  Char FLetter = 0;
  TFuzzPart FPart;
};

}  // namespace

MORVELT_PUBLISHED(TFuzzPart, Published<&TFuzzPart::Big, &TFuzzPart::SetBig>(u"Big", u"Int64"))
MORVELT_PUBLISHED(TFuzzThing,
                  Published<&TFuzzThing::Count, &TFuzzThing::SetCount>(u"Count", u"Integer"),
                  Published<&TFuzzThing::Kind, &TFuzzThing::SetKind>(u"Kind", u"TFuzzKind"),
                  Published<&TFuzzThing::Ratio, &TFuzzThing::SetRatio>(u"Ratio", u"Double"),
                  Published<&TFuzzThing::Text, &TFuzzThing::SetText>(u"Text", u"String"),
                  Published<&TFuzzThing::Kinds, &TFuzzThing::SetKinds>(u"Kinds", u"TFuzzKinds"),
                  Published<&TFuzzThing::Letter, &TFuzzThing::SetLetter>(u"Letter", u"Char"),
                  Published<&TFuzzThing::Part, &TFuzzThing::SetPart>(u"Part", u"TFuzzPart"))

namespace {

// Root "R" with one child "C", as the reader finds children by name.
struct TTree {
  TFuzzThing Root{nullptr};
  TFuzzThing* Child = new TFuzzThing(&Root);
  TTree() {
    Root.SetName(u"R");
    Child->SetName(u"C");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 64 * 1024) return 0;
  const Integer BufSize = 1 + Data[0] % 64;
  TMemoryStream In;
  In.WriteBuffer(Data + 1, static_cast<Int64>(Size - 1));

  bool Read = false;
  TTree Tree;
  try {
    In.SetPosition(0);
    TReader(&In, BufSize).ReadRootComponent(&Tree.Root);
    Read = true;
  } catch (const Exception&) {
  }
  if (Read) {
    // What was read writes and reads back to the same values.
    TMemoryStream Out;
    TWriter(&Out).WriteRootComponent(&Tree.Root);
    TTree Again;
    Out.SetPosition(0);
    TReader(&Out).ReadRootComponent(&Again.Root);
    FUZZ_CHECK(Again.Root.Count() == Tree.Root.Count());
    FUZZ_CHECK(Again.Root.Text() == Tree.Root.Text());
    FUZZ_CHECK(Again.Root.Data == Tree.Root.Data);
    FUZZ_CHECK(Again.Root.Items == Tree.Root.Items);
    FUZZ_CHECK(Again.Child->Part()->Big() == Tree.Child->Part()->Big());
  }

  try {
    In.SetPosition(0);
    TReader R(&In, BufSize);
    for (int i = 0; i < 1000; ++i) R.SkipValue();
  } catch (const Exception&) {
  }
  return 0;
}
