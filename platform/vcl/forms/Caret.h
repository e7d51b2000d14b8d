// The caret: one for the program, owned by one window, as the window system keeps it.
//
// CreateCaret gives a window a caret of Width x Height pixels (0 takes the width of a window
// border, 1 px; a height of 0 takes the border height) and replaces any caret the program had,
// whichever window owned it; the new caret is hidden. Hiding counts: ShowCaret undoes one
// HideCaret and the caret shows when every hide was undone (a shown caret stays shown). Show,
// hide and SetCaretPos answer false when the window does not own the caret or there is none.
// The caret goes with its window's handle.
//
// The caret is not stored in the backing image: the window shows it by inverting the pixels
// under it on top of the image (the form's RenderWindow does the same), so painting under it
// never has to hide it first. It blinks every GetCaretBlinkTime() milliseconds on the layer's
// timers; showing it or moving it starts a fresh "on" phase.
#pragma once

#include "Controls.h"

class TCustomForm;

// HBITMAP of CreateCaret: 0 for a solid caret (the only shape the layer draws; a bitmap handle
// is taken as solid too).
using HBITMAP = std::intptr_t;

bool CreateCaret(HWND Wnd, HBITMAP Bitmap, Integer Width, Integer Height);
bool DestroyCaret();
// The position in the owner's client coordinates.
bool SetCaretPos(Integer X, Integer Y);
bool GetCaretPos(TPoint& Point);
// Wnd 0 means "whichever window owns it".
bool ShowCaret(HWND Wnd);
bool HideCaret(HWND Wnd);
UINT GetCaretBlinkTime();
bool SetCaretBlinkTime(UINT Milliseconds);

// The window owning the caret (0 for none).
HWND CaretOwner();
// Where the caret is drawn on Form right now (form-client coordinates, clipped to where its
// window can be seen); empty when there is no caret on Form, it is hidden or in the off phase.
TRect CaretDrawRect(const TCustomForm* Form);
// Framework use: the handle of a window goes away (its caret with it).
void CaretWindowDestroyed(HWND Wnd);
