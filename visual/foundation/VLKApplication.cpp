/*
 * Holds the library-wide application object. It switches themes and pushes the change to every
 * form, hands out timer idents from a fixed slot table over a timer pool, and times intervals with
 * a monotonic stopwatch. It also writes a plain-text log with optional header, numbering and size
 * handling, and passes data from later instances to registered receivers. One instance is created
 * during static initialisation and deleted at program exit through a file-local guard object.
 * Theme calls depend on the style services, and the log name must be resolved before logging,
 * which the constructor does.
 */
#include "VLKApplication.h"

#include <time.h>

#include "CodePages.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "Files.h"
#include "StringLists.h"
#include "StyleServices.h"
#include "SysUtils.h"
#include "VLKApplicationConsts.h"
#include "VLKIniCtrl.h"
#include "VLKInstance.h"
#include "VLKShUtils.h"
#include "VLKStrings.h"

// Indexed by TVLKColorScheme, so the order here must match that enum's order.
const char16_t* const VLKColorSchemeNames[8] = {
    u"Blue", u"Metallic", u"Homestead", u"Black", u"VistaBasic", u"Custom", u"Default", u"Unknown"};

// The window layer's style services answer both: unavailable by default (no themes, no custom
// style), a test or a platform integration installs others.
bool VclIsCustomStyleActive() {
  return StyleServices()->Enabled() && !StyleServices()->IsSystemStyle();
}
bool VclStyleThemesAvailable() { return StyleServices()->Available(); }

namespace {

Int64 MonotonicNs() {
  timespec Ts{};
  clock_gettime(CLOCK_MONOTONIC, &Ts);
  // Nanoseconds since an arbitrary fixed point; only differences between two readings mean
  // anything.
  return static_cast<Int64>(Ts.tv_sec) * 1000000000LL + Ts.tv_nsec;
}

const String LineBreak = u"\n";

// Walks the control tree depth first and visits only windowed controls. It still descends into
// children that have no handle yet, so their own children with handles get the message.
void SendThemeChanged(TWinControl* W) {
  for (Integer i = 0; i < W->ControlCount(); ++i)
    if (auto* C = dynamic_cast<TWinControl*>(W->Controls(i))) {
      if (C->HandleAllocated()) C->Perform(WM_THEMECHANGED, 0, 0);
      SendThemeChanged(C);
    }
}

}  // namespace

TVLKApplication::TVLKApplication(bool CheckInstance, const String& InstanceName)
    : TComponent(nullptr) {
  SetLogName(String());
  if (CheckInstance) {
    // With no explicit name the channel is keyed by the upper-cased executable file name, so every
    // copy of the same program meets on the same channel.
    String Name = InstanceName.empty() ? VLKUpperCase(ExtractFileName(ExeName())) : InstanceName;
    FChannel = std::make_unique<TVLKInstanceChannel>(Name);
    if (FChannel->Valid()) {
      FIsPrevRunning = FChannel->IsPrevRunning();
      // Only the first instance listens; a later one only learns that an earlier one exists and
      // can send to it.
      if (!FIsPrevRunning)
        FChannel->Listen([this](const Byte* D, std::size_t S) { ReceiveData(D, S); });
    }
  }
  // Pool and settings component are created unowned and are deleted explicitly in the destructor.
  FTimerPool = new TVLKTimerPool(nullptr, VLK_DEFINTERVAL);
  FIniCtrl = new TVLKIniCtrl(nullptr);
  // The stopwatch counts in nanoseconds, so a frequency of 1e9 turns a difference into seconds.
  FTimerFrequency = 1000000000LL;
}

TVLKApplication::~TVLKApplication() {
  delete FIniCtrl;
  delete FTimerPool;
  FChannel.reset();
  FDataReceivers.clear();
}

String TVLKApplication::UnicodeTitle() const {
  return Application ? Application->Title() : String();
}
void TVLKApplication::SetUnicodeTitle(const String& Value) {
  if (Application) Application->SetTitle(Value);
}

