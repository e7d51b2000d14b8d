// The texts of the user-interface services (the update-conflict question, the graphics a blob
// column cannot hold).
#pragma once

#include "System.h"

// Starts with a blank, so it joins the text it is appended to without a separator; the same holds
// for the next line.
inline constexpr const Char* SDAChangedByAnotherUser = u" was changed by another user";
inline constexpr const Char* SDAOverwrittenIfIgnored = u" will be overwritten if ignored";
// Indented by three blanks and ending in ": ", so the value follows at once and the four value
// lines line up under their heading.
inline constexpr const Char* SDAOriginalValue = u"   Original Value: ";
inline constexpr const Char* SDACurrentValue = u"   Current Value: ";
inline constexpr const Char* SDAPendingChange = u"   Pending Change: ";
inline constexpr const Char* SDAPendingValue = u"   Pending Value: ";
// Shown in place of the value of a null column.
inline constexpr const Char* SDANullValue = u"<NULL>";
// Ends a value that has been shortened.
inline constexpr const Char* SDAValueCut = u"[...]";
// A whole sentence, complete without any text appended.
inline constexpr const Char* SDARecordDeleted = u"The record was deleted by another user.";

// Each of these openings ends with a blank for the action word (updating, inserting, deleting,
// locking) that follows it, and SDARecord begins with one.
inline constexpr const Char* SDAOperationAborted = u"Operation was aborted while ";
inline constexpr const Char* SDADSQLErrorWhile = u"A DSQL error occurred while ";
inline constexpr const Char* SDALockViolationWhile = u"A lock violation occurred while ";
inline constexpr const Char* SDAKeyViolationWhile = u"A key violation occurred while ";
inline constexpr const Char* SDAConflictWhile = u"A conflict occurred while ";
inline constexpr const Char* SDAUpdating = u"updating";
inline constexpr const Char* SDAInserting = u"inserting";
inline constexpr const Char* SDADeleting = u"deleting";
inline constexpr const Char* SDALocking = u"locking";
inline constexpr const Char* SDARecord = u" record";
inline constexpr const Char* SDASkipRecord = u"Skip updating this record and continue?";

// Captions of the message dialog's buttons and kinds.
inline constexpr const Char* SDABtnYes = u"&Yes";
// The "&" marks the next letter as the button's keyboard accelerator; OK and Cancel carry none.
inline constexpr const Char* SDABtnNo = u"&No";
inline constexpr const Char* SDABtnOK = u"OK";
inline constexpr const Char* SDABtnCancel = u"Cancel";
inline constexpr const Char* SDABtnAbort = u"&Abort";
inline constexpr const Char* SDABtnRetry = u"&Retry";
inline constexpr const Char* SDABtnIgnore = u"&Ignore";
inline constexpr const Char* SDAWarning = u"Warning";
inline constexpr const Char* SDAError = u"Error";
inline constexpr const Char* SDAConfirm = u"Confirm";

// A graphic of a kind the blob columns cannot hold (its class name).
inline constexpr const Char* SDAGraphicNotStored = u"A graphic of class %s cannot be stored";
// %s takes one string argument, as in the line above.
inline constexpr const Char* SDAGraphicNotLoaded = u"A graphic of class %s cannot be loaded";
