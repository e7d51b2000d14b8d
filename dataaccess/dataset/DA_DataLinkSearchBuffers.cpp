// A data link's search criterion: the typed search text, the advanced display text, SQL
// condition and consumer data, with a saved and a last-used copy of each, and the batch
// operations the dataset asks for all links at once.
//
// The SQL condition of a link is the program's own text (built by the control from the
// library's literal routines or the key link's key clause); what a user types goes only into
// the search text, which the dataset's search turns into literals. A criteria list read back
// through ReadSearch is trusted in the same way, so it must come from the program's own lists,
// never from a file a user can write (see TDA_Dataset::ReadSearch).
//
// The link side keeps current, saved and last copies; changes outside a batch invalidate the SQL,
// inside one they are marked and flushed once.
#include "CodePages.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "Guards.h"

namespace {

// The consumer data as text and back, through the platform's default code page.
String DataToText(const RawByteString& D) { return AnsiToString(D); }
RawByteString TextToData(const String& S) { return StringToAnsi(S); }

}  // namespace

void TDA_DataLink::SetSearchBuffer(const String& Value) {
  if (Value == FSearchBuffer) return;
  FSearchBuffer = Value;
  if (FInternalSearchUpdate > 0) {
    FSearchUpdateRequired = true;
    return;
  }
  if (TDA_Dataset* D = Dataset()) D->InvalidateSQL();
  if (State() == dssSearch) SysDataChange(GetField());
  FSearchUpdateRequired = false;
}

String TDA_DataLink::GetAdvSearchDisplay() {
  return FAdvSearchDisplay.empty() ? GetSearchBuffer() : FAdvSearchDisplay;
}

void TDA_DataLink::SetAdvSearchDisplay(const String& Value) {
  if (Value == FAdvSearchDisplay) return;
  FAdvSearchDisplay = Value;
  if (FInternalSearchUpdate > 0) {
    FSearchUpdateRequired = true;
    return;
  }
  // The display text does not enter the SQL: only the control shows it.
  if (State() == dssSearch) SysDataChange(GetField());
  FSearchUpdateRequired = false;
}

void TDA_DataLink::SetAdvSearchWhere(const String& Value) {
  if (Value == FAdvSearchWhere) return;
  FAdvSearchWhere = Value;
  if (FInternalSearchUpdate > 0) {
    FSearchUpdateRequired = true;
    return;
  }
  if (TDA_Dataset* D = Dataset()) D->InvalidateSQL();
  FSearchUpdateRequired = false;
}

void TDA_DataLink::ClearSearchCriteria(bool Flush) {
  {
    ++FInternalSearchUpdate;
    auto Down = OnScopeExit([this] { --FInternalSearchUpdate; });
    SetSearchBuffer(String());
    SetAdvSearchDisplay(String());
    SetAdvSearchWhere(String());
    // A changed consumer datum counts as a changed criterion, though it does not enter the SQL:
    // the consumer shows what its data says (a key data link's data is its list's row), so the
    // batch end redraws it.
    if (!FAdvSearchData.empty()) FSearchUpdateRequired = true;
    SetAdvSearchData(RawByteString());
  }
  if (Flush && FSearchUpdateRequired) {
    if (TDA_Dataset* D = Dataset()) {
      D->InvalidateSQL();
      if (State() == dssSearch) SysDataChange(GetField());
    }
    FSearchUpdateRequired = false;
  }
}

void TDA_DataLink::EndSearchBatch() {
  if (!FSearchUpdateRequired) return;
  if (TDA_Dataset* D = Dataset()) D->InvalidateSQL();
  if (State() == dssSearch) SysDataChange(nullptr);
  FSearchUpdateRequired = false;
}

void TDA_DataLink::UpdateSearchCriteria(std::intptr_t Code) {
  // What the user typed reaches the link first.
  if (State() == dssSearch) SysUpdateData(nullptr);
  auto Recall = [this](const String& S, const String& Disp, const String& W,
                       const RawByteString& Data) {
    {
      ++FInternalSearchUpdate;
      auto Down = OnScopeExit([this] { --FInternalSearchUpdate; });
      SetSearchBuffer(S);
      SetAdvSearchDisplay(Disp);
      SetAdvSearchWhere(W);
      if (Data != FAdvSearchData) FSearchUpdateRequired = true;
      SetAdvSearchData(Data);
    }
    EndSearchBatch();
  };
  TDA_Dataset* D = Dataset();
  TStrings* List = D ? D->SearchCriteria() : nullptr;
  const String Entry = GetSearchEntryName();
  switch (Code) {
    case setClearCriteria: ClearSearchCriteria(true); break;
    case setSaveCriteria:
      // The display text is kept as it is set, not as it reads: an empty one reads as the search
      // text, and keeping that copy would fix a typed text as the display text on recall, so the
      // control would go on showing it over whatever is typed next.
      FSearchSaved = GetSearchBuffer();
      FAdvSearchDisplaySaved = FAdvSearchDisplay;
      FAdvSearchWhereSaved = FAdvSearchWhere;
      FAdvSearchDataSaved = FAdvSearchData;
      break;
    case setRecallCriteria:
      Recall(FSearchSaved, FAdvSearchDisplaySaved, FAdvSearchWhereSaved, FAdvSearchDataSaved);
      break;
    case setSaveLastCriteria:
      FSearchLast = GetSearchBuffer();
      FAdvSearchDisplayLast = FAdvSearchDisplay;  // as set, like the saved copy
      FAdvSearchWhereLast = FAdvSearchWhere;
      FAdvSearchDataLast = FAdvSearchData;
      break;
    case setRecallLastCriteria:
      Recall(FSearchLast, FAdvSearchDisplayLast, FAdvSearchWhereLast, FAdvSearchDataLast);
      break;
    case setWriteCriteria:
      if (Entry.empty() || !List) break;
      if (!GetSearchBuffer().empty()) List->SetValues(Entry, GetSearchBuffer());
      if (!FAdvSearchDisplay.empty()) List->SetValues(Entry + u".Display", GetAdvSearchDisplay());
      if (!FAdvSearchWhere.empty()) List->SetValues(Entry + u".Where", FAdvSearchWhere);
      if (!FAdvSearchData.empty()) List->SetValues(Entry + u".Data", DataToText(FAdvSearchData));
      break;
    case setReadCriteria:
      if (Entry.empty() || !List) break;
      Recall(List->Values(Entry), List->Values(Entry + u".Display"),
             List->Values(Entry + u".Where"), TextToData(List->Values(Entry + u".Data")));
      break;
    default: break;
  }
}
