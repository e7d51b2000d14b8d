// TVLKBrowseDlg: lets the user pick a folder with the folder browser, with a window caption, a
// status line that follows the selection, a preselected folder, placement relative to the screen
// or a window, and events for initialisation, selection changes and a typed name that does not
// resolve.
//
// On this system the browser is the window layer's folder browser (FileDialogs.h). Item id lists
// are the folders' paths. The start folders map to the user's folders (home, XDG folders); those
// with no meaning in a file system (printers, network, control panel, ...) show the whole tree
// and give an empty SelectedFolder, as an item outside the file system does.
#pragma once

#include "FileDialogs.h"
#include "FolderBrowser.h"
#include "VLKApplication.h"
#include "VLKClasses.h"

// What each option does in our browser (built from the window layer's controls over the file
// system, which has no computers, printers or domains to browse):
// - doShowFiles lists the open folder's files after its folders; a chosen file is the result.
// - doAllowEdit adds the name edit, whose unresolved names go to OnValidate.
// - doShowPath, doEnableOK: as their names say.
// - doStatusText: the status line is always there.
// - doReturnFileSysDirs, doReturnFileSysAncestors: every item the tree shows is a file-system
//   folder (or file), so either holds without doing anything.
// - doBrowseForComputer, doBrowseForPrinter, doDontGoBelowDomain: cannot be on this platform:
//   there is no network neighbourhood or printer folder to browse, so they change nothing.
// - doNewGUI, doNewGUINoNewFolderBtn: there is one dialog style and no new-folder button, and
//   no component object model to start around the call; they change nothing.
// The flags each option stands for are still reported by VLKBrowseOptionFlags.
enum TVLKBrowseDlgOption {
  doBrowseForComputer,
  doBrowseForPrinter,
  doDontGoBelowDomain,
  doReturnFileSysAncestors,
  doReturnFileSysDirs,
  doStatusText,
  doShowFiles,
  doAllowEdit,
  doShowPath,
  doEnableOK,
  doNewGUI,
  doNewGUINoNewFolderBtn
};
MORVELT_ENUM_NAMES(TVLKBrowseDlgOption, u"doBrowseForComputer", u"doBrowseForPrinter",
                   u"doDontGoBelowDomain", u"doReturnFileSysAncestors", u"doReturnFileSysDirs",
                   u"doStatusText", u"doShowFiles", u"doAllowEdit", u"doShowPath", u"doEnableOK",
                   u"doNewGUI", u"doNewGUINoNewFolderBtn")
using TVLKBrowseDlgOptions = Set<TVLKBrowseDlgOption, 16>;

enum TVLKSystemFolders {
  bfoDesktop,
  bfoDesktopExpanded,
  bfoPrograms,
  bfoControlPanel,
  bfoPrinters,
  bfoPersonal,
  bfoFavorites,
  bfoStartup,
  bfoRecent,
  bfoSendto,
  bfoRecycleBin,
  bfoStartMenu,
  bfoDesktopDirectory,
  bfoMyComputer,
  bfoNetwork,
  bfoNetworkNeighborhood,
  bfoInternet,
  bfoFonts,
  bfoTemplates,
  bfoCommonStartMenu,
  bfoCommonPrograms,
  bfoCommonStartup,
  bfoCommonDesktopDirectory,
  bfoAppData,
  bfoPrintHood,
  bfoAltStartup,
  bfoCommonAltstartup,
  bfoCommonFavorites,
  bfoInternetChache,
  bfoCookies,
  bfoHistory,
  bfoProfile,
  bfoConnections,
  bfoCommonMusic,
  bfoCommonPictures,
  bfoCommonVideos,
  bfoCDBurnArea,
  bfpProfiles
};
MORVELT_ENUM_NAMES(TVLKSystemFolders, u"bfoDesktop", u"bfoDesktopExpanded", u"bfoPrograms",
                   u"bfoControlPanel", u"bfoPrinters", u"bfoPersonal", u"bfoFavorites",
                   u"bfoStartup", u"bfoRecent", u"bfoSendto", u"bfoRecycleBin", u"bfoStartMenu",
                   u"bfoDesktopDirectory", u"bfoMyComputer", u"bfoNetwork",
                   u"bfoNetworkNeighborhood", u"bfoInternet", u"bfoFonts", u"bfoTemplates",
                   u"bfoCommonStartMenu", u"bfoCommonPrograms", u"bfoCommonStartup",
                   u"bfoCommonDesktopDirectory", u"bfoAppData", u"bfoPrintHood", u"bfoAltStartup",
                   u"bfoCommonAltstartup", u"bfoCommonFavorites", u"bfoInternetChache",
                   u"bfoCookies", u"bfoHistory", u"bfoProfile", u"bfoConnections",
                   u"bfoCommonMusic", u"bfoCommonPictures", u"bfoCommonVideos", u"bfoCDBurnArea",
                   u"bfpProfiles")

