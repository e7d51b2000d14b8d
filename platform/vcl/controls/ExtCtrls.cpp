/*
 * Backs three components: an image control that draws its picture into a rectangle chosen from its
 * Center and Stretch flags, a paint box that leaves all painting to its OnPaint handler, and a
 * timer built on a QTimer. The image follows its picture through the picture's change callback,
 * resizing first when AutoSize is on and then repainting. The timer creates its QTimer only when
 * it is enabled, has a nonzero interval and has a handler, and each property change stops it and
 * starts it again.
 */
#include "ExtCtrls.h"

#include "ExceptionBoundary.h"

#include <QTimer>

#include "QtApplication.h"
#include "QtBridge.h"

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(new TPicture) {
  FControlStyle += csReplicatable;
  // Picture changes go through PictureChanged, so AutoSize and the repaint follow every one of
  // them.
  FPicture->SetOnChange([this](TObject*) { PictureChanged(); });
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

void TImage::SetCenter(bool Value) {
  if (Value != FCenter) {
    FCenter = Value;
    Invalidate();
  }
}
void TImage::SetStretch(bool Value) {
  if (Value != FStretch) {
    FStretch = Value;
    Invalidate();
  }
}

void TImage::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  // Turning AutoSize on sizes the control to the current picture at once; turning it off keeps the
  // current size and only repaints.
  PictureChanged();
}

void TImage::PictureChanged() {
  // A picture with a zero width or height leaves the bounds alone, so AutoSize never shrinks the
  // control to nothing.
  if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
    SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
  Invalidate();
}

TRect TImage::DestRect() const {
  Integer W = FPicture->Width(), H = FPicture->Height();
  // Stretch wins over Center: with both on, the picture fills the whole client area.
  if (FStretch) return ClientRect();
  if (FCenter) {
    // Example: a 105x105 control and a 45x25 picture give L = 30, T = 40; a picture larger than
    // the control gets negative offsets and is cut off on each side.
    Integer L = (Width() - W) / 2, T = (Height() - H) / 2;
    return Bounds(L, T, W, H);
  }
  return Bounds(0, 0, W, H);
}

void TImage::Paint() {
  // A destination the size of the picture draws it unscaled, so this one StretchDraw call serves
  // all three placements.
  if (TGraphic* G = FPicture->Graphic(); G && !G->Empty()) Canvas()->StretchDraw(DestRect(), G);
}

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle += csReplicatable;
  SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint() {
  if (FOnPaint) FOnPaint(this);
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() { delete FTimer; }

void TTimer::SetEnabled(bool Value) {
  if (Value != FEnabled) {
    FEnabled = Value;
    UpdateTimer();
  }
}
void TTimer::SetInterval(Cardinal Value) {
  if (Value != FInterval) {
    FInterval = Value;
    UpdateTimer();
  }
}
void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

// Stopping first makes every change restart the period from now; once created, the QTimer is only
// stopped and restarted here, and the destructor frees it.
void TTimer::UpdateTimer() {
  if (FTimer) FTimer->stop();
  if (!FEnabled || FInterval == 0 || !FOnTimer) return;
  if (!FTimer) {
    // Runs before the first QTimer is built, because a QTimer fires through the Qt application's
    // event loop.
    EnsureQtApplication();
    FTimer = new QTimer;
    QObject::connect(FTimer, &QTimer::timeout, [this] {
      // The handler is read again at each timeout and runs inside RunGuarded with this timer
      // passed along.
      RunGuarded(this, [this] {
        if (FOnTimer) FOnTimer(this);
      });
    });
  }
  FTimer->start(static_cast<int>(FInterval));
}
