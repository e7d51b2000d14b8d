// SQL text list with lazily located sections, and its parsed form with the row-count statement.
#include "DA_SQLStringList.h"

#include "DA_ParseSQLScan.h"
#include "DA_SQLStringListConsts.h"
#include "Exceptions.h"
#include "Guards.h"
#include "SysUtils.h"

namespace {

// Removes one pair of round brackets that encloses the whole text, as long as there is one.
String StripEnclosingBrackets(String S) {
  while (S.size() >= 2 && S.front() == u'(' && S.back() == u')') {
    Integer depth = 0;
    bool encloses = true;
    for (std::size_t i = 0; i < S.size(); ++i) {
      if (S[i] == u'(')
        ++depth;
      else if (S[i] == u')' && --depth == 0 && i + 1 < S.size()) {
        encloses = false;  // "(1) + (2)": the first bracket closes early
        break;
      }
    }
    if (!encloses) break;
    S = Trim(S.substr(1, S.size() - 2));
  }
  return S;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDA_SQLStringList

struct TDA_SQLKeywordHits {
  DA_ParseSQLScan::TKeywordHit Hits[DA_ParseSQLScan::skCount];
};

TDA_SQLStringList::TDA_SQLStringList()
    : FKeywordHits(std::make_unique<TDA_SQLKeywordHits>()),
      FJoinLinks(std::make_unique<TDA_StringProperty>()) {
  FJoinLinks->SetOnChange([this](TObject*) { JoinLinksChanged(); });
}

TDA_SQLStringList::~TDA_SQLStringList() {
  if (FJoinLinks) FJoinLinks->SetOnChange(nullptr);
}

bool TDA_SQLStringList::GetParamInfo(const String&, String& Info) {
  Info.clear();
  return false;
}

bool TDA_SQLStringList::GetFieldInfo(const String&, String& Info) {
  Info.clear();
  return false;
}

bool TDA_SQLStringList::GetFieldInfo(Integer, String& Info) {
  Info.clear();
  return false;
}

void TDA_SQLStringList::SysFieldNamesRefine(TDA_StringList*, TDA_StringList*) {}

const String& TDA_SQLStringList::SQLText() {
  if (!FSQLTextValid || FSQLTextVersion != CurVersion()) {
    // Written into the same buffer every time: a statement's text is set again on every
    // prepare, and a new buffer of its size each time is what made parsing slow.
    FSQLText.clear();
    const String& lineBreak = LineBreak();
    for (Integer i = 0; i < GetCount(); ++i) {
      FSQLText += Get(i);
      FSQLText += lineBreak;
    }
    FSQLTextVersion = CurVersion();
    FSQLTextValid = true;
    // The keyword hits belong to the text they were found in.
    FKeywordsLocated = false;
  }
  return FSQLText;
}

void TDA_SQLStringList::CheckIndex(Integer Index) const {
  if (Index <= ssLowSQLSection || Index > ssHighSQLSection)
    throw Exception(SDA_InvalidSQLPosDataIndex);
}

void TDA_SQLStringList::Store(Integer Index, Integer Beg, Integer End) {
  if (Beg > 0 && End > 0) {
    FBegPos[Index] = Beg;
    FEndPos[Index] = End;
  } else {
    FBegPos[Index] = -1;
    FEndPos[Index] = -1;
  }
}

void TDA_SQLStringList::UpdatePosData(Integer Index) {
  CheckIndex(Index);
  const String& sql = SQLText();
  Integer b = 0, e = 0;
  switch (Index) {
    case ssSelect:
    case ssSelDistinct: {
      // The SELECT is searched after the WITH part and its positions shifted back.
      const Integer cteEnd = GetEndPos(ssCTE);
      const Integer shift = cteEnd > 1 ? cteEnd - 1 : 0;
      const String rest = shift > 0 ? sql.substr(static_cast<std::size_t>(shift)) : sql;
      Integer d = -1, a = -1;
      if (FindSQLSelect(rest, b, e, d, a, true, -1)) {
        Store(ssSelect, b + shift, e + shift);
        // The end is the position after the keyword, as for every other section; the keyword's
        // begin + 7 would cut its last letter from the section text.
        if (d > 0)
          Store(ssSelDistinct, d + shift, d + shift + 8);
        else
          Store(ssSelDistinct, -1, -1);
        Store(ssExecBlock, -1, -1);
        Store(ssExecProc, -1, -1);
      } else {
        Store(ssSelect, -1, -1);
        Store(ssSelDistinct, -1, -1);
        Store(ssSelFirst, -1, -1);
        Store(ssSelSkip, -1, -1);
      }
      return;
    }
    case ssSelFirst:
    case ssSelSkip: {
      Integer selB = GetBegPos(ssSelect), selE = GetEndPos(ssSelect);
      Integer fb, fe, sb, se;
      if (selB > 0 && FindSQLFirstAndSkip(sql, fb, fe, sb, se, selB, selE)) {
        Store(ssSelFirst, fb, fe);
        Store(ssSelSkip, sb, se);
      } else {
        Store(ssSelFirst, -1, -1);
        Store(ssSelSkip, -1, -1);
      }
      return;
    }
    case ssExecBlock:
    case ssReturns:
    case ssCodeBegEnd: {
      Integer rb, re, cb, ce;
      if (FindExecuteBlock(sql, b, e, rb, re, cb, ce)) {
        Store(ssExecBlock, b, e);
        Store(ssReturns, rb, re);
        Store(ssCodeBegEnd, cb, ce);
        Store(ssSelect, -1, -1);
        Store(ssExecProc, -1, -1);
      } else {
        Store(ssExecBlock, -1, -1);
        Store(ssReturns, -1, -1);
        Store(ssCodeBegEnd, -1, -1);
      }
      return;
    }
    default: break;
  }
  bool found = false;
  auto at = [&](DA_ParseSQLScan::TSectionKeyword K) { return KeywordSection(K, b, e); };
  switch (Index) {
    case ssFrom: found = at(DA_ParseSQLScan::skFrom); break;
    case ssWhere: found = at(DA_ParseSQLScan::skWhere); break;
    case ssGroup: found = at(DA_ParseSQLScan::skGroup); break;
    case ssHaving: found = at(DA_ParseSQLScan::skHaving); break;
    case ssUnion: found = at(DA_ParseSQLScan::skUnion); break;
    case ssPlan: found = at(DA_ParseSQLScan::skPlan); break;
    case ssOrder: found = at(DA_ParseSQLScan::skOrder); break;
    case ssForUpdate: found = at(DA_ParseSQLScan::skForUpdate); break;
    case ssCTE: found = FindSQLCTE(sql, b, e); break;
    case ssExecProc: found = FindExecuteProc(sql, b, e); break;
    case ssRecRows: found = at(DA_ParseSQLScan::skRows); break;
    default: break;
  }
  if (!found) {
    Store(Index, -1, -1);
    return;
  }
  Store(Index, b, e);
  if (Index == ssExecProc) {
    Store(ssSelect, -1, -1);
    Store(ssExecBlock, -1, -1);
  }
}

bool TDA_SQLStringList::KeywordSection(Integer Keyword, Integer& Beg, Integer& End) {
  const String& sql = SQLText();
  // The clause keywords are located together on first need, so each section's search starts
  // at its keyword instead of reading the select list again.
  if (!FKeywordsLocated) {
    DA_ParseSQLScan::LocateSectionKeywords(sql, FKeywordHits->Hits);
    FKeywordsLocated = true;
  }
  const auto k = static_cast<DA_ParseSQLScan::TSectionKeyword>(Keyword);
  return DA_ParseSQLScan::FindSectionAt(sql, k, FKeywordHits->Hits[k], Beg, End);
}

Integer TDA_SQLStringList::GetBegPos(Integer Index) {
  CheckIndex(Index);
  if (FBegPos[Index] == 0) UpdatePosData(Index);
  return FBegPos[Index];
}

Integer TDA_SQLStringList::GetEndPos(Integer Index) {
  CheckIndex(Index);
  if (FEndPos[Index] == 0) UpdatePosData(Index);
  return FEndPos[Index];
}

String TDA_SQLStringList::GetSQLSection(Integer Index) {
  const Integer b = GetBegPos(Index);
  const Integer e = GetEndPos(Index);
  if (b <= 0) return String();
  return Trim(SubStrings(SQLText(), b, e));
}

String TDA_SQLStringList::GetUnionSection(Integer, Integer) { return SDA_UnsupportedFeature; }

void TDA_SQLStringList::GetSQLFirstAndSkip(Integer& aBegPos, Integer& aEndPos, String& Text_) {
  const Integer fb = GetBegPos(ssSelFirst), fe = GetEndPos(ssSelFirst);
  const Integer sb = GetBegPos(ssSelSkip), se = GetEndPos(ssSelSkip);
  if (fb > 0 && sb > 0) {
    aBegPos = std::min(fb, sb);
    aEndPos = std::max(fe, se);
  } else if (fb > 0) {
    aBegPos = fb;
    aEndPos = fe;
  } else if (sb > 0) {
    aBegPos = sb;
    aEndPos = se;
  } else {
    aBegPos = -1;
    aEndPos = -1;
    Text_.clear();
    return;
  }
  Text_ = SubStrings(SQLText(), aBegPos, aEndPos);
}

void TDA_SQLStringList::GetSQLFirstAndSkip(String& aFirstVal, String& aSkipVal) {
  auto grab = [this](Integer Index, Integer KeyLen) -> String {
    const String s = GetSQLSection(Index);
    if (s.empty()) return String();
    return StripEnclosingBrackets(Trim(s.substr(std::min<std::size_t>(s.size(), KeyLen))));
  };
  aFirstVal = grab(ssSelFirst, 5);
  aSkipVal = grab(ssSelSkip, 4);
}

void TDA_SQLStringList::GetRecordRows(String& aRowBeg, String& aRowEnd) {
  aRowBeg.clear();
  aRowEnd.clear();
  const String s = GetSQLSection(ssRecRows);
  if (s.empty()) return;
  String rows = Trim(s.substr(std::min<std::size_t>(s.size(), 4)));
  NonLitsUpperCase(rows, true);
  const Integer to = Pos(u" TO ", rows);
  if (to > 0) {
    aRowBeg = Trim(Copy(rows, 1, to - 1));
    aRowEnd = Trim(Copy(rows, to + 4, Length(rows)));
  } else {
    aRowBeg = rows;
  }
}

TDA_ParsedSQLInfo* TDA_SQLStringList::GetParsedSQLInfo() {
  if (!FParsedSQLInfo) {
    if (FSpareParsedSQLInfo) {
      FSpareParsedSQLInfo->Parse();
      FParsedSQLInfo = std::move(FSpareParsedSQLInfo);
    } else {
      FParsedSQLInfo = std::make_unique<TDA_ParsedSQLInfo>(this);
    }
  }
  return FParsedSQLInfo.get();
}

void TDA_SQLStringList::ParsedSQLOverride(const String& aSQL) {
  if (FParsedSQLInfo) FParsedSQLInfo->SetParsedSQL(aSQL);
}

void TDA_SQLStringList::ParsedSQLClear() {
  for (Integer i = 0; i < DA_SQLSectionCount; ++i) {
    FBegPos[i] = 0;
    FEndPos[i] = 0;
  }
  FSQLTextValid = false;
  FKeywordsLocated = false;
  if (FParsedSQLInfo) FSpareParsedSQLInfo = std::move(FParsedSQLInfo);
}

void TDA_SQLStringList::SetJoinLinks(TStrings* Value) { FJoinLinks->Assign(Value); }

void TDA_SQLStringList::JoinLinksChanged() { IncCurVersion(true); }

// The located sections and the parse belong to the version of the text they were made from:
// they go as soon as the version moves, not only when the change is announced. (A line edit
// announces itself before it counts a new version, and inside an update bracket not at all
// until the bracket closes; positions kept until then would cut the new text at the old
// places, and a parse kept would answer for the old statement.)
void TDA_SQLStringList::IncCurVersion(bool aInvalidateSQL) {
  const Integer Before = CurVersion();
  TDA_StringList::IncCurVersion(aInvalidateSQL);
  if (CurVersion() != Before) ParsedSQLClear();
}

void TDA_SQLStringList::DoActuallyChanged() {
  ParsedSQLClear();
  TDA_StringList::DoActuallyChanged();
}

void TDA_SQLStringList::SetTextStr(const String& Value) {
  if (GetCount() > 0) {
    const String first = Get(0);
    if (Value.compare(0, first.size(), first) == 0) {
      // The texts are compared in place, trailing blanks aside.
      auto trimmedEnd = [](const String& S) {
        std::size_t e = S.size();
        while (e > 0 && S[e - 1] <= u' ') --e;
        return e;
      };
      const String& current = SQLText();
      const std::size_t n = trimmedEnd(Value);
      if (n == trimmedEnd(current) && Value.compare(0, n, current, 0, n) == 0) return;
    }
  }
  TDA_StringList::SetTextStr(Value);
}

void TDA_SQLStringList::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  TDA_StringList::Assign(Source);
  auto* src = dynamic_cast<TDA_SQLStringList*>(Source);
  if (!src || src == this) return;
  if (FJoinLinks->Text() != src->FJoinLinks->Text()) {
    // The links travel with the text; they must not announce a change of their own.
    TNotifyEvent handler = FJoinLinks->OnChange();
    FJoinLinks->SetOnChange(nullptr);
    auto restore = OnScopeExit([&] { FJoinLinks->SetOnChange(std::move(handler)); });
    FJoinLinks->Assign(src->FJoinLinks.get());
  }
  for (Integer i = 0; i < DA_SQLSectionCount; ++i) {
    FBegPos[i] = src->FBegPos[i];
    FEndPos[i] = src->FEndPos[i];
  }
}

void TDA_SQLStringList::AssignTo(TPersistent* Dest) {
  if (Dest) Dest->Assign(this);
}

void TDA_SQLStringList::CustomSort(TStringListSortCompare) { throw Exception(SDA_Unsupported); }

// ---------------------------------------------------------------------------------------------
// TDA_ParsedSQLInfo

TDA_ParsedSQLInfo::TDA_ParsedSQLInfo(TDA_SQLStringList* AStringList) : FSource(AStringList) {
  MORVELT_ASSERT(AStringList != nullptr);
  FParamsList = std::make_unique<TDA_StringList>();
  FFieldsList = std::make_unique<TDA_StringList>();
  FFieldAlias = std::make_unique<TDA_StringList>();
  FTablesList = std::make_unique<TDA_StringList>();
  Parse();
}

void TDA_ParsedSQLInfo::Parse() {
  FSourceSQL = FSource->SQLText();
  FClientSQL.clear();
  FFieldAlias->Clear();
  FParamCnt = static_cast<Cardinal>(
      MakeServerSQL(FSourceSQL, FParamsList.get(), FFieldsList.get(), FTablesList.get(), FParsedSQL,
                    FSource->GetParamChar(), true, FCommentLen, FSource->GetOldParameterOrder()));
  FFieldsListNeedsRefine = true;
  FScratch.clear();
  FSource->DoMacroSubstitute(FParsedSQL, FScratch);
  FParsedSQL.swap(FScratch);
}

TDA_ParsedSQLInfo::~TDA_ParsedSQLInfo() = default;

const String& TDA_ParsedSQLInfo::GetClientSQL() {
  if (FClientSQL.empty()) MakeClientSQL(FParsedSQL, FClientSQL, FSource->GetParamChar());
  return FClientSQL;
}

void TDA_ParsedSQLInfo::RefineFields() {
  if (!FFieldsListNeedsRefine) return;
  FFieldsListNeedsRefine = false;
  FSource->SysFieldNamesRefine(FFieldsList.get(), FFieldAlias.get());
}

TDA_StringList* TDA_ParsedSQLInfo::GetFieldsList() {
  RefineFields();
  return FFieldsList.get();
}

TDA_StringList* TDA_ParsedSQLInfo::GetFieldAlias() {
  RefineFields();
  return FFieldAlias.get();
}
