// The item file dialogs: TVLKCustomFileDialog holds what they share (title and labels, default
// folder and extension, file name, file types with a selected index, options, favourite places,
// the dialog's events, the fallback to the classic open dialog); TVLKFileOpenDialog asks for one
// or more files to open.
//
// On this system the item dialog is the window layer's file dialog (FileDialogs.h, its backend):
// every option reaches it, and it applies those it has a counterpart for (folder mode, multiple
// selection, must-exist checks, hidden files, links left unresolved; Execute says why the rest
// change nothing); the labels and places as given. Whatever the options say, the process's
// current folder never changes.
#pragma once

#include <memory>

#include "FileDialogs.h"
#include "Lists.h"
#include "StringLists.h"
#include "VLKClasses.h"
#include "VLKUnicodeDialogs.h"

enum TVLKFileDialogOption {
  fdoOverWritePrompt,
  fdoStrictFileTypes,
  fdoNoChangeDir,
  fdoPickFolders,
  fdoForceFileSystem,
  fdoAllNonStorageItems,
  fdoNoValidate,
  fdoAllowMultiSelect,
  fdoPathMustExist,
  fdoFileMustExist,
  fdoCreatePrompt,
  fdoShareAware,
  fdoNoReadOnlyReturn,
  fdoNoTestFileCreate,
  fdoHideMRUPlaces,
  fdoHidePinnedPlaces,
  fdoNoDereferenceLinks,
  fdoDontAddToRecent,
  fdoForceShowHidden,
  fdoDefaultNoMiniMode,
  fdoForcePreviewPaneOn
};
MORVELT_ENUM_NAMES(TVLKFileDialogOption, u"fdoOverWritePrompt", u"fdoStrictFileTypes",
                   u"fdoNoChangeDir", u"fdoPickFolders", u"fdoForceFileSystem",
                   u"fdoAllNonStorageItems", u"fdoNoValidate", u"fdoAllowMultiSelect",
                   u"fdoPathMustExist", u"fdoFileMustExist", u"fdoCreatePrompt", u"fdoShareAware",
                   u"fdoNoReadOnlyReturn", u"fdoNoTestFileCreate", u"fdoHideMRUPlaces",
                   u"fdoHidePinnedPlaces", u"fdoNoDereferenceLinks", u"fdoDontAddToRecent",
                   u"fdoForceShowHidden", u"fdoDefaultNoMiniMode", u"fdoForcePreviewPaneOn")
using TVLKFileDialogOptions = Set<TVLKFileDialogOption, 32>;

// The item dialog's option flag of each option.
Cardinal VLKFileDialogOptionFlag(TVLKFileDialogOption Option);
// The OR of the flags of every option in the set.
Cardinal VLKFileDialogOptionFlags(TVLKFileDialogOptions Options);
// The classic open dialog's options for the set (always ofEnableSizing).
TOpenOptions OptionsConverter(TVLKFileDialogOptions Options);

enum TVLKFileDialogAddPlace { fdapBottom, fdapTop };
MORVELT_ENUM_NAMES(TVLKFileDialogAddPlace, u"fdapBottom", u"fdapTop")
enum TVLKFileDialogOverwriteResponse { forDefault, forAccept, forRefuse };
enum TVLKFileDialogShareViolationResponse { fsrDefault, fsrAccept, fsrRefuse };

// "Not implemented": the answer to the dialog for an event nobody handles.
inline constexpr Integer VLK_E_NOTIMPL = static_cast<Integer>(0x80004001u);
inline constexpr Integer VLK_S_OK = 0;

class TVLKFileTypeItem : public TCollectionItem {
  MORVELT_CLASS_PROPS(TVLKFileTypeItem, TCollectionItem)
public:
  explicit TVLKFileTypeItem(TCollection* Collection) : TCollectionItem(Collection) {}
  const String& DisplayName() const { return FDisplayName; }
  void SetDisplayName(const String& Value) { FDisplayName = Value; }
  const String& FileMask() const { return FFileMask; }
  void SetFileMask(const String& Value) { FFileMask = Value; }
  void Assign(TPersistent* Source) override;

private:
  String FDisplayName;
  String FFileMask;
};

