// Key links: the columns that identify a row, defined from the schema when the designer gave
// none, and the key data link that makes a dataset the lookup list of another (its key
// dataset): scrolling the list writes its key there, a changed key moves the list.
//
// Key and master links (DA_KeyLinks.h: TDA_KeyDataLink, TDA_MasterDataLink, made on the first
// SetKeySource/SetMasterSource and freed first by the dataset's destructor; both refuse a source
// whose chain of key and master sources, in any mix, leads back, "Circular reference not
// allowed"). key links the designer left out are defined at the end of SysPrepareSQL
// (GetKeyLinks, for KeyLinksAutoDefine or RequestLive) from the schema cache's table keys: the
// candidate whose first column stands earliest in the table and whose columns are all selected at
// the top level (not inside an expression; a quoted name by its exact case; qualified, if at
// all, by the key relation as FROM names it; a bare star or the key relation's star selects them
// all, a product does not), else the relation's RDB$DB_KEY (unless the server
// refused it for the same text: the buffered dataset's prepare recovery, DA_BDatasetPrepare.cpp,
// drops it and prepares again without); a derived table or a
// common table expression gets none; they go with the preparation. The DB_KEY joins the select list through
// TDA_Dataset::GetSelectSQLForDBKEY once it is known how rows are fetched: the buffered dataset's
// key SQL (DA_BDatasetPrepare.cpp) gives it to a dataset that fetches whole rows (also where key
// mode falls back to them) and to both binding cursors (without FIRST/SKIP, in key mode too: the
// row they fetch is the one written back); a unidirectional dataset adds it in SysFinishRawSQL,
// also without RequestLive. A list that names the key already (qualified by the key relation, or
// bare) is left as it is, so the key is selected once; a * becomes <relation>.*. Generated DML
// finds the key column by its SQL name, as the server names a selected DB_KEY "DB_KEY". The key
// maps pair this dataset's columns with the key dataset's; after a scroll the key goes there
// (SysUpdateKeyLinksData, undone by a re-seek when it fails); the key link's search condition is
// built by the literal routine, never from raw text.
//
// A bare key-link name without a key relation is qualified by its SELECT item
// (GetUnambiguousReference) in the KeyLinks entry itself, so the key maps, which look the name up,
// and the key seek find the column the SELECT item names.
#include <algorithm>
#include <vector>

#include "DA_KeyLinks.h"
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Parse.h"
#include "DA_ParseSQL.h"
#include "DA_SearchCriteria.h"
#include "DA_ToldNotes.h"
#include "Guards.h"

