// The lookup combo on an embedded database, offscreen: a list of organisations (ordered by
// name) chooses the ORG_ID of an employee row through the key links. The shown text follows the
// main row; the drop-down's rows, size and place as a table; typed keys search the list and an
// unknown text ends in OnNotInList; Delete clears the choice and Esc reverts it; inside a grid
// the keys reach the grid, the open list or the combo as the combo routes them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DA_Grid.h"
#include "DA_Label.h"
#include "DA_LookupCombo.h"
#include "DA_Query.h"
#include "EmbeddedDatabase.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "StringLists.h"
#include "query_source_fixture.h"

namespace {

std::string Script() {
  std::string S =
      "CREATE TABLE ORG (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "CREATE TABLE EMP (ID INTEGER NOT NULL PRIMARY KEY, ORG_ID INTEGER, NOTE VARCHAR(10));"
      "INSERT INTO EMP VALUES (1, 2, 'a');"
      "INSERT INTO EMP VALUES (2, NULL, 'b');"
      "INSERT INTO EMP VALUES (3, 4, 'c');";
  const char* Names[] = {"Alpha", "Beta",    "Bravo", "Charlie", "Delta",
                         "Echo",  "Foxtrot", "Golf",  "Hotel",   "India"};
  for (int i = 0; i < 10; ++i)
    S += "INSERT INTO ORG VALUES (" + std::to_string(i + 1) + ", '" + Names[i] + "');";
  // A name that starts with a letter outside Latin-1 (Z with caron, then "irafa"); it sorts
  // last both on the server and in the client's comparison.
  S += "INSERT INTO ORG VALUES (11, _WIN1250 x'8E6972616661');";
  return S;
}

class LookupComboDbTest : public QuerySourceTest {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeQuerySource(u"SELECT ID, ORG_ID, NOTE FROM EMP ORDER BY ID");
    Q->SetRequestLive(true);
    Q->CalculatedFields()->SetText(u"ORG_NAME=VARCHAR(20)");
    Q->Prepare();
    Q->Open();
    L = NewLookup(u"SELECT ID, NAME FROM ORG");
    LS = new TDA_DataSource(Session);
    LS->SetDataset(L);
    F = new TForm(nullptr);
    F->SetBounds(100, 100, 400, 300);
    Other = new TButton(F);
    Other->SetParent(F);
    Other->SetBounds(300, 250, 75, 23);
    C = new TDA_LookupCombo(F);
    C->SetParent(F);
    C->SetBounds(10, 10, 150, 21);
    C->SetDisplayField(u"NAME");
    C->SetDataSource(LS);
    F->Show();
  }
  void TearDown() override {
    delete F;
    EmbeddedSessionTest::TearDown();
  }
  // A lookup list ordered by NAME whose ID is the main row's ORG_ID.
  TDA_Query* NewLookup(const String& Sql) {
    auto* D = new TDA_Query(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(Sql);
    TStringList Items, Ordering, Keys, Desc;
    Items.SetText(u"By=NAME");
    Ordering.SetText(u"NAME=1");
    D->SetOrderingItems(&Items);
    D->SetOrderingLinks(&Ordering);
    D->SetOrderingItemNo(1);
    Keys.SetText(u"ID=ORG_ID");
    D->SetKeyLinks(&Keys);
    Desc.SetText(u"NAME=ORG_NAME");
    D->SetKeyDescLinks(&Desc);
    // Typing in a slow (sanitised) run never waits long enough to restart the search text.
    D->SetIncSearchKeyInt(600000);
    D->Open();
    D->SetKeySource(Source);
    return D;
  }
  String LookupName() {
    return L->Bof() || L->Eof() ? String() : L->FieldByName(u"NAME")->GetAsString();
  }
  Integer OrgId() {
    TDA_Column* O = Q->FieldByName(u"ORG_ID");
    return O->IsNull() ? -1 : O->GetAsInteger();
  }
  // Keys through the form, as the keyboard sends them (letters as their virtual keys).
  void Type(const String& Text) {
    for (Char Ch : Text) {
      if (Ch >= u'a' && Ch <= u'z')
        F->SimulateKey(static_cast<Word>(Ch - 32));
      else if (Ch >= u'A' && Ch <= u'Z')
        F->SimulateKey(static_cast<Word>(Ch), {ssShift});
      else
        F->HandleCommittedText(String(1, Ch));
    }
  }

  TDA_Query* L = nullptr;
  TDA_DataSource* LS = nullptr;
  TForm* F = nullptr;
  TButton* Other = nullptr;
  TDA_LookupCombo* C = nullptr;
};

// ---- Shown text --------------------------------------------------------------------------------

TEST_F(LookupComboDbTest, ShowsTheDisplayColumnOfTheLookupRowTheMainRowChose) {
  // The main row's key moves the list; the combo shows the list row's display column.
  struct Step {
    int MainId;
    const char16_t* Shown;
  } Steps[] = {{1, u"Beta"}, {2, u""}, {3, u"Charlie"}};
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.MainId);
    ASSERT_TRUE(Q->Locate(u"ID", Variant(S.MainId), {}));
    EXPECT_EQ(C->Text(), S.Shown);
  }
  struct Case {
    const char16_t* DisplayField;
    const char16_t* Shown;
    const char16_t* MainColumn;  // the grid-hosted interface's column of the main dataset
  } Cases[] = {
      {u"  NAME ", u"Charlie", u"ORG_NAME"},  // trimmed; mapped through the description links
      {u"", u"Charlie", u"ORG_NAME"},         // none: the ordering column
      {u"ID", u"4", u"ID"},                   // not mapped: the main dataset's column of that name
      {u"NOPE", u"Charlie", u""},  // not in the list: the ordering column; nor in the main dataset
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(StringToUtf8(K.DisplayField));
    C->SetDisplayField(K.DisplayField);
    EXPECT_EQ(C->Text(), K.Shown);
    TDA_Column* M = C->DAG_DisplayColumn();
    EXPECT_EQ(M ? M->FieldName() : String(), K.MainColumn);
    EXPECT_EQ(C->DAG_GetText(), M ? String(K.Shown) : String());
  }
  // The labels find the main dataset's key column behind the combo, named by its display field.
  C->SetDisplayField(u"NAME");
  String Name;
  EXPECT_EQ(GetDAControlColumn(C, Name), Q->FieldByName(u"ORG_ID"));
  EXPECT_EQ(Name, u"NAME");
  // The display-text event has the last word.
  C->SetOnGetDisplayText([](TObject*, Integer ACol, Integer ARow, String& S) {
    if (ACol == -1 && ARow == -1) S = u"[" + S + u"]";
  });
  Q->First();
  EXPECT_EQ(C->Text(), u"[Beta]");
}

