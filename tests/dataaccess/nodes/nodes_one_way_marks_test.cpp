// A one-way node list lets each row go as it reads on: what it keeps of a row it lets go for the
// row's selection mark.
#include <gtest/gtest.h>

#include "DA_NodeList.h"

namespace {

constexpr Word MarkKeyLen = 4;

const Byte* MarkKey(const Integer& K) { return reinterpret_cast<const Byte*>(&K); }

// A row's mark set against the default (selected alone, or unselected after a select all) comes
// back when the row is read again; a row left with the default is not kept, so reading on holds
// no more rows than the user marked.
TEST(NodeListOneWayMarks, ARowLetGoIsKeptOnlyForAMarkAgainstTheDefault) {
  const struct {
    const char* Name;
    bool Default, Marked;
    Integer Kept;  // rows on the stored chain once the row is let go
  } Cases[] = {
      {"nothing selected, the row left so", false, false, 0},
      {"nothing selected, the row selected", false, true, 1},
      {"every row selected, the row unselected", true, false, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(MarkKeyLen);
    L.FUnidirectional = true;
    L.SelectAll(C.Default);
    const Integer One = 1, Two = 2;
    TDA_Node* N = L.AfterFetchCursorRow(MarkKey(One), false, true);
    ASSERT_NE(N, nullptr);
    L.SetNodeSelected(N, C.Marked);
    ASSERT_NE(L.AfterFetchCursorRow(MarkKey(Two), false, true), nullptr);
    EXPECT_EQ(L.GetItemCount(), 1);
    EXPECT_EQ(L.FTempCount, C.Kept);
    // Read again, the row shows the mark the user left it with.
    TDA_Node* Again = L.AfterFetchCursorRow(MarkKey(One), false, true);
    ASSERT_NE(Again, nullptr);
    EXPECT_EQ(HasRF(Again->RowFlags, rfSelected), C.Marked);
  }
}

}  // namespace
