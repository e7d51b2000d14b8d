#include "VLKBrowseDlg.h"

#include "Environment.h"
#include "Files.h"
#include "Forms.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "Streams.h"
#include "StringLists.h"
#include "SysUtils.h"
#include "VLKProcs.h"
#include "VLKUtils.h"

MORVELT_PUBLISHED(
    TVLKBrowseDlg,
    Published<&TVLKBrowseDlg::Caption, &TVLKBrowseDlg::SetCaption>(u"Caption", u"String"),
    Published<&TVLKBrowseDlg::CaptionTitle, &TVLKBrowseDlg::SetCaptionTitle>(u"CaptionTitle",
                                                                            u"String"),
    Published<&TVLKBrowseDlg::StatusText, &TVLKBrowseDlg::SetStatusText>(u"StatusText", u"String"),
    Published<&TVLKBrowseDlg::SelectedFolder, &TVLKBrowseDlg::SetSelectedFolder>(
        u"SelectedFolder", u"String"),
    Published<&TVLKBrowseDlg::StartFolder, &TVLKBrowseDlg::SetStartFolder>(u"StartFolder",
                                                                          u"TVLKSystemFolders")
        .Default(bfoDesktopExpanded),
    Published<&TVLKBrowseDlg::Options, &TVLKBrowseDlg::SetOptions>(u"Options",
                                                                  u"TVLKBrowseDlgOptions")
        .Default((1 << doReturnFileSysDirs) | (1 << doShowPath)),
    Published<&TVLKBrowseDlg::Position, &TVLKBrowseDlg::SetPosition>(u"Position",
                                                                    u"TVLKDlgPosition")
        .Default(bpCenter),
    Published<&TVLKBrowseDlg::RelatePos, &TVLKBrowseDlg::SetRelatePos>(u"RelatePos",
                                                                      u"TVLKDlgPosRel")
        .Default(brActiveWindow))

namespace {

// In the order of TVLKBrowseDlgOption; 0 where the option sets no flag.
constexpr Cardinal BrowseFlags[] = {0x1000, 0x2000, 0x2, 0x8, 0x1, 0x4, 0x4000, 0x10 | 0x20,
                                    0,      0,      0x40, 0x200};
static_assert(std::size(BrowseFlags) == doNewGUINoNewFolderBtn + 1);

// In the order of TVLKSystemFolders.
constexpr Integer FolderIDs[] = {0,  0xFEFE, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 16,
                                 17, 18,     19, 1,  20, 21, 22, 23, 24, 25, 26, 27, 29,
                                 30, 31,     32, 33, 34, 40, 49, 53, 54, 55, 59, 62};
static_assert(std::size(FolderIDs) == bfpProfiles + 1);

String Home() {
  String H = GetEnvironmentVariable(u"HOME");
  return H.empty() ? String(u"/") : ExcludeTrailingPathDelimiter(H);
}

String DataHome() {
  String D = GetEnvironmentVariable(u"XDG_DATA_HOME");
  return D.empty() ? Home() + u"/.local/share" : ExcludeTrailingPathDelimiter(D);
}

String ConfigHome() {
  String D = GetEnvironmentVariable(u"XDG_CONFIG_HOME");
  return D.empty() ? Home() + u"/.config" : ExcludeTrailingPathDelimiter(D);
}

// XDG_<Key>_DIR as the user's folder settings (user-dirs.dirs) give it, else ~/<Fallback>.
// The settings hold lines XDG_DOCUMENTS_DIR="$HOME/Dokumenty" or an absolute path; anything
// else is not a folder setting and leaves the fallback.
String UserFolder(const char16_t* Key, const char16_t* Fallback) {
  const String Dirs = ConfigHome() + u"/user-dirs.dirs";
  if (FileExists(Dirs)) {
    // The settings file is UTF-8 whatever the system's ANSI code page.
    TFileStream F(Dirs, fmOpenRead | fmShareDenyWrite);
    std::string Bytes(static_cast<std::size_t>(F.Size()), '\0');
    if (!Bytes.empty()) F.ReadBuffer(Bytes.data(), F.Size());
    TStringList Lines;
    Lines.SetText(Utf8ToString(Bytes));
    const String Name = String(u"XDG_") + Key + u"_DIR";
    for (Integer i = 0; i < Lines.Count(); ++i) {
      String L = Trim(Lines.Strings(i));
      if (Pos(Name + u"=", L) != 1) continue;
      String V = Copy(L, static_cast<Integer>(Name.size()) + 2, static_cast<Integer>(L.size()));
      if (V.size() >= 2 && V.front() == u'"' && V.back() == u'"') V = V.substr(1, V.size() - 2);
      if (Pos(u"$HOME/", V) == 1) return Home() + V.substr(5);
      if (!V.empty() && V.front() == u'/') return ExcludeTrailingPathDelimiter(V);
    }
  }
  return Home() + u"/" + Fallback;
}

// A path in the form the shortening routine reads ("\" between folders) and back.
String Shorten(const String& Path, Integer MaxLen) {
  String P = Path;
  for (Char& c : P)
    if (c == u'/') c = u'\\';
  P = VLKShrunkFileName(P, MaxLen);
  if (!Path.empty() && Path[0] == u'/')
    for (Char& c : P)
      if (c == u'\\') c = u'/';
  return P;
}

}  // namespace

