/*
 * Keeps the pressed look of a push-type control in step with its mouse and Space-key messages, and
 * redraws through the supplied callback only when the pressed state actually flips. MouseDown and
 * KeyDown arm separate flags, MouseUp and KeyUp report whether their own press completed, and
 * Cancel clears both flags.
 */
#include "PressTracking.h"

void TPressTracker::SetPressed(bool Value) {
  if (Value == FPressed) return;
  FPressed = Value;
  FRedraw();
}

bool TPressTracker::MouseDown() {
  if (FControl->CanFocus() && !FControl->Focused()) FControl->SetFocus();
  // The focus can stay elsewhere when an exit handler refuses it; then nothing is armed.
  if (!FControl->Focused()) return false;
  FMouseDown = true;
  SetPressed(true);
  return true;
}

void TPressTracker::MouseMove(const TWMMouse& M) {
  if (FMouseDown) SetPressed(Inside(M));
}

bool TPressTracker::MouseUp() {
  // Dragging off the control clears FPressed through MouseMove, so a release outside reports
  // false.
  const bool WasPressed = FMouseDown && FPressed;
  FMouseDown = false;
  SetPressed(false);
  return WasPressed;
}

bool TPressTracker::Inside(const TWMMouse& M) const {
  return FControl->ClientRect().Contains({M.XPos, M.YPos});
}

void TPressTracker::KeyDown(Word Key) {
  if (Key != VK_SPACE) return;
  FSpaceDown = true;
  SetPressed(true);
}

bool TPressTracker::KeyUp(Word Key) {
  if (Key != VK_SPACE || !FSpaceDown) return false;
  FSpaceDown = false;
  SetPressed(false);
  return true;
}

void TPressTracker::Cancel() {
  FMouseDown = false;
  FSpaceDown = false;
  SetPressed(false);
}

void TPressTracker::FocusLost() {
  // Skips SetPressed, so FRedraw is not called; FMouseDown stays set, so a held mouse button shows
  // pressed again on the next move over the control.
  FSpaceDown = false;
  FPressed = false;
}
