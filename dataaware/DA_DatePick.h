// The date picker: a month calendar of six weeks of seven day cells with optional week numbers,
// a top panel with the month, the year and scroll arrows, and optional "Today" and "Clear"
// buttons. A grid pops it up under a date cell; a form may also hold it embedded. Besides the
// controls, the unit has the plain date routines of the calendar arithmetic.
//
// Stand-in for the desktop window of a popped-up calendar: a pop-up window of the window layer
// (never activated, holding the mouse capture, closing on a press outside) hosts the calendar
// while it shows; the parent the owner gave it still decides where it opens.
//
// Rules a change must keep, and why:
// - The plain routines DateDetail, WeekDay, DateFromPos, IsDifferentMonth and WeekNumber do the
//   arithmetic and are tested as tables. WeekNumber knows three first-week rules; a date after
//   its year's last week is week 1, and so is one before its year's first week.
// - Popped up, a calendar that was not read from a form moves into a TPopupWindow of its own; a
//   press outside or a capture loss closes it and the calendar goes back, hidden, to the parent
//   its owner gave it. The month list is a pop-up without capture that the calendar feeds with
//   the drag's moves. The arrow repeat and the month list's scrolling run on the layer's timers.
// - ShowCalendar places it by the screen size and the home parent: a parent of class TDA_Date
//   slides it along the edges, any other makes it open above and right-aligned with the parent.
// - A calendar given a parent while not Hidden makes its buttons and layout at once (SetParent
//   stands for the window's creation); made in code and visible it then leaves the parent for a
//   pop-up of its own without capture at its Left and Top, as a desktop window would (a press in
//   another window closes that pop-up and hides the calendar, the one difference). One read from
//   a form (between BeginLoading and EndLoading) or being designed stays embedded, and
//   ShowCalendar gives it the edge-adjusted Left and Top in place.
// - The layout (AdjustBounds, AdjustButtons) and the cell rectangles are public, so tests and
//   owners read them without painting.
// - Published: the options, week settings, cell margins, captions and the ten colours, with
//   Enabled, Font, ParentFont and Visible; the month list and buttons are not stored (GetChildren
//   is empty), and the events are wired in code.
#pragma once

#include <array>

#include "Buttons.h"
#include "DateUtils.h"
#include "LayerTimers.h"
#include "Panels.h"
#include "PopupWindow.h"
#include "PublishedProps.h"

enum TDatePickOption {
  doShowWeeks,
  doRangeSelect,  // declared for stored forms, not acted on
  doClearButton,
  doTodayButton,
  doShowOverlap,
  doBoldSaturday,
  doBoldSunday
};
MORVELT_ENUM_NAMES(TDatePickOption, u"doShowWeeks", u"doRangeSelect", u"doClearButton",
                   u"doTodayButton", u"doShowOverlap", u"doBoldSaturday", u"doBoldSunday")
using TDatePickOptions = Set<TDatePickOption, 8>;
enum TDatePickResult { dpOK, dpClear, dpNoChanges };
enum TDatePickStartDay { sdMon, sdTue, sdWed, sdThu, sdFri, sdSat, sdSun };
MORVELT_ENUM_NAMES(TDatePickStartDay, u"sdMon", u"sdTue", u"sdWed", u"sdThu", u"sdFri", u"sdSat",
                   u"sdSun")
enum TDatePickFirstWeek { fwFirstJanuary, fwFirstFullWeek, fwFirstFourDays };
MORVELT_ENUM_NAMES(TDatePickFirstWeek, u"fwFirstJanuary", u"fwFirstFullWeek", u"fwFirstFourDays")
enum TDateDetail { ddYear, ddMonth, ddDay };

class TDatePick;
using TDatePickChangeEvent = TEvent<void(TDatePick* Sender, TDatePickResult Value)>;
using TDatePickStrikeEvent =
    TEvent<void(TDatePick* Sender, TDateTime CheckThisDate, TColor& CrossColor)>;

// Day marks answered through OnStrike: the low 24 bits are the colour; these flags choose the mark.
constexpr TColor StrikeFlagStrikeOut = 0x01000000;  // the day number struck out
constexpr TColor StrikeFlagCross = 0x02000000;      // both diagonals instead of a filled half

// The year, month or day of ADate; 0 for any other detail value.
Integer DateDetail(TDateTime ADate, Integer Detail);
// The 1-based column of ADate in a week beginning on StartOfWeek (with sdMon: Monday 1, Sunday 7).
Integer WeekDay(TDateTime ADate, TDatePickStartDay StartOfWeek);
// The date shown in cell (Col 0..6, Row 0..5) of Month of Year. A month beginning in the first
// column shows the whole previous week in row 0.
TDateTime DateFromPos(Integer Col, Integer Row, Integer Year, TDatePickStartDay StartDay,
                      Integer Month);