namespace {

constexpr Integer MaxInt = 2147483647;

// The list's change notification is off for a scope (the maps write the Objects slots).
class TListQuiet {
public:
  explicit TListQuiet(TStringList* L) : FList(L), FOld(L->OnChange()) { L->SetOnChange(nullptr); }
  ~TListQuiet() { FList->SetOnChange(FOld); }
  TListQuiet(const TListQuiet&) = delete;
  TListQuiet& operator=(const TListQuiet&) = delete;

private:
  TStringList* FList;
  TNotifyEvent FOld;
};

// Whether Word stands in Text as a whole word (case-insensitive), delimited by the text's ends
// or delimiter characters.
bool HasWholeWord(const String& Text, const String& Word) {
  if (Word.empty()) return false;
  const String T = UpperCase(Text), W = UpperCase(Word);
  for (std::size_t P = T.find(W); P != String::npos; P = T.find(W, P + 1)) {
    const bool Before = P == 0 || CharIsDelimiter(T[P - 1], true, true, true, true);
    const std::size_t E = P + W.size();
    const bool After = E >= T.size() || CharIsDelimiter(T[E], true, true, true, true);
    if (Before && After) return true;
  }
  return false;
}

// The text with its literals and bracketed parts blanked, so a column named inside an
// expression or a string does not count as selected.
String TopLevelText(const String& S) {
  String R = StripComments(S);
  Integer Depth = 0;
  Char Quote = 0;
  for (Char& C : R) {
    if (Quote) {
      if (C == Quote) Quote = 0;
      C = u' ';
    } else if (C == u'\'') {
      Quote = C;
      C = u' ';
    } else if (C == u'(') {
      ++Depth;
      C = u' ';
    } else if (C == u')') {
      if (Depth > 0) --Depth;
      C = u' ';
    } else if (Depth > 0) {
      C = u' ';
    }
  }
  return R;
}

String Unquote(const String& S) {
  String T = Trim(S);
  if (Length(T) >= 2 && T.front() == u'"' && T.back() == u'"') return Copy(T, 2, Length(T) - 2);
  return UpperCase(T);
}

// The names a WITH clause gives its common table expressions ("WITH [RECURSIVE] N [(columns)]
// AS (SELECT ...), ..."), as written. Literals and quoted names inside the brackets are text.
std::vector<String> CommonTableNames(const String& WithText) {
  std::vector<String> Names;
  const String S = StripComments(WithText);
  const std::size_t N = S.size();
  std::size_t I = 0;
  auto SkipBlanks = [&] {
    while (I < N && S[I] <= u' ') ++I;
  };
  auto Word = [&]() -> String {
    SkipBlanks();
    const std::size_t B = I;
    if (I < N && S[I] == u'"') {
      // A quoted name; a doubled quote stands for one inside it.
      for (++I; I < N; ++I)
        if (S[I] == u'"') {
          if (I + 1 < N && S[I + 1] == u'"')
            ++I;
          else
            break;
        }
      I = std::min(I + 1, N);
    } else {
      while (I < N && (IsAnsiAlpha(S[I]) || IsNumUndQues(S[I]) || S[I] >= 128)) ++I;
    }
    return S.substr(B, I - B);
  };
  auto SkipBracket = [&] {
    Integer Depth = 0;
    for (; I < N; ++I) {
      const Char C = S[I];
      if (C == u'\'' || C == u'"') {
        const std::size_t E = S.find(C, I + 1);
        if (E == String::npos) break;
        I = E;
      } else if (C == u'(') {
        ++Depth;
      } else if (C == u')' && --Depth == 0) {
        ++I;
        return;
      }
    }
    I = N;
  };
  if (!SameText(Word(), u"WITH")) return Names;
  const std::size_t AfterWith = I;
  if (!SameText(Word(), u"RECURSIVE")) I = AfterWith;
  for (;;) {
    const String Name = Word();
    if (Name.empty()) break;
    Names.push_back(Name);
    SkipBlanks();
    if (I < N && S[I] == u'(') SkipBracket();
    if (!SameText(Word(), u"AS")) break;
    SkipBlanks();
    if (I >= N || S[I] != u'(') break;
    SkipBracket();
    SkipBlanks();
    if (I >= N || S[I] != u',') break;
    ++I;
  }
  return Names;
}

}  // namespace

// ---- The key links list ------------------------------------------------------------------------

void TDA_Dataset::SetKeyLinks(TStrings* V) {
  FKeyLinks->BeginUpdate();
  auto End = OnScopeExit([this] { FKeyLinks->EndUpdate(); });
  FKeyLinks->Assign(V);
  for (Integer i = FKeyLinks->Count() - 1; i >= 0; --i)
    if (Trim(FKeyLinks->Strings(i)).empty()) FKeyLinks->Delete(i);
}

TDA_StringProperty* TDA_Dataset::GetKeyLinks() {
  if (flag_keylinks > 0) return FKeyLinks.get();
  ++flag_keylinks;
  auto Down = OnScopeExit([this] { --flag_keylinks; });
  TListQuiet Quiet(FKeyLinks.get());
  if (FPreparingSQL) DefineKeyLinks();
  return FKeyLinks.get();
}

String TDA_Dataset::AutoKeyRelationFromFrom() {
  // The FROM clause must name exactly one relation; its alias when it has one.
  RetrieveRelAliasList();
  return FRelAliasList->Count() == 1 ? FRelAliasList->GetIndexName(0) : String();
}

