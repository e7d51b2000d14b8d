/*
 * Keeps a controller's named setting objects in one string list that pairs each name with the
 * object it owns, and publishes the properties of the three small setting classes. A kind is
 * turned into a class through a table in enum order, and an object is created only for one of
 * those classes. Removing, replacing or clearing a line frees its object. Streaming goes through
 * the defined "Settings" property, where ReadSettings rebuilds each object from its class name,
 * found in the class registry that the constructor fills first.
 */
#include "VLKCFCSettingObject.h"

#include "ColorNames.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "SysUtils.h"
#include "VLKEffects.h"
#include "VLKFacesConsts.h"
#include "VLKFill.h"
#include "VLKLookObjects.h"

MORVELT_PUBLISHED(TVLKColorObject,
                  Published<&TVLKColorObject::Color, &TVLKColorObject::SetColor>(u"Color",
                                                                                 u"TColor")
                      .Default(clBtnFace))

MORVELT_PUBLISHED(
    TVLKCtlSettings,
    Published<&TVLKCtlSettings::Transparent, &TVLKCtlSettings::SetTransparent>(u"Transparent",
                                                                               u"Boolean")
        .Default(false),
    Published<&TVLKCtlSettings::CtlXP, &TVLKCtlSettings::SetCtlXP>(u"CtlXP", u"Boolean")
        .Default(true))

MORVELT_PUBLISHED(
    TVLKStyleObject,
    Published<&TVLKStyleObject::StyleName, &TVLKStyleObject::SetStyleName>(u"StyleName", u"String"))

namespace {
// Indexed by a bool: false gives "False", true gives "True".
const Char* const BoolStr[] = {u"False", u"True"};

const TClass* SettingClasses() {
  // Index 0 is nullptr for cfcUnknown, and the rest follow the enum order, so a kind indexes the
  // table directly: cfcBevel, 6, gives TVLKBevel.
  static const TClass Classes[] = {nullptr,
                                   TFont::StaticClass(),
                                   TVLK3DCaption::StaticClass(),
                                   TVLKFxCaption::StaticClass(),
                                   TVLKFillObject::StaticClass(),
                                   TVLKBitmapEffectObject::StaticClass(),
                                   TVLKBevel::StaticClass(),
                                   TVLKColorObject::StaticClass(),
                                   TVLKCtlSettings::StaticClass(),
                                   TVLKStyleObject::StaticClass()};
  return Classes;
}
}  // namespace

TClass VLKCFCGetSettingsClass(TVLKCFCSettingObjectKind Kind) {
  // The range check keeps an integer cast to the enum from reading past the ten entries.
  return Kind >= cfcUnknown && Kind <= cfcStyle ? SettingClasses()[Kind] : nullptr;
}

void VLKCFCRegisterSettingClasses() {
  // A function-local static runs the lambda only on the first call. The loop starts at cfcFont,
  // which skips the nullptr entry and registers the nine classes at indexes 1 to 9.
  static const bool Done = [] {
    for (int k = cfcFont; k <= cfcStyle; ++k) RegisterClass(SettingClasses()[k]);
    return true;
  }();
  (void)Done;
}

// ---- Small setting classes --------------------------------------------------------------------

void TVLKColorObject::SetColor(TColor Value) {
  // An unchanged value returns early, so Change fires only on a real change.
  if (FColor == Value) return;
  FColor = Value;
  Change();
}

void TVLKColorObject::Assign(TPersistent* Source) {
  // A source of the same class has its field copied and Change fired once; any other source goes
  // to TVLKObject::Assign.
  if (auto* S = dynamic_cast<TVLKColorObject*>(Source)) {
    FColor = S->FColor;
    Change();
    return;
  }
  TVLKObject::Assign(Source);
}

String TVLKColorObject::GetSetStr() { return u"(" + ColorToString(FColor) + u")"; }

void TVLKCtlSettings::SetBoolean(Integer Index, bool Value) {
  // Index 0 selects FTransparent, and every other index selects FCtlXP, so 5 also sets CtlXP.
  bool& F = Index == 0 ? FTransparent : FCtlXP;
  if (F == Value) return;
  F = Value;
  Change();
}

void TVLKCtlSettings::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TVLKCtlSettings*>(Source)) {
    // Both fields are copied directly, not through SetBoolean, so one Change covers both.
    FTransparent = S->FTransparent;
    FCtlXP = S->FCtlXP;
    Change();
    return;
  }
  TVLKObject::Assign(Source);
}

String TVLKCtlSettings::GetSetStr() {
  // With Transparent false and CtlXP true this gives "(Transp.: False, CtlXP: True)".
  return String(u"(Transp.: ") + BoolStr[FTransparent] + u", CtlXP: " + BoolStr[FCtlXP] + u")";
}

