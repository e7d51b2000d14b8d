// Helpers of the row and column tests: a stub statement that describes hand-built descriptor
// variables, keeps attribute and layout lists, and records what rows tell it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DA_Column.h"
#include "DA_ColumnDateTime.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnNumeric.h"
#include "DA_ColumnText.h"
#include "DA_Row.h"
#include "DA_StringList.h"
#include "ExceptionText.h"

// One descriptor variable as a test spells it; Describe writes it into a row slot.
struct TVarSpec {
  SmallInt Type;  // with the nullable bit as the server gives it
  // In bytes; the helpers below multiply characters by the character set's bytes per character.
  SmallInt Len;
  SmallInt Scale = 0;
  SmallInt SubType = 0;
  std::string SQLName;
  std::string RelName;
  std::string Alias;  // the field name
};

class TStubStatement : public TObject, public IDA_RowStatement {
public:
  std::vector<TVarSpec> Vars;
  // Every field below is answered verbatim by the matching override, so a test tunes the stub by
  // assigning to them.
  Integer Dialect = 3;
  Integer CharID = DA_CHARSET_WIN1250;
  SmallInt Version = SQLDA_VERSION1;
  bool NoTrimming = false;
  // Length checks are off unless a test turns them on.
  bool NoLengthCheck = true;
  bool NoUnderscores = false;
  bool NoCaseDefault = false;
  TDA_StringList Attributes;
  TDA_StringList ConnAttributes;
  // Lists are created on first request by FieldsList; ApplyLists visits only those created so far.
  std::map<TDA_FieldsListKind, std::unique_ptr<TDA_StringList>> Lists;
  std::function<void(TDA_Row*, TDA_Column*)> OnValidateField;
  std::function<bool(TDA_Column*, const String&, bool&)> OnResolveBoolean;
  // Looked up by ColumnCodingEntry; a missing key reports Found false and gives an empty value.
  std::map<String, String> Coding;  // "REL.COL" -> value
  std::function<void(TDA_Column*, Integer, RawByteString&)> OnColumnCoding;
  TStringList ParamNames;
  // K in DescribeCalculatedVAR indexes this vector, while VarIndex picks the row slot to fill.
  std::vector<TVarSpec> CalcVars;  // client-side columns of field rows
  std::function<void(TDA_Row*, TDA_Column*)> OnCalculate;
  // Stays null unless a test supplies the field row.
  TDA_Row* FieldRow = nullptr;

  Integer CalculatedFieldCount() override { return static_cast<Integer>(CalcVars.size()); }
  void DescribeCalculatedVAR(TDA_Row* ARow, Integer K, Integer VarIndex) override {
    Describe(ARow, VarIndex, CalcVars[static_cast<std::size_t>(K)]);
  }
  void DoCalculateField(TDA_Row* ARow, TDA_Column* AColumn) override {
    if (OnCalculate) OnCalculate(ARow, AColumn);
  }
  TDA_Row* FieldsRow() override { return FieldRow; }

