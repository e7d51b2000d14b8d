// Published properties: a class's properties that settings storage, styles and component
// streams read and write by name.
//
// A class declares them once, beside its class metadata: MORVELT_CLASS_PROPS in the class body
// and the table in its .cpp, in declaration order:
//
//   class TPen : public TPersistent {
//     MORVELT_CLASS_PROPS(TPen, TPersistent)
//     ...
//   };
//   MORVELT_PUBLISHED(TPen,
//     Published<&TPen::Color, &TPen::SetColor>(u"Color", u"TColor").Default(0),
//     Published<&TPen::Style, &TPen::SetStyle>(u"Style", u"TPenStyle").Default(psSolid),
//     Published<&TPen::Width, &TPen::SetWidth>(u"Width", u"Integer").Default(1)
//         .Stored<&TPen::IsWidthStored>())
//
// The kind follows from the getter's type: integers, bool and Char are ordinal, enumerations
// need their names (MORVELT_ENUM_NAMES beside the enumeration), floating types are float,
// String is string, Set<E> of a named enumeration is a set (as text "[a,b]"), a pointer to a
// TObject descendant is a class property. A property without a setter is read-only. A class's
// properties follow its ancestors'; a redeclared name keeps its ancestor's place.
//
// Stored: a property is written when its stored condition (if any) holds and its value differs
// from its default (if it has one), the rule every writer of properties follows.
#pragma once

#include <span>
#include <type_traits>
#include <vector>

#include "Objects.h"

enum TTypeKind { tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkInt64 };

MORVELT_EXCEPTION(EPropertyError, Exception)
MORVELT_EXCEPTION(EPropertyConvertError, Exception)

// The names of an enumeration's values, in value order (values 0, 1, 2 ...).
#define MORVELT_ENUM_NAMES(Enum, ...)                     \
  inline std::span<const Char* const> EnumNamesOf(Enum) { \
    static constexpr const Char* Names[] = {__VA_ARGS__}; \
    return Names;                                         \
  }

struct TPropInfo {
  const Char* Name = nullptr;
  TTypeKind Kind = tkInteger;
  const Char* TypeName = nullptr;
  // One pair is set, by kind: ordinal (integer, Char, enumeration, set as a bit mask, Int64),
  // float, string or class. Setters are null for a read-only property.
  Int64 (*GetOrd)(const TObject*) = nullptr;
  void (*SetOrd)(TObject*, Int64) = nullptr;
  Extended (*GetFloat)(const TObject*) = nullptr;
  void (*SetFloat)(TObject*, Extended) = nullptr;
  String (*GetStr)(const TObject*) = nullptr;
  void (*SetStr)(TObject*, const String&) = nullptr;
  TObject* (*GetObj)(const TObject*) = nullptr;
  void (*SetObj)(TObject*, TObject*) = nullptr;
  // Enumeration names (for a set: its elements' names).
  std::span<const Char* const> (*Names)() = nullptr;
  // The class of a class property.
  TClass (*PropClass)() = nullptr;
  bool HasDefault = false;
  Int64 DefaultOrd = 0;
  Extended DefaultFloat = 0;
  bool (*StoredFn)(const TObject*) = nullptr;

  bool IsReadOnly() const { return !SetOrd && !SetFloat && !SetStr && !SetObj; }

  // Builder steps for the table.
  // The default: an ordinal, enumeration value, float, or a set's bit mask.
  template <class V>
  TPropInfo Default(V Value) const {
    TPropInfo R = *this;
    R.HasDefault = true;
    if (Kind == tkFloat)
      R.DefaultFloat = static_cast<Extended>(Value);
    else
      R.DefaultOrd = static_cast<Int64>(Value);
    return R;
  }
  template <auto Fn>
  TPropInfo Stored() const {
    using C = typename TMemberClass<decltype(Fn)>::Type;
    TPropInfo R = *this;
    R.StoredFn = [](const TObject* O) -> bool {
      return (const_cast<C*>(static_cast<const C*>(O))->*Fn)();
    };
    return R;
  }

  template <class M>
  struct TMemberClass;
  template <class C, class R, class... A>
  struct TMemberClass<R (C::*)(A...)> {
    using Type = C;
    using Result = R;
  };
  template <class C, class R, class... A>
  struct TMemberClass<R (C::*)(A...) const> {
    using Type = C;
    using Result = R;
  };
  template <class C, class R, class... A>
  struct TMemberClass<R (C::*)(A...) noexcept> {
    using Type = C;
    using Result = R;
  };
  template <class C, class R, class... A>
  struct TMemberClass<R (C::*)(A...) const noexcept> {
    using Type = C;
    using Result = R;
  };
};

