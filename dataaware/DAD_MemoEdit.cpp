// The memo editor dialog's layout (its form resource, built here), its keys and its closing.
#include "DAD_MemoEdit.h"

#include "DAD_MemoEditConsts.h"
#include "DA_Dataset.h"
#include "ExceptionBoundary.h"

TShiftState GetShiftKeyStates() {
  TShiftState Shift;
  if (GetKeyState(VK_SHIFT) < 0) Shift.Include(ssShift);
  if (GetKeyState(VK_MENU) < 0) Shift.Include(ssAlt);
  if (GetKeyState(VK_CONTROL) < 0) Shift.Include(ssCtrl);
  return Shift;
}

TdlgDAMemoEdit::TdlgDAMemoEdit(TComponent* AOwner) : TForm(AOwner) {
  // Built the way the form is read from its resource: Loaded runs once everything stands.
  BeginLoading();
  SetName(u"dlgDAMemoEdit");
  SetBounds(0, 0, 549, 398);
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);
  Font()->SetName(u"Lucida Sans Unicode");
  Font()->SetSize(10);
  SetKeyPreview(true);
  SetCaption(SDAMemoEditCaption);

  pnMemoEditBottom = new TPanel(this);
  pnMemoEditBottom->SetName(u"pnMemoEditBottom");
  pnMemoEditBottom->SetParent(this);
  pnMemoEditBottom->SetCaption(String());
  pnMemoEditBottom->SetHeight(41);
  pnMemoEditBottom->SetAlign(alBottom);
  pnMemoEditBottom->SetTabOrder(1);

  pnMemoEditButtons = new TPanel(this);
  pnMemoEditButtons->SetName(u"pnMemoEditButtons");
  pnMemoEditButtons->SetParent(pnMemoEditBottom);
  pnMemoEditButtons->SetCaption(String());
  pnMemoEditButtons->SetWidth(181);
  pnMemoEditButtons->SetAlign(alRight);
  pnMemoEditButtons->SetBevelOuter(bvNone);

  btMemoEditOK = new TButton(this);
  btMemoEditOK->SetName(u"btMemoEditOK");
  btMemoEditOK->SetParent(pnMemoEditButtons);
  btMemoEditOK->SetBounds(97, 8, 75, 25);
  btMemoEditOK->SetModalResult(mrOk);

  cbWordWrap = new TCheckBox(this);
  cbWordWrap->SetName(u"cbWordWrap");
  cbWordWrap->SetParent(pnMemoEditBottom);
  cbWordWrap->SetBounds(12, 12, 100, 17);
  cbWordWrap->SetChecked(true);
  cbWordWrap->SetOnClick([this](TObject* Sender) { cbWordWrapClick(Sender); });
  // Tab goes from the memo to the switch at the strip's left, then to the OK button at its
  // right, as the controls stand.
  cbWordWrap->SetTabOrder(0);

  meMemo = new TDA_Memo(this);
  meMemo->SetName(u"meMemo");
  meMemo->SetParent(this);
  meMemo->SetAlign(alClient);
  meMemo->SetTabOrder(0);
  meMemo->SetAutoSize(false);
  meMemo->SetScrollBars(ssBoth);

  SetOnClose([this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); });
  SetOnCloseQuery([this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); });
  SetOnKeyDown([this](TObject* Sender, Word& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); });
  EndLoading();
  FTabExits = false;
}

void TdlgDAMemoEdit::Loaded() {
  TForm::Loaded();
  btMemoEditOK->SetCaption(SDAMemoEditOK);
  cbWordWrap->SetCaption(SDAMemoEditWordWrap);
  cbWordWrapClick(cbWordWrap);
}

void TdlgDAMemoEdit::cbWordWrapClick(TObject*) {
  if (cbWordWrap->Checked()) {
    meMemo->SetScrollBars(ssVertical);
    meMemo->SetWordWrap(true);
  } else {
    meMemo->SetScrollBars(ssBoth);
    meMemo->SetWordWrap(false);
  }
}

void TdlgDAMemoEdit::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE) {
    // A changed memo keeps Esc for itself (it puts the column's text back).
    if (!meMemo->Modified()) SetModalResult(mrCancel);
  } else if (Key == VK_TAB && FTabExits) {
    if (Shift == TShiftState{})
      SetModalResult(mrYes);
    else if (Shift == TShiftState{ssShift})
      SetModalResult(mrNo);
  }
}

void TdlgDAMemoEdit::CMChildKey(TCMChildKey& Message) {
  // Tab moves the focus before the key preview sees it: the dialog hears it here, and the
  // focus still moves (the message is not marked handled).
  if (ComponentState().Contains(csDesigning) || Message.CharCode != VK_TAB) return;
  Word Key = Message.CharCode;
  FormKeyDown(this, Key, GetShiftKeyStates());
}

void TdlgDAMemoEdit::FormCloseQuery(TObject*, bool& CanClose) {
  TDA_DataSource* S = meMemo->DataSource();
  TDA_Dataset* D = S ? S->Dataset() : nullptr;
  if (!D) return;
  // A value the row refuses keeps the dialog open, with the error shown.
  if (!RunGuarded(this, [D] { D->UpdateRecord(); })) CanClose = false;
}

void TdlgDAMemoEdit::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }
