// Generated DML: the UPDATE, INSERT or DELETE an update statement writes itself when the
// application gave no text of its kind, built from the dataset's columns, the update mode and
// the row's state. Placeholders are anonymous, each followed by a comment naming its value; the
// columns behind them are kept in order (new values first, old values after).
//
// The generated text writes names through mkVARIdent (columns and server relation names) or mkIdent
// (the key relation, which may come from the program's KeyRelation) in dialect 3, so reserved words
// and names created quoted come out in double quotes whatever the session's CheckForReservedTokens
// says; dialects 1 and 2 write names as they are. A column whose select-list item takes array
// elements ("A[1,2]") is left out of the written columns, the conditions and the RETURNING list,
// and marks the text MustSync (the row is read again): the server describes it under the array's
// own name, so writing it would bind an element to the whole array. Blob and array columns never
// enter the WhereAll/WhereMod conditions ("=" cannot compare them). IsPreparedKind counts the
// delete and lock texts of the Mod modes as prepared (their text does not depend on the modified
// columns; a NULL key is found by the per-row IS NULL retry). The application's DML is prepared
// behind the header comment "/* ZOZ Custom <Kind>SQL */" and its statement type is read from the
// first word after it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "DA_BlobStream.h"
#include "DA_ColumnText.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Parse.h"
#include "DA_ParseExIdent.h"
#include "DA_UpdateSQL.h"

namespace {
// The mode's enumerator name, as TDA_BDataset::GetUpdateModeStr gives it to the program; the
// update SQL serves the unbuffered dataset too, so it keeps its own table of the same names.
const Char* ModeName(TDA_UpdateMode M) {
  static const Char* const Names[] = {u"umAllWhereKey", u"umModWhereKey", u"umModWhereMod",
                                      u"umAllWhereAll", u"umModWhereAll", u"umAllCursorPos",
                                      u"umModCursorPos"};
  return Names[M];
}
const Char* KindHeader(TDA_UpdateKind K) {
  static const Char* const Names[] = {u"Edit", u"Insert", u"Delete", u"Lock", u"SelectRow"};
  return Names[K];
}
String Qualified(const String& Q, const String& N) { return Q.empty() ? N : Q + u"." + N; }
String GetParam(const String& Prefix, const String& Q, const String& N) {
  return u"?/* " + Prefix + u"." + Qualified(Q, N) + u" */";
}
bool SameIdent(const String& A, const String& B) { return CompareText(A, B) == 0; }

// A name as the generated text writes it. In dialect 3 a reserved word is written in double
// quotes whatever the session's reserved-word setting (unquoted, the server refuses the text),
// and so is a server name that is no plain upper-case identifier (created quoted: mixed case,
// blanks), or the server would find another column or none. A name that carries its quotes
// stays as it is; dialects 1 and 2 know no quoted names.
String DMLIdent(Integer Dialect, const String& N) {
  if (N.empty() || Dialect < 3 || isLitCriteria(N, u'"', false)) return N;
  return mkVARIdent(Dialect, N, true);
}
// The relation may come from the program's KeyRelation setting, written as SQL text: a plain
// name there means its upper-case form.
// The columns whose select-list item takes array elements ("A[1, 2]"): such a column is an
// element, not the stored array under its name, so it is neither written nor compared nor
// returned, and the row is read again after a write. Known only when the select list has one
// item per column (no "*").
std::vector<bool> ElementColumns(TDA_Dataset* D, TDA_Row* F) {
  std::vector<bool> R(static_cast<std::size_t>(F->ColumnCount()), false);
  TStrings* Items = D->GetSysFieldNames();
  if (!Items || Items->Count() != F->ColumnCount()) return R;
  for (Integer i = 0; i < Items->Count(); ++i)
    R[static_cast<std::size_t>(i)] =
        getLitSafePos(u'[', Trim(stLitCriteria(Items->Strings(i), u'\'', false)), 1, true, true) > 0;
  return R;
}
String DMLRelIdent(Integer Dialect, const String& N) {
  if (N.empty() || Dialect < 3) return N;
  return mkIdent(Dialect, N, true);
}
}  // namespace

