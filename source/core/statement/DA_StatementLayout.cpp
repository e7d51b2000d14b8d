// Column layout: the statement's twelve per-column lists (the connection's lists of the same
// meaning answer when the statement's has no entry) applied to the columns of its rows.
#include "DA_Connection.h"
#include "DA_Statement.h"
#include "DA_StatementLink.h"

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

// The keys are tried in order: full field name, full SQL name, then field name, and the first
// match wins. With the entries "T.NAME=Left" and "NAME=Right", a column whose full field name is
// T.NAME gets Left.
bool Lookup(TStrings* List, TDA_Column* C, String& Text) {
  if (!List || List->Count() == 0) return false;
  for (const String& Key : {C->FullFieldName(), C->FullSQLName(), C->FieldName()}) {
    if (Key.empty()) continue;
    const Integer i = List->IndexOfName(Key);
    if (i >= 0) {
      Text = List->ValueFromIndex(i);
      return true;
    }
  }
  return false;
}
}  // namespace

// The slot is chosen by the kind's numeric value, so the array holds one list for each enumerator,
// the index kind included.
TDA_StringList* TDA_Statement::FieldsList(TDA_FieldsListKind Kind) {
  return FFieldsLists[static_cast<std::size_t>(Kind)].get();
}

// The statement's own list is searched first, and the connection's list only when that misses.
bool TDA_Statement::GetColAttrTxt(TDA_FieldsListKind Kind, TDA_Column* AColumn, String& Text) {
  // Text is cleared first, so a miss in both lists hands back empty text.
  Text.clear();
  if (Lookup(FieldsList(Kind), AColumn, Text)) return true;
  TDA_Connection::TColumnSetting S;
  TDA_Connection* C = DA_Connection();
  // This gives false with empty text when there is no connection or the kind has no connection
  // setting, such as the column order.
  return C && ConnectionSettingOf(Kind, S) && Lookup(C->ColumnSetting(S), AColumn, Text);
}

void TDA_Statement::BeginLayout() { ++FIgnoreLayoutChange; }

void TDA_Statement::EndLayout() {
  // The counter never drops below zero, and only the outermost EndLayout updates. Begin, Begin,
  // End, End updates once, after the second End.
  if (FIgnoreLayoutChange > 0 && --FIgnoreLayoutChange == 0) UpdateLayout();
}

void TDA_Statement::UpdateLayout() { SysUpdateLayout(false); }

void TDA_Statement::LayoutChange(TStrings*) {
  // A change that comes in during a Begin/End pair or before preparing is dropped; the closing
  // EndLayout catches up.
  if (FIgnoreLayoutChange == 0 && FPrepared) UpdateLayout();
}

void TDA_Statement::LayoutListChanged(TObject*) { LayoutChange(nullptr); }

void TDA_Statement::SysUpdateLayout(bool FirstTime) {
  (void)FirstTime;
  auto Apply = [this](TDA_Row* R) {
    for (Integer i = 0; i < R->ColumnCount(); ++i) {
      TDA_Column* Col = R->ColumnAt(i);
      // Every kind from flkAlignment to flkVisible is applied, even with empty text when no list
      // has an entry. The index kind is left to the reordering below.
      for (Integer k = flkAlignment; k <= flkVisible; ++k) {
        const auto Kind = static_cast<TDA_FieldsListKind>(k);
        if (Kind == flkIndex) continue;
        String Text;
        GetColAttrTxt(Kind, Col, Text);
        Col->ApplyLayoutEntry(Kind, Text);
      }
    }
    // The column order: the listed names first, in their order.
    TDA_StringList* Index = FieldsList(flkIndex);
    Integer Next = 0;
    // Next counts the columns already placed. A listed name that no column has is skipped without
    // moving Next. For columns A,B,C and the list C,X,A, C moves from 2 to 0, X is skipped, and A
    // is then at 1 and stays.
    for (Integer j = 0; Index && j < Index->Count(); ++j) {
      TDA_Column* Col = nullptr;
      const String Name = Index->Names(j).empty() ? Index->Strings(j) : Index->Names(j);
      if (R->GetByName(Name, Col) && Col) {
        const Integer Cur = R->IndexOfColumn(Col);
        if (Cur != Next) R->MoveColumn(Cur, Next);
        ++Next;
      }
    }
    // Each column is told only after both its attributes and the order are settled.
    for (Integer i = 0; i < R->ColumnCount(); ++i) R->ColumnAt(i)->SysLayoutChanged();
  };
  Apply(Fields());
  // Parameters get the same layout only when FSetParamAttribs is set.
  if (FSetParamAttribs) Apply(FParams.get());
  // Links are told before the statement's own OnLayoutChanged handler runs.
  ProcessLinkEvent(setLayoutChanged, 0);
  FireEvent(FOnLayoutChanged);
}
