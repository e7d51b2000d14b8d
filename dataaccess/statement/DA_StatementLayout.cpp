// Column layout: the statement's twelve per-column lists (the connection's lists of the same
// meaning answer when the statement's has no entry) applied to the columns of its rows.
#include "DA_Connection.h"
#include "DA_ParseEx.h"
#include "DA_Statement.h"
#include "DA_StatementLink.h"
#include "Guards.h"

namespace {
// The connection's list of the same meaning; the column order has none.
bool ConnectionSettingOf(TDA_FieldsListKind Kind, TDA_Connection::TColumnSetting& S) {
  switch (Kind) {
    case flkAlignment: S = TDA_Connection::csFieldsAlignment; return true;
    case flkCharCase: S = TDA_Connection::csFieldsCharCase; return true;
    case flkDisplayFormat: S = TDA_Connection::csFieldsDisplayFormat; return true;
    case flkDisplayLabel: S = TDA_Connection::csFieldsDisplayLabel; return true;
    case flkGridLabel: S = TDA_Connection::csFieldsGridLabel; return true;
    case flkGridTitleHint: S = TDA_Connection::csFieldsGridTitleHint; return true;
    case flkDisplayWidth: S = TDA_Connection::csFieldsDisplayWidth; return true;
    case flkEditMask: S = TDA_Connection::csFieldsEditMask; return true;
    case flkReadOnly: S = TDA_Connection::csFieldsReadOnly; return true;
    case flkTrimming: S = TDA_Connection::csFieldsTrimming; return true;
    case flkVisible: S = TDA_Connection::csFieldsVisible; return true;
    default: return false;
  }
}

}  // namespace

// Indexes FFieldsLists by the kind's numeric value, so each TDA_FieldsListKind value must be a
// valid position in that array. The array element keeps the list alive; callers get a plain
// pointer.
TDA_StringList* TDA_Statement::FieldsList(TDA_FieldsListKind Kind) {
  return FFieldsLists[static_cast<std::size_t>(Kind)].get();
}

// The connection's list is passed only when there is a connection and the kind has a counterpart
// there. With no connection both entry types stay off. The lookup itself is done by the free
// ::GetColAttrTxt. It returns true only for non-empty text, so an entry whose text is empty counts
// as absent.
bool TDA_Statement::GetColAttrTxt(TDA_FieldsListKind Kind, TDA_Column* AColumn, String& Text) {
  TDA_Connection::TColumnSetting S;
  TDA_Connection* C = DA_Connection();
  TDA_StringList* ConList = C && ConnectionSettingOf(Kind, S) ? C->ColumnSetting(S) : nullptr;
  TDA_FieldEntryTypes Types;
  if (FieldEntryDomainName()) Types.Include(fetDomainName);
  if (FieldEntrySQLType()) Types.Include(fetSQLType);
  Text = ::GetColAttrTxt(AColumn, FieldsList(Kind), ConList, Types);
  return !Text.empty();
}

// Each BeginLayout needs one matching EndLayout, because the counter nests.
void TDA_Statement::BeginLayout() { ++FIgnoreLayoutChange; }

void TDA_Statement::EndLayout() {
  // An unmatched EndLayout at zero does nothing. Only the call that brings the counter back to
  // zero relays out. For example, after two Begins the first End leaves 1 and the second reaches
  // 0, so UpdateLayout runs once.
  if (FIgnoreLayoutChange > 0 && --FIgnoreLayoutChange == 0) UpdateLayout();
}

// Runs the full pass with FirstTime false, so all-empty lists still reach every column instead of
// taking the first-time shortcut.
void TDA_Statement::UpdateLayout() { SysUpdateLayout(false); }

void TDA_Statement::LayoutChange(TStrings* Changed) {
  if (FPrepared) SysLayoutChange(Changed);
  // Prepared or not, a linked control hears that the layout lists changed.
  if (FIgnoreLayoutChange == 0) SysLayoutChanged();
}

