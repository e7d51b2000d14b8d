// The item file dialog and the folder browser of the library, through the window layer's scripted
// dialog backend (what they ask, what they give back, their events), and one showing of each real
// dialog offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FileDialogs.h"
#include "FolderBrowser.h"
#include "Forms.h"
#include "SysUtils.h"
#include "TestSandbox.h"
#include "ComponentStreamBytes.h"
#include "PublishedProps.h"
#include "VLKBrowseDlg.h"
#include "VLKVistaDialogs.h"

namespace {

// Each case runs with the scripted backend installed, so Execute answers from Script instead of
// showing a window. Cases that want the real toolkit dialog remove it with
// SetFileDialogBackend(nullptr). The unique_ptr is moved into SetFileDialogBackend, so Script only
// borrows the backend and is valid while it stays installed. TearDown removes it so no case
// inherits another's script.
class LibraryDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    auto B = std::make_unique<TScriptedFileDialogBackend>();
    Script = B.get();
    SetFileDialogBackend(std::move(B));
  }
  void TearDown() override { SetFileDialogBackend(nullptr); }
  // Returns the current working directory, or an empty string when getcwd fails, for instance on a
  // path longer than the 4096-byte buffer. It is compared before and after Execute.
  static std::string Cwd() {
    char Buf[4096];
    return getcwd(Buf, sizeof Buf) ? Buf : "";
  }
  // Root for temporary folders: MORVELT_TEST_TMP when it is set and non-empty, otherwise /tmp.
  static std::string TempRoot() {
    const char* T = ::getenv("MORVELT_TEST_TMP");
    return T && *T ? T : "/tmp";
  }
  TScriptedFileDialogBackend* Script = nullptr;
};

// Appends one file type. The order of calls fixes the indices 0, 1, and so on, used by
// SetFileTypeIndex and by the 1-based FilterIndex of requests.
void AddType(TVLKFileOpenDialog& D, const String& Name, const String& Mask) {
  TVLKFileTypeItem* T = D.FileTypes()->Add();
  T->SetDisplayName(Name);
  T->SetFileMask(Mask);
}

// A system where the item dialog cannot be made.
class TNoItemDialog : public TVLKFileOpenDialog {
public:
  using TVLKFileOpenDialog::TVLKFileOpenDialog;

protected:
  // Refusing to build the item dialog sends Execute down its classic path. That is the dialog set
  // with SetOpenDialog, or, when none is set, false without asking the backend.
  bool CreateNativeDialog() override { return false; }
};

}  // namespace

TEST(FileDialogOptions, FlagsAndClassicConversion) {
  // Option flags combine by bitwise or, so the empty set gives 0 and three options give the or of
  // their three bits.
  EXPECT_EQ(VLKFileDialogOptionFlags({}), 0u);
  EXPECT_EQ(VLKFileDialogOptionFlags({fdoAllowMultiSelect, fdoFileMustExist, fdoPathMustExist}),
            0x200u | 0x1000u | 0x800u);
  EXPECT_EQ(VLKFileDialogOptionFlag(fdoForcePreviewPaneOn), 0x40000000u);
  EXPECT_EQ(VLKFileDialogOptionFlag(fdoPickFolders), 0x20u);
  // OptionsConverter maps to classic open options and always includes ofEnableSizing. Of the four
  // options in the next call only two leave a trace, adding ofExtensionDifferent and
  // ofAllowMultiSelect.
  EXPECT_EQ(OptionsConverter({}), TOpenOptions{ofEnableSizing});
  EXPECT_EQ(OptionsConverter({fdoStrictFileTypes, fdoPickFolders, fdoHideMRUPlaces,
                              fdoAllowMultiSelect}),
            (TOpenOptions{ofEnableSizing, ofExtensionDifferent, ofAllowMultiSelect}));
}

// GetOldFilter joins the name and mask of each type with '|' in collection order. SetOldFilter
// reads the pairs back and replaces the whole collection, so the empty string leaves no types.
TEST(FileDialogTypes, OldFilterBothWays) {
  TVLKFileOpenDialog D(nullptr);
  AddType(D, u"Složenky", u"*.DSS");
  AddType(D, u"Vše", u"*.*");
  EXPECT_EQ(D.FileTypes()->GetOldFilter(), u"Složenky|*.DSS|Vše|*.*");
  EXPECT_EQ(D.FileTypes()->FilterSpecArray().size(), 2u);
  D.FileTypes()->SetOldFilter(u"A|*.a|B|*.b|C");  // the trailing name without a mask is dropped
  ASSERT_EQ(D.FileTypes()->Count(), 2);
  EXPECT_EQ(D.FileTypes()->GetItem(1)->FileMask(), u"*.b");
  TVLKFileTypeItems Other(nullptr);
  TVLKFileTypeItem* X = Other.Add();
  X->SetDisplayName(u"X");
  X->SetFileMask(u"*.x");
  // SetItem overwrites slot 0 with the name and mask of an item from another collection; slot 1 is
  // untouched.
  D.FileTypes()->SetItem(0, X);
  EXPECT_EQ(D.FileTypes()->GetOldFilter(), u"X|*.x|B|*.b");
  D.FileTypes()->SetOldFilter(u"");
  EXPECT_EQ(D.FileTypes()->Count(), 0);
}

