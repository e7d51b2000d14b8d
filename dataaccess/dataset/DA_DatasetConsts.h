// Message texts of the dataset unit.
#pragma once

#include "System.h"

// Each text is a UTF-16 literal bound to a const Char pointer, so this only compiles where Char is
// char16_t. Being inline constexpr, each constant has a single definition shared by every unit
// that includes the header, with no link clash.
inline constexpr const Char* E_DatasetInactive = u"Dataset is inactive";
// The adjacent literals join into one string at compile time. The message reads as a single
// sentence naming the positioned write with a RETURNING clause that the server refuses.
inline constexpr const Char* E_BugCheck3343 =
    u"Server defect 3343: this server refuses a positioned row write (WHERE CURRENT OF) with a "
    u"RETURNING clause.";
inline constexpr const Char* E_StatementNotPrepared = u"Statement has not been prepared";
inline constexpr const Char* E_DatasetCannotScroll = u"Dataset cannot scroll";
inline constexpr const Char* E_StatementAlreadyOpened = u"Statement has already been opened";
inline constexpr const Char* E_DatasetCurrentlyOpen = u"Dataset is currently open";
inline constexpr const Char* E_CursorAlreadyOpen = u"Cursor is already open";
inline constexpr const Char* E_CursorNotOpen = u"Cursor is not open.";
// A format text: its single %s takes one string argument, the entry in question. A printf-style
// formatter given no argument there, or one of another type, has undefined behaviour.
inline constexpr const Char* E_InvalidKeyLinksEntry = u"Invalid KeyLinks entry: %s";
// A plain text with no placeholder, unlike the format text above it.
inline constexpr const Char* S_BlankKeyLinksEntry = u"<BLANK>";
inline constexpr const Char* E_NotImplemented = u"Not implemented";
inline constexpr const Char* E_RowNumNotImplemented = u"RowNum is not implemented yet";
// These two texts differ only in the case of "dataset". They are separate constants, so editing
// one leaves the other untouched.
inline constexpr const Char* E_AtEndOfDatasetLast = u"At end of dataset";
inline constexpr const Char* E_AtEndOfDataset = u"At end of Dataset";
inline constexpr const Char* E_AtBeginningOfDataset = u"At beginning of Dataset";
inline constexpr const Char* E_CursorUnidirectional = u"DA_CURSOR is unidirectional";
inline constexpr const Char* E_ControlsNotDisabled = u"Controls were not disabled first";
inline constexpr const Char* E_InvalidParenthesis = u"Invalid syntax: extra or missing parenthesis";
inline constexpr const Char* E_UnanticipatedSender = u"Unanticipated Sender";
inline constexpr const Char* E_CannotChangeRequestLive = u"Cannot change RequestLive while active";
// A deadlock ended the fetch: the rows read so far are not the whole result.
inline constexpr const Char* E_FetchEndedByDeadlock =
    u"Fetch ended by a deadlock; the result is incomplete";
// Unlike the E_ texts this is not an error message. It ends with an open parenthesis and no
// closing one, so on its own it is only the start of a line.
inline constexpr const Char* S_DoCallbackMonitor = u"//-------------- Do Callback(";
// Editing, posting and the row writes.
inline constexpr const Char* E_CannotEditRow = u"Cannot Edit current Row";
inline constexpr const Char* E_CannotInsertRow = u"Cannot Insert a new Row";
inline constexpr const Char* E_CannotDeleteRow = u"Cannot delete current Row";
inline constexpr const Char* E_CannotPostRow = u"Cannot Post current Row";
inline constexpr const Char* E_CannotCancelRow = u"Cannot cancel current Row";
// The two literals join into one message that gives both ways out: post the row, or delete its
// detail rows first.
inline constexpr const Char* E_CannotCancelWithPostedDetails =
    u"Cannot cancel the new Row: detail rows have been posted under it. Post the Row, or delete "
    u"its detail rows first";
// Format text: %s takes the field's name, so a field CITY gives "CITY is a required field".
inline constexpr const Char* E_FieldRequired = u"%s is a required field";
inline constexpr const Char* E_PessimisticLockWait = u"Cannot use pessimistic locking with LockWait";
inline constexpr const Char* E_RecordLockedByOther = u"Record is locked by another user";
inline constexpr const Char* E_ApplicationHandlerMissing = u"ApplicationHandler missing";
inline constexpr const Char* E_AppendAborted = u"Append ended: the fetch to the last row was aborted";
inline constexpr const Char* E_DatasetReadonly = u"Dataset is readonly";
// Same single-%s pattern as E_FieldRequired, here naming the readonly item.
inline constexpr const Char* E_ColumnReadonly = u"%s is readonly";
// %s takes the column reference that could not be matched.
inline constexpr const Char* E_InvalidCustomDMLColumn = u"Invalid custom DML column reference: %s";
inline constexpr const Char* E_RecordNotInserted = u"Record was not inserted";
inline constexpr const Char* E_MultipleInserted = u"Multiple records inserted";
inline constexpr const Char* E_RecordNotLocatedUpdate = u"Record was not located to update";
inline constexpr const Char* E_MultipleUpdated = u"Multiple records updated";
inline constexpr const Char* E_RecordNotLocatedDelete = u"Record was not located to delete";
inline constexpr const Char* E_MultipleDeleted = u"Multiple records deleted";
inline constexpr const Char* E_UnsupportedState = u"Internal error: Unsupported state";
inline constexpr const Char* E_MoreThanOneTransactionInPost =
    u"Cannot have more than one transaction in a post";
inline constexpr const Char* E_InvalidOutputColumnTypes = u"Invalid column types in UpdateSQL output";
inline constexpr const Char* E_InvalidOutputBufferLength =
    u"Invalid buffer length in UpdateSQL output";
// Ends in a space with no object, so appended text follows after one space: appending "INSERT"
// gives "Unable to generate INSERT". E_FailedToGenerate below works the same way.
inline constexpr const Char* E_UnableToGenerate = u"Unable to generate ";
inline constexpr const Char* E_StatementFailedToReturnResults =
    u"Statement failed to return results";
inline constexpr const Char* E_FailedToGenerate = u"Failed to generate ";
// %s takes the name of the default that could not be set up.
inline constexpr const Char* E_UnableToInitDefault = u"Unable to initialize default %s";
inline constexpr const Char* E_InvalidKeyColumn = u"Invalid key column reference";
inline constexpr const Char* E_NotSupportedYet = u"Not supported yet";
// A plain text with no placeholder, so the counts themselves are not part of the message.
inline constexpr const Char* E_ParamCountMismatch =
    u"Parameter count mismatch in the generated statement";
inline constexpr const Char* E_CircularReference = u"Circular reference not allowed";
inline constexpr const Char* E_InvalidClassType = u"Invalid class type";
// A plain text with no placeholder, so the sizes that disagree are not part of the message.
inline constexpr const Char* E_ParamsBufferSizeMismatch = u"Params buffer size mismatch";
inline constexpr const Char* E_FilterCursorOwner = u"Invalid class typecast";