// A Sender that is not a TStrings arrives as null.
void TDA_Statement::LayoutListChanged(TObject* Sender) {
  LayoutChange(dynamic_cast<TStrings*>(Sender));
}

void TDA_Statement::ApplyColumnEntry(TDA_Column* C, TDA_FieldsListKind Kind) {
  String Text;
  // The found flag is ignored: a column whose entry is gone is handed empty text as well.
  GetColAttrTxt(Kind, C, Text);
  C->ApplyLayoutEntry(Kind, Text);
}

void TDA_Statement::SysUpdateColumn(TDA_Column* C, TDA_FieldsListKind Kind) {
  switch (Kind) {
    case flkAlignment: SysUpdateAlignment(C); break;
    case flkCharCase: SysUpdateCharCase(C); break;
    case flkDisplayFormat: SysUpdateDisplayFormat(C); break;
    case flkDisplayLabel: SysUpdateDisplayLabel(C); break;
    case flkGridLabel: SysUpdateGridLabel(C); break;
    case flkGridTitleHint: SySUpdateGridTitleHint(C); break;
    case flkDisplayWidth: SysUpdateDisplayWidth(C); break;
    case flkEditMask: SysUpdateEditMask(C); break;
    case flkReadOnly: SysUpdateReadOnly(C); break;
    case flkTrimming: SysUpdateTrimming(C); break;
    case flkVisible: SysUpdateVisible(C); break;
    // Order is not a per-column attribute; UpdateIndex handles it for the whole row.
    case flkIndex: break;
  }
}

void TDA_Statement::ApplyLayoutKind(TDA_Row* R, TDA_FieldsListKind Kind) {
  // Each column is updated and then notified at once. SysUpdateLayout's pass instead sets every
  // kind on every column before notifying any of them.
  for (Integer i = 0; i < R->ColumnCount(); ++i) {
    TDA_Column* Col = R->ColumnAt(i);
    SysUpdateColumn(Col, Kind);
    Col->SysLayoutChanged();
  }
}

void TDA_Statement::UpdateList(TDA_FieldsListKind Kind) {
  if (Kind == flkIndex) {
    // The order list moves fields only, never parameters.
    UpdateIndex();
    return;
  }
  ApplyLayoutKind(Fields(), Kind);
  // Texts and visibility also reach the parameters; alignment, case, width, read-only and
  // trimming are field matters.
  const bool ForParams = Kind == flkDisplayFormat || Kind == flkDisplayLabel ||
                         Kind == flkGridLabel || Kind == flkGridTitleHint || Kind == flkEditMask ||
                         Kind == flkVisible;
  if (ForParams && FSetParamAttribs) ApplyLayoutKind(FParams.get(), Kind);
}

void TDA_Statement::SysLayoutChange(TStrings* List) {
  // While any layout pass or BeginLayout is open, single-list changes are dropped. The counter is
  // raised here so the Assign below, and whatever it triggers, cannot re-enter. OnScopeExit lowers
  // it again even if an exception is thrown.
  if (FIgnoreLayoutChange > 0) return;
  ++FIgnoreLayoutChange;
  auto Lower = OnScopeExit([this] { --FIgnoreLayoutChange; });
  Integer Found = -1;
  // Covers every kind from flkAlignment through flkVisible, flkIndex included, so the enum must
  // keep these as its first and last values. When several kinds match, the last match wins.
  for (Integer k = flkAlignment; k <= flkVisible; ++k)
    if (FieldsList(static_cast<TDA_FieldsListKind>(k)) == List) Found = k;
  if (Found < 0) {  // not one of the lists: everything again
    SysUpdateLayout(false);
    return;
  }
  const auto Kind = static_cast<TDA_FieldsListKind>(Found);
  UpdateList(Kind);
  // The dataset this statement serves keeps the same list (unless it is the one passing it on).
  if (FBindingCursor && FBindingCursor->FIgnoreLayoutChange == 0) {
    // The cursor's counter is raised before the Assign, so the cursor's own SysLayoutChange
    // returns at once instead of copying the list back here.
    ++FBindingCursor->FIgnoreLayoutChange;
    auto LowerCursor = OnScopeExit([this] { --FBindingCursor->FIgnoreLayoutChange; });
    // List matched one of this statement's lists, so it is not null here.
    FBindingCursor->FieldsList(Kind)->Assign(List);
  }
}

