// The link between a client (a control, a menu item) and the action it follows. The control
// base holds one; the actions (menus/ActnList.h) define what it does.
//
// The per-property setters run when the action's property is about to change: a client whose
// property still equals the action's old value (it is "linked") takes the new one.
#pragma once

#include "ComponentBase.h"

class TBasicAction;
class TCustomAction;

class TActionLink {
public:
  explicit TActionLink(TObject* Client) : FClient(Client) {}
  virtual ~TActionLink();
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;
  TBasicAction* Action() const { return FAction; }
  void SetAction(TBasicAction* Value);
  // True when Component is the action followed.
  bool Follows(const TComponent* Component) const;
  // True when a click of a client whose OnClick is Handler executes the action: there is an
  // action and the client's handler is none or the action's own.
  bool TakesClick(const TNotifyEvent& Handler) const;
  TObject* Client() const { return FClient; }
  // Executes the action for Component (its ActionComponent meanwhile); false when nothing ran.
  virtual bool Execute(TComponent* Component = nullptr);
  // The action changed as a whole: the client takes all its properties.
  virtual void Change() {}

  virtual bool IsCaptionLinked() const { return false; }
  virtual bool IsCheckedLinked() const { return false; }
  virtual bool IsEnabledLinked() const { return false; }
  virtual bool IsHintLinked() const { return false; }
  virtual bool IsImageIndexLinked() const { return false; }
  virtual bool IsShortCutLinked() const { return false; }
  virtual bool IsVisibleLinked() const { return false; }
  virtual bool IsOnExecuteLinked() const { return false; }
  virtual void SetCaption(const String&) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetHint(const String&) {}
  virtual void SetImageIndex(Integer) {}
  virtual void SetShortCut(Word) {}
  virtual void SetVisible(bool) {}
  virtual void SetOnExecute(const TNotifyEvent&) {}

protected:
  TCustomAction* CustomAction() const;
  TObject* FClient;
  TBasicAction* FAction = nullptr;
  friend class TBasicAction;
};