namespace publishedprops {
template <class T>
struct IsSet : std::false_type {};
template <class E, std::size_t N>
struct IsSet<Set<E, N>> : std::true_type {
  using Element = E;
};

template <class C, auto Getter>
decltype(auto) Get(const TObject* O) {
  return (const_cast<C*>(static_cast<const C*>(O))->*Getter)();
}
}  // namespace publishedprops

// One row of a property table; Setter is nullptr for a read-only property.
template <auto Getter, auto Setter = nullptr>
TPropInfo Published(const Char* Name, const Char* TypeName) {
  using Info = TPropInfo::TMemberClass<decltype(Getter)>;
  using C = typename Info::Type;
  using V = std::remove_cvref_t<typename Info::Result>;
  constexpr bool HasSetter = !std::is_same_v<decltype(Setter), std::nullptr_t>;
  TPropInfo P;
  P.Name = Name;
  P.TypeName = TypeName;
  if constexpr (std::is_same_v<V, String>) {
    P.Kind = tkString;
    P.GetStr = [](const TObject* O) -> String { return publishedprops::Get<C, Getter>(O); };
    if constexpr (HasSetter)
      P.SetStr = [](TObject* O, const String& S) { (static_cast<C*>(O)->*Setter)(S); };
  } else if constexpr (std::is_floating_point_v<V>) {
    P.Kind = tkFloat;
    P.GetFloat = [](const TObject* O) -> Extended { return publishedprops::Get<C, Getter>(O); };
    if constexpr (HasSetter)
      P.SetFloat = [](TObject* O, Extended X) { (static_cast<C*>(O)->*Setter)(static_cast<V>(X)); };
  } else if constexpr (std::is_pointer_v<V>) {
    using T = std::remove_cv_t<std::remove_pointer_t<V>>;
    static_assert(std::is_base_of_v<TObject, T>, "a class property points to a TObject");
    P.Kind = tkClass;
    P.PropClass = [] { return T::StaticClass(); };
    P.GetObj = [](const TObject* O) -> TObject* { return publishedprops::Get<C, Getter>(O); };
    if constexpr (HasSetter)
      P.SetObj = [](TObject* O, TObject* X) { (static_cast<C*>(O)->*Setter)(dynamic_cast<T*>(X)); };
  } else if constexpr (publishedprops::IsSet<V>::value) {
    using E = typename publishedprops::IsSet<V>::Element;
    P.Kind = tkSet;
    P.Names = [] { return EnumNamesOf(E{}); };
    P.GetOrd = [](const TObject* O) -> Int64 {
      const V S = publishedprops::Get<C, Getter>(O);
      Int64 Bits = 0;
      const auto Count = EnumNamesOf(E{}).size();
      for (std::size_t i = 0; i < Count && i < 64; ++i)
        if (S.Contains(static_cast<E>(i))) Bits |= Int64(1) << i;
      return Bits;
    };
    if constexpr (HasSetter)
      P.SetOrd = [](TObject* O, Int64 Bits) {
        V S;
        for (std::size_t i = 0; i < 64; ++i)
          if (Bits & (Int64(1) << i)) S.Include(static_cast<E>(i));
        (static_cast<C*>(O)->*Setter)(S);
      };
  } else {
    static_assert(std::is_integral_v<V> || std::is_enum_v<V>, "no published kind for this type");
    if constexpr (std::is_enum_v<V>) {
      P.Kind = tkEnumeration;
      P.Names = [] { return EnumNamesOf(V{}); };
    } else if constexpr (std::is_same_v<V, Char>) {
      P.Kind = tkChar;
    } else if constexpr (sizeof(V) > 4) {
      P.Kind = tkInt64;
    } else {
      P.Kind = tkInteger;
    }
    P.GetOrd = [](const TObject* O) -> Int64 {
      return static_cast<Int64>(publishedprops::Get<C, Getter>(O));
    };
    if constexpr (HasSetter)
      P.SetOrd = [](TObject* O, Int64 X) { (static_cast<C*>(O)->*Setter)(static_cast<V>(X)); };
  }
  return P;
}

