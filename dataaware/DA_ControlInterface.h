// What a data-aware control offers so that the data grid can place it in a cell to edit one
// grid column in place, and so that other parts of the library can ask it for the column it
// shows and for its automatic label. The grid and the labels find these through dynamic_cast;
// the interfaces hold no reference count: the control's owner decides its lifetime.
#pragma once

#include "DA_Column.h"
#include "Edits.h"
#include "Grids.h"

class TDA_AutoLabel;

class IDA_GridWinControl {
public:
  virtual ~IDA_GridWinControl() = default;
  // The text the control shows now (the grid draws it for the current row while it is
  // modified).
  virtual String DAG_GetText() = 0;
  // The display text for a stored value (a lookup shows the looked-up text).
  virtual String DAG_TranslateText(const String& AVal) = 0;
  // The grid column this control edits.
  virtual TDA_Column* DAG_DisplayColumn() = 0;
  // The border while placed in a cell.
  virtual void DAG_SetBorderStyle(TBorderStyle AVal) = 0;
  // The control's font (may be none).
  virtual TFont* DAG_GetFont() = 0;
  // For the library's users: the grid gives a placed control its cell's font by styling the
  // control's own font (DAG_GetFont), so that what the cell does not set stays the control's.
  virtual void DAG_SetFont(TFont* AFont) = 0;
  virtual void DAG_SetColor(TColor AColor) = 0;
  virtual void DAG_SetVisible(bool AVal) = 0;
  // An open drop-down.
  virtual bool DAG_HasActiveChild() = 0;
  virtual void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) = 0;
  // Recomputes the control's inner layout.
  virtual void BoundsChanged() = 0;
  virtual bool CanFocus() const = 0;
  virtual void SetFocus() = 0;
  virtual void Invalidate() = 0;
  // The control's automatic label (not used by the grid).
  virtual TDA_AutoLabel* DAG_GetAutoLabel() = 0;
};

// The optional second interface: a control that draws the cells of its column itself.
class IDA_GridWinControlEx {
public:
  virtual ~IDA_GridWinControlEx() = default;
  virtual bool GetOwnersDraw() = 0;
  virtual void SetOwnersDraw(bool Value) = 0;
  // The property's reading for the library's users; the grid asks GetOwnersDraw.
  bool OwnersDraw() { return GetOwnersDraw(); }
  virtual void OwnersDrawCell(Integer ACol, Integer ARow, TAlignment Alignment, const String& Text,
                              TGridDrawState State, const TRect& Rect) = 0;
};

// Switches a control's automatic tab stop: switched on, the control's own rule (Update) sets
// its tab stop at once; switched off, the control is a tab stop again.
template <class TUpdate>
void DA_SwitchTabStopAutomation(TWinControl* Control, bool& Automation, bool Value,
                                TUpdate&& Update) {
  if (Value == Automation) return;
  Automation = Value;
  if (Value)
    Update();
  else
    Control->SetTabStop(true);
}
