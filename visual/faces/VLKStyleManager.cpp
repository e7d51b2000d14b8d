/*
 * Keeps named styles as sections of an in-memory INI store and applies them to components by
 * setting their published properties by name. ApplyStyle picks the section that fits a component's
 * class and qualifier. CopyStyleInfo merges that section's ancestor chain into a scratch section,
 * and DoApplyStyle walks the scratch keys ("Path.Prop:Type") through the type information. The
 * WritePropValue and ReadPropValue overloads share that key format: colours are stored as colour
 * strings and streams as hex text. Changes that go through TriggerChange rebuild the sorted name
 * list and call Change, while BeginUpdate and EndUpdate nest around them.
 */
#include "VLKStyleManager.h"

#include "ColorNames.h"
#include "ComponentStreams.h"
#include "Controls.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "SysUtils.h"
#include "VLKStrings.h"

namespace {
// Matched as lowercase substrings anywhere in a name, so "Edit.Focused.Blue" counts as a state
// style as well as "Edit.focused".
const Char* const StateStyleNames[] = {u".focused",  u".hot",       u".pressed", u".modified",
                                       u".readonly", u".wrongdata", u".disabled"};

bool StartsWith(const String& S, const String& Prefix) {
  return S.size() >= Prefix.size() && S.compare(0, Prefix.size(), Prefix) == 0;
}
bool EndsWith(const String& S, const String& Suffix) {
  return S.size() >= Suffix.size() &&
         S.compare(S.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}
// ApplyStyle uses the dot count to require a variant name to sit at the same depth as the
// qualifier.
Integer CountDots(const String& S) {
  return static_cast<Integer>(std::count(S.begin(), S.end(), u'.'));
}

// The class walk of a control stops before TControl (the styles name the library's classes).
bool IsWalkEnd(TClass K) { return !K || K->ClassName() == u"TControl"; }

// Reads from the stream's current position to its end, two uppercase digits per byte, most
// significant nibble first; byte 60 gives "3C".
String HexOf(TStream* S) {
  static const char Digits[] = "0123456789ABCDEF";
  String R;
  Byte B;
  while (S->Read(&B, 1) == 1) {
    R += static_cast<Char>(Digits[B >> 4]);
    R += static_cast<Char>(Digits[B & 15]);
  }
  return R;
}

// Accepts either letter case; decoding stops at the first pair holding a non-hex character, and an
// odd last character is ignored, so "4A7" writes the single byte 74.
void HexInto(const String& Text, TStream* S) {
  auto Nibble = [](Char C) -> int {
    if (C >= u'0' && C <= u'9') return C - u'0';
    if (C >= u'A' && C <= u'F') return C - u'A' + 10;
    if (C >= u'a' && C <= u'f') return C - u'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i + 1 < Text.size(); i += 2) {
    const int H = Nibble(Text[i]), L = Nibble(Text[i + 1]);
    if (H < 0 || L < 0) break;
    const Byte B = static_cast<Byte>(H * 16 + L);
    S->WriteBuffer(&B, 1);
  }
}
}  // namespace

TVLKStyleManager::TVLKStyleManager(TComponent* AOwner)
    : TVLKBaseController(AOwner),
      FStyleNames(new TStringList),
      // Not owned as a component: a form stream would write the store as a child the reader
      // cannot place; the styles travel in the manager's own "Style".
      FStyles(new TVLKIniCtrl(nullptr)),
      FUsesList(new TStringList),
      FValues(new TStringList) {
  FStyles->SetIniPrefix(ppProgram);
  // The memory store starts with the program's own settings file ("<program>.ini" beside it)
  // when one exists: its sections are styles from the start.
  FStyles->SetTarget(itMemIniFile);
  // Sorting keeps names that share a prefix next to each other, which the forward scans in
  // ApplyStyle rely on.
  FStyleNames->SetSorted(true);
  ReadStyleNames();
}

void TVLKStyleManager::ReadStyleNames() {
  TStringList All;
  Store()->ReadSections(&All);
  FStyleNames->Clear();
  for (Integer i = All.Count() - 1; i >= 0; --i)
    if (!IsStateStyle(All.Strings(i))) FStyleNames->Add(All.Strings(i));
}

// The store has no component owner, so it is freed here after its sections are cleared.
TVLKStyleManager::~TVLKStyleManager() {
  FStyleNames.reset();
  FUsesList.reset();
  FValues.reset();
  FStyles->Clear();
  FreeAndNil(FStyles);
}

void TVLKStyleManager::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored; only the step back to zero notifies.
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) TriggerChange();
}

