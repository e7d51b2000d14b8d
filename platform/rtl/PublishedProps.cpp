/*
 * Looks up published properties and reads or writes them by kind. Lookups walk a class's parent
 * chain through DeclaredProperties. Each typed accessor checks the row's Kind, and when setting
 * also checks for a setter, before calling the row's function pointers; a mismatch or a read-only
 * row raises EPropertyError. GetPropText and SetPropText pass each kind on to the matching typed
 * accessor and parse numbers in the invariant format. IsStoredProp applies the stored condition
 * and the default comparison that writers use.
 */
#include "PublishedProps.h"

#include "FloatConv.h"
#include "FormatSettings.h"
#include "PublishedPropsConsts.h"
#include "SysUtils.h"

namespace {

// The message names the property by its published name; every typed accessor raises this when
// called on a row of another kind.
[[noreturn]] void KindError(const TPropInfo* Prop) {
  throw EPropertyError(Format(SPropertyKindMismatch, {String(Prop->Name)}));
}
[[noreturn]] void ReadOnlyError(const TPropInfo* Prop) {
  throw EPropertyError(Format(SReadOnlyProperty, {String(Prop->Name)}));
}
[[noreturn]] void ConvertError() { throw EPropertyConvertError(SInvalidPropertyValue); }

// These kinds travel through GetOrd and SetOrd as Int64, a set as its bit mask.
bool IsOrdinal(const TPropInfo* P) {
  return P->Kind == tkInteger || P->Kind == tkChar || P->Kind == tkEnumeration ||
         P->Kind == tkSet || P->Kind == tkInt64;
}

// The index of Name among the enumeration's names (without case); -1 when absent.
Int64 EnumValue(const TPropInfo* P, const String& Name) {
  const auto Names = P->Names();
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], Name)) return static_cast<Int64>(i);
  return -1;
}

}  // namespace

// The chain is collected from the class up to the root, then walked root first so ancestors' rows
// come first. A redeclared name overwrites the ancestor's pointer in place: if TBase declares A, B
// and TDerived declares B, C, the list is A, B (TDerived's), C.
std::vector<const TPropInfo*> GetPropList(TClass AClass) {
  std::vector<TClass> Chain;
  for (TClass C = AClass; C; C = C->ClassParent()) Chain.push_back(C);
  std::vector<const TPropInfo*> List;
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
    for (const TPropInfo& P : (*It)->DeclaredProperties()) {
      bool Replaced = false;
      for (const TPropInfo*& Old : List)
        if (SameText(Old->Name, P.Name)) {
          Old = &P;
          Replaced = true;
        }
      if (!Replaced) List.push_back(&P);
    }
  }
  return List;
}

// The search starts at the class itself, so a descendant's redeclaration shadows the ancestor's
// row of the same name.
const TPropInfo* GetPropInfo(TClass AClass, const String& PropName) {
  for (TClass C = AClass; C; C = C->ClassParent())
    for (const TPropInfo& P : C->DeclaredProperties())
      if (SameText(P.Name, PropName)) return &P;
  return nullptr;
}

// A null Instance yields nullptr, which FindPropInfo then reports as an unknown property.
const TPropInfo* GetPropInfo(const TObject* Instance, const String& PropName) {
  return Instance ? GetPropInfo(Instance->ClassType(), PropName) : nullptr;
}

const TPropInfo* FindPropInfo(const TObject* Instance, const String& PropName) {
  const TPropInfo* P = GetPropInfo(Instance, PropName);
  if (!P) throw EPropertyError(Format(SUnknownProperty, {PropName}));
  return P;
}

Int64 GetOrdProp(const TObject* Instance, const TPropInfo* Prop) {
  if (!IsOrdinal(Prop)) KindError(Prop);
  return Prop->GetOrd(Instance);
}

