// The database login dialog: database, user, password and SQL role. It knows nothing of the
// connection: the user-interface services fill it from the connection and take the answers back.
// The password edit always masks what it holds (copying and cutting are refused under the mask),
// and nothing here writes the password anywhere.
#pragma once

#include "Buttons.h"
#include "ComboBox.h"
#include "Edits.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Panels.h"
#include "StdCtrls.h"

class TdlgLogin : public TForm {
  MORVELT_CLASS(TdlgLogin, TForm)
public:
  explicit TdlgLogin(TComponent* AOwner);

  TLabel* lbDatabase = nullptr;
  TEdit* edDatabase = nullptr;
  TLabel* lbUser = nullptr;
  TEdit* edUserName = nullptr;
  TLabel* lbPassword = nullptr;
  TEdit* edPassword = nullptr;
  TLabel* lbSQLRole = nullptr;
  TComboBox* cbSQLRole = nullptr;
  TBitBtn* OKBtn = nullptr;
  TBitBtn* CancelBtn = nullptr;
  TBitBtn* HelpBtn = nullptr;
  TBevel* Bevel1 = nullptr;
  TImage* Image1 = nullptr;

  bool DatabaseReadOnly() const { return FDatabaseReadOnly; }
  // Read-only shows the database edit in silver; nothing happens when the value is the same.
  void SetDatabaseReadOnly(bool Value);

  void FormCreate(TObject* Sender);
  // The user edit takes the focus when it is empty; otherwise the password edit keeps it.
  void FormShow(TObject* Sender);
  // The caller frees the dialog: closing only hides it.
  void FormClose(TObject* Sender, TCloseAction& Action);

private:
  bool FDatabaseReadOnly = false;
};