void TVLKStyleManager::TriggerChange() {
  // Skipped while streaming in; Loaded calls this once the component is complete.
  if (ComponentState().Contains(csLoading)) return;
  ReadStyleNames();
  Change();
}

bool TVLKStyleManager::IsStateStyle(const String& AStyleName) {
  const String L = VLKLowerCase(AStyleName);
  for (const Char* S : StateStyleNames)
    if (L.find(S) != String::npos) return true;
  return false;
}

bool TVLKStyleManager::IsValidStyleName(const String& AStyleName) {
  // '|' is kept for the ancestor separator, so a name containing it, an empty name or a lone "."
  // is refused.
  return !AStyleName.empty() && AStyleName != u"." && AStyleName.find(u'|') == String::npos;
}

// ---- Applying ---------------------------------------------------------------------------------

void TVLKStyleManager::ApplyStyle(TPersistent* AComponent, const String& AStyleNameQualifier,
                                  const String& AStateStyleName, bool ACascadeStyles) {
  if (!AComponent) return;
  const String& Q = AStyleNameQualifier;
  // Without cascading, the qualifier is used as the section name directly: no ancestors, no
  // "(Default)" and no state style.
  if (!ACascadeStyles) {
    DoApplyStyle(AComponent, Q);
    return;
  }
  // CopyStyleInfo only writes keys, so a leftover scratch section would otherwise pass stale
  // values into this apply.
  Store()->EraseSection(VLKTempStyleName);
  // The scratch section never outlives the call, whatever a value does on the way.
  auto EraseTemp = OnScopeExit([this] { Store()->EraseSection(VLKTempStyleName); });
  String R = Q;
  const Integer n = CountDots(Q);
  const std::size_t L = Q.size();
  const TClass Own = AComponent->ClassType();
  // When the qualifier is itself a style, its class variants ("Q.Class") follow it in sorted order
  // and are scanned until the prefix no longer matches.
  Integer i = FStyleNames->IndexOf(Q);
  if (i >= 0) {
    for (; i < FStyleNames->Count(); ++i) {
      const String Name = FStyleNames->Strings(i);
      if (Name.compare(0, L, Q) != 0 || Name.size() < L) break;
      // For Q "Blue" and name "Blue.TEdit" the tail is "TEdit"; tails with another dot (deeper
      // variants) are skipped.
      const String Tail = Name.size() > L + 1 ? Name.substr(L + 1) : String();
      if (Tail.empty() || Tail.find(u'.') != String::npos) continue;
      // A variant naming the component's own class wins at once. Variants naming an ancestor class
      // only overwrite R, so the last such name in sorted order stays chosen.
      if (Tail.find(Own->ClassName()) != String::npos) {
        R = Name;
        break;
      }
      for (TClass K = Own->ClassParent(); !IsWalkEnd(K); K = K->ClassParent())
        if (Tail.find(K->ClassName()) != String::npos) R = Name;
    }
  } else {
    // The qualifier is not a style, so the search goes from the component's class up through its
    // ancestors. It takes the last sorted name that ends with the class name and is longer than
    // it.
    bool Done = false;
    for (TClass K = Own; !Done && !IsWalkEnd(K); K = K->ClassParent()) {
      const String KN = K->ClassName();
      Integer f = -1;
      for (Integer k = FStyleNames->Count() - 1; k >= 0; --k) {
        const String Name = FStyleNames->Strings(k);
        if (Name.size() > KN.size() && EndsWith(Name, KN)) {
          f = k;
          break;
        }
      }
      // No style ends with this class name; the parent class is tried next.
      if (f < 0) continue;
      const String F = FStyleNames->Strings(f);
      // With no qualifier, the class style found is used as it stands.
      if (Q.empty()) {
        R = F;
        break;
      }
      for (Integer k = f; k < FStyleNames->Count(); ++k) {
        const String Name = FStyleNames->Strings(k);
        if (!StartsWith(Name, F)) continue;
        // Among names starting with the class style, the first that ends with the qualifier and
        // has as many dots as the qualifier is chosen, and the class walk stops.
        if (EndsWith(Name, Q) && CountDots(Name) == n) {
          R = Name;
          Done = true;
          break;
        }
      }
    }
  }
  // The ancestor guard starts empty for each apply.
  FUsesList->Clear();
  // The state style becomes a child of the chosen style, so R "Blue" with state "X" resolves as
  // "Blue|X" and inherits Blue's values.
  if (!AStateStyleName.empty()) R += u"|" + AStateStyleName;
  CopyStyleInfo(R, VLKTempStyleName);
  DoApplyStyle(AComponent, VLKTempStyleName);
}

