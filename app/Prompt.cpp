/*
 * Builds modal message dialogs whose size and layout come from the dialog font's average character
 * size, and shows them through a chain of wrappers: PromptB and Info go through ShowWithCaption,
 * which sets the caption override PromptFormCaption for exactly one dialog, then
 * MessageDlgPosHelp, which positions and shows what CreateMessageDialog built. Parallel tables
 * indexed by button or dialog kind give each button its name, caption, width and modal result. The
 * unit's start and end reset the module's globals, so the units can start again. SpustACekej
 * starts a console program with the end signals open and waits for it, stopping it when an end
 * signal comes.
 */
#include "Prompt.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "Guards.h"
#include "Processes.h"
#include "Program.h"
#include "PromptConsts.h"
#include "SysUtils.h"
#include "Threads.h"
#include "Units.h"

namespace app {

// Preset button sets; each dialog creates its buttons in enum order, not in the order listed here.
const TZanyrDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
const TZanyrDlgButtons mbOKCancel{mbOK, mbCancel};
const TZanyrDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// Indexed by dialog kind; the custom kind has no caption here, so CreateMessageDialog uses the
// application's title for it.
const Char* const Captions[ZanyrDlgTypeCount] = {SMsgDlgWarning, SMsgDlgError, SMsgDlgInformation,
                                                 SMsgDlgConfirm, nullptr};
// An icon ID of 0 means no icon: the text then starts at the margin and the height is not raised
// to 32.
const Integer IconIDs[ZanyrDlgTypeCount] = {IDI_EXCLAMATION, IDI_HAND, IDI_ASTERISK, IDI_QUESTION,
                                            0};

// These four tables are indexed by the button's enum value, from mbYes to mbB5, so their sixteen
// entries must follow the order of TZanyrDlgBtn.
const Char* const ButtonNames[ZanyrDlgBtnCount] = {
    u"Yes",     u"No",       u"OK",   u"Cancel", u"Abort", u"Retry", u"Ignore", u"All",
    u"NoToAll", u"YesToAll", u"Help", u"B1",     u"B2",    u"B3",    u"B4",     u"B5"};

// The free buttons' captions, reachable through ButtonCaptions by pointer, so assigning one of
// them changes the caption of every later dialog that uses that button.
String VCapB1 = u"B1", VCapB2 = u"B2", VCapB3 = u"B3", VCapB4 = u"B4", VCapB5 = u"B5";

namespace {
const String CapYes = SMsgDlgYes, CapNo = SMsgDlgNo, CapOK = SMsgDlgOK, CapCancel = SMsgDlgCancel,
             CapAbort = SMsgDlgAbort, CapRetry = SMsgDlgRetry, CapIgnore = SMsgDlgIgnore,
             CapAll = SMsgDlgAll, CapNoToAll = SMsgDlgNoToAll, CapYesToAll = SMsgDlgYesToAll,
             CapHelp = SMsgDlgHelp;
}  // namespace

// Pointers rather than copies, so the free buttons' captions can be changed while the program
// runs.
const String* const ButtonCaptions[ZanyrDlgBtnCount] = {
    &CapYes,     &CapNo,       &CapOK,   &CapCancel, &CapAbort, &CapRetry, &CapIgnore, &CapAll,
    &CapNoToAll, &CapYesToAll, &CapHelp, &VCapB1,    &VCapB2,   &VCapB3,   &VCapB4,    &VCapB5};

// Help has modal result 0, so clicking it runs the help handler without closing the dialog.
const TModalResult ModalResults[ZanyrDlgBtnCount] = {
    mrYes,     mrNo,       mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll,
    mrNoToAll, mrYesToAll, 0,    mrB1,     mrB2,    mrB3,    mrB4,     mrB5};

// When not empty, replaces the caption that CreateMessageDialog chose.
String PromptFormCaption;
// When true, releasing any key on the form or on one of its buttons closes the dialog.
bool AnyKey = false;
// The measured caption width plus 8 pixels for each button; 0 means it has not been measured yet,
// and it is measured only once.
Integer ButtonWidths[ZanyrDlgBtnCount] = {};
UINT HelpMsg = 0;
UINT FindMsg = 0;
ATOM WndProcPtrAtom = 0;

namespace {
// The unit's start and end.
void StartPrompt() {
  // Window message identifiers registered by name, so every program that registers the same names
  // gets the same numbers.
  HelpMsg = RegisterWindowMessage(SHelpMessageName);
  FindMsg = RegisterWindowMessage(SFindMessageName);
  char Name[64];
  // The atom's name is formatted from the instance handle and the thread ID; snprintf cuts it off
  // at 63 characters.
  std::snprintf(Name, sizeof Name, SWndProcPtrAtomFormat,
                static_cast<unsigned long long>(HInstance),
                static_cast<unsigned long long>(GetCurrentThreadId()));
  WndProcPtrAtom = GlobalAddAtom(Utf8ToString(Name));
  // The free buttons' captions as a fresh start has them, also when the units start again after
  // an end that cleared them.
  VCapB1 = u"B1";
  VCapB2 = u"B2";
  VCapB3 = u"B3";
  VCapB4 = u"B4";
  VCapB5 = u"B5";
}
// Clears what StartPrompt sets up, so a later start begins from the same state.
void EndPrompt() {
  if (WndProcPtrAtom) GlobalDeleteAtom(WndProcPtrAtom);
  WndProcPtrAtom = 0;
  PromptFormCaption.clear();
  VCapB1.clear();
  VCapB2.clear();
  VCapB3.clear();
  VCapB4.clear();
  VCapB5.clear();
}
// Lists Forms as its dependency, so this unit starts after Forms and ends before it.
TUnitRegistration Unit{"Prompt", {"Forms"}, &StartPrompt, &EndPrompt};

// Creation: new console, normal priority.
constexpr Cardinal NormalPriority = 0x20;
// 512 characters plus the terminator; SpustACekej refuses a command line of 513 characters or
// more.
constexpr std::size_t CommandLineBuffer = 513;
}  // namespace

Integer Max(Integer I, Integer J) { return I > J ? I : J; }

// Averages over the 52 Latin letters: if they measure 312 pixels wide, X is 6; Y is the line
// height.
TPoint GetAveCharSize(TCanvas* Canvas) {
  String Buffer;
  for (Char C = u'A'; C <= u'Z'; ++C) Buffer += C;
  for (Char C = u'a'; C <= u'z'; ++C) Buffer += C;
  TSize Size = Canvas->TextExtent(Buffer);
  return {Size.cx / 52, Size.cy};
}

TMessageForm::TMessageForm(TComponent* AOwner) : TForm(AOwner) {
  NONCLIENTMETRICS NonClientMetrics;
  NonClientMetrics.cbSize = NONCLIENTMETRICS_SIZE;
  if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 0, &NonClientMetrics, 0))
    Font()->SetHandle(CreateFontIndirect(NonClientMetrics.lfMessageFont));
}

