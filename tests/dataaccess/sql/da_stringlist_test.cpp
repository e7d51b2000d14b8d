// TDA_StringList: line grammar, dictionary mode, duplicates, lookups, parameters, versions and
// the "actually changed" notification.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "CodePages.h"
#include "DA_StringList.h"
#include "ListSort.h"
#include "SysUtils.h"

namespace {

// Objects that count how many of them are alive.
struct TTrackedItem : public TObject {
  static inline int Alive = 0;
  TTrackedItem() { ++Alive; }
  ~TTrackedItem() override { --Alive; }
};

class TProbeList : public TDA_StringList {
public:
  Integer CompareStrings(const String& S1, const String& S2) override {
    ++Compares;
    return TDA_StringList::CompareStrings(S1, S2);
  }
  void SetVersions(Integer Cur, Cardinal Upd) {
    FCurVersion = Cur;
    FUpdVersion = Upd;
  }
  bool NestAdd = false;
  int Compares = 0;

protected:
  void InsertItem(Integer Index, const String& S, TObject* AObject) override {
    if (NestAdd) Add(u"nested");
    TDA_StringList::InsertItem(Index, S, AObject);
  }
};

struct TEvents {
  int Change = 0, Changing = 0, Actually = 0;
  void Attach(TDA_StringList& L) {
    L.SetOnChange([this](TObject*) { ++Change; });
    L.SetOnChanging([this](TObject*) { ++Changing; });
    L.SetOnActuallyChanged([this](TObject*) { ++Actually; });
  }
};

TEST(DaStringList, LineGrammarInDictionaryMode) {
  TDA_StringProperty L;
  ASSERT_TRUE(L.IsDictionary());
  for (const Char* s : {u"NAME=", u"NAME2", u"[A.B]R.C=v=w", u"\"X.Y\"=1", u" spaced = v ",
                        u"[A]COL=2", u"T.\"a=b\"=3"})
    L.Add(s);
  const Char* expected[] = {u"NAME=",      u"NAME2",    u"[A.B]R.C=v=w", u"\"X.Y\"=1",
                            u"spaced= v ", u"[A]COL=2", u"T.\"a=b\"=3"};
  ASSERT_EQ(L.Count(), 7);
  for (Integer i = 0; i < L.Count(); ++i) EXPECT_EQ(L.Strings(i), expected[i]);

  EXPECT_EQ(L.GetIndexName(2), u"[A.B]R.C");
  EXPECT_EQ(L.GetIndexValue(2), u"v=w");
  EXPECT_EQ(L.GetIndexNameRel(2), u"R");
  EXPECT_EQ(L.GetIndexNameCol(2), u"C");
  EXPECT_EQ(L.GetIndexNameRel(3), u"");  // a quoted name with a dot is one column name
  EXPECT_EQ(L.GetIndexNameCol(3), u"\"X.Y\"");
  EXPECT_EQ(L.GetIndexNameRel(5), u"");
  EXPECT_EQ(L.GetIndexNameCol(5), u"COL");
  EXPECT_EQ(L.GetIndexValue(6), u"3");
  String ra, ca, rn, cn;
  L.GetIndexLink(2, ra, ca, rn, cn);
  EXPECT_EQ(ra + u"|" + ca + u"|" + rn + u"|" + cn, u"A|B|R|C");
  EXPECT_EQ(L.GetLinkNode(2)->IndexPos, 2);

  // Leaving dictionary mode writes every separator out.
  L.SetStoresLinks(false);
  EXPECT_FALSE(L.IsDictionary());
  EXPECT_EQ(L.Strings(0), u"NAME=");
  EXPECT_EQ(L.Strings(1), u"NAME2=");
  EXPECT_EQ(L.Strings(2), u"[A.B]R.C=v=w");
  EXPECT_EQ(L.GetIndexNameRel(3), u"\"X.Y\"");  // no dot outside the quotes: the whole name
  EXPECT_EQ(L.GetIndexNameCol(3), u"\"X.Y\"");
  EXPECT_EQ(L.GetIndexNameRel(99), u"");
  L.SetStoresLinks(true);
  EXPECT_EQ(L.Strings(1), u"NAME2=");
  EXPECT_EQ(L.GetIndexNameCol(3), u"\"X.Y\"");
}

TEST(DaStringList, PlainModeNamesAndValues) {
  TDA_StringList L;
  L.Add(u"NAME=");
  L.Add(u"\"A=B\"=x");
  L.SetLinkValue(u"NAME", u"v");
  EXPECT_EQ(L.Strings(0), u"NAME=v");
  EXPECT_EQ(L.GetIndexName(1), u"\"A=B\"");
  EXPECT_EQ(L.GetIndexValue(1), u"x");
  L.SetIndexValue(1, u"y");
  EXPECT_EQ(L.Strings(1), u"\"A=B\"=y");
  L.SetIndexName(0, u" OTHER ");
  EXPECT_EQ(L.Strings(0), u"OTHER=v");
  L.SetLinkValue(u"NEW", u"1");
  EXPECT_EQ(L.Strings(2), u"NEW=1");
  EXPECT_EQ(L.GetLinkValue(u"OTHER"), u"v");
  L.SetIndexName(0, u"");
  EXPECT_EQ(L.Count(), 2);

  TDA_StringProperty D;
  D.Add(u"NAME");
  D.SetLinkValue(u"name", u"v");
  EXPECT_EQ(D.Strings(0), u"NAME=v");  // the separator is added
  D.SetIndexName(0, u"[X]NAME");
  EXPECT_EQ(D.Strings(0), u"[X]NAME=v");
}

TEST(DaStringList, NameLookupFollowsTheIdentifierRule) {
  // A plain list answers IndexOfName through the platform's name index, which it builds once
  // lookups outnumber changes; switching to identifier names must not keep the old order.
  TDA_StringList L;
  for (int i = 10; i < 30; ++i) {
    L.Add(u"\"zz" + IntToStr(i) + u"\".C=" + IntToStr(i));
    L.Add(u"AA" + IntToStr(i) + u".C=" + IntToStr(i));
    L.Add(u"mm" + IntToStr(i) + u".c=" + IntToStr(i));
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(L.IndexOfName(u"AA10.C"), 1);
  for (bool links : {false, true}) {
    if (links)
      L.SetStoresLinks(true);  // identifier rule also through the links flag
    else
      L.SetStoresDBNames(true);
    for (int i = 0; i < 20; ++i) L.IndexOfName(u"zz10.C");
    for (Integer i = 0; i < L.Count(); ++i)
      EXPECT_EQ(L.IndexOfName(L.Names(i)), i) << StringToUtf8(L.Names(i));
    EXPECT_EQ(L.IndexOfName(u"\"zz10\".c"),
              0);  // a quoted name keeps its case, the column does not
    EXPECT_EQ(L.IndexOfName(u"MM10.C"), 2);
    EXPECT_EQ(L.IndexOfName(u"zz10.C"), -1);
    L.SetStoresDBNames(false);
  }
}

TEST(DaStringList, DuplicatesInASortedProperty) {
  TDA_StringProperty L;
  L.SetSorted(true);
  L.SetDuplicates(dupIgnore);
  EXPECT_EQ(L.Add(u"b.x=0"), 0);
  EXPECT_EQ(L.Add(u"a.b=1"), 0);
  EXPECT_EQ(L.Strings(1), u"b.x=0");
  try {
    L.Add(u"A.B=2");
    ADD_FAILURE() << "no exception";
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"Unable to ignore duplicate link entry");
  }
  const Integer version = L.CurVersion();
  EXPECT_EQ(L.Add(u"A.B=1"), 0);  // the same entry again changes nothing
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L.CurVersion(), version);