String TVLKApplication::GetDefaultRegPath() const {
  // Appends a backslash unless one is already there. Company "Acme", title "Editor" and version
  // "2" give "Software\Acme\Editor\2\".
  auto Part = [](const String& S) { return S.back() == u'\\' ? S : S + u"\\"; };
  String R = u"Software\\";
  if (!VLKEmpty(FCompany)) R += Part(FCompany);
  String Title = UnicodeTitle();
  R += VLKEmpty(Title) ? Part(ExeName()) : Part(Title);
  if (!VLKEmpty(FVersion)) R += Part(FVersion);
  return R;
}

// ---------------------------------------------------------------------------------------------
bool TVLKApplication::UseXPThemes() const { return FUseXPThemes && VclStyleThemesAvailable(); }
bool TVLKApplication::XPThemesSupported() const { return VclStyleThemesAvailable(); }

bool TVLKApplication::ThemeSupported(TVLKThemeMode Mode) const {
  // ttmNative is never reported as supported.
  return Mode == ttmNone || (Mode == ttmPlatform && VclStyleThemesAvailable());
}

void TVLKApplication::SetXPThemeSupport(bool Value) {
  // Turning themes on is refused when the style services offer none; turning them off is always
  // accepted.
  if (Value == FUseXPThemes || (Value && !XPThemesSupported())) return;
  FUseXPThemes = Value;
  // While designing, or without style themes, only the flag changes and nothing is repainted.
  if (ComponentState().Contains(csDesigning) || !VclStyleThemesAvailable()) return;
  // Every window of the application hears of the switch first, hidden ones and the theme
  // services' own window included; the visible forms then get the library's notification.
  BroadcastThemeChange();
  DoThemeChange();
}

void TVLKApplication::SetXPVLKOnly(bool Value) {
  if (Value == FVLKOnly) return;
  FVLKOnly = Value;
  // Only switching the option on triggers a repaint, and only when the global mode is not the
  // platform one.
  if (Value && FGlobalThemeMode != ttmPlatform) DoThemeChange();
}

void TVLKApplication::SetThemeGlobalMode(TVLKThemeMode Value) {
  if (Value == FGlobalThemeMode) return;
  FGlobalThemeMode = Value;
  DoThemeChange();
}

void TVLKApplication::DoThemeChange() {
  if (!Screen) return;
  for (Integer i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* F = Screen->Forms(i);
    // Every form gets the library message, hidden ones included; only visible forms go on to
    // notify their children.
    F->Perform(CM_VLKTHEMECHANGED, 0, 0);
    if (!F->Visible()) continue;
    TMessage M{CM_VLKTHEMECHANGED, 0, 0, 0};
    F->Broadcast(M);
    SendThemeChanged(F);
    // WM_THEMECHANGED reaches the form itself only when themes are not restricted to library
    // controls.
    if (!FVLKOnly) F->Perform(WM_THEMECHANGED, 0, 0);
  }
}

// ---------------------------------------------------------------------------------------------
TBitmap* TVLKApplication::GetBrushBitmap(TColor aColor) {
  // One bitmap is kept and repainted only when the colour differs from the last request. Any
  // caller keeping the pointer sees it change on the next call with another colour.
  if (aColor != FLastColor) {
    if (!FMonoPattern) {
      FMonoPattern = std::make_unique<TBitmap>();
      FMonoPattern->SetSize(8, 8);
      FMonoPattern->Canvas()->Brush()->SetColor(clWhite);
      FMonoPattern->Canvas()->FillRect({0, 0, 8, 8});
    }
    // A checkerboard: cells with x+y odd take the colour, for example (1,0) and (0,1), and even
    // cells keep the white fill.
    for (Integer y = 0; y < 8; ++y)
      for (Integer x = 0; x < 8; ++x)
        if ((x + y) % 2 == 1) FMonoPattern->Canvas()->SetPixels(x, y, aColor);
    FLastColor = aColor;
  }
  return FMonoPattern.get();
}

