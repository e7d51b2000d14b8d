// Window messages by number: the window system's WM_ messages, the framework's own CM_
// notifications and the CN_ messages reflected back to a control, and the message record.
#pragma once

#include <bit>
#include <cstddef>
#include <type_traits>

#include "WinTypes.h"

class TControl;

struct TMessage {
  Cardinal Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

constexpr Cardinal WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                   WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007,
                   WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C,
                   WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
                   WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
                   WM_SYSCOLORCHANGE = 0x0015, WM_SETTINGCHANGE = 0x001A, WM_SHOWWINDOW = 0x0018,
                   WM_CANCELMODE = 0x001F, WM_SETCURSOR = 0x0020, WM_GETMINMAXINFO = 0x0024,
                   WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_WINDOWPOSCHANGED = 0x0047,
                   WM_HELP = 0x0053, WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085,
                   WM_GETDLGCODE = 0x0087, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                   WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106,
                   WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
                   WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200,
                   WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                   WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
                   WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209,
                   WM_MOUSEWHEEL = 0x020A, WM_CAPTURECHANGED = 0x0215, WM_MOUSELEAVE = 0x02A3,
                   WM_THEMECHANGED = 0x031A, WM_USER = 0x0400, WM_APP = 0x8000;
constexpr Cardinal WM_CONTEXTMENU = 0x007B;
constexpr Cardinal WM_NEXTDLGCTL = 0x0028, WM_SETREDRAW = 0x000B, WM_ENTERIDLE = 0x0121;
// WM_SYSCOMMAND's command for the menu bar's keyboard (LParam: the accelerator, 0 for none).
constexpr WPARAM SC_KEYMENU = 0xF100;

// The framework's own notifications.
constexpr Cardinal CM_BASE = 0xB000;
constexpr Cardinal CM_ACTIVATE = CM_BASE + 0, CM_DEACTIVATE = CM_BASE + 1,
                   CM_GOTFOCUS = CM_BASE + 2, CM_LOSTFOCUS = CM_BASE + 3,
                   CM_CANCELMODE = CM_BASE + 4, CM_DIALOGKEY = CM_BASE + 5,
                   CM_DIALOGCHAR = CM_BASE + 6, CM_FOCUSCHANGED = CM_BASE + 7,
                   CM_PARENTFONTCHANGED = CM_BASE + 8, CM_PARENTCOLORCHANGED = CM_BASE + 9,
                   CM_HITTEST = CM_BASE + 10, CM_VISIBLECHANGED = CM_BASE + 11,
                   CM_ENABLEDCHANGED = CM_BASE + 12, CM_COLORCHANGED = CM_BASE + 13,
                   CM_FONTCHANGED = CM_BASE + 14, CM_CURSORCHANGED = CM_BASE + 15,
                   CM_CTL3DCHANGED = CM_BASE + 16, CM_PARENTCTL3DCHANGED = CM_BASE + 17,
                   CM_TEXTCHANGED = CM_BASE + 18, CM_MOUSEENTER = CM_BASE + 19,
                   CM_MOUSELEAVE = CM_BASE + 20, CM_BUTTONPRESSED = CM_BASE + 24,
                   CM_SHOWINGCHANGED = CM_BASE + 25, CM_ENTER = CM_BASE + 26,
                   CM_EXIT = CM_BASE + 27, CM_WANTSPECIALKEY = CM_BASE + 30,
                   CM_INVOKEHELP = CM_BASE + 31, CM_RELEASE = CM_BASE + 33,
                   CM_SYSCOLORCHANGE = CM_BASE + 36, CM_TABSTOPCHANGED = CM_BASE + 40,
                   CM_CONTROLLISTCHANGE = CM_BASE + 44, CM_GETDATALINK = CM_BASE + 45,
                   CM_CHILDKEY = CM_BASE + 46, CM_HINTSHOW = CM_BASE + 48,
                   CM_RECREATEWND = CM_BASE + 51, CM_SYSFONTCHANGED = CM_BASE + 53,
                   CM_CONTROLCHANGE = CM_BASE + 54, CM_BORDERCHANGED = CM_BASE + 59,
                   CM_BIDIMODECHANGED = CM_BASE + 60, CM_PARENTBIDIMODECHANGED = CM_BASE + 61,
                   CM_SHOWHINTCHANGED = CM_BASE + 62, CM_PARENTSHOWHINTCHANGED = CM_BASE + 63,
                   CM_MOUSEWHEEL = CM_BASE + 67, CM_PARENTBACKGROUNDCHANGED = CM_BASE + 85;

// Messages reflected back to the control they concern (key messages before the control's own
// handling, commands of a child).
constexpr Cardinal CN_BASE = 0xBC00;
constexpr Cardinal CN_COMMAND = CN_BASE + WM_COMMAND, CN_KEYDOWN = CN_BASE + WM_KEYDOWN,
                   CN_KEYUP = CN_BASE + WM_KEYUP, CN_CHAR = CN_BASE + WM_CHAR,
                   CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN, CN_SYSCHAR = CN_BASE + WM_SYSCHAR;

// WM_GETDLGCODE answers: which keys a control wants for itself instead of the dialog.
constexpr LRESULT DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004,
                  DLGC_WANTMESSAGE = 0x0004, DLGC_HASSETSEL = 0x0008, DLGC_DEFPUSHBUTTON = 0x0010,
                  DLGC_UNDEFPUSHBUTTON = 0x0020, DLGC_RADIOBUTTON = 0x0040, DLGC_WANTCHARS = 0x0080,
                  DLGC_STATIC = 0x0100, DLGC_BUTTON = 0x2000;

constexpr Cardinal WM_MOUSEFIRST = 0x0200, WM_MOUSELAST = 0x020E;

// Key data (LParam of key messages): bit 29 is the Alt key, bit 31 a release.
constexpr LPARAM AltMask = 0x20000000;

// Mouse message WParam bits.
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008,
                 MK_MBUTTON = 0x0010;

// Mouse coordinates travel in LParam as two signed 16-bit halves.
inline LPARAM MakeLParam(Integer Lo, Integer Hi) {
  return static_cast<LPARAM>((static_cast<Cardinal>(Lo) & 0xFFFF) |
                             ((static_cast<Cardinal>(Hi) & 0xFFFF) << 16));
}
inline Integer LParamX(LPARAM L) { return static_cast<std::int16_t>(L & 0xFFFF); }
inline Integer LParamY(LPARAM L) { return static_cast<std::int16_t>((L >> 16) & 0xFFFF); }

// One notch of the mouse wheel.
constexpr Integer WHEEL_DELTA = 120;

// Hit-test codes (WM_NCHITTEST answers, the low word of WM_SETCURSOR's LParam).
constexpr Integer HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2,
                  HTSYSMENU = 3, HTGROWBOX = 4, HTSIZE = 4, HTMENU = 5, HTHSCROLL = 6,
                  HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10, HTRIGHT = 11,
                  HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16,
                  HTBOTTOMRIGHT = 17, HTBORDER = 18, HTCLOSE = 20, HTHELP = 21;

// ---------------------------------------------------------------------------------------------
// Typed message records. A message that carries a pointer, a handle or packed values has a
// record of TMessage's layout with named fields: senders fill a record and Perform it, and the
// handler receives the record, so no receiver casts WParam or LParam. The records convert to and
// from TMessage bit for bit (the Filler fields are the unused halves of the 64-bit words); the
// static_asserts below keep the layouts in step.

// WM_MOUSEWHEEL: key state and the wheel's delta (120 per notch), the pointer on the screen.
struct TWMMouseWheel {
  Cardinal Msg = WM_MOUSEWHEEL;
  Cardinal MsgFiller = 0;
  Word Keys = 0;
  SmallInt WheelDelta = 0;
  Cardinal WParamFiller = 0;
  SmallInt XPos = 0;
  SmallInt YPos = 0;
  Cardinal LParamFiller = 0;
  LRESULT Result = 0;
};
// CM_MOUSEWHEEL: the same, with the shift state; Result 1 once a control used the wheel.
using TCMMouseWheel = TWMMouseWheel;

// WM_SETCURSOR: the control under the pointer, the hit-test code and the mouse message that
// caused it; Result 1 when the cursor was set.
struct TWMSetCursor {
  Cardinal Msg = WM_SETCURSOR;
  Cardinal MsgFiller = 0;
  TControl* CursorWnd = nullptr;
  SmallInt HitTest = 0;
  Word MouseMsg = 0;
  Cardinal LParamFiller = 0;
  LRESULT Result = 0;
};

// CM_CANCELMODE: sent to the focused control before a press on another control (Sender).
struct TCMCancelMode {
  Cardinal Msg = CM_CANCELMODE;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TControl* Sender = nullptr;
  LRESULT Result = 0;
};

// CM_CONTROLLISTCHANGE: sent to a parent before a control is inserted into its list
// (Inserting 1) or removed from it (0); an exception from the handler vetoes the change.
struct TCMControlListChange {
  Cardinal Msg = CM_CONTROLLISTCHANGE;
  Cardinal MsgFiller = 0;
  TControl* Control = nullptr;
  LPARAM Inserting = 0;
  LRESULT Result = 0;
};

// CM_CONTROLCHANGE: sent to a parent after a control was inserted (Inserting 1) or removed.
struct TCMControlChange {
  Cardinal Msg = CM_CONTROLCHANGE;
  Cardinal MsgFiller = 0;
  TControl* Control = nullptr;
  LPARAM Inserting = 0;
  LRESULT Result = 0;
};

// CM_FOCUSCHANGED: the form's focus moved to Sender (nullptr for none).
struct TCMFocusChanged {
  Cardinal Msg = CM_FOCUSCHANGED;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TControl* Sender = nullptr;
  LRESULT Result = 0;
};

// WM_CANCELMODE: the receiver drops what it was tracking with the mouse (no parameters).
struct TWMCancelMode {
  Cardinal Msg = WM_CANCELMODE;
  Cardinal MsgFiller = 0;
  WPARAM Unused1 = 0;
  LPARAM Unused2 = 0;
  LRESULT Result = 0;
};

struct TWMKey;
// WM_GETDLGCODE: which keys the control wants for itself (DLGC_ answer in Result). CharCode
// and KeyMessage are the key being asked about (0 and nullptr for a question about keys in
// general).
struct TWMGetDlgCode {
  Cardinal Msg = WM_GETDLGCODE;
  Cardinal MsgFiller = 0;
  Word CharCode = 0;
  Word Unused = 0;
  Cardinal WParamFiller = 0;
  TWMKey* KeyMessage = nullptr;
  LRESULT Result = 0;
};

// CM_ENABLEDCHANGED, CM_FONTCHANGED, CM_TEXTCHANGED, CM_CTL3DCHANGED: a property of Sender
// changed (the receiver itself when its own setter sends the notice).
struct TCMEnabledChanged {
  Cardinal Msg = CM_ENABLEDCHANGED;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TControl* Sender = nullptr;
  LRESULT Result = 0;
};
struct TCMFontChanged {
  Cardinal Msg = CM_FONTCHANGED;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TControl* Sender = nullptr;
  LRESULT Result = 0;
};
struct TCMTextChanged {
  Cardinal Msg = CM_TEXTCHANGED;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TControl* Sender = nullptr;
  LRESULT Result = 0;
};
struct TCMCtl3DChanged {
  Cardinal Msg = CM_CTL3DCHANGED;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TControl* Sender = nullptr;
  LRESULT Result = 0;
};

// WM_CONTEXTMENU: the window clicked and the pointer on the screen (-1, -1 from the keyboard);
// Result 1 once a menu opened.
struct TWMContextMenu {
  Cardinal Msg = WM_CONTEXTMENU;
  Cardinal MsgFiller = 0;
  HWND hWnd = 0;
  SmallInt XPos = 0;
  SmallInt YPos = 0;
  Cardinal LParamFiller = 0;
  LRESULT Result = 0;
};

// WM_NEXTDLGCTL: with Handle 0, the focus moves to the next control (CtlFocus 0) or the
// previous one (CtlFocus not 0, e.g. $8000); with Handle 1, to the window CtlFocus.
struct TWMNextDlgCtl {
  Cardinal Msg = WM_NEXTDLGCTL;
  Cardinal MsgFiller = 0;
  WPARAM CtlFocus = 0;
  Word Handle = 0;
  Word Unused = 0;
  Cardinal LParamFiller = 0;
  LRESULT Result = 0;
};

// A record of TMessage's size and alignment with Msg and Result in their places.
template <class T>
concept IsMessageRecord =
    sizeof(T) == sizeof(TMessage) && alignof(T) == alignof(TMessage) &&
    std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T>&& requires(T R) {
  R.Msg;
  R.Result;
}
&&offsetof(T, Msg) == offsetof(TMessage, Msg) && offsetof(T, Result) == offsetof(TMessage, Result);
static_assert(IsMessageRecord<TWMCancelMode>);
static_assert(IsMessageRecord<TWMContextMenu> &&
              offsetof(TWMContextMenu, hWnd) == offsetof(TMessage, WParam) &&
              offsetof(TWMContextMenu, XPos) == offsetof(TMessage, LParam) &&
              offsetof(TWMContextMenu, YPos) == offsetof(TMessage, LParam) + 2);
static_assert(IsMessageRecord<TWMNextDlgCtl> &&
              offsetof(TWMNextDlgCtl, CtlFocus) == offsetof(TMessage, WParam) &&
              offsetof(TWMNextDlgCtl, Handle) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TWMGetDlgCode> &&
              offsetof(TWMGetDlgCode, CharCode) == offsetof(TMessage, WParam) &&
              offsetof(TWMGetDlgCode, KeyMessage) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMEnabledChanged> &&
              offsetof(TCMEnabledChanged, Sender) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMFontChanged> &&
              offsetof(TCMFontChanged, Sender) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMTextChanged> &&
              offsetof(TCMTextChanged, Sender) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMCtl3DChanged> &&
              offsetof(TCMCtl3DChanged, Sender) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TWMMouseWheel> &&
              offsetof(TWMMouseWheel, Keys) == offsetof(TMessage, WParam) &&
              offsetof(TWMMouseWheel, XPos) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TWMSetCursor> &&
              offsetof(TWMSetCursor, CursorWnd) == offsetof(TMessage, WParam) &&
              offsetof(TWMSetCursor, HitTest) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMCancelMode> &&
              offsetof(TCMCancelMode, Sender) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMControlListChange> &&
              offsetof(TCMControlListChange, Control) == offsetof(TMessage, WParam) &&
              offsetof(TCMControlListChange, Inserting) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMControlChange> &&
              offsetof(TCMControlChange, Control) == offsetof(TMessage, WParam));
static_assert(IsMessageRecord<TCMFocusChanged> &&
              offsetof(TCMFocusChanged, Sender) == offsetof(TMessage, LParam));

// WM_WINDOWPOSCHANGED: the window's new place (parent client coordinates) after a move or size.
struct TWindowPos {
  HWND hwnd = 0;
  HWND hwndInsertAfter = 0;
  Integer x = 0, y = 0, cx = 0, cy = 0;
  UINT flags = 0;
};
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004;
struct TWMWindowPosChanged {
  Cardinal Msg = WM_WINDOWPOSCHANGED;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TWindowPos* WindowPos = nullptr;
  LRESULT Result = 0;
};
static_assert(IsMessageRecord<TWMWindowPosChanged> &&
              offsetof(TWMWindowPosChanged, WindowPos) == offsetof(TMessage, LParam));

// WM_HSCROLL, WM_VSCROLL: a scroll bar's request (SB_ code), the 16-bit thumb position of
// SB_THUMBTRACK/SB_THUMBPOSITION (GetScrollInfo's SIF_TRACKPOS has all 32 bits) and the bar's
// handle (0 for the window's own bars).
struct TWMScroll {
  Cardinal Msg = WM_VSCROLL;
  Cardinal MsgFiller = 0;
  SmallInt ScrollCode = 0;
  SmallInt Pos = 0;
  Cardinal WParamFiller = 0;
  HWND ScrollBar = 0;
  LRESULT Result = 0;
};
using TWMHScroll = TWMScroll;
using TWMVScroll = TWMScroll;
static_assert(IsMessageRecord<TWMScroll> &&
              offsetof(TWMScroll, ScrollCode) == offsetof(TMessage, WParam) &&
              offsetof(TWMScroll, Pos) == offsetof(TMessage, WParam) + 2 &&
              offsetof(TWMScroll, ScrollBar) == offsetof(TMessage, LParam));

// Scroll bars: which bar, and the requests (SB_LINEUP is SB_LINELEFT for a horizontal bar...).
constexpr Integer SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr Integer SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2,
                  SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4,
                  SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7,
                  SB_ENDSCROLL = 8;

// Key messages (WM_KEYDOWN/UP, WM_CHAR, WM_SYS…, CN_…, CM_DIALOGKEY, CM_DIALOGCHAR,
// CM_WANTSPECIALKEY): the virtual key or character and the key data (AltMask, release bits).
// A handler consumes a key by setting CharCode to 0.
struct TWMKey {
  Cardinal Msg = WM_KEYDOWN;
  Cardinal MsgFiller = 0;
  Word CharCode = 0;
  Word Unused = 0;
  Cardinal WParamFiller = 0;
  LPARAM KeyData = 0;
  LRESULT Result = 0;
};
using TCMDialogKey = TWMKey;
using TCMDialogChar = TWMKey;
using TCMWantSpecialKey = TWMKey;

// CM_CHILDKEY: a key of a child, the child that has it (Sender); Result 1 takes the key.
struct TCMChildKey {
  Cardinal Msg = CM_CHILDKEY;
  Cardinal MsgFiller = 0;
  Word CharCode = 0;
  Word Unused = 0;
  Cardinal WParamFiller = 0;
  TControl* Sender = nullptr;
  LRESULT Result = 0;
};

// Mouse messages (WM_MOUSEMOVE, WM_xBUTTONDOWN/UP/DBLCLK): the MK_ key state and the pointer in
// the receiver's client coordinates.
struct TWMMouse {
  Cardinal Msg = WM_MOUSEMOVE;
  Cardinal MsgFiller = 0;
  WPARAM Keys = 0;
  SmallInt XPos = 0;
  SmallInt YPos = 0;
  Cardinal LParamFiller = 0;
  LRESULT Result = 0;
};

// CM_HITTEST: is the point (client coordinates) part of the control? Result HTCLIENT (1) or
// HTNOWHERE (0).
struct TCMHitTest {
  Cardinal Msg = CM_HITTEST;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  SmallInt XPos = 0;
  SmallInt YPos = 0;
  Cardinal LParamFiller = 0;
  LRESULT Result = 0;
};

// CM_MOUSEENTER, CM_MOUSELEAVE: the control the pointer entered or left (nullptr: the receiver
// itself; parents are told with the child).
struct TCMMouseEnterLeave {
  Cardinal Msg = CM_MOUSEENTER;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TControl* Control = nullptr;
  LRESULT Result = 0;
};

// WM_CAPTURECHANGED: to the control losing the mouse capture; NewCapture takes it (or none).
struct TWMCaptureChanged {
  Cardinal Msg = WM_CAPTURECHANGED;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TControl* NewCapture = nullptr;
  LRESULT Result = 0;
};

// WM_SETFOCUS, WM_KILLFOCUS: the window losing or taking the focus (0 for none).
struct TWMFocus {
  Cardinal Msg = WM_SETFOCUS;
  Cardinal MsgFiller = 0;
  HWND FocusedWnd = 0;
  LPARAM Unused = 0;
  LRESULT Result = 0;
};
using TWMSetFocus = TWMFocus;
using TWMKillFocus = TWMFocus;

// WM_SIZE: the new client size; WM_MOVE: the new client position (parent coordinates).
struct TWMSize {
  Cardinal Msg = WM_SIZE;
  Cardinal MsgFiller = 0;
  WPARAM SizeType = 0;
  Word Width = 0;
  Word Height = 0;
  Cardinal LParamFiller = 0;
  LRESULT Result = 0;
};
struct TWMMove {
  Cardinal Msg = WM_MOVE;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  SmallInt XPos = 0;
  SmallInt YPos = 0;
  Cardinal LParamFiller = 0;
  LRESULT Result = 0;
};

// WM_COMMAND and CN_COMMAND: a child's notification (NotifyCode) with its id and handle.
struct TWMCommand {
  Cardinal Msg = WM_COMMAND;
  Cardinal MsgFiller = 0;
  Word ItemID = 0;
  Word NotifyCode = 0;
  Cardinal WParamFiller = 0;
  HWND Ctl = 0;
  LRESULT Result = 0;
};

class TCanvas;
// WM_ERASEBKGND: the canvas to erase on (the control's own canvas when null); Result 1 once
// the background is erased.
struct TWMEraseBkgnd {
  Cardinal Msg = WM_ERASEBKGND;
  Cardinal MsgFiller = 0;
  TCanvas* DC = nullptr;
  LPARAM Unused = 0;
  LRESULT Result = 0;
};

// WM_PAINT: DC is the device context to paint a copy on (client coordinates), null for the
// window itself.
struct TWMPaint {
  Cardinal Msg = WM_PAINT;
  Cardinal MsgFiller = 0;
  TCanvas* DC = nullptr;
  LPARAM Unused = 0;
  LRESULT Result = 0;
};

// WM_GETTEXT: copies the text into *Text (at most TextMax characters); Result its length.
// WM_SETTEXT: sets the text from *Text; Result 1.
struct TWMGetText {
  Cardinal Msg = WM_GETTEXT;
  Cardinal MsgFiller = 0;
  WPARAM TextMax = 0;
  String* Text = nullptr;
  LRESULT Result = 0;
};
struct TWMSetText {
  Cardinal Msg = WM_SETTEXT;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  const String* Text = nullptr;
  LRESULT Result = 0;
};

class TFont;
// CM_PARENTFONTCHANGED: with WParam set, Font is the font to take instead of the parent's.
struct TCMParentFontChanged {
  Cardinal Msg = CM_PARENTFONTCHANGED;
  Cardinal MsgFiller = 0;
  WPARAM WParam = 0;
  TFont* Font = nullptr;
  LRESULT Result = 0;
};

// CM_BUTTONPRESSED: a button of a group (Index) went down; Control is that button.
struct TCMButtonPressed {
  Cardinal Msg = CM_BUTTONPRESSED;
  Cardinal MsgFiller = 0;
  WPARAM Index = 0;
  TControl* Control = nullptr;
  LRESULT Result = 0;
};

// CM_HINTSHOW: the hint about to be shown; a handler may change it, Result 1 shows none.
struct THintInfo {
  TControl* HintControl = nullptr;
  HWND HintWindowClass = 0;
  TPoint HintPos;
  Integer HintMaxWidth = 0;
  TColor HintColor = 0;
  TRect CursorRect;
  TPoint CursorPos;
  Integer ReshowTimeout = 0;
  Integer HideTimeout = 0;
  String HintStr;
  void* HintData = nullptr;
};
struct TCMHintShow {
  Cardinal Msg = CM_HINTSHOW;
  Cardinal MsgFiller = 0;
  WPARAM Reserved = 0;
  THintInfo* HintInfo = nullptr;
  LRESULT Result = 0;
};

// CM_GETDATALINK: a data-aware control answers with its data link (Result, as a pointer).
struct TCMGetDataLink {
  Cardinal Msg = CM_GETDATALINK;
  Cardinal MsgFiller = 0;
  WPARAM Unused1 = 0;
  LPARAM Unused2 = 0;
  LRESULT Result = 0;
};

static_assert(IsMessageRecord<TWMKey> && offsetof(TWMKey, CharCode) == offsetof(TMessage, WParam) &&
              offsetof(TWMKey, KeyData) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMChildKey> &&
              offsetof(TCMChildKey, CharCode) == offsetof(TMessage, WParam) &&
              offsetof(TCMChildKey, Sender) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TWMMouse> && offsetof(TWMMouse, Keys) == offsetof(TMessage, WParam) &&
              offsetof(TWMMouse, XPos) == offsetof(TMessage, LParam) &&
              offsetof(TWMMouse, YPos) == offsetof(TMessage, LParam) + 2);
static_assert(IsMessageRecord<TCMHitTest> &&
              offsetof(TCMHitTest, XPos) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMMouseEnterLeave> &&
              offsetof(TCMMouseEnterLeave, Control) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TWMCaptureChanged> &&
              offsetof(TWMCaptureChanged, NewCapture) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TWMFocus> &&
              offsetof(TWMFocus, FocusedWnd) == offsetof(TMessage, WParam));
static_assert(IsMessageRecord<TWMSize> && offsetof(TWMSize, Width) == offsetof(TMessage, LParam) &&
              offsetof(TWMSize, Height) == offsetof(TMessage, LParam) + 2);
static_assert(IsMessageRecord<TWMMove> && offsetof(TWMMove, XPos) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TWMCommand> &&
              offsetof(TWMCommand, ItemID) == offsetof(TMessage, WParam) &&
              offsetof(TWMCommand, NotifyCode) == offsetof(TMessage, WParam) + 2 &&
              offsetof(TWMCommand, Ctl) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TWMEraseBkgnd> &&
              offsetof(TWMEraseBkgnd, DC) == offsetof(TMessage, WParam));
static_assert(IsMessageRecord<TWMPaint> && offsetof(TWMPaint, DC) == offsetof(TMessage, WParam));
static_assert(IsMessageRecord<TWMGetText> &&
              offsetof(TWMGetText, Text) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TWMSetText> &&
              offsetof(TWMSetText, Text) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMParentFontChanged> &&
              offsetof(TCMParentFontChanged, Font) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMButtonPressed> &&
              offsetof(TCMButtonPressed, Control) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMHintShow> &&
              offsetof(TCMHintShow, HintInfo) == offsetof(TMessage, LParam));
static_assert(IsMessageRecord<TCMGetDataLink>);

template <class T>
TMessage ToMessage(const T& Record) {
  static_assert(IsMessageRecord<T>);
  return std::bit_cast<TMessage>(Record);
}
template <class T>
T MessageRecord(const TMessage& Message) {
  static_assert(IsMessageRecord<T>);
  return std::bit_cast<T>(Message);
}
// Runs a record handler on a message and copies its Result back.
template <class T, class F>
void DispatchRecord(TMessage& Message, F&& Handler) {
  T Record = MessageRecord<T>(Message);
  Handler(Record);
  Message.Result = Record.Result;
}

// Window-handle message functions. SendMessage runs the target's handling at once and returns
// its result (GUI thread only, checked in debug builds like Perform: other threads post, or
// post work to the GUI thread's home queue); PostMessage queues the message in the GUI thread's
// home queue (safe from any thread), in one order with the work posted there, and returns
// false for an unknown handle. A message posted to a window destroyed before delivery is
// dropped.
LRESULT SendMessage(HWND Wnd, Cardinal Msg, WPARAM WParam, LPARAM LParam);
bool PostMessage(HWND Wnd, Cardinal Msg, WPARAM WParam, LPARAM LParam);
bool IsWindow(HWND Wnd);
// Takes back the mouse messages (WM_MOUSEFIRST..WM_MOUSELAST) still waiting in the GUI
// thread's queue, after a tracking loop that ate the mouse; returns how many (GUI thread only).
Integer PurgeMouseMessages();
// Takes back the mouse messages within MsgFirst..MsgLast still waiting for one window (a
// left-button release a handler does not want any more); returns how many (GUI thread only).
Integer RemoveQueuedMouseMessages(HWND Wnd, Cardinal MsgFirst, Cardinal MsgLast);
