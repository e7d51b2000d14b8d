// Messages of the dataset's key, master, search and ordering links.
#pragma once

#include "System.h"

inline constexpr const Char* E_SearchingNotAllowed = u"Searching is not allowed";
inline constexpr const Char* E_NoRecordsFound = u"No records found";
inline constexpr const Char* E_InvalidOrderingLink = u"Invalid OrderingLink reference: ";
