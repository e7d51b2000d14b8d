// The platform's Simple MAPI: log on, hand a message to the mail client (to send or to save as a
// draft), log off. Every call answers a Simple MAPI result code; nothing raises.
//
// The calls go to a mail backend:
//   - the desktop's mail composer (default): the message opens in the user's mail program through
//     the configured composer command (MailClient setting, MORVELT_MAIL_CLIENT, default
//     "xdg-email"), started with every value as a separate argument, never through a shell. The
//     user checks and sends the message there: a silent send is not possible, so a send without
//     MAPI_DIALOG opens the composer too. Saving a draft is not offered by the composer
//     (MAPI_E_NOT_SUPPORTED). Log on and log off always succeed. Composers build quoted strings
//     and line-based lists from what they are given, so every recipient must be a plain
//     address (IsPlainMailAddress): a message with any other is refused (MAPI_E_INVALID_RECIPS)
//     and the composer does not run. No argument carries a line break: the subject is one line,
//     and the body travels percent-encoded in a mailto: URI ("mailto:?body=..."), where its line
//     breaks are "%0D%0A".
//   - unavailable (MailClient "none", or no composer found): every call answers MAPI_USER_ABORT,
//     as the calls do where the system has no mail library.
//   - a recording backend for tests.
// Texts are single-byte strings in the system ANSI code page, as the caller hands them over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "System.h"

using LHANDLE = std::uintptr_t;
using ULONG = std::uint32_t;

inline constexpr ULONG SUCCESS_SUCCESS = 0;
inline constexpr ULONG MAPI_USER_ABORT = 1;
inline constexpr ULONG MAPI_E_FAILURE = 2;
inline constexpr ULONG MAPI_E_LOGON_FAILURE = 3;
inline constexpr ULONG MAPI_E_TOO_MANY_FILES = 9;
inline constexpr ULONG MAPI_E_TOO_MANY_RECIPIENTS = 10;
inline constexpr ULONG MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr ULONG MAPI_E_INVALID_SESSION = 19;
inline constexpr ULONG MAPI_E_INVALID_RECIPS = 25;
inline constexpr ULONG MAPI_E_NOT_SUPPORTED = 26;

inline constexpr ULONG MAPI_LOGON_UI = 0x1;
inline constexpr ULONG MAPI_NEW_SESSION = 0x2;
inline constexpr ULONG MAPI_DIALOG = 0x8;

inline constexpr ULONG MAPI_ORIG = 0;
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;

struct MapiRecipDesc {
  ULONG ulReserved = 0;
  ULONG ulRecipClass = 0;
  const char* lpszName = nullptr;
  const char* lpszAddress = nullptr;
  ULONG ulEIDSize = 0;
  void* lpEntryID = nullptr;
};

struct MapiFileDesc {
  ULONG ulReserved = 0;
  ULONG flFlags = 0;
  ULONG nPosition = 0;
  const char* lpszPathName = nullptr;
  const char* lpszFileName = nullptr;
  void* lpFileType = nullptr;
};

struct MapiMessage {
  ULONG ulReserved = 0;
  const char* lpszSubject = nullptr;
  const char* lpszNoteText = nullptr;
  const char* lpszMessageType = nullptr;
  const char* lpszDateReceived = nullptr;
  const char* lpszConversationID = nullptr;
  ULONG flFlags = 0;
  MapiRecipDesc* lpOriginator = nullptr;
  ULONG nRecipCount = 0;
  MapiRecipDesc* lpRecips = nullptr;
  ULONG nFileCount = 0;
  MapiFileDesc* lpFiles = nullptr;
};

ULONG MAPILogon(std::intptr_t UIParam, const char* ProfileName, const char* Password, ULONG Flags,
                ULONG Reserved, LHANDLE* Session);
ULONG MAPILogoff(LHANDLE Session, std::intptr_t UIParam, ULONG Flags, ULONG Reserved);
ULONG MAPISendMail(LHANDLE Session, std::intptr_t UIParam, const MapiMessage* Message, ULONG Flags,
                   ULONG Reserved);
ULONG MAPISaveMail(LHANDLE Session, std::intptr_t UIParam, const MapiMessage* Message, ULONG Flags,
                   ULONG Reserved, char* MessageID);

// A message as the backends see it: texts in UTF-16, recipients and files in order.
struct TMailRecipient {
  ULONG RecipClass = MAPI_TO;
  String Name;
  String Address;  // as given, "SMTP:" included; empty when none was given
  bool HasAddress = false;
};
struct TMailFile {
  String PathName;
  String FileName;
};
struct TMailMessage {
  String Subject;
  String NoteText;
  std::vector<TMailRecipient> Recipients;
  std::vector<TMailFile> Files;
};

