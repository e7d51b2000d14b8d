#include "Hints.h"

#include "Forms.h"
#include "LayerTimers.h"
#include "Units.h"

namespace {
struct THintState {
  Cardinal Pause = 500;
  Cardinal ShortPause = 50;
  Cardinal HidePause = 2500;
  bool Show = true;
  TShowHintEvent OnShowHint;
  TControl* MouseControl = nullptr;  // under the pointer
  HWND MouseHandle = 0;              // its form's handle, to notice a freed form
  TPoint CursorPos;                  // screen
  TLayerTimerId Timer = 0;
  TLayerTimerId HideTimer = 0;
  THintWindow* Window = nullptr;
  TControl* HintControl = nullptr;  // whose hint shows
  bool Active = false;              // a hint shows (moving on reshows quickly)
};

THintState& State() {
  static THintState S;
  return S;
}

void StopTimers() {
  THintState& S = State();
  StopLayerTimer(S.Timer);
  StopLayerTimer(S.HideTimer);
  S.Timer = S.HideTimer = 0;
}

void CloseWindow() {
  THintState& S = State();
  if (S.Window) S.Window->ClosePopup(pcrClosed);
  S.HintControl = nullptr;
}

// The control whose hint applies at Control: itself or the nearest parent with a hint text.
TControl* HintSource(TControl* Control) {
  for (TControl* C = Control; C; C = C->Parent())
    if (!C->Hint().empty()) return C;
  return nullptr;
}

void StartTimer(Cardinal Delay) {
  THintState& S = State();
  StopLayerTimer(S.Timer);
  S.Timer = StartLayerTimer(Delay, [] {
    StopLayerTimer(State().Timer);
    State().Timer = 0;
    ActivateHint(State().CursorPos);
  });
}
}  // namespace

String GetShortHint(const String& Hint) {
  auto Bar = Hint.find(u'|');
  return Bar == String::npos ? Hint : Hint.substr(0, Bar);
}

String GetLongHint(const String& Hint) {
  auto Bar = Hint.find(u'|');
  return Bar == String::npos ? Hint : Hint.substr(Bar + 1);
}

Cardinal HintPause() { return State().Pause; }
void SetHintPause(Cardinal Value) { State().Pause = Value; }
Cardinal HintShortPause() { return State().ShortPause; }
void SetHintShortPause(Cardinal Value) { State().ShortPause = Value; }
Cardinal HintHidePause() { return State().HidePause; }
void SetHintHidePause(Cardinal Value) { State().HidePause = Value; }
bool ShowHints() { return State().Show; }
void SetShowHints(bool Value) {
  State().Show = Value;
  if (!Value) HideHint();
}
void SetOnShowHint(TShowHintEvent Value) { State().OnShowHint = std::move(Value); }

THintWindow* ShownHintWindow() {
  THintState& S = State();
  return S.Window && S.Window->PoppedUp() ? S.Window : nullptr;
}

String ShownHintText() {
  THintWindow* W = ShownHintWindow();
  return W ? W->Caption() : String();
}

bool ControlShowsHint(const TControl* Control) {
  for (const TControl* C = Control; C; C = C->Parent())
    if (C->ShowHint()) return true;
  return false;
}

void HideHint() {
  THintState& S = State();
  StopTimers();
  CloseWindow();
  S.Active = false;
}

