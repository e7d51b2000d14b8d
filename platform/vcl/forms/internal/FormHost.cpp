/*
 * Hosts each form in a Qt widget that turns Qt's keys, input-method text, mouse buttons, wheel,
 * pointer leave, close requests, moves, resizes and activation into calls on the form, each inside
 * RunGuarded. Painting draws the menu bar, then the form's backing image below it, then the caret
 * by inversion. Key helpers translate between Qt keys and virtual keys and work out the character
 * of a key. The Simulate methods build Qt events and send them to the same widget, so synthetic
 * input goes through the same handlers. Once Detach clears the form pointer, every handler returns
 * at once.
 */
#include "FormHost.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include "Caret.h"
#include "ExceptionBoundary.h"
#include "QtBridge.h"

namespace {
struct TKeyPair {
  int Qt;
  Word VK;
};
// Searched front to back in both directions, so the first pair wins: VK_TAB goes back to Key_Tab
// and VK_RETURN to Key_Return, while Backtab and Enter only map forward.
const TKeyPair KeyTable[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Select, VK_SELECT},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Execute, VK_EXECUTE},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
};

// Only Shift, Ctrl, Alt and the left, right and middle buttons are carried over; any other
// modifier or button is dropped.
TShiftState ShiftOf(Qt::KeyboardModifiers M, Qt::MouseButtons B = Qt::NoButton) {
  TShiftState S;
  if (M & Qt::ShiftModifier) S += ssShift;
  if (M & Qt::ControlModifier) S += ssCtrl;
  if (M & Qt::AltModifier) S += ssAlt;
  if (B & Qt::LeftButton) S += ssLeft;
  if (B & Qt::RightButton) S += ssRight;
  if (B & Qt::MiddleButton) S += ssMiddle;
  return S;
}

Qt::KeyboardModifiers ModifiersOf(TShiftState S) {
  Qt::KeyboardModifiers M;
  if (S.Contains(ssShift)) M |= Qt::ShiftModifier;
  if (S.Contains(ssCtrl)) M |= Qt::ControlModifier;
  if (S.Contains(ssAlt)) M |= Qt::AltModifier;
  return M;
}
}  // namespace

namespace {
// The keys of the main keyboard by their X11 (evdev) key codes: the key itself, whatever the
// layout and the shift state made of it.
Word VirtualKeyOfKeyCode(quint32 Code) {
  // Codes 10..19 index the digit string: code 12 gives Digits[2], '3'. Codes outside every range
  // below give 0, and the caller falls back to the Qt key.
  static const char Digits[] = "1234567890";
  if (Code >= 10 && Code <= 19) return static_cast<Word>(Digits[Code - 10]);
  // The letter rows start at codes 24, 38 and 52: code 24 is 'Q', 38 is 'A', 52 is 'Z'.
  static const char Row1[] = "QWERTYUIOP", Row2[] = "ASDFGHJKL", Row3[] = "ZXCVBNM";
  if (Code >= 24 && Code <= 33) return static_cast<Word>(Row1[Code - 24]);
  if (Code >= 38 && Code <= 46) return static_cast<Word>(Row2[Code - 38]);
  if (Code >= 52 && Code <= 58) return static_cast<Word>(Row3[Code - 52]);
  switch (Code) {
    case 20: return VK_OEM_MINUS;
    case 21: return VK_OEM_PLUS;
    case 34: return VK_OEM_4;
    case 35: return VK_OEM_6;
    case 47: return VK_OEM_1;
    case 48: return VK_OEM_7;
    case 49: return VK_OEM_3;
    case 51: return VK_OEM_5;
    case 59: return VK_OEM_COMMA;
    case 60: return VK_OEM_PERIOD;
    case 61: return VK_OEM_2;
    case 94: return VK_OEM_102;
    default: return 0;
  }
}

// Shifted characters of the US layout back to their keys.
Word UnshiftedKey(int K) {
  // Shift+2 reported as Key_At comes back as the key '2'; a key not listed gives 0.
  switch (K) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BraceRight: return VK_OEM_6;
    default: return 0;
  }
}

