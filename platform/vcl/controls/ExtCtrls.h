// Further controls: the image, the paint box and the timer.
#pragma once

#include <memory>

#include "Controls.h"

class QTimer;

// Shows a picture: at its top-left corner, centred, or stretched over the control.
class TImage : public TGraphicControl {
  MORVELT_CLASS(TImage, TGraphicControl)
public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TPicture* Picture() const { return FPicture.get(); }
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // The rectangle the picture is drawn into, in client coordinates.
  TRect DestRect() const;

protected:
  void Paint() override;

private:
  void PictureChanged();
  std::unique_ptr<TPicture> FPicture;
  bool FCenter = false;
  bool FStretch = false;
  bool FAutoSize = false;
};

// A graphic control whose painting is its OnPaint event.
class TPaintBox : public TGraphicControl {
  MORVELT_CLASS(TPaintBox, TGraphicControl)
public:
  explicit TPaintBox(TComponent* AOwner);
  MORVELT_EVENT(TNotifyEvent, OnPaint)

protected:
  void Paint() override;
  TNotifyEvent FOnPaint;
};

// Fires OnTimer every Interval milliseconds on the GUI thread while enabled.
class TTimer : public TComponent {
  MORVELT_CLASS(TTimer, TComponent)
public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  Cardinal Interval() const { return FInterval; }
  void SetInterval(Cardinal Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);

private:
  void UpdateTimer();
  bool FEnabled = true;
  Cardinal FInterval = 1000;
  TNotifyEvent FOnTimer;
  QTimer* FTimer = nullptr;
};
