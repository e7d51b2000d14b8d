// Key seeking and the incremental search of the buffered dataset: following the key dataset's
// key, asking the server whether a key belongs to the result before fetching towards it, and
// the stepping search on the ordering column that the data-aware controls drive keystroke by
// keystroke. The dataset's own steps (the forward scan up to a key, the descriptions from
// lookup lists) are in DA_DatasetKeySeek.cpp.
//
// Key seeking and incremental search: a key not in the buffer is first asked of the server by the
// seek statement (an owned cursor: the SELECT restricted to key = ?, freed with the preparation),
// so a key outside the result costs one statement, not a fetch of every row; one inside it is then
// fetched up to. Without key links SeekKeyForBufferFields fetches 500 rows a round towards each
// end the buffer lacks until the key arrives; a key found puts the buffer row on its node
// (SetBufferRef), never a row-number move. DoKeyDataChange moves a lookup list to its key dataset's key (a NULL key part or a
// key it lacks puts it before the first row); KeyToChildAction fills a row's description columns
// from every buffered lookup list that follows the dataset (called from CalculateFields, as
// calculations: the row is not modified). IncSearchKey gathers keystrokes (a pause longer than
// IncSearchKeyInt starts a new string); IncSearchString/SysIncSearch step through the ordering
// column with a step that grows tenfold while rows sort before the target and narrows again (a
// one-way cursor, which lets go every row it passes, reads on row by row), give
// up after IncSearchSeekInt (beep, abort) and show the nearest row; a refined window re-opened
// for a search in a descending order opens past every value the search may match (the next
// text, day, second of a TIME or whole number), since those sort before the typed value there,
// and in an ascending one at the least value of a number's whole part, at a day's midnight or at
// the start of a TIME's second (a TIME is matched by its second of the day, having no day; a
// TIMESTAMP shown as a time by its moment to the second, the time typed naming day 0); a
// text that reads as no value of a number or date column keeps the window. LookupKeyForFields finds a
// listed row (a row deleted while deleted rows are hidden, or filtered out while Filtered, counts
// as missing); else the seek statement confirms the key, and a horizontally refined dataset
// re-opens its window at the row's ordering values (the seek statement then also reads them), so
// the rows before it are never fetched; then ScanForKey reads the forward cursor (the dataset's
// own, or the sync cursors in turn) comparing raw key bytes and yielding every 5000 rows to a newer
// lookup. A key the server holds but the cursor never delivered (a row that came later) makes the
// keys be read again once.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_InternalCursor.h"
#include "DA_Column.h"
#include "DA_ColumnDateTime.h"
#include "DA_ColumnNumeric.h"
#include "DA_ColumnText.h"
#include "DA_Connection.h"
#include "DA_DatasetInternal.h"
#include "DA_DecFloat.h"
#include "DA_KeyLinks.h"
#include "DA_LocateConsts.h"
#include "DA_Parse.h"
#include "DA_ParseSQL.h"
#include "DA_Row.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "DA_Utils.h"
#include "DA_UtilsISC.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "FloatConv.h"
#include "Guards.h"
#include "Threads.h"
#include "TickCount.h"

