// Component streams: every value type round-trips through small and default buffers, components
// with published, nested and defined properties come back as written, and broken streams fail
// with EReadError instead of reading past their end.
#include <gtest/gtest.h>

#include <cstring>

#include "ComponentStreamBytes.h"
#include "ComponentStreams.h"
#include "PublishedProps.h"
#include "SysUtils.h"

using testsupport::U8;

namespace {

enum TTone { tnSoft, tnLoud };
MORVELT_ENUM_NAMES(TTone, u"tnSoft", u"tnLoud")
enum TMark { mkA, mkB, mkC };
MORVELT_ENUM_NAMES(TMark, u"mkA", u"mkB", u"mkC")

class TPadding : public TPersistent {
  MORVELT_CLASS_PROPS(TPadding, TPersistent)
public:
  Integer Left() const { return FLeft; }
  void SetLeft(Integer V) { FLeft = V; }

private:
  Integer FLeft = 0;
};

class TWidget : public TComponent {
  MORVELT_CLASS_PROPS(TWidget, TComponent)
public:
  using TComponent::TComponent;
  ~TWidget() override { delete FPadding; }
  Integer Width() const { return FWidth; }
  void SetWidth(Integer V) { FWidth = V; }
  TTone Tone() const { return FTone; }
  void SetTone(TTone V) { FTone = V; }
  double Scale() const { return FScale; }
  void SetScale(double V) { FScale = V; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& V) { FCaption = V; }
  Set<TMark, 8> Marks() const { return FMarks; }
  void SetMarks(Set<TMark, 8> V) { FMarks = V; }
  TPadding* Padding() const { return FPadding; }
  void SetPadding(TPadding*) {}

  // Not properties: kept through DefineProperties.
  std::vector<Byte> Blob;
  std::vector<String> Lines;

protected:
  void DefineProperties(TFiler* Filer) override {
    TComponent::DefineProperties(Filer);
    Filer->DefineBinaryProperty(
        u"Blob",
        [this](TStream* S) {
          Blob.resize(static_cast<std::size_t>(S->Size()));
          if (!Blob.empty()) S->ReadBuffer(Blob.data(), S->Size());
        },
        [this](TStream* S) { S->WriteBuffer(Blob.data(), static_cast<Int64>(Blob.size())); },
        !Blob.empty());
    Filer->DefineProperty(
        u"Lines",
        [this](TReader* R) {
          R->ReadListBegin();
          while (!R->EndOfList()) Lines.push_back(R->ReadString());
          R->ReadListEnd();
        },
        [this](TWriter* W) {
          W->WriteListBegin();
          for (const String& L : Lines) W->WriteString(L);
          W->WriteListEnd();
        },
        !Lines.empty());
  }

private:
  Integer FWidth = 100;
  TTone FTone = tnSoft;
  double FScale = 1;
  String FCaption;
  Set<TMark, 8> FMarks;
  TPadding* FPadding = new TPadding;
};

}  // namespace

MORVELT_PUBLISHED(TPadding, Published<&TPadding::Left, &TPadding::SetLeft>(u"Left", u"Integer"))
MORVELT_PUBLISHED(TWidget,
                  Published<&TWidget::Width, &TWidget::SetWidth>(u"Width", u"Integer").Default(100),
                  Published<&TWidget::Tone, &TWidget::SetTone>(u"Tone", u"TTone").Default(tnSoft),
                  Published<&TWidget::Scale, &TWidget::SetScale>(u"Scale", u"Double").Default(1.0),
                  Published<&TWidget::Caption, &TWidget::SetCaption>(u"Caption", u"String"),
                  Published<&TWidget::Marks, &TWidget::SetMarks>(u"Marks", u"TMarks").Default(0),
                  Published<&TWidget::Padding, &TWidget::SetPadding>(u"Padding", u"TPadding"))

