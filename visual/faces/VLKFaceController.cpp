/*
 * Implements the face controller: a component holding setting objects and states that refer to
 * them by name, and answering for each registered control which settings fit its current
 * condition. The condition is read from the control through the face-controller interfaces, turned
 * into a state list and looked up among the defined states. Several answers fall back to the
 * control's own values when the matching state has no object of the asked class. A linked style
 * manager restyles the registered controls when it changes or when the style name changes, and per
 * state when a control's condition changes. Streams and files hold the setting objects first, then
 * the states.
 */
#include "VLKFaceController.h"

#include "Guards.h"
#include "Messages.h"
#include "PublishedProps.h"
#include "Streams.h"

const TGUID IVLKFaceController::IID = {
    0x32BE634B, 0x1A6E, 0x4975, {0x99, 0x75, 0x24, 0x18, 0x36, 0x29, 0x3C, 0x61}};
const TGUID IVLKFaceControllerPressable::IID = {
    0xDAF1F323, 0x1814, 0x4CF5, {0x97, 0xC9, 0x5B, 0x82, 0xB9, 0x45, 0xD7, 0xE6}};
const TGUID IVLKFaceControllerEditable::IID = {
    0x4CF92C4B, 0x8694, 0x477D, {0x8E, 0x1E, 0x2F, 0x6A, 0x2E, 0xAA, 0xE9, 0x60}};

MORVELT_PUBLISHED(TVLKFaceController,
                  Published<&TVLKFaceController::StyleName, &TVLKFaceController::SetStyleName>(
                      u"StyleName", u"String")
                      .Stored<&TVLKFaceController::IsStyleNameStored>(),
                  Published<&TVLKFaceController::StyleManager,
                            &TVLKFaceController::SetStyleManager>(u"StyleManager",
                                                                  u"TVLKStyleManager")
                      .Stored<&TVLKFaceController::IsStyleManagerStored>())

namespace {
template <class I, class R, class F>
R Ask(TControl* C, R Otherwise, F Fn) {
  I* Intf = nullptr;
  return VLKSupports(C, Intf) ? Fn(Intf) : Otherwise;
}
}  // namespace

TVLKFaceController::TVLKFaceController(TComponent* AOwner)
    : TVLKCustomComponent(AOwner),
      FStyleMgrLink(new TVLKChangeLink),
      // Not owned as a component: a form stream would write it a second time, as a child, beside
      // the controller's own "Settings".
      FSettingObjects(new TVLKCFCSettingObjects(nullptr)),
      FDefinedStates(new TVLKCFCStateObjects(this)) {
  // The states resolve their names against these objects. The object list reports replacements and
  // renames so that the states can follow.
  FDefinedStates->SetSettingsObjects(FSettingObjects);
  FSettingObjects->SetOnItemReplaced(TNotifyEvent(this, &TVLKFaceController::ObjectReplaced));
  FSettingObjects->SetOnItemRenamed(TNotifyEvent(this, &TVLKFaceController::ObjectRenamed));
  FStyleMgrLink->SetOnChange(TNotifyEvent(this, &TVLKFaceController::StyleMgrChange));
}

// The states go first because they refer to the setting objects. The handlers are cleared before
// the objects are freed, so no replace or rename event reaches this controller. The manager is
// left on both channels so that it keeps no reference to the freed link or to this component.
TVLKFaceController::~TVLKFaceController() {
  FDefinedStates.reset();
  FSettingObjects->SetOnItemReplaced(nullptr);
  FSettingObjects->SetOnItemRenamed(nullptr);
  FreeAndNil(FSettingObjects);
  if (FStyleManager) {
    FStyleManager->UnRegisterChanges(FStyleMgrLink.get());
    FStyleManager->RemoveFreeNotification(this);
  }
  FStyleMgrLink.reset();
}

// A replaced object needs the states to resolve their names again.
void TVLKFaceController::ObjectReplaced(TObject*) { FDefinedStates->Synchronize(); }

// The states name their objects; a renamed object would otherwise be dropped from every state
// the next time the names are resolved (a reload, say).
void TVLKFaceController::ObjectRenamed(TObject*) { FDefinedStates->SynchronizeNames(); }