// ---- Drop-down ---------------------------------------------------------------------------------

TEST_F(LookupComboDbTest, DropDownSizesAndPlacesTheList) {
  TDA_Query* Short = NewLookup(u"SELECT ID, NAME FROM ORG WHERE ID <= 3");
  auto* ShortSource = new TDA_DataSource(Session);
  ShortSource->SetDataset(Short);
  struct Case {
    const char* What;
    Integer Width, Count, DropWidth;
    TDA_PopupAlignment Align;
    bool NearRightEdge, NearScreenBottom, ShortList;
    bool Drops;
    Integer Rows;
    // The expected left from P, the client origin moved left by two border widths.
    std::function<Integer(TPoint P)> Left;
  } Cases[] = {
      {"count 0 means 7", 150, 0, 0, puAuto, false, false, false, true, 7, nullptr},
      {"count 3", 150, 3, 0, puLeft, false, false, false, true, 3, nullptr},
      {"3 buffered rows", 150, 7, 0, puAuto, false, false, true, true, 3, nullptr},
      {"above at the screen's bottom", 150, 7, 0, puAuto, false, true, false, true, 7, nullptr},
      {"20 pixels never drop", 20, 7, 0, puAuto, false, false, false, false, 0, nullptr},
      // From here the lists drop wider than their columns, whose stretched last column keeps
      // the width it was given (a later list sized by its columns would be as wide).
      {"combo width", 150, 7, -1, puAuto, false, false, false, true, 7, nullptr},
      {"right aligned", 150, 7, 300, puRight, false, false, false, true, 7,
       [&](TPoint P) { return P.X + C->ClientWidth() - 300; }},
      {"centred", 150, 7, 300, puCentered, false, false, false, true, 7,
       [&](TPoint P) { return P.X - (300 - C->ClientWidth()) / 2; }},
      {"auto at the parent's right edge", 150, 7, 300, puAuto, true, false, false, true, 7,
       [&](TPoint) {
         return F->ClientToScreen(TPoint{0, 0}).X + F->ClientWidth() - 300;
       }},
  };
  const Integer Cx = GetSystemMetrics(SM_CXBORDER), Cy = GetSystemMetrics(SM_CYBORDER);
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    F->SetTop(K.NearScreenBottom ? Screen->Height() - 80 : 100);
    C->SetDataSource(K.ShortList ? ShortSource : LS);
    C->SetBounds(K.NearRightEdge ? F->ClientWidth() - K.Width - 2 : 10, 10, K.Width, 21);
    C->SetDropDownCount(K.Count);
    C->SetDropDownWidth(K.DropWidth);
    C->SetPopupAlignment(K.Align);
    int Dropped = 0, Closed = 0;
    C->SetOnDropDown([&](TObject*) { ++Dropped; });
    C->SetOnCloseUp([&](TObject*) { ++Closed; });
    C->DropDown();
    EXPECT_EQ(C->ListVisible(), K.Drops);
    EXPECT_EQ(Dropped, K.Drops ? 1 : 0);
    if (!K.Drops) continue;
    TDA_CustomGrid* List = C->GetPopupList();
    EXPECT_EQ(C->DropDownRows(), K.Rows);
    const TRect R = C->DropDownRect();
    // Rows of 18 pixels and the list's frame: 7 rows 129 pixels, 3 rows 57.
    EXPECT_EQ(R.Bottom - R.Top, K.Rows == 7 ? 129 : 57);
    // Every row the list was sized for shows whole inside its frame.
    Integer Shown = 0;
    for (Integer Row = List->FixedRows(); Row < List->RowCount(); ++Row) {
      const TRect CR = List->CellRect(List->FixedCols(), Row);
      Shown += CR.Bottom - CR.Top == List->RowHeights(Row) && CR.Bottom <= List->ClientHeight();
    }
    EXPECT_EQ(Shown, K.Rows);
    if (K.DropWidth < 0)
      EXPECT_EQ(R.Right - R.Left, C->Width());
    else if (K.DropWidth == 0)
      EXPECT_EQ(R.Right - R.Left, 133);  // the shown columns at their widths, lines and frame
    else
      EXPECT_EQ(R.Right - R.Left, K.DropWidth);
    TPoint P = C->ClientToScreen(TPoint{0, 0});
    P.X -= 2 * Cx;
    P.Y -= Cy;
    if (K.NearScreenBottom)
      EXPECT_EQ(R.Top, P.Y - (R.Bottom - R.Top) + 1);
    else
      EXPECT_EQ(R.Top, P.Y + C->ClientHeight() + 3 * Cy);
    EXPECT_EQ(R.Left, K.Left ? K.Left(P) : P.X);
    // The list's window stands where the rectangle says.
    EXPECT_EQ(C->PopupHost()->Left(), R.Left);
    EXPECT_EQ(C->PopupHost()->Top(), R.Top);
    C->CloseUp();
    EXPECT_FALSE(C->ListVisible());
    EXPECT_FALSE(List->Visible());
    EXPECT_EQ(Closed, 1);
    C->CloseUp();  // closing a closed list says nothing
    EXPECT_EQ(Closed, 1);
  }
  C->SetOnDropDown(nullptr);
  C->SetOnCloseUp(nullptr);
  // A press on a row of the open list chooses it, closes the list and leaves the focus here.
  F->SetTop(100);
  C->SetDataSource(LS);
  C->SetBounds(10, 10, 150, 21);
  C->SetDropDownWidth(0);
  C->SetFocus();
  ASSERT_EQ(LookupName(), u"Beta");
  C->DropDown();
  ASSERT_TRUE(C->ListVisible());
  TDA_CustomGrid* List = C->GetPopupList();
  // Beta is the second row, so the list shows from the first: the third row is Bravo.
  const TRect Cell = List->CellRect(List->FixedCols(), List->FixedRows() + 2);
  C->PopupHost()->SimulateClick(List, Cell.Left + 5, (Cell.Top + Cell.Bottom) / 2);
  EXPECT_FALSE(C->ListVisible());
  EXPECT_EQ(LookupName(), u"Bravo");
  EXPECT_EQ(OrgId(), 3);
  EXPECT_EQ(C->Text(), u"Bravo");
  EXPECT_TRUE(C->Focused());
}