void TVLKStyleManager::CopyStyleInfo(const String& CopyFrom, const String& CopyTo) {
  // A name without '|' has "(Default)" as its ancestor, and "(Default)" is its own, which ends the
  // recursion.
  const String Ancestor = CopyFrom.find(u'|') == String::npos
                              ? String(VLKDefaultStyleName)
                              : VLKGetRightTrimmedString(CopyFrom, u'|');
  // Ancestors are copied first, so the descendant's values, written afterwards, overwrite theirs;
  // the uses list copies each ancestor at most once per apply.
  if (Ancestor != CopyFrom && FUsesList->IndexOf(Ancestor) < 0) {
    FUsesList->Add(Ancestor);
    CopyStyleInfo(Ancestor, CopyTo);
  }
  TStringList Values;
  Store()->ReadSectionValues(CopyFrom, &Values);
  for (Integer i = 0; i < Values.Count(); ++i)
    Store()->WriteString(CopyTo, Values.Names(i), Values.ValueFromIndex(i));
}

void TVLKStyleManager::ApplyValue(TObject* Obj, const TPropInfo* Prop, const String& Section,
                                  const String& Key) {
  const String Text = Store()->ReadString(Section, Key, String());
  // Kinds not listed here are left unchanged; enumerations are read as ordinal integers.
  switch (Prop->Kind) {
    case tkInteger:
    case tkInt64:
    case tkEnumeration:
      if (String(Prop->TypeName) == u"TColor")
        SetOrdProp(Obj, Prop, StringToColor(Text));
      else
        SetOrdProp(Obj, Prop, Store()->ReadInteger(Section, Key, 0));
      break;
    case tkFloat: SetFloatProp(Obj, Prop, FStyles->ReadFloat(Section, Key, 0)); break;
    case tkChar: SetPropText(Obj, Prop, Text); break;
    case tkString: SetStrProp(Obj, Prop, Text); break;
    // An empty value becomes the empty set.
    case tkSet: SetSetProp(Obj, Prop, Text.empty() ? String(u"[]") : Text); break;
    case tkClass: {
      // Pictures: bitmaps and icons, each from its own stream form.
      if (!Prop->PropClass) break;
      TObject* Value = GetObjectProp(Obj, Prop);
      auto Load = [&Text](auto* Picture) {
        TMemoryStream S;
        HexInto(Text, &S);
        S.SetPosition(0);
        Picture->LoadFromStream(&S);
      };
      if (Prop->PropClass()->InheritsFrom(TBitmap::StaticClass())) {
        if (auto* B = dynamic_cast<TBitmap*>(Value)) Load(B);
      } else if (Prop->PropClass()->InheritsFrom(TIcon::StaticClass())) {
        if (auto* I = dynamic_cast<TIcon*>(Value)) Load(I);
      }
      break;
    }
  }
}

void TVLKStyleManager::DoApplyStyle(TPersistent* AComponent, const String& StyleName) {
  if (!AComponent) return;
  auto* Obj = dynamic_cast<TVLKObject*>(AComponent);
  IVLKStyleBatch* Batch = nullptr;
  // A TVLKObject is batched through its own update count; other components are batched only if
  // they offer IVLKStyleBatch.
  if (Obj)
    Obj->BeginUpdate();
  else if (VLKSupports(AComponent, Batch))
    Batch->StyleBeginUpdate();
  // A value that cannot be applied ends the batch without the closing notification.
  auto Undo = OnScopeFailure([&] {
    if (Obj) Obj->EndUpdate(false);
    if (Batch) Batch->StyleEndUpdate(false);
  });
  FValues->Clear();
  Store()->ReadSectionValues(StyleName, FValues.get());
  for (Integer i = 0; i < FValues->Count(); ++i) {
    const String N = FValues->Names(i);
    // The style-kind marker is stored data, not a property to set.
    if (N == VLKStyleKindKey) continue;
    const std::size_t Colon = N.find(u':');
    String P = Colon == String::npos ? N : N.substr(0, Colon);
    const String T = Colon == String::npos ? N : N.substr(Colon + 1);
    TObject* Current = AComponent;
    bool Skip = false;
    // Each dotted step must be a non-component object property. Styles never reach into other
    // components, and a null sub-object drops the key.
    for (std::size_t Dot = P.find(u'.'); Dot != String::npos; Dot = P.find(u'.')) {
      const TPropInfo* Sub = GetPropInfo(Current, P.substr(0, Dot));
      if (!Sub || Sub->Kind != tkClass || !Sub->PropClass ||
          Sub->PropClass()->InheritsFrom(TComponent::StaticClass())) {
        Skip = true;
        break;
      }
      Current = GetObjectProp(Current, Sub);
      if (!Current) {
        Skip = true;
        break;
      }
      P = P.substr(Dot + 1);
    }
    if (Skip) continue;
    const TPropInfo* Prop = GetPropInfo(Current, P);
    if (!Prop || Prop->IsReadOnly()) continue;
    // The type name after the colon must match the property's type ignoring case, so a stored
    // value is never applied to a property of another type.
    if (!T.empty() && VLKUpperCase(Prop->TypeName) != VLKUpperCase(T)) continue;
    ApplyValue(Current, Prop, StyleName, N);
  }
  // On normal completion the batch ends with a single notification.
  if (Obj) Obj->EndUpdate(true);
  if (Batch) Batch->StyleEndUpdate(true);
}

