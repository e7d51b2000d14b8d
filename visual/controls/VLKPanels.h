// The library's containers between the windowed base and the concrete controls.
//
// TVLKCustomPanel accepts children, paints its background (when transparent) from its parent's
// background bitmap, optionally through its background effect, and hands that bitmap on to its
// own children with their coordinates mapped through its position and border.
// TVLKCustomBevelPanel adds a bevel that shrinks the client area and frames the panel, the
// platform's window border in the bevel's "Windows" mode, and a size grip.
// TVLKCustomParentPanel keeps its background in a bitmap of its own: the image-list picture
// tiled over the panel, or, for a transparent panel passing its effect on, the parent's
// background with the effect applied; its transparent children copy from that bitmap.
#pragma once

#include <memory>

#include "VLKControls.h"

class TVLKCustomPanel : public TVLKCustomControl {
  MORVELT_CLASS(TVLKCustomPanel, TVLKCustomControl)
public:
  explicit TVLKCustomPanel(TComponent* AOwner);
  ~TVLKCustomPanel() override = default;

  bool Locked() const { return FPanelLocked; }
  void SetLocked(bool Value) { FPanelLocked = Value; }

  bool BackBitmapCheck() override;
  TBitmap* BackBitmap() override;
  TPoint BackMapPoint(const TPoint& P) override;
  bool BackDrawArea(TCanvas* Canvas, const TRect& Dest, const TPoint& Src, Cardinal Flags) override;
  TColor GetBackColor() override;
  // The style's panel colour when a custom style draws this control's client area, else Color.
  TColor GetThemedBackgroundColor(TColor AColor);
  // A custom platform style is active and the resolved theme mode is the platform's.
  bool UseVCLStyles();
  // The parts of the control a custom style may draw; all of them unless a descendant that
  // publishes the choice says otherwise.
  virtual TStyleElements StyleElements() const { return VLKAllStyleElements; }

protected:
  void WMSize(TWMSize& Message) override;
  void WMMove(TWMMove& Message) override;

  bool FPanelLocked = false;
};

// Makes the bevel object of a bevel panel (the group box has its own kind).
using TVLKBevelClass = TVLKBevel* (*)(TPersistent* AOwner);

class TVLKCustomBevelPanel : public TVLKCustomPanel {
  MORVELT_CLASS_PROPS(TVLKCustomBevelPanel, TVLKCustomPanel)
public:
  explicit TVLKCustomBevelPanel(TComponent* AOwner);
  ~TVLKCustomBevelPanel() override;

  TVLKBevel* Bevel() const { return FBevel.get(); }
  void SetBevel(TVLKBevel* Value) { FBevel->Assign(Value); }
  bool NoHandleUpdate() const { return FNoHandleUpdate; }
  void SetNoHandleUpdate(bool Value) { FNoHandleUpdate = Value; }

  virtual TRect BeveledRect();
  virtual TVLKBevelClass GetBevelClass();
  TRect GetSizeRect() override;
  TVLKBevel* GetBevel() override;
  bool GetEmpty() override;
  void GetChange(TObject* Sender) override;
  void RestoreBorderFront() override;
  void RestoreBorderBack() override;
  Integer BevelExt() { return GetBevel() ? GetBevel()->BevelExtend() : 0; }
  Integer DblBevelExt() { return 2 * BevelExt(); }
  void Dispatch(TMessage& Message) override;

protected:
  // For descendants with a bevel of their own kind (the constructor cannot ask a virtual).
  TVLKCustomBevelPanel(TComponent* AOwner, TVLKBevelClass BevelClass);
  void DoEnter() override;
  void DoExit() override;
  void DoThemeChanged() override;
  void MouseEnter() override;
  void MouseExit() override;
  void AdjustClientRect(TRect& Rect) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void CMCtl3DChanged(TCMCtl3DChanged& Message) override;
  // Paints the size grip when SizeGrip is on.
  void PaintSizeGrip();

  std::unique_ptr<TVLKBevel> FBevel;
  bool FNoHandleUpdate = false;
  TVLKBevelClass FBevelClass;
};

class TVLKCustomParentPanel : public TVLKCustomBevelPanel {
  MORVELT_CLASS(TVLKCustomParentPanel, TVLKCustomBevelPanel)
public:
  explicit TVLKCustomParentPanel(TComponent* AOwner);
  ~TVLKCustomParentPanel() override;

  bool QuickDraw() const { return FQuickDraw; }
  void SetQuickDraw(bool Value) { FQuickDraw = Value; }
  bool FDSupport() const { return FFDSupport; }
  void SetFDSupport(bool Value);
  bool Empty() { return GetEmpty(); }
  // The cached background (nullptr when the panel needs none).
  TBitmap* BackCache() const { return FBack.get(); }

  // Rebuilds the cache; with aValue false only when it no longer covers the client area.
  virtual void CreateBack(bool aValue);
  bool CheckOptimized() override;
  bool GetEmpty() override;
  void GetChange(TObject* Sender) override;
  bool BackBitmapCheck() override;
  TBitmap* BackBitmap() override;
  TPoint BackMapPoint(const TPoint& P) override;
  bool BackDrawArea(TCanvas* Canvas, const TRect& Dest, const TPoint& Src, Cardinal Flags) override;
  void BackUpdate() override;
  HPALETTE GetPalette();
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Dispatch(TMessage& Message) override;

protected:
  TVLKCustomParentPanel(TComponent* AOwner, TVLKBevelClass BevelClass);
  void DoForwardBackFX() override;
  void FillControl() override;
  void GetIMLChange(TObject* Sender) override;
  void Paint() override;
  void WMSize(TWMSize& Message) override;

  bool FQuickDraw = false;
  bool FFDSupport = false;
  std::unique_ptr<TBitmap> FBack;
};
