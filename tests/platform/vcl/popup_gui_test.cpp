// Pop-up windows: never activated, keys stay with the owner's focused control, the capture
// holds across windows, a press outside closes them and goes no further, and they close on
// capture loss, CancelCapture and deactivation. Pop-ups without capture (hints) close on a press
// elsewhere that then goes on.
#include <gtest/gtest.h>

#include "Forms.h"
#include "PopupWindow.h"

namespace {
// A windowed control that logs what reaches it.
class TLogBox : public TCustomControl {
public:
  TLogBox(TComponent* AOwner, TWinControl* AParent, TRect R, std::string AName,
          std::vector<std::string>* ALog)
      : TCustomControl(AOwner), Name(std::move(AName)), Log(ALog) {
    SetParent(AParent);
    SetBoundsRect(R);
    SetTabStop(true);
  }
  std::string Name;
  std::vector<std::string>* Log;

protected:
  void WndProc(TMessage& M) override {
    switch (M.Msg) {
      case WM_SETFOCUS: Log->push_back(Name + " setfocus"); break;
      case WM_KILLFOCUS: Log->push_back(Name + " killfocus"); break;
      case WM_KEYDOWN: Log->push_back(Name + " key " + std::to_string(M.WParam)); break;
      case WM_LBUTTONDOWN:
        Log->push_back(Name + " down " + std::to_string(LParamX(M.LParam)) + "," +
                       std::to_string(LParamY(M.LParam)));
        break;
      case WM_LBUTTONUP: Log->push_back(Name + " up"); break;
      case CM_CANCELMODE: Log->push_back(Name + " cancelmode"); break;
    }
    TCustomControl::WndProc(M);
  }
};

struct TFixture {
  std::vector<std::string> Log;
  TForm Main{nullptr};
  TLogBox* Edit;
  TLogBox* Other;
  TPopupWindow* Popup;
  TLogBox* Item;
  std::vector<TPopupCloseReason> Closed;
  TFixture() {
    Application->Initialize();
    Main.SetBounds(100, 100, 300, 300);
    Main.SetOnActivate([this](TObject*) { Log.push_back("Main activate"); });
    Main.SetOnDeactivate([this](TObject*) { Log.push_back("Main deactivate"); });
    Edit = new TLogBox(&Main, &Main, {10, 10, 110, 30}, "Edit", &Log);
    Other = new TLogBox(&Main, &Main, {10, 200, 110, 230}, "Other", &Log);
    Popup = new TPopupWindow(&Main);
    Popup->SetBounds(0, 0, 100, 80);
    Item = new TLogBox(Popup, Popup, {0, 0, 100, 20}, "Item", &Log);
    Popup->SetOnCloseUp([this](TObject*, TPopupCloseReason R) { Closed.push_back(R); });
    Main.Show();
    Log.clear();
  }
  // Opens the pop-up under the edit.
  void Open() {
    TPoint P = Edit->ClientToScreen({0, 20});
    Popup->Popup(P.X, P.Y);
  }
};
}  // namespace

TEST(PopupWindow, IsNeverActivatedAndTheOwnersFocusedControlKeepsTheKeys) {
  TFixture T;
  ASSERT_TRUE(T.Edit->Focused());
  T.Open();
  EXPECT_TRUE(T.Popup->PoppedUp());
  EXPECT_TRUE(T.Popup->Visible());
  EXPECT_EQ(Screen->ActiveForm(), &T.Main);
  EXPECT_TRUE(T.Edit->Focused());
  for (Integer I = 0; I < Screen->FormCount(); ++I) EXPECT_NE(Screen->Forms(I), T.Popup);
  EXPECT_EQ(GetCaptureControl(), T.Popup);
  // A press inside goes to the control under the pointer and activates nothing.
  T.Popup->SimulateClick(T.Item, 5, 6);
  EXPECT_TRUE(T.Popup->PoppedUp());
  EXPECT_EQ(GetCaptureControl(), T.Popup) << "the item gives the capture back to the pop-up";
  T.Main.SimulateKey('A');
  EXPECT_EQ(Screen->ActiveForm(), &T.Main);
  EXPECT_EQ(T.Log, (std::vector<std::string>{"Item down 5,6", "Item up", "Edit key 65"}));
  T.Popup->ClosePopup();
  EXPECT_FALSE(T.Popup->Visible());
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_EQ(T.Closed, (std::vector<TPopupCloseReason>{pcrClosed}));
}

