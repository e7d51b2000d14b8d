// The object model: TObject with run-time class information, TPersistent (assignment between
// objects) and TComponent (ownership, names, component state, free notification and the
// loading bracket that stands in for reading a form from a resource).
#pragma once

#include "Events.h"

#include <cstddef>
#include <functional>
#include <span>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Exceptions.h"
#include "System.h"

class TObject;
class TPersistent;
class TComponent;
class TFiler;  // Streams of components: ComponentStreams.h
class TReader;
struct TPropInfo;  // Published properties: PublishedProps.h

MORVELT_EXCEPTION(EClassNotFound, EFilerError)

// ---------------------------------------------------------------------------------------------
// Run-time class information. Every class that wants its own ClassName and a place in the
// parent chain declares MORVELT_CLASS(Name, Parent) as the first thing in its body. A class
// without it still reports its own C++ name from ClassName(), but shares its nearest declared
// ancestor's class record for InheritsFrom and the registry.
class TMetaClass {
public:
  using TPropTable = std::span<const TPropInfo> (*)();
  TMetaClass(const Char* AName, const TMetaClass* AParent, const std::type_info& AType,
             TPropTable AProps = nullptr)
      : FName(AName), FParent(AParent), FType(&AType), FProps(AProps) {}
  TMetaClass(const TMetaClass&) = delete;
  TMetaClass& operator=(const TMetaClass&) = delete;

  String ClassName() const { return FName; }
  const TMetaClass* ClassParent() const { return FParent; }
  const std::type_info& TypeInfo() const { return *FType; }
  // True when this class is AClass or descends from it.
  bool InheritsFrom(const TMetaClass* AClass) const;
  // The same by class name (case-insensitive, as the platform compares identifiers).
  bool InheritsFrom(const String& AClassName) const;
  // The published properties this class itself declares (not its ancestors'); empty for a
  // class declared with MORVELT_CLASS.
  std::span<const TPropInfo> DeclaredProperties() const;

private:
  const Char* FName;
  const TMetaClass* FParent;
  const std::type_info* FType;
  TPropTable FProps;
};
using TClass = const TMetaClass*;

#define MORVELT_CLASS(Name, Parent)                                               \
public:                                                                           \
  static TClass StaticClass() {                                                   \
    static const TMetaClass Meta(u"" #Name, Parent::StaticClass(), typeid(Name)); \
    return &Meta;                                                                 \
  }                                                                               \
  TClass ClassType() const override { return StaticClass(); }                     \
                                                                                  \
public:

// The same for a class with published properties: it also declares
//   static std::span<const TPropInfo> PublishedProperties();
// which the class's .cpp defines with MORVELT_PUBLISHED (PublishedProps.h).
#define MORVELT_CLASS_PROPS(Name, Parent)                                        \
public:                                                                          \
  static std::span<const TPropInfo> PublishedProperties();                       \
  static TClass StaticClass() {                                                  \
    static const TMetaClass Meta(u"" #Name, Parent::StaticClass(), typeid(Name), \
                                 &Name::PublishedProperties);                    \
    return &Meta;                                                                \
  }                                                                              \
  TClass ClassType() const override { return StaticClass(); }                    \
                                                                                 \
public:

// The class registry: classes looked up by name (case-insensitive).
void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> AClasses);
void UnRegisterClass(TClass AClass);
TClass GetClass(const String& AClassName);   // nullptr when not registered
TClass FindClass(const String& AClassName);  // raises EClassNotFound "Class %s not found"
// Every registered class, in the order of their names (for tools and tests that walk the
// registry, such as a check that every stored class reads back).
std::vector<TClass> RegisteredClasses();

// Component classes the stream reader may create by name: a child written into a stream that
// the reading component does not already hold is made by its registered factory, owned by the
// reading component's child owner. Registering a factory registers the class as well.
using TComponentFactory = TComponent* (*)(TComponent* AOwner);
void RegisterComponentClass(TClass AClass, TComponentFactory Factory);
template <class T>
void RegisterComponentClass() {
  RegisterComponentClass(T::StaticClass(),
                         [](TComponent* AOwner) -> TComponent* { return new T(AOwner); });
}
// nullptr when the class has no factory.
TComponentFactory GetComponentFactory(TClass AClass);

// ---------------------------------------------------------------------------------------------
class TObject {
public:
  TObject() = default;
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }

  // The class's own name ("TStringList"); for a class without MORVELT_CLASS its C++ name.
  String ClassName() const;
  TClass ClassParent() const { return ClassType()->ClassParent(); }
  bool InheritsFrom(TClass AClass) const { return ClassType()->InheritsFrom(AClass); }
  bool InheritsFrom(const String& AClassName) const;
  // "is": true when this object is a T (or descends from it).
  template <class T>
  bool Is() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }

  // Called on an object just before it is deleted through Free/FreeAndNil or by its owner,
  // while every destructor has still to run (C++ runs the derived destructors first, so
  // this is the only place where a base class can act before its descendants are torn down).
  virtual void BeforeDestruction() {}
  // BeforeDestruction, then delete. Safe on nullptr through FreeAndNil.
  void Free();
};

