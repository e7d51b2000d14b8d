/*
 * Implements the item file dialogs. One table maps each option to an item-dialog flag and a
 * classic open option. File types and favourite places are owned collections, streamed as defined
 * properties. Execute builds a TVLKItemDialog request from the component's settings and attaches a
 * TVLKFileDialogEvents bridge, whose callbacks store the dialog's reports and raise the
 * component's events. It then shows the dialog through the backend and lets GetResults copy the
 * selection into FileName, Files and FileTypeIndex. File type indexes are 0-based on the component
 * and 1-based on the dialog.
 */
#include "VLKVistaDialogs.h"

#include "ComponentStreams.h"
#include "Files.h"
#include "Forms.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "SysUtils.h"

// A file type item streams these two properties; DefineCollection below writes them once per item.
MORVELT_PUBLISHED(
    TVLKFileTypeItem,
    Published<&TVLKFileTypeItem::DisplayName, &TVLKFileTypeItem::SetDisplayName>(u"DisplayName",
                                                                                 u"String"),
    Published<&TVLKFileTypeItem::FileMask, &TVLKFileTypeItem::SetFileMask>(u"FileMask", u"String"))

MORVELT_PUBLISHED(TVLKFavoritePlace,
                  Published<&TVLKFavoritePlace::Location, &TVLKFavoritePlace::SetLocation>(
                      u"Location", u"String"))

// FileTypes and FavoriteLinks travel as defined collections (DefineProperties).
MORVELT_PUBLISHED(
    TVLKFileOpenDialog,
    Published<&TVLKFileOpenDialog::ClientGuid, &TVLKFileOpenDialog::SetClientGuid>(u"ClientGuid",
                                                                                   u"String"),
    Published<&TVLKFileOpenDialog::DefaultExtension, &TVLKFileOpenDialog::SetDefaultExtension>(
        u"DefaultExtension", u"String"),
    Published<&TVLKFileOpenDialog::DefaultFolder, &TVLKFileOpenDialog::SetDefaultFolder>(
        u"DefaultFolder", u"String"),
    Published<&TVLKFileOpenDialog::FavoriteLinksPlace, &TVLKFileOpenDialog::SetFavoriteLinksPlace>(
        u"FavoriteLinksPlace", u"TVLKFileDialogAddPlace")
        .Default(fdapBottom),
    Published<&TVLKFileOpenDialog::FileName, &TVLKFileOpenDialog::SetFileName>(u"FileName",
                                                                               u"String"),
    Published<&TVLKFileOpenDialog::FileNameLabel, &TVLKFileOpenDialog::SetFileNameLabel>(
        u"FileNameLabel", u"String"),
    Published<&TVLKFileOpenDialog::FileTypeIndex, &TVLKFileOpenDialog::SetFileTypeIndex>(
        u"FileTypeIndex", u"Integer")
        .Default(0),
    Published<&TVLKFileOpenDialog::OkButtonLabel, &TVLKFileOpenDialog::SetOkButtonLabel>(
        u"OkButtonLabel", u"String"),
    Published<&TVLKFileOpenDialog::OpenDialog, &TVLKFileOpenDialog::SetOpenDialog>(
        u"OpenDialog", u"TVLKOpenDialog"),
    Published<&TVLKFileOpenDialog::Options, &TVLKFileOpenDialog::SetOptions>(
        u"Options", u"TVLKFileDialogOptions"),
    Published<&TVLKFileOpenDialog::Title, &TVLKFileOpenDialog::SetTitle>(u"Title", u"String"))

