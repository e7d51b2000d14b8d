// String lists: sorting and duplicates, Find, text and comma text, name=value access, update
// notifications, owned objects, assignment, loading and saving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Classes.h"
#include "ClassesConsts.h"
#include "CodePages.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "SysUtils.h"
#include "TestDeadline.h"

namespace {

// Copies every line by index through Count and Strings, so one EXPECT_EQ compares a whole list and
// prints all of its lines on a mismatch.
std::vector<String> Lines(TStrings& L) {
  std::vector<String> R;
  for (Integer I = 0; I < L.Count(); ++I) R.push_back(L.Strings(I));
  return R;
}

// Appends each item with Add, so on a sorted list every item goes through the list's own insertion
// rules (sort position, duplicates) instead of landing at the end.
void Fill(TStrings& L, std::initializer_list<const char16_t*> Items) {
  for (const char16_t* S : Items) L.Add(S);
}

// Pins the built-in collation so locale comparisons do not depend on the machine.
class StringListTest : public ::testing::Test {
protected:
  void SetUp() override { SetCollationLocale(nullptr); }
  // Runs after every test of this fixture, failed ones included, so the collation that SetUp
  // pinned is set again before any later test runs.
  void TearDown() override { SetCollationLocale(""); }
};

// Increments the counter it refers to when destroyed, so a test can count how many objects an
// owning list has deleted. The counter is held by reference and must outlive every instance.
class TCounted : public TObject {
public:
  explicit TCounted(int& ACounter) : Counter(ACounter) {}
  ~TCounted() override { ++Counter; }
  int& Counter;
};

}  // namespace

TEST_F(StringListTest, SortedAddFollowsTheDuplicatesRule) {
  struct Case {
    TDuplicates Dup;
    std::vector<String> Expected;
    // Both cases expect 1. Under dupIgnore, "B" equals the existing "b" when case is ignored, so
    // Add returns that line's index. Under dupAccept, "B" is inserted in front of "b" at the same
    // slot.
    Integer SecondBIndex;  // what Add("B") returned
  };
  for (const Case& K :
       {Case{dupIgnore, {u"a", u"b", u"c"}, 1}, Case{dupAccept, {u"a", u"B", u"b", u"c"}, 1}}) {
    TStringList L;
    L.SetSorted(true);
    L.SetDuplicates(K.Dup);
    Fill(L, {u"c", u"b", u"a"});
    EXPECT_EQ(L.Add(u"B"), K.SecondBIndex);
    // Streaming the enum prints its value, so a failure names the duplicates rule that broke.
    EXPECT_EQ(Lines(L), K.Expected) << K.Dup;
  }
  TStringList L;
  L.SetSorted(true);
  L.SetDuplicates(dupError);
  Fill(L, {u"b", u"a"});
  try {
    // "A" equals "a" when case is ignored, so dupError raises instead of inserting.
    L.Add(u"A");
    FAIL();
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"Duplicates not allowed in this list");
  }
  // Case-sensitive: "A" and "a" are different lines.
  L.SetCaseSensitive(true);
  // Once case-sensitive, "A" no longer matches "a", so dupError lets it in: a, b plus A gives 3.
  L.Add(u"A");
  EXPECT_EQ(L.Count(), 3);
}

