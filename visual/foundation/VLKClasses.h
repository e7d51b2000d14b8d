// The base of the visual library: setting objects (TVLKObject), non-visual components
// (TVLKCustomComponent), controllers that tell registered links about changes
// (TVLKBaseController, TVLKChangeLink), the library's interfaces and the routines that use them.
//
// Interfaces are C++ abstract classes with an identifier each; an object "supports" one when it
// derives from it. They are not reference-counted: the owner decides an object's lifetime.
#pragma once

#include <cstdint>
#include <vector>

#include "Controls.h"
#include "Graphics.h"
#include "Objects.h"

class TCustomForm;

// An interface identifier: {42DEE038-9F98-4CA3-9734-F770483E97FF} and the like.
struct TGUID {
  std::uint32_t D1;
  std::uint16_t D2, D3;
  std::uint8_t D4[8];
  bool operator==(const TGUID& O) const;
};

// Design-time package identifiers; no behaviour depends on them.
enum TVLKPackageID {
  vpkCore,
  vpkTools,
  vpkTimers,
  vpkIni,
  vpkApplication,
  vpkMail,
  vpkDialogs,
  vpkContainers,
  vpkImageLists,
  vpkBitmapLists,
  vpkWaves,
  vpkStrings,
  vpkThemes,
  vpkFaces,
  vpkStyles,
  vpkLabels,
  vpkPanels,
  vpkGroupBoxes,
  vpkButtons,
  vpkRadioGroups,
  vpkStatusBar,
  vpkEdits,
  vpkCombos,
  vpkCheckBoxes,
  vpkLists,
  vpkGrids,
  vpkMemos,
  vpkTabs,
  vpkTrees,
  vpkProgress,
  vpkTrackBars,
  vpkSplitters,
  vpkScrollBoxes,
  vpkHints,
  vpkMenus,
  vpkGraphics,
  vpkEffects,
  vpkDbControls,
  vpkCalendar,
  vpkShell,
  vpkMisc
};

using TVLKAboutVar = String;

// Base of every library interface: answers its identifier.
class IVLKInterface {
public:
  virtual ~IVLKInterface() = default;
};

class IVLKComponent : public virtual IVLKInterface {
public:
  static const TGUID IID;
  virtual TVLKPackageID getVLKPackage() = 0;
};

// A parent or form component that offers transparent children the bitmap lying under them.
class IVLKBackground : public virtual IVLKInterface {
public:
  static const TGUID IID;
  virtual TBitmap* BackBitmap() = 0;
  virtual bool BackBitmapCheck() = 0;
  virtual bool BackDrawArea(TCanvas* Canvas, const TRect& Dest, const TPoint& Src,
                            Cardinal Flags) = 0;
  virtual bool isTransparentSet() = 0;
  virtual TPoint BackMapPoint(const TPoint& P) = 0;
  virtual HPALETTE BackBitmapPalette() = 0;
  virtual void BackUpdate() = 0;
  virtual TControl* BackControl(Integer Index) = 0;
  virtual Integer BackControlCount() = 0;
};

// Moving and sizing of a control by the user.
class IVLKControlPosSize : public virtual IVLKInterface {
public:
  static const TGUID IID;
  virtual bool get_AllowMoving() = 0;
  virtual void set_AllowMoving(bool Value) = 0;
  virtual bool get_AllowSizing() = 0;
  virtual void set_AllowSizing(bool Value) = 0;
  virtual bool get_ControlLocked() = 0;
  virtual void set_ControlLocked(bool Value) = 0;
  virtual TRect GetMoveRect() = 0;
  virtual void set_OnMove(TNotifyEvent Value) = 0;
  virtual TNotifyEvent get_OnMove() = 0;
};

// ---------------------------------------------------------------------------------------------
// A setting object: knows its owner (never owns it) and tells one listener about changes,
// unless a batch is under way. The batch mark is a flag, not a counter.
class TVLKObject : public TPersistent {
  MORVELT_CLASS(TVLKObject, TPersistent)
public:
  explicit TVLKObject(TPersistent* AOwner);
  ~TVLKObject() override = default;

