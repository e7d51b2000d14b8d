// Columns: construction and identity, character sets, NULL state, old and current values,
// copying, flags, widths and the write bracket.
#include "DA_Column.h"

#include "DA_NodeRecord.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "CodePages.h"
#include "DA_ColumnBlob.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_Parse.h"
#include "DA_StringList.h"
#include "DA_UtilsTicks.h"
#include "Guards.h"
#include "StringLists.h"
#include "SysUtils.h"

namespace {

// The nullable bit is masked off, so a nullable VARCHAR counts too.
bool IsVarChar(SmallInt T) { return (T & ~1) == SQL_VARYING; }

}  // namespace

// A missing indicator reads as 0 (not NULL); callers that need NULL for it check the pointer
// first.
SmallInt TDA_Column::ReadInd(const Byte* P) {
  SmallInt V = 0;
  if (P) std::memcpy(&V, P, sizeof V);
  return V;
}

void TDA_Column::WriteInd(Byte* P, SmallInt V) {
  if (P) std::memcpy(P, &V, sizeof V);
}

// Only one descriptor version is kept: V2 is used only when V1 is null.
TDA_Column::TDA_Column(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1)
    : FRow(ARow), FFieldNo(AFieldNo), FPXSQLVAR_V1(V1), FPXSQLVAR_V2(V1 ? nullptr : V2) {
  const TDA_VarRef V = Var();
  FSQLName = RawIdent(V.SQLName(), true);
  FRelName = RawIdent(V.RelName(), false);
  FOwnerName = RawIdent(V.OwnName(), false);
  FFieldName = RawIdent(V.AliasName(), false);
  IDA_RowStatement* St = Statement();
  // Under dialects below 3 a column without an alias is named by its number: field 3 becomes
  // COLUMN3.
  if (FFieldName.empty() && St && St->GetSQLDialect() < 3)
    FFieldName = u"COLUMN" + IntToStr(AFieldNo);
  // Key rows never admit NULL; other rows take the nullable bit the server described.
  FNativeIsNullable = FRow && FRow->RowType() != rtKey && (V.sqltype() & 1) != 0;
  // A parameter always admits NULL, whatever bit the server described: the row gives every
  // parameter variable the nullable bit when it clears its buffers, and a parameter must be
  // able to take NULL from an empty text (":P IS NULL" filters rely on it). Taking the
  // described bit would make an emptied parameter 0 or '' instead, and mark it required.
  if (FRow && FRow->RowType() == rtParam) FNativeIsNullable = true;

  FBlankIsNull = GetIsAttributeSet(u"BLANKISNULL");
  FIsBoolean = GetIsAttributeSet(u"BOOLEAN");
  FColAttr_NOTREQUIRED = GetIsAttributeSet(u"NOTREQUIRED");
  FColAttr_REQUIRED = GetIsAttributeSet(u"REQUIRED");
  if (FIsBoolean) {
    const String P = Trim(GetAttributeParams(u"BOOLEAN"));
    const Integer Comma = Pos(u',', P);
    // Comma > 1 needs text before the first comma. For "Y, N ,U" true is "Y", false " N " and
    // unknown "U", and the false value is then trimmed to "N". A value that is only blanks keeps
    // its blanks.
    if (Comma > 1) {
      FBooleanTrue = Copy(P, 1, Comma - 1);
      FBooleanFalse = Copy(P, Comma + 1);
      const Integer Comma2 = Pos(u',', FBooleanFalse);
      if (Comma2 > 1) {
        FBooleanUnknown = Copy(FBooleanFalse, Comma2 + 1);
        FBooleanFalse = Copy(FBooleanFalse, 1, Comma2 - 1);
      }
      for (String* T : {&FBooleanTrue, &FBooleanFalse, &FBooleanUnknown})
        if (!Trim(*T).empty()) *T = Trim(*T);
    }
  } else {
    // Without a BOOLEAN attribute, only a native boolean type makes the column boolean.
    FIsBoolean = IsSQLBoolean();
  }
  // Numbers align right, everything else left, and booleans are centred whatever their type.
  switch (BaseType()) {
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_QUAD:
    case SQL_INT64: FAlignment = taRightJustify; break;
    default: FAlignment = taLeftJustify;
  }
  if (FIsBoolean) FAlignment = taCenter;
  // The constructor's own layout step (descendants re-run theirs when they add to it).
  TDA_Column::SysLayoutChanged();
}

TDA_Column::~TDA_Column() = default;

// Decodes a name from the descriptor's bytes; an empty name stays empty without any lookup.
String TDA_Column::RawIdent(const RawByteString& Bytes, bool IsSQLName) {
  if (Bytes.empty()) return String();
  IDA_RowStatement* St = Statement();
  const Word ID = static_cast<Word>(St ? St->ConnectionCharID() : DA_CHARSET_NONE);
  // Names decode through the connection's character set; single-byte sets through their own
  // page (the same table as the values).
  String Name = zozDecodeA(ID, Bytes);
  // Only the SQL name maps DB_KEY to RDB$DB_KEY; aliases and relation names are kept as they are.
  if (IsSQLName && CompareLinkIdentifier(Name, u"DB_KEY") == 0) return u"RDB$DB_KEY";
  return St ? St->MakeVarIdent(Name) : Name;
}

bool TDA_Column::IsSQLBoolean() const {
  const SmallInt T = BaseType();
  return T == DA_SQL_BOOLEAN16 || T == DA_SQL_BOOLEAN;
}

// A VARCHAR adds its two-byte length prefix: sqllen 10 gives 12. A negative sqllen counts as 0.
std::size_t TDA_Column::DataSize() const {
  const SmallInt Len = SQLLen();
  return static_cast<std::size_t>(std::max<SmallInt>(Len, 0)) + (IsVarChar(SQLType()) ? 2u : 0u);
}

void TDA_Column::SysLayoutChanged() {
  IDA_RowStatement* St = Statement();
  if (St && St->FieldEntryDomainName()) FDomainName = GetAttributeParams(u"DOMAIN");
  // A DATE column keeps a date format once it has one; other types take theirs only from the
  // NOTIME attribute, which may be empty.
  if (BaseType() == SQL_TYPE_DATE) {
    if (FDateOnlyFmt.empty())
      FDateOnlyFmt = !FDisplayFormat.empty() ? FDisplayFormat : FormatSettings.ShortDateFormat;
  } else {
    FDateOnlyFmt = GetAttributeParams(u"NOTIME");
  }
  bool IsSet = false;
  String Param;
  GetAttributeParamsEx(u"NODATE", IsSet, Param);
  FTimeOnlyFmt = Param;
  // NODATE with no parameter falls back to the display format, then to the short time format.
  if (IsSet && Param.empty())
    FTimeOnlyFmt = !FDisplayFormat.empty() ? FDisplayFormat : FormatSettings.ShortTimeFormat;
  FColAttr_NOTREQUIRED = GetIsAttributeSet(u"NOTREQUIRED");
  FColAttr_REQUIRED = GetIsAttributeSet(u"REQUIRED");
}