TEST(PopupWindow, APressOutsideClosesItAndGoesNoFurther) {
  TFixture T;
  T.Open();
  // The press lands on another control of the owner form: it reaches the pop-up through the
  // capture, which closes; the control sees nothing, the focus stays.
  T.Main.SimulateMouseDown(T.Other, 5, 5);
  T.Main.SimulateMouseUp(T.Other, 5, 5);
  EXPECT_FALSE(T.Popup->PoppedUp());
  EXPECT_EQ(T.Closed, (std::vector<TPopupCloseReason>{pcrPressOutside}));
  EXPECT_TRUE(T.Edit->Focused());
  EXPECT_EQ(T.Log, std::vector<std::string>{});
  // Closed, the next press works as usual.
  T.Main.SimulateMouseDown(T.Other, 5, 5);
  T.Main.SimulateMouseUp(T.Other, 5, 5);
  EXPECT_EQ(T.Log, (std::vector<std::string>{"Edit cancelmode", "Other down 5,5", "Other up"}));
}

TEST(PopupWindow, TheCaptureHoldsAcrossWindowsWithoutActivatingThem) {
  TFixture T;
  TForm Second(nullptr);
  Second.SetBounds(500, 100, 200, 150);
  auto* Far = new TLogBox(&Second, &Second, {10, 10, 60, 30}, "Far", &T.Log);
  Second.Show();
  T.Main.HandleActivation(true);
  ASSERT_EQ(Screen->ActiveForm(), &T.Main);
  T.Open();
  T.Log.clear();
  Second.SimulateMouseDown(Far, 5, 5);
  Second.SimulateMouseUp(Far, 5, 5);
  EXPECT_FALSE(T.Popup->PoppedUp());
  EXPECT_EQ(Screen->ActiveForm(), &T.Main) << "the closing press activates nothing";
  EXPECT_EQ(T.Log, std::vector<std::string>{});
}

TEST(PopupWindow, ClosesOnCaptureLossCancelModeAndDeactivation) {
  TFixture T;
  T.Open();
  T.Other->SetMouseCapture(true);
  EXPECT_FALSE(T.Popup->PoppedUp());
  T.Other->SetMouseCapture(false);
  T.Open();
  CancelCapture();  // a modal form or an error box is about to take the input
  EXPECT_FALSE(T.Popup->PoppedUp());
  EXPECT_EQ(GetCaptureControl(), nullptr);
  T.Open();
  T.Main.HandleActivation(false);  // the program lost the desktop's focus
  EXPECT_FALSE(T.Popup->PoppedUp());
  EXPECT_EQ(T.Closed,
            (std::vector<TPopupCloseReason>{pcrCaptureLost, pcrCancelMode, pcrDeactivated}));
}

TEST(PopupWindow, WithoutCaptureItClosesOnAPressElsewhereWhichGoesOn) {
  TFixture T;
  T.Popup->SetTakesCapture(false);  // a hint
  T.Open();
  EXPECT_EQ(GetCaptureControl(), nullptr);
  T.Main.SimulateMouseDown(T.Other, 3, 4);
  T.Main.SimulateMouseUp(T.Other, 3, 4);
  EXPECT_FALSE(T.Popup->PoppedUp());
  EXPECT_EQ(T.Log, (std::vector<std::string>{"Edit cancelmode", "Other down 3,4", "Other up"}));
}
