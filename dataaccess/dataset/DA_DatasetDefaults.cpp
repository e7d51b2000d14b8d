// Dataset: default values and generator values of a new row, and the server's column defaults
// (the DEFAULT clauses the schema cache knows) copied into DefaultValues as text, for one
// dataset or for every table of a connection.
//
// New-row values: GetColumnDefaultValue (dataset's DefaultValues, the connection's, its domain
// entry, else the server's DEFAULT read from the schema cache's sciDefaults), SysGetDefaultValues,
// SysGetGeneratorValues (through the statement's GeneratorValue; skipped without a connection),
// SysGetServerDefaults. The new row that calls them in order comes with editing.
#include "DA_BDataset.h"
#include "DA_Column.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_ParseEx.h"
#include "DA_UtilsTicks.h"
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
  SysGetServerDefaults(true);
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
    // Only the columns are read: no key links for the tables it walks.
    Ds->SetKeyLinksAutoDefine(false);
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
    // The end of the busy period runs the session's handler: its error reaches the caller.
    Busy.Run();
  }
  Disconnect.Dismiss();
  if (!WasConnected) Cn->SetConnected(false);
}

// ---- New-row values -----------------------------------------------------------------------------

namespace {

// The server's DEFAULT of a column, from the schema cache (keyed by relation and column): its
// field type code and its source text. False for a column without one.
bool ServerDefaultOf(TDA_Connection* Cn, TDA_Column* C, Integer& FldTyp, String& Source) {
  FldTyp = 0;
  Source.clear();
  IDA_SchemaCache* Cache = Cn ? Cn->SchemaCache() : nullptr;
  if (!Cache || C->RelName().empty()) return false;
  TDA_StringList* Defaults = Cache->GetSchemaCacheItemList(sciDefaults);
  const String Name = C->FullSQLName();
  if (Defaults->GetLinkIndex(Name) < 0) return false;
  FldTyp = StrToIntDef(Defaults->GetLinkParamValue(Name, u"FT"), 0);
  Source = Defaults->GetLinkParamValue(Name, u"DV");
  return !Source.empty();
}

// An entry of a name=value list by the column's full field name, else by its full SQL name.
bool FindColumnEntry(TDA_StringList* List, TDA_Column* C, String& Value) {
  if (!List || List->Count() == 0) return false;
  const String Field = C->FullFieldName(), Sql = C->FullSQLName();
  Integer I = List->GetLinkIndex(Field);
  if (I < 0 && Field != Sql) I = List->GetLinkIndex(Sql);
  if (I < 0) return false;
  Value = List->GetIndexValue(I);
  return true;
}

// "name[,increment]": the comma outside quoted parts, the name trimmed, the increment 1 when
// absent (a non-integer raises the conversion error).
void SplitGeneratorLink(const String& Value, String& Generator, Int64& Increment) {
  Char Quote = 0;
  std::size_t Comma = String::npos;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    const Char Ch = Value[i];
    if (Quote) {
      if (Ch == Quote) Quote = 0;
    } else if (Ch == u'"' || Ch == u'\'') {
      Quote = Ch;
    } else if (Ch == u',') {
      Comma = i;
      break;
    }
  }
  Generator = Trim(Value.substr(0, Comma));
  Increment = Comma == String::npos ? 1 : StrToInt64(Trim(Value.substr(Comma + 1)));
}

}  // namespace

bool TDA_Dataset::GetColumnDefaultValue(TDA_Column* AColumn, Variant& DefVal) {
  DefVal = Null();
  String Text;
  bool Found = FindColumnEntry(FDefaultValues.get(), AColumn, Text);
  TDA_Connection* Cn = GetConnection();
  if (!Found && Cn) {
    TDA_StringProperty* CnDefaults = Cn->ColumnSetting(TDA_Connection::csDefaultValues);
    Found = FindColumnEntry(CnDefaults, AColumn, Text);
    if (!Found && Cn->FieldEntryTypes().Contains(fetDomainName)) {
      const String Domain = AColumn->DomainName();
      const Integer I = Domain.empty() ? -1 : CnDefaults->GetLinkIndex(Domain);
      Found = I >= 0;
      if (Found) Text = CnDefaults->GetIndexValue(I);
    }
  }
  if (Found) {
    if (AlwaysCallMacroSubstitute() || OnMacroSubstitute()) {
      String Substituted;
      DoMacroSubstitute(Text, false, Substituted);
      Text = Substituted;
    }
    DefVal = Variant(Text);
    return true;
  }
  Integer FldTyp;
  String Source;
  if (!AColumn->IsDefaulted() || !ServerDefaultOf(Cn, AColumn, FldTyp, Source)) return false;
  const Variant V =
      GetDefaultValFromSource(Cn, Source, AColumn->IsNumeric(), AColumn->IsDateTime());
  if (!AColumn->IsBoolean()) {
    DefVal = V;
    return true;
  }
  // A boolean column reads the evaluated value as text: T/Y or 1 is true, F/N or 0 false,
  // anything else leaves it unassigned.
  const String B = UpperCase(Trim(VarToStr(V)));
  if (B == u"1" || (!B.empty() && (B[0] == u'T' || B[0] == u'Y')))
    DefVal = Variant(true);
  else if (B == u"0" || (!B.empty() && (B[0] == u'F' || B[0] == u'N')))
    DefVal = Variant(false);
  else
    DefVal = Unassigned();
  return true;
}

