// The open, close and scroll events a dataset tells, counted for the dataset db tests that read
// their rows anew (open, refresh) and check which of those events the reading told.
#pragma once

#include "DA_Dataset.h"

namespace openevents {

// Each event counted from zero once Hook has set the dataset's handlers.
struct TEventCounts {
  int BeforeOpen = 0, AfterOpen = 0, BeforeClose = 0, AfterClose = 0, BeforeScroll = 0,
      AfterScroll = 0;
  void Hook(TDA_Dataset* D) {
    D->SetBeforeOpen([this](TDA_Dataset*) { ++BeforeOpen; });
    D->SetAfterOpen([this](TDA_Dataset*) { ++AfterOpen; });
    D->SetBeforeClose([this](TDA_Dataset*) { ++BeforeClose; });
    D->SetAfterClose([this](TDA_Dataset*) { ++AfterClose; });
    D->SetBeforeScroll([this](TDA_Dataset*) { ++BeforeScroll; });
    D->SetAfterScroll([this](TDA_Dataset*) { ++AfterScroll; });
  }
};

}  // namespace openevents
