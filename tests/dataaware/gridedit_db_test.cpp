// The data grid's cell editor over an embedded database, offscreen: its style per column (no
// button, ellipsis, date) and the read-only blob, the automatic button on entering a cell, the
// button keys, caret-edge column moves over hidden columns, Ctrl+Delete, the separators and
// character checks and cases, and Esc.
#include <gtest/gtest.h>

#include <QTimer>

#include <string>
#include <vector>

#include "DAD_MemoEdit.h"
#include "DA_Database.h"
#include "DA_Grid.h"
#include "DA_GridInplaceEdit.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "Edits.h"
#include "EmbeddedDatabase.h"
#include "FormatSettings.h"
#include "Forms.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "ImgList.h"
#include "Threads.h"

namespace {

std::string Script() {
  return "CREATE TABLE E (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER,"
         " PRICE NUMERIC(9,2), BORN DATE, STAMP TIMESTAMP, LONGTEXT VARCHAR(2000),"
         " NOTE BLOB SUB_TYPE 1);"
         "INSERT INTO E VALUES (1, 'alpha', 5, 1.5, '2020-01-02', '2020-01-02 10:00:00',"
         " 'long', 'memo');"
         "INSERT INTO E VALUES (2, 'beta', 6, 2.5, '2021-03-04', '2021-03-04 11:00:00',"
         " 'long 2', 'memo 2');";
}

// Data column indexes of the query below.
enum { cID, cNAME, cQTY, cPRICE, cBORN, cSTAMP, cLONGTEXT, cNOTE };

class TEditGrid : public TDA_Grid {
public:
  using TDA_Grid::TDA_Grid;
  using TDA_CustomGrid::DatePickChange;
  using TDA_CustomGrid::FEditLinkAutoClicked;
  using TDA_CustomGrid::FEditMask;
  using TDA_CustomGrid::FEditText;
  using TDA_CustomGrid::SetEditText;
  using TDA_CustomGrid::SysUpdateData;
  std::vector<std::string> Log;
  bool InsideAuto = false;
  // Off: the button and the tab keys run the grid's own handling instead of only being logged.
  bool LogOnly = true;

  void EditButtonClick() override {
    InsideAuto = FEditLinkAutoClicked;
    Log.push_back("button " + std::to_string(GetDataCol(Col())));
    if (!LogOnly) TDA_Grid::EditButtonClick();
  }
  void KeyDown(Word& Key, TShiftState Shift) override {
    if (Key == VK_DELETE || (Key == VK_TAB && !LogOnly)) {
      const std::string Name = Key == VK_DELETE ? "delete" : "tab";
      Log.push_back(Name + (Shift.Empty() ? "" : "+shift"));
      Key = 0;
      return;
    }
    TDA_Grid::KeyDown(Key, Shift);
  }
};

class GridEditDbTest : public testsupport::EmbeddedSessionTest {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Application->Initialize();
    SavedFormat = FormatSettings;
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db);
    Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(
        u"SELECT ID, NAME, QTY, PRICE, BORN, STAMP, LONGTEXT, NOTE FROM E ORDER BY ID");
    Q->KeyLinks()->SetText(u"E.ID");
    Q->SetRequestLive(true);
    Source = new TDA_DataSource(Session);
    Source->SetDataset(Q);
    F = new TForm(nullptr);
    F->SetBounds(0, 0, 900, 300);
    G = new TEditGrid(F);
    G->SetParent(F);
    G->SetBounds(10, 10, 880, 200);
    G->SetOptions(G->Options() + TGridOptions{goEditing});
    F->Show();
    Q->Prepare();
    Q->Open();
    G->SetDataSource(Source);
    F->FlushPaint();
    G->SetFocus();
  }
  void TearDown() override {
    delete F;
    FormatSettings = SavedFormat;
    EmbeddedSessionTest::TearDown();
  }
  // Opens the editor on data column Index of the current row.
  TDA_GridInplaceEdit* EditAt(Integer Index) {
    G->SetEditorMode(false);
    G->SetCol(G->GetGridCol(Index));
    G->SetEditorMode(true);
    auto* E = dynamic_cast<TDA_GridInplaceEdit*>(G->InplaceEditor());
    EXPECT_NE(E, nullptr) << "the grid's editor is the data grid's own";
    return E;
  }
  Integer TextRight(TDA_GridInplaceEdit* E) {
    TRect R;
    TEMRect Get{.Msg = EM_GETRECT, .Rect = &R};
    E->Perform(Get);
    return R.Right;
  }
  String Typed(TDA_GridInplaceEdit* E, Char Ch) {
    E->SelectAll();
    E->Perform(WM_CHAR, Ch, 0);
    return E->Text();
  }

  TFormatSettings SavedFormat;
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
  TDA_Query* Q = nullptr;
  TDA_DataSource* Source = nullptr;
  TForm* F = nullptr;
  TEditGrid* G = nullptr;
};

