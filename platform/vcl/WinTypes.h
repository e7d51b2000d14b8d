// The window system's plain types and constants as the rest of the code is written against them:
// handles, points and rectangles, colours with the fixed system colour table, virtual-key codes,
// text-drawing flags, system metrics, modal results, registered window messages and global atoms.
//
// Everything here is process-local: handles and atoms are numbers in tables of this process.
#pragma once

#include <cstdint>

#include "System.h"

using HWND = std::intptr_t;
using HICON = std::intptr_t;
using HFONT = std::intptr_t;
using HINSTANCE = std::intptr_t;
using THandle = std::intptr_t;
using ATOM = Word;
using UINT = Cardinal;
using DWORD = Cardinal;
using BOOL = bool;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LONG_PTR = std::intptr_t;
using LRESULT = std::intptr_t;

// The module instance handle of the program (a fixed value; only used to make names unique).
extern const HINSTANCE HInstance;

struct TPoint {
  Integer X = 0;
  Integer Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  Integer cx = 0;
  Integer cy = 0;
  bool operator==(const TSize&) const = default;
};

// A rectangle excludes its right and bottom edges: (0, 0, 10, 5) covers pixels 0..9 x 0..4.
struct TRect {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;
  Integer Width() const { return Right - Left; }
  Integer Height() const { return Bottom - Top; }
  TPoint TopLeft() const { return {Left, Top}; }
  TPoint BottomRight() const { return {Right, Bottom}; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(const TPoint& P) const {
    return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom;
  }
  bool operator==(const TRect&) const = default;
};

inline TPoint Point(Integer X, Integer Y) { return {X, Y}; }
inline TRect Rect(Integer L, Integer T, Integer R, Integer B) { return {L, T, R, B}; }
inline TRect Bounds(Integer L, Integer T, Integer W, Integer H) { return {L, T, L + W, T + H}; }
inline bool PtInRect(const TRect& R, const TPoint& P) { return R.Contains(P); }
// Intersection; false (and an empty result) when they do not meet.
bool IntersectRect(TRect& Dst, const TRect& A, const TRect& B);
// The smallest rectangle holding both (an empty one counts for nothing); false when both are empty.
bool UnionRect(TRect& Dst, const TRect& A, const TRect& B);
void OffsetRect(TRect& R, Integer DX, Integer DY);
void InflateRect(TRect& R, Integer DX, Integer DY);

// Rounds a*b/c to the nearest integer (halves away from zero); -1 when c is 0 or on overflow.
Integer MulDiv(Integer Number, Integer Numerator, Integer Denominator);

// ---------------------------------------------------------------------------------------------
// Colours: $00BBGGRR, or a system colour $80000000 + colour index, or clNone/clDefault.
using TColor = Integer;
inline constexpr TColor SysColor(Integer Index) {
  return static_cast<TColor>(0x80000000u | static_cast<Cardinal>(Index));
}

constexpr Integer COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
                  COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5,
                  COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
                  COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11,
                  COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
                  COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
                  COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21,
                  COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26,
                  COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28,
                  COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30, COLOR_ENDCOLORS = 30;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clLtGray = 0xC0C0C0, clDkGray = 0x808080, clMoneyGreen = 0xC0DCC0,
                 clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clScrollBar = SysColor(COLOR_SCROLLBAR), clBackground = SysColor(COLOR_BACKGROUND),
                 clActiveCaption = SysColor(COLOR_ACTIVECAPTION),
                 clInactiveCaption = SysColor(COLOR_INACTIVECAPTION), clMenu = SysColor(COLOR_MENU),
                 clWindow = SysColor(COLOR_WINDOW), clWindowFrame = SysColor(COLOR_WINDOWFRAME),
                 clMenuText = SysColor(COLOR_MENUTEXT), clWindowText = SysColor(COLOR_WINDOWTEXT),
                 clCaptionText = SysColor(COLOR_CAPTIONTEXT),
                 clActiveBorder = SysColor(COLOR_ACTIVEBORDER),
                 clInactiveBorder = SysColor(COLOR_INACTIVEBORDER),
                 clAppWorkSpace = SysColor(COLOR_APPWORKSPACE),
                 clHighlight = SysColor(COLOR_HIGHLIGHT),
                 clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT),
                 clBtnFace = SysColor(COLOR_BTNFACE), clBtnShadow = SysColor(COLOR_BTNSHADOW),
                 clGrayText = SysColor(COLOR_GRAYTEXT), clBtnText = SysColor(COLOR_BTNTEXT),
                 clInactiveCaptionText = SysColor(COLOR_INACTIVECAPTIONTEXT),
                 clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT),
                 cl3DDkShadow = SysColor(COLOR_3DDKSHADOW), cl3DLight = SysColor(COLOR_3DLIGHT),
                 clInfoText = SysColor(COLOR_INFOTEXT), clInfoBk = SysColor(COLOR_INFOBK),
                 clHotLight = SysColor(COLOR_HOTLIGHT),
                 clGradientActiveCaption = SysColor(COLOR_GRADIENTACTIVECAPTION),
                 clGradientInactiveCaption = SysColor(COLOR_GRADIENTINACTIVECAPTION),
                 clMenuHighlight = SysColor(COLOR_MENUHILIGHT), clMenuBar = SysColor(COLOR_MENUBAR);