// ---- Values -----------------------------------------------------------------------------------

void TVLKStyleManager::WritePropValue(const String& AStyleName, const String& APropName,
                                      Integer AValue, const String& ATypeName) {
  // Colours are stored as colour strings, other ordinals as integers; each write notifies at once
  // unless the manager is loading.
  const String Key = APropName + u":" + ATypeName;
  if (ATypeName == u"TColor")
    Store()->WriteString(AStyleName, Key, ColorToString(AValue));
  else
    Store()->WriteInteger(AStyleName, Key, AValue);
  TriggerChange();
}

void TVLKStyleManager::WritePropValue(const String& AStyleName, const String& APropName,
                                      double AValue, const String& ATypeName) {
  const String Key = APropName + u":" + ATypeName;
  if (ATypeName == u"TDateTime")
    FStyles->WriteDateTime(AStyleName, Key, AValue);
  else
    FStyles->WriteFloat(AStyleName, Key, AValue);
  TriggerChange();
}

void TVLKStyleManager::WritePropValue(const String& AStyleName, const String& APropName,
                                      const String& AValue, const String& ATypeName) {
  Store()->WriteString(AStyleName, APropName + u":" + ATypeName, AValue);
  TriggerChange();
}

void TVLKStyleManager::WritePropValue(const String& AStyleName, const String& APropName,
                                      TStream* AValue, const String& ATypeName) {
  // The stream is encoded from its current position; a null stream stores an empty value.
  Store()->WriteString(AStyleName, APropName + u":" + ATypeName, AValue ? HexOf(AValue) : String());
  TriggerChange();
}

void TVLKStyleManager::ReadPropValue(const String& AStyleName, const String& APropName,
                                     double& AValue, const String& ATypeName) {
  const String Key = APropName + u":" + ATypeName;
  AValue = ATypeName == u"TDateTime" ? FStyles->ReadDateTime(AStyleName, Key, 0)
                                     : FStyles->ReadFloat(AStyleName, Key, 0);
}

void TVLKStyleManager::ReadPropValue(const String& AStyleName, const String& APropName,
                                     Integer& AValue, const String& ATypeName) {
  const String Key = APropName + u":" + ATypeName;
  if (ATypeName == u"TColor") {
    const String Text = Store()->ReadString(AStyleName, Key, String());
    // An empty or missing colour reads as 0, not through StringToColor.
    AValue = Text.empty() ? 0 : StringToColor(Text);
  } else {
    AValue = Store()->ReadInteger(AStyleName, Key, 0);
  }
}

void TVLKStyleManager::ReadPropValue(const String& AStyleName, const String& APropName,
                                     TMemoryStream* AValue, const String& ATypeName) {
  if (!AValue) return;
  // The decoded bytes are written at the stream's current position, and the position is put back
  // there so the caller reads just those bytes.
  const Int64 Start = AValue->Position();
  HexInto(Store()->ReadString(AStyleName, APropName + u":" + ATypeName, String()), AValue);
  AValue->SetPosition(Start);
}

void TVLKStyleManager::ReadPropValue(const String& AStyleName, const String& APropName,
                                     String& AValue, const String& ATypeName) {
  AValue = Store()->ReadString(AStyleName, APropName + u":" + ATypeName, String());
}