class TMailBackend {
public:
  virtual ~TMailBackend() = default;
  virtual ULONG Logon(const String& Profile, bool HasPassword, ULONG Flags, LHANDLE& Session) = 0;
  virtual ULONG Logoff(LHANDLE Session) = 0;
  virtual ULONG Send(LHANDLE Session, const TMailMessage& Message, ULONG Flags) = 0;
  virtual ULONG Save(LHANDLE Session, const TMailMessage& Message, const String& MessageID) = 0;
};

// Every call fails as where the system has no mail library.
class TUnavailableMailBackend : public TMailBackend {
public:
  ULONG Logon(const String&, bool, ULONG, LHANDLE&) override { return MAPI_USER_ABORT; }
  ULONG Logoff(LHANDLE) override { return MAPI_USER_ABORT; }
  ULONG Send(LHANDLE, const TMailMessage&, ULONG) override { return MAPI_USER_ABORT; }
  ULONG Save(LHANDLE, const TMailMessage&, const String&) override { return MAPI_USER_ABORT; }
};

// Opens the message in the user's mail program through a composer command.
class TDesktopMailBackend : public TMailBackend {
public:
  // Composer: the program (looked up on PATH when it has no folder part) and its leading
  // arguments, split by the command-line rules.
  explicit TDesktopMailBackend(String Composer);
  ULONG Logon(const String& Profile, bool HasPassword, ULONG Flags, LHANDLE& Session) override;
  ULONG Logoff(LHANDLE Session) override;
  ULONG Send(LHANDLE Session, const TMailMessage& Message, ULONG Flags) override;
  ULONG Save(LHANDLE Session, const TMailMessage& Message, const String& MessageID) override;
  // The composer's argument list for a message (after the composer's own leading arguments):
  // --utf8, then --to/--cc/--bcc with each recipient's address ("SMTP:" taken off; the name when
  // no address was given; empty ones, and any that is no plain address, left out), --subject
  // (control characters and line breaks made blanks), --attach with each file's path resolved
  // to the local file system, and last, when there is a body, "mailto:?body=" with the body
  // percent-encoded in UTF-8 (line breaks as "%0D%0A").
  static std::vector<std::string> ComposerArguments(const TMailMessage& Message);

private:
  String FComposer;
};

// Records every call; answers what the test sets.
class TRecordingMailBackend : public TMailBackend {
public:
  struct TCall {
    enum TKind { Logon, Logoff, Send, Save } Kind = Logon;
    String Profile;
    bool HasPassword = false;
    ULONG Flags = 0;
    LHANDLE Session = 0;
    TMailMessage Message;
    String MessageID;
  };
  std::vector<TCall> Calls;
  ULONG LogonResult = SUCCESS_SUCCESS;
  ULONG LogonRetryResult = SUCCESS_SUCCESS;  // a second logon in a row (the fallback)
  ULONG LogoffResult = SUCCESS_SUCCESS;
  ULONG SendResult = SUCCESS_SUCCESS;
  ULONG SaveResult = SUCCESS_SUCCESS;
  ULONG Logon(const String& Profile, bool HasPassword, ULONG Flags, LHANDLE& Session) override;
  ULONG Logoff(LHANDLE Session) override;
  ULONG Send(LHANDLE Session, const TMailMessage& Message, ULONG Flags) override;
  ULONG Save(LHANDLE Session, const TMailMessage& Message, const String& MessageID) override;

private:
  LHANDLE FNext = 100;
};

// True for an address the composer may be given: local@domain in ASCII, the local part of
// letters, digits and !#$%&*+-/=?^_{|}~ in dot-separated pieces, the domain of letters, digits
// and hyphens in dot-separated labels (none starting or ending with a hyphen). No quote,
// apostrophe, backslash, comma, semicolon, blank, angle bracket or control character.
bool IsPlainMailAddress(const String& Address);
// The address a recipient stands for: its address without "SMTP:", or its name when it has no
// address, without blanks around it; may be empty.
String RecipientAddress(const TMailRecipient& Recipient);

// The backend in use: the desktop composer unless the MailClient setting says "none" or another
// was set; setting null goes back to the configured one.
TMailBackend* MailBackend();
void SetMailBackend(std::unique_ptr<TMailBackend> Backend);
