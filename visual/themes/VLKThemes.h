// Theme services: every themed painting and measuring of the visual library goes through one
// object (VLKThemeServices). A caller names the theme mode it wants; the services resolve it
// (UseTheme) and then draw through the platform's style services (ttmPlatform), through a
// registered native renderer (ttmNative), or not at all (ttmNone: neutral answers, so that the
// caller draws classic).
//
// On this platform the "platform's style services" are the window layer's (StyleServices.h):
// by default they are unavailable, so every mode resolves to ttmNone and the controls draw their
// classic, deterministic pixels; tests install the layer's recording fake. The low-level
// visual-styles calls of the platform map onto the same services (see VLKThemes.cpp, "Low-level
// calls"); the theme handle of an element is the services' GetTheme, and a call with handle 0
// fails as the platform's would. No native renderer exists in this system.
//
// VLKThemeServices() is made on first use and freed by the unit's end; TVLKThemeRenderer is an
// interface only. Theme fonts, system sizes, background extents and themed edges do not exist in
// the layer's services and answer false/0. The services' hidden window (AllocateHWnd) hears the
// layer's theme broadcast and applies the change (ApplyThemeChange, then the application's
// broadcast) once, ignoring the broadcast's echo while it does. The foundation's
// VclStyleThemesAvailable / VclIsCustomStyleActive ask the same style services.
#pragma once

#include <vector>

#include "StringLists.h"
#include "StyleServices.h"
#include "VLKApplication.h"
#include "VLKClasses.h"

// Part and state numbers the callers pass with elements.
inline constexpr Integer BSS_FLAT = 1, BSS_RAISED = 2, BSS_SUNKEN = 3;
inline constexpr Integer GP_BORDER = 1;
inline constexpr Integer CBS_SCROLLSIZEGRIP = 1, CBS_SCROLLSIZEGRIPRIGHT = 2;