  L.SetUpdateLinkValueOnDupAdd(true);
  EXPECT_EQ(L.Add(u"A.B=2"), 0);
  EXPECT_EQ(L.Strings(0), u"a.b=2");
  EXPECT_GT(L.CurVersion(), version);

  L.SetDuplicates(dupError);
  try {
    L.Add(u"\"A\".\"B\"=3");
    ADD_FAILURE() << "no exception";
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"Duplicate String Error");
  }
  L.SetDuplicates(dupAccept);
  L.Add(u"A.B=4");
  EXPECT_EQ(L.Count(), 3);
  // After a failed add the list still notifies normally.
  TEvents ev;
  ev.Attach(L);
  L.Add(u"C.D=1");
  EXPECT_EQ(ev.Actually, 1);
}

TEST(DaStringList, NearestIndexProbesEndsAndLastHit) {
  TProbeList L;
  for (int i = 0; i < 1000; ++i) {
    String n = IntToStr(i);
    while (n.size() < 4) n.insert(n.begin(), u'0');
    L.Add(u"K" + n + u"=" + IntToStr(i));
  }
  L.SetSorted(true);
  Integer index = -1;
  auto find = [&](const String& Key) {
    L.Compares = 0;
    return L.FindNearestIndex(Key, index);
  };
  EXPECT_TRUE(find(u"K0000"));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(L.Compares, 1);
  EXPECT_TRUE(find(u"K0999"));
  EXPECT_EQ(index, 999);
  EXPECT_EQ(L.Compares, 4);
  EXPECT_TRUE(find(u"K0500"));
  EXPECT_TRUE(find(u"K0501"));  // next to the last hit
  EXPECT_EQ(index, 501);
  EXPECT_LE(L.Compares, 6);
  EXPECT_EQ(L.LastFoundIndex(), 501);
  EXPECT_FALSE(find(u"K0500x"));
  EXPECT_EQ(index, 501);  // the insertion point
  EXPECT_FALSE(find(u"A"));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(find(u"Z"));
  EXPECT_EQ(index, 1000);

  TDA_StringList U;
  U.Add(u"a=1");
  try {
    U.FindNearestIndex(u"a", index);
    ADD_FAILURE() << "no exception";
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"Stringlist must be sorted for this operation");
  }
}

