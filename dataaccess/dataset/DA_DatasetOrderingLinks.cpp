// Ordering and searching links: which column stands for which ordering item, which input
// parameter follows the ordering column, and the cascade of the three setters (item number,
// ordering link, searching link) that ends in one refresh of an open dataset.
//
// Ordering links: SetOrderingItemNo, SetOrderingLink and SetSearchingLink keep item, column and
// searching parameter consistent, with nesting counters so a cascade refreshes an open dataset
// once; after each prepare the searching parameter is chosen again and the searching parameters are
// emptied (a refresh keeps their values).
#include <algorithm>

#include "DA_Dataset.h"
#include "DA_DatasetLinksConsts.h"
#include "DA_Parse.h"
#include "Guards.h"

namespace {

// An ordering link entry's item number text: its ITEM parameter, else its value ahead of the
// parameters that may follow it ("1;POS").
String ItemText(TDA_StringList* L, Integer i) {
  const String P = Trim(L->GetIndexParamValue(i, u"ITEM"));
  if (!P.empty()) return P;
  const String V = L->GetIndexValue(i);
  const std::size_t Semi = V.find(u';');
  return Trim(Semi == String::npos ? V : V.substr(0, Semi));
}

// A column's item of the select list as written, without its alias; empty when unknown.
String SelectItemText(TDA_Dataset* D, TDA_Column* C) {
  TStrings* Names = D->GetSysFieldNames();
  const Integer No = C ? C->FieldNo() : -1;
  if (!Names || No < 0 || No >= Names->Count()) return String();
  // The list holds one line per item, a star expanded into its relation's columns where they are
  // known; a star left standing holds the place of several columns, so the items after it are
  // not the columns of those numbers.
  for (Integer i = 0; i <= No; ++i) {
    const String T = Trim(stLitCriteria(Names->Strings(i), u'\'', false));
    if (T == u"*" || T == u"<*>" || EndsText(u".*", T)) return String();
  }
  return Trim(stLitCriteria(Names->Strings(No), u'\'', false));
}

// How the described column an ORDER BY column item names (by name, else by its place) compares:
// empty as held, "%UCFN%" upper-cased, else the expression it compares through. False when no
// described column answers to the item.
bool DescribedOrderCase(TDA_Dataset* D, const TDA_SQLOrderLinksItem& I, String& Case) {
  TDA_Column* C = D->FindField(I.Link);
  const Integer Place = StrToIntDef(Trim(I.Link), 0);
  if (!C && Place > 0 && !D->Fields()->GetBySQLNo(Place - 1, C)) C = nullptr;
  if (!C) return false;
  // The column's own form of the upper-cased column is its plain mark: the ORDER BY names the
  // column as its select list does.
  Case = C->GetNoCaseFieldname();
  if (!Case.empty() && Case == u"UPPER( " + C->ServerConditionName() + u" )") Case = u"%UCFN%";
  return true;
}

}  // namespace

void TDA_Dataset::SetSearchingLinks(TStrings* V) { FSearchingLinks->SetText(Trim(V->Text())); }
void TDA_Dataset::SetGeneratorLinks(TStrings* V) { FGeneratorLinks->SetText(Trim(V->Text())); }

void TDA_Dataset::GetOrderingItemsList(TStrings* OrderingItemsList) {
  if (!OrderingItemsList) return;
  OrderingItemsList->Clear();
  for (Integer i = 0; i < FOrderingItems->Count(); ++i)
    OrderingItemsList->Add(FOrderingItems->GetIndexName(i));
}

void TDA_Dataset::SysCheckOrderingLink() {
  if (FOrderingLinkChanging > 0) return;
  const Integer Item = FOrderingItemNo < 0 ? -FOrderingItemNo : FOrderingItemNo;
  for (Integer i = 0; i < FOrderingLinks->Count(); ++i)
    // A value that is not a number is a design fault: the conversion error says so.
    if (StrToInt(ItemText(FOrderingLinks.get(), i)) == Item) {
      SetOrderingLink(FOrderingLinks->GetIndexName(i));
      return;
    }
  SetOrderingLink(String());
}