// One enumeration per element family. A value stands for an element part and state (see
// GetDetails); the named values are the ones the library's controls use.
enum TThemedButton : Integer {
  tbButtonDontCare,
  tbButtonRoot,
  tbPushButtonNormal,
  tbPushButtonHot,
  tbPushButtonPressed,
  tbPushButtonDisabled,
  tbPushButtonDefaulted,
  tbPushButtonDefaultedAnimating,
  tbRadioButtonUncheckedNormal,
  tbRadioButtonUncheckedHot,
  tbRadioButtonUncheckedPressed,
  tbRadioButtonUncheckedDisabled,
  tbRadioButtonCheckedNormal,
  tbRadioButtonCheckedHot,
  tbRadioButtonCheckedPressed,
  tbRadioButtonCheckedDisabled,
  tbCheckBoxUncheckedNormal,
  tbCheckBoxUncheckedHot,
  tbCheckBoxUncheckedPressed,
  tbCheckBoxUncheckedDisabled,
  tbCheckBoxCheckedNormal,
  tbCheckBoxCheckedHot,
  tbCheckBoxCheckedPressed,
  tbCheckBoxCheckedDisabled,
  tbCheckBoxMixedNormal,
  tbCheckBoxMixedHot,
  tbCheckBoxMixedPressed,
  tbCheckBoxMixedDisabled
};
enum TThemedClock : Integer { tcClockDontCare, tcClockRoot };
enum TThemedComboBox : Integer {
  tcComboBoxDontCare,
  tcComboBoxRoot,
  tcDropDownButtonNormal,
  tcDropDownButtonHot,
  tcDropDownButtonPressed,
  tcDropDownButtonDisabled
};
enum TThemedEdit : Integer {
  teEditDontCare,
  teEditRoot,
  teEditTextNormal,
  teEditTextHot,
  teEditTextSelected,
  teEditTextDisabled,
  teEditTextFocused,
  teEditTextReadOnly,
  teEditTextAssist
};
enum TThemedExplorerBar : Integer { tebExplorerBarDontCare, tebExplorerBarRoot };
enum TThemedHeader : Integer { thHeaderDontCare, thHeaderRoot, thHeaderItemNormal };
enum TThemedListview : Integer { tlListviewDontCare, tlListviewRoot };
enum TThemedMenu : Integer { tmMenuDontCare, tmMenuRoot };
enum TThemedPage : Integer { tpPageDontCare, tpPageRoot };
enum TThemedProgress : Integer { tpProgressDontCare, tpProgressRoot, tpBar, tpBarVert, tpChunk };
enum TThemedRebar : Integer { trRebarDontCare, trRebarRoot };
enum TThemedScrollBar : Integer { tsScrollBarDontCare, tsScrollBarRoot, tsArrowBtnUpNormal };
enum TThemedSpin : Integer { tsSpinDontCare, tsSpinRoot, tsUpNormal };
enum TThemedStartPanel : Integer { tspStartPanelDontCare, tspStartPanelRoot };
enum TThemedStatus : Integer { tsStatusDontCare, tsStatusRoot, tsPane, tsGripperPane, tsGripper };
enum TThemedTab : Integer { ttTabDontCare, ttTabRoot, ttTabItemNormal };
enum TThemedTaskBand : Integer { ttbTaskBandDontCare, ttbTaskBandRoot };
enum TThemedTaskBar : Integer { ttTaskBarDontCare, ttTaskBarRoot };
enum TThemedToolBar : Integer {
  ttbToolBarDontCare,
  ttbToolBarRoot,
  ttbButtonNormal,
  ttbButtonHot,
  ttbButtonPressed,
  ttbButtonDisabled,
  ttbButtonChecked,
  ttbButtonCheckedHot
};
enum TThemedToolTip : Integer { tttToolTipDontCare, tttToolTipRoot };
enum TThemedTrackBar : Integer { ttbTrackBarDontCare, ttbTrackBarRoot, ttbTrack };
enum TThemedTrayNotify : Integer { ttnTrayNotifyDontCare, ttnTrayNotifyRoot };
enum TThemedTreeview : Integer { ttTreeviewDontCare, ttTreeviewRoot, ttItemNormal };
enum TThemedWindow : Integer { twWindowDontCare, twWindowRoot };

enum TVLKFormThemeProviderOption { ftpShowSysButton, ftpThemedNCArea };
using TVLKFormThemeProviderOptions = Set<TVLKFormThemeProviderOption, 8>;

// The platform's font record as the theme calls fill it.
struct TVLKThemeFont {
  String FaceName;
  Integer Height = 0;
  Integer Weight = 0;
  bool Italic = false;
};

class TVLKThemesControllerBase;

