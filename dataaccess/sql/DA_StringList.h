// Name=value string lists of the data-access library. Names are column links
// ([RELALIAS.COLALIAS]RELNAME.COLNAME); values may carry ";"-separated parameters. In dictionary
// mode (StoresLinks and UseDictionary) every line's name is kept pre-parsed in a link entry, so
// lookups compare normalised names and hashes instead of parsing text again. A version counter
// tells real content changes from mere notifications (OnActuallyChanged).
#pragma once

#include <memory>

#include "Classes.h"
#include "DA_Constants.h"
#include "DA_Parse.h"

// One relation/column name pair with its normal forms and their hashes.
struct TDA_LinkInfo {
  String RelName;
  String ColName;
  String RelNorm;
  String ColNorm;
  Cardinal RelHash = 0;  // 0 exactly when RelNorm is empty
  Cardinal ColHash = 0;  // 0 exactly when ColNorm is empty
};

// The pre-parsed name of one line of a dictionary-mode list.
class TDA_LinkNode : public TObject {
  MORVELT_CLASS(TDA_LinkNode, TObject)
public:
  TDA_LinkNode(const String& cRelAlias, const String& cColAlias, const String& cRelName,
               const String& cColName, bool aStoresDBNames, bool aCaseSensitive,
               bool aHasValueSeparator, TObject* aObjectPtr);
  ~TDA_LinkNode() override;

  static TDA_LinkNode* CreateRelCol(const String& cRelAlias, const String& cColAlias,
                                    const String& cRelName, const String& cColName,
                                    bool aStoresDBNames, bool aCaseSensitive,
                                    bool aHasValueSeparator, TObject* aObjectPtr);
  static TDA_LinkNode* CreateLink(const String& aLink, bool aStoresDBNames, bool aCaseSensitive,
                                  bool aHasValueSeparator, TObject* aObjectPtr);

  void SetLinkNames(const String& aRelAlias, const String& aColAlias, const String& aRelName,
                    const String& aColName);
  String GetLink() const;
  void SetLink(const String& aLink);
  String Link() const { return GetLink(); }

  bool GetHasAlias() const { return AliasInfo != nullptr; }
  bool HasAlias() const { return GetHasAlias(); }
  String GetRelAlias() const { return AliasInfo ? AliasInfo->RelName : String(); }
  String GetColAlias() const { return AliasInfo ? AliasInfo->ColName : String(); }
  String GetRelAliasNorm() const { return AliasInfo ? AliasInfo->RelNorm : String(); }
  String GetColAliasNorm() const { return AliasInfo ? AliasInfo->ColNorm : String(); }
  Cardinal GetRelAliasHash() const { return AliasInfo ? AliasInfo->RelHash : 0; }
  Cardinal GetColAliasHash() const { return AliasInfo ? AliasInfo->ColHash : 0; }

  // Whether this entry and aNode name the same column.
  bool NodesMatch(const TDA_LinkNode* aNode, bool aExactMatch) const;
  // The same, with the match levels of the eight part checks: 0 not compared, 1 one side
  // absent, 2 both present and different, 3 equal.
  bool NodesMatch(const TDA_LinkNode* aNode, Integer& aRelAliasMatch, Integer& aColAliasMatch,
                  Integer& aRelNameMatch, Integer& aColNameMatch, Integer& aRelAliasNameMatch,
                  Integer& aColAliasNameMatch, Integer& aRelNameAliasMatch,
                  Integer& aColNameAliasMatch, bool aExactMatch) const;

  TObject* ObjectPtr = nullptr;             // the caller's object of the line; not owned
  std::unique_ptr<TDA_LinkInfo> AliasInfo;  // present exactly while an alias part is non-empty
  TDA_LinkInfo NameInfo;
  Integer IndexPos = -1;
  bool StoresDBNames = false;
  bool CaseSensitive = false;
  bool HasValueSeparator = false;

private:
  void SetLinkInfo(TDA_LinkInfo& Info, const String& aRelName, const String& aColName) const;
  String NormalPart(const String& Part) const;
  void FreeAliasInfo() { AliasInfo.reset(); }
};