  TObject* RowSender() override { return this; }
  bool HasConnection() override { return true; }
  Integer GetSQLDialect() override { return Dialect; }
  SmallInt SQLDAVersion() override { return Version; }
  Integer ConnectionCharID() override { return CharID; }
  bool DefaultNoTrimming() override { return NoTrimming; }
  bool DefaultNoLengthCheck() override { return NoLengthCheck; }
  TDA_StringList* ColumnAttributes() override { return &Attributes; }
  bool DisplayLabelNoUnderscores() override { return NoUnderscores; }
  bool DefaultNoCase() override { return NoCaseDefault; }
  // The statement's layout refresh, reduced to the statement's own lists.
  void ApplyLists(TDA_Row& Row) {
    // For each column and each list created so far, it applies the entry found under the column's
    // best field name.
    for (Integer i = 0; i < Row.ColumnCount(); ++i) {
      TDA_Column* C = Row.ColumnAt(i);
      for (auto& [Kind, L] : Lists)
        if (L) C->ApplyLayoutEntry(Kind, L->GetLinkValue(C->BestFieldName()));
    }
  }
  TDA_StringList* ConnectionColumnAttributes() override { return &ConnAttributes; }
  TStrings* ParsedParamNames() override { return &ParamNames; }
  TDA_StringList* FieldsList(TDA_FieldsListKind Kind) override {
    // operator[] inserts an empty pointer for a new kind, which is then filled.
    auto& L = Lists[Kind];
    if (!L) L = std::make_unique<TDA_StringList>();
    return L.get();
  }
  void ValidateField(TDA_Row* R, TDA_Column* C) override {
    if (OnValidateField) OnValidateField(R, C);
  }
  // Reports true exactly when a callback is set.
  bool HasResolveBoolean() override { return static_cast<bool>(OnResolveBoolean); }
  bool ResolveBoolean(TDA_Column* C, const String& T, bool& V) override {
    return OnResolveBoolean ? OnResolveBoolean(C, T, V) : false;
  }
  String ColumnCodingEntry(const String& Link, bool& Found) override {
    auto it = Coding.find(Link);
    Found = it != Coding.end();
    return Found ? it->second : String();
  }
  // Without a callback it returns false and leaves B untouched.
  bool ColumnCoding(TDA_Column* C, const String&, const String&, Integer Dir,
                    RawByteString& B) override {
    if (!OnColumnCoding) return false;
    OnColumnCoding(C, Dir, B);
    return true;
  }
  void SysDescribeVARList(TDA_Row* ARow) override {
    XSQLDA* P = ARow->PSQLDA();
    // Fills min(sqld, Vars.size()) slots; any further slots are left as the row set them.
    for (Integer i = 0; i < P->sqld && i < static_cast<Integer>(Vars.size()); ++i)
      Describe(ARow, i, Vars[static_cast<std::size_t>(i)]);
  }
  void Describe(TDA_Row* ARow, Integer i, const TVarSpec& S) {
    {
      // Type, length, scale and subtype are copied as given.
      const TDA_VarRef V = ARow->Var(i);
      V.Set_sqltype(S.Type);
      V.Set_sqllen(S.Len);
      V.Set_sqlscale(S.Scale);
      V.Set_sqlsubtype(S.SubType);
      // Names arrive in the connection's character set.
      auto Bytes = [this](const std::string& N) {
        // Each name is encoded with zozEncodeA under the stub's CharID.
        return zozEncodeA(static_cast<Word>(CharID), Utf8ToString(N));
      };
      V.SetName(DA_VarSQLName, Bytes(S.SQLName));
      V.SetName(DA_VarRelName, Bytes(S.RelName));
      V.SetName(DA_VarAliasName, Bytes(S.Alias));
    }
  }
};

// A field row built from the stub's variables, with a row loaded (state unmodified).
inline std::unique_ptr<TDA_Row> BuildRow(TStubStatement& St, TDA_RowType Type = rtField) {
  // The row gets one slot per stub variable, then loads its buffers unless it is a parameter row.
  auto Row = std::make_unique<TDA_Row>(&St, Type);
  Row->SysUpdate(static_cast<Word>(St.Vars.size()));
  if (Type != rtParam) Row->RefreshBuffers(true, false, false);
  return Row;
}

// Short spellings of the common variables (nullable forms).
inline TVarSpec VarChar(const std::string& Name, SmallInt Chars,
                        SmallInt CharSet = DA_CHARSET_WIN1250, const std::string& Rel = "T") {
  // Length is characters times bytes per character: 10 characters in a 4-byte set give 40.
  const SmallInt Bpc = static_cast<SmallInt>(GetBytesPerChar(static_cast<Word>(CharSet)));
  return {SQL_VARYING + 1, static_cast<SmallInt>(Chars * Bpc), 0, CharSet, Name, Rel, Name};
}
inline TVarSpec Char_(const std::string& Name, SmallInt Chars,
                      SmallInt CharSet = DA_CHARSET_WIN1250, const std::string& Rel = "T") {
  const SmallInt Bpc = static_cast<SmallInt>(GetBytesPerChar(static_cast<Word>(CharSet)));
  return {SQL_TEXT + 1, static_cast<SmallInt>(Chars * Bpc), 0, CharSet, Name, Rel, Name};
}
// A 4-byte integer column, nullable, of scale 0.
inline TVarSpec Int_(const std::string& Name, const std::string& Rel = "T") {
  return {SQL_LONG + 1, 4, 0, 0, Name, Rel, Name};
}
