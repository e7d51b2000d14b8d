#include "WinTypes.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "QtApplication.h"
#include "SysUtils.h"

const HINSTANCE HInstance = 0x00400000;

// Takes the larger near edges and the smaller far edges: (0,0,10,10) and (5,5,20,20) give
// (5,5,10,10), while (0,0,10,10) and (10,0,20,10) give Left = Right = 10, which counts as empty.
bool IntersectRect(TRect& Dst, const TRect& A, const TRect& B) {
  TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
          std::min(A.Bottom, B.Bottom)};
  if (R.IsEmpty()) {
    Dst = TRect{};
    return false;
  }
  Dst = R;
  return true;
}

bool UnionRect(TRect& Dst, const TRect& A, const TRect& B) {
  if (A.IsEmpty() || B.IsEmpty()) {
    // When exactly one input is empty the result is the other one; when both are, the result is a
    // zero rectangle and the return is false.
    Dst = A.IsEmpty() ? (B.IsEmpty() ? TRect{} : B) : A;
    return !Dst.IsEmpty();
  }
  Dst = TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
              std::max(A.Bottom, B.Bottom)};
  return true;
}

void OffsetRect(TRect& R, Integer DX, Integer DY) {
  R.Left += DX;
  R.Right += DX;
  R.Top += DY;
  R.Bottom += DY;
}

// Moves each edge outward, so a positive DX widens the rectangle by 2*DX and a negative DX narrows
// it.
void InflateRect(TRect& R, Integer DX, Integer DY) {
  R.Left -= DX;
  R.Right += DX;
  R.Top -= DY;
  R.Bottom += DY;
}

Integer MulDiv(Integer Number, Integer Numerator, Integer Denominator) {
  if (Denominator == 0) return -1;
  // The product is formed in 64 bits, so e.g. 100000 * 100000 does not wrap before the division.
  Int64 P = static_cast<Int64>(Number) * Numerator;
  bool Negative = (P < 0) != (Denominator < 0);
  Int64 AP = P < 0 ? -P : P;
  Int64 AD = Denominator < 0 ? -static_cast<Int64>(Denominator) : Denominator;
  // Adding half the divisor to the magnitude rounds halves away from zero: MulDiv(8, 96, 72) gives
  // (768 + 36) / 72 = 11, and MulDiv(-3, 1, 2) gives -((3 + 1) / 2) = -2.
  Int64 Q = (AP + AD / 2) / AD;
  if (Negative) Q = -Q;
  // A quotient outside the 32-bit signed range is reported as -1, like a zero denominator.
  if (Q > 0x7FFFFFFF || Q < -0x7FFFFFFFLL - 1) return -1;
  return static_cast<Integer>(Q);
}

// The classic scheme.
static const Cardinal SysColors[COLOR_ENDCOLORS + 1] = {
    RGB(0xC0, 0xC0, 0xC0),  // scroll bar
    RGB(0x00, 0x80, 0x80),  // desktop
    RGB(0x00, 0x00, 0x80),  // active caption
    RGB(0x80, 0x80, 0x80),  // inactive caption
    RGB(0xC0, 0xC0, 0xC0),  // menu
    RGB(0xFF, 0xFF, 0xFF),  // window
    RGB(0x00, 0x00, 0x00),  // window frame
    RGB(0x00, 0x00, 0x00),  // menu text
    RGB(0x00, 0x00, 0x00),  // window text
    RGB(0xFF, 0xFF, 0xFF),  // caption text
    RGB(0xC0, 0xC0, 0xC0),  // active border
    RGB(0xC0, 0xC0, 0xC0),  // inactive border
    RGB(0x80, 0x80, 0x80),  // application workspace
    RGB(0x00, 0x00, 0x80),  // highlight
    RGB(0xFF, 0xFF, 0xFF),  // highlight text
    RGB(0xC0, 0xC0, 0xC0),  // button face
    RGB(0x80, 0x80, 0x80),  // button shadow
    RGB(0x80, 0x80, 0x80),  // grey text
    RGB(0x00, 0x00, 0x00),  // button text
    RGB(0xC0, 0xC0, 0xC0),  // inactive caption text
    RGB(0xFF, 0xFF, 0xFF),  // button highlight
    RGB(0x00, 0x00, 0x00),  // 3D dark shadow
    RGB(0xC0, 0xC0, 0xC0),  // 3D light
    RGB(0x00, 0x00, 0x00),  // info text
    RGB(0xFF, 0xFF, 0xE1),  // info background
    RGB(0xB5, 0xB5, 0xB5),  // (unused index 25)
    RGB(0x00, 0x00, 0xFF),  // hot light
    RGB(0x10, 0x84, 0xD0),  // gradient active caption
    RGB(0xB5, 0xB5, 0xB5),  // gradient inactive caption
    RGB(0x00, 0x00, 0x80),  // menu highlight
    RGB(0xC0, 0xC0, 0xC0),  // menu bar
};

