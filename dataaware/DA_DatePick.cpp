/*
 * Implements a month calendar that lives either embedded in a form or in a pop-up, together with a
 * month list that scrolls over its title. Free routines map dates to grid cells and to week
 * numbers; the grid has six rows, and its first column is the start day. AdjustBounds derives the
 * cell geometry from the font, and painting and hit tests reuse it. FDate is the shown date and
 * FSelectedDate the highlighted cell, which follows drags and is committed on release; results
 * leave through DoChange. A calendar read from a form stays embedded, while one parented in code
 * or opened by ShowCalendar moves into a TPopupWindow and returns to FHomeParent when hidden.
 */
#include "DA_DatePick.h"

#include <algorithm>
#include <cmath>

#include "DA_DatePickConsts.h"
#include "Forms.h"
#include "Frames.h"
#include "SysUtils.h"

// ---- date routines --------------------------------------------------------------------------

Integer DateDetail(TDateTime ADate, Integer Detail) {
  Word Y, M, D;
  DecodeDate(ADate, Y, M, D);
  // Any other detail gives 0.
  switch (Detail) {
    case ddYear: return Y;
    case ddMonth: return M;
    case ddDay: return D;
    default: return 0;
  }
}

Integer WeekDay(TDateTime ADate, TDatePickStartDay StartOfWeek) {
  // Gives the date's column, 1 to 7, counted from the start day. DayOfWeek counts Sunday as 1, so
  // with StartOfWeek at 0 a Monday gives 2 - 1 = 1, and a Sunday gives 1 - 1 = 0, raised to 7.
  Integer R = Integer(DayOfWeek(ADate)) - (Integer(StartOfWeek) + 1);
  if (R < 1) R += 7;
  return R;
}

TDateTime DateFromPos(Integer Col, Integer Row, Integer Year, TDatePickStartDay StartDay,
                      Integer Month) {
  // D is the column (1..7) of the month's first day; N is the day number a cell shows, 1 at column
  // D - 1 of row 0.
  Integer D = WeekDay(EncodeDate(Word(Year), Word(Month), 1), StartDay);
  Integer N = 7 * Row + Col - D + 2;
  // A month that starts in the first column gets a whole row of the previous month above it, so
  // row 0 is never its first week: with D = 1, row 0 column 0 gives N = -6.
  if (D == 1) N -= 7;
  Integer Len = DaysInAMonth(Word(Year), Word(Month));
  // N runs from -6 to 41, and days outside the month roll into the neighbouring month, crossing
  // the year at January and December.
  if (N < 1) {
    Integer PY = Month == 1 ? Year - 1 : Year, PM = Month == 1 ? 12 : Month - 1;
    return EncodeDate(Word(PY), Word(PM), Word(N + DaysInAMonth(Word(PY), Word(PM))));
  }
  if (N > Len) {
    Integer NY = Month == 12 ? Year + 1 : Year, NM = Month == 12 ? 1 : Month + 1;
    return EncodeDate(Word(NY), Word(NM), Word(N - Len));
  }
  return EncodeDate(Word(Year), Word(Month), Word(N));
}

bool IsDifferentMonth(TDateTime ADate, TDateTime BDate) {
  return DateDetail(ADate, ddYear) != DateDetail(BDate, ddYear) ||
         DateDetail(ADate, ddMonth) != DateDetail(BDate, ddMonth);
}

// Counts weeks from S and against T. S is the day of the year on which week 1 begins (1 = 1
// January, possibly zero or negative); T is the last day that still belongs to this year's weeks.
Integer WeekNumber(TDateTime ADate, TDatePickStartDay StartDay, TDatePickFirstWeek FirstWeek) {
  Word Y = Word(DateDetail(ADate, ddYear));
  Integer N = IsLeapYear(Y) ? 366 : 365;
  Integer C = WeekDay(EncodeDate(Y, 1, 1), StartDay);
  Integer S = 0;
  switch (FirstWeek) {
    // fwFirstJanuary: week 1 holds 1 January. With 1 January in column 3, S = -1, so week 1 starts
    // on 30 December.
    case fwFirstJanuary: S = 2 - C; break;
    // fwFirstFullWeek: week 1 starts on the first start day of the year; 1 January in column 3
    // gives S = 6.
    case fwFirstFullWeek: S = C == 1 ? 1 : 9 - C; break;
    // fwFirstFourDays: the week of 1 January counts only when at least four of its days, columns 1
    // to 4, fall in the new year.
    case fwFirstFourDays: S = C <= 4 ? 2 - C : 9 - C; break;
  }
  // The next year's 1 January; 9999 has no next year, so its weeks run to its end.
  Integer T = N;
  if (Y < 9999) {
    Integer E = WeekDay(EncodeDate(Word(Y + 1), 1, 1), StartDay);
    // When the next 1 January opens week 1 of the next year, the days before it in its row leave
    // this year. With the next 1 January in column 3, T = N - 2, so the last two days give week 1.
    if (FirstWeek == fwFirstJanuary || (FirstWeek == fwFirstFourDays && E <= 4)) T = N + 1 - E;
  }
  // Day of the year with the time of day dropped, 1 January being 1.
  Integer D = Integer(std::floor(ADate) - EncodeDate(Y, 1, 1)) + 1;
  // Days past T are week 1 of the next year. Otherwise, with S = -1, 10 January gives (10 + 1) / 7
  // + 1 = 2.
  if (D > T) return 1;
  // A date before week 1 (D < S, at most six days) truncates to week 1 as well.
  return (D - S) / 7 + 1;
}

namespace {
// Month steps keep the day where the target month has it, else its last day, and the time.
TDateTime MoveMonths(TDateTime D, Integer Months) { return IncMonth(D, Months); }

// Month names are indexed from zero, hence month - 1.
String LongMonthYear(TDateTime D) {
  return FormatSettings.LongMonthNames[size_t(DateDetail(D, ddMonth) - 1)] + u" " +
         IntToStr(DateDetail(D, ddYear));
}

// Compares whole days only, so the time in either value is ignored.
bool IsToday(TDateTime D) { return std::floor(D) == std::floor(Date()); }
}  // namespace

// ---- month list -----------------------------------------------------------------------------

TMonthWindow::TMonthWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetColor(clWhite);
  SetDoubleBuffered(true);
  // Hidden until OpenWindow, where the size 8 set here is replaced by the control's font.
  SetVisible(false);
  Canvas()->Font()->SetSize(8);
  Canvas()->Brush()->SetStyle(bsClear);
}

