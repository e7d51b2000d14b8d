// The texts of the data-access library's dialogs (login, error, fetch progress).
#pragma once

#include "System.h"

inline constexpr const Char* SDADatabase = u"Database";
inline constexpr const Char* SDAUser = u"User";
inline constexpr const Char* SDAPassword = u"Password";
inline constexpr const Char* SDASQLRole = u"SQL Role";
inline constexpr const Char* SDAOK = u"OK";
inline constexpr const Char* SDACancel = u"Cancel";
inline constexpr const Char* SDAHelp = u"&Help";
inline constexpr const Char* SDALoginDialog = u"Login Dialog";

inline constexpr const Char* SDAErrorMessage = u"Error Message";
inline constexpr const Char* SDASQLMessage = u"SQL Message";
inline constexpr const Char* SDASQL = u"SQL";
inline constexpr const Char* SDAExploreStatus = u"Explore Status";
// Added under an error whose column is not a number: the message came from an older client.
inline constexpr const Char* SDAOlderClient = u"Possibly an older version of FBClient.dll in Path";

inline constexpr const Char* SDACancelQueryCaption = u"InterBase Objects";
inline constexpr const Char* SDAFetchingQueryResults = u"Fetching Query Results";
inline constexpr const Char* SDAAbort = u"Abort";
inline constexpr const Char* SDAConfirmAbort = u"Are you sure you want to abort?";
inline constexpr const Char* SDARowNumber = u"Row#";
inline constexpr const Char* SDARowNumberFmt = u"Row# %d";

// The help file the dialogs name.
inline constexpr const Char* SDAHelpFile = u"ZOZ.HLP";
