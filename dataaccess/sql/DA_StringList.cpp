// TDA_StringList: the name=value list with link names, dictionary mode, identifier comparison
// and the version counter behind OnActuallyChanged.
#include "DA_StringList.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

#include <limits>
#include <vector>

#include "SysUtils.h"

TDA_StringList::TDA_StringList() = default;

TDA_StringList::~TDA_StringList() {
  // The platform list frees the caller's objects (when it owns them); the link entries are
  // this list's own. No notification leaves a list that is being destroyed.
  try {
    ++FSuppressChangingEvents;
    FOnActuallyChanged = nullptr;
    if (IsDictionary()) {
      std::vector<std::unique_ptr<TDA_LinkNode>> nodes;
      for (Integer i = 0; i < GetCount(); ++i) {
        auto* node = dynamic_cast<TDA_LinkNode*>(TStringList::GetObject(i));
        if (!node) continue;
        RawPutObject(i, node->ObjectPtr);
        nodes.emplace_back(node);
      }
    }
  } catch (...) {
    ReportSwallowedException(u"TDA_StringList destructor");
  }
}

// ---------------------------------------------------------------------------------------------
// Storage helpers

TDA_LinkNode* TDA_StringList::NodeAt(Integer Index) {
  auto* node = dynamic_cast<TDA_LinkNode*>(TStringList::GetObject(Index));
  MORVELT_ASSERT(node != nullptr);
  node->IndexPos = Index;
  return node;
}

TDA_LinkNode* TDA_StringList::GetLinkNode(Integer Index) {
  return IsDictionary() ? NodeAt(Index) : nullptr;
}

void TDA_StringList::RawPut(Integer Index, const String& S) {
  TCounterScope suppress(FSuppressChangingEvents);
  if (!Sorted()) {
    TStringList::Put(Index, S);
    return;
  }
  TRestore<bool> ignore(FIgnoreSortRequest, true);
  SetSorted(false);
  auto resort = OnScopeExit([this] { SetSorted(true); });
  TStringList::Put(Index, S);
}

void TDA_StringList::RawPutObject(Integer Index, TObject* AObject) {
  TCounterScope suppress(FSuppressChangingEvents);
  TStringList::PutObject(Index, AObject);
}

void TDA_StringList::SplitLine(const String& S, String& aLink, String& aValue, bool& aHasSep) {
  SplitStrLinkValue(S, aLink, aValue, NameValueSeparator(), aHasSep);
}

// ---------------------------------------------------------------------------------------------
// Versions and notifications

void TDA_StringList::IncCurVersion(bool) {
  if (FRemovingBlankLines || FSuppressChangingEvents > 0) return;
  if (FCurVersion == std::numeric_limits<Integer>::max()) {
    FUpdVersion = 0;
    FCurVersion = 1;
  } else {
    ++FCurVersion;
  }
}

void TDA_StringList::Changing() {
  if (FRemovingBlankLines || FSuppressChangingEvents > 0 || FChangingAnnounced) return;
  TStringList::Changing();
  CheckActuallyChanged();
}

void TDA_StringList::Changed() {
  if (FRemovingBlankLines || FSuppressChangingEvents > 0 || FUpdateState) return;
  TStringList::Changed();
  CheckActuallyChanged();
}

bool TDA_StringList::CheckActuallyChanged() {
  if (static_cast<Cardinal>(FCurVersion) == FUpdVersion) return false;
  FUpdVersion = static_cast<Cardinal>(FCurVersion);
  DoActuallyChanged();
  return true;
}

void TDA_StringList::DoActuallyChanged() {
  if (!FOnActuallyChanged) return;
  // A change made by the handler must not call it again.
  TNotifyEvent handler = FOnActuallyChanged;
  TRestore<TNotifyEvent> restore(FOnActuallyChanged, nullptr);
  handler(this);
}

void TDA_StringList::SetUpdateState(bool Updating) {
  // An update refused as it begins (the OnChanging handler raised) never began: left marked,
  // the list would announce none of its later changes.
  auto Refused = OnScopeFailure([this] { FUpdateState = false; });
  FUpdateState = Updating;
  TStringList::SetUpdateState(Updating);
}