TEST_F(GridEditDbTest, StyleFollowsColumnEditLinksAndAutoSetting) {
  struct Case {
    const char* Name;
    Integer Column;
    const char16_t* EditLinks;
    bool Auto;
    TDA_EditStyle Style;
    bool ReadOnly;
  };
  const Case Cases[] = {
      {"plain text", cNAME, u"", true, esNormal, false},
      {"date-only column", cBORN, u"", false, esDate, false},
      {"timestamp is not date-only", cSTAMP, u"", true, esNormal, false},
      {"long text without auto", cLONGTEXT, u"", false, esNormal, false},
      {"long text with auto stays editable", cLONGTEXT, u"", true, esEdit, false},
      {"memo without auto", cNOTE, u"", false, esNormal, true},
      {"memo with auto is read-only", cNOTE, u"", true, esEdit, true},
      {"listed without a value", cNAME, u"NAME=", false, esEdit, false},
      {"listed with a date value", cNAME, u"NAME= date", false, esDate, false},
      {"listed with another value", cQTY, u"QTY=calc", false, esEdit, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    G->EditLinks()->SetText(C.EditLinks);
    G->SetEditLinksAuto(C.Auto);
    TDA_GridInplaceEdit* E = EditAt(C.Column);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->EditStyle(), C.Style);
    EXPECT_EQ(E->ReadOnly(), C.ReadOnly);
    // The text stops before the button, which takes the right edge.
    const Integer Plain = E->Width() - 2;
    EXPECT_EQ(TextRight(E), C.Style == esNormal ? Plain : Plain - E->ButtonWidth());
    EXPECT_EQ(E->ButtonRect(), (TRect{E->Width() - E->ButtonWidth(), 0, E->Width(), E->Height()}));
  }
}

