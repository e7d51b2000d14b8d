// The update SQL object: its lists of the application's own DML and its statement slots.
#include "DA_UpdateSQL.h"

#include "DA_Statement.h"

TDA_UpdateSQL::TDA_UpdateSQL(TComponent* AOwner) : TComponent(AOwner) {
  for (auto& L : FSQL) {
    L = std::make_unique<TDA_StringList>();
    L->SetOnChange(MakeMethod(this, &TDA_UpdateSQL::SQLChanged));
  }
}

TDA_UpdateSQL::~TDA_UpdateSQL() {
  for (auto& L : FSQL) L->SetOnChange(nullptr);
}

void TDA_UpdateSQL::SysDeallocate(bool AllowCache) {
  for (TDA_Statement* S : FDSQL)
    if (S) S->SysDeallocate(AllowCache);
}

void TDA_UpdateSQL::CancelQuery() {
  for (TDA_Statement* S : FDSQL)
    if (S) S->CancelQuery();
}

void TDA_UpdateSQL::SQLChanged(TObject* Sender) {
  for (std::size_t K = 0; K < KindCount; ++K)
    if (static_cast<TObject*>(FSQL[K].get()) == Sender && FDSQL[K]) FDSQL[K]->Unprepare();
}

void TDA_UpdateSQL::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  for (TDA_Statement*& S : FDSQL)
    if (static_cast<TComponent*>(S) == AComponent) S = nullptr;
}
