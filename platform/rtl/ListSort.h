// The one sort of the runtime's lists: TList, TStringList and every descendant (the
// data-access string list too) sort through SortRange, so they order alike and none can run
// out of stack.
//
// The order rules the lists rely on:
//  - Quicksort with Hoare's partition around the middle item of the range, as the platform's
//    lists sort: items that compare equal come out in no particular order (the sort is not
//    stable), and a sorted TStringList's Find relies only on the order, not on ties.
//  - Items are addressed by index only. Compare(I, P) compares the item at I with the pivot,
//    which is the item at P; P follows the pivot through every exchange, so a comparison that
//    takes two indexes (TStringListSortCompare) always sees the real pivot.
//  - Exchange(I, J) swaps two items, nothing else; a caller that wants one notification for
//    the whole sort brackets the call itself.
//  - Recursion goes into the smaller part and the loop goes on with the larger, so the depth
//    stays below log2(count) whatever the input and whatever Compare answers.
// A comparison that needs a derived key (a parsed number, a parameter of a line) computes the
// keys once before the sort and exchanges them with the items, rather than computing them in
// every comparison.
#pragma once

#include "System.h"

template <class CompareFn, class ExchangeFn>
void SortRange(Integer L, Integer R, CompareFn&& Compare, ExchangeFn&& Exchange) {
  while (L < R) {
    Integer I = L, J = R, P = L + (R - L) / 2;
    do {
      while (Compare(I, P) < 0) ++I;
      while (Compare(J, P) > 0) --J;
      if (I <= J) {
        if (I != J) {
          Exchange(I, J);
          if (P == I)
            P = J;
          else if (P == J)
            P = I;
        }
        ++I;
        --J;
      }
    } while (I <= J);
    if (J - L < R - I) {
      if (L < J) SortRange(L, J, Compare, Exchange);
      L = I;
    } else {
      if (I < R) SortRange(I, R, Compare, Exchange);
      R = J;
    }
  }
}
