// The style services: the interface through which themed painting and measuring reach a
// visual style. The layer draws classic: the default services answer "unavailable" (Enabled
// and Available false, every element operation false and drawing nothing), so every themed
// branch of a caller takes its classic fallback. A test (or a platform integration) installs
// other services with SetStyleServices; TRecordingStyleServices is a fake that records every
// call and answers what it was told.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Graphics.h"

enum TThemedElement {
  teButton,
  teClock,
  teComboBox,
  teDatePicker,
  teEdit,
  teExplorerBar,
  teFlyOut,
  teHeader,
  teLink,
  teListView,
  teMenu,
  teMenuBand,
  teMonthCal,
  teNavigation,
  tePage,
  teProgress,
  teRebar,
  teScrollBar,
  teSpin,
  teStartPanel,
  teStatus,
  teTab,
  teTaskBand,
  teTaskBar,
  teTaskDialog,
  teTextStyle,
  teToolBar,
  teToolTip,
  teTrackBar,
  teTrayNotify,
  teTreeview,
  teWindow
};

// An element of a style: its family, part and state numbers.
struct TThemedElementDetails {
  TThemedElement Element = teButton;
  Integer Part = 0;
  Integer State = 0;
  bool operator==(const TThemedElementDetails&) const = default;
};

enum TElementColor {
  ecBorderColor,
  ecFillColor,
  ecTextColor,
  ecEdgeLightColor,
  ecEdgeHighlightColor,
  ecEdgeShadowColor,
  ecEdgeDkShadowColor,
  ecEdgeFillColor,
  ecTransparentColor,
  ecGradientColor1,
  ecGradientColor2,
  ecGradientColor3,
  ecGradientColor4,
  ecGradientColor5,
  ecShadowColor,
  ecGlowColor,
  ecTextBorderColor,
  ecTextShadowColor,
  ecGlyphTextColor,
  ecGlyphTransparentColor
};
enum TElementSize { esMinimum, esActual, esStretch };
enum TStyleColor { scBorder, scButtonNormal, scEdit, scGrid, scListBox, scPanel, scWindow };

using HTHEME = std::intptr_t;

class TCustomStyleServices {
public:
  virtual ~TCustomStyleServices() = default;
  // Styles are drawn (Enabled) and a style exists at all (Available).
  virtual bool Enabled() const = 0;
  virtual bool Available() const = 0;
  virtual bool IsSystemStyle() const = 0;
  virtual TThemedElementDetails GetElementDetails(TThemedElement Element, Integer Part,
                                                  Integer State) const = 0;
  // The element's handle for low-level calls (0 for none).
  virtual HTHEME GetTheme(TThemedElement Element) const = 0;
  // Draws the element into R (clipped to Clip when given); false when nothing was drawn.
  virtual bool DrawElement(TCanvas* Canvas, const TThemedElementDetails& Details, const TRect& R,
                           const TRect* Clip) = 0;
  virtual bool GetElementColor(const TThemedElementDetails& Details, TElementColor ElementColor,
                               TColor& Color) const = 0;
  virtual bool GetElementSize(TCanvas* Canvas, const TThemedElementDetails& Details,
                              TElementSize ElementSize, TSize& Size) const = 0;
  virtual bool GetElementContentRect(TCanvas* Canvas, const TThemedElementDetails& Details,
                                     const TRect& Bounds, TRect& ContentRect) const = 0;
  virtual bool GetTextExtent(TCanvas* Canvas, const TThemedElementDetails& Details,
                             const String& Text, UINT Flags, TRect& ExtentRect) const = 0;
  virtual bool DrawText(TCanvas* Canvas, const TThemedElementDetails& Details, const String& Text,
                        TRect& R, UINT Flags) = 0;
  // The style's colours; clNone when it has none.
  virtual TColor GetStyleColor(TStyleColor Color) const = 0;
  // A system colour as the style shows it.
  virtual TColor GetSystemColor(TColor Color) const = 0;
  // Paints what the parent shows behind Wnd into Canvas (R in Wnd's client coordinates, the
  // whole client area when null); false when nothing was drawn.
  virtual bool DrawParentBackground(HWND Wnd, TCanvas* Canvas, const TRect* R) = 0;
  // The style changed: the services update and every window gets WM_THEMECHANGED.
  virtual void ApplyThemeChange();
};