namespace {
Cardinal NonZeroTick() {
  const Cardinal T = GetTickCount();
  return T == 0 ? 1 : T;
}

// The refine string a typed search string opens a refined window at: the text as typed, but a
// level the user typed as the word NULL quoted, since a refine string gives a row's NULL as
// that bare word and the window would open at the rows NULL there, not at the text NULL. So is
// a level holding "#", which a refine string reads as a character's code ("#65" as "A"): the
// window opens at the text typed.
String TypedRefineStr(const String& Typed) {
  if (TDA_BDataset::RefineNullLevels(Typed) == 0 && Typed.find(u'#') == String::npos)
    return Typed;
  String Result, Rest = Typed;
  for (Integer L = 0; L < 3; ++L) {
    const Integer P = L < 2 ? getLitSafeStrPos(u",", Rest, 1, true, true, false) : 0;
    const String V = P > 0 ? Copy(Rest, 1, P - 1) : Rest;
    Rest = P > 0 ? Copy(Rest, P + 1, Length(Rest)) : String();
    if (L > 0) Result += u",";
    if (SameText(Trim(V), u"NULL"))
      Result += u"'" + V + u"'";
    else
      Result += V.find(u'#') != String::npos ? cvLitCriteria(V, u'#') : V;
    if (P == 0) break;
  }
  return Result;
}

// Whether the rows stand in descending order of the ordering column: its own level of the
// ORDER BY tells ("By=V DESC, ID" is item 1, yet descending in V); without a parsed order the
// sign of the item number does.
bool OrderingDescends(TDA_BDataset* D, Integer ItemNo) {
  const auto& Order = D->SQLOrderLinks();
  return Order.empty() ? ItemNo < 0 : Order.front().IsDescending;
}

// Whether the order places NULL in the ordering column as its greatest value: first in a
// descending order (NULLS FIRST), last in an ascending one (NULLS LAST). Otherwise, as the server
// places it unless told, NULL is the least value.
bool OrderingNullsGreatest(TDA_BDataset* D) {
  const auto& Order = D->SQLOrderLinks();
  if (Order.empty()) return false;
  const TDA_SQLOrderLinksItem& I = Order.front();
  return I.IsDescending ? I.IsNullsFirst : I.IsNullsLast;
}

// Whether the character set can hold every code point below the surrogates (the Unicode sets),
// not only ASCII.
bool HoldsEveryCode(TDA_Column* C) {
  const String Set = UpperCase(Trim(C->CharSet()));
  return Set == u"UTF8" || Set == u"UNICODE_FSS";
}

// The refine string a search typed over a descending order opens its window at: the least text
// after every text that begins with what was typed, its last character stepped one code up
// ("AB" opens at "AC"). In a descending order every row beginning with the typed text sorts
// before the text itself, so a window opened at the text as typed began past all of them; opened
// at the next text, the rows equal to that one come first and the search walks over them.
// A character the column's set may not hold after the step (beyond ASCII in a single-byte set,
// or the last code below the surrogates) is dropped and the one before it stepped, a wider
// window the search walks through the same way; none left, the window opens at the top.
String DescendingRefineStr(const String& Typed, TDA_Column* C) {
  const Char Limit = HoldsEveryCode(C) ? Char(0xD7FF) : Char(0x7E);
  String T = Typed;
  while (!T.empty() && T.back() >= Limit) T.pop_back();
  if (T.empty()) return String();
  ++T.back();
  return cvLitCriteria(T, u'#');
}

// Whether the column holds a time of day alone (TIME). It has no day: a search matches its rows
// by their whole second of the day, since compared by day every row was the same day 0, an exact
// match for any time typed, and a window opened at that day was refused as no time.
bool HoldsTimeOfDay(TDA_Column* C) { return dynamic_cast<TDA_ColumnTime*>(C) != nullptr; }

// Whether a search types a time of day into the column: a TIME, or a TIMESTAMP shown as its time
// alone, whose typed time names that moment on day 0 and is matched to its second (SysIncSearch).
// A window opened for either opens at a second, as for a TIME: opened at the time as typed, a
// descending one began past the rows a fraction after it, and one opened at a fraction began
// past the rows before it in the same second, both rows the search matches.
bool TypedAsTime(TDA_Column* C) { return HoldsTimeOfDay(C) || (C->IsDateTime() && C->IsTimeOnly()); }

// The whole second of the day a date-time value names (its day part, if any, left aside), read
// to the millisecond first so that a time held as a fraction just below its second stays in it.
double SecondOfDay(double T) {
  const double F = std::fabs(T - std::trunc(T));
  return std::floor(std::round(F * 86400000.0) / 1000.0);
}

// Whether a window over a time opens on the day T names: a moment a TIMESTAMP shown as a time
// holds on another day than day 0 (a text typed with its day). The column reads a text as a time
// alone, so such a window goes as the stored words (the form a row's own values take): opened at
// the time on day 0, it left the row typed outside it. (A zoned TIMESTAMP, whose words this does
// not build, opens at the time alone.)
bool WindowOnItsDay(double T, TDA_Column* C) {
  return !HoldsTimeOfDay(C) && std::trunc(T) != 0 && C->BaseType() == SQL_TIMESTAMP;
}

// The literal a window over a time opens at: the second Sec of the day T names (Sec may be the
// day's end, 86400: the next midnight, on its day only), as the time alone or on its day.
String TimeRefineLiteral(double T, double Sec, TDA_Column* C) {
  if (!WindowOnItsDay(T, C)) return cvLitCriteria(TimeToStr(Sec / 86400), u'#');
  const double Day = std::trunc(T);
  const bool NextDay = Sec >= 86400;
  ISC_TIMESTAMP TS{};
  TS.timestamp_date = static_cast<ISC_DATE>(Day + (NextDay ? 1 : 0)) + ISC_DATE_DELTA;
  TS.timestamp_time = static_cast<ISC_TIME>(NextDay ? 0 : Sec * 10000);
  return cvLitCriteria(u"CD:" + BinaryToHexText(&TS, sizeof TS), u'#');
}

// A typed refine string of more levels whose first names a day with its time, over a column
// shown as a time: that level goes as the stored words of the moment typed (to the millisecond),
// the other levels as typed. The column reads a text as a time alone and refused the day typed
// at the key as no value to refine at, while a time alone opened the window on day 0.
String MomentFirstLevel(const String& Refine, TDA_Column* C) {
  const Integer P = getLitSafeStrPos(u",", Refine, 1, true, true, false);
  if (P <= 0) return Refine;
  TDateTime D = 0;
  if (!TryStrToDateTime(Trim(stLitCriteria(Copy(Refine, 1, P - 1), u'\'', false)), D) ||
      !WindowOnItsDay(D, C))
    return Refine;
  const double Sec = std::round(std::fabs(D - std::trunc(D)) * 86400000.0) / 1000.0;
  return TimeRefineLiteral(D, Sec, C) + Copy(Refine, P, Length(Refine));
}

// The same for a date or a number, which the search matches by its whole part (a day, an integer):
// in a descending order the rows of the typed day after its midnight, and the numbers above the
// typed one with the same whole part (15.7 for "15"), sort before the typed value, so the window
// opens at the next day or the next whole number and the search walks over the rows there. A
// value that does not read as one keeps the text as typed.
String DescendingRefineValue(const String& Typed, TDA_Column* C) {
  if (TypedAsTime(C)) {
    // A time, matched by its second: the window opens at the next second; past the day's last
    // second there is none, and it opens at the top.
    TDateTime D = 0;
    if (!TryStrToDateTime(Trim(Typed), D)) return TypedRefineStr(Typed);
    const double Next = SecondOfDay(D) + 1;
    return Next >= 86400 && !WindowOnItsDay(D, C) ? String() : TimeRefineLiteral(D, Next, C);
  }
  if (C->IsDateTime() && !C->IsTimeOnly()) {
    TDateTime D = 0;
    if (TryStrToDateTime(Trim(Typed), D)) return cvLitCriteria(DateToStr(std::trunc(D) + 1), u'#');
  } else if (C->IsNumeric()) {
    double X = 0;
    if (TryStrToFloat(Trim(Typed), X) && std::fabs(X) < 1e15)
      return cvLitCriteria(IntToStr(static_cast<Int64>(std::trunc(X)) + 1), u'#');
  }
  return TypedRefineStr(Typed);
}

// The same in an ascending order: the rows of the typed number's whole part that hold a value
// below it (-3.5 for "-3", 1 for "1.5", -0.5 for "0") come before it, so the window opens at
// the least value of that whole part, the whole number itself above zero, else the whole number
// below it (its rows are walked over); a day typed with a time opens at the day's midnight.
// Opened at the typed value, the window began past them.
String AscendingRefineValue(const String& Typed, TDA_Column* C) {
  if (TypedAsTime(C)) {
    // A time opens at the start of its second.
    TDateTime D = 0;
    if (TryStrToDateTime(Trim(Typed), D)) return TimeRefineLiteral(D, SecondOfDay(D), C);
    return TypedRefineStr(Typed);
  }
  if (C->IsDateTime() && !C->IsTimeOnly()) {
    TDateTime D = 0;
    if (TryStrToDateTime(Trim(Typed), D)) return cvLitCriteria(DateToStr(std::trunc(D)), u'#');
    return TypedRefineStr(Typed);
  }
  double X = 0;
  if (C->IsNumeric() && TryStrToFloat(Trim(Typed), X) && std::fabs(X) < 1e15) {
    const Int64 Whole = static_cast<Int64>(std::trunc(X));
    return cvLitCriteria(IntToStr(Whole > 0 ? Whole : Whole - 1), u'#');
  }
  return TypedRefineStr(Typed);
}

// The refine value (one level, as a literal) a search typed over a number column opens its window
// at, held to what the column can hold. Each cursor of the window converts the value into its
// parameter of the column's type, and a value it cannot hold is refused before the window is
// touched: the user typing on saw that refusal raised at the key, at a number past the column's
// range (99999 for a SMALLINT, 1e20 for a BIGINT) and at its least one too (-32768 opens at the
// whole number below it), though no row lies beyond what the column holds. A value past the
// greatest the column holds opens at that one, below the least at the least: no row lies
// between. A number within the range that the column cannot hold exactly (more decimals than
// its scale, or written with an exponent) opens at the value below it in the order's direction,
// the search walking over the rows between. (A floating column takes any number that reads as
// one: a text beyond the double's range does not, and keeps the window.)
String HeldRefineValue(const String& Refine, TDA_Column* C, bool Descending) {
  const String V = Trim(stLitCriteria(Refine, u'\'', false));
  double X = 0;
  if (!dynamic_cast<TDA_ColumnSmallInt*>(C) && !dynamic_cast<TDA_ColumnInteger*>(C) &&
      !dynamic_cast<TDA_ColumnInt64*>(C) && !dynamic_cast<TDA_ColumnNumeric*>(C))
    return Refine;
  const Integer Places = std::max<Integer>(-C->SQLScale(), 0);
  Integer Bits = 0;
  switch (C->DataSize()) {
    case 2: Bits = 16; break;
    case 4: Bits = 32; break;
    case 8: Bits = 64; break;
    default: return Refine;
  }
  const Int128 Hi = (Int128(1) << (Bits - 1)) - 1, Lo = -(Int128(1) << (Bits - 1));
  const auto Bound = [&](Int128 B) { return cvLitCriteria(Int128ScaledToStr(B, Places), u'#'); };
  // Decimals past the scale: the text is not held exactly (TryStrToInt128Scaled rounds them).
  const Integer Point = Pos(FormatSettings.DecimalSeparator, V);
  String Frac = Point > 0 ? Copy(V, Point + 1, Length(V)) : String();
  while (!Frac.empty() && Frac.back() == u'0') Frac.pop_back();
  Int128 Held = 0;
  if (static_cast<Integer>(Frac.size()) <= Places && TryStrToInt128Scaled(V, Places, Held)) {
    if (Held > Hi) return Bound(Hi);
    if (Held < Lo) return Bound(Lo);
    return Refine;
  }
  if (!TryStrToFloat(V, X) || std::isnan(X)) return Refine;
  const double Scaled = X * std::pow(10.0, Places);
  const double Top = std::ldexp(1.0, Bits - 1);
  if (Scaled >= Top) return Bound(Hi);
  if (Scaled < -Top) return Bound(Lo);
  return Bound(static_cast<Int128>(Descending ? std::ceil(Scaled) : std::floor(Scaled)));
}

// The value of a text typed over a BOOLEAN column: one of its own words (those it is given, or
// TRUE and FALSE), in any case; false when the text is no whole word (the first keys of one).
bool TypedBoolean(const String& Typed, TDA_Column* C, bool& Value) {
  const String T = AnsiUpperCase(Trim(Typed));
  if (T.empty()) return false;
  const String Yes = AnsiUpperCase(Trim(C->GetBooleanTrue()));
  const String No = AnsiUpperCase(Trim(C->GetBooleanFalse()));
  if (T == Yes || T == u"TRUE") Value = true;
  else if (T == No || T == u"FALSE") Value = false;
  else return false;
  return true;
}

// Whether a text typed over a number or a date reads as one. One that does not (a minus sign
// alone, the first key of a negative number) cannot open a window: handed over as the window's
// value it raised a conversion error from the re-open and left the dataset closed. A BOOLEAN
// column reads its words, not numbers.
bool ReadsAsValue(const String& Typed, TDA_Column* C) {
  bool B = false;
  if (dynamic_cast<TDA_ColumnBoolean*>(C)) return TypedBoolean(Typed, C, B);
  if (C->IsNumeric()) {
    double X = 0;
    return TryStrToFloat(Trim(Typed), X);
  }
  if (C->IsDateTime()) {
    TDateTime D = 0;
    return TryStrToDateTime(Trim(Typed), D);
  }
  return true;
}

// The seek statement: the dataset's SELECT (its conditions and parameter values) with the key
// columns as select list and one "key = ?" condition per key link, so that one execute and one
// fetch tell whether a key belongs to the result.
// It is composed as a cursor of its own rather than from MakeLookupSQL's text: that text marks
// the dataset's parameters and the keys with bare "?" and counts on a descriptor built by hand
// in that order, while the cursor binds the dataset's parameters by name, names each key's
// parameter, and can read the ordering values a refined window re-opens at (the lookup text has
// no room for them). Its prepare reaches the client monitor as the dataset's key seek: the
// dataset's class and owner-qualified name, the handle, and the mark #SC.
class TDA_SeekCursor : public TDA_Cursor {
  MORVELT_CLASS(TDA_SeekCursor, TDA_Cursor)
public:
  TDA_SeekCursor(TDA_BDataset* AOwner) : TDA_Cursor(AOwner), FBDataset(AOwner) {}
  bool GetReadOnly() override { return true; }
  static String KeyParamName(Integer i) { return u"SEEK_KEY_" + IntToStr(i); }
  void SysHandleUnassignedTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                      bool MustReturnValidInstance,
                                      TDA_Transaction*& Transaction) override {
    Transaction = FBDataset->CheckTransaction(RequestStart, TranMode, MustReturnValidInstance);
  }

protected:
  String PreparedAnnouncement(isc_stmt_handle Handle) override {
    String Name = FBDataset->Name();
    if (FBDataset->Owner() && !FBDataset->Owner()->Name().empty())
      Name = FBDataset->Owner()->Name() + u"." + Name;
    return u"//>>> STATEMENT PREPARED <<<//\r\n"
           u"TDA_BDataset.SysLookupKeyForBufferFields.GetSeekCursor()\r\n" +
           FBDataset->ClassName() + u": \"" + Name + u"\" stHandle=" +
           IntToStr(static_cast<Int64>(Handle)) + u" #SC";
  }
  void SysPrepareSQL() override {
    TDA_Cursor::SysPrepareSQL();
    const String KeyRel = FBDataset->GetSysKeyRelation();
    TStrings* W = FSQLWhereHigh.get();
    W->Add(u"(");
    TDA_StringProperty* Links = FBDataset->KeyLinks();
    for (Integer i = 0; i < Links->Count(); ++i) {
      String Name = Trim(Links->GetIndexName(i));
      if (getLitSafeStrPos(u".", Name, 1, true, true, false) == 0 && !KeyRel.empty())
        Name = KeyRel + u"." + Name;
      else
        Name = FBDataset->KeyLinkAsSelected(Name);
      W->Add(Name + u" = ?/* " + KeyParamName(i) + u" */");
    }
    W->Add(u")");
    SetSectionText(ssOrder, String());
    FOrderingItemNo = 0;
  }

private:
  TDA_BDataset* FBDataset;
};