TEST_F(StringListTest, SortedListRefusesPositionalChanges) {
  TStringList L;
  Fill(L, {u"b", u"a", u"c"});
  L.SetSorted(true);
  EXPECT_EQ(Lines(L), (std::vector<String>{u"a", u"b", u"c"}));
  struct Case {
    const char* Name;
    std::function<void()> Op;
  };
  // The lambdas capture L by reference, so each one acts on the list as it stands when it runs,
  // after the Delete and Add below.
  std::vector<Case> Cases = {{"Put", [&] { L.SetStrings(0, u"z"); }},
                             {"Insert", [&] { L.Insert(0, u"z"); }},
                             {"InsertObject", [&] { L.InsertObject(1, u"z", nullptr); }},
                             {"Move", [&] { L.Move(0, 2); }},
                             {"SetValues existing", [&] { L.SetValues(u"a", u"1"); }}};
  L.Delete(0);
  // The list is now a=0, b, c. A line named "a" gives SetValues an existing line to rewrite in
  // place.
  L.Add(u"a=0");
  for (const Case& K : Cases) {
    try {
      K.Op();
      // ADD_FAILURE, unlike FAIL, does not leave the test, so every operation is checked even when
      // one is wrongly allowed.
      ADD_FAILURE() << K.Name;
    } catch (const EStringListError& E) {
      EXPECT_EQ(E.Message(), u"Operation not allowed on sorted list") << K.Name;
    }
  }
  // Index errors name the index.
  try {
    // The list holds three lines here (a=0, b, c), so 7 is out of range.
    L.Delete(7);
    FAIL();
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"List index out of bounds (7)");
  }
  // Unsorted again: Put and Insert work, Insert checks its range.
  L.SetSorted(false);
  // From a=0, b, c: Insert gives z, a=0, b, c, then SetStrings(1) replaces a=0 with y.
  L.Insert(0, u"z");
  L.SetStrings(1, u"y");
  // With four lines, 9 is beyond the last insertion point (4), so Insert raises.
  EXPECT_THROW(L.Insert(9, u"q"), EStringListError);
  EXPECT_EQ(Lines(L), (std::vector<String>{u"z", u"y", u"b", u"c"}));
}

TEST_F(StringListTest, FindReturnsFirstEqualOrInsertionPoint) {
  TStringList L;
  L.SetSorted(true);
  L.SetDuplicates(dupAccept);
  Fill(L, {u"b", u"d", u"D", u"d", u"f"});
  struct Case {
    const char16_t* S;
    bool Found;
    Integer Index;
  };
  // Sorted, the list is b, then a run of three d/D lines at 1..3, then f at 4. A hit gives the
  // first index of its equal run ("D" gives 1). A miss gives where the string would go: "c" gives
  // 1, "e" gives 4, "g" gives the count, 5.
  for (const Case& K :
       {Case{u"a", false, 0}, Case{u"b", true, 0}, Case{u"c", false, 1}, Case{u"D", true, 1},
        Case{u"e", false, 4}, Case{u"f", true, 4}, Case{u"g", false, 5}}) {
    Integer I = -1;
    EXPECT_EQ(L.Find(K.S, I), K.Found) << StringToUtf8(K.S);
    EXPECT_EQ(I, K.Index) << StringToUtf8(K.S);
    // IndexOf gives the same index as Find on a hit and -1 on a miss.
    EXPECT_EQ(L.IndexOf(K.S), K.Found ? K.Index : -1);
  }
  TStringList Empty;
  Integer I = -1;
  EXPECT_FALSE(Empty.Find(u"x", I));
  // On an empty list the only insertion point is 0.
  EXPECT_EQ(I, 0);
}

