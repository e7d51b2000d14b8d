// Immediate execution of any text, and generator values.
#include <functional>
#include <memory>

#include "CodePages.h"
#include "DA_Connection.h"
#include "DA_Parse.h"
#include "DA_ParseTokens.h"
#include "DA_Statement.h"
#include "DA_StatementConsts.h"
#include "DA_StatementLink.h"
#include "DA_Transaction.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

namespace {
constexpr ISC_STATUS isc_dsql_error_code = 335544569;
constexpr ISC_STATUS isc_bad_db_handle_code = 335544324;
// The server could not take the text's bytes in the attachment's character set.
constexpr ISC_STATUS isc_transliteration_failed_code = 335544565;
constexpr ISC_STATUS isc_malformed_string_code = 335544849;

// A text that started or ended the transaction on the server (SET TRANSACTION, COMMIT RELEASE
// and the like) is counted by the transaction's connections as if the component had.
// With Stamp the component's time stamps follow as well.
void CountStartedChange(TDA_Transaction* Tr, bool WasStarted, bool Stamp = false) {
  const bool NowStarted = Tr->Started();
  if (WasStarted == NowStarted) return;
  if (Stamp) Tr->StampServerStateChange(NowStarted);
  for (Integer i = 0; i < Tr->GetConnectionCount(); ++i)
    if (TDA_Connection* C = Tr->GetConnection(i))
      C->AdjustStartedTransactionCount(NowStarted ? 1 : -1);
}

// Whether the server's form of a text holds nothing but bare words outside its remarks (with
// the server's closing semicolon). The words are read with what stands inside quotes, so
// "COMMIT 'WORK'" read as an end: the component committed and reported success for a text the
// server refuses.
bool OnlyBareWords(const String& Sql) {
  const std::size_t Len = Sql.size();
  bool Closed = false;
  for (std::size_t i = 0; i < Len; ++i) {
    const Char c = Sql[i];
    if (c == u'/' && i + 1 < Len && Sql[i + 1] == u'*') {
      const std::size_t End = Sql.find(u"*/", i + 2);
      if (End == String::npos) return false;
      i = End + 1;
    } else if (c == u'-' && i + 1 < Len && Sql[i + 1] == u'-') {
      const std::size_t End = Sql.find_first_of(u"\r\n", i + 2);
      if (End == String::npos) break;
      i = End;
    } else if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      continue;
    } else if (Closed) {
      return false;
    } else if (c == u';') {
      Closed = true;
    } else if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) {
      return false;
    }
  }
  return true;
}

// COMMIT and ROLLBACK texts (alone, with WORK, then RETAINING or the server's own RETAIN;
// Tokens: the text's first words outside comments) end the transaction component's transaction
// instead of going to the server behind its back: ended there, the component and its statements
// took the server transaction for running and its cursors for open (their next fetch and close
// failed, and they could not be opened again). A retaining end sent to the server committed the
// work without the component's retaining events (a dataset's applied rows were never told) and
// out of reach of the component's later rollback; "COMMIT WORK RETAINING" the server refused.
// "COMMIT WORK RETAIN SNAPSHOT" is such an end as well. Any further word (TO SAVEPOINT, a word
// past a whole end, a quoted word) leaves the text to the server; the callers collect five words,
// one more than the longest end, so that a word past it is seen. Sql: the text's server form.
// Returns whether the text was one; Tr gives the transaction when it is.
bool RunAsComponentEnd(TStrings* Tokens, const String& Sql,
                       const std::function<TDA_Transaction*()>& Tr) {
  const Integer Count = Tokens->Count();
  auto Word = [Tokens, Count](Integer I) {
    return I < Count ? UpperCase(Tokens->Strings(I)) : String();
  };
  const String First = Word(0);
  if (First != u"COMMIT" && First != u"ROLLBACK") return false;
  Integer Next = 1;
  if (Word(Next) == u"WORK") ++Next;
  const bool Retain = Word(Next) == u"RETAIN";
  const bool Retaining = Retain || Word(Next) == u"RETAINING";
  if (Retaining) ++Next;
  // The server's RETAIN may be followed by SNAPSHOT, the same retaining end.
  if (Retain && Word(Next) == u"SNAPSHOT") ++Next;
  if (Next < Count || !OnlyBareWords(Sql)) return false;
  TDA_Transaction* T = Tr();
  if (T->Started()) {
    if (First == u"COMMIT")
      Retaining ? T->CommitRetaining() : T->Commit();
    else
      Retaining ? T->RollbackRetaining() : T->Rollback();
  }
  return true;
}

