// Every windowed control of the library publishes About from its root class: shown by name,
// setting it changes nothing, and a stored form never carries it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "PublishedProps.h"
#include "VLKGroupBox.h"
#include "VLKRadioGroup.h"
#include "VLKStatusBar.h"

namespace {

struct TWindowedAboutFixture : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};
using VLKWindowedAbout = TWindowedAboutFixture;

TEST_F(VLKWindowedAbout, EveryWindowedControlShowsAboutAndNeverStoresIt) {
  struct Case {
    const char* Name;
    std::function<TVLKBaseCustomControl*()> Make;
  } Cases[] = {{"group box", [] { return new TVLKGroupBox(nullptr); }},
               {"radio group", [] { return new TVLKRadioGroup(nullptr); }},
               {"radio button", [] { return new TVLKRadioButton(nullptr); }},
               {"status bar", [] { return new TVLKCustomStatusBar(nullptr); }}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    std::unique_ptr<TVLKBaseCustomControl> C(K.Make());
    const TPropInfo* P = GetPropInfo(C.get(), u"About");
    if (!P) {
      ADD_FAILURE() << "publishes no About";
      continue;
    }
    EXPECT_EQ(GetStrProp(C.get(), P), C->About());
    const String Before = C->About();
    SetStrProp(C.get(), P, u"changed");
    EXPECT_EQ(C->About(), Before);
    EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(C.get()), u"About"));
  }
}

}  // namespace