// The fixed classic system colour table ($00BBGGRR), so drawing is the same on every machine.
Cardinal GetSysColor(Integer Index);
// A system colour resolved through the table; other colours unchanged ($00BBGGRR).
Integer ColorToRGB(TColor Color);
inline constexpr Integer RGB(Byte R, Byte G, Byte B) { return R | (G << 8) | (B << 16); }
inline constexpr Byte GetRValue(Integer C) { return C & 0xFF; }
inline constexpr Byte GetGValue(Integer C) { return (C >> 8) & 0xFF; }
inline constexpr Byte GetBValue(Integer C) { return (C >> 16) & 0xFF; }

// ---------------------------------------------------------------------------------------------
// Virtual-key codes.
constexpr Word VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
               VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
               VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
               VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
               VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
               VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C,
               VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F, VK_LWIN = 0x5B, VK_RWIN = 0x5C,
               VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
               VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
               VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75,
               VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A,
               VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_OEM_1 = 0xBA,
               VK_OEM_102 = 0xE2, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
               VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB,
               VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_PROCESSKEY = 0xE5,
               VK_PACKET = 0xE7;

// ---------------------------------------------------------------------------------------------
// DrawText flags.
// Canvas mapping modes (SetMapMode): MM_TEXT maps logical units 1:1 to device pixels (the
// origins still move them); MM_ANISOTROPIC scales each axis by viewport extent / window extent.
constexpr Integer MM_TEXT = 1, MM_ANISOTROPIC = 8;
constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
               DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
               DT_TABSTOP = 0x80, DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200,
               DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_INTERNAL = 0x1000,
               DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000,
               DT_MODIFYSTRING = 0x10000, DT_RTLREADING = 0x20000, DT_WORD_ELLIPSIS = 0x40000,
               DT_HIDEPREFIX = 0x100000, DT_PREFIXONLY = 0x200000;

// ---------------------------------------------------------------------------------------------
// System metrics. Frame and caption sizes are fixed (classic look); the screen size is the
// display's (the offscreen display in tests).
constexpr Integer SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
                  SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7,
                  SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11,
                  SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15,
                  SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21,
                  SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37,
                  SM_CXFIXEDFRAME = SM_CXDLGFRAME, SM_CYFIXEDFRAME = SM_CYDLGFRAME,
                  SM_CXSIZEFRAME = SM_CXFRAME, SM_CYSIZEFRAME = SM_CYFRAME, SM_CXEDGE = 45,
                  SM_CYEDGE = 46, SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CYSMCAPTION = 51;
Integer GetSystemMetrics(Integer Index);
// Double-click time in milliseconds.
UINT GetDoubleClickTime();

