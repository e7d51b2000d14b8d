// The refine criteria of a row: the values of the first three ordering columns as one text,
// from which a horizontally refined dataset opens its window at that row. Date and time values
// go as their stored bytes in hex, a floating-point value with the digits it needs to read back
// as itself, and a NOCASE ordering column's value upper-cased.
#include <cmath>

#include "DA_Column.h"
#include "DA_ColumnNumeric.h"
#include "DA_ColumnText.h"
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
  } else if (auto* T = dynamic_cast<TDA_ColumnText*>(C)) {
    // The text as the row holds it: a column shown without its leading blanks gave " b" as
    // "b", and the window read on from "b", past the rows between the two ("a").
    S = T->GetHeldText();
  } else {
    S = C->GetAsString();
    // A binary floating-point value is written with as many digits as it takes to read back as
    // the same value: in the 15 digits of its text the double just below 1 reads "1", and a
    // window's cursor opened at the text would read the rows beyond 1 and skip those equal to 1.
    auto* Dbl = dynamic_cast<TDA_ColumnDouble*>(C);
    auto* Flt = dynamic_cast<TDA_ColumnFloat*>(C);
    if ((Dbl || Flt) && !C->IsNull()) {
      const double D = Dbl ? Dbl->GetAsDouble() : Flt->GetAsFloat();
      const auto Same = [&](const String& T) {
        double Back = 0;
        if (!TryStrToFloat(T, Back)) return false;
        return Dbl ? Back == D : static_cast<float>(Back) == static_cast<float>(D);
      };
      for (int P = Dbl ? 15 : 7; P <= 17 && std::isfinite(D) && !Same(S); ++P)
        S = FloatToStrF(D, ffGeneral, P, 0);
    }
  }
  if (OrderCol && !OrderCol->GetNoCaseFieldname().empty()) S = AnsiUpperCase(S);
  return S;
}

String TDA_Dataset::RefineLiteralOf(TDA_Column* C, TDA_Column* OrderCol) {
  // NULL has no text a cursor could compare with: a window opened at a row NULL at a level
  // takes the rows NULL there (TDA_InternalCursor), not those equal to an empty text.
  if (C && C->IsNull()) return u"NULL";
  return cvLitCriteria(RefineTextOf(C, OrderCol), u'#');
}

void TDA_Dataset::GetRefineCriteria(TDA_Row* ARow, String& Result) {
  const auto GrabRefineLiteral = [&](std::size_t Index) -> String {
    if (Index >= FSQLOrderLinks.size()) return cvLitCriteria(String(), u'#');
    TDA_Column* OC = FSQLOrderLinks[Index].GetCol();
    if (!OC || !ARow) return cvLitCriteria(String(), u'#');
    return RefineLiteralOf(ARow->BySQLNo(OC->FieldNo()), OC);
  };
  Result.clear();
  if (SysRefineCriteriaOfServer(ARow, Result)) return;
  Result.clear();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) Result += u",";
    Result += GrabRefineLiteral(i);
  }
}