Word KeypadVirtualKey(int K) {
  // Keypad digits map onto the VK_NUMPAD0 block: Key_7 gives VK_NUMPAD0 + 7. The keypad's period
  // and comma both give VK_DECIMAL.
  if (K >= Qt::Key_0 && K <= Qt::Key_9) return static_cast<Word>(VK_NUMPAD0 + (K - Qt::Key_0));
  switch (K) {
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    default: return 0;  // Enter and the navigation keys (Num Lock off) are the usual keys
  }
}
}  // namespace

// Exactly the keys KeypadVirtualKey can return.
bool IsKeypadVirtualKey(Word Key) {
  return (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD0 + 9) || Key == VK_ADD || Key == VK_SUBTRACT ||
         Key == VK_MULTIPLY || Key == VK_DIVIDE || Key == VK_DECIMAL;
}

// Tried in order: keypad keys, then the X11 key code (only on the xcb platform with a nonzero
// code), then shifted US characters, letters, digits, F1..F24 and the table; 0 for an unknown key.
// Key_Asterisk gives VK_MULTIPLY with the keypad modifier and '8' without it.
Word QtKeyToVirtualKey(int K, Qt::KeyboardModifiers Modifiers, quint32 NativeScanCode) {
  if (Modifiers & Qt::KeypadModifier)
    if (Word VK = KeypadVirtualKey(K)) return VK;
  if (NativeScanCode != 0 && QGuiApplication::platformName() == QLatin1String("xcb"))
    if (Word VK = VirtualKeyOfKeyCode(NativeScanCode)) return VK;
  if (Word VK = UnshiftedKey(K)) return VK;
  if (K >= Qt::Key_A && K <= Qt::Key_Z) return static_cast<Word>('A' + (K - Qt::Key_A));
  if (K >= Qt::Key_0 && K <= Qt::Key_9) return static_cast<Word>('0' + (K - Qt::Key_0));
  if (K >= Qt::Key_F1 && K <= Qt::Key_F24) return static_cast<Word>(VK_F1 + (K - Qt::Key_F1));
  for (const TKeyPair& P : KeyTable)
    if (P.Qt == K) return P.VK;
  return 0;
}

int VirtualKeyToQtKey(Word VK) {
  // Keypad keys go back to the plain Qt keys; the keypad modifier has to be added by the caller,
  // as SendKey does.
  if (VK >= VK_NUMPAD0 && VK <= VK_NUMPAD0 + 9) return Qt::Key_0 + (VK - VK_NUMPAD0);
  switch (VK) {
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_DIVIDE: return Qt::Key_Slash;
    case VK_DECIMAL: return Qt::Key_Period;
    default: break;
  }
  if (VK >= 'A' && VK <= 'Z') return Qt::Key_A + (VK - 'A');
  if (VK >= '0' && VK <= '9') return Qt::Key_0 + (VK - '0');
  if (VK >= VK_F1 && VK <= VK_F1 + 23) return Qt::Key_F1 + (VK - VK_F1);
  for (const TKeyPair& P : KeyTable)
    if (P.VK == VK) return P.Qt;
  return Qt::Key_unknown;
}