TMonthWindow::~TMonthWindow() {
  // Stopped first so the timer's callback, which captures this window, cannot run afterwards.
  StopTimer();
  if (FHost) {
    // Taken out of the pop-up before the pop-up is deleted, so the pop-up does not free this
    // window as its child.
    SetParent(nullptr);
    delete FHost;
  }
}

void TMonthWindow::OpenWindow(const TRect& Rect) {
  Canvas()->Font()->Assign(Font());
  // At least 1, since the mouse line is found by dividing by it.
  FLineHeight = std::max<Integer>(1, Rect.Height());
  TRect R = Rect;
  R.Top -= 3 * FLineHeight;
  R.Bottom += 3 * FLineHeight;
  Integer SW = Screen->Width(), SH = Screen->Height();
  // Right and bottom overflow are moved back first, then left and top, so a list larger than the
  // screen keeps its top-left corner visible.
  if (R.Right > SW) OffsetRect(R, SW - R.Right, 0);
  if (R.Bottom > SH) OffsetRect(R, 0, SH - R.Bottom);
  if (R.Left < 0) OffsetRect(R, -R.Left, 0);
  if (R.Top < 0) OffsetRect(R, 0, -R.Top);
  // Its own pop-up without capture: the calendar keeps the mouse and passes the moves on.
  if (!FHost) {
    // Created once and kept between openings; later calls only move and resize it.
    FHost = new TPopupWindow(nullptr);
    FHost->SetTakesCapture(false);
    SetParent(FHost);
  }
  // WS_BORDER: the black frame around the lines.
  SetWindowStyle(WindowStyle() | WS_BORDER);
  FHost->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  // Inside its host, the window sits at the host's origin.
  SetBounds(0, 0, R.Width(), R.Height());
  SetVisible(true);
  // Popup is called only when the host is not already up, so reopening while shown just moves the
  // list.
  if (!FHost->PoppedUp()) FHost->Popup(R.Left, R.Top);
  Invalidate();
}

void TMonthWindow::HideWindow() {
  // Stops any scrolling so that FDate stays where the mouse left it.
  StopTimer();
  if (FHost && FHost->PoppedUp()) FHost->ClosePopup();
  SetVisible(false);
}

bool TMonthWindow::IsActive() const { return FHost && FHost->PoppedUp() && Visible(); }

// The window's own top-left on screen (its border included: the lines are counted from the
// window's top, as they are painted).
TPoint TMonthWindow::ScreenOrigin() const {
  TWinControl* P = Parent();
  // The mouse points passed in are screen coordinates, so the window's own position is translated
  // through its parent, the pop-up host.
  return P ? P->ClientToScreen({Left(), Top()}) : ClientToScreen({0, 0});
}

Integer TMonthWindow::GetMouseLine(Integer X, Integer Y) const {
  TPoint O = ScreenOrigin();
  if (X < O.X || X >= O.X + Width()) return -1;
  if (Y >= O.Y && Y < O.Y + Height() && FLineHeight > 0)
    return std::min<Integer>(6, (Y - O.Y) / FLineHeight);
  return -1;
}

TDateTime TMonthWindow::GetSelectedDate() const { return IncMonth(FDate, FSelectedLine - 3); }

void TMonthWindow::StopTimer() {
  if (FTimer) StopLayerTimer(FTimer);
  FTimer = 0;
  FInterval = 0;
}

void TMonthWindow::TimerTick() {
  // Each tick scrolls all seven lines by a month. The highlighted line index stays, so its date
  // moves with them.
  FDate = IncMonth(FDate, FDirection);
  Invalidate();
}

void TMonthWindow::ProcessMouseMove(TShiftState, Integer X, Integer Y) {
  TPoint O = ScreenOrigin();
  // Within the window's height, scrolling stops and the line under the mouse is highlighted, or -1
  // when the mouse is beside the window.
  if (Y >= O.Y && Y < O.Y + Height()) {
    StopTimer();
    FDirection = 0;
    Integer Line = GetMouseLine(X, Y);
    if (Line != FSelectedLine) {
      FSelectedLine = Line;
      Invalidate();
    }
    return;
  }
  // Above or below the list, the distance from its nearest edge picks the scroll speed: 50 ms
  // beyond 30 pixels, 150 ms beyond 20, 250 ms beyond 10, else 400 ms.
  Integer Distance = Y < O.Y ? O.Y - Y : Y - (O.Y + Height() - 1);
  FDirection = Y < O.Y ? -1 : 1;
  Cardinal Interval = Distance > 30 ? 50 : Distance > 20 ? 150 : Distance > 10 ? 250 : 400;
  // The running timer is kept while the speed band is unchanged; restarting it on every move would
  // keep pushing the next tick back.
  if (FTimer && Interval == FInterval) return;
  StopTimer();
  FInterval = Interval;
  FTimer = StartLayerTimer(Interval, [this] { TimerTick(); });
}

void TMonthWindow::Paint() {
  TCanvas* C = Canvas();
  C->Font()->Assign(Font());
  for (Integer I = 0; I < 7; ++I) {
    TRect R = Rect(0, I * FLineHeight - 1, ClientWidth(), I * FLineHeight - 1 + FLineHeight);
    String S = LongMonthYear(IncMonth(FDate, I - 3));
    // The hovered line is drawn inverted, white on black; the other lines are drawn on a clear
    // brush.
    if (I == FSelectedLine) {
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(clBlack);
      C->Font()->SetColor(clWhite);
      C->FillRect(R);
    } else {
      C->Brush()->SetStyle(bsClear);
      C->Font()->SetColor(clBlack);
    }
    // Each month name is centred in its line both ways.
    C->TextOut(R.Left + (R.Width() - C->TextWidth(S)) / 2,
               R.Top + (R.Height() - C->TextHeight(S)) / 2, S);
  }
  C->Brush()->SetStyle(bsClear);
}

// ---- calendar -------------------------------------------------------------------------------

namespace {
// GetPartOfDate's index is 1-based: 1 is the day, 2 the month, 3 the year.
constexpr std::array<TDateDetail, 3> WhatPart{ddDay, ddMonth, ddYear};
}

TDatePick::TDatePick(TComponent* AOwner) : TCustomPanel(AOwner) {
  // csCaptureMouse holds the mouse from press to release, so drags and releases outside the
  // control still arrive here.
  SetControlStyle(ControlStyle() + TControlStyle{csClickEvents, csFixedWidth, csFixedHeight,
                                                 csReplicatable, csCaptureMouse});
  SetBevelOuter(bvNone);
  SetBevelInner(bvNone);
  SetColor(clWhite);
  SetDoubleBuffered(true);
  FDate = ::Date();
  FSelectedDate = FDate;
  // The month list is owned by the calendar but gets its own pop-up host when opened.
  FMonthWindow = new TMonthWindow(this);
}

