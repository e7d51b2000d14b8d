// What a connection asks of the components bound to it. Transactions, statements, datasets and
// connection links implement these (next to deriving from TDA_Component) and register with
// the connection through its Add/Remove calls; the connection and the session reach them only
// through these operations, so the connection stands before those classes exist.
#pragma once

#include "System.h"

class TDA_Connection;
class TDA_StringList;
class TStrings;

enum TDA_ConnectionEventType {
  cetBeforeAssignment,
  cetAfterAssignment,
  cetBeforeExecDDL,
  cetAfterExecDDL,
  cetConnectedChanged,
  cetBeforeCreateDatabase,
  cetAfterCreateDatabase,
  cetBeforeLoginPrompt,
  cetLoginPromptFailed,
  cetBeforeConnect,
  cetAfterConnect,
  cetBeforeDisconnect,
  cetAfterDisconnect,
  cetBeforeDropDatabase,
  cetAfterDropDatabase
};

// A transaction over one or more connections.
class IDA_ConnectionTransaction {
public:
  virtual ~IDA_ConnectionTransaction() = default;
  // Ends the transaction the way closing does (its own rules decide commit or rollback).
  virtual void Close() = 0;
  // The program is about to close the transaction under its datasets (a disconnect, a handle
  // swap): a dataset that would lose what it holds may refuse here (it raises), before
  // anything closed. Nothing to ask by default.
  virtual void AskDatasetsBeforeClose() {}
  // Forgets the connection (it is going away).
  virtual void SysRemoveConnection(TDA_Connection* AConnection) = 0;
  // Whether the transaction reports itself active.
  virtual bool GetTransactionIsActive() = 0;
  // The server connection under the transaction is gone.
  virtual void SetServerConnectionWasLost() = 0;
  // Binds the transaction to the connection (the internal transaction of a database).
  virtual void SetDA_Connection(TDA_Connection* AConnection) = 0;
  // Runs one SQL text at once in this transaction.
  virtual void ExecuteImmediate(const String& SQL, bool AllowDefault) = 0;
  virtual void SetAnnounceFocus(bool Value) = 0;
  virtual void SetFocus() = 0;
};

// A statement (datasets are statements too).
class IDA_ConnectionStatement {
public:
  virtual ~IDA_ConnectionStatement() = default;
  // Frees the statement's server handle (aForce: also while it is in use).
  virtual void SysDeallocate(bool aForce) = 0;
  // Whether the statement still holds a server handle.
  virtual bool GetHasStmtHandle() = 0;
  // Gives up its handle and takes a new one for the connection's new attachment.
  virtual void SysReallocate() = 0;
  // The prepare a statement streamed as prepared makes once its connection connected.
  virtual void SysPrepareAfterLoad() = 0;
  virtual void Unprepare() = 0;
  // The unprepare of a session cleaning up: nothing there can refuse it, so a statement that
  // asks before its program's unprepare (a cached dataset with pending changes) asks nothing.
  virtual void SysUnprepareForRelease() { Unprepare(); }
};

// A dataset.
class IDA_ConnectionDataset {
public:
  virtual ~IDA_ConnectionDataset() = default;
  virtual void Close() = 0;
  // The open a dataset streamed as active makes once its connection connected.
  virtual void SysOpenAfterLoad() = 0;
};

// A listener of connection events.
class IDA_ConnectionLinkClient {
public:
  virtual ~IDA_ConnectionLinkClient() = default;
  virtual void ProcessEvent(TDA_ConnectionEventType AEvent) = 0;
  // The connection goes away: the link forgets it.
  virtual void SetDA_Connection(TDA_Connection* AConnection) = 0;
};

// The lists of the schema cache, one system-table query each.
enum TDA_SchemaCacheItems {
  sciDomainNames,
  sciGeneratorNames,
  sciTableNames,
  sciViewNames,
  sciProcedureNames,
  sciConstraintNames,
  sciTriggerNames,
  sciIndexDefs,
  sciIndexNames,
  sciPrimaryKeys,
  sciUniqueKeys,
  sciForeignKeys,
  sciRequired,
  sciDefaults,
  sciComputed,
  sciFieldDomains,
  sciProcParamDomains,
  sciTableKeys,
  sciTableFields,
  sciTableFields2,
  sciStoredProcParams2,
  sciProcedureParams,
  sciRelationsByID,
  sciDatabaseSchemaVer,
  sciClientSchemaVer,
  sciCharacterSetList,
  sciCharacterSetInfo,
  sciCollationList,
  sciCollationInfo,
  sciBlobInfo
};
inline constexpr Integer DA_SchemaCacheItemCount = 30;

// The connection's schema cache (made by the schema unit, owned by the connection). The
// connection, its statements and datasets reach it only through these operations: the cache
// reads through datasets of its own, so it stands above them.
class IDA_SchemaCache {
public:
  virtual ~IDA_SchemaCache() = default;
  // Marks every cached list not current.
  virtual void InvalidateAllItems() = 0;
  // Deletes the local cache files (after a metadata change made through the connection).
  virtual void DeleteLocalFiles() = 0;
  // Frees the lookup cursors and rolls the cache's transaction back when it is started.
  virtual void FreeResources() = 0;
  // The session's flush: commits the cache's transaction when started, then FreeResources.
  virtual void FlushResources() = 0;
  virtual Integer GetCharIDFromCharSet(const String& Name) = 0;
  virtual String GetCharSetFromCharID(Integer CharID) = 0;
  // The list (loaded on first use); the cache keeps it.
  virtual TDA_StringList* GetSchemaCacheItemList(TDA_SchemaCacheItems Item) = 0;
  // The domain of a relation's column (or a procedure's parameter), empty when it has none.
  virtual void GetDomainName(const String& ARelation, const String& AName, String& ADomain) = 0;
  // The columns of a table or view, in their order.
  virtual void GetTableFields(const String& TableName, TStrings* AFields) = 0;
  // A procedure parameter's attributes (DEFAULT_SOURCE=its declared default), as link values.
  virtual void GetProcParamAttr(const String& AProcName, const String& AParamName,
                                TStrings* List) = 0;
  // Splits a parameter name into relation, column and old-value reference status; with
  // UseSchemaData the OLD_ prefix form is checked against the cached tables and columns.
  virtual void ExtractParamName(const String& aParamName, String& aRelName, String& aColName,
                                String& aOldRefStatus, bool UseSchemaData) = 0;
  virtual String LocalDir() const = 0;
  virtual void SetLocalDir(const String& Value) = 0;
};