// A select list may name one table column twice ("NAME, NAME AS AGAIN"): two columns of the row,
// one value on the server. The generated text writes it once (the later copy is a duplicate it
// leaves out) and the application's text by either name, so a value typed into the copy not
// written would be lost while the post reported success and the row showed it. Before an edit
// or insert is written, the copy written last (by the columns' write sequence) gives its value
// to the other copies: that is what the server stores, and the row shows it in every copy. A
// plain column's value already reaches its copies as it is written (GiveToCopies), so code that
// reads the column by either name before the post reads what was typed into the other. A
// Cancel brings all copies back together, as it does every column. Array elements and computed,
// calculated and DB_KEY columns are not a table column's value and are left as they are.
//
// Which columns are copies of one another depends only on the prepared select (its columns, its
// select list, the schema), so the copies are sought once per preparation and kept until the
// statement is unprepared or the row's column list changes: sought at every post they cost a
// post of a wide row a third of its time.
const std::vector<std::vector<TDA_Column*>>& TDA_UpdateSQL::CopyGroups() {
  TDA_Row* F = FDataset->Fields();
  const Integer N = F->ColumnCount();
  if (FCopyGroups && FCopyGroups->Columns.size() == static_cast<std::size_t>(N)) {
    bool Same = true;
    for (Integer i = 0; Same && i < N; ++i)
      Same = F->ColumnAt(i) == FCopyGroups->Columns[static_cast<std::size_t>(i)];
    if (Same) return FCopyGroups->Groups;
  }
  FCopyGroups.reset();
  TCopyGroups Found;
  Found.Columns.reserve(static_cast<std::size_t>(N));
  for (Integer i = 0; i < N; ++i) Found.Columns.push_back(F->Columns(i));
  // A table column's value by what the column itself holds; whether it is computed or an array
  // element asks the schema cache and the select list, so that is asked only of a column that has
  // a copy, and once: asked of every pair it made a post of a wide row several times slower.
  auto Plain = [](TDA_Column* C) {
    return C->FieldNo() >= 0 && !C->IsCalculated() && !dynamic_cast<TDA_ColumnDB_KEY*>(C) &&
           !C->RelName().empty() && !C->SQLName().empty() && C->NewColumnInd() &&
           C->NewColumnBuffer();
  };
  std::vector<TDA_Column*> Cand(static_cast<std::size_t>(N), nullptr);
  // The name without case, quotes or blanks: two names the identifier comparison finds equal
  // have the same one, so only such pairs are compared in full (that comparison builds new
  // strings, and pairs of a wide row are many).
  std::vector<String> Names(static_cast<std::size_t>(N));
  for (Integer i = 0; i < N; ++i) {
    TDA_Column* C = Found.Columns[static_cast<std::size_t>(i)];
    if (!Plain(C)) continue;
    const std::size_t k = static_cast<std::size_t>(i);
    Cand[k] = C;
    for (Char c : NonLitsUpperCase(C->SQLName()))
      if (c != u'"' && c > u' ') Names[k] += c;
  }
  auto SameValue = [&](Integer i, Integer j) {
    TDA_Column* A = Cand[static_cast<std::size_t>(i)];
    TDA_Column* B = Cand[static_cast<std::size_t>(j)];
    return Names[static_cast<std::size_t>(i)] == Names[static_cast<std::size_t>(j)] &&
           A->SQLType() == B->SQLType() && A->SQLLen() == B->SQLLen() &&
           A->SQLScale() == B->SQLScale() && A->SQLSubType() == B->SQLSubType() &&
           A->DataSize() == B->DataSize() && A->IsBlob() == B->IsBlob() &&
           A->IsArray() == B->IsArray() && CompareLinkIdentifier(A->SQLName(), B->SQLName()) == 0 &&
           CompareLinkIdentifier(A->RelName(), B->RelName()) == 0 &&
           CompareLinkIdentifier(A->RelAliasName(), B->RelAliasName()) == 0;
  };
  std::vector<bool> Elements;
  std::vector<signed char> Known(static_cast<std::size_t>(N), -1);
  auto Joinable = [&](Integer i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (Known[k] < 0) {
      if (Elements.empty()) Elements = ElementColumns(FDataset, F);
      Known[k] = Cand[k] && !Elements[k] && !Cand[k]->Computed();
    }
    return Known[k] == 1;
  };
  // Each candidate's next candidate of the same name, in column order (-1 for none).
  std::vector<Integer> Order, Next(static_cast<std::size_t>(N), -1);
  for (Integer i = 0; i < N; ++i)
    if (Cand[static_cast<std::size_t>(i)]) Order.push_back(i);
  std::stable_sort(Order.begin(), Order.end(), [&](Integer a, Integer b) {
    return Names[static_cast<std::size_t>(a)] < Names[static_cast<std::size_t>(b)];
  });
  for (std::size_t k = 1; k < Order.size(); ++k)
    if (Names[static_cast<std::size_t>(Order[k - 1])] == Names[static_cast<std::size_t>(Order[k])])
      Next[static_cast<std::size_t>(Order[k - 1])] = Order[k];
  std::vector<bool> Done(static_cast<std::size_t>(N), false);
  for (Integer i = 0; i < N; ++i) {
    if (Done[static_cast<std::size_t>(i)] || !Cand[static_cast<std::size_t>(i)]) continue;
    std::vector<TDA_Column*> Copies{Cand[static_cast<std::size_t>(i)]};
    for (Integer j = Next[static_cast<std::size_t>(i)]; j >= 0;
         j = Next[static_cast<std::size_t>(j)])
      if (!Done[static_cast<std::size_t>(j)] && SameValue(i, j) && Joinable(i) && Joinable(j)) {
        Copies.push_back(Cand[static_cast<std::size_t>(j)]);
        Done[static_cast<std::size_t>(j)] = true;
      }
    if (Copies.size() > 1) Found.Groups.push_back(std::move(Copies));
  }
  FCopyGroups = std::move(Found);
  return FCopyGroups->Groups;
}