// ---------------------------------------------------------------------------------------------
// Names

String TDA_Column::RelName() const {
  // For parameters, an old-ref status holding both "_" and "r" puts OLD_ before the relation name.
  if (FRow && FRow->RowType() == rtParam && Pos(u'_', FParamNameOldRefStatus) > 0 &&
      Pos(u'r', FParamNameOldRefStatus) > 0)
    return u"OLD_" + FRelName;
  return FRelName;
}

String TDA_Column::FieldName() const {
  // With "_" but no "r" the OLD_ prefix goes on the field name instead, so only one of the two
  // names ever carries it.
  if (FRow && FRow->RowType() == rtParam && Pos(u'_', FParamNameOldRefStatus) > 0 &&
      Pos(u'r', FParamNameOldRefStatus) == 0)
    return u"OLD_" + FFieldName;
  return FFieldName;
}

String TDA_Column::FullFieldName() const {
  const String F = FieldName();
  // Only a column that is not aliased (its field name equals its SQL name) is qualified by the
  // relation alias.
  if (F == FSQLName) {
    const String R = RelAliasName();
    if (!R.empty()) return R + u"." + F;
  }
  return F;
}

String TDA_Column::FullSQLName() const {
  const String R = RelName();
  if (!FSQLName.empty() && !R.empty()) return R + u"." + FSQLName;
  return FSQLName;
}

String TDA_Column::BestFieldName() const {
  // Names are qualified only when the row draws on two or more relations.
  return FRow && FRow->RelationCount() >= 2 ? FullFieldName() : FieldName();
}

String TDA_Column::DomainName() {
  // A found domain is cached; an empty answer is looked up again on every call.
  if (!FDomainName.empty()) return FDomainName;
  IDA_RowStatement* St = Statement();
  // Only table columns of field rows are looked up; calculated columns and names starting with
  // RDB$ have no user domain.
  if (St && FRow && FRow->RowType() == rtField && !IsCalculated() &&
      !StartsStr(u"RDB$", FieldName()))
    FDomainName = St->GetDomainName(RelName(), FSQLName);
  return FDomainName;
}

String TDA_Column::BDEFieldName() {
  // The row names all its columns for the BDE at once, the first time one of these names is asked.
  if (FRow && !FRow->BDENamesValid()) FRow->NameVARListForBDE();
  return FBDEFieldName;
}

String TDA_Column::DBFFieldName() {
  if (FRow && !FRow->BDENamesValid()) FRow->NameVARListForBDE();
  return FDBFFieldName;
}

bool TDA_Column::ColIdentMatches(const String& AName) const {
  // A name matches when it equals any of the three forms under link-identifier comparison, so both
  // EMP.NAME and NAME find the column.
  return CompareLinkIdentifier(AName, FullFieldName()) == 0 ||
         CompareLinkIdentifier(AName, FullSQLName()) == 0 ||
         CompareLinkIdentifier(AName, FieldName()) == 0;
}

// ---------------------------------------------------------------------------------------------
// Character sets. Without the schema cache the descriptor decides: CHAR and VARCHAR carry their
// set in the low byte of sqlsubtype.

Integer TDA_Column::GetCharID() {
  IDA_RowStatement* St = Statement();
  // -1 means unknown: there is no connection to tell, or the type is not text.
  if (!St || !St->HasConnection()) return -1;
  const SmallInt T = BaseType();
  // The low byte of sqlsubtype is the character set and the high byte the collation: 772 gives set
  // 4 and collation 3.
  if (T == SQL_TEXT || T == SQL_VARYING) return SQLSubType() % 256;
  if (T == SQL_BLOB && SQLSubType() == 1) {
    const Integer C = St->ConnectionCharID();
    // A text blob takes the connection's set; only when that is 0 does it fall back to the
    // column's native set.
    return C != 0 ? C : GetNativeCharID();
  }
  return -1;
}

Integer TDA_Column::CollateID() {
  const SmallInt T = BaseType();
  if (T == SQL_TEXT || T == SQL_VARYING) return SQLSubType() / 256;
  if (T == SQL_BLOB && SQLSubType() == 1) {
    // A text blob's descriptor carries no collation: the table column's entry says it.
    IDA_RowStatement* St = Statement();
    TDA_StringList* Info = St ? St->ColumnSchemaList(cslCharacterSetInfo) : nullptr;
    // Without the schema list or a table column behind it the collation is unknown (-1); text that
    // is not a number gives -1 too.
    if (!Info || FRelName.empty() || FSQLName.empty()) return -1;
    const String CO = Info->GetLinkParamValue(FRelName + u"." + FSQLName, u"CO");
    Integer Id = -1;
    return TryStrToInt(Trim(CO), Id) ? Id : -1;
  }
  return -1;
}

String TDA_Column::Collation() {
  IDA_RowStatement* St = Statement();
  TDA_StringList* L = St ? St->ColumnSchemaList(cslCollationList) : nullptr;
  if (!L) return String();
  // The collation list is keyed "charset.collation", for example "4.3".
  return L->GetLinkParamValue(IntToStr(GetCharID()) + u"." + IntToStr(CollateID()), u"CL");
}

Integer TDA_Column::GetCodepage() {
  const Integer ID = GetCharID();
  // An unknown set falls back to the system's ANSI code page.
  return ID < 0 ? static_cast<Integer>(SystemAnsiCodePage())
                : GetCodepageFromCharID(static_cast<Word>(ID));
}

String TDA_Column::CharSetInfoLink() {
  IDA_RowStatement* St = Statement();
  // Parameters of a statement without a connection set, and blob or array parameters, look up
  // their set through the DML table.
  if (FRelName.empty() && FRow && FRow->RowType() == rtParam && St &&
      (BaseType() == SQL_ARRAY || BaseType() == SQL_BLOB || St->ConnectionCharID() == 0)) {
    // A parameter of INSERT, UPDATE or DELETE writes a column of the statement's table; the
    // server names neither, so the parameter's own name stands for the column.
    const String Rel = St->DMLTableName();
    const String Col = FSQLName.empty() ? FFieldName : FSQLName;
    if (!Rel.empty() && !Col.empty()) return Rel + u"." + Col;
  }
  if (!FRelName.empty() && !FSQLName.empty()) return FRelName + u"." + FSQLName;
  return FFieldName;
}

