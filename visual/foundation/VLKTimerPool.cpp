/*
 * Drives many timer items from one tick source. Each pool tick advances a shared counter, and an
 * item fires when that counter is a multiple of its interval divided by the pool's base interval.
 * Adding a timer restarts the source and removing the last one stops it. Ticks pass through
 * WMTimer, which blocks re-entry and hands exceptions to the application. TVLKTimer holds either
 * an item of VLKApplication's pool or a TTimer of its own.
 */
#include "VLKTimerPool.h"

#include <algorithm>
#include <climits>

#include "ExceptionBoundary.h"
#include "Forms.h"
#include "Guards.h"
#include "SysUtils.h"
#include "VLKApplication.h"
#include "VLKApplicationConsts.h"

namespace {

// The framework's timer as a tick source.
class TFrameworkTickSource : public TVLKTickSource {
public:
  bool Start(Cardinal IntervalMs, std::function<void()> OnTick) override {
    if (!FTimer) FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetEnabled(false);
    FTimer->SetInterval(IntervalMs);
    FTimer->SetOnTimer([Fn = std::move(OnTick)](TObject*) { Fn(); });
    FTimer->SetEnabled(true);
    return true;
  }
  void Stop() override {
    if (FTimer) FTimer->SetEnabled(false);
  }

private:
  std::unique_ptr<TTimer> FTimer;
};

TVLKTickSourceFactory& Factory() {
  static TVLKTickSourceFactory F;
  return F;
}

}  // namespace

TVLKTickSourceFactory VLKSetTickSourceFactory(TVLKTickSourceFactory F) {
  TVLKTickSourceFactory Old = std::move(Factory());
  Factory() = std::move(F);
  return Old;
}

// ---------------------------------------------------------------------------------------------
TVLKTimerItem::TVLKTimerItem(TVLKTimerPool* aOwner, std::vector<TVLKTimerItem*>* aList, Integer)
    : FList(aList), FOwner(aOwner) {
  // FInterval still holds its default 1000 here, so FInternal starts at 1000 over the base (20 for
  // base 50) until SetInterval replaces it.
  if (!aOwner || !aList) throw EInvalidOperation(ClassName() + SVLKInvalidOwnerOrList);
  Word Base = std::max<Word>(1, aOwner->MinInterval());
  FInternal = static_cast<Word>(std::max(1, FInterval / Base));
}

TVLKTimerItem::~TVLKTimerItem() {
  FEnabled = false;
  FOnTimer = nullptr;
  // Leaving the list here is what lets the pool simply delete an item.
  if (FList) FList->erase(std::remove(FList->begin(), FList->end(), this), FList->end());
}

void TVLKTimerItem::SetEnabled(bool Value) {
  // Enabling is refused while the call count is 0; any change restarts the count.
  if (Value == FEnabled || (Value && FCallCount == 0)) return;
  FEnabled = Value;
  FCounter = 0;
}

void TVLKTimerItem::SetCallCount(Integer Value) {
  if (Value == FCallCount) return;
  // -1 or below means no limit, since FCounter is never negative; 0 disables the item.
  FCallCount = Value < -1 ? -1 : Value;
  if (FCallCount == 0) SetEnabled(false);
}

void TVLKTimerItem::SetInterval(Word Value) {
  if (Value == FInterval) return;
  Word Base = std::max<Word>(1, FOwner->MinInterval());
  // Values that are not multiples of the base are ignored; 0 passes and becomes the base. Base 50
  // and value 200 give FInternal 4.
  if (Value % Base != 0) return;
  if (Value == 0) Value = Base;
  FInterval = Value;
  FInternal = static_cast<Word>(Value / Base);
  FCounter = 0;
}

void TVLKTimerItem::Timer() {
  if (!FEnabled) return;
  FCounter = FCounter == INT_MAX ? 0 : FCounter + 1;
  // Disabled before the last callback runs: with CallCount 3 it fires on counts 1, 2 and 3, and
  // the third callback sees Enabled false. The pool's OnTimer, with ident and count, is used only
  // when the item has no handler.
  if (FCounter == FCallCount) FEnabled = false;
  if (FOnTimer)
    FOnTimer(FOwner);
  else if (FOwner->OnTimer())
    FOwner->OnTimer()(FOwner, FIdent, FCounter);
}

