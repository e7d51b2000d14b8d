/*
 * Actions, action lists, and the links that tie menu items, controls and buttons to an action. An
 * action keeps its clients' links in FClients, and a list keeps its actions in FActions. Each side
 * erases itself from the other's vector when it changes owner or is destroyed. Every action setter
 * first pushes the new value through each link, then stores it and calls Change, which has each
 * link call its client's ActionChange. A custom action's Execute runs OnUpdate before OnExecute
 * and stops when the action is disabled.
 */
#include "ActnList.h"

#include <algorithm>

#include "Guards.h"
#include "ImgList.h"
#include "Menus.h"
#include "StdCtrls.h"

// ---------------------------------------------------------------------------------------------
// Actions

TBasicAction::~TBasicAction() {
  // The clients forget the action (their links stay until the free notification drops them).
  while (!FClients.empty()) FClients.back()->SetAction(nullptr);
}

bool TBasicAction::Execute() {
  if (!FOnExecute) return false;
  FOnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!FOnUpdate) return false;
  FOnUpdate(this);
  return true;
}

void TBasicAction::SetOnExecute(TNotifyEvent Value) {
  if (Value == FOnExecute) return;
  // The links copy the handler while FOnExecute still holds the old one, so IsOnExecuteLinked
  // compares each client's OnClick with that old handler. The loop walks a copy of FClients, so a
  // link that drops the action during the loop cannot break the iteration.
  for (TActionLink* L : std::vector<TActionLink*>(FClients)) L->SetOnExecute(Value);
  FOnExecute = std::move(Value);
  Change();
}

void TBasicAction::Change() {
  // Each link calls its client's ActionChange with CheckDefaults false, so the client copies the
  // action's properties again.
  for (TActionLink* L : std::vector<TActionLink*>(FClients)) L->Change();
}

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// The action leaves the old list's vector and its free notification before joining the new list.
// Setting the same list again returns early, so this path never adds an action twice.
void TContainedAction::SetActionList(TActionList* Value) {
  if (Value == FActionList) return;
  if (FActionList) {
    auto& L = FActionList->FActions;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
    FActionList->RemoveFreeNotification(this);
  }
  FActionList = Value;
  if (FActionList) {
    FActionList->FActions.push_back(this);
    FActionList->FreeNotification(this);
  }
}

Integer TContainedAction::Index() const {
  if (!FActionList) return -1;
  auto& L = FActionList->FActions;
  auto It = std::find(L.begin(), L.end(), this);
  // The index is found by a linear search. For example, the third action added gets 2 as long as
  // none before it has left.
  return It == L.end() ? -1 : static_cast<Integer>(It - L.begin());
}

// Every setter: the linked clients follow, the value is stored, the clients hear of the change.
#define MORVELT_ACTION_SETTER(Name, Type, Field)                                     \
  void TCustomAction::Set##Name(Type Value) {                                        \
    if (Value == Field) return;                                                      \
    for (TActionLink * L : std::vector<TActionLink*>(FClients)) L->Set##Name(Value); \
    Field = Value;                                                                   \
    Change();                                                                        \
  }
// Each link runs before the field is stored, so its Is...Linked test compares the client with the
// action's old value. Change runs after the new value is in place.
MORVELT_ACTION_SETTER(Caption, const String&, FCaption)
MORVELT_ACTION_SETTER(Checked, bool, FChecked)
MORVELT_ACTION_SETTER(Enabled, bool, FEnabled)
MORVELT_ACTION_SETTER(Hint, const String&, FHint)
MORVELT_ACTION_SETTER(ImageIndex, Integer, FImageIndex)
MORVELT_ACTION_SETTER(ShortCut, Word, FShortCut)
MORVELT_ACTION_SETTER(Visible, bool, FVisible)
#undef MORVELT_ACTION_SETTER

bool TCustomAction::Execute() {
  // Update runs first so OnUpdate can disable the action before the test. A disabled action
  // returns false without running OnExecute.
  Update();
  return FEnabled && TContainedAction::Execute();
}

// SetActionList(nullptr) erases each action from FActions, so the loop ends once the vector is
// empty.
TActionList::~TActionList() {
  while (!FActions.empty()) FActions.back()->SetActionList(nullptr);
}

