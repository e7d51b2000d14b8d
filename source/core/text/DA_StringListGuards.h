// Scope guards of the name=value lists: a flag set for the length of a call, and the nesting
// counter that keeps versions and notifications quiet while the list rearranges itself.
#pragma once

#include "System.h"

// Sets Ref to Value and puts the old value back on every way out.
template <class T>
class TDA_Restore {
public:
  TDA_Restore(T& Ref, T Value) : FRef(Ref), FOld(Ref) { FRef = Value; }
  ~TDA_Restore() { FRef = FOld; }
  TDA_Restore(const TDA_Restore&) = delete;
  TDA_Restore& operator=(const TDA_Restore&) = delete;

private:
  T& FRef;
  T FOld;
};

// Raises a nesting counter for the length of a scope.
class TDA_Suppress {
public:
  explicit TDA_Suppress(Integer& Counter) : FCounter(Counter) { ++FCounter; }
  ~TDA_Suppress() { --FCounter; }
  TDA_Suppress(const TDA_Suppress&) = delete;
  TDA_Suppress& operator=(const TDA_Suppress&) = delete;

private:
  Integer& FCounter;
};
