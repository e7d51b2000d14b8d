// Texts of the standard controls: messages, button captions and dialog labels.
#pragma once

#include "System.h"

// The error message raised when masked input does not fit the mask.
inline constexpr const Char* SMaskEditErr =
    u"Invalid input value.  Use escape key to abandon changes";
inline constexpr const Char* SOKButton = u"OK";
inline constexpr const Char* SCancelButton = u"Cancel";
// An ampersand marks the letter that follows as the keyboard accelerator; OK, Cancel and Abort
// carry none.
inline constexpr const Char* SHelpButton = u"&Help";
inline constexpr const Char* SYesButton = u"&Yes";
inline constexpr const Char* SNoButton = u"&No";
inline constexpr const Char* SCloseButton = u"&Close";
inline constexpr const Char* SAbortButton = u"Abort";
inline constexpr const Char* SRetryButton = u"&Retry";
inline constexpr const Char* SIgnoreButton = u"&Ignore";
inline constexpr const Char* SAllButton = u"&All";
// The title and the name label of the folder-browse dialog.
inline constexpr const Char* SBrowseFolderTitle = u"Browse for Folder";
inline constexpr const Char* SBrowseFolderName = u"Folder:";
