/*
 * Wraps Simple MAPI so a component can log on, send or save one message built from its string
 * lists, and log off. The lists in FLists are created in the constructor, owned by the component
 * and reached by index 0 to 4 through GetStrings and SetStrings. Execute turns them into a
 * MapiMessage whose ANSI texts live in a local deque for the length of the call. Execute opens a
 * session only when none is open and closes that one itself, keeping the send or save result in
 * LastError. Each step raises its start and end events, and a failure goes to OnError with the
 * MAPI code.
 */
#include "VLKMapi.h"

#include <deque>

#include "CodePages.h"
#include "ComponentStreams.h"
#include "Files.h"
#include "Forms.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "Registry.h"

// Some published names differ from their accessors, for example MessageIDText is streamed as
// MessageID. The Options default is the set of moUseDefaultProfile and moShowDialog.
MORVELT_PUBLISHED(
    TVLKMapiSendMail,
    Published<&TVLKMapiSendMail::Attachment, &TVLKMapiSendMail::SetAttachment>(u"Attachment",
                                                                               u"TStrings"),
    Published<&TVLKMapiSendMail::BccRecipient, &TVLKMapiSendMail::SetBccRecipient>(
        u"BccRecipient", u"TStrings"),
    Published<&TVLKMapiSendMail::CcRecipient, &TVLKMapiSendMail::SetCcRecipient>(u"CcRecipient",
                                                                                 u"TStrings"),
    Published<&TVLKMapiSendMail::MessageBody, &TVLKMapiSendMail::SetMessageBody>(u"MessageBody",
                                                                                 u"TStrings"),
    Published<&TVLKMapiSendMail::MessageIDText, &TVLKMapiSendMail::SetMessageIDText>(
        u"MessageID", u"String"),
    Published<&TVLKMapiSendMail::Options, &TVLKMapiSendMail::SetOptions>(u"Options",
                                                                        u"TVLKMAPIOptions")
        .Default((1 << moUseDefaultProfile) | (1 << moShowDialog)),
    Published<&TVLKMapiSendMail::ProfileText, &TVLKMapiSendMail::SetProfileText>(u"Profile",
                                                                                 u"String"),
    Published<&TVLKMapiSendMail::SubjectText, &TVLKMapiSendMail::SetSubjectText>(u"Subject",
                                                                                 u"String"),
    Published<&TVLKMapiSendMail::ToRecipient, &TVLKMapiSendMail::SetToRecipient>(u"ToRecipient",
                                                                                 u"TStrings"))

TVLKMapiSendMail::TVLKMapiSendMail(TComponent* AOwner) : TVLKWebComponent(AOwner) {
  // Every list exists from construction, so GetStrings never returns null for indexes 0 to 4.
  for (auto& l : FLists) l = std::make_unique<TStringList>();
}

TVLKMapiSendMail::~TVLKMapiSendMail() {
  // A session left open would stay with the mail system for the rest of the process.
  if (FSessionID != 0) MAPILogoff(FSessionID, 0, 0, 0);
}

TStrings* TVLKMapiSendMail::GetStrings(Integer Index) const {
  // An index outside 0 to 4 yields nullptr.
  return Index >= 0 && Index < 5 ? FLists[Index].get() : nullptr;
}

void TVLKMapiSendMail::SetStrings(Integer Index, TStrings* Value) {
  if (Index < 0 || Index >= 5) return;
  // The list object is kept and only its contents change, so pointers to it held elsewhere stay
  // valid; a null Value empties it.
  if (Value)
    FLists[Index]->Assign(Value);
  else
    FLists[Index]->Clear();
}

// Out of line: an inline copy would give every caller's object its own weak copy of the byte
// string's assignment, and the linker may then take that object from an archive for it.
void TVLKMapiSendMail::SetSubject(const RawByteString& Value) { FSubject = Value; }

void TVLKMapiSendMail::SetPassword(const RawByteString& Value) { FPassword = Value; }

void TVLKMapiSendMail::ReadShowDialog(bool Value) {
  // Only a true value changes anything: a stored false does not remove moShowDialog from the
  // options.
  if (Value) FOptions = FOptions + TVLKMAPIOptions{moShowDialog};
}

void TVLKMapiSendMail::DefineProperties(TFiler* Filer) {
  TVLKWebComponent::DefineProperties(Filer);
  // Read only: the options carry the setting now, so it is never written again.
  Filer->DefineProperty(
      u"ShowDialog", [this](TReader* R) { ReadShowDialog(R->ReadBoolean()); }, nullptr, false);
}

