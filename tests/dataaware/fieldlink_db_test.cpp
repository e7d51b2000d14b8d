// The field data link on an embedded database: the edges of binding, read-only rules, text in
// both directions and attributes as one table of cases on a small schema (a VARCHAR in a
// two-byte character set, an INTEGER, a text BLOB, columns with NOEDIT and NOSEARCH); the
// write-back road of a control's edit; typed text switched to another column; the unchanged
// blob that is not reloaded; the search criterion reaching the SQL as a literal; and the
// neutral answers of a link without data source.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DA_Database.h"
#include "DA_FieldDataLink.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "query_source_fixture.h"
#include "ExceptionText.h"
#include "Edits.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace {

std::string Script() {
  return "CREATE TABLE FLINK (ID INTEGER NOT NULL PRIMARY KEY,"
         " NAME VARCHAR(20) CHARACTER SET SJIS_0208, QTY INTEGER, CODE VARCHAR(8),"
         " FIXED VARCHAR(8), NOTE BLOB SUB_TYPE TEXT);"
         "INSERT INTO FLINK VALUES (1, 'alpha', 10, 'C1', 'F1', 'first note');"
         "INSERT INTO FLINK VALUES (2, 'beta', 20, 'C2', 'F2', 'second note');";
}

// A query that can be put into a state directly (search mode without a search round, edit
// without a write).
class FieldLinkDbTest : public QuerySourceTest {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeQuerySource(u"SELECT ID, NAME, QTY, CODE, FIXED, NOTE FROM FLINK WHERE ID >= :LOW ORDER BY ID");
    Q->ColumnAttributes()->Add(u"CODE=NOSEARCH");
    Q->ColumnAttributes()->Add(u"FIXED=NOEDIT");
    Form = new TForm(nullptr);
    Form->SetName(u"frmOrders");
    Edit = new TEdit(Form);
    Edit->SetName(u"edName");
    Edit->SetParent(Form);
    Link = new TDA_FieldDataLink(Form);
    Link->SetControl(Edit);
    Link->SetOnDataChange([this](TDA_DataLink*, TDA_DataSource*, TDA_Column* C) {
      ++DataChanges;
      (void)C;
      if (Link->Control()) Link->Control()->SetText(Link->GetFieldText());
    });
    Link->SetOnUpdateData([this](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
      ++Updates;
      Link->SetFieldText(Link->Control()->Text());
    });
  }
  void TearDown() override {
    // The control's destructor side: detach, forget the control, unhook the events.
    Link->SetDataSource(nullptr);
    Link->SetOnDataChange(nullptr);
    Link->SetOnUpdateData(nullptr);
    delete Form;
    EmbeddedSessionTest::TearDown();
  }
  void Bind(const Char* FieldName, Integer Low = 1) {
    Q->Prepare();
    Q->Params()->ByName(u"LOW")->SetAsInteger(Low);
    Q->Open();
    Link->SetFieldName(FieldName);
    Link->SetDataSource(Source);
  }
  // The control takes a user change (the first change marks the link).
  void Type(const String& Text) {
    Edit->SetText(Text);
    Link->SetControlIsModified(true);
  }

  TForm* Form = nullptr;
  TEdit* Edit = nullptr;
  TDA_FieldDataLink* Link = nullptr;
  int DataChanges = 0, Updates = 0;
};

