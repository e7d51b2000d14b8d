// What the program's scroll handlers hear in the dataset db tests: the BeforeScroll and
// AfterScroll counted, or written down as "before ID," and "after ID," in the order they come.
#pragma once

#include <string>

#include "DA_Dataset.h"
#include "row_walks.h"

namespace scrollevents {

// Both counted from zero until Drop.
inline void Count(TDA_Dataset* D, int& Before, int& After) {
  Before = After = 0;
  D->SetBeforeScroll([&Before](TDA_Dataset*) { ++Before; });
  D->SetAfterScroll([&After](TDA_Dataset*) { ++After; });
}

// Both written to Seen with where the dataset stands (rowwalks::Where) until Drop.
inline void Record(TDA_Dataset* D, std::string& Seen) {
  D->SetBeforeScroll([&Seen](TDA_Dataset* S) { Seen += "before " + rowwalks::Where(S) + ","; });
  D->SetAfterScroll([&Seen](TDA_Dataset* S) { Seen += "after " + rowwalks::Where(S) + ","; });
}

// The program's scroll handlers gone again, whatever they did.
inline void Drop(TDA_Dataset* D) {
  D->SetBeforeScroll(nullptr);
  D->SetAfterScroll(nullptr);
}

}  // namespace scrollevents