namespace {

// One option's counterparts: Flag is its item-dialog bit, and Classic counts only when HasClassic
// is true.
struct TOptionFlag {
  Cardinal Flag;
  bool HasClassic;
  TOpenOption Classic;
};

// In the order of TVLKFileDialogOption.
constexpr TOptionFlag OptionTable[] = {
    {0x2, true, ofOverwritePrompt},         {0x4, true, ofExtensionDifferent},
    {0x8, true, ofNoChangeDir},             {0x20, false, ofReadOnly},
    {0x40, false, ofReadOnly},              {0x80, false, ofReadOnly},
    {0x100, true, ofNoValidate},            {0x200, true, ofAllowMultiSelect},
    {0x800, true, ofPathMustExist},         {0x1000, true, ofFileMustExist},
    {0x2000, true, ofCreatePrompt},         {0x4000, true, ofShareAware},
    {0x8000, true, ofNoReadOnlyReturn},     {0x10000, true, ofNoTestFileCreate},
    {0x20000, false, ofReadOnly},           {0x40000, false, ofReadOnly},
    {0x100000, true, ofNoDereferenceLinks}, {0x2000000, true, ofDontAddToRecent},
    {0x10000000, true, ofForceShowHidden},  {0x20000000, false, ofReadOnly},
    {0x40000000, false, ofReadOnly},
};
// The table is indexed by the enum value, so it needs exactly one entry per option, from
// fdoOverWritePrompt to fdoForcePreviewPaneOn.
static_assert(std::size(OptionTable) == fdoForcePreviewPaneOn + 1);

}  // namespace

// Option must be one of the enum's values, because it indexes the table directly.
Cardinal VLKFileDialogOptionFlag(TVLKFileDialogOption Option) { return OptionTable[Option].Flag; }

// Walks every option in enum order and ORs in the flag of each one present; an empty set gives 0.
Cardinal VLKFileDialogOptionFlags(TVLKFileDialogOptions Options) {
  Cardinal R = 0;
  for (int o = fdoOverWritePrompt; o <= fdoForcePreviewPaneOn; ++o)
    if (Options.Contains(static_cast<TVLKFileDialogOption>(o))) R |= OptionTable[o].Flag;
  return R;
}

// ofEnableSizing is always present. An option adds its classic counterpart only when its entry has
// one, so fdoPickFolders, for example, adds nothing.
TOpenOptions OptionsConverter(TVLKFileDialogOptions Options) {
  TOpenOptions R{ofEnableSizing};
  for (int o = fdoOverWritePrompt; o <= fdoForcePreviewPaneOn; ++o)
    if (OptionTable[o].HasClassic && Options.Contains(static_cast<TVLKFileDialogOption>(o)))
      R = R + TOpenOptions{OptionTable[o].Classic};
  return R;
}

// ---- File types and favourite places ---------------------------------------------------------

void TVLKFileTypeItem::Assign(TPersistent* Source) {
  // A source of the same item type has both fields copied directly; any other source goes to the
  // base class's Assign.
  if (auto* S = dynamic_cast<TVLKFileTypeItem*>(Source)) {
    FDisplayName = S->FDisplayName;
    FFileMask = S->FFileMask;
    return;
  }
  TCollectionItem::Assign(Source);
}

TVLKFileTypeItems::TVLKFileTypeItems(TPersistent* AOwner)
    : TOwnedCollection(AOwner, ItemClassOf<TVLKFileTypeItem>()) {}

TVLKFileTypeItem* TVLKFileTypeItems::GetItem(Integer Index) const {
  return static_cast<TVLKFileTypeItem*>(Items(Index));
}

void TVLKFileTypeItems::SetItem(Integer Index, TVLKFileTypeItem* Value) { SetItems(Index, Value); }

// One pair per item in collection order, display name first; an empty collection gives an empty
// vector.
std::vector<std::pair<String, String>> TVLKFileTypeItems::FilterSpecArray() const {
  std::vector<std::pair<String, String>> R;
  for (Integer i = 0; i < Count(); ++i) R.emplace_back(GetItem(i)->DisplayName(), GetItem(i)->FileMask());
  return R;
}

// Items (Text, *.txt) and (All, *.*) give Text|*.txt|All|*.*, and no items give an empty string.
String TVLKFileTypeItems::GetOldFilter() const {
  String R;
  for (Integer i = 0; i < Count(); ++i) {
    if (i > 0) R += u"|";
    R += GetItem(i)->DisplayName() + u"|" + GetItem(i)->FileMask();
  }
  return R;
}