namespace {

std::vector<Byte> Bytes(TMemoryStream& S) {
  const auto* P = static_cast<const Byte*>(S.Memory());
  return std::vector<Byte>(P, P + S.Size());
}

TEST(ComponentStreams, ValuesRoundTripAcrossBufferBoundaries) {
  const Int64 Ints[] = {0,     -128,       127,           128,          -129,      32767,    -32768,
                        32768, 2147483647, -2147483648LL, 2147483648LL, INT64_MIN, INT64_MAX};
  std::vector<Byte> Big(10000);
  for (std::size_t i = 0; i < Big.size(); ++i) Big[i] = static_cast<Byte>(i * 7);
  for (Integer BufSize : {1, 7, 4096}) {
    SCOPED_TRACE(BufSize);
    TMemoryStream S;
    {
      TWriter W(&S, BufSize);
      W.WriteListBegin();
      for (Int64 I : Ints) W.WriteInteger(I);
      W.WriteListEnd();
      W.WriteFloat(-0.1);
      W.WriteString(u"Příliš žluťoučký");
      W.WriteString(u"");
      W.WriteIdent(u"tnLoud");
      W.WriteBoolean(true);
      W.WriteBoolean(false);
      W.WriteBinary(Big);
      W.WriteSet({u"mkA", u"mkC"});
      W.WriteCollectionBegin();
      W.WritePropName(u"Left");
      W.WriteInteger(5);
      W.WritePropName(u"");
      W.WriteListEnd();
      W.WriteNil();
    }
    const Int64 Written = S.Size();
    S.SetPosition(0);
    {
      TReader R(&S, BufSize);
      R.ReadListBegin();
      for (Int64 I : Ints) EXPECT_EQ(R.ReadInt64(), I);
      R.ReadListEnd();
      EXPECT_EQ(R.ReadFloat(), -0.1);
      EXPECT_EQ(R.ReadString(), u"Příliš žluťoučký");
      EXPECT_EQ(R.ReadString(), u"");
      EXPECT_EQ(R.ReadIdent(), u"tnLoud");
      EXPECT_TRUE(R.ReadBoolean());
      EXPECT_FALSE(R.ReadBoolean());
      EXPECT_EQ(R.ReadBinary(), Big);
      EXPECT_EQ(R.ReadSet(), (std::vector<String>{u"mkA", u"mkC"}));
      R.ReadCollectionBegin();
      EXPECT_EQ(R.ReadPropName(), u"Left");
      EXPECT_EQ(R.ReadInteger(), 5);
      EXPECT_EQ(R.ReadPropName(), u"");
      EXPECT_TRUE(R.EndOfList());
      R.ReadListEnd();
      EXPECT_EQ(R.NextValue(), vaNil);
    }
    // The reader gave back what it had buffered but not taken: only the vaNil byte is left.
    EXPECT_EQ(S.Position(), Written - 1);
  }
  // Integers take their smallest form: type byte + 1, 2, 4 or 8 bytes.
  for (auto [V, Size] : {std::pair<Int64, Int64>{-128, 2}, {200, 3}, {-40000, 5}, {1LL << 40, 9}}) {
    TMemoryStream S;
    TWriter(&S).WriteInteger(V);
    EXPECT_EQ(S.Size(), Size) << V;
  }
}

TEST(ComponentStreams, ComponentsComeBackWithPublishedNestedAndDefinedProperties) {
  TWidget Root(nullptr);
  Root.SetName(u"Root");
  Root.SetWidth(250);
  Root.SetTone(tnLoud);
  Root.SetScale(0.75);
  Root.SetCaption(u"Nastavení");
  Root.SetMarks({mkB, mkC});
  Root.Padding()->SetLeft(4);
  Root.Blob = {1, 2, 0, 255};
  Root.Lines = {u"a", u"č"};
  auto* Child = new TWidget(&Root);
  Child->SetName(u"Child");
  Child->SetCaption(u"inner");

  TMemoryStream S;
  TWriter(&S).WriteRootComponent(&Root);

  TWidget Copy(nullptr);
  auto* CopyChild = new TWidget(&Copy);
  CopyChild->SetName(u"Child");
  S.SetPosition(0);
  TReader(&S).ReadRootComponent(&Copy);
  EXPECT_EQ(Copy.Width(), 250);
  EXPECT_EQ(Copy.Tone(), tnLoud);
  EXPECT_EQ(Copy.Scale(), 0.75);
  EXPECT_EQ(Copy.Caption(), u"Nastavení");
  EXPECT_TRUE(Copy.Marks() == (Set<TMark, 8>{mkB, mkC}));
  EXPECT_EQ(Copy.Padding()->Left(), 4);
  EXPECT_EQ(Copy.Blob, Root.Blob);
  EXPECT_EQ(Copy.Lines, Root.Lines);
  EXPECT_EQ(CopyChild->Caption(), u"inner");
  EXPECT_EQ(CopyChild->Width(), 100);
  EXPECT_TRUE(CopyChild->Blob.empty());

  // Defaults and empty defined properties are left out: a fresh widget is its header, the
  // caption, the padding and the end markers.
  TWidget Fresh(nullptr);
  TMemoryStream F;
  TWriter(&F).WriteComponent(&Fresh);
  const std::vector<Byte> Got = Bytes(F);
  const std::string Text(Got.begin(), Got.end());
  EXPECT_EQ(Text.find("Width"), std::string::npos);
  EXPECT_EQ(Text.find("Blob"), std::string::npos);
  EXPECT_NE(Text.find("Caption"), std::string::npos);
}

TEST(ComponentStreams, BrokenStreamsRaiseReadErrors) {
  TWidget Root(nullptr);
  Root.SetCaption(u"x");
  Root.Blob = {9, 9, 9};
  TMemoryStream S;
  TWriter(&S).WriteRootComponent(&Root);
  const std::vector<Byte> Full = Bytes(S);

  // Every truncation fails cleanly.
  for (std::size_t Len = 0; Len < Full.size(); ++Len) {
    TMemoryStream T;
    if (Len) T.WriteBuffer(Full.data(), static_cast<Int64>(Len));
    T.SetPosition(0);
    TWidget Into(nullptr);
    EXPECT_THROW(TReader(&T).ReadRootComponent(&Into), EReadError) << Len;
  }

  auto Read = [](const std::vector<Byte>& Data) {
    TMemoryStream T;
    T.WriteBuffer(Data.data(), static_cast<Int64>(Data.size()));
    T.SetPosition(0);
    TWidget Into(nullptr);
    try {
      TReader(&T).ReadRootComponent(&Into);
    } catch (const EReadError& E) {
      return E.Message();
    }
    return String(u"(no error)");
  };
  std::vector<Byte> BadSignature = Full;
  BadSignature[0] = 'X';
  EXPECT_EQ(Read(BadSignature), u"Invalid stream format");

  TMemoryStream U;
  {
    TWriter W(&U);
    W.WriteSignature();
    W.WriteComponentHeader(u"TWidget", u"W");
    W.WritePropName(u"Height");
    W.WriteInteger(3);
  }
  EXPECT_EQ(Read(Bytes(U)), u"Error reading W.Height: Property Height does not exist");

  TMemoryStream Huge;  // a string claiming four gigabytes
  {
    TWriter W(&Huge);
    W.WriteSignature();
    W.WriteComponentHeader(u"TWidget", u"W");
    W.WritePropName(u"Caption");
    W.WriteValue(vaString);
    const Byte Count[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    W.Write(Count, 4);
  }
  EXPECT_EQ(Read(Bytes(Huge)), u"Stream read error");

  TMemoryStream Kind;  // a string where the width's integer belongs
  {
    TWriter W(&Kind);
    W.WriteSignature();
    W.WriteComponentHeader(u"TWidget", u"W");
    W.WritePropName(u"Width");
    W.WriteString(u"wide");
  }
  EXPECT_EQ(Read(Bytes(Kind)), u"Invalid property value");

  TMemoryStream Other;
  {
    TWriter W(&Other);
    W.WriteSignature();
    W.WriteComponentHeader(u"TPadding", u"W");
  }
  EXPECT_EQ(Read(Bytes(Other)), u"Stream holds a TPadding where a TWidget was expected");
}

// A list whose entries are unnamed child components, kept in its own order: written through
// GetChildren, owned by a holder other than the list (GetChildOwner), and added to the list by
// the entry's own ReadState. The entry's class name is longer than 14 characters, so its length
// byte is no value type.
class TShelf;
class TShelvedVolumeItem : public TComponent {
  MORVELT_CLASS_PROPS(TShelvedVolumeItem, TComponent)
public:
  using TComponent::TComponent;
  const String& Title() const { return FTitle; }
  void SetTitle(const String& V) {
    if (V == u"poison") throw EReadError(u"poisoned");
    FTitle = V;
  }
  void ReadState(TReader* Reader) override;

private:
  String FTitle;
};

class TShelf : public TComponent {
  MORVELT_CLASS(TShelf, TComponent)
public:
  explicit TShelf(TComponent* AOwner) : TComponent(AOwner), Holder(new TComponent(nullptr)) {}
  ~TShelf() override { delete Holder; }
  std::vector<TShelvedVolumeItem*> Books;
  TComponent* Holder;
  void GetChildren(const TGetChildProc& Proc, TComponent*) override {
    for (TShelvedVolumeItem* B : Books) Proc(B);
  }
  TComponent* GetChildOwner() override { return Holder; }
};

void TShelvedVolumeItem::ReadState(TReader* Reader) {
  TComponent::ReadState(Reader);
  if (auto* Shelf = dynamic_cast<TShelf*>(Reader->Parent())) Shelf->Books.push_back(this);
}

}  // namespace

MORVELT_PUBLISHED(TShelvedVolumeItem,
                  Published<&TShelvedVolumeItem::Title, &TShelvedVolumeItem::SetTitle>(u"Title",
                                                                                       u"String"))

namespace {

TEST(ComponentStreams, ChildrenComeFromGetChildrenAndAreMadeByClassWhenMissing) {
  RegisterComponentClass<TShelvedVolumeItem>();
  TShelf Out(nullptr);
  for (const Char* T : {u"first", u"second", u"third"}) {
    auto* B = new TShelvedVolumeItem(Out.Holder);
    B->SetTitle(T);
    Out.Books.push_back(B);
  }
  std::swap(Out.Books[0], Out.Books[2]);  // the list's order, not the owner's
  TMemoryStream S;
  TWriter(&S).WriteRootComponent(&Out);

  TShelf In(nullptr);
  S.SetPosition(0);
  TReader(&S).ReadRootComponent(&In);
  ASSERT_EQ(In.Books.size(), 3u);
  const Char* Want[] = {u"third", u"second", u"first"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(In.Books[i]->Title(), Want[i]);
    EXPECT_EQ(In.Books[i]->Owner(), In.Holder);  // the child owner, not the shelf
  }
  EXPECT_EQ(In.ComponentCount(), 0);

  // A child whose class has no factory cannot be made.
  TMemoryStream U;
  {
    TWriter W(&U);
    W.WriteSignature();
    W.WriteComponentHeader(u"TShelf", u"");
    W.WritePropName(String());
    W.WriteComponentHeader(u"TWidget", u"");
    W.WritePropName(String());
    W.WriteListEnd();
    W.WriteListEnd();
  }
  TShelf None(nullptr);
  U.SetPosition(0);
  try {
    TReader(&U).ReadRootComponent(&None);
    ADD_FAILURE() << "read a child of a class without factory";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), u"Component TWidget not found");
  }
  EXPECT_EQ(None.Holder->ComponentCount(), 0);

