#include "Forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "Caret.h"
#include "ExceptionBoundary.h"
#include "FormHost.h"
#include "FrameworkConsts.h"
#include "Guards.h"
#include "PopupWindow.h"
#include "QtBridge.h"

Char TCustomForm::GPendingChar = 0;

bool RemovePendingChar() {
  if (TCustomForm::GPendingChar == 0) return false;
  TCustomForm::GPendingChar = 0;
  return true;
}

namespace {
bool Within(const TControl* Inner, const TControl* Outer) {
  for (const TControl* C = Inner; C; C = C->Parent())
    if (C == Outer) return true;
  return false;
}
}  // namespace

TFormHostHooks& FormHostHooks() {
  static TFormHostHooks Hooks;
  return Hooks;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TCustomForm(AOwner, false) {}

TCustomForm::TCustomForm(TComponent* AOwner, bool Popup)
    : TWinControl(AOwner),
      FCanvas(new TControlCanvas(this)),
      FBacking(new QImage),
      FIsPopup(Popup) {
  FVisible = false;
  FParentFont = false;
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
  ResizeBacking();
  if (!FIsPopup) Screen->FForms.push_back(this);
}

TCustomForm::~TCustomForm() {
  FDestroying = true;
  if (FMenu) FormHostHooks().SetMenuBarForm(FMenu, nullptr);
  FMenu = nullptr;
  BumpLayoutGeneration();
  ReleaseSharedPainter(FBacking.get());
  // A destructor lets nothing out; a failing OnDestroy is reported, not lost.
  if (FOnDestroy) RunQuietly(u"TCustomForm.OnDestroy", [this] { FOnDestroy(this); });
  auto& L = Screen->FForms;
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  if (Screen->FActiveForm == this) Screen->FActiveForm = nullptr;
  if (Application->FMainForm == this) Application->FMainForm = nullptr;
  FActiveControl = nullptr;
  FFocusedControl = nullptr;
  FMouseControl = nullptr;
  // Children go first, while the host still exists for nobody to draw on.
  while (ControlCount() > 0) {
    TControl* C = Controls(ControlCount() - 1);
    RemoveControl(C);
    C->Free();
  }
  DestroyHandle();
}

void TCustomForm::BeforeDestruction() {
  FDestroying = true;
  BumpLayoutGeneration();
  TWinControl::BeforeDestruction();
}

void TCustomForm::AfterConstruction() {
  if (FCreated) return;
  FCreated = true;
  if (!FOnCreate) return;
  // A failing OnCreate is shown; the form exists and the program goes on.
  RunGuarded(this, [this] { FOnCreate(this); });
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  TRect C = ClientRect();
  FBorderStyle = Value;
  // The client area keeps its size; the window grows or shrinks around it.
  SetClientSize(C.Width(), C.Height());
  SyncWindow();
  Perform(CM_BORDERCHANGED);
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (Value == FFormStyle) return;
  FFormStyle = Value;
  SyncWindow();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (Value == FBorderIcons) return;
  FBorderIcons = Value;
  SyncWindow();
}

Integer TCustomForm::FrameWidth() const {
  switch (FBorderStyle) {
    case bsNone: return 0;
    case bsSizeable:
    case bsSizeToolWin: return GetSystemMetrics(SM_CXFRAME);
    default: return GetSystemMetrics(SM_CXDLGFRAME);
  }
}

Integer TCustomForm::CaptionHeight() const {
  switch (FBorderStyle) {
    case bsNone: return 0;
    case bsToolWindow:
    case bsSizeToolWin: return GetSystemMetrics(SM_CYSMCAPTION);
    default: return GetSystemMetrics(SM_CYCAPTION);
  }
}

TRect TCustomForm::ClientRect() const {
  Integer F = FrameWidth();
  return {0, 0, std::max(0, Width() - 2 * F),
          std::max(0, Height() - 2 * F - CaptionHeight() - MenuBarHeight())};
}

TPoint TCustomForm::ClientOrigin() const {
  Integer F = FrameWidth();
  return {Left() + F, Top() + F + CaptionHeight() + MenuBarHeight()};
}

Integer TCustomForm::MenuBarHeight() const {
  return FMenu && !FIsPopup ? GetSystemMetrics(SM_CYMENU) : 0;
}

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu || FIsPopup) return;
  TRect C = ClientRect();
  // A menu exists only where the menus are in the program, and they fill these hooks in.
  const TFormHostHooks& Hooks = FormHostHooks();
  if (Value && !Hooks.SetMenuBarForm) throw EInvalidOperation(SMenusNotStarted);
  if (FMenu) {
    Hooks.SetMenuBarForm(FMenu, nullptr);
    Hooks.MenuComponent(FMenu)->RemoveFreeNotification(this);
  }
  FMenu = Value;
  if (FMenu) {
    if (TCustomForm* Old = Hooks.MenuBarForm(FMenu); Old && Old != this) Old->SetMenu(nullptr);
    Hooks.SetMenuBarForm(FMenu, this);
    Hooks.MenuComponent(FMenu)->FreeNotification(this);
  }
  if (FDestroying) return;
  SetClientSize(C.Width(), C.Height());
  SyncWindow();
  MenuBarChanged();
}

void TCustomForm::MenuBarChanged() {
  if (FHost && !FDestroying && MenuBarHeight() > 0)
    FHost->update(0, 0, FHost->width(), MenuBarHeight());
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && FMenu && AComponent == FormHostHooks().MenuComponent(FMenu)) {
    // The client area keeps its size without the bar.
    TRect C = ClientRect();
    FMenu = nullptr;
    if (!FDestroying) {
      SetClientSize(C.Width(), C.Height());
      SyncWindow();
    }
  }
}

void TCustomForm::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  ResizeBacking();
  SyncWindow();
}

