// Composing a dataset's statement again (every prepare composes, and an ordering with a PLAN of
// its own composes a second, refined text inside the same prepare) gives the same text: the
// WHERE pieces that links and handlers add each time, the high-priority ones in front, the join
// links and the master links appear once, not once per composition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_ComponentSession.h"
#include "DA_Dataset.h"
#include "Guards.h"

namespace {

class TRecomposer : public TDA_Dataset {
public:
  using TDA_Dataset::TDA_Dataset;
  String Compose() {
    TRestore<bool> P(FPreparingSQL, true);
    return TrimRight(SysGetRawSQL()->Text());
  }
};

// How often Piece occurs in Text.
int Count(const String& Text, const String& Piece) {
  int N = 0;
  for (std::size_t At = Text.find(Piece); At != String::npos; At = Text.find(Piece, At + 1)) ++N;
  return N;
}

struct TRecomposeCase {
  const char* Name;
  std::vector<const char16_t*> High, Med, Low;
  const char16_t* JoinLinks;
  const char16_t* MasterLinks;
  bool Plan;  // the ordering item has a PLAN of its own: the text is refined
  const char16_t* Expected;
};

}  // namespace

TEST(RecomposeSQLTest, ComposingAgainGivesTheSameTextWithEachPieceOnce) {
  const char16_t* const Plain = u"select * from T where A = 1";
  const std::vector<TRecomposeCase> Cases = {
      {"a high piece",
       {u"H = 1"},
       {},
       {},
       u"",
       u"",
       false,
       u"select * from T\r\nWHERE H = 1\r\n  AND A = 1"},
      {"high, medium and low pieces",
       {u"H = 1"},
       {u"M = 1"},
       {u"L = 1"},
       u"",
       u"",
       false,
       u"select * from T\r\nWHERE H = 1\r\n  AND A = 1\r\n  AND M = 1\r\n  AND L = 1"},
      {"two high pieces: each goes in front",
       {u"H = 1", u"H = 2"},
       {},
       {},
       u"",
       u"",
       false,
       u"select * from T\r\nWHERE H = 2\r\n  AND H = 1\r\n  AND A = 1"},
      {"a grouped high piece",
       {u"(", u"H = 1", u"AND", u"K = 2", u")"},
       {},
       {},
       u"",
       u"",
       false,
       u"select * from T\r\nWHERE (H = 1 AND K = 2)\r\n  AND A = 1"},
      {"a join link",
       {},
       {},
       {},
       u"J.ID=T.ID",
       u"",
       false,
       u"select * from T\r\nWHERE J.ID=T.ID\r\n  AND A = 1"},
      {"a master link and a high piece",
       {u"H = 1"},
       {},
       {},
       u"",
       u"M=X",
       false,
       u"select * from T\r\nWHERE M = ?/* MLNK_M_0 */\r\n  AND H = 1\r\n  AND A = 1"},
      {"a high piece with a refined text",
       {u"H = 1"},
       {},
       {u"L = 1"},
       u"",
       u"",
       true,
       u"select * from T\r\nWHERE H = 1\r\n  AND A = 1\r\n  AND L = 1\r\nPLAN (T ORDER PK_T)"
       u"\r\nORDER BY ID ASC"},
      {"join and master links with a refined text",
       {u"H = 1"},
       {},
       {},
       u"J.ID=T.ID",
       u"M=X",
       true,
       u"select * from T\r\nWHERE M = ?/* MLNK_M_0 */\r\n  AND H = 1\r\n  AND J.ID=T.ID\r\n  AND "
       u"A = 1\r\nPLAN (T ORDER PK_T)\r\nORDER BY ID ASC"},
  };
  auto* Session = new TDA_Session(nullptr);
  auto Free = OnScopeExit([&] { delete Session; });
  for (const TRecomposeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* D = new TRecomposer(Session);
    auto FreeD = OnScopeExit([&] { delete D; });
    D->SetSQLText(Plain);
    D->GetJoinLinks()->SetText(C.JoinLinks);
    D->MasterLinks()->SetText(C.MasterLinks);
    if (C.Plan) {
      D->OrderingItems()->SetText(u"By id=ID;ID DESC");
      D->OrderingLinks()->SetText(u"ID=1");
      D->OrderingLinks()->SetLinkParamValue(u"ID", u"PLANASC", u"(T ORDER PK_T)");
      D->SetOrderingItemNo(1);
      D->SetOrderingLinkName(u"ID");
    }
    // As links and handlers do: the pieces are added anew by every composition.
    D->SetOnPrepareSQL([&](TObject*) {
      for (auto* L : C.High) D->SQLWhereHigh()->Add(L);
      for (auto* L : C.Med) D->SQLWhereMed()->Add(L);
      for (auto* L : C.Low) D->SQLWhereLow()->Add(L);
    });
    const String First = D->Compose();
    EXPECT_EQ(First, String(C.Expected));
    for (int Again = 2; Again <= 3; ++Again) {
      SCOPED_TRACE(Again);
      EXPECT_EQ(D->Compose(), First);
    }
    for (const char16_t* Piece : {u"H = 1", u"J.ID=T.ID", u"L = 1", u"MLNK_M_0"})
      EXPECT_LE(Count(D->Compose(), Piece), 1) << testsupport::U8(Piece);
    // The user's SQL is never touched.
    EXPECT_EQ(Trim(D->SQL()->Text()), Plain);
  }
}
