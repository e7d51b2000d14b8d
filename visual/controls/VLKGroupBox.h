// The group box: a parent panel that frames its children and carries a caption on one of its
// four sides (start, middle or end of the side), drawn with 3D-caption effects and turned by 90
// or 270 degrees on the left and right sides. The frame runs through the middle of the caption
// band and leaves a gap where the caption text is; children are aligned inside the frame,
// beyond the caption band.
#pragma once

#include <span>

#include "PublishedProps.h"

#include <memory>

#include "VLKGraphUtilsText.h"
#include "VLKPanels.h"

enum TVLKGroupCaptionAlign {
  gcaTopLeft,
  gcaTopCenter,
  gcaTopRight,
  gcaLeftBottom,
  gcaLeftCenter,
  gcaLeftTop,
  gcaBottomLeft,
  gcaBottomCenter,
  gcaBottomRight,
  gcaRightTop,
  gcaRightCenter,
  gcaRightBottom
};
MORVELT_ENUM_NAMES(TVLKGroupCaptionAlign, u"gcaTopLeft", u"gcaTopCenter", u"gcaTopRight",
                   u"gcaLeftBottom", u"gcaLeftCenter", u"gcaLeftTop", u"gcaBottomLeft",
                   u"gcaBottomCenter", u"gcaBottomRight", u"gcaRightTop", u"gcaRightCenter",
                   u"gcaRightBottom")

enum TVLKGroupCaptionSide { gcsTop, gcsLeft, gcsBottom, gcsRight };

// Where a caption goes in a box of Width x Height with a caption band CaptionHeight high (pure:
// the tests read it as a table): the band the text is aligned in, the rectangle the frame is
// drawn in, the text alignment inside the band and the rotation of the text.
struct TVLKGroupCaptionGeometry {
  TVLKGroupCaptionSide Side;
  TRect Band;
  TRect Border;
  TVLKAlignment TextAlignment;
  TVLKAngle Angle;
};
TVLKGroupCaptionGeometry VLKGroupCaptionGeometry(TVLKGroupCaptionAlign Align, Integer Width,
                                                 Integer Height, Integer CaptionHeight,
                                                 Integer CaptionOffset);
// The text rectangle widened by 2 pixels where the text starts: the gap left in the frame.
TRect VLKGroupCaptionGap(TVLKGroupCaptionSide Side, const TRect& TextRect);

// The group box's bevel: the platform's group frame unless set to another mode. Its mode row
// names that default, so that a box set to the plain bevel's default mode stores it.
class TGroupBoxBevel : public TVLKBevel {
  MORVELT_CLASS_PROPS(TGroupBoxBevel, TVLKBevel)
public:
  explicit TGroupBoxBevel(TPersistent* AOwner);
};

class TVLKCustomGroupBox : public TVLKCustomParentPanel {
  MORVELT_CLASS(TVLKCustomGroupBox, TVLKCustomParentPanel)
public:
  explicit TVLKCustomGroupBox(TComponent* AOwner);
  ~TVLKCustomGroupBox() override;

  // The rows a form stores of a group box; the button groups splice them before their own.
  static std::span<const TPropInfo> GroupBoxRows();
  // A colour or a font taken from the parent is the parent's to store.
  bool IsColorStored() const { return !ParentColor(); }
  bool IsFontStored() const { return !ParentFont(); }
  // So is a caption font that follows the parent's: read back, it would count as one of the
  // box's own and stop following.
  bool IsCaptionFontStored() const { return !FCaptionParentFont; }

  bool ShowAccelChar() const { return FAccelChar; }
  void SetAccelChar(bool Value);
  TVLKGroupCaptionAlign Alignment() const { return FAlignCaption; }
  void SetAlignCaption(TVLKGroupCaptionAlign Value);
  Integer CaptionOffset() const { return FCaptionOffSet; }
  void SetCaptionOffset(Integer Value);
  TFont* CaptionFont() const { return FCaptionFont.get(); }
  void SetCaptionFont(TFont* Value) { FCaptionFont->Assign(Value); }
  bool CaptionParentFont() const { return FCaptionParentFont; }
  void SetCaptionParentFont(bool Value);
  TVLK3DCaption* CaptionFont3D() const { return FFont3D.get(); }
  void SetFont3D(TVLK3DCaption* Value) { FFont3D->Assign(Value); }
  bool CtlXPCaptionColor() const { return FCtlXPCaption; }
  void SetCtlXPCaption(bool Value);
  Integer CaptionHeight() const { return FCaptionHeight; }
  TStyleElements StyleElements() const override { return FStyleElements; }
  void SetStyleElements(TStyleElements Value);
  // Runs after StyleElements changed: repaints; a button group hands the choice on.
  virtual void UpdateStyleElements();

  TVLKBevelClass GetBevelClass() override;
  void GetChange(TObject* Sender) override;

  // The caption text as drawn (characters below 33 stripped from both ends).
  String CaptionText() const;
  // The caption's colour as it is painted now.
  TColor CaptionColor();
  // The rectangle the caption text is drawn in (empty without text).
  TRect CaptionTextRect();

protected:
  void SetCaptionHeight();
  void Loaded() override;
  void Paint() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void CreateParams(TCreateParams& Params) override;
  void CMDialogChar(TWMKey& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void CMParentFontChanged(TCMParentFontChanged& Message) override;
  void CMTextChanged(TCMTextChanged& Message) override;
  void PaintBorder(const TRect& R);
  UINT CaptionFlags(TVLKAlignment A) const;

  bool FAccelChar = true;
  TVLKGroupCaptionAlign FAlignCaption = gcaTopLeft;
  Integer FCaptionOffSet = 8;
  std::unique_ptr<TFont> FCaptionFont;
  bool FCaptionParentFont = true;
  std::unique_ptr<TVLK3DCaption> FFont3D;
  bool FCtlXPCaption = true;
  Integer FCaptionHeight = 0;
  std::unique_ptr<TVLKFxCaption> FFontFX;
  TStyleElements FStyleElements = VLKAllStyleElements;
  bool FMeasuring = false;
};

class TVLKGroupBox : public TVLKCustomGroupBox {
  MORVELT_CLASS_PROPS(TVLKGroupBox, TVLKCustomGroupBox)
public:
  using TVLKCustomGroupBox::TVLKCustomGroupBox;
};
