// The data-aware controls in the platform's class registry: a stored form names each control by
// its class, and the stream reader makes a control it does not hold yet by the factory
// registered for that class name. The parts a control makes for itself (its data link, the
// grid's editor, the lookup combo's list and button, the date picker's button and month
// window) and the library's dialogs (forms of their own) are never stored and are not listed.
//
// The unit registers them when the units start. The library's link options name
// MorveltDataAwareClasses (dataaware/CMakeLists.txt), so every program that links the library
// links this source and, with it, the controls it names.
#include "DA_CheckBox.h"
#include "DA_ComboBox.h"
#include "DA_DatePick.h"
#include "DA_Edit.h"
#include "DA_Grid.h"
#include "DA_Label.h"
#include "DA_LookupCombo.h"
#include "DA_Memo.h"
#include "Units.h"

extern "C" void MorveltDataAwareClasses();

namespace {

void RegisterDataAwareClasses() {
  RegisterComponentClass<TDA_Edit>();
  RegisterComponentClass<TDA_Memo>();
  RegisterComponentClass<TDA_CheckBox>();
  RegisterComponentClass<TDA_ComboBox>();
  RegisterComponentClass<TDA_LookupCombo>();
  RegisterComponentClass<TDA_Grid>();
  RegisterComponentClass<TDA_Label>();
  RegisterComponentClass<TDatePick>();
}

TUnitRegistration ControlsUnit{"DA_RegisteredControls", {}, &RegisterDataAwareClasses, nullptr};

}  // namespace

// The symbol the library's link options name; it does nothing.
extern "C" void MorveltDataAwareClasses() {}