void TCustomForm::ResizeBacking() {
  if (!FBacking) return;
  TRect C = ClientRect();
  if (FBacking->width() == C.Width() && FBacking->height() == C.Height()) return;
  ReleaseSharedPainter(FBacking.get());
  BumpLayoutGeneration();
  if (C.IsEmpty()) {
    *FBacking = QImage();
    return;
  }
  *FBacking = QImage(C.Width(), C.Height(), QImage::Format_RGB32);
  FBacking->fill(ToQRgb(Color()));
  InvalidateFormRect(C);
}

QImage* TCustomForm::BackingImage() const {
  return FBacking && !FBacking->isNull() ? FBacking.get() : nullptr;
}

QWidget* TCustomForm::Window() const { return FHost; }

void TCustomForm::InvalidateFormRect(const TRect& R) {
  if (R.IsEmpty() || FDestroying) return;
  UnionRect(FDirty, FDirty, R);
  SchedulePaint();
}

void TCustomForm::SchedulePaint() {
  if (FPaintScheduled || !QCoreApplication::instance() || !HandleAllocated()) return;
  FPaintScheduled = true;
  HWND H = FHandle;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [H] {
        auto* F = dynamic_cast<TCustomForm*>(FindControl(H));
        if (!F) return;
        F->FPaintScheduled = false;
        RunGuarded(F, [F] { F->FlushPaint(); });
      },
      Qt::QueuedConnection);
}

void TCustomForm::FlushPaint() {
  if (FDestroying || FDirty.IsEmpty() || !BackingImage()) return;
  TRect R = FDirty;
  FDirty = TRect{};
  HWND H = FHandle;
  // A flush inside a flush (a message loop run by a paint, say an error shown) tells the window
  // at once about what both drew so far: the outer one may wait for the loop.
  const bool Outer = !FFlushing;
  if (Outer) {
    FFlushing = true;
    FFlushTouched = R;
  }
  // The display of a paint error may run a message loop in which this form is freed.
  const bool Painted = RunGuarded(this, [&] { PaintTree(R); });
  if (!Painted && (!H || FindControl(H) != this)) return;
  if (Outer)
    FFlushing = false;
  else
    UnionRect(FFlushTouched, FFlushTouched, R);
  if (FHost) FHost->update(ToQRect(FFlushTouched).translated(0, MenuBarHeight()));
}

void TCustomForm::ScrollBacking(const TRect& Area, Integer DX, Integer DY) {
  QImage* B = BackingImage();
  if (!B || Area.IsEmpty()) return;
  TRect Pending;
  if (std::abs(DX) >= Area.Width() || std::abs(DY) >= Area.Height() ||
      IntersectRect(Pending, FDirty, Area)) {
    InvalidateFormRect(Area);
    return;
  }
  ReleaseSharedPainter(B);
  // Rows copied in the order that never reads a row already overwritten.
  const int W = Area.Width() - std::abs(DX);
  const int SrcX = DX >= 0 ? Area.Left : Area.Left - DX, DstX = SrcX + DX;
  auto CopyRow = [&](int Y) {
    const QRgb* Src = reinterpret_cast<const QRgb*>(B->constScanLine(Y - DY));
    QRgb* Dst = reinterpret_cast<QRgb*>(B->scanLine(Y));
    std::memmove(Dst + DstX, Src + SrcX, static_cast<std::size_t>(W) * sizeof(QRgb));
  };
  if (DY > 0) {
    for (int Y = Area.Bottom - 1; Y >= Area.Top + DY; --Y) CopyRow(Y);
  } else {
    for (int Y = Area.Top; Y < Area.Bottom + DY; ++Y) CopyRow(Y);
  }
  // The exposed strips: the rows and the columns the move left behind.
  if (DY > 0) InvalidateFormRect({Area.Left, Area.Top, Area.Right, Area.Top + DY});
  if (DY < 0) InvalidateFormRect({Area.Left, Area.Bottom + DY, Area.Right, Area.Bottom});
  if (DX > 0) InvalidateFormRect({Area.Left, Area.Top, Area.Left + DX, Area.Bottom});
  if (DX < 0) InvalidateFormRect({Area.Right + DX, Area.Top, Area.Right, Area.Bottom});
  BackingChanged(Area);
}

void TCustomForm::BackingChanged(const TRect& ImageRect) {
  if (FFlushing) {
    // Gathered: the flush tells the window once, about the bounding rectangle.
    UnionRect(FFlushTouched, FFlushTouched, ImageRect);
    return;
  }
  if (FHost && !FDestroying) FHost->update(ToQRect(ImageRect).translated(0, MenuBarHeight()));
}

void TCustomForm::PaintWindow() {
  FCanvas->SetFont(Font());
  FCanvas->Brush()->SetColor(Color());
  TPaintBracket Bracket(FCanvas.get());
  Paint();
}

void TCustomForm::Paint() {
  if (FOnPaint) FOnPaint(this);
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  EnsureQtApplication();
  FHost = new TFormHost(this);
  SyncWindow();
  if (!FDirty.IsEmpty()) SchedulePaint();
}

void TCustomForm::DestroyWnd() {
  if (FHost) {
    FHost->Detach();
    FHost = nullptr;
  }
  TWinControl::DestroyWnd();
}

void TCustomForm::SyncWindow() {
  if (!FHost) return;
  FHost->Syncing = true;
  FHost->setWindowTitle(ToQString(Caption()));
  if (FIsPopup)
    FHost->ApplyPopupFlags();
  else
    FHost->ApplyFlags(FBorderStyle, FBorderIcons, FFormStyle);
  // The window shows the menu bar and the client area; the frame and caption are the window
  // system's.
  TPoint O = ClientOrigin();
  TRect C = ClientRect();
  Integer Bar = MenuBarHeight();
  FHost->setGeometry(O.X, O.Y - Bar, std::max(1, C.Width()), std::max(1, C.Height() + Bar));
  FHost->Syncing = false;
}