// The request records what Execute hands the backend. FileTypeIndex is 0-based while the request's
// FilterIndex is 1-based, so 1 becomes 2. A DefaultFolder that does not exist leaves InitialDir
// empty, and the working directory is the same after both showings.
TEST_F(LibraryDialogTest, OpenDialogAsksAndReturns) {
  std::string Before = Cwd();
  TVLKFileOpenDialog D(nullptr);
  AddType(D, u"Složenky", u"*.DSS");
  AddType(D, u"Vše", u"*.*");
  D.SetFileTypeIndex(1);
  D.SetTitle(u"Vyberte soubory");
  D.SetFileName(u"sc*.*");
  D.SetDefaultExtension(u"dss");
  D.SetFileNameLabel(u"Soubor:");
  D.SetOkButtonLabel(u"Dešifrovat");
  D.SetDefaultFolder(u"/no/such/folder");  // skipped
  TVLKFavoritePlace* P = D.FavoriteLinks()->Add();
  P->SetLocation(u"/tmp");
  D.SetFavoriteLinksPlace(fdapTop);
  std::vector<std::string> Log;
  D.SetOnExecute([&](TObject*) { Log.push_back("execute"); });
  D.SetOnSelectionChange([&](TObject*) { Log.push_back("selection " + StringToUtf8(D.FileName())); });
  D.SetOnTypeChange([&](TObject*) {
    Log.push_back("type " + std::to_string(D.FileTypeIndex()));
  });

  // Cancel keeps the file name as it was.
  Script->Cancel();
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(D.FileName(), u"sc*.*");
  ASSERT_EQ(Script->FileRequests.size(), 1u);
  const TFileDialogRequest& R = Script->FileRequests[0];
  EXPECT_EQ(R.Filter, u"Složenky|*.DSS|Vše|*.*");
  EXPECT_EQ(R.FilterIndex, 2);  // index 1 opens on "*.*"
  EXPECT_EQ(R.FileName, u"sc*.*");
  EXPECT_EQ(R.Title, u"Vyberte soubory");
  EXPECT_EQ(R.DefaultExt, u"dss");
  EXPECT_EQ(R.InitialDir, u"");
  EXPECT_EQ(R.FileNameLabel, u"Soubor:");
  EXPECT_EQ(R.OkButtonLabel, u"Dešifrovat");
  EXPECT_EQ(R.Places, std::vector<String>{u"/tmp"});
  EXPECT_TRUE(R.PlacesAtTop);
  EXPECT_TRUE(R.Options.Contains(ofNoChangeDir));  // empty options or not
  // A cancelled showing fires only OnExecute.
  EXPECT_EQ(Log, std::vector<std::string>{"execute"});

  // A confirmed single choice on the first type.
  Log.clear();
  // The second argument is the chosen 1-based filter index, so 1 comes back as FileTypeIndex 0.
  Script->Confirm({u"/data/sc600802.dss"}, 1);
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(D.FileName(), u"/data/sc600802.dss");
  // Files holds one line per chosen name, each ended by CRLF.
  EXPECT_EQ(D.Files()->Text(), u"/data/sc600802.dss\r\n");
  EXPECT_EQ(D.FileTypeIndex(), 0);
  // On confirmation the events follow OnExecute in this order: selection, then type. The handlers
  // already read the updated FileName and FileTypeIndex.
  EXPECT_EQ(Log, (std::vector<std::string>{"execute", "selection /data/sc600802.dss", "type 0"}));
  EXPECT_EQ(Cwd(), Before);
}

// OnFolderChanging is asked before every move to another folder: a refusal keeps the dialog in
// its folder (no OnFolderChange), an allowed move is reported.
TEST_F(LibraryDialogTest, FolderChangingMayKeepTheDialogInItsFolder) {
  // Each scripted Select is one attempted move. The handler sees D as sender, and only the allowed
  // move fires OnFolderChange and reaches FileDialogFolders.
  TVLKFileOpenDialog D(nullptr);
  std::vector<std::string> Log;
  D.SetOnFolderChanging([&](TObject* S, bool& Allow) {
    EXPECT_EQ(S, &D);
    Log.push_back("changing");
    // The log holds one entry at the first move and two at the second, so only the first move is
    // refused.
    Allow = Log.size() > 1;  // the first move is refused
  });
  D.SetOnFolderChange([&](TObject*) { Log.push_back("change"); });
  Script->Select(u"/data/a");
  Script->Select(u"/data/b");
  Script->Cancel();
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(Log, (std::vector<std::string>{"changing", "changing", "change"}));
  EXPECT_EQ(Script->FileDialogFolders, std::vector<String>{u"/data/b"});
  // The sink is gone after the showing.
  ASSERT_EQ(Script->FileRequests.size(), 1u);
}

