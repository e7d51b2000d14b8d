// The session base: error translation of a failed call's status vector, the error events and
// their veto, the monitor text, and the call layer (library binding, hooks, optional calls).
// The stand-in client library answers the message and SQL-code calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "DA_Session.h"
#include "SysUtils.h"
#include "Units.h"
#include "clientlib_testutil.h"

namespace {

// A session whose character-set id for messages is set by the test, and which records each
// DoClientLibClosing call.
class TCharIdSession : public TDA_SessionBase {
public:
  using TDA_SessionBase::TDA_SessionBase;
  Word CharID = 0;
  std::vector<std::string> Closings;

protected:
  Word GetExceptionCharID(TObject*) override { return CharID; }
  void DoClientLibClosing() override { Closings.push_back("closing"); }
};

std::vector<String> Lines(TStrings* L) {
  std::vector<String> R;
  for (Integer I = 0; I < L->Count(); ++I) R.push_back(L->Strings(I));
  return R;
}

class SessionErrorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The library at FakeClientPath is opened and bound to the session. Its SQL-code answer is set
    // to -902, so isc_sqlcode returns that unless a test changes it.
    Lib.SetFilename(FakeClientPath());
    Lib.Open();
    Session.SetClientLib(&Lib);
    FakeSetSqlCode(&Lib, -902);
  }
  void TearDown() override {
    // ResetUnits clears the monitor hooks, and GlobalErrorEx is cleared here, so hooks set by one
    // test never reach the next.
    GlobalErrorEx = nullptr;
    ResetUnits();  // the monitor hooks among the rest
  }
  // Runs HandleException and returns the exception it raised (null when none).
  std::unique_ptr<EDA_ISCError> Handle(ISC_STATUS Code, const std::vector<ISC_STATUS>& Vector,
                                       bool Raise = true) {
    // The vector is zero-filled and copied up to ISC_STATUS_LENGTH words. Any word not given stays
    // 0, which ends the cluster walk.
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    for (std::size_t I = 0; I < Vector.size() && I < ISC_STATUS_LENGTH; ++I) Status[I] = Vector[I];
    try {
      Session.HandleException(&Sender, Code, Status, Raise);
    } catch (EDA_ISCError& E) {
      // The exception is copied into a new object, because the caught one ends with the catch
      // block.
      return std::make_unique<EDA_ISCError>(E);
    }
    return nullptr;
  }
  TDA_ClientLib Lib{nullptr};
  TCharIdSession Session{nullptr};
  TObject Sender;
};

// The status words hold these pointers. Using Same twice gives two clusters with the identical
// pointer and text.
const char* const Same = "same";
const char* const Other = "other";

TEST_F(SessionErrorTest, MessageLinesCodesAndSqlLines) {
  auto E = Handle(
      335544344, {1, 335544344, 2, (ISC_STATUS)Same, 2, (ISC_STATUS)Same, 2, (ISC_STATUS)Other, 0});
  ASSERT_TRUE(E);
  EXPECT_EQ(E->ClassName(), u"EDA_ISCError");
  EXPECT_EQ(E->Sender(), &Sender);
  EXPECT_EQ(E->ErrCode(), 335544344);
  EXPECT_EQ(E->SQLCode(), -902);
  // The exception keeps its own copy of the status vector.
  EXPECT_EQ(E->Status()[1], 335544344);
  // Repeated texts appear once; the final empty call leaves one empty line.
  EXPECT_EQ(Lines(E->ErrorMessage()),
            (std::vector<String>{u"ISC ERROR CODE:335544344", u"", u"ISC ERROR MESSAGE:",
                                 u"error 335544344", u"same", u"other", u""}));
  // One entry per message call: status words 1 to 5, whatever they hold.
  EXPECT_EQ(Lines(E->ErrorCodes()),
            (std::vector<String>{u"335544344", u"2", IntToStr((ISC_STATUS)Same), u"2",
                                 IntToStr((ISC_STATUS)Same)}));
  EXPECT_EQ(Lines(E->SQLMessage()),
            (std::vector<String>{u"SQL ERROR CODE:-902", u"", u"SQL ERROR MESSAGE:",
                                 u"sql message -902"}));
  EXPECT_EQ(E->SQL()->Count(), 0);
  // Message is the ErrorMessage lines, each followed by CRLF, including the last empty one.
  EXPECT_EQ(E->Message(),
            u"ISC ERROR CODE:335544344\r\n\r\nISC ERROR MESSAGE:\r\nerror 335544344\r\nsame\r\n"
            u"other\r\n\r\n");
  // The session also records the last error: its code, its SQL code and a copy of the status
  // vector. Word 3 is the raw pointer value of the first "same" cluster.
  EXPECT_EQ(Session.LastErrCode, 335544344);
  EXPECT_EQ(Session.LastSQLCode, -902);
  EXPECT_EQ(Session.SQLCode(), -902);
  EXPECT_EQ(Session.LastStatus[3], (ISC_STATUS)Same);
}