// True only when the statement's column attributes and every list except the order are empty, and,
// if there is a connection, its column attributes and all its counterpart lists are empty too. A
// FieldsIndex entry alone still counts as empty.
bool TDA_Statement::LayoutListsEmpty() {
  if (FColumnAttributes->Count() > 0) return false;
  for (Integer k = flkAlignment; k <= flkVisible; ++k)
    if (k != flkIndex && FieldsList(static_cast<TDA_FieldsListKind>(k))->Count() > 0) return false;
  TDA_Connection* C = DA_Connection();
  if (!C) return true;
  if (C->ColumnSetting(TDA_Connection::csColumnAttributes)->Count() > 0) return false;
  for (Integer k = flkAlignment; k <= flkVisible; ++k) {
    TDA_Connection::TColumnSetting S;
    // flkIndex is skipped here because ConnectionSettingOf returns false for it.
    if (ConnectionSettingOf(static_cast<TDA_FieldsListKind>(k), S) &&
        C->ColumnSetting(S)->Count() > 0)
      return false;
  }
  return true;
}

void TDA_Statement::UpdateIndex() {
  TDA_Row* R = Fields();
  // Back to the select-list order first, then the listed names in their order.
  for (Integer n = 0; n < R->ColumnCount(); ++n) {
    TDA_Column* Col = nullptr;
    if (R->GetBySQLNo(n, Col) && Col) {
      const Integer Cur = R->IndexOfColumn(Col);
      if (Cur != n && Cur >= 0) R->MoveColumn(Cur, n);
    }
  }
  TDA_StringList* Index = FieldsList(flkIndex);
  Integer Next = 0;
  // Each listed name that is found goes to slot Next. Names with no column take no slot.
  for (Integer j = 0; Index && j < Index->Count(); ++j) {
    TDA_Column* Col = nullptr;
    // For "Name=value" entries the part before '=' is used; plain entries use the whole line.
    const String Name = Index->Names(j).empty() ? Index->Strings(j) : Index->Names(j);
    if (R->GetByName(Name, Col) && Col) {
      const Integer Cur = R->IndexOfColumn(Col);
      if (Cur != Next) R->MoveColumn(Cur, Next);
      ++Next;
    }
  }
}

void TDA_Statement::SysUpdateLayout(bool FirstTime) {
  // Both this statement's counter and the cursor's are raised, so column and list notifications
  // during the pass do not come back through SysLayoutChange. The cursor is held in a local so the
  // same object is lowered later. The Lowered flag makes LowerNow undo the raise exactly once,
  // whether it runs early or at scope exit.
  ++FIgnoreLayoutChange;
  TDA_Statement* const Cursor = FBindingCursor;
  if (Cursor) ++Cursor->FIgnoreLayoutChange;
  bool Lowered = false;
  auto LowerNow = [&] {
    if (!Lowered) {
      if (Cursor) --Cursor->FIgnoreLayoutChange;
      --FIgnoreLayoutChange;
    }
    Lowered = true;
  };
  auto Lower = OnScopeExit([&] { LowerNow(); });
  // No reordering when there are no columns, or on a first pass without FieldsIndex entries.
  if (Fields()->ColumnCount() > 0 && !(FirstTime && FieldsList(flkIndex)->Count() == 0))
    UpdateIndex();
  // After a prepare, lists without any entry leave the columns at their defaults.
  if (FirstTime && LayoutListsEmpty()) {
    // The counters are lowered before notifying, so listeners hear only when no outer BeginLayout
    // is still open.
    LowerNow();
    if (FIgnoreLayoutChange == 0) SysLayoutChanged();
    return;
  }
  // Every kind is set on every column first, and then each column is notified once. flkIndex falls
  // to the empty case of SysUpdateColumn.
  auto Apply = [this](TDA_Row* R) {
    for (Integer i = 0; i < R->ColumnCount(); ++i) {
      TDA_Column* Col = R->ColumnAt(i);
      for (Integer k = flkAlignment; k <= flkVisible; ++k)
        SysUpdateColumn(Col, static_cast<TDA_FieldsListKind>(k));
    }
    for (Integer i = 0; i < R->ColumnCount(); ++i) R->ColumnAt(i)->SysLayoutChanged();
  };
  Apply(Fields());
  if (FSetParamAttribs) Apply(FParams.get());
  LowerNow();
  if (FIgnoreLayoutChange == 0) SysLayoutChanged();
}