// The stretch column of a list-box grid: a plain grid, or a combo with a drop-down width set,
// fills the room left (at least two thirds of the column's default width); a combo that sizes its
// list by the columns keeps the column at its default width while there is room for it; with no
// room at all, a combo's list gives the column its display width, a plain grid leaves it be.
TEST_F(LookupComboDbTest, ListStretchColumnFollowsTheCombo) {
  auto* Plain = new TDA_Grid(F);
  Plain->SetParent(F);
  Plain->SetListBoxStyle(true);
  Plain->SetDataSource(LS);
  TDA_CustomGrid* List = C->GetPopupList();
  List->HandleNeeded();
  // The name column's default and display widths: 160 pixels each.
  const Integer D = L->FieldByName(u"NAME")->GetDefaultWidth();
  ASSERT_EQ(D, 160);
  ASSERT_EQ(L->FieldByName(u"NAME")->DisplayWidth(), 160);
  struct Case {
    const char* What;
    bool Combo;
    Integer DropWidth, Width;
    Integer Expected;
  } Cases[] = {
      {"plain grid, room: the room left", false, 0, 600, 511},
      {"combo by columns, room: the default width", true, 0, 600, 160},
      {"combo with a width, room: the room left", true, 300, 600, 525},
      {"combo by columns, 4 short of the default: the room left", true, 0, 0, 156},
      {"combo by columns, no room: the display width", true, 0, -1, 160},
      {"plain grid, no room: as it was set", false, 0, -1, 5},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    TDA_CustomGrid* G = K.Combo ? List : Plain;
    C->SetDropDownWidth(K.DropWidth);
    G->SetStretchColumn(u"NAME");
    // No scroll bar comes and goes with the width: the room is the client width's alone.
    G->SetScrollBars(gsbNone);
    const Integer Last = G->ColCount() - 1;
    // The room left: the client width less every other column and the lines.
    const auto Room = [&] {
      const Integer Line = G->ColLines() || G->FixedColLines() ? G->GridLineWidth() : 0;
      Integer R = G->ClientWidth() - 2 * Line;
      for (Integer c = 0; c < Last; ++c) R -= G->ColWidths(c) + Line;
      return R;
    };
    G->SetWidth(K.Width > 0 ? K.Width : K.Width == 0 ? 600 : 30);
    // Width 0: narrowed until the room is just short of the column's default width.
    for (int i = 0; i < 3 && K.Width == 0; ++i) G->SetWidth(G->Width() - (Room() - (D - 4)));
    if (K.Width == 0) {
      ASSERT_EQ(Room(), D - 4);
    }
    G->SetColWidths(Last, 5);
    G->UpdateColumnAttributes();
    EXPECT_EQ(G->ColWidths(Last), K.Expected);
  }
}

