#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QThread>

#include <algorithm>
#include <clocale>
#include <memory>
#include <mutex>

#include "BitmapFormats.h"
#include "Environment.h"
#include "ExceptionBoundary.h"
#include "ExtCtrls.h"
#include "Files.h"
#include "FormHost.h"
#include "Forms.h"
#include "FrameworkConsts.h"
#include "Guards.h"
#include "PopupWindow.h"
#include "QtBridge.h"
#include "StdCtrls.h"
#include "ThreadQueue.h"
#include "Threads.h"
#include "Units.h"

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {
// Made when the units start; the application goes first at the end, freeing its forms and data
// modules in owner order while the screen and every unit below still stand.
void StartForms() {
  Application = new TApplication(nullptr);
  Screen = new TScreen(nullptr);
  // What the control base asks of the forms and the pop-ups (ControlHost.h).
  TControlHostHooks& Hooks = ControlHostHooks();
  Hooks.CancelPopups = [] { ClosePopups(pcrCancelMode); };
  Hooks.PopupCaptureFallback = &PopupCaptureFallback;
  Hooks.ControlDestroyed = &NotifyControlDestroyed;
  Hooks.DesktopIconFont = []() -> TFont* { return Screen ? Screen->IconFont() : nullptr; };
}
// The forms and data modules go first, while the application is whole (their destructors
// reach Application and Screen); then the application itself.
void EndForms() {
  Application->DestroyComponents();
  Application->Free();
  Application = nullptr;
  Screen->Free();
  Screen = nullptr;
}
}  // namespace

// Back to how the start left the application (ResetUnits, between the suites of a test program):
// its exception display is the boundary's handler again (the boundary's own reset, which runs
// first, put that back to none) and a loop that Terminate ended may run again.
void ResetApplication() {
  if (!Application) return;
  SetExceptionBoundaryHandler(MakeMethod(Application, &TApplication::HandleException));
  Application->FTerminated = false;
}

namespace {
// Starts after the exception boundary, so that its reset also runs after the boundary's.
TUnitRegistration FormsUnit{"Forms", {"Threads", "FormatSettings", "ExceptionBoundary"},
                            &StartForms, &EndForms, &ResetApplication};
}  // namespace

namespace {
// The GUI thread's home queue and the notifier that drains it from the event loop: other
// threads post work for the GUI thread there, and every loop of the application (Run,
// ProcessMessages, HandleMessage, modal loops) runs it as soon as its wake-up handle turns
// readable.
std::shared_ptr<THomeQueue> GGuiQueue;
QSocketNotifier* GGuiQueueNotifier = nullptr;

void WatchGuiThreadQueue() {
  GGuiQueue = HomeQueueForThread(GetCurrentThreadId());
  GGuiQueueNotifier = new QSocketNotifier(GGuiQueue->WakeupHandle(), QSocketNotifier::Read);
  THomeQueue* Q = GGuiQueue.get();
  QObject::connect(GGuiQueueNotifier, &QSocketNotifier::activated, [Q] {
    // An item that raises is shown like any handler's exception; the items after it stay
    // waiting and the raised wake-up brings the loop back for them.
    RunGuarded(Application, [Q] { Q->ProcessPending(); });
  });
}
}  // namespace

void EnsureQtApplication() {
  if (!QCoreApplication::instance()) {
    // Without a display the framework runs headless on the offscreen platform.
    if (GetEnvironmentVariable(u"QT_QPA_PLATFORM").empty() &&
        GetEnvironmentVariable(u"DISPLAY").empty() &&
        GetEnvironmentVariable(u"WAYLAND_DISPLAY").empty())
      SetEnvironmentVariable(u"QT_QPA_PLATFORM", u"offscreen");
    static int Argc = 1;
    static char Name[] = "morvelt";
    static char* Argv[] = {Name, nullptr};
    new QApplication(Argc, Argv);
    // Qt applies the user's locale to the C library; numbers are never read or written in it
    // here (the runtime formats and parses them itself), so the C numeric rules come back.
    std::setlocale(LC_NUMERIC, "C");
    // A double click is two presses within the platform's double-click time.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(
        static_cast<int>(GetDoubleClickTime()));
    QGuiApplication::setQuitOnLastWindowClosed(false);
  }
  if (!GGuiQueueNotifier && QThread::currentThread() == QCoreApplication::instance()->thread())
    WatchGuiThreadQueue();
}

// ---------------------------------------------------------------------------------------------
// Messages by handle

LRESULT SendMessage(HWND Wnd, Cardinal Msg, WPARAM WParam, LPARAM LParam) {
#ifndef NDEBUG
  MORVELT_ASSERT(IsMainThread());
#endif
  TWinControl* C = FindControl(Wnd);
  return C ? C->Perform(Msg, WParam, LParam) : 0;
}

