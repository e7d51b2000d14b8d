// The object model: class information and registry, assignment, components.
#include "Objects.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "ClassesConsts.h"
#include "ComponentStreams.h"
#include "Guards.h"
#include "SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Class information and registry

bool TMetaClass::InheritsFrom(const TMetaClass* AClass) const {
  for (const TMetaClass* C = this; C; C = C->FParent)
    if (C == AClass) return true;
  return false;
}

std::span<const TPropInfo> TMetaClass::DeclaredProperties() const {
  return FProps ? FProps() : std::span<const TPropInfo>();
}

bool TMetaClass::InheritsFrom(const String& AClassName) const {
  for (const TMetaClass* C = this; C; C = C->FParent)
    if (SameText(C->ClassName(), AClassName)) return true;
  return false;
}

namespace {

struct TClassRegistry {
  std::mutex Lock;
  // Key: upper-case name, so that lookups ignore case as identifiers do.
  std::map<String, TClass> Classes;
  std::map<TClass, TComponentFactory> Factories;
};

TClassRegistry& Registry() {
  static TClassRegistry R;
  return R;
}

}  // namespace

void RegisterClass(TClass AClass) {
  if (!AClass) return;
  TClassRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  auto [It, Inserted] = R.Classes.emplace(UpperCase(AClass->ClassName()), AClass);
  if (!Inserted && It->second != AClass)
    throw EFilerError(Format(SDuplicateClass, {AClass->ClassName()}));
}

void RegisterClasses(std::initializer_list<TClass> AClasses) {
  for (TClass C : AClasses) RegisterClass(C);
}

void UnRegisterClass(TClass AClass) {
  if (!AClass) return;
  TClassRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  auto It = R.Classes.find(UpperCase(AClass->ClassName()));
  if (It != R.Classes.end() && It->second == AClass) R.Classes.erase(It);
  R.Factories.erase(AClass);
}

TClass GetClass(const String& AClassName) {
  TClassRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  auto It = R.Classes.find(UpperCase(AClassName));
  return It == R.Classes.end() ? nullptr : It->second;
}

void RegisterComponentClass(TClass AClass, TComponentFactory Factory) {
  if (!AClass) return;
  RegisterClass(AClass);
  TClassRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  R.Factories[AClass] = Factory;
}

TComponentFactory GetComponentFactory(TClass AClass) {
  TClassRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  auto It = R.Factories.find(AClass);
  return It == R.Factories.end() ? nullptr : It->second;
}

std::vector<TClass> RegisteredClasses() {
  TClassRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  std::vector<TClass> All;
  All.reserve(R.Classes.size());
  for (const auto& [Name, Class] : R.Classes) All.push_back(Class);
  return All;
}

TClass FindClass(const String& AClassName) {
  TClass C = GetClass(AClassName);
  if (!C) throw EClassNotFound(Format(SClassNotFound, {AClassName}));
  return C;
}

// ---------------------------------------------------------------------------------------------
// TObject

TObject::~TObject() = default;

TClass TObject::StaticClass() {
  static const TMetaClass Meta(u"TObject", nullptr, typeid(TObject));
  return &Meta;
}

String TObject::ClassName() const {
  TClass C = ClassType();
  if (typeid(*this) == C->TypeInfo()) return C->ClassName();
  // A class without its own class record: report its C++ name, as a class name would read.
  const char* Mangled = typeid(*this).name();
  int Status = 0;
  std::unique_ptr<char, void (*)(void*)> Demangled(
      abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status), std::free);
  std::string Name = Status == 0 && Demangled ? Demangled.get() : Mangled;
  // Without namespaces: the last "::" outside template arguments starts the class's own name.
  std::size_t Start = 0;
  int Depth = 0;
  for (std::size_t I = 0; I + 1 < Name.size(); ++I) {
    if (Name[I] == '<')
      ++Depth;
    else if (Name[I] == '>')
      --Depth;
    else if (Depth == 0 && Name[I] == ':' && Name[I + 1] == ':')
      Start = I + 2;
  }
  return Utf8ToString(std::string_view(Name).substr(Start));
}