  // A made child whose reading fails is freed again, the ones before it stay.
  Out.Books[1]->SetTitle(u"ok");
  TMemoryStream P;
  {
    TWriter W(&P);
    W.WriteSignature();
    W.WriteComponentHeader(u"TShelf", u"");
    W.WritePropName(String());
    for (const Char* T : {u"kept", u"poison"}) {
      W.WriteComponentHeader(u"TShelvedVolumeItem", u"");
      W.WritePropName(u"Title");
      W.WriteString(T);
      W.WritePropName(String());
      W.WriteListEnd();
    }
    W.WriteListEnd();
  }
  TShelf Half(nullptr);
  P.SetPosition(0);
  EXPECT_THROW(TReader(&P).ReadRootComponent(&Half), EReadError);
  ASSERT_EQ(Half.Holder->ComponentCount(), 1);
  EXPECT_EQ(static_cast<TShelvedVolumeItem*>(Half.Holder->Components(0))->Title(), u"kept");
  UnRegisterClass(TShelvedVolumeItem::StaticClass());
  EXPECT_EQ(GetComponentFactory(TShelvedVolumeItem::StaticClass()), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Component references.
namespace {

// A component that refers to others and records what it saw while it was being loaded.
class TPointer : public TComponent {
  MORVELT_CLASS_PROPS(TPointer, TComponent)
public:
  explicit TPointer(TComponent* AOwner) : TComponent(AOwner) {}
  TComponent* Target() const { return FTarget; }
  void SetTarget(TComponent* V) {
    if (FromStream() && !ProbeRead) TargetBeforeProbe = true;
    FTarget = V;
  }
  TPointer* Peer() const { return FPeer; }
  void SetPeer(TPointer* V) { FPeer = V; }
  // What the component's state was when the reference arrived and when Loaded ran.
  bool ProbeRead = false;
  bool TargetBeforeProbe = false;
  bool FixupsWhileLoading = false;
  bool FixupsInLoaded = true;
  TComponent* TargetInLoaded = nullptr;
  int LoadedCount = 0;

protected:
  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCount;
    FixupsInLoaded = ComponentState().Contains(csFixups);
    TargetInLoaded = FTarget;
  }
  void DefineProperties(TFiler* Filer) override {
    TComponent::DefineProperties(Filer);
    // Read right after the references: the component waits for them meanwhile.
    Filer->DefineProperty(
        u"Probe",
        [this](TReader* R) {
          R->ReadBoolean();
          ProbeRead = true;
          FixupsWhileLoading = ComponentState().Contains(csFixups) && IsLoading();
        },
        [](TWriter* W) { W->WriteBoolean(true); }, true);
  }

private:
  bool FromStream() const { return ComponentState().Contains(csReading); }
  TComponent* FTarget = nullptr;
  TPointer* FPeer = nullptr;
};

}  // namespace

MORVELT_PUBLISHED(TPointer,
                  Published<&TPointer::Target, &TPointer::SetTarget>(u"Target", u"TComponent"),
                  Published<&TPointer::Peer, &TPointer::SetPeer>(u"Peer", u"TPointer"))

namespace {

struct TPointerClasses {
  TPointerClasses() {
    RegisterComponentClass<TPointer>();
    RegisterComponentClass<TComponent>();
  }
  ~TPointerClasses() {
    UnRegisterClass(TPointer::StaticClass());
    UnRegisterClass(TComponent::StaticClass());
  }
};

TComponent* Named(TComponent* Owner, const Char* Name, bool Pointer = false) {
  TComponent* C = Pointer ? new TPointer(Owner) : new TComponent(Owner);
  C->SetName(Name);
  return C;
}

TEST(ComponentReferences, TravelByNameAndResolveWhenTheRootIsRead) {
  TPointerClasses Classes;
  // Each case: where the target lives (the form, the form itself, another module of the
  // program, a component written after the holder); the name the stream carries.
  struct TCase {
    const char* What;
    int Target;  // 0 sibling before, 1 sibling after, 2 the root, 3 a module's component
    const char* Written;
  } Cases[] = {{"sibling written before", 0, "Before"},
               {"sibling written after", 1, "After"},
               {"the root itself", 2, "Form1"},
               {"a component of another module", 3, "Module1.Conn"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TComponent App(nullptr);
    TComponent* Module = Named(&App, u"Module1");
    TComponent* Conn = Named(Module, u"Conn");
    TComponent* Form = Named(&App, u"Form1");
    TComponent* Before = Named(Form, u"Before");
    auto* Holder = static_cast<TPointer*>(Named(Form, u"Holder", true));
    TComponent* After = Named(Form, u"After");
    TComponent* Targets[] = {Before, After, Form, Conn};
    Holder->SetTarget(Targets[C.Target]);
    Holder->SetPeer(Holder);
    TMemoryStream S;
    TWriter(&S).WriteRootComponent(Form);
    const std::string Bytes(static_cast<const char*>(S.Memory()),
                            static_cast<std::size_t>(S.Size()));
    EXPECT_NE(Bytes.find(std::string(1, vaIdent) + char(std::strlen(C.Written)) + C.Written),
              std::string::npos);

    // Read into an empty form of another name: the components are made by their classes.
    TComponent* Copy = Named(&App, u"Form2");
    S.SetPosition(0);
    TReader(&S).ReadRootComponent(Copy);
    auto* Read = static_cast<TPointer*>(Copy->FindComponent(u"Holder"));
    ASSERT_NE(Read, nullptr);
    TComponent* Want[] = {Copy->FindComponent(u"Before"), Copy->FindComponent(u"After"), Copy,
                          Conn};
    ASSERT_NE(Want[C.Target], nullptr);
    EXPECT_EQ(Read->Target(), Want[C.Target]);
    EXPECT_EQ(Read->Peer(), Read);
    // Set after everything was read, with csFixups meanwhile, and Loaded once after that.
    EXPECT_FALSE(Read->TargetBeforeProbe);
    EXPECT_TRUE(Read->FixupsWhileLoading);
    EXPECT_EQ(Read->LoadedCount, 1);
    EXPECT_FALSE(Read->FixupsInLoaded);
    EXPECT_EQ(Read->TargetInLoaded, Want[C.Target]);
    EXPECT_FALSE(Read->ComponentState().Contains(csLoading));
    EXPECT_FALSE(Read->ComponentState().Contains(csFixups));
  }
}

TEST(ComponentReferences, WhatCannotBeFoundAgainIsNotWrittenAndWhatIsMissingIsReported) {
  TPointerClasses Classes;
  TComponent App(nullptr);
  TComponent* Form = Named(&App, u"Form1");
  auto* Holder = static_cast<TPointer*>(Named(Form, u"Holder", true));
  // An unnamed component and one without owner cannot be found again: not written.
  TComponent Loose(nullptr);
  Loose.SetName(u"Loose");
  for (TComponent* T : {new TComponent(Form), static_cast<TComponent*>(&Loose)}) {
    Holder->SetTarget(T);
    EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(Form), u"Target"));
  }
  Holder->SetTarget(nullptr);