namespace {
// The owner tag of posted mouse messages, so that they can be taken back all at once.
const char GMouseMessageTag = 0;

// Posted mouse messages still waiting, so that those of one window can be taken back one by
// one (a dropped entry stays in the home queue and does nothing when its turn comes).
struct TPendingMouse {
  HWND Wnd;
  Cardinal Msg;
  bool Dropped = false;
};
std::mutex GPendingMouseLock;
std::vector<std::shared_ptr<TPendingMouse>> GPendingMouse;

// Takes the entry off the waiting list; false when it was dropped.
bool TakePendingMouse(const std::shared_ptr<TPendingMouse>& Entry) {
  std::lock_guard<std::mutex> Guard(GPendingMouseLock);
  std::erase(GPendingMouse, Entry);
  return !Entry->Dropped;
}
}  // namespace

bool PostMessage(HWND Wnd, Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  if (!QCoreApplication::instance()) {
    // The application object belongs to the main thread; without one there is no loop that
    // another thread could post to.
    if (!IsMainThread()) return false;
    EnsureQtApplication();
  }
  if (IsMainThread() && !FindControl(Wnd)) return false;
  // Posted messages share the GUI thread's home queue with the work other threads post there,
  // so both keep one order.
  bool Mouse = Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST;
  std::shared_ptr<TPendingMouse> Pending;
  if (Mouse) {
    Pending = std::make_shared<TPendingMouse>(TPendingMouse{Wnd, Msg});
    std::lock_guard<std::mutex> Guard(GPendingMouseLock);
    GPendingMouse.push_back(Pending);
  }
  PostToThread(
      MainThreadID,
      [=] {
        if (Pending && !TakePendingMouse(Pending)) return;  // taken back
        TWinControl* C = FindControl(Wnd);
        if (!C) return;  // the window went away before its message came
        RunGuarded(C, [&] { C->Perform(Msg, WParam, LParam); });
      },
      Mouse ? &GMouseMessageTag : nullptr);
  return true;
}

Integer PurgeMouseMessages() {
  if (!IsMainThread()) return 0;
  Integer Waiting = 0;
  {
    std::lock_guard<std::mutex> Guard(GPendingMouseLock);
    for (const auto& Entry : GPendingMouse) Waiting += Entry->Dropped ? 0 : 1;
    GPendingMouse.clear();
  }
  HomeQueueForThread(MainThreadID)->Cancel(&GMouseMessageTag);
  return Waiting;
}

Integer RemoveQueuedMouseMessages(HWND Wnd, Cardinal MsgFirst, Cardinal MsgLast) {
  if (!IsMainThread()) return 0;
  std::lock_guard<std::mutex> Guard(GPendingMouseLock);
  Integer Removed = 0;
  std::erase_if(GPendingMouse, [&](const std::shared_ptr<TPendingMouse>& Entry) {
    if (Entry->Wnd != Wnd || Entry->Msg < MsgFirst || Entry->Msg > MsgLast) return false;
    Entry->Dropped = true;
    ++Removed;
    return true;
  });
  return Removed;
}

bool IsWindow(HWND Wnd) { return FindControl(Wnd) != nullptr; }

void NotifyControlDestroyed(TControl* Control) {
  if (!Screen) return;
  for (Integer I = 0; I < Screen->FormCount(); ++I)
    if (Screen->Forms(I) != Control) Screen->Forms(I)->ControlRemoved(Control);
}

// ---------------------------------------------------------------------------------------------
// Application

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  // Everything the event loop calls ends at the application's exception display.
  SetExceptionBoundaryHandler(MakeMethod(this, &TApplication::HandleException));
}

// The application's hidden window: a handle in the table, no parent, never shown.
class TApplicationWindow : public TWinControl {
  MORVELT_CLASS(TApplicationWindow, TWinControl)
public:
  explicit TApplicationWindow(TApplication* AApp) : TWinControl(nullptr), FApp(AApp) {}
  void WndProc(TMessage& M) override {
    // A copy: a hook may unhook itself.
    std::vector<TWindowHook> Hooks = FApp->FWindowHooks;
    for (auto It = Hooks.rbegin(); It != Hooks.rend(); ++It)
      if ((*It)(M)) return;
    TWinControl::WndProc(M);
  }

private:
  TApplication* FApp;
};

HWND TApplication::Handle() {
  if (!FWindow) FWindow = new TApplicationWindow(this);
  return FWindow->Handle();
}

HWND TApplication::ModalPopupOwner() {
  if (FModalPopupMode != pmNone && Screen && Screen->ActiveForm())
    return Screen->ActiveForm()->Handle();
  return Handle();
}

