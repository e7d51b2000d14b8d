// Forms, the application object and the screen.
//
// A form is a top-level window. It keeps a backing image of its client area: every canvas of
// the form and of its controls draws into that image (during a paint or at any other time), and
// the Qt window only shows it. Invalidated areas are repainted from the message loop, or at
// once by Update/Repaint.
//
// Qt's input reaches the form's window and is translated into key and mouse messages for the
// focused control or the control under the mouse; tests drive the same road with the Simulate…
// calls. Under the offscreen platform nothing is shown and everything else works the same;
// SaveFormToPng writes what the form looks like, frame and caption included.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ControlHost.h"
#include "Controls.h"

class QImage;
class QPainter;
class QWidget;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
MORVELT_ENUM_NAMES(TFormBorderStyle, u"bsNone", u"bsSingle", u"bsSizeable", u"bsDialog",
                   u"bsToolWindow", u"bsSizeToolWin")
// A stay-on-top form asks the window system to keep its window above the normal ones.
enum TFormStyle { fsNormal, fsStayOnTop };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon, 8>;
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = Set<TFormStateItem, 8>;

using TCloseEvent = TEvent<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TEvent<void(TObject* Sender, bool& CanClose)>;
using TExceptionEvent = TEvent<void(TObject* Sender, Exception* E)>;
using TIdleEvent = TEvent<void(TObject* Sender, bool& Done)>;
// A hook on the application window's messages: true when it handled the message.
using TWindowHook = TEvent<bool(TMessage& Message)>;
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TFormHost;
// A filter that sees the keys of the program's windows before anything else (a menu's
// tracking loop); true takes the key. Empty: none.
using TKeyFilter = TEvent<bool(bool Press, Word Key, Char Ch, TShiftState Shift)>;
void SetKeyFilter(TKeyFilter Filter);

class TApplicationWindow;
class TMainMenu;

// What the forms ask of the floors above them: the menu bar (menus/) and the hint window
// (stdctrls/). Those floors fill the entries in when their units start; an empty entry means the
// floor is not in the program, so there is no menu bar to show and no hint to follow.
struct TFormHostHooks {
  // The main menu as a component (its free notification tells the form it went away).
  TComponent* (*MenuComponent)(TMainMenu* Menu) = nullptr;
  // The form showing Menu's bar, and the form that is to show it (nullptr: none any more).
  TCustomForm* (*MenuBarForm)(TMainMenu* Menu) = nullptr;
  void (*SetMenuBarForm)(TMainMenu* Menu, TCustomForm* Form) = nullptr;
  // The bar as drawn now, Width pixels wide.
  const TBitmap* (*MenuBarImage)(TMainMenu* Menu, Integer Width) = nullptr;
  // SC_KEYMENU for Form (Ch: the Alt+letter, 0 for Alt or F10 alone); true when taken.
  bool (*MenuKeySysCommand)(TCustomForm* Form, Char Ch) = nullptr;
  // The mouse on Form's bar, and every window's mouse while a bar is tracked; true when taken.
  bool (*MenuBarMouse)(TCustomForm* Form, Cardinal Msg, TPoint P) = nullptr;
  // Ends the tracking of a bar without an open menu.
  void (*CancelMenuTracking)() = nullptr;
  // A key press goes by (Alt pressed and released alone opens the bar).
  void (*NoteKeyPress)(Word Key) = nullptr;
  // The hint window follows the pointer over the forms; a key press hides it.
  void (*HintMouseMessage)(Cardinal Msg, TControl* Target, const TPoint& ScreenPos) = nullptr;
  void (*HintKeyPressed)() = nullptr;
};
TFormHostHooks& FormHostHooks();