TBitmap* TVLKApplication::PatternBitmap() {
  // Built once on first use and kept for the object's lifetime.
  if (!FPatternBitmap) {
    FPatternBitmap = std::make_unique<TBitmap>();
    FPatternBitmap->SetSize(8, 8);
    FPatternBitmap->Canvas()->Brush()->SetColor(clWhite);
    FPatternBitmap->Canvas()->FillRect({0, 0, 8, 8});
    for (Integer y = 0; y < 8; ++y)
      for (Integer x = 0; x < 8; ++x)
        if ((x + y) % 2 == 1) FPatternBitmap->Canvas()->SetPixels(x, y, clBlack);
  }
  return FPatternBitmap.get();
}

void TVLKApplication::SetCheckBitmap(TBitmap* Value) {
  if (!Value) return;
  if (!FCheckBitmap) FCheckBitmap = std::make_unique<TBitmap>();
  FCheckBitmap->SetSize(Value->Width(), Value->Height());
  // The caller's bitmap is copied by drawing, so the caller keeps ownership of Value.
  FCheckBitmap->Canvas()->Draw(0, 0, Value);
}

Integer TVLKApplication::CheckCustomWidth() const {
  // A sixth of the stored width; a 78-pixel-wide bitmap gives 13.
  return FCheckBitmap ? FCheckBitmap->Width() / 6 : 0;
}
Integer TVLKApplication::CheckCustomHeight() const {
  return FCheckBitmap ? FCheckBitmap->Height() : 0;
}

void TVLKApplication::SetEditMode(TVLKEditModes Value) {
  if (Value == FEditMode) return;
  FEditMode = Value;
  if (FOnEditModeChange) FOnEditModeChange(this);
}

// ---------------------------------------------------------------------------------------------
Word TVLKApplication::AddTimer(Word wInterval, TNotifyEvent CallProc) {
  // Slot 0 is never handed out, so 0 can mean failure. The idents used are VLKTimerStart+1 to
  // VLKTimerStart+250.
  for (Integer Slot = 1; Slot <= 250; ++Slot) {
    if (FTimerSlots[Slot]) continue;
    Word Ident = static_cast<Word>(VLKTimerStart + Slot);
    // A pool refusal returns 0 without taking the slot.
    if (FTimerPool->AddTimer(Ident, wInterval, std::move(CallProc)) < 0) return 0;
    FTimerSlots[Slot] = true;
    return Ident;
  }
  return 0;
}

Word TVLKApplication::AddTimerExt(Word wInterval, Integer iCallCount, TNotifyEvent CallProc,
                                  bool bEnabled) {
  Word Ident = AddTimer(wInterval, std::move(CallProc));
  // Call count and enabled state are applied only when the pool returns an item for the ident.
  if (TVLKTimerItem* I = GetTimer(Ident)) {
    I->SetCallCount(iCallCount);
    I->SetEnabled(bEnabled);
  }
  return Ident;
}

void TVLKApplication::RemoveTimer(Word Ident) {
  // Idents at or below VLKTimerStart, including the failure value 0, are ignored.
  if (Ident <= VLKTimerStart) return;
  FTimerPool->RemoveTimer(Ident);
  Integer Slot = Ident - VLKTimerStart;
  if (Slot <= 250) FTimerSlots[static_cast<std::size_t>(Slot)] = false;
}

TVLKTimerItem* TVLKApplication::GetTimer(Word Ident) const { return FTimerPool->GetTimer(Ident); }

void TVLKApplication::STWStart() { FStartTime = MonotonicNs(); }
double TVLKApplication::STWStopExt() const {
  // Returns 0 before the constructor has set the frequency.
  if (FTimerFrequency == 0) return 0;
  return static_cast<double>(MonotonicNs() - FStartTime) / static_cast<double>(FTimerFrequency);
}
// Milliseconds, truncated.
Cardinal TVLKApplication::STWStop() const { return static_cast<Cardinal>(STWStopExt() * 1000); }

// ---------------------------------------------------------------------------------------------
TDateTime TVLKApplication::NowValue() const { return FClock ? FClock() : Now(); }

void TVLKApplication::SetLogPrefix(TVLKPathPrefix Value) {
  if (Value == FLogPrefix) return;
  FLogPrefix = Value;
  ResolveLogName();
}

void TVLKApplication::SetLogName(const String& Value) {
  FRequestedLogName = Value;
  ResolveLogName();
}

