// The error dialog: a client error's message, its SQL message and the SQL it came from, each on
// a page of its own; the caret of the SQL page stands where the message says the error is.
#pragma once

#include <functional>

#include "Edits.h"
#include "Forms.h"
#include "PageControl.h"
#include "Panels.h"
#include "StdCtrls.h"

class TdlgError;

// Called by the "Explore Status" button with the dialog and the button; nothing assigns it in
// the program, and the button is enabled only while it is set.
extern std::function<void(TdlgError* Dialog, TObject* Sender)> DA_OnShowStatus;

// The error position a message names ("... line 3, column 15"): walks Lines from the first
// while line and column are not both found. A line whose column is not a number gives -1 and
// adds an empty line and the older-client remark to Lines; a line number that is not a number
// gives -1. Never raises: a line that does not match is skipped.
void DAD_FindErrorPosition(TStrings* Lines, Integer& Line, Integer& Column);

class TdlgError : public TForm {
  MORVELT_CLASS(TdlgError, TForm)
public:
  explicit TdlgError(TComponent* AOwner);

  TPageControl* pcError = nullptr;
  TTabSheet* tsErrorMsg = nullptr;
  TTabSheet* tsSQLMsg = nullptr;
  TTabSheet* tsSQL = nullptr;
  TMemo* meError = nullptr;
  TMemo* meSQLMsg = nullptr;
  TMemo* meSQL = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* lbCursorPos = nullptr;
  TButton* btExploreStatus = nullptr;
  TButton* OKBtn = nullptr;

  bool Scrolled() const { return FScrolled; }

  // Fills the three pages (line breaks as CR LF, trimmed), hides the pages with nothing to
  // show, opens on the error page and puts the SQL page's caret at the error's position.
  void InitializeDialog(const String& ErrMsg, const String& SQLMsg, const String& SQLTxt);
  // "line: column" of the SQL caret (line from 1, column from 0).
  void UpdateCursorPos();

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormShow(TObject* Sender);
  // The first change to the SQL page shows the caret with two lines below it.
  void pcErrorChange(TObject* Sender);
  void btExploreStatusClick(TObject* Sender);

private:
  bool FScrolled = false;
};
