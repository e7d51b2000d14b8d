/*
 * Keeps one lazily made TVLKThemeServices that every themed draw or measure passes through. Each
 * call first resolves the caller's mode with UseTheme, then forwards to the window layer's
 * StyleServices, to the selected TVLKThemeRenderer, or returns a neutral value. Renderers go by
 * name into a list the services do not own. Selecting a renderer, deactivating a theme or toggling
 * the tool-bar substitution ends in ApplyThemeChange, which notifies the application. A table of
 * per-part bases converts family enumeration values to part and state (GetDetails) and back
 * (GetDetailOrd). The controller base publishes Enabled and throws from every hook a subclass must
 * supply.
 */
#include "VLKThemes.h"

#include <algorithm>
#include <map>

#include "Guards.h"
#include "MessageWindows.h"
#include "PublishedProps.h"
#include "Units.h"
#include "VLKThemesConsts.h"

namespace {

// The one services object, or null before the first VLKThemeServices call and after EndUnit.
TVLKThemeServices* GServices = nullptr;

// Clears the global before deleting, so the global never points at a freed object; a later
// VLKThemeServices call would build a fresh one.
void EndUnit() {
  TVLKThemeServices* S = GServices;
  GServices = nullptr;
  delete S;
}

// Registers EndUnit to run at this unit's end, which frees the services object.
TUnitRegistration Unit{"VLKThemes", {"Forms"}, nullptr, &EndUnit};

// The element families that GetDetailOrd knows: base of each part.
const std::map<TThemedElement, std::map<Integer, Integer>>& OrdBases() {
  // Built once on the first call. Each element maps part number to the ordinal of that part's
  // first state, and the map keeps parts in ascending order. Example: teButton part 2 starts at 8,
  // so part 2 state 3 is ordinal 10.
  static const std::map<TThemedElement, std::map<Integer, Integer>> T = {
      {teButton, {{1, 2}, {2, 8}, {3, 16}}},
      {teComboBox, {{1, 2}}},
      {teEdit, {{1, 2}, {2, 9}}},
      {teHeader, {{1, 2}, {2, 5}, {3, 8}, {4, 11}}},
      {teProgress, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}},
      {teScrollBar,
       {{1, 2}, {2, 22}, {3, 26}, {4, 30}, {5, 35}, {6, 40}, {7, 45}, {8, 50}, {9, 55}, {10, 60}}},
      {teSpin, {{1, 2}, {2, 6}, {3, 10}, {4, 14}}},
      {teStatus, {{1, 2}, {2, 3}, {3, 4}}},
      {teTab,
       {{1, 2}, {2, 7}, {3, 12}, {4, 17}, {5, 22}, {6, 27}, {7, 32}, {8, 37}, {9, 42}, {10, 43}}},
      {teToolBar, {{1, 2}, {2, 10}, {3, 18}, {4, 26}, {5, 34}, {6, 42}}},
      {teTrackBar,
       {{1, 2}, {2, 3}, {3, 4}, {4, 9}, {5, 14}, {6, 19}, {7, 24}, {8, 29}, {9, 34}, {10, 35}}},
      {teTreeview, {{0, 1}, {1, 2}, {2, 8}, {3, 10}}},
      {teWindow, {{19, 56}}},
  };
  return T;
}

// Elements that GetDetails will convert. Ones absent from OrdBases (teClock, teMenu and others)
// take the value directly as the part number with state 0.
bool HasFamily(TThemedElement E) {
  switch (E) {
    case teButton:
    case teClock:
    case teComboBox:
    case teEdit:
    case teExplorerBar:
    case teHeader:
    case teListView:
    case teMenu:
    case tePage:
    case teProgress:
    case teRebar:
    case teScrollBar:
    case teSpin:
    case teStartPanel:
    case teStatus:
    case teTab:
    case teTaskBand:
    case teTaskBar:
    case teToolBar:
    case teToolTip:
    case teTrackBar:
    case teTrayNotify:
    case teTreeview:
    case teWindow: return true;
    default: return false;
  }
}

// The low-level calls: the platform's visual-styles functions, mapped onto the window layer's
// style services. Each needs the element's theme handle; without one it fails.
HTHEME ThemeOf(TThemedElement Element) { return StyleServices()->GetTheme(Element); }

