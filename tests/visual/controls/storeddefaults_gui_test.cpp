// What a new control leaves out of a stored form: a row at its declared default is not written,
// the same row moved away from it is written and read back.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "PublishedProps.h"
#include "VLKLabels.h"
#include "VLKRadioGroup.h"
#include "VLKSpeedButton.h"

namespace {

using testsupport::StreamBytes;
using testsupport::StreamNames;

struct StoredDefaults : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

TEST_F(StoredDefaults, RowsAtTheirDefaultStayOutOfTheStream) {
  struct Case {
    const char* Class;
    std::function<TControl*(TComponent*)> Make;
    std::vector<const Char*> Rows;
  };
  const std::vector<Case> Cases{
      {"simple label", [](TComponent* O) -> TControl* { return new TVLKSimpleLabel(O); },
       {u"Transparent", u"ParentColor", u"ParentFont"}},
      {"glyph label", [](TComponent* O) -> TControl* { return new TVLKGlyphLabel(O); },
       {u"Transparent", u"ParentColor", u"ParentFont", u"ImageIndex", u"ListIndex"}},
      {"speed button", [](TComponent* O) -> TControl* { return new TVLKSpeedButton(O); },
       {u"ParentThemeMode", u"ThemeMode", u"ImageIndex", u"ListIndex"}},
      {"radio button", [](TComponent* O) -> TControl* { return new TVLKRadioButton(O); },
       {u"ThemeMode", u"ParentThemeMode", u"Transparent", u"ImageIndex", u"ListIndex",
        u"TabStop"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Class);
    TForm Out(nullptr);
    TControl* Fresh = C.Make(&Out);
    const std::string Bytes = StreamBytes(Fresh);
    for (const Char* Row : C.Rows) {
      SCOPED_TRACE(StringToUtf8(Row));
      const TPropInfo* P = GetPropInfo(Fresh->ClassType(), Row);
      ASSERT_NE(P, nullptr);
      EXPECT_FALSE(StreamNames(Bytes, Row)) << "a new control writes it";
      // Moved away from the default: written, and read back into a new control.
      TControl* Moved = C.Make(&Out);
      const Int64 Was = GetOrdProp(Moved, P);
      SetOrdProp(Moved, P, Was == 0 ? 1 : 0);
      const Int64 Now = GetOrdProp(Moved, P);
      ASSERT_NE(Now, Was);
      TForm In(nullptr);
      TControl* Back = C.Make(&In);
      EXPECT_TRUE(StreamNames(testsupport::StreamRoundTrip(Moved, Back), Row));
      EXPECT_EQ(GetOrdProp(Back, P), Now);
    }
  }
}

}  // namespace