TEST_F(StringListTest, SortingUsesCompareStringsAndCustomSortIsANoOpWhenSorted) {
  TStringList L;
  Fill(L, {u"d", u"Č", u"c", u"B", u"a", u"ch"});
  L.Sort();
  // The locale's order: Czech "ch" comes after "h", "č" between "c" and "d".
  EXPECT_EQ(Lines(L), (std::vector<String>{u"a", u"B", u"c", u"Č", u"d", u"ch"}));
  L.SetUseLocale(false);
  L.SetCaseSensitive(true);
  L.Sort();  // character codes: upper case first, Č after every ASCII letter
  EXPECT_EQ(Lines(L), (std::vector<String>{u"B", u"a", u"c", u"ch", u"d", u"Č"}));

  int Calls = 0, Changes = 0;
  // Negates the list's own CompareStrings, so the result is exactly the reverse of Sort under the
  // current settings. Calls counts every comparison, which shows below that none are made.
  auto Reverse = [&Calls](TStringList* List, Integer A, Integer B) {
    ++Calls;
    return -List->CompareStrings(List->Strings(A), List->Strings(B));
  };
  L.SetOnChange([&Changes](TObject*) { ++Changes; });
  L.CustomSort(Reverse);
  EXPECT_EQ(Lines(L), (std::vector<String>{u"Č", u"d", u"ch", u"c", u"a", u"B"}));
  // CustomSort reports one change for the whole reordering, not one per swap.
  EXPECT_EQ(Changes, 1);

  // Nothing at all on a list flagged sorted or with fewer than two lines.
  L.SetSorted(true);
  Calls = 0;
  // Reset after SetSorted(true), whose own re-sort is not what is being counted.
  Changes = 0;
  L.CustomSort(Reverse);
  TStringList One;
  One.Add(u"x");
  One.CustomSort(Reverse);
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(Changes, 0);
  // "B" first is the code order that SetSorted(true) produced. CustomSort left it alone rather
  // than reversing it.
  EXPECT_EQ(Lines(L).front(), u"B");
}

TEST_F(StringListTest, OverriddenOperationsAreUsedByTheList) {
  // A descendant that compares by length and logs the virtual calls it sees.
  class TByLength : public TStringList {
  public:
    std::vector<std::string> Calls;
    // Any two lines of equal length compare equal, so "zz" matches "bb" and "xyz" matches "ccc".
    Integer CompareStrings(const String& A, const String& B) override {
      return static_cast<Integer>(A.size()) - static_cast<Integer>(B.size());
    }
    bool Find(const String& S, Integer& Index) override {
      Calls.push_back("Find");
      return TStringList::Find(S, Index);
    }
    void Sort() override {
      Calls.push_back("Sort");
      TStringList::Sort();
    }

  protected:
    void InsertItem(Integer Index, const String& S, TObject* AObject) override {
      Calls.push_back("InsertItem");
      TStringList::InsertItem(Index, S, AObject);
    }
  };
  TByLength L;
  Fill(L, {u"ccc", u"a", u"bb"});
  L.SetSorted(true);
  EXPECT_EQ(Lines(L), (std::vector<String>{u"a", u"bb", u"ccc"}));
  L.Add(u"zz");  // equal length to "bb": a duplicate
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.IndexOf(u"xyz"), 2);
  // The three unsorted Adds from Fill each call InsertItem. SetSorted calls Sort. Add("zz") calls
  // Find, finds "bb" and inserts nothing. IndexOf calls Find. Lines itself logs nothing.
  EXPECT_EQ(L.Calls, (std::vector<std::string>{"InsertItem", "InsertItem", "InsertItem", "Sort",
                                               "Find", "Find"}));
}

