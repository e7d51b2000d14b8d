// The error dialog's layout (its form resource, built here), the error-position finder and the
// caret line of the SQL page.
#include "DAD_Error.h"

#include "DAD_DialogsConsts.h"
#include "SysUtils.h"
#include "ExceptionBoundary.h"

// An empty function means no handler, which UpdateCursorPos uses to disable the Explore Status
// button.
std::function<void(TdlgError* Dialog, TObject* Sender)> DA_OnShowStatus;

namespace {

// Lower-cases S so the search ignores case; What must already be lower case. Returns -1 when it is
// not found.
Integer FindLower(const String& S, const Char* What, std::size_t From = 0) {
  const std::size_t P = AnsiLowerCase(S).find(What, From);
  return P == String::npos ? -1 : static_cast<Integer>(P);
}

// The sheet and memo are owned by the form and freed with it. The sheet goes back through Sheet
// and the read-only fixed-pitch memo is returned.
TMemo* MakePage(TdlgError* Form, TPageControl* Pages, TTabSheet*& Sheet, const Char* SheetName,
                const Char* Caption, const Char* MemoName) {
  Sheet = new TTabSheet(Form);
  Sheet->SetName(SheetName);
  Sheet->SetPageControl(Pages);
  Sheet->SetCaption(Caption);
  auto* M = new TMemo(Form);
  M->SetName(MemoName);
  M->SetParent(Sheet);
  M->SetAlign(alClient);
  M->SetReadOnly(true);
  M->SetScrollBars(ssBoth);
  M->Font()->SetName(u"Courier New");
  M->Font()->SetHeight(-11);
  return M;
}

}  // namespace

void DAD_FindErrorPosition(TStrings* Lines, Integer& Line, Integer& Column) {
  Line = 0;
  Column = 0;
  // The walk stops once both values are non-zero, so a -1 from an unreadable number also stops it.
  for (Integer I = 0; I < Lines->Count() && !(Line != 0 && Column != 0); ++I) {
    // A malformed line is skipped; the walk goes on with the next one.
    RunQuietly(u"TdlgError error position", [&] {
      String S = Lines->Strings(I);
      const Integer AtLine = FindLower(S, u"line");
      if (AtLine < 0) return;
      S.erase(0, static_cast<std::size_t>(AtLine) + 4);
      const std::size_t Comma = S.find(u',');
      if (Comma == String::npos) return;
      Line = StrToIntDef(Trim(S.substr(0, Comma)), -1);
      S.erase(0, Comma + 1);
      const Integer AtCol = FindLower(S, u"col");
      if (AtCol < 0) return;
      S.erase(0, static_cast<std::size_t>(AtCol) + 3);
      const std::size_t Blank = S.find(u' ');
      if (Blank == String::npos) return;
      S.erase(0, Blank + 1);
      Column = StrToIntDef(Trim(S), -1);
      // The remark is added below the message itself, so it shows on the error page.
      if (Column < 0) {
        Lines->Add(String());
        Lines->Add(SDAOlderClient);
      }
    });
  }
}