void ActivateHint(const TPoint& CursorPos) {
  THintState& S = State();
  S.CursorPos = CursorPos;
  // The form's own record of the control under the pointer: it forgets controls that go away.
  auto* Form = dynamic_cast<TCustomForm*>(FindControl(S.MouseHandle));
  TControl* Under = Form ? Form->MouseControl() : nullptr;
  S.MouseControl = Under;
  TControl* Source = HintSource(Under);
  if (!S.Show || !Source || !ControlShowsHint(Source)) {
    HideHint();
    return;
  }
  THintInfo Info;
  Info.HintControl = Source;
  Info.HintPos = {CursorPos.X, CursorPos.Y + 20};  // below the pointer
  Info.HintMaxWidth = 300;
  Info.HintColor = clInfoBk;
  Info.CursorPos = Source->ScreenToClient(CursorPos);
  Info.CursorRect = Source->ClientRect();
  Info.HideTimeout = static_cast<Integer>(S.HidePause);
  Info.HintStr = GetShortHint(Source->Hint());
  TCMHintShow M{.HintInfo = &Info};
  bool CanShow = Source->Perform(M) == 0;
  if (CanShow && S.OnShowHint) S.OnShowHint(Info.HintStr, CanShow, Info);
  if (!CanShow || Info.HintStr.empty()) {
    CloseWindow();
    S.Active = false;
    return;
  }
  if (!S.Window) S.Window = new THintWindow(nullptr);
  S.Window->SetColor(Info.HintColor);
  TRect R = S.Window->CalcHintRect(Info.HintMaxWidth, Info.HintStr);
  OffsetRect(R, Info.HintPos.X, Info.HintPos.Y);
  S.Window->ActivateHint(R, Info.HintStr);
  S.HintControl = Source;
  S.Active = true;
  StopLayerTimer(S.HideTimer);
  S.HideTimer = 0;
  if (Info.HideTimeout > 0)
    S.HideTimer = StartLayerTimer(static_cast<Cardinal>(Info.HideTimeout), [] { HideHint(); });
  if (Info.ReshowTimeout > 0) StartTimer(static_cast<Cardinal>(Info.ReshowTimeout));
}

void HintMouseMessage(Cardinal Msg, TControl* Target, const TPoint& ScreenPos) {
  THintState& S = State();
  if (Msg != WM_MOUSEMOVE) {
    // A press (or release) ends the hint; the pointer must rest again.
    HideHint();
    return;
  }
  TControl* Old = S.MouseControl;
  S.MouseControl = Target;
  TCustomForm* F = Target ? GetParentForm(Target) : nullptr;
  S.MouseHandle = F ? F->Handle() : 0;
  S.CursorPos = ScreenPos;
  if (Target == Old && (S.Timer || S.Active)) return;
  if (S.Active) {
    // Moving on while a hint shows: the next one comes quickly (or none).
    CloseWindow();
    if (HintSource(Target) && ControlShowsHint(HintSource(Target))) {
      StartTimer(S.ShortPause);
    } else {
      StopTimers();
      S.Active = false;
    }
    return;
  }
  StartTimer(S.Pause);
}

void HintKeyPressed() {
  if (State().Active || State().Timer) HideHint();
}

// ---------------------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent* AOwner) : TPopupWindow(AOwner) {
  SetTakesCapture(false);
  SetColor(clInfoBk);
}

TRect THintWindow::CalcHintRect(Integer MaxWidth, const String& Hint) {
  TCanvas* C = Canvas();
  C->SetFont(Font());
  TRect R{0, 0, MaxWidth, 0};
  DrawText(C, Hint, -1, R, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  // Room for the text's margins and the frame.
  R.Right += 6;
  R.Bottom += 2;
  R.Right += 2;
  R.Bottom += 2;
  return R;
}

void THintWindow::ActivateHint(const TRect& Rect, const String& Hint) {
  SetCaption(Hint);
  SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  Popup(Rect.Left, Rect.Top);
  Invalidate();
}

void THintWindow::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  C->Brush()->SetColor(Color());
  C->FillRect(R);
  C->Brush()->SetColor(clBlack);
  C->FrameRect(R);
  C->Brush()->SetStyle(bsClear);
  C->SetFont(Font());
  C->Font()->SetColor(clInfoText);
  R.Left += 3;
  R.Top += 2;
  DrawText(C, Caption(), -1, R, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  C->Brush()->SetStyle(bsSolid);
}

namespace {
// The hint window follows the pointer over the forms and hides on a key (Forms.h).
void StartHints() {
  FormHostHooks().HintMouseMessage = &HintMouseMessage;
  FormHostHooks().HintKeyPressed = &HintKeyPressed;
}
TUnitRegistration HintsUnit{"Hints", {"Forms"}, &StartHints, nullptr};
}  // namespace

// Named by the layer's link options, so that every program of the layer has the hints though
// nothing below this floor names them (platform/vcl/CMakeLists.txt).
extern "C" const int MorveltHintsUnit = 1;
