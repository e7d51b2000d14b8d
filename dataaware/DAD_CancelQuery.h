// The fetch-progress dialog: the rows fetched so far and an Abort button that stops the
// dataset's fetch after the user confirms.
#pragma once

#include "Forms.h"
#include "Panels.h"
#include "StdCtrls.h"

class TdlgCancelQuery : public TForm {
  MORVELT_CLASS(TdlgCancelQuery, TForm)
public:
  explicit TdlgCancelQuery(TComponent* AOwner);
  ~TdlgCancelQuery() override;

  TBevel* Bevel1 = nullptr;
  TLabel* lbFetchingMessage = nullptr;
  TLabel* lbRowNum = nullptr;
  TButton* CancelBtn = nullptr;

  // The dataset whose fetch the button stops (not owned; forgotten when it is freed).
  TComponent* DatasetToAbort() const { return FDatasetToAbort; }
  void SetDatasetToAbort(TComponent* Value);

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  // Only with a dataset: hides the dialog and asks; OK stops the fetch, Cancel leaves it
  // running (the next progress call shows the dialog again).
  void CancelBtnClick(TObject* Sender);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TComponent* FDatasetToAbort = nullptr;
};
