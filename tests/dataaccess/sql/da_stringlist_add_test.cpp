// TDA_StringList: every branch of adding a line (plain or dictionary, sorted or not, the three
// duplicate rules, with case or without, with objects) and the case rule of entries added as
// text.
#include <gtest/gtest.h>

#include <vector>

#include "DA_StringList.h"
#include "SysUtils.h"

namespace {

using testsupport::U8;

struct TTracked : public TObject {
  static inline int Alive = 0;
  TTracked() { ++Alive; }
  ~TTracked() override { --Alive; }
};

String Lines(TDA_StringList& L) {
  String r;
  for (Integer i = 0; i < L.Count(); ++i) r += (i ? u"|" : u"") + L.Strings(i);
  return r;
}

enum TAddKind { akText, akLinkValue, akRelCol };

struct TAddCase {
  const char* Name;
  bool Dictionary;
  bool Sorted;
  TDuplicates Dup;
  bool UpdateOnDup;
  std::vector<const char16_t*> Before;  // added in this order before the case's own add
  TAddKind Kind;
  String Line;   // akText: the line; akLinkValue: the link; akRelCol: "ra|ca|rn|cn"
  String Value;  // akLinkValue and akRelCol
  Integer Index;                // the index the add answers; -1 when it raises
  String After;                 // the lines afterwards, joined by "|"
  bool Announced;               // whether OnActuallyChanged came
  const char* Error = nullptr;  // the message when it raises
};

Integer DoAdd(TDA_StringList& L, const TAddCase& C) {
  switch (C.Kind) {
    case akText: return L.Add(C.Line);
    case akLinkValue: return L.AddLinkValue(C.Line, C.Value);
    case akRelCol: {
      TStringList parts;
      parts.SetDelimiter(u'|');
      parts.SetStrictDelimiter(true);
      parts.SetDelimitedText(C.Line);
      return L.AddRelColLinkValue(parts.Strings(0), parts.Strings(1), parts.Strings(2),
                                  parts.Strings(3), C.Value, nullptr);
    }
  }
  return -2;
}

}  // namespace

