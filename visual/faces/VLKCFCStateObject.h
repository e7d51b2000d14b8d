// The face controller's states: a state is a combination of seven control conditions (each to be
// ignored, on or off) with the setting objects that apply in it. Eight combinations are
// predefined, in the order in which a control's conditions are matched against them.
// The states' setting lines are stored as a defined "Settings" list of names beside "Kind".
#pragma once

#include <array>
#include <memory>

#include "ComponentStreams.h"
#include "Lists.h"
#include "StringLists.h"
#include "VLKCFCSettingObject.h"

enum TVLKStateKind {
  skFocused,
  skMouseAbove,
  skDown,
  skModified,
  skReadOnly,
  skWrongData,
  skDisabled
};
inline constexpr const Char* TVLKStateKindStr[] = {
    u"Focused", u"MouseAbove", u"Down", u"Modified", u"ReadOnly", u"WrongData", u"Disabled"};

inline constexpr Byte StateIgnore = 0, StateOn = 1, StateOff = 2;
using TVLKStateList = std::array<Byte, 7>;

inline constexpr Integer CFCSELFLINK = -2, CFCCONTROLLINK = -1;

inline constexpr TVLKStateList stateDisabled{0, 0, 0, 0, 0, 0, 1};
inline constexpr TVLKStateList stateError{0, 0, 0, 0, 0, 1, 2};
inline constexpr TVLKStateList stateFocused{1, 0, 0, 0, 0, 2, 2};
inline constexpr TVLKStateList stateReadOnly{2, 0, 0, 0, 1, 2, 2};
inline constexpr TVLKStateList stateHot{2, 1, 0, 0, 2, 2, 2};
inline constexpr TVLKStateList statePressed{2, 2, 1, 0, 2, 2, 2};
inline constexpr TVLKStateList stateModified{2, 2, 2, 1, 2, 2, 2};
inline constexpr TVLKStateList stateNormal{2, 2, 2, 2, 2, 2, 2};

bool VLKCFCCompareStates(const TVLKStateList& A, const TVLKStateList& B);
Integer VLKCFCGetAvailableStatesCount();
TVLKStateList VLKCFCGetAvailableState(Integer Index);
String VLKCFCGetAvailableStateName(Integer Index);
// A kind read from a stream: the predefined state equal to it, else stateNormal.
TVLKStateList VLKCFCfindState(const TVLKStateList& Kind);
// The predefined state a control with these conditions is in (the first that matches).
TVLKStateList VLKCFCfindState(bool disabled, bool error, bool focused, bool readonly, bool hot,
                              bool pressed, bool modified);

class TVLKCFCStateObjects;

class TVLKCFCStateObject : public TCollectionItem {
  MORVELT_CLASS(TVLKCFCStateObject, TCollectionItem)
public:
  explicit TVLKCFCStateObject(TCollection* Collection);
  ~TVLKCFCStateObject() override;

  TStringList* Settings() const { return FSettings.get(); }
  void SetSettings(TStrings* Value) { FSettings->Assign(Value); }
  const TVLKStateList& Kind() const { return FKind; }
  void SetKind(const TVLKStateList& Value) { FKind = Value; }
  Integer LinkIndex() const { return FLinkIndex; }

  // Adds one of the controller's setting objects; a state holds at most one object per class
  // (replaced only with replace). False when not added.
  bool Add(TPersistent* aSettingObject, bool replace);
  Integer IndexOfSetting(TVLKCFCSettingObjectKind aValue) const;
  // Lines whose names are no setting object's are dropped; the others get that object.
  void Synchronize();
  // Lines whose object was renamed take the new name; lines of vanished objects are dropped.
  void SynchronizeName();
  bool Paint(TObject* aControl) const {
    (void)aControl;
    return FLinkIndex != -1;
  }
  void Assign(TPersistent* Source) override;

protected:
  void DefineProperties(TFiler* Filer) override;

private:
  TVLKCFCSettingObjects* Objects() const;
  TVLKStateList FKind = stateNormal;
  std::unique_ptr<TStringList> FSettings;
  Integer FLinkIndex = CFCCONTROLLINK;
};

class TVLKCFCStateObjects : public TOwnedCollection {
  MORVELT_CLASS(TVLKCFCStateObjects, TOwnedCollection)
public:
  explicit TVLKCFCStateObjects(TPersistent* AOwner);
  TVLKCFCStateObject* Add() { return static_cast<TVLKCFCStateObject*>(TCollection::Add()); }
  TVLKCFCStateObject* Items(Integer Index) const {
    return static_cast<TVLKCFCStateObject*>(TCollection::Items(Index));
  }
  Integer ItemByKind(const TVLKStateList& Kind) const;
  void Synchronize();
  void SynchronizeNames();
  TVLKCFCSettingObjects* SettingsObjects() const { return FObjects; }
  void SetSettingsObjects(TVLKCFCSettingObjects* Value) { FObjects = Value; }

  // Writes the states as a collection: per state its setting lines and its kind.
  void WriteStates(TWriter* Writer);
  // Replaces the states by those read; raises the read error unless a collection follows.
  void ReadStates(TReader* Reader);

protected:
  // Changes of the states notify nobody.
  void Update(TCollectionItem*) override {}

private:
  TVLKCFCSettingObjects* FObjects = nullptr;
};
