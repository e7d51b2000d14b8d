// The edit box with a built-in button: a masked single-line edit that can show a small button
// inside its right edge (an ellipsis, a drop-down arrow or a picture of an image list). A click
// on the button fires OnButtonClick. While the edit has no focus and its text is not
// left-aligned, or while a copy of it is painted for another row, the edit draws its text
// itself, since the edit engine lays out one line from the left only. It knows nothing of data
// access: the data-aware edit builds on it.
#pragma once

#include <memory>

#include "Controls.h"
#include "ImgList.h"
#include "MaskEdit.h"

enum TDA_EditButtonStyle { ebsNone, ebsEllipsis, ebsDropDown };
MORVELT_ENUM_NAMES(TDA_EditButtonStyle, u"ebsNone", u"ebsEllipsis", u"ebsDropDown")

// Lets the program draw the button's glyph: clearing DefaultDraw leaves the face without the
// ellipsis or arrow (the frame is drawn before).
using TDA_EditButtonCustomDrawEvent =
    TEvent<void(TCanvas* Canvas, TRect Rect, bool Enabled, bool Pressed, bool& DefaultDraw)>;

class TCustomStyleServices;
struct TThemedElementDetails;
// The "..." caption of a styled ellipsis button: centred in R in the style's text colour of the
// button's element, over what the style drew.
void DA_DrawEllipsisCaption(TCanvas* C, TCustomStyleServices* Styles,
                            const TThemedElementDetails& Details, const TRect& R);

class TCustomDA_EditButton : public TCustomMaskEdit {
  MORVELT_CLASS(TCustomDA_EditButton, TCustomMaskEdit)
public:
  explicit TCustomDA_EditButton(TComponent* AOwner);
  ~TCustomDA_EditButton() override;

  TDA_EditButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TDA_EditButtonStyle Value);
  TCustomImageList* ButtonImageList() const { return FButtonImageList; }
  void SetButtonImageList(TCustomImageList* Value);
  Integer ButtonImageIndex() const { return FButtonImageIndex; }
  void SetButtonImageIndex(Integer Value);
  Integer ButtonImageIndexDisabled() const { return FButtonImageIndexDisabled; }
  void SetButtonImageIndexDisabled(Integer Value);
  Integer ButtonImageIndexPressed() const { return FButtonImageIndexPressed; }
  void SetButtonImageIndexPressed(Integer Value);
  bool AlwaysShowButton() const { return FAlwaysShowButton; }
  void SetAlwaysShowButton(bool Value);
  // Hides the edit's own setter: switching between no password character and one changes
  // whether the button can be shown.
  void SetPasswordChar(Char Value);

  // The button's width, whether it is shown now, and its rectangle (client coordinates).
  Integer ButtonWidth() const { return FButtonWidth; }
  bool ButtonShown() const { return FDrawButton; }
  bool ButtonPressed() const { return FPressed; }
  bool ButtonHot() const { return FHot; }
  TRect ButtonRect() const;

  // The formatting rectangle follows the bounds, narrowed by the button while it is shown.
  virtual void BoundsChanged();
  // Shows or hides the button as the style, the focus and the password character say.
  void CheckDrawButton(bool ForceRepaint);
  // The horizontal (X) and vertical (Y) distance of the text from the client area's corner.
  TPoint GetTextMargins() const;

  void Notification(TComponent* AComponent, TOperation Operation) override;

  MORVELT_EVENT(TNotifyEvent, OnButtonClick)
  MORVELT_EVENT(TDA_EditButtonCustomDrawEvent, OnButtonDraw)

protected:
  // A copy painted for a row of a buffer shows that row's text (the data-aware edit answers).
  virtual bool GetBoundToBuffer() const { return false; }
  virtual String GetBoundText() const { return EditText(); }
  virtual void DoCustomButtonDraw(TCanvas* Canvas, const TRect& Rect, bool Enabled, bool Pressed,
                                  bool& DefaultDraw);
  virtual void DoEditButtonClick();

  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DoEnter() override;
  void DoExit() override;
  void PaintWindow() override;
  void WMSize(TWMSize& Message) override;
  void WMLButtonDown(TWMMouse& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;
  void WMLButtonUp(TWMMouse& Message) override;
  void WMMouseMove(TWMMouse& Message) override;
  void WMCancelMode(TWMCancelMode& Message) override;
  void WMSetCursor(TWMSetCursor& Message) override;
  void CMMouseEnter(TCMMouseEnterLeave& Message) override;
  void CMMouseLeave(TCMMouseEnterLeave& Message) override;

  // The alignment of the text the edit draws itself (the data-aware edit sets it).
  TAlignment FAlignment = taLeftJustify;

private:
  // The button's rectangle for hit tests: from the drawn button's left edge to the control's
  // outer edge.
  TRect ButtonHitRect() const;
  bool InButton(Integer X, Integer Y) const;
  void TrackButton(Integer X, Integer Y);
  void StopTracking();
  void SetHot(bool Value);
  // The pointer over the button, from the pointer's place on the screen.
  bool PointerOverButton() const;
  void DrawButton(TCanvas* Canvas);
  void DrawButtonStyle(TCanvas* Canvas, const TRect& Rect);
  void DrawEllipsisImage(TCanvas* Canvas, Integer X, Integer Y);
  void DrawDropDown(TCanvas* Canvas, const TRect& Rect, Integer X, Integer Y);
  void PaintText();
  bool ButtonIsPressed() const { return FPressed && !GetBoundToBuffer(); }

  TDA_EditButtonStyle FButtonStyle = ebsNone;
  TCustomImageList* FButtonImageList = nullptr;
  Integer FButtonImageIndex = -1;
  Integer FButtonImageIndexDisabled = -1;
  Integer FButtonImageIndexPressed = -1;
  bool FAlwaysShowButton = false;
  Integer FButtonWidth = 0;
  bool FDrawButton = false;
  bool FPressed = false;
  bool FTracking = false;
  bool FHot = false;
  // Set while the edit is being left: the focus has not moved yet, but the button goes.
  bool FLeaving = false;
  TCursor FCursorBeforeHot = crIBeam;
  std::unique_ptr<TControlCanvas> FCanvas;
  TNotifyEvent FOnButtonClick;
  TDA_EditButtonCustomDrawEvent FOnButtonDraw;
};
