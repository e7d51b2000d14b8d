// The grid's in-place editor: a child window of the grid laid over the current cell. The grid
// creates it (CreateEditor), fills it (UpdateContents: GetEditText, GetEditMask, GetEditLimit),
// moves and hides it; every change of its text goes back through SetEditText. Keys that move
// between cells (Up, Down, PgUp, PgDn, Esc, Tab; Left/Right/Home/End at the text's edges, or
// with Ctrl, when goAlwaysShowEditor) go to the grid's KeyDown.
#pragma once

#include "Grids.h"

class TInplaceEdit : public TCustomControl {
  MORVELT_CLASS(TInplaceEdit, TCustomControl)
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
  // Drops the selection, the caret at the end.
  void Deselect();
  // Reloads text, mask and length limit from the grid for its current cell.
  virtual void UpdateContents();
  // Takes back the changes since the contents were loaded.
  void Reset();
  // The text rectangle follows the bounds.
  virtual void BoundsChanged();

  String EditMask() const { return FEditMask; }
  void SetEditMask(const String& Value) { FEditMask = Value; }
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer Value) { FMaxLength = Value; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  void SelectAll() { FSelectedAll = true; }
  void SetText(const String& Value) override;

protected:
  virtual void Change();
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void Paint() override;
  void WMGetDlgCode(TMessage& Message) override;

private:
  TCustomGrid* FGrid = nullptr;
  String FEditMask;
  String FLoadedText;
  Integer FMaxLength = 0;
  bool FModified = false;
  bool FSelectedAll = false;
  Integer FCaret = 0;
};