void TMessageForm::HelpButtonClick(TObject*) { Application->HelpContext(HelpContext()); }

void TMessageForm::FormKeyUp(TObject*, Word&, TShiftState) {
  if (AnyKey) Close();
}

TMessageForm* CreateMessageDialog(const String& Msg, TZanyrDlgType DlgType,
                                  TZanyrDlgButtons Buttons) {
  auto* Result = new TMessageForm(Application);
  {
    auto Undo = OnScopeFailure([&] { delete Result; });
    Result->SetBiDiMode(Application->BiDiMode());
    Result->SetBorderStyle(bsDialog);
    Result->SetBorderIcons({biMinimize, biMaximize});
    Result->Canvas()->SetFont(Result->Font());
    TPoint DialogUnits = GetAveCharSize(Result->Canvas());
    // Horizontal dialog units are quarters of the average width and vertical ones eighths of the
    // height: with X=6 and Y=16, HorzMargin is 12, VertMargin 16, HorzSpacing 15, VertSpacing 20
    // and ButtonWidth 75.
    Integer HorzMargin = MulDiv(8, DialogUnits.X, 4);
    Integer VertMargin = MulDiv(8, DialogUnits.Y, 8);
    Integer HorzSpacing = MulDiv(10, DialogUnits.X, 4);
    Integer VertSpacing = MulDiv(10, DialogUnits.Y, 8);
    Integer ButtonWidth = MulDiv(50, DialogUnits.X, 4);
    UINT ReadingOnly = Result->UseRightToLeftReading() ? DT_RTLREADING : 0;
    Integer ButtonCount = 0;
    // Counts the buttons and widens ButtonWidth to the widest caption, so every button gets the
    // same width.
    for (Integer B = mbYes; B <= mbB5; ++B) {
      if (!Buttons.Contains(static_cast<TZanyrDlgBtn>(B))) continue;
      ++ButtonCount;
      if (ButtonWidths[B] == 0) {
        TRect TextRect{0, 0, 0, 0};
        DrawText(Result->Canvas(), *ButtonCaptions[B], -1, TextRect,
                 DT_CALCRECT | DT_LEFT | DT_SINGLELINE | ReadingOnly);
        ButtonWidths[B] = TextRect.Right - TextRect.Left + 8;
      }
      if (ButtonWidths[B] > ButtonWidth) ButtonWidth = ButtonWidths[B];
    }
    Integer ButtonHeight = MulDiv(14, DialogUnits.Y, 8);
    Integer ButtonSpacing = MulDiv(4, DialogUnits.X, 4);
    // The message wraps at half the screen width; DT_CALCRECT only measures, growing the
    // rectangle's right and bottom edges to fit the text.
    TRect TextRect{0, 0, Screen->Width() / 2, 0};
    DrawText(Result->Canvas(), Msg, static_cast<Integer>(Msg.size()) + 1, TextRect,
             DT_EXPANDTABS | DT_CALCRECT | DT_WORDBREAK | ReadingOnly);
    Integer IconID = IconIDs[DlgType];
    Integer IconTextWidth = TextRect.Right;
    Integer IconTextHeight = TextRect.Bottom;
    if (IconID != 0) {
      IconTextWidth += 32 + HorzSpacing;
      if (IconTextHeight < 32) IconTextHeight = 32;
    }
    // For example, three buttons 75 wide with a spacing of 6 make 3*75 + 2*6 = 237.
    Integer ButtonGroupWidth =
        ButtonCount > 0 ? ButtonWidth * ButtonCount + ButtonSpacing * (ButtonCount - 1) : 0;
    Result->SetClientWidth(Max(IconTextWidth, ButtonGroupWidth) + HorzMargin * 2);
    Result->SetClientHeight(IconTextHeight + ButtonHeight + VertSpacing + VertMargin * 2);
    // Centred on the screen; MessageDlgPosHelp may move it afterwards.
    Result->SetLeft(Screen->Width() / 2 - Result->Width() / 2);
    Result->SetTop(Screen->Height() / 2 - Result->Height() / 2);
    if (DlgType != mtCustom)
      Result->SetCaption(Captions[DlgType]);
    else
      Result->SetCaption(Application->Title());
    if (!PromptFormCaption.empty()) Result->SetCaption(PromptFormCaption);
    if (IconID != 0) {
      auto* Image = new TImage(Result);
      Image->SetName(u"Image");
      Image->SetParent(Result);
      Image->Picture()->Icon()->SetHandle(LoadIcon(0, IconID));
      Image->SetBounds(HorzMargin, VertMargin, 32, 32);
    }
    auto* Message = new TLabel(Result);
    Message->SetName(u"Message");
    Message->SetParent(Result);
    Message->SetWordWrap(true);
    Message->SetCaption(Msg);
    Message->SetBoundsRect(TextRect);
    Message->SetBiDiMode(Result->BiDiMode());
    // IconTextWidth minus the text width is 32+HorzSpacing with an icon and 0 without, so the text
    // starts just right of the icon.
    Integer ALeft = IconTextWidth - TextRect.Right + HorzMargin;
    if (Message->UseRightToLeftAlignment())
      ALeft = Result->ClientWidth() - ALeft - Message->Width();
    Message->SetBounds(ALeft, VertMargin, TextRect.Right, TextRect.Bottom);
    // Falls back to Retry; when Retry is not in the set either, no button becomes the default,
    // because that button is never created.
    TZanyrDlgBtn DefaultButton = Buttons.Contains(mbOK)    ? mbOK
                                 : Buttons.Contains(mbYes) ? mbYes
                                                           : mbRetry;
    // Likewise Cancel, then No, then OK: when none of these is present, Escape has no button to
    // press.
    TZanyrDlgBtn CancelButton = Buttons.Contains(mbCancel) ? mbCancel
                                : Buttons.Contains(mbNo)   ? mbNo
                                                           : mbOK;
    // Starts the button row so that the group is centred in the client area.
    Integer X = (Result->ClientWidth() - ButtonGroupWidth) / 2;
    if (AnyKey) Result->SetKeyPreview(true);
    for (Integer B = mbYes; B <= mbB5; ++B) {
      auto Btn = static_cast<TZanyrDlgBtn>(B);
      if (!Buttons.Contains(Btn)) continue;
      auto* Button = new TButton(Result);
      Button->SetName(ButtonNames[B]);
      Button->SetParent(Result);
      Button->SetCaption(*ButtonCaptions[B]);
      Button->SetModalResult(ModalResults[B]);
      if (Btn == DefaultButton) Button->SetDefault(true);
      if (Btn == CancelButton) Button->SetCancel(true);
      Button->SetBounds(X, IconTextHeight + VertMargin + VertSpacing, ButtonWidth, ButtonHeight);
      X += ButtonWidth + ButtonSpacing;
      if (Btn == mbHelp)
        Button->SetOnClick([Result](TObject* Sender) { Result->HelpButtonClick(Sender); });
      if (AnyKey)
        Button->SetOnKeyUp([Result](TObject* Sender, Word& Key, TShiftState Shift) {
          Result->FormKeyUp(Sender, Key, Shift);
        });
    }
  }
  return Result;
}