// A stored dialog keeps its settings: texts, file types, index, options and favourite places.
TEST_F(LibraryDialogTest, AStoredOpenDialogKeepsItsSettings) {
  // StreamRoundTrip writes Out and reads the result into In. Each setting checked below must
  // survive that trip, including the collections of types and places.
  TVLKFileOpenDialog Out(nullptr), In(nullptr);
  Out.SetTitle(u"Vyberte soubory");
  Out.SetFileNameLabel(u"Soubor:");
  Out.SetOkButtonLabel(u"Dešifrovat");
  Out.SetDefaultFolder(u"/data");
  Out.SetDefaultExtension(u"dss");
  Out.SetFileName(u"sc*.*");
  AddType(Out, u"Složenky", u"*.DSS");
  AddType(Out, u"Vše", u"*.*");
  Out.SetFileTypeIndex(1);
  Out.SetOptions({fdoAllowMultiSelect, fdoFileMustExist});
  Out.FavoriteLinks()->Add()->SetLocation(u"/tmp");
  Out.SetFavoriteLinksPlace(fdapTop);
  Out.SetClientGuid(u"{6B2F5D0A-0000-4000-8000-000000000001}");
  testsupport::StreamRoundTrip(&Out, &In);
  EXPECT_EQ(In.Title(), u"Vyberte soubory");
  EXPECT_EQ(In.FileNameLabel(), u"Soubor:");
  EXPECT_EQ(In.OkButtonLabel(), u"Dešifrovat");
  EXPECT_EQ(In.DefaultFolder(), u"/data");
  EXPECT_EQ(In.DefaultExtension(), u"dss");
  EXPECT_EQ(In.FileName(), u"sc*.*");
  EXPECT_EQ(In.FileTypes()->GetOldFilter(), u"Složenky|*.DSS|Vše|*.*");
  EXPECT_EQ(In.FileTypeIndex(), 1);
  EXPECT_TRUE(In.Options() == (TVLKFileDialogOptions{fdoAllowMultiSelect, fdoFileMustExist}));
  ASSERT_EQ(In.FavoriteLinks()->Count(), 1);
  EXPECT_EQ(In.FavoriteLinks()->GetItem(0)->Location(), u"/tmp");
  EXPECT_EQ(In.FavoriteLinksPlace(), fdapTop);
  EXPECT_EQ(In.ClientGuid(), u"{6B2F5D0A-0000-4000-8000-000000000001}");
  // OpenDialog, the classic fallback, is a published property even when it is unset.
  EXPECT_NE(GetPropInfo(&In, u"OpenDialog"), nullptr);
}

// With multi-select on, each scripted confirmation is put to OnFileOkClick, and a refusal keeps
// the dialog up for the next answer.
TEST_F(LibraryDialogTest, MultiSelectAndTheOkVeto) {
  TVLKFileOpenDialog D(nullptr);
  D.SetOptions({fdoAllowMultiSelect, fdoFileMustExist});
  std::vector<String> Asked;
  D.SetOnFileOkClick([&](TObject*, bool& CanClose) {
    // Inside the handler, FileName is the first of the chosen names (/x/a.dss for the pair), while
    // after Execute it is the last.
    Asked.push_back(D.FileName());
    // Only the first answer, the locked file, is refused.
    CanClose = D.FileName() != u"/x/locked.dss";
  });
  Script->Confirm({u"/x/locked.dss"});
  Script->Confirm({u"/x/a.dss", u"/x/b.dss"});
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(Asked, (std::vector<String>{u"/x/locked.dss", u"/x/a.dss"}));
  EXPECT_EQ(D.Files()->Count(), 2);
  EXPECT_EQ(D.FileName(), u"/x/b.dss");  // the last one
  EXPECT_TRUE(Script->FileRequests[0].Options.Contains(ofAllowMultiSelect));
  EXPECT_TRUE(Script->FileRequests[0].Options.Contains(ofFileMustExist));
}

// Without the item dialog, the classic one gets the same request shape: the filter string,
// FileTypeIndex 1 sent as 2, and must-exist converted. The answer's index 1 returns as
// FileTypeIndex 0, and the chosen name replaces FileName.
TEST_F(LibraryDialogTest, WithoutTheItemDialogTheClassicOneOrNothing) {
  TNoItemDialog D(nullptr);
  D.SetFileName(u"keep");
  EXPECT_FALSE(D.Execute());  // no classic dialog: false at once, nothing asked
  EXPECT_TRUE(Script->FileRequests.empty());
  EXPECT_EQ(D.FileName(), u"keep");
  TVLKOpenDialog Old(nullptr);
  D.SetOpenDialog(&Old);
  AddType(D, u"A", u"*.a");
  AddType(D, u"B", u"*.b");
  D.SetFileTypeIndex(1);
  D.SetOptions({fdoFileMustExist});
  Script->Confirm({u"/y/z.b"}, 1);
  EXPECT_TRUE(D.Execute());
  ASSERT_EQ(Script->FileRequests.size(), 1u);
  EXPECT_EQ(Script->FileRequests[0].Filter, u"A|*.a|B|*.b");
  EXPECT_EQ(Script->FileRequests[0].FilterIndex, 2);
  EXPECT_TRUE(Script->FileRequests[0].Options.Contains(ofFileMustExist));
  EXPECT_EQ(D.FileName(), u"/y/z.b");
  EXPECT_EQ(D.FileTypeIndex(), 0);
}