TDatePick::~TDatePick() {
  StopArrowTimer();
  if (FHost) {
    // Out of the pop-up before it goes, so that it does not free the calendar as its child.
    SetParent(nullptr);
    // The close-up handler calls HideCalendar on this calendar, so it is cleared before the pop-up
    // is deleted.
    FHost->SetOnCloseUp(nullptr);
    delete FHost;
    FHost = nullptr;
  }
}

Integer TDatePick::GetPartOfDate(Integer Index) const {
  return DateDetail(FDate, WhatPart[size_t(Index - 1)]);
}

// A calendar has a window only when it is parented and not marked hidden; layout and the effects
// of keys wait for that.
bool TDatePick::HasWindow() const { return !FHidden && Parent() != nullptr; }

void TDatePick::SetHidden(bool Value) {
  FHidden = Value;
  // No window: nothing of the calendar shows inside the parent it was given.
  if (FHidden) SetVisible(false);
}

// Without a window only the new value is kept; the layout is computed when the calendar is next
// parented, loaded or shown.
void TDatePick::Relayout(bool Repaint) {
  if (!HasWindow()) return;
  AdjustBounds();
  AdjustButtons();
  if (Repaint) Invalidate();
}

void TDatePick::SetOptions(TDatePickOptions Value) {
  FOptions = Value;
  Relayout(true);
}

void TDatePick::SetStartDay(TDatePickStartDay Value) {
  if (Value == FStartDay) return;
  FStartDay = Value;
  Invalidate();
}

void TDatePick::SetFirstWeek(TDatePickFirstWeek Value) {
  if (Value == FFirstWeek) return;
  FFirstWeek = Value;
  Invalidate();
}

void TDatePick::SetDayOfWeekStrLen(Integer Value) {
  // Clamped to 1..3 before the comparison, so 5 is stored as 3, and setting 4 on a value of 3
  // changes nothing.
  Value = std::clamp<Integer>(Value, 1, 3);
  if (Value == FDayOfWeekStrLen) return;
  FDayOfWeekStrLen = Value;
  Relayout(false);
}

void TDatePick::SetIncCellWidth(Integer Value) {
  FIncCellWidth = Value;
  Relayout(true);
}

void TDatePick::SetIncCellHeight(Integer Value) {
  FIncCellHeight = Value;
  Relayout(false);
}

void TDatePick::SetDrawYearArrow(bool Value) {
  FDrawYearArrow = Value;
  Relayout(true);
}

void TDatePick::SetTodayButtonCaption(const String& Value) {
  if (Value == FTodayButtonCaption) return;
  FTodayButtonCaption = Value;
  // The button may not exist yet, in which case CreateButtons reads the stored caption later. An
  // empty caption shows the stock text.
  if (FButtonToday) FButtonToday->SetCaption(Value.empty() ? SDatePickToday : Value);
}

void TDatePick::SetClearButtonCaption(const String& Value) {
  if (Value == FClearButtonCaption) return;
  FClearButtonCaption = Value;
  if (FButtonClear) FButtonClear->SetCaption(Value.empty() ? SDatePickClear : Value);
}

void TDatePick::AdjustBounds() {
  TCanvas* C = Canvas();
  C->Font()->Assign(Font());
  // Cell sizes derive from the height of "99" and the width of "W9", padded by the Inc values; the
  // width padding grows with the day-name length.
  FFontHeight = C->TextHeight(u"99");
  FCellWidth = C->TextWidth(u"W9") + 2 * FIncCellWidth * FDayOfWeekStrLen;
  FCellHeight = FFontHeight + 2 * FIncCellHeight;
  Integer Size = C->Font()->Size();
  for (Integer I = 0; I < 7; ++I) {
    String S = FormatSettings.ShortDayNames[size_t(I)].substr(0, size_t(FDayOfWeekStrLen));
    // Shrinks the header font until every abbreviated day name fits inside a cell's padding, never
    // below size 4. The size carries over from one name to the next, so the result suits the
    // widest name.
    while (C->TextWidth(S) > FCellWidth - 2 * FIncCellWidth && Size > 4)
      C->Font()->SetSize(--Size);
  }
  FHeaderFontSize = Size;
  // Each measuring pass ends by restoring the control's font, so later measures start from it.
  C->Font()->Assign(Font());
  // Halves go to the even neighbour (the default rounding of the floating-point unit).
  FBorderGap = Integer(std::nearbyint(FCellWidth * 1.5)) / 2;
  FPanelHeight = FFontHeight + 5;
  // FCellGrid covers the six date rows, starting below the panel, a header row and seven pixels;
  // CellRect must keep the same formula.
  FCellGrid = Rect(FBorderGap + 4, FPanelHeight + FCellHeight + 7,
                    FBorderGap + 4 + 7 * FCellWidth, FPanelHeight + FCellHeight + 7 + 6 * FCellHeight);
  Size = C->Font()->Size();
  while (C->TextWidth(u"52") > FBorderGap - 3 && Size > 4) C->Font()->SetSize(--Size);
  FWeekNumFontSize = Size;
  C->Font()->Assign(Font());
  // The width is seven cells, both gaps and 8 for the frame. The height is the panel, the header
  // and six rows plus 17, and one button row more when either button is on.
  Integer W = 7 * FCellWidth + 2 * FBorderGap + 8;
  Integer H = FPanelHeight + 7 * FCellHeight + 17;
  if (FOptions.Contains(doClearButton) || FOptions.Contains(doTodayButton)) H += FFontHeight + 13;
  SetBounds(Left(), Top(), W, H);
  // The pop-up host is resized along with the calendar and keeps its position.
  if (FHost) FHost->SetBounds(FHost->Left(), FHost->Top(), W, H);
}

TRect TDatePick::CellRect(Integer Col, Integer Row) const {
  Integer X = FBorderGap + 4 + Col * FCellWidth, Y = FPanelHeight + FCellHeight + 7 + Row * FCellHeight;
  return Rect(X, Y, X + FCellWidth, Y + FCellHeight);
}

TRect TDatePick::HeaderCellRect(Integer Col) const {
  Integer X = FBorderGap + 4 + Col * FCellWidth, Y = FPanelHeight + 4;
  return Rect(X, Y, X + FCellWidth, Y + FCellHeight);
}

TRect TDatePick::MonthArrowRect(bool LeftSide) const {
  // Each month arrow zone is (FPanelHeight - 8) / 2 + 12 wide, which is 17 for a panel of 18,
  // placed 4 pixels in from its side.
  Integer W = (FPanelHeight - 8) / 2 + 12;
  Integer X = LeftSide ? 4 : Width() - 4 - W;
  return Rect(X, 4, X + W, 4 + FPanelHeight - 2);
}