bool TVLKStyleManager::PropValueExists(const String& AStyleName, const String& APropName,
                                       const String& ATypeName) {
  return Store()->ValueExists(AStyleName, APropName + u":" + ATypeName);
}

void TVLKStyleManager::EraseProperty(const String& AStyleName, const String& APropName,
                                     const String& ATypeName) {
  Store()->DeleteKey(AStyleName, APropName + u":" + ATypeName);
}

// ---- Styles -----------------------------------------------------------------------------------

bool TVLKStyleManager::Belongs(const String& Section, const String& AName) const {
  // For AName "Blue", "Blue", "Blue.TEdit" and "Blue|Big" belong, "Bluebell" does not, and
  // "(Default)" never does.
  if (Section == VLKDefaultStyleName || !StartsWith(Section, AName)) return false;
  if (Section.size() == AName.size()) return true;
  const Char Next = Section[AName.size()];
  return Next == u'.' || Next == u'|';
}

// Neither erase nor rename notifies, so StyleNames keeps the old names until the next change.
void TVLKStyleManager::EraseStyle(const String& AStyleName) {
  TStringList Sections;
  Store()->ReadSections(&Sections);
  for (Integer i = 0; i < Sections.Count(); ++i)
    if (Belongs(Sections.Strings(i), AStyleName)) Store()->EraseSection(Sections.Strings(i));
}

void TVLKStyleManager::RenameStyle(const String& AOldName, const String& ANewName) {
  TStringList Sections;
  Store()->ReadSections(&Sections);
  for (Integer i = 0; i < Sections.Count(); ++i) {
    const String S = Sections.Strings(i);
    // The matched prefix is swapped: renaming "Blue" to "Navy" turns "Blue|Big" into "Navy|Big".
    if (Belongs(S, AOldName)) Store()->RenameSection(S, ANewName + S.substr(AOldName.size()));
  }
}

void TVLKStyleManager::GetStyleNames(TStrings* SL) {
  // Unlike StyleNames, this lists every section, state styles included.
  if (SL) Store()->ReadSections(SL);
}

void TVLKStyleManager::GetProperties(const String& AStyleName, TStrings* APropNames) {
  if (!APropNames) return;
  // ReadSection adds to the list, so it is emptied first.
  APropNames->Clear();
  Store()->ReadSection(AStyleName, APropNames);
}

// Empties the store without notifying.
void TVLKStyleManager::Clear() { Store()->Clear(); }

// ---- Streams ----------------------------------------------------------------------------------

void TVLKStyleManager::SaveToStream(TStream* Stream) {
  TStringList Lines;
  Store()->GetStrings(&Lines);
  Lines.SaveToStream(Stream);
}

void TVLKStyleManager::LoadFromStream(TStream* Stream) {
  Store()->LoadFromStream(Stream);
  TriggerChange();
}

void TVLKStyleManager::SaveToFile(const String& FileName) {
  // fmCreate creates the file or truncates an existing one.
  TFileStream F(FileName, fmCreate);
  SaveToStream(&F);
}

void TVLKStyleManager::LoadFromFile(const String& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&F);
}

void TVLKStyleManager::DefineProperties(TFiler* Filer) {
  TVLKBaseController::DefineProperties(Filer);
  TStringList Lines;
  Store()->GetStrings(&Lines);
  // "Style" is written only when the store holds any lines. Reading it calls LoadFromStream inside
  // an update bracket whose EndUpdate is bound to scope exit.
  Filer->DefineBinaryProperty(
      u"Style",
      [this](TStream* S) {
        BeginUpdate();
        auto End = OnScopeExitReporting(this, [this] { EndUpdate(); });
        LoadFromStream(S);
      },
      [this](TStream* S) { SaveToStream(S); }, Lines.Count() > 0);
}

void TVLKStyleManager::Loaded() {
  TVLKBaseController::Loaded();
  // Notifications were suppressed while loading, so the name list is rebuilt and the change
  // reported once here.
  TriggerChange();
}

void TVLKStyleManager::AssignTo(TPersistent* Dest) {
  // Another manager receives a full copy through a memory stream, inside its own update bracket;
  // other destinations go to the base class.
  if (auto* D = dynamic_cast<TVLKStyleManager*>(Dest)) {
    D->BeginUpdate();
    auto End = OnScopeExitReporting(D, [D] { D->EndUpdate(); });
    TMemoryStream S;
    SaveToStream(&S);
    S.SetPosition(0);
    D->LoadFromStream(&S);
    return;
  }
  TVLKBaseController::AssignTo(Dest);
}
