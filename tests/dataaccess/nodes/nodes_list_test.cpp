// The row node list against a plain vector model: thousands of seeded random steps (fetch at
// both ends, insert, delete, moves, filter and delete marks, selection, invalidation, cached
// updates, key changes, refreshes that park rows and fetches that find them again), checking
// after every step the order, the positions and hidden counts of all five references, row
// counts and numbers, the cached-update counts, the stored chain, the rows waiting for their
// place and every index. A refresh may leave its fetch part-way, with new rows (and rows kept
// for an edit that a server read found gone) waiting for the row they followed: every other
// step then runs while they wait, until a fetch reaches the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DA_NodeList.h"
#include "DA_SQLDAHandle.h"
#include "DA_Utils.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "../dataset/model_seeds.h"

namespace {

constexpr Word ListKeyLen = 4;

// The flags a refresh clears on the rows it parks; a row with any other flag is kept.
constexpr TDA_RowFlagSet StoredClears = RF(rfPos) | RF(rfNeg) | RF(rfFiltered) | RF(rfUnsorted) |
                                        RF(rfRetainedDelete) | RF(rfRetainedEdit) |
                                        RF(rfRetainedInsert) | RF(rfIndexHead);

bool SameKey(const Byte* A, const Byte* B) { return std::memcmp(A, B, ListKeyLen) == 0; }
// The key a stored row is found by when its row is fetched again.
const Byte* ParkedKeyOf(const TDA_Node* N) {
  return N->OldKeyData() ? N->OldKeyData() : N->KeyData();
}

struct TModelTest {
  TDA_NodeList L{ListKeyLen};
  std::vector<TDA_Node*> M;  // list order
  std::vector<TDA_Node*> P;  // the stored chain, in its order
  // Of a parked pending new row, the key of the row it followed when the rows were parked.
  std::map<TDA_Node*, std::vector<Byte>> Notes;
  // Of a parked pending new row that stood first in a list not holding the first row (its note
  // waits for the end of the rows): the keys of the server rows listed after it. A row read from
  // the top with one of them comes right after it.
  std::map<TDA_Node*, std::set<std::vector<Byte>>> RowsAfter;
  // Of a kept row (found gone, or with a pending edit) that stood first in a list not holding the
  // first row: the row before it was never read, so its note names its own key (it follows no
  // row) and these are the keys of the rows listed after it. It comes back right before the
  // first of them read again, last when none is.
  std::map<TDA_Node*, std::set<std::vector<Byte>>> KeptAfter;
  // The notes of rows kept for an edit that a server read found gone (an empty one: it was
  // first); the other notes are new rows' (an empty one: it waits for the end of the rows).
  std::set<TDA_Node*> GoneNote;
  // The parked pending new rows that stood first in a list holding the first row (their notes
  // are empty): a read from the top brings one back at once, one from the middle or the bottom
  // places it at the beginning once that is read, the rows waiting behind it after it.
  std::set<TDA_Node*> FirstNew;
  // The parked rows waiting for their place (the row they followed, or the end of the rows), in
  // the order they wait: the order they go last in when the fetch ends.
  std::vector<TDA_Node*> Waiting;
  // The rows the list linked back itself since they were last parked (not fetched, not inserted).
  std::set<TDA_Node*> BroughtBack;
  // Of a parked row with a pending edit no read found gone, the key of the row it followed when
  // the rows were parked (empty: it was first). A read from the top that reaches the end of the
  // rows without its key lists it there as a found-gone row (TopRead: the read under way
  // started at the top, or in the middle: there once both ends are in, the key may come at the
  // other end until then); the answers the dataset gave then, when it was asked.
  std::map<TDA_Node*, std::vector<Byte>> EditedNotes;
  bool TopRead = false;
  // Of a row parked while its insert was applied (or changed since such an apply), the place it
  // stood then: the key of the row before it, or First (it stood first in a list holding the
  // first row). Made a pending new row again (a rollback), the first ask about it decides: not
  // listed there, it goes back to that place (its note becomes this one; First: at once); listed,
  // the place is forgotten. The rows whose applied insert was changed since (the list counts
  // them as applied edits until a rollback).
  std::map<TDA_Node*, std::pair<std::vector<Byte>, bool>> AsideNotes;
  std::set<TDA_Node*> AppliedNewChanged;
  // The read under way started in the middle (a window): a new row waits for its own row there
  // too, and one read upwards takes the new rows waiting for it right behind it.
  bool MidRead = false;
  // The read under way started at the bottom: a new row waits for its own row as well, and one
  // read upwards takes the new rows waiting for it right behind it; the rest go last once the
  // beginning is read.
  bool BottomRead = false;
  // A read from the bottom under way that still owes the found-gone rows (and the parked edited
  // rows) their places: each goes in right after the row it followed as that row arrives, ahead
  // of it; those that were first when the beginning is reached.
  bool BottomDue = false;
  std::set<TDA_Node*> BottomEdited;  // the parked edited rows when that read started
  std::map<TDA_Node*, bool> AskedAtEnd;
  // Edited rows settled as found gone at the end of a read: put in their place, or left to wait
  // with the found-gone rows for a row still waiting (or not listed).
  Integer EditedPlaced = 0, EditedWaited = 0;
  Integer StoredFound = 0, PostedFound = 0;  // fetched rows that were stored rows, posted ones
  Integer Waited = 0;  // pending new rows that waited for their place after a refresh
  // Steps taken while rows wait and the fetch is open; waiting rows linked by a later fetch
  // right after their row, linked last when a fetch reached the end, fetched keys passed by
  // because a waiting row holds them.
  Integer StepsWhileWaiting = 0, FollowedLater = 0, LinkedAtEnd = 0, PassedByWaiting = 0;
  Integer WaitingLookups = 0, GoneWaited = 0, GoneTaken = 0;
  // New rows that waited behind a found-gone row in a read from the middle.
  Integer MidBehindGone = 0;
  // New rows that stood first in a list not holding the first row, linked before a row that was
  // listed after them.
  Integer LinkedBefore = 0;
  // Kept rows that stood first in a list not holding the first row, linked before a row that was
  // listed after them.
  Integer KeptLinkedBefore = 0;
  // Rows linked at the beginning of a read from the middle as a found-gone row that was first
  // (and the rows behind it).
  Integer FirstRead = 0;
  // Set while a walk of the cached updates runs: a fetch it asks for once it is over brings a
  // new row; the rows the walk lets go leave the model as the list frees them (their nodes go
  // to the rows fetched next).
  bool InWalk = false;
  std::vector<TDA_Node*> Freed;
  Integer WalkFetches = 0;  // rows fetched during the walk running
  Integer NextKey = 1;
  std::mt19937 Rng;
  std::vector<TDA_UpdateAction> Answers;  // script of the apply handler for one node
  const unsigned Seed;
  explicit TModelTest(unsigned ASeed) : Rng(ASeed), Seed(ASeed) {
    // The rows beyond the fetched ones, as the dataset reads them when a move, a look-up or the
    // end of a walk needs one: only while the fetch at that end is still open.
    L.FOnNeedRecord = TDA_NeedRecordEvent([this](TDA_NodeList*, bool Asc, bool& Aborted, Integer) {
      if (Asc ? L.FBufferHasEof : L.FBufferHasBof) return;
      // In a walk the rows never end here, while a look-up of a waiting row fetches on until the
      // row is placed or the rows end: a row waiting for a row that never comes would keep the
      // walk fetching for good. The run fails there instead.
      if (InWalk && ++WalkFetches > 1000) {
        ADD_FAILURE() << "seed " << Seed << ": a walk fetched more than 1000 rows, a waiting row "
                         "never placed";
        Aborted = true;
        return;
      }
      if (InWalk)
        Fetch(Asc, false);
      else if (R(5) == 0)
        EndFetch(Asc);
      else
        ServerRow(Asc, true);
    });
    // A node let go may come back as another row.
    L.FOnNodeFreed = TDA_NodeEvent([this](TDA_NodeList*, TDA_Node* N) {
      BroughtBack.erase(N);
      if (!InWalk) return;
      Freed.push_back(N);
      Forget(N);
    });
  }
  // The list outlives the model's members: it frees its nodes with no one listening.
  ~TModelTest() {
    L.FOnNodeFreed = TDA_NodeEvent();
    L.FOnNeedRecord = TDA_NeedRecordEvent();
  }

  Integer R(Integer n) { return static_cast<Integer>(Rng() % static_cast<unsigned>(n)); }
  bool Del(TDA_Node* N) const { return HasRF(N->RowFlags, rfDeleted); }
  bool Fil(TDA_Node* N) const { return HasRF(N->RowFlags, rfFiltered); }
  bool Vis(TDA_Node* N) const { return !(Del(N) && L.FilterDel()) && !(Fil(N) && L.Filtered()); }

  void Fetch(bool Asc, bool MayFilter = true) {
    Byte K[ListKeyLen];
    std::memcpy(K, &NextKey, ListKeyLen);
    ++NextKey;
    // A row read from the top lists the found-gone rows waiting for the row before it; one read
    // from the bottom sends the new rows still waiting for theirs from the top last. Read from
    // the middle, every new row waits on for its own row (a fresh key is none's).
    if (Asc)
      FollowGone(K);
    else if (BottomDue)
      PlaceAbove(K);
    if (Asc) LinkBefore(K);
    if (!Asc && L.FBufferHasEof && !MidRead && !BottomRead)
      LinkAllWaiting(false, !L.FBufferHasBof);
    TDA_Node* N = L.AfterFetchCursorRow(K, false, Asc);
    ASSERT_NE(N, nullptr);
    if (Asc)
      M.push_back(N);
    else
      M.insert(M.begin(), N);
    if (MayFilter && R(5) == 0) L.AfterFetchCursorRowSetFiltered(N, true, Asc);
  }

  // Index of a node in the model: -1 the beginning sentinel, size() the end sentinel.
  Integer Index(TDA_Node* N) const {
    if (N == L.BofNode()) return -1;
    if (N == L.EofNode()) return static_cast<Integer>(M.size());
    auto It = std::find(M.begin(), M.end(), N);
    return It == M.end() ? -100 : static_cast<Integer>(It - M.begin());
  }

  Integer ExpectMove(Integer From, Integer By) const {
    const Integer n = static_cast<Integer>(M.size());
    auto V = [&](Integer i) { return i < 0 || i >= n || Vis(M[static_cast<std::size_t>(i)]); };
    Integer i = From;
    if (By == 0) {
      if (V(i)) return i;
      while (i < n && !V(i)) ++i;
      if (i == n && n > 0) {
        --i;
        while (i >= 0 && !V(i)) --i;
      }
      return i;
    }
    const Integer d = By > 0 ? 1 : -1;
    for (Integer k = By > 0 ? By : -By; k > 0 && i + d >= -1 && i + d <= n; --k) {
      i += d;
      while (i >= 0 && i < n && !V(i)) i += d;
      if (i <= -1 || i >= n) break;
    }
    return i;
  }

  void Check(const char* What) {
    SCOPED_TRACE(What);
    ASSERT_EQ(L.VerifyIndexes(), "");
    std::vector<TDA_Node*> Stored;
    for (TDA_Node* N = L.FTempList; N; N = N->Next()) Stored.push_back(N);
    ASSERT_EQ(Stored, P);
    ASSERT_EQ(L.FTempCount, static_cast<Integer>(P.size()));
    // The rows waiting for their place, in the order they wait; each on the stored chain.
    std::vector<TDA_Node*> ListWaits;
    for (TDA_Node* W : L.FWaitOrder)
      if (L.FWaiting.count(W)) ListWaits.push_back(W);
    ASSERT_EQ(ListWaits, Waiting);
    ASSERT_EQ(L.FWaiting.size(), Waiting.size());
    for (TDA_Node* W : Waiting) ASSERT_NE(std::find(P.begin(), P.end(), W), P.end());
    // Order and links.
    std::vector<TDA_Node*> Walk;
    for (TDA_Node* N = L.BofNode()->Next(); N && N != L.EofNode(); N = N->Next()) Walk.push_back(N);
    ASSERT_EQ(Walk, M);
    ASSERT_EQ(L.GetItemCount(), static_cast<Integer>(M.size()));
    const Integer b = L.BofRef().Pos;
    ASSERT_LE(b, 0);
    ASSERT_GE(L.EofRef().Pos, 1);
    // Positions and zones, and the hidden counts of every reference by their definition.
    std::map<TDA_Node*, Integer> Pos;
    Pos[L.BofNode()] = b;
    Pos[L.EofNode()] = L.EofRef().Pos;
    for (std::size_t i = 0; i < M.size(); ++i) {
      const Integer p = b + 1 + static_cast<Integer>(i);
      Pos[M[i]] = p;
      ASSERT_EQ(HasRF(M[i]->RowFlags, rfPos), p >= 1) << i;
      ASSERT_EQ(HasRF(M[i]->RowFlags, rfNeg), p <= 0) << i;
    }
    const char* Names[] = {"bof", "eof", "mid", "cur", "buf"};
    TDA_NodeRef* Refs[] = {&L.BofRef(), &L.EofRef(), &L.MidRef(), &L.CurRef(), &L.BufRef()};
    for (Integer k = 0; k < 5; ++k) {
      const TDA_NodeRef& Ref = *Refs[k];
      ASSERT_TRUE(Pos.count(Ref.Node)) << Names[k];
      ASSERT_EQ(Ref.Pos, Pos[Ref.Node]) << Names[k];
      Integer d = 0, f = 0, x = 0;
      for (TDA_Node* N : M) {
        const Integer q = Pos[N];
        if (q >= 1 ? Ref.Pos >= q : Ref.Pos <= q) {
          d += Del(N);
          f += Fil(N);
          x += Del(N) && Fil(N);
        }
      }
      ASSERT_EQ(Ref.DelCnt, d) << Names[k];
      ASSERT_EQ(Ref.FilCnt, f) << Names[k];
      ASSERT_EQ(Ref.DblCnt, x) << Names[k];
    }
    ASSERT_EQ(L.MidRef().Pos, 0);
    // The fetch's edge at either end is the server's row there: a pending new row the list
    // brought back after it is passed over (with none, the walk ends on the other sentinel).
    for (const bool Asc : {true, false}) {
      TDA_Node* Edge = Asc ? L.BofNode() : L.EofNode();
      for (std::size_t k = 0; k < M.size(); ++k) {
        TDA_Node* N = M[Asc ? M.size() - 1 - k : k];
        if (!(BroughtBack.count(N) && NewNotApplied(N))) {
          Edge = N;
          break;
        }
      }
      ASSERT_EQ(L.FetchedEdge(Asc), Edge) << (Asc ? "last" : "first");
    }
    // Counts of visible and live rows.
    Integer Visible = 0, Live = 0;
    for (TDA_Node* N : M) {
      Visible += Vis(N);
      Live += !Del(N) && !Fil(N);
    }
    ASSERT_EQ(L.GetRowCount(), Visible);
    ASSERT_EQ(L.GetIsEmpty(), Live == 0);
    // Row numbers of consecutive visible rows follow each other.
    Integer Last = 0;
    bool First = true;
    for (TDA_Node* N : M) {
      if (!Vis(N)) continue;
      Integer d, f, x;
      const Integer p = L.PositionOfNode(N, d, f, x);
      const Integer Row = L.GetRowNum({N, p, d, f, x});
      if (!First) {
        ASSERT_EQ(Row, Last + 1);
      }
      Last = Row;
      First = false;
    }
    // Cached-update counts equal what the flags say; every pending row is listed once.
    Integer E = 0, I = 0, D = 0, EA = 0, IA = 0, DA = 0, ES = 0, IS = 0, DS = 0, Pending = 0;
    std::vector<TDA_Node*> All = M;
    for (TDA_Node* N = L.FTempList; N; N = N->Next()) All.push_back(N);
    for (TDA_Node* N : All) {
      const TDA_RowFlagSet F = N->RowFlags;
      const bool e = HasRF(F, rfEdited), i = HasRF(F, rfInserted), d = HasRF(F, rfDeleted);
      E += e;
      I += i;
      D += d;
      if (HasRF(F, rfApplied)) {
        EA += e;
        IA += i;
        DA += d;
      }
      if (HasRF(F, rfSkipped)) {
        ES += e;
        IS += i;
        DS += d;
      }
      Pending += e || i || d;
    }
    ASSERT_EQ(L.FCachedEditCount, E);
    ASSERT_EQ(L.FCachedInsertCount, I);
    ASSERT_EQ(L.FCachedDeleteCount, D);
    ASSERT_EQ(L.FCachedEditCountApplied, EA);
    ASSERT_EQ(L.FCachedInsertCountApplied, IA);
    ASSERT_EQ(L.FCachedDeleteCountApplied, DA);
    ASSERT_EQ(L.FCachedEditCountSkipped, ES);
    ASSERT_EQ(L.FCachedInsertCountSkipped, IS);
    ASSERT_EQ(L.FCachedDeleteCountSkipped, DS);
    Integer Listed = 0;
    for (const TDA_NodeIndexItem* It = L.CachedUpdatesList().Head; It; It = It->Next) {
      ++Listed;
      const TDA_RowFlagSet F = It->Node->RowFlags;
      ASSERT_TRUE(HasRF(F, rfEdited) || HasRF(F, rfInserted) || HasRF(F, rfDeleted));
    }
    ASSERT_EQ(Listed, Pending);
  }