// ---------------------------------------------------------------------------------------------
// Icons: the four message icons are drawn by the framework at 32 x 32.
constexpr Integer IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_QUESTION = 32514,
                  IDI_EXCLAMATION = 32515, IDI_ASTERISK = 32516, IDI_WINLOGO = 32517,
                  IDI_WARNING = IDI_EXCLAMATION, IDI_ERROR = IDI_HAND,
                  IDI_INFORMATION = IDI_ASTERISK;
// The handle of a system icon (HInstance 0 and an IDI_ value); 0 for an unknown one.
HICON LoadIcon(HINSTANCE Instance, Integer IconId);

// ---------------------------------------------------------------------------------------------
// Modal results.
using TModalResult = Integer;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrClose = 8, mrHelp = 9, mrTryAgain = 10,
                       mrContinue = 11, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;
constexpr Integer IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
                  IDNO = 7;

// ---------------------------------------------------------------------------------------------
// Registered window messages ($C000..$FFFF; the same name, case-insensitive, gives the same
// number) and global atoms with reference counts.
UINT RegisterWindowMessage(const String& Name);
ATOM GlobalAddAtom(const String& Name);
// Decrements the atom's count; returns 0 on success, the atom when it was not found.
ATOM GlobalDeleteAtom(ATOM Atom);
ATOM GlobalFindAtom(const String& Name);
String GlobalGetAtomName(ATOM Atom);

// ---------------------------------------------------------------------------------------------
// Fonts by description, and the non-client metrics (its message font is the dialogs' font).
struct LOGFONT {
  Integer lfHeight = 0;
  Integer lfWidth = 0;
  Integer lfEscapement = 0;
  Integer lfOrientation = 0;
  Integer lfWeight = 400;
  Byte lfItalic = 0;
  Byte lfUnderline = 0;
  Byte lfStrikeOut = 0;
  Byte lfCharSet = 1;
  String lfFaceName;
};
constexpr Integer FW_NORMAL = 400, FW_BOLD = 700;

struct NONCLIENTMETRICS {
  UINT cbSize = 0;
  Integer iBorderWidth = 0;
  Integer iScrollWidth = 0;
  Integer iScrollHeight = 0;
  Integer iCaptionWidth = 0;
  Integer iCaptionHeight = 0;
  LOGFONT lfCaptionFont;
  Integer iSmCaptionWidth = 0;
  Integer iSmCaptionHeight = 0;
  LOGFONT lfSmCaptionFont;
  Integer iMenuWidth = 0;
  Integer iMenuHeight = 0;
  LOGFONT lfMenuFont;
  LOGFONT lfStatusFont;
  LOGFONT lfMessageFont;
  Integer iPaddedBorderWidth = 0;
};
// The structure sizes callers announce in cbSize: with and without the padded border width.
constexpr UINT NONCLIENTMETRICS_SIZE = 504, NONCLIENTMETRICS_SIZE_OLD = 500;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x29, SPI_GETICONTITLELOGFONT = 0x1F;
// Answers SPI_GETNONCLIENTMETRICS when Param's cbSize is one of the two sizes, and
// SPI_GETICONTITLELOGFONT (Param a LOGFONT: the icon titles' font); false otherwise.
bool SystemParametersInfo(UINT Action, UINT UiParam, void* Param, UINT WinIni);

// A font handle for a description (kept for the life of the process, one per distinct font).
HFONT CreateFontIndirect(const LOGFONT& Font);
// The description behind a font handle; false for an unknown handle.
bool GetFontDescription(HFONT Font, LOGFONT& Result);

// The framework's default user-interface font: Liberation Sans, 8 points (11 pixels) at 96 DPI,
// drawn without antialiasing and fully hinted; captions use its bold face. Chosen for reading:
// at this size its S/5, O/0, 1/l, 1/I, rn/m and B/8 stay apart, and its 52 letters are as wide
// as the classic 8-point face's, so fixed layouts keep their dialog unit.
inline constexpr const Char* DefaultFontName = u"Liberation Sans";
constexpr Integer DefaultFontSize = 8;
// The face a font name draws with: the classic dialog faces that stored forms name ("MS Sans
// Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma"; compared without
// case) are the user-interface face; any other name stands as it is.
String ResolveFaceName(const String& Name);
constexpr Integer ScreenPixelsPerInch = 96;
