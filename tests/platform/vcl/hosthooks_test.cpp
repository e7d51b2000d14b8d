// The floors above the control base fill in what the base and the forms ask of them when their
// units start, in every program of the window layer: this program names neither the menus nor
// the hints (the layer's link options keep them in), and no form.
#include <gtest/gtest.h>

#include <algorithm>

#include "ControlHost.h"
#include "Forms.h"
#include "Units.h"

namespace {

TEST(HostHooks, TheFloorsAboveFillThemInWhenTheyStart) {
  const std::vector<std::string> Units = StartedUnits();
  for (const char* Name : {"Forms", "Menus", "Hints"})
    EXPECT_NE(std::find(Units.begin(), Units.end(), Name), Units.end()) << Name;
  const TControlHostHooks& C = ControlHostHooks();
  EXPECT_TRUE(C.PopupContextMenu && C.MenuComponent && C.IsMenuKey && C.MenuDefaultKey);
  EXPECT_TRUE(C.CancelPopups && C.PopupCaptureFallback && C.ControlDestroyed);
  ASSERT_TRUE(C.DesktopIconFont);
  EXPECT_EQ(C.DesktopIconFont(), Screen->IconFont());
  const TFormHostHooks& F = FormHostHooks();
  EXPECT_TRUE(F.MenuComponent && F.MenuBarForm && F.SetMenuBarForm && F.MenuBarImage);
  EXPECT_TRUE(F.MenuKeySysCommand && F.MenuBarMouse && F.CancelMenuTracking && F.NoteKeyPress);
  EXPECT_TRUE(F.HintMouseMessage && F.HintKeyPressed);
}

TEST(HostHooks, ATreeWithoutAFormHasNoHost) {
  TWinControl Top(nullptr);
  TWinControl Child(nullptr);
  Child.SetParent(&Top);
  EXPECT_EQ(Top.OwnHost(), nullptr);
  EXPECT_EQ(GetParentForm(&Child), nullptr);
  EXPECT_EQ(GetParentForm(nullptr), nullptr);
  // Nothing to focus, nothing to invalidate: the calls go nowhere.
  EXPECT_FALSE(Child.CanFocus());
  EXPECT_FALSE(Child.Focused());
  Child.Invalidate();
  Child.SetFocus();
  Child.SetParent(nullptr);
}

}  // namespace
