// String lists.
#include "StringLists.h"

#include <algorithm>
#include <bit>

#include "ClassesConsts.h"
#include "CodePages.h"
#include "ComponentStreams.h"
#include "Guards.h"
#include "ListSort.h"
#include "SysUtils.h"

// ---------------------------------------------------------------------------------------------
// TStrings

void TStrings::Error(const String& Msg, Integer Data) {
  // Msg is a Format pattern filled with Data, such as an index. The call always raises
  // EStringListError.
  throw EStringListError(Format(Msg, {Data}));
}

// Appends by inserting at the current count, so a descendant only has to implement Insert.
Integer TStrings::Add(const String& S) {
  Integer Result = GetCount();
  Insert(Result, S);
  return Result;
}

Integer TStrings::AddObject(const String& S, TObject* AObject) {
  Integer Result = Add(S);
  // The object goes to the index that Add reports, which for a sorted TStringList is where the
  // line was placed.
  PutObject(Result, AObject);
  return Result;
}

void TStrings::AddStrings(TStrings* Strings) {
  if (!Strings) return;
  TUpdateGuard Updating(this);
  {
    // Count is read once, and each line is added together with its object, in order.
    Integer N = Strings->Count();
    for (Integer I = 0; I < N; ++I) AddObject(Strings->Get(I), Strings->GetObject(I));
  }
}

void TStrings::InsertObject(Integer Index, const String& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

// The base replaces a line by deleting it and reinserting it with the same object.
void TStrings::Put(Integer Index, const String& S) {
  TObject* TempObject = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, TempObject);
}

// Built on Put and PutObject. Index1's string and object are kept in temporaries because Index1 is
// overwritten with Index2's values first.
void TStrings::Exchange(Integer Index1, Integer Index2) {
  TUpdateGuard Updating(this);
  {
    String TempString = Get(Index1);
    TObject* TempObject = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, TempString);
    PutObject(Index2, TempObject);
  }
}

// Removes and then reinserts, so NewIndex counts positions after the removal.
void TStrings::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  TUpdateGuard Updating(this);
  {
    String TempString = Get(CurIndex);
    TObject* TempObject = GetObject(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, TempString, TempObject);
  }
}

void TStrings::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TStrings*>(Source)) {
    // Self-assignment returns at once, since Clear would otherwise empty the source before it is
    // copied. The formatting settings are copied before the lines.
    if (Src == this) return;
    TUpdateGuard Updating(this);
    {
      Clear();
      FNameValueSeparator = Src->FNameValueSeparator;
      FQuoteChar = Src->FQuoteChar;
      FDelimiter = Src->FDelimiter;
      FLineBreak = Src->FLineBreak;
      FStrictDelimiter = Src->FStrictDelimiter;
      AddStrings(Src);
    }
    return;
  }
  TPersistent::Assign(Source);
}

void TStrings::AssignTo(TPersistent* Dest) { TPersistent::AssignTo(Dest); }

// Lines are compared exactly rather than with CompareStrings, and objects are ignored. A null list
// or a different count is unequal.
bool TStrings::Equals(TStrings* Strings) {
  if (!Strings) return false;
  Integer N = GetCount();
  if (N != Strings->GetCount()) return false;
  for (Integer I = 0; I < N; ++I)
    if (Get(I) != Strings->Get(I)) return false;
  return true;
}

// Linear search with CompareStrings, which in the base is case-insensitive and locale-aware;
// returns -1 when absent.
Integer TStrings::IndexOf(const String& S) {
  Integer N = GetCount();
  for (Integer I = 0; I < N; ++I)
    if (CompareStrings(Get(I), S) == 0) return I;
  return -1;
}

// The name is the text before the first separator, so "a=b=c" has the name "a". Lines without a
// separator never match.
Integer TStrings::IndexOfName(const String& Name) {
  Integer N = GetCount();
  for (Integer I = 0; I < N; ++I) {
    String S = Get(I);
    std::size_t P = S.find(FNameValueSeparator);
    if (P != String::npos && CompareStrings(S.substr(0, P), Name) == 0) return I;
  }
  return -1;
}

Integer TStrings::IndexOfObject(TObject* AObject) {
  Integer N = GetCount();
  for (Integer I = 0; I < N; ++I)
    if (GetObject(I) == AObject) return I;
  return -1;
}

