// What the face controller's tests in several folders share: a control the controller styles
// that counts the styles applied to it, and a colour setting object added to a controller.
// Programs of other folders link vlkface_fixtures for them.
#pragma once

#include "Controls.h"
#include "VLKFaceController.h"

// A control that counts the styles applied to it (through its published Text). It tells the
// controller it is focused or not and its back colour as made.
class TCountingFaceControl : public TControl, public IVLKFaceController {
  MORVELT_CLASS_PROPS(TCountingFaceControl, TControl)
public:
  explicit TCountingFaceControl(TComponent* AOwner, bool AFocused = false,
                                TColor ABackColor = clWhite)
      : TControl(AOwner), FFocused(AFocused), FBackColor(ABackColor) {}
  bool fcGetFocused() override { return FFocused; }
  bool fcGetMouseAbove() override { return false; }
  bool fcGetTransparent() override { return false; }
  bool fcGetCtlXP() override { return false; }
  bool fcGetBorderCtl3D() override { return false; }
  bool fcGetEnabled() override { return true; }
  TColor fcGetBackColor() override { return FBackColor; }
  void fcSetFaceController(TVLKFaceController*) override {}
  const String& Text() const { return FText; }
  void SetText(const String& V) override {
    FText = V;
    ++Applied;
  }
  String FText;
  int Applied = 0;

private:
  bool FFocused;
  TColor FBackColor;
};

// A colour setting object of FC named Name, holding C.
TVLKColorObject* AddColorObject(TVLKFaceController* FC, TColor C, const String& Name);
