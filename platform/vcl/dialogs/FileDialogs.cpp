#include "FileDialogs.h"

#include "FolderBrowser.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <QUrl>

#include "Files.h"
#include "Guards.h"
#include "QtBridge.h"
#include "SysUtils.h"

namespace {
// "Text|*.txt;*.text|All|*.*" as the toolkit's name filters ("Text (*.txt *.text)").
QStringList NameFilters(const String& Filter) {
  QStringList Out;
  std::vector<String> Parts;
  String Rest = Filter;
  for (;;) {
    auto Bar = Rest.find(u'|');
    Parts.push_back(Rest.substr(0, Bar));
    if (Bar == String::npos) break;
    Rest = Rest.substr(Bar + 1);
  }
  for (size_t I = 0; I + 1 < Parts.size(); I += 2) {
    String Patterns = Parts[I + 1];
    for (Char& C : Patterns)
      if (C == u';') C = u' ';
    Out << ToQString(Parts[I] + u" (" + Patterns + u")");
  }
  return Out;
}

bool HasWildcards(const String& Name) {
  return Name.find_first_of(u"*?") != String::npos;
}

// The platform's "*.*" is every file; the toolkit's would want a dot in the name.
QStringList PlatformMasks(QStringList Filters) {
  for (QString& F : Filters) F.replace(QStringLiteral("*.*"), QStringLiteral("*"));
  return Filters;
}

// "C:\PKB\Vstup" or "c:" alone: a path of a drive the program names.
bool IsDrivePath(const QString& Text) {
  return Text.size() >= 2 && Text[1] == u':' && Text[0].isLetter() && Text[0].unicode() < 128 &&
         (Text.size() == 2 || Text[2] == u'\\' || Text[2] == u'/');
}

// The Linux path the dialog works with: a drive path through the drive map; any other text as
// it stands (a letter the map does not give stays as typed, and is found nowhere).
QString LocalPath(const String& Path) {
  const QString Text = ToQString(Path);
  if (!IsDrivePath(Text)) return Text;
  const std::string Resolved = ResolvePath(Path);
  return Resolved.empty() ? Text : QString::fromStdString(Resolved);
}

// The toolkit's own file dialog (not the desktop's), with the OK veto. The program's folders and
// files are drive paths ("C:\PKB\Vstup"): the toolkit takes such a name for a relative one, so
// a typed drive path is mapped before the dialog reads it, and an existing file typed that way
// lets OK be pressed as its Linux path would.
class TVetoFileDialog : public QFileDialog {
public:
  std::function<bool()> CanAccept;
  // Once the dialog's widgets exist (the non-native dialog made).
  void MapTypedDrivePaths() {
    FName = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* Buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!FName || !Buttons) return;
    // After the toolkit's own check of the typed name, which runs first.
    QObject::connect(FName, &QLineEdit::textChanged, this, [Buttons](const QString& Text) {
      if (!IsDrivePath(Text)) return;
      const QFileInfo Info(LocalPath(FromQString(Text)));
      QPushButton* Ok = Buttons->button(QDialogButtonBox::Open);
      if (!Ok) Ok = Buttons->button(QDialogButtonBox::Save);
      if (Ok && Info.exists()) Ok->setEnabled(true);
    });
  }
  void accept() override {
    if (FName && IsDrivePath(FName->text())) FName->setText(LocalPath(FromQString(FName->text())));
    if (CanAccept && !CanAccept()) return;
    QFileDialog::accept();
  }

private:
  QLineEdit* FName = nullptr;
};

