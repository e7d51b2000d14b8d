/*
 * Makes sure Qt's application exists before each clipboard call, then reads or writes text through
 * Qt's clipboard.
 */
#include "Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>

#include "QtBridge.h"

void TClipboard::Clear() {
  EnsureQtApplication();
  QGuiApplication::clipboard()->clear();
}

bool TClipboard::HasFormat(UINT Format) const {
  // True only for the two text formats, and only while the clipboard holds non-empty text.
  if (Format != CF_TEXT && Format != CF_UNICODETEXT) return false;
  EnsureQtApplication();
  return !QGuiApplication::clipboard()->text().isEmpty();
}

String TClipboard::AsText() const {
  EnsureQtApplication();
  return FromQString(QGuiApplication::clipboard()->text());
}

void TClipboard::SetAsText(const String& Value) {
  EnsureQtApplication();
  QGuiApplication::clipboard()->setText(ToQString(Value));
}

TClipboard* Clipboard() {
  static TClipboard* C = new TClipboard;  // lives as long as the process, like the desktop's
  return C;
}