TEST_F(GridEditDbTest, EnteringAButtonCellPressesItOnlyWithTheOption) {
  G->SetEditLinksAuto(true);
  struct Case {
    const char* Name;
    bool Option;
    Integer Column;
    bool Clicked;
  };
  const Case Cases[] = {
      {"memo with the option", true, cNOTE, true},
      {"memo without the option", false, cNOTE, false},
      {"date button is never pressed on entry", true, cBORN, false},
      {"no button", true, cNAME, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    G->Log.clear();
    G->SetNavigateOptions(C.Option ? TDA_Grid_NavOptions{gnOnEditDoEditClick}
                                   : TDA_Grid_NavOptions{});
    TDA_GridInplaceEdit* E = EditAt(C.Column);
    ASSERT_NE(E, nullptr);
    Application->ProcessMessages();
    EXPECT_EQ(G->Log.size(), C.Clicked ? 1u : 0u);
    if (C.Clicked) {
      EXPECT_TRUE(G->InsideAuto) << "the click knows it is the automatic one";
      EXPECT_FALSE(G->EditorMode()) << "the grid hides the editor after the automatic click";
    }
    EXPECT_FALSE(G->FEditLinkAutoClicked);
  }
}

TEST_F(GridEditDbTest, ButtonKeysCtrlDeleteAndTheKeyEvent) {
  G->SetEditLinksAuto(true);
  struct Case {
    const char* Name;
    Integer Column;
    Word Key;
    TShiftState Shift;
    std::vector<std::string> Log;
  };
  const Case Cases[] = {
      {"Ctrl+Enter on the memo button", cNOTE, VK_RETURN, {ssCtrl}, {"button 7"}},
      {"Alt+Down on the date button", cBORN, VK_DOWN, {ssAlt}, {"button 4"}},
      {"Ctrl+Enter without a button", cNAME, VK_RETURN, {ssCtrl}, {}},
      {"Ctrl+Shift+Enter is not the button key", cNOTE, VK_RETURN, {ssCtrl, ssShift}, {}},
      {"Ctrl+Delete deletes the row as plain Delete", cNAME, VK_DELETE, {ssCtrl}, {"delete"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_GridInplaceEdit* E = EditAt(C.Column);
    ASSERT_NE(E, nullptr);
    ASSERT_TRUE(E->Focused());
    G->Log.clear();
    F->SimulateKey(C.Key, C.Shift);
    EXPECT_EQ(G->Log, C.Log);
  }
  // The grid's key event comes first; clearing the key ends the handling.
  Integer Seen = 0;
  G->SetOnInplaceEditKeyDown([&](TObject* Sender, Word& Key, TShiftState) {
    EXPECT_EQ(Sender, G->InplaceEditor());
    ++Seen;
    Key = 0;
  });
  EditAt(cNOTE);
  G->Log.clear();
  F->SimulateKey(VK_RETURN, {ssCtrl});
  EXPECT_EQ(Seen, 1);
  EXPECT_TRUE(G->Log.empty());
}

TEST_F(GridEditDbTest, AClickOnTheButtonAreaPressesIt) {
  G->SetEditLinksAuto(true);
  struct Case {
    const char* Name;
    Integer Column;
    bool OnButton;
    bool Clicked;
  };
  const Case Cases[] = {
      {"on the memo button", cNOTE, true, true},
      {"on the memo's text", cNOTE, false, false},
      {"the same place without a button", cNAME, true, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_GridInplaceEdit* E = EditAt(C.Column);
    ASSERT_NE(E, nullptr);
    G->Log.clear();
    const Integer X = C.OnButton ? E->Width() - E->ButtonWidth() / 2 : 3;
    F->SimulateMouseDown(E, X, E->Height() / 2);
    EXPECT_EQ(E->Tracking(), C.Clicked);
    EXPECT_EQ(E->Pressed(), C.Clicked);
    F->SimulateMouseUp(E, X, E->Height() / 2);
    EXPECT_FALSE(E->Tracking());
    EXPECT_FALSE(E->Pressed());
    EXPECT_EQ(G->Log.size(), C.Clicked ? 1u : 0u);
  }
}

TEST_F(GridEditDbTest, CaretEdgesMoveToVisibleNeighbourColumns) {
  G->SetColWidths(G->GetGridCol(cQTY), 0);  // hidden
  struct Case {
    const char* Name;
    Integer From;
    Word Key;
    Integer SelStart, SelLength;  // -1: the end of the text
    Integer To;
  };
  const Case Cases[] = {
      {"Right at the end skips the hidden column", cNAME, VK_RIGHT, -1, 0, cPRICE},
      {"Left at the start skips it back", cPRICE, VK_LEFT, 0, 0, cNAME},
      {"Left inside the text stays", cPRICE, VK_LEFT, 1, 0, cPRICE},
      {"Right before the end stays", cNAME, VK_RIGHT, 1, 0, cNAME},
      {"Right with a selection stays", cNAME, VK_RIGHT, 0, 2, cNAME},
      {"Left at the first column stays", cID, VK_LEFT, 0, 0, cID},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_GridInplaceEdit* E = EditAt(C.From);
    ASSERT_NE(E, nullptr);
    E->SetSelStart(C.SelStart < 0 ? static_cast<Integer>(E->Text().size()) : C.SelStart);
    E->SetSelLength(C.SelLength);
    F->SimulateKey(C.Key);
    EXPECT_EQ(G->GetDataCol(G->Col()), C.To);
    EXPECT_TRUE(G->EditorMode());
    if (C.To != C.From && C.Key == VK_RIGHT) {
      EXPECT_EQ(G->InplaceEditor()->SelStart(), 0) << "the caret starts at the text's start";
    }
  }
}

namespace {
int Beeps = 0;
}  // namespace

// Every typed character meets the column's filter in the cell editor, as in the edit box: a
// refused one beeps and is dropped, a Czech letter (above 255 in UTF-16) included.
TEST_F(GridEditDbTest, SeparatorsValidCharactersAndCase) {
  FormatSettings.DecimalSeparator = u',';
  FormatSettings.DateSeparator = u'.';
  FormatSettings.TimeSeparator = u':';
  const TBeepHook OldHook = SetBeepHook([] { ++Beeps; });
  auto Restore = OnScopeExit([OldHook] { SetBeepHook(OldHook); });
  struct Case {
    const char* Name;
    Integer Column;
    TDA_CharCase CharCase;
    Char Key;
    const char16_t* Result;  // the text after typing over the whole cell (none: unchanged)
    int Beeps;
  };
  const Case Cases[] = {
      {"point in a number becomes the decimal comma", cPRICE, ccNormal, u'.', u",", 0},
      {"comma in a number stays", cPRICE, ccNormal, u',', u",", 0},
      {"comma in a timestamp becomes the time separator", cSTAMP, ccNormal, u',', u":", 0},
      {"the date separator in a timestamp stays", cSTAMP, ccNormal, u'.', u".", 0},
      {"a letter in an integer is dropped", cQTY, ccNormal, u'x', u"6", 1},
      {"a Czech letter in an integer is dropped", cQTY, ccNormal, u'\u010D', u"6", 1},
      {"a Czech letter in a timestamp is dropped", cSTAMP, ccNormal, u'\u0161', nullptr, 1},
      {"a digit in an integer is kept", cQTY, ccNormal, u'7', u"7", 0},
      {"upper case", cNAME, ccUpperCase, u'q', u"Q", 0},
      {"upper case of a Czech letter", cNAME, ccUpperCase, u'\u010D', u"\u010C", 0},
      {"lower case", cNAME, ccLowerCase, u'Q', u"q", 0},
      {"proper case over the whole text", cNAME, ccProperCase, u'q', u"Q", 0},
      {"first upper case of a filled cell", cNAME, ccFirstUpperCase, u'q', u"q", 0},
  };
  Q->Next();  // the second row: QTY 6
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    G->GetGridFields(C.Column)->SetCharCase(C.CharCase);
    TDA_GridInplaceEdit* E = EditAt(C.Column);
    ASSERT_NE(E, nullptr);
    Beeps = 0;
    const String Before = E->Text();
    EXPECT_EQ(Typed(E, C.Key), C.Result ? String(C.Result) : Before);
    EXPECT_EQ(Beeps, C.Beeps);
    E->Perform(WM_CHAR, 27, 0);
  }
  // The grid's event may overrule the column.
  G->SetOnIsValidChar([](TObject*, Char& Key, bool& Valid) { Valid = Key == u'x'; });
  TDA_GridInplaceEdit* E = EditAt(cQTY);
  EXPECT_EQ(Typed(E, u'x'), String(u"x"));
  EXPECT_EQ(Typed(E, u'8'), String(u"x")) << "a refused digit leaves the text as it was";
}

TEST_F(GridEditDbTest, EscRestoresTheStartingTextAndSelectsIt) {
  TDA_GridInplaceEdit* E = EditAt(cNAME);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->Text(), String(u"alpha"));
  E->SetSelStart(5);
  E->Perform(WM_CHAR, u'z', 0);
  ASSERT_EQ(E->Text(), String(u"alphaz"));
  E->Perform(WM_CHAR, 27, 0);
  EXPECT_EQ(E->Text(), String(u"alpha"));
  EXPECT_EQ(E->SelStart(), 0);
  EXPECT_EQ(E->SelLength(), 5);
}

// The button opens the date picker on a date editor (on the column's date, today for NULL; a
// second press closes it), else the grid's event, else the memo dialog for text with the
// automatic setting, else nothing.
TEST_F(GridEditDbTest, ButtonOpensPickerEventOrMemoDialog) {
  G->LogOnly = false;
  G->SetEditLinksAuto(true);
  Integer Dialogs = 0;
  const auto CountDialogs = [&] {
    QTimer::singleShot(0, [&] {
      for (Integer i = 0; i < G->ComponentCount(); ++i)
        if (auto* D = dynamic_cast<TdlgDAMemoEdit*>(G->Components(i)); D && D->Visible()) {
          ++Dialogs;
          D->SetModalResult(mrCancel);
        }
    });
  };
  struct Case {
    const char* Name;
    Integer Column;
    bool Event;
    bool Picker, Dialog, EventRan;
  };
  const Case Cases[] = {
      {"date column opens the picker", cBORN, false, true, false, false},
      {"date column ignores the event", cBORN, true, true, false, false},
      {"memo opens the dialog", cNOTE, false, false, true, false},
      {"long text opens the dialog", cLONGTEXT, false, false, true, false},
      {"the event replaces the dialog", cNOTE, true, false, false, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    bool EventRan = false;
    G->SetOnEditButtonClick(C.Event ? TNotifyEvent([&](TObject*) { EventRan = true; })
                                    : TNotifyEvent());
    TDA_GridInplaceEdit* E = EditAt(C.Column);
    ASSERT_NE(E, nullptr);
    Dialogs = 0;
    CountDialogs();
    G->EditButtonClick();
    Application->ProcessMessages();
    EXPECT_EQ(Dialogs, C.Dialog ? 1 : 0);
    EXPECT_EQ(EventRan, C.EventRan);
    EXPECT_EQ(G->DatePick() && G->DatePick()->IsActive(), C.Picker);
    if (C.Picker) {
      EXPECT_EQ(G->DatePick()->Owner(), G);
      EXPECT_EQ(G->DatePick()->Date(), EncodeDate(2020, 1, 2));
      G->EditButtonClick();
      EXPECT_FALSE(G->DatePick()->IsActive()) << "a second press closes the calendar";
    }
  }
  Q->Edit();
  G->GetGridFields(cBORN)->Clear();
  EditAt(cBORN);
  G->EditButtonClick();
  EXPECT_EQ(G->DatePick()->Date(), ::Date()) << "an empty date opens on today";
  G->DatePick()->HideCalendar();
  Q->Cancel();
}

TEST_F(GridEditDbTest, DatePickResultsWriteTheColumn) {
  struct Case {
    const char* Name;
    TDatePickResult Result;
    bool ReadOnly;
    bool Null;
    TDateTime After;  // the column's date afterwards (when not NULL)
  };
  const TDateTime Stored = EncodeDate(2020, 1, 2), Picked = EncodeDate(2024, 5, 6);
  const Case Cases[] = {
      {"OK writes the picked date", dpOK, false, false, Picked},
      {"Clear empties the column", dpClear, false, true, 0},
      {"no changes writes nothing", dpNoChanges, false, false, Stored},
      {"a read-only column is not written", dpOK, true, false, Stored},
  };
  G->LogOnly = false;
  TDA_Column* Born = G->GetGridFields(cBORN);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Born->SetForceControlsReadOnly(C.ReadOnly);
    EditAt(cBORN);
    G->EditButtonClick();
    ASSERT_NE(G->DatePick(), nullptr);
    G->DatePick()->SetDate(Picked);
    G->DatePickChange(G->DatePick(), C.Result);
    EXPECT_FALSE(G->DatePick()->IsActive());
    EXPECT_EQ(Born->IsNull(), C.Null);
    if (!C.Null) {
      EXPECT_EQ(Born->GetAsDate(), C.After);
    }
    EXPECT_FALSE(G->EditorMode()) << "the editor closes after the picker";
    if (Q->State() == dssEdit) Q->Cancel();
  }
  Born->SetForceControlsReadOnly(false);
}

// The memo dialog: its caption and binding, and the modal result moving to the next or the
// previous column (OK and Cancel only with the editor always shown and the automatic button).
TEST_F(GridEditDbTest, MemoDialogResultsMoveOn) {
  G->LogOnly = false;
  G->SetEditLinksAuto(true);
  G->GetGridFields(cNOTE)->SetDisplayLabel(u"Poznámka");
  struct Case {
    const char* Name;
    TModalResult Result;
    bool Always;
    std::vector<std::string> Log;
  };
  const Case Cases[] = {
      {"Tab", mrYes, false, {"button 7", "tab"}},
      {"Shift+Tab", mrNo, false, {"button 7", "tab+shift"}},
      {"OK stays", mrOk, false, {"button 7"}},
      {"Cancel stays", mrCancel, false, {"button 7"}},
      {"OK moves on with the editor always shown", mrOk, true, {"button 7", "tab"}},
      {"Cancel moves back with the editor always shown", mrCancel, true, {"button 7", "tab+shift"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    G->SetNavigateOptions({});
    G->SetAlwaysShowEditor(C.Always);
    EditAt(cNOTE);
    Application->ProcessMessages();
    G->SetNavigateOptions({gnOnEditDoEditClick, gnMemoEditTabExits});
    G->Log.clear();
    TdlgDAMemoEdit* Seen = nullptr;
    QTimer::singleShot(0, [&] {
      for (Integer i = 0; i < G->ComponentCount(); ++i)
        if (auto* D = dynamic_cast<TdlgDAMemoEdit*>(G->Components(i)); D && D->Visible()) {
          Seen = D;
          EXPECT_EQ(D->Caption(), u"Poznámka");
          EXPECT_EQ(D->meMemo->DataSource(), Source);
          EXPECT_EQ(D->meMemo->DataField(), u"NOTE");
          EXPECT_TRUE(D->TabExits());
          D->SetModalResult(C.Result);
        }
    });
    G->EditButtonClick();
    // Entering the cell again must not press the button by itself.
    G->SetNavigateOptions({});
    Application->ProcessMessages();
    EXPECT_NE(Seen, nullptr);
    EXPECT_EQ(G->Log, C.Log);
  }
  G->SetAlwaysShowEditor(false);
}

// The grid's editing events: the mask and the text the editor gets, and every change.
TEST_F(GridEditDbTest, EditEventsOnTheGridsOwnPath) {
  std::vector<String> Changes;
  G->SetOnGetEditMask([](TObject*, Integer, Integer, String& Mask) { Mask = u">LLLLLL;1;_"; });
  G->SetOnGetEditText([](TObject*, Integer, Integer, String& Text) { Text = Text + u"x"; });
  G->SetOnSetEditText([&](TObject* Sender, Integer, Integer, const String& Value) {
    EXPECT_EQ(Sender, G);
    Changes.push_back(Value);
  });
  TDA_GridInplaceEdit* E = EditAt(cNAME);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->EditMask(), u">LLLLLL;1;_");
  EXPECT_EQ(E->Text(), u"ALPHAX") << "the event's text under the event's mask";
  EXPECT_EQ(G->FEditText, u"alpha") << "the grid keeps the column's own text";
  E->SetSelStart(0);
  E->SetSelLength(0);
  E->Perform(WM_CHAR, u'b', 0);
  ASSERT_FALSE(Changes.empty());
  EXPECT_EQ(Changes.back(), E->Text());
}

// An image list freed while the editor is open: the grid forgets it and redraws its editor from
// the list's destructor, so a cell-look handler that fails there goes to the exception boundary
// with the grid as the sender, not out of the destructor.
TEST_F(GridEditDbTest, AFreedImageListReportsAHandlerFailingAsTheEditorIsRedrawn) {
  std::vector<TObject*> Senders;
  const TExceptionBoundaryHandler Kept = ExceptionBoundaryHandler();
  SetExceptionBoundaryHandler([&](TObject* Sender) { Senders.push_back(Sender); });
  auto Restore = OnScopeExit([&] { SetExceptionBoundaryHandler(Kept); });
  auto* Images = new TCustomImageList(16, 16);
  G->SetImageList(Images);
  ASSERT_NE(EditAt(cNAME), nullptr);
  bool Refuse = false;
  G->SetOnGetCellProps([&](TObject*, Integer, Integer, TGridDrawState, TColor&, TFont*) {
    if (Refuse) throw Exception(u"cell look refused");
  });
  Refuse = true;
  delete Images;
  Refuse = false;
  EXPECT_EQ(G->ImageList(), nullptr);
  ASSERT_FALSE(Senders.empty()) << "the handler ran and its failure was reported";
  EXPECT_EQ(Senders.front(), G);
}

// The editor takes the look its cell has as the row's state changes: the first character typed
// puts the row in edit, and the cell under the editor turns the editing colour with the rest of
// the row, not only on the next cell move; back in browse it follows again.
TEST_F(GridEditDbTest, TypingGivesTheEditorItsCellsNewLook) {
  Q->SetColorScheme(true);
  G->SetCurrentRowColor(clAqua);
  G->CurrentRowFont()->SetStyle(TFontStyles{fsItalic});
  const auto CellLook = [this](TFont& Font) {
    TColor Color = G->Color();
    Font.Assign(G->Font());
    G->GetCellProps(G->Col(), G->Row(), &Font, Color, TGridDrawState{gdFocused});
    return Color;
  };
  TDA_GridInplaceEdit* E = EditAt(cNAME);
  ASSERT_NE(E, nullptr);
  TFont Browse;
  EXPECT_EQ(E->Color(), clAqua);
  EXPECT_EQ(CellLook(Browse), clAqua);
  EXPECT_TRUE(E->Font()->Style().Contains(fsItalic));
  E->SetSelStart(0);
  E->SetSelLength(0);
  E->Perform(WM_CHAR, u'b', 0);
  ASSERT_EQ(Q->State(), dssEdit);
  TFont Editing;
  const TColor Expected = CellLook(Editing);
  ASSERT_NE(Expected, clAqua) << "the edited row has a colour of its own";
  EXPECT_EQ(E->Color(), Expected);
  EXPECT_EQ(E->Font()->Style(), Editing.Style());
  EXPECT_EQ(E->Font()->Color(), Editing.Color());
  EXPECT_EQ(E->Text(), u"balpha") << "the refresh keeps what was typed";
  Q->Cancel();
  EXPECT_EQ(E->Color(), clAqua);
  EXPECT_TRUE(E->Font()->Style().Contains(fsItalic));
}

// A change of a masked text counts only when the mask shows it differently; the write-back
// takes the text as a literal-keeping mask shows it, and nothing typed as an empty value.
TEST_F(GridEditDbTest, MaskedTextComparedAndWrittenAsShown) {
  struct Case {
    const char* Name;
    const char16_t* Mask;
    const char16_t* Old;
    const char16_t* New;
    bool Changed;
    const char16_t* Written;  // NAME after the write-back (changed cases)
  };
  const Case Cases[] = {
      {"same digits under the mask", u"99-99;1;_", u"12-34", u"1234", false, nullptr},
      {"other digits", u"99-99;1;_", u"12-34", u"1235", true, u"12-35"},
      {"nothing typed writes empty", u"99-99;1;_", u"12-34", u"", true, u""},
      {"without a mask the texts differ", u"", u"12-34", u"1234", true, u"1234"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String Mask = C.Mask;
    G->SetOnGetEditMask([Mask](TObject*, Integer, Integer, String& M) { M = Mask; });
    TDA_GridInplaceEdit* E = EditAt(cNAME);
    ASSERT_NE(E, nullptr);
    G->DataLink()->SetControlIsModified(false);
    G->FEditText = C.Old;
    G->SetEditText(G->Col(), G->Row(), C.New);
    EXPECT_EQ(G->DataLink()->ControlIsModified(), C.Changed);
    EXPECT_EQ(G->FEditText, String(C.Changed ? C.New : C.Old));
    if (C.Changed) {
      EXPECT_EQ(G->FEditMask, Mask);
      E->SetModified(true);
      G->SysUpdateData();
      EXPECT_EQ(G->GetGridFields(cNAME)->AsString(), String(C.Written));
    }
    if (Q->State() == dssEdit) Q->Cancel();
  }
}

}  // namespace

// The calendar opened from a date cell takes its keys while it shows, though the focus stays in
// the cell editor: Right moves a day on, Page Down a month, Esc closes it untouched, Enter takes
// the date into the column, Delete clears it; letters type nothing meanwhile.
TEST_F(GridEditDbTest, TheOpenCalendarTakesTheKeys) {
  G->LogOnly = false;
  TDA_Column* Born = G->GetGridFields(cBORN);
  struct Case {
    const char* Name;
    std::vector<Word> Keys;
    bool Open;
    bool Null;
    TDateTime After;
  };
  const Case Cases[] = {
      {"Right, Esc", {VK_RIGHT, VK_ESCAPE}, false, false, EncodeDate(2020, 1, 2)},
      {"Right, Page Down, A", {VK_RIGHT, VK_NEXT, 'A'}, true, false, EncodeDate(2020, 1, 2)},
      {"Right, Enter", {VK_RIGHT, VK_RETURN}, false, false, EncodeDate(2020, 1, 3)},
      {"Page Down, Enter", {VK_NEXT, VK_RETURN}, false, false, EncodeDate(2020, 2, 2)},
      {"Delete", {VK_DELETE}, false, true, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_GridInplaceEdit* E = EditAt(cBORN);
    ASSERT_NE(E, nullptr);
    E->SetFocus();
    const String Before = E->Text();
    F->SimulateKey(VK_RETURN, {ssCtrl});
    ASSERT_TRUE(G->DatePick() && G->DatePick()->IsActive());
    for (Word K : C.Keys) F->SimulateKey(K);
    EXPECT_EQ(G->DatePick()->IsActive(), C.Open);
    if (C.Open) {
      EXPECT_EQ(G->DatePick()->Date(), EncodeDate(2020, 2, 3));
      EXPECT_EQ(E->Text(), Before) << "a letter went to the editor";
      G->DatePick()->HideCalendar();
    }
    EXPECT_EQ(Born->IsNull(), C.Null);
    if (!C.Null) EXPECT_EQ(Born->GetAsDate(), C.After);
    G->SetEditorMode(false);
    if (Q->State() != dssBrowse) Q->Cancel();
  }
}
