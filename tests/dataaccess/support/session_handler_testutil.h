// A recording application handler for the session tests: timers that tick only when a test
// fires them, a screen cursor kept in a field, and a record of every reported exception.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DA_ComponentSession.h"
#include "DA_Handlers.h"
#include "SysUtils.h"
#include "TickCount.h"

class TManualTimer : public TDA_TimerHandler {
public:
  using TDA_TimerHandler::TDA_TimerHandler;
  bool GetEnabled() override { return FEnabled; }
  void SetEnabled(bool Value) override { FEnabled = Value; }
  Cardinal GetInterval() override { return FInterval; }
  void SetInterval(Cardinal Value) override { FInterval = Value; }
  TNotifyEvent GetOnTimer() override { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value) override { FOnTimer = std::move(Value); }
  void Fire() {
    if (FOnTimer) FOnTimer(this);
  }

private:
  bool FEnabled = true;
  Cardinal FInterval = 0;
  TNotifyEvent FOnTimer;
};

class TRecordingHandler : public TDA_ApplicationHandler {
public:
  TRecordingHandler() : TDA_ApplicationHandler(nullptr) { DA_ApplicationHandler = this; }
  String ExeName = u"/opt/app/App.exe";
  TCursor Cursor = 0;
  std::vector<String> Reported;
  std::vector<TCursor> CursorChanges;
  std::vector<TManualTimer*> Timers;
  int Pumps = 0, WakeUps = 0;

  String GetEXEName() override { return ExeName; }
  TCursor GetScreenCursor() override { return Cursor; }
  void SetScreenCursor(TCursor Value) override {
    Cursor = Value;
    CursorChanges.push_back(Value);
  }
  void ProcessMessages() override { ++Pumps; }
  void HandleException(TObject*, Exception& E) override { Reported.push_back(E.Message()); }
  TDA_TimerHandler* MakeTimer(TComponent* aUser) override {
    auto* T = new TManualTimer(aUser);
    Timers.push_back(T);
    return T;
  }
  void DoWakeUp(TObject*) override { ++WakeUps; }
};

// A clock the test moves by hand; the system clock comes back at the end.
class TManualClock {
public:
  explicit TManualClock(Cardinal Start = 1000000) : FNow(Start) {
    SetTickCountSource([this] { return FNow; });
  }
  ~TManualClock() { ResetTickCountSource(); }
  void Advance(Cardinal Ms) { FNow += Ms; }
  Cardinal Now() const { return FNow; }

private:
  Cardinal FNow;
};