  void BeginUpdate() { FUpdate = 1; }
  void EndUpdate(bool aValue);
  bool IsUpdating() const { return FUpdate != 0; }

  virtual void GetChange(TObject* Sender);
  virtual void Change();
  virtual String GetSetStr() { return String(); }

  TPersistent* Owner() const { return FOwner; }
  MORVELT_EVENT(TNotifyEvent, OnChange)

protected:
  TPersistent* GetOwner() override { return FOwner; }
  TPersistent* FOwner;
  TNotifyEvent FOnChange;
  Byte FUpdate = 0;
};

// A non-visual component of the library: a nesting update counter and a change event.
class TVLKCustomComponent : public TComponent, public IVLKComponent {
  MORVELT_CLASS_PROPS(TVLKCustomComponent, TComponent)
public:
  explicit TVLKCustomComponent(TComponent* AOwner);
  ~TVLKCustomComponent() override = default;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate(bool aValue);
  bool IsUpdating() const { return FUpdateCount != 0; }

  TVLKPackageID getVLKPackage() override { return vpkCore; }
  virtual void GetChange(TObject* Sender);
  virtual void Change();

  // Published, never stored: design-time information only.
  const TVLKAboutVar& About() const { return FAbout; }
  void SetAbout(const TVLKAboutVar&) {}
  bool StoreAbout() const { return false; }
  MORVELT_EVENT(TNotifyEvent, OnChange)

protected:
  TVLKAboutVar FAbout;
  TNotifyEvent FOnChange;
  Word FUpdateCount = 0;
};

class TVLKBaseController;

// A link registered with a controller; told about each of its changes.
class TVLKChangeLink : public TObject {
  MORVELT_CLASS(TVLKChangeLink, TObject)
public:
  TVLKChangeLink() = default;
  ~TVLKChangeLink() override;

  virtual void Change();
  TVLKBaseController* Sender() const { return FSender; }
  MORVELT_EVENT(TNotifyEvent, OnChange)

private:
  friend class TVLKBaseController;
  TVLKBaseController* FSender = nullptr;
  TNotifyEvent FOnChange;
};

// A component that tells any number of links, in registration order, about each change. It
// does not own the links; when it goes, every link is left without a sender.
class TVLKBaseController : public TVLKCustomComponent {
  MORVELT_CLASS(TVLKBaseController, TVLKCustomComponent)
public:
  explicit TVLKBaseController(TComponent* AOwner);
  ~TVLKBaseController() override;

  void RegisterChanges(TVLKChangeLink* Value);
  void UnRegisterChanges(TVLKChangeLink* Value);
  void Change() override;
  Integer ClientCount() const { return static_cast<Integer>(FClients.size()); }

private:
  std::vector<TVLKChangeLink*> FClients;
};

// ---------------------------------------------------------------------------------------------
// Interface queries. VLKSupports answers whether Instance implements the interface IID and
// hands out the interface; the typed form is for C++ callers.
bool VLKSupports(TObject* Instance, const TGUID& IID, IVLKInterface*& Intf);
template <class I>
bool VLKSupports(TObject* Instance, I*& Intf) {
  Intf = Instance ? dynamic_cast<I*>(Instance) : nullptr;
  return Intf != nullptr;
}

// The background routines: what a transparent control paints under itself.
bool VLKCheckForFormBackgroundComponent(TCustomForm* Form, IVLKBackground*& Intf);
TBitmap* VLKBackBitmap(TControl* Control);
bool VLKBackBitmapCheck(TControl* Control);
TPoint VLKBackMapPoint(TControl* Control, const TPoint& P);
HPALETTE VLKBackBitmapPalette(TControl* Control);
void VLKBackUpdate(TComponent* notComponent, TControl* aControl);
void VLKBackUpdate(TControl* aControl);

// Hit codes (Messages.h) of a point against a rectangle shrunk by Margin.
Integer VLKControlSizingHitTest(HWND Wnd, const TPoint& P, const TRect& R, Byte Margin);