Integer MessageDlgPosHelp(const String& Msg, TZanyrDlgType DlgType, TZanyrDlgButtons Buttons,
                          Integer HelpCtx, Integer X, Integer Y, const String& HelpFileName) {
  // Owning the dialog frees it after ShowModal returns or raises.
  std::unique_ptr<TMessageForm> Dialog(CreateMessageDialog(Msg, DlgType, Buttons));
  Dialog->SetHelpContext(HelpCtx);
  Dialog->SetHelpFile(HelpFileName);
  if (X >= 0) Dialog->SetLeft(X);
  if (Y >= 0) Dialog->SetTop(Y);
  // Only when both coordinates are negative; with one of them negative, that axis keeps the screen
  // centring.
  if (X < 0 && Y < 0) Dialog->SetPosition(poMainFormCenter);
  return Dialog->ShowModal();
}

Integer MessageDlgPos(const String& Msg, TZanyrDlgType DlgType, TZanyrDlgButtons Buttons,
                      Integer HelpCtx, Integer X, Integer Y) {
  return MessageDlgPosHelp(Msg, DlgType, Buttons, HelpCtx, X, Y, String());
}

void ShowMessagePos(const String& Msg, Integer X, Integer Y) {
  MessageDlgPos(Msg, mtCustom, {mbOK}, 0, X, Y);
}

