// The update SQL object every dataset owns: the five lists of the application's own DML (edit,
// insert, delete, lock, select row), the update modes the dataset hands it, and one statement
// per kind of row write (TDA_UpdateDSQL), made when first needed. A statement's parameters are
// matched to the dataset's columns (new values, or old values for OLD_ names and key fields);
// an execution that could change several rows runs under a save point of its own, so that a
// write that hit another number of rows than one is undone before its error is raised (a
// generated write of one row of a table at most needs none: the server undoes it whole when it
// fails).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "Classes.h"
#include "DA_SQLDAHandle.h"
#include "DA_Session.h"
#include "DA_StringList.h"

#include "DA_Dataset.h"
#include "DA_Statement.h"

class TDA_Dataset;
class TDA_Transaction;
class TDA_UpdateSQL;

// The server defect of positioned writes with RETURNING ("token unknown" on WHERE CURRENT OF):
// raised once per process, when it first shows.
class EDA_BugCheck3343 : public EDA_Error {
public:
  using EDA_Error::EDA_Error;
  String ClassName() const override { return u"EDA_BugCheck3343"; }
};

// What the buffered dataset must do after a write to bring its row up to date: read it again
// (columns the write can neither write nor return), or take it from the returned values when
// the write returns them (computed and defaulted columns), or also read it again when some
// written column is not among the returned ones.
enum TDA_UpdateSyncFlag { usfMustSync, usfMustReturnRow, usfHasColsNotInRowReturned };
using TDA_UpdateSyncFlags = Set<TDA_UpdateSyncFlag>;

// One placeholder of a row write: the dataset column behind it, by its new or its old value.
struct TDA_DMLBind {
  TDA_Column* Col;
  bool Old;
};

// What a generated text needs besides its characters.
struct TDA_GeneratedDML {
  std::vector<TDA_DMLBind> Binds;  // the new values first, then the old ones
  Integer ActionCount = 0;
  std::vector<TDA_Column*> Returned;  // the RETURNING columns, in order
  bool MustSync = false, MustReturnRow = false;
  TDA_StatementType StmtType = stUnknown;
  String RelName;  // the relation written, as the server names it
};

// The statement of one kind of row write.
class TDA_UpdateDSQL : public TDA_Statement {
  MORVELT_CLASS(TDA_UpdateDSQL, TDA_Statement)
public:
  TDA_UpdateDSQL(TDA_UpdateSQL* AParent, TDA_Dataset* ADataset, TDA_UpdateKind AKind);
  ~TDA_UpdateDSQL() override;