TEST_F(SessionErrorTest, AVectorWithoutEndIsNotReadPastItsTwentyWords) {
  // A three-word cluster first puts the last cluster's tag on word 19, so its value would lie
  // past the vector; the walk must end at the vector's end instead of reading on.
  std::vector<ISC_STATUS> Vector = {3, 5, (ISC_STATUS) "first"};
  // Eight code clusters fill words 3 to 18 and give the lines "error 101" to "error 108". With
  // three header lines and "first" at index 3, those lines sit at indices 4 to 11.
  for (ISC_STATUS Code = 101; Code <= 108; ++Code) {
    Vector.push_back(1);
    Vector.push_back(Code);
  }
  Vector.push_back(1);
  // 3 + 8 × 2 + 1 = 20 words: the final tag sits on word 19, with no word left for its value.
  ASSERT_EQ(Vector.size(), std::size_t(ISC_STATUS_LENGTH));
  auto E = Handle(335544344, Vector);
  ASSERT_TRUE(E);
  std::vector<String> L = Lines(E->ErrorMessage());
  ASSERT_GE(L.size(), 6u);
  EXPECT_EQ(L[3], u"first");
  // The last cluster finds no value inside the vector; the walk then ends as usual.
  EXPECT_EQ(std::vector<String>(L.begin() + 11, L.end()),
            (std::vector<String>{u"error 108", u"error 0", u""}));
  // The exception's copy keeps word 19 as it was given.
  EXPECT_EQ(E->Status()[19], 1);
}