TEST(DaStringList, LinkLookupRanksMatchLevels) {
  TDA_StringProperty L;
  L.Add(u"[C.N]CUSTOMER.NAME=1");
  L.Add(u"ORDERS.NAME=2");
  L.Add(u"NAME=3");
  L.Add(u"ORDERS.ID=4");
  struct Case {
    const Char* Link;
    bool Exact;
    Integer Index;
  };
  const Case cases[] = {
      {u"customer.name", false, 0}, {u"\"ORDERS\".NAME", false, 1},
      {u"[c.n]X.Y", false, 0},      {u"NAME", false, 0},
      {u"NAME", true, 2},           {u"ID", false, 3},
      {u"ORDERS.DATE", false, -1},  {u"[C.N]CUSTOMER.NAME", true, 0},
      {u"CUSTOMER.NAME", true, -1},
  };
  for (const auto& c : cases) {
    Integer i = -2;
    EXPECT_EQ(L.FindIndex(c.Link, i, c.Exact), c.Index >= 0) << StringToUtf8(c.Link);
    EXPECT_EQ(i, c.Index) << StringToUtf8(c.Link);
  }
  EXPECT_EQ(L.GetLinkValue(u"orders.name"), u"2");
  EXPECT_EQ(L.IndexOfName(u"orders.id"), 3);
  EXPECT_EQ(L.IndexOf(u"ORDERS.ID=99"), -1);  // same name, other length
  EXPECT_EQ(L.IndexOf(u"orders.id=4"), 3);
  String v;
  EXPECT_TRUE(L.FindValue(u"ID", v));
  EXPECT_EQ(v, u"4");
}

TEST(DaStringList, ParametersInValues) {
  TDA_StringProperty L;
  L.Add(u"F=KEY;LEN=10;");
  EXPECT_EQ(L.GetLinkParamValue(u"F", u"LEN"), u"10");
  EXPECT_TRUE(L.GetLinkParamIsSet(u"F", u"KEY"));
  EXPECT_FALSE(L.GetLinkParamIsSet(u"F", u"KE"));
  EXPECT_FALSE(L.GetLinkParamIsSet(u"MISSING", u"KEY"));

  TEvents ev;
  ev.Attach(L);
  L.SetLinkParamValue(u"F", u"LEN", u"10");  // the same value: nothing is written
  EXPECT_EQ(ev.Change, 0);
  L.SetLinkParamValue(u"F", u"LEN", u"20");
  EXPECT_EQ(L.Strings(0), u"F=KEY;LEN='20';");
  L.SetLinkParamValue(u"F", u"LEN", u"");
  EXPECT_EQ(L.Strings(0), u"F=KEY;LEN;");
  L.SetLinkParamIsSet(u"F", u"KEY", false);
  EXPECT_EQ(L.Strings(0), u"F=LEN;");
  L.SetLinkParamIsSet(u"F", u"NEW", true);
  EXPECT_EQ(L.Strings(0), u"F=LEN;NEW");
  L.SetLinkParamValue(u"F", u"BARE", u"");  // an absent parameter without a value: the bare name
  EXPECT_EQ(L.Strings(0), u"F=LEN;NEW;BARE");
  L.SetLinkParamValue(u"G", u"P", u"a;b");
  EXPECT_EQ(L.Strings(1), u"G=P='a;b'");
  EXPECT_EQ(L.GetIndexParamValue(1, u"P"), u"a;b");
  L.SetIndexParamValue(1, u"Q", u"1");
  EXPECT_EQ(L.GetIndexValue(1), u"P='a;b';Q='1'");
  L.SetIndexParamIsSet(1, u"P", false);
  EXPECT_EQ(L.GetIndexValue(1), u"Q='1'");
  EXPECT_TRUE(L.GetIndexParamIsSet(1, u"Q"));
  String value;
  bool isSet = false;
  EXPECT_TRUE(L.GetLinkParamValueEx(u"G", u"Q", value, isSet));
  EXPECT_EQ(value, u"1");
}