// ---- Incremental search ------------------------------------------------------------------------

TEST_F(LookupComboDbTest, TypedKeysSearchTheListAndAnUnknownTextIsNotInList) {
  int NotInList = 0;
  C->SetOnNotInList([&](TObject*) { ++NotInList; });
  C->SetFocus();
  ASSERT_TRUE(C->Focused());
  ASSERT_EQ(C->Text(), u"Beta");
  // Typing moves the list, whose key the main row takes.
  // The list's names compare with case, as the column is ordered.
  Type(u"Ch");
  EXPECT_EQ(C->SearchText(), u"Ch");
  EXPECT_EQ(LookupName(), u"Charlie");
  EXPECT_EQ(C->Text(), u"Charlie");
  EXPECT_EQ(Q->State(), dssEdit);
  EXPECT_EQ(OrgId(), 4);
  // Esc with typed text only clears the text.
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(C->SearchText(), u"");
  EXPECT_EQ(LookupName(), u"Charlie");
  EXPECT_EQ(OrgId(), 4);
  // A letter outside Latin-1 searches like any other.
  Type(u"\u017D");
  EXPECT_EQ(LookupName(), u"\u017Dirafa");
  EXPECT_EQ(OrgId(), 11);
  F->SimulateKey(VK_ESCAPE);
  // Enter with nothing typed keeps the row.
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(OrgId(), 11);
  EXPECT_EQ(NotInList, 0);
  // A failed search ended with Enter whose text begins no row: not in the list, text emptied.
  Type(u"zq");
  EXPECT_EQ(C->SearchText(), u"zq");
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(NotInList, 1);
  EXPECT_EQ(C->SearchText(), u"");
  // A typed prefix of the row reached ends with Enter without complaint.
  Type(u"De");
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(NotInList, 1);
  EXPECT_EQ(LookupName(), u"Delta");
  // The main row refuses changes the combo forbids: the search stops silently.
  Q->Cancel();
  F->SimulateKey(VK_ESCAPE);  // the list forgets "De": a fresh search starts with the next key
  C->SetPreventEditing(true);
  Type(u"G");
  EXPECT_EQ(LookupName(), u"Beta");
  EXPECT_EQ(Q->State(), dssBrowse);
  // So does a key column the main row keeps read-only for controls.
  C->SetPreventEditing(false);
  EXPECT_FALSE(C->DataLink()->ReadOnly());
  Q->FieldByName(u"ORG_ID")->SetForceControlsReadOnly(true);
  EXPECT_TRUE(C->DataLink()->ReadOnly());
  Type(u"G");
  EXPECT_EQ(LookupName(), u"Beta");
  EXPECT_EQ(Q->State(), dssBrowse);
  Q->FieldByName(u"ORG_ID")->SetForceControlsReadOnly(false);
  Type(u"G");
  EXPECT_EQ(LookupName(), u"Golf");
}

