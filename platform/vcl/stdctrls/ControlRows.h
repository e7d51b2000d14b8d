// The control settings most classes publish, as rows a published table splices in: where the
// control sits (Align, Anchors, Constraints, TabOrder), its menu and hints, its reading order and
// whether it is enabled and visible. A form stores each one only away from what a new control
// has. A value the control takes from its parent (hint switch, reading order) is the parent's to
// store: the own value comes before its Parent... switch, so that reading it back ends the
// following as setting it did.
#pragma once

#include <span>

#include "Controls.h"
#include "Menus.h"
#include "PublishedProps.h"

namespace controlrows {
inline TPropInfo StoredWhen(TPropInfo P, bool (*Fn)(const TObject*)) {
  P.StoredFn = Fn;
  return P;
}
inline const TControl* AsControl(const TObject* O) { return static_cast<const TControl*>(O); }
}  // namespace controlrows

// The size limits: the control's own TSizeConstraints, written when one limit is set and read
// back limit by limit.
inline TPropInfo ControlConstraintsRow() {
  TPropInfo P;
  P.Name = u"Constraints";
  P.Kind = tkClass;
  P.TypeName = u"TSizeConstraints";
  P.PropClass = [] { return TSizeConstraints::StaticClass(); };
  P.GetObj = [](const TObject* O) -> TObject* { return controlrows::AsControl(O)->Constraints(); };
  P.SetObj = [](TObject* O, TObject* X) {
    auto* From = dynamic_cast<TSizeConstraints*>(X);
    TSizeConstraints* To = controlrows::AsControl(O)->Constraints();
    if (!From || From == To) return;
    To->SetMinWidth(From->MinWidth());
    To->SetMinHeight(From->MinHeight());
    To->SetMaxWidth(From->MaxWidth());
    To->SetMaxHeight(From->MaxHeight());
  };
  P.StoredFn = [](const TObject* O) {
    const TSizeConstraints* C = controlrows::AsControl(O)->Constraints();
    return C->MinWidth() || C->MinHeight() || C->MaxWidth() || C->MaxHeight();
  };
  return P;
}

// Align, Anchors and the size limits.
inline std::span<const TPropInfo> ControlPlacementRows() {
  static const TPropInfo Rows[] = {
      Published<&TControl::Align, &TControl::SetAlign>(u"Align", u"TAlign").Default(alNone),
      Published<&TControl::Anchors, &TControl::SetAnchors>(u"Anchors", u"TAnchors")
          .Default((1 << akLeft) | (1 << akTop)),
      ControlConstraintsRow()};
  return Rows;
}

// The reading order and its parent switch.
inline std::span<const TPropInfo> ControlBiDiRows() {
  using controlrows::AsControl;
  using controlrows::StoredWhen;
  static const TPropInfo Rows[] = {
      StoredWhen(Published<&TControl::BiDiMode, &TControl::SetBiDiMode>(u"BiDiMode", u"TBiDiMode"),
                 [](const TObject* O) { return !AsControl(O)->ParentBiDiMode(); }),
      Published<&TControl::ParentBiDiMode, &TControl::SetParentBiDiMode>(u"ParentBiDiMode",
                                                                         u"Boolean")
          .Default(true)};
  return Rows;
}

// The menu, the hint and its switches, enabled and visible.
inline std::span<const TPropInfo> ControlStateRows() {
  using controlrows::AsControl;
  using controlrows::StoredWhen;
  static const TPropInfo Rows[] = {
      Published<&TControl::Enabled, &TControl::SetEnabled>(u"Enabled", u"Boolean").Default(true),
      StoredWhen(Published<&TControl::Hint, &TControl::SetHint>(u"Hint", u"String"),
                 [](const TObject* O) { return !AsControl(O)->Hint().empty(); }),
      StoredWhen(Published<&TControl::ShowHint, &TControl::SetShowHint>(u"ShowHint", u"Boolean"),
                 [](const TObject* O) { return !AsControl(O)->ParentShowHint(); }),
      Published<&TControl::ParentShowHint, &TControl::SetParentShowHint>(u"ParentShowHint",
                                                                         u"Boolean")
          .Default(true),
      Published<&TControl::PopupMenu, &TControl::SetPopupMenu>(u"PopupMenu", u"TPopupMenu"),
      Published<&TControl::Visible, &TControl::SetVisible>(u"Visible", u"Boolean").Default(true)};
  return Rows;
}

// A windowed control's place in the tab order: -1 outside a parent, so a control placed on a
// form always has its place stored.
inline TPropInfo ControlTabOrderRow() {
  return Published<&TWinControl::TabOrder, &TWinControl::SetTabOrder>(u"TabOrder", u"TTabOrder")
      .Default(-1);
}