TEST(DaStringListAdd, EveryBranchOfTheAddRoutines) {
  const TAddCase cases[] = {
      // Unsorted: appended, duplicates are not looked for.
      {"plain unsorted appends", false, false, dupIgnore, false, {u"B=1"}, akText, u"A=2", u"",
       1, u"B=1|A=2", true},
      {"plain unsorted keeps a duplicate", false, false, dupError, false, {u"A=1"}, akText,
       u"A=1", u"", 1, u"A=1|A=1", true},
      {"dictionary unsorted keeps a duplicate", true, false, dupError, false, {u"A=1"}, akText,
       u"a=2", u"", 1, u"A=1|a=2", true},
      // Sorted: placed in order.
      {"plain sorted inserts in order", false, true, dupIgnore, false, {u"A=1", u"C=3"}, akText,
       u"B=2", u"", 1, u"A=1|B=2|C=3", true},
      {"dictionary sorted inserts in order", true, true, dupIgnore, false, {u"A=1", u"C=3"},
       akText, u"B=2", u"", 1, u"A=1|B=2|C=3", true},
      {"dictionary sorted at the end", true, true, dupIgnore, false, {u"A=1", u"B=2"}, akText,
       u"C=3", u"", 2, u"A=1|B=2|C=3", true},
      {"dictionary sorted at the start", true, true, dupIgnore, false, {u"B=2", u"C=3"}, akText,
       u"A=1", u"", 0, u"A=1|B=2|C=3", true},
      // Sorted duplicates: ignore (same value: nothing; other value: refused or updated),
      // accept, error.
      {"plain ignore, same line", false, true, dupIgnore, false, {u"A=1"}, akText, u"A=1", u"", 0,
       u"A=1", false},
      {"dictionary ignore, same line", true, true, dupIgnore, false, {u"A=1"}, akText, u"a=1", u"",
       0, u"A=1", false},
      // A plain list compares whole lines, as the platform's list does (a link and value added
      // as one line too); the parts routine applies the duplicate rule to the name.
      {"plain ignore, other value is another line", false, true, dupIgnore, false, {u"A=1"},
       akText, u"A=2", u"", 1, u"A=1|A=2", true},
      {"dictionary ignore, other value refused", true, true, dupIgnore, false, {u"A=1"}, akText,
       u"A=2", u"", -1, u"A=1", false, "Unable to ignore duplicate link entry"},
      {"plain parts ignore, other value refused", false, true, dupIgnore, false, {u"A=1"},
       akRelCol, u"|||A", u"2", -1, u"A=1", false, "Unable to ignore duplicate link entry"},
      {"plain parts ignore, same value", false, true, dupIgnore, false, {u"A=1"}, akRelCol,
       u"|||A", u"1", 0, u"A=1", false},
      {"plain parts ignore, other value updated", false, true, dupIgnore, true, {u"A=1", u"B=2"},
       akRelCol, u"|||B", u"5", 1, u"A=1|B=5", true},
      {"dictionary ignore, other value updated", true, true, dupIgnore, true, {u"A=1", u"B=2"},
       akText, u"b=5", u"", 1, u"A=1|B=5", true},
      {"plain parts ignore, a line without separator updated", false, true, dupIgnore, true, {u"A"},
       akRelCol, u"|||A", u"5", 0, u"A=5", true},
      {"plain accept", false, true, dupAccept, false, {u"A=1", u"B=2"}, akText, u"A=9", u"", 1,
       u"A=1|A=9|B=2", true},
      {"plain parts accept", false, true, dupAccept, false, {u"A=1", u"B=2"}, akRelCol, u"|||A",
       u"9", 0, u"A=9|A=1|B=2", true},
      {"dictionary accept", true, true, dupAccept, false, {u"A=1", u"B=2"}, akText, u"A=9", u"",
       0, u"A=9|A=1|B=2", true},
      {"plain error", false, true, dupError, false, {u"A=1"}, akText, u"A=1", u"", -1, u"A=1",
       false, "Duplicates not allowed in this list"},
      {"plain parts error", false, true, dupError, true, {u"A=1"}, akRelCol, u"|||A", u"1", -1,
       u"A=1", false, "Duplicate String Error"},
      {"dictionary error", true, true, dupError, true, {u"A=1"}, akText, u"a=1", u"", -1, u"A=1",
       false, "Duplicate String Error"},
      // The other add routines take the same branches.
      {"link and value, plain", false, true, dupIgnore, false, {u"A=1"}, akLinkValue, u"B", u"2",
       1, u"A=1|B=2", true},
      {"link and value, no link", false, false, dupIgnore, false, {}, akLinkValue, u"", u"v", 0,
       u"v", true},
      {"link and value, dictionary duplicate", true, true, dupIgnore, false, {u"A=1"},
       akLinkValue, u"a", u"2", -1, u"A=1", false, "Unable to ignore duplicate link entry"},
      {"parts, dictionary", true, true, dupIgnore, false, {u"T.A=1"}, akRelCol, u"X|Y|T|B", u"2",
       0, u"[X.Y]T.B=2|T.A=1", true},
      {"parts, plain", false, false, dupIgnore, false, {}, akRelCol, u"|||B", u"2", 0, u"B=2",
       true},
      {"parts, dictionary duplicate updated", true, true, dupIgnore, true, {u"T.A=1"}, akRelCol,
       u"||t|a", u"3", 0, u"T.A=3", true},
  };
  for (const TAddCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDA_StringList L;
    L.SetStoresLinks(c.Dictionary);
    ASSERT_EQ(L.IsDictionary(), c.Dictionary);
    for (const char16_t* line : c.Before) L.Add(line);
    L.SetSorted(c.Sorted);
    L.SetDuplicates(c.Dup);
    L.SetUpdateLinkValueOnDupAdd(c.UpdateOnDup);
    int announced = 0;
    L.SetOnActuallyChanged([&](TObject*) { ++announced; });
    const Integer version = L.CurVersion();
    Integer index = -1;
    try {
      index = DoAdd(L, c);
      EXPECT_EQ(c.Error, nullptr) << "no error";
    } catch (const EStringListError& E) {
      EXPECT_EQ(U8(E.Message()), c.Error ? c.Error : "");
    }
    EXPECT_EQ(index, c.Index);
    EXPECT_EQ(U8(Lines(L)), U8(c.After));
    EXPECT_EQ(announced > 0, c.Announced);
    EXPECT_EQ(L.CurVersion() != version, c.Announced);
    // A sorted list stays in its own order: sorting it again puts every name where it is.
    if (c.Sorted) {
      auto names = [&] {
        String r;
        for (Integer i = 0; i < L.Count(); ++i) r += L.GetIndexName(i) + u"|";
        return r;
      };
      const String before = names();
      L.SetSorted(false);
      L.SetSorted(true);
      EXPECT_EQ(U8(names()), U8(before));
    }
    // The list still takes a new line afterwards.
    L.SetDuplicates(dupAccept);
    L.Add(u"ZZ=0");
    EXPECT_EQ(L.IndexOfName(u"ZZ") >= 0, true);
  }
}