// ---- Clearing and reverting ---------------------------------------------------------------------

TEST_F(LookupComboDbTest, DeleteClearsTheChoiceAndEscRevertsTheKey) {
  int Cleared = 0;
  C->SetOnSelectionCleared([&](TObject*) { ++Cleared; });
  C->SetFocus();
  // Down on the closed list moves the list (Beta -> Bravo), and the main row takes the key.
  F->SimulateKey(VK_DOWN);
  EXPECT_EQ(LookupName(), u"Bravo");
  EXPECT_EQ(OrgId(), 3);
  EXPECT_FALSE(C->ListVisible());
  // Esc without typed text puts the main row's key back; the list follows it.
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(OrgId(), 2);
  EXPECT_EQ(LookupName(), u"Beta");
  EXPECT_EQ(C->Text(), u"Beta");
  EXPECT_EQ(Cleared, 0);
  // Delete moves the list to no row: nothing is chosen.
  F->SimulateKey(VK_DELETE);
  EXPECT_EQ(Cleared, 1);
  EXPECT_TRUE(L->Bof());
  EXPECT_EQ(C->Text(), u"");
  EXPECT_EQ(OrgId(), -1);
  // An open list closes first.
  C->DropDown();
  ASSERT_TRUE(C->ListVisible());
  F->SimulateKey(VK_DELETE);
  EXPECT_FALSE(C->ListVisible());
  EXPECT_EQ(Cleared, 2);
}

// ---- Inside a grid -----------------------------------------------------------------------------