  TDA_Node* AnyNode() {
    return M.empty() ? nullptr : M[static_cast<std::size_t>(R(static_cast<Integer>(M.size())))];
  }
  // A listed row or, now and then, a stored one.
  TDA_Node* AnyNodeOrStored() {
    if (!P.empty() && (M.empty() || R(3) == 0))
      return P[static_cast<std::size_t>(R(static_cast<Integer>(P.size())))];
    return AnyNode();
  }
  void Forget(TDA_Node* N) {
    if (auto It = std::find(M.begin(), M.end(), N); It != M.end()) M.erase(It);
    if (auto It = std::find(P.begin(), P.end(), N); It != P.end()) P.erase(It);
    Notes.erase(N);
    RowsAfter.erase(N);
    KeptAfter.erase(N);
    GoneNote.erase(N);
    FirstNew.erase(N);
    EditedNotes.erase(N);
    AsideNotes.erase(N);
    AppliedNewChanged.erase(N);
    std::erase(Waiting, N);
    BroughtBack.erase(N);
  }
  // A row leaves the stored chain (and its note, and its wait, with it).
  void Unpark(TDA_Node* N) {
    P.erase(std::find(P.begin(), P.end(), N));
    Notes.erase(N);
    RowsAfter.erase(N);
    KeptAfter.erase(N);
    GoneNote.erase(N);
    FirstNew.erase(N);
    EditedNotes.erase(N);
    AsideNotes.erase(N);
    std::erase(Waiting, N);
  }
  // An applied new row, or one changed since its apply and not deleted.
  bool AppliedNew(TDA_Node* N) const {
    const TDA_RowFlagSet F = N->RowFlags;
    return HasRF(F, rfApplied) && (HasRF(F, rfInserted) || (AppliedNewChanged.count(N) &&
                                                            !HasRF(F, rfDeleted)));
  }
  // A parked row asked about (not as a found-gone row): see AsideNotes.
  void SettleAside(TDA_Node* N, bool Listed) {
    const auto It = AsideNotes.find(N);
    if (It == AsideNotes.end() || !HasRF(N->RowFlags, rfInserted) ||
        HasRF(N->RowFlags, rfApplied))
      return;
    // Its place first of all is a new row's first place (FirstNew).
    if (!Listed) {
      GoneNote.erase(N);
      if (It->second.second) {
        Notes[N].clear();
        FirstNew.insert(N);
      } else {
        Notes[N] = It->second.first;
        FirstNew.erase(N);
      }
    }
    AsideNotes.erase(It);
  }
  bool IsGone(TDA_Node* N) const { return GoneNote.count(N) != 0; }
  bool IsWaiting(const TDA_Node* N) const {
    return std::find(Waiting.begin(), Waiting.end(), N) != Waiting.end();
  }
  // A waiting row taken off the chain and linked at the end of the list.
  void LinkWaiting(TDA_Node* N) {
    Unpark(N);
    M.push_back(N);
    BroughtBack.insert(N);
  }
  // The new rows waiting for a row just linked (and those waiting for them) come right after it:
  // of the rows waiting for one key, the first to wait.
  Integer Follow(TDA_Node* Before) {
    Integer Linked = 0;
    for (TDA_Node* A = Before; A;) {
      auto It = std::find_if(Waiting.begin(), Waiting.end(), [&](TDA_Node* W) {
        return !IsGone(W) && !Notes[W].empty() && SameKey(Notes[W].data(), A->KeyData());
      });
      if (It == Waiting.end()) break;
      A = *It;
      LinkWaiting(A);
      ++Linked;
    }
    return Linked;
  }
  // Before a row read from the top is linked: a waiting new row that stood first in a list not
  // holding the first row comes right before it when the row was listed after it, followed by
  // the new rows that followed it.
  void LinkBefore(const Byte* Arriving) {
    const std::vector<Byte> Key(Arriving, Arriving + ListKeyLen);
    for (TDA_Node* W : std::vector<TDA_Node*>(Waiting))
      if (IsWaiting(W) && RowsAfter.count(W) && RowsAfter[W].count(Key)) {
        LinkWaiting(W);
        FollowedLater += 1 + Follow(W);
        ++LinkedBefore;
      }
  }
  // Every row of one kind still waiting goes last, in the order they wait, each followed by the
  // new rows that followed it. KeepBehindGone: a new row that followed a found-gone row still
  // waiting (or a new row kept so) waits on.
  // AtEnd: the rows were read to their end; a found-gone row that followed a row still waiting
  // is left for that row while new rows wait, and goes right after it when a new row so linked
  // is last.
  Integer LinkAllWaiting(bool Gone, bool KeepBehindGone = false, bool AtEnd = false) {
    Integer Linked = 0;
    std::set<std::vector<Byte>> Behind;
    if (KeepBehindGone && !Gone)
      for (TDA_Node* W : Waiting)
        if (IsGone(W)) Behind.emplace(W->KeyData(), W->KeyData() + ListKeyLen);
    // Read from the bottom, the new rows that followed a parked edit still owed a place go in
    // with it (PlaceAbove).
    if (KeepBehindGone && !Gone && BottomDue)
      for (TDA_Node* N : P)
        if (EditedNotes.count(N) && PendingEdit(L, N))
          Behind.emplace(N->KeyData(), N->KeyData() + ListKeyLen);
    // Read from the middle with the beginning still to come, a found-gone row that was first
    // waits for it, and so do the rows waiting behind it (in the order they wait). So do the rows
    // waiting behind a parked edit that was first, while the read still owes the edits a place.
    std::set<std::vector<Byte>> Held;
    if (MidRead && !L.FBufferHasBof) {
      for (TDA_Node* W : Waiting)
        if (IsGone(W) && Notes[W].empty()) Held.emplace(W->KeyData(), W->KeyData() + ListKeyLen);
      if (TopRead)
        for (TDA_Node* N : P)
          if (EditedNotes.count(N) && EditedNotes[N].empty() && PendingEdit(L, N) &&
              !KeptAfter.count(N))
            Held.emplace(N->KeyData(), N->KeyData() + ListKeyLen);
      if (!Held.empty())
        for (TDA_Node* W : Waiting)
          if (Held.count(Notes[W])) Held.emplace(W->KeyData(), W->KeyData() + ListKeyLen);
    }
    const auto NewWaiting = [&] {
      return std::any_of(Waiting.begin(), Waiting.end(), [&](TDA_Node* N) { return !IsGone(N); });
    };
    const auto FollowsWaiting = [&](TDA_Node* W) {
      return Notes[W].size() == ListKeyLen &&
             std::any_of(Waiting.begin(), Waiting.end(), [&](TDA_Node* N) {
               return N != W && SameKey(N->KeyData(), Notes[W].data());
             });
    };
    for (TDA_Node* W : std::vector<TDA_Node*>(Waiting))
      if (IsWaiting(W) && IsGone(W) == Gone) {
        if (AtEnd && Gone && NewWaiting() && FollowsWaiting(W)) continue;
        if (Held.count(std::vector<Byte>(W->KeyData(), W->KeyData() + ListKeyLen))) continue;
        if (Gone && !L.FBufferHasBof && Notes[W].empty()) continue;
        if (!Gone && Notes.count(W) && Behind.count(Notes[W])) {
          Behind.emplace(W->KeyData(), W->KeyData() + ListKeyLen);
          continue;
        }
        LinkWaiting(W);
        Linked += 1 + Follow(W);
        if (AtEnd && !Gone) Linked += FollowGone(nullptr);
      }
    return Linked;
  }
  // Before a row read from the top is linked, the found-gone rows that followed the last row
  // listed (none listed: those that were first) come after it, each followed by its new rows,
  // and those that followed them; one under the key the server brings now stays parked, for
  // the fetch to take in its place.
  // A found-gone row that stood first in a list not holding the first row goes in right before
  // the first of the rows listed after it to arrive (the first such row to wait), its new rows
  // behind it; the rows that followed it follow then.
  Integer FollowGone(const Byte* Arriving) {
    Integer Linked = 0;
    std::vector<Byte> Key;
    if (Arriving)
      for (TDA_Node* W : Waiting)
        if (IsGone(W) && KeptAfter.count(W) &&
            KeptAfter[W].count(std::vector<Byte>(Arriving, Arriving + ListKeyLen))) {
          LinkWaiting(W);
          Linked += 1 + Follow(W);
          ++KeptLinkedBefore;
          break;
        }
    if (!M.empty()) Key.assign(M.back()->KeyData(), M.back()->KeyData() + ListKeyLen);
    // Read from the middle, one that was first waits for the beginning (FirstAtBeginning).
    if (Key.empty() && !L.FBufferHasBof) return Linked;
    for (;;) {
      auto It = std::find_if(Waiting.begin(), Waiting.end(),
                             [&](TDA_Node* W) { return IsGone(W) && Notes[W] == Key; });
      if (It == Waiting.end()) break;
      TDA_Node* W = *It;
      if (Arriving && SameKey(ParkedKeyOf(W), Arriving)) break;
      LinkWaiting(W);
      Linked += 1 + Follow(W);
      Key.assign(M.back()->KeyData(), M.back()->KeyData() + ListKeyLen);
    }
    FollowedLater += Linked;
    return Linked;
  }
  // Read from the bottom, before the arriving row (none: the beginning reached) is linked: the
  // rows waiting for its key (found-gone rows, new rows behind them, parked edited rows, which
  // are found gone so) go in ahead of it, each followed by those that followed it; one under the
  // arriving key stays parked for the fetch. At the beginning, the edited rows left wait with
  // the found-gone rows.
  void PlaceAbove(const Byte* Arriving) {
    std::vector<TDA_Node*> Chain;
    std::set<TDA_Node*> Taken;
    const auto Due = [&](TDA_Node* S) {
      if (Taken.count(S)) return false;
      if (Arriving && SameKey(ParkedKeyOf(S), Arriving)) return false;
      if (IsWaiting(S)) return true;
      if (!EditedNotes.count(S) || !PendingEdit(L, S)) return false;
      Notes[S] = EditedNotes[S];
      GoneNote.insert(S);
      EditedNotes.erase(S);
      return true;
    };
    const auto FollowKey = [&](auto& Self, const std::vector<Byte>& K) -> void {
      std::vector<TDA_Node*> Candidates;
      for (TDA_Node* W : Waiting)
        if ((IsGone(W) || !K.empty()) && Notes.count(W) && Notes[W] == K) Candidates.push_back(W);
      for (TDA_Node* S : P)
        if (BottomEdited.count(S) && EditedNotes.count(S) && EditedNotes[S] == K)
          Candidates.push_back(S);
      for (TDA_Node* S : Candidates)
        if (Due(S)) {
          Taken.insert(S);
          Chain.push_back(S);
          Self(Self, std::vector<Byte>(S->KeyData(), S->KeyData() + ListKeyLen));
        }
    };
    const auto KeyOf = [](TDA_Node* N) {
      return std::vector<Byte>(N->KeyData(), N->KeyData() + ListKeyLen);
    };
    // A kept row that stood first in a list not holding the first row goes in right before the
    // first of the rows listed after it: ahead of the top row listed when that row is one of
    // them and the arriving row is not.
    const std::vector<Byte> TopKey = M.empty() ? std::vector<Byte>() : KeyOf(M[0]);
    const auto AboveRowsAfter = [&] {
      if (TopKey.empty()) return;
      std::vector<TDA_Node*> Above;
      for (auto& [W, Rows] : KeptAfter)
        if (Rows.count(TopKey) &&
            (!Arriving || !Rows.count(std::vector<Byte>(Arriving, Arriving + ListKeyLen))))
          Above.push_back(W);
      for (TDA_Node* S : Above)
        if (Due(S)) {
          Taken.insert(S);
          Chain.push_back(S);
          ++KeptLinkedBefore;
          FollowKey(FollowKey, KeyOf(S));
        }
    };
    // Nothing listed yet: one that was the only row of a list not holding the first row (its
    // own key noted, no rows after it) was last, and goes in first.
    if (TopKey.empty()) {
      std::vector<TDA_Node*> Only;
      for (TDA_Node* W : Waiting)
        if (Notes.count(W) && Notes[W] == KeyOf(W) && !KeptAfter.count(W)) Only.push_back(W);
      for (TDA_Node* S : P)
        if (BottomEdited.count(S) && EditedNotes.count(S) && EditedNotes[S] == KeyOf(S) &&
            !KeptAfter.count(S))
          Only.push_back(S);
      for (TDA_Node* S : Only)
        if (Due(S)) {
          Taken.insert(S);
          Chain.push_back(S);
          FollowKey(FollowKey, KeyOf(S));
        }
    }
    if (Arriving) {
      AboveRowsAfter();
      FollowKey(FollowKey, std::vector<Byte>(Arriving, Arriving + ListKeyLen));
    } else {
      FollowKey(FollowKey, std::vector<Byte>());
      AboveRowsAfter();
    }
    for (std::size_t i = 0; i < Chain.size(); ++i) {
      Unpark(Chain[i]);
      BroughtBack.insert(Chain[i]);
    }
    M.insert(M.begin(), Chain.begin(), Chain.end());
    if (Arriving) return;
    for (TDA_Node* S : std::vector<TDA_Node*>(P))
      if (BottomEdited.count(S) && !Taken.count(S) && Due(S)) Waiting.push_back(S);
    BottomDue = false;
    BottomEdited.clear();
  }
  // A walk of the cached updates; the rows it lets go, in the order it let them go.
  std::vector<TDA_Node*> Walk(TDA_CachedUpdatesProcess Kind) {
    Freed.clear();
    WalkFetches = 0;
    InWalk = true;
    auto Off = OnScopeExit([this] { InWalk = false; });
    L.ProcessUpdates(Kind);
    return Freed;
  }
  static std::vector<TDA_Node*> Sorted(std::vector<TDA_Node*> V) {
    std::sort(V.begin(), V.end());
    return V;
  }
  // The fetch reaches the end of the rows: the found-gone rows still waiting go last (read
  // from the top), then the new rows.
  void EndFetch(bool Asc) {
    const bool HadEof = L.FBufferHasEof;
    AskedAtEnd.clear();
    L.AfterFetchCursorEof(Asc);
    if (TopRead && (Asc ? L.FBufferHasBof : L.FBufferHasEof)) PlaceEdited();
    if (!Asc && BottomDue) PlaceAbove(nullptr);
    if (!Asc) {
      FirstAtBeginning(false);
      FirstAtBeginning(true);
    }
    const bool GoneDue = (Asc || HadEof) && std::any_of(Waiting.begin(), Waiting.end(),
                                                        [&](TDA_Node* W) { return IsGone(W); });
    if (GoneDue) LinkedAtEnd += LinkAllWaiting(true, false, true);
    // The upper end of a read from the middle: the found-gone rows wait on for the rows read
    // downwards, and every new row with them (the end is still to come).
    // Read from the middle with the beginning still to come, the new rows wait on for their rows
    // above the window.
    if ((Asc || HadEof) && !(MidRead && !L.FBufferHasBof))
      LinkedAtEnd += LinkAllWaiting(false, !(Asc || HadEof), GoneDue);
    // Read from the middle, the rows read downwards ended before the beginning was read: a new
    // row waiting for the end itself (an empty note) waits for no row above the window, and goes
    // last now, the new rows that followed it behind it.
    if (Asc && MidRead && !L.FBufferHasBof)
      for (TDA_Node* W : std::vector<TDA_Node*>(Waiting))
        if (IsWaiting(W) && !IsGone(W) && Notes.count(W) && Notes[W].empty() &&
            !FirstNew.count(W)) {
          LinkWaiting(W);
          LinkedAtEnd += 1 + Follow(W);
        }
    // The found-gone rows left for a new row whose own row did not come.
    if (GoneDue) LinkedAtEnd += LinkAllWaiting(true);
    ASSERT_TRUE(Asc ? L.FBufferHasEof : L.FBufferHasBof);
  }
  // Read from the middle, the beginning reached: each found-gone row that was first goes in at
  // the beginning, ahead of the rows read upwards, with the rows waiting for it (and those
  // waiting for them) right after it; the later of two such rows stands first.
  // NewRows: the new rows that stood first of all, after the found-gone rows, the same way.
  void FirstAtBeginning(bool NewRows) {
    std::vector<TDA_Node*> Firsts;
    for (TDA_Node* W : Waiting)
      if (NewRows ? !IsGone(W) && FirstNew.count(W) : IsGone(W) && Notes[W].empty())
        Firsts.push_back(W);
    for (TDA_Node* S : Firsts) {
      if (!IsWaiting(S)) continue;
      std::vector<TDA_Node*> Chain{S};
      const auto Collect = [&](auto& Self, TDA_Node* N) -> void {
        const std::vector<TDA_Node*> Order = Waiting;
        for (TDA_Node* W : Order)
          if (!Notes[W].empty() && SameKey(Notes[W].data(), N->KeyData()) &&
              std::find(Chain.begin(), Chain.end(), W) == Chain.end()) {
            Chain.push_back(W);
            Self(Self, W);
          }
      };
      Collect(Collect, S);
      for (TDA_Node* N : Chain) {
        Unpark(N);
        BroughtBack.insert(N);
      }
      M.insert(M.begin(), Chain.begin(), Chain.end());
      FirstRead += static_cast<Integer>(Chain.size());
    }
  }
  static bool PendingEdit(const TDA_NodeList& L, TDA_Node* N) {
    return HasRF(N->RowFlags, rfEdited) && !HasRF(N->RowFlags, rfDeleted) &&
           !HasRF(N->RowFlags, rfInserted) &&
           !(HasRF(N->RowFlags, rfApplied) && !L.ChangedAfterApply(N));
  }
  // The read from the top reached the end: each parked edited row with a note (chain order)
  // that still has its edit pending and that the dataset lists here is found gone, right after
  // the row it followed (first when it was first), the rows waiting for it after it; its row
  // not listed, it waits with the found-gone rows (and goes last, or after its row).
  void PlaceEdited() {
    TopRead = false;
    std::vector<TDA_Node*> Due;
    for (TDA_Node* N : P)
      if (EditedNotes.count(N)) Due.push_back(N);
    std::map<std::vector<Byte>, TDA_Node*> ByKey;
    for (TDA_Node* N : Due) ByKey.emplace(EditedNotes[N], nullptr);
    const auto KeyOf = [](TDA_Node* N) {
      return std::vector<Byte>(N->KeyData(), N->KeyData() + ListKeyLen);
    };
    const auto Linked = [&](TDA_Node* N) {
      if (auto It = ByKey.find(KeyOf(N)); It != ByKey.end() && !It->second) It->second = N;
    };
    for (TDA_Node* N : M) Linked(N);
    const auto InsertAfter = [&](TDA_Node* N, TDA_Node* After) {
      Unpark(N);
      M.insert(After ? std::find(M.begin(), M.end(), After) + 1 : M.begin(), N);
      BroughtBack.insert(N);
      Linked(N);
    };
    const auto Follow = [&](auto& Self, TDA_Node* S) -> void {
      for (;;) {
        auto It = std::find_if(Waiting.begin(), Waiting.end(),
                               [&](TDA_Node* W) { return Notes[W] == KeyOf(S); });
        if (It == Waiting.end()) return;
        TDA_Node* W = *It;
        InsertAfter(W, S);
        Self(Self, W);
      }
    };
    for (TDA_Node* N : Due) {
      if (!EditedNotes.count(N)) continue;  // went in with a row it followed (below)
      const std::vector<Byte> After = EditedNotes[N];
      if (!PendingEdit(L, N)) {
        EditedNotes.erase(N);
        continue;
      }
      if (AskedAtEnd.count(N) && !AskedAtEnd[N]) {
        ASSERT_FALSE(HasRF(N->RowFlags, rfGoneOnServer));
        continue;
      }
      EditedNotes.erase(N);
      ASSERT_TRUE(HasRF(N->RowFlags, rfGoneOnServer));
      ASSERT_FALSE(HasRF(N->RowFlags, rfNeedServerSync));
      TDA_Node* Before = After.empty() ? nullptr : ByKey[After];
      // First in a list not holding the first row: right before the first of the rows listed
      // after it, last at once when none is listed.
      const bool HasAfter = KeptAfter.count(N) != 0;
      if (HasAfter) {
        Before = M.empty() ? nullptr : M.back();
        for (std::size_t i = 0; i < M.size(); ++i)
          if (KeptAfter[N].count(KeyOf(M[i]))) {
            Before = i == 0 ? nullptr : M[i - 1];
            ++KeptLinkedBefore;
            break;
          }
      }
      // First (no row before it listed ahead of it), with rows read upwards standing before the
      // rows read downwards: it goes in at the beginning, ahead of them, as a row read upwards
      // does. The edits due here that followed it (and those that followed them) go in with it,
      // each with the rows waiting for it, in the order they wait.
      if (!Before && (After.empty() || HasAfter) && L.BofRef().Pos != 0) {
        std::vector<TDA_Node*> Behind{N};
        for (std::size_t i = 0; i < Behind.size(); ++i) {
          const std::vector<Byte> Key = KeyOf(Behind[i]);
          for (TDA_Node* E : Due) {
            if (E == N || !EditedNotes.count(E) || EditedNotes[E] != Key) continue;
            if (!PendingEdit(L, E) || KeptAfter.count(E) || (AskedAtEnd.count(E) && !AskedAtEnd[E]))
              continue;
            EditedNotes.erase(E);
            Notes[E] = Key;
            GoneNote.insert(E);
            Waiting.push_back(E);
            Behind.push_back(E);
          }
        }
        std::vector<TDA_Node*> Chain{N};
        const auto Collect = [&](auto& Self, TDA_Node* X) -> void {
          for (TDA_Node* W : std::vector<TDA_Node*>(Waiting))
            if (Notes[W] == KeyOf(X) && std::find(Chain.begin(), Chain.end(), W) == Chain.end()) {
              Chain.push_back(W);
              Self(Self, W);
            }
        };
        Collect(Collect, N);
        for (TDA_Node* X : Chain) {
          if (X != N) Unpark(X);
          BroughtBack.insert(X);
        }
        Unpark(N);
        M.insert(M.begin(), Chain.begin(), Chain.end());
        for (TDA_Node* X : Chain) Linked(X);
        ++EditedPlaced;
        continue;
      }
      // Put in its place in the rows read from the top; a row read from the bottom meanwhile
      // (before the first row) leaves it to go last.
      const bool Fits = (After.empty() || Before || HasAfter) &&
                        ((M.empty() ? !Before : M.back() == Before) ||
                         (Before ? HasRF(Before->RowFlags, rfPos) : L.BofRef().Pos == 0));
      if (Fits) {
        InsertAfter(N, Before);
        Follow(Follow, N);
        ++EditedPlaced;
      } else {
        Notes[N] = After;
        GoneNote.insert(N);
        Waiting.push_back(N);
        ++EditedWaited;
      }
    }
  }
  // A look-up of a waiting row's key (a bookmark, a Locate on the key) fetches on until the row
  // is linked in its place, then finds it there.
  void LookUpWaiting() {
    std::vector<TDA_Node*> New;
    for (TDA_Node* N : Waiting)
      if (!IsGone(N)) New.push_back(N);
    if (New.empty()) return;
    TDA_Node* W = New[static_cast<std::size_t>(R(static_cast<Integer>(New.size())))];
    Byte K[ListKeyLen];
    std::memcpy(K, W->KeyData(), ListKeyLen);
    TDA_NodeRef Ref;
    const bool Found = L.LookupNode(K, true, Ref);
    ++WaitingLookups;
    if (IsWaiting(W)) return;  // the fetch gave up on rows that never came (a hundred passed by)
    ASSERT_NE(std::find(M.begin(), M.end(), W), M.end());
    ASSERT_TRUE(Found);
    ASSERT_TRUE(SameKey(Ref.Node->KeyData(), K));
    ASSERT_NE(std::find(M.begin(), M.end(), Ref.Node), M.end());
    if (std::count_if(M.begin(), M.end(), [&](TDA_Node* N) { return SameKey(N->KeyData(), K); }) ==
        1)
      ASSERT_EQ(Ref.Node, W);
  }
  // The filter asks about every row again, the waiting ones too (linked later, they show as
  // the filter said); the parked rows the handler wants back come back at the end, and the
  // rows waiting for them follow them; the waiting rows go on waiting.
  void RefreshFilter() {
    TDA_Node* const From = L.CurRef().Node;
    std::map<TDA_Node*, bool> Said;
    L.FOnGetRecordIsFiltered = TDA_NodeBooleanEvent([&](TDA_NodeList*, TDA_Node* N, bool& Fil) {
      ASSERT_FALSE(Said.count(N));
      Fil = R(4) == 0;
      Said[N] = Fil;
    });
    std::map<TDA_Node*, bool> Asked;
    L.FOnGetRestoreInsertedRecord =
        TDA_NodeBooleanEvent([&](TDA_NodeList* S, TDA_Node* N, bool& Result) {
          // A settle that fetches to the end of the rows asks about the edited rows it finds
          // gone there.
          if (S->FAskingGone) {
            ASSERT_FALSE(AskedAtEnd.count(N));
            Result = R(4) != 0;
            AskedAtEnd[N] = Result;
            return;
          }
          ASSERT_FALSE(Asked.count(N));
          ASSERT_FALSE(IsWaiting(N));
          Result = R(3) == 0;
          Asked[N] = Result;
          SettleAside(N, Result);
        });
    const std::vector<TDA_Node*> Parked = P;
    const std::vector<TDA_Node*> Shown = M;
    L.RefreshFilteredRows();
    L.FOnGetRecordIsFiltered = TDA_NodeBooleanEvent();
    L.FOnGetRestoreInsertedRecord = TDA_NodeBooleanEvent();
    for (TDA_Node* N : Shown) ASSERT_EQ(Said.count(N), 1u);
    for (TDA_Node* W : Waiting) ASSERT_EQ(Said.count(W), 1u);
    for (auto& [N, F] : Said) ASSERT_EQ(Fil(N), F);
    // The rows the handler wanted back, at the end in chain order, each followed by its own.
    std::vector<TDA_Node*> Back;
    for (TDA_Node* N : Parked)
      if (Asked.count(N) && Asked[N]) Back.push_back(N);
    for (TDA_Node* N : Back) LinkWaiting(N);
    for (TDA_Node* N : Back) FollowedLater += Follow(N);
    // The current row settles from where it stood (the settle may fetch on: the rows fetched
    // come after it). One on the end steps onto the first row linked behind it.
    if (From != L.EofNode()) {
      ASSERT_EQ(Index(L.CurRef().Node), ExpectMove(Index(From), 0));
    }
  }
  static bool NewNotApplied(const TDA_Node* N) {
    return HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfApplied);
  }