void TVLKApplication::ResolveLogName() {
  String N = FRequestedLogName;
  // An empty request becomes the executable name with ".LOG"; "trace" becomes "trace.LOG", while
  // "trace.txt" is kept as is.
  if (N.empty())
    N = ChangeFileExt(ExeName(), u".LOG");
  else if (ExtractFileExt(N).empty())
    N += u".LOG";
  // With any prefix but ppFixed, only the file name survives and the folder comes from the prefix.
  if (FLogPrefix != ppFixed) N = VLKCreatePathPrefix(FLogPrefix, true) + ExtractFileName(N);
  FLogName = N;
}

void TVLKApplication::WriteHeader(TStrings* Out) {
  TDateTime T = NowValue();
  Out->Add(String());
  Out->Add(u"LogFile started: " + DateToStr(T) + u" " + TimeToStr(T));
  Out->Add(u"Application    : " + UnicodeTitle());
  Out->Add(u"Path/ExeName   : " + ExeName());
  if (!VLKEmpty(FVersion)) Out->Add(u"Version        : " + FVersion);
  // The handler's lines are added one by one: each ends with its own line break, so no empty
  // line follows them (the list's text followed by one more break would add one before the
  // row of stars, which a reader of the log would take for the end of the header).
  if (FOnHeaderWrite) {
    TStringList Lines;
    FOnHeaderWrite(this, &Lines);
    for (Integer i = 0; i < Lines.Count(); ++i) Out->Add(Lines.Strings(i));
  }
  Out->Add(VLKFillString(80, u'*'));
  Out->Add(String());
  Out->Add(u"Entries:");
}

void TVLKApplication::LogWrite(const String& aValue) {
  bool Restart = false;
  // The size limit applies only when above 100. laNone with an oversized file simply keeps
  // appending.
  if (FLogMaxSize > 100 && VLKGetFileSize(FLogName) > FLogMaxSize) {
    bool Cancel = false;
    if (FOnMaxLogSize) FOnMaxLogSize(this, FLogName, Cancel);
    if (Cancel) return;
    if (FlogAction == laClearLog) {
      Restart = true;
    } else if (FlogAction == laBackupLog) {
      // Takes the first free name in .l0, .l1 and so on, so older backups are never overwritten.
      for (Integer i = 0;; ++i) {
        String B = ChangeFileExt(FLogName, u".l" + IntToStr(i));
        if (!FileExists(B)) {
          RenameFile(FLogName, B);
          break;
        }
      }
      Restart = true;
    }
  }
  // FUpdate stays 0 until the first successful write, so aoLogAlwaysClear truncates the file only
  // once per run.
  bool Create =
      !FileExists(FLogName) || (FOptions.Contains(aoLogAlwaysClear) && FUpdate == 0) || Restart;
  TStringList Lines;
  bool Numbered = false;
  // A restarted file, or the first write with aoLogHeader, gets a header before the entry.
  if (Restart || (FUpdate == 0 && FOptions.Contains(aoLogHeader))) WriteHeader(&Lines);
  if (aValue == u"#Header") {
    WriteHeader(&Lines);
  } else if (aValue == u"#Line") {
    Lines.Add(VLKFillString(80, u'*'));
  } else if (aValue == u"#CR") {
    Lines.Add(String());
  } else {
    ++FCounter;
    Numbered = true;
    TDateTime T = NowValue();
    String L;
    // Each mask character adds one part and other characters are dropped. With counter 7 and mask
    // "#tl", the line reads "00007:  [time]text".
    for (Char C : FMask) {
      if (C == u'#' && FOptions.Contains(aoLogNr))
        L += Format(u"%.5d", {FCounter}) + u": ";
      else if (C == u't' && FOptions.Contains(aoLogTime))
        L += u" [" + TimeToStr(T) + u"]";
      else if (C == u'd' && FOptions.Contains(aoLogDate))
        L += u" [" + DateToStr(T) + u"]";
      else if (C == u'l')
        L += aValue;
    }
    Lines.Add(L);
  }
  String Text;
  for (Integer i = 0; i < Lines.Count(); ++i) Text += Lines.Strings(i) + LineBreak;
  // Written in the ANSI code page with "\n" after every line.
  RawByteString Bytes = StringToAnsi(Text);
  try {
    std::unique_ptr<TFileStream> F;
    if (Create) {
      F = std::make_unique<TFileStream>(FLogName, fmCreate);
    } else {
      F = std::make_unique<TFileStream>(FLogName, fmOpenReadWrite | fmShareDenyWrite);
      F->Seek(0, soEnd);
    }
    F->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  } catch (const Exception&) {
    // A log that cannot be written drops the entry, and the entry gives its number back.
    if (Numbered) --FCounter;
    return;
  }
  // Only reached after a write succeeds.
  FUpdate = 1;
}