// The kind a raised error answers, from the vectors the server sends for each kind: the first
// code decides, a deadlock explained as an update conflict is one, clusters of every width are
// stepped over, warnings are not errors, and the SQL code speaks only where the code does not.
TEST_F(SessionErrorTest, TheErrorKindFollowsTheStatusVector) {
  // Text clusters carry a pointer to a C string in their value word, and Str stores one there.
  const auto Str = [](const char* S) { return reinterpret_cast<ISC_STATUS>(S); };
  struct Case {
    const char* Name;
    std::vector<ISC_STATUS> Vector;
    Integer SQLCode;
    TDA_ErrorKind Kind;
  };
  const Case Cases[] = {
      {"no wait: lock conflict before its explanation",
       {1, isc_lock_conflict, 1, isc_deadlock, 1, isc_update_conflict, 1,
        isc_concurrent_transaction, 4, 12, 0},
       -913,
       ekLockConflict},
      {"wait time-out",
       {1, isc_lock_timeout, 1, isc_concurrent_transaction, 4, 7, 0},
       -901,
       ekLockConflict},
      {"deadlock alone", {1, isc_deadlock, 0}, -913, ekDeadlock},
      {"update conflict explains the deadlock",
       {1, isc_deadlock, 1, isc_update_conflict, 1, isc_concurrent_transaction, 4, 9, 0},
       -913,
       ekUpdateConflict},
      {"update conflict behind string clusters",
       {1, isc_deadlock, 2, Str("a"), 3, 2, Str("bc"), 5, Str("d"), 1, isc_update_conflict, 0},
       -913,
       ekUpdateConflict},
      {"a warning is no explanation",
       {1, isc_deadlock, 18, isc_update_conflict, 0},
       -913,
       ekDeadlock},
      {"update conflict first", {1, isc_update_conflict, 0}, -913, ekUpdateConflict},
      {"unique constraint",
       {1, isc_unique_key_violation, 2, Str("PK_T"), 2, Str("T"), 1, isc_idx_key_value, 2,
        Str("ID = 1"), 0},
       -803,
       ekUniqueViolation},
      {"duplicate in a unique index", {1, isc_no_dup, 2, Str("IX_T"), 0}, -803, ekUniqueViolation},
      {"foreign key",
       {1, isc_foreign_key, 2, Str("FK_T"), 2, Str("T"), 0},
       -530,
       ekForeignKeyViolation},
      {"network read",
       {1, isc_network_error, 2, Str("host"), 1, isc_net_read_err, 0},
       -902,
       ekConnectionLost},
      {"connection lost", {1, isc_lost_db_connection, 0}, -902, ekConnectionLost},
      {"attachment shut down", {1, isc_att_shutdown, 0}, -902, ekConnectionLost},
      {"database shut down", {1, isc_shutdown, 2, Str("db"), 0}, -902, ekConnectionLost},
      {"cancelled", {1, isc_cancelled, 0}, -901, ekCancelled},
      {"check constraint", {1, isc_check_constraint, 2, Str("CK"), 0}, -297, ekOther},
      {"i/o error", {1, isc_io_error, 0}, -902, ekOther},
      {"the code wins over the SQL code", {1, isc_lock_conflict, 0}, -803, ekLockConflict},
      {"SQL code: unique", {1, isc_dsql_error, 0}, -803, ekUniqueViolation},
      {"SQL code: foreign key", {1, isc_dsql_error, 0}, -530, ekForeignKeyViolation},
      {"SQL code: deadlock", {1, isc_dsql_error, 0}, -913, ekDeadlock},
      {"SQL code: update conflict",
       {1, isc_random, 1, isc_update_conflict, 0},
       -913,
       ekUpdateConflict},
  };
  for (const Case& C : Cases) {
    // Each case is checked twice with the same SQL code. The raised error's Kind goes through
    // HandleException and isc_sqlcode, and DA_ErrorKindOf takes the vector directly, so both paths
    // must agree.
    FakeSetSqlCode(&Lib, C.SQLCode);
    // The code passed to HandleException is the vector's first code, word 1.
    auto E = Handle(C.Vector[1], C.Vector);
    ASSERT_TRUE(E) << C.Name;
    EXPECT_EQ(E->Kind(), C.Kind) << C.Name;
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    std::copy(C.Vector.begin(), C.Vector.end(), Status);
    EXPECT_EQ(DA_ErrorKindOf(Status, C.SQLCode), C.Kind) << C.Name;
  }
  // Without a vector the code alone decides; errors of the library itself have no kind.
  EXPECT_EQ(
      EDA_ISCError(nullptr, u"x", isc_deadlock, nullptr, nullptr, nullptr, 0, nullptr, nullptr)
          .Kind(),
      ekDeadlock);
  EXPECT_EQ(EDA_ISCError(u"x").Kind(), ekOther);
  EXPECT_EQ(EDA_Error(u"x").Kind(), ekOther);
  // With no vector, DA_ErrorKindOf falls back on the SQL code alone: -803 gives ekUniqueViolation.
  EXPECT_EQ(DA_ErrorKindOf(nullptr, -803), ekUniqueViolation);
}

// The codes that mean the attachment is gone, each alone, and their neighbours, which do not:
// a connection or transaction that took one of those for a lost connection would drop a live
// attachment, and one that missed a code would keep using a dead one.
TEST(ISCErrorStatusTest, TheLostConnectionCodesAndTheirNeighbours) {
  const struct {
    ISC_STATUS Code;
    bool Lost;
  } Cases[] = {
      {335544527, false}, {335544528, true},  {335544529, false}, {335544647, false},
      {335544648, true},  {335544649, false}, {335544720, false}, {335544721, true},
      {335544722, true},  {335544723, true},  {335544724, true},  {335544725, true},
      {335544726, true},  {335544727, true},  {335544728, false}, {335544740, false},
      {335544741, true},  {335544742, false}, {335544855, false}, {335544856, true},
      {335544857, false},
  };
  // Each code is checked alone through DA_ErrorCodeKind. The check asks only whether the kind is
  // ekConnectionLost.
  for (const auto& C : Cases)
    EXPECT_EQ(DA_ErrorCodeKind(C.Code) == ekConnectionLost, C.Lost) << C.Code;
}