// The classic dialog hears what the user does through the item dialog's own handlers: the
// selection (its file name the first selected), the file type (from 1) and the OK veto; a
// cancelled showing leaves the names as they were.
TEST_F(LibraryDialogTest, TheClassicDialogFiresTheItemDialogsEvents) {
  // Through the classic path the item dialog's handlers still run, but their Sender is the classic
  // TOpenDialog, whose FilterIndex stays 1-based. Each confirmation produces selection, type and
  // ok, in that order.
  TNoItemDialog D(nullptr);
  TVLKOpenDialog Old(nullptr);
  D.SetOpenDialog(&Old);
  AddType(D, u"A", u"*.a");
  AddType(D, u"B", u"*.b");
  std::vector<std::string> Log;
  auto Name = [](TObject* Sender) { return StringToUtf8(static_cast<TOpenDialog*>(Sender)->FileName()); };
  D.SetOnSelectionChange([&](TObject* Sender) { Log.push_back("selection " + Name(Sender)); });
  D.SetOnTypeChange([&](TObject* Sender) {
    Log.push_back("type " + std::to_string(static_cast<TOpenDialog*>(Sender)->FilterIndex()));
  });
  D.SetOnFileOkClick([&](TObject*, bool& CanClose) {
    Log.push_back("ok");
    // The first ok comes with three log entries and is refused; the second, with six, is accepted.
    CanClose = Log.size() > 3;
  });
  Script->Confirm({u"/y/first.b"}, 2);
  Script->Confirm({u"/y/second.b"}, 2);
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(Log, (std::vector<std::string>{"selection /y/first.b", "type 2", "ok",
                                           "selection /y/second.b", "type 2", "ok"}));
  EXPECT_EQ(D.FileName(), u"/y/second.b");
  // The classic index 2 maps back to FileTypeIndex 1.
  EXPECT_EQ(D.FileTypeIndex(), 1);
  // Cancelled after a selection the handler refused: nothing of it stays.
  Log.clear();
  // This handler refuses every OK, so the confirmed /y/third.b never closes the dialog and the
  // queued Cancel ends the showing.
  D.SetOnFileOkClick([](TObject*, bool& CanClose) { CanClose = false; });
  Old.SetFileName(u"sc*.*");
  D.SetFileName(u"sc*.*");
  Script->Confirm({u"/y/third.b"}, 1);
  Script->Cancel();
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(D.FileName(), u"sc*.*");
  EXPECT_EQ(Old.FileName(), u"sc*.*");
  // Old also gets its earlier FilterIndex back, though the refused answer had chosen 1.
  EXPECT_EQ(Old.FilterIndex(), 2);
  EXPECT_EQ(Log, (std::vector<std::string>{"selection /y/third.b", "type 1"}));
}

// The toolkit's dialog, offscreen: the platform's masks ("*.*" is every file, case does not
// matter, a wildcard file name filters).
TEST_F(LibraryDialogTest, RealDialogFiltersAsThePlatformDoes) {
  // Without a backend, Execute shows the toolkit's QFileDialog and blocks. The zero-delay timer
  // runs while the dialog is open: it finds the dialog among the top-level widgets, reads its
  // filters, picks a file and accepts.
  SetFileDialogBackend(nullptr);
  testsupport::TempDir Dir{"morvelt-vista", TempRoot()};
  // Two of the matching names differ only in the case of their extension, and readme has no
  // extension.
  for (const char* N : {"sc600802.DSS", "sc600803.dss", "readme", "other.dss"})
    std::ofstream(Dir.Sub(N)) << "x";
  TVLKFileOpenDialog D(nullptr);
  AddType(D, u"Složenky", u"*.dss");
  AddType(D, u"Vše", u"*.*");
  D.SetDefaultFolder(Utf8ToString(Dir.Path()));
  D.SetFileName(u"sc*.*");
  QStringList Filters;
  QString Selected;
  QTimer::singleShot(0, [&] {
    QFileDialog* W = nullptr;
    for (QWidget* T : QApplication::topLevelWidgets())
      if (auto* FD = qobject_cast<QFileDialog*>(T)) W = FD;
    ASSERT_NE(W, nullptr);
    Filters = W->nameFilters();
    Selected = W->selectedNameFilter();
    W->selectFile(QString::fromStdString(Dir.Sub("sc600803.dss")));
    // A direct connection runs accept at once, so Execute returns with the file just selected.
    QMetaObject::invokeMethod(W, "accept", Qt::DirectConnection);
  });
  EXPECT_TRUE(D.Execute());
  // The wildcard FileName becomes a first filter of its own with the trailing .* cut, and it is
  // the one selected. Each type shows as its name with its mask in parentheses, and *.* becomes *.
  EXPECT_EQ(Filters, (QStringList{"sc*", "Složenky (*.dss)", "Vše (*)"}));
  EXPECT_EQ(Selected, "sc*");
  EXPECT_EQ(D.FileName(), Utf8ToString(Dir.Sub("sc600803.dss")));
}

