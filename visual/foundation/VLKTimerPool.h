// The timer pool: one platform timer at a base interval drives many timer items, each firing
// every whole multiple of that interval; TVLKTimer is what a control holds, an item of the
// application's pool or a platform timer of its own.
//
// The pool's ticks come from a tick source: the framework's TTimer by default; tests install a
// source they fire by hand (VLKSetTickSourceFactory).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ExtCtrls.h"
#include "VLKClasses.h"

MORVELT_EXCEPTION(EOutOfResources, EOutOfMemory)

using TVLKTimerInterval = Word;
using TVLKTimerEvent = TEvent<void(TObject* Sender, Word Ident, Integer Counter)>;

inline constexpr Word VLK_DEFINTERVAL = 50;
inline constexpr Word VLKTimerStart = 0xFD00;

// Where a pool's ticks come from.
class TVLKTickSource {
public:
  virtual ~TVLKTickSource() = default;
  // Starts (or restarts) ticking every IntervalMs; each tick calls OnTick. False when the
  // platform refuses a timer.
  virtual bool Start(Cardinal IntervalMs, std::function<void()> OnTick) = 0;
  virtual void Stop() = 0;
};
using TVLKTickSourceFactory = std::function<std::unique_ptr<TVLKTickSource>()>;
// Replaces how pools make their tick source (nullptr: the framework's timer); returns the old.
TVLKTickSourceFactory VLKSetTickSourceFactory(TVLKTickSourceFactory Factory);

class TVLKTimerPool;

class TVLKTimerItem : public TObject {
  MORVELT_CLASS(TVLKTimerItem, TObject)
public:
  // Raises EInvalidOperation "<class>: Invalid Owner or List" without owner or list.
  TVLKTimerItem(TVLKTimerPool* aOwner, std::vector<TVLKTimerItem*>* aList, Integer aIndex);
  ~TVLKTimerItem() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  Word Interval() const { return FInterval; }
  void SetInterval(Word Value);
  Integer CallCount() const { return FCallCount; }
  void SetCallCount(Integer Value);
  Integer Counter() const { return FCounter; }
  Word Ident() const { return FIdent; }
  MORVELT_EVENT(TNotifyEvent, OnTimer)
  // One firing.
  void Timer();

private:
  friend class TVLKTimerPool;
  Integer FCallCount = -1;
  Integer FCounter = 0;
  bool FEnabled = true;
  Word FIdent = 0;
  Word FInterval = 1000;
  Word FInternal = 1;
  std::vector<TVLKTimerItem*>* FList;
  TVLKTimerPool* FOwner;
  TNotifyEvent FOnTimer;
};

class TVLKTimerPool : public TVLKCustomComponent {
  MORVELT_CLASS_PROPS(TVLKTimerPool, TVLKCustomComponent)
public:
  explicit TVLKTimerPool(TComponent* AOwner);                        // base interval 1000
  TVLKTimerPool(TComponent* aOwner, TVLKTimerInterval MinInterval);  // CreateRunTime
  ~TVLKTimerPool() override;
  TVLKPackageID getVLKPackage() override { return vpkTimers; }

  Integer AddTimer(Word Ident, Word wInterval, TNotifyEvent CallProc);
  Integer AddTimerExt(Word Ident, Word wInterval, TNotifyEvent CallProc, bool bEnabled,
                      Integer iCallCount);
  void RemoveTimer(Word Ident);
  void ClearTimers();
  TVLKTimerItem* GetTimer(Word Ident) const;
  Integer IndexOf(Word Ident) const;
  Integer Count() const { return static_cast<Integer>(FList.size()); }
  Integer ActiveTimers() const;
  TVLKTimerInterval MinInterval() const { return FInterval; }
  void SetMinInterval(TVLKTimerInterval Value);
  bool Active() const { return FActive; }
  Cardinal TickCounter() const { return FPCounter; }
  const TVLKTimerEvent& OnTimer() const { return FOnTimerEvent; }
  void SetOnTimer(TVLKTimerEvent Value) { FOnTimerEvent = std::move(Value); }

  // One tick of the main timer (what the tick source calls).
  void WMTimer();

private:
  friend class TVLKTimerItem;
  void UpdateTimer(bool Start);
  void DoTick();

  bool FActive = false;
  bool FFLag = false;
  std::unique_ptr<TVLKTickSource> FHWND;
  Cardinal FPCounter = 0;
  TVLKTimerInterval FInterval = 1000;
  std::vector<TVLKTimerItem*> FList;
  bool FUpdate = false;
  TVLKTimerEvent FOnTimerEvent;
};

// A control's periodic callback: an item of the application's pool (GlobalMode, intervals rounded
// up to multiples of 50 ms) or a platform timer of its own.
class TVLKTimer : public TObject {
  MORVELT_CLASS(TVLKTimer, TObject)
public:
  TVLKTimer(Word gInterval, TNotifyEvent gTimer, bool gEnabled, bool gmode);
  ~TVLKTimer() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  Word Interval() const { return FInterval; }
  void SetInterval(Word Value);
  bool GlobalMode() const { return FGlobalTimer; }
  void SetGlobalMode(bool Value);
  Word TimerID() const { return FTimerID; }
  MORVELT_EVENT(TNotifyEvent, OnTimer)

private:
  void BuildTimer();
  void RemoveTimer();
  void DoTimer(TObject* Sender);
  TTimer* FTimer = nullptr;
  Word FTimerID = 0;
  bool FGlobalTimer;
  bool FEnabled;
  Word FInterval;
  TNotifyEvent FOnTimer;
};