TEST(DaStringList, SafeCommaText) {
  TDA_StringList L;
  L.Add(u"");
  EXPECT_EQ(L.SafeCommaText(), u"\"\"");
  L.SetSafeCommaText(u"a, \"b,c\" ,d");
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L.Strings(0), u"a");
  EXPECT_EQ(L.Strings(1), u"\"b,c\"");
  EXPECT_EQ(L.Strings(2), u"d");
  EXPECT_EQ(L.SafeCommaText(), u"a,\"b,c\",d");
  L.SetSafeCommaText(u"");
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(L.SafeCommaText(), u"");
}

// The settings a new list starts with, and the two fixed configurations.
TEST(DaStringList, DefaultsOfTheListAndItsCompanions) {
  TDA_StringList Plain;
  TDA_StringProperty Property;
  TDA_StringCache Cache;
  const struct {
    const char* What;
    TDA_StringList* L;
    bool StoresLinks, StoresDBNames, AllowBlankLines, Dictionary;
  } Cases[] = {
      {"plain", &Plain, false, false, true, false},
      {"property", &Property, true, true, false, true},
      {"cache", &Cache, true, true, true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(C.L->StoresLinks(), C.StoresLinks);
    EXPECT_EQ(C.L->StoresDBNames(), C.StoresDBNames);
    EXPECT_EQ(C.L->AllowBlankLines(), C.AllowBlankLines);
    EXPECT_EQ(C.L->IsDictionary(), C.Dictionary);
    EXPECT_TRUE(C.L->UseDictionary());
    EXPECT_FALSE(C.L->UpdateLinkValueOnDupAdd());
    EXPECT_FALSE(C.L->Sorted());
    EXPECT_EQ(C.L->LastFoundIndex(), 0);
    EXPECT_EQ(C.L->CurVersion(), 0);
    EXPECT_EQ(C.L->UpdVersion(), 0u);
  }
}

// Removing the entries without a value: in both representations, an entry whose value is empty
// or blank goes, whatever its name; nothing is announced, and the next real change is.
TEST(DaStringList, RemoveBlankEntriesDropsEntriesWithoutValue) {
  for (bool dictionary : {false, true}) {
    SCOPED_TRACE(dictionary ? "dictionary" : "plain");
    TDA_StringList L;
    L.SetStoresLinks(dictionary);
    for (const char16_t* line : {u"A=1", u"B=", u"C", u"D=  ", u"E= x", u"=9", u"F=0"})
      L.Add(line);
    TEvents ev;
    ev.Attach(L);
    const Integer version = L.CurVersion();
    L.RemoveBlankEntries();
    String kept;
    for (Integer i = 0; i < L.Count(); ++i) kept += (i ? u"|" : u"") + L.Strings(i);
    EXPECT_EQ(kept, u"A=1|E= x|=9|F=0");
    EXPECT_EQ(L.CurVersion(), version);
    EXPECT_EQ(ev.Change + ev.Changing + ev.Actually, 0);
    L.Add(u"G=1");
    EXPECT_EQ(ev.Actually, 1);
  }
}

TEST(DaStringList, ABlankLineIsAddedAndAnnouncedAsAnyLine) {
  using TAdd = std::function<void(TDA_StringList&)>;
  const std::pair<const char*, TAdd> Adds[] = {
      {"Add empty", [](TDA_StringList& L) { L.Add(u""); }},
      {"Add blank", [](TDA_StringList& L) { L.Add(u" "); }},
      {"AddLinkValue blank", [](TDA_StringList& L) { L.AddLinkValue(u"", u""); }},
      {"Add line", [](TDA_StringList& L) { L.Add(u"x=1"); }},
  };
  for (const auto& [Name, Add] : Adds) {
    SCOPED_TRACE(Name);
    TDA_StringList L;
    L.Add(u"a=1");
    TEvents ev;
    ev.Attach(L);
    const Integer Version = L.CurVersion();
    Add(L);
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(L.CurVersion(), Version + 1);
    EXPECT_EQ(ev.Changing, 1);
    EXPECT_EQ(ev.Change, 1);
    EXPECT_EQ(ev.Actually, 1);
  }
}

TEST(DaStringList, ActuallyChangedOnlyOnRealChanges) {
  TDA_StringList L;
  TEvents ev;
  ev.Attach(L);
  L.Add(u"b=1");
  EXPECT_EQ(ev.Changing, 1);
  EXPECT_EQ(ev.Change, 1);
  EXPECT_EQ(ev.Actually, 1);
  L.Add(u"a=2");
  L.Add(u" ");  // a blank line is a change like any other
  EXPECT_EQ(ev.Actually, 3);
  EXPECT_EQ(ev.Change, 3);

  L.Sort();  // a sort is no change of content
  EXPECT_EQ(L.Strings(1), u"a=2");
  EXPECT_EQ(ev.Actually, 3);
  L.SetAllowBlankLines(false);  // purging blank lines neither
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(ev.Actually, 3);
  L.BeginUpdate();
  L.EndUpdate();
  EXPECT_EQ(ev.Actually, 3);

  // Put bumps the version; the next notification announces it, once.
  L.SetStrings(0, u"c=3");
  EXPECT_EQ(ev.Actually, 3);
  L.Add(u"d=4");
  EXPECT_EQ(ev.Actually, 5);

  // Inside an update bracket the closing notification carries the change.
  L.BeginUpdate();
  L.Delete(0);
  L.EndUpdate();
  EXPECT_EQ(ev.Actually, 6);

  try {
    L.SetStrings(0, u"");
    ADD_FAILURE() << "no exception";
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"Blank lines are not allowed.");
  }
}