void SetOrdProp(TObject* Instance, const TPropInfo* Prop, Int64 Value) {
  if (!IsOrdinal(Prop)) KindError(Prop);
  if (!Prop->SetOrd) ReadOnlyError(Prop);
  // Only enumerations are range-checked against their name count: with three names, 0 to 2 pass.
  // Other ordinal kinds pass the value as given.
  if (Prop->Kind == tkEnumeration &&
      (Value < 0 || Value >= static_cast<Int64>(Prop->Names().size())))
    ConvertError();
  Prop->SetOrd(Instance, Value);
}

String GetEnumProp(const TObject* Instance, const TPropInfo* Prop) {
  if (Prop->Kind != tkEnumeration) KindError(Prop);
  const Int64 V = Prop->GetOrd(Instance);
  const auto Names = Prop->Names();
  // A value outside the names comes back as its digits instead of raising.
  return V >= 0 && V < static_cast<Int64>(Names.size()) ? String(Names[V]) : IntToStr(V);
}

void SetEnumProp(TObject* Instance, const TPropInfo* Prop, const String& Value) {
  if (Prop->Kind != tkEnumeration) KindError(Prop);
  // Blanks around the name are trimmed and matching ignores case; SetOrdProp then checks the range
  // again.
  const Int64 V = EnumValue(Prop, Trim(Value));
  if (V < 0) ConvertError();
  SetOrdProp(Instance, Prop, V);
}

Extended GetFloatProp(const TObject* Instance, const TPropInfo* Prop) {
  if (Prop->Kind != tkFloat) KindError(Prop);
  return Prop->GetFloat(Instance);
}

void SetFloatProp(TObject* Instance, const TPropInfo* Prop, Extended Value) {
  if (Prop->Kind != tkFloat) KindError(Prop);
  if (!Prop->SetFloat) ReadOnlyError(Prop);
  Prop->SetFloat(Instance, Value);
}

String GetStrProp(const TObject* Instance, const TPropInfo* Prop) {
  if (Prop->Kind != tkString) KindError(Prop);
  return Prop->GetStr(Instance);
}

void SetStrProp(TObject* Instance, const TPropInfo* Prop, const String& Value) {
  if (Prop->Kind != tkString) KindError(Prop);
  if (!Prop->SetStr) ReadOnlyError(Prop);
  Prop->SetStr(Instance, Value);
}

String GetSetProp(const TObject* Instance, const TPropInfo* Prop) {
  if (Prop->Kind != tkSet) KindError(Prop);
  const Int64 Bits = Prop->GetOrd(Instance);
  const auto Names = Prop->Names();
  String Text = u"[";
  // Only the first 64 names fit the Int64 mask. Text.size() > 1 means a name already follows "[",
  // so a comma goes first; names are joined without spaces.
  for (std::size_t i = 0; i < Names.size() && i < 64; ++i) {
    if (!(Bits & (Int64(1) << i))) continue;
    if (Text.size() > 1) Text += u',';
    Text += Names[i];
  }
  return Text + u"]";
}

void SetSetProp(TObject* Instance, const TPropInfo* Prop, const String& Value) {
  if (Prop->Kind != tkSet) KindError(Prop);
  String Text = Trim(Value);
  // After trimming, the text must be bracketed. For " [fsBold, fsItalic] ", the inner text is
  // split at commas and each name trimmed; if those are names 0 and 1, Bits becomes 3.
  if (Text.size() < 2 || Text.front() != u'[' || Text.back() != u']') ConvertError();
  Text = Text.substr(1, Text.size() - 2);
  Int64 Bits = 0;
  // "[]" and "[ ]" give an empty mask. A trailing or doubled comma yields an empty name, which
  // EnumValue rejects.
  if (!Trim(Text).empty()) {
    std::size_t Start = 0;
    for (;;) {
      const std::size_t Comma = Text.find(u',', Start);
      const String Name =
          Trim(Text.substr(Start, Comma == String::npos ? String::npos : Comma - Start));
      const Int64 V = EnumValue(Prop, Name);
      if (V < 0 || V >= 64) ConvertError();
      Bits |= Int64(1) << V;
      if (Comma == String::npos) break;
      Start = Comma + 1;
    }
  }
  // The setter is checked only after parsing, so malformed text raises the convert error before
  // the read-only error.
  if (!Prop->SetOrd) ReadOnlyError(Prop);
  Prop->SetOrd(Instance, Bits);
}

