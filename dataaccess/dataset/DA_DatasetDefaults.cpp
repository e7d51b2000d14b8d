// Dataset: the server's column defaults (the DEFAULT clauses the schema cache knows) copied into
// DefaultValues as text.
#include "DA_Column.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_SchemaCache.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

void TDA_Dataset::ImportServerDefaults() {
  const bool WasPrepared = Prepared();
  if (!WasPrepared) Prepare();
  // A failure on the way still leaves an unprepared dataset unprepared; the failure is the one
  // the caller hears of.
  auto Unprep = OnScopeExit([this, WasPrepared] {
    if (WasPrepared || !Prepared()) return;
    try {
      Unprepare();
    } catch (Exception&) {
      ReportSwallowedException(u"TDA_Dataset.ImportServerDefaults");
    }
  });
  FDefaultValues->Clear();
  TDA_Connection* Cn = GetConnection();
  TDA_SchemaCache* Cache = Cn ? SchemaCacheOf(Cn) : nullptr;
  if (Cache) {
    TDA_StringList* Defaults = Cache->GetSchemaCacheItemList(sciDefaults);
    TDA_Row* Row = GetBufferFields();
    for (Integer i = 0; i < Row->ColumnCount(); ++i) {
      TDA_Column* C = Row->ColumnAt(i);
      // Only a column of a table has a DEFAULT clause; the list is keyed by relation and column.
      if (C->RelName().empty()) continue;
      const String Name = C->FullSQLName();
      const String Source = Defaults->GetLinkParamValue(Name, u"DV");
      if (!Source.empty()) FDefaultValues->SetLinkValue(Name, Source);
    }
  }
  Unprep.Dismiss();
  if (!WasPrepared) Unprepare();
}