// Any grid of the form can serve as the combo's list: it moves into the combo hidden, takes no
// focus and takes the built-in list's data source; let go, it is back where it was.
TEST_F(LookupComboDbTest, AGridOfTheFormServesAsTheListAndComesBack) {
  auto* G = new TDA_Grid(F);
  G->SetParent(F);
  G->SetBounds(10, 40, 200, 100);
  ASSERT_TRUE(G->Visible());
  C->SetCustomPopup(G);
  EXPECT_EQ(C->GetPopupList(), G);
  EXPECT_EQ(G->ParentCombo(), C);
  EXPECT_EQ(G->Parent(), C);
  EXPECT_FALSE(G->Visible());
  EXPECT_FALSE(G->CanFocus());
  EXPECT_EQ(G->DataSource(), LS);
  // The combo shows the list's rows through the grid it was given.
  C->DropDown();
  EXPECT_TRUE(C->ListVisible());
  C->CloseUp();
  // A data source given to the serving grid is the combo's list source.
  G->SetDataSource(Source);
  EXPECT_EQ(C->DataSource(), Source);
  G->SetDataSource(LS);
  EXPECT_EQ(C->DataSource(), LS);
  EXPECT_EQ(G->DataSource(), LS);
  C->SetCustomPopup(nullptr);
  EXPECT_EQ(G->ParentCombo(), nullptr);
  EXPECT_EQ(G->Parent(), F);
  EXPECT_TRUE(G->Visible());
  EXPECT_TRUE(G->CanFocus());
  EXPECT_NE(C->GetPopupList(), G);
  // A grid freed while it serves leaves the combo with its own list.
  C->SetCustomPopup(G);
  delete G;
  EXPECT_EQ(C->CustomPopup(), nullptr);
  EXPECT_EQ(C->GetPopupList(), C->DefaultPopupList());
}

// The combo's rules hold whichever grid is its list: the same keys through the built-in list and
// through a grid of the form move the lookup row and write the main row only while the combo
// allows changes; read-only or preventing edits, every key leaves both rows where they were.
TEST_F(LookupComboDbTest, TheCombosRulesHoldForTheBuiltInListAndAFormGrid) {
  auto* G = new TDA_Grid(F);
  G->SetParent(F);
  G->SetBounds(10, 40, 200, 100);
  struct Rule {
    const char* What;
    std::function<void(bool)> Set;
  } Rules[] = {
      {"read-only", [this](bool On) { C->SetReadOnly(On); }},
      {"prevents editing", [this](bool On) { C->SetPreventEditing(On); }},
  };
  // Down, Down, Up and Page Down on the closed list, a typed letter, then Delete.
  const auto Script = [this] {
    for (Word K : {VK_DOWN, VK_DOWN, VK_UP, VK_NEXT}) F->SimulateKey(K);
    Type(u"G");
    F->SimulateKey(VK_ESCAPE);
    F->SimulateKey(VK_DELETE);
  };
  for (bool FormGrid : {false, true}) {
    SCOPED_TRACE(FormGrid ? "a grid of the form" : "the built-in list");
    C->SetCustomPopup(FormGrid ? G : nullptr);
    ASSERT_EQ(C->GetPopupList() == G, FormGrid);
    for (const Rule& R : Rules) {
      SCOPED_TRACE(R.What);
      R.Set(true);
      C->SetFocus();
      ASSERT_TRUE(C->Focused());
      Script();
      EXPECT_EQ(OrgId(), 2);
      EXPECT_EQ(Q->State(), dssBrowse);
      EXPECT_EQ(LookupName(), u"Beta");
      R.Set(false);
    }
    // Allowed, the same first key moves the lookup row and the main row takes its key.
    C->SetFocus();
    F->SimulateKey(VK_DOWN);
    EXPECT_EQ(LookupName(), u"Bravo");
    EXPECT_EQ(OrgId(), 3);
    Q->Cancel();
    ASSERT_EQ(LookupName(), u"Beta");
  }
  C->SetCustomPopup(nullptr);
}