// A pluggable native renderer: an interface only; no renderer exists in this system.
class TVLKThemeRenderer : public TObject {
  MORVELT_CLASS(TVLKThemeRenderer, TObject)
public:
  TVLKThemeRenderer() = default;
  ~TVLKThemeRenderer() override = default;

  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool Value) = 0;
  virtual String GetActiveThemeName() = 0;
  virtual String GetActiveColorSchemeName() = 0;
  virtual TVLKFormThemeProviderOptions GetFormThemeProviderOptions() { return {}; }
  virtual bool GetFormThemeProvidersEnabled() { return false; }
  virtual void SetFormThemeProviderOptions(TVLKFormThemeProviderOptions) {}
  virtual void SetFormThemeProvidersEnabled(bool) {}
  virtual TVLKThemesControllerBase* Controller();
  virtual void Init();
  // The key under which the renderer is registered.
  virtual String GetThemeRendererName() { return String(); }
  virtual bool ActivateColorScheme(const String& Scheme, bool Apply) = 0;
  virtual bool ActivateTheme(const String& FileName, const String& Scheme) = 0;
  virtual void ActivateDefaultTheme(const String& Scheme, bool Apply) = 0;
  virtual void DeactivateTheme() = 0;
  virtual TRect ContentRect(TCanvas* DC, const TThemedElementDetails& Details,
                            const TRect& BoundingRect) = 0;
  virtual bool GetThemeBackgroundExtent(TCanvas* DC, TThemedElement Element, Integer Part,
                                        Integer State, const TRect& ContentRect,
                                        TRect& ExtentRect) = 0;
  virtual TColor GetThemeColor(TThemedElement Element, Integer Part, Integer State,
                               Integer PropId) = 0;
  virtual bool GetThemeFont(TCanvas* DC, TThemedElement Element, Integer Part, Integer State,
                            Integer PropId, TVLKThemeFont& Font) = 0;
  virtual bool GetThemePartSize(TCanvas* DC, TThemedElement Element, Integer Part, Integer State,
                                TSize& Size) = 0;
  virtual TColor GetThemeSysColor(TThemedElement Element, Integer ColorId) = 0;
  virtual Integer GetThemeSysSize(TThemedElement Element, Integer SizeId) = 0;
  virtual bool GetThemeTextExtent(TCanvas* DC, TThemedElement Element, Integer Part, Integer State,
                                  const String& Text, Integer CharCount, Cardinal TextFlags,
                                  const TRect* BoundingRect, TRect& ExtentRect) = 0;
  virtual HTHEME GetCurrentThemeHandle() { return GetEnabled() ? 1 : 0; }
  virtual void RegisterFormThemeProvider() {}
  virtual void UnregisterFormThemeProvider() {}
  // Per element family two slots: the form without clip rectangle, which the services never
  // call (a renderer may serve its own callers with it), then the form the services call.
#define VLK_RENDERER_FAMILY(Family)                                        \
  virtual void DrawElement(TCanvas* DC, Family Value, const TRect& R) = 0; \
  virtual void DrawElement(TCanvas* DC, Family Value, const TRect& R, const TRect* Clip) = 0;
  VLK_RENDERER_FAMILY(TThemedButton)
  VLK_RENDERER_FAMILY(TThemedComboBox)
  VLK_RENDERER_FAMILY(TThemedEdit)
  VLK_RENDERER_FAMILY(TThemedExplorerBar)
  VLK_RENDERER_FAMILY(TThemedProgress)
  VLK_RENDERER_FAMILY(TThemedScrollBar)
  VLK_RENDERER_FAMILY(TThemedSpin)
  VLK_RENDERER_FAMILY(TThemedStatus)
  VLK_RENDERER_FAMILY(TThemedTab)
  VLK_RENDERER_FAMILY(TThemedToolBar)
  VLK_RENDERER_FAMILY(TThemedToolTip)
  VLK_RENDERER_FAMILY(TThemedTrackBar)
  VLK_RENDERER_FAMILY(TThemedWindow)
  VLK_RENDERER_FAMILY(TThemedListview)
  VLK_RENDERER_FAMILY(TThemedHeader)
  VLK_RENDERER_FAMILY(TThemedTreeview)
#undef VLK_RENDERER_FAMILY
  virtual void DrawElement(TCanvas* DC, const TThemedElementDetails& Details, const TRect& R,
                           const TRect* Clip) = 0;
  virtual void DrawThemeParentBackground(HWND Wnd, TCanvas* DC, const TRect* R) = 0;
  virtual bool DrawThemeEdge(TCanvas* DC, TThemedElement Element, Integer Part, Integer State,
                             const TRect& DestRect, UINT Edge, UINT Flags, TRect& ContentRect) = 0;
  virtual void DrawThemeText(TCanvas* DC, TThemedElement Element, Integer Part, Integer State,
                             const String& Text, Integer CharCount, Cardinal Flags, Cardinal Flags2,
                             const TRect& R) = 0;

  bool Enabled() { return GetEnabled(); }
  String ActiveThemeName() { return GetActiveThemeName(); }
  String ActiveColorSchemeName() { return GetActiveColorSchemeName(); }
  bool FormThemeProvidersEnabled() { return GetFormThemeProvidersEnabled(); }
  TVLKFormThemeProviderOptions FormThemeProviderOptions() { return GetFormThemeProviderOptions(); }
};