  // A refresh: the rows go, those worth keeping to the front of the stored chain in list
  // order; then, when asked, the cached rows the handler wants back return at the end, except
  // that a pending new row that followed a row waits for the fetch to bring that row: right
  // after it when the fetch brings it (now, or by a later step while the fetch is left open),
  // last when a fetch reaches the end first. The fetch may stay open: rows then wait while
  // every other step runs. A read from the bottom brings every row back at once, at the end
  // (the found-gone rows after the others, each followed by the new rows that followed it), and
  // leaves the fetch from the bottom open; one from the middle brings the others back at once,
  // and the found-gone rows wait for their place, followed by the new rows that followed them.
  void Refresh(bool StoreRecords, bool Restore, TDA_RefineZone Zone = rzTop) {
    const bool Store =
        StoreRecords || L.GetUpdatesPending() || L.FCheckSelected || L.FCheckConflicts;
    std::vector<TDA_Node*> Kept;
    if (Store)
      for (TDA_Node* N : M)
        if ((N->RowFlags & ~StoredClears) != 0) Kept.push_back(N);
    // A found-gone row notes the row before it (none: it was first), and so does a row with a
    // pending edit no read found gone.
    if (Store && (L.FCachedEditCount > 0 || L.FCachedDeleteCount > 0))
      for (std::size_t i = 0; i < M.size(); ++i) {
        if (!HasRF(M[i]->RowFlags, rfGoneOnServer) && !PendingEdit(L, M[i])) continue;
        std::vector<Byte> Before;
        KeptAfter.erase(M[i]);
        if (i > 0) {
          Before.assign(M[i - 1]->KeyData(), M[i - 1]->KeyData() + ListKeyLen);
        } else if (!L.FBufferHasBof) {
          // First in a list not holding the first row: it follows no row; it notes its own key
          // and the rows after it.
          Before.assign(M[0]->KeyData(), M[0]->KeyData() + ListKeyLen);
          std::set<std::vector<Byte>> Later;
          for (std::size_t k = 1; k < M.size(); ++k)
            Later.emplace(M[k]->KeyData(), M[k]->KeyData() + ListKeyLen);
          if (!Later.empty()) KeptAfter[M[0]] = std::move(Later);
        }
        if (HasRF(M[i]->RowFlags, rfGoneOnServer)) {
          Notes[M[i]] = Before;
          GoneNote.insert(M[i]);
        } else if (PendingEdit(L, M[i])) {
          EditedNotes[M[i]] = Before;
        }
      }
    // An applied new row notes its place aside (AsideNotes); first in a list not holding the
    // first row, it notes none.
    if (Store)
      for (std::size_t i = 0; i < M.size(); ++i) {
        if (!AppliedNew(M[i])) continue;
        if (i > 0)
          AsideNotes[M[i]] = {
              std::vector<Byte>(M[i - 1]->KeyData(), M[i - 1]->KeyData() + ListKeyLen), false};
        else if (L.FBufferHasBof)
          AsideNotes[M[i]] = {{}, true};
      }
    // A pending new row is noted as one even when a read found it gone: it waits as a new row.
    if (Store)
      for (std::size_t i = 1; i < M.size(); ++i)
        if (NewNotApplied(M[i])) {
          Notes[M[i]].assign(M[i - 1]->KeyData(), M[i - 1]->KeyData() + ListKeyLen);
          GoneNote.erase(M[i]);
          FirstNew.erase(M[i]);
        }
    // One first in a list holding the first row is noted as first.
    if (Store && !M.empty() && NewNotApplied(M[0]) && L.FBufferHasBof) {
      Notes[M[0]].clear();
      GoneNote.erase(M[0]);
      FirstNew.insert(M[0]);
    }
    // A new row first in a list that does not hold the first row waits for the end of the rows,
    // and notes the server rows after it, to come right before the first of them read again.
    // With no server row after it, it comes back at once.
    if (Store && !M.empty() && NewNotApplied(M[0]) && !L.FBufferHasBof) {
      std::set<std::vector<Byte>> Later;
      for (std::size_t i = 1; i < M.size(); ++i)
        if (!NewNotApplied(M[i])) Later.emplace(M[i]->KeyData(), M[i]->KeyData() + ListKeyLen);
      if (!Later.empty()) {
        Notes[M[0]].clear();
        GoneNote.erase(M[0]);
        RowsAfter[M[0]] = std::move(Later);
      }
    }
    // New rows after the last server row wait for the end of the rows (an empty note), when the
    // rows were read to their end: while the fetch is open a row may follow them yet.
    if (Store && L.FBufferHasEof) {
      std::size_t T = M.size();
      while (T > 0 && NewNotApplied(M[T - 1])) --T;
      // With no server row before them in a list not holding the first row, they stand after
      // every server row all the same. The first of them is noted as a new row even when a read
      // found it gone (the rows after it are, above), and waits as one.
      if ((T > 0 || !L.FBufferHasBof) && T < M.size()) {
        Notes[M[T]].clear();
        GoneNote.erase(M[T]);
      }
    }
    L.RemoveRecords(StoreRecords, false, false);
    M.clear();
    if (Store) {
      P.insert(P.begin(), Kept.begin(), Kept.end());
      for (TDA_Node* N : Kept) BroughtBack.erase(N);
    } else {
      P.clear();
      Notes.clear();
      RowsAfter.clear();
      KeptAfter.clear();
      GoneNote.clear();
      FirstNew.clear();
      EditedNotes.clear();
      AsideNotes.clear();
      Waiting.clear();
      BroughtBack.clear();
    }
    // Rows taken away without a read keep waiting, parked, as they were.
    if (!Restore) return;
    // A read that starts again asks about every parked row afresh.
    Waiting.clear();
    TopRead = Zone == rzTop || Zone == rzMid;
    MidRead = Zone == rzMid;
    BottomRead = Zone == rzBot;
    BottomDue = false;
    // Asked first about the new rows and the edited ones (an edited row is brought back at once
    // when the handler says its row is not among the server's), then, of the rows left parked,
    // about each found-gone row with a note (it waits; refused, it loses its note).
    std::map<TDA_Node*, bool> Asked, AskedGone;
    L.FOnGetRestoreInsertedRecord =
        TDA_NodeBooleanEvent([&](TDA_NodeList* S, TDA_Node* N, bool& Result) {
          auto& A = S->FAskingGone ? AskedGone : Asked;
          ASSERT_FALSE(A.count(N));
          // Mostly yes for a new row and for a found-gone row asked as one: the rows that wait
          // for their place; mostly no for a found-gone row asked as an edited one.
          const bool Gone = HasRF(N->RowFlags, rfGoneOnServer);
          Result = S->FAskingGone || NewNotApplied(N) ? R(4) != 0 : R(Gone ? 4 : 2) == 0;
          A[N] = Result;
          if (!S->FAskingGone) SettleAside(N, Result);
        });
    L.AfterExecute(Zone);
    L.FOnGetRestoreInsertedRecord = TDA_NodeBooleanEvent();
    const bool FromTop = Zone == rzTop;
    // Read from the bottom or the middle, a new row that followed a found-gone row (or a new row
    // that did) waits for it, unless that row came back at once as an edited row: the keys they
    // follow.
    std::set<std::vector<Byte>> AfterGone;
    if (Zone == rzBot || Zone == rzMid)
      for (TDA_Node* N : P)
        if (IsGone(N)) AfterGone.emplace(N->KeyData(), N->KeyData() + ListKeyLen);
    // Read from the bottom, a parked edit is placed as a found-gone row is (PlaceAbove): the new
    // rows that followed it wait for it as well.
    if (Zone == rzBot)
      for (TDA_Node* N : P)
        if (EditedNotes.count(N) && PendingEdit(L, N))
          AfterGone.emplace(N->KeyData(), N->KeyData() + ListKeyLen);
    std::vector<TDA_Node*> AtOnce;
    for (TDA_Node* N : P) {
      if (!Asked.count(N) || !Asked[N]) continue;
      // First of all, read from the top: back at once.
      const bool New = NewNotApplied(N) && Notes.count(N) && !IsGone(N) &&
                       !(FromTop && FirstNew.count(N));
      const bool BehindGone = New && AfterGone.count(Notes[N]) != 0;
      // Read from the bottom, one that followed a row waits for it as well.
      if (New && (FromTop || Zone == rzMid || BehindGone ||
                  (Zone == rzBot && (!Notes[N].empty() || FirstNew.count(N))))) {
        Waiting.push_back(N);
        if (!FromTop) AfterGone.emplace(N->KeyData(), N->KeyData() + ListKeyLen);
        if (Zone == rzMid && BehindGone) ++MidBehindGone;
        continue;
      }
      if (IsGone(N) || EditedNotes.count(N))
        AfterGone.erase(std::vector<Byte>(N->KeyData(), N->KeyData() + ListKeyLen));
      AtOnce.push_back(N);
    }
    Waited += static_cast<Integer>(Waiting.size());
    for (TDA_Node* N : AtOnce) LinkWaiting(N);
    for (TDA_Node* N : AtOnce) Follow(N);
    const auto GoneParked = static_cast<std::size_t>(
        std::count_if(P.begin(), P.end(), [&](TDA_Node* N) { return IsGone(N); }));
    ASSERT_EQ(AskedGone.size(), GoneParked) << "only found-gone rows with a note are asked as such";
    for (TDA_Node* N : std::vector<TDA_Node*>(P)) {
      if (!IsGone(N)) continue;
      ASSERT_EQ(AskedGone.count(N), 1u);
      if (AskedGone[N]) {
        Waiting.push_back(N);
        ++GoneWaited;
      } else if (!HasRF(N->RowFlags, rfGoneOnServer) || !HasRF(N->RowFlags, rfEdited)) {
        // A row kept for its edit keeps its note for the read under its own master row.
        Notes.erase(N);
        GoneNote.erase(N);
      }
    }
    if (Zone == rzBot) {
      // A new row that followed a row waits for it (behind a found-gone row, for that row); the
      // found-gone rows (and the parked edited rows) wait for the row they followed to come from
      // the bottom (PlaceAbove).
      BottomEdited.clear();
      for (TDA_Node* N : P)
        if (EditedNotes.count(N)) BottomEdited.insert(N);
      BottomDue = !EditedNotes.empty() || std::any_of(Waiting.begin(), Waiting.end(),
                                                      [&](TDA_Node* W) { return IsGone(W); });
      ASSERT_FALSE(L.FBufferHasBof);
      ASSERT_TRUE(L.FBufferHasEof);
      // The rows before come from the bottom, with later steps or a move that needs them.
      if (R(2)) EndFetch(false);
      return;
    }
    if (Zone == rzMid) {
      // Read from the middle, both ways open: the found-gone rows wait for the rows read on
      // from the middle downwards (the row before each, or the end of the rows).
      ASSERT_FALSE(L.FBufferHasBof);
      ASSERT_FALSE(L.FBufferHasEof);
      if (R(3) == 0) EndFetch(false);
      return;
    }
    // A found-gone row that was first does not come back as the read starts: it waits for the
    // first row the server brings and goes in ahead of it (FollowGone), or stays parked for the
    // fetch to take in when that row is its own; with no row, it goes last at the end.
    ASSERT_TRUE(L.FBufferHasBof);
    ASSERT_FALSE(L.FBufferHasEof);
    // The fetch goes on part-way: the rows beyond come with later steps, mostly while rows wait.
    const bool Open = Waiting.empty() ? R(4) == 0 : R(4) != 0;
    if (!Open) {
      // The end of the rows reached: the rows waiting go last, the edited rows not read again
      // are found gone.
      const bool EditedDue = std::any_of(P.begin(), P.end(), [&](TDA_Node* N) { return EditedNotes.count(N) != 0; });
      if (!Waiting.empty() || EditedDue) EndFetch(true);
      L.FBufferHasEof = true;
    }
  }

  // The server sends a row again: a key of a stored row, of a posted insert, of the row a
  // waiting row followed, or a new one. A key a posted insert has (new or old) is in the list
  // already; so is, read from the top, the key a waiting row is parked by (the server's row
  // under a new row's key is passed by); else the first stored row with it comes back; else a
  // new row. Read from the top, the rows waiting for it follow it; read from the bottom, every
  // waiting row goes last first.
  void ServerRow(bool Asc, bool ForWaiting = false) {
    Byte K[ListKeyLen];
    const Integer Kind = ForWaiting && R(2) ? 4 + R(2) : R(Waiting.empty() ? 4 : 6);
    const TDA_NodeIndexList& PI = L.PIList();
    // The server brings each of its rows once in a read: not the row a waiting row followed
    // when that row is listed already (brought by this read; a found-gone row waiting for it goes
    // in behind it as the next row arrives).
    std::vector<TDA_Node*> Noted;
    for (TDA_Node* W : Waiting)
      if (!Notes[W].empty() && std::none_of(M.begin(), M.end(), [&](const TDA_Node* N) {
            return SameKey(N->KeyData(), Notes[W].data());
          }))
        Noted.push_back(W);
    if (Kind == 4 && !Noted.empty()) {
      std::memcpy(
          K, Notes[Noted[static_cast<std::size_t>(R(static_cast<Integer>(Noted.size())))]].data(),
          ListKeyLen);
    } else if (Kind >= 4 && !Waiting.empty()) {
      // A waiting row's own key: a new row's is passed by, a found-gone row's row is on the
      // server again.
      std::memcpy(
          K,
          ParkedKeyOf(Waiting[static_cast<std::size_t>(R(static_cast<Integer>(Waiting.size())))]),
          ListKeyLen);
    } else if (Kind == 0 && !P.empty()) {
      std::memcpy(K, ParkedKeyOf(P[static_cast<std::size_t>(R(static_cast<Integer>(P.size())))]),
                  ListKeyLen);
    } else if (Kind == 1 && PI.Head) {
      const TDA_Node* N = PI.Head->Node;
      std::memcpy(K, N->OldKeyData() && R(2) ? N->OldKeyData() : N->KeyData(), ListKeyLen);
    } else {
      std::memcpy(K, &NextKey, ListKeyLen);
      ++NextKey;
    }
    const auto Has = [&](const TDA_Node* N) {
      return SameKey(N->KeyData(), K) || (N->OldKeyData() && SameKey(N->OldKeyData(), K));
    };
    bool Posted = false;
    for (const TDA_NodeIndexItem* It = PI.Head; It; It = It->Next) Posted = Posted || Has(It->Node);
    // The waiting rows linked first: read from the top, the found-gone rows that followed the
    // last row (with the new rows that followed them); from the bottom, every new row. The new
    // rows are filed with the posted rows as they are linked, the found-gone rows are not.
    {
      const std::vector<TDA_Node*> Before = M;
      // A row waiting as a found-gone row is linked as one, also when its gone mark went while it
      // waited: it is not filed with the posted rows, and a server row under its key is listed.
      std::set<TDA_Node*> GoneWaiting;
      for (TDA_Node* W : Waiting)
        if (IsGone(W)) GoneWaiting.insert(W);
      // Read from the middle (the rows above not read to their beginning), the new rows behind
      // a waiting found-gone row wait on for it; before the end is in the buffer, every new row
      // waits for it.
      if (Asc)
        FollowGone(K);
      else if (BottomDue)
        PlaceAbove(K);
      if (Asc) LinkBefore(K);
      if (!Asc && L.FBufferHasEof && !MidRead && !BottomRead)
        LinkAllWaiting(false, !L.FBufferHasBof);
      for (TDA_Node* N : M)
        if (std::find(Before.begin(), Before.end(), N) == Before.end() &&
            !HasRF(N->RowFlags, rfGoneOnServer) && !GoneWaiting.count(N))
          Posted = Posted || Has(N);
    }
    TDA_Node* Expect = nullptr;
    bool Waits = false;
    for (TDA_Node* S : P)
      if (SameKey(ParkedKeyOf(S), K)) {
        if (IsWaiting(S) && !IsGone(S)) {
          Waits = true;
        } else if (!Expect) {
          Expect = S;
        }
      }
    TDA_Node* N = L.AfterFetchCursorRow(K, false, Asc);
    if (Posted) {
      ASSERT_EQ(N, nullptr);
      ++PostedFound;
      return;
    }
    if (Waits && !Expect) {
      ASSERT_EQ(N, nullptr);
      ++PassedByWaiting;
      return;
    }
    ASSERT_NE(N, nullptr);
    // Read upwards from a window, a waiting found-gone row whose key comes back above the
    // window's start is taken in there, the rows that waited for it (found-gone rows too) right
    // after it.
    bool GoneAbove = false;
    if (Expect) {
      ASSERT_EQ(N, Expect);
      ++StoredFound;
      if (IsWaiting(N) && IsGone(N)) ++GoneTaken;
      GoneAbove = !Asc && MidRead && !L.FBufferHasBof && IsWaiting(N) && IsGone(N);
      Unpark(N);
    } else {
      ASSERT_EQ(std::find(P.begin(), P.end(), N), P.end());
      ASSERT_EQ(std::find(M.begin(), M.end(), N), M.end());
    }
    if (Asc) {
      M.push_back(N);
      FollowedLater += Follow(N);
    } else {
      M.insert(M.begin(), N);
      if (GoneAbove)
        FollowGoneAbove(N);
      else if (MidRead || BottomRead)
        FollowAbove(N);
    }
  }