Char KeyChar(Word Key, TShiftState Shift, const QString& Text) {
  // Ctrl together with Alt counts as no Ctrl here, so such keys take the typed text.
  bool Ctrl = Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  switch (Key) {
    case VK_RETURN: return Ctrl ? 10 : 13;  // Ctrl+Enter is a line feed
    case VK_ESCAPE: return 27;
    case VK_TAB: return 9;
    case VK_BACK: return Ctrl ? 127 : 8;
    default: break;
  }
  if (Ctrl) {
    // Ctrl+letter is its control code, Ctrl+C gives 3; Ctrl with any other key gives no character.
    if (Key >= 'A' && Key <= 'Z') return static_cast<Char>(Key - 'A' + 1);
    return 0;
  }
  // Printable typed text wins over the key; control characters and DEL in the text are passed
  // over.
  if (!Text.isEmpty() && Text[0].unicode() >= 32 && Text[0].unicode() != 127)
    return Text[0].unicode();
  // Without usable text, as with the empty text of SendKey, the character is derived from the key:
  // letters lower case unless Shift is held ('A' + 32 is 'a'), digits only without Shift,
  // Shift+digit gives 0.
  if (Key == VK_SPACE) return u' ';
  if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD0 + 9)
    return static_cast<Char>(u'0' + (Key - VK_NUMPAD0));
  switch (Key) {
    case VK_ADD: return u'+';
    case VK_SUBTRACT: return u'-';
    case VK_MULTIPLY: return u'*';
    case VK_DIVIDE: return u'/';
    case VK_DECIMAL: return u'.';
    default: break;
  }
  if (Key >= 'A' && Key <= 'Z') return Shift.Contains(ssShift) ? Key : static_cast<Char>(Key + 32);
  if (Key >= '0' && Key <= '9' && !Shift.Contains(ssShift)) return Key;
  return 0;
}

// The paint handler covers the whole window, so Qt does not clear it first. Mouse tracking
// delivers moves with no button held, and StrongFocus lets the window take the keyboard.
TFormHost::TFormHost(TCustomForm* Form) : QWidget(nullptr), FForm(Form) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Dead keys and composed letters (Czech ď, ť, ň, ó) come from the input method as committed
  // text; the form hands them on as characters.
  setAttribute(Qt::WA_InputMethodEnabled);
}

void TFormHost::inputMethodEvent(QInputMethodEvent* E) {
  if (!FForm) return;
  E->accept();
  String Text = FromQString(E->commitString());
  // Commits with no text are ignored; pre-edit text is not shown.
  if (Text.empty()) return;
  RunGuarded(FForm, [&] { FForm->HandleCommittedText(Text); });
}

QVariant TFormHost::inputMethodQuery(Qt::InputMethodQuery Query) const {
  // Reports input as enabled so the input method keeps sending text; every other query is left to
  // QWidget.
  if (Query == Qt::ImEnabled) return true;
  return QWidget::inputMethodQuery(Query);
}

void TFormHost::Detach() {
  // The form pointer is cleared before hiding, so events that the hide raises already find no
  // form.
  FForm = nullptr;
  hide();
  deleteLater();
}

// bsNone gives a frameless window. Otherwise there is a title bar, and the minimize and maximize
// buttons appear only for bsSingle or bsSizeable forms that also have the system menu.
void TFormHost::ApplyFlags(TFormBorderStyle Style, TBorderIcons Icons, TFormStyle FormStyle) {
  Qt::WindowFlags F = Qt::Window;
  if (FormStyle == fsStayOnTop) F |= Qt::WindowStaysOnTopHint;
  if (Style == bsNone) {
    F |= Qt::FramelessWindowHint;
  } else {
    F |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (Style == bsDialog) F |= Qt::Dialog;
    if (Style == bsToolWindow || Style == bsSizeToolWin) F |= Qt::Tool;
    if (Icons.Contains(biSystemMenu)) {
      F |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      bool MinMax = Style == bsSingle || Style == bsSizeable;
      if (MinMax && Icons.Contains(biMinimize)) F |= Qt::WindowMinimizeButtonHint;
      if (MinMax && Icons.Contains(biMaximize)) F |= Qt::WindowMaximizeButtonHint;
    }
  }
  // setWindowFlags hides a shown widget, so a visible window is shown again. Flags that have not
  // changed are not set, which avoids that hide and show.
  if (windowFlags() != F) {
    bool WasVisible = isVisible();
    setWindowFlags(F);
    if (WasVisible) show();
  }
}

void TFormHost::ApplyPopupFlags() {
  // Tool-tip windows are shown without activation and never take the focus, so the opener's form
  // keeps the keys.
  Qt::WindowFlags F = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  if (windowFlags() != F) {
    bool WasVisible = isVisible();
    setWindowFlags(F);
    if (WasVisible) show();
  }
}