// A key value goes to its seek parameter. A DB_KEY goes as the bytes it holds: the server
// describes the parameter of "RDB$DB_KEY = ?" as plain octets, while a DB_KEY column's text is
// the hex spelling of its bytes. Assigned by text, the parameter took the first bytes of that
// spelling and the seek named no row, so that no row keyed by its DB_KEY and not yet fetched
// could be reached by its key: a Locate by another column, whose locate cursor named the row,
// answered false and stayed where it was.
void BindSeekKey(TDA_Column* P, TDA_Column* K) {
  if (dynamic_cast<TDA_ColumnDB_KEY*>(K) && !K->IsNull())
    P->SetAsRawString(K->GetAsRawString());
  else
    P->Assign(K);
}

// A VARCHAR's raw text: its bytes up to its length (what lies past it is not the value).
RawByteString VaryingBytes(TDA_Column* C) {
  const RawByteString D = C->GetColData();
  if (D.size() < 2) return D;
  uint16_t Len;
  std::memcpy(&Len, D.data(), sizeof Len);
  return D.substr(0, std::min<std::size_t>(D.size(), sizeof Len + Len));
}

// The text without its row limits (FIRST/SKIP, ROWS, OFFSET, FETCH): the seek asks whether one
// key is in the result, and a limit kept there would count from the matching row instead of
// from the result's first, so that a row the result holds would not be found.
String WithoutRowLimits(String T) {
  const auto Cut = [&T](Integer B, Integer E) {
    if (B > 0 && E >= B) T = Copy(T, 1, B - 1) + u" " + Copy(T, E + 1, Length(T));
  };
  for (auto* Find : {&FindRecordRows, &FindSQLFetch, &FindSQLOffset}) {
    Integer B = 0, E = 0;
    if (Find(T, B, E)) Cut(B, E);
  }
  Integer FB = 0, FE = 0, KB = 0, KE = 0, SB = 0, SE = 0;
  if (FindSQLFirstAndSkip(T, FB, FE, KB, KE, SB, SE)) {
    // FIRST and SKIP each end where what follows them begins (the end is not theirs).
    // The later one first, so that the earlier one's position still holds.
    if (KB > FB) {
      Cut(KB, KE - 1);
      Cut(FB, FE - 1);
    } else {
      Cut(FB, FE - 1);
      Cut(KB, KE - 1);
    }
  }
  return T;
}
}  // namespace

// ---- Following the key dataset ----------------------------------------------------------------

void DA_ClearPastKeyValues(TDA_Row* Key) {
  for (Integer i = 0; i < Key->ColumnCount(); ++i) {
    TDA_Column* C = Key->ColumnAt(i);
    if (!C->NewColumnInd() || !C->NewColumnBuffer()) continue;
    const std::size_t Size = C->DataSize();
    int16_t Ind;
    std::memcpy(&Ind, C->NewColumnInd(), sizeof Ind);
    std::size_t Used = Ind < 0 ? 0 : Size;
    if (Ind >= 0 && C->BaseType() == SQL_VARYING) {
      uint16_t Len;
      std::memcpy(&Len, C->NewColumnBuffer(), sizeof Len);
      Used = std::min<std::size_t>(Size, sizeof Len + Len);
    }
    std::memset(C->NewColumnBuffer() + Used, 0, Size - Used);
  }
}

void TDA_BDataset::DoKeyDataChange() {
  if (FPreventKeySeeking > 0 || !Active()) return;
  TDA_Dataset* KD = GetKeyDataset();
  if (KD && KD->Prepared()) {
    if (KD->State() == dssSearch) return;
    if (KD->Fields()->RowState() != rsNone) {
      CheckKeyLinksMaps();
      TDA_Row* Key = GetKeyFields();
      bool NullPart = false;
      for (Integer i = 0; i < FKeyLinks->Count(); ++i) {
        TDA_Column* K = FindKeyColumn(i);
        if (!K) {
          NullPart = true;
          continue;
        }
        TDA_Column* Src = i < static_cast<Integer>(FKeyLinksFieldsMap.size())
                              ? FKeyLinksFieldsMap[static_cast<std::size_t>(i)]
                              : nullptr;
        if (!DA_IsMapped(Src) || Src->IsNull()) {
          K->Clear();
          NullPart = true;
        } else {
          K->Assign(Src);
        }
      }
      // Equal keys must be equal bytes: what lies past each value is cleared.
      DA_ClearPastKeyValues(Key);
      if (!NullPart) {
        if (!FKeySeeking) {
          LookupKeyForBufferFields(true);
          return;
        }
        if (Prepared() && LookupKeyForFields(true)) return;
      }
    }
  } else if (!FKeySeeking) {
    return;
  }
  GotoBOF();
}

TDA_Column* TDA_BDataset::FindKeyColumn(Integer LinkNo) {
  TDA_Row* Key = GetKeyFields();
  TObject* Slot = FKeyLinks->Objects(LinkNo);
  if (!DA_IsMapped(Slot)) return nullptr;
  auto* C = static_cast<TDA_Column*>(Slot);
  if (C->Row() == Key) return C;
  TDA_Column* K = nullptr;
  for (const String& N : {C->RelName() + u"." + C->SQLName(), C->RelName() + u"." + C->FieldName(),
                          C->SQLName(), C->FieldName()})
    if (!K && !Key->GetByName(N, K)) K = nullptr;
  return K;
}

// ---- The key in the buffer and on the server ----------------------------------------------------

