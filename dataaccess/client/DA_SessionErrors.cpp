// Error translation: a failed client call's status vector becomes message lines, is offered to
// the error handlers and raises EDA_ISCError.
#include <algorithm>
#include <array>
#include <cstring>

#include "CodePages.h"
#include "DA_Session.h"
#include "DA_Utils.h"
#include "SysUtils.h"

TDA_GlobalErrorExEvent GlobalErrorEx;

// ---------------------------------------------------------------------------------------------
unsigned short DA_SQLTextLength(const RawByteString& Bytes) {
  if (Bytes.size() <= 0xFFFF) return static_cast<unsigned short>(Bytes.size());
  if (Bytes.find('\0') != RawByteString::npos) throw EDA_Error(SDA_SQLTextTooLong);
  return 0;
}

// ---------------------------------------------------------------------------------------------
TDA_ErrorKind DA_ErrorCodeKind(ISC_STATUS Code) {
  switch (Code) {
    case isc_lock_conflict:
    case isc_lock_timeout: return ekLockConflict;
    case isc_deadlock: return ekDeadlock;
    case isc_update_conflict: return ekUpdateConflict;
    case isc_unique_key_violation:
    case isc_no_dup: return ekUniqueViolation;
    case isc_foreign_key: return ekForeignKeyViolation;
    case isc_shutdown:
    case isc_conn_lost:
    case isc_network_error:
    case isc_net_connect_err:
    case isc_net_connect_listen_err:
    case isc_net_event_connect_err:
    case isc_net_event_listen_err:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_att_shutdown: return ekConnectionLost;
    case isc_cancelled: return ekCancelled;
    default: return ekOther;
  }
}

TDA_ErrorKind DA_ErrorKindOf(const ISC_STATUS* Status, Integer SQLCode) {
  // The error codes of the vector in order, up to its end or its first warning.
  std::array<ISC_STATUS, ISC_STATUS_LENGTH> Codes{};
  std::size_t Count = 0;
  DA_StatusFind(Status, [&](ISC_STATUS Tag, ISC_STATUS Value) {
    if (Tag == isc_arg_warning) return true;
    if (Tag == isc_arg_gds && Value != 0) Codes[Count++] = Value;
    return false;
  });
  auto Mentions = [&](ISC_STATUS Code) {
    return std::find(Codes.begin(), Codes.begin() + static_cast<std::ptrdiff_t>(Count), Code) !=
           Codes.begin() + static_cast<std::ptrdiff_t>(Count);
  };
  TDA_ErrorKind Kind = Count > 0 ? DA_ErrorCodeKind(Codes[0]) : ekOther;
  if (Kind == ekOther) {
    switch (SQLCode) {
      case -803: Kind = ekUniqueViolation; break;
      case -530: Kind = ekForeignKeyViolation; break;
      case -913: Kind = ekDeadlock; break;
      default: break;
    }
  }
  if (Kind == ekDeadlock && Mentions(isc_update_conflict)) Kind = ekUpdateConflict;
  return Kind;
}

// ---------------------------------------------------------------------------------------------
void EDA_ISCError::CreateLists() {
  FErrorMessage = std::make_shared<TStringList>();
  FErrorCodes = std::make_shared<TStringList>();
  FSQLMessage = std::make_shared<TStringList>();
  FSQL = std::make_shared<TStringList>();
}

EDA_ISCError::EDA_ISCError(const String& aMsg) : EDA_Error(aMsg) {
  CreateLists();
  FErrorMessage->SetText(aMsg);
}