// The options reach the toolkit's dialog, offscreen: the folder mode, hidden files, links left
// unresolved, several files, an existing file; a name in a folder that is not there is refused
// with PathMustExist.
TEST_F(LibraryDialogTest, RealDialogTakesTheOptions) {
  // Each option set gets a fresh dialog. The timer reads back its file mode, hidden-file filter,
  // symlink and folders-only options, then rejects whatever is still open so Execute can return.
  SetFileDialogBackend(nullptr);
  testsupport::TempDir Dir{"morvelt-vista", TempRoot()};
  struct Case {
    const char* Name;
    TVLKFileDialogOptions Options;
    QFileDialog::FileMode Mode;
    bool Hidden, Unresolved;
  } Cases[] = {
      {"none", {}, QFileDialog::AnyFile, false, false},
      {"pick folders", {fdoPickFolders}, QFileDialog::Directory, false, false},
      {"show hidden", {fdoForceShowHidden}, QFileDialog::AnyFile, true, false},
      {"links unresolved", {fdoNoDereferenceLinks}, QFileDialog::AnyFile, false, true},
      {"several files", {fdoAllowMultiSelect}, QFileDialog::ExistingFiles, false, false},
      {"file must exist", {fdoFileMustExist}, QFileDialog::ExistingFile, false, false},
      {"path must exist", {fdoPathMustExist}, QFileDialog::AnyFile, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TVLKFileOpenDialog D(nullptr);
    D.SetDefaultFolder(Utf8ToString(Dir.Path()));
    D.SetOptions(C.Options);
    QFileDialog::FileMode Mode = QFileDialog::AnyFile;
    bool Hidden = false, Unresolved = false, FoldersOnly = false, Open = false;
    QTimer::singleShot(0, [&] {
      QFileDialog* W = nullptr;
      for (QWidget* T : QApplication::topLevelWidgets())
        if (auto* FD = qobject_cast<QFileDialog*>(T); FD && FD->isVisible()) W = FD;
      ASSERT_NE(W, nullptr);
      Mode = W->fileMode();
      Hidden = W->filter().testFlag(QDir::Hidden);
      Unresolved = W->testOption(QFileDialog::DontResolveSymlinks);
      FoldersOnly = W->testOption(QFileDialog::ShowDirsOnly);
      // In AnyFile mode it tries to accept a name inside a missing folder. If the dialog is still
      // visible afterwards, the name was refused.
      if (Mode == QFileDialog::AnyFile) {
        // A name in a folder that is not there.
        W->selectFile(QString::fromStdString(Dir.Sub("missing/a.txt")));
        QMetaObject::invokeMethod(W, "accept", Qt::DirectConnection);
        Open = W->isVisible();
      }
      if (W->isVisible()) W->reject();
    });
    D.Execute();
    EXPECT_EQ(Mode, C.Mode);
    EXPECT_EQ(Hidden, C.Hidden);
    EXPECT_EQ(Unresolved, C.Unresolved);
    // ShowDirsOnly is set exactly when the mode is Directory.
    EXPECT_EQ(FoldersOnly, C.Mode == QFileDialog::Directory);
    if (C.Mode == QFileDialog::AnyFile)
      EXPECT_EQ(Open, C.Options.Contains(fdoPathMustExist)) << "the missing folder's name";
  }
}

// ---------------------------------------------------------------------------------------------

TEST(BrowseDialogTables, FlagsAndFolders) {
  // The pair gives a single bit, so one of the two adds none. The three options in the next call
  // give four bits, so one of them sets two.
  EXPECT_EQ(VLKBrowseOptionFlags({doReturnFileSysDirs, doShowPath}), 0x1u);
  EXPECT_EQ(VLKBrowseOptionFlags({doAllowEdit, doNewGUI, doNewGUINoNewFolderBtn}),
            0x10u | 0x20u | 0x40u | 0x200u);
  EXPECT_EQ(VLKSystemFolderID(bfoDesktopExpanded), 0xFEFE);
  EXPECT_EQ(VLKSystemFolderID(bfoInternet), 1);
  EXPECT_EQ(VLKSystemFolderID(bfpProfiles), 62);
  // HOME is pinned and XDG_CONFIG_HOME cleared, so the expected paths below do not depend on the
  // machine.
  testsupport::ScopedEnv Home("HOME", "/home/tester");
  testsupport::ScopedEnv Config("XDG_CONFIG_HOME", std::nullopt);
  // The desktop is the whole tree; the user's desktop folder is the desktop directory.
  struct Root {
    TVLKSystemFolders Folder;
    const char16_t* Path;
  } Roots[] = {{bfoDesktop, u"/"},
               {bfoDesktopExpanded, u"/"},
               {bfoMyComputer, u"/"},
               {bfoDesktopDirectory, u"/home/tester/Desktop"}};
  for (const Root& R : Roots) EXPECT_EQ(VLKSystemFolderPath(R.Folder), R.Path) << R.Folder;
  EXPECT_EQ(VLKSystemFolderPath(bfoPersonal), u"/home/tester/Documents");
  EXPECT_EQ(VLKSystemFolderPath(bfoProfile), u"/home/tester");
  // Without XDG_CONFIG_HOME, the application data folder is .config under HOME. Printers and
  // network have no folder and give an empty string.
  EXPECT_EQ(VLKSystemFolderPath(bfoAppData), u"/home/tester/.config");
  EXPECT_EQ(VLKSystemFolderPath(bfoPrinters), u"");
  EXPECT_EQ(VLKSystemFolderPath(bfoNetwork), u"");
}

// XDG_CONFIG_HOME points at a fresh temporary folder, so user-dirs.dirs is read from there once it
// is written.
TEST(BrowseDialogTables, UserFoldersFollowTheUsersFolderSettings) {
  const char* Tmp = ::getenv("MORVELT_TEST_TMP");
  testsupport::TempDir Config{"morvelt-userdirs", Tmp && *Tmp ? Tmp : "/tmp"};
  testsupport::ScopedEnv Home("HOME", "/home/tester");
  testsupport::ScopedEnv Cfg("XDG_CONFIG_HOME", Config.Path());
  // Without settings: the usual English names under the home folder.
  EXPECT_EQ(VLKSystemFolderPath(bfoPersonal), u"/home/tester/Documents");
  EXPECT_EQ(VLKSystemFolderPath(bfoDesktopDirectory), u"/home/tester/Desktop");
  {
    // The inner scope closes the stream, so the file is complete before the next lookups read it.
    std::ofstream F(Config.Sub("user-dirs.dirs"));
    F << "# written by the desktop\n"
         "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n"
         "XDG_PICTURES_DIR=\"/data/Obr\xc3\xa1zky\"\n"
         "XDG_MUSIC_DIR=\"relative/Hudba\"\n";
  }
  // $HOME in a setting expands to the HOME value, and an absolute path is taken as written,
  // decoded as UTF-8.
  EXPECT_EQ(VLKSystemFolderPath(bfoPersonal), u"/home/tester/Dokumenty");
  EXPECT_EQ(VLKSystemFolderPath(bfoDesktopDirectory), u"/home/tester/Plocha");
  EXPECT_EQ(VLKSystemFolderPath(bfoCommonPictures), u"/data/Obrázky");
  EXPECT_EQ(VLKSystemFolderPath(bfoCommonMusic), u"/home/tester/Music");  // not a folder setting
  EXPECT_EQ(VLKSystemFolderPath(bfoTemplates), u"/home/tester/Templates");  // not set
}

// A stored folder browser keeps its settings; at their defaults the enumerated ones and the
// options are not written.
TEST_F(LibraryDialogTest, AStoredFolderBrowserKeepsItsSettings) {
  {
    // A fresh browser publishes these four properties, yet at their defaults none of their names
    // appears in the streamed bytes.
    TVLKBrowseDlg Fresh(nullptr);
    const std::string Bytes = testsupport::StreamBytes(&Fresh);
    for (const Char* Name : {u"StartFolder", u"Options", u"Position", u"RelatePos"}) {
      EXPECT_NE(GetPropInfo(&Fresh, Name), nullptr) << StringToUtf8(Name);
      EXPECT_FALSE(testsupport::StreamNames(Bytes, Name)) << StringToUtf8(Name);
    }
  }
  TVLKBrowseDlg Out(nullptr), In(nullptr);
  Out.SetCaption(u"Vyberte adresář");
  Out.SetCaptionTitle(u"Adresáře");
  Out.SetStatusText(u"stav");
  Out.SetSelectedFolder(u"/data/vstup");
  Out.SetStartFolder(bfoPersonal);
  Out.SetOptions({doAllowEdit, doShowFiles});
  Out.SetPosition(bpTopLeft);
  Out.SetRelatePos(brScreen);
  testsupport::StreamRoundTrip(&Out, &In);
  EXPECT_EQ(In.Caption(), u"Vyberte adresář");
  EXPECT_EQ(In.CaptionTitle(), u"Adresáře");
  EXPECT_EQ(In.StatusText(), u"stav");
  EXPECT_EQ(In.SelectedFolder(), u"/data/vstup");
  EXPECT_EQ(In.StartFolder(), bfoPersonal);
  EXPECT_TRUE(In.Options() == (TVLKBrowseDlgOptions{doAllowEdit, doShowFiles}));
  EXPECT_EQ(In.Position(), bpTopLeft);
  EXPECT_EQ(In.RelatePos(), brScreen);
}

TEST_F(LibraryDialogTest, BrowseStatusOkButtonAndCancel) {
  // The long three-level folder name makes the status text need shortening.
  testsupport::TempDir Dir{"morvelt-browse", TempRoot()};
  std::string Long = Dir.Sub("a-rather-long-folder-name/with-another-level/and-a-third");
  std::filesystem::create_directories(Long);
  TVLKBrowseDlg D(nullptr);
  D.SetCaption(u"Vyberte adresář");
  D.SetSelectedFolder(u"/start");
  std::vector<String> Paths;
  // The item handed to OnSelectionChanged carries the same path as the string argument.
  D.SetOnSelectionChanged([&](TObject*, HWND, PItemIDList Item, const String& Path) {
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->Path, Path);
    Paths.push_back(Path);
  });
  Script->Select(Utf8ToString(Long));
  // Confirm with no names accepts whatever the scripted Select left selected.
  Script->Confirm({});
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(D.SelectedFolder(), Utf8ToString(Long));
  EXPECT_EQ(D.SelectedName(), u"and-a-third");
  ASSERT_EQ(Script->FolderRequests.size(), 1u);
  // The request's prompt is the Caption and its initial folder is the SelectedFolder, which need
  // not exist.
  EXPECT_EQ(Script->FolderRequests[0].Prompt, u"Vyberte adresář");
  EXPECT_EQ(Script->FolderRequests[0].InitialFolder, u"/start");
  // OK starts disabled with the default options and is enabled by the user's selection; the
  // status line shows the path shortened to at most 40 characters.
  EXPECT_FALSE(Script->FolderRequests[0].OKEnabled);
  // States holds the dialog's states in order, at least the first one and the one after the
  // selection.
  ASSERT_GE(Script->States.size(), 2u);
  EXPECT_FALSE(Script->States[0].OKEnabled);
  EXPECT_TRUE(Script->States.back().OKEnabled);
  EXPECT_LE(Script->States.back().StatusText.size(), 40u);
  // The 12 characters compared are /and-a-third, so the last path component survives the
  // shortening, and the ellipsis stands for the cut middle.
  EXPECT_EQ(Script->States.back().StatusText.substr(Script->States.back().StatusText.size() - 12),
            u"/and-a-third");
  EXPECT_NE(Script->States.back().StatusText.find(u"..."), String::npos);
  EXPECT_EQ(Paths.back(), Utf8ToString(Long));
  // A cancelled dialog leaves the earlier folder; a root with no file-system meaning gives none.
  Script->Cancel();
  EXPECT_FALSE(D.Execute());
  // SelectedFolder is only replaced by a confirmed showing.
  EXPECT_EQ(D.SelectedFolder(), Utf8ToString(Long));
  // VLKSystemFolderPath(bfoPrinters) is empty, as the folder tables case shows.
  D.SetStartFolder(bfoPrinters);
  Script->Select(u"/");
  Script->Confirm({});
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(D.SelectedFolder(), u"");
}