TEST(ISCErrorStatusTest, CodesAndSystemErrorsAreFoundAlongTheWholeChain) {
  const auto Str = [](const char* S) { return reinterpret_cast<ISC_STATUS>(S); };
  // Nine filler clusters put the last one on the vector's final two words.
  std::vector<ISC_STATUS> LastWords;
  // Nine two-word clusters take words 0 to 17.
  for (int I = 0; I < 9; ++I) LastWords.insert(LastWords.end(), {isc_arg_number, 0});
  LastWords.insert(LastWords.end(), {isc_arg_gds, isc_io_open_err});
  struct Case {
    const char* Name;
    std::vector<ISC_STATUS> Vector;
    ISC_STATUS Code;
    bool HasCode;
    int Errno;
    bool HasOsError;
  };
  const Case Cases[] = {
      {"the first code", {isc_arg_gds, isc_io_error, isc_arg_end}, isc_io_error, true, ENOENT,
       false},
      {"a code and an errno behind the first",
       {isc_arg_gds, isc_io_error, isc_arg_string, Str("open"), isc_arg_gds, isc_io_open_err,
        isc_arg_unix, ENOENT},
       isc_io_open_err, true, ENOENT, true},
      {"behind a counted string (three words)",
       {isc_arg_gds, isc_io_error, isc_arg_cstring, 4, Str("file"), isc_arg_gds, isc_io_open_err,
        isc_arg_unix, EACCES},
       isc_io_open_err, true, EACCES, true},
      {"absent", {isc_arg_gds, isc_io_error, isc_arg_unix, EACCES}, isc_login, false, ENOENT,
       false},
      {"the value of another kind of cluster",
       {isc_arg_gds, isc_io_error, isc_arg_number, isc_login, isc_arg_win32, ENOENT}, isc_login,
       false, ENOENT, false},
      {"behind the end word",
       {isc_arg_gds, isc_io_error, isc_arg_end, isc_arg_gds, isc_login, isc_arg_unix, ENOENT},
       isc_login, false, ENOENT, false},
      {"on the vector's last two words", LastWords, isc_io_open_err, true, ENOENT, false},
  };
  // HasCode finds a code in any isc_arg_gds cluster of the chain, not only the first. HasOsError
  // looks only at isc_arg_unix values: an isc_arg_win32 value equal to the errno asked for does
  // not count, and nothing past isc_arg_end is read.
  for (const Case& C : Cases) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    // The vector must fit the twenty-word array, or the copy below would write past it.
    ASSERT_LE(C.Vector.size(), std::size(Status)) << C.Name;
    std::copy(C.Vector.begin(), C.Vector.end(), Status);
    EDA_ISCError E(nullptr, u"x", C.Vector[1], Status, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(E.HasCode(C.Code), C.HasCode) << C.Name;
    EXPECT_EQ(E.HasOsError(C.Errno), C.HasOsError) << C.Name;
  }
  // An error with no vector names nothing.
  EDA_ISCError Plain(u"x");
  // An error with no vector matches no code, not even 0, which the zeros of an empty vector might
  // otherwise seem to hold.
  EXPECT_FALSE(Plain.HasCode(0));
  EXPECT_FALSE(Plain.HasOsError(0));
}

