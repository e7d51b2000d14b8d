// The main of every test program: the units start before the first test and end after the last,
// as in the program, so tests see the process as the program does.
#include <gtest/gtest.h>

#include "TestPaths.h"
#include "Units.h"

// The build passes the folders to this source alone (see TestPaths.h).
const char* MorveltTestSourceDir() { return MORVELT_SOURCE_PATH; }
const char* MorveltTestBinaryDir() { return MORVELT_BINARY_PATH; }

namespace {
// A program holds the tests of several sources: after each test suite the units' hooks and
// settings go back to how the start left them, so a suite that forgot one of them cannot change
// what the suites after it see.
class TResetUnitsAfterEachSuite : public ::testing::EmptyTestEventListener {
  void OnTestSuiteEnd(const ::testing::TestSuite&) override { ResetUnits(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TUnitsScope Units;
  ::testing::UnitTest::GetInstance()->listeners().Append(new TResetUnitsAfterEachSuite);
  return RUN_ALL_TESTS();
}