void TDA_Statement::SysLayoutChanged() {
  // Linked statement objects hear first, then the OnLayoutChanged handler.
  ProcessLinkEvent(setLayoutChanged, 0);
  FireEvent(FOnLayoutChanged);
}

// ---- Column attributes and the read-only rule --------------------------------------------------

TDA_StringList* TDA_Statement::ConnectionColumnAttributes() {
  TDA_Connection* C = DA_Connection();
  // Null without a connection; the callers below check for it.
  return C ? C->ColumnSetting(TDA_Connection::csColumnAttributes) : nullptr;
}

bool TDA_Statement::FieldEntryDomainName() {
  TDA_Connection* C = DA_Connection();
  return C && C->FieldEntryTypes().Contains(fetDomainName);
}

bool TDA_Statement::FieldEntrySQLType() {
  TDA_Connection* C = DA_Connection();
  return C && C->FieldEntryTypes().Contains(fetSQLType);
}

bool TDA_Statement::DefaultNoTrimming() {
  TDA_Connection* C = DA_Connection();
  // Here and in the other Default and MakeIdent methods below, the connection decides, and without
  // one the IDA_RowStatement version answers.
  return C ? C->DefaultNoTrimming() : IDA_RowStatement::DefaultNoTrimming();
}

String TDA_Statement::MakeIdent(const String& Name) {
  TDA_Connection* C = DA_Connection();
  return C ? C->mkIdent(Name) : IDA_RowStatement::MakeIdent(Name);
}

bool TDA_Statement::IsDefaultCharSet(const String& Name) {
  TDA_Connection* C = DA_Connection();
  if (!C) return IDA_RowStatement::IsDefaultCharSet(Name);
  String Default;
  // Name must match, ignoring case, both the connection's default charset and its effective one.
  // The effective one is the charset reported while connected, if any, and otherwise the
  // configured CharSet in upper case. For example, Name "UTF8", default "UTF8", not connected,
  // CharSet "utf8" gives "UTF8", so the result is true.
  C->GetDefaultCharSet(Default);
  const String Conn = C->Connected() && !C->ConnectedCharSet().empty() ? C->ConnectedCharSet()
                                                                         : UpperCase(C->CharSet());
  return SameText(Name, Default) && SameText(Name, Conn);
}

bool TDA_Statement::DefaultNoCase() {
  TDA_Connection* C = DA_Connection();
  return C ? C->DefaultNoCase() : IDA_RowStatement::DefaultNoCase();
}

bool TDA_Statement::DefaultNoTrailing() {
  TDA_Connection* C = DA_Connection();
  return C ? C->DefaultNoTrailing() : IDA_RowStatement::DefaultNoTrailing();
}

bool TDA_Statement::HasResolveBoolean() {
  TDA_Connection* C = DA_Connection();
  return C && static_cast<bool>(C->FOnResolveBoolean);
}

bool TDA_Statement::ResolveBoolean(TDA_Column* AColumn, const String& Text, bool& Value) {
  // On false, Value is left untouched.
  if (!HasResolveBoolean()) return false;
  Value = DA_Connection()->DoResolveBoolean(AColumn, Text);
  return true;
}

