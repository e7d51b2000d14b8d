// What a dataset class of this library needs of the dataset's internals beyond its protected
// members: the client codes a fetch step reads, the tick that stands for "now", the bookmark
// text conversions and the abort-state bracket. The unbuffered dataset, the buffered dataset
// and the internal cursors share these instead of each keeping a copy; data-aware controls and
// programs never see them (this folder is private to the library).
//
// The protected members of TDA_Dataset (DA_Dataset.h) are the other half: a subclass reads
// and sets the cursor state (FCursorIsOpen, FCursorEof, FCursorRowNum, FCursorGen), the open
// and refresh nesting (FOpenCurLevel, FRefreshCurLevel, FOpenBookmark, FOpenEof), the fetch
// abort (FFetchingAborted, FFetchingAbortedGen), the cursor's own field row (FCursorFields:
// what the dataset's cursor fetches into, whatever Fields() shows) and the key row
// (FCursorKeyFields), and overrides the Sys steps; it never needs a friend declaration.
#pragma once

#include <vector>

#include "DA_Header.h"
#include "SysUtils.h"
#include "TickCount.h"

class TDA_Column;
class TDA_BDataset;

// Client result codes a fetch or execution step reads.
inline constexpr ISC_STATUS DA_isc_stream_eof = 335544374;
inline constexpr ISC_STATUS DA_isc_dsql_error = 335544569;
inline constexpr ISC_STATUS DA_isc_dsql_cursor_open =
    335544576;  // attempt to reopen an open cursor
inline constexpr ISC_STATUS DA_FetchNoMoreRows = 100;

// The tick count with 0 taken as 1: 0 stands for "never" in the dataset's tick fields.
inline Cardinal DA_NowTick() {
  const Cardinal T = GetTickCount();
  return T == 0 ? 1 : T;
}

// A bookmark is the hex text of a key buffer held as bytes; the key row reads and writes it as
// text.
inline RawByteString DA_HexToBookmark(const String& Hex) {
  RawByteString B;
  B.reserve(Hex.size());
  for (Char C : Hex) B += static_cast<char>(C);
  return B;
}
inline String DA_BookmarkToHex(const RawByteString& B) {
  String S;
  S.reserve(B.size());
  for (char C : B) S += static_cast<Char>(static_cast<unsigned char>(C));
  return S;
}

// Copies one key value (null indicator and data) from a cursor column into a key column of the
// same size. Equal keys must give equal bytes: what lies past a NULL or past a VARCHAR's
// length is left over from earlier rows, so it is zeroed rather than copied.
void DA_CopyKeyValue(TDA_Column* Dst, TDA_Column* Src);
// The same for values written into a key row: the bytes past each value are zeroed.
void DA_ClearPastKeyValues(TDA_Row* Key);

// Whether a qualified name's qualifier stands for a relation whose own columns the dataset shows
// (a table or view of the FROM), not for a derived table or a common table expression.
bool DA_QualifiedByShownRelation(TDA_BDataset* D, const String& Link);

// Whether an ORDER BY text names a column by its place in a SELECT section's list or by an alias
// the list gives it: a statement reading other columns than that list cannot use it.
bool DA_OrdersBySelectPlace(const String& OrderBy, const String& SelectSection);

// How a nearest search over a dataset's rows takes each searched column: 1 upwards, -1
// downwards, one per name of the field list. Follows is whether the dataset's order begins with
// the searched columns in their order; where it does not, every column is taken upwards.
std::vector<int> DA_NearestDirections(TDA_BDataset* D, const String& AKeyFields, bool& Follows);

// Whether a SELECT text lists a window of its rows (FIRST/SKIP, ROWS, OFFSET, FETCH).
bool DA_SelectHasRowLimits(const String& S);