TRect TDatePick::YearArrowRect(bool LeftSide) const {
  // Year arrow zones have the same width but start 18 pixels in, so they overlap the month zones;
  // in MouseDown and ArrowTick the overlap belongs to the month arrow.
  Integer W = (FPanelHeight - 8) / 2 + 12;
  Integer X = LeftSide ? 18 : Width() - 18 - W;
  return Rect(X, 4, X + W, 4 + FPanelHeight - 2);
}

TRect TDatePick::MonthLabelRect() const {
  Integer A = (FPanelHeight - 8) / 2 + 12;
  // The title band between the month arrow zones. The year arrow zones lie inside it, which is why
  // MouseDown tests the arrows first.
  TRect R = Rect(4, 4, 4 + Width() - 8, 4 + FFontHeight + 5);
  return Rect(R.Left + A, R.Top + 1, R.Right - A, R.Bottom - 1);
}

void TDatePick::CreateButtons() {
  auto Make = [this](TDatePickButton*& B, const String& Caption, const String& Default) {
    // A button that already exists is left alone, so the repeated calls from SetParent, Loaded and
    // ShowCalendar create each button once.
    if (B) return;
    B = new TDatePickButton(this);
    B->SetParent(this);
    // Created hidden; AdjustButtons shows each button according to the options.
    B->SetVisible(false);
    B->SetCaption(Caption.empty() ? Default : Caption);
    B->SetLayout(blGlyphBottom);
    B->SetOnClick([this](TObject* Sender) { BtnClick(Sender); });
  };
  Make(FButtonToday, FTodayButtonCaption, SDatePickToday);
  Make(FButtonClear, FClearButtonCaption, SDatePickClear);
}

void TDatePick::AdjustButtons() {
  // There is nothing to place until CreateButtons has run.
  if (!FButtonToday || !FButtonClear) return;
  TCanvas* C = Canvas();
  C->Font()->Assign(Font());
  // The buttons sit six pixels under the last date row.
  Integer Top = CellRect(0, 5).Bottom + 6;
  auto Place = [&](TDatePickButton* B, bool Shown) {
    B->SetVisible(Shown);
    B->Font()->Assign(Font());
    // Sized to the caption, text width + 17 by text height + 7, measured in the control's font.
    B->SetBounds(B->Left(), Top, C->TextWidth(B->Caption()) + 17, C->TextHeight(B->Caption()) + 7);
  };
  bool T = FOptions.Contains(doTodayButton), Cl = FOptions.Contains(doClearButton);
  Place(FButtonToday, T);
  Place(FButtonClear, Cl);
  if (T && Cl) {
    // With both buttons shown, the free width is split into three gaps. Width 200 with buttons of
    // 50 and 40 gives gaps of 36, placing them at 36..86 and 122..162, with the rounding remainder
    // on the right.
    Integer Gap = (Width() - FButtonToday->Width() - FButtonClear->Width()) / 3;
    FButtonToday->SetLeft(Gap);
    FButtonClear->SetLeft(FButtonToday->Width() + 2 * Gap);
  } else if (T) {
    FButtonToday->SetLeft((Width() - FButtonToday->Width()) / 2);
  } else if (Cl) {
    FButtonClear->SetLeft((Width() - FButtonClear->Width()) / 2);
  }
}

void TDatePick::BtnClick(TObject* Sender) {
  // Only Today moves FDate; Clear keeps it and reports dpClear.
  if (Sender == FButtonToday) FDate = ::Date();
  Invalidate();
  DoChange(Sender == FButtonClear ? dpClear : dpOK);
}

void TDatePick::TodayClick() {
  FDate = ::Date();
  Invalidate();
  DoChange(dpOK);
}

void TDatePick::DoChange(TDatePickResult Value) {
  if (FOnChange) FOnChange(this, Value);
}

void TDatePick::DoStrike(TDateTime CheckThisDate, TColor& CrossColor) {
  // The handler may set CrossColor; leaving it at clDefault means no strike.
  if (FOnStrike) FOnStrike(this, CheckThisDate, CrossColor);
}

void TDatePick::Loaded() {
  TCustomPanel::Loaded();
  // Marks a calendar read from a form, which from now on stays embedded instead of moving into a
  // pop-up.
  FWasLoaded = true;
  if (HasWindow()) {
    CreateButtons();
    AdjustBounds();
    AdjustButtons();
  }
}

void TDatePick::FontChanged() {
  TCustomPanel::FontChanged();
  // Relaid out only after the first layout, which is what created the buttons.
  if (HasWindow() && FButtonToday) {
    AdjustBounds();
    AdjustButtons();
  }
}

void TDatePick::EnsureHost() {
  if (FHost) return;
  FHost = new TPopupWindow(nullptr);
  FHost->SetOnCloseUp([this](TObject*, TPopupCloseReason R) {
    // The pop-up closing for any reason other than pcrClosed hides the calendar and so returns it
    // to its home parent.
    if (R != pcrClosed) HideCalendar();
  });
}

void TDatePick::SetParent(TWinControl* AParent) {
  TCustomPanel::SetParent(AParent);
  // Hidden waits for ShowCalendar; the pop-up host and a form being read (Loaded follows) need
  // nothing here.
  if (!AParent || FHidden || AParent == FHost || ComponentState().Contains(csLoading)) return;
  CreateButtons();
  AdjustBounds();
  AdjustButtons();
  // Embedded, designed and invisible calendars stay where they were put; a visible one parented in
  // code moves into the pop-up at once.
  if (FWasLoaded || ComponentState().Contains(csDesigning) || !Visible()) return;
  // Off the parent to the desktop, where Left and Top are screen coordinates.
  Integer L = Left(), T = Top();
  // Remembered so that HideCalendar can put the calendar back.
  FHomeParent = AParent;
  EnsureHost();
  FHost->SetTakesCapture(false);
  // The base SetParent is called, so this override's layout does not run again for the host.
  TCustomPanel::SetParent(FHost);
  FHost->SetBounds(L, T, Width(), Height());
  SetBounds(0, 0, Width(), Height());
  FHost->Popup(L, T);
  Invalidate();
}