void TDA_Dataset::DefineKeyLinks() {
  if (!(FKeyLinksAutoDefine || FRequestLive) || FKeyLinks->Count() > 0 || GetIsBindingCursor())
    return;
  TDA_SQLStrings* Cur = CurSQL();
  if (Cur->GetBegPos(ssSelect) <= 0 || Cur->GetBegPos(ssExecBlock) > 0 ||
      Cur->GetBegPos(ssUnion) > 1 || GetSQLIsSelectProc() || GetSQLIsAggregate())
    return;
  TDA_Connection* Cn = DA_Connection();
  if (!Cn || !Cn->Connected()) return;
  IDA_SchemaCache* Sc = Cn->SchemaCache();
  if (!Sc) return;
  String KeyRel = GetSysKeyRelation();
  if (KeyRel.empty()) KeyRel = AutoKeyRelationFromFrom();
  String Table = GetRelNameByRelAlias(KeyRel);
  if (Table.empty()) Table = KeyRel;
  if (Table.empty() || Table.front() == u'(') return;
  // A common table expression is no table either: it has no keys, and its DB_KEY is refused
  // ("Cannot SELECT RDB$DB_KEY from a stored procedure"), which left the dataset unable to open.
  // Its rows are read as a derived table's are, without key links. Its name hides a table of
  // the same name, so the WITH clause is asked before the schema.
  if (Cur->GetBegPos(ssCTE) > 0)
    for (const String& Name : CommonTableNames(Cur->GetSQLSection(ssCTE)))
      if (CompareLinkIdentifier(Name, Table) == 0) return;
  // The name as the FROM clause has it: a quoted name keeps its case.
  const String TableId = Cn->mkIdent(Table);

  // The table's primary and unique keys, one comma-separated list each.
  std::vector<std::vector<String>> Candidates;
  TDA_StringList* Keys = Sc->GetSchemaCacheItemList(sciTableKeys);
  for (Integer i = 0; i < Keys->Count(); ++i) {
    if (CompareLinkIdentifier(Keys->Names(i), TableId) != 0) continue;
    TDA_StringList Cols;
    Cols.SetSafeCommaText(Keys->ValueFromIndex(i));
    std::vector<String> C;
    for (Integer j = 0; j < Cols.Count(); ++j)
      if (!Trim(Cols.Strings(j)).empty()) C.push_back(Trim(Cols.Strings(j)));
    if (!C.empty()) Candidates.push_back(std::move(C));
  }
  TStringList TableCols;
  if (Candidates.size() > 1) Sc->GetTableFields(TableId, &TableCols);

  const String SelectText = TopLevelText(Cur->GetSQLSection(ssSelect));
  // A qualifier names the key relation as the server reads names: an unquoted one in any case,
  // a quoted one by its case. Where FROM gives the key relation an alias the server knows it by
  // that alias alone; the table's name there stands for another instance of the table joined
  // beside it (FROM T A JOIN T), as "a" stands for another relation than A. Taken for the key
  // relation's, such a column or star let the key links name a column the rows lack: the
  // dataset could not open, and in key mode an edit went to the row of the other instance.
  const auto Qualifies = [&](const String& Q) { return CompareLinkIdentifier(Q, KeyRel) == 0; };
  // A star item (*, T.*, DISTINCT *) selects every column of its relation and ends with its
  // star. A product (ID * 2 AS X) is no star: taken for one, it let the key links name a key
  // column the select list does not hold, and the dataset could not open, nor post a row in
  // key mode. A bare star selects every relation's columns, the key relation's among them; a
  // qualified one only its own relation's.
  bool Star = false;
  for (std::size_t B = 0; B <= SelectText.size() && !Star;) {
    std::size_t E = SelectText.find(u',', B);
    if (E == String::npos) E = SelectText.size();
    const String Piece = Trim(SelectText.substr(B, E - B));
    B = E + 1;
    if (Piece.empty() || Piece.back() != u'*') continue;
    const String Head = Trim(Piece.substr(0, Piece.size() - 1));
    if (Head.empty() || Head.back() != u'.') {
      Star = true;
      continue;
    }
    // The qualifier is the name just before the dot: a quoted one to its opening quote. Blanks
    // may stand between them ("Q .*", a line break, a comment left as blanks): the server reads
    // the same star, and taken for no qualifier at all it cost the key its column.
    std::size_t End = Head.size() - 1;
    while (End > 0 && Head[End - 1] <= u' ') --End;
    std::size_t Q = End;
    if (Q > 0 && Head[Q - 1] == u'"') {
      // Its opening quote is the first one back that is not half of a doubled quote ("a""b"):
      // taken at the doubled one, the qualifier read "b" and the key relation's star was lost.
      std::size_t Open = Q >= 2 ? Head.rfind(u'"', Q - 2) : String::npos;
      while (Open != String::npos && Open > 0 && Head[Open - 1] == u'"')
        Open = Open >= 2 ? Head.rfind(u'"', Open - 2) : String::npos;
      if (Open == String::npos) continue;
      Q = Open;
    } else {
      while (Q > 0 && !CharIsDelimiter(Head[Q - 1], true, true, true, true)) --Q;
    }
    Star = Qualifies(Head.substr(Q, End - Q));
  }
  // Each item's name as written, part by part. Its column is compared as the server reads it:
  // a quoted part keeps its case, an unquoted one is upper-cased. Compared without quotes and
  // case, a selected ID passed for the key column "id" (another column of the same table): the
  // key links named a column the rows lack, so the dataset could not open, nor post a row in
  // key mode.
  std::vector<std::vector<String>> Items;
  if (TDA_StringList* F = Cur->GetParsedSQLInfo()->GetFieldsList())
    for (Integer i = 0; i < F->Count(); ++i) {
      // The items are kept as literals: 'P.COL', 'X AS Y'.
      String I = Trim(F->Strings(i));
      if (Length(I) >= 2 && I.front() == u'\'' && I.back() == u'\'') {
        I = Copy(I, 2, Length(I) - 2);
        replace_string(I, u"''", u"'");
      }
      if (const Integer As = getLitSafeStrPos(u" AS ", UpperCase(I), 1, true, true, false); As > 0)
        I = Copy(I, 1, As - 1);
      std::vector<String> Parts(1);
      bool Quoted = false;
      for (const Char Ch : Trim(I)) {
        if (Ch == u'"') Quoted = !Quoted;
        if (Ch == u'.' && !Quoted)
          Parts.emplace_back();
        else
          Parts.back() += Ch;
      }
      for (String& P : Parts) P = Trim(P);
      Items.push_back(std::move(Parts));
    }
  auto ItemIs = [&](const String& Col) {
    if (Items.empty()) return true;
    for (const std::vector<String>& P : Items)
      if ((P.size() == 1 && Unquote(P[0]) == Col) ||
          (P.size() == 2 && Unquote(P[1]) == Col && Qualifies(P[0])))
        return true;
    return false;
  };

  while (!Candidates.empty() && FKeyLinks->Count() == 0) {
    std::size_t Pick = 0;
    if (Candidates.size() > 1) {
      Integer Best = MaxInt;
      for (std::size_t k = Candidates.size(); k-- > 0;) {
        const Integer P = TableCols.IndexOf(Candidates[k].front());
        if (P >= 0 && P < Best) {
          Best = P;
          Pick = k;
          if (P == 0) break;
        }
      }
    }
    const std::vector<String> Cols = Candidates[Pick];
    Candidates.erase(Candidates.begin() + static_cast<std::ptrdiff_t>(Pick));
    bool Fits = true;
    if (!Star)
      for (const String& C : Cols)
        // A quoted column stands in the text with its quotes.
        if (!(HasWholeWord(SelectText, Unquote(C)) || HasWholeWord(SelectText, C)) ||
            !ItemIs(Unquote(C)))
          Fits = false;
    if (Fits)
      for (const String& C : Cols) FKeyLinks->Add(KeyRel + u"." + C);
  }
  // A DB_KEY the server refused for this very text is not tried again; another text may take it.
  if (FKeyLinks->Count() == 0 && !FKeyLinksAreDBKEY &&
      (FKeyLinksDBKEYRefusedSQL.empty() || FKeyLinksDBKEYRefusedSQL != FSQL->Text())) {
    FKeyLinks->Add(KeyRel + u".RDB$DB_KEY");
    FKeyLinksAreDBKEY = true;
    // The key joins the select list later, once it is known that the rows are fetched whole
    // (the buffered dataset's key SQL, a unidirectional dataset's composition): a dataset that
    // fetches only its key columns selects it there instead.
  }
  FKeyLinksAutoDefined = FKeyLinks->Count() > 0;
}