  TDA_UpdateKind UpdateKind() const { return FUpdateKind; }
  bool RowReturned() const { return FRowReturned; }
  TDA_UpdateSyncFlags UpdateSyncFlags() const { return FUpdateSyncFlags; }
  bool KeyAffected() const { return FKeyAffected; }
  // The type the text names (INSERT, UPDATE, DELETE, EXECUTE), else the server's answer. The
  // row count rules read it; execution keeps the server's own type, so that a DML statement
  // with RETURNING still fetches its output row.
  TDA_StatementType KnownStatementType();
  // Prepares the application's text of this kind and matches its parameters to the columns.
  void PrepareCustomDML(const String& Text);
  // Prepares a generated text (again only when it differs) with its placeholders' columns.
  void PrepareDML(const String& Text, const TDA_GeneratedDML& G);
  // Whether the row being written changed a key column: the key data follows the write.
  void SetKeyAffected();
  // Runs the prepared statement for the dataset's current row; Hit tells whether it changed
  // the row (also when it raised because it changed several).
  void ExecuteDML(TDA_Transaction* Tr, bool& Hit);
  // Runs a generated text once for the dataset's current row without preparing it: a text
  // built for this row alone is not worth a prepared statement. Its placeholders read the
  // columns' buffers as G binds them; RETURNING values land in the row. Hit is set when the
  // text returned a value (any row written), or always when it returns nothing; a text with
  // RETURNING that comes back with only NULLs wrote no row: "Statement failed to return
  // results", and whatever it did is undone.
  void ExecImmedDML(const String& Text, const TDA_GeneratedDML& G, bool& Hit,
                    TDA_Transaction* Tr);
  // The sync flags and the returned columns of a generated text this statement runs at once.
  void TakeGeneratedShape(const TDA_GeneratedDML& G);
  // Records the write on the dataset (its post ran in this transaction) instead of activating
  // the transaction now: the post activates it once it is done. Executions inside ExecuteDML
  // record nothing by themselves; the caller records a write that stood.
  void SysActivateTrans(TDA_Transaction* Tr) override;
  // The dataset columns behind the parameters and the outputs, in their order.
  Integer BoundCount() const { return static_cast<Integer>(FBinds.size()); }
  TDA_Column* BoundColumn(Integer i) const { return FBinds[static_cast<std::size_t>(i)].Col; }
  bool BoundToOld(Integer i) const { return FBinds[static_cast<std::size_t>(i)].Old; }
  // The application's text shares one value among parameters of one name; a generated one
  // binds every placeholder by its position.
  bool CombineDuplicateParams() override { return FCombineDuplicateParams; }
  // What one row operation ran: whether the prepared statement ran, and the texts run once
  // besides it (each followed by ";", separated by line breaks). Cleared when the operation
  // starts.
  bool PreparedWasExecutedLast() const { return FPreparedWasExecutedLast; }
  // The placeholders of the texts run at once for the row (their columns, new or old).
  const std::vector<TDA_DMLBind>& ImmedBinds() const { return FImmedBinds; }
  // Joined only when asked: a row write keeps the texts it ran as they were given.
  String LastExecutedImmedSQL() const;
  // A row operation starts: nothing ran yet, no key value changed yet.
  void ClearLastExecuted() {
    FKeyAffected = false;
    FPreparedWasExecutedLast = false;
    FLastExecutedImmedTexts.clear();
    FImmedBinds.clear();
  }
  // Gives back the save point statements besides the statement's own handle.
  void SysDeallocate(bool AllowCache) override;
  // Keeps no parameter values across preparations: every execution binds them from the
  // dataset's current row. Reading them as text at unprepare would run the connection's
  // decoding and the columns' text handlers for values nobody asked for, also when the
  // dataset unprepares while its owners are being torn down and those handlers' own state
  // is gone (a session freed with the live query still prepared after a post).
  void SysStoreParamValueLinks() override {}
  // The write runs under a save point of its own (see ExecuteDML): false for a generated text
  // that can change no more than one row, whose failure the server undoes by itself.
  bool GuardsEachRow() const { return !FOneRowAtMost; }

private:
  using TBind = TDA_DMLBind;
  void BindParams();
  // A write that found no row because a key value was NULL: the per-row text with IS NULL.
  // The application's own text is retried only when one of its old values was NULL.
  bool RetryWithIsNull(TDA_Transaction* Tr);
  // The rows a write that changes one row at most changed (0 or 1), asking the server only
  // when the execution itself does not tell.
  Integer OneRowWritten(TDA_StatementType T);
  // True when a parameter bound to an old value holds NULL for the current row.
  bool ComparedANull() const;
  void LoadParams();
  void TakeOutput();
  // One returned value: the row's column it belongs to, NULL or not, and, when it has the
  // column's own kind of value, its bytes (else V, the output column, converts). A blob read
  // back by a text run at once has its id as Data and its contents in Contents.
  struct TOutValue {
    TDA_Column* C;
    bool Null;
    const Byte* Data;
    TDA_Column* V;
    const RawByteString* Contents = nullptr;
  };
  void ApplyOutput(const std::vector<TOutValue>& Values);
  // Frees what the last immediate execution described and received.
  void ClearExecImmedBuffers();
  // The sync flags of the application's text, from its parameters and output columns.
  void SetCustomSyncFlags();
  // The three steps of a row write's save point.
  enum TSavepointStep { spsSet, spsUndo, spsRelease };
  // Runs a step in the write's transaction (nothing in a transaction whose server commits every
  // statement). Each step's text is prepared once on the connection and then run by its
  // handle: parsed again for every row, it cost more than the write it guards.
  void Savepoint(TSavepointStep Step, TDA_Transaction* Tr);
  // The save point handles go back to the connection while it is still the one they were
  // prepared on; otherwise they went with its attachment.
  void FreeSavepoints(bool AllowCache);
  TDA_UpdateSQL* FParent;
  TDA_Dataset* FParentDataset;
  TDA_UpdateKind FUpdateKind;
  bool FRowReturned = false, FKeyAffected = false;
  TDA_UpdateSyncFlags FUpdateSyncFlags;
  TDA_StatementType FStmtType = stUnknown;
  // The text last prepared as given: the SQL list hands it back with line breaks added, so it
  // cannot tell whether the next row's text is the same one.
  String FPreparedDMLText;
  std::vector<TBind> FBinds;
  std::vector<TDA_Column*> FReturnedCols;
  bool FIsRetry = false, FInWrite = false;
  bool FPreparedWasExecutedLast = false;
  std::vector<String> FLastExecutedImmedTexts;
  std::vector<TDA_DMLBind> FImmedBinds;
  std::array<isc_stmt_handle, 3> FSavepointHandles{};
  TDA_Connection* FSavepointConnection = nullptr;
  isc_db_handle FSavepointDb = 0;
  bool FCombineDuplicateParams = true;
  // The prepared generated text writes one row of a table at most: an INSERT ... VALUES, or an
  // UPDATE or DELETE whose parameters compare every column of one of the table's primary or
  // unique keys. The server undoes a statement that fails as a whole (its triggers' work too),
  // so such a write needs no save point of its own, and an INSERT's count is one whenever it
  // ran. Any other text, the application's own included, keeps the save point per row.
  bool FOneRowAtMost = false;
  bool FPreparedOneRowAtMost = false;  // what WritesOneRowAtMost said of the prepared text
  // The prepared text is the application's own (not generated).
  bool FCustomText = false;
  // The descriptors and the value buffer of the last immediate execution.
  TDA_SQLDAHandle FExecImmedParams, FExecImmedFields;
  std::vector<Byte> FExecImmedFieldBuffer;
};