bool TObject::InheritsFrom(const String& AClassName) const {
  return SameText(ClassName(), AClassName) || ClassType()->InheritsFrom(AClassName);
}

void TObject::Free() {
  BeforeDestruction();
  delete this;
}

// ---------------------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* Source) {
  if (Source)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

String TPersistent::GetNamePath() { return ClassName(); }

void TPersistent::AssignError(TPersistent* Source) {
  String SourceName = Source ? Source->ClassName() : String(u"nil");
  throw EConvertError(Format(SAssignError, {SourceName, ClassName()}));
}

// ---------------------------------------------------------------------------------------------
// TComponent

bool IsValidIdent(const String& Ident) {
  if (Ident.empty()) return false;
  auto Alpha = [](Char C) {
    return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'_';
  };
  if (!Alpha(Ident[0])) return false;
  for (Char C : Ident)
    if (!Alpha(C) && !(C >= u'0' && C <= u'9')) return false;
  return true;
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Descendants should have called Destroying already (BeforeDestruction does it for Free and
  // for owners); a plain delete gets it here.
  Destroying();
  ForgetLoading();
  // A reference read into this component that still waits for its module goes with it.
  ForgetGlobalFixups(this);
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
  if (FLoaded) {
    // Components still covered by this bracket were moved to another owner: the bracket ends
    // here without their Loaded, and they must not look back at it when they go.
    for (TComponent* C : *FLoaded)
      if (C && C->FLoadingRoot == this) {
        C->FLoadingRoot = nullptr;
        C->FComponentState.Exclude(csReading);
        C->FComponentState.Exclude(csLoading);
      }
    delete FLoaded;
    FLoaded = nullptr;
  }
}

void TComponent::BeforeDestruction() {
  if (!FComponentState.Contains(csDestroying)) Destroying();
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* C : FComponents) C->Destroying();
}

TComponent* TComponent::Components(Integer Index) const {
  if (Index < 0 || Index >= ComponentCount()) throw EListError(Format(SListIndexError, {Index}));
  return FComponents[static_cast<std::size_t>(Index)];
}

Integer TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& L = FOwner->FComponents;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<Integer>(It - L.begin());
}

void TComponent::SetComponentIndex(Integer Value) {
  if (!FOwner) return;
  Integer I = ComponentIndex();
  if (I < 0) return;
  auto& L = FOwner->FComponents;
  Integer Count = static_cast<Integer>(L.size());
  if (Value < 0) Value = 0;
  if (Value >= Count) Value = Count - 1;
  if (Value == I) return;
  L.erase(L.begin() + I);
  L.insert(L.begin() + Value, this);
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  AComponent->RelinkFreeNotifications();
}

void TComponent::Remove(TComponent* AComponent) {
  AComponent->FOwner = nullptr;
  auto It = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (It != FComponents.end()) FComponents.erase(It);
  AComponent->RelinkFreeNotifications();
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent) return;
  AComponent->ValidateContainer(this);
  ValidateInsert(AComponent);
  // Checked before the old owner lets go, so a refused move leaves the component owned.
  ValidateRename(AComponent, String(), AComponent->FName);
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  // A component created under a loading bracket is covered by it.
  if (FComponentState.Contains(csReading)) {
    TComponent* Root = FLoaded ? this : FLoadingRoot;
    if (Root && Root->FLoaded) AComponent->CoverForLoading(Root);
  }
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent) return;
  ValidateRename(AComponent, AComponent->FName, String());
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  // Last to first. Each one leaves through RemoveComponent, so every component of this owner
  // (and this owner itself) hears opRemove and can drop its reference before the memory goes.
  // Each is marked as going before the opRemove, as an owner's destructor marks them all: the
  // components left then let its links go there, and its own destructor does not tell them a
  // second time.
  while (!FComponents.empty()) {
    TComponent* Instance = FComponents.back();
    Instance->Destroying();
    RemoveComponent(Instance);
    Instance->Free();
  }
}