void TApplication::HookMainWindow(const TWindowHook& Hook) {
  if (std::find(FWindowHooks.begin(), FWindowHooks.end(), Hook) == FWindowHooks.end())
    FWindowHooks.push_back(Hook);
}

void TApplication::UnhookMainWindow(const TWindowHook& Hook) {
  FWindowHooks.erase(std::remove(FWindowHooks.begin(), FWindowHooks.end(), Hook),
                     FWindowHooks.end());
}

void TApplication::DoIdle(bool& Done) {
  Done = true;
  if (FOnIdle) FOnIdle(this, Done);
}

TApplication::~TApplication() {
  delete FWindow;
  if (ExceptionBoundaryHandler() == MakeMethod(this, &TApplication::HandleException))
    SetExceptionBoundaryHandler(nullptr);
}

void TApplication::Initialize() { EnsureQtApplication(); }

String TApplication::Title() const {
  if (FTitleSet) return FTitle;
  return ChangeFileExt(ExtractFileName(::ExeName()), String());
}

void TApplication::SetTitle(const String& Value) {
  FTitle = Value;
  FTitleSet = true;
  if (QCoreApplication::instance()) QCoreApplication::setApplicationName(ToQString(Value));
}

String TApplication::ExeName() const { return ::ExeName(); }

bool TApplication::HelpContext(Integer /*Context*/) {
  // There is no help viewer; without a help file there is nothing to open either way.
  return false;
}

void TApplication::AddCreatedForm(TCustomForm* Form) {
  // The first form becomes the main form once its OnCreate has run. Until then it is no window
  // to centre on (hidden, at 0,0): what its start-up shows stands in the middle of the screen.
  // A form its OnCreate creates in turn is not the first one.
  const bool First = !FMainForm && !FFirstForm;
  TRestore<TCustomForm*> Making(FFirstForm, First ? Form : FFirstForm);
  Form->AfterConstruction();
  if (First) FMainForm = Form;
}

void TApplication::Run() {
  EnsureQtApplication();
  FRunning = true;
  if (FMainForm) RunGuarded(this, [this] { FMainForm->Show(); });
  while (!FTerminated) RunGuarded(this, [this] { HandleMessage(); });
  FRunning = false;
}

void TApplication::Terminate() {
  FTerminated = true;
  // Wake a loop that waits for events.
  if (QCoreApplication* App = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        App, [] {}, Qt::QueuedConnection);
}

void TApplication::ProcessMessages() {
  EnsureQtApplication();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage() {
  EnsureQtApplication();
  if (!FOnIdle) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return;
  }
  // With an idle hook: what is waiting first; with nothing handled, the hook; the loop sleeps
  // only when the hook is done.
  QAbstractEventDispatcher* D = QCoreApplication::eventDispatcher();
  if (D && D->processEvents(QEventLoop::AllEvents)) return;
  bool Done = true;
  RunGuarded(this, [&] { DoIdle(Done); });
  if (Done && !FTerminated)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr P = std::current_exception();
  if (!P) return;
  CancelCapture();
  auto Pass = [&](Exception* E) {
    if (FOnException)
      FOnException(Sender, E);
    else
      ShowException(E);
  };
  try {
    std::rethrow_exception(P);
  } catch (EAbort&) {
  } catch (Exception& E) {
    Pass(&E);
  } catch (std::exception& E) {
    Exception Wrapped(Utf8ToString(E.what()));
    Pass(&Wrapped);
  } catch (...) {
    Exception Wrapped(SUnknownException);
    Pass(&Wrapped);
  }
}

void TApplication::ShowException(Exception* E) {
  String Msg = E->Message();
  if (!Msg.empty() && Msg.back() > u'.') Msg += u'.';
  MessageBox(Msg, Title(), MB_OK | MB_ICONSTOP);
}