TEST_F(StringListTest, TextRoundTrips) {
  struct Case {
    const char16_t* Text;
    std::vector<String> Lines;
    const char16_t* Back;
  };
  for (const Case& K : {
           Case{u"", {}, u""},
           Case{u"a", {u"a"}, u"a\r\n"},
           Case{u"a\r\n", {u"a"}, u"a\r\n"},
           Case{u"a\r\nb\nc\rd", {u"a", u"b", u"c", u"d"}, u"a\r\nb\r\nc\r\nd\r\n"},
           Case{u"\r\n", {u""}, u"\r\n"},
           Case{u"a\r\n\r\nb\r\n", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
           Case{u"a\n\rb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
           Case{
               u"Žluťoučký kůň\r\núpěl", {u"Žluťoučký kůň", u"úpěl"}, u"Žluťoučký kůň\r\núpěl\r\n"},
       }) {
    TStringList L;
    // Starting from a non-empty list shows that SetText replaces every line rather than appending.
    L.Add(u"old");
    L.SetText(K.Text);
    EXPECT_EQ(Lines(L), K.Lines) << StringToUtf8(K.Text);
    // CR LF, a lone LF and a lone CR each end a line, so "\n\r" is two breaks with an empty line
    // between. Text() ends every line, the last one included, with CR LF. Empty text gives no
    // lines at all.
    EXPECT_EQ(L.Text(), K.Back);
  }
}

TEST_F(StringListTest, CommaTextQuotesAndSplits) {
  // Lines -> comma text.
  struct Out {
    std::vector<String> Lines;
    const char16_t* Comma;
  };
  for (const Out& K :
       {Out{{}, u""}, Out{{u""}, u"\"\""}, Out{{u"a", u"b"}, u"a,b"},
        Out{{u"a b", u"", u"c,d", u"say \"hi\""}, u"\"a b\",\"\",\"c,d\",\"say \"\"hi\"\"\""},
        Out{{u"tab\there", u"ž"}, u"\"tab\there\",ž"}}) {
    TStringList L;
    for (const String& S : K.Lines) L.Add(S);
    // Items holding a blank, comma, quote, tab, or nothing are quoted, with inner quotes doubled.
    // Others, "ž" included, stay bare. An empty list gives empty text.
    EXPECT_EQ(L.CommaText(), K.Comma);
    // And back again.
    TStringList Back;
    Back.SetCommaText(K.Comma);
    EXPECT_EQ(Lines(Back), K.Lines) << StringToUtf8(K.Comma);
  }
  // Comma text -> lines: blanks separate too, a trailing comma adds an empty line.
  struct In {
    const char16_t* Comma;
    std::vector<String> Lines;
  };
  for (const In& K :
       {In{u"  a , b  ", {u"a", u"b"}}, In{u"a b", {u"a", u"b"}}, In{u"a,", {u"a", u""}},
        In{u",a", {u"", u"a"}}, In{u"a,,b", {u"a", u"", u"b"}}, In{u"\"x, y\" z", {u"x, y", u"z"}},
        In{u"\"open", {u"open"}}}) {
    TStringList L;
    L.SetCommaText(K.Comma);
    // Blanks around items are dropped, and a blank outside quotes splits. A quoted item keeps its
    // comma. A quote that never closes takes the rest of the text.
    EXPECT_EQ(Lines(L), K.Lines) << StringToUtf8(K.Comma);
  }
  // A zero character inside an item, quoted or not, stays in the item (and ends nothing).
  const String Zero(u"a\0b", 3);
  for (const String& Comma : {Zero + u",c", u"\"" + Zero + u"\",c"}) {
    TStringList L;
    L.SetCommaText(Comma);
    EXPECT_EQ(Lines(L), (std::vector<String>{Zero, u"c"}));
    // Both inputs give the same text, because writing quotes the item that holds the zero.
    EXPECT_EQ(L.CommaText(), u"\"" + Zero + u"\",c");
  }
}

TEST_F(StringListTest, DelimitedTextWithOwnDelimiterQuoteAndStrictness) {
  TStringList L;
  L.SetDelimiter(u';');
  L.SetQuoteChar(u'\'');
  // The reading walks the text once; a wrong bound would walk past its end for ever.
  testsupport::EndsWithin(std::chrono::seconds(5), "SetDelimitedText",
                          [&] { L.SetDelimitedText(u"a b;'c;d';e"); });
  // Not strict: the blank in "a b" splits it, while the quoted 'c;d' keeps its semicolon.
  EXPECT_EQ(Lines(L), (std::vector<String>{u"a", u"b", u"c;d", u"e"}));
  L.SetStrictDelimiter(true);
  testsupport::EndsWithin(std::chrono::seconds(5), "SetDelimitedText (strict)",
                          [&] { L.SetDelimitedText(u"a b; c ;'x''y'"); });
  // Strict: only ';' splits, so blanks stay inside items, and the doubled quote in 'x''y' reads as
  // one quote.
  EXPECT_EQ(Lines(L), (std::vector<String>{u"a b", u" c ", u"x'y"}));
  // Writing back quotes only the item holding the quote character, so the text returns unchanged.
  EXPECT_EQ(L.DelimitedText(), u"a b; c ;'x''y'");
  // CommaText keeps its own rules whatever the list's delimiter settings are.
  EXPECT_EQ(L.CommaText(), u"\"a b\",\" c \",x'y");
  EXPECT_EQ(L.Delimiter(), u';');
}

TEST_F(StringListTest, NameValueAccess) {
  TStringList L;
  Fill(L, {u"User_Name=SYSDBA", u"Password=", u"NoSeparator", u"path=a=b", u"Role= x "});
  struct Case {
    Integer Index;
    const char16_t* Name;
    const char16_t* Value;
  };
  for (const Case& K : {Case{0, u"User_Name", u"SYSDBA"}, Case{1, u"Password", u""},
                        Case{2, u"", u""}, Case{3, u"path", u"a=b"}, Case{4, u"Role", u" x "}}) {
    // The name ends at the first separator: "path=a=b" gives name "path" and value "a=b". A line
    // with no separator has empty name and value, and a value keeps its blanks.
    EXPECT_EQ(L.Names(K.Index), K.Name);
    EXPECT_EQ(L.ValueFromIndex(K.Index), K.Value);
  }
  // Name lookup ignores case while the list is case-insensitive.
  EXPECT_EQ(L.IndexOfName(u"user_name"), 0);
  EXPECT_EQ(L.IndexOfName(u"NoSeparator"), -1);  // a line without separator has no name
  EXPECT_EQ(L.Values(u"PATH"), u"a=b");
  EXPECT_EQ(L.Values(u"missing"), u"");

  L.SetValues(u"password", u"masterkey");  // replaces the line, spelt as given
  EXPECT_EQ(L.Strings(1), u"password=masterkey");
  L.SetValues(u"lc_ctype", u"WIN1250");  // appends
  EXPECT_EQ(L.Strings(L.Count() - 1), u"lc_ctype=WIN1250");
  L.SetValues(u"PATH", u"");  // an empty value deletes the line
  EXPECT_EQ(L.IndexOfName(u"path"), -1);
  // Rewrites only the value part; the name keeps its original spelling.
  L.SetValueFromIndex(0, u"admin");
  EXPECT_EQ(L.Strings(0), u"User_Name=admin");

  L.SetCaseSensitive(true);
  EXPECT_EQ(L.IndexOfName(u"user_name"), -1);
  L.SetNameValueSeparator(u':');
  L.Add(u"host:server");
  EXPECT_EQ(L.Values(u"host"), u"server");
}

TEST_F(StringListTest, NameLookupStaysExactOnLargeListsThroughChanges) {
  // Names sort differently from whole lines ("a1=" before "a=" by codes, names the other way),
  // duplicates keep the first line, and every change is seen by the next lookup.
  TStringList L;
  // Compares by character codes, so as whole lines "a1=x" sorts before "a=y" ('1' is below '=').
  L.SetUseLocale(false);
  for (int I = 0; I < 300; ++I)
    L.Add(Utf8ToString("k" + std::to_string(I) + "=v" + std::to_string(I)));
  Fill(L, {u"a1=x", u"a=y", u"dup=first", u"DUP=second", u"bare"});
  L.SetSorted(true);
  // The same lookups are repeated, so any later lookup must agree with the first.
  for (int Round = 0; Round < 40; ++Round) {
    ASSERT_EQ(L.Values(u"a"), u"y");
    ASSERT_EQ(L.Values(u"a1"), u"x");
    ASSERT_EQ(L.Values(u"k123"), u"v123");
    ASSERT_EQ(L.IndexOfName(u"bare"), -1);
    ASSERT_EQ(L.IndexOfName(u"nothing"), -1);
  }
  // Case is ignored, and "dup=first" sorts before "DUP=second", so the lookup finds the first
  // line.
  Integer I = L.IndexOfName(u"dup");
  EXPECT_EQ(L.Strings(I), u"dup=first");
  L.Delete(I);
  // With the first line gone, the other spelling is the only match left.
  EXPECT_EQ(L.Values(u"dup"), u"second");
  L.Add(u"new=1");
  // A line added to the sorted list is found by the very next lookup, in any case.
  EXPECT_EQ(L.Values(u"NEW"), u"1");
  L.SetSorted(false);
  // Possible only once unsorted. The rewritten value must show up in the next lookup.
  L.SetStrings(L.IndexOfName(u"a"), u"a=z");
  EXPECT_EQ(L.Values(u"a"), u"z");
}

TEST_F(StringListTest, UpdateNotificationsOnlyAtCountZero) {
  class TRecorder : public TStringList {
  public:
    std::vector<std::string> Seen;

  protected:
    void SetUpdateState(bool Updating) override {
      Seen.push_back(Updating ? "state on" : "state off");
      // Logs before calling the base class, so anything the state change itself fires is recorded
      // after "state on" or "state off".
      TStringList::SetUpdateState(Updating);
    }
  };
  TRecorder L;
  L.SetOnChanging([&L](TObject* S) {
    EXPECT_EQ(S, &L);
    L.Seen.push_back("changing");
  });
  L.SetOnChange([&L](TObject*) { L.Seen.push_back("change"); });
  L.Add(u"a");
  EXPECT_EQ(L.Seen, (std::vector<std::string>{"changing", "change"}));
  L.Seen.clear();
  L.BeginUpdate();
  L.BeginUpdate();
  L.Add(u"b");
  L.Delete(0);
  L.SetStrings(0, u"c");
  L.EndUpdate();
  // One bracket is still open, so no "state off" has happened yet.
  EXPECT_EQ(L.UpdateCount(), 1);
  L.EndUpdate();
  L.EndUpdate();  // unmatched: nothing
  // Three edits inside the nested bracket yield a single changing/change pair, around the one
  // on/off pair of the outer bracket.
  EXPECT_EQ(L.Seen, (std::vector<std::string>{"state on", "changing", "state off", "change"}));
  // SetText, AddStrings and Assign each report one change through the bracket, a sort one
  // change without it.
  for (auto Op : std::vector<std::function<void()>>{[&] { L.SetText(u"x\r\ny\r\n"); },
                                                    [&] {
                                                      TStringList S;
                                                      S.Add(u"q");
                                                      L.AddStrings(&S);
                                                    },
                                                    [&] {
                                                      TStringList S;
                                                      S.Add(u"w");
                                                      L.Assign(&S);
                                                    }}) {
    L.Seen.clear();
    Op();
    EXPECT_EQ(L.Seen, (std::vector<std::string>{"state on", "changing", "state off", "change"}));
  }
  // Assign left the single line "w". Adding "a" gives two lines out of order, so Sort has work to
  // do.
  L.Add(u"a");
  L.Seen.clear();
  L.Sort();
  EXPECT_EQ(L.Seen, (std::vector<std::string>{"changing", "change"}));
}

TEST_F(StringListTest, OwnedObjectsAreFreedWhenTheirLinesGo) {
  int Freed = 0;
  {
    TStringList L(true);
    L.AddObject(u"a", new TCounted(Freed));
    L.AddObject(u"b", new TCounted(Freed));
    L.AddObject(u"c", new TCounted(Freed));
    L.AddObject(u"d", new TCounted(Freed));
    // The list owns its objects, so deleting "a" deletes that line's object at once.
    L.Delete(0);
    EXPECT_EQ(Freed, 1);
    // Lines are now b, c, d; Kept is the object of "b".
    TObject* Kept = L.Objects(0);
    L.Move(0, 2);  // moving keeps the object
    L.Exchange(0, 1);
    EXPECT_EQ(Freed, 1);
    // Move gives c, d, b and Exchange gives d, c, b, so "b" and its object end at index 2 and
    // nothing is freed.
    EXPECT_EQ(L.Objects(2), Kept);
    EXPECT_EQ(L.IndexOfObject(Kept), 2);
    L.Clear();
    // Clear frees the three objects that were left: 1 + 3.
    EXPECT_EQ(Freed, 4);
    L.AddObject(u"e", new TCounted(Freed));
  }
  // Destroying the owning list freed the object of "e".
  EXPECT_EQ(Freed, 5);
  TStringList NotOwner;
  TCounted Mine(Freed);
  NotOwner.AddObject(u"x", &Mine);
  // A list made without ownership leaves its objects alone on Clear.
  NotOwner.Clear();
  EXPECT_EQ(Freed, 5);
}

TEST_F(StringListTest, AssignCopiesLinesObjectsAndSortingSettings) {
  TStringList Src;
  Src.SetCaseSensitive(true);
  Src.SetDuplicates(dupAccept);
  Src.SetSorted(true);
  Src.SetNameValueSeparator(u':');
  TObject Marker;
  Fill(Src, {u"b", u"B", u"a"});
  // Marker lives on the stack. Neither list is made with ownership, so neither deletes it.
  Src.SetObjects(0, &Marker);
  TStringList Dst;
  Dst.SetSorted(true);  // its own setting is replaced
  Dst.Add(u"old");
  Dst.Assign(&Src);
  EXPECT_EQ(Lines(Dst), Lines(Src));
  EXPECT_EQ(Dst.Objects(0), &Marker);
  EXPECT_TRUE(Dst.Sorted());
  EXPECT_TRUE(Dst.CaseSensitive());
  EXPECT_EQ(Dst.Duplicates(), dupAccept);
  EXPECT_EQ(Dst.NameValueSeparator(), u':');
  // dupAccept was copied from Src, so a second "b" is inserted.
  Dst.Add(u"b");  // accepted as a duplicate under the copied rules
  EXPECT_EQ(Dst.Count(), 4);
  EXPECT_TRUE(Dst.Equals(&Dst));
  // Dst now has one line more than Src, so they differ. Compared with itself it is equal.
  EXPECT_FALSE(Dst.Equals(&Src));
}

TEST_F(StringListTest, SaveAndLoadHonourTheAnsiPageAndByteOrderMarks) {
  const String Czech = u"Příliš žluťoučký kůň";
  // Saved in the system ANSI page (1250), without a byte-order mark.
  TStringList L;
  L.Add(Czech);
  L.Add(u"úpěl");
  TMemoryStream M;
  L.SaveToStream(&M);
  std::string Saved(static_cast<const char*>(M.Memory()), static_cast<std::size_t>(M.Size()));
  EXPECT_EQ(Saved, StringToCodePage(Czech + u"\r\núpěl\r\n", 1250));

  struct Case {
    const char* Name;
    std::string Bytes;
  };
  std::string Utf16Le = "\xFF\xFE", Utf16Be = "\xFE\xFF";
  // Writes each UTF-16 code unit as two bytes after its byte-order mark: low byte first for LE,
  // high first for BE. For example, 'ř' (U+0159) becomes 59 01 and 01 59.
  for (Char C : Czech + u"\n") {
    Utf16Le += static_cast<char>(C & 0xFF);
    Utf16Le += static_cast<char>(C >> 8);
    Utf16Be += static_cast<char>(C >> 8);
    Utf16Be += static_cast<char>(C & 0xFF);
  }
  for (const Case& K : {Case{"ansi", StringToCodePage(Czech + u"\r\n", 1250)},
                        Case{"utf-8 bom", "\xEF\xBB\xBF" + StringToUtf8(Czech) + "\n"},
                        Case{"utf-16le bom", Utf16Le}, Case{"utf-16be bom", Utf16Be}}) {
    TStringStream S(K.Bytes);
    TStringList R;
    R.LoadFromStream(&S);
    // Bytes without a mark decode in 1250. A mark picks UTF-8, UTF-16LE or UTF-16BE. A lone LF
    // also ends the line.
    EXPECT_EQ(Lines(R), (std::vector<String>{Czech})) << K.Name;
  }

  // One byte is one character, also a byte that begins a byte-order mark.
  for (const std::string& One : {std::string("x"), std::string("\xFF"), std::string("\xEF")}) {
    TStringStream S(One);
    TStringList R;
    R.LoadFromStream(&S);
    ASSERT_EQ(R.Count(), 1) << One;
    // Converting back to 1250 shows the byte was read as one character, not dropped as the start
    // of a mark.
    EXPECT_EQ(StringToCodePage(R.Strings(0), 1250), One);
  }

  // The process id keeps test processes running at the same time from sharing one file.
  std::string Path = "/tmp/morvelt_sl_" + std::to_string(::getpid()) + ".txt";
  L.SaveToFile(Utf8ToString(Path));
  TStringList F;
  F.LoadFromFile(Utf8ToString(Path));
  EXPECT_EQ(Lines(F), Lines(L));
  std::remove(Path.c_str());
  // The file was removed just above, so loading fails to open it.
  EXPECT_THROW(F.LoadFromFile(Utf8ToString(Path)), EFOpenError);
}

// Every bracketed change ends its update bracket on a failure inside it, and the caller hears of
// that failure, not of a change handler that fails as the bracket closes (that one goes to the
// exception boundary).
TEST(StringListBrackets, AFailureInsideTheBracketIsTheOneTheCallerHears) {
  std::vector<String> Boundary;
  TExceptionBoundaryHandler Saved = ExceptionBoundaryHandler();
  SetExceptionBoundaryHandler([&](TObject*) { Boundary.push_back(CurrentExceptionMessage()); });
  // The recorder is swapped back for the saved handler when the test's scope is left.
  auto Restore = OnScopeExit([&] { SetExceptionBoundaryHandler(Saved); });
  TStringList Source;
  // The third line repeats "a", so every change below delivers a duplicate.
  Source.SetText(u"a\r\nb\r\na");
  const std::vector<std::pair<const char*, std::function<void(TStringList&)>>> Cases = {
      {"SetText", [](TStringList& L) { L.SetText(u"a\r\nb\r\na"); }},
      {"AddStrings", [&](TStringList& L) { L.AddStrings(&Source); }},
      {"CommaText", [](TStringList& L) { L.SetCommaText(u"a,b,a"); }},
      {"LoadFromStream",
       [](TStringList& L) {
         TStringStream S(u"a\r\nb\r\na");
         L.LoadFromStream(&S);
       }},
  };
  for (const auto& [Name, Change] : Cases) {
    SCOPED_TRACE(Name);
    Boundary.clear();
    TStringList L;
    L.SetSorted(true);
    // A duplicate raises on this list. Its change handler also throws once the bracket closes.
    L.SetDuplicates(dupError);
    L.SetOnChange([](TObject*) { throw Exception(u"handler failed"); });
    // The binding Change is re-captured by name, because a C++17 lambda cannot capture a
    // structured binding itself.
    EXPECT_EQ(testsupport::MessageOf([&, &Change = Change] { Change(L); }), SDuplicateString);
    // Zero means the failure closed the bracket.
    EXPECT_EQ(L.UpdateCount(), 0);
    // The handler's failure during the close went to the boundary, while the caller got the
    // duplicate error.
    EXPECT_EQ(Boundary, std::vector<String>{u"handler failed"});
    // With nothing failing inside, the handler's failure as the bracket closes is the caller's.
    Boundary.clear();
    TStringList M;
    M.SetOnChange([](TObject*) { throw Exception(u"handler failed"); });
    EXPECT_EQ(testsupport::MessageOf([&, &Change = Change] { Change(M); }), u"handler failed");
    EXPECT_EQ(M.UpdateCount(), 0);
    // M is not sorted, so all three lines go in and nothing fails inside the bracket.
    EXPECT_EQ(M.Count(), 3);
    EXPECT_TRUE(Boundary.empty());
  }
}