TEST(DaStringListAdd, ObjectsOfDuplicates) {
  for (bool dictionary : {false, true}) {
    SCOPED_TRACE(dictionary ? "dictionary" : "plain");
    TTracked::Alive = 0;
    {
      TDA_StringList L;
      L.SetStoresLinks(dictionary);
      L.SetOwnsObjects(true);
      L.SetSorted(true);
      L.SetDuplicates(dupIgnore);
      // A plain list compares whole lines in AddObject; the link routine applies the rule.
      auto add = [&](TObject* O) {
        return dictionary ? L.AddObject(u"A=1", O) : L.AddRelColLinkValue(u"", u"", u"", u"A", u"1", O);
      };
      auto* first = new TTracked;
      EXPECT_EQ(add(first), 0);
      // The same line with the same object: nothing changes.
      const Integer version = L.CurVersion();
      EXPECT_EQ(add(first), 0);
      EXPECT_EQ(L.CurVersion(), version);
      EXPECT_EQ(L.Objects(0), first);
      // The same line with another object is another entry: refused without the update rule.
      auto* second = new TTracked;
      EXPECT_THROW(add(second), EStringListError);
      EXPECT_EQ(L.Objects(0), first);
      delete second;
      // With it the object is replaced, and the list frees the one it owned.
      L.SetUpdateLinkValueOnDupAdd(true);
      auto* third = new TTracked;
      EXPECT_EQ(add(third), 0);
      EXPECT_EQ(L.Objects(0), third);
      EXPECT_EQ(TTracked::Alive, 1);
      EXPECT_GT(L.CurVersion(), version);
      EXPECT_EQ(L.Count(), 1);
    }
    EXPECT_EQ(TTracked::Alive, 0);
  }
}

// An entry added as text takes the list's case rule: a case-insensitive list finds it in any
// letter case, a case-sensitive one only in its own (a quoted part always keeps its case).
TEST(DaStringListAdd, DictionaryEntriesAddedAsTextKeepTheCaseRule) {
  struct Case {
    bool CaseSensitive;
    const char16_t* Added;
    const char16_t* Lookup;
    bool Found;
  };
  const Case cases[] = {
      {false, u"Name=1", u"NAME", true},   {false, u"Name=1", u"name", true},
      {false, u"T.Col=1", u"t.COL", true}, {false, u"\"Name\"=1", u"NAME", false},
      {true, u"Name=1", u"Name", true},    {true, u"Name=1", u"NAME", false},
      {true, u"T.Col=1", u"T.COL", false}, {true, u"\"Name\"=1", u"\"Name\"", true},
  };
  for (const Case& c : cases) {
    for (bool sorted : {false, true}) {
      for (int route = 0; route < 3; ++route) {
        if (route == 1 && sorted) continue;  // a sorted list places its lines itself
        SCOPED_TRACE(U8(String(c.Added) + u" / " + c.Lookup) + (c.CaseSensitive ? " cs" : " ci") +
                     (sorted ? " sorted" : " unsorted") + " route " + std::to_string(route));
        TDA_StringList L;
        L.SetStoresLinks(true);
        L.SetCaseSensitive(c.CaseSensitive);
        L.SetSorted(sorted);
        L.Add(u"Other=0");
        if (route == 0) {
          L.Add(c.Added);
        } else if (route == 1) {
          L.Insert(0, c.Added);
        } else {
          // Entered as a plain text list, then switched to the dictionary.
          L.SetUseDictionary(false);
          L.Add(c.Added);
          L.SetUseDictionary(true);
        }
        Integer i = -1;
        EXPECT_EQ(L.FindIndex(c.Lookup, i, false), c.Found);
        String v;
        EXPECT_EQ(L.FindValue(c.Lookup, v), c.Found);
        if (c.Found) {
          EXPECT_EQ(U8(v), "1");
        }
      }
    }
  }
}