// Only the outermost BeginUpdate and EndUpdate reach SetUpdateState. An EndUpdate without a
// matching BeginUpdate is ignored.
void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount <= 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

Integer TStrings::CompareStrings(const String& S1, const String& S2) {
  return AnsiCompareText(S1, S2);
}

// name=value ----------------------------------------------------------------------------------

String TStrings::Names(Integer Index) {
  // "key=val" gives "key"; a line with no separator gives an empty name.
  String S = Get(Index);
  std::size_t P = S.find(FNameValueSeparator);
  return P == String::npos ? String() : S.substr(0, P);
}

String TStrings::Values(const String& Name) {
  Integer I = IndexOfName(Name);
  return I >= 0 ? ValueFromIndex(I) : String();
}

// An empty Value deletes the named line. Otherwise the whole line becomes Name, separator, Value
// (for example "x=1") and replaces the first match or is appended.
void TStrings::SetValues(const String& Name, const String& Value) {
  Integer I = IndexOfName(Name);
  if (!Value.empty()) {
    String Line = Name + FNameValueSeparator + Value;
    if (I < 0)
      Add(Line);
    else
      Put(I, Line);
  } else if (I >= 0) {
    Delete(I);
  }
}

// The value is everything after the first separator, so "a=b=c" gives "b=c".
String TStrings::ValueFromIndex(Integer Index) {
  if (Index < 0) return String();
  String S = Get(Index);
  std::size_t P = S.find(FNameValueSeparator);
  // A line without a separator has no value (rather than the line minus its first character).
  return P == String::npos ? String() : S.substr(P + 1);
}

// A negative Index with a non-empty value appends an empty line, whose name is empty, so the new
// line reads "=Value". An empty Value deletes the line.
void TStrings::SetValueFromIndex(Integer Index, const String& Value) {
  if (!Value.empty()) {
    if (Index < 0) Index = Add(String());
    Put(Index, Names(Index) + FNameValueSeparator + Value);
  } else if (Index >= 0) {
    Delete(Index);
  }
}

// Text ----------------------------------------------------------------------------------------

String TStrings::GetTextStr() {
  // Every line, the last one included, is followed by FLineBreak, so lines a and b with break LB
  // give a LB b LB. The first pass sums the sizes so the result is allocated once.
  Integer N = GetCount();
  std::vector<String> Lines;
  Lines.reserve(static_cast<std::size_t>(N));
  std::size_t Size = 0;
  for (Integer I = 0; I < N; ++I) {
    Lines.push_back(Get(I));
    Size += Lines.back().size() + FLineBreak.size();
  }
  String Result;
  Result.reserve(Size);
  for (const String& L : Lines) {
    Result += L;
    Result += FLineBreak;
  }
  return Result;
}

void TStrings::SetTextStr(const String& Value) {
  TUpdateGuard Updating(this);
  {
    Clear();
    // Replaces all lines with those that ScanTextLines finds in Value, each added as a substring.
    ScanTextLines(Value,
                  [&](std::size_t Start, std::size_t Length) { Add(Value.substr(Start, Length)); });
  }
}

// Delimited text -------------------------------------------------------------------------------

String TStrings::DelimitedTextWith(Char ADelimiter, Char AQuote, bool AStrict) {
  Integer N = GetCount();
  // A single empty line is written as two quote characters, so it differs from an empty list,
  // which gives an empty string.
  if (N == 1 && Get(0).empty()) return String(2, AQuote);
  String Result;
  for (Integer I = 0; I < N; ++I) {
    String S = Get(I);
    bool Quote = S.empty();
    for (Char C : S) {
      // An item is quoted when it is empty or holds a zero character, the quote, the delimiter or,
      // unless strict, any character up to space. With comma and double quote, the lines a b and c
      // give "a b",c.
      if (C == 0 || C == AQuote || C == ADelimiter || (!AStrict && C <= u' ')) {
        Quote = true;
        break;
      }
    }
    if (I > 0) Result += ADelimiter;
    if (Quote)
      Result += AnsiQuotedStr(S, AQuote);
    else
      Result += S;
  }
  return Result;
}

