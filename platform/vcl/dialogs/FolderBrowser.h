// The folder browser made of the layer's own controls: a prompt, a folder tree, an optional
// folder name edit, a status line and the OK and Cancel buttons. The program's file dialog
// backend runs it for TBrowseFolderDialog as an ordinary modal form (so the layer's modal
// bookkeeping applies: the other forms are blocked, the active form comes back silently).
//
// The tree shows one branch: the folders from the root down to the open folder, then the
// folders inside the open folder, one level deeper. Dotted tree lines join each folder to its
// parent and to its next sibling; a folder with subfolders has an expand box (minus while its
// subfolders are listed, plus otherwise), and a click on the box opens or closes it.
// Up/Down/Home/End/PgUp/PgDn and a click select a row; Right or a double click opens the
// selected folder; Left selects the parent. With ShowFiles the open folder's files are listed
// after its folders and can be chosen. Every change of the selection, from the one the dialog
// starts with (reported after Init), asks the request's SelectionChanged, which may set the
// status line and enable or disable OK. OK (Enter) is refused while disabled; the request's
// Validate may refuse the folder. Nothing here changes the process's current folder.
#pragma once

#include <vector>

#include "Controls.h"
#include "Edits.h"
#include "FileDialogs.h"
#include "Forms.h"
#include "StdCtrls.h"

class TFolderTree : public TCustomControl {
  MORVELT_CLASS(TFolderTree, TCustomControl)
public:
  explicit TFolderTree(TComponent* AOwner);
  // The top of the tree ("/" when empty); a folder outside it is never shown.
  const String& Root() const { return FRoot; }
  void SetRoot(const String& Value);
  // Selects a folder, opening its parent (a folder that does not exist selects the nearest
  // existing one above it).
  void SelectFolder(const String& Folder);
  const String& Selected() const { return FSelected; }
  // Whether the open folder's files are listed after its folders (a file can then be selected,
  // but not opened).
  bool ShowFiles() const { return FShowFiles; }
  void SetShowFiles(bool Value);
  bool SelectedIsFile() const;
  const String& OpenFolder() const { return FOpen; }
  // The rows as shown: the folder and its depth below the root.
  struct TRow {
    String Folder;
    Integer Depth = 0;
    bool HasSubFolders = false;  // shows an expand box
    bool Expanded = false;       // its subfolders are the rows below it (a minus box)
    bool IsFile = false;         // a file of the open folder (with ShowFiles)
  };
  // Where a row's expand box is centred, in client coordinates (Y of the row's middle).
  TPoint ExpandBoxCentre(Integer Index) const;
  const std::vector<TRow>& Rows() const { return FRows; }
  Integer SelectedIndex() const { return FIndex; }
  Integer TopIndex() const { return FTop; }
  Integer RowHeight() const;
  // The name shown for a folder: its last name ("/" for the file system's root).
  static String DisplayName(const String& Folder);
  MORVELT_EVENT(TNotifyEvent, OnChange)

protected:
  void Paint() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void WMVScroll(TWMScroll& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void WMKillFocus(TWMKillFocus& Message) override;
  void WMSize(TWMSize& Message) override;

private:
  void Open(const String& Folder, const String& Select);
  // Whether a later row at Depth follows Index before the tree climbs above Depth.
  bool HasLaterAt(Integer Index, Integer Depth) const;
  void PaintLines(TCanvas* C, Integer Index, Integer Y, Integer RH);
  void SelectIndex(Integer Index);
  void SetTop(Integer Value);
  Integer VisibleRows() const;
  void UpdateBar();
  String FRoot = u"/";
  String FOpen;
  String FSelected;
  std::vector<TRow> FRows;
  Integer FIndex = -1;
  Integer FTop = 0;
  bool FShowFiles = false;
  TNotifyEvent FOnChange;
};

class TFolderBrowserForm : public TForm {
  MORVELT_CLASS(TFolderBrowserForm, TForm)
public:
  TFolderBrowserForm(TComponent* AOwner, const TFolderBrowseRequest& Request);
  // Shows the dialog modally; true with the chosen folder when the user confirmed.
  bool Execute(String& Folder);
  TFolderTree* Tree() const { return FTree; }
  TEdit* FolderEdit() const { return FEdit; }
  TLabel* PromptLabel() const { return FPrompt; }
  TLabel* StatusLabel() const { return FStatus; }
  TButton* OKButton() const { return FOK; }
  TButton* CancelButton() const { return FCancel; }

private:
  void SelectionChanged(TObject*);
  void OKClick(TObject*);
  void Apply(const TFolderBrowserState& State);
  const TFolderBrowseRequest& FRequest;
  TFolderTree* FTree = nullptr;
  TEdit* FEdit = nullptr;
  TLabel* FPrompt = nullptr;
  TLabel* FStatus = nullptr;
  TButton* FOK = nullptr;
  TButton* FCancel = nullptr;
  String FChosen;
};