void TFormHost::paintEvent(QPaintEvent*) {
  if (!FForm) return;
  // FlushPaint runs the form's paint code, which can destroy the form and detach this host, so the
  // pointer is tested again.
  FForm->FlushPaint();
  if (!FForm) return;  // the form went away while painting
  QPainter P(this);
  // The menu bar (if any) above the client area.
  int Bar = FForm->MenuBarHeight();
  // The menu bar is drawn at the top, and the image and caret are shifted down by its height.
  if (Bar > 0) FForm->PaintMenuBar(P, {0, 0});
  if (QImage* B = FForm->BackingImage()) P.drawImage(0, Bar, *B);
  DrawCaretOver(P, FForm, {0, Bar});
}

void DrawCaretOver(QPainter& P, const TCustomForm* Form, TPoint Origin) {
  TRect R = CaretDrawRect(Form);
  if (R.IsEmpty()) return;
  // The caret inverts what lies under it.
  P.save();
  // XOR with white inverts the pixels, so drawing the same rectangle twice restores them; save and
  // restore keep the mode from reaching later drawing.
  P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  P.fillRect(QRect(Origin.X + R.Left, Origin.Y + R.Top, R.Width(), R.Height()), Qt::white);
  P.restore();
}

void TFormHost::keyPressEvent(QKeyEvent* E) {
  if (!FForm) return;
  Word VK = QtKeyToVirtualKey(E->key(), E->modifiers(), E->nativeScanCode());
  // A character without a key of its own (a national letter) travels as a packet key.
  if (!VK && !E->text().isEmpty() && E->text()[0].unicode() >= 32) VK = VK_PACKET;
  if (!VK) return;
  TShiftState S = ShiftOf(E->modifiers());
  // Shift is added so that Backtab always reaches the form as Shift+Tab.
  if (E->key() == Qt::Key_Backtab) S += ssShift;
  Char Ch = KeyChar(VK, S, E->text());
  RunGuarded(FForm, [&] { FForm->HandleKeyEvent(true, VK, Ch, S); });
}

void TFormHost::keyReleaseEvent(QKeyEvent* E) {
  if (!FForm) return;
  // Auto-repeat releases are skipped, so a held key gives a single release; releases carry no
  // character.
  if (E->isAutoRepeat()) return;
  Word VK = QtKeyToVirtualKey(E->key(), E->modifiers(), E->nativeScanCode());
  if (!VK && !E->text().isEmpty() && E->text()[0].unicode() >= 32) VK = VK_PACKET;
  if (!VK) return;
  RunGuarded(FForm, [&] { FForm->HandleKeyEvent(false, VK, 0, ShiftOf(E->modifiers())); });
}

void TFormHost::Mouse(QMouseEvent* E, Cardinal Msg) {
  if (!FForm) return;
  // In client coordinates: the menu bar lies above 0.
  QPoint P = E->position().toPoint() - QPoint(0, FForm->MenuBarHeight());
  Qt::MouseButtons Buttons = E->buttons();
  RunGuarded(FForm, [&] {
    FForm->HandleMouseEvent(Msg, {P.x(), P.y()}, ShiftOf(E->modifiers(), Buttons));
  });
}

// Buttons other than left, right and middle give 0, and their events are dropped.
static Cardinal ButtonMessage(Qt::MouseButton B, Cardinal Left, Cardinal Right, Cardinal Middle) {
  switch (B) {
    case Qt::LeftButton: return Left;
    case Qt::RightButton: return Right;
    case Qt::MiddleButton: return Middle;
    default: return 0;
  }
}

void TFormHost::mousePressEvent(QMouseEvent* E) {
  if (Cardinal M = ButtonMessage(E->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN))
    Mouse(E, M);
}

void TFormHost::mouseReleaseEvent(QMouseEvent* E) {
  if (Cardinal M = ButtonMessage(E->button(), WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP))
    Mouse(E, M);
}