void TStrings::SetDelimitedTextWith(const String& Value, Char ADelimiter, Char AQuote,
                                    bool AStrict) {
  // Blank covers characters 1 through space. Zero is excluded, so a zero character never ends an
  // item or is skipped around one.
  auto Blank = [](Char C) { return C >= 1 && C <= u' '; };
  TUpdateGuard Updating(this);
  {
    // Traced non-strict with comma and double quote: a, "b""c", gives a, b"c and an empty item for
    // the final comma. The text a b gives two items, because a blank ends an unquoted item. a,,b
    // gives a, an empty item and b.
    Clear();
    const std::size_t N = Value.size();
    std::size_t P = 0;
    if (!AStrict)
      while (P < N && Blank(Value[P])) ++P;
    while (P < N) {
      String S;
      if (Value[P] == AQuote) {
        // Quoted item: doubled quotes stand for one; an unclosed quote runs to the end.
        ++P;
        while (P < N) {
          if (Value[P] == AQuote) {
            if (P + 1 < N && Value[P + 1] == AQuote) {
              S += AQuote;
              P += 2;
            } else {
              ++P;
              break;
            }
          } else {
            S += Value[P++];
          }
        }
      } else {
        // A zero character is part of the item: stopping on it would never move past it.
        std::size_t P1 = P;
        while (P < N && Value[P] != ADelimiter && (AStrict || !Blank(Value[P]))) ++P;
        S = Value.substr(P1, P - P1);
      }
      Add(S);
      if (!AStrict)
        while (P < N && Blank(Value[P])) ++P;
      // Only one delimiter is consumed here; a second one right after it starts the next loop as
      // an unquoted empty item.
      if (P < N && Value[P] == ADelimiter) {
        // A delimiter at the very end stands for one more, empty item.
        if (P + 1 == N) Add(String());
        do {
          ++P;
        } while (!AStrict && P < N && Blank(Value[P]));
      }
    }
  }
}

// Always uses comma, double quote and non-strict parsing, whatever the list's own settings.
String TStrings::CommaText() { return DelimitedTextWith(u',', u'"', false); }

void TStrings::SetCommaText(const String& Value) {
  // The comma and quote settings stay for later DelimitedText calls; FStrictDelimiter is left as
  // it was.
  FDelimiter = u',';
  FQuoteChar = u'"';
  SetDelimitedTextWith(Value, u',', u'"', false);
}