Cardinal VLKBrowseOptionFlag(TVLKBrowseDlgOption Option) { return BrowseFlags[Option]; }

Cardinal VLKBrowseOptionFlags(TVLKBrowseDlgOptions Options) {
  Cardinal R = 0;
  for (int o = doBrowseForComputer; o <= doNewGUINoNewFolderBtn; ++o)
    if (Options.Contains(static_cast<TVLKBrowseDlgOption>(o))) R |= BrowseFlags[o];
  return R;
}

Integer VLKSystemFolderID(TVLKSystemFolders Folder) { return FolderIDs[Folder]; }

String VLKSystemFolderPath(TVLKSystemFolders Folder) {
  switch (Folder) {
    // The desktop (id 0) is the whole namespace, not the user's desktop folder: the file
    // system's root here, as for the expanded desktop and the computer.
    case bfoDesktop:
    case bfoDesktopExpanded:
    case bfoMyComputer:
      return u"/";
    case bfoDesktopDirectory:
    case bfoCommonDesktopDirectory:
      return UserFolder(u"DESKTOP", u"Desktop");
    case bfoPersonal:
      return UserFolder(u"DOCUMENTS", u"Documents");
    case bfoProfile:
    case bfpProfiles:
      return Home();
    case bfoAppData:
      return ConfigHome();
    case bfoFonts:
      return DataHome() + u"/fonts";
    case bfoTemplates:
      return UserFolder(u"TEMPLATES", u"Templates");
    case bfoRecent:
    case bfoHistory:
      return DataHome() + u"/recently-used";
    case bfoRecycleBin:
      return DataHome() + u"/Trash";
    case bfoPrograms:
    case bfoCommonPrograms:
    case bfoStartMenu:
    case bfoCommonStartMenu:
      return DataHome() + u"/applications";
    case bfoStartup:
    case bfoAltStartup:
    case bfoCommonStartup:
    case bfoCommonAltstartup:
      return ConfigHome() + u"/autostart";
    case bfoCommonMusic:
      return UserFolder(u"MUSIC", u"Music");
    case bfoCommonPictures:
      return UserFolder(u"PICTURES", u"Pictures");
    case bfoCommonVideos:
      return UserFolder(u"VIDEOS", u"Videos");
    case bfoInternetChache:
      return Home() + u"/.cache";
    default:
      // Printers, network, control panel, favourites, send-to, cookies, connections, the CD
      // burning area: nothing of the file system.
      return String();
  }
}

TVLKBrowseDlg::TVLKBrowseDlg(TComponent* AOwner) : TVLKCustomComponent(AOwner) {}

void TVLKBrowseDlg::SetStatusText(const String& Value) {
  FStatusText = Value;
  if (FState) FState->StatusText = Value;
  if (FForm) FForm->StatusLabel()->SetCaption(Value);
}

void TVLKBrowseDlg::SetSelectedFolder(const String& Value) {
  FSelectedFolder = Value;
  if (FForm && !Value.empty()) FForm->Tree()->SelectFolder(Value);
}

void TVLKBrowseDlg::SetSelectedItemID(PItemIDList Value) {
  if (FForm && Value) FForm->Tree()->SelectFolder(Value->Path);
}

void TVLKBrowseDlg::EnableOKButton(bool aValue) {
  if (FState) FState->OKEnabled = aValue;
  if (FForm) FForm->OKButton()->SetEnabled(aValue);
}

