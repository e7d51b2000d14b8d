// The user-interface services and the database dialogs offscreen: the colour helpers and the
// default schemes, the pieces of the update-conflict question as tables, the error dialog's
// position finder as a table and its pages and caret, login, prompt and abort round trips
// through the modal dialogs, the fetch and timer handlers, and the unit that installs the
// handler only where none is set, and every graphic kind of the window layer through the
// handler's streams and a blob column.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../dataaccess/support/columns_testutil.h"
#include "BitmapFormats.h"
#include "DAD_CancelQuery.h"
#include "DAD_DialogsConsts.h"
#include "DAD_Error.h"
#include "DAD_Login.h"
#include "DA_ColumnBlob.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_LogFiles.h"
#include "DA_VCL.h"
#include "DA_VCLConsts.h"
#include "ExceptionText.h"
#include "Forms.h"
#include "Guards.h"
#include "StdCtrls.h"
#include "StringLists.h"
#include "Units.h"

namespace {

// Runs Action on the modal form once its loop runs.
void OnModal(std::function<void(TCustomForm*)> Action) {
  QTimer::singleShot(0, [Action] { Action(Screen->ActiveForm()); });
}

// The button of a form with that caption, or none.
TButton* ButtonOf(TCustomForm* F, const String& Caption) {
  for (Integer I = 0; I < F->ComponentCount(); ++I)
    if (auto* B = dynamic_cast<TButton*>(F->Components(I)); B && B->Caption() == Caption) return B;
  return nullptr;
}

std::vector<String> Captions(TCustomForm* F) {
  std::vector<String> Out;
  for (Integer I = 0; I < F->ComponentCount(); ++I)
    if (auto* B = dynamic_cast<TButton*>(F->Components(I))) Out.push_back(B->Caption());
  return Out;
}

TEST(ServicesColors, EncodeDecodeAndBrightness) {
  struct TCase {
    Byte R, G, B;
    TColor Encoded;
    Integer Brightness;
  };
  for (const TCase& C : {TCase{0, 0, 0, 0x000000, 0}, TCase{255, 255, 255, 0xFFFFFF, 255},
                         TCase{128, 128, 128, 0x808080, 128}, TCase{255, 0, 0, 0x0000FF, 76},
                         TCase{0, 255, 0, 0x00FF00, 149}, TCase{0, 0, 255, 0xFF0000, 29}}) {
    EXPECT_EQ(EncodeColors(C.R, C.G, C.B), C.Encoded);
    Byte R = 1, G = 1, B = 1;
    DecodeColors(C.Encoded, R, G, B);
    EXPECT_EQ(R, C.R);
    EXPECT_EQ(G, C.G);
    EXPECT_EQ(B, C.B);
    EXPECT_EQ(GetColorBrightness(C.Encoded), C.Brightness) << C.Encoded;
  }
  // System colours are resolved first.
  EXPECT_EQ(GetColorBrightness(clGray), 128);
  EXPECT_EQ(GetColorBrightness(clWindow), GetColorBrightness(ColorToRGB(clWindow)));
}

TEST(ServicesColors, DefaultSchemeFollowsTheWindowColour) {
  TDA_ApplicationHandler_VCL H(nullptr);
  EXPECT_EQ(H.GetBrowsingColor(), clWindow);
  EXPECT_EQ(H.GetInvalidColor(), clNone);
  EXPECT_EQ(H.GetSelectedColor(), DefaultSelectedColor);
  EXPECT_EQ(H.GetPreparedColor(), DefaultPreparedColor);
  const bool Light = GetColorBrightness(clWindow) > 128;
  struct TCase {
    TColor (TDA_ApplicationHandler::*Get)();
    TColor Light, Dark;
  };
  for (const TCase& C :
       {TCase{&TDA_ApplicationHandler::GetSearchingColor, 0x00F0F0C8, 0x00502828},
        TCase{&TDA_ApplicationHandler::GetInsertingColor, 0x00C8F0C8, 0x00143C14},
        TCase{&TDA_ApplicationHandler::GetEditingColor, 0x00A0F0F0, 0x00285050},
        TCase{&TDA_ApplicationHandler::GetDeletingColor, 0x00B4B4F0, 0x00282850},
        TCase{&TDA_ApplicationHandler::GetReadOnlyColor, 0x00C0C0C0, 0x00404040},
        TCase{&TDA_ApplicationHandler::GetOrderingColor, clInfoBk, 0x001E3C3C},
        TCase{&TDA_ApplicationHandler::GetCurrentRowColor, clInfoBk, 0x00142828}})
    EXPECT_EQ((H.*C.Get)(), Light ? C.Light : C.Dark);
}

TEST(ServicesConflict, ValueTextsCutAtTwentyOneCharacters) {
  struct TCase {
    bool Null;
    const Char* Value;
    const Char* Shown;
  };
  for (const TCase& C : {TCase{true, u"x", u"<NULL>"}, TCase{false, u"", u""},
                         TCase{false, u"12345678901234567890", u"12345678901234567890"},
                         TCase{false, u"123456789012345678901", u"12345678901234567890[...]"},
                         TCase{false, u"1234567890123456789012345", u"12345678901234567890[...]"}})
    EXPECT_EQ(DA_ConflictValueText(C.Null, C.Value), String(C.Shown)) << StringToUtf8(C.Value);
}

TEST(ServicesConflict, ColumnLines) {
  auto Col = [](bool Blob, const Char* Old, const Char* Cur, const Char* New, bool NewNull,
                bool Modified) {
    TDA_ConflictColumn C;
    C.FullSQLName = u"PKS.NAZEV";
    C.BlobOrArray = Blob;
    C.OldValue = Old;
    C.CurValue = Cur;
    C.NewValue = New;
    C.NewIsNull = NewNull;
    C.Modified = Modified;
    return C;
  };
  const String B = u"\r\n";
  struct TCase {
    const char* Name;
    TDA_ConflictColumn Column;
    bool Block, Live;
    String Line;
  };
  const std::vector<TCase> Cases = {
      {"nothing changed", Col(false, u"a", u"a", u"a", false, false), true, true, u""},
      {"only the pending value differs, not a block",
       Col(false, u"a", u"a", u"b", false, true), false, true, u""},
      {"changed by another user, no live data", Col(false, u"a", u"b", u"c", false, true), false,
       false, u"PKS.NAZEV was changed by another user."},
      {"changed by another user, live data", Col(false, u"a", u"b", u"c", true, true), false,
       true,
       u"PKS.NAZEV was changed by another user:" + B + B + u"   Original Value: a" + B +
           u"   Current Value: b" + B + u"   Pending Change: <NULL>"},
      {"a block overwrites, pending value unmodified",
       Col(false, u"a", u"a", u"b", false, false), true, true,
       u"PKS.NAZEV will be overwritten if ignored:" + B + B + u"   Original Value: a" + B +
           u"   Current Value: a" + B + u"   Pending Value: b"},
      {"blob changed by another user", Col(true, u"(1,2)", u"(1,3)", u"(1,3)", false, false),
       false, true, u"PKS.NAZEV was changed by another user."},
      {"blob overwritten in a block", Col(true, u"(1,2)", u"(1,2)", u"(1,4)", false, true), true,
       false, u"PKS.NAZEV will be overwritten if ignored."},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(DA_ConflictColumnLine(C.Column, C.Block, C.Live), C.Line) << C.Name;
  // NULL against an empty text is a difference.
  TDA_ConflictColumn N = Col(false, u"", u"", u"", false, false);
  N.CurIsNull = true;
  EXPECT_EQ(DA_ConflictColumnLine(N, false, false), u"PKS.NAZEV was changed by another user.");
}

TEST(ErrorDialog, PositionFinder) {
  struct TCase {
    const char* Name;
    std::vector<const Char*> Lines;
    Integer Line, Column;
    Integer AddedLines;
  };
  const std::vector<TCase> Cases = {
      {"line and column", {u"Dynamic SQL Error", u"Token unknown - line 3, column 15"}, 3, 15, 0},
      {"upper case words", {u"Token unknown - LINE 2, COLUMN 7"}, 2, 7, 0},
      {"no position", {u"Dynamic SQL Error", u"SQL error code = -104"}, 0, 0, 0},
      {"no comma after line", {u"deadline 3 column 4"}, 0, 0, 0},
      {"column without a blank after col", {u"line 4,col5"}, 4, 0, 0},
      {"column not a number: remark once, walk ends",
       {u"line 2, col x", u"line 5, column 6"}, 2, -1, 2},
      {"line not a number", {u"line x, column 5"}, -1, 5, 0},
      {"first complete position wins", {u"line 1, column 2", u"line 8, column 9"}, 1, 2, 0},
  };
  for (const TCase& C : Cases) {
    TStringList L;
    for (const Char* S : C.Lines) L.Add(S);
    Integer Line = 99, Column = 99;
    DAD_FindErrorPosition(&L, Line, Column);
    EXPECT_EQ(Line, C.Line) << C.Name;
    EXPECT_EQ(Column, C.Column) << C.Name;
    ASSERT_EQ(L.Count(), static_cast<Integer>(C.Lines.size()) + C.AddedLines) << C.Name;
    if (C.AddedLines) {
      EXPECT_EQ(L.Strings(L.Count() - 2), u"");
      EXPECT_EQ(L.Strings(L.Count() - 1), SDAOlderClient);
    }
  }
}

TEST(ErrorDialog, PagesAndCaret) {
  TdlgError D(nullptr);
  D.InitializeDialog(u"Dynamic SQL Error\nToken unknown - line 2, column 7\n",
                     u"", u"SELECT *\nFROM PKS WHERE\nX = 1\n");
  EXPECT_TRUE(D.tsErrorMsg->TabVisible());
  EXPECT_FALSE(D.tsSQLMsg->TabVisible());
  EXPECT_TRUE(D.tsSQL->TabVisible());
  EXPECT_EQ(D.pcError->ActivePage(), D.tsErrorMsg);
  EXPECT_EQ(D.meError->Lines()->Count(), 2);  // trimmed, line breaks as CR LF
  EXPECT_EQ(D.meSQL->Lines()->Strings(2), u"X = 1");
  // The caret stands after the 7th character of the second SQL line.
  EXPECT_EQ(D.meSQL->SelStart(), static_cast<Integer>(D.meSQL->Perform(EM_LINEINDEX, 1)) + 7);
  D.UpdateCursorPos();
  EXPECT_EQ(D.lbCursorPos->Caption(), u"2: 7");
  EXPECT_FALSE(D.btExploreStatus->Enabled());
  EXPECT_FALSE(D.Scrolled());
  D.pcError->SetActivePage(D.tsSQLMsg);
  D.pcErrorChange(&D);
  EXPECT_TRUE(D.Scrolled());

  // No SQL: only the message page; a line beyond the SQL leaves the caret alone.
  TdlgError E(nullptr);
  E.InitializeDialog(u"line 9, column 3", u"SQL error code = -104", u"");
  EXPECT_TRUE(E.tsSQLMsg->TabVisible());
  EXPECT_FALSE(E.tsSQL->TabVisible());
  EXPECT_EQ(E.meSQL->SelStart(), 0);
}

TEST(ErrorDialog, ShownModallyByTheHandler) {
  TDA_ApplicationHandler_VCL H(nullptr);
  String Seen;
  OnModal([&](TCustomForm* F) {
    auto* D = dynamic_cast<TdlgError*>(F);
    ASSERT_NE(D, nullptr);
    Seen = D->meError->Text();
    D->SimulateClick(D->OKBtn);
  });
  H.ShowDataException(u"broken", u"", u"");
  EXPECT_EQ(Seen, u"broken");
}

TEST(LoginDialog, RoundTripThroughTheConnection) {
  for (const bool Cancel : {false, true}) {
    TDA_Connection Con(nullptr);
    Con.SetDatabase(u"/data/pks.fdb");
    Con.SetLoginUsername(u"");
    Con.SetPassword(u"secret");
    Con.SetLoginCaption(u"Přihlášení");
    Con.SetLoginDBReadOnly(true);
    Con.SetLoginSQLRoleList(u"ADMIN, CLERK");
    TDA_ApplicationHandler_VCL H(nullptr);
    OnModal([&](TCustomForm* F) {
      auto* D = dynamic_cast<TdlgLogin*>(F);
      ASSERT_NE(D, nullptr);
      EXPECT_EQ(D->Caption(), u"Přihlášení");
      EXPECT_TRUE(D->DatabaseReadOnly());
      EXPECT_TRUE(D->edDatabase->ReadOnly());
      EXPECT_EQ(D->edDatabase->Color(), clSilver);
      // An empty user name takes the focus.
      EXPECT_EQ(D->ActiveControl(), D->edUserName);
      // The password is masked and cannot be copied out.
      EXPECT_EQ(D->edPassword->PasswordChar(), u'*');
      EXPECT_EQ(D->cbSQLRole->Items()->Count(), 2);
      EXPECT_FALSE(D->HelpBtn->Visible());
      D->HandleCommittedText(u"novak");  // typed into the focused user edit
      D->edPassword->SetText(u"new secret");
      D->cbSQLRole->SetText(u"CLERK");
      D->SimulateClick(Cancel ? D->CancelBtn : D->OKBtn);
    });
    H.ShowLoginForm(&Con);
    if (Cancel) {
      EXPECT_TRUE(Con.LoginAborted());
      EXPECT_EQ(Con.Password(), u"secret");
    } else {
      EXPECT_FALSE(Con.LoginAborted());
      EXPECT_EQ(Con.GetLoginUsername(), u"NOVAK");  // the user edit upper-cases
      EXPECT_EQ(Con.Password(), u"new secret");
      EXPECT_EQ(Con.GetLoginSQLRole(), u"CLERK");
    }
  }
}

TEST(LoginDialog, FocusAndReadOnlySwitch) {
  TdlgLogin D(nullptr);
  EXPECT_EQ(D.Caption(), Trim(Application->Title()) + u" Login Dialog");
  EXPECT_EQ(D.OKBtn->ModalResult(), mrOk);
  EXPECT_EQ(D.CancelBtn->ModalResult(), mrCancel);
  // The decoration on the left carries a picture, not an empty frame.
  ASSERT_FALSE(D.Image1->Picture()->Bitmap()->Empty());
  EXPECT_NE(D.Image1->Picture()->Bitmap()->Canvas()->Pixels(40, 50),
            D.Image1->Picture()->Bitmap()->Canvas()->Pixels(2, 2));
  D.edUserName->SetText(u"SYSDBA");
  TWinControl* Focused = nullptr;
  OnModal([&](TCustomForm* F) {
    Focused = F->ActiveControl();
    F->SetModalResult(mrCancel);
  });
  D.ShowModal();
  EXPECT_EQ(Focused, D.edPassword);
  // The login stays above the program's windows.
  EXPECT_EQ(D.FormStyle(), fsStayOnTop);
  EXPECT_TRUE(D.Window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  D.SetDatabaseReadOnly(true);
  D.SetDatabaseReadOnly(false);
  EXPECT_FALSE(D.edDatabase->ReadOnly());
  EXPECT_EQ(D.edDatabase->Color(), clWindow);
}

TEST(Prompt, ButtonsByKindAndAnswer) {
  TDA_ApplicationHandler_VCL H(nullptr);
  // An unknown kind asks nothing.
  EXPECT_EQ(H.PromptUser(nullptr, u"?", 2, true), mrAbort);
  struct TCase {
    Integer Kind;
    bool AllowCancel;
    std::vector<String> Buttons;
    const Char* Click;
    TModalResult Result;
    const Char* Caption;
  };
  for (const TCase& C :
       {TCase{1, false, {SDABtnOK, SDABtnCancel}, SDABtnOK, mrOk, SDAWarning},
        TCase{0, true, {SDABtnYes, SDABtnNo, SDABtnCancel}, SDABtnNo, mrNo, SDAConfirm},
        TCase{0, false, {SDABtnOK, SDABtnCancel}, SDABtnCancel, mrCancel, SDAConfirm}}) {
    std::vector<String> Seen;
    String Caption;
    OnModal([&](TCustomForm* F) {
      Seen = Captions(F);
      Caption = F->Caption();
      F->SimulateClick(ButtonOf(F, C.Click));
    });
    EXPECT_EQ(H.PromptUser(nullptr, u"Save changes?", C.Kind, C.AllowCancel), C.Result);
    EXPECT_EQ(Seen, C.Buttons);
    EXPECT_EQ(Caption, String(C.Caption));
  }
}

TEST(UpdateConflict, OnlyDatasetsAreAsked) {
  TDA_ApplicationHandler_VCL H(nullptr);
  Exception E(u"x");
  TDA_UpdateAction A = uacFail;
  H.HandleUpdateError(nullptr, E, ukiModify, A, true, true);
  TComponent Other(nullptr);
  H.HandleUpdateError(&Other, E, ukiModify, A, true, true);
  EXPECT_EQ(A, uacFail);
}

TEST(CancelQueryDialog, AbortOnlyAfterConfirmation) {
  TdlgCancelQuery D(nullptr);
  EXPECT_EQ(D.Caption(), SDACancelQueryCaption);
  EXPECT_EQ(D.CancelBtn->Caption(), SDAAbort);
  EXPECT_EQ(D.lbRowNum->Caption(), SDARowNumber);
  // Without a dataset the button does nothing.
  D.Show();
  // The progress stays above the window that started the fetch.
  EXPECT_TRUE(D.Window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  D.CancelBtnClick(&D);
  EXPECT_TRUE(D.Visible());
  TDA_Dataset Ds(nullptr);
  D.SetDatasetToAbort(&Ds);
  for (const bool Confirm : {false, true}) {
    Ds.ResetFetchingAborted(false);
    D.Show();
    String Asked;
    OnModal([&](TCustomForm* F) {
      Asked = F->Caption();
      F->SetModalResult(Confirm ? mrOk : mrCancel);
    });
    D.CancelBtnClick(&D);
    EXPECT_FALSE(D.Visible());
    EXPECT_EQ(Ds.FetchingAborted(), Confirm);
  }
  // A freed dataset is forgotten.
  {
    TDA_Dataset Gone(nullptr);
    D.SetDatasetToAbort(&Gone);
  }
  EXPECT_EQ(D.DatasetToAbort(), nullptr);
}

// The dataset may go while the question is open (freed, or taken back when its fetch ends):
// the confirmation then stops nothing.
TEST(CancelQueryDialog, ADatasetGoneWhileAskingIsNotStopped) {
  TdlgCancelQuery D(nullptr);
  for (const bool Free : {true, false}) {
    SCOPED_TRACE(Free ? "freed" : "taken back");
    auto* Ds = new TDA_Dataset(nullptr);
    D.SetDatasetToAbort(Ds);
    D.Show();
    OnModal([&](TCustomForm* F) {
      if (Free) {
        delete Ds;
        Ds = nullptr;
      } else {
        D.SetDatasetToAbort(nullptr);
      }
      F->SetModalResult(mrOk);
    });
    D.CancelBtnClick(&D);
    EXPECT_FALSE(D.Visible());
    if (Ds) EXPECT_FALSE(Ds->FetchingAborted());
    delete Ds;
  }
}

TEST(FetchHandler, DialogMadeOnFirstShowAndFed) {
  TComponent Owner(nullptr);
  TDA_ApplicationHandler_VCL H(&Owner);
  auto* F = static_cast<TDA_FetchHandler_VCL*>(H.MakeFetch(nullptr));
  EXPECT_EQ(F->Owner(), &H);
  F->SetCaption(u"Loading");
  F->SetRowNum(5);
  EXPECT_EQ(F->Dialog(), nullptr);
  F->SetVisible(true);
  ASSERT_NE(F->Dialog(), nullptr);
  EXPECT_EQ(F->Dialog()->Owner(), &H);
  EXPECT_EQ(F->Dialog()->Caption(), u"Loading");
  EXPECT_EQ(F->Dialog()->DatasetToAbort(), nullptr);  // the owner is no dataset
  F->SetRowNum(42);
  EXPECT_EQ(F->Dialog()->lbRowNum->Caption(), u"Row# 42");
  F->SetCaption(u"");
  EXPECT_EQ(F->Dialog()->Caption(), Application->Title());
  F->SetVisible(false);
  EXPECT_FALSE(F->Dialog()->Visible());
}

TEST(TimerHandler, FrameworkDefaultsAndAccessors) {
  TDA_ApplicationHandler_VCL H(nullptr);
  TDA_TimerHandler* T = H.MakeTimer(nullptr);
  EXPECT_TRUE(T->GetEnabled());
  EXPECT_EQ(T->GetInterval(), 1000u);
  EXPECT_FALSE(T->GetOnTimer());
  T->SetInterval(250);
  T->SetEnabled(false);
  T->SetOnTimer([](TObject*) {});
  EXPECT_EQ(T->GetInterval(), 250u);
  EXPECT_FALSE(T->GetEnabled());
  EXPECT_TRUE(T->GetOnTimer());
}

// The unit installs its handler and the exception event only where none is set, and takes back
// only what it installed.
TEST(ServicesUnit, InstallsOnlyWhereNothingIsSet) {
  // Started with the program: installed.
  EXPECT_EQ(DA_ApplicationHandler, VCL_ApplicationHandler);
  EXPECT_TRUE(SetAppHandleExcept);
  EXPECT_TRUE(static_cast<bool>(Application->OnException()));
  DA_VCLFinalize();
  EXPECT_EQ(DA_ApplicationHandler, nullptr);
  EXPECT_FALSE(static_cast<bool>(Application->OnException()));

  // A program's own handler and exception event stay, before and after.
  TDA_ApplicationHandler_VCL Own(nullptr);
  DA_ApplicationHandler = &Own;
  bool OwnEvent = false;
  Application->SetOnException([&](TObject*, Exception*) { OwnEvent = true; });
  DA_VCLInitialize();
  EXPECT_EQ(DA_ApplicationHandler, &Own);
  EXPECT_FALSE(SetAppHandleExcept);
  DA_VCLFinalize();
  EXPECT_EQ(DA_ApplicationHandler, &Own);
  ASSERT_TRUE(static_cast<bool>(Application->OnException()));
  Exception E(u"x");
  Application->OnException()(nullptr, &E);
  EXPECT_TRUE(OwnEvent);

  // An own exception event alone: the handler is installed, the event kept.
  DA_ApplicationHandler = nullptr;
  DA_VCLInitialize();
  EXPECT_EQ(DA_ApplicationHandler, VCL_ApplicationHandler);
  EXPECT_FALSE(SetAppHandleExcept);
  DA_VCLFinalize();
  EXPECT_TRUE(static_cast<bool>(Application->OnException()));
  Application->SetOnException(nullptr);

  // Back as the program started.
  DA_VCLInitialize();
  EXPECT_EQ(DA_ApplicationHandler, VCL_ApplicationHandler);
}

// The units' reset (run between the suites of a test program) puts back what the unit's start
// installed and someone replaced since, and leaves a program's own handler alone.
TEST(ServicesUnit, TheResetPutsBackOnlyWhatTheStartInstalled) {
  Application->SetOnException(nullptr);
  DA_ApplicationHandler = nullptr;
  DA_ShowExceptionProc = nullptr;
  ResetUnits();
  EXPECT_EQ(DA_ApplicationHandler, VCL_ApplicationHandler);
  EXPECT_TRUE(static_cast<bool>(Application->OnException()));
  EXPECT_TRUE(static_cast<bool>(DA_ShowExceptionProc));

  TDA_ApplicationHandler_VCL Own(nullptr);
  DA_VCLFinalize();
  DA_ApplicationHandler = &Own;
  DA_VCLInitialize();
  ResetUnits();
  EXPECT_EQ(DA_ApplicationHandler, &Own);
  DA_VCLFinalize();
  DA_ApplicationHandler = nullptr;
  DA_VCLInitialize();
  EXPECT_EQ(DA_ApplicationHandler, VCL_ApplicationHandler);
}

// With the windows running, a failure that no caller sees (a log write into a folder that is
// gone) is shown in the framework's error box and nothing goes to the standard output; the unit
// registers that display only where the program has none, and takes back only its own.
TEST(ServicesUnit, ALogWriteFailureShowsInTheErrorBox) {
  ASSERT_TRUE(static_cast<bool>(DA_ShowExceptionProc));
  TLogFiles Log;
  Log.SetLogDir(u"/morvelt-no-such-folder");
  String Shown;
  OnModal([&](TCustomForm* F) {
    ASSERT_NE(F, nullptr);
    for (Integer I = 0; I < F->ComponentCount(); ++I)
      if (auto* L = dynamic_cast<TLabel*>(F->Components(I))) Shown = L->Caption();
    F->SetModalResult(mrOk);
  });
  testing::internal::CaptureStdout();
  Log.LogItem(u"entry", u"SQL");
  const std::string Out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Out, "");
  EXPECT_EQ(Shown, u"Invalid directory: /morvelt-no-such-folder\\.");

  // The program's own display stays through the unit's end and start.
  int Own = 0;
  DA_VCLFinalize();
  EXPECT_FALSE(static_cast<bool>(DA_ShowExceptionProc));
  DA_ShowExceptionProc = [&](Exception&) { ++Own; };
  DA_VCLInitialize();
  DA_VCLFinalize();
  ASSERT_TRUE(static_cast<bool>(DA_ShowExceptionProc));
  Log.LogItem(u"entry", u"SQL");
  EXPECT_EQ(Own, 1);
  DA_ShowExceptionProc = nullptr;
  DA_VCLInitialize();
  EXPECT_TRUE(static_cast<bool>(DA_ShowExceptionProc));
}

}  // namespace

namespace {

// A graphic the window layer has no stream form for.
class TOddGraphic : public TGraphic {
  MORVELT_CLASS(TOddGraphic, TGraphic)
public:
  Integer Width() const override { return 1; }
  Integer Height() const override { return 1; }
  bool Empty() const override { return false; }
  void DrawOn(const TCanvasSurface&, const TRect&) const override {}
};

// Four pixels of different colours (one half transparent, for the icon), so that a picture
// that comes back empty, shifted or turned over shows.
const Cardinal Quad[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};

void FillBitmap(TBitmap& B) {
  B.SetSize(2, 2);
  for (Integer i = 0; i < 4; ++i) B.Image()->setPixel(i % 2, i / 2, Quad[i] | 0xFF000000u);
}

// The bitmap's pixels in the order of Quad, as RGB.
std::vector<Cardinal> PixelsOf(const TBitmap& B) {
  std::vector<Cardinal> R;
  if (B.Width() != 2 || B.Height() != 2) return R;
  for (Integer i = 0; i < 4; ++i) R.push_back(B.Image()->pixel(i % 2, i / 2) & 0xFFFFFFu);
  return R;
}

// An icon file of one PNG image holding Quad.
void FillIcon(TIcon& I) {
  QImage Img(2, 2, QImage::Format_ARGB32);
  for (Integer i = 0; i < 4; ++i) Img.setPixel(i % 2, i / 2, Quad[i]);
  QByteArray Png;
  QBuffer Buf(&Png);
  Buf.open(QIODevice::WriteOnly);
  Img.save(&Buf, "PNG");
  Byte Head[22] = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 32, 0};
  const auto Len = static_cast<Cardinal>(Png.size());
  std::memcpy(Head + 14, &Len, 4);
  Head[18] = 22;
  TMemoryStream M;
  M.WriteBuffer(Head, 22);
  M.WriteBuffer(Png.constData(), Png.size());
  M.SetPosition(0);
  I.LoadFromStream(&M);
}

std::vector<Cardinal> PixelsOf(const TIcon& I) {
  std::vector<Cardinal> R;
  const QImage* Img = I.Image();
  if (!Img || Img->width() != 2 || Img->height() != 2) return R;
  for (Integer i = 0; i < 4; ++i) R.push_back(Img->pixel(i % 2, i / 2));
  return R;
}

const std::vector<Cardinal> BitmapQuad = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
const std::vector<Cardinal> IconQuad(std::begin(Quad), std::end(Quad));

// What a graphic came back as: "bitmap" or "icon" with the right pixels, else what was wrong.
std::string Kind(TPersistent* G) {
  if (auto* P = dynamic_cast<TPicture*>(G)) G = P->Graphic();
  if (auto* B = dynamic_cast<TBitmap*>(G)) return PixelsOf(*B) == BitmapQuad ? "bitmap" : "bad bitmap";
  if (auto* I = dynamic_cast<TIcon*>(G)) return PixelsOf(*I) == IconQuad ? "icon" : "bad icon";
  return "nothing";
}

}  // namespace

TEST(ServicesGraphics, EveryKindRoundTripsThroughAStreamAndABlobColumn) {
  TDA_ApplicationHandler_VCL H(nullptr);
  TBitmap Bmp;
  FillBitmap(Bmp);
  TIcon Ico;
  FillIcon(Ico);
  TPicture WithBitmap, WithIcon;
  FillBitmap(*WithBitmap.Bitmap());
  FillIcon(*WithIcon.Icon());
  ASSERT_EQ(Kind(&Bmp), "bitmap");
  ASSERT_EQ(Kind(&Ico), "icon");

  // Through a stream, into the same kind and into a picture that holds nothing yet.
  struct Case {
    const char* Name;
    TPersistent* From;
    std::string Want;
  } Cases[] = {{"bitmap", &Bmp, "bitmap"},
               {"icon", &Ico, "icon"},
               {"picture with a bitmap", &WithBitmap, "bitmap"},
               {"picture with an icon", &WithIcon, "icon"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream M;
    H.SaveGraphicToStream(C.From, &M);
    EXPECT_GT(M.Size(), 0);
    TBitmap B;
    TIcon I;
    TPicture P;
    M.SetPosition(0);
    H.LoadGraphicFromStream(C.Want == "icon" ? static_cast<TPersistent*>(&I) : &B, &M);
    EXPECT_EQ(Kind(C.Want == "icon" ? static_cast<TPersistent*>(&I) : &B), C.Want);
    M.SetPosition(0);
    H.LoadGraphicFromStream(&P, &M);
    EXPECT_EQ(Kind(&P), C.Want);
  }

  // Through blob columns, with the picture header (sub-type 24) and without.
  TStubStatement St;
  St.Vars = {{SQL_BLOB + 1, 8, 0, 24, "P", "T", "P"}, {SQL_BLOB + 1, 8, 0, 0, "B", "T", "B"}};
  auto Row = BuildRow(St);
  TDA_ApplicationHandler* Saved = DA_ApplicationHandler;
  DA_ApplicationHandler = &H;
  auto Restore = OnScopeExit([&] { DA_ApplicationHandler = Saved; });
  for (const char* Name : {"P", "B"}) {
    auto* Col = dynamic_cast<TDA_ColumnBlob*>(Row->ByName(Utf8ToString(Name)));
    ASSERT_NE(Col, nullptr);
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(Name) + ": " + C.Name);
      Col->Assign(C.From);
      EXPECT_FALSE(Col->IsNull());
      TPicture P;
      Col->AssignTo(&P);
      EXPECT_EQ(Kind(&P), C.Want);
    }
    // A kind that cannot be stored raises, naming it, and the column keeps its value.
    const RawByteString Before = Col->GetAsRawString();
    TOddGraphic Odd;
    EXPECT_EQ(testsupport::MessageOf([&] { Col->Assign(&Odd); }),
              u"A graphic of class TOddGraphic cannot be stored");
    EXPECT_EQ(Col->GetAsRawString(), Before);
    EXPECT_THROW(Col->AssignTo(&Odd), EInvalidGraphic);
  }
}