void TDA_Dataset::SysGetDefaultValues() {
  TDA_Row* Row = Fields();
  for (Integer i = 0; i < Row->ColumnCount(); ++i) {
    TDA_Column* C = Row->ColumnAt(i);
    if (C->IsBoolean()) {
      // A null boolean keeps the false form in its buffer.
      const bool WasNull = C->IsNull();
      C->SetAsBoolean(false);
      C->SetIsNull(WasNull);
    }
    Variant V;
    if (C->IsNull() && GetColumnDefaultValue(C, V)) C->SetAsVariant(V);
  }
}

void TDA_Dataset::SysGetGeneratorValues() {
  // A column is served while it is null or still holds its default value.
  const auto Served = [this](TDA_Column* C) {
    if (C->IsNull()) return true;
    Variant Def;
    return GetColumnDefaultValue(C, Def) && VarSameValueEx(C->GetAsVariant(), Def);
  };
  const auto Take = [this](TDA_Column* C, const String& Link) {
    String Generator;
    Int64 Increment;
    SplitGeneratorLink(Link, Generator, Increment);
    TDA_Connection* Cn = GetConnection();
    // Without a connection the column keeps its value; a failing server call propagates.
    if (!Cn || !Cn->Connected()) return;
    const Int64 V = GeneratorValue(Generator, Increment);
    C->SetAsInt64(V);
    if (C->IsNull()) {
      C->SetIsNull(false);
      C->SetAsInt64(V);
    }
  };
  for (Integer i = 0; i < FGeneratorLinks->Count(); ++i) {
    TDA_Column* C = FieldByName(FGeneratorLinks->GetIndexName(i));
    if (Served(C)) Take(C, FGeneratorLinks->GetIndexValue(i));
  }
  TDA_Connection* Cn = GetConnection();
  TDA_StringProperty* CnLinks = Cn ? Cn->ColumnSetting(TDA_Connection::csGeneratorLinks) : nullptr;
  if (!CnLinks || CnLinks->Count() == 0) return;
  TDA_Row* Row = Fields();
  for (Integer i = 0; i < Row->ColumnCount(); ++i) {
    TDA_Column* C = Row->ColumnAt(i);
    String Link;
    if (Served(C) && FindColumnEntry(CnLinks, C, Link)) Take(C, Link);
  }
}

void TDA_Dataset::SysGetServerDefaults(bool PreSetDefaults) {
  TDA_Connection* Cn = GetConnection();
  const bool Designing = ComponentState().Contains(csDesigning);
  TDA_Row* Row = Fields();
  for (Integer i = 0; i < Row->ColumnCount(); ++i) {
    TDA_Column* C = Row->ColumnAt(i);
    if (!Designing && !PreSetDefaults && !C->IsNull()) continue;
    Integer FldTyp;
    String Source;
    if (!ServerDefaultOf(Cn, C, FldTyp, Source)) continue;
    if (PreSetDefaults) {
      FDefaultValues->SetLinkValue(C->FullSQLName(), Source);
    } else if (!Designing) {
      // FLOAT, D_FLOAT and DOUBLE are numbers; the integer types only with a scale.
      const bool Numeric = FldTyp == 10 || FldTyp == 11 || FldTyp == 27 ||
                           ((FldTyp == 7 || FldTyp == 8 || FldTyp == 9 || FldTyp == 16) &&
                            C->SQLScale() != 0);
      C->SetAsVariant(GetDefaultValFromSource(Cn, Source, Numeric, C->IsDateTime()));
    }
  }
}