void TVLKStyleObject::SetStyleName(const String& Value) {
  if (FStyleName == Value) return;
  FStyleName = Value;
  Change();
}

void TVLKStyleObject::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TVLKStyleObject*>(Source)) {
    FStyleName = S->FStyleName;
    Change();
    return;
  }
  TVLKObject::Assign(Source);
}

// ---- The list ---------------------------------------------------------------------------------

TVLKCFCSettingObjects::TVLKCFCSettingObjects(TComponent* AOwner)
    : TComponent(AOwner), FList(new TStringList) {
  // Registration comes first so that ReadSettings can find each setting class by name through
  // GetClass.
  VLKCFCRegisterSettingClasses();
}

TVLKCFCSettingObjects::~TVLKCFCSettingObjects() { Clear(); }

TPersistent* TVLKCFCSettingObjects::Items(Integer Index) const {
  return static_cast<TPersistent*>(FList->Objects(Index));
}

void TVLKCFCSettingObjects::SetItems(Integer Index, TPersistent* Value) {
  // The early return for the same object keeps the value just stored from being deleted. Otherwise
  // the new object is stored before the old one is freed and the event fires.
  TObject* Old = FList->Objects(Index);
  if (Old == Value) return;
  FList->SetObjects(Index, Value);
  delete Old;
  if (FOnItemReplaced) FOnItemReplaced(this);
}

void TVLKCFCSettingObjects::SetObjName(Integer Index, const String& Value) {
  // A name not yet in the list is used as it is. A taken name gets UniqueName's first free
  // numbered form: "Fill" with "Fill" taken becomes "Fill0".
  FList->SetStrings(Index, FList->IndexOf(Value) < 0 ? Value : UniqueName(Value));
  if (FOnItemRenamed) FOnItemRenamed(this);
}

String TVLKCFCSettingObjects::UniqueName(const String& BaseName) const {
  // Numbers count from 0 and the bare base name is never returned: with "TFont0" and "TFont1"
  // taken, the result is "TFont2".
  for (Integer i = 0;; ++i) {
    const String N = BaseName + IntToStr(i);
    if (FList->IndexOf(N) < 0) return N;
  }
}

Integer TVLKCFCSettingObjects::Add(TPersistent* aObject, const String& aName) {
  // The list frees each of its objects when it goes: one it holds already, added again under a
  // second line, would be freed twice. It is not added, as no object is not.
  if (!aObject || FList->IndexOfObject(aObject) >= 0) return -1;
  // An empty name is replaced by the class name with the first free number, so the first unnamed
  // font is "TFont0".
  return FList->AddObject(aName.empty() ? UniqueName(aObject->ClassName()) : aName, aObject);
}

Integer TVLKCFCSettingObjects::Add(TVLKCFCSettingObjectKind aKind) {
  // cfcUnknown or an out-of-range kind gives no class, then no object, and so -1.
  TPersistent* O = CreateCFCObject(VLKCFCGetSettingsClass(aKind));
  if (!O) return -1;
  return Add(O, String());
}

TPersistent* TVLKCFCSettingObjects::CreateCFCObject(TClass aClass) {
  if (!aClass) return nullptr;
  // Classes are compared exactly, so a subclass of a setting class gets nullptr. Each object is
  // made without an owner because the list owns it.
  if (aClass == TFont::StaticClass()) return new TFont;
  if (aClass == TVLK3DCaption::StaticClass()) return new TVLK3DCaption(nullptr);
  if (aClass == TVLKFxCaption::StaticClass()) return new TVLKFxCaption(nullptr);
  if (aClass == TVLKFillObject::StaticClass()) return new TVLKFillObject(nullptr);
  if (aClass == TVLKBitmapEffectObject::StaticClass()) return new TVLKBitmapEffectObject(nullptr);
  if (aClass == TVLKBevel::StaticClass()) return new TVLKBevel(nullptr);
  if (aClass == TVLKColorObject::StaticClass()) return new TVLKColorObject(nullptr);
  if (aClass == TVLKCtlSettings::StaticClass()) return new TVLKCtlSettings(nullptr);
  if (aClass == TVLKStyleObject::StaticClass()) return new TVLKStyleObject(nullptr);
  return nullptr;
}

void TVLKCFCSettingObjects::Insert(Integer Index, TPersistent* aObject, const String& aName) {
  // The object and name are stored as given, without Add's checks for null, already held objects
  // or empty names.
  FList->InsertObject(Index, aName, aObject);
}

