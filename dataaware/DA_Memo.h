// The data-aware memo: the text of one column (typically a text blob) or input parameter in a
// multi-line edit. The field data link does the binding, the read-only and colour rules and the
// write-back; the memo adds deferred loading: a blob's text is read only with AutoDisplay, when
// it is fetched already, or when the user asks (Enter, a double click, or the first key while
// the row can be changed). Until then the memo shows the link's short field text and ignores
// typing.
#pragma once

#include "DA_FieldControl.h"
#include "Edits.h"

class TDA_CustomMemo : public TDA_FieldControl<TCustomMemo, true> {
  MORVELT_CLASS(TDA_CustomMemo, TCustomMemo)
public:
  explicit TDA_CustomMemo(TComponent* AOwner);
  // The field link and the automatic label are part of the memo, made by its constructor: a
  // form stores no children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  ~TDA_CustomMemo() override;

  TDA_Column* Field() const { return FDA_FieldDataLink->Field(); }

  // ---- Loading ------------------------------------------------------------------------------
  // Enter inserts a line break; off, Enter is swallowed.
  bool AllowCRLF() const { return FAllowCRLF; }
  void SetAllowCRLF(bool Value) { FAllowCRLF = Value; }
  // Load a blob's text at once on every data change.
  bool AutoDisplay() const { return FAutoDisplay; }
  void SetAutoDisplay(bool Value);
  // The lines hold the column's full text.
  bool MemoLoaded() const { return FMemoLoaded; }
  void LoadMemo();

  // ---- Virtual operations, in slot order ----------------------------------------------------
  void SysDataChange(TDA_Column* Column) override;
  void SysStateChanged() override;
  void SysUpdateData(TDA_Column* Column) override;
  virtual void EditingChanged();

protected:
  // After loading the data change goes through the link: it notes the blob shown (so the same
  // blob is not read again) and drops a pending change.
  void ShowLoadedData() override { FDA_FieldDataLink->DataChange(); }
  void Change() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void Dispatch(TMessage& Message) override;
  void CMExit(TMessage& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;

private:
  // The text of Lines := the link's field text, when it differs.
  void ShowFieldText();
  bool FAllowCRLF = true;
  bool FAutoDisplay = true;
  bool FMemoLoaded = false;
  // While above zero, text changes are the memo's own, not the user's.
  Integer FIgnoreChangeLevel = 0;
};

class TDA_Memo : public TDA_CustomMemo {
  MORVELT_CLASS_PROPS(TDA_Memo, TDA_CustomMemo)
public:
  explicit TDA_Memo(TComponent* AOwner) : TDA_CustomMemo(AOwner) {}
  // Whether the parent's background shows where the memo does not paint (the layer's
  // csParentBackground style; a new memo paints all of itself).
  bool ParentBackground() const { return ControlStyle().Contains(csParentBackground); }
  void SetParentBackground(bool Value) {
    if (ParentBackground() == Value) return;
    if (Value)
      SetControlStyle(ControlStyle() + TControlStyle{csParentBackground});
    else
      SetControlStyle(ControlStyle() - TControlStyle{csParentBackground});
    Invalidate();
  }
};