TEST_F(LookupComboDbTest, InAGridTheKeysReachTheGridTheListOrTheCombo) {
  auto* G = new TDA_Grid(F);
  G->SetParent(F);
  G->SetBounds(10, 40, 380, 200);
  G->SetDataSource(Source);
  C->SetParent(G);
  // The grid finds the combo for the description column and lays it over that cell.
  EXPECT_EQ(C->DAG_DisplayColumn(), Q->FieldByName(u"ORG_NAME"));
  G->SetFocus();
  for (Integer i = 0; i < G->GetGridFieldCount(); ++i)
    if (G->GetGridFields(i)->FieldName() == u"ORG_NAME") G->SetCol(G->GetGridCol(i));
  F->FlushPaint();
  ASSERT_TRUE(C->Visible());
  ASSERT_TRUE(C->Focused());
  struct Step {
    const char* What;
    Word Key;
    TShiftState Shift;
    int MainId;
    const char16_t* Lookup;
    bool Open;
  } Steps[] = {
      {"a closed list: the grid moves the main row", VK_DOWN, {}, 2, u"", false},
      {"back up", VK_UP, {}, 1, u"Beta", false},
      {"Ctrl+Down opens", VK_DOWN, {ssCtrl}, 1, u"Beta", true},
      {"an open list takes Down", VK_DOWN, {}, 1, u"Bravo", true},
      {"Ctrl+Up closes", VK_UP, {ssCtrl}, 1, u"Bravo", false},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.What);
    F->SimulateKey(S.Key, S.Shift);
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), S.MainId);
    EXPECT_EQ(LookupName(), S.Lookup);
    EXPECT_EQ(C->ListVisible(), S.Open);
  }
  // The combo wants Tab in a grid; Tab hides it and hands the key and the focus to the grid.
  TWMGetDlgCode Code;
  C->Perform(Code);
  EXPECT_TRUE(Code.Result & DLGC_WANTTAB);
  const Integer Col = G->Col();
  F->SimulateKey(VK_TAB);
  EXPECT_FALSE(C->Visible());
  EXPECT_TRUE(G->Focused());
  EXPECT_NE(G->Col(), Col);
}

// A combo shown over its cell belongs to that cell while the grid has the focus: the focus
// leaving the grid hides it, and so does another cell becoming current, which takes the focus
// from the combo to the grid; back on its column the combo shows again.
TEST_F(LookupComboDbTest, AComboInACellHidesWhenItsCellLosesTheFocus) {
  auto* G = new TDA_Grid(F);
  G->SetParent(F);
  G->SetBounds(10, 40, 380, 200);
  G->SetDataSource(Source);
  C->SetParent(G);
  Integer NameCol = -1;
  for (Integer i = 0; i < G->GetGridFieldCount(); ++i)
    if (G->GetGridFields(i)->FieldName() == u"ORG_NAME") NameCol = G->GetGridCol(i);
  ASSERT_GE(NameCol, 0);
  const auto OnTheCombosColumn = [&] {
    G->SetFocus();
    G->SetCol(NameCol);
    F->FlushPaint();
    ASSERT_TRUE(C->Visible());
    ASSERT_TRUE(C->Focused());
  };
  OnTheCombosColumn();
  Other->SetFocus();
  EXPECT_TRUE(Other->Focused());
  EXPECT_FALSE(C->Visible());
  F->FlushPaint();
  EXPECT_FALSE(C->Visible());

  OnTheCombosColumn();
  G->SetCol(NameCol == G->FixedCols() ? NameCol + 1 : G->FixedCols());
  EXPECT_FALSE(C->Visible());
  EXPECT_TRUE(G->Focused());
  F->FlushPaint();
  EXPECT_FALSE(C->Visible());
  G->SetCol(NameCol);
  F->FlushPaint();
  EXPECT_TRUE(C->Visible());
}

// The combo over its cell takes the cell's look through the grid's cell properties alone: on a
// selected row (which only colours the cell and makes it bold) it keeps its own font size.
TEST_F(LookupComboDbTest, AComboInACellTakesOnlyWhatTheCellPropertiesSet) {
  auto* G = new TDA_Grid(F);
  G->SetParent(F);
  G->SetBounds(10, 40, 380, 200);
  G->SetDataSource(Source);
  C->SetParent(G);
  C->Font()->SetHeight(-17);
  ASSERT_NE(G->Font()->Height(), -17);
  Q->SetSelected(Q->GetRowNum(), true);
  G->SetFocus();
  for (Integer i = 0; i < G->GetGridFieldCount(); ++i)
    if (G->GetGridFields(i)->FieldName() == u"ORG_NAME") G->SetCol(G->GetGridCol(i));
  F->FlushPaint();
  ASSERT_TRUE(C->Visible());
  EXPECT_EQ(C->Font()->Height(), -17);
  EXPECT_TRUE(C->Font()->Style().Contains(fsBold));
  EXPECT_EQ(C->Font()->Color(), clHighlightText);
}