// ---------------------------------------------------------------------------------------------
TVLKTimerPool::TVLKTimerPool(TComponent* AOwner) : TVLKCustomComponent(AOwner) {}

// The base interval travels with a stored form: it can change only while the pool is loaded.
MORVELT_PUBLISHED(TVLKTimerPool,
                  Published<&TVLKTimerPool::MinInterval, &TVLKTimerPool::SetMinInterval>(
                      u"MinInterval", u"TVLKTimerInterval")
                      .Default(1000))

TVLKTimerPool::TVLKTimerPool(TComponent* aOwner, TVLKTimerInterval MinInterval)
    : TVLKCustomComponent(aOwner), FInterval(MinInterval ? MinInterval : VLK_DEFINTERVAL) {}

TVLKTimerPool::~TVLKTimerPool() {
  ClearTimers();
  FHWND.reset();
}

// Ignored at run time and for 0; items already added keep their FInternal.
void TVLKTimerPool::SetMinInterval(TVLKTimerInterval Value) {
  if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csDesigning)) return;
  if (Value) FInterval = Value;
}

Integer TVLKTimerPool::IndexOf(Word Ident) const {
  for (std::size_t i = 0; i < FList.size(); ++i)
    if (FList[i]->FIdent == Ident) return static_cast<Integer>(i);
  return -1;
}

TVLKTimerItem* TVLKTimerPool::GetTimer(Word Ident) const {
  Integer i = IndexOf(Ident);
  return i < 0 ? nullptr : FList[static_cast<std::size_t>(i)];
}

Integer TVLKTimerPool::ActiveTimers() const {
  return static_cast<Integer>(
      std::count_if(FList.begin(), FList.end(), [](auto* I) { return I->FEnabled; }));
}

Integer TVLKTimerPool::AddTimer(Word Ident, Word wInterval, TNotifyEvent CallProc) {
  // The message is raised as written, "%d" and all: nothing is formatted into it.
  if (IndexOf(Ident) >= 0) throw Exception(SVLKDuplicateTimer);
  // The interval must be the base or a multiple of it: with base 50, 150 is accepted and 120
  // raises.
  if (wInterval < FInterval || wInterval % FInterval != 0)
    throw Exception(SVLKIntervalNotCompatible);
  auto* Item = new TVLKTimerItem(this, &FList, Count());
  Item->FIdent = Ident;
  FList.push_back(Item);
  Item->SetInterval(wInterval);
  Item->SetOnTimer(std::move(CallProc));
  // Restarting the source sets the tick counter back to 1, so every existing item's phase restarts
  // too.
  UpdateTimer(true);
  return Count() - 1;
}

Integer TVLKTimerPool::AddTimerExt(Word Ident, Word wInterval, TNotifyEvent CallProc, bool bEnabled,
                                   Integer iCallCount) {
  Integer Index = AddTimer(Ident, wInterval, std::move(CallProc));
  TVLKTimerItem* Item = FList[static_cast<std::size_t>(Index)];
  // Call count before enabling, because SetEnabled(true) is refused once the count is 0; items
  // start enabled.
  Item->SetCallCount(iCallCount);
  Item->SetEnabled(bEnabled);
  return Index;
}

void TVLKTimerPool::RemoveTimer(Word Ident) {
  // While FUpdate is true, DoTick skips any tick arriving during the removal.
  TRestore<bool> Mark(FUpdate, true);
  if (TVLKTimerItem* Item = GetTimer(Ident)) {
    Item->SetEnabled(false);
    Item->SetOnTimer(nullptr);
    delete Item;
  }
  if (FList.empty()) UpdateTimer(false);
}

void TVLKTimerPool::ClearTimers() {
  // Each delete below erases the item from FList in its destructor, which is what ends the loop.
  UpdateTimer(false);
  while (!FList.empty()) delete FList.back();
}

// Nothing happens at design time, and no source is made just to stop one. The source runs only if
// some item is enabled at this moment, and a refused start raises EOutOfResources.
void TVLKTimerPool::UpdateTimer(bool Start) {
  if (ComponentState().Contains(csDesigning)) return;
  if (!FHWND) {
    if (!Start) return;
    FHWND = Factory() ? Factory()() : std::make_unique<TFrameworkTickSource>();
  }
  FActive = false;
  FHWND->Stop();
  if (Start && ActiveTimers() > 0) {
    if (!FHWND->Start(FInterval, [this] { WMTimer(); })) throw EOutOfResources(SVLKNoTimers);
    FPCounter = 1;
    FActive = true;
  }
}

