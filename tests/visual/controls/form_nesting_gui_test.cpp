// A stored form keeps where each control sits: every control comes back inside the control it
// was in, every component is written once, and the places in the tab order survive. A form
// stored before the controls were nested still reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "VLKGroupBox.h"
#include "VLKLabels.h"
#include "VLKRadioGroup.h"
#include "VLKTimerPool.h"

namespace {

struct FormNesting : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

// The component of that name, wherever in Root's ownership it is.
TComponent* FindAnywhere(TComponent* Root, const String& Name) {
  for (Integer i = 0; i < Root->ComponentCount(); ++i) {
    TComponent* C = Root->Components(i);
    if (SameText(C->Name(), Name)) return C;
    if (TComponent* Inner = FindAnywhere(C, Name)) return Inner;
  }
  return nullptr;
}

// How many times the stream names a component header of that name (names are bare: a count
// byte, then the name).
int TimesWritten(const std::string& Stream, const Char* Name) {
  const std::string N = StringToUtf8(Name);
  const std::string Bare = static_cast<char>(N.size()) + N;
  int Count = 0;
  for (auto At = Stream.find(Bare); At != std::string::npos; At = Stream.find(Bare, At + 1))
    ++Count;
  return Count;
}

template <class T>
T* Make(TComponent* Owner, const Char* Name, TWinControl* Parent) {
  auto* C = new T(Owner);
  C->SetName(Name);
  if constexpr (std::is_base_of_v<TControl, T>)
    if (Parent) C->SetParent(Parent);
  return C;
}

// Where a component must come back: Parent is the name of the control it sits in, u"@" for the
// form, u"" for none, nullptr for a component that is no control.
struct TPlace {
  const Char* Name;
  const Char* Parent;
};

TEST_F(FormNesting, EveryControlComesBackWhereItSat) {
  struct TCase {
    const char* Name;
    std::function<void(TForm& F)> Build;
    std::vector<TPlace> Expected;
  };
  const std::vector<TCase> Cases{
      {"a control on the form",
       [](TForm& F) { Make<TVLKGlyphLabel>(&F, u"L", &F); },
       {{u"L", u"@"}}},
      {"a control in a group box",
       [](TForm& F) { Make<TVLKGlyphLabel>(&F, u"L", Make<TVLKGroupBox>(&F, u"G", &F)); },
       {{u"G", u"@"}, {u"L", u"G"}}},
      {"a group box in a group box, a control in the inner one",
       [](TForm& F) {
         auto* Outer = Make<TVLKGroupBox>(&F, u"Outer", &F);
         Make<TVLKGlyphLabel>(&F, u"L", Make<TVLKGroupBox>(&F, u"Inner", Outer));
       },
       {{u"Outer", u"@"}, {u"Inner", u"Outer"}, {u"L", u"Inner"}}},
      {"a control in an inner group box made before its holder",
       [](TForm& F) {
         auto* L = Make<TVLKGlyphLabel>(&F, u"L", nullptr);
         auto* Inner = Make<TVLKGroupBox>(&F, u"Inner", nullptr);
         auto* Outer = Make<TVLKGroupBox>(&F, u"Outer", &F);
         Inner->SetParent(Outer);
         L->SetParent(Inner);
       },
       {{u"L", u"Inner"}, {u"Inner", u"Outer"}, {u"Outer", u"@"}}},
      {"a non-visual component beside a control",
       [](TForm& F) {
         Make<TVLKTimerPool>(&F, u"Pool", nullptr);
         Make<TVLKGlyphLabel>(&F, u"L", &F);
       },
       {{u"Pool", nullptr}, {u"L", u"@"}}},
      {"a control owned by the group box it sits in",
       [](TForm& F) {
         auto* G = Make<TVLKGroupBox>(&F, u"G", &F);
         Make<TVLKGlyphLabel>(G, u"L", G);
       },
       {{u"G", u"@"}, {u"L", u"G"}}},
      {"a control the form owns in a radio group, which stores none of its controls",
       [](TForm& F) { Make<TVLKGlyphLabel>(&F, u"L", Make<TVLKRadioGroup>(&F, u"R", &F)); },
       {{u"R", u"@"}, {u"L", u"@"}}},
      {"a control that sits nowhere, alone on the form",
       [](TForm& F) { Make<TVLKGlyphLabel>(&F, u"L", nullptr); },
       {{u"L", u""}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm Out(nullptr), In(nullptr);
    C.Build(Out);
    const std::string Stream = testsupport::StreamRoundTrip(&Out, &In);
    for (const TPlace& P : C.Expected) {
      SCOPED_TRACE(StringToUtf8(P.Name));
      EXPECT_EQ(TimesWritten(Stream, P.Name), 1);
      TComponent* Read = FindAnywhere(&In, P.Name);
      ASSERT_NE(Read, nullptr);
      auto* Ctl = dynamic_cast<TControl*>(Read);
      if (!P.Parent) {
        EXPECT_EQ(Ctl, nullptr);
        EXPECT_EQ(Read->Owner(), &In);
        continue;
      }
      ASSERT_NE(Ctl, nullptr);
      const String Want = P.Parent;
      if (Want == u"@")
        EXPECT_EQ(Ctl->Parent(), &In);
      else if (Want.empty())
        EXPECT_EQ(Ctl->Parent(), nullptr);
      else
        EXPECT_EQ(Ctl->Parent(), FindAnywhere(&In, Want));
    }
  }
}

// Siblings come back in their places in the tab order, however the order differs from the
// order they were made (and written) in, on the form and inside a group box.
TEST_F(FormNesting, SiblingsKeepTheirTabOrder) {
  struct TCase {
    const char* Name;
    bool InGroupBox;
    std::vector<Integer> Orders;  // the tab order of the siblings A, B, C ... as made
  };
  const std::vector<TCase> Cases{
      {"on the form, as made", false, {0, 1, 2}},
      {"on the form, the last made first", false, {1, 2, 0}},
      {"on the form, reversed", false, {2, 1, 0}},
      {"in a group box, the first made last", true, {2, 0, 1}},
      {"in a group box, four siblings", true, {3, 0, 2, 1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm Out(nullptr), In(nullptr);
    TWinControl* Holder = &Out;
    if (C.InGroupBox) Holder = Make<TVLKGroupBox>(&Out, u"Holder", &Out);
    std::vector<TVLKGroupBox*> Made;
    for (std::size_t i = 0; i < C.Orders.size(); ++i) {
      const String Name = String(u"Box") + IntToStr(static_cast<Integer>(i));
      Made.push_back(Make<TVLKGroupBox>(&Out, Name.c_str(), Holder));
      // A control that takes no place in the tab order between them.
      Make<TVLKGlyphLabel>(&Out, (u"Label" + IntToStr(static_cast<Integer>(i))).c_str(), Holder);
    }
    // Set from the first place on, so that each lands where the case says.
    for (Integer Place = 0; Place < static_cast<Integer>(C.Orders.size()); ++Place)
      for (std::size_t i = 0; i < C.Orders.size(); ++i)
        if (C.Orders[i] == Place) Made[i]->SetTabOrder(Place);
    for (std::size_t i = 0; i < C.Orders.size(); ++i) ASSERT_EQ(Made[i]->TabOrder(), C.Orders[i]);
    testsupport::StreamRoundTrip(&Out, &In);
    for (std::size_t i = 0; i < C.Orders.size(); ++i) {
      auto* Read = dynamic_cast<TVLKGroupBox*>(In.FindComponent(Made[i]->Name()));
      ASSERT_NE(Read, nullptr);
      EXPECT_EQ(Read->Parent(), C.InGroupBox ? In.FindComponent(u"Holder") : &In);
      EXPECT_EQ(Read->TabOrder(), C.Orders[i]) << StringToUtf8(Made[i]->Name());
    }
  }
}

// A form stored before controls were nested holds every control flat under the form and
// nothing that says the stream is nested: it still reads, and its controls come back without a
// parent, as they did.
TEST_F(FormNesting, AFlatStreamStillReadsItsControlsWithoutParents) {
  TForm Out(nullptr), In(nullptr);
  // What the older stream held: the group box and the label, each written alone.
  TComponent Holder(nullptr);
  auto* G = Make<TVLKGroupBox>(&Holder, u"G", nullptr);
  auto* L = Make<TVLKGlyphLabel>(&Holder, u"L", nullptr);
  auto* Pool = Make<TVLKTimerPool>(&Holder, u"Pool", nullptr);
  TMemoryStream M;
  {
    TWriter W(&M);
    W.WriteSignature();
    W.WriteComponentHeader(Out.ClassName(), Out.Name());
    W.WriteProperties(&Out);
    for (TComponent* C : std::vector<TComponent*>{G, L, Pool}) W.WriteComponent(C);
    W.WriteListEnd();
  }
  const std::string Bytes(static_cast<const char*>(M.Memory()), static_cast<std::size_t>(M.Size()));
  ASSERT_FALSE(testsupport::StreamNames(Bytes, u"NestedControls"));
  // Nor does it mark the controls that sit nowhere: there, none takes the form as parent.
  ASSERT_FALSE(testsupport::StreamNames(Bytes, u"NoParent"));
  M.SetPosition(0);
  TReader(&M).ReadRootComponent(&In);
  for (const Char* Name : {u"G", u"L"}) {
    SCOPED_TRACE(StringToUtf8(Name));
    auto* C = dynamic_cast<TControl*>(In.FindComponent(Name));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->Parent(), nullptr);
  }
  EXPECT_NE(In.FindComponent(u"Pool"), nullptr);
}

// The nesting mark is the root's own: a root whose stream holds a control says so; one holding
// none (an empty form, a box whose only control belongs to another component and stays out of
// its stream) writes what it wrote before.
TEST_F(FormNesting, OnlyARootStoringControlsMarksItsStreamNested) {
  struct TCase {
    const char* Name;
    std::function<TComponent*(TForm& F, TComponent& Other)> Root;
    bool Marked;
  };
  const std::vector<TCase> Cases{
      {"a form with a control in a group box",
       [](TForm& F, TComponent&) -> TComponent* {
         Make<TVLKGlyphLabel>(&F, u"L", Make<TVLKGroupBox>(&F, u"G", &F));
         return &F;
       },
       true},
      {"an empty form", [](TForm& F, TComponent&) -> TComponent* { return &F; }, false},
      {"a group box holding a control another component owns",
       [](TForm&, TComponent& Other) -> TComponent* {
         auto* G = Make<TVLKGroupBox>(&Other, u"G", nullptr);
         Make<TVLKGlyphLabel>(&Other, u"L", G);
         return G;
       },
       false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm Out(nullptr);
    TComponent Other(nullptr);
    const std::string Bytes = testsupport::StreamBytes(C.Root(Out, Other));
    EXPECT_EQ(TimesWritten(Bytes, u"NestedControls"), C.Marked ? 1 : 0);
    EXPECT_EQ(TimesWritten(Bytes, u"L"), C.Marked ? 1 : 0);
  }
}

}  // namespace

namespace {

// A control the form owns that sits nowhere stays without a parent when read back, also when
// other controls of the form come nested beside it: reading must not put it on the form.
TEST_F(FormNesting, AControlThatSatNowhereStaysWithoutAParentBesideNestedOnes) {
  struct TCase {
    const char* Name;
    std::function<void(TForm& F)> Build;
  };
  const std::vector<TCase> Cases{
      {"beside a control on the form",
       [](TForm& F) {
         Make<TVLKGlyphLabel>(&F, u"OnForm", &F);
         Make<TVLKGlyphLabel>(&F, u"L", nullptr);
       }},
      {"beside a group box holding a control",
       [](TForm& F) {
         Make<TVLKGlyphLabel>(&F, u"Inner", Make<TVLKGroupBox>(&F, u"G", &F));
         Make<TVLKGroupBox>(&F, u"L", nullptr);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm Out(nullptr), In(nullptr);
    C.Build(Out);
    testsupport::StreamRoundTrip(&Out, &In);
    auto* L = dynamic_cast<TControl*>(In.FindComponent(u"L"));
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->Parent(), nullptr);
  }
}

// Only a control that sits nowhere in a nested stream is marked as such, once; read into a form a second time it
// still sits nowhere, and the form keeps one of each control.
TEST_F(FormNesting, OnlyAControlThatSatNowhereIsMarkedAndStaysSoWhenReadTwice) {
  struct TCase {
    const char* Name;
    std::function<void(TForm& F)> Build;
    int Marks;  // times the stream marks a control as sitting nowhere
    bool OnForm;  // L comes back on the form
  };
  const std::vector<TCase> Cases{
      // Nothing on the form: the stream stays flat, and L takes no parent without a mark.
      {"alone on the form", [](TForm& F) { Make<TVLKGlyphLabel>(&F, u"L", nullptr); }, 0, false},
      {"beside a box holding a control",
       [](TForm& F) {
         Make<TVLKGlyphLabel>(&F, u"Inner", Make<TVLKGroupBox>(&F, u"G", &F));
         Make<TVLKGroupBox>(&F, u"L", nullptr);
       },
       1, false},
      {"all controls placed",
       [](TForm& F) {
         Make<TVLKGlyphLabel>(&F, u"Inner", Make<TVLKGroupBox>(&F, u"G", &F));
         Make<TVLKGlyphLabel>(&F, u"L", &F);
       },
       0, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm Out(nullptr), In(nullptr);
    C.Build(Out);
    const std::string Stream = testsupport::StreamRoundTrip(&Out, &In);
    EXPECT_EQ(TimesWritten(Stream, u"NoParent"), C.Marks);
    const Integer Count = In.ComponentCount();
    TMemoryStream S;
    S.WriteBuffer(Stream.data(), static_cast<Int64>(Stream.size()));
    S.SetPosition(0);
    TReader(&S).ReadRootComponent(&In);
    EXPECT_EQ(In.ComponentCount(), Count);
    auto* L = dynamic_cast<TControl*>(In.FindComponent(u"L"));
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->Parent(), C.OnForm ? &In : nullptr);
  }
}

// A control the form owns, in a box that another of the form's controls owns and holds, is
// written once: the box's holder writes the box, and the box does not write what the form
// writes itself.
TEST_F(FormNesting, AControlInABoxOwnedByAnotherControlIsWrittenOnce) {
  TForm Out(nullptr), In(nullptr);
  auto* Holder = Make<TVLKGroupBox>(&Out, u"Holder", &Out);
  auto* Box = Make<TVLKGroupBox>(Holder, u"Box", Holder);
  Make<TVLKGlyphLabel>(&Out, u"L", Box);
  const std::string Stream = testsupport::StreamBytes(&Out);
  EXPECT_EQ(TimesWritten(Stream, u"Box"), 1);
  EXPECT_EQ(TimesWritten(Stream, u"L"), 1);
}

// A control read alone keeps no place from that reading: a later reading of its parent, whose
// stream does not hold it, leaves its place in the tab order as the program set it.
TEST_F(FormNesting, AControlReadAloneLeavesNoTabPlaceForItsParentsNextReading) {
  TForm F(nullptr);
  auto* A = Make<TVLKGroupBox>(&F, u"A", &F);
  Make<TVLKGroupBox>(&F, u"B", &F);
  Make<TVLKGroupBox>(&F, u"C", &F);
  ASSERT_EQ(A->TabOrder(), 0);
  // A read alone, from a stream of itself.
  TMemoryStream S;
  TWriter(&S).WriteRootComponent(A);
  S.SetPosition(0);
  TReader(&S).ReadRootComponent(A);
  ASSERT_EQ(A->Parent(), &F);
  ASSERT_EQ(A->TabOrder(), 0);
  // The program moves it last, then the form reads a stream that holds none of its controls.
  A->SetTabOrder(2);
  ASSERT_EQ(A->TabOrder(), 2);
  TForm Empty(nullptr);
  TMemoryStream E;
  TWriter(&E).WriteRootComponent(&Empty);
  E.SetPosition(0);
  TReader(&E).ReadRootComponent(&F);
  EXPECT_EQ(A->TabOrder(), 2);
}

}  // namespace

namespace {

// A form read a second time from its stream reads into the controls it holds: one of each,
// each in the control it sat in, in its place in the tab order.
TEST_F(FormNesting, AFormReadTwiceKeepsOneOfEachControlInItsPlace) {
  TForm Out(nullptr), In(nullptr);
  auto* G = Make<TVLKGroupBox>(&Out, u"G", &Out);
  Make<TVLKGlyphLabel>(&Out, u"L", G);
  auto* A = Make<TVLKGroupBox>(&Out, u"A", G);
  auto* B = Make<TVLKGroupBox>(&Out, u"B", G);
  B->SetTabOrder(0);
  ASSERT_EQ(A->TabOrder(), 1);
  const std::string Stream = testsupport::StreamRoundTrip(&Out, &In);
  const Integer Count = In.ComponentCount();
  TMemoryStream S;
  S.WriteBuffer(Stream.data(), static_cast<Int64>(Stream.size()));
  S.SetPosition(0);
  TReader(&S).ReadRootComponent(&In);
  EXPECT_EQ(In.ComponentCount(), Count);
  auto* ReadG = dynamic_cast<TWinControl*>(In.FindComponent(u"G"));
  ASSERT_NE(ReadG, nullptr);
  EXPECT_EQ(ReadG->Parent(), &In);
  EXPECT_EQ(ReadG->ControlCount(), 3);
  for (const Char* Name : {u"L", u"A", u"B"}) {
    auto* C = dynamic_cast<TControl*>(In.FindComponent(Name));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->Parent(), ReadG) << StringToUtf8(Name);
  }
  EXPECT_EQ(dynamic_cast<TWinControl*>(In.FindComponent(u"B"))->TabOrder(), 0);
  EXPECT_EQ(dynamic_cast<TWinControl*>(In.FindComponent(u"A"))->TabOrder(), 1);
}

// A reading broken off inside a group box frees what it made there: the box, and the controls
// already read into it, leave the form; nothing is left parented to a freed control.
TEST_F(FormNesting, AReadingBrokenOffInsideABoxFreesWhatItMadeThere) {
  TComponent Holder(nullptr);
  auto* G = Make<TVLKGroupBox>(&Holder, u"G", nullptr);
  auto* L = Make<TVLKGlyphLabel>(&Holder, u"L", nullptr);
  TForm Out(nullptr), In(nullptr);
  Make<TVLKGlyphLabel>(&In, u"Kept", &In);
  TMemoryStream M;
  {
    TWriter W(&M);
    W.WriteSignature();
    W.WriteComponentHeader(Out.ClassName(), Out.Name());
    W.WritePropName(u"NestedControls");
    W.WriteBoolean(true);
    W.WritePropName(String());
    W.WriteComponentHeader(G->ClassName(), G->Name());
    W.WriteProperties(G);
    W.WriteComponent(L);
    // A child whose class this program cannot make.
    W.WriteComponentHeader(u"TNoSuchControl", u"Bad");
    W.WritePropName(String());
    W.WriteListEnd();
    W.WriteListEnd();
    W.WriteListEnd();
  }
  M.SetPosition(0);
  EXPECT_THROW(TReader(&M).ReadRootComponent(&In), EReadError);
  EXPECT_EQ(In.FindComponent(u"G"), nullptr);
  EXPECT_EQ(In.FindComponent(u"L"), nullptr);
  ASSERT_EQ(In.ControlCount(), 1);
  EXPECT_EQ(In.Controls(0)->Name(), u"Kept");
  EXPECT_FALSE(In.ComponentState().Contains(csLoading));
}

}  // namespace

namespace {

// A reference to a control kept by name finds it wherever it sits: nested deeper than the
// control that refers to it, or on the form while the one referring sits in a box, whichever is
// written first; the reference is settled before the form's Loaded calls end.
TEST_F(FormNesting, AReferenceFindsANestedControlByName) {
  struct TCase {
    const char* Name;
    bool LabelInBox;  // the label in the outer box, the target on the form; else the reverse
  };
  for (const TCase& C : std::vector<TCase>{{"target nested two deep", false},
                                           {"label nested, target on the form", true}}) {
    SCOPED_TRACE(C.Name);
    TForm Out(nullptr), In(nullptr);
    auto* Outer = Make<TVLKGroupBox>(&Out, u"Outer", &Out);
    TVLKGroupBox* Target =
        C.LabelInBox
            ? Make<TVLKGroupBox>(&Out, u"Target", &Out)
            : Make<TVLKGroupBox>(&Out, u"Target", Make<TVLKGroupBox>(&Out, u"Inner", Outer));
    auto* L =
        Make<TVLKGlyphLabel>(&Out, u"L", C.LabelInBox ? static_cast<TWinControl*>(Outer) : &Out);
    L->SetFocusControl(Target);
    testsupport::StreamRoundTrip(&Out, &In);
    auto* ReadL = dynamic_cast<TVLKGlyphLabel*>(In.FindComponent(u"L"));
    ASSERT_NE(ReadL, nullptr);
    EXPECT_EQ(ReadL->FocusControl(), In.FindComponent(u"Target"));
    EXPECT_NE(ReadL->FocusControl(), nullptr);
    EXPECT_FALSE(ReadL->ComponentState().Contains(csFixups));
  }
}

}  // namespace