namespace {
// A blob's or an array's value lives in a node of the column, not in the row's buffer (which
// holds its ID): the contents are written into the other copy as a program writes a value, so
// that the copy's node holds them, is written to the server with the row and shows them.
void CopyContents(TDA_Column* From, TDA_Column* To) {
  if (From->IsNull()) {
    To->Clear();
    return;
  }
  RawByteString Bytes;
  {
    std::unique_ptr<TDA_BlobStream> R(TDA_BlobStream::CreateForColumn(From, bsmRead));
    if (const TDA_BlobNode* N = R->BlobNode(); N && N->BlobSize > 0)
      Bytes.assign(reinterpret_cast<const char*>(N->BlobBuffer),
                   static_cast<std::size_t>(N->BlobSize));
  }
  std::unique_ptr<TDA_BlobStream> W(TDA_BlobStream::CreateForColumn(To, bsmWrite));
  // Also an empty value, which is not NULL.
  W->Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
  if (Bytes.empty() && W->BlobNode()) W->BlobNode()->BlobSize = 0;
  W->Flush();
}
}  // namespace

void TDA_UpdateSQL::JoinRepeatedColumns(bool Contents) {
  if (!FDataset->Fields()) return;
  for (const std::vector<TDA_Column*>& Copies : CopyGroups()) {
    const bool InNodes = Copies.front()->IsBlob() || Copies.front()->IsArray();
    if (InNodes && !Contents) continue;
    // Nothing typed into any copy: they hold what was read (or what the row was given) alike.
    bool Modified = false;
    for (TDA_Column* C : Copies) Modified = Modified || C->IsModified();
    if (!Modified) continue;
    TDA_Column* Last = Copies.front();
    for (TDA_Column* C : Copies)
      if (C->WriteSequence() > Last->WriteSequence()) Last = C;
    for (TDA_Column* C : Copies) {
      if (C == Last) continue;
      if (InNodes) {
        CopyContents(Last, C);
      } else if (C->NewColumnInd() && C->NewColumnBuffer() && Last->NewColumnInd() &&
                 Last->NewColumnBuffer()) {
        std::memcpy(C->NewColumnInd(), Last->NewColumnInd(), sizeof(SmallInt));
        std::memcpy(C->NewColumnBuffer(), Last->NewColumnBuffer(), Last->DataSize());
      }
    }
  }
}