class TQtFileDialogBackend : public TFileDialogBackend {
public:
  bool ExecuteFileDialog(const TFileDialogRequest& R, TFileDialogAnswer& A) override {
    EnsureQtApplication();
    TVetoFileDialog D;
    D.setOption(QFileDialog::DontUseNativeDialog);
    D.MapTypedDrivePaths();
    D.setWindowTitle(ToQString(R.Title));
    D.setAcceptMode(R.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    D.setFileMode(R.PickFolders                            ? QFileDialog::Directory
                  : R.Save                                 ? QFileDialog::AnyFile
                  : R.Options.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                  : R.Options.Contains(ofFileMustExist)    ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
    if (R.PickFolders) D.setOption(QFileDialog::ShowDirsOnly);
    if (R.Save && !R.Options.Contains(ofOverwritePrompt))
      D.setOption(QFileDialog::DontConfirmOverwrite);
    if (R.Options.Contains(ofForceShowHidden)) D.setFilter(D.filter() | QDir::Hidden);
    // The chosen name is answered as the link it is, not the file the link leads to.
    if (R.Options.Contains(ofNoDereferenceLinks)) D.setOption(QFileDialog::DontResolveSymlinks);
    if (!R.InitialDir.empty()) D.setDirectory(LocalPath(R.InitialDir));
    QStringList Filters = NameFilters(R.Filter);
    // A file name with wildcards filters the list as the platform's dialog does; it goes first
    // and is not one of the caller's file types (index 0 when still chosen at the end).
    QString NameMask;
    if (HasWildcards(R.FileName))
      NameMask = ToQString(ExtractFileName(R.FileName));
    else if (!R.FileName.empty())
      D.selectFile(LocalPath(R.FileName));
    QStringList Shown = Filters;
    if (!NameMask.isEmpty()) Shown.prepend(NameMask);
    if (!Shown.isEmpty()) {
      // Letters match in either case (the model's default); "*.*" matches every name.
      D.setNameFilters(PlatformMasks(Shown));
      if (!NameMask.isEmpty())
        D.selectNameFilter(PlatformMasks({NameMask}).front());
      else if (R.FilterIndex >= 1 && R.FilterIndex <= Filters.size())
        D.selectNameFilter(PlatformMasks(Filters)[R.FilterIndex - 1]);
    }
    if (!R.FileNameLabel.empty()) D.setLabelText(QFileDialog::FileName, ToQString(R.FileNameLabel));
    if (!R.OkButtonLabel.empty()) D.setLabelText(QFileDialog::Accept, ToQString(R.OkButtonLabel));
    if (!R.Places.empty()) {
      QList<QUrl> Urls = D.sidebarUrls();
      QList<QUrl> Extra;
      for (const String& P : R.Places) Extra << QUrl::fromLocalFile(QString::fromStdString(ResolvePath(P)));
      D.setSidebarUrls(R.PlacesAtTop ? Extra + Urls : Urls + Extra);
    }
    Filters = PlatformMasks(Filters);
    if (R.SelectionChanged)
      QObject::connect(&D, &QFileDialog::currentChanged, [&R](const QString& Path) {
        R.SelectionChanged({FromQString(Path)});
      });
    if (R.TypeChanged)
      QObject::connect(&D, &QFileDialog::filterSelected, [&R, &Filters](const QString& F) {
        R.TypeChanged(static_cast<Integer>(Filters.indexOf(F)) + 1);
      });
    if (R.FolderChanged || R.FolderChanging) {
      // The toolkit's dialog tells a move once it is made: a refused move goes back at once.
      auto Shown = std::make_shared<QString>(D.directory().absolutePath());
      QObject::connect(&D, &QFileDialog::directoryEntered, [&R, &D, Shown](const QString& Folder) {
        if (Folder == *Shown) return;
        if (R.FolderChanging && !R.FolderChanging(FromQString(Folder))) {
          D.setDirectory(*Shown);
          return;
        }
        *Shown = Folder;
        if (R.FolderChanged) R.FolderChanged(FromQString(Folder));
      });
    }
    if (!R.DefaultExt.empty()) D.setDefaultSuffix(ToQString(R.DefaultExt));
    auto Collect = [&D, &Filters, &A, &R] {
      A.Files.clear();
      for (const QString& F : D.selectedFiles()) A.Files.push_back(FromQString(F));
      A.FilterIndex = static_cast<Integer>(Filters.indexOf(D.selectedNameFilter())) + 1;
      if (A.FilterIndex < 1) A.FilterIndex = R.FilterIndex;
    };
    D.CanAccept = [&] {
      Collect();
      // A name whose folder is not there is refused (the dialog stays open).
      if (R.Options.Contains(ofPathMustExist))
        for (const String& F : A.Files)
          if (!QFileInfo(ToQString(F)).absoluteDir().exists()) return false;
      return !R.CanClose || R.CanClose(A.Files, A.FilterIndex);
    };
    bool Ok = false;
    TCustomForm::RunForeignModal([&] { Ok = D.exec() == QDialog::Accepted; });
    if (Ok) Collect();
    return Ok;
  }

  // The folder browser is our own form, run modally like any other.
  bool ExecuteFolderBrowser(const TFolderBrowseRequest& R, String& Folder) override {
    TFolderBrowserForm D(nullptr, R);
    return D.Execute(Folder);
  }
};

// The translator in use, owned by the toolkit's application object (it goes with it).
QPointer<QTranslator>& Translator() {
  static QPointer<QTranslator> T;
  return T;
}

std::unique_ptr<TFileDialogBackend>& Backend() {
  static std::unique_ptr<TFileDialogBackend> B;
  return B;
}
}  // namespace

TFileDialogBackend* FileDialogBackend() {
  if (!Backend()) Backend() = std::make_unique<TQtFileDialogBackend>();
  return Backend().get();
}

void SetFileDialogBackend(std::unique_ptr<TFileDialogBackend> B) { Backend() = std::move(B); }

bool LoadToolkitTranslations(const String& Language) {
  EnsureQtApplication();
  if (QTranslator* Old = Translator().data()) {
    QCoreApplication::removeTranslator(Old);
    delete Old;
  }
  if (Language.empty()) return true;
  auto* T = new QTranslator(QCoreApplication::instance());
  if (!T->load(QStringLiteral("qtbase_") + ToQString(Language),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete T;
    return false;
  }
  QCoreApplication::installTranslator(T);
  Translator() = T;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Scripted backend

void TScriptedFileDialogBackend::Confirm(std::vector<String> Files, Integer FilterIndex) {
  TStep S;
  S.Kind = TStep::Confirm;
  S.Files = std::move(Files);
  S.FilterIndex = FilterIndex;
  FSteps.push_back(S);
}

void TScriptedFileDialogBackend::Cancel() { FSteps.push_back({}); }

void TScriptedFileDialogBackend::Select(const String& Folder) {
  TStep S;
  S.Kind = TStep::Select;
  S.Folder = Folder;
  FSteps.push_back(S);
}

bool TScriptedFileDialogBackend::ExecuteFileDialog(const TFileDialogRequest& R,
                                                   TFileDialogAnswer& A) {
  FileRequests.push_back(R);
  bool Ok = false;
  TCustomForm::RunForeignModal([&] {
    for (Integer I = 0; I < Screen->FormCount(); ++I)
      if (!Screen->Forms(I)->WindowEnabled()) FormsBlocked = true;
    while (!FSteps.empty()) {
      TStep S = FSteps.front();
      FSteps.pop_front();
      if (S.Kind == TStep::Select) {
        if (R.FolderChanging && !R.FolderChanging(S.Folder)) continue;
        FileDialogFolders.push_back(S.Folder);
        if (R.FolderChanged) R.FolderChanged(S.Folder);
        continue;
      }
      if (S.Kind != TStep::Confirm) return;
      Integer Index = S.FilterIndex > 0 ? S.FilterIndex : R.FilterIndex;
      if (R.SelectionChanged) R.SelectionChanged(S.Files);
      if (R.TypeChanged && Index != R.FilterIndex) R.TypeChanged(Index);
      if (R.CanClose && !R.CanClose(S.Files, Index)) continue;  // the dialog stays open
      A.Files = S.Files;
      A.FilterIndex = Index;
      Ok = true;
      return;
    }
  });
  return Ok;
}

bool TScriptedFileDialogBackend::ExecuteFolderBrowser(const TFolderBrowseRequest& R,
                                                      String& Folder) {
  FolderRequests.push_back(R);
  bool Ok = false;
  TCustomForm::RunForeignModal([&] {
    for (Integer I = 0; I < Screen->FormCount(); ++I)
      if (!Screen->Forms(I)->WindowEnabled()) FormsBlocked = true;
    if (R.Init) R.Init(nullptr);
    String Current = R.InitialFolder;
    TFolderBrowserState State{R.StatusText, R.OKEnabled};
    if (R.SelectionChanged) R.SelectionChanged(Current, State);
    States.push_back(State);
    while (!FSteps.empty()) {
      TStep S = FSteps.front();
      FSteps.pop_front();
      if (S.Kind == TStep::Cancel) return;
      if (S.Kind == TStep::Select) {
        Current = S.Folder;
        if (R.SelectionChanged) R.SelectionChanged(Current, State);
        States.push_back(State);
        continue;
      }
      // OK: only while it is enabled, and when the folder passes.
      if (!State.OKEnabled) continue;
      if (R.Validate && !R.Validate(Current)) continue;
      Folder = Current;
      Ok = true;
      return;
    }
  });
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// Components

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner), FFiles(new TStringList) {}
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
  TFileDialogRequest R;
  R.Save = FSave;
  R.Title = FTitle;
  R.InitialDir = FInitialDir;
  R.FileName = FFileName;
  R.Filter = FFilter;
  R.FilterIndex = FFilterIndex;
  R.DefaultExt = FDefaultExt;
  R.Options = FOptions;
  // The names with the default extension added where they have none.
  auto WithExt = [this](std::vector<String> Files) {
    if (!FDefaultExt.empty())
      for (String& F : Files)
        if (ExtractFileExt(F).empty()) F += u"." + FDefaultExt;
    return Files;
  };
  R.CanClose = [this, &WithExt](const std::vector<String>& Files, Integer Index) {
    if (!FOnCanClose) return true;
    // The handler sees the names it would get.
    String OldName = FFileName;
    Integer OldIndex = FFilterIndex;
    std::vector<String> Names = WithExt(Files);
    FFileName = Names.empty() ? String() : Names.front();
    FFilterIndex = Index;
    bool CanClose = true;
    FOnCanClose(this, CanClose);
    if (!CanClose) {
      FFileName = OldName;
      FFilterIndex = OldIndex;
    }
    return CanClose;
  };
  // The handlers see the dialog's current name and type; a cancelled dialog gives both back.
  const String StartName = FFileName;
  const Integer StartIndex = FFilterIndex;
  if (FOnFolderChange) R.FolderChanged = [this](const String&) { FOnFolderChange(this); };
  if (FOnSelectionChange)
    R.SelectionChanged = [this, &WithExt](const std::vector<String>& Files) {
      std::vector<String> Names = WithExt(Files);
      FFileName = Names.empty() ? String() : Names.front();
      FOnSelectionChange(this);
    };
  if (FOnTypeChange)
    R.TypeChanged = [this](Integer Index) {
      FFilterIndex = Index;
      FOnTypeChange(this);
    };
  TFileDialogAnswer A;
  if (!FileDialogBackend()->ExecuteFileDialog(R, A)) {
    FFileName = StartName;
    FFilterIndex = StartIndex;
    return false;
  }
  std::vector<String> Names = WithExt(A.Files);
  FFiles->Clear();
  for (const String& N : Names) FFiles->Add(N);
  FFileName = Names.empty() ? String() : Names.front();
  FFilterIndex = A.FilterIndex;
  return true;
}

void TBrowseFolderDialog::SetStatusText(const String& Value) {
  if (FState) FState->StatusText = Value;
}

void TBrowseFolderDialog::EnableOKButton(bool Value) {
  if (FState) FState->OKEnabled = Value;
}

bool TBrowseFolderDialog::Execute() {
  TFolderBrowseRequest R;
  R.Title = FTitle;
  R.Prompt = FCaption;
  R.InitialFolder = FSelectedFolder;
  R.SelectionChanged = [this](const String& Folder, TFolderBrowserState& State) {
    FCurrent = Folder;
    TRestore<TFolderBrowserState*> Guard(FState, &State);
    if (FOnSelectionChanged) FOnSelectionChanged(this);
  };
  R.Validate = [this](const String& Folder) {
    bool Accept = true;
    if (FOnValidate) FOnValidate(this, Folder, Accept);
    return Accept;
  };
  String Folder;
  if (!FileDialogBackend()->ExecuteFolderBrowser(R, Folder)) return false;
  FSelectedFolder = Folder;
  return true;
}