TEST_F(SessionErrorTest, WhichFailuresRaiseAndWhichReachTheHandlers) {
  struct Case {
    const char* Name;
    ISC_STATUS Code;
    bool Raise, IgnoreSoft;
    bool ExpectRaise, ExpectHandler, HandlerSeesRaise;
  };
  const Case Cases[] = {
      {"client error", 335544344, true, true, true, true, true},
      {"code below the client's errors", 100, true, true, false, true, false},
      {"soft failure, ignored", 335544344, false, true, false, false, false},
      {"soft failure, not ignored", 335544344, false, false, false, true, false},
  };
  for (const Case& C : Cases) {
    Session.LastErrCode = 0;
    Session.SetIgnoreSoftExceptions(C.IgnoreSoft);
    bool Called = false, Seen = false;
    Session.SetOnErrorEx([&](TObject*, ISC_STATUS, const TDA_StatusVector&, TStrings*, TStrings*,
                             Integer, TStrings*, TStrings*, bool& R) {
      Called = true;
      Seen = R;
    });
    // A call made without Raise is a soft failure. With soft failures ignored, it reaches no
    // handler and leaves LastErrCode at 0. Otherwise the handler runs with its flag false.
    auto E = Handle(C.Code, {1, C.Code, 0}, C.Raise);
    EXPECT_EQ(E != nullptr, C.ExpectRaise) << C.Name;
    EXPECT_EQ(Called, C.ExpectHandler) << C.Name;
    // The handler's flag starts true only when the call raises. The code-100 case shows that a
    // code below the client's errors is not raised even when Raise is set.
    EXPECT_EQ(Seen, C.HandlerSeesRaise) << C.Name;
    EXPECT_EQ(Session.LastErrCode, C.ExpectHandler ? C.Code : 0) << C.Name;
  }
}

TEST_F(SessionErrorTest, HandlersVetoInOrderAndTheGlobalHookHasTheLastWord) {
  std::vector<std::string> Order;
  struct Case {
    const char* Name;
    bool ExClears, ErrorSets, GlobalClears;
    bool ExpectRaise;
  };
  const Case Cases[] = {
      {"OnErrorEx vetoes", true, false, false, false},
      {"OnError raises again", true, true, false, true},
      {"global hook vetoes", false, false, true, false},
  };
  for (const Case& C : Cases) {
    Order.clear();
    Session.SetOnErrorEx([&](TObject*, ISC_STATUS, const TDA_StatusVector&, TStrings*, TStrings*,
                             Integer, TStrings*, TStrings* SQL, bool& R) {
      Order.push_back("ex");
      SQL->Add(u"SELECT 1 FROM X");
      if (C.ExClears) R = false;
    });
    Session.SetOnError(
        [&](TObject*, ISC_STATUS, TStrings*, TStrings*, Integer, TStrings*, TStrings*, bool& R) {
          Order.push_back("error");
          // A later handler can turn the raise back on after an earlier one cleared it. The flag
          // left after GlobalErrorEx decides.
          if (C.ErrorSets) R = true;
        });
    GlobalErrorEx = [&](TObject* S, ISC_STATUS Code, const TDA_StatusVector& St, TStrings*,
                        TStrings*, Integer, TStrings*, TStrings*, bool& R) {
      // GlobalErrorEx records "?" unless it receives the sender, the code and the status vector,
      // so wrong arguments fail the order check.
      Order.push_back(S == &Sender && Code == 335544344 && St[1] == 335544344 ? "global" : "?");
      if (C.GlobalClears) R = false;
    };
    auto E = Handle(335544344, {1, 335544344, 0});
    EXPECT_EQ(E != nullptr, C.ExpectRaise) << C.Name;
    EXPECT_EQ(Order, (std::vector<std::string>{"ex", "error", "global"})) << C.Name;
    if (E) {
      EXPECT_EQ(Lines(E->SQL()), std::vector<String>{u"SELECT 1 FROM X"});
    }
  }
}

TEST_F(SessionErrorTest, StoredProcedureExceptionsShowTheirOwnText) {
  const char* Name = "E_NO_ORG";
  const char* Text = "Organizace neexistuje";
  const char* Where = "At procedure 'P'";
  FakeSetSqlCode(&Lib, -836);
  // The vector holds three text clusters: a name, a text and a location. Message is the second
  // text alone.
  auto E = Handle(
      335544517, {1, 335544517, 2, (ISC_STATUS)Name, 2, (ISC_STATUS)Text, 2, (ISC_STATUS)Where, 0});
  ASSERT_TRUE(E);
  EXPECT_EQ(E->Message(), u"Organizace neexistuje");

  // No message line at all: the whole text.
  auto Bare = Handle(335544517, {0});
  ASSERT_TRUE(Bare);
  // An empty vector gives no message lines, only the three header lines. Message is then those
  // lines, each followed by CRLF.
  EXPECT_EQ(Bare->ErrorMessage()->Count(), 3);
  EXPECT_EQ(Bare->Message(), u"ISC ERROR CODE:335544517\r\n\r\nISC ERROR MESSAGE:\r\n");
}