bool IsDifferentMonth(TDateTime ADate, TDateTime BDate);
// The week number of ADate under the first-week rule. A date after the last week of its year
// is week 1 (of the next year); one before the first week of its year also gives 1.
Integer WeekNumber(TDateTime ADate, TDatePickStartDay StartDay, TDatePickFirstWeek FirstWeek);

// The scrolling month list over the month label: seven lines, the middle one the month FDate.
class TMonthWindow : public TCustomControl {
  MORVELT_CLASS(TMonthWindow, TCustomControl)
public:
  explicit TMonthWindow(TComponent* AOwner);
  ~TMonthWindow() override;
  // Opens over Rect (the month label, screen coordinates): seven lines of Rect's height.
  void OpenWindow(const TRect& Rect);
  void HideWindow();
  bool IsActive() const;
  // The pointer in screen coordinates while the label is dragged: selects a line, or scrolls
  // above and below the list.
  void ProcessMouseMove(TShiftState Shift, Integer X, Integer Y);
  TDateTime SelectedDate() const { return GetSelectedDate(); }
  Integer SelectedLine() const { return FSelectedLine; }
  // The window's top-left on screen, border included.
  TPoint ScreenOrigin() const;
  TDateTime Date() const { return FDate; }
  void SetDate(TDateTime Value) { FDate = Value; }
  Integer LineHeight() const { return FLineHeight; }
  // The line under a screen point, -1 outside.
  Integer GetMouseLine(Integer X, Integer Y) const;
  // The scroll direction (-1 up, 0, +1 down) and the timer's interval (0 when stopped).
  Integer Direction() const { return FDirection; }
  Cardinal ScrollInterval() const { return FTimer ? FInterval : 0; }

protected:
  void Paint() override;

private:
  TDateTime GetSelectedDate() const;
  void StopTimer();
  void TimerTick();
  TDateTime FDate = 0;
  Integer FDirection = 0;
  Integer FLineHeight = 0;
  Integer FSelectedLine = -1;
  TLayerTimerId FTimer = 0;
  Cardinal FInterval = 0;
  TPopupWindow* FHost = nullptr;
};

class TDatePickButton : public TSpeedButton {
  MORVELT_CLASS(TDatePickButton, TSpeedButton)
public:
  explicit TDatePickButton(TComponent* AOwner) : TSpeedButton(AOwner) {
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  }
};

class TDatePick : public TCustomPanel {
  MORVELT_CLASS_PROPS(TDatePick, TCustomPanel)
public:
  explicit TDatePick(TComponent* AOwner);
  ~TDatePick() override;

  // Given a parent while not Hidden, the calendar makes its buttons and layout at once and,
  // unless a form holds it or it is being designed, leaves the parent for a pop-up of its own
  // at its Left and Top (screen coordinates) that does not take the mouse.
  void SetParent(TWinControl* AParent) override;
  // The month list and the buttons are made by the calendar itself: a form stores no children
  // of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}

  TDatePickOptions Options() const { return FOptions; }
  void SetOptions(TDatePickOptions Value);
  TDatePickStartDay StartDay() const { return FStartDay; }
  void SetStartDay(TDatePickStartDay Value);
  TDatePickFirstWeek FirstWeek() const { return FFirstWeek; }
  void SetFirstWeek(TDatePickFirstWeek Value);
  Integer DayOfWeekStrLen() const { return FDayOfWeekStrLen; }
  void SetDayOfWeekStrLen(Integer Value);
  Integer IncCellWidth() const { return FIncCellWidth; }
  void SetIncCellWidth(Integer Value);
  Integer IncCellHeight() const { return FIncCellHeight; }
  void SetIncCellHeight(Integer Value);
  bool DrawYearArrow() const { return FDrawYearArrow; }
  void SetDrawYearArrow(bool Value);
  bool ChangeOnMonthClick() const { return FChangeOnMonthClick; }
  void SetChangeOnMonthClick(bool Value) { FChangeOnMonthClick = Value; }
  String TodayButtonCaption() const { return FTodayButtonCaption; }
  void SetTodayButtonCaption(const String& Value);
  String ClearButtonCaption() const { return FClearButtonCaption; }
  void SetClearButtonCaption(const String& Value);

#define MORVELT_DATEPICK_COLOR(Name, Initial)            \
  TColor Name() const { return F##Name; }                \
  void Set##Name(TColor Value) { F##Name = Value; }      \
                                                         \
private:                                                 \
  TColor F##Name = Initial;                              \
                                                         \
public:
  MORVELT_DATEPICK_COLOR(NormalCellLineColor, clGray)
  MORVELT_DATEPICK_COLOR(SelectedCellColor, clSilver)
  MORVELT_DATEPICK_COLOR(SelectedCellFontColor, clWhite)
  MORVELT_DATEPICK_COLOR(NormalCellColor, clWhite)
  MORVELT_DATEPICK_COLOR(DifMonthFontColor, clGray)
  MORVELT_DATEPICK_COLOR(NormalCellFontColor, clBlack)
  MORVELT_DATEPICK_COLOR(TodayCellColor, clMaroon)
  MORVELT_DATEPICK_COLOR(TopPanelColor, clSilver)
  MORVELT_DATEPICK_COLOR(TopPanelFontColor, clBlack)
  MORVELT_DATEPICK_COLOR(ArrowColor, clBlack)
#undef MORVELT_DATEPICK_COLOR

  MORVELT_EVENT(TDatePickChangeEvent, OnChange)
  MORVELT_EVENT(TDatePickStrikeEvent, OnStrike)

  TDateTime Date() const { return FDate; }
  void SetDate(TDateTime Value) { FDate = Value; }
  Integer Day() const { return GetPartOfDate(1); }
  Integer Month() const { return GetPartOfDate(2); }
  Integer Year() const { return GetPartOfDate(3); }
  // Set: no window until the calendar is shown.
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value);
  TDateTime SelectedDate() const { return FSelectedDate; }