Integer TApplication::MessageBox(const String& Text, const String& Caption, UINT Flags) {
  struct TBtn {
    const Char* Caption;
    TModalResult Result;
  };
  std::vector<TBtn> Buttons;
  switch (Flags & 0xF) {
    case MB_OKCANCEL: Buttons = {{SMsgBoxOK, mrOk}, {SMsgBoxCancel, mrCancel}}; break;
    case MB_ABORTRETRYIGNORE:
      Buttons = {{SMsgBoxAbort, mrAbort}, {SMsgBoxRetry, mrRetry}, {SMsgBoxIgnore, mrIgnore}};
      break;
    case MB_YESNOCANCEL:
      Buttons = {{SMsgBoxYes, mrYes}, {SMsgBoxNo, mrNo}, {SMsgBoxCancel, mrCancel}};
      break;
    case MB_YESNO: Buttons = {{SMsgBoxYes, mrYes}, {SMsgBoxNo, mrNo}}; break;
    case MB_RETRYCANCEL: Buttons = {{SMsgBoxRetry, mrRetry}, {SMsgBoxCancel, mrCancel}}; break;
    default: Buttons = {{SMsgBoxOK, mrOk}}; break;
  }
  Integer IconId = 0;
  switch (Flags & 0xF0) {
    case MB_ICONSTOP: IconId = IDI_HAND; break;
    case MB_ICONQUESTION: IconId = IDI_QUESTION; break;
    case MB_ICONWARNING: IconId = IDI_EXCLAMATION; break;
    case MB_ICONINFORMATION: IconId = IDI_ASTERISK; break;
  }
  std::unique_ptr<TForm> F(new TForm(this));
  F->SetBorderStyle(bsDialog);
  F->SetBorderIcons({biSystemMenu});
  F->SetCaption(Caption);
  F->Font()->Assign(Screen->MessageFont());
  const Integer Margin = 12, BtnW = 75, BtnH = 23, Gap = 6;
  Integer TextLeft = Margin;
  if (IconId) {
    auto* Img = new TImage(F.get());
    Img->SetParent(F.get());
    Img->SetBounds(Margin, Margin, 32, 32);
    Img->Picture()->Icon()->SetHandle(LoadIcon(0, IconId));
    TextLeft += 32 + Margin;
  }
  auto* L = new TLabel(F.get());
  L->SetParent(F.get());
  L->SetShowAccelChar(false);
  TRect R{0, 0, Screen->Width() / 2, 0};
  F->Canvas()->SetFont(F->Font());
  DrawText(F->Canvas(), Text, -1, R, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  L->SetWordWrap(true);
  L->SetCaption(Text);
  L->SetBounds(TextLeft, Margin, R.Width(), R.Height());
  Integer TextBottom = Margin + std::max<Integer>(R.Height(), IconId ? 32 : 0);
  Integer GroupW = static_cast<Integer>(Buttons.size()) * BtnW +
                   (static_cast<Integer>(Buttons.size()) - 1) * Gap;
  Integer ClientW = std::max(TextLeft + R.Width() + Margin, GroupW + 2 * Margin);
  F->SetClientSize(ClientW, TextBottom + Margin + BtnH + Margin);
  Integer X = (ClientW - GroupW) / 2;
  for (std::size_t I = 0; I < Buttons.size(); ++I) {
    auto* B = new TButton(F.get());
    B->SetParent(F.get());
    B->SetCaption(Buttons[I].Caption);
    B->SetModalResult(Buttons[I].Result);
    B->SetDefault(I == 0);
    B->SetCancel(Buttons[I].Result == mrCancel || Buttons.size() == 1);
    B->SetBounds(X, TextBottom + Margin, BtnW, BtnH);
    X += BtnW + Gap;
  }
  F->SetPosition(poMainFormCenter);
  return F->ShowModal();
}

// ---------------------------------------------------------------------------------------------
// Screen

TRect TScreen::DesktopRect() const { return ScreenDesktopRect(); }
TRect TScreen::WorkAreaRect() const { return ScreenWorkAreaRect(); }

bool GetCursorPos(TPoint& Point) {
  EnsureQtApplication();
  QPoint P = QCursor::pos();
  Point = {P.x(), P.y()};
  return true;
}

TScreen::TScreen(TComponent* AOwner)
    : TComponent(AOwner), FMessageFont(new TFont), FIconFont(new TFont) {
  NONCLIENTMETRICS M;
  M.cbSize = NONCLIENTMETRICS_SIZE;
  if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 0, &M, 0))
    FMessageFont->SetHandle(CreateFontIndirect(M.lfMessageFont));
  LOGFONT Icon;
  if (SystemParametersInfo(SPI_GETICONTITLELOGFONT, 0, &Icon, 0))
    FIconFont->SetHandle(CreateFontIndirect(Icon));
}

TScreen::~TScreen() = default;

TWinControl* TScreen::ActiveControl() const {
  return FActiveForm ? FActiveForm->FocusedControl() : nullptr;
}

void TScreen::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  bool HadOverride = FCursor != crDefault;
  FCursor = Value;
  if (!QGuiApplication::instance()) return;
  if (HadOverride) QGuiApplication::restoreOverrideCursor();
  if (Value == crDefault) return;
  QGuiApplication::setOverrideCursor(QCursor(CursorShape(Value)));
}

bool SaveFormToPng(TCustomForm* Form, const String& FileName) {
  if (!Form) return false;
  QImage Img;
  if (!Form->RenderWindow(Img)) return false;
  String Folder = ExtractFileDir(FileName);
  if (!Folder.empty()) ForceDirectories(Folder);
  return Img.save(ToLocalPath(FileName), "PNG");
}
