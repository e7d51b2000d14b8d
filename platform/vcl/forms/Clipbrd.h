// The clipboard: text in and out through the desktop's clipboard (Qt's, which also works in
// process under the offscreen platform). Open/Close bracket several calls as one change.
#pragma once

#include "ComponentBase.h"
#include "WinTypes.h"

constexpr UINT CF_TEXT = 1, CF_UNICODETEXT = 13;

class TClipboard : public TPersistent {
  MORVELT_CLASS(TClipboard, TPersistent)
public:
  void Open() { ++FOpenCount; }
  void Close() {
    if (FOpenCount > 0) --FOpenCount;
  }
  void Clear();
  bool HasFormat(UINT Format) const;
  String AsText() const;
  void SetAsText(const String& Value);

private:
  Integer FOpenCount = 0;
};

// The program's clipboard object (made on first use).
TClipboard* Clipboard();
