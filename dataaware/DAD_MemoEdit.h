// The modal window in which the data grid edits the text of a memo or long text cell: one
// data-aware memo bound by the caller, a word-wrap switch and an OK button. Closing it, however
// it closes, first writes the memo's edit into the current row; a value the row refuses keeps
// the dialog open. The modal result tells the grid what follows: mrOk (OK), mrCancel (Esc in an
// unchanged memo, the close box), mrYes (Tab) or mrNo (Shift+Tab) when TabExits is set.
#pragma once

#include "CheckBox.h"
#include "DA_Memo.h"
#include "Forms.h"
#include "Panels.h"
#include "StdCtrls.h"

// The shift keys held at this moment.
TShiftState GetShiftKeyStates();

class TdlgDAMemoEdit : public TForm {
  MORVELT_CLASS(TdlgDAMemoEdit, TForm)
public:
  explicit TdlgDAMemoEdit(TComponent* AOwner);

  TDA_Memo* meMemo = nullptr;
  TPanel* pnMemoEditBottom = nullptr;
  TPanel* pnMemoEditButtons = nullptr;
  TButton* btMemoEditOK = nullptr;
  TCheckBox* cbWordWrap = nullptr;

  // Tab and Shift+Tab close the dialog.
  bool TabExits() const { return FTabExits; }
  void SetTabExits(bool Value) { FTabExits = Value; }

  void Loaded() override;
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void cbWordWrapClick(TObject* Sender);

protected:
  void CMChildKey(TCMChildKey& Message) override;

private:
  bool FTabExits = false;
};