// The objects are copied and handed to the states again before the states are copied, so the
// copied states resolve against this controller's objects.
void TVLKFaceController::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (auto* S = dynamic_cast<TVLKFaceController*>(Source)) {
    FSettingObjects->Assign(S->FSettingObjects);
    FDefinedStates->SetSettingsObjects(FSettingObjects);
    FDefinedStates->Assign(S->FDefinedStates.get());
    return;
  }
  TVLKCustomComponent::Assign(Source);
}

// Once everything is streamed in, the states are resolved against the objects that were read.
void TVLKFaceController::Loaded() {
  TVLKCustomComponent::Loaded();
  FDefinedStates->Synchronize();
}

// Adds the object under an empty name and returns the list's index. The states are not
// synchronised here, unlike on removal.
Integer TVLKFaceController::AddSettingObject(TPersistent* aSettingObject) {
  return FSettingObjects->Add(aSettingObject, String());
}

Integer TVLKFaceController::AddSettingObject(TVLKCFCSettingObjectKind aKind) {
  return FSettingObjects->Add(aKind);
}

// Synchronises right after the removal so that no state keeps the removed object.
void TVLKFaceController::RemoveSettingObject(TPersistent* aSettingObject) {
  FSettingObjects->Remove(aSettingObject);
  FDefinedStates->Synchronize();
}

// There is no duplicate check: a control registered twice is kept twice and invalidated twice.
void TVLKFaceController::RegisterControl(TControl* aControl) { FControls.push_back(aControl); }

// Skipped while the controller is being destroyed. Only the first matching entry is erased.
void TVLKFaceController::UnregisterControl(TControl* aControl) {
  if (ComponentState().Contains(csDestroying)) return;
  auto It = std::find(FControls.begin(), FControls.end(), aControl);
  if (It != FControls.end()) FControls.erase(It);
}

// ---- Conditions -------------------------------------------------------------------------------

bool TVLKFaceController::controlFocused(TControl* C) {
  return Ask<IVLKFaceController>(C, false, [](auto* I) { return I->fcGetFocused(); });
}
bool TVLKFaceController::controlMouseAbove(TControl* C) {
  return Ask<IVLKFaceController>(C, false, [](auto* I) { return I->fcGetMouseAbove(); });
}
bool TVLKFaceController::controlTransparent(TControl* C) {
  return Ask<IVLKFaceController>(C, false, [](auto* I) { return I->fcGetTransparent(); });
}
bool TVLKFaceController::controlBackCtlXP(TControl* C) {
  return Ask<IVLKFaceController>(C, false, [](auto* I) { return I->fcGetCtlXP(); });
}
// Border XP answers with the same flag as back XP.
bool TVLKFaceController::controlBorderCtlXP(TControl* C) { return controlBackCtlXP(C); }
bool TVLKFaceController::controlBorderCtl3D(TControl* C) {
  return Ask<IVLKFaceController>(C, false, [](auto* I) { return I->fcGetBorderCtl3D(); });
}
// Negates fcGetEnabled, but reads false without the interface, so such a control counts as
// enabled.
bool TVLKFaceController::controlDisabled(TControl* C) {
  return Ask<IVLKFaceController>(C, false, [](auto* I) { return !I->fcGetEnabled(); });
}
TColor TVLKFaceController::controlBackColor(TControl* C) {
  return Ask<IVLKFaceController>(C, TColor(clBackground),
                                 [](auto* I) { return I->fcGetBackColor(); });
}
// Pressed needs the pressable interface, and the next three need the editable one; a control
// without it is never pressed, modified, read-only or in error.
bool TVLKFaceController::controlPressed(TControl* C) {
  return Ask<IVLKFaceControllerPressable>(C, false, [](auto* I) { return I->fcGetPressed(); });
}
bool TVLKFaceController::controlModified(TControl* C) {
  return Ask<IVLKFaceControllerEditable>(C, false, [](auto* I) { return I->fcGetModified(); });
}
bool TVLKFaceController::controlReadOnly(TControl* C) {
  return Ask<IVLKFaceControllerEditable>(C, false, [](auto* I) { return I->fcGetReadOnly(); });
}
bool TVLKFaceController::controlWrongData(TControl* C) {
  return Ask<IVLKFaceControllerEditable>(C, false, [](auto* I) { return I->fcGetInvalidData(); });
}