// ---------------------------------------------------------------------------------------------
// Entry access

String TDA_StringList::Get(Integer Index) {
  if (!IsDictionary()) return TStringList::Get(Index);
  TDA_LinkNode* node = NodeAt(Index);
  String value = TStringList::Get(Index);
  String link = node->GetLink();
  if (!value.empty()) return link + NameValueSeparator() + value;
  if (node->HasValueSeparator) return link + NameValueSeparator();
  return link;
}

TObject* TDA_StringList::GetObject(Integer Index) {
  if (!IsDictionary()) return TStringList::GetObject(Index);
  return NodeAt(Index)->ObjectPtr;
}

void TDA_StringList::PutObject(Integer Index, TObject* AObject) {
  if (IsDictionary()) {
    TDA_LinkNode* node = NodeAt(Index);
    TObject* old = node->ObjectPtr;
    node->ObjectPtr = AObject;
    if (OwnsObjects() && old != AObject) FreeAndNil(old);
  } else {
    TObject* old = TStringList::GetObject(Index);
    TStringList::PutObject(Index, AObject);
    if (OwnsObjects() && old != AObject) FreeAndNil(old);
  }
  IncCurVersion(false);
}

void TDA_StringList::Put(Integer Index, const String& S) {
  if (!FAllowBlankLines && S.empty()) throw EStringListError(SDA_BlankLinesNotAllowed);
  if (!IsDictionary()) {
    TStringList::Put(Index, S);
  } else {
    TDA_LinkNode* node = NodeAt(Index);
    String link, value;
    bool hasSep = false;
    SplitLine(S, link, value, hasSep);
    // Announced before the entry's link changes: a refused change leaves the entry whole.
    Changing();
    TRestore<bool> Announced(FChangingAnnounced, true);
    const String oldLink = node->GetLink();
    node->SetLink(link);
    node->HasValueSeparator = hasSep;
    if (!Sorted()) {
      TStringList::Put(Index, value);
    } else {
      // The line keeps its place unless its link changed.
      const bool resort = CompareLinkIdentifier(oldLink, link) != 0;
      SetSorted(false);
      {
        auto Undo = OnScopeFailure([&] {
          TRestore<bool> ignore(FIgnoreSortRequest, true);
          SetSorted(true);
        });
        TStringList::Put(Index, value);
      }
      if (resort) {
        SetSorted(true);
      } else {
        TRestore<bool> ignore(FIgnoreSortRequest, true);
        SetSorted(true);
      }
    }
  }
  IncCurVersion(false);
}

void TDA_StringList::InsertItem(Integer Index, const String& S, TObject* AObject) {
  if (Index < 0 || Index > GetCount()) {
    if (!Sorted()) throw EStringListError(SDA_IndexOutOfBounds);
    Index = GetCount();
  }
  if (!IsDictionary() || dynamic_cast<TDA_LinkNode*>(AObject)) {
    TStringList::InsertItem(Index, S, AObject);
  } else {
    String link, value;
    bool hasSep = false;
    SplitLine(S, link, value, hasSep);
    std::unique_ptr<TDA_LinkNode> node(
        TDA_LinkNode::CreateLink(link, FStoresDBNames, CaseSensitive(), hasSep, AObject));
    node->IndexPos = Index;
    TStringList::InsertItem(Index, value, node.get());
    node.release();
  }
  IncCurVersion(false);
}

String TDA_StringList::GetIndexName(Integer Index) {
  if (IsDictionary()) return NodeAt(Index)->GetLink();
  String s = TStringList::Get(Index);
  Integer p = getLitSafePos(NameValueSeparator(), s, 1, true, false);
  return p > 0 ? Copy(s, 1, p - 1) : s;
}

