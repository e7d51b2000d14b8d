// The style services: "unavailable" by default (callers draw classic), a recording fake that
// answers what it is told, and the theme-change broadcast to every window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Forms.h"
#include "StyleServices.h"

namespace {
class TThemeLog : public TCustomControl {
public:
  TThemeLog(TComponent* AOwner, TWinControl* AParent, std::string AName,
            std::vector<std::string>* ALog)
      : TCustomControl(AOwner), Name(std::move(AName)), Log(ALog) {
    SetParent(AParent);
  }
  std::string Name;
  std::vector<std::string>* Log;

protected:
  void WndProc(TMessage& M) override {
    if (M.Msg == WM_THEMECHANGED) Log->push_back(Name);
    TCustomControl::WndProc(M);
  }
};

// A caller with a themed branch and its classic fallback, as the controls are written.
std::string PaintButtonFace(TCanvas* C, const TRect& R) {
  TCustomStyleServices* S = StyleServices();
  if (S->Enabled() && S->DrawElement(C, S->GetElementDetails(teButton, 1, 2), R, nullptr))
    return "themed";
  return "classic";
}
}  // namespace

TEST(StyleServices, TheDefaultIsUnavailableAndCallersDrawClassic) {
  Application->Initialize();
  TCustomStyleServices* S = StyleServices();
  ASSERT_NE(S, nullptr);
  EXPECT_FALSE(S->Enabled());
  EXPECT_FALSE(S->Available());
  EXPECT_TRUE(S->IsSystemStyle());
  TBitmap B;
  B.SetSize(10, 10);
  TColor C = clRed;
  TSize Size{7, 7};
  TRect Content{1, 1, 2, 2};
  TThemedElementDetails D = S->GetElementDetails(teEdit, 1, 3);
  EXPECT_EQ(D, (TThemedElementDetails{teEdit, 1, 3}));
  EXPECT_FALSE(S->DrawElement(B.Canvas(), D, {0, 0, 10, 10}, nullptr));
  EXPECT_FALSE(S->GetElementColor(D, ecTextColor, C));
  EXPECT_EQ(C, clRed) << "an unanswered colour is left alone";
  EXPECT_FALSE(S->GetElementSize(B.Canvas(), D, esActual, Size));
  EXPECT_FALSE(S->GetElementContentRect(B.Canvas(), D, {0, 0, 10, 10}, Content));
  EXPECT_EQ(S->GetStyleColor(scEdit), clNone);
  EXPECT_EQ(S->GetSystemColor(clBtnFace), clBtnFace);
  EXPECT_EQ(S->GetTheme(teButton), 0);
  EXPECT_EQ(PaintButtonFace(B.Canvas(), {0, 0, 10, 10}), "classic");
}

TEST(StyleServices, TheRecordingFakeAnswersAndLogsAndCanBeUninstalled) {
  Application->Initialize();
  TRecordingStyleServices Fake;
  Fake.Colors[ecTextColor] = clNavy;
  Fake.Sizes[esActual] = {13, 13};
  Fake.ContentInset = 2;
  TCustomStyleServices* Old = SetStyleServices(&Fake);
  TBitmap B;
  B.SetSize(10, 10);
  EXPECT_EQ(PaintButtonFace(B.Canvas(), {0, 0, 10, 10}), "themed");
  TCustomStyleServices* S = StyleServices();
  TThemedElementDetails D = S->GetElementDetails(teButton, 3, 1);
  TColor C = clNone;
  EXPECT_TRUE(S->GetElementColor(D, ecTextColor, C));
  EXPECT_EQ(C, clNavy);
  EXPECT_FALSE(S->GetElementColor(D, ecFillColor, C));
  TSize Size;
  EXPECT_TRUE(S->GetElementSize(B.Canvas(), D, esActual, Size));
  EXPECT_EQ(Size, (TSize{13, 13}));
  TRect Content;
  EXPECT_TRUE(S->GetElementContentRect(B.Canvas(), D, {0, 0, 20, 10}, Content));
  EXPECT_EQ(Content, (TRect{2, 2, 18, 8}));
  TRect Clip{1, 1, 5, 5};
  Fake.DrawSucceeds = false;
  EXPECT_FALSE(S->DrawElement(B.Canvas(), D, {0, 0, 8, 8}, &Clip));
  EXPECT_EQ(Fake.Calls,
            (std::vector<std::string>{
                "Enabled", "GetElementDetails 0 1 2", "DrawElement 0 1 2 0,0,10,10",
                "GetElementDetails 0 3 1", "GetElementColor 0 3 1 2", "GetElementColor 0 3 1 1",
                "GetElementSize 0 3 1 1", "GetElementContentRect 0 3 1 0,0,20,10",
                "DrawElement 0 3 1 0,0,8,8 clip 1,1,5,5"}));
  EXPECT_EQ(SetStyleServices(Old), &Fake);
  EXPECT_FALSE(StyleServices()->Enabled());
}

// Every window that exists hears it, whatever its form's state: a hidden form's, and a control's
// whose form has none yet; no window is made for it.
TEST(StyleServices, AThemeChangeReachesEveryWindowParentsFirst) {
  Application->Initialize();
  std::vector<std::string> Log;
  TForm F(nullptr);
  auto* Panel = new TThemeLog(&F, &F, "Panel", &Log);
  new TThemeLog(&F, Panel, "Inner", &Log);
  new TThemeLog(&F, &F, "Second", &Log);
  F.Show();
  TForm Hidden(nullptr);  // hidden, with its window
  new TThemeLog(&Hidden, &Hidden, "HiddenChild", &Log);
  Hidden.HandleNeeded();
  TForm Windowless(nullptr);  // no window of its own; one child has one, one has none
  auto* Made = new TThemeLog(&Windowless, nullptr, "Made", &Log);
  Made->HandleNeeded();  // made on demand before it was placed on the form
  Made->SetParent(&Windowless);
  auto* Unborn = new TThemeLog(&Windowless, &Windowless, "Unborn", &Log);
  ASSERT_FALSE(Windowless.HandleAllocated());
  ASSERT_TRUE(Made->HandleAllocated());
  TRecordingStyleServices Fake;
  SetStyleServices(&Fake);
  StyleServices()->ApplyThemeChange();
  SetStyleServices(nullptr);
  std::multiset<std::string> Heard(Log.begin(), Log.end());
  EXPECT_EQ(Heard, (std::multiset<std::string>{"Panel", "Inner", "Second", "HiddenChild", "Made"}));
  // Parents first within a form.
  const auto Pos = [&](const char* N) { return std::find(Log.begin(), Log.end(), N) - Log.begin(); };
  EXPECT_LT(Pos("Panel"), Pos("Inner"));
  EXPECT_FALSE(Windowless.HandleAllocated());
  EXPECT_FALSE(Unborn->HandleAllocated());
  EXPECT_EQ(Fake.Calls, std::vector<std::string>{"ApplyThemeChange"});
}
