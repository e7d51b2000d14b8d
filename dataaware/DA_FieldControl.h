// What every data-aware field control (the edit, the memo, the check box, the combo box) is
// besides its window: the field data link it owns and answers CM_GETDATALINK with, the binding
// and restriction settings kept by that link, the automatic tab stop, the read-only and
// can-modify rules, the automatic caption label (WithAutoLabel), the load step and the
// published rows a form stores of all that. A control derives from
// TDA_FieldControl<its window class> and writes only what differs; its class record names the
// window class as parent (a template has no class record of its own).
//
// Rules a change must keep:
// - The link's handlers call the control's virtual operations, so the control clears them
//   (DetachFieldLink, first thing in its destructor) before anything of it goes: the automatic
//   label while the control is still whole (other labels copying it find it by the control's
//   class), the handlers before the data source is let go, so letting it go runs no code of a
//   half-destroyed control.
// - The published rows keep the order and defaults forms were stored with: the binding rows
//   come first, then the control's frame rows, then the restriction rows, then its own.
#pragma once

#include <span>

#include "DA_ControlInterface.h"
#include "DA_FieldDataLink.h"
#include "DA_Label.h"
#include "PublishedProps.h"

template <class TBase, bool WithAutoLabel>
class TDA_FieldControl : public TBase {
public:
  explicit TDA_FieldControl(TComponent* AOwner) : TBase(AOwner) {
    FDA_FieldDataLink = new TDA_FieldDataLink(this);
    if constexpr (WithAutoLabel) FAutoLabel = new TDA_AutoLabel(this);
    this->FControlStyle += csReplicatable;
    FDA_FieldDataLink->SetControl(this);
    FDA_FieldDataLink->SetOnStateChanged([this](TDA_DataLink*, TDA_DataSource*) {
      SysStateChanged();
      RemakeAutoLabel();
    });
    FDA_FieldDataLink->SetOnDataChange(
        [this](TDA_DataLink*, TDA_DataSource*, TDA_Column* Column) { SysDataChange(Column); });
    FDA_FieldDataLink->SetOnUpdateData(
        [this](TDA_DataLink*, TDA_DataSource*, TDA_Column* Column) { SysUpdateData(Column); });
  }

  TDA_FieldDataLink* DataLink() const { return FDA_FieldDataLink; }
  // The caption label the control places beside itself (owned).
  TDA_AutoLabel* AutoLabel() const
    requires WithAutoLabel
  {
    return FAutoLabel;
  }
  // A form's stream and a style set the settings; the label object stays the control's own.
  void SetAutoLabel(TDA_AutoLabel* Value)
    requires WithAutoLabel
  {
    FAutoLabel->Assign(Value);
  }
  // Re-places the automatic label once it was made (or while designing).
  void RemakeAutoLabel() {
    if constexpr (WithAutoLabel) {
      if (FAutoLabel && !this->ComponentState().Contains(csDestroying) &&
          (FAutoLabel->theLabel() || this->ComponentState().Contains(csDesigning)))
        FAutoLabel->Make();
    }
  }
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override {
    TBase::SetBounds(ALeft, ATop, AWidth, AHeight);
    RemakeAutoLabel();
  }
  void SetEnabled(bool Value) override {
    TBase::SetEnabled(Value);
    RemakeAutoLabel();
  }

  // ---- Binding (kept by the link) ----------------------------------------------------------
  TDA_DataSource* DataSource() const { return FDA_FieldDataLink->DataSource(); }
  void SetDataSource(TDA_DataSource* Value) {
    FDA_FieldDataLink->SetDataSource(Value);
    RemakeAutoLabel();
  }
  String DataField() const { return FDA_FieldDataLink->FieldName(); }
  void SetDataField(const String& Value) {
    FDA_FieldDataLink->SetFieldName(Value);
    RemakeAutoLabel();
  }
  String ParamName() const { return FDA_FieldDataLink->ParamName(); }
  void SetParamName(const String& Value) { FDA_FieldDataLink->SetParamName(Value); }
  bool SearchWithMask() const { return FDA_FieldDataLink->SearchWithMask(); }
  void SetSearchWithMask(bool Value) { FDA_FieldDataLink->SetSearchWithMask(Value); }
  bool SearchAlways() const { return FDA_FieldDataLink->SearchAlways(); }
  void SetSearchAlways(bool Value) { FDA_FieldDataLink->SetSearchAlways(Value); }
  bool IgnoreColorScheme() const { return FDA_FieldDataLink->IgnoreColorScheme(); }
  void SetIgnoreColorScheme(bool Value) { FDA_FieldDataLink->SetIgnoreColorScheme(Value); }
  // Runs while the dataset prepares its statement, with the control's link as sender.
  const TDA_DataLinkEvent& OnPrepareSQL() const { return FDA_FieldDataLink->OnPrepareSQL(); }
  void SetOnPrepareSQL(TDA_DataLinkEvent Value) {
    FDA_FieldDataLink->SetOnPrepareSQL(std::move(Value));
  }

  // ---- The control's own restrictions (the link's control flags) --------------------------
  // The data-aware ReadOnly; a window's own read-only state follows the data.
  bool ReadOnly() { return GetReadOnly(); }
  bool PreventDeleting() const { return FDA_FieldDataLink->ControlPreventsDeleting(); }
  void SetPreventDeleting(bool V) { FDA_FieldDataLink->SetControlPreventsDeleting(V); }
  bool PreventEditing() const { return FDA_FieldDataLink->ControlPreventsEditing(); }
  void SetPreventEditing(bool V) { FDA_FieldDataLink->SetControlPreventsEditing(V); }
  bool PreventInserting() const { return FDA_FieldDataLink->ControlPreventsInserting(); }
  void SetPreventInserting(bool V) { FDA_FieldDataLink->SetControlPreventsInserting(V); }
  bool PreventSearching() const { return FDA_FieldDataLink->ControlPreventsSearching(); }
  void SetPreventSearching(bool V) { FDA_FieldDataLink->SetControlPreventsSearching(V); }
  bool TabStopAutomation() const { return FTabStopAutomation; }
  void SetTabStopAutomation(bool Value) {
    DA_SwitchTabStopAutomation(this, FTabStopAutomation, Value, [this] { UpdateTabStop(); });
  }
  bool IsTabStopStored() const { return !FTabStopAutomation && !this->TabStop(); }

