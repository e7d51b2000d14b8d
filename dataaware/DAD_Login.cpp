// The login dialog's layout (its form resource, built here) and its few reactions.
#include "DAD_Login.h"

#include "DAD_DialogsConsts.h"
#include "SysUtils.h"

namespace {

// A control of the form, placed as its form resource places it.
template <class T>
T* Place(TWinControl* Parent, const Char* Name, Integer Left, Integer Top, Integer Width,
         Integer Height) {
  // The parent is also the owner, so each control is freed with it.
  auto* C = new T(Parent);
  C->SetName(Name);
  C->SetParent(Parent);
  C->SetBounds(Left, Top, Width, Height);
  return C;
}

// The decoration on the left: a database drum with a padlock in front of it, drawn here in
// place of the picture a form resource would carry.
void DrawLoginPicture(TBitmap* B) {
  // A 96×96 picture, stretched and centred into the 105×105 image. Later shapes cover earlier
  // ones.
  B->SetSize(96, 96);
  TCanvas* C = B->Canvas();
  C->Brush()->SetColor(clBtnFace);
  C->FillRect({0, 0, 96, 96});
  C->Pen()->SetColor(TColor(0x704020));
  C->Brush()->SetColor(TColor(0xC09060));
  // The drum: a body with three rings, top face lighter.
  C->Rectangle(14, 18, 70, 74);
  C->Ellipse(14, 64, 70, 84);
  // The body is filled again with its own colour as the pen, hiding the lower ring's upper arc
  // inside the body; the two side edges are then redrawn.
  C->Pen()->SetColor(TColor(0xC09060));
  C->Rectangle(15, 24, 69, 74);
  C->Pen()->SetColor(TColor(0x704020));
  C->MoveTo(14, 24);
  C->LineTo(14, 74);
  C->MoveTo(69, 24);
  C->LineTo(69, 74);
  for (Integer Y : {34, 48, 62}) {
    C->MoveTo(15, Y);
    C->LineTo(69, Y);
  }
  C->Brush()->SetColor(TColor(0xE0C8A8));
  // The top face is drawn last so it covers the top of the body.
  C->Ellipse(14, 14, 70, 34);
  // The padlock: shackle, then body with a keyhole.
  C->Pen()->SetColor(TColor(0x303030));
  C->Brush()->SetColor(clBtnFace);
  // The inner ellipse in button-face colour turns the outer one into a ring. The lock body drawn
  // next covers its lower half, leaving the shackle.
  C->Ellipse(50, 42, 78, 70);
  C->Ellipse(56, 48, 72, 64);
  C->Brush()->SetColor(TColor(0x20A8E0));
  C->Rectangle(46, 56, 82, 86);
  C->Brush()->SetColor(TColor(0x303030));
  C->Ellipse(60, 64, 68, 72);
  C->Rectangle(62, 70, 66, 78);
}

}  // namespace

TdlgLogin::TdlgLogin(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"dlgLogin");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetClientSize(573, 151);
  SetPosition(poScreenCenter);
  Font()->SetName(u"MS Sans Serif");
  Font()->SetHeight(-11);

  Bevel1 = Place<TBevel>(this, u"Bevel1", 8, 8, 113, 113);
  Bevel1->SetStyle(bsRaised);
  // Stretch with centre makes the picture fill the image box.
  Image1 = Place<TImage>(this, u"Image1", 12, 12, 105, 105);
  Image1->SetStretch(true);
  Image1->SetCenter(true);
  DrawLoginPicture(Image1->Picture()->Bitmap());

  // Tab order: password, role, OK, Cancel, Help, database, user.
  lbDatabase = Place<TLabel>(this, u"lbDatabase", 132, 12, 80, 13);
  edDatabase = Place<TEdit>(this, u"edDatabase", 212, 8, 354, 21);
  edDatabase->SetTabOrder(5);
  lbUser = Place<TLabel>(this, u"lbUser", 132, 40, 80, 13);
  edUserName = Place<TEdit>(this, u"edUserName", 212, 36, 160, 21);
  // User names are shown and returned in upper case.
  edUserName->SetCharCase(ecUpperCase);
  edUserName->SetTabOrder(6);
  lbPassword = Place<TLabel>(this, u"lbPassword", 132, 68, 80, 13);
  edPassword = Place<TEdit>(this, u"edPassword", 212, 64, 160, 21);
  edPassword->SetPasswordChar(u'*');
  edPassword->SetTabOrder(0);
  lbSQLRole = Place<TLabel>(this, u"lbSQLRole", 132, 96, 80, 13);
  lbSQLRole->SetCaption(SDASQLRole);
  cbSQLRole = Place<TComboBox>(this, u"cbSQLRole", 212, 92, 160, 21);
  cbSQLRole->SetStyle(csDropDown);
  cbSQLRole->SetTabOrder(1);
  OKBtn = Place<TBitBtn>(this, u"OKBtn", 388, 118, 85, 25);
  OKBtn->SetKind(bkOK);
  OKBtn->SetTabOrder(2);
  CancelBtn = Place<TBitBtn>(this, u"CancelBtn", 481, 118, 85, 25);
  CancelBtn->SetKind(bkCancel);
  CancelBtn->SetTabOrder(3);
  HelpBtn = Place<TBitBtn>(this, u"HelpBtn", 295, 118, 85, 25);
  HelpBtn->SetKind(bkHelp);
  // Help is hidden but keeps its slot in the tab order.
  HelpBtn->SetVisible(false);
  HelpBtn->SetTabOrder(4);
  lbDatabase->SetFocusControl(edDatabase);
  lbUser->SetFocusControl(edUserName);
  lbPassword->SetFocusControl(edPassword);
  lbSQLRole->SetFocusControl(cbSQLRole);

  SetOnShow([this](TObject* Sender) { FormShow(Sender); });
  SetOnClose([this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); });
  FormCreate(this);
}

void TdlgLogin::FormCreate(TObject*) {
  lbDatabase->SetCaption(SDADatabase);
  lbUser->SetCaption(SDAUser);
  lbPassword->SetCaption(SDAPassword);
  OKBtn->SetCaption(SDAOK);
  CancelBtn->SetCaption(SDACancel);
  HelpBtn->SetCaption(SDAHelp);
  // The caption is the trimmed application title followed by the login-dialog text.
  SetCaption(Trim(Application->Title()) + u" " + SDALoginDialog);
  OKBtn->SetDefault(true);
  OKBtn->SetModalResult(mrOk);
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);
}

void TdlgLogin::FormShow(TObject*) {
  // The form takes the focus first so that the chosen control becomes active in a focused window.
  SetFocus();
  if (edUserName->Text().empty())
    SetActiveControl(edUserName);
  else
    SetActiveControl(edPassword);
}

// Closing only hides the form, so the caller can still read the fields after a modal run.
void TdlgLogin::FormClose(TObject*, TCloseAction& Action) { Action = caHide; }

void TdlgLogin::SetDatabaseReadOnly(bool Value) {
  if (Value == FDatabaseReadOnly) return;
  FDatabaseReadOnly = Value;
  edDatabase->SetReadOnly(Value);
  // The silver colour marks the database edit as read-only; clWindow restores the normal look.
  edDatabase->SetColor(Value ? clSilver : clWindow);
}