// Asks the layer for the details record of an element, part and state; used by the Ux helpers and
// the color and size paths.
TThemedElementDetails Details(TThemedElement Element, Integer Part, Integer State) {
  return StyleServices()->GetElementDetails(Element, Part, State);
}

// The first Count characters of Text (-1, or a count past its end: all of it).
String Counted(const String& Text, Integer Count) {
  // Example: "Hello" with Count 3 gives "Hel", with 0 gives an empty string, and with 9 or -1
  // gives "Hello".
  return Count < 0 || static_cast<std::size_t>(Count) >= Text.size()
             ? Text
             : Text.substr(0, static_cast<std::size_t>(Count));
}

// When Bounding is given, it seeds Extent so the style measures inside it; otherwise Extent goes
// in with whatever the caller left there.
bool UxGetThemeTextExtent(TCanvas* DC, TThemedElement Element, Integer Part, Integer State,
                          const String& Text, Integer Count, Cardinal Flags,
                          const TRect* Bounding, TRect& Extent) {
  // No theme handle for the element means failure, before any measuring is attempted.
  if (!ThemeOf(Element)) return false;
  if (Bounding) Extent = *Bounding;
  return StyleServices()->GetTextExtent(DC, Details(Element, Part, State), Counted(Text, Count),
                                        Flags, Extent);
}

// Same handle check as the text extent; the actual size (esActual) is asked for.
bool UxGetThemePartSize(TCanvas* DC, TThemedElement Element, Integer Part, Integer State,
                        TSize& Size) {
  if (!ThemeOf(Element)) return false;
  return StyleServices()->GetElementSize(DC, Details(Element, Part, State), esActual, Size);
}

void UxDrawThemeText(TCanvas* DC, const TThemedElementDetails& D, const String& Text,
                     Integer Count, Cardinal Flags, const TRect& R) {
  // Without a theme handle nothing is drawn and no error is reported.
  if (!ThemeOf(D.Element)) return;
  // R is const, so the layer gets a local copy and the caller's rectangle is untouched.
  TRect Box = R;
  StyleServices()->DrawText(DC, D, Counted(Text, Count), Box, Flags);
}

}  // namespace

// Lazy creation: the first caller builds the object, which also allocates the hidden window.
TVLKThemeServices* VLKThemeServices() {
  if (!GServices) GServices = new TVLKThemeServices();
  return GServices;
}

// ---------------------------------------------------------------------------------------------
TVLKThemesControllerBase* TVLKThemeRenderer::Controller() {
  // The base renderer has no controller; a renderer must override this or any call throws.
  throw Exception(SVLKRendererControllerNotImplemented);
}

// Like Controller, Init throws unless a renderer overrides it.
void TVLKThemeRenderer::Init() { throw Exception(SVLKRendererInitNotImplemented); }

// ---------------------------------------------------------------------------------------------
TVLKThemeServices::TVLKThemeServices() : FAvailableRenderers(std::make_unique<TStringList>()) {
  // Read once at construction; nothing in this file updates it later, so
  // ThemesEnabled(ttmPlatform) reflects the state at first use.
  FUseThemes = StyleServices()->Available() && StyleServices()->Enabled();
  // The window's procedure captures this, which is why the destructor must release the window
  // before the object goes.
  FHWND = AllocateHWnd([this](TMessage& M) { WndProc(M); });
}

TVLKThemeServices::~TVLKThemeServices() {
  if (FHWND) DeallocateHWnd(FHWND);
  // Clears only the name list; the renderers it points at are not freed here.
  FAvailableRenderers->Clear();
}

// True only when styling is on and the active style is not the system one; decides whether text
// goes to the layer directly or through the Ux helpers.
bool TVLKThemeServices::CustomStyle() {
  return StyleServices()->Enabled() && !StyleServices()->IsSystemStyle();
}

TVLKThemeMode TVLKThemeServices::UseTheme(TVLKThemeMode Mode) {
  // ttmNative survives only with an enabled current renderer, so every ttmNative branch below may
  // dereference FCurrentRenderer without a null check. A native request without one falls through
  // to the platform test.
  if (Mode == ttmNative && FCurrentRenderer && FCurrentRenderer->GetEnabled()) return ttmNative;
  if (Mode == ttmNone) return ttmNone;
  bool XP = VLKApplication && VLKApplication->UseXPThemes();
  // Example: Mode ttmPlatform while the application has XP themes off and no custom style is
  // active resolves to ttmNone, so the caller draws classic.
  return XP || VclIsCustomStyleActive() ? ttmPlatform : ttmNone;
}

