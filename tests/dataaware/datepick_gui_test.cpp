// The date picker as a control: its layout, the keys while it shows and while it does not, the
// mouse on days, arrows, the month list and the buttons, and where it opens near the screen's
// edges (offscreen).
#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "ComponentStreamBytes.h"
#include "ComponentStreams.h"
#include "DA_DatePick.h"
#include "Forms.h"
#include "PublishedProps.h"

// A parent named as the date edit: the calendar slides along the screen's edges for it.
class TDA_Date : public TCustomControl {
  MORVELT_CLASS(TDA_Date, TCustomControl)
public:
  explicit TDA_Date(TComponent* AOwner) : TCustomControl(AOwner) {}
};

namespace {
TDateTime D(Word Y, Word M, Word Day) { return EncodeDate(Y, M, Day); }

struct TFixture {
  TForm Main{nullptr};
  TPanel* Host;
  TDatePick* Pick;
  std::vector<TDatePickResult> Reports;
  TFixture() {
    Application->Initialize();
    SetKeyboardShiftState({});
    Main.SetBounds(50, 50, 400, 300);
    Host = new TPanel(&Main);
    Host->SetParent(&Main);
    Host->SetBounds(10, 10, 120, 22);
    // As the grid does: hidden first, so that no window exists, then the parent.
    Pick = new TDatePick(&Main);
    Pick->SetHidden(true);
    Pick->SetOnChange([this](TDatePick*, TDatePickResult R) { Reports.push_back(R); });
    Pick->SetParent(Host);
    Main.Show();
  }
  ~TFixture() { SetKeyboardShiftState({}); }
  void Open(TDateTime Date) {
    Pick->SetDate(Date);
    Pick->ShowCalendar(Host->ClientToScreen({0, Host->Height()}));
  }
  void Key(Word Code, TShiftState Shift = {}) {
    SetKeyboardShiftState(Shift);
    TWMKey K;
    K.Msg = CN_KEYDOWN;
    K.CharCode = Code;
    K.KeyData = Shift.Contains(ssAlt) ? AltMask : 0;  // Alt comes with the key, not the keyboard
    Pick->ProcessKeyDown(K);
    LastKey = K;
    SetKeyboardShiftState({});
  }
  void Mouse(Cardinal Msg, TPoint P, WPARAM Keys) {
    TWMMouse M;
    M.Msg = Msg;
    M.Keys = Keys;
    M.XPos = SmallInt(P.X);
    M.YPos = SmallInt(P.Y);
    Pick->Perform(M);
  }
  void Click(TPoint P) {
    Mouse(WM_LBUTTONDOWN, P, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, P, 0);
  }
  TPoint CellCentre(Integer Col, Integer Row) const {
    TRect R = Pick->CellRect(Col, Row);
    return {R.Left + R.Width() / 2, R.Top + R.Height() / 2};
  }
  TWMKey LastKey;
};
}  // namespace

TEST(DatePickGui, PropertiesStartAsDocumented) {
  TFixture F;
  TDatePick* P = F.Pick;
  EXPECT_EQ(P->Options(), (TDatePickOptions{doClearButton, doTodayButton, doShowOverlap}));
  EXPECT_EQ(P->StartDay(), sdMon);
  EXPECT_EQ(P->FirstWeek(), fwFirstJanuary);
  EXPECT_EQ(P->DayOfWeekStrLen(), 1);
  EXPECT_EQ(P->IncCellWidth(), 2);
  EXPECT_EQ(P->IncCellHeight(), 1);
  EXPECT_EQ(P->SelectedCellColor(), clSilver);
  EXPECT_EQ(P->TodayCellColor(), clMaroon);
  EXPECT_EQ(P->NormalCellLineColor(), clGray);
  EXPECT_EQ(std::floor(P->Date()), std::floor(Date()));
  EXPECT_FALSE(P->IsActive());
  EXPECT_FALSE(P->Visible());
}

TEST(DatePickGui, DayNameLengthIsClamped) {
  TFixture F;
  struct Case {
    Integer Set, Got;
  } Cases[] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {3, 3}, {5, 3}};
  for (const Case& C : Cases) {
    F.Pick->SetDayOfWeekStrLen(C.Set);
    EXPECT_EQ(F.Pick->DayOfWeekStrLen(), C.Got) << C.Set;
  }
}

