// TVLKMapiSendMail: hands one message (recipients, subject, body, attached files) to the system's
// mail client through Simple MAPI (platform/shell/SimpleMapi.h), to send it or to save it as a
// draft. It logs on by itself when no session is open and off again afterwards. It never raises:
// every failure reaches OnError with the Simple MAPI result code and stays in LastError.
//
// On this system the mail client is the desktop's mail composer: the message opens in the user's
// mail program, where the user checks and sends it (a silent send is not possible).
//
// The password serves every logon until it is set again; it is never stored with the component.
//
// The backend in use is the desktop composer (MailClient shell setting or MORVELT_MAIL_CLIENT,
// default xdg-email; each value one argument after its option, never a shell; saving a draft
// answers "not supported"), the unavailable one ("none", or no composer found: every call
// answers 1) or a test's recording backend (SetMailBackend). A session left open is closed by the
// destructor. The Boolean "ShowDialog" of older form data is read through DefineProperties
// (ReadShowDialog) and never written. After a send or save that logged on by itself, LastError
// keeps the send's or save's result, not the logoff's: that is the failure the caller needs.
#pragma once

#include <memory>

#include "CodePages.h"
#include "SimpleMapi.h"
#include "StringLists.h"
#include "VLKWebBase.h"

enum TVLKMAPIOption {
  moUseDefaultProfile,
  moCreateNewSession,
  moLogonUI,
  moShowDialog,
  moNoSTMPIdent,
  moNoAddressField
};
MORVELT_ENUM_NAMES(TVLKMAPIOption, u"moUseDefaultProfile", u"moCreateNewSession", u"moLogonUI",
                   u"moShowDialog", u"moNoSTMPIdent", u"moNoAddressField")
using TVLKMAPIOptions = Set<TVLKMAPIOption, 8>;

using TVLKMapiError = TEvent<void(TObject* Sender, Integer iErrorCode)>;

// Recipients and attachments one call accepts at most.
inline constexpr Integer VLKMapiMaxRecipients = 2730;
inline constexpr Integer VLKMapiMaxAttachments = 2730;

// Publishes the message and the session settings (a form stores them); the single-byte texts
// travel as the system code page's text. The password is never published: a stored form would
// hold it in the clear.
class TVLKMapiSendMail : public TVLKWebComponent {
  MORVELT_CLASS_PROPS(TVLKMapiSendMail, TVLKWebComponent)
public:
  explicit TVLKMapiSendMail(TComponent* AOwner);
  // Logs off a session that is still open (errors are not reported).
  ~TVLKMapiSendMail() override;

  // The lists by index: 0 Attachment, 1 BccRecipient, 2 CcRecipient, 3 MessageBody, 4 ToRecipient.
  TStrings* GetStrings(Integer Index) const;
  void SetStrings(Integer Index, TStrings* Value);
  TStrings* Attachment() const { return GetStrings(0); }
  void SetAttachment(TStrings* Value) { SetStrings(0, Value); }
  TStrings* BccRecipient() const { return GetStrings(1); }
  void SetBccRecipient(TStrings* Value) { SetStrings(1, Value); }
  TStrings* CcRecipient() const { return GetStrings(2); }
  void SetCcRecipient(TStrings* Value) { SetStrings(2, Value); }
  TStrings* MessageBody() const { return GetStrings(3); }
  void SetMessageBody(TStrings* Value) { SetStrings(3, Value); }
  TStrings* ToRecipient() const { return GetStrings(4); }
  void SetToRecipient(TStrings* Value) { SetStrings(4, Value); }

  const RawByteString& Subject() const { return FSubject; }
  void SetSubject(const RawByteString& Value);
  TVLKMAPIOptions Options() const { return FOptions; }
  void SetOptions(TVLKMAPIOptions Value) { FOptions = Value; }
  const RawByteString& Profile() const { return FProfile; }
  void SetProfile(const RawByteString& Value) { FProfile = Value; }
  // Write-only in effect (never published, never read back): it serves every logon with the
  // profile until it is set again.
  void SetPassword(const RawByteString& Value);
  bool HasPassword() const { return !FPassword.empty(); }
  // The system's default mail profile; empty when none is recorded.
  RawByteString DefaultProfile() const;
  const RawByteString& MessageID() const { return FMessageID; }
  void SetMessageID(const RawByteString& Value) { FMessageID = Value; }
  LHANDLE SessionID() const { return FSessionID; }
  Integer LastError() const { return FLastError; }
  // Older form data stored a Boolean "ShowDialog": true sets moShowDialog.
  void ReadShowDialog(bool Value);
  // The single-byte texts as the form stores them.
  String SubjectText() const { return AnsiToString(FSubject); }
  void SetSubjectText(const String& Value) { SetSubject(StringToAnsi(Value)); }
  String ProfileText() const { return AnsiToString(FProfile); }
  void SetProfileText(const String& Value) { SetProfile(StringToAnsi(Value)); }
  String MessageIDText() const { return AnsiToString(FMessageID); }
  void SetMessageIDText(const String& Value) { SetMessageID(StringToAnsi(Value)); }

  void SendMail();
  void SendMail(HWND ParentWnd);
  void SaveMail();
  void SaveMail(HWND ParentWnd);
  void LogOn();
  void LogOff();
  // Logs off an open session (ignoring errors), clears the lists and the subject, LastError 0.
  void Reset();

  MORVELT_EVENT(TNotifyEvent, OnEndLogon)
  MORVELT_EVENT(TNotifyEvent, OnEndLogoff)
  MORVELT_EVENT(TNotifyEvent, OnEndSaveMail)
  MORVELT_EVENT(TNotifyEvent, OnEndSendMail)
  MORVELT_EVENT(TNotifyEvent, OnStartLogon)
  MORVELT_EVENT(TNotifyEvent, OnStartLogoff)
  MORVELT_EVENT(TNotifyEvent, OnStartSaveMail)
  MORVELT_EVENT(TNotifyEvent, OnStartSendMail)
  MORVELT_EVENT(TVLKMapiError, OnError)

protected:
  // Older form data stored a Boolean "ShowDialog"; reading it sets moShowDialog.
  void DefineProperties(TFiler* Filer) override;
  virtual void DoEndLogon();
  virtual void DoEndLogoff();
  virtual void DoEndSaveMail();
  virtual void DoEndSendMail();
  virtual void DoStartLogon();
  virtual void DoStartLogoff();
  virtual void DoStartSaveMail();
  virtual void DoStartSendMail();
  virtual void DoError(Integer iErrorCode);
  // The common worker of SendMail and SaveMail.
  void Execute(bool Save, HWND Wnd);

private:
  std::unique_ptr<TStringList> FLists[5];
  RawByteString FSubject;
  TVLKMAPIOptions FOptions{moUseDefaultProfile, moShowDialog};
  RawByteString FProfile;
  RawByteString FPassword;
  RawByteString FMessageID;
  LHANDLE FSessionID = 0;
  Integer FLastError = 0;
  TNotifyEvent FOnEndLogon, FOnEndLogoff, FOnEndSaveMail, FOnEndSendMail;
  TNotifyEvent FOnStartLogon, FOnStartLogoff, FOnStartSaveMail, FOnStartSendMail;
  TVLKMapiError FOnError;
};
