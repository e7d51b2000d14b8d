// Message texts of row nodes, packed records and the row node list.
#pragma once

#include "System.h"

inline constexpr const Char* SDA_InvalidNodeInPutRecord = u"Invalid node in PutRecord()";
inline constexpr const Char* SDA_UnsupportedOperation = u"Unsupported operation";
inline constexpr const Char* SDA_UnexpectedLength = u"Internal error: Unexpected length";
inline constexpr const Char* SDA_InvalidSQLDAVersionNodes = u"Invalid SQLDA Version";
inline constexpr const Char* SDA_InvalidANode = u"Invalid aNode";
inline constexpr const Char* SDA_InvalidReferenceToDelete = u"Invalid reference to Delete";
inline constexpr const Char* SDA_CannotBeHandledHere = u"This cannot be handled here";
inline constexpr const Char* SDA_UnsupportedHere = u"Unsupported here";
inline constexpr const Char* SDA_UnableToProcessUpdates =
    u"Internal error: Unable to process updates";
inline constexpr const Char* SDA_ShouldntHappen = u"Internal error: This shouldn't happen %d";
// A handler that keeps answering retry or ignore is not asked forever.
inline constexpr const Char* SDA_ApplyRetriesExhausted =
    u"Cached update failed: the apply handler asked to retry or ignore %d times for %d row(s)";
// The dataset was unprepared by a row handler of the apply: the rows not reached stay pending.
inline constexpr const Char* SDA_ApplyStoppedUnprepared =
    u"Cached updates not all applied: the dataset was unprepared during the apply (its "
    u"transaction or connection changed); %d row(s) not written stay pending";
// A row handler of the apply committed or rolled back the transaction the apply writes in.
inline constexpr const Char* SDA_ApplyStoppedTransactionEnded =
    u"Cached updates not all applied: the transaction the apply writes in ended during the "
    u"apply; %d row(s) not written stay pending";
// A list holds at most 4 GiB of nodes and records (16-bit page numbers of 64 KiB pages).
inline constexpr const Char* SDA_RowBufferFull = u"The row buffer is full";
inline constexpr const Char* SDA_InvalidSqldaVersionBlobs = u"Invalid sqlda_version";
