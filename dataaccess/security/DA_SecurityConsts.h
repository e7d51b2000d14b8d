// Messages of the user security, database creation and event posting units.
#pragma once

// GetUserSec raises these after trimming the name; the SYSDBA test compares it in upper case, so "
// sysdba " is refused too.
inline constexpr const char16_t* SDA_CannotAddBlank = u"Cannot add blank account";
inline constexpr const char16_t* SDA_CannotAddSysdba = u"Cannot add SYSDBA account";
inline constexpr const char16_t* SDA_CannotDeleteBlank = u"Cannot delete blank account";
inline constexpr const char16_t* SDA_CannotDeleteSysdba = u"Cannot delete SYSDBA account";
// No SYSDBA counterpart: GetUserSec lets SYSDBA be modified and refuses only a blank name.
inline constexpr const char16_t* SDA_CannotModifyBlank = u"Cannot modify blank account";
// CharSetClause appends the rejected text as given, e.g. "Invalid character set: UTF8 COLLATE X".
inline constexpr const char16_t* SDA_InvalidCharacterSet = u"Invalid character set: ";
inline constexpr const char16_t* SDA_EventNameTooLong = u"Event name too long: ";
inline constexpr const char16_t* SDA_ConnectionEstablished =
    u"Connection has already been established";
inline constexpr const char16_t* SDA_ConnectionNotEstablished =
    u"Connection has not been established";