TObject* GetObjectProp(const TObject* Instance, const TPropInfo* Prop) {
  if (Prop->Kind != tkClass) KindError(Prop);
  return Prop->GetObj(Instance);
}

void SetObjectProp(TObject* Instance, const TPropInfo* Prop, TObject* Value) {
  if (Prop->Kind != tkClass) KindError(Prop);
  if (!Prop->SetObj) ReadOnlyError(Prop);
  // An object of another class would arrive as null through the setter's cast: refuse it.
  if (Value && !Value->InheritsFrom(Prop->PropClass())) ConvertError();
  Prop->SetObj(Instance, Value);
}

String GetPropText(const TObject* Instance, const TPropInfo* Prop) {
  switch (Prop->Kind) {
    case tkInteger:
    case tkInt64: return IntToStr(Prop->GetOrd(Instance));
    // A Char comes back as a one-character string of its code.
    case tkChar: return String(1, static_cast<Char>(Prop->GetOrd(Instance)));
    case tkEnumeration: return GetEnumProp(Instance, Prop);
    case tkFloat: return FloatToStr(Prop->GetFloat(Instance), TFormatSettings::Invariant());
    case tkString: return Prop->GetStr(Instance);
    case tkSet: return GetSetProp(Instance, Prop);
    case tkClass: break;
  }
  // tkClass leaves the switch and reaches KindError, since a class property has no text form.
  KindError(Prop);
}

void SetPropText(TObject* Instance, const TPropInfo* Prop, const String& Value) {
  switch (Prop->Kind) {
    case tkInteger:
    case tkInt64: {
      Int64 V = 0;
      if (!TryStrToInt64(Trim(Value), V)) ConvertError();
      // tkInteger accepts INT32_MIN through UINT32_MAX, so both signed and unsigned 32-bit text
      // fit: "4294967295" passes, "4294967296" fails.
      if (Prop->Kind == tkInteger && (V < INT32_MIN || V > UINT32_MAX)) ConvertError();
      SetOrdProp(Instance, Prop, V);
      return;
    }
    case tkChar:
      // The value is not trimmed: it must be exactly one character, so " " sets a space.
      if (Value.size() != 1) ConvertError();
      SetOrdProp(Instance, Prop, Value[0]);
      return;
    case tkEnumeration: SetEnumProp(Instance, Prop, Value); return;
    case tkFloat: {
      Extended V = 0;
      if (!TryStrToFloat(Trim(Value), V, TFormatSettings::Invariant())) ConvertError();
      SetFloatProp(Instance, Prop, V);
      return;
    }
    // Strings are stored exactly as given, without trimming.
    case tkString: SetStrProp(Instance, Prop, Value); return;
    case tkSet: SetSetProp(Instance, Prop, Value); return;
    case tkClass: break;
  }
  KindError(Prop);
}

// The stored condition is checked first. A default is compared only for float (exactly) and
// ordinal kinds, so string and class properties are always stored once the condition holds.
bool IsStoredProp(const TObject* Instance, const TPropInfo* Prop) {
  if (Prop->StoredFn && !Prop->StoredFn(Instance)) return false;
  if (!Prop->HasDefault) return true;
  if (Prop->Kind == tkFloat) return Prop->GetFloat(Instance) != Prop->DefaultFloat;
  if (IsOrdinal(Prop)) return Prop->GetOrd(Instance) != Prop->DefaultOrd;
  return true;
}
