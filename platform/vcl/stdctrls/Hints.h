// Hints: the pop-up text shown when the pointer rests on a control with a hint.
//
// The pointer resting HintPause milliseconds on a control starts a hint: the control (or the
// nearest parent) with a hint text is asked with CM_HINTSHOW (a THintInfo it may change; a
// non-zero result means no hint), then OnShowHint; the text before a '|' shows in a hint window
// (a pop-up that never takes the mouse: info colours, black frame, wrapped text) under the
// pointer, for HintHidePause milliseconds or until the pointer leaves the control, a press, a
// key or HideHint. Moving on to another control while a hint shows reshows after HintShortPause.
// A control shows hints when its ShowHint or that of a parent is on (the parent's setting is
// inherited, as with ParentShowHint on). The delays
// run on the layer's timers, so tests step them with their own tick source.
#pragma once

#include "PopupWindow.h"

// THintInfo and the CM_HINTSHOW record TCMHintShow are in Messages.h.

using TShowHintEvent = TEvent<void(String& HintStr, bool& CanShow, THintInfo& HintInfo)>;

class THintWindow : public TPopupWindow {
  MORVELT_CLASS(THintWindow, TPopupWindow)
public:
  explicit THintWindow(TComponent* AOwner);
  // The window's size for a text wrapped at MaxWidth.
  virtual TRect CalcHintRect(Integer MaxWidth, const String& Hint);
  // Shows the text in Rect (screen coordinates).
  virtual void ActivateHint(const TRect& Rect, const String& Hint);

protected:
  void Paint() override;
};

// The text before the first '|'.
String GetShortHint(const String& Hint);
String GetLongHint(const String& Hint);

// The program's hint settings and state.
Cardinal HintPause();
void SetHintPause(Cardinal Value);
Cardinal HintShortPause();
void SetHintShortPause(Cardinal Value);
Cardinal HintHidePause();
void SetHintHidePause(Cardinal Value);
bool ShowHints();
void SetShowHints(bool Value);
void SetOnShowHint(TShowHintEvent Value);
// Hides the hint now; the next one waits for the pointer to rest again.
void HideHint();
// Shows the hint for the control under CursorPos (screen) at once.
void ActivateHint(const TPoint& CursorPos);
// The hint window while a hint shows (nullptr otherwise) and its text.
THintWindow* ShownHintWindow();
String ShownHintText();
// Whether a control shows hints (its ShowHint or a parent's).
bool ControlShowsHint(const TControl* Control);
// Framework use: the forms report the mouse messages and the control under the pointer.
void HintMouseMessage(Cardinal Msg, TControl* Target, const TPoint& ScreenPos);
// Framework use: a key was pressed.
void HintKeyPressed();