TEST(DaStringList, SetTextAnnouncesItsStepsAndLastTheWholeText) {
  // Inside the update bracket each step (the clearing, every line) is announced once, by the
  // next step's changing notification; the closing notification announces the last one, so
  // the final OnActuallyChanged always sees the whole new text. OnChange comes once.
  TDA_StringList L;
  TEvents ev;
  ev.Attach(L);
  String seen;
  L.SetOnActuallyChanged([&](TObject*) {
    ++ev.Actually;
    seen = L.Text();
  });
  L.SetText(u"A\r\nB");
  EXPECT_EQ(ev.Change, 1);
  EXPECT_EQ(ev.Actually, 2);
  EXPECT_EQ(seen, u"A\r\nB\r\n");
  ev.Change = ev.Actually = 0;
  L.SetText(u"C\r\nD\r\nE");
  EXPECT_EQ(ev.Change, 1);
  EXPECT_EQ(ev.Actually, 4);
  EXPECT_EQ(seen, u"C\r\nD\r\nE\r\n");
}

TEST(DaStringList, HandlerIsNotReenteredAndSurvivesErrors) {
  TDA_StringList L;
  int calls = 0;
  L.SetOnActuallyChanged([&](TObject* Sender) {
    ++calls;
    auto* list = static_cast<TDA_StringList*>(Sender);
    if (list->Count() == 1) list->Add(u"from handler");
  });
  L.Add(u"a");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(L.Count(), 2);

  L.SetOnActuallyChanged([&](TObject*) { throw Exception(u"handler failed"); });
  EXPECT_THROW(L.Add(u"b"), Exception);
  EXPECT_TRUE(static_cast<bool>(L.OnActuallyChanged()));
}