bool TDA_Column::GetCharSetFromSchema() {
  IDA_RowStatement* St = Statement();
  TDA_StringList* Info = St ? St->ColumnSchemaList(cslCharacterSetInfo) : nullptr;
  if (!Info) return false;
  const String Link = CharSetInfoLink();
  // Without an entry for this column the schema cache does not decide, and the descriptor is used
  // instead.
  if (Link.empty() || Info->GetLinkIndex(Link) < 0) return false;
  Integer CS = -1, CO = -1, CL = 0;
  // The set number is required; a missing or bad collation only leaves CO at -1.
  if (!TryStrToInt(Trim(Info->GetLinkParamValue(Link, u"CS")), CS)) return false;
  if (!TryStrToInt(Trim(Info->GetLinkParamValue(Link, u"CO")), CO)) CO = -1;
  FNativeCharID = CS;
  FNativeCollateID = static_cast<SmallInt>(CO);
  const SmallInt T = BaseType();
  if (T == SQL_TEXT || T == SQL_VARYING) {
    if (!TryStrToInt(Trim(Info->GetLinkParamValue(Link, u"CL")), CL)) CL = 0;
    if (CL < 1) {
      const Integer Bpc = GetBytesPerChar(static_cast<Word>(CS));
      // Without a character length in the schema, it comes from the byte length: 40 bytes in a
      // 4-byte set give 10 characters, and 41 bytes (not divisible) stay 41.
      CL = Bpc > 0 && SQLLen() % Bpc == 0 ? SQLLen() / Bpc : SQLLen();
    }
    FNativeCharLen = CL;
  } else {
    FNativeCharLen = 0;
  }
  TDA_StringList* Sets = St->ColumnSchemaList(cslCharacterSetList);
  FNativeCharSet = Sets ? Sets->GetLinkParamValue(IntToStr(CS), u"CS") : String();
  return true;
}

Integer TDA_Column::GetNativeCharID() {
  // -1 means not loaded yet. A type that none of the branches below handles keeps -1, so for it
  // the lookup runs again on every call.
  if (FNativeCharID != -1) return FNativeCharID;
  if (GetCharSetFromSchema()) return FNativeCharID;
  const SmallInt T = BaseType();
  if (T == SQL_TEXT || T == SQL_VARYING) {
    // DB_KEY is raw bytes, so it gets OCTETS and one character per byte.
    if (FSQLName == u"RDB$DB_KEY") {
      FNativeCharID = DA_CHARSET_OCTETS;
      FNativeCollateID = 0;
      FNativeCharSet = u"OCTETS";
      FNativeCharLen = SQLLen();
    } else {
      FNativeCharID = SQLSubType() % 256;
      FNativeCollateID = static_cast<SmallInt>(SQLSubType() / 256);
      // The schema's list names the set and its width; the built-in table stands in without it.
      IDA_RowStatement* St = Statement();
      TDA_StringList* Sets = St ? St->ColumnSchemaList(cslCharacterSetList) : nullptr;
      const String Id = IntToStr(FNativeCharID);
      Integer Bpc = 0;
      if (Sets && Sets->GetLinkIndex(Id) >= 0) {
        FNativeCharSet = Sets->GetLinkParamValue(Id, u"CS");
        if (!TryStrToInt(Trim(Sets->GetLinkParamValue(Id, u"BT")), Bpc)) Bpc = 0;
      } else {
        FNativeCharSet = GetCharSetFromCharID(static_cast<Word>(FNativeCharID));
      }
      // A set known to neither the schema list nor the built-in table is named NONE.
      if (FNativeCharSet.empty()) FNativeCharSet = u"NONE";
      if (Bpc <= 0) Bpc = GetBytesPerChar(static_cast<Word>(FNativeCharID));
      FNativeCharLen = Bpc > 0 && SQLLen() % Bpc == 0 ? SQLLen() / Bpc : SQLLen();
    }
  } else if (T == SQL_BLOB && SQLSubType() == 1) {
    IDA_RowStatement* St = Statement();
    FNativeCharID = St && St->HasConnection() ? St->ConnectionCharID() : 0;
    FNativeCharSet = GetCharSetFromCharID(static_cast<Word>(FNativeCharID));
    FNativeCollateID = 0;
    const Integer Bpc = GetBytesPerChar(static_cast<Word>(FNativeCharID));
    FNativeCharLen = Bpc > 0 && SQLLen() % Bpc == 0 ? SQLLen() / Bpc : SQLLen();
  }
  return FNativeCharID;
}

Integer TDA_Column::GetNativeCollateID() {
  // Loads the native character fields first; the same holds for the getters that follow.
  GetNativeCharID();
  return FNativeCollateID;
}

String TDA_Column::GetNativeCharSet() {
  GetNativeCharID();
  return FNativeCharSet;
}

Integer TDA_Column::GetNativeCharLen() {
  GetNativeCharID();
  return FNativeCharLen;
}

void TDA_Column::GetColumnCodingInfo(String& AName, String& AKey) {
  AName.clear();
  AKey.clear();
  IDA_RowStatement* St = Statement();
  // Both names are cleared first, so every early return leaves them empty.
  if (!St || FRelName.empty() || FSQLName.empty()) return;
  bool Found = false;
  const String Value = St->ColumnCodingEntry(FRelName + u"." + FSQLName, Found);
  if (!Found) return;
  // An entry that exists but is blank means the default coding.
  if (Trim(Value).empty()) {
    AName = u"<default>";
    return;
  }
  // The entry splits at the first comma that getLitSafePos finds: the part before it is the name
  // and the rest is the key.
  const Integer Comma = getLitSafePos(u',', Value, 1, true, true);
  if (Comma > 0) {
    AName = stLitCriteria(Trim(Copy(Value, 1, Comma - 1)), u'"', false);
    AKey = Trim(Copy(Value, Comma + 1));
  } else {
    AName = stLitCriteria(Trim(Value), u'"', false);
  }
}