void TCustomForm::HandleWindowGeometry(Integer ClientLeft, Integer ClientTop, Integer W,
                                       Integer H) {
  Integer F = FrameWidth();
  Integer NL = ClientLeft - F, NT = ClientTop - F - CaptionHeight();
  Integer NW = W + 2 * F, NH = H + 2 * F + CaptionHeight();
  if (NL == Left() && NT == Top() && NW == Width() && NH == Height()) return;
  TWinControl::SetBounds(NL, NT, NW, NH);
  ResizeBacking();
}

// ---------------------------------------------------------------------------------------------
// Focus

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (Control == FActiveControl) return;
  if (Control && (Control == this || GetParentForm(Control) != this))
    throw EInvalidOperation(SCannotFocus);
  if (Visible() && Control) {
    FocusControl(Control);
  } else {
    FActiveControl = Control;
  }
}

void TCustomForm::FocusControl(TWinControl* Control) {
  if (!Control) return;
  if (!Control->CanFocus()) throw EInvalidOperation(SCannotFocus);
  if (!Visible()) {
    FActiveControl = Control;
    return;
  }
  SetFocusedControl(Control);
}

void TCustomForm::SetFocus() {
  if (Active()) return;
  if (!Visible() || !Enabled() || !FWindowEnabled || FIsPopup)
    throw EInvalidOperation(SCannotFocus);
  Application->FActive = true;
  SwitchActiveForm(this, true);
}

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  if (Control == this) Control = nullptr;
  if (Control == FFocusedControl) {
    FActiveControl = Control;
    return true;
  }
  TWinControl* Old = FFocusedControl;
  // Leave the old control and its parents that do not contain the new one, innermost first.
  // A handler that raises stops here: the focus stays where it was.
  for (TWinControl* W = Old; W && W != this && !(Control && W->ContainsControl(Control));
       W = W->Parent()) {
    W->Perform(CM_EXIT);
    // A handler that moved the focus itself stops the move. One that only hid the control being
    // left (a grid hides the control it placed in a cell) lets the form forget it, and the
    // focus goes on where it was sent.
    if (FFocusedControl != Old && FFocusedControl) return false;
  }
  // The window focus moves only inside the active form; an inactive form keeps its choice for
  // the moment it is activated.
  bool HasFocus = Active();
  if (Old && HasFocus)
    Old->Perform(WM_KILLFOCUS, Control ? static_cast<WPARAM>(Control->FHandle) : 0);
  FFocusedControl = Control;
  FActiveControl = Control;
  if (Control && HasFocus)
    Control->Perform(WM_SETFOCUS, Old ? static_cast<WPARAM>(Old->FHandle) : 0);
  TCMFocusChanged Changed{.Sender = Control};
  Perform(Changed);
  std::vector<TWinControl*> Entered;
  for (TWinControl* W = Control; W && W != this && !(Old && W->ContainsControl(Old));
       W = W->Parent())
    Entered.push_back(W);
  for (auto It = Entered.rbegin(); It != Entered.rend(); ++It) {
    (*It)->Perform(CM_ENTER);
    if (FFocusedControl != Control) break;
  }
  return true;
}

bool TCustomForm::Active() const { return Screen->FActiveForm == this; }

void TCustomForm::ControlRemoved(TControl* Control) {
  if (!Control) return;
  if (FFocusedControl && Within(FFocusedControl, Control)) FFocusedControl = nullptr;
  if (FActiveControl && Within(FActiveControl, Control)) FActiveControl = nullptr;
  if (FMouseControl && Within(FMouseControl, Control)) {
    TControl* Old = FMouseControl;
    FMouseControl = nullptr;
    // Hidden or disabled under the pointer, the control is left: its enter gets its leave (one
    // going away hears nothing more).
    auto Going = [](const TControl* C) {
      return C->FDestroying || C->ComponentState().Contains(csDestroying);
    };
    if (!Going(Old) && !Going(Control)) Old->Perform(CM_MOUSELEAVE);
  }
}

// ---------------------------------------------------------------------------------------------
// Showing, activation, closing

void TCustomForm::Show() { SetVisible(true); }

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::PlaceForShow() {
  TCustomForm* Center = nullptr;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter: break;
    case poMainFormCenter:
      if (Application->MainForm() && Application->MainForm() != this)
        Center = Application->MainForm();
      break;
    case poOwnerFormCenter:
      Center = dynamic_cast<TCustomForm*>(Owner());
      if (Center == this) Center = nullptr;
      break;
    default: return;
  }
  Integer X, Y;
  if (Center) {
    X = Center->Left() + (Center->Width() - Width()) / 2;
    Y = Center->Top() + (Center->Height() - Height()) / 2;
  } else {
    X = (Screen->Width() - Width()) / 2;
    Y = (Screen->Height() - Height()) / 2;
  }
  SetBounds(std::max(0, X), std::max(0, Y), Width(), Height());
}

void TCustomForm::CMShowingChanged(TMessage&) {
  if (Visible()) {
    HandleNeeded();
    {
      FFormState += fsShowing;
      auto Shown = OnScopeExit([this] { FFormState -= fsShowing; });
      PlaceForShow();
      DoShow();
    }
    FFormState += fsVisible;
    InvalidateFormRect(ClientRect());
    FlushPaint();
    SyncWindow();
    if (FIsPopup) {
      // Shown without activation and without taking the keyboard.
      if (FHost) FHost->show();
      return;
    }
    if (FHost) {
      FHost->setWindowModality(FFormState.Contains(fsModal) ? Qt::ApplicationModal : Qt::NonModal);
      if (FWindowState == wsMaximized)
        FHost->showMaximized();
      else if (FWindowState == wsMinimized)
        FHost->showMinimized();
      else
        FHost->show();
    }
    if (FWindowEnabled) SwitchActiveForm(this, true);
    if (FActiveControl && FActiveControl->CanFocus())
      SetFocusedControl(FActiveControl);
    else if (!FFocusedControl)
      SelectFirst();
  } else {
    FFormState -= fsVisible;
    DoHide();
    if (FHost) FHost->hide();
    if (Screen->FActiveForm == this) {
      SwitchActiveForm(nullptr, false);
      // A modal form's owner comes back silently when its loop ends; closing a non-modal
      // window is a real switch to the one below it.
      if (!FFormState.Contains(fsModal))
        for (TCustomForm* Below : Screen->FForms)
          if (Below != this && Below->Visible() && Below->FWindowEnabled) {
            SwitchActiveForm(Below, true);
            break;
          }
    }
  }
}