TEST(DatePickGui, LayoutAndButtons) {
  TFixture F;
  F.Open(D(2021, 1, 15));
  TDatePick* P = F.Pick;
  ASSERT_TRUE(P->IsActive());
  Integer FH = P->FontHeight(), CW = P->CellWidth(), CH = P->CellHeight();
  EXPECT_GT(FH, 0);
  EXPECT_EQ(CH, FH + 2);
  EXPECT_EQ(P->BorderGap(), Integer(std::nearbyint(CW * 1.5)) / 2);
  EXPECT_EQ(P->Width(), 7 * CW + 2 * P->BorderGap() + 8);
  Integer WithButtons = P->Height();
  EXPECT_EQ(WithButtons, FH + 5 + 7 * CH + 17 + FH + 13);
  EXPECT_EQ(P->CellGrid(), Rect(P->BorderGap() + 4, FH + 5 + CH + 7, P->BorderGap() + 4 + 7 * CW,
                                 FH + 5 + CH + 7 + 6 * CH));
  // Both buttons: a third of the room left over on each side and between them.
  ASSERT_NE(P->ButtonToday(), nullptr);
  TDatePickButton* T = P->ButtonToday();
  TDatePickButton* C = P->ButtonClear();
  EXPECT_TRUE(T->Visible());
  EXPECT_TRUE(C->Visible());
  EXPECT_EQ(T->Caption(), u"Today");
  EXPECT_EQ(C->Caption(), u"Clear");
  Integer Gap = (P->Width() - T->Width() - C->Width()) / 3;
  EXPECT_EQ(T->Left(), Gap);
  EXPECT_EQ(C->Left(), T->Width() + 2 * Gap);
  EXPECT_EQ(T->Top(), P->CellRect(0, 5).Bottom + 6);
  // One button: centred.
  P->SetOptions({doTodayButton, doShowOverlap});
  EXPECT_FALSE(C->Visible());
  EXPECT_EQ(T->Left(), (P->Width() - T->Width()) / 2);
  // No buttons: shorter by a button row.
  P->SetOptions({doShowOverlap});
  EXPECT_EQ(P->Height(), WithButtons - (FH + 13));
  EXPECT_FALSE(T->Visible());
  // Captions: an own text, and back to the default for an empty one.
  P->SetTodayButtonCaption(u"Now");
  EXPECT_EQ(T->Caption(), u"Now");
  P->SetTodayButtonCaption(u"");
  EXPECT_EQ(T->Caption(), u"Today");
}

TEST(DatePickGui, KeysMoveTheDate) {
  struct Case {
    TDateTime From;
    Word Key;
    TShiftState Shift;
    TDateTime To;
  } Cases[] = {
      {D(2021, 1, 31), VK_NEXT, {}, D(2021, 2, 28)},          // last day of the shorter month
      {D(2024, 1, 31), VK_NEXT, {}, D(2024, 2, 29)},
      {D(2021, 3, 31), VK_PRIOR, {}, D(2021, 2, 28)},
      {D(2021, 3, 15), VK_PRIOR, {ssCtrl}, D(2020, 3, 15)},
      {D(2024, 2, 29), VK_NEXT, {ssCtrl}, D(2025, 2, 28)},
      {D(2021, 5, 31) + 0.25, VK_END, {ssCtrl}, D(2021, 12, 31) + 0.25},  // keeps the time
      {D(2021, 5, 31), VK_HOME, {ssCtrl}, D(2021, 1, 31)},
      {D(2021, 5, 20) + 0.5, VK_HOME, {}, D(2021, 5, 1) + 0.5},
      {D(2021, 2, 3), VK_END, {}, D(2021, 2, 28)},
      {D(2021, 1, 1), VK_LEFT, {}, D(2020, 12, 31)},
      {D(2021, 3, 31), VK_LEFT, {ssCtrl}, D(2021, 2, 28)},
      {D(2021, 12, 31), VK_RIGHT, {}, D(2022, 1, 1)},
      {D(2021, 12, 15), VK_RIGHT, {ssCtrl}, D(2022, 1, 15)},
      {D(2021, 1, 5), VK_UP, {}, D(2020, 12, 29)},
      {D(2021, 1, 5), VK_UP, {ssCtrl}, D(2020, 1, 5)},
      {D(2021, 12, 28), VK_DOWN, {}, D(2022, 1, 4)},
      {D(2021, 12, 28), VK_DOWN, {ssCtrl}, D(2022, 12, 28)},
      {D(2021, 3, 1), VK_SUBTRACT, {}, D(2021, 2, 28)},
      {D(2021, 2, 28), VK_ADD, {}, D(2021, 3, 1)},
      // Ctrl with the keypad keys, and other modifier combinations: taken, nothing moves.
      {D(2021, 3, 1), VK_SUBTRACT, {ssCtrl}, D(2021, 3, 1)},
      {D(2021, 3, 1), VK_NEXT, {ssShift}, D(2021, 3, 1)},
      {D(2021, 3, 1), VK_NEXT, {ssCtrl, ssShift}, D(2021, 3, 1)},
      {D(2021, 3, 1), 'A', {}, D(2021, 3, 1)},
  };
  TFixture F;
  for (const Case& C : Cases) {
    F.Open(C.From);
    F.Key(C.Key, C.Shift);
    EXPECT_EQ(F.Pick->Date(), C.To) << StringToUtf8(DateToStr(C.From)) << " key " << C.Key;
    EXPECT_EQ(F.LastKey.CharCode, 0) << "the key is taken";
    EXPECT_EQ(F.LastKey.Result, 1);
    EXPECT_TRUE(F.Pick->IsActive());
  }
  EXPECT_TRUE(F.Reports.empty());
}