void TDatePick::ShowCalendar(TPoint Position) {
  // The control that opened the calendar: its home parent when it already sits in its pop-up, else
  // its parent.
  TWinControl* P = FHost && Parent() == FHost ? FHomeParent : Parent();
  if (!P) return;  // a calendar opens from the control that owns it
  FHidden = false;
  CreateButtons();
  // Placed at the requested point first, since AdjustBounds keeps Left and Top while resizing.
  SetBounds(Position.X, Position.Y, Width(), Height());
  AdjustBounds();
  AdjustButtons();
  Integer L = Position.X, T = Position.Y;
  Integer SW = Screen->Width(), SH = Screen->Height();
  // When the calendar would leave the screen, a TDA_Date parent slides it back inside; any other
  // parent flips it above itself or lines it up with its own right edge. Screen 768 high, T = 700,
  // calendar 180, parent 21: sliding gives 588, flipping gives 499.
  bool Sliding = P->ClassName() == u"TDA_Date";
  if (T + Height() > SH) T = Sliding ? SH - Height() : T - P->Height() - Height();
  if (L + Width() > SW) L = Sliding ? SW - Width() : L + P->Width() - Width();
  // Clamped last, so a calendar larger than the screen keeps its top-left corner visible.
  L = std::max<Integer>(L, 0);
  T = std::max<Integer>(T, 0);
  // Opening drops any leftover highlight.
  FSelectedDate = FDate;
  if (FWasLoaded) {
    // Embedded: it stays in the form, at the place the screen's edges leave it.
    SetBounds(L, T, Width(), Height());
    SetVisible(true);
    // An embedded calendar takes the capture itself, so losing it reaches WMCaptureChanged.
    SetMouseCapture(true);
    Invalidate();
    return;
  }
  EnsureHost();
  // Shown from here it holds the mouse, also over a pop-up it was given with its parent.
  FHost->SetTakesCapture(true);
  // Not yet hosted, so the current parent becomes the home parent before the move.
  if (Parent() != FHost) {
    FHomeParent = Parent();
    TCustomPanel::SetParent(FHost);
  }
  FHost->SetBounds(L, T, Width(), Height());
  SetBounds(0, 0, Width(), Height());
  SetVisible(true);
  FHost->Popup(L, T);
  Invalidate();
}

void TDatePick::HideCalendar() {
  // The month list closes even when the calendar itself stays.
  FMonthWindow->HideWindow();
  // Also called by the pop-up as it closes, when it no longer shows.
  if (!HasWindow() || !Visible() || FWasLoaded) return;
  StopArrowTimer();
  // Press state and arrow repeat are cleared so that a later show starts idle.
  FMouseDown = false;
  SetVisible(false);
  // Marked hidden before the pop-up closes, so a HideCalendar call from the close-up handler
  // returns at its first check.
  FHidden = true;
  if (FHost) {
    if (FHost->PoppedUp()) FHost->ClosePopup();
    // Back to the parent it was opened from.
    if (Parent() == FHost) TCustomPanel::SetParent(FHomeParent);
  }
  if (MouseCapture()) SetMouseCapture(false);
}

bool TDatePick::IsActive() const {
  if (!HasWindow() || !Visible()) return false;
  // Visible and laid out counts as active, except for a hosted calendar whose pop-up is down.
  return !FHost || Parent() != FHost || FHost->PoppedUp();
}

void TDatePick::WMCaptureChanged(TWMCaptureChanged& Message) {
  TCustomPanel::WMCaptureChanged(Message);
  // A hosted calendar hears of a real capture loss from its pop-up (which holds the capture
  // between presses); its own press capture ends with every release.
  if (!ComponentState().Contains(csDesigning) && (!FHost || Parent() != FHost) && !FMouseDown)
    HideCalendar();
}

// ---- keys -----------------------------------------------------------------------------------

void TDatePick::CNKeyDown(TWMKey& Message) {
  ProcessKeyDown(Message);
  // ProcessKeyDown sets Result to 1 for the keys it takes; the others go on to the panel.
  if (Message.Result == 0) TCustomPanel::CNKeyDown(Message);
}

void TDatePick::ProcessKeyDown(TWMKey& Message) {
  TShiftState Shift = KeyDataToShiftState(Message.KeyData);
  Word Key = Message.CharCode;
  // Ctrl means Ctrl alone; while open, combinations such as Ctrl+Shift count as neither plain nor
  // Ctrl and are taken without effect.
  bool Ctrl = Shift == TShiftState{ssCtrl};
  bool Plain = Shift.Empty();
  auto Consume = [&] {
    Message.CharCode = 0;
    Message.Result = 1;
  };
  // While closed, only Ctrl+Space (today, reported) and Ctrl+Delete (clear) act; other keys pass
  // on.
  if (!IsActive()) {
    if (Ctrl && Key == VK_SPACE) {
      FDate = ::Date();
      DoChange(dpOK);
      Consume();
    } else if (Ctrl && Key == VK_DELETE) {
      DoChange(dpClear);
      Consume();
    }
    return;
  }
  // Tab and Shift+Tab take the date and go on to the next control; Tab with Ctrl or Alt is
  // taken like any other key.
  if (Key == VK_TAB && (Plain || Shift == TShiftState{ssShift})) {
    DoChange(dpOK);
    return;
  }
  // Every other key is taken while open, known or not.
  Consume();
  bool Known = true;
  // Read once from FDate before the switch; Home and End use them. With D = 17 in a 30-day month,
  // Home steps back 16 days to the 1st and End forward 13 days to the 30th.
  Integer Y = Year(), M = Month(), D = Day();
  if (Plain || Ctrl) {
    switch (Key) {
      case VK_RETURN: DoChange(dpOK); break;
      case VK_ESCAPE:
        if (Plain) HideCalendar();
        break;
      case VK_SPACE:
        FDate = ::Date();
        // Plain Space only moves to today; Ctrl+Space also reports it.
        if (Ctrl) DoChange(dpOK);
        break;
      case VK_PRIOR: FDate = MoveMonths(FDate, Ctrl ? -12 : -1); break;
      case VK_NEXT: FDate = MoveMonths(FDate, Ctrl ? 12 : 1); break;
      // Ctrl+Home moves to January and Ctrl+End to December, keeping the day where IncMonth can.
      case VK_HOME: FDate = Ctrl ? MoveMonths(FDate, 1 - M) : FDate - (D - 1); break;
      case VK_END:
        FDate = Ctrl ? MoveMonths(FDate, 12 - M) : FDate + (DaysInAMonth(Word(Y), Word(M)) - D);
        break;
      case VK_LEFT: FDate = Ctrl ? MoveMonths(FDate, -1) : FDate - 1; break;
      case VK_RIGHT: FDate = Ctrl ? MoveMonths(FDate, 1) : FDate + 1; break;
      case VK_UP: FDate = Ctrl ? MoveMonths(FDate, -12) : FDate - 7; break;
      case VK_DOWN: FDate = Ctrl ? MoveMonths(FDate, 12) : FDate + 7; break;
      case VK_SUBTRACT:
        if (Plain) FDate -= 1;
        break;
      case VK_ADD:
        if (Plain) FDate += 1;
        break;
      case VK_DELETE: DoChange(dpClear); break;
      default: Known = false;
    }
  } else {
    Known = false;
  }
  // Known keys, Return and Delete included, bring the highlight to FDate and repaint.
  if (Known && HasWindow()) {
    FSelectedDate = FDate;
    Invalidate();
  }
}