const Set<TDA_TransactionMode, 32> TranModesForUpdates{tmUnknownWrite, tmWriteDML, tmWriteDDL,
                                                       tmWriteBlob};
}  // namespace

TDA_Transaction* const TDA_Statement::OwnTransaction = reinterpret_cast<TDA_Transaction*>(-1);

void TDA_Statement::ExecuteImmediate(const String& Text, XSQLDA* InDa,
                                     TDA_TransactionMode TranMode) {
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  SysExecuteImmediate(Text, InDa, TranMode);
}

void TDA_Statement::ExecuteDDL(const String& Text) {
  if (CheckConnection(true)) ExecuteImmediate(Text, nullptr, tmWriteDDL);
}

void TDA_Statement::ExecuteDML(const String& Text, XSQLDA* InDa) {
  if (CheckConnection(true)) ExecuteImmediate(Text, InDa, tmWriteDML);
}

void TDA_Statement::SysExecuteImmediate(const String& Text, XSQLDA* InDa,
                                        TDA_TransactionMode TranMode) {
  String Client;
  DoMacroSubstitute(Text, true, Client);
  // The text goes in the server's form (the client's comment styles become the server's, with
  // no parameter character of the client's), and the decisions below take its first words
  // outside comments.
  String Sql;
  Integer CommentLen = 0;
  TStringList Tokens;
  MakeServerSQL(Client, nullptr, nullptr, nullptr, Sql, Char(0), true, CommentLen, &Tokens, 5,
                false);
  TDA_Connection* C = DA_Connection();
  if (!C) {
    CheckConnection(false);
    C = DA_Connection();
  }
  if (!C) throw EDA_StatementError(this, E_MustHaveConnection);
  if (!C->Connected()) {
    ExecuteDetached(C, Sql, InDa, &Tokens);
    return;
  }
  if (RunAsComponentEnd(&Tokens, Sql, [&] { return CheckTransaction(false, TranMode, true); }))
    return;
  API_ExecuteImmediate(Sql, InDa, TranMode);
  // A DDL text run in another mode than tmWriteDDL still changed the schema: the cache forgets
  // what it knew (without running the connection's after-DDL steps a second time).
  if (GetIsDDLFromTokens(&Tokens))
    if (IDA_SchemaCache* Sc = C->SchemaCacheIfAny()) Sc->InvalidateAllItems();
}

void TDA_Statement::ExecuteDetached(TDA_Connection* C, const String& Text, XSQLDA* InDa,
                                    TStrings* Tokens) {
  // Not attached: the text runs on no database, so only CREATE DATABASE can succeed there; the
  // other database statements are carried out by the connection component from their text.
  CheckSession(true);
  const TDA_DBStatementKind Kind = GetDBStatementKind(Tokens);
  const RawByteString Bytes = EncodeText(Text);
  isc_db_handle Db = 0;
  isc_tr_handle Tr = 0;
  TDA_StatusVector Status{};
  const ISC_STATUS Rc = DA_Session()->isc_dsql_execute_immediate(
      Status.data(), &Db, &Tr, DA_SQLTextLength(Bytes), Bytes.data(),
      static_cast<unsigned short>(C->SQLDialect() > 0 ? C->SQLDialect() : 3), InDa);
  if (Db == 0 && Rc != isc_bad_db_handle_code) {
    if (Rc) DA_Session()->HandleException(this, Rc, Status, true);
    return;
  }
  const Integer ServerPrm = C->Params()->IndexOfName(u"SERVER");
  if (ServerPrm >= 0) C->Params()->Delete(ServerPrm);
  TDA_DBStatementKind Found = dbkNone;
  if (!SetConnectionProperties(C, Text, Found) || Found != Kind) {
    if (Kind == dbkConnect || Kind == dbkDisconnect || Kind == dbkDrop) return;
    if (Db) {
      TDA_StatusVector DS{};
      DA_Session()->isc_detach_database(DS.data(), &Db);
    }
    throw EDA_StatementError(this, String(E_InvalidDBStatementSyntax) + u": \r\n" + Text);
  }
  if (Db) {
    // The text created (or attached) a database: the connection attaches by itself when it
    // can, else it takes the handle over.
    bool Attached = false;
    try {
      Attached = C->SysConnect(true);
    } catch (Exception&) {
      Attached = false;
    }
    if (Attached) {
      TDA_StatusVector DS{};
      const ISC_STATUS DRc = DA_Session()->isc_detach_database(DS.data(), &Db);
      if (DRc) DA_Session()->HandleException(this, DRc, DS, false);
    } else {
      C->SetdbHandle(Db);
    }
    return;
  }
  switch (Kind) {
    case dbkConnect:
    case dbkCreate: C->SysConnect(true); break;
    case dbkDrop:
      // The database to drop is attached first; a database that cannot be attached is left
      // alone without a word.
      try {
        if (!C->SysConnect(true)) return;
      } catch (Exception&) {
        return;
      }
      C->DropDatabase();
      break;
    default: break;  // DISCONNECT: nothing is attached
  }
}