TEST_F(SessionErrorTest, MonitorTextAndSqlCodesWithoutSqlMessage) {
  std::vector<String> Texts;
  monitor_ClientTrace = [&](const String& T) { Texts.push_back(T); };
  // Neither 0 nor -999 produces SQL message lines.
  for (long Code : {0L, -999L}) {
    FakeSetSqlCode(&Lib, Code);
    auto E = Handle(335544344, {1, 335544344, 0});
    ASSERT_TRUE(E);
    EXPECT_EQ(E->SQLMessage()->Count(), 0);
  }
  ASSERT_EQ(Texts.size(), 2u);
  // The trace text starts with an "//>>> ERROR <<<//" line, followed by the error message lines
  // joined by CRLF with no CRLF after the last one.
  EXPECT_EQ(Texts[0],
            u"//>>> ERROR <<<//\r\nISC ERROR CODE:335544344\r\n\r\nISC ERROR MESSAGE:\r\n"
            u"error 335544344");

  Texts.clear();
  FakeSetSqlCode(&Lib, -902);
  Session.SetOnErrorEx([&](TObject*, ISC_STATUS, const TDA_StatusVector&, TStrings*, TStrings*,
                           Integer, TStrings*, TStrings* SQL, bool&) { SQL->Add(u"SELECT 1"); });
  Handle(335544344, {1, 335544344, 0});
  ASSERT_EQ(Texts.size(), 1u);
  // With SQL message lines and SQL text present, a "SQL MESSAGE" section and a "SQL" section
  // follow. Each is introduced by a blank line and its own marker line.
  EXPECT_EQ(Texts[0],
            u"//>>> ERROR <<<//\r\nISC ERROR CODE:335544344\r\n\r\nISC ERROR MESSAGE:\r\n"
            u"error 335544344\r\n\r\n//>>> SQL MESSAGE <<<//\r\nSQL ERROR CODE:-902\r\n\r\n"
            u"SQL ERROR MESSAGE:\r\nsql message -902\r\n\r\n//>>> SQL <<<//\r\nSELECT 1");
}

TEST_F(SessionErrorTest, MessageBytesAreDecodedByTheCharacterSet) {
  struct Case {
    Word CharID;
    const char* Bytes;
    String Expected;
  };
  const Case Cases[] = {
      {4, "\xC4\x8C\xC3\xADslo", u"Číslo"},
      {59, "\xC7", u"\u0627"},            // WIN1256, not UTF-8
      {52, "\xC0\xE1", u"\u0410\u0431"},  // WIN1251 through its own page, not the system's
      {1, "ABC", String{Char(0x4241), Char(0x0043)}},
      {0, "\xC8\xEDslo", u"Číslo"},  // the system code page, 1250
  };
  for (const Case& C : Cases) {
    Session.CharID = C.CharID;
    auto E = Handle(335544344, {2, (ISC_STATUS)C.Bytes, 0});
    ASSERT_TRUE(E);
    // Index 3 is the first message line, after the three header lines.
    EXPECT_EQ(E->ErrorMessage()->Strings(3), C.Expected) << C.CharID;
  }
}

TEST_F(SessionErrorTest, TheLengthTakingMessageCallIsPreferred) {
  auto E = Handle(335544344, {1, 335544344, 0});
  EXPECT_EQ(E->ErrorMessage()->Strings(3), u"error 335544344");
  // With fb_interpret gone, the session uses isc_interprete instead. The "old:" prefix that the
  // loaded library puts on that call's text shows which call produced the line.
  Lib.fb_interpret = nullptr;
  E = Handle(335544344, {1, 335544344, 0});
  EXPECT_EQ(E->ErrorMessage()->Strings(3), u"old:error 335544344");
}

// ---------------------------------------------------------------------------------------------
class SessionCallTest : public SessionErrorTest {};

