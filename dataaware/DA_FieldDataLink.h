// The link every data-aware control owns: it binds the control to one column of a dataset's
// current row (or to one input parameter of the dataset's statement) through a data source.
//
// Three classes, each adding one concern to the data link of the data-access core:
//   TDA_InterfaceDataLink  made by a control; marked as a control link, so a data source whose
//                          interface is disabled skips it; knows the control.
//   TDA_ControlDataLink    the control's own state (a pending user change, read-only, the four
//                          prevent flags) folded into the read-only and prevent rules.
//   TDA_FieldDataLink      the column or parameter by name, text in both directions, the edit
//                          attributes the column gives the control, the column attributes NOEDIT,
//                          NOINSERT and NOSEARCH, the blob identity check and the search criterion.
//
// A control learns nothing about its dataset except through its link; the controls only react
// to the link's events (OnStateChanged, OnDataChange, OnUpdateData, OnEditingChanged) and call
// its operations. The write-back road of an edit: the control marks the link modified on its
// first change; when the control is left it calls UpdateData; the link fires OnUpdateData, whose
// handler converts the text and calls SetFieldText; the modified mark is cleared. Posting the
// row is the dataset's business.
#pragma once

#include <optional>

#include <cstdint>

#include "Controls.h"
#include "DA_ColumnBlob.h"
#include "DA_DataSource.h"

// A typed character the controls put to their column's filter (IsValidChar) and to the modify
// request: every character from the blank up but DEL, also those above 255 (the Czech letters
// lie there in UTF-16), so every control of the library refuses the same keys.
inline bool DA_IsTypedChar(Char Key) { return Key >= 32 && Key != 127; }

class TDA_InterfaceDataLink : public TDA_DataLink {
  MORVELT_CLASS(TDA_InterfaceDataLink, TDA_DataLink)
public:
  explicit TDA_InterfaceDataLink(TComponent* AOwner);

  // The control that made the link (not owned); the control clears it in its destructor.
  TWinControl* Control() const { return FControl; }
  void SetControl(TWinControl* Value) { FControl = Value; }

protected:
  bool ControlIsDesigning() const;

  TWinControl* FControl = nullptr;
};

class TDA_ControlDataLink : public TDA_InterfaceDataLink {
  MORVELT_CLASS(TDA_ControlDataLink, TDA_InterfaceDataLink)
public:
  explicit TDA_ControlDataLink(TComponent* AOwner) : TDA_InterfaceDataLink(AOwner) {}

  bool ControlIsModified() const { return FControlIsModified; }
  // In search mode a new user change re-prepares the next search.
  void SetControlIsModified(bool Value);
  bool ControlIsReadOnly() const { return FControlIsReadOnly; }
  void SetControlIsReadOnly(bool Value);
  bool ControlPreventsDeleting() const { return FControlPreventsDeleting; }
  void SetControlPreventsDeleting(bool Value);
  bool ControlPreventsEditing() const { return FControlPreventsEditing; }
  void SetControlPreventsEditing(bool Value);
  bool ControlPreventsInserting() const { return FControlPreventsInserting; }
  void SetControlPreventsInserting(bool Value);
  bool ControlPreventsSearching() const { return FControlPreventsSearching; }
  void SetControlPreventsSearching(bool Value);

  bool GetReadOnly() override;
  bool GetPreventDeleting() const override;
  bool GetPreventEditing() const override;
  bool GetPreventInserting() const override;
  bool GetPreventSearching() const override;
  // "CTL." + owner name + "." + control name ("CTL." + control name without an owner), so two
  // controls of one name on different forms keep separate search entries.
  String GetSearchEntryName() override;
  // Flushes a pending search edit of the control into the buffer first.
  String GetSearchBuffer() override;
  TColor GetInvalidColor() override;
  void SysDataChange(TDA_Column* Column) override;
  void SysUpdateData(TDA_Column* Column) override;
  void SysBindingChanged() override;

protected:
  // The rule of this class alone (a field link adds its column's rules around it).
  bool ControlReadOnlyRule();

  bool FControlIsModified = false;
  bool FControlIsReadOnly = false;
  bool FControlPreventsDeleting = false;
  bool FControlPreventsEditing = false;
  bool FControlPreventsInserting = false;
  bool FControlPreventsSearching = false;
};

