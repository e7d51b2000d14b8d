// Framework-internal: the Qt window of a form. It shows the form's backing image and turns Qt's
// input, close requests, activation and geometry changes into the form's messages.
#pragma once

#include <QWidget>

#include "Forms.h"

class TFormHost : public QWidget {
public:
  explicit TFormHost(TCustomForm* Form);
  // Applies the border style and icons as window flags.
  void ApplyFlags(TFormBorderStyle Style, TBorderIcons Icons);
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

// Key translation between Qt and the platform's virtual keys.
Word QtKeyToVirtualKey(int QtKey);
int VirtualKeyToQtKey(Word Key);
// The character the platform generates for a key with modifiers (0 for none): Enter 13,
// Escape 27, Tab 9, Backspace 8, Ctrl+letter 1..26, Ctrl+Enter 10, Ctrl+Backspace 127,
// otherwise the typed text.
Char KeyChar(Word Key, TShiftState Shift, const QString& Text);
