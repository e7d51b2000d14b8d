// File and folder dialogs behind a backend. The components (TOpenDialog, TSaveDialog,
// TBrowseFolderDialog) describe the question; the backend asks it: in the program the toolkit's
// own (non-native) file dialog, run through the layer's modal bookkeeping
// (TCustomForm::RunForeignModal), and our own folder browser form (FolderBrowser.h), a modal
// form like any other; in tests a scripted backend. Nothing here changes the process's current
// folder. The toolkit's dialog takes the program's drive paths ("C:\PKB\Vstup") through the
// drive map: the start folder, a start name with a folder, and a path typed into its name box;
// its answers are Linux paths.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "ComponentBase.h"
#include "Forms.h"
#include "StringLists.h"

enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden
};
using TOpenOptions = Set<TOpenOption, 32>;

// What a file dialog asks. Filter is "Text files|*.txt|All|*.*"; FilterIndex counts from 1.
// Masks follow the platform's rules: "*.*" is every file, letters match in either case, and a
// FileName holding wildcards ("sc*.*") is the dialog's filter until the user picks another.
// CanClose is asked with the chosen names before the dialog closes with OK; false keeps it open.
struct TFileDialogRequest {
  bool Save = false;
  String Title;
  String InitialDir;
  String FileName;
  String Filter;
  Integer FilterIndex = 1;
  String DefaultExt;
  TOpenOptions Options;
  std::function<bool(const std::vector<String>& Files, Integer FilterIndex)> CanClose;
  // The item dialog's extras (empty: the dialog's own): the labels of the file-name box and of
  // the OK button, and folders added to the dialog's list of places (at the top or the bottom).
  String FileNameLabel;
  String OkButtonLabel;
  std::vector<String> Places;
  bool PlacesAtTop = false;
  // The item dialog's folder mode: a folder is chosen instead of a file.
  bool PickFolders = false;
  // Told while the dialog runs: the selected files, the chosen file type (from 1), the folder.
  std::function<void(const std::vector<String>& Files)> SelectionChanged;
  std::function<void(Integer FilterIndex)> TypeChanged;
  std::function<void(const String& Folder)> FolderChanged;
  // Asked before the dialog moves to another folder; false keeps the folder it shows.
  std::function<bool(const String& Folder)> FolderChanging;
};
struct TFileDialogAnswer {
  std::vector<String> Files;
  Integer FilterIndex = 1;
};

// What a folder browser asks. SelectionChanged runs for the preselected folder and for every
// folder the user moves to; it finds the status text and the OK button as they are and may
// change both. Validate may refuse the folder chosen with OK (the dialog stays open). With
// AllowEdit the user may type a folder name (a path, or a name inside the selected folder);
// a name that is no folder goes to Unresolved, which keeps the dialog open by answering true
// (false ends the dialog without a folder; no handler keeps it open). Init runs once the
// dialog window is built, before it shows (to place it); the scripted backend passes null.
struct TFolderBrowserState {
  String StatusText;
  bool OKEnabled = true;
};
struct TFolderBrowseRequest {
  String Title;
  String Prompt;
  String Root;  // the top of the tree; "/" when empty
  String InitialFolder;
  String StatusText;
  bool OKEnabled = true;
  bool AllowEdit = false;
  bool ShowFiles = false;  // files can be chosen too (the tree lists them after the folders)
  std::function<void(const String& Folder, TFolderBrowserState& State)> SelectionChanged;
  std::function<bool(const String& Folder)> Validate;
  std::function<bool(const String& Typed)> Unresolved;
  std::function<void(TCustomForm* Dialog)> Init;
};

class TFileDialogBackend {
public:
  virtual ~TFileDialogBackend() = default;
  // True with the answer when the user confirmed.
  virtual bool ExecuteFileDialog(const TFileDialogRequest& Request, TFileDialogAnswer& Answer) = 0;
  virtual bool ExecuteFolderBrowser(const TFolderBrowseRequest& Request, String& Folder) = 0;
};

// The toolkit's own translations of its standard dialogs (the file dialog's labels and buttons,
// the texts our folder browser shares with it) in Language ("cs"), from the toolkit's
// translation folder; an empty Language goes back to the toolkit's English. False (and English)
// when the toolkit has no translation for the language installed.
bool LoadToolkitTranslations(const String& Language);

// The backend in use (the toolkit's dialogs unless one was set); setting null goes back to it.
TFileDialogBackend* FileDialogBackend();
void SetFileDialogBackend(std::unique_ptr<TFileDialogBackend> Backend);