TEST(DatePickGui, KeysReportAndClose) {
  TFixture F;
  F.Open(D(2021, 6, 10));
  F.Key(VK_RETURN);
  F.Key(VK_RETURN, {ssCtrl});
  F.Key(VK_DELETE);
  F.Key(VK_SPACE);
  EXPECT_EQ(std::floor(F.Pick->Date()), std::floor(Date()));
  F.Key(VK_SPACE, {ssCtrl});
  EXPECT_EQ(F.Reports, (std::vector<TDatePickResult>{dpOK, dpOK, dpClear, dpOK}));
  // Tab reports and passes on.
  F.Reports.clear();
  F.Key(VK_TAB);
  EXPECT_EQ(F.Reports, std::vector<TDatePickResult>{dpOK});
  EXPECT_EQ(F.LastKey.CharCode, VK_TAB);
  EXPECT_EQ(F.LastKey.Result, 0);
  // Esc with Ctrl is taken but does not close; plain Esc closes.
  F.Key(VK_ESCAPE, {ssCtrl});
  EXPECT_TRUE(F.Pick->IsActive());
  F.Key(VK_ESCAPE);
  EXPECT_FALSE(F.Pick->IsActive());
  EXPECT_TRUE(F.Pick->Hidden());
  EXPECT_EQ(F.Pick->Parent(), F.Host) << "back with the control that owns it";
  // Not showing: only Ctrl+Space and Ctrl+Delete are taken.
  F.Reports.clear();
  F.Pick->SetDate(D(2000, 1, 1));
  F.Key(VK_NEXT);
  EXPECT_EQ(F.LastKey.CharCode, VK_NEXT);
  EXPECT_EQ(F.Pick->Date(), D(2000, 1, 1));
  F.Key(VK_DELETE);
  EXPECT_EQ(F.LastKey.CharCode, VK_DELETE);
  EXPECT_TRUE(F.Reports.empty());
  F.Key(VK_DELETE, {ssCtrl});
  EXPECT_EQ(F.LastKey.CharCode, 0);
  F.Key(VK_SPACE, {ssCtrl});
  EXPECT_EQ(F.LastKey.CharCode, 0);
  EXPECT_EQ(std::floor(F.Pick->Date()), std::floor(Date()));
  EXPECT_EQ(F.Reports, (std::vector<TDatePickResult>{dpClear, dpOK}));
}

TEST(DatePickGui, MouseOnDays) {
  TFixture F;
  F.Open(D(2021, 2, 10));  // February 2021 begins on a Monday: row 0 is January's last week
  // A day of the month: picked on release.
  F.Click(F.CellCentre(2, 3));  // Wednesday of the fourth row: 17 February
  EXPECT_EQ(F.Pick->Date(), D(2021, 2, 17));
  EXPECT_EQ(F.Reports, std::vector<TDatePickResult>{dpOK});
  // A day of January with the overlap shown: picked as well.
  F.Reports.clear();
  F.Click(F.CellCentre(6, 0));
  EXPECT_EQ(F.Pick->Date(), D(2021, 1, 31));
  EXPECT_EQ(F.Reports, std::vector<TDatePickResult>{dpOK});
  // Without the overlap those cells cannot be chosen.
  F.Pick->SetDate(D(2021, 2, 10));
  F.Pick->SetOptions({doClearButton, doTodayButton});
  F.Reports.clear();
  EXPECT_FALSE(F.Pick->SelectCell(F.CellCentre(3, 0).X, F.CellCentre(3, 0).Y));
  F.Click(F.CellCentre(3, 0));
  EXPECT_EQ(F.Pick->Date(), D(2021, 2, 10));
  EXPECT_TRUE(F.Reports.empty());
  // Outside the cell grid SelectCell refuses.
  TRect G = F.Pick->CellGrid();
  EXPECT_FALSE(F.Pick->SelectCell(G.Left - 1, G.Top));
  EXPECT_FALSE(F.Pick->SelectCell(G.Left, G.Bottom));
  EXPECT_TRUE(F.Pick->SelectCell(G.Left, G.Top + F.Pick->CellHeight()));
  // A drag that leaves the calendar returns to the date and reports nothing.
  F.Pick->SetDate(D(2021, 2, 10));
  F.Reports.clear();
  F.Mouse(WM_LBUTTONDOWN, F.CellCentre(1, 3), MK_LBUTTON);
  EXPECT_EQ(F.Pick->SelectedDate(), D(2021, 2, 16));
  F.Mouse(WM_MOUSEMOVE, F.CellCentre(4, 4), MK_LBUTTON);
  EXPECT_EQ(F.Pick->SelectedDate(), D(2021, 2, 26));
  F.Mouse(WM_MOUSEMOVE, {F.Pick->Width() + 5, 3}, MK_LBUTTON);
  EXPECT_EQ(F.Pick->SelectedDate(), D(2021, 2, 10));
  F.Mouse(WM_LBUTTONUP, {F.Pick->Width() + 5, 3}, 0);
  EXPECT_EQ(F.Pick->Date(), D(2021, 2, 10));
  EXPECT_TRUE(F.Reports.empty());
}