String TDA_Column::GetSQLTypeSource(bool BaseTypeOnly) {
  // Scales are stored negative: scale -2 on INTEGER gives DECIMAL( 9, 2 ).
  const String S = IntToStr(-SQLScale());
  const Integer N = GetNativeCharLen();
  const bool Scaled = SQLScale() != 0;
  String R;
  bool Text = false;
  switch (BaseType()) {
    case SQL_VARYING:
      R = u"VARCHAR( " + IntToStr(N) + u" )";
      Text = true;
      break;
    case SQL_TEXT:
      // CHAR in ISO8859_1 is written as NCHAR, and below no CHARACTER SET is added for it.
      R = (FCharSet == u"ISO8859_1" ? u"NCHAR( " : u"CHAR( ") + IntToStr(N) + u" )";
      Text = true;
      break;
    case SQL_DOUBLE: R = Scaled ? u"NUMERIC( 15, " + S + u" )" : String(u"DOUBLE PRECISION"); break;
    case SQL_FLOAT: R = Scaled ? u"NUMERIC( 9, " + S + u" )" : String(u"FLOAT"); break;
    case SQL_LONG: R = Scaled ? u"DECIMAL( 9, " + S + u" )" : String(u"INTEGER"); break;
    case SQL_SHORT: R = Scaled ? u"DECIMAL( 4, " + S + u" )" : String(u"SMALLINT"); break;
    case SQL_TIMESTAMP: {
      IDA_RowStatement* St = Statement();
      R = St && St->GetSQLDialect() < 3 ? u"DATE" : u"TIMESTAMP";
      break;
    }
    case SQL_QUAD:
    case SQL_INT64:
      // An INT64 with scale 0 and subtype 0 is BIGINT; subtype 1 means NUMERIC, any other subtype
      // DECIMAL.
      if (!Scaled && SQLSubType() == 0)
        R = u"BIGINT";
      else
        R = (SQLSubType() == 1 ? u"NUMERIC( 18, " : u"DECIMAL( 18, ") + S + u" )";
      break;
    case SQL_TYPE_TIME: R = u"TIME"; break;
    case SQL_TYPE_DATE: R = u"DATE"; break;
    case DA_SQL_BOOLEAN16:
    case DA_SQL_BOOLEAN: R = u"BOOLEAN"; break;
    case SQL_BLOB: {
      static const Char* const SubTypes[] = {u"BINARY", u"TEXT",    u"BLR",   u"ACL",
                                             u"RANGES", u"SUMMARY", u"FORMAT"};
      auto* Blob = dynamic_cast<TDA_ColumnBlob*>(this);
      const Integer SegLen = Blob ? Blob->SegLen() : -1;
      const String G = SegLen > 0 ? IntToStr(SegLen) : String(u"????");
      const SmallInt Sub = SQLSubType();
      // Subtypes 0 to 6 have names; any other one is written in the BLOB( segment, subtype ) form.
      if (Sub >= 0 && Sub <= 6)
        R = String(u"BLOB SUB_TYPE ") + SubTypes[Sub] + u" SEGMENT SIZE " + G;
      else
        R = u"BLOB( " + G + u", " + IntToStr(Sub) + u" )";
      Text = Sub == 1;
      break;
    }
    // Any other type has no source: the default, collation and tail are not added either.
    default: return String();
  }
  IDA_RowStatement* St = Statement();
  if (Text) {
    const String CS = GetNativeCharSet();
    if (!CS.empty() && !(BaseType() == SQL_TEXT && CS == u"ISO8859_1") &&
        !(St && St->IsDefaultCharSet(CS)))
      R += u" CHARACTER SET " + CS;
  }
  if (FRow && FRow->RowType() == rtField) {
    const String Dv = DefaultSource();
    // With BaseTypeOnly the default goes into a comment, so the text stays a bare type.
    if (!Dv.empty()) R += BaseTypeOnly ? u" /* dv=" + Dv + u" */" : u" DEFAULT " + Dv;
  }
  if (Text && St) {
    // A collation other than the set's default is part of the column's type.
    TDA_StringList* Colls = St->ColumnSchemaList(cslCollationList);
    TDA_StringList* Sets = St->ColumnSchemaList(cslCharacterSetList);
    const Integer CS = GetNativeCharID(), CO = GetNativeCollateID();
    const String Coll = Colls && CS >= 0 && CO >= 0
                            ? Colls->GetLinkParamValue(IntToStr(CS) + u"." + IntToStr(CO), u"CL")
                            : String();
    const String Def = Sets ? Sets->GetLinkParamValue(IntToStr(CS), u"CL") : String();
    // A collation is written only when it differs from the set's default one.
    if (!Coll.empty() && Coll != Def) R += u" COLLATE " + Coll;
  }
  if (!BaseTypeOnly) R += TypeSourceTail();
  return R;
}

String TDA_Column::TypeSourceTail() {
  // A negative field number marks a column computed on the client.
  if (FFieldNo < 0) return u" /* CLIENT CALCULATED */";
  IDA_RowStatement* St = Statement();
  if (FRow && FRow->RowType() == rtParam && St && St->ExecutesProcedureWithDefaults()) {
    const String Dv = DefaultSource();
    if (!Dv.empty()) return u" " + Dv;
  }
  return String();
}

String TDA_Column::DefaultSource() {
  // "--" means not yet loaded; any other value, the empty string included, is the cached answer.
  if (FDefaultSource != u"--") return FDefaultSource;
  FDefaultSource.clear();
  IDA_RowStatement* St = Statement();
  // The schema cache's own cursors have no list to ask (ColumnSchemaList answers nil).
  TDA_StringList* L = St && FRow && FRow->RowType() == rtField ? St->ColumnSchemaList(cslDefaults)
                                                               : nullptr;
  if (L && !FRelName.empty() && !FSQLName.empty())
    FDefaultSource = L->GetLinkParamValue(FRelName + u"." + FSQLName, u"DV");
  // A parameter named after a procedure's parameter (PROC.PARAM) has that parameter's default.
  if (St && FRow && FRow->RowType() == rtParam && !FRelName.empty() && !FFieldName.empty())
    FDefaultSource = St->ProcParamDefaultSource(FRelName, FFieldName);
  return FDefaultSource;
}

String TDA_Column::FieldSource(bool DomainInfo) {
  const String Domain = DomainInfo ? DomainName() : String();
  const String Type =
      !Domain.empty() && !StartsStr(u"RDB$", Domain) ? Domain : GetSQLTypeSource(false);
  // Name and type are padded to 20 characters so the lines form columns; longer values are kept
  // whole and push the rest along.
  auto Pad = [](String S) {
    if (S.size() < 20) S.resize(20, u' ');
    return S;
  };
  String Line = Pad(FieldName().empty() ? String(u"\"\"") : FieldName()) + u"   " + Pad(Type);
  // A column that does not admit NULL is marked NOT NULL, and trailing blanks are trimmed.
  if (!FNativeIsNullable) Line += u"   NOT NULL";
  Line = TrimRight(Line);
  // Every column with no table column behind it (a client-calculated one, an expression of the
  // select list, the row's DB_KEY) is marked: a table made from these lines has none of them.
  if (IsCalculated()) Line += u"   /* Calculated */";
  if (Computed()) Line += u"   /* Computed */";
  return Line;
}