// The units' reset empties every monitor hook, so that a test (or a tracing tool) that set
// some leaves none behind for the calls after it.
TEST_F(SessionCallTest, ResetUnitsEmptiesEveryMonitorHook) {
  int Set = 0, Left = 0;
// Every hook in DA_MONITOR_HOOKS gets a lambda returning a default result, and each one is
// counted.
#define SET_HOOK(hook, etype)                                                              \
  monitor_##hook = [](auto&&...) -> Tmon_##hook::result_type { return {}; };               \
  ++Set;
  DA_MONITOR_HOOKS(SET_HOOK)
#undef SET_HOOK
  monitor_ClientTrace = [](const String&) {};
  monitor_Profile = [](const String&) {};
  monitor_interprete = [](auto&&...) -> ISC_LONG { return 0; };
  // ClientMonitorHooksIn reports whether any monitor hook is set, and ResetUnits must make it
  // false again.
  ASSERT_TRUE(TDA_SessionBase::ClientMonitorHooksIn());
  ResetUnits();
#define COUNT_HOOK(hook, etype) Left += static_cast<bool>(monitor_##hook);
  DA_MONITOR_HOOKS(COUNT_HOOK)
#undef COUNT_HOOK
  ASSERT_GT(Set, 0);
  EXPECT_EQ(Left, 0);
  EXPECT_FALSE(monitor_ClientTrace || monitor_Profile || monitor_interprete);
  EXPECT_FALSE(TDA_SessionBase::ClientMonitorHooksIn());
}

TEST_F(SessionCallTest, HookedCallsGoToTheirOwnHookInsteadOfTheEntryPoint) {
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_tr_handle Tr = 1;
  isc_stmt_handle St = 2;
  TDA_ClientLib* HookLib = nullptr;
  std::string HookSql;
  monitor_dsql_prepare = [&](TDA_ClientLib* L, ISC_STATUS*, isc_tr_handle* T, isc_stmt_handle* S,
                             unsigned short, const ISC_SCHAR* Sql, unsigned short,
                             XSQLDA*) -> ISC_STATUS {
    HookLib = L;
    HookSql = Sql;
    // 1 + 2 + 74 = 77. A result of 77 proves that the hook's value is returned in place of the
    // library's entry point.
    return *T + *S + 74;
  };
  EXPECT_EQ(Session.isc_dsql_prepare(Status, &Tr, &St, 0, "SELECT 1 FROM RDB$DATABASE", 3, nullptr),
            77);
  EXPECT_EQ(HookLib, &Lib);
  EXPECT_EQ(HookSql, "SELECT 1 FROM RDB$DATABASE");

  // The row variants test and call their own hooks.
  int RowHook = 0;
  monitor_dsql_free_row_statement = [&](TDA_ClientLib*, ISC_STATUS*, isc_stmt_handle*,
                                        unsigned short) -> ISC_STATUS { return ++RowHook, 5; };
  EXPECT_EQ(Session.isc_dsql_free_row_statement(Status, &St, DSQL_close), 5);
  // The plain free call does not run the row hook, so RowHook stays 1, and 0 comes from the
  // library's entry point.
  EXPECT_EQ(Session.isc_dsql_free_statement(Status, &St, DSQL_close), 0);
  EXPECT_EQ(RowHook, 1);
  monitor_dsql_row_fetch = [&](TDA_ClientLib*, ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*,
                               unsigned short, const XSQLDA*) -> ISC_STATUS { return 9; };
  EXPECT_EQ(Session.isc_dsql_row_fetch(Status, &Tr, &St, 1, nullptr), 9);
  // isc_dsql_execute is not routed to the row fetch hook: it returns 0, not 9.
  EXPECT_EQ(Session.isc_dsql_execute(Status, &Tr, &St, 1, nullptr), 0);
}