using TDA_AssignFieldEvent =
    TEvent<void(TDA_DataLink* Sender, TDA_DataSource* DataSource, TDA_Column* Column)>;

class TDA_FieldDataLink : public TDA_ControlDataLink {
  MORVELT_CLASS(TDA_FieldDataLink, TDA_ControlDataLink)
public:
  explicit TDA_FieldDataLink(TComponent* AOwner) : TDA_ControlDataLink(AOwner) {}

  // The tab stop the automation gives the link's control: false while the column cannot be
  // written in a working state of the dataset (search to delete); nothing outside those states.
  std::optional<bool> AutomaticTabStop() {
    const TDA_DatasetState S = State();
    if (S < dssSearch || S > dssDelete) return std::nullopt;
    return !ReadOnly();
  }

  // ---- Binding ----------------------------------------------------------------------------
  // The bound column's identifier (unused for a parameter link).
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& Value);
  // Not empty: the link edits that input parameter of the dataset's statement.
  const String& ParamName() const { return FParamName; }
  void SetParamName(const String& Value);
  bool IsParamEdit() const { return !FParamName.empty(); }
  // The bound column or parameter (not owned), or none; BlobField the same when it is a blob.
  TDA_Column* Field() const { return FField; }
  TDA_ColumnBlob* BlobField() const { return FBlobField; }
  // The blob ID last shown; all zero when unknown or NULL.
  const ISC_QUAD& BlobID() const { return FBlobID; }
  TDA_Column* GetField() override { return FField; }

  // ---- Settings ---------------------------------------------------------------------------
  // In search mode the control keeps the column's mask and its text becomes a literal
  // criterion.
  bool SearchWithMask() const { return FSearchWithMask; }
  void SetSearchWithMask(bool Value);
  // Shown while no column is bound or the dataset is not prepared.
  String InvalidText() const { return FInvalidText; }
  void SetInvalidText(const String& Value);
  MORVELT_EVENT(TDA_AssignFieldEvent, OnAssignField)

  // ---- What the control asks --------------------------------------------------------------
  // Searching (search state or SearchAlways).
  bool Searching() const;
  bool FieldIsValidChar(Char Key);
  String GetFieldText();
  String GetFieldUnicodeText();
  // Parameter: its value; searching: the search buffer; edit or insert: the column's value
  // (which converts and validates, raising on bad text); any other state drops the text.
  void SetFieldText(const String& Text);
  void SetFieldUnicodeText(const String& Text);
  String GetInvalidText();
  TAlignment GetFieldAlignment();
  TDA_CharCase GetFieldCharCase();
  String GetFieldEditMask();
  // Characters a CHAR or VARCHAR column holds; 0 for other columns, while searching or unbound.
  Integer GetFieldMaxLength();

  // ---- Overrides ----------------------------------------------------------------------------
  bool GetReadOnly() override;
  bool GetPreventEditing() const override;
  bool GetPreventInserting() const override;
  bool GetPreventSearching() const override;
  TColor GetColor() override;
  void SysAssignField() override;
  void SysBindingChanged() override;
  void DoAfterAssignment() override;
  void SysLayoutChanged() override;
  void SysDataChange(TDA_Column* Column) override;
  void SysUpdateData(TDA_Column* Column) override;
  void ProcessStatementEvent(TDA_StatementEventType Event, std::intptr_t Info) override;
  void DoPrepareSQL() override;
  bool Modify() override;
  void UpdateData() override;
  void FocusControl(TDA_Column*& Column) override;
  // Focuses the control when Column is the bound one and the control can take the focus, then
  // sets Column to none; a failure to focus goes to the application's exception handler and
  // leaves Column set, so the caller knows the focus did not move.
  void FocusControlOf(TDA_Column*& Column);

private:
  String TextOf(bool Unicode);
  void SetTextOf(const String& Text, bool Unicode);
  // Stores a changed search text: the dataset's SQL is invalid from now on, and in search mode
  // the control shows what it now holds.
  void StoreSearchBuffer(const String& Text);
  bool LoadingOrDestroying() const;

  String FFieldName, FParamName, FInvalidText;
  TDA_Column* FField = nullptr;
  TDA_ColumnBlob* FBlobField = nullptr;
  ISC_QUAD FBlobID{};
  bool FSearchWithMask = false;
  TDA_AssignFieldEvent FOnAssignField;
};
