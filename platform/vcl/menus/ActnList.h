// Actions: one command (caption, enabled, checked, visible, hint, image, short cut, OnExecute)
// shared by the menu items and controls that follow it, and the action lists that hold them.
//
// A client follows an action through an action link. Setting the client's Action copies the
// action's properties (only the client's defaults when the action is being loaded); every later
// change of the action reaches the clients, and the client's click executes the action (when
// its OnClick is the action's OnExecute, or it has none). Execute first lets OnUpdate refresh
// the state, then runs OnExecute when the action is enabled. Menus update their items' actions
// before they open and before a short cut runs; UpdateFormActions updates a form's lists.
#pragma once

#include <vector>

#include "ActionLink.h"
#include "ComponentBase.h"
#include "Controls.h"

class TBasicAction;
class TCustomAction;
class TActionList;
class TCustomImageList;
class TMenuItem;
class TButtonControl;

class TBasicAction : public TComponent {
  MORVELT_CLASS(TBasicAction, TComponent)
public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  ~TBasicAction() override;
  // Runs OnExecute; false when there is none.
  virtual bool Execute();
  // Runs OnUpdate; false when there is none.
  virtual bool Update();
  // The client that executes the action now (nullptr outside Execute).
  TComponent* ActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* Value) { FActionComponent = Value; }
  const TNotifyEvent& OnExecute() const { return FOnExecute; }
  void SetOnExecute(TNotifyEvent Value);
  MORVELT_EVENT(TNotifyEvent, OnUpdate)
  Integer ClientCount() const { return static_cast<Integer>(FClients.size()); }

protected:
  // Tells every client that the action changed.
  void Change();
  std::vector<TActionLink*> FClients;

private:
  friend class TActionLink;
  TComponent* FActionComponent = nullptr;
  TNotifyEvent FOnExecute;
  TNotifyEvent FOnUpdate;
};

class TContainedAction : public TBasicAction {
  MORVELT_CLASS(TContainedAction, TBasicAction)
public:
  explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
  ~TContainedAction() override;
  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* Value);
  const String& Category() const { return FCategory; }
  void SetCategory(const String& Value) { FCategory = Value; }
  // The position in the action list (-1 without one).
  Integer Index() const;

private:
  friend class TActionList;
  TActionList* FActionList = nullptr;
  String FCategory;
};

class TCustomAction : public TContainedAction {
  MORVELT_CLASS(TCustomAction, TContainedAction)
public:
  explicit TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  const String& Hint() const { return FHint; }
  void SetHint(const String& Value);
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  Word ShortCut() const { return FShortCut; }
  void SetShortCut(Word Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  Integer HelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer Value) { FHelpContext = Value; }
  // OnUpdate first; then OnExecute when the action is enabled.
  bool Execute() override;

private:
  String FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  String FHint;
  Integer FImageIndex = -1;
  Word FShortCut = 0;
  bool FVisible = true;
  Integer FHelpContext = 0;
};

class TAction : public TCustomAction {
  MORVELT_CLASS(TAction, TCustomAction)
public:
  explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}
};

class TActionList : public TComponent {
  MORVELT_CLASS(TActionList, TComponent)
public:
  explicit TActionList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TActionList() override;
  Integer ActionCount() const { return static_cast<Integer>(FActions.size()); }
  TContainedAction* Actions(Integer Index) const { return FActions.at(Index); }
  // The images of the actions' ImageIndex (not owned).
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  // Executes the enabled, visible action with this short cut; true when one was found.
  bool IsShortCut(Word Key, TShiftState Shift);
  // Runs every action's OnUpdate.
  void UpdateActions();
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TContainedAction;
  std::vector<TContainedAction*> FActions;
  TCustomImageList* FImages = nullptr;
};

// The links of the layer's clients.
class TMenuActionLink : public TActionLink {
public:
  explicit TMenuActionLink(TMenuItem* Client);
  void Change() override;
  bool IsCaptionLinked() const override;
  bool IsCheckedLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHintLinked() const override;
  bool IsImageIndexLinked() const override;
  bool IsShortCutLinked() const override;
  bool IsVisibleLinked() const override;
  bool IsOnExecuteLinked() const override;
  void SetCaption(const String& Value) override;
  void SetChecked(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const String& Value) override;
  void SetImageIndex(Integer Value) override;
  void SetShortCut(Word Value) override;
  void SetVisible(bool Value) override;
  void SetOnExecute(const TNotifyEvent& Value) override;

private:
  TMenuItem* Item() const;
};

class TControlActionLink : public TActionLink {
public:
  explicit TControlActionLink(TControl* Client) : TActionLink(Client) {}
  void Change() override;
  bool IsCaptionLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHintLinked() const override;
  bool IsVisibleLinked() const override;
  bool IsOnExecuteLinked() const override;
  void SetCaption(const String& Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const String& Value) override;
  void SetVisible(bool Value) override;
  void SetOnExecute(const TNotifyEvent& Value) override;

protected:
  TControl* Control() const;
};

// Buttons with a checked state follow the action's Checked too; the link sets it with the
// button's clicks disabled, so following the action clicks nothing.
class TButtonActionLink : public TControlActionLink {
public:
  explicit TButtonActionLink(TButtonControl* Client);
  bool IsCheckedLinked() const override;
  void SetChecked(bool Value) override;
};

// Runs OnUpdate of the actions in the action lists the form owns.
void UpdateFormActions(TComponent* Form);