RawByteString TVLKMapiSendMail::DefaultProfile() const {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CURRENT_USER);
  // A missing key or a missing DefaultProfile value both end in an empty profile name.
  if (!Reg.OpenKeyReadOnly(
          u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles"))
    return RawByteString();
  String Value;
  if (Reg.ValueExists(u"DefaultProfile")) Value = Reg.ReadString(u"DefaultProfile");
  Reg.CloseKey();
  // The name is converted to ANSI because MAPILogon takes byte strings.
  return StringToAnsi(Value);
}

void TVLKMapiSendMail::DoEndLogon() {
  if (FOnEndLogon) FOnEndLogon(this);
}
void TVLKMapiSendMail::DoEndLogoff() {
  if (FOnEndLogoff) FOnEndLogoff(this);
}
void TVLKMapiSendMail::DoEndSaveMail() {
  if (FOnEndSaveMail) FOnEndSaveMail(this);
}
void TVLKMapiSendMail::DoEndSendMail() {
  if (FOnEndSendMail) FOnEndSendMail(this);
}
void TVLKMapiSendMail::DoStartLogon() {
  if (FOnStartLogon) FOnStartLogon(this);
}
void TVLKMapiSendMail::DoStartLogoff() {
  if (FOnStartLogoff) FOnStartLogoff(this);
}
void TVLKMapiSendMail::DoStartSaveMail() {
  if (FOnStartSaveMail) FOnStartSaveMail(this);
}
void TVLKMapiSendMail::DoStartSendMail() {
  if (FOnStartSendMail) FOnStartSendMail(this);
}
void TVLKMapiSendMail::DoError(Integer iErrorCode) {
  if (FOnError) FOnError(this, iErrorCode);
}

void TVLKMapiSendMail::LogOn() {
  DoStartLogon();
  ULONG Flags = 0;
  if (FOptions.Contains(moCreateNewSession)) Flags |= MAPI_NEW_SESSION;
  if (FOptions.Contains(moLogonUI)) Flags |= MAPI_LOGON_UI;
  LHANDLE Session = 0;
  ULONG R;
  // With the default profile, no password is passed; otherwise FProfile and FPassword are used.
  if (FOptions.Contains(moUseDefaultProfile)) {
    RawByteString Profile = DefaultProfile();
    R = MAPILogon(0, Profile.c_str(), nullptr, Flags, 0, &Session);
  } else {
    R = MAPILogon(0, FProfile.c_str(), FPassword.c_str(), Flags, 0, &Session);
  }
  // After a failed logon, a second attempt with no profile and a forced logon dialog lets the user
  // pick one.
  if (R != SUCCESS_SUCCESS) R = MAPILogon(0, nullptr, nullptr, Flags | MAPI_LOGON_UI, 0, &Session);
  FLastError = static_cast<Integer>(R);
  // The session handle is kept only on success; otherwise it is 0.
  FSessionID = R == SUCCESS_SUCCESS ? Session : 0;
  if (R != SUCCESS_SUCCESS)
    DoError(static_cast<Integer>(R));
  else
    DoEndLogon();
}

void TVLKMapiSendMail::LogOff() {
  // LastError is cleared first, so LogOff with no session returns 0 and raises no events.
  FLastError = 0;
  if (FSessionID == 0) return;
  DoStartLogoff();
  ULONG R = MAPILogoff(FSessionID, 0, 0, 0);
  FLastError = static_cast<Integer>(R);
  // The session is forgotten even when MAPILogoff fails.
  FSessionID = 0;
  if (R != SUCCESS_SUCCESS)
    DoError(static_cast<Integer>(R));
  else
    DoEndLogoff();
}

// Only the lists and the subject are cleared; the profile, password, message ID and options stay.
void TVLKMapiSendMail::Reset() {
  if (FSessionID != 0) LogOff();
  for (auto& l : FLists) l->Clear();
  FSubject.clear();
  FLastError = 0;
}

// The parent window is the application's handle, or 0 when there is no Application.
void TVLKMapiSendMail::SendMail() { SendMail(Application ? Application->Handle() : 0); }
void TVLKMapiSendMail::SendMail(HWND ParentWnd) { Execute(false, ParentWnd); }
void TVLKMapiSendMail::SaveMail() { SaveMail(Application ? Application->Handle() : 0); }
void TVLKMapiSendMail::SaveMail(HWND ParentWnd) { Execute(true, ParentWnd); }

void TVLKMapiSendMail::Execute(bool Save, HWND Wnd) {
  TStrings* To = ToRecipient();
  TStrings* Cc = CcRecipient();
  TStrings* Bcc = BccRecipient();
  Integer Recipients = To->Count() + Cc->Count() + Bcc->Count();
  // The limits are checked before any logon, so a rejected call opens no session and raises only
  // OnError.
  if (Recipients > VLKMapiMaxRecipients) {
    DoError(static_cast<Integer>(MAPI_E_TOO_MANY_RECIPIENTS));
    return;
  }
  if (Attachment()->Count() > VLKMapiMaxAttachments) {
    DoError(static_cast<Integer>(MAPI_E_TOO_MANY_FILES));
    return;
  }
  // A failed logon does not stop the call: the mail system then gets session 0.
  // The session this call opens is closed again however the call ends, a handler's exception
  // included (also one from the logon's own end event). LastError keeps the send's or save's
  // result: the logoff's own success would otherwise report a failed send as none (a failed
  // logoff still reaches OnError). The logoff fires the component's events: on the normal path
  // their exception reaches the caller.
  const bool LoggedOn = FSessionID == 0;
  auto CloseSession = OnScopeExitReporting(this, [this, LoggedOn] {
    if (!LoggedOn) return;
    Integer Result = FLastError;
    LogOff();
    FLastError = Result;
  });
  if (LoggedOn) LogOn();
  // The cursor guard is declared after the session guard, so the cursor is restored before the
  // logoff runs.
  TCursor OldCursor = Screen ? Screen->Cursor() : crDefault;
  if (Screen) Screen->SetCursor(crHourGlass);
  auto RestoreCursor = OnScopeExit([OldCursor] {
    if (Screen) Screen->SetCursor(OldCursor);
  });

  // The texts live for the call only (a deque keeps their addresses while it grows).
  std::deque<RawByteString> Texts;
  auto Keep = [&Texts](const String& S) -> const char* {
    Texts.push_back(StringToAnsi(S));
    return Texts.back().c_str();
  };

  MapiMessage Msg;
  Msg.lpszSubject = Keep(AnsiToString(FSubject));
  String Note;
  // Every body line gets CRLF, including the last: lines "Hi" and "Bye" give "Hi\r\nBye\r\n".
  for (Integer i = 0; i < MessageBody()->Count(); ++i) Note += MessageBody()->Strings(i) + u"\r\n";
  Msg.lpszNoteText = Keep(Note);

  std::vector<MapiRecipDesc> Recips;
  Recips.reserve(static_cast<std::size_t>(Recipients));
  auto AddRecipients = [&](TStrings* List, ULONG Class) {
    for (Integer i = 0; i < List->Count(); ++i) {
      MapiRecipDesc D;
      D.ulRecipClass = Class;
      const String& Line = List->Strings(i);
      D.lpszName = Keep(Line);
      // moNoAddressField sends only the name. moNoSTMPIdent sends the line itself as the address.
      // Otherwise a line "x" is sent as "SMTP:x".
      if (FOptions.Contains(moNoAddressField))
        D.lpszAddress = nullptr;
      else if (FOptions.Contains(moNoSTMPIdent))
        D.lpszAddress = Keep(Line);
      else
        D.lpszAddress = Keep(u"SMTP:" + Line);
      Recips.push_back(D);
    }
  };
  AddRecipients(To, MAPI_TO);
  AddRecipients(Cc, MAPI_CC);
  AddRecipients(Bcc, MAPI_BCC);
  Msg.nRecipCount = static_cast<ULONG>(Recips.size());
  // Empty arrays are passed as null with a count of 0.
  Msg.lpRecips = Recips.empty() ? nullptr : Recips.data();

  std::vector<MapiFileDesc> Files;
  for (Integer i = 0; i < Attachment()->Count(); ++i) {
    MapiFileDesc F;
    const String& Line = Attachment()->Strings(i);
    F.lpszPathName = Keep(Line);
    // The name shown for an attachment is the last part of its path.
    F.lpszFileName = Keep(ExtractFileName(Line));
    F.nPosition = static_cast<ULONG>(-1);  // not placed in the text
    Files.push_back(F);
  }
  Msg.nFileCount = static_cast<ULONG>(Files.size());
  Msg.lpFiles = Files.empty() ? nullptr : Files.data();

  ULONG R;
  if (Save) {
    // The ID buffer starts with the current MessageID, cut to 519 characters so a terminator
    // remains.
    char Id[520] = {};
    FMessageID.copy(Id, sizeof(Id) - 1);
    DoStartSaveMail();
    R = MAPISaveMail(FSessionID, Wnd, &Msg, 0, 0, Id);
    FLastError = static_cast<Integer>(R);
    if (R != SUCCESS_SUCCESS)
      DoError(static_cast<Integer>(R));
    else
      DoEndSaveMail();
  } else {
    // The dialog is forced when there is no To recipient, even without moShowDialog, so the user
    // can add one.
    ULONG Flags = FOptions.Contains(moShowDialog) || To->Count() == 0 ? MAPI_DIALOG : 0;
    DoStartSendMail();
    R = MAPISendMail(FSessionID, Wnd, &Msg, Flags, 0);
    FLastError = static_cast<Integer>(R);
    if (R != SUCCESS_SUCCESS)
      DoError(static_cast<Integer>(R));
    else
      DoEndSendMail();
  }
}
