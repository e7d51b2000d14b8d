// The nine counts of a buffered dataset's cached changes, as one value a test compares whole.
#pragma once

#include <array>

#include "DA_BDataset.h"

namespace testsupport {

// Pending, applied, skipped for edits, inserts, deletes.
using TCounts = std::array<Integer, 9>;
inline TCounts Counts(TDA_BDataset* D) {
  return {D->CachedEditCount(),   D->CachedEditAppliedCount(),   D->CachedEditSkippedCount(),
          D->CachedInsertCount(), D->CachedInsertAppliedCount(), D->CachedInsertSkippedCount(),
          D->CachedDeleteCount(), D->CachedDeleteAppliedCount(), D->CachedDeleteSkippedCount()};
}

}  // namespace testsupport
