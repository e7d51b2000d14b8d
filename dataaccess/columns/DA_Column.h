// TDA_Column: one column or parameter of a row (TDA_Row), the base of the typed column kinds.
//
// A column holds no value of its own: it keeps the positions of its null indicator and data in
// the row's new, old and current buffers and converts those bytes when it is read or written.
// Every write runs one bracket (SysBeforeModify / SysAfterModify): a snapshot of the bytes, the
// write, the validation events (a failure restores the snapshot), change detection by byte
// comparison, the row's notification, and OnAfterModify only when the bytes changed. A write
// that fails before the bracket ends (a conversion or range error) leaves the bytes and the NULL
// mark exactly as they were.
#pragma once

#include <cstdint>
#include <memory>

#include "Bcd.h"
#include "Classes.h"
#include "Currency.h"
#include "DA_MaskIntf.h"
#include "DA_Row.h"
#include "DA_RowStatement.h"
#include "Events.h"
#include "SysUtils.h"
#include "UITypes.h"
#include "Variants.h"

enum TDA_ColumnPreventState { vuvEditing, vuvInserting, vuvSearching };
// The schema flags of a column, loaded one at a time on first use.
enum TDA_ColumnInfoValidFlags {
  civPrimaryKeys,
  civUniqueKeys,
  civForeignKeys,
  civDefaults,
  civComputed
};
using TDA_ColumnPreventStates = Set<TDA_ColumnPreventState, 8>;

using TDA_ColumnEvent = TEvent<void(TDA_Column* Sender)>;
using TDA_ColumnTextEvent = TEvent<void(TDA_Column* Sender, String& aValue)>;
using TDA_ColumnPreventStateEvent =
    TEvent<void(TDA_Column* Sender, TDA_ColumnPreventState State, bool& Handled, bool& Prevent)>;