  // The settings are in: the control takes its state and data from the link, then places its
  // label.
  void Loaded() override {
    TBase::Loaded();
    SysStateChanged();
    ShowLoadedData();
    RemakeAutoLabel();
  }

  // ---- Virtual operations, in slot order ----------------------------------------------------
  virtual void SysDataChange(TDA_Column* Column) = 0;
  virtual void SysStateChanged() = 0;
  virtual bool GetReadOnly() { return FDA_FieldDataLink->ControlIsReadOnly(); }
  virtual void SetReadOnly(bool Value) { FDA_FieldDataLink->SetControlIsReadOnly(Value); }
  virtual void SysUpdateData(TDA_Column* Column) = 0;
  // A parameter can be written once its statement is prepared; a column when the link allows.
  virtual bool CanModify() {
    if (!ParamName().empty()) return FDA_FieldDataLink->Prepared();
    return FDA_FieldDataLink->CanModify();
  }

  // ---- Published rows every field control stores ------------------------------------------
  // The binding: the automatic label (where there is one), the column, the data source (a
  // reference, stored by name), the colour scheme and the search settings.
  static std::span<const TPropInfo> BindingRows() {
    using C = TDA_FieldControl;
    static const TPropInfo Rows[] = {
        Published<&C::DataField, &C::SetDataField>(u"DataField", u"String"),
        Published<&C::DataSource, &C::SetDataSource>(u"DataSource", u"TDA_DataSource"),
        Published<&C::IgnoreColorScheme, &C::SetIgnoreColorScheme>(u"IgnoreColorScheme",
                                                                   u"Boolean")
            .Default(false),
        Published<&C::SearchWithMask, &C::SetSearchWithMask>(u"SearchWithMask", u"Boolean")
            .Default(false),
        Published<&C::SearchAlways, &C::SetSearchAlways>(u"SearchAlways", u"Boolean")
            .Default(false)};
    if constexpr (WithAutoLabel) {
      static const TPropInfo Labelled[] = {
          Published<&C::AutoLabel, &C::SetAutoLabel>(u"AutoLabel", u"TDA_AutoLabel"), Rows[0], Rows[1], Rows[2],
          Rows[3], Rows[4]};
      return Labelled;
    } else {
      return Rows;
    }
  }
  // The restrictions: the parameter, the prevent flags, ReadOnly, and the tab stop (stored only
  // without the automation and when it is off) with its automation.
  static std::span<const TPropInfo> RestrictionRows() {
    using C = TDA_FieldControl;
    static const TPropInfo Rows[] = {
        Published<&C::ParamName, &C::SetParamName>(u"ParamName", u"String"),
        Published<&C::PreventEditing, &C::SetPreventEditing>(u"PreventEditing", u"Boolean")
            .Default(false),
        Published<&C::PreventInserting, &C::SetPreventInserting>(u"PreventInserting",
                                                                 u"Boolean")
            .Default(false),
        Published<&C::PreventSearching, &C::SetPreventSearching>(u"PreventSearching",
                                                                 u"Boolean")
            .Default(false),
        Published<&C::GetReadOnly, &C::SetReadOnly>(u"ReadOnly", u"Boolean").Default(false),
        Published<&C::TabStop, &C::SetTabStop>(u"TabStop", u"Boolean")
            .template Stored<&C::IsTabStopStored>(),
        Published<&C::TabStopAutomation, &C::SetTabStopAutomation>(u"TabStopAutomation",
                                                                   u"Boolean")
            .Default(false)};
    return Rows;
  }

protected:
  // The data shown after loading; the memo lets its link decide.
  virtual void ShowLoadedData() { SysDataChange(nullptr); }
  // The automation's rule: in a working state of the dataset the control is a tab stop where
  // its column can be written.
  void UpdateTabStop() {
    if (!FTabStopAutomation) return;
    if (const std::optional<bool> T = FDA_FieldDataLink->AutomaticTabStop()) this->SetTabStop(*T);
  }
  // The first step of the control's destructor (see the rules above).
  void DetachFieldLink() {
    if constexpr (WithAutoLabel) {
      // The pointer stays set while the label goes: labels that copy it ask for it.
      delete FAutoLabel;
      FAutoLabel = nullptr;
    }
    FDA_FieldDataLink->SetControl(nullptr);
    FDA_FieldDataLink->SetOnStateChanged(nullptr);
    FDA_FieldDataLink->SetOnEditingChanged(nullptr);
    FDA_FieldDataLink->SetOnDataChange(nullptr);
    FDA_FieldDataLink->SetOnUpdateData(nullptr);
    FDA_FieldDataLink->SetDataSource(nullptr);
  }
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == CM_GETDATALINK) {
      Message.Result = reinterpret_cast<LRESULT>(FDA_FieldDataLink);
      return;
    }
    TBase::Dispatch(Message);
  }
  void CMEnabledChanged(TCMEnabledChanged& Message) override {
    TBase::CMEnabledChanged(Message);
    SysStateChanged();
  }

  TDA_FieldDataLink* FDA_FieldDataLink = nullptr;
  TDA_AutoLabel* FAutoLabel = nullptr;

private:
  bool FTabStopAutomation = false;
};