class TDA_UpdateSQL : public TComponent {
  MORVELT_CLASS(TDA_UpdateSQL, TComponent)
public:
  explicit TDA_UpdateSQL(TComponent* AOwner);
  ~TDA_UpdateSQL() override;

  TDA_Dataset* Dataset() const { return FDataset; }
  void SetDataset(TDA_Dataset* Value) { FDataset = Value; }

  // The application's own DML, one list per kind of row write.
  TDA_StringList* SQL(TDA_UpdateKind Kind) const { return FSQL[Kind].get(); }
  TDA_StringList* EditSQL() const { return SQL(ukiModify); }
  TDA_StringList* InsertSQL() const { return SQL(ukiInsert); }
  TDA_StringList* DeleteSQL() const { return SQL(ukiDelete); }
  TDA_StringList* LockSQL() const { return SQL(ukiLock); }
  TDA_StringList* SelectRowSQL() const { return SQL(ukiSelectRow); }
  // The statement of a kind, none until a row write of that kind made one.
  TDA_UpdateDSQL* DSQL(TDA_UpdateKind Kind) const { return FDSQL[Kind]; }
  // The statement of a kind, made and wired; prepared when the kind has the application's text,
  // or, on a prepared dataset, a generated text that serves every row.
  TDA_UpdateDSQL* GetDSQL(TDA_UpdateKind Kind);
  // True when the dataset is prepared and the statement of the kind is not.
  bool CheckDSQLNeedsInit(TDA_UpdateKind Kind);
  // The row write of a kind for the dataset's current row: true when a row was hit.
  bool SQL_Action(TDA_UpdateKind Kind);
  // The text last run for a kind ("" before the first).
  String LastExecutedSQL(TDA_UpdateKind Kind) const;
  static String KindWord(TDA_UpdateKind Kind);
  // The update mode that applies to a kind now (the cached-update modes while those are on).
  TDA_UpdateMode ModeOf(TDA_UpdateKind Kind) const;
  // One text serves every row: the statement stays prepared.
  bool IsPreparedKind(TDA_UpdateKind Kind) const;
  // Builds the generated text of a kind for the relation (empty: the key relation); PerRow
  // allows IS NULL conditions (WroteNull tells). False when there is nothing to write.
  bool GetSQLText(TDA_UpdateKind Kind, String& Text, const String& ARel, bool PerRow,
                  bool& WroteNull, TDA_GeneratedDML& Out);
  // The columns that find a row: the key links, else the primary key, else a NOT NULL unique key.
  std::vector<TDA_Column*> KeyColumns(const String& Rel) const;
  // Some column of the relation that a write can set holds a change.
  bool ModifiesRelation(const String& Rel) const;
  // Columns of the row that are one table column selected twice take the value written last
  // into any of them, before an edit or insert is written. Blobs and arrays (their contents in
  // nodes of their own) only when Contents: that is before their contents are written to the
  // server; once written, the row holds the new IDs that the write binds.
  void JoinRepeatedColumns(bool Contents = false);
  // Drops the copies found for the prepared select: the next join seeks them again.
  void ForgetRepeatedColumns() { FCopyGroups.reset(); }
  // The other columns of the row that are the same table column as C (selected twice); empty
  // when C has none.
  std::vector<TDA_Column*> CopiesOf(TDA_Column* C);
  // A value just written into a plain column goes to its copies at once, so that the program
  // reading any copy before the post reads what was typed; returns the copies it changed.
  std::vector<TDA_Column*> GiveToCopies(TDA_Column* From);
  // True when the generated text G of a kind writes one row of a table at most (the keys the
  // connection's schema cache knows): an insert into a relation that has a primary or unique
  // key (only a table has one), or a write found by parameters for every column of such a key.
  bool WritesOneRowAtMost(TDA_UpdateKind Kind, const TDA_GeneratedDML& G) const;
  // The statement the IS NULL retry of a kind runs (made when first needed).
  TDA_UpdateDSQL* RetryDSQL(TDA_UpdateKind Kind);

