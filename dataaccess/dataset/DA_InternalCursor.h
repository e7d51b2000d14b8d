// TDA_InternalCursor: a cursor a buffered dataset makes for itself to read its ordered result
// from a boundary row of its buffer (forwards from the last buffered row, backwards from the
// first, or backwards from the end). Each carries what the dataset's preparation gives it: its
// place in the chain of such cursors, its direction, and per ordering level the column text,
// whether the level ascends and the parameter that takes the boundary row's value.
//
// Its SQL is the dataset's with one condition group per ordering level added to the low WHERE
// list (the boundary values travel as parameters, never inside the text; a level the values
// it opens with do not reach has no condition), and, reading
// backwards, the dataset's ordering turned round. Opening takes the dataset's parameter values
// and the boundary row's ordering values (or the values of the refine string the dataset was
// opened at, while no row is buffered on that side).
//
// File: DA_InternalCursor.cpp.
#pragma once

#include "DA_Dataset.h"

class TDA_BDataset;

class TDA_InternalCursor : public TDA_Cursor {
  MORVELT_CLASS(TDA_InternalCursor, TDA_Cursor)
public:
  // The owner must be a buffered dataset (assertion).
  explicit TDA_InternalCursor(TComponent* AOwner);

  // Takes the dataset's connection, transactions, SQL and key links; clears its own settings.
  void SyncProps();
  TDA_BDataset* BDataset() const { return FBDataset; }
  bool GetIsBindingCursor() override { return true; }

  // The comparison of an ordering level ("<", "<=", ">", ">=") and its strict form, for this
  // cursor's direction and place in the chain. EDA_Error "Unexpected ORDER BY problem" when
  // the operator has another form.
  void SetColOperator(bool aAsc, String& aOperator, String& aStrict) const;

  void SysBeforeOpen() override;
  // The dataset's list's answer for the row just read (kept by InternalCursorAfterFetchRow).
  bool SysFetchedRowTaken() override;
  void SysHandleUnassignedTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                      bool MustReturnValidInstance,
                                      TDA_Transaction*& Transaction) override;

  Integer FSeqNo = 0;
  bool FAscending = true;
  String FColName1, FColName2, FColName3;
  bool FColAsc1 = true, FColAsc2 = true, FColAsc3 = true;
  String FPrmName1, FPrmName2, FPrmName3;
  String FSQLOrderBy;
  // The parameters of the three levels while prepared (nil for a level without one).
  TDA_Column *FPrm1 = nullptr, *FPrm2 = nullptr, *FPrm3 = nullptr;

protected:
  // Takes the values the cursor opens with first: prepared for another number of given
  // levels, its SQL is made again before it runs.
  void SysExecute() override;
  void SysPrepareSQL() override;
  void SysStoreParamValueLinks() override {}
  void SysAfterPrepare() override;
  void SysAfterUnprepare() override;

private:
  void ClearProps();
  // The refine string of the boundary row: the last buffered row reading forwards, the first
  // reading backwards; the refine string of the last open when there is none.
  String BoundaryRefineStr();
  // The ordering values the server holds for a buffered row, as a refine string; false when it
  // does not hold the row or cannot be asked.
  bool ServerRefineStr(const TDA_Node* N, String& Refine);
  // The text levels of Values (Text, bit 0 for the first) and the text each one's parameter
  // gets (Held): the value, cut to the part its column holds when it is longer. Below and
  // Above as FCutBelow and FCutAbove; a level cut at blanks only counts in neither.
  void TextLevels(const String& Values, unsigned& Below, unsigned& Above, unsigned& Text,
                  String (&Held)[3]);

  TDA_BDataset* FBDataset = nullptr;
  // How many ordering levels the values the cursor opens with give (1 to 3): a level after
  // them is left out of its conditions. The values themselves, taken when it runs.
  Integer FGivenLevels = 3;
  // The levels (bit 0 for the first) the values give as NULL: compared with IS NULL conditions.
  unsigned FNullLevels = 0;
  // The levels (bit 0 for the first) whose text value is longer than its column: no row holds
  // it, and the cursor compares the part the column holds. Where the part cut off begins with a
  // character above the blank the server pads with, the part kept sorts below the value
  // (FCutBelow); where it begins with one below it, above (FCutAbove); cut-off blanks change
  // nothing. Either changes the conditions, so the SQL is made again when they change.
  unsigned FCutBelow = 0;
  unsigned FCutAbove = 0;
  String FOpenValues;
  bool FOpenValuesTaken = false;
};