bool TDA_BDataset::SeekKeyForBufferFields(TDA_NodeRef& ANodeRef) {
  ANodeRef = InvalidNodeRef;
  if (!FNodeList || FNodeList->KeyDataLength() == 0) return false;
  const std::vector<Byte> Wanted(GetKeyFields()->RowBuffer(),
                                 GetKeyFields()->RowBuffer() + FNodeList->KeyDataLength());
  TDA_NodeRef R;
  bool Found = FNodeList->LookupNode(Wanted.data(), false, R) && R.Pos != StoredNodePos;
  // Without key links the server cannot be asked by key: the buffer fetches on towards its
  // end, a stretch a round. Only forward: without key links a row's key is the number the
  // dataset's own cursor gave it in fetch order, so a row before a window opened inside the
  // result has no key to be found by, and the cursors that read backwards cannot number rows
  // at all (their rows are refused as an invalid internal cursor key).
  if (!Found && !FCursorIsKeyFields && FKeyLinks->Count() == 0) {
    const Integer Gen = FCursorGen;
    const auto Ends = [&] {
      return Integer(FNodeList->FBufferHasBof) + Integer(FNodeList->FBufferHasEof);
    };
    while (!Found && Active() && Ends() < 2 && Gen == FCursorGen) {
      const Integer Before = FNodeList->GetItemCount(), EndsBefore = Ends();
      if (!FNodeList->FBufferHasEof) ValidateRows(GetEofRowNum(), GetEofRowNum() + 500);
      // A round that brought no row and reached no further end is the last.
      if (FNodeList->GetItemCount() == Before && Ends() == EndsBefore) break;
      Found = FNodeList->LookupNode(Wanted.data(), false, R) && R.Pos != StoredNodePos;
    }
  }
  if (!Found) return false;
  TDA_Node* N = R.Node;
  const bool Hidden = N && ((HasRF(N->RowFlags, rfDeleted) && FNodeList->FilterDel()) ||
                            (HasRF(N->RowFlags, rfFiltered) && FNodeList->Filtered()));
  if (Hidden) {
    ANodeRef = FNodeList->BofRef();
    return true;
  }
  // The buffer goes onto the node found and loads it: a move by row number counts from where
  // the buffer row stood, which is wrong when that row has been hidden meanwhile.
  const Integer Row = FNodeList->GetRowNum(R);
  SetBufferRef(R);
  ANodeRef = FNodeList->BufRef();
  return ANodeRef.Node == R.Node && Row > GetBofRowNum();
}

bool TDA_BDataset::SysLookupKeyForBufferFields(String* ARefineStr, std::vector<Byte>* AServerKey) {
  if (AServerKey) AServerKey->clear();
  if (FKeyLinks->Count() == 0 || FKeySQLSelect.empty() || !Prepared()) return false;
  TDA_Row* Key = GetKeyFields();
  for (Integer i = 0; i < Key->ColumnCount(); ++i)
    if (Key->ColumnAt(i)->IsNull()) return false;
  TDA_Cursor* S = PreparedSeekStatement();
  Integer OrderLevels = 0;
  if (FSeekReadsOrdering) OrderLevels = std::min<Integer>(3, static_cast<Integer>(FSQLOrderLinks.size()));
  TDA_Row* Own = S->Params();
  TDA_Row* Theirs = Params();
  for (Integer i = 0; i < Own->ColumnCount(); ++i) {
    TDA_Column* P = Own->ColumnAt(i);
    TDA_Column* Match = nullptr;
    if (Theirs->GetColMatchingIdent(P, Match) && Match) P->Assign(Match);
  }
  for (Integer i = 0; i < FKeyLinks->Count() && i < Key->ColumnCount(); ++i) {
    TDA_Column* P = nullptr;
    if (Own->GetByName(TDA_SeekCursor::KeyParamName(i), P) && P) BindSeekKey(P, Key->ColumnAt(i));
  }
  ++FSeekCount;
  if (TDA_SessionBase::ClientMonitorHooksIn()) {
    TDA_Transaction* Tr = S->CheckTransaction(false, tmReadRecord, false);
    TDA_SessionBase::OutputToMonitor(String(S_ExecuteLookupMonitor) + GetFullIdentName(this, false) +
                                     S_ExecuteLookupTran + (Tr ? GetFullIdentName(Tr, false) : String()));
  }
  auto Shut = OnScopeExit([S] { S->Close(); });
  S->Open();
  const bool Found = !S->Eof();
  if (Found && AServerKey) ServerKeyOf(S->Fields(), *AServerKey);
  if (Found && ARefineStr) {
    ARefineStr->clear();
    const Integer KeyCount = FKeyLinks->Count();
    for (Integer i = 0; i < OrderLevels; ++i) {
      if (i > 0) *ARefineStr += u",";
      TDA_Column* OC = FSQLOrderLinks[static_cast<std::size_t>(i)].GetCol();
      TDA_Column* C = KeyCount + i < S->Fields()->ColumnCount() ? S->Fields()->ColumnAt(KeyCount + i)
                                                                : nullptr;
      *ARefineStr += C ? RefineLiteralOf(C, OC) : cvLitCriteria(String(), u'#');
    }
  }
  return Found;
}

TDA_Cursor* TDA_BDataset::PreparedSeekStatement() {
  if (FKeyLinks->Count() == 0 || FKeySQLSelect.empty() || !Prepared()) return nullptr;
  // A horizontally refined dataset re-opens at the row it seeks: the seek statement also reads
  // the row's ordering values.
  const bool Refined = GetHorizontalRefinement();
  if (FSeekStatement && FSeekStatement->Prepared() && FSeekReadsOrdering != Refined)
    FSeekStatement->Unprepare();
  if (!FSeekStatement) {
    auto* S = new TDA_SeekCursor(this);
    S->SetName(String(S_SeekCursorPrefix) + Name());
    FSeekStatement = S;
  }
  TDA_Cursor* S = FSeekStatement;
  if (!S->Prepared()) {
    S->SetConnection(DA_Connection());
    S->SetTransaction(GetTransaction());
    // The seek confirms a key where the dataset reads: an active transaction for updates
    // holds rows the plain transaction cannot see yet.
    S->SetTransactionForUpdates(GetTransactionForUpdates());
    S->AssignSQLWithSearch(this);
    String SelectText = FKeySQLSelect;
    FSeekReadsOrdering = Refined;
    if (Refined)
      for (std::size_t i = 0; i < 3 && i < FSQLOrderLinks.size(); ++i) {
        const TDA_SQLOrderLinksItem& I = FSQLOrderLinks[i];
        SelectText += u"," + OrderItemColumnText(I);
      }
    TDA_StringList Select;
    Select.SetText(SelectText);
    S->SetSQLSection(ssSelect, &Select);
    S->SQL()->SetText(WithoutRowLimits(S->SQL()->Text()));
    S->Prepare();
  }
  return S;
}

bool TDA_BDataset::ServerRefineCriteria(const TDA_Node* N, String& Refine) {
  TDA_Row* Key = GetKeyFields();
  const String Saved = Key->RowData();
  auto Back = OnScopeExit([&] { Key->SetRowData(Saved); });
  // The server knows a row whose key the edit changed by its old key.
  const Byte* K = N->OldKeyData() ? N->OldKeyData() : N->KeyData();
  Key->SetRowData(BinaryToHexText(K, FNodeList->KeyDataLength()));
  bool Found = false;
  try {
    Found = SysLookupKeyForBufferFields(&Refine);
  } catch (EDA_Error&) {
    // A SELECT the seek statement cannot be made from: the row's record, as without a seek.
    ReportSwallowedException(u"TDA_BDataset server refine criteria");
    Found = false;
  }
  if (!Found || Refine.empty()) {
    Refine.clear();
    return false;
  }
  // As many levels as the record gives (the levels the dataset does not order by are empty).
  while (RefineValueCount(Refine) < 3) Refine += u"," + cvLitCriteria(String(), u'#');
  return true;
}

// A level ordered by a relation's column that the select list does not show has its values in
// no column of the row: the item bearing the column's name holds another value ("-I AS NAME"
// for RL.NAME, "70 - I AS I" for RL.I). A window's cursors reading on from a boundary row
// compared the relation's column with the item's value and read rows twice or lost them; the
// server gives the row's values by its key instead. A row the server does not hold (a new row
// waiting in the cache) keeps its record's.
bool TDA_BDataset::SysRefineCriteriaOfServer(TDA_Row* ARow, String& Result) {
  if (!ARow || !FNodeList || !GetHorizontalRefinement()) return false;
  if (!OrderLevelOffRow(0) && !OrderLevelOffRow(1) && !OrderLevelOffRow(2)) return false;
  const TDA_Node* N = ARow->RowNode();
  if (!N || FNodeList->IsSentinel(N) || HasRF(N->RowFlags, rfInserted)) return false;
  // Asked only within the transaction the rows are read in: a close that a transaction's end
  // brings would start another to ask.
  const auto Open = [](TDA_Transaction* T) { return T && T->TransactionOpen(); };
  if (!Open(GetTransaction()) && !Open(GetTransactionForUpdates())) return false;
  return ServerRefineCriteria(N, Result);
}

TDA_Column* TDA_BDataset::OrderLevelTypeColumn(std::size_t Index) {
  if (!OrderLevelOffRow(Index)) return OrderingFieldOf(Index);
  // The relation's column is read by the seek statement, after the key columns: its description
  // there is the column's own.
  TDA_Cursor* S = nullptr;
  try {
    S = PreparedSeekStatement();
  } catch (EDA_Error&) {
    ReportSwallowedException(u"TDA_BDataset ordering level type");
    S = nullptr;
  }
  if (!S || !S->Prepared() || !FSeekReadsOrdering) return nullptr;
  const Integer At = FKeyLinks->Count() + static_cast<Integer>(Index);
  return At < S->Fields()->ColumnCount() ? S->Fields()->ColumnAt(At) : nullptr;
}

