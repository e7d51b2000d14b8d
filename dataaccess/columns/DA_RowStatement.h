// What rows and columns need of the statement that owns them, as one small interface.
//
// A statement (and the connection behind it) implements IDA_RowStatement and hands itself to
// the rows it owns; rows and columns never see the statement's class. Every operation has the
// answer of a statement without connection, settings or handlers, so an implementation
// overrides only what it has. Tests use a stub that fills the descriptor by hand.
#pragma once

#include "DA_BlobTransfer.h"
#include "DA_Header.h"
#include "DA_Utils.h"
#include "System.h"

class TObject;
class TStrings;
class TDA_StringList;
class TDA_Row;
class TDA_Column;
struct TDA_BlobNode;
struct ISC_ARRAY_DESC_V2;

enum TDA_RowType { rtParam, rtField, rtKey };
enum TDA_RowState { rsNone, rsUnmodified, rsModified };

enum TDA_ColumnTrimming {
  ctNone,
  ctNoneCheckLen,
  ctAll,
  ctAllCheckLen,
  ctBoth,
  ctBothCheckLen,
  ctLeft,
  ctLeftCheckLen,
  ctRight,
  ctRightCheckLen,
  ctSentence,
  ctSentenceCheckLen
};

// The per-column property lists of a statement (and of its connection).
enum TDA_FieldsListKind {
  flkAlignment,
  flkCharCase,
  flkDisplayFormat,
  flkDisplayLabel,
  flkGridLabel,
  flkGridTitleHint,
  flkDisplayWidth,
  flkEditMask,
  flkIndex,
  flkReadOnly,
  flkTrimming,
  flkVisible
};

// The schema cache's lists a column reads its schema flags and character set from.
enum TDA_ColumnSchemaList {
  cslPrimaryKeys,
  cslUniqueKeys,
  cslForeignKeys,
  cslDefaults,
  cslComputed,
  cslCharacterSetInfo,
  cslCharacterSetList,
  cslCollationList,
  cslBlobInfo
};

// Direction of the connection's column coding hook.
constexpr Integer DA_CodingDecode = 0;
constexpr Integer DA_CodingEncode = 1;

// What the session's blob comparison needs of one side: the session, the handles its blob is
// read through, and the statement's blob progress event.
struct TDA_BlobSide {
  TDA_SessionBase* Session = nullptr;
  isc_db_handle* Db = nullptr;
  isc_tr_handle* Tr = nullptr;
  TDA_BlobProgress Progress;
};

class IDA_RowStatement {
public:
  virtual ~IDA_RowStatement() = default;

  // The object that errors name as their sender.
  virtual TObject* RowSender() { return nullptr; }

  // Preparation state. Rows prepare their statement on demand when it is none of these.
  virtual bool RowStatementPrepared() { return true; }
  virtual bool RowStatementBusy() { return false; }  // preparing, unpreparing or destroying
  virtual void RowStatementPrepare() {}

  // Connection facts (defaults: no connection, dialect 3, version-1 descriptors).
  virtual bool HasConnection() { return false; }
  virtual Integer GetSQLDialect() { return 3; }
  virtual SmallInt SQLDAVersion() { return SQLDA_VERSION1; }
  virtual Integer ConnectionCharID() { return DA_CHARSET_NONE; }
  // Whether a character set goes without saying in a column's type: it is both the database's
  // default set and the connection's. Without a connection: the connection's set alone.
  virtual bool IsDefaultCharSet(const String& Name);
  // The connection's identifier form of a name (mkVarIdent): dialect 3 keeps a plain upper-case
  // name and double-quotes any other, lower dialects upper-case it. Empty stays empty.
  virtual String MakeVarIdent(const String& Name);
  // The connection's form of a name as written in SQL (mkIdent): trimmed, a quoted name stays as
  // written, a plain one is upper-cased (from dialect 3 quoted when it is a reserved word and the
  // session checks for them). Without a connection reserved words are not looked for.
  virtual String MakeIdent(const String& Name);