String TDA_Statement::ColumnCodingEntry(const String& Link, bool& Found) {
  // Found tells "no entry" apart from an entry whose value is empty. The index is -1 when there is
  // no connection or its list is missing or empty.
  Found = false;
  TDA_Connection* C = DA_Connection();
  TDA_StringList* L = C ? C->ColumnSetting(TDA_Connection::csColumnCoding) : nullptr;
  const Integer i = L && L->Count() > 0 ? L->GetLinkIndex(Link) : -1;
  if (i < 0) return String();
  Found = true;
  return L->GetIndexValue(i);
}

bool TDA_Statement::ColumnCoding(TDA_Column* AColumn, const String& Name, const String& Key,
                                 Integer Direction, RawByteString& Bytes) {
  TDA_Connection* C = DA_Connection();
  // False means no handler ran, and Bytes is left as passed.
  if (!C || !C->FOnColumnCoding) return false;
  C->FOnColumnCoding(AColumn, Name, Key, Direction, Bytes);
  return true;
}

void TDA_Statement::SetDisplayLabelNoUnderscores(bool V) {
  if (V == FDisplayLabelNoUnderscores) return;
  FDisplayLabelNoUnderscores = V;
  // Grid titles and labels are read from the columns again.
  if (FPrepared) SysLayoutChanged();
}

bool TDA_Statement::DefaultNoLengthCheck() {
  TDA_Connection* C = DA_Connection();
  return C ? C->DefaultNoLengthCheck() : IDA_RowStatement::DefaultNoLengthCheck();
}

namespace {
// Text is wrapped in double quotes unless it already contains one anywhere, so both sides compare
// in the same form: EMP becomes "EMP", and "EMP" stays as it is.
String Quoted(const String& S) { return S.find(u'"') != String::npos ? S : u"\"" + S + u"\""; }
}  // namespace

bool TDA_Statement::GetColumnIsReadOnly(TDA_Column* AColumn) {
  // The checks run in order. A calculated column is read-only unless MODIFIABLE is set, a computed
  // one is editable, and with no key relation ReadOnlyWithoutKeyRelation decides.
  if (!AColumn) return false;
  if (AColumn->IsCalculated()) return !AColumn->GetIsAttributeSet(u"MODIFIABLE");
  if (AColumn->Computed()) return false;
  const String Key = GetSysKeyRelation();
  if (Key.empty()) return ReadOnlyWithoutKeyRelation();
  const String K = Quoted(Key);
  // Otherwise the column is read-only unless its relation or alias equals the key relation,
  // compared case-sensitively. With key relation EMP, a column of EMP is editable and one of DEPT
  // is read-only.
  return Quoted(AColumn->RelName()) != K && Quoted(AColumn->RelAliasName()) != K;
}

String TDA_Statement::GetColAttributeParams(const String& Link, const String& Param) {
  // The statement's own value wins, and the connection's is read only when that is empty. An empty
  // own value therefore cannot hide the connection's.
  String V = FColumnAttributes->GetLinkParamValue(Link, Param);
  TDA_StringList* Conn = ConnectionColumnAttributes();
  if (V.empty() && Conn) V = Conn->GetLinkParamValue(Link, Param);
  return V;
}

void TDA_Statement::SetColAttributeParams(TDA_Column* AColumn, const String& Param,
                                          const String& Value) {
  // Only the statement's own list is written, keyed by BestFieldName; a null column is ignored.
  if (AColumn) FColumnAttributes->SetLinkParamValue(AColumn->BestFieldName(), Param, Value);
}

bool TDA_Statement::GetColIsAttributeSet(const String& Link, const String& Param) {
  if (FColumnAttributes->GetLinkParamIsSet(Link, Param)) return true;
  TDA_StringList* Conn = ConnectionColumnAttributes();
  return Conn && Conn->Count() > 0 && Conn->GetLinkParamIsSet(Link, Param);
}

void TDA_Statement::SetColIsAttributeSet(TDA_Column* AColumn, const String& Param, bool Value) {
  if (AColumn) FColumnAttributes->SetLinkParamIsSet(AColumn->BestFieldName(), Param, Value);
}