bool TVLKThemeServices::ThemesEnabled(TVLKThemeMode Mode) {
  switch (Mode) {
    // Classic drawing is always possible, so ttmNone reports enabled.
    case ttmNone: return true;
    case ttmPlatform: return FUseThemes;
    case ttmNative: return FCurrentRenderer && FCurrentRenderer->GetEnabled();
  }
  return false;
}

void TVLKThemeServices::RegisterThemeRenderer(TVLKThemeRenderer* Renderer) {
  if (!Renderer) return;
  String Name = Renderer->GetThemeRendererName();
  // The first registration becomes current straight away; later ones wait for SelectThemeRenderer.
  FAvailableRenderers->AddObject(Name, Renderer);
  if (!FCurrentRenderer) SelectThemeRenderer(Name);
}

void TVLKThemeServices::SelectThemeRenderer(const String& Name) {
  // A name not in the list gives an index that the overload's range check rejects, leaving the
  // current renderer as it was.
  SelectThemeRenderer(FAvailableRenderers->IndexOf(Name));
}

void TVLKThemeServices::SelectThemeRenderer(Integer Index) {
  if (Index < 0 || Index >= FAvailableRenderers->Count()) return;
  // Guards against list objects that are not renderers; such an entry leaves the selection
  // unchanged.
  auto* R = dynamic_cast<TVLKThemeRenderer*>(FAvailableRenderers->Objects(Index));
  if (!R) return;
  FCurrentRenderer = R;
  // The newly selected renderer starts on its default theme with an empty scheme, and applies it
  // before the application is told.
  R->ActivateDefaultTheme(String(), true);
  ApplyThemeChange();
}

bool TVLKThemeServices::ActivateColorScheme(const String& Scheme) {
  // Without a renderer the request fails; on success no change broadcast is sent from here.
  return FCurrentRenderer && FCurrentRenderer->ActivateColorScheme(Scheme, true);
}

bool TVLKThemeServices::ActivateTheme(const String& FileName, const String& Scheme) {
  return FCurrentRenderer && FCurrentRenderer->ActivateTheme(FileName, Scheme);
}

void TVLKThemeServices::DeactivateTheme() {
  // With no renderer there is nothing to deactivate and no broadcast.
  if (!FCurrentRenderer) return;
  FCurrentRenderer->DeactivateTheme();
  ApplyThemeChange();
}

void TVLKThemeServices::SetSubstToolBarToButton(bool Value) {
  // Setting the same value again sends no theme-change broadcast.
  if (Value == FSubstToolBarToButton) return;
  FSubstToolBarToButton = Value;
  ApplyThemeChange();
}

void TVLKThemeServices::ApplyThemeChange() { DoOnThemeChange(); }

void TVLKThemeServices::DoOnThemeChange() {
  if (VLKApplication) VLKApplication->DoThemeChange();
}

// Only WM_THEMECHANGED does work; every other message gets result 0 and returns.
void TVLKThemeServices::WndProc(TMessage& Message) {
  if (Message.Msg != WM_THEMECHANGED) {
    Message.Result = 0;  // the default procedure answers nothing
    return;
  }
  // The layer's broadcast reaches this window again while the change is being applied.
  if (FSystemThemeIsChanging || !VLKApplication || !VLKApplication->UseXPThemes()) return;
  // Holds FSystemThemeIsChanging true while the layer and the application apply the change, so the
  // echo of the broadcast returns early at the check above.
  TRestore<bool> Changing(FSystemThemeIsChanging, true);
  StyleServices()->ApplyThemeChange();
  VLKApplication->DoThemeChange();
}