  bool UseReturningClause() const { return FUseReturningClause; }
  void SetUseReturningClause(bool Value) { FUseReturningClause = Value; }

  // Every statement gives its server resources back (the dataset unprepares).
  void SysDeallocate(bool AllowCache);
  // Every statement prepares again when next used (the columns it may write changed).
  void SysUnprepare();
  // A running statement is asked to stop.
  void CancelQuery();
  // A list changed: the statement of its kind is prepared again when next used.
  void SQLChanged(TObject* Sender);

  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The error handler of every statement of this object: the server defect above is raised;
  // any other error goes on to the dataset's own handling (its OnErrorEx and OnError), whose
  // handlers may clear RaiseException.
  void DoHandleError(TObject* Sender, ISC_STATUS aErrCode, const TDA_StatusVector& aStatus,
                     TStrings* aErrorMessage, TStrings* aErrorCodes, Integer aSQLCode,
                     TStrings* aSQLMessage, TStrings* aSQL, bool& RaiseException);
  // True once the server defect has shown in this process.
  static bool FB_Bug_3343;

protected:
  static constexpr std::size_t KindCount = 5;
  // What the generated text of a prepared kind is built from besides the columns the dataset
  // prepared: while the statement stays prepared and these are the same, the text it holds is
  // the one GetSQLText would build again, so a row write runs it without building it.
  struct TGeneratedShape {
    TDA_UpdateMode Mode, InsertMode;
    bool Returning;
    TDA_Connection* Connection;
    TDA_Transaction* Transaction;
    TDA_Row* Row;
    Integer ColumnCount;
    String KeyRelation, CursorName;
    std::vector<String> KeyLinks;
    bool operator==(const TGeneratedShape&) const = default;
  };
  TGeneratedShape ShapeOf(TDA_UpdateKind Kind, TDA_Transaction* Tr) const;
  // Builds and prepares the generated text of a prepared kind for writes in Tr, unless the
  // statement holds it already; "Failed to generate ..." when there is nothing to write.
  void PrepareGenerated(TDA_UpdateKind Kind, TDA_Transaction* Tr);
  // Forgets the shape a kind's prepared generated text was built for.
  void ForgetGenerated(std::size_t Kind) { FGenerated[Kind].reset(); }
  TDA_Dataset* FDataset = nullptr;
  // No copy of the update modes is kept here: ModeOf reads the dataset's at every write, and
  // the shape of a prepared text (above) holds the mode it was built for, so a changed mode
  // builds and prepares the text again when it is next used.
  std::array<std::unique_ptr<TDA_StringList>, KindCount> FSQL;
  // Owned through the component ownership; cleared when they go.
  std::array<TDA_UpdateDSQL*, KindCount> FDSQL{};
  bool FUseReturningClause = true;
  std::array<TDA_UpdateDSQL*, KindCount> FRetryDSQL{};
  std::array<std::optional<TGeneratedShape>, KindCount> FGenerated;
  // The columns that are copies of one table column, found for the row's column list as it was
  // (compared at each use: a changed list seeks them again).
  struct TCopyGroups {
    std::vector<TDA_Column*> Columns;
    std::vector<std::vector<TDA_Column*>> Groups;
  };
  std::optional<TCopyGroups> FCopyGroups;
  const std::vector<std::vector<TDA_Column*>>& CopyGroups();
};