void TFormHost::mouseDoubleClickEvent(QMouseEvent* E) {
  if (Cardinal M = ButtonMessage(E->button(), WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK))
    Mouse(E, M);
}

void TFormHost::mouseMoveEvent(QMouseEvent* E) { Mouse(E, WM_MOUSEMOVE); }

void TFormHost::wheelEvent(QWheelEvent* E) {
  if (!FForm) return;
  // The event is accepted even when it is not passed on; a purely horizontal turn has a vertical
  // delta of 0 and is dropped.
  E->accept();
  // Vertical wheel only; 120 per notch, finer wheels send parts of it.
  int Delta = E->angleDelta().y();
  if (Delta == 0) return;
  QPoint P = E->position().toPoint() - QPoint(0, FForm->MenuBarHeight());
  Qt::MouseButtons Buttons = E->buttons();
  RunGuarded(FForm, [&] {
    FForm->HandleMouseWheel(Delta, {P.x(), P.y()}, ShiftOf(E->modifiers(), Buttons));
  });
}

void TFormHost::leaveEvent(QEvent*) {
  if (!FForm) return;
  RunGuarded(FForm, [&] { FForm->HandleMouseLeave(); });
}

void TFormHost::closeEvent(QCloseEvent* E) {
  // The form decides; Qt never closes the window by itself.
  E->ignore();
  if (!FForm) return;
  RunGuarded(FForm, [&] { FForm->HandleCloseRequest(); });
}

void TFormHost::moveEvent(QMoveEvent*) {
  if (!FForm) return;
  // Moves and resizes both report the whole geometry to the form.
  if (Syncing) return;
  QRect G = geometry();
  RunGuarded(FForm, [&] { FForm->HandleWindowGeometry(G.x(), G.y(), G.width(), G.height()); });
}

void TFormHost::resizeEvent(QResizeEvent*) {
  if (!FForm) return;
  if (Syncing) return;
  QRect G = geometry();
  RunGuarded(FForm, [&] { FForm->HandleWindowGeometry(G.x(), G.y(), G.width(), G.height()); });
}

bool TFormHost::event(QEvent* E) {
  if (FForm && E->type() == QEvent::WindowActivate) {
    // Only the window the system really has focused now: an activation event queued before a
    // later window was shown (a dialog opened with no loop in between) is stale.
    QWindow* Focus = QGuiApplication::focusWindow();
    // With no focus window known the activation still goes through.
    if (!Focus || Focus == windowHandle())
      RunGuarded(FForm, [&] { FForm->HandleActivation(true); });
  } else if (FForm && E->type() == QEvent::WindowDeactivate) {
    // Only the program losing the desktop's focus matters here; switches between its own
    // windows are the forms' business.
    QWindow* Focus = QGuiApplication::focusWindow();
    bool Ours = false;
    // Deactivation is passed on only when the focused window belongs to none of the program's
    // forms; with no focused window at all the loop does not run, and the form is told it is
    // deactivated.
    for (Integer I = 0; Focus && I < Screen->FormCount(); ++I)
      if (QWidget* W = Screen->Forms(I)->Window()) Ours = Ours || W->windowHandle() == Focus;
    if (!Ours) RunGuarded(FForm, [&] { FForm->HandleActivation(false); });
  }
  return QWidget::event(E);
}

// Several cursors share a Qt shape; any cursor not listed is the arrow.
Qt::CursorShape CursorShape(TCursor Cursor) {
  switch (Cursor) {
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crAppStart: return Qt::BusyCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crCross: return Qt::CrossCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crSizeNS:
    case crVSplit: return Qt::SizeVerCursor;
    case crSizeWE:
    case crHSplit: return Qt::SizeHorCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crNo:
    case crNoDrop: return Qt::ForbiddenCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNone: return Qt::BlankCursor;
    default: return Qt::ArrowCursor;
  }
}

// ---------------------------------------------------------------------------------------------
// Synthetic input: Qt events through the same handlers (or the same translation when the form
// has no window yet).