// ---------------------------------------------------------------------------------------------
#define VLK_SERVICES_FAMILY(Family, Element)                                         \
  void TVLKThemeServices::DrawElement(TVLKThemeMode Mode, TCanvas* DC, Family Value, \
                                      const TRect& R, const TRect* Clip) {           \
    switch (UseTheme(Mode)) {                                                        \
      case ttmPlatform: {                                                            \
        TThemedElementDetails D;                                                     \
        GetDetails(Element, Value, D);                                               \
        StyleServices()->DrawElement(DC, D, R, Clip);                                \
        break;                                                                       \
      }                                                                              \
      case ttmNative: FCurrentRenderer->DrawElement(DC, Value, R, Clip); break;      \
      case ttmNone: break;                                                           \
    }                                                                                \
  }
// Each line expands to one DrawElement overload. The platform path turns the family value into
// details with GetDetails; the native path passes the typed value to the renderer's clip-rectangle
// form.
VLK_SERVICES_FAMILY(TThemedButton, teButton)
VLK_SERVICES_FAMILY(TThemedComboBox, teComboBox)
VLK_SERVICES_FAMILY(TThemedEdit, teEdit)
VLK_SERVICES_FAMILY(TThemedExplorerBar, teExplorerBar)
VLK_SERVICES_FAMILY(TThemedProgress, teProgress)
VLK_SERVICES_FAMILY(TThemedScrollBar, teScrollBar)
VLK_SERVICES_FAMILY(TThemedSpin, teSpin)
VLK_SERVICES_FAMILY(TThemedStatus, teStatus)
VLK_SERVICES_FAMILY(TThemedTab, teTab)
VLK_SERVICES_FAMILY(TThemedToolBar, teToolBar)
VLK_SERVICES_FAMILY(TThemedToolTip, teToolTip)
VLK_SERVICES_FAMILY(TThemedTrackBar, teTrackBar)
VLK_SERVICES_FAMILY(TThemedWindow, teWindow)
VLK_SERVICES_FAMILY(TThemedListview, teListView)
VLK_SERVICES_FAMILY(TThemedHeader, teHeader)
VLK_SERVICES_FAMILY(TThemedTreeview, teTreeview)
#undef VLK_SERVICES_FAMILY

void TVLKThemeServices::DrawElement(TVLKThemeMode Mode, TCanvas* DC,
                                    const TThemedElementDetails& Details, const TRect& R,
                                    const TRect* Clip) {
  // For callers that already hold details: no family conversion, only mode dispatch.
  switch (UseTheme(Mode)) {
    case ttmPlatform: StyleServices()->DrawElement(DC, Details, R, Clip); break;
    case ttmNative: FCurrentRenderer->DrawElement(DC, Details, R, Clip); break;
    case ttmNone: break;
  }
}

TColor TVLKThemeServices::GetThemeColor(TVLKThemeMode Mode, TThemedElement Element, Integer Part,
                                        Integer State, Integer PropId) {
  switch (UseTheme(Mode)) {
    case ttmPlatform: {
      // The low byte of the property id, less 217, indexes the element colours: 3801 border,
      // 3802 fill, 3803 text.
      Integer Index = ((PropId & 0xFF) - 217) & 0xFF;
      if (Index > ecGlyphTransparentColor) return clNone;
      TColor C = clNone;
      // If the layer has no color for this element, clNone comes back rather than a partly set
      // value.
      if (!StyleServices()->GetElementColor(Details(Element, Part, State),
                                            static_cast<TElementColor>(Index), C))
        return clNone;
      return C;
    }
    case ttmNative: return FCurrentRenderer->GetThemeColor(Element, Part, State, PropId);
    case ttmNone: break;
  }
  return clNone;
}

TColor TVLKThemeServices::GetThemeColor(TVLKThemeMode Mode, const TThemedElementDetails& D,
                                        Integer PropId) {
  return GetThemeColor(Mode, D.Element, D.Part, D.State, PropId);
}

TColor TVLKThemeServices::GetThemeSysColor(TVLKThemeMode Mode, TThemedElement Element,
                                           Integer ColorId) {
  switch (UseTheme(Mode)) {
    case ttmPlatform:
      // The window colour is the style's edit colour.
      if (ColorId == 5) return StyleServices()->GetStyleColor(scEdit);
      // Other ids become a TColor by setting the top byte, and the style maps them to its system
      // color.
      return StyleServices()->GetSystemColor(static_cast<TColor>(ColorId | 0xFF000000));
    case ttmNative: return FCurrentRenderer->GetThemeSysColor(Element, ColorId);
    case ttmNone: break;
  }
  return clNone;
}

