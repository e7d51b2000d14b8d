// The window layer's usual control settings, as rows a data-aware control's published table
// splices in after its own: where the control sits (Align, Anchors, TabOrder), its menu and
// hints, and how it looks (reading order, colour, font, enabled, visible). A form stores each
// one only away from what a new control has, so forms stored before these rows existed read
// the same.
//
// Rules a change must keep:
// - The rows append to a table: rows already stored keep their place.
// - A value the control takes from its parent (colour, font, hint switch, reading order) is the
//   parent's to store; the own value comes before its Parent... switch, so that reading it back
//   ends the following as setting it did.
// - Rows the layer cannot carry stay out, said at each table: the drag settings, ParentCtl3D,
//   ParentBackground and OEMConvert (the layer has none of them). The size limits are the
//   layer's own row (ControlRows.h), last of the placement rows.
#pragma once

#include <span>

#include "ControlRows.h"
#include "Controls.h"
#include "Menus.h"
#include "PublishedProps.h"

namespace dapublished {
inline TPropInfo StoredWhen(TPropInfo P, bool (*Fn)(const TObject*)) {
  P.StoredFn = Fn;
  return P;
}
inline const TControl* AsControl(const TObject* O) { return static_cast<const TControl*>(O); }
}  // namespace dapublished

// Where the control sits, its menu and its hints: every windowed data-aware control.
inline std::span<const TPropInfo> DA_PlacementRows() {
  using dapublished::AsControl;
  using dapublished::StoredWhen;
  static const TPropInfo Rows[] = {
      Published<&TControl::Align, &TControl::SetAlign>(u"Align", u"TAlign").Default(alNone),
      Published<&TControl::Anchors, &TControl::SetAnchors>(u"Anchors", u"TAnchors")
          .Default((1 << akLeft) | (1 << akTop)),
      Published<&TControl::PopupMenu, &TControl::SetPopupMenu>(u"PopupMenu", u"TPopupMenu"),
      StoredWhen(Published<&TControl::ShowHint, &TControl::SetShowHint>(u"ShowHint", u"Boolean"),
                 [](const TObject* O) { return !AsControl(O)->ParentShowHint(); }),
      Published<&TControl::ParentShowHint, &TControl::SetParentShowHint>(u"ParentShowHint",
                                                                         u"Boolean")
          .Default(true),
      // -1 outside a parent: a control placed on a form always has its place in the tab order.
      Published<&TWinControl::TabOrder, &TWinControl::SetTabOrder>(u"TabOrder", u"TTabOrder")
          .Default(-1),
      ControlConstraintsRow()};
  return Rows;
}

// How the control looks, for the field controls and the lookup combo (the grid keeps rows of
// its own). ParentColorByDefault is what a new control of the class has: an edit takes the
// window colour of its own, a check box its parent's.
template <bool ParentColorByDefault>
std::span<const TPropInfo> DA_LookRows() {
  using dapublished::AsControl;
  using dapublished::StoredWhen;
  static const TPropInfo Rows[] = {
      StoredWhen(Published<&TControl::BiDiMode, &TControl::SetBiDiMode>(u"BiDiMode", u"TBiDiMode"),
                 [](const TObject* O) { return !AsControl(O)->ParentBiDiMode(); }),
      Published<&TControl::ParentBiDiMode, &TControl::SetParentBiDiMode>(u"ParentBiDiMode",
                                                                         u"Boolean")
          .Default(true),
      StoredWhen(Published<&TControl::Color, &TControl::SetColor>(u"Color", u"TColor")
                     .Default(clWindow),
                 [](const TObject* O) { return !AsControl(O)->ParentColor(); }),
      Published<&TControl::ParentColor, &TControl::SetParentColor>(u"ParentColor", u"Boolean")
          .Default(ParentColorByDefault),
      Published<&TControl::Enabled, &TControl::SetEnabled>(u"Enabled", u"Boolean").Default(true),
      StoredWhen(Published<&TControl::Font, &TControl::SetFont>(u"Font", u"TFont"),
                 [](const TObject* O) { return !AsControl(O)->ParentFont(); }),
      Published<&TControl::ParentFont, &TControl::SetParentFont>(u"ParentFont", u"Boolean")
          .Default(true),
      Published<&TControl::Visible, &TControl::SetVisible>(u"Visible", u"Boolean").Default(true)};
  return Rows;
}
