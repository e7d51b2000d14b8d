// String lists: TStrings (the abstract list of text lines with an object per line, name=value
// access, text and delimited-text conversion, loading and saving) and TStringList (the
// concrete list with sorting, duplicates rules, change notifications and owned objects).
#pragma once

#include <functional>
#include <vector>

#include "Lists.h"
#include "Streams.h"

class TStringList;

// Compare function of TStringList.CustomSort: compares the entries at Index1 and Index2.
using TStringListSortCompare =
    std::function<Integer(TStringList* List, Integer Index1, Integer Index2)>;

// Calls Line(Start, Length) (0-based) for each line of Text, split at CR, LF or CR LF; a final
// line break adds no empty line. The one scanning loop of text into lines: SetText uses it,
// and so does anything measured against it.
template <class Fn>
void ScanTextLines(const String& Text, Fn&& Line) {
  const std::size_t N = Text.size();
  std::size_t P = 0;
  while (P < N) {
    std::size_t Start = P;
    while (P < N && Text[P] != u'\r' && Text[P] != u'\n') ++P;
    Line(Start, P - Start);
    if (P < N && Text[P] == u'\r') ++P;
    if (P < N && Text[P] == u'\n') ++P;
  }
}

class TStrings : public TPersistent {
  MORVELT_CLASS(TStrings, TPersistent)
public:
  TStrings() = default;
  ~TStrings() override = default;

  // Adding and removing.
  virtual Integer Add(const String& S);
  virtual Integer AddObject(const String& S, TObject* AObject);
  void Append(const String& S) { Add(S); }
  virtual void AddStrings(TStrings* Strings);
  virtual void Insert(Integer Index, const String& S) = 0;
  virtual void InsertObject(Integer Index, const String& S, TObject* AObject);
  virtual void Clear() = 0;
  virtual void Delete(Integer Index) = 0;
  virtual void Exchange(Integer Index1, Integer Index2);
  virtual void Move(Integer CurIndex, Integer NewIndex);

  // Copies lines, objects and the text settings of another string list; other sources are
  // offered the copy through AssignTo.
  void Assign(TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) override;
  // Same count and same lines (compared exactly).
  bool Equals(TStrings* Strings);

  // Searching.
  virtual Integer IndexOf(const String& S);
  // The first line whose name (text before the first NameValueSeparator) compares equal to
  // Name under CompareStrings; lines without a separator have no name. -1 when none.
  virtual Integer IndexOfName(const String& Name);
  virtual Integer IndexOfObject(TObject* AObject);

  // Update bracket: SetUpdateState(true) when the count leaves 0, SetUpdateState(false) when
  // it comes back to 0.
  void BeginUpdate();
  void EndUpdate();
  Integer UpdateCount() const { return FUpdateCount; }

  // Loading and saving: text lines in the system ANSI code page; a UTF-8 or UTF-16 byte-order
  // mark is honoured on load.
  virtual void LoadFromFile(const String& FileName);
  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToFile(const String& FileName);
  virtual void SaveToStream(TStream* Stream);

  // Entries.
  Integer Count() { return GetCount(); }
  String Strings(Integer Index) { return Get(Index); }
  void SetStrings(Integer Index, const String& S) { Put(Index, S); }
  TObject* Objects(Integer Index) { return GetObject(Index); }
  void SetObjects(Integer Index, TObject* AObject) { PutObject(Index, AObject); }
  Integer Capacity() { return GetCapacity(); }
  void SetCapacity(Integer NewCapacity) { SetCapacityImpl(NewCapacity); }

  // name=value access, split at the first NameValueSeparator.
  String Names(Integer Index);
  String Values(const String& Name);
  // Replaces or adds the line "Name=Value"; an empty Value deletes the line.
  void SetValues(const String& Name, const String& Value);
  // The text after the separator of line Index (empty when it has none).
  String ValueFromIndex(Integer Index);
  void SetValueFromIndex(Integer Index, const String& Value);
  Char NameValueSeparator() const { return FNameValueSeparator; }
  virtual void SetNameValueSeparator(Char Value) { FNameValueSeparator = Value; }

  // Text: each line followed by LineBreak (CR LF). Setting splits at CR, LF or CR LF; a final
  // break makes no extra empty line.
  String Text() { return GetTextStr(); }
  void SetText(const String& Value) { SetTextStr(Value); }
  const String& LineBreak() const { return FLineBreak; }
  void SetLineBreak(const String& Value) { FLineBreak = Value; }

  // Delimited text: items joined by Delimiter; an item that is empty or holds QuoteChar,
  // Delimiter or (unless StrictDelimiter) a blank or control character is quoted, inner
  // quotes doubled. CommaText is the same with "," and '"' and StrictDelimiter off.
  String CommaText();
  void SetCommaText(const String& Value);
  String DelimitedText();
  void SetDelimitedText(const String& Value);
  Char Delimiter() const { return FDelimiter; }
  void SetDelimiter(Char Value) { FDelimiter = Value; }
  Char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(Char Value) { FQuoteChar = Value; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }

  // The comparison of names and lines; the base compares case-insensitively with the locale.
  virtual Integer CompareStrings(const String& S1, const String& S2);