// Both file methods only raise at this level.
void TDA_Column::LoadFromFile(const String&) { RaiseError(SDA_NotImplementedAtThisLevel); }
void TDA_Column::SaveToFile(const String&) { RaiseError(SDA_NotImplementedAtThisLevel); }

void TDA_Column::RaiseError(const String& Msg) const { throw EDA_Error(Sender(), Msg); }

void TDA_Column::RaiseUnsupportedType() const {
  throw EDA_Error(Sender(), Format(SDA_UnsupportedColumnType, {static_cast<Integer>(SQLType())}));
}

// ---------------------------------------------------------------------------------------------
// NULL state

bool TDA_Column::IsNull() const { return !FNewColumnInd || ReadInd(FNewColumnInd) < 0; }
// A column without an indicator counts as NULL, for old and new values alike.
bool TDA_Column::OldIsNull() const { return !FOldColumnInd || ReadInd(FOldColumnInd) < 0; }

void TDA_Column::SysSetIsNull(bool Value) {
  // Nothing happens without an indicator: the buffers are not there to change.
  if (!FNewColumnInd) return;
  // A parameter made NULL must be able to carry it, even when it was NULL already: the server
  // refuses a NULL in a variable whose type says NOT NULL.
  if (Value && FRow && FRow->RowType() == rtParam && !(SQLType() & 1))
    Var().Set_sqltype(static_cast<ISC_SHORT>(SQLType() | 1));
  // The nullable bit is fixed first, so a parameter that was already NULL still gets it.
  if (Value == IsNull()) return;
  // A NULL value's bytes are padded (a VARCHAR gets length 0), so comparisons of the buffers see a
  // fixed content.
  if (Value) {
    WriteInd(FNewColumnInd, -1);
    const std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0));
    if (IsVarChar(SQLType())) {
      std::memset(FNewColumnBuffer, 0, 2);
      std::memset(FNewColumnBuffer + 2, FPadChar, Len);
    } else {
      std::memset(FNewColumnBuffer, FPadChar, Len);
    }
  } else {
    WriteInd(FNewColumnInd, 0);
  }
}

void TDA_Column::SysSetOldIsNull(bool Value) {
  if (!FOldColumnInd) return;
  // The old value keeps no nullable-bit rule, since it is never sent to the server.
  if (Value == OldIsNull()) return;
  if (Value) {
    WriteInd(FOldColumnInd, -1);
    const std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0));
    if (IsVarChar(SQLType())) {
      std::memset(FOldColumnBuffer, 0, 2);
      std::memset(FOldColumnBuffer + 2, FPadChar, Len);
    } else {
      std::memset(FOldColumnBuffer, FPadChar, Len);
    }
  } else {
    WriteInd(FOldColumnInd, 0);
  }
}

void TDA_Column::SetIsNull(bool Value) {
  const bool ParamNotNullable = FRow && FRow->RowType() == rtParam && !(SQLType() & 1);
  // Setting NULL on a parameter whose type says NOT NULL always goes through, so that the bit gets
  // set.
  if (Value == IsNull() && !(Value && ParamNotNullable)) return;
  SysBeforeModify();
  SysSetIsNull(Value);
  // A boolean that becomes non-NULL has its text rewritten to the true or false word that its
  // value reads as.
  if (!Value && FIsBoolean) {
    const bool B = GetAsBoolean();
    const String Want = B ? GetBooleanTrue() : GetBooleanFalse();
    if (GetAsString() != Want) SetAsString(Want);
  }
  SysAfterModify();
}

bool TDA_Column::GetIsModified() {
  // Without both indicators there is nothing to compare, so the column counts as unmodified.
  if (!FNewColumnInd || !FOldColumnInd) return false;
  const SmallInt NewInd = ReadInd(FNewColumnInd);
  if (NewInd != ReadInd(FOldColumnInd)) return true;
  // Only the value's own bytes count. What lies behind a NULL or past a VARCHAR's characters
  // depends on who wrote the buffer last: a row unpacked from a buffered dataset's node has
  // zeros there, a write pads with the column's pad character. Comparing those bytes would
  // keep a value written back to what was read (Revert does that) reported as modified.
  if (NewInd < 0) return false;
  if (IsVarChar(SQLType())) {
    Word NewCount = 0, OldCount = 0;
    std::memcpy(&NewCount, FNewColumnBuffer, 2);
    std::memcpy(&OldCount, FOldColumnBuffer, 2);
    if (NewCount != OldCount) return true;
    // Only the characters count, capped at the declared length: "ab" padded with blanks and "ab"
    // padded with zeros are equal.
    const std::size_t Len = std::min<std::size_t>(NewCount, DataSize() - 2);
    return std::memcmp(FNewColumnBuffer + 2, FOldColumnBuffer + 2, Len) != 0;
  }
  return std::memcmp(FNewColumnBuffer, FOldColumnBuffer, DataSize()) != 0;
}

namespace {

// Points a column's new value at another buffer for the length of one conversion.
struct TPointValueAt {
  TPointValueAt(Byte*& Ind, Byte*& Buf, Byte* NewInd, Byte* NewBuf)
      : RInd(Ind, NewInd), RBuf(Buf, NewBuf) {}
  TRestore<Byte*> RInd, RBuf;
};

}  // namespace

String TDA_Column::GetOldAsString() {
  if (OldIsNull()) return String();
  // The old value goes through the same conversion as the new one: for this call, the new-value
  // pointers point at the old buffers.
  TPointValueAt At(FNewColumnInd, FNewColumnBuffer, FOldColumnInd, FOldColumnBuffer);
  return GetAsString();
}

Variant TDA_Column::GetOldAsVariant() {
  if (OldIsNull()) return Null();
  TPointValueAt At(FNewColumnInd, FNewColumnBuffer, FOldColumnInd, FOldColumnBuffer);
  return GetAsVariant();
}

bool TDA_Column::CurIsAbsent() {
  // Without a row node the current buffer is the server row as last read. With one, the
  // server's row is absent when re-reading it brought no record (the row is gone there); a
  // record never read at all says nothing about the server, so it counts as present.
  if (!FRow) return false;
  // Without a row node the current buffer must exist; asking for it raises when it does not.
  if (!FRow->RowNode()) {
    if (!FRow->CurBuffer()) FRow->GetCurBuffer();  // raises: no current buffer
    return false;
  }
  FRow->GetCurBuffer();
  const TDA_CachedRecInfo* CI = FRow->RowNode()->CurRecInfo();
  // Absent means no record info, or a record that was reloaded and came back empty; one never
  // loaded (generation 0) counts as present.
  return !CI || (CI->CurRecLen == 0 && CI->CurRecLoadedGEN != 0);
}