void TCustomForm::SetWindowState(TWindowState Value) {
  if (Value == FWindowState) return;
  FWindowState = Value;
  if (FHost && Visible()) {
    if (Value == wsMinimized)
      FHost->showMinimized();
    else if (Value == wsMaximized)
      FHost->showMaximized();
    else
      FHost->showNormal();
  }
}

bool IsZoomed(HWND Wnd) {
  auto* F = dynamic_cast<TCustomForm*>(FindControl(Wnd));
  return F && F->WindowState() == wsMaximized;
}

void TCustomForm::SwitchActiveForm(TCustomForm* New, bool Announce) {
  TCustomForm* Old = Screen->FActiveForm;
  if (Old == New) return;
  // The pop-ups of the form going away close with its activation.
  ClosePopups(pcrDeactivated);
  Screen->FActiveForm = New;
  // Screen->Forms is in screen order: the active form first, then the one active before it.
  if (New) {
    auto& L = Screen->FForms;
    if (auto It = std::find(L.begin(), L.end(), New); It != L.end())
      std::rotate(L.begin(), It, It + 1);
  }
  TWinControl* NewFocus = New ? New->FFocusedControl : nullptr;
  if (Old && !Old->FDestroying) {
    if (TWinControl* C = Old->FFocusedControl)
      C->Perform(WM_KILLFOCUS, NewFocus ? static_cast<WPARAM>(NewFocus->FHandle) : 0);
    Old->Perform(CM_DEACTIVATE);
  }
  if (!New || Screen->FActiveForm != New) return;
  if (Announce) New->Perform(CM_ACTIVATE);
  if (Screen->FActiveForm != New) return;  // the handler activated another form
  if (TWinControl* C = New->FFocusedControl)
    C->Perform(WM_SETFOCUS, Old && Old->FFocusedControl
                                ? static_cast<WPARAM>(Old->FFocusedControl->FHandle)
                                : 0);
}

void TCustomForm::HandleActivation(bool Activated) {
  if (FDestroying || !Visible() || FIsPopup) return;
  if (Activated) {
    // A form below a modal dialog is never activated, also not by a late activation event of
    // the window system from before the dialog opened.
    if (!FWindowEnabled) return;
    if (Screen->FActiveForm == this) {
      if (!Application->FActive) {
        Application->FActive = true;
        if (FFocusedControl) FFocusedControl->Perform(WM_SETFOCUS);
      }
      return;
    }
    Application->FActive = true;
    SwitchActiveForm(this, true);
  } else if (Screen->FActiveForm == this && Application->FActive) {
    // The program lost the desktop's input focus: the focused control learns of it; the form
    // stays the active one of the program. Open pop-ups close.
    Application->FActive = false;
    ClosePopups(pcrDeactivated);
    if (FFocusedControl) FFocusedControl->Perform(WM_KILLFOCUS);
  }
}

void TCustomForm::DoShow() {
  if (FOnShow) FOnShow(this);
}
void TCustomForm::DoHide() {
  if (FOnHide) FOnHide(this);
}
void TCustomForm::Activate() {
  if (FOnActivate) FOnActivate(this);
}
void TCustomForm::Deactivate() {
  if (FOnDeactivate) FOnDeactivate(this);
}
void TCustomForm::DoClose(TCloseAction& Action) {
  if (FOnClose) FOnClose(this, Action);
}

bool TCustomForm::CloseQuery() {
  bool CanClose = true;
  if (FOnCloseQuery) FOnCloseQuery(this, CanClose);
  return CanClose;
}

void TCustomForm::Close() {
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction Action = caHide;
  DoClose(Action);
  if (Action == caNone) return;
  if (Application->MainForm() == this)
    Application->Terminate();
  else if (Action == caHide || Action == caMinimize)
    Hide();
  else
    Release();
}

void TCustomForm::Release() {
  if (FReleasing) return;
  FReleasing = true;
  PostMessage(Handle(), CM_RELEASE, 0, 0);
}

TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || FFormState.Contains(fsModal))
    throw EInvalidOperation(SCannotShowModal);
  CancelCapture();
  FFormState += fsModal;
  TCustomForm* SavedActive = Screen->FActiveForm;
  TCursor SavedCursor = Screen->Cursor();
  Screen->SetCursor(crDefault);
  // Every other window is blocked for the loop: no input, no focus. A form blocked by an outer
  // loop is free again for its own.
  bool WasWindowEnabled = FWindowEnabled;
  FWindowEnabled = true;
  auto Reblock = OnScopeExit([this, WasWindowEnabled] { FWindowEnabled = WasWindowEnabled; });
  std::vector<TCustomForm*> Blocked;
  for (TCustomForm* F : Screen->FForms)
    if (F != this && F->FWindowEnabled) {
      F->FWindowEnabled = false;
      Blocked.push_back(F);
    }
  TModalResult Result;
  // Both closing steps can run handlers (hiding, activation): on the normal path an error of
  // theirs reaches the caller (the guards run them at the scope's end); after a failure the
  // first error goes on.
  auto Ending = OnScopeExit([&] { EndModal(SavedActive, Blocked, SavedCursor); });
  {
    auto Hiding = OnScopeExit([this] { Hide(); });
    {
      // An OnShow that raises leaves the form hidden again, so it can be shown later.
      Show();
      FModalResult = mrNone;
      do {
        Application->HandleMessage();
        if (Application->Terminated()) {
          FModalResult = mrCancel;
        } else if (FReleaseAfterModal) {
          if (FModalResult == mrNone) FModalResult = mrCancel;
        } else if (FModalResult != mrNone) {
          TCloseAction Action = caNone;
          if (CloseQuery()) {
            Action = caHide;
            DoClose(Action);
          }
          if (Action == caNone)
            FModalResult = mrNone;
          else if (Action == caFree)
            Release();
        }
      } while (FModalResult == mrNone);
      Result = FModalResult;
    }
  }
  return Result;
}