void TDA_Dataset::SetOrderingLink(const String& Value) {
  String Compare = Value;
  if (!Value.empty() && Prepared()) {
    TDA_Column* F = FindField(Value);
    if (!F) throw EDA_Error(this, String(E_InvalidOrderingLink) + Value);
    Compare = F->FullFieldName();
  }
  if (FOrderingLink == Compare || FOrderingLinkChanging > 0) return;
  ++FOrderingLinkChanging;
  auto Down = OnScopeExit([this] { --FOrderingLinkChanging; });
  const String Old = FOrderingLink;
  Integer NewNo = 0;
  Integer Index = -1;
  for (Integer i = 0; i < FOrderingLinks->Count() && Index < 0; ++i)
    if (CompareLinkIdentifier(FOrderingLinks->GetIndexName(i), Compare) == 0 ||
        CompareLinkIdentifier(FOrderingLinks->GetIndexName(i), Value) == 0)
      Index = i;
  if (Index >= 0) {
    FOrderingLink = Value;
    NewNo = StrToIntDef(ItemText(FOrderingLinks.get(), Index), 0);
  } else {
    FOrderingLink.clear();
  }
  const Integer Abs = FOrderingItemNo < 0 ? -FOrderingItemNo : FOrderingItemNo;
  if (NewNo != Abs && FOrderingItemNoChanging == 0) SetOrderingItemNo(NewNo);
  if (FOrderingLink != Old) ProcessLinkEvent(setOrderingLinkChanged, 0);
  FOrderingField = FOrderingLink.empty() || !Prepared() ? nullptr : FindField(FOrderingLink);
  SysCheckSearchingLink();
  if (Active() && !FSQLIsValid && FOrderingItemNoChanging == 0 && FSearchingLinkChanging == 0)
    RefreshKeys(GetBookmark());
}

void TDA_Dataset::SysCheckSearchingLink() {
  if (FSearchingLinkChanging > 0) return;
  for (Integer i = 0; i < FSearchingLinks->Count(); ++i)
    if (!FOrderingLink.empty() &&
        CompareLinkIdentifier(FSearchingLinks->GetIndexName(i), FOrderingLink) == 0) {
      SetSearchingLink(FSearchingLinks->GetIndexName(i));
      return;
    }
  SetSearchingLink(String());
}

void TDA_Dataset::SetSearchingLink(const String& Value) {
  if (FSearchingLinkChanging > 0) return;
  String ParamName;
  for (Integer i = 0; i < FSearchingLinks->Count(); ++i)
    if (!Value.empty() && CompareLinkIdentifier(FSearchingLinks->GetIndexName(i), Value) == 0) {
      ParamName = Trim(FSearchingLinks->GetIndexValue(i));
      break;
    }
  // The same link is looked at again when the searching list was edited: its entry may now
  // name another parameter, and searching by the old one would position by a value nobody sets.
  if (Value == FSearchingLink && (Value.empty() || ParamName == FSearchingParamName)) return;
  ++FSearchingLinkChanging;
  auto Down = OnScopeExit([this] { --FSearchingLinkChanging; });
  const String Old = FSearchingLink;
  FSearchingParamName = ParamName;
  FSearchingLink = FSearchingParamName.empty() ? String() : Value;
  FSearchingParam = FSearchingParamName.empty() ? nullptr : FindParam(FSearchingParamName);
  if (!FSearchingParamName.empty()) {
    if (FOrderingLinkChanging == 0) SetOrderingLink(FSearchingLink);
    if (FOrderingLink.empty()) {
      FSearchingLink.clear();
      FSearchingParamName.clear();
      FSearchingParam = nullptr;
    }
  }
  if (FSearchingLink != Old) ProcessLinkEvent(setSearchingLinkChanged, 0);
  if (Active() && !FSQLIsValid && FOrderingItemNoChanging == 0 && FOrderingLinkChanging == 0)
    RefreshKeys(GetBookmark());
}

TDA_Column* TDA_Dataset::OrderingFieldOf(std::size_t Index) {
  if (Index >= FSQLOrderLinks.size()) return nullptr;
  return FSQLOrderLinks[Index].GetCol();
}

String TDA_Dataset::OrderingLinkOf(std::size_t Index) {
  if (Index >= FSQLOrderLinks.size()) return String();
  if (Prepared())
    if (TDA_Column* C = FSQLOrderLinks[Index].GetCol()) return C->FullFieldName();
  return FSQLOrderLinks[Index].Link;
}