TEST_F(LibraryDialogTest, RealBrowserPlacesAndValidatesTypedNames) {
  // The real TFolderBrowserForm is found as the active form from the zero-delay timer. doEnableOK
  // has OK enabled from the start, and brScreen with bpTopLeft places the form at 0,0. The caption
  // title becomes the window caption, the status text fills the label, and OnInit fires during the
  // showing.
  SetFileDialogBackend(nullptr);
  testsupport::TempDir Dir{"morvelt-browse", TempRoot()};
  std::filesystem::create_directories(Dir.Sub("alpha"));
  TVLKBrowseDlg D(nullptr);
  D.SetCaptionTitle(u"Nalistujte");
  D.SetStatusText(u"Začátek");
  D.SetSelectedFolder(Utf8ToString(Dir.Path()));
  D.SetOptions({doReturnFileSysDirs, doAllowEdit, doEnableOK});
  D.SetRelatePos(brScreen);
  D.SetPosition(bpTopLeft);
  std::vector<String> Typed;
  D.SetOnValidate([&](TObject*, const String& Text, bool& KeepOpen) {
    Typed.push_back(Text);
    // KeepOpen is true only for the first typed name.
    KeepOpen = Typed.size() == 1;
  });
  bool Inited = false;
  String Caption, Status;
  bool OkEnabled = false;
  TPoint Pos;
  D.SetOnInit([&](TObject*) { Inited = true; });
  QTimer::singleShot(0, [&] {
    auto* B = dynamic_cast<TFolderBrowserForm*>(Screen->ActiveForm());
    ASSERT_NE(B, nullptr);
    Caption = B->Caption();
    Status = B->StatusLabel()->Caption();
    OkEnabled = B->OKButton()->Enabled();
    Pos = {B->Left(), B->Top()};
    // While the form is shown, D.Handle is its handle; after Execute it is 0 again.
    EXPECT_EQ(D.Handle(), B->Handle());
    // A name that is no folder: the first time the handler keeps the dialog open, then not.
    B->FolderEdit()->SetText(u"nowhere");
    B->OKButton()->Click();
    // The first refusal keeps the modal result at mrNone, so the form stays open.
    EXPECT_EQ(B->ModalResult(), mrNone);
    B->OKButton()->Click();
    // After the second click the form is cancelled if still open, so Execute returns false either
    // way and SelectedFolder keeps the starting folder.
    if (B->ModalResult() == mrNone) B->SetModalResult(mrCancel);
  });
  EXPECT_FALSE(D.Execute());
  EXPECT_TRUE(Inited);
  EXPECT_EQ(Caption, u"Nalistujte");
  EXPECT_EQ(Status, u"Začátek");
  EXPECT_TRUE(OkEnabled);
  EXPECT_EQ(Pos.X, 0);
  EXPECT_EQ(Pos.Y, 0);
  EXPECT_EQ(Typed, (std::vector<String>{u"nowhere", u"nowhere"}));
  EXPECT_EQ(D.Handle(), 0);
  EXPECT_EQ(D.SelectedFolder(), Utf8ToString(Dir.Path()));
}