String TStrings::DelimitedText() {
  return DelimitedTextWith(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStrings::SetDelimitedText(const String& Value) {
  SetDelimitedTextWith(Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

// Loading and saving ---------------------------------------------------------------------------

namespace {

// Decodes file bytes: a byte-order mark chooses UTF-8 or UTF-16; without one the bytes are in
// the system ANSI code page.
String DecodeText(const RawByteString& B) {
  auto U = [&](std::size_t I) { return static_cast<unsigned char>(B[I]); };
  // EF BB BF is dropped and the rest is read as UTF-8. FF FE or FE FF is dropped and the first
  // byte selects page 1200 or 1201. Anything else, empty input included, uses the system ANSI
  // page.
  if (B.size() >= 3 && U(0) == 0xEF && U(1) == 0xBB && U(2) == 0xBF)
    return Utf8ToString(std::string_view(B).substr(3));
  if (B.size() >= 2 && ((U(0) == 0xFF && U(1) == 0xFE) || (U(0) == 0xFE && U(1) == 0xFF)))
    return CodePageToString(B.substr(2), U(0) == 0xFF ? 1200 : 1201);
  return CodePageToString(B, SystemAnsiCodePage());
}

}  // namespace

void TStrings::LoadFromStream(TStream* Stream) {
  TUpdateGuard Updating(this);
  {
    // Reads from the current position to the end, not from the start; an empty remainder gives an
    // empty list.
    Int64 Size = Stream->Size() - Stream->Position();
    RawByteString B;
    if (Size > 0) {
      B.resize(static_cast<std::size_t>(Size));
      Stream->ReadBuffer(B.data(), Size);
    }
    SetTextStr(DecodeText(B));
  }
}

void TStrings::SaveToStream(TStream* Stream) {
  // Saved without a byte-order mark in the system ANSI page, which is the branch DecodeText takes
  // when reading it back.
  RawByteString B = StringToCodePage(GetTextStr(), SystemAnsiCodePage());
  Stream->WriteBuffer(B.data(), static_cast<Int64>(B.size()));
}

void TStrings::LoadFromFile(const String& FileName) {
  // fmShareDenyWrite takes a shared flock lock, so a stream of this runtime that asks for an
  // exclusive lock fails while the file is being read.
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&Stream);
}

void TStrings::SaveToFile(const String& FileName) {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(&Stream);
}

// ---------------------------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
  // The handlers are cleared first. Owned objects are then freed; objects the list does not own
  // are left alone.
  FOnChange = nullptr;
  FOnChanging = nullptr;
  if (FOwnsObjects)
    for (TStringItem& Item : FList) FreeAndNil(Item.FObject);
}

void TStringList::CheckIndex(Integer Index) {
  // Raises with the offending index for anything outside 0..Count-1.
  if (Index < 0 || Index >= static_cast<Integer>(FList.size())) Error(SListIndexError, Index);
}

void TStringList::Changed() {
  // Notifications are held back while an update is open. SetUpdateState fires Changing once when
  // the outermost update begins and Changed once when it ends.
  if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

void TStringList::Changing() {
  if (FUpdateCount == 0 && FOnChanging) FOnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

Integer TStringList::CompareStrings(const String& S1, const String& S2) {
  // FUseLocale picks the Ansi comparisons and FCaseSensitive the case rule. Both feed sorting,
  // Find and the name index.
  if (FUseLocale) return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
  return FCaseSensitive ? CompareStr(S1, S2) : CompareText(S1, S2);
}

Integer TStringList::Add(const String& S) { return AddObject(S, nullptr); }

Integer TStringList::AddObject(const String& S, TObject* AObject) {
  Integer Result;
  // Unsorted lists append. Sorted lists insert at Find's position, the first entry not before S. A
  // duplicate is either dropped, returning the existing index without storing AObject, or raises
  // SDuplicateString, or goes before its equals.
  if (!FSorted) {
    Result = static_cast<Integer>(FList.size());
  } else if (Find(S, Result)) {
    switch (FDuplicates) {
      case dupIgnore: return Result;
      case dupError: Error(SDuplicateString, 0);
      case dupAccept: break;
    }
  }
  InsertItem(Result, S, AObject);
  return Result;
}

void TStringList::InsertItem(Integer Index, const String& S, TObject* AObject) {
  // Every structural change sits between Changing and Changed and invalidates the name index,
  // whose line numbers would otherwise be stale.
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  InvalidateNameIndex();
  Changed();
}

void TStringList::Insert(Integer Index, const String& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(Integer Index, const String& S, TObject* AObject) {
  // Sorted lists refuse explicit positions; Index may equal Count to append.
  if (FSorted) Error(SSortedListError, 0);
  if (Index < 0 || Index > static_cast<Integer>(FList.size())) Error(SListIndexError, Index);
  InsertItem(Index, S, AObject);
}

void TStringList::Delete(Integer Index) {
  CheckIndex(Index);
  Changing();
  // The object is taken before the erase and, if owned, freed only after its line is gone.
  TObject* Obj = FList[static_cast<std::size_t>(Index)].FObject;
  FList.erase(FList.begin() + Index);
  InvalidateNameIndex();
  if (FOwnsObjects) FreeAndNil(Obj);
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  std::vector<TStringItem> Old;
  // Swapping empties FList before the owned objects are freed. An already empty list sends no
  // notifications.
  Old.swap(FList);
  InvalidateNameIndex();
  if (FOwnsObjects)
    for (TStringItem& Item : Old) FreeAndNil(Item.FObject);
  Changed();
}

String TStringList::Get(Integer Index) {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)].FString;
}

TObject* TStringList::GetObject(Integer Index) {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)].FObject;
}

void TStringList::Put(Integer Index, const String& S) {
  // Changing a line could break a sorted list's order, so it is refused; the line keeps its
  // object.
  if (FSorted) Error(SSortedListError, 0);
  CheckIndex(Index);
  Changing();
  FList[static_cast<std::size_t>(Index)].FString = S;
  InvalidateNameIndex();
  Changed();
}

// Allowed on sorted lists, since objects do not affect order. The previous object is replaced
// without being freed.
void TStringList::PutObject(Integer Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<std::size_t>(Index)].FObject = AObject;
  Changed();
}