// ---- mouse ----------------------------------------------------------------------------------

bool TDatePick::SelectCell(Integer X, Integer Y) {
  // Nothing is hit outside the date rows or before the first layout, while the cell sizes are
  // still zero.
  if (!FCellGrid.Contains({X, Y}) || FCellWidth <= 0 || FCellHeight <= 0) return false;
  // Integer division relative to the grid: with the grid at x 25 and cells 18 wide, X = 62 falls
  // in column 2.
  Integer Col = (X - FCellGrid.Left) / FCellWidth, Row = (Y - FCellGrid.Top) / FCellHeight;
  TDateTime D = DateFromPos(Col, Row, Year(), FStartDay, Month());
  // Cells of the neighbouring months count only when they are shown.
  if (IsDifferentMonth(D, FDate) && !FOptions.Contains(doShowOverlap)) return false;
  if (D != FSelectedDate) {
    FSelectedDate = D;
    Invalidate();
  }
  return true;
}

void TDatePick::ForwardMouse(TDatePickButton* Button, Cardinal Msg, TShiftState Shift, Integer X,
                             Integer Y) {
  // Builds a button message from the calendar's own mouse event: the left-button flag is forced on
  // for the press, and the point is moved into the button's coordinates.
  WPARAM Keys = 0;
  if (Shift.Contains(ssLeft) || Msg == WM_LBUTTONDOWN) Keys |= MK_LBUTTON;
  if (Shift.Contains(ssShift)) Keys |= MK_SHIFT;
  if (Shift.Contains(ssCtrl)) Keys |= MK_CONTROL;
  TWMMouse M;
  M.Msg = Msg;
  M.Keys = Keys;
  M.XPos = SmallInt(X - Button->Left());
  M.YPos = SmallInt(Y - Button->Top());
  Button->Perform(M);
}

void TDatePick::StartArrowTimer() {
  StopArrowTimer();
  FTimer = StartLayerTimer(FTimerInterval, [this] { ArrowTick(); });
}

void TDatePick::StopArrowTimer() {
  if (FTimer) StopLayerTimer(FTimer);
  FTimer = 0;
}

void TDatePick::ArrowTick() {
  TPoint P = FLastMouse;
  bool Moved = false;
  // Repeats only while the mouse, as last seen, still lies over the pressed arrow; the month zone
  // is tested first.
  if (MonthArrowRect(FLeftArrow).Contains(P)) {
    FDate = MoveMonths(FDate, FLeftArrow ? -1 : 1);
    Moved = true;
  } else if (FDrawYearArrow && YearArrowRect(FLeftArrow).Contains(P)) {
    FDate = MoveMonths(FDate, FLeftArrow ? -12 : 12);
    Moved = true;
  }
  if (Moved) {
    FSelectedDate = FDate;
    Invalidate();
  }
  // The first tick comes after the 400 ms set by MouseDown and restarts the timer once at 150 ms
  // for the repeats.
  if (FTimerInterval != 150) {
    FTimerInterval = 150;
    StartArrowTimer();
  }
}

void TDatePick::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomPanel::MouseDown(Button, Shift, X, Y);
  // Kept for ArrowTick, which has no mouse position of its own.
  FLastMouse = {X, Y};
  FTimerInterval = 400;
  TPoint P{X, Y};
  // The year arrows lie inside the month arrows' band: they are asked first.
  for (bool LeftSide : {true, false}) {
    Integer Months = 0;
    if (FDrawYearArrow && YearArrowRect(LeftSide).Contains(P) &&
        !MonthArrowRect(LeftSide).Contains(P))
      Months = 12;
    else if (MonthArrowRect(LeftSide).Contains(P))
      Months = 1;
    if (Months == 0) continue;
    FDate = MoveMonths(FDate, LeftSide ? -Months : Months);
    FSelectedDate = FDate;
    Invalidate();
    FLeftArrow = LeftSide;
    StartArrowTimer();
    // With ChangeOnMonthClick set, each arrow press also reports the new date.
    if (FChangeOnMonthClick) DoChange(dpOK);
    return;
  }
  // A press on the title opens the month list over it. FMouseDown routes the following moves
  // there, and the release picks the month.
  if (MonthLabelRect().Contains(P)) {
    TRect L = MonthLabelRect();
    TPoint TL = ClientToScreen(L.TopLeft());
    FMonthWindow->SetDate(FDate);
    FMonthWindow->Font()->Assign(Font());
    FMonthWindow->OpenWindow(Rect(TL.X, TL.Y, TL.X + L.Width(), TL.Y + L.Height()));
    FMouseDown = true;
    return;
  }
  for (TDatePickButton* B : {FButtonToday, FButtonClear}) {
    if (B && B->Visible() && B->BoundsRect().Contains(P)) {
      // Remembered so that the following moves and the release reach the same button, even off it.
      FMarkedButton = B;
      ForwardMouse(B, WM_LBUTTONDOWN, Shift, X, Y);
      return;
    }
  }
  // With the mouse captured, a press outside the calendar still arrives here, and it closes the
  // calendar.
  if (!ClientRect().Contains(P)) {
    HideCalendar();
    return;
  }
  // Only a press that hits a shown cell with a mouse button held starts a drag selection;
  // FMouseDown also lets the release commit it.
  if (SelectCell(X, Y) && (Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle)))
    FMouseDown = true;
}

void TDatePick::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomPanel::MouseMove(Shift, X, Y);
  FLastMouse = {X, Y};
  // Moves without a held button change nothing.
  if (!(Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle))) return;
  if (FMarkedButton) {
    ForwardMouse(FMarkedButton, WM_MOUSEMOVE, Shift, X, Y);
    return;
  }
  if (!FMouseDown) return;
  if (FMonthWindow->IsActive()) {
    // The month list works in screen coordinates.
    TPoint S = ClientToScreen({X, Y});
    FMonthWindow->ProcessMouseMove(Shift, S.X, S.Y);
  } else if (!ClientRect().Contains({X, Y})) {
    // Dragged outside, the highlight goes back to FDate, so a release there keeps the old date.
    if (FSelectedDate != FDate) {
      FSelectedDate = FDate;
      Invalidate();
    }
  } else {
    SelectCell(X, Y);
  }
}