  // Describing a row: the statement fills variables 0 .. sqld-1 of the row's descriptor.
  virtual void SysDescribeVARList(TDA_Row* ARow) { (void)ARow; }
  virtual bool CombineDuplicateParams() { return true; }
  // The statement's field row (parameters of one name but different types take the type of the
  // field of that name); nullptr when it has none.
  virtual TDA_Row* FieldsRow() { return nullptr; }
  // Client-side columns: how many, and the description of the k-th into the given variable.
  virtual Integer CalculatedFieldCount() { return 0; }
  virtual void DescribeCalculatedVAR(TDA_Row* ARow, Integer K, Integer VarIndex) {
    (void)ARow;
    (void)K;
    (void)VarIndex;
  }
  virtual bool CalculateAllFields() { return false; }
  virtual void DoCalculateField(TDA_Row* ARow, TDA_Column* AColumn) {
    (void)ARow;
    (void)AColumn;
  }
  virtual bool GetCalculatingFields() { return false; }
  // The statement's and the connection's column-creation hooks; nullptr leaves the choice to
  // the type map. Exactly one of the two variables is given.
  virtual TDA_Column* CreateColumnHook(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                                       XSQLVAR_V2* V2) {
    (void)ARow;
    (void)AFieldNo;
    (void)V1;
    (void)V2;
    return nullptr;
  }
  // Writes a blob or array column's changed contents (ANode) to the database as a new blob and
  // puts its id into ANode->BlobID; BytesPerChar is that of the column's character set. The
  // column gives the variable (and an array column its array descriptors). Without a
  // statement that can write, "Unsupported operation".
  virtual void PutBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode, Integer BytesPerChar);
  // Parameter names of the prepared text, in order (for rows whose names the server did not
  // describe), and how many more input variables the server described than the text names.
  virtual TStrings* ParsedParamNames() { return nullptr; }
  // Splits a parameter name into relation, column and old-value reference status (empty for a
  // plain name). Without schema knowledge: the relation before the first "." outside quotes.
  virtual void ExtractParamName(const String& Name, String& RelName, String& ColName,
                                String& OldRefStatus);
  virtual Integer ExtraServerParamCount() { return 0; }
  // The select list's names as written, and the alias the FROM clause gives a relation.
  virtual TStrings* SysFieldNames() { return nullptr; }
  virtual String GetRelAliasByRelName(const String& RelName) { return RelName; }
  // Every alias the FROM clause gives a relation, in FROM order: a relation joined to itself
  // has one per occurrence. Without a FROM clause to read: none.
  virtual void GetRelAliasesByRelName(const String& RelName, TStrings* Aliases) {
    (void)RelName;
    Aliases->Clear();
  }
  // The relation the FROM clause names by an alias (or by its own name); empty when it names
  // none so, as for the base relation a derived table's column is described by.
  virtual String GetRelNameByRelAlias(const String& Alias) { return Alias; }
  // The alias (or name) of the FROM clause's first source, be it a relation, a procedure, a
  // derived table or a common table expression; empty without a FROM clause to read.
  virtual String GetFirstRelAlias() { return String(); }
  // The alias (or name) of every source of the FROM clause, in FROM order; none without a FROM
  // clause to read.
  virtual void GetRelAliases(TStrings* Aliases) { Aliases->Clear(); }

  // Values.
  virtual TDA_ColumnTrimming DefaultTrimming(TDA_Column* AColumn);
  // The statement's OnValidateField; raising undoes the write.
  virtual void ValidateField(TDA_Row* ARow, TDA_Column* AColumn) {
    (void)ARow;
    (void)AColumn;
  }
  // The connection's OnResolveBoolean: false when it has no handler.
  virtual bool HasResolveBoolean() { return false; }
  virtual bool ResolveBoolean(TDA_Column* AColumn, const String& Text, bool& Value) {
    (void)AColumn;
    (void)Text;
    (void)Value;
    return false;
  }
  // The connection's ColumnCoding entry for "REL.COL" (Found false when none) and its
  // OnColumnCoding event (false when not assigned).
  virtual String ColumnCodingEntry(const String& Link, bool& Found) {
    (void)Link;
    Found = false;
    return String();
  }
  virtual bool ColumnCoding(TDA_Column* AColumn, const String& Name, const String& Key,
                            Integer Direction, RawByteString& Bytes) {
    (void)AColumn;
    (void)Name;
    (void)Key;
    (void)Direction;
    (void)Bytes;
    return false;
  }
  // The connection's DefaultNoTrimming and DefaultNoLengthCheck (published defaults).
  virtual bool DefaultNoTrimming() { return false; }
  virtual bool DefaultNoLengthCheck() { return true; }

  // Attributes: the statement's and the connection's ColumnAttributes (nullptr when none).
  virtual TDA_StringList* ColumnAttributes() { return nullptr; }
  virtual TDA_StringList* ConnectionColumnAttributes() { return nullptr; }
  virtual bool DefaultNoCase() { return false; }
  virtual bool DefaultNoTrailing() { return false; }
  virtual bool FieldEntryDomainName() { return false; }
  virtual bool FieldEntrySQLType() { return false; }
  virtual String GetDomainName(const String& RelName, const String& SQLName) {
    (void)RelName;
    (void)SQLName;
    return String();
  }
  // One of the connection's schema lists (nullptr without a connected schema cache, and for the
  // cache's own cursors), and the table a prepared INSERT, UPDATE or DELETE writes (empty for
  // any other statement).
  virtual TDA_StringList* ColumnSchemaList(TDA_ColumnSchemaList List) {
    (void)List;
    return nullptr;
  }
  virtual String DMLTableName() { return String(); }
  // The default a stored procedure declares for one of its parameters (its DEFAULT_SOURCE
  // text), empty when it has none or there is no schema to ask; and whether the statement
  // executes a procedure on a database whose procedure parameters carry defaults.
  virtual String ProcParamDefaultSource(const String& ProcName, const String& ParamName) {
    (void)ProcName;
    (void)ParamName;
    return String();
  }
  virtual bool ExecutesProcedureWithDefaults() { return false; }

  // Layout: the statement's property lists (nullptr when it keeps none) and its reaction when
  // a column changed what the lists say.
  virtual TDA_StringList* FieldsList(TDA_FieldsListKind Kind) {
    (void)Kind;
    return nullptr;
  }
  virtual bool DisplayLabelNoUnderscores() { return false; }
  virtual void LayoutChange(TStrings* Changed) { (void)Changed; }
  // A column's trimming mode set from code: the word goes into the FieldsTrimming list under the
  // column's best field name with the list's change report off (the column takes the mode at
  // once, without a layout refresh), so that the next prepare and a stored form keep it.
  virtual void KeepTrimming(TDA_Column* AColumn, const String& Word);
  virtual bool GetColumnIsReadOnly(TDA_Column* AColumn) {
    (void)AColumn;
    return false;
  }
  virtual bool GetControlIsReadOnly(TDA_Column* AColumn) {
    (void)AColumn;
    return false;
  }
  // Datasets: whether the statement is one, its ordering links (nullptr when none), and its
  // announcement of a state change to its data sources.
  virtual bool IsDataset() { return false; }
  // A dataset that does not yet need to post: the first write into its field row starts
  // editing, which may reload the row buffer, so the column keeps the written value aside.
  virtual bool IsDatasetNotNeedingPost() { return false; }
  virtual TDA_StringList* OrderingLinks() { return nullptr; }
  virtual void SysStateChanged() {}
  // A column's controls changed their read-only answer (forced read-only, prevent states): the
  // data sources of the dataset whose columns these are hear a state change.
  virtual void ControlsStateChanged() { SysStateChanged(); }
  // Buffered datasets: re-read the row shown by a field row into its node's current record
  // (PutRecord of kind rbtCurRec), and how old that record may grow in milliseconds (0: read
  // once per node).
  virtual void LoadCurBuffer(TDA_Row* ARow) { (void)ARow; }
  virtual Cardinal CurBufferTimeout() { return 0; }
  // Blob and array contents: loads the value whose blob or array ID is in ANode into ANode
  // (statements read it from the server; the default raises, having nothing to read from).
  virtual void GetBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode);
  // The server's information about a stored blob (by its ID): false when there is nothing to
  // ask; a server error goes through the session's error handling (which raises unless a
  // handler prevents it) and also gives false.
  virtual bool GetBlobInfo(TDA_Column* AColumn, const ISC_QUAD& BlobID, Integer& MaxSegmentSize,
                           Integer& TotalSize, Integer& NumSegments, Integer& BlobType) {
    (void)AColumn;
    (void)BlobID;
    (void)MaxSegmentSize;
    (void)TotalSize;
    (void)NumSegments;
    (void)BlobType;
    return false;
  }
  // The side of a blob comparison for a column of this statement: the session, the
  // connection's handle, the handle of the statement's transaction for reading blobs (started
  // when needed) and the blob progress event of the column's descriptor version. False when
  // there is no session or connection to read through.
  virtual bool GetBlobSide(TDA_Column* AColumn, TDA_BlobSide& Side) {
    (void)AColumn;
    (void)Side;
    return false;
  }
  // The bounds of an array column, looked up in the database into the descriptor of the row's
  // version, a text element's length in characters of the column's declared length; false when
  // there is nothing to look them up in.
  virtual bool LookupArrayBounds(TDA_Column* AColumn, ISC_ARRAY_DESC* Desc1,
                                 ISC_ARRAY_DESC_V2* Desc2) {
    (void)AColumn;
    (void)Desc1;
    (void)Desc2;
    return false;
  }
  // A slice of a stored array read from the server (by its ID, with the descriptor of the row's
  // version) into Buffer, Size bytes given and on return the bytes read. Errors go through the
  // session's error handling and are raised. Without a server the default raises.
  virtual void GetArraySlice(TDA_Column* AColumn, const ISC_QUAD& ArrayID,
                             const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                             void* Buffer, Integer& Size);
  // Statement event to the data links (focus a column's control).
  virtual void ProcessLinkEvent(Integer AEvent, TDA_Column* AColumn) {
    (void)AEvent;
    (void)AColumn;
  }
};
