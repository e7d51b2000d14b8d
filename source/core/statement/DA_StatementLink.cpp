// Statement links and the link notification of a statement.
#include "DA_StatementLink.h"

#include <algorithm>

TDA_StatementLink::~TDA_StatementLink() {
  try {
    // Detaching takes this link out of the statement's list, so the statement no longer calls into
    // it once it is gone.
    SetStatement(nullptr);
  } catch (...) {
    // No exception leaves a destructor; a listener's failure ends here.
  }
}

void TDA_StatementLink::SetStatement(TDA_Statement* Value) {
  if (Value == FStatement) return;
  // The before event carries the new statement and the after event the old one, cast to an
  // integer. This ProcessEvent reacts only to setPreparedChanged.
  ProcessEvent(setBeforeAssignment, reinterpret_cast<std::intptr_t>(Value));
  TDA_Statement* Old = FStatement;
  if (Old) Old->RemoveStatementLink(this);
  FStatement = Value;
  if (Value) Value->AddStatementLink(this);
  ProcessEvent(setAfterAssignment, reinterpret_cast<std::intptr_t>(Old));
}

void TDA_StatementLink::SysPrepareSQL() {
  if (FOnPrepareSQL) FOnPrepareSQL(this, FStatement);
}

void TDA_StatementLink::ProcessEvent(TDA_StatementEventType Event, std::intptr_t) {
  if (Event == setPreparedChanged && FOnPreparedChanged) FOnPreparedChanged(this, FStatement);
}

void TDA_Statement::AddStatementLink(TDA_StatementLink* L) {
  // Adding the same link twice keeps one entry, so each link is told once per event.
  if (std::find(FLinks.begin(), FLinks.end(), L) == FLinks.end()) FLinks.push_back(L);
}

void TDA_Statement::RemoveStatementLink(TDA_StatementLink* L) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), L), FLinks.end());
}

void TDA_Statement::DetachLinks() {
  // The links' pointers are cleared directly, with no events, so no link calls back into
  // RemoveStatementLink while the list is walked.
  for (TDA_StatementLink* L : FLinks) L->FStatement = nullptr;
  FLinks.clear();
}

void TDA_Statement::ProcessLinkEvent(TDA_StatementEventType Event, std::intptr_t Arg) {
  // Links may detach while they are told: the count is taken once, and an index past the
  // current end is skipped.
  const std::size_t Count = FLinks.size();
  for (std::size_t i = 0; i < Count; ++i) {
    if (i >= FLinks.size()) continue;
    FLinks[i]->ProcessEvent(Event, Arg);
  }
}

void TDA_Statement::ProcessLinkEvent(Integer AEvent, TDA_Column* AColumn) {
  ProcessLinkEvent(static_cast<TDA_StatementEventType>(AEvent),
                   reinterpret_cast<std::intptr_t>(AColumn));
}

void TDA_Statement::FireEvent(const TNotifyEvent& Handler) {
  const auto& State = ComponentState();
  // No handler runs while the component is loading, fixing up or being destroyed.
  if (Handler && !State.Contains(csLoading) && !State.Contains(csFixups) &&
      !State.Contains(csDestroying))
    Handler(this);
}

bool TDA_DSQL::SysPrepare() {
  // A prepared, active statement that needs preparing again is closed before the base prepares it.
  if (FPrepared && GetActive() && SysNeedReprepare()) SysClose();
  return TDA_Statement::SysPrepare();
}