String TDA_Dataset::OrderItemColumnText(const TDA_SQLOrderLinksItem& Item) {
  if (!Item.Expression.empty()) return Item.Expression;
  // "ORDER BY 2" or an alias holds only in the statement that has that select list: the cursors
  // reading past the window and the key lookup have their own, so they name the column itself.
  TDA_Column* C = FindField(Item.Link);
  const Integer N = StrToIntDef(Item.Link, 0);
  // A place the select list does not have names no column: it stays as written, and the server
  // refuses it as it refuses the dataset's own text. Looked up by the throwing lookup, a query
  // reading keys was refused with the internal "FieldNo: 8 not found" for "ORDER BY 9".
  if (!C && N > 0 && !Fields()->GetBySQLNo(N - 1, C)) C = nullptr;
  if (!C) return Item.Link;
  // A computed column has no name of its own outside that statement either: its alias or place
  // named there "W" (unknown) or the number 2 (a constant: every row compared alike), and an
  // alias that is also a column's name named that other column. The value as the select list
  // computes it stands for it. A name qualified by a relation is that relation's column, also
  // where the lookup took it for an alias of the same name.
  if (C->RelName().empty()) {
    if (N <= 0 && getLitSafeStrPos(u".", Item.Link, 1, true, true, false) > 0) return Item.Link;
    const String Computed = SelectItemText(this, C);
    return Computed.empty() ? Item.Link : Computed;
  }
  if (C->SQLName().empty()) return Item.Link;
  // A column of a derived table (or of a common table expression) is described by the base
  // relation it comes from, which this statement's FROM does not name: "NC.NAME" for the N of
  // "(SELECT ID, NAME AS N FROM NC) D" was refused as an unknown column, and a window ordered
  // by it never opened. It is named as the select list names it, a name of the derived table
  // that every statement over the same FROM knows; a star gives no item, and then the link
  // itself, or for a place the column's name, is that name.
  if (GetRelNameByRelAlias(C->RelAliasName()).empty()) {
    const String Written = SelectItemText(this, C);
    if (!Written.empty()) return Written;
    return N > 0 ? C->FieldName() : Item.Link;
  }
  const String Bare = stLitCriteria(Item.Link.substr(Item.Link.rfind(u'.') + 1), u'"', false);
  if (N <= 0 && CompareText(C->SQLName(), Bare) == 0) {
    // A bare name is the select item that bears it, and the list may qualify that item ("B.NAME"
    // beside "A.NAME AS BN" in a join of a relation with itself): a statement without that list
    // (the key select, the conditions of the cursors reading past a window) found the bare name
    // ambiguous. It is named as the list names it.
    if (getLitSafeStrPos(u".", Item.Link, 1, true, true, false) == 0) {
      const String Written = SelectItemText(this, C);
      const std::size_t Dot = Written.rfind(u'.');
      if (Dot != String::npos &&
          CompareText(C->SQLName(), stLitCriteria(Trim(Written.substr(Dot + 1)), u'"', false)) == 0)
        return Written;
    }
    return Item.Link;
  }
  // A name qualified by a relation is that relation's column of the name, also where the lookup
  // found another column of the relation selected under that name ("NAME AS I" for RL.I): named
  // as that column, the cursors reading past a window and the order read from the end went by
  // RL.NAME where the query's own order goes by RL.I.
  if (N <= 0 && getLitSafeStrPos(u".", Item.Link, 1, true, true, false) > 0) return Item.Link;
  return C->RelAliasName() + u"." + C->SQLName();
}

String TDA_Dataset::GetOrderingLink1() {
  if (!FSQLOrderLinks.empty()) return OrderingLinkOf(0);
  if (FPreparingSQL && FOrderingItemNo != 0) {
    const Integer Item = FOrderingItemNo < 0 ? -FOrderingItemNo : FOrderingItemNo;
    for (Integer i = 0; i < FOrderingLinks->Count(); ++i)
      if (StrToIntDef(Trim(FOrderingLinks->GetIndexParamValue(i, u"ITEM")), -99) == Item)
        return FOrderingLinks->GetIndexNameCol(i);
  }
  return String();
}