void TDatePick::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomPanel::MouseUp(Button, Shift, X, Y);
  // Read before clearing: only a release that follows a cell or title press commits anything.
  bool WasDown = FMouseDown;
  FMouseDown = false;
  StopArrowTimer();
  if (FMonthWindow->IsActive()) {
    // A line of -1, with the mouse beside the list, keeps FDate.
    if (FMonthWindow->SelectedLine() >= 0) FDate = FMonthWindow->SelectedDate();
    FMonthWindow->HideWindow();
    FSelectedDate = FDate;
    Invalidate();
    return;
  }
  if (FMarkedButton) {
    TDatePickButton* B = FMarkedButton;
    FMarkedButton = nullptr;
    ForwardMouse(B, WM_LBUTTONUP, Shift, X, Y);
    return;
  }
  TPoint P{X, Y};
  // A release over a month arrow, or one without a prior cell press, changes nothing more.
  if (MonthArrowRect(true).Contains(P) || MonthArrowRect(false).Contains(P) || !WasDown) return;
  FDate = FSelectedDate;
  Invalidate();
  // The highlighted date is taken on any release inside, but reported only over the date rows.
  if (FCellGrid.Contains(P)) DoChange(dpOK);
}

// ---- painting -------------------------------------------------------------------------------

void TDatePick::PaintDayCell(Integer Col, Integer Row) {
  TCanvas* C = Canvas();
  TDateTime D = DateFromPos(Col, Row, Year(), FStartDay, Month());
  bool Other = IsDifferentMonth(D, FDate);
  // Cells of the neighbouring months stay blank unless overlap is shown.
  if (Other && !FOptions.Contains(doShowOverlap)) return;
  Word Dow = DayOfWeek(D);
  bool Bold = (FOptions.Contains(doBoldSaturday) && Dow == DaySaturday) ||
              (FOptions.Contains(doBoldSunday) && Dow == DaySunday);
  C->Font()->SetStyle(Bold ? TFontStyles{fsBold} : TFontStyles{});
  TRect R = CellRect(Col, Row);
  // Compared by day, so the time in FSelectedDate does not matter.
  if (std::floor(D) == std::floor(FSelectedDate)) {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(FSelectedCellColor);
    C->Font()->SetColor(FSelectedCellFontColor);
    C->FillRect(R);
  } else {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(FNormalCellColor);
    C->Font()->SetColor(Other ? FDifMonthFontColor : FNormalCellFontColor);
    // A white cell colour is not filled.
    if (FNormalCellColor != clWhite) C->FillRect(R);
  }
  // Today gets a frame in TodayCellColor (FrameRect uses the brush), and only within the shown
  // month.
  if (!Other && IsToday(D)) {
    C->Brush()->SetColor(FTodayCellColor);
    C->FrameRect(R);
  }
  // Taken before the loop so that a strike-out asked for by either half is added to it.
  TFontStyles Style = C->Font()->Style();
  // The strike handler is asked twice per cell, with D for the first half and D + 0.6 for the
  // second. Each answer colours its half or crosses the whole cell.
  for (Integer Half = 0; Half < 2; ++Half) {
    TColor Cross = clDefault;
    DoStrike(D + (Half ? 0.6 : 0.0), Cross);
    if (Cross == clDefault) continue;
    // The colour is the low 24 bits; the flag bits are tested on the whole value.
    TColor Colour = Cross & 0xFFFFFF;
    if (Cross & StrikeFlagCross) {
      C->Pen()->SetColor(Colour);
      C->MoveTo(R.Left, R.Top);
      C->LineTo(R.Right, R.Bottom);
      C->MoveTo(R.Right - 1, R.Top);
      C->LineTo(R.Left - 1, R.Bottom);
    } else {
      TRect H = R;
      if (Half == 0) H.Bottom = R.Top + R.Height() / 2;
      else H.Top = R.Top + R.Height() / 2;
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(Colour);
      C->FillRect(H);
      // Text over a filled half is drawn in black.
      C->Font()->SetColor(clBlack);
    }
    if (Cross & StrikeFlagStrikeOut) Style += fsStrikeOut;
  }
  C->Font()->SetStyle(Style);
  TRect T = Rect(R.Left + FIncCellWidth, R.Top + FIncCellHeight, R.Right - FIncCellWidth,
          R.Bottom - FIncCellHeight);
  String S = IntToStr(DateDetail(D, ddDay));
  C->Brush()->SetStyle(bsClear);
  // The day number is right-aligned inside the padded cell and centred vertically.
  C->TextOut(T.Right - C->TextWidth(S), T.Top + (T.Height() - C->TextHeight(S)) / 2, S);
}