TEST(DatePickGui, MouseOnArrowsAndMonthList) {
  TFixture F;
  F.Open(D(2021, 3, 31));
  auto Centre = [](TRect R) { return TPoint{R.Left + R.Width() / 2, R.Top + R.Height() / 2}; };
  F.Click(Centre(F.Pick->MonthArrowRect(true)));
  EXPECT_EQ(F.Pick->Date(), D(2021, 2, 28));
  F.Click(Centre(F.Pick->MonthArrowRect(false)));
  EXPECT_EQ(F.Pick->Date(), D(2021, 3, 28));
  EXPECT_TRUE(F.Reports.empty()) << "arrows report only with ChangeOnMonthClick";
  F.Pick->SetChangeOnMonthClick(true);
  F.Click(Centre(F.Pick->MonthArrowRect(false)));
  EXPECT_EQ(F.Pick->Date(), D(2021, 4, 28));
  EXPECT_EQ(F.Reports, std::vector<TDatePickResult>{dpOK});
  // Year arrows where they are not covered by the month arrows.
  F.Pick->SetDrawYearArrow(true);
  TRect Y = F.Pick->YearArrowRect(false);
  F.Click({Y.Left + 1, Y.Top + 1});
  EXPECT_EQ(F.Pick->Date(), D(2022, 4, 28));
  F.Reports.clear();
  F.Pick->SetDrawYearArrow(false);
  F.Pick->SetChangeOnMonthClick(false);
  // The month list: press on the label, move over a line, release.
  TRect L = F.Pick->MonthLabelRect();
  TPoint LabelCentre = Centre(L);
  F.Mouse(WM_LBUTTONDOWN, LabelCentre, MK_LBUTTON);
  TMonthWindow* W = F.Pick->MonthWindow();
  ASSERT_TRUE(W->IsActive());
  EXPECT_EQ(W->LineHeight(), L.Height());
  TPoint Top = W->ClientToScreen({0, 0});
  TPoint LabelScreen = F.Pick->ClientToScreen(L.TopLeft());
  EXPECT_EQ(Top.Y, LabelScreen.Y - 3 * L.Height() + 1) << "three lines above the label";
  // Line 5: two months on.
  TPoint Over = F.Pick->ScreenToClient({Top.X + 4, Top.Y + 5 * W->LineHeight() + 1});
  F.Mouse(WM_MOUSEMOVE, Over, MK_LBUTTON);
  EXPECT_EQ(W->SelectedLine(), 5);
  EXPECT_EQ(W->Direction(), 0);
  // Lines are counted from the window's top, border included, as they are painted: the first
  // pixel row of line k selects line k, and the row just below the window scrolls.
  const TPoint Win = W->ScreenOrigin();
  EXPECT_EQ(Win.Y, Top.Y - 1);
  for (Integer K : {1, 5}) {
    F.Mouse(WM_MOUSEMOVE, F.Pick->ScreenToClient({Win.X + 4, Win.Y + K * W->LineHeight()}),
            MK_LBUTTON);
    EXPECT_EQ(W->SelectedLine(), K);
  }
  F.Mouse(WM_MOUSEMOVE, F.Pick->ScreenToClient({Win.X + 4, Win.Y + 7 * W->LineHeight()}),
          MK_LBUTTON);
  EXPECT_EQ(W->Direction(), 1);
  EXPECT_EQ(W->ScrollInterval(), 400u);
  F.Mouse(WM_MOUSEMOVE, Over, MK_LBUTTON);
  EXPECT_EQ(W->SelectedLine(), 5);
  // Above the list it scrolls up, faster farther away.
  TPoint Above = F.Pick->ScreenToClient({Top.X + 4, Top.Y - 40});
  F.Mouse(WM_MOUSEMOVE, Above, MK_LBUTTON);
  EXPECT_EQ(W->Direction(), -1);
  EXPECT_EQ(W->ScrollInterval(), 50u);
  F.Mouse(WM_MOUSEMOVE, F.Pick->ScreenToClient({Top.X + 4, Top.Y - 5}), MK_LBUTTON);
  EXPECT_EQ(W->ScrollInterval(), 400u);
  F.Mouse(WM_MOUSEMOVE, Over, MK_LBUTTON);
  EXPECT_EQ(W->ScrollInterval(), 0u);
  F.Mouse(WM_LBUTTONUP, Over, 0);
  EXPECT_FALSE(W->IsActive());
  EXPECT_EQ(F.Pick->Date(), D(2022, 6, 28));
  EXPECT_TRUE(F.Reports.empty());
  EXPECT_TRUE(F.Pick->IsActive());
}

