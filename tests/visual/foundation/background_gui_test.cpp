// Background routines, the window-procedure hook chain and dialog placement on real controls.
#include <gtest/gtest.h>

#include <algorithm>

#include "BitmapFormats.h"
#include "Guards.h"
#include "StyleServices.h"
#include "Edits.h"
#include "StdCtrls.h"
#include "Units.h"
#include "VLKClasses.h"
#include "VLKUtils.h"
#include "VLKWindowProc.h"

namespace {

// A form component offering a background, and a control that wants one.
class TBackComponent : public TComponent, public IVLKBackground {
public:
  explicit TBackComponent(TComponent* O) : TComponent(O) { Bmp.SetSize(4, 4); }
  TBitmap* BackBitmap() override { return &Bmp; }
  bool BackBitmapCheck() override { return true; }
  bool BackDrawArea(TCanvas*, const TRect&, const TPoint&, Cardinal) override { return false; }
  bool isTransparentSet() override { return false; }
  TPoint BackMapPoint(const TPoint& P) override { return P; }
  HPALETTE BackBitmapPalette() override { return 0; }
  void BackUpdate() override {}
  TControl* BackControl(Integer) override { return nullptr; }
  Integer BackControlCount() override { return 0; }
  TBitmap Bmp;
};

class TTransparentPanel : public TCustomControl, public IVLKBackground {
public:
  explicit TTransparentPanel(TComponent* O) : TCustomControl(O) {}
  TBitmap* BackBitmap() override { return nullptr; }
  bool BackBitmapCheck() override { return true; }
  bool BackDrawArea(TCanvas*, const TRect&, const TPoint&, Cardinal) override { return false; }
  bool isTransparentSet() override { return true; }
  TPoint BackMapPoint(const TPoint& P) override { return {P.X + 100, P.Y + 200}; }
  HPALETTE BackBitmapPalette() override { return 0; }
  void BackUpdate() override { ++Updates; }
  TControl* BackControl(Integer I) override { return Controls(I); }
  Integer BackControlCount() override { return ControlCount(); }
  int Updates = 0;
};

// The same panel drawing its own background: no client of its parent's.
class TOpaquePanel : public TTransparentPanel {
public:
  using TTransparentPanel::TTransparentPanel;
  bool isTransparentSet() override { return false; }
};

struct THookLog {
  std::vector<std::string>* Out;
  std::string Name;
  bool Pass = true;
  void Proc(TMessage& M, TVLKHookContext& C) {
    Out->push_back(Name);
    if (Pass) C.CallPrev(M);
  }
};

}  // namespace

TEST(Background, FormComponentAndParents) {
  TForm F(nullptr);
  auto* Plain = new TButton(&F);
  Plain->SetParent(&F);
  EXPECT_EQ(VLKBackBitmap(Plain), nullptr);
  auto* Back = new TBackComponent(&F);
  EXPECT_EQ(VLKBackBitmap(Plain), &Back->Bmp);
  EXPECT_FALSE(VLKBackBitmapCheck(Plain));  // the control itself is no background client
  auto* Panel = new TTransparentPanel(&F);
  Panel->SetParent(&F);
  Panel->SetBounds(5, 6, 50, 50);
  EXPECT_TRUE(VLKBackBitmapCheck(Panel));
  EXPECT_EQ(VLKBackMapPoint(Panel, {1, 1}), (TPoint{6, 7}));
  auto* Child = new TTransparentPanel(&F);
  Child->SetParent(Panel);
  Child->SetBounds(3, 4, 10, 10);
  EXPECT_EQ(VLKBackMapPoint(Child, {0, 0}), (TPoint{103, 204}));
  EXPECT_TRUE(VLKBackBitmapCheck(Child));
  // A client that is not transparent asks no parent, however willing.
  auto* Opaque = new TOpaquePanel(&F);
  Opaque->SetParent(Panel);
  EXPECT_FALSE(VLKBackBitmapCheck(Opaque));
  auto* Child2 = new TTransparentPanel(&F);
  Child2->SetParent(Panel);
  VLKBackUpdate(Panel);
  EXPECT_EQ(Child->Updates, 1);
  EXPECT_EQ(Child2->Updates, 1);
  EXPECT_EQ(Panel->Updates, 0);
  VLKBackUpdate(Child, Panel);
  EXPECT_EQ(Child->Updates, 1);
  EXPECT_EQ(Child2->Updates, 2);
  EXPECT_EQ(Opaque->Updates, 2);
}

