// TDA_StringList: parameters inside values, adding with the duplicate rules, lookups, removal,
// sorting, comma text, blank lines and the switch between plain and dictionary representation.
#include <vector>

#include "DA_StringList.h"

#include "FloatConv.h"
#include "Guards.h"
#include "ListSort.h"
#include "SysUtils.h"

namespace {

// Blank means empty or only leading whitespace; TrimLeft strips it all.
bool IsBlankText(const String& S) { return TrimLeft(S).empty(); }

// Writes parameter aParam into a value text; an empty value writes the bare name.
void WriteParam(String& Text, const String& aParam, const String& aValue) {
  // A non-empty value is written through SetListLinkParamValue.
  if (!aValue.empty()) {
    SetListLinkParamValue(Text, aParam, aValue);
    return;
  }
  // An empty value reduces an existing parameter to its bare name. The span from b up to e is
  // replaced by the name alone, and nothing is rewritten when that span already is the name.
  Integer b = 0, e = 0;
  bool term = false;
  String old;
  if (ExtractListLinkParam(Text, aParam, b, term, old, e)) {
    if (e - b == static_cast<Integer>(aParam.size())) return;  // already the bare name
    Text = Copy(Text, 1, b - 1) + aParam + Copy(Text, e);
    return;
  }
  // An absent parameter is added by marking it set.
  SetListLinkParamIsSet(Text, aParam, true);
}

// IsSet reports whether the parameter appears in Text at all; the answer is what
// ExtractListLinkParam extracted.
String ParamOf(const String& Text, const String& aParam, bool& IsSet) {
  Integer b = 0, e = 0;
  bool term = false;
  String v;
  IsSet = ExtractListLinkParam(Text, aParam, b, term, v, e);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parameters

String TDA_StringList::GetIndexParamValue(Integer Index, const String& aParam) {
  bool isSet = false;
  return ParamOf(GetIndexValue(Index), aParam, isSet);
}

bool TDA_StringList::GetIndexParamIsSet(Integer Index, const String& aParam) {
  bool isSet = false;
  ParamOf(GetIndexValue(Index), aParam, isSet);
  return isSet;
}

// SetIndexValue is called only when the text really changed, so rewriting a parameter with its
// current value writes nothing.
void TDA_StringList::SetIndexParamValue(Integer Index, const String& aParam, const String& aValue) {
  const String old = GetIndexValue(Index);
  String text = old;
  WriteParam(text, aParam, aValue);
  if (text != old) SetIndexValue(Index, text);
}

// SetListLinkParamIsSet tells whether it altered the text; only then is the value stored back.
void TDA_StringList::SetIndexParamIsSet(Integer Index, const String& aParam, bool aIsSet) {
  String text = GetIndexValue(Index);
  if (SetListLinkParamIsSet(text, aParam, aIsSet)) SetIndexValue(Index, text);
}

// A missing link reads as an empty value, so IsSet comes back false. The return value is IsSet,
// not whether the link exists.
bool TDA_StringList::GetLinkParamValueEx(const String& aLink, const String& aParam, String& Value,
                                         bool& IsSet) {
  Integer i = GetLinkIndex(aLink);
  Value = ParamOf(i >= 0 ? GetIndexValue(i) : String(), aParam, IsSet);
  return IsSet;
}

String TDA_StringList::GetLinkParamValue(const String& aLink, const String& aParam) {
  String v;
  bool isSet = false;
  GetLinkParamValueEx(aLink, aParam, v, isSet);
  return v;
}

bool TDA_StringList::GetLinkParamIsSet(const String& aLink, const String& aParam) {
  String v;
  bool isSet = false;
  return GetLinkParamValueEx(aLink, aParam, v, isSet);
}

// A missing link starts from an empty value. SetLinkValue is called only when writing the
// parameter altered that text.
void TDA_StringList::SetLinkParamValue(const String& aLink, const String& aParam,
                                       const String& aValue) {
  Integer i = GetLinkIndex(aLink);
  const String old = i >= 0 ? GetIndexValue(i) : String();
  String text = old;
  WriteParam(text, aParam, aValue);
  if (text != old) SetLinkValue(aLink, text);
}

void TDA_StringList::SetLinkParamIsSet(const String& aLink, const String& aParam, bool aIsSet) {
  Integer i = GetLinkIndex(aLink);
  String text = i >= 0 ? GetIndexValue(i) : String();
  if (SetListLinkParamIsSet(text, aParam, aIsSet)) SetLinkValue(aLink, text);
}

// ---------------------------------------------------------------------------------------------
// Adding

template <class F>
Integer TDA_StringList::DoAdd(bool aBlank, F&& aInternalAdd) {
  // A blank line is a change like any other: only the internal add itself runs with the
  // blank-line flag set, while the notifications and the new version come as for any line.
  Changing();
  // FAddChanged is cleared for this add and restored afterwards, so a nested add cannot leak its
  // flag into an outer one.
  TRestore<bool> changed(FAddChanged, false);
  Integer result = 0;
  {
    TRestore<bool> blank(FRemovingBlankLines, FRemovingBlankLines || aBlank);
    result = aInternalAdd();
  }
  // An ignored duplicate changes nothing and is not announced as a change.
  if (FAddChanged) IncCurVersion(false);
  // Changed always pairs with the Changing above, even when the add changed nothing.
  Changed();
  return result;
}

Integer TDA_StringList::Add(const String& S) {
  return DoAdd(IsBlankText(S), [&] { return InternalAddObject(S, nullptr); });
}

Integer TDA_StringList::AddObject(const String& S, TObject* AObject) {
  return DoAdd(false, [&] { return InternalAddObject(S, AObject); });
}

// The add counts as blank only when both the link and the value are blank.
Integer TDA_StringList::AddLinkValue(const String& aLink, const String& aValue) {
  return DoAdd(IsBlankText(aLink) && IsBlankText(aValue),
               [&] { return InternalAddObject(aLink, aValue, nullptr); });
}

Integer TDA_StringList::AddRelColLinkValue(const String& aRelAlias, const String& aColAlias,
                                           const String& aRelName, const String& aColName,
                                           const String& aValue, TObject* aObject) {
  // The four name parts are joined for the test: the add is blank only if every part and the value
  // are blank.
  const bool blank =
      IsBlankText(aRelAlias + aColAlias + aRelName + aColName) && IsBlankText(aValue);
  return DoAdd(blank, [&] {
    return InternalAddObject(aRelAlias, aColAlias, aRelName, aColName, true, aValue, aObject);
  });
}

// In dictionary mode the line is split into link and value, the link into its four parts, and
// hasSep records whether a separator was present before the full overload is called.
Integer TDA_StringList::InternalAddObject(const String& S, TObject* AObject) {
  if (IsDictionary()) {
    String link, value, ra, ca, rn, cn;
    bool hasSep = false;
    SplitLine(S, link, value, hasSep);
    SplitLinkNames(link, ra, ca, rn, cn);
    return InternalAddObject(ra, ca, rn, cn, hasSep, value, AObject);
  }
  // A plain add that starts while another plain add is running raises an error.
  if (FIsAddingString) throw EStringListError(SDA_NestedAddNotAllowed);
  TRestore<bool> adding(FIsAddingString, true);
  // Changing events are suppressed during the platform add; DoAdd announces the change once around
  // it.
  TCounterScope suppress(FSuppressChangingEvents);
  const Integer before = GetCount();
  Integer result = TStringList::AddObject(S, AObject);
  // The platform add can leave the count unchanged, for example on an ignored duplicate. Only a
  // grown list counts as a change.
  if (GetCount() != before) FAddChanged = true;
  return result;
}

Integer TDA_StringList::InternalAddObject(const String& aLink, const String& aValue,
                                          TObject* AObject) {
  if (IsDictionary()) {
    String ra, ca, rn, cn;
    SplitLinkNames(aLink, ra, ca, rn, cn);
    return InternalAddObject(ra, ca, rn, cn, true, aValue, AObject);
  }
  // An empty link stores the value alone, with no separator.
  return InternalAddObject(aLink.empty() ? aValue : aLink + NameValueSeparator() + aValue, AObject);
}

Integer TDA_StringList::InternalAddObject(const String& aRelAlias, const String& aColAlias,
                                          const String& aRelName, const String& aColName,
                                          bool aIsNameSep, const String& aValue, TObject* aObject) {
  TCounterScope suppress(FSuppressChangingEvents);
  Integer index = GetCount();
  if (IsDictionary()) {
    // The entry stays in the unique_ptr until InsertItem succeeds, so a duplicate rule that
    // throws, or a failed insert, frees it.
    std::unique_ptr<TDA_LinkNode> node(
        TDA_LinkNode::CreateRelCol(aRelAlias, aColAlias, aRelName, aColName, FStoresDBNames,
                                   CaseSensitive(), aIsNameSep, aObject));
    // In a sorted list an exact hit is tried first. When duplicates are accepted, the new line
    // goes in at the hit, before the existing line. Otherwise FindNearestIndex on the joined link
    // gives the insertion point in index. Unsorted lists always append at GetCount.
    if (Sorted()) {
      Integer hit = -1;
      if (SysFindLink(node.get(), hit, true)) {
        if (Duplicates() != dupAccept) return ApplyDuplicateRule(hit, aValue, aObject);
        index = hit;
      } else if (FindNearestIndex(JoinLinkNames(aRelAlias, aColAlias, aRelName, aColName), index) &&
                 Duplicates() != dupAccept) {
        return ApplyDuplicateRule(index, aValue, aObject);
      }
    }
    if (index > GetCount()) throw EStringListError(SDA_IndexOutOfBounds);
    node->IndexPos = index;
    // Sort returns at once while this flag is set, so inserting cannot re-sort the list under the
    // index just chosen.
    TRestore<bool> ignore(FIgnoreSortRequest, true);
    // In dictionary mode the line text holds only the value; the name lives in the entry.
    InsertItem(index, aValue, node.get());
    node.release();
    FAddChanged = true;
    return index;
  }

  const String link = JoinLinkNames(aRelAlias, aColAlias, aRelName, aColName);
  if (Sorted() && FindNearestIndex(link, index) && Duplicates() != dupAccept)
    return ApplyDuplicateRule(index, aValue, aObject);
  if (index > GetCount()) throw EStringListError(SDA_IndexOutOfBounds);
  TRestore<bool> ignore(FIgnoreSortRequest, true);
  InsertItem(index, link + NameValueSeparator() + aValue, aObject);
  FAddChanged = true;
  return index;
}

// With dupError a duplicate raises an error. A duplicate with the same value and object is ignored
// and keeps its index. Any other duplicate raises an error unless FUpdateLinkValueOnDupAdd is set;
// then it is updated in place through raw writes. Example: with "A.X=1" stored, adding A.X with
// value 2 rewrites that line as "A.X=2" at the same index.
Integer TDA_StringList::ApplyDuplicateRule(Integer K, const String& aValue, TObject* aObject) {
  if (Duplicates() == dupError) throw EStringListError(SDA_DuplicateString);
  if (GetIndexValue(K) == aValue && GetObject(K) == aObject) return K;
  if (!FUpdateLinkValueOnDupAdd) throw EStringListError(SDA_UnableToIgnoreDupLink);
  TObject* old = GetObject(K);
  if (IsDictionary()) {
    NodeAt(K)->ObjectPtr = aObject;
    RawPut(K, aValue);
  } else {
    RawPutObject(K, aObject);
    String s = TStringList::Get(K);
    // Finds the first separator outside literals. Copy up to p keeps the name and the separator
    // before the new value; a line with no separator gets one appended.
    Integer p = getLitSafePos(NameValueSeparator(), s, 1, true, false);
    RawPut(K, p > 0 ? Copy(s, 1, p) + aValue : s + NameValueSeparator() + aValue);
  }
  // An owned object is freed only when a different object replaced it.
  if (OwnsObjects() && old != aObject) FreeAndNil(old);
  IncCurVersion(false);
  FAddChanged = true;
  return K;
}

// ---------------------------------------------------------------------------------------------
// Lookup

Integer TDA_StringList::CompareStrings(const String& S1, const String& S2) {
  // Plain lists compare as the platform does. Link lists compare as identifiers; while
  // FindNearestIndex runs, the flag narrows this to names only.
  if (!FStoresLinks && !FStoresDBNames) return TStringList::CompareStrings(S1, S2);
  return FCompareStringsIsLinksOnly ? CompareLinkIdentifier(S1, S2)
                                    : CompareStrLinkIdentifier(S1, S2);
}

bool TDA_StringList::Find(const String& S, Integer& Index) {
  if (!FStoresLinks && !FStoresDBNames) return TStringList::Find(S, Index);
  String name, value;
  bool hasSep = false;
  SplitLine(S, name, value, hasSep);
  // In dictionary mode a loose match is used, and a miss answers -1 through SysFindLink.
  if (IsDictionary()) return FindIndex(name, Index, false);
  // Outside dictionary mode the platform's add places a new line at Index, so a miss answers
  // the insertion point rather than -1.
  return FindNearestIndex(name, Index);
}

// In dictionary mode a temporary probe entry is built from the text and freed on return. Otherwise
// the list must be sorted, and a miss answers -1 in place of the insertion point.
bool TDA_StringList::FindIndex(const String& aLink, Integer& aIndex, bool aExactMatch) {
  if (IsDictionary()) {
    std::unique_ptr<TDA_LinkNode> probe(
        TDA_LinkNode::CreateLink(aLink, FStoresDBNames, CaseSensitive(), false, nullptr));
    return SysFindLink(probe.get(), aIndex, aExactMatch);
  }
  Integer i = -1;
  bool found = FindNearestIndex(aLink, i);
  aIndex = found ? i : -1;
  return found;
}

bool TDA_StringList::FindIndex(const TDA_LinkNode* aLinkNode, Integer& aIndex, bool aExactMatch) {
  if (IsDictionary()) return SysFindLink(aLinkNode, aIndex, aExactMatch);
  return FindIndex(aLinkNode ? aLinkNode->GetLink() : String(), aIndex, aExactMatch);
}

bool TDA_StringList::FindNearestIndex(const String& aLink, Integer& aIndex) {
  // The lookup runs on any list with at least one sorted setting, which is checked here. It must
  // not nest, because the links-only compare flag is set for the whole search and restored
  // afterwards.
  if (!Sorted()) throw EStringListError(SDA_ListMustBeSorted);
  MORVELT_ASSERT(!FCompareStringsIsLinksOnly);
  TRestore<bool> linksOnly(FCompareStringsIsLinksOnly, true);

  const Integer count = GetCount();
  // -99 marks that no comparison has been made yet.
  Integer lo = 0, hi = count - 1, lastCmp = -99;
  bool found = false;
  aIndex = 0;

  auto compare = [&](Integer mid) { return CompareStrings(GetIndexName(mid), aLink); };
  // A binary search over l..h. On a hit with dupAccept it walks back to the first equal name. On a
  // miss aIndex is the insertion point: for names A, C, E and target D, mid 1 gives C<D and mid 2
  // gives E>D, so aIndex is 2.
  auto bracketed = [&](Integer l, Integer h) {
    while (l <= h) {
      Integer mid = (l + h) / 2;
      Integer c = compare(mid);
      lastCmp = c;
      if (c < 0) {
        l = mid + 1;
      } else if (c > 0) {
        h = mid - 1;
      } else {
        found = true;
        aIndex = mid;
        if (Duplicates() == dupAccept)
          while (aIndex > 0 && compare(aIndex - 1) == 0) --aIndex;
        return;
      }
    }
    aIndex = l;
  };
  // Probes a small window clipped to lo..hi. On a miss it narrows the range for the final search:
  // past the window lo moves to b+1, before it hi moves to a-1, and inside it the insertion point
  // is already exact, so the range is emptied and aIndex is kept.
  auto section = [&](Integer a, Integer b) {
    a = std::max(a, lo);
    b = std::min(b, hi);
    if (a > b) return;
    bracketed(a, b);
    if (found) return;
    if (aIndex > b && lastCmp < 0) {
      lo = b + 1;
    } else if (aIndex == a && lastCmp > 0) {
      hi = a - 1;
    } else {
      lo = aIndex;
      hi = aIndex - 1;
    }
  };

  // Example: 10 lines, target above every name. Window 0..1 sets lo to 2, window 8..9 answers 10
  // and sets lo to 10, past hi 9, so no full search runs and the answer is a miss with index 10.
  if (count > 4) {
    // The ends and the neighbourhood of the last hit are the usual places.
    if (!found && lo <= hi) section(0, 1);
    if (!found && lo <= hi) section(count - 2, count - 1);
    if (!found && lo <= hi && FLastFoundIndex > 0 && FLastFoundIndex < count - 1)
      section(FLastFoundIndex - 1, FLastFoundIndex + 1);
  }
  if (!found && lo <= hi) bracketed(lo, hi);
  if (found) FLastFoundIndex = aIndex;
  return found;
}

// A linear scan. An entry that matches on both alias parts wins at once. A full name match wins at
// once when the probe has no alias; otherwise the first one is kept as a candidate. Failing both,
// the first entry whose column alone matches is kept. A name candidate is preferred over a column
// candidate.
bool TDA_StringList::SysFindLink(const TDA_LinkNode* aLinkNode, Integer& aIndex, bool aExactMatch) {
  MORVELT_ASSERT(IsDictionary());
  aIndex = -1;
  if (!aLinkNode) return false;
  Integer nameCandidate = -1, columnCandidate = -1;
  for (Integer i = 0; i < GetCount(); ++i) {
    TDA_LinkNode* node = NodeAt(i);
    Integer ra = 0, ca = 0, rn = 0, cn = 0, ran = 0, can = 0, rna = 0, cna = 0;
    if (!node->NodesMatch(aLinkNode, ra, ca, rn, cn, ran, can, rna, cna, aExactMatch)) continue;
    if (ra == 3 && ca == 3) {
      aIndex = i;
      return true;
    }
    if (cn == 3 && rn == 3) {
      if (!aLinkNode->HasAlias()) {
        aIndex = i;
        return true;
      }
      if (nameCandidate < 0) nameCandidate = i;
    } else if (cn == 3 && columnCandidate < 0) {
      columnCandidate = i;
    }
  }
  aIndex = nameCandidate >= 0 ? nameCandidate : columnCandidate;
  return aIndex >= 0;
}

// A loose match; a miss sets aValue to empty.
bool TDA_StringList::FindValue(const String& aLink, String& aValue) {
  Integer i = -1;
  bool found = FindIndex(aLink, i, false);
  aValue = found ? GetIndexValue(i) : String();
  return found;
}

// An unsorted dictionary list is scanned line by line. The length test comes before
// CompareStrings, so lines of different length never count as equal.
Integer TDA_StringList::IndexOf(const String& S) {
  if (!IsDictionary()) return TStringList::IndexOf(S);
  if (Sorted()) {
    Integer i = -1;
    return Find(S, i) ? i : -1;
  }
  for (Integer i = 0; i < GetCount(); ++i) {
    String line = Get(i);
    if (line.size() == S.size() && CompareStrings(line, S) == 0) return i;
  }
  return -1;
}

// Compares each line's name with CompareStrings in its full mode, because the links-only flag is
// set only inside FindNearestIndex.
Integer TDA_StringList::IndexOfName(const String& Name) {
  if (!IsDictionary()) return TStringList::IndexOfName(Name);
  for (Integer i = 0; i < GetCount(); ++i)
    if (CompareStrings(GetIndexName(i), Name) == 0) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Removing, exchanging, assigning, saving

void TDA_StringList::Clear() {
  // An empty list returns without any notification or new version.
  if (GetCount() == 0) return;
  // Announced before the link entries are taken from their lines: a refused change leaves
  // the list whole.
  Changing();
  TRestore<bool> Announced(FChangingAnnounced, true);
  IncCurVersion(false);
  // Each line gets its caller's object back before the platform clear, so the platform deals only
  // with caller objects. The vector takes the entries and frees them when Clear returns, also on
  // an exception.
  std::vector<std::unique_ptr<TDA_LinkNode>> nodes;
  if (IsDictionary()) {
    for (Integer i = 0; i < GetCount(); ++i) {
      TDA_LinkNode* node = NodeAt(i);
      RawPutObject(i, node->ObjectPtr);
      nodes.emplace_back(node);
    }
  }
  TStringList::Clear();
  CheckActuallyChanged();
}

// In dictionary mode the caller's object is put back into the line before the platform delete. If
// the delete fails, the entry is restored to its line; it is freed only after a successful delete.
void TDA_StringList::Delete(Integer Index) {
  if (!IsDictionary()) {
    TStringList::Delete(Index);
    IncCurVersion(false);
    return;
  }
  TDA_LinkNode* node = NodeAt(Index);
  RawPutObject(Index, node->ObjectPtr);
  {
    auto Undo = OnScopeFailure([&] { RawPutObject(Index, node); });
    TStringList::Delete(Index);
  }
  IncCurVersion(false);
  delete node;
}

void TDA_StringList::Exchange(Integer Index1, Integer Index2) {
  // Only the outermost call bumps the version and raises Changed; an exchange made inside a
  // suppressed scope leaves both to the enclosing operation.
  const bool outer = FSuppressChangingEvents == 0;
  Changing();
  {
    TCounterScope suppress(FSuppressChangingEvents);
    TStringList::Exchange(Index1, Index2);
  }
  if (outer) {
    IncCurVersion(false);
    Changed();
  }
}

// A move changes the text as an exchange does: a new version, announced once.
void TDA_StringList::Move(Integer CurIndex, Integer NewIndex) {
  // Moving a line onto itself changes nothing and is not announced.
  if (CurIndex == NewIndex) return;
  const bool outer = FSuppressChangingEvents == 0;
  Changing();
  {
    TCounterScope suppress(FSuppressChangingEvents);
    TStringList::Move(CurIndex, NewIndex);
  }
  if (outer) {
    IncCurVersion(false);
    Changed();
  }
}

void TDA_StringList::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TStrings*>(Source);
  // Assigning an empty list to an empty list returns at once, so nothing is announced and the
  // version is kept.
  if (src && GetCount() == 0 && src->Count() == 0) return;
  TStringList::Assign(Source);
  // Copying the source's versions makes the copy report the same content version as its source.
  if (auto* list = dynamic_cast<TDA_StringList*>(Source)) {
    FCurVersion = list->FCurVersion;
    FUpdVersion = list->FUpdVersion;
  }
}

// A null stream is ignored.
void TDA_StringList::SaveToStream(TStream* Stream) {
  if (Stream) TStringList::SaveToStream(Stream);
}

String TDA_StringList::SafeCommaText() {
  const Integer count = GetCount();
  // A single empty line is written as a pair of quotes, because empty text would read back as no
  // lines at all.
  if (count == 1 && Get(0).empty()) return u"\"\"";
  String r;
  for (Integer i = 0; i < count; ++i) {
    if (i) r += u',';
    r += Get(i);
  }
  return r;
}

// The update guard batches the notifications. Each piece between commas found outside quotes is
// trimmed and added, so a,"b,c",d gives three lines. A trailing comma adds one last empty piece,
// and an empty Value leaves the list empty.
void TDA_StringList::SetSafeCommaText(const String& Value) {
  TUpdateGuard Updating(this);
  {
    Clear();
    if (!Value.empty()) {
      Integer start = 1;
      for (;;) {
        Integer comma = getLitSafePos(u',', Value, start, true, false);
        // With no comma left, the piece runs to the end of Value.
        Integer stop = comma > 0 ? comma : static_cast<Integer>(Value.size()) + 1;
        Add(Trim(Copy(Value, start, stop - start)));
        if (comma == 0) break;
        start = comma + 1;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Blank lines and representation

void TDA_StringList::SetAllowBlankLines(bool Value) {
  // Switching blank lines off removes those already present at once.
  if (FAllowBlankLines == Value) return;
  FAllowBlankLines = Value;
  if (!Value) RemoveBlankLines();
}

// The flag blocks re-entry while lines are removed. The loop runs backwards, so a delete never
// shifts a line still to be visited. A line is blank when its whole text is blank.
void TDA_StringList::RemoveBlankLines() {
  if (FRemovingBlankLines) return;
  TRestore<bool> removing(FRemovingBlankLines, true);
  for (Integer i = GetCount() - 1; i >= 0; --i)
    if (IsBlankText(Get(i))) Delete(i);
}

// This removes each entry whose value is blank, even when its name is set.
void TDA_StringList::RemoveBlankEntries() {
  if (FRemovingBlankLines) return;
  TRestore<bool> removing(FRemovingBlankLines, true);
  for (Integer i = GetCount() - 1; i >= 0; --i)
    if (IsBlankText(GetIndexValue(i))) Delete(i);
}

void TDA_StringList::SetStoresDBNames(bool Value) {
  if (FStoresDBNames == Value) return;
  FStoresDBNames = Value;
  InvalidateNameIndex();
}

void TDA_StringList::ResetStoresLinksUseDictionary(bool aStoresLinks, bool aUseDictionary) {
  const bool was = IsDictionary();
  // The flags decide how names compare: a name lookup index built under the old rule would
  // answer wrongly under the new one.
  InvalidateNameIndex();
  FStoresLinks = aStoresLinks;
  FUseDictionary = aUseDictionary;
  const bool now = IsDictionary();
  // Lines are converted only when dictionary mode actually flips and the list holds lines.
  if (was == now || GetCount() == 0) return;
  TCounterScope suppress(FSuppressChangingEvents);
  const Char sep = NameValueSeparator();
  for (Integer i = 0; i < GetCount(); ++i) {
    if (was) {
      // Leaving: the line is written out in full, with its separator always.
      std::unique_ptr<TDA_LinkNode> node(dynamic_cast<TDA_LinkNode*>(TStringList::GetObject(i)));
      MORVELT_ASSERT(node != nullptr);
      RawPut(i, node->GetLink() + sep + TStringList::Get(i));
      RawPutObject(i, node->ObjectPtr);
    } else {
      String link, value;
      bool hasSep = false;
      // Entering dictionary mode keeps in the entry whether the line had a separator, and the
      // caller's object; the line keeps only the value.
      SplitLine(TStringList::Get(i), link, value, hasSep);
      std::unique_ptr<TDA_LinkNode> node(TDA_LinkNode::CreateLink(
          link, FStoresDBNames, CaseSensitive(), hasSep, TStringList::GetObject(i)));
      node->IndexPos = i;
      RawPut(i, value);
      RawPutObject(i, node.release());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Sorting

Integer StringListCompareNames(TStringList* List, Integer Index1, Integer Index2) {
  // The static_cast relies on List being a TDA_StringList. Names compare as link identifiers.
  auto* list = static_cast<TDA_StringList*>(List);
  return CompareLinkIdentifier(list->GetIndexName(Index1), list->GetIndexName(Index2));
}

Integer StringListCompareNameStrs(TStringList* List, Integer Index1, Integer Index2) {
  auto* list = static_cast<TDA_StringList*>(List);
  String a = list->GetIndexName(Index1), b = list->GetIndexName(Index2);
  // UseLocale chooses between the locale-aware and the plain comparison.
  return list->UseLocale() ? AnsiCompareStr(a, b) : CompareStr(a, b);
}

Integer StringListCompareNameTexts(TStringList* List, Integer Index1, Integer Index2) {
  auto* list = static_cast<TDA_StringList*>(List);
  String a = list->GetIndexName(Index1), b = list->GetIndexName(Index2);
  return list->UseLocale() ? AnsiCompareText(a, b) : CompareText(a, b);
}

void TDA_StringList::Sort() {
  // Sort requests made while a line is being inserted are ignored.
  if (FIgnoreSortRequest) return;
  if (!FStoresLinks && !FStoresDBNames) {
    TStringList::Sort();
    return;
  }
  // The platform's custom sort announces the change around the sort and swaps lines without
  // notifications, so a sort bumps no version.
  if (FStoresDBNames)
    CustomSort(StringListCompareNames);
  else if (CaseSensitive())
    CustomSort(StringListCompareNameStrs);
  else
    CustomSort(StringListCompareNameTexts);
}

// The sort key is the whole value, or only the named parameter when one was given.
String TDA_StringList::SysStringListParamSort(Integer Index) {
  return FQuickSortParam.empty() ? GetIndexValue(Index)
                                 : GetIndexParamValue(Index, FQuickSortParam);
}

// The settings are kept in fields because the key reader takes only an index. A list with fewer
// than two lines is left as it is.
void TDA_StringList::ParamQuickSort(const String& aParam, bool aIsNumeric) {
  FQuickSortParam = aParam;
  FQuickSortNumeric = aIsNumeric;
  if (GetCount() > 1) SysParamQuickSort(0, GetCount() - 1);
}

void TDA_StringList::SysParamQuickSort(Integer L, Integer R) {
  // Each line's key is read (and parsed) once, and travels with its line through the sort.
  std::vector<String> texts;
  std::vector<Extended> numbers;
  for (Integer i = L; i <= R; ++i) {
    if (FQuickSortNumeric)
      numbers.push_back(StrToFloat(SysStringListParamSort(i)));
    else
      texts.push_back(SysStringListParamSort(i));
  }
  const bool locale = UseLocale();
  auto at = [L](Integer Index) { return static_cast<std::size_t>(Index - L); };
  SortRange(
      L, R,
      [&](Integer I, Integer P) -> Integer {
        if (FQuickSortNumeric) {
          Extended a = numbers[at(I)], b = numbers[at(P)];
          return a == b ? 0 : a > b ? 1 : -1;
        }
        return locale ? AnsiCompareText(texts[at(I)], texts[at(P)])
                      : CompareText(texts[at(I)], texts[at(P)]);
      },
      [&](Integer I, Integer J) {
        // Exchange moves the lines, and swapping the keys with them keeps every key at its line's
        // offset. Outside a suppressed scope, each exchange bumps the version.
        Exchange(I, J);
        if (FQuickSortNumeric)
          std::swap(numbers[at(I)], numbers[at(J)]);
        else
          std::swap(texts[at(I)], texts[at(J)]);
      });
}

// ---------------------------------------------------------------------------------------------
// Companions

TDA_StringProperty::TDA_StringProperty() {
  // Blank lines are switched off by the field, not by SetAllowBlankLines, which would scan a list
  // that is still empty.
  SetStoresLinks(true);
  SetStoresDBNames(true);
  FAllowBlankLines = false;
}

void TDA_StringProperty::Assign(TPersistent* Source) {
  const bool sorted = Sorted();
  TDA_StringList::Assign(Source);
  // Sorted is restored only when the base Assign changed it.
  if (Sorted() != sorted) SetSorted(sorted);
}

TDA_StringCache::TDA_StringCache() {
  // Set up like the property list, except that blank lines stay allowed.
  SetStoresLinks(true);
  SetStoresDBNames(true);
}