TEST(DatePickGui, ButtonsReport) {
  TFixture F;
  F.Open(D(2001, 5, 5));
  TDatePickButton* T = F.Pick->ButtonToday();
  TDatePickButton* C = F.Pick->ButtonClear();
  F.Click({C->Left() + 3, C->Top() + 3});
  EXPECT_EQ(F.Pick->Date(), D(2001, 5, 5));
  F.Click({T->Left() + 3, T->Top() + 3});
  EXPECT_EQ(std::floor(F.Pick->Date()), std::floor(Date()));
  EXPECT_EQ(F.Reports, (std::vector<TDatePickResult>{dpClear, dpOK}));
}

TEST(DatePickGui, OpensOnTheScreen) {
  TFixture F;
  Integer SW = Screen->Width(), SH = Screen->Height();
  // Measure it once where it fits.
  F.Open(D(2021, 1, 1));
  Integer W = F.Pick->Width(), H = F.Pick->Height();
  ASSERT_LT(W + 50, SW);
  ASSERT_LT(H + 50, SH);
  EXPECT_EQ(F.Pick->ClientToScreen({0, 0}), F.Host->ClientToScreen({0, F.Host->Height()}));
  F.Pick->HideCalendar();
  // A date edit as parent: it slides along the edges.
  TDA_Date* Edit = new TDA_Date(&F.Main);
  Edit->SetParent(&F.Main);
  Edit->SetBounds(10, 60, 100, 20);
  TDatePick* Slide = new TDatePick(&F.Main);
  Slide->SetHidden(true);
  Slide->SetParent(Edit);
  struct Case {
    TDatePick* Pick;
    TWinControl* Parent;
    TPoint At, Expected;
  } Cases[] = {
      {Slide, Edit, {SW - 10, SH - 10}, {SW - W, SH - H}},
      {Slide, Edit, {20, SH - 1}, {20, SH - H}},
      {Slide, Edit, {-30, -40}, {0, 0}},
      // Any other parent: above it and ending at its right edge.
      {F.Pick, F.Host, {SW - 10, SH - 10}, {SW - 10 + 120 - W, SH - 10 - 22 - H}},
      {F.Pick, F.Host, {SW - W, SH - H}, {SW - W, SH - H}},  // just fits
      {F.Pick, F.Host, {SW - W + 1, 0}, {SW - W + 1 + 120 - W, 0}},
      {F.Pick, F.Host, {5, SH - H + 1}, {5, SH - H + 1 - 22 - H}},
      {F.Pick, F.Host, {-30, -40}, {0, 0}},
  };
  for (const Case& C : Cases) {
    C.Pick->ShowCalendar(C.At);
    EXPECT_TRUE(C.Pick->IsActive());
    EXPECT_EQ(C.Pick->ClientToScreen({0, 0}), C.Expected) << C.At.X << "," << C.At.Y;
    C.Pick->HideCalendar();
    EXPECT_FALSE(C.Pick->IsActive());
    EXPECT_EQ(C.Pick->Parent(), C.Parent);
  }
}

