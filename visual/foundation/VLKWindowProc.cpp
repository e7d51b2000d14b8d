#include "VLKWindowProc.h"

#include <algorithm>

#include "Units.h"

class TVLKWindowProc::TItem {
public:
  TControl* FControl = nullptr;
  TWndMethod FOldProc;     // empty while not hooked
  TWndMethod FDispatcher;  // what the control's WindowProc holds while hooked (equal to its copies)
  std::vector<TVLKHookProc> FProcs;
  bool FControlGone = false;
  unsigned long long FSerial = 0;  // never reused, unlike the item's address
};

namespace {

// The dispatcher of an item. The item keeps it as one event, and copies of an event compare
// equal, so removing the last hook can tell whether someone replaced the procedure after us.
// It names its item by serial, not by address: a dispatcher kept past the end of the chain must
// not reach a later item that happens to be allocated where its own one was.
struct TDispatcher {
  unsigned long long Serial;
  void operator()(TMessage& Message) const;
};

}  // namespace

class TVLKWindowProc::TNotifier : public TComponent {
public:
  TNotifier() : TComponent(nullptr) {}
  void Notification(TComponent* AComponent, TOperation Operation) override;
};

namespace {

struct TState {
  std::map<TControl*, TVLKWindowProc::TItem*> Hooks;
  std::map<unsigned long long, TVLKWindowProc::TItem*> Items;  // by serial
  std::unique_ptr<TVLKWindowProc::TNotifier> Notifier;
};

std::unique_ptr<TState>& State() {
  static std::unique_ptr<TState> S;
  return S;
}

// Outlives the state: serials stay unique across ends of the chain.
unsigned long long NextSerial() {
  static unsigned long long Last = 0;
  return ++Last;
}

bool IsOurs(const TWndMethod& P, TVLKWindowProc::TItem* Item) { return P == Item->FDispatcher; }

// Puts the saved procedure back when the dispatcher is still the control's procedure. When
// another party replaced it meanwhile, theirs stays and still reaches the dispatcher, which
// keeps passing messages to the saved procedure (forgetting it would swallow them).
void RemoveDispatcher(TVLKWindowProc::TItem* Item, bool Freeing) {
  if (!Item->FOldProc) return;
  if (!Item->FControlGone && IsOurs(Item->FControl->WindowProc(), Item)) {
    Item->FControl->SetWindowProc(Item->FOldProc);
    Item->FOldProc = nullptr;
  } else if (Freeing) {
    Item->FOldProc = nullptr;
  }
}

void FreeItem(TVLKWindowProc::TItem* Item) {
  RemoveDispatcher(Item, true);
  if (!Item->FControlGone && State() && State()->Notifier)
    State()->Notifier->RemoveFreeNotification(Item->FControl);
  delete Item;
}

void TDispatcher::operator()(TMessage& Message) const {
  // A message for an item that is gone is not handled.
  if (!State()) return;
  auto It = State()->Items.find(Serial);
  if (It == State()->Items.end()) return;
  TVLKWindowProc::TItem* Item = It->second;
  TVLKHookContext C{Item, static_cast<Integer>(Item->FProcs.size()) - 1};
  C.CallPrev(Message);
}

}  // namespace

void TVLKWindowProc::TNotifier::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove || !State()) return;
  // Only the pointer is compared: the control is being destroyed.
  for (auto It = State()->Hooks.begin(); It != State()->Hooks.end(); ++It)
    if (static_cast<TComponent*>(It->first) == AComponent) {
      TItem* Item = It->second;
      State()->Hooks.erase(It);
      State()->Items.erase(Item->FSerial);
      Item->FControlGone = true;
      FreeItem(Item);
      return;
    }
}

void TVLKWindowProc::Hook(TControl* Control, const TVLKHookProc& Proc) {
  if (!Control || Control->ComponentState().Contains(csDestroying)) return;
  if (!State()) {
    State() = std::make_unique<TState>();
    State()->Notifier = std::make_unique<TNotifier>();
  }
  TItem*& Item = State()->Hooks[Control];
  if (!Item) {
    Item = new TItem;
    Item->FControl = Control;
    Item->FSerial = NextSerial();
    State()->Items.emplace(Item->FSerial, Item);
    State()->Notifier->FreeNotification(Control);
  }
  if (std::find(Item->FProcs.begin(), Item->FProcs.end(), Proc) == Item->FProcs.end())
    TVLKArray::Add(Item->FProcs, Proc);
  if (!Item->FOldProc) {
    Item->FOldProc = Control->WindowProc();
    if (!Item->FDispatcher) Item->FDispatcher = TWndMethod(TDispatcher{Item->FSerial});
    Control->SetWindowProc(Item->FDispatcher);
  }
}

bool TVLKWindowProc::IsHooked(TControl* Control, const TVLKHookProc& Proc) {
  if (!State()) return false;
  auto It = State()->Hooks.find(Control);
  if (It == State()->Hooks.end()) return false;
  const auto& P = It->second->FProcs;
  return std::find(P.begin(), P.end(), Proc) != P.end();
}

void TVLKWindowProc::Unhook(TControl* Control, const TVLKHookProc& Proc) {
  if (!State()) return;
  auto It = State()->Hooks.find(Control);
  if (It == State()->Hooks.end()) return;
  TItem* Item = It->second;
  auto P = std::find(Item->FProcs.begin(), Item->FProcs.end(), Proc);
  if (P == Item->FProcs.end()) return;
  TVLKArray::Delete(Item->FProcs, static_cast<Integer>(P - Item->FProcs.begin()));
  if (Item->FProcs.empty()) RemoveDispatcher(Item, false);
}

void TVLKWindowProc::CallPrev(TItem* Item, Integer Index, TMessage& Message) {
  Integer i = std::min(Index, static_cast<Integer>(Item->FProcs.size()) - 1);
  if (i < 0) {
    if (Item->FOldProc) Item->FOldProc(Message);
    return;
  }
  TVLKHookProc Proc = Item->FProcs[static_cast<std::size_t>(i)];
  TVLKHookContext Next{Item, i - 1};
  Proc(Message, Next);
}

void TVLKWindowProc::Finalize() {
  if (!State()) return;
  for (auto& [C, Item] : State()->Hooks) FreeItem(Item);
  State().reset();
}

namespace {
// The hooks end with the units, while the window framework still stands: not from a static
// destructor, which would run after what the chain frees is gone.
TUnitRegistration Unit{"VLKWindowProc", {"Forms"}, nullptr, &TVLKWindowProc::Finalize};
}  // namespace
