// The grid's glyph list and image list among the components of forms: a list that leaves the
// grid's form is let go, and none of its later changes reaches the grid, also once it is freed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DA_Grid.h"
#include "DA_LookupCombo.h"
#include "Forms.h"
#include "ImgList.h"

TEST(GridLists, AListThatLeavesTheGridsFormNoLongerReachesTheGrid) {
  Application->Initialize();
  for (bool Glyphs : {true, false})
    for (bool Moved : {true, false}) {
      SCOPED_TRACE(std::string(Glyphs ? "glyph list" : "image list") +
                   (Moved ? ", moved to another form" : ", taken off the form"));
      TForm F(nullptr), Other(nullptr);
      auto* IL = new TImageList(&F);
      IL->SetSize(16, 16);
      auto* G = new TDA_Grid(&F);
      Glyphs ? G->SetCustomGlyphs(IL) : G->SetImageList(IL);
      std::unique_ptr<TImageList> Unowned;
      if (Moved) {
        Other.InsertComponent(IL);
      } else {
        F.RemoveComponent(IL);
        Unowned.reset(IL);
      }
      EXPECT_EQ(Glyphs ? G->CustomGlyphs() : G->ImageList(), nullptr);
      delete G;
      // The list lives on and changes: nothing of the grid freed may hear it.
      IL->SetSize(24, 24);
    }
}

// A grid that a lookup combo shows as its list, and that leaves the combo's form (moved to another
// form, or taken off): the combo lets it go as setting no list does, so the grid no longer names
// the combo as its own and is shown where it was; when the combo is freed later, nothing of it is
// reached from the grid.
TEST(GridLists, AComboListThatLeavesTheCombosFormIsDetachedFromTheCombo) {
  Application->Initialize();
  for (bool Moved : {true, false}) {
    SCOPED_TRACE(Moved ? "moved to another form" : "taken off the form");
    TForm F(nullptr), Other(nullptr);
    auto* Combo = new TDA_LookupCombo(&F);
    Combo->SetParent(&F);
    auto* List = new TDA_Grid(&F);
    List->SetParent(&F);
    Combo->SetCustomPopup(List);
    ASSERT_EQ(List->ParentCombo(), Combo);
    std::unique_ptr<TDA_Grid> Unowned;
    if (Moved) {
      Other.InsertComponent(List);
    } else {
      F.RemoveComponent(List);
      Unowned.reset(List);
    }
    EXPECT_EQ(Combo->CustomPopup(), nullptr);
    EXPECT_EQ(List->ParentCombo(), nullptr);
    EXPECT_EQ(List->Parent(), &F) << "shown where it was before the combo took it";
    delete Combo;
    if (Moved) Other.RemoveComponent(List);
    if (!Unowned) Unowned.reset(List);
    Unowned.reset();  // lets go of a combo it still names
  }
}