// A form is the host of the controls on it (IControlHost): they draw into its backing image and
// take their focus and keys from it.
class TCustomForm : public TWinControl, public IControlHost {
  MORVELT_CLASS(TCustomForm, TWinControl)
public:
  // An empty form (no design resource): hidden, 320 x 240, sizeable, the default font.
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;
  // A pop-up window (TPopupWindow): never activated, not in Screen->Forms.
  bool IsPopup() const { return FIsPopup; }
  void BeforeDestruction() override;
  // Fires OnCreate once (an exception from it goes to the application's display);
  // TApplication::CreateForm calls it after construction.
  void AfterConstruction();

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  void SetBorderIcons(TBorderIcons Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TFormState FormState() const { return FFormState; }
  bool KeyPreview() const override { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  const String& HelpFile() const { return FHelpFile; }
  void SetHelpFile(const String& Value) { FHelpFile = Value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) override { FModalResult = Value; }
  TCanvas* Canvas() const { return FCanvas.get(); }
  // Normal, minimised or maximised; applied to the window when it is shown.
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);

  // Non-client sizes for the border style: frame on each side and caption height.
  Integer FrameWidth() const;
  Integer CaptionHeight() const;
  // The menu bar between the caption and the client area (Menus.h); the client area keeps its
  // size when it comes or goes, the window grows or shrinks around it.
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);
  // The bar's height (SM_CYMENU with a menu, 0 without).
  Integer MenuBarHeight() const;
  // The bar's items or state changed: it is drawn again.
  void MenuBarChanged();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  TPoint FormClientOrigin() const override { return {0, 0}; }
  IControlHost* OwnHost() const override { return const_cast<TCustomForm*>(this); }
  TCustomForm* HostForm() override { return this; }
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

  // Focus inside the form.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  TWinControl* FocusedControl() const override { return FFocusedControl; }
  // Moves the focus to Control: exit handlers of the controls left (innermost first), then
  // enter handlers of the controls entered. An exit handler that raises keeps the focus where
  // it was; the exception goes on to the caller.
  void FocusControl(TWinControl* Control) override;
  bool SetFocusedControl(TWinControl* Control);
  // A form takes the focus by being activated: its focused control keeps it (no exit, no
  // kill-focus); an active form has it already. Raises for a hidden, disabled or blocked form.
  void SetFocus() override;
  // True while this is the screen's active form (Screen->ActiveForm()).
  bool Active() const override;
  // False while a modal form of another window blocks this one: it takes no input and no
  // focus. Apart from Enabled: the form's own state and its controls' look stay as they are.
  bool WindowEnabled() const override { return FWindowEnabled; }

  // Showing.
  void Show();
  void Hide();
  // Shows the form and runs a message loop until ModalResult is set; hides it and returns
  // ModalResult.
  virtual TModalResult ShowModal();
  void Close();
  bool CloseQuery();
  // Frees the form from the message loop, after the current handler; a modal form ends its
  // modal loop (mrCancel unless a result was set) and is freed after it.
  void Release();

  // The backing image of the client area and its repainting.
  QImage* BackingImage() const override;
  void InvalidateFormRect(const TRect& R) override;
  // Repaints what is invalid now.
  void FlushPaint() override;
  // Moves the pixels of Area (form-client coordinates) by DX, DY and invalidates the strip that
  // the move exposed (all of Area when part of it waits for a paint, or the move is as large).
  void ScrollBacking(const TRect& Area, Integer DX, Integer DY) override;
  // Pixels of the backing image changed outside a paint; the window shows them.
  void BackingChanged(const TRect& ImageRect) override;
  // The form drawn as the screen would show it: frame, caption, menu bar and client area.
  bool RenderWindow(QImage& Result);
  // Draws the menu bar with its top-left corner at Origin of P's device (nothing without one).
  void PaintMenuBar(QPainter& P, TPoint Origin);
  // The Qt window, once the handle exists.
  QWidget* Window() const;

