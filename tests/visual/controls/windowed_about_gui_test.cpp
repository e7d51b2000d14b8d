// Every control of the library, windowed or not, publishes About from its root class: shown by
// name, setting it changes nothing, and a stored form never carries it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "PublishedProps.h"
#include "VLKGroupBox.h"
#include "VLKLabels.h"
#include "VLKRadioGroup.h"
#include "VLKSpeedButton.h"
#include "VLKStatusBar.h"

namespace {

// Sets up the application before each case; every case builds its own controls with no owner.
struct TWindowedAboutFixture : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};
using VLKWindowedAbout = TWindowedAboutFixture;

TEST_F(VLKWindowedAbout, EveryWindowedControlShowsAboutAndNeverStoresIt) {
  struct Case {
    const char* Name;
    std::function<TComponent*()> Make;
    std::function<String(TComponent*)> About;
  };
  // Windowed controls read About through one root class and graphic controls through the other, so
  // each case is paired with the getter for its kind.
  const auto Windowed = [](TComponent* C) {
    return static_cast<TVLKBaseCustomControl*>(C)->About();
  };
  const auto Graphic = [](TComponent* C) { return static_cast<TVLKBaseControl*>(C)->About(); };
  const Case Cases[] = {{"group box", [] { return new TVLKGroupBox(nullptr); }, Windowed},
                        {"radio group", [] { return new TVLKRadioGroup(nullptr); }, Windowed},
                        {"radio button", [] { return new TVLKRadioButton(nullptr); }, Windowed},
                        {"status bar", [] { return new TVLKCustomStatusBar(nullptr); }, Windowed},
                        {"speed button", [] { return new TVLKSpeedButton(nullptr); }, Graphic},
                        {"label", [] { return new TVLKSimpleLabel(nullptr); }, Graphic},
                        {"glyph label", [] { return new TVLKGlyphLabel(nullptr); }, Graphic}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    // With no owner, the unique_ptr alone frees each control when its case ends.
    std::unique_ptr<TComponent> C(K.Make());
    const TPropInfo* P = GetPropInfo(C.get(), u"About");
    // A control without About is reported and skipped, so the later checks never use a null
    // property.
    if (!P) {
      ADD_FAILURE() << "publishes no About";
      continue;
    }
    // The value read through the class getter must match the one read through the published
    // property.
    const String Before = K.About(C.get());
    EXPECT_EQ(GetStrProp(C.get(), P), Before);
    // Writing a different string through the published property must leave the getter's value as
    // it was.
    SetStrProp(C.get(), P, u"changed");
    EXPECT_EQ(K.About(C.get()), Before);
    // A control's written stream must not contain the name About at all.
    EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(C.get()), u"About"));
  }
}

}  // namespace