TEST(DaStringList, VersionWrapsAndStillNotifies) {
  TProbeList L;
  int calls = 0;
  L.SetOnActuallyChanged([&](TObject*) { ++calls; });
  L.SetVersions(std::numeric_limits<Integer>::max(), std::numeric_limits<Integer>::max());
  L.Add(u"x");
  EXPECT_EQ(L.CurVersion(), 1);
  EXPECT_EQ(L.UpdVersion(), 1u);
  EXPECT_EQ(calls, 1);

  TDA_StringList copy;
  copy.Assign(&L);
  EXPECT_EQ(copy.CurVersion(), 1);
  EXPECT_EQ(copy.UpdVersion(), 1u);
}

TEST(DaStringList, NestedAddIsRefusedAndGuardsRecover) {
  TProbeList L;
  L.NestAdd = true;
  try {
    L.Add(u"a");
    ADD_FAILURE() << "no exception";
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"Nested call to Add( ) is not allowed.");
  }
  L.NestAdd = false;
  int calls = 0;
  L.SetOnActuallyChanged([&](TObject*) { ++calls; });
  L.Add(u"b");
  EXPECT_EQ(L.Strings(L.Count() - 1), u"b");
  EXPECT_EQ(calls, 1);
}

TEST(DaStringList, DictionaryObjectsBelongToTheCaller) {
  TTrackedItem::Alive = 0;
  {
    TDA_StringProperty L;
    L.SetOwnsObjects(true);
    auto* a = new TTrackedItem;
    auto* b = new TTrackedItem;
    L.AddObject(u"A=1", a);
    L.AddObject(u"B=2", b);
    L.AddObject(u"C=3", new TTrackedItem);
    EXPECT_EQ(L.Objects(0), a);
    EXPECT_EQ(L.IndexOfObject(b), 1);
    L.SetObjects(0, new TTrackedItem);  // the previous object is freed
    EXPECT_EQ(TTrackedItem::Alive, 3);
    L.Delete(1);
    EXPECT_EQ(TTrackedItem::Alive, 2);
    L.SetStoresLinks(false);  // the object follows its line out of dictionary mode
    EXPECT_NE(L.Objects(0), nullptr);
    EXPECT_EQ(L.Strings(1), u"C=3");
    L.SetStoresLinks(true);
    EXPECT_NE(L.Objects(1), nullptr);
  }
  EXPECT_EQ(TTrackedItem::Alive, 0);

  TDA_StringProperty L;
  L.SetOwnsObjects(true);
  L.AddObject(u"A=1", new TTrackedItem);
  L.Clear();
  EXPECT_EQ(TTrackedItem::Alive, 0);
}

TEST(DaStringList, SortedPutResortsOnlyWhenTheLinkChanges) {
  TDA_StringProperty L;
  L.Add(u"B=2");
  L.Add(u"A=1");
  L.Add(u"C=3");
  L.SetSorted(true);
  EXPECT_EQ(L.Text(), u"A=1\r\nB=2\r\nC=3\r\n");
  L.SetStrings(0, u"a=9");
  EXPECT_EQ(L.Strings(0), u"a=9");
  L.SetStrings(0, u"D=1");
  EXPECT_EQ(L.Text(), u"B=2\r\nC=3\r\nD=1\r\n");
  EXPECT_TRUE(L.Sorted());

  TDA_StringProperty copy;
  copy.Assign(&L);  // a property keeps its own Sorted setting
  EXPECT_FALSE(copy.Sorted());
  EXPECT_EQ(copy.Count(), 3);
}

TEST(DaStringList, ParamQuickSort) {
  TDA_StringList L;
  L.Add(u"A=ORD=3");
  L.Add(u"B=ORD=10");
  L.Add(u"C=ORD=2");
  L.ParamQuickSort(u"ORD", true);
  EXPECT_EQ(L.Text(), u"C=ORD=2\r\nA=ORD=3\r\nB=ORD=10\r\n");
  L.ParamQuickSort(u"ORD", false);
  EXPECT_EQ(L.Text(), u"B=ORD=10\r\nC=ORD=2\r\nA=ORD=3\r\n");
  L.ParamQuickSort(u"", false);  // the whole value
  EXPECT_EQ(L.Text(), u"B=ORD=10\r\nC=ORD=2\r\nA=ORD=3\r\n");
}

