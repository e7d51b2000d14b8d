// The process-wide registry object and the readable identification of a component.
#include <memory>

#include "Classes.h"
#include "DA_Utils.h"
#include "Registry.h"
#include "Units.h"

namespace {
TRegistry* GRegDB = nullptr;
void StartGlobalRegistry() { GRegDB = new TRegistry(); }
void EndGlobalRegistry() { FreeAndNil(GRegDB); }
TUnitRegistration Unit{"DA_Utils", {}, &StartGlobalRegistry, &EndGlobalRegistry};
}  // namespace

TRegistry* GetGlobalRegistry() {
  if (!GRegDB) StartUnit("DA_Utils");
  return GRegDB;
}

namespace {

String OwnPart(const TComponent* C) {
  String name = C->Name();
  return name.empty() ? u"(" + C->ClassName() + u")" : name;
}

}  // namespace

String GetFullIdentName(const TComponent* AComponent, bool WithClass) {
  if (!AComponent) return String();
  String r = OwnPart(AComponent);
  // The owner chain is finite: a component cannot own itself or an owner of its own.
  for (const TComponent* o = AComponent->Owner(); o; o = o->Owner()) r = OwnPart(o) + u"." + r;
  if (WithClass) r += u": " + AComponent->ClassName();
  return r;
}