bool TVLKThemeServices::GetThemeFont(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element,
                                     Integer Part, Integer State, Integer PropId,
                                     TVLKThemeFont& Font) {
  switch (UseTheme(Mode)) {
    case ttmPlatform: return false;  // the layer's styles have no fonts of their own
    case ttmNative: return FCurrentRenderer->GetThemeFont(DC, Element, Part, State, PropId, Font);
    case ttmNone: break;
  }
  return false;
}

bool TVLKThemeServices::GetThemeTextExtent(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element,
                                           Integer Part, Integer State, const String& Text,
                                           Integer CharCount, Cardinal TextFlags,
                                           const TRect* BoundingRect, TRect& ExtentRect) {
  switch (UseTheme(Mode)) {
    case ttmPlatform: {
      // Without a custom style the call goes through the handle-checked Ux helper, which honors
      // CharCount.
      if (!CustomStyle())
        return UxGetThemeTextExtent(DC, Element, Part, State, Text, CharCount, TextFlags,
                                    BoundingRect, ExtentRect);
      TThemedElementDetails D = Details(Element, Part, State);
      // With no bounding rectangle, measuring starts from an empty one.
      TRect E = BoundingRect ? *BoundingRect : TRect{};
      if (StyleServices()->GetTextExtent(DC, D, Text, TextFlags, E)) {
        ExtentRect = E;
        return true;
      }
      // The style cannot measure: the plain size of the whole text.
      TSize Sz = DC ? DC->TextExtent(Text) : TSize{};
      ExtentRect = {0, 0, Sz.cx, Sz.cy};
      // Example: a 40×12 text with bounding {10,5,30,100} is moved to {10,5,50,17}, then clipped
      // to {10,5,30,17}. With a null DC the size is zero and only the offset applies.
      if (BoundingRect) {
        OffsetRect(ExtentRect, BoundingRect->Left, BoundingRect->Top);
        ExtentRect.Right = std::min(ExtentRect.Right, BoundingRect->Right);
        ExtentRect.Bottom = std::min(ExtentRect.Bottom, BoundingRect->Bottom);
      }
      return true;
    }
    case ttmNative:
      return FCurrentRenderer->GetThemeTextExtent(DC, Element, Part, State, Text, CharCount,
                                                  TextFlags, BoundingRect, ExtentRect);
    case ttmNone: break;
  }
  return false;
}

bool TVLKThemeServices::GetThemeTextExtent(TVLKThemeMode Mode, TCanvas* DC,
                                           const TThemedElementDetails& D, const String& Text,
                                           Integer CharCount, Cardinal TextFlags,
                                           const TRect* BoundingRect, TRect& ExtentRect) {
  return GetThemeTextExtent(Mode, DC, D.Element, D.Part, D.State, Text, CharCount, TextFlags,
                            BoundingRect, ExtentRect);
}

void TVLKThemeServices::DrawThemeParentBackground(TVLKThemeMode Mode, HWND Wnd, TCanvas* DC,
                                                  const TRect* R) {
  switch (UseTheme(Mode)) {
    case ttmPlatform: StyleServices()->DrawParentBackground(Wnd, DC, R); break;
    case ttmNative: FCurrentRenderer->DrawThemeParentBackground(Wnd, DC, R); break;
    case ttmNone: break;
  }
}

bool TVLKThemeServices::GetThemeBackgroundExtent(TVLKThemeMode Mode, TCanvas* DC,
                                                 TThemedElement Element, Integer Part,
                                                 Integer State, const TRect& ContentRect,
                                                 TRect& ExtentRect) {
  switch (UseTheme(Mode)) {
    case ttmPlatform: return false;  // the layer's styles do not measure backgrounds
    case ttmNative:
      return FCurrentRenderer->GetThemeBackgroundExtent(DC, Element, Part, State, ContentRect,
                                                        ExtentRect);
    case ttmNone: break;
  }
  return false;
}

bool TVLKThemeServices::GetThemeBackgroundExtent(TVLKThemeMode Mode, TCanvas* DC,
                                                 const TThemedElementDetails& D,
                                                 const TRect& ContentRect, TRect& ExtentRect) {
  return GetThemeBackgroundExtent(Mode, DC, D.Element, D.Part, D.State, ContentRect, ExtentRect);
}