void TCustomForm::RunForeignModal(const std::function<void()>& Run) {
  // After an end request no dialog starts, as no modal loop runs then.
  if (Application && Application->Terminated()) return;
  CancelCapture();
  TCustomForm* SavedActive = Screen->FActiveForm;
  std::vector<TCustomForm*> Blocked;
  for (TCustomForm* F : Screen->FForms)
    if (F->FWindowEnabled) {
      F->FWindowEnabled = false;
      Blocked.push_back(F);
    }
  // Switching back activates a form and moves the focus (handlers run): run on the normal path,
  // reported when the dialog itself raised.
  auto Done = OnScopeExitReporting(nullptr, [&] {
    auto& L = Screen->FForms;
    auto Alive = [&L](TCustomForm* F) { return std::find(L.begin(), L.end(), F) != L.end(); };
    for (TCustomForm* F : Blocked)
      if (Alive(F)) F->FWindowEnabled = true;
    if (SavedActive && Alive(SavedActive) && SavedActive->Visible() &&
        Screen->FActiveForm != SavedActive)
      SwitchActiveForm(SavedActive, false);
  });
  // The foreign dialog runs a loop of its own, which knows nothing of the end request; this timer
  // looks at it there, as ShowModal's loop does, and closes the dialogs (as Cancel) once it came.
  QTimer EndWatch;
  EndWatch.setInterval(50);
  QObject::connect(&EndWatch, &QTimer::timeout, [] {
    if (!Application || !Application->Terminated() ||
        !qobject_cast<QApplication*>(QCoreApplication::instance()))
      return;
    while (auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      D->reject();
      if (QApplication::activeModalWidget() == D) break;  // it refused to close
    }
  });
  EndWatch.start();
  Run();
  EndWatch.stop();
}

void TCustomForm::EndModal(TCustomForm* SavedActive, const std::vector<TCustomForm*>& Blocked,
                           TCursor SavedCursor) {
  FFormState -= fsModal;
  auto& L = Screen->FForms;
  auto Alive = [&L](TCustomForm* F) { return std::find(L.begin(), L.end(), F) != L.end(); };
  for (TCustomForm* F : Blocked)
    if (Alive(F)) F->FWindowEnabled = true;
  Screen->SetCursor(SavedCursor);
  // The owner comes back as it was, without OnActivate; its focused control gets the focus.
  if (SavedActive && SavedActive != this && Alive(SavedActive) && SavedActive->Visible() &&
      SavedActive->FWindowEnabled && !Screen->FActiveForm)
    SwitchActiveForm(SavedActive, false);
  // Released during its modal loop: freed from the message loop now that the loop is done.
  if (FReleaseAfterModal) {
    FReleaseAfterModal = false;
    PostMessage(FHandle, CM_RELEASE, 0, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Messages

void TCustomForm::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_CLOSE: WMClose(M); break;
    case CM_ACTIVATE: CMActivate(M); break;
    case CM_DEACTIVATE: CMDeactivate(M); break;
    case CM_RELEASE: CMRelease(M); break;
    case WM_NEXTDLGCTL:
      DispatchRecord<TWMNextDlgCtl>(M, [this](TWMNextDlgCtl& R) { WMNextDlgCtl(R); });
      break;
    case WM_SYSCOMMAND: WMSysCommand(M); break;
    default: TWinControl::Dispatch(M); break;
  }
}

void TCustomForm::WMClose(TMessage&) {
  if (!FBorderIcons.Contains(biSystemMenu)) {
    // No system menu, no close box: a close request presses the cancel button.
    TMessage M{CM_DIALOGKEY, VK_ESCAPE, 0, 0};
    SetKeyboardShiftState({});
    Broadcast(M);
    if (M.Result != 0) return;
  }
  Close();
}

void TCustomForm::WMSysCommand(TMessage& M) {
  if ((M.WParam & 0xFFF0) == SC_KEYMENU) {
    auto KeyMenu = FormHostHooks().MenuKeySysCommand;
    M.Result = KeyMenu && KeyMenu(this, static_cast<Char>(M.LParam & 0xFFFF)) ? 1 : 0;
    return;
  }
  DefaultHandler(M);
}

void TCustomForm::CMActivate(TMessage&) { Activate(); }
void TCustomForm::CMDeactivate(TMessage&) { Deactivate(); }

void TCustomForm::WMNextDlgCtl(TWMNextDlgCtl& M) {
  if (M.Handle) {
    if (TWinControl* C = FindControl(static_cast<HWND>(M.CtlFocus)); C && GetParentForm(C) == this)
      C->SetFocus();
    return;
  }
  SelectNext(FActiveControl, M.CtlFocus == 0, true);
}

void TCustomForm::CMRelease(TMessage&) {
  // A modal form is still inside ShowModal: its loop ends, and the form goes after it.
  if (FFormState.Contains(fsModal)) {
    FReleaseAfterModal = true;
    return;
  }
  Free();
}

void TCustomForm::CMDialogKey(TWMKey& M) {
  if (GetKeyState(VK_MENU) >= 0) {
    switch (M.CharCode) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
          M.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        if (FActiveControl && FActiveControl->Parent()) {
          FActiveControl->Parent()->SelectNext(
              FActiveControl, M.CharCode == VK_RIGHT || M.CharCode == VK_DOWN, false);
          M.Result = 1;
        }
        return;
    }
  }
  TWinControl::CMDialogKey(M);
}