  [[noreturn]] static void Error(const String& Msg, Integer Data);

protected:
  // In a component stream the lines travel as the list "Strings" (written when there are
  // lines; reading replaces the lines).
  void DefineProperties(TFiler* Filer) override;
  virtual String Get(Integer Index) = 0;
  virtual Integer GetCount() = 0;
  virtual TObject* GetObject(Integer Index) {
    (void)Index;
    return nullptr;
  }
  virtual void Put(Integer Index, const String& S);
  virtual void PutObject(Integer Index, TObject* AObject) {
    (void)Index;
    (void)AObject;
  }
  virtual Integer GetCapacity() { return GetCount(); }
  virtual void SetCapacityImpl(Integer NewCapacity) { (void)NewCapacity; }
  virtual String GetTextStr();
  virtual void SetTextStr(const String& Value);
  // Called at the edges of the update bracket.
  virtual void SetUpdateState(bool Updating) { (void)Updating; }

  Integer FUpdateCount = 0;

private:
  String DelimitedTextWith(Char ADelimiter, Char AQuote, bool AStrict);
  void SetDelimitedTextWith(const String& Value, Char ADelimiter, Char AQuote, bool AStrict);

  Char FNameValueSeparator = u'=';
  Char FDelimiter = u',';
  Char FQuoteChar = u'"';
  bool FStrictDelimiter = false;
  String FLineBreak = u"\r\n";
};

// Replaces the lines of Strings with Items in one update bracket; nothing when Strings is null.
void AssignStrings(TStrings* Strings, const std::vector<String>& Items);

// ---------------------------------------------------------------------------------------------
struct TStringItem {
  String FString;
  TObject* FObject = nullptr;
};

class TStringList : public TStrings {
  MORVELT_CLASS(TStringList, TStrings)
public:
  TStringList() = default;
  explicit TStringList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}
  // Frees the objects when OwnsObjects; raises no notification.
  ~TStringList() override;

  // In a sorted list Add places the line by Find and applies Duplicates: dupIgnore returns
  // the index of the line already there, dupError raises "Duplicates not allowed in this
  // list", dupAccept inserts before the equal lines.
  Integer Add(const String& S) override;
  Integer AddObject(const String& S, TObject* AObject) override;
  void Assign(TPersistent* Source) override;
  void Clear() override;
  void Delete(Integer Index) override;
  void Exchange(Integer Index1, Integer Index2) override;
  void Move(Integer CurIndex, Integer NewIndex) override;
  // Binary search of a sorted list: true when S is there; Index is the first equal line, or
  // the position where S would be inserted.
  virtual bool Find(const String& S, Integer& Index);
  Integer IndexOf(const String& S) override;
  Integer IndexOfName(const String& Name) override;
  // "Operation not allowed on sorted list" on a sorted list.
  void Insert(Integer Index, const String& S) override;
  void InsertObject(Integer Index, const String& S, TObject* AObject) override;
  // Sorts with CompareStrings (nothing when already flagged sorted).
  virtual void Sort();
  // Quick sort with Compare; nothing when the list is flagged sorted or has fewer than two
  // lines. Fires Changing before and Changed after.
  virtual void CustomSort(TStringListSortCompare Compare);

  bool Sorted() const { return FSorted; }
  // Setting true sorts through the virtual Sort.
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // A sorted list is sorted again under the new rule.
  void SetCaseSensitive(bool Value);
  // Compare with the locale's collation (true) or by character codes (false).
  bool UseLocale() const { return FUseLocale; }
  void SetUseLocale(bool Value);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
  void SetNameValueSeparator(Char Value) override;

  MORVELT_EVENT(TNotifyEvent, OnChange)
  MORVELT_EVENT(TNotifyEvent, OnChanging)

  // CaseSensitive/UseLocale: AnsiCompareStr, AnsiCompareText, CompareStr or CompareText.
  Integer CompareStrings(const String& S1, const String& S2) override;

  // Notifications, raised only outside an update bracket.
  virtual void Changed();
  virtual void Changing();

protected:
  String Get(Integer Index) override;
  Integer GetCount() override { return static_cast<Integer>(FList.size()); }
  TObject* GetObject(Integer Index) override;
  // "Operation not allowed on sorted list" on a sorted list.
  void Put(Integer Index, const String& S) override;
  void PutObject(Integer Index, TObject* AObject) override;
  Integer GetCapacity() override { return static_cast<Integer>(FList.capacity()); }
  void SetCapacityImpl(Integer NewCapacity) override;
  void SetUpdateState(bool Updating) override;
  // Inserts at Index with Changing/Changed around; no sorted-list or duplicates check.
  virtual void InsertItem(Integer Index, const String& S, TObject* AObject);
  // Swaps two entries without notification (the sort's step).
  void ExchangeItems(Integer Index1, Integer Index2);
  // Drops the name lookup index; a descendant whose CompareStrings changes its rule calls it.
  void InvalidateNameIndex() {
    FNameIndexValid = false;
    FNameLookups = 0;
  }

  TNotifyEvent FOnChange;
  TNotifyEvent FOnChanging;

private:
  void QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare);
  void CheckIndex(Integer Index);
  Integer NameLookup(const String& Name);

  std::vector<TStringItem> FList;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  bool FUseLocale = true;
  bool FOwnsObjects = false;

  // Name lookup index: (name, line) of every line with a separator, ordered by name under
  // CompareStrings and then by line. Built lazily once lookups outnumber changes, dropped by
  // every change, so IndexOfName is a binary search on a list that is read more than written.
  std::vector<std::pair<String, Integer>> FNameIndex;
  bool FNameIndexValid = false;
  Integer FNameLookups = 0;
};
