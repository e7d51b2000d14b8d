// The fetch-progress dialog's layout (its form resource, built here) and its Abort button.
#include "DAD_CancelQuery.h"

#include "DAD_DialogsConsts.h"
#include "DA_Dataset.h"

// Controls are built in code. FormCreate runs last because it sets captions on lbFetchingMessage
// and CancelBtn, which must already exist.
TdlgCancelQuery::TdlgCancelQuery(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"dlgCancelQuery");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetClientSize(313, 123);
  SetPosition(poScreenCenter);
  SetCaption(SDACancelQueryCaption);
  Bevel1 = new TBevel(this);
  Bevel1->SetName(u"Bevel1");
  Bevel1->SetParent(this);
  Bevel1->SetShape(bsFrame);
  Bevel1->SetBounds(8, 8, 297, 73);
  lbFetchingMessage = new TLabel(this);
  lbFetchingMessage->SetName(u"lbFetchingMessage");
  lbFetchingMessage->SetParent(this);
  lbFetchingMessage->SetBounds(16, 14, 281, 26);
  lbFetchingMessage->Font()->SetHeight(-21);
  lbRowNum = new TLabel(this);
  lbRowNum->SetName(u"lbRowNum");
  lbRowNum->SetParent(this);
  lbRowNum->SetAutoSize(false);
  lbRowNum->SetAlignment(taCenter);
  lbRowNum->SetBounds(16, 48, 281, 22);
  lbRowNum->Font()->SetHeight(-16);
  lbRowNum->SetCaption(SDARowNumber);
  CancelBtn = new TButton(this);
  CancelBtn->SetName(u"CancelBtn");
  CancelBtn->SetParent(this);
  CancelBtn->SetBounds(119, 90, 75, 25);
  // Esc presses this button, and its modal result closes the dialog when it is shown modally,
  // besides the click handler below.
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCursor(crArrow);
  CancelBtn->SetOnClick([this](TObject* Sender) { CancelBtnClick(Sender); });
  SetOnActivate([this](TObject* Sender) { FormActivate(Sender); });
  FormCreate(this);
}

TdlgCancelQuery::~TdlgCancelQuery() {
  // Dropping the free notification keeps a dataset that outlives the dialog from notifying a
  // destroyed form.
  if (FDatasetToAbort) FDatasetToAbort->RemoveFreeNotification(this);
}

void TdlgCancelQuery::SetDatasetToAbort(TComponent* Value) {
  if (Value == FDatasetToAbort) return;
  // The old dataset stops notifying and the new one starts, so only the current dataset can clear
  // the field when it is freed.
  if (FDatasetToAbort) FDatasetToAbort->RemoveFreeNotification(this);
  FDatasetToAbort = Value;
  if (Value) Value->FreeNotification(this);
}

void TdlgCancelQuery::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  // Forgetting a freed dataset keeps CancelBtnClick from using a dangling pointer.
  if (Operation == opRemove && AComponent == FDatasetToAbort) FDatasetToAbort = nullptr;
}

void TdlgCancelQuery::FormCreate(TObject*) {
  lbFetchingMessage->SetCaption(SDAFetchingQueryResults);
  CancelBtn->SetCaption(SDAAbort);
}

void TdlgCancelQuery::FormActivate(TObject*) { SetHelpFile(SDAHelpFile); }

void TdlgCancelQuery::CancelBtnClick(TObject*) {
  // Only a TDA_Dataset can be aborted; a null or other component makes the click do nothing.
  if (!dynamic_cast<TDA_Dataset*>(FDatasetToAbort)) return;
  // The dialog is hidden before the question is asked; Cancel leaves it hidden and the fetch
  // running.
  Hide();
  if (Application->MessageBox(SDAConfirmAbort, Caption(), MB_OKCANCEL | MB_ICONQUESTION) != mrOk)
    return;
  // Asked again after the question: while it was open the fetch may have ended (the handler
  // takes the dataset back) or the dataset may have been freed.
  if (auto* D = dynamic_cast<TDA_Dataset*>(FDatasetToAbort)) D->AbortFetching(true);
}
