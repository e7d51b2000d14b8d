// The main of every test program: the units start before the first test and end after the last,
// as in the program, so tests see the process as the program does.
#include <gtest/gtest.h>

#include "Units.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TUnitsScope Units;
  return RUN_ALL_TESTS();
}
