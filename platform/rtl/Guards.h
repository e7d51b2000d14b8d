// Scope guards. Every "set, do, put back" and "begin, do, end" pair in the tree goes through
// one of these, so an exception on the way cannot leave a list in update mode, a flag set or a
// counter raised.
//
//   TUpdateGuard G(List);          BeginUpdate now, EndUpdate at scope exit
//   TRestore<bool> R(FBusy, true); value set now, the old value put back at exit
//   TCounterScope C(FLevel);       counter raised now, lowered at exit
//   auto E = OnScopeExit([&] { ... });
//
// Rule for new code: no hand-written catch (...) { undo; throw; } for any of these.
#pragma once

#include <utility>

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
  ~TUpdateGuard() {
    if (FTarget) FTarget->EndUpdate();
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
