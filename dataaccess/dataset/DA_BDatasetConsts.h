// Message texts of the buffered dataset and its binding cursors.
#pragma once

#include "System.h"

inline constexpr const Char* E_NotBuiltYet = u"not built yet";
inline constexpr const Char* E_CannotPostRetainingCached =
    u"Cannot Use PostRetaining with Cached Updates";
inline constexpr const Char* E_CannotOpenCursorWithoutKey = u"Cannot open cursor without key data";
inline constexpr const Char* E_ProblemInBindingCursor =
    u"Problem in BindingCursor: Check KeyLinks property";
inline constexpr const Char* E_IncompatibleBindingParams = u"Incompatible binding params";
inline constexpr const Char* E_InvalidBindingParamSequence = u"Invalid binding param sequence: ";
inline constexpr const Char* E_InvalidBindingParam = u"Invalid binding param: ";
inline constexpr const Char* E_InsufficientBindingParams = u"Insufficient binding params";
inline constexpr const Char* E_InvalidInternalTransaction = u"Invalid Internal DA_Transaction";
inline constexpr const Char* E_CannotPrepareBlank = u"Cannot Prepare a blank statement";
inline constexpr const Char* E_UnableToPrepareInternalCursor = u"Unable to prepare InternalCursor.";
inline constexpr const Char* E_InvalidInternalCursorKey = u"Invalid internal cursor key handling.";
inline constexpr const Char* E_IncompatibleKeyBuffers = u"Incompatible key buffers";
inline constexpr const Char* E_SQLNameInconsistent = u"SQLName inconsistent";
inline constexpr const Char* E_PessimisticAndCached =
    u"PessimisticLocking and CachedUpdates are incompatible.";
// Cached changes that would be lost: the caller lets them go through OnDiscardCachedUpdates,
// or applies or cancels them first.
inline constexpr const Char* E_PendingCachedUpdates =
    u"The dataset has cached updates that are not applied; apply or cancel them first";
// An apply of changes left pending by an unprepare the dataset could not refuse (its
// transaction or connection leaving it, also from a row handler of an apply).
inline constexpr const Char* E_CannotApplyUnprepared =
    u"Cached updates cannot be applied while the dataset is not prepared (its transaction or "
    u"connection left it); its changes stay pending until they are cancelled";
inline constexpr const Char* S_PendingCachedUpdatesLost =
    u"TDA_BDataset destroyed with cached updates that were not applied";
inline constexpr const Char* S_BufferCursorPrefix = u"_buffercursor_";
inline constexpr const Char* S_FieldsCursorPrefix = u"_fieldscursor_";
inline constexpr const Char* S_BindPrefix = u"BIND_";
// The switch of a key read that lifts the detail's link to its master row (set to 1 for a row
// the cache holds anything of, see TDA_BindingCursor::QuickFetch).
inline constexpr const Char* S_AnyMasterParam = u"KEYREAD_ANY_MASTER";
inline constexpr const Char* S_PreparedMonitor =
    u"//>>> STATEMENT PREPARED <<<//\r\nTDA_BindingCursor.GetPrepare()\r\n";
inline constexpr const Char* S_BDatasetMonitor = u"TDA_BindingCursor.BDataset =";
// The client monitor's line for each run of the key seek statement.
inline constexpr const Char* S_ExecuteLookupMonitor = u"Execute Lookup: ";
inline constexpr const Char* S_ExecuteLookupTran = u"\r\n  Tran: ";
// Navigation, row operations and the record count of the buffered dataset.
inline constexpr const Char* E_UnableToEditRow = u"Unable to edit row";
inline constexpr const Char* E_RecordKeyLost = u"Record key was lost\r\nFailed to open cursor";
inline constexpr const Char* E_CannotGetRecordCount = u"Cannot get record count";