EDA_ISCError::EDA_ISCError(TObject* Sender, const String& MessageText, ISC_STATUS AErrCode,
                           const ISC_STATUS* AStatus, TStrings* AErrorMessage,
                           TStrings* AErrorCodes, Integer ASQLCode, TStrings* ASQLMessage,
                           TStrings* ASQL)
    : EDA_Error(Sender, MessageText), FErrCode(AErrCode), FSQLCode(ASQLCode) {
  if (AStatus) std::copy(AStatus, AStatus + ISC_STATUS_LENGTH, FStatus.begin());
  FKind = FStatus[1] != 0 ? DA_ErrorKindOf(FStatus.data(), ASQLCode) : DA_ErrorCodeKind(AErrCode);
  CreateLists();
  if (AErrorMessage && AErrorMessage->Count() > 0)
    FErrorMessage->Assign(AErrorMessage);
  else
    FErrorMessage->SetText(MessageText);
  if (AErrorCodes) FErrorCodes->Assign(AErrorCodes);
  if (ASQLMessage) FSQLMessage->Assign(ASQLMessage);
  if (ASQL) FSQL->Assign(ASQL);
}

bool EDA_ISCError::HasCode(ISC_STATUS Code) const {
  return DA_StatusFind(FStatus.data(), [Code](ISC_STATUS Tag, ISC_STATUS Value) {
    return Tag == isc_arg_gds && Value == Code;
  });
}

bool EDA_ISCError::HasOsError(int Errno) const {
  // On this platform the client reports a failed system call's errno as a Unix cluster.
  return DA_StatusFind(FStatus.data(), [Errno](ISC_STATUS Tag, ISC_STATUS Value) {
    return Tag == isc_arg_unix && Value == Errno;
  });
}

// ---------------------------------------------------------------------------------------------
namespace {

constexpr std::size_t MessageBufferSize = 4096;
// End words behind the working copy of a status vector: enough for the widest cluster (tag,
// length, text) that starts on the vector's last word.
constexpr std::size_t StatusWalkPadding = 4;

String MonitorSection(TStrings* L) { return Trim(AdjustLineBreaks(L->Text(), tlbsCRLF)); }

}  // namespace

String TDA_SessionBase::DecodeMessageBytes(const char* Bytes, std::size_t Count, Word CharID) {
  // The client writes its messages in the connection's character set, so they decode like any
  // other text of that set: UTF8 as UTF-8, OCTETS as raw UTF-16 code units, every other set
  // through its own code page (id 59 is WIN1256 on Firebird, not UTF-8).
  return zozDecodeA(CharID, RawByteString(Bytes, Count));
}

void TDA_SessionBase::DoHandleError(TObject* Sender, ISC_STATUS ErrCode,
                                    const TDA_StatusVector& Status, TStrings* ErrorMessage,
                                    TStrings* ErrorCodes, Integer SQLCode, TStrings* SQLMessage,
                                    TStrings* SQL, bool& RaiseException) {
  if (FOnErrorEx)
    FOnErrorEx(Sender, ErrCode, Status, ErrorMessage, ErrorCodes, SQLCode, SQLMessage, SQL,
               RaiseException);
  if (FOnError)
    FOnError(Sender, ErrCode, ErrorMessage, ErrorCodes, SQLCode, SQLMessage, SQL, RaiseException);
}

