// Dataset: the server's column defaults (the DEFAULT clauses the schema cache knows) copied into
// DefaultValues as text, for one dataset or for every table of a connection.
#include "DA_BDataset.h"
#include "DA_Column.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

void TDA_Dataset::ImportServerDefaults() {
  const bool WasPrepared = Prepared();
  if (!WasPrepared) Prepare();
  // A failure on the way still leaves an unprepared dataset unprepared; the failure is the one
  // the caller hears of.
  auto Unprep = OnScopeExit([this, WasPrepared] {
    if (WasPrepared || !Prepared()) return;
    RunQuietly(u"TDA_Dataset.ImportServerDefaults", [this] { Unprepare(); });
  });
  FDefaultValues->Clear();
  TDA_Connection* Cn = GetConnection();
  IDA_SchemaCache* Cache = Cn ? Cn->SchemaCache() : nullptr;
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

void TDA_Dataset::ImportConnectionDefaults(TDA_Connection* Cn) {
  const bool WasConnected = Cn->Connected();
  if (!WasConnected) Cn->SetConnected(true);
  // A failure on the way still disconnects what was connected for the work; the failure is
  // the one the caller hears of.
  auto Disconnect = OnScopeExit([Cn, WasConnected] {
    if (WasConnected || !Cn->Connected()) return;
    RunQuietly(u"TDA_Connection.ImportServerDefaults", [Cn] { Cn->SetConnected(false); });
  });
  TDA_StringProperty* Defaults = Cn->ColumnSetting(TDA_Connection::csDefaultValues);
  Defaults->Clear();
  {
    // A buffered dataset, as every table reader of the program: its field rows are those a
    // settings query shows.
    auto Ds = std::make_unique<TDA_BDataset>(Cn);
    Ds->SetConnection(Cn);
    Cn->BeginBusy(true);
    auto Busy = OnScopeExit([Cn] { Cn->EndBusy(); });
    TDA_StringList Tables;
    if (IDA_SchemaCache* Cache = Cn->SchemaCache())
      Tables.Assign(Cache->GetSchemaCacheItemList(sciTableNames));
    for (Integer i = 0; i < Tables.Count(); ++i) {
      // The names come from the system tables, written as identifiers (mkVarIdent).
      Ds->SetSQLText(u"SELECT * FROM " + Tables.Strings(i));
      Ds->DefaultValues()->Clear();
      Ds->Prepare();
      Ds->ImportServerDefaults();
      for (Integer j = 0; j < Ds->DefaultValues()->Count(); ++j)
        Defaults->Add(Ds->DefaultValues()->Strings(j));
      Ds->Unprepare();
    }
  }
  Disconnect.Dismiss();
  if (!WasConnected) Cn->SetConnected(false);
}
