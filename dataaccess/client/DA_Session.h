// The session base: the client library a session calls, its home thread and queue, the
// translation of failed client calls into exceptions, and one wrapper per client API function
// through which every client call of the data-access library passes.
//
// A wrapper checks the library (binding the default one on first use), checks the entry point,
// offers the call to a process-wide monitor hook when one is installed, and otherwise calls the
// entry point. Wrappers return the call's result and never look at the status vector; callers
// hand a failed call's code and vector to HandleException.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <utility>

#include "Classes.h"
#include "DA_ClientLib.h"
#include "DA_SessionBaseConsts.h"
#include "DA_ThreadUtils.h"

class TDA_SessionBase;

// The status vector as the session keeps it: the client's own word type and length.
using TDA_StatusVector = std::array<ISC_STATUS, ISC_STATUS_LENGTH>;

// The kind of a row write and how a failed write ends.
enum TDA_UpdateKind { ukiModify, ukiInsert, ukiDelete, ukiLock, ukiSelectRow };
enum TDA_UpdateAction { uacFail, uacAbort, uacSkip, uacRetry, uacApplied, uacIgnore };

// ---------------------------------------------------------------------------------------------
// What a failed client call means to the code that decides what to do next (retry, report in
// the user's words, give the attachment up), whatever the exact code the server chose for it.
enum TDA_ErrorKind {
  ekOther,
  ekLockConflict,         // a row or object locked by another transaction (no wait, time-out)
  ekDeadlock,             // a deadlock the server broke
  ekUpdateConflict,       // a row changed by a concurrent transaction after this one began
  ekUniqueViolation,      // a duplicate in a primary key or unique index
  ekForeignKeyViolation,  // a reference with no target, or a target still referenced
  ekConnectionLost,       // the attachment or the network is gone
  ekCancelled             // the request was cancelled
};

// Walks a status vector (ISC_STATUS_LENGTH words) cluster by cluster up to its end word and
// hands Visit each cluster's argument kind and the word after it; every cluster is a kind and
// one word, except a counted string (kind, length, text). The walk stops, answering true, at the
// first cluster Visit answers true for; a null vector has no clusters. A cluster starting on the
// vector's last word is not read: its value would lie past the vector.
template <class TVisit>
bool DA_StatusFind(const ISC_STATUS* Status, TVisit&& Visit) {
  if (!Status) return false;
  for (std::size_t I = 0; I + 1 < ISC_STATUS_LENGTH && Status[I] != isc_arg_end;) {
    const ISC_STATUS Kind = Status[I];
    if (Visit(Kind, Status[I + 1])) return true;
    I += Kind == isc_arg_cstring ? 3 : 2;
  }
  return false;
}

// The kind of one error code alone.
TDA_ErrorKind DA_ErrorCodeKind(ISC_STATUS Code);
// The kind of a status vector (ISC_STATUS_LENGTH words): its first error code decides, except
// that a deadlock the vector explains as an update conflict is one; a first code of no kind
// leaves the SQL code to decide.
TDA_ErrorKind DA_ErrorKindOf(const ISC_STATUS* Status, Integer SQLCode = 0);

// ---------------------------------------------------------------------------------------------
// The data-access library's own errors. Sender is the object on whose behalf it was raised.
class EDA_Error : public Exception {
public:
  explicit EDA_Error(const String& Msg = String()) : Exception(Msg) {}
  EDA_Error(TObject* Sender, const String& Msg) : Exception(Msg), FSender(Sender) {}
  static EDA_Error CreateWithSender(TObject* Sender, const String& Msg) {
    return EDA_Error(Sender, Msg);
  }
  String ClassName() const override { return u"EDA_Error"; }
  TObject* Sender() const { return FSender; }
  // ekOther unless a client call failed: then what its status vector says.
  TDA_ErrorKind Kind() const { return FKind; }

protected:
  TObject* FSender = nullptr;
  TDA_ErrorKind FKind = ekOther;
};