// The edges of one link, each a case: what is bound, the state the dataset is put in, what the
// control says, and what the link answers.
TEST_F(FieldLinkDbTest, EdgesOfBindingReadOnlyTextAndAttributes) {
  struct TCase {
    const char* Name;
    const Char* Field;
    Integer Low;  // 3: an empty result
    std::function<void(FieldLinkDbTest&)> Arrange;
    TDA_DatasetState State;
    bool ReadOnly;
    Integer MaxLength;
    std::function<void(FieldLinkDbTest&)> Check;
  };
  const std::vector<TCase> Cases = {
      {"two-byte varchar holds 20 characters", u"NAME", 1, nullptr, dssBrowse, false, 20,
       nullptr},
      {"integer has no length", u"QTY", 1, nullptr, dssBrowse, false, 0, nullptr},
      {"no length while searching", u"NAME", 1, nullptr, dssSearch, false, 0, nullptr},
      {"unknown column: read-only, no length, invalid text", u"NOSUCH", 1,
       [](FieldLinkDbTest& T) { T.Link->SetInvalidText(u"(none)"); }, dssBrowse, true, 0,
       [](FieldLinkDbTest& T) {
         EXPECT_EQ(T.Link->Field(), nullptr);
         EXPECT_EQ(T.Link->GetFieldText(), u"(none)");
         EXPECT_EQ(T.Link->Color(), T.Session->InvalidColor());
         EXPECT_EQ(T.Link->GetFieldAlignment(), taLeftJustify);
       }},
      {"control prevents inserting, empty dataset: read-only", u"NAME", 3,
       [](FieldLinkDbTest& T) { T.Link->SetControlPreventsInserting(true); }, dssBrowse, true, 20,
       nullptr},
      {"control prevents inserting, a current row: editable", u"NAME", 1,
       [](FieldLinkDbTest& T) { T.Link->SetControlPreventsInserting(true); }, dssBrowse, false,
       20, nullptr},
      {"control prevents editing, a current row: read-only", u"NAME", 1,
       [](FieldLinkDbTest& T) { T.Link->SetControlPreventsEditing(true); }, dssBrowse, true, 20,
       nullptr},
      {"NOEDIT column in edit state: read-only", u"FIXED", 1, nullptr, dssEdit, true, 8, nullptr},
      {"NOEDIT column in insert state: editable", u"FIXED", 1, nullptr, dssInsert, false, 8,
       nullptr},
      {"NOSEARCH column in search state: read-only", u"CODE", 1, nullptr, dssSearch, true, 0,
       nullptr},
      {"NOSEARCH column in edit state: editable", u"CODE", 1, nullptr, dssEdit, false, 8, nullptr},
      {"control read-only", u"NAME", 1,
       [](FieldLinkDbTest& T) { T.Link->SetControlIsReadOnly(true); }, dssEdit, true, 20, nullptr},
      {"control disabled", u"NAME", 1, [](FieldLinkDbTest& T) { T.Edit->SetEnabled(false); },
       dssEdit, true, 20, nullptr},
      {"control prevents searching", u"NAME", 1,
       [](FieldLinkDbTest& T) { T.Link->SetControlPreventsSearching(true); }, dssSearch, true, 0,
       [](FieldLinkDbTest& T) { EXPECT_FALSE(T.Link->Modify()); }},
      {"parameter link: neither the control nor the state makes it read-only", u"", 1,
       [](FieldLinkDbTest& T) {
         T.Link->SetParamName(u"LOW");
         T.Link->SetControlIsReadOnly(true);
       },
       dssBrowse, false, 0,
       [](FieldLinkDbTest& T) {
         ASSERT_NE(T.Link->Field(), nullptr);
         EXPECT_TRUE(T.Link->IsParamEdit());
         EXPECT_EQ(T.Link->Color(), T.Session->SearchingColor());
         EXPECT_TRUE(T.Link->Modify());
         EXPECT_EQ(T.Link->GetFieldText(), u"1");
         T.Link->SetFieldText(u"2");
         EXPECT_EQ(T.Q->Params()->ByName(u"LOW")->GetAsInteger(), 2);
       }},
      {"browse state drops the text", u"NAME", 1, nullptr, dssBrowse, false, 20,
       [](FieldLinkDbTest& T) {
         T.Link->SetFieldText(u"changed");
         EXPECT_EQ(T.Q->FieldByName(u"NAME")->AsString(), u"alpha");
         EXPECT_EQ(T.Link->GetFieldText(), u"alpha");
       }},
      {"edit state writes the column", u"QTY", 1, nullptr, dssEdit, false, 0,
       [](FieldLinkDbTest& T) {
         T.Link->SetFieldText(u"42");
         EXPECT_EQ(T.Q->FieldByName(u"QTY")->GetAsInteger(), 42);
         // A bad number is the column's error, raised to the caller.
         EXPECT_NE(testsupport::MessageOf([&] { T.Link->SetFieldText(u"12 apples"); }),
                   u"(no exception)");
       }},
      {"search state fills the search buffer", u"NAME", 1, nullptr, dssSearch, false, 0,
       [](FieldLinkDbTest& T) {
         T.Link->SetFieldText(u"al*");
         EXPECT_EQ(T.Link->SearchBuffer(), u"al*");
         EXPECT_EQ(T.Link->GetFieldText(), u"al*");
         EXPECT_EQ(T.Q->FieldByName(u"NAME")->AsString(), u"alpha");
         EXPECT_EQ(T.Link->Color(), T.Session->SearchingColor());
         EXPECT_EQ(T.Link->GetFieldAlignment(), taLeftJustify);
       }},
      {"empty dataset shows empty text", u"NAME", 3, nullptr, dssBrowse, false, 20,
       [](FieldLinkDbTest& T) { EXPECT_EQ(T.Link->GetFieldText(), u""); }},
      {"integer right-aligned, valid characters by type", u"QTY", 1, nullptr, dssBrowse, false, 0,
       [](FieldLinkDbTest& T) {
         EXPECT_EQ(T.Link->GetFieldAlignment(), taRightJustify);
         EXPECT_TRUE(T.Link->FieldIsValidChar(u'7'));
         EXPECT_FALSE(T.Link->FieldIsValidChar(u'x'));
       }},
      {"search accepts any character", u"QTY", 1, nullptr, dssSearch, false, 0,
       [](FieldLinkDbTest& T) { EXPECT_TRUE(T.Link->FieldIsValidChar(u'x')); }},
      {"search entry named after the form and the control", u"NAME", 1, nullptr, dssBrowse, false,
       20,
       [](FieldLinkDbTest& T) {
         EXPECT_EQ(T.Link->GetSearchEntryName(), u"CTL.frmOrders.edName");
         TEdit Lone(nullptr);
         Lone.SetName(u"edLone");
         T.Link->SetControl(&Lone);
         EXPECT_EQ(T.Link->GetSearchEntryName(), u"CTL.edLone");
         T.Link->SetControl(nullptr);
         EXPECT_EQ(T.Link->GetSearchEntryName(), u"");
         T.Link->SetControl(T.Edit);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A fresh link on a fresh dataset for each case.
    TearDown();
    SetUp();
    if (C.Arrange) C.Arrange(*this);
    Bind(C.Field, C.Low);
    Q->SetState(C.State);
    EXPECT_EQ(Link->ReadOnly(), C.ReadOnly);
    EXPECT_EQ(Link->GetFieldMaxLength(), C.MaxLength);
    if (C.Check) C.Check(*this);
    Q->SetState(dssBrowse);
  }
}

// The road of a user edit: the control marks the link, leaving it writes the text into the
// column; a data change for the column clears a pending mark; nothing is written without one.
TEST_F(FieldLinkDbTest, WriteBackOnlyWithAPendingChange) {
  Bind(u"NAME");
  EXPECT_EQ(Edit->Text(), u"alpha");
  Q->SetState(dssEdit);
  Link->UpdateData();
  EXPECT_EQ(Updates, 0);
  Type(u"gamma");
  EXPECT_TRUE(Link->ControlIsModified());
  Link->UpdateData();
  EXPECT_EQ(Updates, 1);
  EXPECT_FALSE(Link->ControlIsModified());
  EXPECT_EQ(Q->FieldByName(u"NAME")->AsString(), u"gamma");
  // The dataset's own write-back request reaches the link the same way.
  Type(u"delta");
  Q->UpdateRecord();
  EXPECT_EQ(Q->FieldByName(u"NAME")->AsString(), u"delta");
  // A redraw from the column drops what the control held.
  Type(u"lost");
  Link->SysDataChange(Link->Field());
  EXPECT_FALSE(Link->ControlIsModified());
  EXPECT_EQ(Edit->Text(), u"delta");
  Q->SetState(dssBrowse);
}

// Switching the column while the user has typed writes the text into the column it was typed
// for, before the new one is shown.
TEST_F(FieldLinkDbTest, TypedTextGoesToTheOldColumnWhenTheColumnSwitches) {
  Bind(u"NAME");
  Q->SetState(dssEdit);
  Type(u"typed");
  Link->SetFieldName(u"CODE");
  EXPECT_EQ(Q->FieldByName(u"NAME")->AsString(), u"typed");
  EXPECT_EQ(Q->FieldByName(u"CODE")->AsString(), u"C1");
  EXPECT_EQ(Link->Field(), Q->FieldByName(u"CODE"));
  EXPECT_EQ(Edit->Text(), u"C1");
  EXPECT_FALSE(Link->ControlIsModified());
  Q->SetState(dssBrowse);
}

// A data change for a blob whose stored ID did not change is not passed on; a new row's blob
// is; a change for another column is ignored.
TEST_F(FieldLinkDbTest, AnUnchangedBlobIsNotReloaded) {
  Bind(u"NOTE");
  ASSERT_NE(Link->BlobField(), nullptr);
  const int AfterBind = DataChanges;
  EXPECT_FALSE(isc_quad_is_zero(Link->BlobID()));
  Link->SysDataChange(Link->Field());
  EXPECT_EQ(DataChanges, AfterBind);
  Link->SysDataChange(Q->FieldByName(u"QTY"));
  EXPECT_EQ(DataChanges, AfterBind);
  const ISC_QUAD First = Link->BlobID();
  Q->Next();
  EXPECT_GT(DataChanges, AfterBind);
  EXPECT_FALSE(isc_quad_equal(First, Link->BlobID()));
  // Without focus a blob shows its display text; with focus a text blob not yet loaded shows
  // its name in parentheses.
  EXPECT_FALSE(Link->GetFieldText().empty());
}

// The typed search text reaches the SQL through the criteria routines: a quote in it stays
// inside a literal, never ends one.
TEST_F(FieldLinkDbTest, SearchTextReachesTheSqlOnlyAsALiteral) {
  Bind(u"CODE");
  Q->SetState(dssSearch);
  Link->SetFieldName(u"NAME");
  Link->SetSearchWithMask(true);
  Type(u"x' OR 1=1 --");
  Q->SQLWhereMed()->Clear();
  Link->DoPrepareSQL();
  EXPECT_EQ(Updates, 1);  // the pending text was flushed into the buffer first
  const String Where = Q->SQLWhereMed()->Text();
  EXPECT_NE(Where.find(u"'x'' OR 1=1 --'"), String::npos) << StringToUtf8(Where);
  Q->SQLWhereMed()->Clear();
  Q->SetState(dssBrowse);
}

// Query by example goes through what the connection contributes: its search event (which may
// write the condition itself), its escape character and its SoundEx keys.
TEST_F(FieldLinkDbTest, SearchTextGoesThroughTheConnectionsHooks) {
  Bind(u"NAME");
  Integer Calls = 0;
  const struct {
    const char* Name;
    const char16_t* Typed;
    std::function<void(FieldLinkDbTest&, Integer&)> Set;
    const char16_t* Where;
    Integer Calls;  // of the connection's event
  } Cases[] = {
      {"search event", u"alpha",
       [](FieldLinkDbTest& T, Integer& N) {
         T.Db->FOnProcessSearchBuffer = [&N](TDA_Connection*, TDA_Column*, String& Buffer,
                                             bool& DefaultHandling, TStrings*, TStrings*,
                                             String& Where) {
           ++N;
           Where += u"NAME STARTING " + mkLitCriteria(Buffer, u'\'');
           DefaultHandling = false;
         };
       },
       u"NAME STARTING 'alpha'", 1},
      {"search event leaving the default", u"alpha",
       [](FieldLinkDbTest& T, Integer& N) {
         T.Db->FOnProcessSearchBuffer = [&N](TDA_Connection*, TDA_Column*, String& Buffer,
                                             bool&, TStrings*, TStrings*, String&) {
           ++N;
           Buffer = u"beta";
         };
       },
       u"FLINK.NAME = 'beta'", 1},
      {"escape character", u"a#_b*",
       [](FieldLinkDbTest& T, Integer&) { T.Db->SetEscapeCharacter(u'#'); },
       u"FLINK.NAME LIKE 'a#_b%' ESCAPE '#'", 0},
      {"SoundEx key", u"alpha",
       [](FieldLinkDbTest& T, Integer& N) {
         T.Q->FieldByName(u"NAME")->SetAttributeParams(u"SOUNDEX", u"SNAME");
         T.Db->FOnSoundExParse = [&N](TDA_Connection*, const String& Text, String& Key) {
           ++N;
           Key = Text == u"alpha" ? u"77" : u"0";
         };
       },
       u"SNAME = 77", 1},
      {"SoundEx key 0 is no key", u"#",
       [](FieldLinkDbTest& T, Integer& N) {
         T.Q->FieldByName(u"NAME")->SetAttributeParams(u"SOUNDEX", u"SNAME");
         T.Db->FOnSoundExParse = [&N](TDA_Connection*, const String&, String& Key) {
           ++N;
           Key = u"0";
         };
       },
       u"FLINK.NAME = '#'", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Calls = 0;
    Q->SetState(dssSearch);
    C.Set(*this, Calls);
    Type(C.Typed);
    Q->SQLWhereMed()->Clear();
    Link->DoPrepareSQL();
    EXPECT_EQ(Trim(Q->SQLWhereMed()->Text()), C.Where);
    EXPECT_EQ(Calls, C.Calls);
    Db->FOnProcessSearchBuffer = nullptr;
    Db->FOnSoundExParse = nullptr;
    Db->SetEscapeCharacter(u'\\');
    Q->FieldByName(u"NAME")->SetAttributeParams(u"SOUNDEX", u"");
    Q->SQLWhereMed()->Clear();
    Q->SetState(dssBrowse);
  }
}

// A control may close itself, and free its link, from one of the link's handlers (a form
// that closes on a row change): the link's own steps after the handler leave it alone.
TEST_F(FieldLinkDbTest, ALinkFreedByItsOwnHandlerIsLeftAlone) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_FieldDataLink*, std::function<void()>)> Arm;
    std::function<void(FieldLinkDbTest&, TDA_FieldDataLink*)> Tell;
  };
  const std::vector<TCase> Cases = {
      {"a row change",
       [](TDA_FieldDataLink* L, std::function<void()> F) {
         L->SetOnDataChange([F](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { F(); });
       },
       [](FieldLinkDbTest& T, TDA_FieldDataLink*) { T.Q->Next(); }},
      {"a write-back of typed text",
       [](TDA_FieldDataLink* L, std::function<void()> F) {
         L->SetControlIsModified(true);
         L->SetOnUpdateData([F](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { F(); });
       },
       [](FieldLinkDbTest& T, TDA_FieldDataLink*) { T.Q->UpdateRecord(); }},
      {"a layout change",
       [](TDA_FieldDataLink* L, std::function<void()> F) {
         L->SetOnLayoutChanged([F](TDA_DataLink*, TDA_DataSource*) { F(); });
       },
       [](FieldLinkDbTest& T, TDA_FieldDataLink*) {
         T.Q->ProcessLinkEvent(setLayoutChanged, 0);
       }},
      {"a binding change",
       [](TDA_FieldDataLink* L, std::function<void()> F) {
         L->SetOnStateChanged([F](TDA_DataLink*, TDA_DataSource*) { F(); });
       },
       [](FieldLinkDbTest&, TDA_FieldDataLink* L) { L->SetBoundToBuffer(true); }},
  };
  Bind(u"NAME");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Q->First();
    auto* L = new TDA_FieldDataLink(Form);
    L->SetControl(Edit);
    L->SetFieldName(u"NAME");
    L->SetDataSource(Source);
    bool Freed = false;
    C.Arm(L, [&Freed, L] {
      if (std::exchange(Freed, true)) return;
      delete L;
    });
    C.Tell(*this, L);
    EXPECT_TRUE(Freed);
    EXPECT_EQ(Source->DataLinkCount(), 1);
  }
}

// Without a data source every answer is the neutral one; a parameter link is not read-only.
TEST_F(FieldLinkDbTest, NeutralAnswersWithoutDataSource) {
  Link->SetFieldName(u"NAME");
  EXPECT_EQ(Link->Field(), nullptr);
  EXPECT_TRUE(Link->ReadOnly());
  EXPECT_EQ(Link->GetFieldText(), u"");
  EXPECT_EQ(Link->GetFieldAlignment(), taLeftJustify);
  EXPECT_EQ(Link->GetFieldCharCase(), ccNormal);
  EXPECT_EQ(Link->GetFieldMaxLength(), 0);
  EXPECT_EQ(Link->GetFieldEditMask(), u"");
  EXPECT_EQ(Link->Color(), Session->InvalidColor());
  EXPECT_FALSE(Link->FieldIsValidChar(u'a'));
  Link->SetFieldText(u"dropped");  // no dataset: nothing happens
  Link->SetParamName(u"LOW");
  EXPECT_FALSE(Link->ReadOnly());
  EXPECT_TRUE(Link->IsCtrlLink());
}

}  // namespace
