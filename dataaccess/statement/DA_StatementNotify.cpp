// A statement's links: the list of statement links it tells, and how it tells them. Links may
// detach while they are told, so a notice reads their count again at every step; the
// statement only points at its links and never frees one.
#include "DA_Statement.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "DA_StatementLink.h"
#include "DA_ToldNotes.h"
#include "ExceptionBoundary.h"

void TDA_Statement::AddStatementLink(TDA_StatementLink* L) {
  if (std::find(FLinks.begin(), FLinks.end(), L) == FLinks.end()) FLinks.push_back(L);
}

void TDA_Statement::RemoveStatementLink(TDA_StatementLink* L) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), L), FLinks.end());
}

void TDA_Statement::DetachLinks() {
  // Each link lets go through its own assignment, so it hears the before and after events; a
  // link whose handler raises is reported, cut off all the same, and the others still go.
  const std::vector<TDA_StatementLink*> Links = FLinks;
  for (TDA_StatementLink* L : Links) {
    if (std::find(FLinks.begin(), FLinks.end(), L) == FLinks.end()) continue;
    RunQuietly(u"TDA_Statement destructor", [L] { L->SetStatement(nullptr); });
    if (L->FStatement == this) L->FStatement = nullptr;
  }
  FLinks.clear();
}

void TDA_Statement::ProcessLinkEvent(TDA_StatementEventType Event, std::intptr_t Arg) {
  // DDL may have changed what the schema says of the fields' columns.
  if (Event == setAfterExecDDL)
    if (TDA_Row* R = Fields())
      for (Integer i = 0; i < R->ColumnCount(); ++i) R->ColumnAt(i)->InvalidateColumnInfo();
  // Links may attach or detach while they are told (a data source switched to another dataset
  // by its consumer, or one bound by a handler): the live list is walked, its count read again
  // at every step, so one attached meanwhile hears the event too, and one that left is not
  // told. When the list moved under the walk it is read again from the start, each link told
  // once. The told links are noted, not only their addresses: a link freed by a handler and a
  // new one made at its address are two links. A link may also free this statement (a consumer
  // closing its dataset for good on a change it hears): the walk ends there, as the list went
  // with it.
  const TToldNote<TDA_Statement> Self(this);
  std::deque<TToldNote<TDA_StatementLink>> Told;
  for (std::size_t i = 0; i < FLinks.size();) {
    TDA_StatementLink* L = FLinks[i];
    if (std::any_of(Told.begin(), Told.end(),
                    [L](const TToldNote<TDA_StatementLink>& N) { return N.Names(L); })) {
      ++i;
      continue;
    }
    const TToldNote<TDA_StatementLink>& Note = Told.emplace_back(L);
    L->ProcessEvent(Event, Arg);
    if (Self.Freed()) return;
    if (!Note.Freed() && i < FLinks.size() && FLinks[i] == L)
      ++i;
    else
      i = 0;
  }
}

void TDA_Statement::ProcessLinkEvent(Integer AEvent, TDA_Column* AColumn) {
  if (AEvent == setFocusControl) {
    // One control takes the focus for a column: the links share one slot, which the link that
    // focused its control empties (the first bound control wins, not the last).
    TDA_Column* Slot = AColumn;
    ProcessLinkEvent(setFocusControl, reinterpret_cast<std::intptr_t>(&Slot));
    return;
  }
  ProcessLinkEvent(static_cast<TDA_StatementEventType>(AEvent),
                   reinterpret_cast<std::intptr_t>(AColumn));
}

void TDA_Statement::FireEvent(const TNotifyEvent& Handler) {
  const auto& State = ComponentState();
  if (Handler && !State.Contains(csLoading) && !State.Contains(csFixups) &&
      !State.Contains(csDestroying))
    Handler(this);
}
