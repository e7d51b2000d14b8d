// The data grid's cell editor: the framework's in-place editor with the cell's colours and font,
// an optional button at its right edge (esEdit: an ellipsis that runs the grid's
// EditButtonClick, for a memo cell the memo dialog; esDate: the same button opening the date
// picker), the column's character rules (decimal and time separators, valid characters, case)
// and caret-edge moves to the neighbouring visible columns.
//
// UpdateContents sets the style anew for every cell and posts itself a private message (WM_USER,
// WParam = Col, LParam = Row). When that message arrives and the editor is still focused on the
// same cell, the grid's navigation option gnOnEditDoEditClick makes an esEdit cell press its
// button at once (the memo dialog opens as the cell is entered).
//
// It derives from the framework's TInplaceEdit, not from the edit with a button, so it draws its
// own button (a themed push button with "...", else a raised edge and three squares) over the
// right SM_CXVSCROLL pixels. The style comes from EditLinks, date-only columns and long text,
// blobs and arrays with EditLinksAuto (a blob's editor is read-only). Keys: Ctrl+Enter and
// Alt+Down press the button, Left/Right at the caret edges are the grid's own MoveCol (hidden
// columns are stepped over), Ctrl+Delete is the grid's plain Delete; characters get the
// separators, the column's IsValidChar (overruled by the grid's OnIsValidChar), Esc (Reset and
// select all) and CharCase. The grid's side of the editor lives in DA_GridInplaceEdit.cpp too.
#pragma once

#include "DA_Grid.h"
#include "InplaceEdit.h"

enum TDA_EditStyle { esNormal, esEdit, esDate };

class TDA_GridInplaceEdit : public TInplaceEdit {
  MORVELT_CLASS(TDA_GridInplaceEdit, TInplaceEdit)
public:
  explicit TDA_GridInplaceEdit(TComponent* AOwner);

  TDA_EditStyle EditStyle() const { return FEditStyle; }
  // Stores the style and makes the editor read-only as the current column is for controls;
  // repaints when either changed.
  void SetEditStyle(TDA_EditStyle Value);
  Integer ButtonWidth() const { return FButtonWidth; }
  bool HasButton() const { return FEditStyle != esNormal; }
  // The button's area: the right FButtonWidth pixels of the editor.
  TRect ButtonRect() const { return {Width() - FButtonWidth, 0, Width(), Height()}; }
  bool Tracking() const { return FTracking; }
  bool Pressed() const { return FPressed; }
  bool Hot() const { return FHot; }

  void UpdateContents() override;
  void BoundsChanged() override;

protected:
  void WndProc(TMessage& Message) override;
  void PaintWindow() override;
  // While the grid's calendar shows, its keys drive the calendar (the focus stays here).
  void CNKeyDown(TWMKey& Message) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void CMMouseEnter(TCMMouseEnterLeave& Message) override;
  void CMMouseLeave(TCMMouseEnterLeave& Message) override;
  void WMCancelMode(TWMCancelMode& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;
  void WMSetCursor(TWMSetCursor& Message) override;
  void CMEnter(TMessage& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;

  void TrackButton(Integer X, Integer Y);
  void StopTracking();

private:
  TDA_CustomGrid* DAGrid() const;
  TDA_Column* CurrentColumn() const;
  TDA_EditStyle StyleForColumn(TDA_Column* C, bool& BlobReadOnly) const;
  // The image the grid shows in the current cell (-1: none).
  Integer CurrentImageIndex() const;
  void DrawButton(TCanvas* C);
  void ButtonClick();

  TDA_EditStyle FEditStyle = esNormal;
  Integer FButtonWidth = 0;
  bool FTracking = false, FPressed = false, FHot = false;
};
