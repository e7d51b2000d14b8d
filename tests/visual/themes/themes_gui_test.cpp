// Theme services: mode resolution, the dispatch of each call against the window layer's
// recording style services (no themed pixels), the neutral answers without themes, the renderer
// registry against a recording renderer, the element tables and the hidden window's theme change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ExceptionText.h"
#include "Forms.h"
#include "Messages.h"
#include "VLKThemes.h"

using testsupport::MessageOf;

namespace {

// A style whose text measurement fails (the layer's fake always measures).
class TNoMeasureStyle : public TRecordingStyleServices {
public:
  // Reports failure without touching the result rectangle, so the services must measure the text
  // some other way. The fallback test depends on that path.
  bool GetTextExtent(TCanvas*, const TThemedElementDetails&, const String&, UINT,
                     TRect&) const override {
    // The marker starts with the call name, so a prefix check with Called still finds it.
    Calls.push_back("GetTextExtent failed");
    return false;
  }
};

// The platform's own look (no custom style): the text calls go through the platform stand-ins.
class TSystemRecordingStyle : public TRecordingStyleServices {
public:
  // Reporting the platform's own look makes the recorded text calls include the text, rectangle
  // and flags. PlatformTextTakesTheCharacterCount depends on that.
  bool IsSystemStyle() const override { return true; }
};

// Installs style services for one test and puts the default back.
class StyleScope {
public:
  // Scopes do not stack. The destructor always installs nullptr (the default), not whatever
  // services were active before, so a nested scope resets the outer one on exit.
  explicit StyleScope(TCustomStyleServices* S) { SetStyleServices(S); }
  ~StyleScope() { SetStyleServices(nullptr); }
};

// C.rfind(Prefix, 0) == 0 holds only when C starts with Prefix. Called is therefore true if any
// recorded call begins with it. An empty prefix matches any non-empty log.
bool Called(const TRecordingStyleServices& S, const std::string& Prefix) {
  return std::any_of(S.Calls.begin(), S.Calls.end(),
                     [&](const std::string& C) { return C.rfind(Prefix, 0) == 0; });
}

// A renderer that records what reaches it.
class TRecordingRenderer : public TVLKThemeRenderer {
  MORVELT_CLASS(TRecordingRenderer, TVLKThemeRenderer)
public:
  // Name is what GetThemeRendererName answers, and selection by name matches against it: "alpha"
  // selects the renderer built with u"alpha".
  explicit TRecordingRenderer(String AName) : Name(std::move(AName)) {}
  String Name;
  // The services read this through GetEnabled when resolving ttmNative. A disabled current
  // renderer drops the request to ttmPlatform or ttmNone.
  bool IsEnabled = true;
  // Each override that matters to a test appends one entry. Tests compare either the whole vector
  // or only back().
  std::vector<std::string> Calls;
  bool GetEnabled() override { return IsEnabled; }
  void SetEnabled(bool Value) override { IsEnabled = Value; }
  String GetActiveThemeName() override { return u"theme"; }
  String GetActiveColorSchemeName() override { return u"scheme"; }
  String GetThemeRendererName() override { return Name; }
  // The Apply flag is recorded so a test can see that the services' one-argument
  // ActivateColorScheme passes apply as true.
  bool ActivateColorScheme(const String&, bool Apply) override {
    Calls.push_back(Apply ? "ActivateColorScheme apply" : "ActivateColorScheme");
    return true;
  }
  bool ActivateTheme(const String&, const String&) override {
    Calls.push_back("ActivateTheme");
    return true;
  }
  // Registering the first renderer triggers this with an empty scheme and apply set, so the entry
  // reads "ActivateDefaultTheme '' 1".
  void ActivateDefaultTheme(const String& Scheme, bool Apply) override {
    Calls.push_back("ActivateDefaultTheme '" + StringToUtf8(Scheme) + "' " + (Apply ? "1" : "0"));
  }
  void DeactivateTheme() override { Calls.push_back("DeactivateTheme"); }
  // Shrinks by one on each side so a pass-through is visible: {0,0,4,4} comes back as {1,1,3,3}.
  TRect ContentRect(TCanvas*, const TThemedElementDetails&, const TRect& B) override {
    Calls.push_back("ContentRect");
    return {B.Left + 1, B.Top + 1, B.Right - 1, B.Bottom - 1};
  }
  bool GetThemeBackgroundExtent(TCanvas*, TThemedElement, Integer, Integer, const TRect&,
                                TRect&) override {
    return true;
  }
  // Fixed, distinct answers (0x123456 here, 0x654321 and 9 below) prove that native-mode calls
  // reached this renderer.
  TColor GetThemeColor(TThemedElement, Integer, Integer, Integer) override { return 0x123456; }
  bool GetThemeFont(TCanvas*, TThemedElement, Integer, Integer, Integer, TVLKThemeFont&) override {
    return true;
  }
  // 7 by 8 is a size no neutral or style answer gives, so the result shows which path served the
  // call.
  bool GetThemePartSize(TCanvas*, TThemedElement, Integer, Integer, TSize& S) override {
    S = {7, 8};
    return true;
  }
  TColor GetThemeSysColor(TThemedElement, Integer) override { return 0x654321; }
  Integer GetThemeSysSize(TThemedElement, Integer) override { return 9; }
  bool GetThemeTextExtent(TCanvas*, TThemedElement, Integer, Integer, const String&, Integer,
                          Cardinal, const TRect*, TRect&) override {
    return true;
  }
// Each family gets two overloads. The unclipped one logs "unclipped F". The clipped one logs the
// family name, the value, R.Right and, when present, " clip " with Clip->Right. For example,
// ttbButtonHot with {0,0,1,1} and no clip logs "TThemedToolBar 3 1".
#define FAMILY(F)                                                                            \
  void DrawElement(TCanvas*, F, const TRect&) override { Calls.push_back("unclipped " #F); } \
  void DrawElement(TCanvas*, F V, const TRect& R, const TRect* Clip) override {              \
    Calls.push_back(#F " " + std::to_string(V) + " " + std::to_string(R.Right) +             \
                    (Clip ? " clip " + std::to_string(Clip->Right) : std::string()));        \
  }
  // The sixteen families here match the sixteen cases of EveryFamilyReachesItsRendererSlot. Each
  // must be listed, or its calls would not be recorded under its own name.
  FAMILY(TThemedButton)
  FAMILY(TThemedComboBox)
  FAMILY(TThemedEdit)
  FAMILY(TThemedExplorerBar)
  FAMILY(TThemedProgress)
  FAMILY(TThemedScrollBar)
  FAMILY(TThemedSpin)
  FAMILY(TThemedStatus)
  FAMILY(TThemedTab)
  FAMILY(TThemedToolBar)
  FAMILY(TThemedToolTip)
  FAMILY(TThemedTrackBar)
  FAMILY(TThemedWindow)
  FAMILY(TThemedListview)
  FAMILY(TThemedHeader)
  FAMILY(TThemedTreeview)
#undef FAMILY
  void DrawElement(TCanvas*, const TThemedElementDetails&, const TRect&, const TRect*) override {
    // The details overload logs only "details", so a family value that wrongly went through
    // details would fail the family-name expectations.
    Calls.push_back("details");
  }
  void DrawThemeParentBackground(HWND, TCanvas*, const TRect*) override {}
  bool DrawThemeEdge(TCanvas*, TThemedElement, Integer, Integer, const TRect&, UINT, UINT,
                     TRect&) override {
    return true;
  }
  // Records element, part and state as numbers, which shows any substitution the services made
  // before calling the renderer.
  void DrawThemeText(TCanvas*, TThemedElement E, Integer P, Integer S, const String&, Integer,
                     Cardinal, Cardinal, const TRect&) override {
    Calls.push_back("DrawThemeText " + std::to_string(E) + " " + std::to_string(P) + " " +
                    std::to_string(S));
  }
};

}  // namespace

TEST(ThemeServices, ModeResolution) {
  // Built before any StyleScope, so the ThemesEnabled checks at the end reflect the layer's
  // default services, not the fake.
  TVLKThemeServices T;
  TRecordingStyleServices Fake;
  // One renderer serves every case. Each case builds fresh services, so a registration never
  // carries over into the next case.
  TRecordingRenderer R(u"r");
  struct Case {
    const char* Name;
    bool Styles;   // the layer's styles are available
    int Renderer;  // 0 none, 1 enabled, 2 disabled
    // Ask is the requested mode and Get the one UseTheme resolves. ttmNative needs an enabled
    // renderer; otherwise it falls to ttmPlatform when styles exist and to ttmNone when they
    // don't.
    TVLKThemeMode Ask, Get;
  } Cases[] = {
      {"no styles, platform", false, 0, ttmPlatform, ttmNone},
      {"no styles, native", false, 0, ttmNative, ttmNone},
      {"no styles, none", false, 0, ttmNone, ttmNone},
      {"styles, platform", true, 0, ttmPlatform, ttmPlatform},
      {"styles, native without renderer", true, 0, ttmNative, ttmPlatform},
      {"styles, none", true, 0, ttmNone, ttmNone},
      {"enabled renderer", false, 1, ttmNative, ttmNative},
      {"disabled renderer", true, 2, ttmNative, ttmPlatform},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Declared inside the loop, so every case starts from its own style setting and the default is
    // back in place afterwards.
    StyleScope Scope(C.Styles ? &Fake : nullptr);
    TVLKThemeServices S;
    if (C.Renderer) {
      // Set before registering, because registration is when the services first see this renderer.
      R.IsEnabled = C.Renderer == 1;
      S.RegisterThemeRenderer(&R);
    }
    EXPECT_EQ(S.UseTheme(C.Ask), C.Get);
  }
  // Asking for no theme is reported as enabled even without styles.
  EXPECT_TRUE(T.ThemesEnabled(ttmNone));
  EXPECT_FALSE(T.ThemesEnabled(ttmPlatform));  // sampled without styles
  EXPECT_FALSE(T.ThemesEnabled(ttmNative));
}

TEST(ThemeServices, NeutralAnswersWithoutThemes) {
  TVLKThemeServices T;  // the layer's default services: unavailable
  TBitmap B;
  B.SetSize(4, 4);
  TCanvas* DC = B.Canvas();
  // Out and Sz hold sentinel values, so the final checks prove that failing calls leave their
  // outputs untouched.
  TRect Bound{1, 2, 30, 40}, Out{5, 5, 5, 5};
  TSize Sz{3, 3};
  TVLKThemeFont F;
  // With no theme the content rectangle is the bound itself; colours come back as clNone and sizes
  // as 0.
  EXPECT_EQ(T.ContentRect(ttmPlatform, DC, {teButton, 1, 1}, Bound), Bound);
  EXPECT_EQ(T.GetThemeColor(ttmPlatform, teButton, 1, 1, 3803), clNone);
  EXPECT_EQ(T.GetThemeSysColor(ttmPlatform, teButton, 5), clNone);
  EXPECT_FALSE(T.GetThemeFont(ttmPlatform, DC, teButton, 1, 1, 0, F));
  EXPECT_FALSE(T.GetThemeTextExtent(ttmPlatform, DC, teButton, 1, 1, u"x", -1, 0, &Bound, Out));
  EXPECT_FALSE(T.GetThemePartSize(ttmPlatform, DC, teButton, 1, 1, Sz));
  EXPECT_FALSE(T.GetThemePartSizeNew(ttmPlatform, DC, teButton, 1, 1, Sz));
  EXPECT_FALSE(T.GetThemeBackgroundExtent(ttmPlatform, DC, teButton, 1, 1, Bound, Out));
  EXPECT_FALSE(T.DrawThemeEdge(ttmPlatform, DC, teButton, 1, 1, Bound, 0, 0, Out));
  EXPECT_EQ(T.GetThemeSysSize(ttmPlatform, teButton, 1), 0);
  EXPECT_EQ(Out, (TRect{5, 5, 5, 5}));
  EXPECT_EQ(Sz, (TSize{3, 3}));
  // Explicit ttmNone with styles on: still nothing reaches the styles.
  TRecordingStyleServices Fake;
  // Installed after T was built. Explicit ttmNone must still keep the fake out of both calls.
  StyleScope Scope(&Fake);
  T.DrawElement(ttmNone, DC, tbPushButtonNormal, Bound);
  T.DrawThemeText(ttmNone, DC, {teButton, 1, 1}, u"x", -1, 0, 0, Bound);
  EXPECT_FALSE(Called(Fake, "DrawElement"));
  EXPECT_FALSE(Called(Fake, "DrawText"));
}

TEST(ThemeServices, PlatformDispatch) {
  TRecordingStyleServices Fake;
  // The scope comes first so T is built while the fake is active.
  StyleScope Scope(&Fake);
  TVLKThemeServices T;
  TBitmap B;
  B.SetSize(4, 4);
  TCanvas* DC = B.Canvas();
  EXPECT_TRUE(T.ThemesEnabled(ttmPlatform));

  // A family value becomes element details; a clip is passed on.
  TRect Clip{0, 0, 5, 5};
  // tbPushButtonHot reaches the fake as element 0, part 1, state 2. The record lists element,
  // part, state, rectangle, then " clip " with the clip rectangle.
  T.DrawElement(ttmPlatform, DC, tbPushButtonHot, {0, 0, 10, 10}, &Clip);
  EXPECT_EQ(Fake.Calls.back(), "DrawElement 0 1 2 0,0,10,10 clip 0,0,5,5");
  // Details are passed through unchanged, and with no clip the record ends after the rectangle.
  T.DrawElement(ttmPlatform, DC, TThemedElementDetails{teTab, 4, 2}, {1, 1, 2, 2});
  EXPECT_EQ(Fake.Calls.back(), "DrawElement 21 4 2 1,1,2,2");

  // Colours: the property id picks the element colour; a failing lookup gives clNone.
  Fake.Colors[ecTextColor] = 0x0000AA;
  // The final number in the record is the colour slot the property id selected. 3803 selects the
  // slot filled with 0x0000AA just above.
  EXPECT_EQ(T.GetThemeColor(ttmPlatform, teButton, 1, 2, 3803), 0x0000AA);
  EXPECT_EQ(Fake.Calls.back(), "GetElementColor 0 1 2 2");
  // 3801 selects a different slot, recorded as 0, and the answer is clNone.
  EXPECT_EQ(T.GetThemeColor(ttmPlatform, TThemedElementDetails{teButton, 1, 2}, 3801), clNone);
  EXPECT_EQ(Fake.Calls.back(), "GetElementColor 0 1 2 0");

  // The window colour is the style's edit colour; others are system colours.
  T.GetThemeSysColor(ttmPlatform, teButton, 5);
  EXPECT_EQ(Fake.Calls.back(), "GetStyleColor 2");
  // Any other index goes to the system colour. Only the call name is checked, not its arguments.
  T.GetThemeSysColor(ttmPlatform, teButton, 15);
  EXPECT_TRUE(Called(Fake, "GetSystemColor"));

  // Content rectangle and sizes.
  Fake.ContentInset = 2;
  // An inset of 2 trims every side: {0,0,10,10} becomes {2,2,8,8}.
  EXPECT_EQ(T.ContentRect(ttmPlatform, DC, {teButton, 1, 1}, {0, 0, 10, 10}), (TRect{2, 2, 8, 8}));
  // GetThemePartSizeNew answers from the fake's actual-size entry, so 13 by 13 comes back.
  Fake.Sizes[esActual] = {13, 13};
  TSize Sz{};
  EXPECT_TRUE(T.GetThemePartSizeNew(ttmPlatform, DC, TThemedElementDetails{teButton, 3, 1}, Sz));
  EXPECT_EQ(Sz, (TSize{13, 13}));
  // The window handle 42 reaches the fake unchanged.
  T.DrawThemeParentBackground(ttmPlatform, 42, DC, nullptr);
  EXPECT_EQ(Fake.Calls.back(), "DrawParentBackground 42");
}

TEST(ThemeServices, DisabledToolBarTextDrawnAsButton) {
  TRecordingStyleServices Fake;
  StyleScope Scope(&Fake);
  TVLKThemeServices T;
  // Counts completed iterations, so the final check proves all four cases ran.
  int Themed = 0;
  struct Case {
    const char* Name;
    bool Subst;
    TThemedElementDetails In;
    std::string Drawn;
  } Cases[] = {
      {"disabled tool-bar button", true, {teToolBar, 1, 4}, "DrawText 0 1 4"},
      {"substitution off", false, {teToolBar, 1, 4}, "DrawText 26 1 4"},
      {"enabled tool-bar button", true, {teToolBar, 1, 1}, "DrawText 26 1 1"},
      {"other part", true, {teToolBar, 2, 4}, "DrawText 26 2 4"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Substitution is a setting on the services. Each case sets it, so the order of cases does not
    // matter.
    T.SetSubstToolBarToButton(C.Subst);
    // A null canvas is enough here because only the recorded call is checked.
    T.DrawThemeText(ttmPlatform, nullptr, C.In, u"Go", -1, 0, 0, {0, 0, 20, 10});
    ++Themed;
    // Only the prefix is compared: the case fixes element, part and state, and the record goes on
    // with further fields.
    EXPECT_EQ(Fake.Calls.back().substr(0, C.Drawn.size()), C.Drawn);
  }
  EXPECT_EQ(Themed, 4);
}

TEST(ThemeServices, TextExtentFallsBackToThePlainSize) {
  TNoMeasureStyle Fake;
  StyleScope Scope(&Fake);
  TVLKThemeServices T;
  TBitmap B;
  B.SetSize(4, 4);
  TCanvas* DC = B.Canvas();
  // The plain size comes from the same canvas, which is what the services use once the style's
  // measurement fails.
  TSize Plain = DC->TextExtent(u"Hello");
  // Text wider than 4 pixels makes the cut at the bound's right edge (12) show in the first
  // expectation.
  ASSERT_GT(Plain.cx, 4);
  TRect Bound{10, 20, 12, 200}, Ext{};
  // With a bound, the plain extent is moved to its top-left and cut at its right. If Plain were
  // {30,13}, the result would be {10,20,12,33}.
  EXPECT_TRUE(T.GetThemeTextExtent(ttmPlatform, DC, teButton, 1, 1, u"Hello", 2, 0, &Bound, Ext));
  EXPECT_EQ(Ext, (TRect{10, 20, 12, 20 + Plain.cy}));  // offset, cut at the right edge
  EXPECT_TRUE(T.GetThemeTextExtent(ttmPlatform, DC, TThemedElementDetails{teButton, 1, 1}, u"Hello",
                                   2, 0, nullptr, Ext));
  EXPECT_EQ(Ext, (TRect{0, 0, Plain.cx, Plain.cy}));  // the whole text, whatever the count
}

TEST(ThemeServices, RendererRegistryAndNativeDispatch) {
  TVLKThemeServices T;
  TRecordingRenderer A(u"alpha"), B(u"beta");
  B.IsEnabled = false;
  // With no renderer registered, activation fails and answers false.
  EXPECT_FALSE(T.ActivateColorScheme(u"x"));
  EXPECT_FALSE(T.ActivateTheme(u"f", u"s"));
  T.DeactivateTheme();  // nothing current: nothing happens
  // The first renderer registered becomes current and gets a default theme activation.
  T.RegisterThemeRenderer(&A);
  EXPECT_EQ(T.CurrentRenderer(), &A);
  EXPECT_EQ(A.Calls, (std::vector<std::string>{"ActivateDefaultTheme '' 1"}));
  T.RegisterThemeRenderer(&B);
  EXPECT_EQ(T.CurrentRenderer(), &A);  // a second one is not selected
  EXPECT_EQ(T.AvailableRenderers()->Count(), 2);
  // An unknown name and the out-of-range indices 5 and -1 all leave the current renderer as it
  // was.
  T.SelectThemeRenderer(u"gamma");
  T.SelectThemeRenderer(5);
  T.SelectThemeRenderer(-1);
  EXPECT_EQ(T.CurrentRenderer(), &A);
  // Indices follow registration order, so 1 is B.
  T.SelectThemeRenderer(1);
  EXPECT_EQ(T.CurrentRenderer(), &B);
  // B is current but disabled, and no styles are installed, so native falls all the way to none.
  EXPECT_EQ(T.UseTheme(ttmNative), ttmNone);  // B is disabled, no styles
  T.SelectThemeRenderer(u"alpha");
  EXPECT_TRUE(T.ActivateColorScheme(u"x"));
  EXPECT_EQ(A.Calls.back(), "ActivateColorScheme apply");
  T.DeactivateTheme();
  EXPECT_EQ(A.Calls.back(), "DeactivateTheme");

  TBitmap Bmp;
  Bmp.SetSize(2, 2);
  // In native mode the family value reaches the renderer's clipped slot even without a clip.
  T.DrawElement(ttmNative, Bmp.Canvas(), ttbButtonHot, {0, 0, 1, 1});
  EXPECT_EQ(A.Calls.back(), "TThemedToolBar 3 1");
  T.DrawElement(ttmNative, Bmp.Canvas(), tsGripper, {0, 0, 1, 1});
  EXPECT_EQ(A.Calls.back(), "TThemedStatus 4 1");
  // Fresh services already substitute: the disabled tool-bar button (element 26, part 1, state 4)
  // reaches the renderer as element 0, part 1, state 4.
  T.DrawThemeText(ttmNative, nullptr, {teToolBar, 1, 4}, u"x", -1, 0, 0, {});
  EXPECT_EQ(A.Calls.back(), "DrawThemeText 0 1 4");
  EXPECT_EQ(T.GetThemeColor(ttmNative, teButton, 1, 1, 3803), 0x123456);
  EXPECT_EQ(T.GetThemeSysSize(ttmNative, teButton, 1), 9);
  // A null canvas and empty details are passed straight to the renderer, which applies its
  // one-pixel inset.
  EXPECT_EQ(T.ContentRect(ttmNative, nullptr, {}, {0, 0, 4, 4}), (TRect{1, 1, 3, 3}));
  TSize Sz{};
  EXPECT_TRUE(T.GetThemePartSizeNew(ttmNative, nullptr, teButton, 1, 1, Sz));
  EXPECT_EQ(Sz, (TSize{7, 8}));
  // GetCurrentThemeHandle is not overridden here; the inherited one answers 1.
  EXPECT_EQ(A.GetCurrentThemeHandle(), 1);
  // Controller and Init are not overridden either, and the inherited ones raise with these
  // messages.
  EXPECT_EQ(MessageOf([&] { A.Controller(); }),
            u"TVLKThemesRenderer.Controller method is not implemented!");
  EXPECT_EQ(MessageOf([&] { A.Init(); }), u"TVLKThemesRenderer.Init method is not implemented!");
}

TEST(ThemeServices, DetailOrdinalsAndDetails) {
  TVLKThemeServices T;
  struct Case {
    TThemedElement E;
    Integer Part, State, Ord;
  } Cases[] = {
      {teWindow, 19, 1, 56}, {teWindow, 1, 3, 0},      {teButton, 1, 1, 2},   {teButton, 3, 4, 19},
      {teTab, 0, 0, 0},      {teTab, 10, 1, 43},       {teComboBox, 0, 4, 5}, {teHeader, 0, 0, 2},
      {teTreeview, 0, 1, 1}, {teScrollBar, 10, 2, 61}, {teLink, 1, 1, 0},     {teButton, 7, 3, 2},
      {teStatus, 1, 0, 1},
  };
  // On failure the streamed values name the element, part and state of the case.
  for (const Case& C : Cases)
    EXPECT_EQ(T.GetDetailOrd({C.E, C.Part, C.State}), C.Ord)
        << C.E << " " << C.Part << " " << C.State;
  // Details of a family value and back.
  TThemedElementDetails D{teEdit, 9, 9};
  // D starts as teEdit 9 9, so the expectation proves every field was written.
  T.GetDetails(teButton, tbCheckBoxUncheckedHot, D);
  EXPECT_EQ(D, (TThemedElementDetails{teButton, 3, 2}));
  // Converting back gives the same family value, so details and ordinals invert each other here.
  EXPECT_EQ(T.GetDetailOrd(D), tbCheckBoxUncheckedHot);
  T.GetDetails(teToolBar, ttbButtonDisabled, D);
  EXPECT_EQ(D, (TThemedElementDetails{teToolBar, 1, 4}));
  // An element without a family leaves the result untouched.
  TThemedElementDetails Kept{teEdit, 9, 9};
  // teLink has no family, so GetDetails writes nothing.
  T.GetDetails(teLink, 3, Kept);
  EXPECT_EQ(Kept, (TThemedElementDetails{teEdit, 9, 9}));
}

TEST(ThemeServices, HiddenWindowAppliesAPlatformThemeChange) {
  TRecordingStyleServices Fake;
  StyleScope Scope(&Fake);
  TVLKThemeServices T;
  // Building the services creates their hidden window.
  ASSERT_NE(T.Handle(), 0);
  // Clears whatever the services recorded while being built, so only the message's effect is
  // checked.
  Fake.Calls.clear();
  TMessage M{WM_THEMECHANGED, 0, 0, 77};
  T.WndProc(M);
  EXPECT_TRUE(Called(Fake, "ApplyThemeChange"));
  // The changing flag is cleared again once the change has been applied.
  EXPECT_FALSE(T.SystemThemeIsChanging());
  EXPECT_EQ(M.Result, 77);  // the result is left alone
  // Without themes the message is swallowed.
  SetStyleServices(nullptr);
  Fake.Calls.clear();
  T.WndProc(M);
  EXPECT_FALSE(Called(Fake, "ApplyThemeChange"));
  // Restored before the next message so it goes through with styles in place.
  SetStyleServices(&Fake);
  // Any other message gets the default answer.
  TMessage Other{WM_USER, 0, 0, 5};
  // The default answer overwrites the preset 5 with 0.
  T.WndProc(Other);
  EXPECT_EQ(Other.Result, 0);
  // The one services object.
  EXPECT_EQ(VLKThemeServices(), VLKThemeServices());
}

TEST(ThemeServices, TheLayersThemeChangeReachesTheHiddenWindow) {
  TRecordingStyleServices Fake;
  StyleScope Scope(&Fake);
  // The process-wide services, as the program has them: whether an earlier case made them or
  // this one does, theirs is the one hidden window that hears the layer (a second services
  // object would pass the change on once more).
  TVLKThemeServices& T = *VLKThemeServices();
  // A form hears the application's theme broadcast; the services are mid-change then.
  TForm F(nullptr);
  // Records the changing flag each time the form sees the change message. The single expected
  // entry shows both the count and the state.
  std::vector<bool> Seen;
  // Kept so the replacement can chain to it and the form can be put back before the lambda's
  // captures go out of scope.
  TWndMethod Own = F.WindowProc();
  F.SetWindowProc([&](TMessage& M) {
    if (M.Msg == CM_VLKTHEMECHANGED) Seen.push_back(T.SystemThemeIsChanging());
    Own(M);
  });
  // Starts the change in the layer; the services' hidden window picks it up and rebroadcasts it.
  StyleServices()->ApplyThemeChange();
  // Once from the services' window (the change is not applied twice over itself).
  EXPECT_EQ(Seen, std::vector<bool>{true});
  // Once the broadcast is done, the services are no longer mid-change.
  EXPECT_FALSE(T.SystemThemeIsChanging());
  F.SetWindowProc(Own);
}

// Every element family reaches its own slot of the renderer with the value, rectangle and clip
// rectangle unchanged; the slot without clip rectangle is never called by the services.
TEST(ThemeServices, EveryFamilyReachesItsRendererSlot) {
  TVLKThemeServices T;
  TRecordingRenderer A(u"alpha");
  // As the only renderer registered, A becomes current.
  T.RegisterThemeRenderer(&A);
  TBitmap Bmp;
  Bmp.SetSize(2, 2);
  TCanvas* C = Bmp.Canvas();
  // R.Right of 7 and Clip.Right of 3 give every record the suffix " 7 clip 3".
  const TRect R{0, 0, 7, 7}, Clip{0, 0, 3, 3};
  struct Case {
    std::function<void()> Draw;
    std::string Want;
  };
  const Case Cases[] = {
      {[&] { T.DrawElement(ttmNative, C, tbCheckBoxMixedHot, R, &Clip); }, "TThemedButton 25"},
      {[&] { T.DrawElement(ttmNative, C, tcDropDownButtonHot, R, &Clip); }, "TThemedComboBox 3"},
      {[&] { T.DrawElement(ttmNative, C, teEditTextFocused, R, &Clip); }, "TThemedEdit 6"},
      {[&] { T.DrawElement(ttmNative, C, tebExplorerBarRoot, R, &Clip); }, "TThemedExplorerBar 1"},
      {[&] { T.DrawElement(ttmNative, C, tpChunk, R, &Clip); }, "TThemedProgress 4"},
      {[&] { T.DrawElement(ttmNative, C, tsArrowBtnUpNormal, R, &Clip); }, "TThemedScrollBar 2"},
      {[&] { T.DrawElement(ttmNative, C, tsUpNormal, R, &Clip); }, "TThemedSpin 2"},
      {[&] { T.DrawElement(ttmNative, C, tsPane, R, &Clip); }, "TThemedStatus 2"},
      {[&] { T.DrawElement(ttmNative, C, ttTabItemNormal, R, &Clip); }, "TThemedTab 2"},
      {[&] { T.DrawElement(ttmNative, C, ttbButtonChecked, R, &Clip); }, "TThemedToolBar 6"},
      {[&] { T.DrawElement(ttmNative, C, tttToolTipRoot, R, &Clip); }, "TThemedToolTip 1"},
      {[&] { T.DrawElement(ttmNative, C, ttbTrack, R, &Clip); }, "TThemedTrackBar 2"},
      {[&] { T.DrawElement(ttmNative, C, twWindowRoot, R, &Clip); }, "TThemedWindow 1"},
      {[&] { T.DrawElement(ttmNative, C, tlListviewRoot, R, &Clip); }, "TThemedListview 1"},
      {[&] { T.DrawElement(ttmNative, C, thHeaderItemNormal, R, &Clip); }, "TThemedHeader 2"},
      {[&] { T.DrawElement(ttmNative, C, ttItemNormal, R, &Clip); }, "TThemedTreeview 2"},
  };
  for (const Case& K : Cases) {
    A.Calls.clear();
    K.Draw();
    // Comparing the whole vector proves each draw made exactly one call, to the clipped slot.
    EXPECT_EQ(A.Calls, (std::vector<std::string>{K.Want + " 7 clip 3"}));
  }
  // Asked for no theme, no family reaches the renderer.
  A.Calls.clear();
  // ttmNone stops a family draw before it reaches the renderer, even with a clip given.
  T.DrawElement(ttmNone, C, ttItemNormal, R, &Clip);
  EXPECT_TRUE(A.Calls.empty());
}

TEST(ThemesController, BaseRaisesAndStoresProviderSettings) {
  TVLKThemesControllerBase C(nullptr);
  // A new controller starts enabled.
  EXPECT_TRUE(C.Enabled());
  EXPECT_EQ(MessageOf([&] { C.RegisterController(); }),
            u"TVLKThemesControllerBase.RegisterController method undefined!");
  EXPECT_EQ(MessageOf([&] { C.UnregisterController(); }),
            u"TVLKThemesControllerBase.UnregisterController method undefined!");
  // SetEnabled goes through GetThemeRenderer, which the base leaves unimplemented, so it raises
  // that message instead of its own.
  EXPECT_EQ(MessageOf([&] { C.SetEnabled(false); }),
            u"TVLKThemesControllerBase.GetThemeRenderer method is not implemented!");
  // The provider settings are plain stored values: off by default, and read back exactly as set.
  EXPECT_FALSE(C.GetFormThemeProvidersEnabled());
  C.SetFormThemeProvidersEnabled(true);
  C.SetFormThemeProviderOptions({ftpThemedNCArea});
  EXPECT_TRUE(C.GetFormThemeProvidersEnabled());
  EXPECT_TRUE(C.GetFormThemeProviderOptions().Contains(ftpThemedNCArea));
}

// Without a custom style the platform stand-ins take the character count: -1 is the whole text,
// otherwise that many characters are drawn or measured.
TEST(ThemeServices, PlatformTextTakesTheCharacterCount) {
  TSystemRecordingStyle Fake;
  StyleScope Scope(&Fake);
  TVLKThemeServices T;
  TBitmap B;
  B.SetSize(4, 4);
  struct Case {
    Integer Count;
    std::string Text;
  } Cases[] = {{-1, "abcdef"}, {0, ""}, {3, "abc"}, {6, "abcdef"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Count);
    T.DrawThemeText(ttmPlatform, B.Canvas(), {teButton, 1, 1}, u"abcdef", C.Count, 0, 0,
                    {0, 0, 20, 10});
    // The record carries element, part, state, the text actually passed, the rectangle and the
    // flags.
    EXPECT_EQ(Fake.Calls.back(), "DrawText 0 1 1 " + C.Text + " 0,0,20,10 0");
    TRect Ext{};
    // With no bound given, the measurement still receives the count-cut text.
    T.GetThemeTextExtent(ttmPlatform, B.Canvas(), teButton, 1, 1, u"abcdef", C.Count, 0, nullptr,
                         Ext);
    EXPECT_EQ(Fake.Calls.back(), "GetTextExtent 0 1 1 " + C.Text + " 0");
  }
}
