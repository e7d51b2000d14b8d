// The press of a push-type control (the button, the check box): it shows pressed while the left
// mouse button, gone down on it, is held over it, or while Space is held; let go over it, or
// Space released, the control acts. The control forwards its messages here and calls its own
// base and action itself, so each keeps its order of base call, redraw and action.
#pragma once

#include <functional>

#include "Controls.h"

class TPressTracker {
public:
  // Redraw shows a change of the pressed state.
  TPressTracker(TWinControl* Control, std::function<void()> Redraw)
      : FControl(Control), FRedraw(std::move(Redraw)) {}

  bool Pressed() const { return FPressed; }
  void SetPressed(bool Value);

  // The left button went down: the control takes the focus first; false when an exit handler
  // kept it elsewhere (then nothing is pressed).
  bool MouseDown();
  void MouseMove(const TWMMouse& M);
  // The left button came up; true when it had pressed the control and still did.
  bool MouseUp();
  // Whether the pointer of M is over the control.
  bool Inside(const TWMMouse& M) const;
  void KeyDown(Word Key);
  // True when Space, pressed on the control, was let go.
  bool KeyUp(Word Key);
  // Capture taken away: nothing stays pressed.
  void Cancel();
  // The focus left: the press ends without a redraw (the focus change repaints).
  void FocusLost();

private:
  TWinControl* FControl;
  std::function<void()> FRedraw;
  bool FPressed = false;
  bool FMouseDown = false;
  bool FSpaceDown = false;
};