void ShowMessage(const String& Msg) { ShowMessagePos(Msg, -1, -1); }

// For example, "ab" at width 7 gives D=(7-2)/2=2, so "  ab  "; a text as wide as Sirka or wider
// comes back trimmed and unpadded.
String Centruj(const String& S, Integer Sirka) {
  String T = Trim(S);
  Integer D = (Sirka - static_cast<Integer>(T.size())) / 2;
  if (D <= 0) return T;
  String Blanks(static_cast<std::size_t>(D), u' ');
  return Blanks + T + Blanks;
}

// The width comes from the untrimmed lengths, the lines are centred after trimming and joined with
// CR LF.
String Rozradkuj(const std::vector<String>& rad) {
  Integer Sirka = 0;
  for (const String& R : rad) Sirka = Max(Sirka, static_cast<Integer>(R.size()));
  String Result;
  for (std::size_t I = 0; I < rad.size(); ++I) {
    if (I > 0) Result += u"\r\n";
    Result += Centruj(rad[I], Sirka);
  }
  return Result;
}

namespace {
// Shows one dialog with the caption override in place. The override is cleared afterwards,
// also when showing the dialog fails, so a failed dialog cannot rename the next one.
Integer ShowWithCaption(const String& PromptCaption, const std::vector<String>& radky,
                        TZanyrDlgType Kind, TZanyrDlgButtons Buttons, Integer X, Integer Y,
                        Integer HelpCtx, const String& HelpFilename) {
  PromptFormCaption = Trim(PromptCaption);
  Integer Result;
  {
    auto Undo = OnScopeFailure([&] { PromptFormCaption.clear(); });
    Result = MessageDlgPosHelp(Rozradkuj(radky), Kind, Buttons, HelpCtx, X, Y, HelpFilename);
  }
  // Cleared on the normal path too; the guard above covers only the path that raises.
  PromptFormCaption.clear();
  return Result;
}
}  // namespace