void TCustomForm::CMTextChanged(TCMTextChanged& M) {
  TWinControl::CMTextChanged(M);
  if (FHost) FHost->setWindowTitle(ToQString(Caption()));
}

// ---------------------------------------------------------------------------------------------
// Input from the window

namespace {
TKeyFilter GKeyFilter;
}

void SetKeyFilter(TKeyFilter Filter) { GKeyFilter = std::move(Filter); }

void TCustomForm::HandleKeyEvent(bool Press, Word Key, Char Ch, TShiftState Shift) {
  if (Press && FormHostHooks().NoteKeyPress) FormHostHooks().NoteKeyPress(Key);
  if (GKeyFilter) {
    TKeyFilter Filter = GKeyFilter;  // the filter may replace itself
    SetKeyboardShiftState(Shift);
    if (Filter(Press, Key, Ch, Shift)) return;
  }
  if (!FWindowEnabled) return;  // blocked by a modal form
  SetKeyboardShiftState(Shift);
  TWinControl* T = FFocusedControl ? FFocusedControl : this;
  HWND H = T->Handle();
  auto Alive = [H] { return FindControl(H) != nullptr; };
  bool Alt = Shift.Contains(ssAlt);
  LPARAM KeyData = Alt ? AltMask : 0;
  if (Press) {
    if (FormHostHooks().HintKeyPressed) FormHostHooks().HintKeyPressed();
    // The character this key will type waits until the key-down handlers ran; one of them may
    // take it away (RemovePendingChar), as a message loop would drop a queued WM_CHAR.
    TRestore<Char> Pending(GPendingChar, Ch);
    if (T->Perform(Alt ? CN_SYSKEYDOWN : CN_KEYDOWN, Key, KeyData) != 0 || !Alive()) return;
    T->Perform(Alt ? WM_SYSKEYDOWN : WM_KEYDOWN, Key, KeyData);
    Ch = GPendingChar;
    if (Ch == 0 || !Alive()) return;
    if (Alt) {
      T->Perform(WM_SYSCHAR, Ch, KeyData);
    } else {
      if (T->Perform(CN_CHAR, Ch, KeyData) != 0 || !Alive()) return;
      T->Perform(WM_CHAR, Ch, KeyData);
    }
  } else {
    KeyData |= static_cast<LPARAM>(0xC0000000u);
    if (T->Perform(CN_KEYUP, Key, KeyData) != 0 || !Alive()) return;
    T->Perform(Alt ? WM_SYSKEYUP : WM_KEYUP, Key, KeyData);
  }
}

void TCustomForm::HandleCommittedText(const String& Text) {
  if (!FWindowEnabled) return;
  // Text from an input method (a dead key with its letter, a composed character) arrives as
  // characters only: CN_CHAR, then WM_CHAR, one per character, without key messages.
  for (Char Ch : Text) {
    TWinControl* T = FFocusedControl ? FFocusedControl : this;
    HWND H = T->Handle();
    if (T->Perform(CN_CHAR, Ch, 0) != 0 || !FindControl(H)) continue;
    T->Perform(WM_CHAR, Ch, 0);
    if (FindControl(FHandle) != this) return;
  }
}

void TCustomForm::RouteMouse(Cardinal Msg, TControl* Target, TPoint FormPos, WPARAM Keys) {
  TPoint O = Target->FormClientOrigin();
  Target->Perform(Msg, Keys, MakeLParam(FormPos.X - O.X, FormPos.Y - O.Y));
}

TControl* TCustomForm::ControlAtFormPos(TPoint P) {
  // The deepest enabled, visible control under the point.
  TControl* Target = this;
  TWinControl* W = this;
  TPoint Local = P;
  for (;;) {
    TControl* C = W->ControlAtPos(Local, false, true);
    if (!C) break;
    Target = C;
    Local = {Local.X - C->Left(), Local.Y - C->Top()};
    auto* CW = dynamic_cast<TWinControl*>(C);
    if (!CW) break;
    // Into the child's client coordinates; a point on its border or scroll bars stays with it.
    TPoint Off = CW->ClientOffset();
    Local = {Local.X - Off.X, Local.Y - Off.Y};
    if (!CW->ClientRect().Contains(Local)) break;
    W = CW;
  }
  return Target;
}