static void SendKey(TCustomForm* Form, bool Press, Word Key, TShiftState Shift) {
  // Shift+Tab is sent as Backtab, as keyPressEvent expects. The text is derived from the key alone
  // and only printable characters are put in it.
  int QK = VirtualKeyToQtKey(Key);
  if (QK == Qt::Key_Tab && Shift.Contains(ssShift)) QK = Qt::Key_Backtab;
  QString Text;
  Char Ch = KeyChar(Key, Shift, QString());
  if (Ch >= 32) Text = QString(QChar(Ch));
  Qt::KeyboardModifiers Mods = ModifiersOf(Shift);
  // The keypad modifier lets QtKeyToVirtualKey map the key back: VK_NUMPAD5 goes out as Key_5 with
  // KeypadModifier and comes back as VK_NUMPAD5. The event carries no native scan code, so the X11
  // key-code path is skipped.
  if (IsKeypadVirtualKey(Key)) Mods |= Qt::KeypadModifier;
  QKeyEvent E(Press ? QEvent::KeyPress : QEvent::KeyRelease, QK, Mods, Text);
  if (QWidget* W = Form->Window()) {
    QCoreApplication::sendEvent(W, &E);
  } else {
    // Without a window the form's key handler is called directly, with the character only on the
    // press.
    RunGuarded(Form, [&] { Form->HandleKeyEvent(Press, Key, Press ? Ch : 0, Shift); });
  }
}

void TCustomForm::SimulateKeyDown(Word Key, TShiftState Shift) { SendKey(this, true, Key, Shift); }
void TCustomForm::SimulateKeyUp(Word Key, TShiftState Shift) { SendKey(this, false, Key, Shift); }

void TCustomForm::SimulateKey(Word Key, TShiftState Shift) {
  // The handle is read before the press; if handling the press destroyed the form, FindControl no
  // longer finds it and no release is sent.
  HWND H = Handle();
  SimulateKeyDown(Key, Shift);
  if (FindControl(H)) SimulateKeyUp(Key, Shift);
}

static void SendMouse(TCustomForm* Form, QEvent::Type Type, TControl* Control, Integer X, Integer Y,
                      TMouseButton Button) {
  // Control coordinates become window coordinates by adding the control's origin in the form's
  // client area and the menu bar height, which Mouse removes again; a null Control means the
  // form's client area.
  TPoint O = Control ? Control->FormClientOrigin() : TPoint{0, 0};
  QPointF P(O.X + X, O.Y + Y + Form->MenuBarHeight());
  Qt::MouseButton B = Button == mbLeft    ? Qt::LeftButton
                      : Button == mbRight ? Qt::RightButton
                                          : Qt::MiddleButton;
  // A press or double click reports its button as held, a release reports none.
  Qt::MouseButtons Held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(B);
  QWidget* W = Form->Window();
  // Nothing happens when the form has no window.
  if (!W) return;
  QMouseEvent E(Type, P, W->mapToGlobal(P), B, Held, Qt::NoModifier);
  QCoreApplication::sendEvent(W, &E);
}

void TCustomForm::SimulateMouseDown(TControl* Control, Integer X, Integer Y, TMouseButton Button,
                                    bool Double) {
  // Makes sure the window exists before the event is sent to it.
  HandleNeeded();
  SendMouse(this, Double ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, Control, X, Y,
            Button);
}

void TCustomForm::SimulateMouseUp(TControl* Control, Integer X, Integer Y, TMouseButton Button) {
  HandleNeeded();
  SendMouse(this, QEvent::MouseButtonRelease, Control, X, Y, Button);
}

void TCustomForm::SimulateClick(TControl* Control, Integer X, Integer Y) {
  SimulateMouseDown(Control, X, Y);
  SimulateMouseUp(Control, X, Y);
}

// The request reaches closeEvent and from there HandleCloseRequest, as a close from the title bar
// would.
void TCustomForm::SimulateCloseRequest() {
  HandleNeeded();
  QCloseEvent E;
  QCoreApplication::sendEvent(Window(), &E);
}
