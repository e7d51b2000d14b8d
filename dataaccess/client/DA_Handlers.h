// The user-interface services of the data-access core. The core never touches windows,
// dialogs, timers or the screen cursor; it asks the one installed application handler
// (DA_ApplicationHandler), which the user-interface layer provides. Without one the core runs
// headless and skips what needs it.
#pragma once

#include <functional>

#include "Classes.h"
#include "DA_Session.h"
#include "UITypes.h"

class TDA_TimerHandler;
class TDA_FetchHandler;

// The platform's colour (RGB, red in the low byte) and modal-result numbers (cursors: UITypes.h).
using TColor = Integer;
using TModalResult = Integer;

inline constexpr TColor DefaultEditingColor = 0x00AAFFFF;
inline constexpr TColor DefaultInsertingColor = 0x00C0FFC0;
inline constexpr TColor DefaultDeletingColor = 0x00C8C8FF;
inline constexpr TColor DefaultSearchingColor = 0x00F0F0C8;
inline constexpr TColor DefaultReadOnlyColor = 0x00C0C0C0;
inline constexpr TColor DefaultSelectedColor = 0x00FF0000;
inline constexpr TColor DefaultInvalidColor = 0x00000000;
inline constexpr TColor DefaultPreparedColor = 0x00808080;
inline constexpr TColor DefaultBrowsingColor = 0x00FFFFFF;
inline constexpr TColor DefaultOrderingColor = 0x00FFFFFF;
inline constexpr TColor DefaultCurrentRowColor = 0x00FFFFFF;

class TDA_ApplicationHandler : public TComponent {
  MORVELT_CLASS(TDA_ApplicationHandler, TComponent)
public:
  explicit TDA_ApplicationHandler(TComponent* AOwner);
  // An installed handler uninstalls itself, so the core never calls a freed one.
  ~TDA_ApplicationHandler() override;

  virtual TColor GetEditingColor() { return FEditingColor; }
  virtual TColor GetInsertingColor() { return FInsertingColor; }
  virtual TColor GetDeletingColor() { return FDeletingColor; }
  virtual TColor GetSearchingColor() { return FSearchingColor; }
  virtual TColor GetReadOnlyColor() { return FReadOnlyColor; }
  virtual TColor GetSelectedColor() { return FSelectedColor; }
  virtual TColor GetInvalidColor() { return FInvalidColor; }
  virtual TColor GetPreparedColor() { return FPreparedColor; }
  virtual TColor GetBrowsingColor() { return FBrowsingColor; }
  virtual TColor GetOrderingColor() { return FOrderingColor; }
  virtual TColor GetCurrentRowColor() { return FCurrentRowColor; }
  virtual void SetEditingColor(TColor Value) { FEditingColor = Value; }
  virtual void SetInsertingColor(TColor Value) { FInsertingColor = Value; }
  virtual void SetDeletingColor(TColor Value) { FDeletingColor = Value; }
  virtual void SetSearchingColor(TColor Value) { FSearchingColor = Value; }
  virtual void SetReadOnlyColor(TColor Value) { FReadOnlyColor = Value; }
  virtual void SetSelectedColor(TColor Value) { FSelectedColor = Value; }
  virtual void SetInvalidColor(TColor Value) { FInvalidColor = Value; }
  virtual void SetPreparedColor(TColor Value) { FPreparedColor = Value; }
  virtual void SetBrowsingColor(TColor Value) { FBrowsingColor = Value; }
  virtual void SetOrderingColor(TColor Value) { FOrderingColor = Value; }
  virtual void SetCurrentRowColor(TColor Value) { FCurrentRowColor = Value; }