TEST_F(SessionCallTest, CallsTheLibraryLacks) {
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_svc_handle Svc = 0;
  // Emptying optional slots makes these calls throw EDA_Error with a "not implemented" message.
  Lib.isc_service_detach = nullptr;
  Lib.isc_decode_sql_date = nullptr;
  try {
    Session.isc_service_detach(Status, &Svc);
    ADD_FAILURE() << "no exception";
  } catch (EDA_Error& E) {
    EXPECT_EQ(E.Message(), u"isc_service_dettach() not implemented");
  }
  ISC_DATE D = 0;
  struct tm T {};
  EXPECT_THROW(Session.isc_decode_sql_date(&D, &T), EDA_Error);
  // A checked call through an empty slot fails the call layer's assertion.
  try {
    // The loaded library does not export the version-2 array calls, so this slot is empty. A
    // checked call through it raises EAssertionFailed from DA_Session.
    Session.isc_array_gen_sdl2(Status, nullptr, nullptr, nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (EAssertionFailed& E) {
    EXPECT_NE(E.Message().find(u"DA_Session"), String::npos);
  }
}

// DA_GetClientLibNameFunc gives the file name for the default library, so this makes the default
// library the one at FakeClientPath.
String FakeClientName(TDA_ClientLib*) { return FakeClientPath(); }

TEST(SessionBindingTest, TheFirstCheckedCallBindsAndOpensTheDefaultLibrary) {
  DA_GetClientLibNameFunc = FakeClientName;
  {
    TDA_SessionBase Session(nullptr);
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_db_handle Db = 0;
    EXPECT_EQ(Session.DA_ClientLib(), nullptr);
    // The session has no library until this first checked call. The call makes the default
    // library, opens it and gets 0 from its entry point.
    EXPECT_EQ(Session.isc_attach_database(Status, 0, "x.fdb", &Db, 0, nullptr), 0);
    ASSERT_NE(Session.DA_ClientLib(), nullptr);
    EXPECT_TRUE(Session.DA_ClientLib()->GetIsDefault());
    EXPECT_TRUE(Session.DA_ClientLib()->GetActive());
    EXPECT_EQ(Session.DA_ClientLib()->GDS_LibName(), FakeClientPath());
    // Freeing the library makes the session forget it.
    delete Session.DA_ClientLib();
    // Deleting the library clears the session's pointer to it.
    EXPECT_EQ(Session.DA_ClientLib(), nullptr);
  }
  // Clearing the name function keeps other tests from getting this library as their default.
  DA_GetClientLibNameFunc = nullptr;
}

TEST(SessionBindingTest, WithoutAnyLibraryAtShutDownCallsFailInsteadOfCrashing) {
  // No library is alive and the process-wide locks are gone, as during the process's
  // shut-down: no default library is made any more.
  delete GetDefaultClientLib();
  // GlobalCS is put back by the destructor, so it is restored even when an ASSERT returns from the
  // test early.
  struct TRestore {
    TDA_CriticalSection* Saved = GlobalCS;
    ~TRestore() { GlobalCS = Saved; }
  } Restore;
  GlobalCS = nullptr;
  ASSERT_EQ(GetDefaultClientLib(), nullptr);

  TDA_SessionBase Session(nullptr);
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_db_handle Db = 0;
  isc_stmt_handle St = 0;
  const std::pair<const char*, std::function<void()>> Calls[] = {
      {"checked and hooked", [&] { Session.isc_detach_database(Status, &Db); }},
      {"checked", [&] { Session.isc_sqlcode(Status); }},
      {"message",
       [&] {
         char Buf[16];
         const ISC_STATUS* V = Status;
         Session.isc_interprete(Buf, sizeof(Buf), &V);
       }},
      {"hooked, unchecked", [&] { Session.isc_dsql_fetch(Status, &St, 1, nullptr); }},
      {"direct", [&] { Session.isc_vax_integer("\1", 1); }},
      {"optional", [&] { Session.isc_service_start(Status, nullptr, nullptr, 0, nullptr); }},
      {"portable integer",
       [&] { Session.isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>("\1"), 1); }},
  };
  // Each kind of call throws instead of reaching a null entry point, and none of them creates a
  // library.
  for (const auto& [Name, Call] : Calls) EXPECT_THROW(Call(), Exception) << Name;
  EXPECT_EQ(Session.DA_ClientLib(), nullptr);
}

TEST(SessionBindingTest, ChangingTheLibraryTellsTheSessionOnlyOnARealChange) {
  TDA_ClientLib A(nullptr), B(nullptr);
  TCharIdSession Session(nullptr);
  Session.SetClientLib(&A);
  // Setting the same library again is not a change, so no closing is reported.
  Session.SetClientLib(&A);
  EXPECT_TRUE(Session.Closings.empty());
  Session.SetClientLib(&B);
  // The real change to B reports exactly one closing and leaves the session on B.
  EXPECT_EQ(Session.Closings.size(), 1u);
  EXPECT_EQ(Session.DA_ClientLib(), &B);
}

}  // namespace
