// What a stored form keeps of a component: every published property of a class is set away
// from what a new component has (references to components of the form included), the component
// is written with its form, read into an empty form, and every property is compared.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ComponentStreams.h"
#include "PublishedProps.h"
#include "StringLists.h"
#include "SysUtils.h"

namespace testsupport {

// Makes a component of a class the reference rows name (by the row's class name), owned by the
// form; nullptr when the test has none for it.
using TReferenceMaker = std::function<TComponent*(const String& PropClass, TComponent* Form)>;
// Puts the component under test where a user would (a control on the form, beside another
// one, so that its place in the tab order can move); nothing for another component.
using TPlacer = std::function<void(TComponent* Subject, TComponent* Form)>;

// A name no component of the form has yet: Base, else Base2, Base3 … (each reference row gets a
// component of its own, so that rows which refuse a component another row holds still take one).
inline String FreeName(TComponent* Form, const String& Base) {
  String Name = Base;
  for (int i = 2; Form->FindComponent(Name); ++i) Name = Base + IntToStr(i);
  return Name;
}

struct TRoundTripCase {
  TClass Class;
  // Rows the class must publish. A row of a nested object is named by its path
  // ("AutoLabel.Font.Style"): it must be published there too, and the round trip must have set
  // it away from what a new component has.
  std::vector<const Char*> Rows;
  // Rows left as they are, with the reason (a switch that another row sets, a value that
  // only the window system gives, a view of another row).
  std::map<String, const char*> Skip;
  // Rows a class of its kind usually has that this class does not publish, with the reason (a
  // setting the window layer has none of). Such a row that is published after all fails, so
  // that the reason does not outlive the row.
  std::map<String, const char*> Absent = {};
};

namespace roundtrip {

inline std::string Text(const String& S) { return StringToUtf8(S); }

// Every value of an ordinal row the setter may take, nearest first.
inline std::vector<Int64> OrdinalCandidates(const TPropInfo* P, Int64 Now) {
  std::vector<Int64> C;
  switch (P->Kind) {
    case tkEnumeration:
      for (std::size_t i = 0; i < P->Names().size(); ++i) C.push_back(static_cast<Int64>(i));
      break;
    case tkSet: {
      const auto N = std::min<std::size_t>(P->Names().size(), 32);
      for (std::size_t i = 0; i < N; ++i) C.push_back(Now ^ (Int64(1) << i));
      break;
    }
    case tkChar: C = {u'#', u'x', u'Q'}; break;
    // Doubling last: a row that takes only powers of two (a page size).
    default: C = {Now + 300, Now + 3, Now + 1, Now - 1, 7, 2, 1, Now * 2}; break;
  }
  return C;
}

// A component a row shows that belongs to the row's holder (a sub-component, or one it made and
// owns for its life, whose setter copies into it): its rows are set and compared as a nested
// object's, not as a reference.
inline bool OwnPart(const TObject* O, const TObject* Value) {
  auto* C = dynamic_cast<const TComponent*>(Value);
  return C && (C->ComponentStyle().Contains(csSubComponent) || C->Owner() == O);
}

// Sets P of O to a value it did not have; answers whether one was taken.
inline bool SetAway(TObject* O, const TPropInfo* P, TComponent* Form,
                    const TReferenceMaker& Make, int Depth);

// The nested object's rows, set away one by one.
inline bool SetNestedAway(TPersistent* Sub, TComponent* Form, const TReferenceMaker& Make,
                          int Depth) {
  bool Any = false;
  for (const TPropInfo* Q : GetPropList(Sub->ClassType()))
    if (!Q->IsReadOnly()) Any |= SetAway(Sub, Q, Form, Make, Depth + 1);
  return Any;
}

inline bool SetAway(TObject* O, const TPropInfo* P, TComponent* Form,
                    const TReferenceMaker& Make, int Depth) {
  try {
    switch (P->Kind) {
      case tkInteger:
      case tkInt64:
      case tkChar:
      case tkEnumeration:
      case tkSet: {
        const Int64 Now = GetOrdProp(O, P);
        // Already away from its default (a row set before moved it: a Parent... switch that
        // setting the own value cleared): kept as it is.
        if (P->HasDefault && Now != P->DefaultOrd) return true;
        for (Int64 V : OrdinalCandidates(P, Now)) {
          if (V == Now || (P->Kind == tkInteger && (V < INT32_MIN || V > INT32_MAX))) continue;
          try {
            SetOrdProp(O, P, V);
          } catch (const Exception&) {
            continue;
          }
          if (GetOrdProp(O, P) != Now) return true;
        }
        return false;
      }
      case tkFloat: {
        const Extended Now = GetFloatProp(O, P);
        for (Extended V : {Now + 0.5L, Now * 2 + 1, 0.25L}) {
          try {
            SetFloatProp(O, P, V);
          } catch (const Exception&) {
            continue;
          }
          if (GetFloatProp(O, P) != Now) return true;
        }
        return false;
      }
      case tkString: {
        const String Now = GetStrProp(O, P);
        for (const Char* V : {u"Xy", u"7", u"a;b"}) {
          if (Now == V) continue;
          try {
            SetStrProp(O, P, V);
          } catch (const Exception&) {
            continue;
          }
          if (GetStrProp(O, P) != Now) return true;
        }
        return false;
      }
      case tkClass: {
        TObject* Now = GetObjectProp(O, P);
        if (P->PropClass()->InheritsFrom(TComponent::StaticClass())) {
          // A reference to another component of the form first; a row whose setter copies into
          // a part of its own instead has that part's rows set.
          TComponent* Target = Make ? Make(P->PropClass()->ClassName(), Form) : nullptr;
          if (Target) {
            try {
              SetObjectProp(O, P, Target);
            } catch (const Exception&) {
            }
            if (GetObjectProp(O, P) == Target) return true;
          }
          Now = GetObjectProp(O, P);
          if (!OwnPart(O, Now)) return false;
        }
        // A list of lines: a line of its own.
        if (auto* Lines = dynamic_cast<TStrings*>(Now)) {
          Lines->Add(u"Xy=1");
          return true;
        }
        auto* Sub = dynamic_cast<TPersistent*>(Now);
        if (!Sub || Depth > 2) return false;
        return SetNestedAway(Sub, Form, Make, Depth);
      }
    }
  } catch (const Exception&) {
    return false;
  }
  return false;
}

// The value of a row as text, nested objects row by row, a reference as its name.
inline void Describe(const TObject* O, const TPropInfo* P, const std::string& Path,
                     std::map<std::string, std::string>& Out, int Depth) {
  if (P->IsReadOnly()) return;
  const std::string Name = Path + Text(P->Name);
  if (P->Kind != tkClass) {
    Out[Name] = Text(GetPropText(O, P));
    return;
  }
  TObject* V = GetObjectProp(O, P);
  if (auto* C = dynamic_cast<TComponent*>(V); C && !OwnPart(O, C)) {
    Out[Name] = "-> " + Text(C->Name());
    return;
  }
  if (!V) {
    Out[Name] = "nil";
    return;
  }
  if (auto* Lines = dynamic_cast<TStrings*>(V)) {
    Out[Name] = Text(Lines->Text());
    return;
  }
  if (Depth > 2) return;
  for (const TPropInfo* Q : GetPropList(V->ClassType()))
    Describe(V, Q, Name + ".", Out, Depth + 1);
}

// The row a path names ("Font.Style": Style of the class Font holds); nullptr when a step of
// it is not published.
inline const TPropInfo* FindRow(TClass Class, const String& Path) {
  String Rest = Path;
  for (;;) {
    const std::size_t Dot = Rest.find(u'.');
    const TPropInfo* P = GetPropInfo(Class, Rest.substr(0, Dot));
    if (!P || Dot == String::npos) return P;
    if (P->Kind != tkClass) return nullptr;
    Class = P->PropClass();
    Rest = Rest.substr(Dot + 1);
  }
}

inline std::map<std::string, std::string> Snapshot(const TObject* O) {
  std::map<std::string, std::string> Out;
  for (const TPropInfo* P : GetPropList(O->ClassType())) Describe(O, P, "", Out, 0);
  return Out;
}

}  // namespace roundtrip

// Every registered class the stream reader can make (one with a component factory), in the
// order of their names.
inline std::vector<TClass> RegisteredComponentClasses() {
  std::vector<TClass> Out;
  for (TClass C : RegisteredClasses())
    if (C->InheritsFrom(TComponent::StaticClass()) && GetComponentFactory(C)) Out.push_back(C);
  return Out;
}

// What the round trip of one class found: the rows not published, the rows that could not be
// set away from their default, and the values that did not come back ("row: written / read").
struct TRoundTripReport {
  std::vector<std::string> Missing, Unset, Lost;
};

// Builds the form with NewForm, the component by its class's factory (put in its place by
// Place), sets every row, writes the form and reads it into another new form.
inline TRoundTripReport RoundTripClass(const TRoundTripCase& Case,
                                       const std::function<TComponent*()>& NewForm,
                                       const TReferenceMaker& Make, const TPlacer& Place = {}) {
  TRoundTripReport R;
  for (const Char* Row : Case.Rows)
    if (!roundtrip::FindRow(Case.Class, Row)) R.Missing.push_back(roundtrip::Text(Row));
  for (const auto& [Row, Reason] : Case.Absent)
    if (roundtrip::FindRow(Case.Class, Row))
      R.Missing.push_back("(" + roundtrip::Text(Row) + " is published: its reason for being "
                          "left out no longer holds)");
  std::map<std::string, std::string> New;
  const TComponentFactory Factory = GetComponentFactory(Case.Class);
  if (!Factory) {
    R.Missing.push_back("(no factory for the class)");
    return R;
  }
  {
    // A new component writes none of the usual control rows: each is at what it has.
    TComponent* Fresh = Factory(NewForm());
    TMemoryStream F;
    TWriter(&F).WriteRootComponent(Fresh);
    const std::string Bytes(static_cast<const char*>(F.Memory()),
                            static_cast<std::size_t>(F.Size()));
    for (const char* Row : {"Align", "Anchors", "Constraints", "Enabled", "Visible", "Hint",
                            "ShowHint", "ParentShowHint", "BiDiMode", "ParentBiDiMode",
                            "NoHandleUpdate"})
      if (Bytes.find(char(std::strlen(Row)) + std::string(Row)) != std::string::npos)
        R.Lost.push_back(std::string("(a new component writes ") + Row + ")");
    New = roundtrip::Snapshot(Fresh);
    delete Fresh;
  }
  TComponent* Out = NewForm();
  TComponent* C = Factory(Out);
  C->SetName(u"Subject");
  if (Place) Place(C, Out);
  for (const TPropInfo* P : GetPropList(Case.Class)) {
    if (P->IsReadOnly() || Case.Skip.count(P->Name)) continue;
    if (!roundtrip::SetAway(C, P, Out, Make, 0)) R.Unset.push_back(roundtrip::Text(P->Name));
  }
  const auto Written = roundtrip::Snapshot(C);
  // A nested row the table names was set away as its holder's part.
  for (const Char* Row : Case.Rows) {
    const std::string Path = roundtrip::Text(Row);
    if (Path.find('.') == std::string::npos || !roundtrip::FindRow(Case.Class, Row)) continue;
    // The row's value, or every row of the object it holds.
    bool Moved = false;
    for (const auto& [Name, Value] : Written) {
      if (Name != Path && Name.rfind(Path + ".", 0) != 0) continue;
      auto N = New.find(Name);
      Moved |= N == New.end() || N->second != Value;
    }
    if (!Moved) R.Unset.push_back(Path);
  }
  TMemoryStream S;
  TWriter(&S).WriteRootComponent(Out);
  TComponent* In = NewForm();
  S.SetPosition(0);
  try {
    TReader(&S).ReadRootComponent(In);
  } catch (const Exception& E) {
    std::string Set;
    for (const auto& [Name, Value] : Written) Set += " " + Name + "=" + Value;
    R.Lost.push_back("(reading failed: " + roundtrip::Text(E.Message()) + "; written:" + Set + ")");
  }
  TComponent* Read = In->FindComponent(u"Subject");
  if (!Read) {
    R.Lost.push_back("(the component did not come back)");
    return R;
  }
  const auto Back = roundtrip::Snapshot(Read);
  for (const auto& [Name, Value] : Written) {
    const std::string Top = Name.substr(0, Name.find('.'));
    if (Case.Skip.count(Utf8ToString(Top))) continue;
    auto It = Back.find(Name);
    const std::string Got = It == Back.end() ? "(none)" : It->second;
    if (Got != Value) R.Lost.push_back(Name + ": " + Value + " / " + Got);
  }
  return R;
}

// The rows a class must publish and the rows the round trip leaves alone (with the reason).
struct TClassRows {
  std::vector<const Char*> Rows = {};
  std::map<String, const char*> Skip = {};
  // Rows a class of its kind usually has that it does not publish, with the reason.
  std::map<String, const char*> Absent = {};
};

// Walks the class registry: every registered component class either is left out, with its
// reason in LeftOut, or has its rows in Table and goes through RoundTripClass. A registered
// class with neither, and a class in Table that is not registered, fail the test by name.
inline void RoundTripRegistry(const std::map<String, TClassRows>& Table,
                              const std::map<String, const char*>& LeftOut,
                              const std::function<TComponent*()>& NewForm,
                              const TReferenceMaker& Make, const TPlacer& Place = {}) {
  std::set<String> Seen;
  for (TClass C : RegisteredComponentClasses()) {
    const String Name = C->ClassName();
    Seen.insert(Name);
    SCOPED_TRACE(roundtrip::Text(Name));
    if (LeftOut.count(Name)) continue;
    auto It = Table.find(Name);
    if (It == Table.end()) {
      ADD_FAILURE() << "registered, but neither its rows nor a reason to leave it out are listed";
      continue;
    }
    const auto R =
        RoundTripClass({C, It->second.Rows, It->second.Skip, It->second.Absent}, NewForm, Make,
                       Place);
    for (const auto& M : R.Missing) ADD_FAILURE() << "not published: " << M;
    for (const auto& U : R.Unset) ADD_FAILURE() << "could not be set: " << U;
    for (const auto& L : R.Lost) ADD_FAILURE() << "lost: " << L;
  }
  for (const auto& [Name, Rows] : Table)
    if (!Seen.count(Name))
      ADD_FAILURE() << roundtrip::Text(Name) << ": rows listed, but the class is not registered";
  for (const auto& [Name, Reason] : LeftOut)
    if (!Seen.count(Name))
      ADD_FAILURE() << roundtrip::Text(Name) << ": left out, but the class is not registered";
}

// Every reference row of every registered class, the rows of the objects it holds included
// (an automatic label's model, a background effect's image list), given a component of the form
// that is then freed: the row must let go of it, and the form written afterwards must not name
// it. A row kept pointing at a freed component writes a dangling name into the next stored form
// (or reads freed memory). Answers "Class.Row: what was wrong", one line per row at fault.
namespace roundtrip {
inline void FreedReferenceRows(TObject* O, const std::string& Path, TComponent* Form,
                               const TReferenceMaker& Make, int Depth,
                               std::vector<std::string>& Out) {
  for (const TPropInfo* P : GetPropList(O->ClassType())) {
    if (P->Kind != tkClass || P->IsReadOnly()) continue;
    const std::string Name = Path + Text(P->Name);
    if (!P->PropClass()->InheritsFrom(TComponent::StaticClass())) {
      // A nested object's own references, as the round trip sets them.
      if (Depth < 2)
        if (auto* Sub = dynamic_cast<TPersistent*>(GetObjectProp(O, P)); Sub && !OwnPart(O, Sub))
          FreedReferenceRows(Sub, Name + ".", Form, Make, Depth + 1, Out);
      continue;
    }
    TComponent* Target = Make ? Make(P->PropClass()->ClassName(), Form) : nullptr;
    if (!Target) continue;
    Target->SetName(FreeName(Form, u"Freed"));
    try {
      SetObjectProp(O, P, Target);
    } catch (const Exception&) {
    }
    if (GetObjectProp(O, P) != Target) {
      delete Target;
      continue;
    }
    const String TargetName = Target->Name();
    delete Target;
    if (GetObjectProp(O, P) != nullptr) {
      Out.push_back(Name + ": still holds the freed component");
      // Let go by hand, so that the form can still be written and freed.
      SetObjectProp(O, P, nullptr);
      continue;
    }
    TMemoryStream S;
    TWriter(&S).WriteRootComponent(Form);
    const std::string Bytes(static_cast<const char*>(S.Memory()),
                            static_cast<std::size_t>(S.Size()));
    if (Bytes.find(Text(TargetName)) != std::string::npos)
      Out.push_back(Name + ": the stored form names the freed component");
  }
}
}  // namespace roundtrip

// The walk above over every registered class with a component factory (LeftOut skipped).
inline std::vector<std::string> FreedReferencesKept(
    const std::map<String, const char*>& LeftOut, const std::function<TComponent*()>& NewForm,
    const TReferenceMaker& Make) {
  std::vector<std::string> Out;
  for (TClass C : RegisteredComponentClasses()) {
    if (LeftOut.count(C->ClassName())) continue;
    TComponent* Form = NewForm();
    TComponent* Subject = GetComponentFactory(C)(Form);
    Subject->SetName(u"Subject");
    roundtrip::FreedReferenceRows(Subject, roundtrip::Text(C->ClassName()) + ".", Form, Make, 0,
                                  Out);
  }
  return Out;
}

}  // namespace testsupport
