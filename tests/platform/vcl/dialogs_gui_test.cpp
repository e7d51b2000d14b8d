// File and folder dialogs: the scripted backend (confirm, cancel, preselection, OK veto, the
// folder browser's status and OK button), the modal bookkeeping, one run of the toolkit's dialog,
// and our own folder browser form driven by keys over a folder tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FileDialogs.h"
#include "Files.h"
#include "FolderBrowser.h"
#include "Forms.h"
#include "Guards.h"
#include "Registry.h"
#include "SysUtils.h"
#include "TestSandbox.h"
#include "Units.h"

namespace {
class DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    auto B = std::make_unique<TScriptedFileDialogBackend>();
    Script = B.get();
    SetFileDialogBackend(std::move(B));
    F = new TForm(nullptr);
    F->SetOnActivate([this](TObject*) { ++Activations; });
    F->Show();
    Activations = 0;
  }
  void TearDown() override {
    delete F;
    SetFileDialogBackend(nullptr);
  }
  std::string Cwd() {
    char Buf[4096];
    return getcwd(Buf, sizeof Buf) ? Buf : "";
  }
  TScriptedFileDialogBackend* Script = nullptr;
  TForm* F = nullptr;
  Integer Activations = 0;
};
}  // namespace

TEST_F(DialogTest, OpenAndSaveScripted) {
  std::string Before = Cwd();
  TOpenDialog D(nullptr);
  D.SetInitialDir(u"/data/in");
  D.SetFileName(u"old.dss");
  D.SetFilter(u"Data|*.dss|All|*.*");
  D.SetFilterIndex(2);
  D.SetDefaultExt(u"dss");
  Script->Confirm({u"/data/in/new"}, 1);
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(D.FileName(), u"/data/in/new.dss");  // the default extension added
  EXPECT_EQ(D.FilterIndex(), 1);
  ASSERT_EQ(Script->FileRequests.size(), 1u);
  EXPECT_EQ(Script->FileRequests[0].InitialDir, u"/data/in");
  EXPECT_EQ(Script->FileRequests[0].FileName, u"old.dss");
  EXPECT_EQ(Script->FileRequests[0].FilterIndex, 2);
  EXPECT_FALSE(Script->FileRequests[0].Save);
  // The forms were blocked while it ran; the main form came back without OnActivate.
  EXPECT_TRUE(Script->FormsBlocked);
  EXPECT_TRUE(F->WindowEnabled());
  EXPECT_EQ(Screen->ActiveForm(), F);
  EXPECT_EQ(Activations, 0);
  // Cancel keeps the old values.
  Script->Cancel();
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(D.FileName(), u"/data/in/new.dss");
  // The OK veto: the first name is refused, the dialog stays open for the second.
  std::vector<String> Asked;
  TSaveDialog S(nullptr);
  S.SetOptions({ofAllowMultiSelect});
  S.SetOnCanClose([&](TObject*, bool& CanClose) {
    Asked.push_back(S.FileName());
    CanClose = S.FileName() != u"/x/locked.txt";
  });
  Script->Confirm({u"/x/locked.txt"});
  Script->Confirm({u"/x/a.txt", u"/x/b.txt"});
  EXPECT_TRUE(S.Execute());
  EXPECT_EQ(Asked, (std::vector<String>{u"/x/locked.txt", u"/x/a.txt"}));
  EXPECT_EQ(S.Files()->CommaText(), u"/x/a.txt,/x/b.txt");
  EXPECT_TRUE(Script->FileRequests.back().Save);
  EXPECT_EQ(Cwd(), Before);
}