std::vector<TDA_Column*> TDA_UpdateSQL::CopiesOf(TDA_Column* C) {
  std::vector<TDA_Column*> Others;
  if (!FDataset->Fields()) return Others;
  for (const std::vector<TDA_Column*>& Copies : CopyGroups()) {
    if (std::find(Copies.begin(), Copies.end(), C) == Copies.end()) continue;
    for (TDA_Column* D : Copies)
      if (D != C) Others.push_back(D);
    break;
  }
  return Others;
}

std::vector<TDA_Column*> TDA_UpdateSQL::GiveToCopies(TDA_Column* From) {
  std::vector<TDA_Column*> Changed;
  if (!From || From->IsBlob() || From->IsArray() || !From->NewColumnInd() ||
      !From->NewColumnBuffer() || !FDataset->Fields())
    return Changed;
  // Every write of a row passes here: a column that is in no group found for this select is
  // let go at once, by its address alone (a group found for another select is only compared,
  // never used); the groups are checked against the row's columns only for a column in one.
  if (!FCopyGroups) (void)CopyGroups();
  bool Listed = false;
  for (const std::vector<TDA_Column*>& Copies : FCopyGroups->Groups)
    Listed = Listed || std::find(Copies.begin(), Copies.end(), From) != Copies.end();
  if (!Listed) return Changed;
  for (TDA_Column* D : CopiesOf(From)) {
    if (!D->NewColumnInd() || !D->NewColumnBuffer() || D->DataSize() != From->DataSize())
      continue;
    if (std::memcmp(D->NewColumnInd(), From->NewColumnInd(), sizeof(SmallInt)) == 0 &&
        std::memcmp(D->NewColumnBuffer(), From->NewColumnBuffer(), From->DataSize()) == 0)
      continue;
    std::memcpy(D->NewColumnInd(), From->NewColumnInd(), sizeof(SmallInt));
    std::memcpy(D->NewColumnBuffer(), From->NewColumnBuffer(), From->DataSize());
    Changed.push_back(D);
  }
  return Changed;
}

TDA_UpdateMode TDA_UpdateSQL::ModeOf(TDA_UpdateKind Kind) const {
  const bool Cached = FDataset->GetCachedUpdates();
  TDA_UpdateMode M;
  switch (Kind) {
    case ukiInsert:
      M = Cached ? FDataset->FCachedUpdatesUpdateModeInsert : FDataset->FUpdateModeInsert;
      break;
    case ukiDelete:
      M = Cached ? FDataset->FCachedUpdatesUpdateModeDelete : FDataset->FUpdateModeDelete;
      break;
    default: M = Cached ? FDataset->FCachedUpdatesUpdateModeEdit : FDataset->FUpdateModeEdit;
  }
  if (!Cached) return M;
  // The cache is applied long after the user stood on the row, one row after another, and the
  // fields cursor stands on no row of the walk then (or on whichever row it was last opened on,
  // closed for good by a commit or rollback since): a statement WHERE CURRENT OF it named a
  // cursor the server did not know, or wrote another row, or nothing, and the change counted as
  // applied was lost. The cursor-position modes therefore write a cached change by the row's key,
  // with the same columns (every column or the changed ones), which finds the row wherever the
  // cursor stands (TDA_BDataset::WritesByKey sets the key's parameters up for it).
  if (M == umAllCursorPos) return umAllWhereKey;
  if (M == umModCursorPos) return umModWhereKey;
  return M;
}