  // A name that resolves to nothing, or to a component of the wrong class, is reported after
  // the root has loaded; the rest of the form is there.
  struct TCase {
    const Char* Prop;
    const Char* Name;
    const Char* Message;
  } Cases[] = {
      {u"Target", u"Gone", u"Unresolved reference to Gone from Holder.Target"},
      // An owner that is there without the component (a module that is not there yet is no
      // error: the reference waits for it, componentfixups_test.cpp).
      {u"Target", u"Plain.Conn", u"Unresolved reference to Plain.Conn from Holder.Target"},
      {u"Peer", u"Plain", u"Unresolved reference to Plain from Holder.Peer"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Name));
    TMemoryStream S;
    {
      TWriter W(&S);
      W.WriteSignature();
      W.WriteComponentHeader(u"TComponent", u"Form1");
      W.WritePropName(String());
      W.WriteComponentHeader(u"TComponent", u"Plain");
      W.WritePropName(String());
      W.WriteListEnd();
      W.WriteComponentHeader(u"TPointer", u"Holder");
      W.WritePropName(C.Prop);
      W.WriteIdent(C.Name);
      W.WritePropName(String());
      W.WriteListEnd();
      W.WriteListEnd();
    }
    TComponent Into(nullptr);
    S.SetPosition(0);
    try {
      TReader(&S).ReadRootComponent(&Into);
      ADD_FAILURE() << "an unresolved reference was dropped silently";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    auto* Read = static_cast<TPointer*>(Into.FindComponent(u"Holder"));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->LoadedCount, 1);
    EXPECT_FALSE(Read->ComponentState().Contains(csFixups));
    EXPECT_FALSE(Read->ComponentState().Contains(csLoading));
  }
}

}  // namespace