// A prepared dataset that is not open takes the key's row into its buffer as if its cursor had
// fetched it: the buffer cursor reads the row by its key (parked aside first), the row passes the
// cursor row's fetch step, which links it at the end of the buffer, and it is marked as placed
// out of order (rfUnsorted). The caller makes it current. Only where the buffer row and the
// cursor row have one layout (whole rows); an open reads the rows anew.
bool TDA_BDataset::TakeKeyRowWhileClosed(const std::vector<Byte>& AKey, TDA_NodeRef& ARef) {
  TDA_Row* B = GetBufferFields();
  TDA_Row* C = FCursorFields.get();
  if (!Prepared() || !FBufferCursor || !FBufferCursor->Prepared() || !B || !C ||
      B->BufferLength() != C->BufferLength() || AKey.size() != FNodeList->KeyDataLength())
    return false;
  TDA_NodeRef Stored;
  TDA_Node* N = nullptr;
  bool Fresh = false;
  if (FNodeList->LookupNode(AKey.data(), true, Stored) && Stored.Pos == StoredNodePos) {
    N = Stored.Node;
  } else {
    N = FNodeList->GetNewNode();
    if (!AKey.empty()) std::memcpy(N->KeyData(), AKey.data(), AKey.size());
    Fresh = true;
  }
  bool Loaded = false;
  {
    auto Undo = OnScopeExit([&] {
      if (Loaded) return;
      FBufferCursor->QuickFetch(nullptr, false, false, false);
      if (Fresh) FNodeList->DestroyNode(N);
    });
    Loaded = FBufferCursor->QuickFetch(N, false, false, false);
  }
  if (!Loaded) return false;
  if (Fresh) FNodeList->StoreNode(N);
  FNodeList->HackBufferPos(StoredNodePos, 0, 0, 0, N);
  C->SetRowData(B->RowData());
  auto Back =
      OnScopeExit([&] { GetKeyFields()->SetRowData(DA_BookmarkToHex(FKeyLookupRowData)); });
  if (!SysAfterFetchCursorRow()) return false;
  Back.Run();
  if (!FNodeList->LookupNode(AKey.data(), false, ARef) || ARef.Pos == StoredNodePos) return false;
  ARef.Node->RowFlags |= RF(rfUnsorted);
  return true;
}

bool TDA_BDataset::SysLookupKeyForFields(const std::vector<Byte>& AKey, Integer ALevel,
                                         TDA_NodeRef& ARef) {
  if (!FNodeList) return false;
  // A row fetched under a key that a pending cached edit has since changed is the row looked
  // for too: it is listed under its new key (and a bookmark of the old key goes there while the
  // row is buffered, LookupKeyForFields).
  const auto Lookup = [&] {
    return (FNodeList->LookupNode(AKey.data(), false, ARef) && ARef.Pos != StoredNodePos) ||
           PendingRowByOldKey(AKey.data(), ARef);
  };
  GetKeyFields()->SetRowData(DA_BookmarkToHex(FKeyLookupRowData));
  if (Lookup()) return true;
  if (!Active()) return TakeKeyRowWhileClosed(AKey, ARef);
  if (FNodeList->FBufferHasEof) return false;
  TDA_Dataset* First = GrabCursorWithRevive(true);
  if (!First) return false;
  const Integer Len = static_cast<Integer>(AKey.size());
  auto Back =
      OnScopeExit([&] { GetKeyFields()->SetRowData(DA_BookmarkToHex(FKeyLookupRowData)); });
  if (First == this) {
    // The dataset's own cursor is read on until the key arrives; raw key bytes are compared,
    // and every 5000 rows the scan yields so that a newer lookup can take over.
    const Integer Gen = FCursorGen;
    for (;;) {
      // Not from inside a fetch of this cursor: see SysAfterFetchCursorRow.
      if (!FCursorIsOpen || FCursorEof || ReadingOnHeld()) break;
      const Integer Code = ScanForKey(AKey.data(), Len, 5000);
      if (ALevel != FKeyLookupMaxLevel) return false;
      if (Code == 1 || Code == 2 || Code == 3) break;
      if (Lookup()) return true;
      if (FCursorGen != Gen) break;
    }
    return Lookup();
  }
  // The sync cursors of a refined window, one after the other: each row enters the buffer
  // through the dataset's fetch hook, which makes its key; the newest row is compared.
  Integer Steps = 0, Idle = 0;
  while (Active() && !FNodeList->FBufferHasEof && Idle < 100) {
    const Integer Before = FNodeList->GetItemCount();
    bool Aborted = false;
    NeedRecords(FNodeList.get(), true, Aborted, 1);
    if (Aborted) break;
    if (FNodeList->GetItemCount() == Before) {
      ++Idle;  // a row the buffer already held was delivered again
      continue;
    }
    Idle = 0;
    TDA_Node* Last = FNodeList->FetchedEdge(true);
    if (Last && !FNodeList->IsSentinel(Last) &&
        std::memcmp(Last->KeyData(), AKey.data(), AKey.size()) == 0)
      break;
    if (++Steps % 5000 == 0 && ALevel != FKeyLookupMaxLevel) return false;
  }
  return Lookup();
}

// The server compares texts by its own rules (trailing blanks do not count, a collation may
// ignore case), so the row the seek statement found may hold a key other than the one looked up.
// The buffer columns' trimming decides: a row that holds the key by it is looked for by its own
// key bytes, which the buffer lists it under; one that does not is not the key's row, and the
// cursor is not read through (and the keys read again) for a key no row is listed under.
// Only the server's row is checked: a row the buffer lists under the key's exact bytes holds
// that key by construction, and the synthetic row-number key (no key links) never reaches the
// seek statement.
bool TDA_BDataset::DoBufferFieldsMatchKeyFields(TDA_Row* ARow) {
  TDA_Row* Key = GetKeyFields();
  Key->SetRowData(DA_BookmarkToHex(FKeyLookupRowData));
  if (!ARow) return false;
  for (Integer i = 0; i < Key->ColumnCount(); ++i) {
    TDA_Column* K = Key->ColumnAt(i);
    TDA_Column* B = FindBufferField(K->FullFieldName());
    if (!B) B = FindBufferField(K->FullSQLName());
    TDA_Column* V = i < ARow->ColumnCount() ? ARow->ColumnAt(i) : nullptr;
    if (!B || !V || !VarDataIsSame(K, V, B)) return false;
  }
  return true;
}

void TDA_BDataset::ServerKeyOf(TDA_Row* ARow, std::vector<Byte>& AKey) {
  AKey.clear();
  if (!FNodeList || !DoBufferFieldsMatchKeyFields(ARow)) return;
  TDA_Row* Key = GetKeyFields();
  auto Back = OnScopeExit([&] { Key->SetRowData(DA_BookmarkToHex(FKeyLookupRowData)); });
  // The raw value, untouched by the key column's own trimming: the bytes the row is listed by.
  for (Integer i = 0; i < Key->ColumnCount(); ++i) {
    TDA_Column* K = Key->ColumnAt(i);
    TDA_Column* V = ARow->ColumnAt(i);
    if (K->DataSize() != V->DataSize()) return;
    if (V->IsNull())
      K->Clear();
    else
      K->SetColData(V->GetColData());
  }
  DA_ClearPastKeyValues(Key);
  AKey.assign(Key->RowBuffer(), Key->RowBuffer() + FNodeList->KeyDataLength());
}

bool TDA_BDataset::VarDataIsSame(TDA_Column* A, TDA_Column* B, const TDA_Column* ATrimmingOf) {
  if (!A || !B || A->BaseType() != B->BaseType()) return false;
  if (A->IsNull() || B->IsNull()) return A->IsNull() == B->IsNull();
  if (A->BaseType() != SQL_VARYING) return A->GetColData() == B->GetColData();
  const String SA = A->AsString(), SB = B->AsString();
  switch ((ATrimmingOf ? ATrimmingOf : B)->Trimming()) {
    case ctAll:
    case ctAllCheckLen:
    case ctSentence:
    case ctSentenceCheckLen: return SA == SB;
    case ctBoth:
    case ctBothCheckLen: return Trim(SA) == Trim(SB);
    case ctLeft:
    case ctLeftCheckLen: return TrimLeft(SA) == TrimLeft(SB);
    case ctRight:
    case ctRightCheckLen: return TrimRight(SA) == TrimRight(SB);
    default: return VaryingBytes(A) == VaryingBytes(B);
  }
}

// ---- Incremental search -------------------------------------------------------------------------