  // Synthetic input for tests, through the same translation as the window's events.
  void SimulateKeyDown(Word Key, TShiftState Shift = {});
  void SimulateKeyUp(Word Key, TShiftState Shift = {});
  // Press and release.
  void SimulateKey(Word Key, TShiftState Shift = {});
  // Mouse events at a point of Control's client area.
  void SimulateMouseDown(TControl* Control, Integer X, Integer Y, TMouseButton Button = mbLeft,
                         bool Double = false);
  void SimulateMouseUp(TControl* Control, Integer X, Integer Y, TMouseButton Button = mbLeft);
  void SimulateClick(TControl* Control, Integer X = 2, Integer Y = 2);
  // The window manager's close request (the close box, Alt+F4).
  void SimulateCloseRequest();

  MORVELT_EVENT(TNotifyEvent, OnCreate)
  MORVELT_EVENT(TNotifyEvent, OnDestroy)
  MORVELT_EVENT(TNotifyEvent, OnShow)
  MORVELT_EVENT(TNotifyEvent, OnHide)
  MORVELT_EVENT(TNotifyEvent, OnActivate)
  MORVELT_EVENT(TNotifyEvent, OnDeactivate)
  MORVELT_EVENT(TNotifyEvent, OnPaint)
  MORVELT_EVENT(TCloseQueryEvent, OnCloseQuery)
  MORVELT_EVENT(TCloseEvent, OnClose)

  // Called by the framework: a control leaves the form (removed, hidden, disabled or
  // destroyed); the focus forgets it without exit handlers.
  void ControlRemoved(TControl* Control) override;
  // The window's translated input (framework use).
  void HandleKeyEvent(bool Press, Word Key, Char Ch, TShiftState Shift);
  void HandleMouseEvent(Cardinal Msg, TPoint ClientPos, TShiftState Shift);
  void HandleMouseLeave();
  void HandleCloseRequest();
  // Qt's activation of the window (true) or the application losing it (false).
  void HandleActivation(bool Activated);
  void HandleMouseWheel(Integer Delta, TPoint ClientPos, TShiftState Shift);
  void HandleCommittedText(const String& Text);
  // Runs a window the layer does not own (a dialog of the toolkit) modally, with the bookkeeping
  // of ShowModal: the mouse capture is cancelled, every form is blocked for the call, and the
  // form active before comes back silently afterwards (no OnActivate).
  static void RunForeignModal(const std::function<void()>& Run);
  // The control under the pointer (nullptr when none or it went away).
  TControl* MouseControl() const { return FMouseControl; }
  // Shows a cursor on the form's window (the control under the pointer chose it).
  void SetWindowCursor(TCursor Cursor) override;
  // The window's geometry on the screen (the menu bar and the client area) changed.
  void HandleWindowGeometry(Integer WindowLeft, Integer WindowTop, Integer W, Integer H);

  friend class TWinControl;
  friend class TApplication;

protected:
  TCustomForm(TComponent* AOwner, bool Popup);
  // The deepest enabled, visible control at P (client coordinates); the form itself when none.
  TControl* ControlAtFormPos(TPoint P);
  // Non-client hit testing of child windows (NonClientMouse.cpp): true when the event went to
  // a window's non-client area (a caption or border drag); a transparent window hands Target
  // to the control beneath it.
  bool NonClientMouse(Cardinal Msg, TPoint P, bool Press, TControl*& Target);
  virtual void Paint();
  void PaintWindow() override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void DoShow();
  virtual void DoHide();
  virtual void Activate();
  virtual void Deactivate();
  virtual void DoClose(TCloseAction& Action);

  TNotifyEvent FOnCreate;
  TNotifyEvent FOnDestroy;
  TNotifyEvent FOnShow;
  TNotifyEvent FOnHide;
  TNotifyEvent FOnActivate;
  TNotifyEvent FOnDeactivate;
  TNotifyEvent FOnPaint;
  TCloseQueryEvent FOnCloseQuery;
  TCloseEvent FOnClose;

