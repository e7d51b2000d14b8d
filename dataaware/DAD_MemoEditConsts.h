// Texts of the memo editor dialog.
#pragma once

#include "SysUtils.h"

inline const String SDAMemoEditCaption = u"Dialog";
inline const String SDAMemoEditOK = u"OK";
inline const String SDAMemoEditWordWrap = u"Word Wrap";