// ---- Key source ----------------------------------------------------------------------------------

TDA_DataLink* TDA_Dataset::GetKeyDataLink() const { return FDA_KeyDataLink; }

TDA_DataSource* TDA_Dataset::KeySource() const {
  return FDA_KeyDataLink ? FDA_KeyDataLink->DataSource() : nullptr;
}

TDA_Dataset* TDA_Dataset::GetKeySource() const {
  TDA_DataSource* S = KeySource();
  return S ? S->Dataset() : nullptr;
}

bool TDA_Dataset::IsKeyLinkedTo(TDA_DataSource* ASource) const {
  // Bounded walk: a chain longer than any real one is a loop already.
  for (Integer Guard = 0; ASource && Guard < 1000; ++Guard) {
    TDA_Dataset* D = ASource->Dataset();
    if (!D) return false;
    if (D == this) return true;
    ASource = D->KeySource();
  }
  return false;
}

bool TDA_Dataset::IsMasterLinkedTo(TDA_DataSource* ASource) const {
  for (Integer Guard = 0; ASource && Guard < 1000; ++Guard) {
    TDA_Dataset* D = ASource->Dataset();
    if (!D) return false;
    if (D == this) return true;
    ASource = D->MasterSource();
  }
  return false;
}

bool TDA_Dataset::IsSourceLinkedTo(TDA_DataSource* ASource) const {
  // The two chains walked one kind at a time miss a loop that mixes them over three datasets
  // (a lookup list of a detail whose master is the list's own detail): accepted, each of its
  // datasets waited on another for its row and none showed one. Every dataset met along master
  // and key sources is followed, each once.
  std::vector<const TDA_Dataset*> Seen;
  std::vector<TDA_DataSource*> Next{ASource};
  while (!Next.empty()) {
    TDA_DataSource* S = Next.back();
    Next.pop_back();
    TDA_Dataset* D = S ? S->Dataset() : nullptr;
    if (!D) continue;
    if (D == this) return true;
    if (std::find(Seen.begin(), Seen.end(), D) != Seen.end()) continue;
    Seen.push_back(D);
    Next.push_back(D->MasterSource());
    Next.push_back(D->KeySource());
  }
  return false;
}

