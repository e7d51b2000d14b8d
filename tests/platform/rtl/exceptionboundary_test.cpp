/*
 * Exercises the two process-wide hooks that decide where caught exceptions go. RunGuarded catches
 * anything its callable throws, returns whether the callable ran cleanly, and passes the sender to
 * the boundary handler. RunQuietly catches an error under a location label and reports it to the
 * swallowed-exception handler. When either hook is empty the message goes to standard error,
 * except that EAbort stays silent at the boundary. The fixture saves both hooks before each test
 * and reinstates them afterwards, since every test replaces them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ExceptionBoundary.h"
#include "Exceptions.h"
#include "Objects.h"
#include "Units.h"

namespace {
// Restores the process-wide hooks after each test.
class ExceptionBoundaryTest : public ::testing::Test {
protected:
  void SetUp() override {
    FBoundary = ExceptionBoundaryHandler();
    FSwallowed = SwallowedExceptionHandler();
  }
  void TearDown() override {
    SetExceptionBoundaryHandler(FBoundary);
    SetSwallowedExceptionHandler(FSwallowed);
  }
  TExceptionBoundaryHandler FBoundary;
  TSwallowedExceptionHandler FSwallowed;
};
}  // namespace

TEST_F(ExceptionBoundaryTest, RunGuardedHandsEveryKindOfExceptionToTheHandlerWithItsSender) {
  TObject Sender;
  std::vector<std::pair<TObject*, String>> Seen;
  // The handler reads CurrentExceptionMessage while the caught exception is still current. A
  // thrown int carries no message and is reported as "unknown exception".
  SetExceptionBoundaryHandler([&](TObject* S) { Seen.emplace_back(S, CurrentExceptionMessage()); });
  // A callable that returns normally yields true and never reaches the handler, which is why only
  // three entries are recorded.
  EXPECT_TRUE(RunGuarded(&Sender, [] {}));
  EXPECT_FALSE(RunGuarded(&Sender, [] { throw EConvertError(u"bad number"); }));
  EXPECT_FALSE(RunGuarded(nullptr, [] { throw std::runtime_error("plain"); }));
  EXPECT_FALSE(RunGuarded(&Sender, [] { throw 42; }));
  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_EQ(Seen[0].first, &Sender);
  EXPECT_EQ(Seen[0].second, u"bad number");
  EXPECT_EQ(Seen[1].first, nullptr);
  EXPECT_EQ(Seen[1].second, u"plain");
  EXPECT_EQ(Seen[2].second, u"unknown exception");
}

TEST_F(ExceptionBoundaryTest, WithoutAHandlerTheMessageGoesToStandardErrorAndAbortStaysSilent) {
  SetExceptionBoundaryHandler(nullptr);
  testing::internal::CaptureStderr();
  RunGuarded(nullptr, [] { throw Exception(u"disk full"); });
  RunGuarded(nullptr, [] { throw EAbort(u"quiet"); });
  std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_NE(Err.find("disk full"), std::string::npos);
  EXPECT_EQ(Err.find("quiet"), std::string::npos);
}

TEST_F(ExceptionBoundaryTest, AHandlerThatRaisesDoesNotEscapeTheBoundary) {
  // The handler's own exception is caught inside the boundary and its message goes to standard
  // error, while RunGuarded still answers false.
  SetExceptionBoundaryHandler([](TObject*) { throw Exception(u"handler broke"); });
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RunGuarded(nullptr, [] { throw Exception(u"first"); }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("handler broke"), std::string::npos);
}

TEST_F(ExceptionBoundaryTest, SwallowedErrorsAreReportedThroughTheHookOrStandardError) {
  std::vector<String> Seen;
  SetSwallowedExceptionHandler(
      [&](const String& Where) { Seen.push_back(Where + u"|" + CurrentExceptionMessage()); });
  // The hook receives the location label and reads the current message itself.
  RunQuietly(u"TThing.Destroy", [] { throw Exception(u"close failed"); });
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0], u"TThing.Destroy|close failed");

  SetSwallowedExceptionHandler(nullptr);
  testing::internal::CaptureStderr();
  RunQuietly(u"TThing.Destroy", [] { throw Exception(u"close failed"); });
  std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_NE(Err.find("TThing.Destroy"), std::string::npos);
  EXPECT_NE(Err.find("close failed"), std::string::npos);
}

TEST_F(ExceptionBoundaryTest, ResetUnitsPutsBothHooksBackToStandardError) {
  int Calls = 0;
  SetExceptionBoundaryHandler([&](TObject*) { ++Calls; });
  SetSwallowedExceptionHandler([&](const String&) { ++Calls; });
  // ResetUnits empties both hooks. After it, the captured standard error must hold both messages,
  // and the counting handlers must never run.
  ResetUnits();
  EXPECT_FALSE(ExceptionBoundaryHandler());
  EXPECT_FALSE(SwallowedExceptionHandler());
  testing::internal::CaptureStderr();
  RunGuarded(nullptr, [] { throw Exception(u"after reset"); });
  RunQuietly(u"TThing.Destroy", [] { throw Exception(u"swallowed after reset"); });
  std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Calls, 0);
  EXPECT_NE(Err.find("after reset"), std::string::npos);
  EXPECT_NE(Err.find("swallowed after reset"), std::string::npos);
}