// A lookup column asking for its control (as a required-field check does) reaches the grid
// serving as the combo's list: the grid's current column moves to it, and the combo takes the
// focus for its display column.
TEST_F(LookupComboDbTest, AListColumnAskingForItsControlMovesTheListAndFocusesTheCombo) {
  auto* G = new TDA_Grid(F);
  G->SetParent(F);
  G->SetBounds(10, 40, 200, 100);
  C->SetCustomPopup(G);
  Integer NameCol = -1;
  for (Integer i = 0; i < G->GetGridFieldCount(); ++i)
    if (G->GetGridFields(i)->FieldName() == u"NAME") NameCol = G->GetGridCol(i);
  ASSERT_GE(NameCol, 0);
  G->SetCol(NameCol == G->FixedCols() ? NameCol + 1 : G->FixedCols());
  Other->SetFocus();
  L->FieldByName(u"NAME")->FocusControl();
  EXPECT_EQ(G->Col(), NameCol);
  EXPECT_TRUE(C->Focused());
  C->SetCustomPopup(nullptr);
}

}  // namespace

// Whichever grid serves as the list, it only chooses rows: Down on the lookup's last row with the
// list closed appends no row to the lookup dataset (which would write an empty key into the main
// row), and a press on a row of the open list chooses it and closes the list.
TEST_F(LookupComboDbTest, AnyListOnlyChoosesRowsAndClosesOnAPress) {
  auto* G = new TDA_Grid(F);
  G->SetParent(F);
  G->SetBounds(10, 40, 200, 100);
  for (bool FormGrid : {false, true}) {
    SCOPED_TRACE(FormGrid ? "a grid of the form" : "the built-in list");
    C->SetCustomPopup(FormGrid ? G : nullptr);
    C->SetFocus();
    ASSERT_TRUE(C->Focused());
    L->Last();
    ASSERT_EQ(OrgId(), 11);
    F->SimulateKey(VK_DOWN);
    EXPECT_EQ(L->State(), dssBrowse);
    EXPECT_EQ(OrgId(), 11);
    Q->Cancel();
    ASSERT_EQ(LookupName(), u"Beta");

    C->DropDown();
    ASSERT_TRUE(C->ListVisible());
    TDA_CustomGrid* List = C->GetPopupList();
    ASSERT_EQ(List == G, FormGrid);
    // Beta is the second row, so the list shows from the first: the third row is Bravo.
    const TRect Cell = List->CellRect(List->FixedCols(), List->FixedRows() + 2);
    C->PopupHost()->SimulateClick(List, Cell.Left + 5, (Cell.Top + Cell.Bottom) / 2);
    EXPECT_FALSE(C->ListVisible());
    EXPECT_EQ(LookupName(), u"Bravo");
    EXPECT_EQ(OrgId(), 3);
    EXPECT_TRUE(C->Focused());
    Q->Cancel();
  }
  C->SetCustomPopup(nullptr);
}

// A control character the search does not take (Ctrl+A) goes on to the grid the combo sits in,
// also with a buffered lookup dataset; typed letters stay the combo's search.
TEST_F(LookupComboDbTest, InAGridAControlCharacterReachesTheGrid) {
  auto* G = new TDA_Grid(F);
  G->SetParent(F);
  G->SetBounds(10, 40, 380, 200);
  G->SetDataSource(Source);
  C->SetParent(G);
  std::u16string Seen;
  G->SetOnKeyPress([&](TObject*, Char& Key) { Seen += Key; });
  ASSERT_NE(dynamic_cast<TDA_BDataset*>(L), nullptr);
  Char Key = 1;
  C->Perform(WM_CHAR, Key);
  EXPECT_EQ(Seen, std::u16string(1, Char(1)));
  Key = u'G';
  C->Perform(WM_CHAR, Key);
  EXPECT_EQ(Seen, std::u16string(1, Char(1)));
  EXPECT_EQ(C->SearchText(), u"G");
}
