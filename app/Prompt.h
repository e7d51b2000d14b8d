// The program's own message dialog and the routine that runs another program and waits.
//
// Every question and message of the program goes through here: a dialog built at run time
// with Czech captions, up to sixteen kinds of button and message lines centred against each
// other by padding with blanks. PromptB asks a Yes/No question, Info shows a message with an
// icon chosen by a small number, ShowMessage shows a plain text.
#pragma once

#include <vector>

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

// The program's units live in namespace app, so their names (mbYes, ShowMessage, Max ...)
// never meet the framework's and the libraries' global ones.
namespace app {

enum TZanyrDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TZanyrDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbB1,
  mbB2,
  mbB3,
  mbB4,
  mbB5
};
using TZanyrDlgButtons = Set<TZanyrDlgBtn, 16>;
constexpr Integer ZanyrDlgTypeCount = mtCustom + 1;
constexpr Integer ZanyrDlgBtnCount = mbB5 + 1;

// Modal results of the free buttons.
constexpr TModalResult mrB1 = 100, mrB2 = 101, mrB3 = 102, mrB4 = 103, mrB5 = 104;

extern const TZanyrDlgButtons mbYesNoCancel;
extern const TZanyrDlgButtons mbOKCancel;
extern const TZanyrDlgButtons mbAbortRetryIgnore;

// Per kind: the caption (the application's title for mtCustom, which has no entry) and the
// system icon (0 for none).
extern const Char* const Captions[ZanyrDlgTypeCount];
extern const Integer IconIDs[ZanyrDlgTypeCount];

// Per button: control name, caption (the free buttons' captions are the VCapB texts) and
// modal result.
extern const Char* const ButtonNames[ZanyrDlgBtnCount];
extern const String* const ButtonCaptions[ZanyrDlgBtnCount];
extern const TModalResult ModalResults[ZanyrDlgBtnCount];

// Captions of the free buttons, "B1" … "B5" at start.
extern String VCapB1, VCapB2, VCapB3, VCapB4, VCapB5;
// When not empty, replaces the caption of the next dialog built.
extern String PromptFormCaption;
// When true, releasing any key on a button closes the dialog.
extern bool AnyKey;
// One cached width per button kind: 0 until measured, then kept for the life of the process.
extern Integer ButtonWidths[ZanyrDlgBtnCount];
// Registered when the unit starts; the atom is deleted when it ends.
extern UINT HelpMsg;
extern UINT FindMsg;
extern ATOM WndProcPtrAtom;

class TMessageForm : public TForm {
  MORVELT_CLASS(TMessageForm, TForm)
public:
  // An empty form in the system's message font.
  explicit TMessageForm(TComponent* AOwner);
  void HelpButtonClick(TObject* Sender);
  void FormKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
};

// Builds the dialog (owned by the application), not shown.
TMessageForm* CreateMessageDialog(const String& Msg, TZanyrDlgType DlgType,
                                  TZanyrDlgButtons Buttons);
// Builds, places (X, Y >= 0; both negative: centred on the main window), shows modally and
// frees the dialog; returns the modal result.
Integer MessageDlgPosHelp(const String& Msg, TZanyrDlgType DlgType, TZanyrDlgButtons Buttons,
                          Integer HelpCtx, Integer X, Integer Y, const String& HelpFileName);
Integer MessageDlgPos(const String& Msg, TZanyrDlgType DlgType, TZanyrDlgButtons Buttons,
                      Integer HelpCtx, Integer X, Integer Y);
void ShowMessagePos(const String& Msg, Integer X, Integer Y);
void ShowMessage(const String& Msg);

// A Yes/No question; ano is true exactly when the answer is Yes (6).
Integer PromptB(const String& PromptCaption, const std::vector<String>& radky, bool& ano, Integer X,
                Integer Y, Integer HelpCtx, const String& HelpFilename);
// A message with OK; obrazek 1 warning, 2 error, 3 information, 4 confirmation, 5 no icon.
// Any other obrazek shows nothing and returns 0.
Integer Info(const String& PromptCaption, const std::vector<String>& radky, Integer obrazek,
             Integer X, Integer Y, Integer HelpCtx, const String& HelpFilename);

// Centres the lines against each other by padding with blanks and joins them with CR LF.
String Rozradkuj(const std::vector<String>& rad);
// Centres one text (trimmed) in a width of Sirka characters.
String Centruj(const String& S, Integer Sirka);

// Runs the command line in a new console shown with viditelnost and waits, without handling
// messages, until the process ends. Nothing is reported when it cannot be started.
void SpustACekej(const String& FileName, Word viditelnost);

Integer Max(Integer I, Integer J);
// The average character width and the height of the canvas's font.
TPoint GetAveCharSize(TCanvas* Canvas);

}  // namespace app
