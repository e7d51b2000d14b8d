// The page control: a row of tabs drawn by the layer over a raised frame, and one tab sheet
// shown inside it. A click on a tab, Ctrl+Tab and Ctrl+Shift+Tab (from anywhere inside), and
// Left/Right while the control has the focus change the page: OnChanging may refuse, OnChange
// follows. Setting ActivePage from the program fires neither. Sheets with TabVisible off have
// no tab and are skipped by the keys.
#pragma once

#include <vector>

#include "Controls.h"

class TPageControl;

using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;

class TTabSheet : public TCustomControl {
  MORVELT_CLASS(TTabSheet, TCustomControl)
public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* Value);
  void SetParent(TWinControl* AParent) override;
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);
  // The place among the page control's sheets; among the visible tabs (-1 without a tab).
  Integer PageIndex() const;
  void SetPageIndex(Integer Value);
  Integer TabIndex() const;

protected:
  void Paint() override;
  void CMTextChanged(TCMTextChanged& Message) override;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

class TPageControl : public TCustomControl {
  MORVELT_CLASS(TPageControl, TCustomControl)
public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  Integer PageCount() const { return static_cast<Integer>(FPages.size()); }
  TTabSheet* Pages(Integer Index) const { return FPages.at(Index); }
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* Page);
  Integer ActivePageIndex() const;
  void SetActivePageIndex(Integer Value);
  // The next (or previous) sheet after CurPage, wrapping round; with CheckTabVisible only sheets
  // that have a tab.
  TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const;
  // Moves to the next sheet as the keys do (OnChanging, then OnChange).
  void SelectNextPage(bool GoForward, bool CheckTabVisible = true);
  // The area of the sheets (client coordinates) and the rectangle of a visible tab.
  TRect DisplayRect() const;
  TRect TabRect(Integer TabIndex) const;
  // The tab at a client point (an index among the visible tabs, -1 for none).
  Integer IndexOfTabAt(Integer X, Integer Y) const;
  Integer TabHeight() const;

  MORVELT_EVENT(TNotifyEvent, OnChange)
  MORVELT_EVENT(TTabChangingEvent, OnChanging)

protected:
  virtual bool CanChange();
  virtual void Change();
  void Paint() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void CMDialogKey(TCMDialogKey& Message) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  std::vector<TTabSheet*> VisibleTabs() const;
  // Changes the page as the user does; false when OnChanging refused.
  bool UserSelect(TTabSheet* Page);
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  TNotifyEvent FOnChange;
  TTabChangingEvent FOnChanging;
};