void TDA_Dataset::SetKeySource(TDA_DataSource* Value) {
  if (Value == KeySource()) return;
  if (Value && IsSourceLinkedTo(Value)) throw EDA_DatasetError(this, E_CircularReference);
  if (!FDA_KeyDataLink) {
    if (!Value) return;
    FDA_KeyDataLink = new TDA_KeyDataLink(this);
  }
  FDA_KeyDataLink->SetDataSource(Value);
}

void TDA_Dataset::FreeSourceLinks() {
  // The links hear their own unassignment; the dataset is going, so they do nothing with it.
  if (TDA_KeyDataLink* K = FDA_KeyDataLink) {
    RunQuietly(u"TDA_Dataset destructor", [K] { K->SetDataSource(nullptr); });
    FDA_KeyDataLink = nullptr;
    K->Free();
  }
  if (TDA_MasterDataLink* M = FDA_MasterDataLink) {
    RunQuietly(u"TDA_Dataset destructor", [M] { M->SetDataSource(nullptr); });
    FDA_MasterDataLink = nullptr;
    M->Free();
  }
}

// ---- Maps ------------------------------------------------------------------------------------------

void TDA_Dataset::InvalidateKeyLinksMaps() {
  TListQuiet Q1(FKeyLinks.get()), Q2(FKeyDescLinks.get());
  for (Integer i = 0; i < FKeyLinks->Count(); ++i) FKeyLinks->SetObjects(i, nullptr);
  for (Integer i = 0; i < FKeyDescLinks->Count(); ++i) FKeyDescLinks->SetObjects(i, nullptr);
  FKeyLinksFieldsMap.clear();
  FKeyDescLinksFieldsMap.clear();
  FKeyLinksMapsValid = false;
}

void TDA_Dataset::CheckKeyLinksMaps() {
  if (FKeyLinksMapsValid) return;
  FKeyLinksFieldsMap.clear();
  FKeyDescLinksFieldsMap.clear();
  if (!Prepared() || GetIsBindingCursor()) return;
  TListQuiet Q1(FKeyLinks.get()), Q2(FKeyDescLinks.get());
  TDA_Dataset* KD = GetKeySource();
  const bool KDPrepared = KD && KD->Prepared();
  TDA_Row* KeyRow = GetKeyFields();
  auto KeyDatasetCol = [&](const String& Name) -> TDA_Column* {
    TDA_Column* C = nullptr;
    if (!Name.empty() && KDPrepared && KD->Fields()->GetByName(Name, C) && C) return C;
    return nullptr;
  };
  for (Integer i = 0; i < FKeyLinks->Count(); ++i) {
    if (!FKeyLinks->Objects(i)) {
      const String Name = Trim(FKeyLinks->GetIndexName(i));
      TDA_Column* F = nullptr;
      TDA_Column* K = nullptr;
      if (Fields()->GetByName(Name, F) && F) {
        for (const String& N : {F->RelName() + u"." + F->SQLName(),
                                F->RelName() + u"." + F->FieldName(), F->SQLName(), F->FieldName()})
          if (!K && !KeyRow->GetByName(N, K)) K = nullptr;
        // A separate key row's column and the field it stands for know each other (the row
        // writes and the controls read the key through the field); the key column names the
        // field's relation as the field does.
        if (K && K != F) {
          F->SetKeyLinksFieldNo(K->FieldNo());
          K->SetKeyLinksFieldNo(F->FieldNo());
          // The key column takes the field's alias also when both name the same relation: a
          // key row described from the relation knows it only by its name, while the fields
          // cursor's links name the key by the alias FROM gives it ("B.ID"). Matched only when
          // the relations differ, the new row of a join over an aliased key relation kept an
          // empty key and was lost from the buffer when it was read again after its post.
          if (CompareLinkIdentifier(F->RelName(), K->RelName()) != 0 ||
              CompareLinkIdentifier(F->RelAliasName(), K->RelAliasName()) != 0)
            K->SetRelAliasName(F->RelAliasName());
        }
      } else {
        F = nullptr;
        const Integer Dot = getLitSafePos(u'.', Name, 1, true, true);
        if (!KeyRow->GetByName(Dot > 0 ? Copy(Name, Dot + 1, MaxInt) : Name, K)) K = nullptr;
      }
      TObject* Slot = F ? static_cast<TObject*>(F) : K ? static_cast<TObject*>(K) : DA_FakeObject();
      FKeyLinks->SetObjects(i, Slot);
    }
    TDA_Column* KC = KeyDatasetCol(Trim(FKeyLinks->GetIndexValue(i)));
    FKeyLinksFieldsMap.push_back(KC ? KC : DA_FakeColumn());
  }
  for (Integer i = 0; i < FKeyDescLinks->Count(); ++i) {
    TDA_Column* F = nullptr;
    if (!Fields()->GetByName(Trim(FKeyDescLinks->GetIndexName(i)), F)) F = nullptr;
    FKeyDescLinks->SetObjects(i, F ? static_cast<TObject*>(F) : DA_FakeObject());
    TDA_Column* KC = KeyDatasetCol(Trim(FKeyDescLinks->GetIndexValue(i)));
    FKeyDescLinksFieldsMap.push_back(KC ? KC : DA_FakeColumn());
  }
  FKeyLinksMapsValid = true;
}

