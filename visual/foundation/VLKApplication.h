// The visual library's application object (VLKApplication): theme switches and their repaint
// broadcast, the timer pool, the default registry path and a settings component, a text log,
// the channel to a previous instance, and small shared resources.
//
// Linux: the previous-instance block and its data channel are a per-user local socket
// (VLKInstance.h; PreviouseAppWin is 0, a window of another process has no handle here);
// QuitWindows answers false and does nothing; themes answer what the window layer's style
// services do.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Forms.h"
#include "StringLists.h"
#include "VLKClasses.h"
#include "VLKProcs.h"
#include "VLKTimerPool.h"

class TVLKIniCtrl;
class TVLKInstanceChannel;

enum TVLKApplicationOption {
  aoAutoRealizePalette,
  aoMouseCtrlActive,
  aoLogAlwaysClear,
  aoLogException,
  aoLogHeader,
  aoLogNr,
  aoLogTime,
  aoLogDate
};
using TVLKApplicationOptions = Set<TVLKApplicationOption, 8>;
enum TVLKLogAction { laNone, laClearLog, laBackupLog };
enum TVLKExitCode { ecQuit, ecReboot, ecRestart };
enum TVLKEditMode { emInsert, emShift, emCtrl, emAlt, emCaps, emNum, emScroll };
using TVLKEditModes = Set<TVLKEditMode, 8>;
enum TVLKThemeMode { ttmNone, ttmPlatform, ttmNative };
enum TVLKColorScheme {
  csBlue,
  csMetallic,
  csHomestead,
  csBlack,
  csVistaBasic,
  csCustom,
  csDefaultScheme,
  csUnknown
};
extern const char16_t* const VLKColorSchemeNames[8];
enum TVLKDlgPosRel { brScreen, brScreenWorkArea, brMainForm, brActiveWindow };
MORVELT_ENUM_NAMES(TVLKDlgPosRel, u"brScreen", u"brScreenWorkArea", u"brMainForm",
                   u"brActiveWindow")
enum TVLKDlgPosition {
  bpCustom,
  bpTopLeft,
  bpTopCenter,
  bpTopRight,
  bpCenterLeft,
  bpCenter,
  bpCenterRight,
  bpBottomLeft,
  bpBottomCenter,
  bpBottomRight
};
MORVELT_ENUM_NAMES(TVLKDlgPosition, u"bpCustom", u"bpTopLeft", u"bpTopCenter", u"bpTopRight",
                   u"bpCenterLeft", u"bpCenter", u"bpCenterRight", u"bpBottomLeft",
                   u"bpBottomCenter", u"bpBottomRight")
enum TVLKTimerMode { tmNormal, tmGlobalTimer, tmHiTimer, tmThreaded };
enum TVLKCharCase { ccNormal, ccLowerCase, ccUpperCase };

inline constexpr TVLKThemeMode VLKCtlXP[2] = {ttmNone, ttmPlatform};
// The library's private window messages (WM_USER based). Messages sent to child controls
// carry WParam 0 and LParam 0. Constants without a sender are kept for stored numbers only.
inline constexpr Cardinal CM_TRANSPARENTCHANGED = 0x5E0;
inline constexpr Cardinal CM_VLKBACKCHANGED = 0x5E1;
inline constexpr Cardinal CM_VLKAFTERENTER = 0x5E2;
inline constexpr Cardinal CM_VLKAFTEREXIT = 0x5E3;
inline constexpr Cardinal CM_VLKBEVELCHANGED = 0x5E4;
inline constexpr Cardinal CM_VLKDOCKED = 0x5E5;               // library only
inline constexpr Cardinal CM_VLKSCROLLBOXSCROLLEVENT = 0x5E7;
inline constexpr Cardinal CM_VLKTHEMECHANGED = 0x5E9;
inline constexpr Cardinal CM_VLKPARENTCTLXPCHANGED = 0x5EB;   // library only
inline constexpr Cardinal CM_VLKBOUNDLABELCHANGE = 0x5EC;     // library only
inline constexpr Cardinal CM_REDOCK = 0x579;                  // library only
inline constexpr Cardinal CM_VLKPROPCHANGE = 0x640;           // library only
inline constexpr Cardinal CM_VLKCOLDESTROY = 0x641;           // library only
inline constexpr Cardinal CM_DEVICECHANGE = 0x642;            // library only