// A backend that answers from a script and records what it was asked. Each step is one action
// of the user; a confirm that CanClose or Validate refuses is followed by the next step. In a
// file dialog a Select step moves to the folder (when FolderChanging allows it).
class TScriptedFileDialogBackend : public TFileDialogBackend {
public:
  struct TStep {
    enum TKind { Confirm, Cancel, Select } Kind = Cancel;
    std::vector<String> Files;  // Confirm in a file dialog
    Integer FilterIndex = 0;    // 0: keep the request's
    String Folder;              // Select (folder browser); Confirm takes the last selected
  };
  void Confirm(std::vector<String> Files, Integer FilterIndex = 0);
  void Cancel();
  void Select(const String& Folder);
  // What the dialogs were asked, and the folder browser's state after each step.
  std::vector<TFileDialogRequest> FileRequests;
  std::vector<TFolderBrowseRequest> FolderRequests;
  std::vector<TFolderBrowserState> States;
  // The folders a file dialog moved to, in order.
  std::vector<String> FileDialogFolders;
  // Whether the program's forms were blocked while a dialog ran.
  bool FormsBlocked = false;
  bool ExecuteFileDialog(const TFileDialogRequest& Request, TFileDialogAnswer& Answer) override;
  bool ExecuteFolderBrowser(const TFolderBrowseRequest& Request, String& Folder) override;

private:
  std::deque<TStep> FSteps;
};

class TOpenDialog : public TComponent {
  MORVELT_CLASS(TOpenDialog, TComponent)
public:
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;
  const String& Title() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  const String& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& Value) { FInitialDir = Value; }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  TStrings* Files() const { return FFiles.get(); }
  const String& Filter() const { return FFilter; }
  void SetFilter(const String& Value) { FFilter = Value; }
  Integer FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(Integer Value) { FFilterIndex = Value; }
  const String& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& Value) { FDefaultExt = Value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }
  // OK pressed with these names: false keeps the dialog open.
  MORVELT_EVENT(TCloseQueryEvent, OnCanClose)
  // While the dialog runs: the user moved to another folder, selected other files (FileName is
  // the first of them) or chose another file type (FilterIndex, from 1).
  MORVELT_EVENT(TNotifyEvent, OnFolderChange)
  MORVELT_EVENT(TNotifyEvent, OnSelectionChange)
  MORVELT_EVENT(TNotifyEvent, OnTypeChange)
  // Asks; true when the user confirmed (FileName, Files and FilterIndex are set then).
  virtual bool Execute();

protected:
  bool FSave = false;

private:
  String FTitle;
  String FInitialDir;
  String FFileName;
  std::unique_ptr<TStringList> FFiles;
  String FFilter;
  Integer FFilterIndex = 1;
  String FDefaultExt;
  TOpenOptions FOptions = {ofHideReadOnly, ofEnableSizing};
  TCloseQueryEvent FOnCanClose;
  TNotifyEvent FOnFolderChange, FOnSelectionChange, FOnTypeChange;
};

class TSaveDialog : public TOpenDialog {
  MORVELT_CLASS(TSaveDialog, TOpenDialog)
public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) { FSave = true; }
};

using TFolderValidateEvent = TEvent<void(TObject* Sender, const String& Folder, bool& Accept)>;

class TBrowseFolderDialog : public TComponent {
  MORVELT_CLASS(TBrowseFolderDialog, TComponent)
public:
  explicit TBrowseFolderDialog(TComponent* AOwner) : TComponent(AOwner) {}
  const String& Title() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  // The prompt above the folder tree.
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  const String& SelectedFolder() const { return FSelectedFolder; }
  void SetSelectedFolder(const String& Value) { FSelectedFolder = Value; }
  // While the dialog runs (OnSelectionChanged): the status line and the OK button.
  void SetStatusText(const String& Value);
  void EnableOKButton(bool Value);
  MORVELT_EVENT(TNotifyEvent, OnSelectionChanged)
  MORVELT_EVENT(TFolderValidateEvent, OnValidate)
  // The folder the user is on while the dialog runs.
  const String& CurrentFolder() const { return FCurrent; }
  bool Execute();

private:
  String FTitle;
  String FCaption;
  String FSelectedFolder;
  String FCurrent;
  TFolderBrowserState* FState = nullptr;
  TNotifyEvent FOnSelectionChanged;
  TFolderValidateEvent FOnValidate;
};