class TDA_Column : public TObject {
  MORVELT_CLASS(TDA_Column, TObject)
public:
  TDA_Column(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
  ~TDA_Column() override;

  // ---- identity ----------------------------------------------------------------------------
  TDA_Row* Row() const { return FRow; }
  IDA_RowStatement* Statement() const { return FRow ? FRow->Statement() : nullptr; }
  TObject* Sender() const { return FRow ? FRow->Sender() : nullptr; }
  SmallInt FieldNo() const { return FFieldNo; }
  XSQLVAR_V1* PXSQLVAR_V1() const { return FPXSQLVAR_V1; }
  XSQLVAR_V2* PXSQLVAR_V2() const { return FPXSQLVAR_V2; }
  TDA_VarRef Var() const { return TDA_VarRef{FPXSQLVAR_V1, FPXSQLVAR_V2}; }
  SmallInt SQLType() const { return Var().sqltype(); }
  SmallInt SQLScale() const { return Var().sqlscale(); }
  SmallInt SQLSubType() const { return Var().sqlsubtype(); }
  SmallInt SQLLen() const { return Var().sqllen(); }
  // The type without the nullable bit.
  SmallInt BaseType() const { return static_cast<SmallInt>(SQLType() & ~1); }
  // Bytes of data in the buffers: sqllen, plus the length word of a VARCHAR.
  std::size_t DataSize() const;

  String SQLName() const { return FSQLName; }
  String OwnerName() const { return FOwnerName; }
  String RelName() const;
  String FieldName() const;
  String RelAliasName() const { return FRelAliasName.empty() ? RelName() : FRelAliasName; }
  void SetRelAliasName(const String& Value) { FRelAliasName = Value; }
  String FullFieldName() const;
  String FullSQLName() const;
  String BestFieldName() const;
  String DomainName();
  String BDEFieldName();
  String DBFFieldName();
  bool ColIdentMatches(const String& AName) const;
  String ParamNameOldRefStatus() const { return FParamNameOldRefStatus; }
  void SetParamNameOldRefStatus(const String& Value) { FParamNameOldRefStatus = Value; }

  // Character set.
  virtual Integer GetCharID();
  Integer CollateID();
  String Collation();
  Integer GetCodepage();
  Integer GetNativeCharID();
  Integer GetNativeCollateID();
  String GetNativeCharSet();
  Integer GetNativeCharLen();
  String CharSet() const { return FCharSet; }
  Integer CharLen() const { return FCharLen; }
  void GetColumnCodingInfo(String& AName, String& AKey);

  virtual String GetSQLTypeSource(bool BaseTypeOnly);
  // The column's DEFAULT source text from the schema cache (field rows), read once; empty
  // when it has none.
  String DefaultSource();
  // One line of a table definition: name, type (or the domain), NOT NULL, and a note for
  // calculated and computed columns.
  String FieldSource(bool DomainInfo);
  virtual void SysLayoutChanged();
  virtual Integer GetBlobSize() { return -1; }
  virtual bool GetIsLoaded() { return true; }
  virtual void LoadFromFile(const String& FileName);
  virtual void SaveToFile(const String& FileName);

  // Kind flags.
  bool IsBoolean() const { return FIsBoolean; }
  bool IsText() const { return FIsText; }
  bool IsNumeric() const { return FIsNumeric; }
  bool IsDateTime() const { return FIsDateTime; }
  // The column of the other row (key row or fetched row) a buffered dataset paired it with;
  // -1 when none.
  Integer KeyLinksFieldNo() const { return FKeyLinksFieldNo; }
  void SetKeyLinksFieldNo(Integer Value) { FKeyLinksFieldNo = Value; }
  bool IsBlob() const { return FIsBlob; }
  bool IsArray() const { return FIsArray; }
  bool IsCurrency() const { return FIsCurrency; }
  bool IsCurrencyDataType() const { return FIsCurrencyDataType; }
  bool BlankIsNull() const { return FBlankIsNull; }
  Byte PadChar() const { return FPadChar; }
  bool IsDateOnly() const { return !FDateOnlyFmt.empty(); }
  bool IsTimeOnly() const { return !FTimeOnlyFmt.empty(); }
  bool IsSQLBoolean() const;

  // ---- null state, old and current values ----------------------------------------------------
  bool IsNull() const;
  bool IsNotNull() const { return !IsNull(); }
  bool OldIsNull() const;
  bool OldIsNotNull() const { return !OldIsNull(); }
  void SetIsNull(bool Value);
  virtual void SysSetIsNull(bool Value);
  virtual void SysSetOldIsNull(bool Value);
  virtual void Clear() { SetIsNull(true); }
  virtual bool GetIsModified();
  bool IsModified() { return GetIsModified(); }
  virtual String GetOldAsString();
  virtual Variant GetOldAsVariant();
  String OldAsString() { return GetOldAsString(); }
  Variant OldAsVariant() { return GetOldAsVariant(); }
  bool CurIsAbsent();
  bool CurIsNull();
  bool CurIsNotNull() { return !CurIsNull(); }
  String CurAsString();
  virtual Variant GetCurValue();
  // The blob or array id in the new, old or current buffer as "( high, low )"; empty for other
  // columns and for a NULL or absent value.
  String AsBlobOrArrayID();
  String OldAsBlobOrArrayID();
  String CurAsBlobOrArrayID();
  // Conflicts that cached updates recorded for this column in its row node: the status of the
  // first of a type (0 when none), and whether one of that type and status exists.
  Integer HasConflict(Integer ConflictType);
  bool HasConflict(Integer ConflictType, Integer ConflictStatus);
  void Revert();
  virtual void Assign(TObject* Source);
  virtual void AssignTo(TObject* Dest);
  virtual void SetBlobData(const void* Buffer, Integer Size);

  // Flags.
  bool IsCalculated() const;
  bool Computed();
  bool IsPrimary();
  bool IsAlternate();
  bool IsForeign();
  bool IsDefaulted();
  bool IsIndexField();
  bool ReadOnly();
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // Missing from the FOR UPDATE OF list of a live dataset (set after its prepare).
  bool NotInForUpdate() const { return FNotInForUpdate; }
  void SetNotInForUpdate(bool Value) { FNotInForUpdate = Value; }
  // Which of the schema's flags (primary, unique, foreign key, defaulted, computed) are loaded,
  // one bit per TDA_ColumnInfoValidFlags value; DDL run by the statement clears them all.
  Byte ColInfoValid() const { return FColInfoValid; }
  void SetColInfoValid(Byte Value) { FColInfoValid = Value; }
  void InvalidateColumnInfo() { FColInfoValid = 0; }
  bool ControlsReadOnly();
  bool IsNullable() const { return FNativeIsNullable; }
  bool Required();
  Integer DisplayWidth();
  virtual Integer GetDefaultWidth() { return CalcDefaultWidth(false); }
  Integer CalcDefaultWidth(bool UseGridName);
  void FocusControl();

  // ---- values ----------------------------------------------------------------------------------
  virtual RawByteString GetAsBytes();
  virtual String GetAsString() = 0;
  virtual RawByteString GetAsRawString();
  virtual RawByteString GetOldAsRawString();
  virtual String GetAsXML();
  virtual String GetAsWideString() { return GetAsString(); }
  virtual String GetAsUnicodeString() { return GetAsString(); }
  virtual TDateTime GetAsDate();
  virtual TDateTime GetAsDateTime();
  virtual String GetAsDateTimeEncodeString();
  virtual bool GetAsBoolean();
  virtual Integer GetAsInteger();
  virtual Cardinal GetAsLongWord();
  virtual double GetAsFloat();
  virtual SmallInt GetAsSmallint();
  virtual double GetAsDouble();
  virtual Currency GetAsCurrency();
  virtual Int64 GetAsComp();
  virtual TBcd GetAsBCD();
  virtual Extended GetAsExtended();
  virtual Variant GetAsVariant();
  Int64 GetAsInt64();
  String GetAsTrimString() { return Trim(GetAsString()); }

  virtual void SetAsBytes(const RawByteString& Value) { SetAsRawString(Value); }
  virtual void SetAsString(const String& Value) = 0;
  virtual void SetAsRawString(const RawByteString& Value);
  virtual void SetAsWideString(const String& Value) { SetAsString(Value); }
  virtual void SetAsUnicodeString(const String& Value) { SetAsString(Value); }
  virtual void SetAsDate(TDateTime Value);
  virtual void SetAsDateTime(TDateTime Value);
  virtual void SetAsDateTimeEncodeString(const String& Value);
  virtual void SetAsBoolean(bool Value);
  virtual void SetAsInteger(Integer Value);
  virtual void SetAsLongWord(Cardinal Value);
  virtual void SetAsInt64(Int64 Value);
  virtual void SetAsFloat(double Value);
  virtual void SetAsSmallint(SmallInt Value);
  virtual void SetAsDouble(double Value);
  virtual void SetAsCurrency(Currency Value);
  virtual void SetAsComp(Int64 Value);
  virtual void SetAsBCD(const TBcd& Value);
  virtual void SetAsExtended(Extended Value);
  virtual void SetAsVariant(const Variant& Value);

  // Property-style spellings.
  String AsString() { return GetAsString(); }
  void SetAsStringP(const String& V) { SetAsString(V); }
  Integer AsInteger() { return GetAsInteger(); }
  Int64 AsInt64() { return GetAsInt64(); }
  bool AsBoolean() { return GetAsBoolean(); }
  TDateTime AsDateTime() { return GetAsDateTime(); }
  Variant AsVariant() { return GetAsVariant(); }

  // The write bracket.
  void SysBeforeModify();
  void SysAfterModify();
  virtual bool SysInternalChanged();
  void DoBeforeModify() {
    if (FOnBeforeModify) FOnBeforeModify(this);
  }
  void DoAfterModify() {
    if (FOnAfterModify) FOnAfterModify(this);
  }
  bool Bound() const { return FBound; }
  bool Validating() const { return FValidating; }
  // Rises with every write through the bracket, also one that left the bytes as they were (one
  // count for all columns): of two columns the one written later has the higher number.
  std::uint64_t WriteSequence() const { return FWriteSequence; }

  // Raw data of the new and old buffers (no write bracket).
  RawByteString GetColData() const;
  void SetColData(const RawByteString& Value);
  RawByteString GetOldColData() const;
  void SetOldColData(const RawByteString& Value);

  // The boolean meaning of a text for this column.
  bool SysGetAsBoolean(const String& Text);

  // ---- attributes ------------------------------------------------------------------------------
  bool GetIsAttributeSet(const String& Word);
  bool GetAttributeParamsEx(const String& Word, bool& IsSet, String& Param);
  String GetAttributeParams(const String& Word);
  void SetAttributeParams(const String& Word, const String& Param);
  void SetIsAttributeSet(const String& Word, bool Value);
  String GetBooleanTrue() const;
  String GetBooleanFalse() const;
  String GetBooleanUnknown() const;
  void SetBooleanTrue(const String& Value);
  void SetBooleanFalse(const String& Value);
  void SetBooleanUnknown(const String& Value);
  String GetNoCaseFieldname() const;
  // The column as a server condition of its statement can name it: the full field name, or for
  // a column the select list renames or computes, its select item as written.
  String ServerConditionName() const;

  // ---- display and edit properties -------------------------------------------------------------
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TDA_CharCase CharCase() const { return FCharCase; }
  void SetCharCase(TDA_CharCase Value);
  TDA_ColumnTrimming Trimming() const { return FTrimming; }
  void SetTrimming(TDA_ColumnTrimming Value);
  String DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& Value);
  void SetDisplayLabel(const String& Value);
  void SetGridDisplayLabel(const String& Value);
  String GridTitleHint() const { return FGridTitleHint; }
  void SetGridTitleHint(const String& Value);
  void SetDisplayWidth(Integer Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  String GetDisplayName() const;
  String GetDisplayLabel() const;
  String GetGridDisplayName() const;
  String GetGridDisplayLabel() const;
  String GetEditMask() const;
  void SetEditMask(const String& Value);
  bool IsMasked() const;
  // The text of an empty value under the mask; a text as the display format or the mask shows it.
  String EmptyMaskText() const;
  String FormatTextWithMask(const String& Text) const;
  virtual String GetDisplayText();
  virtual String GetDisplayUnicodeText();
  bool IsValidChar(Char Ch);
  bool GetPreventEditing() {
    return GetPrevent(vuvEditing, FPreventEditing, FPreventEditingHandled);
  }
  bool GetPreventInserting() {
    return GetPrevent(vuvInserting, FPreventInserting, FPreventInsertingHandled);
  }
  bool GetPreventSearching() {
    return GetPrevent(vuvSearching, FPreventSearching, FPreventSearchingHandled);
  }
  void SetPreventEditing(bool Value) { SetPreventWord(u"NOEDIT", FPreventEditing, Value); }
  void SetPreventInserting(bool Value) { SetPreventWord(u"NOINSERT", FPreventInserting, Value); }
  void SetPreventSearching(bool Value) { SetPreventWord(u"NOSEARCH", FPreventSearching, Value); }
  TDA_ColumnPreventStates PreventStates() const { return FPreventStates; }
  // The dataset's state changed: the prevent questions are asked again.
  void ResetPreventHandled() {
    FPreventEditingHandled = false;
    FPreventInsertingHandled = false;
    FPreventSearchingHandled = false;
  }
  void SetPreventStates(TDA_ColumnPreventStates Value);
  Integer GetOrderingLinkItemNo();
  // Drops the cached ordering item number (the dataset's ordering links changed).
  void ForgetOrderingLinkItemNo() { FOrderingLinkItemNo = -999; }
  bool ForceControlsReadOnly() const { return FForceControlsReadOnly; }
  void SetForceControlsReadOnly(bool Value);
  Integer GetIndex() const { return FRow ? FRow->IndexOfColumn(this) : -1; }
  void SetIndex(Integer Value);
  // The statement copies its property lists into the column through these.
  void ApplyLayoutEntry(TDA_FieldsListKind Kind, const String& Value);

  // Events.
  void SetOnValidate(const TDA_ColumnEvent& V) { FOnValidate = V; }
  void SetOnBeforeModify(const TDA_ColumnEvent& V) { FOnBeforeModify = V; }
  void SetOnAfterModify(const TDA_ColumnEvent& V) { FOnAfterModify = V; }
  void SetOnGetText(const TDA_ColumnTextEvent& V) { FOnGetText = V; }
  void SetOnGetTextW(const TDA_ColumnTextEvent& V) { FOnGetTextW = V; }
  void SetOnGetTextU(const TDA_ColumnTextEvent& V) { FOnGetTextU = V; }
  void SetOnPreventState(const TDA_ColumnPreventStateEvent& V) { FOnPreventState = V; }
  // A second row over the same columns (a dataset's buffer row) answers with the handlers the
  // application gave the first, so that every row of a column reads and writes alike.
  void TakeHandlersFrom(const TDA_Column& Src) {
    FOnAfterModify = Src.FOnAfterModify;
    FOnBeforeModify = Src.FOnBeforeModify;
    FOnGetText = Src.FOnGetText;
    FOnGetTextW = Src.FOnGetTextW;
    FOnSetText = Src.FOnSetText;
    FOnSetTextW = Src.FOnSetTextW;
    FOnGetTextU = Src.FOnGetTextU;
    FOnSetTextU = Src.FOnSetTextU;
    FOnPreventState = Src.FOnPreventState;
    FOnValidate = Src.FOnValidate;
  }
  MORVELT_EVENT(TDA_ColumnTextEvent, OnSetText)
  MORVELT_EVENT(TDA_ColumnTextEvent, OnSetTextW)
  MORVELT_EVENT(TDA_ColumnTextEvent, OnSetTextU)

  // Buffer positions, refreshed by the row.
  Byte* NewColumnInd() const { return FNewColumnInd; }
  Byte* NewColumnBuffer() const { return FNewColumnBuffer; }
  Byte* OldColumnInd() const { return FOldColumnInd; }
  Byte* OldColumnBuffer() const { return FOldColumnBuffer; }
  Byte* CurColumnInd() const { return FCurColumnInd; }
  Byte* CurColumnBuffer() const { return FCurColumnBuffer; }

  void* ExternalTField = nullptr;  // for the application; the library never touches it

protected:
  // The display text, with AsUnicodeString in place of AsString when Unicode.
  String DisplayTextOf(bool Unicode);
  friend class TDA_Row;
  // Text hooks: the borrowed hook of a copy in progress, then the column's own event.
  void RunSetTextHooks(String& Text, Integer Kind);
  void RunGetTextEvent(String& Text, Integer Kind);
  // Indicator access (unaligned).
  static SmallInt ReadInd(const Byte* P);
  static void WriteInd(Byte* P, SmallInt V);
  // The value bytes as the write bracket compares them.
  std::size_t CompareLength() const;
  // Empty text: NULL when the column may hold it, else false (the caller stores zero).
  bool EmptyTextMakesNull() const;
  void ClearNullMarkForWrite();
  // What follows a column's type in its full form: the calculated marker, or the declared
  // default of an executed procedure's parameter.
  String TypeSourceTail();
  [[noreturn]] void RaiseUnsupportedType() const;
  [[noreturn]] void RaiseError(const String& Msg) const;
  // A binary blob's value as a variant: a byte array 0 .. size - 1.
  static Variant BytesToVariant(const RawByteString& Bytes);
  // The bytes of an array variant (its elements' binary form); "Unsupported conversion" for a
  // by-reference array or an element type without a fixed binary form.
  RawByteString VariantToBytes(const Variant& Value) const;
  String RawIdent(const RawByteString& Bytes, bool IsSQLName);
  // Loads one schema flag on first use (kept until the row is rebuilt or DDL runs).
  bool SchemaFlag(TDA_ColumnInfoValidFlags Flag);
  // The character set, collation and length of a table column from the schema cache; false
  // when the cache has no entry for the column.
  bool GetCharSetFromSchema();
  String CharSetInfoLink();
  const Byte* BlobOrArrayIDAt(const Byte* Ind, const Byte* Data) const;
  bool GetPrevent(TDA_ColumnPreventState State, bool Flag, bool& Handled);
  void SetPreventWord(const Char* Word, bool& Flag, bool Value);
  void WriteListEntry(TDA_FieldsListKind Kind, const String& Value);
  bool StatementAttributeLookup(TDA_StringList* List, const String& Name, const String& Word,
                                bool& IsSet, String& Param, bool NoRelationPart = false);

  TDA_Row* FRow;
  SmallInt FFieldNo;
  XSQLVAR_V1* FPXSQLVAR_V1;
  XSQLVAR_V2* FPXSQLVAR_V2;
  Byte* FOldColumnInd = nullptr;
  Byte* FNewColumnInd = nullptr;
  Byte* FCurColumnInd = nullptr;
  Byte* FOldColumnBuffer = nullptr;
  Byte* FNewColumnBuffer = nullptr;
  Byte* FCurColumnBuffer = nullptr;
  String FDomainName;
  bool FNotInForUpdate = false;
  Byte FColInfoValid = 0;
  bool FIsPrimary = false, FIsAlternate = false, FIsForeign = false, FIsDefaulted = false,
       FIsIndexField = false, FIsComputed = false;
  bool FReadOnly = false, FForceControlsReadOnly = false;
  TAlignment FAlignment = taLeftJustify;
  TDA_CharCase FCharCase = ccNormal;
  String FEditMask;
  // The application's processor for a "::" mask, built on first use.
  mutable IDA_MaskProcessorPtr FMaskIntf;
  String FDisplayFormat, FDisplayLabel, FGridDisplayLabel, FGridTitleHint;
  Integer FDisplayWidth = -1;
  TDA_ColumnTrimming FTrimming = ctNone;
  bool FVisible = true;
  String FBooleanTrue, FBooleanFalse, FBooleanUnknown;
  bool FIsBoolean = false, FIsText = false, FIsNumeric = false, FIsDateTime = false;
  Byte FPadChar = 0;
  String FDateOnlyFmt, FTimeOnlyFmt;
  bool FIsBlob = false, FIsArray = false, FIsCurrency = false;
  bool FPreventEditing = false, FPreventEditingHandled = false;
  bool FPreventInserting = false, FPreventInsertingHandled = false;
  bool FPreventSearching = false, FPreventSearchingHandled = false;
  TDA_ColumnPreventStates FPreventStates;
  String FBDEFieldName, FDBFFieldName;
  String FNoCaseFieldName;
  bool FBlankIsNull = false;
  bool FValidating = false;
  std::unique_ptr<Byte[]> FValidateBuffer, FPreserveBuffer;
  std::uint64_t FWriteSequence = 0;
  Integer FOrderingLinkItemNo = -999;
  bool FIsCurrencyDataType = false;
  String FDefaultValue;
  SmallInt FDefaultValueFldTyp = -1;
  bool FBound = false;
  String FParamNameOldRefStatus;
  TDA_ColumnEvent FOnBeforeModify, FOnAfterModify, FOnValidate;
  TDA_ColumnTextEvent FOnGetText, FOnGetTextW, FOnGetTextU, FOnSetText, FOnSetTextW, FOnSetTextU;
  // Lent by the source column while a value is copied from it.
  TDA_ColumnTextEvent FSetText, FSetTextW, FSetTextU;
  TDA_Column* FSetTextCol = nullptr;
  TDA_ColumnPreventStateEvent FOnPreventState;
  String FRelAliasName;
  String FDefaultSource = u"--";
  String FCharSet;
  Integer FCharLen = 0;
  Integer FNativeCharID = -1;
  SmallInt FNativeCollateID = -1;
  String FNativeCharSet;
  Integer FNativeCharLen = 0;
  bool FNativeIsNullable = false;
  bool FColAttr_NOTREQUIRED = false, FColAttr_REQUIRED = false;
  Integer FKeyLinksFieldNo = -1;
  String FSQLName, FRelName, FFieldName, FOwnerName;

  friend class TDA_ColumnText;
};

// Kind codes of the text hooks.
constexpr Integer DA_TextPlain = 0;
constexpr Integer DA_TextWide = 1;
constexpr Integer DA_TextUnicode = 2;
