// A chain of hook methods on one control's window procedure: the first hook replaces the
// control's procedure by a dispatcher that runs the hooks newest first and the control's own
// procedure last. A hook passes a message on with CallPrev; one that does not, consumes it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Controls.h"

struct TVLKHookContext;
using TVLKHookProc = TEvent<void(TMessage& Message, TVLKHookContext& Context)>;

// The library's array helpers.
struct TVLKArray {
  template <class T>
  static void Add(std::vector<T>& A, const T& V) {
    A.push_back(V);
  }
  template <class T>
  static void Delete(std::vector<T>& A, Integer Index) {
    if (Index >= 0 && Index < static_cast<Integer>(A.size())) A.erase(A.begin() + Index);
  }
};

class TVLKWindowProc {
public:
  class TItem;
  class TNotifier;

  static void Hook(TControl* Control, const TVLKHookProc& Proc);
  static bool IsHooked(TControl* Control, const TVLKHookProc& Proc);
  static void Unhook(TControl* Control, const TVLKHookProc& Proc);
  static void Finalize();

private:
  friend struct TVLKHookContext;
  static void Dispatch(TItem* Item, TMessage& Message);
  static void CallPrev(TItem* Item, Integer Index, TMessage& Message);
};

struct TVLKHookContext {
  TVLKWindowProc::TItem* Item;
  Integer Index;
  void CallPrev(TMessage& Message) { TVLKWindowProc::CallPrev(Item, Index, Message); }
};