void TVLKFileTypeItems::SetOldFilter(const String& Value) {
  // The update guard batches the clear and all the adds into one update of the collection.
  TUpdateGuard<TVLKFileTypeItems> G(*this);
  Clear();
  std::vector<String> Parts;
  // Splits on every bar and keeps empty pieces, so Text|*.txt|All gives [Text, *.txt, All].
  std::size_t Start = 0;
  for (;;) {
    std::size_t Bar = Value.find(u'|', Start);
    Parts.push_back(Value.substr(Start, Bar == String::npos ? String::npos : Bar - Start));
    if (Bar == String::npos) break;
    Start = Bar + 1;
  }
  // Empty text leaves the collection cleared, with no items.
  if (Value.empty()) return;
  // Pieces are read two at a time, and the i + 1 < size test stops before an unpaired last piece:
  // [Text, *.txt, All] makes one item.
  for (std::size_t i = 0; i + 1 < Parts.size(); i += 2) {
    TVLKFileTypeItem* It = Add();
    It->SetDisplayName(Parts[i]);
    It->SetFileMask(Parts[i + 1]);
  }
}

// Same rule as the file type item: a same-type source copies the location, and any other goes to
// the base.
void TVLKFavoritePlace::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TVLKFavoritePlace*>(Source)) {
    FLocation = S->FLocation;
    return;
  }
  TCollectionItem::Assign(Source);
}

TVLKFavoritePlaces::TVLKFavoritePlaces(TPersistent* AOwner)
    : TOwnedCollection(AOwner, ItemClassOf<TVLKFavoritePlace>()) {}

TVLKFavoritePlace* TVLKFavoritePlaces::GetItem(Integer Index) const {
  return static_cast<TVLKFavoritePlace*>(Items(Index));
}

void TVLKFavoritePlaces::SetItem(Integer Index, TVLKFavoritePlace* Value) { SetItems(Index, Value); }

// ---- The dialog's events ---------------------------------------------------------------------

TVLKFileDialogEvents::TVLKFileDialogEvents(TVLKCustomFileDialog* Dialog) : FDialog(Dialog) {
  // Each callback captures this, so this object must outlive the showing; the destructor unhooks
  // them all. Every reported value is stored in the item dialog before the component's event is
  // consulted.
  TFileDialogRequest& R = FDialog->FDialog->Request;
  // When no handler is assigned Accept stays true, so the dialog may close; the status OnFileOk
  // returns is not used here.
  R.CanClose = [this](const std::vector<String>& Files, Integer Index) {
    bool Accept = true;
    OnFileOk(Files, Index, Accept);
    return Accept;
  };
  R.SelectionChanged = [this](const std::vector<String>& Files) { OnSelectionChange(Files); };
  R.TypeChanged = [this](Integer Index) { OnTypeChange(Index); };
  R.FolderChanged = [this](const String& Folder) { OnFolderChange(Folder); };
  R.FolderChanging = [this](const String& Folder) {
    bool Allow = true;
    OnFolderChanging(Folder, Allow);
    return Allow;
  };
  // The toolkit's dialog asks no overwrite question of an open dialog, meets no share violation
  // (the platform's files take no sharing modes) and carries no custom controls (there is no
  // customisation interface): OnOverwrite, OnShareViolation, OnButtonClicked, OnItemSelected,
  // OnControlActivating and OnCheckButtonToggled are never raised by a showing.
}

// Clearing the callbacks leaves the request holding no pointer to this object. In Execute this
// object is destroyed before the guard that destroys the dialog, and when the dialog is already
// gone there is nothing to clear.
TVLKFileDialogEvents::~TVLKFileDialogEvents() {
  if (!FDialog->FDialog) return;
  TFileDialogRequest& R = FDialog->FDialog->Request;
  R.CanClose = nullptr;
  R.SelectionChanged = nullptr;
  R.TypeChanged = nullptr;
  R.FolderChanged = nullptr;
  R.FolderChanging = nullptr;
}

