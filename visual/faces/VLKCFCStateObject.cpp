/*
 * Matches a control's seven conditions against eight predefined states and keeps, for each state
 * item, lines that pair a setting name with an object from the controller's setting list. A state
 * reaches that list through its collection's SettingsObjects, which gives nullptr when none is
 * set. Streams carry only the names and the seven-byte kind, so objects are bound to lines only by
 * Synchronize. After the list renames or replaces an object, SynchronizeName and Synchronize bring
 * the lines back in line.
 */
#include "VLKCFCStateObject.h"

#include "SysUtils.h"
#include "VLKFacesConsts.h"

namespace {
struct TVLKStateEntry {
  TVLKStateList State;
  const Char* Name;
};

// The available states, in matching order.
const std::array<TVLKStateEntry, 8>& AvailableStates() {
  // Order matters because the first match wins: a control that is disabled and focused matches
  // stateDisabled, since that state ignores every condition except skDisabled.
  static const std::array<TVLKStateEntry, 8> States{{{stateDisabled, u"Disabled"},
                                                     {stateError, u"Error"},
                                                     {stateFocused, u"Focused"},
                                                     {stateReadOnly, u"ReadOnly"},
                                                     {stateHot, u"Hot"},
                                                     {statePressed, u"Pressed"},
                                                     {stateModified, u"Modified"},
                                                     {stateNormal, u"Normal"}}};
  return States;
}
}  // namespace

// All seven bytes must be equal here; a 0 byte gets no ignore treatment in this comparison.
bool VLKCFCCompareStates(const TVLKStateList& A, const TVLKStateList& B) { return A == B; }
Integer VLKCFCGetAvailableStatesCount() { return static_cast<Integer>(AvailableStates().size()); }
// at() throws std::out_of_range for an index outside 0..7.
TVLKStateList VLKCFCGetAvailableState(Integer Index) { return AvailableStates().at(Index).State; }
String VLKCFCGetAvailableStateName(Integer Index) { return AvailableStates().at(Index).Name; }

TVLKStateList VLKCFCfindState(const TVLKStateList& Kind) {
  // Only an exact match counts, so any byte combination not among the eight gives stateNormal.
  for (const auto& E : AvailableStates())
    if (VLKCFCCompareStates(E.State, Kind)) return E.State;
  return stateNormal;
}

TVLKStateList VLKCFCfindState(bool disabled, bool error, bool focused, bool readonly, bool hot,
                              bool pressed, bool modified) {
  // Indexes follow TVLKStateKind, from skFocused at 0 to skDisabled at 6. Every slot ends up
  // StateOn or StateOff, never StateIgnore.
  TVLKStateList G{};
  auto Set = [&G](TVLKStateKind K, bool On) { G[K] = On ? StateOn : StateOff; };
  Set(skFocused, focused);
  Set(skMouseAbove, hot);
  Set(skDown, pressed);
  Set(skModified, modified);
  Set(skReadOnly, readonly);
  Set(skWrongData, error);
  Set(skDisabled, disabled);
  // Example: a control that is only hot gives {2,1,2,2,2,2,2}. Disabled, Error, Focused and
  // ReadOnly each fail on their StateOn byte, and stateHot {2,1,0,0,2,2,2} matches.
  for (const auto& E : AvailableStates()) {
    bool Match = true;
    for (std::size_t k = 0; k < G.size() && Match; ++k)
      Match = E.State[k] == StateIgnore || E.State[k] == G[k];
    if (Match) return E.State;
  }
  return stateNormal;
}

// ---- One state --------------------------------------------------------------------------------

TVLKCFCStateObject::TVLKCFCStateObject(TCollection* Collection)
    : TCollectionItem(Collection), FSettings(new TStringList) {}

TVLKCFCStateObject::~TVLKCFCStateObject() = default;

TVLKCFCSettingObjects* TVLKCFCStateObject::Objects() const {
  auto* C = dynamic_cast<TVLKCFCStateObjects*>(Collection());
  return C ? C->SettingsObjects() : nullptr;
}

bool TVLKCFCStateObject::Add(TPersistent* aSettingObject, bool replace) {
  TVLKCFCSettingObjects* O = Objects();
  // The object must be held by the controller's list; a null object, one the list doesn't hold, or
  // a state with no list gives false.
  if (!O || !aSettingObject || O->IndexOfObject(aSettingObject) < 0) return false;
  const String N = O->NameOfObject(aSettingObject);
  for (Integer i = 0; i < FSettings->Count(); ++i) {
    TObject* Held = FSettings->Objects(i);
    // Classes are compared by exact class name, and a replaced line takes the name the object has
    // in the controller's list.
    if (Held && Held->ClassName() == aSettingObject->ClassName()) {
      if (!replace) return false;
      FSettings->SetStrings(i, N);
      FSettings->SetObjects(i, aSettingObject);
      return true;
    }
  }
  FSettings->AddObject(N, aSettingObject);
  return true;
}