  // The services the user-interface layer supplies. The base raises the abstract-method error.
  virtual String GetEXEName();
  virtual TCursor GetScreenCursor();
  virtual void SetScreenCursor(TCursor Value);
  // Shows a failed row write and lets the user choose what happens; the base does nothing.
  virtual void HandleUpdateError(TObject* Sender, Exception& E, TDA_UpdateKind aUpdateKind,
                                 TDA_UpdateAction& aUpdateAction, bool aAllowIgnore,
                                 bool aShowLiveData);
  virtual bool IsGraphic(TPersistent* aGraphic);
  virtual void SaveGraphicToStream(TPersistent* aGraphic, TStream* aStream);
  virtual void LoadGraphicFromStream(TPersistent* aGraphic, TStream* aStream);
  virtual void ProcessMessages();
  virtual bool IsMainFormAssigned();
  // ShowException, its answer ignored.
  virtual void HandleException(TObject* Sender, Exception& E);
  // The base leaves the exception unhandled.
  virtual void ShowException(TObject* Sender, Exception& E, bool& Handled);
  virtual void ShowMessage(const String& aMsg);
  virtual TDA_TimerHandler* MakeTimer(TComponent* aUser);
  virtual TDA_FetchHandler* MakeFetch(TComponent* aUser);
  virtual void UpdateDesigner(TObject* Sender);
  virtual void DoWakeUp(TObject* Sender);
  virtual void ShowDataException(const String& aErrorMessage, const String& aSQLMessage,
                                 const String& aSQL);
  virtual void ShowLoginForm(TComponent* aCon);
  virtual TModalResult PromptUser(TObject* Sender, const String& aMessage, Integer aPromptKind,
                                  bool AllowCancel);
  virtual void ResetColors();

  // For the platform's handler of unhandled exceptions.
  static void DefaultHandleException(TObject* Sender, Exception& E);

private:
  TColor FEditingColor;
  TColor FInsertingColor;
  TColor FDeletingColor;
  TColor FSearchingColor;
  TColor FReadOnlyColor;
  TColor FSelectedColor;
  TColor FInvalidColor;
  TColor FPreparedColor;
  TColor FBrowsingColor;
  TColor FOrderingColor;
  TColor FCurrentRowColor;
};

// A timer of the user-interface layer.
class TDA_TimerHandler : public TComponent {
  MORVELT_CLASS(TDA_TimerHandler, TComponent)
public:
  explicit TDA_TimerHandler(TComponent* AOwner) : TComponent(AOwner) {}
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool Value) = 0;
  virtual Cardinal GetInterval() = 0;
  virtual void SetInterval(Cardinal Value) = 0;
  virtual TNotifyEvent GetOnTimer() = 0;
  virtual void SetOnTimer(TNotifyEvent Value) = 0;
};

// A fetch-progress indicator of the user-interface layer.
class TDA_FetchHandler : public TComponent {
  MORVELT_CLASS(TDA_FetchHandler, TComponent)
public:
  explicit TDA_FetchHandler(TComponent* AOwner) : TComponent(AOwner) {}
  virtual void SetCaption(const String& Value) { FCaption = Value; }
  virtual void SetVisible(bool Value) { FVisible = Value; }
  virtual void SetRowNum(Int64 Value) { FRowNum = Value; }
  virtual void SetDatasetToAbort(TComponent* Value) { FDatasetToAbort = Value; }
  virtual void SetWindowStateNormal();

  const String& Caption() const { return FCaption; }
  bool Visible() const { return FVisible; }
  Int64 RowNum() const { return FRowNum; }
  TComponent* DatasetToAbort() const { return FDatasetToAbort; }

protected:
  String FCaption;
  bool FVisible = false;
  Int64 FRowNum = 0;
  TComponent* FDatasetToAbort = nullptr;
};

using TDA_ShowExceptionEvent = TEvent<void(TObject* Sender, Exception& E, bool& Handled)>;

// Installed by the user-interface layer; null until then.
extern TDA_ApplicationHandler* DA_ApplicationHandler;
extern TDA_ShowExceptionEvent DA_OnShowException;
// The platform's standard display of an exception, registered by the user-interface layer;
// without it messages go to the standard output.
extern std::function<void(Exception& E)> DA_ShowExceptionProc;