void TDA_StringList::SetIndexName(Integer Index, const String& aName) {
  if (IsDictionary()) {
    // Announced as every other change of a line is (Put): a list's owner may refuse it first
    // (a dataset whose key links change would lose its pending cached rows) and hears of it
    // after (the text composed from the list goes stale).
    // The same name again changes nothing and is no change to announce: a cached dataset
    // would otherwise be asked to give up its pending rows for it.
    TDA_LinkNode* node = NodeAt(Index);
    if (node->GetLink() == aName) return;
    Changing();
    node->SetLink(aName);
    IncCurVersion(false);
    Changed();
    return;
  }
  if (aName.empty()) {
    Delete(Index);
    return;
  }
  String s = TStringList::Get(Index);
  Integer p = getLitSafePos(NameValueSeparator(), s, 1, true, false);
  Put(Index, Trim(aName) + (p > 0 ? Copy(s, p) : String()));
}

String TDA_StringList::GetIndexNameRel(Integer Index) {
  if (IsDictionary()) return NodeAt(Index)->NameInfo.RelName;
  if (Index < 0 || Index >= GetCount()) return String();
  String name = GetIndexName(Index);
  Integer dot = getLitSafePos(u'.', name, 1, true, false);
  return dot > 0 ? Copy(name, 1, dot - 1) : name;
}

String TDA_StringList::GetIndexNameCol(Integer Index) {
  if (IsDictionary()) return NodeAt(Index)->NameInfo.ColName;
  if (Index < 0 || Index >= GetCount()) return String();
  String name = GetIndexName(Index);
  Integer dot = getLitSafePos(u'.', name, 1, true, false);
  return dot > 0 ? Copy(name, dot + 1) : name;
}

void TDA_StringList::GetIndexLink(Integer Index, String& aRelAlias, String& aColAlias,
                                  String& aRelName, String& aColName) {
  if (IsDictionary()) {
    TDA_LinkNode* node = NodeAt(Index);
    aRelAlias = node->GetRelAlias();
    aColAlias = node->GetColAlias();
    aRelName = node->NameInfo.RelName;
    aColName = node->NameInfo.ColName;
    return;
  }
  SplitLinkNames(GetIndexName(Index), aRelAlias, aColAlias, aRelName, aColName);
}

String TDA_StringList::GetIndexValue(Integer Index) {
  if (IsDictionary()) {
    NodeAt(Index);
    return TStringList::Get(Index);
  }
  String s = TStringList::Get(Index);
  Integer p = getLitSafePos(NameValueSeparator(), s, 1, true, false);
  return p > 0 ? Copy(s, p + 1) : String();
}

void TDA_StringList::SetIndexValue(Integer Index, const String& aValue) {
  if (IsDictionary()) {
    // Announced before and after, as the name by index is; the same value again is none.
    NodeAt(Index);
    if (TStringList::Get(Index) == aValue) return;
    Changing();
    RawPut(Index, aValue);
    IncCurVersion(false);
    Changed();
    return;
  }
  String s = TStringList::Get(Index);
  Integer p = getLitSafePos(NameValueSeparator(), s, 1, true, false);
  Put(Index, p > 0 ? Copy(s, 1, p) + aValue : s + NameValueSeparator() + aValue);
}

Integer TDA_StringList::GetLinkIndex(const String& aLink) {
  if (FStoresLinks || Sorted()) {
    Integer i = -1;
    FindIndex(aLink, i, false);
    return i;
  }
  return IndexOfName(aLink);
}

String TDA_StringList::GetLinkValue(const String& aLink) {
  Integer i = GetLinkIndex(aLink);
  return i >= 0 ? GetIndexValue(i) : String();
}

void TDA_StringList::SetLinkValue(const String& aLink, const String& aValue) {
  Integer i = GetLinkIndex(aLink);
  if (i < 0) {
    Add(aLink + NameValueSeparator() + aValue);
    return;
  }
  String s = Get(i);
  Integer p = getLitSafePos(NameValueSeparator(), s, 1, true, false);
  Put(i, p > 0 ? Copy(s, 1, p) + aValue : s + NameValueSeparator() + aValue);
}