void TStringList::SetCapacityImpl(Integer NewCapacity) {
  // A capacity below the current count raises SListCapacityError.
  if (NewCapacity < static_cast<Integer>(FList.size())) Error(SListCapacityError, NewCapacity);
  FList.reserve(static_cast<std::size_t>(NewCapacity));
}

void TStringList::ExchangeItems(Integer Index1, Integer Index2) {
  // No index checks or notifications here: callers check first, and sorting makes many swaps
  // inside one Changing/Changed pair.
  std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
  InvalidateNameIndex();
}

void TStringList::Exchange(Integer Index1, Integer Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  ExchangeItems(Index1, Index2);
  Changed();
}

void TStringList::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  // Both indexes must name existing lines, and NewIndex counts after the removal, so Move(0, 2) on
  // a,b,c gives b,c,a.
  if (FSorted) Error(SSortedListError, 0);
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  // Moved in place: the object goes with its line and is never freed on the way.
  Changing();
  TStringItem Item = std::move(FList[static_cast<std::size_t>(CurIndex)]);
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, std::move(Item));
  InvalidateNameIndex();
  Changed();
}

namespace {

// Binary search over N ordered entries: the first entry that does not sort before the key
// (CompareAt(I) < 0 means entry I sorts before it); Found tells whether that entry equals it.
template <class TCompareAt>
Integer LowerBound(Integer N, TCompareAt CompareAt, bool& Found) {
  // Traced on a,b,b,c with key b: at I=1 the entries are equal, so H=0 and Found is set; at I=0
  // the entry sorts before, so L=1, the first b. An absent key returns its insertion point, and
  // N=0 returns 0.
  Found = false;
  Integer L = 0;
  Integer H = N - 1;
  while (L <= H) {
    Integer I = L + ((H - L) >> 1);
    Integer C = CompareAt(I);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) Found = true;
    }
  }
  return L;
}

}  // namespace

bool TStringList::Find(const String& S, Integer& Index) {
  bool Found;
  // Meaningful only when FList is ordered by CompareStrings. Index receives the first equal entry
  // or the insertion point.
  Index = LowerBound(
      static_cast<Integer>(FList.size()),
      [&](Integer I) { return CompareStrings(FList[static_cast<std::size_t>(I)].FString, S); },
      Found);
  return Found;
}

Integer TStringList::IndexOf(const String& S) {
  // Unsorted lists scan; sorted ones binary-search, which also finds the lowest index among
  // equals.
  if (!FSorted) return TStrings::IndexOf(S);
  Integer Result;
  return Find(S, Result) ? Result : -1;
}

Integer TStringList::NameLookup(const String& Name) {
  // The index is ordered by (name, line), so the first equal name carries the lowest line number.
  bool Found;
  Integer L = LowerBound(
      static_cast<Integer>(FNameIndex.size()),
      [&](Integer I) {
        return CompareStrings(FNameIndex[static_cast<std::size_t>(I)].first, Name);
      },
      Found);
  // Returns the line number stored with the first matching name, or -1.
  return Found ? FNameIndex[static_cast<std::size_t>(L)].second : -1;
}

Integer TStringList::IndexOfName(const String& Name) {
  if (FNameIndexValid) return NameLookup(Name);
  // Build the index once lookups since the last change have cost about as much as building
  // it (n log n comparisons against n per scan); until then scan like the base list.
  Integer N = static_cast<Integer>(FList.size());
  // With 100 lines, bit_width gives 7, so the call that brings the counter to 7 builds the index.
  // Lists under 16 lines always scan, and because of the short-circuit they do not count.
  Integer Threshold =
      std::max<Integer>(4, static_cast<Integer>(std::bit_width(static_cast<unsigned>(N))));
  if (N < 16 || ++FNameLookups < Threshold) return TStrings::IndexOfName(Name);

  Char Sep = NameValueSeparator();
  FNameIndex.clear();
  FNameIndex.reserve(static_cast<std::size_t>(N));
  for (Integer I = 0; I < N; ++I) {
    String S = Get(I);
    std::size_t P = S.find(Sep);
    // Lines without a separator are left out, as the base scan never matches them either.
    if (P != String::npos) FNameIndex.emplace_back(S.substr(0, P), I);
  }
  // stable_sort keeps equal names in line order, which NameLookup relies on to return the first
  // line.
  std::stable_sort(
      FNameIndex.begin(), FNameIndex.end(),
      [this](const std::pair<String, Integer>& A, const std::pair<String, Integer>& B) {
        return CompareStrings(A.first, B.first) < 0;
      });
  FNameIndexValid = true;
  return NameLookup(Name);
}