  // The rows that waited for a found-gone row taken in above a window's start, and those that
  // waited for them, found-gone or new, in the order they wait, each before the rows behind it.
  void FollowGoneAbove(TDA_Node* Taken) {
    std::vector<TDA_Node*> Chain;
    const auto Collect = [&](auto& Self, const TDA_Node* R) -> void {
      const std::vector<TDA_Node*> Order = Waiting;
      for (TDA_Node* W : Order)
        if (W != Taken && !Notes[W].empty() && SameKey(Notes[W].data(), R->KeyData()) &&
            std::find(Chain.begin(), Chain.end(), W) == Chain.end()) {
          Chain.push_back(W);
          Self(Self, W);
        }
    };
    Collect(Collect, Taken);
    for (TDA_Node* W : Chain) {
      Unpark(W);
      BroughtBack.insert(W);
    }
    M.insert(M.begin() + 1, Chain.begin(), Chain.end());
    FollowedLater += static_cast<Integer>(Chain.size());
  }

  // Read upwards from a window: the new rows waiting for the row just linked (and those waiting
  // for them) come right after it, as Follow links them behind a row read downwards.
  void FollowAbove(TDA_Node* Before) {
    std::vector<TDA_Node*> Chain;
    for (TDA_Node* A = Before; A;) {
      auto It = std::find_if(Waiting.begin(), Waiting.end(), [&](TDA_Node* W) {
        return !IsGone(W) && !Notes[W].empty() && SameKey(Notes[W].data(), A->KeyData()) &&
               std::find(Chain.begin(), Chain.end(), W) == Chain.end();
      });
      if (It == Waiting.end()) break;
      A = *It;
      Chain.push_back(A);
    }
    for (TDA_Node* W : Chain) {
      Unpark(W);
      BroughtBack.insert(W);
    }
    M.insert(M.begin() + 1, Chain.begin(), Chain.end());
    FollowedLater += static_cast<Integer>(Chain.size());
  }

  // A key change the way the dataset writes one: the old key kept first (when asked and not
  // kept yet), the new key written, the old one dropped when the row has its old key again.
  void ChangeKey(TDA_Node* N) {
    const bool Preserve = R(2);
    if (Preserve && !N->OldKeyData()) {
      Byte* Old = static_cast<Byte*>(std::malloc(ListKeyLen));
      std::memcpy(Old, N->KeyData(), ListKeyLen);
      N->Extra().OldKeyData = Old;
    }
    Byte K[ListKeyLen];
    if (N->OldKeyData() && R(3) == 0) {
      std::memcpy(K, N->OldKeyData(), ListKeyLen);
    } else {
      std::memcpy(K, &NextKey, ListKeyLen);
      ++NextKey;
    }
    L.SetNodeKey(N, K, ListKeyLen);
    if (Byte* Old = N->OldKeyData(); Old && SameKey(Old, N->KeyData())) {
      std::free(Old);
      N->Extra().OldKeyData = nullptr;
      N->DropExtraIfEmpty();
    }
  }

  void Step() {
    // A commit or a rollback ends what the apply wrote, the change since with it.
    std::erase_if(AppliedNewChanged, [](TDA_Node* N) { return !HasRF(N->RowFlags, rfApplied); });
    if (!Waiting.empty() && !L.FBufferHasEof) ++StepsWhileWaiting;
    // While rows wait, the fetch goes on more often than other steps draw it.
    const bool Open = !Waiting.empty() && !L.FBufferHasEof;
    switch (Open && R(4) == 0 ? 25 + R(2) : R(28)) {
      case 27: {
        // A read of an edited row finds nothing on the server: the row is kept for its edit,
        // found gone.
        std::vector<TDA_Node*> Edited;
        for (TDA_Node* N : M)
          if (HasRF(N->RowFlags, rfEdited) && !HasRF(N->RowFlags, rfInserted)) Edited.push_back(N);
        if (!Edited.empty())
          Edited[static_cast<std::size_t>(R(static_cast<Integer>(Edited.size())))]->RowFlags |=
              RF(rfGoneOnServer);
        break;
      }
      case 20: {
        // A new row right after a found-gone row is rare and its place differs by where the read
        // starts: then the bottom and the middle are drawn as often as the top.
        bool NewAfterGone = false;
        for (std::size_t i = 1; i < M.size(); ++i)
          NewAfterGone = NewAfterGone ||
                         (HasRF(M[i - 1]->RowFlags, rfGoneOnServer) && NewNotApplied(M[i]));
        const Integer Z = R(NewAfterGone ? 3 : 8);
        Refresh(R(2), true, Z == 0 ? rzBot : Z == 1 ? rzMid : rzTop);
        break;
      }
      case 21:
      case 22: ServerRow(R(3) != 0); break;
      case 25:
        // The fetch from the top goes on: a row, or the end of the rows.
        if (!L.FBufferHasEof && R(6) == 0)
          EndFetch(true);
        else
          ServerRow(true, true);
        break;
      case 26:
        if (!Waiting.empty() && !L.FBufferHasEof && R(3) != 0) {
          LookUpWaiting();
        } else {
          RefreshFilter();
        }
        break;
      case 23:
        if (TDA_Node* N = AnyNodeOrStored()) ChangeKey(N);
        break;
      case 24:
        if (R(2)) {
          if (TDA_Node* N = AnyNode()) {
            L.StoreNode(N);
            M.erase(std::find(M.begin(), M.end(), N));
            P.insert(P.begin(), N);
            BroughtBack.erase(N);
          }
        } else if (!P.empty()) {
          TDA_Node* N = P[static_cast<std::size_t>(R(static_cast<Integer>(P.size())))];
          L.DeleteNode(N);
          Unpark(N);
        }
        break;
      case 0:
      case 1:
      case 2: Fetch(R(3) != 0); break;
      case 3: {
        const Integer From = Index(L.CurRef().Node);
        L.CurrentInsert();
        TDA_Node* N = L.CurRef().Node;
        Byte K[ListKeyLen];
        std::memcpy(K, &NextKey, ListKeyLen);
        L.SetNodeKey(N, K, ListKeyLen);
        ++NextKey;
        const Integer At = From < 0 ? (M.empty() ? 0 : 0) : From;
        M.insert(M.begin() + std::min<Integer>(At, static_cast<Integer>(M.size())), N);
        // Posted into the cache, as the dataset posts a new row: a pending insert that a
        // refresh parks and that then waits for its place.
        if (R(2)) L.PostUpdate(N, rfInserted);
        break;
      }
      case 4: {
        TDA_Node* N = AnyNode();
        if (!N) break;
        const bool CurOn = L.CurRef().Node == N;
        const Integer i = Index(N);
        L.DeleteNode(N);
        M.erase(M.begin() + i);
        if (CurOn) {
          // The current row becomes the one that followed, or the last row.
          const Integer Expect =
              i < static_cast<Integer>(M.size()) ? i : static_cast<Integer>(M.size()) - 1;
          ASSERT_EQ(Index(L.CurRef().Node), Expect < 0 ? static_cast<Integer>(M.size()) : Expect);
        }
        break;
      }
      case 5:
      case 6: {
        const Integer By = R(7) - 3;
        const Integer From = Index(L.CurRef().Node);
        L.CurrentMoveBy(By);
        // In an empty list both sentinels mean the same; a move ends on the end.
        if (M.empty()) {
          ASSERT_TRUE(L.CurBof() && L.CurEof());
          break;
        }
        ASSERT_EQ(Index(L.CurRef().Node), ExpectMove(From, By))
            << "move " << By << " from " << From << " n=" << M.size() << " bof=" << L.BofRef().Pos
            << " cur=" << L.CurRef().Pos << " hid=" << L.BofRef().DelCnt << L.BofRef().FilCnt
            << L.EofRef().DelCnt << L.EofRef().FilCnt << " vis0=" << (M.empty() ? -1 : Vis(M[0]));
        break;
      }
      case 7: {
        const Integer P = L.BofRef().Pos + R(static_cast<Integer>(M.size()) + 2);
        L.SetBufferPos(P);
        break;
      }
      case 8:
        if (TDA_Node* N = AnyNode()) L.ToggleFilteredFlag(N);
        break;
      case 9: {
        // By the row it stood on: the settle may fetch rows before it.
        TDA_Node* const From = L.CurRef().Node;
        if (R(2))
          L.SetFiltered(!L.Filtered());
        else
          L.SetFilterDel(!L.FilterDel());
        ASSERT_EQ(Index(L.CurRef().Node), ExpectMove(Index(From), 0));
        break;
      }
      case 10: {
        if (TDA_Node* N = AnyNode()) {
          const bool Was = HasRF(N->RowFlags, rfSelected);
          ASSERT_EQ(L.SetNodeSelected(N, !Was), true);
          ASSERT_EQ(HasRF(N->RowFlags, rfSelected), !Was);
        }
        if (R(4) == 0) {
          const Integer a = 1 + R(std::max<Integer>(1, static_cast<Integer>(M.size()))),
                        b = 1 + R(std::max<Integer>(1, static_cast<Integer>(M.size())));
          L.SelectRange(a, b, true, true);
          // Rows are numbered as the list shows them: from the beginning's number, shown
          // rows only; a hidden row is in no range.
          Integer Row = L.GetBofRowNum();
          for (std::size_t i = 0; i < M.size(); ++i) {
            if (Vis(M[i])) ++Row;
            ASSERT_EQ(HasRF(M[i]->RowFlags, rfSelected),
                      Vis(M[i]) && Row >= std::min(a, b) && Row <= std::max(a, b));
          }
        }
        break;
      }
      case 11: {
        if (TDA_Node* N = AnyNodeOrStored()) {
          const bool Ins = HasRF(N->RowFlags, rfInserted);
          L.InvalidateNode(N, false, true);
          L.InvalidateNodes(false, false);
          if (!Ins) {
            ASSERT_TRUE(HasRF(N->RowFlags, rfNeedServerSync));
          }
        }
        break;
      }
      case 12:
      case 13: {
        TDA_Node* N = AnyNode();
        if (!N) break;
        const TDA_RowFlags Kind = R(3) == 0 ? rfInserted : R(2) ? rfEdited : rfDeleted;
        // An applied new row is a row of the server: its delete is cached for the next apply.
        if (Kind == rfDeleted && HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfApplied)) {
          EXPECT_THROW(L.PostUpdate(N, Kind), Exception);
        } else {
          const bool WasAppliedNew = HasRF(N->RowFlags, rfInserted) &&
                                     HasRF(N->RowFlags, rfApplied) &&
                                     !HasRF(N->RowFlags, rfDeleted);
          L.PostUpdate(N, Kind);
          if (WasAppliedNew) AppliedNewChanged.insert(N);
        }
        break;
      }
      case 14: {
        TDA_Node* N = AnyNodeOrStored();
        if (!N) break;
        if (HasRF(N->RowFlags, rfInserted)) {
          EXPECT_THROW(L.RevertNode(N, true), Exception);
        } else {
          // A found-gone row whose edit is taken back is read once more at its next visit (the
          // gone mark becomes a read mark); one whose delete is taken back stays edited and gone.
          const TDA_RowFlagSet F = N->RowFlags;
          L.RevertNode(N, true);
          if (HasRF(F, rfGoneOnServer) && !HasRF(F, rfApplied)) {
            const bool EditTaken = HasRF(F, rfEdited) && !HasRF(F, rfDeleted);
            ASSERT_EQ(HasRF(N->RowFlags, rfGoneOnServer), !EditTaken);
            if (EditTaken) ASSERT_TRUE(HasRF(N->RowFlags, rfNeedServerSync));
          }
        }
        break;
      }
      case 15: {
        // Apply: the handler answers from a script; a handler that never stops asking to
        // retry makes the row fail and the walk report it.
        bool Endless = R(6) == 0;
        std::map<TDA_Node*, TDA_UpdateAction> Final;
        Integer Calls = 0;
        L.FOnApplyUpdate =
            TDA_ApplyUpdateEvent([&](TDA_NodeList*, TDA_Node* N, TDA_UpdateAction& A) {
              ++Calls;
              ASSERT_LE(Calls, 10000);
              if (Endless) {
                A = R(2) ? uacRetry : uacIgnore;
                Final[N] = uacFail;
                return;
              }
              const Integer k = R(10);
              A = k < 5 ? uacApplied : k < 7 ? uacSkip : k < 8 ? uacFail : uacRetry;
              if (A != uacRetry) Final[N] = A;
            });
        std::map<TDA_Node*, TDA_RowFlagSet> Before;
        for (const auto* Rows : {&M, &P})
          for (TDA_Node* N : *Rows) Before[N] = N->RowFlags;
        bool Pending = false;
        // A row changed again after its apply is written again.
        for (auto& [N, F] : Before)
          if ((HasRF(F, rfEdited) || HasRF(F, rfInserted) || HasRF(F, rfDeleted)) &&
              (!HasRF(F, rfApplied) || L.ChangedAfterApply(N)) && !HasRF(F, rfSkipped))
            Pending = true;
        if (Endless && Pending) {
          EXPECT_THROW(Walk(cupApply), Exception);
        } else {
          ASSERT_EQ(Walk(cupApply), std::vector<TDA_Node*>());
        }
        for (auto& [N, A] : Final) {
          const TDA_RowFlagSet F = Before[N];
          ASSERT_EQ(HasRF(N->RowFlags, rfApplied), A == uacApplied || HasRF(F, rfApplied));
          ASSERT_EQ(HasRF(N->RowFlags, rfSkipped), A == uacSkip || HasRF(F, rfSkipped));
        }
        L.FOnApplyUpdate = TDA_ApplyUpdateEvent();
        break;
      }
      case 16: {
        // Cancel: pending inserts go, edits and deletes are undone.
        std::vector<TDA_Node*> Gone;
        for (const auto* Rows : {&M, &P})
          for (TDA_Node* N : *Rows)
            if (HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfApplied) &&
                !HasRF(N->RowFlags, rfSkipped))
              Gone.push_back(N);
        ASSERT_EQ(Sorted(Walk(cupCancel)), Sorted(Gone));
        break;
      }
      case 17: {
        std::vector<TDA_Node*> Gone;
        for (const auto* Rows : {&M, &P})
          for (TDA_Node* N : *Rows)
            if (HasRF(N->RowFlags, rfApplied) && HasRF(N->RowFlags, rfDeleted))
              Gone.push_back(N);
        // A delete made after an apply and not written yet stays pending after a commit.
        std::vector<TDA_Node*> Committed;
        for (TDA_Node* N : Gone)
          if (!L.ChangedAfterApply(N)) Committed.push_back(N);
        const TDA_CachedUpdatesProcess Kind =
            R(3) == 0 ? cupRollback : R(2) ? cupUnskip : cupCommit;
        // A parked row applied in the transaction goes back to the key the server held it by
        // before (its old key from then on); a row of no change listed under that key is the
        // server's copy of that very row, and the rollback drops it.
        const auto Plain = [](const TDA_Node* N) {
          return !HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfEdited) &&
                 !HasRF(N->RowFlags, rfDeleted);
        };
        std::vector<std::pair<TDA_Node*, std::vector<Byte>>> Listed;
        std::map<TDA_Node*, std::vector<Byte>> ParkedOld;
        if (Kind == cupRollback) {
          for (TDA_Node* N : M)
            if (Plain(N)) Listed.push_back({N, std::vector<Byte>(N->KeyData(), N->KeyData() + ListKeyLen)});
          for (TDA_Node* S : P)
            if (L.AppliedInTransaction(S))
              ParkedOld[S] = S->OldKeyData()
                                 ? std::vector<Byte>(S->OldKeyData(), S->OldKeyData() + ListKeyLen)
                                 : std::vector<Byte>();
        }
        const std::vector<TDA_Node*> Dropped = Walk(Kind);
        // The keys the rollback gave parked rows back.
        std::vector<std::vector<Byte>> KeysBack;
        for (const auto& [S, Old] : ParkedOld)
          if (std::find(P.begin(), P.end(), S) != P.end() && S->OldKeyData() &&
              (Old.empty() || !SameKey(Old.data(), S->OldKeyData())))
            KeysBack.emplace_back(S->OldKeyData(), S->OldKeyData() + ListKeyLen);
        const auto KeyBack = [&](const std::vector<Byte>& K) {
          return std::any_of(KeysBack.begin(), KeysBack.end(),
                             [&](const std::vector<Byte>& B) { return SameKey(B.data(), K.data()); });
        };
        // Unskip keeps every row; a commit drops the applied deletes, a rollback the applied new
        // rows deleted again after their apply, and the server's copies above.
        if (Kind == cupCommit) {
          ASSERT_EQ(Sorted(Dropped), Sorted(Committed));
        } else if (Kind == cupRollback) {
          for (TDA_Node* N : Dropped) {
            if (std::find(Gone.begin(), Gone.end(), N) != Gone.end()) continue;
            const auto It = std::find_if(Listed.begin(), Listed.end(),
                                         [&](const auto& E) { return E.first == N; });
            ASSERT_NE(It, Listed.end());
            ASSERT_TRUE(KeyBack(It->second));
          }
          for (TDA_Node* N : M)
            if (Plain(N)) ASSERT_FALSE(KeyBack(std::vector<Byte>(N->KeyData(), N->KeyData() + ListKeyLen)));
        } else {
          ASSERT_EQ(Dropped, std::vector<TDA_Node*>());
        }
        break;
      }
      case 18: {
        Byte K[ListKeyLen];
        TDA_Node* N = AnyNode();
        if (!N) break;
        std::memcpy(K, N->KeyData(), ListKeyLen);
        TDA_NodeRef Ref;
        ASSERT_TRUE(L.LookupNode(K, true, Ref));
        // Two rows may show one key: a row whose pending key edit took a key the server also
        // holds for another row, listed beside it. Then the look-up finds one of them.
        ASSERT_TRUE(SameKey(Ref.Node->KeyData(), K));
        ASSERT_NE(std::find(M.begin(), M.end(), Ref.Node), M.end());
        const auto Shown = [&](TDA_Node* X) { return SameKey(X->KeyData(), K); };
        if (std::count_if(M.begin(), M.end(), Shown) == 1) ASSERT_EQ(Ref.Node, N);
        const Integer Missing = -5;
        std::memcpy(K, &Missing, ListKeyLen);
        ASSERT_FALSE(L.LookupNode(K, true, Ref));
        ASSERT_EQ(Ref.Pos, InvalidNodePos);
        break;
      }
      default: {
        TDA_Node* const From = L.CurRef().Node;
        L.CurrentMoveBy(0);
        ASSERT_EQ(Index(L.CurRef().Node), ExpectMove(Index(From), 0));
        break;
      }
    }
  }
};