TComponent* TComponent::FindComponent(const String& AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName)) return C;
  return nullptr;
}

void TComponent::SetName(const String& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(Format(SInvalidName, {NewName}));
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  ChangeName(NewName);
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName,
                                const String& NewName) {
  if (AComponent && !SameText(CurName, NewName) && !NewName.empty()) {
    TComponent* Other = FindComponent(NewName);
    if (Other && Other != AComponent) throw EComponentError(Format(SDuplicateName, {NewName}));
  }
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (SetChildren)
    for (TComponent* C : FComponents) C->SetDesigning(Value, true);
}

String TComponent::GetNamePath() { return FName; }

// Free notification ----------------------------------------------------------------------------

namespace {

void AddLink(std::vector<TComponent*>& Links, TComponent* C) {
  if (std::find(Links.begin(), Links.end(), C) == Links.end()) Links.push_back(C);
}

bool DropLink(std::vector<TComponent*>& Links, TComponent* C) {
  auto It = std::find(Links.begin(), Links.end(), C);
  if (It == Links.end()) return false;
  Links.erase(It);
  return true;
}

}  // namespace

// Components of one owner hear of each other through the owner's opRemove, so a link between
// them is not used while they share it: both would be told twice. It is still kept, in
// reserve: the owner only speaks for components it owns, and once one of the two is taken off
// it (RemoveComponent, or InsertComponent into another owner) nothing else would tell either
// of the other's going, and it would keep and call a freed component.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (FOwner && AComponent->FOwner == FOwner) {
    AddLink(FOwnerFreeNotifies, AComponent);
    AddLink(AComponent->FOwnerFreeNotifies, this);
  } else {
    AddLink(FFreeNotifies, AComponent);
    AddLink(AComponent->FFreeNotifies, this);
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  DropLink(FFreeNotifies, AComponent);
  DropLink(FOwnerFreeNotifies, AComponent);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

namespace {

// True when C is Owner or is owned by it, directly or further down.
bool Under(const TComponent* C, const TComponent* Owner) {
  for (; C; C = C->Owner())
    if (C == Owner) return true;
  return false;
}

}  // namespace

void TComponent::RemoveFreeNotifications() {
  // Unlink first, then tell: a Notification override that forgets to call the base one still
  // cannot make this loop run forever. Links in reserve are left to the owner, which tells
  // those fellows when this component leaves it (RelinkFreeNotifications). So is an active
  // link to a component further down the owner's tree (or the owner itself): the owner's
  // opRemove at the end of this destructor reaches it, and the link would tell it twice. What
  // this component owns goes before that opRemove, so the link tells it.
  while (!FFreeNotifies.empty()) {
    TComponent* Other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    Other->RemoveNotification(this);
    if (FOwner && Under(Other, FOwner) && !Under(Other, this)) continue;
    Other->Notification(this, opRemove);
  }
}

void TComponent::RelinkFreeNotifications() {
  if (!FOwner && FComponentState.Contains(csDestroying)) {
    // Leaving the owner on the way out: the owner's opRemove has just told every fellow.
    for (TComponent* Other : FOwnerFreeNotifies) DropLink(Other->FOwnerFreeNotifies, this);
    FOwnerFreeNotifies.clear();
    return;
  }
  std::vector<TComponent*> Active, Reserve;
  for (auto* Links : {&FFreeNotifies, &FOwnerFreeNotifies})
    for (TComponent* Other : *Links) {
      const bool Fellow = FOwner && Other->FOwner == FOwner;
      (Fellow ? Reserve : Active).push_back(Other);
      if (Links == &FFreeNotifies && Fellow) {
        DropLink(Other->FFreeNotifies, this);
        AddLink(Other->FOwnerFreeNotifies, this);
      } else if (Links == &FOwnerFreeNotifies && !Fellow) {
        DropLink(Other->FOwnerFreeNotifies, this);
        AddLink(Other->FFreeNotifies, this);
      }
    }
  FFreeNotifies = std::move(Active);
  FOwnerFreeNotifies = std::move(Reserve);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // An owner's opRemove of a component that is being freed is the notice: its active link
  // goes, or its destructor would tell once more. One that only leaves its owner (taken off,
  // or moved) lives on, and the link is what tells this component when it is freed elsewhere;
  // dropped here, it would be freed unnoticed. A reserved link stays either way (a component
  // that goes drops its reserved links itself).
  if (Operation == opRemove && AComponent && AComponent->FComponentState.Contains(csDestroying)) {
    DropLink(FFreeNotifies, AComponent);
    DropLink(AComponent->FFreeNotifies, this);
  }
  // Pass it on to every owned component; the list may change under a handler.
  Integer I = ComponentCount() - 1;
  while (I >= 0) {
    FComponents[static_cast<std::size_t>(I)]->Notification(AComponent, Operation);
    --I;
    if (I >= ComponentCount()) I = ComponentCount() - 1;
  }
}

// Loading bracket -------------------------------------------------------------------------------

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // A copy: a writer's callback must not be able to upset the walk.
  const std::vector<TComponent*> Children = FComponents;
  // A sub-component is written by the component that made it (as the value of its property or
  // as one of its children), never a second time by its owner.
  // One sitting in another component of the stream (a control in a panel) is written there.
  for (TComponent* C : Children)
    if (!C->FComponentStyle.Contains(csSubComponent) && !C->StoredInParent(Root)) Proc(C);
}