namespace {

// Values that drive the lists' quicksort into its worst case (McIlroy's adversary: values are
// fixed only when a comparison needs them, always so that the pivot is the extreme one). Low
// makes each pivot the smallest item of its range, else the largest.
std::vector<int> QuicksortKiller(int N, bool Low) {
  const int Gas = Low ? N : -1;
  std::vector<int> Val(N, Gas), Items(N);
  for (int i = 0; i < N; ++i) Items[i] = i;
  int Next = Low ? 0 : N - 1, Candidate = 0;
  SortRange(
      0, N - 1,
      [&](Integer I, Integer P) -> Integer {
        int X = Items[I], Y = Items[P];
        if (Val[X] == Gas && Val[Y] == Gas) Val[X == Candidate ? X : Y] = Low ? Next++ : Next--;
        if (Val[X] == Gas)
          Candidate = X;
        else if (Val[Y] == Gas)
          Candidate = Y;
        return Val[X] - Val[Y];
      },
      [&](Integer I, Integer J) { std::swap(Items[I], Items[J]); });
  for (int& V : Val)
    if (V < 0) V = 0;
  return Val;
}

// Runs Fn on a thread with a small stack; a sort whose recursion follows the input would
// overflow it.
void OnSmallStack(const std::function<void()>& Fn) {
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  pthread_attr_setstacksize(&Attr, 128 * 1024);
  pthread_t T;
  auto Run = [](void* Arg) -> void* {
    (*static_cast<const std::function<void()>*>(Arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&T, &Attr, Run, const_cast<std::function<void()>*>(&Fn)), 0);
  pthread_join(T, nullptr);
  pthread_attr_destroy(&Attr);
}

}  // namespace

// The parameter sort shares the lists' sort: hostile orders neither exhaust the stack nor
// leave the list unsorted, numbers and texts alike.
TEST(DaStringList, ParamQuickSortHoldsOnHostileInput) {
  const int N = 1000;
  for (bool Low : {true, false})
    for (bool Numeric : {true, false}) {
      SCOPED_TRACE(std::string(Numeric ? "numeric" : "text") +
                   (Low ? ", low pivots" : ", high pivots"));
      std::vector<int> Killer = QuicksortKiller(N, Low);
      TDA_StringList L;
      for (int i = 0; i < N; ++i) {
        std::string V = std::to_string(Killer[i]);
        if (!Numeric) V = std::string(6 - V.size(), '0') + V;
        L.Add(Utf8ToString("K" + std::to_string(i) + "=ORD=" + V));
      }
      OnSmallStack([&] { L.ParamQuickSort(u"ORD", Numeric); });
      for (int i = 1; i < N; ++i) {
        String A = L.Strings(i - 1), B = L.Strings(i);
        int VA = StrToInt(A.substr(A.rfind(u'=') + 1)), VB = StrToInt(B.substr(B.rfind(u'=') + 1));
        ASSERT_LE(VA, VB) << i;
      }
    }
}

TEST(DaStringList, SaveToStream) {
  TDA_StringProperty L;
  L.Add(u"A=č");
  TStringStream S(RawByteString(), 1250);
  L.SaveToStream(&S);
  L.SaveToStream(nullptr);
  EXPECT_EQ(S.Size(), 5);
  EXPECT_EQ(S.DataString(), u"A=č\r\n");
}

}  // namespace