// The library's errors of connections, transactions and statements.
#define DA_ERROR_SUBCLASS(Name)                                          \
  class Name : public EDA_Error {                                        \
  public:                                                                \
    explicit Name(const String& Msg = String()) : EDA_Error(Msg) {}      \
    Name(TObject* Sender, const String& Msg) : EDA_Error(Sender, Msg) {} \
    String ClassName() const override { return u"" #Name; }              \
  };
DA_ERROR_SUBCLASS(EDA_ConnectionError)
DA_ERROR_SUBCLASS(EDA_TransactionError)
DA_ERROR_SUBCLASS(EDA_StatementError)
#undef DA_ERROR_SUBCLASS

// The length word to hand the client with a SQL text's bytes. The client's length is 16 bits
// wide: a longer text goes with 0, which makes the client measure the zero-terminated text
// itself, so the server gets all of it and never its first bytes alone. A longer text that holds
// a zero byte cannot be measured whole and raises EDA_Error before anything is sent.
unsigned short DA_SQLTextLength(const RawByteString& Bytes);

// How a connection reaches its server.
enum TDA_Protocol { cpLocal, cpNetBEUI, cpTCP_IP, cpNovell };

// One failed client call: its code, status vector, message lines, SQL code and lines.
class EDA_ISCError : public EDA_Error {
public:
  // The message, and the message lines holding it split into lines.
  explicit EDA_ISCError(const String& aMsg);
  EDA_ISCError(TObject* Sender, const String& MessageText, ISC_STATUS AErrCode,
               const ISC_STATUS* AStatus, TStrings* AErrorMessage, TStrings* AErrorCodes,
               Integer ASQLCode, TStrings* ASQLMessage, TStrings* ASQL);
  static EDA_ISCError CreateISC(TObject* Sender, const String& MessageText, ISC_STATUS AErrCode,
                                const ISC_STATUS* AStatus, TStrings* AErrorMessage,
                                TStrings* AErrorCodes, Integer ASQLCode, TStrings* ASQLMessage,
                                TStrings* ASQL) {
    return EDA_ISCError(Sender, MessageText, AErrCode, AStatus, AErrorMessage, AErrorCodes,
                        ASQLCode, ASQLMessage, ASQL);
  }
  String ClassName() const override { return u"EDA_ISCError"; }

  ISC_STATUS ErrCode() const { return FErrCode; }
  const TDA_StatusVector& Status() const { return FStatus; }
  // Whether the status vector names the error code anywhere in its chain, not only first: the
  // client puts the specific reason behind a general one (an I/O error, then the failed open).
  bool HasCode(ISC_STATUS Code) const;
  // Whether the status vector carries the operating system's error number Errno (the errno the
  // failed system call left, which the client passes on as its own cluster).
  bool HasOsError(int Errno) const;
  TStringList* ErrorMessage() const { return FErrorMessage.get(); }
  TStringList* ErrorCodes() const { return FErrorCodes.get(); }
  Integer SQLCode() const { return FSQLCode; }
  TStringList* SQLMessage() const { return FSQLMessage.get(); }
  TStringList* SQL() const { return FSQL.get(); }

private:
  void CreateLists();
  ISC_STATUS FErrCode = 0;
  TDA_StatusVector FStatus{};
  // Shared between the copies the language makes of a thrown exception.
  std::shared_ptr<TStringList> FErrorMessage;
  std::shared_ptr<TStringList> FErrorCodes;
  Integer FSQLCode = 0;
  std::shared_ptr<TStringList> FSQLMessage;
  std::shared_ptr<TStringList> FSQL;
};

// Error events. The lists belong to HandleException and live only during the call; a handler
// may change them, add SQL text, or clear RaiseException.
using TDA_ErrorExEvent =
    TEvent<void(TObject* Sender, ISC_STATUS ErrCode, const TDA_StatusVector& Status,
                TStrings* ErrorMessage, TStrings* ErrorCodes, Integer SQLCode, TStrings* SQLMessage,
                TStrings* SQL, bool& RaiseException)>;
using TDA_ErrorEvent =
    TEvent<void(TObject* Sender, ISC_STATUS ErrCode, TStrings* ErrorMessage, TStrings* ErrorCodes,
                Integer SQLCode, TStrings* SQLMessage, TStrings* SQL, bool& RaiseException)>;
using TDA_GlobalErrorExEvent = TDA_ErrorExEvent;
// Called for every handled failure of every session; null by default.
extern TDA_GlobalErrorExEvent GlobalErrorEx;

using TDA_CustomMessageEvent = TEvent<void(TObject* Sender, const TDA_QueueItem& aItem)>;

// The application call-back during long fetches. Called with IsDone true and the other two
// false; a handler that sets IsTerminated asks the component doing the work to abort it.
using TDA_AppCallbackEvent =
    TEvent<void(TObject* Sender, bool& IsDone, bool& IsWaiting, bool& IsTerminated)>;

// ---------------------------------------------------------------------------------------------
// Monitor hooks. All empty by default; nothing in the system installs them. A tracing tool
// sets monitor_ClientTrace (the client monitor output is "on" while it is set) and the per-call
// hooks, which take the client library followed by the API function's own arguments and return
// what the function returns.
template <class F>
struct TDA_MonitorHookOf;
template <class R, class... A>
struct TDA_MonitorHookOf<R (*)(A...)> {
  using type = std::function<R(TDA_ClientLib*, A...)>;
};

using TDA_MonitorTextProc = std::function<void(const String& AText)>;
extern TDA_MonitorTextProc monitor_ClientTrace;
extern TDA_MonitorTextProc monitor_Profile;

// (hook name, entry-point type)
#define DA_MONITOR_HOOKS(X)                                                                        \
  X(attach_database, Tisc_attach_database)                                                         \
  X(detach_database, Tisc_detach_database) X(drop_database, Tisc_drop_database)                    \
      X(database_info, Tisc_database_info) X(commit_retaining, Tisc_commit_retaining) X(           \
          commit_transaction, Tisc_commit_transaction) X(rollback_transaction,                     \
                                                         Tisc_rollback_transaction)                \
          X(rollback_retaining, Tisc_rollback_retaining) X(start_multiple, Tisc_start_multiple) X( \
              dsql_allocate_statement, Tisc_dsql_allocate_statement) X(dsql_alloc_statement2,      \
                                                                       Tisc_dsql_alloc_statement2) \
              X(dsql_free_statement, Tisc_dsql_free_statement) X(dsql_prepare, Tisc_dsql_prepare)  \
                  X(dsql_execute, Tisc_dsql_execute) X(dsql_execute2, Tisc_dsql_execute2) X(       \
                      dsql_execute_immediate,                                                      \
                      Tisc_dsql_execute_immediate) X(dsql_exec_immed2, Tisc_dsql_exec_immed2)      \
                      X(dsql_set_cursor_name, Tisc_dsql_set_cursor_name) X(                        \
                          dsql_describe, Tisc_dsql_describe) X(dsql_describe_bind,                 \
                                                               Tisc_dsql_describe_bind)            \
                          X(dsql_sql_info, Tisc_dsql_sql_info) X(dsql_fetch, Tisc_dsql_fetch) X(   \
                              dsql_row_fetch, Tisc_dsql_execute) X(dsql_row_fetch2,                \
                                                                   Tisc_dsql_execute2)             \
                              X(dsql_set_row_cursor_name, Tisc_dsql_set_cursor_name) X(            \
                                  dsql_free_row_statement, Tisc_dsql_free_statement)               \
                                  X(close_blob, Tisc_close_blob) X(create_blob, Tisc_create_blob)  \
                                      X(create_blob2, Tisc_create_blob2)                           \
                                          X(get_segment, Tisc_get_segment)                         \
                                              X(put_segment, Tisc_put_segment) X(                  \
                                                  open_blob, Tisc_open_blob) X(open_blob2,         \
                                                                               Tisc_open_blob2)    \
                                                  X(array_get_slice, Tisc_array_get_slice) X(      \
                                                      array_get_slice2, Tisc_array_get_slice2)     \
                                                      X(array_put_slice, Tisc_array_put_slice) X(  \
                                                          array_put_slice2, Tisc_array_put_slice2) \
                                                          X(que_events, Tisc_que_events)           \
                                                              X(cancel_events, Tisc_cancel_events) \
                                                                  X(wait_for_event,                \
                                                                    Tisc_wait_for_event)

#define DA_MONITOR_HOOK_DECL(hook, etype)             \
  using Tmon_##hook = TDA_MonitorHookOf<etype>::type; \
  extern Tmon_##hook monitor_##hook;
DA_MONITOR_HOOKS(DA_MONITOR_HOOK_DECL)
#undef DA_MONITOR_HOOK_DECL

// The message call takes the buffer, its length and the vector cursor, whichever entry point
// ends up serving it.
using Tmon_interprete =
    std::function<ISC_LONG(TDA_ClientLib*, ISC_SCHAR*, unsigned int, const ISC_STATUS**)>;
extern Tmon_interprete monitor_interprete;

// ---------------------------------------------------------------------------------------------
// Wrapper families (see the class below). A session without any library (only at the
// process's shut-down, when no default is made any more) fails like an unbound entry point.
#define DA_ASSERT_ENTRY(api)                                       \
  do {                                                             \
    if (!FDA_ClientLib || !FDA_ClientLib->api)                     \
      ::AssertionFailed(u"Assertion failure", __FILE__, __LINE__); \
  } while (0)

// Checked and hooked.
#define DA_WRAP_CHECKED_HOOKED(api, hook)                                            \
  template <class... A>                                                              \
  auto api(A&&... a) {                                                               \
    CheckClientLib(true);                                                            \
    DA_ASSERT_ENTRY(api);                                                            \
    if (monitor_##hook) return monitor_##hook(FDA_ClientLib, std::forward<A>(a)...); \
    return FDA_ClientLib->api(std::forward<A>(a)...);                                \
  }
// Checked, no hook.
#define DA_WRAP_CHECKED(api)                          \
  template <class... A>                               \
  auto api(A&&... a) {                                \
    CheckClientLib(true);                             \
    DA_ASSERT_ENTRY(api);                             \
    return FDA_ClientLib->api(std::forward<A>(a)...); \
  }
// Hooked, unchecked: the per-row and per-segment calls. Only a session that never bound a
// library is bound here; a bound one pays one test.
#define DA_WRAP_HOOKED(api, entry, hook)                                             \
  template <class... A>                                                              \
  auto api(A&&... a) {                                                               \
    if (!FDA_ClientLib && !CheckClientLib(true))                                     \
      ::AssertionFailed(u"Assertion failure", __FILE__, __LINE__);                   \
    if (monitor_##hook) return monitor_##hook(FDA_ClientLib, std::forward<A>(a)...); \
    return FDA_ClientLib->entry(std::forward<A>(a)...);                              \
  }
// Direct: the entry point. A library without it reports "<name>() not implemented" instead of
// calling through an empty slot.
#define DA_WRAP_DIRECT(api)                                              \
  template <class... A>                                                  \
  auto api(A&&... a) {                                                   \
    if (!FDA_ClientLib) CheckClientLib(true);                            \
    if (!FDA_ClientLib || !FDA_ClientLib->api) NotImplemented(u"" #api); \
    return FDA_ClientLib->api(std::forward<A>(a)...);                    \
  }
// Optional with an error.
#define DA_WRAP_OPTIONAL(api, text)                                  \
  template <class... A>                                              \
  auto api(A&&... a) {                                               \
    CheckClientLib(true);                                            \
    if (!FDA_ClientLib || !FDA_ClientLib->api) NotImplemented(text); \
    return FDA_ClientLib->api(std::forward<A>(a)...);                \
  }

class TDA_SessionBase : public TComponent {
  MORVELT_CLASS_PROPS(TDA_SessionBase, TComponent)
public:
  explicit TDA_SessionBase(TComponent* AOwner);
  ~TDA_SessionBase() override;

  // The client library this session calls (published as DA_ClientLib).
  TDA_ClientLib* DA_ClientLib() const { return FDA_ClientLib; }
  void SetClientLib(TDA_ClientLib* AClientLib);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Binds the default library when none is set and, with aLoadClientLibrary, opens it.
  bool CheckClientLib(bool aLoadClientLibrary);

  bool CheckHomeThread(bool aRaiseException) {
    return FThreadQueue->CheckHomeThread(aRaiseException);
  }
  void ResetHomeThread() { FThreadQueue->ResetHomeThread(); }
  UInt64 GetHomeThreadID() const { return FThreadQueue->GetHomeThreadID(); }
  TDA_ThreadQueue* ThreadQueue() const { return FThreadQueue; }

  // Monitor output.
  static bool ClientMonitorHooksIn();
  static void OutputToMonitor(const String& AString);
  static void ProfileToMonitor(const String& AComment);
  void monitor_client_trace_method(const String& AString);
  void monitor_profile_method(const String& AComment);

  // Error translation: builds the message lines of a failed call, offers them to the error
  // events and the global hook, reports them to the monitor and raises EDA_ISCError unless
  // vetoed. A soft failure (RaiseException false) is dropped while IgnoreSoftExceptions.
  void HandleException(TObject* Sender, ISC_STATUS ErrCode, const ISC_STATUS* Status,
                       bool RaiseException);
  void HandleException(TObject* Sender, ISC_STATUS ErrCode, const TDA_StatusVector& Status,
                       bool RaiseException) {
    HandleException(Sender, ErrCode, Status.data(), RaiseException);
  }

  // The home-thread queue; any thread may queue and peek.
  void QueueItem(TObject* aSender, const TDA_QueueItem& aMsg);
  void QueueItemPoke(TObject* aSender, const TDA_QueueItem& aMsg);
  Integer QueueItemPeek(TObject* aSender, Integer aMsgCode, TObject* aMsgOriginator,
                        bool aResultCount);
  void QueueProcessItems(bool aIsDestroying);
  void QueueProcessItem(TObject* Sender, const TDA_QueueItem& aQueueItem);

  // State.
  Integer SQLCode() const { return FSQLCode; }
  bool IgnoreSoftExceptions() const { return FIgnoreSoftExceptions; }
  void SetIgnoreSoftExceptions(bool Value) { FIgnoreSoftExceptions = Value; }
  bool CheckForReservedTokens() const { return FCheckForReservedTokens; }
  void SetCheckForReservedTokens(bool Value) { FCheckForReservedTokens = Value; }

  // The latest handled failure.
  ISC_STATUS LastErrCode = 0;
  Integer LastSQLCode = 0;
  TDA_StatusVector LastStatus{};

  // Events.
  TDA_ErrorEvent FOnError;
  TDA_ErrorExEvent FOnErrorEx;
  TDA_AppCallbackEvent FOnAppCallback;
  TNotifyEvent FBeforeConnect, FAfterConnect, FBeforeDisconnect, FAfterDisconnect;
  TNotifyEvent FBeforeStart, FAfterStart, FBeforeCommit, FAfterCommit;
  TNotifyEvent FBeforeCommitRetaining, FAfterCommitRetaining, FBeforeRollback, FAfterRollback;
  TNotifyEvent FBeforeRollbackRetaining, FAfterRollbackRetaining, FBeforeEnd, FAfterEnd;
  TDA_CustomMessageEvent FOnCustomMessage;
  void SetOnError(TDA_ErrorEvent Value) { FOnError = std::move(Value); }
  void SetOnErrorEx(TDA_ErrorExEvent Value) { FOnErrorEx = std::move(Value); }
  void SetOnCustomMessage(TDA_CustomMessageEvent Value) { FOnCustomMessage = std::move(Value); }

  // ---- The client API -----------------------------------------------------------------
  DA_WRAP_CHECKED_HOOKED(isc_array_get_slice, array_get_slice)
  DA_WRAP_CHECKED_HOOKED(isc_array_get_slice2, array_get_slice2)
  DA_WRAP_CHECKED_HOOKED(isc_array_put_slice, array_put_slice)
  DA_WRAP_CHECKED_HOOKED(isc_array_put_slice2, array_put_slice2)
  DA_WRAP_CHECKED_HOOKED(isc_attach_database, attach_database)
  DA_WRAP_CHECKED_HOOKED(isc_cancel_events, cancel_events)
  DA_WRAP_CHECKED_HOOKED(isc_close_blob, close_blob)
  DA_WRAP_CHECKED_HOOKED(isc_commit_retaining, commit_retaining)
  DA_WRAP_CHECKED_HOOKED(isc_commit_transaction, commit_transaction)
  DA_WRAP_CHECKED_HOOKED(isc_database_info, database_info)
  DA_WRAP_CHECKED_HOOKED(isc_detach_database, detach_database)
  DA_WRAP_CHECKED_HOOKED(isc_drop_database, drop_database)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_allocate_statement, dsql_allocate_statement)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_alloc_statement2, dsql_alloc_statement2)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_describe, dsql_describe)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_describe_bind, dsql_describe_bind)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_execute, dsql_execute)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_execute2, dsql_execute2)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_execute_immediate, dsql_execute_immediate)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_exec_immed2, dsql_exec_immed2)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_free_statement, dsql_free_statement)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_prepare, dsql_prepare)
  DA_WRAP_CHECKED_HOOKED(isc_dsql_sql_info, dsql_sql_info)
  DA_WRAP_CHECKED_HOOKED(isc_open_blob, open_blob)
  DA_WRAP_CHECKED_HOOKED(isc_open_blob2, open_blob2)
  DA_WRAP_CHECKED_HOOKED(isc_que_events, que_events)
  DA_WRAP_CHECKED_HOOKED(isc_rollback_retaining, rollback_retaining)
  DA_WRAP_CHECKED_HOOKED(isc_rollback_transaction, rollback_transaction)
  DA_WRAP_CHECKED_HOOKED(isc_start_multiple, start_multiple)
  DA_WRAP_CHECKED_HOOKED(isc_wait_for_event, wait_for_event)

  // The message text of the status cluster at Vector, which it advances. The length-taking
  // entry point is preferred; the older one takes no length.
  ISC_LONG isc_interprete(ISC_SCHAR* Buffer, unsigned int BufferLength, const ISC_STATUS** Vector);

  DA_WRAP_CHECKED(isc_array_gen_sdl)
  DA_WRAP_CHECKED(isc_array_gen_sdl2)
  DA_WRAP_CHECKED(isc_array_lookup_bounds)
  DA_WRAP_CHECKED(isc_array_lookup_bounds2)
  DA_WRAP_CHECKED(isc_array_lookup_desc)
  DA_WRAP_CHECKED(isc_array_lookup_desc2)
  DA_WRAP_CHECKED(isc_array_set_desc)
  DA_WRAP_CHECKED(isc_array_set_desc2)
  DA_WRAP_CHECKED(isc_blob_default_desc)
  DA_WRAP_CHECKED(isc_blob_info)
  DA_WRAP_CHECKED(isc_blob_lookup_desc)
  DA_WRAP_CHECKED(isc_blob_lookup_desc2)
  DA_WRAP_CHECKED(isc_cancel_blob)
  DA_WRAP_CHECKED(isc_compile_request)
  DA_WRAP_CHECKED(isc_add_user)
  DA_WRAP_CHECKED(isc_delete_user)
  DA_WRAP_CHECKED(isc_modify_user)
  DA_WRAP_CHECKED(isc_release_request)
  DA_WRAP_CHECKED(isc_send)
  DA_WRAP_CHECKED(isc_receive)
  DA_WRAP_CHECKED(isc_sqlcode)
  DA_WRAP_CHECKED(isc_sql_interprete)
  DA_WRAP_CHECKED(isc_start_and_send)
  DA_WRAP_CHECKED(isc_start_request)
  DA_WRAP_CHECKED(isc_transaction_info)
  DA_WRAP_CHECKED(isc_transact_request)

  DA_WRAP_HOOKED(isc_create_blob, isc_create_blob, create_blob)
  DA_WRAP_HOOKED(isc_create_blob2, isc_create_blob2, create_blob2)
  DA_WRAP_HOOKED(isc_dsql_fetch, isc_dsql_fetch, dsql_fetch)
  DA_WRAP_HOOKED(isc_dsql_set_cursor_name, isc_dsql_set_cursor_name, dsql_set_cursor_name)
  DA_WRAP_HOOKED(isc_get_segment, isc_get_segment, get_segment)
  DA_WRAP_HOOKED(isc_put_segment, isc_put_segment, put_segment)
  DA_WRAP_HOOKED(isc_dsql_row_fetch, isc_dsql_execute, dsql_row_fetch)
  DA_WRAP_HOOKED(isc_dsql_row_fetch2, isc_dsql_execute2, dsql_row_fetch2)
  DA_WRAP_HOOKED(isc_dsql_free_row_statement, isc_dsql_free_statement, dsql_free_row_statement)
  DA_WRAP_HOOKED(isc_dsql_set_row_cursor_name, isc_dsql_set_cursor_name, dsql_set_row_cursor_name)

  DA_WRAP_DIRECT(isc_decode_date)
  DA_WRAP_DIRECT(isc_decode_sql_date)
  DA_WRAP_DIRECT(isc_decode_sql_time)
  DA_WRAP_DIRECT(isc_decode_timestamp)
  DA_WRAP_DIRECT(isc_encode_date)
  DA_WRAP_DIRECT(isc_encode_sql_date)
  DA_WRAP_DIRECT(isc_encode_sql_time)
  DA_WRAP_DIRECT(isc_encode_timestamp)
  DA_WRAP_DIRECT(isc_free)
  DA_WRAP_DIRECT(isc_get_slice)
  DA_WRAP_DIRECT(isc_put_slice)
  DA_WRAP_DIRECT(isc_vax_integer)

  // No library check: a session that never bound one reports the call as not implemented.
  template <class... A>
  auto isc_portable_integer(A&&... a) {
    if (!FDA_ClientLib || !FDA_ClientLib->isc_portable_integer)
      NotImplemented(u"isc_portable_integer");
    return FDA_ClientLib->isc_portable_integer(std::forward<A>(a)...);
  }
  DA_WRAP_OPTIONAL(isc_service_attach, u"isc_service_attach")
  DA_WRAP_OPTIONAL(isc_service_detach, SDA_ServiceDetachName)
  DA_WRAP_OPTIONAL(isc_service_query, u"isc_service_query")
  DA_WRAP_OPTIONAL(isc_service_start, u"isc_service_start")

  // The virtual operations this class introduces, in their slot order.