bool TVLKThemeServices::GetThemePartSize(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element,
                                         Integer Part, Integer State, TSize& Size) {
  switch (UseTheme(Mode)) {
    // Fails when the element has no theme handle, whereas the New variant asks the layer directly
    // without that check.
    case ttmPlatform: return UxGetThemePartSize(DC, Element, Part, State, Size);
    case ttmNative: return FCurrentRenderer->GetThemePartSize(DC, Element, Part, State, Size);
    case ttmNone: break;
  }
  return false;
}

bool TVLKThemeServices::GetThemePartSize(TVLKThemeMode Mode, TCanvas* DC,
                                         const TThemedElementDetails& D, TSize& Size) {
  return GetThemePartSize(Mode, DC, D.Element, D.Part, D.State, Size);
}

bool TVLKThemeServices::GetThemePartSizeNew(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element,
                                            Integer Part, Integer State, TSize& Size) {
  switch (UseTheme(Mode)) {
    case ttmPlatform:
      return StyleServices()->GetElementSize(DC, Details(Element, Part, State), esActual, Size);
    case ttmNative: return FCurrentRenderer->GetThemePartSize(DC, Element, Part, State, Size);
    case ttmNone: break;
  }
  return false;
}

bool TVLKThemeServices::GetThemePartSizeNew(TVLKThemeMode Mode, TCanvas* DC,
                                            const TThemedElementDetails& D, TSize& Size) {
  return GetThemePartSizeNew(Mode, DC, D.Element, D.Part, D.State, Size);
}

Integer TVLKThemeServices::GetThemeSysSize(TVLKThemeMode Mode, TThemedElement Element,
                                           Integer SizeId) {
  switch (UseTheme(Mode)) {
    case ttmPlatform: return 0;  // the layer's styles have no sizes of their own
    case ttmNative: return FCurrentRenderer->GetThemeSysSize(Element, SizeId);
    case ttmNone: break;
  }
  return 0;
}

TRect TVLKThemeServices::ContentRect(TVLKThemeMode Mode, TCanvas* DC,
                                     const TThemedElementDetails& D, const TRect& BoundingRect) {
  switch (UseTheme(Mode)) {
    case ttmPlatform: {
      TRect R = BoundingRect;
      // If the layer cannot compute a content area, the whole bounding rectangle is the answer,
      // the same as in ttmNone.
      if (StyleServices()->GetElementContentRect(DC, D, BoundingRect, R)) return R;
      return BoundingRect;
    }
    case ttmNative: return FCurrentRenderer->ContentRect(DC, D, BoundingRect);
    case ttmNone: break;
  }
  return BoundingRect;
}

void TVLKThemeServices::DrawThemeText(TVLKThemeMode Mode, TCanvas* DC,
                                      const TThemedElementDetails& Details, const String& Text,
                                      Integer CharCount, Cardinal Flags, Cardinal Flags2,
                                      const TRect& R) {
  // Copied because the substitution below must not change the caller's details.
  TThemedElementDetails D = Details;
  // A disabled tool-bar button's text is drawn as a push button's.
  if (FSubstToolBarToButton && D.Element == teToolBar && D.Part == 1 && D.State == 4)
    D.Element = teButton;
  switch (UseTheme(Mode)) {
    case ttmPlatform:
      // A custom style draws directly through the layer; otherwise the Ux helper applies CharCount
      // and the theme handle check.
      if (CustomStyle()) {
        TRect Box = R;
        StyleServices()->DrawText(DC, D, Text, Box, Flags);
      } else {
        UxDrawThemeText(DC, D, Text, CharCount, Flags, R);
      }
      break;
    case ttmNative:
      FCurrentRenderer->DrawThemeText(DC, D.Element, D.Part, D.State, Text, CharCount, Flags,
                                      Flags2, R);
      break;
    case ttmNone: break;
  }
}