void TVLKApplication::LogException(TObject* Sender) {
  // Works only while an exception is being handled; called elsewhere, it returns without logging.
  std::exception_ptr P = std::current_exception();
  if (!P) return;
  String Msg;
  try {
    std::rethrow_exception(P);
  } catch (const Exception& E) {
    Msg = E.Message();
  } catch (...) {
    Msg = CurrentExceptionMessage();
  }
  // There is no code address of a raise here; the field keeps its width.
  String Text = Msg + u", Address: 00000000";
  // A named component gives "Class (Name: n): msg", and any other non-null sender gives "Class:
  // msg".
  if (auto* C = dynamic_cast<TComponent*>(Sender); C && !C->Name().empty())
    Text = C->ClassName() + u" (Name: " + C->Name() + u"): " + Text;
  else if (Sender)
    Text = Sender->ClassName() + u": " + Text;
  LogWrite(Text);
}

void TVLKApplication::HandleException(TObject* Sender, const Exception* E) {
  bool Handled = false;
  // A handler that sets Handled stops both logging and the application's default handling.
  if (FOnException) FOnException(Sender, E, Handled);
  if (Handled) return;
  if (FOptions.Contains(aoLogException)) LogException(Sender);
  if (Application) Application->HandleException(Sender);
}

// ---------------------------------------------------------------------------------------------
void TVLKApplication::SendDataToPrevApp(const void* AData, Integer ASize) {
  if (!FIsPrevRunning) throw EInvalidOperation(SVLKNoPrevApp);
  // A negative size is reported as a failed send, not as an invalid argument.
  if (ASize < 0 || !FChannel->Send(AData, static_cast<std::size_t>(ASize)))
    throw EVLKSendError(SVLKSendFailed);
}

void TVLKApplication::ReceiveData(const Byte* Data, std::size_t Size) {
  // Iterates over a copy so receivers can register or unregister during the callback; the most
  // recently registered runs first.
  std::vector<TVLKOnReceiveData> R = FDataReceivers;
  for (auto It = R.rbegin(); It != R.rend(); ++It) (*It)(this, Data, static_cast<Integer>(Size));
}

void TVLKApplication::RegisterDataReceiver(TVLKOnReceiveData AReceiver) {
  // A receiver equal to one already present is ignored, so each is called once per message.
  for (const auto& R : FDataReceivers)
    if (R == AReceiver) return;
  FDataReceivers.push_back(std::move(AReceiver));
}

void TVLKApplication::UnregisterDataReceiver(TVLKOnReceiveData AReceiver) {
  for (auto It = FDataReceivers.begin(); It != FDataReceivers.end(); ++It)
    if (*It == AReceiver) {
      FDataReceivers.erase(It);
      return;
    }
}

// Does nothing and answers false for every exit code.
bool TVLKApplication::QuitWindows(TVLKExitCode) { return false; }

// ---------------------------------------------------------------------------------------------
// Made when the library starts, freed when the program ends.
TVLKApplication* VLKApplication = nullptr;

namespace {
// Its constructor runs during static initialisation of this file, and its destructor runs at
// program exit.
struct TVLKApplicationUnit {
  TVLKApplicationUnit() {
    if (!VLKApplication) VLKApplication = new TVLKApplication(true);
  }
  ~TVLKApplicationUnit() {
    TVLKApplication* A = VLKApplication;
    // The global is cleared before deletion so code running in the destructor finds no
    // half-destroyed object.
    VLKApplication = nullptr;
    delete A;
  }
} VLKApplicationUnit;
}  // namespace