protected:
  // The character-set id in which the client's message bytes are decoded; 0 here.
  virtual Word GetExceptionCharID(TObject* Sender);
  // Fires OnErrorEx, then OnError.
  virtual void DoHandleError(TObject* Sender, ISC_STATUS ErrCode, const TDA_StatusVector& Status,
                             TStrings* ErrorMessage, TStrings* ErrorCodes, Integer SQLCode,
                             TStrings* SQLMessage, TStrings* SQL, bool& RaiseException);
  // No tasks here: reports done at once.
  virtual void ProcessPassiveTasks(TObject* Sender, bool& aIsDone, bool& aIsWaiting,
                                   bool& aIsAborted);
  virtual void DoProcessPassiveTasks(TObject* Sender, const TDA_QueueItem& aItem);
  virtual void DoProcessCheckEvents(TObject* Sender, const TDA_QueueItem& aItem);
  virtual void DoProcessWakeUp(TObject* Sender, const TDA_QueueItem& aItem);
  virtual void DoProcessCustomMessage(TObject* Sender, const TDA_QueueItem& aItem);

public:
  // Told that the library closes (or is replaced); nothing here.
  virtual void DoClientLibClosing() {}

protected:
  virtual void FlushResources() {}

public:
  // Errors that must not reach the caller (passive tasks, callbacks); the base writes a line
  // to the standard output.
  virtual void HandleInternalException(TObject* Sender, Exception& E);

protected:
  virtual void DoAppCallback(TObject* Sender) { (void)Sender; }

  // Decodes the client's message bytes by the character-set id.
  static String DecodeMessageBytes(const char* Bytes, std::size_t Count, Word CharID);
  [[noreturn]] static void NotImplemented(const String& Name);

  Integer FSQLCode = 0;
  bool FIgnoreSoftExceptions = true;
  bool FCheckForReservedTokens = false;
  TDA_ClientLib* FDA_ClientLib = nullptr;
  TDA_ThreadQueue* FThreadQueue = nullptr;      // owned
  std::atomic<bool> FSessionDestroying{false};  // read by the threads that queue items
};

#undef DA_WRAP_CHECKED_HOOKED
#undef DA_WRAP_CHECKED
#undef DA_WRAP_HOOKED
#undef DA_WRAP_DIRECT
#undef DA_WRAP_OPTIONAL
#undef DA_ASSERT_ENTRY