class TVLKFileTypeItems : public TOwnedCollection {
  MORVELT_CLASS(TVLKFileTypeItems, TOwnedCollection)
public:
  explicit TVLKFileTypeItems(TPersistent* AOwner);
  TVLKFileTypeItem* Add() { return static_cast<TVLKFileTypeItem*>(TCollection::Add()); }
  TVLKFileTypeItem* GetItem(Integer Index) const;
  // Replaces the item through the collection's own item setter (Assign).
  void SetItem(Integer Index, TVLKFileTypeItem* Value);
  // The (display name, mask) pairs the item dialog takes, in order.
  std::vector<std::pair<String, String>> FilterSpecArray() const;
  // "Name|Mask|Name|Mask" for the classic dialog; SetOldFilter reads such a text back, one item
  // per complete pair (a trailing name without mask is dropped).
  String GetOldFilter() const;
  void SetOldFilter(const String& Value);
};

class TVLKFavoritePlace : public TCollectionItem {
  MORVELT_CLASS_PROPS(TVLKFavoritePlace, TCollectionItem)
public:
  explicit TVLKFavoritePlace(TCollection* Collection) : TCollectionItem(Collection) {}
  const String& Location() const { return FLocation; }
  void SetLocation(const String& Value) { FLocation = Value; }
  void Assign(TPersistent* Source) override;

private:
  String FLocation;
};

class TVLKFavoritePlaces : public TOwnedCollection {
  MORVELT_CLASS(TVLKFavoritePlaces, TOwnedCollection)
public:
  explicit TVLKFavoritePlaces(TPersistent* AOwner);
  TVLKFavoritePlace* Add() { return static_cast<TVLKFavoritePlace*>(TCollection::Add()); }
  TVLKFavoritePlace* GetItem(Integer Index) const;
  void SetItem(Integer Index, TVLKFavoritePlace* Value);
};

using TVLKFileDialogCloseEvent = TEvent<void(TObject* Sender, bool& CanClose)>;
using TVLKFileDialogFolderChangingEvent = TEvent<void(TObject* Sender, bool& CanChange)>;
using TVLKFileDialogOverwriteEvent =
    TEvent<void(TObject* Sender, TVLKFileDialogOverwriteResponse& Response)>;
using TVLKFileDialogShareViolationEvent =
    TEvent<void(TObject* Sender, TVLKFileDialogShareViolationResponse& Response)>;
using TVLKFileDialogControlEvent = TEvent<void(TObject* Sender, Cardinal ControlID)>;
using TVLKFileDialogItemEvent =
    TEvent<void(TObject* Sender, Cardinal ControlID, Cardinal ItemID)>;
using TVLKFileDialogCheckEvent =
    TEvent<void(TObject* Sender, Cardinal ControlID, bool Checked)>;

class TVLKCustomFileDialog;

// The item dialog while it is shown: what it is asked and what it reports.
struct TVLKItemDialog {
  TFileDialogRequest Request;
  bool Shown = false;
  Integer TypeIndex = 1;  // the dialog's current file type, from 1
  String Folder;          // the folder it shows
  std::vector<String> Selection;
};