  void Dispatch(TMessage& Message) override;
  virtual void WMClose(TMessage& Message);
  // SC_KEYMENU goes to the menu bar.
  virtual void WMSysCommand(TMessage& Message);
  virtual void CMActivate(TMessage& Message);
  virtual void CMDeactivate(TMessage& Message);
  virtual void CMRelease(TMessage& Message);
  // Moves the focus like Tab (WParam 0) or Shift+Tab (WParam non-zero); with LParam's low word
  // set, WParam is the handle of the control to focus. No CM_DIALOGKEY on the way.
  virtual void WMNextDlgCtl(TWMNextDlgCtl& Message);
  void CMDialogKey(TWMKey& Message) override;
  void CMShowingChanged(TMessage& Message) override;
  void CMTextChanged(TCMTextChanged& Message) override;

private:
  void PlaceForShow();
  void SyncWindow();
  void ResizeBacking();
  void SchedulePaint();
  void RouteMouse(Cardinal Msg, TControl* Target, TPoint FormPos, WPARAM Keys);
  // Makes New the active form. The old one's focused control gets WM_KILLFOCUS and the old
  // form CM_DEACTIVATE; the new one CM_ACTIVATE when Announce is set (a real switch, not the
  // silent return from a modal form) and its focused control WM_SETFOCUS.
  static void SwitchActiveForm(TCustomForm* New, bool Announce);
  void EndModal(TCustomForm* SavedActive, const std::vector<TCustomForm*>& Blocked,
                TCursor SavedCursor);

  TFormBorderStyle FBorderStyle = bsSizeable;
  TFormStyle FFormStyle = fsNormal;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDesigned;
  TFormState FFormState;
  bool FKeyPreview = false;
  String FHelpFile;
  TModalResult FModalResult = mrNone;
  bool FCreated = false;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  std::unique_ptr<TControlCanvas> FCanvas;
  std::unique_ptr<QImage> FBacking;
  TRect FDirty;
  bool FPaintScheduled = false;
  // While a flush paints, the pixels its drawing calls change are gathered here and the window
  // is told once at the end (telling it per call cost more than many of the calls).
  bool FFlushing = false;
  TRect FFlushTouched;
  TFormHost* FHost = nullptr;
  TControl* FMouseControl = nullptr;
  bool FReleasing = false;
  bool FReleaseAfterModal = false;
  bool FWindowEnabled = true;
  bool FIsPopup = false;
  TWindowState FWindowState = wsNormal;
  TMainMenu* FMenu = nullptr;
  // The character of the key being pressed, until WM_CHAR takes it (0 once removed).
  static Char GPendingChar;
  friend bool RemovePendingChar();
};

class TForm : public TCustomForm {
  MORVELT_CLASS(TForm, TCustomForm)
public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// Which window a modal form or dialog belongs to: the application's (pmNone), or the form active
// when it opens (pmAuto, pmExplicit).
enum TPopupMode { pmNone, pmAuto, pmExplicit };

class TApplication : public TComponent {
  MORVELT_CLASS(TApplication, TComponent)
public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  void Initialize();
  // The title: the executable's name without extension until set.
  String Title() const;
  void SetTitle(const String& Value);
  TPopupMode ModalPopupMode() const { return FModalPopupMode; }
  void SetModalPopupMode(TPopupMode Value) { FModalPopupMode = Value; }
  // The window a dialog opened now belongs to: the active form's with ModalPopupMode on and a
  // form active, else the application's own window.
  HWND ModalPopupOwner();
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }
  TCustomForm* MainForm() const { return FMainForm; }
  String ExeName() const;
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value) { FBiDiMode = Value; }
  const String& HelpFile() const { return FHelpFile; }
  void SetHelpFile(const String& Value) { FHelpFile = Value; }
  // Opens the help for a context: without a help file there is nothing to open (false).
  bool HelpContext(Integer Context);

  // Creates a form owned by the application; the first form created becomes the main form once
  // its OnCreate has run (a dialog its OnCreate shows centres on the screen).
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = new T(this);
    AddCreatedForm(Reference);
  }
  // Shows the main form and runs the message loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Every loop also runs what other threads posted to the GUI thread's home queue.
  // Handles what is waiting and returns.
  void ProcessMessages();
  // Waits for at least one event and handles what is waiting.
  void HandleMessage();
  // True while the program has the input focus of the desktop (one of its windows is active).
  bool Active() const { return FActive; }
  // The application's own hidden window: messages posted to it (from any thread, e.g.
  // WM_ENTERIDLE) go to the hooks of HookMainWindow, newest first, until one handles them.
  HWND Handle();
  void HookMainWindow(const TWindowHook& Hook);
  void UnhookMainWindow(const TWindowHook& Hook);
  // Runs OnIdle (Done defaults to true); the loop waits for events only when Done stays true.
  void DoIdle(bool& Done);
  MORVELT_EVENT(TIdleEvent, OnIdle)
  // Inside a catch block: passes the exception being handled to OnException or ShowException
  // (nothing for EAbort).
  void HandleException(TObject* Sender);
  void ShowException(Exception* E);
  // A simple message box with the given MB_ flags; returns the ID of the button pressed.
  Integer MessageBox(const String& Text, const String& Caption, UINT Flags);

  MORVELT_EVENT(TExceptionEvent, OnException)