// The real browser under the default options: OK waits for the user's first selection, and the
// selection is reported only once the dialog has been set up (OnInit first).
TEST_F(LibraryDialogTest, RealBrowserStartsWithOkDisabledAndReportsAfterInit) {
  // With the default options, OK is disabled until the user selects and files are not listed.
  // OnSelectionChanged reports the start folder after OnInit, then each later selection.
  SetFileDialogBackend(nullptr);
  testsupport::TempDir Dir{"morvelt-browse", TempRoot()};
  std::filesystem::create_directories(Dir.Sub("alpha"));
  std::ofstream(Dir.Sub("note.txt")) << "x";
  const String Top = Utf8ToString(Dir.Path()), Alpha = Utf8ToString(Dir.Sub("alpha"));
  TVLKBrowseDlg D(nullptr);
  D.SetSelectedFolder(Top);
  std::vector<String> Events;
  D.SetOnInit([&](TObject*) { Events.push_back(u"init"); });
  D.SetOnSelectionChanged(
      [&](TObject*, HWND, PItemIDList, const String& Path) { Events.push_back(Path); });
  bool OkAtStart = true, OkAfterSelection = false, FileListed = true;
  QTimer::singleShot(0, [&] {
    auto* B = dynamic_cast<TFolderBrowserForm*>(Screen->ActiveForm());
    ASSERT_NE(B, nullptr);
    OkAtStart = B->OKButton()->Enabled();
    FileListed = false;
    for (const TFolderTree::TRow& R : B->Tree()->Rows())
      if (R.Folder.ends_with(u"note.txt")) FileListed = true;
    // SelectFolder acts as the user's selection, so OK becomes enabled and Alpha is reported.
    B->Tree()->SelectFolder(Alpha);
    OkAfterSelection = B->OKButton()->Enabled();
    B->OKButton()->Click();
    // If the click left the form open it is cancelled here, so Execute cannot stay blocked.
    if (B->ModalResult() == mrNone) B->SetModalResult(mrCancel);
  });
  EXPECT_TRUE(D.Execute());
  EXPECT_FALSE(OkAtStart);
  EXPECT_TRUE(OkAfterSelection);
  EXPECT_FALSE(FileListed);  // files only with doShowFiles
  EXPECT_EQ(Events, (std::vector<String>{u"init", Top, Alpha}));
  EXPECT_EQ(D.SelectedFolder(), Alpha);
}