// ---------------------------------------------------------------------------------------------
class TDA_StringList : public TStringList {
  MORVELT_CLASS(TDA_StringList, TStringList)
public:
  TDA_StringList();
  ~TDA_StringList() override;

  // Platform list operations, extended for links and versions.
  void Assign(TPersistent* Source) override;
  Integer Add(const String& S) override;
  Integer AddObject(const String& S, TObject* AObject) override;
  void Clear() override;
  void Delete(Integer Index) override;
  void Exchange(Integer Index1, Integer Index2) override;
  void Move(Integer CurIndex, Integer NewIndex) override;
  Integer IndexOf(const String& S) override;
  Integer IndexOfName(const String& Name) override;
  // IndexOfObject is the platform's: it asks GetObject, which answers the caller's objects in
  // both representations.
  void SaveToStream(TStream* Stream) override;
  Integer CompareStrings(const String& S1, const String& S2) override;
  bool Find(const String& S, Integer& Index) override;
  void Sort() override;

  // Introduced.
  virtual void IncCurVersion(bool aInvalidateSQL);
  virtual void DoActuallyChanged();
  bool CheckActuallyChanged();

  // Adding.
  Integer AddLinkValue(const String& aLink, const String& aValue);
  Integer AddRelColLinkValue(const String& aRelAlias, const String& aColAlias,
                             const String& aRelName, const String& aColName, const String& aValue,
                             TObject* aObject);

  // Entry access.
  String GetIndexName(Integer Index);
  void SetIndexName(Integer Index, const String& aName);
  String GetIndexNameRel(Integer Index);
  String GetIndexNameCol(Integer Index);
  void GetIndexLink(Integer Index, String& aRelAlias, String& aColAlias, String& aRelName,
                    String& aColName);
  String GetIndexValue(Integer Index);
  void SetIndexValue(Integer Index, const String& aValue);
  Integer GetLinkIndex(const String& aLink);
  String GetLinkValue(const String& aLink);
  void SetLinkValue(const String& aLink, const String& aValue);

  // Parameters inside an entry's value.
  String GetIndexParamValue(Integer Index, const String& aParam);
  void SetIndexParamValue(Integer Index, const String& aParam, const String& aValue);
  bool GetIndexParamIsSet(Integer Index, const String& aParam);
  void SetIndexParamIsSet(Integer Index, const String& aParam, bool aIsSet);
  String GetLinkParamValue(const String& aLink, const String& aParam);
  void SetLinkParamValue(const String& aLink, const String& aParam, const String& aValue);
  bool GetLinkParamValueEx(const String& aLink, const String& aParam, String& Value, bool& IsSet);
  bool GetLinkParamIsSet(const String& aLink, const String& aParam);
  void SetLinkParamIsSet(const String& aLink, const String& aParam, bool aIsSet);

  // Lookup.
  bool FindIndex(const String& aLink, Integer& aIndex, bool aExactMatch);
  bool FindIndex(const TDA_LinkNode* aLinkNode, Integer& aIndex, bool aExactMatch);
  bool FindNearestIndex(const String& aLink, Integer& aIndex);
  bool FindValue(const String& aLink, String& aValue);

  // Comma text that leaves commas inside double quotes alone.
  String SafeCommaText();
  void SetSafeCommaText(const String& Value);

  void RemoveBlankLines();
  void RemoveBlankEntries();
  void ParamQuickSort(const String& aParam, bool aIsNumeric);

  // Settings.
  bool AllowBlankLines() const { return FAllowBlankLines; }
  void SetAllowBlankLines(bool Value);
  bool StoresLinks() const { return FStoresLinks; }
  void SetStoresLinks(bool Value) { ResetStoresLinksUseDictionary(Value, FUseDictionary); }
  bool UseDictionary() const { return FUseDictionary; }
  void SetUseDictionary(bool Value) { ResetStoresLinksUseDictionary(FStoresLinks, Value); }
  bool StoresDBNames() const { return FStoresDBNames; }
  // Changes how names compare, so the platform's name lookup index is dropped.
  void SetStoresDBNames(bool Value);
  bool UpdateLinkValueOnDupAdd() const { return FUpdateLinkValueOnDupAdd; }
  void SetUpdateLinkValueOnDupAdd(bool Value) { FUpdateLinkValueOnDupAdd = Value; }
  bool IsDictionary() const { return FStoresLinks && FUseDictionary; }
  Integer LastFoundIndex() const { return FLastFoundIndex; }
  Integer CurVersion() const { return FCurVersion; }
  Cardinal UpdVersion() const { return FUpdVersion; }
  MORVELT_EVENT(TNotifyEvent, OnActuallyChanged)

