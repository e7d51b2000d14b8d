// Message texts of the dataset unit.
#pragma once

#include "System.h"

inline constexpr const Char* E_DatasetInactive = u"Dataset is inactive";
inline constexpr const Char* E_StatementNotPrepared = u"Statement has not been prepared";
inline constexpr const Char* E_DatasetCannotScroll = u"Dataset cannot scroll";
inline constexpr const Char* E_StatementAlreadyOpened = u"Statement has already been opened";
inline constexpr const Char* E_DatasetCurrentlyOpen = u"Dataset is currently open";
inline constexpr const Char* E_CursorAlreadyOpen = u"Cursor is already open";
inline constexpr const Char* E_CursorNotOpen = u"Cursor is not open.";
inline constexpr const Char* E_InvalidKeyLinksEntry = u"Invalid KeyLinks entry: %s";
inline constexpr const Char* S_BlankKeyLinksEntry = u"<BLANK>";
inline constexpr const Char* E_NotImplemented = u"Not implemented";
inline constexpr const Char* E_RowNumNotImplemented = u"RowNum is not implemented yet";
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
inline constexpr const Char* S_DoCallbackMonitor = u"//-------------- Do Callback(";
inline constexpr const Char* E_CircularReference = u"Circular reference not allowed";
inline constexpr const Char* E_InvalidClassType = u"Invalid class type";
inline constexpr const Char* E_ParamsBufferSizeMismatch = u"Params buffer size mismatch";
inline constexpr const Char* E_FilterCursorOwner = u"Invalid class typecast";