TEST(DatePickGui, PressOutsideClosesThePopUp) {
  TFixture F;
  F.Open(D(2021, 1, 1));
  ASSERT_TRUE(F.Pick->IsActive());
  ClosePopups(pcrPressOutside);
  EXPECT_FALSE(F.Pick->IsActive());
  EXPECT_TRUE(F.Pick->Hidden());
  EXPECT_EQ(F.Pick->Parent(), F.Host);
  // It opens again afterwards.
  F.Open(D(2021, 1, 1));
  EXPECT_TRUE(F.Pick->IsActive());
}

TEST(DatePickGui, DayMarksAskForBothHalves) {
  TFixture F;
  std::vector<TDateTime> Asked;
  F.Pick->SetOnStrike([&](TDatePick*, TDateTime D, TColor& Cross) {
    EXPECT_EQ(Cross, clDefault);
    Asked.push_back(D);
    Cross = clRed | StrikeFlagCross;
  });
  F.Open(D(2021, 2, 10));
  Asked.clear();
  F.Pick->Repaint();
  ASSERT_EQ(Asked.size() % (2u * 42), 0u);  // every cell shows with the overlap
  ASSERT_FALSE(Asked.empty());
  EXPECT_EQ(Asked[0], D(2021, 1, 25));
  EXPECT_DOUBLE_EQ(Asked[1], D(2021, 1, 25) + 0.6);
}

// The painted calendar: the selected day filled with SelectedCellColor, today framed in
// TodayCellColor only while today lies in the shown month, days of other months in
// DifMonthFontColor and not drawn at all without the overlap.
TEST(DatePickGui, PaintedDays) {
  TFixture F;
  TDatePick* P = F.Pick;
  P->SetSelectedCellColor(clYellow);
  P->SetDifMonthFontColor(clRed);
  P->SetTodayCellColor(clMaroon);
  const TDateTime Today = std::floor(Date());
  Word Y, M, Day;
  DecodeDate(Today, Y, M, Day);
  // Another day of today's month is the selected one.
  const TDateTime Chosen = EncodeDate(Y, M, Day == 1 ? 2 : 1);
  F.Open(Chosen);
  ASSERT_TRUE(P->IsActive());
  const auto Where = [&](TDateTime Wanted) {
    for (Integer Row = 0; Row < 6; ++Row)
      for (Integer Col = 0; Col < 7; ++Col)
        if (DateFromPos(Col, Row, P->Year(), P->StartDay(), P->Month()) == Wanted)
          return P->CellRect(Col, Row);
    return TRect();
  };
  const auto Count = [&](const TRect& R, auto Pred) {
    P->Repaint();
    TControlCanvas C(P);
    Integer N = 0;
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x)
        if (Pred(C.Pixels(x, y))) ++N;
    return N;
  };
  const auto Is = [](TColor Colour) { return [Colour](TColor P) { return P == Colour; }; };
  // Ink of text drawn in a colour: the channel that colour lacks stays low where the others rise.
  const auto Reddish = [](TColor P) {
    const Integer R = P & 0xFF, G = (P >> 8) & 0xFF, B = (P >> 16) & 0xFF;
    return R > G + 60 && R > B + 60;
  };
  const auto Dark = [](TColor P) {
    return (P & 0xFF) < 100 && ((P >> 8) & 0xFF) < 100 && ((P >> 16) & 0xFF) < 100;
  };

  const TRect Sel = Where(Chosen), Now = Where(Today);
  ASSERT_FALSE(Sel.IsEmpty());
  ASSERT_FALSE(Now.IsEmpty());
  EXPECT_EQ(P->CellRect(0, 0).Width(), Sel.Width());
  // The selected cell: filled, its number on the fill; the cell next to it is not.
  EXPECT_GT(Count(Sel, Is(clYellow)), Sel.Width() * Sel.Height() / 2);
  EXPECT_EQ(Count(Now, Is(clYellow)), 0);
  // Today: the frame's four corners in the frame colour, the inside not.
  const std::vector<TPoint> Corners{{Now.Left, Now.Top},
                                    {Now.Right - 1, Now.Top},
                                    {Now.Left, Now.Bottom - 1},
                                    {Now.Right - 1, Now.Bottom - 1}};
  for (const TPoint& Pt : Corners)
    EXPECT_EQ(Count(Rect(Pt.X, Pt.Y, Pt.X + 1, Pt.Y + 1), Is(clMaroon)), 1);
  EXPECT_EQ(Count(Rect(Now.Left + 1, Now.Top + 1, Now.Right - 1, Now.Bottom - 1), Is(clMaroon)),
            0);
  // Cell (0, 0) always holds a day of the month before: red ink, no dark ink; a day of the
  // month in dark ink, no red.
  const TRect Before = P->CellRect(0, 0);
  ASSERT_TRUE(IsDifferentMonth(DateFromPos(0, 0, P->Year(), P->StartDay(), P->Month()), Chosen));
  EXPECT_GT(Count(Before, Reddish), 0);
  EXPECT_EQ(Count(Before, Dark), 0);
  // Row 2 lies inside the month; one of its days that is not today.
  Integer MidCol = 0;
  while (DateFromPos(MidCol, 2, P->Year(), P->StartDay(), P->Month()) == Today) ++MidCol;
  const TRect Mid = P->CellRect(MidCol, 2);
  EXPECT_EQ(Count(Mid, Reddish), 0);
  EXPECT_GT(Count(Mid, Dark), 0);
  // Without the overlap the cell stays blank.
  P->SetOptions({doClearButton, doTodayButton});
  EXPECT_EQ(Count(Before, Is(clWhite)), Before.Width() * Before.Height());
  // Two months on, today is not shown: no frame anywhere in the day cells.
  P->SetOptions({doClearButton, doTodayButton, doShowOverlap});
  P->SetDate(IncMonth(Chosen, 2));
  EXPECT_EQ(Count(P->CellGrid(), Is(clMaroon)), 0);
}

