// Scope guards. Every "set, do, put back" and "begin, do, end" pair in the tree goes through
// one of these, so an exception on the way cannot leave a list in update mode, a flag set or a
// counter raised.
//
//   TUpdateGuard G(List); ... G.End();   BeginUpdate now, EndUpdate by End() or at scope exit
//   TRestore<bool> R(FBusy, true);       value set now, the old value put back at exit
//   TCounterScope C(FLevel);             counter raised now, lowered at exit
//   auto E = OnScopeExit([&] { ... });   step run at scope exit (or by E.Run())
//   auto U = OnScopeFailure([&] { ... }); step run only when the scope is left by an exception
//   auto H = OnScopeExitReporting(this, [&] { ... }); ... H.Run();  a step that can raise
//
// A closing step that can run user code (EndUpdate's change handlers, focus changes, handlers,
// validation) is run explicitly on the normal path (End(), Run()), so its exception reaches the
// caller. When the scope is left by an exception, the destructor runs the step and hands a
// failure of the step itself to the exception boundary (RunGuarded): the first exception goes on
// and no exception leaves a destructor.
//
// Rule: no hand-written catch (...) { undo; throw; } anywhere else; scripts/check-brackets
// fails on one.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "ExceptionBoundary.h"

namespace guards_detail {
// The target of a guard as the boundary's sender, when it is an object.
template <class T>
TObject* SenderOf(T* Target) {
  if constexpr (std::is_convertible_v<T*, TObject*>)
    return Target;
  else
    return nullptr;
}
}  // namespace guards_detail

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
// EndUpdate tells the change handlers, so the normal path ends the bracket with End().
template <class T>
class TUpdateGuard {
public:
  explicit TUpdateGuard(T& Target) : FTarget(&Target) { FTarget->BeginUpdate(); }
  explicit TUpdateGuard(T* Target) : FTarget(Target) {
    if (FTarget) FTarget->BeginUpdate();
  }
  // EndUpdate now; an exception of the change handlers reaches the caller.
  void End() {
    if (T* Target = std::exchange(FTarget, nullptr)) Target->EndUpdate();
  }
  ~TUpdateGuard() {
    if (FTarget) RunGuarded(guards_detail::SenderOf(FTarget), [this] { FTarget->EndUpdate(); });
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
    if (FActive) RunGuarded(nullptr, FFn);
  }
  // Runs the step now (once); its exception reaches the caller.
  void Run() {
    if (FActive) {
      FActive = false;
      FFn();
    }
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

// The undo step of a failed operation: runs only when the scope is left by an exception (more
// exceptions in flight than when the guard was made), never on the normal path.
template <class F>
class TScopeFailure {
public:
  explicit TScopeFailure(F Fn) : FFn(std::move(Fn)), FUncaught(std::uncaught_exceptions()) {}
  ~TScopeFailure() {
    if (FActive && std::uncaught_exceptions() > FUncaught) RunGuarded(nullptr, FFn);
  }
  void Dismiss() { FActive = false; }
  TScopeFailure(const TScopeFailure&) = delete;
  TScopeFailure& operator=(const TScopeFailure&) = delete;

private:
  F FFn;
  int FUncaught;
  bool FActive = true;
};

template <class F>
[[nodiscard]] TScopeFailure<F> OnScopeFailure(F Fn) {
  return TScopeFailure<F>(std::move(Fn));
}