TEST(NodeListModel, RandomStepsAgreeWithTheVectorModel) {
  // Forty seeds from 20261212 by default; MORVELT_MODEL_SEEDS and MORVELT_MODEL_SEED_FROM choose
  // others for a long run.
  const testsupport::TModelSeeds Seeds = testsupport::ModelSeeds(40, 20261212);
  Integer StoredFound = 0, PostedFound = 0, Waited = 0;
  Integer WhileWaiting = 0, FollowedLater = 0, LinkedAtEnd = 0, PassedByWaiting = 0,
          WaitingLookups = 0, GoneWaited = 0, GoneTaken = 0, MidBehindGone = 0, LinkedBefore = 0;
  Integer EditedPlaced = 0, EditedWaited = 0;
  std::vector<unsigned> Runs;
  for (unsigned Run = 0; Run < Seeds.Count; ++Run) Runs.push_back(Seeds.From + Run);
  // Seeds of long runs that once drew a crossing the forty miss: every default run takes them.
  // 51479: a window read upwards takes in a found-gone row, found-gone rows waiting behind it.
  // 9001895: a window read to its end first, a found-gone row waiting behind a parked edit that
  // stood first. 40008917: a rollback drops the listed server copy of a parked row whose key
  // changed after its apply. 101381: a pending new row a read found gone, alone in a list read
  // from the bottom, read again from the top: it waits for the end as a new row.
  if (Seeds.From == 20261212 && Seeds.Count == 40)
    Runs.insert(Runs.end(), {51479u, 9001895u, 40008917u, 101381u});
  for (const unsigned Seed : Runs) {
    TModelTest T(Seed);
    // Half the runs (the odd seeds) keep the position index and key hash from the start, so that
    // every cached update step below also keeps them in step.
    if (Seed % 2) T.L.BuildIndexes();
    for (Integer i = 0; i < 150; ++i) {
      T.Step();
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "seed " << Seed << " step " << i;
        return;
      }
      T.Check("after step");
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "seed " << Seed << " step " << i;
        return;
      }
      if (T.M.size() > 60 && T.R(2)) {
        T.Refresh(false, false);
        if (Seed % 2) T.L.BuildIndexes();
        T.Check("after remove");
      }
    }
    StoredFound += T.StoredFound;
    PostedFound += T.PostedFound;
    Waited += T.Waited;
    WhileWaiting += T.StepsWhileWaiting;
    FollowedLater += T.FollowedLater;
    LinkedAtEnd += T.LinkedAtEnd;
    PassedByWaiting += T.PassedByWaiting;
    WaitingLookups += T.WaitingLookups;
    GoneWaited += T.GoneWaited;
    GoneTaken += T.GoneTaken;
    MidBehindGone += T.MidBehindGone;
    LinkedBefore += T.LinkedBefore;
    EditedPlaced += T.EditedPlaced;
    EditedWaited += T.EditedWaited;
  }
  // The paths below are reached on the forty default seeds; other seeds are checked step by step
  // only.
  if (Seeds.From != 20261212 || Seeds.Count != 40) return;
  // The runs reach both ways a fetched row is known already.
  EXPECT_GT(StoredFound, 40);
  EXPECT_GT(PostedFound, 40);
  // And new rows read back after the row they followed.
  EXPECT_GE(Waited, 5) << Waited;
  // Rows wait while other steps run, and leave the wait every way: after their row fetched by a
  // later step, last at the end of the rows; a server row under a waiting row's key is passed
  // by, and a look-up of a waiting row fetches on to it.
  SCOPED_TRACE(::testing::Message()
               << "waited " << Waited << " steps " << WhileWaiting << " followed " << FollowedLater
               << " at end " << LinkedAtEnd << " passed " << PassedByWaiting << " looked up "
               << WaitingLookups << " gone waited " << GoneWaited << " gone taken " << GoneTaken
               << " behind a found-gone row read from the middle " << MidBehindGone
               << " linked before a row listed after it " << LinkedBefore
               << " edited rows found gone at the end, placed " << EditedPlaced << ", waited "
               << EditedWaited);
  EXPECT_GE(WhileWaiting, 40) << WhileWaiting;
  EXPECT_GE(FollowedLater, 5) << FollowedLater;
  EXPECT_GE(LinkedAtEnd, 10) << LinkedAtEnd;
  EXPECT_GE(PassedByWaiting, 5) << PassedByWaiting;
  EXPECT_GE(WaitingLookups, 5) << WaitingLookups;
  // Found-gone rows wait as well, and a server row under a waiting one's key is taken in its
  // place.
  EXPECT_GE(GoneWaited, 5) << GoneWaited;
  EXPECT_GE(GoneTaken, 1) << GoneTaken;
  // A new row behind a found-gone row waits for it when read from the middle too.
  EXPECT_GE(MidBehindGone, 1) << MidBehindGone;
  // A new row that stood first among rows read from the bottom comes back right before a row
  // that was listed after it.
  EXPECT_GE(LinkedBefore, 1) << LinkedBefore;
  // An edited row a read from the top does not bring is found gone at the end of the rows: put
  // in its place, or waiting for its row with the found-gone rows.
  EXPECT_GE(EditedPlaced, 2) << EditedPlaced;
  EXPECT_GE(EditedWaited, 2) << EditedWaited;
}

TEST(NodeList, FetchPositionsInBothZones) {
  TDA_NodeList L(4);
  for (Integer k = 1; k <= 3; ++k)
    L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, true);
  EXPECT_EQ(L.BofRef().Pos, 0);
  EXPECT_EQ(L.EofRef().Pos, 4);
  TDA_NodeList D(4);
  for (Integer k = 1; k <= 3; ++k)
    D.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, false);
  EXPECT_EQ(D.BofRef().Pos, -3);
  EXPECT_EQ(D.EofRef().Pos, 1);
  EXPECT_EQ(D.MidRef().Node, D.EofNode()->Prev());
  // A key already present is refused with NoDups.
  const Integer Two = 2;
  EXPECT_EQ(D.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&Two), true, true), nullptr);
}

TEST(NodeList, NeedRecordFetchesWhenAMoveReachesTheUnfetchedEnd) {
  TDA_NodeList L(4);
  Integer Next = 1;
  L.FBufferHasEof = false;
  L.FOnNeedRecord = TDA_NeedRecordEvent([&](TDA_NodeList* S, bool Asc, bool& Aborted, Integer) {
    if (Next > 5) {
      Aborted = true;
      S->AfterFetchCursorEof(Asc);
      return;
    }
    S->AfterFetchCursorRow(reinterpret_cast<const Byte*>(&Next), false, Asc);
    ++Next;
  });
  L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&Next), false, true);
  ++Next;
  L.ToggleFilteredFlag(L.BofNode()->Next());  // hidden rows take the general path
  L.SetFiltered(true);
  TDA_NodeRef R = L.CurRef();
  L.IterateNodeRef(R, 3, false, false, true, false);
  EXPECT_EQ(R.Pos, 4);
  EXPECT_GE(L.GetItemCount(), 4);
}

TEST(NodeList, TraceOfAnEmptyListShowsTheTwoSentinels) {
  TDA_NodeList L(4);
  TStringList S;
  L.TraceBufferNodes(true, false, false, &S);
  Integer Start = S.IndexOf(u"Starting trace of nodes:"),
          End = S.IndexOf(u"Ending trace of nodes:");
  Integer Addresses = 0;
  for (Integer i = Start; i < End; ++i) Addresses += S.Strings(i).rfind(u"Node Address: ", 0) == 0;
  EXPECT_EQ(Addresses, 2);
}

// A traced record is cut into its columns by the layout of the descriptor it was packed by, of
// either version: a NULL column is its indicator alone, a varying one its length and its bytes.
TEST(NodeList, TraceCutsARecordIntoItsColumnsForEitherDescriptorVersion) {
  // The row as the descriptor lays it out: ID 7, NAZEV "abc", KOD NULL.
  const std::vector<Byte> Row = {0,   0,   7, 0, 0, 0, 0, 0, 3, 0, 'a', 'b', 'c', 0, 0,
                                 0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,
                                 0xFF, 0xFF, 0, 0, 0, 0, 0};
  for (const SmallInt Version : {SmallInt(SQLDA_VERSION1), SmallInt(SQLDA_VERSION2)}) {
    SCOPED_TRACE(Version);
    TDA_SQLDAHandle D = MakeSQLDAHandle(3, Version);
    const struct {
      SmallInt Type, Len;
      const char* Name;
    } Vars[] = {{SQL_LONG + 1, 4, "ID"}, {SQL_VARYING + 1, 20, "NAZEV"}, {SQL_TEXT + 1, 5, "KOD"}};
    for (Integer i = 0; i < 3; ++i) {
      const TDA_VarRef V = TDA_VarRef::At(D.get(), i);
      V.Set_sqltype(Vars[i].Type);
      V.Set_sqllen(Vars[i].Len);
      V.SetName(DA_VarSQLName, Vars[i].Name);
    }
    TDA_NodeList L(4);
    const Integer Key = 1;
    TDA_Node* N = L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&Key), false, true);
    PutRecord(N, D.get(), Row.data(), rbtNewRec);
    ASSERT_EQ(N->RecordLen(), 15);  // 2 + 4, 2 + 2 + 3, 2
    const Byte* R = N->RecordData();
    const String Expected = u"Record Data: ID=" + BinaryToHexText(R, 6) + u" NAZEV=" +
                            BinaryToHexText(R + 6, 7) + u" KOD=" + BinaryToHexText(R + 13, 2);
    L.SetTraceDescriptor(D.get());
    auto RecordLine = [&] {
      TStringList S;
      L.TraceNode(N, &S);
      for (Integer i = 0; i < S.Count(); ++i)
        if (S.Strings(i).rfind(u"Record Data: ", 0) == 0) return S.Strings(i);
      return String();
    };
    EXPECT_EQ(RecordLine(), u"Record Data: 15 bytes");  // no values while tracing is off
    TDA_NodeList::SetTracing(true);
    const String Traced = RecordLine();
    TDA_NodeList::SetTracing(false);
    EXPECT_EQ(Traced, Expected);
  }
}

// Big lists: a key next to the current row or among the newest rows is found, the positions
// are right, and an absent key leaves the reference invalid. Links cross many arena pages.
TEST(NodeList, LookupInALargeList) {
  TDA_NodeList L(4);
  for (Integer k = 1; k <= 6000; ++k)
    L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, true);
  L.SetCurrentPos(3000);
  TDA_NodeRef R;
  for (const Integer k : {3000, 3050, 2950, 5990, 1, 6000}) {
    ASSERT_TRUE(L.LookupNode(reinterpret_cast<const Byte*>(&k), false, R)) << k;
    EXPECT_EQ(R.Pos, k);
    Integer Key;
    std::memcpy(&Key, R.Node->KeyData(), 4);
    EXPECT_EQ(Key, k);
  }
  const Integer Absent = 6001;
  EXPECT_FALSE(L.LookupNode(reinterpret_cast<const Byte*>(&Absent), true, R));
  EXPECT_EQ(R.Node, nullptr);
  EXPECT_EQ(R.Pos, InvalidNodePos);
  // A refresh gives the nodes back to the arena, which keeps their pages for the next fetch.
  const std::size_t Held = L.Arena().ReservedBytes();
  L.RemoveRecords(false, false, false);
  EXPECT_EQ(L.FFreeCount, 0);
  EXPECT_EQ(L.FFreeList, nullptr);
  EXPECT_EQ(L.Arena().LiveNodes(), 3);  // the sentinels
  for (Integer k = 1; k <= 6000; ++k)
    L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, true);
  EXPECT_EQ(L.Arena().ReservedBytes(), Held);
}

// A key near the current row, the buffer row or the newest rows is found by a short walk; the
// first one beyond them builds the key hash (and the position index) in the pass that finds it,
// and later ones are answered from the hash. Of equal keys the first in list order wins either
// way; positions and hidden counts are those of the row where it stands.
TEST(NodeList, TheFirstFarKeyLookupBuildsTheKeyHashOnItsWay) {
  TDA_NodeList L(4);
  auto Fetch = [&](Integer k, bool Asc) {
    TDA_Node* N = L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, Asc);
    if (k % 7 == 0) L.ToggleFilteredFlag(N);
    if (k % 11 == 0) L.ToggleDeletedFlag(N);
  };
  for (Integer k = 1; k <= 3000; ++k) Fetch(k, true);
  for (Integer k = 10001; k <= 10400; ++k) Fetch(k, false);
  Fetch(2500, false);  // the same key as row 2,500, earlier in list order
  L.SetFiltered(true);
  L.SetCurrentPos(1500);
  // What a walk from the beginning makes of a key: the first row with it, where it stands.
  auto Expected = [&](Integer k) {
    std::vector<TDA_Node*> Rows;
    for (TDA_Node* N = L.BofNode()->Next(); N != L.EofNode(); N = N->Next()) Rows.push_back(N);
    TDA_NodeRef E;
    for (std::size_t i = 0; i < Rows.size() && !E.Node; ++i)
      if (std::memcmp(Rows[i]->KeyData(), &k, 4) == 0)
        E = {Rows[i], L.BofRef().Pos + 1 + static_cast<Integer>(i), 0, 0, 0};
    for (std::size_t i = 0; i < Rows.size(); ++i) {
      const Integer q = L.BofRef().Pos + 1 + static_cast<Integer>(i);
      if (q >= 1 ? E.Pos < q : E.Pos > q) continue;
      const bool D = HasRF(Rows[i]->RowFlags, rfDeleted), F = HasRF(Rows[i]->RowFlags, rfFiltered);
      E.DelCnt += D;
      E.FilCnt += F;
      E.DblCnt += D && F;
    }
    return E;
  };
  struct TCase {
    Integer Key;
    bool HashAfter;
  };
  for (const TCase& C : {TCase{1450, false}, TCase{1560, false}, TCase{2950, false},
                         TCase{2500, true}, TCase{10400, true}, TCase{1, true}, TCase{9, true},
                         TCase{10200, true}}) {
    SCOPED_TRACE(C.Key);
    TDA_NodeRef R;
    ASSERT_TRUE(L.LookupNode(reinterpret_cast<const Byte*>(&C.Key), false, R));
    const TDA_NodeRef E = Expected(C.Key);
    EXPECT_EQ(R.Node, E.Node);
    EXPECT_EQ(R.Pos, E.Pos);
    EXPECT_EQ(R.DelCnt, E.DelCnt);
    EXPECT_EQ(R.FilCnt, E.FilCnt);
    EXPECT_EQ(R.DblCnt, E.DblCnt);
    EXPECT_EQ(L.KeyHashBuilt(), C.HashAfter);
    if (C.HashAfter) {
      EXPECT_TRUE(L.PositionIndexBuilt());
    }
    ASSERT_EQ(L.VerifyIndexes(), "");
  }
  EXPECT_LT(Expected(2500).Pos, 1);  // the negative zone's row, not row 2,500
  const Integer Absent = 5000;
  TDA_NodeRef R;
  EXPECT_FALSE(L.LookupNode(reinterpret_cast<const Byte*>(&Absent), true, R));
  EXPECT_EQ(R.Pos, InvalidNodePos);
  // The rows fetched after the build are kept in both.
  for (Integer k = 3001; k <= 3300; ++k) Fetch(k, true);
  const Integer Late = 3100;
  ASSERT_TRUE(L.LookupNode(reinterpret_cast<const Byte*>(&Late), false, R));
  EXPECT_EQ(R.Node, Expected(Late).Node);
  EXPECT_EQ(L.VerifyIndexes(), "");
}

}  // namespace

TEST(NodeList, InvalidatingMarksEveryRowButInsertedOnesAndLeavesTheRecords) {
  struct Case {
    bool KeepOldValue, Blobs;
  };
  for (const Case& C :
       {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    TDA_NodeList L{ListKeyLen};
    std::vector<TDA_Node*> N;
    for (Integer k = 1; k <= 4; ++k) {
      Byte K[ListKeyLen];
      std::memcpy(K, &k, ListKeyLen);
      N.push_back(L.AfterFetchCursorRow(K, false, true));
    }
    N[1]->RowFlags |= RF(rfInserted);
    N[2]->RowFlags |= RF(rfRetainedInsert);
    L.StoreNode(N[3]);  // stored rows are marked too
    const Integer Before = N[0]->RecordLen();
    L.InvalidateNodes(C.KeepOldValue, C.Blobs);
    const bool Marked[] = {true, false, false, true};
    for (std::size_t i = 0; i < N.size(); ++i) {
      EXPECT_EQ(HasRF(N[i]->RowFlags, rfNeedServerSync), Marked[i]) << i << C.KeepOldValue;
      EXPECT_EQ(HasRF(N[i]->RowFlags, rfNeedBlobSync), Marked[i] && C.Blobs) << i << C.Blobs;
    }
    EXPECT_EQ(N[0]->RecordLen(), Before);
  }
}

// ---- Editing, selection and filtering of a small list ------------------------------------------

namespace {

// A list of N rows fetched in order; Row(i) is the i-th row (1-based).
struct TSmallList {
  TDA_NodeList L{ListKeyLen};
  std::vector<TDA_Node*> Rows;
  explicit TSmallList(Integer N) {
    for (Integer k = 1; k <= N; ++k)
      Rows.push_back(L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, true));
  }
  TDA_Node* Row(Integer i) const { return Rows[static_cast<std::size_t>(i - 1)]; }
  bool Has(Integer i, TDA_RowFlags F) const { return HasRF(Row(i)->RowFlags, F); }
  std::vector<TDA_Node*> Listed() const {
    std::vector<TDA_Node*> R;
    for (TDA_Node* N = L.BofNode()->Next(); N && N != L.EofNode(); N = N->Next()) R.push_back(N);
    return R;
  }
  std::vector<TDA_Node*> Stored() const {
    std::vector<TDA_Node*> R;
    for (TDA_Node* N = L.FTempList; N; N = N->Next()) R.push_back(N);
    return R;
  }
};

}  // namespace

TEST(NodeListEditing, StoringKeepsFlaggedRowsAndRestoringBringsInsertsBack) {
  TSmallList T(5);
  TDA_NodeList& L = T.L;
  L.SetNodeSelected(T.Row(2), true);
  L.PostUpdate(T.Row(4), rfInserted);
  const Integer Free = L.FFreeCount, Live = L.Arena().LiveNodes();
  L.StoreAllNodes(false, false);
  // Rows without a record, flags, conflicts or blobs go back to the arena (a fetch takes a
  // block of its row's size there); the others are parked in order.
  EXPECT_EQ(L.GetItemCount(), 0);
  EXPECT_EQ(L.FFreeCount, Free);
  EXPECT_EQ(L.Arena().LiveNodes(), Live - 3);
  EXPECT_EQ(L.FTempCount, 2);
  EXPECT_EQ(T.Stored(), (std::vector<TDA_Node*>{T.Row(2), T.Row(4)}));
  EXPECT_FALSE(T.Has(2, rfPos));
  EXPECT_TRUE(T.Has(4, rfInserted));  // the pending insert stays pending
  EXPECT_EQ(L.FCachedInsertCount, 1);

  // Only inserted rows are offered, and only those the handler wants come back, at the end.
  std::vector<TDA_Node*> Offered;
  L.FOnGetRestoreInsertedRecord =
      TDA_NodeBooleanEvent([&](TDA_NodeList*, TDA_Node* N, bool& Restore) {
        Offered.push_back(N);
        Restore = true;
      });
  L.FCheckSelected = false;
  L.RestoreCachedRecords();
  EXPECT_EQ(Offered, (std::vector<TDA_Node*>{T.Row(4)}));
  EXPECT_EQ(T.Listed(), (std::vector<TDA_Node*>{T.Row(4)}));
  EXPECT_EQ(T.Stored(), (std::vector<TDA_Node*>{T.Row(2)}));
  EXPECT_EQ(L.FTempCount, 1);
  EXPECT_TRUE(T.Has(4, rfPos));
  EXPECT_TRUE(T.Has(4, rfUnsorted));
  EXPECT_EQ(L.EofRef().Pos - L.BofRef().Pos - 1, 1);
  EXPECT_TRUE(L.FCheckSelected);  // a stored row is selected

  // A single stored row leaves its zone: the end moves down and its hidden marks leave the counts.
  TSmallList U(3);
  U.L.ToggleDeletedFlag(U.Row(3));
  const Integer Eof = U.L.EofRef().Pos;
  U.L.StoreNode(U.Row(3));
  EXPECT_EQ(U.L.EofRef().Pos, Eof - 1);
  EXPECT_EQ(U.L.EofRef().DelCnt, 0);
  EXPECT_FALSE(U.Has(3, rfPos));
}