// Deletes the object and leaves the pointer nullptr (the pointer is cleared first, so a
// notification raised during destruction already sees it gone).
template <class T>
void FreeAndNil(T*& Obj) {
  T* Tmp = Obj;
  Obj = nullptr;
  if (!Tmp) return;
  if constexpr (std::is_base_of_v<TObject, T>)
    Tmp->Free();
  else
    delete Tmp;
}

using TNotifyEvent = TEvent<void(TObject* Sender)>;

// ---------------------------------------------------------------------------------------------
class TPersistent : public TObject {
  MORVELT_CLASS(TPersistent, TObject)
public:
  TPersistent() = default;
  ~TPersistent() override = default;

  // Copies Source into this object. The base asks Source to AssignTo this object; when
  // neither side knows the other, EConvertError "Cannot assign a %s to a %s".
  virtual void Assign(TPersistent* Source);
  // Copies this object into Dest; the base raises the assign error.
  virtual void AssignTo(TPersistent* Dest);
  // Path used in messages ("Form1.Button1.Font"): the class name unless overridden.
  virtual String GetNamePath();

protected:
  // Data written and read with the published properties that is not a property itself: an
  // override calls Filer->DefineProperty / DefineBinaryProperty (ComponentStreams.h) and then
  // the inherited method.
  friend class TFiler;
  virtual void DefineProperties(TFiler* Filer) { (void)Filer; }
  virtual TPersistent* GetOwner() { return nullptr; }
  [[noreturn]] void AssignError(TPersistent* Source);
};

// ---------------------------------------------------------------------------------------------
enum TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = Set<TComponentStateItem, 16>;

enum TComponentStyleItem { csInheritable, csCheckPropAvail, csSubComponent, csTransient };
using TComponentStyle = Set<TComponentStyleItem, 8>;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  MORVELT_CLASS(TComponent, TPersistent)
public:
  // The owner (may be nullptr) takes the new component into its list and frees it with itself.
  explicit TComponent(TComponent* AOwner);
  // Frees the owned components (last to first), sends opRemove to every component that asked
  // for a free notification and to the owner's components, and leaves the owner's list.
  ~TComponent() override;

  // Ownership.
  TComponent* Owner() const { return FOwner; }
  Integer ComponentCount() const { return static_cast<Integer>(FComponents.size()); }
  TComponent* Components(Integer Index) const;
  // Position in the owner's list; -1 without owner.
  Integer ComponentIndex() const;
  void SetComponentIndex(Integer Value);
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  // Case-insensitive search among the owned components; nullptr for an empty or unknown name.
  TComponent* FindComponent(const String& AName) const;

  // Name: empty or a valid identifier, unique (case-insensitive) among the owner's components.
  const String& Name() const { return FName; }
  virtual void SetName(const String& NewName);
  NativeInt Tag() const { return FTag; }
  void SetTag(NativeInt Value) { FTag = Value; }

  TComponentState ComponentState() const { return FComponentState; }
  TComponentStyle ComponentStyle() const { return FComponentStyle; }
  // Marks this component and everything it owns as being designed (or not).
  void SetDesigning(bool Value, bool SetChildren = true);

  // Asks for a Notification(AComponent, opRemove) when AComponent is freed; the link is kept
  // both ways, so this component is also told about AComponent's destruction and vice versa.
  // Between two components of one owner the owner's own opRemove tells them, so the link is
  // only held in reserve: it starts to notify once the two no longer share an owner (one is
  // taken off it or moved to another), and goes back into reserve when they share one again.
  // Either way each of the two hears of the other's destruction once.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Sets csDestroying on this component and everything it owns.
  void Destroying();
  void BeforeDestruction() override;

  // The loading bracket. BeginLoading sets csLoading and csReading on this component and on
  // every component it owns (directly or further down), and on every component created under
  // them until EndLoading. EndLoading clears csReading and calls Loaded on each covered
  // component, this one first, then in the order they were covered. Brackets nest.
  void BeginLoading();
  void EndLoading();
  bool IsLoading() const { return FComponentState.Contains(csLoading); }

  String GetNamePath() override;

  // Told about every component inserted into or removed from the owner tree that this
  // component belongs to, and about components it asked free notification for. The base
  // forgets the free-notification link of a removed component that is being freed
  // (csDestroying; one only taken off or moved keeps it) and passes the call on to every
  // owned component. opRemove may come from the removed component's own destructor, when
  // only its TComponent part is left: compare the pointer, do not call into it. Likewise
  // the opInsert for a component created with an owner comes from its TComponent
  // constructor, before its own class (and name) exist.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // End of loading: the base clears csLoading.
  virtual void Loaded();
  // The component's stored references are all set and nothing of it is loading any more: what
  // its Loaded put off for a component not ready then (one waiting for its module, or one
  // later in the same stream) may start now. The reader calls it on every component of a root
  // it read once that root's loading bracket is closed, and on a holder once its last waiting
  // reference is done (set from the module, or replaced by the program meanwhile); never while
  // csLoading or csFixups is set, nor on a holder whose reference resolved to nothing. It may
  // come more than once: an override starts only what is still pending. The base does nothing.
  virtual void ReferencesSettled() {}
  // A stored reference of the component resolved to nothing in the reading that just ended
  // (the reading raises): its stored settings are not whole, so what its Loaded put off is
  // dropped for good. Neither a module it still waits for, nor a component it depends on
  // starting later, nor the Loaded of a later reading may start it then. The reader calls it
  // when it forgets that reference, after every Loaded of the reading, also when a setter fails
  // the reading: the holder's Loaded ran with csFixups still set and started nothing. An
  // override only drops what is pending (it frees nothing). The base does nothing.
  virtual void ReferencesUnresolved() {}
  // Which stored reference of the component resolved to nothing: the reader calls it once for
  // each such property (its published name), right before ReferencesUnresolved, so that a
  // holder with several references can tell which of its settings are missing. The base does
  // nothing.
  virtual void ReferenceUnresolved(const String& PropName) { (void)PropName; }

  // Streaming hooks. GetChildren hands the writer the components stored inside this one, in
  // order (the base: every owned component but the sub-components, csSubComponent, which the
  // component that made them writes; Root is the root of the stream being written, which a
  // windowed control asks to write the controls it parents); GetChildOwner names the owner of
  // the children the reader has to create (the base: nullptr, this component itself, or the
  // root being read for one that holds the root's controls, HoldsRootControls); ReadState reads
  // this component's properties and children (the base: TReader::ReadData), and a descendant that
  // must register with the component it is read into extends it (TReader::Parent).
  using TGetChildProc = std::function<void(TComponent* Child)>;
  virtual void GetChildren(const TGetChildProc& Proc, TComponent* Root);
  virtual TComponent* GetChildOwner() { return nullptr; }
  // Whether the children written inside this component may be the root's (a windowed control
  // holding the root's controls): those the reader makes then belong to the root. The base: no,
  // what a component writes inside itself is what it owns, and comes back owned by it.
  virtual bool HoldsRootControls() const { return false; }
  // Whether the stream of Root holds this component nested in the component it sits in (a
  // control in its parent), so that its owner does not write it a second time (the base: no).
  virtual bool StoredInParent(TComponent* Root) {
    (void)Root;
    return false;
  }
  virtual void ReadState(TReader* Reader);

  // Where a non-visual component sits on its form at design time: the low 16 bits are the
  // left, the high 16 bits the top position. Nothing at run time depends on it.
  Integer DesignInfo() const { return FDesignInfo; }
  void SetDesignInfo(Integer Value) { FDesignInfo = Value; }

