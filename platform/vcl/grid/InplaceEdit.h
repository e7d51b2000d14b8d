// The grid's in-place editor: a masked edit laid over the grid's current cell as a child window
// of the grid. The grid creates it (CreateEditor), fills it (UpdateContents: GetEditText,
// GetEditMask, GetEditLimit), moves and hides it; every change of its text goes back through
// the grid's SetEditText. Keys that move between cells (Up, Down, PgUp, PgDn, Esc, Tab,
// Ctrl+Left/Right; with goAlwaysShowEditor also Left/Right/Home/End at the text's edges or with
// Ctrl) go to the grid's KeyDown, characters first to the grid's KeyPress (Enter closes the
// editor there). A key that leaves the cell validates a modified masked text first, so a refused
// text keeps the editor where it is.
#pragma once

#include "Grids.h"
#include "MaskEdit.h"

class TInplaceEdit : public TCustomMaskEdit {
  MORVELT_CLASS(TInplaceEdit, TCustomMaskEdit)
public:
  explicit TInplaceEdit(TComponent* AOwner);
  TCustomGrid* Grid() const { return FGrid; }
  void SetGrid(TCustomGrid* Value) { FGrid = Value; }

  // Places the editor on Loc (grid client coordinates), shows it and gives it the focus when
  // the grid has it.
  void Move(const TRect& Loc);
  // Hides the editor's window; a focused editor hands the focus back to the grid.
  void HideEditWindow();
  bool PosEqual(const TRect& Rect) const { return BoundsRect() == Rect; }
  // Drops the selection, the caret at the end of the text (an empty masked text: at its first
  // input position).
  void Deselect();
  // Reloads mask, text and length limit from the grid for its current cell.
  virtual void UpdateContents();
  // The limit the grid gave (GetEditLimit): 0 none, -1 no changes at all.
  Integer EditLimit() const { return FEditLimit; }
  // The text rectangle follows the bounds (descendants add buttons and margins).
  virtual void BoundsChanged();
  // Puts back the text the editor was loaded with, when it was modified.
  void Reset() override;

protected:
  void Change() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  bool EditCanModify() override;

private:
  TCustomGrid* FGrid = nullptr;
  String FLoadedText;
  bool FLoading = false;
  Integer FEditLimit = 0;
};
