// Message texts and fixed values of the connection and the database component.
#pragma once

#include "System.h"

// Texts for the errors raised by the connection and database code. Each is a fixed UTF-16 literal,
// so editing one changes only what users see.
inline constexpr const Char* SDA_CannotChangeWhileConnected = u"Cannot change while connected";
inline constexpr const Char* SDA_InvalidDatabaseName = u"Invalid DatabaseName";
inline constexpr const Char* SDA_CannotGetCharacteristics =
    u"Cannot get connection characteristics";
inline constexpr const Char* SDA_InfoTruncated =
    u"Database information return buffer was truncated";
inline constexpr const Char* SDA_DatabaseNameBlank = u"DatabaseName cannot be blank";
inline constexpr const Char* SDA_InvalidConnectionPath = u"Invalid connection path";
// Ends with a colon and a space, so it reads as a prefix for the rejected declaration text.
inline constexpr const Char* SDA_InvalidCacheBuffers = u"Invalid cache buffers declaration: ";
// Covers the text of a single item, not the whole-block limit of DA_DPBBufferSize that
// SDA_DPBOverflow reports.
inline constexpr const Char* SDA_DPBOver255 = u"Invalid DPB: Contents over 255 characters";
// The parameter block is a fixed buffer; a parameter list that would not fit is refused.
inline constexpr const Char* SDA_DPBOverflow = u"Invalid DPB: Contents over 1024 bytes";
inline constexpr const Char* SDA_LoginFailed = u"Login failed";
inline constexpr const Char* SDA_LoginFormNotImplemented =
    u"Login form not implemented for TDA_Connection";
inline constexpr const Char* SDA_FailedToDeallocate = u"Failed to deallocate statements";
inline constexpr const Char* SDA_NoStmtAllocWhenDisconnecting =
    u"No statement allocation when disconnecting";
inline constexpr const Char* SDA_UnsupportedFeature = u"Unsupported feature";
inline constexpr const Char* SDA_CannotReplaceInternalTransaction =
    u"Cannot replace internal transaction as default";
inline constexpr const Char* SDA_InvalidInternalTransaction = u"Invalid Internal DA_Transaction";
inline constexpr const Char* SDA_DriverName = u"INTRBASE";

// Login memory.
inline constexpr const Char* SDA_LoginRegDefault = u"%DEFAULT%";
// Prefix of the login memory key built when FLoginRegKey equals SDA_LoginRegDefault. The key is
// this prefix, then the executable name without folder or extension, a backslash, the owner's name
// and a dot when the owner has a name, the component name, and SDA_LoginRegSettings. For example,
// form F1 owning Cn1 in app.exe gives prefix + "app\F1.Cn1\Settings".
inline constexpr const Char* SDA_LoginRegAppsKey = u"Software\\VUV\\ZOZ\\Apps\\";
inline constexpr const Char* SDA_LoginRegSettings = u"\\Settings";
// Under psKeyFromEnviron, the value of this variable, taken as UTF-8, becomes the password key.
// When the variable is unset or empty, the fixed marker key is used instead.
inline constexpr const Char* SDA_PassKeyVariable = u"ZOZ_PASSKEY";

// Client codes the connection looks at.
inline constexpr Int64 DA_isc_io_error = 335544344;
inline constexpr Int64 DA_isc_bad_ods = 335544379;
inline constexpr Int64 DA_isc_lock_timeout_drop = 335544734;
// Must stay equal to the 1024 named in SDA_DPBOverflow, because that message states this limit to
// the user.
inline constexpr Integer DA_DPBBufferSize = 1024;

// Parameter block items as the client numbers them.
inline constexpr Byte DA_dpb_version1 = 1;
inline constexpr Byte DA_dpb_num_buffers = 5;
inline constexpr Byte DA_dpb_dbkey_scope = 13;
inline constexpr Byte DA_dpb_no_garbage_collect = 16;
inline constexpr Byte DA_dpb_license = 18;
inline constexpr Byte DA_dpb_sys_user_name = 19;
inline constexpr Byte DA_dpb_force_write = 24;
inline constexpr Byte DA_dpb_no_reserve = 27;
inline constexpr Byte DA_dpb_user_name = 28;
// A boolean value that no OnResolveBoolean handler resolves.
inline constexpr const Char* SDA_UnexpectedBoolean = u"Unexpected Boolean Value";

// The item tags resume here; the boolean message just above has nothing to do with the parameter
// block.
inline constexpr Byte DA_dpb_password = 29;
inline constexpr Byte DA_dpb_lc_messages = 47;
inline constexpr Byte DA_dpb_lc_ctype = 48;
inline constexpr Byte DA_dpb_sql_role_name = 60;
inline constexpr Byte DA_dpb_trusted_auth = 73;