bool TDA_Statement::SetConnectionProperties(TDA_Connection* C, const String& Text,
                                            TDA_DBStatementKind& Kind) {
  Kind = dbkNone;
  String Value, Keyword;
  if (!ExtractDBProp(Text, u"DATABASE", {u"CREATE", u"CONNECT", u"DISCONNECT", u"DROP"}, Value,
                     Keyword))
    return false;
  const String K = UpperCase(Keyword);
  Kind = K == u"CREATE"       ? dbkCreate
         : K == u"CONNECT"    ? dbkConnect
         : K == u"DISCONNECT" ? dbkDisconnect
                              : dbkDrop;
  if (Kind == dbkDisconnect || (Kind == dbkDrop && C->Connected())) return true;
  if (!Value.empty()) C->SetDatabaseName(Value);
  const std::vector<String> Stmts{u"CREATE", u"CONNECT", u"DROP"};
  String V;
  if ((ExtractDBProp(Text, u"USER", Stmts, V, Keyword) && !V.empty()) || Kind == dbkDrop)
    C->SetUsername(V);
  if ((ExtractDBProp(Text, u"PASSWORD", Stmts, V, Keyword) && !V.empty()) || Kind == dbkDrop)
    C->SetPassword(V);
  if ((ExtractDBProp(Text, u"ROLE", Stmts, V, Keyword) && !V.empty()) || Kind == dbkDrop)
    C->SetSQLRole(V);
  // DEFAULT CHARACTER SET name
  const Integer D = getLitSafeStrPos(u"DEFAULT", Text, 1, true, true, true);
  if (D > 0) {
    const Integer Ch = getLitSafeStrPos(u"CHARACTER", Text, D + 8, true, true, true);
    const Integer St = Ch > 0 ? getLitSafeStrPos(u"SET", Text, Ch + 10, true, true, true) : 0;
    if (St > 0) {
      Integer B = St + 4, E = 0;
      bool NewLine = false;
      if (getNextToken(Text, B, E, NewLine, {})) {
        const String Name = UpperCase(
            Text.substr(static_cast<std::size_t>(B - 1), static_cast<std::size_t>(E - B)));
        C->SetCharSet(Name);
        C->SetConnectedCharSet(Name);
      }
    }
  }
  return true;
}

void TDA_Statement::API_ExecuteImmediate(const String& Text, XSQLDA* InDa,
                                         TDA_TransactionMode TranMode) {
  CheckSession(true);
  if (Trim(Text).empty()) return;
  TDA_Transaction* Tr = CheckTransaction(TranMode != tmUnknown, TranMode, true);
  const bool WasStarted = Tr->Started();
  TDA_Connection* C = DA_Connection();
  if (TranMode == tmWriteDML) {
    FireEvent(FBeforeExecDML);
    ProcessLinkEvent(setBeforeExecDML, 0);
  } else if (TranMode == tmWriteDDL) {
    FireEvent(FBeforeExecDDL);
    ProcessLinkEvent(setBeforeExecDDL, 0);
    C->SysBeforeExecDDL();
    Tr->SysBeforeExecDDL();
  }
  RawByteString Bytes = EncodeText(Text);
  TDA_StatusVector Status{};
  ISC_STATUS Result = 0;
  const bool CarriedOut = RunImmediate(Text, Bytes, Status, Result, false, [&] {
    return DA_Session()->isc_dsql_execute_immediate(
        Status.data(), C->pdbHandle(), Tr->PtrHandle(), DA_SQLTextLength(Bytes),
        Bytes.data(), static_cast<unsigned short>(GetSQLDialect()), InDa);
  });
  C->TouchKeepAlive();
  // A database statement was carried out by the connection component (disconnect, connect
  // elsewhere, drop): it closed the transactions itself, so there is nothing left to count.
  if (CarriedOut) return;
  // The bookkeeping runs whether or not the failure is raised. A failed text does not activate
  // the transaction: the server undid whatever the statement did, so it holds no more changes
  // than before.
  {
    auto Book = OnScopeFailure([&] { SettleImmediate(Tr, WasStarted, TranMode, Result, false); });
    if (Result) {
      TRestore<const String*> Failing(FImmediateSQL, &Text);
      DA_Session()->HandleException(this, Result, Status, true);
    }
    Book.Dismiss();
  }
  // A failure the handler did not raise counts as no DML or DDL.
  const TDA_TransactionMode Mode = Result ? tmUnknown : TranMode;
  SettleImmediate(Tr, WasStarted, Mode, Result, false);
  if (Mode == tmWriteDML) {
    FireEvent(FAfterExecDML);
    ProcessLinkEvent(setAfterExecDML, 0);
  } else if (Mode == tmWriteDDL) {
    // The connection's after-steps first (they drop what its schema cache knew), so the
    // statement's handler and links already see the new schema.
    Tr->SysAfterExecDDL();
    C->SysAfterExecDDL();
    FireEvent(FAfterExecDDL);
    ProcessLinkEvent(setAfterExecDDL, 0);
  }
  if (!WasStarted && Tr->Started() && TranModesForUpdates.Contains(Mode)) SysActivateTrans(Tr);
}