TEST_F(DialogTest, FolderBrowserScripted) {
  TBrowseFolderDialog D(nullptr);
  D.SetSelectedFolder(u"/start");
  D.SetOnSelectionChanged([&](TObject*) {
    bool Good = D.CurrentFolder().find(u"bad") == String::npos;
    D.SetStatusText(Good ? u"Folder: " + D.CurrentFolder() : u"Cannot use this folder");
    D.EnableOKButton(Good);
  });
  std::vector<String> Validated;
  D.SetOnValidate([&](TObject*, const String& Folder, bool& Accept) {
    Validated.push_back(Folder);
    Accept = Folder != u"/refused";
  });
  Script->Select(u"/bad");
  Script->Confirm({});  // OK is disabled: nothing happens
  Script->Select(u"/refused");
  Script->Confirm({});  // refused by OnValidate
  Script->Select(u"/good");
  Script->Confirm({});
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(D.SelectedFolder(), u"/good");
  EXPECT_EQ(Validated, (std::vector<String>{u"/refused", u"/good"}));
  ASSERT_EQ(Script->States.size(), 4u);
  EXPECT_EQ(Script->States[0].StatusText, u"Folder: /start");
  EXPECT_FALSE(Script->States[1].OKEnabled);
  EXPECT_EQ(Script->States[1].StatusText, u"Cannot use this folder");
  EXPECT_TRUE(Script->States[3].OKEnabled);
  Script->Cancel();
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(D.SelectedFolder(), u"/good");
}

// One run of the toolkit's own dialog, accepted from a timer.
TEST_F(DialogTest, QtDialogSmoke) {
  SetFileDialogBackend(nullptr);
  std::string Before = Cwd();
  TSaveDialog D(nullptr);
  D.SetInitialDir(Utf8ToString("/tmp"));
  D.SetFilter(u"Text|*.txt");
  bool Blocked = false;
  QTimer::singleShot(0, [&] {
    auto* W = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!W) {
      for (QWidget* T : QApplication::topLevelWidgets())
        if (auto* FD = qobject_cast<QFileDialog*>(T)) W = FD;
    }
    ASSERT_NE(W, nullptr);
    Blocked = !F->WindowEnabled();
    W->selectFile(QStringLiteral("/tmp/morvelt-smoke.txt"));
    QMetaObject::invokeMethod(W, "accept", Qt::DirectConnection);
  });
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(D.FileName(), u"/tmp/morvelt-smoke.txt");
  EXPECT_TRUE(Blocked);
  EXPECT_TRUE(F->WindowEnabled());
  EXPECT_EQ(Cwd(), Before);
}