void TCustomForm::HandleMouseEvent(Cardinal Msg, TPoint P, TShiftState Shift) {
  if (!FWindowEnabled) return;  // blocked by a modal form
  if (TakeSwallowedRelease(Msg)) return;
  SetKeyboardShiftState(Shift * TShiftState{ssShift, ssCtrl, ssAlt});
  WPARAM Keys = 0;
  if (Shift.Contains(ssShift)) Keys |= MK_SHIFT;
  if (Shift.Contains(ssCtrl)) Keys |= MK_CONTROL;
  if (Shift.Contains(ssLeft)) Keys |= MK_LBUTTON;
  if (Shift.Contains(ssRight)) Keys |= MK_RBUTTON;
  if (Shift.Contains(ssMiddle)) Keys |= MK_MBUTTON;
  bool Press = Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN ||
               Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONDBLCLK || Msg == WM_MBUTTONDBLCLK;
  HWND Self = FHandle;
  // The mouse capture holds across windows: a control of another window (an open pop-up, a
  // button pressed there) gets the mouse in its own client coordinates, without activation.
  if (TControl* Cap = GetCaptureControl(); Cap && GetParentForm(Cap) != this) {
    if (TCustomForm* CapForm = GetParentForm(Cap)) {
      CapForm->RouteMouse(Msg, Cap, CapForm->ScreenToClient(ClientToScreen(P)), Keys);
      return;
    }
  }
  // The menu bar, and every window's mouse while the bar is tracked without an open menu.
  auto BarMouse = FormHostHooks().MenuBarMouse;
  if ((BarMouse && BarMouse(this, Msg, P)) || FindControl(Self) != this) return;
  // A press closes the pop-ups that do not hold the mouse (hints) and activates an inactive
  // window first (a pop-up never).
  if (Press) {
    ClosePopupsForPress(this);
    if (FindControl(Self) != this) return;
  }
  if (Press && Screen->FActiveForm != this && !FIsPopup) {
    SwitchActiveForm(this, true);
    if (FindControl(Self) != this) return;
  }
  TControl* Target = GetParentForm(GetCaptureControl()) == this ? GetCaptureControl() : nullptr;
  if (!Target) Target = ControlAtFormPos(P);
  if (NonClientMouse(Msg, P, Press, Target) || FindControl(Self) != this) return;
  if (Target != FMouseControl) {
    TControl* Old = FMouseControl;
    FMouseControl = Target;
    if (Old) Old->Perform(CM_MOUSELEAVE);
    Target->Perform(CM_MOUSEENTER);
    if (FindControl(Self) != this || FMouseControl != Target) return;
  }
  // The hints follow the pointer over the program's forms.
  if (!FIsPopup) {
    if (FormHostHooks().HintMouseMessage)
      FormHostHooks().HintMouseMessage(Msg, Target, ClientToScreen(P));
    if (FindControl(Self) != this) return;
  }
  if (Msg == WM_MOUSEMOVE && !GetCaptureControl()) {
    // The control under the pointer chooses the cursor (or leaves it to its parents).
    TWMSetCursor SC{
        .CursorWnd = Target, .HitTest = HTCLIENT, .MouseMsg = static_cast<Word>(WM_MOUSEMOVE)};
    Target->Perform(SC);
  }
  // A press on another control than the focused one tells the focused control to drop any
  // mode of its own first (a press on a windowless control does not move the focus).
  if (Press && FFocusedControl && Target != FFocusedControl) {
    TCMCancelMode CM{.Sender = Target};
    FFocusedControl->Perform(CM);
    if (FindControl(Self) != this) return;
  }
  RouteMouse(Msg, Target, P, Keys);
}

void TCustomForm::HandleMouseWheel(Integer Delta, TPoint P, TShiftState Shift) {
  if (!FWindowEnabled) return;
  SetKeyboardShiftState(Shift * TShiftState{ssShift, ssCtrl, ssAlt});
  Word Keys = 0;
  if (Shift.Contains(ssShift)) Keys |= MK_SHIFT;
  if (Shift.Contains(ssCtrl)) Keys |= MK_CONTROL;
  if (Shift.Contains(ssLeft)) Keys |= MK_LBUTTON;
  if (Shift.Contains(ssRight)) Keys |= MK_RBUTTON;
  if (Shift.Contains(ssMiddle)) Keys |= MK_MBUTTON;
  // The wheel goes to the focused control, which passes it on to its parents until one uses it.
  TWinControl* Target = FFocusedControl ? FFocusedControl : this;
  TPoint S = ClientToScreen(P);
  TWMMouseWheel M{.Keys = Keys,
                  .WheelDelta = static_cast<SmallInt>(Delta),
                  .XPos = static_cast<SmallInt>(S.X),
                  .YPos = static_cast<SmallInt>(S.Y)};
  Target->Perform(M);
}

void TCustomForm::SetWindowCursor(TCursor Cursor) {
  if (FHost) FHost->setCursor(QCursor(CursorShape(Cursor)));
}

void TCustomForm::HandleMouseLeave() {
  if (FMouseControl && !GetCaptureControl()) {
    TControl* Old = FMouseControl;
    FMouseControl = nullptr;
    Old->Perform(CM_MOUSELEAVE);
  }
}

void TCustomForm::HandleCloseRequest() {
  if (FWindowEnabled) Perform(WM_CLOSE);
}

// ---------------------------------------------------------------------------------------------
// The window as the screen shows it: a classic frame and caption around the client image.