bool TDA_Statement::API_CheckStatement(const String& Text, ISC_STATUS& Result,
                                       RawByteString& Encoded, Integer& RetryCount, bool& Retry,
                                       const TDA_StatusVector& Status) {
  Retry = false;
  if (Result == isc_dsql_error_code && DA_Connection()) {
    // Client-side database statements, recognised only from adjacent keywords at the start: a
    // text that merely contains DROP and DATABASE somewhere never drops anything.
    TStringList Tokens;
    ExtractTokens(Text, &Tokens, 4);
    TDA_Connection* C = DA_Connection();
    switch (GetDBStatementKind(&Tokens)) {
      case dbkDisconnect:
        Result = 0;
        C->Disconnect();
        return true;
      case dbkConnect: {
        Result = 0;
        String Value, Keyword;
        ExtractDBProp(Text, u"DATABASE", {u"CONNECT"}, Value, Keyword);
        if (!Value.empty() && !SameText(Value, C->Database()) &&
            !SameText(Value, C->DatabaseName())) {
          C->Disconnect();
          TDA_DBStatementKind Kind = dbkNone;
          if (SetConnectionProperties(C, Text, Kind)) C->SysConnect(true);
        }
        return true;
      }
      case dbkDrop:
        Result = 0;
        C->DropDatabase();
        return true;
      default: break;
    }
  }
  const bool Transliteration = FailedWith(Status, isc_transliteration_failed_code) ||
                               FailedWith(Status, isc_malformed_string_code);
  if (!Transliteration) return false;
  // Try the other encodings in a fixed order until the bytes differ: UNICODE_FSS, UTF-8, ANSI.
  while (RetryCount < 3) {
    RawByteString Next;
    switch (RetryCount++) {
      case 0: Next = zozEncodeW(DA_CHARSET_UNICODE_FSS, Text); break;
      case 1: Next = StringToUtf8(Text); break;
      default: Next = StringToAnsi(Text); break;
    }
    if (Next != Encoded) {
      Encoded = Next;
      Retry = true;
      return true;
    }
  }
  return false;
}

void TDA_Statement::ExecImmed2(const String& Text, XSQLDA* InDa, TDA_TransactionMode TranMode,
                               XSQLDA* OutDa) {
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  SysExecImmed2(Text, InDa, TranMode, OutDa);
}

void TDA_Statement::SysExecImmed2(const String& Text, XSQLDA* InDa, TDA_TransactionMode TranMode,
                                  XSQLDA* OutDa) {
  if (!CheckConnection(true)) return;
  // An end of the transaction is the component's own here too (read as ExecuteImmediate reads
  // it): sent to the server, the text ended the transaction behind the statements' backs.
  String Sql;
  Integer CommentLen = 0;
  TStringList Tokens;
  MakeServerSQL(Text, nullptr, nullptr, nullptr, Sql, Char(0), true, CommentLen, &Tokens, 5,
                false);
  if (RunAsComponentEnd(&Tokens, Sql, [&] { return CheckTransaction(false, TranMode, true); }))
    return;
  // The server's form, as ExecuteImmediate sends it: a remark in the client's "//" style sent
  // as written failed as a syntax error (or, holding an apostrophe, in the client's tokenizer).
  API_ExecImmed2(Sql, InDa, TranMode, OutDa);
}

