// TDA_LocateCursor: the cursor a buffered dataset makes for itself to find, on the server, the
// first row of its own result whose columns hold given values, and to hand back that row's key.
// It runs the dataset's SELECT (with its search criteria and parameter values) with the key
// columns as its select list and one condition group added to its low WHERE list; the values
// travel as parameters ("LOC_" + field number), never as text inside the SQL.
//
// NULL and the empty text are different values here as in the buffered dataset's own scan: a
// Null value asks for "IS NULL", an empty text for a column equal to the empty text.
//
// File: DA_LocateCursor.cpp.
#pragma once

#include <memory>
#include <vector>

#include "DA_Dataset.h"

class TDA_BDataset;
class TDA_Column;

// Writes V into C; false (C unchanged) when C cannot hold it, a number finer than an exact number
// column (1.501 for a NUMERIC(9,2)) or a text longer than a text column included: rounded or
// cut, it would name a value not sought.
bool SetIfConvertible(TDA_Column* C, const Variant& V);
// Whether V is a value C cannot hold: a number finer than an exact number column, a text longer
// than a text column (trailing blanks aside). Null is held.
bool BeyondColumn(TDA_Column* C, const Variant& V);
// The greatest value C holds at or below such a V: the text cut to the column's length, the
// number cut to the column's scale towards minus infinity (1.501 -> "1.50", -1.501 -> "-1.51",
// given as text with a dot). Any other V comes back as it is.
Variant HeldBelow(TDA_Column* C, const Variant& V);
// Whether such a V (a text longer than its column) lies below the text it is cut to, as the
// server compares texts padded with blanks: what lies past the cut starts below a blank.
bool BelowItsCut(TDA_Column* C, const Variant& V);

enum TDA_LocateOption { lopCaseInsensitive, lopPartialKey, lopFindNearest, lopCheckOnServer };
using TDA_LocateOptions = Set<TDA_LocateOption>;

class TDA_LocateCursor : public TDA_Cursor {
  MORVELT_CLASS(TDA_LocateCursor, TDA_Cursor)
public:
  // The owner must be a buffered dataset (else EInvalidCast); it owns the cursor.
  explicit TDA_LocateCursor(TComponent* AOwner);
  ~TDA_LocateCursor() override;

  TDA_BDataset* BDataset() const { return FBDataset; }
  void FreeServerResources() override;
  bool GetReadOnly() override { return true; }

  TStrings* LocateLinks() const { return FLocateLinks.get(); }
  void SetLocateLinks(TStrings* Value) { FLocateLinks->Assign(Value); }
  String LocateKeyFields() const { return FLocateKeyFields; }
  void SetLocateKeyFields(const String& Value);
  const Variant& LocateKeyValues() const { return FLocateKeyValues; }
  // A change of the Null pattern (or of the array's shape) changes the SQL; other values only
  // the parameters, so the prepared statement is used again.
  void SetLocateKeyValues(const Variant& Value);
  bool LocateNearest() const { return FLocateNearest; }
  void SetLocateNearest(bool Value);
  TDA_LocateOptions LocateOptions() const { return FLocateOptions; }
  void SetLocateOptions(TDA_LocateOptions Value);
  bool LocateMustBeOnServer() const { return FLocateMustBeOnServer; }
  // A searched text column is coded by the connection: the server cannot compare it.
  bool CodingFailure() const { return FCodingFailure; }

  // The parameter that carries the value of a searched column.
  String GetParamName(const String& ALink);
  // Prepares when needed and opens; true when a first row matched (its key is in Fields).
  // False without opening on a coding failure: the caller searches its buffer instead.
  bool GetFirstMatch();
  // How many times the statement was prepared (a new Null pattern prepares again).
  Integer PrepareCount() const { return FPrepareCount; }

  void SysHandleUnassignedTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                      bool MustReturnValidInstance,
                                      TDA_Transaction*& Transaction) override;
  void SysBeforeOpen() override;

protected:
  void SysPrepareSQL() override;
  void SysAfterPrepare() override;

private:
  void LocateLinksChanged(TObject* Sender);
  // The value of link i: an element of an array, or the value itself.
  Variant LinkValue(Integer i) const;
  // For a nearest search, per link whether its value lies beyond its column (BeyondColumn);
  // empty otherwise.
  // 1: the value lies above the value held below it; -1: below its cut (BelowItsCut).
  std::vector<int> BeyondPattern() const;
  // The parameter value of link i: its value, or for a value beyond its column (a nearest
  // search) the greatest value the column holds below it.
  Variant ParamValue(Integer i) const;

  TDA_BDataset* FBDataset = nullptr;
  std::unique_ptr<TStringList> FLocateLinks;
  String FLocateKeyFields;
  Variant FLocateKeyValues;
  TDA_LocateOptions FLocateOptions;
  bool FLocateNearest = false;
  bool FLocateMustBeOnServer = false;
  bool FCodingFailure = false;
  // BeyondPattern() as the statement was prepared with.
  std::vector<int> FBeyond;
  Integer FPrepareCount = 0;
};