TEST_F(LibraryDialogTest, RealBrowserListsAndReturnsFilesWithShowFiles) {
  // doShowFiles lists files as tree rows flagged IsFile, and a file may be selected and returned.
  // SelectedFolder is then its full path and SelectedName its display name.
  SetFileDialogBackend(nullptr);
  testsupport::TempDir Dir{"morvelt-browse", TempRoot()};
  std::filesystem::create_directories(Dir.Sub("alpha"));
  std::ofstream(Dir.Sub("note.txt")) << "x";
  std::ofstream(Dir.Sub("alpha/inner.txt")) << "x";
  const String Top = Utf8ToString(Dir.Path()), Note = Utf8ToString(Dir.Sub("note.txt"));
  TVLKBrowseDlg D(nullptr);
  D.SetOptions({doReturnFileSysDirs, doShowPath, doShowFiles});
  D.SetSelectedFolder(Top);
  std::vector<std::pair<String, bool>> Rows;  // below the open folder: name, is a file
  bool Opened = true;
  QTimer::singleShot(0, [&] {
    auto* B = dynamic_cast<TFolderBrowserForm*>(Screen->ActiveForm());
    ASSERT_NE(B, nullptr);
    TFolderTree* T = B->Tree();
    T->SelectFolder(Note);
    // Only rows strictly below Top are kept: the prefix test alone would keep Top itself, and the
    // length test drops it.
    for (const TFolderTree::TRow& R : T->Rows())
      if (R.Folder.size() > Top.size() && R.Folder.starts_with(Top))
        Rows.emplace_back(TFolderTree::DisplayName(R.Folder), R.IsFile);
    // A file opens nothing: Right keeps the tree as it is.
    B->SimulateKey(VK_RIGHT);
    // OpenFolder still being Top means Right on a selected file opened nothing.
    Opened = T->OpenFolder() != Top;
    B->OKButton()->Click();
    if (B->ModalResult() == mrNone) B->SetModalResult(mrCancel);
  });
  EXPECT_TRUE(D.Execute());
  // Only alpha and note.txt appear below Top; alpha/inner.txt is not a row.
  EXPECT_EQ(Rows, (std::vector<std::pair<String, bool>>{{u"alpha", false}, {u"note.txt", true}}));
  EXPECT_FALSE(Opened);
  EXPECT_EQ(D.SelectedFolder(), Note);
  EXPECT_EQ(D.SelectedName(), u"note.txt");
}