namespace {
enum TCaptionButton { cbClose, cbMinimize, cbMaximize, cbRestore };

// A classic caption button in B: a raised 2-pixel edge (white and light grey on the top and left,
// black and dark grey on the bottom and right) around the face, and the glyph in black, or
// embossed (white shifted by one, then dark grey) when the button is disabled.
void DrawCaptionButton(QPainter& P, const TRect& B, TCaptionButton Kind, bool Enabled) {
  auto Fill = [&P](int X, int Y, int W, int H, TColor C) { P.fillRect(X, Y, W, H, ToQColor(C)); };
  int L = B.Left, T = B.Top, W = B.Width(), H = B.Height();
  Fill(L, T, W, H, clBtnFace);
  Fill(L, T, W - 1, 1, clBtnHighlight);
  Fill(L, T, 1, H - 1, clBtnHighlight);
  Fill(L + 1, T + 1, W - 3, 1, cl3DLight);
  Fill(L + 1, T + 1, 1, H - 3, cl3DLight);
  Fill(L, T + H - 1, W, 1, cl3DDkShadow);
  Fill(L + W - 1, T, 1, H, cl3DDkShadow);
  Fill(L + 1, T + H - 2, W - 2, 1, clBtnShadow);
  Fill(L + W - 2, T + 1, 1, H - 2, clBtnShadow);
  auto Glyph = [&](int DX, TColor C) {
    switch (Kind) {
      case cbClose: {
        // Two crossing strokes, two pixels wide, in an 8 x 7 box.
        int GX = L + (W - 8) / 2 + DX, GY = T + (H - 7) / 2 + DX;
        for (int R = 0; R < 7; ++R) {
          int A = R <= 3 ? R : 6 - R;
          Fill(GX + A, GY + R, 2, 1, C);
          Fill(GX + 6 - A, GY + R, 2, 1, C);
        }
        break;
      }
      case cbMinimize:
        // A bar of 6 x 2 at the bottom.
        Fill(L + 4 + DX, T + H - 5 + DX, 6, 2, C);
        break;
      case cbMaximize: {
        // A window of 9 x 9 with a 2-pixel title.
        int GX = L + 3 + DX, GY = T + 2 + DX;
        Fill(GX, GY, 9, 2, C);
        Fill(GX, GY + 2, 1, 7, C);
        Fill(GX + 8, GY + 2, 1, 7, C);
        Fill(GX, GY + 8, 9, 1, C);
        break;
      }
      case cbRestore: {
        // Two windows of 6 x 6, the front one lower left.
        int GX = L + 3 + DX, GY = T + 2 + DX;
        Fill(GX + 3, GY, 6, 2, C);
        Fill(GX + 8, GY + 2, 1, 4, C);
        Fill(GX + 6, GY + 5, 2, 1, C);
        Fill(GX + 3, GY + 2, 1, 1, C);
        Fill(GX, GY + 3, 6, 2, C);
        Fill(GX, GY + 5, 1, 4, C);
        Fill(GX + 5, GY + 5, 1, 4, C);
        Fill(GX, GY + 8, 6, 1, C);
        break;
      }
    }
  };
  if (Enabled) {
    Glyph(0, clBtnText);
  } else {
    Glyph(1, clBtnHighlight);
    Glyph(0, clBtnShadow);
  }
}
}  // namespace

void TCustomForm::PaintMenuBar(QPainter& P, TPoint Origin) {
  if (!FMenu) return;
  const TBitmap* Bar = FormHostHooks().MenuBarImage(FMenu, ClientRect().Width());
  if (Bar && Bar->Image()) P.drawImage(Origin.X, Origin.Y, *Bar->Image());
}

bool TCustomForm::RenderWindow(QImage& Result) {
  EnsureQtApplication();  // fonts for the caption, also for a form never shown
  FlushPaint();
  if (Width() <= 0 || Height() <= 0) return false;
  Result = QImage(Width(), Height(), QImage::Format_RGB32);
  Result.fill(ToQRgb(clBtnFace));
  QPainter P(&Result);
  Integer F = FrameWidth(), Cap = CaptionHeight(), W = Width(), H = Height();
  auto Edge = [&](int Inset, TColor TopLeft, TColor BottomRight) {
    QColor A = ToQColor(TopLeft), B = ToQColor(BottomRight);
    P.fillRect(QRect(Inset, Inset, W - 2 * Inset - 1, 1), A);
    P.fillRect(QRect(Inset, Inset, 1, H - 2 * Inset - 1), A);
    P.fillRect(QRect(Inset, H - Inset - 1, W - 2 * Inset, 1), B);
    P.fillRect(QRect(W - Inset - 1, Inset, 1, H - 2 * Inset), B);
  };
  if (F > 0) {
    Edge(0, cl3DLight, cl3DDkShadow);
    if (F > 1) Edge(1, clBtnHighlight, clBtnShadow);
  }
  if (Cap > 0) {
    QRect CapRect(F, F, W - 2 * F, Cap - 1);
    QLinearGradient G(CapRect.topLeft(), CapRect.topRight());
    bool IsActive = Active();
    G.setColorAt(0, ToQColor(IsActive ? clActiveCaption : clInactiveCaption));
    G.setColorAt(1, ToQColor(IsActive ? clGradientActiveCaption : clGradientInactiveCaption));
    P.fillRect(CapRect, G);
    TFont CapFont;
    CapFont.SetStyle({fsBold});
    P.setFont(ToQFont(&CapFont));
    P.setPen(ToQColor(IsActive ? clCaptionText : clInactiveCaptionText));
    Integer ButtonsWidth = 2;
    if (FBorderIcons.Contains(biSystemMenu) && FBorderStyle != bsNone) {
      // Caption buttons: close, and minimise/maximise for windows that may have them; a missing
      // one of the two is drawn disabled.
      int BW = Cap - 3, BH = Cap - 5;
      int X = CapRect.right() - 1 - BW;
      int Y = CapRect.top() + 2;
      DrawCaptionButton(P, {X, Y, X + BW, Y + BH}, cbClose, true);
      ButtonsWidth += BW + 2;
      bool MinMax = FBorderStyle == bsSingle || FBorderStyle == bsSizeable;
      if (MinMax && (FBorderIcons.Contains(biMinimize) || FBorderIcons.Contains(biMaximize))) {
        int MX = X - BW - 2;
        DrawCaptionButton(P, {MX, Y, MX + BW, Y + BH},
                          FWindowState == wsMaximized ? cbRestore : cbMaximize,
                          FBorderIcons.Contains(biMaximize));
        DrawCaptionButton(P, {MX - BW, Y, MX, Y + BH}, cbMinimize,
                          FBorderIcons.Contains(biMinimize));
        ButtonsWidth += 2 * BW + 2;
      }
    }
    QRect TextRect(CapRect.left() + 3, CapRect.top(), CapRect.width() - 3 - ButtonsWidth,
                   CapRect.height());
    P.drawText(TextRect, Qt::AlignVCenter | Qt::AlignLeft,
               P.fontMetrics().elidedText(ToQString(Caption()), Qt::ElideRight, TextRect.width()));
  }
  Integer Bar = MenuBarHeight();
  if (Bar > 0) PaintMenuBar(P, {F, F + Cap});
  if (QImage* B = BackingImage()) P.drawImage(F, F + Cap + Bar, *B);
  DrawCaretOver(P, this, {F, F + Cap + Bar});
  return true;
}