Integer PromptB(const String& PromptCaption, const std::vector<String>& radky, bool& ano, Integer X,
                Integer Y, Integer HelpCtx, const String& HelpFilename) {
  Integer Result = ShowWithCaption(PromptCaption, radky, mtConfirmation, {mbYes, mbNo}, X, Y,
                                   HelpCtx, HelpFilename);
  ano = Result == mrYes;
  return Result;
}

Integer Info(const String& PromptCaption, const std::vector<String>& radky, Integer obrazek,
             Integer X, Integer Y, Integer HelpCtx, const String& HelpFilename) {
  // 1 to 5 map to warning, error, information, confirmation and custom in enum order; any other
  // value shows nothing and returns 0.
  if (obrazek < 1 || obrazek > 5) return 0;
  auto Kind = static_cast<TZanyrDlgType>(mtWarning + obrazek - 1);
  return ShowWithCaption(PromptCaption, radky, Kind, {mbOK}, X, Y, HelpCtx, HelpFilename);
}

namespace {
// The wait for a console handles no messages, so a window uncovered just before it (the
// question's dialog has just closed over the main window) would keep the dialog's picture for
// as long as the console runs, as if the question still waited. What waits to be painted is
// painted first, with every window of the program blocked so that no click or key is handled
// out of turn. The window system tells of the uncovered part a moment after the dialog went,
// hence a few short rounds.
void VykresliCekajici() {
  if (!Application) return;
  TCustomForm::RunForeignModal([] {
    // Five rounds of 10 ms, about 50 ms in all, to let the late repaint messages arrive.
    for (int I = 0; I < 5; ++I) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}
}  // namespace

void SpustACekej(const String& FileName, Word viditelnost) {
  // The command line must fit the 512-character buffer; a longer one is not started at all
  // rather than cut into a different command.
  if (FileName.size() >= CommandLineBuffer) return;
  TStartupInfo StartupInfo;
  StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  StartupInfo.wShowWindow = viditelnost;
  TProcessInformation ProcessInfo;
  // Checked again after painting, since the wait for painting takes time in which an end signal
  // may arrive; Abort raises the silent abort.
  if (EndRequested()) Abort();
  VykresliCekajici();
  if (EndRequested()) Abort();
  bool Started;
  {
    // The signals are open only while the child is created; the guard restores the mask as soon as
    // the block ends.
    TEndSignalsForChild Open;
    Started = CreateProcess(FileName, CREATE_NEW_CONSOLE | NormalPriority, StartupInfo, ProcessInfo);
  }
  // A program that fails to start is not reported: the call just returns.
  if (!Started) return;
  // The handles are closed on every exit, including the Abort below.
  auto Zavri = OnScopeExit([&] {
    CloseHandle(ProcessInfo.hProcess);
    CloseHandle(ProcessInfo.hThread);
  });
  // The wait looks up now and then: an end signal stops the console (and the batch in it) and
  // abandons the workflow, so the program can end while a console waits for its key.
  while (WaitForSingleObject(ProcessInfo.hProcess, 100) == WAIT_TIMEOUT) {
    if (!EndRequested()) continue;
    ::kill(static_cast<pid_t>(ProcessInfo.dwProcessId), SIGTERM);
    if (WaitForSingleObject(ProcessInfo.hProcess, 5000) == WAIT_TIMEOUT)
      ::kill(static_cast<pid_t>(ProcessInfo.dwProcessId), SIGKILL);
    Abort();
  }
}

}  // namespace app