bool TDA_Column::CurIsNull() {
  return CurIsAbsent() || !FCurColumnInd || ReadInd(FCurColumnInd) < 0;
}

String TDA_Column::CurAsString() {
  if (CurIsNull()) return String();
  TPointValueAt At(FNewColumnInd, FNewColumnBuffer, FCurColumnInd, FCurColumnBuffer);
  return GetAsString();
}

Variant TDA_Column::GetCurValue() {
  // Unassigned (row gone on the server) is kept apart from Null (the column is NULL there).
  if (CurIsAbsent()) return Unassigned();
  if (CurIsNull()) return Null();
  TPointValueAt At(FNewColumnInd, FNewColumnBuffer, FCurColumnInd, FCurColumnBuffer);
  return GetAsVariant();
}

const Byte* TDA_Column::BlobOrArrayIDAt(const Byte* Ind, const Byte* Data) const {
  // Only blob and array columns with a non-NULL value have an ID to show.
  if ((!FIsBlob && !FIsArray) || !Ind || !Data || ReadInd(Ind) < 0) return nullptr;
  return Data;
}

namespace {
String BlobOrArrayIDText(const Byte* Data) {
  if (!Data) return String();
  ISC_QUAD Id{};
  std::memcpy(&Id, Data, sizeof Id);
  return isc_quad_to_string(Id, true);
}
}  // namespace

String TDA_Column::AsBlobOrArrayID() {
  return BlobOrArrayIDText(BlobOrArrayIDAt(FNewColumnInd, FNewColumnBuffer));
}

String TDA_Column::OldAsBlobOrArrayID() {
  return BlobOrArrayIDText(BlobOrArrayIDAt(FOldColumnInd, FOldColumnBuffer));
}

String TDA_Column::CurAsBlobOrArrayID() {
  if (!FIsBlob && !FIsArray) return String();
  if (CurIsAbsent()) return String();
  return BlobOrArrayIDText(BlobOrArrayIDAt(FCurColumnInd, FCurColumnBuffer));
}

namespace {
const TDA_ConflictNode* ConflictChain(const TDA_Row* Row, SmallInt FieldNo) {
  const TDA_Node* N = Row ? Row->RowNode() : nullptr;
  const TDA_NodeExtra* E = N ? N->Ext() : nullptr;
  // Field numbers outside the node's conflict table, negative ones included, have no conflicts.
  if (!E || FieldNo < 0 || static_cast<std::size_t>(FieldNo) >= E->ConflictHead.size())
    return nullptr;
  return E->ConflictHead[static_cast<std::size_t>(FieldNo)];
}
}  // namespace

// Gives the status of the first conflict of this type in the chain, or 0 when there is none.
Integer TDA_Column::HasConflict(Integer ConflictType) {
  for (const TDA_ConflictNode* C = ConflictChain(FRow, FFieldNo); C; C = C->Next)
    if (C->ConflictType == ConflictType) return C->ConflictStatus;
  return 0;
}

bool TDA_Column::HasConflict(Integer ConflictType, Integer ConflictStatus) {
  for (const TDA_ConflictNode* C = ConflictChain(FRow, FFieldNo); C; C = C->Next)
    if (C->ConflictType == ConflictType && C->ConflictStatus == ConflictStatus) return true;
  return false;
}

void TDA_Column::Revert() {
  // An unmodified column is left alone; an old value that is NULL or empty clears the column
  // instead of being assigned.
  if (!IsModified()) return;
  const Variant V = GetOldAsVariant();
  if (VarIsEmpty(V) || VarIsNull(V))
    Clear();
  else
    SetAsVariant(V);
}

void TDA_Column::Assign(TObject* Source) {
  // A null source clears the column.
  if (!Source) {
    Clear();
    return;
  }
  auto* Src = dynamic_cast<TDA_Column*>(Source);
  if (!Src) throw EDA_ColumnError(Sender(), Format(SDA_CannotAssignTo, {Source->ClassName()}));
  // The row counts strict-modify-only callers: while the count is above zero, SysAfterModify
  // notifies the row only of real changes, so copying an equal value triggers nothing.
  if (FRow) FRow->IncStrictModifyOnly();
  auto Lower = OnScopeExit([this] {
    if (FRow) FRow->DecStrictModifyOnly();
  });
  if (Src->IsNull()) {
    if (IsNull()) {
      // When both are NULL, the target only gets its nullable bit, so it can carry the NULL to the
      // server.
      if (!(SQLType() & 1)) Var().Set_sqltype(static_cast<ISC_SHORT>(SQLType() | 1));
    } else {
      Clear();
    }
    return;
  }
  if (IsNull()) SetIsNull(false);
  const SmallInt T = BaseType(), ST = Src->BaseType();
  auto IsFloat = [](SmallInt X) { return X == SQL_FLOAT || X == SQL_DOUBLE; };
  // Conversion goes by the first matching rule: booleans, then dates and times, then arrays, then
  // unscaled floating types, and text for everything else.
  if (FIsBoolean && Src->FIsBoolean) {
    SetAsBoolean(Src->GetAsBoolean());
  } else if (FIsDateTime || IsDateOnly() || IsTimeOnly()) {
    SetAsDateTime(Src->GetAsDateTime());
  } else if (FIsArray || Src->FIsArray) {
    SetAsVariant(Src->GetAsVariant());
  } else if (IsFloat(T) && IsFloat(ST) && SQLScale() == 0 && Src->SQLScale() == 0) {
    const double V = ST == SQL_FLOAT ? Src->GetAsFloat() : Src->GetAsDouble();
    if (T == SQL_FLOAT)
      SetAsFloat(V);
    else
      SetAsDouble(V);
  } else {
    // The source's set-text hooks are used for this one SetAsString and are called with the source
    // column; the target's own hooks still run after them.
    TRestore<TDA_ColumnTextEvent> R1(FSetText, Src->FOnSetText), R2(FSetTextW, Src->FOnSetTextW),
        R3(FSetTextU, Src->FOnSetTextU);
    TRestore<TDA_Column*> R4(FSetTextCol, Src);
    SetAsString(Src->GetAsString());
  }
}

