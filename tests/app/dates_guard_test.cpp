// The loose date's year at its lower edge: the first year is a year, only none (0 or less) takes
// the default.
#include <gtest/gtest.h>

#include "VOredir.h"

using namespace app;

namespace {

TEST(SpravnyDenYear, TheFirstYearIsKeptAndNoYearTakesTheDefault) {
  struct Case {
    const char* In;
    const char* Out;
  };
  const Case Cases[] = {
      {"1.1.0001", "01.01.1"},
      {"1.1.0002", "01.01.2"},
      {"1.1.0000", "01.01.2014"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(TFrVOredir::SpravnyDen(Utf8ToString(C.In)), Utf8ToString(C.Out)) << C.In;
}

}  // namespace