  // Opens the calendar at Position (screen), kept on the screen as the parent decides.
  void ShowCalendar(TPoint Position);
  void HideCalendar();
  bool IsActive() const;
  // A key while the calendar is showing (or Ctrl+Space / Ctrl+Delete while it is not); a key
  // it takes comes back with CharCode 0 and Result 1.
  void ProcessKeyDown(TWMKey& Message);
  void TodayClick();
  void DoStrike(TDateTime CheckThisDate, TColor& CrossColor);

  // Layout computed by AdjustBounds (client coordinates).
  TRect CellGrid() const { return FCellGrid; }
  TRect CellRect(Integer Col, Integer Row) const;
  TRect HeaderCellRect(Integer Col) const;
  TRect MonthArrowRect(bool Left) const;
  TRect YearArrowRect(bool Left) const;
  TRect MonthLabelRect() const;
  Integer FontHeight() const { return FFontHeight; }
  Integer CellWidth() const { return FCellWidth; }
  Integer CellHeight() const { return FCellHeight; }
  Integer BorderGap() const { return FBorderGap; }
  Integer HeaderFontSize() const { return FHeaderFontSize; }
  Integer WeekNumFontSize() const { return FWeekNumFontSize; }
  TDatePickButton* ButtonToday() const { return FButtonToday; }
  TDatePickButton* ButtonClear() const { return FButtonClear; }
  TMonthWindow* MonthWindow() const { return FMonthWindow; }
  // The cell grid point's cell becomes the selection; false outside it or on a refused date.
  bool SelectCell(Integer X, Integer Y);
  void AdjustBounds();

protected:
  void Paint() override;
  void Loaded() override;
  void FontChanged() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void WMCaptureChanged(TWMCaptureChanged& Message) override;
  void CNKeyDown(TWMKey& Message) override;
  void DoChange(TDatePickResult Value);

private:
  Integer GetPartOfDate(Integer Index) const;
  bool HasWindow() const;
  bool IsFontStored() const { return !ParentFont(); }
  // Enabled as the stream reads it: the getter of the class whose setter it pairs with.
  bool GetEnabled() const { return Enabled(); }
  void EnsureHost();
  void Relayout(bool Repaint);
  void AdjustButtons();
  void CreateButtons();
  void BtnClick(TObject* Sender);
  void StartArrowTimer();
  void StopArrowTimer();
  void ArrowTick();
  void PaintDayCell(Integer Col, Integer Row);
  void ForwardMouse(TDatePickButton* Button, Cardinal Msg, TShiftState Shift, Integer X, Integer Y);

  TDatePickOptions FOptions{doClearButton, doTodayButton, doShowOverlap};
  TDatePickStartDay FStartDay = sdMon;
  TDatePickFirstWeek FFirstWeek = fwFirstJanuary;
  Integer FDayOfWeekStrLen = 1;
  Integer FIncCellWidth = 2;
  Integer FIncCellHeight = 1;
  bool FDrawYearArrow = false;
  bool FChangeOnMonthClick = false;
  String FTodayButtonCaption;
  String FClearButtonCaption;
  TDatePickChangeEvent FOnChange;
  TDatePickStrikeEvent FOnStrike;

  TDateTime FDate = 0;
  TDateTime FSelectedDate = 0;
  bool FHidden = false;
  bool FMouseDown = false;
  bool FLeftArrow = false;
  bool FWasLoaded = false;
  TLayerTimerId FTimer = 0;
  Cardinal FTimerInterval = 400;
  TMonthWindow* FMonthWindow = nullptr;
  TDatePickButton* FButtonToday = nullptr;
  TDatePickButton* FButtonClear = nullptr;
  TDatePickButton* FMarkedButton = nullptr;
  TPopupWindow* FHost = nullptr;
  TWinControl* FHomeParent = nullptr;
  TPoint FLastMouse{0, 0};

  Integer FFontHeight = 0;
  Integer FCellWidth = 0;
  Integer FCellHeight = 0;
  Integer FBorderGap = 0;
  Integer FPanelHeight = 0;
  TRect FCellGrid;
  Integer FHeaderFontSize = 0;
  Integer FWeekNumFontSize = 0;
};