// The seven flags go to VLKCFCfindState in this fixed order, and the state list it returns is the
// key the defined states are searched by.
TVLKStateList TVLKFaceController::ConditionList(TControl* C) {
  return VLKCFCfindState(controlDisabled(C), controlWrongData(C), controlFocused(C),
                         controlReadOnly(C), controlMouseAbove(C), controlPressed(C),
                         controlModified(C));
}

// A condition with no defined state gives nullptr, which every answer below treats as no override.
TVLKCFCStateObject* TVLKFaceController::findState(TControl* aControl) {
  const Integer i = FDefinedStates->ItemByKind(ConditionList(aControl));
  return i < 0 ? nullptr : FDefinedStates->Items(i);
}

// False when no state matches or when the matching state does not paint.
bool TVLKFaceController::Paint(TControl* aControl) {
  TVLKCFCStateObject* S = findState(aControl);
  return S && S->Paint(aControl);
}

// Returns the first setting of the matching state that is aClass or derives from it, so the order
// of the settings decides between objects of related classes.
TPersistent* TVLKFaceController::GetStateObject(TControl* aControl, TClass aClass) {
  TVLKCFCStateObject* S = findState(aControl);
  if (!S) return nullptr;
  for (Integer i = 0; i < S->Settings()->Count(); ++i)
    if (TObject* O = S->Settings()->Objects(i); O && O->InheritsFrom(aClass))
      return static_cast<TPersistent*>(O);
  return nullptr;
}

// ---- Answers ----------------------------------------------------------------------------------

TFont* TVLKFaceController::GetFont(TControl* C) {
  return static_cast<TFont*>(GetStateObject(C, TFont::StaticClass()));
}
TVLK3DCaption* TVLKFaceController::GetFont3D(TControl* C) {
  return static_cast<TVLK3DCaption*>(GetStateObject(C, TVLK3DCaption::StaticClass()));
}
bool TVLKFaceController::GetTransparent(TControl* C) {
  auto* S = static_cast<TVLKCtlSettings*>(GetStateObject(C, TVLKCtlSettings::StaticClass()));
  // A state's control settings override the control's own transparency; without them, the control
  // answers.
  return S ? S->Transparent() : controlTransparent(C);
}
// Always asks the control; no state setting is consulted.
bool TVLKFaceController::GetBackCtlXP(TControl* C) { return controlBackCtlXP(C); }
TColor TVLKFaceController::GetBackColor(TControl* C) {
  auto* S = static_cast<TVLKColorObject*>(GetStateObject(C, TVLKColorObject::StaticClass()));
  // The state's colour object wins; without one, the control's colour is used, or clBackground if
  // the control lacks the interface.
  return S ? S->Color() : controlBackColor(C);
}
TVLKFillObject* TVLKFaceController::GetFillObject(TControl* C) {
  return static_cast<TVLKFillObject*>(GetStateObject(C, TVLKFillObject::StaticClass()));
}
TVLKBitmapEffectObject* TVLKFaceController::GetBackFX(TControl* C) {
  return static_cast<TVLKBitmapEffectObject*>(
      GetStateObject(C, TVLKBitmapEffectObject::StaticClass()));
}
bool TVLKFaceController::GetBorderCtlXP(TControl* C) {
  auto* S = static_cast<TVLKCtlSettings*>(GetStateObject(C, TVLKCtlSettings::StaticClass()));
  // The state's CtlXP flag wins; without it, the control's back XP flag is used.
  return S ? S->CtlXP() : controlBorderCtlXP(C);
}
// Always asks the control; no state setting is consulted.
bool TVLKFaceController::GetBorderCtl3D(TControl* C) { return controlBorderCtl3D(C); }
TVLKBevel* TVLKFaceController::GetBevel(TControl* C) {
  return static_cast<TVLKBevel*>(GetStateObject(C, TVLKBevel::StaticClass()));
}

