// The two data links a dataset owns to follow other datasets: the key data link (the dataset is
// a lookup list whose current row gives the key of its key dataset) and the master data link
// (the dataset is the detail of its master's current row). Both are made on the first
// assignment of KeySource / MasterSource and freed with the dataset.
#pragma once

#include "DA_ClientLib.h"
#include "DA_DataSource.h"

// The mark of a link-map entry looked up and not found; every user of the maps skips it.
inline TObject* DA_FakeObject() { return reinterpret_cast<TObject*>(FakePointer); }
inline TDA_Column* DA_FakeColumn() { return reinterpret_cast<TDA_Column*>(FakePointer); }
inline bool DA_IsFake(const void* P) { return P == reinterpret_cast<const void*>(FakePointer); }
// A map entry that names a real column.
inline bool DA_IsMapped(const void* P) { return P && !DA_IsFake(P); }

class TDA_KeyDataLink : public TDA_DataLink {
  MORVELT_CLASS(TDA_KeyDataLink, TDA_DataLink)
public:
  TDA_KeyDataLink(TDA_Dataset* AChild);
  TDA_Dataset* ChildDataset() const { return FChildDataset; }
  // The key condition of the child's current row, in the key dataset's column names, with the
  // values as SQL literals; empty without a current row.
  String GetWhereClause();
  void SetBookmarkFromSearchData();
  void SetSearchFromKeyData();

  String GetSearchEntryName() override;
  void SetAdvSearchData(const RawByteString& Value) override;
  void SysPreparedChanged() override;
  void SysStateChanged() override;
  void SysDataChange(TDA_Column* AField) override;
  void DoBeforeAssignment() override;
  void DoAfterAssignment() override;
  void CheckBrowseMode() override;
  void DatasetChanged() override;
  bool Modify() override;

private:
  bool ChildGone() const;
  TDA_Dataset* FChildDataset;
  bool FSearchSync = false;
};

class TDA_MasterDataLink : public TDA_DataLink {
  MORVELT_CLASS(TDA_MasterDataLink, TDA_DataLink)
public:
  TDA_MasterDataLink(TDA_Dataset* AChild);
  TDA_Dataset* ChildDataset() const { return FChildDataset; }

  void SysPrepareSQL() override;
  void SysPreparedChanged() override;
  void SysStateChanged() override;
  void SysDataChange(TDA_Column* AField) override;
  void DoAfterAssignment() override;
  void CheckBrowseMode() override;

private:
  bool ChildGone() const;
  TDA_Dataset* FChildDataset;
  Integer FCheckBrowseModeLevel = 0;
};
