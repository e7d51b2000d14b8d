// The schema cache of a connection: thirty name=value lists of metadata, each filled on first
// use by one system-table query and kept until invalidated, optionally mirrored in local files
// that stay valid while the database's version table says so; lookups on top of the lists
// (domains, keys, columns, procedure parameters, character sets) with small cursors of their
// own; and the split of old-value parameter names.
//
// Files: DA_SchemaCache.cpp (lists, local files, version table, transaction), DA_SchemaLookups.cpp
// (lookups and the raw cursor), DA_SchemaParamNames.cpp (old-value parameter names).
#pragma once

#include <array>
#include <memory>

#include "Classes.h"
#include "DA_ConnectionClients.h"
#include "DA_Schema.h"
#include "DA_StringList.h"

class TDA_Dataset;
class TDA_TransactionInternal;

using TDA_SchemaCacheItemsSet = Set<TDA_SchemaCacheItems>;

class TDA_SchemaCache;

// A light cursor: one statement with fixed input and output descriptors, fetching one row
// through the client API on the cache's transaction.
class TDA_SchemaRawCursor : public TObject {
  MORVELT_CLASS(TDA_SchemaRawCursor, TObject)
public:
  explicit TDA_SchemaRawCursor(TDA_SchemaCache* aSchemaCache);
  ~TDA_SchemaRawCursor() override;
  bool PrepareCursor(const String& aSQL, Integer InVar, Integer OutVar);
  void UnprepareCursor();
  bool Prepared() const { return FStHdl != 0; }
  void SetCursorParamValue(Integer aIndex, const String& aValue);
  String GetCursorParamValue(Integer aIndex);
  String GetCursorFieldValue(Integer aIndex);
  bool FetchSingle();
  const String& PreparedSQL() const { return FPreparedSQL; }

private:
  TDA_SchemaCache* FSchemaCache;
  isc_stmt_handle FStHdl = 0;
  XSQLDA* FPIn_DA = nullptr;
  XSQLDA* FPOut_DA = nullptr;
  SmallInt FInBufLen = 0, FOutBufLen = 0;
  std::unique_ptr<char[]> FInBufPtr, FOutBufPtr;
  String FPreparedSQL;
};

class TDA_SchemaCache : public TPersistent, public IDA_SchemaCache {
  MORVELT_CLASS(TDA_SchemaCache, TPersistent)
public:
  explicit TDA_SchemaCache(TDA_Connection* AConnection);
  ~TDA_SchemaCache() override;

  TDA_TransactionInternal* Transaction() const { return FTransaction; }
  TDA_Connection* GetConnection() const;
  TDA_StringList* GetSchemaCacheList(Integer Item);
  TDA_StringList* GetSchemaCacheItemList(TDA_SchemaCacheItems Item) override {
    return GetSchemaCacheList(static_cast<Integer>(Item) & 0x7FFFFFFF);
  }
  bool IsItemValid(TDA_SchemaCacheItems Item) const { return FValidInfoFlags.Contains(Item); }
  void LoadRelationsByIDInfo() { GetSchemaCacheList(sciRelationsByID); }
  void InvalidateAllItems() override;
  void DeleteLocalFiles() override;
  void FreeResources() override;
  void FlushResources() override;
  String LocalDir() const override { return FLocalDir; }
  void SetLocalDir(const String& Value) override;
  // The database file's base name (no folder, no extension).
  String GetGDBFilename();
  // A list's local file, in a folder of the base name and a hash of the server (when any) and
  // the whole database path, so two databases of one file name never share their files.
  String GetLocalFileName(Integer Item);
  static String GetSchemaCacheItemName(Integer Item);
  Integer GetIdentifierLength();
  // Creates and fills the version table when missing. PUBLIC may read it (every user's cache
  // checks it); every right on it goes to PUBLIC only when GrantSchemaVersionToPublic is set.
  void CheckSchemaVersionTable();
  static bool GrantSchemaVersionToPublic;
  void CheckTransactionEnded();
  void DoHandleError(TObject* Sender, ISC_STATUS ErrCode, TStrings* ErrorMessage,
                     TStrings* ErrorCodes, Integer SQLCode, TStrings* SQLMessage, TStrings* SQL,
                     bool& RaiseException);
  // How many list queries ran (tests watch the cache answer from memory or from files).
  Integer LoadCount() const { return FLoadCount; }

  // ---- Lookups ------------------------------------------------------------------------------
  void GetDomainName(const String& ARelation, const String& AName, String& ADomain) override;
  void GetTableKeys(const String& TableName, TStrings* AKeys, Integer Offset);
  void GetTableFields(const String& TableName, TStrings* AFields) override;
  void GetProcedureParamNames(const String& AProcName, bool AParamInput, TStrings* List);
  void GetProcParamAttr(const String& AProcName, const String& AParamName,
                        TStrings* List) override;
  Integer GetCharIDFromCharSet(const String& Name) override;
  String GetCharSetFromCharID(Integer CharID) override;
  TDA_Dataset* GetTableKeyCursor();
  TDA_Dataset* GetTableFieldsCursor();
  TDA_Dataset* GetFieldSourceCursor();
  TDA_Dataset* GetDomainSourceCursor();
  TDA_Dataset* GetProcedureParamsCursor();
  TDA_Dataset* GetProcParamsAttrCursor();
  String GetDefaultFieldName(const String& Prefix);
  Integer GetMaxDefaultLength();
  void LoadMaxDefaultLength();
  bool GetCanCastDefaultValuesToVarChar() const { return false; }
  // How many lookup queries ran.
  Integer LookupCount() const { return FLookupCount; }

  // ---- Old-value parameter names ---------------------------------------------------------
  void ExtractParamName(const String& aParamName, String& aRelName, String& aColName,
                        String& aOldRefStatus, bool UseSchemaData) override;

private:
  friend class TDA_SchemaRawCursor;
  bool IsLocalFileCurrent(Integer Item);
  void WriteLocalFile(Integer Item);
  void FillList(Integer Item, TDA_StringList* List);
  TDA_Dataset* MakeLookupCursor(const String& Suffix, std::initializer_list<const char16_t*> Lines);
  void ClassifyName(String& N, bool IsRelation, bool RelationGiven, String& Status,
                    bool UseSchemaData, const String& RelName);

  TDA_TransactionInternal* FTransaction = nullptr;  // owned (component owner: the connection)
  TDA_SchemaCacheItemsSet FValidInfoFlags;
  std::array<std::unique_ptr<TDA_StringCache>, DA_SchemaCacheItemCount> FValueLists;
  std::unique_ptr<TDA_SchemaRawCursor> FDomNameCurRC, FDomNameCurPP;
  TDA_Dataset *FTableKeyCursor = nullptr, *FTableFieldsCursor = nullptr,
              *FFieldSourceCursor = nullptr, *FDomainSourceCursor = nullptr,
              *FProcedureParamsCursor = nullptr, *FProcParamsAttrCursor = nullptr;
  String FLocalDir;
  Integer FMaxDefaultLength = -1;
  Integer FLoadCount = 0;
  Integer FLookupCount = 0;
};

// The cache of a connection (made on first use); nullptr without a connection.
TDA_SchemaCache* SchemaCacheOf(TDA_Connection* Cn);