// ---- Controls ---------------------------------------------------------------------------------

void TVLKFaceController::FillControlList() {
  // Offers this controller to each component of the owner that is a control supporting the
  // interface. The OnSetFaceController handler can veto a control by clearing its flag.
  TComponent* O = Owner();
  if (!O) return;
  for (Integer i = 0; i < O->ComponentCount(); ++i) {
    auto* C = dynamic_cast<TControl*>(O->Components(i));
    IVLKFaceController* Intf = nullptr;
    if (!C || !VLKSupports(C, Intf)) continue;
    bool ACanSetController = true;
    if (FOnSetFaceController) FOnSetFaceController(this, C, ACanSetController);
    if (ACanSetController) Intf->fcSetFaceController(this);
  }
}

void TVLKFaceController::UpdateControls() {
  // Walks a copy, so a control that registers or unregisters during Invalidate does not upset the
  // loop.
  const std::vector<TControl*> Controls = FControls;
  for (TControl* C : Controls) C->Invalidate();
}

// Controls still loading or reading their properties are not styled.
bool TVLKFaceController::Applicable(TControl* C) {
  return C && !C->ComponentState().Contains(csLoading) && !C->ComponentState().Contains(csReading);
}

// ---- Styles -----------------------------------------------------------------------------------

void TVLKFaceController::SetStyleManager(TVLKStyleManager* Value) {
  // A manager being destroyed is not asked to drop the notification, but the link is always left.
  // A new manager's style is applied at once.
  if (Value == FStyleManager) return;
  if (FStyleManager) {
    if (!FStyleManager->ComponentState().Contains(csDestroying))
      FStyleManager->RemoveFreeNotification(this);
    FStyleManager->UnRegisterChanges(FStyleMgrLink.get());
  }
  FStyleManager = Value;
  if (FStyleManager) {
    FStyleManager->FreeNotification(this);
    FStyleManager->RegisterChanges(FStyleMgrLink.get());
    UpdateStyle();
  }
}

// The new name is applied to the controls at once.
void TVLKFaceController::SetStyleName(const String& Value) {
  if (Value == FStyleName) return;
  FStyleName = Value;
  UpdateStyle();
}

void TVLKFaceController::UpdateStyle() {
  if (FControls.empty()) return;
  // The flag stays set for the whole run and is restored on exit, so ApplyStateStyle does nothing
  // while the styles are applied. With no controls, the flag is not touched.
  TRestore<bool> Updating(FUpdatingStyle, true);
  if (!FStyleManager) return;
  const std::vector<TControl*> Controls = FControls;
  for (TControl* C : Controls)
    if (Applicable(C)) FStyleManager->ApplyStyle(C, FStyleName, String(), true);
}

// Drawing of each windowed control is switched off while the style is applied, so the control
// repaints once afterwards. The guard turns drawing back on if ApplyStyle throws, and Run restores
// it before the invalidate on the normal path.
void TVLKFaceController::StyleMgrChange(TObject*) {
  if (!FStyleManager || FControls.empty()) return;
  const std::vector<TControl*> Controls = FControls;
  for (TControl* C : Controls) {
    if (!Applicable(C)) continue;
    auto* W = dynamic_cast<TWinControl*>(C);
    const bool Windowed = W && W->HandleAllocated();
    if (Windowed) W->Perform(WM_SETREDRAW, 0, 0);
    // Drawing comes back on whatever the style does.
    auto Redraw = OnScopeExit([W, Windowed] {
      if (Windowed) W->Perform(WM_SETREDRAW, 1, 0);
    });
    FStyleManager->ApplyStyle(C, FStyleName, String(), true);
    Redraw.Run();
    if (Windowed) W->Invalidate();
  }
}

// Without a manager, nothing is styled.
void TVLKFaceController::StateChanged(TControl* aControl) {
  if (!FStyleManager) return;
  ApplyStateStyle(aControl, ConditionList(aControl));
}

