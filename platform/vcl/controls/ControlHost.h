// What the control base asks of the floors above it, and how they answer.
//
// A control draws into, and takes its focus and keys from, the top-level window its tree hangs
// from: a form or a pop-up (forms/). The base reaches that window only through IControlHost,
// which the form fills in; TControl::Host finds it at the root of the tree.
//
// Besides, the base opens context menus and asks the menus for short cuts and for the keys left
// over (menus/), closes the pop-ups when the capture is cancelled, tells the mouse tracking that
// a control went away and takes the desktop's icon font, and tells the caret that a window went
// away (forms/). For these the floors above fill in ControlHostHooks() when
// their unit starts. An empty entry means that the floor is not in the program, so nothing of
// it can be open or pending: the base then does without it.
#pragma once

#include "Controls.h"

class QImage;

class IControlHost {
public:
  // The window as a form (GetParentForm).
  virtual TCustomForm* HostForm() = 0;

  // The backing image of its client area, and its repainting.
  virtual QImage* BackingImage() const = 0;
  virtual void InvalidateFormRect(const TRect& R) = 0;
  virtual void FlushPaint() = 0;
  virtual void ScrollBacking(const TRect& Area, Integer DX, Integer DY) = 0;
  virtual void BackingChanged(const TRect& ImageRect) = 0;
  // The cursor the control under the pointer chose.
  virtual void SetWindowCursor(TCursor Cursor) = 0;

  // Focus and keys. WindowEnabled is false while a modal form of another window blocks it.
  virtual bool WindowEnabled() const = 0;
  virtual bool Active() const = 0;
  virtual TWinControl* FocusedControl() const = 0;
  virtual void FocusControl(TWinControl* Control) = 0;
  // A control leaves the window (removed, hidden, disabled or destroyed).
  virtual void ControlRemoved(TControl* Control) = 0;
  virtual bool KeyPreview() const = 0;
  virtual void SetModalResult(TModalResult Value) = 0;

protected:
  ~IControlHost() = default;
};

struct TControlHostHooks {
  // menus/: opens Menu at P (screen coordinates) for Control when it opens on its own
  // (AutoPopup); false when it did not open.
  bool (*PopupContextMenu)(TPopupMenu* Menu, TControl* Control, TPoint P) = nullptr;
  // menus/: the menu as a component (its free notification tells the control it went away).
  TComponent* (*MenuComponent)(TPopupMenu* Menu) = nullptr;
  // menus/: a short cut of the menus and action lists around Control takes the key.
  bool (*IsMenuKey)(TWinControl* Control, TWMKey& Message) = nullptr;
  // menus/: Alt alone, F10 and Alt+letter left to the default go to the form's menu bar; true
  // when taken.
  bool (*MenuDefaultKey)(TWinControl* Control, TMessage& Message) = nullptr;
  // forms/: closes every open pop-up (the capture is cancelled).
  void (*CancelPopups)() = nullptr;
  // forms/: where the capture goes when Control gives it back: the capturing pop-up holding
  // Control; nullptr for none.
  TControl* (*PopupCaptureFallback)(const TControl* Control) = nullptr;
  // forms/: a control is being destroyed (the mouse tracking forgets it).
  void (*ControlDestroyed)(TControl* Control) = nullptr;
  // forms/: the font of controls with DesktopFont; nullptr while there is no screen.
  TFont* (*DesktopIconFont)() = nullptr;
  // forms/: a window's handle goes away (and the caret with it); set with the first caret.
  void (*WindowDestroyed)(HWND Wnd) = nullptr;
};

TControlHostHooks& ControlHostHooks();