void TActionList::SetImages(TCustomImageList* Value) {
  if (Value == FImages) return;
  // The free notification moves with the pointer, so Notification can clear FImages when the image
  // list is freed.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages) FImages->FreeNotification(this);
}

void TActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}

bool TActionList::IsShortCut(Word Key, TShiftState Shift) {
  // Key and Shift become one short-cut word, and scNone can match no action.
  Word S = ::ShortCut(Key, Shift);
  if (S == scNone) return false;
  // The loop walks a copy of FActions, because executing an action may change the list.
  for (TContainedAction* A : std::vector<TContainedAction*>(FActions)) {
    auto* C = dynamic_cast<TCustomAction*>(A);
    // Only custom actions carry a short cut, and the first match decides. A match that is disabled
    // or hidden after Update returns false without trying later actions with the same short cut.
    if (!C || C->ShortCut() != S) continue;
    C->Update();
    if (!C->Enabled() || !C->Visible()) return false;
    C->Execute();
    return true;
  }
  return false;
}

void TActionList::UpdateActions() {
  for (TContainedAction* A : std::vector<TContainedAction*>(FActions)) A->Update();
}

void UpdateFormActions(TComponent* Form) {
  if (!Form) return;
  // Only the action lists among the form's own Components are updated.
  for (Integer I = 0; I < Form->ComponentCount(); ++I)
    if (auto* L = dynamic_cast<TActionList*>(Form->Components(I))) L->UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// Menu items

TMenuActionLink::TMenuActionLink(TMenuItem* Client) : TActionLink(Client) {}

// FClient is the menu item passed to the constructor.
TMenuItem* TMenuActionLink::Item() const { return static_cast<TMenuItem*>(FClient); }

void TMenuActionLink::Change() {
  if (FAction) Item()->ActionChange(FAction, false);
}

// A property counts as linked while the item's value still equals the action's. Once the item's
// own value differs, the setters below leave it alone.
bool TMenuActionLink::IsCaptionLinked() const {
  auto* A = CustomAction();
  return A && Item()->Caption() == A->Caption();
}
bool TMenuActionLink::IsCheckedLinked() const {
  auto* A = CustomAction();
  return A && Item()->Checked() == A->Checked();
}
bool TMenuActionLink::IsEnabledLinked() const {
  auto* A = CustomAction();
  return A && Item()->Enabled() == A->Enabled();
}
bool TMenuActionLink::IsHintLinked() const {
  auto* A = CustomAction();
  return A && Item()->Hint() == A->Hint();
}
bool TMenuActionLink::IsImageIndexLinked() const {
  auto* A = CustomAction();
  return A && Item()->ImageIndex() == A->ImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() const {
  auto* A = CustomAction();
  return A && Item()->ShortCut() == A->ShortCut();
}
bool TMenuActionLink::IsVisibleLinked() const {
  auto* A = CustomAction();
  return A && Item()->Visible() == A->Visible();
}
bool TMenuActionLink::IsOnExecuteLinked() const {
  // The handler link compares the item's OnClick with the action's OnExecute.
  return FAction && Item()->OnClick() == FAction->OnExecute();
}
void TMenuActionLink::SetCaption(const String& V) {
  // Each setter changes the item only while that property is linked.
  if (IsCaptionLinked()) Item()->SetCaption(V);
}
void TMenuActionLink::SetChecked(bool V) {
  if (IsCheckedLinked()) Item()->SetChecked(V);
}
void TMenuActionLink::SetEnabled(bool V) {
  if (IsEnabledLinked()) Item()->SetEnabled(V);
}
void TMenuActionLink::SetHint(const String& V) {
  if (IsHintLinked()) Item()->SetHint(V);
}
void TMenuActionLink::SetImageIndex(Integer V) {
  if (IsImageIndexLinked()) Item()->SetImageIndex(V);
}
void TMenuActionLink::SetShortCut(Word V) {
  if (IsShortCutLinked()) Item()->SetShortCut(V);
}
void TMenuActionLink::SetVisible(bool V) {
  if (IsVisibleLinked()) Item()->SetVisible(V);
}
void TMenuActionLink::SetOnExecute(const TNotifyEvent& V) {
  if (IsOnExecuteLinked()) Item()->SetOnClick(V);
}

// ---------------------------------------------------------------------------------------------
// Controls

TControl* TControlActionLink::Control() const { return static_cast<TControl*>(FClient); }

void TControlActionLink::Change() {
  if (FAction) Control()->ActionChange(FAction, false);
}

bool TControlActionLink::IsCaptionLinked() const {
  auto* A = CustomAction();
  return A && Control()->Caption() == A->Caption();
}
bool TControlActionLink::IsEnabledLinked() const {
  auto* A = CustomAction();
  return A && Control()->Enabled() == A->Enabled();
}
bool TControlActionLink::IsHintLinked() const {
  auto* A = CustomAction();
  return A && Control()->Hint() == A->Hint();
}
bool TControlActionLink::IsVisibleLinked() const {
  auto* A = CustomAction();
  return A && Control()->Visible() == A->Visible();
}
bool TControlActionLink::IsOnExecuteLinked() const {
  return FAction && Control()->OnClick() == FAction->OnExecute();
}
void TControlActionLink::SetCaption(const String& V) {
  if (IsCaptionLinked()) Control()->SetCaption(V);
}
void TControlActionLink::SetEnabled(bool V) {
  if (IsEnabledLinked()) Control()->SetEnabled(V);
}
void TControlActionLink::SetHint(const String& V) {
  if (IsHintLinked()) Control()->SetHint(V);
}
void TControlActionLink::SetVisible(bool V) {
  if (IsVisibleLinked()) Control()->SetVisible(V);
}
void TControlActionLink::SetOnExecute(const TNotifyEvent& V) {
  if (IsOnExecuteLinked()) Control()->SetOnClick(V);
}

TButtonActionLink::TButtonActionLink(TButtonControl* Client) : TControlActionLink(Client) {}

bool TButtonActionLink::IsCheckedLinked() const {
  auto* A = CustomAction();
  // This is the same linked test as the other links, applied to the button's Checked state.
  return A && static_cast<TButtonControl*>(FClient)->Checked() == A->Checked();
}

void TButtonActionLink::SetChecked(bool V) {
  if (!IsCheckedLinked()) return;
  auto* B = static_cast<TButtonControl*>(FClient);
  // FClicksDisabled is true while SetChecked runs and is restored afterwards, so following the
  // action fires no click.
  TRestore<bool> Quiet(B->FClicksDisabled, true);
  B->SetChecked(V);
}

TBasicAction* TControl::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TControl::SetAction(TBasicAction* Value) {
  // A null action drops the link, and the link's destructor removes it from the action's clients.
  if (!Value) {
    FActionLink.reset();
    return;
  }
  // The virtual CreateActionLink makes the link once per control, so a button gets a
  // TButtonActionLink.
  if (!FActionLink) FActionLink = CreateActionLink();
  FActionLink->SetAction(Value);
  // While the action is loading, only the control's default values are overwritten.
  ActionChange(Value, Value->IsLoading());
  // The control asks to be notified when the action is freed.
  Value->FreeNotification(this);
}

std::unique_ptr<TActionLink> TControl::CreateActionLink() {
  return std::make_unique<TControlActionLink>(this);
}

void TControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* A = dynamic_cast<TCustomAction*>(Sender);
  if (!A) return;
  // With CheckDefaults, a property is taken only where the control still has its default: an empty
  // caption or hint, enabled, visible, no OnClick, or HelpContext 0.
  if (!CheckDefaults || Caption().empty()) SetCaption(A->Caption());
  if (!CheckDefaults || Enabled()) SetEnabled(A->Enabled());
  if (!CheckDefaults || Hint().empty()) SetHint(A->Hint());
  if (!CheckDefaults || Visible()) SetVisible(A->Visible());
  if (!CheckDefaults || !OnClick()) SetOnClick(A->OnExecute());
  if (!CheckDefaults || HelpContext() == 0) SetHelpContext(A->HelpContext());
}

std::unique_ptr<TActionLink> TButtonControl::CreateActionLink() {
  return std::make_unique<TButtonActionLink>(this);
}

void TButtonControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  // The base copies the common properties first, and then Checked is handled here.
  TWinControl::ActionChange(Sender, CheckDefaults);
  auto* A = dynamic_cast<TCustomAction*>(Sender);
  if (!A) return;
  // Checked follows the action unless defaults are kept and the button is checked already.
  if (!CheckDefaults || !Checked()) {
    // Clicks stay disabled while Checked follows the action.
    TRestore<bool> Quiet(FClicksDisabled, true);
    SetChecked(A->Checked());
  }
}
