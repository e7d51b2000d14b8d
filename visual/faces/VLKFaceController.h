// The face controller: a non-visual component that gives a group of controls a look depending on
// their state. It holds named setting objects and states (condition combinations with the setting
// objects that apply in them); a control asks it, whenever it paints, for its font, caption,
// transparency, colour, fill, background effect, bevel and border switches, and gets the answer
// of its current state or its own value. Linked to a style manager, it applies named styles to
// its registered controls, again per state.
//
// Objects the controller replaces are freed; loading a file replaces what the controller holds.
//
// - Loading a controller file reads objects and states apart first, so a file that fails leaves
//   both as they were. A replaced setting object is freed and the states re-resolve their lines;
//   a setting object renamed with SetObjName is renamed in the states too.
// - The control interfaces (IVLKFaceController, ...Pressable, ...Editable) are implemented by the
//   control base.
// - A manager change re-applies the style to each windowed control between WM_SETREDRAW off and
//   on (on again also when a value fails), then invalidates it. Style values of bitmap and icon
//   properties are loaded from their stream bytes (TIcon::LoadFromStream: an icon file's first
//   image, PNG or a bitmap with its AND mask).
#pragma once

#include <memory>
#include <vector>

#include "Controls.h"
#include "VLKCFCSettingObject.h"
#include "VLKCFCStateObject.h"
#include "VLKClasses.h"
#include "VLKEffects.h"
#include "VLKFill.h"
#include "VLKLookObjects.h"
#include "VLKStyleManager.h"

class TVLKFaceController;

// What a control tells its face controller. The control base implements it.
class IVLKFaceController : public virtual IVLKInterface {
public:
  static const TGUID IID;
  virtual bool fcGetFocused() = 0;
  virtual bool fcGetMouseAbove() = 0;
  virtual bool fcGetTransparent() = 0;
  virtual bool fcGetCtlXP() = 0;
  virtual bool fcGetBorderCtl3D() = 0;
  virtual bool fcGetEnabled() = 0;
  virtual TColor fcGetBackColor() = 0;
  virtual void fcSetFaceController(TVLKFaceController* Value) = 0;
};

class IVLKFaceControllerPressable : public virtual IVLKInterface {
public:
  static const TGUID IID;
  virtual bool fcGetPressed() = 0;
};

class IVLKFaceControllerEditable : public virtual IVLKInterface {
public:
  static const TGUID IID;
  virtual bool fcGetModified() = 0;
  virtual bool fcGetReadOnly() = 0;
  virtual bool fcGetInvalidData() = 0;
};

using TVLKSetFaceControllerEvent =
    TEvent<void(TObject* Sender, TControl* AControl, bool& ACanSetController)>;

// Stored with a form: StyleName, the setting objects ("Settings", their own component stream)
// and the states ("States", a collection of setting lines and kinds).
class TVLKFaceController : public TVLKCustomComponent {
  MORVELT_CLASS_PROPS(TVLKFaceController, TVLKCustomComponent)
public:
  explicit TVLKFaceController(TComponent* AOwner);
  ~TVLKFaceController() override;
  TVLKPackageID getVLKPackage() override { return vpkFaces; }
  void Assign(TPersistent* Source) override;
  void Loaded() override;

  TVLKCFCSettingObjects* SettingObjects() const { return FSettingObjects; }
  // The copy frees the objects the states held: the states then resolve their lines by name
  // against the new objects (dropping the names that are gone) instead of keeping freed ones.
  void SetSettingObjects(TVLKCFCSettingObjects* Value) {
    FSettingObjects->Assign(Value);
    FDefinedStates->Synchronize();
  }
  TVLKCFCStateObjects* States() const { return FDefinedStates.get(); }
  void SetStateObjects(TVLKCFCStateObjects* Value) { FDefinedStates->Assign(Value); }
  TVLKStyleManager* StyleManager() const { return FStyleManager; }
  void SetStyleManager(TVLKStyleManager* Value);
  const String& StyleName() const { return FStyleName; }
  void SetStyleName(const String& Value);
  // Written only when set: a new controller stores neither an empty style name nor an empty
  // manager reference.
  bool IsStyleNameStored() const { return !FStyleName.empty(); }
  bool IsStyleManagerStored() const { return FStyleManager != nullptr; }
  MORVELT_EVENT(TVLKSetFaceControllerEvent, OnSetFaceController)

  Integer AddSettingObject(TPersistent* aSettingObject);
  Integer AddSettingObject(TVLKCFCSettingObjectKind aKind);
  void RemoveSettingObject(TPersistent* aSettingObject);
  void RegisterControl(TControl* aControl);
  void UnregisterControl(TControl* aControl);
  Integer ControlCount() const { return static_cast<Integer>(FControls.size()); }
  TControl* Controls(Integer Index) const { return FControls.at(static_cast<std::size_t>(Index)); }

  // Answers for a control: its state's setting object, or the control's own value.
  TFont* GetFont(TControl* aControl);
  TVLK3DCaption* GetFont3D(TControl* aControl);
  bool GetTransparent(TControl* aControl);
  bool GetBackCtlXP(TControl* aControl);
  TColor GetBackColor(TControl* aControl);
  TVLKFillObject* GetFillObject(TControl* aControl);
  TVLKBitmapEffectObject* GetBackFX(TControl* aControl);
  bool GetBorderCtlXP(TControl* aControl);
  bool GetBorderCtl3D(TControl* aControl);
  TVLKBevel* GetBevel(TControl* aControl);

  // The control's conditions (false, or clBackground, when it lacks the interface).
  static bool controlFocused(TControl* aControl);
  static bool controlMouseAbove(TControl* aControl);
  static bool controlTransparent(TControl* aControl);
  static bool controlBackCtlXP(TControl* aControl);
  static bool controlBorderCtlXP(TControl* aControl);
  static bool controlBorderCtl3D(TControl* aControl);
  static bool controlDisabled(TControl* aControl);
  static TColor controlBackColor(TControl* aControl);
  static bool controlPressed(TControl* aControl);
  static bool controlModified(TControl* aControl);
  static bool controlReadOnly(TControl* aControl);
  static bool controlWrongData(TControl* aControl);
  // The predefined state the control's conditions match.
  static TVLKStateList ConditionList(TControl* aControl);

  TPersistent* GetStateObject(TControl* aControl, TClass aClass);
  TVLKCFCStateObject* findState(TControl* aControl);
  bool Paint(TControl* aControl);
  void FillControlList();
  void UpdateControls();

  void StateChanged(TControl* aControl);
  void UpdateStyle();
  void StyleMgrChange(TObject* Sender);
  void ApplyStateStyle(TPersistent* AComponent, const TVLKStateList& List);

  void SaveToFile(const String& aFilename);
  // Replaces the setting objects and states by the file's.
  void LoadFromFile(const String& aFilename);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DefineProperties(TFiler* Filer) override;

private:
  void ObjectReplaced(TObject* Sender);
  void ObjectRenamed(TObject* Sender);
  // Controls a style may be applied to now: present, neither loading nor reading.
  static bool Applicable(TControl* C);
  TVLKSetFaceControllerEvent FOnSetFaceController;
  std::unique_ptr<TVLKChangeLink> FStyleMgrLink;
  TVLKStyleManager* FStyleManager = nullptr;
  String FStyleName;
  bool FUpdatingStyle = false;
  TVLKCFCSettingObjects* FSettingObjects;
  std::vector<TControl*> FControls;
  std::unique_ptr<TVLKCFCStateObjects> FDefinedStates;
};