// The toolkit's own dialog choosing several files: a try its OnCanClose refuses keeps the dialog
// open, and the answer holds the files of the last try once each, not those of every try.
TEST_F(DialogTest, QtDialogMultiSelectAfterARefusedTry) {
  SetFileDialogBackend(nullptr);
  testsupport::TempDir Dir("morvelt-multi");
  for (const char* Name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(Dir.Sub(Name)) << "x";
  TOpenDialog D(nullptr);
  D.SetInitialDir(Utf8ToString(Dir.Path()));
  D.SetOptions({ofAllowMultiSelect, ofFileMustExist});
  Integer Asked = 0;
  D.SetOnCanClose([&](TObject*, bool& CanClose) { CanClose = ++Asked > 1; });
  bool StillOpen = false;
  QTimer::singleShot(0, [&] {
    auto* W = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(W, nullptr);
    auto* Name = W->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(Name, nullptr);
    Name->setText(QStringLiteral("\"a.txt\" \"b.txt\""));
    QMetaObject::invokeMethod(W, "accept", Qt::DirectConnection);  // refused
    StillOpen = QApplication::activeModalWidget() == W && W->isVisible();
    QMetaObject::invokeMethod(W, "accept", Qt::DirectConnection);
  });
  ASSERT_TRUE(D.Execute());
  EXPECT_TRUE(StillOpen);
  EXPECT_EQ(Asked, 2);
  std::vector<std::string> Chosen;
  for (Integer i = 0; i < D.Files()->Count(); ++i)
    Chosen.push_back(StringToUtf8(D.Files()->Strings(i)));
  EXPECT_EQ(Chosen, (std::vector<std::string>{Dir.Sub("a.txt"), Dir.Sub("b.txt")}));
}

// The program's folders are drive paths: the toolkit's dialog opens on the mapped folder of its
// start folder (also with a wildcard name), and a drive path typed into its name box is the
// mapped file (OK enabled for it where the file must exist).
TEST_F(DialogTest, QtDialogSpeaksDrivePaths) {
  SetFileDialogBackend(nullptr);
  testsupport::TempDir Dir("morvelt-drives");
  testsupport::ScopedEnv Store("MORVELT_REGISTRY_DIR", Dir.Sub("registry"));
  std::filesystem::create_directories(Dir.Sub("registry"));
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt\\Drives", true));
    Reg.WriteString(u"C", Utf8ToString(Dir.Sub("c")));
  }
  ReloadDriveMap();
  auto Unmap = OnScopeExit([] { ReloadDriveMap(); });
  for (const char* F : {"c/PKB/Vstup/V600802.dss", "c/PKA/Vstup/sc600802.dss"}) {
    std::filesystem::create_directories(std::filesystem::path(Dir.Sub(F)).parent_path());
    std::ofstream(Dir.Sub(F)) << "x";
  }
  struct Case {
    const char* What;
    const char16_t* InitialDir;
    const char16_t* FileName;  // the dialog's name at the start
    bool MustExist;
    const char16_t* Typed;     // into the name box
    const char* Folder;        // the folder it opened on, under the drive's folder
    const char* Chosen;        // the answer under the drive's folder; nullptr: only OK's state
  };
  const Case Cases[] = {
      {"slips B", u"C:\\PKB\\Vstup", u"", false, u"C:\\PKB\\Vstup\\V600802.dss", "c/PKB/Vstup",
       "c/PKB/Vstup/V600802.dss"},
      {"slips A, wildcard name", u"C:\\PKA\\Vstup", u"sc*.*", false,
       u"c:/PKA/Vstup/sc600802.dss", "c/PKA/Vstup", "c/PKA/Vstup/sc600802.dss"},
      {"the file must exist", u"C:\\PKA\\Vstup", u"", true, u"C:\\PKA\\Vstup\\sc600802.dss",
       "c/PKA/Vstup", nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TOpenDialog D(nullptr);
    D.SetInitialDir(C.InitialDir);
    D.SetFileName(C.FileName);
    D.SetFilter(u"*.DSS|*.dss|*.*|*.*");
    if (C.MustExist) D.SetOptions({ofFileMustExist});
    QString Opened;
    bool OkEnabled = false;
    QTimer::singleShot(0, [&] {
      auto* W = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(W, nullptr);
      Opened = W->directory().absolutePath();
      auto* Name = W->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* Buttons = W->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      ASSERT_TRUE(Name && Buttons);
      Name->setText(QString::fromStdU16String(C.Typed));
      OkEnabled = Buttons->button(QDialogButtonBox::Open)->isEnabled();
      QMetaObject::invokeMethod(W, C.Chosen ? "accept" : "reject", Qt::DirectConnection);
    });
    EXPECT_EQ(D.Execute(), C.Chosen != nullptr);
    EXPECT_EQ(Opened.toStdString(), Dir.Sub(C.Folder));
    EXPECT_TRUE(OkEnabled);
    if (C.Chosen) {
      EXPECT_EQ(StringToUtf8(D.FileName()), Dir.Sub(C.Chosen));
    }
  }
}

// The toolkit's own Czech (its translation package): the file dialog's labels and buttons, and
// the folder browser's texts it shares with them; its English again without it.
TEST_F(DialogTest, DialogsSpeakTheToolkitsCzech) {
  SetFileDialogBackend(nullptr);
  auto English = OnScopeExit([] { LoadToolkitTranslations(String()); });
  ASSERT_TRUE(LoadToolkitTranslations(u"cs"));
  std::vector<std::string> Texts;
  QTimer::singleShot(0, [&] {
    auto* W = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(W, nullptr);
    auto* Buttons = W->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(Buttons, nullptr);
    for (const char* L : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      if (auto* Label = W->findChild<QLabel*>(QLatin1String(L)))
        Texts.push_back(Label->text().remove(u'&').toStdString());
    for (auto B : {QDialogButtonBox::Open, QDialogButtonBox::Cancel})
      Texts.push_back(Buttons->button(B)->text().remove(u'&').toStdString());
    W->reject();
  });
  TOpenDialog D(nullptr);
  D.SetInitialDir(u"/tmp");
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(Texts, (std::vector<std::string>{"Hledat v:", "Název souboru:", "Soubory typu:",
                                              "Otevřít", "Zrušit"}));
  TFolderBrowseRequest R;
  auto Browser = [&R](const char* Language) {
    TFolderBrowserForm B(nullptr, R);
    return std::vector<std::string>{Language, StringToUtf8(B.Caption()),
                                    StringToUtf8(B.OKButton()->Caption()),
                                    StringToUtf8(B.CancelButton()->Caption())};
  };
  EXPECT_EQ(Browser("cs"), (std::vector<std::string>{"cs", "Najít adresář", "OK", "Zrušit"}));
  LoadToolkitTranslations(String());
  EXPECT_EQ(Browser("en"),
            (std::vector<std::string>{"en", "Browse for Folder", "OK", "Cancel"}));
}

// The end request (Application->Terminate, as the program's end signals give it) ends every
// dialog as a Cancel: the toolkit's file dialog, whose own loop never looks at it, and the folder
// browser, a modal form; once the request came, no file dialog starts. A safety net closes a
// dialog the request did not end, so the test cannot hang.
TEST_F(DialogTest, AnEndRequestEndsEveryDialog) {
  SetFileDialogBackend(nullptr);
  struct Case {
    const char* What;
    bool Foreign;  // the toolkit's dialog
    std::function<bool()> Execute;
  };
  const Case Cases[] = {
      {"file dialog", true,
       [] {
         TOpenDialog D(nullptr);
         D.SetInitialDir(u"/tmp");
         return D.Execute();
       }},
      {"folder browser", false,
       [] {
         TBrowseFolderDialog D(nullptr);
         D.SetSelectedFolder(u"/tmp");
         return D.Execute();
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    bool Up = false, SafetyNet = false;
    QTimer::singleShot(0, [&] {
      Up = QApplication::activeModalWidget() != nullptr ||
           dynamic_cast<TFolderBrowserForm*>(Screen->ActiveForm()) != nullptr;
      Application->Terminate();
    });
    QTimer Net;
    Net.setSingleShot(true);
    QObject::connect(&Net, &QTimer::timeout, [&] {
      SafetyNet = true;
      if (auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget())) D->reject();
      if (auto* B = dynamic_cast<TFolderBrowserForm*>(Screen->ActiveForm()))
        B->SetModalResult(mrCancel);
    });
    // Far above what a dialog takes to open, also in a loaded sanitizer build.
    Net.start(20000);
    EXPECT_FALSE(C.Execute());
    EXPECT_TRUE(Up);
    EXPECT_FALSE(SafetyNet);
    // After the request a file dialog does not start; the browser's loop ends at once.
    bool UpAfter = false;
    Net.start(20000);
    QTimer::singleShot(0, [&] { UpAfter = QApplication::activeModalWidget() != nullptr; });
    EXPECT_FALSE(C.Execute());
    Application->ProcessMessages();
    EXPECT_EQ(UpAfter, !C.Foreign);
    EXPECT_FALSE(SafetyNet);
    ResetUnits();  // the request is served: dialogs may run again
    EXPECT_TRUE(F->WindowEnabled());
  }
}

// ---------------------------------------------------------------------------------------------
// Our own folder browser: the program's backend runs it as a modal form.

namespace {
// Half the side of a tree's expand box (a 9 x 9 box).
constexpr Integer BoxHalfForTest = 4;

class FolderBrowserTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    SetFileDialogBackend(nullptr);
    // A fixed name at the top, so the picture stays the same from run to run.
    for (const char* D : {"alpha", "Beta", "gamma/inner", ".hidden"})
      std::filesystem::create_directories(Dir.Sub(std::string("Documents/") + D));
    Root = Utf8ToString(Dir.Sub("Documents"));
  }
  String Path(const char* Rel) { return Root + u"/" + Utf8ToString(Rel); }
  // Runs Script inside the dialog's modal loop; a script that leaves the dialog open ends it
  // with Cancel so a failing test cannot hang.
  bool Run(TBrowseFolderDialog& D, std::function<void(TFolderBrowserForm*)> Script) {
    QTimer::singleShot(0, [&] {
      auto* B = dynamic_cast<TFolderBrowserForm*>(Screen->ActiveForm());
      EXPECT_NE(B, nullptr);
      if (!B) return;
      Script(B);
      if (B->Visible() && B->ModalResult() == mrNone) B->SetModalResult(mrCancel);
    });
    return D.Execute();
  }
  static std::vector<String> Names(TFolderBrowserForm* B) {
    std::vector<String> Out;
    for (const auto& R : B->Tree()->Rows())
      Out.push_back(String(R.Depth, u' ') + TFolderTree::DisplayName(R.Folder));
    return Out;
  }
  static std::string TempRoot() {
    const char* T = ::getenv("MORVELT_TEST_TMP");
    return T && *T ? T : "/tmp";
  }
  testsupport::TempDir Dir{"morvelt-browse", TempRoot()};
  String Root;
};
}  // namespace

// Preselection, the tree's keys, the status line following the selection, Enter confirms.
TEST_F(FolderBrowserTest, KeysMoveTheSelectionAndTheStatusFollows) {
  std::string Before = Cwd();
  TBrowseFolderDialog D(nullptr);
  D.SetTitle(u"Choose");
  D.SetCaption(u"Pick the output folder");
  D.SetSelectedFolder(Path("gamma/inner"));
  std::vector<String> Reported;
  D.SetOnSelectionChanged([&](TObject*) {
    Reported.push_back(D.CurrentFolder());
    D.SetStatusText(u"Folder: " + ExtractFileName(D.CurrentFolder()));
  });
  bool Blocked = false;
  EXPECT_TRUE(Run(D, [&](TFolderBrowserForm* B) {
    Blocked = !F->WindowEnabled();
    B->Tree()->SetRoot(Root);  // the tree starts at the test folder (the selection stays)
    EXPECT_EQ(B->Caption(), u"Choose");
    EXPECT_EQ(B->PromptLabel()->Caption(), u"Pick the output folder");
    EXPECT_EQ(B->ActiveControl(), B->Tree());
    EXPECT_EQ(B->Tree()->Selected(), Path("gamma/inner"));
    EXPECT_EQ(B->StatusLabel()->Caption(), u"Folder: inner");
    ForceDirectories(Utf8ToString(MORVELT_BINARY_DIR + "/screenshots"));
    B->FlushPaint();
    EXPECT_TRUE(
        SaveFormToPng(B, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/folder_browser.png")));
    B->SimulateKey(VK_LEFT);  // up to gamma: its parent opens
    B->SimulateKey(VK_UP);
    EXPECT_EQ(B->Tree()->Selected(), Path("Beta"));
    EXPECT_EQ(B->StatusLabel()->Caption(), u"Folder: Beta");
    B->SimulateKey(VK_RIGHT);  // Beta opens: no subfolders, the selection stays
    EXPECT_EQ(B->Tree()->Rows().size(), 2u);
    EXPECT_EQ(B->Tree()->Selected(), Path("Beta"));
    B->SimulateKey(VK_LEFT);  // the root: its folders are listed again
    EXPECT_EQ(B->Tree()->Selected(), Root);
    B->SimulateKey(VK_DOWN);
    B->SimulateKey(VK_RETURN);
  }));
  EXPECT_TRUE(Blocked);
  EXPECT_EQ(D.SelectedFolder(), Path("alpha"));
  EXPECT_EQ(Reported.front(), Path("gamma/inner"));  // the preselection is reported first
  EXPECT_EQ(Reported.back(), Path("alpha"));
  EXPECT_EQ(Cwd(), Before);
  EXPECT_TRUE(F->WindowEnabled());
  EXPECT_EQ(Screen->ActiveForm(), F);
  EXPECT_EQ(Activations, 0);
}

TEST_F(FolderBrowserTest, TreeRowsFollowTheOpenFolder) {
  TBrowseFolderDialog D(nullptr);
  D.SetSelectedFolder(Path("gamma/inner"));
  Run(D, [&](TFolderBrowserForm* B) {
    B->Tree()->SetRoot(Root);
    B->Tree()->SelectFolder(Path("gamma/inner"));
    String Top = TFolderTree::DisplayName(Root);
    EXPECT_EQ(Names(B), (std::vector<String>{Top, u" gamma", u"  inner"}));
    B->SimulateKey(VK_LEFT);  // hidden folders are not listed; names sort without case
    EXPECT_EQ(Names(B), (std::vector<String>{Top, u" alpha", u" Beta", u" gamma"}));
    EXPECT_EQ(B->Tree()->SelectedIndex(), 3);
    B->SimulateKey(VK_RIGHT);
    EXPECT_EQ(Names(B), (std::vector<String>{Top, u" gamma", u"  inner"}));
    EXPECT_EQ(B->Tree()->Selected(), Path("gamma"));
    // The mouse: a click selects a row, a double click opens it.
    Integer RH = B->Tree()->RowHeight();
    B->SimulateClick(B->Tree(), 40, RH * 2 + 2);
    EXPECT_EQ(B->Tree()->Selected(), Path("gamma/inner"));
    B->SimulateClick(B->Tree(), 40, 2);
    B->SimulateMouseDown(B->Tree(), 40, 2, mbLeft, true);
    B->SimulateMouseUp(B->Tree(), 40, 2);
    EXPECT_EQ(Names(B), (std::vector<String>{Top, u" alpha", u" Beta", u" gamma"}));
    EXPECT_EQ(B->Tree()->Selected(), Root);
    B->SimulateKey(VK_END);
    B->SimulateKey(VK_RIGHT);
    B->Tree()->SelectFolder(Path("gamma/missing/deeper"));  // the nearest existing folder
    EXPECT_EQ(B->Tree()->Selected(), Path("gamma"));
    B->Tree()->SelectFolder(u"/elsewhere");  // outside the root: the root
    EXPECT_EQ(B->Tree()->Selected(), Root);
    B->SimulateKey(VK_ESCAPE);
  });
}

// The tree's lines and boxes: the branch shows minus boxes, a listed folder with folders of its
// own a plus box, one without none; dotted lines join the rows; a click on a box opens or closes.
TEST_F(FolderBrowserTest, TreeLinesAndExpandBoxes) {
  TBrowseFolderDialog D(nullptr);
  Run(D, [&](TFolderBrowserForm* B) {
    TFolderTree* T = B->Tree();
    T->SetRoot(Root);
    T->SelectFolder(Path("alpha"));  // the root open: root, alpha, Beta, gamma
    auto Boxes = [&] {
      std::string Out;
      for (const auto& R : T->Rows())
        Out += !R.HasSubFolders ? '.' : R.Expanded ? '-' : '+';
      return Out;
    };
    EXPECT_EQ(Boxes(), "-..+");
    B->FlushPaint();
    TControlCanvas C(T);
    const TColor Gray = ColorToRGB(clGray), White = ColorToRGB(clWindow),
                 Black = ColorToRGB(clWindowText);
    struct Probe {
      Integer Row, DX, DY;
      TColor Want;
      const char* What;
    } Probes[] = {
        {0, -4, -4, Gray, "the root's box corner"},
        {0, -4, 0, Gray, "the root's box side"},
        {0, 0, 0, Black, "the root's minus"},
        {0, 0, -2, White, "no upright in a minus"},
        {3, 0, -2, Black, "gamma's plus upright"},
        {3, -2, 0, Black, "gamma's plus bar"},
        {1, -4, -4, White, "alpha has no box"},
    };
    for (const Probe& P : Probes) {
      const TPoint At = T->ExpandBoxCentre(P.Row);
      EXPECT_EQ(C.Pixels(At.X + P.DX, At.Y + P.DY), P.Want) << P.What;
    }
    // The dotted lines: alpha's stub towards its picture, and the line from alpha on to Beta
    // below its middle; the last folder (gamma) has no line below it.
    auto DotsBetween = [&](Integer X1, Integer Y1, Integer X2, Integer Y2) {
      Integer N = 0;
      for (Integer X = X1; X <= X2; ++X)
        for (Integer Y = Y1; Y <= Y2; ++Y) N += C.Pixels(X, Y) == Gray;
      return N;
    };
    const Integer RH = T->RowHeight();
    const TPoint A = T->ExpandBoxCentre(1), G = T->ExpandBoxCentre(3);
    EXPECT_GE(DotsBetween(A.X + 1, A.Y, A.X + 8, A.Y), 3);
    EXPECT_GE(DotsBetween(A.X, A.Y + 1, A.X, A.Y + RH / 2 - 1), 2);
    EXPECT_EQ(DotsBetween(G.X, G.Y + BoxHalfForTest + 1, G.X, G.Y + RH / 2 - 1), 0);
    // A click on gamma's plus opens it; on the root's minus closes the root.
    B->SimulateClick(T, G.X, G.Y);
    EXPECT_EQ(T->OpenFolder(), Path("gamma"));
    EXPECT_EQ(Boxes(), "--.");
    const TPoint R0 = T->ExpandBoxCentre(0);
    B->SimulateClick(T, R0.X, R0.Y);
    EXPECT_EQ(T->Selected(), Root);
    B->SimulateKey(VK_ESCAPE);
  });
}

// OK disabled by the selection handler, the OK veto, cancel keeps the old folder.
TEST_F(FolderBrowserTest, DisabledOKAndValidateKeepTheDialogOpen) {
  TBrowseFolderDialog D(nullptr);
  D.SetSelectedFolder(Path("Beta"));
  D.SetOnSelectionChanged([&](TObject*) {
    bool Good = ExtractFileName(D.CurrentFolder()) != u"Beta";
    D.EnableOKButton(Good);
    D.SetStatusText(Good ? u"" : u"Cannot use this folder");
  });
  std::vector<String> Validated;
  D.SetOnValidate([&](TObject*, const String& Folder, bool& Accept) {
    Validated.push_back(Folder);
    Accept = ExtractFileName(Folder) != u"alpha";
  });
  EXPECT_FALSE(Run(D, [&](TFolderBrowserForm* B) {
    EXPECT_FALSE(B->OKButton()->Enabled());
    EXPECT_EQ(B->StatusLabel()->Caption(), u"Cannot use this folder");
    B->SimulateKey(VK_RETURN);  // OK is disabled
    EXPECT_EQ(B->ModalResult(), mrNone);
    B->SimulateKey(VK_UP);  // alpha: OK enabled, but refused
    EXPECT_TRUE(B->OKButton()->Enabled());
    EXPECT_EQ(B->StatusLabel()->Caption(), u"");
    B->SimulateKey(VK_RETURN);
    EXPECT_EQ(B->ModalResult(), mrNone);
    B->SimulateKey(VK_ESCAPE);
    EXPECT_EQ(B->ModalResult(), mrCancel);
  }));
  EXPECT_EQ(D.SelectedFolder(), Path("Beta"));  // unchanged by the cancel
  EXPECT_EQ(Validated, (std::vector<String>{Path("alpha")}));
  D.SetSelectedFolder(Path("gamma"));
  EXPECT_TRUE(Run(D, [&](TFolderBrowserForm* B) { B->SimulateKey(VK_RETURN); }));
  EXPECT_EQ(D.SelectedFolder(), Path("gamma"));
}

// A typed folder name: inside the selected folder, a path, or no folder at all.
TEST_F(FolderBrowserTest, TypedNames) {
  struct Case {
    const char* Typed;
    bool KeepOpen;    // Unresolved's answer
    bool Confirmed;   // the dialog's result
    const char* Got;  // the folder chosen (relative to the root), or the unresolved name
  };
  const Case Cases[] = {
      {"gamma", true, true, "gamma"},
      {"gamma/inner/", true, true, "gamma/inner"},
      {"gamma/../Beta", true, true, "Beta"},
      {"nope", true, false, "nope"},   // kept open, then cancelled
      {"nope", false, false, "nope"},  // the handler lets the dialog end
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Typed);
    std::vector<String> Unresolved;
    TFolderBrowseRequest R;
    R.Root = Root;
    R.InitialFolder = Root;
    R.AllowEdit = true;
    R.Unresolved = [&](const String& Typed) {
      Unresolved.push_back(Typed);
      return C.KeepOpen;
    };
    TCustomForm* Placed = nullptr;
    bool ShownAtInit = true;
    R.Init = [&](TCustomForm* Dialog) {
      Placed = Dialog;
      ShownAtInit = Dialog->Visible();
    };
    TFolderBrowserForm B(nullptr, R);
    String Folder;
    QTimer::singleShot(0, [&] {
      EXPECT_EQ(B.FolderEdit()->Text(), TFolderTree::DisplayName(Root));
      B.FolderEdit()->SetFocus();
      B.FolderEdit()->SetText(Utf8ToString(C.Typed));
      B.SimulateKey(VK_RETURN);
      if (B.ModalResult() == mrNone) B.SimulateKey(VK_ESCAPE);
    });
    EXPECT_EQ(B.Execute(Folder), C.Confirmed);
    EXPECT_EQ(Placed, &B);  // Init saw the dialog before it showed
    EXPECT_FALSE(ShownAtInit);
    if (C.Confirmed) {
      EXPECT_EQ(Folder, Path(C.Got));
      EXPECT_TRUE(Unresolved.empty());
    } else {
      EXPECT_EQ(Unresolved, (std::vector<String>{Utf8ToString(C.Got)}));
    }
  }
}
