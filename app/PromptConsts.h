// Texts of the program's message dialog.
#pragma once

#include "System.h"

namespace app {

inline constexpr const Char* SMsgDlgWarning = u"Upozornění";
inline constexpr const Char* SMsgDlgError = u"Chyba";
inline constexpr const Char* SMsgDlgInformation = u"Informace";
inline constexpr const Char* SMsgDlgConfirm = u"Potvrzení";

inline constexpr const Char* SMsgDlgYes = u"&Ano";
inline constexpr const Char* SMsgDlgNo = u"&Ne";
inline constexpr const Char* SMsgDlgOK = u"OK";
inline constexpr const Char* SMsgDlgCancel = u"Storno";
inline constexpr const Char* SMsgDlgAbort = u"&Přerušit";
inline constexpr const Char* SMsgDlgRetry = u"&Opakovat";
inline constexpr const Char* SMsgDlgIgnore = u"&Ignorovat";
inline constexpr const Char* SMsgDlgAll = u"&Vše";
inline constexpr const Char* SMsgDlgNoToAll = u"N&e pro vše";
inline constexpr const Char* SMsgDlgYesToAll = u"Ano pro &vše";
inline constexpr const Char* SMsgDlgHelp = u"Ná&pověda";

// Names of the dialog's registered messages and of its atom (formatted with the module
// instance and the thread id).
inline constexpr const Char* SHelpMessageName = u"commdlg_help";
inline constexpr const Char* SFindMessageName = u"commdlg_FindReplace";
inline constexpr const char* SWndProcPtrAtomFormat = "WndProcPtr%.8llX%.8llX";

}  // namespace app