TEST(DaStringList, AChangeRefusedBeforeItIsMadeLeavesTheListWholeAndTheNextOneIsAnnounced) {
  // The owner of a link list may refuse a change in OnChanging (it would lose what it holds).
  // Every kind of change is refused before any of it is made, link entries included, and the
  // list goes on announcing its changes afterwards.
  const struct {
    const char* Name;
    std::function<void(TDA_StringList&)> Change;
  } Cases[] = {
      {"text", [](TDA_StringList& L) { L.SetText(u"C=3"); }},
      {"assigned", [](TDA_StringList& L) {
         TStringList S;
         S.SetText(u"C=3");
         L.Assign(&S);
       }},
      {"added", [](TDA_StringList& L) { L.Add(u"C=3"); }},
      {"inserted", [](TDA_StringList& L) { L.Insert(0, u"C=3"); }},
      {"line replaced", [](TDA_StringList& L) { L.SetStrings(0, u"C=3"); }},
      {"line deleted", [](TDA_StringList& L) { L.Delete(0); }},
      {"cleared", [](TDA_StringList& L) { L.Clear(); }},
      {"exchanged", [](TDA_StringList& L) { L.Exchange(0, 1); }},
      {"moved", [](TDA_StringList& L) { L.Move(0, 1); }},
      {"comma text", [](TDA_StringList& L) { L.SetSafeCommaText(u"C=3,D='4,5'"); }},
      {"link value added", [](TDA_StringList& L) { L.AddLinkValue(u"C", u"3"); }},
      {"link value set", [](TDA_StringList& L) { L.SetLinkValue(u"A", u"9"); }},
      {"link parameter set", [](TDA_StringList& L) { L.SetLinkParamValue(u"B", u"P", u"7"); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (const bool Sorted : {false, true}) {
      SCOPED_TRACE(Sorted ? "sorted" : "unsorted");
      // A sorted list has no places to insert at or move lines between.
      if (Sorted && (std::string(C.Name) == "inserted" || std::string(C.Name) == "exchanged" ||
                     std::string(C.Name) == "moved"))
        continue;
      TDA_StringProperty L;
      L.SetText(u"A=1\r\nB=2");
      L.SetSorted(Sorted);
      bool Refuse = true;
      int Changed = 0;
      L.SetOnChanging([&](TObject*) {
        if (Refuse) throw Exception(u"refused");
      });
      L.SetOnChange([&](TObject*) { ++Changed; });
      EXPECT_THROW(C.Change(L), Exception);
      EXPECT_EQ(L.Text(), u"A=1\r\nB=2\r\n");
      ASSERT_EQ(L.Count(), 2);
      EXPECT_EQ(L.GetIndexName(0), u"A");
      EXPECT_EQ(L.GetIndexValue(1), u"2");
      EXPECT_EQ(Changed, 0);
      Refuse = false;
      ASSERT_NO_THROW(L.Add(u"D=4"));
      EXPECT_EQ(Changed, 1);
      Changed = 0;
      ASSERT_NO_THROW(C.Change(L));
      EXPECT_NE(L.Text(), u"A=1\r\nB=2\r\nD=4\r\n");
      EXPECT_GE(Changed, 1);
    }
  }
}

// A line of a sorted link list renamed or given a value by its index: looked up by name
// afterwards, every line is found with its own value, and a real change is announced once
// before and once after as a change of the content; the same name or value again is none.
TEST(DaStringList, ASortedLinkListChangedByIndexKeepsItsLookups) {
  const struct {
    const char* Name;
    std::function<void(TDA_StringProperty&)> Change;
    std::vector<std::pair<String, String>> Found;  // link, value looked up afterwards
    int Actually;                                   // content changes announced
  } Cases[] = {
      {"renamed past its neighbours", [](TDA_StringProperty& L) { L.SetIndexName(0, u"D"); },
       {{u"B", u"2"}, {u"C", u"3"}, {u"D", u"1"}},
       1},
      {"renamed in place", [](TDA_StringProperty& L) { L.SetIndexName(1, u"BB"); },
       {{u"A", u"1"}, {u"BB", u"2"}, {u"C", u"3"}},
       1},
      {"value by index", [](TDA_StringProperty& L) { L.SetIndexValue(2, u"9"); },
       {{u"A", u"1"}, {u"B", u"2"}, {u"C", u"9"}},
       1},
      {"same name again", [](TDA_StringProperty& L) { L.SetIndexName(1, u"B"); },
       {{u"A", u"1"}, {u"B", u"2"}, {u"C", u"3"}},
       0},
      {"same value again", [](TDA_StringProperty& L) { L.SetIndexValue(1, u"2"); },
       {{u"A", u"1"}, {u"B", u"2"}, {u"C", u"3"}},
       0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_StringProperty L;
    L.Add(u"B=2");
    L.Add(u"A=1");
    L.Add(u"C=3");
    L.SetSorted(true);
    TEvents ev;
    ev.Attach(L);
    C.Change(L);
    EXPECT_TRUE(L.Sorted());
    EXPECT_EQ(L.Count(), 3);
    for (const auto& [Link, Value] : C.Found) {
      EXPECT_GE(L.GetLinkIndex(Link), 0) << StringToUtf8(Link);
      EXPECT_EQ(L.GetLinkValue(Link), Value) << StringToUtf8(Link);
    }
    EXPECT_EQ(ev.Actually, C.Actually);
    EXPECT_LE(ev.Changing, 1);
    EXPECT_LE(ev.Change, 1);
  }
}