void TDA_Column::AssignTo(TObject* Dest) {
  if (auto* D = dynamic_cast<TDA_Column*>(Dest)) {
    D->Assign(this);
    return;
  }
  // A string list receives the column's text; any other target raises, naming its class or nil.
  if (auto* L = dynamic_cast<TStrings*>(Dest)) {
    L->SetText(GetAsString());
    return;
  }
  throw EDA_ColumnError(Sender(),
                        Format(SDA_CannotAssignFrom, {Dest ? Dest->ClassName() : String(u"nil")}));
}

void TDA_Column::SetBlobData(const void* Buffer, Integer Size) {
  // The bytes as text in the column's own character set (the system page when it has none).
  const RawByteString Bytes(static_cast<const char*>(Buffer),
                            static_cast<std::size_t>(std::max(Size, 0)));
  const Integer ID = GetCharID();
  // The bytes decode through the column's set, or NONE when the column has none (-1).
  SetAsString(zozDecodeA(static_cast<Word>(ID < 0 ? DA_CHARSET_NONE : ID), Bytes));
}

// ---------------------------------------------------------------------------------------------
// Flags and widths

bool TDA_Column::IsCalculated() const {
  if (!FRow || FRow->RowType() != rtField) return false;
  // Only field rows can be calculated: a column without a table column behind it, or one of the
  // row-identifier names.
  return FRelName.empty() || FSQLName.empty() || FSQLName == u"DB_KEY" ||
         FSQLName == u"RDB$DB_KEY" || FSQLName == u"RPL$SYNC_ID";
}

bool TDA_Column::SchemaFlag(TDA_ColumnInfoValidFlags Flag) {
  bool* Fields[] = {&FIsPrimary, &FIsAlternate, &FIsForeign, &FIsDefaulted, &FIsComputed};
  const Byte Bit = static_cast<Byte>(1u << Flag);
  // Each flag has a bit in FColInfoValid; once a list has answered, the flag is never asked again.
  if (!(FColInfoValid & Bit)) {
    IDA_RowStatement* St = Statement();
    TDA_StringList* L =
        St ? St->ColumnSchemaList(static_cast<TDA_ColumnSchemaList>(static_cast<Integer>(Flag)))
           : nullptr;
    // Without a schema cache the flag stays unloaded and is asked again next time.
    if (!L) return false;
    const String S = St->MakeVarIdent(stLitCriteria(FSQLName, u'"', false));
    const String R = St->MakeVarIdent(stLitCriteria(FRelName, u'"', false));
    // Defaults are listed as relation.column; every other list as column,relation.
    const String Entry = Flag == civDefaults ? R + u"." + S : S + u"," + R;
    *Fields[Flag] = L->GetLinkIndex(Entry) >= 0;
    FColInfoValid |= Bit;
    // IsIndexField is refreshed after every load, so it reflects the key flags that are loaded so
    // far.
    FIsIndexField = FIsPrimary || FIsAlternate || FIsForeign;
  }
  return *Fields[Flag];
}

bool TDA_Column::Computed() {
  if (FRow && FRow->RowType() == rtField && GetIsAttributeSet(u"COMPUTED")) return true;
  if (IsCalculated()) return false;
  return SchemaFlag(civComputed);
}

bool TDA_Column::IsPrimary() {
  return !IsCalculated() && !Computed() && SchemaFlag(civPrimaryKeys);
}
bool TDA_Column::IsAlternate() {
  return !IsCalculated() && !Computed() && SchemaFlag(civUniqueKeys);
}
bool TDA_Column::IsForeign() {
  return !IsCalculated() && !Computed() && SchemaFlag(civForeignKeys);
}
bool TDA_Column::IsDefaulted() {
  return !IsCalculated() && !Computed() && SchemaFlag(civDefaults);
}

bool TDA_Column::IsIndexField() {
  if (IsCalculated()) return false;
  // All three key flags are loaded first, so FIsIndexField covers primary, foreign and unique
  // keys.
  SchemaFlag(civPrimaryKeys);
  SchemaFlag(civForeignKeys);
  SchemaFlag(civUniqueKeys);
  return FIsIndexField;
}

bool TDA_Column::ReadOnly() {
  if (FReadOnly || FNotInForUpdate) return true;
  IDA_RowStatement* St = Statement();
  return St && St->GetColumnIsReadOnly(this);
}

bool TDA_Column::ControlsReadOnly() {
  if (FForceControlsReadOnly) return true;
  IDA_RowStatement* St = Statement();
  return St && St->GetControlIsReadOnly(this);
}

bool TDA_Column::Required() {
  // A NOT NULL table column is required unless NOTREQUIRED is set; every other column is required
  // only when REQUIRED is set.
  if (!FNativeIsNullable && !IsCalculated()) return !FColAttr_NOTREQUIRED;
  return FColAttr_REQUIRED;
}

Integer TDA_Column::CalcDefaultWidth(bool UseGridName) {
  const Integer L = Length(Trim(UseGridName ? GetGridDisplayLabel() : GetDisplayLabel()));
  Integer C;
  switch (BaseType()) {
    case SQL_TIMESTAMP:
    case SQL_QUAD:
    case SQL_INT64: C = 16; break;
    default: C = FCharLen > 0 ? FCharLen : SQLLen();
  }
  // The width is 8 pixels per character of the longer of label and value, kept between 70 and 200:
  // an INT64 with label "Id" gives 8 × 16 = 128.
  Integer W = C < L ? 8 * L : 8 * C;
  return std::min(200, std::max(70, W));
}

Integer TDA_Column::DisplayWidth() {
  return FDisplayWidth >= 0 ? FDisplayWidth : CalcDefaultWidth(true);
}

void TDA_Column::FocusControl() {
  if (IDA_RowStatement* St = Statement()) St->ProcessLinkEvent(29, this);
}

// ---------------------------------------------------------------------------------------------
// The write bracket

std::size_t TDA_Column::CompareLength() const {
  // Gives how many bytes of indicator and data SysInternalChanged compares. NULL compares only the
  // 2-byte indicator, a VARCHAR of n characters compares 4 + n bytes, and any other type compares
  // all of its bytes.
  if (IsNull()) return 2;
  if (IsVarChar(SQLType())) {
    Word Count = 0;
    std::memcpy(&Count, FNewColumnBuffer, 2);
    return 4 + std::min<std::size_t>(Count, DataSize() - 2);
  }
  return DataSize() + 2;
}

void TDA_Column::SysBeforeModify() {
  if (!FNewColumnInd) return;
  // The snapshot buffer is made once per column, sized for the indicator plus data.
  if (!FValidateBuffer) FValidateBuffer.reset(new Byte[DataSize() + 2]());
  // During validation the snapshot keeps the value from before the outer write, so a nested write
  // does not overwrite it.
  if (!FValidating) {
    // Indicator and data sit side by side in the row buffer.
    std::memcpy(FValidateBuffer.get(), FNewColumnInd, DataSize() + 2);
  }
}

