// The refine criteria of a row: the values of the first three ordering columns as one text,
// from which a horizontally refined dataset opens its window at that row. Date and time values
// go as their stored bytes in hex, and a NOCASE ordering column's value upper-cased.
#include "DA_Column.h"
#include "DA_Dataset.h"
#include "DA_DatasetInternal.h"
#include "DA_Parse.h"
#include "DA_Row.h"
#include "DA_Utils.h"

String TDA_Dataset::RefineTextOf(TDA_Column* C, TDA_Column* OrderCol) {
  if (!C) return String();
  String S;
  if (C->IsDateTime() || C->IsTimeOnly()) {
    const RawByteString Raw = C->GetColData();
    S = u"CD:" + BinaryToHexText(Raw.data(), static_cast<Integer>(Raw.size()));
  } else {
    S = C->GetAsString();
  }
  if (OrderCol && !OrderCol->GetNoCaseFieldname().empty()) S = AnsiUpperCase(S);
  return S;
}

void TDA_Dataset::GetRefineCriteria(TDA_Row* ARow, String& Result) {
  const auto GrabRefineText = [&](std::size_t Index) -> String {
    if (Index >= FSQLOrderLinks.size()) return String();
    TDA_Column* OC = FSQLOrderLinks[Index].GetCol();
    if (!OC || !ARow) return String();
    return RefineTextOf(ARow->BySQLNo(OC->FieldNo()), OC);
  };
  Result.clear();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) Result += u",";
    Result += cvLitCriteria(GrabRefineText(i), u'#');
  }
}