// Forwards the item dialog's events to one dialog component, for one showing: it registers with
// the dialog when made and unregisters when destroyed.
class TVLKFileDialogEvents {
public:
  explicit TVLKFileDialogEvents(TVLKCustomFileDialog* Dialog);
  ~TVLKFileDialogEvents();
  // The dialog's questions and notices; each answers VLK_E_NOTIMPL when its event is unassigned.
  Integer OnFileOk(const std::vector<String>& Files, Integer TypeIndex, bool& Accept);
  Integer OnFolderChanging(const String& Folder, bool& Allow);
  Integer OnFolderChange(const String& Folder);
  Integer OnSelectionChange(const std::vector<String>& Files);
  Integer OnTypeChange(Integer TypeIndex);
  Integer OnOverwrite(Integer& Response);
  Integer OnShareViolation(Integer& Response);
  Integer OnButtonClicked(Cardinal ControlID);
  Integer OnItemSelected(Cardinal ControlID, Cardinal ItemID);
  Integer OnControlActivating(Cardinal ControlID);
  Integer OnCheckButtonToggled(Cardinal ControlID, bool Checked);

private:
  TVLKCustomFileDialog* FDialog;
};

class TVLKCustomFileDialog : public TVLKCustomComponent {
  MORVELT_CLASS(TVLKCustomFileDialog, TVLKCustomComponent)
public:
  explicit TVLKCustomFileDialog(TComponent* AOwner);
  ~TVLKCustomFileDialog() override;
  TVLKPackageID getVLKPackage() override { return vpkDialogs; }

  const String& Title() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  const String& FileNameLabel() const { return FFileNameLabel; }
  void SetFileNameLabel(const String& Value) { FFileNameLabel = Value; }
  const String& OkButtonLabel() const { return FOkButtonLabel; }
  void SetOkButtonLabel(const String& Value) { FOkButtonLabel = Value; }
  const String& DefaultFolder() const { return FDefaultFolder; }
  void SetDefaultFolder(const String& Value) { FDefaultFolder = Value; }
  const String& DefaultExtension() const { return FDefaultExtension; }
  void SetDefaultExtension(const String& Value) { FDefaultExtension = Value; }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  TVLKFileTypeItems* FileTypes() const { return FFileTypes.get(); }
  void SetFileTypes(TVLKFileTypeItems* Value) { FFileTypes->Assign(Value); }
  // 0-based; while the dialog is open, the dialog's current file type.
  Integer FileTypeIndex() { return GetFileTypeIndex(); }
  void SetFileTypeIndex(Integer Value) { FFileTypeIndex = Value; }
  TVLKFileDialogOptions Options() const { return FOptions; }
  void SetOptions(TVLKFileDialogOptions Value) { FOptions = Value; }
  TVLKFavoritePlaces* FavoriteLinks() const { return FFavoriteLinks.get(); }
  void SetFavoriteLinks(TVLKFavoritePlaces* Value) { FFavoriteLinks->Assign(Value); }
  TVLKFileDialogAddPlace FavoriteLinksPlace() const { return FFavoriteLinksPlace; }
  void SetFavoriteLinksPlace(TVLKFileDialogAddPlace Value) { FFavoriteLinksPlace = Value; }
  const String& ClientGuid() const { return FClientGuid; }
  void SetClientGuid(const String& Value) { FClientGuid = Value; }
  TVLKOpenDialog* OpenDialog() const { return FOpenDialog; }
  void SetOpenDialog(TVLKOpenDialog* Value);
  TStrings* Files() const { return FFiles.get(); }
  HWND Handle() const { return FHandle; }

  MORVELT_EVENT(TNotifyEvent, OnExecute)
  MORVELT_EVENT(TVLKFileDialogCloseEvent, OnFileOkClick)
  MORVELT_EVENT(TNotifyEvent, OnFolderChange)
  MORVELT_EVENT(TVLKFileDialogFolderChangingEvent, OnFolderChanging)
  MORVELT_EVENT(TNotifyEvent, OnSelectionChange)
  MORVELT_EVENT(TVLKFileDialogOverwriteEvent, OnOverwrite)
  MORVELT_EVENT(TVLKFileDialogShareViolationEvent, OnShareViolation)
  MORVELT_EVENT(TNotifyEvent, OnTypeChange)
  MORVELT_EVENT(TVLKFileDialogItemEvent, OnItemSelected)
  MORVELT_EVENT(TVLKFileDialogControlEvent, OnButtonClicked)
  MORVELT_EVENT(TVLKFileDialogCheckEvent, OnCheckButtonToggled)
  MORVELT_EVENT(TVLKFileDialogControlEvent, OnControlActivating)