bool TVLKThemeServices::DrawThemeEdge(TVLKThemeMode Mode, TCanvas* DC, TThemedElement Element,
                                      Integer Part, Integer State, const TRect& DestRect, UINT Edge,
                                      UINT Flags, TRect& ContentRect) {
  switch (UseTheme(Mode)) {
    case ttmPlatform: return false;  // no themed edges in the layer's styles
    case ttmNative:
      return FCurrentRenderer->DrawThemeEdge(DC, Element, Part, State, DestRect, Edge, Flags,
                                             ContentRect);
    case ttmNone: break;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
void TVLKThemeServices::GetDetails(TThemedElement Element, Integer Value,
                                   TThemedElementDetails& Result) {
  // Result stays untouched for elements not listed in HasFamily.
  if (!HasFamily(Element)) return;
  // A family value stands for (part, state) by the same numbering as GetDetailOrd: the part
  // with the largest base not above the value, and the state counted from 1 there.
  Integer Part = 0, State = 0;
  auto It = OrdBases().find(Element);
  if (It != OrdBases().end()) {
    // Every base not above Value overwrites the previous match, so the last one, the largest,
    // wins. Example: teButton value 17 matches bases 2, 8 and 16, giving part 3, state 2. Value 1
    // matches none and gives part 0, state 0.
    for (const auto& [P, Base] : It->second)  // bases grow with the part
      if (Base <= Value) {
        Part = P;
        State = Value - Base + 1;
      }
  } else {
    Part = Value;
  }
  Result = StyleServices()->GetElementDetails(Element, Part, State);
}

Integer TVLKThemeServices::GetDetailOrd(const TThemedElementDetails& D) {
  // Two fixed pairs that the base table does not cover are answered first.
  if (D.Element == teComboBox && D.Part == 0 && D.State == 4) return 5;
  if (D.Element == teHeader && D.Part == 0 && D.State == 0) return 2;
  auto It = OrdBases().find(D.Element);
  if (It == OrdBases().end()) return 0;
  // The window table holds part 19 only; any other window part has ordinal 0.
  if (D.Element == teWindow && D.Part != 19) return 0;
  auto P = It->second.find(D.Part);
  Integer Base = P == It->second.end() ? 0 : P->second;
  // A part missing from the table counts from base 0. Example: part 3 state 2 of teButton gives
  // 16+2-1=17, the inverse of GetDetails; the max keeps state 0 at base 0 from going negative.
  return std::max(0, Base + D.State - 1);
}

// ---------------------------------------------------------------------------------------------
MORVELT_PUBLISHED(
    TVLKThemesControllerBase,
    Published<&TVLKThemesControllerBase::Enabled, &TVLKThemesControllerBase::SetEnabled>(u"Enabled",
                                                                                         u"Boolean")
        .Default(true))

TVLKThemesControllerBase::TVLKThemesControllerBase(TComponent* AOwner)
    : TVLKCustomComponent(AOwner) {}

void TVLKThemesControllerBase::RegisterController() {
  // The base throws, so a subclass must override this before any component is inserted, since
  // Notification calls it.
  throw Exception(ClassName() + SVLKRegisterControllerUndefined);
}

void TVLKThemesControllerBase::UnregisterController() {
  throw Exception(ClassName() + SVLKUnregisterControllerUndefined);
}

// Throws in the base; SetEnabled calls it, so a subclass that supplies no renderer cannot change
// Enabled without an exception.
TVLKThemeRenderer* TVLKThemesControllerBase::GetThemeRenderer() {
  throw Exception(SVLKControllerGetThemeRendererNotImplemented);
}

void TVLKThemesControllerBase::Notification(TComponent* AComponent, TOperation Operation) {
  TVLKCustomComponent::Notification(AComponent, Operation);
  // Only this component's own removal unregisters, but the insertion of any component registers
  // again.
  if (Operation == opRemove && AComponent == this)
    UnregisterController();
  else if (Operation == opInsert)
    RegisterController();
}

void TVLKThemesControllerBase::SetEnabled(bool Value) {
  // Stored before the renderer lookup, so the field changes even when the lookup throws or yields
  // null.
  FEnabled = Value;
  TVLKThemeRenderer* R = GetThemeRenderer();
  if (!R) return;
  R->SetEnabled(Value);
  // At design time the renderer is only enabled, never made current, so no theme-change broadcast
  // is sent.
  if (Value && !ComponentState().Contains(csDesigning))
    VLKThemeServices()->SelectThemeRenderer(R->GetThemeRendererName());
}