class TVLKThemeServices : public TObject {
  MORVELT_CLASS(TVLKThemeServices, TObject)
public:
  TVLKThemeServices();
  ~TVLKThemeServices() override;

  TVLKThemeMode UseTheme(TVLKThemeMode Mode);
  bool ThemesEnabled(TVLKThemeMode Mode);
  void RegisterThemeRenderer(TVLKThemeRenderer* Renderer);
  void SelectThemeRenderer(const String& Name);
  void SelectThemeRenderer(Integer Index);
  bool ActivateColorScheme(const String& Scheme);
  bool ActivateTheme(const String& FileName, const String& Scheme);
  void DeactivateTheme();
  void ApplyThemeChange();

  bool SystemThemeIsChanging() const { return FSystemThemeIsChanging; }
  TVLKThemeRenderer* CurrentRenderer() const { return FCurrentRenderer; }
  // Name to renderer, in registration order; the list does not own the renderers.
  TStringList* AvailableRenderers() const { return FAvailableRenderers.get(); }
  bool SubstToolBarToButton() const { return FSubstToolBarToButton; }
  void SetSubstToolBarToButton(bool Value);
  HWND Handle() const { return FHWND; }

#define VLK_SERVICES_FAMILY(Family)                                               \
  void DrawElement(TVLKThemeMode Mode, TCanvas* DC, Family Value, const TRect& R, \
                   const TRect* Clip = nullptr);
  VLK_SERVICES_FAMILY(TThemedButton)
  VLK_SERVICES_FAMILY(TThemedComboBox)
  VLK_SERVICES_FAMILY(TThemedEdit)
  VLK_SERVICES_FAMILY(TThemedExplorerBar)
  VLK_SERVICES_FAMILY(TThemedProgress)
  VLK_SERVICES_FAMILY(TThemedScrollBar)
  VLK_SERVICES_FAMILY(TThemedSpin)
  VLK_SERVICES_FAMILY(TThemedStatus)
  VLK_SERVICES_FAMILY(TThemedTab)
  VLK_SERVICES_FAMILY(TThemedToolBar)
  VLK_SERVICES_FAMILY(TThemedToolTip)
  VLK_SERVICES_FAMILY(TThemedTrackBar)
  VLK_SERVICES_FAMILY(TThemedWindow)
  VLK_SERVICES_FAMILY(TThemedListview)
  VLK_SERVICES_FAMILY(TThemedHeader)
  VLK_SERVICES_FAMILY(TThemedTreeview)
#undef VLK_SERVICES_FAMILY
  void DrawElement(TVLKThemeMode Mode, TCanvas* DC, const TThemedElementDetails& Details,
                   const TRect& R, const TRect* Clip = nullptr);