Integer TVLKCFCStateObject::IndexOfSetting(TVLKCFCSettingObjectKind aValue) const {
  const TClass C = VLKCFCGetSettingsClass(aValue);
  if (!C) return -1;
  for (Integer i = 0; i < FSettings->Count(); ++i)
    if (TObject* O = FSettings->Objects(i); O && O->InheritsFrom(C)) return i;
  return -1;
}

void TVLKCFCStateObject::Synchronize() {
  TVLKCFCSettingObjects* O = Objects();
  // Going backwards lets Delete run without skipping lines. With no setting list, every line is
  // dropped.
  for (Integer i = FSettings->Count() - 1; i >= 0; --i) {
    const Integer k = O ? O->IndexOf(FSettings->Strings(i)) : -1;
    // Each kept line fetches the object again by name, which picks up an object swapped in by
    // SetItems.
    if (k < 0)
      FSettings->Delete(i);
    else
      FSettings->SetObjects(i, O->Items(k));
  }
}

void TVLKCFCStateObject::SynchronizeName() {
  TVLKCFCSettingObjects* O = Objects();
  for (Integer i = FSettings->Count() - 1; i >= 0; --i) {
    // A line whose name still exists is left as it is; only lines with unknown names are renamed
    // or dropped.
    if (O && O->IndexOf(FSettings->Strings(i)) >= 0) continue;
    auto* Held = static_cast<TPersistent*>(FSettings->Objects(i));
    if (O && Held && O->IndexOfObject(Held) >= 0)
      FSettings->SetStrings(i, O->NameOfObject(Held));
    else
      FSettings->Delete(i);
  }
}

void TVLKCFCStateObject::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TVLKCFCStateObject*>(Source)) {
    // Names and object pointers are copied, and Synchronize then rebinds each line by name to this
    // state's own setting list, dropping names that list lacks.
    FSettings->Assign(S->FSettings.get());
    FKind = S->FKind;
    Synchronize();
    return;
  }
  TCollectionItem::Assign(Source);
}

void TVLKCFCStateObject::DefineProperties(TFiler* Filer) {
  TCollectionItem::DefineProperties(Filer);
  Filer->DefineProperty(
      u"Settings",
      [this](TReader* R) {
        // Only names are read, so each line's object stays null until Synchronize binds it.
        FSettings->Clear();
        R->ReadListBegin();
        while (!R->EndOfList()) FSettings->Add(R->ReadString());
        R->ReadListEnd();
      },
      [this](TWriter* W) {
        W->WriteListBegin();
        for (Integer i = 0; i < FSettings->Count(); ++i) W->WriteString(FSettings->Strings(i));
        W->WriteListEnd();
      },
      FSettings->Count() > 0);
  Filer->DefineProperty(
      u"Kind",
      [this](TReader* R) {
        // The first seven values count; further ones are skipped, missing ones are ignored
        // conditions. The whole list is consumed either way.
        TVLKStateList K{};
        R->ReadListBegin();
        for (std::size_t i = 0; !R->EndOfList(); ++i) {
          const Integer V = R->ReadInteger();
          if (i < K.size()) K[i] = static_cast<Byte>(V);
        }
        R->ReadListEnd();
        // A kind that is not one of the eight predefined states becomes stateNormal.
        FKind = VLKCFCfindState(K);
      },
      [this](TWriter* W) {
        W->WriteListBegin();
        for (Byte B : FKind) W->WriteInteger(B);
        W->WriteListEnd();
      },
      true);
}

// ---- The states -------------------------------------------------------------------------------

TVLKCFCStateObjects::TVLKCFCStateObjects(TPersistent* AOwner)
    : TOwnedCollection(AOwner, ItemClassOf<TVLKCFCStateObject>()) {}

Integer TVLKCFCStateObjects::ItemByKind(const TVLKStateList& Kind) const {
  // Returns the first state whose kind is exactly equal, or -1.
  for (Integer i = 0; i < Count(); ++i)
    if (VLKCFCCompareStates(Items(i)->Kind(), Kind)) return i;
  return -1;
}

void TVLKCFCStateObjects::Synchronize() {
  for (Integer i = 0; i < Count(); ++i) Items(i)->Synchronize();
}

void TVLKCFCStateObjects::SynchronizeNames() {
  for (Integer i = 0; i < Count(); ++i) Items(i)->SynchronizeName();
}

void TVLKCFCStateObjects::WriteStates(TWriter* Writer) {
  Writer->WriteCollectionBegin();
  for (Integer i = 0; i < Count(); ++i) {
    Writer->WriteListBegin();
    Writer->WriteProperties(Items(i));
  }
  Writer->WriteListEnd();
}

void TVLKCFCStateObjects::ReadStates(TReader* Reader) {
  Reader->ReadCollectionBegin();
  // Clearing happens only after the collection marker is read, so a stream without one raises
  // before any state is lost.
  Clear();
  while (!Reader->EndOfList()) {
    Reader->ReadListBegin();
    // Each state is created first and then read into, and its lines still need Synchronize to get
    // their objects.
    Reader->ReadProperties(Add());
  }
  Reader->ReadListEnd();
}