Integer TVLKFileDialogEvents::OnFileOk(const std::vector<String>& Files, Integer TypeIndex,
                                       bool& Accept) {
  // The 1-based type and the selection are stored whether or not a handler is set. With a handler,
  // FileName becomes the first confirmed file (empty when there is none) and FileTypeIndex the
  // 0-based type, so a type of 2 gives 1. The handler's CanClose, true by default, becomes Accept.
  TVLKCustomFileDialog* D = FDialog;
  D->FDialog->TypeIndex = TypeIndex;
  D->FDialog->Selection = Files;
  if (!D->FOnFileOkClick) return VLK_E_NOTIMPL;
  // The typed name in the folder the dialog shows, as the user confirmed it.
  D->FFileName = Files.empty() ? String() : Files.front();
  D->FFileTypeIndex = TypeIndex - 1;
  bool CanClose = true;
  D->FOnFileOkClick(D, CanClose);
  Accept = CanClose;
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnFolderChanging(const String&, bool& Allow) {
  // Without a handler, Allow keeps the caller's true. The handler is not given the folder name,
  // only its own veto flag.
  if (!FDialog->FOnFolderChanging) return VLK_E_NOTIMPL;
  bool CanChange = true;
  FDialog->FOnFolderChanging(FDialog, CanChange);
  Allow = CanChange;
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnFolderChange(const String& Folder) {
  // The folder is recorded even when no handler is assigned.
  FDialog->FDialog->Folder = Folder;
  if (!FDialog->FOnFolderChange) return VLK_E_NOTIMPL;
  FDialog->FOnFolderChange(FDialog);
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnSelectionChange(const std::vector<String>& Files) {
  // The selection is recorded first. With a handler, the virtual SelectionChange runs; in the open
  // dialog it updates FileName and Files before OnSelectionChange is raised.
  FDialog->FDialog->Selection = Files;
  if (!FDialog->FOnSelectionChange) return VLK_E_NOTIMPL;
  FDialog->SelectionChange(Files);
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnTypeChange(Integer TypeIndex) {
  // The dialog's TypeIndex is always stored, but FileTypeIndex changes only when a handler is
  // assigned; while the dialog is shown, GetFileTypeIndex reads the dialog's value.
  FDialog->FDialog->TypeIndex = TypeIndex;
  if (!FDialog->FOnTypeChange) return VLK_E_NOTIMPL;
  FDialog->FFileTypeIndex = TypeIndex - 1;
  FDialog->FOnTypeChange(FDialog);
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnOverwrite(Integer& Response) {
  if (!FDialog->FOnOverwrite) return VLK_E_NOTIMPL;
  // The handler's answer is returned as its enum's integer value, and it is forDefault when the
  // handler leaves it alone.
  TVLKFileDialogOverwriteResponse R = forDefault;
  FDialog->FOnOverwrite(FDialog, R);
  Response = static_cast<Integer>(R);
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnShareViolation(Integer& Response) {
  if (!FDialog->FOnShareViolation) return VLK_E_NOTIMPL;
  // Same rule as OnOverwrite, with fsrDefault as the untouched answer.
  TVLKFileDialogShareViolationResponse R = fsrDefault;
  FDialog->FOnShareViolation(FDialog, R);
  Response = static_cast<Integer>(R);
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnButtonClicked(Cardinal ControlID) {
  // The control events only forward to the virtual Trigger methods, so a subclass can intercept
  // them.
  if (!FDialog->FOnButtonClicked) return VLK_E_NOTIMPL;
  FDialog->TriggerButtonClicked(ControlID);
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnItemSelected(Cardinal ControlID, Cardinal ItemID) {
  if (!FDialog->FOnItemSelected) return VLK_E_NOTIMPL;
  FDialog->TriggerItemSelected(ControlID, ItemID);
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnControlActivating(Cardinal ControlID) {
  if (!FDialog->FOnControlActivating) return VLK_E_NOTIMPL;
  FDialog->TriggerControlActivating(ControlID);
  return VLK_S_OK;
}

Integer TVLKFileDialogEvents::OnCheckButtonToggled(Cardinal ControlID, bool Checked) {
  if (!FDialog->FOnCheckButtonToggled) return VLK_E_NOTIMPL;
  FDialog->TriggerCheckButtonToogled(ControlID, Checked);
  return VLK_S_OK;
}

// ---- The common dialog -----------------------------------------------------------------------

namespace {
// A collection written as the stream's collection value: one list of published properties per
// item, in order; reading replaces the items.
void DefineCollection(TFiler* Filer, const Char* Name, TCollection* C) {
  // The last argument asks for the property to be stored only when the collection has items.
  Filer->DefineProperty(
      Name,
      [C](TReader* R) {
        R->ReadCollectionBegin();
        C->BeginUpdate();
        // The scope guard ends the update even if reading throws, so the collection does not stay
        // in update mode.
        auto Done = OnScopeExit([C] { C->EndUpdate(); });
        // Reading replaces the items: the existing ones go, and each list in the stream becomes a
        // new item filled from its properties.
        C->Clear();
        while (!R->EndOfList()) {
          R->ReadListBegin();
          R->ReadProperties(C->Add());
        }
        R->ReadListEnd();
      },
      [C](TWriter* W) {
        W->WriteCollectionBegin();
        for (Integer i = 0; i < C->Count(); ++i) {
          W->WriteListBegin();
          W->WriteProperties(C->Items(i));
        }
        W->WriteListEnd();
      },
      C->Count() > 0);
}
}  // namespace

void TVLKCustomFileDialog::DefineProperties(TFiler* Filer) {
  // The base class's properties come first, then FileTypes and FavoriteLinks under those names.
  TVLKCustomComponent::DefineProperties(Filer);
  DefineCollection(Filer, u"FileTypes", FFileTypes.get());
  DefineCollection(Filer, u"FavoriteLinks", FFavoriteLinks.get());
}

TVLKCustomFileDialog::TVLKCustomFileDialog(TComponent* AOwner)
    : TVLKCustomComponent(AOwner),
      FFileTypes(std::make_unique<TVLKFileTypeItems>(this)),
      FFavoriteLinks(std::make_unique<TVLKFavoritePlaces>(this)),
      FFiles(std::make_unique<TStringList>()) {}

TVLKCustomFileDialog::~TVLKCustomFileDialog() = default;

void TVLKCustomFileDialog::SetOpenDialog(TVLKOpenDialog* Value) {
  if (FOpenDialog == Value) return;
  // The old dialog is unsubscribed, and the new one will call Notification when it is freed, so
  // FOpenDialog is cleared instead of pointing at a freed component.
  if (FOpenDialog) FOpenDialog->RemoveFreeNotification(this);
  FOpenDialog = Value;
  if (FOpenDialog) FOpenDialog->FreeNotification(this);
}

void TVLKCustomFileDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TVLKCustomComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FOpenDialog) FOpenDialog = nullptr;
}

Integer TVLKCustomFileDialog::GetFileTypeIndex() {
  // While the dialog is shown, its live 1-based type is reported 0-based (TypeIndex 3 gives 2);
  // otherwise the stored value is returned.
  if (FDialog && FDialog->Shown) return FDialog->TypeIndex - 1;
  return FFileTypeIndex;
}

void TVLKCustomFileDialog::TriggerSelectionChange() {
  if (FOnSelectionChange) FOnSelectionChange(this);
}

void TVLKCustomFileDialog::SelectionChange(const std::vector<String>&) { TriggerSelectionChange(); }

// The base class copies nothing out; subclasses fill FileName and Files from the selection.
bool TVLKCustomFileDialog::GetResults() { return true; }

void TVLKCustomFileDialog::TriggerExecute() {
  if (FOnExecute) FOnExecute(this);
}
void TVLKCustomFileDialog::TriggerButtonClicked(Cardinal ControlID) {
  if (FOnButtonClicked) FOnButtonClicked(this, ControlID);
}
void TVLKCustomFileDialog::TriggerItemSelected(Cardinal ControlID, Cardinal ItemID) {
  if (FOnItemSelected) FOnItemSelected(this, ControlID, ItemID);
}
void TVLKCustomFileDialog::TriggerControlActivating(Cardinal ControlID) {
  if (FOnControlActivating) FOnControlActivating(this, ControlID);
}
void TVLKCustomFileDialog::TriggerCheckButtonToogled(Cardinal ControlID, bool Checked) {
  if (FOnCheckButtonToggled) FOnCheckButtonToggled(this, ControlID, Checked);
}

bool TVLKCustomFileDialog::Execute() {
  // With no application object the parent is 0.
  return Execute(Application ? Application->ModalPopupOwner() : 0);
}

bool TVLKCustomFileDialog::ShowNativeDialog() {
  TFileDialogAnswer A;
  // Shown is held true for the backend call, so GetFileTypeIndex reads the dialog's live type. On
  // confirmation, the backend's files and filter index replace what the events had recorded.
  TRestore<bool> Shown(FDialog->Shown, true);
  bool Ok = FileDialogBackend()->ExecuteFileDialog(FDialog->Request, A);
  if (Ok) {
    FDialog->Selection = A.Files;
    FDialog->TypeIndex = A.FilterIndex;
  }
  return Ok;
}

bool TVLKCustomFileDialog::Execute(HWND AParent) {
  // FHandle keeps the parent, and handlers can read it through Handle().
  FHandle = AParent;
  // The dialog object lives for this showing only; releasing it runs no handler.
  auto Release = OnScopeExit([this] { DestroyDialog(); });
  // When no item dialog can be made, the classic fallback runs instead; the scope guard still
  // calls DestroyDialog.
  if (!CreateNativeDialog()) return ExecuteOldDialog(AParent);
  TFileDialogRequest& R = FDialog->Request;
  // The client GUID keeps a dialog's remembered state apart from others'; this dialog keeps none.
  if (!FDefaultExtension.empty()) R.DefaultExt = FDefaultExtension;
  if (!FFileName.empty()) R.FileName = FFileName;
  if (!FFileNameLabel.empty()) R.FileNameLabel = FFileNameLabel;
  if (!FOkButtonLabel.empty()) R.OkButtonLabel = FOkButtonLabel;
  if (!FTitle.empty()) R.Title = FTitle;
  // A folder that does not resolve is skipped.
  if (!FDefaultFolder.empty() && DirectoryExists(FDefaultFolder)) R.InitialDir = FDefaultFolder;
  // The options are set exactly; the current folder is never changed, whatever they say. The
  // dialog applies fdoPickFolders (its folder mode), fdoAllowMultiSelect, fdoFileMustExist,
  // fdoPathMustExist, fdoForceShowHidden and fdoNoDereferenceLinks. The others change nothing
  // because the toolkit's dialog has nothing they could switch: it lists only file-system items
  // (fdoForceFileSystem, fdoAllNonStorageItems), keeps no recent or pinned places
  // (fdoHideMRUPlaces, fdoHidePinnedPlaces, fdoDontAddToRecent), has no mini mode or preview pane
  // (fdoDefaultNoMiniMode, fdoForcePreviewPaneOn), no create prompt (fdoCreatePrompt), makes no
  // test file and checks no sharing or read-only state (fdoNoTestFileCreate, fdoShareAware,
  // fdoNoReadOnlyReturn, fdoNoValidate); fdoOverWritePrompt and fdoStrictFileTypes concern
  // saving, and this dialog only opens.
  R.Options = OptionsConverter(FOptions) + TOpenOptions{ofNoChangeDir};
  R.PickFolders = FOptions.Contains(fdoPickFolders);
  // The places keep the collection's order.
  for (Integer i = 0; i < FFavoriteLinks->Count(); ++i)
    R.Places.push_back(FFavoriteLinks->GetItem(i)->Location());
  R.PlacesAtTop = FFavoriteLinksPlace == fdapTop;
  // The component's 0-based index becomes the dialog's 1-based one, so FileTypeIndex 0 gives 1.
  // The filter and its index are set only when file types exist.
  FDialog->TypeIndex = FFileTypeIndex + 1;
  if (FFileTypes->Count() > 0) {
    R.Filter = FFileTypes->GetOldFilter();
    R.FilterIndex = FFileTypeIndex + 1;
  }
  // Events is made only after the request is complete, and then hooks its callbacks into it.
  // OnExecute therefore sees the finished request before the dialog shows.
  TVLKFileDialogEvents Events(this);
  TriggerExecute();
  // Only a confirmed showing reaches GetResults.
  if (!ShowNativeDialog()) return false;
  return GetResults();
}

// ---- The open dialog -------------------------------------------------------------------------

bool TVLKCustomFileOpenDialog::CreateNativeDialog() {
  // A fresh item dialog is made for each showing, always as an open request. This never returns
  // false, so Execute does not reach the classic fallback through this class.
  FDialog = std::make_unique<TVLKItemDialog>();
  FDialog->Request.Save = false;
  return true;
}

void TVLKCustomFileOpenDialog::DestroyDialog() { FDialog.reset(); }

// Without a linked classic dialog this returns false. The settings are copied onto that dialog,
// with the file type index made 1-based. A handler is passed on only when it is set here, so
// otherwise the linked dialog keeps its own.
bool TVLKCustomFileOpenDialog::ExecuteOldDialog(HWND) {
  if (!FOpenDialog) return false;
  TVLKOpenDialog* D = FOpenDialog;
  D->SetFilter(FFileTypes->GetOldFilter());
  D->SetFilterIndex(FFileTypeIndex + 1);
  D->SetTitle(FTitle);
  D->SetDefaultExt(FDefaultExtension);
  D->SetInitialDir(FDefaultFolder);
  D->SetFileName(FFileName);
  D->SetOptions(OptionsConverter(FOptions));
  if (FOnFileOkClick) D->SetOnCanClose(FOnFileOkClick);
  if (FOnFolderChange) D->SetOnFolderChange(FOnFolderChange);
  if (FOnSelectionChange) D->SetOnSelectionChange(FOnSelectionChange);
  if (FOnTypeChange) D->SetOnTypeChange(FOnTypeChange);
  if (!D->Execute()) return false;
  // On confirmation, the classic dialog's file name, files and 0-based filter index are copied
  // back.
  FFileName = D->FileName();
  FFiles->Assign(D->Files());
  FFileTypeIndex = D->FilterIndex() - 1;
  return true;
}

void TVLKCustomFileOpenDialog::SelectionChange(const std::vector<String>& Selection) {
  // FileName becomes the first selected item, or empty when none is selected; Files is refreshed
  // only in multi-select mode.
  FFileName.clear();
  if (FOptions.Contains(fdoAllowMultiSelect)) {
    FFiles->Clear();
    for (const String& F : Selection) FFiles->Add(F);
  }
  if (!Selection.empty()) FFileName = Selection.front();
  TVLKCustomFileDialog::SelectionChange(Selection);
}

bool TVLKCustomFileOpenDialog::GetResults() {
  // Files is rebuilt from the final selection. In multi-select mode FileName ends as the last
  // file, so [a, b] gives Files a, b and FileName b. Otherwise both hold the first file, and an
  // empty selection leaves FileName unchanged and Files empty.
  FFiles->Clear();
  const std::vector<String>& Chosen = FDialog->Selection;
  if (FOptions.Contains(fdoAllowMultiSelect)) {
    for (const String& F : Chosen) {
      FFiles->Add(F);
      FFileName = F;
    }
  } else if (!Chosen.empty()) {
    FFileName = Chosen.front();
    FFiles->Add(FFileName);
  }
  // The file type the user ended on.
  FFileTypeIndex = FDialog->TypeIndex - 1;
  return true;
}