void TDA_Column::SysAfterModify() {
  if (!FNewColumnInd) return;
  // Puts back the indicator and data as they were before SysBeforeModify.
  auto Restore = [this] { std::memcpy(FNewColumnInd, FValidateBuffer.get(), DataSize() + 2); };
  if (!FValidating) {
    TRestore<bool> V(FValidating, true);
    bool Valid = false;
    // When validation does not finish, the value is put back as it was before the write.
    auto Undo = OnScopeExit([&] {
      if (!Valid) Restore();
    });
    if (FOnValidate) FOnValidate(this);
    if (IDA_RowStatement* St = Statement()) St->ValidateField(FRow, this);
    Valid = true;
  }
  const bool Changed = SysInternalChanged();
  IDA_RowStatement* St = Statement();
  const bool Calculating = St && St->GetCalculatingFields();
  // Row notifications run for a real change, or for any write when no strict-modify-only caller is
  // active.
  if (Changed || !FRow || FRow->StrictModifyOnlyLevel() == 0) {
    {
      bool Accepted = false;
      auto Undo = OnScopeExit([&] {
        if (!Accepted) Restore();
      });
      const std::size_t Size = DataSize() + 2;
      // When the dataset does not need a post, the written value is copied aside before the row is
      // told about it.
      const bool Preserve =
          St && (FFieldNo >= 0 || !Calculating) && St->IsDatasetNotNeedingPost();
      if (Preserve) {
        if (!FPreserveBuffer) FPreserveBuffer.reset(new Byte[Size]());
        std::memcpy(FPreserveBuffer.get(), FNewColumnInd, Size);
      }
      // When a handler here fails, the value is put back as it was before the write.
      DoBeforeModify();
      if (FRow && (FFieldNo >= 0 || !Calculating)) FRow->SysBeforeColumnModify(this);
      // Entering the edit state may have read the row again: the written value goes back.
      if (Preserve) std::memcpy(FNewColumnInd, FPreserveBuffer.get(), Size);
      Accepted = true;
    }
    // Array columns do not send the after-modify notice to the row.
    if (FRow && !FIsArray) FRow->SysAfterColumnModify(this);
  }
  FBound = !IsNull();
  static std::atomic<std::uint64_t> Writes{0};
  // The counter is shared by every column, so comparing two columns' sequences tells which was
  // written last.
  FWriteSequence = ++Writes;
  if (Changed) DoAfterModify();
}

bool TDA_Column::SysInternalChanged() {
  // Without a snapshot, the write counts as a change.
  if (!FValidateBuffer || !FNewColumnInd) return true;
  return std::memcmp(FValidateBuffer.get(), FNewColumnInd, CompareLength()) != 0;
}

bool TDA_Column::EmptyTextMakesNull() const {
  // Empty text becomes NULL when the column admits NULL, or for a field row's BLANKISNULL column.
  return FNativeIsNullable || (FRow && FRow->RowType() == rtField && FBlankIsNull);
}

// ---------------------------------------------------------------------------------------------
// Raw data

RawByteString TDA_Column::GetColData() const {
  // A row in state rsNone gives no data unless it is a key row; the same holds for NULL.
  if (!FNewColumnBuffer || IsNull() || (FRow && FRow->RowState() == rsNone && !FRow->IsKeyFields()))
    return RawByteString();
  return RawByteString(reinterpret_cast<const char*>(FNewColumnBuffer), DataSize());
}

void TDA_Column::SetColData(const RawByteString& Value) {
  if (!FNewColumnInd) return;
  const std::size_t Size = DataSize();
  // Accepted input: empty makes the value NULL; DataSize bytes set the value and clear NULL;
  // DataSize + 2 bytes are taken as indicator plus data. An INTEGER therefore takes 4 or 6 bytes,
  // and any other length raises.
  if (Value.empty()) {
    SysSetIsNull(true);
  } else if (Value.size() == Size) {
    WriteInd(FNewColumnInd, 0);
    std::memcpy(FNewColumnBuffer, Value.data(), Size);
  } else if (Value.size() == Size + 2) {
    std::memcpy(FNewColumnInd, Value.data(), Size + 2);
  } else {
    throw EDA_ColumnError(Sender(), SDA_InvalidColData);
  }
}

RawByteString TDA_Column::GetOldColData() const {
  if (!FOldColumnBuffer || OldIsNull() ||
      (FRow && FRow->RowState() == rsNone && !FRow->IsKeyFields()))
    return RawByteString();
  return RawByteString(reinterpret_cast<const char*>(FOldColumnBuffer), DataSize());
}

void TDA_Column::SetOldColData(const RawByteString& Value) {
  if (!FOldColumnInd) return;
  const std::size_t Size = DataSize();
  // The old value accepts the same three lengths as SetColData.
  if (Value.empty()) {
    SysSetOldIsNull(true);
  } else if (Value.size() == Size) {
    WriteInd(FOldColumnInd, 0);
    std::memcpy(FOldColumnBuffer, Value.data(), Size);
  } else if (Value.size() == Size + 2) {
    std::memcpy(FOldColumnInd, Value.data(), Size + 2);
  } else {
    throw EDA_ColumnError(Sender(), SDA_InvalidColData);
  }
}

// ---------------------------------------------------------------------------------------------
// Text hooks

void TDA_Column::RunSetTextHooks(String& Text, Integer Kind) {
  // The lent hooks run first, with the column they were lent from, and then the column's own
  // hooks; both may change Text.
  const TDA_ColumnTextEvent& Lent = Kind == DA_TextWide      ? FSetTextW
                                    : Kind == DA_TextUnicode ? FSetTextU
                                                             : FSetText;
  const TDA_ColumnTextEvent& Own = Kind == DA_TextWide      ? FOnSetTextW
                                   : Kind == DA_TextUnicode ? FOnSetTextU
                                                            : FOnSetText;
  if (Lent) Lent(FSetTextCol, Text);
  if (Own) Own(this, Text);
}

void TDA_Column::RunGetTextEvent(String& Text, Integer Kind) {
  // Only the column's own get-text event runs; no hooks are lent for reading.
  const TDA_ColumnTextEvent& Own = Kind == DA_TextWide      ? FOnGetTextW
                                   : Kind == DA_TextUnicode ? FOnGetTextU
                                                            : FOnGetText;
  if (Own) Own(this, Text);
}
