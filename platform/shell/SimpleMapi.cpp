/*
 * Carries the Simple MAPI calls to one shared mail backend. The exported calls convert the
 * caller's ANSI MapiMessage into a TMailMessage and hand it to MailBackend(), which builds the
 * configured backend on first use under a lock. The desktop backend checks recipients and
 * attachments, builds an argument list from the message and runs the composer, waiting for it to
 * end. The recording backend only logs each call and answers the results a test has set.
 */
#include "SimpleMapi.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "CodePages.h"
#include "CommandLine.h"
#include "FileIO.h"
#include "Files.h"
#include "ProgramSearch.h"
#include "ShellConfig.h"
#include "SysUtils.h"

extern char** environ;

namespace {

// A null pointer becomes an empty text, so absent MAPI fields read as empty.
String FromAnsi(const char* Text) { return Text ? AnsiToString(RawByteString(Text)) : String(); }

TMailMessage ToMessage(const MapiMessage& M) {
  TMailMessage R;
  R.Subject = FromAnsi(M.lpszSubject);
  R.NoteText = FromAnsi(M.lpszNoteText);
  // Each loop stops at once when its array pointer is null, whatever the count says. HasAddress is
  // true for any non-null address, even an empty string, and later decides whether the name is
  // used instead.
  for (ULONG i = 0; i < M.nRecipCount && M.lpRecips; ++i) {
    const MapiRecipDesc& D = M.lpRecips[i];
    R.Recipients.push_back({D.ulRecipClass, FromAnsi(D.lpszName), FromAnsi(D.lpszAddress),
                            D.lpszAddress != nullptr});
  }
  for (ULONG i = 0; i < M.nFileCount && M.lpFiles; ++i)
    R.Files.push_back({FromAnsi(M.lpFiles[i].lpszPathName), FromAnsi(M.lpFiles[i].lpszFileName)});
  return R;
}

// Runs argv (no shell, no input) and waits for it: true when it ended with exit code 0.
bool RunAndWait(std::vector<std::string> argv) {
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&fa, STDERR_FILENO + 1);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // No new session and no PATH search here: argv[0] is the located file. Death by a signal or a
  // non-zero exit both count as failure.
  if (rc != 0) return false;
  int status = 0;
  if (RetryOnInterrupt([&] { return ::waitpid(pid, &status, 0); }) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool IsLetterOrDigit(Char c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// A line break or another control character (C0, DEL, C1, the Unicode line and paragraph
// separators): what a subject line must not carry into an argument.
bool IsLineBreakOrControl(Char c) {
  // Tab and every other C0 code are included, as are DEL and the whole C1 range.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The subject as one line: each run of control characters becomes one blank.
String OneLine(const String& Text) {
  // Example: "Re:" then CR LF and a tab, then "Hi", gives "Re: Hi"; a run at either end leaves one
  // blank there, since nothing is trimmed.
  String out;
  bool inRun = false;
  for (Char c : Text) {
    if (IsLineBreakOrControl(c)) {
      if (!inRun) out += u' ';
      inRun = true;
      continue;
    }
    out += c;
    inRun = false;
  }
  return out;
}

// The body for a mailto: URI: UTF-8, everything but letters, digits and "-._~" percent-encoded,
// each line break (CR LF, a lone CR or LF) as "%0D%0A".
std::string MailtoEncoded(const String& Text) {
  String normal;
  // A CR followed by LF is one break: the ++i skips the LF, so "a" CR LF "b" gives one "%0D%0A",
  // not two; a lone CR or LF becomes CR LF as well.
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == u'\r' || Text[i] == u'\n') {
      if (Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
      normal += u"\r\n";
    } else {
      normal += Text[i];
    }
  }
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  // Each byte of the UTF-8 form is encoded on its own: "é" gives "%C3%A9" and a blank gives "%20".
  for (unsigned char c : StringToUtf8(normal)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

// A dot-separated run of pieces, each non-empty and of characters Allowed accepts.
template <typename F>
bool IsDottedPieces(const String& Text, F Allowed) {
  if (Text.empty() || Text.front() == u'.' || Text.back() == u'.') return false;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == u'.') {
      // Text[i + 1] exists here, since the last character is known not to be a dot.
      if (Text[i + 1] == u'.') return false;
      continue;
    }
    // Allowed gets the whole text and the index so that it can look at neighbours, as the domain
    // test does.
    if (!Allowed(Text, i)) return false;
  }
  return true;
}

String MailClientSetting() { return ShellSetting(u"MailClient", "MORVELT_MAIL_CLIENT"); }

std::unique_ptr<TMailBackend> ConfiguredBackend() {
  String composer = MailClientSetting();
  if (composer.empty()) composer = u"xdg-email";
  // "none" matches in any case and with blanks around it; an empty setting has already fallen back
  // to xdg-email.
  if (SameText(Trim(composer), u"none")) return std::make_unique<TUnavailableMailBackend>();
  return std::make_unique<TDesktopMailBackend>(composer);
}

std::mutex& BackendLock() {
  // Function-local statics start on first use; the lock guards both creation and replacement of
  // the slot.
  static std::mutex M;
  return M;
}
std::unique_ptr<TMailBackend>& BackendSlot() {
  static std::unique_ptr<TMailBackend> B;
  return B;
}

}  // namespace

bool IsPlainMailAddress(const String& Address) {
  std::size_t at = Address.find(u'@');
  if (at == String::npos || Address.find(u'@', at + 1) != String::npos) return false;
  const String local = Address.substr(0, at), domain = Address.substr(at + 1);
  const bool localOk = IsDottedPieces(local, [](const String& s, std::size_t i) {
    return IsLetterOrDigit(s[i]) || String(u"!#$%&*+-/=?^_{|}~").find(s[i]) != String::npos;
  });
  // Labels: letters, digits, hyphens inside.
  const bool domainOk = IsDottedPieces(domain, [](const String& s, std::size_t i) {
    if (IsLetterOrDigit(s[i])) return true;
    // A hyphen at the start or end of a label, that is next to a dot or at the text's ends, fails.
    const bool labelEdge = i == 0 || s[i - 1] == u'.' || i + 1 == s.size() || s[i + 1] == u'.';
    return s[i] == u'-' && !labelEdge;
  });
  return localOk && domainOk;
}

String RecipientAddress(const TMailRecipient& Recipient) {
  String address = Recipient.HasAddress ? Recipient.Address : Recipient.Name;
  if (Recipient.HasAddress && address.size() >= 5 && SameText(address.substr(0, 5), u"SMTP:"))
    address.erase(0, 5);
  // Blanks around it are a text column's padding, not part of the address.
  return Trim(address);
}

TMailBackend* MailBackend() {
  std::lock_guard<std::mutex> L(BackendLock());
  auto& B = BackendSlot();
  // The returned pointer stays owned by the slot, and a later SetMailBackend destroys that
  // backend. After a null was set, the next call builds the configured backend again.
  if (!B) B = ConfiguredBackend();
  return B.get();
}

void SetMailBackend(std::unique_ptr<TMailBackend> Backend) {
  std::lock_guard<std::mutex> L(BackendLock());
  BackendSlot() = std::move(Backend);
}

ULONG MAPILogon(std::intptr_t, const char* ProfileName, const char* Password, ULONG Flags, ULONG,
                LHANDLE* Session) {
  LHANDLE S = 0;
  // The password is handed on only as "one was given": no backend needs its text.
  ULONG R = MailBackend()->Logon(FromAnsi(ProfileName), Password && *Password, Flags, S);
  // The session is written only when the caller gave a place for it, and is 0 on failure.
  if (Session) *Session = R == SUCCESS_SUCCESS ? S : 0;
  return R;
}

ULONG MAPILogoff(LHANDLE Session, std::intptr_t, ULONG, ULONG) {
  return MailBackend()->Logoff(Session);
}

ULONG MAPISendMail(LHANDLE Session, std::intptr_t, const MapiMessage* Message, ULONG Flags,
                   ULONG) {
  if (!Message) return MAPI_E_FAILURE;
  return MailBackend()->Send(Session, ToMessage(*Message), Flags);
}

ULONG MAPISaveMail(LHANDLE Session, std::intptr_t, const MapiMessage* Message, ULONG, ULONG,
                   char* MessageID) {
  if (!Message) return MAPI_E_FAILURE;
  // MessageID is only read: a null one becomes empty and nothing is written back to it.
  return MailBackend()->Save(Session, ToMessage(*Message), FromAnsi(MessageID));
}

// ---- Desktop composer -------------------------------------------------------------------------

TDesktopMailBackend::TDesktopMailBackend(String Composer) : FComposer(std::move(Composer)) {}

ULONG TDesktopMailBackend::Logon(const String&, bool, ULONG, LHANDLE& Session) {
  // Any logon succeeds with session 1, and the other calls ignore the session.
  Session = 1;
  return SUCCESS_SUCCESS;
}

ULONG TDesktopMailBackend::Logoff(LHANDLE) { return SUCCESS_SUCCESS; }

std::vector<std::string> TDesktopMailBackend::ComposerArguments(const TMailMessage& Message) {
  std::vector<std::string> a{"--utf8"};
  for (const auto& r : Message.Recipients) {
    String address = RecipientAddress(r);
    // Send refuses a message with any other; never handed on, whoever calls.
    if (address.empty() || !IsPlainMailAddress(address)) continue;
    // Any class but MAPI_CC and MAPI_BCC, MAPI_ORIG included, becomes --to.
    const char* option = r.RecipClass == MAPI_CC ? "--cc" : r.RecipClass == MAPI_BCC ? "--bcc" : "--to";
    a.push_back(option);
    a.push_back(StringToUtf8(address));
  }
  // Each value follows its option as one argument, so no text can become an option.
  if (String subject = OneLine(Message.Subject); !subject.empty()) {
    a.push_back("--subject");
    a.push_back(StringToUtf8(subject));
  }
  for (const auto& f : Message.Files) {
    a.push_back("--attach");
    // Only the path name is used; the display file name is not handed on.
    a.push_back(ResolvePath(f.PathName));
  }
  // The body rides last as a mailto: URI with no address, so the composer takes only the body from
  // it.
  if (!Message.NoteText.empty()) a.push_back("mailto:?body=" + MailtoEncoded(Message.NoteText));
  return a;
}

ULONG TDesktopMailBackend::Send(LHANDLE, const TMailMessage& Message, ULONG) {
  for (const auto& r : Message.Recipients) {
    String address = RecipientAddress(r);
    // Empty addresses pass here and are skipped by ComposerArguments; any other address that is
    // not plain refuses the whole message before anything runs.
    if (!address.empty() && !IsPlainMailAddress(address)) return MAPI_E_INVALID_RECIPS;
  }
  for (const auto& f : Message.Files)
    if (!FileExists(f.PathName)) return MAPI_E_ATTACHMENT_NOT_FOUND;
  std::vector<String> command = SplitCommandLine(FComposer);
  // A composer setting that splits into no words acts as no composer.
  if (command.empty()) return MAPI_USER_ABORT;
  std::string program = HasFolderPart(command[0]) ? ProgramFileAt(ResolvePath(command[0]))
                                                  : FindProgramFile(command[0]);
  // No composer on this system: as where there is no mail library.
  if (program.empty()) return MAPI_USER_ABORT;
  std::vector<std::string> argv{program};
  for (std::size_t i = 1; i < command.size(); ++i) argv.push_back(StringToUtf8(command[i]));
  for (auto& a : ComposerArguments(Message)) argv.push_back(std::move(a));
  // Flags play no part: the composer always shows the message. A composer that cannot start or
  // that exits non-zero gives MAPI_E_FAILURE.
  return RunAndWait(std::move(argv)) ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

ULONG TDesktopMailBackend::Save(LHANDLE, const TMailMessage&, const String&) {
  return MAPI_E_NOT_SUPPORTED;
}

// ---- Recording backend ------------------------------------------------------------------------

ULONG TRecordingMailBackend::Logon(const String& Profile, bool HasPassword, ULONG Flags,
                                   LHANDLE& Session) {
  // A logon right after another logon answers LogonRetryResult instead of LogonResult.
  bool retry = !Calls.empty() && Calls.back().Kind == TCall::Logon;
  TCall c;
  c.Kind = TCall::Logon;
  c.Profile = Profile;
  c.HasPassword = HasPassword;
  c.Flags = Flags;
  Calls.push_back(c);
  ULONG r = retry ? LogonRetryResult : LogonResult;
  // Sessions count up from 100, and only successful logons use up a number.
  if (r == SUCCESS_SUCCESS) Session = FNext++;
  return r;
}

ULONG TRecordingMailBackend::Logoff(LHANDLE Session) {
  TCall c;
  c.Kind = TCall::Logoff;
  c.Session = Session;
  Calls.push_back(c);
  return LogoffResult;
}

ULONG TRecordingMailBackend::Send(LHANDLE Session, const TMailMessage& Message, ULONG Flags) {
  TCall c;
  c.Kind = TCall::Send;
  c.Session = Session;
  c.Message = Message;
  c.Flags = Flags;
  Calls.push_back(c);
  return SendResult;
}

ULONG TRecordingMailBackend::Save(LHANDLE Session, const TMailMessage& Message,
                                  const String& MessageID) {
  TCall c;
  c.Kind = TCall::Save;
  c.Session = Session;
  c.Message = Message;
  c.MessageID = MessageID;
  Calls.push_back(c);
  return SaveResult;
}
