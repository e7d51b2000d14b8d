// Pop-up windows: the top-level windows of drop-down lists, calendars, menus and hints.
//
// A pop-up has a host window and a backing image like a form, but it is not a form of the
// program: it is never activated (Screen->ActiveForm and the keyboard focus stay with the form
// that opened it, whose focused control keeps getting the keys), it is not in Screen->Forms and
// a modal loop does not block it. While a pop-up that takes the capture is open, the mouse of
// every window of the program goes to it; a press outside it closes it (and goes no further),
// as do losing the capture, CancelCapture (a modal form, an error box), the program losing the
// desktop's focus and a switch of the active form. A pop-up without capture (a hint) closes on
// any press in another window, which then goes on as usual.
#pragma once

#include "Forms.h"

enum TPopupCloseReason {
  pcrClosed,        // ClosePopup from the program
  pcrPressOutside,  // a press outside the pop-up
  pcrCaptureLost,   // another control took the mouse capture
  pcrCancelMode,    // CancelCapture: a modal form or an error box takes over the input
  pcrDeactivated    // the program lost the desktop's focus or another form became active
};

class TPopupWindow;
using TPopupCloseEvent = TEvent<void(TObject* Sender, TPopupCloseReason Reason)>;

class TPopupWindow : public TCustomForm {
  MORVELT_CLASS(TPopupWindow, TCustomForm)
public:
  // Hidden, no border, 100 x 100, window colour.
  explicit TPopupWindow(TComponent* AOwner);
  ~TPopupWindow() override;

  // Shows the pop-up with its top-left corner at X, Y (screen coordinates) and, with
  // TakesCapture, takes the mouse capture.
  void Popup(Integer X, Integer Y);
  // Closes it (hides it, gives back the capture, fires OnCloseUp); nothing when it is closed.
  void ClosePopup(TPopupCloseReason Reason = pcrClosed);
  bool PoppedUp() const { return FPoppedUp; }
  bool TakesCapture() const { return FTakesCapture; }
  void SetTakesCapture(bool Value) { FTakesCapture = Value; }

  MORVELT_EVENT(TPopupCloseEvent, OnCloseUp)

protected:
  // The mouse while the pop-up holds the capture: a press outside closes it, the rest goes to
  // the control under the pointer inside it.
  void WndProc(TMessage& Message) override;

private:
  bool Within(const TControl* C) const;
  bool FPoppedUp = false;
  bool FTakesCapture = true;
  TPopupCloseEvent FOnCloseUp;
};

// The pop-ups open now, oldest first.
std::vector<TPopupWindow*> OpenPopups();
// Closes every open pop-up, newest first.
void ClosePopups(TPopupCloseReason Reason);
// Framework use: a press in Form closes the pop-ups without capture that are not Form.
void ClosePopupsForPress(const TCustomForm* Form);
// Framework use: true for the button release of the press that closed a pop-up (it is dropped).
bool TakeSwallowedRelease(Cardinal Msg);
// Framework use: where the capture goes back to when Control releases it (the capturing pop-up
// that holds Control; nullptr for none).
TControl* PopupCaptureFallback(const TControl* Control);
