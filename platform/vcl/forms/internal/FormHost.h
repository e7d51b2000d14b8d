// Framework-internal: the Qt window of a form. It shows the form's backing image and turns Qt's
// input, close requests, activation and geometry changes into the form's messages.
#pragma once

#include <QPainter>
#include <QWidget>

#include "Forms.h"

class TFormHost : public QWidget {
public:
  explicit TFormHost(TCustomForm* Form);
  // Applies the border style and icons as window flags.
  void ApplyFlags(TFormBorderStyle Style, TBorderIcons Icons, TFormStyle FormStyle);
  // A pop-up: no frame, shown without activation, never takes the keyboard focus.
  void ApplyPopupFlags();
  // True while the host itself moves or sizes the window (no echo back to the form).
  bool Syncing = false;
  // The form is going away: the window hides, ignores everything from now on and is deleted
  // from the event loop (it may be inside one of its own handlers right now).
  void Detach();

protected:
  void paintEvent(QPaintEvent* E) override;
  void keyPressEvent(QKeyEvent* E) override;
  void keyReleaseEvent(QKeyEvent* E) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
  void mouseDoubleClickEvent(QMouseEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;
  void wheelEvent(QWheelEvent* E) override;
  void inputMethodEvent(QInputMethodEvent* E) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;
  void leaveEvent(QEvent* E) override;
  void closeEvent(QCloseEvent* E) override;
  void moveEvent(QMoveEvent* E) override;
  void resizeEvent(QResizeEvent* E) override;
  bool event(QEvent* E) override;
  bool focusNextPrevChild(bool) override { return false; }

private:
  void Mouse(QMouseEvent* E, Cardinal Msg);
  TCustomForm* FForm;
};

// Inverts the caret's pixels if the caret is on Form and shown now; Origin is where the form's
// client area lies in the painter's device.
void DrawCaretOver(QPainter& P, const TCustomForm* Form, TPoint Origin);

// Key translation between Qt and the platform's virtual keys. Keypad keys (KeypadModifier) are
// the keypad's own keys (VK_NUMPAD0..9, VK_ADD, VK_SUBTRACT, VK_MULTIPLY, VK_DIVIDE, VK_DECIMAL);
// a main-keyboard key is its own key, not the character it typed: by the X11 key code when
// there is one, else by the unshifted US layout (Shift+8 typing "*" is the key '8').
Word QtKeyToVirtualKey(int QtKey, Qt::KeyboardModifiers Modifiers = {}, quint32 NativeScanCode = 0);
int VirtualKeyToQtKey(Word Key);
// True for the virtual keys that only the keypad has.
bool IsKeypadVirtualKey(Word Key);
Qt::CursorShape CursorShape(TCursor Cursor);
// The character the platform generates for a key with modifiers (0 for none): Enter 13,
// Escape 27, Tab 9, Backspace 8, Ctrl+letter 1..26, Ctrl+Enter 10, Ctrl+Backspace 127,
// otherwise the typed text.
Char KeyChar(Word Key, TShiftState Shift, const QString& Text);