bool TVLKBrowseDlg::ConvertPathToItemIDList(const String& aPath, TVLKItemIDList& ItemIDList) {
  if (aPath.empty() || !DirectoryExists(aPath)) return false;
  ItemIDList.Path = ExcludeTrailingPathDelimiter(aPath);
  if (ItemIDList.Path.empty()) ItemIDList.Path = u"/";
  return true;
}

bool TVLKBrowseDlg::Execute() {
  auto* Form = dynamic_cast<TCustomForm*>(Owner());
  if (!Form && Application) Form = Application->MainForm();
  return ExecuteEnh(Form);
}

void TVLKBrowseDlg::DialogInit(TCustomForm* Dialog) {
  FForm = dynamic_cast<TFolderBrowserForm*>(Dialog);
  FHandle = Dialog ? Dialog->Handle() : 0;
  if (Dialog && !FCaptionTitle.empty()) Dialog->SetCaption(FCaptionTitle);
  if (FForm && !FStatusText.empty()) FForm->StatusLabel()->SetCaption(FStatusText);
  if (FForm && !FSelectedFolder.empty()) FForm->Tree()->SelectFolder(FSelectedFolder);
  // Until the user picks a folder, OK waits unless the options say otherwise.
  EnableOKButton(FOptions.Contains(doEnableOK));
  if (FHandle) {
    // Placed here once; the form must not centre itself again when it shows.
    Dialog->SetPosition(poDesigned);
    VLKPositionWindow(FHandle, VLKDlgGetTargetRect(FRelatePos), FPosition);
  }
  if (FOnInit) FOnInit(this);
}

void TVLKBrowseDlg::DialogSelectionChanged(const String& Folder, TFolderBrowserState& State) {
  TRestore<TFolderBrowserState*> InSelection(FState, &State);
  // A folder the user moves to can be chosen; the one preselected before the dialog showed
  // leaves the OK button as the options set it.
  if (!FInitialSelection) State.OKEnabled = true;
  FInitialSelection = false;
  if (!FOptions.Contains(doShowPath) && !FOnSelectionChanged) return;
  if (FOptions.Contains(doShowPath)) SetStatusText(Shorten(Folder, VLKBrowseStatusLength));
  TVLKItemIDList Item{Folder};
  if (FOnSelectionChanged) FOnSelectionChanged(this, FHandle, &Item, Folder);
}

bool TVLKBrowseDlg::DialogValidateFailed(const String& Typed) {
  bool KeepOpen = false;
  if (FOnValidate) FOnValidate(this, Typed, KeepOpen);
  return KeepOpen;
}

bool TVLKBrowseDlg::ExecuteEnh(TCustomForm* Main) {
  String RootPath = VLKSystemFolderPath(FStartFolder);
  bool FileSystemRoot = !RootPath.empty();
  TFolderBrowseRequest R;
  R.Root = FileSystemRoot && DirectoryExists(RootPath) ? RootPath : String(u"/");
  R.Title = FCaptionTitle;
  R.Prompt = FCaption;
  R.InitialFolder = FSelectedFolder;
  R.StatusText = FStatusText;
  R.OKEnabled = FOptions.Contains(doEnableOK);
  R.AllowEdit = FOptions.Contains(doAllowEdit);
  R.ShowFiles = FOptions.Contains(doShowFiles);
  R.SelectionChanged = [this](const String& Folder, TFolderBrowserState& State) {
    DialogSelectionChanged(Folder, State);
  };
  R.Unresolved = [this](const String& Typed) { return DialogValidateFailed(Typed); };
  R.Init = [this](TCustomForm* Dialog) { DialogInit(Dialog); };
  (void)Main;  // the layer's modal bookkeeping owns the dialog by the active form
  FInitialSelection = true;
  auto Closed = OnScopeExit([this] {
    FForm = nullptr;
    FHandle = 0;
  });
  String Folder;
  if (!FileDialogBackend()->ExecuteFolderBrowser(R, Folder)) return false;
  // A root with no meaning in a file system gives no folder, as an item outside it would.
  FSelectedFolder = FileSystemRoot ? Trim(Folder) : String();
  FSelectedName = FSelectedFolder.empty() ? String() : TFolderTree::DisplayName(FSelectedFolder);
  return true;
}