// Skipped while UpdateStyle runs. The normal state or an undefined state gets the base style. A
// defined state without a style setting leaves the control as it is. Otherwise the state's style
// name is passed along with the base name.
void TVLKFaceController::ApplyStateStyle(TPersistent* AComponent, const TVLKStateList& List) {
  if (FUpdatingStyle || !FStyleManager) return;
  if (VLKCFCCompareStates(List, stateNormal)) {
    FStyleManager->ApplyStyle(AComponent, FStyleName, String(), true);
    return;
  }
  const Integer i = FDefinedStates->ItemByKind(List);
  if (i < 0) {
    FStyleManager->ApplyStyle(AComponent, FStyleName, String(), true);
    return;
  }
  TVLKCFCStateObject* S = FDefinedStates->Items(i);
  const Integer k = S->IndexOfSetting(cfcStyle);
  if (k < 0) return;
  auto* Style = static_cast<TVLKStyleObject*>(S->Settings()->Objects(k));
  FStyleManager->ApplyStyle(AComponent, FStyleName, Style->StyleName(), true);
}

void TVLKFaceController::Notification(TComponent* AComponent, TOperation Operation) {
  TVLKCustomComponent::Notification(AComponent, Operation);
  if (Operation != opRemove || AComponent != FStyleManager) return;
  // A manager that only leaves the owner lives on and still holds the link: it lets the link
  // go, as clearing StyleManager does, or setting it again would register the link twice and
  // apply each of its changes twice. A manager being torn down has let every link go already
  // (the link then has no sender), and nothing of it is called any more.
  if (FStyleMgrLink->Sender() == FStyleManager)
    FStyleManager->UnRegisterChanges(FStyleMgrLink.get());
  // Cleared in both cases, so nothing later calls into the removed manager.
  FStyleManager = nullptr;
}

// ---- Streams and files ------------------------------------------------------------------------

void TVLKFaceController::DefineProperties(TFiler* Filer) {
  // Settings are binary and written only when objects exist, and States only when states exist.
  // Reading the states resolves them at once against the objects already held.
  TVLKCustomComponent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      u"Settings", [this](TStream* S) { FSettingObjects->LoadFromStream(S); },
      [this](TStream* S) { FSettingObjects->SaveToStream(S); }, FSettingObjects->Count() > 0);
  Filer->DefineProperty(
      u"States",
      [this](TReader* R) {
        FDefinedStates->ReadStates(R);
        FDefinedStates->Synchronize();
      },
      [this](TWriter* W) { FDefinedStates->WriteStates(W); }, FDefinedStates->Count() > 0);
}

void TVLKFaceController::SaveToFile(const String& aFilename) {
  // The file has the same layout as the streamed properties: objects, then states, written through
  // a writer with a 4096-byte buffer.
  TFileStream F(aFilename, fmCreate);
  FSettingObjects->SaveToStream(&F);
  TWriter W(&F, 4096);
  FDefinedStates->WriteStates(&W);
  // Pushes what is left in the writer's buffer into the file before the stream closes.
  W.FlushBuffer();
}

void TVLKFaceController::LoadFromFile(const String& aFilename) {
  TFileStream F(aFilename, fmOpenRead | fmShareDenyWrite);
  // Read apart first: a file that fails part way leaves the controller's objects and states as
  // they were.
  TVLKCFCSettingObjects Objects(nullptr);
  // The temporary states resolve against the temporary objects, as the controller's states do
  // against its own.
  TVLKCFCStateObjects States(nullptr);
  States.SetSettingsObjects(&Objects);
  Objects.LoadFromStream(&F);
  {
    TReader R(&F, 4096);
    States.ReadStates(&R);
  }
  // A reload replaces: the states go first (they refer to the objects), then the objects; the
  // states read are resolved against the objects read, now the controller's. Appended, the
  // objects read would stand behind held ones of the same names, and the states, which resolve
  // a name to its first line, would go on answering with the old objects.
  FDefinedStates->Clear();
  FSettingObjects->ExchangeObjects(&Objects);
  FDefinedStates->Assign(&States);
  FDefinedStates->Synchronize();
}