// ---- Following the key dataset ---------------------------------------------------------------

void TDA_Dataset::SysKeyStateChanged() {
  if (FStateChangeLevel >= 2) return;
  // The list's consumers hear the change too, and one may free the list meanwhile.
  const TToldNote<TDA_Dataset> Told(this);
  ++FStateChangeLevel;
  auto Down = OnScopeExit([this, &Told] {
    if (!Told.Freed()) --FStateChangeLevel;
  });
  SysStateChanged();
}

void TDA_Dataset::SysUpdateKeyLinksData() {
  if (ComponentState().Contains(csDestroying) || ComponentState().Contains(csDesigning) ||
      !Prepared() || GetRefreshing())
    return;
  TDA_Dataset* KD = GetKeySource();
  if (!KD || !KD->Prepared()) return;
  if (KD->State() == dssSearch) {
    KD->InvalidateSQL();
    return;
  }
  if (FKeyChildUpdatingLevel > 0) return;
  BeginKeyDataFreeze();
  TDA_Row* KRow = KD->Fields();
  KRow->BeginUpdate();
  {
    // On failure the list goes back to the row the key dataset names before the error goes on.
    auto Resync = OnScopeFailure([this] { SysKeyDataChange(nullptr); });
    auto End = OnScopeExit([this, KRow] {
      // The freeze ends also when a handler refuses the key at the end of the update.
      auto Thaw = OnScopeExit([this] { EndKeyDataFreeze(); });
      KRow->EndUpdate(true);
    });
    CheckKeyLinksMaps();
    CheckMasterLinksMaps();
    for (Integer i = 0; i < FKeyLinks->Count() && i < Integer(FKeyLinksFieldsMap.size()); ++i) {
      TObject* Slot = FKeyLinks->Objects(i);
      TDA_Column* Target = FKeyLinksFieldsMap[i];
      if (!DA_IsMapped(Slot) || !DA_IsMapped(Target)) continue;
      // A column that is also a master link follows the master, not this list.
      bool IsMasterCol = false;
      for (Integer m = 0; m < FMasterLinks->Count(); ++m)
        if (FMasterLinks->Objects(m) == Slot) IsMasterCol = true;
      if (!IsMasterCol) Target->Assign(static_cast<TDA_Column*>(Slot));
    }
    if (KD->NeedToPost())
      for (Integer i = 0; i < FKeyDescLinks->Count() && i < Integer(FKeyDescLinksFieldsMap.size());
           ++i) {
        TObject* Slot = FKeyDescLinks->Objects(i);
        TDA_Column* Target = FKeyDescLinksFieldsMap[i];
        if (!DA_IsMapped(Slot) || !DA_IsMapped(Target)) continue;
        Target->Assign(static_cast<TDA_Column*>(Slot));
      }
  }
}
