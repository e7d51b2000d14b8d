// One event type for the whole tree.
//
// TEvent<R(Args...)> holds nothing, a bound method (an object and one of its member functions)
// or a plain callable (a lambda, a free function, a std::function). Two bound methods are equal
// when they name the same object and the same member; a plain callable equals only itself and
// its copies. Code that keeps lists of handlers (hook chains, change links, duplicate checks)
// compares events with ==; everything else only asks Assigned() and calls.
//
// Rule for new code: an event is a field FOnX of a TEvent type with OnX() and SetOnX(...),
// written MORVELT_EVENT(TNotifyEvent, OnX) unless the setter does more than store; handlers
// that must be removed again later are bound methods (MakeMethod(this, &TFoo::Bar)).
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

template <typename Sig>
class TEvent;

template <typename R, typename... Args>
class TEvent<R(Args...)> {
public:
  TEvent() = default;
  TEvent(std::nullptr_t) {}

  // A bound method: equal to every other TEvent made from the same object and member.
  template <class C, class M, std::enable_if_t<std::is_member_function_pointer_v<M>, int> = 0>
  TEvent(C* AData, M ACode) {
    if (!AData || !ACode) return;
    static_assert(sizeof(M) <= sizeof(TCodeBytes), "member pointer larger than expected");
    FFn = [AData, ACode](Args... A) -> R { return (AData->*ACode)(std::forward<Args>(A)...); };
    FData = static_cast<const void*>(AData);
    FCodeType = &typeid(M);
    std::memcpy(FCode.data(), &ACode, sizeof(M));
  }

  // A plain callable. An empty std::function or a null function pointer gives an empty event.
  template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, TEvent> &&
                                          !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                                          std::is_invocable_r_v<R, std::decay_t<F>&, Args...>,
                                      int> = 0>
  TEvent(F&& Fn) {
    if constexpr (std::is_constructible_v<bool, const std::decay_t<F>&>) {
      if (!static_cast<bool>(Fn)) return;
    }
    FFn = std::forward<F>(Fn);
    FData = nullptr;
    FId = NextId();
  }

  bool Assigned() const { return static_cast<bool>(FFn); }
  explicit operator bool() const { return Assigned(); }

  R operator()(Args... A) const { return FFn(std::forward<Args>(A)...); }

  // True for a bound method; Data() is then the object it is bound to.
  bool IsMethod() const { return FCodeType != nullptr; }
  const void* Data() const { return FData; }

  bool operator==(const TEvent& O) const {
    if (!Assigned() || !O.Assigned()) return Assigned() == O.Assigned();
    if (IsMethod() != O.IsMethod()) return false;
    if (IsMethod()) return FData == O.FData && *FCodeType == *O.FCodeType && FCode == O.FCode;
    return FId == O.FId;
  }
  bool operator!=(const TEvent& O) const { return !(*this == O); }
  bool operator==(std::nullptr_t) const { return !Assigned(); }
  bool operator!=(std::nullptr_t) const { return Assigned(); }

private:
  using TCodeBytes = std::array<unsigned char, 2 * sizeof(void*)>;
  static unsigned long long NextId() {
    static std::atomic<unsigned long long> Counter{0};
    return ++Counter;
  }

  std::function<R(Args...)> FFn;
  const void* FData = nullptr;
  const std::type_info* FCodeType = nullptr;
  TCodeBytes FCode{};
  unsigned long long FId = 0;
};

// MakeMethod(this, &TMyForm::DoTimer): a comparable bound method.
template <class C, class R, class... Args>
TEvent<R(Args...)> MakeMethod(C* AData, R (C::*ACode)(Args...)) {
  return TEvent<R(Args...)>(AData, ACode);
}
template <class C, class R, class... Args>
TEvent<R(Args...)> MakeMethod(const C* AData, R (C::*ACode)(Args...) const) {
  return TEvent<R(Args...)>(AData, ACode);
}

// The accessor pair of an event field F<Name>, in the section where it is written:
//   MORVELT_EVENT(TNotifyEvent, OnChange)  gives  const TNotifyEvent& OnChange() const
//                                          and    void SetOnChange(TNotifyEvent Value)
// A setter that does more than store the handler stays hand-written.
#define MORVELT_EVENT(Type, Name)              \
  const Type& Name() const { return F##Name; } \
  void Set##Name(Type Value) { F##Name = std::move(Value); }