void TComponent::CoverForLoading(TComponent* Root) {
  if (!FComponentState.Contains(csReading)) {
    FComponentState.Include(csLoading);
    FComponentState.Include(csReading);
    FLoadingRoot = Root;
    Root->FLoaded->push_back(this);
  }
  for (TComponent* C : FComponents) C->CoverForLoading(Root);
}

void TComponent::ForgetLoading() {
  // A covered component freed before its Loaded ran: leave a hole, the bracket skips it.
  if (FLoadingRoot && FLoadingRoot->FLoaded)
    std::replace(FLoadingRoot->FLoaded->begin(), FLoadingRoot->FLoaded->end(), this,
                 static_cast<TComponent*>(nullptr));
  FLoadingRoot = nullptr;
}

void TComponent::BeginLoading() {
  if (FLoadingCount++ > 0) return;
  // Already covered by an enclosing bracket: that one finishes the loading.
  if (FLoadingRoot) return;
  FLoaded = new std::vector<TComponent*>();
  FComponentState.Include(csLoading);
  FComponentState.Include(csReading);
  for (TComponent* C : FComponents) C->CoverForLoading(this);
}

void TComponent::EndLoading() {
  if (FLoadingCount == 0) return;
  if (--FLoadingCount > 0) return;
  if (!FLoaded) return;
  std::unique_ptr<std::vector<TComponent*>> Covered(FLoaded);
  FComponentState.Exclude(csReading);
  for (TComponent* C : *Covered)
    if (C) C->FComponentState.Exclude(csReading);
  // This component first, then the covered ones in the order they were taken in. The list
  // stays reachable while the Loaded calls run, so a component freed by another's Loaded
  // leaves a hole instead of a dangling entry.
  std::size_t I = 0;
  {
    auto Undo = OnScopeFailure([&] {
      for (; I < Covered->size(); ++I)
        if (TComponent* C = (*Covered)[I]) {
          C->FLoadingRoot = nullptr;
          C->FComponentState.Exclude(csLoading);
        }
      FComponentState.Exclude(csLoading);
      FLoaded = nullptr;
    });
    Loaded();
    for (; I < Covered->size(); ++I) {
      TComponent* C = (*Covered)[I];
      if (!C) continue;
      C->FLoadingRoot = nullptr;
      C->Loaded();
    }
  }
  FLoaded = nullptr;
}