  // The link entry of a dictionary-mode line.
  TDA_LinkNode* GetLinkNode(Integer Index);

protected:
  String Get(Integer Index) override;
  TObject* GetObject(Integer Index) override;
  void Put(Integer Index, const String& S) override;
  void PutObject(Integer Index, TObject* AObject) override;
  void SetUpdateState(bool Updating) override;
  void Changed() override;
  void Changing() override;
  void InsertItem(Integer Index, const String& S, TObject* AObject) override;

  Integer InternalAddObject(const String& S, TObject* AObject);
  Integer InternalAddObject(const String& aLink, const String& aValue, TObject* AObject);
  Integer InternalAddObject(const String& aRelAlias, const String& aColAlias,
                            const String& aRelName, const String& aColName, bool aIsNameSep,
                            const String& aValue, TObject* aObject);
  bool SysFindLink(const TDA_LinkNode* aLinkNode, Integer& aIndex, bool aExactMatch);
  void ResetStoresLinksUseDictionary(bool aStoresLinks, bool aUseDictionary);
  void SysParamQuickSort(Integer L, Integer R);
  String SysStringListParamSort(Integer Index);

  // Counters and guards.
  bool FAllowBlankLines = true;
  bool FRemovingBlankLines = false;
  bool FUpdateState = false;
  String FQuickSortParam;
  bool FQuickSortNumeric = false;
  bool FStoresLinks = false;
  bool FUseDictionary = true;
  bool FStoresDBNames = false;
  bool FUpdateLinkValueOnDupAdd = false;
  Integer FLastFoundIndex = 0;
  bool FIgnoreSortRequest = false;
  bool FCompareStringsIsLinksOnly = false;
  Integer FCurVersion = 0;
  Cardinal FUpdVersion = 0;
  Integer FSuppressChangingEvents = 0;
  // Set while a change announced ahead of its work (Put and Clear of link entries) is made:
  // the platform list's own Changing inside it is not announced a second time.
  bool FChangingAnnounced = false;
  bool FIsAddingString = false;
  TNotifyEvent FOnActuallyChanged;

private:
  template <class F>
  Integer DoAdd(bool aBlank, F&& aInternalAdd);
  Integer ApplyDuplicateRule(Integer K, const String& aValue, TObject* aObject);
  // Storage access without the dictionary view or notifications.
  void RawPut(Integer Index, const String& S);
  void RawPutObject(Integer Index, TObject* AObject);
  TDA_LinkNode* NodeAt(Integer Index);
  void SplitLine(const String& S, String& aLink, String& aValue, bool& aHasSep);
  bool FAddChanged = false;
};

// Comparers of the sort by index names (the list must be a TDA_StringList): as identifiers,
// case-sensitively, and without regard to case.
Integer StringListCompareNames(TStringList* List, Integer Index1, Integer Index2);
Integer StringListCompareNameStrs(TStringList* List, Integer Index1, Integer Index2);
Integer StringListCompareNameTexts(TStringList* List, Integer Index1, Integer Index2);

// The list behind published list properties: dictionary mode with identifier names, no blank
// lines. Assigning keeps this list's own Sorted setting.
class TDA_StringProperty : public TDA_StringList {
  MORVELT_CLASS(TDA_StringProperty, TDA_StringList)
public:
  TDA_StringProperty();
  void Assign(TPersistent* Source) override;
};

// The list behind name caches: dictionary mode with identifier names.
class TDA_StringCache : public TDA_StringList {
  MORVELT_CLASS(TDA_StringCache, TDA_StringList)
public:
  TDA_StringCache();
};
