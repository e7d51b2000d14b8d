// Message texts and fixed values of transactions, transaction links and the components bound
// to a connection and a transaction.
#pragma once

#include "System.h"

inline constexpr const Char* SDA_TransactionNoConnections = u"Transaction has no connections";
inline constexpr const Char* SDA_TPBOverrun =
    u"TPB buffer overrun: Increase TPBLength setting to at least ";
inline constexpr const Char* SDA_TransactionAlreadyStarted =
    u"Transaction has already been started";
inline constexpr const Char* SDA_ExplicitWithServerAutoCommit =
    u"Explicit trans. not allowed with ServerAutoCommit";
inline constexpr const Char* SDA_TransactionPaused = u"Transaction is Paused";
inline constexpr const Char* SDA_CannotActivate = u"Invalid transaction state. Cannot activate";
inline constexpr const Char* SDA_ActivateAlreadyCalled = u"Activate has already been called.";
inline constexpr const Char* SDA_CannotChangeReadOnly = u"Cannot change ReadOnly when started";
inline constexpr const Char* SDA_CannotChangeIsolation = u"Cannot change Isolation when started";
inline constexpr const Char* SDA_CannotChangeRecVersion = u"Cannot change RecVersion when started";
inline constexpr const Char* SDA_CannotChangeLockWait = u"Cannot change LockWait when started";
// SysPostAll raises this when FPostPendingCount still exceeds the count of datasets left needing
// to post under cached updates; for example, 3 pending with 1 cached leaves 2, so it raises.
inline constexpr const Char* SDA_FailedToPostAll = u"Failed to post all datasets";
// SysCancelAll raises this on the same count that SysPostAll uses.
inline constexpr const Char* SDA_FailedToCancelAll = u"Failed to cancel all datasets";
// SysApplyUpdates raises this when the transaction is active or has activations pending, and also
// when a different isolation is asked for while it is started.
inline constexpr const Char* SDA_TransactionHasPendingChanges = u"Transaction has pending changes";
// Filled first with the dataset's component name (empty when it is no component), then with the
// transaction's name, when ApplyUpdates or CancelUpdates is given a dataset whose DML transaction
// is another one.
inline constexpr const Char* SDA_CannotUpdateNotOwned = u"Cannot update, %s is not owned by %s";
// ExecuteImmediate raises this when setting Started still leaves the transaction not started.
inline constexpr const Char* SDA_TransactionNotStarted = u"Transaction has not been started";
// CloseWithConfirm and EndWithConfirm raise their own text first when no DA_ApplicationHandler is
// set.
inline constexpr const Char* SDA_CloseWithConfirmUnsupported = u"CloseWithConfirm() unsupported.";
inline constexpr const Char* SDA_EndWithConfirmUnsupported = u"EndWithConfirm() unsupported.";
// ConfirmEnd shows this when the set prompt text is blank after trimming.
inline constexpr const Char* SDA_SaveChanges = u"Save changes?";

// Binding of components.
inline constexpr const Char* SDA_UnableToFindConnection =
    u"Unable to find connection with DatabaseName: ";
inline constexpr const Char* SDA_MustHaveConnection = u"Must have an DA_Connection assigned";
inline constexpr const Char* SDA_NoName = u"<no name>";
inline constexpr const Char* SDA_DefaultName = u"<default>";
inline constexpr const Char* SDA_TransactionNotValidForConnection =
    u"Transaction is not valid for the current connection";
inline constexpr const Char* SDA_InvalidInternalDATransaction = u"Invalid Internal DA_Transaction";

// The transaction parameter block's items as the client numbers them.
inline constexpr Byte DA_tpb_version3 = 3;
inline constexpr Byte DA_tpb_consistency = 1;
inline constexpr Byte DA_tpb_concurrency = 2;
inline constexpr Byte DA_tpb_wait = 6;
inline constexpr Byte DA_tpb_nowait = 7;
inline constexpr Byte DA_tpb_read = 8;
inline constexpr Byte DA_tpb_write = 9;
inline constexpr Byte DA_tpb_read_committed = 15;
inline constexpr Byte DA_tpb_autocommit = 16;
inline constexpr Byte DA_tpb_rec_version = 17;
inline constexpr Byte DA_tpb_no_rec_version = 18;
inline constexpr Byte DA_tpb_no_auto_undo = 20;
inline constexpr Byte DA_tpb_lock_timeout = 21;

// The timeouts count in units of 1/88400 of a day (about 0.977 s), as the settings always have.
inline constexpr double DA_TimeoutUnitsPerDay = 88400.0;

// The modal results the prompts answer with.
inline constexpr Integer DA_mrNone = 0;
// In ConfirmEnd, Ok or Yes saves and No discards, applying or cancelling cached updates instead
// when any are pending; Cancel is handed back, and any other answer, None included, does nothing
// and yields Ok.
inline constexpr Integer DA_mrOk = 1;
inline constexpr Integer DA_mrCancel = 2;
inline constexpr Integer DA_mrYes = 6;
inline constexpr Integer DA_mrNo = 7;