void TVLKTimerPool::WMTimer() {
  // FFLag drops a tick that arrives while callbacks still run; exceptions go to the application's
  // handler instead of the tick source.
  if (FFLag) return;
  TRestore<bool> Mark(FFLag, true);
  try {
    DoTick();
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
}

void TVLKTimerPool::DoTick() {
  if (FUpdate) return;
  // A callback may remove items: walk a copy and skip those that are gone.
  std::vector<TVLKTimerItem*> Items = FList;
  for (TVLKTimerItem* Item : Items) {
    if (std::find(FList.begin(), FList.end(), Item) == FList.end()) continue;
    // An item with FInternal 4 fires on pool ticks 4, 8 and 12.
    if (Item->FEnabled && Item->FInternal && FPCounter % Item->FInternal == 0) Item->Timer();
  }
  // After INT_MAX the counter wraps to 0, a multiple of every FInternal, so that tick fires every
  // enabled item.
  FPCounter = FPCounter >= static_cast<Cardinal>(INT_MAX) ? 0 : FPCounter + 1;
}

// ---------------------------------------------------------------------------------------------
TVLKTimer::TVLKTimer(Word gInterval, TNotifyEvent gTimer, bool gEnabled, bool gmode)
    : FGlobalTimer(gmode), FEnabled(gEnabled), FInterval(gInterval), FOnTimer(std::move(gTimer)) {
  BuildTimer();
}

TVLKTimer::~TVLKTimer() {
  try {
    RemoveTimer();
  } catch (...) {
    ReportSwallowedException(u"TVLKTimer destructor");
  }
}

void TVLKTimer::RemoveTimer() {
  // The item is disabled and its handler cleared before removal, so even an item the pool keeps no
  // longer calls this object.
  if (FGlobalTimer) {
    if (FTimerID && VLKApplication) {
      if (TVLKTimerItem* I = VLKApplication->GetTimer(FTimerID)) {
        I->SetEnabled(false);
        I->SetOnTimer(nullptr);
      }
      VLKApplication->RemoveTimer(FTimerID);
    }
    FTimerID = 0;
  }
  if (FTimer) {
    FTimer->SetEnabled(false);
    delete FTimer;
    FTimer = nullptr;
  }
}

void TVLKTimer::BuildTimer() {
  RemoveTimer();
  if (FGlobalTimer) {
    Word Iv = FInterval;
    // Rounds up to a multiple of 50: 120 becomes 150 and 100 stays. No application or a zero ID
    // raises EOutOfResources.
    if (Iv % VLK_DEFINTERVAL) Iv = static_cast<Word>((Iv / VLK_DEFINTERVAL + 1) * VLK_DEFINTERVAL);
    FTimerID =
        VLKApplication ? VLKApplication->AddTimer(Iv, MakeMethod(this, &TVLKTimer::DoTimer)) : 0;
    if (!FTimerID) throw EOutOfResources(SVLKNoTimers);
    VLKApplication->GetTimer(FTimerID)->SetEnabled(FEnabled);
  } else {
    FTimer = new TTimer(nullptr);
    FTimer->SetEnabled(FEnabled);
    FTimer->SetInterval(FInterval);
    FTimer->SetOnTimer(MakeMethod(this, &TVLKTimer::DoTimer));
  }
}

void TVLKTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (FTimer) FTimer->SetEnabled(Value);
  if (FTimerID && VLKApplication)
    if (TVLKTimerItem* I = VLKApplication->GetTimer(FTimerID)) I->SetEnabled(Value);
}

void TVLKTimer::SetInterval(Word Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  if (FTimer) FTimer->SetInterval(Value);
  // Passed unrounded: the pool's item keeps its interval when this is not a multiple of 50.
  if (FTimerID && VLKApplication)
    if (TVLKTimerItem* I = VLKApplication->GetTimer(FTimerID)) I->SetInterval(Value);
}

void TVLKTimer::SetGlobalMode(bool Value) {
  if (Value == FGlobalTimer) return;
  // RemoveTimer releases the pool item only while FGlobalTimer is true, so it runs before the flag
  // flips.
  RemoveTimer();
  FGlobalTimer = Value;
  BuildTimer();
}

void TVLKTimer::DoTimer(TObject*) {
  if (FOnTimer) FOnTimer(this);
}
