// The settings data module: the connection to the settings database named by the companion
// application's settings file data\Vesk.set, the three settings tables (collection PKS,
// payment slips B PKB and A PKA) and their handlers: the Czech texts of database errors, the
// defaults of a new row and the question before a row is deleted.
#pragma once

#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "Objects.h"

namespace app {

// What data\Vesk.set says about the database.
struct TVeskSet {
  String User;
  String Password;
  // The database as the client library is given it: the server prefix and the path; a local
  // path is the Linux path its drive-letter form maps to.
  String Path;
};

class TDmRidero : public TComponent {
  MORVELT_CLASS(TDmRidero, TComponent)
public:
  // Creates the components and runs DataModuleCreate; a database that cannot be opened is
  // reported once, in Czech, with its path and the reason (ChybaDatabaze), and start-up goes on
  // without it: the main window then hides what needs it.
  explicit TDmRidero(TComponent* AOwner);
  ~TDmRidero() override;

  TDA_Database* DBRidero = nullptr;
  TDA_Query* TabPks = nullptr;
  TDA_Query* TabPka = nullptr;
  TDA_Query* TabPkb = nullptr;

  void DataModuleCreate(TObject* Sender);
  void TabError(TObject* Sender, ISC_STATUS ErrCode, TStrings* aErrorMessage, TStrings* aErrorCodes,
                Integer aSQLCode, TStrings* aSQLMessage, TStrings* aSQL, bool& RaiseException);
  void TabPksNewRecord(TDA_Dataset* DA_Dataset);
  void TabPkbNewRecord(TDA_Dataset* DA_Dataset);
  void TabBeforeDelete(TDA_Dataset* DA_Dataset);
  // A row another user changed since it was read: the user is told, nothing is written and the
  // row stays in edit.
  void TabPostError(TDA_Dataset* DA_Dataset, EDA_Error& E, TDA_DataAction& Action);

  // Reads the settings file of the program's folder (ending in a separator).
  static TVeskSet CtiVeskSet(const String& Slozka);
  // The message for a client error code.
  static String TextChyby(ISC_STATUS ErrCode);
  // Why the settings database could not be opened, in the user's words, from the failure of
  // the connection (its status vector when the client library gave one).
  static String DuvodChyby(const Exception& E);

  // True once the settings database is open (false after a failure at start-up).
  bool Otevrena() const;
  // The database path of the last attempt, as the message names it.
  const String& Cesta() const { return FCesta; }

private:
  String FCesta;
  void ChybaDatabaze(const Exception& E);
};

extern TDmRidero* DmRidero;

}  // namespace app