void TDA_SessionBase::HandleException(TObject* Sender, ISC_STATUS ErrCode, const ISC_STATUS* Status,
                                      bool RaiseException) {
  TDA_StatusVector StatusCopy{};
  if (Status) std::copy(Status, Status + ISC_STATUS_LENGTH, StatusCopy.begin());

  if (!RaiseException && FIgnoreSoftExceptions) return;
  if (RaiseException && ErrCode < DA_FirstClientErrorCode) RaiseException = false;

  Word CharID = GetExceptionCharID(Sender);
  TStringList ErrorMessage, ErrorCodes, SQLMessage, SQL;

  ErrorMessage.Add(SDA_ISCErrorCode + IntToStr(static_cast<Int64>(ErrCode)));
  ErrorMessage.Add(String());
  ErrorMessage.Add(SDA_ISCErrorMessage);

  // One message call per status cluster. ErrorCodes records status word n after the n-th
  // call, counting from word 1 (the first error code); later entries are later words of the
  // vector, whatever they hold.
  // The message and SQL-code calls walk the vector until its end word. A vector whose last
  // cluster runs up to word 19 without one would be read past its 20 words, so they walk a
  // copy followed by end words.
  std::array<ISC_STATUS, ISC_STATUS_LENGTH + StatusWalkPadding> Walk{};
  std::copy(StatusCopy.begin(), StatusCopy.end(), Walk.begin());
  char Buffer[MessageBufferSize];
  const ISC_STATUS* Cursor = Walk.data();
  String Remembered;
  Integer N = 0;
  for (;;) {
    std::memset(Buffer, 0, sizeof(Buffer));
    ISC_LONG Len = isc_interprete(Buffer, sizeof(Buffer), &Cursor);
    ++N;
    String Text = DecodeMessageBytes(Buffer, strnlen(Buffer, sizeof(Buffer)), CharID);
    if (Text != Remembered) {
      ErrorMessage.Add(Text);
      Remembered = Text;
    }
    ISC_STATUS Word_N = N < ISC_STATUS_LENGTH ? StatusCopy[N] : 0;
    ErrorCodes.Add(IntToStr(static_cast<Int64>(Word_N)));
    if (Len == 0) break;
    // A vector that never ends would keep the cursor inside it forever.
    if (Cursor < Walk.data() || Cursor >= Walk.data() + Walk.size()) break;
  }

  Integer SqlCode = static_cast<Integer>(isc_sqlcode(Walk.data()));
  FSQLCode = SqlCode;
  if (SqlCode != 0 && SqlCode != -999) {
    std::memset(Buffer, 0, sizeof(Buffer));
    isc_sql_interprete(static_cast<short>(SqlCode), Buffer, static_cast<short>(sizeof(Buffer)));
    String Text = Trim(DecodeMessageBytes(Buffer, strnlen(Buffer, sizeof(Buffer)), CharID));
    if (!Text.empty()) {
      SQLMessage.Add(SDA_SQLErrorCode + IntToStr(SqlCode));
      SQLMessage.Add(String());
      SQLMessage.Add(SDA_SQLErrorMessage);
      SQLMessage.Add(Text);
    }
  }

  // A stored procedure's exception: its own text is the message.
  String Msg;
  if (FSQLCode == -836) {
    if (ErrorMessage.Count() >= 6)
      Msg = ErrorMessage.Strings(5);
    else if (ErrorMessage.Count() == 5)
      Msg = ErrorMessage.Strings(4);
  }
  if (Msg.empty()) Msg = ErrorMessage.Text();  // every line followed by CR LF

  LastErrCode = ErrCode;
  LastSQLCode = SqlCode;
  LastStatus = StatusCopy;

  DoHandleError(Sender, ErrCode, StatusCopy, &ErrorMessage, &ErrorCodes, SqlCode, &SQLMessage, &SQL,
                RaiseException);
  if (GlobalErrorEx)
    GlobalErrorEx(Sender, ErrCode, StatusCopy, &ErrorMessage, &ErrorCodes, SqlCode, &SQLMessage,
                  &SQL, RaiseException);

  if (ClientMonitorHooksIn()) {
    String Mon = String(SDA_MonError) + u"\r\n" + MonitorSection(&ErrorMessage);
    if (SQLMessage.Count() > 0)
      Mon += String(u"\r\n\r\n") + SDA_MonSQLMessage + u"\r\n" + MonitorSection(&SQLMessage);
    if (SQL.Count() > 0) Mon += String(u"\r\n\r\n") + SDA_MonSQL + u"\r\n" + MonitorSection(&SQL);
    OutputToMonitor(Mon);
  }

  if (RaiseException)
    throw EDA_ISCError(Sender, Msg, ErrCode, StatusCopy.data(), &ErrorMessage, &ErrorCodes, SqlCode,
                       &SQLMessage, &SQL);
}
