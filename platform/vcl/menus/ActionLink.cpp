// The action link's own steps (controls/ActionLink.h declares it beside the control base). It
// sits with the actions because following one means entering the action's client list, which
// the action empties when it goes: neither side may keep a pointer the other has dropped.
#include "ActnList.h"

#include <algorithm>

#include "Guards.h"

TActionLink::~TActionLink() { SetAction(nullptr); }

void TActionLink::SetAction(TBasicAction* Value) {
  if (Value == FAction) return;
  if (FAction) {
    auto& L = FAction->FClients;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  }
  FAction = Value;
  if (FAction) FAction->FClients.push_back(this);
}

bool TActionLink::Execute(TComponent* Component) {
  if (!FAction) return false;
  TBasicAction* A = FAction;
  A->SetActionComponent(Component);
  auto Reset = OnScopeExit([A] { A->SetActionComponent(nullptr); });
  return A->Execute();
}

bool TActionLink::Follows(const TComponent* Component) const {
  return FAction && Component == FAction;
}

bool TActionLink::TakesClick(const TNotifyEvent& Handler) const {
  return FAction && (!Handler || Handler == FAction->OnExecute());
}

TCustomAction* TActionLink::CustomAction() const { return dynamic_cast<TCustomAction*>(FAction); }
