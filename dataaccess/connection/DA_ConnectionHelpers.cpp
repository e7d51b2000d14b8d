// What the connection offers statements, datasets, columns and the search code: markers,
// comparisons, search hooks, boolean resolution, the record-change broadcast, generator values,
// identifier quoting and the schema cache.
#include "CodePages.h"
#include "DA_Column.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_ParseExIdent.h"
#include "DA_ParseWords.h"
#include "DA_SchemaCache.h"
#include "DA_SchemaConsts.h"
#include "DA_Utils.h"
#include "Guards.h"

void TDA_Connection::SetMacroBegin(const String& V) {
  const String T = Trim(V);
  FMacroBegin = T.empty() ? String(u"<") : V;
}

void TDA_Connection::SetMacroEnd(const String& V) {
  const String T = Trim(V);
  FMacroEnd = T.empty() ? String(u">") : V;
}

void TDA_Connection::SetAnnounceFocus(bool Value) {
  if (Value == FAnnounceFocus) return;
  FAnnounceFocus = Value;
  if (Value) SetFocus();
}

IDA_SchemaCache* TDA_Connection::SchemaCache() {
  if (!FSchemaCache && !ComponentState().Contains(csDestroying))
    FSchemaCache = std::make_unique<TDA_SchemaCache>(this);
  return FSchemaCache.get();
}

String TDA_Connection::SchemaCacheDir() { return SchemaCache()->LocalDir(); }

void TDA_Connection::SetSchemaCacheDir(const String& Value) { SchemaCache()->SetLocalDir(Value); }

namespace {
// The column's trimming rule applied to a text.
String ApplyTrimming(TDA_Column* Column, const String& S) {
  switch (Column ? Column->Trimming() : ctNone) {
    case ctAll:
    case ctAllCheckLen: {
      String R;
      for (Char C : S)
        if (C != u' ') R += C;
      return R;
    }
    case ctBoth:
    case ctBothCheckLen:
    case ctSentence:
    case ctSentenceCheckLen: return Trim(S);
    case ctLeft:
    case ctLeftCheckLen: return TrimLeft(S);
    case ctRight:
    case ctRightCheckLen: return TrimRight(S);
    default: return S;
  }
}

RawByteString SoundExBytes(SmallInt CharID, const String& S) {
  if (CharID == DA_CHARSET_OCTETS)
    return RawByteString(reinterpret_cast<const char*>(S.data()), S.size() * sizeof(Char));
  if (CharID == DA_CHARSET_UTF8) return StringToUtf8(S);
  if (CharID >= 0 && GetBytesPerChar(static_cast<Word>(CharID)) == 1) return StringToAnsi(S);
  return zozEncodeW(static_cast<Word>(CharID < 0 ? DA_CHARSET_NONE : CharID), S);
}
}  // namespace

Integer TDA_Connection::DoCompareText(TDA_Column* Column, const String& S1, const String& S2) {
  if (FOnCustomCompareText) return FOnCustomCompareText(this, Column, S1, S2);
  return AnsiCompareText(ApplyTrimming(Column, S1), ApplyTrimming(Column, S2));
}

Integer TDA_Connection::DoCompareStr(TDA_Column* Column, const String& S1, const String& S2) {
  if (FOnCustomCompareStr) return FOnCustomCompareStr(this, Column, S1, S2);
  if (S1.size() == 1 && S1[0] == 0) return 1;
  const String A = ApplyTrimming(Column, S1), B = ApplyTrimming(Column, S2);
  if (Column && !Column->GetNoCaseFieldname().empty()) return AnsiCompareText(A, B);
  return AnsiCompareStr(A, B);
}

void TDA_Connection::DoProcessSearchBuffer(TDA_Column* DA_Field, String& SearchBuffer,
                                           bool& DefaultHandling, TStrings* Macros,
                                           TStrings* Parameters, String& WhereClause) {
  if (FOnProcessSearchBuffer)
    FOnProcessSearchBuffer(this, DA_Field, SearchBuffer, DefaultHandling, Macros, Parameters,
                           WhereClause);
}