namespace {

// The component of that name anywhere in Root's ownership.
TComponent* FindAnyOwned(TComponent* Root, const String& Name) {
  for (Integer i = 0; i < Root->ComponentCount(); ++i) {
    TComponent* C = Root->Components(i);
    if (SameText(C->Name(), Name)) return C;
    if (TComponent* Inner = FindAnyOwned(C, Name)) return Inner;
  }
  return nullptr;
}

// A component that owns components of its own (and names no other owner for them) gets them
// back as its own, at every depth, and the module written again is the same stream.
TEST(ComponentStreams, OwnedComponentsComeBackWithTheirOwnerAtEveryDepth) {
  RegisterComponentClass<TComponent>();
  struct TCase {
    const char* Name;
    std::vector<std::pair<const Char*, const Char*>> Owned;  // name, owner's name ("" = root)
  };
  const std::vector<TCase> Cases{
      {"one level", {{u"Group", u""}, {u"Item", u"Group"}}},
      {"two levels", {{u"Group", u""}, {u"Sub", u"Group"}, {u"Item", u"Sub"}}},
      {"beside one of the root's", {{u"Plain", u""}, {u"Group", u""}, {u"Item", u"Group"}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TComponent Out(nullptr);
    Out.SetName(u"Module");
    for (const auto& [Name, OwnerName] : C.Owned) {
      TComponent* Owner = *OwnerName ? FindAnyOwned(&Out, OwnerName) : &Out;
      ASSERT_NE(Owner, nullptr);
      (new TComponent(Owner))->SetName(Name);
    }
    TMemoryStream S;
    TWriter(&S).WriteRootComponent(&Out);
    TComponent In(nullptr);
    In.SetName(u"Module");
    S.SetPosition(0);
    TReader(&S).ReadRootComponent(&In);
    for (const auto& [Name, OwnerName] : C.Owned) {
      SCOPED_TRACE(U8(Name));
      TComponent* Read = FindAnyOwned(&In, Name);
      ASSERT_NE(Read, nullptr);
      EXPECT_EQ(Read->Owner(), *OwnerName ? FindAnyOwned(&In, OwnerName) : &In);
    }
    TMemoryStream Again;
    TWriter(&Again).WriteRootComponent(&In);
    EXPECT_EQ(Bytes(Again), Bytes(S));
  }
  UnRegisterClass(TComponent::StaticClass());
}

}  // namespace