Integer TVLKCFCSettingObjects::Remove(TPersistent* aObject) {
  // A null object gives -1 without a search.
  const Integer i = aObject ? FList->IndexOfObject(aObject) : -1;
  if (i < 0) return -1;
  // The line is deleted before its object is freed, so the list never points at a freed object.
  FList->Delete(i);
  delete aObject;
  return i;
}

void TVLKCFCSettingObjects::Clear() {
  // Going backwards means each Delete leaves the indexes still to be visited unchanged.
  for (Integer i = FList->Count() - 1; i >= 0; --i) {
    TObject* O = FList->Objects(i);
    FList->Delete(i);
    delete O;
  }
  FList->Clear();
}

String TVLKCFCSettingObjects::NameOfObject(TPersistent* aObject) const {
  // An object that is not held, or a null one, gives the empty string.
  const Integer i = FList->IndexOfObject(aObject);
  return i < 0 ? String() : FList->Strings(i);
}

Integer TVLKCFCSettingObjects::FindInstanceOf(TClass AClass, bool AExact, Integer Index) const {
  // A negative start is treated as 0. Passing the last hit plus one continues the search. Exact
  // matching compares the class itself, while the other mode also accepts subclasses.
  for (Integer i = std::max(0, Index); i < FList->Count(); ++i) {
    TObject* O = FList->Objects(i);
    if (!O) continue;
    if (AExact ? O->ClassType() == AClass : O->InheritsFrom(AClass)) return i;
  }
  return -1;
}

void TVLKCFCSettingObjects::Assign(TPersistent* Source) {
  // Assigning to itself must stop here, because Clear would free the very objects it is about to
  // copy.
  if (Source == this) return;
  if (auto* S = dynamic_cast<TVLKCFCSettingObjects*>(Source)) {
    Clear();
    for (Integer i = 0; i < S->Count(); ++i) {
      TPersistent* From = S->Items(i);
      if (!From) continue;
      // Each copy is recreated from the source object's class name, and objects of any other class
      // are skipped. Names are kept, and an empty one is numbered by Add.
      TPersistent* O = CreateCFCObject(GetClass(From->ClassName()));
      if (!O) continue;
      // Added first, so that the list frees it should the copy fail.
      Add(O, S->Names(i));
      O->Assign(From);
    }
    return;
  }
  TComponent::Assign(Source);
}

void TVLKCFCSettingObjects::DefineProperties(TFiler* Filer) {
  // The property is written only when the list holds at least one object.
  TComponent::DefineProperties(Filer);
  Filer->DefineProperty(
      u"Settings", [this](TReader* R) { ReadSettings(R); },
      [this](TWriter* W) { WriteSettings(W); }, Count() > 0);
}

void TVLKCFCSettingObjects::WriteSettings(TWriter* Writer) {
  // Layout: an outer list, and for each object a list holding its class name and its name,
  // followed by a property list.
  Writer->WriteListBegin();
  for (Integer i = 0; i < Count(); ++i) {
    Writer->WriteListBegin();
    Writer->WriteString(Items(i)->ClassName());
    Writer->WriteString(Names(i));
    Writer->WriteListEnd();
    Writer->WriteListBegin();
    // The properties end with the empty name, which is the list's end marker.
    Writer->WriteProperties(Items(i));
  }
  Writer->WriteListEnd();
}

void TVLKCFCSettingObjects::ReadSettings(TReader* Reader) {
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) {
    Reader->ReadListBegin();
    const String ClassName = Reader->ReadString();
    const String Name = Reader->ReadString();
    Reader->ReadListEnd();
    TPersistent* O = CreateCFCObject(GetClass(ClassName));
    // Objects read before an unknown class stay in the list when the error is raised.
    if (!O) throw EReadError(Format(SVLKUnknownSettingClass, {ClassName}));
    // The object is added before its properties are read, so the list frees it if reading them
    // fails.
    Add(O, Name);
    Reader->ReadListBegin();
    Reader->ReadProperties(O);
  }
  Reader->ReadListEnd();
}

void TVLKCFCSettingObjects::SaveToStream(TStream* Stream) {
  // WriteRootComponent reaches WriteSettings through the "Settings" property defined in
  // DefineProperties.
  TWriter W(Stream);
  W.WriteRootComponent(this);
}

void TVLKCFCSettingObjects::LoadFromStream(TStream* Stream) {
  TReader R(Stream);
  R.ReadRootComponent(this);
}

void TVLKCFCSettingObjects::SaveToFile(const String& Name) {
  // fmCreate creates the file or empties an existing one; the stream closes when F goes out of
  // scope.
  TFileStream F(Name, fmCreate);
  SaveToStream(&F);
}

void TVLKCFCSettingObjects::LoadFromFile(const String& Name) {
  TFileStream F(Name, fmOpenRead);
  LoadFromStream(&F);
}
