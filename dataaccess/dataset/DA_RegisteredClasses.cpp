// The data-access library's component classes in the platform's class registry. A stored data
// module names each component by its class; the stream reader makes a component it does not
// hold yet by the factory registered for that class name, so every component a user places on a
// module is registered here. The components a component makes and owns for itself (links,
// cursors, the update SQL, a connection's own transaction) are never stored and are not listed.
//
// The unit registers them when the units start. The library's link options name
// MorveltDataAccessClasses (dataaccess/CMakeLists.txt), so every program that links the library
// links this source and, with it, the classes it names.
#include "DA_ClientLib.h"
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_StatementLink.h"
#include "DA_Transaction.h"
#include "Units.h"

extern "C" void MorveltDataAccessClasses();

namespace {

void RegisterDataAccessClasses() {
  RegisterComponentClass<TDA_ClientLib>();
  RegisterComponentClass<TDA_Session>();
  RegisterComponentClass<TDA_Connection>();
  RegisterComponentClass<TDA_Database>();
  RegisterComponentClass<TDA_Transaction>();
  // A transaction link a user places on a form (to follow a transaction's events, or the
  // session's focused transaction) is stored with its published rows like any component.
  RegisterComponentClass<TDA_TransactionLink>();
  RegisterComponentClass<TDA_DSQL>();
  RegisterComponentClass<TDA_Query>();
  RegisterComponentClass<TDA_DataSource>();
}

TUnitRegistration ClassesUnit{"DA_RegisteredClasses", {}, &RegisterDataAccessClasses, nullptr};

}  // namespace

// The symbol the library's link options name; it does nothing.
extern "C" void MorveltDataAccessClasses() {}