// Tab and Shift+Tab take the date and pass on to the form; with Ctrl or Alt the key is taken
// like any other, without a report.
TEST(DatePickGui, TabPassesOnAloneOrWithShiftOnly) {
  struct Case {
    TShiftState Shift;
    bool PassesOn;
  } Cases[] = {
      {{}, true},          {{ssShift}, true},          {{ssCtrl}, false},
      {{ssAlt}, false},    {{ssCtrl, ssShift}, false}, {{ssAlt, ssShift}, false},
  };
  TFixture F;
  for (const Case& C : Cases) {
    F.Reports.clear();
    F.Open(D(2021, 6, 10));
    F.Key(VK_TAB, C.Shift);
    EXPECT_EQ(F.Reports, C.PassesOn ? std::vector<TDatePickResult>{dpOK}
                                    : std::vector<TDatePickResult>{});
    EXPECT_EQ(F.LastKey.CharCode, C.PassesOn ? VK_TAB : 0);
    EXPECT_EQ(F.LastKey.Result, C.PassesOn ? 0 : 1);
    EXPECT_EQ(F.Pick->Date(), D(2021, 6, 10));
    EXPECT_TRUE(F.Pick->IsActive());
  }
}

// A calendar given a parent while not hidden makes its window at once: laid out with its
// buttons; made in code it leaves the parent for a pop-up at its Left and Top on the screen,
// while one read from a form stays embedded where the form put it; a hidden one waits.
TEST(DatePickGui, GivenAParentItMakesItsWindow) {
  struct Case {
    const char* Name;
    bool Hidden, FromForm;
    bool LaidOut, OnDesktop;
  } Cases[] = {
      {"made in code", false, false, true, true},
      {"read from a form", false, true, true, false},
      {"hidden", true, false, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFixture F;
    auto* P = new TDatePick(&F.Main);
    P->SetHidden(C.Hidden);
    P->SetBounds(300, 200, 50, 50);
    if (C.FromForm) P->BeginLoading();
    P->SetParent(F.Host);
    if (C.FromForm) P->EndLoading();
    EXPECT_EQ(P->CellWidth() > 0, C.LaidOut);
    EXPECT_EQ(P->ButtonToday() != nullptr, C.LaidOut);
    if (C.LaidOut && P->ButtonToday() && P->ButtonClear()) {
      EXPECT_EQ(P->Width(), 7 * P->CellWidth() + 2 * P->BorderGap() + 8);
      EXPECT_EQ(P->Height(), P->FontHeight() + 5 + 7 * P->CellHeight() + 17 + P->FontHeight() + 13);
      EXPECT_TRUE(P->ButtonToday()->Visible());
      EXPECT_TRUE(P->ButtonClear()->Visible());
    }
    EXPECT_EQ(P->Parent() == F.Host, !C.OnDesktop);
    EXPECT_EQ(P->IsActive(), !C.Hidden);
    if (C.OnDesktop) {
      EXPECT_EQ(P->ClientToScreen({0, 0}), Point(300, 200));
      EXPECT_EQ(GetCaptureControl(), nullptr) << "the mouse stays with the form";
      // Shown from there it holds the mouse and closes back into its parent.
      P->ShowCalendar({40, 60});
      EXPECT_EQ(P->ClientToScreen({0, 0}), Point(40, 60));
      EXPECT_NE(GetCaptureControl(), nullptr);
      P->HideCalendar();
      EXPECT_FALSE(P->IsActive());
      EXPECT_TRUE(P->Hidden());
      EXPECT_EQ(P->Parent(), F.Host);
    } else if (C.FromForm) {
      EXPECT_EQ(P->Left(), 300);
      EXPECT_EQ(P->Top(), 200);
    }
  }
}

// A calendar read from a form opens embedded at the place ShowCalendar computes: kept above or
// left of its parent at the screen's edges and never at a negative place.
TEST(DatePickGui, EmbeddedCalendarTakesTheAdjustedPlace) {
  TFixture F;
  auto* P = new TDatePick(&F.Main);
  P->BeginLoading();
  P->SetParent(&F.Main);
  P->EndLoading();
  Integer SW = Screen->Width(), SH = Screen->Height();
  Integer W = P->Width(), H = P->Height(), PW = F.Main.Width(), PH = F.Main.Height();
  ASSERT_GT(W, 0);
  struct Case {
    TPoint At, Expected;
  } Cases[] = {
      {{20, 30}, {20, 30}},
      {{-30, -40}, {0, 0}},
      {{20, SH - 10}, {20, SH - 10 - PH - H}},
      {{SW - 10, 5}, {SW - 10 + PW - W, 5}},
  };
  for (const Case& C : Cases) {
    P->ShowCalendar(C.At);
    EXPECT_EQ(Point(P->Left(), P->Top()), C.Expected) << C.At.X << "," << C.At.Y;
    EXPECT_EQ(P->Parent(), &F.Main);
    EXPECT_TRUE(P->IsActive());
    P->HideCalendar();
    EXPECT_TRUE(P->IsActive()) << "a calendar of a form stays";
  }
}

using testsupport::StreamBytes;
using testsupport::StreamNames;

// Every published setting set away from its default is written and read back; a fresh calendar
// writes none of them, and nothing of the month list or the buttons it makes itself.
TEST(DatePickGui, SettingsTravelThroughTheComponentStream) {
  Application->Initialize();
  struct Setting {
    const Char* Name;
    const Char* Value;
  } Settings[] = {
      {u"Options", u"[doShowWeeks,doTodayButton,doBoldSunday]"},
      {u"StartDay", u"sdSun"},
      {u"FirstWeek", u"fwFirstFourDays"},
      {u"DayOfWeekStrLen", u"3"},
      {u"IncCellWidth", u"4"},
      {u"IncCellHeight", u"3"},
      {u"DrawYearArrow", u"1"},
      {u"ChangeOnMonthClick", u"1"},
      {u"TodayButtonCaption", u"Dnes"},
      {u"ClearButtonCaption", u"Smazat"},
      {u"NormalCellLineColor", u"1"},
      {u"SelectedCellColor", u"2"},
      {u"SelectedCellFontColor", u"3"},
      {u"NormalCellColor", u"4"},
      {u"DifMonthFontColor", u"5"},
      {u"NormalCellFontColor", u"6"},
      {u"TodayCellColor", u"7"},
      {u"TopPanelColor", u"8"},
      {u"TopPanelFontColor", u"9"},
      {u"ArrowColor", u"10"},
      {u"Enabled", u"0"},
      {u"ParentFont", u"0"},
      {u"Visible", u"0"},
  };
  TDatePick Fresh(nullptr), Out(nullptr), In(nullptr);
  const std::string Empty = StreamBytes(&Fresh);
  for (const Char* Child : {u"TMonthWindow", u"TDatePickButton", u"Font"})
    EXPECT_FALSE(StreamNames(Empty, Child)) << StringToUtf8(Child);
  for (const Setting& S : Settings) {
    SCOPED_TRACE(StringToUtf8(S.Name));
    const TPropInfo* P = GetPropInfo(&Out, S.Name);
    ASSERT_NE(P, nullptr);
    if (P->Kind != tkString) {
      EXPECT_FALSE(StreamNames(Empty, S.Name)) << "written at its default";
    }
    SetPropText(&Out, P, S.Value);
  }
  Out.Font()->SetSize(13);
  const std::string Stream = testsupport::StreamRoundTrip(&Out, &In);
  for (const Setting& S : Settings) {
    EXPECT_TRUE(StreamNames(Stream, S.Name)) << StringToUtf8(S.Name);
    EXPECT_EQ(GetPropText(&In, GetPropInfo(&In, S.Name)), String(S.Value)) << StringToUtf8(S.Name);
  }
  EXPECT_EQ(In.Font()->Size(), 13);
  EXPECT_EQ(In.Options(), (TDatePickOptions{doShowWeeks, doTodayButton, doBoldSunday}));
  EXPECT_EQ(In.ArrowColor(), TColor(10));
}