using TVLKOnReceiveData = TEvent<void(TObject* Sender, const void* Data, Integer Size)>;
using TVLKMaxLogSizeEvent = TEvent<void(TObject* Sender, const String& LogName, bool& Cancel)>;
using TVLKHeaderWriteEvent = TEvent<void(TObject* Sender, TStrings* Lines)>;
using TVLKExceptionEvent = TEvent<void(TObject* Sender, const Exception* E, bool& Handled)>;
using TVLKClock = TEvent<TDateTime()>;

struct TVLKMemMapArr {
  Cardinal hPrevInst, hPrevAppWin, hPrevMainWin, hMonWin;
};

// Over the window layer's style services: a custom style is active, style themes exist.
bool VclIsCustomStyleActive();
bool VclStyleThemesAvailable();

class TVLKApplication : public TComponent {
  MORVELT_CLASS(TVLKApplication, TComponent)
public:
  // InstanceName: the previous-instance channel's name (default: the executable's name,
  // upper-cased); an empty name with CheckInstance false makes no check.
  explicit TVLKApplication(bool CheckInstance = true, const String& InstanceName = String());
  ~TVLKApplication() override;

  // Identity and options.
  const String& Company() const { return FCompany; }
  void SetCompany(const String& Value) { FCompany = Value; }
  const String& Version() const { return FVersion; }
  void SetVersion(const String& Value) { FVersion = Value; }
  TVLKApplicationOptions Options() const { return FOptions; }
  void SetOptions(TVLKApplicationOptions Value) { FOptions = Value; }
  TVLKIniCtrl* Ini() const { return FIniCtrl; }
  String UnicodeTitle() const;
  void SetUnicodeTitle(const String& Value);
  String GetDefaultRegPath() const;

  // Themes.
  bool UseXPThemes() const;
  void SetXPThemeSupport(bool Value);
  bool UseXPThemesVLKOnly() const { return FVLKOnly; }
  void SetXPVLKOnly(bool Value);
  TVLKThemeMode ThemeGlobalMode() const { return FGlobalThemeMode; }
  void SetThemeGlobalMode(TVLKThemeMode Value);
  bool ThemeUseColorProperty() const { return FThemeUseColorProperty; }
  void SetThemeUseColorProperty(bool Value) { FThemeUseColorProperty = Value; }
  bool XPThemesSupported() const;
  bool ThemeSupported(TVLKThemeMode Mode) const;
  void DoThemeChange();

  // Shared bitmaps.
  TBitmap* GetBrushBitmap(TColor aColor);
  TBitmap* PatternBitmap();
  Integer CheckDefWidth() const { return FCheckWidth; }
  Integer CheckDefHeight() const { return FCheckHeight; }
  TBitmap* CheckBitmap() const { return FCheckBitmap.get(); }
  void SetCheckBitmap(TBitmap* Value);
  Integer CheckCustomWidth() const;
  Integer CheckCustomHeight() const;
  Byte DlgEffectDelay() const { return FEffectDelay; }
  void SetDlgEffectDelay(Byte Value) { FEffectDelay = Value; }

  // Editing mode.
  TVLKEditModes EditMode() const { return FEditMode; }
  void SetEditMode(TVLKEditModes Value);
  MORVELT_EVENT(TNotifyEvent, OnEditModeChange)

  // Timers.
  Word AddTimer(Word wInterval, TNotifyEvent CallProc);
  Word AddTimerExt(Word wInterval, Integer iCallCount, TNotifyEvent CallProc, bool bEnabled);
  void RemoveTimer(Word Ident);
  TVLKTimerItem* GetTimer(Word Ident) const;
  TVLKTimerPool* TimerPool() const { return FTimerPool; }

