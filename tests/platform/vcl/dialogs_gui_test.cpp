// File and folder dialogs: the scripted backend (confirm, cancel, preselection, OK veto, the
// folder browser's status and OK button), the modal bookkeeping, one run of the toolkit's dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <unistd.h>

#include "FileDialogs.h"
#include "Forms.h"
#include "SysUtils.h"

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