TEST(WindowProcHooks, ChainOrderRemovalAndFreeing) {
  std::vector<std::string> Log;
  TForm F(nullptr);
  auto* B = new TButton(&F);
  B->SetParent(&F);
  TWndMethod Own = B->WindowProc();
  B->SetWindowProc([&Log, Own](TMessage& M) {
    if (M.Msg == WM_USER) Log.push_back("own");
    Own(M);
  });
  THookLog A{&Log, "A"}, Bh{&Log, "B"};
  TVLKHookProc HA = MakeMethod(&A, &THookLog::Proc), HB = MakeMethod(&Bh, &THookLog::Proc);
  TVLKWindowProc::Hook(B, HA);
  TVLKWindowProc::Hook(B, HB);
  TVLKWindowProc::Hook(B, HA);  // once only
  B->Perform(WM_USER);
  EXPECT_EQ(Log, (std::vector<std::string>{"B", "A", "own"}));
  Log.clear();
  Bh.Pass = false;  // B consumes it
  B->Perform(WM_USER);
  EXPECT_EQ(Log, (std::vector<std::string>{"B"}));
  EXPECT_TRUE(TVLKWindowProc::IsHooked(B, HA));
  TVLKWindowProc::Unhook(B, HB);
  EXPECT_FALSE(TVLKWindowProc::IsHooked(B, HB));
  Log.clear();
  // Someone replaces the procedure; removing the last hook leaves theirs in place.
  TWndMethod Chained = B->WindowProc();
  B->SetWindowProc([&Log, Chained](TMessage& M) {
    if (M.Msg == WM_USER) Log.push_back("other");
    Chained(M);
  });
  TVLKWindowProc::Unhook(B, HA);
  B->Perform(WM_USER);
  EXPECT_EQ(Log, (std::vector<std::string>{"other", "own"}));
  // Hooks of a control that is freed go with it.
  auto* E = new TButton(&F);
  E->SetParent(&F);
  TVLKWindowProc::Hook(E, HA);
  delete E;
  THookLog Other{&Log, "x"};
  EXPECT_FALSE(TVLKWindowProc::IsHooked(E, HA));
  TVLKWindowProc::Hook(nullptr, HA);
  // The chain ends with the units, before the window framework's own end (never from a static
  // destructor after main); ending it with a hook still in place frees the hook.
  auto Units = StartedUnits();
  auto Forms = std::find(Units.begin(), Units.end(), "Forms");
  auto Hooks = std::find(Units.begin(), Units.end(), "VLKWindowProc");
  ASSERT_NE(Hooks, Units.end());
  EXPECT_LT(Forms, Hooks);
  TVLKWindowProc::Hook(B, HA);
  TVLKWindowProc::Finalize();
  EXPECT_FALSE(TVLKWindowProc::IsHooked(B, HA));
}

// A running hook may remove the hooks after it: the call on goes to the hooks still there (the
// index is held to the chain's length, never past it), then to the control's own procedure.
// A dispatcher whose item has gone (the chain was ended while another procedure kept the
// dispatcher) handles nothing.
TEST(WindowProcHooks, AHookRemovingTheRestAndADispatcherLeftBehind) {
  std::vector<std::string> Log;
  TForm F(nullptr);
  auto* B = new TButton(&F);
  B->SetParent(&F);
  TWndMethod Own = B->WindowProc();
  B->SetWindowProc([&Log, Own](TMessage& M) {
    if (M.Msg == WM_USER) Log.push_back("own");
    Own(M);
  });
  THookLog X{&Log, "X"}, Y{&Log, "Y"};
  TVLKHookProc HX = MakeMethod(&X, &THookLog::Proc), HY = MakeMethod(&Y, &THookLog::Proc);
  struct TRemover {
    std::vector<std::string>* Out;
    TControl* Control;
    TVLKHookProc A, B;
    void Proc(TMessage& M, TVLKHookContext& C) {
      Out->push_back("Z");
      TVLKWindowProc::Unhook(Control, A);
      TVLKWindowProc::Unhook(Control, B);
      C.CallPrev(M);
    }
  } Z{&Log, B, HX, HY};
  TVLKHookProc HZ = MakeMethod(&Z, &TRemover::Proc);
  TVLKWindowProc::Hook(B, HX);
  TVLKWindowProc::Hook(B, HY);
  TVLKWindowProc::Hook(B, HZ);
  B->Perform(WM_USER);
  // Z runs, removes X and Y; the call on reaches the one hook left (Z, which finds nothing more
  // to remove), then the control's own procedure.
  EXPECT_EQ(Log, (std::vector<std::string>{"Z", "Z", "own"}));
  TVLKWindowProc::Unhook(B, HZ);

  Log.clear();
  TVLKWindowProc::Hook(B, HX);
  TWndMethod Kept = B->WindowProc();  // the dispatcher, kept by another procedure
  B->SetWindowProc([&Log, Kept](TMessage& M) {
    if (M.Msg == WM_USER) Log.push_back("other");
    Kept(M);
  });
  TVLKWindowProc::Finalize();
  auto* C = new TButton(&F);  // a new chain for another control
  C->SetParent(&F);
  TVLKWindowProc::Hook(C, HY);
  B->Perform(WM_USER);
  EXPECT_EQ(Log, (std::vector<std::string>{"other"}));
  TVLKWindowProc::Finalize();
}