// Whether one text serves every row. A delete or lock finds its row by the key (or all
// columns) whatever was modified, so its text is the same for every row in the Mod modes too;
// a key that is NULL is found by the per-row IS NULL retry of the execution.
bool TDA_UpdateSQL::IsPreparedKind(TDA_UpdateKind Kind) const {
  const TDA_UpdateMode M = ModeOf(Kind);
  switch (Kind) {
    case ukiModify: return M == umAllWhereKey || M == umAllCursorPos;
    case ukiInsert: return M == umAllWhereKey || M == umAllWhereAll || M == umAllCursorPos;
    case ukiDelete:
      return M == umAllWhereKey || M == umModWhereKey || M == umAllWhereAll || M == umModWhereAll;
    case ukiLock: return M == umAllWhereKey || M == umModWhereKey;
    default: return true;
  }
}

std::vector<TDA_Column*> TDA_UpdateSQL::KeyColumns(const String& Rel) const {
  std::vector<TDA_Column*> Keys;
  TDA_Row* F = FDataset->Fields();
  // The key links the application gave; else the relation's primary key; only without one a
  // unique key, and only when none of its columns may hold NULL (a NULL never finds its row).
  for (Integer i = 0; i < FDataset->KeyLinks()->Count(); ++i) {
    String L = Trim(FDataset->KeyLinks()->Strings(i));
    if (const auto Eq = L.find(u'='); Eq != String::npos) L = Trim(L.substr(0, Eq));
    // A link qualified by its relation finds that relation's column: a join may select another
    // relation's column of the same name first, and its value in the WHERE clause wrote or
    // deleted that other row.
    TDA_Column* C = nullptr;
    if (L.find(u'.') == String::npos || !F->GetByName(L, C)) C = nullptr;
    if (const auto Dot = L.rfind(u'.'); Dot != String::npos) L = L.substr(Dot + 1);
    if (!C) C = FDataset->FindField(L);
    // The server names a selected DB_KEY "DB_KEY"; the key link names it by its SQL name.
    for (Integer j = 0; !C && j < F->ColumnCount(); ++j)
      if (CompareLinkIdentifier(L, u"RDB$DB_KEY") == 0 &&
          CompareLinkIdentifier(F->Columns(j)->SQLName(), L) == 0)
        C = F->Columns(j);
    if (C) Keys.push_back(C);
  }
  if (!Keys.empty()) return Keys;
  for (Integer i = 0; i < F->ColumnCount(); ++i)
    if (TDA_Column* C = F->Columns(i); SameIdent(C->RelAliasName(), Rel) && C->IsPrimary())
      Keys.push_back(C);
  if (!Keys.empty()) return Keys;
  for (Integer i = 0; i < F->ColumnCount(); ++i)
    if (TDA_Column* C = F->Columns(i); SameIdent(C->RelAliasName(), Rel) && C->IsAlternate()) {
      if (C->IsNullable()) return {};
      Keys.push_back(C);
    }
  return Keys;
}