void TDA_Statement::API_ExecImmed2(const String& Text, XSQLDA* InDa, TDA_TransactionMode TranMode,
                                   XSQLDA* OutDa) {
  CheckSession(true);
  if (Trim(Text).empty()) return;
  TDA_Transaction* Tr = CheckTransaction(false, TranMode, true);
  const bool WasStarted = Tr->Started();
  TDA_Connection* C = DA_Connection();
  RawByteString Bytes = EncodeText(Text);
  TDA_StatusVector Status{};
  ISC_STATUS Result = 0;
  const bool CarriedOut = RunImmediate(Text, Bytes, Status, Result, true, [&] {
    return DA_Session()->isc_dsql_exec_immed2(
        Status.data(), C->pdbHandle(), Tr->PtrHandle(), DA_SQLTextLength(Bytes),
        Bytes.data(), static_cast<unsigned short>(GetSQLDialect()), InDa, OutDa);
  });
  C->TouchKeepAlive();
  if (CarriedOut) return;
  auto Book = OnScopeExit([&] { SettleImmediate(Tr, WasStarted, TranMode, Result, true); });
  if (Result) {
    TRestore<const String*> Failing(FImmediateSQL, &Text);
    DA_Session()->HandleException(this, Result, Status, true);
  }
}

bool TDA_Statement::RunImmediate(const String& Text, RawByteString& Bytes, TDA_StatusVector& Status,
                                 ISC_STATUS& Result, bool ReportEachFailure,
                                 const std::function<ISC_STATUS()>& Call) {
  Integer RetryCount = 0;
  bool Retry, CarriedOut = false;
  do {
    Retry = false;
    Status.fill(0);
    Result = Call();
    if (Result) {
      if (ReportEachFailure) DA_Session()->HandleException(this, Result, Status, false);
      CarriedOut = API_CheckStatement(Text, Result, Bytes, RetryCount, Retry, Status) && !Retry &&
                   Result == 0;
    }
  } while (Retry);
  return CarriedOut;
}

void TDA_Statement::SettleImmediate(TDA_Transaction* Tr, bool WasStarted,
                                    TDA_TransactionMode TranMode, ISC_STATUS Result, bool Stamp) {
  const bool NowStarted = Tr->Started();
  if (WasStarted && NowStarted && TranModesForUpdates.Contains(TranMode) && Result == 0) {
    RunQuietly(u"TDA_Statement.SettleImmediate", [this, Tr] { SysActivateTrans(Tr); });
  }
  CountStartedChange(Tr, WasStarted, Stamp);
}

void TDA_Statement::API_DSQL_SQL_INFO(char* Items, Integer HighItem, Integer HighBuffer,
                                      char* Buffer) {
  CheckSession(true);
  TDA_StatusVector Status{};
  const ISC_STATUS Rc =
      DA_Session()->isc_dsql_sql_info(Status.data(), &FstHandle, static_cast<short>(HighItem + 1),
                                      Items, static_cast<short>(HighBuffer + 1), Buffer);
  if (FRegistered) FRegistered->TouchKeepAlive();
  if (Rc) DA_Session()->HandleException(this, Rc, Status, true);
}

// ---- Generators ----------------------------------------------------------------------------

Int64 TDA_Statement::Gen_ID(const String& GeneratorName, Int64 Increment, TDA_Transaction* Tr) {
  // -1 only without a connection: a connection that is merely not connected attaches when the
  // transaction starts.
  CheckConnection(false);
  if (!DA_Connection()) return -1;
  if (Tr == OwnTransaction) Tr = CheckTransaction(true, tmGenID, true);
  // The connection quotes the name and reads the value through the schema service: in the
  // transaction given when it runs, else (none, or one not started) in one of its own.
  try {
    return DA_Connection()->Gen_ID(GeneratorName, Increment, Tr);
  } catch (Exception&) {
    throw EDA_StatementError(this, E_UnableToGetGeneratorValue);
  }
}

Int64 TDA_Statement::NextValue(const String& SequenceName, TDA_Transaction* Tr) {
  CheckConnection(false);
  if (!DA_Connection()) return -1;
  if (Tr == OwnTransaction) Tr = CheckTransaction(true, tmGenID, true);
  // The connection picks NEXT VALUE FOR or GEN_ID by the server's version.
  TDA_ConnectCharacteristics Ch;
  if (DA_Connection()->Connected()) DA_Connection()->GetCharacteristics(Ch);
  if (Ch.dbFBVersion.empty() || Ch.dbServer_Major_Version < 2) return Gen_ID(SequenceName, 1, Tr);
  try {
    return DA_Connection()->NextValue(SequenceName, Tr);
  } catch (Exception&) {
    throw EDA_StatementError(this, E_UnableToGetSequenceValue);
  }
}
