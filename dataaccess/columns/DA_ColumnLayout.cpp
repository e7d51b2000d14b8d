// Columns: attributes (ColumnAttributes words and their parameters), boolean texts, and the
// display and edit properties.
#include <cmath>

#include "Currency.h"
#include "DA_Column.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_Parse.h"
#include "DA_StringList.h"
#include "DateUtils.h"
#include "FloatConv.h"
#include "Guards.h"
#include "MaskUtils.h"
#include "SysUtils.h"

namespace {

bool ListHasWord(TDA_StringList* List, const String& Name, const String& Word) {
  return List && !Name.empty() && List->Count() > 0 && List->GetLinkParamIsSet(Name, Word);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Attributes

bool TDA_Column::GetIsAttributeSet(const String& Word) {
  IDA_RowStatement* St = Statement();
  if (!St) return false;
  String Inverse;
  if (!SameText(Word, u"BOOLEAN") && !FIsBoolean) {
    if (St->DefaultNoCase() && SameText(Word, u"NOCASE"))
      Inverse = u"YESCASE";
    else if (St->DefaultNoTrailing() && SameText(Word, u"NOTRAILING"))
      Inverse = u"YESTRAILING";
  }
  TDA_StringList* Stmt = St->ColumnAttributes();
  TDA_StringList* Conn = St->ConnectionColumnAttributes();
  const bool ConnUsable = Conn && Conn->Count() > 0;
  if (Inverse.empty()) {
    if (ListHasWord(Stmt, BestFieldName(), Word)) return true;
    if (!ConnUsable) return false;
    if (ListHasWord(Conn, FullFieldName(), Word)) return true;
    if (St->FieldEntryDomainName()) {
      const String D = DomainName();
      if (!D.empty()) return ListHasWord(Conn, D, Word);
    }
    return false;
  }
  // With a connection default the word holds unless the first scope that mentions the word or
  // its inverse says otherwise.
  std::vector<String> Names{FullFieldName()};
  if (FullSQLName() != Names[0] && !FullSQLName().empty()) Names.push_back(FullSQLName());
  auto Scope = [&](TDA_StringList* List, const std::vector<String>& Ns, bool& Decided) {
    for (const String& N : Ns)
      if (ListHasWord(List, N, Word)) {
        Decided = true;
        return true;
      }
    for (const String& N : Ns)
      if (ListHasWord(List, N, Inverse)) {
        Decided = true;
        return false;
      }
    return true;
  };
  bool Decided = false;
  bool R = Scope(Stmt, Names, Decided);
  if (Decided) return R;
  if (ConnUsable) {
    R = Scope(Conn, Names, Decided);
    if (Decided) return R;
  }
  if (St->FieldEntryDomainName() && ConnUsable) {
    const String D = DomainName();
    if (!D.empty()) {
      R = Scope(Conn, {D}, Decided);
      if (Decided) return R;
    }
  }
  return true;
}

bool TDA_Column::StatementAttributeLookup(TDA_StringList* List, const String& Name,
                                          const String& Word, bool& IsSet, String& Param,
                                          bool NoRelationPart) {
  if (!List || Name.empty() || List->Count() == 0) return false;
  const Integer i = List->GetLinkIndex(Name);
  if (i < 0) return false;
  if (NoRelationPart && getLitSafePos(u'.', List->GetIndexName(i), 1, true, false) > 0)
    return false;
  bool Set = false;
  const String P = List->GetIndexParamValue(i, Word);
  Set = List->GetIndexParamIsSet(i, Word);
  if (!Set) return false;
  IsSet = true;
  Param = P;
  return true;
}

bool TDA_Column::GetAttributeParamsEx(const String& Word, bool& IsSet, String& Param) {
  IsSet = false;
  Param.clear();
  IDA_RowStatement* St = Statement();
  if (!St) return false;
  TDA_StringList* Stmt = St->ColumnAttributes();
  TDA_StringList* Conn = St->ConnectionColumnAttributes();
  const String Full = FullFieldName(), FullSQL = FullSQLName();
  if (StatementAttributeLookup(Stmt, Full, Word, IsSet, Param)) return true;
  if (FullSQL != Full && StatementAttributeLookup(Stmt, FullSQL, Word, IsSet, Param)) return true;
  if (FieldName() != Full && StatementAttributeLookup(Stmt, FieldName(), Word, IsSet, Param, true))
    return true;
  if (StatementAttributeLookup(Conn, Full, Word, IsSet, Param)) return true;
  if (FullSQL != Full && StatementAttributeLookup(Conn, FullSQL, Word, IsSet, Param)) return true;
  if (St->FieldEntryDomainName()) {
    const String D = DomainName();
    if (StatementAttributeLookup(Stmt, D, Word, IsSet, Param) ||
        StatementAttributeLookup(Conn, D, Word, IsSet, Param))
      return true;
  }
  if (St->FieldEntrySQLType()) {
    String T = GetSQLTypeSource(true);
    // The type's name only: the text of a column with a default ends in its "/* dv=... */"
    // comment, and an INTEGER with a default is an INTEGER here as well.
    if (const Integer P = Pos(u"/*", T); P > 0) T = Copy(T, 1, P - 1);
    if (const Integer P = Pos(u'(', T); P > 0) T = Copy(T, 1, P - 1);
    T = Trim(T);
    if (StatementAttributeLookup(Stmt, T, Word, IsSet, Param) ||
        StatementAttributeLookup(Conn, T, Word, IsSet, Param))
      return true;
  }
  return false;
}

String TDA_Column::GetAttributeParams(const String& Word) {
  bool IsSet = false;
  String Param;
  GetAttributeParamsEx(Word, IsSet, Param);
  return IsSet ? Param : String();
}

void TDA_Column::SetAttributeParams(const String& Word, const String& Param) {
  if (IDA_RowStatement* St = Statement())
    if (TDA_StringList* L = St->ColumnAttributes())
      L->SetLinkParamValue(BestFieldName(), Word, Param);
}

void TDA_Column::SetIsAttributeSet(const String& Word, bool Value) {
  if (IDA_RowStatement* St = Statement())
    if (TDA_StringList* L = St->ColumnAttributes())
      L->SetLinkParamIsSet(FullFieldName(), Word, Value);
}

String TDA_Column::GetBooleanTrue() const {
  if (!FBooleanTrue.empty() || !FBooleanFalse.empty()) return FBooleanTrue;
  if (IsSQLBoolean()) return u"TRUE";
  if (FIsNumeric) return u"1";
  if (FIsText) return u"T";
  return String();
}

String TDA_Column::GetBooleanFalse() const {
  if (!FBooleanTrue.empty() || !FBooleanFalse.empty()) return FBooleanFalse;
  if (IsSQLBoolean()) return u"FALSE";
  if (FIsNumeric) return u"0";
  if (FIsText) return u"F";
  return String();
}

String TDA_Column::GetBooleanUnknown() const {
  if (FBooleanUnknown.empty() && IsSQLBoolean()) return u"UNKNOWN";
  return FBooleanUnknown;
}

void TDA_Column::SetBooleanTrue(const String& Value) {
  FBooleanTrue = Value;
  if (IDA_RowStatement* St = Statement()) St->LayoutChange(nullptr);
}

void TDA_Column::SetBooleanFalse(const String& Value) {
  FBooleanFalse = Value;
  if (IDA_RowStatement* St = Statement()) St->LayoutChange(nullptr);
}

void TDA_Column::SetBooleanUnknown(const String& Value) {
  FBooleanUnknown = Value;
  if (IDA_RowStatement* St = Statement()) St->LayoutChange(nullptr);
}

// The expression is put into the server's conditions (a locate, search criteria, a filter,
// the cursors reading a window from where it is asked), where a select-list alias is no name: a
// column "NAME AS N" named by its full field name N was refused as an unknown column, and a
// computed one has no name there at all. Such a column is named by its select item as written
// (the column of a relation, qualified as the statement qualifies it, or the expression); without
// the item list, by its relation's alias and its own name. A column the select list names by its
// own name keeps its full field name.
// A column of a derived table (or of a common table expression) is described by the base relation
// it comes from, which the statement's FROM does not name: "NC.NAME" was refused as an unknown
// column. It is named as the select list names it, else (behind a star) by the derived table's
// own name for it, its field name. Behind a star, a column whose name differs from its relation's
// column can only be a derived table's column renamed there: named by its base relation, the
// condition compared another relation's column of the same FROM and found another row.
// The items after the last star stand for the last columns, one each, however many the stars
// stand for: such a column is named by its item ("SELECT D.*, NC.NAME AS N ..."). Taken for one
// behind the star, it was named by its alias N and refused as an unknown column.
// The names put together here are written as the connection writes a name in SQL: a column
// named by a reserved word is quoted when the session quotes reserved words ("ORDER" was refused
// as an unknown token in every condition made for it). A select item is taken as written.
String TDA_Column::ServerConditionName() const {
  const String F = FieldName();
  if (!FRow || FRow->RowType() != rtField) return FullFieldName();
  IDA_RowStatement* St = Statement();
  const String R = RelAliasName();
  const auto Ident = [St](const String& Name) {
    return St && !Name.empty() ? St->MakeIdent(Name) : Name;
  };
  const auto Qualified = [&](const String& Name) {
    return R.empty() ? Ident(Name) : Ident(R) + u"." + Ident(Name);
  };
  const bool OfDerived =
      St && !FSQLName.empty() && !R.empty() && St->GetRelNameByRelAlias(R).empty();
  if (F == FSQLName && !F.empty() && !OfDerived) return Qualified(F);
  bool BehindStar = false;
  if (St)
    if (TStrings* Items = St->SysFieldNames()) {
      // The statement keeps the items as written (a literal item in its quotes: taken out of
      // them, 'Y' became the unknown column Y).
      const auto Item = [Items](Integer i) { return Trim(Items->Strings(i)); };
      const auto IsStar = [](const String& T) {
        return T == u"*" || T == u"<*>" || EndsText(u".*", T);
      };
      // A star left standing holds the place of several columns: the items after it are not
      // the columns of those numbers.
      const Integer No = FieldNo();
      for (Integer i = 0; No >= 0 && i < Items->Count() && i <= No; ++i) {
        const String T = Item(i);
        if (T.empty() || IsStar(T)) {
          BehindStar = T != u"";
          break;
        }
        if (i == No) return T;
      }
      if (BehindStar) {
        const Integer i = No - (FRow->ColumnCount() - Items->Count());
        bool AfterStars = i >= 0 && i < Items->Count();
        for (Integer j = i; AfterStars && j < Items->Count(); ++j)
          AfterStars = !Item(j).empty() && !IsStar(Item(j));
        if (AfterStars) return Item(i);
      }
    }
  if (FSQLName.empty()) return FullFieldName();
  if ((OfDerived || BehindStar) && !F.empty()) return Ident(F);
  return Qualified(FSQLName);
}

String TDA_Column::GetNoCaseFieldname() const {
  if (FNoCaseFieldName == u"%UCFN%") return u"UPPER( " + ServerConditionName() + u" )";
  return FNoCaseFieldName;
}

// ---------------------------------------------------------------------------------------------
// Display and edit properties. The setters write the statement's list; the column follows when
// the statement re-reads its lists (ApplyLayoutEntry).

void TDA_Column::WriteListEntry(TDA_FieldsListKind Kind, const String& Value) {
  IDA_RowStatement* St = Statement();
  TDA_StringList* L = St ? St->FieldsList(Kind) : nullptr;
  if (L) L->SetLinkValue(BestFieldName(), Value);
}

void TDA_Column::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  WriteListEntry(flkAlignment, Value == taLeftJustify    ? u"LEFT"
                               : Value == taRightJustify ? u"RIGHT"
                                                         : u"CENTER");
}

void TDA_Column::SetCharCase(TDA_CharCase Value) {
  if (Value == FCharCase) return;
  static const Char* const Words[] = {u"NORMAL", u"UPPER", u"LOWER", u"PROPER", u"FIRSTUP"};
  WriteListEntry(flkCharCase, Words[Value]);
}

namespace {
const Char* const TrimmingWords[] = {u"NONE",  u"CNONE",  u"ALL",      u"CALL",
                                     u"BOTH",  u"CBOTH",  u"LEFT",     u"CLEFT",
                                     u"RIGHT", u"CRIGHT", u"SENTENCE", u"CSENTENCE"};
}

void IDA_RowStatement::KeepTrimming(TDA_Column* AColumn, const String& Word) {
  TDA_StringList* L = AColumn ? FieldsList(flkTrimming) : nullptr;
  if (!L) return;
  const TNotifyEvent Saved = L->OnChange();
  auto Back = OnScopeExit([&] { L->SetOnChange(Saved); });
  L->SetOnChange(nullptr);
  L->SetLinkValue(AColumn->BestFieldName(), Word);
}

void TDA_Column::SetTrimming(TDA_ColumnTrimming Value) {
  if (Value == FTrimming) return;
  if (IDA_RowStatement* St = Statement()) St->KeepTrimming(this, TrimmingWords[Value]);
  FTrimming = Value;
}

void TDA_Column::SetDisplayFormat(const String& Value) {
  if (Value != FDisplayFormat) WriteListEntry(flkDisplayFormat, Value);
}

namespace {
String EncodeLabel(const String& V) {
  return V.empty() ? String(u"-") : V == u"-" ? String(u"/-") : V;
}
String DecodeLabel(const String& V) { return V == u"-" ? String() : V == u"/-" ? String(u"-") : V; }
}  // namespace

void TDA_Column::SetDisplayLabel(const String& Value) {
  if (Value != GetDisplayLabel() || FDisplayLabel.empty())
    WriteListEntry(flkDisplayLabel, EncodeLabel(Value));
}

void TDA_Column::SetGridDisplayLabel(const String& Value) {
  if (Value != GetGridDisplayLabel() || FGridDisplayLabel.empty())
    WriteListEntry(flkGridLabel, EncodeLabel(Value));
}

void TDA_Column::SetGridTitleHint(const String& Value) {
  if (Value != FGridTitleHint) WriteListEntry(flkGridTitleHint, Value);
}

void TDA_Column::SetDisplayWidth(Integer Value) {
  if (Value == DisplayWidth()) return;
  if (Value == GetDefaultWidth()) {
    FDisplayWidth = -1;
    WriteListEntry(flkDisplayWidth, String());
  } else {
    WriteListEntry(flkDisplayWidth, IntToStr(Value));
  }
}

void TDA_Column::SetVisible(bool Value) {
  if (Value != FVisible) WriteListEntry(flkVisible, Value ? String() : String(u"FALSE"));
}

void TDA_Column::SetEditMask(const String& Value) {
  if (Value != FEditMask) WriteListEntry(flkEditMask, Value);
  FMaskIntf.reset();
  if (DA_IsProcessorMask(FEditMask) && DA_CreateMaskProcessor)
    FMaskIntf = DA_CreateMaskProcessor(FEditMask);
}

void TDA_Column::SetPreventWord(const Char* Word, bool& Flag, bool Value) {
  if (Value == Flag) return;
  IDA_RowStatement* St = Statement();
  if (TDA_StringList* L = St ? St->FieldsList(flkReadOnly) : nullptr)
    L->SetLinkParamIsSet(BestFieldName(), Word, Value);
}

bool TDA_Column::GetPrevent(TDA_ColumnPreventState State, bool Flag, bool& Handled) {
  if (Flag || FPreventStates.Contains(State)) return true;
  if (FOnPreventState && !Handled) {
    Handled = true;
    bool Prevent = false;
    FOnPreventState(this, State, Handled, Prevent);
    if (Prevent) FPreventStates.Include(State);
    return Prevent;
  }
  return false;
}

void TDA_Column::SetPreventStates(TDA_ColumnPreventStates Value) {
  if (Value == FPreventStates) return;
  IDA_RowStatement* St = Statement();
  if (!St || !St->IsDataset()) {
    FPreventStates = Value;
    return;
  }
  // A dataset hears of it when the answer for the column's controls changes.
  const bool Before = St->GetControlIsReadOnly(this);
  FPreventStates = Value;
  if (St->GetControlIsReadOnly(this) != Before) St->ControlsStateChanged();
}

Integer TDA_Column::GetOrderingLinkItemNo() {
  if (FOrderingLinkItemNo >= -1) return FOrderingLinkItemNo;
  FOrderingLinkItemNo = -1;
  IDA_RowStatement* St = Statement();
  TDA_StringList* Links = St && St->IsDataset() ? St->OrderingLinks() : nullptr;
  if (Links) {
    String Item = Links->GetLinkParamValue(FieldName(), u"ITEM");
    if (Item.empty()) Item = Links->GetLinkValue(FieldName());
    Integer N = 0;
    if (TryStrToInt(Trim(Item), N)) FOrderingLinkItemNo = N < 0 ? -N : N;
  }
  return FOrderingLinkItemNo;
}

void TDA_Column::SetForceControlsReadOnly(bool Value) {
  if (Value == FForceControlsReadOnly) return;
  FForceControlsReadOnly = Value;
  IDA_RowStatement* St = Statement();
  if (!St || !FRow || FRow->RowType() == rtParam) return;
  // A dataset's controls only need to hear the state: re-reading the read-only list would
  // reset every column's prevent states.
  if (St->IsDataset())
    St->ControlsStateChanged();
  else
    St->LayoutChange(St->FieldsList(flkReadOnly));
}

void TDA_Column::SetIndex(Integer Value) {
  if (!FRow) return;
  Value = std::max(0, std::min(Value, FRow->ColumnCount() - 1));
  const Integer Cur = GetIndex();
  if (Value == Cur) return;
  FRow->MoveColumn(Cur, Value);
  IDA_RowStatement* St = Statement();
  if (FRow->RowType() == rtField && St) {
    // The order list is rewritten even while the statement holds its layout changes back: the
    // layout is re-applied from the lists when the hold ends, and a list left in the old order
    // would then put the column back where it was, losing the move.
    if (TDA_StringList* L = St->FieldsList(flkIndex)) {
      // The list's own change report stays off while it is rewritten: the statement hears of
      // the new order once, below.
      const TNotifyEvent Saved = L->OnChange();
      auto Back = OnScopeExit([&] { L->SetOnChange(Saved); });
      L->SetOnChange(nullptr);
      L->BeginUpdate();
      auto End = OnScopeExit([L] { L->EndUpdate(); });
      L->Clear();
      for (Integer i = 0; i < FRow->ColumnCount(); ++i) L->Add(FRow->ColumnAt(i)->BestFieldName());
    }
    St->LayoutChange(St->FieldsList(flkIndex));
  }
}

void TDA_Column::ApplyLayoutEntry(TDA_FieldsListKind Kind, const String& Value) {
  const Char First =
      Value.empty() ? Char(0) : AnsiUpCase(Trim(Value).empty() ? Char(0) : Trim(Value)[0]);
  switch (Kind) {
    case flkAlignment:
      FAlignment = First == u'C'   ? taCenter
                   : First == u'L' ? taLeftJustify
                   : First == u'R' ? taRightJustify
                   : FIsBoolean    ? taCenter
                   : FIsNumeric    ? taRightJustify
                                   : taLeftJustify;
      break;
    case flkCharCase:
      FCharCase = First == u'F'   ? ccFirstUpperCase
                  : First == u'L' ? ccLowerCase
                  : First == u'P' ? ccProperCase
                  : First == u'U' ? ccUpperCase
                                  : ccNormal;
      break;
    case flkDisplayFormat: FDisplayFormat = Value; break;
    case flkDisplayLabel: FDisplayLabel = Value; break;
    case flkGridLabel: FGridDisplayLabel = Value; break;
    case flkGridTitleHint: FGridTitleHint = Value; break;
    case flkEditMask:
      if (Value != FEditMask) FMaskIntf.reset();
      FEditMask = Value;
      break;
    case flkDisplayWidth: FDisplayWidth = Trim(Value).empty() ? -1 : StrToInt(Trim(Value)); break;
    case flkVisible: FVisible = First != u'F'; break;
    case flkReadOnly: {
      FReadOnly = First == u'T';
      const String U = UpperCase(Value);
      FPreventEditing = Pos(u"NOEDIT", U) > 0;
      FPreventInserting = Pos(u"NOINSERT", U) > 0;
      FPreventSearching = Pos(u"NOSEARCH", U) > 0;
      FPreventEditingHandled = FPreventInsertingHandled = FPreventSearchingHandled = false;
      FPreventStates = TDA_ColumnPreventStates();
      break;
    }
    case flkTrimming: {
      const String U = UpperCase(Trim(Value));
      Integer M = -1;
      if (StartsStr(u"C", U) && U.size() >= 2) {
        switch (U[1]) {
          case u'N': M = 1; break;
          case u'A': M = 3; break;
          case u'B': M = 5; break;
          case u'L': M = 7; break;
          case u'R': M = 9; break;
          case u'S': M = 11; break;
          default: break;
        }
      } else if (!U.empty()) {
        switch (U[0]) {
          case u'A': M = 2; break;
          case u'B': M = 4; break;
          case u'L': M = 6; break;
          case u'N': M = 0; break;
          case u'R': M = 8; break;
          case u'S': M = 10; break;
          default: break;
        }
      }
      IDA_RowStatement* St = Statement();
      FTrimming = M >= 0 ? static_cast<TDA_ColumnTrimming>(M)
                  : St   ? St->DefaultTrimming(this)
                         : ctNone;
      break;
    }
    case flkIndex: break;
  }
}

String TDA_Column::GetDisplayName() const {
  if (!FDisplayLabel.empty()) return DecodeLabel(FDisplayLabel);
  const String F = FieldName();
  if (F.size() >= 2 && F.front() == u'"' && F.back() == u'"') return F.substr(1, F.size() - 2);
  return F;
}

String TDA_Column::GetDisplayLabel() const {
  if (!FDisplayLabel.empty()) return DecodeLabel(FDisplayLabel);
  const String F = FieldName();
  if (F.size() >= 2 && F.front() == u'"' && F.back() == u'"') return F.substr(1, F.size() - 2);
  IDA_RowStatement* St = Statement();
  if (St && St->DisplayLabelNoUnderscores()) return StringReplace(F, u"_", u" ", {rfReplaceAll});
  return F;
}

String TDA_Column::GetGridDisplayName() const {
  return FGridDisplayLabel.empty() ? GetDisplayName() : DecodeLabel(FGridDisplayLabel);
}

String TDA_Column::GetGridDisplayLabel() const {
  return FGridDisplayLabel.empty() ? GetDisplayLabel() : DecodeLabel(FGridDisplayLabel);
}

String TDA_Column::GetEditMask() const {
  if (!FMaskIntf && DA_IsProcessorMask(FEditMask) && DA_CreateMaskProcessor)
    FMaskIntf = DA_CreateMaskProcessor(FEditMask);
  if (!FEditMask.empty()) {
    String M = StringReplace(FEditMask, u"%d", String(1, FormatSettings.DateSeparator),
                             {rfReplaceAll, rfIgnoreCase});
    return StringReplace(M, u"%t", String(1, FormatSettings.TimeSeparator),
                         {rfReplaceAll, rfIgnoreCase});
  }
  if (FIsDateTime && IsDateOnly()) {
    String F = UpperCase(FDateOnlyFmt);
    const Char Sep = FormatSettings.DateSeparator;
    for (const String& Part : {String(u"DD") + Sep, String(u"D") + Sep, String(u"MM") + Sep,
                               String(u"M") + Sep, String(u"YY"), String(u"YY")}) {
      const Integer P = Pos(Part, F);
      if (P > 0) F.erase(static_cast<std::size_t>(P - 1), Part.size());
    }
    if (F.empty()) return String(u"!99") + Sep + u"99" + Sep + u"9999;1; ";
    return String();
  }
  if (FIsDateTime && IsTimeOnly()) {
    const Char Sep = FormatSettings.TimeSeparator;
    return String(u"!99") + Sep + u"99" + Sep + u"99;1; ";
  }
  return String();
}

bool TDA_Column::IsMasked() const {
  const String Mask = GetEditMask();  // builds the processor of a "::" mask
  return FMaskIntf ? FMaskIntf->IsMasked() : !Mask.empty();
}

String TDA_Column::EmptyMaskText() const {
  const String Mask = GetEditMask();
  return FMaskIntf ? FMaskIntf->EmptyMaskText() : FormatMaskText(Mask, String());
}

String TDA_Column::FormatTextWithMask(const String& Text) const {
  const String Mask = GetEditMask();
  if (FMaskIntf) return FMaskIntf->IsMasked() ? FMaskIntf->FormatText(Text) : Text;
  if (!FDisplayFormat.empty()) return FormatMaskText(FDisplayFormat, Text);
  return Mask.empty() ? Text : FormatMaskText(Mask, Text);
}

String TDA_Column::DisplayTextOf(bool Unicode) {
  if (IsNull()) return IsSQLBoolean() ? String(u"UNKNOWN") : String();
  auto AsText = [this, Unicode] { return Unicode ? GetAsUnicodeString() : GetAsString(); };
  if (!FDisplayFormat.empty()) {
    if (FIsNumeric && FIsCurrencyDataType)
      return FormatCurr(FDisplayFormat, GetAsCurrency());
    if (FIsNumeric) return FormatFloat(FDisplayFormat, GetAsExtended());
    if (FIsDateTime) return FormatDateTime(FDisplayFormat, GetAsDateTime());
    return FormatTextWithMask(AsText());
  }
  if (FIsDateTime) {
    if (BaseType() == SQL_TYPE_DATE || IsDateOnly())
      return FormatDateTime(FormatSettings.ShortDateFormat, GetAsDateTime());
    if (BaseType() == SQL_TYPE_TIME || IsTimeOnly())
      return FormatDateTime(FormatSettings.ShortTimeFormat, GetAsDateTime());
    return DateTimeToStr(GetAsDateTime());
  }
  if (IsMasked()) return FormatTextWithMask(AsText());
  if (!FIsCurrency) return AsText();
  if (FIsCurrencyDataType)
    return CurrToStrF(GetAsCurrency(), ffCurrency, FormatSettings.CurrencyDecimals);
  return FloatToStrF(GetAsExtended(), ffCurrency, 18, FormatSettings.CurrencyDecimals);
}

String TDA_Column::GetDisplayText() { return DisplayTextOf(false); }

String TDA_Column::GetDisplayUnicodeText() { return DisplayTextOf(true); }

bool TDA_Column::IsValidChar(Char Ch) {
  const bool Digit = Ch >= u'0' && Ch <= u'9';
  const bool Letter = (Ch >= u'a' && Ch <= u'z') || (Ch >= u'A' && Ch <= u'Z');
  const Char Dec = FormatSettings.DecimalSeparator, DSep = FormatSettings.DateSeparator,
             TSep = FormatSettings.TimeSeparator;
  switch (BaseType()) {
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return Ch == Dec || Ch == u' ' || Ch == u'+' || Ch == u'-' || Digit ||
             Pos(AnsiUpCase(Ch), String(u"EINT")) > 0;
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_QUAD:
    case SQL_INT64: return Digit || Ch == u'+' || Ch == u'-' || (SQLScale() != 0 && Ch == Dec);
    case SQL_TIMESTAMP: return Letter || Digit || Ch == u' ' || Ch == DSep || Ch == TSep;
    case SQL_TYPE_TIME: return Letter || Digit || Ch == u' ' || Ch == TSep;
    case SQL_TYPE_DATE: return Letter || Digit || Ch == u' ' || Ch == DSep;
    case DA_SQL_BOOLEAN16:
    case DA_SQL_BOOLEAN: {
      const String Texts = GetBooleanTrue() + GetBooleanFalse() + GetBooleanUnknown() +
                           u"TtRrUuEeFfAaLlSsYyNnOoKkWw01";
      if (Pos(Ch, Texts) > 0) return true;
      IDA_RowStatement* St = Statement();
      return St && St->HasResolveBoolean();
    }
    default: return true;
  }
}
