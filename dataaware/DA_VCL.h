// The user-interface services of the data-access core, for the window layer: state colours,
// the screen cursor, message boxes and prompts, the update-conflict question, the login and
// error dialogs, timers and the fetch-progress display.
//
// The unit installs its handler as the process-wide DA_ApplicationHandler when it starts, only
// when no handler is set yet (a program that installed its own keeps it), and the core's default
// exception display as the application's OnException only when the program set none. It takes
// both back when it ends. The core reaches these services only through DA_ApplicationHandler.
//
// - Its graphic streams take bitmaps, icons and pictures holding either (a picture that holds
//   nothing takes the kind the stream holds); any other graphic raises EInvalidGraphic naming its
//   class, and a blob column assigned one keeps its value (the column writes the graphic out
//   before it opens the blob).
// - The dialogs it shows (DAD_Login, DAD_Error, DAD_CancelQuery) build their layout in code; the
//   login and fetch-progress dialogs are stay-on-top forms, and the login dialog draws its
//   decoration (a database drum with a padlock) into Image1.
// - The update-conflict question a dataset's DefaultUpdateError (for an OnUpdateError handler)
//   hands a failed row write to reports columns only from the server's current row, which only a
//   row on a node holds: a plain dataset's question names the row by its field row's key values
//   and reports no columns, and a dataset without a row node of the server's row reports nothing
//   rather than "deleted".
#pragma once

#include "DAD_CancelQuery.h"
#include "DA_Handlers.h"
#include "ExtCtrls.h"

class TDA_ApplicationHandler_VCL : public TDA_ApplicationHandler {
  MORVELT_CLASS(TDA_ApplicationHandler_VCL, TDA_ApplicationHandler)
public:
  // The base's default colours, then this layer's scheme (ResetColors).
  explicit TDA_ApplicationHandler_VCL(TComponent* AOwner);

  TColor GetInsertingColor() override { return TDA_ApplicationHandler::GetInsertingColor(); }
  String GetEXEName() override;
  // 0 without a screen object (as during the end of the program); setting then does nothing.
  TCursor GetScreenCursor() override;
  void SetScreenCursor(TCursor Value) override;
  // The update-conflict question for a dataset's failed row write (nothing for other senders).
  void HandleUpdateError(TObject* Sender, Exception& E, TDA_UpdateKind aUpdateKind,
                         TDA_UpdateAction& aUpdateAction, bool aAllowIgnore,
                         bool aShowLiveData) override;
  bool IsGraphic(TPersistent* aGraphic) override;
  void SaveGraphicToStream(TPersistent* aGraphic, TStream* aStream) override;
  void LoadGraphicFromStream(TPersistent* aGraphic, TStream* aStream) override;
  void ProcessMessages() override;
  bool IsMainFormAssigned() override;
  void HandleException(TObject* Sender, Exception& E) override;
  // The framework's default display, then handled.
  void ShowException(TObject* Sender, Exception& E, bool& Handled) override;
  void ShowMessage(const String& aMsg) override;
  TDA_TimerHandler* MakeTimer(TComponent* aUser) override;
  TDA_FetchHandler* MakeFetch(TComponent* aUser) override;
  // Only a form designer would care; there is none at run time.
  void UpdateDesigner(TObject* Sender) override;
  // Posts WM_ENTERIDLE to the application window, so an idle loop runs the session's passive
  // tasks; safe from any thread, and nothing when the application object is gone.
  void DoWakeUp(TObject* Sender) override;
  void ShowDataException(const String& aErrorMessage, const String& aSQLMessage,
                         const String& aSQL) override;
  // The login dialog, filled from the connection; Cancel marks the login aborted, anything
  // else gives the database, user name, password and role back to the connection.
  void ShowLoginForm(TComponent* aCon) override;
  // Kind 0 a confirmation, 1 a warning (Yes, No and Cancel with AllowCancel; OK and Cancel
  // otherwise); any other kind asks nothing and answers 3 (Abort).
  TModalResult PromptUser(TObject* Sender, const String& aMessage, Integer aPromptKind,
                          bool AllowCancel) override;
  // The light scheme when the window colour is brighter than grey, else the dark one.
  void ResetColors() override;
};

class TDA_TimerHandler_VCL : public TDA_TimerHandler {
  MORVELT_CLASS(TDA_TimerHandler_VCL, TDA_TimerHandler)
public:
  // The framework timer's defaults hold: enabled, 1000 ms, no handler.
  explicit TDA_TimerHandler_VCL(TComponent* AOwner);
  ~TDA_TimerHandler_VCL() override;
  bool GetEnabled() override { return FTimer->Enabled(); }
  void SetEnabled(bool Value) override { FTimer->SetEnabled(Value); }
  Cardinal GetInterval() override { return FTimer->Interval(); }
  void SetInterval(Cardinal Value) override { FTimer->SetInterval(Value); }
  TNotifyEvent GetOnTimer() override { return FTimer->OnTimer(); }
  void SetOnTimer(TNotifyEvent Value) override { FTimer->SetOnTimer(std::move(Value)); }
  TTimer* Timer() const { return FTimer; }

private:
  TTimer* FTimer;
};

class TDA_FetchHandler_VCL : public TDA_FetchHandler {
  MORVELT_CLASS(TDA_FetchHandler_VCL, TDA_FetchHandler)
public:
  explicit TDA_FetchHandler_VCL(TComponent* AOwner);
  ~TDA_FetchHandler_VCL() override;
  // The dialog's caption: the text, or the application's title when it is empty.
  void SetCaption(const String& Value) override;
  // The first show makes the dialog (owned by the handler's owner, freed with the handler).
  void SetVisible(bool Value) override;
  void SetWindowStateNormal() override;
  void SetDatasetToAbort(TComponent* Value) override;
  void SetRowNum(Int64 Value) override;
  TdlgCancelQuery* Dialog() const { return dlgCancelQuery; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TdlgCancelQuery* dlgCancelQuery = nullptr;
};

// The handler this unit made (owned by the unit), and whether it installed the application's
// exception event.
extern TDA_ApplicationHandler_VCL* VCL_ApplicationHandler;
extern bool SetAppHandleExcept;
// The unit's start and end (run by the units' start and end; callable again by tests): the
// start installs the handler and the exception event only where none is set, the end takes back
// only what the start installed.
void DA_VCLInitialize();
void DA_VCLFinalize();
// Puts back what the start installed (the handler, the exception event, the error display) when
// something replaced it since: the units' reset between the suites of a test program, so a suite
// that changed one of them cannot change what the suites after it see.
void DA_VCLReset();

// A framework colour as its red (low byte), green and blue bytes; system colours resolved.
void DecodeColors(TColor Color, Byte& R, Byte& G, Byte& B);
TColor EncodeColors(Byte R, Byte G, Byte B);
// (R * 299 + G * 587 + B * 114) div 1000.
Integer GetColorBrightness(TColor Color);

// The pieces of the update-conflict question, for tables of cases.
// A value as the question shows it: "<NULL>", or its first 20 characters and "[...]" when it
// has 21 or more.
String DA_ConflictValueText(bool IsNull, const String& Value);
struct TDA_ConflictColumn {
  String FullSQLName;
  bool BlobOrArray = false;
  bool OldIsNull = false, CurIsNull = false, NewIsNull = false;
  String OldValue, CurValue, NewValue;  // ID texts for a blob or array column
  bool Modified = false;
};
// One column's report line ("" when nothing is to be said), without the two line breaks that
// follow every column.
String DA_ConflictColumnLine(const TDA_ConflictColumn& C, bool ColumnsAreBlock,
                             bool ShowLiveData);