void TDatePick::Paint() {
  TCustomPanel::Paint();
  // Nothing more is drawn until the first layout has measured the cells.
  if (FCellWidth == 0) return;
  TCanvas* C = Canvas();
  C->Font()->Assign(Font());
  TRect R = ClientRect();
  Frame3D(C, R, TColor(0xE6E6E6), clBlack, 1);
  Frame3D(C, R, clWhite, TColor(0x808080), 1);
  Frame3D(C, R, TColor(0xC0C0C0), TColor(0xC0C0C0), 1);
  Frame3D(C, R, TColor(0x808080), clWhite, 1);
  TRect Panel = Rect(R.Left, R.Top, R.Right, R.Top + FFontHeight + 5);
  Frame3D(C, Panel, clWhite, TColor(0x808080), 1);
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(FTopPanelColor);
  C->FillRect(Panel);
  // Top panel: month and year, arrows.
  String Title = LongMonthYear(FDate);
  C->Brush()->SetStyle(bsClear);
  C->Font()->SetColor(FTopPanelFontColor);
  C->TextOut(Panel.Left + (Panel.Width() - C->TextWidth(Title)) / 2,
             Panel.Top + (Panel.Height() - C->TextHeight(Title)) / 2, Title);
  // The arrow height is made odd so the triangle has a one-pixel tip on Mid: a panel 18 high gives
  // A = 11 and a half-width of 5.
  Integer A = Panel.Height() - 6;
  if (A % 2 == 0) --A;
  Integer AW = A / 2, Mid = Panel.Top + Panel.Height() / 2;
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(FArrowColor);
  C->Pen()->SetColor(FArrowColor);
  auto Arrow = [&](Integer TipX, bool PointsLeft) {
    Integer BaseX = PointsLeft ? TipX + AW : TipX - AW;
    C->Polygon({{TipX, Mid}, {BaseX, Mid - A / 2}, {BaseX, Mid + A / 2}});
  };
  Arrow(Panel.Left + 6, true);
  Arrow(Panel.Right - 1 - 6, false);
  if (FDrawYearArrow) {
    // Each year arrow is two more triangles, at 18 and 22 pixels in.
    for (Integer Off : {18, 22}) {
      Arrow(Panel.Left + Off, true);
      Arrow(Panel.Right - 1 - Off, false);
    }
  }
  // Day names.
  C->Brush()->SetStyle(bsClear);
  C->Font()->SetSize(FHeaderFontSize);
  C->Font()->SetColor(FNormalCellFontColor);
  for (Integer Col = 0; Col < 7; ++Col) {
    // ShortDayNames starts at Sunday, so the name index is shifted by the start day: with StartDay
    // 0, column 0 takes index 1.
    Integer Dow = (Integer(FStartDay) + 1 + Col) % 7;  // 0 = Sunday
    String S = FormatSettings.ShortDayNames[size_t(Dow)].substr(0, size_t(FDayOfWeekStrLen));
    TRect H = HeaderCellRect(Col);
    C->TextOut(H.Right - FIncCellWidth - C->TextWidth(S), H.Top + FIncCellHeight, S);
  }
  C->Font()->Assign(Font());
  // Lines.
  C->Pen()->SetColor(FNormalCellLineColor);
  Integer L0 = CellRect(0, 0).Left, R6 = CellRect(6, 0).Right;
  C->MoveTo(L0, HeaderCellRect(0).Bottom);
  C->LineTo(R6, HeaderCellRect(0).Bottom);
  C->MoveTo(L0, CellRect(0, 5).Bottom);
  C->LineTo(R6, CellRect(0, 5).Bottom);
  // Week numbers go in the left gap, one per row, each taken from the date in that row's first
  // column.
  if (FOptions.Contains(doShowWeeks)) {
    C->MoveTo(L0, CellRect(0, 0).Top);
    C->LineTo(L0, CellRect(0, 5).Bottom);
    C->Font()->SetSize(FWeekNumFontSize);
    for (Integer Row = 0; Row < 6; ++Row) {
      TRect Cell = CellRect(0, Row);
      String S = IntToStr(WeekNumber(DateFromPos(0, Row, Year(), FStartDay, Month()), FStartDay, FFirstWeek));
      C->TextOut(Cell.Left - 2 - C->TextWidth(S), Cell.Top + 2, S);
    }
    C->Font()->Assign(Font());
  }
  // Outside a press the highlight follows FDate; during a drag the dragged cell stays highlighted.
  if (!FMouseDown) FSelectedDate = FDate;
  for (Integer Row = 0; Row < 6; ++Row)
    for (Integer Col = 0; Col < 7; ++Col) PaintDayCell(Col, Row);
  C->Font()->Assign(Font());
  C->Brush()->SetStyle(bsSolid);
}

// ---- published properties -------------------------------------------------------------------
// What a form stores of a calendar. The events are wired in code; the font only while the
// calendar does not follow its parent's.
#define MORVELT_DATEPICK_COLOR_PROP(Name, Initial)                                \
  Published<&TDatePick::Name, &TDatePick::Set##Name>(u"" #Name, u"TColor").Default(Initial)

// Options default to the clear button, the today button and overlap shown, stored as one bit per
// option value.
MORVELT_PUBLISHED(
    TDatePick,
    Published<&TDatePick::Options, &TDatePick::SetOptions>(u"Options", u"TDatePickOptions")
        .Default((1 << doClearButton) | (1 << doTodayButton) | (1 << doShowOverlap)),
    Published<&TDatePick::StartDay, &TDatePick::SetStartDay>(u"StartDay", u"TDatePickStartDay")
        .Default(sdMon),
    Published<&TDatePick::FirstWeek, &TDatePick::SetFirstWeek>(u"FirstWeek",
                                                              u"TDatePickFirstWeek")
        .Default(fwFirstJanuary),
    Published<&TDatePick::DayOfWeekStrLen, &TDatePick::SetDayOfWeekStrLen>(u"DayOfWeekStrLen",
                                                                          u"Integer")
        .Default(1),
    Published<&TDatePick::IncCellWidth, &TDatePick::SetIncCellWidth>(u"IncCellWidth", u"Integer")
        .Default(2),
    Published<&TDatePick::IncCellHeight, &TDatePick::SetIncCellHeight>(u"IncCellHeight",
                                                                      u"Integer")
        .Default(1),
    Published<&TDatePick::DrawYearArrow, &TDatePick::SetDrawYearArrow>(u"DrawYearArrow",
                                                                      u"Boolean")
        .Default(false),
    Published<&TDatePick::ChangeOnMonthClick, &TDatePick::SetChangeOnMonthClick>(
        u"ChangeOnMonthClick", u"Boolean")
        .Default(false),
    Published<&TDatePick::TodayButtonCaption, &TDatePick::SetTodayButtonCaption>(
        u"TodayButtonCaption", u"String"),
    Published<&TDatePick::ClearButtonCaption, &TDatePick::SetClearButtonCaption>(
        u"ClearButtonCaption", u"String"),
    MORVELT_DATEPICK_COLOR_PROP(NormalCellLineColor, clGray),
    MORVELT_DATEPICK_COLOR_PROP(SelectedCellColor, clSilver),
    MORVELT_DATEPICK_COLOR_PROP(SelectedCellFontColor, clWhite),
    MORVELT_DATEPICK_COLOR_PROP(NormalCellColor, clWhite),
    MORVELT_DATEPICK_COLOR_PROP(DifMonthFontColor, clGray),
    MORVELT_DATEPICK_COLOR_PROP(NormalCellFontColor, clBlack),
    MORVELT_DATEPICK_COLOR_PROP(TodayCellColor, clMaroon),
    MORVELT_DATEPICK_COLOR_PROP(TopPanelColor, clSilver),
    MORVELT_DATEPICK_COLOR_PROP(TopPanelFontColor, clBlack),
    MORVELT_DATEPICK_COLOR_PROP(ArrowColor, clBlack),
    Published<&TDatePick::GetEnabled, &TDatePick::SetEnabled>(u"Enabled", u"Boolean").Default(true),
    Published<&TDatePick::ParentFont, &TDatePick::SetParentFont>(u"ParentFont", u"Boolean")
        .Default(true),
    Published<&TDatePick::Font, &TDatePick::SetFont>(u"Font", u"TFont")
        .Stored<&TDatePick::IsFontStored>(),
    Published<&TDatePick::Visible, &TDatePick::SetVisible>(u"Visible", u"Boolean").Default(true))
#undef MORVELT_DATEPICK_COLOR_PROP