// "No styles": the layer's default.
class TUnavailableStyleServices : public TCustomStyleServices {
public:
  bool Enabled() const override { return false; }
  bool Available() const override { return false; }
  bool IsSystemStyle() const override { return true; }
  TThemedElementDetails GetElementDetails(TThemedElement Element, Integer Part,
                                          Integer State) const override {
    return {Element, Part, State};
  }
  HTHEME GetTheme(TThemedElement) const override { return 0; }
  bool DrawElement(TCanvas*, const TThemedElementDetails&, const TRect&, const TRect*) override {
    return false;
  }
  bool GetElementColor(const TThemedElementDetails&, TElementColor, TColor&) const override {
    return false;
  }
  bool GetElementSize(TCanvas*, const TThemedElementDetails&, TElementSize, TSize&) const override {
    return false;
  }
  bool GetElementContentRect(TCanvas*, const TThemedElementDetails&, const TRect&,
                             TRect&) const override {
    return false;
  }
  bool GetTextExtent(TCanvas*, const TThemedElementDetails&, const String&, UINT,
                     TRect&) const override {
    return false;
  }
  bool DrawText(TCanvas*, const TThemedElementDetails&, const String&, TRect&, UINT) override {
    return false;
  }
  TColor GetStyleColor(TStyleColor) const override { return clNone; }
  TColor GetSystemColor(TColor Color) const override { return Color; }
  bool DrawParentBackground(HWND, TCanvas*, const TRect*) override { return false; }
};

// A fake for tests: records every call as a line of text ("DrawElement 0 1 2 0,0,10,10") and
// answers from what the test set: Enabled/Available flags, element colours and sizes, and
// whether drawing succeeds. Unset answers are the unavailable ones.
class TRecordingStyleServices : public TCustomStyleServices {
public:
  bool IsEnabled = true;
  bool IsAvailable = true;
  bool DrawSucceeds = true;
  std::map<TElementColor, TColor> Colors;
  std::map<TElementSize, TSize> Sizes;
  Integer ContentInset = 0;
  mutable std::vector<std::string> Calls;

  bool Enabled() const override;
  bool Available() const override;
  bool IsSystemStyle() const override;
  TThemedElementDetails GetElementDetails(TThemedElement Element, Integer Part,
                                          Integer State) const override;
  HTHEME GetTheme(TThemedElement Element) const override;
  bool DrawElement(TCanvas* Canvas, const TThemedElementDetails& Details, const TRect& R,
                   const TRect* Clip) override;
  bool GetElementColor(const TThemedElementDetails& Details, TElementColor ElementColor,
                       TColor& Color) const override;
  bool GetElementSize(TCanvas* Canvas, const TThemedElementDetails& Details,
                      TElementSize ElementSize, TSize& Size) const override;
  bool GetElementContentRect(TCanvas* Canvas, const TThemedElementDetails& Details,
                             const TRect& Bounds, TRect& ContentRect) const override;
  bool GetTextExtent(TCanvas* Canvas, const TThemedElementDetails& Details, const String& Text,
                     UINT Flags, TRect& ExtentRect) const override;
  bool DrawText(TCanvas* Canvas, const TThemedElementDetails& Details, const String& Text, TRect& R,
                UINT Flags) override;
  TColor GetStyleColor(TStyleColor Color) const override;
  TColor GetSystemColor(TColor Color) const override;
  bool DrawParentBackground(HWND Wnd, TCanvas* Canvas, const TRect* R) override;
  void ApplyThemeChange() override;
};

// The services in use (never null: the unavailable ones unless others were installed).
TCustomStyleServices* StyleServices();
// Installs services (nullptr: back to the unavailable default); the caller keeps ownership and
// uninstalls them before they go. Returns the ones installed before.
TCustomStyleServices* SetStyleServices(TCustomStyleServices* Services);
// Sends WM_THEMECHANGED to every window of the program: each form, then its windowed
// controls, parents before children; then the hidden message windows (AllocateHWnd). Every
// window that exists hears it, shown or hidden, also a control's whose form has none; no window
// is made for it.
void BroadcastThemeChange();