protected:
  // Raises "A component named %s already exists" when NewName is taken among the owned ones.
  virtual void ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName);
  virtual void ValidateInsert(TComponent* AComponent) { (void)AComponent; }
  virtual void ValidateContainer(TComponent* AComponent) { (void)AComponent; }
  virtual void ChangeName(const String& NewName) { FName = NewName; }
  // csUpdating bracket used while a component is changed as a whole.
  virtual void Updating() { FComponentState.Include(csUpdating); }
  virtual void Updated() { FComponentState.Exclude(csUpdating); }
  TPersistent* GetOwner() override { return FOwner; }

  TComponentState FComponentState;
  TComponentStyle FComponentStyle{csInheritable};

private:
  // The reader marks and clears csFixups while a reference waits for its component.
  friend class TReader;
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);
  void RemoveFreeNotifications();
  // Sorts this component's links after its owner changed: reserve with its new fellows,
  // active with everyone else; a component leaving its owner on its way out drops its
  // reserved links, as the owner has just told those fellows.
  void RelinkFreeNotifications();
  void CoverForLoading(TComponent* Root);
  void ForgetLoading();

  TComponent* FOwner = nullptr;
  String FName;
  NativeInt FTag = 0;
  Integer FDesignInfo = 0;
  std::vector<TComponent*> FComponents;    // owned, in insertion order
  std::vector<TComponent*> FFreeNotifies;  // two-way free-notification links
  // Two-way links with components of the same owner, held in reserve (see FreeNotification).
  std::vector<TComponent*> FOwnerFreeNotifies;
  // Set on the component that opened a loading bracket: the components it covers.
  std::vector<TComponent*>* FLoaded = nullptr;
  // Set on a covered component: the component whose bracket covers it.
  TComponent* FLoadingRoot = nullptr;
  Integer FLoadingCount = 0;
};

// True for a valid component name: a letter or "_", then letters, digits or "_".
bool IsValidIdent(const String& Ident);
