// What the settings storage needs to know of an object's published properties: their names in
// declaration order, their kind, their declared default, whether they are stored, and access.
//
// Classes describe their properties once with VLKRegisterPublishedProps; a class without a
// description of its own uses its nearest described ancestor's.
#pragma once

#include <functional>
#include <vector>

#include "Objects.h"

enum TVLKPropKind { vppInteger, vppChar, vppEnumeration, vppSet, vppFloat, vppString, vppOther };

struct TVLKPublishedProp {
  String Name;
  TVLKPropKind Kind = vppOther;
  Int64 Default = 0;  // declared default of an ordinal property
  bool HasSetter = true;
  std::function<bool(TObject*)> IsStored;  // empty: always stored
  std::function<Int64(TObject*)> GetOrd;
  std::function<void(TObject*, Int64)> SetOrd;
  std::function<double(TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<String(TObject*)> GetStr;
  std::function<void(TObject*, const String&)> SetStr;
};

using TVLKPublishedProps = std::vector<TVLKPublishedProp>;

void VLKRegisterPublishedProps(TClass AClass, TVLKPublishedProps Props);
// The properties of Obj's class (or its nearest described ancestor); empty when none.
const TVLKPublishedProps& VLKGetPublishedProps(TObject* Obj);