TEST(NodeListEditing, SelectAllAndToggleSetEveryRowAndTheDefault) {
  TSmallList T(4);
  TDA_NodeList& L = T.L;
  auto Selected = [&T] {
    std::vector<bool> R;
    for (Integer i = 1; i <= 4; ++i) R.push_back(T.Has(i, rfSelected));
    return R;
  };
  EXPECT_TRUE(L.SetNodeSelected(T.Row(2), true));
  EXPECT_FALSE(L.SetNodeSelected(T.Row(2), true));  // no change
  L.ToggleSelected();
  EXPECT_EQ(Selected(), (std::vector<bool>{true, false, true, true}));
  EXPECT_TRUE(L.FDefaultSelectedState);
  L.SelectAll(false);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(L.FDefaultSelectedState);
  L.SelectAll(true);
  EXPECT_EQ(Selected(), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(L.FDefaultSelectedState);
  L.ToggleSelected();
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(L.FDefaultSelectedState);
}

TEST(NodeListEditing, ConvertingToAnInsertMovesTheCountsOfEveryKind) {
  TSmallList T(2);
  TDA_NodeList& L = T.L;
  L.PostUpdate(T.Row(1), rfEdited);
  L.ToggleAppliedFlag(T.Row(1));
  L.ToggleSkippedFlag(T.Row(1));
  L.ConvertNodeToInsert(T.Row(1));
  EXPECT_FALSE(T.Has(1, rfEdited));
  EXPECT_TRUE(T.Has(1, rfInserted));
  EXPECT_EQ(L.FCachedEditCount, 0);
  EXPECT_EQ(L.FCachedEditCountApplied, 0);
  EXPECT_EQ(L.FCachedEditCountSkipped, 0);
  EXPECT_EQ(L.FCachedInsertCount, 1);
  EXPECT_EQ(L.FCachedInsertCountApplied, 1);
  EXPECT_EQ(L.FCachedInsertCountSkipped, 1);
  // An inserted row stays as it is; a row without a pending change becomes an insert.
  L.ConvertNodeToInsert(T.Row(1));
  EXPECT_EQ(L.FCachedInsertCount, 1);
  EXPECT_EQ(L.FCachedInsertCountApplied, 1);
  L.ConvertNodeToInsert(T.Row(2));
  EXPECT_TRUE(T.Has(2, rfInserted));
  EXPECT_EQ(L.FCachedInsertCount, 2);
  EXPECT_EQ(L.FCachedInsertCountApplied, 1);
}

TEST(NodeListEditing, RefreshingTheFilterAsksForEveryRowAndKeepsTheFilterOn) {
  TSmallList T(5);
  TDA_NodeList& L = T.L;
  L.ToggleFilteredFlag(T.Row(1));  // filtered before, visible after
  L.SetFiltered(true);
  std::vector<TDA_Node*> Asked;
  std::set<TDA_Node*> Hide{T.Row(2), T.Row(4)};
  L.FOnGetRecordIsFiltered = TDA_NodeBooleanEvent([&](TDA_NodeList* S, TDA_Node* N, bool& F) {
    EXPECT_FALSE(S->Filtered());  // the walk sees hidden rows too
    Asked.push_back(N);
    F = Hide.count(N) > 0;
  });
  Integer Begun = 0, Ended = 0;
  L.FOnBeginBusy = TDA_NodeNotifyEvent([&](TDA_NodeList*) { ++Begun; });
  L.FOnEndBusy = TDA_NodeNotifyEvent([&](TDA_NodeList*) { ++Ended; });
  L.RefreshFilteredRows();
  EXPECT_EQ(Asked, T.Rows);
  EXPECT_EQ(Begun, 1);
  EXPECT_EQ(Ended, 1);
  EXPECT_TRUE(L.Filtered());
  for (Integer i = 1; i <= 5; ++i) EXPECT_EQ(T.Has(i, rfFiltered), i == 2 || i == 4) << i;
  EXPECT_EQ(L.GetRowCount(), 3);
  EXPECT_EQ(L.EofRef().FilCnt, 2);
  // A handler that fails leaves the filter switched on.
  L.FOnGetRecordIsFiltered =
      TDA_NodeBooleanEvent([](TDA_NodeList*, TDA_Node*, bool&) { throw Exception(u"no answer"); });
  EXPECT_THROW(L.RefreshFilteredRows(), Exception);
  EXPECT_TRUE(L.Filtered());
}

// Rows the filter flagged stay rows while the filter is off: the current (or buffer) reference
// on one of them takes it out, also when every row of the list carries the flag.
TEST(NodeListEditing, ARowFlaggedByTheFilterIsDeletedWhileTheFilterIsOff) {
  for (bool Current : {true, false}) {
    TSmallList T(2);
    TDA_NodeList& L = T.L;
    for (Integer i : {1, 2}) L.ToggleFilteredFlag(T.Row(i));
    ASSERT_FALSE(L.Filtered());
    if (Current) {
      L.SetCurrentPos(1);
      ASSERT_EQ(L.CurRef().Node, T.Row(1));
      L.CurrentDelete();
    } else {
      L.SetBufferPos(1);
      ASSERT_EQ(L.BufRef().Node, T.Row(1));
      L.BufferDelete();
    }
    EXPECT_EQ(T.Listed(), (std::vector<TDA_Node*>{T.Row(2)})) << Current;
  }
  // A reference on a sentinel is refused as before.
  TSmallList E(1);
  E.L.SetCurrentPos(0);
  EXPECT_EQ(testsupport::MessageOf([&] { E.L.CurrentDelete(); }), u"Invalid reference to Delete");
}

// ---- The list's own corner cases, step by step ------------------------------------------------

namespace {

const Byte* KeyOf(const Integer& K) { return reinterpret_cast<const Byte*>(&K); }

// A list of N rows fetched from the bottom upwards: row 1 ends up first, at position 1 - N.
struct TBottomList {
  TDA_NodeList L{ListKeyLen};
  std::vector<TDA_Node*> Rows;
  explicit TBottomList(Integer N) {
    for (Integer k = N; k >= 1; --k)
      Rows.insert(Rows.begin(), L.AfterFetchCursorRow(KeyOf(k), false, false));
  }
  TDA_Node* Row(Integer i) const { return Rows[static_cast<std::size_t>(i - 1)]; }
};

}  // namespace

// Row numbers and counts with hidden rows: a deleted row is hidden while deleted rows are, and
// then has the beginning's number; a row both deleted and filtered is hidden once.
TEST(NodeListSteps, RowNumbersAndCountsWithHiddenRows) {
  const struct {
    const char* Name;
    bool Delete2, Filter2, Filter3, FilterOn, FilterDelOn;
    Integer Count;
    Integer Nums[4];  // row numbers of rows 1..4
  } Cases[] = {
      {"nothing hidden", false, false, false, false, true, 4, {1, 2, 3, 4}},
      {"row 2 deleted", true, false, false, false, true, 3, {1, 0, 2, 3}},
      {"row 2 deleted, deleted rows shown", true, false, false, false, false, 4, {1, 2, 3, 4}},
      {"row 2 deleted and filtered", true, true, false, true, true, 3, {1, 0, 2, 3}},
      {"rows 2 (both) and 3 filtered", true, true, true, true, true, 2, {1, 0, 0, 2}},
      {"row 3 filtered, filter off", false, false, true, false, true, 4, {1, 2, 3, 4}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSmallList T(4);
    TDA_NodeList& L = T.L;
    if (C.Delete2) L.ToggleDeletedFlag(T.Row(2));
    if (C.Filter2) L.ToggleFilteredFlag(T.Row(2));
    if (C.Filter3) L.ToggleFilteredFlag(T.Row(3));
    L.SetFilterDel(C.FilterDelOn);
    L.SetFiltered(C.FilterOn);
    EXPECT_EQ(L.GetRowCount(), C.Count);
    for (Integer i = 1; i <= 4; ++i) {
      TDA_NodeRef R;
      ASSERT_TRUE(L.LookupNode(KeyOf(i), false, R)) << i;
      EXPECT_EQ(L.GetRowNum(R), C.Nums[i - 1]) << "row " << i;
    }
  }
}

// A move that starts on a hidden row (a bookmark or a look-up put the reference there) counts the
// shown rows from where it stands: -1 is the shown row before it, +1 the shown row after it, 0
// settles on the next shown row (the one before when none follows). Settled first and then moved,
// the shown row after it was counted among the rows moved over and one row was skipped.
TEST(NodeListSteps, AMoveFromAHiddenRowCountsFromWhereItStands) {
  const struct {
    const char* Name;
    std::vector<Integer> Hidden;  // rows deleted, deleted rows hidden
    Integer From;                 // the hidden row the reference stands on
    Integer By;
    Integer Lands;  // the row it lands on; 0 the beginning, 6 the end
  } Cases[] = {
      {"back one", {2}, 2, -1, 1},
      {"on one", {2}, 2, 1, 3},
      {"on two", {2}, 2, 2, 4},
      {"settled", {2}, 2, 0, 3},
      {"on one past a second hidden row", {2, 3}, 2, 1, 4},
      {"back one from the second of two", {2, 3}, 3, -1, 1},
      {"settled on the last row, nothing after it", {5}, 5, 0, 4},
      {"back one from the last row", {5}, 5, -1, 4},
      {"back one from the first row: the beginning", {1}, 1, -1, 0},
      {"on as many as are shown after it: the end", {1}, 1, 5, 6},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSmallList T(5);
    TDA_NodeList& L = T.L;
    for (const Integer H : C.Hidden) L.ToggleDeletedFlag(T.Row(H));
    TDA_NodeRef R;
    L.SetRefToPos(R, L.PosOfNode(T.Row(C.From)), false);
    ASSERT_EQ(R.Node, T.Row(C.From));
    L.RefMoveBy(R, C.By, false);
    const Integer Got = R.Node == L.BofNode()   ? 0
                        : R.Node == L.EofNode() ? 6
                                                : R.Node->KeyData()[0];
    EXPECT_EQ(Got, C.Lands);
    // The reference's place and hidden counts are those of the row it landed on.
    Integer D = 0, F = 0, B = 0;
    EXPECT_EQ(R.Pos, L.PositionOfNode(R.Node, D, F, B));
    EXPECT_EQ(R.DelCnt, D);
  }
}

// A reference with no place in the list (a row read aside, or none) keeps its mark as its row
// number, also once rows taken out of a buffer fetched only from the bottom have shifted the
// numbering: the mark read back as a number named another kind of reference (a row read aside
// read as no row), or ran below the smallest number. Nor do the rows a unidirectional list has
// fetched count on a mark: from the second fetch on, no row read as a row read aside there.
TEST(NodeListSteps, AReferenceWithoutAPlaceKeepsItsMarkAsItsRowNumber) {
  for (Integer Fetches = 1; Fetches <= 3; ++Fetches) {
    SCOPED_TRACE(testing::Message() << "unidirectional, fetches " << Fetches);
    TDA_NodeList L(ListKeyLen);
    L.FUnidirectional = true;
    TDA_Node* N = nullptr;
    for (Integer k = 1; k <= Fetches; ++k) N = L.AfterFetchCursorRow(KeyOf(k), false, true);
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(L.GetRowNum(InvalidNodeRef), InvalidNodePos);
    EXPECT_EQ(L.GetRowNum(TDA_NodeRef{N, StoredNodePos, 0, 0, 0}), StoredNodePos);
    EXPECT_EQ(L.GetRowNum(TDA_NodeRef{N, L.PosOfNode(N), 0, 0, 0}), Fetches);
  }
  for (Integer Deletes = 0; Deletes <= 3; ++Deletes) {
    SCOPED_TRACE(Deletes);
    TBottomList T(4);
    TDA_NodeList& L = T.L;
    for (Integer i = 1; i <= Deletes; ++i) L.DeleteNode(T.Row(i));
    EXPECT_EQ(L.GetRowNum(InvalidNodeRef), InvalidNodePos);
    EXPECT_EQ(L.GetRowNum(TDA_NodeRef{T.Row(4), StoredNodePos, 0, 0, 0}), StoredNodePos);
    // A placed row keeps the usual numbering: the last row, 0 while fetched, one less a delete.
    EXPECT_EQ(L.GetRowNum(TDA_NodeRef{T.Row(4), L.PosOfNode(T.Row(4)), 0, 0, 0}), -Deletes);
  }
}

// A move by one row past the last buffered row while the result has more rows, fetches allowed:
// without hidden rows the move steps onto the end (no fetch); with a hidden row the walk fetches
// first. The current row's own move never fetches.
TEST(NodeListSteps, AMoveOffTheLastBufferedRowFetchesOnlyOnTheGeneralPath) {
  for (bool HiddenRow : {false, true}) {
    SCOPED_TRACE(HiddenRow);
    TSmallList T(3);
    TDA_NodeList& L = T.L;
    L.FBufferHasEof = false;
    Integer Fetches = 0, Next = 4;
    L.FOnNeedRecord = TDA_NeedRecordEvent([&](TDA_NodeList* S, bool Asc, bool&, Integer) {
      ++Fetches;
      S->AfterFetchCursorRow(KeyOf(Next), false, Asc);
      ++Next;
    });
    if (HiddenRow) {
      L.ToggleDeletedFlag(T.Row(1));
    }
    L.SetCurrentPos(3);
    ASSERT_EQ(L.CurRef().Node, T.Row(3));
    L.CurrentMoveBy(1);
    EXPECT_EQ(Fetches, 0);
    EXPECT_TRUE(L.CurEof());
    L.SetCurrentPos(3);
    L.RefMoveBy(L.CurRef(), 1, true);
    if (HiddenRow) {
      EXPECT_GE(Fetches, 1);
      EXPECT_FALSE(L.CurEof());
    } else {
      EXPECT_EQ(Fetches, 0);
      EXPECT_TRUE(L.CurEof());
    }
  }
}

// A reference that has a place but no row (one a caller set up itself, as a saved buffer place)
// moves by its place: a move by one goes to the row at the next place, as a longer move does.
// With hidden rows it moves from the row at its place over the hidden ones (more cases in
// node_list_place_moves_test.cpp), never reading a row that is not there.
TEST(NodeListSteps, AReferenceWithAPlaceButNoRowMovesByItsPlace) {
  const struct {
    Integer From, By;
    Integer Lands;  // the row it lands on; 0 the beginning, 4 the end
  } Cases[] = {{1, 1, 2}, {2, -1, 1}, {3, 1, 4}, {1, -1, 0}, {1, 2, 3}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.From << " by " << C.By);
    TSmallList T(3);
    TDA_NodeList& L = T.L;
    TDA_NodeRef R{nullptr, C.From, 0, 0, 0};
    L.RefMoveBy(R, C.By, false);
    const Integer Got = R.Node == L.BofNode()   ? 0
                        : R.Node == L.EofNode() ? 4
                        : R.Node                ? R.Node->KeyData()[0]
                                                : -1;
    EXPECT_EQ(Got, C.Lands);
    EXPECT_EQ(R.Pos, C.Lands);
  }
  TSmallList T(3);
  T.L.HackBufferPos(2, 0, 0, 0, nullptr);
  T.L.BufferMoveBy(1);
  EXPECT_EQ(T.L.BufRef().Node, T.Row(3));
  T.L.ToggleDeletedFlag(T.Row(2));
  TDA_NodeRef R{nullptr, 1, 0, 0, 0};
  T.L.RefMoveBy(R, 1, false);
  EXPECT_EQ(R.Node, T.Row(3));
  EXPECT_EQ(R.Pos, 3);
}

// A fetched key the list holds already: refused when a posted insert has it, and with NoDups
// when any row has it; a key found nowhere leaves the reference invalid.
TEST(NodeListSteps, KnownKeysAndAbsentKeys) {
  TSmallList T(3);
  TDA_NodeList& L = T.L;
  L.SetCurrentPos(2);
  L.CurrentInsert();
  TDA_Node* New = L.CurRef().Node;
  const Integer Seven = 7;
  L.SetNodeKey(New, KeyOf(Seven), ListKeyLen);
  EXPECT_EQ(L.AfterFetchCursorRow(KeyOf(Seven), false, true), nullptr);
  const Integer Two = 2;
  EXPECT_EQ(L.AfterFetchCursorRow(KeyOf(Two), true, true), nullptr);
  EXPECT_EQ(L.GetItemCount(), 4);
  const Integer Absent = 99;
  TDA_NodeRef R = L.CurRef();
  EXPECT_FALSE(L.LookupNode(KeyOf(Absent), true, R));
  EXPECT_EQ(R.Node, nullptr);
  EXPECT_EQ(R.Pos, InvalidNodePos);
}

// A unidirectional list holds the latest row alone, at position 1, numbered by the rows fetched.
TEST(NodeListSteps, AUnidirectionalListHoldsOneRowNumberedByTheFetches) {
  TDA_NodeList L(ListKeyLen);
  L.FUnidirectional = true;
  for (Integer k = 1; k <= 4; ++k) {
    TDA_Node* N = L.AfterFetchCursorRow(KeyOf(k), false, true);
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(L.GetItemCount(), 1) << k;
    EXPECT_EQ(L.PosOfNode(N), 1) << k;
    TDA_NodeRef R = L.EofRef();
    L.IterateNodeRef(R, -1, true, true, false, false);
    EXPECT_EQ(L.GetRowNum(R), k) << k;
  }
}

// Inserting in a buffer fetched from the bottom: the new row takes the current row's position,
// the rows from there on move up, and the row that was at 0 joins the positive zone.
TEST(NodeListSteps, InsertingInABufferFetchedFromTheBottom) {
  for (Integer At = 1; At <= 3; ++At) {
    SCOPED_TRACE(At);
    TBottomList T(3);
    TDA_NodeList& L = T.L;
    const Integer p = L.PosOfNode(T.Row(At));
    L.SetCurrentPos(p);
    ASSERT_EQ(L.CurRef().Node, T.Row(At));
    L.CurrentInsert();
    TDA_Node* New = L.CurRef().Node;
    EXPECT_EQ(L.CurRef().Pos, p);
    EXPECT_EQ(L.PosOfNode(New), p);
    EXPECT_TRUE(HasRF(New->RowFlags, rfNeg));
    EXPECT_EQ(L.PosOfNode(T.Row(3)), 1);
    EXPECT_TRUE(HasRF(T.Row(3)->RowFlags, rfPos));
    EXPECT_FALSE(HasRF(T.Row(3)->RowFlags, rfNeg));
    EXPECT_EQ(L.BofRef().Pos, -3);
    EXPECT_EQ(L.EofRef().Pos, 2);
    EXPECT_EQ(L.GetItemCount(), 4);
  }
}

// Deleting the current row leaves the current reference on the row after it, on the new last
// row when it was the last, and on the beginning with both marks when no row is left.
TEST(NodeListSteps, DeletingTheCurrentRowInEitherZone) {
  const struct {
    const char* Name;
    bool Bottom;
    Integer Rows, At;
    Integer Then;  // the row (by first index) current afterwards, 0: none left
  } Cases[] = {
      {"top, middle row", false, 3, 2, 3}, {"top, last row", false, 3, 3, 2},
      {"top, first row", false, 3, 1, 2},  {"bottom, middle row", true, 3, 2, 3},
      {"bottom, last row", true, 3, 3, 2}, {"bottom, first row", true, 3, 1, 2},
      {"top, only row", false, 1, 1, 0},   {"bottom, only row", true, 1, 1, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSmallList Top(C.Bottom ? 0 : C.Rows);
    TBottomList Bot(C.Bottom ? C.Rows : 0);
    TDA_NodeList& L = C.Bottom ? Bot.L : Top.L;
    auto Row = [&](Integer i) { return C.Bottom ? Bot.Row(i) : Top.Row(i); };
    L.SetCurrentPos(L.PosOfNode(Row(C.At)));
    ASSERT_EQ(L.CurRef().Node, Row(C.At));
    L.CurrentDelete();
    EXPECT_EQ(L.GetItemCount(), C.Rows - 1);
    if (C.Then) {
      EXPECT_EQ(L.CurRef().Node, Row(C.Then));
      EXPECT_EQ(L.CurRef().Pos, L.PosOfNode(Row(C.Then)));
      EXPECT_EQ(L.BofNode()->RowFlags, RF(rfBof));
      EXPECT_EQ(L.EofNode()->RowFlags, RF(rfEof));
    } else {
      EXPECT_EQ(L.BofNode()->RowFlags, RF(rfBof) | RF(rfEof));
      EXPECT_EQ(L.EofNode()->RowFlags, RF(rfBof) | RF(rfEof));
      EXPECT_TRUE(L.CurBof());
      EXPECT_TRUE(L.CurEof());
    }
  }
}

// An edit then a delete counts one delete; taking the delete back leaves the edit pending. An
// edit posted twice counts once and keeps the record from before the first.
TEST(NodeListSteps, EditThenDeleteAndEditTwice) {
  TSmallList T(2);
  TDA_NodeList& L = T.L;
  const Byte First[] = {1, 2, 3};
  std::memcpy(T.Row(1)->NewRecord(3), First, 3);
  L.PostUpdate(T.Row(1), rfEdited);
  const Byte Second[] = {4, 5, 6};
  std::memcpy(T.Row(1)->NewRecord(3), Second, 3);
  L.PostUpdate(T.Row(1), rfEdited);
  EXPECT_EQ(L.FCachedEditCount, 1);
  ASSERT_NE(T.Row(1)->OldRecData(), nullptr);
  EXPECT_EQ(std::memcmp(T.Row(1)->OldRecData(), First, 3), 0);
  L.PostUpdate(T.Row(1), rfDeleted);
  EXPECT_EQ(L.FCachedEditCount, 0);
  EXPECT_EQ(L.FCachedDeleteCount, 1);
  EXPECT_FALSE(L.RevertNode(T.Row(1), false));
  EXPECT_TRUE(T.Has(1, rfEdited));
  EXPECT_FALSE(T.Has(1, rfDeleted));
  EXPECT_EQ(L.FCachedEditCount, 1);
  EXPECT_EQ(L.FCachedDeleteCount, 0);
  EXPECT_TRUE(L.GetUpdatesPending());
}

// The apply walk: retry is asked again as applied, skip marks the row skipped and counts it;
// the walk's reference numbers the rows it visits from the stored position on.
TEST(NodeListSteps, TheApplyWalkAsksAgainOnRetryAndCountsSkips) {
  TSmallList T(3);
  TDA_NodeList& L = T.L;
  L.PostUpdate(T.Row(1), rfEdited);
  L.PostUpdate(T.Row(2), rfDeleted);
  L.PostUpdate(T.Row(3), rfEdited);
  std::vector<std::pair<TDA_Node*, TDA_UpdateAction>> Asked;
  std::vector<Integer> WalkPos;
  L.FOnApplyUpdate =
      TDA_ApplyUpdateEvent([&](TDA_NodeList* S, TDA_Node* N, TDA_UpdateAction& A) {
        Asked.push_back({N, A});
        WalkPos.push_back(S->CachedUpdateRef().Pos);
        if (N == T.Row(1))
          A = Asked.size() == 1 ? uacRetry : uacApplied;
        else if (N == T.Row(2))
          A = uacSkip;
        else
          A = uacFail;
      });
  L.ProcessUpdates(cupApply);
  ASSERT_EQ(Asked.size(), 4u);
  EXPECT_EQ(Asked[1].first, T.Row(1));
  EXPECT_EQ(Asked[1].second, uacApplied);
  EXPECT_EQ(WalkPos, (std::vector<Integer>{StoredNodePos + 1, StoredNodePos + 1,
                                           StoredNodePos + 2, StoredNodePos + 3}));
  EXPECT_TRUE(T.Has(1, rfApplied));
  EXPECT_TRUE(T.Has(2, rfSkipped));
  EXPECT_FALSE(T.Has(3, rfApplied) || T.Has(3, rfSkipped));
  EXPECT_EQ(L.FCachedEditCountApplied, 1);
  EXPECT_EQ(L.FCachedDeleteCountSkipped, 1);
  EXPECT_EQ(L.FCachedEditCountSkipped, 0);
  EXPECT_FALSE(L.FProcessingUpdates);
}

// Selecting a range given high to low selects the same rows as low to high.
TEST(NodeListSteps, ARangeGivenBackwardsSelectsTheSameRows) {
  TSmallList T(6);
  T.L.SelectRange(5, 2, true, false);
  for (Integer i = 1; i <= 6; ++i) EXPECT_EQ(T.Has(i, rfSelected), i >= 2 && i <= 5) << i;
}

// Each refused step names its reason and leaves the list as it was.
TEST(NodeListSteps, RefusedStepsLeaveTheListAsItWas) {
  const struct {
    const char* Name;
    const char16_t* Message;
    std::function<void(TSmallList&)> Prepare, Step;
  } Cases[] = {
      {"insert without a current row", u"Invalid aNode",
       [](TSmallList& T) { T.L.CurRef().Node = nullptr; }, [](TSmallList& T) { T.L.CurrentInsert(); }},
      {"delete at the beginning", u"Invalid reference to Delete",
       [](TSmallList& T) { T.L.SetCurrentPos(0); }, [](TSmallList& T) { T.L.CurrentDelete(); }},
      {"delete at the end", u"Invalid reference to Delete",
       [](TSmallList& T) { T.L.SetBufferPos(T.L.EofRef().Pos); },
       [](TSmallList& T) { T.L.BufferDelete(); }},
      {"cached delete of a new row", u"This cannot be handled here",
       [](TSmallList& T) { T.L.PostUpdate(T.Row(2), rfInserted); },
       [](TSmallList& T) { T.L.PostUpdate(T.Row(2), rfDeleted); }},
      {"revert of a new row", u"Unsupported here",
       [](TSmallList& T) { T.L.PostUpdate(T.Row(2), rfInserted); },
       [](TSmallList& T) { T.L.RevertNode(T.Row(2), true); }},
      {"apply without a handler", u"Internal error: Unable to process updates",
       [](TSmallList& T) { T.L.PostUpdate(T.Row(2), rfEdited); },
       [](TSmallList& T) { T.L.ProcessUpdates(cupApply); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSmallList T(3);
    C.Prepare(T);
    const std::vector<TDA_Node*> Before = T.Listed();
    std::vector<TDA_RowFlagSet> Flags;
    for (TDA_Node* N : T.Rows) Flags.push_back(N->RowFlags);
    const Integer Edits = T.L.FCachedEditCount, Inserts = T.L.FCachedInsertCount,
                  Deletes = T.L.FCachedDeleteCount;
    EXPECT_EQ(testsupport::MessageOf([&] { C.Step(T); }), String(C.Message));
    EXPECT_EQ(T.Listed(), Before);
    for (std::size_t i = 0; i < T.Rows.size(); ++i) EXPECT_EQ(T.Rows[i]->RowFlags, Flags[i]) << i;
    EXPECT_EQ(T.L.FCachedEditCount, Edits);
    EXPECT_EQ(T.L.FCachedInsertCount, Inserts);
    EXPECT_EQ(T.L.FCachedDeleteCount, Deletes);
    EXPECT_FALSE(T.L.FProcessingUpdates);
  }
}

// A handler that raises ends the walk: the rows visited keep what it gave them, the walk is over.
TEST(NodeListSteps, AnApplyHandlerThatRaisesEndsTheWalk) {
  TSmallList T(3);
  TDA_NodeList& L = T.L;
  for (Integer i = 1; i <= 3; ++i) L.PostUpdate(T.Row(i), rfEdited);
  Integer Calls = 0;
  L.FOnApplyUpdate = TDA_ApplyUpdateEvent([&](TDA_NodeList*, TDA_Node* N, TDA_UpdateAction& A) {
    ++Calls;
    if (N == T.Row(2)) throw Exception(u"refused");
    A = uacApplied;
  });
  EXPECT_EQ(testsupport::MessageOf([&] { L.ProcessUpdates(cupApply); }), u"refused");
  EXPECT_EQ(Calls, 2);
  EXPECT_TRUE(T.Has(1, rfApplied));
  EXPECT_FALSE(T.Has(2, rfApplied));
  EXPECT_FALSE(T.Has(3, rfApplied));
  EXPECT_EQ(L.FCachedEditCountApplied, 1);
  EXPECT_FALSE(L.FProcessingUpdates);
  // A second walk runs (the flag is down) and reaches the rest.
  L.FOnApplyUpdate = TDA_ApplyUpdateEvent(
      [&](TDA_NodeList*, TDA_Node*, TDA_UpdateAction& A) { A = uacApplied; });
  L.ProcessUpdates(cupApply);
  EXPECT_EQ(L.FCachedEditCountApplied, 3);
}

// A bookmark marks its row to be read again: found by its key (a stored row too), a new row
// found but left alone; an empty or unknown bookmark finds nothing; a bookmark of the wrong
// length is refused.
TEST(NodeListSteps, InvalidatingABookmark) {
  TSmallList T(3);
  TDA_NodeList& L = T.L;
  L.PostUpdate(T.Row(3), rfInserted);
  const Integer Stored = 9;
  TDA_Node* S = L.AfterFetchCursorRow(KeyOf(Stored), false, true);
  L.StoreNode(S);
  auto Mark = [](Integer K) { return BinaryToHexText(KeyOf(K), ListKeyLen); };
  const struct {
    const char* Name;
    String Bookmark;
    bool Result;
    TDA_Node* Node;
    bool Marked;
  } Cases[] = {
      {"a listed row", Mark(2), true, T.Row(2), true},
      {"a new row", Mark(3), true, T.Row(3), false},
      {"a stored row", Mark(Stored), true, S, true},
      {"an unknown key", Mark(42), false, nullptr, false},
      {"empty", String(), false, nullptr, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeRef R;
    EXPECT_EQ(L.InvalidateBookmark(C.Bookmark, R), C.Result);
    EXPECT_EQ(R.Node, C.Node);
    if (C.Node) {
      EXPECT_EQ(HasRF(C.Node->RowFlags, rfNeedServerSync), C.Marked);
      EXPECT_EQ(HasRF(C.Node->RowFlags, rfNeedBlobSync), C.Marked);
    }
  }
  TDA_NodeRef R;
  EXPECT_EQ(testsupport::MessageOf([&] { L.InvalidateBookmark(u"0102", R); }),
            u"Invalid text in HexTextToBinary");
}

// Taking a change back: what is left pending, whether the row's item must still go, and the
// counts.
TEST(NodeListSteps, RevertingEachKindOfChange) {
  const struct {
    const char* Name;
    std::vector<TDA_RowFlags> Posted;
    bool RemoveFromList;
    bool Result;        // the caller must drop the row's item
    bool Listed;        // still in the cached-updates list afterwards
    bool EditedAfter;
  } Cases[] = {
      {"edit, item kept", {rfEdited}, false, true, true, false},
      {"edit, item removed", {rfEdited}, true, false, false, false},
      {"delete, item kept", {rfDeleted}, false, true, true, false},
      {"delete, item removed", {rfDeleted}, true, false, false, false},
      {"edit then delete", {rfEdited, rfDeleted}, true, false, true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSmallList T(2);
    TDA_NodeList& L = T.L;
    std::memset(T.Row(1)->NewRecord(4), 7, 4);
    for (TDA_RowFlags F : C.Posted) L.PostUpdate(T.Row(1), F);
    EXPECT_EQ(L.RevertNode(T.Row(1), C.RemoveFromList), C.Result);
    EXPECT_EQ(L.GetUpdatesPending(), C.Listed);
    EXPECT_EQ(T.Has(1, rfEdited), C.EditedAfter);
    EXPECT_FALSE(T.Has(1, rfDeleted));
    EXPECT_EQ(L.FCachedEditCount, C.EditedAfter ? 1 : 0);
    EXPECT_EQ(L.FCachedDeleteCount, 0);
    EXPECT_EQ(L.GetRowCount(), 2);
  }
}

// The walks after an apply: cancel takes new rows out and reverts the rest (telling the handler
// of each reverted row), unskip clears skips, commit takes applied deletes out of the buffer and
// clears the rest.
TEST(NodeListSteps, CancelUnskipAndCommitWalks) {
  TSmallList T(4);
  TDA_NodeList& L = T.L;
  L.SetCurrentPos(1);
  L.CurrentInsert();
  TDA_Node* New = L.CurRef().Node;
  L.PostUpdate(New, rfInserted);
  L.PostUpdate(T.Row(1), rfEdited);
  L.PostUpdate(T.Row(2), rfDeleted);
  std::vector<TDA_Node*> Told;
  L.FOnCancelUpdate =
      TDA_NodeEvent([&](TDA_NodeList*, TDA_Node* N) { Told.push_back(N); });
  L.ProcessUpdates(cupCancel);
  EXPECT_EQ(Told, (std::vector<TDA_Node*>{T.Row(1), T.Row(2)}));
  EXPECT_EQ(T.Listed(), T.Rows);
  EXPECT_FALSE(L.GetUpdatesPending());
  EXPECT_EQ(L.FCachedInsertCount + L.FCachedEditCount + L.FCachedDeleteCount, 0);

  L.PostUpdate(T.Row(3), rfDeleted);
  L.PostUpdate(T.Row(4), rfEdited);
  L.FOnApplyUpdate = TDA_ApplyUpdateEvent([&](TDA_NodeList*, TDA_Node* N, TDA_UpdateAction& A) {
    A = N == T.Row(3) ? uacApplied : uacSkip;
  });
  L.ProcessUpdates(cupApply);
  EXPECT_TRUE(T.Has(4, rfSkipped));
  L.ProcessUpdates(cupUnskip);
  EXPECT_FALSE(T.Has(4, rfSkipped));
  EXPECT_EQ(L.FCachedEditCountSkipped, 0);
  L.ProcessUpdates(cupCommit);
  EXPECT_EQ(T.Listed(), (std::vector<TDA_Node*>{T.Row(1), T.Row(2), T.Row(4)}));
  EXPECT_EQ(L.FCachedDeleteCount, 0);
  EXPECT_EQ(L.FCachedDeleteCountApplied, 0);
  EXPECT_TRUE(T.Has(4, rfEdited));  // not applied: still pending
  EXPECT_EQ(L.FCachedEditCount, 1);
}

// Once the buffer holds both ends of the result, the posted new rows are no longer watched for.
TEST(NodeListSteps, BothEndsFetchedForgetThePostedRows) {
  TSmallList T(2);
  TDA_NodeList& L = T.L;
  L.AfterExecute(rzMid);
  EXPECT_FALSE(L.FBufferHasBof);
  EXPECT_FALSE(L.FBufferHasEof);
  L.SetCurrentPos(1);
  L.CurrentInsert();
  EXPECT_NE(L.PIList().Head, nullptr);
  L.AfterFetchCursorEof(true);
  EXPECT_NE(L.PIList().Head, nullptr);
  L.AfterFetchCursorEof(false);
  EXPECT_EQ(L.PIList().Head, nullptr);
  L.AfterExecute(rzTop);
  EXPECT_TRUE(L.FBufferHasBof);
  EXPECT_FALSE(L.FBufferHasEof);
  L.AfterExecute(rzBot);
  EXPECT_FALSE(L.FBufferHasBof);
  EXPECT_TRUE(L.FBufferHasEof);
  // New rows take the default selection.
  L.FDefaultSelectedState = true;
  L.FCheckSelected = false;
  const Integer Five = 5;
  TDA_Node* N = L.AfterFetchCursorRow(KeyOf(Five), false, true);
  EXPECT_TRUE(HasRF(N->RowFlags, rfSelected));
  EXPECT_TRUE(L.FCheckSelected);
}

// A pending new row inserted after a row kept for an edit that a read found gone on the server
// stays right after that row wherever the row goes when the rows are read again: after its row
// read from the top, and at the end, behind the rows read from the bottom. When the found-gone
// row is no longer listed here (a detail's row under another master now), the new row is not
// left waiting for it: it goes last.
TEST(NodeListSteps, ANewRowAfterAFoundGoneRowFollowsItWhicheverWayTheRowsAreRead) {
  const struct {
    const char* Name;
    TDA_RefineZone Zone;
    bool GoneListed;              // the dataset still lists the found-gone row
    std::vector<Integer> Server;  // the keys the server brings, in the order it brings them
    const char* Listed;           // the rows listed: keys, G the found-gone row, N the new row
  } Cases[] = {
      {"from the top", rzTop, true, {1, 3}, "1 G N 3"},
      {"from the bottom", rzBot, true, {3, 1}, "1 G N 3"},
      {"from the bottom, no server rows", rzBot, true, {}, "G N"},
      {"from the top, the found-gone row not listed", rzTop, false, {1, 3}, "1 3 N"},
      {"from the bottom, the found-gone row not listed", rzBot, false, {3, 1}, "1 3 N"},
      {"from the bottom, neither", rzBot, false, {}, "N"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(ListKeyLen);
    L.AfterFetchCursorRow(KeyOf(1), false, true);
    TDA_Node* G = L.AfterFetchCursorRow(KeyOf(2), false, true);
    L.AfterFetchCursorRow(KeyOf(3), false, true);
    L.PostUpdate(G, rfEdited);
    G->RowFlags |= RF(rfGoneOnServer);
    L.SetCurrentPos(L.PosOfNode(G) + 1);
    L.CurrentInsert();
    TDA_Node* N = L.CurRef().Node;
    L.SetNodeKey(N, KeyOf(9), ListKeyLen);
    L.PostUpdate(N, rfInserted);
    L.RemoveRecords(false, false, false);
    // The dataset wants the new row back, and the found-gone row when asked about as such and
    // still listed here.
    L.FOnGetRestoreInsertedRecord =
        TDA_NodeBooleanEvent([&](TDA_NodeList* S, TDA_Node* X, bool& Restore) {
          Restore = (S->FAskingGone && C.GoneListed) || X == N;
        });
    L.AfterExecute(C.Zone);
    const bool Asc = C.Zone == rzTop;
    for (const Integer K : C.Server) L.AfterFetchCursorRow(KeyOf(K), false, Asc);
    L.AfterFetchCursorEof(Asc);
    std::string Listed;
    for (TDA_Node* X = L.BofNode()->Next(); X != L.EofNode(); X = X->Next())
      Listed +=
          std::string(Listed.empty() ? "" : " ") + (X == N   ? "N"
                                                    : X == G ? "G"
                                                             : std::to_string(X->KeyData()[0]));
    EXPECT_EQ(Listed, C.Listed);
    EXPECT_EQ(L.VerifyIndexes(), "");
  }
}

// Read from the bottom, a pending new row put above the first row read (the row before it never
// read), with a second new row behind it: read again from the top, or from the middle downwards
// and then upwards, they come right before the first row read again of those that were listed
// after them, the second behind the first; last when none of those rows comes again. A read from
// the bottom brings them back at once, at the end.
TEST(NodeListSteps, ANewRowAboveTheFirstRowReadFromTheBottomComesBackBeforeIt) {
  const struct {
    const char* Name;
    TDA_RefineZone Zone;
    std::vector<Integer> Down, Up;  // the keys the server brings downwards, then upwards
    const char* Listed;             // the rows listed: keys, N and M the new rows
  } Cases[] = {
      {"from the top", rzTop, {1, 2, 3, 4}, {}, "1 2 N M 3 4"},
      {"from the top, the row after it gone", rzTop, {1, 2, 4}, {}, "1 2 N M 4"},
      {"from the top, both rows after it gone", rzTop, {1, 2}, {}, "1 2 N M"},
      {"from the middle", rzMid, {3, 4}, {2, 1}, "1 2 N M 3 4"},
      {"from the bottom", rzBot, {}, {4, 3, 2, 1}, "1 2 3 4 N M"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(ListKeyLen);
    L.AfterExecute(rzBot);
    L.AfterFetchCursorRow(KeyOf(4), false, false);
    TDA_Node* Three = L.AfterFetchCursorRow(KeyOf(3), false, false);
    ASSERT_FALSE(L.FBufferHasBof);
    TDA_Node* New[2] = {};
    for (TDA_Node*& X : New) {
      L.SetCurrentPos(L.PosOfNode(Three));
      L.CurrentInsert();
      X = L.CurRef().Node;
      L.SetNodeKey(X, KeyOf(&X == &New[0] ? 9 : 8), ListKeyLen);
      L.PostUpdate(X, rfInserted);
    }
    ASSERT_EQ(L.BofNode()->Next(), New[0]);
    L.RemoveRecords(false, false, false);
    L.FOnGetRestoreInsertedRecord =
        TDA_NodeBooleanEvent([&](TDA_NodeList*, TDA_Node*, bool& Restore) { Restore = true; });
    L.AfterExecute(C.Zone);
    for (const Integer K : C.Down) L.AfterFetchCursorRow(KeyOf(K), false, true);
    if (C.Zone != rzBot) L.AfterFetchCursorEof(true);
    for (const Integer K : C.Up) L.AfterFetchCursorRow(KeyOf(K), false, false);
    if (C.Zone != rzTop) L.AfterFetchCursorEof(false);
    std::string Listed;
    for (TDA_Node* X = L.BofNode()->Next(); X != L.EofNode(); X = X->Next())
      Listed += std::string(Listed.empty() ? "" : " ") +
                (X == New[0] ? "N" : X == New[1] ? "M" : std::to_string(X->KeyData()[0]));
    EXPECT_EQ(Listed, C.Listed);
    EXPECT_EQ(L.FTempCount, 0);
    EXPECT_EQ(L.VerifyIndexes(), "");
  }
}

// Read again from the middle (a look-up that starts the read at a row of its own), a pending new
// row that followed a found-gone row stays right after it: the found-gone row waits for the row
// it followed, and the new row must not be put back ahead of both at the point the read started.
TEST(NodeListSteps, ANewRowAfterAFoundGoneRowFollowsItReadFromTheMiddle) {
  TDA_NodeList L(ListKeyLen);
  L.AfterFetchCursorRow(KeyOf(1), false, true);
  TDA_Node* G = L.AfterFetchCursorRow(KeyOf(2), false, true);
  L.AfterFetchCursorRow(KeyOf(3), false, true);
  L.PostUpdate(G, rfEdited);
  G->RowFlags |= RF(rfGoneOnServer);
  L.SetCurrentPos(L.PosOfNode(G) + 1);
  L.CurrentInsert();
  TDA_Node* N = L.CurRef().Node;
  L.SetNodeKey(N, KeyOf(9), ListKeyLen);
  L.PostUpdate(N, rfInserted);
  L.RemoveRecords(false, false, false);
  L.FOnGetRestoreInsertedRecord = TDA_NodeBooleanEvent(
      [&](TDA_NodeList* S, TDA_Node* X, bool& Restore) { Restore = S->FAskingGone || X == N; });
  L.AfterExecute(rzMid);
  // The read starts at row 1 and goes on down to the end; nothing stands before row 1.
  L.AfterFetchCursorRow(KeyOf(1), false, true);
  L.AfterFetchCursorRow(KeyOf(3), false, true);
  L.AfterFetchCursorEof(true);
  L.AfterFetchCursorEof(false);
  std::string Listed;
  for (TDA_Node* X = L.BofNode()->Next(); X != L.EofNode(); X = X->Next())
    Listed += std::string(Listed.empty() ? "" : " ") +
              (X == N ? "N" : X == G ? "G" : std::to_string(X->KeyData()[0]));
  EXPECT_EQ(Listed, "1 G N 3");
  EXPECT_EQ(L.VerifyIndexes(), "");
}

// Read again from the middle with rows 1, G, N, 3 parked (G edited and found gone on the server,
// N a pending new row after it), the read starting at row 3: row 1 lies above where the read
// starts and comes up from it. The found-gone row waits for the rows read on downwards: it goes
// in after its row when the next row read downwards comes after that row, last when they end
// first; the new row stays right after it. A row read upwards while the new row waits sent it to
// the end at once, ahead of its found-gone row (1 N 3 G).
TEST(NodeListSteps, ANewRowAfterAFoundGoneRowFollowsItWhenTheMiddleReadGoesUpFirst) {
  enum TFetch { Up1, Down3, EndDown, EndUp };
  const struct {
    const char* Name;
    std::vector<TFetch> Fetches;
    const char* Listed;
  } Cases[] = {
      {"down to the end, then up", {Down3, EndDown, Up1, EndUp}, "1 3 G N"},
      {"up first, then down to the end", {Up1, Down3, EndDown, EndUp}, "1 G N 3"},
      {"up to the end first, then down", {Up1, EndUp, Down3, EndDown}, "1 G N 3"},
      {"up first, then the end below at once", {Up1, EndDown, EndUp}, "1 G N"},
      {"up to the end, nothing below", {Up1, EndUp, EndDown}, "1 G N"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(ListKeyLen);
    L.AfterFetchCursorRow(KeyOf(1), false, true);
    TDA_Node* G = L.AfterFetchCursorRow(KeyOf(2), false, true);
    L.AfterFetchCursorRow(KeyOf(3), false, true);
    L.PostUpdate(G, rfEdited);
    G->RowFlags |= RF(rfGoneOnServer);
    L.SetCurrentPos(L.PosOfNode(G) + 1);
    L.CurrentInsert();
    TDA_Node* N = L.CurRef().Node;
    L.SetNodeKey(N, KeyOf(9), ListKeyLen);
    L.PostUpdate(N, rfInserted);
    L.RemoveRecords(false, false, false);
    L.FOnGetRestoreInsertedRecord = TDA_NodeBooleanEvent(
        [&](TDA_NodeList* S, TDA_Node* X, bool& Restore) { Restore = S->FAskingGone || X == N; });
    L.AfterExecute(rzMid);
    for (const TFetch F : C.Fetches) switch (F) {
        case Up1: L.AfterFetchCursorRow(KeyOf(1), false, false); break;
        case Down3: L.AfterFetchCursorRow(KeyOf(3), false, true); break;
        case EndDown: L.AfterFetchCursorEof(true); break;
        case EndUp: L.AfterFetchCursorEof(false); break;
      }
    std::string Listed;
    for (TDA_Node* X = L.BofNode()->Next(); X != L.EofNode(); X = X->Next())
      Listed += std::string(Listed.empty() ? "" : " ") +
                (X == N ? "N" : X == G ? "G" : std::to_string(X->KeyData()[0]));
    EXPECT_EQ(Listed, C.Listed);
    EXPECT_EQ(L.VerifyIndexes(), "");
  }
}

// Read again from the middle, the read starting at row 3 with row 1 above it: a pending new row
// that followed a found-gone row the dataset no longer lists here goes last, as it does read
// from the top or the bottom. Its row not coming, it waits for the end of the rows read on
// downwards: brought back when a row was read upwards (or the beginning reached) first, it
// stood at the edge the rows read downwards went on from, between two rows of the server (1 3
// 4 N 5). The found-gone row still listed, the new row follows it, last. The list keeps that
// order whichever way its caller reads: a row read upwards before the end of a read from the
// top (the dataset reads none) left the found-gone row waiting for its row and sent the new row
// ahead of it (0 1 N 3 G).
TEST(NodeListSteps, ANewRowWhoseFoundGoneRowIsNotListedGoesLastReadFromTheMiddle) {
  const struct {
    const char* Name;
    bool GoneListed;      // the dataset still lists the found-gone row
    const char* Fetches;  // d<key>: a row read downwards, u<key>: upwards; D, U: that end
    const char* Listed;   // keys, G the found-gone row, N the new row
    TDA_RefineZone Zone = rzMid;
  } Cases[] = {
      {"up after two rows down", false, "d3 d4 u1 d5 D U", "1 3 4 5 N"},
      {"the beginning after two rows down", false, "d3 d4 U d5 D", "3 4 5 N"},
      {"up first", false, "u1 d3 d4 d5 D U", "1 3 4 5 N"},
      {"down to the end first", false, "d3 d4 d5 D u1 U", "1 3 4 5 N"},
      {"up to the beginning, nothing below", false, "u1 U D", "1 N"},
      {"listed: up after two rows down", true, "d3 d4 u1 d5 D U", "1 3 4 5 G N"},
      {"listed: the beginning after two rows down", true, "d3 d4 U d5 D", "3 4 5 G N"},
      {"from the top, listed: a row read upwards", true, "d1 u0 d3 D", "0 1 G N 3", rzTop},
      {"from the top, not listed: a row read upwards", false, "d1 u0 d3 D", "0 1 3 N", rzTop},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(ListKeyLen);
    L.AfterFetchCursorRow(KeyOf(1), false, true);
    TDA_Node* G = L.AfterFetchCursorRow(KeyOf(2), false, true);
    L.AfterFetchCursorRow(KeyOf(3), false, true);
    L.PostUpdate(G, rfEdited);
    G->RowFlags |= RF(rfGoneOnServer);
    L.SetCurrentPos(L.PosOfNode(G) + 1);
    L.CurrentInsert();
    TDA_Node* N = L.CurRef().Node;
    L.SetNodeKey(N, KeyOf(9), ListKeyLen);
    L.PostUpdate(N, rfInserted);
    L.RemoveRecords(false, false, false);
    L.FOnGetRestoreInsertedRecord =
        TDA_NodeBooleanEvent([&](TDA_NodeList* S, TDA_Node* X, bool& Restore) {
          Restore = (S->FAskingGone && C.GoneListed) || X == N;
        });
    L.AfterExecute(C.Zone);
    std::istringstream Script(C.Fetches);
    for (std::string F; Script >> F;) {
      if (F == "D" || F == "U")
        L.AfterFetchCursorEof(F == "D");
      else
        L.AfterFetchCursorRow(KeyOf(std::stoi(F.substr(1))), false, F[0] == 'd');
    }
    std::string Listed;
    for (TDA_Node* X = L.BofNode()->Next(); X != L.EofNode(); X = X->Next())
      Listed +=
          std::string(Listed.empty() ? "" : " ") + (X == N   ? "N"
                                                    : X == G ? "G"
                                                             : std::to_string(X->KeyData()[0]));
    EXPECT_EQ(Listed, C.Listed);
    EXPECT_TRUE(HasRF(N->RowFlags, rfInserted));
    EXPECT_EQ(L.FCachedInsertCount, 1);
    EXPECT_EQ(L.VerifyIndexes(), "");
  }
}

// Read again from the bottom, a found-gone row whose row before does not come again goes last
// when the read reaches the beginning. A settle from a hidden row that fetches that beginning
// (nothing shown after it, so it turns back) lands on the found-gone row now shown after it, or
// stays on a shown row before it; it does not end before the first row while a row is shown.
TEST(NodeListSteps, ASettleThatReadsToTheBeginningFindsTheFoundGoneRowLinkedThere) {
  const struct {
    const char* Name;
    bool RowBeforeCurrent;  // a shown server row stands above the hidden one
  } Cases[] = {{"only the hidden row read", false}, {"a shown row above it", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(ListKeyLen);
    L.AfterFetchCursorRow(KeyOf(1), false, true);
    TDA_Node* G = L.AfterFetchCursorRow(KeyOf(2), false, true);
    L.AfterFetchCursorRow(KeyOf(3), false, true);
    L.PostUpdate(G, rfEdited);
    G->RowFlags |= RF(rfGoneOnServer);
    L.RemoveRecords(false, false, false);
    L.FOnGetRestoreInsertedRecord =
        TDA_NodeBooleanEvent([&](TDA_NodeList* S, TDA_Node*, bool& Restore) {
          Restore = S->FAskingGone;
        });
    L.AfterExecute(rzBot);
    L.FOnGetRestoreInsertedRecord = TDA_NodeBooleanEvent();
    TDA_Node* Three = L.AfterFetchCursorRow(KeyOf(3), false, false);
    ASSERT_NE(Three, nullptr);
    // Row 1 is gone from the server too: a row above comes only in the second case (key 0).
    TDA_Node* Zero = C.RowBeforeCurrent ? L.AfterFetchCursorRow(KeyOf(0), false, false) : nullptr;
    L.SetCurrentPos(L.PosOfNode(Three));
    ASSERT_EQ(L.CurRef().Node, Three);
    L.PostUpdate(Three, rfDeleted);
    L.FOnNeedRecord = TDA_NeedRecordEvent([](TDA_NodeList* S, bool Asc, bool&, Integer) {
      if (!Asc && !S->FBufferHasBof) S->AfterFetchCursorEof(false);
    });
    L.CurrentMoveBy(0);
    L.FOnNeedRecord = TDA_NeedRecordEvent();
    // Reaching the beginning, the found-gone row went last, after the hidden row; with a shown
    // row above, the settle stops there and the row waits on.
    if (!C.RowBeforeCurrent) ASSERT_EQ(L.EofNode()->Prev(), G);
    EXPECT_EQ(L.CurRef().Node, C.RowBeforeCurrent ? Zero : G);
    EXPECT_EQ(L.VerifyIndexes(), "");
  }
}

// A row kept for a cached edit and never visited since (not marked gone: unmarked, or marked for
// a read when another dataset's delete of it was heard) whose key a read of the rows from the top
// does not bring again is gone from the server. Its edit is still pending, so it stays listed in
// its place as a found-gone row, where the user sees it and can take it back; left parked, no row
// showed the pending edit and the count lost a row. A server row under its key takes it in its
// place as before, and a row the dataset no longer lists here (a detail's row under another
// master row now) is not listed.
TEST(NodeListSteps, AnEditedRowTheReadDoesNotBringStaysListedAsFoundGone) {
  const struct {
    const char* Name;
    bool ReadMark;                // marked for a read (a heard delete)
    bool Listed;                  // the dataset still lists the row here
    std::vector<Integer> Server;  // the keys the server brings, from the top
    const char* Shown;            // keys, G the edited row
    bool Gone;                    // the edited row ends marked found gone
  } Cases[] = {
      {"unmarked, deleted on the server", false, true, {1, 3}, "1 G 3", true},
      {"marked for a read, deleted on the server", true, true, {1, 3}, "1 G 3", true},
      {"the last row, deleted on the server", false, true, {1}, "1 G", true},
      {"the server brings it", false, true, {1, 2, 3}, "1 G 3", false},
      {"marked for a read, the server brings it", true, true, {1, 2, 3}, "1 G 3", false},
      {"no longer listed here", false, false, {1, 3}, "1 3", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(ListKeyLen);
    L.AfterFetchCursorRow(KeyOf(1), false, true);
    TDA_Node* G = L.AfterFetchCursorRow(KeyOf(2), false, true);
    L.AfterFetchCursorRow(KeyOf(3), false, true);
    L.PostUpdate(G, rfEdited);
    if (C.ReadMark) G->RowFlags |= RF(rfNeedServerSync);
    L.RemoveRecords(false, false, false);
    // Asked about as an edited row (moved to another master row?) the dataset says no; asked
    // about as a found-gone row, whether it still lists it here.
    L.FOnGetRestoreInsertedRecord = TDA_NodeBooleanEvent(
        [&](TDA_NodeList* S, TDA_Node*, bool& Restore) { Restore = S->FAskingGone && C.Listed; });
    L.AfterExecute(rzTop);
    for (const Integer K : C.Server) L.AfterFetchCursorRow(KeyOf(K), false, true);
    L.AfterFetchCursorEof(true);
    std::string Shown;
    for (TDA_Node* X = L.BofNode()->Next(); X != L.EofNode(); X = X->Next())
      Shown += std::string(Shown.empty() ? "" : " ") +
               (X == G ? "G" : std::to_string(X->KeyData()[0]));
    EXPECT_EQ(Shown, C.Shown);
    EXPECT_EQ(HasRF(G->RowFlags, rfGoneOnServer), C.Gone);
    if (C.Gone) EXPECT_FALSE(HasRF(G->RowFlags, rfNeedServerSync)) << "settled: no read asked";
    EXPECT_TRUE(HasRF(G->RowFlags, rfEdited));
    EXPECT_EQ(L.FCachedEditCount, 1);
    EXPECT_EQ(L.VerifyIndexes(), "");
  }
}

// A rollback looks among the rows listed for the server's copy of a row whose applied change it
// takes back. It reads no row from the server for that: a row of its own key still waiting for
// its place (found gone, the read from the top not yet at the row it followed) stays waiting, and
// the read goes on from where it stood. Looking it up as a user's look-up does (fetching on until
// the row is placed), the rollback read every row left on the server in the middle of its walk.
TEST(NodeListSteps, ARollbackReadsNoRowsForAWaitingRowOfItsOwnKey) {
  TDA_NodeList L(ListKeyLen);
  L.AfterFetchCursorRow(KeyOf(1), false, true);
  L.AfterFetchCursorRow(KeyOf(2), false, true);
  TDA_Node* G = L.AfterFetchCursorRow(KeyOf(3), false, true);
  L.AfterFetchCursorRow(KeyOf(4), false, true);
  L.PostUpdate(G, rfEdited);
  L.FOnApplyUpdate = TDA_ApplyUpdateEvent([](TDA_NodeList*, TDA_Node*, TDA_UpdateAction&) {});
  L.ProcessUpdates(cupApply);
  ASSERT_TRUE(HasRF(G->RowFlags, rfApplied));
  G->RowFlags |= RF(rfGoneOnServer);
  L.RemoveRecords(false, false, false);
  L.FOnGetRestoreInsertedRecord = TDA_NodeBooleanEvent(
      [](TDA_NodeList* S, TDA_Node*, bool& Restore) { Restore = S->FAskingGone; });
  L.AfterExecute(rzTop);
  L.AfterFetchCursorRow(KeyOf(1), false, true);
  ASSERT_EQ(L.FWaiting.count(G), 1u) << "waits for row 2";
  // The server has rows 2, 4 and 5 left to give.
  std::vector<Integer> Left{2, 4, 5};
  Integer Asked = 0;
  L.FOnNeedRecord = TDA_NeedRecordEvent([&](TDA_NodeList* S, bool Asc, bool&, Integer) {
    ++Asked;
    if (Left.empty()) {
      S->AfterFetchCursorEof(Asc);
      return;
    }
    S->AfterFetchCursorRow(KeyOf(Left.front()), false, Asc);
    Left.erase(Left.begin());
  });
  L.ProcessUpdates(cupRollback);
  EXPECT_EQ(Asked, 0);
  EXPECT_EQ(Left.size(), 3u);
  EXPECT_FALSE(L.FBufferHasEof);
  EXPECT_EQ(L.GetItemCount(), 1);
  EXPECT_EQ(L.VerifyIndexes(), "");
  L.FOnNeedRecord = TDA_NeedRecordEvent();
}