String TDA_Connection::GetMetaphone(const String& SourceStr, Integer WordLen) {
  return DoMetaphoneParse(SourceStr, WordLen);
}
String TDA_Connection::GetSoundEx(const String& SourceStr) { return DoSoundExParse(SourceStr); }
String TDA_Connection::GetSoundExMax(const String& SourceStr) {
  return DoSoundExMaxParse(SourceStr);
}

String TDA_Connection::DoMetaphoneParse(const String& SourceStr, Integer WordLen) {
  String R;
  if (FOnMetaphoneParse)
    FOnMetaphoneParse(this, SourceStr, R, WordLen);
  else
    R = metaph(SourceStr, WordLen);
  return R;
}

String TDA_Connection::DoSoundExParse(const String& SourceStr) {
  String R;
  if (FOnSoundExParse)
    FOnSoundExParse(this, SourceStr, R);
  else
    R = IntToStr(TC_SoundEx(SoundExBytes(FCharID, SourceStr)));
  return R;
}

String TDA_Connection::DoSoundExMaxParse(const String& SourceStr) {
  String R;
  if (FOnSoundExMaxParse)
    FOnSoundExMaxParse(this, SourceStr, R);
  else if (FOnSoundExParse)
    FOnSoundExParse(this, SourceStr, R);
  else
    R = IntToStr(TC_SoundExMax(SoundExBytes(FCharID, SourceStr)));
  return R;
}

bool TDA_Connection::DoResolveBoolean(TDA_Column* Column, const String& Value) {
  if (FOnResolveBoolean) return FOnResolveBoolean(Column, Value);
  throw EDA_Error(this, SDA_UnexpectedBoolean);
}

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
  if (!Tr->Started() && Cn->Connected()) Tr->SetStarted(true);
  return Tr;
}
}  // namespace

Int64 TDA_Connection::Gen_ID(const String& aGenerator, Int64 Increment, TDA_Component* aTrans) {
  Int64 Result = -1;
  TDA_Transaction* Tr = ResolveTransaction(this, aTrans);
  bool Ok = false;
  try {
    Ok = GetGeneratorValue(this, Tr, mkIdent(aGenerator), Increment, Result);
  } catch (Exception&) {
    Ok = false;
  }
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
  try {
    Ok = GetNextValue(this, Tr, mkIdent(aSequence), Result);
  } catch (Exception&) {
    Ok = false;
  }
  if (!Ok) throw EDA_StatementError(this, SDA_UnableToGetSequenceValue);
  return Result;
}

namespace {
bool CheckReserved(TDA_Connection* Cn) {
  TDA_Session* S = Cn->CheckSession(false) ? Cn->DA_Session() : nullptr;
  return S ? S->CheckForReservedTokens() : true;
}
}  // namespace

String TDA_Connection::mkIdent(const String& S) {
  return ::mkIdent(SQLDialect(), S, CheckReserved(this));
}
String TDA_Connection::mkFldLst(const String& S) {
  return ::mkFldLst(SQLDialect(), S, CheckReserved(this));
}
String TDA_Connection::mkVarIdent(const String& S) {
  return ::mkVARIdent(SQLDialect(), S, CheckReserved(this));
}

void TDA_Connection::ImportServerDefaults() {
  const bool WasConnected = Connected();
  if (!WasConnected) SetConnected(true);
  // A failure on the way still disconnects what was connected for the work; the failure is
  // the one the caller hears of.
  auto Disconnect = OnScopeExit([this, WasConnected] {
    if (WasConnected || !Connected()) return;
    try {
      SetConnected(false);
    } catch (Exception&) {
    }
  });
  TDA_StringProperty* Defaults = ColumnSetting(csDefaultValues);
  Defaults->Clear();
  {
    auto Ds = std::make_unique<TDA_Dataset>(this);
    Ds->SetConnection(this);
    BeginBusy(true);
    auto Busy = OnScopeExit([this] { EndBusy(); });
    TDA_StringList Tables;
    if (TDA_SchemaCache* Cache = SchemaCacheOf(this))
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
  if (!WasConnected) SetConnected(false);
}