  TColor GetThemeColor(TVLKThemeMode Mode, TThemedElement Element, Integer Part, Integer State,
                       Integer PropId);
  TColor GetThemeColor(TVLKThemeMode Mode, const TThemedElementDetails& Details, Integer PropId);
  TColor GetThemeSysColor(TVLKThemeMode Mode, TThemedElement Element, Integer ColorId);
  bool GetThemeFont(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element, Integer Part,
                    Integer State, Integer PropId, TVLKThemeFont& Font);
  bool GetThemeTextExtent(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element, Integer Part,
                          Integer State, const String& Text, Integer CharCount, Cardinal TextFlags,
                          const TRect* BoundingRect, TRect& ExtentRect);
  bool GetThemeTextExtent(TVLKThemeMode Mode, TCanvas* DC, const TThemedElementDetails& Details,
                          const String& Text, Integer CharCount, Cardinal TextFlags,
                          const TRect* BoundingRect, TRect& ExtentRect);
  void DrawThemeParentBackground(TVLKThemeMode Mode, HWND Wnd, TCanvas* DC, const TRect* R);
  bool GetThemeBackgroundExtent(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element,
                                Integer Part, Integer State, const TRect& ContentRect,
                                TRect& ExtentRect);
  bool GetThemeBackgroundExtent(TVLKThemeMode Mode, TCanvas* DC,
                                const TThemedElementDetails& Details, const TRect& ContentRect,
                                TRect& ExtentRect);
  bool GetThemePartSize(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element, Integer Part,
                        Integer State, TSize& Size);
  bool GetThemePartSize(TVLKThemeMode Mode, TCanvas* DC, const TThemedElementDetails& Details,
                        TSize& Size);
  bool GetThemePartSizeNew(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element, Integer Part,
                           Integer State, TSize& Size);
  bool GetThemePartSizeNew(TVLKThemeMode Mode, TCanvas* DC, const TThemedElementDetails& Details,
                           TSize& Size);
  Integer GetThemeSysSize(TVLKThemeMode Mode, TThemedElement Element, Integer SizeId);
  TRect ContentRect(TVLKThemeMode Mode, TCanvas* DC, const TThemedElementDetails& Details,
                    const TRect& BoundingRect);
  void DrawThemeText(TVLKThemeMode Mode, TCanvas* DC, const TThemedElementDetails& Details,
                     const String& Text, Integer CharCount, Cardinal Flags, Cardinal Flags2,
                     const TRect& R);
  bool DrawThemeEdge(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element, Integer Part,
                     Integer State, const TRect& DestRect, UINT Edge, UINT Flags,
                     TRect& ContentRect);

  // The element details of value Value of Element's family (Result untouched for an element
  // without a family here), and the reverse for thirteen elements.
  void GetDetails(TThemedElement Element, Integer Value, TThemedElementDetails& Result);
  Integer GetDetailOrd(const TThemedElementDetails& Details);

  // The hidden window's procedure: WM_THEMECHANGED applies a platform theme change.
  void WndProc(TMessage& Message);

protected:
  void DoOnThemeChange();

private:
  bool CustomStyle();
  HWND FHWND = 0;
  bool FSystemThemeIsChanging = false;
  bool FUseThemes = false;
  TVLKThemeRenderer* FCurrentRenderer = nullptr;
  std::unique_ptr<TStringList> FAvailableRenderers;
  bool FSubstToolBarToButton = true;
};

// The one theme services object, made on the first call.
TVLKThemeServices* VLKThemeServices();

// Published: Enabled.
class TVLKThemesControllerBase : public TVLKCustomComponent {
  MORVELT_CLASS_PROPS(TVLKThemesControllerBase, TVLKCustomComponent)
public:
  explicit TVLKThemesControllerBase(TComponent* AOwner);
  TVLKPackageID getVLKPackage() override { return vpkThemes; }

  virtual void RegisterController();
  virtual void UnregisterController();
  virtual TVLKThemeRenderer* GetThemeRenderer();
  virtual TVLKFormThemeProviderOptions GetFormThemeProviderOptions() {
    return FFormThemeProviderOptions;
  }
  virtual bool GetFormThemeProvidersEnabled() { return FFormThemeProvidersEnabled; }
  virtual void SetFormThemeProviderOptions(TVLKFormThemeProviderOptions Value) {
    FFormThemeProviderOptions = Value;
  }
  virtual void SetFormThemeProvidersEnabled(bool Value) { FFormThemeProvidersEnabled = Value; }
  void Notification(TComponent* AComponent, TOperation Operation) override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  TVLKThemeRenderer* ThemeRenderer() { return GetThemeRenderer(); }

protected:
  bool FEnabled = true;
  bool FFormThemeProvidersEnabled = false;
  TVLKFormThemeProviderOptions FFormThemeProviderOptions;
};