Cardinal GetSysColor(Integer Index) {
  // An index outside 0..COLOR_ENDCOLORS gives 0, which is black.
  if (Index < 0 || Index > COLOR_ENDCOLORS) return 0;
  return SysColors[Index];
}

Integer ColorToRGB(TColor Color) {
  // A negative colour has its high bit set and is a system colour whose low byte is the table
  // index: clBtnFace is $8000000F, so index 15 gives $C0C0C0.
  if (Color < 0) return static_cast<Integer>(GetSysColor(Color & 0xFF));
  if (Color == clNone) return clBlack;
  if (Color == clDefault) return clWindow & 0xFFFFFF;
  return Color & 0xFFFFFF;
}

Integer GetSystemMetrics(Integer Index) {
  switch (Index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN: {
      EnsureQtApplication();
      QScreen* S = QGuiApplication::primaryScreen();
      // Without a primary screen the size falls back to 800 x 600; the full-screen metrics are the
      // same as the whole screen's.
      QRect G = S ? S->geometry() : QRect(0, 0, 800, 600);
      return (Index == SM_CXSCREEN || Index == SM_CXFULLSCREEN) ? G.width() : G.height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 15;
    // Any index not listed, known or not, yields 0.
    default: return 0;
  }
}

UINT GetDoubleClickTime() { return 500; }

// ---------------------------------------------------------------------------------------------
namespace {
std::mutex TablesLock;

struct TAtomEntry {
  String Name;
  Integer Count = 0;
};
// Registered messages and atoms share the range $C000..$FFFF, so a number names one of them only.
std::map<String, UINT>& RegisteredMessages() {
  static std::map<String, UINT> M;
  return M;
}
std::map<ATOM, TAtomEntry>& Atoms() {
  static std::map<ATOM, TAtomEntry> M;
  return M;
}
// The next number handed out to a registered message or an atom; it only rises.
UINT NextRegistered = 0xC000;

UINT AllocateNumber() {
  // Once the range is used up the counter stays past $FFFF and every later request gets 0; numbers
  // of deleted atoms are never handed out again.
  if (NextRegistered > 0xFFFF) return 0;
  return NextRegistered++;
}
}  // namespace

UINT RegisterWindowMessage(const String& Name) {
  if (Name.empty()) return 0;
  std::lock_guard<std::mutex> G(TablesLock);
  // The name is stored upper-cased, so "MyMsg" and "MYMSG" find the same entry and number.
  String Key = UpperCase(Name);
  auto It = RegisteredMessages().find(Key);
  if (It != RegisteredMessages().end()) return It->second;
  UINT N = AllocateNumber();
  // When no number is left, 0 is returned and nothing is stored, so a later call tries again.
  if (N) RegisteredMessages()[Key] = N;
  return N;
}

ATOM GlobalAddAtom(const String& Name) {
  if (Name.empty()) return 0;
  std::lock_guard<std::mutex> G(TablesLock);
  // A linear, case-insensitive search: adding a name that exists raises its count and returns its
  // existing atom.
  for (auto& [A, E] : Atoms())
    if (SameText(E.Name, Name)) {
      ++E.Count;
      return A;
    }
  UINT N = AllocateNumber();
  if (!N) return 0;
  Atoms()[static_cast<ATOM>(N)] = TAtomEntry{Name, 1};
  return static_cast<ATOM>(N);
}

ATOM GlobalDeleteAtom(ATOM Atom) {
  std::lock_guard<std::mutex> G(TablesLock);
  auto It = Atoms().find(Atom);
  if (It == Atoms().end()) return Atom;
  // The entry is removed only when its count drops to zero.
  if (--It->second.Count <= 0) Atoms().erase(It);
  return 0;
}

ATOM GlobalFindAtom(const String& Name) {
  std::lock_guard<std::mutex> G(TablesLock);
  // An empty name never matches, since GlobalAddAtom never stores one, so it gives 0.
  for (auto& [A, E] : Atoms())
    if (SameText(E.Name, Name)) return A;
  return 0;
}

String GlobalGetAtomName(ATOM Atom) {
  std::lock_guard<std::mutex> G(TablesLock);
  auto It = Atoms().find(Atom);
  return It == Atoms().end() ? String() : It->second.Name;
}

// ---------------------------------------------------------------------------------------------
static LOGFONT DefaultLogFont(bool Bold = false) {
  LOGFONT F;
  // 8 points at 96 pixels per inch is MulDiv(8, 96, 72) = 11, stored as -11.
  F.lfHeight = -MulDiv(DefaultFontSize, ScreenPixelsPerInch, 72);
  F.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
  F.lfFaceName = DefaultFontName;
  return F;
}

bool SystemParametersInfo(UINT Action, UINT /*UiParam*/, void* Param, UINT /*WinIni*/) {
  if (Action == SPI_GETICONTITLELOGFONT && Param) {
    *static_cast<LOGFONT*>(Param) = DefaultLogFont();
    return true;
  }
  if (Action != SPI_GETNONCLIENTMETRICS || !Param) return false;
  auto* M = static_cast<NONCLIENTMETRICS*>(Param);
  // Any other cbSize is rejected before the structure is touched.
  if (M->cbSize != NONCLIENTMETRICS_SIZE && M->cbSize != NONCLIENTMETRICS_SIZE_OLD) return false;
  // cbSize is saved first because assigning a default structure resets it to 0.
  UINT Size = M->cbSize;
  *M = NONCLIENTMETRICS{};
  M->cbSize = Size;
  M->iBorderWidth = 1;
  M->iScrollWidth = M->iScrollHeight = 16;
  M->iCaptionWidth = M->iCaptionHeight = 18;
  M->lfCaptionFont = DefaultLogFont(true);
  M->iSmCaptionWidth = M->iSmCaptionHeight = 15;
  M->lfSmCaptionFont = DefaultLogFont(true);
  M->iMenuWidth = M->iMenuHeight = 18;
  M->lfMenuFont = DefaultLogFont();
  M->lfStatusFont = DefaultLogFont();
  M->lfMessageFont = DefaultLogFont();
  return true;
}

namespace {
std::vector<LOGFONT>& FontTable() {
  static std::vector<LOGFONT> T;
  return T;
}
bool SameFont(const LOGFONT& A, const LOGFONT& B) {
  // Every described field takes part, so fonts that differ only in weight or face name get
  // different handles.
  return A.lfHeight == B.lfHeight && A.lfWidth == B.lfWidth && A.lfWeight == B.lfWeight &&
         A.lfItalic == B.lfItalic && A.lfUnderline == B.lfUnderline &&
         A.lfStrikeOut == B.lfStrikeOut && A.lfCharSet == B.lfCharSet &&
         A.lfEscapement == B.lfEscapement && A.lfOrientation == B.lfOrientation &&
         A.lfFaceName == B.lfFaceName;
}
}  // namespace

HFONT CreateFontIndirect(const LOGFONT& Font) {
  std::lock_guard<std::mutex> G(TablesLock);
  auto& T = FontTable();
  for (std::size_t I = 0; I < T.size(); ++I)
    if (SameFont(T[I], Font)) return static_cast<HFONT>(I + 1);
  T.push_back(Font);
  return static_cast<HFONT>(T.size());
}

bool GetFontDescription(HFONT Font, LOGFONT& Result) {
  std::lock_guard<std::mutex> G(TablesLock);
  auto& T = FontTable();
  // Rejects 0, negative values and numbers beyond the table, which CreateFontIndirect never
  // returned.
  if (Font <= 0 || static_cast<std::size_t>(Font) > T.size()) return false;
  Result = T[static_cast<std::size_t>(Font) - 1];
  return true;
}

String ResolveFaceName(const String& Name) {
  static constexpr const Char* Classic[] = {u"MS Sans Serif", u"Microsoft Sans Serif",
                                            u"MS Shell Dlg", u"MS Shell Dlg 2", u"Tahoma"};
  for (const Char* C : Classic)
    if (SameText(Name, C)) return DefaultFontName;
  return Name;
}