private:
  void AddCreatedForm(TCustomForm* Form);

  String FTitle;
  bool FTitleSet = false;
  bool FMainFormOnTaskBar = false;
  TPopupMode FModalPopupMode = pmNone;
  TCustomForm* FMainForm = nullptr;
  TCustomForm* FFirstForm = nullptr;  // the first form while its OnCreate runs
  TBiDiMode FBiDiMode = bdLeftToRight;
  String FHelpFile;
  bool FTerminated = false;
  bool FRunning = false;
  bool FActive = true;
  TExceptionEvent FOnException;
  TIdleEvent FOnIdle;
  std::vector<TWindowHook> FWindowHooks;
  TApplicationWindow* FWindow = nullptr;
  friend class TApplicationWindow;
  friend class TCustomForm;
  friend void ResetApplication();
};

// The pointer's position on the screen.
bool GetCursorPos(TPoint& Point);

// True for a form shown maximised.
bool IsZoomed(HWND Wnd);

constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
               MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10,
               MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
               MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40;

class TScreen : public TComponent {
  MORVELT_CLASS(TScreen, TComponent)
public:
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;
  Integer Width() const { return GetSystemMetrics(SM_CXSCREEN); }
  Integer Height() const { return GetSystemMetrics(SM_CYSCREEN); }
  Integer PixelsPerInch() const { return ScreenPixelsPerInch; }
  // The primary screen, and the part of it that windows may cover (without panels and docks).
  TRect DesktopRect() const;
  TRect WorkAreaRect() const;
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  TCustomForm* ActiveForm() const { return FActiveForm; }
  TWinControl* ActiveControl() const;
  // The forms in screen order: the active form first, then the one active before it...;
  // forms never active yet follow in the order they were made.
  Integer FormCount() const { return static_cast<Integer>(FForms.size()); }
  TCustomForm* Forms(Integer Index) const { return FForms.at(Index); }
  // The message font of the non-client metrics (the dialogs' font).
  TFont* MessageFont() const { return FMessageFont.get(); }
  // The icon titles' font: the font of controls with DesktopFont.
  TFont* IconFont() const { return FIconFont.get(); }

private:
  friend class TCustomForm;
  TCursor FCursor = crDefault;
  TCustomForm* FActiveForm = nullptr;
  std::vector<TCustomForm*> FForms;
  std::unique_ptr<TFont> FMessageFont;
  std::unique_ptr<TFont> FIconFont;
};

extern TApplication* Application;
extern TScreen* Screen;

// Inside a key-down handler: drops the character the key would type next (its WM_CHAR never
// comes); false when there was none.
bool RemovePendingChar();

// Writes the form as the screen would show it (frame, caption, client area) to a PNG file,
// creating the folder; false when it cannot be written.
bool SaveFormToPng(TCustomForm* Form, const String& FileName);

// Framework use: forgets a control that is being destroyed (mouse tracking, capture).
void NotifyControlDestroyed(TControl* Control);