bool TDA_BDataset::IncSearchKey(Char AKey, bool KeyByKey, bool AllowTimeout, bool SeekNearest) {
  constexpr Char BackSpace = 8, Tab = 9, Enter = 13, Escape = 27;
  if (AKey < 32 && AKey != BackSpace && AKey != Tab && AKey != Enter && AKey != Escape)
    return false;
  const Cardinal Now = GetTickCount();
  if (AllowTimeout && !GetFetching() && AKey != BackSpace && AKey != Tab && AKey != Enter &&
      static_cast<Cardinal>(Now - FIncSearchLastTick) > FIncSearchKeyInt) {
    // A pause: the key starts a new string, without the before-scroll step of a first key.
    FIncSearchKeyString.clear();
    FIncSearchNearestRowNum = InvalidNodePos;
  } else if (FIncSearchKeyString.empty() && AKey >= 32) {
    FIncSearchNearestRowNum = InvalidNodePos;
    SysBeforeScroll();
  }
  Integer Start = GetBofRowNum() + 1;
  bool Result = false;
  auto Stamp = OnScopeExit([this] { FIncSearchLastTick = NonZeroTick(); });
  switch (AKey) {
    case BackSpace:
      if (!FIncSearchKeyString.empty()) FIncSearchKeyString.pop_back();
      break;
    case Tab:
    case Enter:
      Result = IncSearchString(FIncSearchKeyString, Start, SeekNearest);
      if (AKey == Enter && !AllowTimeout) {
        FIncSearchKeyString.clear();
        FIncSearchNearestRowNum = InvalidNodePos;
      }
      return Result;
    case Escape:
      FIncSearchKeyString.clear();
      FIncSearchNearestRowNum = InvalidNodePos;
      AbortFetching(true);
      break;
    default:
      if (!FIncSearchKeyString.empty() && FIncSearchNearestRowNum > GetBofRowNum() &&
          FIncSearchNearestRowNum != InvalidNodePos)
        Start = FIncSearchNearestRowNum;
      FIncSearchKeyString += AKey;
      break;
  }
  TDA_Column* O = FOrderingField;
  const Integer RefinePos = GetOrderingRefinePos();
  if (O && (O->IsText() || (O->IsNumeric() && RefinePos > 0)) &&
      Length(FIncSearchKeyString) >= RefinePos) {
    if (KeyByKey && !FIncSearchKeyString.empty())
      Result = IncSearchString(FIncSearchKeyString, Start, SeekNearest);
    else
      Result = true;
  }
  return Result;
}

void TDA_BDataset::ClearIncSearchString() {
  IncSearchKey(27, false, false, false);
  FIncSearchString.clear();
}

bool TDA_BDataset::IncSearchString(const String& AString, Integer StartRowNum, bool SeekNearest) {
  if (AString.empty()) return false;
  if (!FOrderingField) throw EDA_DatasetError(this, E_SearchNoOrdering);
  if (FIncSearchLevel == 0) {
    if (GetRefreshing() || GetFetching()) throw EDA_DatasetError(this, E_SearchBusy);
    FIncSearchMaxLevel = 0;
  }
  FIncSearchRowNum = InvalidNodePos;
  StartRowNum = std::max(StartRowNum, GetBofRowNum() + 1);
  FIncSearchCurRow = StartRowNum - 1;
  FKeyLookupRef = InvalidNodeRef;
  // The transaction to read in is bound before the search raises its levels: a dataset without
  // one takes its default here, or is refused before a search string is stored.
  CheckTransaction(false, tmReadRecord, true);
  bool Exact = false;
  {
    ++FIncSearchLevel;
    auto Level = OnScopeExit([this] { --FIncSearchLevel; });
    DisableControls();
    auto Controls = OnScopeExit([this] { EnableControls(); });
    BeginCallbackFetching();
    auto Fetching = OnScopeExit([this] { EndCallbackFetching(); });
    const Integer My = ++FIncSearchMaxLevel;
    FIncSearchLastTick = NonZeroTick();
    FIncSearchString = AString;
    // A string other than the last one searched is searched from the first row (a refined
    // window re-opens at it first): from the beginning's row number, wherever the buffer's
    // numbering starts, rather than from row 0.
    // A column showing its text in one case is searched in that case (SysIncSearch): typed "b"
    // looks for the rows shown "B", which may hold 'B' or 'b'. The window opens at the typed
    // text with each letter in the case of the smaller code, which orders before its other
    // case: opened at "b" as typed, it began past every 'B', and the search over it found none
    // of the rows it looked for. Mostly that is the capital, but not always: the capital of the
    // small y with diaeresis has the greater code, and a window opened at it began past every
    // row holding the small letter.
    // In a descending order the rows holding the greater code come first: there the window
    // opens at the typed text with each letter in the case of the greater code, past the
    // greatest text that begins with it (DescendingRefineStr).
    String Typed = AString;
    TDA_Column* Shown = BufferFieldByName(FOrderingLink);
    const bool Descending = OrderingDescends(this, FOrderingItemNo);
    if (Shown && Shown->CharCase() != ccNormal)
      for (Char& Ch : Typed)
        Ch = Descending ? std::max({Ch, AnsiUpCase(Ch), AnsiLowCase(Ch)})
                        : std::min({Ch, AnsiUpCase(Ch), AnsiLowCase(Ch)});
    String Refine = TypedRefineStr(Typed);
    // Only a text typed for the first level alone: a second level's value keeps the first as
    // given, and a level typed as NULL keeps its own window.
    // A date, time or number that reads whole as one value is that value, a comma in it
    // included: where the decimal separator is a comma, "10:30:00,7" is a time with its fraction
    // and "-3,5" a number. Split at the comma as two levels, the window opened at the whole
    // second or the whole number as typed (past the rows a fraction after it when descending,
    // past -3.9 for "-3,5" ascending), though the search matches those rows, and a day typed
    // with its time raised at the key as no value the column refines at. A column of whole
    // numbers holds no fraction: "3,5" there is the number and the next level's value. A comma
    // followed by a blank parts the levels too ("10:30:00, 3"), which a decimal comma never is:
    // read as a time of 3 milliseconds, the key typed after it was lost.
    const bool HoldsFractions =
        Shown && (Shown->IsDateTime() ||
                  (Shown->IsNumeric() && (Shown->SQLScale() < 0 ||
                                          dynamic_cast<TDA_ColumnFloat*>(Shown) ||
                                          dynamic_cast<TDA_ColumnDouble*>(Shown) ||
                                          dynamic_cast<TDA_ColumnDecFloat*>(Shown))));
    bool LevelComma = false;
    for (std::size_t k = 0; k + 1 < Typed.size() && !LevelComma; ++k)
      LevelComma = Typed[k] == u',' && Typed[k + 1] <= u' ';
    const bool WholeValue = HoldsFractions && !LevelComma && RefineNullLevels(Refine) == 0 &&
                            ReadsAsValue(Typed, Shown);
    const bool OneLevel = GetHorizontalRefinement() && Shown &&
                          (WholeValue ||
                           (RefineValueCount(Refine) == 1 && RefineNullLevels(Refine) == 0));
    // A text that reads as no value of the column keeps the window as it is: the search over it
    // then finds nothing, as it does without a window, and the user types on.
    const bool Readable = !OneLevel || Shown->IsText() || ReadsAsValue(Typed, Shown);
    if (OneLevel && Readable && Descending)
      Refine = Shown->IsText() ? DescendingRefineStr(Typed, Shown) : DescendingRefineValue(Typed, Shown);
    else if (OneLevel && Readable && (Shown->IsNumeric() || Shown->IsDateTime()))
      Refine = AscendingRefineValue(Typed, Shown);
    if (OneLevel && Readable && Shown->IsNumeric())
      Refine = HeldRefineValue(Refine, Shown, Descending);
    if (!OneLevel && GetHorizontalRefinement() && Shown && TypedAsTime(Shown) &&
        !(RefineNullLevels(Refine) & 1u))
      Refine = MomentFirstLevel(Refine, Shown);
    if (Readable && GetOrderingRefineStr() != Refine) {
      SetOrderingRefineStr(Refine);
      DoCallback(8);
      FIncSearchCurRow = GetBofRowNum();
    }
    if (My == FIncSearchMaxLevel) Exact = SysIncSearch(AString, FOrderingLink, SeekNearest, true);
  }
  const bool Result = Exact && FIncSearchRowNum > GetBofRowNum();
  if (FIncSearchLevel == 0) {
    if (FIncSearchRowNum != InvalidNodePos && FIncSearchRowNum > GetBofRowNum()) {
      // An empty window that read the row before it for the search shows no row yet, though
      // the number of the row chosen is already the current one: the current row is loaded.
      if (GetRowNum() != FIncSearchRowNum || Fields()->RowNode() != FNodeList->CurRef().Node) {
        SetRowNum(FIncSearchRowNum);
        SysStateChanged();
      } else {
        ProcessLinkEvent(setShowNearest, GetRowNum());
      }
    } else if (FIncSearchNearestRowNum != InvalidNodePos &&
               FIncSearchNearestRowNum > GetBofRowNum()) {
      ProcessLinkEvent(setShowNearest, FIncSearchNearestRowNum);
    }
  }
  return Result;
}