// The table of a class declared with MORVELT_CLASS_PROPS, in its .cpp.
#define MORVELT_PUBLISHED(Class, ...)                       \
  std::span<const TPropInfo> Class::PublishedProperties() { \
    static const TPropInfo Props[] = {__VA_ARGS__};         \
    return Props;                                           \
  }

// The same for a table spliced from pieces: single rows and lists of rows a family of classes
// shares (a span of TPropInfo), in the order given.
//   MORVELT_PUBLISHED_SPLICED(TDA_Memo, TDA_Memo::BindingRows(), TDA_Memo::RestrictionRows(),
//     Published<&TDA_Memo::AllowCRLF, &TDA_Memo::SetAllowCRLF>(u"AllowCRLF", u"Boolean"))
#define MORVELT_PUBLISHED_SPLICED(Class, ...)                                        \
  std::span<const TPropInfo> Class::PublishedProperties() {                          \
    static const std::vector<TPropInfo> Props = publishedprops::Splice(__VA_ARGS__); \
    return Props;                                                                    \
  }

namespace publishedprops {
inline std::size_t RowCount(const TPropInfo&) { return 1; }
inline std::size_t RowCount(std::span<const TPropInfo> Piece) { return Piece.size(); }
inline void Append(std::vector<TPropInfo>& Rows, const TPropInfo& Row) { Rows.push_back(Row); }
inline void Append(std::vector<TPropInfo>& Rows, std::span<const TPropInfo> Piece) {
  for (const TPropInfo& Row : Piece) Rows.push_back(Row);
}
// The table is sized once for all its pieces and filled row by row: grown piece by piece through
// range inserts, g++'s optimiser lost track of the vector's size between its reallocations and
// reported a copy past its end (-Wstringop-overflow) that never happens.
template <class... TPiece>
std::vector<TPropInfo> Splice(const TPiece&... Pieces) {
  std::vector<TPropInfo> Rows;
  Rows.reserve((RowCount(Pieces) + ... + 0));
  (Append(Rows, Pieces), ...);
  return Rows;
}
}  // namespace publishedprops

// Every published property of a class, its ancestors' first, in declaration order.
std::vector<const TPropInfo*> GetPropList(TClass AClass);
// The property of that name (case-insensitive); nullptr when the class has none.
const TPropInfo* GetPropInfo(TClass AClass, const String& PropName);
const TPropInfo* GetPropInfo(const TObject* Instance, const String& PropName);
// The same, raising EPropertyError "Unknown property: '%s'" when there is none.
const TPropInfo* FindPropInfo(const TObject* Instance, const String& PropName);

// Typed access. A kind that does not fit the property, or a read-only property being set,
// raises EPropertyError.
Int64 GetOrdProp(const TObject* Instance, const TPropInfo* Prop);
void SetOrdProp(TObject* Instance, const TPropInfo* Prop, Int64 Value);
String GetEnumProp(const TObject* Instance, const TPropInfo* Prop);
void SetEnumProp(TObject* Instance, const TPropInfo* Prop, const String& Value);
Extended GetFloatProp(const TObject* Instance, const TPropInfo* Prop);
void SetFloatProp(TObject* Instance, const TPropInfo* Prop, Extended Value);
String GetStrProp(const TObject* Instance, const TPropInfo* Prop);
void SetStrProp(TObject* Instance, const TPropInfo* Prop, const String& Value);
// Sets as text: "[fsBold,fsItalic]", "[]" for the empty set; names are matched without case.
String GetSetProp(const TObject* Instance, const TPropInfo* Prop);
void SetSetProp(TObject* Instance, const TPropInfo* Prop, const String& Value);
TObject* GetObjectProp(const TObject* Instance, const TPropInfo* Prop);
void SetObjectProp(TObject* Instance, const TPropInfo* Prop, TObject* Value);

// Any property as text (ordinal as digits, Char as itself, enumeration by name, float in the
// invariant form, set as "[a,b]"; a class property has no text and raises) and back. An
// unknown name, a value that does not parse or a name outside the enumeration raises
// EPropertyConvertError "Invalid property value".
String GetPropText(const TObject* Instance, const TPropInfo* Prop);
void SetPropText(TObject* Instance, const TPropInfo* Prop, const String& Value);

// Whether a writer stores the property: its stored condition holds and the value is not the
// default.
bool IsStoredProp(const TObject* Instance, const TPropInfo* Prop);
