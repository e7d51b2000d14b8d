// TDA_InternalCursor: a cursor a buffered dataset makes for itself to read its ordered result
// from a boundary row of its buffer (forwards from the last buffered row, backwards from the
// first, or backwards from the end). Each carries what the dataset's preparation gives it: its
// place in the chain of such cursors, its direction, and per ordering level the column text,
// whether the level ascends and the parameter that takes the boundary row's value.
//
// File: DA_InternalCursor.cpp.
#pragma once

#include "DA_Dataset.h"

class TDA_BDataset;

class TDA_InternalCursor : public TDA_Cursor {
  MORVELT_CLASS(TDA_InternalCursor, TDA_Cursor)
public:
  explicit TDA_InternalCursor(TComponent* AOwner);

  // Takes the dataset's connection, transactions, SQL and key links; clears its own settings.
  void SyncProps();
  TDA_BDataset* BDataset() const { return FBDataset; }
  bool GetIsBindingCursor() override { return true; }

  Integer FSeqNo = 0;
  bool FAscending = true;
  String FColName1, FColName2, FColName3;
  bool FColAsc1 = true, FColAsc2 = true, FColAsc3 = true;
  String FPrmName1, FPrmName2, FPrmName3;
  String FSQLOrderBy;

protected:
  TDA_BDataset* FBDataset = nullptr;
};
