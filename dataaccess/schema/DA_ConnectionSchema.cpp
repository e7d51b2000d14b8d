// What the connection does through its schema cache and the schema routines: making the cache,
// the record-change broadcast into the cache's transaction, generator and sequence values, and
// the parameter-order test at connect. The cache reads through
// datasets of its own, so these members of the connection are kept with it, above the datasets.
#include "DA_Connection.h"
#include "DA_Schema.h"
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"
#include "DA_SchemaConsts.h"
#include "DA_TranComponent.h"
#include "ExceptionBoundary.h"

IDA_SchemaCache* TDA_Connection::SchemaCache() {
  if (!FSchemaCache && !ComponentState().Contains(csDestroying))
    FSchemaCache = std::make_unique<TDA_SchemaCache>(this);
  return FSchemaCache.get();
}

String TDA_Connection::SchemaCacheDir() { return SchemaCache()->LocalDir(); }

void TDA_Connection::SetSchemaCacheDir(const String& Value) { SchemaCache()->SetLocalDir(Value); }

void TDA_Connection::ProcessDMLCacheItem(const String& KeyFieldNames, const Variant& KeyFieldValues,
                                         Integer ItemType) {
  bool Process = true;
  if (FOnReceiveDMLCache)
    FOnReceiveDMLCache(this, KeyFieldNames, Process, ItemType, KeyFieldValues);
  if (Process)
    if (TDA_SchemaCache* C = SchemaCacheOf(this))
      C->Transaction()->AddDMLCacheItem(this, nullptr, ItemType, KeyFieldValues, KeyFieldNames);
}

namespace {
TDA_Transaction* ResolveTransaction(TDA_Connection* Cn, TDA_Component* aTrans) {
  if (aTrans != DA_NoTransaction) return dynamic_cast<TDA_Transaction*>(aTrans);
  TDA_Transaction* Tr = SchemaCacheOf(Cn)->Transaction();
  // Started also on a connection that is not connected: the start attaches it, as for any
  // transaction, instead of the value failing for want of an attachment.
  if (!Tr->Started()) Tr->SetStarted(true);
  return Tr;
}
}  // namespace

Int64 TDA_Connection::Gen_ID(const String& aGenerator, Int64 Increment, TDA_Component* aTrans) {
  Int64 Result = -1;
  TDA_Transaction* Tr = ResolveTransaction(this, aTrans);
  bool Ok = false;
  // Any failure on the way becomes the one error below; the original is reported, not lost.
  RunQuietly(u"TDA_Connection.Gen_ID",
             [&] { Ok = GetGeneratorValue(this, Tr, mkIdent(aGenerator), Increment, Result); });
  if (!Ok) throw EDA_StatementError(this, SDA_UnableToGetGeneratorValue);
  return Result;
}

Int64 TDA_Connection::NextValue(const String& aSequence, TDA_Component* aTrans) {
  TDA_ConnectCharacteristics Ch;
  if (Connected()) GetCharacteristics(Ch);
  if (Ch.dbFBVersion.empty() || Ch.dbServer_Major_Version < 2) return Gen_ID(aSequence, 1, aTrans);
  Int64 Result = -1;
  TDA_Transaction* Tr = ResolveTransaction(this, aTrans);
  bool Ok = false;
  RunQuietly(u"TDA_Connection.NextValue",
             [&] { Ok = GetNextValue(this, Tr, mkIdent(aSequence), Result); });
  if (!Ok) throw EDA_StatementError(this, SDA_UnableToGetSequenceValue);
  return Result;
}

bool TDA_Connection::AskOldParameterOrder() { return ::GetOldParameterOrder(this); }
