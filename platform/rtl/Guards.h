// Scope guards. Every "set, do, put back" and "begin, do, end" pair in the tree goes through
// one of these, so an exception on the way cannot leave a list in update mode, a flag set or a
// counter raised.
//
//   TUpdateGuard G(List);          BeginUpdate now, EndUpdate at scope exit
//   TRestore<bool> R(FBusy, true); value set now, the old value put back at exit
//   TCounterScope C(FLevel);       counter raised now, lowered at exit
//   auto E = OnScopeExit([&] { ... });
//   auto H = OnScopeExitReporting(this, [&] { ... });  ... H.Run();
//
// Rule for new code: no hand-written catch (...) { undo; throw; } for any of these.
#pragma once

#include <utility>

#include "ExceptionBoundary.h"

template <class T>
class TRestore {
public:
  TRestore(T& Ref, T Value) : FRef(Ref), FOld(Ref) { FRef = std::move(Value); }
  explicit TRestore(T& Ref) : FRef(Ref), FOld(Ref) {}
  ~TRestore() { FRef = std::move(FOld); }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

private:
  T& FRef;
  T FOld;
};

template <class TCounter>
class TBasicCounterScope {
public:
  explicit TBasicCounterScope(TCounter& Counter) : FCounter(Counter) { ++FCounter; }
  ~TBasicCounterScope() { --FCounter; }
  TBasicCounterScope(const TBasicCounterScope&) = delete;
  TBasicCounterScope& operator=(const TBasicCounterScope&) = delete;

private:
  TCounter& FCounter;
};
using TCounterScope = TBasicCounterScope<int>;

// Works with anything that has BeginUpdate/EndUpdate: string lists, lists, collections.
template <class T>
class TUpdateGuard {
public:
  explicit TUpdateGuard(T& Target) : FTarget(&Target) { FTarget->BeginUpdate(); }
  explicit TUpdateGuard(T* Target) : FTarget(Target) {
    if (FTarget) FTarget->BeginUpdate();
  }
  // EndUpdate announces the change (OnChange handlers run): an error there goes to the
  // exception boundary, never out of the destructor.
  ~TUpdateGuard() {
    if (FTarget) RunGuarded(nullptr, [this] { FTarget->EndUpdate(); });
  }
  TUpdateGuard(const TUpdateGuard&) = delete;
  TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
  T* FTarget;
};

template <class F>
class TScopeExit {
public:
  explicit TScopeExit(F Fn) : FFn(std::move(Fn)) {}
  TScopeExit(TScopeExit&& O) noexcept : FFn(std::move(O.FFn)), FActive(O.FActive) {
    O.FActive = false;
  }
  ~TScopeExit() {
    if (FActive) FFn();
  }
  void Dismiss() { FActive = false; }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

private:
  F FFn;
  bool FActive = true;
};

template <class F>
[[nodiscard]] TScopeExit<F> OnScopeExit(F Fn) {
  return TScopeExit<F>(std::move(Fn));
}

// A bracket whose undo step can run user code (moving the focus runs exit handlers and a mask's
// validation, a handler may raise). Such a step must never raise out of a destructor while an
// exception unwinds, since that ends the process. So the normal path runs it explicitly with
// Run(), where its exception reaches the caller as any other; only when the scope is left
// without Run() (an exception on the way) does the destructor run it, and a second error then
// goes to the exception boundary with Sender instead of out of the destructor.
template <class F>
class TReportingScopeExit {
public:
  TReportingScopeExit(TObject* Sender, F Fn) : FSender(Sender), FFn(std::move(Fn)) {}
  TReportingScopeExit(TReportingScopeExit&& O) noexcept
      : FSender(O.FSender), FFn(std::move(O.FFn)), FActive(O.FActive) {
    O.FActive = false;
  }
  ~TReportingScopeExit() {
    if (!FActive) return;
    FActive = false;
    RunGuarded(FSender, FFn);
  }
  // Runs the step now (once); its exception goes to the caller.
  void Run() {
    if (!FActive) return;
    FActive = false;
    FFn();
  }
  void Dismiss() { FActive = false; }
  TReportingScopeExit(const TReportingScopeExit&) = delete;
  TReportingScopeExit& operator=(const TReportingScopeExit&) = delete;

private:
  TObject* FSender;
  F FFn;
  bool FActive = true;
};

template <class F>
[[nodiscard]] TReportingScopeExit<F> OnScopeExitReporting(TObject* Sender, F Fn) {
  return TReportingScopeExit<F>(Sender, std::move(Fn));
}
