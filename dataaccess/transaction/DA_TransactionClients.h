// What a transaction asks of the datasets bound to it. Datasets (which arrive with their own
// unit) implement IDA_TransactionDataset next to deriving from TDA_TranComponent and register
// with their transactions through AddDataset/RemoveDataset; the transaction reaches them only
// through these operations, so it stands before those classes exist.
#pragma once

#include "SysUtils.h"

class TDA_Transaction;
class TDA_DMLCacheItem;

// What a commit or rollback does to a dataset whose cursor is open in the transaction.
enum TDA_CommitAction { caClose, caInvalidateCursor, caFetchAll, caRefreshKeys, caRefresh };
// How a refreshed dataset finds its row again.
enum TDA_RefreshAction { raOpen, raKeepRowNum, raKeepDataPos, raKeepDataPosOrRowNum };
// Which record changes a dataset announces and receives.
enum TDA_DMLCacheFlag {
  dcfAnnounceEdit,
  dcfAnnounceInsert,
  dcfAnnounceDelete,
  dcfReceiveEdit,
  dcfReceiveInsert,
  dcfReceiveDelete
};
using TDA_DMLCacheFlags = Set<TDA_DMLCacheFlag>;

class IDA_TransactionDataset {
public:
  virtual ~IDA_TransactionDataset() = default;

  // ---- What the dataset is --------------------------------------------------------------
  virtual bool GetActive() = 0;
  virtual bool GetUnidirectional() = 0;
  virtual bool GetReadOnly() = 0;
  virtual bool GetCachedUpdates() = 0;
  // A binding cursor or an internal cursor: killed rather than closed, never told of changes.
  virtual bool GetIsBindingCursor() = 0;
  // A buffered dataset (the one with cached updates and its own key list).
  virtual bool GetIsBDataset() = 0;
  virtual bool GetHasOrderingField() = 0;
  virtual bool GetFetching() = 0;
  virtual bool GetNeedToPost() = 0;
  virtual bool BufferActive() = 0;
  virtual Integer GetBufferRowCount() = 0;
  virtual bool GetKeyLinksExist() = 0;
  virtual TDA_CommitAction GetCommitAction() = 0;
  virtual TDA_RefreshAction GetRefreshAction() = 0;
  virtual TDA_DMLCacheFlags GetDMLCacheFlags() = 0;
  // Whether one of the change flags (insert, delete or edit posted, invalidated, refreshed) is
  // set; ClearChangeFlags clears those five.
  virtual bool GetHasChangeFlags() = 0;
  virtual void ClearChangeFlags() = 0;
  // With a transaction: open (killed) in that transaction; without: at all.
  virtual bool GetCursorIsOpen(TDA_Transaction* Transaction) = 0;
  virtual bool GetCursorWasKilled(TDA_Transaction* Transaction) = 0;
  // The dataset of the master data source; none without one.
  virtual IDA_TransactionDataset* GetMasterDataset() = 0;

  // ---- What the transaction does to it ---------------------------------------------------
  virtual void SysPost() = 0;
  virtual void SysCancel() = 0;
  virtual void KillCursor() = 0;
  virtual void Close() = 0;
  // Whether the row that was current was found again.
  virtual bool Refresh() = 0;
  // Bookmark: the key data of the row to keep current; none reloads every key.
  virtual bool RefreshKeys(const RawByteString* Bookmark) = 0;
  virtual RawByteString GetBookmark() = 0;
  virtual void FetchAll() = 0;
  // Fetches ahead within the limits (0: none); the rows fetched.
  virtual Integer SysFetchAll(Integer MaxTicks, Integer MaxRows) = 0;
  // The row lock the dataset holds in Transaction goes; whether it held one.
  virtual bool ReleaseRowLock(TDA_Transaction* Transaction) = 0;
  virtual void DoDMLCacheReceiveItem(TDA_DMLCacheItem* Item) = 0;
  // Cached updates of a buffered dataset.
  virtual void ApplyUpdates() = 0;
  virtual void CancelUpdates() = 0;
  virtual void CommitUpdates() = 0;
  // The program disconnects one connection of the running transaction (or swaps its
  // attachment), so the transaction is about to close under the dataset: a dataset that would lose what it holds
  // may refuse here (it raises), before anything closed. Nothing to lose by default.
  virtual void TransactionClosingOnDisconnect() {}
};