TdlgError::TdlgError(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"dlgError");
  SetBorderStyle(bsSizeable);
  SetBounds(0, 0, 439, 373);
  SetPosition(poScreenCenter);
  Font()->SetName(u"MS Sans Serif");

  Panel1 = new TPanel(this);
  Panel1->SetName(u"Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(41);
  Panel1->SetCaption(String());
  lbCursorPos = new TLabel(this);
  lbCursorPos->SetName(u"lbCursorPos");
  lbCursorPos->SetParent(Panel1);
  lbCursorPos->SetBounds(8, 14, 80, 13);
  btExploreStatus = new TButton(this);
  btExploreStatus->SetName(u"btExploreStatus");
  btExploreStatus->SetParent(Panel1);
  // The buttons are placed from the panel's right edge and anchored right, so they follow the
  // panel when the dialog is resized.
  btExploreStatus->SetBounds(Panel1->Width() - 180, 8, 85, 25);
  btExploreStatus->SetAnchors({akRight, akTop});
  btExploreStatus->SetCaption(SDAExploreStatus);
  btExploreStatus->SetOnClick([this](TObject* Sender) { btExploreStatusClick(Sender); });
  OKBtn = new TButton(this);
  OKBtn->SetName(u"OKBtn");
  OKBtn->SetParent(Panel1);
  OKBtn->SetBounds(Panel1->Width() - 88, 8, 80, 25);
  OKBtn->SetAnchors({akRight, akTop});
  OKBtn->SetCaption(SDAOK);
  OKBtn->SetDefault(true);
  OKBtn->SetModalResult(mrOk);

  pcError = new TPageControl(this);
  pcError->SetName(u"pcError");
  pcError->SetParent(this);
  pcError->SetAlign(alClient);
  meError = MakePage(this, pcError, tsErrorMsg, u"tsErrorMsg", SDAErrorMessage, u"meError");
  meSQLMsg = MakePage(this, pcError, tsSQLMsg, u"tsSQLMsg", SDASQLMessage, u"meSQLMsg");
  meSQL = MakePage(this, pcError, tsSQL, u"tsSQL", SDASQL, u"meSQL");
  meSQL->SetWordWrap(false);
  pcError->SetOnChange([this](TObject* Sender) { pcErrorChange(Sender); });

  // Every event that can move the SQL caret refreshes the position label.
  auto Update = [this](TObject*) { UpdateCursorPos(); };
  meSQL->SetOnEnter(Update);
  meSQL->SetOnKeyUp([this](TObject*, Word&, TShiftState) { UpdateCursorPos(); });
  meSQL->SetOnKeyPress([this](TObject*, Char&) { UpdateCursorPos(); });
  meSQL->SetOnMouseUp(
      [this](TObject*, TMouseButton, TShiftState, Integer, Integer) { UpdateCursorPos(); });
  meSQL->SetOnMouseMove([this](TObject*, TShiftState, Integer, Integer) { UpdateCursorPos(); });
  SetOnActivate([this](TObject* Sender) { FormActivate(Sender); });
  SetOnShow([this](TObject* Sender) { FormShow(Sender); });
  FormCreate(this);
}

void TdlgError::FormCreate(TObject*) { FScrolled = false; }

void TdlgError::FormActivate(TObject*) {
  SetHelpFile(SDAHelpFile);
  UpdateCursorPos();
}

void TdlgError::FormShow(TObject*) { UpdateCursorPos(); }

void TdlgError::UpdateCursorPos() {
  const TPoint P = meSQL->CaretPos();
  lbCursorPos->SetCaption(IntToStr(P.Y + 1) + u": " + IntToStr(P.X));
  // The button's enabled state follows DA_OnShowStatus each time the position is refreshed.
  btExploreStatus->SetEnabled(static_cast<bool>(DA_OnShowStatus));
}

void TdlgError::InitializeDialog(const String& ErrMsg, const String& SQLMsg,
                                 const String& SQLTxt) {
  meError->SetText(Trim(AdjustLineBreaks(ErrMsg)));
  meSQLMsg->SetText(Trim(AdjustLineBreaks(SQLMsg)));
  meSQL->SetText(Trim(AdjustLineBreaks(SQLTxt)));
  // A page whose memo is empty after trimming is hidden.
  tsSQLMsg->SetTabVisible(meSQLMsg->Lines()->Count() > 0);
  tsSQL->SetTabVisible(meSQL->Lines()->Count() > 0);
  pcError->SetActivePage(tsErrorMsg);
  Integer Line = 0, Column = 0;
  DAD_FindErrorPosition(meError->Lines(), Line, Column);
  // The position is used only when line and column are positive and the line exists in the SQL
  // text.
  if (Line > 0 && Column > 0 && Line <= meSQL->Lines()->Count()) {
    const LRESULT Offset = meSQL->Perform(EM_LINEINDEX, static_cast<WPARAM>(Line - 1));
    if (Offset >= 0) {
      meSQL->SetSelStart(static_cast<Integer>(Offset) + Column);
      meSQL->SetSelLength(0);
      meSQL->Perform(EM_SCROLLCARET);
    }
  }
  UpdateCursorPos();
}

void TdlgError::pcErrorChange(TObject*) {
  // FScrolled is set on every page change, so this scroll happens only when the dialog's first
  // page change lands on the SQL page.
  if (!FScrolled && pcError->ActivePage() == tsSQL) {
    if (meSQL->CanFocus()) meSQL->SetFocus();
    meSQL->Perform(EM_SCROLLCARET);
    // Two extra lines down leave lines visible below the caret.
    meSQL->Perform(EM_SCROLL, SB_LINEDOWN);
    meSQL->Perform(EM_SCROLL, SB_LINEDOWN);
  }
  FScrolled = true;
}

void TdlgError::btExploreStatusClick(TObject* Sender) {
  if (DA_OnShowStatus) DA_OnShowStatus(this, Sender);
}