// The shell's browse flag of each option (0 for those that set none) and the shell folder id of
// each start folder.
Cardinal VLKBrowseOptionFlag(TVLKBrowseDlgOption Option);
Cardinal VLKBrowseOptionFlags(TVLKBrowseDlgOptions Options);
Integer VLKSystemFolderID(TVLKSystemFolders Folder);
// The folder a start folder stands for here; empty for one with no meaning in a file system.
String VLKSystemFolderPath(TVLKSystemFolders Folder);

// An item of the browser's tree: here, the folder's path.
struct TVLKItemIDList {
  String Path;
};
using PItemIDList = const TVLKItemIDList*;

using TVLKBrowseSelectionEvent =
    TEvent<void(TObject* Sender, HWND Handle, PItemIDList ItemIDList, const String& Path)>;
using TVLKBrowseValidateEvent =
    TEvent<void(TObject* Sender, const String& Text, bool& KeepOpen)>;

// Status paths are shortened to this many characters.
inline constexpr Integer VLKBrowseStatusLength = 40;

// Publishes the dialog's settings (a form stores them); SelectedName, SelectedItemID and Handle
// belong to a showing and are not published.
class TVLKBrowseDlg : public TVLKCustomComponent {
  MORVELT_CLASS_PROPS(TVLKBrowseDlg, TVLKCustomComponent)
public:
  explicit TVLKBrowseDlg(TComponent* AOwner);
  TVLKPackageID getVLKPackage() override { return vpkDialogs; }

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  const String& CaptionTitle() const { return FCaptionTitle; }
  void SetCaptionTitle(const String& Value) { FCaptionTitle = Value; }
  // Setting it while the dialog is open updates the dialog.
  const String& StatusText() const { return FStatusText; }
  void SetStatusText(const String& Value);
  // Preselected when the dialog opens; the chosen folder after a confirmed dialog (a cancelled
  // one leaves it as it was: Execute's result tells which). Setting it while the dialog is open
  // moves the selection.
  const String& SelectedFolder() const { return FSelectedFolder; }
  void SetSelectedFolder(const String& Value);
  const String& SelectedName() const { return FSelectedName; }
  void SetSelectedItemID(PItemIDList Value);
  TVLKSystemFolders StartFolder() const { return FStartFolder; }
  void SetStartFolder(TVLKSystemFolders Value) { FStartFolder = Value; }
  TVLKBrowseDlgOptions Options() const { return FOptions; }
  void SetOptions(TVLKBrowseDlgOptions Value) { FOptions = Value; }
  TVLKDlgPosition Position() const { return FPosition; }
  void SetPosition(TVLKDlgPosition Value) { FPosition = Value; }
  TVLKDlgPosRel RelatePos() const { return FRelatePos; }
  void SetRelatePos(TVLKDlgPosRel Value) { FRelatePos = Value; }
  HWND Handle() const { return FHandle; }

  MORVELT_EVENT(TNotifyEvent, OnInit)
  MORVELT_EVENT(TVLKBrowseSelectionEvent, OnSelectionChanged)
  MORVELT_EVENT(TVLKBrowseValidateEvent, OnValidate)

  // With the owner when it is a form, else the application's main form. True when the user
  // confirmed a choice; false leaves SelectedFolder and SelectedName as they were.
  bool Execute();
  bool ExecuteEnh(TCustomForm* Main);
  // True with the item of an existing folder.
  bool ConvertPathToItemIDList(const String& aPath, TVLKItemIDList& ItemIDList);
  // Enables or disables the open dialog's OK button.
  void EnableOKButton(bool aValue);

private:
  void DialogInit(TCustomForm* Dialog);
  void DialogSelectionChanged(const String& Folder, TFolderBrowserState& State);
  bool DialogValidateFailed(const String& Typed);
  String FCaption, FCaptionTitle, FStatusText, FSelectedFolder, FSelectedName;
  TVLKSystemFolders FStartFolder = bfoDesktopExpanded;
  TVLKBrowseDlgOptions FOptions{doReturnFileSysDirs, doShowPath};
  TVLKDlgPosition FPosition = bpCenter;
  TVLKDlgPosRel FRelatePos = brActiveWindow;
  HWND FHandle = 0;
  TFolderBrowserForm* FForm = nullptr;          // while open
  TFolderBrowserState* FState = nullptr;        // inside a selection change
  bool FInitialSelection = false;
  TNotifyEvent FOnInit;
  TVLKBrowseSelectionEvent FOnSelectionChanged;
  TVLKBrowseValidateEvent FOnValidate;
};