  // True when the user confirmed a choice. Without a parent: the active form's window when the
  // application's modal pop-up mode is on and a form is active, else the application's window.
  // A cancelled dialog leaves FileName and Files as they were.
  virtual bool Execute();
  virtual bool Execute(HWND AParent);

protected:
  friend class TVLKFileDialogEvents;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The file types and the favourite places, as collections.
  void DefineProperties(TFiler* Filer) override;
  virtual void TriggerSelectionChange();
  virtual Integer GetFileTypeIndex();
  // Makes the item dialog (FDialog); false when none can be made.
  virtual bool CreateNativeDialog() = 0;
  virtual void DestroyDialog() = 0;
  virtual bool ExecuteOldDialog(HWND AParent) = 0;
  virtual void SelectionChange(const std::vector<String>& Selection);
  virtual bool GetResults();
  virtual void TriggerExecute();
  virtual void TriggerButtonClicked(Cardinal ControlID);
  virtual void TriggerItemSelected(Cardinal ControlID, Cardinal ItemID);
  virtual void TriggerControlActivating(Cardinal ControlID);
  virtual void TriggerCheckButtonToogled(Cardinal ControlID, bool Checked);
  // Shows the prepared item dialog modally; true when the user confirmed.
  virtual bool ShowNativeDialog();

  std::unique_ptr<TVLKItemDialog> FDialog;
  HWND FHandle = 0;
  String FTitle, FFileNameLabel, FOkButtonLabel, FDefaultFolder, FDefaultExtension, FFileName;
  std::unique_ptr<TVLKFileTypeItems> FFileTypes;
  Integer FFileTypeIndex = 0;
  TVLKFileDialogOptions FOptions;
  std::unique_ptr<TVLKFavoritePlaces> FFavoriteLinks;
  TVLKFileDialogAddPlace FFavoriteLinksPlace = fdapBottom;
  String FClientGuid;
  TVLKOpenDialog* FOpenDialog = nullptr;
  std::unique_ptr<TStringList> FFiles;
  TNotifyEvent FOnExecute, FOnFolderChange, FOnSelectionChange, FOnTypeChange;
  TVLKFileDialogCloseEvent FOnFileOkClick;
  TVLKFileDialogFolderChangingEvent FOnFolderChanging;
  TVLKFileDialogOverwriteEvent FOnOverwrite;
  TVLKFileDialogShareViolationEvent FOnShareViolation;
  TVLKFileDialogItemEvent FOnItemSelected;
  TVLKFileDialogControlEvent FOnButtonClicked, FOnControlActivating;
  TVLKFileDialogCheckEvent FOnCheckButtonToggled;
};

class TVLKCustomFileOpenDialog : public TVLKCustomFileDialog {
  MORVELT_CLASS(TVLKCustomFileOpenDialog, TVLKCustomFileDialog)
public:
  explicit TVLKCustomFileOpenDialog(TComponent* AOwner) : TVLKCustomFileDialog(AOwner) {}
  // The open dialog has no customisation interface here.
  void* GetFileDialogCustomize() { return nullptr; }

protected:
  bool CreateNativeDialog() override;
  void DestroyDialog() override;
  bool ExecuteOldDialog(HWND AParent) override;
  void SelectionChange(const std::vector<String>& Selection) override;
  bool GetResults() override;
};

// Publishes the dialog's settings: a form stores them. OpenDialog, a reference to another
// component, travels by name.
class TVLKFileOpenDialog : public TVLKCustomFileOpenDialog {
  MORVELT_CLASS_PROPS(TVLKFileOpenDialog, TVLKCustomFileOpenDialog)
public:
  explicit TVLKFileOpenDialog(TComponent* AOwner) : TVLKCustomFileOpenDialog(AOwner) {}
};
