// Scope guards. Every "set, do, put back" and "begin, do, end" pair in the tree goes through
// one of these, so an exception on the way cannot leave a list in update mode, a flag set or a
// counter raised.
//
//   TUpdateGuard G(List); ...            BeginUpdate now, EndUpdate at scope exit (or by End())
//   TRestore<bool> R(FBusy, true);       value set now, the old value put back at exit
//   TCounterScope C(FLevel);             counter raised now, lowered at exit
//   auto E = OnScopeExit([&] { ... });   step run at scope exit (or earlier by E.Run())
//   auto U = OnScopeFailure([&] { ... }); step run only when the scope is left by an exception
//   auto H = OnScopeExitReporting(this, [&] { ... });  as OnScopeExit, a failure while unwinding
//                                        goes to the boundary with this object as the sender
//   auto Q = OnScopeExitQuiet(this, [&] { ... });  the step never raises: its error always goes
//                                        to the boundary (destructors, cleanup paths)
//
// A closing step's exception reaches the caller by construction: a guard whose scope ends
// normally (no more exceptions in flight than when it was made) runs its step from the
// destructor and lets the step's exception out, as any other statement of the scope would. Only
// when the scope is left by an exception does the destructor run the step guarded (RunGuarded):
// the first exception goes on and the step's own failure goes to the exception boundary, since a
// second exception out of a destructor ends the process. Two guards of one scope whose steps both
// raise on a normal exit: the later one's error goes to the caller, the earlier one then runs
// while that error unwinds and reports to the boundary.
//
// So the destructors of TScopeExit, TReportingScopeExit and TUpdateGuard may raise. Where a
// raising step would be wrong (inside a destructor, a noexcept function, a cleanup path called
// from a destructor, an exception boundary) the site uses the quiet form (OnScopeExitQuiet,
// TQuietUpdateGuard) and says why. Run()/End() run a step earlier than the scope's end, where
// later code of the same scope must find it done; a step runs at most once, Dismiss() drops it.
// A function returning a value built in its return statement runs a raising step with Run()
// before the return: with this compiler the storage of a return value already built is not
// freed when a destructor raises after it.
//
// Rule: no hand-written catch (...) { undo; throw; } anywhere else; scripts/check-brackets
// fails on one, on a guard in a destructor's body that is not the quiet form, and on a Run() or
// End() that stands right before the guard's scope end (the closing brace of its block or a
// plain `return;`) with no other guard of that block still to run after it; a call that must
// stay there for another reason says so with a comment `// early: <reason>` on its line.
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
// EndUpdate tells the change handlers: at a normal scope exit their exception reaches the
// caller; while an exception unwinds the scope it goes to the boundary with the target as the
// sender (when the target is an object).
template <class T>
class TUpdateGuard {
public:
  explicit TUpdateGuard(T& Target) : FTarget(&Target) { FTarget->BeginUpdate(); }
  explicit TUpdateGuard(T* Target) : FTarget(Target) {
    if (FTarget) FTarget->BeginUpdate();
  }
  // EndUpdate now (once), for code of the same scope that must find the update ended.
  void End() {
    if (T* Target = std::exchange(FTarget, nullptr)) Target->EndUpdate();
  }
  ~TUpdateGuard() noexcept(false) {
    T* Target = std::exchange(FTarget, nullptr);
    if (!Target) return;
    if (std::uncaught_exceptions() > FUncaught)
      RunGuarded(guards_detail::SenderOf(Target), [Target] { Target->EndUpdate(); });
    else
      Target->EndUpdate();
  }
  TUpdateGuard(const TUpdateGuard&) = delete;
  TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
  T* FTarget;
  int FUncaught = std::uncaught_exceptions();
};