  // Stopwatch.
  double TimerFrequency() const { return static_cast<double>(FTimerFrequency); }
  void STWStart();
  double STWStopExt() const;
  Cardinal STWStop() const;

  // Log.
  TVLKPathPrefix LogPrefix() const { return FLogPrefix; }
  void SetLogPrefix(TVLKPathPrefix Value);
  const String& LogName() const { return FLogName; }
  void SetLogName(const String& Value);
  Integer LogMaxsize() const { return FLogMaxSize; }
  void SetLogMaxsize(Integer Value) { FLogMaxSize = Value; }
  TVLKLogAction LogMaxAction() const { return FlogAction; }
  void SetLogMaxAction(TVLKLogAction Value) { FlogAction = Value; }
  const String& LogMask() const { return FMask; }
  void SetLogMask(const String& Value) { FMask = Value; }
  void LogWrite(const String& aValue);
  void LogException(TObject* Sender);
  void HandleException(TObject* Sender, const Exception* E);
  // The clock the log reads its dates and times from (tests fix it).
  void SetClock(TVLKClock Value) { FClock = std::move(Value); }
  MORVELT_EVENT(TVLKMaxLogSizeEvent, OnMaxLogSize)
  MORVELT_EVENT(TVLKHeaderWriteEvent, OnHeaderWrite)
  MORVELT_EVENT(TVLKExceptionEvent, OnException)

  // Previous instance.
  bool IsPrevRunning() const { return FIsPrevRunning; }
  HWND PreviouseAppWin() const { return FPreviouseAppWin; }
  // Raises EInvalidOperation without a previous instance; EVLKSendError when it does not
  // acknowledge the data.
  void SendDataToPrevApp(const void* AData, Integer ASize);
  void RegisterDataReceiver(TVLKOnReceiveData AReceiver);
  void UnregisterDataReceiver(TVLKOnReceiveData AReceiver);
  bool QuitWindows(TVLKExitCode aValue);

private:
  void ResolveLogName();
  void WriteHeader(TStrings* Out);
  void ReceiveData(const Byte* Data, std::size_t Size);
  TDateTime NowValue() const;

  String FCompany, FVersion;
  TVLKApplicationOptions FOptions{aoMouseCtrlActive, aoLogAlwaysClear, aoLogHeader, aoLogNr};
  TVLKIniCtrl* FIniCtrl = nullptr;
  TVLKEditModes FEditMode{emInsert};
  TNotifyEvent FOnEditModeChange;
  Byte FEffectDelay = 3;
  std::unique_ptr<TBitmap> FMonoPattern, FPatternBitmap, FCheckBitmap;
  TColor FLastColor = clNone;
  Integer FCheckWidth = 13, FCheckHeight = 13;
  TVLKTimerPool* FTimerPool = nullptr;
  std::array<bool, 251> FTimerSlots{};
  TVLKPathPrefix FLogPrefix = ppProgram;
  String FLogName, FRequestedLogName;
  Integer FLogMaxSize = -1;
  TVLKLogAction FlogAction = laNone;
  String FMask = u"#tdl";
  Integer FCounter = 0;
  Byte FUpdate = 0;
  TVLKMaxLogSizeEvent FOnMaxLogSize;
  TVLKHeaderWriteEvent FOnHeaderWrite;
  TVLKExceptionEvent FOnException;
  TVLKClock FClock;
  Int64 FTimerFrequency = 0, FStartTime = 0;
  std::unique_ptr<TVLKInstanceChannel> FChannel;
  bool FIsPrevRunning = false;
  HWND FPreviouseAppWin = 0;
  std::vector<TVLKOnReceiveData> FDataReceivers;
  bool FVLKOnly = false, FUseXPThemes = true, FThemeUseColorProperty = true;
  TVLKThemeMode FGlobalThemeMode = ttmPlatform;
};

MORVELT_EXCEPTION(EVLKSendError, Exception)

// The library's application object, made when the library starts.
extern TVLKApplication* VLKApplication;