bool TDA_UpdateSQL::GetSQLText(TDA_UpdateKind Kind, String& Text, const String& ARel,
                               bool PerRow, bool& WroteNull, TDA_GeneratedDML& Out) {
  const TDA_UpdateMode Mode = ModeOf(Kind);
  Out = TDA_GeneratedDML();
  WroteNull = false;
  Text = u"/* ZOZ System " + String(KindHeader(Kind)) + u"SQL";
  if (Kind != ukiSelectRow) Text += u" with UpdateMode " + String(ModeName(Mode));
  Text += u" */\r\n";
  const bool Positioned = Mode == umAllCursorPos || Mode == umModCursorPos;
  const bool Returning = Kind != ukiDelete && FDataset->UseReturningClause() &&
                         FDataset->ReturningClauseSupported(Kind, Positioned);
  const String Rel = ARel.empty() ? FDataset->GetSysKeyRelation() : ARel;
  TDA_Row* F = FDataset->Fields();
  String RelName = Rel;
  for (Integer i = 0; i < F->ColumnCount(); ++i)
    if (SameIdent(F->Columns(i)->RelAliasName(), Rel) && !F->Columns(i)->RelName().empty()) {
      RelName = F->Columns(i)->RelName();
      break;
    }
  TDA_Connection* Cn = FDataset->DA_Connection();
  const Integer Dialect = Cn ? Cn->SQLDialect() : 3;
  // Rel and RelName stay as they are for matching columns; Q and QName are what is written.
  const String Q = DMLRelIdent(Dialect, Rel);
  const String QName = RelName == Rel ? Q : DMLIdent(Dialect, RelName);
  const String TableRef = SameIdent(RelName, Rel) ? Q : QName + u" " + Q;
  Out.RelName = RelName;
  const std::vector<TDA_Column*> Keys = KeyColumns(Rel);
  const std::vector<bool> Elements = ElementColumns(FDataset, F);
  const auto IsElement = [&](TDA_Column* C) {
    for (Integer i = 0; i < F->ColumnCount(); ++i)
      if (F->Columns(i) == C) return static_cast<bool>(Elements[static_cast<std::size_t>(i)]);
    return false;
  };
  auto IsKey = [&](TDA_Column* C) {
    for (TDA_Column* K : Keys)
      if (K == C) return true;
    return false;
  };
  const bool AllMode = Mode == umAllWhereKey || Mode == umAllWhereAll || Mode == umAllCursorPos;
  String SetText, ValuesText, RetText;
  bool LockWritten = false;
  // The names written are the columns' own SQL names under the relation's alias, never the
  // select-list text: an item "T.NAME AS N" writes T.NAME.
  for (Integer i = 0; i < F->ColumnCount(); ++i) {
    TDA_Column* C = F->Columns(i);
    if (!SameIdent(C->RelAliasName(), Rel) || Elements[static_cast<std::size_t>(i)]) {
      Out.MustSync = true;
      continue;
    }
    if (dynamic_cast<TDA_ColumnDB_KEY*>(C)) {
      // The server gives a new row its DB_KEY; a dataset keyed by it takes the key back with
      // the insert, or the row could not be found again for an edit or a delete.
      if (Kind == ukiInsert && Returning && IsKey(C)) {
        if (!RetText.empty()) RetText += u"\r\n        , ";
        RetText += u"RDB$DB_KEY";
        Out.Returned.push_back(C);
      }
      continue;
    }
    if (C->IsCalculated()) continue;
    const String N = DMLIdent(Dialect, C->SQLName());
    bool Ret = Returning;
    if ((C->ReadOnly() || C->Computed()) && !IsKey(C)) {
      if (C->Computed()) Out.MustReturnRow = true;
    } else {
      bool Include = C->IsModified() || IsKey(C);
      if (!Include && Kind == ukiInsert) Include = C->IsNotNull() || C->IsPrimary() || C->IsAlternate();
      if (!Include && Kind == ukiLock) Include = true;
      if (!Include && !AllMode) {
        if (Kind == ukiInsert && C->IsDefaulted()) Out.MustReturnRow = true;
      } else {
        if (Kind == ukiModify) {
          const String Item = Qualified(Q, N) + u" = " + GetParam(u"NEW", Q, N);
          if (SetText.empty()) {
            SetText = u"  SET " + Item;
            Out.Binds.push_back({C, false});
          } else if (SetText.find(Qualified(Q, N) + u" = ") != String::npos) {
            SetText += u"\r\n    /*  Duplicate update column ignored */";
            Ret = false;
          } else {
            SetText += u"\r\n    , " + Item;
            Out.Binds.push_back({C, false});
          }
        } else if (Kind == ukiInsert) {
          if ((u", " + SetText + u"\r\n").find(u", " + N + u"\r\n") != String::npos) {
            SetText += u"\r\n/* Duplicate insert column ignored */";
            Ret = false;
          } else {
            const String P = GetParam(u"NEW", String(), N);
            if (Out.Binds.empty()) {
              SetText += N;
              ValuesText += P;
            } else {
              SetText += u"\r\n, " + N;
              ValuesText += u"\r\n, " + P;
            }
            Out.Binds.push_back({C, false});
          }
        } else if (Kind == ukiLock) {
          // One column touched is a lock: the pass ends at the next column it could write, so
          // what the server computes up to there still comes back with the lock.
          if (LockWritten) break;
          SetText = u"  SET " + Qualified(Q, N) + u" = " + Qualified(Q, N) +
                    u" /* Dummy update for lock */";
          LockWritten = true;
        }
        if (C->IsBlob() || C->IsArray()) Out.MustReturnRow = true;
      }
    }
    if (Ret) {
      if (!RetText.empty()) RetText += u"\r\n        , ";
      RetText += N == u"DB_KEY" ? String(u"RDB$DB_KEY") : N;
      Out.Returned.push_back(C);
    }
  }
  // A text that cannot be built is the failure of the write's own statement, which is its
  // sender: an application that catches it tells by the sender which write failed (every caller
  // has created the statement of the kind before it asks for the text; the dataset only stands
  // in should one not have).
  TObject* const Statement = FDSQL[Kind] ? static_cast<TObject*>(FDSQL[Kind])
                                         : static_cast<TObject*>(FDataset);
  if (Kind == ukiLock && SetText.empty())
    throw EDA_DatasetError(Statement, Format(E_UnableToInitDefault, {String(u"LockDSQL")}));
  if (Kind == ukiModify && SetText.empty())
    throw EDA_DatasetError(Statement, Format(E_UnableToInitDefault, {String(u"EditDSQL")}));
  const std::size_t ActionCount = Out.Binds.size();
  String Cond;
  bool PositionedWhere = false;
  if (Kind != ukiInsert) {
    const bool NullAllowed = PerRow || !IsPreparedKind(Kind);
    auto AddCond = [&](TDA_Column* C) {
      if (!Cond.empty()) Cond += u"\r\n  AND ";
      const String N = DMLIdent(Dialect, C->SQLName());
      if (C->OldIsNull() && NullAllowed) {
        Cond += Qualified(Q, N) + u" IS NULL";
        WroteNull = true;
      } else {
        Cond += Qualified(Q, N) + u" = " + GetParam(u"OLD", Q, N);
        Out.Binds.push_back({C, true});
      }
    };
    if (Positioned) {
      Cond = u"CURRENT OF " + F->CursorName();
      PositionedWhere = true;
    } else if (Mode == umAllWhereKey || Mode == umModWhereKey) {
      if (Keys.empty()) throw EDA_Error(Statement, E_InvalidKeyColumn);
      for (TDA_Column* K : Keys)
        if (!IsElement(K)) AddCond(K);
    } else {
      for (Integer i = 0; i < F->ColumnCount(); ++i) {
        TDA_Column* C = F->Columns(i);
        if (!SameIdent(C->RelAliasName(), Rel) || Elements[static_cast<std::size_t>(i)]) continue;
        if (!IsKey(C)) {
          // Blobs and arrays cannot be compared with "=" on the server: they find no row.
          if (C->IsCalculated() || C->Computed() || C->IsBlob() || C->IsArray()) continue;
          if (Mode == umModWhereMod && !C->IsModified() && Kind != ukiDelete && Kind != ukiLock)
            continue;
        }
        AddCond(C);
      }
    }
    if (!Cond.empty()) Cond = u"WHERE " + Cond;
  }
  Out.ActionCount = static_cast<Integer>(ActionCount);
  const bool Result = PositionedWhere || !Out.Binds.empty();
  if (!Result) return false;
  if (!(Returning && FDataset->SysUseReturningClause(Kind, Positioned))) {
    Out.Returned.clear();
    RetText.clear();
  } else {
    RetText = u"RETURNING " + RetText;
  }
  switch (Kind) {
    case ukiInsert:
      Out.StmtType = stInsert;
      Text += u"INSERT INTO " + QName + u"\r\n( " + SetText + u" )\r\nVALUES\r\n( " +
              ValuesText + u" )";
      break;
    case ukiDelete:
      Out.StmtType = stDelete;
      Text += u"DELETE FROM " + TableRef + u"\r\n" + Cond;
      break;
    case ukiSelectRow: throw EDA_Error(Statement, E_NotSupportedYet);
    default:
      Out.StmtType = stUpdate;
      Text += u"UPDATE " + TableRef + u"\r\n" + SetText + u"\r\n" + Cond;
      break;
  }
  if (!RetText.empty()) Text += u"\r\n" + RetText;
  return true;
}