TEST(ThemeBroadcast, SwitchingThemesOnReachesEveryWindowOfTheApplication) {
  TRecordingStyleServices Rec;  // themes available
  TCustomStyleServices* Old = SetStyleServices(&Rec);
  auto Restore = OnScopeExit([Old] { SetStyleServices(Old); });
  int Heard = 0;
  TForm Hidden(nullptr);
  auto* Edit = new TEdit(&Hidden);
  Edit->SetParent(&Hidden);
  Hidden.HandleNeeded();
  Edit->HandleNeeded();
  TWndMethod Own = Edit->WindowProc();
  Edit->SetWindowProc([&Heard, Own](TMessage& M) {
    if (M.Msg == WM_THEMECHANGED) ++Heard;
    Own(M);
  });
  TVLKApplication App(false);
  App.SetXPThemeSupport(false);
  EXPECT_EQ(Heard, 1);  // the form is not shown: only the application-wide message reaches it
  Heard = 0;
  App.SetXPThemeSupport(true);
  EXPECT_EQ(Heard, 1);
  App.SetXPThemeSupport(true);  // unchanged: nothing
  EXPECT_EQ(Heard, 1);
  Restore.Run();
}

TEST(DialogPlacement, PositionsAndClamps) {
  TRect Desk{0, 0, 1000, 700};
  TRect R{100, 100, 600, 400};
  EXPECT_EQ(VLKDlgPlace(R, 200, 100, bpBottomRight, Desk), (TPoint{400, 300}));
  EXPECT_EQ(VLKDlgPlace(R, 200, 100, bpCenter, Desk), (TPoint{250, 200}));
  EXPECT_EQ(VLKDlgPlace(R, 200, 100, bpCustom, Desk), (TPoint{100, 100}));
  EXPECT_EQ(VLKDlgPlace({900, 650, 1100, 800}, 200, 100, bpBottomRight, Desk), (TPoint{800, 600}));
  EXPECT_EQ(VLKDlgPlace(R, 1500, 900, bpCenter, Desk), (TPoint{0, 0}));
  TForm F(nullptr);
  F.SetBounds(0, 0, 200, 100);
  TRect Area = VLKDlgGetTargetRect(brScreenWorkArea);
  VLKPositionWindow(F.Handle(), Area, bpBottomRight);
  TRect D = ScreenDesktopRect();
  EXPECT_EQ(F.Left(), std::min(Area.Right, D.Width()) - 200);
  EXPECT_EQ(F.Width(), 200);
  EXPECT_EQ(VLKDlgGetTargetRect(brScreen), (TRect{0, 0, D.Width(), D.Height()}));
  EXPECT_EQ(VLKDlgGetTargetRect(brActiveWindow), VLKDlgGetTargetRect(brScreen));
}

TEST(ThemeBroadcast, FormsAndTheirWindowsHearOfAChange) {
  std::vector<std::string> Log;
  auto Watch = [&Log](TControl* C, const std::string& Name) {
    TWndMethod Own = C->WindowProc();
    C->SetWindowProc([&Log, Own, Name](TMessage& M) {
      if (M.Msg == CM_VLKTHEMECHANGED) Log.push_back(Name + ":vlk");
      if (M.Msg == WM_THEMECHANGED) Log.push_back(Name + ":theme");
      Own(M);
    });
  };
  TForm F(nullptr);
  auto* Panel = new TTransparentPanel(&F);
  Panel->SetParent(&F);
  auto* Inner = new TButton(&F);
  Inner->SetParent(Panel);
  Watch(&F, "form");
  Watch(Panel, "panel");
  Watch(Inner, "inner");
  F.Show();
  Panel->HandleNeeded();
  Inner->HandleNeeded();
  TVLKApplication App(false);
  App.SetThemeGlobalMode(ttmNone);
  EXPECT_EQ(Log, (std::vector<std::string>{"form:vlk", "panel:vlk", "panel:theme", "inner:theme",
                                           "form:theme"}));
  Log.clear();
  App.SetThemeGlobalMode(ttmNone);  // unchanged: nothing
  EXPECT_TRUE(Log.empty());
  F.Hide();
  App.SetThemeGlobalMode(ttmPlatform);
  EXPECT_EQ(Log, (std::vector<std::string>{"form:vlk"}));
}