void TDA_Dataset::ClearSearchingLinks() {
  for (Integer i = 0; i < FSearchingLinks->Count(); ++i) {
    TDA_Column* P = FindParam(Trim(FSearchingLinks->GetIndexValue(i)));
    if (!P) continue;
    // A refresh keeps the values the searching parameters hold.
    if (GetRefreshing() && !P->IsNull()) continue;
    P->SetAsString(String());
  }
}

bool TDA_Dataset::GetSearchingLinksActive() {
  for (Integer i = 0; i < FSearchingLinks->Count(); ++i)
    if (TDA_Column* P = FindParam(Trim(FSearchingLinks->GetIndexValue(i))); P && !P->IsNull())
      return true;
  return false;
}

void TDA_Dataset::GetBufferFieldList(std::vector<TDA_Column*>& AList, const String& FieldNames) {
  AList.clear();
  GetBufferFields()->GetColumnList(AList, Trim(FieldNames) == u"*" ? String() : FieldNames);
}

void TDA_Dataset::ChooseSearchingParam() {
  FSearchingParam = nullptr;
  FOrderingField = FOrderingLink.empty() ? nullptr : FindField(FOrderingLink);
  if (FUnpreparing || ParamCount() == 0 || FSQLOrderLinks.empty()) return;
  if (FSearchingLinks->Count() == 0) {
    for (const TDA_SQLOrderLinksItem& I : FSQLOrderLinks)
      if (TDA_Column* P = FindParam(I.Link)) {
        FSearchingParam = P;
        return;
      }
    return;
  }
  auto TryLink = [this](const String& Link) -> bool {
    for (Integer i = 0; i < FSearchingLinks->Count(); ++i)
      if (!Link.empty() && CompareLinkIdentifier(FSearchingLinks->GetIndexName(i), Link) == 0)
        if (TDA_Column* P = FindParam(Trim(FSearchingLinks->GetIndexValue(i)))) {
          FSearchingParam = P;
          return true;
        }
    return false;
  };
  if (TryLink(FOrderingLink)) return;
  const std::size_t From = FOrderingLink == GetOrderingLink1() ? 1 : 0;
  for (std::size_t k = From; k < FSQLOrderLinks.size(); ++k)
    if (TryLink(FSQLOrderLinks[k].Link)) return;
}

String TDA_Dataset::OrderItemCase(const TDA_SQLOrderLinksItem& I, const String& Named) {
  // Once described, the column answers as it does for the window's comparisons and its
  // refine values: the connection's default of comparing every text column without case is
  // known only to a column whose type is known, and the attribute lists alone ordered such a
  // column as held while the window compared it upper-cased (a window asked at 'c' stood on
  // "Foxtrot").
  for (const auto& [Link, Case] : FOrderCaseByColumn)
    if (Link == I.Link) return Case;
  // Prepared again (for another order, an ORDER BY written anew), the columns are described
  // already: they answer at once, and the text is not prepared twice on the server.
  if (String Case; Prepared() && DescribedOrderCase(this, I, Case)) return Case;
  if (Named.empty() || !GetColIsAttributeSet(Named, u"NOCASE")) return String();
  const String By = Trim(GetColAttributeParams(Named, u"NOCASE"));
  return By.empty() ? String(u"%UCFN%") : By;
}

String TDA_Dataset::OrderItemComposedCase(std::size_t Index) const {
  return Index < FOrderItemCases.size() && FOrderItemCases[Index] ? *FOrderItemCases[Index]
                                                                  : String();
}

bool TDA_Dataset::OrderCaseFromColumns() {
  bool Differs = false;
  const std::size_t Count = std::min(FSQLOrderLinks.size(), FOrderItemCases.size());
  for (std::size_t i = 0; i < Count; ++i) {
    if (!FOrderItemCases[i]) continue;
    const TDA_SQLOrderLinksItem& I = FSQLOrderLinks[i];
    String Case;
    if (!DescribedOrderCase(this, I, Case)) continue;
    bool Known = false;
    for (auto& [Link, Was] : FOrderCaseByColumn)
      if (Link == I.Link) {
        Was = Case;
        Known = true;
      }
    if (!Known) FOrderCaseByColumn.emplace_back(I.Link, Case);
    if (Case != *FOrderItemCases[i]) Differs = true;
  }
  return Differs;
}