void TStringList::QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare) {
  // SortRange gets an element compare and a swap. Swaps go through ExchangeItems, so each one
  // invalidates the name index without notifying.
  SortRange(
      L, R, [&](Integer I, Integer P) { return Compare(this, I, P); },
      [&](Integer I, Integer J) { ExchangeItems(I, J); });
}

void TStringList::CustomSort(TStringListSortCompare Compare) {
  // Sorted lists are skipped because they already follow CompareStrings, and fewer than two lines
  // or a null Compare do nothing. The whole sort sends one Changing and one Changed.
  if (FSorted || FList.size() < 2 || !Compare) return;
  Changing();
  QuickSort(0, static_cast<Integer>(FList.size()) - 1, Compare);
  Changed();
}

void TStringList::Sort() {
  CustomSort([](TStringList* List, Integer Index1, Integer Index2) {
    return List->CompareStrings(List->FList[static_cast<std::size_t>(Index1)].FString,
                                List->FList[static_cast<std::size_t>(Index2)].FString);
  });
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sort runs while FSorted is still false, because CustomSort returns early on a sorted list.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  InvalidateNameIndex();
  // Turning sorting off and on again forces a new sort under the changed comparison.
  if (FSorted) {
    // Sort again under the new rule.
    SetSorted(false);
    SetSorted(true);
  }
}

void TStringList::SetUseLocale(bool Value) {
  if (FUseLocale == Value) return;
  FUseLocale = Value;
  InvalidateNameIndex();
  if (FSorted) {
    SetSorted(false);
    SetSorted(true);
  }
}

void TStringList::SetNameValueSeparator(Char Value) {
  // The index was built by splitting lines at the old separator.
  TStrings::SetNameValueSeparator(Value);
  InvalidateNameIndex();
}

void TStringList::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TStringList*>(Source);
  // Other TStrings sources, and self-assignment, go to the base Assign and keep this list's own
  // sorting rules.
  if (!Src || Src == this) {
    TStrings::Assign(Source);
    return;
  }
  // The copy takes the source's sorting rules and its lines in the source's order, so it
  // is sorted exactly as the source is, without sorting again.
  TUpdateGuard Updating(this);
  {
    // FSorted is off during the copy so that AddObject appends each line instead of searching, and
    // neither dupIgnore nor dupError can drop the source's lines. FOwnsObjects is not copied.
    FSorted = false;
    FCaseSensitive = Src->FCaseSensitive;
    FUseLocale = Src->FUseLocale;
    FDuplicates = Src->FDuplicates;
    InvalidateNameIndex();
    TStrings::Assign(Source);
    FSorted = Src->FSorted;
  }
}

void AssignStrings(TStrings* Strings, const std::vector<String>& Items) {
  if (!Strings) return;
  TUpdateGuard Updating(Strings);
  {
    Strings->Clear();
    // Each item goes through Add, so a sorted list places it and applies its duplicate rule.
    for (const String& S : Items) Strings->Add(S);
  }
}

void TStrings::DefineProperties(TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  // Lines are read and written as a list of strings under the name Strings, and the last argument
  // is false for an empty list. Reading clears the list before adding.
  Filer->DefineProperty(
      u"Strings",
      [this](TReader* R) {
        TUpdateGuard Update(this);
        Clear();
        R->ReadListBegin();
        while (!R->EndOfList()) Add(R->ReadString());
        R->ReadListEnd();
      },
      [this](TWriter* W) {
        W->WriteListBegin();
        for (Integer i = 0; i < Count(); ++i) W->WriteString(Strings(i));
        W->WriteListEnd();
      },
      Count() > 0);
}