// An update bracket whose EndUpdate never raises: the change handlers' error always goes to the
// boundary. For the places where no exception may leave (destructors and what they call).
template <class T>
class TQuietUpdateGuard {
public:
  explicit TQuietUpdateGuard(T& Target) : FTarget(&Target) { FTarget->BeginUpdate(); }
  explicit TQuietUpdateGuard(T* Target) : FTarget(Target) {
    if (FTarget) FTarget->BeginUpdate();
  }
  ~TQuietUpdateGuard() {
    if (T* Target = std::exchange(FTarget, nullptr))
      RunGuarded(guards_detail::SenderOf(Target), [Target] { Target->EndUpdate(); });
  }
  TQuietUpdateGuard(const TQuietUpdateGuard&) = delete;
  TQuietUpdateGuard& operator=(const TQuietUpdateGuard&) = delete;

private:
  T* FTarget;
};

namespace guards_detail {
// The step of a scope guard. Quiet: the step always runs guarded and never raises; otherwise a
// normal scope exit lets its exception out and an exit by an exception hands it to the boundary.
template <class F, bool Quiet>
class TExitStep {
public:
  TExitStep(TObject* Sender, F Fn) : FSender(Sender), FFn(std::move(Fn)) {}
  TExitStep(TExitStep&& O) noexcept
      : FSender(O.FSender), FFn(std::move(O.FFn)), FUncaught(O.FUncaught), FActive(O.FActive) {
    O.FActive = false;
  }
  ~TExitStep() noexcept(Quiet) {
    if (!std::exchange(FActive, false)) return;
    if (Quiet || std::uncaught_exceptions() > FUncaught)
      RunGuarded(FSender, FFn);
    else
      FFn();
  }
  // Runs the step now (once); its exception reaches the caller.
  void Run() {
    if (std::exchange(FActive, false)) FFn();
  }
  void Dismiss() { FActive = false; }
  TExitStep(const TExitStep&) = delete;
  TExitStep& operator=(const TExitStep&) = delete;

private:
  TObject* FSender;
  F FFn;
  int FUncaught = std::uncaught_exceptions();
  bool FActive = true;
};
}  // namespace guards_detail

// A step run at scope exit: its exception reaches the caller on a normal exit and goes to the
// boundary (no sender) while an exception unwinds the scope.
template <class F>
class TScopeExit : public guards_detail::TExitStep<F, false> {
public:
  explicit TScopeExit(F Fn) : guards_detail::TExitStep<F, false>(nullptr, std::move(Fn)) {}
};

template <class F>
[[nodiscard]] TScopeExit<F> OnScopeExit(F Fn) {
  return TScopeExit<F>(std::move(Fn));
}

// A step that can run user code (moving the focus runs exit handlers and a mask's validation, a
// handler may raise), named with the object the boundary reports it for: as OnScopeExit, and a
// failure while another exception unwinds the scope goes to the boundary with Sender.
template <class F>
class TReportingScopeExit : public guards_detail::TExitStep<F, false> {
public:
  TReportingScopeExit(TObject* Sender, F Fn)
      : guards_detail::TExitStep<F, false>(Sender, std::move(Fn)) {}
};

template <class F>
[[nodiscard]] TReportingScopeExit<F> OnScopeExitReporting(TObject* Sender, F Fn) {
  return TReportingScopeExit<F>(Sender, std::move(Fn));
}

// A step that must not raise at its site (a destructor, a noexcept function, a cleanup path
// called from a destructor, an exception boundary): it always runs guarded, its failure goes to
// the boundary with Sender. Run() still raises, for a caller that wants the error.
template <class F>
class TQuietScopeExit : public guards_detail::TExitStep<F, true> {
public:
  TQuietScopeExit(TObject* Sender, F Fn) : guards_detail::TExitStep<F, true>(Sender, std::move(Fn)) {}
};

template <class F>
[[nodiscard]] TQuietScopeExit<F> OnScopeExitQuiet(TObject* Sender, F Fn) {
  return TQuietScopeExit<F>(Sender, std::move(Fn));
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