bool TDA_BDataset::SysIncSearch(const String& AString, const String& AColumnName,
                                bool SeekNearest, bool PartialMatch) {
  // An abort made while the walk yields stops it even when a search started meanwhile has
  // cleared the flag again: the abort generation tells.
  const Integer AbortGen = FFetchingAbortedGen;
  ResetFetchingAborted(false);
  const auto Aborted = [&] { return FFetchingAborted || AbortGen != FFetchingAbortedGen; };
  FIncSearchNearestRowNum = FIncSearchCurRow;
  TDA_Column* C = BufferFieldByName(AColumnName);
  TDA_Connection* Cn = DA_Connection();
  String S = AString;
  if (C->CharCase() == ccUpperCase) S = AnsiUpperCase(S);
  if (C->CharCase() == ccLowerCase) S = AnsiLowerCase(S);
  const bool Ordered = FOrderingField && SameText(FOrderingField->FullFieldName(), C->FullFieldName());
  // The direction is the ordering column's own level's (OrderingDescends), not only the item
  // number's sign: item 1 "V DESC, ID" was searched as an ascending order and stopped on its
  // first row.
  const bool Desc = FOrderingItemNo != 0 && OrderingDescends(this, FOrderingItemNo);
  const bool Asc = FOrderingItemNo != 0 && !Desc;
  // A NULL row of the ordering column stands where the order places NULL: before every value or
  // after it. Read as the least value in an order that puts NULLs first while descending (or
  // last while ascending), the second NULL row was taken for a row past the value searched and
  // the search stopped among the NULLs, and a stride landing among them went on past the value:
  // the value was not found.
  const bool NullsGreatest = OrderingNullsGreatest(this);
  // Without a parsed order nothing tells where NULL stands, and a NULL on the first row then
  // counts as coming first (below).
  const bool NullsPlaced = !SQLOrderLinks().empty();
  const bool NoCase = !C->GetNoCaseFieldname().empty();
  // A column shown in one case but ordered by the text it holds: a row shown otherwise than the
  // typed text is past the target only when the text it holds lies beyond every text a match
  // can hold: in a descending order below the typed text with each letter in its smaller code,
  // in an ascending one (its beginning) above the typed text with each letter in its greater
  // code. 'ab' shown "AB" comes before 'B' shown "B" when descending, and 'C' between 'B' and
  // 'b' when ascending: taken as past the target, each ended a search for "B" on a row that is
  // not one, before the rows that are.
  auto* HeldText = dynamic_cast<TDA_ColumnText*>(C);
  if ((!Asc && !Desc) || !Ordered || NoCase || C->CharCase() == ccNormal) HeldText = nullptr;
  String Least = S, Most = S;
  for (Char& Ch : Least) Ch = std::min({Ch, AnsiUpCase(Ch), AnsiLowCase(Ch)});
  for (Char& Ch : Most) Ch = std::max({Ch, AnsiUpCase(Ch), AnsiLowCase(Ch)});
  const bool Refined = GetHorizontalRefinement();
  // A text column of a named collation is ordered by the server's rule for it, which the
  // connection's compare need not follow: PXW_CSY puts "ch" after "h", UNICODE_CI sorts the
  // cases and accents together. Walked as ordered, a row the compare put on the wrong side of
  // the typed text ('chata' before "d" in a descending order) ended the search before the rows
  // that start with it. Such a column is walked row by row as one not ordered: every row before
  // the first match is passed, and a text no row starts with leaves the walk at the end.
  // The nearest row is still the row where the text would stand: the one after the last row the
  // compare puts before the typed text (its whole text, in the order's direction), and at least
  // the row the walk began on. Taken as the end, the last row of the result was shown for a text
  // that sorts among the first rows.
  // A match is still the connection's compare, not the collation's: under UNICODE_CI "abc"
  // typed passes 'ABC' (the nearest row, not a match) and stops on a row that starts with
  // "abc" as typed. A column with a no-case expression, or the connection's own compare
  // (OnCustomCompareStr), makes the match blind to case.
  const Integer FirstRow = FIncSearchCurRow + 1;
  const bool ByRule = Ordered && C->IsText() && !NoCase && C->GetNativeCollateID() > 0 &&
                      !(Cn && Cn->FOnCustomCompareStr);
  const bool Walked = Ordered && !ByRule;
  // A one-way cursor lets every row go that it reads past, so a stride that lands past the
  // value cannot come back for it: striding ahead (to the end of a small result at once), the
  // search found none of the rows it had passed and stood on the last row or on none. It reads
  // on row by row, and stops on the first row at or past the value.
  const bool OneWay = GetUnidirectional();
  Integer Step = 1;
  if (Walked && !Refined && !OneWay &&
      (FCursorIsKeyFields || GetBufferRowCount() > 1000 || !GetBufferHasEof()))
    Step = 10;
  Integer LastStep = Step, Counter = 1;
  const Integer Limit = std::min(GetBufferRowCount(), 10);
  const Integer Len = Length(S);
  const auto Sign = [](double D) { return D < 0 ? -1 : D > 0 ? 1 : 0; };
  bool Exact = false;
  while (FIncSearchRowNum == InvalidNodePos && !Exact) {
    if (Aborted()) break;
    if (FIncSearchCurRow >= GetEofRowNum() - 1 && GetBufferHasEof() && Step == 1) break;
    FIncSearchLastTick = NonZeroTick();
    if (FIncSearchSeekInt != 0 && FCallbackInitTick != 0 &&
        static_cast<Cardinal>(FIncSearchLastTick - FCallbackInitTick) >= FIncSearchSeekInt) {
      Beep();
      if (SeekNearest) FIncSearchRowNum = FIncSearchCurRow;
      AbortFetching(true);
      break;
    }
    if (LastStep > 0 || Step < 10) {
      if (!ByRule && !OneWay && !GetBufferHasEof() && Counter >= Limit && Step > 0 &&
          ((Step < 100 && !Refined) || (Step < 10000 && FCursorIsKeyFields))) {
        Step *= 10;
        Counter = 1;
      } else if (Counter < Limit) {
        ++Counter;
      }
      const Integer From = FIncSearchCurRow;
      SetBufferRowNum(From + Step);
      if (FIncSearchRowNum != InvalidNodePos) break;
      LastStep = GetBufferRowNum() - From;
      FIncSearchCurRow = GetBufferRowNum();
    } else {
      LastStep = 1;
      Step /= 10;
    }
    FIncSearchLastTick = NonZeroTick();
    const bool AtEnd = GetBufferEof() || FIncSearchCurRow >= GetEofRowNum();
    Integer R = 1, RP = 1, RW = 1;
    // A text that reads as no value of the column (the first keys of a BOOLEAN's word, a minus
    // sign alone before a number's digits) names no place in the order yet. It counts as coming
    // before every row in the order's direction, so the search stays on the row it began at,
    // not found, and the user types on. Counted as lower than every value, it sent a search
    // over a descending order down every row to the end of the result, reading each, and left
    // the dataset on the last row for a key the user had only begun to type.
    bool NoValue = false;
    if (!AtEnd) {
      if (C->IsText()) {
        // Shorter texts are padded with code 0 to the searched length, so that a prefix sorts
        // before every longer text; the empty text stays empty (it sorts first as it is).
        String Whole = C->AsString();
        String Prefix = Copy(Whole, 1, Len);
        if (!Prefix.empty() && Length(Prefix) < Len)
          Prefix.append(static_cast<std::size_t>(Len - Length(Prefix)), 0);
        if (!Whole.empty() && Length(Whole) < Len)
          Whole.append(static_cast<std::size_t>(Len - Length(Whole)), 0);
        // Text searched as it is held, in an order by a column of its set's default collation,
        // is compared as the server orders it: by the set's codes ('A', 'B', 'a', 'c'). This
        // differs from the connection's compare, which is the language's order ('a' before
        // 'B'): a row of the other case stood on the wrong side of the typed text, so the walk
        // stopped before the first match or went past it, and "a" or "B" found nothing. The
        // connection's compare still decides equality (its trimming), and a named collation, a
        // collation not known (-1) or a compare of the connection's own keep its order.
        // The collation is the column's own (the schema's): read over a connection of another
        // set, the descriptor names the connection's set and no collation, and a PXW_CSY or
        // UNICODE_CI column walked by codes stopped before the rows that start with the text.
        const bool ByCode = Ordered && !NoCase && C->CharCase() == ccNormal &&
                            C->GetNativeCollateID() == 0 && !(Cn && Cn->FOnCustomCompareStr);
        const auto Cmp = [&](const String& A) -> Integer {
          Integer R0;
          if (!Cn)
            R0 = NoCase ? AnsiCompareText(A, S) : AnsiCompareStr(A, S);
          else
            R0 = NoCase ? Cn->DoCompareText(C, A, S) : Cn->DoCompareStr(C, A, S);
          if (R0 == 0 || !ByCode) return R0;
          const Integer ID = C->GetNativeCharID();
          const Word Set = static_cast<Word>(ID < 0 ? DA_CHARSET_NONE : ID);
          const RawByteString X = zozEncodeA(Set, A), Y = zozEncodeA(Set, S);
          const std::size_t N = std::min(X.size(), Y.size());
          for (std::size_t i = 0; i < N; ++i)
            if (X[i] != Y[i])
              return static_cast<unsigned char>(X[i]) < static_cast<unsigned char>(Y[i]) ? -1 : 1;
          if (X.size() != Y.size()) return X.size() < Y.size() ? -1 : 1;
          return R0;
        };
        R = RW = Cmp(Whole);
        RP = Cmp(Prefix);
      } else if (dynamic_cast<TDA_ColumnBoolean*>(C)) {
        // False before true, as the server orders them. Compared as a number, the row's value
        // was read as a number from its word, and every key typed raised that conversion error.
        // A text that is no whole word yet (the first keys of one) names no value.
        bool Target = false;
        const Integer Own = C->IsNull() ? -1 : (C->GetAsBoolean() ? 1 : 0);
        if (TypedBoolean(S, C, Target)) {
          const Integer Want = Target ? 1 : 0;
          R = RP = Own > Want ? 1 : Own < Want ? -1 : 0;
        } else {
          NoValue = true;
        }
      } else if (C->IsNumeric()) {
        double Target = 0;
        const double Own = C->IsNull() ? -HUGE_VAL : std::trunc(C->GetAsFloat());
        if (TryStrToFloat(Trim(S), Target))
          R = RP = Sign(Own - std::trunc(Target));
        else
          NoValue = true;
      } else if (C->IsDateTime()) {
        TDateTime Target = 0;
        // Day against day: a TIMESTAMP row of the day searched is an exact match at any time.
        // A TIME holds no day: second against second of the day (HoldsTimeOfDay).
        // A TIMESTAMP shown as its time of day alone is typed as a time: the text names that
        // moment on no day of its own (day 0), as the column reads the same text for a Locate,
        // and the rows are compared with it by their whole moment to the second. Compared by
        // day, every row holding a time on day 0 (a time kept in a TIMESTAMP) matched any time
        // typed, and the search stood on the first of them. A text typed with its day names
        // that day's moment, as a Locate reads it too: with the day dropped, the search stood
        // on a row of day 0 as an exact match, not on the row holding the moment typed.
        const bool TimeOfDay = HoldsTimeOfDay(C);
        const bool ShownAsTime = !TimeOfDay && C->IsTimeOnly();
        const auto Unit = [&](double V) {
          if (TimeOfDay) return SecondOfDay(V);
          if (ShownAsTime) return std::trunc(V) * 86400.0 + SecondOfDay(V);
          return std::trunc(V);
        };
        const double Own = C->IsNull() ? -HUGE_VAL : Unit(C->GetAsDateTime());
        if (TryStrToDateTime(Trim(S), Target))
          R = RP = Sign(Own - Unit(Target));
        else
          NoValue = true;
      } else {
        R = RP = Cn ? Cn->DoCompareText(C, C->AsString(), S) : AnsiCompareText(C->AsString(), S);
      }
      if (NoValue)
        R = RP = RW = Desc ? -1 : 1;
      else if (C->IsNull() && Ordered)
        R = RP = RW = NullsGreatest ? 1 : -1;
      if (PartialMatch && C->IsText() && std::abs(LastStep) == 1) R = RP;
      if (HeldText && R != 0 && std::abs(LastStep) == 1 && !C->IsNull()) {
        // By code, as the server orders the text it holds: the language order of the compare
        // above puts 'ab' before 'B', where the rows stand the other way.
        const String Held = HeldText->GetHeldText();
        if (Desc && Held.compare(Least) >= 0) R = RP = 1;
        if (Asc && Held.compare(0, Most.size(), Most) <= 0) R = RP = -1;
      }
      if (HeldText && R != 0 && std::abs(LastStep) >= 2 && !C->IsNull()) {
        // A stride may land past the first row a match can hold on a row shown before the
        // typed text ('a' shown "A" after 'B' when ascending, 'C' after 'b' when descending):
        // it is past the target, so the walk goes back and takes the rows one by one. Taken for
        // a row before the target, the walk went on past the first match and found none.
        const String Held = HeldText->GetHeldText();
        if (Asc && R < 0 && Held.compare(Least) >= 0) R = RP = 1;
        if (Desc && R > 0 && Held.compare(0, Most.size(), Most) <= 0) R = RP = -1;
      }
      // Where the order says where NULL stands, the comparison above already placed the row:
      // a NULL first row of an order that puts NULL after every value (ascending NULLS LAST,
      // descending by default) means only NULLs from there on, all past the value. Taken for a
      // row before the value there, the search passed it and stood on the second row of a
      // result, or of a window, holding NULLs only.
      if (C->IsNull() && !NoValue && !NullsPlaced && FIncSearchCurRow == GetBofRowNum() + 1) {
        if (R > 0 && Asc) R = -1;
        if (R < 0 && Desc) R = 1;
      }
    }
    if (!AtEnd && R != 0 && (RP != 0 || !Desc) &&
        (!Walked || ((R < 1 || !Asc) && (R >= 0 || !Desc)))) {
      const bool Before = !ByRule || (Asc && RW < 0) || (Desc && RW > 0);
      if (Before && FIncSearchCurRow >= FIncSearchNearestRowNum)
        FIncSearchNearestRowNum = FIncSearchCurRow + 1;
    } else if (std::abs(Step) >= 2 && std::abs(LastStep) >= 2) {
      SetBufferRowNum(FIncSearchCurRow - LastStep + 1);
      FIncSearchCurRow = GetBufferRowNum();
      LastStep = 0;
    } else if (R != 0) {
      // Past the last row the nearest row is the last one, not the end position: choosing the
      // end would leave the dataset on no row at all.
      if (AtEnd) FIncSearchCurRow = GetEofRowNum() - 1;
      if (SeekNearest && !(ByRule && AtEnd)) FIncSearchRowNum = FIncSearchCurRow;
      if (Step == 1) break;
    } else {
      Exact = true;
      FIncSearchRowNum = FIncSearchCurRow;
    }
    if (!Exact && FCallbackInc >= 0 && GetCallbackFreezeLevel() == 0) DoAppCallback();
  }
  // A string that sorts after every row ends the walk on the last row with nothing chosen when
  // the whole result is buffered, while a walk in strides over an unbuffered result reaches the
  // end and chooses the last row: with SeekNearest both choose the nearest row (at most the
  // last), so that the answer does not depend on how much was fetched before.
  if (ByRule && FIncSearchRowNum == InvalidNodePos && !Exact && !Aborted() &&
      FIncSearchNearestRowNum != InvalidNodePos && FIncSearchNearestRowNum < FirstRow &&
      FirstRow < GetEofRowNum())
    FIncSearchNearestRowNum = FirstRow;
  if (SeekNearest && FIncSearchRowNum == InvalidNodePos && !Aborted() &&
      FIncSearchNearestRowNum != InvalidNodePos && FIncSearchNearestRowNum > GetBofRowNum())
    FIncSearchRowNum = std::min(FIncSearchNearestRowNum, GetEofRowNum() - 1);
  // A window opened at a string past every row holds no row from its start on, and the walk
  // met none: the nearest row is the last one, the row before the window, read backwards.
  // Left as it was, the search chose the end of the empty window (no row at all), and the
  // dataset stood on none.
  if (SeekNearest && Refined && !Exact && !Aborted() &&
      (FIncSearchRowNum == InvalidNodePos || FIncSearchRowNum <= GetBofRowNum()) &&
      GetBufferHasEof() && FirstRow >= GetEofRowNum()) {
    Integer Last = GetEofRowNum() - 1;
    if (CheckRowNum(Last) && Last > GetBofRowNum() && Last < GetEofRowNum())
      FIncSearchRowNum = Last;
  }
  FIncSearchLastTick = NonZeroTick();
  return Exact;
}
